// veltor-cli commands on whole trees: extract (volume -> folder) and pack
// (folder -> new volume).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "cli/host_files.h"
#include "config/file_actions.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/names.h"
#include "fs/dos2/plural.h"
#include "fs/dos2/sector_link.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/text.h"
#include "fs/dos2/format.h"

namespace veltor::cli {

namespace {

struct TreeReport {
  int files = 0;
  int folders = 0;
  int skipped = 0;
  bool stop = false;  // pack: the volume is full; extract: the host is

  void Skip(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "veltor-cli: skipped %s: %s\n", what.c_str(), why.c_str());
    ++skipped;
  }
  // extract: `what` is skipped and the run ends there.
  void StopExtracting(const std::string& what, const std::string& why) {
    Skip(what, why + "; nothing more is extracted");
    stop = true;
  }
  void StopAtVolumeSize(const std::string& what) {
    StopExtracting(what, "the files extracted so far hold all the bytes the volume can (the image "
                         "uses sectors more than once)");
  }
};

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// --- extract ---

// The host can't take more: every later file would fail the same way.
bool HostIsFull(int e) {
  return e == ENOSPC || e == EDQUOT || e == EFBIG || e == EIO || e == EROFS;
}

// How the writes of one extracted file went.
struct WriteOutcome {
  bool overBudget = false;
  std::string hostError;  // empty while every write went through
};

// The host file an extracted file goes to: counts what is written against
// what the whole volume can hold, and keeps the host's reason of a failed
// write in `outcome`.
class ExtractTarget : public RawFile {
 public:
  ExtractTarget(std::unique_ptr<RawFile> inner, int64_t& budget, WriteOutcome& outcome)
      : inner_(std::move(inner)), budget_(budget), outcome_(outcome) {}
  int64_t Size() override { return inner_->Size(); }
  int64_t ReadAt(int64_t, void*, size_t) override { return -1; }
  int64_t WriteAt(int64_t offset, const void* buffer, size_t n) override {
    if (static_cast<int64_t>(n) > budget_) {
      outcome_.overBudget = true;
      return -1;
    }
    const int64_t written = inner_->WriteAt(offset, buffer, n);
    if (written < 0) {
      outcome_.hostError = std::strerror(errno);
      return -1;
    }
    budget_ -= written;
    return written;
  }

 private:
  std::unique_ptr<RawFile> inner_;
  int64_t& budget_;
  WriteOutcome& outcome_;
};

struct Extractor {
  Session& s;
  TreeReport report;
  std::set<uint16_t> openDirs;  // first sectors of the directories being walked
  // Hostile images share sectors: a directory run entered from two entries,
  // a chain that two entries start. Each is written once, under the first
  // name met; the bytes written (a folder counted as its eight sectors)
  // never pass what the volume can hold.
  std::map<uint16_t, std::string> enteredDirs;  // first sector -> Atari path
  std::map<uint16_t, std::string> exportedChains;
  int64_t budget = static_cast<int64_t>(s.dos2->vs.maxSector) *
                   (s.dos2->vs.sectorSize - kLinkSize);

  // Every name is new (nothing is written over): neither the files nor the
  // folders are synced, as cp and tar leave them; the image still holds
  // whatever a crash would take.
  void Folder(const std::string& hostFolder, const std::string& atariPath) {
    ReportUnfinished(atariPath);
    const std::vector<ListedEntry> entries = s.dos2->listing.entries;
    for (const ListedEntry& listed : entries) {
      if (report.stop) return;
      if (listed.slot < 0) continue;
      const std::string host =
          Join(hostFolder, SafeHostName(ExtractHostName(listed.name, listed.ext)));
      if (IsSubdirectory(s.dos2->vs, listed.slot)) {
        Subfolder(listed.slot, host, atariPath + DirPathElement(listed.name, listed.ext));
      } else {
        File(listed.slot, atariPath + AtariNameToDisplay(listed.name, listed.ext), host);
      }
    }
  }

