// What the change buttons and the write-protect lamp of the main window
// show, derived from the mounted volume whenever the window updates.
#pragma once

#include "fs/dos2/volume_state.h"

namespace veltor {

enum class Lamp { kHidden, kPlain, kProtected };

struct ButtonStates {
  bool rename = false, del = false, mkdir = false, import = false;
  Lamp lamp = Lamp::kHidden;
  bool operator==(const ButtonStates&) const = default;
};

// Every change button follows writability, except that DOS 2.5 has no
// subdirectories; the lamp is hidden on a file opened read-only.
ButtonStates ComputeButtonStates(const VolumeState& vs);

}  // namespace veltor
