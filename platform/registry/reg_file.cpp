// The .reg text layout: parsing and formatting of one file, and the Document operations.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\SOFTWARE\Veltrane\Quorvex]
//   "Weight"=dword:00000002
//   "Title"="text with \\ and \" escaped"
//   @="the default value"
//   "Blob"=hex:01,02,03
//   "Other"=hex(7):61,00,00,00
//
// dword: is used only for a 4-byte REG_DWORD and "text" only for a REG_SZ that is one
// terminated line of valid text; every other value is written as hex bytes with its type, so
// whatever was stored reads back byte for byte. A line ending in '\' continues on the next.
#include "reg_file.h"

#include <cassert>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/api/registry.h"
#include "platform/base/base_internal.h"

namespace qv::registry {

namespace {

// Turns .reg text into a Document and back. ParseDocument pulls logical lines one by one, opens a
// key for each section line and sets the value lines below it, building a local Document that
// reaches the caller only when the whole text has been accepted. FormatDocument goes through the
// keys and values in list order and picks for each value a form that ParseData reads back to the
// same bytes. Lookups go through hash indexes that hold places in the lists, so whatever moves or
// adds an entry must keep index and list in step.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";

// Differs from the platform: only ASCII and Latin-1 letters fold; other letters must match.
char16_t Fold(char16_t c) {
    // One unit always folds to one unit, which lets FoldsEqual compare lengths first. 0xE9 becomes
    // 0xC9; 0xF7, the division sign, is no letter and stays, as does 0xFF, whose capital lies
    // outside Latin-1.
    if (c >= u'a' && c <= u'z')
        return c - (u'a' - u'A');
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    return c;
}

// `prefix` should end with the separator when a whole path part is meant: ParseSection passes the
// root plus '\', so that a longer name that merely begins like the root does not match.
bool StartsWithFolded(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && FoldsEqual(text.substr(0, prefix.size()), prefix);
}

// The result is a view into the same storage, so it lives only as long as the text it was cut
// from.
std::string_view Trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The casts to unsigned char keep a byte above 0x7F from being sign-extended into an unrelated
// UTF-16 unit before it is folded.
bool EqualsAsciiFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The logical lines of a file, one at a time: continuations joined, line ends gone.
class LogicalLines {
public:
    explicit LogicalLines(std::string_view text) : text_(text) {}

    // The next line; false at the end. The line stays valid until the next call.
    bool Next(std::string_view& line) {
        if (text_.empty())
            return false;
        joined_.clear();
        bool continuing = false;
        for (;;) {
            size_t end = text_.find('\n');
            std::string_view raw = text_.substr(0, end);
            text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
            if (!raw.empty() && raw.back() == '\r')
                raw.remove_suffix(1);
            // Indentation of a continuation line is dropped, so `hex:01,\` followed by `  02`
            // joins to `hex:01,02`.
            std::string_view piece = continuing ? Trim(raw) : raw;
            std::string_view trimmed = Trim(piece);
            bool continues = !trimmed.empty() && trimmed.back() == '\\';
            if (continues)
                piece = trimmed.substr(0, trimmed.size() - 1);
            // A line that stands alone is returned as a view into the text without a copy. A '\'
            // on the very last line has nothing to join and is simply dropped.
            if (!continuing && (!continues || text_.empty())) {
                line = piece;
                return true;
            }
            joined_ += piece;
            continuing = true;
            if (!continues || text_.empty()) {
                line = joined_;
                return true;
            }
        }
    }

private:
    std::string_view text_;
    std::string joined_;
};

// UTF-16 text with its byte-order mark as UTF-8; false when it is not valid UTF-16.
bool FromUtf16(std::string_view bytes, bool bigEndian, std::string& out) {
    if (bytes.size() % 2 != 0)
        return false;
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        auto first = static_cast<unsigned char>(bytes[2 * i]);
        auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        // For the bytes 41 00 the little-endian branch gives 0x0041 and the big-endian one 0x4100.
        // The caller has already cut off the byte-order mark.
        units[i] = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    return qv::Utf16ToUtf8(units, out);
}

// A quoted text at the start of `text` with \\ and \" escapes; moves `text` past it.
bool ParseQuoted(std::string_view& text, std::u16string& out) {
    if (text.empty() || text[0] != '"')
        return false;
    std::string raw;
    size_t i = 1;
    for (;; ++i) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (c == '"')
            break;
        if (c == '\\') {
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"'))
                return false;
            c = text[++i];
        }
        raw += c;
    }
    text.remove_prefix(i + 1);
    return qv::Utf8ToUtf16(raw, out);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes one to eight digits; the limit keeps the shifts from pushing digits out of 32 bits. "1f"
// gives 1 * 16 + 15 = 31. `out` may hold a partial number after a failure.
bool ParseHexNumber(std::string_view text, DWORD& out) {
    if (text.empty() || text.size() > 8)
        return false;
    out = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0)
            return false;
        out = out << 4 | static_cast<DWORD>(digit);
    }
    return true;
}