  void ReportUnfinished(const std::string& atariPath) {
    const VolumeState& vs = s.dos2->vs;
    // Unfinished files (flag 0x43) are not listed: say so instead of
    // leaving them out silently.
    for (int slot = 0; slot < kDirSlots; ++slot) {
      const uint8_t flags = EntryBytes(vs, slot)[kEntryFlags];
      if (flags == kFlagNeverUsed) break;
      if (flags == kFlagHidden) {
        const NameTexts texts = EntryNameTexts(EntryBytes(vs, slot));
        report.Skip(atariPath + AtariNameToDisplay(texts.name, texts.ext),
                    "an unfinished file (flag $43), not listed");
      }
    }
  }

  // The subdirectory in `slot`, entered once and written as the folder `host`.
  void Subfolder(int slot, const std::string& host, const std::string& atari) {
    Disk& disk = *s.dos2;
    VolumeState& vs = disk.vs;
    const DirEntry entry = ReadDirEntry(vs, slot);
    if (!DirectoryAboveBootSectors(vs, entry.startSector)) {
      report.Skip(atari + "/", "its sectors lie outside the image");
      return;
    }
    if (openDirs.count(entry.startSector)) {
      report.Skip(atari + "/", "it loops back to a directory above it");
      return;
    }
    if (const auto seen = enteredDirs.find(entry.startSector); seen != enteredDirs.end()) {
      report.Skip(atari + "/", "it shares its directory sectors with " + seen->second +
                                   "/, extracted already");
      return;
    }
    // A directory takes its sectors of the volume too: overlapping
    // directory runs can't make more folders and entries than fit.
    const int64_t dirBytes = int64_t{kDirSectorCount} * (vs.sectorSize - kLinkSize);
    if (budget < dirBytes) {
      report.StopAtVolumeSize(atari + "/");
      return;
    }
    // Asked before the folder is made: it could never be entered.
    if (disk.dirPath.depth >= kMaxDirDepth) {
      report.Skip(atari + "/", "the path is too deep");
      return;
    }
    std::string error;
    if (!MakeFolder(s.ui, host, &error)) {
      if (HostIsFull(errno)) {
        report.StopExtracting(atari + "/", error);
      } else {
        report.Skip(atari + "/", error);
      }
      return;
    }
    budget -= dirBytes;
    const Result entered = EnterDirectory(disk, slot);
    EndRunIfFailed(disk.Host(), disk.vs.failure);
    if (entered != Result::kDone) {
      report.Skip(atari + "/", "the path is too deep");
      return;
    }
    ++report.folders;
    enteredDirs.emplace(entry.startSector, atari);
    openDirs.insert(entry.startSector);
    Folder(host, atari + "/");
    openDirs.erase(entry.startSector);
    LeaveDirectory(disk);
    EndRunIfFailed(disk.Host(), disk.vs.failure);
  }

