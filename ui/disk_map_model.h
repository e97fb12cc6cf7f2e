// What the disk map shows of a sector map: a colour per sector and the
// words the pointer over a cell gives. No wx here; ui/wx/disk_map.h paints.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dos/sector_map.h"
#include "platform/platform.h"

namespace veltor {

// 0xRRGGBB of each kind; files get a colour each (FileColour).
inline constexpr uint32_t kMapSystemColour = 0x505050;     // dark grey
inline constexpr uint32_t kMapDirectoryColour = 0xD8A800;  // amber
inline constexpr uint32_t kMapFreeColour = 0xFFFFFF;       // white
inline constexpr uint32_t kMapUnownedColour = 0xE00000;    // red: marked used, nobody's
inline constexpr uint32_t kMapSharedColour = 0xFF00FF;     // magenta: claimed twice

// The colour of the file that is owner `index` of its map: hues from green
// over blue to violet, none near the colours of the other kinds, each
// file's its own.
uint32_t FileColour(int index);
uint32_t SectorColour(const SectorMap& map, int sector);
// "Sector 400: GAMES/SCORE.TXT", "Sector 2: system", "Sector 9: free",
// "Sector 9: used, no owner", "Sector 361: directory (root)",
// "Sector 500: directory GAMES", "Sector 50: shared by A and B".
std::string DescribeSector(const SectorMap& map, int sector);

// The cells of `map` for the window; a click on a cell of a file or
// subdirectory calls `select` with its owner. `map` must outlive the cells.
DiskMapCells MakeDiskMapCells(const SectorMap& map,
                              std::function<void(const SectorOwner&)> select);

}  // namespace veltor
