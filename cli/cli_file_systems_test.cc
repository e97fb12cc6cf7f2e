// veltor-cli on the volumes of every file system: the same commands on a
// SpartaDOS volume, and lock and unlock on both families, run as a
// subprocess and checked through the seam.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fs/file_systems.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/sparta_image.h"
#include "tests/support/temp_dir.h"

namespace veltor::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The built program itself is run, so argument parsing, exit status and both output streams are
// tested as a user meets them.
const std::string kCli = std::string(VELTOR_BIN_DIR) + "/veltor-cli";

// Byte i is (i + seed) % 251, so Ramp(300) counts 0 to 250 and then 0 to 48. As 251 divides no
// sector size, neighbouring sectors differ, and a swapped or repeated one shows up in a
// comparison. Different seeds keep the files of one test apart.
Bytes Ramp(size_t n, int seed = 0) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i + static_cast<size_t>(seed)) % 251);
  return v;
}

// A 720x256 SpartaDOS volume with HELLO.TXT (300 bytes) and a subdirectory
// GAMES holding PAC.COM (600 bytes), dated as BW-DOS dated them.
Bytes SpartaBase() {
  sparta::test::TestVolume volume(720, 256);
  volume.AddFile(volume.Root(), "HELLO", "TXT", Ramp(300));
  // The value returned for GAMES is the parent to give for anything placed inside it.
  const int games = volume.AddDirectory(volume.Root(), "GAMES");
  volume.AddFile(games, "PAC", "COM", Ramp(600, 2));
  return SpartaAtr(volume, 720, 256);
}

// SpartaDOS X's kind: 1200 sectors of 512 bytes, BIG.DAT of 300 data
// sectors (two maps: one lists 254) and GAMES holding PAC.COM.
constexpr size_t kBigBytes = 300 * 512 - 100;
// BIG.DAT is 153,500 bytes: 299 full sectors and 412 bytes in the last, so reading it tests both
// the step to the second map and a partly filled end. With its two maps it takes the 302 sectors
// that ls reports below.
Bytes Sdx512Base() {
  sparta::test::TestVolume volume(1200, 512);
  volume.AddFile(volume.Root(), "BIG", "DAT", Ramp(kBigBytes, 3));
  const int games = volume.AddDirectory(volume.Root(), "GAMES");
  volume.AddFile(games, "PAC", "COM", Ramp(600, 2));
  return SpartaAtr(volume, 1200, 512);
}

struct CliRun {
  int status = -1;
  std::string out, err;
};

// Gives each test its own folder, image path and host files. The image itself is not created here:
// a test writes it or makes it with the new command before running anything else on it.
class CliFileSystems : public ::testing::Test {
 public:
  void SetUp() override {
    image = dir.File("disk.atr");
    WriteHostFile(dir.File("new.txt"), Ramp(1000, 5));
    // Meets HELLO.TXT of the base volume under its Atari name, but with other bytes, so that
    // refusing and replacing can be told apart.
    WriteHostFile(dir.File("hello.txt"), Ramp(40, 9));
    // Holds both kinds of host line end and a tab, for the --text conversion.
    WriteHostFile(dir.File("lines.txt"), {'A', '\r', '\n', 'B', '\t', 'C', '\n'});
  }
  // IMG and DIR/ in the arguments stand for the image and the folder.
  CliRun Cli(std::vector<std::string> args) {
    std::vector<std::string> all{kCli};
    for (auto& a : args) {
      // Only a whole argument "IMG" is replaced, while "DIR/" counts as a prefix: "DIR/out.bin"
      // becomes the path of out.bin in the test's folder.
      if (a == "IMG") a = image;
      if (a.rfind("DIR/", 0) == 0) a = dir.File(a.substr(4));
      all.push_back(a);
    }
    const ChildResult r = RunChild(all, dir.path());
    // A child killed by a signal gets 128 plus the signal number, as in a shell. A segmentation
    // fault gives 139, which can't pass for one of the program's own results 0, 1 and 2.
    return {r.exitStatus >= 0 ? r.exitStatus : 128 + r.signal, r.out, r.err};
  }
  // The image as the seam shows it after the command.
  std::unique_ptr<FileSystem> Mounted() {
    // Opened anew on each call, so it shows what the command left in the file and not what an
    // earlier mount read. The result is null when opening fails.
    std::unique_ptr<FileSystem> fs;
    EXPECT_TRUE(OpenFileSystem(ui, image, true, &fs).ok());
    return fs;
  }
  // Looks only in the directory the file system is in at the moment. Names are in stored form,
  // eight characters and three, padded with spaces and without a dot: "HELLO   TXT".
  std::optional<FsEntry> Entry(FileSystem& fs, const std::string& storedName) {
    std::vector<FsEntry> entries;
    EXPECT_TRUE(fs.List(&entries).ok());
    for (const FsEntry& e : entries) {
      if (e.storedName == storedName) return e;
    }
    return std::nullopt;
  }
  // A missing entry gives no bytes, so a comparison with the expected contents fails without
  // reading a wrong index.
  Bytes Read(FileSystem& fs, const std::string& storedName) {
    const std::optional<FsEntry> entry = Entry(fs, storedName);
    Bytes bytes;
    if (entry) {
      EXPECT_TRUE(fs.ReadFile(entry->index, &bytes).ok());
    }
    return bytes;
  }
  void ExpectClean(FileSystem& fs) {
    FsCheckReport report;
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(fs.Check(false, &report).ok());
    EXPECT_TRUE(report.Clean()) << report.foreign << (report.problems.empty() ? "" : report.problems[0]);
  }

