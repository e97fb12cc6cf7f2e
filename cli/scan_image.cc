// One image of a scan: its hashes, its container and volume, the check's
// verdict and, on request, every file. Read-only, without the lock, and
// without a question: the scan's platform answers nothing and turns the
// mount's fatal errors into the record's error.
#include <algorithm>
#include <cerrno>
#include <exception>
#include <set>
#include <utility>

#include "cli/scan.h"
#include "dos/check.h"
#include "dos/directory.h"
#include "dos/disk.h"
#include "dos/entry.h"
#include "dos/export.h"
#include "dos/listing.h"
#include "dos/names.h"
#include "dos/subdir.h"
#include "dos/volume_kind.h"
#include "platform/posix_platform.h"

namespace veltor::cli {

namespace {

// How a fatal error of the core leaves the image's work.
struct ScanStop {
  std::string text;
};

// One line of a message that the GUI shows on several.
std::string OneLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// A read-only view of an image file through a few large blocks: the check
// and the listing read sector by sector, and a pread per sector would cost
// more than the reading itself. Its memory is fixed, whatever the image.
class BlockCacheFile : public RawFile {
 public:
  explicit BlockCacheFile(std::unique_ptr<RawFile> inner)
      : inner_(std::move(inner)), size_(inner_->Size()) {}

  int64_t Size() override { return size_; }
  int64_t WriteAt(int64_t, const void*, size_t) override { return -1; }
  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
    if (offset < 0) return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
      const int64_t at = offset + static_cast<int64_t>(done);
      const int64_t block = at / kBlockSize;
      Slot& slot = slots_[static_cast<size_t>(block % kSlots)];
      if (slot.block != block) {
        slot.block = -1;
        if (!slot.bytes) slot.bytes = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
        const int64_t got = inner_->ReadAt(block * kBlockSize, slot.bytes.get(), kBlockSize);
        if (got < 0) return done ? static_cast<int64_t>(done) : -1;
        slot.length = got;
        slot.block = block;
      }
      const int64_t within = at - block * kBlockSize;
      if (within >= slot.length) break;  // the end of the file
      const size_t piece = static_cast<size_t>(
          std::min<int64_t>(slot.length - within, static_cast<int64_t>(n - done)));
      std::copy_n(slot.bytes.get() + within, piece, out + done);
      done += piece;
    }
    return static_cast<int64_t>(done);
  }

 private:
  static constexpr int64_t kBlockSize = 16 * 1024;
  static constexpr int kSlots = 16;
  struct Slot {
    int64_t block = -1;
    int64_t length = 0;
    std::unique_ptr<uint8_t[]> bytes;  // made on first use
  };
  std::unique_ptr<RawFile> inner_;
  int64_t size_;
  std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
};

// Never asks, never writes, never ends the program; the image is read
// through `env`.
class ScanPlatform : public DialoglessPlatform {
 public:
  explicit ScanPlatform(HostEnv& env) : DialoglessPlatform(0, nullptr), env_(env) {}

  Answer ShowMessage(const std::string&, const std::string&, Icon, Buttons buttons) override {
    // The answer that changes nothing.
    switch (buttons) {
      case Buttons::kOk: return Answer::kOk;
      case Buttons::kYesNo:
      case Buttons::kYesNoDefaultNo: return Answer::kNo;
      default: return Answer::kCancel;
    }
  }
  [[noreturn]] void FatalError(const std::string& text, const std::string&) override {
    throw ScanStop{OneLine(text)};
  }
  [[noreturn]] void Exit(int) override { throw ScanStop{"the image can't be opened"}; }
  std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                    OpenError* error) override {
    if (mode != OpenMode::kReadOnly) {
      if (error) *error = OpenError::kOther;
      return nullptr;
    }
    std::unique_ptr<RawFile> file = env_.OpenFile(path, mode, error);
    if (!file) return nullptr;
    return std::make_unique<BlockCacheFile>(std::move(file));
  }

 private:
  HostEnv& env_;
};

