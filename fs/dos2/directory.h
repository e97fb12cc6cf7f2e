// The slots of the directory buffer of the mounted volume, and where a
// subdirectory may lie. Entry layout: dos/entry.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fs/dos2/entry.h"
#include "fs/dos2/disk_info.h"
#include "fs/dos2/mount.h"

namespace veltor {

// Slot 0-63 of the directory buffer.
DirEntry ReadDirEntry(const VolumeState& vs, int slot);
// Stores all 16 bytes; the name is padded with spaces (or cut) to 11.
void WriteDirEntry(VolumeState& vs, int slot, const DirEntry& entry);
inline uint8_t* EntryBytes(VolumeState& vs, int slot) {
  return &vs.dirBuffer[static_cast<size_t>(slot * kDirEntrySize)];
}
inline const uint8_t* EntryBytes(const VolumeState& vs, int slot) {
  return &vs.dirBuffer[static_cast<size_t>(slot * kDirEntrySize)];
}
// A subdirectory's eight sectors from `start` all lie in the volume (1 to
// maxSector): the rule of every change to a subdirectory (delete refuses
// any other).
inline bool DirectoryInVolume(const VolumeState& vs, int start) {
  return start >= 1 && start + kDirSectorCount - 1 <= vs.maxSector;
}
// The same above the boot sectors: the readers that copy a tree out
// (extract, scan) pass over a directory that starts on sectors 1-3 too.
inline bool DirectoryAboveBootSectors(const VolumeState& vs, int start) {
  return start > kBootSectorCount && DirectoryInVolume(vs, start);
}
// Whether slot 0-63 of the directory buffer holds a subdirectory.
inline bool IsSubdirectory(const VolumeState& vs, int slot) {
  return IsSubdirectory(EntryBytes(vs, slot)[kEntryFlags]);
}

}  // namespace veltor
