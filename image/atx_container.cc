// ATX: a protected original as the drive read it (image/recorded_disk.h).
// Kept as it is: opened read-only.
#include "image/recorded_container.h"

namespace veltor {

namespace {

int BidAtx(const ContainerProbe& probe) {
  if (!LooksLikeAtx(probe.head)) return 0;
  return kByContent + (NameEndsWith(probe.name, ".atx") ? kByName : 0);
}

Status OpenAtx(SectorDevice& dev, const ContainerProbe&, std::unique_ptr<Container>* out) {
  return OpenRecordedDisk(dev, "ATX", kKindAtx, ReadOnlyReason::kAtxImage, ReadAtx, out);
}

}  // namespace

extern const ContainerUnit kAtxUnit = {"ATX", kKindAtx, BidAtx, OpenAtx};

}  // namespace veltor
