#include "platform/file_chooser.h"

#include <fcntl.h>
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
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool desktopIsKde() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return desktop != nullptr && std::strstr(desktop, "KDE") != nullptr;
}

// The Windows dialog splits patterns at ';' and matches "*.*" against every name.
std::vector<std::string> splitPatterns(const char* patterns) {
    std::vector<std::string> result;
    std::string current;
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

// Runs argv with its standard output in a pipe; true where it ended with status 0.
bool runAndRead(const std::vector<std::string>& arguments, std::string& output) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return false;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    if (chooser == FileChooser::Kdialog) args = {"kdialog", "--getopenfilename", "."};
    // zenity takes one "--file-filter=NAME | PATTERN..." per filter, kdialog one argument of
    // "PATTERN...|NAME" lines.
    std::string kdialogFilters;
    for (const char* p = filter; p != nullptr && *p != '\0';) {
        const char* description = p;
        const char* patterns = description + std::strlen(description) + 1;
        p = patterns + std::strlen(patterns) + 1;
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
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.empty() || path.find('\0') != std::string::npos || description.lpstrFile == nullptr ||
        path.size() + 1 > description.nMaxFile)
        return false;
    std::memcpy(description.lpstrFile, path.c_str(), path.size() + 1);
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    description.nFileOffset = static_cast<WORD>(nameStart);
    description.nFileExtension =
        static_cast<WORD>(dot != std::string::npos && dot >= nameStart ? dot + 1 : path.size());
    return true;
}

BOOL runFileChooser(OPENFILENAMEA& description) {
    const FileChooser chooser = findFileChooser();
    if (chooser == FileChooser::None) {
        std::fprintf(stderr,
                     "%s: no file chooser found (install zenity or kdialog); pass the model on the command "
                     "line instead: %s MODEL.3ds\n",
                     program_invocation_short_name, program_invocation_name);
        return FALSE;
    }
    std::string answer;
    if (!runAndRead(fileChooserArguments(chooser, description.lpstrFilter), answer)) return FALSE;
    return takeChosenPath(answer, description) ? TRUE : FALSE;
}
