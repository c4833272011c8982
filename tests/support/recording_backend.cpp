/*
 * Implements the Win32 calls a test program makes so that they run without a real desktop and
 * leave a record. A call typically appends its name and arguments to Calls, does its work through
 * the windowing or posix helpers or a scripted failure, then stores its result in the same entry.
 * Script decides which calls fail, which messages arrive and after how many presented frames. The
 * process heap and files are real, and the live ones are tracked so that tests can count leaks and
 * a reset can release them. A test resets the recording, fills Script, calls runRecordedProgram
 * and then reads Calls.
 */
#include "tests/support/recording_backend.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "frame/frame.h"
#include "lighting/lights.h"
#include "model/mesh.h"
#include "platform/display.h"
#include "platform/file_chooser.h"
#include "platform/posix_kernel.h"
#include "platform/windowing.h"
#include "shell/program.h"
#include "shell/shell.h"
#include "tests/support/sample_scene.h"

RecordingScript Script;
std::vector<RecordedCall> Calls;

namespace {

// Both are thrown out of a message call, through the program's own loop, to runRecordedProgram;
// without them a loop that does not end would hang the test run.
struct RunawayLoop {};
struct WouldBlock {};

// Blocks handed out by HeapAlloc and not yet freed; membership decides whether HeapFree and
// resetRecording may release a block.
std::set<void*> HeapBlocks;
std::set<HANDLE> FileHandles;
// Counts StretchDIBits calls; it is the clock for scripted messages and for the frame limit.
int FramesPresented = 0;
// Index in Script.messages of the first message not yet posted.
std::size_t NextScripted = 0;
HWND MainWindow = nullptr;
std::string OpenedPath; // the file CreateFileA opened last
// Set by each GetOpenFileNameA call and read back by CommDlgExtendedError.
DWORD DialogError = 0;

uintptr_t value(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

std::string textOf(LPCSTR s) {
    return s != nullptr ? s : "";
}

// Appends the call and returns its index: nested calls made while it runs come after it.
std::size_t record(const char* name, std::vector<uintptr_t> args, LPCSTR text = nullptr,
                   LPCSTR text2 = nullptr) {
    RecordedCall call;
    call.name = name;
    call.args = std::move(args);
    call.text = textOf(text);
    call.text2 = textOf(text2);
    // A snapshot of the view at the moment of the call, since later input changes these globals.
    call.view = {RenderMode, TrailEnabled, RotationStep, std::bit_cast<uint32_t>(ZoomScale)};
    Calls.push_back(std::move(call));
    // Callers keep this index, not a reference: a nested call can grow Calls and move its entries.
    return Calls.size() - 1;
}

// Stores the result in the call's entry and passes it on unchanged, so it can wrap a return
// expression. A call that throws does not get here, and its entry keeps the result it started
// with.
template <typename T>
T returning(std::size_t index, T result) {
    if constexpr (std::is_pointer_v<T>)
        Calls[index].result = reinterpret_cast<uintptr_t>(result);
    else
        Calls[index].result = static_cast<uintptr_t>(result);
    return result;
}

// Scripted messages whose time has come join the queue.
void deliverScripted() {
    // Stops at the first message not yet due, so the script must list messages in order of
    // afterFrames. With 0, 2, 1 the third waits for frame 2 as well. A message with afterFrames 0
    // is due before any frame.
    while (NextScripted < Script.messages.size() &&
           Script.messages[NextScripted].afterFrames <= FramesPresented) {
        const ScriptedMessage& m = Script.messages[NextScripted++];
        postMessage(MainWindow, m.message, m.wParam, m.lParam);
    }
}

// Copies a list of nul-terminated strings closed by an empty one, with its inner nuls. For
// "A\0*.a\0\0" p moves from 0 to 2 to 6, where it finds the closing nul, and 7 bytes are kept. A
// null filter gives an empty string.
std::string filterList(LPCSTR filter) {
    std::string list;
    if (filter == nullptr) return list;
    const char* p = filter;
    while (*p != '\0') p += std::strlen(p) + 1;
    return std::string(filter, p + 1);
}

} // namespace

// Releases what the last run left and returns the script, the record and the program's globals to
// their starting state. It runs both before and after a RecordingTest, so it must work when there
// is nothing to release.
void resetRecording() {
    Calls.clear();
    Script = RecordingScript{};
    resetWindowing();
    // ModelFile's block stays allocated for a program's life; a test ends that life here.
    if (ModelFile.data != nullptr && !HeapBlocks.count(const_cast<uint8_t*>(ModelFile.data)))
        std::free(const_cast<uint8_t*>(ModelFile.data));
    // The ModelFile check above needs HeapBlocks still filled: a block in the set is freed here,
    // and freeing it there too would be a double free.
    for (void* block : HeapBlocks) posix::heapFree(block);
    for (HANDLE file : FileHandles) posix::closeHandle(file);
    HeapBlocks.clear();
    FileHandles.clear();
    // Cleared so that the next reset does not free the same block again.
    ModelFile = {nullptr, 0};
    FramesPresented = 0;
    NextScripted = 0;
    MainWindow = nullptr;
    OpenedPath.clear();
    DialogError = 0;
    // Comes after the frees and closes, so that no error they may leave carries over into the next
    // test.
    posix::setLastError(0);
    resetView();
    resetLightSet();
}

// Returns the program's status, or the code given to ExitProcess, or -1 with a test failure if the
// loop ran away or would block. It does not reset anything, so Script can be set before it and
// Calls read after it.
int runRecordedProgram(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"facetlab"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into words, which must not change from here until the program returns.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    try {
        const int status = runProgram(static_cast<int>(words.size()), argv.data());
        return status;
    } catch (const ProcessExit& exit) {
        return static_cast<int>(exit.code);
    } catch (const RunawayLoop&) {
        ADD_FAILURE() << "the main loop still ran after " << Script.frameLimit << " frames";
    } catch (const WouldBlock&) {
        ADD_FAILURE() << "GetMessageA was called with no message waiting: it would block";
    }
    return -1;
}

std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const RecordedCall& c : Calls) names.push_back(c.name);
    return names;
}

