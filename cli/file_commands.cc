// veltor-cli commands on files and directories: ls, get, put, rm, mkdir, ren.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "config/file_actions.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/names.h"
#include "fs/dos2/plural.h"
#include "fs/dos2/wildcard.h"
#include "view/file_list.h"

namespace veltor::cli {

namespace {

const char* JsonBool(bool value) { return value ? "true" : "false"; }

const char* KindText(FsEntryKind kind) {
  switch (kind) {
    case FsEntryKind::kFile: return "file";
    case FsEntryKind::kDirectory: return "directory";
    case FsEntryKind::kParent: return "parent";
  }
  return "file";
}

// "1995-11-28", "22:14:06".
std::string DateText(const FsDateTime& when) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", when.year, when.month, when.day);
  return text;
}
std::string TimeText(const FsDateTime& when) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", when.hour, when.minute, when.second);
  return text;
}

// The date, time and attributes of a row, on volumes whose entries carry
// them.
std::string DatedFieldsJson(const FsEntry& entry) {
  const std::string date = entry.when ? "\"" + DateText(*entry.when) + "\"" : "null";
  const std::string time = entry.when ? "\"" + TimeText(*entry.when) + "\"" : "null";
  return ", \"date\": " + date + ", \"time\": " + time +
         ", \"hidden\": " + JsonBool(entry.hidden) + ", \"archived\": " + JsonBool(entry.archived);
}

// One listed row: the window's texts and what the entry holds. `bytes` is
// a file's length, null for a directory or a file that can't be read.
std::string RowJson(Session& s, const DirRow& r, const FsEntry& entry, bool dated) {
  std::string bytes = "null";
  if (entry.index >= 0 && entry.kind == FsEntryKind::kFile) {
    if (const auto n = s.fs->FileLength(entry.index)) bytes = std::to_string(*n);
  }
  return "{\"name\": " + JsonString(r.name) + ", \"ext\": " + JsonString(r.ext) +
         ", \"sectors\": " + std::to_string(entry.sectors) +
         ", \"index\": " + std::to_string(r.entryIndex) + ", \"icon\": " + std::to_string(r.icon) +
         ", \"kind\": \"" + KindText(entry.kind) + "\", \"bytes\": " + bytes +
         ", \"locked\": " + JsonBool(entry.locked) + (dated ? DatedFieldsJson(entry) : "") + "}";
}

std::string ListingJson(Session& s, const FileList& list) {
  const SectorDevice& device = s.fs->Device();
  const VolumeSummary v = SummarizeVolume(s);
  const FsCapabilities caps = s.fs->Capabilities();
  const bool dated = caps.dates || caps.attributes;
  std::string out = "{\"status\": " + JsonString(list.statusText) + ", \"rows\": [";
  for (size_t i = 0; i < list.rows.size(); ++i) {
    if (i) out += ", ";
    out += RowJson(s, list.rows[i], s.entries[i], dated);
  }
  out += std::string("], \"readOnly\": ") + JsonBool(device.readOnly) +
         ", \"writeProtected\": " + JsonBool(device.writeProtected) +
         ", \"freeSectors\": " + std::to_string(v.freeSectors) +
         ", \"usedSectors\": " + std::to_string(v.usedSectors) +
         ", \"totalSectors\": " + std::to_string(v.totalSectors) + ", \"dos\": " +
         JsonString(v.dos) + "}\n";
  return out;
}

}  // namespace

int CmdLs(Session& s) {
  if (!s.options.operands.empty()) return Usage("ls takes no operands");
  if (const int rc = Open(s)) return rc;
  // The rows and the status text exactly as the window shows them.
  const FileList list = MakeFileList(s.entries, s.fs->Summary(), s.fileTypeRules);
  if (s.options.json) {
    std::fputs(ListingJson(s, list).c_str(), stdout);
    return kDone;
  }
  for (size_t i = 0; i < list.rows.size(); ++i) {
    const DirRow& r = list.rows[i];
    std::printf("%-8s %-3s %5s%s\n", r.name.c_str(), r.ext.c_str(), r.sectors.c_str(),
                s.entries[i].kind == FsEntryKind::kDirectory ? "  <DIR>" : "");
  }
  std::printf("%s\n", list.statusText.c_str());
  return kDone;
}