// Appends to `out`. Empty text is accepted and adds nothing, which is how a value with no data
// reads back from a bare `hex:`.
bool ParseHexBytes(std::string_view text, std::vector<BYTE>& out) {
    text = Trim(text);
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view item = Trim(text.substr(0, comma));
        // Exactly two digits per byte, blanks around them allowed: "01, 0a" gives 1 and 10, while
        // "1" or "001" fails.
        if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0)
            return false;
        out.push_back(static_cast<BYTE>(HexDigit(item[0]) << 4 | HexDigit(item[1])));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
        // A comma must be followed by another byte; without this test the loop would end quietly
        // on a trailing comma.
        if (Trim(text).empty())
            return false;
    }
    return true;
}

// The part after '=' of a value line.
bool ParseData(std::string_view text, Value& value) {
    text = Trim(text);
    if (!text.empty() && text[0] == '"') {
        std::u16string chars;
        if (!ParseQuoted(text, chars) || !Trim(text).empty())
            return false;
        // The stored data of a REG_SZ includes its terminator, which the file's text leaves out.
        // "A" becomes the bytes 41 00 00 00, low byte first; AsLineOfText takes the terminator off
        // again.
        chars += u'\0';
        value.type = REG_SZ;
        for (char16_t c : chars) {
            value.data.push_back(static_cast<BYTE>(c & 0xFF));
            value.data.push_back(static_cast<BYTE>(c >> 8));
        }
        return true;
    }
    if (text.substr(0, 6) == "dword:") {
        DWORD number;
        // 14 is the six characters of the prefix plus eight digits. ParseHexNumber alone would
        // also take fewer digits.
        if (text.size() != 14 || !ParseHexNumber(text.substr(6), number))
            return false;
        value.type = REG_DWORD;
        // Bytes are stored low first: dword:00000102 becomes 02 01 00 00, the order AppendData
        // expects.
        for (int shift = 0; shift < 32; shift += 8)
            value.data.push_back(static_cast<BYTE>(number >> shift));
        return true;
    }
    if (text.substr(0, 4) == "hex:") {
        value.type = REG_BINARY;
        return ParseHexBytes(text.substr(4), value.data);
    }
    if (text.substr(0, 4) == "hex(") {
        size_t close = text.find("):");
        // The number in the brackets is the value's type in hexadecimal. Empty brackets fail in
        // ParseHexNumber.
        return close != std::string_view::npos &&
               ParseHexNumber(text.substr(4, close - 4), value.type) &&
               ParseHexBytes(text.substr(close + 2), value.data);
    }
    // Any other form is refused, including `-`, and ParseDocument then refuses the whole text.
    return false;
}

// The caller has seen the '['. Only the last character must be ']', so a key name may contain one.
// The root matches in any letter case, while the rest of the path keeps the case it was written
// in: with root HKEY_CURRENT_USER, `[hkey_current_user\Software\X]` gives `Software\X`.
// Backslashes here separate parts and are not escaped.
bool ParseSection(std::string_view line, std::string_view rootName, std::u16string& path) {
    std::u16string full;
    if (line.size() < 2 || line.back() != ']' ||
        !qv::Utf8ToUtf16(line.substr(1, line.size() - 2), full))
        return false;
    std::u16string root;
    qv::Utf8ToUtf16(rootName, root);
    if (FoldsEqual(full, root)) {
        path.clear();
        return true;
    }
    if (!StartsWithFolded(full, root + u'\\'))
        return false;
    path = full.substr(root.size() + 1);
    // Every part of the path is named.
    return !path.empty() && path.back() != u'\\' && path.find(u"\\\\") == std::u16string::npos;
}

