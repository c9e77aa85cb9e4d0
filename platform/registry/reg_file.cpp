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

#include <cstdio>
#include <utility>

#include "platform/api/registry.h"
#include "platform/base/base_internal.h"

namespace qv::registry {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";

// Differs from the platform: only ASCII and Latin-1 letters fold; other letters must match.
char16_t Fold(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return c - (u'a' - u'A');
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    return c;
}

bool StartsWithFolded(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && FoldsEqual(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

bool EqualsAsciiFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The logical lines of a file: continuations joined, line ends and the byte-order mark gone.
std::vector<std::string> LogicalLines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<std::string> lines;
    bool continuing = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view piece = continuing ? Trim(line) : line;
        std::string_view trimmed = Trim(piece);
        bool continues = !trimmed.empty() && trimmed.back() == '\\';
        if (continues)
            piece = trimmed.substr(0, trimmed.size() - 1);
        if (continuing)
            lines.back() += piece;
        else
            lines.emplace_back(piece);
        continuing = continues;
    }
    return lines;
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

bool ParseHexBytes(std::string_view text, std::vector<BYTE>& out) {
    text = Trim(text);
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view item = Trim(text.substr(0, comma));
        if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0)
            return false;
        out.push_back(static_cast<BYTE>(HexDigit(item[0]) << 4 | HexDigit(item[1])));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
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
        if (text.size() != 14 || !ParseHexNumber(text.substr(6), number))
            return false;
        value.type = REG_DWORD;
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
        return close != std::string_view::npos &&
               ParseHexNumber(text.substr(4, close - 4), value.type) &&
               ParseHexBytes(text.substr(close + 2), value.data);
    }
    return false;
}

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
    if (value.type != REG_SZ || data.size() < 2 || data.size() % 2 != 0)
        return false;
    text.clear();
    for (size_t i = 0; i + 2 < data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0 || c == u'\n' || c == u'\r')
            return false;
        text += c;
    }
    std::string utf8;
    return data[data.size() - 2] == 0 && data[data.size() - 1] == 0 && qv::Utf16ToUtf8(text, utf8);
}

void AppendData(std::string& out, const Value& value) {
    char buffer[16];
    std::u16string text;
    if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD number = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                       static_cast<DWORD>(value.data[3]) << 24;
        std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
        out += buffer;
        return;
    }
    if (AsLineOfText(value, text)) {
        AppendQuoted(out, text);
        return;
    }
    if (value.type == REG_BINARY) {
        out += "hex:";
    } else {
        std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
        out += buffer;
    }
    for (size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : ",%02x", value.data[i]);
        out += buffer;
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

const Value* KeyNode::Find(std::u16string_view name) const {
    for (const Value& value : values)
        if (FoldsEqual(value.name, name))
            return &value;
    return nullptr;
}

void KeyNode::Set(Value value) {
    for (Value& existing : values) {
        if (FoldsEqual(existing.name, value.name)) {
            existing.type = value.type;
            existing.data = std::move(value.data);
            return;
        }
    }
    values.push_back(std::move(value));
}

bool KeyNode::Erase(std::u16string_view name) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (FoldsEqual(it->name, name)) {
            values.erase(it);
            return true;
        }
    }
    return false;
}

const KeyNode* Document::Find(std::u16string_view path) const {
    for (const KeyNode& key : keys)
        if (FoldsEqual(key.path, path))
            return &key;
    return nullptr;
}

bool Document::Exists(std::u16string_view path) const {
    if (path.empty())
        return true;
    std::u16string parent = std::u16string(path) + u'\\';
    for (const KeyNode& key : keys)
        if (FoldsEqual(key.path, path) || StartsWithFolded(key.path, parent))
            return true;
    return false;
}

KeyNode* Document::Find(std::u16string_view path) {
    return const_cast<KeyNode*>(std::as_const(*this).Find(path));
}

KeyNode& Document::Ensure(std::u16string_view path) {
    // Parents first, so the file lists every key and a key's parents stand above it.
    for (size_t end = 0;; ++end) {
        end = path.find(u'\\', end);
        std::u16string_view part = path.substr(0, end);
        KeyNode* node = Find(part);
        if (!node) {
            keys.push_back(KeyNode{std::u16string(part), {}});
            node = &keys.back();
        }
        if (end == std::u16string_view::npos)
            return *node;
    }
}

bool ParseDocument(std::string_view text, std::string_view rootName, Document& out) {
    Document document;
    bool headerSeen = false;
    KeyNode* current = nullptr;
    for (const std::string& raw : LogicalLines(text)) {
        std::string_view line = Trim(raw);
        if (line.empty() || line[0] == ';')
            continue;
        if (!headerSeen) {
            if (line != kHeader && !EqualsAsciiFolded(line, kOldHeader))
                return false;
            headerSeen = true;
            continue;
        }
        if (line[0] == '[') {
            std::u16string path;
            if (!ParseSection(line, rootName, path))
                return false;
            current = document.Find(path);
            if (!current) {
                document.keys.push_back(KeyNode{path, {}});
                current = &document.keys.back();
            }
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
        current->Set(std::move(value));
    }
    if (!headerSeen)
        return false;
    out = std::move(document);
    return true;
}

std::string FormatDocument(const Document& document, std::string_view rootName) {
    std::string out(kHeader);
    out += "\n";
    for (const KeyNode& key : document.keys) {
        std::string path;
        qv::Utf16ToUtf8(key.path, path);
        out += "\n[";
        out += rootName;
        if (!path.empty())
            out += "\\" + path;
        out += "]\n";
        for (const Value& value : key.values) {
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
