// The owner of every sector of a mounted volume, from the check's walk of
// every directory and chain (dos/check.h): which sectors the boot sectors,
// the VTOC, a directory or a file reach, which ones more than one of them
// reaches, and which ones nothing reaches. One walk reads each reached
// sector once, however the chains loop or join, so a map costs about one
// read of the disk. What a walk reaches is what no change may hand out,
// free or zero.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fs/dos2/mount.h"

namespace veltor {

enum class SectorUse : uint8_t {
  kBoot,       // sectors 1-3
  kVtoc,       // the VTOC sectors from 360 down (DOS 2.5's 1024 lies past maxSector)
  kDirectory,  // one of a directory's eight sectors (the root's too)
  kFile,       // a sector of one file's chain
  kShared,     // reached by more than one owner
  kFree,       // nothing reaches it; the bitmap calls it free
  kUnowned,    // nothing reaches it; the bitmap calls it used
};

struct SectorOwner {
  enum class Kind : uint8_t { kBoot, kVtoc, kDirectory, kFile };
  Kind kind = Kind::kFile;
  // "the boot sectors", "the VTOC", "the root directory", "GAMES" (a
  // subdirectory), "GAMES/PAC.COM" (a file): the name check's lines use.
  std::string name;
  // Where the owner's entry is listed: the directory path as
  // DirPathStack::PathText() gives it ("" for the root, "GAMES/"), the
  // first sector of that directory and the entry's slot there. The system
  // owners and the root directory have no entry: slot -1.
  std::string dirPath;
  uint16_t dirSector = 0;
  int slot = -1;
  // The entry's start sector (a directory's first of eight); 0 for the
  // system owners, the root's first sector for the root.
  uint16_t start = 0;
};

// An entry left out of a map as if it were deleted: slot `slot` of the
// directory that starts at `dirSector`.
struct EntryPlace {
  uint16_t dirSector = 0;  // 0: no entry is left out
  int slot = -1;
};

struct SectorMap {
  static constexpr int kNoOwner = -1;
  // Per sector 0..maxSector (sector 0 is no sector: kFree, no owner).
  std::vector<SectorUse> use;
  // The first owner that reaches the sector (an index into `owners`), and
  // for a kShared sector another one; kNoOwner when there is none.
  std::vector<int> owner;
  std::vector<int> otherOwner;
  // The bitmap's bit: a reached sector marked free is one an import would
  // take without the map.
  std::vector<bool> markedFree;
  // Owners 0-2 are the boot sectors, the VTOC and the root directory; the
  // subdirectories and files follow in walk order (depth first, slot order).
  std::vector<SectorOwner> owners;
  // False when the walk stopped at a sector it couldn't read (`readFailed`)
  // or the volume is not one of ours (`foreign`, only the system sectors
  // and the current directory are marked reached then): what nothing
  // reaches may then still be some file's.
  bool complete = true;
  bool readFailed = false;
  bool foreign = false;

  bool Reached(int sector) const {
    return sector >= 1 && static_cast<size_t>(sector) < owner.size() &&
           owner[static_cast<size_t>(sector)] != kNoOwner;
  }
  // The owners that reach `sector`: none, one, or two of a shared sector's
  // (more may reach it; the check names every pair).
  std::vector<int> OwnersOf(int sector) const;
};

// Walks the mounted volume and maps every sector; reads, changes nothing.
SectorMap MapSectors(VolumeState& vs);
// The same as if the entry at `left` were deleted: its chain or its
// directory counts only where another owner reaches it.
SectorMap MapSectorsWithout(VolumeState& vs, EntryPlace left);

// The slots of the subdirectories to enter from the root to list owner
// `index`, the owner's own directory last; nullopt for an owner without an
// entry (the system, the root directory) or one whose directory the map
// can't trace back to the root.
std::optional<std::vector<int>> DirSlotsFromRoot(const SectorMap& map, int index);

// A subdirectory `dirSector` whose eight sectors another owner reaches too
// (another directory, the system sectors, a file listed elsewhere): the
// owner's name, else "". A file listed in the directory itself doesn't
// count, nor does anything on a foreign volume; the root never counts.
std::string OtherOwnerOfDirectory(const SectorMap& map, uint16_t dirSector);

// Walks the volume once per mount (VolumeState::heldSectors): from then on
// FindFreeSector hands out no sector the walk reaches, whatever the bitmap
// says, so a bitmap that calls a file's sectors free can't give them to a
// new file or directory (a root that lists nothing needs no walk: only the
// system sectors are reached). False when the walk couldn't read a sector: the
// image stream is failing, and the operation ends as a failed chain read
// does (its save reports it).
bool HoldReachedSectors(VolumeState& vs);
// A given-back sector that nothing else reaches may be handed out again.
void ReleaseHeldSector(VolumeState& vs, int sector);

}  // namespace veltor
