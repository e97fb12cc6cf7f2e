// The file list of the current directory.
#pragma once

#include <string>
#include <vector>

namespace veltor {

struct Disk;

// One row of the file list.
struct DirRow {
  std::string name;     // at most 8 characters, cleaned
  std::string ext;      // at most 3 characters, cleaned
  std::string sectors;  // "%03u"
  int icon = 0;         // 0-12
  int entryIndex = -1;  // slot 0-63; -1 for ".."
  bool operator==(const DirRow&) const = default;
};

struct Listing {
  std::vector<DirRow> rows;
  std::string statusText;
};

// Receives every listing (the main window's list and status text).
class ListingView {
 public:
  virtual ~ListingView() = default;
  virtual void ShowListing(const Listing& listing) = 0;
};

// Rebuilds `listing` from the directory buffer and hands it to the view.
void ListDirectory(Disk& disk);

}  // namespace veltor
