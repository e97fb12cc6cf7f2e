// The listing of the current directory: its entries and the volume's
// counts, as data. How they are shown is the front ends' business (view/file_list.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltor {

struct Disk;

enum class ListedKind : uint8_t { kFile, kSubdirectory, kParent };

// One listed entry: a file, a subdirectory, or the ".." of a subdirectory.
struct ListedEntry {
  std::string name;  // at most 8 characters, cleaned ("..": the parent)
  std::string ext;   // at most 3 characters, cleaned
  uint16_t sectors = 0;  // the entry's sector count; the directory's for ".."
  ListedKind kind = ListedKind::kFile;
  int slot = -1;  // 0-63; -1 for ".."
  bool operator==(const ListedEntry&) const = default;
};

// What the volume holds, for the line below the list.
struct VolumeCounts {
  unsigned files = 0;        // listed entries, ".." not counted
  unsigned usedSectors = 0;  // total less free, never below 0
  unsigned totalSectors = 0;
  char density = 'S';
  bool dos25 = false;
  bool operator==(const VolumeCounts&) const = default;
};

// The status line's mark of the volume: its density letter, and "/2.5"
// for DOS 2.5.
std::string DensityMark(const VolumeCounts& counts);

struct Listing {
  std::vector<ListedEntry> entries;
  VolumeCounts counts;
  // The entry listed from `slot`, or nullptr.
  const ListedEntry* EntryInSlot(int slot) const;
};

// Told of every new listing (the window logic shows it).
class ListingObserver {
 public:
  virtual ~ListingObserver() = default;
  virtual void ListingChanged(const Listing& listing) = 0;
};

// Rebuilds `disk.listing` from the directory buffer and tells the observer.
void ListDirectory(Disk& disk);

}  // namespace veltor
