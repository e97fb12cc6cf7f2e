// Allocation map: the bitmap in vtocBuffer and the two free counters.
// The counters follow the operations, never the bits.
#include "fs/dos2/bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fs/dos2/mount.h"

namespace veltor {

namespace {

inline uint8_t& BitmapByte(VolumeState& vs, int sector) {
  return vs.vtocBuffer[BitmapByteIndex(sector)];
}

// A sector that some owner reaches though its bit may say free.
inline bool IsHeld(const VolumeState& vs, int sector) {
  const size_t s = static_cast<size_t>(sector);
  return s < vs.heldSectors.size() && vs.heldSectors[s];
}

inline void Raise(uint16_t& counter) {
  if (counter < 65535) ++counter;
}
inline void Lower(uint16_t& counter) {
  if (counter > 0) --counter;
}

}  // namespace

BitmapHalf MarkSector(VolumeState& vs, int sector, bool free) {
  if (sector < 1 || sector > vs.maxSector) return BitmapHalf::kOutOfRange;
  const bool upper = vs.layout.InUpperBitmap(sector);
  uint16_t& counter = upper ? vs.freeUpper : vs.freeLower;
  if (free) {
    BitmapByte(vs, sector) |= BitmapMask(sector);
    Raise(counter);
  } else {
    BitmapByte(vs, sector) &= static_cast<uint8_t>(~BitmapMask(sector));
    Lower(counter);
  }
  return upper ? BitmapHalf::kUpper : BitmapHalf::kLower;
}

bool IsLowSystemSector(const VolumeState& vs, int sector) {
  if (sector <= kBootSectorCount) return true;
  if (sector >= kRootDirSector && sector < kRootDirSector + kDirSectorCount) return true;
  if (vs.layout.UpperVtoc()) return sector == kMainVtocSector || sector == kDos25VtocSector;
  // With the second half of a VTOC pair the mount doesn't read.
  const int vtocSectors = std::max(1, VtocAreaCount(vs));
  return sector <= kMainVtocSector && sector > kMainVtocSector - vtocSectors;
}

namespace {

// A damaged bitmap may call the boot sectors, the VTOC or the root
// directory free: they are never handed out, nor is what an owner reaches.
bool MayHandOut(const VolumeState& vs, int sector) {
  if (vs.layout.KeptOut(sector) || IsHeld(vs, sector)) return false;
  return !IsSystemSector(vs, sector);
}

// The 64 sectors from `sector` on (a multiple of 64) are all used.
inline bool WordIsUsed(const VolumeState& vs, int sector) {
  uint64_t word;
  std::memcpy(&word, &vs.vtocBuffer[BitmapByteIndex(sector)], sizeof word);
  return word == 0;
}

}  // namespace

int FindFreeSector(const VolumeState& vs, int start) {
  int s = std::max(start, 0);
  const int last = vs.maxSector;
  while (s <= last) {
    // Words and bytes without a free sector are skipped at once.
    if (s % 64 == 0 && s + 63 <= last && WordIsUsed(vs, s)) {
      s += 64;
      continue;
    }
    // The lowest free sector of this byte from `s` on (bit 0x80 is the
    // byte's first sector).
    const uint8_t bits =
        static_cast<uint8_t>(vs.vtocBuffer[BitmapByteIndex(s)] & (0xFF >> (s % 8)));
    if (bits == 0) {
      s = (s / 8 + 1) * 8;
      continue;
    }
    s = s / 8 * 8 + std::countl_zero(bits);
    if (s > last) break;
    if (MayHandOut(vs, s)) return s;
    ++s;
  }
  return -1;
}

int FreeRunFrom(const VolumeState& vs, int first, int last) {
  if (first < 1) return 0;  // sector 0 is no sector
  last = std::min<int>(last, vs.maxSector);
  int s = first;
  while (s <= last) {
    // A whole byte of free sectors needs no closer look at its bits.
    if (s % 8 == 0 && s + 7 <= last && vs.vtocBuffer[BitmapByteIndex(s)] == 0xFF) {
      const int byteEnd = s + 8;
      while (s < byteEnd && MayHandOut(vs, s)) ++s;
      if (s < byteEnd) break;
      continue;
    }
    if (!SectorIsFree(vs, s) || !MayHandOut(vs, s)) break;
    ++s;
  }
  return std::max(s, first) - first;
}

BitmapCount CountBitmap(const VolumeState& vs) {
  BitmapCount count;
  for (int s = 1; s <= vs.maxSector; ++s) {
    if (SectorIsFree(vs, s)) {
      ++count.free;
    } else {
      ++count.used;
    }
  }
  return count;
}

}  // namespace veltor
