// new and pack with the SpartaDOS formats, run as a subprocess: the
// geometry and free count of each format, what is refused, and a tree
// packed with its host dates and read back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fs/file_systems.h"
#include "image/sector_device.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/temp_dir.h"

namespace veltor::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks disk images from two sides: a child process writes them, and the test process then judges
// the exit status, the exact text on both streams, the raw bytes and the volume as mounted through
// the file-system library. The fixture carries this path: Cli runs the program, Mounted opens what
// it left behind, and ExpectClean runs the consistency check on it. Ramp and SetLocalTime prepare
// host files whose bytes and dates can be predicted, so what comes back can be compared exactly.
// An image has to be complete on disk before Mounted is called, because the two processes share
// nothing but the files in the test's folder.
const std::string kCli = std::string(VELTOR_BIN_DIR) + "/veltor-cli";

// The bytes climb by 7 modulo 253, so seed 1 starts 1, 8, 15. As 7 and 253 share no factor, the
// pattern repeats only after 253 bytes, which fits neither 128 nor 256: swapped or repeated
// sectors show up in a comparison. Different small seeds give files that differ from their first
// byte.
Bytes Ramp(size_t n, int seed) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed)) % 253);
  return v;
}

struct CliRun {
  // Stays outside the range of real exit codes until Cli fills it in.
  int status = -1;
  std::string out, err;
};

class SpartaNewPack : public ::testing::Test {
 public:
  // DIR/ in the arguments stands for the test's folder.
  CliRun Cli(std::vector<std::string> args) {
    std::vector<std::string> all{kCli};
    for (auto& a : args) {
      // Only a leading DIR/ is replaced, so a path inside an option such as --x=DIR/y would reach
      // the program unchanged. The arguments were taken by value, so the caller's table keeps its
      // DIR/ text for messages.
      if (a.rfind("DIR/", 0) == 0) a = dir.File(a.substr(4));
      all.push_back(a);
    }
    const ChildResult r = RunChild(all, dir.path());
    // A child ended by a signal gets 128 plus the signal's number, as a shell reports it: signal
    // 11 gives 139. A crash can therefore never pass for the 0, 1 or 2 the tests expect.
    return {r.exitStatus >= 0 ? r.exitStatus : 128 + r.signal, r.out, r.err};
  }
  // The ASSERT macros need a function that returns void, so a failed open is only recorded here.
  // Callers must test the pointer themselves before using it.
  std::unique_ptr<FileSystem> Mounted(const std::string& path) {
    std::unique_ptr<FileSystem> fs;
    EXPECT_TRUE(OpenFileSystem(ui, path, true, &fs).ok()) << path;
    return fs;
  }
  void ExpectClean(FileSystem& fs, const std::string& what) {
    FsCheckReport report;
    // A fatal failure leaves only this helper, not the test that called it; it keeps the report
    // from being read after a check that didn't run.
    ASSERT_TRUE(fs.Check(false, &report).ok()) << what;
    EXPECT_TRUE(report.Clean()) << what << ": " << report.foreign
                                << (report.problems.empty() ? "" : report.problems[0]);
  }
  // Sets the host modification time of `path` to this local date and time.
  static void SetLocalTime(const std::string& path, int year, int month, int day, int hour,
                           int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900, local.tm_mon = month - 1, local.tm_mday = day;
    local.tm_hour = hour, local.tm_min = minute, local.tm_sec = second;
    // A negative value makes mktime work out whether summer time applies on that date. With 0, a
    // summer date could land an hour off and the listing would show another time than the one
    // asked for.
    local.tm_isdst = -1;
    // The first element is the access time and the second the modification time, which is the one
    // pack reads.
    const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }

  // A new fixture is built for each test, so names such as src can be used again in another test
  // without meeting old files.
  TempDir dir;
  ScriptedPlatform ui;
};