namespace {

// The listed files (not subdirectories) that `pattern` matches, in listing
// order; when none does, those that it matches in capitals.
std::vector<int> MatchingFiles(const Session& s, const AtariPattern& pattern) {
  const AtariPattern capitals{InCapitals(pattern.name), InCapitals(pattern.ext)};
  std::vector<int> slots;
  for (const AtariPattern* p : {&pattern, &capitals}) {
    for (const FsEntry& entry : s.entries) {
      if (entry.index < 0 || entry.kind == FsEntryKind::kDirectory) continue;
      if (MatchesAtariPattern(*p, entry.name, entry.ext)) slots.push_back(entry.index);
    }
    if (!slots.empty()) break;
  }
  return slots;
}

// get's host target for the file of `slot`: into a folder under the file's
// own host name, else the path itself.
std::string GetTarget(Session& s, const std::string& host, int slot) {
  if (host == kStdoutPath || !s.ui.PathExists(host + "/.")) return host;
  return host + (host.back() == '/' ? "" : "/") + SafeHostName(HostName(s, slot));
}

// One file out; false when it failed (reported). A host file is replaced
// only once the whole file is out. `madeName`: the host name was made from
// the entry's, in a folder, so a link planted under it is skipped, never
// written through; a link the user named is followed.
bool GetOne(Session& s, int slot, const std::string& host, bool madeName, Progress* progress) {
  const std::string display = DisplayName(s, slot);
  if (progress) progress->Update(0, 1, display);
  if (madeName && s.ui.KindOf(host) == PathKind::kOther) {
    std::fprintf(stderr,
                 "veltor-cli: skipped %s: %s is not a plain file (links are not followed)\n",
                 display.c_str(), host.c_str());
    return false;
  }
  s.fs->Device().faultedSector = 0;
  const ExportOutcome exported =
      ExportEntry(s, slot, host, madeName ? TargetLinks::kRefuse : TargetLinks::kFollow);
  if (!exported.Done()) {
    PrintBox(stderr, MessageText(MessageId::kExportSaveFailed, {host}),
             Message(MessageId::kExportSaveFailed).caption);
    if (const int bad = s.fs->Device().faultedSector) {
      std::fprintf(stderr, "veltor-cli: sector %d can't be read: %s\n", bad,
                   SectorFault(s.fs->Device(), bad));
    }
    if (exported.result == Result::kDeclined) {
      std::fputs("veltor-cli: the question was answered No (--yes answers Yes)\n", stderr);
    }
    return false;
  }
  if (host != kStdoutPath) {
    std::printf("%s -> %s (%s)\n", display.c_str(), host.c_str(),
                Plural(exported.bytes, "byte", "bytes").c_str());
  }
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
  int Exact(Session& s) const { return atariName.empty() ? -1 : FindListedEntry(s, atariName); }
};

}  // namespace

