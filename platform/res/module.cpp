// The .res reader and the module registry: ParseResFile, RegisterModule, Find, and the raw
// resource calls (GetModuleHandleW, FindResourceW, LoadResource, LockResource,
// SizeofResource). HRSRC is a pointer to the module's entry record and HGLOBAL a pointer to
// the bytes in place; both stay valid while the module lives and need no freeing.

#include <functional>

#include "module.h"
#include "platform/res/res_internal.h"

namespace qv::res {

namespace {

// Registered modules; the first is the program's own.
std::vector<HINSTANCE> modules;

char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

// A type or name field of a header at `at`, which ends before `end`; moves `at` past it.
bool ReadId(const uint8_t* base, size_t& at, size_t end, ResId& id) {
    if (at + 2 > end)
        return false;
    if (Read16(base + at) == 0xFFFF) {
        if (at + 4 > end)
            return false;
        id.ordinal = Read16(base + at + 2);
        at += 4;
        return true;
    }
    for (;;) {
        if (at + 2 > end)
            return false;
        char16_t c = Read16(base + at);
        at += 2;
        if (c == 0)
            return !id.name.empty();
        id.name.push_back(Upper(c));
    }
}

size_t AlignUp4(size_t n) {
    return (n + 3) & ~size_t{3};
}

}  // namespace

bool ResIdFromArgument(LPCWSTR argument, ResId& id) {
    id = {};
    if (IS_INTRESOURCE(argument)) {
        id.ordinal = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(argument));
        return id.ordinal != 0;
    }
    if (argument[0] == u'#') {
        unsigned value = 0;
        const char16_t* p = argument + 1;
        for (; *p >= u'0' && *p <= u'9' && value <= 0xFFFF; ++p)
            value = value * 10 + (*p - u'0');
        if (*p == 0 && p != argument + 1 && value >= 1 && value <= 0xFFFF) {
            id.ordinal = static_cast<uint16_t>(value);
            return true;
        }
    }
    for (const char16_t* p = argument; *p; ++p)
        id.name.push_back(Upper(*p));
    return !id.name.empty();
}

bool ParseResFile(const uint8_t* data, size_t size, std::vector<ResEntry>& entries) {
    entries.clear();
    size_t at = 0;
    bool first = true;
    while (at < size) {
        if (at + 8 > size)
            return false;
        uint32_t dataSize = Read32(data + at);
        uint32_t headerSize = Read32(data + at + 4);
        if (headerSize < 16 || headerSize > size - at)
            return false;
        size_t headerEnd = at + headerSize;
        size_t field = at + 8;
        ResEntry entry;
        if (!ReadId(data, field, headerEnd, entry.type) ||
            !ReadId(data, field, headerEnd, entry.name))
            return false;
        field = AlignUp4(field);
        // DataVersion (4), MemoryFlags (2), LanguageId (2), Version (4), Characteristics (4).
        if (field + 16 > headerEnd)
            return false;
        entry.language = Read16(data + field + 6);
        size_t dataStart = AlignUp4(headerEnd);
        if (dataStart > size || dataSize > size - dataStart)
            return false;
        entry.data = {data + dataStart, dataSize};
        // The leading entry, type and name ordinal 0 and no data, only marks the format.
        bool marker = first && dataSize == 0 && entry.type.ordinal == 0 && entry.name.ordinal == 0;
        if (!marker)
            entries.push_back(std::move(entry));
        first = false;
        at = AlignUp4(dataStart + dataSize);
    }
    return true;
}

const ResEntry* Module::Find(const ResId& type, const ResId& name) const {
    constexpr uint16_t kPreferredLanguage = 1033;
    const ResEntry* found = nullptr;
    for (const ResEntry& entry : entries) {
        if (!(entry.type == type) || !(entry.name == name))
            continue;
        if (entry.language == kPreferredLanguage)
            return &entry;
        if (!found)
            found = &entry;
    }
    return found;
}

