/*
 * Lets the user pick a file by running zenity or kdialog as a child process, and reports the
 * outcome in the terms of the Windows open-file dialog. A run picks an installed program, turns
 * the filter list into its arguments, collects its output and error text until both streams end,
 * and then interprets the exit status. Success copies the printed path into the caller's
 * structure; failure prints a line on standard error. The reason for the last FALSE stays in one
 * static code that the next run resets, so it has to be read before then.
 */
#include "platform/file_chooser.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

bool isInstalled(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The bound is inclusive so that an empty last entry is still tried: with "/bin:" the second
    // turn starts at 5, the length, and looks in ".". After the last entry start is one past the
    // length, which ends the loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat info;
        // Directories can pass the X_OK test too, so the regular-file test is needed to rule them
        // out.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool desktopIsKde() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // The variable may hold several names separated by colons, hence a substring search and not a
    // comparison.
    return desktop != nullptr && std::strstr(desktop, "KDE") != nullptr;
}

// The Windows dialog splits patterns at ';' and matches "*.*" against every name.
std::vector<std::string> splitPatterns(const char* patterns) {
    std::vector<std::string> result;
    std::string current;
    // There is no loop condition because the terminator must first flush the last pattern, just as
    // ';' does; empty patterns, as in "a;;b", are dropped.
    for (const char* p = patterns;; ++p) {
        if (*p == ';' || *p == '\0') {
            if (!current.empty()) result.push_back(current == "*.*" ? "*" : current);
            current.clear();
            if (*p == '\0') break;
        } else {
            current += *p;
        }
    }
    return result;
}

// GTK matches patterns case-sensitively; a bracket pair per letter matches both cases.
std::string anyCase(const std::string& pattern) {
    std::string result;
    for (const char c : pattern) {
        // The character functions are undefined for negative values, which a plain char can hold
        // for non-ASCII bytes.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            result += '[';
            result += static_cast<char>(std::tolower(u));
            result += static_cast<char>(std::toupper(u));
            result += ']';
        } else {
            result += c;
        }
    }
    return result;
}

// How a chooser run ended: its exit status, or the signal that ended it.
struct ChooserRun {
    // Also false when waiting for the child failed; errors then holds the system's message, not
    // the chooser's.
    bool started;
    bool exited;
    int status; // exit status, or the signal number where it did not exit
    std::string output, errors;
};

// Runs argv with its standard output and standard error each in a pipe, read to their ends.
ChooserRun runAndRead(const std::vector<std::string>& arguments) {
    ChooserRun run = {false, false, 0, {}, {}};
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the chooser, while the copies made by dup2
    // stay open. The parent closes its own write ends after the spawn; otherwise the reads would
    // never see end of file.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return run;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    std::vector<char*> argv;
    // The pointers borrow the strings of arguments, which outlive the spawn call.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        // posix_spawnp returns the error number itself, so errno is not consulted.
        run.errors = std::strerror(spawned);
        return run;
    }
    run.started = true;
    pollfd ends[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* into[2] = {&run.output, &run.errors};
    int open = 2;
    // Both pipes are served together: reading one to its end first could leave the child blocked
    // on the other, full pipe, with neither side moving on.
    while (open > 0) {
        if (::poll(ends, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0) continue;
            char chunk[4096];
            // A hang-up without data also gets here; read then returns 0 and the end is closed
            // below.
            const ssize_t got = ::read(ends[i].fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                into[i]->append(chunk, static_cast<std::size_t>(got));
                continue;
            }
            ::close(ends[i].fd);
            ends[i].fd = -1; // poll skips it from now on
            --open;
        }
    }
    // Ends are still open here only if poll failed.
    for (const pollfd& end : ends)
        if (end.fd >= 0) ::close(end.fd);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            run.started = false;
            run.errors = std::strerror(errno);
            return run;
        }
    }
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return run;
}

// GTK's and Qt's words for a display they cannot open.
bool couldNotOpenDisplay(const std::string& errors) {
    return errors.find("cannot open display") != std::string::npos ||
           errors.find("could not connect to display") != std::string::npos;
}

// The last chooser's outcome, read through CommDlgExtendedError: 0 after a choice or a cancel.
DWORD LastChooserError = 0;

// What a failed chooser said, passed on, then one line of ours.
void reportFailure(const char* chooser, const ChooserRun& run, const char* what) {
    if (!run.errors.empty()) {
        std::fputs(run.errors.c_str(), stderr);
        if (run.errors.back() != '\n') std::fputc('\n', stderr);
    }
    std::fprintf(stderr, "%s: the file chooser %s %s\n", program_invocation_name, chooser, what);
}

} // namespace

FileChooser findFileChooser() {
    const bool hasKdialog = isInstalled("kdialog");
    if (hasKdialog && desktopIsKde()) return FileChooser::Kdialog;
    if (isInstalled("zenity")) return FileChooser::Zenity;
    return hasKdialog ? FileChooser::Kdialog : FileChooser::None;
}

