/*
 * Mounts SpartaDOS volumes made by the fixture and compares the dump line by line with text built
 * anew from the volume's raw sectors, so an expected value doesn't come from the dump code. The
 * tests lean on a fixed line order: four lines of fields, then the bitmap lines, then the closing
 * lines. One test changes sector 1 after the mount, another mounts through a reader that fails on
 * one sector.
 */
#include "fs/sparta/sparta_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/sparta_fixture.h"

namespace veltor::sparta {
namespace {

using test::TestVolume;

// Text after the last newline becomes the last element even when it is empty: "a\n" gives "a" and
// "". The last test needs that to see that nothing follows the message.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// A bitmap byte stands for 8 sectors, so offset 16 gives "$0010 (0128):", 13 characters.
std::string Head(int offset) {
  char head[32];
  std::snprintf(head, sizeof head, "$%04X (%04d):", offset, offset * 8);
  return head;
}

TEST(SpartaDump, ShowsSectorOneAndTheBitmapInTheVtocDumpsLayout) {
  struct Row {
    int sectors, size;
    size_t byteLines;
    bool cut;
  };
  // Whole bitmap sectors are dumped: 128 bytes make 8 lines, 256 make 16. 16384 sectors need 2049
  // bytes, so the 32-line limit cuts there.
  for (const Row r : {Row{720, 128, 8, false}, Row{720, 256, 16, false},
                      Row{16384, 256, 32, true}}) {
    TestVolume t(r.sectors, r.size);
    t.AddFile(t.Root(), "GAME", "COM", std::vector<uint8_t>(1000, 7));
    const Volume v = t.Open();
    const std::vector<std::string> lines = Lines(AllocationDumpText(v));
    const std::string name = std::to_string(r.sectors) + "x" + std::to_string(r.size);
    ASSERT_EQ(lines.size(), 4 + r.byteLines + 2) << name;
    const int bitmapSectors = t.Sector(1)[15];
    const int free = t.Sector(1)[13] | t.Sector(1)[14] << 8;  // as Settle counted the bits
    EXPECT_EQ(lines[0], "Sector size: " + std::to_string(r.size) + ", Max.sec.number: " +
                            std::to_string(r.sectors) + ", Bitmap sectors: " +
                            std::to_string(bitmapSectors))
        << name;
    EXPECT_EQ(lines[1], "First bitmap sector: 4, Root directory map: " + std::to_string(t.Root()))
        << name;
    EXPECT_EQ(lines[2], "Free sectors: " + std::to_string(free) +
                            ", Search from: data 0, directory 0")
        << name;
    EXPECT_EQ(lines[3], "Volume: \"TESTDISK\", Version: $20, Sequence: $07, Random: $5A")
        << name;
    for (size_t i = 0; i < r.byteLines; ++i) {
      const std::string& line = lines[4 + i];
      ASSERT_EQ(line.size(), 13u + 16 * 3) << name << " line " << i;
      EXPECT_EQ(line.substr(0, 13), Head(static_cast<int>(16 * i))) << name;
      // The bytes as the bitmap sectors hold them.
      for (size_t b = 0; b < 16; ++b) {
        // In 256-byte sectors, byte 300 is byte 44 of sector 5, the second bitmap sector.
        const size_t at = 16 * i + b;
        const size_t size = static_cast<size_t>(r.size);
        char cell[4];
        const uint8_t byte = t.Sector(4 + static_cast<int>(at / size))[at % size];
        std::snprintf(cell, sizeof cell, " %02X", byte);
        EXPECT_EQ(line.substr(13 + 3 * b, 3), cell) << name << " byte " << at;
      }
    }
    EXPECT_EQ(lines[4 + r.byteLines], r.cut ? " ..." : "") << name;
    EXPECT_EQ(lines.back(), "Bitmap marks as used: " + std::to_string(r.sectors - free) +
                                ", free: " + std::to_string(free))
        << name;
  }
}

TEST(SpartaDump, ReadsSectorOneAsTheDiskHoldsItNow) {
  TestVolume t(720, 128);
  // The volume is already mounted, so the values expected below can only come from a fresh read of
  // sector 1.
  const Volume v = t.Open();
  // Another program wrote sector 1 since the mount.
  t.Sector(1)[38] = 0x08;
  TestVolume::Put16(t.Sector(1), 18, 300);
  std::memcpy(t.Sector(1).data() + 22, "NEW\x01NAME", 8);
  const std::vector<std::string> lines = Lines(AllocationDumpText(v));
  EXPECT_EQ(lines[2].substr(lines[2].find(',')), ", Search from: data 300, directory 0");
  EXPECT_EQ(lines[3], "Volume: \"NEW.NAME\", Version: $20, Sequence: $08, Random: $5A");
}

TEST(SpartaDump, SaysWhichBitmapSectorCantBeRead) {
  TestVolume t(16384, 256);
  const Volume mounted = t.Open();
  const Volume failing(mounted.Header(), [&t](int n, uint8_t* buffer) {
    // Sector 4 still reads and fills 16 lines; the dump has to stop at the next bitmap sector.
    if (n == 5) return false;
    std::memcpy(buffer, t.Sector(n).data(), n <= 3 ? 128 : 256);
    return true;
  });
  const std::vector<std::string> lines = Lines(AllocationDumpText(failing));
  ASSERT_EQ(lines.size(), 4u + 16 + 2);
  EXPECT_EQ(lines[4 + 15].substr(0, 13), Head(240));
  EXPECT_EQ(lines[4 + 16], "Bitmap sector 5 can't be read.");
  EXPECT_EQ(lines.back(), "") << "no count from a bitmap that can't be read";
}

}  // namespace
}  // namespace veltor::sparta
