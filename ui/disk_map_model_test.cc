/*
 * Builds volumes with known owners, some of them damaged so that sectors are shared or used
 * without an owner, and checks what the disk map makes of them. MapSectors fills an FsSectorMap
 * from the volume, and MakeDiskMapCells or PlaceOf then works on that map. The cell tests compare
 * colour, hover text and picked place sector by sector; the click tests pass a place on to
 * SelectInList and look at the resulting list. Both kinds run on a DOS 2 image and on a SpartaDOS
 * one. The map has to stay alive as long as the cells made from it.
 */
#include "ui/disk_map_model.h"

#include <gtest/gtest.h>

#include <set>

#include "fs/dos2/dos2_file_system.h"
#include "fs/dos2/sector_map.h"
#include "tests/support/main_dialog.h"
#include "tests/support/sparta_fixture.h"

namespace veltor::test {
namespace {

// A.TXT in 4-6; B.TXT (slot 1) starts inside A's chain at 5; GAMES (slot 2)
// in 20-27 holds C.COM in 10; E.DAT (slot 3) runs from 30 into root
// directory sector 362; sector 40 is marked used and nobody's.
void LayOwners(MountedDisk& d) {
  d.PutFile(0, "A       TXT", {4, 5, 6});
  // Only a directory entry is written here, 2 sectors long and starting at 5, with no data of its
  // own. Following it leads into the sectors laid for A.TXT, which gives sector 5 two owners.
  d.PutEntry(1, kFlagNewFile, 2, 5, "B       TXT");
  PutSubdir(d, 2, "GAMES      ", 20);
  // Slots count from 0 again inside the directory, so C.COM has the same slot as A.TXT. Only the
  // slots entered on the way tell them apart: {2, 0} against {0}.
  InsideDir(d, 20, [&] { d.PutFile(0, "C       COM", {10}); });
  d.PutFile(3, "E       DAT", {30, 362});
  MarkSector(d.vs(), 40, false);
  SaveVolumeOrEnd(d.vs());
}

class DiskMapModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d.Open(StandardFixtures()[0]);
    LayOwners(d);
    // The map is a snapshot: owners have to be laid before this call, as later changes to the
    // volume don't reach it.
    FillSectorMap(MapSectors(d.vs()), &map);
  }
  // The owner list is indexed by the sector number itself, while the cell colours start at sector
  // 1: sector 4 is owner[4] but colours[3].
  uint32_t FileColourOf(int sector) { return FileColour(map.owner[static_cast<size_t>(sector)]); }
  MountedDisk d;
  FsSectorMap map;
};

