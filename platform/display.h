// What the window layer needs before the first window call, beyond the Windows calls themselves.
#pragma once

#include <cstddef>

// Connects to the X11 or Wayland display that DISPLAY or WAYLAND_DISPLAY names (or through the
// driver SDL_VIDEODRIVER chooses). False, with a reason naming what was tried, where no window
// can be shown on this desktop; a display that never answers ends the process with status 1.
bool openDisplay(char* reason, std::size_t size);
