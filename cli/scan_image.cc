// One image of a scan: its hashes, its container and volume, the check's
// verdict and, on request, every file. Read-only, without the lock, and
// without a question: the scan's platform answers nothing and turns the
// mount's fatal errors into the record's error.
#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>
#include <utility>

#include "cli/scan.h"
#include "fs/dos2/check.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/dos2_file_system.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/names.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/volume_kind.h"
#include "fs/file_systems.h"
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

// The reasons of ChooseFileSystem, one a line, as "A: why; B: why".
std::string Joined(const std::string& reasons) {
  std::string text;
  for (size_t at = 0, end; at < reasons.size(); at = end + 1) {
    end = std::min(reasons.find('\n', at), reasons.size());
    text += (text.empty() ? "" : "; ") + reasons.substr(at, end - at);
  }
  return text;
}

// A read-only view of an open image file through a few large blocks: the
// check and the listing read sector by sector, and a pread per sector would
// cost more than the reading itself. Its memory is fixed, whatever the
// image, and kept from one image to the next.
class BlockCacheFile : public RawFile {
 public:
  void Attach(RawFile& inner, int64_t size) {
    inner_ = &inner;
    size_ = size;
    for (Slot& slot : slots_) slot.block = -1;
  }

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
  RawFile* inner_ = nullptr;
  int64_t size_ = 0;
  std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
};

// The bytes the hash pass read, as the image the mount reads: a small image
// is read from the disk once.
class BytesFile : public RawFile {
 public:
  void Attach(const uint8_t* bytes, int64_t size) {
    bytes_ = bytes;
    size_ = size;
  }
  int64_t Size() override { return size_; }
  int64_t WriteAt(int64_t, const void*, size_t) override { return -1; }
  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
    if (offset < 0) return -1;
    if (offset >= size_) return 0;
    const size_t count = static_cast<size_t>(std::min<int64_t>(size_ - offset, static_cast<int64_t>(n)));
    std::copy_n(bytes_ + offset, count, static_cast<uint8_t*>(buffer));
    return static_cast<int64_t>(count);
  }

 private:
  const uint8_t* bytes_ = nullptr;
  int64_t size_ = 0;
};

// The worker's file, handed to a mount that owns its handle only.
class LentFile : public RawFile {
 public:
  explicit LentFile(RawFile& file) : file_(file) {}
  int64_t Size() override { return file_.Size(); }
  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
    return file_.ReadAt(offset, buffer, n);
  }
  int64_t WriteAt(int64_t, const void*, size_t) override { return -1; }

 private:
  RawFile& file_;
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
    return env_.OpenFile(path, mode, error);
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

// Where the walk has been. A hostile volume can point many entries at one
// directory run, so that entering each would take time exponential in the
// depth: each run is entered once, which also ends a loop back to a
// directory above (the check reports both).
struct FileWalk {
  std::vector<bool> entered = std::vector<bool>(65536);  // by first sector
  std::vector<uint16_t> enteredList;  // the bits to clear for the next image
  HashStream sha1{true};
  std::vector<ScannedFile>* files = nullptr;

  bool Enter(uint16_t dir) {
    if (entered[dir]) return false;
    entered[dir] = true;
    enteredList.push_back(dir);
    return true;
  }
  void Start(std::vector<ScannedFile>& list) {
    for (const uint16_t dir : enteredList) entered[dir] = false;
    enteredList.clear();
    Enter(kRootDirSector);
    files = &list;
  }
};

// Every file of the current directory and, depth first, of its
// subdirectories, in listing order.
void WalkFiles(Disk& disk, const std::string& prefix, FileWalk& walk) {
  const std::vector<ListedEntry> listed = disk.listing.entries;
  for (const ListedEntry& item : listed) {
    if (item.slot < 0) continue;
    const DirEntry entry = ReadDirEntry(disk.vs, item.slot);
    if (!IsSubdirectory(entry)) {
      ScannedFile& f = walk.files->emplace_back();
      f.path.assign(prefix).append(AtariNameToDisplay(item.name, item.ext));
      f.sectors = entry.sectorCount;
      if (const auto bytes = ReadEntryBytes(disk, item.slot)) {
        f.size = static_cast<int64_t>(bytes->size());
        walk.sha1.Sha1Of(bytes->data(), bytes->size(), f.sha1);
      }
      continue;
    }
    // The check reports directories that lie outside the volume, loop or
    // share their sectors.
    if (!DirectoryAboveBootSectors(disk.vs, entry.startSector) || !walk.Enter(entry.startSector)) {
      continue;
    }
    const Result entered = EnterDirectory(disk, item.slot);
    EndRunIfFailed(disk.Host(), disk.vs.failure);
    if (entered != Result::kDone) continue;
    WalkFiles(disk, prefix + DirPathElement(item.name, item.ext) + "/", walk);
    LeaveDirectory(disk);
    EndRunIfFailed(disk.Host(), disk.vs.failure);
  }
}

