// What veltor-cli prints for --help and on a usage error or a failure.
#include "cli/usage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace veltor::cli {

namespace {

// UsageLine puts these options in front of IMAGE for the kImageFirst commands. kUsageLines and
// kPageText spell the same options out in their own text, so a new global option has to be added
// in all three places.
constexpr const char* kGlobalOptions = "[--solid] [--read-only] [--yes]";

// Both ShowHelp and ShowCommandList start with these lines. The closing newline matters: each of
// them appends text that begins with a newline of its own, which gives the blank line in between.
constexpr const char* kUsageLines =
    "usage: veltor-cli [--solid] [--read-only] [--yes] IMAGE COMMAND [ARGS]\n"
    "       veltor-cli [--solid] [--read-only] [--yes] COMMAND IMAGE [ARGS]\n"
    "       veltor-cli scan [--json] [--files] [--dupes] [--jobs N] [--dat FILE] PATH...\n"
    "       veltor-cli help [COMMAND]\n";

// ShowHelp appends the command entries directly after this text, so "Commands:" has to stay its
// last line and keep its newline.
constexpr const char* kImageText =
    "\n"
    "IMAGE is an Atari disk image: an ATR (known by its header, whatever its\n"
    "name) or an XFD (named .xfd; 90, 130 or 179 KB); a DCM archive, an ATX or\n"
    "PRO image or a gzip-compressed ATR or XFD, each known by its first bytes\n"
    "(ATX, PRO and gzip open read-only; a changed DCM is written anew). An ATR\n"
    "of 512-byte sectors (a SpartaDOS X hard disk) opens read-only too.\n"
    "Commands:\n";

// The rest of the page after the command list.
constexpr const char* kPageText =
    "\n"
    "scan reads every image under each PATH (a file, or a folder: its .atr,\n"
    ".xfd, .dcm, .atx, .pro, .gz, .atz and .xfz files in any case, recursively,\n"
    "in name order) read-only, without a lock or a question, and prints one\n"
    "record per image in path order: container, geometry, layout,\n"
    "write-protect flag, DOS (DOS 2.0S, DOS 2.5, MyDOS, SpartaDOS or\n"
    "foreign), free sectors, files and subdirectories, the check's verdict\n"
    "(clean, damaged, foreign, unreadable) with the first problem, and the\n"
    "file's CRC32, MD5 and SHA-1.\n"
    "  --json        JSON Lines, one object per image (fields: man veltor-cli)\n"
    "  --files       also every file: path, size, sectors and SHA-1\n"
    "  --dupes       at the end: images with the same SHA-1, and with --files\n"
    "                files with the same content\n"
    "  --jobs N      images read at once (default: one per CPU); the output\n"
    "                is the same for every N\n"
    "  --dat FILE    name each image after the entry of a Logiqx XML\n"
    "                catalogue whose hashes match, or \"unknown\"\n"
    "scan exits 0 when every image is clean, 1 when any is damaged, foreign or\n"
    "unreadable (or the catalogue can't be read), 2 on a usage error.\n"
    "\n"
    "NAME is written as the listing shows it, NAME.EXT: up to 8 characters, a\n"
    "dot, up to 3 characters. --dir names subdirectories the same way, joined\n"
    "by '/', and a NAME may carry them too: GAMES/PAC.COM is --dir GAMES\n"
    "PAC.COM. A NAME means the entry of exactly these bytes first, then the\n"
    "one the listing shows so, then either in capitals (hello.bas finds\n"
    "HELLO.BAS). New names (mkdir, ren) are turned into capitals. get and rm take\n"
    "Atari wildcards: '?' is any one character, '*' the rest of the name or\n"
    "extension (*.COM, GAME?.*, *.* for every file); with a wildcard, get's\n"
    "HOSTFILE must be a folder (two files of one host name become NAME.EXT and\n"
    "NAME (2).EXT), and rm deletes only files. A NAME that a listed entry has\n"
    "exactly, '?' or '*' included, means that entry.\n"
    "\n"
    "Formats (new, pack):\n"
    "  sd   DOS 2.0S single density, 720 sectors of 128 bytes, 707 free\n"
    "  ed   DOS 2.5 enhanced density, 1040 sectors of 128 bytes, 1010 free\n"
    "  dd   double density, 720 sectors of 256 bytes, 707 free\n"
    "  big  large volume, --sectors N (1041 to 65535) of 256 bytes, 16-bit links,\n"
    "       the VTOC type MyDOS gives it ($03, and one more per further bitmap page)\n"
    "  sparta-sd  SpartaDOS, 720 sectors of 128 bytes, 714 free\n"
    "  sparta-ed  SpartaDOS, 1040 sectors of 128 bytes, 1033 free\n"
    "  sparta-dd  SpartaDOS, 720 sectors of 256 bytes, 714 free\n"
    "  sparta     SpartaDOS, --sectors N (6 to 65535) of --sector-size 128 or 256\n"
    "             bytes (default 256)\n"
    "The image's kind comes from its name (.atr or .xfd; XFD holds sd, ed, dd,\n"
    "sparta-sd, sparta-ed, sparta-dd). Subdirectories need a format other than\n"
    "ed. The boot sectors stay empty. A SpartaDOS volume is named by\n"
    "--volume-name (up to 8 letters, digits or _; small letters become capitals;\n"
    "blank without it); pack dates its entries as the host files and folders.\n"
    "\n"
    "Text (--text): get and extract turn the Atari end of line $9B into LF and\n"
    "$7F into TAB; put and pack turn LF, and CR LF, into $9B and TAB into $7F;\n"
    "other bytes, a lone CR too, pass unchanged. Without --text every byte\n"
    "passes unchanged.\n"
    "\n"
    "Options:\n"
    "  --solid       delete solidly: zero the freed sectors, compact the directory\n"
    "  --read-only   open the image read-only; changing commands then fail\n"
    "  --yes         answer Yes/OK to every question (otherwise: change nothing)\n"
    "  --replace     put: replace a file of the same Atari name (otherwise put\n"
    "                fails and changes nothing)\n"
    "  --as NAME.EXT put: store the one HOSTFILE under this Atari name\n"
    "  --force       new, pack: replace an existing IMAGE (never while another\n"
    "                program has it open)\n"
    "  --dos-names   put, pack: give each file a name DOS 2.0S can open by name:\n"
    "                letters and digits only, a letter first (the other\n"
    "                characters are left out, a leading digit gets an A in\n"
    "                front; a name two files would share gets a number: NAME1)\n"
    "  --help, -h    show this text; after a command, that command's usage\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 done, 1 the operation failed (check: damage found; extract,\n"
    "pack: something was skipped), 2 usage error.\n";

// Words of `text` in lines of at most `width` characters, each after
// `indent`; the first line after `first` instead (its own indent).
std::string Wrap(const std::string& text, const std::string& first, const std::string& indent,
                 size_t width) {
  // `out` collects finished lines and `line` is the one being filled. `empty` means that `line`
  // holds just its indent so far, so the next word is added without a space before it.
  std::string out, line = first;
  bool empty = true;
  size_t pos = 0;
  // Words are split at spaces only. A newline inside `text` would stay part of a word and be
  // counted as one character of the line's width.
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos);
    // After the last word this is one past the end of `text`, which ends the loop.
    pos = end + 1;
    // Leading, trailing and doubled spaces yield empty words. Skipping them collapses every run of
    // spaces to the single one added below.
    if (word.empty()) continue;
    // The 1 is the space that would join the word to the line. At width 79, a line of 70
    // characters still takes a word of 8 (70 + 1 + 8 = 79), while a word of 9 starts a new line.
    // The test on `empty` lets a word longer than the width stand on its own line uncut, instead
    // of flushing a line that holds nothing but its indent.
    if (!empty && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line = indent;
      empty = true;
    }
    line += (empty ? "" : " ") + word;
    empty = false;
  }
  // The line in progress has not been flushed yet. It is added even when `text` had no words, so
  // the result ends in a newline and holds at least `first`; CommandListEntry relies on that
  // newline.
  return out + line + "\n";
}

