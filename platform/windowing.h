// Window bookkeeping shared by both implementations of the window calls: the registered classes,
// the windows and their device contexts, the thread's message queue and the default handling.
// The implementations add only what is their own (a native window, or the recording).
#pragma once

#include "platform/win32.h"

inline constexpr int MaxWindowClasses = 4;
inline constexpr int MaxWindows = 4;
// Posted messages beyond this many are dropped until the program takes some.
inline constexpr int MessageQueueCapacity = 1024;

// Forgets every class, window and queued message (a test starts from nothing).
void resetWindowing();

ATOM registerWindowClass(const WNDCLASSA& windowClass);
// A new window of a registered class, or nullptr where the class is not registered or no slot is free.
HWND createWindowRecord(LPCSTR className);
// Slot of a live window, -1 for anything else (nullptr, destroyed windows, stray values).
int liveWindowIndex(HWND window);
HWND windowAtIndex(int index);
// Background brush of the window's class.
HBRUSH windowBackground(HWND window);
// Sends WM_DESTROY to the window procedure, then the window is gone. FALSE where it was not live.
BOOL destroyWindowRecord(HWND window);
// Calls the window procedure directly, as a sent message does; 0 for a window that is not live.
LRESULT sendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// One device context per window, valid while the window lives.
HDC deviceContextOf(HWND window);
HWND windowOfDeviceContext(HDC dc);
BOOL releaseDeviceContext(HWND window, HDC dc);

// The queue. Posted messages come first, then WM_QUIT once PostQuitMessage was called, then
// WM_PAINT for a window whose client area is marked for repainting.
bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void postQuit(int exitCode);
bool queueHasRoom();
// Fills message with the next one; removes it where remove is set (WM_PAINT stays until the
// window is painted). False where nothing is waiting.
bool nextMessage(MSG& message, bool remove);
void invalidateWindow(HWND window);
// Clears the repaint mark; true where it was set.
bool validateWindow(HWND window);

// DispatchMessageA's work: the message goes to its window's procedure; 0 where there is none.
LRESULT dispatchToWindow(const MSG& message);
// DefWindowProcA's work: Alt+F4 becomes SC_CLOSE, SC_CLOSE becomes WM_CLOSE, WM_CLOSE destroys
// the window (through DestroyWindow), WM_PAINT marks the window painted; the rest is answered 0.
LRESULT defaultWindowHandling(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Outer rectangle of a window with this style around the given client rectangle, and back.
// Caption and frame sizes are those of the classic 96 dots-per-inch metrics.
void addWindowFrame(RECT& rect, DWORD style, BOOL menu);
void removeWindowFrame(RECT& rect, DWORD style, BOOL menu);
// RGB colour of a system-colour brush (COLOR_* + 1); black for any other brush.
uint32_t brushColour(HBRUSH brush);
