// The rows and the status text of the file list.
#include "view/file_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "fs/dos2/entry.h"

namespace veltor {

namespace {

// "%03u" without the cost of printf: the list is rebuilt after every change.
void SetSectorCountText(std::string& text, unsigned count) {
  char digits[8];
  // Digits are collected from the last to the first, padded with zeros to three and then written
  // out reversed: 7 gives "007", 1024 gives "1024". The do loop makes 0 produce a digit too.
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
  // Only a reference is kept, so the rules must outlive the memo.
  explicit IconMemo(const FileTypeRules& rules) : rules_(rules) {}
  int Icon(const std::string& ext) {
    uint32_t key;
    // An extension too long for a key skips the memo and is looked up each time.
    if (!Key(ext, key)) return GetFileTypeNumber(rules_, ext);
    for (int i = 0; i < count_; ++i) {
      if (keys_[i] == key) return icons_[i];
    }
    const int icon = GetFileTypeNumber(rules_, ext);
    // Once the arrays are full, further extensions still get the right icon but are no longer
    // remembered.
    if (count_ < kDirSlots) {
      keys_[count_] = key;
      icons_[count_++] = icon;
    }
    return icon;
  }

 private:
  // An extension of up to three characters as one number, its length in
  // front of its bytes: equal numbers, equal extensions.
  static bool Key(const std::string& ext, uint32_t& key) {
    if (ext.size() > static_cast<size_t>(kExtLength)) return false;
    // "COM" becomes 0x03434F4D. The length in the top byte tells apart extensions that differ only
    // by leading zero bytes.
    key = static_cast<uint32_t>(ext.size());
    // Without the cast, a char from 0x80 up could be negative, and its sign bits would overwrite
    // the length and the earlier characters.
    for (const char c : ext) key = key << 8 | static_cast<uint8_t>(c);
    return true;
  }

  const FileTypeRules& rules_;
  // Left uninitialised: only the first count_ elements of both arrays hold values.
  uint32_t keys_[kDirSlots];
  int icons_[kDirSlots];
  int count_ = 0;
};

// The kind decides first, so a subdirectory with an extension never gets a file-type icon.
int IconOf(const ListedEntry& entry, IconMemo& icons) {
  switch (entry.kind) {
    case ListedKind::kParent: return kIconParent;
    case ListedKind::kSubdirectory: return kIconSubdir;
    case ListedKind::kFile: break;
  }
  return icons.Icon(entry.ext);
}

int IconOf(const FsEntry& entry, IconMemo& icons) {
  switch (entry.kind) {
    case FsEntryKind::kParent: return kIconParent;
    case FsEntryKind::kDirectory: return kIconSubdir;
    case FsEntryKind::kFile: break;
  }
  return icons.Icon(entry.ext);
}

void SetStatusText(std::string& text, unsigned files, const FsVolumeSummary& summary) {
  char status[96];
  // Gives, for example, "12 files, 300/707 sec (...)" with the density mark in the brackets; a
  // text longer than the buffer is cut off, not overrun.
  std::snprintf(status, sizeof status, "%u files, %u/%u sec (%s)", files, summary.usedSectors,
                summary.totalSectors, summary.densityMark.c_str());
  text.assign(status);
}

// The summary the status text needs of a DOS 2 listing's counts.
FsVolumeSummary SummaryOf(const VolumeCounts& counts) {
  FsVolumeSummary summary;
  summary.densityMark = DensityMark(counts);
  summary.usedSectors = counts.usedSectors;
  summary.totalSectors = counts.totalSectors;
  return summary;
}

}  // namespace

std::string StatusText(const VolumeCounts& counts) {
  std::string text;
  SetStatusText(text, counts.files, SummaryOf(counts));
  return text;
}

void FillFileList(FileList& list, const Listing& listing, const FileTypeRules& rules) {
  // The memo lives for one call, so changed rules take effect at the next fill.
  IconMemo icons(rules);
  // Resizing instead of clearing keeps the existing rows and their string storage for reuse, which
  // is why the loop assigns the fields anew for each row.
  list.rows.resize(listing.entries.size());
  for (size_t i = 0; i < listing.entries.size(); ++i) {
    const ListedEntry& entry = listing.entries[i];
    DirRow& row = list.rows[i];
    row.name = entry.name;
    row.ext = entry.ext;
    SetSectorCountText(row.sectors, entry.sectors);
    row.icon = IconOf(entry, icons);
    // SortedRows recognises the parent row by an entryIndex of -1.
    row.entryIndex = entry.slot;
  }
  SetStatusText(list.statusText, listing.counts.files, SummaryOf(listing.counts));
}

FileList MakeFileList(const Listing& listing, const FileTypeRules& rules) {
  FileList list;
  FillFileList(list, listing, rules);
  return list;
}

std::string StatusText(unsigned files, const FsVolumeSummary& summary) {
  std::string text;
  SetStatusText(text, files, summary);
  return text;
}

void FillFileList(FileList& list, const std::vector<FsEntry>& entries,
                  const FsVolumeSummary& summary, const FileTypeRules& rules) {
  IconMemo icons(rules);
  list.rows.resize(entries.size());
  unsigned files = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const FsEntry& entry = entries[i];
    DirRow& row = list.rows[i];
    row.name = entry.name;
    row.ext = entry.ext;
    SetSectorCountText(row.sectors, entry.sectors);
    row.icon = IconOf(entry, icons);
    row.entryIndex = entry.index;
    // Subdirectories count as files in the status text; the parent row doesn't.
    if (entry.kind != FsEntryKind::kParent) ++files;
  }
  SetStatusText(list.statusText, files, summary);
}

