// Mounting a volume (density, VTOC, DOS 2.5 merge, directory) and saving it.
#pragma once

#include <cstdint>

#include "fs/dos2/volume_state.h"
#include "image/sector_io.h"
#include "platform/status.h"

namespace veltor {

// Start values of a run before the first mount.
void ResetVolumeState(VolumeState& vs);
// Opens imagePath (read-write, else read-only; only read-only when
// `readOnlyRequested`) and mounts it. An empty path is the caller's case.
// Ok, or what MountVolume gives; kFailed with kImageOpenFailed {path} when
// the file cannot be opened.
Status OpenImage(VolumeState& vs, bool readOnlyRequested = false);
// Ok, or Quiet(kReadOnly) when the user chose read-only for a bad sector
// count. Failures that end the run (EndsRun): Quiet(kDeclined) when the user
// declined that; kFailed with kNoVtocOrDirectory, kMainVtocUnreadable,
// kDos25VtocUnreadable, kExtraVtocUnreadable or kDirectoryUnreadable.
Status MountVolume(VolumeState& vs);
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
// Ok when written, Quiet(kReadOnly) when the image is not writable
// (reported); kFailed with kVtocWriteFailed or kDirectoryWriteFailed when a
// write fails (the run ends with it).
// The VTOC first, then the current directory: the order of an operation
// that takes sectors. One that gives sectors back saves the directory first.
Status SaveVolume(VolumeState& vs);
Status SaveVtoc(VolumeState& vs);
Status SaveDirectory(VolumeState& vs);
// Reads the eight sectors of the directory from `first` into `out`
// (kDirBufferSize bytes: each sector's first 128), in one transfer where
// they form a run; returns the sector that couldn't be read, or 0.
int ReadDirectorySectors(VolumeState& vs, int first, uint8_t* out);
// For an operation that mounted or saved: false when `status` ends the run
// (EndsRun), which is then kept in `vs.failure` for the front end and ends
// the operation at once; true when it may go on.
[[nodiscard]] bool Proceed(VolumeState& vs, const Status& status);
// The same where the operation stops either way.
void KeepFailure(VolumeState& vs, const Status& status);

}  // namespace veltor
