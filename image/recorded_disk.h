// Protected-disk images (ATX, PRO) record every sector as the drive read it,
// with its status, duplicates and weak bytes. Reading one gives the ordinary
// data of each sector number (its first good copy) and the condition of each
// sector that has none, so that a file through a bad sector fails as it
// would on the drive instead of reading as zeros.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/flat_disk.h"

namespace veltor {

struct RecordedDisk {
  bool ok = false;
  std::string error;  // why the file couldn't be read at all
  FlatDisk disk;      // the first good copy of each sector; zeros where there is none
  std::vector<SectorCondition> conditions;  // per sector, index sector - 1
  // Damage that stopped the reading early; what was read before it stays.
  std::vector<std::string> warnings;
  bool weakSectors = false;       // some sector has weak bytes
  bool duplicateSectors = false;  // some sector number was recorded more than once
  bool longSectors = false;       // some sector is longer than its data (ATX)

  SectorCondition ConditionOf(int sector) const { return conditions[sector - 1]; }
  int BadSectors() const;
};

// "AT8X" at the start.
bool LooksLikeAtx(std::span<const uint8_t> bytes);
RecordedDisk ReadAtx(std::span<const uint8_t> file);

// Byte 2 'P' and the length that the record count in bytes 0-1 gives.
bool LooksLikePro(std::span<const uint8_t> bytes);
RecordedDisk ReadPro(std::span<const uint8_t> file);

}  // namespace veltor
