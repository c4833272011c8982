// Start-up of the window program and the model file loader, on the recording window layer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "frame/frame.h"
#include "model/mesh.h"
#include "shell/shell.h"
#include "tests/support/recording_backend.h"

namespace {

using Names = std::vector<std::string>;

constexpr char LoadError[] = "Not an 3ds file or read error.";

uintptr_t handleValue(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

class ShellStartup : public RecordingTest {
  protected:
    // The dialog answers with a model and Escape ends the program after its first frame.
    void chooseAndQuit(const std::string& path) {
        Script.chosenPath = path;
        Script.messages = {{1, WM_KEYDOWN, VK_ESCAPE, 1}};
    }
    std::string twoByteModel() { return writeFile("two.3ds", "MM"); }
};

TEST_F(ShellStartup, CallsTheStartUpStepsInOrder) {
    chooseAndQuit(twoByteModel());
    ASSERT_EQ(runRecordedProgram(), 0);
    const Names names = callNames();
    const Names startUp = {"GetModuleHandleA", "LoadIconA",       "LoadCursorA", "AdjustWindowRect",
                           "RegisterClassA",   "CreateWindowExA", "GetDC",       "ShowWindow",
                           "GetOpenFileNameA", "CreateFileA",     "GetFileSize", "ReadFile",
                           "GetProcessHeap",   "HeapAlloc",       "ReadFile",    "CloseHandle",
                           "InvalidateRect",   "StretchDIBits",   "Sleep",       "PeekMessageA"};
    ASSERT_GE(names.size(), startUp.size());
    EXPECT_EQ(Names(names.begin(), names.begin() + startUp.size()), startUp);
}

TEST_F(ShellStartup, RegistersTheClassAndCreatesTheWindow) {
    chooseAndQuit(twoByteModel());
    ASSERT_EQ(runRecordedProgram(), 0);

    const RecordedCall& module = *callsNamed("GetModuleHandleA").at(0);
    EXPECT_EQ(module.args, (std::vector<uintptr_t>{0}));
    EXPECT_EQ(callsNamed("LoadIconA").at(0)->args, (std::vector<uintptr_t>{0, 32512}));   // IDI_APPLICATION
    EXPECT_EQ(callsNamed("LoadCursorA").at(0)->args, (std::vector<uintptr_t>{0, 32512})); // IDC_ARROW

    const WNDCLASSA& cls = callsNamed("RegisterClassA").at(0)->windowClass;
    EXPECT_EQ(cls.style, 0u);
    EXPECT_EQ(cls.lpfnWndProc, &windowProc);
    EXPECT_EQ(cls.cbClsExtra, 0);
    EXPECT_EQ(cls.cbWndExtra, 0);
    EXPECT_EQ(handleValue(cls.hInstance), module.result);
    EXPECT_EQ(handleValue(cls.hIcon), callsNamed("LoadIconA").at(0)->result);
    EXPECT_EQ(handleValue(cls.hCursor), callsNamed("LoadCursorA").at(0)->result);
    EXPECT_EQ(handleValue(cls.hbrBackground), 16u); // COLOR_BTNFACE + 1
    EXPECT_EQ(cls.lpszMenuName, nullptr);
    EXPECT_STREQ(cls.lpszClassName, "facetlab");

    // The recording layer widens the rectangle by 5 left, 31 top, 7 right and 9 bottom.
    const RecordedCall& adjust = *callsNamed("AdjustWindowRect").at(0);
    EXPECT_EQ(adjust.rectIn.left, 0);
    EXPECT_EQ(adjust.rectIn.top, 0);
    EXPECT_EQ(adjust.rectIn.right, 800);
    EXPECT_EQ(adjust.rectIn.bottom, 450);
    EXPECT_EQ(adjust.args[1], 0x80C80000u); // WS_POPUP | WS_CAPTION | WS_SYSMENU
    EXPECT_EQ(adjust.args[2], 0u);          // no menu

    const RecordedCall& create = *callsNamed("CreateWindowExA").at(0);
    EXPECT_EQ(create.text, "facetlab");
    EXPECT_EQ(create.text2, "Lumenforge");
    // ex-style, (class), (caption), style, x, y, width, height, parent, menu, instance, data
    EXPECT_EQ(create.args[0], 0u);
    EXPECT_EQ(create.args[3], 0x00CA0000u); // WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
    EXPECT_EQ(std::vector<uintptr_t>(create.args.begin() + 4, create.args.end()),
              (std::vector<uintptr_t>{0, 0, 812, 490, 0, 0, 0, 0}));

    EXPECT_EQ(callsNamed("GetDC").at(0)->args, (std::vector<uintptr_t>{handleValue(mainWindow())}));
    EXPECT_EQ(callsNamed("ShowWindow").at(0)->args, (std::vector<uintptr_t>{handleValue(mainWindow()), 5}));
}

TEST_F(ShellStartup, SetsTheZoomAfterShowingTheWindowAndBeforeTheDialog) {
    ZoomScale = 1.0f;
    chooseAndQuit(twoByteModel());
    ASSERT_EQ(runRecordedProgram(), 0);
    EXPECT_EQ(callsNamed("ShowWindow").at(0)->view.zoomBits, 0x3F800000u);
    EXPECT_EQ(callsNamed("GetOpenFileNameA").at(0)->view.zoomBits, 0x43610000u); // 225.0
}

TEST_F(ShellStartup, PresentsWithTheTopDownBitmapDescription) {
    chooseAndQuit(twoByteModel());
    ASSERT_EQ(runRecordedProgram(), 0);
    const RecordedCall& present = *callsNamed("StretchDIBits").at(0);
    EXPECT_EQ(present.args, (std::vector<uintptr_t>{handleValue(mainDeviceContext()), 0, 0, 800, 450, 0, 0,
                                                    800, 450, handleValue(FrameBuffer), present.args[10],
                                                    0,             // DIB_RGB_COLORS
                                                    0x00CC0020})); // SRCCOPY
    const BITMAPINFOHEADER& h = present.bitmap;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 800);
    EXPECT_EQ(h.biHeight, -450);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biCompression, 0u); // BI_RGB
    EXPECT_EQ(h.biSizeImage, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biYPelsPerMeter, 0);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biClrImportant, 0u);
}

