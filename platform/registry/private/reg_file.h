// The registry's data as kept in one .reg file: keys below one root, each with its values in
// order, and the text layout the file uses. Start reading at Document.
//
// Invariants of a Document:
//   - No two keys have the same path and no key has two values of the same name, where names
//     compare without regard to letter case (FoldsEqual).
//   - Keys and values keep the order in which they were first written; a value set again
//     keeps its place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/api/types.h"

namespace qv::registry {

struct Value {
    std::u16string name;  // "" is the key's default value
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct KeyNode {
    std::u16string path;  // below the root, parts joined by '\'; "" is the root itself
    std::vector<Value> values;

    const Value* Find(std::u16string_view name) const;
    // Replaces a value of the same name where it stands, or appends it.
    void Set(Value value);
    bool Erase(std::u16string_view name);
};

struct Document {
    std::vector<KeyNode> keys;

    const KeyNode* Find(std::u16string_view path) const;
    KeyNode* Find(std::u16string_view path);
    // True for a key that has a section and for every key above one: parents are implied.
    bool Exists(std::u16string_view path) const;
    // The key's section, added with the sections of its missing parents if need be.
    KeyNode& Ensure(std::u16string_view path);
};

// Letter case is ignored in key and value names, as on the platform.
bool FoldsEqual(std::u16string_view a, std::u16string_view b);

// Reads a file's text; false when it does not follow the layout (nothing is then in `out`).
// `rootName` is the section prefix, e.g. "HKEY_CURRENT_USER".
bool ParseDocument(std::string_view text, std::string_view rootName, Document& out);
std::string FormatDocument(const Document& document, std::string_view rootName);

}  // namespace qv::registry