int CmdGet(Session& s) {
  auto& ops = s.options.operands;
  if (ops.size() != 2) return Usage("get takes a NAME and a HOSTFILE");
  if (ops[1].empty()) return Usage("get: HOSTFILE is empty");
  TakeNameDirectory(s.options, ops[0]);
  const NameOperand operand(ops[0]);
  if (!operand.problem.empty()) return Usage(operand.problem);
  if (const int rc = Open(s)) return rc;
  const int slot = operand.Exact(s);
  if (slot < 0 && operand.pattern) {
    if (ops[1] == kStdoutPath || !s.ui.PathExists(ops[1] + "/.")) {
      return Usage("get: with a wildcard, HOSTFILE must be a folder");
    }
    const std::vector<int> slots = MatchingFiles(s, *operand.pattern);
    if (slots.empty()) return Fail("no file matches " + ops[0] + " in " + Where(s));
    const std::unique_ptr<Progress> progress = s.ui.BeginProgress("get");
    BatchHostNames hostNames;
    const std::string folder = ops[1] + (ops[1].back() == '/' ? "" : "/");
    int rc = kDone;
    for (size_t i = 0; i < slots.size(); ++i) {
      const std::string display = DisplayName(s, slots[i]);
      if (progress) progress->Update(static_cast<int>(i), static_cast<int>(slots.size()), display);
      const std::string target = folder + hostNames.Take(SafeHostName(HostName(s, slots[i])));
      if (!GetOne(s, slots[i], target, true, nullptr)) rc = kFailed;
    }
    return rc;
  }
  if (slot < 0 && operand.wildcard) return Usage(operand.patternProblem);
  if (slot < 0) return Fail("no " + ops[0] + " in " + Where(s));
  const std::string display = DisplayName(s, slot);
  if (IsSubdirectory(s, slot)) {
    PrintBox(stderr, MessageText(MessageId::kExportDirectory, {display}),
             Message(MessageId::kExportDirectory).caption);
    return kFailed;
  }
  const std::unique_ptr<Progress> progress = s.ui.BeginProgress("get");
  const std::string target = GetTarget(s, ops[1], slot);
  return GetOne(s, slot, target, target != ops[1], progress.get()) ? kDone : kFailed;
}

namespace {

const char* OpenErrorText(OpenError e) {
  switch (e) {
    case OpenError::kNotFound: return "no such file";
    case OpenError::kIsDirectory: return "it is a folder";
    default: return "it can't be read";
  }
}

// put --as: the Atari name exactly as import would store it, or an error.
std::string ParseAsName(const std::string& text, std::string& atariName) {
  const std::string bad = ParseNewAtariName(text, atariName);
  return bad.empty() ? "" : "--as " + bad;
}

// The Atari name of every host file of `put`, checked before the first
// file goes in: 0 and `names` filled, or the exit status of the refusal.
int PlanPutNames(Session& s, const std::string& asName, std::vector<std::string>& names) {
  const auto& hosts = s.options.operands;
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
          return std::find(names.begin(), names.end(), n) != names.end() ||
                 (n != HostNameToDosName(host) && FindStoredEntry(s, n) >= 0);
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
    if (!s.options.replace && FindStoredEntry(s, atariName) >= 0) {
      return Fail(display + " already exists in " + Where(s) +
                  " (--replace replaces it)");
    }
  }
  return kDone;
}

