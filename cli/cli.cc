#include "cli/cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "cli/scan.h"
#include "config/file_actions.h"
#include "config/file_types.h"
#include "dos/disk.h"
#include "dos/wildcard.h"
#include "image/volume.h"

namespace veltor {
namespace cli {

constexpr const char* kUsageText =
    "usage: veltor-cli [--solid] [--read-only] [--yes] IMAGE COMMAND [ARGS]\n"
    "       veltor-cli [--solid] [--read-only] [--yes] COMMAND IMAGE [ARGS]\n"
    "       veltor-cli scan [--json] [--files] [--dupes] [--jobs N] [--dat FILE] PATH...\n"
    "\n"
    "IMAGE is an Atari disk image (.atr or .xfd). Commands:\n"
    "  ls [--dir A/B] [--json]          list a directory: its rows, then the status\n"
    "  get [--dir A/B] [--text] NAME HOSTFILE\n"
    "                                   copy a file out (HOSTFILE - is standard\n"
    "                                   output; a folder takes the file's name;\n"
    "                                   anything else must be a regular file)\n"
    "  put [--dir A/B] [--replace] [--text] [--as NAME.EXT]\n"
    "      [--dos-names] HOSTFILE...\n"
    "                                   copy host files in, in the order given;\n"
    "                                   pipes and FIFOs are read to their end,\n"
    "                                   devices are refused; HOSTFILE - is\n"
    "                                   standard input (with --as)\n"
    "  rm [--dir A/B] NAME...           delete files and empty subdirectories\n"
    "  mkdir [--dir A/B] NAME[.EXT]     make a subdirectory\n"
    "  ren [--dir A/B] NAME NEWNAME     rename a file or subdirectory\n"
    "  vtoc                             show the VTOC dump\n"
    "  protect on|off                   switch the ATR write-protect flag\n"
    "  info [--dir A/B] NAME            a file's size and sectors; the segments,\n"
    "                                   run and init addresses of a binary load file\n"
    "  new --format F [--sectors N] [--force]\n"
    "                                   make a formatted, empty image (see Formats)\n"
    "  check [--fix]                    check every chain against the VTOC; --fix\n"
    "                                   copies the image to IMAGE.bak, then rebuilds\n"
    "                                   the bitmap and free counters from the chains\n"
    "                                   (it never changes file data or entries,\n"
    "                                   and frees nothing while a chain is damaged)\n"
    "  extract [--text] DIR             write every file into the folder DIR,\n"
    "                                   subdirectories as folders; sectors that\n"
    "                                   entries share are written once, and a\n"
    "                                   failed host write stops it\n"
    "  pack DIR IMAGE --format F [--sectors N] [--force] [--text] [--dos-names]\n"
    "                                   make a new image from the folder tree DIR\n"
    "\n"
    "scan reads every image under each PATH (a file, or a folder: its .atr and\n"
    ".xfd files in any case, recursively, in name order) read-only, without a\n"
    "lock or a question, and prints one record per image in path order:\n"
    "container, geometry, layout, write-protect flag, DOS (DOS 2.0S, DOS 2.5,\n"
    "MyDOS or foreign), free sectors, files and subdirectories, the check's\n"
    "verdict (clean, damaged, foreign, unreadable) with the first problem, and\n"
    "the file's CRC32, MD5 and SHA-1.\n"
    "  --json        JSON Lines, one object per image (fields in the README)\n"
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
    "by '/'. New names (mkdir, ren) are turned into capitals. get and rm take\n"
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
    "The image's kind comes from its name (.atr or .xfd; XFD holds sd, ed, dd).\n"
    "Subdirectories need a format other than ed. The boot sectors stay empty.\n"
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
    "  --help        show this text\n"
    "\n"
    "Exit status: 0 done, 1 the operation failed (check: damage found; extract,\n"
    "pack: something was skipped), 2 usage error.\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "veltor-cli: %s\n", problem.c_str());
  std::fputs("Try 'veltor-cli --help' for more information.\n", stderr);
  return kUsage;
}

int Fail(const std::string& problem) {
  std::fprintf(stderr, "veltor-cli: %s\n", problem.c_str());
  return kFailed;
}

// The options every place on the command line accepts.
bool TakeGlobalOption(const std::string& a, Options& o) {
  if (a == "--solid") {
    o.solid = true;
  } else if (a == "--read-only") {
    o.readOnly = true;
  } else if (a == "--yes") {
    o.yes = true;
  } else {
    return false;
  }
  return true;
}

enum CommandFlag {
  kDirFlag = 1,
  kJsonFlag = 2,
  kReplaceFlag = 4,
  kTextFlag = 8,
  kFormatFlag = 16,  // --format and --sectors
  kForceFlag = 32,
  kFixFlag = 64,
  kAsFlag = 128,
  kDosNamesFlag = 256,
};

// "--name VALUE" or "--name=VALUE": true when `a` is that option; the value
// or an error text then lands in `value`/`error`.
bool TakeValueOption(const std::vector<std::string>& args, size_t& i, const std::string& name,
                     std::string& value, std::string& error) {
  const std::string& a = args[i];
  if (a == name) {
    if (++i == args.size()) {
      error = name + " needs a value";
    } else {
      value = args[i];
    }
    return true;
  }
  if (a.rfind(name + "=", 0) == 0) {
    value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

// Splits the command's arguments into its options and operands; an error
// text when something doesn't fit.
std::string ParseCommandArgs(Options& o, int allowed) {
  bool optionsEnded = false;
  std::string error, sectors, asText;
  for (size_t i = 0; i < o.args.size() && error.empty(); ++i) {
    const std::string& a = o.args[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      o.operands.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (TakeGlobalOption(a, o)) {
    } else if ((allowed & kDirFlag) && TakeValueOption(o.args, i, "--dir", o.dir, error)) {
    } else if ((allowed & kFormatFlag) &&
               TakeValueOption(o.args, i, "--format", o.format, error)) {
    } else if ((allowed & kFormatFlag) && TakeValueOption(o.args, i, "--sectors", sectors, error)) {
      char* end = nullptr;
      const long n = std::strtol(sectors.c_str(), &end, 10);
      if (sectors.empty() || *end != '\0' || n < 1 || n > 65535) {
        error = "--sectors needs a number from 1 to 65535";
      } else {
        o.sectors = static_cast<int>(n);
      }
    } else if ((allowed & kAsFlag) && TakeValueOption(o.args, i, "--as", asText, error)) {
      o.as = asText;
    } else if ((allowed & kJsonFlag) && a == "--json") {
      o.json = true;
    } else if ((allowed & kReplaceFlag) && a == "--replace") {
      o.replace = true;
    } else if ((allowed & kTextFlag) && a == "--text") {
      o.text = true;
    } else if ((allowed & kForceFlag) && a == "--force") {
      o.force = true;
    } else if ((allowed & kFixFlag) && a == "--fix") {
      o.fix = true;
    } else if ((allowed & kDosNamesFlag) && a == "--dos-names") {
      o.dosNames = true;
    } else {
      return o.command + ": unknown option " + a;
    }
  }
  return error;
}

std::string ParseAtariName(const std::string& text, bool capitals, std::string& atariName) {
  if (text.empty()) return "an empty name";
  const size_t dot = text.find('.');
  std::string name = text.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (name.size() > static_cast<size_t>(kNameLength)) {
    return "'" + text + "': the name part has more than 8 characters";
  }
  if (ext.size() > static_cast<size_t>(kExtLength)) {
    return "'" + text + "': the extension has more than 3 characters";
  }
  if (capitals) {
    for (std::string* part : {&name, &ext}) {
      for (char& c : *part) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
    }
  }
  atariName = FormatAtariName(name, ext);
  return "";
}

std::string NewAtariName(const Options& o, const std::string& hostPath,
                         const std::function<bool(const std::string&)>& taken) {
  if (!o.dosNames) return HostNameToAtari(hostPath);
  const std::string name = HostNameToDosName(hostPath);
  if (name[0] == ' ') return name;
  return NumberedAtariName(name, taken);
}

void ReportDosName(const std::string& hostPath, const std::string& atariName) {
  const std::string plain = HostNameToAtari(hostPath);
  if (plain == atariName) return;
  std::printf("%s: named %s instead of %s\n", hostPath.c_str(),
              AtariNameToDisplay(atariName).c_str(), AtariNameToDisplay(plain).c_str());
}

std::string Where(const Disk& disk) {
  const std::string path = disk.dirPath.PathText();
  return path.empty() ? "the root directory" : "'" + path + "'";
}

// The listed entry (not deleted, not hidden) named `atariName`: its exact
// bytes first, else its text as the listing shows it. -1 when none.
int FindListedEntry(Disk& disk, const std::string& atariName) {
  ListDirectory(disk);
  for (const DirRow& row : disk.listing.rows) {
    if (row.entryIndex < 0) continue;
    if (ReadDirEntry(disk.vs, row.entryIndex).atariName == atariName) return row.entryIndex;
  }
  const std::string display = AtariNameToDisplay(atariName);
  for (const DirRow& row : disk.listing.rows) {
    if (row.entryIndex >= 0 && row.name + "." + row.ext == display) return row.entryIndex;
  }
  return -1;
}

const DirRow* RowOf(const Disk& disk, int entryIndex) {
  for (const DirRow& row : disk.listing.rows) {
    if (row.entryIndex == entryIndex) return &row;
  }
  return nullptr;
}

std::string DisplayName(const Disk& disk, int entryIndex) {
  const DirRow* row = RowOf(disk, entryIndex);
  return row ? row->name + "." + row->ext : "?";
}

bool IsSubdirectory(const Disk& disk, int entryIndex) {
  return ReadDirEntry(disk.vs, entryIndex).flags == kFlagSubdir;
}

namespace {

std::string ProgramDir() {
  const std::string program = RunningProgramPath();
  const size_t slash = program.rfind('/');
  return slash == std::string::npos ? "" : program.substr(0, slash + 1);
}

}  // namespace

// veltor.cfg beside the program, the image, then the --dir levels. Errors
// of the first two end the program like the GUI's start-up does.
int Open(Session& s) {
  LoadFileTypeConfig(s.ui, ProgramDir(), s.disk.rules);
  VolumeState& vs = s.disk.vs;
  vs.platform = &s.ui;
  vs.imagePath = s.options.image;
  DetectImageKind(vs, vs.imagePath);
  ResetVolumeState(vs);
  OpenImage(vs, s.options.readOnly);
  s.disk.solidDelete = s.options.solid;
  s.disk.convertText = s.options.text;

  size_t pos = 0;
  const std::string& dir = s.options.dir;
  while (pos < dir.size()) {
    size_t end = dir.find('/', pos);
    if (end == std::string::npos) end = dir.size();
    const std::string element = dir.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty()) continue;
    std::string atariName;
    const std::string bad = ParseAtariName(element, false, atariName);
    if (!bad.empty()) return Usage("--dir " + bad);
    const int slot = FindListedEntry(s.disk, atariName);
    if (slot < 0 || !IsSubdirectory(s.disk, slot)) {
      return Fail("no subdirectory " + element + " in " + Where(s.disk));
    }
    if (EnterDirectory(s.disk, *RowOf(s.disk, slot)) != Result::kDone) {
      return Fail("can't enter " + element + ": its sectors lie outside the image, or the path is too deep");
    }
  }
  ListDirectory(s.disk);
  return kDone;
}

int RequireWritable(Session& s) {
  if (s.disk.vs.Writable()) return kDone;
  ReportReadOnly(s.disk.vs);
  return kFailed;
}

// --- commands ---

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

namespace {

int CmdLs(Session& s) {
  if (!s.options.operands.empty()) return Usage("ls takes no operands");
  if (const int rc = Open(s)) return rc;
  const Listing& listing = s.disk.listing;
  const VolumeState& vs = s.disk.vs;
  if (s.options.json) {
    std::string out = "{\"status\": " + JsonString(listing.statusText) + ", \"rows\": [";
    for (size_t i = 0; i < listing.rows.size(); ++i) {
      const DirRow& r = listing.rows[i];
      if (i) out += ", ";
      out += "{\"name\": " + JsonString(r.name) + ", \"ext\": " + JsonString(r.ext) +
             ", \"sectors\": " + std::to_string(std::stoul(r.sectors)) +
             ", \"index\": " + std::to_string(r.entryIndex) +
             ", \"icon\": " + std::to_string(r.icon) + "}";
    }
    out += std::string("], \"readOnly\": ") + (vs.readOnly ? "true" : "false") +
           ", \"writeProtected\": " + (vs.writeProtected ? "true" : "false") + "}\n";
    std::fputs(out.c_str(), stdout);
    return kDone;
  }
  for (const DirRow& r : listing.rows) {
    std::printf("%-8s %-3s %5s%s\n", r.name.c_str(), r.ext.c_str(), r.sectors.c_str(),
                r.entryIndex >= 0 && IsSubdirectory(s.disk, r.entryIndex) ? "  <DIR>" : "");
  }
  std::printf("%s\n", listing.statusText.c_str());
  return kDone;
}

// The listed files (not subdirectories) that `pattern` matches, in listing order.
std::vector<int> MatchingFiles(const Disk& disk, const AtariPattern& pattern) {
  std::vector<int> slots;
  for (const DirRow& row : disk.listing.rows) {
    if (row.entryIndex < 0 || IsSubdirectory(disk, row.entryIndex)) continue;
    if (MatchesAtariPattern(pattern, row.name, row.ext)) slots.push_back(row.entryIndex);
  }
  return slots;
}

// get's host target for the file shown as `display`: into a folder under
// the file's own name, else the path itself.
std::string GetTarget(Session& s, const std::string& host, const std::string& display) {
  if (host == kStdoutPath || !s.ui.PathExists(host + "/.")) return host;
  return host + (host.back() == '/' ? "" : "/") + SafeHostName(display);
}

// One file out; false when it failed (reported).
bool GetOne(Session& s, int slot, const std::string& host, Progress* progress) {
  const std::string display = DisplayName(s.disk, slot);
  if (progress) progress->Update(0, 1, display);
  const int bytes = ExportFile(s.disk, host, slot);
  if (bytes < 0) {
    PrintBox(stderr, MessageText(MessageId::kExportSaveFailed, {host}),
             Message(MessageId::kExportSaveFailed).caption);
    if (s.ui.declined.count(MessageId::kWrongDirIndex)) {
      std::fputs("veltor-cli: the question was answered No (--yes answers Yes)\n", stderr);
    }
    return false;
  }
  if (host != kStdoutPath) std::printf("%s -> %s (%d bytes)\n", display.c_str(), host.c_str(), bytes);
  return true;
}

// A NAME operand of get or rm: a listed entry of exactly this name comes
// first, since damaged or unusual disks have names with '?' or '*'; else a
// wildcard, else a plain name.
struct NameOperand {
  std::string atariName;  // empty when the text can't be a name
  bool wildcard = false;
  std::optional<AtariPattern> pattern;
  std::string patternProblem;  // why a wildcard doesn't parse
  std::string problem;         // the usage error when it can be neither

  explicit NameOperand(const std::string& text) : wildcard(HasAtariWildcard(text)) {
    const std::string nameProblem = ParseAtariName(text, false, atariName);
    if (!nameProblem.empty()) atariName.clear();
    if (wildcard) pattern = ParseAtariPattern(text, &patternProblem);
    // A wildcard that doesn't parse may still be an exact name: that is
    // known once the image is open.
    problem = !wildcard ? nameProblem : atariName.empty() ? patternProblem : "";
  }
  // The listed entry of exactly this name, or -1.
  int Exact(Disk& disk) const { return atariName.empty() ? -1 : FindListedEntry(disk, atariName); }
};

int CmdGet(Session& s) {
  const auto& ops = s.options.operands;
  if (ops.size() != 2) return Usage("get takes a NAME and a HOSTFILE");
  if (ops[1].empty()) return Usage("get: HOSTFILE is empty");
  const NameOperand operand(ops[0]);
  if (!operand.problem.empty()) return Usage(operand.problem);
  if (const int rc = Open(s)) return rc;
  const int slot = operand.Exact(s.disk);
  if (slot < 0 && operand.pattern) {
    if (ops[1] == kStdoutPath || !s.ui.PathExists(ops[1] + "/.")) {
      return Usage("get: with a wildcard, HOSTFILE must be a folder");
    }
    const std::vector<int> slots = MatchingFiles(s.disk, *operand.pattern);
    if (slots.empty()) return Fail("no file matches " + ops[0] + " in " + Where(s.disk));
    const std::unique_ptr<Progress> progress = s.ui.BeginProgress("get");
    BatchHostNames hostNames;
    const std::string folder = ops[1] + (ops[1].back() == '/' ? "" : "/");
    int rc = kDone;
    for (size_t i = 0; i < slots.size(); ++i) {
      const std::string display = DisplayName(s.disk, slots[i]);
      if (progress) progress->Update(static_cast<int>(i), static_cast<int>(slots.size()), display);
      const std::string target = folder + hostNames.Take(SafeHostName(display));
      if (!GetOne(s, slots[i], target, nullptr)) rc = kFailed;
    }
    return rc;
  }
  if (slot < 0 && operand.wildcard) return Usage(operand.patternProblem);
  if (slot < 0) return Fail("no " + ops[0] + " in " + Where(s.disk));
  const std::string display = DisplayName(s.disk, slot);
  if (IsSubdirectory(s.disk, slot)) {
    PrintBox(stderr, MessageText(MessageId::kExportDirectory, {display}),
             Message(MessageId::kExportDirectory).caption);
    return kFailed;
  }
  const std::unique_ptr<Progress> progress = s.ui.BeginProgress("get");
  return GetOne(s, slot, GetTarget(s, ops[1], display), progress.get()) ? kDone : kFailed;
}

const char* OpenErrorText(OpenError e) {
  switch (e) {
    case OpenError::kNotFound: return "no such file";
    case OpenError::kIsDirectory: return "it is a folder";
    default: return "it can't be read";
  }
}

// put --as: the Atari name exactly as import would store it, or an error.
std::string ParseAsName(const std::string& text, std::string& atariName) {
  if (const std::string bad = ParseAtariName(text, true, atariName); !bad.empty()) {
    return "--as " + bad;
  }
  if (atariName.substr(0, kNameLength).find_first_not_of(' ') == std::string::npos) {
    return "--as '" + text + "': the name part is empty";
  }
  const size_t dot = text.find('.');
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == dot) continue;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    // What import keeps of a host name, wildcards and dots left out.
    if (c < '!' || c > 'Z' || c == '*' || c == '?' || c == '.') {
      return "--as '" + text + "': an Atari name has no character '" + text.substr(i, 1) + "'";
    }
  }
  return "";
}

int CmdPut(Session& s) {
  const auto& hosts = s.options.operands;
  if (hosts.empty()) return Usage("put needs at least one HOSTFILE");
  std::string asName;
  if (s.options.as) {
    if (hosts.size() != 1) return Usage("put --as takes one HOSTFILE");
    if (const std::string bad = ParseAsName(*s.options.as, asName); !bad.empty()) {
      return Usage(bad);
    }
  }
  for (const std::string& host : hosts) {
    if (host == kStdinPath && !s.options.as) {
      return Usage("put: - (standard input) needs --as NAME.EXT");
    }
  }
  if (const int rc = Open(s)) return rc;
  if (const int rc = RequireWritable(s)) return rc;

  // Everything is checked before the first file goes in.
  std::vector<std::string> names;
  for (const std::string& host : hosts) {
    if (HostInputKind(host) == HostInput::kDevice) {
      return Fail("can't import " + host + ": it is a device, not a file");
    }
    OpenError error = OpenError::kNone;
    if (!s.ui.OpenFile(host, OpenMode::kReadOnly, &error)) {
      return Fail("can't import " + host + ": " + OpenErrorText(error));
    }
    // --as names the file exactly; with --dos-names a name that an earlier
    // file of the list takes gets a number.
    const std::string atariName =
        s.options.as ? asName : NewAtariName(s.options, host, [&](const std::string& n) {
          int freeSlot;
          return std::find(names.begin(), names.end(), n) != names.end() ||
                 (n != HostNameToDosName(host) && FindEntry(s.disk, n, freeSlot) >= 0);
        });
    if (atariName[0] == ' ' && s.options.dosNames && !s.options.as) {
      return Fail("can't import " + host + ": its name has no letter or digit for an Atari name");
    }
    const std::string display = AtariNameToDisplay(atariName);
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == atariName) {
        return Fail(hosts[i] + " and " + host + " would both become " + display);
      }
    }
    names.push_back(atariName);
    int freeSlot;
    if (!s.options.replace && FindEntry(s.disk, atariName, freeSlot) >= 0) {
      return Fail(display + " already exists in " + Where(s.disk) +
                  " (--replace replaces it)");
    }
  }

