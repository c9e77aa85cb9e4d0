// The registry API over the two stores: user.reg for HKEY_CURRENT_USER and machine.reg for
// HKEY_LOCAL_MACHINE. Start reading at RegCreateKeyExW.
//
// An open key is a handle-table object naming its root and path; it holds no data, so every
// handle sees the same values. Changes made through a key reach the file when the key is
// closed (all of them in one write, so a save of several values lands whole or not at all);
// changes made directly on a root are written at once, since a root is never closed.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/api/registry.h"
#include "platform/base/base_internal.h"
#include "platform/core/handles.h"
#include "platform/registry/registry_internal.h"
#include "seed.h"
#include "store.h"

namespace qv::registry {

namespace {

struct Key : Object {
    static constexpr Kind kKind = Kind::Key;
    Key(Store* store, std::u16string path) : store(store), path(std::move(path)) {}
    Store* store;
    std::u16string path;
};

struct State {
    std::string configDir;
    Store user{"user.reg", "HKEY_CURRENT_USER"};
    Store machine{"machine.reg", "HKEY_LOCAL_MACHINE"};
    std::vector<HKEY> open;
    bool machineSeeded = false;
};

State& Registry() {
    static State state;
    return state;
}

// What an HKEY names: a root (path "") or an open key.
bool Resolve(HKEY handle, Store*& store, std::u16string& path) {
    if (handle == HKEY_CURRENT_USER || handle == HKEY_LOCAL_MACHINE) {
        State& state = Registry();
        store = handle == HKEY_CURRENT_USER ? &state.user : &state.machine;
        path.clear();
        if (handle == HKEY_LOCAL_MACHINE && !state.machineSeeded) {
            state.machineSeeded = true;
            SeedMachine(state.machine);
        }
        return true;
    }
    Key* key = Lookup<Key>(handle);
    if (!key)
        return false;
    store = key->store;
    path = key->path;
    return true;
}

bool IsRoot(HKEY handle) {
    return handle == HKEY_CURRENT_USER || handle == HKEY_LOCAL_MACHINE;
}

// A name the file can hold: valid text on one line.
bool IsStorableName(std::u16string_view name) {
    std::string utf8;
    return name.find_first_of(u"\r\n") == std::u16string_view::npos && qv::Utf16ToUtf8(name, utf8);
}

// `path` below `base`; false for an empty part ("a\\b", "\a", "a\") or an unstorable name.
bool JoinPath(const std::u16string& base, LPCWSTR subKey, std::u16string& path) {
    std::u16string_view sub = subKey ? std::u16string_view(subKey) : std::u16string_view();
    path = base;
    if (sub.empty())
        return true;
    if (sub.front() == u'\\' || sub.back() == u'\\' ||
        sub.find(u"\\\\") != std::u16string_view::npos || !IsStorableName(sub))
        return false;
    if (!path.empty())
        path += u'\\';
    path += sub;
    return true;
}

// What RegCreateKeyExW and RegOpenKeyExW both begin with: `*result` cleared, then the store
// and full path of `subKey` under `root`.
LONG ResolveSubKey(HKEY root, LPCWSTR subKey, HKEY* result, Store*& store, std::u16string& path) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::u16string base;
    if (!Resolve(root, store, base))
        return ERROR_INVALID_HANDLE;
    if (!JoinPath(base, subKey, path))
        return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

LONG OpenKey(Store* store, std::u16string path, HKEY* result) {
    HKEY handle = MakeHandle<HKEY>(std::make_unique<Key>(store, std::move(path)));
    if (!handle)
        return ERROR_NOT_ENOUGH_MEMORY;
    Registry().open.push_back(handle);
    *result = handle;
    return ERROR_SUCCESS;
}

std::u16string_view NameOf(LPCWSTR name) {
    return name ? std::u16string_view(name) : std::u16string_view();
}

}  // namespace

std::string DefaultConfigDir() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/quorvex";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config/quorvex";
}

void SetConfigDir(const std::string& dir) {
    Registry().configDir = dir;
}

const std::string& ConfigDir() {
    State& state = Registry();
    if (state.configDir.empty())
        state.configDir = DefaultConfigDir();
    return state.configDir;
}

