/*
 * Checks that MarkSector refuses sectors outside the volume and leaves the bitmap and the lower
 * counter as they were.
 */
#include <gtest/gtest.h>

#include "tests/support/mounted_image.h"

namespace veltor::test {
namespace {

TEST(Bitmap, MarkOutsideTheVolumeChangesNothing) {
  MountedImage m;
  m.Open(StandardFixtures()[0]);
  const auto before = m.vs.vtocBuffer;
  const uint16_t freeBefore = m.vs.freeLower;
  // The nearest numbers on either side of the valid range, 1 to maxSector.
  for (int sector : {0, m.vs.maxSector + 1}) {
    for (bool free : {true, false}) {
      EXPECT_EQ(MarkSector(m.vs, sector, free), kMarkOutOfRange) << sector << " " << free;
    }
  }
  EXPECT_EQ(m.vs.vtocBuffer, before);
  EXPECT_EQ(m.vs.freeLower, freeBefore);
}

}  // namespace
}  // namespace veltor::test
