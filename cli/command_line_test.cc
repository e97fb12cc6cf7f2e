// veltor-cli as people type it: mistyped words, help per command, the
// volume at a glance, names in capitals or with their directory, images
// known by their header, and the man page and completion kept in step with
// the help.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include "cli/usage.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/subdir.h"
#include "tests/support/child_process.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

// The tests start the built program as a child process instead of calling its functions, so exit
// status, stdout and stderr are checked as a user gets them.
const std::string kCli = std::string(VELTOR_BIN_DIR) + "/veltor-cli";

struct CliRun {
  int status = -1;
  std::string out, err;
};

// SetUp gives each test its own folder and a fresh disk.atr holding one file, so a test may change
// or overwrite the image without touching another test.
class CommandLineTest : public ::testing::Test {
 public:
  void SetUp() override {
    image = dir.File("disk.atr");
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    // Slot 0 gets a name in the 8+3 form padded with spaces, with no dot, and five bytes of 'h' in
    // sector 20. Tests that keep this image count on it: one file, 1 of 707 sectors used, 706
    // free.
    d.PutFile(0, "HELLO   BAS", {20}, 5, 'h');
    WriteHostFile(image, d.Bytes());
  }
  // IMG and DIR/ in the arguments stand for the image and the folder.
  CliRun Cli(std::vector<std::string> args) {
    // The arguments come in by value, so the tables keep their placeholders and Row prints those
    // instead of the temporary paths. IMG must be the whole argument, while DIR/ only has to begin
    // it: "DIR/p.atr" becomes the path of p.atr in the test's folder.
    for (auto& a : args) {
      if (a == "IMG") a = image;
      if (a.rfind("DIR/", 0) == 0) a = dir.File(a.substr(4));
    }
    // The program's path goes in front only after the placeholders are replaced, because RunChild
    // takes the program as the first element.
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

// Status 2 stands for a command line that can't be understood, 1 for an image that can't be
// opened. The same misspelt command is tried before the image, after it and without one, and must
// give the same guess each time.
TEST_F(CommandLineTest, ErrorsNameTheWordAndGuessTheNearestOne) {
  ::mkdir(dir.File("folder.atr").c_str(), 0700);
  // This ending is expected where no option comes near the word or where the operands are wrong; a
  // near miss such as --jsn gets the guess instead.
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
    // The image is read before and after each run, since a rejected command line must leave its
    // bytes alone.
    const auto before = ReadHostFile(image);
    const CliRun run = Cli(c.args);
    std::string err = "veltor-cli: " + c.err;
    // The table can't know the temporary folder, so DIR/ in the expected text is filled in here
    // just as Cli fills it in the arguments. The search starts over after each replacement and so
    // ends only if the folder's own path doesn't contain "DIR/".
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
  // The refusal and its reason are two messages, so each line has its own prefix.
  EXPECT_EQ(run.err,
            "veltor-cli: Error: Atari disk file is READ ONLY.\n"
            "veltor-cli: Read-only because it was opened read-only on request.\n");
}

TEST_F(CommandLineTest, HelpPerCommandAndTheWholePage) {
  const CliRun page = Cli({"--help"});
  EXPECT_EQ(page.status, 0);
  for (const cli::CommandHelp& h : cli::CommandHelps()) {
    const std::string text = cli::CommandHelpText(h);
    // The three ways of asking must give exactly the text CommandHelpText builds, on stdout and
    // with status 0.
    std::vector<std::vector<std::string>> asks = {{"help", h.name}, {h.name, "--help"},
                                                  {h.name, "-h"}};
    // Only commands that take the image first can be asked for help with an image in front of
    // their name.
    if (h.form == cli::ImageForm::kImageFirst) asks.push_back({"IMG", h.name, "--help"});
    for (const auto& args : asks) {
      const CliRun run = Cli(args);
      EXPECT_EQ(run.status, 0) << Row(args);
      EXPECT_EQ(run.out, text) << Row(args);
      EXPECT_EQ(run.err, "") << Row(args);
    }
    // rfind with position 0 can match only at the very start, so this tests what the text begins
    // with.
    EXPECT_EQ(text.rfind("usage: veltor-cli ", 0), 0u) << h.name;
    EXPECT_NE(text.find("\nexample: veltor-cli "), std::string::npos) << h.name;
    // The added space lets the name match as a whole word even when it ends the example; without
    // it, an example ending in the bare command name would fail.
    EXPECT_NE((h.example + " ").find(" " + h.name + " "), std::string::npos) << h.name;
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 16) << h.name << ": a few lines";
    // Only the synopsis up to its first space is looked for in the whole page; a synopsis without
    // a space is taken entire.
    EXPECT_NE(page.out.find(h.synopsis.substr(0, h.synopsis.find(' '))), std::string::npos)
        << h.name;
    for (const cli::OptionHelp& o : h.options) {
      // The spaces on both sides keep an option from being found inside a longer one, as --dir
      // would be in --dirs.
      EXPECT_NE(text.find("  " + o.option + " "), std::string::npos) << h.name << " " << o.option;
      EXPECT_NE(h.synopsis.find(o.option), std::string::npos) << h.name << " " << o.option;
    }
  }
  const CliRun list = Cli({"help"});
  EXPECT_EQ(list.status, 0);
  for (const cli::CommandHelp& h : cli::CommandHelps()) {
    EXPECT_NE(list.out.find("\n  " + h.name + " "), std::string::npos) << h.name;
  }
  // Plain help is the short list and --help the full page; the factor of two fails if one of them
  // turns into the other.
  EXPECT_GT(page.out.size(), 2 * list.out.size()) << "--help stays the whole page";
  EXPECT_EQ(Cli({"-h"}).out, page.out);
}

TEST_F(CommandLineTest, InfoWithoutANameShowsTheVolume) {
  std::vector<uint8_t> protectedImage = BuildFormattedImage(StandardFixtures()[0]);
  // Byte 15 is the last of the 16-byte ATR header, and its lowest bit is the write-protect flag.
  // Only the header changes, so the wp.atr case differs from sd.atr in its last two lines alone.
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
    // Options go before the image, and info gets no file name after it, which is what asks for the
    // whole volume.
    args.insert(args.end(), {path, "info"});
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 0) << c.name << run.err;
    // The output begins with the path as it was given, which the table leaves out.
    EXPECT_EQ(run.out, path + ": " + c.out) << c.name;
    // Asking for information must not write to the image, even when it is writable.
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
  // Each file's length and digit tell which entry was read: slot n holds n+1 copies of the digit
  // n, so "3333" can only come from slot 3.
  d.PutFile(0, "A       TXT", {20}, 1, '0');
  d.PutFile(1, "a       txt", {21}, 2, '1');
  // 0xC2 is 'B' (0x42) with the top bit set. It shows like the plain B in slot 3 but is stored
  // differently, and its lower slot shows that the exact bytes win over directory order.
  d.PutFile(2, "\xC2       TXT", {22}, 3, '2');  // inverse-video B, listed as B.TXT
  d.PutFile(3, "B       TXT", {23}, 4, '3');
  d.PutFile(4, "\xC3       TXT", {24}, 5, '4');  // only an inverse-video C
  // The name is queued first because MakeDirectory asks for it in a dialog.
  d.ui.makeDirAnswers.push_back({DialogResult::kOk, "GAMES", ""});
  MakeDirectory(d.disk);
  // The new directory is taken to be the last entry listed. Until LeaveDirectory, slots belong to
  // GAMES, so slot 0 below doesn't overwrite A.TXT.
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
  // b.txt has no exact match and none as listed; in capitals both B entries would fit, and the one
  // stored as plain B must win, giving 3333 and not 222.
  for (const auto& c : kCases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, 0) << Row(c.args) << run.err;
    EXPECT_EQ(run.out, c.out) << Row(c.args);
  }
  // rm takes the exact entry, once however often it is named; the one that
  // only shows alike stays.
  const CliRun rm = Cli({"IMG", "rm", "B.TXT", "b.txt", "games/PAC.COM", "c.*"});
  EXPECT_EQ(rm.status, 0) << rm.err;
  // Four operands give three deletions: B.TXT and b.txt both lead to slot 3, which is deleted
  // once. The pattern c.* reaches the inverse-video C through capitals, and the messages show
  // names as listed.
  EXPECT_EQ(rm.out, "deleted B.TXT\ndeleted PAC.COM\ndeleted C.TXT\n");
  // With slot 3 gone, the same name now falls through to the inverse-video entry, whose content is
  // 222.
  EXPECT_EQ(Cli({"IMG", "get", "B.TXT", "-"}).out, "222");
  EXPECT_EQ(Cli({"IMG", "ls", "--dir", "GAMES"}).out.find("PAC"), std::string::npos);
  const CliRun ren = Cli({"IMG", "ren", "a.txt", "new.txt"});
  // Lower-case a.txt is found by its stored bytes, ahead of A.TXT, while the new name is put in
  // capitals. Reading back two bytes, "11", shows that slot 1 was the one renamed.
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
  // 92160 bytes are 720 sectors of 128, the size of a bare single-density disk, so the right size
  // alone must not make a file an image.
  WriteHostFile(dir.File("junk.dcm"), std::vector<uint8_t>(92160));
  const CliRun junk = Cli({"DIR/junk.dcm", "ls"});
  EXPECT_EQ(junk.status, 1);
  // This is one message with a line break inside, so the prefix stands only before its first line.
  EXPECT_EQ(junk.err, "veltor-cli: Error: Sorry.\nUnknown file type (extender).\n");
}


