#include "ui/disk_map_model.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/owners_image.h"

namespace veltor::test {
namespace {

class DiskMapModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d.Open(StandardFixtures()[0]);
    LayOwners(d);
    map = MapSectors(d.vs());
  }
  uint32_t FileColourOf(int sector) { return FileColour(map.owner[static_cast<size_t>(sector - 1)]); }
  MountedDisk d;
  SectorMap map;
};

TEST_F(DiskMapModelTest, EachCellTakesTheColourOfItsOwner) {
  std::vector<std::string> picked;
  const DiskMapCells cells =
      MakeDiskMapCells(map, [&](const SectorOwner& o) { picked.push_back(o.path); });
  ASSERT_EQ(cells.colours.size(), 720u);
  const struct {
    int sector;
    uint32_t colour;
    const char* hover;
    const char* picks;  // nullptr: a click selects nothing
  } kCases[] = {
      {2, kMapSystemColour, "Sector 2: system", nullptr},
      {361, kMapDirectoryColour, "Sector 361: directory (root)", nullptr},
      {362, kMapSharedColour, "Sector 362: shared by directory (root) and E.DAT", "E.DAT"},
      {20, kMapDirectoryColour, "Sector 20: directory GAMES", "GAMES"},
      {4, FileColourOf(4), "Sector 4: A.TXT", "A.TXT"},
      {5, kMapSharedColour, "Sector 5: shared by A.TXT and B.TXT", "A.TXT"},
      {10, FileColourOf(10), "Sector 10: GAMES/C.COM", "GAMES/C.COM"},
      {30, FileColourOf(30), "Sector 30: E.DAT", "E.DAT"},
      {28, kMapFreeColour, "Sector 28: free", nullptr},
      {40, kMapUnownedColour, "Sector 40: used, no owner", nullptr},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(cells.colours[static_cast<size_t>(c.sector - 1)], c.colour) << c.sector;
    EXPECT_EQ(cells.describe(c.sector), c.hover);
    picked.clear();
    cells.pick(c.sector);
    EXPECT_EQ(picked, c.picks ? std::vector<std::string>{c.picks} : std::vector<std::string>{})
        << c.sector;
  }
  // The three files look apart from each other and from every kind.
  const std::set<uint32_t> colours = {FileColourOf(4), FileColourOf(10), FileColourOf(30),
                                      kMapSystemColour, kMapDirectoryColour, kMapFreeColour,
                                      kMapUnownedColour, kMapSharedColour};
  EXPECT_EQ(colours.size(), 8u);
}

TEST(DiskMapColours, EveryFileOfADirectoryTreeHasItsOwnColour) {
  std::set<uint32_t> seen = {kMapSystemColour, kMapDirectoryColour, kMapFreeColour,
                             kMapUnownedColour, kMapSharedColour};
  for (int i = 0; i < 512; ++i) {
    EXPECT_TRUE(seen.insert(FileColour(i)).second) << "file " << i;
  }
}

TEST(DiskMapSelect, AClickListsTheOwnersDirectoryAndSelectsItsRow) {
  MainDialog m;
  m.Open(ImageWith(LayOwners));
  const SectorMap map = MapSectors(m.dlg.disk.vs);
  m.dlg.SelectInList(*map.OwnerOf(10));
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"..", "C.COM"}));
  EXPECT_EQ(m.view.selected, std::set<int>{1});
  m.dlg.SelectInList(*map.OwnerOf(30));
  EXPECT_EQ(m.view.caption, "disk.atr") << "back at the root";
  ASSERT_EQ(m.view.selected.size(), 1u);
  EXPECT_EQ(m.view.Shown()[static_cast<size_t>(*m.view.selected.begin())], "E.DAT");
  m.dlg.SelectInList(*map.OwnerOf(4));
  EXPECT_EQ(m.view.selected, std::set<int>{0}) << "one row selected, in the same directory";
  EXPECT_TRUE(m.ui.boxes.empty());
}

}  // namespace
}  // namespace veltor::test
