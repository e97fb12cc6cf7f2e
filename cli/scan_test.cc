// veltor-cli scan over a small collection built in code, run as a child.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "cli/catalogue.h"
#include "cli/cli_internal.h"
#include "cli/scan.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/bitmap.h"
#include "platform/host_env_wrapper.h"
#include "platform/posix_platform.h"
#include "tests/support/child_process.h"
#include "tests/support/container_fixtures.h"
#include "tests/support/main_dialog.h"
#include "tests/support/mounted_disk.h"
#include "tests/support/sparta_image.h"

namespace veltor::test {
namespace {

// The tests that check output, messages and exit status run this binary as a child through
// ScanTest::Scan. The ones that need a counting environment, a reused scanner or a clock of their
// own call the classes in-process instead.
const std::string kCli = std::string(VELTOR_BIN_DIR) + "/veltor-cli";

// Hashes the test's own bytes with OpenSSL directly, so the expected value doesn't come from the
// scanner's hashing. Two lowercase digits a byte: SHA-1's 20 bytes give 40 characters. `two` has
// room for the terminator that snprintf adds.
std::string Digest(const EVP_MD* md, const std::vector<uint8_t>& b) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(b.data(), b.size(), d, &n, md, nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", d[i]);
    hex += two;
  }
  return hex;
}

// Padded with zeros to eight digits, so a checksum of 0x1a2b is compared as "00001a2b"; the ninth
// character is the terminator.
std::string Crc(const std::vector<uint8_t>& b) {
  char t[9];
  std::snprintf(t, sizeof t, "%08lx", crc32(0, b.data(), static_cast<uInt>(b.size())));
  return t;
}

struct File {
  std::string path;
  std::vector<uint8_t> bytes;
};

// An image with `files` imported (a path with '/' goes into a
// subdirectory made on the way), returned as its bytes.
std::vector<uint8_t> ImageWith(const FixtureShape& shape, const std::vector<File>& files) {
  // Only the first '/' splits a path, so this helper makes directories one level deep.
  // MakeDirectory runs for each file whose path has a '/', even when an earlier file already had
  // the same directory made.
  MountedDisk d;
  d.Open(shape);
  for (const File& f : files) {
    const size_t slash = f.path.find('/');
    if (slash != std::string::npos) {
      // The name is queued as the answer to the dialog before MakeDirectory runs, since the test's
      // dialog takes its replies from this list.
      d.ui.makeDirAnswers.push_back({DialogResult::kOk, f.path.substr(0, slash), ""});
      MakeDirectory(d.disk);
      // The new directory's slot is looked up by name in the listing. The loop must end right
      // after entering: it walks the live listing, which WalkFiles for the same reason copies
      // before it enters a directory.
      for (const ListedEntry& row : d.disk.listing.entries) {
        if (row.name == f.path.substr(0, slash)) {
          EnterDirectory(d.disk, row.slot);
          break;
        }
      }
    }
    // Without a '/', slash is npos and npos + 1 wraps to 0, so substr gives the whole path. For
    // "GAMES/PAC.COM" it gives "PAC.COM".
    ImportHostFile(d.disk, d.HostFile(f.path.substr(slash + 1), f.bytes));
    // Back to the root, so that the next file's path is again taken from there.
    if (slash != std::string::npos) LeaveDirectory(d.disk);
  }
  return d.Bytes();
}

// A SpartaDOS volume of `sectors` × `sectorSize` in `v` with `files`
// written (the directories of a path with '/' made on the way), as an ATR.
std::vector<uint8_t> SpartaImageWith(sparta::test::TestVolume& v, int sectors, int sectorSize,
                                     const std::vector<File>& files) {
  // Maps a directory's full path to the number TestVolume gave it, with "" for the root. Keying by
  // the full path keeps equal names under different parents apart, and lets files that share a
  // directory reuse it.
  std::map<std::string, int> dirs{{"", v.Root()}};
  for (const File& f : files) {
    std::string parent;
    size_t from = 0;
    // For "UTIL/DEEP/TOOL.COM" the first round makes "UTIL" under "", the second makes "DEEP"
    // under "UTIL" and stores it as "UTIL/DEEP". `from` then stands at 10, where the leaf
    // "TOOL.COM" begins.
    for (size_t slash; (slash = f.path.find('/', from)) != std::string::npos; from = slash + 1) {
      const std::string dir = f.path.substr(0, slash);
      if (!dirs.count(dir)) dirs[dir] = v.AddDirectory(dirs[parent], f.path.substr(from, slash - from));
      parent = dir;
    }
    const std::string leaf = f.path.substr(from);
    // The first dot splits name from extension. Without one, substr(0, npos) is the whole leaf and
    // the extension is empty.
    const size_t dot = leaf.find('.');
    v.AddFile(dirs[parent], leaf.substr(0, dot), dot == std::string::npos ? "" : leaf.substr(dot + 1),
              f.bytes);
  }
  return SpartaAtr(v, sectors, sectorSize);
}

// The volume's own free counter (sector 1, bytes 13-14).
int SpartaFreeCounter(sparta::test::TestVolume& v) {
  v.Settle();
  // Low byte first; the shift binds tighter than the |. Bytes 0x2C and 0x01 give 44 + 256 = 300.
  return v.Sector(1)[13] | v.Sector(1)[14] << 8;
}

// What a file of `bytes` takes on a SpartaDOS volume: its data sectors and
// the maps that list them (an empty file has its map).
int SpartaFileSectors(size_t bytes, int sectorSize) {
  // Both divisions round up. A map sector spends four bytes on its head and two on each data
  // sector it lists: 62 entries at 128 bytes, 126 at 256. So 9000 bytes on 128-byte sectors take
  // 71 data sectors and 2 maps, 73 in all, and 300 bytes on 256-byte sectors take 2 + 1 = 3. The
  // max gives an empty file its one map.
  const int data = static_cast<int>((bytes + sectorSize - 1) / sectorSize);
  const int perMap = (sectorSize - 4) / 2;
  return std::max(1, (data + perMap - 1) / perMap) + data;
}

// What the record of one image must say.
struct Expected {
  std::string name;  // inside the collection folder
  // An empty string here stands for null in the JSON; Quoted makes the change.
  std::string verdict, dos, container, layout;
  int sectorSize, sectors;
  bool writeProtected;
  // A negative `files` means that the record gives null, as for an image whose check never ran.
  // `problems` is compared only when above 0: the row of the cut image leaves it at 0 and pins
  // down just the first problem.
  int files, directories, problems;
  std::string firstProblem;   // the start of it
  std::vector<File> fileList;
  bool sparta = false;        // the files take SpartaDOS's sectors
  int freeSectors = -1;       // checked when known
};

// The raw JSON value of `key` in one line: a number, true/false/null, a
// string with its quotes, or an array.
std::string Field(const std::string& line, const std::string& key) {
  // The first match in the line counts. Keys such as path, size, sectors and sha1 occur again
  // inside fileList, so asking for them gives the image's own value only because the record writes
  // those ahead of the list. The colon and the one space after it are part of the match.
  const std::string tag = "\"" + key + "\": ";
  const size_t at = line.find(tag);
  if (at == std::string::npos) return "<missing>";
  size_t i = at + tag.size(), end = i;
  if (line[i] == '"') {
    for (end = i + 1; line[end] != '"'; ++end) {
      // A backslash takes the next character with it, so an escaped quote doesn't end the string.
      if (line[end] == '\\') ++end;
    }
    return line.substr(i, end + 1 - i);
  }
  if (line[i] == '[') {
    // Nested arrays raise the depth, and the value ends at the bracket that brings it back to 0.
    // Brackets inside strings are counted as well, so the paths in such an array must not hold an
    // unpaired one.
    int depth = 0;
    for (end = i; end < line.size(); ++end) {
      if (line[end] == '[') ++depth;
      if (line[end] == ']' && --depth == 0) break;
    }
    return line.substr(i, end + 1 - i);
  }
  // A number, true, false or null runs up to the next comma or the object's closing brace.
  end = line.find_first_of(",}", i);
  return line.substr(i, end - i);
}

// Only lines ended by a newline are returned: "a\nb\n" gives two, "a\nb" gives one. Output whose
// last line lacks its newline therefore fails the tests' line counts.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
    lines.push_back(text.substr(from, nl - from));
  }
  return lines;
}

