// Whether the image file still holds what the volume was mounted from:
// another program that takes no lock (an emulator, a second tool) may have
// written to it since, and a change saved from the old buffers would undo
// that program's work.
#pragma once

#include "fs/dos2/volume_state.h"

namespace veltor {

enum class ImageSinceMount {
  kAsMounted,   // the VTOC and the current directory hold what the buffers hold
  kChanged,     // at least one byte of them differs
  kUnreadable,  // one of their sectors can't be read (the file was cut short)
};

// Reads the VTOC and the current directory again as the mount reads them
// and compares them with vtocBuffer and dirBuffer. The reads bypass the
// sector transfers: a failed one here is no failure of the run's stream.
ImageSinceMount CompareImageWithMount(const VolumeState& vs);

}  // namespace veltor
