// The allocation map: the bitmap in vtocBuffer and the two free counters.
// Bitmap: the bit of sector s is 0x80 >> (s % 8) of vtocBuffer[10 + s / 8];
// a set bit means free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fs/dos2/volume_state.h"

namespace veltor {

// Bitmap addressing: the byte of vtocBuffer and the bit within it that say
// whether `sector` is free.
inline size_t BitmapByteIndex(int sector) { return static_cast<size_t>(kBitmapOffset + sector / 8); }
inline uint8_t BitmapMask(int sector) { return static_cast<uint8_t>(0x80 >> (sector % 8)); }

// Sets the sector's bit free or used and counts it in its half's counter.
BitmapHalf MarkSector(VolumeState& vs, int sector, bool free);
// The lowest sector from `start` whose bit says free, system sectors and
// held sectors (VolumeState::heldSectors) never included. -1 when none.
int FindFreeSector(const VolumeState& vs, int start);
// How many consecutive sectors from `first` on, up to `last`, FindFreeSector
// would hand out one after another (0 when `first` is none of them): a
// chain can take them without a search each.
int FreeRunFrom(const VolumeState& vs, int first, int last);
// Sectors 1-3, every VTOC sector of the volume (sector 1024 of DOS 2.5
// too, the whole pair area of VtocAreaCount) and the root directory 361-368.
bool IsLowSystemSector(const VolumeState& vs, int sector);
// No system sector lies above the root directory but DOS 2.5's second VTOC
// sector: a check of every sector looks no closer at the others.
inline bool IsSystemSector(const VolumeState& vs, int sector) {
  if (sector >= kRootDirSector + kDirSectorCount && sector != kDos25VtocSector) return false;
  return IsLowSystemSector(vs, sector);
}
inline bool SectorIsFree(const VolumeState& vs, int sector) {
  return (vs.vtocBuffer[BitmapByteIndex(sector)] & BitmapMask(sector)) != 0;
}
struct BitmapCount {
  unsigned used = 0, free = 0;
};
BitmapCount CountBitmap(const VolumeState& vs);

}  // namespace veltor
