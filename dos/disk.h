// Atari DOS 2 / MyDOS files on the mounted volume.
//
// Directory entries: dos/entry.h.
// Sector link, the last three bytes of every data sector:
//   DOS 2 form:  [file number << 2 | next bits 9-8] [next bits 7-0] [byteCount]
//   16-bit form: [next high byte] [next low byte] [byteCount]
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/file_types.h"
#include "dos/entry.h"
#include "image/bitmap.h"
#include "image/disk_info.h"
#include "image/mount.h"
#include "platform/messages.h"

namespace veltor {

// SectorLink: offsets from the end of a data sector.
inline constexpr int kLinkSize = 3;
inline constexpr int kLinkNextHigh = 3;  // sectorSize - 3
inline constexpr int kLinkNextLow = 2;   // sectorSize - 2
inline constexpr int kLinkByteCount = 1; // sectorSize - 1
// The DOS 2 form names sectors with 10 bits.
inline constexpr int kDos2LinkMaxSector = 1023;

// Writes zeros over the whole sector. A failure is left to the stream's
// failing state: the operation's final SaveVolume reports it.
void ZeroSector(VolumeState& vs, int sector);

// Slot 0-63 of the directory buffer.
DirEntry ReadDirEntry(const VolumeState& vs, int slot);
// Stores all 16 bytes; the name is padded with spaces (or cut) to 11.
void WriteDirEntry(VolumeState& vs, int slot, const DirEntry& entry);
inline uint8_t* EntryBytes(VolumeState& vs, int slot) {
  return &vs.dirBuffer[static_cast<size_t>(slot * kDirEntrySize)];
}
inline const uint8_t* EntryBytes(const VolumeState& vs, int slot) {
  return &vs.dirBuffer[static_cast<size_t>(slot * kDirEntrySize)];
}
// A subdirectory's eight sectors from `start` all lie in the volume (1 to
// maxSector): the rule of every change to a subdirectory (delete refuses
// any other).
inline bool DirectoryInVolume(const VolumeState& vs, int start) {
  return start >= 1 && start + kDirSectorCount - 1 <= vs.maxSector;
}
// The same above the boot sectors: the readers that copy a tree out
// (extract, scan) pass over a directory that starts on sectors 1-3 too.
inline bool DirectoryAboveBootSectors(const VolumeState& vs, int start) {
  return start > kBootSectorCount && DirectoryInVolume(vs, start);
}
// Whether slot 0-63 of the directory buffer holds a subdirectory.
inline bool IsSubdirectory(const VolumeState& vs, int slot) {
  return IsSubdirectory(EntryBytes(vs, slot)[kEntryFlags]);
}

// The link in the last three bytes of a data sector.
struct SectorLink {
  uint16_t next = 0;    // 0 ends the chain
  int fileNumber = -1;  // DOS 2 form: the owning slot; -1 in the 16-bit form
  uint8_t byteCount = 0;
};
SectorLink ReadSectorLink(const uint8_t* sector, int sectorSize, bool links16);
// `fileNumber` is used by the DOS 2 form only.
void PutSectorLink(uint8_t* sector, int sectorSize, bool links16, int fileNumber,
                   uint16_t next, uint8_t byteCount);

// "%-8s%-3s" of the two texts of a name dialog, each cut to its field.
std::string FormatAtariName(const std::string& nameText, const std::string& extText);
// The list's text of a name or extension field (bit 7 removed, odd bytes
// shown as '~', trailing spaces cut), written to `text` (room for `length`
// characters); returns its length.
size_t CleanNameField(const uint8_t* field, int length, char* text);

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
  // Text conversion on export and import (dos/text.h); off = bytes unchanged.
  bool convertText = false;
  Listing listing;  // the last listing
  ListingView* listingView = nullptr;

  Platform& Host() const { return vs.Host(); }
};

// Rebuilds `listing` from the directory buffer and hands it to the view.
void ListDirectory(Disk& disk);
// 11 characters, space padded.
std::string HostNameToAtari(const std::string& hostPath);
// A name DOS 2.0S can open by name (it opens only names of letters and
// digits that start with a letter): the last path element's name and
// extension (after its last dot) in capitals, every other character left
// out, cut to 8 and 3; a name that starts with a digit gets an 'A' in front.
// 11 characters, space padded; all spaces when no letter or digit is left
// for the name part.
std::string HostNameToDosName(const std::string& hostPath);
// `atariName` itself when `taken` doesn't hold it, else the name part with
// the lowest number at its end (NAME1 ... NAME9, NAM10 ...) that isn't taken.
std::string NumberedAtariName(const std::string& atariName,
                              const std::function<bool(const std::string&)>& taken);
