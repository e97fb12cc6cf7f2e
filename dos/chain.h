// Walking a file's sector chain. Chains come from the disk and are
// untrusted: every link is range-tested before it is read, and a chain that
// comes back to a sector it has visited is reported instead of followed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/mount.h"
#include "dos/sector_link.h"

namespace veltor {

class ChainWalker {
 public:
  enum class Step {
    kSector,      // `sector()` was read into `data()`; `link()` holds its link
    kEnd,         // the previous link was 0 (or the file has no sector)
    kOutOfRange,  // the link points outside the sectors that carry a link
    kLoop,        // the link points to a sector of this chain already read
    kReadFailed,  // ReadSector failed (the image stream is failing now)
  };

  ChainWalker(VolumeState& vs, uint16_t startSector, bool links16);

  // Reads the next sector of the chain.
  Step Next();

  int sector() const { return sector_; }
  // The sector the chain goes to next (after kOutOfRange: the bad link).
  int pending() const { return next_; }
  const uint8_t* data() const { return buffer_.data(); }
  const SectorLink& link() const { return link_; }
  // byteCount limited to the data area of the sector.
  int DataBytes() const;

 private:
  VolumeState& vs_;
  bool links16_;
  int sector_ = 0;
  uint16_t next_;
  SectorLink link_;
  std::array<uint8_t, 256> buffer_{};
  std::vector<bool> visited_;
};

}  // namespace veltor
