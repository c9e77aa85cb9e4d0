// The one way the platform writes a whole file: new contents beside the old file under an
// unpredictable hidden name, put in its place by one rename. The registry's stores, files made
// with CREATE_ALWAYS or CREATE_NEW (snapshots in every format), frames and window trees all
// go through it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Writes a file's new contents beside it and puts them in its place in one rename, so a
// reader or a crash sees the old file or the new one, never a mix. The temporary file is
// removed unless Commit succeeds, and is locked while it lives, so that a later writer can
// tell a temporary of a killed writer (unlocked) from one being written. Each call returns 0
// or an errno.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file in the target's folder, never through a link; `mode` is for
    // a target that does not exist yet (an existing regular file keeps its mode), and the
    // umask applies to it. A target that is a symbolic link is replaced as a file of its own,
    // or, with `throughLink`, its final target is. EISDIR for a folder, EINVAL for a FIFO,
    // socket or device, which are never replaced. Stale temporaries of killed writers in the
    // folder are removed first.
    int Open(const std::string& target, int mode = 0666, bool throughLink = false);
    int Write(const void* data, size_t size);
    // fsync, rename over the target, fsync of the folder. With `replace` false the target
    // must not exist (EEXIST otherwise) and is created by a link instead of a rename.
    int Commit(bool replace = true);
    void Discard();

    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string target_;
    std::string temp_;
};

// What a save dialog and CREATE_ALWAYS refuse to replace at a path: a FIFO, socket or
// device (writing there would hand the bytes to whatever is behind it, and a rename would
// drop it), and a read-only file (no write bit at all, which holds for root too, or none
// for this user). Anything else, a link or a missing name included, is Replaceable.
enum class Target { Replaceable, NotAFile, ReadOnly };
Target TargetAt(const std::string& path);

// Writes `size` bytes to `path` through a ReplacingFile; 0 or an errno.
int ReplaceFileWith(const std::string& path, const void* data, size_t size, int mode = 0666);

// `path` split at its last slash: the folder ("." when there is none, "/" at the root) and
// the file name.
void SplitPath(const std::string& path, std::string& folder, std::string& name);

// Writes all `size` bytes to `fd`, going on after a signal; 0 or an errno, with `done` the
// bytes written.
int WriteAll(int fd, const void* data, size_t size, size_t& done);

// fsync of the folder holding `path`, so a rename in it is durable. Returns 0 or an errno.
int SyncFolderOf(const std::string& path);

// The name of the temporary file for `target` before its six random characters:
// "." + the file name (shortened so that the whole name fits a folder entry) + ".qvtmp-".
std::string TempNameStem(const std::string& target);

// Whether a folder entry's name has the form of a ReplacingFile's temporary.
bool IsTempName(std::string_view name);

// Removes from `folder` the temporaries that killed writers left: entries of the temporary
// form, regular files of this user that no live writer holds locked.
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace qv
