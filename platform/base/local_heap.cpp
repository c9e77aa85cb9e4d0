// The local memory heap: LocalAlloc hands out real memory, and every live block is
// remembered so that LocalFree of a pointer it never gave fails instead of corrupting the heap,
// and tests can see that every block was given back.
#include <cstdlib>
#include <unordered_map>

#include "platform/api/base.h"
#include "platform/base/base_internal.h"

namespace {

std::unordered_map<void*, size_t>& Blocks() {
    static std::unordered_map<void*, size_t> blocks;
    return blocks;
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, SIZE_T size) {
    if ((flags & ~static_cast<UINT>(LMEM_ZEROINIT)) != LMEM_FIXED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A zero-size block is still a distinct, freeable pointer, as on the platform.
    size_t bytes = size == 0 ? 1 : size;
    void* block = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Blocks().emplace(block, size);
    return block;
}

HLOCAL LocalFree(HLOCAL memory) {
    if (!memory)
        return nullptr;
    auto found = Blocks().find(memory);
    if (found == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    Blocks().erase(found);
    std::free(memory);
    return nullptr;
}

// A block's size as it was asked for; 0 for a pointer the heap never gave.
UINT LocalSize(HLOCAL memory) {
    auto found = Blocks().find(memory);
    if (found == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<UINT>(found->second);
}

namespace qv::base {

size_t LiveLocalBlocks() {
    return Blocks().size();
}

}  // namespace qv::base
