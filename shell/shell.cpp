#include "shell/shell.h"

#include <cstdio>

#include "frame/frame.h"
#include "model/mesh.h"
#ifndef _WIN32
#include "platform/display.h" // Windows always has its desktop
#endif
#include "shell/startup.h"

namespace {

HWND MainWindow;
HDC MainDeviceContext;
BITMAPINFO FrameDescription;
MSG Message; // its wParam is the exit code: 0 until a message has been read
char FileName[MAX_PATH];
// A model named on the command line takes the dialog's place. A script started the program
// then, so a refused model ends it with status 2 where a model chosen in the dialog ends it with 0.
const char* CommandLineModel;
UINT RefusalExitCode;

constexpr char ErrorMessage[] = "Not an 3ds file or read error.";
// Description and pattern of each filter, each zero-terminated; the literal's own zero ends the list.
constexpr char ModelFilter[] = "3ds objects (*.3ds)\0*.3ds\0All files (*.*)\0*.*\0";

[[noreturn]] void endProcess(UINT exitCode) {
    ReleaseDC(MainWindow, MainDeviceContext);
    DestroyWindow(MainWindow);
    ExitProcess(exitCode);
}

[[noreturn]] void refuseModel(const char* message) {
    MessageBoxA(MainWindow, message, nullptr, MB_OK);
    endProcess(RefusalExitCode);
}

// Returns only with the whole file in ModelFile and its first word the 3DS main chunk id.
void loadModelFile() {
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = 76;
    dialog.lpstrFilter = ModelFilter;
    dialog.nFilterIndex = 0;
    dialog.lpstrFile = FileName;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    const char* name = CommandLineModel;
    if (name == nullptr) {
        if (!GetOpenFileNameA(&dialog)) endProcess(0);
        name = FileName;
    }

    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) refuseModel(ErrorMessage);
    const DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE) {
        CloseHandle(file);
        refuseModel(ErrorMessage);
    }
    HANDLE heap = GetProcessHeap();
    auto* block = static_cast<uint8_t*>(HeapAlloc(heap, 0, size));
    // A block that cannot be allocated fails like a read, but nothing is read into it or freed.
    if (block == nullptr) {
        CloseHandle(file);
        refuseModel(ErrorMessage);
    }
    DWORD bytesRead = 0; // a successful read is taken as complete
    if (!ReadFile(file, block, size, &bytesRead, nullptr)) {
        HeapFree(heap, 0, block);
        CloseHandle(file);
        refuseModel(ErrorMessage);
    }
    CloseHandle(file);
    // The id is a little-endian word; a file shorter than two bytes cannot hold it.
    if (size < 2 || (block[0] | block[1] << 8) != 0x4D4D) {
        HeapFree(heap, 0, block);
        refuseModel(ErrorMessage);
    }
    ModelFile = {block, size};
    InvalidateRect(MainWindow, nullptr, TRUE);
}

} // namespace

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_SPACE:
            nextRenderMode();
            break;
        case VK_TAB:
            applyNewLightSet();
            break;
        case VK_F1:
            toggleTrail();
            break;
        case VK_ADD:
            zoomIn();
            break;
        case VK_SUBTRACT:
            zoomOut();
            break;
        case VK_ESCAPE:
            PostQuitMessage(0);
            break;
        default:
            break;
        }
        return 0; // every key-down stops here, never in the default handling
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

int runWindowed(int argc, char** argv) {
    CommandLineModel = argc == 2 ? argv[1] : nullptr;
    RefusalExitCode = argc == 2 ? 2 : 0;
    Message = {};
    FileName[0] = '\0';
#ifndef _WIN32
    char reason[256];
    if (!openDisplay(reason, sizeof reason)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], reason);
        return 1;
    }
#endif

    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{COLOR_BTNFACE + 1});
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = "facetlab";

    // Negative height: rows are stored top row first, as in FrameBuffer.
    FrameDescription.bmiHeader = {40, FrameWidth, -FrameHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};

    RECT outer = {0, 0, FrameWidth, FrameHeight};
    AdjustWindowRect(&outer, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE);
    RegisterClassA(&windowClass);
    MainWindow = CreateWindowExA(0, "facetlab", "Lumenforge", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                                 outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                 nullptr, nullptr);
    if (MainWindow == nullptr) {
        std::fprintf(stderr, "%s: the window cannot be created\n", argv[0]);
        return 1;
    }
    MainDeviceContext = GetDC(MainWindow);
    ShowWindow(MainWindow, SW_SHOW);
    ZoomScale = 225.0f;
    loadModelFile();
    const MeshReadResult mesh = prepareModelAndTables();
    if (mesh.status != MeshStatus::Ok) {
        char reasonText[160];
        char message[200];
        std::snprintf(message, sizeof message, "This model cannot be shown: %s.",
                      describeMeshStatus(mesh, reasonText, sizeof reasonText));
        refuseModel(message);
    }

    for (;;) {
        drawFrame();
#ifndef FACETLAB_HELD_SPIN // a test-only build holds the spin, so that a screenshot shows a known state
        RotationStep = (RotationStep + 1) & 255;
#endif
        StretchDIBits(MainDeviceContext, 0, 0, FrameWidth, FrameHeight, 0, 0, FrameWidth, FrameHeight,
                      FrameBuffer, &FrameDescription, DIB_RGB_COLORS, SRCCOPY);
        Sleep(1);
        if (!PeekMessageA(&Message, nullptr, 0, 0, PM_NOREMOVE)) continue;
        if (!GetMessageA(&Message, nullptr, 0, 0)) break; // WM_QUIT
        TranslateMessage(&Message);
        DispatchMessageA(&Message);
    }
    endProcess(static_cast<UINT>(Message.wParam));
}
