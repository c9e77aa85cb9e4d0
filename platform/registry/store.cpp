// The registry's files: reading with a version check, and locked read-modify-write
// transactions that set a broken file aside before anything replaces it.
#include "store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "platform/base/base_internal.h"
#include "platform/core/replacing_file.h"
#include "platform/registry/registry_internal.h"

namespace qv::registry {

namespace {

// The configuration folder and its missing parents; the user's data stays private.
int MakeFolders(const std::string& folder) {
    for (size_t end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && folder[end] != '/')
            continue;
        std::string part = folder.substr(0, end);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

// How long a write waits for another process's write to finish. A holder keeps the lock
// only for one read-modify-write, so a lock held longer belongs to something stuck (or to
// something that means to hold it), and the write is given up rather than hang the program.
constexpr auto kLockWait = std::chrono::seconds(3);

class FileLock {
public:
    // Waits for the lock up to kLockWait. EWOULDBLOCK when it stayed held, ELOOP for a link
    // at its name, EINVAL for anything else that is not a regular file.
    explicit FileLock(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        struct stat info;
        if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            error_ = EINVAL;
            return;
        }
        const auto giveUp = std::chrono::steady_clock::now() + kLockWait;
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= giveUp) {
                error_ = errno == EINTR ? EWOULDBLOCK : errno;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~FileLock() {
        if (fd_ >= 0)
            close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// Why the lock at `path` could not be taken, as the user reads it.
std::string LockFailure(const std::string& path, int error) {
    if (error == EWOULDBLOCK)
        return "another program has held its lock '" + path + "' for " +
               std::to_string(kLockWait.count()) + " seconds";
    if (error == ELOOP || error == EINVAL)
        return "its lock '" + path + "' is not a regular file";
    return "its lock '" + path + "' cannot be opened: " + strerror(error);
}

// A file that does not parse keeps its contents under a new name: "<file>.broken-<time>".
int SetAside(const std::string& path, std::string& aside) {
    char stamp[32];
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = path + ".broken-" + stamp;
    aside = base;
    struct stat info;
    for (int n = 2; lstat(aside.c_str(), &info) == 0; ++n)
        aside = base + "-" + std::to_string(n);
    if (rename(path.c_str(), aside.c_str()) != 0)
        return errno;
    return qv::SyncFolderOf(path);
}

std::function<void(const std::string&)>& NoticeHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

void Notice(const std::string& text) {
    if (NoticeHandler())
        NoticeHandler()(text);
}

// The last save that failed and has not been taken yet.
std::string& FailedSave() {
    static std::string text;
    return text;
}

LONG ErrorFrom(int error) {
    return static_cast<LONG>(qv::base::ErrorFromErrno(error));
}

}  // namespace

bool Store::Version::operator==(const Version& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
}

std::string Store::FilePath() const {
    return ConfigDir() + "/" + fileName_;
}

Store::ReadResult Store::ReadFile(const std::string& path, Document& document, Version& version,
                                  int& error, std::string& why) {
    document = Document{};
    version = Version{};
    error = 0;
    // O_NONBLOCK: a FIFO in the store's place must not hold the start; it is refused below.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        if (error == ENXIO) {  // a socket
            why = "it is not a regular file";
            return ReadResult::Broken;
        }
        return error == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat info;
    std::string text;
    if (fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        why = "it is not a regular file";
    } else if (static_cast<uint64_t>(info.st_size) > kMaxStoreBytes) {
        why = "it is larger than " + std::to_string(kMaxStoreBytes / (1024 * 1024)) + " MiB";
    } else {
        version = Version{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
        text.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = errno;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        text.resize(done);
    }
    close(fd);
    if (error != 0)
        return ReadResult::Failed;
    if (!why.empty())
        return ReadResult::Broken;
    if (!ParseDocument(text, rootName_, document)) {
        why = "it does not parse";
        return ReadResult::Broken;
    }
    return ReadResult::Parsed;
}

Store::Version Store::VersionOf(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return Version{};
    return Version{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

const Document& Store::View() {
    std::string path = FilePath();
    if (!haveRead_)
        ClearStaleTemporaries();
    Version now = VersionOf(path);
    if (!haveRead_ || path != readPath_ || !(now == readVersion_)) {
        int error;
        std::string why;
        // A file that cannot be read or parsed reads as empty; it is set aside, not lost,
        // when something is written.
        readBroken_ = ReadFile(path, disk_, readVersion_, error, why) == ReadResult::Broken;
        readPath_ = path;
        haveRead_ = true;
        viewValid_ = false;
    }
    // With changes queued the view is a copy of the file's keys with the changes applied;
    // it is made once and then kept up to date by each change queued.
    if (pending_.empty())
        return disk_;
    if (!viewValid_) {
        view_ = disk_;
        Apply(pending_, view_);
        viewValid_ = true;
    }
    return view_;
}

// At the first look at the store: temporary files that a writer killed mid-write left
// behind. A live writer holds its temporary locked, so only stale ones go.
void Store::ClearStaleTemporaries() {
    qv::RemoveStaleTemporaries(ConfigDir());
}

void Store::Apply(const Change& change, Document& document) {
    if (change.erase) {
        if (KeyNode* key = document.Find(change.path))
            key->Erase(change.value.name);
    } else {
        document.Ensure(change.path).Set(change.value);
    }
}

void Store::Apply(const std::vector<Change>& changes, Document& document) {
    for (const Change& change : changes)
        Apply(change, document);
}

LONG Store::Transact(const std::function<bool(Document&)>& change) {
    std::string path = FilePath();
    if (int error = MakeFolders(ConfigDir()))
        return SaveFailed(
            path, "the folder '" + ConfigDir() + "' cannot be made: " + strerror(error), error);
    FileLock lock(path + ".lock");
    if (lock.error())
        return SaveFailed(path, LockFailure(path + ".lock", lock.error()), lock.error());

    // The file as it stands now: what was read last when it has not changed since.
    Document document;
    Version version = VersionOf(path);
    if (haveRead_ && !readBroken_ && path == readPath_ && version == readVersion_ &&
        version.exists) {
        document = std::move(disk_);
    } else {
        int error;
        std::string why;
        ReadResult read = ReadFile(path, document, version, error, why);
        if (read == ReadResult::Failed)
            return SaveFailed(path, std::string("it cannot be read: ") + strerror(error), error);
        if (read == ReadResult::Broken) {
            std::string aside;
            if (int asideError = SetAside(path, aside))
                return SaveFailed(
                    path, "it could not be set aside (" + why + "): " + strerror(asideError),
                    asideError);
            Notice("the settings file '" + path + "' could not be used (" + why +
                   "); it was set aside as '" + aside + "' and defaults are used");
            document = Document{};
            version = Version{};
        }
    }
    haveRead_ = false;  // disk_ may have been moved from
    if (change(document)) {
        qv::ReplacingFile file;
        std::string text = FormatDocument(document, rootName_);
        // A store kept as a link (a dotfile manager's) is written through to its target.
        int writeError = file.Open(path, 0600, true);
        if (writeError == 0)
            writeError = file.Write(text.data(), text.size());
        if (writeError == 0)
            writeError = file.Commit();
        if (writeError != 0)
            return SaveFailed(path, std::string("it cannot be written: ") + strerror(writeError),
                              writeError);
        version = VersionOf(path);
    }
    failureSaid_ = false;
    disk_ = std::move(document);
    readBroken_ = false;
    readVersion_ = version;
    readPath_ = path;
    haveRead_ = true;
    viewValid_ = false;
    return ERROR_SUCCESS;
}

LONG Store::CreateKey(const std::u16string& path, bool& created) {
    created = false;
    return Transact([&](Document& document) {
        created = !document.Exists(path);
        if (created)
            document.Ensure(path);
        return created;
    });
}

// A queued change goes into the view at once, so that many changes cost each their own
// size and not the store's.
void Store::Queue(Change change) {
    pending_.push_back(std::move(change));
    if (viewValid_)
        Apply(pending_.back(), view_);
}

void Store::QueueSet(const std::u16string& path, Value value) {
    Queue(Change{path, false, std::move(value)});
}

void Store::QueueErase(const std::u16string& path, const std::u16string& name) {
    Queue(Change{path, true, Value{name, 0, {}}});
}

// Said once until a save succeeds again, however many saves fail meanwhile; the changes
// stay queued, so the next save that succeeds writes them too.
LONG Store::SaveFailed(const std::string& path, const std::string& why, int error) {
    std::string text = "the settings could not be saved in '" + path + "': " + why;
    FailedSave() = text;
    if (!failureSaid_)
        Notice(text);
    failureSaid_ = true;
    return ErrorFrom(error);
}

void SetNoticeHandler(std::function<void(const std::string&)> handler) {
    NoticeHandler() = std::move(handler);
}

std::string TakeFailedSave() {
    return std::exchange(FailedSave(), std::string());
}

LONG Store::Flush() {
    if (pending_.empty())
        return ERROR_SUCCESS;
    LONG result = Transact([&](Document& document) {
        Apply(pending_, document);
        return true;
    });
    if (result == ERROR_SUCCESS)
        pending_.clear();
    return result;
}

void Store::Forget() {
    pending_.clear();
    disk_ = Document{};
    view_ = Document{};
    haveRead_ = false;
    readBroken_ = false;
    viewValid_ = false;
    failureSaid_ = false;
    readPath_.clear();
}

}  // namespace qv::registry
