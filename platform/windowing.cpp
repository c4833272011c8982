/*
 * Keeps windows, their classes and a message queue in fixed static tables, where a window or
 * device context handle is the address of a table slot. A window procedure is reached by resolving
 * the handle to a live slot, then to its class record and the pointer stored there; dispatch,
 * destruction and default handling share that path. Posted messages wait in a ring buffer, while
 * quit and paint are flags from which nextMessage builds a message once the ring is empty. A class
 * must be registered before a window of it can be created.
 */
#include "platform/windowing.h"

#include <cstring>

namespace {

struct ClassRecord {
    bool used;
    char name[64];
    WNDCLASSA fields;
};

struct WindowRecord {
    bool live;
    // Stands in for a queued WM_PAINT, so repeated invalidations merge into one message.
    bool needsPaint;
    int classIndex;
};

// A device context is only a name for its window here; its address is the handle.
struct DeviceContextRecord {
    int windowIndex;
};

ClassRecord Classes[MaxWindowClasses];
WindowRecord Windows[MaxWindows];
DeviceContextRecord DeviceContexts[MaxWindows];

MSG Queue[MessageQueueCapacity];
// The waiting messages are the QueueLength slots from QueueHead on, wrapping at the end of the
// array.
int QueueHead = 0;
int QueueLength = 0;
bool QuitPosted = false;
int QuitCode = 0;

// Frame metrics of a 96 dots-per-inch desktop.
constexpr LONG CaptionHeight = 23;
constexpr LONG MenuHeight = 20;
constexpr LONG SizingFrame = 8;
constexpr LONG DialogFrame = 3;
constexpr LONG ThinBorder = 1;

int findClass(LPCSTR name) {
    if (name == nullptr) return -1;
    for (int i = 0; i < MaxWindowClasses; ++i)
        if (Classes[i].used && std::strcmp(Classes[i].name, name) == 0) return i;
    return -1;
}

LONG frameThickness(DWORD style) {
    if (style & WS_THICKFRAME) return SizingFrame;
    // WS_CAPTION is two bits and contains WS_BORDER, so only the full comparison tells a caption
    // from a plain border.
    if ((style & WS_CAPTION) == WS_CAPTION) return DialogFrame;
    if (style & WS_BORDER) return ThinBorder;
    return 0;
}

LONG topExtra(DWORD style, BOOL menu) {
    return frameThickness(style) + ((style & WS_CAPTION) == WS_CAPTION ? CaptionHeight : 0) +
           (menu ? MenuHeight : 0);
}

} // namespace

void resetWindowing() {
    // Zero bytes mark every slot free; old queue entries may stay, as a length of 0 makes them
    // unreachable.
    std::memset(Classes, 0, sizeof Classes);
    std::memset(Windows, 0, sizeof Windows);
    QueueHead = QueueLength = 0;
    QuitPosted = false;
    QuitCode = 0;
}

ATOM registerWindowClass(const WNDCLASSA& windowClass) {
    if (windowClass.lpszClassName == nullptr || windowClass.lpfnWndProc == nullptr) return 0;
    // A name of 63 characters is the longest accepted, which leaves room for the terminator in the
    // strcpy below.
    if (std::strlen(windowClass.lpszClassName) >= sizeof Classes[0].name) return 0;
    if (findClass(windowClass.lpszClassName) >= 0) return 0;
    for (int i = 0; i < MaxWindowClasses; ++i) {
        if (Classes[i].used) continue;
        Classes[i].used = true;
        std::strcpy(Classes[i].name, windowClass.lpszClassName);
        Classes[i].fields = windowClass;
        // Points the stored class at the record's own copy, so the caller's string need not
        // outlive the call.
        Classes[i].fields.lpszClassName = Classes[i].name;
        return static_cast<ATOM>(0xC000 + i); // class atoms live above 0xC000
    }
    return 0;
}

HWND createWindowRecord(LPCSTR className) {
    const int cls = findClass(className);
    if (cls < 0) return nullptr;
    for (int i = 0; i < MaxWindows; ++i) {
        if (Windows[i].live) continue;
        Windows[i] = {true, false, cls};
        return windowAtIndex(i);
    }
    return nullptr;
}

HWND windowAtIndex(int index) {
    return reinterpret_cast<HWND>(&Windows[index]);
}

int liveWindowIndex(HWND window) {
    // Comparing addresses means a stray handle is never dereferenced.
    for (int i = 0; i < MaxWindows; ++i)
        if (window == windowAtIndex(i)) return Windows[i].live ? i : -1;
    return -1;
}

HBRUSH windowBackground(HWND window) {
    const int i = liveWindowIndex(window);
    return i < 0 ? nullptr : Classes[Windows[i].classIndex].fields.hbrBackground;
}

