// Import: a host file becomes a new Atari file in the current directory.
//
// The host file is opened, and found to be a regular readable file, before
// anything on the image changes. A replace writes the new chain into free
// sectors while the old entry and its sectors stay as they are, then takes
// the old entry's slot, then gives the old sectors back: a run that ends at
// any point leaves the old file or the new one, whole. When the volume can't
// hold both, the host file is read in full first; one that doesn't fit even
// in the old file's place is refused, and otherwise the user is asked, since
// the old file's sectors then take the new data. That copy keeps the new
// entry listed from before the first old sector is written over, its count
// 0 until the chain is whole, so a run that ends midway leaves a listed file
// that the check reports, never a disk without either.
#include "fs/dos2/import.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "fs/dos2/delete.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/host_io.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/names.h"
#include "fs/dos2/sector_link.h"
#include "fs/dos2/sector_map.h"
#include "fs/dos2/text.h"
#include "fs/dos2/bitmap.h"
#include "platform/memory_file.h"
#include "platform/messages.h"

namespace veltor {

namespace {

void ReportUnreadable(Platform& ui, const std::string& hostPath) {
  ShowBox(ui, MessageId::kHostUnreadable, {hostPath});
}

// Up to `limit` bytes of the file, read in full; nullopt when a read fails.
std::optional<std::vector<uint8_t>> ReadAll(RawFile& file, int64_t limit) {
  const int64_t size = file.Size();
  if (size < 0) return std::nullopt;
  HostReader reader(file, std::min(size, limit));
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(size, limit)));
  const size_t n = reader.Read(bytes.data(), bytes.size());
  if (reader.failed()) return std::nullopt;
  bytes.resize(n);  // a file that shrank meanwhile ends at what was read
  return bytes;
}

// Up to `limit` bytes of the file in memory that nothing zeroes first (the
// read fills it); nullopt when a read fails.
struct HostBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  std::span<const uint8_t> View() const { return {data.get(), size}; }
};
std::optional<HostBytes> ReadWhole(RawFile& file, int64_t limit) {
  const int64_t size = file.Size();
  if (size < 0) return std::nullopt;
  const size_t wanted = static_cast<size_t>(std::min(size, limit));
  HostBytes bytes{std::unique_ptr<uint8_t[]>(new uint8_t[std::max<size_t>(wanted, 1)]), 0};
  HostReader reader(file, static_cast<int64_t>(wanted));
  bytes.size = reader.Read(bytes.data.get(), wanted);
  if (reader.failed()) return std::nullopt;
  return bytes;  // a file that shrank meanwhile ends at what was read
}

// The host text converted in memory; null when it can't be read whole.
// More than twice the largest volume is never needed: even when every pair
// of bytes shrinks to one, that still fills any disk (and then truncates).
std::unique_ptr<RawFile> ConvertedHostText(RawFile& file) {
  constexpr int64_t kEnough = 2 * 65535LL * 256;
  const int64_t size = file.Size();
  std::optional<std::vector<uint8_t>> bytes = ReadAll(file, kEnough);
  if (!bytes || static_cast<int64_t>(bytes->size()) != std::min(size, kEnough)) return nullptr;
  return std::make_unique<MemoryFile>(HostTextToAtari(*bytes));
}

// Free sectors that can take file data, counted up to `enough`.
// Calls `take` for each sector a new chain would take, in order, until it
// has taken `enough`: the free data sectors from sector 4 on, found a run of
// consecutive ones at a time.
template <typename Take>
void ForFreeDataSectors(const VolumeState& vs, int64_t enough, Take take) {
  const int last = vs.layout.LastDataSector(vs.maxSector);
  int64_t n = 0;
  for (int s = FindFreeDataSector(vs, 4); s >= 0 && n < enough;) {
    // At least `s` itself; never looked further than what is still wanted.
    const int64_t wanted = enough - n;
    const int run = FreeRunFrom(vs, s, static_cast<int>(std::min<int64_t>(last, s + wanted - 1)));
    for (int i = 0; i < run && n < enough; ++i, ++n) take(s + i);
    s = FindFreeDataSector(vs, s + run);
  }
}