bool Module::Owns(const void* entry) const {
    if (entries.empty())
        return false;
    auto p = reinterpret_cast<uintptr_t>(entry);
    auto first = reinterpret_cast<uintptr_t>(entries.data());
    auto last = reinterpret_cast<uintptr_t>(entries.data() + entries.size());
    return p >= first && p < last && (p - first) % sizeof(ResEntry) == 0;
}

Module* ModuleOf(HINSTANCE instance) {
    if (!instance)
        instance = modules.empty() ? nullptr : modules.front();
    return Lookup<Module>(instance);
}

// The image must stay valid while the module lives and be DWORD aligned, because strings
// and templates are handed out in place.
HINSTANCE RegisterModule(const uint8_t* data, size_t size) {
    if (!data || reinterpret_cast<uintptr_t>(data) % 4 != 0)
        return nullptr;
    auto module = std::make_unique<Module>();
    if (!ParseResFile(data, size, module->entries))
        return nullptr;
    HINSTANCE handle = MakeHandle<HINSTANCE>(std::move(module));
    if (handle)
        modules.push_back(handle);
    return handle;
}

std::span<const uint8_t> Find(HINSTANCE instance, LPCWSTR type, LPCWSTR name) {
    Module* module = ModuleOf(instance);
    ResId typeId, nameId;
    if (!module || !type || !name || !ResIdFromArgument(type, typeId) ||
        !ResIdFromArgument(name, nameId))
        return {};
    const ResEntry* entry = module->Find(typeId, nameId);
    return entry ? entry->data : std::span<const uint8_t>{};
}

std::span<const uint8_t> ResourceFrom(const void* address) {
    auto p = reinterpret_cast<const uint8_t*>(address);
    for (HINSTANCE handle : modules)
        if (Module* module = Lookup<Module>(handle))
            for (const ResEntry& entry : module->entries) {
                const uint8_t* begin = entry.data.data();
                const uint8_t* end = begin + entry.data.size();
                if (std::less_equal<>()(begin, p) && std::less<>()(p, end))
                    return std::span<const uint8_t>(p, static_cast<size_t>(end - p));
            }
    return {};
}

void ResetState() {
    for (HINSTANCE handle : modules) {
        if (Module* module = Lookup<Module>(handle))
            DestroySharedIcons(*module);
        Handles().Remove(handle, Kind::Module);
    }
    modules.clear();
}

}  // namespace qv::res

using qv::res::ModuleOf;
using qv::res::ResEntry;
using qv::res::ResId;

// Only the program's own module has a handle to give; no other modules are loaded by name.
HINSTANCE GetModuleHandleW(LPCWSTR name) {
    if (name || !ModuleOf(nullptr))
        return nullptr;
    return qv::res::modules.front();
}

HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type) {
    qv::res::Module* module = ModuleOf(instance);
    ResId typeId, nameId;
    if (!module || !type || !name || !qv::res::ResIdFromArgument(type, typeId) ||
        !qv::res::ResIdFromArgument(name, nameId))
        return nullptr;
    return reinterpret_cast<HRSRC>(const_cast<ResEntry*>(module->Find(typeId, nameId)));
}

HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource) {
    qv::res::Module* module = ModuleOf(instance);
    if (!module || !module->Owns(resource))
        return nullptr;
    // A resource of no bytes still loads; its address is the place it would start.
    const ResEntry* entry = reinterpret_cast<const ResEntry*>(resource);
    return const_cast<uint8_t*>(entry->data.data());
}

LPVOID LockResource(HGLOBAL loaded) {
    return loaded;
}

DWORD SizeofResource(HINSTANCE instance, HRSRC resource) {
    qv::res::Module* module = ModuleOf(instance);
    if (!module || !module->Owns(resource))
        return 0;
    return static_cast<DWORD>(reinterpret_cast<const ResEntry*>(resource)->data.size());
}
