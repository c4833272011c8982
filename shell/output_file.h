// Output files written completely or not at all.
//
// A regular file (or a name that does not exist yet) is written to a new temporary file in
// the same directory, which replaces the target only once it is complete and closed; after
// any failure the temporary file is removed and the target is as it was. Anything else that
// exists (a device such as /dev/null or /dev/stdout, a pipe, a FIFO, a symbolic link) is
// written directly, since it cannot be replaced by a rename.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct OutputFile {
    std::FILE* file = nullptr;
    std::string target;
    std::string temporary; // empty when the target is written directly
};

// Opens path for writing in binary mode. False, with errno set, when it cannot be opened.
bool openOutput(OutputFile& out, const char* path);
// Ends the file: a temporary one is closed and renamed over the target when writtenOk and its
// close succeeds, and removed otherwise. True when the target now holds the whole output;
// otherwise false with errno set (EIO when writtenOk was false and nothing else failed).
bool finishOutput(OutputFile& out, bool writtenOk);
// The whole of data as the file path.
bool writeOutputFile(const char* path, const void* data, std::size_t size);

// Checked before the work starts: 0 when path can be created or replaced as a file (or, with
// directory, is a directory files can be written into); otherwise the errno value that says why.
int checkOutputPath(const char* path, bool directory);
