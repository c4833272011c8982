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
    void install(const std::string& name, const std::string& answer, int status) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << path
                            << ".args'\nprintf '%s' '" << answer << "'\nexit " << status << "\n";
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
    EXPECT_STREQ(buffer_, "/data/knot.3ds");
    EXPECT_EQ(argumentsSeenBy("zenity"),
              (Args{"--file-selection", "--file-filter=3ds objects (*.3ds) | *.3[dD][sS]",
                    "--file-filter=All files (*.*) | *"}));
}

TEST_F(ShellDialogRun, CancelFailureAndOverlongPathAllCountAsCancelled) {
    struct Case {
        std::string answer;
        int status;
    };
    const Case cases[] = {{"", 1},                                  // the user cancelled
                          {"/data/knot.3ds\n", 5},                  // the chooser failed
                          {"/" + std::string(300, 'a') + "\n", 0}}; // does not fit 260 characters
    for (const Case& c : cases) {
        install("zenity", c.answer, c.status);
        EXPECT_EQ(runFileChooser(d_), FALSE) << c.status;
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

TEST_F(ShellDialogRun, NoChooserCountsAsCancelledAndSaysWhatToDo) {
    EXPECT_EQ(findFileChooser(), FileChooser::None);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runFileChooser(d_), FALSE);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("command line"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

} // namespace
