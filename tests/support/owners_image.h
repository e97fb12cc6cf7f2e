// A small volume with one sector of every owner kind, for the sector map
// and the disk map.
#pragma once

#include "tests/support/main_dialog.h"

namespace veltor::test {

// A.TXT in 4-6; B.TXT (slot 1) starts inside A's chain at 5; GAMES (slot 2)
// in 20-27 holds C.COM in 10; E.DAT (slot 3) runs from 30 into root
// directory sector 362; sector 40 is marked used and nobody's.
inline void LayOwners(MountedDisk& d) {
  d.PutFile(0, "A       TXT", {4, 5, 6});
  d.PutEntry(1, kFlagNewFile, 2, 5, "B       TXT");
  PutSubdir(d, 2, "GAMES      ", 20);
  InsideDir(d, 20, [&] { d.PutFile(0, "C       COM", {10}); });
  d.PutFile(3, "E       DAT", {30, 362});
  MarkSector(d.vs(), 40, false);
  SaveVolume(d.vs());
}

}  // namespace veltor::test
