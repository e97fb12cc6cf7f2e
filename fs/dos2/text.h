// Text files between the Atari and the host. Atari text ends its lines
// with 0x9B (ATASCII EOL) and uses 0x7F as the tab; host text uses LF and
// TAB. Conversion is opt-in: without it every byte passes unchanged.
//   Atari -> host: 0x9B -> LF (0x0A), 0x7F -> TAB (0x09); the rest unchanged.
//   host -> Atari: CR LF -> 0x9B, LF -> 0x9B, TAB -> 0x7F; the rest (a lone
//   CR too) unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltor {

inline constexpr uint8_t kAtariEol = 0x9B;
inline constexpr uint8_t kAtariTab = 0x7F;

// Same length: converted in place.
void AtariTextToHost(uint8_t* data, size_t n);
std::vector<uint8_t> HostTextToAtari(const std::vector<uint8_t>& host);

}  // namespace veltor
