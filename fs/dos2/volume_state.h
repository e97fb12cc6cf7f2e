// The mounted Atari DOS 2 family volume (DOS 2.0S, DOS 2.5, MyDOS): its
// layout, named offsets and state. The operations are declared per unit:
// fs/dos2/mount.h, fs/dos2/bitmap.h, fs/dos2/disk_info.h, ...
//
// Main VTOC, sector 360 (multi-byte values little-endian):
//   0 type, 1-2 total sectors, 3-4 free sectors, 5-9 other, 10.. bitmap
// Further VTOC sectors 359, 358, ... continue the bitmap from their byte 0;
// a DOS 2.5 volume keeps sectors 720-1023 in sector 1024 instead.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/sector_device.h"

namespace veltor {

inline constexpr uint16_t kMainVtocSector = 360;
inline constexpr uint16_t kRootDirSector = 361;
inline constexpr uint16_t kDos25VtocSector = 1024;
inline constexpr int kDirSectorCount = 8;
inline constexpr int kDirSectorBytes = 128;  // only these bytes of a directory sector are used
inline constexpr int kVtocBufferSize = 8448;
inline constexpr int kDirBufferSize = kDirSectorCount * kDirSectorBytes;
inline constexpr int kBitmapOffset = 10;

// Sector bounds.
inline constexpr int kSingleDensitySectors = 720;  // a single- or double-density disk
inline constexpr int kMediumDensitySectors = 1040;  // DOS 2.5's enhanced density
inline constexpr int kDos2LastSector = 719;         // DOS 2 never uses sector 720
inline constexpr int kDos25LastSector = 1023;       // DOS 2.5's last sector and the 10-bit limit
// DOS 2.5 counts its free sectors above this one in sector 1024, the others
// in sector 360.
inline constexpr int kDos25Split = 720;
inline bool InDos25Upper(bool dos25, int sector) { return dos25 && sector > kDos25Split; }

// Density classes, as the status line shows them.
enum Density : char {
  kDensityUnknown = 0,
  kDensitySingle = 'S',  // up to 720 sectors
  kDensityMedium = 'M',  // up to 1040 sectors of 128 bytes
  kDensityLarge = 'X',   // more than 1040 sectors of 128 bytes
  kDensityDouble = 'D',  // 256-byte sectors
};

// VTOC fields.
inline constexpr int kVtocType = 0;
inline constexpr int kVtocTotal = 1;   // 1-2
inline constexpr int kVtocFree = 3;    // 3-4
// DOS 2.5: where sector 1024 bytes 84-127 sit in vtocBuffer, and its counter.
inline constexpr int kDos25MergeOffset = 100;
inline constexpr int kDos25MergeSource = 84;
inline constexpr int kDos25MergeLength = 44;
inline constexpr int kDos25FreeUpper = 138;  // 138-139
inline constexpr int kDos25SaveFrom = 16;    // sector 1024 is written from here

// Sector 360 of a DOS 2.5 volume as written: bytes 100-127 stay zero, as DOS
// 2.5 keeps them. Sectors 720-1023 are mapped in sector 1024 alone; bits
// there would make MyDOS, which reads the disk as DOS 2, hand those sectors
// out a second time.
inline void ClearDos25MainTail(uint8_t* sector360) {
  for (int i = kDos25MergeOffset; i < kBootSectorSize; ++i) sector360[i] = 0;
}

// The DOS volume mounted on the device: the VTOC with its bitmap and
// counters, and the current directory's eight sectors. The sector I/O takes
// the device part, which every volume is.
struct VolumeState : SectorDevice {
  char density = kDensityUnknown;
  uint8_t vtocType = 0;
  uint16_t totalSectors = 0;
  bool bigVolume = false;
  bool dos25 = false;
  uint16_t freeLower = 0;
  uint16_t freeUpper = 0;
  std::array<uint8_t, kVtocBufferSize> vtocBuffer{};
  int vtocSectorCount = 0;
  std::array<uint8_t, kDirBufferSize> dirBuffer{};
  uint16_t currentDir = kRootDirSector;
  // What a walk of the volume found (dos/sector_map.h), kept until the next
  // mount: the sectors it reaches, which FindFreeSector never hands out
  // whatever their bits say (empty: no walk yet), and the owner that shares
  // the current subdirectory's sectors ("" none). The operations keep both
  // true: new sectors are ones nothing reaches, and a delete frees only
  // those that nothing else reaches.
  std::vector<bool> heldSectors;
  std::string currentDirSharedWith;

  SectorDevice& Device() { return *this; }
  const SectorDevice& Device() const { return *this; }
};

}  // namespace veltor
