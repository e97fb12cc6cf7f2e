// The mounted Atari DOS 2 family volume (DOS 2.0S, DOS 2.5, MyDOS): its
// layout, named offsets and state. The operations are declared per unit:
// fs/dos2/mount.h, fs/dos2/bitmap.h, fs/dos2/disk_info.h, ...
//
// What differs between DOS 2.0S, DOS 2.5 and MyDOS: fs/dos2/layout.h.
//
// Further VTOC sectors 359, 358, ... continue the bitmap of sector 360 from
// their byte 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fs/dos2/layout.h"
#include "image/sector_device.h"
#include "platform/status.h"

namespace veltor {

inline constexpr int kDirSectorCount = 8;
inline constexpr int kDirSectorBytes = 128;  // only these bytes of a directory sector are used
inline constexpr int kVtocBufferSize = 8448;
inline constexpr int kDirBufferSize = kDirSectorCount * kDirSectorBytes;
inline constexpr int kBitmapOffset = 10;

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

// The DOS volume mounted on the device: the VTOC with its bitmap and
// counters, and the current directory's eight sectors. The sector I/O takes
// the device part, which every volume is.
struct VolumeState : SectorDevice {
  char density = kDensityUnknown;
  uint8_t vtocType = 0;
  uint16_t totalSectors = 0;
  Dos2Layout layout;  // chosen by the mount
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
  // The failed mount or save that ended the last operation (Proceed): the
  // front end ends the run with it. Ok while none has.
  Status failure;

  SectorDevice& Device() { return *this; }
  const SectorDevice& Device() const { return *this; }
};

}  // namespace veltor
