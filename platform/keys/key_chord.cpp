// The "Key" values' notation (see launcher.h).
#include <cctype>

#include "platform/keys/launcher.h"

namespace qv::keys {

namespace {

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // Equal lengths keep b[i] in range. The casts matter because tolower is undefined for negative
    // values, which a plain char may hold for non-ASCII bytes.
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Modifier names: what the desktop calls each one.
struct ModifierName {
    const char* name;
    uint8_t bit;
};
// Several spellings share one bit, so "Super+a", "Win+a" and "Mod4+a" give the same chord.
const ModifierName kModifierNames[] = {
    {"Shift", KeyChord::kShift}, {"Ctrl", KeyChord::kControl}, {"Control", KeyChord::kControl},
    {"Alt", KeyChord::kAlt},     {"Super", KeyChord::kSuper},  {"Win", KeyChord::kSuper},
    {"Mod4", KeyChord::kSuper},
};

// The result is a view into the caller's text, empty when that is all blanks.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// On false, `chord` may keep the modifiers read so far, but its key is empty. Whether the key
// exists is left to TryButton, which relies on a non-empty key here.
bool ParseKeyChord(std::string_view text, KeyChord& chord) {
    chord = KeyChord{};
    text = Trim(text);
    // The last '+' ends the modifiers, so "Ctrl++" is not valid but "Ctrl+plus" is.
    size_t last = text.rfind('+');
    std::string_view key = Trim(last == std::string_view::npos ? text : text.substr(last + 1));
    if (key.empty())
        return false;
    if (last != std::string_view::npos) {
        std::string_view modifiers = text.substr(0, last);
        for (;;) {
            // "Ctrl+Shift+F5" arrives as "Ctrl+Shift": plus is 4, and dropping 5 characters leaves
            // "Shift", whose npos ends the loop.
            size_t plus = modifiers.find('+');
            std::string_view word = Trim(modifiers.substr(0, plus));
            bool known = false;
            for (const ModifierName& name : kModifierNames) {
                if (SameWord(word, name.name)) {
                    chord.modifiers |= name.bit;
                    known = true;
                }
            }
            // An empty word matches no name, so "+a" fails here too.
            if (!known)
                return false;
            if (plus == std::string_view::npos)
                break;
            modifiers.remove_prefix(plus + 1);
        }
    }
    chord.key = std::string(key);
    return true;
}

}  // namespace qv::keys