TEST_F(SpartaNewPack, NewMakesEveryFormatWithItsGeometryNameAndFreeSectors) {
  const struct {
    std::vector<std::string> options;
    const char* image;
    const char* title;
    // Free is the sector count less the bitmap sectors and five more: the three boot sectors and
    // two for the root directory. With one bitmap sector, 720 - 1 - 5 = 714; with nine, 16384 - 9
    // - 5 = 16370. The bitmap has a bit for sector 0 too, so 16384 sectors need 2049 bytes, one
    // more than eight sectors of 256 hold.
    int sectors, size, free;
    // An .atr file has a 16-byte header, an .xfd file none. The first three sectors take 128 bytes
    // even where the others take 256, so 720 double density sectors make 3 * 128 + 717 * 256 =
    // 183936 bytes.
    int64_t fileBytes;
    const char* volumeName;
  } kCases[] = {
      {{"--format", "sparta-sd"}, "sd.atr", "SpartaDOS single density", 720, 128, 714, 16 + 92160, ""},
      {{"--format", "sparta-sd", "--volume-name", "games_1"}, "sd.xfd", "SpartaDOS single density",
       720, 128, 714, 92160, "GAMES_1"},
      {{"--format", "sparta-ed", "--volume-name", "MEDIUM"}, "ed.atr", "SpartaDOS enhanced density",
       1040, 128, 1033, 16 + 133120, "MEDIUM"},
      {{"--format", "sparta-dd"}, "dd.atr", "SpartaDOS double density", 720, 256, 714,
       16 + 183936, ""},
      {{"--format", "sparta-dd", "--volume-name", "DOUBLE"}, "dd.xfd", "SpartaDOS double density",
       720, 256, 714, 183936, "DOUBLE"},
      // 9 bitmap sectors; 256 bytes without --sector-size.
      {{"--format", "sparta", "--sectors", "16384"}, "big.atr", "SpartaDOS", 16384, 256, 16370,
       16 + 384 + int64_t{16381} * 256, ""},
      // 65 bitmap sectors.
      {{"--format", "sparta", "--sectors", "65535", "--sector-size", "128", "--volume-name",
        "ABCDEFGH"},
       "widest.atr", "SpartaDOS", 65535, 128, 65466, 16 + int64_t{65535} * 128, "ABCDEFGH"},
      // The smallest: the system sectors and the root, nothing free.
      {{"--format", "sparta", "--sectors", "6", "--sector-size=128"}, "tiny.atr", "SpartaDOS", 6,
       128, 0, 16 + 6 * 128, ""},
  };
  for (const auto& c : kCases) {
    const std::string path = dir.File(c.image);
    std::vector<std::string> args{"new", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 0) << c.image << "\n" << run.err;
    EXPECT_EQ(run.err, "") << c.image;
    EXPECT_EQ(run.out, "made " + path + ": " + c.title + ", " + std::to_string(c.sectors) +
                           " sectors of " + std::to_string(c.size) + " bytes, " +
                           std::to_string(c.free) + " free\n");
    const Bytes bytes = ReadHostFile(path);
    // Has to be fatal: the loops below index into the bytes without checking the length again.
    ASSERT_EQ(static_cast<int64_t>(bytes.size()), c.fileBytes) << c.image;
    // The boot sectors stay empty: sector 1 holds only the volume's table
    // (from byte 7 on), sectors 2 and 3 nothing.
    const size_t header = std::string(c.image).ends_with(".atr") ? 16 : 0;
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(bytes[header + i], 0) << c.image << " byte " << i;
    // Sectors 2 and 3 lie at bytes 128 to 383 after the header in the 256-byte formats as well,
    // since boot sectors are always 128 bytes long. The fatal check stops at the first wrong byte
    // instead of reporting up to 256 of them.
    for (size_t i = header + 128; i < header + 384; ++i) {
      ASSERT_EQ(bytes[i], 0) << c.image << " offset " << i;
    }

    std::unique_ptr<FileSystem> fs = Mounted(path);
    ASSERT_TRUE(fs) << c.image;
    const FsVolumeSummary summary = fs->Summary();
    EXPECT_EQ(summary.kindName, "SpartaDOS") << c.image;
    // Names come back in capitals: games_1 was given and GAMES_1 is expected.
    EXPECT_EQ(summary.volumeName, c.volumeName) << c.image;
    EXPECT_EQ(summary.totalSectors, static_cast<unsigned>(c.sectors)) << c.image;
    EXPECT_EQ(summary.freeSectors, static_cast<unsigned>(c.free)) << c.image;
    EXPECT_EQ(summary.sequence, 0) << c.image;
    EXPECT_EQ(fs->Device().sectorSize, c.size) << c.image;
    std::vector<FsEntry> entries;
    ASSERT_TRUE(fs->List(&entries).ok());
    EXPECT_TRUE(entries.empty()) << c.image;
    ExpectClean(*fs, c.image);
    // The same volume goes through the check command too, so its exit status is held against what
    // the library just reported.
    EXPECT_EQ(Cli({"check", path}).status, 0) << c.image;
  }
}

