/*
 * Turns a requested format name into a checked geometry and lays out an empty SpartaDOS volume
 * from it. FormatFor fills in a FormatOptions, whose name, random number and stamp are still to be
 * set, and BuildImage or FormatVolume then uses it. BuildImage allocates the image in memory and
 * hands FormatVolume a callback that copies sectors into it, so the layout is decided in one
 * place. On the disk come boot sectors 1-3, the bitmap, the root's map, its data sector and then
 * the free sectors.
 */
#include "fs/sparta/sparta_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/byte_fields.h"
#include "image/sector_io.h"

namespace veltor::sparta {

namespace {

// Bit 0 stands for sector 0, so a volume needs sectors + 1 bits, rounded up to whole sectors: 1040
// sectors of 128 bytes need 1041 bits at 1024 a sector, so 2.
int BitmapSectorsFor(int sectors, int sectorSize) {
  const int bitsPerSector = 8 * sectorSize;
  return (sectors + 1 + bitsPerSector - 1) / bitsPerSector;
}

}  // namespace

int FreeSectorsWhenNew(const FormatOptions& o) {
  // Boot sectors, bitmap, the root's map and its one data sector.
  return std::max(0, o.sectors - 3 - BitmapSectorsFor(o.sectors, o.sectorSize) - 2);
}

bool IsSpartaFormat(const std::string& format) { return format.rfind("sparta", 0) == 0; }

std::optional<FormatOptions> FormatFor(const std::string& format, int sectors, int sectorSize,
                                       ImageKind kind, std::string* error) {
  FormatOptions o;
  if (format == "sparta-sd" || format == "sparta-ed" || format == "sparta-dd") {
    if (sectors || sectorSize) {
      *error = std::string(sectors ? "--sectors" : "--sector-size") +
               " is only for --format sparta; " + format + " has a fixed size";
      return std::nullopt;
    }
    o.sectors = format == "sparta-ed" ? 1040 : 720;
    o.sectorSize = format == "sparta-dd" ? 256 : 128;
    return o;
  }
  if (format != "sparta") {
    *error = "unknown format '" + format + "' (sparta-sd, sparta-ed, sparta-dd or sparta)";
    return std::nullopt;
  }
  if (kind == kKindXfd) {
    *error = "an XFD image holds only sparta-sd, sparta-ed or sparta-dd; use a .atr name for sparta";
    return std::nullopt;
  }
  if (sectors < kSmallestVolume) {
    *error = "--format sparta needs --sectors N with N from " + std::to_string(kSmallestVolume) +
             " to 65535";
    return std::nullopt;
  }
  if (sectorSize != 0 && sectorSize != 128 && sectorSize != 256) {
    *error = "--sector-size is 128 or 256";
    return std::nullopt;
  }
  o.sectors = sectors;
  o.sectorSize = sectorSize ? sectorSize : 256;
  return o;
}

std::optional<std::string> StoredVolumeName(const std::string& text) {
  if (text.size() > 8) return std::nullopt;
  std::string stored = text;
  // A letter is made a capital before the test, so small letters pass. An empty text passes too
  // and becomes eight spaces.
  for (char& c : stored) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return std::nullopt;
  }
  stored.resize(8, ' ');
  return stored;
}

std::vector<uint8_t> BuildImage(const FormatOptions& o, ImageKind kind) {
  const int header = kind == kKindXfd ? 0 : kAtrHeaderLength;
  // The first three sectors take 128 bytes whatever the sector size: 720 sectors of 256 bytes give
  // 384 + 717 * 256 = 183936 bytes.
  const int64_t dataSize =
      kBootSectorCount * kBootSectorSize + static_cast<int64_t>(o.sectors - kBootSectorCount) * o.sectorSize;
  std::vector<uint8_t> image(static_cast<size_t>(header + dataSize), 0);
  if (header) PutAtrHeader(image.data(), dataSize, o.sectorSize);
  const auto write = [&](int s, const uint8_t* from) {
    // The copy goes by place.size because FormatVolume's buffer is a full sector long even for
    // sectors 1-3; copying all 256 bytes there would run into the next sector.
    const SectorPlace place = LocateSector(header, o.sectorSize, false, s);
    std::copy(from, from + place.size, image.begin() + place.offset);
    return true;
  };
  // Writes into memory can't fail, and the options came from FormatFor.
  if (FormatVolume(o, write)) image.clear();
  return image;
}

