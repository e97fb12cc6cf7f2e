/*
 * Lays out an empty volume in memory and moves such images to and from host files.
 * BuildFormattedImage sizes the buffer from the shape, writes the ATR header, marks the free
 * sectors in a bitmap, then stores that bitmap through FixtureSectorOffset. The fixture lists
 * supply shapes for it, and sectors it doesn't write stay zero.
 */
#include "tests/support/fixture_builder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace veltor::test {

namespace {

// The bitmap starts at byte 10, high bit first, and a set bit means free: sector 361 is bit 0x40
// of byte 55.
void SetFree(std::vector<uint8_t>& vtoc, int s) {
  vtoc[static_cast<size_t>(10 + s / 8)] |= static_cast<uint8_t>(0x80 >> (s % 8));
}

}  // namespace

// Sectors count from 1. With 256-byte sectors and a 16-byte header, sector 4 starts at 400 after
// short boot sectors, but at 784 after full-size ones.
int64_t FixtureSectorOffset(int header, int sectorSize, bool fullSizeBootSectors, int s) {
  if (fullSizeBootSectors) return header + static_cast<int64_t>(s - 1) * sectorSize;
  if (s <= 3) return header + static_cast<int64_t>(s - 1) * 128;
  return header + 384 + static_cast<int64_t>(s - 4) * sectorSize;
}

int FixtureVtocSectors(const FixtureShape& shape) {
  const int limited = std::min(shape.sectors, 65535);
  if (limited <= 720) return 1;
  if (limited <= 1040) return 2;
  // The 80 is the ten bytes before the bitmap, in bits. For 2880 sectors of 256 bytes, 2960 / 2048
  // + 1 gives 2.
  return (limited + 80) / (8 * shape.sectorSize) + 1;
}

std::vector<uint8_t> BuildFormattedImage(const FixtureShape& shape) {
  const int ss = shape.sectorSize;
  const int header = shape.xfd ? 0 : 16;
  if (shape.fullSizeBootSectors && (shape.xfd || ss != 256)) {
    throw std::invalid_argument("full-size boot sectors need an ATR of 256-byte sectors");
  }
  const int64_t dataSize = shape.fullSizeBootSectors
                               ? static_cast<int64_t>(shape.sectors) * ss
                               : 384 + static_cast<int64_t>(shape.sectors - 3) * ss;
  std::vector<uint8_t> image(static_cast<size_t>(header + dataSize), 0);

  if (!shape.xfd) {
    // The header gives the size in 16-byte units, split over bytes 2, 3 and 6. 720x128 has 92160
    // bytes, so 5760 (0x1680); 65535x256 needs byte 6 as well.
    const int64_t paragraphs = dataSize / 16;
    image[0] = 0x96;
    image[1] = 0x02;
    image[2] = static_cast<uint8_t>(paragraphs & 0xFF);
    image[3] = static_cast<uint8_t>((paragraphs >> 8) & 0xFF);
    image[4] = static_cast<uint8_t>(ss & 0xFF);
    image[5] = static_cast<uint8_t>(ss >> 8);
    image[6] = static_cast<uint8_t>((paragraphs >> 16) & 0xFF);
  }

  const int maxSector = std::min(shape.sectors, 65535);
  const bool secondVtoc = shape.format == VolumeFormat::kDos25;
  const int vtocCount = FixtureVtocSectors(shape);
  // The highest sector the volume hands out: DOS 2.0 never uses 720 on a
  // single-density disk, DOS 2.5 stops at 1023.
  int last = maxSector;
  if (maxSector == 720) last = 719;
  if (secondVtoc) last = 1023;
  // The shape's own limit goes last to override the rest: 1040x128-type3 stops at 1023 instead of
  // 1040.
  if (shape.lastUsable) last = shape.lastUsable;
  // MyDOS takes the VTOC sectors of a large 128-byte volume in pairs.
  const int vtocArea = !secondVtoc && ss == 128 && vtocCount > 1 ? vtocCount + vtocCount % 2 : vtocCount;
  // The VTOC grows downward from 360: 65535x128 needs 65 sectors, takes 66, and so starts at 295.
  const int firstVtoc = 360 - (secondVtoc ? 0 : vtocArea - 1);

  // At least two sectors long, because a DOS 2.5 map up to sector 1023 ends at byte 137.
  std::vector<uint8_t> vtoc(static_cast<size_t>(std::max(vtocCount, 2) * ss), 0);
  int freeLower = 0, freeUpper = 0;
  for (int s = 4; s <= last; ++s) {
    // Keeps the VTOC and the directory (361-368) marked as used. A 720x128 disk is left with 716 -
    // 9 = 707 free sectors.
    if (s >= firstVtoc && s <= 368) continue;
    if (secondVtoc && s == 720) continue;
    SetFree(vtoc, s);
    if (secondVtoc && s > 720) {
      ++freeUpper;
    } else {
      ++freeLower;
    }
  }
  const int total = freeLower + freeUpper;
  // The total and the lower count differ just on DOS 2.5, where 707 + 303 gives 1010.
  vtoc[0] = shape.vtocType;
  vtoc[1] = static_cast<uint8_t>(total & 0xFF);
  vtoc[2] = static_cast<uint8_t>(total >> 8);
  vtoc[3] = static_cast<uint8_t>(freeLower & 0xFF);
  vtoc[4] = static_cast<uint8_t>(freeLower >> 8);

  auto put = [&](int s, const uint8_t* from, int n) {
    const int64_t at = FixtureSectorOffset(header, ss, shape.fullSizeBootSectors, s);
    std::copy(from, from + n, image.begin() + at);
  };
  if (secondVtoc) {
    // DOS 2.5 leaves bytes 100-127 of sector 360 zero: sector 1024 alone maps 720-1023.
    uint8_t main[128] = {};
    std::copy(vtoc.begin(), vtoc.begin() + 100, main);
    put(360, main, 128);
    // The copy of the lower map fills bytes 0-83 and the upper map 84-121, so the upper free count
    // follows at 122.
    uint8_t secondary[128] = {};
    std::copy(vtoc.begin() + 16, vtoc.begin() + 100, secondary);       // sectors 48-719
    std::copy(vtoc.begin() + 100, vtoc.begin() + 138, secondary + 84); // sectors 720-1023
    secondary[122] = static_cast<uint8_t>(freeUpper & 0xFF);
    secondary[123] = static_cast<uint8_t>(freeUpper >> 8);
    put(1024, secondary, 128);
  } else {
    // Page 0, with the counts, goes to sector 360 and later pages to the sectors below it.
    for (int i = 0; i < vtocCount; ++i) put(360 - i, vtoc.data() + i * ss, ss);
  }
  return image;
}