// The times catch a rewrite that leaves the same bytes. The change time is included because
// setting the modification time back moves it. The access time is left out, as reading alone may
// change it.
struct StatStamp {
  std::vector<uint8_t> bytes;
  int64_t mtime, mtimeNs, ctime, ctimeNs;
  bool operator==(const StatStamp&) const = default;
};

StatStamp Stamp(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {ReadHostFile(path), st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
          st.st_ctim.tv_nsec};
}

class ScanTest : public ::testing::Test {
 public:
  TempDir dir;
  std::string root;
  // One row per image, in the order the scan prints them, because the collection test pairs row i
  // with output line i.
  std::vector<Expected> table;
  // The bytes of each file by its name below `root`; the expected sizes and hashes are computed
  // from these. It also holds notes.txt, which a folder scan passes over, so it is not a list of
  // the images in the output.
  std::map<std::string, std::vector<uint8_t>> written;

  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + name).parent_path());
    WriteHostFile(root + "/" + name, bytes);
    written[name] = bytes;
  }

  // HELLO.BAS has the same bytes here as on the DOS 2 disks, which makes it a duplicate across
  // file systems. The lists are members rather than locals of SetUp so that tests can compare
  // against them.
  const std::vector<File> spartaFiles{
      {"HELLO.BAS", Ramp(300)}, {"EMPTY.DAT", {}}, {"GAMES/PAC.COM", Ramp(900, 11)}};
  // 9000 bytes need 71 data sectors of 128 bytes, more than the 62 one map lists, so the reader
  // has to follow a second map.
  const std::vector<File> spartaSdFiles{{"UTIL/DEEP/TOOL.COM", Ramp(9000, 7)}};
  // 153,500 bytes fill 300 sectors of 512 bytes, while one map lists 254, so this file needs two
  // maps as well.
  const std::vector<File> sdxFiles{{"BIG.DAT", Ramp(300 * 512 - 100, 13)},
                                   {"GAMES/PAC.COM", Ramp(900, 17)}};

  // Runs before each test and builds the whole collection in that test's own temporary folder, so
  // a test may add files or hold a lock without touching another's.
  void SetUp() override {
    root = dir.File("coll");
    const std::vector<File> sdFiles{{"HELLO.BAS", Ramp(300)}, {"EMPTY.DAT", {}}};
    const auto sd = ImageWith(StandardFixtures()[0], sdFiles);
    Put("a-sd.atr", sd);
    Put("b-copy.ATR", sd);  // the same bytes: a duplicate
    const std::vector<File> edFiles{{"BIG.DAT", Ramp(2000, 3)}, {"HELLO.BAS", Ramp(300)}};
    Put("c-ed.atr", ImageWith(StandardFixtures()[1], edFiles));
    const std::vector<File> ddFiles{{"GAMES/PAC.COM", Ramp(700, 5)}};
    std::vector<uint8_t> dd = ImageWith(StandardFixtures()[4], ddFiles);
    // Set in the finished bytes: this is the last byte of the 16-byte header, so no sector of the
    // volume changes.
    dd[15] |= 1;  // write-protected
    Put("d-dd.atr", dd);
    const std::vector<File> bigFiles{{"LARGE.BIN", Ramp(5000, 9)}};
    FixtureShape big{"2000x256", 2000, 256};
    big.vtocType = MyDosVtocType(big.sectors);  // as MyDOS formats it
    Put("nested/deeper/e-big.atr", ImageWith(big, bigFiles));
    FixtureShape fullBoot = FullBootFixtures()[0];
    Put("f-full.atr", ImageWith(fullBoot, {{"X.DAT", Ramp(10, 1)}}));
    FixtureShape xfd = XfdFixtures()[0];
    Put("g-sd.XFD", ImageWith(xfd, {{"README.TXT", Ramp(129, 2)}}));

    // A loop in a chain.
    MountedDisk damaged;
    damaged.Open(StandardFixtures()[0]);
    // Sector 100 leads to 101 and 101 back to 100. Both are marked used in the map and the entry
    // claims two sectors, so that the loop is the one problem the check has to report. The volume
    // is saved before its bytes are taken.
    damaged.PutDataSector(100, {1, 2}, 101, 0);
    damaged.PutDataSector(101, {3, 4}, 100, 0);
    MarkSector(damaged.vs(), 100, false);
    MarkSector(damaged.vs(), 101, false);
    damaged.PutEntry(0, kFlagNewFile, 2, 100, "LOOP    DAT");
    SaveVolumeOrEnd(damaged.vs());
    Put("h-damaged.atr", damaged.Bytes());

    // A boot-only disk: nothing in sector 360.
    std::vector<uint8_t> foreign = BuildFormattedImage(StandardFixtures()[0]);
    // With a 16-byte header, sector 360 starts at 16 + 359 × 128 = 45,968. Clearing its 128 bytes
    // empties the VTOC, while the size and header stay those of a good disk.
    std::fill_n(foreign.begin() + FixtureSectorOffset(16, 128, false, 360), 128, 0);
    Put("i-foreign.atr", foreign);

    // Cut after sector 500; the file lies beyond.
    MountedDisk cut;
    cut.Open(StandardFixtures()[0]);
    // Sectors 600 and 601 lie past the cut, so the directory still names a file whose data is
    // gone.
    cut.PutFile(0, "TAIL    DAT", {600, 601});
    std::vector<uint8_t> cutBytes = cut.Bytes();
    // The start of sector 501 is 16 + 500 × 128 = 64,016, so exactly 500 sectors remain. The
    // header isn't touched and still claims 720 × 128 = 92,160 bytes, which is the mismatch that
    // ReportCutShort looks for.
    cutBytes.resize(static_cast<size_t>(FixtureSectorOffset(16, 128, false, 501)));
    Put("j-cut.atr", cutBytes);

    // SpartaDOS: files at the root and in a subdirectory, HELLO.BAS as on
    // the DOS 2 disks; on 128-byte sectors, gzip-compressed, a file of two
    // maps two directories down.
    sparta::test::TestVolume spartaDd(720, 256), spartaSd(720, 128), spartaBad(720, 256);
    Put("l-sparta.atr", SpartaImageWith(spartaDd, 720, 256, spartaFiles));
    Put("m-sparta-sd.atr.gz", GzipOf(SpartaImageWith(spartaSd, 720, 128, spartaSdFiles)));
    // A used data sector marked free in the bitmap.
    const int lostMap = spartaBad.AddFile(spartaBad.Root(), "LOST", "DAT", Ramp(600, 8));
    const int lostData = spartaBad.Sector(lostMap)[4] | spartaBad.Sector(lostMap)[5] << 8;
    spartaBad.SetFree(lostData, true);
    Put("n-sparta-bad.atr", SpartaAtr(spartaBad, 720, 256));
    // SpartaDOS X on 512-byte sectors: a file of two maps, one in a subdirectory.
    sparta::test::TestVolume sdx(1200, 512);
    Put("o-sdx512.atr", SpartaImageWith(sdx, 1200, 512, sdxFiles));

    const std::string text = "not an image at all, just some text\n";
    // An image by its name only: the walk hands it on and it is hashed, but the mount refuses it.
    // Its record thus has hashes and an error together.
    Put("k-text.atr", std::vector<uint8_t>(text.begin(), text.end()));
    Put("notes.txt", {1, 2, 3});  // not an image name: not scanned

    const std::string none;
    // Keep the rows in the byte order of the names, or the line-by-line comparison fails: "nested"
    // comes after "n-sparta-bad.atr" because '-' sorts before 'e'. The SpartaDOS free counters are
    // read here, after the files were written to those volumes.
    table = {
        {"a-sd.atr", "clean", "DOS 2.0S", "ATR", "classic", 128, 720, false, 2, 0, 0, none, sdFiles},
        {"b-copy.ATR", "clean", "DOS 2.0S", "ATR", "classic", 128, 720, false, 2, 0, 0, none, sdFiles},
        {"c-ed.atr", "clean", "DOS 2.5", "ATR", "classic", 128, 1040, false, 2, 0, 0, none, edFiles},
        {"d-dd.atr", "clean", "MyDOS", "ATR", "classic", 256, 720, true, 1, 1, 0, none, ddFiles},
        {"f-full.atr", "clean", "MyDOS", "ATR", "full-size boot sectors", 256, 720, false, 1, 0, 0,
         none, {{"X.DAT", Ramp(10, 1)}}},
        {"g-sd.XFD", "clean", "DOS 2.0S", "XFD", "classic", 128, 720, false, 1, 0, 0, none,
         {{"README.TXT", Ramp(129, 2)}}},
        {"h-damaged.atr", "damaged", "DOS 2.0S", "ATR", "classic", 128, 720, false, 1, 0, 1,
         "LOOP.DAT: sector chain loops", {}},
        {"i-foreign.atr", "foreign", "foreign", "ATR", "classic", 128, 720, false, -1, -1, 1,
         "not an Atari DOS 2, DOS 2.5 or MyDOS volume: the VTOC counts 0 sectors", {}},
        {"j-cut.atr", "damaged", "DOS 2.0S", "ATR", "classic", 128, 500, false, 1, 0, 0,
         "the file is cut short: its header says 92160 bytes of sectors, it holds " +
             std::to_string(cutBytes.size() - 16),
         {}},
        {"k-text.atr", "unreadable", "", "ATR", "", 0, 0, false, -1, -1, 0, "", {}},
        {"l-sparta.atr", "clean", "SpartaDOS", "ATR", "classic", 256, 720, false, 3, 1, 0, none,
         spartaFiles, true, SpartaFreeCounter(spartaDd)},
        {"m-sparta-sd.atr.gz", "clean", "SpartaDOS", "ATR (gzip)", "classic", 128, 720, false, 1, 2,
         0, none, spartaSdFiles, true, SpartaFreeCounter(spartaSd)},
        {"n-sparta-bad.atr", "damaged", "SpartaDOS", "ATR", "classic", 256, 720, false, 1, 0, 1,
         "sector " + std::to_string(lostData) + " of ", {}, true, SpartaFreeCounter(spartaBad)},
        {"nested/deeper/e-big.atr", "clean", "MyDOS", "ATR", "classic", 256, 2000, false, 1, 0, 0,
         none, bigFiles},
        {"o-sdx512.atr", "clean", "SpartaDOS", "ATR", "full-size boot sectors", 512, 1200, false, 2,
         1, 0, none, sdxFiles, true, SpartaFreeCounter(sdx)},
    };
  }

  ChildResult Scan(std::vector<std::string> args) {
    args.insert(args.begin(), {kCli, "scan"});
    return RunChild(args, dir.path());
  }
};

