// The window-manager and GDI calls of the programs, on SDL2. SDL events become the thread's
// messages: keys with their virtual-key codes, the close box as SC_CLOSE, exposure as WM_PAINT.
// Message filters are not offered: the shell always asks for every message of the thread.
#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/display.h"
#include "platform/windowing.h"

namespace {

struct NativeWindow {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    int width, height;
};

NativeWindow Native[MaxWindows];

// The one icon and the one cursor there are; their addresses are the handles.
char ApplicationIcon;
char ArrowCursor;

// The texture holds pixels in the frame buffer's own byte order (blue, green, red, alpha), so a
// frame is copied as it is.
constexpr Uint32 FrameTextureFormat =
    SDL_BYTEORDER == SDL_LIL_ENDIAN ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_BGRA8888;

WPARAM virtualKey(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 'A' + (code - SDL_SCANCODE_A);
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return '1' + (code - SDL_SCANCODE_1);
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return VK_F1 + (code - SDL_SCANCODE_F1);
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (code - SDL_SCANCODE_KP_1);
    switch (code) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_KP_0:
        return VK_NUMPAD0;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return VK_RETURN;
    case SDL_SCANCODE_ESCAPE:
        return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE:
        return VK_BACK;
    case SDL_SCANCODE_TAB:
        return VK_TAB;
    case SDL_SCANCODE_SPACE:
        return VK_SPACE;
    case SDL_SCANCODE_LEFT:
        return VK_LEFT;
    case SDL_SCANCODE_UP:
        return VK_UP;
    case SDL_SCANCODE_RIGHT:
        return VK_RIGHT;
    case SDL_SCANCODE_DOWN:
        return VK_DOWN;
    case SDL_SCANCODE_INSERT:
        return VK_INSERT;
    case SDL_SCANCODE_DELETE:
        return VK_DELETE;
    case SDL_SCANCODE_HOME:
        return VK_HOME;
    case SDL_SCANCODE_END:
        return VK_END;
    case SDL_SCANCODE_PAGEUP:
        return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN:
        return VK_NEXT;
    case SDL_SCANCODE_KP_PLUS:
        return VK_ADD;
    case SDL_SCANCODE_KP_MINUS:
        return VK_SUBTRACT;
    case SDL_SCANCODE_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDL_SCANCODE_KP_DIVIDE:
        return VK_DIVIDE;
    case SDL_SCANCODE_KP_PERIOD:
        return VK_DECIMAL;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return VK_MENU;
    case SDL_SCANCODE_PAUSE:
        return VK_PAUSE;
    case SDL_SCANCODE_CAPSLOCK:
        return VK_CAPITAL;
    default:
        return 0;
    }
}

// The window an event names; events of no known window go to the first live one.
HWND windowOfEvent(Uint32 windowId) {
    HWND first = nullptr;
    for (int i = 0; i < MaxWindows; ++i) {
        if (Native[i].window == nullptr || liveWindowIndex(windowAtIndex(i)) < 0) continue;
        if (SDL_GetWindowID(Native[i].window) == windowId) return windowAtIndex(i);
        if (first == nullptr) first = windowAtIndex(i);
    }
    return first;
}

// Alt combinations, Alt itself and F10 are system keys, as in Windows.
void postKey(const SDL_KeyboardEvent& key) {
    const WPARAM vk = virtualKey(key.keysym.scancode);
    if (vk == 0) return;
    const bool down = key.type == SDL_KEYDOWN;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
    const bool system = alt || vk == VK_F10;
    const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM lParam = 1 | (alt ? KeyAltDownBit : 0);
    if (!down)
        lParam |= KeyWasDownBit | KeyReleasedBit;
    else if (key.repeat)
        lParam |= KeyWasDownBit;
    postMessage(windowOfEvent(key.windowID), message, vk, lParam);
}

void takeEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        postKey(event.key);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            postMessage(windowOfEvent(event.window.windowID), WM_SYSCOMMAND, SC_CLOSE, 0);
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
            invalidateWindow(windowOfEvent(event.window.windowID));
        break;
    default:
        break;
    }
}

void pumpEvents() {
    SDL_Event event;
    while (queueHasRoom() && SDL_PollEvent(&event)) takeEvent(event);
}

// The class background over the whole client area, shown at once.
void paintBackground(HWND window) {
    const int i = liveWindowIndex(window);
    if (i < 0 || Native[i].renderer == nullptr) return;
    const uint32_t colour = brushColour(windowBackground(window));
    SDL_SetRenderDrawColor(Native[i].renderer, colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF, 0xFF);
    SDL_RenderClear(Native[i].renderer);
    SDL_RenderPresent(Native[i].renderer);
}