  TempDir dir;
  ScriptedPlatform ui;
  // Path of the disk image within dir, the one that "IMG" stands for.
  std::string image;
};

// Each row runs one command on a freshly written volume, so rows don't depend on their order. The
// command's status and output are compared first, then the image's bytes, and last the row's own
// check looks at the volume through a new mount.
TEST_F(CliFileSystems, EveryCommandWorksOnASpartaDosVolume) {
  // Whether the image file's bytes may differ after the command. A refused command belongs to
  // kUnchanged, which catches one that writes before it fails.
  enum Effect { kUnchanged, kChanged };
  const struct {
    std::vector<std::string> args;
    int status;
    std::vector<const char*> out;  // pieces of stdout
    const char* err;               // a piece of stderr; nullptr = stderr empty
    Effect effect;
    std::function<void(CliFileSystems&, FileSystem&)> check;
  } kCases[] = {
      {{"IMG", "ls"}, 0, {"HELLO    TXT   00", "GAMES          00", "  <DIR>\n", "2 files, ", "/720 sec (D/SP)\n"},
       nullptr, kUnchanged, {}},
      {{"IMG", "ls", "--json"}, 0,
       {"{\"name\": \"HELLO\", \"ext\": \"TXT\", \"sectors\": ",
        "\"kind\": \"file\", \"bytes\": 300, \"locked\": false, \"date\": \"1995-11-28\", "
        "\"time\": \"22:14:06\", \"hidden\": false, \"archived\": false}",
        "\"kind\": \"directory\", \"bytes\": null, \"locked\": false, \"date\": \"1995-11-28\"",
        "\"dos\": \"SpartaDOS\"}\n"},
       nullptr, kUnchanged, {}},
      {{"IMG", "ls", "--dir", "GAMES"}, 0, {"..             00", "PAC      COM   00", "1 files, "},
       nullptr, kUnchanged, {}},
      {{"IMG", "get", "HELLO.TXT", "DIR/out.bin"}, 0, {"HELLO.TXT -> ", "(300 bytes)\n"}, nullptr,
       kUnchanged,
       [](CliFileSystems& t, FileSystem&) { EXPECT_EQ(ReadHostFile(t.dir.File("out.bin")), Ramp(300)); }},
      {{"IMG", "get", "GAMES/*.COM", "DIR/"}, 0, {"PAC.COM -> ", "(600 bytes)\n"}, nullptr,
       kUnchanged,
       [](CliFileSystems& t, FileSystem&) { EXPECT_EQ(ReadHostFile(t.dir.File("PAC.COM")), Ramp(600, 2)); }},
      {{"IMG", "put", "DIR/new.txt"}, 0, {"new.txt -> NEW.TXT ("}, nullptr, kChanged,
       [](CliFileSystems& t, FileSystem& fs) {
         EXPECT_EQ(t.Read(fs, "NEW     TXT"), Ramp(1000, 5));
         EXPECT_TRUE(t.Entry(fs, "NEW     TXT")->when) << "stamped with the host's time";
       }},
      {{"IMG", "get", "--text", "HELLO.TXT", "DIR/text.out"}, 0, {"(300 bytes)\n"}, nullptr,
       kUnchanged,
       [](CliFileSystems& t, FileSystem&) {
         // Only the Atari line end $9B and tab $7F are translated, one byte for one, so the length
         // stays 300. Ramp(300) holds each of them once, at offsets 155 and 127.
         Bytes expected = Ramp(300);
         for (uint8_t& b : expected) b = b == 0x9B ? 0x0A : b == 0x7F ? 0x09 : b;
         EXPECT_EQ(ReadHostFile(t.dir.File("text.out")), expected);
       }},
      {{"IMG", "put", "--text", "DIR/lines.txt"}, 0, {"lines.txt -> LINES.TXT ("}, nullptr,
       kChanged,
       [](CliFileSystems& t, FileSystem& fs) {
         // CR LF and a lone LF both become one $9B and the tab becomes $7F, so the seven host
         // bytes make six.
         EXPECT_EQ(t.Read(fs, "LINES   TXT"), (Bytes{'A', 0x9B, 'B', 0x7F, 'C', 0x9B}));
       }},
      // Nothing of that name in GAMES: its ".." row is no entry to replace.
      {{"IMG", "put", "--dir", "GAMES", "DIR/hello.txt"}, 0, {"hello.txt -> HELLO.TXT ("}, nullptr,
       kChanged,
       [](CliFileSystems& t, FileSystem&) {
         // Run on the image the row's own command has just changed. NEW.TXT is new in GAMES, so
         // nothing may be reported as replaced.
         const CliRun again = t.Cli({"IMG", "put", "--dir", "GAMES", "DIR/new.txt"});
         EXPECT_EQ(again.out.find("replacing"), std::string::npos) << again.out;
       }},
      {{"IMG", "put", "DIR/hello.txt"}, 1, {}, "HELLO.TXT already exists in the root directory",
       kUnchanged, {}},
      {{"IMG", "put", "--replace", "DIR/hello.txt"}, 0,
       {"hello.txt -> HELLO.TXT (", "replacing the old HELLO.TXT ("}, nullptr, kChanged,
       [](CliFileSystems& t, FileSystem& fs) { EXPECT_EQ(t.Read(fs, "HELLO   TXT"), Ramp(40, 9)); }},
      {{"IMG", "rm", "HELLO.TXT"}, 0, {"deleted HELLO.TXT\n"}, nullptr, kChanged,
       [](CliFileSystems& t, FileSystem& fs) { EXPECT_FALSE(t.Entry(fs, "HELLO   TXT")); }},
      {{"IMG", "rm", "GAMES"}, 1, {}, "can't delete GAMES.", kUnchanged, {}},
      {{"IMG", "rm", "GAMES/PAC.COM"}, 0, {"deleted PAC.COM\n"}, nullptr, kChanged, {}},
      {{"IMG", "ren", "HELLO.TXT", "bye.txt"}, 0, {"renamed HELLO.TXT to BYE.TXT\n"}, nullptr,
       kChanged,
       [](CliFileSystems& t, FileSystem& fs) {
         // The old name must be gone and the contents unchanged under the new one.
         EXPECT_FALSE(t.Entry(fs, "HELLO   TXT"));
         EXPECT_EQ(t.Read(fs, "BYE     TXT"), Ramp(300));
       }},
      {{"IMG", "mkdir", "--dir", "GAMES", "new"}, 0, {"made directory NEW.\n"}, nullptr, kChanged,
       [](CliFileSystems& t, FileSystem& fs) {
         // A directory's stored name is padded to eleven characters as well.
         const std::optional<FsEntry> games = t.Entry(fs, "GAMES      ");
         ASSERT_TRUE(games);
         // Entry lists the current directory, so GAMES has to be entered before NEW can be found.
         ASSERT_TRUE(fs.EnterDirectory(games->index).ok());
         EXPECT_EQ(t.Entry(fs, "NEW        ")->kind, FsEntryKind::kDirectory);
       }},
      // The ATR header's flag, whatever the file system.
      {{"--yes", "IMG", "protect", "on"}, 0, {"write protection is on\n"},
       "Turn on ATR header readonly bit?", kChanged,
       [](CliFileSystems& t, FileSystem& fs) {
         EXPECT_TRUE(fs.Device().writeProtected);
         EXPECT_EQ(t.Cli({"--yes", "IMG", "protect", "off"}).out, "write protection is off\n");
         // Needs a second mount, since fs was opened before the flag was switched off.
         EXPECT_FALSE(t.Mounted()->Device().writeProtected);
       }},
      {{"IMG", "lock", "HELLO.TXT"}, 0, {"locked HELLO.TXT\n"}, nullptr, kChanged,
       [](CliFileSystems& t, FileSystem& fs) {
         EXPECT_TRUE(t.Entry(fs, "HELLO   TXT")->locked);
         // The name is given in lower case on purpose: it has to match HELLO.TXT all the same.
         EXPECT_EQ(t.Cli({"IMG", "unlock", "hello.txt"}).out, "unlocked HELLO.TXT\n");
         EXPECT_FALSE(t.Entry(*t.Mounted(), "HELLO   TXT")->locked);
       }},
      {{"IMG", "info", "HELLO.TXT"}, 0,
       {"HELLO.TXT: 300 bytes, ", "date: 1995-11-28 22:14:06\nattributes: none\n"}, nullptr,
       kUnchanged, {}},
      {{"IMG", "info"}, 0,
       {"DOS: SpartaDOS\nvolume name: TESTDISK\nsequence number: 7\nrandom number: 90\n"
        "density: double (D/SP)\n"},
       nullptr, kUnchanged, {}},
      {{"IMG", "check"}, 0, {"SpartaDOS, 2 files, 1 subdirectory, ", " free sectors: clean\n"},
       nullptr, kUnchanged, {}},
      {{"IMG", "vtoc"}, 0, {"Bitmap marks as used: "}, nullptr, kUnchanged, {}},
  };
  // Host files written by one row stay in the folder for the later ones, so a new row that gets a
  // file should use an output name of its own; otherwise its check could read an old copy.
  for (const auto& c : kCases) {
    std::string row;
    // Label printed with a failure, as all rows share the same expectations below.
    for (const auto& a : c.args) row += a + " ";
    WriteHostFile(image, SpartaBase());
    const Bytes before = ReadHostFile(image);
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << row << "\n" << run.err;
    for (const char* piece : c.out) {
      EXPECT_NE(run.out.find(piece), std::string::npos) << row << "\nstdout: " << run.out;
    }
    if (c.err) {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << row << "\nstderr: " << run.err;
    } else {
      EXPECT_EQ(run.err, "") << row;
    }
    // Compares the whole file, so a change to the header counts as much as one to the volume.
    EXPECT_EQ(ReadHostFile(image) != before, c.effect == kChanged) << row;
    std::unique_ptr<FileSystem> fs = Mounted();
    ASSERT_TRUE(fs) << row;
    if (c.check) c.check(*this, *fs);
    // Refused commands are included: they too must leave a consistent volume.
    ExpectClean(*fs);
  }
}