std::string Quoted(const std::string& s) { return s.empty() ? "null" : cli::JsonString(s); }

TEST_F(ScanTest, CollectionGivesTheExpectedRecords) {
  const ChildResult r = Scan({"--json", "--files", "--dupes", root});
  EXPECT_EQ(r.exitStatus, 1) << "damaged and unreadable images are in the collection";
  EXPECT_EQ(r.err, "") << "no progress and no message in a pipe";
  const std::vector<std::string> lines = Lines(r.out);
  // One line per image, then the line of duplicates. This must be an ASSERT, since the loop
  // indexes `lines` by the table's rows.
  ASSERT_EQ(lines.size(), table.size() + 1) << r.out;
  for (size_t i = 0; i < table.size(); ++i) {
    const Expected& e = table[i];
    const std::string& line = lines[i];
    const std::string path = root + "/" + e.name;
    const std::vector<uint8_t>& bytes = written[e.name];
    SCOPED_TRACE(e.name + ": " + line);
    EXPECT_EQ(Field(line, "path"), cli::JsonString(path));
    EXPECT_EQ(Field(line, "verdict"), Quoted(e.verdict));
    EXPECT_EQ(Field(line, "size"), std::to_string(bytes.size()));
    EXPECT_EQ(Field(line, "container"), Quoted(e.container));
    EXPECT_EQ(Field(line, "crc32"), Quoted(Crc(bytes)));
    EXPECT_EQ(Field(line, "md5"), Quoted(Digest(EVP_md5(), bytes)));
    EXPECT_EQ(Field(line, "sha1"), Quoted(Digest(EVP_sha1(), bytes)));
    EXPECT_EQ(Field(line, "dos"), Quoted(e.dos));
    // Size and hashes were compared above because the scanner takes them before it mounts. What
    // follows comes from a mounted volume, so an unreadable image ends here.
    if (e.verdict == "unreadable") {
      EXPECT_EQ(Field(line, "error"), "\"This isn't a valid ATR file.\"");
      EXPECT_EQ(Field(line, "sectors"), "null");
      continue;
    }
    EXPECT_EQ(Field(line, "error"), "null");
    EXPECT_EQ(Field(line, "sectorSize"), std::to_string(e.sectorSize));
    EXPECT_EQ(Field(line, "sectors"), std::to_string(e.sectors));
    EXPECT_EQ(Field(line, "layout"), Quoted(e.layout));
    EXPECT_EQ(Field(line, "writeProtected"), e.writeProtected ? "true" : "false");
    // A foreign volume is mounted but never checked, so its counts are null rather than 0.
    if (e.files >= 0) {
      EXPECT_EQ(Field(line, "files"), std::to_string(e.files));
      EXPECT_EQ(Field(line, "directories"), std::to_string(e.directories));
    } else {
      EXPECT_EQ(Field(line, "files"), "null");
    }
    if (e.freeSectors >= 0) {
      EXPECT_EQ(Field(line, "freeSectors"), std::to_string(e.freeSectors));
    }
    if (e.problems > 0) {
      EXPECT_EQ(Field(line, "problems"), std::to_string(e.problems));
    }
    if (e.firstProblem.empty()) {
      EXPECT_EQ(Field(line, "firstProblem"), "null");
    } else {
      // rfind with position 0 tests for a prefix. The opening quote is included and the closing
      // one is not, so the table may give just the start of a message.
      EXPECT_EQ(Field(line, "firstProblem").rfind("\"" + e.firstProblem, 0), 0u);
    }
    // The file lists of damaged and foreign images aren't compared.
    if (e.verdict != "clean") continue;
    std::string files = "[";
    // The text follows the record's exact spacing. A DOS 2 sector holds three bytes less of data
    // than its size, rounded up here: 300 bytes on 128-byte sectors are (300 + 124) / 125 = 3
    // sectors, and 700 bytes on 256-byte ones are (700 + 252) / 253 = 3.
    for (const File& f : e.fileList) {
      files += std::string(files.size() > 1 ? ", " : "") + "{\"path\": \"" + f.path +
               "\", \"size\": " + std::to_string(f.bytes.size()) + ", \"sectors\": " +
               // An empty file has its one sector, as DOS makes it.
               std::to_string(e.sparta ? SpartaFileSectors(f.bytes.size(), e.sectorSize)
                                       : std::max<size_t>(1, (f.bytes.size() + e.sectorSize - 4) /
                                                                 (e.sectorSize - 3))) +
               ", \"sha1\": \"" + Digest(EVP_sha1(), f.bytes) + "\"}";
    }
    EXPECT_EQ(Field(line, "fileList"), files + "]");
  }
  const std::string& dupes = lines.back();
  EXPECT_EQ(Field(dupes, "images"), "[{\"sha1\": \"" + Digest(EVP_sha1(), written["a-sd.atr"]) +
                                        "\", \"paths\": [" + cli::JsonString(root + "/a-sd.atr") +
                                        ", " + cli::JsonString(root + "/b-copy.ATR") + "]}]");
  // HELLO.BAS is in four images, one of them SpartaDOS; EMPTY.DAT (no
  // bytes) is no duplicate.
  const std::string hello = Digest(EVP_sha1(), Ramp(300));
  // Files match by content, not by path: GAMES/PAC.COM is in three images but was made with
  // different bytes in each, so it must not appear here. The entries follow the order of the scan.
  EXPECT_EQ(Field(dupes, "files"),
            "[{\"sha1\": \"" + hello + "\", \"size\": 300, \"files\": [{\"image\": " +
                cli::JsonString(root + "/a-sd.atr") + ", \"path\": \"HELLO.BAS\"}, {\"image\": " +
                cli::JsonString(root + "/b-copy.ATR") + ", \"path\": \"HELLO.BAS\"}, {\"image\": " +
                cli::JsonString(root + "/c-ed.atr") + ", \"path\": \"HELLO.BAS\"}, {\"image\": " +
                cli::JsonString(root + "/l-sparta.atr") + ", \"path\": \"HELLO.BAS\"}]}]");
}

