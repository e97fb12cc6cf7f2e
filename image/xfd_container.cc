// XFD: the sectors alone, sectors 1-3 of 128 bytes, in three sizes only
// (the size gives the sector size). Known by its name and size, as it has
// no header.
#include "image/container.h"
#include "image/sector_io.h"

namespace veltor {

namespace {

class XfdContainer : public Container {
 public:
  explicit XfdContainer(const ContainerGeometry& g) : geometry_(g) {}
  std::string Name() const override { return "XFD"; }
  const ContainerGeometry& Geometry() const override { return geometry_; }
  bool Serves(const RawFile*) const override { return false; }

 private:
  ContainerGeometry geometry_;
};

// Named XFD with one of XFD's sizes: above every content bid (an ATR
// magic in its boot sector included). Named XFD otherwise: a name-only
// bid, which opens to the size message when nothing else takes the file.
int BidXfd(const ContainerProbe& probe) {
  if (!NameEndsWith(probe.name, ".xfd")) return 0;
  return IsXfdSize(probe.size) ? kByContent + kByName + 1 : kByName;
}

}  // namespace

Status OpenXfd(SectorDevice& /*dev*/, const ContainerProbe& probe,
               std::unique_ptr<Container>* out) {
  if (!IsXfdSize(probe.size)) return Status::Of(Result::kFailed, MessageId::kXfdSizeUnsupported);
  ContainerGeometry g;
  g.kind = kKindXfd;
  g.dataSize = probe.size;
  g.sectorSize = probe.size == kXfdDoubleBytes ? 256 : 128;
  *out = std::make_unique<XfdContainer>(g);
  return Status::Ok();
}

extern const ContainerUnit kXfdUnit = {"XFD", kKindXfd, BidXfd, OpenXfd};

}  // namespace veltor
