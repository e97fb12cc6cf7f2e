// The listing: rows of the file list and the volume status text.
#include <cstdio>

#include "dos/disk.h"

namespace veltor {

namespace {

constexpr int kIconSubdir = 11;
constexpr int kIconParent = 12;

std::string SectorCountText(unsigned count) {
  char text[8];
  std::snprintf(text, sizeof text, "%03u", count);
  return text;
}

}  // namespace

int ListDirectory(Disk& disk) {
  VolumeState& vs = disk.vs;
  Listing& listing = disk.listing;
  listing.rows.clear();
  listing.rows.reserve(kDirSlots + 1);
  vs.fileCount = 0;

  if (vs.currentDir != kRootDirSector) {
    listing.rows.push_back({"..", "", SectorCountText(kDirSectorCount), kIconParent, -1});
  }
  for (int k = 0; k < kDirSlots; ++k) {
    const uint8_t* e = EntryBytes(vs, k);
    const uint8_t flags = e[kEntryFlags];
    if (flags == kFlagNeverUsed) break;
    if ((flags & kFlagDeleted) || flags == kFlagHidden) continue;
    DirRow row;
    row.name = CleanNameField(e + kEntryName, kNameLength);
    row.ext = CleanNameField(e + kEntryExt, kExtLength);
    row.sectors = SectorCountText(Get16(e + kEntrySectorCount));
    row.icon = flags == kFlagSubdir ? kIconSubdir : GetFileTypeNumber(disk.rules, row.ext);
    row.entryIndex = k;
    listing.rows.push_back(std::move(row));
    ++vs.fileCount;
  }

  const int used = static_cast<int>(vs.totalSectors) - vs.freeUpper - vs.freeLower;
  char status[80];
  std::snprintf(status, sizeof status, "%u files, %u/%u sec (%c%s)",
                static_cast<unsigned>(vs.fileCount), static_cast<unsigned>(used < 0 ? 0 : used),
                static_cast<unsigned>(vs.totalSectors), vs.density, vs.dos25 ? "/2.5" : "");
  listing.statusText = status;
  if (disk.listingView) disk.listingView->ShowListing(listing);
  return 1;
}

}  // namespace veltor