TEST_F(SpartaNewPack, NewRefusesWhatMakesNoSpartaDosVolume) {
  // A hundred bytes that form no disk image: the refusal has to come from the name being in use,
  // not from what the file holds.
  WriteHostFile(dir.File("old.atr"), Bytes(100, 0x55));
  const struct {
    std::vector<std::string> args;
    // 1 is for a request that is well formed but can't be carried out, here the existing file; 2
    // is for options that make no sense.
    int status;
    // Only a part of the message is compared, which leaves out the test folder's changing path.
    // The rows with 5 and 70000 sectors tell two limits apart: 70000 fails as a number for
    // --sectors at all, while 5 passes that and fails the minimum of 6 for this format.
    const char* err;
  } kCases[] = {
      {{"new", "DIR/old.atr", "--format", "sparta-sd"}, 1, "old.atr already exists (--force replaces it)"},
      {{"new", "DIR/n.atr", "--format", "sparta-sd", "--sectors", "100"}, 2,
       "--sectors is only for --format sparta; sparta-sd has a fixed size"},
      {{"new", "DIR/n.atr", "--format", "sparta-dd", "--sector-size", "256"}, 2,
       "--sector-size is only for --format sparta; sparta-dd has a fixed size"},
      {{"new", "DIR/n.atr", "--format", "sparta"}, 2,
       "--format sparta needs --sectors N with N from 6 to 65535"},
      {{"new", "DIR/n.atr", "--format", "sparta", "--sectors", "5", "--sector-size", "128"}, 2,
       "--format sparta needs --sectors N with N from 6 to 65535"},
      {{"new", "DIR/n.atr", "--format", "sparta", "--sectors", "70000"}, 2,
       "--sectors needs a number from 1 to 65535"},
      {{"new", "DIR/n.atr", "--format", "sparta", "--sectors", "900", "--sector-size", "512"}, 2,
       "--sector-size is 128 or 256"},
      {{"new", "DIR/n.xfd", "--format", "sparta", "--sectors", "720", "--sector-size", "128"}, 2,
       "an XFD image holds only sparta-sd, sparta-ed or sparta-dd; use a .atr name for sparta"},
      {{"new", "DIR/n.atr", "--format", "sparta-dd", "--volume-name", "NINECHARS"}, 2,
       "--volume-name takes up to 8 letters, digits or _"},
      {{"new", "DIR/n.atr", "--format", "sparta-dd", "--volume-name", "A.B"}, 2,
       "--volume-name takes up to 8 letters, digits or _"},
      {{"new", "DIR/n.atr", "--format", "sd", "--volume-name", "DISK"}, 2,
       "--volume-name is only for the SpartaDOS formats"},
      {{"new", "DIR/n.atr", "--format", "dd", "--sector-size", "256"}, 2,
       "--sector-size is only for the SpartaDOS formats"},
      {{"new", "DIR/n.atr", "--format", "sparta-xd"}, 2,
       "unknown format 'sparta-xd' (sd, ed, dd, big, sparta-sd, sparta-ed, sparta-dd or sparta)"},
      {{"new", "DIR/n.atr", "--format", "hd"}, 2,
       "unknown format 'hd' (sd, ed, dd, big, sparta-sd, sparta-ed, sparta-dd or sparta)"},
      {{"pack", "DIR/src", "DIR/n.atr", "--format", "sparta", "--sectors", "3"}, 2,
       "--format sparta needs --sectors N"},
  };
  // The pack row names a folder that exists, so its refusal can only be about --sectors 3.
  std::filesystem::create_directories(dir.File("src"));
  for (const auto& c : kCases) {
    std::string row;
    for (const auto& a : c.args) row += a + " ";
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << row << "\n" << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << row << "\nstderr: " << run.err;
    EXPECT_EQ(run.out, "") << row;
    // Looked at after every row, because the rows share these names: an image left by one would
    // make the next fail for the wrong reason.
    EXPECT_FALSE(std::filesystem::exists(dir.File("n.atr"))) << row;
    EXPECT_FALSE(std::filesystem::exists(dir.File("n.xfd"))) << row;
    EXPECT_EQ(ReadHostFile(dir.File("old.atr")), Bytes(100, 0x55)) << row;
  }
  // --force replaces it.
  const CliRun forced = Cli({"new", "DIR/old.atr", "--format", "sparta-sd", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  // The 100 old bytes are gone and a full single density image stands there: 720 * 128 bytes after
  // the header.
  EXPECT_EQ(ReadHostFile(dir.File("old.atr")).size(), 16u + 92160u);
}

// A tree three levels deep, an empty file and one over several sector maps:
// the listing shows each entry with its host file's date, get gives the
// bytes back, and the volume checks clean.
TEST_F(SpartaNewPack, PackBuildsTheTreeWithTheHostDates) {
  const std::string src = dir.File("src");
  std::filesystem::create_directories(src + "/GAMES/ARCADE/OLD");
  const struct {
    const char* path;
    // 130 * 256 + 17 bytes fill 131 data sectors. A 256-byte sector map has room for 126 sector
    // numbers after its two links, so maps.bin needs a second map; empty.dat covers the other end.
    size_t size;
  } kFiles[] = {{"empty.dat", 0},
                {"maps.bin", 130 * 256 + 17},
                {"GAMES/pac.com", 3000},
                {"GAMES/ARCADE/OLD/deep.txt", 700}};
  int seed = 0;
  // All files are written before any date is set, since creating an entry in a folder changes that
  // folder's modification time. Seeds run from 1 in table order, which the get loop further down
  // relies on.
  for (const auto& f : kFiles) WriteHostFile(src + "/" + f.path, Ramp(f.size, ++seed));
  SetLocalTime(src + "/maps.bin", 2019, 3, 4, 5, 6, 7);
  SetLocalTime(src + "/empty.dat", 1999, 12, 31, 23, 59, 58);
  // SpartaDOS keeps two digits of the year, read back as 1980 to 2079, so ModificationTime raises
  // this date to the first moment of 1980. January 2 is still a positive time in every time zone.
  SetLocalTime(src + "/GAMES/ARCADE/OLD/deep.txt", 1970, 1, 2, 0, 0, 0);
  SetLocalTime(src + "/GAMES/ARCADE/OLD", 2010, 10, 10, 10, 10, 10);
  SetLocalTime(src + "/GAMES/ARCADE", 2001, 2, 3, 4, 5, 6);
  SetLocalTime(src + "/GAMES", 2024, 7, 8, 9, 10, 11);

  const std::string image = dir.File("tree.atr");
  const CliRun packed = Cli({"pack", src, image, "--format", "sparta", "--sectors", "2000",
                             "--volume-name", "tree"});
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err, "");
  // Host names are taken in byte order, capitals first: GAMES comes before empty.dat. A folder's
  // line is printed when it is entered, ahead of its contents, and src itself isn't counted among
  // the 3 folders.
  EXPECT_EQ(packed.out,
            src + "/GAMES/ -> GAMES/\n" +
            src + "/GAMES/ARCADE/ -> GAMES/ARCADE/\n" +
            src + "/GAMES/ARCADE/OLD/ -> GAMES/ARCADE/OLD/\n" +
            src + "/GAMES/ARCADE/OLD/deep.txt -> GAMES/ARCADE/OLD/DEEP.TXT\n" +
            src + "/GAMES/pac.com -> GAMES/PAC.COM\n" +
            src + "/empty.dat -> EMPTY.DAT\n" +
            src + "/maps.bin -> MAPS.BIN\n" +
            "packed into " + image + ": 4 files in 3 folders\n");

  // Spells the fields with the listing's own spacing and quotes, because the comparison is on
  // plain text.
  const auto dated = [](const std::string& name, const std::string& ext, const std::string& date,
                        const std::string& time) {
    return "\"name\": \"" + name + "\", \"ext\": \"" + ext + "\", " + "\"date\": \"" + date +
           "\", \"time\": \"" + time + "\"";
  };
  // The listing's name, ext, date and time of each entry, the rest cut out.
  const auto listed = [&](const std::string& where) {
    std::vector<std::string> args{image, "ls", "--json"};
    if (!where.empty()) args.insert(args.end(), {"--dir", where});
    const std::string json = Cli(args).out;
    std::string rows;
    for (size_t at = json.find("{\"name\""); at != std::string::npos;
         at = json.find("{\"name\"", at + 1)) {
      // A row runs from its opening brace to the next closing one, which works as long as an entry
      // holds no nested object.
      const std::string row = json.substr(at, json.find('}', at) - at);
      // The cuts depend on the order of the keys: name and ext directly before sectors, date and
      // time directly before hidden. If that order changes in the JSON output, these markers have
      // to change with it.
      const size_t ext = row.find(", \"sectors\"");
      const size_t date = row.find("\"date\"");
      const size_t time_end = row.find(", \"hidden\"");
      rows += row.substr(1, ext - 1) + ", " + row.substr(date, time_end - date) + "\n";
    }
    return rows;
  };
  EXPECT_EQ(listed(""), dated("GAMES", "", "2024-07-08", "09:10:11") + "\n" +
                            dated("EMPTY", "DAT", "1999-12-31", "23:59:58") + "\n" +
                            dated("MAPS", "BIN", "2019-03-04", "05:06:07") + "\n");
  // A subdirectory's listing begins with the way up, which has no date; its null stands without
  // quotes, so dated can't build this row.
  const std::string parent = "\"name\": \"..\", \"ext\": \"\", \"date\": null, \"time\": null\n";
  EXPECT_EQ(listed("GAMES/ARCADE"), parent + dated("OLD", "", "2010-10-10", "10:10:10") + "\n");
  // Before 1980: the earliest date two digits can give back.
  EXPECT_EQ(listed("GAMES/ARCADE/OLD"), parent + dated("DEEP", "TXT", "1980-01-01", "00:00:00") + "\n");
  // Only ARCADE is looked for, since pac.com was given no fixed date and shows the time at which
  // the test wrote it.
  EXPECT_NE(listed("GAMES").find(dated("ARCADE", "", "2001-02-03", "04:05:06")), std::string::npos);

  for (const auto& f : kFiles) {
    // The lower-case host path must find the upper-case Atari name. Every round writes the same
    // got.bin; a leftover from the round before would differ in size and seed, so it couldn't pass
    // for the new file.
    const CliRun got = Cli({image, "get", f.path, "DIR/got.bin"});
    EXPECT_EQ(got.status, 0) << f.path << "\n" << got.err;
    // The position in the table plus one gives back the seed the file was written with.
    EXPECT_EQ(ReadHostFile(dir.File("got.bin")), Ramp(f.size, static_cast<int>(&f - kFiles) + 1))
        << f.path;
  }
  std::unique_ptr<FileSystem> fs = Mounted(image);
  ASSERT_TRUE(fs);
  EXPECT_EQ(fs->Summary().volumeName, "TREE");
  ExpectClean(*fs, "tree.atr");
}

// What pack leaves out on a SpartaDOS volume, each with its line: a link,
// a second host name for one Atari name, a file larger than what is left
// (the next, smaller one still goes in).
TEST_F(SpartaNewPack, PackSaysWhatItSkips) {
  const std::string src = dir.File("src");
  std::filesystem::create_directories(src);
  WriteHostFile(src + "/A.TXT", Ramp(10, 1));
  // Needs a host file system that tells capitals from small letters. A.TXT sorts first and gets
  // the Atari name, so this is the one left out.
  WriteHostFile(src + "/a.txt", Ramp(20, 2));
  // 5000 bytes need 40 sectors of 128, far more than the 14 free. c.dat needs only 4 and its map,
  // and is still tried because SeamPacker stops the run only when no sector is free.
  WriteHostFile(src + "/b.big", Ramp(5000, 3));
  WriteHostFile(src + "/c.dat", Ramp(500, 4));
  // The link points at a real file, so following it would add a third file to the image.
  ASSERT_EQ(::symlink("A.TXT", (src + "/link").c_str()), 0);
  // 20 x 128: 14 sectors free.
  const std::string image = dir.File("small.atr");
  const CliRun packed =
      Cli({"pack", src, image, "--format", "sparta", "--sectors", "20", "--sector-size", "128"});
  // Anything skipped makes the exit status 1, yet the image is still put in place and can be
  // mounted below.
  EXPECT_EQ(packed.status, 1);
  // Each line is searched for on its own, because the import prints its own message about b.big to
  // the same stream.
  EXPECT_NE(packed.err.find("veltor-cli: skipped " + src + "/a.txt: it becomes A.TXT, as an earlier name did\n"),
            std::string::npos)
      << packed.err;
  EXPECT_NE(packed.err.find("veltor-cli: skipped " + src + "/b.big: it wasn't imported (see above)\n"),
            std::string::npos)
      << packed.err;
  EXPECT_NE(packed.err.find("veltor-cli: skipped " + src +
                            "/link: not a plain file or folder (links are not followed)\n"),
            std::string::npos)
      << packed.err;
  EXPECT_NE(packed.out.find("packed into " + image + ": 2 files in 0 folders; skipped 3 (listed above)\n"),
            std::string::npos)
      << packed.out;
  std::unique_ptr<FileSystem> fs = Mounted(image);
  ASSERT_TRUE(fs);
  std::vector<FsEntry> entries;
  ASSERT_TRUE(fs->List(&entries).ok());
  // Fatal, so that the two entries read next are sure to exist.
  ASSERT_EQ(entries.size(), 2u);
  // Stored names are eight characters and three, padded with blanks and without a dot.
  EXPECT_EQ(entries[0].storedName, "A       TXT");
  EXPECT_EQ(entries[1].storedName, "C       DAT");
  ExpectClean(*fs, "small.atr");
}

}  // namespace
}  // namespace veltor::test
