// Images kept gzip-compressed (.atr.gz, .atz, .xfd.gz, .xfz): the whole
// inner file is unpacked into memory, never more than the largest image a
// container can describe, so a hostile file can't make it grow without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace veltor {

// The largest ATR: its header and 65535 sectors of 256 bytes.
inline constexpr size_t kLargestImageBytes = 16 + 65535u * 256u;

bool LooksLikeGzip(std::span<const uint8_t> bytes);

struct Unpacked {
  bool ok = false;
  std::string error;
  std::vector<uint8_t> bytes;
};
// Unpacks every gzip member that follows the first one; bytes after them
// that are no gzip member are left alone, as gzip itself does. Fails on a
// damaged or cut stream (its checksum included) and when the content would
// be longer than `limit`.
Unpacked Gunzip(std::span<const uint8_t> file, size_t limit = kLargestImageBytes);

}  // namespace veltor
