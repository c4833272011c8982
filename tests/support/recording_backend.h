// The window, dialog and kernel calls as the tests see them: every call is recorded with its
// arguments, messages, dialog answers and file or heap failures are played from a script, files
// are real (through the POSIX layer) unless a failure is scripted, and ExitProcess returns to the
// test as a ProcessExit exception.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

// The view state when a call was made.
struct ViewSnapshot {
    uint8_t renderMode;
    uint8_t trailEnabled;
    int32_t rotationStep;
    uint32_t zoomBits;
};

struct RecordedCall {
    std::string name;
    std::vector<uintptr_t> args; // every argument in order, pointers as their values
    uintptr_t result = 0;
    std::string text;  // the first string argument (class name, file name, message text)
    std::string text2; // the second (window caption)
    ViewSnapshot view{};
    WNDCLASSA windowClass{};
    RECT rectIn{}, rectOut{}; // AdjustWindowRect's rectangle before and after
    BITMAPINFOHEADER bitmap{};
    OPENFILENAMEA openFile{};
    std::string filter; // the filter list up to and including its closing empty string
    MSG message{};      // the message taken or dispatched
};

struct ScriptedMessage {
    int afterFrames; // waiting from the moment this many frames have been presented
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct RecordingScript {
    bool displayAvailable = true;
    bool windowCreationFails = false;
    bool dialogCancels = false;
    bool dialogFails = false; // the dialog cannot be shown: FALSE, and CommDlgExtendedError non-zero
    std::string chosenPath;   // the dialog's answer, as a chooser prints it
    // A scripted failure of a file call leaves its error for GetLastError: EACCES for the open,
    // EIO for the size and the read.
    bool openFails = false, sizeFails = false, allocFails = false, readFails = false;
    bool laterReadsFail = false;           // every read after the first fails
    bool fileShrinks = false;              // the file loses its last byte right after its size is taken
    std::vector<ScriptedMessage> messages; // sent to the main window
    int frameLimit = 1000;                 // a loop still running after this many frames fails the test
};

struct ProcessExit {
    UINT code;
};

extern RecordingScript Script;
extern std::vector<RecordedCall> Calls;

// Forgets the calls and the script and every window; frees the heap blocks and closes the files
// the program left (ModelFile included); the view state and the light set take their start values.
void resetRecording();
// Runs "facetlab [args...]" on the recording layer to its end; the exit code, or -1 where it
// ran away or returned (both fail the test).
int runRecordedProgram(const std::vector<std::string>& args = {});

std::vector<std::string> callNames();
// Every call of that name, in order.
std::vector<const RecordedCall*> callsNamed(const std::string& name);
int liveHeapBlocks();
int openFileHandles();
// Names of the calls after the first call of that name, in order.
std::vector<std::string> callNamesAfter(const std::string& name);

// A test of the window program: the recording is reset around it, and files it writes live in
// a directory of its own.
class RecordingTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the bytes to a file of that name in the test's directory; returns its path.
    std::string writeFile(const std::string& name, const std::string& bytes);
    // The main window and its device context as the program got them.
    HWND mainWindow() const;
    HDC mainDeviceContext() const;

  private:
    std::string directory_;
};