// Every file through the file-system seam, depth first in listing order.
// The seam names no directory's sectors, so a walk can't tell an entry
// that leads back to a directory above, or many entries that name one
// directory: it enters no more directories than the check counted, nor
// deeper than DOS 2 nests them, which keeps its work within the check's
// (the check reports such volumes).
struct SeamWalk {
  FileSystem& fs;
  FileWalk& walk;
  std::vector<std::string>& problems;
  int directoriesLeft = 0;
  int depth = 0;
  bool stopped = false;

  void Folder(const std::string& prefix) {
    std::vector<FsEntry> entries;
    if (!fs.List(&entries).ok()) return;  // the check tells why
    for (const FsEntry& entry : entries) {
      if (stopped) return;
      if (entry.kind == FsEntryKind::kDirectory) {
        Subfolder(entry, prefix + DirPathElement(entry.name, entry.ext));
      } else if (entry.kind == FsEntryKind::kFile) {
        File(entry, prefix + AtariNameToDisplay(entry.name, entry.ext));
      }
    }
  }

  void Subfolder(const FsEntry& entry, const std::string& path) {
    if (directoriesLeft <= 0 || depth + 1 >= kMaxDirDepth) return;
    --directoriesLeft;
    if (!fs.EnterDirectory(entry.index).ok()) return;
    ++depth;
    Folder(path + "/");
    --depth;
    if (!fs.LeaveDirectory().ok()) {
      problems.push_back(path + "/: its parent can't be read again");
      stopped = true;
    }
  }

  void File(const FsEntry& entry, const std::string& path) {
    ScannedFile& f = walk.files->emplace_back();
    f.path = path;
    f.sectors = static_cast<int>(entry.sectors);
    std::vector<uint8_t> bytes;
    if (!fs.ReadFile(entry.index, &bytes).ok()) return;  // size -1: the check tells why
    f.size = static_cast<int64_t>(bytes.size());
    walk.sha1.Sha1Of(bytes.data(), bytes.size(), f.sha1);
  }
};

// The sectors the file holds: the mount may use fewer (a medium volume
// stops at 1023).
int SectorsHeld(const SectorDevice& dev) {
  return static_cast<int>(
      std::min<int64_t>(65535, SectorsInData(dev.dataSize, dev.sectorSize, dev.fullSizeBootSectors)));
}

// The unit of the file-system table that takes the volume, by the bids the
// open path uses, when it is not the DOS 2 family (mounted its own way
// below); null for DOS 2 and for a volume no unit takes.
const FileSystemUnit* OtherUnit(VolumeState& vs) {
  EndRunIfFailed(vs.Host(), CheckContainer(vs).EndingTheRun());
  std::string why;
  const FileSystemUnit* unit = ChooseFileSystem(vs, &why);
  // Sectors the DOS 2 family never uses: no volume it could mount either.
  if (!unit && vs.sectorSize > 256) {
    throw ScanStop{"no file system takes it (" + Joined(why) + ")"};
  }
  return unit && unit->bid != &BidDos2 ? unit : nullptr;
}

// Mounts the volume through `unit` into `fs`, which takes the device over,
// and reads it through the seam as ReadVolume reads a DOS 2 one.
void ReadOtherVolume(ScanRecord& r, const FileSystemUnit& unit, VolumeState& vs,
                     std::unique_ptr<FileSystem>& fs, FileWalk* walk) {
  Status mounted;
  fs = unit.mount(std::move(vs.Device()), &mounted);
  if (!fs) throw ScanStop{OneLine(mounted.Text())};
  const SectorDevice& dev = fs->Device();
  r.mounted = true;
  r.sectorSize = dev.sectorSize;
  r.sectors = SectorsHeld(dev);
  r.fullSizeBootSectors = dev.fullSizeBootSectors;
  const FsVolumeSummary summary = fs->Summary();
  r.dos = summary.kindName;
  r.freeSectors = static_cast<int>(summary.freeSectors);
  FsCheckReport check;
  if (const Status checked = fs->Check(false, &check); !checked.ok()) {
    throw ScanStop{OneLine(checked.Text())};
  }
  r.files = check.files;
  r.directories = check.directories;
  if (!check.foreign.empty()) r.problems.push_back(check.foreign);
  r.problems.insert(r.problems.end(), check.problems.begin(), check.problems.end());
  if (!check.complete) r.problems.push_back("the check stopped at a sector that can't be read");
  if (!walk) return;
  SeamWalk seam{*fs, *walk, r.problems, check.directories};
  seam.Folder("");
}