TEST_F(DiskMapModelTest, EachCellTakesTheColourOfItsOwner) {
  // Each pick as the slots to enter, then the row's slot; and the path of
  // the row's directory.
  std::vector<int> picked;
  std::string pickedDir;
  // Runs only when a pick finds a place. The entered slots and the row's slot are joined in one
  // vector, so C.COM arrives as {2, 0} and a file in the root as its slot alone.
  const DiskMapCells cells = MakeDiskMapCells(map, [&](const ListPlace& p) {
    picked = p.dirIndexes;
    picked.push_back(p.index);
    pickedDir = p.dirPath;
  });
  ASSERT_EQ(cells.colours.size(), 720u);
  // Two rows show how a shared cell chooses its place. Sector 362 belongs to the root directory,
  // which has no row, so the pick falls through to E.DAT in slot 3. Both owners of sector 5 have
  // rows, and the first, A.TXT, wins.
  const struct {
    int sector;
    uint32_t colour;
    const char* hover;
    std::vector<int> picks;  // empty: a click selects nothing
    const char* dir;         // the directory of the picked row
  } kCases[] = {
      {2, kMapSystemColour, "Sector 2: the boot sectors", {}, ""},
      {360, kMapSystemColour, "Sector 360: the VTOC", {}, ""},
      {361, kMapDirectoryColour, "Sector 361: the root directory", {}, ""},
      {362, kMapSharedColour, "Sector 362: shared by the root directory and E.DAT", {3}, ""},
      {20, kMapDirectoryColour, "Sector 20: directory GAMES", {2}, ""},
      {4, FileColourOf(4), "Sector 4: A.TXT", {0}, ""},
      {5, kMapSharedColour, "Sector 5: shared by A.TXT and B.TXT", {0}, ""},
      {10, FileColourOf(10), "Sector 10: GAMES/C.COM", {2, 0}, "GAMES/"},
      {30, FileColourOf(30), "Sector 30: E.DAT", {3}, ""},
      {28, kMapFreeColour, "Sector 28: free", {}, ""},
      {40, kMapUnownedColour, "Sector 40: used, no owner", {}, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(cells.colours[static_cast<size_t>(c.sector - 1)], c.colour) << c.sector;
    EXPECT_EQ(cells.describe(c.sector), c.hover);
    // Cleared before each pick because a cell without a place doesn't call back. Sector 28 would
    // otherwise still show the {3} left by sector 30.
    picked.clear();
    pickedDir.clear();
    cells.pick(c.sector);
    EXPECT_EQ(picked, c.picks) << c.sector;
    EXPECT_EQ(pickedDir, c.dir) << c.sector;
  }
  // The three files look apart from each other and from every kind.
  const std::set<uint32_t> colours = {FileColourOf(4), FileColourOf(10), FileColourOf(30),
                                      kMapSystemColour, kMapDirectoryColour, kMapFreeColour,
                                      kMapUnownedColour, kMapSharedColour};
  // A set drops duplicates, so 3 file colours and 5 kind colours make 8 only if no two are equal.
  EXPECT_EQ(colours.size(), 8u);
}

TEST(DiskMapColours, EveryFileOfADirectoryTreeHasItsOwnColour) {
  std::set<uint32_t> seen = {kMapSystemColour, kMapDirectoryColour, kMapFreeColour,
                             kMapUnownedColour, kMapSharedColour};
  for (int i = 0; i < 512; ++i) {
    // The insertion fails for a colour already in the set, which compares each file with the five
    // kinds and with the files before it.
    EXPECT_TRUE(seen.insert(FileColour(i)).second) << "file " << i;
  }
}

TEST(DiskMapSelect, AClickListsTheOwnersDirectoryAndSelectsItsRow) {
  MainDialog m;
  m.Open(ImageWith(LayOwners));
  FsSectorMap map;
  ASSERT_TRUE(m.dlg.volume->MapSectors(&map).ok());
  // Dereferenced unchecked, so it may be asked only for sectors whose owner has a row, as 10, 30
  // and 4 do.
  const auto place = [&map](int sector) { return *PlaceOf(map, map.owner[static_cast<size_t>(sector)]); };
  m.dlg.SelectInList(place(10));
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"..", "C.COM"}));
  // Row 0 is "..", which moves C.COM from slot 0 of its directory to row 1 of the list.
  EXPECT_EQ(m.view.selected, std::set<int>{1});
  m.dlg.SelectInList(place(30));
  EXPECT_EQ(m.view.caption, "disk.atr") << "back at the root";
  ASSERT_EQ(m.view.selected.size(), 1u);
  // Looks the row up by its name, so the test doesn't depend on where E.DAT stands in the list.
  EXPECT_EQ(m.view.Shown()[static_cast<size_t>(*m.view.selected.begin())], "E.DAT");
  m.dlg.SelectInList(place(4));
  EXPECT_EQ(m.view.selected, std::set<int>{0}) << "one row selected, in the same directory";
  EXPECT_TRUE(m.ui.boxes.empty());
}

// A SpartaDOS volume: GAME.COM (slot 1), B.DAT (slot 2) whose map lists a
// data sector of GAME.COM instead of its own (left marked used), TOOLS
// (slot 3) holding EDIT.EXE (slot 1) and DEEP (slot 2) with X.BIN (slot 1).
struct SpartaOwners {
  sparta::test::TestVolume t{720, 128};
  // Sector numbers. `game` and `b` are the sectors holding the files' sector maps, `tools` is the
  // directory as AddDirectory returned it, and the others are data sectors.
  int game = 0, gameData = 0, b = 0, bOwnData = 0, tools = 0, editData = 0, deepData = 0;

  // Reads the first data sector from a file's sector map, a 16-bit number at bytes 4 and 5, low
  // byte first: 0x2C, 0x01 gives 300.
  static int FirstData(sparta::test::TestVolume& t, int map) {
    return t.Sector(map)[4] | t.Sector(map)[5] << 8;
  }
  SpartaOwners() {
    game = t.AddFile(t.Root(), "GAME", "COM", std::vector<uint8_t>(300, 1));
    // The second data sector of GAME.COM, which at 300 bytes is long enough to have one. This
    // counts on the volume having placed the data in consecutive sectors.
    gameData = FirstData(t, game) + 1;
    b = t.AddFile(t.Root(), "B", "DAT", std::vector<uint8_t>(100, 2));
    // Has to be read before the next statement overwrites the same map entry; afterwards nothing
    // in the volume points to this sector.
    bOwnData = FirstData(t, b);
    sparta::test::TestVolume::Put16(t.Sector(b), 4, gameData);
    tools = t.AddDirectory(t.Root(), "TOOLS");
    editData = FirstData(t, t.AddFile(tools, "EDIT", "EXE", std::vector<uint8_t>(50, 3)));
    const int deep = t.AddDirectory(tools, "DEEP");
    deepData = FirstData(t, t.AddFile(deep, "X", "BIN", std::vector<uint8_t>(20, 4)));
  }
};

