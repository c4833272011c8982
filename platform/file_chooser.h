// The open-file dialog on Linux: the desktop's own file chooser (zenity, or kdialog on KDE)
// started as a child process with a fixed argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

enum class FileChooser { None, Zenity, Kdialog };

// kdialog where the desktop is KDE and it is installed, else zenity, else kdialog, else none.
FileChooser findFileChooser();
// Program name first. Each filter pair of the list (description and ';'-separated patterns,
// each zero-terminated, the list ended by an empty string) becomes one filter of the chooser,
// the first being the initial one; patterns match without regard to case, and "*.*" matches
// every file, as they do in the Windows dialog.
std::vector<std::string> fileChooserArguments(FileChooser chooser, LPCSTR filter);
// The chooser's answer, a path and a newline, into the description's file buffer with the
// offsets of the name and extension. False, and the buffer untouched, where there is no path
// or it does not fit the buffer with its terminator.
bool takeChosenPath(const std::string& answer, OPENFILENAMEA& description);
// GetOpenFileNameA: TRUE with the path in the buffer, or FALSE where the user cancelled (the
// chooser ended with status 1), the chooser failed or none is installed. A failure passes the
// chooser's own standard error on and adds one line saying what failed; a cancel says nothing.
BOOL runFileChooser(OPENFILENAMEA& description);
// CommDlgExtendedError: 0 after a choice or a cancel, else why the last run failed
// (CDERR_DIALOGFAILURE, or FNERR_BUFFERTOOSMALL for a path too long for the buffer).
DWORD lastFileChooserError();
