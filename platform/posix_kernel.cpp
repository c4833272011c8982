#include "platform/posix_kernel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// A file handle carries its descriptor plus one, so that no valid handle is null.
HANDLE handleOfDescriptor(int fd) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

int descriptorOfHandle(HANDLE handle) {
    const intptr_t value = reinterpret_cast<intptr_t>(handle);
    return value >= 1 && value <= 0x7FFFFFFF ? static_cast<int>(value - 1) : -1;
}

char ModuleImage; // the address names this program's module
char DefaultHeap; // the one heap; blocks come from malloc
int LastError;    // errno of the last failed file call, as GetLastError gives it

template <typename T>
T failing(T result, int error) {
    LastError = error;
    return result;
}

} // namespace

namespace posix {

HMODULE moduleHandle(LPCSTR moduleName) {
    return moduleName == nullptr ? reinterpret_cast<HMODULE>(&ModuleImage) : nullptr;
}

HANDLE createFile(LPCSTR fileName, DWORD access, DWORD creation) {
    if (fileName == nullptr || access != GENERIC_READ || creation != OPEN_EXISTING)
        return failing(INVALID_HANDLE_VALUE, EINVAL);
    // Opened without waiting, since a FIFO with no writer would hold open() for ever; reads block
    // again after.
    const int fd = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failing(INVALID_HANDLE_VALUE, errno);
    // Directories open on POSIX but are not files to read.
    struct stat info;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return failing(INVALID_HANDLE_VALUE, error);
    }
    return handleOfDescriptor(fd);
}

DWORD fileSize(HANDLE file, DWORD* sizeHigh) {
    struct stat info;
    const int fd = descriptorOfHandle(file);
    if (fd < 0) return failing(INVALID_FILE_SIZE, EBADF);
    if (::fstat(fd, &info) != 0) return failing(INVALID_FILE_SIZE, errno);
    // As in Windows, a pipe (a FIFO, a socket) has no size; nor has a block device a size in
    // st_size. Such a file is refused before anything is read from it.
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return failing(INVALID_FILE_SIZE, ESPIPE);
    if (S_ISBLK(info.st_mode)) return failing(INVALID_FILE_SIZE, ENOTSUP);
    const auto size = static_cast<uint64_t>(info.st_size);
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    // As in Windows, a size whose low part is INVALID_FILE_SIZE is told from a failure by the
    // last error being 0.
    LastError = 0;
    return static_cast<DWORD>(size);
}

BOOL readFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead) {
    const int fd = descriptorOfHandle(file);
    DWORD total = 0;
    if (bytesRead != nullptr) *bytesRead = 0;
    if (fd < 0) return failing(FALSE, EBADF);
    if (buffer == nullptr && bytesToRead > 0) return failing(FALSE, EFAULT);
    while (total < bytesToRead) {
        const ssize_t got = ::read(fd, static_cast<char*>(buffer) + total, bytesToRead - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failing(FALSE, errno);
        if (got == 0) break; // end of file: what was read is the result
        total += static_cast<DWORD>(got);
    }
    if (bytesRead != nullptr) *bytesRead = total;
    return TRUE;
}

DWORD lastError() {
    return static_cast<DWORD>(LastError);
}

void setLastError(DWORD error) {
    LastError = static_cast<int>(error);
}

BOOL closeHandle(HANDLE object) {
    const int fd = descriptorOfHandle(object);
    return fd >= 0 && ::close(fd) == 0 ? TRUE : FALSE;
}

HANDLE processHeap() {
    return &DefaultHeap;
}

// A block of 0 bytes is still a block of its own.
LPVOID heapAlloc(SIZE_T bytes) {
    return std::malloc(bytes > 0 ? bytes : 1);
}

BOOL heapFree(LPVOID block) {
    std::free(block);
    return TRUE;
}

void sleepMilliseconds(DWORD milliseconds) {
    timespec wait{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void exitProcess(UINT exitCode) {
    std::fflush(nullptr);
    std::exit(static_cast<int>(exitCode));
}

} // namespace posix