// The pointers lead into Calls, so they hold only until the next recorded call or reset.
std::vector<const RecordedCall*> callsNamed(const std::string& name) {
    std::vector<const RecordedCall*> found;
    for (const RecordedCall& c : Calls)
        if (c.name == name) found.push_back(&c);
    return found;
}

int liveHeapBlocks() {
    return static_cast<int>(HeapBlocks.size());
}
int openFileHandles() {
    return static_cast<int>(FileHandles.size());
}

// Writes the reason, cut to size, only on failure; on success the buffer is left as it was.
bool openDisplay(char* reason, std::size_t size) {
    if (!Script.displayAvailable) std::snprintf(reason, size, "no display in this test");
    return Script.displayAvailable;
}

// Window manager and GDI.

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    const std::size_t i = record("RegisterClassA", {value(windowClass)}, windowClass->lpszClassName);
    Calls[i].windowClass = *windowClass;
    return returning(i, registerWindowClass(*windowClass));
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // The casts sign-extend negative ints, so a test must compare such an argument with the same
    // uintptr_t cast.
    const std::size_t i = record("CreateWindowExA",
                                 {exStyle, value(className), value(windowName), style, uintptr_t(x),
                                  uintptr_t(y), uintptr_t(width), uintptr_t(height), value(parent),
                                  value(menu), value(instance), value(param)},
                                 className, windowName);
    MainWindow = Script.windowCreationFails ? nullptr : createWindowRecord(className);
    return returning(i, MainWindow);
}

// Uneven frame sizes, so that a test sees which sides the program reads.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    // Keeps the rectangle before and after the change. A client area of 0, 0, 640, 480 becomes -5,
    // -31, 647, 489, which is 652 by 520.
    const std::size_t i = record("AdjustWindowRect", {value(rect), style, uintptr_t(menu)});
    Calls[i].rectIn = *rect;
    rect->left -= 5;
    rect->top -= 31;
    rect->right += 7;
    rect->bottom += 9;
    Calls[i].rectOut = *rect;
    return returning(i, TRUE);
}

BOOL ShowWindow(HWND window, int command) {
    const std::size_t i = record("ShowWindow", {value(window), uintptr_t(command)});
    // Invalidates the window whatever the command is, a hide included.
    invalidateWindow(window);
    return returning(i, FALSE);
}

HDC GetDC(HWND window) {
    return returning(record("GetDC", {value(window)}), deviceContextOf(window));
}

int ReleaseDC(HWND window, HDC dc) {
    return returning(record("ReleaseDC", {value(window), value(dc)}), int(releaseDeviceContext(window, dc)));
}

BOOL DestroyWindow(HWND window) {
    const std::size_t i = record("DestroyWindow", {value(window)});
    return returning(i, destroyWindowRecord(window));
}

