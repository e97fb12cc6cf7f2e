// The open image file (the sector device) and the mounted Atari DOS volume:
// their layouts, named offsets and state. The operations are declared per
// unit: image/sector_io.h, image/mount.h, image/bitmap.h, image/disk_info.h.
//
// Container layout (ATR: a 16-byte header first; XFD: the sectors alone):
//   sectors 1-3      at headerLength + (s - 1) * 128, 128 bytes each
//   sectors 4 and up at headerLength + 384 + (s - 4) * sectorSize
//   maxSector = (dataSize - 384) / sectorSize + 3
// Full-size boot sectors (fullSizeBootSectors), as other tools write a
// 256-byte-sector ATR: its data size is a multiple of 256 and equals the
// header's paragraph count (bytes 2-3 and 6) times 16:
//   every sector     at 16 + (s - 1) * 256
//   maxSector = dataSize / 256
// In both layouts sectors 1-3 have the natural size 128: transfers of the
// natural length leave the second half of a full-size boot sector alone.
// maxSector is limited to 65535, never wrapped.
// Main VTOC, sector 360 (multi-byte values little-endian):
//   0 type, 1-2 total sectors, 3-4 free sectors, 5-9 other, 10.. bitmap
// Further VTOC sectors 359, 358, ... continue the bitmap from their byte 0;
// a DOS 2.5 volume keeps sectors 720-1023 in sector 1024 instead.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "image/byte_fields.h"
#include "platform/platform.h"
#include "platform/result.h"

namespace veltor {

inline constexpr int kAtrHeaderLength = 16;
inline constexpr uint16_t kAtrMagic = 0x0296;
inline constexpr int kAtrParagraphsLow = 2;     // bytes 2-3: data size / 16, low 16 bits
inline constexpr int kAtrSectorSizeOffset = 4;  // bytes 4-5
inline constexpr int kAtrParagraphsHigh = 6;    // bits 16-23 of the data size / 16
inline constexpr int kAtrParagraphSize = 16;    // bytes per paragraph
inline constexpr int kAtrFlagsOffset = 15;      // bit 0: write-protected
inline constexpr uint8_t kAtrWriteProtectBit = 0x01;
inline constexpr int kBootSectorSize = 128;     // sectors 1-3 on every volume
inline constexpr int kBootSectorCount = 3;
inline constexpr uint16_t kMainVtocSector = 360;
inline constexpr uint16_t kRootDirSector = 361;
inline constexpr uint16_t kDos25VtocSector = 1024;
inline constexpr int kDirSectorCount = 8;
inline constexpr int kDirSectorBytes = 128;  // only these bytes of a directory sector are used
inline constexpr int kVtocBufferSize = 8448;
inline constexpr int kDirBufferSize = kDirSectorCount * kDirSectorBytes;
inline constexpr int kBitmapOffset = 10;

// XFD images are the sectors alone, in three sizes only.
inline constexpr int64_t kXfdSingleBytes = 92160;   // 720 sectors of 128 bytes
inline constexpr int64_t kXfdMediumBytes = 133120;  // 1040 sectors of 128 bytes
inline constexpr int64_t kXfdDoubleBytes = 183936;  // 720 sectors of 256 bytes, sectors 1-3 of 128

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

enum ImageKind : char { kKindUnknown = 0, kKindAtr = 'A', kKindXfd = 'X' };

// Why an image is not writable.
enum class ReadOnlyReason {
  kNone,
  kRequested,       // read-only was asked for (veltor-cli --read-only, check)
  kLocked,          // another program holds the image's lock
  kNotWritable,     // the file can't be opened for writing
  kBadSectorCount,  // the mount's "Probably bad sector count" question
  kWriteProtected,  // the ATR header's write-protect flag
};
// The reason as a phrase for "read-only because ...".
const char* ReadOnlyReasonText(ReadOnlyReason reason);

// The image file as a row of numbered sectors: the file, its container
// (kind, header, layout, geometry) and the state of the transfers.
struct SectorDevice {
  // Where messages go.
  Platform* platform = nullptr;

  std::unique_ptr<RawFile> imageFile;
  // Set by a failed transfer; every transfer fails until the next mount.
  bool streamFailed = false;
  bool readOnly = false;
  bool writeProtected = false;
  std::string imagePath;
  ImageKind imageKind = kKindUnknown;
  std::array<uint8_t, kAtrHeaderLength> atrHeader{};
  int headerLength = 0;
  uint16_t maxSector = 0;
  int64_t dataSize = 0;
  int sectorSize = 128;
  // Sectors 1-3 are stored as full 256-byte sectors (set by CheckContainer;
  // see the layout above).
  bool fullSizeBootSectors = false;

  // Why readOnly is set (kNone while it is not).
  ReadOnlyReason readOnlyReason = ReadOnlyReason::kNone;

  bool Writable() const { return !readOnly && !writeProtected; }
  // Why the image is not writable now; kNone when it is.
  ReadOnlyReason WhyReadOnly() const {
    if (readOnly) return readOnlyReason;
    return writeProtected ? ReadOnlyReason::kWriteProtected : ReadOnlyReason::kNone;
  }
  // The host seam: the prompter and the host environment.
  Platform& Host() const { return *platform; }
};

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