  void File(int slot, const std::string& atari, const std::string& host) {
    const uint16_t start = ReadDirEntry(s.dos2->vs, slot).startSector;
    // Empty files have no chain to share.
    if (const auto seen = exportedChains.find(start); start != 0 && seen != exportedChains.end()) {
      report.Skip(atari, "it shares its sectors with " + seen->second + ", extracted already");
      return;
    }
    // Written under a hidden name beside it and moved into place only when
    // complete, never over anything: an existing file, or a link planted
    // under the name, is never written through, and a failed or killed run
    // leaves no half file under the name.
    if (s.ui.PathExists(host)) {
      report.Skip(atari, host + " already exists");
      return;
    }
    std::string staged;
    std::unique_ptr<RawFile> file =
        s.ui.CreateUniqueFile(FolderOf(host), "." + BaseNameOf(host) + ".", "", -1, &staged);
    if (!file) {
      const int e = errno;
      if (HostIsFull(e)) {
        report.StopExtracting(atari, "can't create " + host + ": " + std::strerror(e));
      } else {
        report.Skip(atari, "can't create " + host);
      }
      return;
    }
    WriteOutcome written;
    const ExportOutcome exported = ExportToFile(
        *s.dos2, std::make_unique<ExtractTarget>(std::move(file), budget, written), slot);
    if (!exported.Done()) {
      s.ui.RemoveFile(staged);
      if (!written.hostError.empty()) {
        report.StopExtracting(atari, "can't write " + host + ": " + written.hostError);
      } else if (written.overBudget) {
        report.StopAtVolumeSize(atari);
      } else {
        report.Skip(atari, "its sector chain is damaged (check tells more)");
      }
      return;
    }
    if (std::string error;
        !PublishFile(s.ui, staged, host, false, &error, PublishSync::kOverAnOldFile)) {
      const int e = errno;
      if (e == EEXIST) {
        report.Skip(atari, host + " already exists");
      } else if (HostIsFull(e)) {
        report.StopExtracting(atari, error);
      } else {
        report.Skip(atari, error);
      }
      return;
    }
    if (start != 0) exportedChains.emplace(start, atari);
    ++report.files;
    std::printf("%s -> %s (%s)\n", atari.c_str(), host.c_str(),
                Plural(exported.bytes, "byte", "bytes").c_str());
  }
};

// --- extract through the file-system seam ---

// The host's clock reading of an entry's local date and time.
int64_t HostSeconds(const FsDateTime& when) {
  std::tm tm{};
  tm.tm_year = when.year - 1900;
  tm.tm_mon = when.month - 1;
  tm.tm_mday = when.day;
  tm.tm_hour = when.hour;
  tm.tm_min = when.minute;
  tm.tm_sec = when.second;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

// Extract of a volume of another file system than DOS 2's: every file read
// through the seam whole, written staged as the DOS 2 extract writes it,
// and dated as its entry is. What is written, a directory counted as one
// sector, never passes what the volume can hold, so a directory that
// contains itself ends there.
struct SeamExtractor {
  Session& s;
  TreeReport report;
  int64_t budget = static_cast<int64_t>(s.fs->Device().maxSector) * s.fs->Device().sectorSize;
  int depth = 0;

  // As the DOS 2 extract: new names, nothing synced.
  void Folder(const std::string& hostFolder, const std::string& atariPath) {
    ListAgain(s);
    const std::vector<FsEntry> entries = s.entries;
    for (const FsEntry& entry : entries) {
      if (report.stop) return;
      if (entry.kind == FsEntryKind::kParent) continue;
      const std::string host =
          Join(hostFolder, SafeHostName(ExtractHostName(entry.name, entry.ext)));
      if (entry.kind == FsEntryKind::kDirectory) {
        Subfolder(entry, host, atariPath + DirPathElement(entry.name, entry.ext));
      } else {
        File(entry, atariPath + AtariNameToDisplay(entry.name, entry.ext), host);
      }
    }
  }

  void Subfolder(const FsEntry& entry, const std::string& host, const std::string& atari) {
    const int64_t dirBytes = s.fs->Device().sectorSize;
    if (budget < dirBytes) {
      report.StopAtVolumeSize(atari + "/");
      return;
    }
    if (depth >= kMaxDirDepth) {
      report.Skip(atari + "/", "the path is too deep");
      return;
    }
    std::string error;
    if (!MakeFolder(s.ui, host, &error)) {
      if (HostIsFull(errno)) {
        report.StopExtracting(atari + "/", error);
      } else {
        report.Skip(atari + "/", error);
      }
      return;
    }
    budget -= dirBytes;
    if (!s.fs->EnterDirectory(entry.index).ok()) {
      report.Skip(atari + "/", "it can't be entered (check tells more)");
      return;
    }
    ++depth;
    ++report.folders;
    Folder(host, atari + "/");
    --depth;
    if (!s.fs->LeaveDirectory().ok()) {
      report.StopExtracting(atari + "/", "its parent can't be read again");
    }
    ListAgain(s);
    if (entry.when) s.ui.SetModifiedTime(host, HostSeconds(*entry.when));
  }

  void File(const FsEntry& entry, const std::string& atari, const std::string& host) {
    if (s.ui.PathExists(host)) {
      report.Skip(atari, host + " already exists");
      return;
    }
    std::vector<uint8_t> bytes;
    if (!s.fs->ReadFile(entry.index, &bytes).ok()) {
      report.Skip(atari, "it can't be read (check tells more)");
      return;
    }
    if (static_cast<int64_t>(bytes.size()) > budget) {
      report.StopAtVolumeSize(atari);
      return;
    }
    budget -= static_cast<int64_t>(bytes.size());
    if (s.options.text) AtariTextToHost(bytes.data(), bytes.size());
    std::string staged;
    std::unique_ptr<RawFile> file =
        s.ui.CreateUniqueFile(FolderOf(host), "." + BaseNameOf(host) + ".", "", -1, &staged);
    if (!file) {
      const int e = errno;
      if (HostIsFull(e)) {
        report.StopExtracting(atari, "can't create " + host + ": " + std::strerror(e));
      } else {
        report.Skip(atari, "can't create " + host);
      }
      return;
    }
    const bool written = bytes.empty() || file->WriteAt(0, bytes.data(), bytes.size()) ==
                                              static_cast<int64_t>(bytes.size());
    const int writeError = errno;
    file.reset();
    if (!written) {
      s.ui.RemoveFile(staged);
      report.StopExtracting(atari, "can't write " + host + ": " + std::strerror(writeError));
      return;
    }
    // Dated before it gets its name: the name never shows another time.
    if (entry.when) s.ui.SetModifiedTime(staged, HostSeconds(*entry.when));
    if (std::string error;
        !PublishFile(s.ui, staged, host, false, &error, PublishSync::kOverAnOldFile)) {
      const int e = errno;
      if (e == EEXIST) {
        report.Skip(atari, host + " already exists");
      } else if (HostIsFull(e)) {
        report.StopExtracting(atari, error);
      } else {
        report.Skip(atari, error);
      }
      return;
    }
    ++report.files;
    std::printf("%s -> %s (%s)\n", atari.c_str(), host.c_str(),
                Plural(static_cast<int64_t>(bytes.size()), "byte", "bytes").c_str());
  }
};

// --- pack ---

// The Atari name a host name becomes (with --dos-names two host names that
// meet get numbers instead), or an error text; `taken` says whether the
// current directory holds a name.
std::string PackedAtariName(const Options& o, const std::string& hostName,
                            const std::function<bool(const std::string&)>& taken,
                            std::string& atariName) {
  atariName = NewAtariName(o, hostName, taken);
  if (atariName.substr(0, kNameLength).find_first_not_of(' ') == std::string::npos) {
    return "its name has nothing an Atari name can keep";
  }
  if (taken(atariName)) {
    return "it becomes " + AtariNameToDisplay(atariName) + ", as an earlier name did";
  }
  return "";
}

// The host's modification time of `path` in local time, SpartaDOS's two-
// digit years kept within the century they read back as (1980-2079).
std::optional<FsDateTime> ModificationTime(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  std::tm local{};
  if (!localtime_r(&st.st_mtime, &local)) return std::nullopt;
  FsDateTime when{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
  if (when.year < 1980) when = FsDateTime{1980, 1, 1, 0, 0, 0};
  if (when.year > 2079) when = FsDateTime{2079, 12, 31, 23, 59, 59};
  // A leap second has no place in the entry.
  when.second = std::min(when.second, 59);
  return when;
}

// One host folder's entries in name order, each made a file or a
// subdirectory by `packer` (Packer or SeamPacker: its Taken, File and
// SubFolder). Entries are dated as their host files where the volume keeps
// dates.
template <typename P>
void PackFolder(P& packer, const std::string& hostFolder) {
  Session& s = packer.s;
  TreeReport& report = packer.report;
  std::vector<std::string> names;
  std::string error;
  if (!ListFolder(s.ui, hostFolder, names, &error)) {
    report.Skip(hostFolder + "/", error);
    return;
  }
  const FsCapabilities can = s.fs->Capabilities();
  for (size_t i = 0; i < names.size() && !report.stop; ++i) {
    const std::string host = Join(hostFolder, names[i]);
    const PathKind kind = s.ui.KindOf(host);
    if (kind == PathKind::kOther) {
      report.Skip(host, "not a plain file or folder (links are not followed)");
      continue;
    }
    if (kind == PathKind::kFile && s.ui.SameFile(host, s.fs->Device().imagePath)) {
      continue;  // the image being made, when it is made inside DIR
    }
    if (kind == PathKind::kFolder && !can.subdirectories) {
      report.Skip(host + "/", "a " + s.fs->Summary().kindName + " volume has no subdirectories");
      continue;
    }
    std::string atariName;
    const auto taken = [&](const std::string& n) { return packer.Taken(n); };
    if (const std::string bad = PackedAtariName(s.options, names[i], taken, atariName);
        !bad.empty()) {
      report.Skip(host, bad);
      continue;
    }
    if (s.options.dosNames) ReportDosName(host, atariName);
    if (can.dates) s.fs->StampNewEntries(ModificationTime(host));
    if (kind == PathKind::kFolder) {
      packer.SubFolder(host, atariName);
    } else if (!packer.File(host, atariName)) {
      // The directory is full: the rest of this folder can't go in.
      for (size_t j = i + 1; j < names.size(); ++j) {
        report.Skip(Join(hostFolder, names[j]), P::kDirectoryFull);
      }
      return;
    }
  }
}

struct Packer {
  Session& s;
  TreeReport report;

  static constexpr const char* kDirectoryFull = "the Atari directory is full (64 entries)";

  bool Taken(const std::string& atariName) {
    int freeSlot;
    return FindEntry(*s.dos2, atariName, freeSlot) >= 0;
  }
  void Folder(const std::string& hostFolder) { PackFolder(*this, hostFolder); }

  // False when the directory is full.
  bool File(const std::string& host, const std::string& atariName) {
    const Result result = ImportHostFile(*s.dos2, host, atariName);
    EndRunIfFailed(s.ui, s.dos2->vs.failure);
    std::string display = AtariNameToDisplay(atariName);
    if (display.back() == '.') display.pop_back();
    if (result == Result::kDone) {
      ++report.files;
      std::printf("%s -> %s%s\n", host.c_str(), s.dos2->dirPath.PathText().c_str(),
                  display.c_str());
      return true;
    }
    if (result == Result::kTruncated) {
      report.Skip(host, "the disk is full: " + display + " holds only its start");
      report.stop = true;
      return true;
    }
    if (result == Result::kStopped) {
      report.Skip(host, kDirectoryFull);
      return false;
    }
    report.Skip(host, "it wasn't imported (see above)");
    // A full disk stops everything; other failures concern this file only.
    if (FindFreeDataSector(s.dos2->vs, 4) < 0) report.stop = true;
    return true;
  }

  void SubFolder(const std::string& host, const std::string& atariName) {
    Disk& disk = *s.dos2;
    // Asked before the directory is made: it could never be entered.
    if (disk.dirPath.depth >= kMaxDirDepth) {
      report.Skip(host + "/", "the path is too deep");
      return;
    }
    s.ui.nextName = atariName.substr(0, kNameLength);
    s.ui.nextExt = atariName.substr(kNameLength);
    const Result made = MakeDirectory(disk);
    EndRunIfFailed(disk.Host(), disk.vs.failure);
    int freeSlot;
    const int slot = FindEntry(disk, atariName, freeSlot);
    if (made != Result::kDone || slot < 0) {
      report.Skip(host + "/", "the directory couldn't be made (see above)");
      return;
    }
    ListDirectory(disk);
    const Result entered = EnterDirectory(disk, slot);
    EndRunIfFailed(disk.Host(), disk.vs.failure);
    if (entered != Result::kDone) {
      report.Skip(host + "/", "the path is too deep");
      return;
    }
    ++report.folders;
    std::printf("%s/ -> %s\n", host.c_str(), disk.dirPath.PathText().c_str());
    Folder(host);
    LeaveDirectory(disk);
    EndRunIfFailed(disk.Host(), disk.vs.failure);
  }
};

// Pack onto the volume of a file system other than the DOS 2 family,
// through the seam: every entry dated as its host file or folder.
struct SeamPacker {
  Session& s;
  TreeReport report;

  static constexpr const char* kDirectoryFull = "the Atari directory is full";

  bool Taken(const std::string& atariName) { return FindStoredEntry(s, atariName) >= 0; }
  void Folder(const std::string& hostFolder) { PackFolder(*this, hostFolder); }

  // False when the directory is full.
  bool File(const std::string& host, const std::string& atariName) {
    const Result result = ImportEntry(s, host, atariName);
    std::string display = AtariNameToDisplay(atariName);
    if (display.back() == '.') display.pop_back();
    if (result == Result::kDone) {
      ++report.files;
      std::printf("%s -> %s%s\n", host.c_str(), s.fs->PathText().c_str(), display.c_str());
      return true;
    }
    if (result == Result::kStopped) {
      report.Skip(host, kDirectoryFull);
      return false;
    }
    report.Skip(host, "it wasn't imported (see above)");
    // A full disk stops everything; a file too large for what is left
    // concerns this file only.
    if (s.fs->FreeSectors() == 0) report.stop = true;
    return true;
  }

  void SubFolder(const std::string& host, const std::string& atariName) {
    if (!Succeeded(s, s.fs->MakeDirectory(atariName))) {
      report.Skip(host + "/", "the directory couldn't be made (see above)");
      if (s.fs->FreeSectors() == 0) report.stop = true;
      return;
    }
    const int index = FindStoredEntry(s, atariName);
    if (index < 0 || !Succeeded(s, s.fs->EnterDirectory(index))) {
      report.Skip(host + "/", "the directory couldn't be entered (see above)");
      return;
    }
    ++report.folders;
    std::printf("%s/ -> %s\n", host.c_str(), s.fs->PathText().c_str());
    Folder(host);
    if (!s.fs->LeaveDirectory().ok()) {
      report.Skip(host + "/", "its parent directory can't be read again");
      report.stop = true;
    }
  }
};

int Finish(const TreeReport& report, const char* verb) {
  std::printf("%s %s in %s", verb, Plural(report.files, "file", "files").c_str(),
              Plural(report.folders, "folder", "folders").c_str());
  if (report.skipped) std::printf("; skipped %d (listed above)", report.skipped);
  std::printf("\n");
  return report.skipped ? kFailed : kDone;
}

}  // namespace

int CmdExtract(Session& s) {
  const auto& ops = s.options.operands;
  if (ops.size() != 1) return Usage("extract takes IMAGE and one DIR");
  s.options.readOnly = true;
  if (const int rc = Open(s)) return rc;
  std::string error;
  // The folder named here may be a link to one; links inside are never
  // followed.
  if (!MakeFolder(s.ui, ops[0], &error, true)) return Fail(error);
  if (!s.dos2) {
    SeamExtractor extractor{s, {}};
    extractor.Folder(ops[0], "");
    return Finish(extractor.report, "extracted");
  }
  Extractor extractor{s, {}, {s.dos2->vs.currentDir}, {{s.dos2->vs.currentDir, ""}}, {}};
  extractor.Folder(ops[0], "");
  return Finish(extractor.report, "extracted");
}

int CmdPack(Session& s) {
  const Options& o = s.options;
  if (o.operands.size() != 1) return Usage("pack takes DIR and IMAGE");
  const std::string& folder = o.operands[0];
  int rc = kDone;
  const std::optional<NewImage> image = NewImageLayout(s.ui, o, rc);
  if (!image) return rc;
  // DIR itself may be a link to a folder; links inside it are skipped.
  if (s.ui.KindOf(folder, true) != PathKind::kFolder) return Fail(folder + " is not a folder");
  std::string error;

  // Built under a temporary name, published only when complete.
  const std::string staged = StageFile(s.ui, o.image, image->bytes, &error);
  if (staged.empty()) return Fail(error);
  const std::string target = o.image;
  s.options.image = staged;
  if ((rc = Open(s))) {
    s.ui.RemoveFile(staged);
    return rc;
  }
  s.ui.presetAnswers[MessageId::kImportReplace] = Answer::kCancel;
  TreeReport report;
  if (s.dos2) {
    Packer packer{s, {}};
    packer.Folder(folder);
    report = packer.report;
  } else {
    SeamPacker packer{s, {}};
    packer.Folder(folder);
    report = packer.report;
  }
  CloseImage(s);
  if (!PublishFile(s.ui, staged, target, o.force, &error)) return Fail(error);
  return Finish(report, ("packed into " + target + ":").c_str());
}

}  // namespace veltor::cli