  s.ui.presetAnswers[MessageId::kImportReplace] = s.options.replace ? Answer::kYes : Answer::kCancel;
  const std::unique_ptr<Progress> progress = s.ui.BeginProgress("put");
  int rc = kDone;
  const auto sectorsText = [](unsigned n) {
    return std::to_string(n) + " sector" + (n == 1 ? "" : "s");
  };
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (progress) progress->Update(static_cast<int>(i), static_cast<int>(hosts.size()), hosts[i]);
    if (s.options.dosNames && !s.options.as) ReportDosName(hosts[i], names[i]);
    int freeSlot;
    // What --replace replaces, told after the new file is in.
    std::string replaced;
    if (const int old = FindEntry(s.disk, names[i], freeSlot); old >= 0) {
      const DirEntry e = ReadDirEntry(s.disk.vs, old);
      replaced = ", replacing " +
                 std::string(e.flags == kFlagSubdir ? "the subdirectory " : "the old ") +
                 AtariNameToDisplay(e.atariName) + " (" + sectorsText(e.sectorCount) + ")";
    }
    const Result result = ImportHostFile(s.disk, hosts[i], names[i]);
    const std::string display = AtariNameToDisplay(names[i]);
    if (result == Result::kDone || result == Result::kSkipped) {
      const int slot = FindEntry(s.disk, names[i], freeSlot);
      const unsigned sectors = slot >= 0 ? ReadDirEntry(s.disk.vs, slot).sectorCount : 0u;
      std::printf("%s -> %s (%s)%s\n", hosts[i].c_str(), display.c_str(),
                  sectorsText(sectors).c_str(), replaced.c_str());
      continue;
    }
    rc = kFailed;
    if (result == Result::kTruncated) {
      std::fprintf(stderr, "veltor-cli: %s holds only the start of %s\n", display.c_str(),
                   hosts[i].c_str());
      break;
    }
    if (result == Result::kStopped) break;
    std::fprintf(stderr, "veltor-cli: %s was not imported\n", hosts[i].c_str());
    if (i + 1 < hosts.size() && !s.options.yes) {
      std::fputs("veltor-cli: the remaining files are left out (--yes goes on)\n", stderr);
      break;
    }
  }
  return rc;
}

