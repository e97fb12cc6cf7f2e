// Mounting a volume (density, VTOC, DOS 2.5 merge, directory) and saving it.
#pragma once

#include <cstdint>

#include "fs/dos2/volume_state.h"
#include "image/sector_io.h"
#include "platform/result.h"

namespace veltor {

// Start values of a run before the first mount.
void ResetVolumeState(VolumeState& vs);
// Opens imagePath (read-write, else read-only; only read-only when
// `readOnlyRequested`) and mounts it; ends the program when the file cannot
// be opened. An empty path is the caller's case.
// kDone, or kReadOnly when the mount turned a writable image read-only.
Result OpenImage(VolumeState& vs, bool readOnlyRequested = false);
// kDone, or kReadOnly when the user chose read-only for a bad sector count
// (declining ends the program, as do unreadable VTOC or directory sectors).
Result MountVolume(VolumeState& vs);
// VTOC sectors (360 downwards) a volume of `maxSector` sectors has.
int VtocSectorCountFor(int maxSector, int sectorSize);
// The VTOC type byte MyDOS needs on a volume of `maxSector` sectors: 2 below
// 1024 sectors; from 1024 up, 3 for the first 256-byte bitmap page and one
// more for each further page. MyDOS links its files with 16 bits only from 3
// on and reads bitmap pages beyond the first only from 4 on.
uint8_t MyDosVtocType(int maxSector);
// Sectors from 360 downwards that belong to the VTOC: those the mount reads,
// made even on a large volume of 128-byte sectors, where MyDOS takes them in
// pairs (one 256-byte page each). The extra sector is never handed out.
int VtocAreaCount(const VolumeState& vs);
// kDone when written, kReadOnly when the image is not writable (reported).
// Write failures end the program.
// The VTOC first, then the current directory: the order of an operation
// that takes sectors. One that gives sectors back saves the directory first.
Result SaveVolume(VolumeState& vs);
Result SaveVtoc(VolumeState& vs);
Result SaveDirectory(VolumeState& vs);

}  // namespace veltor
