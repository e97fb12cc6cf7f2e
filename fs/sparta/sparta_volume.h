// Reading a SpartaDOS volume (as SpartaDOS 2.x/3.x, BW-DOS and SpartaDOS X
// write it): sector 1's table, the bitmap, directories and files through
// their sector maps, and a check of every map chain against the bitmap.
// Sectors come from any source, so the same code serves every container.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltor::sparta {

// Reads sector `n` (from 1) in full into `buffer`: 128 bytes for sectors
// 1-3, the volume's sector size for the others. False when it can't.
using ReadSectorFn = std::function<bool(int n, uint8_t* buffer)>;
// Reads the `count` consecutive sectors from `first` on (all of the volume's
// sector size) back to back into `buffer`, in as few transfers as the source
// allows. False when any of them can't be read.
using ReadRunFn = std::function<bool(int first, int count, uint8_t* buffer)>;

// Sector 1's table.
struct VolumeHeader {
  int rootMap = 0;        // the root directory's first sector map
  int totalSectors = 0;
  int freeSectors = 0;    // the counter
  int bitmapSectors = 0;
  int firstBitmap = 0;
  int dataSearchStart = 0;
  int dirSearchStart = 0;
  std::string volumeName;  // 8 characters, as stored
  int sectorSize = 0;      // 128, 256 or 512
  uint8_t version = 0;     // $20 SpartaDOS 2.x/3.x and BW-DOS, $21 SpartaDOS X
  uint8_t sequence = 0;
  uint8_t random = 0;
};

// The bid: sector 1 (its first 128 bytes) marks a SpartaDOS volume whose
// fields fit an image of `imageSectors` sectors of `imageSectorSize` bytes.
// nullopt and `*why` otherwise.
std::optional<VolumeHeader> ParseVolumeHeader(const uint8_t* sector1, int imageSectorSize,
                                              int imageSectors, std::string* why);

inline constexpr uint8_t kProtected = 0x01, kHidden = 0x02, kArchived = 0x04, kInUse = 0x08,
                         kDeleted = 0x10, kSubdirectory = 0x20, kOpenForWrite = 0x80;
inline constexpr int kEntryBytes = 23;
inline constexpr int kMaxEntries = 1423;

struct Entry {
  int slot = 0;  // 1.. in its directory (0 is the header)
  uint8_t status = 0;
  int firstMap = 0;
  uint32_t length = 0;  // as the entry stores it (0 for BW-DOS's subdirectories)
  std::string name;     // 8 characters, space-padded
  std::string ext;      // 3
  uint8_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;

  bool InUse() const { return (status & kInUse) && !(status & kDeleted); }
  bool IsDirectory() const { return (status & kSubdirectory) != 0; }
};

struct Directory {
  Entry header;                // slot 0: the directory's own name, parent map, length
  int parentMap = 0;           // from the header
  std::vector<Entry> entries;  // every slot up to the end mark, deleted ones too
};

// A read that stopped: what and where.
struct ReadError {
  std::string text;
};

// The sectors a map chain reaches.
struct Chain {
  std::vector<int> maps;      // the map sectors, in chain order
  std::vector<int> previous;  // each map's "previous map" word, as stored
  std::vector<int> data;      // the data-sector entries in file order, 0 for a hole
};

class Volume {
 public:
  // Without `readRun`, every sector is read on its own.
  Volume(VolumeHeader header, ReadSectorFn read, ReadRunFn readRun = {})
      : h_(std::move(header)), read_(std::move(read)), readRun_(std::move(readRun)) {}

  const VolumeHeader& Header() const { return h_; }
  // Data sectors one map sector lists.
  int EntriesPerMap() const { return (h_.sectorSize - 4) / 2; }

  // Walks the map chain from `firstMap`: stops with an error at a map
  // outside the volume, one reached twice (a loop) or one that can't be read.
  std::optional<ReadError> WalkChain(int firstMap, Chain* out) const;
  // `length` bytes through the chain from `firstMap`; holes and entries past
  // the listed sectors read as zeros only within the chain's data, past it the
  // file is cut short (an error).
  std::optional<ReadError> ReadContents(int firstMap, uint32_t length,
                                        std::vector<uint8_t>* out) const;
  // The same bytes as ReadContents, handed to `take` in order a block of
  // about 1 MiB at a time, so no copy of the whole file is held; `take`
  // saying false stops the read (`*stopped`, no error).
  std::optional<ReadError> StreamContents(int firstMap, uint32_t length,
                                          const std::function<bool(uint8_t*, size_t)>& take,
                                          bool* stopped) const;
  // The directory whose first map is `firstMap`, header length honoured.
  std::optional<ReadError> ReadDirectory(int firstMap, Directory* out) const;
  // A file's bytes; a subdirectory's are its directory file, as long as its
  // header says.
  std::optional<ReadError> ReadFile(const Entry& entry, std::vector<uint8_t>* out) const;

  // The bitmap: a set bit is a free sector. False when the bitmap can't be read.
  bool ReadBitmap(std::vector<bool>* freeBits) const;
  // Sector `n` of the volume in full; false outside it or when it can't be read.
  bool ReadSector(int n, std::vector<uint8_t>& buffer) const;

 private:
  // The chain of `firstMap` and how many of its data sectors `length`
  // needs; an error when the maps list fewer.
  std::optional<ReadError> WalkForLength(int firstMap, uint32_t length, Chain* chain,
                                         size_t* needed) const;
  // Data sectors [from, to) of the chain into `out`, which holds a whole
  // sector for each: runs of consecutive sectors in one read, holes left as
  // they are (zeros).
  std::optional<ReadError> ReadDataSectors(const std::vector<int>& data, size_t from, size_t to,
                                           uint8_t* out) const;
  // `count` sectors from `first` on: one run read, sector by sector when
  // that fails, so that the error names the sector as a lone read would.
  std::optional<ReadError> ReadRun(int first, int count, uint8_t* out) const;

  VolumeHeader h_;
  ReadSectorFn read_;
  ReadRunFn readRun_;
};

// What a check of the whole volume found; empty lines: clean.
struct CheckReport {
  std::vector<std::string> problems;
  // How many of the problems are damage in the map chains or the
  // directories; the others are the bitmap's and the counter's.
  int damage = 0;
  int usedByFiles = 0;  // sectors the walk reached outside the boot sectors and the bitmap
  int freeBits = 0;
  // Per sector (index = sector number): how many owners reach it, the boot
  // sectors and the bitmap counting as one each; 255 stands for more.
  std::vector<uint8_t> owners;
  // Per sector: the first owner that reached it (index into ownerNames), -1
  // for none. Owners are "the boot sectors", "the bitmap", then directories
  // ("MAIN/", "MAIN/GAMES/") and files ("MAIN/GAMES/PAC.COM") as walked.
  std::vector<int> owner;
  // Per sector: the owner that reached it after the first one, -1 for none.
  std::vector<int> otherOwner;
  std::vector<std::string> ownerNames;
  // Per owner: the directory that lists it (an index into ownerNames) and
  // its slot there; -1 for the boot sectors, the bitmap and the root.
  std::vector<int> ownerParent;
  std::vector<int> ownerSlot;
  std::vector<bool> bitmap;  // a set bit free; empty when the bitmap is unreadable
};
CheckReport CheckVolume(const Volume& volume);

}  // namespace veltor::sparta