int CmdRm(Session& s) {
  const auto& ops = s.options.operands;
  if (ops.empty()) return Usage("rm needs at least one NAME");
  std::vector<NameOperand> operands;
  for (const std::string& op : ops) {
    operands.emplace_back(op);
    if (!operands.back().problem.empty()) return Usage(operands.back().problem);
  }
  if (const int rc = Open(s)) return rc;
  if (const int rc = RequireWritable(s)) return rc;
  // Every name and pattern is resolved before the first deletion.
  std::vector<std::string> names;
  for (size_t i = 0; i < ops.size(); ++i) {
    const NameOperand& operand = operands[i];
    if (operand.Exact(s.disk) >= 0) {
      names.push_back(operand.atariName);
      continue;
    }
    if (!operand.pattern && operand.wildcard) return Usage(operand.patternProblem);
    if (!operand.pattern) return Fail("no " + ops[i] + " in " + Where(s.disk));
    const std::vector<int> slots = MatchingFiles(s.disk, *operand.pattern);
    if (slots.empty()) return Fail("no file matches " + ops[i] + " in " + Where(s.disk));
    for (const int slot : slots) names.push_back(ReadDirEntry(s.disk.vs, slot).atariName);
  }

  const std::unique_ptr<Progress> progress = s.ui.BeginProgress("rm");
  for (size_t i = 0; i < names.size(); ++i) {
    const int slot = FindListedEntry(s.disk, names[i]);
    if (slot < 0) continue;  // named twice
    const std::string display = DisplayName(s.disk, slot);
    if (progress) progress->Update(static_cast<int>(i), static_cast<int>(names.size()), display);
    const bool subdir = IsSubdirectory(s.disk, slot);
    if (!DeleteEntry(s.disk, slot)) {
      return Fail("can't delete " + display +
                  (subdir ? ": the directory is not empty, or it can't be read"
                          : ": its sector chain is damaged (the entry is deleted; the sectors "
                            "after the damage stay in use)"));
    }
    std::printf("deleted %s\n", display.c_str());
  }
  return kDone;
}

