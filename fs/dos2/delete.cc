// Deletion of files and empty subdirectories, with optional solid delete
// (freed sectors zero-filled, the entry cleared, the directory tail
// compacted).
//
// Sectors are given back in the order that never leaves a listed entry on
// free or zeroed sectors: the directory first, then the zero fill, then the
// VTOC. A run that ends in between leaves at worst sectors marked used that
// nothing owns.
#include "fs/dos2/delete.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "fs/dos2/chain.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/sector_link.h"
#include "fs/dos2/sector_map.h"
#include "fs/dos2/bitmap.h"
#include "platform/messages.h"

namespace veltor {

namespace {

bool EntryTailIsZero(const uint8_t* e) {
  for (int i = 1; i < kDirEntrySize; ++i) {
    if (e[i] != 0) return false;
  }
  return true;
}

void CompactDirectoryTail(VolumeState& vs) {
  int end = 0;
  while (end < kDirSlots && EntryBytes(vs, end)[kEntryFlags] != kFlagNeverUsed) ++end;
  for (int k = end - 1; k >= 0; --k) {
    uint8_t* e = EntryBytes(vs, k);
    if (e[kEntryFlags] != kFlagDeleted || !EntryTailIsZero(e)) break;
    e[kEntryFlags] = kFlagNeverUsed;
  }
}

}  // namespace

bool DirectoryOverSystemSectors(const VolumeState& vs) {
  if (vs.currentDir == kRootDirSector) return false;
  for (int s = vs.currentDir; s < vs.currentDir + kDirSectorCount; ++s) {
    if (IsSystemSector(vs, s)) return true;
  }
  return false;
}

bool RefuseChangeOverSystemSectors(Disk& disk) {
  if (DirectoryOverSystemSectors(disk.vs)) {
    ShowBox(disk.Host(), MessageId::kDirOverSystemSectors);
    return true;
  }
  if (disk.vs.currentDir == kRootDirSector) return false;
  // A walk that fails to read leaves the stream failing: the change then
  // ends in the save error with nothing written.
  if (!HoldReachedSectors(disk.vs) || disk.vs.currentDirSharedWith.empty()) return false;
  ShowBox(disk.Host(), MessageId::kDirSharesSectors, {disk.vs.currentDirSharedWith});
  return true;
}

namespace {

// Keeps out of `old.sectors` what another owner reaches (the system
// sectors, a directory, another file's chain), naming those owners.
void KeepSharedSectors(const SectorMap& others, OldSectors& old) {
  std::vector<int> own;
  for (int s : old.sectors) {
    if (!others.Reached(s)) {
      own.push_back(s);
      continue;
    }
    old.kept.push_back(s);
    for (int o : others.OwnersOf(s)) {
      const std::string& name = others.owners[static_cast<size_t>(o)].name;
      if (std::find(old.keptFor.begin(), old.keptFor.end(), name) == old.keptFor.end()) {
        old.keptFor.push_back(name);
      }
    }
  }
  old.sectors = std::move(own);
}

// The entry's sectors, found by walking its chain or listing its directory.
OldSectors WalkEntrySectors(Disk& disk, int entryIndex) {
  VolumeState& vs = disk.vs;
  OldSectors old;
  const DirEntry entry = ReadDirEntry(vs, entryIndex);
  if (IsSubdirectory(entry)) {
    const int start = entry.startSector;
    if (!DirectoryInVolume(vs, start)) {
      old.outcome = OldSectors::kRefused;
      return old;
    }
    std::array<uint8_t, kDirBufferSize> dir{};
    if (ReadDirectorySectors(vs, start, dir.data()) != 0) {
      old.outcome = OldSectors::kRefused;
      return old;
    }
    // Every slot counts, also those behind a never-used one: an import
    // into that slot would bring them back.
    for (int k = 0; k < kDirSlots; ++k) {
      const uint8_t flags = dir[static_cast<size_t>(k * kDirEntrySize)];
      if (flags & 0x7F) {  // an entry in use: not empty
        old.outcome = OldSectors::kRefused;
        return old;
      }
    }
    for (int s = start; s < start + kDirSectorCount; ++s) old.sectors.push_back(s);
    return old;
  }
  const LinkForm form = Dos2Layout::LinksOf(entry.flags);
  ChainWalker chain(vs, entry.startSector, form, entry.sectorCount);
  for (;;) {
    const ChainWalker::Step step = chain.Next();
    if (step == ChainWalker::Step::kEnd) return old;
    if (step == ChainWalker::Step::kReadFailed) {
      old.outcome = OldSectors::kReadFailed;
      return old;
    }
    if (step == ChainWalker::Step::kLoop) old.loops = true;
    if (step != ChainWalker::Step::kSector ||
        (form == LinkForm::kFileNumber && chain.link().fileNumber != entryIndex)) {
      old.outcome = OldSectors::kBroken;
      return old;
    }
    old.sectors.push_back(chain.sector());
  }
}

// Holds what `others` reach and the whole chain `walked`: what the walk of
// every owner reaches, or more where a chain of another form runs through
// the entry's sectors (holding more only keeps more out of new chains).
void HoldOthersAndChain(VolumeState& vs, const SectorMap& others, const std::vector<int>& walked) {
  std::vector<bool> held(others.owner.size());
  for (size_t s = 0; s < held.size(); ++s) held[s] = others.owner[s] != SectorMap::kNoOwner;
  for (int s : walked) {
    if (s >= 0 && static_cast<size_t>(s) < held.size()) held[static_cast<size_t>(s)] = true;
  }
  vs.heldSectors = std::move(held);
  // The entry is a file of the current directory: it never counts here.
  vs.currentDirSharedWith = OtherOwnerOfDirectory(others, vs.currentDir);
}

OldSectors CollectSectors(Disk& disk, int entryIndex, bool hold) {
  VolumeState& vs = disk.vs;
  const SectorMap others = MapSectorsWithout(vs, {vs.currentDir, entryIndex});
  if (others.readFailed) {
    OldSectors failed;
    failed.outcome = OldSectors::kReadFailed;
    return failed;
  }
  OldSectors old = WalkEntrySectors(disk, entryIndex);
  const bool wholeFile =
      old.outcome == OldSectors::kWhole && !IsSubdirectory(ReadDirEntry(vs, entryIndex));
  if (hold && wholeFile && vs.heldSectors.empty()) HoldOthersAndChain(vs, others, old.sectors);
  KeepSharedSectors(others, old);
  return old;
}

}  // namespace

OldSectors CollectEntrySectors(Disk& disk, int entryIndex) {
  return CollectSectors(disk, entryIndex, false);
}

OldSectors CollectAndHoldEntrySectors(Disk& disk, int entryIndex) {
  return CollectSectors(disk, entryIndex, true);
}

bool GiveBackSectors(Disk& disk, const std::vector<int>& freed) {
  VolumeState& vs = disk.vs;
  if (!Proceed(vs, SaveDirectory(vs))) return false;
  if (disk.solidDelete) {
    static const std::array<uint8_t, 256> kZeros{};
    SectorRunWriter writer(vs);
    for (size_t i = 0; i < freed.size(); ++i) {
      writer.Put(freed[i], kZeros.data(), i + 1 < freed.size() ? freed[i + 1] : 0);
    }
  }
  for (int s : freed) {
    // DOS 2.5's sector 720 stays used, as its format leaves it.
    if (!vs.layout.KeptOut(s)) MarkSector(vs, s, true);
    ReleaseHeldSector(vs, s);
  }
  return Proceed(vs, SaveVtoc(vs));
}

Result DeleteEntry(Disk& disk, int entryIndex, KeptSectors* kept) {
  VolumeState& vs = disk.vs;
  if (entryIndex < 0 || entryIndex >= kDirSlots) return Result::kFailed;
  // Solid delete writes sectors at once: never on a protected image.
  if (!vs.Writable()) {
    ReportReadOnly(vs);
    return Result::kReadOnly;
  }
  if (RefuseChangeOverSystemSectors(disk)) return Result::kDamaged;
  // A slot that is no longer in use (a row listed before the image changed):
  // its sectors may belong to another file by now.
  const uint8_t flags = EntryBytes(vs, entryIndex)[kEntryFlags];
  if (flags == kFlagNeverUsed || (flags & kFlagDeleted)) return Result::kFailed;
  const OldSectors old = CollectEntrySectors(disk, entryIndex);
  if (old.loops) ShowBox(disk.Host(), MessageId::kBrokenChain);
  if (kept) *kept = {old.kept, old.keptFor};
  return DeleteCollected(disk, entryIndex, old);
}

Result DeleteCollected(Disk& disk, int entryIndex, const OldSectors& old) {
  VolumeState& vs = disk.vs;
  if (old.outcome == OldSectors::kRefused) return Result::kFailed;
  if (old.outcome == OldSectors::kReadFailed) {
    // The image stream is failing: nothing was changed, and the save's
    // failure ends the run.
    KeepFailure(vs, SaveVolume(vs));
    return Result::kFailed;
  }
  EntryBytes(vs, entryIndex)[kEntryFlags] = kFlagDeleted;
  // A broken chain: the sectors before the break are given back, the rest
  // stays used; the entry is deleted and nothing more is cleaned up.
  if (old.outcome == OldSectors::kBroken) {
    return GiveBackSectors(disk, old.sectors) ? Result::kDamaged : Result::kFailed;
  }
  if (disk.solidDelete) {
    std::memset(EntryBytes(vs, entryIndex) + 1, 0, kDirEntrySize - 1);
    CompactDirectoryTail(vs);
  }
  return GiveBackSectors(disk, old.sectors) ? Result::kDone : Result::kFailed;
}

}  // namespace veltor
