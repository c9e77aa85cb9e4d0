// The registry's files: reading with a version check, and locked read-modify-write
// transactions that set a broken file aside before anything replaces it.
#include "store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/base/base_internal.h"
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

class FileLock {
public:
    explicit FileLock(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                return;
            }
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

// Temporary files left by a writer that died mid-write. Only a holder of the lock writes
// one, so under the lock every one found is stale.
void RemoveStaleTemporaries(const std::string& path) {
    std::string folder = path.substr(0, path.rfind('/'));
    std::string prefix = qv::base::TempPrefixFor(path);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.substr(0, prefix.size()) == prefix)
            unlink((folder + "/" + std::string(name)).c_str());
    }
    closedir(dir);
}

// A file that does not parse keeps its contents under a new name: "<file>.broken-<time>".
int SetAside(const std::string& path) {
    char stamp[32];
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = path + ".broken-" + stamp;
    std::string aside = base;
    struct stat info;
    for (int n = 2; lstat(aside.c_str(), &info) == 0; ++n)
        aside = base + "-" + std::to_string(n);
    if (rename(path.c_str(), aside.c_str()) != 0)
        return errno;
    return qv::base::SyncFolderOf(path);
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
                                  int& error) {
    document = Document{};
    version = Version{};
    error = 0;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return error == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat info;
    std::string text;
    if (fstat(fd, &info) == 0) {
        version = Version{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
        char buffer[8192];
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = errno;
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
    } else {
        error = errno;
    }
    close(fd);
    if (error != 0)
        return ReadResult::Failed;
    return ParseDocument(text, rootName_, document) ? ReadResult::Parsed : ReadResult::Broken;
}

const Document& Store::View() {
    std::string path = FilePath();
    struct stat info;
    Version now;
    if (stat(path.c_str(), &info) == 0)
        now = Version{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    if (!haveRead_ || path != readPath_ || !(now == readVersion_)) {
        int error;
        // A file that cannot be read or parsed reads as empty; it is set aside, not lost,
        // when something is written.
        ReadFile(path, disk_, readVersion_, error);
        readPath_ = path;
        haveRead_ = true;
        viewValid_ = false;
    }
    if (!viewValid_) {
        view_ = disk_;
        Apply(pending_, view_);
        viewValid_ = true;
    }
    return view_;
}

void Store::Apply(const std::vector<Change>& changes, Document& document) {
    for (const Change& change : changes) {
        if (change.erase) {
            if (KeyNode* key = document.Find(change.path))
                key->Erase(change.value.name);
        } else {
            document.Ensure(change.path).Set(change.value);
        }
    }
}

LONG Store::Transact(const std::function<bool(Document&)>& change) {
    std::string path = FilePath();
    if (int error = MakeFolders(ConfigDir()))
        return ErrorFrom(error);
    FileLock lock(path + ".lock");
    if (lock.error())
        return ErrorFrom(lock.error());
    RemoveStaleTemporaries(path);

    Document document;
    Version version;
    int error;
    ReadResult read = ReadFile(path, document, version, error);
    if (read == ReadResult::Failed)
        return ErrorFrom(error);
    if (read == ReadResult::Broken) {
        if (int asideError = SetAside(path))
            return ErrorFrom(asideError);
        document = Document{};
        version = Version{};
    }
    if (change(document)) {
        qv::base::ReplacingFile file;
        std::string text = FormatDocument(document, rootName_);
        int writeError = file.Open(path, 0600);
        if (writeError == 0)
            writeError = file.Write(text.data(), text.size());
        if (writeError == 0)
            writeError = file.Commit();
        if (writeError != 0)
            return ErrorFrom(writeError);
        struct stat info;
        version = Version{};
        if (stat(path.c_str(), &info) == 0)
            version =
                Version{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    disk_ = std::move(document);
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

void Store::QueueSet(const std::u16string& path, Value value) {
    pending_.push_back(Change{path, false, std::move(value)});
    viewValid_ = false;
}

void Store::QueueErase(const std::u16string& path, const std::u16string& name) {
    pending_.push_back(Change{path, true, Value{name, 0, {}}});
    viewValid_ = false;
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
    viewValid_ = false;
    readPath_.clear();
}

}  // namespace qv::registry
