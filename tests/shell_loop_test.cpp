// The main loop and the window procedure's keys, on the recording window layer.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "frame/frame.h"
#include "lighting/lights.h"
#include "lighting/tables.h"
#include "shell/shell.h"
#include "tests/support/recording_backend.h"

namespace {

using Names = std::vector<std::string>;

class ShellLoop : public RecordingTest {
  protected:
    // Runs the program on a two-byte model with these messages; its exit code.
    int run(std::vector<ScriptedMessage> messages) {
        Script.chosenPath = writeFile("two.3ds", "MM");
        Script.messages = std::move(messages);
        return runRecordedProgram();
    }
    std::vector<ViewSnapshot> presentedViews() {
        std::vector<ViewSnapshot> views;
        for (const RecordedCall* c : callsNamed("StretchDIBits")) views.push_back(c->view);
        return views;
    }
};

ScriptedMessage keyAfter(int frames, WPARAM key, LPARAM lParam = 1) {
    return {frames, WM_KEYDOWN, key, lParam};
}

TEST_F(ShellLoop, StepAdvancesOncePerFrameModulo256) {
    ASSERT_EQ(run({keyAfter(257, VK_ESCAPE)}), 0);
    const auto views = presentedViews();
    ASSERT_EQ(views.size(), 258u);
    // Each frame is drawn with the step it finds, which is advanced before it is presented.
    for (std::size_t k = 0; k < views.size(); ++k)
        EXPECT_EQ(views[k].rotationStep, int32_t((k + 1) & 255)) << k;
    EXPECT_EQ(views[255].rotationStep, 0); // 256 frames: a full turn
}

TEST_F(ShellLoop, EveryFrameSleepsOneMillisecondAndPeeksWithoutRemoving) {
    ASSERT_EQ(run({keyAfter(3, VK_ESCAPE)}), 0);
    const auto sleeps = callsNamed("Sleep");
    const auto peeks = callsNamed("PeekMessageA");
    ASSERT_EQ(sleeps.size(), callsNamed("StretchDIBits").size());
    ASSERT_EQ(peeks.size(), sleeps.size());
    for (const RecordedCall* s : sleeps) EXPECT_EQ(s->args, (std::vector<uintptr_t>{1}));
    for (const RecordedCall* p : peeks) {
        // record, any window, no filter, PM_NOREMOVE
        EXPECT_EQ(std::vector<uintptr_t>(p->args.begin() + 1, p->args.end()),
                  (std::vector<uintptr_t>{0, 0, 0, 0}));
    }
    for (const RecordedCall* g : callsNamed("GetMessageA"))
        EXPECT_EQ(std::vector<uintptr_t>(g->args.begin() + 1, g->args.end()),
                  (std::vector<uintptr_t>{0, 0, 0}));
}

// A burst is worked off one message per frame; a frame with nothing waiting takes nothing.
TEST_F(ShellLoop, TakesAtMostOneMessagePerFrame) {
    ASSERT_EQ(run({keyAfter(2, VK_SPACE), keyAfter(2, VK_SPACE), keyAfter(2, VK_F1), keyAfter(2, VK_SPACE),
                   keyAfter(8, VK_ESCAPE)}),
              0);
    const auto views = presentedViews();
    ASSERT_EQ(views.size(), 9u);
    const uint8_t modes[] = {0, 0, 1, 2, 2, 3, 3, 3, 3};
    const uint8_t trails[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (std::size_t k = 0; k < views.size(); ++k) {
        EXPECT_EQ(views[k].renderMode, modes[k]) << k;
        EXPECT_EQ(views[k].trailEnabled, trails[k]) << k;
    }
    // Between two presentations: Sleep, PeekMessageA, and at most one GetMessageA, which is
    // called only when PeekMessageA found a message.
    int taken = 0;
    bool waiting = false;
    for (const RecordedCall& c : Calls) {
        if (c.name == "StretchDIBits") taken = 0;
        if (c.name == "PeekMessageA") waiting = c.result != 0;
        if (c.name == "GetMessageA") {
            EXPECT_TRUE(waiting);
            EXPECT_EQ(++taken, 1);
        }
    }
    // Frame 1 repaints the window (WM_PAINT through the default handling); frames 6 and 7 are idle.
    EXPECT_EQ(callsNamed("GetMessageA").size(), 7u);
    EXPECT_EQ(callsNamed("DispatchMessageA").at(0)->message.message, WM_PAINT);
}

TEST_F(ShellLoop, DispatchesWhatItTakes) {
    ASSERT_EQ(run({keyAfter(1, VK_ESCAPE)}), 0);
    const Names after = callNamesAfter("InvalidateRect");
    ASSERT_GE(after.size(), 8u);
    EXPECT_EQ(Names(after.begin(), after.begin() + 8),
              (Names{"StretchDIBits", "Sleep", "PeekMessageA", "GetMessageA", "TranslateMessage",
                     "DispatchMessageA", "PostQuitMessage", "StretchDIBits"}));
    const auto dispatched = callsNamed("DispatchMessageA");
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0]->message.hwnd, mainWindow());
    EXPECT_EQ(dispatched[0]->message.message, WM_KEYDOWN);
    EXPECT_EQ(dispatched[0]->message.wParam, VK_ESCAPE);
    EXPECT_EQ(callsNamed("TranslateMessage").at(0)->message.wParam, VK_ESCAPE);
}

