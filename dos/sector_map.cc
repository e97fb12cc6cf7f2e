/*
 * Builds the map of sector owners by letting CheckVolume fill it, and answers questions from the
 * result. OwnersOf gives at most two owners, the first one leading, and OtherOwnerOfDirectory
 * builds on it.
 */
#include "dos/sector_map.h"

#include "dos/check.h"
#include "dos/directory.h"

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

std::string OtherOwnerOfDirectory(const SectorMap& map, uint16_t dirSector) {
  if (dirSector == kRootDirSector) return "";
  for (int s = dirSector; s < dirSector + kDirSectorCount; ++s) {
    for (const int o : map.OwnersOf(s)) {
      const SectorOwner& owner = map.owners[static_cast<size_t>(o)];
      // A directory is recognized by its start sector, so its claim on its own sectors is no
      // conflict.
      const bool itself = owner.kind == SectorOwner::Kind::kDirectory && owner.start == dirSector;
      if (!itself) return owner.name;
    }
  }
  return "";
}

}  // namespace veltor