// A name has two written forms. In messages about one entry it is
// "NAME.EXT" with the dot always ("NOEXT."), as DOS shows a name; in paths
// (extract, check, scan, the --dir path) it is "NAME.EXT", or "NAME" when the
// extension is empty, the form of a host file name.
// The message form of an 11-character Atari name.
std::string AtariNameToDisplay(const std::string& atariName);
// The path form of two cleaned texts (as in DirRow).
std::string NameWithExt(const std::string& name, const std::string& ext);
// The path form of a directory entry's stored name (16 bytes at `entry`).
std::string EntryPathName(const uint8_t* entry);
// Slot of the entry named `atariName`, or -1; `freeSlot` = first reusable slot or -1.
int FindEntry(const Disk& disk, const std::string& atariName, int& freeSlot);

// Bytes written, or -1.
int ExportFile(Disk& disk, const std::string& hostPath, int entryIndex);
// The same into a file the caller opened (created exclusively, or memory).
int ExportToFile(Disk& disk, std::unique_ptr<RawFile> file, int entryIndex);
// The bytes an export would write, in memory; nullopt when it fails.
std::optional<std::vector<uint8_t>> ReadEntryBytes(Disk& disk, int entryIndex);
// kDone, or kSkipped when the user left it out at the name question;
// kTruncated and kStopped (cancelled, or the directory is full) end a batch;
// kReadOnly, kDamaged (the directory lies over system sectors), kHostError
// (the host file can't be opened or read) and kFailed change nothing.
// The host file must be a regular file that can be read; anything else
// (missing, a folder, a FIFO, a device, no permission) is refused with
// "Can't open file" before the image changes.
Result ImportHostFile(Disk& disk, const std::string& hostPath);
// The same under the 11-character Atari name given (space padded) instead of
// the host name; empty takes the host name.
Result ImportHostFile(Disk& disk, const std::string& hostPath, const std::string& atariName);
// The same for a source the caller has opened (a pipe read into memory, a
// file opened its own way). `hostPath` names it in the questions and
// messages and gives the Atari name unless `atariName` (11 characters,
// space padded) is given.
Result ImportOpenedFile(Disk& disk, const std::string& hostPath, std::unique_ptr<RawFile> file,
                     const std::string& atariName = "");
// Opens a host file for import as ImportHostFile does; null after the
// "Can't open file" message.
std::unique_ptr<RawFile> OpenHostSource(Disk& disk, const std::string& hostPath);
// kDone, kTruncated (imported, cut at the disk's end), or why nothing was.
Result WriteFileToImage(Disk& disk, const std::string& atariName, int slot,
                     const std::string& hostPath);
// kDone; kDamaged when the chain breaks (the entry is deleted, the sectors
// after the break stay used) or the directory lies over system sectors;
// kReadOnly; kFailed for a slot not in use, a subdirectory that is not empty
// or can't be read, or a failing image stream (nothing changed).
Result DeleteEntry(Disk& disk, int entryIndex);

// The sectors an entry owns, read before anything is given back.
struct OldSectors {
  enum Outcome {
    kWhole,       // every sector of the chain or the directory
    kBroken,      // the chain breaks (loop, out of range, foreign number): those before it
    kRefused,     // a subdirectory that is not empty, lies outside, or can't be read
    kReadFailed,  // a chain sector can't be read: the image stream is failing
  };
  Outcome outcome = kWhole;
  bool loops = false;
  std::vector<int> sectors;
};
OldSectors CollectEntrySectors(Disk& disk, int entryIndex);
// DeleteEntry's work once the sectors are known (the caller has checked
// that the image may change).
Result DeleteCollected(Disk& disk, int entryIndex, const OldSectors& old);
// Saves the directory (already changed in memory), zero-fills `sectors`
// with solid delete on, marks them free and saves the VTOC: the order that
// never leaves a listed entry on free or zeroed sectors.
void GiveBackSectors(Disk& disk, const std::vector<int>& sectors);

// The current directory is a subdirectory whose eight sectors overlap the
// system sectors: saving it would write over them.
bool DirectoryOverSystemSectors(const VolumeState& vs);
inline constexpr const char* kDirOverSystemText =
    Message(MessageId::kDirOverSystemSectors).text;
// Shows kDirOverSystemText and returns true when the current directory is such one.
bool RefuseChangeOverSystemSectors(Disk& disk);

// The lowest free sector from `start` that can hold new file data: on a
// volume with DOS 2 links nothing above sector 1023 qualifies. -1 when none.
int FindFreeDataSector(const VolumeState& vs, int start);
// The message of a sector chain that loops back on itself.
inline constexpr const char* kBrokenChainText = Message(MessageId::kBrokenChain).text;
// kDone; kDeclined when the name dialog was cancelled; kReadOnly, kDamaged
// (over system sectors) or kFailed (no slot, no room, an empty name) after
// the message.
Result MakeDirectory(Disk& disk);
// Enters the subdirectory of slot 0-63. kDone once the listing shows it;
// kDamaged when it starts outside the volume, kFailed when the slot is no
// subdirectory or the path is too deep. Nothing changes unless kDone.
Result EnterDirectory(Disk& disk, int slot);
// kDone, or kFailed in the root directory.
Result LeaveDirectory(Disk& disk);
bool RenameEntry(Disk& disk, int entryIndex, const std::string& nameText,
                 const std::string& extText);

}  // namespace veltor
