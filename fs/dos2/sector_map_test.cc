/*
 * Lays files, subdirectories and damaged chains on a mounted fixture image, then checks what the
 * sector map says about them. MapSectors walks the volume and gives each sector a use and its
 * owners, while the bitmap's own word stays apart in markedFree. MapSectorsWithout makes the same
 * walk with one directory entry left out. The last test compares two ways of filling the volume's
 * heldSectors, and has to clear that shared vector between them.
 */
#include "fs/dos2/sector_map.h"

#include <gtest/gtest.h>

#include <functional>

#include "fs/dos2/delete.h"
#include "fs/dos2/subdir.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

// Gives "-" for a sector without an owner. The first test's table uses the same mark, so one
// column serves both the name check and the Reached check.
std::string OwnerName(const SectorMap& map, int sector) {
  const int o = map.owner[static_cast<size_t>(sector)];
  return o == SectorMap::kNoOwner ? "-" : map.owners[static_cast<size_t>(o)].name;
}

// Gives the owners in the order OwnersOf returns them. The comparisons below depend on that order:
// system areas come before entries, and entries follow their slots.
std::vector<std::string> OwnerNames(const SectorMap& map, int sector) {
  std::vector<std::string> names;
  for (int o : map.OwnersOf(sector)) names.push_back(map.owners[static_cast<size_t>(o)].name);
  return names;
}

// A.DAT in 10-11 (slot 0), SUB over 20-27 (slot 1) holding B.DAT in 30
// (its slot 0), sector 40 marked used with no owner, A's 11 marked free.
TEST(SectorMap, NamesTheOwnerAndUseOfEverySector) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  d.PutFile(0, "A       DAT", {10, 11});
  d.PutEmptySubdir(1, 20, "SUB        ");
  // SUB is the current directory here, so slot 0 is SUB's own first slot and not the root slot
  // that A.DAT holds.
  EnterDirectory(d.disk, 1);
  d.PutFile(0, "B       DAT", {30});
  LeaveDirectory(d.disk);
  // The last argument is the new state of the bit, true for free. Sector 40 becomes used with
  // nothing reaching it, and 11 becomes free although A.DAT's chain runs through it.
  MarkSector(d.vs(), 40, false);
  MarkSector(d.vs(), 11, true);
  SaveVolumeOrEnd(d.vs());

  const SectorMap map = MapSectors(d.vs());
  EXPECT_TRUE(map.complete);
  const struct {
    int sector;
    SectorUse use;
    std::string owner;
  } kRows[] = {
      {1, SectorUse::kBoot, "the boot sectors"},   {3, SectorUse::kBoot, "the boot sectors"},
      {360, SectorUse::kVtoc, "the VTOC"},         {361, SectorUse::kDirectory, "the root directory"},
      {368, SectorUse::kDirectory, "the root directory"},
      {10, SectorUse::kFile, "A.DAT"},             {11, SectorUse::kFile, "A.DAT"},
      {20, SectorUse::kDirectory, "SUB"},          {27, SectorUse::kDirectory, "SUB"},
      {30, SectorUse::kFile, "SUB/B.DAT"},         {31, SectorUse::kFree, "-"},
      {40, SectorUse::kUnowned, "-"},              {720, SectorUse::kFree, "-"},
  };
  for (const auto& r : kRows) {
    EXPECT_EQ(map.use[static_cast<size_t>(r.sector)], r.use) << r.sector;
    EXPECT_EQ(OwnerName(map, r.sector), r.owner) << r.sector;
    // Reached follows ownership and not the bitmap: 40 is marked used yet unreached, 11 is marked
    // free yet reached.
    EXPECT_EQ(map.Reached(r.sector), r.owner != "-") << r.sector;
  }
  // A wrong bit does not change the use. Sector 11 stays kFile in the table above, and only
  // markedFree tells that the bitmap calls it free.
  EXPECT_TRUE(map.markedFree[11]);
  EXPECT_FALSE(map.markedFree[10]);
  EXPECT_TRUE(map.markedFree[31]);

  // Where each owner is listed: directory path, its first sector, slot.
  const struct {
    std::string name;
    SectorOwner::Kind kind;
    std::string dirPath;
    // Slot numbers repeat between directories: A.DAT and SUB/B.DAT are both in slot 0. The
    // directory's first sector, 361 or 20, tells the two entries apart.
    uint16_t dirSector;
    int slot;
    uint16_t start;
  } kOwners[] = {
      {"A.DAT", SectorOwner::Kind::kFile, "", 361, 0, 10},
      {"SUB", SectorOwner::Kind::kDirectory, "", 361, 1, 20},
      {"SUB/B.DAT", SectorOwner::Kind::kFile, "SUB/", 20, 0, 30},
  };
  // Three system owners, the boot sectors, the VTOC and the root directory, come before the
  // entries. That makes 3 + 3 = 6 owners, and the loop below starts at index 3.
  ASSERT_EQ(map.owners.size(), 6u);
  for (size_t i = 0; i < 3; ++i) {
    const SectorOwner& o = map.owners[i + 3];
    EXPECT_EQ(o.name, kOwners[i].name);
    EXPECT_EQ(o.kind, kOwners[i].kind) << o.name;
    EXPECT_EQ(o.dirPath, kOwners[i].dirPath) << o.name;
    EXPECT_EQ(o.dirSector, kOwners[i].dirSector) << o.name;
    EXPECT_EQ(o.slot, kOwners[i].slot) << o.name;
    EXPECT_EQ(o.start, kOwners[i].start) << o.name;
  }
}

