/*
 * Formats volumes into an in-memory array of sectors, reads them back through ParseVolumeHeader,
 * Volume and CheckVolume, then fills them with one file until no sector is free. A second test
 * gives FormatVolume geometries it must refuse.
 */
#include "fs/sparta/sparta_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace veltor::sparta {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SpartaFormat, NewVolumesOfEverySizeCheckCleanAndTakeFiles) {
  struct Case {
    int sectors, size, bitmapSectors;
  };
  // Bitmap sizes as BW-DOS's prepared disks have them.
  for (const Case c : {Case{720, 128, 1}, Case{1040, 128, 2}, Case{720, 256, 1},
                       Case{16384, 256, 9}, Case{65535, 256, 32}, Case{65535, 128, 64}}) {
    // Indexed by sector number, so slot 0 is unused. The 0xEE fill lets the checks for zero below
    // catch a sector that was never written.
    std::vector<Bytes> disk(static_cast<size_t>(c.sectors) + 1, Bytes(static_cast<size_t>(c.size), 0xEE));
    auto write = [&](int n, const uint8_t* b) {
      std::memcpy(disk[n].data(), b, n <= 3 ? 128 : c.size);
      return true;
    };
    FormatOptions o;
    o.sectors = c.sectors;
    o.sectorSize = c.size;
    o.volumeName = "NEWDISK";
    o.random = 0x42;
    ASSERT_FALSE(FormatVolume(o, write));
    std::string why;
    const auto header = ParseVolumeHeader(disk[1].data(), c.size, c.sectors, &why);
    ASSERT_TRUE(header) << why;
    EXPECT_EQ(header->bitmapSectors, c.bitmapSectors) << c.sectors << "x" << c.size;
    EXPECT_EQ(header->volumeName, "NEWDISK ");
    EXPECT_EQ(header->random, 0x42);
    EXPECT_EQ(header->freeSectors, c.sectors - 5 - c.bitmapSectors);
    Volume v(*header, [&](int n, uint8_t* b) {
      std::memcpy(b, disk[n].data(), n <= 3 ? 128 : c.size);
      return true;
    });
    Directory root;
    ASSERT_FALSE(v.ReadDirectory(header->rootMap, &root));
    EXPECT_EQ(root.header.name, "MAIN    ");
    EXPECT_TRUE(root.entries.empty());
    const CheckReport report = CheckVolume(v);
    EXPECT_TRUE(report.problems.empty()) << c.sectors << "x" << c.size << ": " << report.problems[0];
    EXPECT_EQ(disk[2][0], 0) << "the boot sectors are empty";
    EXPECT_EQ(disk[c.sectors][0], 0) << "no stale byte is left";

    // Filled to the last sector: BW-DOS keeps sector N back, we need not.
    Writer w(v, write);
    const size_t fits = static_cast<size_t>(header->freeSectors);
    const int perMap = v.EntriesPerMap();
    // The free sectors must hold the file's maps too, one for up to perMap data sectors. For 720 x
    // 128: 714 are free and a map has 62 entries, so (714 + 62) / 63 = 12 maps, leaving 702 data
    // sectors.
    const size_t dataSectors = fits - (fits + perMap) / (perMap + 1);
    ASSERT_FALSE(w.CreateFile(header->rootMap, "FILL    ", "   ", Bytes(dataSectors * c.size, 7), {}));
    const CheckReport full = CheckVolume(v);
    EXPECT_TRUE(full.problems.empty()) << full.problems[0];
    EXPECT_EQ(full.freeBits, 0) << c.sectors << "x" << c.size;
  }
}

TEST(SpartaFormat, GeometriesNoVolumeHasAreRefused) {
  auto none = [](int, const uint8_t*) { return true; };
  // One sector too few, one too many, and a sector size that ParseVolumeHeader knows but
  // FormatVolume doesn't make. The callback succeeds, so a failure can't come from writing.
  for (auto [sectors, size] : {std::pair{4, 128}, std::pair{65536, 256}, std::pair{720, 512}}) {
    FormatOptions o;
    o.sectors = sectors;
    o.sectorSize = size;
    EXPECT_TRUE(FormatVolume(o, none)) << sectors << "x" << size;
  }
}

}  // namespace
}  // namespace veltor::sparta