LRESULT sendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const int i = liveWindowIndex(window);
    if (i < 0) return 0;
    return Classes[Windows[i].classIndex].fields.lpfnWndProc(window, message, wParam, lParam);
}

BOOL destroyWindowRecord(HWND window) {
    const int i = liveWindowIndex(window);
    if (i < 0) return FALSE;
    // Sent while the slot is still live: with the flag cleared first, sendToWindow would return 0
    // without calling the procedure.
    sendToWindow(window, WM_DESTROY, 0, 0);
    Windows[i].live = false;
    return TRUE;
}

HDC deviceContextOf(HWND window) {
    const int i = liveWindowIndex(window);
    if (i < 0) return nullptr;
    DeviceContexts[i].windowIndex = i;
    return reinterpret_cast<HDC>(&DeviceContexts[i]);
}

HWND windowOfDeviceContext(HDC dc) {
    for (int i = 0; i < MaxWindows; ++i)
        if (dc == reinterpret_cast<HDC>(&DeviceContexts[i]))
            return Windows[i].live ? windowAtIndex(i) : nullptr;
    return nullptr;
}

BOOL releaseDeviceContext(HWND window, HDC dc) {
    return window != nullptr && windowOfDeviceContext(dc) == window ? TRUE : FALSE;
}

bool queueHasRoom() {
    return QueueLength < MessageQueueCapacity;
}

bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!queueHasRoom()) return false;
    // First free slot after the waiting ones: head 1020 with 10 waiting gives 1030 % 1024 = 6.
    MSG& slot = Queue[(QueueHead + QueueLength) % MessageQueueCapacity];
    slot = MSG{window, message, wParam, lParam, 0, {0, 0}};
    ++QueueLength;
    return true;
}

void postQuit(int exitCode) {
    // A flag takes no queue slot, so quitting works with a full queue; a second call replaces the
    // exit code.
    QuitPosted = true;
    QuitCode = exitCode;
}

bool nextMessage(MSG& message, bool remove) {
    if (QueueLength > 0) {
        message = Queue[QueueHead];
        if (remove) {
            QueueHead = (QueueHead + 1) % MessageQueueCapacity;
            --QueueLength;
        }
        return true;
    }
    if (QuitPosted) {
        message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(QuitCode), 0, 0, {0, 0}};
        if (remove) QuitPosted = false;
        return true;
    }
    // The lowest marked slot is served first, and its mark stays set even when remove is true.
    for (int i = 0; i < MaxWindows; ++i) {
        if (!Windows[i].live || !Windows[i].needsPaint) continue;
        message = MSG{windowAtIndex(i), WM_PAINT, 0, 0, 0, {0, 0}};
        return true;
    }
    return false;
}

void invalidateWindow(HWND window) {
    const int i = liveWindowIndex(window);
    if (i >= 0) Windows[i].needsPaint = true;
}

bool validateWindow(HWND window) {
    const int i = liveWindowIndex(window);
    if (i < 0 || !Windows[i].needsPaint) return false;
    Windows[i].needsPaint = false;
    return true;
}

LRESULT dispatchToWindow(const MSG& message) {
    return sendToWindow(message.hwnd, message.message, message.wParam, message.lParam);
}

LRESULT defaultWindowHandling(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SYSKEYDOWN:
        // Each stage is sent back through the window procedure, so the program can intercept it
        // before the default acts.
        if (wParam == VK_F4 && (lParam & KeyAltDownBit)) sendToWindow(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are the system's own.
        if ((wParam & 0xFFF0) == SC_CLOSE) sendToWindow(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        // Without this, a procedure that leaves painting to the default would be handed WM_PAINT
        // endlessly.
        validateWindow(window);
        return 0;
    default:
        return 0;
    }
}

// A 640 by 480 client at the origin with a sizing frame, caption and menu becomes left -8, top
// -51, right 648, bottom 488.
void addWindowFrame(RECT& rect, DWORD style, BOOL menu) {
    const LONG side = frameThickness(style);
    rect.left -= side;
    rect.right += side;
    rect.top -= topExtra(style, menu);
    rect.bottom += side;
}

void removeWindowFrame(RECT& rect, DWORD style, BOOL menu) {
    const LONG side = frameThickness(style);
    rect.left += side;
    rect.right -= side;
    rect.top += topExtra(style, menu);
    rect.bottom -= side;
}

uint32_t brushColour(HBRUSH brush) {
    switch (reinterpret_cast<uintptr_t>(brush)) {
    case COLOR_BTNFACE + 1:
        return 0xF0F0F0;
    default:
        return 0x000000;
    }
}
