/*
 * Turns a sector map into what the disk map shows: a colour for each sector, a line of text about
 * it, and the list entry a click leads to. MakeDiskMapCells works out the colours at once, but its
 * two callbacks read the map later through a reference, so the map must outlive the cells. Sectors
 * count from 1 while the colours count from 0. The helpers index `use` and `owner` unchecked and
 * rely on the callbacks to reject sectors out of range.
 */
#include "ui/disk_map_model.h"

#include <algorithm>
#include <cmath>

namespace veltor {

namespace {

// Takes a hue in degrees, not negative, with saturation and value from 0 to 1, and returns
// 0xRRGGBB. Hue 80, saturation 0.75 and value 0.85 give c = 0.6375, x = 0.425 and m = 0.2125,
// which makes 0xA3D936.
uint32_t FromHsv(double hue, double saturation, double value) {
  const double c = value * saturation;
  const double h = std::fmod(hue, 360.0) / 60.0;
  const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  const double m = value - c;
  auto byte = [m](double v) { return static_cast<uint32_t>(std::lround((v + m) * 255.0)); };
  return byte(r) << 16 | byte(g) << 8 | byte(b);
}

bool IsOwner(const FsSectorMap& map, int index) {
  return index >= 0 && static_cast<size_t>(index) < map.owners.size();
}

// A directory without an index in a list keeps its bare name. `ownerKinds` and `places` may be
// shorter than `owners`, so their sizes are tested before they are read.
std::string OwnerName(const FsSectorMap& map, int index) {
  if (!IsOwner(map, index)) return "?";
  const size_t o = static_cast<size_t>(index);
  const bool subdirectory = o < map.ownerKinds.size() && o < map.places.size() &&
                            map.ownerKinds[o] == FsSectorUse::kDirectory &&
                            map.places[o].index >= 0;
  return subdirectory ? "directory " + map.owners[o] : map.owners[o];
}

int OtherOwner(const FsSectorMap& map, size_t s) {
  return s < map.otherOwner.size() ? map.otherOwner[s] : -1;
}

// The owners that reach `sector`: none, one, or two of a shared one's.
std::vector<int> OwnersOf(const FsSectorMap& map, int sector) {
  const size_t s = static_cast<size_t>(sector);
  std::vector<int> owners;
  if (map.owner[s] < 0) return owners;
  owners.push_back(map.owner[s]);
  if (OtherOwner(map, s) >= 0) owners.push_back(OtherOwner(map, s));
  return owners;
}

}  // namespace

uint32_t FileColour(int index) {
  // Six looks of brightness and strength in turn, so that neighbours in a
  // directory look apart; within each look golden-ratio steps over the hues
  // 80-280, which never come close to a hue they had.
  static constexpr double kValues[6] = {0.85, 0.6, 0.98, 0.7, 0.92, 0.5};
  static constexpr double kSaturations[6] = {0.75, 0.9, 0.45, 0.55, 0.95, 0.65};
  // `index` must not be negative, or the remainder would point before the tables. Index 7 gives
  // look 1 and step 0.618, so hue 203.6; indexes 0 to 5 all have hue 80 and differ by look alone.
  const int look = index % 6;
  const double step = std::fmod((index / 6) * 0.6180339887498949, 1.0);
  return FromHsv(80.0 + 200.0 * step, kSaturations[look], kValues[look]);
}

uint32_t SectorColour(const FsSectorMap& map, int sector) {
  const size_t s = static_cast<size_t>(sector);
  switch (map.use[s]) {
    case FsSectorUse::kBoot:
    case FsSectorUse::kAllocation: return kMapSystemColour;
    case FsSectorUse::kDirectory: return kMapDirectoryColour;
    case FsSectorUse::kFree: return kMapFreeColour;
    case FsSectorUse::kUnowned: return kMapUnownedColour;
    case FsSectorUse::kShared: return kMapSharedColour;
    case FsSectorUse::kFile: break;
  }
  return FileColour(map.owner[s]);
}

std::string DescribeSector(const FsSectorMap& map, int sector) {
  const size_t s = static_cast<size_t>(sector);
  std::string text = "Sector " + std::to_string(sector) + ": ";
  switch (map.use[s]) {
    case FsSectorUse::kFree: return text + "free";
    case FsSectorUse::kUnowned: return text + "used, no owner";
    case FsSectorUse::kShared:
      return text + "shared by " + OwnerName(map, map.owner[s]) + " and " +
             OwnerName(map, OtherOwner(map, s));
    default: return text + OwnerName(map, map.owner[s]);
  }
}

std::optional<ListPlace> PlaceOf(const FsSectorMap& map, int index) {
  if (!IsOwner(map, index) || static_cast<size_t>(index) >= map.places.size()) return std::nullopt;
  const FsEntryPlace& place = map.places[static_cast<size_t>(index)];
  if (place.index < 0 || !place.traced) return std::nullopt;
  return place;
}

DiskMapCells MakeDiskMapCells(const FsSectorMap& map,
                              std::function<void(const ListPlace&)> select) {
  DiskMapCells cells;
  // Entry 0 of `use` stands for no sector: 721 entries make 720 cells. An empty map gives -1,
  // hence the max below.
  const int last = static_cast<int>(map.use.size()) - 1;
  cells.colours.resize(static_cast<size_t>(std::max(last, 0)));
  for (int s = 1; s <= last; ++s) cells.colours[static_cast<size_t>(s - 1)] = SectorColour(map, s);
  cells.describe = [&map, last](int sector) {
    return sector >= 1 && sector <= last ? DescribeSector(map, sector) : std::string();
  };
  cells.pick = [&map, last, select = std::move(select)](int sector) {
    if (sector < 1 || sector > last || !select) return;
    // The first owner with a place wins, so a click on a shared sector falls back to the second
    // owner when the first has none.
    for (const int o : OwnersOf(map, sector)) {
      if (const std::optional<ListPlace> place = PlaceOf(map, o)) {
        select(*place);
        return;
      }
    }
  };
  return cells;
}

}  // namespace veltor
