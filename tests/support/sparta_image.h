// A SpartaDOS test volume (sparta_fixture.h) as the bytes of an ATR file,
// laid out by the fixture builder's own sector offsets: sectors 1-3 of 128
// bytes, except on a volume of 512-byte sectors, whose every sector is full.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/fixture_builder.h"
#include "tests/support/sparta_fixture.h"

namespace veltor::test {

inline std::vector<uint8_t> SpartaAtr(sparta::test::TestVolume& volume, int sectors,
                                      int sectorSize) {
  volume.Settle();
  const bool full = sectorSize == 512;
  const int64_t dataSize = full ? int64_t{sectors} * sectorSize
                                : 3 * 128 + static_cast<int64_t>(sectors - 3) * sectorSize;
  std::vector<uint8_t> image(static_cast<size_t>(16 + dataSize));
  const int64_t paragraphs = dataSize / 16;
  image[0] = 0x96, image[1] = 0x02;
  image[2] = static_cast<uint8_t>(paragraphs), image[3] = static_cast<uint8_t>(paragraphs >> 8);
  image[4] = static_cast<uint8_t>(sectorSize), image[5] = static_cast<uint8_t>(sectorSize >> 8);
  image[6] = static_cast<uint8_t>(paragraphs >> 16);
  for (int n = 1; n <= sectors; ++n) {
    const size_t at = static_cast<size_t>(FixtureSectorOffset(16, sectorSize, full, n));
    const size_t size = n <= 3 && !full ? 128 : static_cast<size_t>(sectorSize);
    std::copy_n(volume.Sector(n).begin(), size, image.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return image;
}

}  // namespace veltor::test
