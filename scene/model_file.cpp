// The model file: read whole into the one heap block that becomes ModelFile, or refused with
// the reason.
#include "scene/model_file.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/mesh.h"

namespace {

// The size of an open file; false, with errno set, where it is a directory or has no size. A
// pipe or FIFO gives IsAPipe in kind, and anything else that is neither a regular file nor a
// character device (a socket, a block device, whose size is not that of what it gives) NotAFile.
bool openFileSize(std::FILE* file, uint64_t& size, ModelLoadStatus& kind) {
#ifdef _WIN32
    struct _stati64 info;
    if (_fstati64(_fileno(file), &info) != 0) return false;
#else
    struct stat info;
    if (::fstat(::fileno(file), &info) != 0) return false;
#endif
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    kind = ModelLoadStatus::Ok;
    if (S_ISFIFO(info.st_mode))
        kind = ModelLoadStatus::IsAPipe;
    else if (!S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode))
        kind = ModelLoadStatus::NotAFile;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

// Opens path for reading without waiting: a FIFO with no writer would hold open() for ever. The
// descriptor then blocks again, as an ordinary read expects.
std::FILE* openModelFile(const char* path) {
#ifdef _WIN32
    return std::fopen(path, "rb");
#else
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* file =
        flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
#endif
}

ModelLoadStatus failed(std::FILE* file, uint8_t* block, ModelLoadStatus status, int error, int* systemError) {
    std::free(block);
    if (file != nullptr) std::fclose(file);
    if (systemError != nullptr) *systemError = error;
    return status;
}

} // namespace

ModelLoadStatus loadModelFromPath(const char* path, int* systemError) {
    if (systemError != nullptr) *systemError = 0;
    errno = 0;
    std::FILE* file = openModelFile(path);
    if (file == nullptr) return failed(nullptr, nullptr, ModelLoadStatus::CannotOpen, errno, systemError);
    uint64_t size = 0;
    ModelLoadStatus kind = ModelLoadStatus::Ok;
    if (!openFileSize(file, size, kind))
        return failed(file, nullptr, ModelLoadStatus::CannotOpen, errno, systemError);
    // Only a file has a size to read the model by; what comes through a pipe is never looked at.
    if (kind != ModelLoadStatus::Ok) return failed(file, nullptr, kind, 0, systemError);
    // The main chunk's length is a 32-bit count: no 3DS file is larger.
    if (size > 0xFFFFFFFFull) return failed(file, nullptr, ModelLoadStatus::TooLarge, 0, systemError);
    // A file shorter than the id cannot hold it (nor can a character device, which has no size);
    // the first two bytes decide before a block of the whole size is taken.
    if (size < 2) return failed(file, nullptr, ModelLoadStatus::NotA3dsFile, 0, systemError);
    uint8_t header[2];
    errno = 0;
    const std::size_t headerBytes = std::fread(header, 1, 2, file);
    if (std::ferror(file)) return failed(file, nullptr, ModelLoadStatus::CannotRead, errno, systemError);
    if (headerBytes < 2) return failed(file, nullptr, ModelLoadStatus::CannotRead, 0, systemError);
    if (header[0] != 0x4D || header[1] != 0x4D)
        return failed(file, nullptr, ModelLoadStatus::NotA3dsFile, 0, systemError);
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
    if (block == nullptr) return failed(file, nullptr, ModelLoadStatus::CannotRead, ENOMEM, systemError);
    block[0] = header[0];
    block[1] = header[1];
    errno = 0;
    const std::size_t rest = static_cast<std::size_t>(size) - 2;
    const std::size_t got = std::fread(block + 2, 1, rest, file);
    // A file that ends early (it shrank since its size was taken) is a failed read too.
    if (got != rest || std::ferror(file))
        return failed(file, block, ModelLoadStatus::CannotRead, std::ferror(file) ? errno : 0, systemError);
    std::fclose(file);
    std::free(const_cast<uint8_t*>(ModelFile.data));
    ModelFile = {block, static_cast<uint32_t>(size)};
    return ModelLoadStatus::Ok;
}

const char* describeLoadStatus(ModelLoadStatus status) {
    switch (status) {
    case ModelLoadStatus::Ok:
        return "ok";
    case ModelLoadStatus::CannotOpen:
        return "cannot be opened";
    case ModelLoadStatus::CannotRead:
        return "cannot be read";
    case ModelLoadStatus::NotA3dsFile:
        return "is not a 3DS file (it does not begin with the main chunk 0x4D4D)";
    case ModelLoadStatus::IsAPipe:
        return "is a pipe or FIFO, not a regular file (a model is read whole, by the size of its file)";
    case ModelLoadStatus::NotAFile:
        return "is neither a regular file nor a character device";
    case ModelLoadStatus::TooLarge:
        return "is larger than a 3DS file can be (its main chunk length is a 32-bit count, at most "
               "4294967295 bytes)";
    }
    return "cannot be read";
}

const char* describeLoadFailure(ModelLoadStatus status, int systemError, char* text, std::size_t size) {
    if (systemError != 0)
        std::snprintf(text, size, "%s: %s", describeLoadStatus(status), std::strerror(systemError));
    else if (status == ModelLoadStatus::CannotRead)
        std::snprintf(text, size, "%s: it ended before its full size was read", describeLoadStatus(status));
    else
        std::snprintf(text, size, "%s", describeLoadStatus(status));
    return text;
}