TEST_F(ScanTest, OutputIsTheSameWhateverTheJobsAndImagesStayUntouched) {
  std::map<std::string, StatStamp> before;
  // Taken before the first scan, so that the comparison at the end covers all four runs.
  for (const auto& [name, bytes] : written) before[name] = Stamp(root + "/" + name);
  // Another program holds the lock of one image: the scan reads it anyway.
  const int held = ::open((root + "/a-sd.atr").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // LOCK_NB makes the test fail at once instead of waiting if the lock can't be had. The lock
  // lasts until `held` is closed, after the last scan.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"--json", "--files", "--dupes"}, {"--files", "--dupes"}}) {
    std::vector<std::string> one = mode, eight = mode;
    // The two runs also cover both spellings of the option, "--jobs 1" and "--jobs=8".
    one.insert(one.end(), {"--jobs", "1", root});
    eight.insert(eight.end(), {"--jobs=8", root});
    const ChildResult a = Scan(one), b = Scan(eight);
    EXPECT_EQ(a.exitStatus, 1);
    EXPECT_EQ(b.exitStatus, 1);
    EXPECT_EQ(a.out, b.out) << mode[0];
    // Two empty outputs would be equal too, so a hash known to belong in the output must be there.
    EXPECT_NE(a.out.find(Digest(EVP_sha1(), written["a-sd.atr"])), std::string::npos) << mode[0];
  }
  ::close(held);
  for (const auto& [name, stamp] : before) EXPECT_TRUE(Stamp(root + "/" + name) == stamp) << name;
}

