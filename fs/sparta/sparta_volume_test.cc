/*
 * Builds SpartaDOS volumes with TestVolume, reads them back through Volume and compares the bytes,
 * error texts and CheckVolume reports with what was put in. Damage is made by writing into the
 * fixture's sectors at on-disk offsets: in a map sector, word 0 links to the next map, word 2 to
 * the previous one, and the data-sector entries start at byte 4. Readers written out here copy
 * from a buffer they capture by reference, so that buffer must outlive the Volume. The last test
 * uses a real disk image and skips itself when the image is absent.
 */
#include "fs/sparta/sparta_volume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/sparta_fixture.h"

namespace veltor::sparta {
namespace {

using Bytes = std::vector<uint8_t>;
using test::TestVolume;

// Neighbouring bytes differ by 31 modulo 256 and the sequence repeats after 256 bytes. Two
// adjacent 128-byte sectors therefore differ in each position (by 128), so a swapped pair shows up
// in a comparison.
Bytes Pattern(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + seed);
  return b;
}

TEST(SpartaVolume, ListsAndReadsFilesAndDirectoriesOfEverySize) {
  struct Case {
    int sectors, size;
  };
  // The 10000 bytes of BIG take 79 sectors of 128 bytes, more than the 62 a map lists, so a second
  // map is needed; at 256 bytes they take 40 of 126 entries and one map is enough. 16384 sectors
  // need at least 2048 bytes of bitmap, which spreads it over several sectors.
  for (const Case c : {Case{720, 128}, Case{720, 256}, Case{16384, 256}}) {
    TestVolume t(c.sectors, c.size);
    const Bytes big = Pattern(10000, 1), empty, one = Pattern(c.size, 2);
    t.AddFile(t.Root(), "BIG", "DAT", big);
    t.AddFile(t.Root(), "EMPTY", "", empty);
    const int sub = t.AddDirectory(t.Root(), "SUB");
    const int inner = t.AddDirectory(sub, "INNER");
    t.AddFile(inner, "ONE", "SEC", one);
    Volume v = t.Open();

    Directory root;
    // The readers return an optional error, so false means success here and in the tests below.
    ASSERT_FALSE(v.ReadDirectory(v.Header().rootMap, &root));
    EXPECT_EQ(root.header.name, "MAIN    ");
    ASSERT_EQ(root.entries.size(), 3u);
    EXPECT_EQ(root.entries[0].name, "BIG     ");
    EXPECT_EQ(root.entries[0].ext, "DAT");
    EXPECT_EQ(root.entries[0].length, 10000u);
    EXPECT_EQ(root.entries[0].day, 28);
    EXPECT_TRUE(root.entries[2].IsDirectory());
    Bytes got;
    ASSERT_FALSE(v.ReadFile(root.entries[0], &got));
    EXPECT_EQ(got, big) << c.sectors << "x" << c.size << ": over more than one map on 128 bytes";
    // The buffer still holds BIG's bytes, so an empty result also shows that ReadFile replaces old
    // contents instead of appending.
    ASSERT_FALSE(v.ReadFile(root.entries[1], &got));
    EXPECT_TRUE(got.empty());

    Directory subDir, innerDir;
    ASSERT_FALSE(v.ReadDirectory(root.entries[2].firstMap, &subDir));
    EXPECT_EQ(subDir.parentMap, v.Header().rootMap);
    ASSERT_FALSE(v.ReadDirectory(subDir.entries[0].firstMap, &innerDir));
    ASSERT_EQ(innerDir.entries.size(), 1u);
    ASSERT_FALSE(v.ReadFile(innerDir.entries[0], &got));
    EXPECT_EQ(got, one);
    ASSERT_FALSE(v.ReadFile(subDir.entries[0], &got)) << "a directory reads as its own file";
    EXPECT_EQ(got.size(), 2u * kEntryBytes) << "its length from its header, not the entry's 0";

    const CheckReport report = CheckVolume(v);
    // The message indexes problems[0], which is evaluated only when the expectation fails and the
    // list has an entry.
    EXPECT_TRUE(report.problems.empty()) << c.sectors << "x" << c.size << ": " << report.problems[0];
    EXPECT_EQ(report.freeBits, v.Header().freeSectors);
  }
}

TEST(SpartaVolume, HolesReadAsZerosAndHostileLengthsStopBeforeAnyRead) {
  TestVolume t(720, 128);
  const Bytes bytes = Pattern(3 * 128, 5);
  const int map = t.AddFile(t.Root(), "HOLE", "", bytes);
  Volume v = t.Open();
  // The volume is already open, so this relies on its reader fetching from the fixture at read
  // time. Byte 4 holds the first data entry, byte 6 the second.
  TestVolume::Put16(t.Sector(map), 6, 0);  // the second data sector becomes a hole
  Bytes got;
  ASSERT_FALSE(v.ReadContents(map, 3 * 128, &got));
  EXPECT_TRUE(std::all_of(got.begin() + 128, got.begin() + 256, [](uint8_t b) { return !b; }));
  EXPECT_TRUE(std::equal(got.begin() + 256, got.end(), bytes.begin() + 256));

  // One map of 62 entries covers 62 * 128 = 7936 bytes, far below the 16 MiB asked for. The buffer
  // holds 384 bytes from the read above, so the empty result below shows it is cleared on error.
  const auto error = v.ReadContents(map, 16u << 20, &got);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text, "the length (16777216 bytes) is more than its 62 sectors can hold");
  EXPECT_TRUE(got.empty());
}

