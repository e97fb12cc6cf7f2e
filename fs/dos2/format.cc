/*
 * Turns a format request into a layout and a layout into the bytes of an empty volume, all in
 * memory. LayoutForFormat checks the request and fills in a VolumeLayout. The plan derived from
 * that layout fixes where the VTOC starts and which sector is the last to be handed out.
 * UsableSectors and BuildBlankImage walk the same range with the same test, so the count and the
 * bitmap agree.
 */
#include "fs/dos2/format.h"

#include <algorithm>

#include "fs/dos2/bitmap.h"

namespace veltor {

namespace {

struct Plan {
  int vtocCount;
  int firstVtoc;  // lowest VTOC sector below 360 (360 itself on DOS 2.5)
  int last;
};

// With 65535 sectors of 256 bytes the VTOC takes 33 sectors, so it starts at 360 - 32 = 328. An
// explicit `lastUsable` overrides the layout's own limit but is capped at the volume size.
Plan PlanOf(const VolumeLayout& l) {
  Plan p;
  p.vtocCount = VtocSectorCountFor(l.sectors, l.sectorSize);
  p.firstVtoc = kMainVtocSector - (l.family.UpperVtoc() ? 0 : p.vtocCount - 1);
  p.last = l.family.LastAddressedSector(l.sectors);
  if (l.sectors == kSingleDensitySectors) p.last = kDos2LastSector;
  if (l.lastUsable) p.last = std::min(l.lastUsable, l.sectors);
  return p;
}

bool Handed(const VolumeLayout& l, const Plan& p, int s) {
  // Holds back the VTOC and root directory as one block. On a 720-sector disk that is 360-368, so
  // 4-719 gives 716 - 9 = 707 usable sectors.
  if (s >= p.firstVtoc && s < kRootDirSector + kDirSectorCount) return false;
  return !l.family.KeptOut(s);
}

}  // namespace

int UsableSectors(const VolumeLayout& layout) {
  const Plan p = PlanOf(layout);
  int n = 0;
  for (int s = kBootSectorCount + 1; s <= p.last; ++s) n += Handed(layout, p, s) ? 1 : 0;
  return n;
}

std::vector<uint8_t> BuildBlankImage(const VolumeLayout& l) {
  const int ss = l.sectorSize;
  const int header = l.kind == kKindXfd ? 0 : kAtrHeaderLength;
  // The boot sectors take 128 bytes each even on a 256-byte volume: dd needs 384 + 717 * 256 =
  // 183936 bytes.
  const int64_t dataSize =
      kBootSectorCount * kBootSectorSize + static_cast<int64_t>(l.sectors - kBootSectorCount) * ss;
  std::vector<uint8_t> image(static_cast<size_t>(header + dataSize), 0);

  if (header) PutAtrHeader(image.data(), dataSize, ss);

  const Plan p = PlanOf(l);
  // DOS 2.5 needs two sectors' worth, since sector 1023 falls in byte 137 of the merged bitmap.
  std::vector<uint8_t> vtoc(static_cast<size_t>(std::max(p.vtocCount, 2) * ss), 0);
  int freeLower = 0, freeUpper = 0;
  for (int s = kBootSectorCount + 1; s <= p.last; ++s) {
    if (!Handed(l, p, s)) continue;
    // A set bit means free; sectors the loop skips stay marked as used.
    vtoc[BitmapByteIndex(s)] |= BitmapMask(s);
    ++(l.family.InUpperBitmap(s) ? freeUpper : freeLower);
  }
  vtoc[kVtocType] = l.vtocType;
  Put16(&vtoc[kVtocTotal], static_cast<uint16_t>(freeLower + freeUpper));
  Put16(&vtoc[kVtocFree], static_cast<uint16_t>(freeLower));

  const auto put = [&](int s, const uint8_t* from, int n) {
    const SectorPlace place = LocateSector(header, ss, false, s);
    std::copy(from, from + n, image.begin() + place.offset);
  };
  if (l.family.UpperVtoc()) {
    // Sector 360 and sector 1024 overlap in the merged bitmap: both get
    // what a save writes.
    Put16(&vtoc[kDos25FreeUpper], static_cast<uint16_t>(freeUpper));
    // Must come before the tail is cleared: the overlapping bytes hold the bits from sector 720
    // up, which sector 1024 needs.
    put(kDos25VtocSector, vtoc.data() + kDos25SaveFrom, kDirSectorBytes);
    ClearDos25MainTail(vtoc.data());
    put(kMainVtocSector, vtoc.data(), kDirSectorBytes);
  } else {
    // Further VTOC sectors lie below the main one: the second goes to 359, the third to 358.
    for (int i = 0; i < p.vtocCount; ++i) {
      put(kMainVtocSector - i, vtoc.data() + static_cast<size_t>(i * ss), ss);
    }
  }
  return image;
}

std::optional<VolumeLayout> LayoutForFormat(const std::string& format, int sectors,
                                            ImageKind kind, std::string* error) {
  // The defaults already describe sd, so that format passes through unchanged.
  VolumeLayout l;
  l.kind = kind;
  if (format == "sd" || format == "ed" || format == "dd") {
    if (sectors) {
      *error = "--sectors is only for --format big; " + format + " has a fixed size";
      return std::nullopt;
    }
    if (format == "ed") {
      l.sectors = 1040;
      l.family = Dos2Layout::Dos25();
    }
    if (format == "dd") l.sectorSize = 256;
    return l;
  }
  if (format == "big") {
    if (kind == kKindXfd) {
      *error = "an XFD image holds only sd, ed or dd; use a .atr name for big";
      return std::nullopt;
    }
    // A missing count arrives as 0 and fails here too.
    if (sectors < kBigVolumeMinSectors || sectors > 65535) {
      *error = "--format big needs --sectors N with N from " +
               std::to_string(kBigVolumeMinSectors) + " to 65535";
      return std::nullopt;
    }
    l.sectors = sectors;
    l.sectorSize = 256;
    l.vtocType = MyDosVtocType(sectors);
    l.family = Dos2Layout::Wide();
    return l;
  }
  *error = "unknown format '" + format + "' (sd, ed, dd or big)";
  return std::nullopt;
}

}  // namespace veltor
