// Output files replace their target only when complete; the bench JSON's strings are valid UTF-8.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
