// Atari binary load files (the DOS 2 "L" / load format).
//
// Layout (16-bit values little-endian):
//   $FF $FF                         header
//   then segments:  start(2) end(2) data[end - start + 1]
//   a segment may be preceded by one more $FF $FF marker.
// Writing RUNAD ($02E0-$02E1) sets the address DOS jumps to after the whole
// load; writing INITAD ($02E2-$02E3) makes DOS call that address right after
// the segment, so a file can have several init calls.
//
// A segment that writes only one byte of a vector:
//   - RUNAD: DOS leaves RUNAD alone between segments, so the other byte keeps
//     the value written earlier by this file; if this file never wrote it,
//     that byte is unknown.
//   - INITAD: DOS resets INITAD before every segment, so only bytes written
//     by the same segment count; the other byte is unknown.
// DOS still jumps through a half-written vector, so such a segment counts as
// setting it; the address is then shown with "??" for the unknown byte.
//
// Parsing never reads past the input and stops at the first problem; the
// segments list, the run address and the init calls come from the segments
// read completely (DOS stops with an error inside a cut-short one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltor {

inline constexpr uint16_t kRunAddressVector = 0x02E0;   // RUNAD
inline constexpr uint16_t kInitAddressVector = 0x02E2;  // INITAD

// A two-byte address written by the file; a byte it did not write is unknown.
struct LoadAddress {
  std::optional<uint8_t> low;
  std::optional<uint8_t> high;
  // The file wrote at least one byte of the vector.
  bool IsSet() const { return low.has_value() || high.has_value(); }
  // The address when both bytes are known.
  std::optional<uint16_t> Value() const;
  bool operator==(const LoadAddress&) const = default;
};

struct BinarySegment {
  uint16_t start = 0;
  uint16_t end = 0;
  uint32_t length = 0;    // end - start + 1: 1 to 65536
  size_t dataOffset = 0;  // file offset of the first data byte
  LoadAddress init;       // IsSet(): DOS calls this address after the segment
  bool operator==(const BinarySegment&) const = default;
};

enum class BinaryLoadProblemKind {
  kNoSegments,      // the header is followed by nothing
  kEndBelowStart,   // segment's end address is below its start address
  kCutShort,        // the file ends inside a segment's data
  kStrayBytes,      // the file ends inside a segment header (a marker before
                    // it counts among the stray bytes)
};

struct BinaryLoadProblem {
  BinaryLoadProblemKind kind = BinaryLoadProblemKind::kNoSegments;
  int segment = 0;    // 1-based number of the segment concerned
  size_t offset = 0;  // file offset where the segment begins, with the marker
                      // before it (the file header is no part of segment 1)
  uint16_t start = 0;   // kEndBelowStart, kCutShort
  uint16_t end = 0;     // kEndBelowStart, kCutShort
  size_t have = 0;      // kCutShort: data bytes present; kStrayBytes: byte count
  size_t want = 0;      // kCutShort: data bytes the header asks for
  bool operator==(const BinaryLoadProblem&) const = default;
};

struct BinaryLoadInfo {
  bool isBinaryLoad = false;  // begins with $FF $FF; nothing else is filled in otherwise
  std::vector<BinarySegment> segments;
  LoadAddress run;                       // IsSet(): DOS jumps here after the load
  std::vector<LoadAddress> initAddresses;  // the init calls, in load order
  std::optional<BinaryLoadProblem> problem;
};

// Never throws; any byte vector gives a value.
BinaryLoadInfo ParseBinaryLoad(const std::vector<uint8_t>& bytes);

// "$2000", or "$??00" / "$20??" for a half-known address.
std::string FormatLoadAddress(const LoadAddress& address);

// The text a user reads, one line each, '\n' after every line:
//   binary load file, 3 segments
//     start  end    length
//     $2000  $23FF    1024
//     $02E2  $02E3       2  init $2000
//     $02E0  $02E1       2
//   run address $2000                 or "no run address"
//   init address $2000                or "init addresses $2000, $3000" / "no init address"
//   segment 4 is cut short: 100 of 512 bytes     (only when there is a problem)
// Addresses are $XXXX in upper-case hex; lengths are decimal, right-aligned
// under "length". A file without the header gives the one line
// "not a binary load file (it does not begin with $FF $FF)". The problem lines:
//   "the file has no segments"
//   "segment N ends below its start: $SSSS-$EEEE"
//   "segment N is cut short: H of W bytes"
//   "K stray bytes at the end, too few for a segment header"
std::string BinaryLoadReport(const BinaryLoadInfo& info);

}  // namespace veltor