// Held keys: every repeated key-down acts again, one per frame; the zoom product is rounded to
// a float each time (factors 0x3F99999A and 0x3F4CCCCD).
TEST_F(ShellLoop, AutoRepeatedZoomKeysActEachTime) {
    const LPARAM repeat = 1 | KeyWasDownBit;
    ASSERT_EQ(run({keyAfter(1, VK_ADD), keyAfter(1, VK_ADD, repeat), keyAfter(1, VK_ADD, repeat),
                   keyAfter(1, VK_ADD, repeat), keyAfter(1, VK_SUBTRACT), keyAfter(1, VK_ESCAPE)}),
              0);
    const auto views = presentedViews();
    ASSERT_EQ(views.size(), 7u);
    const uint32_t zooms[] = {0x43610000,  // 225
                              0x43870000,  // 270
                              0x43A20000,  // 324
                              0x43C26667,  // 388.80002
                              0x43E947AF,  // 466.56003
                              0x43BA9FBF}; // 373.24802
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(views[k].zoomBits, zooms[k]) << k;
}

TEST_F(ShellLoop, ZoomOutShrinksWithoutBound) {
    ASSERT_EQ(run({keyAfter(1, VK_SUBTRACT), keyAfter(1, VK_SUBTRACT), keyAfter(1, VK_SUBTRACT),
                   keyAfter(1, VK_SUBTRACT), keyAfter(1, VK_ESCAPE)}),
              0);
    const uint32_t zooms[] = {0x43610000,  // 225
                              0x43340000,  // 180
                              0x43100000,  // 144
                              0x42E66667,  // 115.200005
                              0x42B851EC}; // 92.16
    const auto views = presentedViews();
    ASSERT_GE(views.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(views[k].zoomBits, zooms[k]) << k;
}

struct Ending {
    const char* name;
    ScriptedMessage message;
    Names afterDispatch; // every call from dispatching the message to the end
};

// The row's name, so that the test's name is all CTest shows of it.
void PrintTo(const Ending& row, std::ostream* out) {
    *out << row.name;
}

// The frame-rate line counts the frames of one mode, technique and trail: a change prints the line
// of the frames before it and starts a new count, so no line names a mode or technique its frames
// were not drawn in.
TEST_F(ShellLoop, FrameRateLineStartsAgainAtEveryModeTechniqueOrTrailChange) {
    testing::internal::CaptureStdout();
    const int status = run({keyAfter(3, VK_SPACE), keyAfter(4, VK_F1), keyAfter(5, 'T'),
                            keyAfter(6, VK_SPACE), keyAfter(8, VK_ESCAPE)});
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        if (out.compare(start, 9, "facetlab-") == 0) lines.push_back(out.substr(start, end - start));
    const std::vector<std::string> expected = {
        "mode 0 flat, scanline, trail off: ", "mode 1 Gouraud, scanline, trail off: ",
        "mode 1 Gouraud, scanline, trail on: ", "mode 1 Gouraud, blocks, trail on: ",
        "mode 2 environment, blocks, trail on: "};
    ASSERT_EQ(lines.size(), expected.size()) << out;
    int frames = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        EXPECT_NE(lines[k].find(expected[k]), std::string::npos) << lines[k];
        const std::size_t at = lines[k].find(": ", lines[k].find("trail"));
        const int counted = std::atoi(lines[k].c_str() + at + 2);
        EXPECT_GT(counted, 0) << lines[k];
        frames += counted;
    }
    EXPECT_EQ(std::size_t(frames), callsNamed("StretchDIBits").size());
}

