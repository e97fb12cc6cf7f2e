#include "fs/dos2/sector_map.h"

#include <utility>

#include "fs/dos2/check.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"

namespace veltor {

std::vector<int> SectorMap::OwnersOf(int sector) const {
  std::vector<int> out;
  if (!Reached(sector)) return out;
  const size_t s = static_cast<size_t>(sector);
  out.push_back(owner[s]);
  if (otherOwner[s] != kNoOwner) out.push_back(otherOwner[s]);
  return out;
}

SectorMap MapSectors(VolumeState& vs) { return MapSectorsWithout(vs, {}); }

SectorMap MapSectorsWithout(VolumeState& vs, EntryPlace left) {
  SectorMap map;
  (void)CheckVolume(vs, map, left);
  return map;
}

std::optional<std::vector<int>> DirSlotsFromRoot(const SectorMap& map, int index) {
  if (index < 0 || static_cast<size_t>(index) >= map.owners.size()) return std::nullopt;
  const SectorOwner& o = map.owners[static_cast<size_t>(index)];
  if (o.slot < 0) return std::nullopt;
  std::vector<int> slots;
  // Up from the owner's directory to the root, over the subdirectories
  // whose eight sectors start where each directory does.
  uint16_t dir = o.dirSector;
  for (int depth = 0; dir != kRootDirSector; ++depth) {
    if (depth == kMaxDirDepth) return std::nullopt;
    const SectorOwner* parent = nullptr;
    for (const SectorOwner& d : map.owners) {
      if (d.kind == SectorOwner::Kind::kDirectory && d.slot >= 0 && d.start == dir) {
        parent = &d;
        break;
      }
    }
    if (!parent) return std::nullopt;
    slots.insert(slots.begin(), parent->slot);
    dir = parent->dirSector;
  }
  return slots;
}

std::string OtherOwnerOfDirectory(const SectorMap& map, uint16_t dirSector) {
  if (dirSector == kRootDirSector || map.foreign) return "";
  for (int s = dirSector; s < dirSector + kDirSectorCount; ++s) {
    for (const int o : map.OwnersOf(s)) {
      const SectorOwner& owner = map.owners[static_cast<size_t>(o)];
      const bool isDirectory = owner.kind == SectorOwner::Kind::kDirectory;
      const bool itself = isDirectory && owner.start == dirSector;
      // A file of its own whose damaged chain runs into it: saving the
      // directory changes only that file, which its delete then frees.
      const bool ownFile = !isDirectory && owner.dirSector == dirSector;
      if (!itself && !ownFile) return owner.name;
    }
  }
  return "";
}

namespace {

// Every slot of the root directory before its end is free or deleted: a
// walk would reach only the system sectors.
bool RootListsNothing(const VolumeState& vs) {
  if (vs.currentDir != kRootDirSector) return false;
  for (int slot = 0; slot < kDirSlots; ++slot) {
    const uint8_t flags = EntryBytes(vs, slot)[kEntryFlags];
    if (flags == kFlagNeverUsed) return true;
    if (!(flags & kFlagDeleted)) return false;
  }
  return true;
}

// What the walk of a volume that lists nothing reaches (the boot sectors,
// the VTOC area, the root directory), found without reading a sector.
std::vector<bool> SystemSectorsReached(const VolumeState& vs) {
  std::vector<bool> held(static_cast<size_t>(vs.maxSector) + 1);
  ForEachSystemSector(vs, [&](int s, SystemPart) {
    if (s >= 1 && s <= vs.maxSector) held[static_cast<size_t>(s)] = true;
  });
  return held;
}

}  // namespace

bool HoldReachedSectors(VolumeState& vs) {
  if (!vs.heldSectors.empty()) return true;
  if (RootListsNothing(vs)) {
    vs.heldSectors = SystemSectorsReached(vs);
    vs.currentDirSharedWith.clear();
    return true;
  }
  const SectorMap map = MapSectors(vs);
  if (map.readFailed) return false;
  std::vector<bool> held(map.owner.size());
  for (size_t s = 0; s < held.size(); ++s) held[s] = map.owner[s] != SectorMap::kNoOwner;
  vs.heldSectors = std::move(held);
  vs.currentDirSharedWith = OtherOwnerOfDirectory(map, vs.currentDir);
  return true;
}

void ReleaseHeldSector(VolumeState& vs, int sector) {
  if (sector >= 0 && static_cast<size_t>(sector) < vs.heldSectors.size()) {
    vs.heldSectors[static_cast<size_t>(sector)] = false;
  }
}

}  // namespace veltor
