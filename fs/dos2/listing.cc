// The listing: the entries of the current directory and the volume counts.
#include "fs/dos2/listing.h"

#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/names.h"

namespace veltor {

namespace {

void BuildListing(Disk& disk) {
  const VolumeState& vs = disk.vs;
  std::vector<ListedEntry>& entries = disk.listing.entries;
  // Counts the entries filled so far. Those left over from a longer listing are cut by the resize
  // below, and a reference from next() holds only until the following call, which may move the
  // vector.
  size_t n = 0;
  // Entries are filled in place, so their texts keep their storage: the
  // listing is rebuilt after every change.
  auto next = [&]() -> ListedEntry& {
    if (n == entries.size()) entries.emplace_back();
    return entries[n++];
  };
  if (vs.currentDir != kRootDirSector) {
    ListedEntry& parent = next();
    parent.name = "..";
    parent.ext.clear();
    parent.sectors = kDirSectorCount;
    parent.kind = ListedKind::kParent;
    parent.slot = -1;
  }
  unsigned files = 0;
  for (int k = 0; k < kDirSlots; ++k) {
    const uint8_t* e = EntryBytes(vs, k);
    const uint8_t flags = e[kEntryFlags];
    // A never-used slot ends the directory, so later slots aren't looked at; a deleted one is
    // merely skipped.
    if (flags == kFlagNeverUsed) break;
    if ((flags & kFlagDeleted) || flags == kFlagHidden) continue;
    ListedEntry& entry = next();
    char text[kNameLength];
    // The extension is cleaned into the same buffer, so the name has to be copied out first.
    entry.name.assign(text, CleanNameField(e + kEntryName, kNameLength, text));
    entry.ext.assign(text, CleanNameField(e + kEntryExt, kExtLength, text));
    entry.sectors = Get16(e + kEntrySectorCount);
    entry.kind = IsSubdirectory(flags) ? ListedKind::kSubdirectory : ListedKind::kFile;
    entry.slot = k;
    ++files;
  }
  entries.resize(n);

  VolumeCounts& counts = disk.listing.counts;
  // Signed, so that more free sectors than the total give a negative number and not a huge one:
  // 707 less 800 is -93, stored as 0.
  const int used = static_cast<int>(vs.totalSectors) - vs.freeUpper - vs.freeLower;
  counts.files = files;
  counts.usedSectors = static_cast<unsigned>(used < 0 ? 0 : used);
  counts.totalSectors = vs.totalSectors;
  counts.density = vs.density;
  counts.dos25 = vs.dos25;
}

}  // namespace

std::string DensityMark(const VolumeCounts& counts) {
  return std::string(1, counts.density) + (counts.dos25 ? "/2.5" : "");
}

// Slot -1 finds the parent in a subdirectory and nothing at the root. The pointer leads into
// `entries`, so it must not be kept across a rebuild.
const ListedEntry* Listing::EntryInSlot(int slot) const {
  for (const ListedEntry& entry : entries) {
    if (entry.slot == slot) return &entry;
  }
  return nullptr;
}

void ListDirectory(Disk& disk) {
  BuildListing(disk);
  if (disk.listingObserver) disk.listingObserver->ListingChanged(disk.listing);
}

}  // namespace veltor
