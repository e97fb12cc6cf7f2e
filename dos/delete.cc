// Deletion of files and empty subdirectories, with optional solid delete
// (freed sectors zero-filled, the entry cleared, the directory tail
// compacted).
#include <array>
#include <cstring>

#include "dos/chain.h"

namespace veltor {

namespace {

bool EntryTailIsZero(const uint8_t* e) {
  for (int i = 1; i < kDirEntrySize; ++i) {
    if (e[i] != 0) return false;
  }
  return true;
}

// 1 deleted, 0 refused (nothing changed).
int DeleteSubdirectory(Disk& disk, int entryIndex) {
  VolumeState& vs = disk.vs;
  const int start = ReadDirEntry(vs, entryIndex).startSector;
  if (start < 1 || start + kDirSectorCount - 1 > vs.maxSector) return 0;
  std::array<uint8_t, kDirBufferSize> dir{};
  for (int i = 0; i < kDirSectorCount; ++i) {
    if (!ReadSector(vs, &dir[static_cast<size_t>(i * kDirSectorBytes)], start + i,
                    kDirSectorBytes, false)) {
      return 0;
    }
  }
  for (int k = 0; k < kDirSlots; ++k) {
    const uint8_t flags = dir[static_cast<size_t>(k * kDirEntrySize)];
    if (flags == kFlagNeverUsed) break;
    if (flags & 0x7F) return 0;  // an entry in use: not empty
  }
  for (int s = start; s < start + kDirSectorCount; ++s) {
    MarkSector(vs, s, true);
    if (disk.solidDelete) ZeroSector(vs, s);
  }
  EntryBytes(vs, entryIndex)[kEntryFlags] = kFlagDeleted;
  return 1;
}

// 1 when the whole chain was freed; 0 after a broken chain (the state
// reached so far is saved).
int DeleteFile(Disk& disk, int entryIndex) {
  VolumeState& vs = disk.vs;
  uint8_t* e = EntryBytes(vs, entryIndex);
  const bool links16 = (e[kEntryFlags] & kFlagLinks16) != 0;
  e[kEntryFlags] = kFlagDeleted;
  ChainWalker chain(vs, Get16(e + kEntryStartSector), links16);
  for (;;) {
    const ChainWalker::Step step = chain.Next();
    if (step == ChainWalker::Step::kEnd) return 1;
    if (step == ChainWalker::Step::kLoop) {
      disk.UI().ShowMessage(kBrokenChainText, "Error", Icon::kError, Buttons::kOk);
    }
    if (step != ChainWalker::Step::kSector ||
        (!links16 && chain.link().fileNumber != entryIndex)) {
      SaveVolume(vs);
      return 0;
    }
    MarkSector(vs, chain.sector(), true);
    // The link was taken before the sector is overwritten.
    if (disk.solidDelete) ZeroSector(vs, chain.sector());
  }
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

int DeleteEntry(Disk& disk, int entryIndex) {
  VolumeState& vs = disk.vs;
  if (entryIndex < 0 || entryIndex >= kDirSlots) return 0;
  // Solid delete writes sectors at once: never on a protected image.
  if (!vs.Writable()) {
    ReportReadOnly(vs);
    return 0;
  }
  if (EntryBytes(vs, entryIndex)[kEntryFlags] == kFlagSubdir) {
    if (!DeleteSubdirectory(disk, entryIndex)) return 0;
  } else if (!DeleteFile(disk, entryIndex)) {
    return 0;
  }
  if (disk.solidDelete) {
    std::memset(EntryBytes(vs, entryIndex) + 1, 0, kDirEntrySize - 1);
    CompactDirectoryTail(vs);
  }
  SaveVolume(vs);
  return 1;
}

}  // namespace veltor
