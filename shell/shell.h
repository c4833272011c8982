// The interactive program: window, main loop, keys and the model file dialog.
#pragma once

#include "platform/win32.h"

// argv is "program [MODEL]", from a checked command line. Ends the process through ExitProcess;
// returns (the exit status) only where it cannot run at all: no display (Linux), no window.
int runWindowed(int argc, char** argv);

// The main window's procedure: the keys change the view state between frames.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
