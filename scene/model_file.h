// Reading a model file into memory, and why one is refused.
#pragma once

#include <cstddef>

enum class ModelLoadStatus { Ok, CannotOpen, CannotRead, NotA3dsFile, TooLarge, IsAPipe, NotAFile };

// Checks the 3DS main chunk id in the first two bytes, then reads the whole file into one heap
// block that becomes ModelFile (kept until exit). On failure ModelFile is left as it was and
// nothing stays allocated; with systemError given, it gets the errno of the call that failed,
// or 0 where the system gave no reason (a file that ended early, an id that does not match).
ModelLoadStatus loadModelFromPath(const char* path, int* systemError = nullptr);
const char* describeLoadStatus(ModelLoadStatus status);
// "cannot be opened: No such file or directory": the status with the system's reason, if any.
const char* describeLoadFailure(ModelLoadStatus status, int systemError, char* text, std::size_t size);