int CmdMkdir(Session& s) {
  const auto& ops = s.options.operands;
  if (ops.size() != 1) return Usage("mkdir takes one NAME[.EXT]");
  std::string atariName;
  if (const std::string bad = ParseAtariName(ops[0], true, atariName); !bad.empty()) {
    return Usage(bad);
  }
  if (const int rc = Open(s)) return rc;
  if (const int rc = RequireWritable(s)) return rc;
  if (s.disk.vs.dos25) return Fail("a DOS 2.5 volume has no subdirectories");
  int freeSlot;
  if (FindEntry(s.disk, atariName, freeSlot) >= 0) {
    return Fail(AtariNameToDisplay(atariName) + " already exists in " + Where(s.disk));
  }
  s.ui.nextName = atariName.substr(0, kNameLength);
  s.ui.nextExt = atariName.substr(kNameLength);
  if (MakeDirectory(s.disk) != Result::kDone) return kFailed;
  std::printf("made directory %s\n", AtariNameToDisplay(atariName).c_str());
  return kDone;
}

int CmdRen(Session& s) {
  const auto& ops = s.options.operands;
  if (ops.size() != 2) return Usage("ren takes a NAME and a NEWNAME");
  std::string oldName, newName;
  if (const std::string bad = ParseAtariName(ops[0], false, oldName); !bad.empty()) {
    return Usage(bad);
  }
  if (const std::string bad = ParseAtariName(ops[1], true, newName); !bad.empty()) {
    return Usage(bad);
  }
  if (const int rc = Open(s)) return rc;
  if (const int rc = RequireWritable(s)) return rc;
  const int slot = FindListedEntry(s.disk, oldName);
  if (slot < 0) return Fail("no " + ops[0] + " in " + Where(s.disk));
  const std::string display = DisplayName(s.disk, slot);
  if (!RenameEntry(s.disk, slot, newName.substr(0, kNameLength), newName.substr(kNameLength))) {
    return Fail("not renamed (--yes renames it anyway)");
  }
  std::printf("renamed %s to %s\n", display.c_str(), AtariNameToDisplay(newName).c_str());
  return kDone;
}