TEST_F(CommandLineTest, LsJsonTellsKindBytesAndLockOfEveryRow) {
  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  // The count is per sector here: two sectors of 100 bytes make the 200 expected below.
  d.PutFile(0, "OPEN    DAT", {20, 21}, 100, 'o');
  d.PutFile(1, "SAFE    DAT", {22}, 7, 's');
  // The entry in slot 1 is written again with the lock flag added. Its data stays in sector 22, so
  // the file still has 7 bytes.
  d.PutEntry(1, kFlagNewFile | kFlagLocked, 1, 22, "SAFE    DAT");
  // Sector 23 names itself as the next one, so the chain has no end and no length can be given.
  // The row must still appear, with "bytes" null and the sector count from its directory entry.
  d.PutDataSector(23, {1}, 23, 2);  // loops
  // Sector 23 was written by hand, so it has to be marked as used too; with 20, 21 and 22 that
  // makes 4 used and 703 free.
  MarkSector(d.vs(), 23, false);
  d.PutEntry(2, kFlagNewFile, 1, 23, "LOOP    DAT");
  SaveVolumeOrEnd(d.vs());
  WriteHostFile(image, d.Bytes());
  const CliRun run = Cli({"IMG", "ls", "--json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The text is compared whole, so a change in the order of keys or in spacing fails as well as a
  // wrong value.
  EXPECT_EQ(run.out,
            "{\"status\": \"3 files, 4/707 sec (S)\", \"rows\": ["
            "{\"name\": \"OPEN\", \"ext\": \"DAT\", \"sectors\": 2, \"index\": 0, \"icon\": 10, "
            "\"kind\": \"file\", \"bytes\": 200, \"locked\": false}, "
            "{\"name\": \"SAFE\", \"ext\": \"DAT\", \"sectors\": 1, \"index\": 1, \"icon\": 10, "
            "\"kind\": \"file\", \"bytes\": 7, \"locked\": true}, "
            "{\"name\": \"LOOP\", \"ext\": \"DAT\", \"sectors\": 1, \"index\": 2, \"icon\": 10, "
            "\"kind\": \"file\", \"bytes\": null, \"locked\": false}], "
            "\"readOnly\": false, \"writeProtected\": false, \"freeSectors\": 703, "
            "\"usedSectors\": 4, \"totalSectors\": 707, \"dos\": \"DOS 2.0S\"}\n");
}

// --- the man page and the completion, checked against the help ---

std::string SourceFile(const std::string& path) {
  // A file that can't be opened reads as an empty string, which is why callers assert that the
  // text isn't empty before they compare it.
  std::ifstream in(std::string(VELTOR_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// From `start` to the next line that begins with `end` (or the end).
std::string Section(const std::string& text, const std::string& start, const std::string& end) {
  // The result includes `start` but stops before `end`. With "\n.SH " as the end, the section's
  // last newline is therefore left out, and a caller comparing whole sections must add it back.
  const size_t from = text.find(start);
  if (from == std::string::npos) return "";
  const size_t to = text.find(end, from + start.size());
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Roff turns "--json" into "\-\-json", so that the page shows real minus signs, and a backslash
// into "\e". Going one character at a time keeps the added backslashes from being escaped again.
std::string Roff(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '-') {
      out += "\\-";
    } else if (c == '\\') {
      out += "\\e";
    } else {
      out += c;
    }
  }
  return out;
}

// The man page's COMMANDS, as the help of each command makes it.
std::string ManCommands() {
  std::string out = ".SH COMMANDS\n";
  for (const cli::CommandHelp& h : cli::CommandHelps()) {
    std::string summary = h.summary + ".";
    // The period is added before this, so there is a first character even for an empty summary.
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    // The quotes make the synopsis one argument of .SS in spite of its spaces.
    out += ".SS \"" + Roff(h.synopsis) + "\"\n" + Roff(summary) + "\n";
    for (const cli::OptionHelp& o : h.options) {
      out += ".TP\n.B " + Roff(o.option) + "\n" + Roff(o.text) + "\n";
    }
    // .PP ends the indented paragraph that the last .TP began, so the example stands at the normal
    // margin.
    out += ".PP\nExample:\n.B " + Roff(h.example) + "\n";
  }
  return out;
}

// Each `word` that follows `before` and runs up to `after`, where `word`
// holds only characters of `chars`.
std::vector<std::string> WordsBetween(const std::string& text, const std::string& before,
                                      const std::string& after, const std::string& chars) {
  std::vector<std::string> words;
  // The search goes on one character after the last hit, not after the word, so a newline can end
  // one word and begin the next: "\n.B a\n.B b\n" gives both a and b.
  for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
    const size_t from = at + before.size();
    const size_t end = text.find_first_not_of(chars, from);
    // A word is dropped if it is empty, if it runs to the end of the text, or if anything but
    // `after` follows its last allowed character.
    if (end != std::string::npos && end > from && text.compare(end, after.size(), after) == 0) {
      words.push_back(text.substr(from, end - from));
    }
  }
  return words;
}

const std::string kKeyChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Only a quoted word followed by a colon counts. In {"name": "OPEN", "ext": "DAT"} that finds name
// and ext, while OPEN and DAT are passed over. The set folds keys repeated from row to row.
std::set<std::string> JsonKeys(const std::string& json) {
  const std::vector<std::string> keys = WordsBetween(json, "\"", "\": ", kKeyChars);
  return {keys.begin(), keys.end()};
}

// The fields a subsection of FIELDS names, each as ".B key" on a line.
std::set<std::string> DocumentedKeys(const std::string& section) {
  const std::vector<std::string> keys = WordsBetween(section, "\n.B ", "\n", kKeyChars);
  return {keys.begin(), keys.end()};
}

TEST_F(CommandLineTest, TheManPageIsTheHelpsCommandsAndFields) {
  const std::string page = SourceFile("res/man/veltor-cli.1");
  ASSERT_FALSE(page.empty());
  // The newline is the one Section leaves out. The page's text must equal what the help yields, so
  // a changed summary, option or example means changing the page too.
  EXPECT_EQ(Section(page, ".SH COMMANDS\n", "\n.SH ") + "\n", ManCommands())
      << "res/man/veltor-cli.1 must hold the commands as their help gives them";
  for (const char* section : {".SH EXIT STATUS\n", ".SH FILES\n", ".SH FIELDS\n"}) {
    EXPECT_NE(page.find(section), std::string::npos) << section;
  }
  // EXIT STATUS says what the help says.
  const std::string help = Cli({"--help"}).out;
  // Runs of spaces and newlines become one space, so the two texts may break their lines in
  // different places.
  const auto words = [](const std::string& text) {
    std::istringstream in(text);
    std::string word, all;
    while (in >> word) all += (all.empty() ? "" : " ") + word;
    return all;
  };
  // "Exit status: " is 13 characters long, and substr drops it to leave the sentence itself. If
  // the help lost that heading, the text would be empty and substr would throw, failing the test.
  const std::string helpStatus = words(Section(help, "Exit status: ", "\n\n")).substr(13);
  EXPECT_NE(words(Section(page, ".SH EXIT STATUS\n", "\n.SH ")).find(helpStatus),
            std::string::npos)
      << helpStatus;

  // Every field ls --json and scan --json write is documented; ls's are
  // all there is.
  const std::string fields = Section(page, ".SH FIELDS\n", "\n.SH ");
  ::mkdir(dir.File("src").c_str(), 0700);
  ::mkdir(dir.File("src/GAMES").c_str(), 0700);
  WriteHostFile(dir.File("src/GAMES/X.DAT"), {1, 2});
  ASSERT_EQ(Cli({"pack", "DIR/src", "DIR/p.atr", "--format", "sd"}).status, 0);
  const std::string ls = Cli({"DIR/p.atr", "ls", "--json", "--dir", "GAMES"}).out;
  // The fixed count keeps the next comparison from passing on two empty sets. A new field in ls
  // --json needs this number raised and an entry on the page.
  EXPECT_EQ(JsonKeys(ls).size(), 16u) << ls;
  EXPECT_EQ(DocumentedKeys(Section(fields, ".SS \"ls \\-\\-json\"", "\n.SS ")), JsonKeys(ls)) << ls;
  // The keys of two runs are taken together: one over two different images, one naming the same
  // image twice so that there are duplicates to report.
  const std::string scan = Cli({"scan", "--json", "--files", "--dupes", "DIR/p.atr", "IMG"}).out +
                           Cli({"scan", "--json", "--dupes", "--files", "IMG", "IMG"}).out;
  const std::set<std::string> scanDocumented =
      DocumentedKeys(Section(fields, ".SS \"scan \\-\\-json\"", "\n.SS "));
  EXPECT_GE(JsonKeys(scan).size(), 20u) << scan;
  // This goes one way only: each key written must be documented, but the page may describe further
  // keys that these two runs don't produce.
  for (const std::string& key : JsonKeys(scan)) {
    EXPECT_EQ(scanDocumented.count(key), 1u) << key;
  }
}

// The completion knows every command of the help and each of its options.
TEST_F(CommandLineTest, TheCompletionKnowsEveryCommandAndOption) {
  const std::string script = SourceFile("res/completion/veltor-cli");
  ASSERT_FALSE(script.empty());
  for (const cli::CommandHelp& h : cli::CommandHelps()) {
    // The script must hold each command as a line of the form [name]="options", indented by two
    // spaces; other spacing or quoting there would not be found.
    const std::string head = "\n  [" + h.name + "]=\"";
    const size_t at = script.find(head);
    ASSERT_NE(at, std::string::npos) << h.name;
    const size_t from = at + head.size();
    // The options are the text up to the closing quote, split at white space.
    std::istringstream options(script.substr(from, script.find('"', from) - from));
    std::set<std::string> completed;
    for (std::string o; options >> o;) completed.insert(o);
    for (const cli::OptionHelp& o : h.options) {
      // An option's help may carry its argument after a space, and only the part before it is
      // completed. Extra words in the script pass unnoticed.
      EXPECT_EQ(completed.count(o.option.substr(0, o.option.find(' '))), 1u)
          << h.name << " " << o.option;
    }
  }
}


// The window program's page names every option its --help names.
TEST(ManPages, TheWindowProgramsOptionsAreThoseOfItsHelp) {
  const std::string program = std::string(VELTOR_BIN_DIR) + "/veltor";
  struct stat st;
  // The window program may not have been built, and then there is no help to compare with, so the
  // test is skipped and doesn't fail.
  if (::stat(program.c_str(), &st) != 0) GTEST_SKIP() << "built without the window program";
  TempDir dir;
  const ChildResult help = RunChild({program, "--help"}, dir.path());
  ASSERT_EQ(help.exitStatus, 0);
  const std::string options = Section(SourceFile("res/man/veltor.1"), ".SH OPTIONS\n", "\n.SH ");
  // Only lines that begin with two spaces and "--" are read, and the name must be followed by a
  // space. The names come back without their dashes, which are put on again below.
  const std::vector<std::string> named =
      WordsBetween(help.out, "\n  --", " ", "abcdefghijklmnopqrstuvwxyz-");
  for (const std::string& name : named) {
    EXPECT_NE(options.find("\n.B " + Roff("--" + name) + "\n"), std::string::npos) << name;
  }
  // Without this, a help text in another layout would yield no names and the loop above would pass
  // without checking anything.
  EXPECT_FALSE(named.empty()) << help.out;
}

}  // namespace
}  // namespace veltor::test
