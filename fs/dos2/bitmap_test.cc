#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/mounted_image.h"

namespace veltor::test {
namespace {

TEST(Bitmap, MarkOutsideTheVolumeChangesNothing) {
  MountedImage m;
  m.Open(StandardFixtures()[0]);
  const auto before = m.vs.vtocBuffer;
  const uint16_t freeBefore = m.vs.freeLower;
  for (int sector : {0, m.vs.maxSector + 1}) {
    for (bool free : {true, false}) {
      EXPECT_EQ(MarkSector(m.vs, sector, free), BitmapHalf::kOutOfRange) << sector << " " << free;
    }
  }
  EXPECT_EQ(m.vs.vtocBuffer, before);
  EXPECT_EQ(m.vs.freeLower, freeBefore);
}

TEST(Bitmap, Dos25UpperAreaStartsAbove720) {
  MountedImage m;
  m.Open(StandardFixtures()[1]);
  const uint16_t lower = m.vs.freeLower, upper = m.vs.freeUpper;
  MarkSector(m.vs, 720, true);  // make it free first, so "used" visibly clears it
  EXPECT_EQ(MarkSector(m.vs, 720, false), BitmapHalf::kLower);
  EXPECT_EQ(m.vs.vtocBuffer[100] & 0x80, 0);
  EXPECT_EQ(m.vs.freeLower, lower);
  EXPECT_EQ(MarkSector(m.vs, 721, false), BitmapHalf::kUpper);
  EXPECT_EQ(m.vs.vtocBuffer[100] & 0x40, 0);
  EXPECT_EQ(m.vs.freeUpper, upper - 1);
  // Sectors above the 1023 limit can be neither found nor marked.
  EXPECT_EQ(MarkSector(m.vs, 1024, true), BitmapHalf::kOutOfRange);
  EXPECT_EQ(FindFreeSector(m.vs, 1024), -1);
}

TEST(Bitmap, CountersFollowTheOperationsNotTheBits) {
  MountedImage m;
  m.Open(StandardFixtures()[2]);  // medium, not DOS 2.5
  const uint16_t lower = m.vs.freeLower;
  EXPECT_EQ(MarkSector(m.vs, 900, true), BitmapHalf::kLower);
  EXPECT_EQ(MarkSector(m.vs, 900, true), BitmapHalf::kLower);
  EXPECT_EQ(m.vs.freeLower, lower + 2);
  EXPECT_EQ(m.vs.freeUpper, 0);

  m.vs.freeLower = 0;
  EXPECT_EQ(MarkSector(m.vs, 900, false), BitmapHalf::kLower);
  EXPECT_EQ(m.vs.freeLower, 0) << "never below 0";
  m.vs.freeLower = 65535;
  EXPECT_EQ(MarkSector(m.vs, 900, true), BitmapHalf::kLower);
  EXPECT_EQ(m.vs.freeLower, 65535) << "never wraps past 65535";
}

TEST(Bitmap, FindFreeSectorScansUpwardToMaxSector) {
  MountedImage m;
  m.Open(StandardFixtures()[7]);  // 65535x128: the byte-skipping path matters
  EXPECT_EQ(FindFreeSector(m.vs, 4), 4);
  EXPECT_EQ(FindFreeSector(m.vs, 296), 369) << "VTOC and directory are used";
  for (int s = 4; s <= m.vs.maxSector; ++s) MarkSector(m.vs, s, false);
  EXPECT_EQ(FindFreeSector(m.vs, 4), -1);
  MarkSector(m.vs, 65535, true);
  EXPECT_EQ(FindFreeSector(m.vs, 4), 65535);
  EXPECT_EQ(FindFreeSector(m.vs, 65535), 65535);
  MarkSector(m.vs, 4099, true);
  EXPECT_EQ(FindFreeSector(m.vs, 4), 4099);
  EXPECT_EQ(FindFreeSector(m.vs, 4100), 65535);
  EXPECT_EQ(FindFreeSector(m.vs, 65536), -1);
}

TEST(Bitmap, CountCoversSectorsOneToMax) {
  for (const FixtureShape& shape : StandardFixtures()) {
    MountedImage m;
    m.Open(shape);
    const BitmapCount c = CountBitmap(m.vs);
    EXPECT_EQ(c.used + c.free, m.vs.maxSector) << shape.name;
  }
}

// What the search must hand out, one sector at a time: free by its bit, not
// a system sector, not DOS 2.5's 720, not held.
int FreeSectorOneByOne(const VolumeState& vs, int start) {
  for (int s = std::max(start, 0); s <= vs.maxSector; ++s) {
    const bool held = static_cast<size_t>(s) < vs.heldSectors.size() && vs.heldSectors[s];
    if (SectorIsFree(vs, s) && !IsSystemSector(vs, s) && !vs.layout.KeptOut(s) && !held) return s;
  }
  return -1;
}

// The search by words and bytes, and the run of sectors it would hand out
// one after another, against the search bit by bit on damaged bitmaps:
// system sectors, 720 and held sectors marked free, runs across word and
// byte edges, the volume's last sector.
TEST(Bitmap, SearchByWordsAndRunsAgreeWithTheSearchBitByBit) {
  for (size_t row : {1u, 3u, 7u}) {  // DOS 2.5, 1040x128 MyDOS, 65535x128
    MountedImage m;
    m.Open(StandardFixtures()[row]);
    VolumeState& vs = m.vs;
    for (int s = 1; s <= vs.maxSector; ++s) MarkSector(vs, s, (s * 7919) % 5 != 0);
    for (int s : {1, 2, 3, 359, 360, 361, 368, 720, 1024}) MarkSector(vs, s, true);
    for (int s = 600; s < 800; ++s) MarkSector(vs, s, false);
    for (int s = 640; s < 704; ++s) MarkSector(vs, s, true);  // a whole word free
    MarkSector(vs, vs.maxSector, true);
    vs.heldSectors.assign(static_cast<size_t>(vs.maxSector) + 1, false);
    for (int s : {10, 11, 12, 650, 701}) vs.heldSectors[static_cast<size_t>(s)] = true;
    const int last = vs.maxSector - 3;
    for (int start = 0; start <= vs.maxSector + 1; ++start) {
      const int found = FreeSectorOneByOne(vs, start);
      ASSERT_EQ(FindFreeSector(vs, start), found) << vs.maxSector << " from " << start;
      int run = 0;
      while (start + run <= last && FreeSectorOneByOne(vs, start + run) == start + run) ++run;
      ASSERT_EQ(FreeRunFrom(vs, start, last), run) << vs.maxSector << " from " << start;
    }
  }
}

}  // namespace
}  // namespace veltor::test