int64_t CountFreeDataSectors(const VolumeState& vs, int64_t enough) {
  int64_t n = 0;
  ForFreeDataSectors(vs, enough, [&](int) { ++n; });
  return n;
}

struct ChainResult {
  Result result = Result::kFailed;
  bool written = false;  // the chain is complete: the entry may name it
};

// Copies the host bytes into a chain from `start` on, marks its sectors
// used in memory and counts them in `entry`; false when the chain couldn't
// be completed (reported). A volume that fills up ends the chain at what
// fits and sets `result` to kTruncated.
bool CopyIntoChain(Disk& disk, HostReader& host, int start, int slot, const std::string& atariName,
                   const std::string& hostPath, DirEntry& entry, Result& result) {
  VolumeState& vs = disk.vs;
  Platform& ui = disk.Host();
  const LinkForm links = vs.layout.NewFileLinks();
  const size_t dataArea = static_cast<size_t>(vs.sectorSize - kLinkSize);
  // The sectors taken so far as runs (first, count) of consecutive ones:
  // given back if the host read fails.
  std::vector<std::pair<int, int>> taken;
  SectorRunWriter writer(vs);
  // Sectors right after `current` that the chain takes next without a
  // search (nothing else takes a sector while it is written), looked for a
  // writer's run at a time: a small file doesn't scan the free space.
  const int lastData = vs.layout.LastDataSector(vs.maxSector);
  const int lookAhead = kSectorRunBytes / vs.sectorSize;
  auto freeAfter = [&](int s) { return FreeRunFrom(vs, s + 1, std::min(lastData, s + lookAhead)); };
  int freeAhead = freeAfter(start);
  for (int current = start; current != 0;) {
    // Each sector is built where the writer sends it from.
    uint8_t* sector = writer.Slot(current);
    const size_t n = host.Read(sector, dataArea);
    // Only a last, short sector has bytes the host didn't fill.
    if (n < dataArea) std::memset(sector + n, 0, dataArea - n);
    const bool atEnd = host.AtEnd();
    if (host.failed()) {
      if (!writer.Flush()) {
        ShowBox(ui, MessageId::kSectorWriteProblem);
        return false;
      }
      for (const auto& [first, count] : taken) {
        for (int s = first; s < first + count; ++s) MarkSector(vs, s, true);
      }
      ReportUnreadable(ui, hostPath);
      return false;
    }
    // The next sector is chosen before this one is written, always above
    // it, so a file's sectors ascend. A host file that ended early (it
    // shrank while being read) ends the chain at what was read.
    int next = 0;
    bool truncated = false;
    if (!atEnd && freeAhead > 0) {
      next = current + 1;
      --freeAhead;
    } else if (!atEnd) {
      next = FindFreeDataSector(vs, current + 1);
      if (next < 0) {
        truncated = true;
        next = 0;
      } else {
        freeAhead = freeAfter(next);
      }
    }
    PutSectorLink(sector, vs.sectorSize, links, slot, static_cast<uint16_t>(next),
                  static_cast<uint8_t>(n));
    if (!writer.Commit(current, next)) {
      ShowBox(ui, MessageId::kSectorWriteProblem);
      return false;
    }
    ++entry.sectorCount;
    const BitmapHalf mark = MarkSector(vs, current, false);
    if (!taken.empty() && taken.back().first + taken.back().second == current) {
      ++taken.back().second;
    } else {
      taken.emplace_back(current, 1);
    }
    if (mark == BitmapHalf::kUpper) entry.flags = kFlagNewFileUpper;
    if (mark == BitmapHalf::kOutOfRange) {
      if (!writer.Flush()) ShowBox(ui, MessageId::kSectorWriteProblem);
      ShowBox(ui, MessageId::kSectorOutOfRange);
      return false;
    }
    if (truncated) {
      ShowBox(ui, MessageId::kImportTruncated, {atariName, hostPath});
      result = Result::kTruncated;
    }
    current = next;
  }
  return true;
}

