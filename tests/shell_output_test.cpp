// Output files replace their target only when complete; the bench JSON's strings are valid UTF-8.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/json_text.h"
#include "shell/output_file.h"

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("facetlab-output-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
    static std::string contents(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    int entries() const { return static_cast<int>(std::distance(fs::directory_iterator(dir), {})); }
    // Standard output appending to file; returns the descriptor to give back to restore().
    static int standardOutputTo(const std::string& file) {
        std::fflush(stdout);
        const int saved = ::dup(1);
        const int appended = ::open(file.c_str(), O_WRONLY | O_APPEND);
        EXPECT_GE(appended, 0);
        EXPECT_EQ(::dup2(appended, 1), 1);
        ::close(appended);
        return saved;
    }
    static void restore(int saved) {
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
    }
    fs::path dir;
};

TEST_F(OutputFileTest, ANewFileHoldsTheWholeOutputAndNothingElseIsLeft) {
    const std::string target = path("out.bin");
    ASSERT_TRUE(writeOutputFile(target.c_str(), "abc", 3));
    EXPECT_EQ(contents(target), "abc");
    ASSERT_TRUE(writeOutputFile(target.c_str(), "xy", 2));
    EXPECT_EQ(contents(target), "xy");
    EXPECT_EQ(entries(), 1);
}

TEST_F(OutputFileTest, ItHasTheModeOfAnOrdinaryNewFile) {
    const mode_t old = ::umask(022);
    const std::string target = path("mode.bin");
    ASSERT_TRUE(writeOutputFile(target.c_str(), "a", 1));
    ::umask(old);
    struct stat status;
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// A write that fails part-way leaves the earlier file as it was and no temporary file.
TEST_F(OutputFileTest, AFailedWriteLeavesTheEarlierFile) {
    const std::string target = path("good.bin");
    ASSERT_TRUE(writeOutputFile(target.c_str(), "earlier", 7));
    OutputFile out;
    ASSERT_TRUE(openOutput(out, target.c_str()));
    std::fputs("half", out.file);
    errno = ENOSPC;
    EXPECT_FALSE(finishOutput(out, false));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(contents(target), "earlier");
    EXPECT_EQ(entries(), 1);
}

TEST_F(OutputFileTest, DevicesArePassedStraightThrough) {
    ASSERT_TRUE(writeOutputFile("/dev/null", "abc", 3));
    // /dev/full refuses every write: the failure is reported, and /dev is not written into.
    EXPECT_FALSE(writeOutputFile("/dev/full", "abc", 3));
    EXPECT_EQ(errno, ENOSPC);
}

TEST_F(OutputFileTest, PlacesAreCheckedBeforeTheWork) {
    const std::string file = path("file");
    ASSERT_TRUE(writeOutputFile(file.c_str(), "x", 1));
    const struct {
        std::string path;
        bool directory;
        int error;
    } cases[] = {{path("new.bin"), false, 0},
                 {file, false, 0},
                 {"/dev/null", false, 0},
                 {path("missing/x.bin"), false, ENOENT},
                 {file + "/x.bin", false, ENOTDIR},
                 {dir.string(), false, EISDIR},
                 {dir.string(), true, 0},
                 {path("missing"), true, ENOENT},
                 {file, true, ENOTDIR},
                 {"relative-new.bin", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(checkOutputPath(c.path.c_str(), c.directory), c.error);
    }
}

// The replacement keeps the permission bits of the file it replaces: a private file stays private.
TEST_F(OutputFileTest, TheReplacementKeepsTheModeOfTheFileItReplaces) {
    const std::string target = path("private.bin");
    ASSERT_TRUE(writeOutputFile(target.c_str(), "old", 3));
    for (const mode_t mode : {0600u, 0640u, 0755u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(writeOutputFile(target.c_str(), "new", 3));
        struct stat status;
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_EQ(contents(target), "new");
    }
}

// The temporary name is the target's with 8 bytes more: for a name at the system's limit it is
// shortened, never refused after the work.
TEST_F(OutputFileTest, ANameAtTheLimitIsWritten) {
    for (const std::size_t length : {247u, 248u, 254u, 255u}) {
        SCOPED_TRACE(length);
        const std::string target = path(std::string(length, 'n').c_str());
        ASSERT_TRUE(writeOutputFile(target.c_str(), "abc", 3)) << std::strerror(errno);
        ASSERT_TRUE(writeOutputFile(target.c_str(), "xyz", 3)) << std::strerror(errno);
        EXPECT_EQ(contents(target), "xyz");
        EXPECT_EQ(entries(), 1);
        fs::remove(target);
    }
}

// Several files as one: none replaced unless every one is complete.
TEST_F(OutputFileTest, SeveralFilesAreWrittenAllOrNone) {
    const std::string a = path("a.bin"), b = path("b.bin"), blocked = path("blocked.bin");
    ASSERT_TRUE(writeOutputFile(a.c_str(), "old a", 5));
    ASSERT_TRUE(fs::create_directory(blocked));
    const OutputPiece failing[] = {{a, "new a", 5}, {b, "new b", 5}, {blocked, "c", 1}};
    int failed = -1;
    EXPECT_FALSE(writeOutputFiles(failing, 3, failed));
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(contents(a), "old a");
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(entries(), 2);
    const OutputPiece pieces[] = {{a, "new a", 5}, {b, "new b", 5}};
    ASSERT_TRUE(writeOutputFiles(pieces, 2, failed));
    EXPECT_EQ(contents(a), "new a");
    EXPECT_EQ(contents(b), "new b");
    EXPECT_EQ(entries(), 3);
}

// SIGINT, SIGTERM and SIGHUP while a temporary file is open remove it and still end the program
// by the signal; the target is as it was.
TEST_F(OutputFileTest, AnEndingSignalRemovesTheTemporaryFile) {
    const std::string target = path("signal.bin");
    ASSERT_TRUE(writeOutputFile(target.c_str(), "earlier", 7));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            OutputFile out;
            if (!openOutput(out, target.c_str())) ::_exit(3);
            std::fputs("half", out.file);
            std::fflush(out.file);
            ::raise(signal);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(contents(target), "earlier");
        EXPECT_EQ(entries(), 1);
    }
}

// "-" and /dev/stdout write to standard output where it stands: a file it appends to is not
// truncated.
TEST_F(OutputFileTest, StandardOutputIsWrittenWhereItStands) {
    const std::string log = path("app.log");
    ASSERT_TRUE(writeOutputFile(log.c_str(), "log\n", 4));
    const int saved = standardOutputTo(log);
    const bool dash = writeOutputFile("-", "one\n", 4);
    const bool named = writeOutputFile("/dev/stdout", "two\n", 4);
    // Its own name too: replacing it would lose what standard output wrote there.
    const bool itself = writeOutputFile(log.c_str(), "three\n", 6);
    restore(saved);
    EXPECT_TRUE(dash);
    EXPECT_TRUE(named);
    EXPECT_TRUE(itself);
    EXPECT_EQ(contents(log), "log\none\ntwo\nthree\n");
    EXPECT_EQ(checkOutputPath("-", false), 0);
}

// An output that is the model, or another output under another name, is found before the work.
TEST_F(OutputFileTest, TheSameFileUnderAnyName) {
    const std::string model = path("m.3ds");
    ASSERT_TRUE(writeOutputFile(model.c_str(), "MM", 2));
    ASSERT_EQ(::symlink(model.c_str(), path("link.3ds").c_str()), 0);
    ASSERT_EQ(::link(model.c_str(), path("hard.3ds").c_str()), 0);
    // Dangling links: a write through them creates the file they point to.
    ASSERT_EQ(::symlink("new.bin", path("dangling.bin").c_str()), 0);
    ASSERT_EQ(::symlink("dangling.bin", path("chain.bin").c_str()), 0);
    ASSERT_EQ(::symlink("loop.bin", path("loop.bin").c_str()), 0);
    const std::string here = fs::current_path().string();
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {{model, model, true},
                 {model, path("link.3ds"), true},
                 {model, path("hard.3ds"), true},
                 {model, dir.string() + "/./m.3ds", true},
                 {path("new.bin"), path("new.bin"), true},
                 {path("new.bin"), dir.string() + "/../" + dir.filename().string() + "/new.bin", true},
                 {"relative.bin", here + "/relative.bin", true},
                 {path("new.bin"), path("other.bin"), false},
                 {path("new.bin"), path("dangling.bin"), true},
                 {path("chain.bin"), dir.string() + "/./new.bin", true},
                 {path("dangling.bin"), path("other.bin"), false},
                 {path("loop.bin"), path("loop.bin"), false},
                 {model, path("new.bin"), false},
                 {"/dev/null", "/dev/null", false},
                 {"-", "-", false},
                 {path("missing/x.bin"), path("missing/x.bin"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " " + c.b);
        EXPECT_EQ(sameOutputFile(c.a.c_str(), c.b.c_str()), c.same);
        EXPECT_EQ(sameOutputFile(c.b.c_str(), c.a.c_str()), c.same);
    }
}

// Standard output that is the model: every output that goes there would write into it.
TEST_F(OutputFileTest, StandardOutputThatIsTheModel) {
    const std::string model = path("m.3ds");
    ASSERT_TRUE(writeOutputFile(model.c_str(), "MM", 2));
    const int saved = standardOutputTo(model);
    const bool dash = outputIsFile("-", model.c_str()), named = outputIsFile("/dev/stdout", model.c_str());
    const bool itself = writesToStandardOutput(model.c_str()),
               other = outputIsFile(path("o.bin").c_str(), model.c_str());
    const bool descriptor = descriptorIsFile(1, model.c_str());
    restore(saved);
    EXPECT_TRUE(dash);
    EXPECT_TRUE(named);
    EXPECT_TRUE(itself);
    EXPECT_TRUE(descriptor);
    EXPECT_FALSE(other);
    EXPECT_FALSE(outputIsFile("-", model.c_str()));
    EXPECT_TRUE(outputIsFile(model.c_str(), model.c_str()));
    EXPECT_EQ(contents(model), "MM");
}

// A name holding a control character is quoted as the shell reads it back; others are as they are.
TEST(ShownName, ControlCharactersAreQuoted) {
    const struct {
        std::string name, shown;
    } cases[] = {{"models/a.3ds", "models/a.3ds"},
                 {"caf\xC3\xA9 it's.3ds", "caf\xC3\xA9 it's.3ds"},
                 {"e\x1B[31mvil.3ds", "'e'$'\\033''[31mvil.3ds'"},
                 {"\x1B]0;title\x07", "$'\\033'']0;title'$'\\007'"},
                 {"a\nb", "'a'$'\\012''b'"},
                 {"it's\r", "'it'\\''s'$'\\015'"},
                 {"\x7F", "$'\\177'"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(shownName(c.name), c.shown);
    }
}

// Maximal ill-formed subsequences become one U+FFFD each (the Unicode standard's practice;
// its example in section 3.9 is the second case).
TEST(JsonString, InvalidUtf8BecomesReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string in, out;
    } cases[] = {
        {"models/a.3ds", "\"models/a.3ds\""},
        {"a\xF1\x80\x80\xE1\x80\xC2"
         "b\x80"
         "c\x80\xBF"
         "d",
         "\"a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"\xC0\xAF", "\"" + fffd + fffd + "\""},                       // overlong slash
        {"\xE0\x80\xAF", "\"" + fffd + fffd + fffd + "\""},            // overlong, three bytes
        {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},            // a surrogate
        {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""}, // past U+10FFFF
        {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},                  // U+10FFFF itself
        {"x\xE2\x82", "\"x" + fffd + "\""},                            // truncated at the end
        {"\xFF\xFE", "\"" + fffd + fffd + "\""},
        {"q\"b\\s\n\x01\x7F", "\"q\\\"b\\\\s\\u000a\\u0001\x7F\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(jsonString(c.in), c.out);
    }
}

} // namespace