// What --replace will replace under `atariName`, as put tells it after the
// new file is in; empty when nothing is there.
std::string ReplacedText(Session& s, const std::string& atariName) {
  const int index = FindStoredEntry(s, atariName);
  const FsEntry* old = index >= 0 ? EntryAt(s, index) : nullptr;
  if (!old) return "";
  return ", replacing " +
         std::string(old->kind == FsEntryKind::kDirectory ? "the subdirectory " : "the old ") +
         AtariNameToDisplay(old->storedName) + " (" + Plural(old->sectors, "sector", "sectors") +
         ")";
}

}  // namespace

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
  // Streams are read to their end before the image is opened: a FIFO waits
  // for its writer, and must never wait holding the image's lock. Every
  // later open is served what was read (or its failure).
  for (const std::string& host : hosts) {
    if (HostInputKind(host) == HostInput::kStream) {
      s.ui.OpenFile(host, OpenMode::kReadOnly, nullptr);
    }
  }
  if (const int rc = Open(s)) return rc;
  if (const int rc = RequireWritable(s)) return rc;
  std::vector<std::string> names;
  if (const int rc = PlanPutNames(s, asName, names)) return rc;

  s.ui.presetAnswers[MessageId::kImportReplace] = s.options.replace ? Answer::kYes : Answer::kCancel;
  // A replace that must write over the old file goes ahead only with --yes,
  // which then shows the question's warning.
  if (!s.options.yes) s.ui.presetAnswers[MessageId::kImportReplaceNoRoom] = Answer::kNo;
  const std::unique_ptr<Progress> progress = s.ui.BeginProgress("put");
  int rc = kDone;
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (progress) progress->Update(static_cast<int>(i), static_cast<int>(hosts.size()), hosts[i]);
    if (s.options.dosNames && !s.options.as) ReportDosName(hosts[i], names[i]);
    const std::string replaced = ReplacedText(s, names[i]);
    const Result result = ImportEntry(s, hosts[i], names[i]);
    const std::string display = AtariNameToDisplay(names[i]);
    if (result == Result::kDone || result == Result::kSkipped) {
      const int index = FindStoredEntry(s, names[i]);
      const FsEntry* entry = index >= 0 ? EntryAt(s, index) : nullptr;
      const unsigned sectors = entry ? entry->sectors : 0u;
      std::printf("%s -> %s (%s)%s\n", hosts[i].c_str(), display.c_str(),
                  Plural(sectors, "sector", "sectors").c_str(), replaced.c_str());
      continue;
    }
    rc = kFailed;
    if (result == Result::kTruncated) {
      std::fprintf(stderr, "veltor-cli: %s holds only the start of %s\n", display.c_str(),
                   hosts[i].c_str());
      break;
    }
    if (result == Result::kStopped) break;
    if (result == Result::kDeclined) {
      std::fprintf(stderr,
                   "veltor-cli: %s was not imported: there is not room to keep '%s' until the new "
                   "file is written, and if the copy fails midway both are lost (--yes goes "
                   "ahead)\n",
                   hosts[i].c_str(), display.c_str());
    } else {
      std::fprintf(stderr, "veltor-cli: %s was not imported\n", hosts[i].c_str());
    }
    if (i + 1 < hosts.size() && !s.options.yes) {
      std::fputs("veltor-cli: the remaining files are left out (--yes goes on)\n", stderr);
      break;
    }
  }
  return rc;
}

namespace {

// An entry rm will delete: found again by its stored name, since a
// deletion may move the others (solid compaction) and two entries may show
// alike.
struct RmTarget {
  std::string dir, storedName;
  std::string where;  // the directory's path on the volume
  int slot;
};

// Every name and pattern resolved before the first deletion, each entry
// once however often it is named; 0, or the exit status of the refusal.
int ResolveRmTargets(Session& s, const std::vector<NamePath>& paths,
                     const std::vector<NameOperand>& operands, std::vector<RmTarget>& targets) {
  const auto& ops = s.options.operands;
  const int base = s.depth;
  for (size_t i = 0; i < ops.size(); ++i) {
    const NameOperand& operand = operands[i];
    LeaveToDepth(s, base);
    if (const int rc = EnterDirPath(s, paths[i].dir)) return rc;
    std::vector<int> slots;
    if (const int exact = operand.Exact(s); exact >= 0) {
      slots.push_back(exact);
    } else if (!operand.pattern && operand.wildcard) {
      return Usage(operand.patternProblem);
    } else if (!operand.pattern) {
      return Fail("no " + ops[i] + " in " + Where(s));
    } else {
      slots = MatchingFiles(s, *operand.pattern);
      if (slots.empty()) return Fail("no file matches " + ops[i] + " in " + Where(s));
    }
    const std::string where = s.fs->PathText();
    for (const int slot : slots) {
      const bool named = std::any_of(targets.begin(), targets.end(), [&](const RmTarget& t) {
        return t.where == where && t.slot == slot;
      });
      if (!named) targets.push_back({paths[i].dir, EntryAt(s, slot)->storedName, where, slot});
    }
  }
  LeaveToDepth(s, base);
  return kDone;
}

}  // namespace

