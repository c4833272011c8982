#include "shell/shell.h"

#include <cstdio>
#include <cstring>

#include "frame/frame.h"
#include "model/mesh.h"
#ifndef _WIN32
#include "platform/display.h" // Windows always has its desktop
#endif
#include "scene/model_file.h"
#include "scene/scene.h"
#include "shell/frame_rate.h"
#include "shell/output_file.h"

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
const char* ProgramName;
const char* ModelName; // the model as named on the command line or chosen in the dialog

constexpr char ErrorMessage[] = "Not an 3ds file or read error.";
// Description and pattern of each filter, each zero-terminated; the literal's own zero ends the list.
constexpr char ModelFilter[] = "3ds objects (*.3ds)\0*.3ds\0All files (*.*)\0*.*\0";

[[noreturn]] void endProcess(UINT exitCode) {
    ReleaseDC(MainWindow, MainDeviceContext);
    DestroyWindow(MainWindow);
    ExitProcess(exitCode);
}

// The system's own words for an error code of GetLastError, without a closing full stop.
void systemErrorText(DWORD error, char* text, std::size_t size) {
#ifdef _WIN32
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                  0, text, static_cast<DWORD>(size), nullptr);
    if (length == 0) length = static_cast<DWORD>(std::snprintf(text, size, "error %lu", error));
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.' ||
                          text[length - 1] == ' '))
        text[--length] = '\0';
#else
    // The POSIX layer keeps the errno of its last failed call.
    std::snprintf(text, size, "%s", std::strerror(static_cast<int>(error)));
#endif
}

// The reason goes to standard error first, so that it is there even where the box cannot show.
[[noreturn]] void refuseModel(const char* message, const char* reason) {
    std::fprintf(stderr, "%s: %s: %s\n", ProgramName, shownName(ModelName).c_str(), reason);
    MessageBoxA(MainWindow, message, nullptr, MB_OK);
    endProcess(RefusalExitCode);
}

// A refused file: what is wrong, with the system's reason where the error of a failed call is
// given (NO_ERROR gives none). The block is freed and the file closed.
[[noreturn]] void refuseFile(HANDLE file, HANDLE heap, uint8_t* block, const char* what, DWORD systemError) {
    char reason[320];
    if (systemError != NO_ERROR) {
        char system[200];
        systemErrorText(systemError, system, sizeof system);
        std::snprintf(reason, sizeof reason, "%s: %s", what, system);
    } else {
        std::snprintf(reason, sizeof reason, "%s", what);
    }
    if (block != nullptr) HeapFree(heap, 0, block);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    refuseModel(ErrorMessage, reason);
}

// A read that returns fewer bytes than asked for: the file shrank since its size was taken.
[[noreturn]] void refuseShortRead(HANDLE file, HANDLE heap, uint8_t* block, DWORD got, DWORD size) {
    char what[120];
    std::snprintf(what, sizeof what, "cannot be read: it ended after %lu of its %lu bytes",
                  static_cast<unsigned long>(got), static_cast<unsigned long>(size));
    refuseFile(file, heap, block, what, NO_ERROR);
}