TEST_F(ShellStartup, OpensTheDialogWithTheOpenFileRecord) {
    chooseAndQuit(twoByteModel());
    ASSERT_EQ(runRecordedProgram(), 0);
    const RecordedCall& dialog = *callsNamed("GetOpenFileNameA").at(0);
    const OPENFILENAMEA& d = dialog.openFile;
    EXPECT_EQ(d.lStructSize, 76u);
    EXPECT_EQ(d.hwndOwner, nullptr);
    EXPECT_EQ(d.hInstance, nullptr);
    EXPECT_EQ(dialog.filter, std::string("3ds objects (*.3ds)\0*.3ds\0All files (*.*)\0*.*\0\0",
                                         sizeof "3ds objects (*.3ds)\0*.3ds\0All files (*.*)\0*.*\0\0" - 1));
    EXPECT_EQ(d.lpstrCustomFilter, nullptr);
    EXPECT_EQ(d.nMaxCustFilter, 0u);
    EXPECT_EQ(d.nFilterIndex, 0u);
    EXPECT_NE(d.lpstrFile, nullptr);
    EXPECT_EQ(dialog.text, ""); // the name buffer is empty when the dialog opens
    EXPECT_EQ(d.nMaxFile, 260u);
    EXPECT_EQ(d.lpstrFileTitle, nullptr);
    EXPECT_EQ(d.nMaxFileTitle, 0u);
    EXPECT_EQ(d.lpstrInitialDir, nullptr);
    EXPECT_EQ(d.lpstrTitle, nullptr);
    EXPECT_EQ(d.Flags, 0x81800u);
    EXPECT_EQ(d.lpstrDefExt, nullptr);
    EXPECT_EQ(d.lCustData, 0);
    EXPECT_EQ(d.lpfnHook, nullptr);
    EXPECT_EQ(d.lpTemplateName, nullptr);
}

