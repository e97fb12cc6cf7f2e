// Walking a file's sector chain. Chains come from the disk and are
// untrusted: every link is range-tested before it is read, and a chain that
// comes back to a sector it has visited is reported instead of followed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fs/dos2/mount.h"
#include "fs/dos2/sector_link.h"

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

  // `expectedSectors`: how long the chain should be (a directory entry's
  // count, untrusted), to read a chain of consecutive sectors in one
  // transfer per run; 0 when not known.
  ChainWalker(VolumeState& vs, uint16_t startSector, LinkForm form, int expectedSectors = 0);
  ~ChainWalker();
  ChainWalker(const ChainWalker&) = delete;
  ChainWalker& operator=(const ChainWalker&) = delete;

  // Reads the next sector of the chain.
  Step Next();

  int sector() const { return sector_; }
  // The sector the chain goes to next (after kOutOfRange: the bad link).
  int pending() const { return next_; }
  const uint8_t* data() const { return data_; }
  const SectorLink& link() const { return link_; }
  // byteCount limited to the data area of the sector.
  int DataBytes() const;

 private:
  VolumeState& vs_;
  LinkForm form_;
  int sector_ = 0;
  uint16_t next_;
  SectorLink link_;
  // Brings `s` into the run buffer; false when the read failed.
  bool Fetch(int s);
  // Sectors to read from `s` on when it isn't in the run buffer.
  int ReadAheadFrom(int s) const;

  int expected_;
  int walked_ = 0;
  // Consecutive sectors read in one transfer: `runCount_` from `runFirst_`.
  // The buffer (kSectorRunBytes) is the thread's spare while no other
  // walker holds it: walk after walk, no fresh pages to fault in.
  std::unique_ptr<uint8_t[]> run_;
  int runFirst_ = 0;
  int runCount_ = 0;
  const uint8_t* data_ = nullptr;
  std::vector<bool> visited_;
};

}  // namespace veltor