std::string UsageLine(const CommandHelp& help) {
  // The synopsis of such a command starts with the command's name and leaves the image out, so
  // IMAGE is inserted here. For vtoc the result is "veltor-cli [--solid] [--read-only] [--yes]
  // IMAGE vtoc".
  if (help.form == ImageForm::kImageFirst) {
    return std::string("veltor-cli ") + kGlobalOptions + " IMAGE " + help.synopsis;
  }
  // The synopsis either names its images itself, as in pack and convert, or needs none, as in scan
  // and help. The global options are not shown for these.
  return "veltor-cli " + help.synopsis;
}

// The command list of the full page: the synopsis, then the summary from
// column 35 (on the synopsis' line when it leaves room).
std::string CommandListEntry(const CommandHelp& help) {
  // Counted from 0: 35 characters stand before the summary on each of its lines.
  constexpr size_t kColumn = 35;
  std::string out = Wrap(help.synopsis, "  ", "      ", 78);
  // Takes off the newline that Wrap ends with, so that the summary can go on in the same line. The
  // other branch puts it back.
  out.pop_back();
  // A long synopsis may have wrapped, and only its last line can share its row with the summary.
  // Without a newline in `out` that line starts at 0.
  const size_t lastLine = out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1;
  std::string first;
  // With the + 1, a last line of at most 33 characters passes, which leaves two spaces or more
  // before the summary. "  ls [--dir A/B] [--json]" has 25 characters and is padded by 10, while
  // the synopsis line of get has 40 and sends its summary to the next row.
  if (out.size() - lastLine + 1 < kColumn) {
    first = out.substr(lastLine);
    // The last line moves from `out` into `first`, and Wrap returns it in front of the summary.
    // Left in `out`, it would be printed twice.
    out.erase(lastLine);
    first.resize(kColumn, ' ');
  } else {
    out += "\n";
    first = std::string(kColumn, ' ');
  }
  // The indent is as wide as the padded `first`, so the wrapped lines of the summary stay in one
  // column, with up to 44 characters of text in each.
  return out + Wrap(help.summary, first, std::string(kColumn, ' '), 79);
}