// Copies the host bytes into free sectors, marks them used in memory and
// fills `entry`. Nothing is saved here.
ChainResult WriteChain(Disk& disk, const std::string& atariName, int slot,
                       const std::string& hostPath, RawFile& file, DirEntry& entry) {
  VolumeState& vs = disk.vs;
  Platform& ui = disk.Host();
  ChainResult out;
  const int64_t size = file.Size();
  if (size < 0) return out;

  HostReader host(file, size);
  entry.flags = vs.layout.NewFileFlags();  // DOS 2.5's flag once a sector is above 720
  entry.atariName = atariName;
  // A host file that can't be read must not pass for an empty or shorter one.
  if (host.AtEnd() && host.failed()) {
    ReportUnreadable(ui, hostPath);
    return out;
  }
  // Even an empty file gets its one sector (byte count 0), as DOS allocates
  // it on opening: an entry that starts at sector 0 makes MyDOS free a stale
  // sector when it deletes or replaces the entry.
  const int start = FindFreeDataSector(vs, 4);
  if (start < 0) {
    ShowBox(ui, MessageId::kImportDiskFull);
    return out;
  }
  entry.startSector = static_cast<uint16_t>(start);
  if (!CopyIntoChain(disk, host, start, slot, atariName, hostPath, entry, out.result)) return out;
  if (out.result == Result::kFailed) out.result = Result::kDone;
  out.written = true;
  return out;
}

Result WriteOpenedFile(Disk& disk, const std::string& atariName, int slot,
                    const std::string& hostPath, RawFile& file) {
  if (!HoldReachedSectors(disk.vs)) {
    KeepFailure(disk.vs, SaveVolume(disk.vs));  // the image stream is failing: this ends the run
    return Result::kFailed;
  }
  DirEntry entry;
  const ChainResult chain = WriteChain(disk, atariName, slot, hostPath, file, entry);
  if (chain.written) WriteDirEntry(disk.vs, slot, entry);
  if (!Proceed(disk.vs, SaveVolume(disk.vs))) return Result::kFailed;
  ListDirectory(disk);
  return chain.result;
}

// The sectors a new chain of `needed` sectors takes once `freed` are free
// again, in chain order; fewer when it doesn't fit. The allocation map in
// memory is left as it was.
std::vector<int> PlanChain(VolumeState& vs, const std::vector<int>& freed, int64_t needed) {
  const auto bitmap = vs.vtocBuffer;
  const uint16_t freeLower = vs.freeLower, freeUpper = vs.freeUpper;
  // The old file's own sectors (no other owner reaches them) are the new
  // chain's to take, as if the old file were already deleted.
  const std::vector<bool> held = vs.heldSectors;
  for (int s : freed) {
    if (!SectorIsFree(vs, s)) MarkSector(vs, s, true);
    ReleaseHeldSector(vs, s);
  }
  std::vector<int> plan;
  plan.reserve(static_cast<size_t>(needed));
  ForFreeDataSectors(vs, needed, [&](int s) { plan.push_back(s); });
  vs.vtocBuffer = bitmap;
  vs.freeLower = freeLower;
  vs.freeUpper = freeUpper;
  vs.heldSectors = held;
  return plan;
}

// Sector `i` of the chain `plan` with its part of `bytes`, built in the
// writer's buffer and joined to a run when `nextWritten` (the sector written
// after it) follows it; false when the write failed (reported).
bool WritePlannedSector(Disk& disk, SectorRunWriter& writer, const std::vector<int>& plan,
                        size_t i, int nextWritten, int slot, std::span<const uint8_t> bytes) {
  VolumeState& vs = disk.vs;
  const size_t dataArea = static_cast<size_t>(vs.sectorSize - kLinkSize);
  uint8_t* sector = writer.Slot(plan[i]);
  const size_t from = std::min(bytes.size(), i * dataArea);
  const size_t n = std::min(bytes.size() - from, dataArea);
  std::memcpy(sector, bytes.data() + from, n);
  if (n < dataArea) std::memset(sector + n, 0, dataArea - n);
  const int next = i + 1 < plan.size() ? plan[i + 1] : 0;
  PutSectorLink(sector, vs.sectorSize, vs.layout.NewFileLinks(), slot, static_cast<uint16_t>(next),
                static_cast<uint8_t>(n));
  if (writer.Commit(plan[i], nextWritten)) return true;
  ShowBox(disk.Host(), MessageId::kSectorWriteProblem);
  return false;
}

