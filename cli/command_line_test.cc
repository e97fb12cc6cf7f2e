// veltor-cli as people type it: mistyped words, help per command, the
// volume at a glance, names in capitals or with their directory, images
// known by their header, and the man page and completion kept in step with
// the help.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "cli/usage.h"
#include "dos/entry.h"
#include "dos/subdir.h"
#include "tests/support/child_process.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

const std::string kCli = std::string(VELTOR_BIN_DIR) + "/veltor-cli";

struct CliRun {
  int status = -1;
  std::string out, err;
};

class CommandLineTest : public ::testing::Test {
 public:
  void SetUp() override {
    image = dir.File("disk.atr");
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    d.PutFile(0, "HELLO   BAS", {20}, 5, 'h');
    WriteHostFile(image, d.Bytes());
  }
  // IMG and DIR/ in the arguments stand for the image and the folder.
  CliRun Cli(std::vector<std::string> args) {
    for (auto& a : args) {
      if (a == "IMG") a = image;
      if (a.rfind("DIR/", 0) == 0) a = dir.File(a.substr(4));
    }
    args.insert(args.begin(), kCli);
    const ChildResult r = RunChild(args, dir.path());
    return {r.exitStatus, r.out, r.err};
  }
  static std::string Row(const std::vector<std::string>& args) {
    std::string row;
    for (const auto& a : args) row += a + " ";
    return row;
  }
  TempDir dir;
  std::string image;
};

TEST_F(CommandLineTest, ErrorsNameTheWordAndGuessTheNearestOne) {
  ::mkdir(dir.File("folder.atr").c_str(), 0700);
  const std::string help = "; 'veltor-cli help ls' shows the usage\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } kCases[] = {
      {{"lss", "IMG"}, 2, "unknown command \"lss\"; did you mean ls?\n"},
      {{"IMG", "lss"}, 2, "unknown command \"lss\"; did you mean ls?\n"},
      {{"lss"}, 2, "unknown command \"lss\"; did you mean ls?\n"},
      {{"chek", "IMG"}, 2, "unknown command \"chek\"; did you mean check?\n"},
      {{"help", "inof"}, 2, "unknown command \"inof\"; did you mean info?\n"},
      {{"IMG", "frob"}, 2, "unknown command \"frob\"; 'veltor-cli --help' shows the usage\n"},
      {{"IMG", "ls", "--jsn"}, 2, "ls: unknown option --jsn; did you mean --json?\n"},
      {{"--yess", "IMG", "ls"}, 2, "unknown option --yess; did you mean --yes?\n"},
      {{"IMG", "put", "--replce", "x"}, 2, "put: unknown option --replce; did you mean --replace?\n"},
      {{"IMG", "ls", "--zzzzzz"}, 2, "ls: unknown option --zzzzzz" + help},
      {{"IMG", "ls", "extra"}, 2, "ls takes no operands" + help},
      {{"DIR/missing.atr", "ls"}, 1,
       "Error: Can't open file \"" + std::string("DIR/missing.atr") +
           "\": No such file or directory\n"},
      {{"DIR/folder.atr", "ls"}, 1, "Error: Can't open file \"DIR/folder.atr\": is a folder\n"},
  };
  for (const auto& c : kCases) {
    const auto before = ReadHostFile(image);
    const CliRun run = Cli(c.args);
    std::string err = "veltor-cli: " + c.err;
    for (size_t at = err.find("DIR/"); at != std::string::npos; at = err.find("DIR/")) {
      err.replace(at, 4, dir.path() + "/");
    }
    EXPECT_EQ(run.status, c.status) << Row(c.args);
    EXPECT_EQ(run.err, err) << Row(c.args);
    EXPECT_EQ(run.out, "") << Row(c.args);
    EXPECT_EQ(ReadHostFile(image), before) << Row(c.args);
  }
}