// Each way two owners come to one sector: the shared sectors exactly, and
// the two owners named for each.
TEST(SectorMap, MarksEverySectorTwoOwnersReach) {
  const struct {
    const char* name;
    std::function<void(MountedDisk&)> damage;
    std::vector<int> shared;
    std::vector<std::string> owners;  // of the first shared sector
  } kCases[] = {
      {"a chain runs into another's second sector",
       [](MountedDisk& d) {
         d.PutFile(0, "A       DAT", {10, 11, 12});
         d.PutFile(1, "B       DAT", {20});
         // Sector 20 now links to 11, so B runs 20 -> 11 -> 12. Only 10 and 20 keep a single
         // owner.
         d.PutDataSector(20, {1}, 11, 1);
       },
       {11, 12}, {"A.DAT", "B.DAT"}},
      {"a chain enters another's loop",
       [](MountedDisk& d) {
         d.PutFile(0, "A       DAT", {10, 11, 12});
         d.PutDataSector(12, {1}, 11, 0);  // 10 -> 11 -> 12 -> 11
         d.PutFile(1, "B       DAT", {20});
         // B runs 20 -> 12 -> 11 -> 12, entering the loop at another sector than A does. Both loop
         // sectors must still be found shared, and both walks must end.
         d.PutDataSector(20, {1}, 12, 1);
       },
       {11, 12}, {"A.DAT", "B.DAT"}},
      {"a chain runs into a subdirectory",
       [](MountedDisk& d) {
         d.PutEmptySubdir(0, 20, "SUB        ");
         d.PutFile(1, "B       DAT", {30});
         // SUB covers 20-27, so 25 is its sixth sector. SUB is named first because its slot comes
         // before B's.
         d.PutDataSector(30, {1}, 25, 1);
       },
       {25}, {"SUB", "B.DAT"}},
      {"a subdirectory lies over a file",
       [](MountedDisk& d) {
         d.PutFile(0, "A       DAT", {10, 11});
         // SUB covers 11-18, so just its first sector meets A's chain. The owners change places
         // against the case before, since A now has the lower slot.
         d.PutEmptySubdir(1, 11, "SUB        ");
       },
       {11}, {"A.DAT", "SUB"}},
      {"a chain runs into the VTOC",
       [](MountedDisk& d) {
         d.PutFile(0, "A       DAT", {10});
         d.PutDataSector(10, {1}, 360, 0);
       },
       {360}, {"the VTOC", "A.DAT"}},
      {"a file listed twice", [](MountedDisk& d) {
         d.PutFile(0, "A       DAT", {10, 11});
         // This entry gets no data sectors of its own: it starts at A's sector 10 with the same
         // count of 2, so the whole chain has two owners.
         d.PutEntry(1, kFlagNewFile, 2, 10, "B       DAT");
         SaveVolumeOrEnd(d.vs());
       },
       {10, 11}, {"A.DAT", "B.DAT"}},
  };
  for (const auto& c : kCases) {
    MountedDisk d;
    d.ui.lenient = true;
    d.Open(StandardFixtures()[0]);
    c.damage(d);
    const SectorMap map = MapSectors(d.vs());
    std::vector<int> shared;
    for (int s = 1; s <= d.vs().maxSector; ++s) {
      if (map.use[static_cast<size_t>(s)] == SectorUse::kShared) shared.push_back(s);
    }
    EXPECT_EQ(shared, c.shared) << c.name;
    // Stops the test before c.shared[0] would read from an empty list.
    ASSERT_FALSE(c.shared.empty()) << c.name;
    EXPECT_EQ(OwnerNames(map, c.shared[0]), c.owners) << c.name;
  }
}

