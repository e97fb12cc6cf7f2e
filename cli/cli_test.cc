// veltor-cli run as a subprocess on images in a temporary folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <functional>

#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/names.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/bitmap.h"
#include "tests/support/child_process.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

// The status starts at -1, which no finished run returns, so a result never filled in can't pass
// for success.
struct CliRun {
  int status = -1;
  std::string out, err;
};

// The program run as a child, its output collected.
CliRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const TempDir& dir) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  const ChildResult r = RunChild(all, dir.path());
  // A child ended by a signal gets 128 plus the signal number, as in a shell: signal 11 gives 139.
  // A crash therefore never looks like one of the expected statuses 0, 1 and 2.
  return {r.exitStatus >= 0 ? r.exitStatus : 128 + r.signal, r.out, r.err};
}

// The program under test comes from the folder the build passes in as VELTOR_BIN_DIR, not from the
// search path.
const std::string kCli = std::string(VELTOR_BIN_DIR) + "/veltor-cli";

// A 720x128 volume with A128.DAT (128 bytes), A256.DAT (256 bytes), a
// subdirectory GAMES holding PAC.COM, and LOOP.DAT whose chain loops.
std::vector<uint8_t> BaseImage(int fixture = 0) {
  MountedDisk d;
  // Fixture 0 is the single density volume most tests use; fixture 1 is the DOS 2.5 one.
  d.Open(StandardFixtures()[static_cast<size_t>(fixture)]);
  ImportHostFile(d.disk, d.HostFile("a128.dat", Ramp(128)));
  ImportHostFile(d.disk, d.HostFile("a256.dat", Ramp(256, 1)));
  // A volume with an upper VTOC is DOS 2.5, which has no subdirectories, so GAMES is left out
  // there.
  if (!d.vs().layout.UpperVtoc()) {
    // The answer must be queued before MakeDirectory runs, since that call asks for the name. The
    // new directory is then taken from the end of the listing.
    d.ui.makeDirAnswers.push_back({DialogResult::kOk, "GAMES", ""});
    MakeDirectory(d.disk);
    EnterDirectory(d.disk, d.disk.listing.entries.back().slot);
    ImportHostFile(d.disk, d.HostFile("pac.com", Ramp(300, 2)));
    // Back to the root before the next entry is written, because LOOP.DAT belongs there and not in
    // GAMES.
    LeaveDirectory(d.disk);
  }
  // Sector 100 links to 101 and 101 links back to 100, which makes the loop. The last argument, 3,
  // is the file number and has to match the slot LOOP.DAT gets below; otherwise the chain would
  // show a second kind of damage.
  d.PutDataSector(100, {1, 2}, 101, 3);
  d.PutDataSector(101, {3, 4}, 100, 3);
  // Marked used so that the bitmap agrees with the entry, and check finds the loop as the only
  // problem. In all 18 sectors are used: 2 for A128.DAT, 3 for A256.DAT, 8 for GAMES, 3 for
  // PAC.COM and 2 for LOOP.DAT.
  MarkSector(d.vs(), 100, false);
  MarkSector(d.vs(), 101, false);
  d.PutEntry(3, kFlagNewFile, 2, 100, "LOOP    DAT");
  // The bitmap changes are in memory until this call, so it must come before the image bytes are
  // taken.
  SaveVolumeOrEnd(d.vs());
  return d.Bytes();
}

// Gives each test its own temporary folder with a base image and some host files. A test runs the
// real program through Cli, then looks at the result from outside: by comparing the image bytes,
// or by mounting the image in this process with Mounted and reading a file back with Export.
class CliTest : public ::testing::Test {
 public:
  void SetUp() override {
    image = dir.File("disk.atr");
    // The host files are chosen against this image: new.txt needs 8 sectors of 125 data bytes,
    // a128.dat has 50 bytes where the stored A128.DAT has 128, so a replacement shows, and games
    // has the name of the directory.
    WriteHostFile(image, BaseImage());
    WriteHostFile(dir.File("new.txt"), Ramp(1000, 5));
    WriteHostFile(dir.File("a128.dat"), Ramp(50, 7));
    WriteHostFile(dir.File("games"), Ramp(10));
  }
  // IMG, DIR and CLI in the arguments stand for the image, the folder and
  // the program.
  CliRun Cli(std::vector<std::string> args, const std::string& program = kCli) {
    // Only a whole argument IMG and a leading DIR/ are replaced. An option written as --as=DIR/x
    // would reach the program unchanged.
    for (auto& a : args) {
      if (a == "IMG") a = image;
      if (a.rfind("DIR/", 0) == 0) a = dir.File(a.substr(4));
    }
    return RunProgram(program, args, dir);
  }
  // The image mounted in-process after the command.
  std::unique_ptr<MountedDisk> Mounted() {
    // Mounted anew from the file, so the test sees what the command really stored. The command
    // must have ended before this is called.
    auto d = std::make_unique<MountedDisk>();
    d->ui.lenient = true;
    d->OpenPath(image);
    return d;
  }
  std::vector<uint8_t> Export(MountedDisk& d, const std::string& atariName) {
    int freeSlot;
    const int slot = FindEntry(d.disk, atariName, freeSlot);
    // A missing entry gives an empty result, the same as an empty file. A test that expects no
    // bytes has to check for the entry separately.
    if (slot < 0) return {};
    const std::string out = dir.File("check.out");
    ExportFile(d.disk, out, slot);
    return ReadHostFile(out);
  }
  // Uses lstat, which looks at the name itself; stat would follow the link and report its target.
  static bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  // Uses lstat, so a link that leads nowhere still counts as existing.
  bool Exists(const std::string& name) const {
    struct stat st;
    return lstat(dir.File(name).c_str(), &st) == 0;
  }
  TempDir dir;
  std::string image;
};