const char* OpenProblem(OpenError e) {
  switch (e) {
    case OpenError::kNotFound: return "no such file";
    case OpenError::kIsDirectory: return "it is a folder";
    default: return "it can't be read";
  }
}

// The whole file through the hashes in large pieces; false when a read fails.
bool HashFile(RawFile& file, int64_t size, FileHashes& out) {
  constexpr size_t kPiece = 256 * 1024;
  // One buffer per worker thread, kept for its next image.
  thread_local std::vector<uint8_t> buffer(kPiece);
  HashStream hash;
  for (int64_t at = 0; at < size;) {
    const int64_t got = file.ReadAt(at, buffer.data(), kPiece);
    if (got <= 0) return false;
    hash.Add(buffer.data(), static_cast<size_t>(got));
    at += got;
  }
  out = hash.Finish();
  return true;
}

// Where the walk has been. A hostile volume can point many entries at one
// directory run, so that entering each would take time exponential in the
// depth: each run is entered once, which also ends a loop back to a
// directory above (the check reports both).
struct FileWalk {
  std::set<uint16_t> enteredDirs{kRootDirSector};
  std::vector<ScannedFile> files;
};

// Every file of the current directory and, depth first, of its
// subdirectories, in listing order.
void WalkFiles(Disk& disk, const std::string& prefix, FileWalk& walk) {
  const std::vector<ListedEntry> listed = disk.listing.entries;
  for (const ListedEntry& item : listed) {
    if (item.slot < 0) continue;
    const DirEntry entry = ReadDirEntry(disk.vs, item.slot);
    if (!IsSubdirectory(entry)) {
      ScannedFile f;
      f.path = prefix + AtariNameToDisplay(item.name, item.ext);
      f.sectors = entry.sectorCount;
      if (const auto bytes = ReadEntryBytes(disk, item.slot)) {
        f.size = static_cast<int64_t>(bytes->size());
        f.sha1 = Sha1Hex(bytes->data(), bytes->size());
      }
      walk.files.push_back(std::move(f));
      continue;
    }
    // The check reports directories that lie outside the volume, loop or
    // share their sectors.
    if (!DirectoryAboveBootSectors(disk.vs, entry.startSector) ||
        !walk.enteredDirs.insert(entry.startSector).second) {
      continue;
    }
    if (EnterDirectory(disk, item.slot) != Result::kDone) continue;
    WalkFiles(disk, prefix + DirPathElement(item.name, item.ext) + "/", walk);
    LeaveDirectory(disk);
  }
}

void ReadVolume(ScanRecord& r, Disk& disk, bool withFiles) {
  VolumeState& vs = disk.vs;
  vs.imagePath = r.path;
  DetectImageKind(vs, r.path);
  ResetVolumeState(vs);
  OpenImage(vs, true);
  r.mounted = true;
  r.sectorSize = vs.sectorSize;
  // The sectors the file holds: the mount may use fewer (a medium volume
  // stops at 1023).
  r.sectors = static_cast<int>(
      std::min<int64_t>(65535, SectorsInData(vs.dataSize, vs.sectorSize, vs.fullSizeBootSectors)));
  r.fullSizeBootSectors = vs.fullSizeBootSectors;
  r.freeSectors = vs.freeLower + vs.freeUpper;
  const DosIdentity id = IdentifyDos(vs);
  r.dos = DosKindName(id.kind);
  if (id.kind == DosKind::kForeign) {
    r.problems.push_back(ForeignVolumeText(id));
    return;
  }
  const VolumeCheck check = CheckVolume(vs);
  r.files = check.files;
  r.directories = check.directories;
  r.problems.insert(r.problems.end(), check.chainProblems.begin(), check.chainProblems.end());
  r.problems.insert(r.problems.end(), check.mapProblems.begin(), check.mapProblems.end());
  if (!withFiles) return;
  ListDirectory(disk);
  FileWalk walk;
  WalkFiles(disk, "", walk);
  r.fileList = std::move(walk.files);
}

}  // namespace