// A chain that loops is stopped at the first map reached again, short
// chains and long ones alike, wherever the loop leads back to.
TEST(SpartaVolume, AWalkStopsAtTheFirstMapReachedAgain) {
  // Both indexes count from 0: with 3 maps, from 2 to 2 makes the last map point to itself.
  struct Case {
    const char* label;
    int maps;    // of the file
    int from;    // the map whose next word is bent
    int to;      // back to this one
  };
  const Case cases[] = {
      {"short, onto itself", 3, 2, 2},
      {"short, onto the first", 5, 4, 0},
      {"long, onto the first", 40, 39, 0},
      {"long, onto a late one", 40, 39, 35},
      {"long, a loop inside the first ones", 40, 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestVolume t(4000, 128);
    // A 128-byte map lists (128 - 4) / 2 = 62 sectors, so this length fills each map and yields
    // exactly the wanted number. The 40-map file takes 2480 data sectors and 40 maps, hence the
    // 4000-sector volume.
    const int first = t.AddFile(t.Root(), "A", "DAT", Pattern(static_cast<size_t>(c.maps) * 62 * 128, 1));
    t.Settle();
    const Volume v = t.Open();
    Chain chain;
    // The intact chain is walked first to learn which sectors the maps landed in; the target must
    // be taken from it before the second walk overwrites it.
    ASSERT_FALSE(v.WalkChain(first, &chain));
    ASSERT_EQ(chain.maps.size(), static_cast<size_t>(c.maps));
    const int target = chain.maps[static_cast<size_t>(c.to)];
    TestVolume::Put16(t.Sector(chain.maps[static_cast<size_t>(c.from)]), 0, target);
    const auto error = v.WalkChain(first, &chain);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "the sector maps loop back to sector " + std::to_string(target));
    // The map reached again is not listed a second time: bending map 20 back to map 10 leaves maps
    // 0 to 20, which is 21.
    EXPECT_EQ(chain.maps.size(), static_cast<size_t>(c.from + 1));
  }
}

