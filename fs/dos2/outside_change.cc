#include "fs/dos2/outside_change.h"

#include <array>
#include <cstring>

#include "image/sector_io.h"

namespace veltor {

namespace {

// length 0: the sector's natural size, as ReadSector takes it.
bool ReadAgain(const VolumeState& vs, uint8_t* buffer, int sector, int length) {
  if (!vs.imageFile) return false;
  const SectorPlace place =
      LocateSector(vs.headerLength, vs.sectorSize, vs.fullSizeBootSectors, sector);
  if (length == 0) length = place.size;
  return vs.imageFile->ReadAt(place.offset, buffer, static_cast<size_t>(length)) == length;
}

// The VTOC buffer the mount would build now: sector 360, then sector 1024's
// share of a DOS 2.5 volume or the further VTOC sectors below 360.
bool ReadVtocAgain(const VolumeState& vs, std::array<uint8_t, kVtocBufferSize>& vtoc) {
  if (!ReadAgain(vs, vtoc.data(), kMainVtocSector, 0)) return false;
  if (vs.layout.UpperVtoc()) {
    uint8_t secondary[kDirSectorBytes];
    if (!ReadAgain(vs, secondary, kDos25VtocSector, kDirSectorBytes)) return false;
    std::memcpy(&vtoc[kDos25MergeOffset], secondary + kDos25MergeSource, kDos25MergeLength);
    return true;
  }
  for (int i = 1; i < vs.vtocSectorCount; ++i) {
    if (!ReadAgain(vs, &vtoc[static_cast<size_t>(i * vs.sectorSize)], kMainVtocSector - i, 0)) {
      return false;
    }
  }
  return true;
}

bool ReadDirectoryAgain(const VolumeState& vs, std::array<uint8_t, kDirBufferSize>& dir) {
  for (int i = 0; i < kDirSectorCount; ++i) {
    if (!ReadAgain(vs, &dir[static_cast<size_t>(kDirSectorBytes * i)], vs.currentDir + i,
                   kDirSectorBytes)) {
      return false;
    }
  }
  return true;
}

}  // namespace

ImageSinceMount CompareImageWithMount(const VolumeState& vs) {
  std::array<uint8_t, kVtocBufferSize> vtoc{};
  std::array<uint8_t, kDirBufferSize> dir{};
  if (!ReadVtocAgain(vs, vtoc) || !ReadDirectoryAgain(vs, dir)) {
    return ImageSinceMount::kUnreadable;
  }
  return vtoc == vs.vtocBuffer && dir == vs.dirBuffer ? ImageSinceMount::kAsMounted
                                                      : ImageSinceMount::kChanged;
}

}  // namespace veltor