Verdict ScanRecord::Status() const {
  if (!mounted) return Verdict::kUnreadable;
  if (dos == DosKindName(DosKind::kForeign)) return Verdict::kForeign;
  return problems.empty() ? Verdict::kClean : Verdict::kDamaged;
}

ScanRecord ScanImage(HostEnv& env, const std::string& path, bool withFiles) {
  ScanRecord r;
  r.path = path;
  r.listedFiles = withFiles;
  switch (env.KindOf(path, /*followLinks=*/true)) {
    case PathKind::kMissing:
      r.error = errno == ENOENT ? "no such file" : "it can't be read";
      return r;
    case PathKind::kFolder:
      r.error = "it is a folder that can't be read";
      return r;
    case PathKind::kOther:
      // A pipe or a device could block or never end.
      r.error = "not a regular file";
      return r;
    case PathKind::kFile: break;
  }
  OpenError openError = OpenError::kNone;
  std::unique_ptr<RawFile> file = env.OpenFile(path, OpenMode::kReadOnly, &openError);
  if (!file) {
    r.error = OpenProblem(openError);
    return r;
  }
  r.fileSize = file->Size();
  FileHashes hashes;
  if (r.fileSize < 0 || !HashFile(*file, r.fileSize, hashes)) {
    r.error = "it can't be read";
    return r;
  }
  file.reset();
  r.hashes = hashes;

  ScanPlatform ui(env);
  Disk disk;
  disk.vs.platform = &ui;
  DetectImageKind(disk.vs, path);
  try {
    ReadVolume(r, disk, withFiles);
  } catch (const ScanStop& stop) {
    (r.mounted ? r.problems.emplace_back() : r.error) = stop.text;
  } catch (const std::exception& e) {
    // Out of memory or a library's failure: this image only.
    (r.mounted ? r.problems.emplace_back() : r.error) = std::string("scan failed: ") + e.what();
  }
  const VolumeState& vs = disk.vs;
  // The kind the file's bytes gave it, once it was opened.
  r.container = vs.imageKind == kKindAtr ? "ATR" : vs.imageKind == kKindXfd ? "XFD" : "";
  r.writeProtected = vs.writeProtected;
  // The header names the size the image was made with.
  if (vs.imageKind == kKindAtr && Get16(vs.atrHeader.data()) == kAtrMagic) {
    const int64_t claimed = AtrHeaderDataBytes(vs.atrHeader);
    const int64_t held = r.fileSize - kAtrHeaderLength;
    if (claimed > held) {
      const std::string text = "the file is cut short: its header says " +
                               std::to_string(claimed) + " bytes of sectors, it holds " +
                               std::to_string(held);
      if (r.mounted) {
        r.problems.insert(r.problems.begin(), text);
      } else {
        r.error += "; " + text;
      }
    }
  }
  CloseImage(disk.vs);
  return r;
}

void WalkImages(HostEnv& env, const std::vector<std::string>& paths,
                const std::function<void(const std::string&)>& found) {
  auto isImage = [](const std::string& name) {
    VolumeState probe;
    DetectImageKind(probe, name);
    return probe.imageKind != kKindUnknown;
  };
  // Depth first, names in byte order; a folder that can't be read stands
  // in the list itself, and its record says so.
  auto walk = [&](auto& self, const std::string& folder) -> void {
    std::vector<std::string> names;
    if (!env.ListFolder(folder, names)) {
      found(folder);
      return;
    }
    const std::string base = folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : names) {
      const std::string full = base + name;
      const PathKind kind = env.KindOf(full);
      if (kind == PathKind::kMissing) {
        // Gone since the listing. Anything else that can't be looked at
        // may be an image or a folder of them: it is handed on, and its
        // record says it can't be read.
        if (errno != ENOENT) found(full);
        continue;
      }
      if (kind == PathKind::kFolder) {
        self(self, full);
      } else if (isImage(name)) {
        found(full);
      }
    }
  };
  for (const std::string& p : paths) {
    if (!p.empty() && env.KindOf(p, /*followLinks=*/true) == PathKind::kFolder) {
      walk(walk, p);
    } else {
      found(p);
    }
  }
}

}  // namespace veltor::cli
