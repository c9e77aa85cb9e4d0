// ReplacingFile: a file's new contents written beside it and renamed into place, and the
// removal of the temporaries that killed writers leave. Start reading at ReplacingFile::Open.
//
// A temporary is locked (flock) by its writer from its creation to its rename. A killed
// writer's lock goes with its process, so an unlocked temporary is stale; a writer that finds
// its new temporary already removed by such a clean-up makes another.
#include "platform/core/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

#include <cerrno>
#include <cstdlib>

namespace qv {

namespace {

constexpr std::string_view kTempMarker = ".qvtmp-";
constexpr size_t kRandomChars = 6;  // mkostemp's XXXXXX

bool IsRandomChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Makes and locks a new temporary from `stem`; the descriptor, or -1 with errno set.
int CreateLockedTemporary(const std::string& stem, std::string& temp) {
    for (;;) {
        temp = stem + std::string(kRandomChars, 'X');
        int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // A clean-up may have taken the new file for a stale one before it was locked.
        struct stat info;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &info) == 0 && info.st_nlink > 0)
            return fd;
        close(fd);
    }
}

// The stale one of the temporary `name` in the folder `dir`: a regular file of this user
// that nobody holds locked, and still the same file when it is removed.
void RemoveIfStale(int dir, const char* name) {
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fd = openat(dir, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held, named;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        unlinkat(dir, name, 0);
    close(fd);
}

}  // namespace

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

int WriteAll(int fd, const void* data, size_t size, size_t& done) {
    done = 0;
    auto* bytes = static_cast<const char*>(data);
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

std::string TempNameStem(const std::string& target) {
    std::string folder, name;
    SplitPath(target, folder, name);
    const size_t room = NAME_MAX - 1 - kTempMarker.size() - kRandomChars;
    if (name.size() > room) {
        size_t cut = room;
        // Not inside a UTF-8 sequence, so the hidden name still reads as text.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return "." + name + std::string(kTempMarker);
}

bool IsTempName(std::string_view name) {
    const size_t tail = kTempMarker.size() + kRandomChars;
    if (name.size() < 2 + tail || name[0] != '.')
        return false;
    if (name.substr(name.size() - tail, kTempMarker.size()) != kTempMarker)
        return false;
    for (char c : name.substr(name.size() - kRandomChars))
        if (!IsRandomChar(c))
            return false;
    return true;
}

void RemoveStaleTemporaries(const std::string& folder) {
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    int listed = dup(dir);
    DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0)
            close(listed);
        close(dir);
        return;
    }
    while (dirent* entry = readdir(entries))
        if (IsTempName(entry->d_name))
            RemoveIfStale(dir, entry->d_name);
    closedir(entries);
    close(dir);
}

Target TargetAt(const std::string& path) {
    struct stat entry;
    if (lstat(path.c_str(), &entry) != 0 || S_ISLNK(entry.st_mode) || S_ISDIR(entry.st_mode))
        return Target::Replaceable;
    if (!S_ISREG(entry.st_mode))
        return Target::NotAFile;
    // EROFS is the folder's matter (a read-only mount), told when the new file cannot be made.
    if ((entry.st_mode & 0222) == 0 ||
        (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES))
        return Target::ReadOnly;
    return Target::Replaceable;
}

int SyncFolderOf(const std::string& path) {
    std::string folder, name;
    SplitPath(path, folder, name);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int result = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return result;
}

ReplacingFile::~ReplacingFile() {
    Discard();
}

int ReplacingFile::Open(const std::string& requested, int mode, bool throughLink) {
    Discard();
    std::string target = requested;
    struct stat existing;
    if (throughLink && lstat(requested.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
        char* resolved = realpath(requested.c_str(), nullptr);
        if (!resolved)
            return errno;
        target = resolved;
        free(resolved);
    }
    std::string folder, name;
    SplitPath(target, folder, name);
    if (name.empty())
        return EISDIR;
    // The entry itself: a link (when not followed) is replaced, and its target's mode is
    // not the new file's business.
    bool exists = lstat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return EISDIR;
    if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
        return EINVAL;
    RemoveStaleTemporaries(folder);
    std::string temp;
    fd_ = CreateLockedTemporary(folder + "/" + TempNameStem(target), temp);
    if (fd_ < 0)
        return errno;
    temp_ = temp;
    target_ = target;
    // The new contents take the place of the old file, permissions included.
    mode_t mask = umask(0);
    umask(mask);
    bool keepMode = exists && S_ISREG(existing.st_mode);
    fchmod(fd_, keepMode ? existing.st_mode & 07777 : static_cast<mode_t>(mode) & ~mask);
    return 0;
}

int ReplacingFile::Write(const void* data, size_t size) {
    if (fd_ < 0)
        return EBADF;
    size_t done;
    return WriteAll(fd_, data, size, done);
}

// The temporary stays open, and so locked, until it has its final name.
int ReplacingFile::Commit(bool replace) {
    if (fd_ < 0)
        return EBADF;
    int error = fsync(fd_) == 0 ? 0 : errno;
    if (error == 0 && replace && rename(temp_.c_str(), target_.c_str()) != 0)
        error = errno;
    if (error == 0 && !replace) {
        if (link(temp_.c_str(), target_.c_str()) != 0)
            error = errno;
        else
            unlink(temp_.c_str());
    }
    if (error != 0) {
        Discard();
        return error;
    }
    temp_.clear();
    int closed = close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    if (closed != 0)
        return closed;
    return SyncFolderOf(target_);
}

void ReplacingFile::Discard() {
    if (!temp_.empty())
        unlink(temp_.c_str());
    temp_.clear();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

int ReplaceFileWith(const std::string& path, const void* data, size_t size, int mode) {
    ReplacingFile file;
    int error = file.Open(path, mode);
    if (error == 0)
        error = file.Write(data, size);
    if (error == 0)
        error = file.Commit();
    return error;
}

}  // namespace qv
