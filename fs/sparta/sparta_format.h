// A new, empty SpartaDOS volume laid out as BW-DOS's prepared disks are:
// the bitmap from sector 4, the root directory ("MAIN") right after it, the
// boot sectors left empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fs/sparta/sparta_writer.h"

namespace veltor::sparta {

struct FormatOptions {
  int sectors = 720;          // 5 to 65535
  int sectorSize = 128;       // 128 or 256
  std::string volumeName;     // up to 8 characters, space-padded
  uint8_t random = 0;         // the disk's random number
  Stamp stamp;                // the root header's date and time
};

// Writes every sector of the new volume through `write` (sectors 1 to
// `sectors`). nullopt when done; the failure otherwise.
std::optional<WriteFailure> FormatVolume(const FormatOptions& options, const WriteSectorFn& write);

}  // namespace veltor::sparta