// Written by SetUsageTopic and read by Usage. It starts empty, so a usage error raised before a
// command is known points to the whole page.
std::string gUsageTopic;

// Optimal string alignment distance: edits, and swaps of neighbours.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i characters of `a` and the first j of `b`. The
  // extra row and column stand for the empty prefix, so empty strings need no case of their own.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // Turning i characters into none takes i deletions, and the next loop sets the matching j
  // insertions.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  // The order of the loops matters: each cell reads cells to its left and in the two rows above,
  // which are filled by then.
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      // The three choices are to delete a[i - 1], to insert b[j - 1], or to go on from both
      // shorter prefixes, which costs nothing when the two characters are equal.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbours swapped count as one edit instead of two: for "sl" and "ls" this gives
      // d[0][0] + 1 = 1. The tests on i and j come first because a[i - 2] and b[j - 2] would
      // otherwise reach before the start.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

// The order of the entries is the order in both command lists. A summary starts with a small
// letter and has no full stop, because CommandHelpText adds the capital and the stop.
// ShowCommandList cuts it at the first ";", ":" or " (", so the words before that have to make
// sense alone.
const std::vector<CommandHelp>& CommandHelps() {
  // Built on the first call and kept until the program ends, so references to its entries and the
  // pointers from FindCommandHelp stay valid between calls.
  static const std::vector<CommandHelp> kHelps = {
      {"ls", "ls [--dir A/B] [--json]", ImageForm::kImageFirst,
       "list a directory: its rows as the window shows them, then the status text",
       {{"--dir A/B", "the subdirectory, its names joined by '/'"},
        {"--json", "one JSON object instead (its fields: FIELDS in man veltor-cli)"}},
       "veltor-cli game.atr ls --dir GAMES"},
      {"get", "get [--dir A/B] [--text] NAME HOSTFILE", ImageForm::kImageFirst,
       "copy a file out (HOSTFILE - is standard output; a folder takes the file's name; "
       "anything else must be a regular file); NAME may be a wildcard, HOSTFILE is then a folder",
       {{"--dir A/B", "the subdirectory NAME is in"},
        {"--text", "turn the Atari end of line $9B into LF and $7F into TAB"}},
       "veltor-cli game.atr get README.TXT -"},
      {"put", "put [--dir A/B] [--replace] [--text] [--as NAME.EXT] [--dos-names] HOSTFILE...",
       ImageForm::kImageFirst,
       "copy host files in, in the order given; pipes and FIFOs are read to their end, devices "
       "are refused; HOSTFILE - is standard input (with --as)",
       {{"--dir A/B", "the subdirectory to copy into"},
        {"--replace", "replace a file of the same Atari name (otherwise put fails and changes "
                      "nothing)"},
        {"--text", "turn LF, and CR LF, into $9B and TAB into $7F"},
        {"--as NAME.EXT", "store the one HOSTFILE under this Atari name"},
        {"--dos-names", "give each file a name DOS 2.0S can open by name"}},
       "veltor-cli game.atr put --replace notes.txt"},
      {"rm", "rm [--dir A/B] NAME...", ImageForm::kImageFirst,
       "delete files and empty subdirectories (a wildcard deletes only files; with --solid the "
       "freed sectors are zeroed and the directory compacted)",
       {{"--dir A/B", "the subdirectory the NAMEs are in"}},
       "veltor-cli game.atr rm OLD.BAS"},
      {"mkdir", "mkdir [--dir A/B] NAME[.EXT]", ImageForm::kImageFirst,
       "make a subdirectory (its name in capitals)",
       {{"--dir A/B", "the subdirectory to make it in"}},
       "veltor-cli game.atr mkdir GAMES"},
      {"ren", "ren [--dir A/B] NAME NEWNAME", ImageForm::kImageFirst,
       "rename a file or subdirectory (NEWNAME in capitals)",
       {{"--dir A/B", "the subdirectory NAME is in"}},
       "veltor-cli game.atr ren OLD.TXT NEW.TXT"},
      {"lock", "lock [--dir A/B] NAME", ImageForm::kImageFirst,
       "set the locked (protected) flag of a file, so that DOS refuses to change or delete it",
       {{"--dir A/B", "the subdirectory NAME is in"}},
       "veltor-cli game.atr lock GAME.XEX"},
      {"unlock", "unlock [--dir A/B] NAME", ImageForm::kImageFirst,
       "clear the locked (protected) flag of a file",
       {{"--dir A/B", "the subdirectory NAME is in"}},
       "veltor-cli game.atr unlock GAME.XEX"},
      {"vtoc", "vtoc", ImageForm::kImageFirst, "show the VTOC dump", {},
       "veltor-cli game.atr vtoc"},
      {"protect", "protect on|off", ImageForm::kImageFirst,
       "switch the ATR write-protect flag (--yes confirms the question)", {},
       "veltor-cli --yes game.atr protect on"},
      {"info", "info [--dir A/B] [NAME]", ImageForm::kImageFirst,
       "show the volume or a file (without NAME: container, sectors and their size, DOS, "
       "a SpartaDOS volume's name, sequence and random numbers, density, total, used and free "
       "sectors, the write-protect flag and why it is read-only; with NAME: the file's size and "
       "sectors, its date, time and attributes where the volume keeps them, and the segments, "
       "run and init addresses of a binary load file)",
       {{"--dir A/B", "the subdirectory NAME is in"}},
       "veltor-cli game.atr info GAME.XEX"},
      {"check", "check [--fix]", ImageForm::kImageFirst,
       "check every chain against the VTOC (the last line names the DOS); --fix copies the "
       "image to IMAGE.bak, then rebuilds the bitmap and free counters from the chains (it "
       "never changes file data or entries, and frees nothing while a chain is damaged)",
       {{"--fix", "repair the bitmap and free counters, after a copy to IMAGE.bak"}},
       "veltor-cli check game.atr"},
      {"new",
       "new --format F [--sectors N] [--sector-size S] [--volume-name V] [--container dcm] "
       "[--force]",
       ImageForm::kImageFirst,
       "make a formatted, empty image; its kind comes from its name (.atr or .xfd), or is a DCM "
       "archive with --container dcm",
       {{"--format F",
         "sd, ed, dd, big, sparta-sd, sparta-ed, sparta-dd or sparta (see Formats in "
         "veltor-cli --help)"},
        {"--sectors N", "the sectors of a big volume, 1041 to 65535, or of a sparta one, 6 to 65535"},
        {"--sector-size S", "the sector size of a sparta volume, 128 or 256 (default 256)"},
        {"--volume-name V", "the name V of a SpartaDOS volume: up to 8 letters, digits or _"},
        {"--container dcm", "write the volume as a DiskComm archive (up to 9999 sectors)"},
        {"--force", "replace an existing IMAGE (never while another program has it open)"}},
       "veltor-cli new blank.atr --format sd"},
      {"extract", "extract [--text] DIR", ImageForm::kImageFirst,
       "write every file into the folder DIR, subdirectories as folders; sectors that entries "
       "share are written once, and a failed host write stops it",
       {{"--text", "turn the Atari end of line $9B into LF and $7F into TAB"}},
       "veltor-cli extract game.atr out"},
      {"pack",
       "pack DIR IMAGE --format F [--sectors N] [--sector-size S] [--volume-name V] "
       "[--force] [--text] [--dos-names]",
       ImageForm::kInSynopsis,
       "make a new image from the folder tree DIR (on a SpartaDOS volume each entry is dated "
       "as its host file or folder)",
       {{"--format F",
         "sd, ed, dd, big, sparta-sd, sparta-ed, sparta-dd or sparta (see Formats in "
         "veltor-cli --help)"},
        {"--sectors N", "the sectors of a big volume, 1041 to 65535, or of a sparta one, 6 to 65535"},
        {"--sector-size S", "the sector size of a sparta volume, 128 or 256 (default 256)"},
        {"--volume-name V", "the name V of a SpartaDOS volume: up to 8 letters, digits or _"},
        {"--force", "replace an existing IMAGE (never while another program has it open)"},
        {"--text", "turn LF, and CR LF, into $9B and TAB into $7F"},
        {"--dos-names", "give each file a name DOS 2.0S can open by name"}},
       "veltor-cli pack src game.atr --format dd"},
      {"convert", "convert IN OUT [--force]", ImageForm::kInSynopsis,
       "write the disk of the image IN to the new image OUT, in the container OUT's name "
       "gives (.atr, .xfd or .dcm); IN may be in any container that opens (ATR, XFD, DCM, ATX, "
       "PRO, gzip), its sectors are copied as they are, and a sector that can't be read stops it",
       {{"--force", "replace an existing OUT (never while another program has it open)"}},
       "veltor-cli convert game.dcm game.atr"},
      {"scan", "scan [--json] [--files] [--dupes] [--jobs N] [--dat FILE] PATH...",
       ImageForm::kNoImage,
       "read every image under each PATH read-only and print one record per image (more in "
       "veltor-cli --help)",
       {{"--json", "JSON Lines, one object per image (its fields: FIELDS in man veltor-cli)"},
        {"--files", "also every file: path, size, sectors and SHA-1"},
        {"--dupes", "at the end: images with the same SHA-1, and with --files files with the "
                    "same content"},
        {"--jobs N", "images read at once (default: one per CPU)"},
        {"--dat FILE", "name each image after the entry of a Logiqx XML catalogue whose hashes "
                       "match"}},
       "veltor-cli scan --json --files disks/"},
      {"help", "help [COMMAND]", ImageForm::kNoImage,
       "show a command's usage; without COMMAND, the list of commands", {},
       "veltor-cli help put"},
  };
  return kHelps;
}

