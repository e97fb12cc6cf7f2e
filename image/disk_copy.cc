// A whole disk out of one container and into another (veltor-cli convert).
#include <algorithm>
#include <cstring>

#include "image/container.h"
#include "image/dcm_codec.h"
#include "image/sector_io.h"

namespace veltor {

// Goes through the device's ReadSector, so a sector that can't be read ends the copy at once: the
// caller gets nullopt and the reason, not a disk with a hole in it. *why is left untouched on
// success.
std::optional<FlatDisk> ReadWholeDisk(SectorDevice& dev, std::string* why) {
  const int64_t sectors = std::min<int64_t>(
      SectorsInData(dev.dataSize, dev.sectorSize, dev.fullSizeBootSectors), 65535);
  FlatDisk disk(dev.sectorSize, static_cast<int>(sectors));
  for (int s = 1; s <= sectors; ++s) {
    if (ReadSector(dev, disk.Sector(s), s, 0, /*allowBeyondMax=*/true) == 0) {
      const char* fault = SectorFault(dev, s);
      *why = "sector " + std::to_string(s) + " can't be read" +
             (fault ? std::string(": ") + fault : std::string());
      return std::nullopt;
    }
  }
  return disk;
}

// The same sectors, but read straight from the image file. A failed read isn't reported: each
// sector is appended zero-filled first, and what the read doesn't fill stays zero.
std::vector<uint8_t> HeldSectorBytes(SectorDevice& dev) {
  const int64_t sectors = std::min<int64_t>(
      SectorsInData(dev.dataSize, dev.sectorSize, dev.fullSizeBootSectors), 65535);
  std::vector<uint8_t> bytes;
  if (!dev.imageFile) return bytes;
  for (int s = 1; s <= sectors; ++s) {
    const SectorPlace place = LocateSector(dev.headerLength, dev.sectorSize,
                                           dev.fullSizeBootSectors, s);
    // Sectors are packed end to end by their stored size, so a short boot sector takes up only its
    // own bytes.
    const size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(place.size), 0);
    (void)dev.imageFile->ReadAt(place.offset, bytes.data() + at, static_cast<size_t>(place.size));
  }
  return bytes;
}

// A span shorter than the header gives an empty disk. Otherwise the count comes from the length:
// 92176 bytes less the 16 of the header are 92160, or 720 sectors of 128.
FlatDisk FlatDiskOfAtr(std::span<const uint8_t> atr) {
  if (atr.size() < kAtrHeaderLength) return {};
  const int sectorSize = Get16(atr.data() + kAtrSectorSizeOffset);
  const int64_t dataSize = static_cast<int64_t>(atr.size()) - kAtrHeaderLength;
  const int sectors = static_cast<int>(std::min<int64_t>(SectorsInData(dataSize, sectorSize, false), 65535));
  FlatDisk disk(sectorSize, sectors);
  for (int s = 1; s <= sectors; ++s) {
    const SectorPlace place = LocateSector(kAtrHeaderLength, sectorSize, false, s);
    // The header length went into LocateSector, so the offset counts from the start of the span. A
    // short boot sector fills only the front of its slot.
    std::memcpy(disk.Sector(s), atr.data() + place.offset, static_cast<size_t>(place.size));
  }
  return disk;
}

ImageKind WritableKindOfName(std::string_view name) {
  if (NameEndsWith(name, ".atr")) return kKindAtr;
  if (NameEndsWith(name, ".xfd")) return kKindXfd;
  if (NameEndsWith(name, ".dcm")) return kKindDcm;
  return kKindUnknown;
}

namespace {

// The sectors in the short layout: sectors 1-3 of 128 bytes, then the rest.
std::vector<uint8_t> ShortLayout(const FlatDisk& disk) {
  // LengthOf drops the unused half of the boot slots: 720 sectors of 256 give 3 * 128 + 717 * 256
  // = 183936 bytes.
  std::vector<uint8_t> bytes;
  for (int s = 1; s <= disk.Sectors(); ++s) {
    bytes.insert(bytes.end(), disk.Sector(s), disk.Sector(s) + disk.LengthOf(s));
  }
  return bytes;
}

}  // namespace

std::vector<uint8_t> EncodeContainer(const FlatDisk& disk, ImageKind kind,
                                     const std::array<uint8_t, kAtrHeaderLength>& atrHeader,
                                     std::string* why) {
  // Their boot sectors are full length, which the flat disk doesn't keep.
  if (disk.SectorSize() > 256) {
    *why = "only disks of 128- and 256-byte sectors are converted";
    return {};
  }
  switch (kind) {
    case kKindAtr: {
      std::vector<uint8_t> data = ShortLayout(disk);
      std::vector<uint8_t> file(atrHeader.begin(), atrHeader.end());
      // The caller's header is copied first and the length and sector size are put in afterwards,
      // so they describe this data and not the disk the header came from.
      PutAtrHeader(file.data(), static_cast<int64_t>(data.size()), disk.SectorSize());
      file.insert(file.end(), data.begin(), data.end());
      return file;
    }
    case kKindXfd: {
      std::vector<uint8_t> data = ShortLayout(disk);
      // An XFD is written without a header, so nothing but its length can tell a reader the
      // layout; other lengths are refused.
      if (!IsXfdSize(static_cast<int64_t>(data.size()))) {
        *why = "an XFD image holds 720 or 1040 sectors of 128 bytes or 720 of 256 only";
        return {};
      }
      return data;
    }
    case kKindDcm: return EncodeDcm(disk, why);
    default: *why = "no container of that kind is written"; return {};
  }
}

}  // namespace veltor
