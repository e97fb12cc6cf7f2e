// One directory entry of an Atari DOS 2 / MyDOS directory, 16 bytes
// (16-bit values little-endian):
//   0 flags, 1-2 sectorCount, 3-4 startSector, 5-12 name, 13-15 ext
#pragma once

#include <cstdint>
#include <string>

namespace veltor {

inline constexpr int kDirEntrySize = 16;
inline constexpr int kDirSlots = 64;

// Flag bytes and bits.
inline constexpr uint8_t kFlagNeverUsed = 0x00;
inline constexpr uint8_t kFlagDeleted = 0x80;
inline constexpr uint8_t kFlagHidden = 0x43;
inline constexpr uint8_t kFlagSubdir = 0x10;
inline constexpr uint8_t kFlagLinks16 = 0x04;
inline constexpr uint8_t kFlagLocked = 0x20;  // DOS refuses to change or delete it
inline constexpr uint8_t kFlagNewFile = 0x42;
inline constexpr uint8_t kFlagNewFileUpper = 0x03;
inline constexpr uint8_t kFlagNewFileBig = 0x46;

// Byte offsets.
inline constexpr int kEntryFlags = 0;
inline constexpr int kEntrySectorCount = 1;  // 1-2
inline constexpr int kEntryStartSector = 3;  // 3-4
inline constexpr int kEntryName = 5;         // 5-12
inline constexpr int kEntryExt = 13;         // 13-15

// The 8.3 name: the only place these lengths are defined.
inline constexpr int kNameLength = 8;
inline constexpr int kExtLength = 3;
inline constexpr int kAtariNameLength = kNameLength + kExtLength;

// One directory slot, decoded.
struct DirEntry {
  uint8_t flags = 0;
  uint16_t sectorCount = 0;
  uint16_t startSector = 0;
  std::string atariName;  // the 11 name and ext bytes as stored
};

// A subdirectory's entry carries exactly this flag byte: MyDOS writes
// nothing else beside it, and a subdirectory bit among other bits is no
// directory the volume can enter.
inline bool IsSubdirectory(uint8_t flags) { return flags == kFlagSubdir; }
inline bool IsSubdirectory(const DirEntry& entry) { return IsSubdirectory(entry.flags); }

}  // namespace veltor