// The first two bytes are read and checked before the block is taken; the rest of the file is
// read in one call behind them.
TEST_F(ShellStartup, ReadsTheChosenFileWithTheDocumentedArguments) {
    const std::string path = writeFile("six.3ds", std::string("MM\x06\0\0\0", 6));
    chooseAndQuit(path);
    ASSERT_EQ(runRecordedProgram(), 0);
    const RecordedCall& open = *callsNamed("CreateFileA").at(0);
    EXPECT_EQ(open.text, path);
    // name, GENERIC_READ, FILE_SHARE_READ, security, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, template
    EXPECT_EQ(std::vector<uintptr_t>(open.args.begin() + 1, open.args.end()),
              (std::vector<uintptr_t>{0x80000000u, 1, 0, 3, 0x80, 0}));
    const uintptr_t file = open.result;
    const RecordedCall& size = *callsNamed("GetFileSize").at(0);
    EXPECT_EQ(size.args[0], file);
    EXPECT_NE(size.args[1], 0u); // the high part is asked for: a file of 4 GiB or more is refused
    const RecordedCall& alloc = *callsNamed("HeapAlloc").at(0);
    EXPECT_EQ(alloc.args, (std::vector<uintptr_t>{callsNamed("GetProcessHeap").at(0)->result, 0, 6}));
    const auto reads = callsNamed("ReadFile");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0]->args[0], file);
    EXPECT_EQ(reads[0]->args[2], 2u);
    EXPECT_EQ(reads[1]->args[0], file);
    EXPECT_EQ(reads[1]->args[1], alloc.result + 2);
    EXPECT_EQ(reads[1]->args[2], 4u);
    for (const RecordedCall* read : reads) {
        EXPECT_NE(read->args[3], 0u); // a count is always asked for
        EXPECT_EQ(read->args[4], 0u); // no overlapped record
    }
    EXPECT_EQ(callsNamed("CloseHandle").at(0)->args, (std::vector<uintptr_t>{file}));
    EXPECT_EQ(callsNamed("InvalidateRect").at(0)->args,
              (std::vector<uintptr_t>{handleValue(mainWindow()), 0, 1}));
    ASSERT_EQ(ModelFile.size, 6u);
    EXPECT_EQ(std::memcmp(ModelFile.data, "MM\x06\0\0\0", 6), 0);
}

