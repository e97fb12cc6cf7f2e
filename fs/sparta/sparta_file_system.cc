// The SpartaDOS unit behind the file-system seam. Every change is one call
// of the writer, which keeps BW-DOS's rules and the crash-safe order of the
// writes; this adapter asks the questions, names the entries by their slot
// and turns the writer's failures into the messages the DOS 2 family shows.
#include "fs/sparta/sparta_file_system.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "image/byte_fields.h"
#include "fs/file_systems.h"
#include "image/sector_io.h"
#include "platform/messages.h"

namespace veltor {

using sparta::Entry;
using sparta::WriteError;
using sparta::WriteFailure;

namespace {

constexpr int kSingleSectors = 720, kMediumSectors = 1040;
// The highest number that fits the two bytes SpartaDOS gives a sector number.
constexpr uint32_t kLargestVolume = 65535;

std::string Trimmed(const std::string& s) {
  // Only spaces at the end go. A string of spaces alone has no last other character and gives "".
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// "NAME.EXT", "NAME" without an extension.
std::string Shown(const std::string& name, const std::string& ext) {
  const std::string e = Trimmed(ext);
  return Trimmed(name) + (e.empty() ? "" : "." + e);
}
std::string Shown(const Entry& e) { return Shown(e.name, e.ext); }
std::string ShownStored(const std::string& stored) {
  return Shown(stored.substr(0, 8), stored.substr(8, 3));
}

// The 11 stored bytes in capitals, space padded.
std::string NormalName(std::string stored) {
  // The resize also cuts a longer name to 11 bytes, so callers can split the result at byte 8
  // without a length check. The cast below keeps bytes above 127 from reaching toupper() as
  // negative numbers, which it doesn't accept.
  stored.resize(11, ' ');
  for (char& c : stored) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return stored;
}

// SpartaDOS names: A-Z, 0-9 and '_', each part padded with spaces at its end.
bool ValidName(const std::string& stored) {
  // Once a space is seen, only spaces may follow in that part: "GAME    " passes, "GA ME   "
  // doesn't. An extension of three spaces passes, a name starting with a space fails on the
  // stored[0] test. Small letters fail too, so names go through NormalName() first. The length is
  // tested before the parts, which keeps the indexes in range.
  auto part = [&](size_t from, size_t length) {
    bool padding = false;
    for (size_t i = from; i < from + length; ++i) {
      const char c = stored[i];
      if (c == ' ') {
        padding = true;
      } else if (padding || !(std::isupper(static_cast<unsigned char>(c)) ||
                              std::isdigit(static_cast<unsigned char>(c)) || c == '_')) {
        return false;
      }
    }
    return true;
  };
  return stored.size() == 11 && stored[0] != ' ' && part(0, 8) && part(8, 3);
}

Status Refused(Result result, const std::string& text) {
  return Status::Of(result, MessageId::kFileSystemRefused, {text});
}

// The entry's year 85 becomes 1985 and 24 becomes 2024. Now() makes the two digits on the way
// back.
FsDateTime DateOf(const Entry& e) {
  FsDateTime d;
  // Two digits: SpartaDOS came in 1984, so 00-79 are this century.
  d.year = e.year < 80 ? 2000 + e.year : 1900 + e.year;
  d.month = e.month, d.day = e.day;
  d.hour = e.hour, d.minute = e.minute, d.second = e.second;
  return d;
}

// Sectors a chain takes: its maps and the data sectors it lists.
uint32_t ChainSectors(const sparta::Volume& v, int firstMap) {
  // A chain that can't be walked counts as 0 sectors instead of failing the listing. A 0 in the
  // data list names no sector and isn't counted. 1000 bytes in 128-byte sectors take 8 data
  // sectors and one map, so 9.
  sparta::Chain chain;
  if (v.WalkChain(firstMap, &chain)) return 0;
  return static_cast<uint32_t>(chain.maps.size() +
                               std::count_if(chain.data.begin(), chain.data.end(),
                                             [](int s) { return s != 0; }));
}

// The sector size decides before the count: 720 sectors of 256 bytes are "D", not "S". With
// 128-byte sectors 720 is still "S", 1040 still "M" and 1041 "X".
std::string DensityLetter(int sectors, int sectorSize) {
  if (sectorSize > 128) return "D";
  if (sectors <= kSingleSectors) return "S";
  return sectors <= kMediumSectors ? "M" : "X";
}

// The owner's name as the map shows it: "the root directory", "GAMES",
// "GAMES/PAC.COM".
std::string OwnerName(const std::string& walked) {
  if (walked == "MAIN/") return "the root directory";
  // Names outside the tree, which don't start with "MAIN/", pass through unchanged.
  if (walked.rfind("MAIN/", 0) != 0) return walked;
  std::string name = walked.substr(5);
  if (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

// The order of the tests matters. A sector with several owners is shown as shared even if one of
// them is the boot or the allocation, so an overlap with the bitmap isn't hidden. A sector nobody
// owns is free only if its bit says so; with an empty bitmap, as after an incomplete read, it
// shows as unowned. Owners 0 and 1 are the boot and the allocation, and after those a name ending
// in '/' is a directory.
FsSectorUse UseOf(const sparta::CheckReport& r, int s) {
  const int owner = r.owner[static_cast<size_t>(s)];
  if (owner < 0) {
    const bool free = static_cast<size_t>(s) < r.bitmap.size() && r.bitmap[static_cast<size_t>(s)];
    return free ? FsSectorUse::kFree : FsSectorUse::kUnowned;
  }
  if (r.owners[static_cast<size_t>(s)] > 1) return FsSectorUse::kShared;
  if (owner == 0) return FsSectorUse::kBoot;
  if (owner == 1) return FsSectorUse::kAllocation;
  return r.ownerNames[static_cast<size_t>(owner)].back() == '/' ? FsSectorUse::kDirectory
                                                                 : FsSectorUse::kFile;
}

// Judges the owner itself, so unlike UseOf() it has no shared or free answer.
FsSectorUse OwnerKind(const sparta::CheckReport& r, size_t owner) {
  if (owner == 0) return FsSectorUse::kBoot;
  if (owner == 1) return FsSectorUse::kAllocation;
  return r.ownerNames[owner].back() == '/' ? FsSectorUse::kDirectory : FsSectorUse::kFile;
}

// Where the walk found the owner's entry: its directory's path as
// PathText() gives it, and the slots to enter from the root.
FsEntryPlace PlaceOf(const sparta::CheckReport& r, size_t owner) {
  // An owner with no slot has no entry to point at and gets the default place. For a file in slot
  // 1 of GAMES, itself in slot 3 of the root, the result is dirPath "GAMES/", dirIndexes {3} and
  // index 1.
  FsEntryPlace place;
  if (r.ownerSlot[owner] < 0) return place;
  const int dir = r.ownerParent[owner];
  place.dirPath = r.ownerNames[static_cast<size_t>(dir)].substr(std::string("MAIN/").size());
  // A directory's owner comes before its entries' in walk order: this ends.
  for (int d = dir; d >= 0 && r.ownerSlot[static_cast<size_t>(d)] >= 0;
       d = r.ownerParent[static_cast<size_t>(d)]) {
    // The loop climbs from the inner directory to the root, so each slot goes in at the front to
    // give the order of entering.
    place.dirIndexes.insert(place.dirIndexes.begin(), r.ownerSlot[static_cast<size_t>(d)]);
  }
  place.index = r.ownerSlot[owner];
  return place;
}

// `count` sectors from `first` on through `move` (a run transfer of
// sector_io.h), as many runs as the container's bound takes.
template <typename Buffer, typename Move>
bool MoveRuns(SectorDevice& dev, int first, int count, Buffer* buffer, Move move) {
  // One run may cover fewer sectors than asked for, and the loop goes on behind it; a run of 0
  // means no progress and fails instead of looping forever. Runs moved before a failure stay
  // moved, so false doesn't mean that nothing was transferred. The buffer must hold count times
  // sectorSize bytes.
  while (count > 0) {
    const int run = RunnableSectors(dev, first, count);
    if (run == 0 || !move(dev, buffer, first, run)) return false;
    buffer += static_cast<size_t>(run) * static_cast<size_t>(dev.sectorSize);
    first += run;
    count -= run;
  }
  return true;
}

}  // namespace

FsDateTime HostLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  return FsDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

SpartaFileSystem::SpartaFileSystem(SectorDevice&& device, sparta::VolumeHeader header,
                                   FsClock clock)
    : SpartaFileSystem(std::move(device), std::move(header), SpartaSectors{}, std::move(clock)) {
  // The functions below capture `this` and work on device_, so they can be made only once the
  // members exist; the constructor called above starts with an empty set. For the same reason the
  // object must stay at its address as long as they are in use.
  sectors_.read = [this](int n, uint8_t* buffer) {
    return ReadSector(device_, buffer, n, 0, false) > 0;
  };
  sectors_.write = [this](int n, const uint8_t* buffer) {
    return WriteSector(device_, buffer, n, 0, false) > 0;
  };
  sectors_.peek = [this](int n, uint8_t* buffer) {
    // Reads the image file straight at the sector's place. Success needs the sector's full stored
    // size; a boot sector may be stored shorter than sectorSize, and the rest of the buffer is
    // then left as it was.
    if (!device_.imageFile || n < 1 || n > device_.maxSector) return false;
    const SectorPlace place =
        LocateSector(device_.headerLength, device_.sectorSize, device_.fullSizeBootSectors, n);
    return place.offset >= 0 &&
           device_.imageFile->ReadAt(place.offset, buffer, static_cast<size_t>(place.size)) ==
               place.size;
  };
  sectors_.peekRun = [this](int first, int count, uint8_t* buffer) {
    // Past the boot sectors, neighbours lie back to back in the image.
    if (!device_.imageFile || first < 4 || count < 1 || first + count - 1 > device_.maxSector) {
      return false;
    }
    const SectorPlace place =
        LocateSector(device_.headerLength, device_.sectorSize, device_.fullSizeBootSectors, first);
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(device_.sectorSize);
    return place.offset >= 0 &&
           device_.imageFile->ReadAt(place.offset, buffer, bytes) == static_cast<int64_t>(bytes);
  };
  sectors_.readRun = [this](int first, int count, uint8_t* buffer) {
    // MoveRuns() splits the range, so callers may ask for more sectors than one transfer takes.
    return MoveRuns(device_, first, count, buffer, TryReadSectorRun);
  };
  sectors_.writeRun = [this](int first, int count, const uint8_t* buffer) {
    return MoveRuns(device_, first, count, buffer, WriteSectorRun);
  };
  // The volume made by the other constructor got empty functions, so it is made again around the
  // same header. Only then can RememberWhatIsSeen() walk the current directory's chain.
  volume_ = sparta::Volume(volume_.Header(), sectors_.read, sectors_.readRun);
  RememberWhatIsSeen();
}

// Takes ready-made sector functions. Members are initialised in the order of their declaration and
// volume_ takes its functions from sectors_, so sectors_ has to be declared before it. Functions
// without a peek are allowed: CompareWithDisk() then finds no change and List() counts the chains
// anew each time.
SpartaFileSystem::SpartaFileSystem(SectorDevice&& device, sparta::VolumeHeader header,
                                   SpartaSectors sectors, FsClock clock)
    : device_(std::move(device)),
      sectors_(std::move(sectors)),
      volume_(std::move(header), sectors_.read, sectors_.readRun),
      clock_(std::move(clock)) {
  // Over the device, the sector functions come only after this.
  if (sectors_.read) RememberWhatIsSeen();
}

FsCapabilities SpartaFileSystem::Capabilities() const {
  FsCapabilities c;
  c.subdirectories = c.dates = c.attributes = c.lockedFlag = true;
  // RefuseWrite() and Check() both go by this flag, so larger sectors are read but not changed.
  c.writable = volume_.Header().sectorSize <= 256;
  c.nameLength = 8;
  c.extLength = 3;
  c.largestVolume = kLargestVolume;
  return c;
}

FsVolumeSummary SpartaFileSystem::Summary() const {
  // All figures come from the header as last loaded, with no read of the disk; ReloadHeader() is
  // what renews them.
  const sparta::VolumeHeader& h = volume_.Header();
  FsVolumeSummary s;
  s.kindName = "SpartaDOS";
  s.densityMark = DensityLetter(h.totalSectors, h.sectorSize) + "/SP";
  s.totalSectors = static_cast<unsigned>(h.totalSectors);
  s.freeSectors = static_cast<unsigned>(h.freeSectors);
  // The numbers are unsigned. A header that claims more free sectors than the volume has gives 0
  // used instead of a huge wrapped value.
  s.usedSectors = h.totalSectors > h.freeSectors ? s.totalSectors - s.freeSectors : 0;
  s.volumeName = Trimmed(h.volumeName);
  s.sequence = h.sequence;
  s.random = h.random;
  return s;
}

unsigned SpartaFileSystem::FreeSectors() const {
  return static_cast<unsigned>(volume_.Header().freeSectors);
}

// --- the directory tree ---

Status SpartaFileSystem::List(std::vector<FsEntry>* entries) {
  // Cleared before anything can fail, so an unreadable directory leaves an empty list and not the
  // former one. The header is loaded next because it says where the bitmap lies, which
  // RememberWhatIsSeen() needs. From that call on, CompareWithDisk() measures against the state
  // this listing shows.
  entries->clear();
  // Another program may have changed the counter since the last look.
  ReloadHeader();
  RememberWhatIsSeen();
  // The counts walked for the same allocation and directory stand.
  if (!sectors_.peek || countsSeen_ != seenBytes_ || countsSectors_ != seenSectors_) {
    // The counts are kept by first map sector and hold as long as the watched sectors and their
    // bytes are the same. Without a peek those bytes are all zero and would match every time, so
    // the condition tests for it separately.
    chainSectors_.clear();
    countsSeen_ = seenBytes_;
    countsSectors_ = seenSectors_;
  }
  sparta::Directory dir;
  if (auto error = volume_.ReadDirectory(CurrentMap(), &dir)) {
    return Refused(Result::kDamaged, error->text);
  }
  if (!path_.empty()) {
    FsEntry parent;
    parent.name = "..";
    parent.kind = FsEntryKind::kParent;
    // The ".." row shows the size of the directory being listed, not of its parent.
    parent.sectors = SectorsOf(CurrentMap());
    entries->push_back(parent);
  }
  for (const Entry& e : dir.entries) {
    if (!e.InUse()) continue;
    FsEntry f;
    // The index is the entry's slot, not its position in the list. Unused slots are passed over,
    // so indexes can have gaps, and the other methods look entries up by this number.
    f.index = e.slot;
    f.name = Trimmed(e.name);
    f.ext = Trimmed(e.ext);
    f.storedName = e.name + e.ext;
    f.kind = e.IsDirectory() ? FsEntryKind::kDirectory : FsEntryKind::kFile;
    f.sectors = SectorsOf(e.firstMap);
    f.bytes = e.length;
    if (e.IsDirectory()) {
      // BW-DOS leaves the entry's length 0: the header has the real one.
      sparta::Directory sub;
      // A subdirectory that can't be read shows 0 bytes, and the listing goes on.
      f.bytes = volume_.ReadDirectory(e.firstMap, &sub) ? 0 : sub.header.length;
    }
    f.locked = e.status & sparta::kProtected;
    f.hidden = e.status & sparta::kHidden;
    f.archived = e.status & sparta::kArchived;
    f.when = DateOf(e);
    entries->push_back(std::move(f));
  }
  return Status::Ok();
}

uint32_t SpartaFileSystem::SectorsOf(int firstMap) {
  // Each chain is walked once and then remembered, including the 0 of a chain that can't be
  // walked. List() decides when the memory is dropped.
  const auto known = chainSectors_.find(firstMap);
  if (known != chainSectors_.end()) return known->second;
  return chainSectors_[firstMap] = ChainSectors(volume_, firstMap);
}

// The chain just written needs no walk to be counted; the others' counts
// go, as the allocation changed.
void SpartaFileSystem::KeepCountOf(const sparta::Writer::WrittenChain& chain) {
  // Must run after Finish(), which renews seenBytes_ and seenSectors_. The one count is stored
  // under that new state, so the next List() finds it valid and doesn't walk the chain just
  // written. Without a peek a later change couldn't be noticed, so nothing is kept.
  chainSectors_.clear();
  if (!sectors_.peek || chain.firstMap == 0) return;
  chainSectors_[chain.firstMap] = chain.sectors;
  countsSeen_ = seenBytes_;
  countsSectors_ = seenSectors_;
}

// Reads the directory anew on each call, so an index whose slot has been emptied on the disk is
// refused. *entry is set only on success.
Status SpartaFileSystem::FindEntry(int index, Entry* entry) const {
  sparta::Directory dir;
  if (auto error = volume_.ReadDirectory(CurrentMap(), &dir)) {
    return Refused(Result::kDamaged, error->text);
  }
  for (const Entry& e : dir.entries) {
    if (e.slot == index && e.InUse()) {
      *entry = e;
      return Status::Ok();
    }
  }
  return Refused(Result::kFailed, "There is no entry " + std::to_string(index) + " here.");
}

// Compares all 11 bytes exactly, so the name must come from NormalName(). -1 stands for a free
// name and for a directory that can't be read; in the second case ReplaceOrRename() goes on to
// create the file, and the error has to come from the writer.
int SpartaFileSystem::SlotNamed(const std::string& storedName) const {
  sparta::Directory dir;
  if (volume_.ReadDirectory(CurrentMap(), &dir)) return -1;
  for (const Entry& e : dir.entries) {
    if (e.InUse() && e.name + e.ext == storedName) return e.slot;
  }
  return -1;
}

Status SpartaFileSystem::EnterDirectory(int index) {
  // -1 is the index that leads up.
  if (index == -1) return LeaveDirectory();
  Entry e;
  if (Status s = FindEntry(index, &e); !s.ok()) return s;
  if (!e.IsDirectory()) return Refused(Result::kFailed, "'" + Shown(e) + "' is no directory.");
  sparta::Directory dir;
  // The directory is read before it joins path_, so one that can't be read is reported while the
  // user is still in the old place.
  if (auto error = volume_.ReadDirectory(e.firstMap, &dir)) {
    return Refused(Result::kDamaged, Shown(e) + ": " + error->text);
  }
  path_.push_back({e.firstMap, Shown(e)});
  // The watched sectors include the current directory's, so they are gathered again whenever path_
  // changes.
  RememberWhatIsSeen();
  return Status::Ok();
}

Status SpartaFileSystem::LeaveDirectory() {
  // At the root there is nothing to leave; the call succeeds and stays there.
  if (!path_.empty()) path_.pop_back();
  RememberWhatIsSeen();
  return Status::Ok();
}

std::string SpartaFileSystem::PathText() const {
  // Each level ends in '/', as in "GAMES/ARCADE/"; the root gives an empty string.
  std::string text;
  for (const Level& level : path_) text += level.element + "/";
  return text;
}

Status SpartaFileSystem::ReadAgain(bool fromRoot) {
  // Without fromRoot the levels keep the map sectors they were entered with. They aren't looked up
  // again here, so a directory removed meanwhile shows up only when it is next read.
  if (fromRoot) path_.clear();
  ReloadHeader();
  RememberWhatIsSeen();
  return Status::Ok();
}

Status SpartaFileSystem::ReadFile(int index, std::vector<uint8_t>* bytes) {
  Entry e;
  if (Status s = FindEntry(index, &e); !s.ok()) return s;
  if (auto error = volume_.ReadFile(e, bytes)) {
    return Refused(Result::kDamaged, Shown(e) + ": " + error->text);
  }
  return Status::Ok();
}

Status SpartaFileSystem::ReadFileInBlocks(int index, const FileBlockSink& sink) {
  Entry e;
  if (Status s = FindEntry(index, &e); !s.ok()) return s;
  // A directory entry goes through the base class, as its contents aren't a plain stream of
  // e.length bytes: the entry's length can be 0.
  if (e.IsDirectory()) return FileSystem::ReadFileInBlocks(index, sink);
  bool stopped = false;
  if (auto error = volume_.StreamContents(e.firstMap, e.length, sink, &stopped)) {
    return Refused(Result::kDamaged, Shown(e) + ": " + error->text);
  }
  // A sink that stops the stream is no error. It gives a quiet status, so the caller can tell it
  // from a file read to its end.
  return stopped ? Status::Quiet(Result::kStopped) : Status::Ok();
}

// --- changes ---

Status SpartaFileSystem::RefuseWrite() const {
  // The format is asked before the image, so a volume of large sectors gets its own reason even if
  // the image is read only too. The changes call this first, before any lookup or question;
  // Check() calls it only when a fix is due.
  if (!Capabilities().writable) {
    return Refused(Result::kReadOnly, "SpartaDOS X volumes of 512-byte sectors are read only.");
  }
  if (!device_.Writable()) {
    return Status::Of(Result::kReadOnly, MessageId::kReadOnlyImage);
  }
  return Status::Ok();
}

sparta::Stamp SpartaFileSystem::Now() const {
  // A stamp set in stamp_ goes before the clock.
  const FsDateTime t = stamp_ ? *stamp_ : clock_();
  sparta::Stamp s;
  s.day = static_cast<uint8_t>(t.day), s.month = static_cast<uint8_t>(t.month);
  // 2024 is stored as 24 and read back by DateOf() as 2024. The round trip holds for 1980 to 2079;
  // 1979 would come back as 2079.
  s.year = static_cast<uint8_t>(t.year % 100);
  s.hour = static_cast<uint8_t>(t.hour), s.minute = static_cast<uint8_t>(t.minute);
  s.second = static_cast<uint8_t>(t.second);
  return s;
}

void SpartaFileSystem::ReloadHeader() {
  // If sector 1 can't be read or no longer parses, the volume keeps its last good header.
  // Otherwise the volume is made again around the new one. Callers follow this with
  // RememberWhatIsSeen(), because the bitmap's place and size may have changed.
  std::vector<uint8_t> sector1;
  if (!volume_.ReadSector(1, sector1)) return;
  std::string why;
  if (auto h = sparta::ParseVolumeHeader(sector1.data(), device_.sectorSize, device_.maxSector,
                                         &why)) {
    volume_ = sparta::Volume(*h, sectors_.read, sectors_.readRun);
  }
}

Status SpartaFileSystem::Finish(const std::optional<WriteFailure>& failure, MessageId diskFull,
                                MessageId directoryFull, const std::string& shown) {
  // Done after a failure too, as the writer may have changed sectors before it gave up. Taking the
  // new state as seen also keeps CompareWithDisk() from reporting this program's own writes as
  // someone else's. The two full messages are parameters because an import and a new directory
  // word them differently.
  ReloadHeader();
  RememberWhatIsSeen();
  if (!failure) return Status::Ok();
  switch (failure->error) {
    case WriteError::kDiskFull: return Status::Of(Result::kFailed, diskFull);
    // Not kFailed as for a full disk, but kStopped, the result an import also gives when its
    // question is broken off.
    case WriteError::kDirectoryFull: return Status::Of(Result::kStopped, directoryFull);
    case WriteError::kNameTaken: return Refused(Result::kFailed, "Name '" + shown + "' exists.");
    case WriteError::kNotFound: return Refused(Result::kFailed, "'" + shown + "' is not there.");
    case WriteError::kNotEmpty:
      return Refused(Result::kFailed, "Directory '" + shown + "' is not empty.");
    case WriteError::kProtected: return Refused(Result::kFailed, "'" + shown + "' is protected.");
    case WriteError::kDamaged: return Refused(Result::kDamaged, shown + ": " + failure->text);
    case WriteError::kWriteFailed:
      return Status::Of(Result::kFailed, MessageId::kSectorWriteProblem);
    case WriteError::kSourceUnreadable:
      return Refused(Result::kHostError, failure->text);
  }
  // Reached only for an error value that has no case above.
  return Refused(Result::kFailed, failure->text);
}

Status SpartaFileSystem::ReadSource(const std::string& label, RawFile& source,
                                    std::vector<uint8_t>* bytes) const {
  const int64_t size = source.Size();
  if (size < 0) return Status::Of(Result::kHostError, MessageId::kHostUnreadable, {label});
  // More than the whole volume holds can't fit: not read at all.
  const sparta::VolumeHeader& h = volume_.Header();
  // The product is taken in 64 bits. 720 sectors of 128 bytes make 92160, so 92161 bytes are
  // refused here; a file of just 92160 passes and still can't fit, as maps and system sectors take
  // room too. The writer finds that out.
  if (size > int64_t{h.totalSectors} * h.sectorSize) {
    return Status::Of(Result::kFailed, MessageId::kImportDiskFull);
  }
  bytes->resize(static_cast<size_t>(size));
  size_t done = 0;
  // One read may give fewer bytes than asked for, so the loop goes on from what has arrived. The
  // last resize drops the part that a shrunken file didn't fill.
  while (done < bytes->size()) {
    const int64_t n = source.ReadAt(static_cast<int64_t>(done), bytes->data() + done,
                                    bytes->size() - done);
    if (n < 0) return Status::Of(Result::kHostError, MessageId::kHostUnreadable, {label});
    if (n == 0) break;  // the file shrank meanwhile: it ends at what was read
    done += static_cast<size_t>(n);
  }
  bytes->resize(done);
  return Status::Ok();
}

Status SpartaFileSystem::WriteFile(const std::string& label, std::unique_ptr<RawFile> source,
                                   const std::string& storedName) {
  // The cheap refusals come first: a read-only volume, a bad name, an unreadable or oversized host
  // file. None of them touches the disk or asks the user anything.
  if (Status s = RefuseWrite(); !s.ok()) return s;
  const std::string name = NormalName(storedName);
  if (!ValidName(name)) {
    return Refused(Result::kFailed, "'" + ShownStored(name) + "' is no SpartaDOS name.");
  }
  const int64_t size = source->Size();
  if (size < 0) return Status::Of(Result::kHostError, MessageId::kHostUnreadable, {label});
  // More than the whole volume holds can't fit: not read at all.
  const sparta::VolumeHeader& h = volume_.Header();
  if (size > int64_t{h.totalSectors} * h.sectorSize) {
    return Status::Of(Result::kFailed, MessageId::kImportDiskFull);
  }
  // Read as the chain is written, never whole into memory first.
  sparta::FileSource bytes;
  // The size is fixed here, before the first read. The read function holds a reference to
  // `source`, which is fine because ReplaceOrRename() returns before this method's parameter goes
  // away. Reads go by offset, so a second attempt can start again from 0.
  bytes.size = static_cast<uint64_t>(size);
  bytes.read = [&source](uint64_t offset, uint8_t* buffer, size_t n) {
    return source->ReadAt(static_cast<int64_t>(offset), buffer, n);
  };
  return ReplaceOrRename(label, *source, bytes, name);
}

// A free name is written at once; a taken one is replaced, or another name
// is asked for, as the DOS 2 family asks.
Status SpartaFileSystem::ReplaceOrRename(const std::string& label, RawFile& file,
                                         const sparta::FileSource& bytes, std::string storedName) {
  // A host file that can't be read is named as the DOS 2 family names it.
  auto finish = [&](const sparta::Writer& writer, const std::optional<WriteFailure>& failure,
                    const std::string& shown) {
    if (failure && failure->error == WriteError::kSourceUnreadable) {
      // This branch doesn't pass through Finish(), so it renews the header and the watched sectors
      // itself; the write had begun when the source failed.
      ReloadHeader();
      RememberWhatIsSeen();
      return Status::Of(Result::kHostError, MessageId::kHostUnreadable, {label});
    }
    const Status done =
        Finish(failure, MessageId::kImportDiskFull, MessageId::kImportDirectoryFull, shown);
    // Only a successful write has a chain worth keeping, and Finish() has to come first, as
    // KeepCountOf() files the count under the state it remembered.
    if (done.ok()) KeepCountOf(writer.LastChain());
    return done;
  };
  for (;;) {
    // Looked up again in each round, so a name typed into the dialog is tested like the first one
    // and may lead to the same question. Only a valid new name starts another round; the other
    // ways through the loop return.
    const int slot = SlotNamed(storedName);
    const std::string shown = ShownStored(storedName);
    if (slot < 0) {
      sparta::Writer writer(volume_, sectors_.write, sectors_.writeRun);
      const auto failure = writer.CreateFileFrom(CurrentMap(), storedName.substr(0, 8),
                                                 storedName.substr(8), bytes, Now());
      return finish(writer, failure, shown);
    }
    const Answer answer = ShowBox(device_.Host(), MessageId::kImportReplace, {label, shown});
    if (answer == Answer::kYes) {
      sparta::Writer writer(volume_, sectors_.write, sectors_.writeRun);
      // Tried first because the old file needn't be given up for it. Only a full disk leads to the
      // second question; other failures go straight to finish().
      std::optional<WriteFailure> failure = writer.ReplaceFileFrom(CurrentMap(), slot, bytes, Now());
      if (failure && failure->error == WriteError::kDiskFull) {
        // Both don't fit: the old file goes first, after the same question.
        if (ShowBox(device_.Host(), MessageId::kImportReplaceNoRoom, {shown}) != Answer::kYes) {
          return Status::Quiet(Result::kDeclined);
        }
        // The new bytes in memory before the old file is given up: a host
        // file that can't be read then leaves the old one in place.
        std::vector<uint8_t> held;
        if (Status s = ReadSource(label, file, &held); !s.ok()) return s;
        failure = writer.Delete(CurrentMap(), slot);
        // A failed delete, for instance of a protected file, skips the creation and is itself what
        // finish() reports. After a successful one the old file is gone and the result is
        // CreateFile()'s.
        if (!failure) {
          failure = writer.CreateFile(CurrentMap(), storedName.substr(0, 8), storedName.substr(8),
                                      held, Now());
        }
      }
      return finish(writer, failure, shown);
    }
    // Neither yes nor no breaks the import off. No goes on to the name dialog, where cancelling or
    // skipping gives up this file with kSkipped.
    if (answer != Answer::kNo) return Status::Quiet(Result::kStopped);
    AtariNameDialogData dialog;
    dialog.titleText = "Atari name for imported file";
    dialog.currentName = storedName;
    dialog.showSameNameNote = true;
    if (device_.Host().ShowAtariNameDialog(dialog) != DialogResult::kOk || dialog.skipPressed) {
      return Status::Quiet(Result::kSkipped);
    }
    std::string name = dialog.nameText, ext = dialog.extText;
    // The parts are padded one by one so that the extension starts at byte 8: "PAC" and "COM"
    // become "PAC     COM". Joined without padding they would be read as the name "PACCOM". An
    // empty name becomes 8 spaces, which ValidName() refuses.
    name.resize(8, ' ');
    ext.resize(3, ' ');
    storedName = NormalName(name + ext);
    if (!ValidName(storedName)) {
      return Refused(Result::kFailed, "'" + ShownStored(storedName) + "' is no SpartaDOS name.");
    }
  }
}

Status SpartaFileSystem::Delete(int index) {
  if (Status s = RefuseWrite(); !s.ok()) return s;
  Entry e;
  // The lookup proves that the slot is in use and supplies the name for the messages. Directories
  // come this way too; if the writer refuses one that isn't empty, Finish() has the text for it.
  if (Status s = FindEntry(index, &e); !s.ok()) return s;
  sparta::Writer writer(volume_, sectors_.write, sectors_.writeRun);
  return Finish(writer.Delete(CurrentMap(), e.slot), MessageId::kImportDiskFull,
                MessageId::kImportDirectoryFull, Shown(e));
}

Status SpartaFileSystem::RemoveDirectory(int index) {
  if (Status s = RefuseWrite(); !s.ok()) return s;
  Entry e;
  if (Status s = FindEntry(index, &e); !s.ok()) return s;
  // The only difference from Delete() is that a file is refused. Delete() then looks the entry up
  // again by the same index.
  if (!e.IsDirectory()) return Refused(Result::kFailed, "'" + Shown(e) + "' is no directory.");
  return Delete(index);
}

Status SpartaFileSystem::Rename(int index, const std::string& storedName) {
  if (Status s = RefuseWrite(); !s.ok()) return s;
  Entry e;
  if (Status s = FindEntry(index, &e); !s.ok()) return s;
  const std::string name = NormalName(storedName);
  // A bad name has a message of its own here, unlike in WriteFile(). Whether the name is already
  // taken isn't asked; the writer reports that as kNameTaken.
  if (!ValidName(name)) {
    return Status::Of(Result::kFailed, MessageId::kRenameBadName,
                      {"'" + ShownStored(name) + "' is no SpartaDOS name."});
  }
  sparta::Writer writer(volume_, sectors_.write, sectors_.writeRun);
  return Finish(writer.Rename(CurrentMap(), e.slot, name.substr(0, 8), name.substr(8)),
                MessageId::kImportDiskFull, MessageId::kImportDirectoryFull, ShownStored(name));
}

Status SpartaFileSystem::MakeDirectory(const std::string& storedName) {
  if (Status s = RefuseWrite(); !s.ok()) return s;
  const std::string name = NormalName(storedName);
  // An empty name would fail ValidName() as well, but as eleven spaces in quotes; tested first, it
  // gets a message that says what is wrong.
  if (Trimmed(name).empty()) return Status::Of(Result::kFailed, MessageId::kMkdirEmptyName);
  if (!ValidName(name)) {
    return Refused(Result::kFailed, "'" + ShownStored(name) + "' is no SpartaDOS name.");
  }
  sparta::Writer writer(volume_, sectors_.write, sectors_.writeRun);
  return Finish(writer.MakeDirectory(CurrentMap(), name.substr(0, 8), name.substr(8), Now()),
                MessageId::kMkdirDiskFull, MessageId::kMkdirDirectoryFull, ShownStored(name));
}

Status SpartaFileSystem::SetLocked(int index, bool locked) {
  if (Status s = RefuseWrite(); !s.ok()) return s;
  Entry e;
  if (Status s = FindEntry(index, &e); !s.ok()) return s;
  sparta::Writer writer(volume_, sectors_.write, sectors_.writeRun);
  // No stamp is passed, unlike for a new file or directory.
  return Finish(writer.SetProtected(CurrentMap(), e.slot, locked), MessageId::kImportDiskFull,
                MessageId::kImportDirectoryFull, Shown(e));
}

// --- changes by others ---

void SpartaFileSystem::RememberWhatIsSeen() {
  // Watched are sector 1, the bitmap, and the maps and data of the current directory. With the
  // bitmap in sector 4, the directory's map in 5 and its data in 6 the list is {1, 4, 5, 6}.
  // Contents of files aren't among them, so a change there that leaves these sectors alone goes
  // unnoticed.
  const sparta::VolumeHeader& h = volume_.Header();
  seenSectors_ = {1};
  for (int s = h.firstBitmap; s < h.firstBitmap + h.bitmapSectors; ++s) seenSectors_.push_back(s);
  sparta::Chain chain;
  // If the directory's chain can't be walked, only sector 1 and the bitmap are watched.
  if (!volume_.WalkChain(CurrentMap(), &chain)) {
    seenSectors_.insert(seenSectors_.end(), chain.maps.begin(), chain.maps.end());
    for (int d : chain.data) {
      if (d != 0) seenSectors_.push_back(d);
    }
  }
  // Comes last, as it reads the sectors just listed. Block i of seenBytes_ belongs to
  // seenSectors_[i], so the two must be renewed together.
  PeekSeen(&seenBytes_);
}

size_t SpartaFileSystem::PeekSeen(std::vector<uint8_t>* bytes) const {
  // Each sector gets a block of the same size, at least 128 bytes, so block i starts at i * size
  // whatever the sector stores. The result is the index of the first sector that couldn't be read,
  // or the count if all were. Without a peek it is 0 and the bytes stay zero.
  const size_t size = static_cast<size_t>(std::max(volume_.Header().sectorSize, 128));
  const size_t count = seenSectors_.size();
  bytes->assign(count * size, 0);
  if (!sectors_.peek) return 0;
  size_t unreadable = count;
  for (size_t i = 0; i < count;) {
    // Neighbours past the boot sectors (the bitmap, mostly) in one read.
    size_t end = i + 1;
    // For {1, 4, 5, 6, 9} sector 1 is read alone, 4 to 6 in one run and 9 alone again.
    if (sectors_.peekRun && seenSectors_[i] > 3) {
      while (end < count && seenSectors_[end] == seenSectors_[end - 1] + 1) ++end;
    }
    uint8_t* at = bytes->data() + i * size;
    // A run that fails isn't final: its sectors are read one by one below, which finds the first
    // bad one and still gets the bytes of the others.
    if (end - i > 1 && sectors_.peekRun(seenSectors_[i], static_cast<int>(end - i), at)) {
      i = end;
      continue;
    }
    for (; i < end; ++i, at += size) {
      // Clears what a failed run may have left, and the end of the block when a boot sector is
      // stored shorter. Otherwise two looks at an unchanged disk could differ.
      std::fill(at, at + size, 0);
      if (!sectors_.peek(seenSectors_[i], at)) unreadable = std::min(unreadable, i);
    }
  }
  return unreadable;
}

FsSinceSeen SpartaFileSystem::CompareWithDisk() {
  if (!sectors_.peek) return FsSinceSeen::kAsSeen;
  // The block size matches the one seenBytes_ was filled with, because volume_ is replaced only by
  // ReloadHeader() and its callers then remember anew.
  const size_t size = static_cast<size_t>(std::max(volume_.Header().sectorSize, 128));
  std::vector<uint8_t> now;
  const size_t unreadable = PeekSeen(&now);
  // As sector by sector: whichever comes first, a change or a sector that
  // can't be read.
  for (size_t i = 0; i < seenSectors_.size(); ++i) {
    // Asked before the bytes are compared: a sector that can't be read has a zeroed block and
    // would otherwise pass for a change.
    if (i == unreadable) return FsSinceSeen::kUnreadable;
    const auto at = static_cast<std::ptrdiff_t>(i * size);
    if (!std::equal(now.begin() + at, now.begin() + at + static_cast<std::ptrdiff_t>(size),
                    seenBytes_.begin() + at)) {
      return FsSinceSeen::kChanged;
    }
  }
  return FsSinceSeen::kAsSeen;
}

// --- the whole volume ---

// --fix rebuilds the bitmap and the counter, nothing else, and only where
// the walk reached every entry whole.
Status SpartaFileSystem::Check(bool fix, FsCheckReport* report) {
  const sparta::CheckReport r = sparta::CheckVolume(volume_);
  *report = FsCheckReport{};
  report->problems = r.problems;
  // Owners 0 and 1 are the boot and the allocation, not entries. The root, "MAIN/", isn't counted
  // as a directory either.
  for (size_t i = 2; i < r.ownerNames.size(); ++i) {
    if (r.ownerNames[i].back() != '/') ++report->files;
    else if (r.ownerNames[i] != "MAIN/") ++report->directories;
  }
  if (r.problems.empty()) return Status::Ok();
  // Only the first reason that applies is given. An incomplete read comes first, as without the
  // bitmap there is nothing to judge a repair by.
  if (r.bitmap.empty()) {
    report->unfixable = "the image can't be read in full";
  } else if (r.damage > 0) {
    report->unfixable =
        "a sector map or directory is damaged, and a bitmap rebuilt from what is left could free "
        "the rest of an entry";
  } else if (!Capabilities().writable) {
    report->unfixable = "SpartaDOS X volumes of 512-byte sectors are read only";
  }
  report->fixable = report->unfixable.empty();
  // Problems that are only reported, or can't be fixed, still return Ok; the findings are in the
  // report. An error status comes only from the repair itself or from an image that can't be
  // written.
  if (!fix || !report->fixable) return Status::Ok();
  if (Status s = RefuseWrite(); !s.ok()) return s;
  sparta::Writer writer(volume_, sectors_.write);
  const std::optional<WriteFailure> failure = writer.RebuildBitmap(r);
  const Status done = Finish(failure, MessageId::kImportDiskFull, MessageId::kImportDirectoryFull,
                             "the bitmap");
  // Set from the status after the write, so a repair that failed isn't reported as done.
  report->fixed = done.ok();
  return done;
}

Status SpartaFileSystem::MapSectors(FsSectorMap* map) {
  const sparta::CheckReport r = sparta::CheckVolume(volume_);
  const size_t count = r.owner.size();
  // The arrays are indexed by sector number. Sectors count from 1, so element 0 keeps these
  // starting values, free and without an owner.
  map->use.assign(count, FsSectorUse::kFree);
  map->owner.assign(count, -1);
  map->owners.clear();
  for (const std::string& name : r.ownerNames) map->owners.push_back(OwnerName(name));
  // An empty bitmap means the walk couldn't read everything, and the map tells its reader so.
  map->complete = !r.bitmap.empty();
  for (size_t s = 1; s < count; ++s) {
    map->use[s] = UseOf(r, static_cast<int>(s));
    map->owner[s] = r.owner[s];
  }
  map->otherOwner = r.otherOwner;
  // Brought to the same length as the other arrays, with -1 for sectors that have no second owner.
  map->otherOwner.resize(count, -1);
  map->ownerKinds.clear();
  map->places.clear();
  // The numbers in map->owner index owners, ownerKinds and places alike, so each list needs one
  // element for each owner, in the same order.
  for (size_t o = 0; o < r.ownerNames.size(); ++o) {
    map->ownerKinds.push_back(OwnerKind(r, o));
    map->places.push_back(PlaceOf(r, o));
  }
  return Status::Ok();
}

std::string SpartaFileSystem::AllocationDumpText() { return sparta::AllocationDumpText(volume_); }

// --- the bid ---

namespace {

std::optional<sparta::VolumeHeader> ReadHeader(SectorDevice& dev, std::string* why) {
  uint8_t sector1[kBootSectorSize] = {};
  // Sector 1 counts as read only with exactly kBootSectorSize bytes, whatever the volume's sector
  // size. When the parse fails instead, the reason is the parser's.
  if (ReadSector(dev, sector1, 1, 0, false) != kBootSectorSize) {
    *why = "sector 1 can't be read";
    return std::nullopt;
  }
  return sparta::ParseVolumeHeader(sector1, dev.sectorSize, dev.maxSector, why);
}

}  // namespace

int BidSparta(SectorDevice& device, std::string* why) {
  // The reason is gathered locally because `why` may be null, and it is passed on only when the
  // volume is refused.
  std::string reason;
  const bool mine = ReadHeader(device, &reason).has_value();
  if (!mine && why) *why = reason;
  return mine ? kBidSignature : kBidNone;
}

std::unique_ptr<FileSystem> MountSparta(SectorDevice&& device, Status* status) {
  std::string why;
  // The header is read while the device is still the caller's. The device is moved only into the
  // finished file system, so a failed mount leaves it where it was, with the reason in *status.
  std::optional<sparta::VolumeHeader> header = ReadHeader(device, &why);
  if (!header) {
    *status = Status::Of(Result::kDamaged, MessageId::kFileSystemRefused, {why});
    return nullptr;
  }
  *status = Status::Ok();
  return std::make_unique<SpartaFileSystem>(std::move(device), *header);
}

}  // namespace veltor
