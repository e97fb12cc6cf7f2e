// What a walk of the volume reaches is never freed, zeroed or handed out:
// a delete of a cross-linked entry keeps what another owner reaches, a new
// file or directory takes no reached sector whatever the bitmap says, and
// nothing changes inside a subdirectory that another owner reaches.
#include <gtest/gtest.h>

#include <functional>

#include "fs/dos2/check.h"
#include "fs/dos2/delete.h"
#include "fs/dos2/import.h"
#include "fs/dos2/sector_map.h"
#include "fs/dos2/subdir.h"
#include "tests/support/child_process.h"
#include "tests/support/main_dialog.h"
#include "tests/support/refused_in_subdirectory.h"

namespace veltor::test {
namespace {

// The listed row `display` ("NAME.EXT") of the current directory.
int SlotOf(MountedDisk& d, const std::string& display) {
  ListDirectory(d.disk);
  for (const ListedEntry& row : d.disk.listing.entries) {
    if (row.slot >= 0 && row.name + (row.ext.empty() ? "" : "." + row.ext) == display) {
      return row.slot;
    }
  }
  return -1;
}

// A 720x128 volume whose BAD.DAT runs into what another owner reaches.
struct CrossLinkCase {
  const char* name;
  std::function<void(MountedDisk&)> build;  // leaves BAD's directory current
  std::vector<int> freed, kept;
  std::vector<std::string> keptFor;
};

TEST(DeleteEntry, FreesOnlyTheSectorsNoOtherOwnerReaches) {
  const CrossLinkCase kCases[] = {
      {"a 16-bit chain runs into another file",
       [](MountedDisk& d) {
         d.PutFile(0, "KEEP    DAT", {20, 21, 22}, 50, 'k', true);
         d.PutFile(1, "BAD     DAT", {10, 11}, 50, 'b', true);
         d.PutDataSector(11, std::vector<uint8_t>(50, 'b'), 21, 0, true);
       },
       {10, 11}, {21, 22}, {"KEEP.DAT"}},
      {"a DOS 2 chain of the same file number, from a subdirectory",
       [](MountedDisk& d) {
         d.PutFile(0, "KEEP    DAT", {20, 21, 22}, 50, 'k');
         d.PutEmptySubdir(1, 40, "SUB        ");
         EnterDirectory(d.disk, 1);
         d.PutFile(0, "BAD     DAT", {10, 11}, 50, 'b');
         d.PutDataSector(11, std::vector<uint8_t>(50, 'b'), 21, 0);
       },
       {10, 11}, {21, 22}, {"KEEP.DAT"}},
      {"a 16-bit chain runs into a subdirectory",
       [](MountedDisk& d) {
         d.PutEmptySubdir(0, 20, "KEEP       ");
         d.PutFile(1, "BAD     DAT", {10}, 50, 'b', true);
         d.PutDataSector(10, std::vector<uint8_t>(50, 'b'), 24, 0, true);
       },
       {10}, {24}, {"KEEP"}},
      {"the same chain listed twice",
       [](MountedDisk& d) {
         d.PutFile(0, "KEEP    DAT", {20, 21}, 50, 'k', true);
         d.PutEntry(1, 0x46, 2, 20, "BAD     DAT");
         SaveVolumeOrEnd(d.vs());
       },
       {}, {20, 21}, {"KEEP.DAT"}},
  };
  for (const CrossLinkCase& c : kCases) {
    for (bool solid : {false, true}) {
      const std::string where = std::string(c.name) + (solid ? ", solid" : "");
      MountedDisk d;
      d.ui.lenient = true;
      d.Open(StandardFixtures()[0]);
      c.build(d);
      d.disk.solidDelete = solid;
      std::vector<std::vector<uint8_t>> keptBytes;
      for (int s : c.kept) keptBytes.push_back(d.ReadRaw(s));
      KeptSectors kept;
      EXPECT_EQ(DeleteEntry(d.disk, SlotOf(d, "BAD.DAT"), &kept), Result::kDone) << where;
      EXPECT_EQ(kept.sectors, c.kept) << where;
      EXPECT_EQ(kept.owners, c.keptFor) << where;
      d.Remount();
      for (size_t i = 0; i < c.kept.size(); ++i) {
        EXPECT_FALSE(SectorIsFree(d.vs(), c.kept[i])) << where << " " << c.kept[i];
        EXPECT_EQ(d.ReadRaw(c.kept[i]), keptBytes[i]) << where << " " << c.kept[i];
      }
      for (int s : c.freed) {
        EXPECT_TRUE(SectorIsFree(d.vs(), s)) << where << " " << s;
        EXPECT_EQ(d.ReadRaw(s) == std::vector<uint8_t>(128, 0), solid) << where << " " << s;
      }
      LeaveDirectory(d.disk);
      const VolumeCheck check = CheckVolume(d.vs());
      EXPECT_TRUE(check.Clean()) << where << ": " << ::testing::PrintToString(check.chainProblems)
                                 << ::testing::PrintToString(check.mapProblems);
    }
  }
}

// A solid delete of a file whose damaged chain runs into a boot sector, the
// VTOC or its own subdirectory: that sector is neither zeroed nor freed,
// and each guard is shown by one row alone.
TEST(DeleteEntry, SolidDeleteKeepsSectorsOfTheSystemAndOfItsDirectory) {
  const struct {
    const char* name;
    int into;  // where the chain of BAD (sector 10) runs next
    bool inSubdir;
    std::string keptFor;
  } kCases[] = {
      {"boot sector 2", 2, false, "the boot sectors"},
      {"sector 360", kMainVtocSector, false, "the VTOC"},
      {"its own subdirectory", 22, true, "SUB"},
  };
  for (const auto& c : kCases) {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    d.disk.solidDelete = true;
    // Boot sector 2 ends in a link of file number 0 to nothing, as the
    // VTOC's last bytes and an empty directory sector do.
    d.PutDataSector(2, std::vector<uint8_t>(100, 's'), 0, 0);
    if (c.inSubdir) {
      d.PutEmptySubdir(0, 20, "SUB        ");
      EnterDirectory(d.disk, 0);
    }
    d.PutFile(0, "BAD     DAT", {10}, 50, 'b');
    d.PutDataSector(10, std::vector<uint8_t>(50, 'b'), static_cast<uint16_t>(c.into), 0);
    d.PutFile(1, "OTHER   DAT", {11}, 50, 'o');
    const std::vector<uint8_t> intoBytes = d.ReadRaw(c.into);
    KeptSectors kept;
    EXPECT_EQ(DeleteEntry(d.disk, 0, &kept), Result::kDone) << c.name;
    EXPECT_EQ(kept.sectors, std::vector<int>{c.into}) << c.name;
    EXPECT_EQ(kept.owners, std::vector<std::string>{c.keptFor}) << c.name;
    d.Remount();
    EXPECT_FALSE(SectorIsFree(d.vs(), c.into)) << c.name;
    // The VTOC is saved with the new bitmap; the others keep every byte.
    if (c.into != kMainVtocSector) {
      EXPECT_EQ(d.ReadRaw(c.into), intoBytes) << c.name;
    }
    EXPECT_TRUE(SectorIsFree(d.vs(), 10)) << c.name;
    EXPECT_EQ(d.ReadRaw(10), std::vector<uint8_t>(128, 0)) << c.name;
    EXPECT_EQ(ReadEntryBytes(d.disk, SlotOf(d, "OTHER.DAT")), std::vector<uint8_t>(50, 'o'))
        << c.name;
  }
}

// The bitmap calls a file's or a subdirectory's sectors free (the lowest
// ones, where a new chain would start): an import, a replace and a new
// directory go elsewhere, and what was there stays as it was.
TEST(HeldSectors, NewSectorsNeverComeFromOnesAnOwnerReaches) {
  const struct {
    const char* name;
    std::function<void(MountedDisk&)> damage;
    std::vector<int> owned;
  } kDamage[] = {
      {"a file's sectors marked free",
       [](MountedDisk& d) {
         d.PutFile(0, "KEEP    DAT", {4, 5}, 50, 'k');
         for (int s : {4, 5}) MarkSector(d.vs(), s, true);
       },
       {4, 5}},
      {"a subdirectory's sectors marked free",
       [](MountedDisk& d) {
         d.PutEmptySubdir(0, 4, "KEEP       ");
         for (int s = 4; s < 12; ++s) MarkSector(d.vs(), s, true);
       },
       {4, 5, 6, 7, 8, 9, 10, 11}},
  };
  const struct {
    const char* name;
    std::string listed;  // the entry the operation makes
    std::function<void(MountedDisk&)> run;
  } kOps[] = {
      {"import", "FRESH.DAT",
       [](MountedDisk& d) {
         EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("FRESH.DAT", Ramp(500))), Result::kDone);
       }},
      {"replace", "OLD.DAT",
       [](MountedDisk& d) {
         d.ui.Then(Answer::kYes);
         EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("OLD.DAT", Ramp(500))), Result::kDone);
       }},
      {"make directory", "NEWDIR",
       [](MountedDisk& d) {
         d.ui.makeDirAnswers.push_back({DialogResult::kOk, "NEWDIR", ""});
         EXPECT_EQ(MakeDirectory(d.disk), Result::kDone);
       }},
  };
  for (const auto& damage : kDamage) {
    for (const auto& op : kOps) {
      const std::string where = std::string(damage.name) + ", " + op.name;
      MountedDisk d;
      d.Open(StandardFixtures()[0]);
      d.PutFile(1, "OLD     DAT", {40}, 50, 'o');  // what the replace replaces
      damage.damage(d);
      SaveVolumeOrEnd(d.vs());
      std::vector<std::vector<uint8_t>> before;
      for (int s : damage.owned) before.push_back(d.ReadRaw(s));
      op.run(d);
      d.Remount();
      for (size_t i = 0; i < damage.owned.size(); ++i) {
        EXPECT_EQ(d.ReadRaw(damage.owned[i]), before[i]) << where << " " << damage.owned[i];
      }
      // The new entry lies apart from what the damaged owner reaches.
      const SectorMap map = MapSectors(d.vs());
      for (int s : damage.owned) {
        EXPECT_NE(map.use[static_cast<size_t>(s)], SectorUse::kShared) << where << " " << s;
      }
      const int added = SlotOf(d, op.listed);
      ASSERT_GE(added, 0) << where;
      if (!IsSubdirectory(d.vs(), added)) {
        EXPECT_EQ(ReadEntryBytes(d.disk, added), Ramp(500)) << where;
      }
    }
  }
}

