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

#ifdef _WIN32
constexpr char Separators[] = "/\\";
#else
constexpr char Separators[] = "/";
#endif

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of(Separators);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
#ifdef _WIN32
    // A drive's root keeps its separator: "C:" alone is the drive's current directory.
    if (path[slash - 1] == ':') return path.substr(0, slash + 1);
#endif
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of(Separators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file as the system knows it, whatever its name: its device and inode, on Windows its
// volume's serial number and its file index (known: on Windows only disk files have one).
// regular: a regular file (on Windows a disk file that is not a directory).
struct FileIdentity {
    unsigned long long volume = 0, index = 0;
    bool known = false, regular = false;
};

bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

// Set once standard output was found closed at start: /dev/null stands in its place then, and
// is no name of it.
bool StandardOutputClosed = false;

#ifdef _WIN32

void identityOfHandle(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    identity = {};
    // A device, a pipe or the console has none; so has, under Wine, a redirected standard output.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) return;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    identity.known = true;
    identity.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// False where path names nothing that exists (GetLastError says why). Any form of a name (a
// relative one, \\?\, \\.\, //?/, a symbolic link) comes to the same identity.
bool identityOfPath(const char* path, FileIdentity& identity) {
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    identityOfHandle(handle, identity);
    CloseHandle(handle);
    return true;
}

bool identityOfDescriptor(int descriptor, FileIdentity& identity) {
    const intptr_t handle = _get_osfhandle(descriptor);
    if (handle == -1) return false;
    identityOfHandle(reinterpret_cast<HANDLE>(handle), identity);
    return true;
}

// The place a new file of that name takes: its full name (GetFullPathName drops what Windows
// ignores, such as trailing dots), when nothing of that name exists.
bool createdName(std::string& path) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND)
        return false;
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return false;
    path = full;
    return true;
}

bool sameName(const std::string& a, const std::string& b) {
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

#else

bool identityOf(const struct stat& status, FileIdentity& identity) {
    identity = {static_cast<unsigned long long>(status.st_dev),
                static_cast<unsigned long long>(status.st_ino), true, S_ISREG(status.st_mode)};
    return true;
}

bool identityOfPath(const char* path, FileIdentity& identity) {
    struct stat status;
    return stat(path, &status) == 0 && identityOf(status, identity);
}

bool identityOfDescriptor(int descriptor, FileIdentity& identity) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && identityOf(status, identity);
}

// The name a new file of that name is created under: path itself where nothing of that name
// exists, or the name a dangling symbolic link points to, link after link, since a write
// through the link creates its target.
bool createdName(std::string& path) {
    for (int link = 0; link < 40; ++link) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) return errno == ENOENT;
        if (!S_ISLNK(status.st_mode)) return false;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) return false;
        target[length] = '\0';
        path = target[0] == '/' ? std::string(target) : directoryOf(path) + "/" + target;
    }
    return false; // a loop of links: nothing can be created through it
}

bool sameName(const std::string& a, const std::string& b) {
    return a == b;
}

#endif

#ifdef _WIN32

// Windows cannot remove a file that is open, so its temporary files are removed on failure only.
int holdPending(const std::string&) {
    return -1;
}
void releasePending(int) {}

#else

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

std::FILE* standardOutputCopy() {
    const int fd = _dup(1);
    if (fd < 0) return nullptr;
    _setmode(fd, _O_BINARY);
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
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

std::FILE* standardOutputCopy() {
    // Written as the closed descriptor it stands for.
    if (StandardOutputClosed) {
        errno = EBADF;
        return nullptr;
    }
    const int fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
    return file;
}

#endif

} // namespace

// "-", or a name of the file that standard output is now (/dev/stdout, /proc/self/fd/1, or the
// file's own name, a regular file's too): that file is written through a copy of descriptor 1,
// at its offset and with its flags, where opening the name again would truncate a file that
// standard output appends to, and replacing it would lose what standard output wrote there.
bool writesToStandardOutput(const char* path) {
    if (std::strcmp(path, "-") == 0) return true;
    FileIdentity named, output;
    return !StandardOutputClosed && identityOfDescriptor(1, output) && identityOfPath(path, named) &&
           sameIdentity(named, output);
}

bool descriptorIsFile(int descriptor, const char* path) {
    FileIdentity open, named;
    return !(descriptor == 1 && StandardOutputClosed) && identityOfDescriptor(descriptor, open) &&
           open.regular && identityOfPath(path, named) && sameIdentity(open, named);
}

bool openOutput(OutputFile& out, const char* path) {
    out = {};
    out.target = path;
    if (writesToStandardOutput(path)) {
        std::fflush(stdout); // what the program printed before stays before
        out.file = standardOutputCopy();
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
    if (!directory && writesToStandardOutput(path)) return 0;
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

namespace {

// A regular file by its identity; a name not taken yet by its directory's identity and the name.
struct Place {
    FileIdentity identity;
    std::string name;
};

bool placeOf(const char* path, Place& place) {
    FileIdentity identity;
    if (identityOfPath(path, identity)) {
        place = {identity, ""};
        return identity.regular;
    }
    std::string created = path;
    if (!createdName(created) || !identityOfPath(directoryOf(created).c_str(), identity)) return false;
    place = {identity, baseOf(created)};
    return true;
}

bool samePlace(const Place& a, const Place& b) {
    return sameIdentity(a.identity, b.identity) && sameName(a.name, b.name);
}

} // namespace

bool sameOutputFile(const char* a, const char* b) {
    // Outputs to standard output follow one another in it.
    if (writesToStandardOutput(a) || writesToStandardOutput(b)) return false;
    Place first, second;
    return placeOf(a, first) && placeOf(b, second) && samePlace(first, second);
}

bool outputIsFile(const char* output, const char* path) {
    if (writesToStandardOutput(output)) return descriptorIsFile(1, path);
    Place first, second;
    return placeOf(output, first) && placeOf(path, second) && second.name.empty() && samePlace(first, second);
}

void guardStandardDescriptors() {
#ifndef _WIN32
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // Opened for the other direction, so that a read or a write fails as on the closed one.
        const int opened = open("/dev/null", descriptor == 0 ? O_WRONLY : O_RDONLY);
        if (opened != descriptor) {
            if (opened >= 0) close(opened);
            return;
        }
        if (descriptor == 1) StandardOutputClosed = true;
    }
#endif
}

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
