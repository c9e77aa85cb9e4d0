// LoadStringW over the module's string tables. A table (RT_STRING) holds 16 strings, those
// with ids (block - 1) * 16 to (block - 1) * 16 + 15, each a length word and that many UTF-16
// units, not terminated.
#include <algorithm>
#include <cstring>

#include "module.h"

namespace {

// The string in place and its length; false when the id has no string.
bool FindString(HINSTANCE instance, UINT id, const WCHAR*& text, int& length) {
    qv::res::Module* module = qv::res::ModuleOf(instance);
    if (!module || id > 0xFFFF)
        return false;
    qv::res::ResId type{6, {}};
    qv::res::ResId block{static_cast<uint16_t>(id / 16 + 1), {}};
    const qv::res::ResEntry* entry = module->Find(type, block);
    if (!entry)
        return false;
    std::span<const uint8_t> data = entry->data;
    size_t at = 0;
    for (UINT index = 0;; ++index) {
        if (at + 2 > data.size())
            return false;
        uint16_t count = qv::res::Read16(data.data() + at);
        at += 2;
        if (at + size_t{count} * 2 > data.size())
            return false;
        if (index == id % 16) {
            text = reinterpret_cast<const WCHAR*>(data.data() + at);
            length = count;
            return count > 0;
        }
        at += size_t{count} * 2;
    }
}

}  // namespace

// With size 0 the buffer receives a read-only pointer to the string in place (not
// terminated) and the result is its length, as on the platform.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
    if (!buffer || size < 0)
        return 0;
    const WCHAR* text = nullptr;
    int length = 0;
    bool found = FindString(instance, id, text, length);
    if (size == 0) {
        if (!found)
            return 0;
        std::memcpy(buffer, &text, sizeof text);
        return length;
    }
    int copied = found ? std::min(length, size - 1) : 0;
    if (copied > 0)
        std::memcpy(buffer, text, sizeof(WCHAR) * copied);
    buffer[copied] = 0;
    return copied;
}
