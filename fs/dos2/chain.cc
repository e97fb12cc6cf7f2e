#include "fs/dos2/chain.h"
#include "fs/dos2/sector_link.h"

#include <algorithm>

#include "image/sector_io.h"

namespace veltor {

namespace {

std::unique_ptr<uint8_t[]>& SpareRunBuffer() {
  thread_local std::unique_ptr<uint8_t[]> spare;
  return spare;
}

}  // namespace

ChainWalker::ChainWalker(VolumeState& vs, uint16_t startSector, LinkForm form,
                         int expectedSectors)
    : vs_(vs), form_(form), next_(startSector), expected_(expectedSectors) {}

ChainWalker::~ChainWalker() {
  std::unique_ptr<uint8_t[]>& spare = SpareRunBuffer();
  if (!spare) spare = std::move(run_);
}

// The first read takes as many sectors as the chain should have; a read
// that continues the previous one doubles it; any other read takes one
// sector, so a scattered chain makes no more calls than one per sector.
int ChainWalker::ReadAheadFrom(int s) const {
  const int left = expected_ - walked_;
  int want = 1;
  if (runCount_ == 0 && walked_ == 0) {
    want = left;
  } else if (runCount_ > 0 && s == runFirst_ + runCount_) {
    want = left > 0 ? std::min(2 * runCount_, left) : 2 * runCount_;
  }
  return RunnableSectors(vs_, s, std::max(want, 1));
}

bool ChainWalker::Fetch(int s) {
  if (runCount_ > 0 && s >= runFirst_ && s < runFirst_ + runCount_) return true;
  int count = ReadAheadFrom(s);
  runCount_ = 0;
  if (count == 0) return false;
  if (!run_) {
    run_ = std::move(SpareRunBuffer());
    if (!run_) run_ = std::make_unique_for_overwrite<uint8_t[]>(kSectorRunBytes);
  }
  // A read ahead that fails (a bad sector further on, a file cut short)
  // falls back to the one sector asked for, so a failure names its sector.
  if (count > 1 && !TryReadSectorRun(vs_, run_.get(), s, count)) count = 1;
  if (count == 1 && !ReadSectorRun(vs_, run_.get(), s, 1)) return false;
  runFirst_ = s;
  runCount_ = count;
  return true;
}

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
  if (!Fetch(s)) return Step::kReadFailed;
  data_ = run_.get() + static_cast<size_t>(s - runFirst_) * static_cast<size_t>(vs_.sectorSize);
  sector_ = s;
  ++walked_;
  link_ = ReadSectorLink(data_, vs_.sectorSize, form_);
  next_ = link_.next;
  return Step::kSector;
}

int ChainWalker::DataBytes() const {
  return std::min<int>(link_.byteCount, vs_.sectorSize - kLinkSize);
}

}  // namespace veltor