std::optional<WriteFailure> FormatVolume(const FormatOptions& o, const WriteSectorFn& write) {
  if (o.sectors < 5 || o.sectors > 65535 || (o.sectorSize != 128 && o.sectorSize != 256)) {
    return WriteFailure{WriteError::kDamaged, "no SpartaDOS volume has that geometry"};
  }
  const int size = o.sectorSize, n = o.sectors;
  const int bitsPerSector = 8 * size;
  const int bitmapSectors = BitmapSectorsFor(n, size);
  const int rootMap = 4 + bitmapSectors, rootData = rootMap + 1;
  // Five sectors pass the geometry check above but stop here: the root's data would be sector 6.
  // Hence kSmallestVolume is 6.
  if (rootData > n) return WriteFailure{WriteError::kDiskFull, "the volume is too small"};

  // One buffer serves all the steps, so each step clears it before setting its own bytes.
  std::vector<uint8_t> sector(static_cast<size_t>(size));
  auto put = [&](int s) -> std::optional<WriteFailure> {
    if (!write(s, sector.data())) {
      return WriteFailure{WriteError::kWriteFailed, "sector " + std::to_string(s) + " can't be written"};
    }
    return std::nullopt;
  };
  // Every sector past the system ones is zeroed: nothing stale reads as data.
  std::fill(sector.begin(), sector.end(), 0);
  for (int s = 2; s <= n; ++s) {
    if (s >= 4 && s <= rootData) continue;
    if (auto failure = put(s)) return failure;
  }
  // The bitmap: free from the first sector after the root directory.
  for (int b = 0; b < bitmapSectors; ++b) {
    std::fill(sector.begin(), sector.end(), 0);
    for (int bit = 0; bit < bitsPerSector; ++bit) {
      const int s = b * bitsPerSector + bit;
      // The highest bit of a byte is its lowest sector. With 720 sectors of 128 bytes rootData is
      // 6, so byte 0 becomes 0x01 (sector 7 alone); bits past n stay 0, which reads as used.
      if (s > rootData && s <= n) sector[bit / 8] |= 0x80 >> (bit % 8);
    }
    if (auto failure = put(4 + b)) return failure;
  }
  // The root: one map, one data sector holding its header.
  std::fill(sector.begin(), sector.end(), 0);
  Put16(&sector[4], rootData);
  if (auto failure = put(rootMap)) return failure;
  std::fill(sector.begin(), sector.end(), 0);
  sector[0] = kInUse | kSubdirectory;
  // The length covers the header entry alone, so the directory is empty. Bytes 1-2 stay 0: a
  // header keeps its parent's map there, and the root has no parent.
  sector[3] = kEntryBytes;
  std::memcpy(&sector[6], "MAIN       ", 11);
  const uint8_t stamp[6] = {o.stamp.day, o.stamp.month, o.stamp.year,
                            o.stamp.hour, o.stamp.minute, o.stamp.second};
  std::memcpy(&sector[17], stamp, 6);
  if (auto failure = put(rootData)) return failure;
  // Sector 1 last: until it is there, the image is no SpartaDOS volume.
  std::fill(sector.begin(), sector.end(), 0);
  sector[7] = 0x80;
  Put16(&sector[9], rootMap);
  Put16(&sector[11], n);
  Put16(&sector[13], n - rootData);
  sector[15] = static_cast<uint8_t>(bitmapSectors);
  Put16(&sector[16], 4);
  // Where the search for data sectors starts, kept clear of the root: 720 sectors give 45, but 100
  // sectors of 128 bytes would give 6, the root's own data sector, so 7 is stored.
  Put16(&sector[18], std::max(rootData + 1, n / 16));
  Put16(&sector[20], 2);
  std::memset(&sector[22], ' ', 8);
  std::memcpy(&sector[22], o.volumeName.data(), std::min<size_t>(8, o.volumeName.size()));
  sector[30] = 0x28;
  sector[31] = size == 128 ? 0x80 : 0x00;
  sector[32] = 0x20;
  sector[39] = o.random;
  return put(1);
}

}  // namespace veltor::sparta
