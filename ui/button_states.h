// What the change buttons and the write-protect lamp of the main window
// show, derived from the mounted volume whenever the window updates.
#pragma once

#include "fs/dos2/volume_state.h"
#include "fs/file_system.h"
#include "image/sector_device.h"

namespace veltor {

enum class Lamp { kHidden, kPlain, kProtected };

struct ButtonStates {
  bool rename = false, del = false, mkdir = false, import = false;
  Lamp lamp = Lamp::kHidden;
  bool operator==(const ButtonStates&) const = default;
};

// Every change button follows whether the image and the file system can
// be written; Mkdir also whether the volume holds subdirectories. The lamp
// is hidden on a file opened read-only.
ButtonStates ComputeButtonStates(const FsCapabilities& caps, const SectorDevice& device);
// The same for a DOS 2 family volume.
ButtonStates ComputeButtonStates(const VolumeState& vs);

}  // namespace veltor
