// Modules: the running program's file, and the platform's own built-in libraries, which
// LoadLibraryW finds by name in a table instead of on disk. Start at kBuiltinModules.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/api/base.h"
#include "platform/core/handles.h"
#include "platform/core/utf.h"
#include "platform/shell/shell_internal.h"

// The key-unregistering entry of the core library, reached only through GetProcAddressW.
BOOL UnregisterFunc1(UINT modifiers, UINT key);

namespace {

struct Entry {
    const char16_t* name;
    FARPROC address;
};

struct BuiltinModule {
    const char16_t* name;
    const Entry* entries;
    size_t count;
};

const Entry kCoreEntries[] = {
    {u"UnregisterFunc1", reinterpret_cast<FARPROC>(&UnregisterFunc1)},
};

// The libraries a program may load: name, then its exported entries.
const BuiltinModule kBuiltinModules[] = {
    {u"coredll.dll", kCoreEntries, std::size(kCoreEntries)},
};

struct Library : qv::Object {
    static constexpr qv::Kind kKind = qv::Kind::Library;
    explicit Library(const BuiltinModule* module) : module(module) {}
    const BuiltinModule* module;
};

// A library name matches without regard to case, with ".dll" implied when the name has no
// extension, as on the platform.
bool NamesModule(std::u16string_view asked, std::u16string_view module) {
    if (qv::shell::SameText(asked, module))
        return true;
    return asked.find(u'.') == std::u16string_view::npos && module.size() > 4 &&
           qv::shell::SameText(module.substr(module.size() - 4), u".dll") &&
           qv::shell::SameText(asked, module.substr(0, module.size() - 4));
}

// The running program's file; "" when its path cannot be read.
std::string ExecutablePath() {
    std::string path(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<size_t>(length));
    return path;
}

}  // namespace

std::string qv::shell::ExecutableFolder() {
    std::string path = ExecutablePath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Every module of this process is the one program file, so the handle is not looked at.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0)
        return 0;
    std::u16string wide;
    if (!qv::Utf8ToUtf16(ExecutablePath(), wide) || wide.empty())
        return 0;
    // As on the platform: a path that does not fit is cut to the buffer, still terminated,
    // and the result is the buffer's size.
    size_t copied = std::min<size_t>(wide.size(), size - 1);
    std::memcpy(buffer, wide.data(), copied * sizeof(WCHAR));
    buffer[copied] = 0;
    return wide.size() < size ? static_cast<DWORD>(copied) : size;
}

HMODULE LoadLibraryW(LPCWSTR name) {
    if (!name)
        return nullptr;
    for (const BuiltinModule& module : kBuiltinModules) {
        if (NamesModule(name, module.name))
            return qv::MakeHandle<HMODULE>(std::make_unique<Library>(&module));
    }
    return nullptr;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
    Library* library = qv::Lookup<Library>(module);
    if (!library || !name)
        return nullptr;
    for (size_t i = 0; i < library->module->count; ++i) {
        if (std::u16string_view(name) == library->module->entries[i].name)
            return library->module->entries[i].address;
    }
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    return qv::Handles().Remove(module, qv::Kind::Library) != nullptr;
}