// Leaving an entry out: its sectors count only where another owner
// reaches them.
TEST(SectorMap, AnEntryLeftOutReachesNothing) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  d.PutFile(0, "A       DAT", {10, 11, 12});
  d.PutFile(1, "B       DAT", {20});
  // B now runs 20 -> 12, so 12 belongs to both files, while 10 and 11 are A's alone.
  d.PutDataSector(20, {1}, 12, 1);
  d.PutEmptySubdir(2, 30, "SUB        ");
  const SectorMap withoutA = MapSectorsWithout(d.vs(), {kRootDirSector, 0});
  for (int s : {10, 11}) EXPECT_FALSE(withoutA.Reached(s)) << s;
  EXPECT_EQ(OwnerNames(withoutA, 12), std::vector<std::string>{"B.DAT"});
  // With A left out B is the only owner, so 12 counts as an ordinary file sector and not as
  // kShared.
  EXPECT_EQ(withoutA.use[12], SectorUse::kFile);
  const SectorMap withoutSub = MapSectorsWithout(d.vs(), {kRootDirSector, 2});
  // Leaving SUB out does not touch the bitmap. Its eight sectors 30-37 are still marked used,
  // which makes them kUnowned and not kFree.
  for (int s = 30; s < 38; ++s) EXPECT_EQ(withoutSub.use[static_cast<size_t>(s)], SectorUse::kUnowned) << s;
  EXPECT_TRUE(withoutSub.Reached(10));
  // Another directory's slot of the same number is no such entry.
  EXPECT_TRUE(MapSectorsWithout(d.vs(), {30, 0}).Reached(10));
}

// SUB covers 20-27. A second file sector at 11 stays clear of it, while one at 23 falls on its
// fourth sector and makes A.DAT the other owner.
TEST(SectorMap, ASubdirectoryOverAnotherOwnerNamesIt) {
  const struct {
    const char* name;
    int fileSectors[2];
    std::string other;
  } kCases[] = {
      {"apart", {10, 11}, ""},
      {"a file's sector inside", {10, 23}, "A.DAT"},
  };
  for (const auto& c : kCases) {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    d.PutFile(0, "A       DAT", {c.fileSectors[0], c.fileSectors[1]});
    d.PutEmptySubdir(1, 20, "SUB        ");
    const SectorMap map = MapSectors(d.vs());
    EXPECT_EQ(OtherOwnerOfDirectory(map, 20), c.other) << c.name;
    EXPECT_EQ(OtherOwnerOfDirectory(map, kRootDirSector), "") << c.name;
  }
}

