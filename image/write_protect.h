// The ATR header's write-protect bit, switched from the window's lamp and
// veltor-cli's protect: a matter of the container, whatever file system
// the volume holds.
#pragma once

#include "image/sector_device.h"
#include "platform/result.h"

namespace veltor {

// Asks, then switches the bit in the header and writes the header. kDone
// (the bit changed on disk and in `device`), kDeclined, kReadOnly (open
// read-only, or no ATR header: nothing asked), or kHostError when the
// header couldn't be saved (told; `device` keeps the new value). The file
// system on it mounts again or reads its state again after kDone.
Result SwitchWriteProtect(SectorDevice& device);

}  // namespace veltor
