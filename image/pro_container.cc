// PRO: an APE ProSystem image of a protected disk (image/recorded_disk.h).
// Kept as it is: opened read-only.
#include "image/recorded_container.h"

namespace veltor {

namespace {

// The header check needs the file's length, not only its first bytes.
int BidPro(const ContainerProbe& probe) {
  if (probe.head.size() < 3 || probe.head[2] != 'P') return 0;
  const int64_t records = (int64_t{probe.head[0]} << 8) | probe.head[1];
  if (probe.size != 16 + 140 * records) return 0;
  return kByContent + (NameEndsWith(probe.name, ".pro") ? kByName : 0);
}

Status OpenPro(SectorDevice& dev, const ContainerProbe&, std::unique_ptr<Container>* out) {
  return OpenRecordedDisk(dev, "PRO", kKindPro, ReadOnlyReason::kProImage, ReadPro, out);
}

}  // namespace

extern const ContainerUnit kProUnit = {"PRO", kKindPro, BidPro, OpenPro};

}  // namespace veltor