// Per sector number: whether the old file owns it.
std::vector<bool> OwnedByOld(const VolumeState& vs, const std::vector<int>& oldSectors) {
  std::vector<bool> owned(static_cast<size_t>(vs.maxSector) + 1);
  for (int s : oldSectors) {
    if (s >= 0 && s <= vs.maxSector) owned[static_cast<size_t>(s)] = true;
  }
  return owned;
}

// Writes the sectors of `plan` that `fromOld` selects (old file's or free
// ones); false after a failed write, with the VTOC and directory saved as
// they are in memory (a failing stream ends the run there).
bool WritePlannedSectors(Disk& disk, const std::vector<int>& plan, const std::vector<bool>& ownedByOld,
                         bool fromOld, int slot, std::span<const uint8_t> bytes) {
  std::vector<size_t> chosen;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (ownedByOld[static_cast<size_t>(plan[i])] == fromOld) chosen.push_back(i);
  }
  SectorRunWriter writer(disk.vs);
  for (size_t k = 0; k < chosen.size(); ++k) {
    const size_t i = chosen[k];
    const int nextWritten = k + 1 < chosen.size() ? plan[chosen[k + 1]] : 0;
    if (!WritePlannedSector(disk, writer, plan, i, nextWritten, slot, bytes)) {
      if (Proceed(disk.vs, SaveVolume(disk.vs))) ListDirectory(disk);
      return false;
    }
  }
  return true;
}

// Another program may have written the image while the user answered a
// question: then nothing is written (the window reads the list again and
// says so) and the batch stops.
bool ChangedWhileAsked(Disk& disk) { return disk.refuseChange && disk.refuseChange(); }

// The replace of the entry in `slot` when the volume can't hold both files:
// refused when `bytes` don't fit even in the old file's place, asked
// otherwise; see the note at the top for the order.
Result ReplaceOverOldSectors(Disk& disk, const std::string& atariName, int slot,
                          std::span<const uint8_t> bytes, const OldSectors& old) {
  VolumeState& vs = disk.vs;
  Platform& ui = disk.Host();
  const int64_t dataArea = vs.sectorSize - kLinkSize;
  // An empty file takes one sector too.
  const int64_t needed =
      std::max<int64_t>(1, (static_cast<int64_t>(bytes.size()) + dataArea - 1) / dataArea);
  // The old file's own sectors: CollectEntrySectors left out whatever another
  // owner reaches (the system sectors and the directory among them).
  std::vector<int> freed = old.sectors;
  const std::vector<int> plan = PlanChain(vs, freed, needed);
  if (static_cast<int64_t>(plan.size()) < needed) {
    ShowBox(ui, MessageId::kImportDiskFull);
    return Result::kFailed;
  }
  if (ShowBox(ui, MessageId::kImportReplaceNoRoom, {AtariNameToDisplay(atariName)}) !=
      Answer::kYes) {
    return Result::kDeclined;
  }
  if (ChangedWhileAsked(disk)) return Result::kStopped;
  const std::vector<bool> ownedByOld = OwnedByOld(vs, old.sectors);
  // Free sectors first: nothing owns them yet.
  if (!WritePlannedSectors(disk, plan, ownedByOld, false, slot, bytes)) return Result::kFailed;
  // Every sector of the chain is marked used before the entry names it.
  DirEntry entry;
  entry.flags = vs.layout.NewFileFlags();
  for (int s : plan) {
    if (SectorIsFree(vs, s)) MarkSector(vs, s, false);
    if (vs.layout.InUpperBitmap(s)) entry.flags = kFlagNewFileUpper;
  }
  entry.startSector = static_cast<uint16_t>(plan[0]);
  entry.atariName = atariName;
  if (!Proceed(vs, SaveVtoc(vs))) return Result::kFailed;
  WriteDirEntry(vs, slot, entry);  // count 0: the chain is not whole yet
  if (!Proceed(vs, SaveDirectory(vs))) return Result::kFailed;
  if (!WritePlannedSectors(disk, plan, ownedByOld, true, slot, bytes)) return Result::kFailed;
  entry.sectorCount = static_cast<uint16_t>(plan.size());
  WriteDirEntry(vs, slot, entry);
  // A chain DOS wrote ascends: sorted already.
  if (!std::is_sorted(freed.begin(), freed.end())) std::sort(freed.begin(), freed.end());
  std::vector<int> rest;
  std::set_difference(freed.begin(), freed.end(), plan.begin(), plan.end(),
                      std::back_inserter(rest));
  if (!GiveBackSectors(disk, rest)) return Result::kFailed;
  ListDirectory(disk);
  return Result::kDone;
}

