// What differs between the volumes of the DOS 2 family, chosen once when a
// volume is mounted (or made) and asked by every unit of the family:
//
//   standard  DOS 2.0S, and MyDOS up to 1023 sectors: the VTOC in sector
//             360 (a large bitmap goes on in 359, 358, ...); links name the
//             file's slot and a 10-bit sector, so data stays below 1024.
//   DOS 2.5   enhanced density (1040 x 128, VTOC type 2): sector 360 maps
//             sectors up to 720, sector 1024 those above (its own counter);
//             sector 720 is never used; the volume ends at 1023; no
//             subdirectories.
//   wide      MyDOS volumes counting more than 1023 sectors: a VTOC of
//             several sectors and 16-bit links for new files.
//
// Sector 360 (multi-byte values little-endian):
//   0 type, 1-2 total sectors, 3-4 free sectors, 5-9 other, 10.. bitmap
// Sector 1024 of DOS 2.5: bytes 84-127 hold the bitmap bytes 100-143 of the
// merged map (sectors 720-1023), bytes 122-123 its free counter.
#pragma once

#include <cstdint>

#include "fs/dos2/entry.h"

namespace veltor {

inline constexpr uint16_t kMainVtocSector = 360;
inline constexpr uint16_t kRootDirSector = 361;
inline constexpr uint16_t kDos25VtocSector = 1024;

// Sector bounds.
inline constexpr int kSingleDensitySectors = 720;  // a single- or double-density disk
inline constexpr int kMediumDensitySectors = 1040;  // DOS 2.5's enhanced density
inline constexpr int kDos2LastSector = 719;    // DOS 2 never uses sector 720
inline constexpr int kDos25LastSector = 1023;  // DOS 2.5's last sector and the 10-bit limit
// DOS 2.5 counts its free sectors above this one in sector 1024, the others
// in sector 360.
inline constexpr int kDos25Split = 720;

// DOS 2.5: where sector 1024 bytes 84-127 sit in the VTOC buffer, and its counter.
inline constexpr int kDos25MergeOffset = 100;
inline constexpr int kDos25MergeSource = 84;
inline constexpr int kDos25MergeLength = 44;
inline constexpr int kDos25FreeUpper = 138;  // 138-139
inline constexpr int kDos25SaveFrom = 16;    // sector 1024 is written from here
inline constexpr int kDos25MainTailEnd = 128;

// Sector 360 of a DOS 2.5 volume as written: bytes 100-127 stay zero, as DOS
// 2.5 keeps them. Sectors 720-1023 are mapped in sector 1024 alone; bits
// there would make MyDOS, which reads the disk as DOS 2, hand those sectors
// out a second time.
inline void ClearDos25MainTail(uint8_t* sector360) {
  for (int i = kDos25MergeOffset; i < kDos25MainTailEnd; ++i) sector360[i] = 0;
}

// The link in the last three bytes of a data sector.
enum class LinkForm : uint8_t {
  kFileNumber,  // [file number << 2 | next bits 9-8] [next bits 7-0]
  kWide,        // [next high byte] [next low byte]
};

class Dos2Layout {
 public:
  // Standard until a mount (or a format) chooses.
  constexpr Dos2Layout() = default;
  static constexpr Dos2Layout Standard() { return Dos2Layout(Kind::kStandard); }
  static constexpr Dos2Layout Dos25() { return Dos2Layout(Kind::kDos25); }
  static constexpr Dos2Layout Wide() { return Dos2Layout(Kind::kWide); }
  // The layout of a mounted volume: `mediumDensity` for 721-1040 sectors of
  // 128 bytes; `vtocType` and `totalSectors` as sector 360 holds them.
  static constexpr Dos2Layout Find(bool mediumDensity, uint8_t vtocType, uint16_t totalSectors) {
    if (totalSectors > kDos25LastSector) return Wide();
    return mediumDensity && vtocType == 2 ? Dos25() : Standard();
  }

  // How the links of an entry with these flags are written.
  static constexpr LinkForm LinksOf(uint8_t entryFlags) {
    return (entryFlags & kFlagLinks16) != 0 ? LinkForm::kWide : LinkForm::kFileNumber;
  }

  // DOS 2.5's second VTOC sector, 1024, maps the sectors above 720.
  constexpr bool UpperVtoc() const { return kind_ == Kind::kDos25; }
  // The sector is counted in sector 1024's counter (freeUpper).
  constexpr bool InUpperBitmap(int sector) const { return UpperVtoc() && sector > kDos25Split; }
  // Sector 720 of a DOS 2.5 volume: DOS 2.5's own format leaves it used,
  // and its counter in sector 1024 then leaves it out. DOS 2.5 hands out
  // whatever bit is set, so a set bit here would be handed out past that
  // counter and wrap it: the sector is never given out or back, nor counted.
  constexpr bool KeptOut(int sector) const { return UpperVtoc() && sector == kDos25Split; }
  // The VTOC sectors from 360 downwards that belong to a volume whose mount
  // reads `readSectors` of them: DOS 2.5 has only sector 360 there; on a
  // large volume of 128-byte sectors MyDOS takes them in pairs (one
  // 256-byte page each), so the area is made even.
  constexpr int VtocArea(int readSectors, int sectorSize) const {
    if (UpperVtoc()) return 1;
    return sectorSize == 128 && readSectors > 1 ? readSectors + readSectors % 2 : readSectors;
  }

  // New files link with 16 bits (their data may lie above sector 1023).
  constexpr bool LinksWide() const { return kind_ == Kind::kWide; }
  // The form new files' links take and the flags their entries get.
  constexpr LinkForm NewFileLinks() const {
    return LinksWide() ? LinkForm::kWide : LinkForm::kFileNumber;
  }
  constexpr uint8_t NewFileFlags() const {
    return LinksWide() ? kFlagNewFileBig : kFlagNewFile;
  }
  // The highest sector new file data may take on a volume of `maxSector`:
  // a link that names the file's slot names no sector above 1023.
  constexpr int LastDataSector(int maxSector) const {
    return LinksWide() || maxSector < kDos25LastSector ? maxSector : kDos25LastSector;
  }
  // The last sector the family addresses on a device whose last is
  // `deviceLast`: a medium-density one (721-1040 sectors of any size)
  // without 16-bit links ends at 1023, DOS 2.5's last sector, whatever the
  // device holds.
  constexpr int LastAddressedSector(int deviceLast) const {
    const bool medium = deviceLast > kSingleDensitySectors && deviceLast <= kMediumDensitySectors;
    return medium && !LinksWide() ? kDos25LastSector : deviceLast;
  }
  // The most sectors the VTOC of a volume made with `madeSectors` can
  // count: DOS 2.5 counts up to 1023.
  constexpr int64_t CountableSectors(int64_t madeSectors) const {
    if (UpperVtoc()) return kDos25LastSector;
    return madeSectors < 65535 ? madeSectors : 65535;
  }
  // Only MyDOS's wide volumes tie the VTOC type to the bitmap's size.
  constexpr bool VtocTypeFollowsSize() const { return LinksWide(); }

  constexpr bool Subdirectories() const { return !UpperVtoc(); }
  // What the status line adds to the density letter.
  constexpr const char* DensityMark() const { return UpperVtoc() ? "/2.5" : ""; }

  constexpr bool operator==(const Dos2Layout&) const = default;

 private:
  enum class Kind : uint8_t { kStandard, kDos25, kWide };
  constexpr explicit Dos2Layout(Kind kind) : kind_(kind) {}
  Kind kind_ = Kind::kStandard;
};

}  // namespace veltor