// A fixed non-null value, different from the cursor's, so a test can tell the two handles apart.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    return returning(record("LoadIconA", {value(instance), value(name)}), reinterpret_cast<HICON>(0x10011));
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    return returning(record("LoadCursorA", {value(instance), value(name)}),
                     reinterpret_cast<HCURSOR>(0x10013));
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    const std::size_t i =
        record("PeekMessageA", {value(message), value(window), filterMin, filterMax, removeFlags});
    // Thrown only once the limit is passed: with a limit of 3 the loop goes on after 3 frames and
    // ends at the first peek after the fourth.
    if (FramesPresented > Script.frameLimit) throw RunawayLoop{};
    deliverScripted();
    // Bit 0 of the flags is PM_REMOVE; without it the message stays queued for the next call. The
    // window and filter arguments are recorded but do not select messages.
    const bool waiting = nextMessage(*message, (removeFlags & 1) != 0);
    if (waiting) Calls[i].message = *message;
    return returning(i, waiting ? TRUE : FALSE);
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    const std::size_t i = record("GetMessageA", {value(message), value(window), filterMin, filterMax});
    deliverScripted();
    // No frame is presented while the program waits here, so a message scripted for a later frame
    // could not come due and the wait would have no end.
    if (!nextMessage(*message, true)) throw WouldBlock{};
    Calls[i].message = *message;
    return returning(i, message->message == WM_QUIT ? FALSE : TRUE);
}

BOOL TranslateMessage(const MSG* message) {
    const std::size_t i = record("TranslateMessage", {value(message)});
    Calls[i].message = *message;
    return returning(i, FALSE);
}

LRESULT DispatchMessageA(const MSG* message) {
    const std::size_t i = record("DispatchMessageA", {value(message)});
    // Stored before the dispatch, because the window procedure may make recorded calls of its own;
    // i still names this entry afterwards.
    Calls[i].message = *message;
    return returning(i, dispatchToWindow(*message));
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const std::size_t i = record("DefWindowProcA", {value(window), message, wParam, uintptr_t(lParam)});
    return returning(i, defaultWindowHandling(window, message, wParam, lParam));
}

void PostQuitMessage(int exitCode) {
    record("PostQuitMessage", {uintptr_t(exitCode)});
    postQuit(exitCode);
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    const std::size_t i = record("InvalidateRect", {value(window), value(rect), uintptr_t(erase)});
    // A window that is not live gives FALSE and is not invalidated; the rectangle is recorded but
    // does not limit the invalidation.
    const bool live = liveWindowIndex(window) >= 0;
    if (live) invalidateWindow(window);
    return returning(i, live ? TRUE : FALSE);
}

// Answers at once with IDOK; text and caption are copied, so they can be read after the program's
// buffers are gone.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return returning(record("MessageBoxA", {value(owner), value(text), value(caption), type}, text, caption),
                     IDOK);
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
    const std::size_t i =
        record("StretchDIBits", {value(dc), uintptr_t(xDest), uintptr_t(yDest), uintptr_t(destWidth),
                                 uintptr_t(destHeight), uintptr_t(xSrc), uintptr_t(ySrc), uintptr_t(srcWidth),
                                 uintptr_t(srcHeight), value(bits), value(info), usage, rop});
    Calls[i].bitmap = info->bmiHeader;
    // Counted even if the device context is unknown and the call returns 0, so a loop with a bad
    // context still reaches the frame limit.
    ++FramesPresented;
    return returning(i, windowOfDeviceContext(dc) != nullptr ? srcHeight : 0);
}

// Common dialogs: the scripted answer goes through the same acceptance as a chooser's.

BOOL GetOpenFileNameA(OPENFILENAMEA* description) {
    const std::size_t i = record("GetOpenFileNameA", {value(description)});
    Calls[i].openFile = *description;
    // Taken before takeChosenPath runs, so it shows what the program put in the buffer beforehand.
    Calls[i].text = textOf(description->lpstrFile);
    Calls[i].filter = filterList(description->lpstrFilter);
    // A cancel and a failure both return FALSE; this code, zero for a cancel, is how the program
    // tells them apart. If both are scripted, the failure code is set.
    DialogError = Script.dialogFails ? CDERR_DIALOGFAILURE : 0;
    if (Script.dialogCancels || Script.dialogFails) return returning(i, FALSE);
    return returning(i, takeChosenPath(Script.chosenPath + "\n", *description) ? TRUE : FALSE);
}

DWORD CommDlgExtendedError() {
    return returning(record("CommDlgExtendedError", {}), DialogError);
}