// One row for each command line, with the exit status, a piece of each output stream and whether
// the image may change. Status 2 marks a command line that is wrong in itself, status 1 a command
// that was understood but failed.
TEST_F(CliTest, CommandLines) {
  // Says whether the image bytes must stay exactly as they were or must differ after the run.
  enum Effect { kUnchanged, kChanged };
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;  // a piece of stdout ("" = anything)
    const char* err;  // a piece of stderr; nullptr = stderr empty
    Effect effect;
    std::function<void(CliTest&)> check;
  } kCases[] = {
      {{"--help"}, 0, "usage: veltor-cli", nullptr, kUnchanged, {}},
      {{"--version"}, 0, "veltor-cli " VELTOR_VERSION "\n", nullptr, kUnchanged, {}},
      {{}, 2, "", "veltor-cli: missing IMAGE", kUnchanged, {}},
      {{"IMG"}, 2, "", "missing COMMAND", kUnchanged, {}},
      {{"IMG", "frob"}, 2, "", "veltor-cli: unknown command \"frob\"", kUnchanged, {}},
      {{"--frob", "IMG", "ls"}, 2, "", "unknown option --frob", kUnchanged, {}},
      {{"IMG", "ls", "--replace"}, 2, "", "ls: unknown option --replace", kUnchanged, {}},
      {{"IMG", "ls", "extra"}, 2, "", "ls takes no operands", kUnchanged, {}},
      {{"IMG", "ls"}, 0,
       "A128     DAT   002\nA256     DAT   003\nGAMES          008  <DIR>\nLOOP     DAT   002\n"
       "4 files, 18/707 sec (S)\n",
       nullptr, kUnchanged, {}},
      {{"IMG", "ls", "--json"}, 0,
       "{\"status\": \"4 files, 18/707 sec (S)\", \"rows\": [{\"name\": \"A128\", \"ext\": "
       "\"DAT\", \"sectors\": 2, \"index\": 0, \"icon\": 10, \"kind\": \"file\", \"bytes\": 128, "
       "\"locked\": false}, {\"name\": \"A256\"",
       nullptr, kUnchanged, {}},
      {{"IMG", "ls", "--json"}, 0,
       "{\"name\": \"GAMES\", \"ext\": \"\", \"sectors\": 8, \"index\": 2, \"icon\": 11, \"kind\": "
       "\"directory\", \"bytes\": null, \"locked\": false}", nullptr,
       kUnchanged, {}},
      {{"IMG", "ls", "--json"}, 0,
       "], \"readOnly\": false, \"writeProtected\": false, \"freeSectors\": 689, \"usedSectors\": "
       "18, \"totalSectors\": 707, \"dos\": \"MyDOS\"}\n",
       nullptr,
       kUnchanged, {}},
      {{"IMG", "ls", "--dir", "GAMES"}, 0,
       "..             008\nPAC      COM   003\n1 files, 18/707 sec (S)\n", nullptr, kUnchanged, {}},
      {{"IMG", "ls", "--dir=GAMES/", "--json"}, 0,
       "{\"name\": \"..\", \"ext\": \"\", \"sectors\": 8, \"index\": -1, \"icon\": 12, \"kind\": "
       "\"parent\", \"bytes\": null, \"locked\": false}, {\"name\": \"PAC\", \"ext\": \"COM\", "
       "\"sectors\": 3, \"index\": 0, \"icon\": 1, \"kind\": \"file\", \"bytes\": 300, "
       "\"locked\": false}",
       nullptr, kUnchanged, {}},
      {{"IMG", "ls", "--dir", "NOPE"}, 1, "", "no subdirectory NOPE in the root directory",
       kUnchanged, {}},
      {{"IMG", "ls", "--dir", "A128.DAT"}, 1, "", "no subdirectory A128.DAT", kUnchanged, {}},
      {{"IMG", "get", "A256.DAT", "DIR/out.bin"}, 0, "A256.DAT -> ", nullptr, kUnchanged,
       [](CliTest& t) { EXPECT_EQ(ReadHostFile(t.dir.File("out.bin")), Ramp(256, 1)); }},
      {{"IMG", "get", "--dir", "GAMES", "PAC.COM", "DIR/"}, 0, "(300 bytes)", nullptr,
       kUnchanged,
       [](CliTest& t) { EXPECT_EQ(ReadHostFile(t.dir.File("PAC.COM")), Ramp(300, 2)); }},
      {{"IMG", "get", "a128.dat", "DIR/x"}, 0, "A128.DAT -> ", nullptr, kUnchanged,
       [](CliTest& t) { EXPECT_EQ(ReadHostFile(t.dir.File("x")), Ramp(128)); }},
      {{"IMG", "get", "nope.dat", "DIR/x"}, 1, "", "no nope.dat in the root directory",
       kUnchanged, {}},
      {{"IMG", "get", "TOOLONGNAME.DAT", "DIR/x"}, 2, "", "more than 8 characters", kUnchanged,
       {}},
      {{"IMG", "get", "GAMES", "DIR/x"}, 1, "",
       "Export: 'GAMES.' is a directory. Directories can't be exported.", kUnchanged, {}},
      {{"IMG", "get", "LOOP.DAT", "DIR/x"}, 1, "",
       "Error: Sector chain is broken (loop or too long).\nveltor-cli: Error: Error while saving file", kUnchanged,
       {}},
      {{"IMG", "get", "A128.DAT", "DIR/no/such/dir"}, 1, "", "Error while saving file",
       kUnchanged, {}},
      {{"IMG", "put", "DIR/new.txt"}, 0, "new.txt -> NEW.TXT (8 sectors)", nullptr, kChanged,
       [](CliTest& t) { EXPECT_EQ(t.Export(*t.Mounted(), "NEW     TXT"), Ramp(1000, 5)); }},
      // Nothing of that name in GAMES: no "replacing" (its ".." row is no entry).
      {{"IMG", "put", "--dir", "GAMES", "DIR/new.txt", "DIR/a128.dat"}, 0,
       "a128.dat -> A128.DAT (1 sector)\n",
       nullptr, kChanged,
       [](CliTest& t) {
         // The host file has 50 bytes and went into GAMES, so 128 bytes in the root show that the
         // two directories were kept apart.
         auto d = t.Mounted();
         EXPECT_EQ(t.Export(*d, "A128    DAT"), Ramp(128)) << "the root's file untouched";
       }},
      {{"IMG", "put", "DIR/new.txt", "DIR/a128.dat"}, 1, "",
       "A128.DAT already exists in the root directory (--replace replaces it)", kUnchanged, {}},
      {{"IMG", "put", "--replace", "DIR/a128.dat"}, 0,
       "a128.dat -> A128.DAT (1 sector), replacing the old A128.DAT (2 sectors)\n",
       nullptr, kChanged,
       [](CliTest& t) {
         // The new 50 bytes fit one sector where the old file had two. Slot 0 shows that the file
         // keeps its place in the listing.
         auto d = t.Mounted();
         EXPECT_EQ(t.Export(*d, "A128    DAT"), Ramp(50, 7));
         int freeSlot;
         EXPECT_EQ(FindEntry(d->disk, "A128    DAT", freeSlot), 0) << "in the old slot";
       }},
      // --dos-names keeps the name of the file it replaces.
      {{"IMG", "put", "--dos-names", "--replace", "DIR/a128.dat"}, 0,
       "a128.dat -> A128.DAT (1 sector), replacing the old A128.DAT (2 sectors)\n", nullptr,
       kChanged,
       [](CliTest& t) {
         // A new name that is already taken would get a number, as A1281.DAT. The file being
         // replaced must not count as taken, or the old one would stay beside a numbered copy.
         auto d = t.Mounted();
         EXPECT_EQ(t.Export(*d, "A128    DAT"), Ramp(50, 7));
         int freeSlot;
         EXPECT_LT(FindEntry(d->disk, "A1281   DAT", freeSlot), 0) << "no numbered twin";
       }},
      // A file that fails stops the rest, unless --yes goes on (GAMES is a
      // directory that isn't empty, so it can't be replaced).
      {{"IMG", "put", "--replace", "DIR/games", "DIR/new.txt"}, 1, "",
       "games was not imported\nveltor-cli: the remaining files are left out (--yes goes on)",
       kUnchanged, {}},
      {{"--yes", "IMG", "put", "--replace", "DIR/games", "DIR/new.txt"}, 1,
       "new.txt -> NEW.TXT (8 sectors)", "games was not imported", kChanged,
       [](CliTest& t) {
         // With --yes the second file goes in although the first one failed, and GAMES is still an
         // ordinary subdirectory entry.
         auto d = t.Mounted();
         EXPECT_EQ(t.Export(*d, "NEW     TXT"), Ramp(1000, 5));
         int freeSlot;
         EXPECT_EQ(ReadDirEntry(d->vs(), FindEntry(d->disk, "GAMES      ", freeSlot)).flags,
                   kFlagSubdir);
       }},
      {{"IMG", "put", "DIR/missing.txt"}, 1, "", "can't import", kUnchanged, {}},
      {{"IMG", "put", "DIR/new.txt", "DIR/./new.txt"}, 1, "", "would both become NEW.TXT",
       kUnchanged, {}},
      {{"IMG", "put"}, 2, "", "put needs at least one HOSTFILE", kUnchanged, {}},
      {{"--read-only", "IMG", "put", "DIR/new.txt"}, 1, "",
       "veltor-cli: Error: Atari disk file is READ ONLY.\nveltor-cli: Read-only because it was opened read-only on "
       "request.\n",
       kUnchanged, {}},
      {{"IMG", "rm", "A128.DAT", "A256.DAT"}, 0, "deleted A128.DAT\ndeleted A256.DAT\n", nullptr,
       kChanged,
       [](CliTest& t) {
         // A plain rm only sets the deleted flag; the name stays readable in slot 0. The run with
         // --solid below expects a slot that looks never used instead.
         auto d = t.Mounted();
         EXPECT_EQ(EntryBytes(d->vs(), 0)[kEntryFlags], kFlagDeleted);
         EXPECT_EQ(ReadDirEntry(d->vs(), 0).atariName, "A128    DAT");
       }},
      {{"IMG", "rm", "--solid", "LOOP.DAT"}, 1, "", "Error: Sector chain is broken", kChanged,
       {}},
      {{"--solid", "IMG", "rm", "--dir", "GAMES", "PAC.COM"}, 0, "deleted PAC.COM", nullptr,
       kChanged,
       [](CliTest& t) {
         auto d = t.Mounted();
         EXPECT_EQ(d->ReadRaw(12)[kEntryFlags], kFlagNeverUsed) << "compacted";
       }},
      {{"IMG", "rm", "A128.DAT", "NOPE"}, 1, "", "no NOPE in the root directory", kUnchanged,
       {}},
      {{"IMG", "rm", "GAMES"}, 1, "", "can't delete GAMES.: the directory is not empty",
       kUnchanged, {}},
      {{"IMG", "mkdir", "utils.x"}, 0, "made directory UTILS.X", nullptr, kChanged,
       [](CliTest& t) {
         // Runs the program again inside the new directory. The used count has gone from 18 to 26
         // because a directory takes eight sectors, even when it is empty.
         const CliRun ls = t.Cli({"IMG", "ls", "--dir", "UTILS.X"});
         EXPECT_EQ(ls.status, 0);
         EXPECT_EQ(ls.out, "..             008\n0 files, 26/707 sec (S)\n");
       }},
      {{"IMG", "mkdir", "--dir", "GAMES", "ARCADE"}, 0, "made directory ARCADE.", nullptr,
       kChanged, {}},
      {{"IMG", "mkdir", "GAMES"}, 1, "", "GAMES. already exists", kUnchanged, {}},
      {{"IMG", "mkdir", ".X"}, 0, "made directory .X", nullptr, kChanged, {}},
      {{"IMG", "mkdir", "."}, 1, "", "Mkdir error: Empty directory name.", kUnchanged, {}},
      {{"IMG", "mkdir", "A", "B"}, 2, "", "mkdir takes one NAME[.EXT]", kUnchanged, {}},
      {{"IMG", "ren", "A128.DAT", "first.bin"}, 0, "renamed A128.DAT to FIRST.BIN", nullptr,
       kChanged,
       [](CliTest& t) { EXPECT_EQ(t.Export(*t.Mounted(), "FIRST   BIN"), Ramp(128)); }},
      {{"IMG", "ren", "A128.DAT", "A256.DAT"}, 1, "",
       "Rename warning: Name 'A256    DAT' exist. Rename really?\nveltor-cli: not renamed",
       kUnchanged, {}},
      {{"--yes", "IMG", "ren", "A128.DAT", "A256.DAT"}, 0, "renamed", "Rename warning",
       kChanged, {}},
      {{"IMG", "ren", "NOPE", "X"}, 1, "", "no NOPE", kUnchanged, {}},
      // Only names import could make.
      {{"IMG", "ren", "A128.DAT", "../X"}, 2, "", "'../X': an Atari name has no character '.'",
       kUnchanged, {}},
      {{"IMG", "ren", "A128.DAT", "A.B.C"}, 2, "", "'A.B.C': an Atari name has no character '.'",
       kUnchanged, {}},
      {{"IMG", "ren", "A128.DAT", "A B.C"}, 2, "", "'A B.C': an Atari name has no character ' '",
       kUnchanged, {}},
      {{"IMG", "ren", "A128.DAT", "*.*"}, 2, "", "'*.*': an Atari name has no character '*'",
       kUnchanged, {}},
      {{"IMG", "ren", "A128.DAT", "X/Y"}, 2, "", "'X/Y': an Atari name has no character '/'",
       kUnchanged, {}},
      {{"IMG", "ren", "A128.DAT", " "}, 2, "", "' ': the name part is empty", kUnchanged, {}},
      {{"IMG", "ren", "A128.DAT", "\xc3\xa9.TXT"}, 2, "",
       "'\xc3\xa9.TXT': an Atari name has no character '\xc3\xa9'", kUnchanged, {}},
      {{"IMG", "protect", "on"}, 1, "", "not changed (confirm with --yes)", kUnchanged, {}},
      {{"IMG", "vtoc"}, 0, "Sector size: 128, Max.sec.number: 720, VTOC sectors: 1\n", nullptr,
       kUnchanged, {}},
      {{"DIR/none.atr", "ls"}, 1, "", "Error: Can't open file", kUnchanged, {}},
      // The command may come first.
      {{"ls", "IMG"}, 0, "GAMES          008  <DIR>\n", nullptr, kUnchanged, {}},
      {{"ls"}, 2, "", "ls: missing IMAGE", kUnchanged, {}},
      // Wildcards.
      {{"IMG", "get", "A*.DAT", "DIR/"}, 0, "A128.DAT -> ", nullptr, kUnchanged,
       [](CliTest& t) {
         // A*.DAT matches the two files that begin with A. LOOP.DAT has the right extension but
         // the wrong name, and it must not have been tried.
         EXPECT_EQ(ReadHostFile(t.dir.File("A128.DAT")), Ramp(128));
         EXPECT_EQ(ReadHostFile(t.dir.File("A256.DAT")), Ramp(256, 1));
         EXPECT_FALSE(t.Exists("LOOP.DAT"));
       }},
      {{"IMG", "get", "*.*", "DIR/"}, 1, "A256.DAT -> ", "Error while saving file", kUnchanged,
       [](CliTest& t) { EXPECT_FALSE(t.Exists("GAMES.")) << "directories are not files"; }},
      {{"IMG", "get", "A*.DAT", "DIR/x.bin"}, 2, "", "with a wildcard, HOSTFILE must be a folder",
       kUnchanged, {}},
      {{"IMG", "get", "*X.DAT", "DIR/"}, 2, "", "the name part has characters after '*'", kUnchanged,
       {}},
      {{"IMG", "rm", "A???.DAT"}, 0, "deleted A128.DAT\ndeleted A256.DAT\n", nullptr, kChanged,
       {}},
      {{"IMG", "rm", "A128.DAT", "Z*.*"}, 1, "", "no file matches Z*.* in the root directory",
       kUnchanged, {}},
      {{"IMG", "rm", "G*"}, 1, "", "no file matches G*", kUnchanged, {}},
      // Whole-volume commands.
      {{"check", "IMG"}, 1,
       "LOOP.DAT: sector chain loops: sector 101 links back to 100\n"
       "MyDOS, 4 files, 1 subdirectory, 689 free sectors: 1 problem\n",
       nullptr, kUnchanged, {}},
      {{"check", "IMG", "--fix"}, 1, "", "nothing for --fix to repair", kUnchanged,
       [](CliTest& t) { EXPECT_FALSE(t.Exists("disk.atr.bak")); }},
      {{"info", "IMG", "A128.DAT"}, 0,
       "A128.DAT: 128 bytes, 2 sectors from sector 4, flags $42\n"
       "not a binary load file (it does not begin with $FF $FF)\n",
       nullptr, kUnchanged, {}},
      {{"info", "IMG", "GAMES"}, 0, "GAMES.: subdirectory, sectors ", nullptr, kUnchanged, {}},
      {{"new", "IMG", "--format", "sd"}, 1, "", "already exists (--force replaces it)", kUnchanged,
       {}},
      {{"new", "DIR/x.img", "--format", "sd"}, 2, "", "IMAGE must end in .atr or .xfd",
       kUnchanged, {}},
      {{"new", "IMG", "--format", "sd", "--force"}, 0,
       "DOS 2.0S single density, 720 sectors of 128 bytes, 707 free", nullptr, kChanged,
       [](CliTest& t) { EXPECT_EQ(t.Cli({"IMG", "ls"}).out, "0 files, 0/707 sec (S)\n"); }},
      {{"new", "DIR/n.atr", "--format", "big", "--sectors=70000"}, 2, "",
       "--sectors needs a number from 1 to 65535", kUnchanged, {}},
      {{"new", "DIR/n.atr", "--format", "sd", "--sectors", "0"}, 2, "",
       "--sectors needs a number from 1 to 65535", kUnchanged,
       [](CliTest& t) { EXPECT_FALSE(t.Exists("n.atr")); }},
      {{"pack", "DIR/src", "DIR/n.atr", "--format", "sd", "--sectors=0"}, 2, "",
       "--sectors needs a number from 1 to 65535", kUnchanged,
       [](CliTest& t) { EXPECT_FALSE(t.Exists("n.atr")); }},
  };
  for (const auto& c : kCases) {
    // The arguments joined by spaces, so that a failure message tells which row it came from.
    std::string row;
    for (const auto& a : c.args) row += a + " ";
    // Every row starts from a fresh image, so rows don't depend on each other's changes to it. The
    // other files in the folder stay from row to row: a check that a file doesn't exist holds only
    // if no earlier row made it.
    WriteHostFile(image, BaseImage());
    const auto before = ReadHostFile(image);
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << row << "\n" << run.err;
    // An empty expected text is found at position 0 of whatever was printed, so such a row leaves
    // stdout open.
    EXPECT_NE(run.out.find(c.out), std::string::npos) << row << "\nstdout: " << run.out;
    // A null pointer is stricter than an empty string: it demands that nothing at all was written
    // to stderr.
    if (c.err) {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << row << "\nstderr: " << run.err;
    } else {
      EXPECT_EQ(run.err, "") << row;
    }
    // The whole image is compared, so even a changed flag or counter fails a row that is meant to
    // leave it alone.
    if (c.effect == kUnchanged) {
      EXPECT_EQ(ReadHostFile(image), before) << row;
    } else {
      EXPECT_NE(ReadHostFile(image), before) << row;
    }
    // Runs last, because some checks start further commands on the image this one left.
    if (c.check) c.check(*this);
  }
}

