// The interactive program: window, main loop, keys and the model file dialog.
#pragma once

// Started as "program [MODEL]". Ends the process; returns only where it cannot run at all.
int runWindowed(int argc, char** argv);
