// Files, the local memory heap and processes.
#pragma once

#include "platform/api/registry.h"
#include "platform/api/types.h"

// Declares the platform calls for file handles, heap blocks, child processes and loaded modules,
// with the constants they take. What a call hands out goes back through its own counterpart:
// CloseHandle, LocalFree or FreeLibrary.
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define FILE_SHARE_READ 0x00000001
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define FILE_ATTRIBUTE_NORMAL 0x00000080

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
// RegionFromStrips relies on both halves: a fixed block's handle is its address, and zeroing
// leaves the header fields it does not write at 0.
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// Failure gives INVALID_HANDLE_VALUE, not null, so a null test does not catch it.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD size, DWORD* written, void* overlapped);
BOOL ReadFile(HANDLE file, LPVOID data, DWORD size, DWORD* read, void* overlapped);
BOOL CloseHandle(HANDLE object);

HLOCAL LocalAlloc(UINT flags, SIZE_T size);
HLOCAL LocalFree(HLOCAL memory);
UINT LocalSize(HLOCAL memory);

// The command line must be a writable buffer, and on success the caller closes both handles in
// info.
BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, SECURITY_ATTRIBUTES* process,
                    SECURITY_ATTRIBUTES* thread, BOOL inherit, DWORD flags, LPVOID environment,
                    LPCWSTR directory, void* startup, PROCESS_INFORMATION* info);

#define FILE_SHARE_WRITE 0x00000002

// Modules: the running program's file and the platform's own built-in libraries.
#define MAX_PATH 260
// The generic entry-point type; callers cast it to the entry's own type.
using FARPROC = void (*)();
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
HMODULE LoadLibraryW(LPCWSTR name);
FARPROC GetProcAddressW(HMODULE module, LPCWSTR name);
BOOL FreeLibrary(HMODULE module);