// Returns only with the whole file in ModelFile and its first word the 3DS main chunk id. The
// first two bytes are read and checked before a block of the whole size is taken.
void loadModelFile() {
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = 76;
    dialog.lpstrFilter = ModelFilter;
    dialog.nFilterIndex = 0;
    dialog.lpstrFile = FileName;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    ModelName = CommandLineModel;
    if (ModelName == nullptr) {
        // A cancel ends silently with 0; a dialog that failed ends with 1.
        if (!GetOpenFileNameA(&dialog)) {
            const DWORD error = CommDlgExtendedError();
#ifdef _WIN32
            if (error != 0)
                std::fprintf(stderr, "%s: the open-file dialog failed (error 0x%lX)\n", ProgramName, error);
#endif
            endProcess(error != 0 ? 1 : 0);
        }
        ModelName = FileName;
    }

    HANDLE file = CreateFileA(ModelName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) refuseFile(file, nullptr, nullptr, "cannot be opened", GetLastError());
    // The high part tells a file of 4 GiB or more, which no 32-bit chunk length can describe.
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file, &sizeHigh);
    if (size == INVALID_FILE_SIZE) {
        const DWORD error = GetLastError();
        if (error != NO_ERROR) refuseFile(file, nullptr, nullptr, "its size cannot be obtained", error);
    }
    if (sizeHigh != 0)
        refuseFile(file, nullptr, nullptr, describeLoadStatus(ModelLoadStatus::TooLarge), NO_ERROR);
    // The id is a little-endian word; a file shorter than two bytes cannot hold it.
    const char* notA3dsFile = describeLoadStatus(ModelLoadStatus::NotA3dsFile);
    if (size < 2) refuseFile(file, nullptr, nullptr, notA3dsFile, NO_ERROR);
    uint8_t header[2];
    DWORD bytesRead = 0;
    if (!ReadFile(file, header, 2, &bytesRead, nullptr))
        refuseFile(file, nullptr, nullptr, "cannot be read", GetLastError());
    if (bytesRead != 2) refuseShortRead(file, nullptr, nullptr, bytesRead, size);
    if ((header[0] | header[1] << 8) != 0x4D4D) refuseFile(file, nullptr, nullptr, notA3dsFile, NO_ERROR);

    HANDLE heap = GetProcessHeap();
    auto* block = static_cast<uint8_t*>(HeapAlloc(heap, 0, size));
    // A block that cannot be allocated fails like a read, but nothing is read into it or freed.
    if (block == nullptr) {
        char what[80];
        std::snprintf(what, sizeof what, "cannot be read: no memory for its %lu bytes",
                      static_cast<unsigned long>(size));
        refuseFile(file, nullptr, nullptr, what, NO_ERROR);
    }
    block[0] = header[0];
    block[1] = header[1];
    if (!ReadFile(file, block + 2, size - 2, &bytesRead, nullptr))
        refuseFile(file, heap, block, "cannot be read", GetLastError());
    if (bytesRead != size - 2) refuseShortRead(file, heap, block, bytesRead + 2, size);
    CloseHandle(file);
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
        case 'T':
            nextTechnique();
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
    ZoomScale = DefaultZoomScale;
    ProgramName = argv[0];
    loadModelFile();
    const MeshReadResult mesh = prepareModelAndTables();
    if (mesh.status != MeshStatus::Ok) {
        char reasonText[160];
        char message[200];
        char reason[200];
        describeMeshStatus(mesh, reasonText, sizeof reasonText);
        std::snprintf(message, sizeof message, "This model cannot be shown: %s.", reasonText);
        std::snprintf(reason, sizeof reason, "cannot be shown: %s", reasonText);
        refuseModel(message, reason);
    }

    startFrameRate(FrameClock::now());
    for (;;) {
        const FrameClock::time_point drawStart = FrameClock::now();
        drawFrame();
        countFrame(drawStart, FrameClock::now());
#ifndef FACETLAB_HELD_SPIN // a test-only build holds the spin, so that a screenshot shows a known state
        advanceRotationStep();
#endif
        StretchDIBits(MainDeviceContext, 0, 0, FrameWidth, FrameHeight, 0, 0, FrameWidth, FrameHeight,
                      FrameBuffer, &FrameDescription, DIB_RGB_COLORS, SRCCOPY);
        Sleep(1);
        if (!PeekMessageA(&Message, nullptr, 0, 0, PM_NOREMOVE)) continue;
        if (!GetMessageA(&Message, nullptr, 0, 0)) break; // WM_QUIT
        TranslateMessage(&Message);
        DispatchMessageA(&Message);
    }
    printFrameRate(FrameClock::now());
    endProcess(static_cast<UINT>(Message.wParam));
}