// The usual line with the name and byte count must not appear when the file itself goes to stdout,
// or it would end up in the data. So stdout has to be exactly the 300 bytes of PAC.COM.
TEST_F(CliTest, GetToStandardOutputIsTheFileAlone) {
  const CliRun run = Cli({"IMG", "get", "--dir", "GAMES", "PAC.COM", "-"});
  EXPECT_EQ(run.status, 0);
  const auto expected = Ramp(300, 2);
  EXPECT_EQ(run.out, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(run.err, "");
}

TEST_F(CliTest, WriteProtectedImage) {
  // protect asks for confirmation, so without --yes the flag would not be set and the rest of the
  // test would prove nothing.
  EXPECT_EQ(Cli({"--yes", "IMG", "protect", "on"}).status, 0);
  // Taken after the flag is set, since setting it changes the image too.
  const auto before = ReadHostFile(image);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"IMG", "put", "DIR/new.txt"}, {"IMG", "rm", "A128.DAT"}, {"IMG", "mkdir", "X"},
           {"IMG", "ren", "A128.DAT", "B"}}) {
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 1) << args[1];
    // The whole of stderr is compared: the error once, then the one line with the reason, the same
    // for each command that writes.
    EXPECT_EQ(run.err,
              "veltor-cli: Error: Atari disk file is READ ONLY.\n"
              "veltor-cli: Read-only because the ATR header's write-protect flag is set.\n")
        << args[1];
  }
  EXPECT_EQ(ReadHostFile(image), before);
  // Reading must still work on a protected image, and the listing has to report the flag.
  const CliRun ls = Cli({"IMG", "ls", "--json"});
  EXPECT_NE(ls.out.find("\"writeProtected\": true"), std::string::npos) << ls.out;
}

TEST_F(CliTest, BadSectorCountOpensReadOnly) {
  auto bytes = BaseImage();
  // The offset skips the 16-byte header, the three boot sectors of 128 bytes (384) and sectors 4
  // to 359, which gives 45968, the start of sector 360. One byte further is the low byte of the
  // total, so 707 (0x02C3) becomes 767 (0x02FF).
  bytes[16 + 384 + (360 - 4) * 128 + 1] = 0xFF;  // total 0x02FF > 720
  WriteHostFile(image, bytes);
  const CliRun ls = Cli({"IMG", "ls", "--json"});
  // Run without --yes, yet the listing succeeds: this question is answered with opening read-only,
  // and the box is still printed.
  EXPECT_EQ(ls.status, 0);
  EXPECT_EQ(ls.err,
            "veltor-cli: Warning: Probably bad sector count in VTOC.\nOpen in read-only mode?\n");
  EXPECT_NE(ls.out.find("\"readOnly\": true"), std::string::npos) << ls.out;
  // The same answer makes a command that writes fail, with the doubtful count as the reason and
  // not the header flag.
  const CliRun rm = Cli({"IMG", "rm", "A128.DAT"});
  EXPECT_EQ(rm.status, 1);
  EXPECT_NE(rm.err.find("veltor-cli: Error: Atari disk file is READ ONLY.\n"
                        "veltor-cli: Read-only because the VTOC's sector count looks wrong.\n"),
            std::string::npos)
      << rm.err;
  EXPECT_EQ(ReadHostFile(image), bytes);
}

// check opens the image read-only: no question about the VTOC, whose total
// it reports itself.
TEST_F(CliTest, CheckReadsOnlyAndReportsTheVtocTotal) {
  // One total below the accepted range of 3 to 720 and one above it: 0x2FF is 767.
  for (const int total : {0, 0x2FF}) {
    auto bytes = BaseImage();
    // Both bytes of the total are replaced this time, low byte first.
    Put16(&bytes[16 + 384 + (360 - 4) * 128 + 1], static_cast<uint16_t>(total));
    WriteHostFile(image, bytes);
    const CliRun run = Cli({"IMG", "check"});
    EXPECT_EQ(run.status, 1) << total;
    // An empty stderr shows that the question ls asks about such a count is not asked here; the
    // finding goes to stdout instead.
    EXPECT_EQ(run.err, "") << total;
    EXPECT_EQ(run.out, "not an Atari DOS 2, DOS 2.5 or MyDOS volume: the VTOC counts " +
                           std::to_string(total) + " sectors in all, not 3 to 720\n");
    EXPECT_EQ(ReadHostFile(image), bytes);
  }
}

// A disk of another system: one line, and --fix changes nothing.
TEST_F(CliTest, CheckTellsAnotherFileSystem) {
  auto bytes = BaseImage();
  // Zeroes all 128 bytes of sector 360, so the total reads as 0 and the volume isn't taken for one
  // of the DOS 2 family.
  std::fill_n(bytes.begin() + 16 + 384 + (360 - 4) * 128, 128, 0);
  WriteHostFile(image, bytes);
  for (const char* fix : {"", "--fix"}) {
    std::vector<std::string> args{"IMG", "check"};
    // The empty string stands for the run without the option. It must not be passed on, as it
    // would be an operand of its own.
    if (*fix) args.push_back(fix);
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 1) << fix;
    EXPECT_EQ(run.out, std::string("not an Atari DOS 2, DOS 2.5 or MyDOS volume: the VTOC counts "
                                   "0 sectors in all, not 3 to 720") +
                           (*fix ? " (not repaired)" : "") + "\n")
        << fix;
  }
  EXPECT_EQ(ReadHostFile(image), bytes);
  // No backup is made when nothing is repaired.
  EXPECT_FALSE(Exists("disk.atr.bak"));
}

// Large volumes made where the bitmap just fits one VTOC sector, and where
// it spills into the next: VTOC sectors, type byte and a clean check.
TEST_F(CliTest, NewLargeVolumesAroundAVtocSectorsEnd) {
  // The bitmap begins at byte 10 of the first 256-byte VTOC sector, which leaves 246 * 8 = 1968
  // bits, for sectors 0 to 1967. Each further sector adds 2048 bits, so 4015 is the last number
  // that fits two. The type byte is the count of VTOC sectors plus 2.
  const struct {
    int sectors, vtocSectors;
    uint8_t type;
  } kCases[] = {{1967, 1, 3}, {1968, 2, 4}, {4015, 2, 4}, {4016, 3, 5}};
  for (const auto& c : kCases) {
    const std::string name = "DIR/big" + std::to_string(c.sectors) + ".atr";
    ASSERT_EQ(Cli({"new", name, "--format", "big", "--sectors", std::to_string(c.sectors)}).status,
              0);
    const CliRun vtoc = Cli({name, "vtoc"});
    EXPECT_NE(vtoc.out.find("Max.sec.number: " + std::to_string(c.sectors) +
                            ", VTOC sectors: " + std::to_string(c.vtocSectors) + "\n"),
              std::string::npos)
        << vtoc.out;
    // The first four characters, "DIR/", are dropped because dir.File puts the folder in front
    // itself.
    const std::vector<uint8_t> bytes = ReadHostFile(dir.File(name.substr(4)));
    // The three boot sectors have 128 bytes even on a volume of 256-byte sectors, hence 384 and
    // then 356 full sectors. The type is the first byte of sector 360.
    EXPECT_EQ(bytes[16 + 384 + (360 - 4) * 256], c.type) << c.sectors;
    // The check reads back bitmap and counters, so a bit lost at the sector boundary would show up
    // here even though vtoc printed the right numbers.
    const CliRun check = Cli({name, "check"});
    EXPECT_EQ(check.status, 0) << c.sectors << check.out;
    EXPECT_NE(check.out.find(": clean\n"), std::string::npos) << check.out;
  }
}

