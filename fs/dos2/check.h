// Consistency check of a mounted volume: every file's and subdirectory's
// chain against the VTOC bitmap and its free counters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/dos2/mount.h"

namespace veltor {

struct SectorMap;
struct EntryPlace;

struct VolumeCheck {
  // Damage in chains and directories: --fix can't repair these.
  std::vector<std::string> chainProblems;
  // The bitmap and counters against what the chains own.
  std::vector<std::string> mapProblems;
  // A sector couldn't be read: the check stopped there.
  bool readFailed = false;
  // Set when the volume doesn't look like DOS 2, DOS 2.5 or MyDOS (the
  // reason IdentifyDos gives): nothing else was checked.
  std::string foreign;
  // A file or directory claims a VTOC sector: a save of the VTOC would
  // change what it holds, so the map can't be repaired.
  bool vtocShared = false;
  int files = 0;
  int directories = 0;  // subdirectories
  // Per sector 0..maxSector: owned by a file, a directory or the system.
  std::vector<bool> owned;
  int ownedCount = 0;

  bool Clean() const {
    return chainProblems.empty() && mapProblems.empty() && !readFailed && foreign.empty();
  }
};

// The sectors a walk of the volume reaches before any entry, each with its
// part: the boot sectors, the VTOC area (VtocAreaCount from sector 360
// down) and the root directory.
enum class SystemPart { kBoot, kVtoc, kRootDirectory };
template <typename Visit>
void ForEachSystemSector(const VolumeState& vs, Visit visit) {
  for (int s = 1; s <= kBootSectorCount; ++s) visit(s, SystemPart::kBoot);
  for (int i = 0; i < VtocAreaCount(vs); ++i) visit(kMainVtocSector - i, SystemPart::kVtoc);
  for (int i = 0; i < kDirSectorCount; ++i) visit(kRootDirSector + i, SystemPart::kRootDirectory);
}

// Reads every directory and chain; changes nothing (the directory buffer and
// the current directory stay as they are).
VolumeCheck CheckVolume(VolumeState& vs);
// The same walk, which also fills `map` and leaves the entry at `left` out
// (see dos/sector_map.h, whose MapSectors is the way to call it).
VolumeCheck CheckVolume(VolumeState& vs, SectorMap& map, EntryPlace left);

// Sets the bitmap from `check.owned` (owned = used, everything else the
// volume hands out = free; sector 720 of DOS 2.5 used), recounts the free counters and raises a large
// volume's VTOC type byte to what MyDOS needs. Memory only: the
// caller saves. Never frees a sector that any chain reaches; while any chain
// is damaged it frees nothing at all, because the sectors nothing owns may
// then be the lost rest of a file. A volume of another system is left alone.
void RebuildAllocationMap(VolumeState& vs, const VolumeCheck& check);

}  // namespace veltor