// Writes what ParseQuoted reads: only '\' and '"' need an escape, so a"b is written as "a\"b".
void AppendQuoted(std::string& out, std::u16string_view text) {
    std::string utf8;
    qv::Utf16ToUtf8(text, utf8);
    out += '"';
    for (char c : utf8) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

// The text of a REG_SZ value when it is one terminated line of valid text.
bool AsLineOfText(const Value& value, std::u16string& text) {
    const std::vector<BYTE>& data = value.data;
    // An odd byte count or a missing terminator cannot be shown as quoted text without changing
    // the data, so such a value goes to hex. Two zero bytes alone pass and give the empty text.
    if (value.type != REG_SZ || data.size() < 2 || data.size() % 2 != 0)
        return false;
    text.clear();
    // The loop stops before the last unit, which is checked as the terminator below. A zero unit
    // earlier on would be lost in quoted form, and a line break would split the line.
    for (size_t i = 0; i + 2 < data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0 || c == u'\n' || c == u'\r')
            return false;
        text += c;
    }
    std::string utf8;
    // The conversion is made only for its verdict: text that is not valid UTF-16 could not come
    // back unchanged, so it must be written as hex.
    return data[data.size() - 2] == 0 && data[data.size() - 1] == 0 && qv::Utf16ToUtf8(text, utf8);
}

void AppendHex(std::string& out, uint32_t number, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kDigits[(number >> shift) & 15];
}

void AppendData(std::string& out, const Value& value) {
    std::u16string text;
    // A REG_DWORD of another size falls through to the typed hex form, since dword: can carry only
    // four bytes.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        // The top byte is cast before the shift because as an int, 0x80 or more shifted by 24
        // would reach the sign bit.
        DWORD number = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                       static_cast<DWORD>(value.data[3]) << 24;
        out += "dword:";
        AppendHex(out, number, 8);
        return;
    }
    if (AsLineOfText(value, text)) {
        AppendQuoted(out, text);
        return;
    }
    if (value.type == REG_BINARY) {
        out += "hex:";
    } else {
        // The longest prefix is `hex(` with eight digits and `):`, 14 characters and the
        // terminator, which fits in 16.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
        out += buffer;
    }
    for (size_t i = 0; i < value.data.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendHex(out, value.data[i], 2);
    }
}

}  // namespace

bool FoldsEqual(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

std::u16string Folded(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out)
        c = Fold(c);
    return out;
}

// Hashes folded units, both bytes of each, so names that FoldsEqual get the same hash. FindIf
// depends on this: it compares names only where the hashes match.
uint32_t FoldedIndex::Hash(std::u16string_view name) {
    uint32_t hash = 2166136261u;  // FNV-1a over the folded units
    for (char16_t c : name) {
        char16_t f = Fold(c);
        hash = (hash ^ (f & 0xFF)) * 16777619u;
        hash = (hash ^ (f >> 8)) * 16777619u;
    }
    return hash;
}

void FoldedIndex::Add(uint32_t hash, size_t place) {
    // Growing before the table is more than half full guarantees an empty slot, which is what ends
    // the probing in FindIf and Put. The ninth entry needs 2 * 9 = 18 > 16, so 16 slots become 32.
    // Sizes must stay powers of two, as the probing masks with size - 1.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        // The stored hashes suffice to place the entries anew; no names are needed.
        for (const Slot& slot : old)
            if (slot.place != 0)
                Put(slot);
    }
    Put(Slot{hash, static_cast<uint32_t>(place + 1)});
    ++used_;
}

// Takes the first free slot from the hash's own position on, wrapping at the end. Entries are
// never removed singly, so no gap can open between that position and an entry and hide it from
// FindIf.
void FoldedIndex::Put(Slot slot) {
    size_t i = slot.hash & (slots_.size() - 1);
    while (slots_[i].place != 0)
        i = (i + 1) & (slots_.size() - 1);
    slots_[i] = slot;
}

void FoldedIndex::Clear() {
    slots_.clear();
    used_ = 0;
}

size_t KeyNode::Place(std::u16string_view name, uint32_t hash) const {
    return byName_.Find(
        name, hash, [this](size_t place) -> std::u16string_view { return values_[place].name; });
}

// The pointer goes into `values_`; a Set that appends or an Erase can make it dangle.
const Value* KeyNode::Find(std::u16string_view name) const {
    size_t place = Place(name, FoldedIndex::Hash(name));
    return place == FoldedIndex::npos ? nullptr : &values_[place];
}

