// Output files written completely or not at all.
//
// A regular file (or a name that does not exist yet) is written to a new temporary file in
// the same directory, which replaces the target only once it is complete and closed; after
// any failure, and on SIGINT, SIGTERM or SIGHUP, the temporary file is removed and the target
// is as it was. The replacement keeps the permission bits of the file it replaces (it is a new
// file, so a hard link to the old one keeps the old content). Anything else that exists (a
// device such as /dev/null, a pipe, a FIFO, a symbolic link) is written directly, since it
// cannot be replaced by a rename; "-", and a name for the file that standard output already
// is (/dev/stdout, or its own name), write to standard output where it stands, never
// truncating or replacing it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct OutputFile {
    std::FILE* file = nullptr;
    std::string target;
    std::string temporary; // empty when the target is written directly
    int pending = -1;      // the temporary file's place in the list removed on a signal
};

// Opens path for writing in binary mode. False, with errno set, when it cannot be opened.
bool openOutput(OutputFile& out, const char* path);
// Ends the file: a temporary one is closed and renamed over the target when writtenOk and its
// close succeeds, and removed otherwise. True when the target now holds the whole output;
// otherwise false with errno set (EIO when writtenOk was false and nothing else failed).
bool finishOutput(OutputFile& out, bool writtenOk);
// The whole of data as the file path.
bool writeOutputFile(const char* path, const void* data, std::size_t size);

// Several files written as one: every one is complete in its temporary file before the first
// replaces its target, so that after a failure none has been replaced. At most
// MaxOutputsAtOnce; false with errno set and failed the index of the file that failed.
inline constexpr int MaxOutputsAtOnce = 4;
struct OutputPiece {
    std::string path;
    const void* data;
    std::size_t size;
};
bool writeOutputFiles(const OutputPiece* pieces, int count, int& failed);

// Checked before the work starts: 0 when path can be created or replaced as a file (or, with
// directory, is a directory files can be written into); otherwise the errno value that says why.
int checkOutputPath(const char* path, bool directory);

// True when a and b name one regular file, or one name not yet taken in one directory (a
// dangling symbolic link stands for the name it points to): two outputs of which only the last
// would survive. The names are compared as files (device and inode; on Windows volume and file
// index), so no form of a name escapes. Devices, pipes and standard output are never the same
// file in this sense: outputs to them follow one another.
bool sameOutputFile(const char* a, const char* b);
// True when output would write into the regular file path (the model): names it in any form, or
// goes to standard output while standard output is that file (`>> model.3ds`).
bool outputIsFile(const char* output, const char* path);
// True when path is written through standard output: "-", or any name of the file standard
// output is (/dev/stdout, or the file's own name).
bool writesToStandardOutput(const char* path);
// True when descriptor (1 standard output, 2 standard error) is open on the regular file path.
bool descriptorIsFile(int descriptor, const char* path);

// At start, before any file is opened: each of descriptors 0 to 2 that is closed is opened on
// /dev/null the other way round (standard output for reading), so that no file the program
// opens takes its place and what is written to it fails as before (EBADF).
void guardStandardDescriptors();

// A file name as shown on standard error: as it is, unless it holds a control character; then
// quoted as a POSIX shell would read it back ('a'$'\033''b'), as coreutils quote file names, so
// that no escape sequence in a name reaches the terminal.
std::string shownName(const std::string& name);
