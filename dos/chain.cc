#include "dos/chain.h"
#include "dos/sector_link.h"

#include <algorithm>

namespace veltor {

ChainWalker::ChainWalker(VolumeState& vs, uint16_t startSector, bool links16)
    : vs_(vs), links16_(links16), next_(startSector) {}

ChainWalker::Step ChainWalker::Next() {
  if (next_ == 0) return Step::kEnd;
  const int s = next_;
  // Sectors 1-3 of a 256-byte volume are 128 bytes long: no link at the
  // end of a full sector.
  if (s > vs_.maxSector || (vs_.sectorSize > kBootSectorSize && s <= kBootSectorCount)) {
    return Step::kOutOfRange;
  }
  if (visited_.empty()) visited_.resize(static_cast<size_t>(vs_.maxSector) + 1);
  if (visited_[static_cast<size_t>(s)]) return Step::kLoop;
  visited_[static_cast<size_t>(s)] = true;
  if (!ReadSector(vs_, buffer_.data(), s, 0, false)) return Step::kReadFailed;
  sector_ = s;
  link_ = ReadSectorLink(buffer_.data(), vs_.sectorSize, links16_);
  next_ = link_.next;
  return Step::kSector;
}

int ChainWalker::DataBytes() const {
  return std::min<int>(link_.byteCount, vs_.sectorSize - kLinkSize);
}

}  // namespace veltor