TEST_F(ScanTest, TableAndExitStatus) {
  // A file and a folder as arguments, printed in the order given: the heading, the file, then the
  // one image below the folder.
  const ChildResult clean = Scan({root + "/a-sd.atr", root + "/nested"});
  EXPECT_EQ(clean.exitStatus, 0) << clean.out << clean.err;
  const std::vector<std::string> lines = Lines(clean.out);
  ASSERT_EQ(lines.size(), 3u) << clean.out;
  EXPECT_EQ(lines[0].rfind("VERDICT", 0), 0u);
  // 707 free at format, less HELLO.BAS's 3 sectors and EMPTY.DAT's one.
  EXPECT_EQ(lines[1], "clean      DOS 2.0S  ATR  720x128         703     2    0 " +
                          Digest(EVP_sha1(), written["a-sd.atr"]) + " " + root + "/a-sd.atr");
  EXPECT_NE(lines[2].find(root + "/nested/deeper/e-big.atr"), std::string::npos);

  const ChildResult bad = Scan({root + "/h-damaged.atr", root + "/missing.atr"});
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_NE(bad.out.find("    1 problem: LOOP.DAT: sector chain loops"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("    can't be read: no such file\n"), std::string::npos) << bad.out;
  // An image alone that isn't clean fails the run as well.
  for (const char* alone : {"missing.atr", "i-foreign.atr", "k-text.atr", "h-damaged.atr"}) {
    EXPECT_EQ(Scan({root + "/" + alone}).exitStatus, 1) << alone;
  }

  // No path, a job count of 0, an option without its value and an unknown option. Each ends with
  // status 2, apart from the 1 that a bad image gives, and leaves standard output empty.
  for (const std::vector<std::string>& usage :
       {std::vector<std::string>{}, {"--jobs", "0", root}, {"--jobs"}, {"--frob", root}}) {
    const ChildResult u = Scan(usage);
    EXPECT_EQ(u.exitStatus, 2) << u.err;
    EXPECT_EQ(u.out, "");
  }
}

// The readable form of a SpartaDOS volume: its line, then each file with
// its path from the root.
TEST_F(ScanTest, SpartaDosVolumeListsItsFilesInTheTable) {
  const ChildResult r = Scan({"--files", root + "/l-sparta.atr"});
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2 + spartaFiles.size()) << r.out;
  // The row is looked up for its free-sector count, which SetUp read from the volume itself.
  const auto row = std::find_if(table.begin(), table.end(),
                                [](const Expected& e) { return e.name == "l-sparta.atr"; });
  ASSERT_NE(row, table.end());
  char line[256];
  // The result is cut at 255 characters, so the temporary folder's path has to stay short enough
  // for the whole line to fit.
  std::snprintf(line, sizeof line, "clean      SpartaDOS ATR  720x256       %5d     3    1 %s %s",
                row->freeSectors, Digest(EVP_sha1(), written["l-sparta.atr"]).c_str(),
                (root + "/l-sparta.atr").c_str());
  EXPECT_EQ(lines[1], line);
  for (size_t i = 0; i < spartaFiles.size(); ++i) {
    const File& f = spartaFiles[i];
    std::snprintf(line, sizeof line, "    %-24s %9zu %5d %s", f.path.c_str(), f.bytes.size(),
                  SpartaFileSectors(f.bytes.size(), 256), Digest(EVP_sha1(), f.bytes).c_str());
    EXPECT_EQ(lines[2 + i], line);
  }
}

