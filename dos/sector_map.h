// The owner of every sector of a mounted volume: the system, a directory,
// a file, nobody (free or marked used), or several at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/mount.h"

namespace veltor {

enum class SectorKind {
  kSystem,     // boot sectors, VTOC sectors
  kDirectory,  // the eight sectors of the root or of a subdirectory
  kFile,       // in the chain of exactly one file
  kFree,       // free in the bitmap and owned by nobody
  kUnowned,    // used in the bitmap, owned by nobody
  kShared,     // owned by more than one (two chains, a chain and a directory...)
};

// An entry that owns sectors, and where it is listed.
struct SectorOwner {
  std::string path;           // as shown: "GAMES/SCORE.TXT", a directory "GAMES" ("" root)
  std::vector<int> dirSlots;  // the slots of the directories it lies in, from the root
  int slot = -1;              // its slot there; -1 for the root directory
  uint16_t dirSector = 0;     // the first sector of the directory it lies in
  bool directory = false;
};

struct SectorMap {
  // Indexed by sector - 1, sectors 1 to maxSector.
  std::vector<SectorKind> kinds;
  // Index into `owners`, or -1. A shared sector names its first owner in
  // `owner` and another one in `secondOwner`.
  std::vector<int> owner;
  std::vector<int> secondOwner;
  std::vector<SectorOwner> owners;

  SectorKind KindOf(int sector) const { return kinds[static_cast<size_t>(sector - 1)]; }
  // The owner of `sector`, or null.
  const SectorOwner* OwnerOf(int sector) const;
  const SectorOwner* SecondOwnerOf(int sector) const;
};

// Reads every directory and chain from the root; changes nothing (the
// directory buffer and the current directory stay). Chains are untrusted:
// each is walked at most once per sector, loops and links out of the
// volume end it, a directory is entered once. Sectors that can't be read
// end the walk there.
SectorMap MapSectors(VolumeState& vs);

}  // namespace veltor
