// Opens and bounded reads of regular files, the private folders of the instance sockets,
// and appends that never follow a link. Start reading at OpenRegularFile.
#include "files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv::headless {

// Opens files and folders and, where their kind or owner matters, checks the open descriptor
// rather than the path, so what was checked is what gets used. ReadWholeFile builds on
// OpenRegularFile, and OpenPrivateFolder on PartsOf; no state is kept between calls. A failure is
// -1 or false with the reason in `why`, except that OpenForAppend leaves it in errno. A returned
// descriptor belongs to the caller, who must close it.
int OpenRegularFile(const std::string& path, struct stat& info, std::string& why) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = strerror(errno);
        return -1;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a regular file";
        close(fd);
        return -1;
    }
    return fd;
}

// A file of exactly `limit` bytes is accepted, one byte more is refused. `data` is complete only
// when this returns true; a failure during the read leaves a part in it.
bool ReadWholeFile(const std::string& path, size_t limit, std::string& data, std::string& why) {
    struct stat info {};
    int fd = OpenRegularFile(path, info, why);
    if (fd < 0)
        return false;
    if (static_cast<uint64_t>(info.st_size) > limit) {
        why = "larger than " + std::to_string(limit / (1024 * 1024)) + " MiB";
        close(fd);
        return false;
    }
    data.clear();
    // The reported size is only a hint for the allocation: the loop reads until read returns 0.
    data.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
        // The file may grow while it is read.
        if (data.size() > limit) {
            why = "larger than " + std::to_string(limit / (1024 * 1024)) + " MiB";
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

namespace {

// Empty parts are dropped, so "/a//b" gives "a" and "b", while "/" and "" give nothing.
std::vector<std::string> PartsOf(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

}  // namespace

// Walks down one part at a time, each opened relative to the descriptor of its parent, so renaming
// a folder already passed cannot redirect the walk. Missing folders are made on the way.
int OpenPrivateFolder(const std::string& path, std::string& why) {
    std::vector<std::string> parts = PartsOf(path);
    if (parts.empty()) {
        why = "'" + path + "' is not a folder to make";
        return -1;
    }
    const uid_t me = getuid();
    int at = open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) {
        why = strerror(errno);
        return -1;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "..") {
            why = "'" + path + "' goes up with '..'";
            close(at);
            return -1;
        }
        int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            // EEXIST is fine: another process made the folder first, and the openat below opens it
            // for the same checks.
            if (mkdirat(at, part.c_str(), 0700) != 0 && errno != EEXIST) {
                why = "cannot make '" + path + "': " + strerror(errno);
                close(at);
                return -1;
            }
            next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        close(at);
        if (next < 0) {
            // O_NOFOLLOW together with O_DIRECTORY makes a symbolic link fail here, at whatever
            // depth it stands.
            why = "'" + path + "': " +
                  (errno == ELOOP || errno == ENOTDIR ? std::string("a part of it is not a folder")
                                                      : std::string(strerror(errno)));
            return -1;
        }
        at = next;
        struct stat info {};
        if (fstat(at, &info) != 0) {
            why = strerror(errno);
            close(at);
            return -1;
        }
        const bool ownerOk = info.st_uid == me || (!last && info.st_uid == 0);
        // The last folder must give group and others no rights: 0700 passes, 0755 fails (0755 &
        // 077 is 055). A folder above it may be readable, but writable by others only with the
        // sticky bit, as /tmp with 1777, where they cannot rename or remove entries they do not
        // own.
        const bool modeOk = last ? (info.st_mode & 077) == 0
                                 : (info.st_mode & 022) == 0 || (info.st_mode & S_ISVTX) != 0;
        if (!ownerOk || !modeOk) {
            why = "'" + path + "' is not a private folder of this user";
            close(at);
            return -1;
        }
    }
    return at;
}

int OpenForAppend(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0644);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        // Set after close, which could change errno itself.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool WriteWholeFile(const std::string& path, const std::string& data, std::string& why) {
    // The temporary file lies in the target's own folder because rename works only within one file
    // system.
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        why = strerror(errno);
        return false;
    }
    // mkostemp creates the file with mode 0600; this lets others read the result.
    fchmod(fd, 0644);
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    const bool whole = done == data.size();
    // The reason is taken before close and unlink can overwrite errno.
    why = whole ? "" : strerror(errno);
    // Some file systems report a failed write only at close, so the rename must wait for its
    // result.
    if (close(fd) != 0 && whole)
        why = strerror(errno);
    if (why.empty() && rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    if (why.empty())
        why = strerror(errno);
    unlink(temporary.c_str());
    return false;
}

}  // namespace qv::headless
