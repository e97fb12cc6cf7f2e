// The DOS 2 family behind the file-system seam.
#include "fs/dos2/dos2_file_system.h"

#include <utility>

#include "fs/dos2/chain.h"
#include "fs/dos2/check.h"
#include "fs/dos2/delete.h"
#include "fs/dos2/disk_info.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/mount.h"
#include "fs/dos2/names.h"
#include "fs/dos2/sector_map.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/volume_kind.h"
#include "image/sector_io.h"

namespace veltor {

namespace {

// There is no default label, so a compiler that warns about unhandled enum values points here when
// a kind is added. Until it gets a case, such a value counts as a file.
FsEntryKind KindOf(ListedKind kind) {
  switch (kind) {
    case ListedKind::kSubdirectory: return FsEntryKind::kDirectory;
    case ListedKind::kParent: return FsEntryKind::kParent;
    case ListedKind::kFile: break;
  }
  return FsEntryKind::kFile;
}

FsSectorUse UseOf(SectorUse use) {
  switch (use) {
    case SectorUse::kBoot: return FsSectorUse::kBoot;
    case SectorUse::kVtoc: return FsSectorUse::kAllocation;
    case SectorUse::kDirectory: return FsSectorUse::kDirectory;
    case SectorUse::kFile: return FsSectorUse::kFile;
    case SectorUse::kShared: return FsSectorUse::kShared;
    case SectorUse::kFree: return FsSectorUse::kFree;
    case SectorUse::kUnowned: break;
  }
  return FsSectorUse::kUnowned;
}

// An owner is one of four kinds, so shared, free and unowned can't come out of this overload; they
// describe a sector, which UseOf translates.
FsSectorUse KindOf(SectorOwner::Kind kind) {
  switch (kind) {
    case SectorOwner::Kind::kBoot: return FsSectorUse::kBoot;
    case SectorOwner::Kind::kVtoc: return FsSectorUse::kAllocation;
    case SectorOwner::Kind::kDirectory: return FsSectorUse::kDirectory;
    case SectorOwner::Kind::kFile: break;
  }
  return FsSectorUse::kFile;
}

void FillCheckReport(const VolumeCheck& check, FsCheckReport* report) {
  *report = {};
  // A foreign volume gets its text and nothing else: the report keeps its defaults, so no problem
  // list or count is filled in.
  if (!check.foreign.empty()) {
    report->foreign = ForeignVolumeText({DosKind::kForeign, check.foreign});
    return;
  }
  // Chain problems come first, then map problems. Only the latter can make the report fixable, so
  // a volume with nothing but chain problems is reported and left alone.
  report->problems = check.chainProblems;
  report->problems.insert(report->problems.end(), check.mapProblems.begin(),
                          check.mapProblems.end());
  report->complete = !check.readFailed;
  report->files = check.files;
  report->directories = check.directories;
  // An incomplete read is named before shared VTOC sectors when both apply. Either reason rules
  // out the repair.
  if (check.readFailed) {
    report->unfixable = "the image can't be read in full";
  } else if (check.vtocShared) {
    report->unfixable =
        "a file or directory lies in VTOC sectors, and writing the VTOC would change it";
  }
  // --fix rebuilds the bitmap and the free counters, nothing else.
  report->fixable = report->unfixable.empty() && !check.mapProblems.empty();
}

}  // namespace

Dos2FileSystem::Dos2FileSystem(SectorDevice&& device) {
  disk_.vs.Device() = std::move(device);
}

// A status that doesn't end the run still gets a listing and is passed to the caller.
Status Dos2FileSystem::Mount() {
  const Status mounted = MountVolume(disk_.vs);
  if (EndsRun(mounted)) return mounted;
  ListDirectory(disk_);
  return mounted;
}

// A failure kept in vs.failure by a lower layer outranks the operation's own result. The exchange
// also clears it, so it is reported once and the next operation doesn't return it again.
Status Dos2FileSystem::Outcome(Result result) {
  if (EndsRun(disk_.vs.failure)) return std::exchange(disk_.vs.failure, Status());
  return Status::Quiet(result);
}

// The same rule for a full status: even an OK one gives way to a kept failure.
Status Dos2FileSystem::Outcome(const Status& status) {
  if (EndsRun(disk_.vs.failure)) return std::exchange(disk_.vs.failure, Status());
  return status;
}

FsCapabilities Dos2FileSystem::Capabilities() const { return Dos2Capabilities(disk_.vs); }

FsCapabilities Dos2Capabilities(const VolumeState& vs) {
  FsCapabilities caps;
  // MyDOS's subdirectories; DOS 2.5 keeps sectors 720-1023 in a second
  // VTOC that no subdirectory entry knows of.
  caps.subdirectories = vs.layout.Subdirectories();
  caps.lockedFlag = true;
  caps.writable = true;
  caps.nameLength = kNameLength;
  caps.extLength = kExtLength;
  caps.largestVolume = 65535;
  return caps;
}

FsVolumeSummary Dos2FileSystem::Summary() const {
  const VolumeState& vs = disk_.vs;
  FsVolumeSummary summary;
  summary.kindName = DosKindName(IdentifyDos(vs).kind);
  summary.densityMark = std::string(1, vs.density) + vs.layout.DensityMark();
  summary.totalSectors = vs.totalSectors;
  summary.freeSectors = FreeSectors();
  // Computed signed, since the free counters can exceed the volume's size: 720 sectors with 800
  // marked free give -80, which is reported as 0 instead of wrapping to a huge unsigned number.
  const int used = static_cast<int>(vs.totalSectors) - vs.freeUpper - vs.freeLower;
  summary.usedSectors = static_cast<unsigned>(used < 0 ? 0 : used);
  return summary;
}

Status Dos2FileSystem::List(std::vector<FsEntry>* entries) {
  ListDirectory(disk_);
  entries->clear();
  for (const ListedEntry& listed : disk_.listing.entries) {
    FsEntry entry;
    entry.index = listed.slot;
    entry.name = listed.name;
    entry.ext = listed.ext;
    entry.kind = KindOf(listed.kind);
    entry.sectors = listed.sectors;
    // A row with a negative slot has no stored entry behind it, and ReadDirEntry takes only slots
    // 0-63. Such a row keeps the default stored name and lock flag.
    if (listed.slot >= 0) {
      const DirEntry stored = ReadDirEntry(disk_.vs, listed.slot);
      entry.storedName = stored.atariName;
      entry.locked = (stored.flags & kFlagLocked) != 0;
    }
    entries->push_back(std::move(entry));
  }
  return Status::Ok();
}

Status Dos2FileSystem::EnterDirectory(int index) {
  // The qualified name reaches the free function; unqualified, the call would find this member
  // instead.
  return Outcome(veltor::EnterDirectory(disk_, index));
}

Status Dos2FileSystem::LeaveDirectory() { return Outcome(veltor::LeaveDirectory(disk_)); }

std::string Dos2FileSystem::PathText() const { return disk_.dirPath.PathText(); }

Status Dos2FileSystem::ReadAgain(bool fromRoot) {
  // Path depth and current directory are reset together, or the path text would name one directory
  // while the buffer held another. The listing isn't rebuilt here; List does that.
  if (fromRoot) {
    disk_.dirPath.depth = 0;
    disk_.vs.currentDir = kRootDirSector;
  }
  return Outcome(MountVolume(disk_.vs));
}

Status Dos2FileSystem::ReadFile(int index, std::vector<uint8_t>* bytes) {
  std::optional<std::vector<uint8_t>> read = ReadEntryBytes(disk_, index);
  // The caller's buffer is left untouched when the read fails.
  if (!read) return Outcome(Result::kFailed);
  *bytes = std::move(*read);
  return Status::Ok();
}

Status Dos2FileSystem::WriteFile(const std::string& label, std::unique_ptr<RawFile> source,
                                 const std::string& storedName) {
  return Outcome(ImportOpenedFile(disk_, label, std::move(source), storedName));
}

Status Dos2FileSystem::Delete(int index) {
  // Refuses an index outside the directory and a slot that holds no live entry before anything is
  // asked or changed.
  if (!InUse(index)) return Outcome(Result::kFailed);
  return Outcome(DeleteEntry(disk_, index));
}

Status Dos2FileSystem::Rename(int index, const std::string& storedName) {
  if (!InUse(index)) return Outcome(Result::kFailed);
  // The two texts of a name dialog, padded: the padding is no part of them.
  const std::string name = storedName.substr(0, kNameLength);
  // A text no longer than the name part has no extension. Without the size test, substr would
  // throw on a shorter one.
  const std::string ext = storedName.size() > kNameLength ? storedName.substr(kNameLength) : "";
  const bool renamed = RenameEntry(disk_, index, name, ext);
  // The listing is rebuilt whether or not the rename went through.
  ListDirectory(disk_);
  return Outcome(renamed ? Result::kDone : Result::kDeclined);
}

Status Dos2FileSystem::MakeDirectory(const std::string& storedName) {
  if (!Capabilities().subdirectories) return Outcome(Result::kFailed);
  return Outcome(MakeNamedDirectory(disk_, storedName));
}

Status Dos2FileSystem::RemoveDirectory(int index) {
  // The deletion itself is the same as for a file; this adds only the demand that the slot holds a
  // subdirectory.
  if (!InUse(index) || !IsSubdirectory(disk_.vs, index)) return Outcome(Result::kFailed);
  return Outcome(DeleteEntry(disk_, index));
}

Status Dos2FileSystem::SetLocked(int index, bool locked) {
  VolumeState& vs = disk_.vs;
  // A subdirectory's entry holds its flag alone (entry.h): a locked one
  // would no longer be a directory.
  if (!InUse(index) || IsSubdirectory(vs, index)) return Outcome(Result::kFailed);
  if (!vs.Writable()) {
    ReportReadOnly(vs);
    return Outcome(Result::kReadOnly);
  }
  if (RefuseChangeOverSystemSectors(disk_)) return Outcome(Result::kDamaged);
  // A reference into the directory buffer: the assignment further down changes the very bytes that
  // SaveDirectory then writes.
  uint8_t& flags = EntryBytes(vs, index)[kEntryFlags];
  const uint8_t wanted =
      static_cast<uint8_t>(locked ? flags | kFlagLocked : flags & ~kFlagLocked);
  // Locking a locked file ends here, before refuseChange is asked and without a write.
  if (wanted == flags) return Status::Ok();
  // Asked while the buffer is still unchanged, so a refusal leaves nothing to undo.
  if (disk_.refuseChange && disk_.refuseChange()) return Outcome(Result::kDeclined);
  flags = wanted;
  const Status saved = SaveDirectory(vs);
  ListDirectory(disk_);
  return Outcome(saved);
}

// The report is filled before any repair, so after a successful fix it still lists the problems
// that were found, with fixed set. Problems alone don't make the status an error; the caller has
// to read the report.
Status Dos2FileSystem::Check(bool fix, FsCheckReport* report) {
  VolumeState& vs = disk_.vs;
  const VolumeCheck check = CheckVolume(vs);
  FillCheckReport(check, report);
  if (!fix || !report->fixable) return Status::Ok();
  RebuildAllocationMap(vs, check);
  const Status saved = SaveVolume(vs);
  if (!saved.ok()) return Outcome(saved);
  // Set only after the save succeeded, so a failed write never reports a repaired volume.
  report->fixed = true;
  ListDirectory(disk_);
  return Status::Ok();
}

Status Dos2FileSystem::MapSectors(FsSectorMap* map) {
  FillSectorMap(veltor::MapSectors(disk_.vs), map);
  return Status::Ok();
}

// owners, ownerKinds and places are filled in step, so one index serves all three.
void FillSectorMap(const SectorMap& walked, FsSectorMap* map) {
  map->use.clear();
  for (const SectorUse use : walked.use) map->use.push_back(UseOf(use));
  map->owner = walked.owner;
  map->otherOwner = walked.otherOwner;
  map->owners.clear();
  map->ownerKinds.clear();
  map->places.clear();
  for (size_t i = 0; i < walked.owners.size(); ++i) {
    const SectorOwner& owner = walked.owners[i];
    map->owners.push_back(owner.name);
    map->ownerKinds.push_back(KindOf(owner.kind));
    std::optional<std::vector<int>> slots = DirSlotsFromRoot(walked, static_cast<int>(i));
    // An owner without a slot has no path to trace and counts as traced. For the others, an
    // untraceable path is stored as an empty list, and this flag tells it from a path that was
    // found.
    const bool traced = owner.slot < 0 || slots.has_value();
    map->places.push_back({owner.dirPath, slots.value_or(std::vector<int>{}), owner.slot, traced});
  }
  map->complete = walked.complete;
}

std::string Dos2FileSystem::AllocationDumpText() { return VtocDumpText(disk_.vs); }

unsigned Dos2FileSystem::FreeSectors() const {
  return static_cast<unsigned>(disk_.vs.freeLower + disk_.vs.freeUpper);
}

// The entry stores a sector count, not a length, so the chain is walked and the data bytes summed:
// sectors with 125, 125 and 10 bytes give 260. A chain that stops in any way but its regular end
// gives no value instead of a partial sum.
std::optional<uint64_t> Dos2FileSystem::FileLength(int index) {
  if (!InUse(index) || IsSubdirectory(disk_.vs, index)) return std::nullopt;
  const DirEntry entry = ReadDirEntry(disk_.vs, index);
  ChainWalker chain(disk_.vs, entry.startSector, Dos2Layout::LinksOf(entry.flags),
                    entry.sectorCount);
  uint64_t total = 0;
  for (;;) {
    switch (chain.Next()) {
      case ChainWalker::Step::kSector: total += static_cast<uint64_t>(chain.DataBytes()); break;
      case ChainWalker::Step::kEnd: return total;
      default: return std::nullopt;
    }
  }
}

bool Dos2FileSystem::InUse(int index) const {
  // The range test has to come first, since EntryBytes indexes the buffer without checking the
  // slot.
  if (index < 0 || index >= kDirSlots) return false;
  const uint8_t flags = EntryBytes(disk_.vs, index)[kEntryFlags];
  return flags != kFlagNeverUsed && (flags & kFlagDeleted) == 0;
}

// Judges by sector size and sector count alone and reads no sector, so a 1 means that the geometry
// fits, not that the volume can be mounted. The reason is written only when the caller passes a
// place for it.
int BidDos2(SectorDevice& device, std::string* why) {
  if (device.sectorSize > 256) {
    if (why) *why = "DOS 2 and MyDOS never use 512-byte sectors";
    return 0;
  }
  if (device.maxSector < kMainVtocSector) {
    if (why) *why = "the image has no room for the VTOC and the root directory";
    return 0;
  }
  return 1;
}

// The object is returned even when mounting failed, so the caller must look at the status, which
// may not be null, before using it. The device has moved into the object either way.
std::unique_ptr<FileSystem> MountDos2(SectorDevice&& device, Status* status) {
  auto fs = std::make_unique<Dos2FileSystem>(std::move(device));
  *status = fs->Mount();
  return fs;
}

}  // namespace veltor
