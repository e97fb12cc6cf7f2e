/*
 * Lays files and directories with known overlaps onto a fixture image, maps it and checks the kind
 * and owners of chosen sectors. The first test covers ordinary and shared sectors and that mapping
 * leaves the volume state alone; the second covers chains and directories that lead back to
 * themselves, where the walk has to end.
 */
#include "dos/sector_map.h"

#include <gtest/gtest.h>

#include "tests/support/owners_image.h"

namespace veltor::test {
namespace {

TEST(SectorMap, EverySectorHasItsKindAndOwners) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  LayOwners(d);
  const uint16_t before = d.vs().currentDir;
  // A copy, so a change made to the buffer by mapping would show in the comparison.
  const auto dirBuffer = d.vs().dirBuffer;
  const SectorMap map = MapSectors(d.vs());
  EXPECT_EQ(d.vs().currentDir, before);
  EXPECT_EQ(d.vs().dirBuffer, dirBuffer) << "the map changes nothing";
  ASSERT_EQ(map.kinds.size(), static_cast<size_t>(d.vs().maxSector));
  // Sectors 361 to 368 are the root directory and 20 to 27 are GAMES, so the first and last of
  // each are tested. Sector 362 is also claimed by E.DAT, with the root as its first owner.
  const struct {
    int sector;
    SectorKind kind;
    const char* owner;   // path, "" root directory, nullptr none
    const char* second;  // of a shared sector
  } kCases[] = {
      {1, SectorKind::kSystem, nullptr, nullptr},   {3, SectorKind::kSystem, nullptr, nullptr},
      {360, SectorKind::kSystem, nullptr, nullptr}, {361, SectorKind::kDirectory, "", nullptr},
      {362, SectorKind::kShared, "", "E.DAT"},      {368, SectorKind::kDirectory, "", nullptr},
      {4, SectorKind::kFile, "A.TXT", nullptr},     {5, SectorKind::kShared, "A.TXT", "B.TXT"},
      {6, SectorKind::kShared, "A.TXT", "B.TXT"},   {10, SectorKind::kFile, "GAMES/C.COM", nullptr},
      {20, SectorKind::kDirectory, "GAMES", nullptr}, {27, SectorKind::kDirectory, "GAMES", nullptr},
      {28, SectorKind::kFree, nullptr, nullptr},    {30, SectorKind::kFile, "E.DAT", nullptr},
      {40, SectorKind::kUnowned, nullptr, nullptr}, {719, SectorKind::kFree, nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(map.KindOf(c.sector), c.kind) << c.sector;
    const SectorOwner* owner = map.OwnerOf(c.sector);
    const SectorOwner* second = map.SecondOwnerOf(c.sector);
    // "(none)" keeps a missing owner apart from the root directory, whose path is the empty
    // string.
    EXPECT_EQ(owner ? owner->path.c_str() : "(none)", std::string(c.owner ? c.owner : "(none)"))
        << c.sector;
    EXPECT_EQ(second ? second->path.c_str() : "(none)", std::string(c.second ? c.second : "(none)"))
        << c.sector;
  }
  // Where the owners are listed: the directory's slots from the root, the
  // slot, the directory's first sector.
  const SectorOwner& c = *map.OwnerOf(10);
  // GAMES sits in root slot 2, so that is the way to C.COM, which has slot 0 inside the directory
  // starting at sector 20.
  EXPECT_EQ(c.dirSlots, std::vector<int>{2});
  EXPECT_EQ(c.slot, 0);
  EXPECT_EQ(c.dirSector, 20);
  EXPECT_FALSE(c.directory);
  const SectorOwner& games = *map.OwnerOf(20);
  EXPECT_TRUE(games.dirSlots.empty());
  EXPECT_EQ(games.slot, 2);
  EXPECT_EQ(games.dirSector, kRootDirSector);
  EXPECT_TRUE(games.directory);
}

TEST(SectorMap, LoopsAndDirectoriesThatNameThemselvesEnd) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  d.PutFile(0, "LOOP    DAT", {4, 5});
  d.PutDataSector(5, {1}, 4, 0);  // 5 links back to 4
  PutSubdir(d, 1, "SELF       ", 20);
  InsideDir(d, 20, [&] {
    d.PutEntry(0, kFlagSubdir, 8, 20, "SELF       ");
    SaveVolume(d.vs());
  });
  const SectorMap map = MapSectors(d.vs());
  // Coming back to sector 4 by the loop is no second claim, so both sectors still belong to one
  // file.
  EXPECT_EQ(map.KindOf(4), SectorKind::kFile);
  EXPECT_EQ(map.KindOf(5), SectorKind::kFile);
  // The inner entry starts at the same sector 20 as its parent. It counts as a second owner, but
  // mapping must not descend through it again.
  EXPECT_EQ(map.KindOf(20), SectorKind::kShared) << "claimed by SELF and SELF/SELF";
  EXPECT_EQ(map.OwnerOf(20)->path, "SELF");
  EXPECT_EQ(map.SecondOwnerOf(20)->path, "SELF/SELF");
}

}  // namespace
}  // namespace veltor::test
