// Fields of on-disk records: little-endian numbers (low byte first), read
// and written byte by byte, never by casting structs; and a byte as the
// messages show it.
#pragma once

#include <cstdint>
#include <string>

namespace veltor {

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t Get24(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(p[2]) << 16); }
inline void Put24(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v & 0xFFFF));
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline uint32_t Get32(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

// A byte as Atari users write it: "$0F".
inline std::string HexByte(uint8_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("$") + kDigits[v >> 4] + kDigits[v & 15];
}

}  // namespace veltor
