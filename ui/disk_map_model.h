// What the disk map shows of a sector map: a colour per sector and the
// words the pointer over a cell gives. No wx here; ui/wx/disk_map.h paints.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fs/file_system.h"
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
uint32_t SectorColour(const FsSectorMap& map, int sector);
// "Sector 400: GAMES/SCORE.TXT", "Sector 2: the boot sectors", "Sector
// 9: free", "Sector 9: used, no owner", "Sector 361: the root directory",
// "Sector 500: directory GAMES", "Sector 50: shared by A.COM and B.COM".
std::string DescribeSector(const FsSectorMap& map, int sector);

// Where an owner's row is (fs/file_system.h).
using ListPlace = FsEntryPlace;
// The place of owner `index`; nullopt for an owner without a row (the
// system, the root directory) or one whose directory the map can't trace
// back to the root.
std::optional<ListPlace> PlaceOf(const FsSectorMap& map, int index);

// The cells of `map` (sectors 1 to the last) for the window; a click on a
// cell of a file or subdirectory calls `select` with its place (a shared
// cell: of the first of its owners that has a row). `map` must outlive the
// cells.
DiskMapCells MakeDiskMapCells(const FsSectorMap& map,
                              std::function<void(const ListPlace&)> select);

}  // namespace veltor