TEST(SpartaVolume, DamageIsNamedByTheCheck) {
  struct Case {
    const char* name;
    // Receives the first map sectors of A.DAT and of SUB. A plain function pointer is enough
    // because the lambdas capture nothing.
    void (*damage)(TestVolume&, int fileMap, int subMap);
    std::string problem;
    bool structural;  // of a chain or a directory, not of the bitmap or the counter
  };
  // Expected texts are fragments, since sector numbers depend on where the fixture places things.
  // In the shared case A.DAT was added before SUB, and the report names SUB as the one sharing
  // with it.
  const Case cases[] = {
      {"map loop", [](TestVolume& t, int map, int) { TestVolume::Put16(t.Sector(map), 0, map); },
       "MAIN/A.DAT: the sector maps loop back to sector ", true},
      {"map outside", [](TestVolume& t, int map, int) { TestVolume::Put16(t.Sector(map), 0, 9999); },
       "MAIN/A.DAT: sector map 9999 is outside the volume", true},
      {"shared", [](TestVolume& t, int map, int sub) {
         // A's first data sector is also listed by the directory SUB.
         TestVolume::Put16(t.Sector(sub), 6, t.Sector(map)[4] | (t.Sector(map)[5] << 8));
       }, "MAIN/SUB/ shares 1 sector with MAIN/A.DAT", true},
      {"marked free", [](TestVolume& t, int map, int) { t.SetFree(map, true); t.Settle(); },
       " of MAIN/A.DAT is marked free", false},
      {"unowned", [](TestVolume& t, int, int) { t.SetFree(700, false); t.Settle(); },
       "1 sector is marked used but nothing owns them", false},
      {"counter", [](TestVolume& t, int, int) { TestVolume::Put16(t.Sector(1), 13, 3); },
       "the free counter says 3, the bitmap has ", false},
      {"back link", [](TestVolume& t, int map, int) { TestVolume::Put16(t.Sector(map), 2, 77); },
       "MAIN/A.DAT: sector map ", true},
      {"contains itself", [](TestVolume& t, int, int sub) {
         // SUB's first entry (slot 1 at byte 23) becomes a directory entry for SUB itself.
         const int data = t.Sector(sub)[4] | (t.Sector(sub)[5] << 8);
         // Must be a reference, or the edits would change a copy and never reach the volume.
         Bytes& d = t.Sector(data);
         d[23] = kInUse | kSubdirectory;
         TestVolume::Put16(d, 24, sub);
         // Eight characters of name and three of extension, without the literal's terminator.
         std::memcpy(d.data() + 29, "LOOP       ", 11);
         // The directory's length in its header becomes 46, the header plus one entry; reading
         // stops at that length, so the new entry has to be counted in it.
         d[3] = 2 * kEntryBytes;
       }, "MAIN/SUB/LOOP: the directory contains itself", true},
  };
  for (const Case& c : cases) {
    TestVolume t(720, 128);
    const int map = t.AddFile(t.Root(), "A", "DAT", Pattern(200, 3));
    const int sub = t.AddDirectory(t.Root(), "SUB");
    t.Settle();
    c.damage(t, map, sub);
    std::string why;
    // Parsed after the damage, because the counter case alters sector 1 and the check must see the
    // altered value.
    auto header = ParseVolumeHeader(t.Sector(1).data(), 128, 720, &why);
    ASSERT_TRUE(header) << why;
    Volume v(*header, [&t](int n, uint8_t* b) {
      std::memcpy(b, t.Sector(n).data(), 128);
      return true;
    });
    const CheckReport report = CheckVolume(v);
    bool found = false;
    // One kind of damage can lead to several problem lines, so a match in any of them counts.
    for (const std::string& p : report.problems) found |= p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << c.name << ": " << (report.problems.empty() ? "clean" : report.problems[0]);
    // Bitmap and counter cases must leave the damage count at zero, which keeps the two classes of
    // problem apart.
    EXPECT_EQ(report.damage > 0, c.structural) << c.name;
  }
}

// Two entries of each directory lead to the next one, 40 levels down: a
// check that walked each way in would read 2^40 directories. Each is walked
// once, and the sharing is told.
TEST(SpartaVolume, ADirectoryReachedTwiceIsWalkedOnce) {
  TestVolume t(720, 128);
  int dir = t.Root();
  for (int level = 0; level < 40; ++level) {
    // D and E of a level share this first map, so the next directory has two paths leading to it.
    const int next = t.AddDirectory(dir, "D" + std::to_string(level));
    t.AddEntry(dir, kInUse | kSubdirectory, next, 0, "E" + std::to_string(level), "");
    dir = next;
  }
  t.AddFile(dir, "LAST", "DAT", Pattern(100, 1));
  t.Settle();
  std::string why;
  auto header = ParseVolumeHeader(t.Sector(1).data(), 128, 720, &why);
  ASSERT_TRUE(header) << why;
  int reads = 0;
  Volume v(*header, [&t, &reads](int n, uint8_t* b) {
    ++reads;
    std::memcpy(b, t.Sector(n).data(), 128);
    return true;
  });
  const CheckReport report = CheckVolume(v);
  // The limit leaves about 50 reads for each of the 40 levels, while following both entries
  // everywhere would need about 10^12.
  EXPECT_LT(reads, 2000) << "each directory read a bounded number of times";
  bool shared = false;
  // D0 is listed before E0, so the second arrival at that directory comes through E0.
  for (const std::string& p : report.problems) shared |= p.find("MAIN/E0/") != std::string::npos;
  EXPECT_TRUE(shared) << (report.problems.empty() ? "clean" : report.problems[0]);
  EXPECT_GT(report.damage, 0);
}

