// The open image of a veltor-cli command and the lookups of the names the
// user typed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_internal.h"
#include "config/file_actions.h"
#include "config/file_types.h"
#include "fs/dos2/dos2_file_system.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/names.h"
#include "fs/file_systems.h"
#include "image/sector_io.h"

namespace veltor::cli {

// Returns the problem as text, or "" on success; atariName is written only on success. The split
// is at the first dot, so "game.bas" gives "game" and "bas", and without a dot the whole text is
// the name, since substr takes npos as "to the end".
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

// The text is checked as typed, before ParseAtariName turns it into capitals, checks the lengths
// and builds the name.
std::string ParseNewAtariName(const std::string& text, std::string& atariName) {
  if (text.empty()) return "an empty name";
  const size_t dot = text.find('.');
  const std::string ext = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (const std::string bad = NewNameProblem(text.substr(0, dot), ext); !bad.empty()) {
    return "'" + text + "': " + bad;
  }
  return ParseAtariName(text, true, atariName);
}

std::string NewAtariName(const Options& o, const std::string& hostPath,
                         const std::function<bool(const std::string&)>& taken) {
  if (!o.dosNames) return HostNameToAtari(hostPath);
  const std::string name = HostNameToDosName(hostPath);
  // A result that starts with a blank goes back unnumbered, and taken is not asked about it.
  if (name[0] == ' ') return name;
  return NumberedAtariName(name, taken);
}

void ReportDosName(const std::string& hostPath, const std::string& atariName) {
  const std::string plain = HostNameToAtari(hostPath);
  if (plain == atariName) return;
  std::printf("%s: named %s instead of %s\n", hostPath.c_str(),
              AtariNameToDisplay(atariName).c_str(), AtariNameToDisplay(plain).c_str());
}

std::string Where(const Session& s) {
  const std::string path = s.fs->PathText();
  return path.empty() ? "the root directory" : "'" + path + "'";
}

void ListAgain(Session& s) {
  // A failed listing leaves no entries, so later lookups find nothing instead of matching the
  // names of an earlier directory.
  if (!s.fs->List(&s.entries).ok()) s.entries.clear();
}

// Matches the entry's own index, not its position in the vector. The pointer goes into s.entries,
// so it must not be kept across a ListAgain.
const FsEntry* EntryAt(const Session& s, int index) {
  for (const FsEntry& entry : s.entries) {
    if (entry.index == index) return &entry;
  }
  return nullptr;
}

int FindStoredEntry(Session& s, const std::string& atariName) {
  ListAgain(s);
  for (const FsEntry& entry : s.entries) {
    // Entries with a negative index can't be a result, which leaves -1 free to mean "not found".
    if (entry.index >= 0 && entry.storedName == atariName) return entry.index;
  }
  return -1;
}

std::string InCapitals(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Two entries may show alike (an inverse-video name lists as the plain one),
// so the stored bytes decide first; Atari names are capitals, so what was
// typed in small letters is tried in capitals last.
int FindListedEntry(Session& s, const std::string& atariName) {
  for (const std::string& name : {atariName, InCapitals(atariName)}) {
    if (const int index = FindStoredEntry(s, name); index >= 0) return index;
    const std::string display = AtariNameToDisplay(name);
    // FindStoredEntry has just refreshed s.entries, so this search sees the current directory.
    for (const FsEntry& entry : s.entries) {
      if (entry.index >= 0 && AtariNameToDisplay(entry.name, entry.ext) == display) {
        return entry.index;
      }
    }
  }
  return -1;
}

// Cuts at the last slash: "A/B/C.TXT" gives "A/B" and "C.TXT", while a text without a slash is all
// name.
NamePath SplitNamePath(const std::string& text) {
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) return {"", text};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

std::string JoinDirPath(const std::string& dir, const std::string& more) {
  if (dir.empty() || more.empty()) return dir + more;
  return dir + (dir.back() == '/' ? "" : "/") + more;
}

void TakeNameDirectory(Options& o, std::string& name) {
  const NamePath path = SplitNamePath(name);
  o.dir = JoinDirPath(o.dir, path.dir);
  name = path.name;
}

// Walks down from the current directory. When an element fails, the levels already entered stay
// entered and counted in s.depth, so LeaveToDepth can still undo them.
int EnterDirPath(Session& s, const std::string& dir) {
  size_t pos = 0;
  while (pos < dir.size()) {
    size_t end = dir.find('/', pos);
    if (end == std::string::npos) end = dir.size();
    const std::string element = dir.substr(pos, end - pos);
    pos = end + 1;
    // Leading, trailing and doubled slashes give empty elements, so "/A//B/" walks the same way as
    // "A/B".
    if (element.empty()) continue;
    std::string atariName;
    // Letters keep their case here because FindListedEntry tries the name as typed before its
    // capitals.
    const std::string bad = ParseAtariName(element, false, atariName);
    if (!bad.empty()) return Usage("--dir " + bad);
    const int index = FindListedEntry(s, atariName);
    if (index < 0 || !IsSubdirectory(s, index)) {
      return Fail("no subdirectory " + element + " in " + Where(s));
    }
    if (!s.fs->EnterDirectory(index).ok()) {
      return Fail("can't enter " + element + ": its sectors lie outside the image, or the path is too deep");
    }
    ++s.depth;
  }
  // The listing still belongs to the parent of the last directory entered, or was never read when
  // dir is empty.
  ListAgain(s);
  return kDone;
}

// Stops at the first level that can't be left, so s.depth keeps matching the real position.
void LeaveToDepth(Session& s, int depth) {
  while (s.depth > depth && s.fs->LeaveDirectory().ok()) --s.depth;
  ListAgain(s);
}

std::string DisplayName(const Session& s, int entryIndex) {
  const FsEntry* entry = EntryAt(s, entryIndex);
  return entry ? AtariNameToDisplay(entry->name, entry->ext) : "?";
}

std::string HostName(const Session& s, int entryIndex) {
  const FsEntry* entry = EntryAt(s, entryIndex);
  return entry ? HostStyleName(entry->name, entry->ext) : "?";
}

bool IsSubdirectory(const Session& s, int entryIndex) {
  const FsEntry* entry = EntryAt(s, entryIndex);
  return entry && entry->kind == FsEntryKind::kDirectory;
}

void CloseImage(Session& s) {
  // This calls the overload for the device, not this function again; s.fs itself stays set.
  if (s.fs) CloseImage(s.fs->Device());
}

namespace {

std::string ProgramDir() { return SplitPath(RunningProgramPath()).folder; }

// Why `path` can't be opened as an image at all, in the host's words; ""
// when it may be one.
std::string WhyNoImage(HostEnv& env, const std::string& path) {
  switch (env.KindOf(path, /*followLinks=*/true)) {
    // errno must still be the one KindOf left, so no other call may come between them.
    case PathKind::kMissing: return std::strerror(errno);
    case PathKind::kFolder: return "is a folder";
    default: return "";
  }
}

}  // namespace

// veltor.cfg beside the program, the image, then the --dir levels. Errors
// of the first two end the program like the GUI's start-up does.
int Open(Session& s) {
  EndRunIfFailed(s.ui, LoadFileTypeConfig(s.ui, ProgramDir(), s.fileTypeRules));
  const std::string& path = s.options.image;
  // Tested before the old image is closed, so a bad path leaves the session's open image alone.
  if (const std::string why = WhyNoImage(s.ui, path); !why.empty()) {
    return Fail("Error: Can't open file \"" + path + "\": " + why);
  }
  CloseImage(s);
  // The pointer leads into the file system that s.fs is about to give up.
  s.dos2 = nullptr;
  s.depth = 0;
  // The mount's own failures were shown, and ended the run.
  const Status opened = OpenFileSystem(s.ui, path, s.options.readOnly, &s.fs);
  EndRunIfFailed(s.ui, opened);
  // A read-only result still counts as opened, provided there is a file system to work with.
  if (!s.fs || (!opened.ok() && opened.result() != Result::kReadOnly)) {
    if (opened.HasMessage()) ShowStatus(s.ui, opened);
    return kFailed;
  }
  // For other file systems s.dos2 stays null, and the solid and text options are not applied here.
  if (auto* dos2 = dynamic_cast<Dos2FileSystem*>(s.fs.get())) {
    s.dos2 = &dos2->disk();
    s.dos2->solidDelete = s.options.solid;
    s.dos2->convertText = s.options.text;
  }
  return EnterDirPath(s, s.options.dir);
}

// Needs an open file system, as s.fs is used without a test.
int RequireWritable(Session& s) {
  SectorDevice& device = s.fs->Device();
  if (device.Writable()) return kDone;
  ReportReadOnly(device);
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

}  // namespace veltor::cli