// Every message on stderr is one line after the one prefix; a box's own
// text stays as it is.
TEST_F(CommandLineTest, BoxesAndReasonsCarryThePrefix) {
  const CliRun run = Cli({"--read-only", "IMG", "rm", "HELLO.BAS"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "veltor-cli: Error: Atari disk file is READ ONLY.\n"
            "veltor-cli: Read-only because it was opened read-only on request.\n");
}

TEST_F(CommandLineTest, HelpPerCommandAndTheWholePage) {
  const CliRun page = Cli({"--help"});
  EXPECT_EQ(page.status, 0);
  for (const cli::CommandHelp& h : cli::CommandHelps()) {
    const std::string text = cli::CommandHelpText(h);
    std::vector<std::vector<std::string>> asks = {{"help", h.name}, {h.name, "--help"},
                                                  {h.name, "-h"}};
    if (h.form == cli::ImageForm::kImageFirst) asks.push_back({"IMG", h.name, "--help"});
    for (const auto& args : asks) {
      const CliRun run = Cli(args);
      EXPECT_EQ(run.status, 0) << Row(args);
      EXPECT_EQ(run.out, text) << Row(args);
      EXPECT_EQ(run.err, "") << Row(args);
    }
    EXPECT_EQ(text.rfind("usage: veltor-cli ", 0), 0u) << h.name;
    EXPECT_NE(text.find("\nexample: veltor-cli "), std::string::npos) << h.name;
    EXPECT_NE((h.example + " ").find(" " + h.name + " "), std::string::npos) << h.name;
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 16) << h.name << ": a few lines";
    EXPECT_NE(page.out.find(h.synopsis.substr(0, h.synopsis.find(' '))), std::string::npos)
        << h.name;
    for (const cli::OptionHelp& o : h.options) {
      EXPECT_NE(text.find("  " + o.option + " "), std::string::npos) << h.name << " " << o.option;
      EXPECT_NE(h.synopsis.find(o.option), std::string::npos) << h.name << " " << o.option;
    }
  }
  const CliRun list = Cli({"help"});
  EXPECT_EQ(list.status, 0);
  for (const cli::CommandHelp& h : cli::CommandHelps()) {
    EXPECT_NE(list.out.find("\n  " + h.name + " "), std::string::npos) << h.name;
  }
  EXPECT_GT(page.out.size(), 2 * list.out.size()) << "--help stays the whole page";
  EXPECT_EQ(Cli({"-h"}).out, page.out);
}

TEST_F(CommandLineTest, InfoWithoutANameShowsTheVolume) {
  std::vector<uint8_t> protectedImage = BuildFormattedImage(StandardFixtures()[0]);
  protectedImage[15] |= 1;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> options;
    std::string out;
  } kCases[] = {
      {"sd.atr", BuildFormattedImage(StandardFixtures()[0]), {},
       "ATR, 720 sectors of 128 bytes\nDOS: DOS 2.0S\ndensity: single (S)\n"
       "sectors: 707 total, 0 used, 707 free\nwrite-protected: no\nread-only: no\n"},
      {"ed.atr", BuildFormattedImage(StandardFixtures()[1]), {},
       "ATR, 1040 sectors of 128 bytes\nDOS: DOS 2.5\ndensity: medium (M/2.5)\n"
       "sectors: 1010 total, 0 used, 1010 free\nwrite-protected: no\nread-only: no\n"},
      {"dd.xfd", BuildFormattedImage(XfdFixtures()[2]), {"--read-only"},
       "XFD, 720 sectors of 256 bytes\nDOS: MyDOS\ndensity: double (D)\n"
       "sectors: 707 total, 0 used, 707 free\nwrite-protected: no\n"
       "read-only: yes, because it was opened read-only on request\n"},
      {"wp.atr", protectedImage, {},
       "ATR, 720 sectors of 128 bytes\nDOS: DOS 2.0S\ndensity: single (S)\n"
       "sectors: 707 total, 0 used, 707 free\nwrite-protected: yes\n"
       "read-only: yes, because the ATR header's write-protect flag is set\n"},
  };
  for (const auto& c : kCases) {
    const std::string path = dir.File(c.name);
    WriteHostFile(path, c.bytes);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {path, "info"});
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 0) << c.name << run.err;
    EXPECT_EQ(run.out, path + ": " + c.out) << c.name;
    EXPECT_EQ(ReadHostFile(path), c.bytes) << c.name;
  }
  // check's last line names the DOS too.
  EXPECT_EQ(Cli({"check", "IMG"}).out, "DOS 2.0S, 1 file, 0 subdirectories, 706 free sectors: clean\n");
}

