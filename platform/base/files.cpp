// Files over POSIX: CreateFileW, ReadFile, WriteFile, CloseHandle. Start reading at
// CreateFileW.
//
// A file made with CREATE_ALWAYS or CREATE_NEW is written to a temporary file beside the
// target (qv::ReplacingFile) and put in its place at CloseHandle; after a failed write
// CloseHandle drops the temporary file, so an existing file is never half replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/api/base.h"
#include "platform/base/base_internal.h"
#include "platform/core/handles.h"
#include "platform/core/replacing_file.h"

namespace qv::base {

namespace {

struct File : Object {
    static constexpr Kind kKind = Kind::File;
    ~File() override {
        if (fd >= 0)
            close(fd);
    }
    int fd = -1;  // a file opened in place; -1 when `replacing` holds the descriptor
    std::unique_ptr<qv::ReplacingFile> replacing;
    bool replace = true;  // false for CREATE_NEW: the target must still be absent at close
    bool canRead = false;
    bool canWrite = false;
    DWORD failure = ERROR_SUCCESS;  // the first failed write; the file is then not put in place

    int Descriptor() const { return replacing ? replacing->fd() : fd; }
};

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// ENOENT says that the file or a folder on its way is missing; the platform tells them apart.
DWORD MissingError(const std::string& path) {
    std::string folder, name;
    qv::SplitPath(path, folder, name);
    struct stat info;
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                     : ERROR_PATH_NOT_FOUND;
}

}  // namespace

}  // namespace qv::base

using qv::base::File;

// Share modes, security attributes, flags and templates have no POSIX counterpart and are
// ignored.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
    std::string file;
    if (!path || !qv::Utf16ToUtf8(path, file))
        return qv::base::Fail(ERROR_INVALID_PARAMETER);
    if (file.empty())
        return qv::base::Fail(ERROR_PATH_NOT_FOUND);
    auto object = std::make_unique<File>();
    object->canRead = (access & GENERIC_READ) != 0;
    object->canWrite = (access & GENERIC_WRITE) != 0;
    struct stat info;
    bool exists = stat(file.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        return qv::base::Fail(ERROR_ACCESS_DENIED);
    switch (disposition) {
        case CREATE_ALWAYS:
        case CREATE_NEW: {
            if (disposition == CREATE_NEW && exists)
                return qv::base::Fail(ERROR_FILE_EXISTS);
            // As on the platform a read-only file is not replaced; nor is what is not a file.
            switch (qv::TargetAt(file)) {
                case qv::Target::NotAFile:
                    return qv::base::Fail(ERROR_BAD_FILE_TYPE);
                case qv::Target::ReadOnly:
                    return qv::base::Fail(ERROR_FILE_READ_ONLY);
                case qv::Target::Replaceable:
                    break;
            }
            // Differs from the platform: the old file stays whole until CloseHandle, instead
            // of being emptied at once, so a failed write cannot lose it.
            object->replacing = std::make_unique<qv::ReplacingFile>();
            object->replace = disposition == CREATE_ALWAYS;
            if (int error = object->replacing->Open(file, 0666))
                return qv::base::Fail(error == ENOENT   ? ERROR_PATH_NOT_FOUND
                                      : error == EINVAL ? ERROR_BAD_FILE_TYPE
                                                        : qv::base::ErrorFromErrno(error));
            break;
        }
        case OPEN_EXISTING:
        case OPEN_ALWAYS: {
            int mode = object->canRead && object->canWrite ? O_RDWR
                       : object->canWrite                  ? O_WRONLY
                                                           : O_RDONLY;
            if (disposition == OPEN_ALWAYS)
                mode |= O_CREAT;
            object->fd = open(file.c_str(), mode | O_CLOEXEC, 0666);
            if (object->fd < 0)
                return qv::base::Fail(errno == ENOENT ? qv::base::MissingError(file)
                                                      : qv::base::ErrorFromErrno(errno));
            break;
        }
        default:
            return qv::base::Fail(ERROR_INVALID_PARAMETER);
    }
    HANDLE handle = qv::MakeHandle<HANDLE>(std::move(object));
    if (!handle)
        return qv::base::Fail(ERROR_NOT_ENOUGH_MEMORY);
    bool replacedOld = exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(replacedOld ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL WriteFile(HANDLE handle, LPCVOID data, DWORD size, DWORD* written, void* overlapped) {
    if (written)
        *written = 0;
    File* file = qv::Lookup<File>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!file->canWrite) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (file->failure != ERROR_SUCCESS) {
        SetLastError(file->failure);
        return FALSE;
    }
    if (!data && size > 0) {
        file->failure = ERROR_INVALID_PARAMETER;
        SetLastError(file->failure);
        return FALSE;
    }
    size_t done = 0;
    if (int error = qv::WriteAll(file->Descriptor(), data, size, done)) {
        file->failure = qv::base::ErrorFromErrno(error);
        if (written)
            *written = static_cast<DWORD>(done);
        SetLastError(file->failure);
        return FALSE;
    }
    if (written)
        *written = size;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL ReadFile(HANDLE handle, LPVOID data, DWORD size, DWORD* read, void* overlapped) {
    if (read)
        *read = 0;
    File* file = qv::Lookup<File>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!file->canRead) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!data && size > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* bytes = static_cast<char*>(data);
    DWORD done = 0;
    while (done < size) {
        ssize_t n = ::read(file->Descriptor(), bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastError(errno == EIO ? ERROR_READ_FAULT : qv::base::ErrorFromErrno(errno));
            if (read)
                *read = done;
            return FALSE;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (read)
        *read = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CloseHandle(HANDLE object) {
    if (qv::Lookup<File>(object)) {
        std::unique_ptr<qv::Object> owned = qv::Handles().Remove(object, qv::Kind::File);
        auto& file = static_cast<File&>(*owned);
        if (!file.replacing)
            return TRUE;
        if (file.failure != ERROR_SUCCESS) {
            file.replacing->Discard();
            SetLastError(file.failure);
            return FALSE;
        }
        if (int error = file.replacing->Commit(file.replace)) {
            SetLastError(qv::base::ErrorFromErrno(error));
            return FALSE;
        }
        return TRUE;
    }
    if (qv::Handles().Remove(object, qv::Kind::Process))
        return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