int CmdVtoc(Session& s) {
  if (!s.options.operands.empty()) return Usage("vtoc takes no operands");
  if (const int rc = Open(s)) return rc;
  std::fputs(VtocDumpText(s.disk.vs).c_str(), stdout);
  std::fputc('\n', stdout);
  return kDone;
}

int CmdProtect(Session& s) {
  const auto& ops = s.options.operands;
  if (ops.size() != 1 || (ops[0] != "on" && ops[0] != "off")) {
    return Usage("protect takes one argument: on or off");
  }
  const bool wanted = ops[0] == "on";
  if (const int rc = Open(s)) return rc;
  VolumeState& vs = s.disk.vs;
  if (vs.imageKind != kKindAtr) return Fail("only ATR images carry a write-protect flag");
  if (vs.readOnly) return Fail("the image is open read-only; the flag can't be switched");
  if (vs.writeProtected == wanted) {
    std::printf("write protection is already %s\n", wanted ? "on" : "off");
    return kDone;
  }
  const Result switched = ToggleWriteProtect(vs);
  if (switched == Result::kDeclined) return Fail("not changed (confirm with --yes)");
  if (switched != Result::kDone || vs.writeProtected != wanted) return kFailed;
  std::printf("write protection is %s\n", wanted ? "on" : "off");
  return kDone;
}

