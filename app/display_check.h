// Whether the GUI can start at all.
#pragma once

namespace veltor {

// True when a display answers, tried as GTK tries them: the Wayland
// compositor of WAYLAND_DISPLAY, else the X server of DISPLAY. GTK itself,
// finding none, ends the process with a trap after a flood of warnings.
bool CanOpenDisplay();

}  // namespace veltor