// Of entries that show alike the stored bytes win, then the listed text,
// then either in capitals.
TEST_F(CommandLineTest, NamesAreMatchedExactlyThenAsListedThenInCapitals) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  d.PutFile(0, "A       TXT", {20}, 1, '0');
  d.PutFile(1, "a       txt", {21}, 2, '1');
  d.PutFile(2, "\xC2       TXT", {22}, 3, '2');  // inverse-video B, listed as B.TXT
  d.PutFile(3, "B       TXT", {23}, 4, '3');
  d.PutFile(4, "\xC3       TXT", {24}, 5, '4');  // only an inverse-video C
  d.ui.makeDirAnswers.push_back({DialogResult::kOk, "GAMES", ""});
  MakeDirectory(d.disk);
  EnterDirectory(d.disk, d.disk.listing.entries.back().slot);
  d.PutFile(0, "PAC     COM", {40}, 6, 'p');
  LeaveDirectory(d.disk);
  WriteHostFile(image, d.Bytes());
  const struct {
    std::vector<std::string> args;
    std::string out;
  } kCases[] = {
      {{"IMG", "get", "A.TXT", "-"}, "0"},
      {{"IMG", "get", "a.txt", "-"}, "11"},
      {{"IMG", "get", "B.TXT", "-"}, "3333"},
      {{"IMG", "get", "\xC2.TXT", "-"}, "222"},
      {{"IMG", "get", "b.txt", "-"}, "3333"},
      {{"IMG", "get", "C.TXT", "-"}, "44444"},
      {{"IMG", "get", "c.txt", "-"}, "44444"},
      {{"IMG", "get", "GAMES/PAC.COM", "-"}, "pppppp"},
      {{"IMG", "get", "games/pac.com", "-"}, "pppppp"},
      {{"IMG", "get", "--dir", "games", "pac.com", "-"}, "pppppp"},
      {{"IMG", "info", "games/pac.com"}, "PAC.COM: 6 bytes, 1 sector from sector 40, flags $42\n"
                                         "not a binary load file (it does not begin with $FF $FF)\n"},
  };
  for (const auto& c : kCases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, 0) << Row(c.args) << run.err;
    EXPECT_EQ(run.out, c.out) << Row(c.args);
  }
  // rm takes the exact entry, once however often it is named; the one that
  // only shows alike stays.
  const CliRun rm = Cli({"IMG", "rm", "B.TXT", "b.txt", "games/PAC.COM", "c.*"});
  EXPECT_EQ(rm.status, 0) << rm.err;
  EXPECT_EQ(rm.out, "deleted B.TXT\ndeleted PAC.COM\ndeleted C.TXT\n");
  EXPECT_EQ(Cli({"IMG", "get", "B.TXT", "-"}).out, "222");
  EXPECT_EQ(Cli({"IMG", "ls", "--dir", "GAMES"}).out.find("PAC"), std::string::npos);
  const CliRun ren = Cli({"IMG", "ren", "a.txt", "new.txt"});
  EXPECT_EQ(ren.out, "renamed a.txt to NEW.TXT\n") << ren.err;
  EXPECT_EQ(Cli({"IMG", "get", "NEW.TXT", "-"}).out, "11");
}

// An ATR header makes the file an image whatever its name; a file that is
// neither ATR nor named XFD keeps its message.
TEST_F(CommandLineTest, TheImageKindComesFromItsHeader) {
  const std::vector<uint8_t> bytes = ReadHostFile(image);
  for (const char* name : {"disk.dcm", "disk", "DISK.ATR.BAK"}) {
    WriteHostFile(dir.File(name), bytes);
    const CliRun run = Cli({"DIR/" + std::string(name), "ls"});
    EXPECT_EQ(run.status, 0) << name << run.err;
    EXPECT_EQ(run.out, "HELLO    BAS   001\n1 files, 1/707 sec (S)\n") << name;
  }
  WriteHostFile(dir.File("junk.dcm"), std::vector<uint8_t>(92160));
  const CliRun junk = Cli({"DIR/junk.dcm", "ls"});
  EXPECT_EQ(junk.status, 1);
  EXPECT_EQ(junk.err, "veltor-cli: Error: Sorry.\nUnknown file type (extender).\n");
}

}  // namespace
}  // namespace veltor::test