void destroyNative(NativeWindow& native) {
    if (native.texture != nullptr) SDL_DestroyTexture(native.texture);
    if (native.renderer != nullptr) SDL_DestroyRenderer(native.renderer);
    if (native.window != nullptr) SDL_DestroyWindow(native.window);
    native = {};
}

// An environment variable that is set to nothing counts as not set.
const char* setOrNull(const char* value) {
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// "DISPLAY=:1, WAYLAND_DISPLAY=wayland-0", with the driver first where the user chose one.
void describeDisplays(const char* driver, const char* x11, const char* wayland, char* text,
                      std::size_t size) {
    text[0] = '\0';
    std::size_t used = 0;
    const auto add = [&](const char* name, const char* value) {
        if (value == nullptr || used >= size) return;
        const int n = std::snprintf(text + used, size - used, "%s%s=%s", used > 0 ? ", " : "", name, value);
        if (n > 0) used += static_cast<std::size_t>(n);
    };
    add("SDL_VIDEODRIVER", driver);
    add("DISPLAY", x11);
    add("WAYLAND_DISPLAY", wayland);
    if (x11 == nullptr && wayland == nullptr && used < size)
        std::snprintf(text + used, size - used, ", neither DISPLAY nor WAYLAND_DISPLAY set");
}

// A connection that is neither refused nor answered (a host that drops the packets) would hold
// the program for minutes; after this long it ends with status 1 as if refused.
constexpr int ConnectSeconds = 5;

bool initVideoWithin(int seconds, const char* tried) {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> held(lock);
        if (done.wait_for(held, std::chrono::seconds(seconds), [&] { return finished; })) return;
        std::fprintf(
            stderr,
            "%s: no display can be used (%s): no answer within %d s; --headless renders without one\n",
            program_invocation_name, tried, seconds);
        std::_Exit(1);
    });
    const bool opened = SDL_Init(SDL_INIT_VIDEO) == 0;
    {
        std::lock_guard<std::mutex> held(lock);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    return opened;
}

} // namespace