// Damaged or unusual disks have names with '?' or '*': typed exactly, such
// a name means its entry, not a pattern.
TEST_F(CliTest, ExactNamesComeBeforeWildcards) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  // Each file has its own size and fill letter, so the bytes that come out tell which entry was
  // taken.
  d.PutFile(0, "A?B     COM", {10}, 20, 'q');
  d.PutFile(1, "AXB     COM", {11}, 30, 'x');
  d.PutFile(2, "*       COM", {12}, 40, 's');
  d.PutFile(3, "*X      COM", {13}, 50, 'z');  // no pattern at all: characters after '*'
  WriteHostFile(image, d.Bytes());
  // As a pattern this name would be refused with status 2, so 50 bytes of 'z' show that the exact
  // entry was looked for first.
  EXPECT_EQ(Cli({"IMG", "get", "*X.COM", "-"}).out, std::string(50, 'z'));
  const CliRun get = Cli({"IMG", "get", "A?B.COM", "DIR/one.bin"});
  EXPECT_EQ(get.status, 0) << get.err;
  // Read as a pattern, A?B.COM would fit AXB.COM as well; the 20 bytes of 'q' come from the entry
  // with the question mark in its name.
  EXPECT_EQ(ReadHostFile(dir.File("one.bin")), std::vector<uint8_t>(20, 'q'));
  const CliRun star = Cli({"IMG", "get", "*.COM", "-"});
  // As a pattern *.COM would match all four files; the 40 bytes come from the one entry stored
  // under that name.
  EXPECT_EQ(star.out, std::string(40, 's'));
  // Without an exact entry it is still a wildcard.
  const CliRun pattern = Cli({"IMG", "get", "A?B.*", "DIR/"});
  // No entry has the extension '*', so the name is a pattern here and AXB.COM is among its
  // matches.
  EXPECT_EQ(pattern.status, 0) << pattern.err;
  EXPECT_EQ(ReadHostFile(dir.File("AXB.COM")), std::vector<uint8_t>(30, 'x'));
  // Three names delete exactly three files. Had *.COM been used as a pattern, AXB.COM would be
  // gone from the listing below.
  const CliRun rm = Cli({"IMG", "rm", "A?B.COM", "*.COM", "*X.COM"});
  EXPECT_EQ(rm.out, "deleted A?B.COM\ndeleted *.COM\ndeleted *X.COM\n");
  EXPECT_EQ(Cli({"IMG", "ls"}).out, "AXB      COM   001\n1 files, 1/707 sec (S)\n");
}

// The note on --yes follows the file whose question was answered No, not
// every later failure of the same run.
TEST_F(CliTest, GetNamesTheDeclinedQuestionOnlyForItsFile) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  // A.DAT lies in slot 0, and sector 10 carries that number. Its second sector says 7 instead,
  // which makes get ask whether to go on.
  d.PutDataSector(10, Ramp(20), 11, 0);
  d.PutDataSector(11, Ramp(20, 1), 0, 7);  // another entry's number
  MarkSector(d.vs(), 10, false);
  MarkSector(d.vs(), 11, false);
  d.PutEntry(0, kFlagNewFile, 2, 10, "A       DAT");
  // Sector 12 links to itself, so B.DAT fails with a broken chain and without any question.
  d.PutDataSector(12, Ramp(5), 12, 1);  // loops
  MarkSector(d.vs(), 12, false);
  d.PutEntry(1, kFlagNewFile, 1, 12, "B       DAT");
  SaveVolumeOrEnd(d.vs());
  WriteHostFile(image, d.Bytes());
  const std::string note = "the question was answered No (--yes answers Yes)";

  // The wildcard takes A.DAT first, whose question is answered No, and then goes on to B.DAT,
  // which fails for its own reason.
  const CliRun asked = Cli({"IMG", "get", "*.DAT", "DIR/"});
  EXPECT_EQ(asked.status, 1);
  const size_t first = asked.err.find(note);
  ASSERT_NE(first, std::string::npos) << asked.err;
  // Searching again behind the first match shows that the note is printed once only. The
  // comparison below puts it before the error of B.DAT, thus with A.DAT.
  EXPECT_EQ(asked.err.find(note, first + 1), std::string::npos) << asked.err;
  EXPECT_LT(first, asked.err.find("Sector chain is broken")) << asked.err;

  const CliRun yes = Cli({"--yes", "IMG", "get", "*.DAT", "DIR/"});
  // Still 1 with --yes: the answer lets A.DAT through, but no answer can get B.DAT out of its
  // loop.
  EXPECT_EQ(yes.status, 1);
  EXPECT_EQ(yes.err.find(note), std::string::npos) << yes.err;
  EXPECT_NE(yes.out.find("A.DAT -> "), std::string::npos) << yes.out;
}

// --dos-names: every new name one DOS 2.0S can open; each change said.
TEST_F(CliTest, DosNamesOnPutAndPack) {
  const std::string src = dir.File("src");
  std::filesystem::create_directories(src);
  // Each name meets another rule: a hyphen is dropped, a leading digit gets an A in front,
  // star_raiders shortens to the name star-raiders already took, and ok.com needs no change.
  for (const char* name : {"star-raiders.xex", "1942.xex", "star_raiders.xex", "ok.com"}) {
    WriteHostFile(src + "/" + name, Ramp(10));
  }
  const CliRun put = Cli({"IMG", "put", "--dos-names", src + "/star-raiders.xex",
                          src + "/1942.xex", src + "/star_raiders.xex", src + "/ok.com"});
  EXPECT_EQ(put.status, 0) << put.err;
  EXPECT_NE(put.out.find("star-raiders.xex: named STARRAID.XEX instead of STAR-RAI.XEX\n"),
            std::string::npos)
      << put.out;
  EXPECT_NE(put.out.find("1942.xex: named A1942.XEX instead of 1942.XEX\n"), std::string::npos);
  // STARRAID.XEX is what this file would get by default, but the first file holds it by now. The
  // number takes the place of the eighth character, which keeps the name part at eight.
  EXPECT_NE(put.out.find("star_raiders.xex: named STARRAI1.XEX instead of STARRAID.XEX\n"),
            std::string::npos);
  EXPECT_EQ(put.out.find("ok.com: named"), std::string::npos) << "unchanged names aren't told";
  const std::string listing = Cli({"IMG", "ls"}).out;
  for (const char* row : {"STARRAID XEX", "A1942    XEX", "STARRAI1 XEX", "OK       COM"}) {
    EXPECT_NE(listing.find(row), std::string::npos) << row << "\n" << listing;
  }
  // --as names the file exactly, --dos-names or not.
  const CliRun as = Cli({"IMG", "put", "--dos-names", "--as", "GAME-1.XEX", src + "/ok.com"});
  // GAME-1 has a hyphen that the option would otherwise drop, so finding it in the listing shows
  // that --as goes first.
  EXPECT_EQ(as.status, 0) << as.err;
  EXPECT_EQ(as.out.find("named"), std::string::npos) << as.out;
  EXPECT_NE(Cli({"IMG", "ls"}).out.find("GAME-1   XEX"), std::string::npos);
  // A name with nothing DOS can keep fails before anything changes.
  WriteHostFile(src + "/--.xex", Ramp(5));
  const auto before = ReadHostFile(image);
  // ok.com comes first on the command line but must not be stored either: all names are settled
  // before the first file goes in.
  EXPECT_EQ(Cli({"IMG", "put", "--dos-names", src + "/ok.com", src + "/--.xex"}).status, 1);
  EXPECT_EQ(ReadHostFile(image), before);
  // Removed again, because pack would skip it and end with status 1.
  std::filesystem::remove(src + "/--.xex");

  // The same folder through pack, which has to come to the same four names as put did.
  const CliRun pack = Cli({"pack", src, "DIR/p.atr", "--format", "sd", "--dos-names"});
  EXPECT_EQ(pack.status, 0) << pack.err;
  EXPECT_NE(pack.out.find("named STARRAI1.XEX instead of STARRAID.XEX"), std::string::npos)
      << pack.out;
  const std::string packed = Cli({"DIR/p.atr", "ls"}).out;
  for (const char* row : {"STARRAID XEX", "A1942    XEX", "STARRAI1 XEX", "OK       COM"}) {
    EXPECT_NE(packed.find(row), std::string::npos) << row << "\n" << packed;
  }
}