int CmdRm(Session& s) {
  const auto& ops = s.options.operands;
  if (ops.empty()) return Usage("rm needs at least one NAME");
  std::vector<NamePath> paths;
  std::vector<NameOperand> operands;
  for (const std::string& op : ops) {
    paths.push_back(SplitNamePath(op));
    operands.emplace_back(paths.back().name);
    if (!operands.back().problem.empty()) return Usage(operands.back().problem);
  }
  if (const int rc = Open(s)) return rc;
  if (const int rc = RequireWritable(s)) return rc;
  const int base = s.depth;
  std::vector<RmTarget> targets;
  if (const int rc = ResolveRmTargets(s, paths, operands, targets)) return rc;

  const std::unique_ptr<Progress> progress = s.ui.BeginProgress("rm");
  for (size_t i = 0; i < targets.size(); ++i) {
    LeaveToDepth(s, base);
    if (const int rc = EnterDirPath(s, targets[i].dir)) return rc;
    const int slot = FindStoredEntry(s, targets[i].storedName);
    if (slot < 0) continue;
    const std::string display = DisplayName(s, slot);
    if (progress) progress->Update(static_cast<int>(i), static_cast<int>(targets.size()), display);
    const bool subdir = IsSubdirectory(s, slot);
    if (!Succeeded(s, s.fs->Delete(slot))) {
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
  if (!s.fs->Capabilities().subdirectories) {
    return Fail("a " + s.fs->Summary().kindName + " volume has no subdirectories");
  }
  if (FindStoredEntry(s, atariName) >= 0) {
    return Fail(AtariNameToDisplay(atariName) + " already exists in " + Where(s));
  }
  if (!Succeeded(s, s.fs->MakeDirectory(atariName))) return kFailed;
  std::printf("made directory %s\n", AtariNameToDisplay(atariName).c_str());
  return kDone;
}

int CmdRen(Session& s) {
  auto& ops = s.options.operands;
  if (ops.size() != 2) return Usage("ren takes a NAME and a NEWNAME");
  TakeNameDirectory(s.options, ops[0]);
  std::string oldName, newName;
  if (const std::string bad = ParseAtariName(ops[0], false, oldName); !bad.empty()) {
    return Usage(bad);
  }
  if (const std::string bad = ParseNewAtariName(ops[1], newName); !bad.empty()) {
    return Usage(bad);
  }
  if (const int rc = Open(s)) return rc;
  if (const int rc = RequireWritable(s)) return rc;
  const int slot = FindListedEntry(s, oldName);
  if (slot < 0) return Fail("no " + ops[0] + " in " + Where(s));
  const std::string display = DisplayName(s, slot);
  if (!Succeeded(s, s.fs->Rename(slot, newName))) return Fail("not renamed (--yes renames it anyway)");
  std::printf("renamed %s to %s\n", display.c_str(), AtariNameToDisplay(newName).c_str());
  return kDone;
}

namespace {

// lock and unlock: the entry's locked (protected) flag.
int SetLockedFlag(Session& s, bool locked) {
  auto& ops = s.options.operands;
  const std::string command = locked ? "lock" : "unlock";
  if (ops.size() != 1) return Usage(command + " takes one NAME");
  TakeNameDirectory(s.options, ops[0]);
  std::string atariName;
  if (const std::string bad = ParseAtariName(ops[0], false, atariName); !bad.empty()) {
    return Usage(bad);
  }
  if (const int rc = Open(s)) return rc;
  if (const int rc = RequireWritable(s)) return rc;
  if (!s.fs->Capabilities().lockedFlag) {
    return Fail("a " + s.fs->Summary().kindName + " volume has no locked flag");
  }
  const int index = FindListedEntry(s, atariName);
  if (index < 0) return Fail("no " + ops[0] + " in " + Where(s));
  const std::string display = DisplayName(s, index);
  const Status changed = s.fs->SetLocked(index, locked);
  if (!Succeeded(s, changed)) {
    const bool why = !changed.HasMessage() && IsSubdirectory(s, index);
    return Fail("can't " + command + " " + display +
                (why ? ": the subdirectories of this volume carry no locked flag" : ""));
  }
  std::printf("%s %s\n", locked ? "locked" : "unlocked", display.c_str());
  return kDone;
}

}  // namespace

int CmdLock(Session& s) { return SetLockedFlag(s, true); }
int CmdUnlock(Session& s) { return SetLockedFlag(s, false); }

}  // namespace veltor::cli