bool openDisplay(char* reason, std::size_t size) {
    const char* chosenDriver = setOrNull(std::getenv("SDL_VIDEODRIVER"));
    const char* x11 = setOrNull(std::getenv("DISPLAY"));
    const char* wayland = setOrNull(std::getenv("WAYLAND_DISPLAY"));
    if (chosenDriver == nullptr && x11 == nullptr && wayland == nullptr) {
        std::snprintf(reason, size,
                      "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); --headless renders "
                      "without one");
        return false;
    }
    char tried[192];
    describeDisplays(chosenDriver, x11, wayland, tried, sizeof tried);
    // Left to itself SDL falls back to drivers that show nothing on this desktop (off-screen,
    // KMS/DRM), and the main loop then draws into nothing for ever. Only the drivers of the
    // displays named are tried, unless the user chose one; SDL_VIDEODRIVER in the environment
    // overrides this hint.
    if (chosenDriver == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 == nullptr       ? "wayland"
                                          : wayland == nullptr ? "x11"
                                                               : "x11,wayland");
    // Ctrl+C in a terminal ends the program at once, as any signal does; frames are never held back
    // for the screen's refresh, and a texel is a pixel.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const bool opened = initVideoWithin(ConnectSeconds, tried);
    if (!opened) {
        std::snprintf(reason, size, "no display can be used (%s): %s; --headless renders without one", tried,
                      SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool shows =
        driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    if (chosenDriver == nullptr && !shows) {
        std::snprintf(reason, size,
                      "no display can be used (%s): SDL opened the %s driver, which shows no window; "
                      "--headless renders without one",
                      tried, driver != nullptr ? driver : "no");
        SDL_Quit();
        return false;
    }
    std::atexit(SDL_Quit);
    SDL_StopTextInput();
    return true;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    return windowClass != nullptr ? registerWindowClass(*windowClass) : 0;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (rect == nullptr) return FALSE;
    addWindowFrame(*rect, style, menu);
    return TRUE;
}

// The native window is as large as the client area the outer size leaves; it cannot be resized.
HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU menu, HINSTANCE, LPVOID) {
    RECT client = {x, y, x + width, y + height};
    removeWindowFrame(client, style, menu != nullptr);
    const int clientWidth = client.right - client.left;
    const int clientHeight = client.bottom - client.top;
    if (clientWidth <= 0 || clientHeight <= 0) return nullptr;
    NativeWindow native = {};
    native.width = clientWidth;
    native.height = clientHeight;
    native.window = SDL_CreateWindow(windowName != nullptr ? windowName : "", client.left, client.top,
                                     clientWidth, clientHeight, SDL_WINDOW_HIDDEN);
    if (native.window != nullptr) native.renderer = SDL_CreateRenderer(native.window, -1, 0);
    if (native.renderer != nullptr)
        native.texture = SDL_CreateTexture(native.renderer, FrameTextureFormat, SDL_TEXTUREACCESS_STREAMING,
                                           clientWidth, clientHeight);
    HWND window = native.texture != nullptr ? createWindowRecord(className) : nullptr;
    if (window == nullptr) {
        destroyNative(native);
        return nullptr;
    }
    SDL_SetTextureBlendMode(native.texture, SDL_BLENDMODE_NONE);
    Native[liveWindowIndex(window)] = native;
    return window;
}

// The window shows its class background at once: nothing else paints it while the file dialog,
// a process of its own, is open.
BOOL ShowWindow(HWND window, int) {
    const int i = liveWindowIndex(window);
    if (i < 0) return FALSE;
    SDL_ShowWindow(Native[i].window);
    paintBackground(window);
    return FALSE; // it was hidden before
}

HDC GetDC(HWND window) {
    return deviceContextOf(window);
}
int ReleaseDC(HWND window, HDC dc) {
    return releaseDeviceContext(window, dc);
}

BOOL DestroyWindow(HWND window) {
    const int i = liveWindowIndex(window);
    if (i < 0) return FALSE;
    destroyWindowRecord(window);
    destroyNative(Native[i]);
    return TRUE;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    return instance == nullptr && name == IDI_APPLICATION ? reinterpret_cast<HICON>(&ApplicationIcon)
                                                          : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    return instance == nullptr && name == IDC_ARROW ? reinterpret_cast<HCURSOR>(&ArrowCursor) : nullptr;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr || window != nullptr || filterMin != 0 || filterMax != 0) return FALSE;
    pumpEvents();
    return nextMessage(*message, (removeFlags & 1) != 0) ? TRUE : FALSE; // PM_REMOVE is 1
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr || window != nullptr || filterMin != 0 || filterMax != 0) return -1;
    for (;;) {
        pumpEvents();
        if (nextMessage(*message, true)) return message->message == WM_QUIT ? FALSE : TRUE;
        SDL_Event event;
        if (SDL_WaitEvent(&event)) takeEvent(event);
    }
}

// This layer makes no character messages: nothing in the program reads them.
BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
    return message != nullptr ? dispatchToWindow(*message) : 0;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) paintBackground(window);
    return defaultWindowHandling(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    postQuit(exitCode);
}

// The whole client area is repainted, and always with its background.
BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
    if (liveWindowIndex(window) < 0) return FALSE;
    invalidateWindow(window);
    return TRUE;
}

// No caption of its own gives the system's default title.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT) {
    const int i = liveWindowIndex(owner);
    SDL_Window* parent = i >= 0 ? Native[i].window : nullptr;
    return SDL_ShowSimpleMessageBox(0, caption != nullptr ? caption : "Error", text != nullptr ? text : "",
                                    parent) == 0
               ? IDOK
               : 0;
}

// Only the one-to-one copy of a whole top-down 32-bit image of the client area's size is offered.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
    const int i = liveWindowIndex(windowOfDeviceContext(dc));
    if (i < 0 || bits == nullptr || info == nullptr || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
    const NativeWindow& native = Native[i];
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const bool wholeClientArea = xDest == 0 && yDest == 0 && xSrc == 0 && ySrc == 0 &&
                                 destWidth == native.width && srcWidth == native.width &&
                                 destHeight == native.height && srcHeight == native.height;
    const bool topDown32 = header.biSize >= 40 && header.biWidth == native.width &&
                           header.biHeight == -native.height && header.biPlanes == 1 &&
                           header.biBitCount == 32 && header.biCompression == BI_RGB;
    if (!wholeClientArea || !topDown32) return 0;
    SDL_UpdateTexture(native.texture, nullptr, bits, native.width * 4);
    SDL_RenderCopy(native.renderer, native.texture, nullptr, nullptr);
    SDL_RenderPresent(native.renderer);
    return native.height;
}
