// The file a portal's answer names. The portal writes it where it chooses (GNOME: the
// Pictures folder or home; xdg-desktop-portal-wlr: a fixed /tmp/out.png, world-readable), so
// it is read with care: once, through a descriptor opened without following a link, only
// when it is a regular file of this user or of the portal's, and only when it was written
// since the request was made. It is removed when it did not exist before the request.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>

namespace qv::portal {

// The picture's bytes are refused beyond this size.
constexpr size_t kMaxFileBytes = 256u * 1024 * 1024;

struct FileRules {
    uid_t user = 0;    // the calling user
    uid_t portal = 0;  // the user the portal runs as
    // When the request was made, on the clock file times are taken from
    // (CLOCK_REALTIME_COARSE): a file changed before it is not this request's answer.
    timespec requested{};
};

// The absolute path of a "file://" URI (percent escapes decoded), or "" for anything else.
std::string PathOfUri(const std::string& uri);

// Reads the file at `path` by the rules into `data` and removes it when this request created
// it. False with the reason in `error` (the file is then left as it is, unless it was
// created by this request).
bool TakeFile(const std::string& path, const FileRules& rules, std::string& data,
              std::string& error);

}  // namespace qv::portal
