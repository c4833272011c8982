#include "shell/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::string directoryOf(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

#ifdef _WIN32

// Devices (NUL, CON) and pipes are written directly; disk files through a temporary file.
bool writtenDirectly(const char* path) {
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type != FILE_TYPE_DISK;
}

std::FILE* createTemporary(const std::string& target, std::string& name) {
    char buffer[MAX_PATH];
    // Makes the file, with a name no other file in the directory has.
    if (GetTempFileNameA(directoryOf(target).c_str(), "fl", 0, buffer) == 0) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return nullptr;
    }
    name = buffer;
    std::FILE* file = std::fopen(buffer, "wb");
    if (file == nullptr) {
        const int error = errno;
        DeleteFileA(buffer);
        errno = error;
    }
    return file;
}

bool replaceTarget(const std::string& temporary, const std::string& target) {
    if (MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

#else

bool writtenDirectly(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0 && !S_ISREG(status.st_mode);
}

// A new file beside the target, created exclusively with the mode an ordinary new file gets
// (0666 less the umask).
std::FILE* createTemporary(const std::string& target, std::string& name) {
    static unsigned counter;
    const std::string directory = directoryOf(target);
    const std::size_t slash = target.find_last_of('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned long long seed =
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<unsigned long long>(getpid()) << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%06llx", seed & 0xFFFFFF);
        name = directory + "/." + base + suffix;
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* file = fdopen(fd, "wb");
        if (file == nullptr) {
            const int error = errno;
            close(fd);
            unlink(name.c_str());
            errno = error;
        }
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

bool replaceTarget(const std::string& temporary, const std::string& target) {
    return std::rename(temporary.c_str(), target.c_str()) == 0;
}

#endif

} // namespace

bool openOutput(OutputFile& out, const char* path) {
    out = {};
    out.target = path;
    if (writtenDirectly(path)) {
        out.file = std::fopen(path, "wb");
    } else {
        out.file = createTemporary(out.target, out.temporary);
        if (out.file == nullptr) out.temporary.clear();
    }
    return out.file != nullptr;
}

bool finishOutput(OutputFile& out, bool writtenOk) {
    if (out.file == nullptr) return false;
    // The errno of a failed write is the reason, when the caller's write set one.
    int error = writtenOk ? 0 : (errno ? errno : EIO);
    bool ok = writtenOk;
    if (ok) {
        errno = 0;
        if (std::fflush(out.file) != 0 || std::ferror(out.file)) {
            ok = false;
            error = errno ? errno : EIO;
        }
    }
    if (std::fclose(out.file) != 0 && ok) {
        ok = false;
        error = errno ? errno : EIO;
    }
    out.file = nullptr;
    if (!out.temporary.empty()) {
        if (ok && !replaceTarget(out.temporary, out.target)) {
            ok = false;
            error = errno;
        }
        if (!ok) std::remove(out.temporary.c_str());
        out.temporary.clear();
    }
    errno = error;
    return ok;
}

bool writeOutputFile(const char* path, const void* data, std::size_t size) {
    OutputFile out;
    if (!openOutput(out, path)) return false;
    errno = 0;
    const bool written = std::fwrite(data, 1, size, out.file) == size;
    return finishOutput(out, written);
}

int checkOutputPath(const char* path, bool directory) {
    struct stat status;
    if (stat(path, &status) == 0) {
        if (directory) return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
        if (S_ISDIR(status.st_mode)) return EISDIR;
        // A device or pipe is opened as it is; a file is replaced from its directory.
        if (!S_ISREG(status.st_mode)) return 0;
    } else if (directory || errno != ENOENT) {
        return errno;
    }
    const std::string parent = directory ? std::string(path) : directoryOf(path);
    if (stat(parent.c_str(), &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
#ifndef _WIN32
    if (access(parent.c_str(), W_OK | X_OK) != 0) return errno;
#endif
    return 0;
}