TEST_F(ScanTest, CatalogueNamesTheMatchingImage) {
  const std::vector<uint8_t>& sd = written["a-sd.atr"];
  // The second entry has the size of a 720-sector single-density image, 16 + 92,160 = 92,176
  // bytes, but other hashes, so the size alone must not name an image. Its "&amp;" also puts an
  // escaped character through the parser.
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<datafile>\n <game name=\"Hello Disk (1983)\">\n"
      "  <rom name=\"hello.atr\" size=\"" + std::to_string(sd.size()) + "\" crc=\"" + Crc(sd) +
      "\" md5=\"" + Digest(EVP_md5(), sd) + "\" sha1=\"" + Digest(EVP_sha1(), sd) +
      "\"/>\n </game>\n <game name=\"Other &amp; Co\">\n  <rom name=\"other.atr\" size=\"92176\""
      " crc=\"12345678\" sha1=\"" + std::string(40, 'a') + "\"/>\n </game>\n</datafile>\n";
  WriteHostFile(dir.File("cat.dat"), std::vector<uint8_t>(xml.begin(), xml.end()));
  const ChildResult r = Scan({"--json", "--dat", dir.File("cat.dat"), root + "/a-sd.atr",
                              root + "/c-ed.atr"});
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out << r.err;
  EXPECT_EQ(Field(lines[0], "catalogue"), "\"Hello Disk (1983)\"");
  EXPECT_EQ(Field(lines[1], "catalogue"), "\"unknown\"");

  // Only hashes that all agree name an entry: a matching CRC with a wrong
  // SHA-1 is another disk.
  cli::Catalogue c;
  std::string error;
  const std::string mixed = "<datafile><game name=\"G\"><rom name=\"r\" size=\"" +
                            std::to_string(sd.size()) + "\" crc=\"" + Crc(sd) + "\" sha1=\"" +
                            std::string(40, 'b') + "\"/></game></datafile>";
  ASSERT_TRUE(c.Parse("mixed", mixed, &error)) << error;
  // The fields are filled by position: CRC, MD5, SHA-1. Size and CRC agree with the entry above
  // and only the SHA-1 differs, so Find has to return null.
  const cli::FileHashes hashes{Crc(sd), Digest(EVP_md5(), sd), Digest(EVP_sha1(), sd)};
  EXPECT_EQ(c.Find(hashes, static_cast<int64_t>(sd.size())), nullptr);
}

