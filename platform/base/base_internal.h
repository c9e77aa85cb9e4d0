// What other platform areas use of the base services: errno to platform error codes and the
// local heap's live count. (Text conversion is platform/core/utf.h; the replace-on-commit
// file writer is platform/core/replacing_file.h.)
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

}  // namespace qv::base
