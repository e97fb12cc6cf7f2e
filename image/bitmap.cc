// Allocation map: the bitmap in vtocBuffer and the two free counters.
// The counters follow the operations, never the bits.
#include "image/volume.h"

namespace veltor {

namespace {

inline uint8_t& BitmapByte(VolumeState& vs, int sector) {
  return vs.vtocBuffer[static_cast<size_t>(kBitmapOffset + sector / 8)];
}
inline uint8_t BitMask(int sector) { return static_cast<uint8_t>(0x80 >> (sector % 8)); }

inline void Raise(uint16_t& counter) {
  if (counter < 65535) ++counter;
}
inline void Lower(uint16_t& counter) {
  if (counter > 0) --counter;
}

}  // namespace

bool SectorIsFree(const VolumeState& vs, int sector) {
  return (vs.vtocBuffer[static_cast<size_t>(kBitmapOffset + sector / 8)] & BitMask(sector)) != 0;
}

int MarkSector(VolumeState& vs, int sector, bool free) {
  if (sector < 1 || sector > vs.maxSector) return kMarkOutOfRange;
  const bool upper = vs.dos25 && sector > 720;
  uint16_t& counter = upper ? vs.freeUpper : vs.freeLower;
  if (free) {
    BitmapByte(vs, sector) |= BitMask(sector);
    Raise(counter);
  } else {
    BitmapByte(vs, sector) &= static_cast<uint8_t>(~BitMask(sector));
    Lower(counter);
  }
  return upper ? kMarkUpper : kMarkLower;
}

int FindFreeSector(const VolumeState& vs, int start) {
  if (start < 0) start = 0;
  int s = start;
  const int last = vs.maxSector;
  // The second half of a VTOC pair the mount doesn't read (0: none).
  const int vtocArea = VtocAreaCount(vs);
  const int pairSector = vtocArea > vs.vtocSectorCount ? kMainVtocSector - vtocArea + 1 : 0;
  while (s <= last) {
    // DOS 2.5 never hands out sector 720, whatever its bit says.
    if (s == pairSector || (vs.dos25 && s == 720)) {
      ++s;
      continue;
    }
    // Whole bytes without a free sector are skipped at once.
    if (s % 8 == 0 && s + 7 <= last &&
        vs.vtocBuffer[static_cast<size_t>(kBitmapOffset + s / 8)] == 0) {
      s += 8;
      continue;
    }
    if (SectorIsFree(vs, s)) return s;
    ++s;
  }
  return -1;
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
