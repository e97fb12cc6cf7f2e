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

// Sectors first..first+count-1 as they lie in the file, into `buffer`: one
// read where the sector I/O would read them as one run.
bool ReadRunAgain(const VolumeState& vs, uint8_t* buffer, int first, int count) {
  if (!vs.imageFile) return false;
  const size_t size = static_cast<size_t>(vs.sectorSize);
  if (RunnableSectors(vs, first, count) != count) {
    for (int i = 0; i < count; ++i) {
      if (!ReadAgain(vs, buffer + static_cast<size_t>(i) * size, first + i, 0)) return false;
    }
    return true;
  }
  const SectorPlace place =
      LocateSector(vs.headerLength, vs.sectorSize, vs.fullSizeBootSectors, first);
  const size_t bytes = static_cast<size_t>(count) * size;
  return vs.imageFile->ReadAt(place.offset, buffer, bytes) == static_cast<int64_t>(bytes);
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
  // The further sectors lie below 360, the last lowest: read in disk order.
  const int extra = vs.vtocSectorCount - 1;
  if (extra <= 0) return true;
  const size_t size = static_cast<size_t>(vs.sectorSize);
  std::array<uint8_t, kVtocBufferSize> run;
  if (!ReadRunAgain(vs, run.data(), kMainVtocSector - extra, extra)) return false;
  for (int i = 1; i <= extra; ++i) {
    std::memcpy(&vtoc[static_cast<size_t>(i) * size], &run[static_cast<size_t>(extra - i) * size],
                size);
  }
  return true;
}

bool ReadDirectoryAgain(const VolumeState& vs, std::array<uint8_t, kDirBufferSize>& dir) {
  // Each sector's first 128 bytes hold its entries.
  std::array<uint8_t, kDirSectorCount * 256> run;
  const size_t size = static_cast<size_t>(vs.sectorSize);
  if (size <= 256 && ReadRunAgain(vs, run.data(), vs.currentDir, kDirSectorCount)) {
    for (int i = 0; i < kDirSectorCount; ++i) {
      std::memcpy(&dir[static_cast<size_t>(kDirSectorBytes * i)],
                  &run[static_cast<size_t>(i) * size], kDirSectorBytes);
    }
    return true;
  }
  // As the mount reads it then: the entries' bytes of each sector alone (an
  // image that ends inside the last one still has them).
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
