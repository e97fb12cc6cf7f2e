// A whole disk held in memory as its sectors, for containers that are
// decoded at once (archives, protected-disk images), with the condition of
// each sector for those that record one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltor {

// Sector n (from 1) is `SectorSize()` bytes at (n - 1) * SectorSize().
// Sectors 1-3 hold 128 bytes; the rest of their slot stays zero.
class FlatDisk {
 public:
  FlatDisk() = default;
  FlatDisk(int sectorSize, int sectors)
      : sectorSize_(sectorSize), bytes_(static_cast<size_t>(sectorSize) * sectors) {}

  int SectorSize() const { return sectorSize_; }
  int Sectors() const { return sectorSize_ ? static_cast<int>(bytes_.size() / sectorSize_) : 0; }
  // 128 for the boot sectors, else the sector size.
  int LengthOf(int sector) const { return sector <= 3 ? 128 : sectorSize_; }
  uint8_t* Sector(int sector) { return bytes_.data() + SlotOffset(sector); }
  const uint8_t* Sector(int sector) const { return bytes_.data() + SlotOffset(sector); }
  // Grows the disk to `sectors` zero-filled sectors (never shrinks it).
  void GrowTo(int sectors) {
    const size_t want = static_cast<size_t>(sectors) * sectorSize_;
    if (want > bytes_.size()) bytes_.resize(want, 0);
  }
  bool operator==(const FlatDisk&) const = default;

 private:
  size_t SlotOffset(int sector) const { return static_cast<size_t>(sector - 1) * sectorSize_; }
  int sectorSize_ = 0;
  std::vector<uint8_t> bytes_;
};

// What reading a sector of a recorded disk gives: its data, or why none.
enum class SectorCondition : uint8_t {
  kGood,
  kMissing,      // no sector of that number was recorded ("record not found")
  kNoData,       // recorded without data
  kCrcError,     // the data was read with a CRC error
  kLostData,     // the data is incomplete
  kDeletedData,  // written with a deleted-data mark
  kWeak,         // some bytes read differently each time
};

// "CRC error", "record not found", ...: the reason a read of the sector fails.
const char* SectorConditionText(SectorCondition condition);

}  // namespace veltor