const CommandHelp* FindCommandHelp(const std::string& name) {
  // The loop has to bind by reference: the address returned below must be that of the entry in the
  // table, not of a copy that ends with the loop.
  for (const CommandHelp& h : CommandHelps()) {
    // The match is exact, capitals included. Guessing at a mistyped name is left to NearestWord.
    if (h.name == name) return &h;
  }
  // An unknown name gives a null pointer, which the caller has to test before using the result.
  return nullptr;
}

std::string CommandHelpText(const CommandHelp& help) {
  std::string text = Wrap(UsageLine(help), "usage: ", "         ", 79);
  std::string summary = help.summary;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF, and a plain char may be negative.
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  text += Wrap(summary + ".", "", "", 79);
  for (const OptionHelp& o : help.options) {
    std::string first = "  " + o.option;
    // Descriptions start at column 18, and an option too long for that still gets one space after
    // it. "  --sector-size S" has 17 characters and just fits; a longer one would push its first
    // line to the right, while the wrapped lines stay at 18.
    first.resize(std::max<size_t>(first.size() + 1, 18), ' ');
    // Wrap adds no space before its first word, so the padding in `first` is what separates the
    // option from its text.
    text += Wrap(o.text, first, std::string(18, ' '), 79);
  }
  // The example is not wrapped, so it stays a single command line that can be copied whole.
  return text + "example: " + help.example + "\n";
}