// Callers pick rows by index (0 and 2), so keep the order. For the type, 65535x128 takes 66
// sectors, or 33 pages of 256 bytes: 2 + 33 = 0x23.
std::vector<FixtureShape> StandardFixtures() {
  return {
      {"720x128", 720, 128, VolumeFormat::kDos2, 2, false},
      {"1040x128-dos25", 1040, 128, VolumeFormat::kDos25, 2, false},
      {"1040x128-type3", 1040, 128, VolumeFormat::kDos2, 3, false, 1023},
      {"1040x128-big", 1040, 128, VolumeFormat::kDos2, 3, false},
      {"720x256", 720, 256, VolumeFormat::kDos2, 2, false},
      // Large volumes carry the VTOC type MyDOS gives them: 2 plus their
      // 256-byte bitmap pages.
      {"1440x256", 1440, 256, VolumeFormat::kDos2, 3, false},
      {"2880x256", 2880, 256, VolumeFormat::kDos2, 4, false},
      {"65535x128", 65535, 128, VolumeFormat::kDos2, 0x23, false},
      {"65535x256", 65535, 256, VolumeFormat::kDos2, 0x23, false},
  };
}

std::vector<FixtureShape> XfdFixtures() {
  return {
      {"720x128-xfd", 720, 128, VolumeFormat::kDos2, 2, true},
      {"1040x128-dos25-xfd", 1040, 128, VolumeFormat::kDos25, 2, true},
      {"720x256-xfd", 720, 256, VolumeFormat::kDos2, 2, true},
  };
}

std::vector<FixtureShape> FullBootFixtures() {
  std::vector<FixtureShape> rows = {
      {"720x256-full-boot", 720, 256},
      {"1440x256-full-boot", 1440, 256},
      {"65535x256-full-boot", 65535, 256},
  };
  for (FixtureShape& row : rows) row.fullSizeBootSectors = true;
  return rows;
}

std::vector<uint8_t> CutInsideSector1000() {
  std::vector<uint8_t> bytes = BuildFormattedImage(StandardFixtures()[2]);
  // Sectors 4 to 1000 are 997 sectors; dropping 50 bytes leaves 78 of sector 1000. The header
  // still states the full size.
  bytes.resize(16 + 384 + 997 * 128 - 50);
  return bytes;
}

void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("can't write " + path);
}

// A file that can't be opened throws; an empty one gives an empty vector.
std::vector<uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("can't read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace veltor::test