// The walk is made once per mount and kept true by the operations: the
// sectors a delete gives back can be taken again before the next mount.
TEST(HeldSectors, WhatADeleteGivesBackCanBeTakenAgain) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  const int64_t fill = (d.vs().freeLower - 1) * int64_t{125};  // all sectors but X's
  ASSERT_EQ(ImportHostFile(d.disk, d.HostFile("BIG.DAT", Ramp(static_cast<size_t>(fill)))),
            Result::kDone);
  d.Remount();
  // The walk of this import holds BIG's sectors.
  ASSERT_EQ(ImportHostFile(d.disk, d.HostFile("X.DAT", Ramp(10))), Result::kDone);
  ASSERT_EQ(DeleteEntry(d.disk, SlotOf(d, "BIG.DAT")), Result::kDone);
  EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("AGAIN.DAT", Ramp(static_cast<size_t>(fill), 5))),
            Result::kDone);
  EXPECT_TRUE(d.ui.boxes.empty()) << ::testing::PrintToString(d.ui.boxes);
  EXPECT_EQ(ReadEntryBytes(d.disk, SlotOf(d, "AGAIN.DAT")), Ramp(static_cast<size_t>(fill), 5));
  EXPECT_TRUE(CheckVolume(d.vs()).Clean());
}

// SUB's entry names the eight sectors of A.DAT's chain: nothing inside SUB
// changes, in the core, the window or the command line, and A.DAT stays.
struct DirOverFileImage {
  std::vector<uint8_t> bytes;
  DirOverFileImage() {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    d.PutFile(0, "A       DAT", {20, 21, 22, 23, 24, 25, 26, 27}, 16, 'a');
    // A's data read as SUB's first entry: a file IN.DAT at sector 50.
    std::vector<uint8_t> entry = {kFlagNewFile, 1, 0, 50, 0, 'I', 'N', ' ', ' ', ' ', ' ', ' ', ' ', 'D', 'A', 'T'};
    d.PutDataSector(20, entry, 21, 0);
    d.PutDataSector(50, std::vector<uint8_t>(10, 'i'), 0, 0);
    MarkSector(d.vs(), 50, false);
    d.PutEntry(1, kFlagSubdir, 8, 20, "SUB        ");
    SaveVolumeOrEnd(d.vs());
    bytes = d.Bytes();
  }
};

