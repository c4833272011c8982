// The kernel and common-dialog calls of the programs, on POSIX and the desktop's file chooser.
#include "platform/file_chooser.h"
#include "platform/posix_kernel.h"

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    return posix::moduleHandle(moduleName);
}

// Share modes, attributes and templates have no POSIX counterpart and are not looked at.
HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD creation, DWORD,
                   HANDLE) {
    return posix::createFile(fileName, access, creation);
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    return posix::fileSize(file, sizeHigh);
}

// Reads are synchronous; an overlapped record is not offered.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped) {
    return overlapped == nullptr ? posix::readFile(file, buffer, bytesToRead, bytesRead) : FALSE;
}

DWORD GetLastError() {
    return posix::lastError();
}

BOOL CloseHandle(HANDLE object) {
    return posix::closeHandle(object);
}
HANDLE GetProcessHeap() {
    return posix::processHeap();
}

// Only the process heap exists, and no allocation flag is offered.
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    return heap == posix::processHeap() && flags == 0 ? posix::heapAlloc(bytes) : nullptr;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
    return heap == posix::processHeap() && block != nullptr ? posix::heapFree(block) : FALSE;
}

void Sleep(DWORD milliseconds) {
    posix::sleepMilliseconds(milliseconds);
}
void ExitProcess(UINT exitCode) {
    posix::exitProcess(exitCode);
}

BOOL GetOpenFileNameA(OPENFILENAMEA* description) {
    return description != nullptr ? runFileChooser(*description) : FALSE;
}

DWORD CommDlgExtendedError() {
    return lastFileChooserError();
}