// Replaces the entry in `slot` by the host file; see the note at the top.
Result ReplaceEntry(Disk& disk, const std::string& atariName, int slot, const std::string& hostPath,
                 std::unique_ptr<RawFile> file) {
  VolumeState& vs = disk.vs;
  Platform& ui = disk.Host();
  const OldSectors old = CollectAndHoldEntrySectors(disk, slot);
  // A subdirectory that is not empty stays as it is.
  if (old.outcome == OldSectors::kRefused) return Result::kFailed;
  if (old.outcome == OldSectors::kReadFailed) {
    KeepFailure(vs, SaveVolume(vs));  // the image stream is failing: this ends the run
    return Result::kFailed;
  }
  if (old.loops) ShowBox(ui, MessageId::kBrokenChain);

  const int64_t size = file->Size();
  if (size < 0) {
    ReportUnreadable(ui, hostPath);
    return Result::kHostError;
  }
  // Nothing any owner reaches (the old file included) takes the new data.
  if (!HoldReachedSectors(vs)) {
    KeepFailure(vs, SaveVolume(vs));
    return Result::kFailed;
  }
  // Old sectors that a damaged bitmap calls free must not take the new data.
  std::vector<int> markedFree;
  for (int s : old.sectors) {
    if (SectorIsFree(vs, s)) {
      MarkSector(vs, s, false);
      markedFree.push_back(s);
    }
  }
  const int dataArea = vs.sectorSize - kLinkSize;
  const int64_t needed = std::max<int64_t>(1, (size + dataArea - 1) / dataArea);
  if (CountFreeDataSectors(vs, needed) >= needed) {
    DirEntry entry;
    const ChainResult chain = WriteChain(disk, atariName, slot, hostPath, *file, entry);
    if (!chain.written) {
      // Nothing is taken: the VTOC and the directory are written as they were.
      for (int s : markedFree) MarkSector(vs, s, true);
      if (!Proceed(vs, SaveVolume(vs))) return Result::kFailed;
      ListDirectory(disk);
      return chain.result;
    }
    // The new sectors are used before the entry names them; the old ones
    // are given back only after the entry no longer does.
    if (!Proceed(vs, SaveVtoc(vs))) return Result::kFailed;
    WriteDirEntry(vs, slot, entry);
    if (!GiveBackSectors(disk, old.sectors)) return Result::kFailed;
    ListDirectory(disk);
    return chain.result;
  }

  // Both don't fit: the host bytes are read in full before anything changes
  // (no more than the whole volume could hold).
  for (int s : markedFree) MarkSector(vs, s, true);
  const int64_t capacity = static_cast<int64_t>(vs.maxSector) * dataArea + 1;
  std::optional<HostBytes> bytes = ReadWhole(*file, capacity);
  if (!bytes) {
    ReportUnreadable(ui, hostPath);
    return Result::kHostError;
  }
  file.reset();
  return ReplaceOverOldSectors(disk, atariName, slot, bytes->View(), old);
}

}  // namespace