void KeyNode::Set(Value value) {
    const uint32_t hash = FoldedIndex::Hash(value.name);
    size_t place = Place(value.name, hash);
    if (place != FoldedIndex::npos) {
        // Only type and data are replaced. The name keeps its first spelling: setting "TITLE" over
        // "Title" leaves "Title".
        Value& existing = values_[place];
        existing.type = value.type;
        existing.data = std::move(value.data);
        return;
    }
    // The size before the append is the new value's place, so the index entry must be added first.
    byName_.Add(hash, values_.size());
    values_.push_back(std::move(value));
}

// Keeps the order of the remaining values. The cost grows with the number of values in the key, on
// every call that finds the name.
bool KeyNode::Erase(std::u16string_view name) {
    size_t place = Place(name, FoldedIndex::Hash(name));
    if (place == FoldedIndex::npos)
        return false;
    values_.erase(values_.begin() + static_cast<ptrdiff_t>(place));
    // The places after it move up: the index is made again.
    byName_.Clear();
    for (size_t i = 0; i < values_.size(); ++i)
        byName_.Add(FoldedIndex::Hash(values_[i].name), i);
    return true;
}

uint32_t Document::ChildHash(size_t parent, std::u16string_view part) {
    // The parent's number, spread over the bits, keeps equal parts of different parents apart.
    uint32_t mixed = static_cast<uint32_t>(parent) * 0x9E3779B1u;
    // Two different children may still share a hash. Child compares parent and part as well, so a
    // clash costs time but never gives a wrong node.
    return FoldedIndex::Hash(part) ^ (mixed ^ mixed >> 16);
}

size_t Document::Child(size_t parent, std::u16string_view part, uint32_t hash) const {
    return children_.FindIf(hash, [&](size_t node) {
        return nodes_[node].parent == parent && FoldsEqual(nodes_[node].part, part);
    });
}

// Returns the existing node when there is one, so a shared ancestor is stored once and keeps the
// spelling it first got. Nodes refer to each other by number because `nodes_` moves its elements
// as it grows.
size_t Document::AddChild(size_t parent, std::u16string_view part) {
    const uint32_t hash = ChildHash(parent, part);
    size_t node = Child(parent, part, hash);
    if (node != FoldedIndex::npos)
        return node;
    children_.Add(hash, nodes_.size());
    nodes_.push_back(PathNode{static_cast<uint32_t>(parent), std::u16string(part)});
    return nodes_.size() - 1;
}

size_t Document::NodeOf(std::u16string_view path) const {
    // The root node is there from construction, so "" is found even in a document without keys.
    // Otherwise the loop would look for a child with an empty name.
    if (path.empty())
        return 0;
    size_t node = 0;
    for (size_t begin = 0;;) {
        const size_t end = path.find(u'\\', begin);
        // At the last part `end` is npos, and substr cuts the huge count down to what is left of
        // the path.
        const std::u16string_view part = path.substr(begin, end - begin);
        node = Child(node, part, ChildHash(node, part));
        if (node == FoldedIndex::npos || end == std::u16string_view::npos)
            return node;
        begin = end + 1;
    }
}

template <class Reached>
void Document::Walk(std::u16string_view path, const Reached& reached) {
    if (path.empty()) {
        reached(size_t{0}, std::u16string_view::npos);
        return;
    }
    size_t node = 0;
    for (size_t begin = 0;;) {
        const size_t end = path.find(u'\\', begin);
        node = AddChild(node, path.substr(begin, end - begin));
        // What stands before a leading '\' is "", the root's own path.
        reached(end == 0 ? size_t{0} : node, end);
        if (end == std::u16string_view::npos)
            return;
        begin = end + 1;
    }
}

// `path` is used only when the key is new, and must be the path that `node` stands for. Adding a
// key can move the others in memory, so a KeyNode reference from before the call may no longer
// hold.
KeyNode& Document::KeyOf(size_t node, std::u16string_view path) {
    if (nodes_[node].key == kNoKey) {
        nodes_[node].key = static_cast<uint32_t>(keys_.size());
        keys_.emplace_back(path);
    }
    return keys_[nodes_[node].key];
}

const KeyNode* Document::Find(std::u16string_view path) const {
    const size_t node = NodeOf(path);
    // A node without a key is a parent that is only implied: with just the section `A\B`,
    // Find("A") is null while Exists("A") is true.
    return node == FoldedIndex::npos || nodes_[node].key == kNoKey ? nullptr
                                                                   : &keys_[nodes_[node].key];
}

KeyNode* Document::Find(std::u16string_view path) {
    // as_const selects the const overload; without it this would call itself. Casting const away
    // is allowed because the document itself is not const here.
    return const_cast<KeyNode*>(std::as_const(*this).Find(path));
}

