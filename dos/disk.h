// Atari DOS 2 / MyDOS files on the mounted volume.
//
// Directory entry, 16 bytes (16-bit values little-endian):
//   0 flags, 1-2 sectorCount, 3-4 startSector, 5-12 name, 13-15 ext
// Sector link, the last three bytes of every data sector:
//   DOS 2 form:  [file number << 2 | next bits 9-8] [next bits 7-0] [byteCount]
//   16-bit form: [next high byte] [next low byte] [byteCount]
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/file_types.h"
#include "image/volume.h"

namespace veltor {

inline constexpr int kDirEntrySize = 16;
inline constexpr int kDirSlots = 64;
inline constexpr uint8_t kFlagNeverUsed = 0x00;
inline constexpr uint8_t kFlagDeleted = 0x80;
inline constexpr uint8_t kFlagHidden = 0x43;
inline constexpr uint8_t kFlagSubdir = 0x10;
inline constexpr uint8_t kFlagLinks16 = 0x04;
inline constexpr uint8_t kFlagNewFile = 0x42;
inline constexpr uint8_t kFlagNewFileUpper = 0x03;
inline constexpr uint8_t kFlagNewFileBig = 0x46;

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

inline constexpr int kMaxDirDepth = 64;

struct DirPathStack {
  int depth = 0;
  std::array<uint16_t, kMaxDirDepth> parentDir{};
  std::array<std::string, kMaxDirDepth> pathName{};
  // "GAMES/ARCADE/" for two levels; empty at the root.
  std::string PathText() const;
};

// The state that the DOS operations of one run share.
struct Disk {
  VolumeState vs;
  DirPathStack dirPath;
  FileTypeRules rules;
  bool solidDelete = false;
  Listing listing;  // the last listing
  ListingView* listingView = nullptr;

  Platform& UI() const { return vs.UI(); }
};

// Rebuilds `listing` from the directory buffer and hands it to the view.
int ListDirectory(Disk& disk);
// 11 characters, space padded.
std::string HostNameToAtari(const std::string& hostPath);
std::string AtariNameToDisplay(const std::string& atariName);
// Slot of the entry named `atariName`, or -1; `freeSlot` = first reusable slot or -1.
int FindEntry(const Disk& disk, const std::string& atariName, int& freeSlot);

// Bytes written, or -1.
int ExportFile(Disk& disk, const std::string& hostPath, int entryIndex);
// 0 error, 1 done or skipped, 2 truncated (stop), 3 cancelled or directory full (stop).
int ImportHostFile(Disk& disk, const std::string& hostPath);
// 0 nothing imported, 1 imported, 2 imported but truncated.
int WriteFileToImage(Disk& disk, const std::string& atariName, int slot,
                     const std::string& hostPath);
// 1 deleted, 0 not (or only partly).
int DeleteEntry(Disk& disk, int entryIndex);
void MakeDirectory(Disk& disk);
void EnterDirectory(Disk& disk, const DirRow& row);
void LeaveDirectory(Disk& disk);
bool RenameEntry(Disk& disk, int entryIndex, const std::string& nameText,
                 const std::string& extText);

}  // namespace veltor
