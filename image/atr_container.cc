// ATR: a 16-byte header (magic $0296, the data size in paragraphs, the
// sector size, the write-protect flag), then the sectors in one of two
// boot-sector layouts (image/sector_device.h). Sectors of 512 bytes
// (SpartaDOS X hard disks) are all full length and never written.
#include <algorithm>

#include "image/container.h"
#include "image/sector_io.h"

namespace veltor {

namespace {

constexpr int kLargeSectorSize = 512;

// Other tools store sectors 1-3 of a 256-byte-sector ATR as full sectors;
// the data size is then a multiple of 256 rather than 128 short of one. A
// short-layout image that lost its last 128 bytes has such a size too, and
// reading it in the full layout would shift every sector by 128 bytes (and
// writes would land in the wrong place). So the full layout also needs the
// header's size in paragraphs to agree with the data really in the file;
// otherwise the short layout stays, as always.
bool HasFullSizeBootSectors(const ContainerGeometry& g) {
  // The OS can't boot a disk of 512-byte sectors: nothing keeps its first
  // three short.
  if (g.sectorSize == kLargeSectorSize) return true;
  if (g.sectorSize != 256) return false;
  if (g.dataSize <= 0 || g.dataSize % g.sectorSize != 0) return false;
  return AtrHeaderDataBytes(g.atrHeader) == g.dataSize;
}

// Read and written in place, its header read again at every mount (the
// write-protect switch changes it).
class AtrContainer : public Container {
 public:
  explicit AtrContainer(const ContainerGeometry& g) : geometry_(g) {}
  std::string Name() const override { return "ATR"; }
  const ContainerGeometry& Geometry() const override { return geometry_; }
  bool Serves(const RawFile*) const override { return false; }
  // Only SpartaDOS X writes 512-byte sectors, and its rules for them are
  // not known well enough to change such a volume safely.
  ReadOnlyReason WhyReadOnly() const override {
    return IsLarge() ? ReadOnlyReason::kLargeSectors : ReadOnlyReason::kNone;
  }
  bool Write(RawFile& file, int64_t offset, const uint8_t* buffer, size_t bytes) override {
    return !IsLarge() && Container::Write(file, offset, buffer, bytes);
  }

 private:
  bool IsLarge() const { return geometry_.sectorSize == kLargeSectorSize; }
  ContainerGeometry geometry_;
};

bool HasAtrMagic(std::span<const uint8_t> head) {
  return head.size() >= 2 && Get16(head.data()) == kAtrMagic;
}

// The magic wins over the name, except for a file named XFD with one of
// XFD's sizes, whose boot sector may begin with the same two bytes (the
// XFD unit outbids it then).
int BidAtr(const ContainerProbe& probe) {
  const int byName = NameEndsWith(probe.name, ".atr") ? kByName : 0;
  return (HasAtrMagic(probe.head) ? kByContent : 0) + byName;
}

}  // namespace

Status OpenAtr(SectorDevice& /*dev*/, const ContainerProbe& probe,
               std::unique_ptr<Container>* out) {
  if (probe.head.size() < kAtrHeaderLength) {
    return Status::Of(Result::kFailed, MessageId::kAtrHeadUnreadable);
  }
  if (!HasAtrMagic(probe.head)) return Status::Of(Result::kFailed, MessageId::kNotAnAtr);
  ContainerGeometry g;
  g.kind = kKindAtr;
  g.headerLength = kAtrHeaderLength;
  std::copy_n(probe.head.begin(), kAtrHeaderLength, g.atrHeader.begin());
  g.dataSize = probe.size - kAtrHeaderLength;
  g.sectorSize = Get16(g.atrHeader.data() + kAtrSectorSizeOffset);
  if (g.sectorSize != 128 && g.sectorSize != 256 && g.sectorSize != kLargeSectorSize) {
    return Status::Of(Result::kFailed, MessageId::kSectorSizeUnsupported);
  }
  g.writeProtected = (g.atrHeader[kAtrFlagsOffset] & kAtrWriteProtectBit) != 0;
  g.fullSizeBootSectors = HasFullSizeBootSectors(g);
  *out = std::make_unique<AtrContainer>(g);
  return Status::Ok();
}

extern const ContainerUnit kAtrUnit = {"ATR", kKindAtr, BidAtr, OpenAtr};

}  // namespace veltor
