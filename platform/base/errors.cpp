// The calling thread's last error, and the mapping of POSIX errors onto the platform's codes.
#include <cerrno>

#include "platform/api/types.h"
#include "platform/base/base_internal.h"

namespace {

// Each thread has its own copy, starting at ERROR_SUCCESS, so a failure on one thread cannot
// overwrite the code another is about to read. Reading leaves it unchanged.
thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD code) {
    lastError = code;
}

namespace qv::base {

// Translates without touching lastError; callers pass the result to SetLastError themselves.
// Several errno values share one code, so the mapping cannot be reversed.
DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ERROR_DISK_FULL;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case EINVAL:
        case ENAMETOOLONG:
            return ERROR_INVALID_PARAMETER;
        // Taken as a failed write; ReadFile picks ERROR_READ_FAULT for EIO before calling here.
        case EIO:
            return ERROR_WRITE_FAULT;
        default:
            return ERROR_GEN_FAILURE;
    }
}

}  // namespace qv::base