TEST(SpartaVolume, TheBidReadsSectorOne) {
  TestVolume t(720, 256);
  Bytes s1 = t.Sector(1);
  s1.resize(128);
  // An offset of -1 leaves the sector unchanged; such cases vary only the image's size or sector
  // count. An empty why means the header must be accepted.
  struct Case {
    const char* name;
    int offset;
    uint8_t value;
    int imageSize, imageSectors;
    std::string why;
  };
  // In the root case byte 10 is the high byte of the map number, so $40 makes it at least 16384,
  // well past 720.
  const Case cases[] = {
      {"clean", -1, 0, 256, 720, ""},
      {"SpartaDOS X", 32, 0x21, 256, 720, ""},
      {"no mark", 7, 0x00, 256, 720, "sector 1 does not mark a SpartaDOS volume"},
      {"version", 32, 0x11, 256, 720, "unknown SpartaDOS file-system version $11"},
      {"size code", 31, 0x02, 256, 720, "unknown sector size code $02"},
      {"other size", -1, 0, 128, 720, "sector 1 says 256-byte sectors, the image has 128"},
      {"short image", -1, 0, 256, 700, "sector 1 says 720 sectors, the image has 700"},
      {"bitmap", 15, 0, 256, 720, "the bitmap's place in sector 1 does not fit the volume"},
      {"root", 10, 0x40, 256, 720, "the root directory's map is outside the volume"},
  };
  for (const Case& c : cases) {
    // Each case edits its own copy, so s1 is still intact for the field checks after the loop.
    Bytes b = s1;
    if (c.offset >= 0) b[c.offset] = c.value;
    std::string why;
    const auto header = ParseVolumeHeader(b.data(), c.imageSize, c.imageSectors, &why);
    EXPECT_EQ(header.has_value(), c.why.empty()) << c.name;
    if (!c.why.empty()) {
      EXPECT_EQ(why, c.why) << c.name;
    }
  }
  std::string why;
  const auto header = ParseVolumeHeader(s1.data(), 256, 720, &why);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->volumeName, "TESTDISK");
  EXPECT_EQ(header->sequence, 7);
  EXPECT_EQ(header->random, 0x5A);
}

// A file that can't be opened gives an empty result, which the caller uses to decide on skipping.
Bytes ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The disk genuine BW-DOS boots from: its DOS file reads back as shipped.
TEST(SpartaVolume, ReadsTheRealBwDosDisk) {
  const std::string dir = VELTOR_SHARED_FIXTURES "/realdos/";
  const Bytes atr = ReadWhole(dir + "BWDOS130.ATR"), dos = ReadWhole(dir + "XBW130.DOS");
  if (atr.empty() || dos.empty()) GTEST_SKIP() << "no shared BW-DOS disk";
  // An ATR image starts with a 16-byte header and sectors count from 1, so sector 1 is at offset
  // 16 and sector 2 at 144.
  auto read = [&atr](int n, uint8_t* b) {
    std::memcpy(b, atr.data() + 16 + 128 * (n - 1), 128);
    return true;
  };
  std::string why;
  const auto header = ParseVolumeHeader(atr.data() + 16, 128, 720, &why);
  ASSERT_TRUE(header) << why;
  EXPECT_EQ(header->volumeName, "DSK_8334");
  Volume v(*header, read);
  Directory root;
  ASSERT_FALSE(v.ReadDirectory(header->rootMap, &root));
  std::vector<std::string> names;
  for (const Entry& e : root.entries) {
    // ReadDirectory also returns deleted slots, which must not enter the list of names.
    if (!e.InUse()) continue;
    names.push_back(e.name + "." + e.ext);
    Bytes got;
    ASSERT_FALSE(v.ReadFile(e, &got)) << e.name;
    if (e.name == "XBW130  ") {
      EXPECT_EQ(got, dos);
    } else {
      // The startup batch holds one command, ended by $9B, the ATASCII end of line.
      EXPECT_EQ(got, Bytes({'H', '1', ':', 'A', 'U', 'T', 'O', 'R', 'U', 'N', 0x9B}));
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"STARTUP .BAT", "XBW130  .DOS"}));
  const CheckReport report = CheckVolume(v);
  EXPECT_TRUE(report.problems.empty()) << report.problems[0];
}

}  // namespace
}  // namespace veltor::sparta
