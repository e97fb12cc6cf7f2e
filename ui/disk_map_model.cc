#include "ui/disk_map_model.h"

#include <cmath>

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

std::string OwnerName(const SectorOwner& o) {
  if (!o.directory) return o.path;
  return o.slot < 0 ? "directory (root)" : "directory " + o.path;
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
  switch (map.KindOf(sector)) {
    case SectorKind::kSystem: return kMapSystemColour;
    case SectorKind::kDirectory: return kMapDirectoryColour;
    case SectorKind::kFree: return kMapFreeColour;
    case SectorKind::kUnowned: return kMapUnownedColour;
    case SectorKind::kShared: return kMapSharedColour;
    case SectorKind::kFile: break;
  }
  return FileColour(map.owner[static_cast<size_t>(sector - 1)]);
}

std::string DescribeSector(const SectorMap& map, int sector) {
  std::string text = "Sector " + std::to_string(sector) + ": ";
  const SectorOwner* first = map.OwnerOf(sector);
  switch (map.KindOf(sector)) {
    case SectorKind::kSystem: return text + "system";
    case SectorKind::kFree: return text + "free";
    case SectorKind::kUnowned: return text + "used, no owner";
    case SectorKind::kShared: {
      const SectorOwner* second = map.SecondOwnerOf(sector);
      return text + "shared by " + (first ? OwnerName(*first) : "system") + " and " +
             (second ? OwnerName(*second) : "system");
    }
    case SectorKind::kDirectory:
    case SectorKind::kFile: break;
  }
  return text + (first ? OwnerName(*first) : "?");
}

DiskMapCells MakeDiskMapCells(const SectorMap& map,
                              std::function<void(const SectorOwner&)> select) {
  DiskMapCells cells;
  cells.colours.resize(map.kinds.size());
  for (size_t i = 0; i < map.kinds.size(); ++i) {
    cells.colours[i] = SectorColour(map, static_cast<int>(i) + 1);
  }
  cells.describe = [&map](int sector) { return DescribeSector(map, sector); };
  cells.pick = [&map, select = std::move(select)](int sector) {
    if (sector < 1 || sector > static_cast<int>(map.kinds.size())) return;
    // A shared sector selects the first of its owners that has a row in
    // the list (the root directory and the system have none).
    for (const SectorOwner* owner : {map.OwnerOf(sector), map.SecondOwnerOf(sector)}) {
      if (owner && owner->slot >= 0) {
        if (select) select(*owner);
        return;
      }
    }
  };
  return cells;
}

}  // namespace veltor
