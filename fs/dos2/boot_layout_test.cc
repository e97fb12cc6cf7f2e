// One volume in both boot-sector layouts of a 256-byte-sector ATR: the DOS
// operations see the same disk, and the file changes only where they write.
#include <gtest/gtest.h>

#include <algorithm>

#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

// Runs the same imports, listing and exports on a volume stored with short and with full-size boot
// sectors, for three volume sizes. Each image is filled with a boot pattern, mounted, given five
// files and remounted. The short layout must come first in the loop, because its listing is kept
// and the full layout's is compared with it. The raw image bytes then show that the boot area is
// unchanged and that each file's data begins at the offset its layout gives.
TEST(BootLayoutVolume, ListImportExportInBothLayouts) {
  // A sector holds 253 data bytes here, so 253 fills one exactly, 254 spills one byte into a
  // second and 5000 needs 20.
  const std::vector<size_t> sizes = {0, 1, 253, 254, 5000};
  for (int sectors : {720, 1440, 65535}) {
    Listing shortListing;
    for (bool full : {false, true}) {
      FixtureShape shape{std::to_string(sectors) + (full ? "-full" : "-short"), sectors, 256};
      shape.fullSizeBootSectors = full;
      std::vector<uint8_t> bytes = BuildFormattedImage(shape);
      // Boot code in every stored byte of sectors 1-3, so a stray write shows.
      const size_t bootEnd = static_cast<size_t>(FixtureSectorOffset(16, 256, full, 4));
      // Starts behind the 16-byte header; as 7 is odd, any 256 neighbouring bytes all differ.
      for (size_t i = 16; i < bootEnd; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);

      MountedDisk d;
      d.Open(bytes);
      // Open gets only the bytes, so the mount has to find the layout from them.
      ASSERT_EQ(d.vs().fullSizeBootSectors, full) << shape.name;
      for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("f" + std::to_string(i),
                                                    Ramp(sizes[i], static_cast<int>(i)))),
                  Result::kDone)
            << shape.name << " size " << sizes[i];
      }
      d.Remount();
      ListDirectory(d.disk);
      ASSERT_EQ(d.disk.listing.entries.size(), sizes.size()) << shape.name;
      if (full) {
        EXPECT_EQ(d.disk.listing.entries, shortListing.entries) << shape.name;
        EXPECT_EQ(d.disk.listing.counts, shortListing.counts) << shape.name;
      } else {
        shortListing = d.disk.listing;
      }

      const std::vector<uint8_t> after = d.Bytes();
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bootEnd),
                             after.begin()))
          << shape.name << ": header and boot sectors untouched";
      for (const ListedEntry& row : d.disk.listing.entries) {
        // The digit in the name leads back to the size and seed, whatever order the rows come in.
        const size_t i = static_cast<size_t>(std::stoi(row.name.substr(1)));
        const std::vector<uint8_t> data = Ramp(sizes[i], static_cast<int>(i));
        const std::string out = d.dir.File("out");
        EXPECT_EQ(ExportFile(d.disk, out, row.slot), Exported(sizes[i]))
            << shape.name << " " << row.name;
        EXPECT_EQ(ReadHostFile(out), data) << shape.name << " " << row.name;
        // The first data bytes sit where the layout puts the start sector.
        const DirEntry e = ReadDirEntry(d.vs(), row.slot);
        const size_t head = std::min<size_t>(data.size(), 253);
        // An empty file has no first bytes to look for.
        if (head == 0) continue;
        const auto at = after.begin() + FixtureSectorOffset(16, 256, full, e.startSector);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(head), at))
            << shape.name << " " << row.name << " start sector " << e.startSector;
      }
      EXPECT_TRUE(d.ui.boxes.empty()) << shape.name;
    }
  }
}

}  // namespace
}  // namespace veltor::test