TEST_F(ScanTest, MalformedCatalogueIsAClearError) {
  struct Case {
    const char* xml;
    const char* message;
  };
  const Case cases[] = {
      {"<datafile><game name=\"A\"><rom name=\"a\" sha1=\"00\"></game></datafile>",
       "is not well-formed XML: mismatched tag at line 1"},
      {"<datafile>\n<game name=\"A\">", "is not well-formed XML: no element found at line 2"},
      {"<datafile><game name=\"A\"/></datafile>", "lists no <rom> with a crc, md5 or sha1"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("bad.dat");
    WriteHostFile(path, std::vector<uint8_t>(c.xml, c.xml + std::strlen(c.xml)));
    const ChildResult r = Scan({"--dat", path, root});
    EXPECT_EQ(r.exitStatus, 1) << c.xml;
    // The folder holds readable images, so an empty output shows that a bad catalogue ends the run
    // before any record is printed.
    EXPECT_EQ(r.out, "") << c.xml;
    EXPECT_EQ(r.err, "veltor-cli: the catalogue " + path + " " + c.message + "\n") << c.xml;
  }
  const ChildResult missing = Scan({"--dat", dir.File("none.dat"), root});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.err, "veltor-cli: can't read the catalogue " + dir.File("none.dat") + "\n");
}

TEST_F(ScanTest, PathsKeepTheirUtf8) {
  // "Spiele/Müller" in UTF-8, and a Latin-1 byte that isn't UTF-8.
  const std::string utf8 = root + "/Spiele/M\xc3\xbcller.atr", latin1 = root + "/x\xfc.atr";
  // The escape \xbc ends at the 'l' because that is no hexadecimal digit. A letter from a to f in
  // its place would be read as part of the escape.
  Put("Spiele/M\xc3\xbcller.atr", written["a-sd.atr"]);
  Put("x\xfc.atr", written["a-sd.atr"]);
  const ChildResult r = Scan({"--json", utf8, latin1});
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(Field(lines[0], "path"), "\"" + utf8 + "\"");
  EXPECT_EQ(Field(lines[1], "path"), "\"" + root + "/x\\u00fc.atr\"");
}

// Entries that share a directory run are followed once: otherwise the
// file list grows (and the time with it) by a power of the depth.
TEST_F(ScanTest, SharedDirectoriesAreListedOnce) {
  const std::string image = dir.File("shared.atr");
  WriteHostFile(image, SharedDirectories());
  const ChildResult r = Scan({"--files", image});
  EXPECT_EQ(r.exitStatus, 1) << "the check reports the shared runs";
  std::string path;
  // The walk goes depth first and enters a run only once, so the first entry of each level, D1, is
  // the way that reaches the file. Later entries for the same run add nothing.
  for (int level = 0; level < kSharedDirectoryDepth; ++level) path += "D1/";
  EXPECT_NE(r.out.find("    " + path + "F.DAT "), std::string::npos) << r.out;
  size_t listed = 0;
  for (const std::string& line : Lines(r.out)) listed += line.find("F.DAT ") != std::string::npos;
  EXPECT_EQ(listed, 1u) << r.out;
}

// A SpartaDOS directory that lists itself: the walk ends, within what the
// check counted, and the check says why.
TEST_F(ScanTest, SpartaDosDirectoryThatContainsItselfEndsTheWalk) {
  sparta::test::TestVolume v(720, 256);
  const int d = v.AddDirectory(v.Root(), "D");
  v.AddFile(d, "F", "DAT", Ramp(50, 3));
  // Adds to D an entry named D that points back at D's own sectors. The check counts one
  // directory, so SeamWalk may enter one: it goes into D, lists F.DAT, and then refuses the inner
  // D because none is left.
  v.AddEntry(d, sparta::kInUse | sparta::kSubdirectory, d, 0, "D", "");
  const std::string image = dir.File("loop.atr");
  WriteHostFile(image, SpartaAtr(v, 720, 256));
  const ChildResult r = Scan({"--json", "--files", image});
  EXPECT_EQ(r.exitStatus, 1) << r.out;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(Field(lines[0], "verdict"), "\"damaged\"");
  EXPECT_EQ(Field(lines[0], "directories"), "1");
  EXPECT_EQ(Field(lines[0], "firstProblem"), "\"MAIN/D/D: the directory contains itself\"");
  // 50 bytes take one data sector and one map, hence 2 sectors.
  const std::string f = "{\"path\": \"D/F.DAT\", \"size\": 50, \"sectors\": 2, \"sha1\": \"" +
                        Digest(EVP_sha1(), Ramp(50, 3)) + "\"}";
  EXPECT_EQ(Field(lines[0], "fileList"), "[" + f + "]");
}

// The host's files, with every open and every read of an image counted.
class CountingEnv : public HostEnvWrapper {
 public:
  CountingEnv() : HostEnvWrapper(DefaultPosixEnv()) {}
  struct Counts {
    int opens = 0, reads = 0;
    int64_t bytes = 0;
  };
  std::map<std::string, Counts> counts;

  std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                    OpenError* error = nullptr) override {
    std::unique_ptr<RawFile> file = HostEnvWrapper::OpenFile(path, mode, error);
    // Counted keeps this reference. Adding other paths to a std::map leaves it valid, but a file
    // must not outlive the CountingEnv it came from.
    Counts& c = counts[path];
    // Counted before the null test, so an open that fails is counted too.
    ++c.opens;
    return file ? std::make_unique<Counted>(std::move(file), c) : nullptr;
  }

 private:
  class Counted : public RawFile {
   public:
    Counted(std::unique_ptr<RawFile> inner, Counts& c) : inner_(std::move(inner)), c_(c) {}
    int64_t Size() override { return inner_->Size(); }
    int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
      const int64_t got = inner_->ReadAt(offset, buffer, n);
      ++c_.reads;
      // A failed read returns a negative number and adds no bytes, though it still counts as a
      // call.
      c_.bytes += std::max<int64_t>(got, 0);
      return got;
    }
    int64_t WriteAt(int64_t, const void*, size_t) override { return -1; }

   private:
    std::unique_ptr<RawFile> inner_;
    Counts& c_;
  };
};

