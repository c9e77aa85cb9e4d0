// The registry's data as kept in one .reg file: keys below one root, each with its values in
// order, and the text layout the file uses. Start reading at Document.
//
// Invariants of a Document:
//   - No two keys have the same path and no key has two values of the same name, where names
//     compare without regard to letter case (FoldsEqual).
//   - Keys and values keep the order in which they were first written; a value set again
//     keeps its place.
//   - The indexes agree with the lists: byName_ finds each value by its name, and the path
//     tree holds one node for every key and every ancestor of a key, each node's part of the
//     path once, so that its size follows the file's whatever the nesting.
#pragma once

#include <cstdint>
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

// Letter case is ignored in key and value names, as on the platform.
bool FoldsEqual(std::u16string_view a, std::u16string_view b);
// The name with its letters folded: equal for names that FoldsEqual.
std::u16string Folded(std::u16string_view name);

// Places in a list found by name without regard to letter case: an open-addressing table
// of (hash of the folded name, place) pairs, kept at most half full. The names stay in the
// list; `nameAt(place)` gives one.
class FoldedIndex {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    static uint32_t Hash(std::u16string_view name);
    template <class NameAt>
    size_t Find(std::u16string_view name, uint32_t hash, const NameAt& nameAt) const {
        return FindIf(hash, [&](size_t place) { return FoldsEqual(nameAt(place), name); });
    }
    // The place of the given hash for which `matches(place)` holds.
    template <class Matches>
    size_t FindIf(uint32_t hash, const Matches& matches) const {
        if (slots_.empty())
            return npos;
        for (size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (slot.place == 0)
                return npos;
            if (slot.hash == hash && matches(slot.place - 1))
                return slot.place - 1;
        }
    }
    // Adds a place whose name is not in the index yet.
    void Add(uint32_t hash, size_t place);
    void Clear();

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t place = 0;  // 0: empty; else the place + 1
    };
    void Put(Slot slot);

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// One key's values in order, found by name through an index of folded names, so that a
// key of many values reads and changes in time proportional to their number.
class KeyNode {
public:
    explicit KeyNode(std::u16string_view path) : path_(path) {}

    // Below the root, parts joined by '\'; "" is the root itself.
    const std::u16string& Path() const { return path_; }
    const std::vector<Value>& Values() const { return values_; }
    const Value* Find(std::u16string_view name) const;
    // Replaces a value of the same name where it stands, or appends it.
    void Set(Value value);
    bool Erase(std::u16string_view name);

private:
    size_t Place(std::u16string_view name, uint32_t hash) const;

    std::u16string path_;
    std::vector<Value> values_;
    FoldedIndex byName_;
};

class Document {
public:
    const std::vector<KeyNode>& Keys() const { return keys_; }
    const KeyNode* Find(std::u16string_view path) const;
    KeyNode* Find(std::u16string_view path);
    // True for a key that has a section and for every key above one: parents are implied.
    bool Exists(std::u16string_view path) const;
    // The key's section, added with the sections of its missing parents if need be.
    KeyNode& Ensure(std::u16string_view path);
    // The key's section, added (without its parents) if need be: as a file lists it.
    KeyNode& Section(std::u16string_view path);

private:
    static constexpr uint32_t kNoKey = UINT32_MAX;
    // One part of a path below its parent node; node 0 is the root, whose path is "".
    struct PathNode {
        uint32_t parent;
        std::u16string part;
        uint32_t key = kNoKey;  // the place in keys_ of the key of this path, if it has one
    };
    static uint32_t ChildHash(size_t parent, std::u16string_view part);
    size_t Child(size_t parent, std::u16string_view part, uint32_t hash) const;
    size_t AddChild(size_t parent, std::u16string_view part);
    // The node of `path`, or npos when no key is at or below it.
    size_t NodeOf(std::u16string_view path) const;
    // Calls `reached(node, end)` for the node of every prefix of `path` that ends before a
    // '\' or at its end (`end` npos), adding the nodes that are missing.
    template <class Reached>
    void Walk(std::u16string_view path, const Reached& reached);
    KeyNode& KeyOf(size_t node, std::u16string_view path);

    std::vector<KeyNode> keys_;
    std::vector<PathNode> nodes_{PathNode{0, {}}};
    FoldedIndex children_;  // nodes by parent and part
};

// Reads a file's text (UTF-8, or UTF-16 with its byte-order mark, as the platform's own
// registry editor exports it); false when it does not follow the layout (nothing is then in
// `out`). `rootName` is the section prefix, e.g. "HKEY_CURRENT_USER".
bool ParseDocument(std::string_view text, std::string_view rootName, Document& out);
std::string FormatDocument(const Document& document, std::string_view rootName);

}  // namespace qv::registry
