// A new, empty SpartaDOS volume laid out as BW-DOS's prepared disks are:
// the bitmap from sector 4, the root directory ("MAIN") right after it, the
// boot sectors left empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fs/sparta/sparta_writer.h"
#include "image/sector_device.h"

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

// The free sectors a new volume of these options has.
int FreeSectorsWhenNew(const FormatOptions& options);

// The formats people make new SpartaDOS disks in:
//   sparta-sd  720 x 128    sparta-ed  1040 x 128    sparta-dd  720 x 256
//   sparta     --sectors N (kSmallestVolume..65535) of --sector-size bytes
//              (128 or 256; 0 = 256)
// `sectors` and `sectorSize` are 0 where the format has its own. nullopt and
// `*error` when the request makes no volume (XFD holds the three fixed ones).
bool IsSpartaFormat(const std::string& format);
std::optional<FormatOptions> FormatFor(const std::string& format, int sectors, int sectorSize,
                                       ImageKind kind, std::string* error);
// The smallest volume: the system sectors and the root directory.
inline constexpr int kSmallestVolume = 6;

// The 8 stored bytes of a volume name as typed: capitals, digits and '_',
// small letters turned into capitals, space padded; nullopt when it can't be
// one.
std::optional<std::string> StoredVolumeName(const std::string& text);

// The whole image file of a new volume: an ATR (sectors 1-3 in 128-byte
// records) or an XFD.
std::vector<uint8_t> BuildImage(const FormatOptions& options, ImageKind kind);

}  // namespace veltor::sparta