// Mounts the image `vs.imageFile` holds, read-only, and checks it; a volume
// of another unit than DOS 2's goes into `other`.
void ReadVolume(ScanRecord& r, Disk& disk, std::unique_ptr<FileSystem>& other, FileWalk* walk) {
  VolumeState& vs = disk.vs;
  vs.imagePath = r.path;
  DetectImageKind(vs, r.path);
  ResetVolumeState(vs);
  vs.readOnly = true;
  vs.readOnlyReason = ReadOnlyReason::kRequested;
  if (const FileSystemUnit* unit = OtherUnit(vs)) {
    ReadOtherVolume(r, *unit, vs, other, walk);
    return;
  }
  EndRunIfFailed(vs.Host(), MountVolume(vs));
  r.mounted = true;
  r.sectorSize = vs.sectorSize;
  r.sectors = SectorsHeld(vs);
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
  if (!walk) return;
  ListDirectory(disk);
  WalkFiles(disk, "", *walk);
}

// The image's own problem: the header names the size the image was made with.
void ReportCutShort(ScanRecord& r, const SectorDevice& vs) {
  if (vs.imageKind != kKindAtr || Get16(vs.atrHeader.data()) != kAtrMagic) return;
  const int64_t claimed = AtrHeaderDataBytes(vs.atrHeader);
  const int64_t held = r.fileSize - kAtrHeaderLength;
  if (claimed <= held) return;
  const std::string text = "the file is cut short: its header says " + std::to_string(claimed) +
                           " bytes of sectors, it holds " + std::to_string(held);
  if (r.mounted) {
    r.problems.insert(r.problems.begin(), text);
  } else {
    r.error += "; " + text;
  }
}

// The container's own records, and the hash of the sectors it holds.
void TakeContainerRecords(ScanRecord& r, SectorDevice& vs, bool hashEverySector) {
  if (!vs.container) return;
  r.containerOpen = true;
  const ContainerHealth health = vs.container->Health();
  r.badSectors = health.badSectors;
  r.weakSectors = health.weakSectors;
  r.duplicateSectors = health.duplicateSectors;
  // ATR and XFD, the bulk of a collection, are hashed once only unless asked.
  const bool plain = vs.imageKind == kKindAtr || vs.imageKind == kKindXfd;
  if (plain && !hashEverySector) return;
  const std::vector<uint8_t> sectors = HeldSectorBytes(vs);
  r.sectorsSha1 = Sha1Hex(sectors.data(), sectors.size());
}

// A record with every field as a new one has it, keeping the storage of
// the strings and lists `r` held before.
void StartRecord(ScanRecord& r, const std::string& path, bool withFiles) {
  ScanRecord fresh;
  fresh.path = std::move(r.path);
  fresh.path.assign(path);
  fresh.error = std::move(r.error);
  fresh.error.clear();
  fresh.container = std::move(r.container);
  fresh.container.clear();
  fresh.sectorsSha1 = std::move(r.sectorsSha1);
  fresh.sectorsSha1.clear();
  fresh.dos = std::move(r.dos);
  fresh.dos.clear();
  fresh.problems = std::move(r.problems);
  fresh.problems.clear();
  if (r.hashes) fresh.hashes.emplace(std::move(*r.hashes));  // set again when hashed
  fresh.fileList = std::move(r.fileList);
  fresh.fileList.clear();
  fresh.listedFiles = withFiles;
  r = std::move(fresh);
}

}  // namespace

struct ImageScanner::State {
  explicit State(HostEnv& e) : env(e), ui(e) {}

  HostEnv& env;
  ScanPlatform ui;
  HashStream hashes;
  // The whole image when it is at most this long; a larger one is hashed
  // through it in pieces and mounted through the block cache.
  static constexpr int64_t kWholeImageBound = 1 << 20;
  std::unique_ptr<uint8_t[]> bytes = std::make_unique_for_overwrite<uint8_t[]>(kWholeImageBound);
  BytesFile whole;
  BlockCacheFile blocks;
  FileWalk walk;
  bool hashEverySector = false;

