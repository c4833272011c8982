// The open-file dialog on Linux: the chooser's argument vector, its answer, and runs of stand-in
// choosers found on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/file_chooser.h"

namespace {

using Args = std::vector<std::string>;

const char ModelFilter[] = "3ds objects (*.3ds)\0*.3ds\0All files (*.*)\0*.*\0";

TEST(ShellDialog, ChooserArgumentsCarryBothFilters) {
    EXPECT_EQ(fileChooserArguments(FileChooser::Zenity, ModelFilter),
              (Args{"zenity", "--file-selection", "--file-filter=3ds objects (*.3ds) | *.3[dD][sS]",
                    "--file-filter=All files (*.*) | *"}));
    EXPECT_EQ(fileChooserArguments(FileChooser::Kdialog, ModelFilter),
              (Args{"kdialog", "--getopenfilename", ".", "*.3ds|3ds objects (*.3ds)\n*|All files (*.*)"}));
    const char several[] = "Models\0*.3ds;*.PRJ\0";
    EXPECT_EQ(fileChooserArguments(FileChooser::Zenity, several),
              (Args{"zenity", "--file-selection", "--file-filter=Models | *.3[dD][sS] *.[pP][rR][jJ]"}));
    EXPECT_EQ(fileChooserArguments(FileChooser::Zenity, nullptr), (Args{"zenity", "--file-selection"}));
}

struct Answer {
    std::string output;
    bool taken;
    WORD nameOffset, extensionOffset;
};

TEST(ShellDialog, AnswerMustBeAPathThatFitsTheBuffer) {
    const std::string longest = "/" + std::string(258, 'a'); // 259 characters and the terminator: 260
    const Answer answers[] = {{"/models/knot.3ds\n", true, 8, 13},
                              {"/models/knot\n", true, 8, 12}, // no extension: the offset of the terminator
                              {"/models.d/knot\n", true, 10, 14},
                              {longest + "\n", true, 1, 259},
                              {longest + "a\n", false, 0, 0},
                              {"\n", false, 0, 0},
                              {"", false, 0, 0}};
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.output);
        char buffer[260] = "untouched";
        OPENFILENAMEA d = {};
        d.lpstrFile = buffer;
        d.nMaxFile = sizeof buffer;
        EXPECT_EQ(takeChosenPath(a.output, d), a.taken);
        if (!a.taken) {
            EXPECT_STREQ(buffer, "untouched");
            continue;
        }
        EXPECT_EQ(std::string(buffer) + "\n", a.output);
        EXPECT_EQ(d.nFileOffset, a.nameOffset);
        EXPECT_EQ(d.nFileExtension, a.extensionOffset);
    }
}

// Stand-in choosers: shell scripts named zenity or kdialog in a directory that is all of PATH.
class ShellDialogRun : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"PATH", "XDG_CURRENT_DESKTOP"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        std::string pattern = ::testing::TempDir() + "facetlab-chooser-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ::setenv("PATH", dir_.c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        d_.lStructSize = 76;
        d_.lpstrFilter = ModelFilter;
        d_.lpstrFile = buffer_;
        d_.nMaxFile = sizeof buffer_;
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::filesystem::remove_all(dir_);
    }
    // The chooser writes its arguments, one a line, to NAME.args, prints the answer and exits.
    // With a warning, it first prints that to standard error; "exit" may be any ending command.
    void install(const std::string& name, const std::string& answer, int status,
                 const std::string& warning = "", const std::string& exit = "exit") {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << path
                            << ".args'\nprintf '%s' '" << warning << "' >&2\nprintf '%s' '" << answer << "'\n"
                            << exit << " " << status << "\n";
        ::chmod(path.c_str(), 0755);
    }
    Args argumentsSeenBy(const std::string& name) {
        std::ifstream in(dir_ + "/" + name + ".args");
        Args lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    char buffer_[260] = {};
    OPENFILENAMEA d_ = {};
};

