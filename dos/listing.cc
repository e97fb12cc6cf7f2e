// The listing: rows of the file list and the volume status text.
#include "dos/listing.h"

#include <cstdio>

#include "dos/directory.h"
#include "dos/disk.h"
#include "dos/entry.h"
#include "dos/names.h"

namespace veltor {

namespace {

// Icon numbers of rows whose icon doesn't come from the file-type rules.
constexpr int kIconSubdir = 11;
constexpr int kIconParent = 12;

// "%03u" without the cost of printf: the listing is rebuilt after every
// change.
void SetSectorCountText(std::string& text, unsigned count) {
  // Digits are collected lowest first, padded with zeros to three and written out reversed: 7
  // gives '7', '0', '0' and so "007", while 1000 keeps its four digits. The buffer holds eight
  // digits, ample for a 16-bit sector count.
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + count % 10);
    count /= 10;
  } while (count != 0);
  while (n < 3) digits[n++] = '0';
  text.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) text[static_cast<size_t>(i)] = digits[n - 1 - i];
}

// The file-type number of `ext`, looked up once per extension and listing.
class IconMemo {
 public:
  explicit IconMemo(const FileTypeRules& rules) : rules_(rules) {}
  int Icon(const std::string& ext) {
    for (int i = 0; i < count_; ++i) {
      // Compares by stored length, since the copied extensions have no terminator.
      if (ext.compare(0, std::string::npos, exts_[i], lengths_[i]) == 0) return icons_[i];
    }
    const int icon = GetFileTypeNumber(rules_, ext);
    // An extension that doesn't fit the table is still looked up, just not remembered.
    if (count_ < kDirSlots && ext.size() <= static_cast<size_t>(kExtLength)) {
      ext.copy(exts_[count_], kExtLength);
      lengths_[count_] = ext.size();
      icons_[count_++] = icon;
    }
    return icon;
  }

 private:
  const FileTypeRules& rules_;
  char exts_[kDirSlots][kExtLength];
  size_t lengths_[kDirSlots];
  int icons_[kDirSlots];
  int count_ = 0;
};

void BuildListing(Disk& disk) {
  VolumeState& vs = disk.vs;
  std::vector<DirRow>& rows = disk.listing.rows;
  IconMemo icons(disk.rules);
  size_t n = 0;
  // Rows are filled in place, so their texts keep their storage.
  auto nextRow = [&]() -> DirRow& {
    // The returned reference holds only until the next call, because emplace_back may move the
    // rows.
    if (n == rows.size()) rows.emplace_back();
    return rows[n++];
  };
  if (vs.currentDir != kRootDirSector) {
    DirRow& row = nextRow();
    row.name = "..";
    row.ext.clear();
    SetSectorCountText(row.sectors, kDirSectorCount);
    row.icon = kIconParent;
    row.entryIndex = -1;
  }
  uint16_t fileCount = 0;
  for (int k = 0; k < kDirSlots; ++k) {
    const uint8_t* e = EntryBytes(vs, k);
    const uint8_t flags = e[kEntryFlags];
    if (flags == kFlagNeverUsed) break;
    // Deleted is tested as a bit, hidden as the whole flag byte.
    if ((flags & kFlagDeleted) || flags == kFlagHidden) continue;
    DirRow& row = nextRow();
    char text[kNameLength];
    // CleanNameField returns the length to keep, so `text` needs no terminator and can serve the
    // extension next.
    row.name.assign(text, CleanNameField(e + kEntryName, kNameLength, text));
    row.ext.assign(text, CleanNameField(e + kEntryExt, kExtLength, text));
    SetSectorCountText(row.sectors, Get16(e + kEntrySectorCount));
    row.icon = IsSubdirectory(flags) ? kIconSubdir : icons.Icon(row.ext);
    row.entryIndex = k;
    ++fileCount;
  }
  // Drops rows left over from a longer listing before this one.
  rows.resize(n);

  // Signed, because damaged free counts may exceed the total: 100 - 20 - 90 is -10, shown as 0.
  const int used = static_cast<int>(vs.totalSectors) - vs.freeUpper - vs.freeLower;
  char status[80];
  std::snprintf(status, sizeof status, "%u files, %u/%u sec (%c%s)",
                static_cast<unsigned>(fileCount), static_cast<unsigned>(used < 0 ? 0 : used),
                static_cast<unsigned>(vs.totalSectors), vs.density, vs.dos25 ? "/2.5" : "");
  disk.listing.statusText = status;
}

}  // namespace

// The listing is rebuilt even without a view, so disk.listing is current for other readers.
void ListDirectory(Disk& disk) {
  BuildListing(disk);
  if (disk.listingView) disk.listingView->ShowListing(disk.listing);
}

}  // namespace veltor