std::unique_ptr<RawFile> OpenHostSource(Disk& disk, const std::string& hostPath) {
  std::unique_ptr<RawFile> file = disk.Host().OpenFile(hostPath, OpenMode::kReadRegular);
  if (!file) {
    ShowBox(disk.Host(), MessageId::kHostOpenFailed, {hostPath});
  }
  return file;
}

Result ImportHostFile(Disk& disk, const std::string& hostPath) {
  return ImportHostFile(disk, hostPath, "");
}

Result ImportHostFile(Disk& disk, const std::string& hostPath, const std::string& atariName) {
  if (!disk.vs.Writable()) {
    ReportReadOnly(disk.vs);
    return Result::kReadOnly;
  }
  if (RefuseChangeOverSystemSectors(disk)) return Result::kDamaged;
  std::unique_ptr<RawFile> file = OpenHostSource(disk, hostPath);
  if (!file) return Result::kHostError;
  return ImportOpenedFile(disk, hostPath, std::move(file), atariName);
}

Result ImportOpenedFile(Disk& disk, const std::string& hostPath, std::unique_ptr<RawFile> file,
                     const std::string& atariNameGiven) {
  Platform& ui = disk.Host();
  if (!disk.vs.Writable()) {
    ReportReadOnly(disk.vs);
    return Result::kReadOnly;
  }
  if (RefuseChangeOverSystemSectors(disk)) return Result::kDamaged;
  if (disk.convertText) {
    file = ConvertedHostText(*file);
    if (!file) {
      ReportUnreadable(ui, hostPath);
      return Result::kHostError;
    }
  }
  std::string atariName = atariNameGiven.empty() ? HostNameToAtari(hostPath) : atariNameGiven;
  int freeSlot = -1;
  const int found = FindEntry(disk, atariName, freeSlot);
  int slot = freeSlot;
  if (found >= 0) {
    const Answer answer =
        ShowBox(ui, MessageId::kImportReplace, {hostPath, AtariNameToDisplay(atariName)});
    if (answer == Answer::kYes) {
      if (ChangedWhileAsked(disk)) return Result::kStopped;
      return ReplaceEntry(disk, atariName, found, hostPath, std::move(file));
    } else if (answer == Answer::kNo) {
      AtariNameDialogData dialog;
      dialog.titleText = "Atari name for imported file";
      dialog.currentName = atariName;
      dialog.showSameNameNote = true;
      const DialogResult result = ui.ShowAtariNameDialog(dialog);
      if (result != DialogResult::kOk || dialog.skipPressed) return Result::kSkipped;
      if (ChangedWhileAsked(disk)) return Result::kStopped;
      atariName = FormatAtariName(dialog.nameText, dialog.extText);
      FindEntry(disk, "", slot);
    } else {
      return Result::kStopped;
    }
  }
  if (slot < 0) {
    ShowBox(ui, MessageId::kImportDirectoryFull);
    return Result::kStopped;
  }
  return WriteOpenedFile(disk, atariName, slot, hostPath, *file);
}

Result WriteFileToImage(Disk& disk, const std::string& atariName, int slot,
                     const std::string& hostPath) {
  VolumeState& vs = disk.vs;
  if (!vs.Writable()) {
    ReportReadOnly(vs);
    return Result::kReadOnly;
  }
  if (slot < 0 || slot >= kDirSlots) return Result::kFailed;
  if (RefuseChangeOverSystemSectors(disk)) return Result::kDamaged;
  std::unique_ptr<RawFile> file = OpenHostSource(disk, hostPath);
  if (!file) return Result::kHostError;
  if (disk.convertText) file = ConvertedHostText(*file);
  if (!file) {
    ReportUnreadable(disk.Host(), hostPath);
    return Result::kHostError;
  }
  return WriteOpenedFile(disk, atariName, slot, hostPath, *file);
}

}  // namespace veltor
