// What other platform areas use of the base services: errno to platform error codes, the
// replace-on-commit file writer behind CREATE_ALWAYS and the registry store, and the local
// heap's live count. (Text conversion is platform/core/utf.h.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/api/types.h"
#include "platform/core/utf.h"

namespace qv::base {

// The platform's error code for a POSIX errno.
DWORD ErrorFromErrno(int error);

// Blocks handed out by LocalAlloc and not yet given back.
size_t LiveLocalBlocks();

// Writes a file's new contents beside it and puts them in its place in one rename, so a
// reader or a crash sees the old file or the new one, never a mix. The temporary file is
// removed unless Commit succeeds. Each call returns 0 or an errno.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file in the target's folder, under an unpredictable name and
    // never through a link; `mode` is for a target that does not exist yet (an existing
    // target keeps its mode), and the umask applies to it. A target that is a symbolic link
    // is replaced as a file of its own, or, with `throughLink`, its final target is.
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

// fsync of the folder holding `path`, so a rename in it is durable. Returns 0 or an errno.
int SyncFolderOf(const std::string& path);

// The temporary files ReplacingFile makes for `target` are named with this prefix, in the
// same folder: "." + file name + ".tmp-".
std::string TempPrefixFor(const std::string& target);

}  // namespace qv::base