TEST_F(ShellDialogRun, ChosenPathFillsTheBuffer) {
    install("zenity", "/data/knot.3ds\n", 0);
    EXPECT_EQ(runFileChooser(d_), TRUE);
    EXPECT_EQ(lastFileChooserError(), 0u);
    EXPECT_STREQ(buffer_, "/data/knot.3ds");
    EXPECT_EQ(argumentsSeenBy("zenity"),
              (Args{"--file-selection", "--file-filter=3ds objects (*.3ds) | *.3[dD][sS]",
                    "--file-filter=All files (*.*) | *"}));
}

// Both choosers end with status 1 on a cancel, which says nothing. Any other ending, a display
// that cannot be opened, or a path that does not fit, is a failure: FALSE too, but with an error
// for CommDlgExtendedError, the chooser's own messages passed on and a line of ours.
TEST_F(ShellDialogRun, CancelIsStatusOneAndEverythingElseFails) {
    const std::string gtkWarning = "(zenity:4242): Gtk-WARNING **: 10:00:00.000: cannot open display: :99\n";
    const std::string gtkMessage =
        "Gtk-Message: 10:00:00.000: GtkDialog mapped without a transient parent.\n";
    struct Case {
        const char* name;
        std::string answer;
        int status;
        std::string warning;
        const char* exit;
        DWORD error;
        std::string said; // the start of what goes to standard error
    };
    const Case cases[] = {
        {"cancel", "", 1, "", "exit", 0, ""},
        {"cancel with a message", "", 1, gtkMessage, "exit", 0, ""},
        {"no display", "", 255, gtkWarning, "exit", CDERR_DIALOGFAILURE,
         gtkWarning + program_invocation_name + ": the file chooser zenity failed (exit status 255)\n"},
        // zenity's own status where GTK cannot open the display is the cancel status.
        {"no display, status 1", "", 1, gtkWarning, "exit", CDERR_DIALOGFAILURE,
         gtkWarning + program_invocation_name + ": the file chooser zenity failed (exit status 1)\n"},
        {"an answer and a failure", "/data/knot.3ds\n", 5, "", "exit", CDERR_DIALOGFAILURE,
         std::string(program_invocation_name) + ": the file chooser zenity failed (exit status 5)\n"},
        {"killed", "", 9, "", "kill -s KILL $$ #", CDERR_DIALOGFAILURE,
         std::string(program_invocation_name) + ": the file chooser zenity was ended by signal 9"},
        {"overlong path", "/" + std::string(300, 'a') + "\n", 0, "", "exit", FNERR_BUFFERTOOSMALL,
         std::string(program_invocation_name) +
             ": the file chooser zenity gave no path of at most 259 characters\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install("zenity", c.answer, c.status, c.warning, c.exit);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runFileChooser(d_), FALSE);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(lastFileChooserError(), c.error);
        EXPECT_EQ(said.substr(0, c.said.size()), c.said);
        if (c.said.empty()) {
            EXPECT_EQ(said, "");
        }
        EXPECT_STREQ(buffer_, "");
    }
}

TEST_F(ShellDialogRun, KdialogServesKdeAndStandsInForAMissingZenity) {
    install("kdialog", "/data/kde.3ds\n", 0);
    EXPECT_EQ(findFileChooser(), FileChooser::Kdialog);
    install("zenity", "/data/gnome.3ds\n", 0);
    EXPECT_EQ(findFileChooser(), FileChooser::Zenity);
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    EXPECT_EQ(runFileChooser(d_), TRUE);
    EXPECT_STREQ(buffer_, "/data/kde.3ds");
    EXPECT_EQ(argumentsSeenBy("kdialog"),
              (Args{"--getopenfilename", ".", "*.3ds|3ds objects (*.3ds)", "*|All files (*.*)"}));
}

// No chooser at all is a failure too (there is nothing to cancel), and says what to do instead.
TEST_F(ShellDialogRun, NoChooserFailsAndSaysWhatToDo) {
    EXPECT_EQ(findFileChooser(), FileChooser::None);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runFileChooser(d_), FALSE);
    EXPECT_EQ(lastFileChooserError(), CDERR_DIALOGFAILURE);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("command line"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

} // namespace