  // Reads and hashes `file` once; the RawFile the mount then reads, or null
  // when a read failed.
  RawFile* HashOnce(RawFile& file, int64_t size, FileHashes& out) {
    hashes.Restart();
    if (size <= kWholeImageBound) {
      if (file.ReadAt(0, bytes.get(), static_cast<size_t>(size)) != size) return nullptr;
      hashes.Add(bytes.get(), static_cast<size_t>(size));
      whole.Attach(bytes.get(), size);
      hashes.Finish(out);
      return &whole;
    }
    for (int64_t at = 0; at < size;) {
      const size_t want = static_cast<size_t>(std::min(size - at, kWholeImageBound));
      const int64_t got = file.ReadAt(at, bytes.get(), want);
      if (got <= 0) return nullptr;
      hashes.Add(bytes.get(), static_cast<size_t>(got));
      at += got;
    }
    blocks.Attach(file, size);
    hashes.Finish(out);
    return &blocks;
  }

  void Scan(const std::string& path, bool withFiles, ScanRecord& r);
  void Mount(RawFile& image, bool withFiles, ScanRecord& r);
};

void ImageScanner::State::Scan(const std::string& path, bool withFiles, ScanRecord& r) {
  // Only their storage is kept from the last image.
  FileHashes made = r.hashes ? std::move(*r.hashes) : FileHashes{};
  r.hashes.reset();
  switch (env.KindOf(path, /*followLinks=*/true)) {
    case PathKind::kMissing:
      r.error = errno == ENOENT ? "no such file" : "it can't be read";
      return;
    case PathKind::kFolder:
      r.error = "it is a folder that can't be read";
      return;
    case PathKind::kOther:
      // A pipe or a device could block or never end.
      r.error = "not a regular file";
      return;
    case PathKind::kFile: break;
  }
  OpenError openError = OpenError::kNone;
  const std::unique_ptr<RawFile> file = env.OpenFile(path, OpenMode::kReadOnly, &openError);
  if (!file) {
    r.error = OpenProblem(openError);
    return;
  }
  r.fileSize = file->Size();
  RawFile* image = r.fileSize < 0 ? nullptr : HashOnce(*file, r.fileSize, made);
  if (!image) {
    r.error = "it can't be read";
    return;
  }
  r.hashes.emplace(std::move(made));
  Mount(*image, withFiles, r);
}

void ImageScanner::State::Mount(RawFile& image, bool withFiles, ScanRecord& r) {
  Disk disk;
  disk.vs.platform = &ui;
  DetectImageKind(disk.vs, r.path);
  // Lent, not given: the worker keeps the file for its next image. (A
  // decoded container keeps the file it was given and puts its own in the
  // volume's place, so only a handle of ours may be handed over.)
  disk.vs.imageFile = std::make_unique<LentFile>(image);
  if (withFiles) walk.Start(r.fileList);
  std::unique_ptr<FileSystem> other;  // a volume of another unit than DOS 2's
  try {
    ReadVolume(r, disk, other, withFiles ? &walk : nullptr);
  } catch (const ScanStop& stop) {
    (r.mounted ? r.problems.emplace_back() : r.error) = stop.text;
    r.fileList.clear();  // a list cut short is no list
  } catch (const std::exception& e) {
    // Out of memory or a library's failure: this image only.
    (r.mounted ? r.problems.emplace_back() : r.error) = std::string("scan failed: ") + e.what();
    r.fileList.clear();
  }
  SectorDevice& device = other ? other->Device() : disk.vs.Device();
  // The kind the file's bytes gave it, once the mount looked at them.
  r.container = ContainerName(device);
  TakeContainerRecords(r, device, hashEverySector);
  r.writeProtected = device.writeProtected;
  ReportCutShort(r, device);
}

ImageScanner::ImageScanner(HostEnv& env) : s_(std::make_unique<State>(env)) {}
ImageScanner::~ImageScanner() = default;

void ImageScanner::HashSectorsOfEveryImage(bool on) { s_->hashEverySector = on; }

void ImageScanner::Scan(const std::string& path, bool withFiles, ScanRecord& r) {
  StartRecord(r, path, withFiles);
  s_->Scan(path, withFiles, r);
}

Verdict ScanRecord::Status() const {
  if (!mounted) return Verdict::kUnreadable;
  if (dos == DosKindName(DosKind::kForeign)) return Verdict::kForeign;
  return problems.empty() ? Verdict::kClean : Verdict::kDamaged;
}

ScanRecord ScanImage(HostEnv& env, const std::string& path, bool withFiles) {
  ImageScanner scanner(env);
  ScanRecord r;
  scanner.Scan(path, withFiles, r);
  return r;
}

void WalkImages(HostEnv& env, const std::vector<std::string>& paths,
                const std::function<void(const std::string&)>& found) {
  auto isImage = [](const std::string& name) { return LooksLikeImageName(name); };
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
