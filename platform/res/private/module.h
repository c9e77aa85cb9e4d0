// Inside the resource reader: a compiled .res image parsed into its entries, and the module
// object that holds it. Used by every file of platform/res; start at Module.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <pixman.h>

#include "platform/api/user.h"
#include "platform/core/handles.h"
#include "platform/res/res_internal.h"

namespace qv::res {

// Little-endian fields of the compiled images, read where they stand (no alignment assumed).
inline uint16_t Read16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A resource type or name: an ordinal, or an upper-cased string (strings match without
// regard to case, as on the platform).
struct ResId {
    uint16_t ordinal = 0;
    std::u16string name;

    bool operator==(const ResId&) const = default;
};

// The form a caller passes: MAKEINTRESOURCEW(n), "#n", or a name. False for an empty name.
bool ResIdFromArgument(LPCWSTR argument, ResId& id);

struct ResEntry {
    ResId type;
    ResId name;
    uint16_t language = 0;
    std::span<const uint8_t> data;
};

// Reads the entries of a .res image: each a RESOURCEHEADER (data size, header size, type,
// name, DWORD alignment, data version, memory flags, language, version, characteristics)
// followed by the DWORD-aligned data. The leading empty entry is skipped. False when the
// image is malformed.
bool ParseResFile(const uint8_t* data, size_t size, std::vector<ResEntry>& entries);

// A registered .res image. The entries never change after registration, so pointers to them
// stay valid while the module lives: they serve as HRSRC.
struct Module : Object {
    static constexpr Kind kKind = Kind::Module;
    std::vector<ResEntry> entries;
    // Icons from LoadIconW are shared per name, as on the platform, and go with the module.
    std::map<std::pair<uint16_t, std::u16string>, HICON> icons;

    const ResEntry* Find(const ResId& type, const ResId& name) const;
    bool Owns(const void* entry) const;
};

// An icon made by LoadIconW.
struct Icon : Object {
    static constexpr Kind kKind = Kind::Icon;
    IconImage pixels;
    // The same pixels premultiplied, alpha 0 where the mask is set, for compositing.
    pixman_image_t* image = nullptr;

    ~Icon() override {
        if (image)
            pixman_image_unref(image);
    }
};

// The module behind a handle; nullptr names the program's module.
Module* ModuleOf(HINSTANCE instance);

// The icon table of platform/res/icons.cpp, called when a module goes.
void DestroySharedIcons(Module& module);

}  // namespace qv::res
