// Dialog templates in the standard (not extended) layout, read into plain data: what the
// dialog manager builds a dialog from. Other platform areas include this header; it needs
// nothing of the platform but its types, so a fuzz target can build it alone.
//
// Layout, all little-endian, as llvm-rc compiles it:
//   header   style, extended style (32 bits each), item count, x, y, cx, cy (16 bits each)
//            menu, class, title: ordinal-or-string each
//            with DS_SETFONT: point size (16 bits), face name (string)
//   items    each at the next 4-byte boundary from the template's start:
//            style, extended style, x, y, cx, cy, id, class and title (ordinal-or-string),
//            creation-data size (16 bits; 0, or the bytes of creation data from this word
//            on, the word included)
//   ordinal-or-string: 0xFFFF then an ordinal; 0 alone (empty); or a terminated string.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/api/types.h"

namespace qv::res {

// An ordinal-or-string field.
struct DialogName {
    bool isOrdinal = false;
    uint16_t ordinal = 0;
    std::u16string text;  // empty for an ordinal or an empty field
};

struct DialogItem {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t cx = 0;
    int16_t cy = 0;
    uint16_t id = 0;
    DialogName windowClass;
    DialogName title;
    // The creation data, its size word first (empty when the size word is 0).
    std::span<const uint8_t> creationData;
};

struct DialogTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t cx = 0;
    int16_t cy = 0;
    DialogName menu;
    DialogName windowClass;
    std::u16string title;  // an ordinal title is read as empty
    bool hasFont = false;
    uint16_t pointSize = 0;
    std::u16string face;
    std::vector<DialogItem> items;
};

// Reads a whole template. False, with `out` unspecified, when any field (a string, an
// item, creation data) runs past the end of `bytes` or the item count promises more items
// than there are; nothing outside `bytes` is ever read.
bool ParseDialogTemplate(std::span<const uint8_t> bytes, DialogTemplate& out);

// The class name a predefined class ordinal stands for (0x80 "BUTTON" .. 0x85
// "COMBOBOX"), or nullptr for any other ordinal.
const char16_t* PredefinedClassName(uint16_t ordinal);

}  // namespace qv::res