TEST(DiskMapOfSparta, EachCellTakesTheColourOfItsOwner) {
  SpartaOwners o;
  MainDialog m;
  m.Open(o.t.AtrImage());
  FsSectorMap map;
  ASSERT_TRUE(m.dlg.volume->MapSectors(&map).ok());
  std::vector<int> picked;
  std::string pickedDir;
  const DiskMapCells cells = MakeDiskMapCells(map, [&](const ListPlace& p) {
    picked = p.dirIndexes;
    picked.push_back(p.index);
    pickedDir = p.dirPath;
  });
  ASSERT_EQ(cells.colours.size(), 720u);
  const auto fileColour = [&map](int s) { return FileColour(map.owner[static_cast<size_t>(s)]); };
  const auto hover = [](int s, const std::string& what) {
    return "Sector " + std::to_string(s) + ": " + what;
  };
  // Slots count from 1 here, not from 0 as on DOS 2, so X.BIN is reached by entering 3 and 2 and
  // picking 1. A file owns its sector map as well as its data, which is why `game` and `b` carry
  // file colours.
  const struct {
    int sector;
    uint32_t colour;
    std::string hover;
    std::vector<int> picks;  // empty: a click selects nothing
    const char* dir;
  } kCases[] = {
      {1, kMapSystemColour, hover(1, "the boot sectors"), {}, ""},
      {4, kMapSystemColour, hover(4, "the bitmap"), {}, ""},
      {o.t.Root(), kMapDirectoryColour, hover(o.t.Root(), "the root directory"), {}, ""},
      {o.game, fileColour(o.game), hover(o.game, "GAME.COM"), {1}, ""},
      {o.gameData, kMapSharedColour, hover(o.gameData, "shared by GAME.COM and B.DAT"), {1}, ""},
      {o.b, fileColour(o.b), hover(o.b, "B.DAT"), {2}, ""},
      {o.bOwnData, kMapUnownedColour, hover(o.bOwnData, "used, no owner"), {}, ""},
      {o.tools, kMapDirectoryColour, hover(o.tools, "directory TOOLS"), {3}, ""},
      {o.editData, fileColour(o.editData), hover(o.editData, "TOOLS/EDIT.EXE"), {3, 1}, "TOOLS/"},
      {o.deepData, fileColour(o.deepData), hover(o.deepData, "TOOLS/DEEP/X.BIN"), {3, 2, 1},
       "TOOLS/DEEP/"},
      {700, kMapFreeColour, hover(700, "free"), {}, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(cells.colours[static_cast<size_t>(c.sector - 1)], c.colour) << c.sector;
    EXPECT_EQ(cells.describe(c.sector), c.hover);
    picked.clear();
    pickedDir.clear();
    cells.pick(c.sector);
    EXPECT_EQ(picked, c.picks) << c.sector;
    EXPECT_EQ(pickedDir, c.dir) << c.sector;
  }
  // The table takes each expected colour from the cell's own owner, so it would also pass if two
  // files looked alike; these lines rule that out for neighbours.
  EXPECT_NE(fileColour(o.game), fileColour(o.b));
  EXPECT_NE(fileColour(o.b), fileColour(o.editData));
}

TEST(DiskMapOfSparta, AClickListsTheOwnersDirectoryAndSelectsItsRow) {
  SpartaOwners o;
  MainDialog m;
  m.Open(o.t.AtrImage());
  FsSectorMap map;
  ASSERT_TRUE(m.dlg.volume->MapSectors(&map).ok());
  const auto place = [&map](int sector) {
    return *PlaceOf(map, map.owner[static_cast<size_t>(sector)]);
  };
  // Goes down two levels in one step from the root listing.
  m.dlg.SelectInList(place(o.deepData));
  EXPECT_EQ(m.view.caption, "disk.atr | TOOLS/DEEP/");
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"..", "X.BIN"}));
  EXPECT_EQ(m.view.selected, std::set<int>{1});
  m.dlg.SelectInList(place(o.editData));
  EXPECT_EQ(m.view.caption, "disk.atr | TOOLS/");
  // A directory's row has an empty extension, hence the dot at the end of "DEEP.".
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"..", "EDIT.EXE", "DEEP."}));
  EXPECT_EQ(m.view.selected, std::set<int>{1});
  m.dlg.SelectInList(place(o.b));
  EXPECT_EQ(m.view.caption, "disk.atr") << "back at the root";
  ASSERT_EQ(m.view.selected.size(), 1u);
  EXPECT_EQ(m.view.Shown()[static_cast<size_t>(*m.view.selected.begin())], "B.DAT");
  m.dlg.SelectInList(place(o.game));
  // The root list has no ".." row, so slot 1 is row 0 here, while slot 1 inside TOOLS was row 1.
  EXPECT_EQ(m.view.selected, std::set<int>{0}) << "one row selected, in the same directory";
  EXPECT_TRUE(m.ui.boxes.empty());
}

}  // namespace
}  // namespace veltor::test
