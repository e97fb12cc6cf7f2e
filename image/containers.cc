// The table of container units and what they share.
#include <algorithm>
#include <cctype>

#include "image/container.h"
#include "image/sector_io.h"

namespace veltor {

// Chooses the unit that opens an image file and supplies the sector arithmetic, default transfers
// and decoded-disk helpers the units share. ChooseContainer collects the bids; the winning unit's
// open then builds the container. LocateSector turns a sector number into a byte range, and that
// range is what Container::Read and Write move. FlatDiskBytes and FlatDiskGeometry must describe
// the same layout, or LocateSector would point into the wrong sector of a decoded disk.
extern const ContainerUnit kAtrUnit;
extern const ContainerUnit kXfdUnit;
extern const ContainerUnit kDcmUnit;
extern const ContainerUnit kAtxUnit;
extern const ContainerUnit kProUnit;
extern const ContainerUnit kGzipUnit;

namespace {

// A new container: its file, and one line here. Among equal bids the
// earlier line wins.
const ContainerUnit* const kUnits[] = {
    &kAtrUnit, &kXfdUnit, &kDcmUnit, &kAtxUnit, &kProUnit, &kGzipUnit,
};

// Names a unit takes, besides those its bid tests.
constexpr std::string_view kImageSuffixes[] = {".atr", ".xfd", ".dcm", ".atx",
                                               ".pro", ".gz",  ".atz", ".xfz"};

}  // namespace

// The name must be longer than the suffix, so a bare ".gz" doesn't match; the same test keeps the
// subtraction below from wrapping.
bool NameEndsWith(std::string_view name, std::string_view suffix) {
  if (name.size() <= suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    // std::tolower is undefined for negative values, which a plain char above $7F can be.
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

bool LooksLikeImageName(std::string_view name) {
  return std::any_of(std::begin(kImageSuffixes), std::end(kImageSuffixes),
                     [&](std::string_view s) { return NameEndsWith(name, s); });
}

const ContainerUnit* ChooseContainer(const ContainerProbe& probe, bool allowGzip) {
  const ContainerUnit* best = nullptr;
  int bestBid = 0;
  for (const ContainerUnit* unit : kUnits) {
    if (!allowGzip && unit == &kGzipUnit) continue;
    const int bid = unit->bid(probe);
    // Strictly greater: a bid of 0 never wins and a tie stays with the earlier unit. For "disk.gz"
    // with both magics, PRO's 2 loses to gzip's 3.
    if (bid > bestBid) {
      best = unit;
      bestBid = bid;
    }
  }
  return best;
}

// Sectors count from 1. With a 16-byte header and 256-byte sectors, sector 4 lies at 16 + 384 =
// 400 in the short layout and at 16 + 768 = 784 in the full one.
SectorPlace LocateSector(int headerLength, int sectorSize, bool fullSizeBootSectors, int sector) {
  const int size = sector <= kBootSectorCount ? kBootSectorSize : sectorSize;
  if (fullSizeBootSectors) {
    return {headerLength + static_cast<int64_t>(sector - 1) * sectorSize, size};
  }
  if (sector <= kBootSectorCount) {
    return {headerLength + static_cast<int64_t>(sector - 1) * kBootSectorSize, size};
  }
  return {headerLength + kBootSectorCount * kBootSectorSize +
              static_cast<int64_t>(sector - 4) * sectorSize,
          size};
}

bool Container::Read(RawFile& file, int64_t offset, uint8_t* buffer, size_t bytes) {
  return file.ReadAt(offset, buffer, bytes) == static_cast<int64_t>(bytes);
}

bool Container::Write(RawFile& file, int64_t offset, const uint8_t* buffer, size_t bytes) {
  return file.WriteAt(offset, buffer, bytes) == static_cast<int64_t>(bytes);
}

bool ReadWholeImage(RawFile& file, size_t limit, std::vector<uint8_t>& out) {
  const int64_t size = file.Size();
  // Tested before the resize, so `limit` also bounds the allocation.
  if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
  out.resize(static_cast<size_t>(size));
  return file.ReadAt(0, out.data(), out.size()) == size;
}

// `decoded` is not owned: it only identifies the device's file for Serves.
DecodedContainer::DecodedContainer(std::string name, ContainerGeometry geometry,
                                   std::unique_ptr<RawFile> stored, RawFile* decoded)
    : name_(std::move(name)),
      geometry_(std::move(geometry)),
      stored_(std::move(stored)),
      decoded_(decoded) {}

std::vector<uint8_t> FlatDiskBytes(const FlatDisk& disk) {
  std::vector<uint8_t> bytes;
  for (int s = 1; s <= disk.Sectors(); ++s) {
    const uint8_t* data = disk.Sector(s);
    bytes.insert(bytes.end(), data, data + disk.LengthOf(s));
  }
  return bytes;
}

ContainerGeometry FlatDiskGeometry(const FlatDisk& disk) {
  ContainerGeometry g;
  g.sectorSize = disk.SectorSize();
  const int sectors = disk.Sectors();
  // Must equal the length of FlatDiskBytes: 720 sectors of 256 bytes give 384 + 717 * 256 =
  // 183936.
  g.dataSize = sectors <= kBootSectorCount
                   ? int64_t{sectors} * kBootSectorSize
                   : int64_t{kBootSectorCount} * kBootSectorSize +
                         int64_t{sectors - kBootSectorCount} * disk.SectorSize();
  return g;
}

std::unique_ptr<RawFile> SwapInDecoded(SectorDevice& dev, std::unique_ptr<RawFile> decoded) {
  // Moved out first; assigning over imageFile would destroy the stored file.
  std::unique_ptr<RawFile> stored = std::move(dev.imageFile);
  dev.imageFile = std::move(decoded);
  return stored;
}

}  // namespace veltor
