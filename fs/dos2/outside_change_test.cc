/*
 * Checks what CompareImageWithMount reports after the host file of a mounted image is altered
 * behind the mount's back. Each case opens a fixture, rewrites or shortens the file at its path,
 * then compares it with the state the mount still holds. The order matters: the file has to change
 * after the mount, or there is no difference to find.
 */
#include "fs/dos2/outside_change.h"

#include <gtest/gtest.h>

#include "image/sector_io.h"
#include "tests/support/mounted_image.h"

namespace veltor::test {
namespace {

// Searches the standard fixtures by name and returns a copy; an unknown name throws, so a mistyped
// case can't pass unnoticed.
FixtureShape Shape(const std::string& name) {
  for (const FixtureShape& s : StandardFixtures()) {
    if (s.name == name) return s;
  }
  throw std::logic_error("no fixture " + name);
}

// One byte another program changes: `offset` into sector `sector`.
struct ByteWrite {
  const char* what;
  std::string shape;
  uint16_t currentDir;  // the directory the volume is mounted at
  int sector;           // 0: nothing written
  int offset;
  ImageSinceMount expected;
};

TEST(ImageSinceMount, OnlyTheVtocAndTheCurrentDirectoryCount) {
  // Sector 359 appears twice with opposite results, because only the big volume's mount reads it.
  // Directory 400 spans eight sectors, so 407 is its last.
  const ByteWrite cases[] = {
      {"nothing", "720x128", kRootDirSector, 0, 0, ImageSinceMount::kAsMounted},
      {"a data sector", "720x128", kRootDirSector, 4, 0, ImageSinceMount::kAsMounted},
      {"the free counter", "720x128", kRootDirSector, 360, 3, ImageSinceMount::kChanged},
      {"the bitmap", "720x128", kRootDirSector, 360, 10, ImageSinceMount::kChanged},
      {"the last byte of a 256-byte VTOC", "720x256", kRootDirSector, 360, 255,
       ImageSinceMount::kChanged},
      {"the second VTOC sector", "1040x128-big", kRootDirSector, 359, 0,
       ImageSinceMount::kChanged},
      {"a VTOC sector the mount doesn't read", "720x128", kRootDirSector, 359, 0,
       ImageSinceMount::kAsMounted},
      {"DOS 2.5's upper bitmap", "1040x128-dos25", kRootDirSector, 1024, 84,
       ImageSinceMount::kChanged},
      {"DOS 2.5's upper counter", "1040x128-dos25", kRootDirSector, 1024, 122,
       ImageSinceMount::kChanged},
      {"the first root directory sector", "720x128", kRootDirSector, 361, 0,
       ImageSinceMount::kChanged},
      {"the last root directory sector", "720x128", kRootDirSector, 368, 127,
       ImageSinceMount::kChanged},
      {"the root directory, mounted at a subdirectory", "720x128", 400, 361, 0,
       ImageSinceMount::kAsMounted},
      {"the subdirectory it is mounted at", "720x128", 400, 407, 5, ImageSinceMount::kChanged},
  };
  for (const ByteWrite& c : cases) {
    MountedImage m;
    m.Open(Shape(c.shape));
    // Mounting again after setting the directory makes that directory the one compared.
    m.vs.currentDir = c.currentDir;
    MountVolumeOrEnd(m.vs);
    if (c.sector != 0) {
      std::vector<uint8_t> bytes = m.Bytes();
      const int64_t at = FixtureSectorOffset(16, m.vs.sectorSize, false, c.sector) + c.offset;
      // XOR with a nonzero value changes the byte whatever it held.
      bytes[static_cast<size_t>(at)] ^= 0x5A;
      WriteHostFile(m.path, bytes);
    }
    EXPECT_EQ(CompareImageWithMount(m.vs), c.expected) << c.what;
  }
}

TEST(ImageSinceMount, AFileCutShortIsUnreadableAndLeavesTheStreamAlone) {
  // Sector 4 starts at 16 + 384, so the first length ends 64 bytes into sector 360 and the second
  // just before sector 366, inside the root directory.
  for (const int keep : {16 + 384 + (360 - 4) * 128 + 64, 16 + 384 + (366 - 4) * 128}) {
    MountedImage m;
    m.Open(Shape("720x128"));
    std::vector<uint8_t> bytes = m.Bytes();
    bytes.resize(static_cast<size_t>(keep));
    WriteHostFile(m.path, bytes);
    EXPECT_EQ(CompareImageWithMount(m.vs), ImageSinceMount::kUnreadable) << keep;
    EXPECT_FALSE(m.vs.streamFailed) << keep;
  }
}

}  // namespace
}  // namespace veltor::test
