#include "shell/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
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

// Windows cannot remove a file that is open, so its temporary files are removed on failure only.
int holdPending(const std::string&) {
    return -1;
}
void releasePending(int) {}

#else

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary files open now, removed by the handler of a signal that ends the program. Plain
// arrays, since the handler may only read what is already in place; a slot is taken before its
// name is filled in and published by its flag last.
char PendingNames[MaxOutputsAtOnce][4096];
volatile std::sig_atomic_t PendingUsed[MaxOutputsAtOnce];

void removePendingAndDie(int signal) {
    for (int i = 0; i < MaxOutputsAtOnce; ++i)
        if (PendingUsed[i]) unlink(PendingNames[i]);
    // The handler was reset to the default on entry: the signal now ends the program as usual.
    raise(signal);
}

void catchEndingSignals() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue; // nohup
        struct sigaction action = {};
        action.sa_handler = removePendingAndDie;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

int holdPending(const std::string& name) {
    if (name.size() >= sizeof PendingNames[0]) return -1;
    catchEndingSignals();
    for (int i = 0; i < MaxOutputsAtOnce; ++i) {
        if (PendingUsed[i]) continue;
        std::memcpy(PendingNames[i], name.c_str(), name.size() + 1);
        PendingUsed[i] = 1;
        return i;
    }
    return -1;
}

void releasePending(int slot) {
    if (slot >= 0) PendingUsed[slot] = 0;
}

#endif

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

int errnoOfWindowsError(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    default:
        return EIO;
    }
}