// extract of a SpartaDOS volume: the tree, each file's bytes, and the
// entry's date and time as the host file's modification time.
TEST_F(CliFileSystems, ExtractOfASpartaDosVolumeDatesTheHostFiles) {
  WriteHostFile(image, SpartaBase());
  const CliRun run = Cli({"IMG", "extract", "DIR/out"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("HELLO.TXT -> " + dir.File("out/HELLO.TXT") + " (300 bytes)\n"),
            std::string::npos)
      << run.out;
  // HELLO.TXT and PAC.COM are the two files and GAMES the one folder; the target folder isn't
  // counted.
  EXPECT_NE(run.out.find("extracted 2 files in 1 folder"), std::string::npos) << run.out;
  EXPECT_EQ(ReadHostFile(dir.File("out/HELLO.TXT")), Ramp(300));
  EXPECT_EQ(ReadHostFile(dir.File("out/GAMES/PAC.COM")), Ramp(600, 2));

  // 1995-11-28 22:14:06 in struct tm's terms: years count from 1900 and months from 0, so November
  // is 10. With tm_isdst at -1 mktime works out daylight saving itself, and the result follows the
  // host's time zone.
  std::tm when{};
  when.tm_year = 95, when.tm_mon = 10, when.tm_mday = 28;
  when.tm_hour = 22, when.tm_min = 14, when.tm_sec = 6, when.tm_isdst = -1;
  const time_t expected = std::mktime(&when);
  // GAMES is in the list because creating a file in a folder updates the folder's own time. Its
  // date survives only when it is set after PAC.COM has been written.
  for (const char* name : {"out/HELLO.TXT", "out/GAMES/PAC.COM", "out/GAMES"}) {
    struct stat st;
    ASSERT_EQ(::stat(dir.File(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mtime, expected) << name;
  }
  EXPECT_EQ(ReadHostFile(image), SpartaBase()) << "read-only";
}

// A hostile volume whose root lists itself twice as a subdirectory: extract
// ends, within what the volume can hold, and writes only inside its folder.
TEST_F(CliFileSystems, ExtractOfADirectoryThatContainsItselfEnds) {
  sparta::test::TestVolume volume(720, 256);
  volume.AddFile(volume.Root(), "HELLO", "TXT", Ramp(300));
  // Two such entries make the number of paths double at each level, 1024 at the tenth, so a limit
  // on depth alone would still allow a huge tree.
  for (const char* name : {"LOOPA", "LOOPB"}) {
    // The root is both the directory that gets the entry and the place the entry points to.
    volume.AddEntry(volume.Root(), sparta::kInUse | sparta::kSubdirectory, volume.Root(), 0, name, "");
  }
  WriteHostFile(image, SpartaAtr(volume, 720, 256));
  const CliRun run = Cli({"IMG", "extract", "DIR/out"});
  // Stopping early is a failure, yet HELLO.TXT, checked below, is still extracted.
  EXPECT_EQ(run.status, 1);
  // Only the start of stderr is printed on failure, as a runaway extract could fill it.
  EXPECT_NE(run.err.find("nothing more is extracted"), std::string::npos) << run.err.substr(0, 400);
  EXPECT_EQ(ReadHostFile(dir.File("out/HELLO.TXT")), Ramp(300));
  // Nothing may land beside the out folder.
  EXPECT_FALSE(std::ifstream(dir.File("HELLO.TXT")).good());
}

// check --fix on a SpartaDOS volume: the lines DOS 2 volumes get, the old
// image kept as IMAGE.bak; a damaged chain is left alone, with no backup.
TEST_F(CliFileSystems, CheckFixOfASpartaDosVolumeBacksUpAndRebuildsTheBitmap) {
  sparta::test::TestVolume volume(720, 256);
  volume.AddFile(volume.Root(), "HELLO", "TXT", Ramp(300));
  const int games = volume.AddDirectory(volume.Root(), "GAMES");
  const int pac = volume.AddFile(games, "PAC", "COM", Ramp(600, 2));
  // Takes one sector out of the bitmap's free ones: 705 become 704.
  volume.SetFree(600, false);  // used, owned by nothing
  Bytes damaged = SpartaAtr(volume, 720, 256);
  // The 16 bytes skipped are the ATR header, so this is offset 13 of sector 1, low byte first: $58
  // and $02 for 600. That this equals the sector number above has no meaning; it only has to
  // differ from 704.
  damaged[16 + 13] = 600 & 0xFF, damaged[16 + 14] = 600 >> 8;  // the counter
  WriteHostFile(image, damaged);

  // The two kinds of damage are independent: sector 600 is lost to the bitmap, and the counter
  // disagrees with the bitmap as it stands.
  const std::string problems =
      "1 sector is marked used but nothing owns them\n"
      "the free counter says 600, the bitmap has 704 free sectors\n";
  // The command stands before the image here, so the image is taken from the first operand.
  const CliRun check = Cli({"check", "IMG"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, problems + "SpartaDOS, 2 files, 1 subdirectory, 600 free sectors: 2 problems\n");
  EXPECT_EQ(ReadHostFile(image), damaged) << "check alone changes nothing";

  const CliRun fix = Cli({"check", "IMG", "--fix"});
  EXPECT_EQ(fix.status, 0) << fix.err;
  // Sector 600 is free again, hence 705, and the counter has been brought into line with the
  // rebuilt bitmap. The problems found are still listed before the repair.
  EXPECT_EQ(fix.out, problems + "rebuilt the bitmap and free counters (the old image is " + image +
                         ".bak)\nSpartaDOS, 2 files, 1 subdirectory, 705 free sectors: clean\n");
  EXPECT_EQ(fix.err, "");
  // The backup has to hold the image as it was before the repair, damage included.
  EXPECT_EQ(ReadHostFile(image + ".bak"), damaged);
  {
    // The block closes this mount before the image is overwritten below.
    std::unique_ptr<FileSystem> fs = Mounted();
    EXPECT_EQ(Read(*fs, "HELLO   TXT"), Ramp(300));
    ExpectClean(*fs);
  }

  // PAC.COM's map leads back to itself: its sectors would be freed.
  volume.SetFree(600, true);
  // The first word of a map sector links to the next map, and pac is the sector of PAC.COM's first
  // map, so the chain now never ends.
  sparta::test::TestVolume::Put16(volume.Sector(pac), 0, pac);
  const Bytes looped = SpartaAtr(volume, 720, 256);
  WriteHostFile(image, looped);
  ::unlink((image + ".bak").c_str());
  const CliRun refused = Cli({"check", "IMG", "--fix"});
  EXPECT_EQ(refused.status, 1);
  // The four sectors are PAC.COM's map and its three data sectors, as 600 bytes fill two sectors
  // of 256 and part of a third. With the map unusable they look unowned, and a rebuilt bitmap
  // would hand them out.
  EXPECT_EQ(refused.out, "MAIN/GAMES/PAC.COM: the sector maps loop back to sector " +
                             std::to_string(pac) +
                             "\n4 sectors are marked used but nothing owns them\n");
  EXPECT_EQ(refused.err,
            "veltor-cli: not repaired: a sector map or directory is damaged, and a bitmap rebuilt "
            "from what is left could free the rest of an entry\n");
  EXPECT_EQ(ReadHostFile(image), looped);
  // The backup of the first repair was removed above, so a file found here could only come from
  // the refused run.
  EXPECT_FALSE(std::ifstream(image + ".bak").good());
}

TEST_F(CliFileSystems, EveryReadingCommandWorksOnAVolumeOf512ByteSectors) {
  // Has no status, stderr or effect fields because they are the same for each row: success, no
  // messages and an untouched image.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> out;  // pieces of stdout
    std::function<void(CliFileSystems&)> check;
  } kCases[] = {
      {{"IMG", "ls"}, {"BIG      DAT   302\n", "GAMES          002  <DIR>\n", "/1200 sec (D/SP)\n"}, {}},
      {{"IMG", "ls", "--json"},
       {"{\"name\": \"BIG\", \"ext\": \"DAT\", \"sectors\": 302, ",
        "\"kind\": \"file\", \"bytes\": " + std::to_string(kBigBytes) + ", ", "\"readOnly\": true, "},
       {}},
      {{"IMG", "ls", "--dir", "GAMES"}, {"PAC      COM   003\n"}, {}},
      {{"IMG", "get", "BIG.DAT", "DIR/big.bin"}, {"BIG.DAT -> "},
       [](CliFileSystems& t) { EXPECT_EQ(ReadHostFile(t.dir.File("big.bin")), Ramp(kBigBytes, 3)); }},
      {{"IMG", "get", "GAMES/*.COM", "DIR/"}, {"PAC.COM -> ", "(600 bytes)\n"},
       [](CliFileSystems& t) { EXPECT_EQ(ReadHostFile(t.dir.File("PAC.COM")), Ramp(600, 2)); }},
      {{"IMG", "info", "BIG.DAT"}, {"BIG.DAT: " + std::to_string(kBigBytes) + " bytes, "}, {}},
      {{"IMG", "info"},
       {": ATR, 1200 sectors of 512 bytes\nDOS: SpartaDOS\n", "density: double (D/SP)\n",
        "\nread-only: yes, because SpartaDOS X volumes of 512-byte sectors are opened read-only\n"},
       {}},
      {{"IMG", "check"}, {"SpartaDOS, 2 files, 1 subdirectory, ", " free sectors: clean\n"}, {}},
      {{"IMG", "check", "--fix"}, {": clean\n"}, {}},
      {{"IMG", "vtoc"}, {"Bitmap marks as used: "}, {}},
      {{"IMG", "extract", "DIR/out"}, {"extracted 2 files in 1 folder"},
       [](CliFileSystems& t) {
         // A correct copy needs both sector maps, since the first covers only 254 of the 300 data
         // sectors.
         EXPECT_EQ(ReadHostFile(t.dir.File("out/BIG.DAT")), Ramp(kBigBytes, 3));
         EXPECT_EQ(ReadHostFile(t.dir.File("out/GAMES/PAC.COM")), Ramp(600, 2));
       }},
  };
  const Bytes base = Sdx512Base();
  for (const auto& c : kCases) {
    std::string row;
    for (const auto& a : c.args) row += a + " ";
    WriteHostFile(image, base);
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, 0) << row << "\n" << run.err;
    EXPECT_EQ(run.err, "") << row;
    for (const std::string& piece : c.out) {
      EXPECT_NE(run.out.find(piece), std::string::npos) << row << "\nstdout: " << run.out;
    }
    if (c.check) c.check(*this);
    // Holds for check --fix too: with nothing to repair it must not write.
    EXPECT_EQ(ReadHostFile(image), base) << row;
  }
}

// Every change is refused before anything is written, with the reason the
// read-only containers give; --fix of a damaged bitmap says why too.
TEST_F(CliFileSystems, EveryChangeOfAVolumeOf512ByteSectorsIsRefused) {
  // Compared with the whole of stderr, so a second message or a different reason fails the row.
  const std::string kRefused =
      "veltor-cli: Error: Atari disk file is READ ONLY.\nveltor-cli: Read-only because SpartaDOS X "
      "volumes of 512-byte sectors are opened read-only.\n";
  // Entries to be changed exist on the volume and the host file is there, so a missing name can't
  // be the cause of a failure.
  const std::vector<std::string> kCases[] = {
      {"IMG", "put", "DIR/new.txt"},
      {"IMG", "put", "--dir", "GAMES", "DIR/new.txt"},
      {"IMG", "put", "--replace", "--as", "BIG.DAT", "DIR/new.txt"},
      {"IMG", "rm", "BIG.DAT"},
      {"IMG", "rm", "GAMES/PAC.COM"},
      {"IMG", "ren", "BIG.DAT", "OTHER.DAT"},
      {"IMG", "mkdir", "NEW"},
      {"IMG", "lock", "BIG.DAT"},
      {"IMG", "unlock", "BIG.DAT"},
  };
  const Bytes base = Sdx512Base();
  // Written once for all rows. They can share it because each must leave it as it was, which is
  // compared after each command.
  WriteHostFile(image, base);
  for (const auto& args : kCases) {
    std::string row;
    for (const auto& a : args) row += a + " ";
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 1) << row;
    EXPECT_EQ(run.err, kRefused) << row;
    EXPECT_EQ(ReadHostFile(image), base) << row;
  }
  // This changes the ATR header and not the volume, and so has a message of its own. The exact
  // match also shows that the question isn't asked before the refusal.
  const CliRun protect = Cli({"--yes", "IMG", "protect", "on"});
  EXPECT_EQ(protect.status, 1);
  EXPECT_EQ(protect.err, "veltor-cli: the image is open read-only; the flag can't be switched\n");
  EXPECT_EQ(ReadHostFile(image), base);

  Bytes damaged = base;
  // Flipping the lowest bit puts the counter off by one whatever its value, so check has something
  // to repair.
  damaged[16 + 13] ^= 1;  // the free counter
  WriteHostFile(image, damaged);
  const CliRun fix = Cli({"IMG", "check", "--fix"});
  EXPECT_EQ(fix.status, 1);
  EXPECT_EQ(fix.err, "veltor-cli: not repaired: SpartaDOS X volumes of 512-byte sectors are read only\n");
  EXPECT_EQ(ReadHostFile(image), damaged);
  // The refusal has to come before the backup is made.
  EXPECT_FALSE(std::ifstream(image + ".bak").good());
}

// An image of 512-byte sectors that isn't SpartaDOS X's: no unit takes it,
// the DOS 2 family least of all, and the message says why.
TEST_F(CliFileSystems, AnImageOf512ByteSectorsWithoutASpartaDosVolumeIsRefused) {
  // Starts from a valid volume and changes one byte, so the refusal depends on that byte and not
  // on an otherwise empty image.
  Bytes blank = Sdx512Base();
  blank[16 + 7] = 0;  // sector 1 no longer marks a SpartaDOS volume
  WriteHostFile(image, blank);
  const CliRun ls = Cli({"IMG", "ls"});
  EXPECT_EQ(ls.status, 1);
  EXPECT_EQ(ls.out, "");
  EXPECT_EQ(ls.err,
            "veltor-cli: Error: No file system VELTOR knows takes this image:\nDOS 2: DOS 2 and MyDOS "
            "never use 512-byte sectors\nSpartaDOS: sector 1 does not mark a SpartaDOS volume\n");
  // Unlike ls, scan gives the reasons on stdout and in a single line, because they are its result
  // for that image.
  const CliRun scan = Cli({"scan", "IMG"});
  EXPECT_EQ(scan.status, 1);
  EXPECT_NE(scan.out.find("no file system takes it (DOS 2: DOS 2 and MyDOS never use 512-byte "
                          "sectors; SpartaDOS: sector 1 does not mark a SpartaDOS volume)"),
            std::string::npos)
      << scan.out;
  const CliRun convert = Cli({"convert", "IMG", "DIR/copy.atr"});
  EXPECT_EQ(convert.status, 1);
  EXPECT_NE(convert.err.find("only disks of 128- and 256-byte sectors are converted"), std::string::npos)
      << convert.err;
  // The target must not be left behind, not even empty.
  EXPECT_FALSE(std::ifstream(dir.File("copy.atr")).good());
  EXPECT_EQ(ReadHostFile(image), blank);
}

// lock and unlock on a DOS 2 volume: the flag byte's bit $20, and a
// subdirectory, whose flag byte is the directory's mark alone, is refused.
TEST_F(CliFileSystems, LockAndUnlockSwitchTheDos2LockedBit) {
  // ASSERT is used for these three because the rest of the test works on the disk they build.
  ASSERT_EQ(Cli({"new", "IMG", "--format", "sd"}).status, 0);
  ASSERT_EQ(Cli({"IMG", "put", "DIR/new.txt"}).status, 0);
  ASSERT_EQ(Cli({"IMG", "mkdir", "GAMES"}).status, 0);

  EXPECT_EQ(Cli({"IMG", "lock", "new.txt"}).out, "locked NEW.TXT\n");
  // The closing brace right after the flag is part of the match: a DOS 2 entry has none of the
  // date and attribute fields that follow it on a SpartaDOS volume.
  EXPECT_NE(Cli({"IMG", "ls", "--json"}).out.find("\"bytes\": 1000, \"locked\": true}"),
            std::string::npos);
  // A 128-byte sector carries 125 bytes of the file, so 1000 bytes need exactly 8. The flags are
  // $42 for the file plus $20 for the lock. Comparing the position with 0 demands that the output
  // starts with this line.
  EXPECT_EQ(Cli({"IMG", "info", "NEW.TXT"}).out.find("NEW.TXT: 1000 bytes, 8 sectors from sector 4, flags $62\n"), 0u);
  const CliRun unlock = Cli({"IMG", "unlock", "NEW.TXT"});
  EXPECT_EQ(unlock.out, "unlocked NEW.TXT\n");
  // Back to $42: unlocking clears only the one bit.
  EXPECT_NE(Cli({"IMG", "info", "NEW.TXT"}).out.find("flags $42\n"), std::string::npos);

  // Taken after the unlock, as the reference for the refused commands that follow.
  const Bytes before = ReadHostFile(image);
  const CliRun dirLock = Cli({"IMG", "lock", "GAMES"});
  EXPECT_EQ(dirLock.status, 1);
  EXPECT_NE(dirLock.err.find("can't lock GAMES.: the subdirectories of this volume carry no locked flag"),
            std::string::npos)
      << dirLock.err;
  EXPECT_EQ(ReadHostFile(image), before);
  const CliRun missing = Cli({"IMG", "lock", "NOPE.TXT"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no NOPE.TXT in the root directory"), std::string::npos);
  // The global option stands before the image; NEW.TXT exists and is unlocked, so only the option
  // can be the cause of the failure.
  const CliRun readOnly = Cli({"--read-only", "IMG", "lock", "NEW.TXT"});
  EXPECT_EQ(readOnly.status, 1);
  EXPECT_EQ(ReadHostFile(image), before);
  // Leaving out the name is a usage error, 2, as opposed to the 1 of an operation that failed.
  EXPECT_EQ(Cli({"IMG", "lock"}).status, 2);
  // The temporary mount lives until the end of this statement, which is as long as ExpectClean
  // needs it.
  ExpectClean(*Mounted());
}

}  // namespace
}  // namespace veltor::test
