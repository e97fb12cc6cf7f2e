// What the disk information commands show and switch.
#pragma once

#include <string>

#include "image/volume.h"

namespace veltor {

std::string VtocDumpText(const VolumeState& vs);
void ShowVtocDump(VolumeState& vs);
// Asks, flips the header's write-protect bit and mounts again. True when the
// volume was mounted again (the bit changed on disk).
bool ToggleWriteProtect(VolumeState& vs);

}  // namespace veltor
