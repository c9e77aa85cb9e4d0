// Reading and removing the portal's file: see portal_file.h.
#include "portal_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

namespace qv::portal {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Before(const struct statx_timestamp& t, const timespec& than) {
    return t.tv_sec < than.tv_sec || (t.tv_sec == than.tv_sec && t.tv_nsec < than.tv_nsec);
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            close(fd);
    }
};

// Reads exactly the size that statx reported: a file that has shrunk since ends early and counts
// as a failure, while bytes appended since are left out.
bool ReadAll(int fd, size_t size, std::string& data) {
    data.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, data.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Removes the name `leaf` in the folder `dir` if it still names the file that was read (a
// name replaced since then is someone else's).
void RemoveIfSame(const std::string& dir, const std::string& leaf, const struct statx& read) {
    Descriptor folder{open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    struct stat now {};
    if (folder.fd < 0 || fstatat(folder.fd, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (now.st_dev == makedev(read.stx_dev_major, read.stx_dev_minor) && now.st_ino == read.stx_ino)
        unlinkat(folder.fd, leaf.c_str(), 0);
}

}  // namespace

std::string PathOfUri(const std::string& uri) {
    std::string rest;
    if (uri.rfind("file:///", 0) == 0)
        rest = uri.substr(7);
    else if (uri.rfind("file://localhost/", 0) == 0)
        rest = uri.substr(16);
    else
        return {};
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must exist before they are read. In "/%41" the escape is at 1 and 1 + 2 is
        // below the size of 4, giving 4 * 16 + 1 = 65, 'A'; a cut-off "/%4" gives -1 and refuses
        // the whole URI.
        const int high = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? HexDigit(rest[i + 2]) : -1;
        if (high < 0 || low < 0)
            return {};
        path += char(high * 16 + low);
        i += 2;
    }
    // A decoded NUL would end the path early at c_str(). The '?' and '#' are sought in the
    // undecoded text, so a file name holding them as %3F or %23 still passes.
    if (path.find('\0') != std::string::npos || rest.find('?') != std::string::npos ||
        rest.find('#') != std::string::npos)
        return {};
    return path;
}

bool TakeFile(const std::string& path, const FileRules& rules, std::string& data,
              std::string& error) {
    const size_t slash = path.find_last_of('/');
    // For "/out.png" the slash is at 0 and the part before it is empty, so the root folder is
    // named outright.
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    const std::string leaf = path.substr(slash + 1);
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type is checked
    // only afterwards.
    Descriptor file{open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        error = errno == ELOOP ? "it is a symbolic link" : strerror(errno);
        return false;
    }
    struct statx info {};
    if (statx(file.fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        error = strerror(errno);
        return false;
    }
    if (!S_ISREG(info.stx_mode)) {
        error = "it is not a regular file";
        return false;
    }
    if (info.stx_uid != rules.user && info.stx_uid != rules.portal) {
        error = "it belongs to another user (uid " + std::to_string(info.stx_uid) + ")";
        return false;
    }
    // A file born since the request is the portal's answer alone; without a birth time a
    // file is taken as having stood there before, and kept.
    const bool created =
        (info.stx_mask & STATX_BTIME) != 0 && !Before(info.stx_btime, rules.requested);
    if (Before(info.stx_mtime, rules.requested)) {
        error = "it was not written for this request";
        return false;
    }
    // From here a failure no longer returns at once, so that the removal below is still reached.
    bool ok = true;
    if (info.stx_size > kMaxFileBytes) {
        error = "it is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MiB";
        ok = false;
    } else if (!ReadAll(file.fd, size_t(info.stx_size), data)) {
        error = "it could not be read whole";
        ok = false;
    }
    if (created)
        RemoveIfSame(dir, leaf, info);
    return ok;
}

}  // namespace qv::portal