bool Document::Exists(std::u16string_view path) const {
    // A node stands only for a key or for a part of the path of one.
    return NodeOf(path) != FoldedIndex::npos;
}

// Missing parents get nodes but no keys, so reading a file that lists only a child and writing it
// again adds no sections.
KeyNode& Document::Section(std::u16string_view path) {
    KeyNode* key = nullptr;
    Walk(path, [&](size_t node, size_t end) {
        if (end == std::u16string_view::npos)
            key = &KeyOf(node, path);
    });
    return *key;
}

KeyNode& Document::Ensure(std::u16string_view path) {
    // Parents first, so the file lists every key and a key's parents stand above it.
    KeyNode* key = nullptr;
    // `key` is overwritten at each step and ends as the full path's key. Pointers from earlier
    // steps may dangle as `keys_` grows, but nothing is added after the last one.
    Walk(path, [&](size_t node, size_t end) { key = &KeyOf(node, path.substr(0, end)); });
    return *key;
}

namespace {

// The invariants of a Document (reg_file.h) that can be seen in it, checked in debug builds:
// no two keys of one path, no two values of one name in a key (letter case aside). Linear, so
// that a store of many values stays fast to read in a debug build.
void AssertWellFormed([[maybe_unused]] const Document& document) {
#ifndef NDEBUG
    std::unordered_set<std::u16string> paths;
    for (const KeyNode& key : document.Keys()) {
        // A second insert of the same folded path fails and trips the assert. The sets are
        // independent of the document's own indexes, so a duplicate that an index missed still
        // shows.
        assert(paths.insert(Folded(key.Path())).second);
        std::unordered_set<std::u16string> names;
        for (const Value& value : key.Values())
            assert(names.insert(Folded(value.name)).second);
    }
#endif
}

}  // namespace

bool ParseDocument(std::string_view text, std::string_view rootName, Document& out) {
    // Declared at this level because `text` and the lines cut from it may point into it until
    // parsing ends.
    std::string decoded;
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
        if (!FromUtf16(text.substr(2), text[0] == '\xFE', decoded))
            return false;
        text = decoded;
    } else if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    Document document;
    bool headerSeen = false;
    KeyNode* current = nullptr;
    LogicalLines lines(text);
    std::string_view raw;
    while (lines.Next(raw)) {
        std::string_view line = Trim(raw);
        if (line.empty() || line[0] == ';')
            continue;
        if (!headerSeen) {
            // The first line that is neither blank nor a comment must be a header. The current one
            // must match exactly, the old one in any letter case; only the current one is ever
            // written.
            if (line != kHeader && !EqualsAsciiFolded(line, kOldHeader))
                return false;
            headerSeen = true;
            continue;
        }
        if (line[0] == '[') {
            std::u16string path;
            if (!ParseSection(line, rootName, path))
                return false;
            // A section listed twice gives the same key, so its values are merged. The pointer
            // holds until the next section line, which replaces it before it is used again.
            current = &document.Section(path);
            continue;
        }
        if (!current)
            return false;
        Value value;
        if (line[0] == '@') {
            line.remove_prefix(1);
        } else if (!ParseQuoted(line, value.name) || value.name.empty()) {
            return false;
        }
        line = Trim(line);
        if (line.empty() || line[0] != '=' || !ParseData(line.substr(1), value))
            return false;
        // For a name repeated within a key the later data wins, at the place of the first.
        current->Set(std::move(value));
    }
    if (!headerSeen)
        return false;
    AssertWellFormed(document);
    // Reached only on success, so `out` keeps its former contents when the text is refused.
    out = std::move(document);
    return true;
}

std::string FormatDocument(const Document& document, std::string_view rootName) {
    AssertWellFormed(document);
    std::string out(kHeader);
    out += "\n";
    // Only keys with a section of their own are written, in list order, each after a blank line.
    // The root's own key, whose path is empty, becomes `[` root name `]` without a separator.
    for (const KeyNode& key : document.Keys()) {
        std::string path;
        qv::Utf16ToUtf8(key.Path(), path);
        out += "\n[";
        out += rootName;
        if (!path.empty())
            out += "\\" + path;
        out += "]\n";
        for (const Value& value : key.Values()) {
            if (value.name.empty())
                out += "@";
            else
                AppendQuoted(out, value.name);
            out += "=";
            AppendData(out, value);
            out += "\n";
        }
    }
    return out;
}

}  // namespace qv::registry