int ShowCommandHelp(const CommandHelp& help) {
  // Help that was asked for goes to stdout, whereas Usage and Fail write to stderr.
  std::fputs(CommandHelpText(help).c_str(), stdout);
  return kDone;
}

int ShowCommandList() {
  // kImageText is left out here, so this list brings its own "Commands:" heading.
  std::string text = std::string(kUsageLines) + "\nCommands:\n";
  for (const CommandHelp& h : CommandHelps()) {
    std::string first = "  " + h.name;
    // The name column holds the indent of 2, the name and the gap. Command names must therefore
    // keep to 8 characters: a ninth would touch the summary, and resize would cut off anything
    // longer.
    first.resize(11, ' ');
    // The summary up to its first aside.
    const std::string brief = h.summary.substr(
        0, std::min({h.summary.find(';'), h.summary.find(" ("), h.summary.find(':')}));
    text += first + brief + "\n";
  }
  text += "\n'veltor-cli help COMMAND' shows a command's usage, 'veltor-cli --help' all of it.\n";
  std::fputs(text.c_str(), stdout);
  return kDone;
}

// The name is put into the hint as it stands, without a look at CommandHelps. A later call
// replaces the earlier topic.
void SetUsageTopic(const std::string& command) { gUsageTopic = command; }

int Usage(const std::string& problem) {
  // With the topic put, the message ends in "'veltor-cli help put' shows the usage".
  const std::string where =
      gUsageTopic.empty() ? "'veltor-cli --help'" : "'veltor-cli help " + gUsageTopic + "'";
  std::fprintf(stderr, "veltor-cli: %s; %s shows the usage\n", problem.c_str(), where.c_str());
  // Returning the status lets a caller print the message and leave with it in one statement.
  return kUsage;
}