struct Command {
  const char* name;
  int (*run)(Session&);
  int flags;  // CommandFlag values it accepts
  // Written first ("veltor-cli check IMAGE"), the command takes the image
  // from this operand.
  int imageOperand;
};

constexpr Command kCommands[] = {
    {"ls", CmdLs, kDirFlag | kJsonFlag, 0},
    {"get", CmdGet, kDirFlag | kTextFlag, 0},
    {"put", CmdPut, kDirFlag | kReplaceFlag | kTextFlag | kAsFlag | kDosNamesFlag, 0},
    {"rm", CmdRm, kDirFlag, 0},
    {"mkdir", CmdMkdir, kDirFlag, 0},
    {"ren", CmdRen, kDirFlag, 0},
    {"vtoc", CmdVtoc, 0, 0},
    {"protect", CmdProtect, 0, 0},
    {"info", CmdInfo, kDirFlag, 0},
    {"check", CmdCheck, kFixFlag, 0},
    {"new", CmdNew, kFormatFlag | kForceFlag, 0},
    {"extract", CmdExtract, kTextFlag, 0},
    {"pack", CmdPack, kFormatFlag | kForceFlag | kTextFlag | kDosNamesFlag, 1},
};

const Command* FindCommand(const std::string& name) {
  for (const Command& c : kCommands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

}  // namespace

int RunCli(int argc, const char* const* argv) {
  // A closed standard stream would be taken by the next file opened: the
  // image read as standard input, or messages written into it.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) != fd) {
      return kFailed;
    }
  }
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsageText, stdout);
      return kDone;
    }
    if (!TakeGlobalOption(a, options)) {
      if (a.size() > 1 && a[0] == '-') return Usage("unknown option " + a);
      break;
    }
  }
  if (i >= argc) return Usage("missing IMAGE");
  // scan takes paths of images and folders, not one image.
  if (std::strcmp(argv[i], "scan") == 0) {
    std::vector<std::string> args(argv + i + 1, argv + argc);
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
      std::fputs(kUsageText, stdout);
      return kDone;
    }
    return RunScan(args);
  }
  // Either IMAGE COMMAND or COMMAND first: an image's name always ends in
  // .atr or .xfd, so a command name can't be one.
  const Command* command = FindCommand(argv[i]);
  const bool commandFirst = command != nullptr;
  if (commandFirst) {
    options.command = argv[i++];
  } else {
    options.image = argv[i++];
    if (i >= argc) return Usage("missing COMMAND after " + options.image);
    options.command = argv[i++];
    command = FindCommand(options.command);
  }
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsageText, stdout);
      return kDone;
    }
    options.args.emplace_back(argv[i]);
  }

  if (const Command* c = command) {
    if (const std::string bad = ParseCommandArgs(options, c->flags); !bad.empty()) {
      return Usage(bad);
    }
    if (commandFirst) {
      auto& ops = options.operands;
      if (ops.size() <= static_cast<size_t>(c->imageOperand)) {
        return Usage(options.command + ": missing IMAGE");
      }
      options.image = ops[static_cast<size_t>(c->imageOperand)];
      ops.erase(ops.begin() + c->imageOperand);
    }
    CliPlatform ui(argc, argv);
    ui.yes = options.yes;
    Session session{ui, options, {}};
    const int rc = c->run(session);
    CloseImage(session.disk.vs);
    std::fflush(stdout);
    return rc;
  }
  return Usage("unknown command " + options.command);
}

}  // namespace cli

int RunCli(int argc, const char* const* argv) { return cli::RunCli(argc, argv); }

}  // namespace veltor