const Box kSharesWithA{"This directory shares its sectors with A.DAT.\nNothing in it can be changed.",
                       "Error", Icon::kError, Buttons::kOk};

TEST(SharedDirectory, NothingChangesInsideOne) {
  const DirOverFileImage image;
  const struct {
    const char* name;
    std::function<void(MountedDisk&)> run;
  } kOps[] = {
      {"import",
       [](MountedDisk& d) {
         EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("X.DAT", Ramp(10))), Result::kDamaged);
       }},
      {"delete", [](MountedDisk& d) { EXPECT_EQ(DeleteEntry(d.disk, 0), Result::kDamaged); }},
      {"rename", [](MountedDisk& d) { EXPECT_FALSE(RenameEntry(d.disk, 0, "OUT", "DAT")); }},
      {"make directory", [](MountedDisk& d) { EXPECT_EQ(MakeDirectory(d.disk), Result::kDamaged); }},
  };
  for (const auto& op : kOps) {
    MountedDisk d;
    d.Open(image.bytes);
    ASSERT_EQ(EnterDirectory(d.disk, 1), Result::kDone);
    ASSERT_EQ(SlotOf(d, "IN.DAT"), 0) << op.name;
    d.ui.Then(Answer::kOk);
    op.run(d);
    EXPECT_EQ(d.ui.boxes, std::vector<Box>{kSharesWithA}) << op.name;
    EXPECT_EQ(d.Bytes(), image.bytes) << op.name;
  }
}

TEST(SharedDirectory, TheWindowAndTheCommandLineRefuseOnce) {
  const DirOverFileImage image;
  ExpectEveryChangeInSubRefused(image.bytes, kSharesWithA,
                                "This directory shares its sectors with A.DAT.");
}

}  // namespace
}  // namespace veltor::test
