// Parsing of input scripts: one event a line (down, move, up, key, type, wait, sleep,
// frame, tree, screen, wheel), '#' comments, blank lines. The whole script is parsed before the
// program starts, so a bad line is reported at once with its number. Start reading at
// ParseScript.
#include <charconv>

#include "files.h"
#include "platform/api/user.h"
#include "platform/core/utf.h"
#include "platform/display/headless/headless_display.h"

namespace qv::headless {

namespace {

// Key names of `key` lines besides the letters and digits, which are their own codes.
struct KeyName {
    // Upper case, because LookUpKey raises the script's word to upper case before it compares.
    const char* name;
    uint32_t code;
};
// clang-format off
constexpr KeyName kKeyNames[] = {
    // name        virtual-key code
    {"RETURN",    VK_RETURN},
    {"ESCAPE",    VK_ESCAPE},
    {"LEFT",      VK_LEFT},
    {"UP",        VK_UP},
    {"RIGHT",     VK_RIGHT},
    {"DOWN",      VK_DOWN},
    {"TAB",       VK_TAB},
    {"SPACE",     VK_SPACE},
    {"BACKSPACE", VK_BACK},
    {"HOME",      VK_HOME},
    {"END",       VK_END},
    {"DELETE",    VK_DELETE},
    {"PGUP",      VK_PRIOR},
    {"PGDN",      VK_NEXT},
    {"F1",        VK_F1},
    {"F2",        VK_F2},
    {"F3",        VK_F3},
    {"F4",        VK_F4},
    {"F5",        VK_F5},
    {"F6",        VK_F6},
    {"F7",        VK_F7},
    {"F8",        VK_F8},
    {"F9",        VK_F9},
    {"F10",       VK_F10},
    {"F11",       VK_F11},
    {"F12",       VK_F12},
    {"PLUS",      VK_OEM_PLUS},  // the = key; shift+PLUS is +
    {"MINUS",     VK_OEM_MINUS},
    {"ADD",       VK_ADD},       // the keypad's + and -
    {"SUBTRACT",  VK_SUBTRACT},
};

// Prefixes of a key name, each at most once, in any order: ctrl+, shift+, alt+.
struct Modifier {
    // Upper case and with its '+', so that stripping the prefix leaves just the rest of the key
    // name.
    const char* prefix;
    // The flag of the parsed line that this prefix sets; it also serves as the mark that the
    // prefix was already used.
    bool ScriptLine::*held;
};
constexpr Modifier kModifiers[] = {
    {"CTRL+",  &ScriptLine::ctrl},
    {"SHIFT+", &ScriptLine::shift},
    {"ALT+",   &ScriptLine::alt},
};
// clang-format on

constexpr int64_t kMaxCoordinate = 65535;  // stylus points travel as 16-bit numbers
// 24 hours.
constexpr int64_t kMaxMilliseconds = 86400000;
constexpr int64_t kMaxWheelNotches = 1000;

// Changes ASCII letters only, byte by byte and whatever the locale, so the bytes of a multi-byte
// UTF-8 character pass through as they are.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Ignores case: "a" and "A" both give 65, "pgup" gives VK_PRIOR. An empty or unknown name gives
// false and leaves `code` as it was.
bool LookUpKey(std::string_view name, uint32_t& code) {
    std::string upper = Upper(name);
    if (upper.size() == 1 &&
        ((upper[0] >= 'A' && upper[0] <= 'Z') || (upper[0] >= '0' && upper[0] <= '9'))) {
        code = static_cast<uint8_t>(upper[0]);
        return true;
    }
    for (const KeyName& k : kKeyNames)
        if (upper == k.name) {
            code = k.code;
            return true;
        }
    return false;
}

// Splits at runs of spaces and tabs. The words are views into `text`, so they are valid only as
// long as its characters are.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        // Blanks at the end of the text bring `start` to its end; without this test they would add
        // an empty word, and ParseLine reads the first character of words[0] unchecked.
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Takes a decimal number from 0 to `max` that fills the whole word: "12px" stops before the end,
// "+5" does not parse, and "-5" parses but is below 0. `value` may be changed even on false (70000
// against 65535), so callers use it only after true. The error code is tested first because a
// failed parse leaves `value` unset.
bool Number(std::string_view word, int64_t max, int64_t& value) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end && value >= 0 && value <= max;
}

// Frame names become file names in the frames folder: no paths, no hidden files.
bool SafeFrameName(std::string_view name) {
    // Refusing a leading dot also rules out "." and "..", and a '/' fails the character test
    // below.
    if (name.empty() || name[0] == '.')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

bool ValidUtf8(std::string_view text) {
    // Only the success of the conversion matters here; its output is dropped.
    std::u16string ignored;
    return Utf8ToUtf16(text, ignored);
}

// Parses one line without its comment; false with the reason.
bool ParseLine(std::string_view raw, ScriptLine& line, bool& empty, std::string& why) {
    empty = false;
    std::vector<std::string_view> words = Words(raw);
    if (words.empty() || words[0][0] == '#') {
        empty = true;
        return true;
    }
    std::string_view op = words[0];
    if (op == "type") {
        // The rest of the line after one separator is the text, '#' and spaces included.
        size_t at = raw.find("type") + 4;
        // `at` is the place just after the word, which is the first "type" in the line since only
        // blanks can stand before it. For "type  a" it is 4, and the text taken from 5 on is " a",
        // with its second space kept.
        if (at >= raw.size()) {
            why = "type needs text";
            return false;
        }
        line.op = ScriptLine::Op::Type;
        line.text = std::string(raw.substr(at + 1));
        if (!ValidUtf8(line.text)) {
            why = "text is not UTF-8";
            return false;
        }
        return true;
    }
    // Every other line may end in a comment.
    size_t hash = raw.find('#');
    // Splits again without the comment, so "down 3 4 # pen" counts two arguments. At least one
    // word is left, because a line whose first word begins with '#' has already returned; the
    // subtraction below therefore cannot wrap.
    if (hash != std::string_view::npos)
        words = Words(raw.substr(0, hash));
    size_t arguments = words.size() - 1;
    // Checks the exact count and fills in the reason, so callers just return false. It has to run
    // before words[1] or words[2] is read.
    auto wantArguments = [&](size_t n, const char* form) {
        if (arguments == n)
            return true;
        why = std::string("expected '") + form + "'";
        return false;
    };
    if (op == "down" || op == "move") {
        if (!wantArguments(2, op == "down" ? "down X Y" : "move X Y"))
            return false;
        int64_t x, y;
        if (!Number(words[1], kMaxCoordinate, x) || !Number(words[2], kMaxCoordinate, y)) {
            why = "coordinates must be whole numbers 0..65535";
            return false;
        }
        line.op = op == "down" ? ScriptLine::Op::Down : ScriptLine::Op::Move;
        line.x = static_cast<int32_t>(x);
        line.y = static_cast<int32_t>(y);
        return true;
    }
    if (op == "up") {
        // Setting the operation before the count is checked does no harm: ParseScript drops the
        // line when this returns false.
        line.op = ScriptLine::Op::Up;
        return wantArguments(0, "up");
    }
    if (op == "close") {
        line.op = ScriptLine::Op::Close;
        return wantArguments(0, "close");
    }
    if (op == "key") {
        if (!wantArguments(1, "key NAME"))
            return false;
        std::string_view name = words[1];
        line.op = ScriptLine::Op::Key;
        // Passes over the table until one strips nothing, which lets the prefixes come in any
        // order: "alt+ctrl+a" loses "alt+" in the first pass and "ctrl+" in the second. A prefix
        // already held is not stripped again, so "ctrl+ctrl+a" leaves "ctrl+a", which is then
        // refused as an unknown key.
        for (bool found = true; found;) {
            found = false;
            for (const Modifier& m : kModifiers) {
                std::string_view prefix = m.prefix;
                // substr stops at the end of a name shorter than the prefix, so such a name simply
                // does not match.
                if (Upper(name.substr(0, prefix.size())) == prefix && !(line.*m.held)) {
                    line.*m.held = true;
                    name.remove_prefix(prefix.size());
                    found = true;
                }
            }
        }
        // A line with prefixes alone, such as "ctrl+", arrives here with an empty name and is
        // refused.
        if (!LookUpKey(name, line.key)) {
            why = "unknown key '" + qv::QuotedForMessage(name) + "'";
            return false;
        }
        return true;
    }
    if (op == "wait" || op == "sleep") {
        if (!wantArguments(1, op == "wait" ? "wait MS" : "sleep MS"))
            return false;
        if (!Number(words[1], kMaxMilliseconds, line.ms)) {
            why = "milliseconds must be a whole number 0..86400000";
            return false;
        }
        line.op = op == "wait" ? ScriptLine::Op::Wait : ScriptLine::Op::Sleep;
        return true;
    }
    if (op == "frame") {
        if (!wantArguments(1, "frame NAME"))
            return false;
        if (!SafeFrameName(words[1])) {
            why = "frame names are letters, digits, '-', '_' and '.', not starting with '.'";
            return false;
        }
        line.op = ScriptLine::Op::Frame;
        line.text = std::string(words[1]);
        return true;
    }
    if (op == "tree") {
        if (!wantArguments(1, "tree NAME"))
            return false;
        if (!SafeFrameName(words[1])) {
            why = "tree names are letters, digits, '-', '_' and '.', not starting with '.'";
            return false;
        }
        line.op = ScriptLine::Op::Tree;
        line.text = std::string(words[1]);
        return true;
    }
    if (op == "wheel") {
        if (!wantArguments(1, "wheel N"))
            return false;
        std::string_view count = words[1];
        // The sign is taken off first because Number refuses negative values. "-3" is checked as 3
        // and stored as -3, while "--3" still has a sign left and fails.
        const bool down = !count.empty() && count[0] == '-';
        int64_t notches;
        if (down)
            count.remove_prefix(1);
        if (!Number(count, kMaxWheelNotches, notches) || notches == 0) {
            why = "wheel notches must be a whole number 1..1000, negative towards the user";
            return false;
        }
        line.op = ScriptLine::Op::Wheel;
        line.wheel = static_cast<int32_t>(down ? -notches : notches);
        return true;
    }
    if (op == "screen") {
        if (!wantArguments(2, "screen W H"))
            return false;
        int64_t width, height;
        // The lower bounds come last, since width and height have values only once both numbers
        // have parsed.
        if (!Number(words[1], kMaxScreenSide, width) || !Number(words[2], kMaxScreenSide, height) ||
            width < 1 || height < 1) {
            why = "screen sides must be whole numbers 1.." + std::to_string(kMaxScreenSide);
            return false;
        }
        line.op = ScriptLine::Op::Screen;
        // A screen line carries its width and height in x and y, the fields that down and move use
        // for the point.
        line.x = static_cast<int32_t>(width);
        line.y = static_cast<int32_t>(height);
        return true;
    }
    why = "unknown event '" + qv::QuotedForMessage(op) + "'";
    return false;
}

}  // namespace

bool ParseScript(std::string_view text, const std::string& name, std::vector<ScriptLine>& lines,
                 std::string& error) {
    lines.clear();
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts. `start` then moves past the end of the text,
        // which ends the loop.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        // Counts blank and comment lines too, so the number agrees with what an editor shows.
        ++number;
        // Accepts files with CRLF line ends. Words does not split at '\r', so it would otherwise
        // stick to the last word or end up in the text of a type line.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        // A new one for each line, so modifiers set by one key line do not carry over to the next.
        ScriptLine line;
        bool empty = false;
        std::string why;
        if (!ParseLine(raw, line, empty, why)) {
            error =
                name + ":" + std::to_string(number) + ": " + why + ": " + qv::QuotedForMessage(raw);
            lines.clear();
            return false;
        }
        if (empty)
            continue;
        line.lineNumber = number;
        lines.push_back(std::move(line));
    }
    return true;
}

// When the file cannot be read, `lines` keeps its old content, since only ParseScript clears it.
// The path doubles as the name in parse errors.
bool ReadScript(const std::string& path, std::vector<ScriptLine>& lines, std::string& error) {
    std::string text;
    std::string why;
    if (!ReadWholeFile(path, kMaxScriptBytes, text, why)) {
        error = "cannot read script '" + path + "': " + why;
        return false;
    }
    return ParseScript(text, path, lines, error);
}

}  // namespace qv::headless