std::FILE* createTemporary(const std::string& target, std::string& name) {
    char buffer[MAX_PATH];
    // Makes the file, with a name no other file in the directory has.
    if (GetTempFileNameA(directoryOf(target).c_str(), "fl", 0, buffer) == 0) {
        errno = errnoOfWindowsError(GetLastError());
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
    errno = errnoOfWindowsError(GetLastError());
    return false;
}

std::FILE* standardOutputCopy(const char*) {
    const int fd = _dup(1);
    if (fd < 0) return nullptr;
    _setmode(fd, _O_BINARY);
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
}

bool isStandardOutput(const char* path) {
    return std::strcmp(path, "-") == 0;
}

#else

bool writtenDirectly(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0 && !S_ISREG(status.st_mode);
}

// The longest name a directory takes; the temporary name is kept within it.
std::size_t nameLimit(const std::string& directory) {
    const long limit = pathconf(directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// A new file beside the target, created exclusively with the mode an ordinary new file gets
// (0666 less the umask), or with the permission bits of the file it is to replace. Its name is
// "." and the target's name (shortened where needed to stay within the name limit) and a
// random suffix of seven characters.
std::FILE* createTemporary(const std::string& target, std::string& name) {
    static unsigned counter;
    const std::string directory = directoryOf(target);
    std::string base = baseOf(target);
    const std::size_t limit = nameLimit(directory);
    if (base.size() + 8 > limit) base.resize(limit > 8 ? limit - 8 : 0);
    struct stat replaced;
    const bool replacing = stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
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
        if (replacing) {
            // The owner too where this process may give it (root); a failure there leaves this
            // process's own. The mode after, since a change of owner clears set-id bits.
            [[maybe_unused]] const int owned = fchown(fd, replaced.st_uid, replaced.st_gid);
            fchmod(fd, replaced.st_mode & 07777);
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

// "-", or a name of the file that standard output is now (/dev/stdout, /proc/self/fd/1): that
// file is written through a copy of descriptor 1, at its offset and with its flags, where
// opening the name again would truncate a file that standard output appends to.
bool isStandardOutput(const char* path) {
    if (std::strcmp(path, "-") == 0) return true;
    struct stat named, output;
    return stat(path, &named) == 0 && fstat(1, &output) == 0 && named.st_dev == output.st_dev &&
           named.st_ino == output.st_ino;
}

std::FILE* standardOutputCopy(const char*) {
    const int fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
    return file;
}

#endif

} // namespace

bool openOutput(OutputFile& out, const char* path) {
    out = {};
    out.target = path;
    if (std::strcmp(path, "-") == 0 || (writtenDirectly(path) && isStandardOutput(path))) {
        std::fflush(stdout); // what the program printed before stays before
        out.file = standardOutputCopy(path);
    } else if (writtenDirectly(path)) {
        out.file = std::fopen(path, "wb");
    } else {
        out.file = createTemporary(out.target, out.temporary);
        if (out.file == nullptr)
            out.temporary.clear();
        else
            out.pending = holdPending(out.temporary);
    }
#ifdef _WIN32
    SetLastError(ERROR_SUCCESS);
#endif
    return out.file != nullptr;
}

namespace {

// Flushes and closes the file; a temporary file that is not complete is removed.
bool closeOutput(OutputFile& out, bool writtenOk) {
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
#ifdef _WIN32
    // The C library takes its errno from the Windows error of the failed write, which is stale
    // where the write stopped short without one: the Windows error itself decides (cleared when
    // the file was opened), and none at all is an input/output error.
    if (!ok) error = errnoOfWindowsError(GetLastError());
#endif
    if (!ok && !out.temporary.empty()) {
        std::remove(out.temporary.c_str());
        out.temporary.clear();
        releasePending(out.pending);
        out.pending = -1;
    }
    errno = error;
    return ok;
}

// Renames a closed temporary file over its target (or, with keep false, removes it).
bool commitOutput(OutputFile& out, bool keep) {
    if (out.temporary.empty()) return true;
    bool ok = keep;
    int error = 0;
    if (ok && !replaceTarget(out.temporary, out.target)) {
        ok = false;
        error = errno;
    }
    if (!ok) std::remove(out.temporary.c_str());
    out.temporary.clear();
    releasePending(out.pending);
    out.pending = -1;
    errno = error;
    return ok;
}

} // namespace

bool finishOutput(OutputFile& out, bool writtenOk) {
    if (!closeOutput(out, writtenOk)) return false;
    return commitOutput(out, true);
}

bool writeOutputFile(const char* path, const void* data, std::size_t size) {
    OutputFile out;
    if (!openOutput(out, path)) return false;
    errno = 0;
    const bool written = std::fwrite(data, 1, size, out.file) == size;
    return finishOutput(out, written);
}

bool writeOutputFiles(const OutputPiece* pieces, int count, int& failed) {
    OutputFile outs[MaxOutputsAtOnce];
    failed = -1;
    int closed = 0;
    for (; closed < count && closed < MaxOutputsAtOnce; ++closed) {
        const OutputPiece& piece = pieces[closed];
        OutputFile& out = outs[closed];
        if (!openOutput(out, piece.path.c_str())) break;
        errno = 0;
        const bool written = std::fwrite(piece.data, 1, piece.size, out.file) == piece.size;
        if (!closeOutput(out, written)) break;
    }
    bool ok = closed == count;
    int error = errno;
    if (!ok) failed = closed;
    // After a rename that fails, the files not yet renamed are removed.
    for (int i = 0; i < closed; ++i) {
        if (!commitOutput(outs[i], ok) && ok) {
            ok = false;
            error = errno;
            failed = i;
        }
    }
    errno = error;
    return ok;
}

int checkOutputPath(const char* path, bool directory) {
    if (!directory && std::strcmp(path, "-") == 0) return 0;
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

#ifdef _WIN32

// Windows gives no inode numbers through stat: the full names, letter case aside, decide.
bool sameOutputFile(const char* a, const char* b) {
    if (std::strcmp(a, "-") == 0 || std::strcmp(b, "-") == 0) return false;
    for (const char* path : {a, b}) {
        struct _stati64 status;
        if (_stati64(path, &status) == 0 && (status.st_mode & _S_IFMT) != _S_IFREG) return false;
    }
    char fullA[MAX_PATH], fullB[MAX_PATH];
    if (_fullpath(fullA, a, sizeof fullA) == nullptr || _fullpath(fullB, b, sizeof fullB) == nullptr)
        return false;
    return _stricmp(fullA, fullB) == 0;
}

#else

namespace {

// A regular file by its device and inode; a name not taken yet by its directory's and the name.
struct Place {
    dev_t device;
    ino_t inode;
    std::string name;
};

bool placeOf(const char* path, Place& place) {
    // Outputs to standard output follow one another in it.
    if (isStandardOutput(path)) return false;
    struct stat status;
    if (stat(path, &status) == 0) {
        if (!S_ISREG(status.st_mode)) return false;
        place = {status.st_dev, status.st_ino, ""};
        return true;
    }
    if (errno != ENOENT || lstat(path, &status) == 0) return false; // a dangling link is written through
    if (stat(directoryOf(path).c_str(), &status) != 0) return false;
    place = {status.st_dev, status.st_ino, baseOf(path)};
    return true;
}

} // namespace

bool sameOutputFile(const char* a, const char* b) {
    Place first, second;
    return placeOf(a, first) && placeOf(b, second) && first.device == second.device &&
           first.inode == second.inode && first.name == second.name;
}

#endif

std::string shownName(const std::string& name) {
    bool control = false;
    for (const char c : name) control |= static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (!control) return name;
    std::string shown;
    bool quoted = false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            if (quoted) shown += '\'';
            quoted = false;
            char escape[8];
            std::snprintf(escape, sizeof escape, "$'\\%03o'", byte);
            shown += escape;
            continue;
        }
        if (!quoted) shown += '\'';
        quoted = true;
        if (c == '\'')
            shown += "'\\''";
        else
            shown += c;
    }
    if (quoted) shown += '\'';
    return shown;
}