void ResetState() {
    State& state = Registry();
    std::vector<HKEY> open = state.open;
    for (HKEY key : open)
        RegCloseKey(key);
    state.open.clear();
    state.user.Forget();
    state.machine.Forget();
    state.machineSeeded = false;
    TakeFailedSave();
}

}  // namespace qv::registry

using qv::registry::Store;

// Reserved words, the class, the options, the access mask and security are not looked at:
// the handheld platform ignores access rights too.
LONG RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     DWORD access, SECURITY_ATTRIBUTES* security, HKEY* result,
                     DWORD* disposition) {
    Store* store;
    std::u16string path;
    if (LONG error = qv::registry::ResolveSubKey(root, subKey, result, store, path))
        return error;
    bool created = false;
    if (!store->View().Exists(path)) {
        if (LONG error = store->CreateKey(path, created))
            return error;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return qv::registry::OpenKey(store, path, result);
}

LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, DWORD access, HKEY* result) {
    Store* store;
    std::u16string path;
    if (LONG error = qv::registry::ResolveSubKey(root, subKey, result, store, path))
        return error;
    if (!store->View().Exists(path))
        return ERROR_FILE_NOT_FOUND;
    return qv::registry::OpenKey(store, path, result);
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) {
    Store* store;
    std::u16string path;
    if (!qv::registry::Resolve(key, store, path))
        return ERROR_INVALID_HANDLE;
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    const qv::registry::KeyNode* node = store->View().Find(path);
    const qv::registry::Value* value = node ? node->Find(qv::registry::NameOf(name)) : nullptr;
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = value->type;
    auto needed = static_cast<DWORD>(value->data.size());
    if (!size)
        return ERROR_SUCCESS;
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed > 0)
        std::memcpy(data, value->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size) {
    Store* store;
    std::u16string path;
    if (!qv::registry::Resolve(key, store, path))
        return ERROR_INVALID_HANDLE;
    std::u16string_view valueName = qv::registry::NameOf(name);
    // Differs from the platform: a name with a line break cannot stand in the file.
    if (!qv::registry::IsStorableName(valueName) || (!data && size > 0))
        return ERROR_INVALID_PARAMETER;
    qv::registry::Value value{std::u16string(valueName), type, {}};
    if (size > 0)
        value.data.assign(data, data + size);
    store->QueueSet(path, std::move(value));
    return qv::registry::IsRoot(key) ? store->Flush() : ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameSize, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* dataSize) {
    Store* store;
    std::u16string path;
    if (!qv::registry::Resolve(key, store, path))
        return ERROR_INVALID_HANDLE;
    if (!name || !nameSize || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    const qv::registry::KeyNode* node = store->View().Find(path);
    if (!node || index >= node->Values().size())
        return ERROR_NO_MORE_ITEMS;
    const qv::registry::Value& value = node->Values()[index];
    // The name buffer's size counts characters and must hold the terminating zero; the size
    // handed back does not count it.
    auto length = static_cast<DWORD>(value.name.size());
    if (length + 1 > *nameSize)
        return ERROR_MORE_DATA;
    std::memcpy(name, value.name.c_str(), (length + 1) * sizeof(WCHAR));
    *nameSize = length;
    if (type)
        *type = value.type;
    auto needed = static_cast<DWORD>(value.data.size());
    if (dataSize) {
        if (data && *dataSize < needed) {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        if (data && needed > 0)
            std::memcpy(data, value.data.data(), needed);
        *dataSize = needed;
    }
    return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
    Store* store;
    std::u16string path;
    if (!qv::registry::Resolve(key, store, path))
        return ERROR_INVALID_HANDLE;
    const qv::registry::KeyNode* node = store->View().Find(path);
    std::u16string_view valueName = qv::registry::NameOf(name);
    if (!node || !node->Find(valueName))
        return ERROR_FILE_NOT_FOUND;
    store->QueueErase(path, std::u16string(valueName));
    return qv::registry::IsRoot(key) ? store->Flush() : ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (qv::registry::IsRoot(key))
        return ERROR_SUCCESS;
    auto* object = qv::Lookup<qv::registry::Key>(key);
    if (!object)
        return ERROR_INVALID_HANDLE;
    Store* store = object->store;
    qv::Handles().Remove(key, qv::Kind::Key);
    std::vector<HKEY>& open = qv::registry::Registry().open;
    std::erase(open, key);
    return store->Flush();
}