std::vector<std::string> fileChooserArguments(FileChooser chooser, LPCSTR filter) {
    std::vector<std::string> args;
    if (chooser == FileChooser::Zenity) args = {"zenity", "--file-selection"};
    // The "." is the start directory, which must be given because the filter is the argument after
    // it.
    if (chooser == FileChooser::Kdialog) args = {"kdialog", "--getopenfilename", "."};
    // zenity takes one "--file-filter=NAME | PATTERN..." per filter, kdialog one argument of
    // "PATTERN...|NAME" lines.
    std::string kdialogFilters;
    for (const char* p = filter; p != nullptr && *p != '\0';) {
        const char* description = p;
        const char* patterns = description + std::strlen(description) + 1;
        p = patterns + std::strlen(patterns) + 1;
        // The pair "Models" and "*.3ds;*.*" gives zenity "--file-filter=Models | *.3[dD][sS] *"
        // and kdialog the line "*.3ds *|Models".
        std::string zenityFilter = "--file-filter=";
        zenityFilter.append(description).append(" |");
        std::string kdialogFilter;
        for (const std::string& pattern : splitPatterns(patterns)) {
            zenityFilter.append(" ").append(anyCase(pattern));
            kdialogFilter.append(kdialogFilter.empty() ? "" : " ").append(pattern);
        }
        kdialogFilters.append(kdialogFilters.empty() ? "" : "\n")
            .append(kdialogFilter)
            .append("|")
            .append(description);
        if (chooser == FileChooser::Zenity) args.push_back(zenityFilter);
    }
    if (chooser == FileChooser::Kdialog && !kdialogFilters.empty()) args.push_back(kdialogFilters);
    return args;
}

bool takeChosenPath(const std::string& answer, OPENFILENAMEA& description) {
    std::string path = answer;
    // Only the one newline the chooser adds is removed, since a file name may itself end in one.
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.empty() || path.find('\0') != std::string::npos || description.lpstrFile == nullptr ||
        path.size() + 1 > description.nMaxFile)
        return false;
    std::memcpy(description.lpstrFile, path.c_str(), path.size() + 1);
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // For "/m/a.3ds" the name starts at 3 and the extension at 5. A dot before the name, as in
    // "/m.d/a", does not count, and the extension offset is then that of the terminator, 6.
    const std::size_t dot = path.rfind('.');
    description.nFileOffset = static_cast<WORD>(nameStart);
    description.nFileExtension =
        static_cast<WORD>(dot != std::string::npos && dot >= nameStart ? dot + 1 : path.size());
    return true;
}

BOOL runFileChooser(OPENFILENAMEA& description) {
    LastChooserError = 0;
    const FileChooser chooser = findFileChooser();
    if (chooser == FileChooser::None) {
        std::fprintf(stderr,
                     "%s: no file chooser found (install zenity or kdialog); pass the model on the command "
                     "line instead: %s MODEL.3ds\n",
                     program_invocation_short_name, program_invocation_name);
        LastChooserError = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    const std::vector<std::string> arguments = fileChooserArguments(chooser, description.lpstrFilter);
    // The first argument exists because None has already returned above.
    const char* name = arguments[0].c_str();
    const ChooserRun run = runAndRead(arguments);
    char what[160];
    // Both choosers end with status 1 when the user cancels; any other end is a failure.
    // zenity ends with 1 as well where GTK cannot open the display, which only its message tells.
    if (!run.started) {
        std::snprintf(what, sizeof what, "cannot be started: %s", run.errors.c_str());
        // An empty run is passed because the error text is already in the message and would be
        // printed twice.
        reportFailure(name, {}, what);
    } else if (!run.exited) {
        std::snprintf(what, sizeof what, "was ended by signal %d (%s)", run.status, strsignal(run.status));
        reportFailure(name, run, what);
    } else if (run.status == 1 && !couldNotOpenDisplay(run.errors)) {
        // A cancel leaves the code at the 0 set on entry. This test must precede the general one
        // for a non-zero status.
        return FALSE;
    } else if (run.status != 0) {
        std::snprintf(what, sizeof what, "failed (exit status %d)", run.status);
        reportFailure(name, run, what);
    } else if (takeChosenPath(run.output, description)) {
        return TRUE;
    } else {
        // The Windows dialog fails the same way where the path does not fit its buffer.
        std::snprintf(what, sizeof what, "gave no path of at most %u characters", description.nMaxFile - 1);
        reportFailure(name, {}, what);
        // Returns here so that the general code set below does not replace this one.
        LastChooserError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    LastChooserError = CDERR_DIALOGFAILURE;
    return FALSE;
}

DWORD lastFileChooserError() {
    return LastChooserError;
}