TEST_F(CliTest, Dos25HasNoSubdirectories) {
  // Fixture 1 is the DOS 2.5 volume. The exact text shows that mkdir refuses because of the kind
  // of volume, before it comes to a question about the name.
  WriteHostFile(image, BaseImage(1));
  const CliRun run = Cli({"IMG", "mkdir", "GAMES"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "veltor-cli: a DOS 2.5 volume has no subdirectories\n");
}

TEST_F(CliTest, DiskFullTruncatesAndFails) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  // Uses up the free sectors below 716. Those left from there on are too few for new.txt, whose
  // 1000 bytes need 8 sectors of 125.
  for (int s = FindFreeSector(d.vs(), 4); s >= 0 && s < 716; s = FindFreeSector(d.vs(), s + 1)) {
    MarkSector(d.vs(), s, false);
  }
  SaveVolumeOrEnd(d.vs());
  WriteHostFile(image, d.Bytes());
  const CliRun run = Cli({"IMG", "put", "DIR/new.txt", "DIR/a128.dat"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Error: Atari disk is full.\nFile 'NEW     TXT' ("), std::string::npos)
      << run.err;
  // The start of the file stays on the disk, so the user has to be told that the entry isn't
  // complete; the exit status alone wouldn't say so.
  EXPECT_NE(run.err.find("NEW.TXT holds only the start of"), std::string::npos) << run.err;
  // Without --yes the first failure ends the run, and a cut file counts as a failure.
  EXPECT_EQ(run.out, "") << "the second file is not imported";
}

// A replace on a volume that can't hold both: too big even in the old
// file's place is refused; one that fits there needs --yes.
TEST_F(CliTest, ReplaceThatCantKeepTheOldFile) {
  MountedDisk d;
  d.Open(BaseImage());
  // Two free sectors; A128.DAT holds two more.
  for (int s = FindFreeSector(d.vs(), 4), kept = 0; s >= 0; s = FindFreeSector(d.vs(), s + 1)) {
    // The first two free sectors are passed over and all others marked used. With the two of
    // A128.DAT that makes four, so 4 * 125 = 500 bytes fit only in the old file's place and 625
    // bytes don't fit at all.
    if (kept++ >= 2) MarkSector(d.vs(), s, false);
  }
  SaveVolumeOrEnd(d.vs());
  // Kept so that every row starts from the same nearly full volume and a refused replace can be
  // compared byte for byte.
  const std::vector<uint8_t> full = d.Bytes();
  const std::string host = dir.File("a128.dat");
  // Without --yes this one line is all that is printed: it explains the refusal and names the way
  // to go ahead.
  const std::string noRoom =
      "veltor-cli: " + host + " was not imported: there is not room to keep 'A128.DAT' until the "
      "new file is written, and if the copy fails midway both are lost (--yes goes ahead)\n";
  const std::string diskFull =
      "veltor-cli: Error: Atari disk is full.\nFile isn't imported to Atari disk.\n";
  // With --yes the question itself is shown, since the user should see what was agreed to, and the
  // replace then goes on.
  const std::string question =
      "veltor-cli: Import warning: There is not room to keep 'A128.DAT' until the new file is written. If "
      "the copy fails midway both are lost. Replace anyway?\n";
  const struct {
    std::vector<std::string> args;
    size_t size;
    int status;
    std::string out, err;
  } kCases[] = {
      {{"IMG", "put", "--replace", "DIR/a128.dat"}, 4 * 125, 1, "", noRoom},
      {{"--yes", "IMG", "put", "--replace", "DIR/a128.dat"}, 4 * 125, 0,
       host + " -> A128.DAT (4 sectors), replacing the old A128.DAT (2 sectors)\n", question},
      {{"IMG", "put", "--replace", "DIR/a128.dat"}, 5 * 125, 1, "",
       diskFull + "veltor-cli: " + host + " was not imported\n"},
      {{"--yes", "IMG", "put", "--replace", "DIR/a128.dat"}, 5 * 125, 1, "",
       diskFull + "veltor-cli: " + host + " was not imported\n"},
  };
  for (const auto& c : kCases) {
    const std::string what = ::testing::PrintToString(c.args) + " " + std::to_string(c.size);
    WriteHostFile(image, full);
    // Written for each row, because the size of the host file is what decides between the two
    // outcomes.
    WriteHostFile(host, Ramp(c.size, 7));
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_EQ(run.out, c.out) << what;
    EXPECT_EQ(run.err, c.err) << what;
    // A refusal must come before the old file is touched, so the image has to be identical. After
    // a success the new bytes must be there in full.
    if (c.status != 0) {
      EXPECT_EQ(ReadHostFile(image), full) << what << ": the image is unchanged";
    } else {
      EXPECT_EQ(Export(*Mounted(), "A128    DAT"), Ramp(c.size, 7)) << what;
    }
  }
}

TEST_F(CliTest, MissingConfigurationEndsLikeTheGui) {
  // A copy of the program in a folder without veltor.cfg.
  const std::string program = dir.File("veltor-cli");
  // Only the program is copied. It looks for veltor.cfg in its own folder, and the message below
  // names that path.
  WriteHostFile(program, ReadHostFile(kCli));
  // The copy was written as a plain data file, so it needs the execute bit before it can be
  // started.
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const auto before = ReadHostFile(image);
  const CliRun run = Cli({"IMG", "ls"}, program);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "veltor-cli: Fatal Error: Error: Can't read " + dir.path() + "/veltor.cfg\n");
  // The program ends before the command begins, so there is no listing, and the image stays as it
  // was.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadHostFile(image), before);
}

TEST_F(CliTest, RealImages) {
  const std::string fixture = std::string(VELTOR_SHARED_FIXTURES) + "/dos_ed_test2.atr";
  struct stat st;
  // The shared fixtures may not be present where the tests run; the test is then skipped rather
  // than failed.
  if (stat(fixture.c_str(), &st) != 0) GTEST_SKIP() << "shared fixtures not found";
  WriteHostFile(image, ReadHostFile(fixture));
  const CliRun ls = Cli({"IMG", "ls"});
  EXPECT_EQ(ls.status, 0);
  EXPECT_NE(ls.out.find("BZ256    DAT   003\n53 files, 199/1010 sec (M/2.5)\n"), std::string::npos)
      << ls.out;
  const CliRun get = Cli({"IMG", "get", "A1024.DAT", "-"});
  EXPECT_EQ(get.status, 0);
  ASSERT_EQ(get.out.size(), 1024u);
  // The length 9 is needed because the text contains a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(get.out.substr(0, 9), std::string("A1024  \0A", 9));
}

TEST_F(CliTest, TextConversionOnPutAndGet) {
  // Holds both kinds of line end and a tab, the characters the conversion changes.
  const std::string host = "HELLO\r\nWORLD\n\tX";
  WriteHostFile(dir.File("t.txt"), std::vector<uint8_t>(host.begin(), host.end()));
  ASSERT_EQ(Cli({"IMG", "put", "--text", "DIR/t.txt"}).status, 0);
  // CR LF and a lone LF each become the single byte 0x9B, and the tab becomes 0x7F.
  const std::string atari = "HELLO\x9BWORLD\x9B\x7FX";
  EXPECT_EQ(Cli({"IMG", "get", "T.TXT", "-"}).out, atari) << "stored as Atari text";
  // The way back writes LF for every line end, so the CR of the first line is not restored: the
  // round trip keeps the lines, not the exact bytes.
  EXPECT_EQ(Cli({"IMG", "get", "--text", "T.TXT", "-"}).out, "HELLO\nWORLD\n\tX");
  // Once more into a host file, which has to get the same conversion as standard output.
  ASSERT_EQ(Cli({"IMG", "get", "--text", "T.TXT", "DIR/back.txt"}).status, 0);
  const std::vector<uint8_t> back = ReadHostFile(dir.File("back.txt"));
  EXPECT_EQ(std::string(back.begin(), back.end()), "HELLO\nWORLD\n\tX");
}

// Every regular file under `root`, by relative path, with its bytes;
// folders as "name/" with no bytes.
std::map<std::string, std::vector<uint8_t>> Tree(const std::string& root) {
  std::map<std::string, std::vector<uint8_t>> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // Relative paths make the trees of two different folders comparable.
    const std::string rel = std::filesystem::relative(e.path(), root).string();
    if (e.is_directory()) {
      // The slash marks a folder, so an empty one counts as well, and a file in place of a folder
      // makes a difference.
      tree[rel + "/"] = {};
    } else {
      tree[rel] = ReadHostFile(e.path().string());
    }
  }
  return tree;
}

TEST_F(CliTest, NewPackExtractRoundTripOnEveryFormat) {
  // The last field says whether the format can hold folders; the ed row makes a DOS 2.5 volume,
  // which can't.
  const struct {
    std::vector<std::string> format;
    const char* image;
    bool subdirectories;
  } kCases[] = {
      {{"--format", "sd"}, "sd.atr", true},
      {{"--format", "sd"}, "sd.xfd", true},
      {{"--format", "ed"}, "ed.atr", false},
      {{"--format", "dd"}, "dd.atr", true},
      {{"--format", "big", "--sectors", "3000"}, "big.atr", true},
  };
  for (const auto& c : kCases) {
    // A new folder for each row, so that the search for stray files at the end sees what this row
    // left and nothing else.
    TempDir work;
    const std::string src = work.File("src");
    std::filesystem::create_directories(src);
    // Sizes around the ends of 128- and 256-byte sectors, an empty file, and
    // one that needs more than 1023 sectors' worth of numbering on big.
    const std::vector<std::pair<std::string, size_t>> files = {
        {"EMPTY.DAT", 0}, {"ONE", 1}, {"S125.BIN", 125}, {"S126.BIN", 126},
        {"S253.BIN", 253}, {"S254.BIN", 254}, {"TEXT.TXT", 5000}, {"BIG.COM", 60000}};
    int seed = 0;
    // A sector holds 125 data bytes on 128-byte volumes and 253 on 256-byte ones, so each pair of
    // sizes fills one sector and then needs a second. The seed differs from file to file, so files
    // that were mixed up would be noticed.
    for (const auto& [name, size] : files) WriteHostFile(src + "/" + name, Ramp(size, ++seed));
    // On a volume without subdirectories pack would skip the folders and end with status 1, so
    // they are made only where they fit.
    if (c.subdirectories) {
      // Two levels deep, plus an empty folder with an extension, which has to come back even
      // though no file leads to it.
      std::filesystem::create_directories(src + "/GAMES/ARCADE");
      std::filesystem::create_directories(src + "/EMPTYDIR.X");
      WriteHostFile(src + "/GAMES/PAC.COM", Ramp(3000, 9));
      WriteHostFile(src + "/GAMES/ARCADE/DEEP.DAT", Ramp(700, 10));
    }
    const std::string img = work.File(c.image);
    std::vector<std::string> pack{"pack", src, img};
    pack.insert(pack.end(), c.format.begin(), c.format.end());
    const CliRun packed = Cli(pack);
    EXPECT_EQ(packed.status, 0) << c.image << "\n" << packed.err;
    // An empty stderr means that nothing was skipped.
    EXPECT_EQ(packed.err, "") << c.image;
    const CliRun check = Cli({"check", img});
    // The volume is checked before extracting, so a fault in the map is told apart from one in the
    // files.
    EXPECT_EQ(check.status, 0) << c.image << "\n" << check.out;

    const std::string out = work.File("out");
    const CliRun extracted = Cli({"extract", img, out});
    EXPECT_EQ(extracted.status, 0) << c.image << "\n" << extracted.err;
    // Compares names, folders and contents in one step; a missing, extra or altered file makes the
    // maps differ.
    EXPECT_EQ(Tree(out), Tree(src)) << c.image;
    // Nothing was left beside the image.
    EXPECT_EQ(Tree(work.path()).count(std::string(c.image)), 1u);
    // Temporary files would lie next to the image or in the two folders; only the image, src and
    // out may be there.
    for (const auto& [name, bytes] : Tree(work.path())) {
      EXPECT_EQ(name.find(".XXXXXX"), std::string::npos) << name;
      EXPECT_TRUE(name == c.image || name.rfind("src", 0) == 0 || name.rfind("out", 0) == 0)
          << c.image << ": stray " << name;
    }
  }
}

TEST_F(CliTest, NewNeverReplacesALinkWithoutForce) {
  // The link leads nowhere, so a test that follows links would find no file and go on to create
  // one.
  ASSERT_EQ(symlink("nowhere.atr", dir.File("link.atr").c_str()), 0);
  const CliRun run = Cli({"new", "DIR/link.atr", "--format", "dd"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "veltor-cli: " + dir.File("link.atr") + " already exists (--force replaces it)\n");
  // readlink writes no terminating zero. The zeroed array and the size less one keep the text
  // terminated.
  char target[64] = {};
  ASSERT_GT(readlink(dir.File("link.atr").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "nowhere.atr");
  // Nothing may be created at the far end of the link, neither by the refused run nor, below, by
  // the one with --force.
  EXPECT_FALSE(Exists("nowhere.atr"));
  // With --force the link itself is replaced, never its target.
  EXPECT_EQ(Cli({"new", "DIR/link.atr", "--format", "dd", "--force"}).status, 0);
  EXPECT_FALSE(IsLink(dir.File("link.atr")));
  EXPECT_FALSE(Exists("nowhere.atr"));
}

TEST_F(CliTest, PackReportsWhatItSkips) {
  const std::string src = dir.File("src");
  std::filesystem::create_directories(src + "/SUB");
  WriteHostFile(src + "/a.txt", Ramp(10));
  WriteHostFile(src + "/A.TXT", Ramp(20));  // the same Atari name
  WriteHostFile(src + "/.profile", Ramp(5));  // no name part
  // A link to a file beside it: even when the target is harmless and in the same folder, pack
  // doesn't follow it.
  ASSERT_EQ(symlink("a.txt", (src + "/LINK").c_str()), 0);
  // The ed format is DOS 2.5, so SUB is left out as well, which makes four reasons to skip in one
  // run.
  const CliRun ed = Cli({"pack", src, "DIR/ed.atr", "--format", "ed"});
  EXPECT_EQ(ed.status, 1);
  // The messages come in byte order of the names: '.' before capitals, and capitals before small
  // letters.
  EXPECT_EQ(ed.err,
            "veltor-cli: skipped " + src + "/.profile: its name has nothing an Atari name can keep\n"
            "veltor-cli: skipped " + src + "/LINK: not a plain file or folder (links are not followed)\n"
            "veltor-cli: skipped " + src + "/SUB/: a DOS 2.5 volume has no subdirectories\n"
            "veltor-cli: skipped " + src + "/a.txt: it becomes A.TXT, as an earlier name did\n");
  EXPECT_NE(ed.out.find("packed into " + dir.File("ed.atr") + ": 1 file in 0 folders; skipped 4"),
            std::string::npos)
      << ed.out;
  // A.TXT sorts before a.txt, so the file of 20 bytes gets the name and the one of 10 bytes is
  // skipped.
  const std::vector<uint8_t> last = Ramp(20);  // of the two A.TXT, the first in order
  EXPECT_EQ(Cli({"get", "DIR/ed.atr", "A.TXT", "-"}).out, std::string(last.begin(), last.end()));

  // Made inside its own folder, the image doesn't pack itself.
  const CliRun inside = Cli({"pack", src, src + "/in.atr", "--format", "dd"});
  EXPECT_EQ(inside.status, 1);
  // The image lies in the folder being packed. It must be passed over without a message and must
  // not appear in its own listing.
  EXPECT_EQ(inside.err.find("in.atr"), std::string::npos) << inside.err;
  EXPECT_EQ(Cli({"ls", src + "/in.atr"}).out.find("IN "), std::string::npos);
  // Removed so that the later runs on this folder don't meet it as a file to pack.
  std::filesystem::remove(src + "/in.atr");

  // An existing image is replaced only with --force.
  const auto before = ReadHostFile(dir.File("ed.atr"));
  EXPECT_EQ(Cli({"pack", src, "DIR/ed.atr", "--format", "sd"}).status, 1);
  EXPECT_EQ(ReadHostFile(dir.File("ed.atr")), before);
  // Status 1 again, but for another reason: the image is replaced this time, and the names that
  // can't be packed are still skipped. The listing shows (S), the single density volume, in place
  // of the earlier one.
  EXPECT_EQ(Cli({"pack", src, "DIR/ed.atr", "--format", "sd", "--force"}).status, 1);
  EXPECT_EQ(Cli({"ls", "DIR/ed.atr"}).out.find("(S)") != std::string::npos, true);
}

// A one-byte NOEXT in the root, in GAMES and in ABCDEFGH.XYZ, each entry
// counting one sector more than its chain has.
std::vector<uint8_t> NoExtensionImage() {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  // Imports a one-byte file into the current directory, then writes its entry again with a sector
  // count of 2 where the chain has 1. That gives check something to report in every directory.
  const auto putNoExt = [&d] {
    ImportHostFile(d.disk, d.HostFile("noext", Ramp(1)));
    int freeSlot;
    const int slot = FindEntry(d.disk, "NOEXT      ", freeSlot);
    const DirEntry e = ReadDirEntry(d.vs(), slot);
    d.PutEntry(slot, e.flags, static_cast<uint16_t>(e.sectorCount + 1), e.startSector,
               e.atariName);
    // Saves what the import and the changed entry left in memory, before the caller moves to
    // another directory.
    SaveVolumeOrEnd(d.vs());
  };
  putNoExt();
  for (const auto& [name, ext] : {std::pair{"GAMES", ""}, std::pair{"ABCDEFGH", "XYZ"}}) {
    // The queued answer names the next directory: one without an extension and one that fills all
    // 11 characters.
    d.ui.makeDirAnswers.push_back({DialogResult::kOk, name, ext});
    MakeDirectory(d.disk);
    int freeSlot;
    EnterDirectory(d.disk, FindEntry(d.disk, FormatAtariName(name, ext), freeSlot));
    putNoExt();
    // Back in the root, so the second directory is made beside GAMES and not inside it.
    LeaveDirectory(d.disk);
  }
  return d.Bytes();
}

// Every command names an entry as NAME.EXT with the dot always, and a
// directory in a path as the window's path text does; the host files keep
// their names: extract's without the dot, get's with it.
TEST_F(CliTest, OneNameFormInEveryCommand) {
  WriteHostFile(image, NoExtensionImage());
  const std::string out = dir.File("out");
  // A scan of the whole image tells the path of each file. Directories appear there without a dot,
  // ABCDEFGH.XYZ as ABCDEFGHXYZ, while a file keeps its dot even without an extension.
  const ChildResult scan = RunChild({kCli, "scan", "--json", "--files", image}, dir.path());
  for (const char* path : {"NOEXT.", "GAMES/NOEXT.", "ABCDEFGHXYZ/NOEXT."}) {
    EXPECT_NE(scan.out.find("{\"path\": \"" + std::string(path) + "\""), std::string::npos)
        << path << "\n" << scan.out;
  }
  const struct {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;  // each a line of stdout or stderr
    std::vector<std::string> hostFiles;
  } kCases[] = {
      {{"extract", "IMG", out},
       0,
       {"NOEXT. -> " + out + "/NOEXT (1 byte)",
        "GAMES/NOEXT. -> " + out + "/GAMES/NOEXT (1 byte)",
        "ABCDEFGHXYZ/NOEXT. -> " + out + "/ABCDEFGH.XYZ/NOEXT (1 byte)"},
       {"out/NOEXT", "out/GAMES/NOEXT", "out/ABCDEFGH.XYZ/NOEXT"}},
      {{"check", "IMG"},
       1,
       {"NOEXT.: the entry says 2 sectors, the chain has 1",
        "GAMES/NOEXT.: the entry says 2 sectors, the chain has 1",
        "ABCDEFGHXYZ/NOEXT.: the entry says 2 sectors, the chain has 1"},
       {}},
      {{"info", "IMG", "NOEXT"}, 0, {"NOEXT.: 1 byte, 2 sectors from sector 4, flags $42"}, {}},
      {{"info", "IMG", "GAMES"}, 0, {"GAMES.: subdirectory, sectors 5-12"}, {}},
      {{"get", "IMG", "--dir", "ABCDEFGH.XYZ", "NOEXT", "DIR/"},
       0,
       {"NOEXT. -> " + dir.File("") + "NOEXT. (1 byte)"},
       {"NOEXT."}},
      {{"rm", "IMG", "--dir", "GAMES", "NOEXT"}, 0, {"deleted NOEXT."}, {}},
  };
  for (const auto& c : kCases) {
    const CliRun run = Cli(c.args);
    const std::string what = c.args[0] + " " + c.args.back();
    EXPECT_EQ(run.status, c.status) << what << "\n" << run.err;
    // The newline in front lets the very first line match the same pattern as the later ones.
    const std::string all = "\n" + run.out + run.err;
    for (const std::string& line : c.lines) {
      // A line may stand alone or follow a prefix such as the program's name, but it has to run to
      // the end of its line.
      const bool found = all.find("\n" + line + "\n") != std::string::npos ||
                         all.find(": " + line + "\n") != std::string::npos;
      EXPECT_TRUE(found) << what << ": " << line << "\n" << all;
    }
    // Each file holds one byte, so this mainly tests that it exists under exactly that host name.
    for (const std::string& f : c.hostFiles) EXPECT_EQ(ReadHostFile(dir.File(f)), Ramp(1)) << f;
  }
}

TEST_F(CliTest, ExtractNeverOverwritesNorFollowsLinks) {
  const std::string out = dir.File("out");
  std::filesystem::create_directories(out);
  // Three bytes instead of 128, so an overwritten file would be noticed at once.
  WriteHostFile(out + "/A128.DAT", Ramp(3));  // already there
  WriteHostFile(dir.File("victim"), Ramp(4));
  // A link under the name of a file in the image. Writing to it would change victim, which lies
  // outside the folder.
  ASSERT_EQ(symlink(dir.File("victim").c_str(), (out + "/A256.DAT").c_str()), 0);
  const CliRun run = Cli({"extract", "IMG", out});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("skipped A128.DAT: " + out + "/A128.DAT already exists"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("skipped A256.DAT: " + out + "/A256.DAT already exists"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("skipped LOOP.DAT: its sector chain is damaged"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadHostFile(out + "/A128.DAT"), Ramp(3));
  EXPECT_EQ(ReadHostFile(dir.File("victim")), Ramp(4));
  // LOOP.DAT fails while it is being read, and what was written up to then must not stay behind as
  // if it were the file.
  EXPECT_FALSE(Exists("out/LOOP.DAT")) << "no partial file";
  // The skipped files don't stop the run: the subdirectory is still extracted, which gives one
  // file and three skipped.
  EXPECT_EQ(ReadHostFile(out + "/GAMES/PAC.COM"), Ramp(300, 2));
  EXPECT_NE(run.out.find("extracted 1 file in 1 folder; skipped 3"), std::string::npos) << run.out;
}

TEST_F(CliTest, CheckFixBacksUpAndRepairsTheMap) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  d.PutFile(0, "A       DAT", {10, 11, 12}, 100, 'a');
  // Two opposite kinds of damage. The file takes 3 of 707 sectors, which leaves 704 free; sector
  // 11 marked free adds one and sectors 40 and 41 take two away, so the counter says 703.
  MarkSector(d.vs(), 11, true);                      // in use, marked free
  for (int s : {40, 41}) MarkSector(d.vs(), s, false);  // used, owned by nothing
  SaveVolumeOrEnd(d.vs());
  WriteHostFile(image, d.Bytes());
  const auto damaged = ReadHostFile(image);

  const CliRun check = Cli({"check", "IMG"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out,
            "A.DAT: sector 11 in use but marked free\n"
            "sectors 40-41 marked used, but nothing owns them\n"
            "DOS 2.0S, 1 file, 0 subdirectories, 703 free sectors: 2 problems\n");
  EXPECT_EQ(ReadHostFile(image), damaged) << "check alone changes nothing";

  const CliRun fix = Cli({"check", "IMG", "--fix"});
  // Status 0 although there was damage: with --fix the status tells of the state after the repair.
  // The counter is back at 704.
  EXPECT_EQ(fix.status, 0) << fix.err;
  EXPECT_NE(fix.out.find("rebuilt the bitmap and free counters (the old image is " + image +
                         ".bak)\nDOS 2.0S, 1 file, 0 subdirectories, 704 free sectors: clean\n"),
            std::string::npos)
      << fix.out;
  // The backup has to be the image as it was before the repair, byte for byte, damage included.
  EXPECT_EQ(ReadHostFile(image + ".bak"), damaged);
  // Only the map was rebuilt; the three sectors still give their 100 bytes each.
  EXPECT_EQ(Export(*Mounted(), "A       DAT"), std::vector<uint8_t>(300, 'a'));

  // A second repair never replaces the backup.
  WriteHostFile(image, damaged);
  // The damaged image is back in place but the first backup is still there. The repair must refuse
  // before it writes anything, or the only copy of the older state would be lost.
  const CliRun again = Cli({"check", "IMG", "--fix"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find(".bak already exists; move it away first"), std::string::npos) << again.err;
  EXPECT_EQ(ReadHostFile(image), damaged);
}

TEST_F(CliTest, CheckFixLeavesAFileInTheVtocAlone) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  // The entry claims sector 360, so rebuilding the map would change the contents of V.DAT.
  d.PutEntry(0, kFlagNewFile, 1, 360, "V       DAT");  // the VTOC read as a file
  MarkSector(d.vs(), 40, false);                       // and map damage to repair
  SaveVolumeOrEnd(d.vs());
  WriteHostFile(image, d.Bytes());
  const auto before = ReadHostFile(image);
  const CliRun fix = Cli({"check", "IMG", "--fix"});
  // The map damage could be repaired on its own, yet the whole repair is refused, since there is
  // no way to write the map without writing into the file.
  EXPECT_EQ(fix.status, 1);
  EXPECT_NE(fix.out.find("V.DAT shares 1 sector with the VTOC (first: 360)"), std::string::npos)
      << fix.out;
  EXPECT_EQ(fix.err,
            "veltor-cli: not repaired: a file or directory lies in VTOC sectors, and writing the "
            "VTOC would change it\n");
  EXPECT_EQ(ReadHostFile(image), before);
  // Refused before the backup is made, so no stray copy is left either.
  EXPECT_FALSE(Exists("disk.atr.bak"));
}

// --fix exits 0 only when the check after the repair is clean.
TEST_F(CliTest, CheckFixExitStatusFollowsTheCheckAfterTheRepair) {
  // Each row builds a damaged image and gives the output of check before the repair and the end of
  // the output after it.
  const struct {
    const char* name;
    std::function<std::vector<uint8_t>()> image;
    const char* before;  // check's output
    int status;          // --fix's exit status
    const char* after;   // the end of --fix's output
  } kCases[] = {
      {"a loop and a wrong counter",
       [] {
         MountedDisk d;
         d.Open(BaseImage());
         // The bitmap has 707 - 18 = 689 free sectors, so 600 is a counter the repair can correct.
         // The loop of LOOP.DAT stays, which is why this row still ends with 1.
         d.vs().freeLower = 600;
         SaveVolumeOrEnd(d.vs());
         return d.Bytes();
       },
       "LOOP.DAT: sector chain loops: sector 101 links back to 100\n"
       "the VTOC counts 600 free sectors, the bitmap has 689\n"
       "MyDOS, 4 files, 1 subdirectory, 600 free sectors: 2 problems\n",
       1,
       "LOOP.DAT: sector chain loops: sector 101 links back to 100\n"
       "MyDOS, 4 files, 1 subdirectory, 689 free sectors: 1 problem\n"},
      {"DOS 2.5 sector 720 marked free",
       [] {
         MountedDisk d;
         d.Open(StandardFixtures()[1]);
         // A set bit means free. Sector 720 lies between the two ranges the counters cover, so the
         // totals are right and only the bit itself is wrong.
         d.vs().vtocBuffer[BitmapByteIndex(720)] |= BitmapMask(720);
         SaveVolumeOrEnd(d.vs());
         return d.Bytes();
       },
       "sector 720 is marked free, but sector 1024 counts only the sectors above it: DOS 2.5 "
       "would hand it out and that count would wrap\n"
       "DOS 2.5, 0 files, 0 subdirectories, 1010 free sectors: 1 problem\n",
       0, ")\nDOS 2.5, 0 files, 0 subdirectories, 1010 free sectors: clean\n"},
  };
  for (const auto& c : kCases) {
    // Each row needs its own image and no backup from the row before, as an existing one would
    // stop the repair.
    WriteHostFile(image, c.image());
    ::unlink((image + ".bak").c_str());
    const CliRun check = Cli({"check", "IMG"});
    EXPECT_EQ(check.status, 1) << c.name;
    EXPECT_EQ(check.out, c.before) << c.name;
    const CliRun fix = Cli({"check", "IMG", "--fix"});
    EXPECT_EQ(fix.status, c.status) << c.name << ": " << fix.err;
    EXPECT_TRUE(Exists("disk.atr.bak")) << c.name;
    // Only the end is compared, because the start repeats the findings and names the backup by a
    // path that differs from run to run.
    const std::string tail = c.after;
    EXPECT_TRUE(fix.out.size() >= tail.size() &&
                fix.out.compare(fix.out.size() - tail.size(), tail.size(), tail) == 0)
        << c.name << ": " << fix.out;
  }
}

TEST_F(CliTest, InfoShowsBinaryLoadSegments) {
  // $2000-$2003 code, then RUNAD = $2000.
  const std::vector<uint8_t> xex = {0xFF, 0xFF, 0x00, 0x20, 0x03, 0x20, 1,    2,
                                    3,    4,    0xE0, 0x02, 0xE1, 0x02, 0x00, 0x20};
  // Two marker bytes, then a segment of 4 address and 4 data bytes and one of 4 and 2, which makes
  // 16 bytes in one sector.
  WriteHostFile(dir.File("game.com"), xex);
  ASSERT_EQ(Cli({"IMG", "put", "DIR/game.com"}).status, 0);
  const CliRun info = Cli({"info", "IMG", "GAME.COM"});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("GAME.COM: 16 bytes, 1 sector from sector"), std::string::npos)
      << info.out;
  // Addresses are stored low byte first, so 00 20 03 20 is the range $2000 to $2003.
  EXPECT_NE(info.out.find("$2000  $2003"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("run address $2000"), std::string::npos) << info.out;
}


// Standard input, pipes and FIFOs are read to their end; devices are refused;
// exports go to regular files only. SH runs the rest as a shell line, with
// IMG, DIR and CLI replaced.
TEST_F(CliTest, StreamsInAndRegularFilesOut) {
  // 5000 bytes need 40 sectors, so a stream that was cut short or read in the wrong order would
  // show in the comparison.
  WriteHostFile(dir.File("data.bin"), Ramp(5000, 3));
  // A FIFO is used both ways: put reads it to its end, while get must refuse to write to it
  // instead of waiting for a reader.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const struct {
    std::string line;
    int status;
    const char* err;  // a piece of stderr; nullptr = stderr empty
    const char* atariName;  // the file the run stores, or nullptr: image unchanged
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {"cat DIR/data.bin | CLI IMG put - --as new.bin", 0, nullptr, "NEW     BIN", Ramp(5000, 3)},
      {"cat DIR/data.bin | CLI IMG put /dev/stdin", 0, nullptr, "STDIN      ", Ramp(5000, 3)},
      {"CLI IMG put --as=X.Y - < DIR/data.bin", 0, nullptr, "X       Y  ", Ramp(5000, 3)},
      {"CLI IMG put --as other.bin DIR/new.txt", 0, nullptr, "OTHER   BIN", Ramp(1000, 5)},
      {"CLI IMG put --replace --as A128.DAT DIR/new.txt", 0, nullptr, "A128    DAT",
       Ramp(1000, 5)},
      {"(sleep 0.2; cat DIR/data.bin > DIR/fifo) & CLI IMG put DIR/fifo", 0, nullptr,
       "FIFO       ", Ramp(5000, 3)},
      // Waiting for the FIFO's writer, put holds no lock: another run changes the image.
      {"timeout 10 CLI IMG put DIR/fifo & sleep 0.5; CLI IMG rm A256.DAT >/dev/null; "
       "cat DIR/data.bin > DIR/fifo; wait $!",
       0, nullptr, "FIFO       ", Ramp(5000, 3)},
      {"printf 'A\\nB' | CLI IMG put --text - --as T.TXT", 0, nullptr, "T       TXT",
       {'A', 0x9B, 'B'}},
      {"printf '' | CLI IMG put - --as EMPTY", 0, nullptr, "EMPTY      ", {}},
      {"CLI IMG put /dev/zero", 1, "can't import /dev/zero: it is a device, not a file", nullptr,
       {}},
      {"CLI IMG put -", 2, "put: - (standard input) needs --as NAME.EXT", nullptr, {}},
      // Closed, standard input is never the image opened in its place.
      {"CLI IMG put - --as X <&-", 1, "can't import -: it is a device, not a file", nullptr, {}},
      {"CLI IMG put --as X DIR/new.txt DIR/data.bin", 2, "put --as takes one HOSTFILE", nullptr,
       {}},
      {"CLI IMG put --as 'A*.B' DIR/new.txt", 2, "an Atari name has no character '*'", nullptr,
       {}},
      {"CLI IMG put --as .B DIR/new.txt", 2, "the name part is empty", nullptr, {}},
      {"CLI IMG put --as X/Y DIR/new.txt", 2, "--as 'X/Y': an Atari name has no character '/'",
       nullptr, {}},
      {"CLI IMG put --as A128.DAT DIR/new.txt", 1, "A128.DAT already exists", nullptr, {}},
      {"timeout 10 CLI IMG get A128.DAT DIR/fifo", 1, "Error: Error while saving file", nullptr,
       {}},
      {"CLI IMG get A128.DAT /dev/null", 1, "Error: Error while saving file '/dev/null'.",
       nullptr, {}},
  };
  for (const auto& c : kCases) {
    WriteHostFile(image, BaseImage());
    const auto before = ReadHostFile(image);
    std::string line = c.line;
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"CLI", kCli}, {"IMG", image}, {"DIR/", dir.path() + "/"}}) {
      // The search goes on behind the inserted text, so a path that contains the token itself
      // isn't expanded a second time.
      for (size_t at = line.find(from); at != std::string::npos;
           at = line.find(from, at + to.size())) {
        line.replace(at, from.size(), to);
      }
    }
    // A shell is needed for the pipes, redirections and background jobs. The status is that of the
    // line's last command, so each row is written to end with the one that matters.
    const CliRun run = RunProgram("/bin/sh", {"-c", line}, dir);
    EXPECT_EQ(run.status, c.status) << c.line << "\n" << run.err;
    if (c.err) {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << c.line << "\nstderr: " << run.err;
    } else {
      EXPECT_EQ(run.err, "") << c.line;
    }
    // Rows without a stored name are refusals, and for them the image must be unchanged.
    if (!c.atariName) {
      EXPECT_EQ(ReadHostFile(image), before) << c.line;
      continue;
    }
    auto d = Mounted();
    int freeSlot;
    // Asserted on its own because one row stores an empty file: comparing bytes alone couldn't
    // tell it from a missing one.
    ASSERT_GE(FindEntry(d->disk, c.atariName, freeSlot), 0) << c.line;
    EXPECT_EQ(ReadEntryBytes(d->disk, FindEntry(d->disk, c.atariName, freeSlot)), c.bytes)
        << c.line;
  }
}


TEST_F(CliTest, WildcardGetNumbersClashingHostNames) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  // The slash and the backslash can't stay in a host name and become '_', so all three entries
  // want to be A_B.C. Sizes 4, 5 and 6 tell them apart.
  d.PutFile(0, "A_B     C  ", {4}, 4);
  d.PutFile(1, "A/B     C  ", {5}, 5);
  d.PutFile(2, "A\\B     C  ", {6}, 6);
  WriteHostFile(image, d.Bytes());
  const std::string out = dir.File("out");
  std::filesystem::create_directories(out);
  // Numbers avoid only the names given out in the same run. A file from earlier doesn't count, so
  // the first entry overwrites it.
  WriteHostFile(out + "/A_B.C", Ramp(1));  // an older file is overwritten, as by get
  const CliRun run = Cli({"IMG", "get", "*.C", "DIR/out"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The numbers follow the order of the directory, and each line shows the Atari name beside the
  // host name it led to.
  EXPECT_EQ(run.out, "A_B.C -> " + out + "/A_B.C (4 bytes)\n"
                     "A/B.C -> " + out + "/A_B (2).C (5 bytes)\n"
                     "A\\B.C -> " + out + "/A_B (3).C (6 bytes)\n");
  EXPECT_EQ(ReadHostFile(out + "/A_B.C"), std::vector<uint8_t>(4, 'x'));
  EXPECT_EQ(ReadHostFile(out + "/A_B (2).C"), std::vector<uint8_t>(5, 'x'));
  EXPECT_EQ(ReadHostFile(out + "/A_B (3).C"), std::vector<uint8_t>(6, 'x'));
}


// get replaces a host file only once the whole file is out, keeping its
// permission bits. A link the user names is followed; one planted in a
// folder under a file's name is skipped, never written through.
TEST_F(CliTest, GetReplacesAHostFileOnlyOnceTheWholeFileIsOut) {
  const std::string keep = dir.File("keep.bin");
  // These bytes occur in no file of the image, so it is plain whether the old file or a new one is
  // there.
  WriteHostFile(keep, Ramp(40, 9));
  ASSERT_EQ(::chmod(keep.c_str(), 0640), 0);
  // LOOP.DAT breaks off only after some sectors have been read, the case in which writing straight
  // into the target would have destroyed it.
  const CliRun loop = Cli({"IMG", "get", "LOOP.DAT", "DIR/keep.bin"});
  EXPECT_EQ(loop.status, 1);
  EXPECT_NE(loop.err.find("Error: Error while saving file '" + keep + "'."), std::string::npos)
      << loop.err;
  EXPECT_EQ(ReadHostFile(keep), Ramp(40, 9)) << "the old file stays whole";

  const CliRun whole = Cli({"IMG", "get", "A128.DAT", "DIR/keep.bin"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(ReadHostFile(keep), Ramp(128));
  struct stat st;
  ASSERT_EQ(::stat(keep.c_str(), &st), 0);
  // The new file takes the place of the old one, so its permission bits have to be carried over; a
  // file made anew would get the default ones.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ASSERT_EQ(::symlink("keep.bin", dir.File("named").c_str()), 0);
  const CliRun named = Cli({"IMG", "get", "A256.DAT", "DIR/named"});
  EXPECT_EQ(named.status, 0) << named.err;
  // The link is still a link, and the new bytes are in the file it leads to. Replacing the name
  // itself would have turned it into a plain file.
  EXPECT_TRUE(IsLink(dir.File("named")));
  EXPECT_EQ(ReadHostFile(keep), Ramp(256, 1)) << "the file the link leads to";

  const std::string out = dir.File("out");
  std::filesystem::create_directories(out);
  // Here the user names only the folder, so the link under A128.DAT is not something they asked to
  // write to.
  ASSERT_EQ(::symlink(keep.c_str(), (out + "/A128.DAT").c_str()), 0);
  // The rule must hold for a wildcard and for a single name alike, since both put the file into a
  // folder under its own name.
  for (const char* name : {"A*.DAT", "A128.DAT"}) {
    const CliRun planted = Cli({"IMG", "get", name, "DIR/out"});
    EXPECT_EQ(planted.status, 1) << name;
    EXPECT_EQ(planted.err, "veltor-cli: skipped A128.DAT: " + out +
                               "/A128.DAT is not a plain file (links are not followed)\n")
        << name;
    // keep.bin still has the 256 bytes from the step before.
    EXPECT_EQ(ReadHostFile(keep), Ramp(256, 1)) << name << ": nothing written through the link";
  }
  EXPECT_EQ(ReadHostFile(out + "/A256.DAT"), Ramp(256, 1)) << "the wildcard went on";
  // Files being written have names that begin with a dot; none may remain, not even after the
  // export that failed.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    EXPECT_NE(e.path().filename().string()[0], '.') << "staged file left: " << e.path();
  }
}

TEST_F(CliTest, ForceNeverReplacesAnImageInUse) {
  const std::string src = dir.File("src");
  std::filesystem::create_directories(src);
  WriteHostFile(src + "/ONE.DAT", Ramp(10));
  const auto before = ReadHostFile(image);
  // Opened and kept open, so the test can later ask through this descriptor what became of the
  // very file it holds.
  const int held = ::open(image.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // The lock belongs to this open file, so the child, which opens the image itself, meets it as
  // another program's. LOCK_NB makes the test fail at once instead of waiting.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);  // as a running put holds it
  // Both commands that make an image are tried with --force, which allows replacing a file but not
  // one in use.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"new", "IMG", "--format", "dd", "--force"},
        std::vector<std::string>{"pack", src, "IMG", "--format", "dd", "--force"}}) {
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.err, "veltor-cli: can't replace " + image + ": it is in use by another program\n")
        << args[0];
    EXPECT_EQ(run.out, "") << args[0] << ": refused before any file goes in";
    EXPECT_EQ(ReadHostFile(image), before) << args[0];
    struct stat st;
    ASSERT_EQ(::fstat(held, &st), 0);
    // Had another file been renamed over the image, the held one would have lost its last name and
    // the count would be 0.
    EXPECT_EQ(st.st_nlink, 1u) << args[0] << ": the held file is still the image";
  }
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    // The new image is prepared under a hidden name beside the old one, and a refusal has to
    // remove it.
    EXPECT_NE(e.path().filename().string().rfind(".disk.atr.", 0), 0u) << "no staged file left";
  }
  ::close(held);
  // Once the descriptor is closed the lock is gone, and the same command succeeds; so it was the
  // lock that stopped it.
  EXPECT_EQ(Cli({"new", "IMG", "--format", "dd", "--force"}).status, 0);
  EXPECT_NE(ReadHostFile(image), before);
}


