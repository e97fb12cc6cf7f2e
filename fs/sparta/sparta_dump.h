// What the window's allocation dump shows of a SpartaDOS volume: sector 1's
// table and the bitmap's bytes, in the layout of the DOS 2 family's VTOC
// dump (fs/dos2/disk_info.h).
#pragma once

#include <string>

#include "fs/sparta/sparta_volume.h"

namespace veltor::sparta {

// Sector 1's fields as the disk holds them now (the mounted ones when it
// can't be read), then the bitmap sectors 16 bytes a line, each line headed
// by its offset and the first sector its bits stand for, at most 32 lines,
// then how many of sectors 1..N the bitmap marks used and free.
std::string AllocationDumpText(const Volume& volume);

}  // namespace veltor::sparta