// An image above the size a scan reads whole: 4200 sectors of 256 bytes.
std::vector<uint8_t> LargeImage() {
  // 4200 × 256 is 1,075,200, just above the 1,048,576 bytes that HashOnce reads whole, so the
  // image is hashed in pieces and mounted through the block cache.
  FixtureShape large{"4200x256", 4200, 256};
  large.vtocType = MyDosVtocType(large.sectors);
  return ImageWith(large, {{"WIDE.BIN", Ramp(70000, 4)}, {"SMALL.DAT", Ramp(40, 6)}});
}

// One image, one open: a small image is read in one call and mounted from
// those bytes; a larger one is read once by the hashes and then in blocks.
TEST_F(ScanTest, EachImageIsOpenedOnceAndASmallOneReadInOneCall) {
  Put("large/l-big.atr", LargeImage());
  CountingEnv env;
  // Also goes over notes.txt and k-text.atr: a file that can't be mounted is still opened once and
  // hashed.
  for (const auto& [name, bytes] : written) {
    const std::string path = root + "/" + name;
    const cli::ScanRecord r = cli::ScanImage(env, path, true);
    const CountingEnv::Counts& c = env.counts[path];
    SCOPED_TRACE(name);
    EXPECT_EQ(c.opens, 1);
    ASSERT_TRUE(r.hashes);
    EXPECT_EQ(r.hashes->sha1, Digest(EVP_sha1(), bytes));
    // The same bound as kWholeImageBound in the scanner's private state; the two must change
    // together.
    if (bytes.size() <= (1u << 20)) {
      EXPECT_EQ(c.reads, 1);
      EXPECT_EQ(c.bytes, static_cast<int64_t>(bytes.size()));
    } else {
      EXPECT_EQ(r.Status(), cli::Verdict::kClean) << r.error;
      EXPECT_EQ(r.fileList.size(), 2u);
      // The hash pass reads every byte; the mount and check read the
      // volume's used blocks again, never sector by sector.
      EXPECT_GT(c.bytes, static_cast<int64_t>(bytes.size()));
      // The image spans 65 whole blocks of 16 KiB, so the limit is 2 + 2 × 65 = 132 reads. The
      // hash pass needs two, one of 1 MiB and one for the rest. Reading by sector would take
      // thousands.
      EXPECT_LT(c.reads, 2 + 2 * static_cast<int>(bytes.size() / (16 * 1024)));
    }
  }
}

// A worker's scanner goes from image to image: each record is the one a
// scanner made for that image alone gives, whatever came before it.
TEST_F(ScanTest, AScannerKeptFromImageToImageGivesEachItsOwnRecord) {
  Put("large/l-big.atr", LargeImage());
  std::vector<std::string> paths;
  for (const auto& [name, bytes] : written) paths.push_back(root + "/" + name);
  // A missing file and a folder leave the scan before anything is opened, so a hash, list or count
  // left over from the image before would show in their records.
  paths.push_back(root + "/missing.atr");
  paths.push_back(root + "/nested");
  std::vector<std::string> twice = paths;
  // Forwards, then backwards, so that an image follows different neighbours in the two passes; the
  // last path is scanned twice running.
  twice.insert(twice.end(), paths.rbegin(), paths.rend());
  for (const bool withFiles : {true, false}) {
    cli::ImageScanner scanner(DefaultPosixEnv());
    // One record for the whole run, not one per image: StartRecord has to reset its fields while
    // it reuses their storage.
    cli::ScanRecord r;
    for (const std::string& path : twice) {
      scanner.Scan(path, withFiles, r);
      EXPECT_EQ(cli::RecordJson(r), cli::RecordJson(cli::ScanImage(DefaultPosixEnv(), path, withFiles)))
          << path << (withFiles ? " with files" : "");
    }
  }
}

TEST(ScanProgressTest, DrawsDoneOfFoundRateAndElapsedThenClears) {
  char buffer[512] = {};
  // One byte less than the buffer is lent to the stream, so the last one stays 0 and the text is
  // terminated.
  std::FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
  ASSERT_NE(out, nullptr);
  // The clock doesn't start at 0, so the elapsed time is right only if it is measured from the
  // moment ScanProgress was made.
  double now = 100;
  {
    cli::ScanProgress p(out, [&] { return now; });
    now = 102;
    p.Update(10, 40);  // drawn
    now = 102.05;
    p.Update(11, 45);  // too soon: not drawn
    p.Clear();         // output in between; the next update draws at once
    // At the same instant as the update that was skipped, so only Clear() can have let it through.
    // 12 images in 2.05 s are 5.85 a second, shown as 6.
    p.Update(12, 50);
    now = 104;
    // 50 images in 4 s are 12.5 a second, which printf rounds to the even 12. The end of the block
    // destroys `p`, and that gives the final clearing sequence in the expected text.
    p.Update(50, 50);
  }
  // Closing flushes the stream into the buffer, so it has to come before the comparison.
  std::fclose(out);
  EXPECT_EQ(std::string(buffer),
            "\rscan 10/40 images, 5/s, 2.0 s\033[K\r\033[K"
            "\rscan 12/50 images, 6/s, 2.0 s\033[K\rscan 50/50 images, 12/s, 4.0 s\033[K\r\033[K");
}

}  // namespace
}  // namespace veltor::test