int UsageOrGuess(const std::string& problem, const std::string& word,
                 const std::vector<std::string>& candidates) {
  // An empty result means that no candidate was near enough, and the error then gets the usual
  // hint from Usage.
  const std::string nearest = NearestWord(word, candidates);
  if (nearest.empty()) return Usage(problem);
  // The guess takes the place of the pointer to the usage, so the message stays one line. The
  // status is the same either way.
  std::fprintf(stderr, "veltor-cli: %s; did you mean %s?\n", problem.c_str(), nearest.c_str());
  return kUsage;
}

int Fail(const std::string& problem) {
  // Unlike Usage, this adds no pointer to the help: the status stands for an operation that
  // failed, not for a wrong command line.
  std::fprintf(stderr, "veltor-cli: %s\n", problem.c_str());
  return kFailed;
}

int ShowHelp() {
  // The order of the parts is fixed by their texts: kImageText ends with the "Commands:" heading,
  // the entries follow it, and kPageText opens with a blank line to close the list.
  std::string text = std::string(kUsageLines) + kImageText;
  for (const CommandHelp& h : CommandHelps()) {
    // scan is left out because the page covers it elsewhere: its synopsis is in kUsageLines, and
    // its options are explained in kPageText.
    if (h.name != "scan") text += CommandListEntry(h);
  }
  text += kPageText;
  std::fputs(text.c_str(), stdout);
  return kDone;
}

std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates) {
  // Dashes of options are no letters to compare.
  const auto bare = [](const std::string& w) { return w.substr(std::min(w.size(), w.find_first_not_of('-'))); };
  // Stays empty until the first candidate is taken, which is how the loop knows that bestDistance
  // holds no real value yet.
  std::string best;
  size_t bestDistance = 0;
  for (const std::string& c : candidates) {
    // Dashes are dropped for the comparison only; `best` keeps the candidate as given, so "-jsn"
    // is one edit from "--json" and the message shows the full option. A word of nothing but
    // dashes becomes empty, since bare limits npos to the word's size.
    const size_t d = EditDistance(bare(word), bare(c));
    // The comparison is strict, so of two equally near candidates the earlier one in the list
    // wins.
    if (best.empty() || d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  // A slip: at most two edits, and fewer than half the typed word.
  const size_t typed = bare(word).size();
  // Distance 0 means that the word already matches a candidate apart from its dashes, so there is
  // no slip to point out. Exactly half still passes: "lss" is 1 edit from "ls" and 2 * 1 <= 3, and
  // a word of four letters may have 2 edits. A single letter never gets a guess, because 2 * 1 >
  // 1.
  if (best.empty() || bestDistance == 0 || bestDistance > 2 || 2 * bestDistance > typed) return "";
  return best;
}

}  // namespace veltor::cli
