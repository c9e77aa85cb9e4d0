// What other platform areas need of the resource reader: registering the program's compiled
// resources as its module, raw resource bytes, accelerator tables, menu templates and icons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/api/user.h"

// The program's compiled .res, embedded by the build (qv_resources).
extern "C" const unsigned char qv_resource_data[];
extern "C" const size_t qv_resource_size;

namespace qv::res {

// Reads a compiled .res image (kept by reference, not copied) and makes it a module; the
// first module registered is the program's own (GetModuleHandleW(nullptr)).
HINSTANCE RegisterModule(const uint8_t* data, size_t size);

// The bytes of a resource of that type and name (integer ids as MAKEINTRESOURCEW), language
// 1033 preferred; empty when there is none.
std::span<const uint8_t> Find(HINSTANCE module, LPCWSTR type, LPCWSTR name);

// The bytes from `address` to the end of the registered resource that holds it; empty when
// no resource does (the dialog manager reads a template no further than its resource).
std::span<const uint8_t> ResourceFrom(const void* address);

// The entries of an accelerator table made by LoadAcceleratorsW, or nullptr.
const std::vector<ACCEL>* AcceleratorEntries(HACCEL table);

// Back to the start state between in-process runs (no module registered).
void ResetState();

}  // namespace qv::res

namespace qv::res {

// One item of a menu template (RT_MENU): a command, a separator (MF_SEPARATOR in flags) or a
// pop-up (MF_POPUP, with its own items). Flags are as stored, without the MF_END mark.
struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    std::u16string text;
    std::vector<MenuItem> items;
};
// The items of a menu template's top level; false when the bytes are not a well-formed
// template (LoadMenuW builds its menus from this).
bool ParseMenu(std::span<const uint8_t> bytes, std::vector<MenuItem>& items);

// The pixels of an icon made by LoadIconW: colours as x8r8g8b8 and the AND mask (1 =
// transparent), top row first; nullptr for anything else.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> colour;
    std::vector<uint8_t> mask;
};
const IconImage* IconImageOf(HICON icon);

}  // namespace qv::res
