#include "ui/disk_map_model.h"

#include <cmath>

#include "fs/dos2/disk.h"

namespace veltor {

namespace {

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

const SectorOwner* Owner(const SectorMap& map, int index) {
  if (index < 0 || static_cast<size_t>(index) >= map.owners.size()) return nullptr;
  return &map.owners[static_cast<size_t>(index)];
}

std::string OwnerName(const SectorMap& map, int index) {
  const SectorOwner* o = Owner(map, index);
  if (!o) return "?";
  const bool subdirectory = o->kind == SectorOwner::Kind::kDirectory && o->slot >= 0;
  return subdirectory ? "directory " + o->name : o->name;
}

}  // namespace

uint32_t FileColour(int index) {
  // Six looks of brightness and strength in turn, so that neighbours in a
  // directory look apart; within each look golden-ratio steps over the hues
  // 80-280, which never come close to a hue they had.
  static constexpr double kValues[6] = {0.85, 0.6, 0.98, 0.7, 0.92, 0.5};
  static constexpr double kSaturations[6] = {0.75, 0.9, 0.45, 0.55, 0.95, 0.65};
  const int look = index % 6;
  const double step = std::fmod((index / 6) * 0.6180339887498949, 1.0);
  return FromHsv(80.0 + 200.0 * step, kSaturations[look], kValues[look]);
}

uint32_t SectorColour(const SectorMap& map, int sector) {
  const size_t s = static_cast<size_t>(sector);
  switch (map.use[s]) {
    case SectorUse::kBoot:
    case SectorUse::kVtoc: return kMapSystemColour;
    case SectorUse::kDirectory: return kMapDirectoryColour;
    case SectorUse::kFree: return kMapFreeColour;
    case SectorUse::kUnowned: return kMapUnownedColour;
    case SectorUse::kShared: return kMapSharedColour;
    case SectorUse::kFile: break;
  }
  return FileColour(map.owner[s]);
}

std::string DescribeSector(const SectorMap& map, int sector) {
  const size_t s = static_cast<size_t>(sector);
  std::string text = "Sector " + std::to_string(sector) + ": ";
  switch (map.use[s]) {
    case SectorUse::kFree: return text + "free";
    case SectorUse::kUnowned: return text + "used, no owner";
    case SectorUse::kShared:
      return text + "shared by " + OwnerName(map, map.owner[s]) + " and " +
             OwnerName(map, map.otherOwner[s]);
    default: return text + OwnerName(map, map.owner[s]);
  }
}

std::optional<ListPlace> PlaceOf(const SectorMap& map, int index) {
  const SectorOwner* o = Owner(map, index);
  if (!o || o->slot < 0) return std::nullopt;
  ListPlace place{{}, o->dirSector, o->slot};
  // Up from the owner's directory to the root, over the subdirectories
  // whose eight sectors start where each directory does.
  uint16_t dir = o->dirSector;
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
    place.dirSlots.insert(place.dirSlots.begin(), parent->slot);
    dir = parent->dirSector;
  }
  return place;
}

DiskMapCells MakeDiskMapCells(const SectorMap& map, std::function<void(const ListPlace&)> select) {
  DiskMapCells cells;
  const int last = static_cast<int>(map.use.size()) - 1;
  cells.colours.resize(static_cast<size_t>(std::max(last, 0)));
  for (int s = 1; s <= last; ++s) cells.colours[static_cast<size_t>(s - 1)] = SectorColour(map, s);
  cells.describe = [&map, last](int sector) {
    return sector >= 1 && sector <= last ? DescribeSector(map, sector) : std::string();
  };
  cells.pick = [&map, last, select = std::move(select)](int sector) {
    if (sector < 1 || sector > last || !select) return;
    for (const int o : map.OwnersOf(sector)) {
      if (const std::optional<ListPlace> place = PlaceOf(map, o)) {
        select(*place);
        return;
      }
    }
  };
  return cells;
}

}  // namespace veltor
