// The boot sectors, the VTOC and the root directory are never handed out,
// whatever the bitmap says, and a subdirectory laid over them is never
// written.
#include <gtest/gtest.h>

#include <set>

#include "fs/dos2/check.h"
#include "fs/dos2/delete.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/sector_link.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/bitmap.h"
#include "tests/support/child_process.h"
#include "tests/support/main_dialog.h"
#include "tests/support/refused_in_subdirectory.h"

namespace veltor::test {
namespace {

// Asks IsSystemSector about each sector from 1 to maxSector, so the list is ascending. The
// expected lists and messages below rely on that order.
std::vector<int> SystemSectors(const VolumeState& vs) {
  std::vector<int> out;
  for (int s = 1; s <= vs.maxSector; ++s) {
    if (IsSystemSector(vs, s)) out.push_back(s);
  }
  return out;
}

// Follows the links in the image itself, in the link format the entry's flags call for, until a
// link of 0. The bound ends the walk on a looping chain; a sound one stays below it, since 16-bit
// sector numbers allow at most 65535 sectors.
std::vector<int> ChainOf(MountedDisk& d, int slot) {
  std::vector<int> sectors;
  const DirEntry e = ReadDirEntry(d.vs(), slot);
  for (int s = e.startSector; s != 0 && sectors.size() < 70000;) {
    sectors.push_back(s);
    const std::vector<uint8_t> raw = d.ReadRaw(s);
    s = ReadSectorLink(raw.data(), d.vs().sectorSize, Dos2Layout::LinksOf(e.flags)).next;
  }
  return sectors;
}

// Every system sector marked free, every other sector used but a run of
// twenty from `firstFree`: an import and a new directory take only that run.
TEST(SystemSectors, NeverHandedOutWhateverTheBitmapSays) {
  // Boot sectors 1-3, the VTOC in 360 and the root directory in 361-368.
  const std::vector<int> small = {1, 2, 3, 360, 361, 362, 363, 364, 365, 366, 367, 368};
  const std::vector<FixtureShape> all = StandardFixtures();
  // 720x128, 1040x128 DOS 2.5 (1024 lies beyond the map), 65535x256 (33 VTOC sectors).
  const std::vector<std::pair<FixtureShape, std::vector<int>>> kCases = {
      {all[0], small}, {all[1], small}, {all[8], {}}};
  for (const auto& [shape, expected] : kCases) {
    const struct {
      const FixtureShape& shape;
      const std::vector<int>& expected;
    } c{shape, expected};
    MountedDisk d;
    d.Open(c.shape);
    std::vector<int> system = SystemSectors(d.vs());
    if (!c.expected.empty()) {
      EXPECT_EQ(system, c.expected) << c.shape.name;
    } else {
      // An empty expected list means that the sectors are counted instead: 3 + 33 + 8 = 44.
      EXPECT_EQ(system.size(), 3u + 33u + 8u) << c.shape.name;
      // The 33 VTOC sectors end at 360 and grow downwards, so the lowest is 328 and 327 is an
      // ordinary sector.
      EXPECT_TRUE(IsSystemSector(d.vs(), 360 - 32) && !IsSystemSector(d.vs(), 360 - 33));
    }
    const int firstFree = 600;
    for (int s = 1; s <= d.vs().maxSector; ++s) {
      const bool free = IsSystemSector(d.vs(), s) || (s >= firstFree && s < firstFree + 20);
      if (free != SectorIsFree(d.vs(), s)) MarkSector(d.vs(), s, free);
    }
    SaveVolumeOrEnd(d.vs());
    // The import must work from the bitmap stored in the image, false bits included.
    d.Remount();
    // The last three bytes of a sector hold the link, so this fills exactly five sectors: 125 * 5
    // = 625 bytes with 128-byte sectors, 253 * 5 = 1265 with 256-byte ones.
    const std::vector<uint8_t> data = Ramp(static_cast<size_t>(d.vs().sectorSize - 3) * 5);
    ASSERT_EQ(ImportHostFile(d.disk, d.HostFile("NEW.DAT", data)), Result::kDone) << c.shape.name;
    EXPECT_EQ(ChainOf(d, 0), (std::vector<int>{600, 601, 602, 603, 604})) << c.shape.name;
    if (!d.vs().layout.UpperVtoc()) {
      d.ui.makeDirAnswers.push_back({DialogResult::kOk, "SUB", ""});
      MakeDirectory(d.disk);
      // The file took 600-604, so the directory gets the next eight of the twenty, 605-612.
      EXPECT_EQ(ReadDirEntry(d.vs(), 1).startSector, 605) << c.shape.name;
    }
    d.Remount();
    ListDirectory(d.disk);
    ASSERT_EQ(ReadEntryBytes(d.disk, 0), data) << c.shape.name;

    // The check names each such bit; the repair marks them used.
    VolumeCheck check = CheckVolume(d.vs());
    std::vector<std::string> want;
    for (int s : system) {
      want.push_back("system sector " + std::to_string(s) + " is marked free");
    }
    std::vector<std::string> named;
    for (const std::string& line : check.mapProblems) {
      if (line.rfind("system sector ", 0) == 0) {
        named.push_back(line);
      } else {
        // The rest: the sectors this test marked used.
        EXPECT_NE(line.find("marked used, but nothing owns"), std::string::npos) << line;
      }
    }
    EXPECT_EQ(named, want) << c.shape.name;
    EXPECT_TRUE(check.chainProblems.empty()) << c.shape.name;
    // The repair works from the check made above. It is saved and mounted again before the bits
    // are looked at, so they come from the image.
    RebuildAllocationMap(d.vs(), check);
    SaveVolumeOrEnd(d.vs());
    d.Remount();
    for (int s : system) {
      EXPECT_FALSE(SectorIsFree(d.vs(), s)) << c.shape.name << " " << s;
    }
    EXPECT_TRUE(CheckVolume(d.vs()).Clean()) << c.shape.name;
  }
}

// SUB's eight sectors are 357-364: over the VTOC and half the root. Its
// first slot lists IN.DAT (sector 20).
struct OverlaidImage {
  static constexpr int kStart = 357;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> inner = Ramp(100, 7);

