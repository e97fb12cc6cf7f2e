// The rows and the status text of the file list.
#include "ui/file_list.h"

#include <cstdio>

#include "dos/entry.h"

namespace veltor {

namespace {

// "%03u" without the cost of printf: the list is rebuilt after every change.
void SetSectorCountText(std::string& text, unsigned count) {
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
      if (ext.compare(0, std::string::npos, exts_[i], lengths_[i]) == 0) return icons_[i];
    }
    const int icon = GetFileTypeNumber(rules_, ext);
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

int IconOf(const ListedEntry& entry, IconMemo& icons) {
  switch (entry.kind) {
    case ListedKind::kParent: return kIconParent;
    case ListedKind::kSubdirectory: return kIconSubdir;
    case ListedKind::kFile: break;
  }
  return icons.Icon(entry.ext);
}

}  // namespace

std::string StatusText(const VolumeCounts& counts) {
  char status[80];
  std::snprintf(status, sizeof status, "%u files, %u/%u sec (%c%s)", counts.files,
                counts.usedSectors, counts.totalSectors, counts.density,
                counts.dos25 ? "/2.5" : "");
  return status;
}

void FillFileList(FileList& list, const Listing& listing, const FileTypeRules& rules) {
  IconMemo icons(rules);
  list.rows.resize(listing.entries.size());
  for (size_t i = 0; i < listing.entries.size(); ++i) {
    const ListedEntry& entry = listing.entries[i];
    DirRow& row = list.rows[i];
    row.name = entry.name;
    row.ext = entry.ext;
    SetSectorCountText(row.sectors, entry.sectors);
    row.icon = IconOf(entry, icons);
    row.entryIndex = entry.slot;
  }
  list.statusText = StatusText(listing.counts);
}

FileList MakeFileList(const Listing& listing, const FileTypeRules& rules) {
  FileList list;
  FillFileList(list, listing, rules);
  return list;
}

}  // namespace veltor
