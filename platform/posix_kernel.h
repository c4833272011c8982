// The kernel calls on POSIX: files, the process heap, sleeping and ending the process. The
// programs export them under their Windows names; the recording layer of the tests calls them
// for everything it does not fake.
#pragma once

#include "platform/win32.h"

namespace posix {

HMODULE moduleHandle(LPCSTR moduleName);
// Opens an existing file for reading; anything else this layer does not offer and fails.
HANDLE createFile(LPCSTR fileName, DWORD access, DWORD creation);
DWORD fileSize(HANDLE file, DWORD* sizeHigh);
BOOL readFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead);
BOOL closeHandle(HANDLE object);
// The errno of the last failed file call (0 after a GetFileSize that succeeded): the value
// GetLastError gives on this layer, whose callers read it with strerror.
DWORD lastError();
void setLastError(DWORD error);
HANDLE processHeap();
LPVOID heapAlloc(SIZE_T bytes);
BOOL heapFree(LPVOID block);
void sleepMilliseconds(DWORD milliseconds);
[[noreturn]] void exitProcess(UINT exitCode);

} // namespace posix
