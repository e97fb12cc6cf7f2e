// DiskComm (DCM) archives: a whole disk packed sector by sector in one or
// more passes. The codec works on bytes in memory only; finding the files of
// a split archive and publishing a rewritten one is the container's work.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/flat_disk.h"

namespace veltor {

inline constexpr int kDcmMaxSectors = 9999;
inline constexpr int kDcmEnhancedSectors = 1040;

// The archive's first bytes are those of a DiskComm archive's first pass:
// type $F9/$FA, a density in use, pass number 1.
bool LooksLikeDcm(std::span<const uint8_t> bytes);

// Decodes an archive given as one or more files in order (a single-file
// archive, or the files of a split one). Sectors the archive does not store
// are zero; the disk has 720 sectors (1040 in enhanced density) or as many
// as the highest stored one.
class DcmDecoder {
 public:
  enum class State {
    kNeedMore,  // the last pass read was not the archive's last: feed the next file
    kDone,      // the archive's last pass has been read
    kFailed,    // Error() says why; nothing more is read
  };

  // Reads every pass in `file`. A file that ends between two passes of a
  // split archive asks for the next one.
  State Feed(std::span<const uint8_t> file);
  State state() const { return state_; }
  const std::string& Error() const { return error_; }
  int Passes() const { return passes_; }
  // How many packets of each block type ($41-$47) were read.
  int BlocksOfType(uint8_t type) const { return type < 128 ? blockCounts_[type] : 0; }
  // Bytes of the longest pass, header and end mark included.
  size_t LongestPass() const { return longestPass_; }
  // The decoded disk, once kDone.
  FlatDisk TakeDisk();

 private:
  class Reader;
  bool ReadPass(Reader& in);
  bool ReadPacket(Reader& in, uint8_t type);
  bool Fail(std::string why);

  State state_ = State::kNeedMore;
  std::string error_;
  int passes_ = 0;
  int density_ = -1;
  uint8_t archiveType_ = 0;
  int sectorSize_ = 128;
  int next_ = 0;  // the sector the next packet holds
  int last_ = 0;  // the last sector stored
  std::vector<uint8_t> buffer_;  // the previous stored sector, rebuilt packet by packet
  std::array<int, 128> blockCounts_{};
  size_t longestPass_ = 0;
  FlatDisk disk_;
};

// Decodes a whole archive held in one file.
struct DcmDecoded {
  bool ok = false;
  std::string error;
  FlatDisk disk;
  int passes = 0;
};
DcmDecoded DecodeDcm(std::span<const uint8_t> file);

// Encodes `disk` as a single-file archive. Each sector takes the shortest
// of the block types (a repeat of the previous sector, a changed beginning or
// end of it, runs, the plain sector), never a reference to the previous
// sector as a pass's first packet; passes stay within what DiskComm reads
// back. Empty result and `*error` for a disk no archive can hold.
std::vector<uint8_t> EncodeDcm(const FlatDisk& disk, std::string* error);

}  // namespace veltor
