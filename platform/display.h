// What the window layer needs before the first window call, beyond the Windows calls themselves.
#pragma once

#include <cstddef>

// Connects to the display. False, with a reason, where no window can be shown at all.
bool openDisplay(char* reason, std::size_t size);
