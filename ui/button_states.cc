/*
 * Derives the buttons from what device and file system both allow, and the lamp from the device
 * alone.
 */
#include "ui/button_states.h"

#include "fs/dos2/dos2_file_system.h"

namespace veltor {

ButtonStates ComputeButtonStates(const FsCapabilities& caps, const SectorDevice& device) {
  ButtonStates b;
  const bool writable = device.Writable() && caps.writable;
  b.rename = b.del = b.mkdir = b.import = writable;
  if (!caps.subdirectories) b.mkdir = false;
  // Tested first, so a read-only file hides the lamp whatever its write-protect flag says.
  if (device.readOnly) {
    b.lamp = Lamp::kHidden;
  } else {
    b.lamp = device.writeProtected ? Lamp::kProtected : Lamp::kPlain;
  }
  return b;
}

ButtonStates ComputeButtonStates(const VolumeState& vs) {
  return ComputeButtonStates(Dos2Capabilities(vs), vs);
}

}  // namespace veltor
