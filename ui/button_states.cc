#include "ui/button_states.h"

namespace veltor {

ButtonStates ComputeButtonStates(const VolumeState& vs) {
  ButtonStates b;
  const bool writable = vs.Writable();
  b.rename = b.del = b.mkdir = b.import = writable;
  if (!vs.layout.Subdirectories()) b.mkdir = false;
  if (vs.readOnly) {
    b.lamp = Lamp::kHidden;
  } else {
    b.lamp = vs.writeProtected ? Lamp::kProtected : Lamp::kPlain;
  }
  return b;
}

}  // namespace veltor