FileList MakeFileList(const std::vector<FsEntry>& entries, const FsVolumeSummary& summary,
                      const FileTypeRules& rules) {
  FileList list;
  FillFileList(list, entries, summary, rules);
  return list;
}

// Repeated clicks on one header go from ascending to descending and then back to the default
// order. A click on another header starts ascending there.
void ListOrder::ClickHeader(int column) {
  static constexpr SortColumn kByColumn[3] = {SortColumn::kName, SortColumn::kExt,
                                              SortColumn::kSectors};
  if (column < 0 || column > 2) return;
  const SortColumn clicked = kByColumn[column];
  // The parameter hides the member of the same name, hence this->.
  if (this->column != clicked) {
    *this = {clicked, false};
  } else if (!descending) {
    descending = true;
  } else {
    *this = {};
  }
}

namespace {

// -1, 0, 1 as `a` sorts before, with or after `b` by `column` alone.
int CompareSectors(const std::string& a, const std::string& b) {
  // The texts are decimal without leading zeros beyond three digits: the
  // longer one is the larger number.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // At equal length, text order is number order: "099" sorts before "100". The length test above
  // has already put "999" before "1000".
  return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}
// string::compare promises only a sign, not a size, so its result is reduced to -1, 0 or 1.
int Sign(int n) { return (n > 0) - (n < 0); }

// Name and extension break each other's ties; equal sector counts give 0 and leave the order to
// the stable sort.
int CompareBy(SortColumn column, const DirRow& a, const DirRow& b) {
  switch (column) {
    case SortColumn::kName:
      if (const int c = Sign(a.name.compare(b.name)); c != 0) return c;
      return Sign(a.ext.compare(b.ext));
    case SortColumn::kExt:
      if (const int c = Sign(a.ext.compare(b.ext)); c != 0) return c;
      return Sign(a.name.compare(b.name));
    case SortColumn::kSectors: return CompareSectors(a.sectors, b.sectors);
    case SortColumn::kDisk: break;
  }
  return 0;
}

}  // namespace

// Works on a copy, so the caller's rows keep their disk order and a later change of order can
// start from it again.
std::vector<DirRow> SortedRows(const std::vector<DirRow>& rows, const ListOrder& order) {
  std::vector<DirRow> sorted = rows;
  if (order.column == SortColumn::kDisk) return sorted;
  // The parent row is moved to the front and left out of the sort, so it stays on top in
  // descending order too.
  const auto parentFirst = std::stable_partition(
      sorted.begin(), sorted.end(), [](const DirRow& r) { return r.entryIndex == -1; });
  std::stable_sort(parentFirst, sorted.end(), [&order](const DirRow& a, const DirRow& b) {
    const int c = CompareBy(order.column, a, b);
    // Descending flips the comparison instead of reversing the result, so rows that compare equal
    // keep their disk order in both directions. Both tests are strict, as stable_sort requires.
    return order.descending ? c > 0 : c < 0;
  });
  return sorted;
}

}  // namespace veltor