TEST(SectorMap, AFailedReadLeavesTheMapIncomplete) {
  MountedDisk d;
  Faults faults;
  d.OpenWithFaults(StandardFixtures()[0], faults);
  d.PutFile(0, "A       DAT", {10, 11});
  // The range spans just sector 11's bytes. It is set after the file has been written, so the
  // set-up does not run into it.
  faults.failReadFrom = d.Offset(11);
  faults.failReadTo = d.Offset(12);
  const SectorMap map = MapSectors(d.vs());
  EXPECT_FALSE(map.complete);
  EXPECT_TRUE(map.readFailed);
  // What was found before the failure stays in the map: sector 10 is read first, and its link
  // leads to the unreadable 11.
  EXPECT_TRUE(map.Reached(10));
}

// A replace holds what the other owners reach and the old chain from its own
// two walks: at least what the volume's walk holds, chains that join and
// sectors of a subdirectory's file included. A broken chain leaves the
// holding to the volume's walk.
TEST(SectorMap, ACollectedChainHoldsWhatTheVolumesWalkHolds) {
  const struct {
    const char* name;
    std::vector<int> a, b;  // A.DAT (slot 0, wide links), B.DAT (slot 1)
    bool bJoinsA;           // B's last sector links on into A's chain
    bool aBroken;           // A's second sector links out of the volume
    bool heldByCollect;
  } kCases[] = {
      {"apart", {10, 11, 12}, {20, 21}, false, false, true},
      {"B runs into A", {10, 11, 12}, {20, 21}, true, false, true},
      {"A broken", {10, 11, 12}, {20, 21}, false, true, false},
  };
  for (const auto& c : kCases) {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    d.PutFile(0, "A       DAT", c.a, 10, 'a', true);
    d.PutFile(1, "B       DAT", c.b, 10, 'b', true);
    // Links B on from 21 to A's second sector, giving 20 -> 21 -> 11 -> 12.
    if (c.bJoinsA) d.PutDataSector(c.b.back(), {'b'}, static_cast<uint16_t>(c.a[1]), 1, true);
    // 9999 lies beyond this 720-sector volume. It also needs the wide links, as the usual ten-bit
    // link ends at 1023.
    if (c.aBroken) d.PutDataSector(c.a[1], {'a'}, 9999, 0, true);
    d.PutEmptySubdir(2, 30, "SUB        ");
    EnterDirectory(d.disk, 2);
    d.PutFile(0, "C       DAT", {40, 41});
    LeaveDirectory(d.disk);
    ASSERT_TRUE(HoldReachedSectors(d.vs())) << c.name;
    const std::vector<bool> walked = d.vs().heldSectors;
    // Cleared so that what is found afterwards can only come from the collecting call. Otherwise
    // the broken chain could not show that it holds nothing.
    d.vs().heldSectors.clear();
    const OldSectors old = CollectAndHoldEntrySectors(d.disk, 0);
    const std::vector<bool> collected = d.vs().heldSectors;
    EXPECT_EQ(!collected.empty(), c.heldByCollect) << c.name;
    if (collected.empty()) continue;
    EXPECT_EQ(old.outcome, OldSectors::kWhole) << c.name;
    ASSERT_EQ(collected.size(), walked.size()) << c.name;
    for (size_t s = 0; s < walked.size(); ++s) {
      // Checks one direction only: a sector the volume's walk holds must be collected too, but the
      // collected set may hold more.
      EXPECT_TRUE(collected[s] || !walked[s]) << c.name << ": sector " << s;
    }
    // The comparison above would also pass if both walks had held nothing. These sectors, taken
    // from the system areas, SUB, its file and both root files, rule that out.
    for (int s : {1, 360, 361, 30, 37, 40, 41, 10, 12, 20, 21}) {
      EXPECT_TRUE(collected[static_cast<size_t>(s)]) << c.name << ": sector " << s;
    }
  }
}

}  // namespace
}  // namespace veltor::test