TEST_F(CliTest, TheBackupKeepsTheImagesPermissionBits) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  MarkSector(d.vs(), 40, false);  // used, owned by nothing: --fix repairs it
  SaveVolumeOrEnd(d.vs());
  // From owner only to readable by all: the backup must not open a private image to others, nor
  // close a shared one to its group.
  for (const mode_t mode : {0600, 0660, 0644}) {
    // The damage is written again for every mode, since the repair of the round before has removed
    // it and --fix would have nothing to do.
    WriteHostFile(image, d.Bytes());
    ::unlink((image + ".bak").c_str());
    ASSERT_EQ(::chmod(image.c_str(), mode), 0);
    const CliRun fix = Cli({"check", "IMG", "--fix"});
    EXPECT_EQ(fix.status, 0) << fix.err;
    struct stat st;
    ASSERT_EQ(::stat((image + ".bak").c_str(), &st), 0);
    // The bits are compared exactly, so the process's file mode mask must not have taken any away.
    EXPECT_EQ(st.st_mode & 0777, mode);
  }
}

TEST_F(CliTest, LinksNamedOnTheCommandLineAreFollowedLinksInsideAreNot) {
  const std::string src = dir.File("src");
  std::filesystem::create_directories(src + "/SUB");
  WriteHostFile(src + "/ONE.DAT", Ramp(10));
  WriteHostFile(src + "/SUB/TWO.DAT", Ramp(20));
  // A link inside the folder, to be skipped, while the one made next leads to the folder itself
  // and is named by the user.
  ASSERT_EQ(::symlink("ONE.DAT", (src + "/INNER").c_str()), 0);
  ASSERT_EQ(::symlink(src.c_str(), dir.File("srclink").c_str()), 0);
  const CliRun pack = Cli({"pack", "DIR/srclink", "DIR/p.atr", "--format", "sd"});
  // Status 1 comes from INNER alone; the source was reached through its link, as the count of two
  // files in one folder shows.
  EXPECT_EQ(pack.status, 1) << pack.err;
  EXPECT_EQ(pack.err, "veltor-cli: skipped " + dir.File("srclink") +
                          "/INNER: not a plain file or folder (links are not followed)\n");
  EXPECT_NE(pack.out.find(": 2 files in 1 folder; skipped 1"), std::string::npos) << pack.out;

  const std::string out = dir.File("out");
  std::filesystem::create_directories(out);
  ASSERT_EQ(::symlink(out.c_str(), dir.File("outlink").c_str()), 0);
  std::filesystem::create_directories(dir.File("elsewhere"));
  // The target folder already has a link where the subdirectory SUB should go, leading to a folder
  // outside.
  ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), (out + "/SUB").c_str()), 0);
  const CliRun extract = Cli({"extract", "DIR/p.atr", "DIR/outlink"});
  EXPECT_EQ(extract.status, 1);
  // The whole subdirectory is skipped with one message, and TWO.DAT is not mentioned separately.
  EXPECT_EQ(extract.err, "veltor-cli: skipped SUB/: " + dir.File("outlink") +
                             "/SUB exists and isn't a folder\n");
  // ONE.DAT arrived in the real folder through outlink, so the link the user named was followed.
  EXPECT_EQ(ReadHostFile(out + "/ONE.DAT"), Ramp(10));
  // Nothing may have been written through the inner link.
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("elsewhere")));
}

}  // namespace
}  // namespace veltor::test