class ShellEnding : public ShellLoop, public ::testing::WithParamInterface<Ending> {};

// Escape, the close box (SC_CLOSE) and Alt+F4 all end the program with 0. Until WM_QUIT is read
// the loop goes on drawing and presenting; a window the default handling destroyed is not
// destroyed again at the end.
TEST_P(ShellEnding, EndsWithZero) {
    ASSERT_EQ(run({GetParam().message}), 0);
    EXPECT_EQ(callNamesAfter("DispatchMessageA"), GetParam().afterDispatch);
    EXPECT_EQ(callsNamed("ReleaseDC").back()->args,
              (std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(mainWindow()),
                                      reinterpret_cast<uintptr_t>(mainDeviceContext())}));
    EXPECT_EQ(callsNamed("GetMessageA").back()->message.message, WM_QUIT);
    EXPECT_EQ(callsNamed("ExitProcess").at(0)->args, (std::vector<uintptr_t>{0}));
}

const Names QuitFrame = {"StretchDIBits", "Sleep",     "PeekMessageA",
                         "GetMessageA",   "ReleaseDC", "DestroyWindow"};

Names joined(std::initializer_list<Names> parts) {
    Names all;
    for (const Names& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Shell, ShellEnding,
    ::testing::Values(Ending{"Escape", keyAfter(1, VK_ESCAPE),
                             joined({{"PostQuitMessage"}, QuitFrame, {"PostQuitMessage", "ExitProcess"}})},
                      // SC_CLOSE -> WM_CLOSE -> DestroyWindow -> WM_DESTROY
                      Ending{"CloseBox",
                             {1, WM_SYSCOMMAND, SC_CLOSE, 0},
                             joined({{"DefWindowProcA", "DefWindowProcA", "DestroyWindow", "PostQuitMessage"},
                                     QuitFrame,
                                     {"ExitProcess"}})},
                      // Alt+F4 -> SC_CLOSE -> WM_CLOSE -> DestroyWindow -> WM_DESTROY
                      Ending{"AltF4",
                             {1, WM_SYSKEYDOWN, VK_F4, 1 | KeyAltDownBit},
                             joined({{"DefWindowProcA", "DefWindowProcA", "DefWindowProcA", "DestroyWindow",
                                      "PostQuitMessage"},
                                     QuitFrame,
                                     {"ExitProcess"}})}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// The window procedure on its own: the key table and the other messages.
class ShellKeys : public RecordingTest {
  protected:
    LRESULT key(WPARAM vk) { return windowProc(nullptr, WM_KEYDOWN, vk, 1); }
};

// Every mode of the list, then the first again.
TEST_F(ShellKeys, SpaceCyclesTheModes) {
    for (int press = 1; press <= RenderModeCount; ++press) {
        EXPECT_EQ(key(VK_SPACE), 0);
        EXPECT_EQ(RenderMode, press % RenderModeCount);
    }
    RenderMode = RenderModeCount - 1;
    key(VK_SPACE);
    EXPECT_EQ(RenderMode, 0);
    EXPECT_TRUE(Calls.empty()); // key-downs never reach the default handling
}

// T: every technique of the list, then the first again.
TEST_F(ShellKeys, TCyclesTheTechniques) {
    const char* const after[] = {"blocks", "scanline", "blocks"};
    for (const char* expected : after) {
        EXPECT_EQ(key('T'), 0);
        EXPECT_STREQ(TechniqueNames[RenderTechnique], expected);
    }
    EXPECT_EQ(RenderMode, 0);
    EXPECT_TRUE(Calls.empty());
}

TEST_F(ShellKeys, F1InvertsTheTrailFlag) {
    const uint8_t after[] = {0xFF, 0x00, 0xFF};
    for (const uint8_t expected : after) {
        EXPECT_EQ(key(VK_F1), 0);
        EXPECT_EQ(TrailEnabled, expected);
    }
    TrailEnabled = 0x01; // any other value counts as on; every bit is inverted
    key(VK_F1);
    EXPECT_EQ(TrailEnabled, 0xFE);
}

TEST_F(ShellKeys, EscapePostsTheQuitAndDestroyAnswersToo) {
    EXPECT_EQ(key(VK_ESCAPE), 0);
    EXPECT_EQ(windowProc(nullptr, WM_DESTROY, 0, 0), 0);
    EXPECT_EQ(callNames(), (Names{"PostQuitMessage", "PostQuitMessage"}));
    EXPECT_EQ(Calls[0].args, (std::vector<uintptr_t>{0}));
    EXPECT_EQ(Calls[1].args, (std::vector<uintptr_t>{0}));
}

// Tab draws a new light set, normalises it and rebuilds the shade map and then the spot map
// from it, all before the key is answered.
TEST_F(ShellKeys, TabRebuildsTheLightsAndBothTables) {
    resetLightSet();
    LightSource before[3];
    std::memcpy(before, LightSet, sizeof before);
    EXPECT_EQ(key(VK_TAB), 0);
    EXPECT_NE(std::memcmp(before, LightSet, sizeof before), 0);
    for (const LightSource& light : LightSet) {
        const Vector3f& d = light.direction;
        EXPECT_NEAR(std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z), 1.0, 1e-6);
    }
    static uint32_t shade[TableEntries], spot[TableEntries];
    std::memcpy(shade, ShadeMap, sizeof shade);
    std::memcpy(spot, SpotMap, sizeof spot);
    buildShadeMap();
    buildSpotMap();
    EXPECT_EQ(std::memcmp(shade, ShadeMap, sizeof shade), 0);
    EXPECT_EQ(std::memcmp(spot, SpotMap, sizeof spot), 0);
}

TEST_F(ShellKeys, OtherKeysChangeNothing) {
    RenderMode = 4;
    TrailEnabled = 0xFF;
    ZoomScale = 300.0f;
    LightSource before[3];
    std::memcpy(before, LightSet, sizeof before);
    const WPARAM others[] = {VK_LEFT,    VK_UP,       VK_RIGHT,  VK_DOWN,       VK_RETURN, 'A',
                             'Z',        '0',         '9',       0x71 /* F2 */, VK_F4,     0x7B /* F12 */,
                             VK_NUMPAD0, VK_MULTIPLY, VK_DIVIDE, VK_DECIMAL,    VK_MENU,   VK_SHIFT,
                             VK_BACK,    VK_DELETE};
    for (const WPARAM vk : others) EXPECT_EQ(key(vk), 0) << vk;
    EXPECT_EQ(RenderMode, 4);
    EXPECT_EQ(TrailEnabled, 0xFF);
    EXPECT_EQ(ZoomScale, 300.0f);
    EXPECT_EQ(std::memcmp(before, LightSet, sizeof before), 0);
    EXPECT_TRUE(Calls.empty());
}

// System keys and every other message take the default handling with the same four arguments.
TEST_F(ShellKeys, OtherMessagesGoToTheDefaultHandling) {
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = {{WM_SYSKEYDOWN, VK_SPACE, 1 | KeyAltDownBit},
                          {WM_SYSKEYDOWN, VK_F10, 1},
                          {WM_KEYUP, VK_SPACE, 1 | KeyWasDownBit | KeyReleasedBit},
                          {WM_PAINT, 0, 0},
                          {0x0201, 1, 0x00100020}}; // WM_LBUTTONDOWN
    HWND someWindow = reinterpret_cast<HWND>(uintptr_t{0x1234});
    for (const Case& c : cases) {
        Calls.clear();
        EXPECT_EQ(windowProc(someWindow, c.message, c.wParam, c.lParam), 0);
        ASSERT_EQ(Calls.size(), 1u);
        EXPECT_EQ(Calls[0].name, "DefWindowProcA");
        EXPECT_EQ(Calls[0].args, (std::vector<uintptr_t>{0x1234, c.message, c.wParam, uintptr_t(c.lParam)}));
    }
    EXPECT_EQ(RenderMode, 0);
}

} // namespace