// Kernel: real files and blocks, unless the script makes a call fail.

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    return returning(record("GetModuleHandleA", {value(moduleName)}), reinterpret_cast<HMODULE>(0x400000));
}

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                   DWORD creation, DWORD flags, HANDLE templateFile) {
    const std::size_t i =
        record("CreateFileA",
               {value(fileName), access, shareMode, value(security), creation, flags, value(templateFile)},
               fileName);
    if (Script.openFails) {
        posix::setLastError(EACCES);
        return returning(i, INVALID_HANDLE_VALUE);
    }
    HANDLE file = posix::createFile(fileName, access, creation);
    // A failed open is not tracked, so openFileHandles counts real handles only.
    if (file != INVALID_HANDLE_VALUE) FileHandles.insert(file);
    OpenedPath = textOf(fileName);
    return returning(i, file);
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    const std::size_t i = record("GetFileSize", {value(file), value(sizeHigh)});
    if (Script.sizeFails) {
        posix::setLastError(EIO);
        return returning(i, INVALID_FILE_SIZE);
    }
    const DWORD size = posix::fileSize(file, sizeHigh);
    // Cuts the last byte off the file on disk after its size was read: a 100-byte file reports 100
    // and has 99 left to read. The test for zero keeps size - 1 from wrapping round.
    if (Script.fileShrinks && size > 0) {
        EXPECT_EQ(::truncate(OpenedPath.c_str(), size - 1), 0);
    }
    return returning(i, size);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped) {
    const std::size_t i =
        record("ReadFile", {value(file), value(buffer), bytesToRead, value(bytesRead), value(overlapped)});
    // This call is already in Calls, so a count above 1 means it is not the first read since the
    // reset, whichever file that was on.
    const bool later = std::count_if(Calls.begin(), Calls.end(),
                                     [](const RecordedCall& c) { return c.name == "ReadFile"; }) > 1;
    if (Script.readFails || (Script.laterReadsFail && later)) {
        posix::setLastError(EIO);
        return returning(i, FALSE);
    }
    return returning(i, posix::readFile(file, buffer, bytesToRead, bytesRead));
}

DWORD GetLastError() {
    return returning(record("GetLastError", {}), posix::lastError());
}

BOOL CloseHandle(HANDLE object) {
    const std::size_t i = record("CloseHandle", {value(object)});
    // A handle that is unknown or already closed returns FALSE and does not reach
    // posix::closeHandle.
    if (FileHandles.erase(object) == 0) return returning(i, FALSE);
    return returning(i, posix::closeHandle(object));
}

HANDLE GetProcessHeap() {
    return returning(record("GetProcessHeap", {}), posix::processHeap());
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    const std::size_t i = record("HeapAlloc", {value(heap), flags, bytes});
    void* block = Script.allocFails ? nullptr : posix::heapAlloc(bytes);
    // A failed allocation is not tracked, so liveHeapBlocks counts real blocks only.
    if (block != nullptr) HeapBlocks.insert(block);
    return returning(i, block);
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    const std::size_t i = record("HeapFree", {value(heap), flags, value(block)});
    // A null, foreign or already freed block is not in the set and returns FALSE, so a second free
    // in the program shows up as a result and not as a crash.
    if (HeapBlocks.erase(block) == 0) return returning(i, FALSE);
    return returning(i, posix::heapFree(block));
}

void Sleep(DWORD milliseconds) {
    // Recorded without waiting, so tests do not spend the program's idle time.
    record("Sleep", {milliseconds});
}

void ExitProcess(UINT exitCode) {
    record("ExitProcess", {exitCode});
    // Unwinds to runRecordedProgram in place of ending the test process; like the real call, it
    // does not return to its caller.
    throw ProcessExit{exitCode};
}

std::vector<std::string> callNamesAfter(const std::string& name) {
    std::vector<std::string> names;
    bool seen = false;
    for (const RecordedCall& c : Calls) {
        // The name is pushed before seen is updated, which leaves out the first match itself but
        // keeps later ones: for A, B, A, C and the name A the result is B, A, C. Without a match
        // it is empty.
        if (seen) names.push_back(c.name);
        seen = seen || c.name == name;
    }
    return names;
}

void RecordingTest::SetUp() {
    resetRecording();
    std::string pattern = ::testing::TempDir() + "facetlab-shell-XXXXXX";
    // mkdtemp replaces the X characters in place, so the directory's name is known only after this
    // call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
}

void RecordingTest::TearDown() {
    // Closes files the program left open before their directory is removed.
    resetRecording();
    std::filesystem::remove_all(directory_);
}

std::string RecordingTest::writeFile(const std::string& name, const std::string& bytes) {
    const std::string path = directory_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete when its
    // path is returned. Binary mode keeps the bytes unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Reads the first CreateWindowExA entry, so it still gives the handle after the window is
// destroyed; it is null if creation failed or was not tried.
HWND RecordingTest::mainWindow() const {
    const auto created = callsNamed("CreateWindowExA");
    return created.empty() ? nullptr : reinterpret_cast<HWND>(created[0]->result);
}

HDC RecordingTest::mainDeviceContext() const {
    const auto got = callsNamed("GetDC");
    return got.empty() ? nullptr : reinterpret_cast<HDC>(got[0]->result);
}
