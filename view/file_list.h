// The file list as the window shows it and `ls` prints it: one row per
// listed entry, and the status text below the list.
#pragma once

#include <string>
#include <vector>

#include "config/file_types.h"
#include "fs/dos2/listing.h"
#include "fs/file_system.h"

namespace veltor {

// The pictures of the rows that are no files; a file's picture is its
// file-type number (0 unknown, 1-10 the veltor.cfg types).
inline constexpr int kIconSubdir = 11;
inline constexpr int kIconParent = 12;

// One row of the file list.
struct DirRow {
  std::string name;     // at most 8 characters, cleaned
  std::string ext;      // at most 3 characters, cleaned
  std::string sectors;  // "%03u"
  int icon = 0;         // 0-12
  int entryIndex = -1;  // slot 0-63; -1 for ".."
  bool operator==(const DirRow&) const = default;
};

struct FileList {
  std::vector<DirRow> rows;  // in the order of the listing's entries
  std::string statusText;
};

// "%u files, %u/%u sec (%c%s)": the files, used and total sectors, the
// density and "/2.5" for DOS 2.5.
std::string StatusText(const VolumeCounts& counts);

// Refills `list` from `listing`; icons of files come from `rules`. Rows are
// filled in place, so their texts keep their storage.
void FillFileList(FileList& list, const Listing& listing, const FileTypeRules& rules);
FileList MakeFileList(const Listing& listing, const FileTypeRules& rules);

// "%u files, %u/%u sec (%s)": the entries listed (".." not counted), the
// used and total sectors and the volume's mark.
std::string StatusText(unsigned files, const FsVolumeSummary& summary);
// The same rows and status text from what a file system listed.
void FillFileList(FileList& list, const std::vector<FsEntry>& entries,
                  const FsVolumeSummary& summary, const FileTypeRules& rules);
FileList MakeFileList(const std::vector<FsEntry>& entries, const FsVolumeSummary& summary,
                      const FileTypeRules& rules);

// The order the list shows its rows in: the disk's own, or by one column.
enum class SortColumn { kDisk, kName, kExt, kSectors };
struct ListOrder {
  SortColumn column = SortColumn::kDisk;
  bool descending = false;
  // A click on the header of `column` (0 Name, 1 Ext, 2 Sec): sorts by it,
  // a second click reverses, a third gives the disk's order back. Another
  // column starts again ascending.
  void ClickHeader(int column);
  bool operator==(const ListOrder&) const = default;
};

// `rows` in `order`. The ".." row stays first; rows that compare equal keep
// the disk's order between them.
std::vector<DirRow> SortedRows(const std::vector<DirRow>& rows, const ListOrder& order);

}  // namespace veltor
