// What the disk information commands show and switch.
#pragma once

#include <string>

#include "fs/dos2/volume_state.h"

namespace veltor {

std::string VtocDumpText(const VolumeState& vs);
void ShowVtocDump(VolumeState& vs);
// Asks, then switches the ATR header's write-protect bit and mounts again.
// kDone (mounted again: the bit changed on disk), kDeclined, kReadOnly (open
// read-only, or no ATR header), or kHostError when the header couldn't be saved;
// kFailed when the mount failed (kept in vs.failure: the run ends with it).
Result ToggleWriteProtect(VolumeState& vs);

}  // namespace veltor
