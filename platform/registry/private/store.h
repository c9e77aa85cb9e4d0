// One root's part of the registry: its .reg file in the configuration folder, what this
// process last read of it, and the changes this process has made and not yet written.
// Start reading at Store.
//
// Writing is a transaction under an exclusive lock on "<file>.lock": the file is read again,
// the changes are applied to what it holds now (so values other processes wrote meanwhile
// stay), and the result replaces the file in one rename. Readers take no lock: a rename
// shows them the old file or the new one, never a mix.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "reg_file.h"

namespace qv::registry {

// A store file larger than this is not a store: it is set aside without being read.
constexpr uint64_t kMaxStoreBytes = 8 * 1024 * 1024;

class Store {
public:
    Store(std::string fileName, std::string rootName)
        : fileName_(std::move(fileName)), rootName_(std::move(rootName)) {}

    // The keys and values as they stand on disk, with this process's unwritten changes.
    const Document& View();
    // Adds the key (and its missing parents) to the file at once. `created` says whether it
    // was missing.
    LONG CreateKey(const std::u16string& path, bool& created);
    // Changes that reach the file at the next Flush; View shows them at once.
    void QueueSet(const std::u16string& path, Value value);
    void QueueErase(const std::u16string& path, const std::u16string& name);
    // Writes every queued change. On failure the changes stay queued for the next flush.
    LONG Flush();
    // Drops queued changes and everything read.
    void Forget();

    std::string FilePath() const;

private:
    struct Change {
        std::u16string path;
        bool erase;
        Value value;  // for an erase, only the name
    };
    // What identifies one version of the file: a rename always gives a new inode, and the
    // times and size guard against an inode number used again.
    struct Version {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Version&) const;
    };
    enum class ReadResult { Missing, Parsed, Broken, Failed };

    // Reads and parses the file; for a Broken one `why` says what is wrong with it.
    ReadResult ReadFile(const std::string& path, Document& document, Version& version, int& error,
                        std::string& why);
    static Version VersionOf(const std::string& path);
    void ClearStaleTemporaries();
    // Records and says (once) a save that failed; the platform's code for `error`.
    LONG SaveFailed(const std::string& path, const std::string& why, int error);
    void Queue(Change change);
    static void Apply(const Change& change, Document& document);
    // Runs `change` over the file's present contents under the lock and writes the result
    // when `change` returns true.
    LONG Transact(const std::function<bool(Document&)>& change);
    static void Apply(const std::vector<Change>& changes, Document& document);

    std::string fileName_;
    std::string rootName_;
    std::string readPath_;  // the file `disk_` was read from
    Version readVersion_;
    bool haveRead_ = false;
    bool readBroken_ = false;  // disk_ is empty because the file could not be used
    Document disk_;
    std::vector<Change> pending_;
    Document view_;
    bool viewValid_ = false;
    bool failureSaid_ = false;  // the last save failed and was said
};

}  // namespace qv::registry