// A file of exactly the main chunk id is accepted; its bytes stay in one live block.
TEST_F(ShellStartup, KeepsAnAcceptedFileInMemory) {
    std::ifstream sample(FACETLAB_SAMPLE_MODEL, std::ios::binary);
    const std::string sampleBytes{std::istreambuf_iterator<char>(sample), {}};
    for (const std::string& bytes : {std::string("MM"), sampleBytes}) {
        SCOPED_TRACE(bytes.size());
        resetRecording();
        chooseAndQuit(writeFile("model.3ds", bytes));
        ASSERT_EQ(runRecordedProgram(), 0);
        EXPECT_TRUE(callsNamed("MessageBoxA").empty());
        ASSERT_EQ(ModelFile.size, bytes.size());
        EXPECT_EQ(std::memcmp(ModelFile.data, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(handleValue(ModelFile.data), callsNamed("HeapAlloc").at(0)->result);
        EXPECT_EQ(liveHeapBlocks(), 1);
        EXPECT_EQ(openFileHandles(), 0);
        EXPECT_TRUE(callsNamed("HeapFree").empty());
    }
}

TEST_F(ShellStartup, CancellingTheDialogEndsSilently) {
    Script.dialogCancels = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runRecordedProgram(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(callNamesAfter("GetOpenFileNameA"), (Names{"CommDlgExtendedError", "ReleaseDC", "DestroyWindow",
                                                         "PostQuitMessage", "ExitProcess"}));
    EXPECT_EQ(callsNamed("ReleaseDC").at(0)->args,
              (std::vector<uintptr_t>{handleValue(mainWindow()), handleValue(mainDeviceContext())}));
    EXPECT_EQ(callsNamed("DestroyWindow").at(0)->args, (std::vector<uintptr_t>{handleValue(mainWindow())}));
}

// A dialog that cannot be shown is no cancel: the program ends with 1, without a message box.
TEST_F(ShellStartup, FailedDialogEndsWithOne) {
    Script.dialogFails = true;
    EXPECT_EQ(runRecordedProgram(), 1);
    EXPECT_EQ(callNamesAfter("GetOpenFileNameA"), (Names{"CommDlgExtendedError", "ReleaseDC", "DestroyWindow",
                                                         "PostQuitMessage", "ExitProcess"}));
    EXPECT_EQ(callsNamed("ExitProcess").at(0)->args, (std::vector<uintptr_t>{1}));
}

struct LoadFailure {
    const char* name;
    std::string bytes;            // the chosen file's contents
    bool missing;                 // or the chosen file does not exist
    bool RecordingScript::*fault; // and this call fails, where not null
    Names callsAfterDialog;
    const char* reason; // on standard error after the program's name and the file's
};

// The row's name, so that the test's name is all CTest shows of it.
void PrintTo(const LoadFailure& row, std::ostream* out) {
    *out << row.name;
}

class ShellLoadFailure : public ShellStartup, public ::testing::WithParamInterface<LoadFailure> {};

const Names Ending = {"MessageBoxA", "ReleaseDC", "DestroyWindow", "PostQuitMessage", "ExitProcess"};
const Names ReadHeader = {"CreateFileA", "GetFileSize", "ReadFile", "CloseHandle"};
const std::string SixByteModel("MM\x06\0\0\0", 6); // a main chunk with nothing in it
const char NotA3dsFile[] = "is not a 3DS file (it does not begin with the main chunk 0x4D4D)";

Names then(Names calls, const Names& more) {
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

TEST_P(ShellLoadFailure, ShowsTheMessageAndEndsWithZero) {
    const LoadFailure& row = GetParam();
    Script.chosenPath =
        row.missing ? ::testing::TempDir() + "no-such-dir/none.3ds" : writeFile("chosen", row.bytes);
    if (row.fault != nullptr) Script.*row.fault = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runRecordedProgram(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "facetlab: " + Script.chosenPath + ": " + row.reason + "\n");
    EXPECT_EQ(callNamesAfter("GetOpenFileNameA"), row.callsAfterDialog);
    const auto boxes = callsNamed("MessageBoxA");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text, LoadError);
    // owner, text, no caption, MB_OK
    EXPECT_EQ(boxes[0]->args[0], handleValue(mainWindow()));
    EXPECT_EQ(boxes[0]->args[2], 0u);
    EXPECT_EQ(boxes[0]->args[3], 0u);
    EXPECT_EQ(liveHeapBlocks(), 0);
    EXPECT_EQ(openFileHandles(), 0);
    const auto frees = callsNamed("HeapFree");
    if (!frees.empty()) {
        EXPECT_EQ(frees[0]->args[2], callsNamed("HeapAlloc").at(0)->result);
    }
}

const std::string OtherChunkFirst("\x3D\x3D\x06\0\0\0", 6);

INSTANTIATE_TEST_SUITE_P(
    Shell, ShellLoadFailure,
    ::testing::Values(
        LoadFailure{"FileCannotBeOpened", "", true, nullptr, then({"CreateFileA", "GetLastError"}, Ending),
                    "cannot be opened: No such file or directory"},
        LoadFailure{"OpenIsDenied", "MM", false, &RecordingScript::openFails,
                    then({"CreateFileA", "GetLastError"}, Ending), "cannot be opened: Permission denied"},
        LoadFailure{"SizeCannotBeObtained", "MM", false, &RecordingScript::sizeFails,
                    then({"CreateFileA", "GetFileSize", "GetLastError", "CloseHandle"}, Ending),
                    "its size cannot be obtained: Input/output error"},
        // A block that cannot be allocated is neither read into nor freed.
        LoadFailure{
            "BlockCannotBeAllocated", "MM", false, &RecordingScript::allocFails,
            then({"CreateFileA", "GetFileSize", "ReadFile", "GetProcessHeap", "HeapAlloc", "CloseHandle"},
                 Ending),
            "cannot be read: no memory for its 2 bytes"},
        LoadFailure{"FirstReadFails", "MM", false, &RecordingScript::readFails,
                    then({"CreateFileA", "GetFileSize", "ReadFile", "GetLastError", "CloseHandle"}, Ending),
                    "cannot be read: Input/output error"},
        LoadFailure{"ReadFails", SixByteModel, false, &RecordingScript::laterReadsFail,
                    then({"CreateFileA", "GetFileSize", "ReadFile", "GetProcessHeap", "HeapAlloc", "ReadFile",
                          "GetLastError", "HeapFree", "CloseHandle"},
                         Ending),
                    "cannot be read: Input/output error"},
        // The file loses a byte between its size and the read: the read comes back one short.
        LoadFailure{"ReadComesBackShort", SixByteModel, false, &RecordingScript::fileShrinks,
                    then({"CreateFileA", "GetFileSize", "ReadFile", "GetProcessHeap", "HeapAlloc", "ReadFile",
                          "HeapFree", "CloseHandle"},
                         Ending),
                    "cannot be read: it ended after 5 of its 6 bytes"},
        // Shorter than the id: refused on its size alone.
        LoadFailure{"EmptyFile", "", false, nullptr,
                    then({"CreateFileA", "GetFileSize", "CloseHandle"}, Ending), NotA3dsFile},
        LoadFailure{"OneByteFile", "M", false, nullptr,
                    then({"CreateFileA", "GetFileSize", "CloseHandle"}, Ending), NotA3dsFile},
        LoadFailure{"TextFile", "A text file, not a model", false, nullptr, then(ReadHeader, Ending),
                    NotA3dsFile},
        LoadFailure{"HalfTheId", "MN", false, nullptr, then(ReadHeader, Ending), NotA3dsFile},
        LoadFailure{"OtherChunkFirst", OtherChunkFirst, false, nullptr, then(ReadHeader, Ending),
                    NotA3dsFile}),
    [](const ::testing::TestParamInfo<LoadFailure>& info) { return std::string(info.param.name); });

// A FIFO has no size, as a pipe on Windows has none: it is refused at once, and its open waits
// for no writer (the alarm ends a program that hangs in it).
TEST_F(ShellStartup, AFifoIsRefusedAtOnce) {
    const std::string fifo = std::filesystem::path(writeFile("placeholder", "")).parent_path() / "model.fifo";
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Script.chosenPath = fifo;
    ::testing::internal::CaptureStderr();
    ::alarm(20);
    EXPECT_EQ(runRecordedProgram(), 0);
    ::alarm(0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "facetlab: " + fifo + ": its size cannot be obtained: Illegal seek\n");
    EXPECT_EQ(callNamesAfter("GetOpenFileNameA"),
              then({"CreateFileA", "GetFileSize", "GetLastError", "CloseHandle"}, Ending));
    EXPECT_EQ(openFileHandles(), 0);
    std::filesystem::remove(fifo);
}

// A 3DS chunk: id, length counting the 6-byte header, contents.
std::string chunk(uint16_t id, const std::string& contents) {
    const uint32_t length = static_cast<uint32_t>(contents.size() + 6);
    std::string bytes(6, '\0');
    bytes[0] = char(id & 0xFF);
    bytes[1] = char(id >> 8);
    for (int i = 0; i < 4; ++i) bytes[2 + i] = char(length >> (8 * i) & 0xFF);
    return bytes + contents;
}

std::string word(uint16_t value) {
    return {char(value & 0xFF), char(value >> 8)};
}

// One object whose vertex list holds vertexCount vertices at the origin and whose face list
// holds the one face given.
std::string meshFile(uint16_t vertexCount, uint16_t a, uint16_t b, uint16_t c) {
    const std::string vertices = chunk(0x4110, word(vertexCount) + std::string(12u * vertexCount, '\0'));
    const std::string faces = chunk(0x4120, word(1) + word(a) + word(b) + word(c) + word(0));
    return chunk(0x4D4D,
                 chunk(0x3D3D, chunk(0x4000, std::string(1, '\0') + chunk(0x4100, vertices + faces))));
}

// A mesh the reader refuses: the message names the reason and the program ends like a refused file.
TEST_F(ShellStartup, RefusedMeshShowsTheReasonAndEnds) {
    const std::string files[] = {meshFile(3, 0, 1, 3),     // an index beyond the vertices
                                 meshFile(8334, 0, 1, 2)}; // more vertices than can be drawn
    for (const std::string& bytes : files) {
        for (const bool fromCommandLine : {false, true}) {
            SCOPED_TRACE(bytes.size());
            resetRecording();
            const std::string path = writeFile("mesh.3ds", bytes);
            Script.chosenPath = path;
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(runRecordedProgram(fromCommandLine ? std::vector<std::string>{path}
                                                         : std::vector<std::string>{}),
                      fromCommandLine ? 2 : 0);
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(callNamesAfter("InvalidateRect"),
                      (Names{"MessageBoxA", "ReleaseDC", "DestroyWindow", "PostQuitMessage", "ExitProcess"}));
            const MeshReadResult refused = read3dsMesh();
            ASSERT_NE(refused.status, MeshStatus::Ok);
            char reason[160];
            const RecordedCall& box = *callsNamed("MessageBoxA").at(0);
            describeMeshStatus(refused, reason, sizeof reason);
            EXPECT_EQ(box.text, std::string("This model cannot be shown: ") + reason + ".");
            EXPECT_EQ(said, "facetlab: " + path + ": cannot be shown: " + reason + "\n");
            EXPECT_EQ(box.args[2], 0u); // no caption of its own
        }
    }
}

TEST_F(ShellStartup, ModelOnTheCommandLineSkipsTheDialog) {
    const std::string path = twoByteModel();
    Script.messages = {{1, WM_KEYDOWN, VK_ESCAPE, 1}};
    EXPECT_EQ(runRecordedProgram({path}), 0);
    EXPECT_TRUE(callsNamed("GetOpenFileNameA").empty());
    EXPECT_EQ(callsNamed("CreateFileA").at(0)->text, path);
    EXPECT_EQ(ModelFile.size, 2u);
}

// A script started the program: a refused file ends it with status 2 after the message.
TEST_F(ShellStartup, RefusedCommandLineModelEndsWithTwo) {
    for (const std::string& path : {writeFile("text.txt", "plain text"), writeFile("empty.3ds", ""),
                                    ::testing::TempDir() + "no-such-dir/none.3ds"}) {
        SCOPED_TRACE(path);
        resetRecording();
        EXPECT_EQ(runRecordedProgram({path}), 2);
        ASSERT_EQ(callsNamed("MessageBoxA").size(), 1u);
        EXPECT_EQ(callsNamed("MessageBoxA")[0]->text, LoadError);
        EXPECT_EQ(callsNamed("ExitProcess").at(0)->args, (std::vector<uintptr_t>{2}));
        EXPECT_EQ(liveHeapBlocks(), 0);
        EXPECT_EQ(openFileHandles(), 0);
    }
}

// The reason also goes to standard error, in the system's own words where it gives some, before
// the box is shown (which may never show).
TEST_F(ShellStartup, RefusedCommandLineModelSaysWhyOnStandardError) {
    const std::string dir = std::filesystem::path(writeFile("text.txt", "plain text")).parent_path();
    ASSERT_EQ(::mkdir((dir + "/models.3ds").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("loop.3ds", (dir + "/loop.3ds").c_str()), 0);
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {{dir + "/none.3ds", "cannot be opened: No such file or directory"},
                          {dir + "/models.3ds", "cannot be opened: Is a directory"},
                          {dir + "/loop.3ds", "cannot be opened: Too many levels of symbolic links"},
                          {dir + "/text.txt", NotA3dsFile}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        resetRecording();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runRecordedProgram({c.path}), 2);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "facetlab: " + c.path + ": " + c.reason + "\n");
        ASSERT_EQ(callsNamed("MessageBoxA").size(), 1u);
        EXPECT_EQ(callsNamed("MessageBoxA")[0]->text, LoadError);
    }
}

// A large file is judged by its first two bytes, and one of 4 GiB or more, which no 32-bit main
// chunk length can describe, by its size: neither is read whole or given a block.
TEST_F(ShellStartup, LargeFilesAreRefusedBeforeAnyBlockIsTaken) {
    struct Case {
        const char* name;
        std::string firstBytes;
        std::uintmax_t size; // a sparse file
        const char* reason;
        Names calls;
    };
    const Case cases[] = {{"large.bin", "", std::uintmax_t{3} << 30, NotA3dsFile, then(ReadHeader, Ending)},
                          {"huge.3ds", "MM", std::uintmax_t{5} << 30,
                           "is larger than a 3DS file can be (its main chunk length is a 32-bit count, at "
                           "most 4294967295 bytes)",
                           then({"CreateFileA", "GetFileSize", "CloseHandle"}, Ending)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRecording();
        const std::string path = writeFile(c.name, c.firstBytes);
        std::filesystem::resize_file(path, c.size);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runRecordedProgram({path}), 2);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "facetlab: " + path + ": " + c.reason + "\n");
        EXPECT_EQ(callNamesAfter("ShowWindow"), c.calls);
        std::filesystem::remove(path);
    }
}

// The error names what is wrong, then points to --help.
TEST_F(ShellStartup, BadCommandLineEndsBeforeAnyWindow) {
    const std::pair<std::vector<std::string>, std::string> lines[] = {
        {{"a.3ds", "b.3ds"}, "more than one model given: b.3ds"},
        {{"--window"}, "unknown option --window"},
        {{"-x"}, "unknown option -x"},
        {{"--mode", "3", "a.3ds"}, "--mode is an option of --headless"},
        {{""}, "MODEL: invalid value ''; allowed: a non-empty path"}};
    for (const auto& [line, said] : lines) {
        SCOPED_TRACE(said);
        resetRecording();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runRecordedProgram(line), 2);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "facetlab: " + said + "\nTry 'facetlab --help' for more information.\n");
        EXPECT_TRUE(Calls.empty());
    }
}

// Without a display, or where the window cannot be created, the program says so and ends with 1.
TEST_F(ShellStartup, EndsWithOneWhereNoWindowCanBeShown) {
    struct Case {
        bool RecordingScript::*setting;
        bool value;
        const char* said;
        Names calls;
    };
    const Case cases[] = {{&RecordingScript::displayAvailable, false, "no display in this test", {}},
                          {&RecordingScript::windowCreationFails,
                           true,
                           "the window cannot be created",
                           {"GetModuleHandleA", "LoadIconA", "LoadCursorA", "AdjustWindowRect",
                            "RegisterClassA", "CreateWindowExA"}}};
    for (const Case& c : cases) {
        resetRecording();
        Script.*c.setting = c.value;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runRecordedProgram({twoByteModel()}), 1);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(c.said), std::string::npos);
        EXPECT_EQ(callNames(), c.calls);
    }
}

} // namespace
