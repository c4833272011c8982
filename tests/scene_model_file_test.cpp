// The model file loader of the headless and bench programs: what it refuses, and why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "model/mesh.h"
#include "scene/model_file.h"

namespace {

class ModelFileLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "facetlab-model-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A file that begins with these bytes; with a size given, a sparse file of that size.
    std::string file(const std::string& name, const std::string& bytes, std::uintmax_t size = 0) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        if (size > 0) std::filesystem::resize_file(path, size);
        return path;
    }
    std::string dir_;
};

// The system's reason comes with each refusal it has one for; a large file is judged by its first
// two bytes or its size and never read whole (on failure ModelFile stays as it was).
TEST_F(ModelFileLoad, RefusesWithTheSystemsReason) {
    ASSERT_EQ(::mkdir((dir_ + "/models.3ds").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("loop.3ds", (dir_ + "/loop.3ds").c_str()), 0);
    struct Case {
        std::string path;
        ModelLoadStatus status;
        int error;
        const char* said;
    };
    const std::string notA3dsFile = "is not a 3DS file (it does not begin with the main chunk 0x4D4D)";
    const Case cases[] = {
        {dir_ + "/none.3ds", ModelLoadStatus::CannotOpen, ENOENT,
         "cannot be opened: No such file or directory"},
        {dir_ + "/models.3ds", ModelLoadStatus::CannotOpen, EISDIR, "cannot be opened: Is a directory"},
        {dir_ + "/loop.3ds", ModelLoadStatus::CannotOpen, ELOOP,
         "cannot be opened: Too many levels of symbolic links"},
        {file("empty.3ds", ""), ModelLoadStatus::NotA3dsFile, 0, notA3dsFile.c_str()},
        {file("one.3ds", "M"), ModelLoadStatus::NotA3dsFile, 0, notA3dsFile.c_str()},
        {file("text.txt", "plain text"), ModelLoadStatus::NotA3dsFile, 0, notA3dsFile.c_str()},
        {file("large.bin", "", std::uintmax_t{3} << 30), ModelLoadStatus::NotA3dsFile, 0,
         notA3dsFile.c_str()},
        {file("huge.3ds", "MM", std::uintmax_t{5} << 30), ModelLoadStatus::TooLarge, 0,
         "is larger than a 3DS file can be (its main chunk length is a 32-bit count, at most 4294967295 "
         "bytes)"}};
    const ModelFileBlock before = ModelFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int error = -1;
        EXPECT_EQ(loadModelFromPath(c.path.c_str(), &error), c.status);
        EXPECT_EQ(error, c.error);
        char text[240];
        EXPECT_STREQ(describeLoadFailure(c.status, error, text, sizeof text), c.said);
        EXPECT_EQ(ModelFile.data, before.data);
        EXPECT_EQ(ModelFile.size, before.size);
    }
}

// A pipe has no size: whatever comes through it, it is refused as a pipe, at once, and never read
// from; a FIFO with no writer does not hold the open.
TEST_F(ModelFileLoad, RefusesAPipeAtOnce) {
    const std::string path = dir_ + "/pipe.3ds";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::string said =
        "is a pipe or FIFO, not a regular file (a model is read whole, by the size of its file)";
    const ModelFileBlock before = ModelFile;
    int error = -1;
    EXPECT_EQ(loadModelFromPath(path.c_str(), &error), ModelLoadStatus::IsAPipe);
    EXPECT_EQ(error, 0);
    char text[240];
    EXPECT_EQ(describeLoadFailure(ModelLoadStatus::IsAPipe, error, text, sizeof text), said);
    EXPECT_EQ(ModelFile.data, before.data);
    // An anonymous pipe that carries a whole model, as /dev/stdin under "cat model |".
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "MM\x06\0\0\0", 6), 6);
    ::close(ends[1]);
    const std::string stdinName = "/proc/self/fd/" + std::to_string(ends[0]);
    EXPECT_EQ(loadModelFromPath(stdinName.c_str()), ModelLoadStatus::IsAPipe);
    ::close(ends[0]);
    EXPECT_EQ(ModelFile.data, before.data);
    // A character device has no size either; it is not a 3DS file.
    EXPECT_EQ(loadModelFromPath("/dev/zero"), ModelLoadStatus::NotA3dsFile);
}

// The first two bytes read ahead of the rest still land in the one block with it.
TEST_F(ModelFileLoad, KeepsTheWholeFileInOneBlock) {
    for (const std::string& bytes : {std::string("MM"), std::string("MM\x06\0\0\0\x7F", 7)}) {
        int error = -1;
        ASSERT_EQ(loadModelFromPath(file("model.3ds", bytes).c_str(), &error), ModelLoadStatus::Ok);
        EXPECT_EQ(error, 0);
        ASSERT_EQ(ModelFile.size, bytes.size());
        EXPECT_EQ(std::memcmp(ModelFile.data, bytes.data(), bytes.size()), 0);
    }
}

} // namespace
