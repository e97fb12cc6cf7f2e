// The rows and the status text of the file list.
#include "ui/file_list.h"

#include <cstdint>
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
    uint32_t key;
    if (!Key(ext, key)) return GetFileTypeNumber(rules_, ext);
    for (int i = 0; i < count_; ++i) {
      if (keys_[i] == key) return icons_[i];
    }
    const int icon = GetFileTypeNumber(rules_, ext);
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
    key = static_cast<uint32_t>(ext.size());
    for (const char c : ext) key = key << 8 | static_cast<uint8_t>(c);
    return true;
  }

  const FileTypeRules& rules_;
  uint32_t keys_[kDirSlots];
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

// The status text into `text`, which keeps its storage.
void SetStatusText(std::string& text, const VolumeCounts& counts) {
  char status[80];
  std::snprintf(status, sizeof status, "%u files, %u/%u sec (%c%s)", counts.files,
                counts.usedSectors, counts.totalSectors, counts.density,
                counts.dos25 ? "/2.5" : "");
  text.assign(status);
}

}  // namespace

std::string StatusText(const VolumeCounts& counts) {
  std::string text;
  SetStatusText(text, counts);
  return text;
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
  SetStatusText(list.statusText, listing.counts);
}

FileList MakeFileList(const Listing& listing, const FileTypeRules& rules) {
  FileList list;
  FillFileList(list, listing, rules);
  return list;
}

}  // namespace veltor