  // IN.DAT is first entered in root slot 0, just to have its directory entry built. That entry is
  // copied to the start of sector 357, which becomes SUB's first sector, and then SUB takes over
  // the root slot. The copy has to come first, because both entries use slot 0.
  OverlaidImage() {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    d.PutFile(0, "IN      DAT", {20}, 100, 'i');
    d.PutDataSector(20, inner, 0, 0);
    std::vector<uint8_t> sector(128, 0);
    std::copy(d.vs().dirBuffer.begin(), d.vs().dirBuffer.begin() + kDirEntrySize, sector.begin());
    // Sector 357 lies below the VTOC, so writing SUB's first slots there harms no system sector.
    // The overlap begins at 360.
    WriteSector(d.vs(), sector.data(), kStart, 0, false);
    d.PutEntry(0, kFlagSubdir, kDirSectorCount, kStart, "SUB        ");
    SaveVolumeOrEnd(d.vs());
    bytes = d.Bytes();
  }
};

TEST(SystemSectors, NothingChangesInsideADirectoryLaidOverThem) {
  const OverlaidImage image;
  const Box refused{kDirOverSystemText, "Error", Icon::kError, Buttons::kOk};
  const struct {
    const char* name;
    std::function<void(MountedDisk&)> run;
  } kOps[] = {
      {"import", [](MountedDisk& d) { EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("X.DAT", Ramp(10))), Result::kDamaged); }},
      {"delete", [](MountedDisk& d) { EXPECT_EQ(DeleteEntry(d.disk, 0), Result::kDamaged); }},
      {"rename", [](MountedDisk& d) { EXPECT_FALSE(RenameEntry(d.disk, 0, "OUT", "DAT")); }},
      {"make directory", [](MountedDisk& d) { MakeDirectory(d.disk); }},
  };
  for (const auto& op : kOps) {
    MountedDisk d;
    d.Open(image.bytes);
    ListDirectory(d.disk);
    // In the root listing row 0 is SUB. Once inside, row 0 is "..", so IN.DAT is looked for in row
    // 1 although it is in slot 0.
    EnterDirectory(d.disk, d.disk.listing.entries.at(0).slot);
    ASSERT_EQ(d.vs().currentDir, OverlaidImage::kStart);
    // Listing and export keep working.
    ASSERT_EQ(d.disk.listing.entries.at(1).name, "IN") << op.name;
    EXPECT_EQ(ReadEntryBytes(d.disk, 0), image.inner) << op.name;
    d.ui.Then(Answer::kOk);
    op.run(d);
    // Exactly one box may appear, and none of the operations may ask anything before it.
    EXPECT_EQ(d.ui.boxes, std::vector<Box>{refused}) << op.name;
    // Comparing the whole image also shows that the VTOC and root sectors under SUB were not
    // written.
    EXPECT_EQ(d.Bytes(), image.bytes) << op.name;
  }
}

TEST(SystemSectors, TheWindowAndTheCommandLineRefuseOnce) {
  const OverlaidImage image;
  const Box refused{kDirOverSystemText, "Error", Icon::kError, Buttons::kOk};
  // Uses the same overlaid image as the test before. The last argument is the wording expected
  // besides the box.
  ExpectEveryChangeInSubRefused(image.bytes, refused,
                                "This directory lies over the disk's system sectors");
}

}  // namespace
}  // namespace veltor::test
