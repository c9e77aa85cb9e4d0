// The launcher's default keys against the stock key bindings of the desktops, as their
// Debian packages ship them (tools/setup installs those packages): openbox's rc.xml, Xfce's
// xfce4-keyboard-shortcuts.xml, GNOME's key-binding schemas, KDE's shortcut schemes and
// global shortcuts, and i3's config, read both with its Alt and with the Super key as the
// modifier (its first-start wizard offers either). No default key may be bound by any.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/utf.h"
#include "platform/keys/launcher.h"
#include "platform/registry/registry_internal.h"
#include "tests/support/programs.h"

namespace {

namespace fs = std::filesystem;
using qv::keys::KeyChord;

// A binding as the X server sees it: the modifier bits and the key name without case.
struct Binding {
    uint8_t modifiers = 0;
    std::string key;
    bool operator<(const Binding& other) const {
        return std::tie(modifiers, key) < std::tie(other.modifiers, other.key);
    }
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The modifier a desktop's word names, or 0xFF for one that is not a modifier.
uint8_t ModifierOf(std::string word) {
    word = Lower(word);
    if (word == "shift" || word == "s")
        return KeyChord::kShift;
    if (word == "ctrl" || word == "control" || word == "primary" || word == "c")
        return KeyChord::kControl;
    if (word == "alt" || word == "mod1" || word == "a")
        return KeyChord::kAlt;
    if (word == "super" || word == "mod4" || word == "w" || word == "meta" || word == "win")
        return KeyChord::kSuper;
    return 0xFF;
}

// "Mod+Mod+key" (KDE, i3) or "M-M-key" (openbox): the separator's pieces, the last the key.
bool AddJoined(const std::string& text, char separator, std::set<Binding>& into) {
    Binding binding;
    std::string piece;
    std::istringstream pieces(text);
    std::vector<std::string> all;
    while (std::getline(pieces, piece, separator))
        all.push_back(piece);
    if (all.size() < 2)
        return false;
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        const uint8_t bit = ModifierOf(all[i]);
        if (bit == 0xFF)
            return false;
        binding.modifiers |= bit;
    }
    binding.key = Lower(all.back());
    into.insert(binding);
    return true;
}

// "<Mod><Mod>key" (Xfce, GNOME).
void AddAngled(const std::string& text, std::set<Binding>& into) {
    Binding binding;
    size_t at = 0;
    while (at < text.size() && text[at] == '<') {
        const size_t end = text.find('>', at);
        if (end == std::string::npos)
            return;
        const uint8_t bit = ModifierOf(text.substr(at + 1, end - at - 1));
        if (bit == 0xFF)
            return;
        binding.modifiers |= bit;
        at = end + 1;
    }
    if (at == 0 || at >= text.size())
        return;
    binding.key = Lower(text.substr(at));
    into.insert(binding);
}

std::string Unescaped(std::string text) {
    for (auto [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, std::string(from).size(), to);
    }
    return text;
}

// The first group of every match of `pattern` in the files (XML entities replaced).
std::vector<std::string> Matches(const std::vector<fs::path>& files, const char* pattern) {
    std::vector<std::string> found;
    const std::regex expression(pattern);
    for (const fs::path& file : files) {
        const std::string text = Unescaped(ReadFile(file));
        for (std::sregex_iterator m(text.begin(), text.end(), expression), end; m != end; ++m)
            found.push_back((*m)[1].str());
    }
    return found;
}

std::set<Binding> Openbox(const std::vector<fs::path>& files) {
    std::set<Binding> found;
    for (const std::string& key : Matches(files, R"(<keybind\s+key="([^"]+)\")")) {
        // A chain ("C-g a") starts with its first chord.
        const std::string chord = key.substr(0, key.find(' '));
        if (!AddJoined(chord, '-', found))
            found.insert({0, Lower(chord)});
    }
    return found;
}

std::set<Binding> Xfce(const std::vector<fs::path>& files) {
    std::set<Binding> found;
    for (const std::string& name : Matches(files, R"(<property\s+name="([^"]+)\")"))
        AddAngled(name, found);
    return found;
}

// Every accelerator string in the schemas' defaults: '<Super>Up', ['<Primary><Alt>F1'].
std::set<Binding> Gnome(const std::vector<fs::path>& files) {
    std::set<Binding> found;
    for (const std::string& accelerator : Matches(files, R"('((?:<[A-Za-z0-9]+>)+[^']+)')"))
        AddAngled(accelerator, found);
    return found;
}

// "Action=Meta+F1; Alt+F2" in the schemes, "X-KDE-Shortcuts=Meta+.,Meta+Ctrl+Alt+Shift+Space"
// in the global shortcuts.
std::set<Binding> Kde(const std::vector<fs::path>& files) {
    std::set<Binding> found;
    for (const fs::path& file : files) {
        std::istringstream lines(ReadFile(file));
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals == std::string::npos || line[0] == '[' || line.compare(0, 4, "Name") == 0 ||
                line.compare(0, 7, "Comment") == 0)
                continue;
            std::string value = line.substr(equals + 1);
            std::replace(value.begin(), value.end(), ',', ';');
            std::istringstream shortcuts(value);
            for (std::string shortcut; std::getline(shortcuts, shortcut, ';');) {
                shortcut.erase(0, shortcut.find_first_not_of(' '));
                AddJoined(shortcut, '+', found);
            }
        }
    }
    return found;
}

// bindsym lines as shipped (Alt, written as Mod1 or $mod), and again with Super in place of
// the Alt modifier, as the wizard writes the config when the user picks the Win key.
std::set<Binding> I3(const std::vector<fs::path>& files) {
    std::set<Binding> found;
    for (const fs::path& file : files) {
        const std::string text = ReadFile(file);
        std::smatch set;
        const std::string mod =
            std::regex_search(text, set, std::regex(R"(set \$mod (\S+))")) ? set[1].str() : "Mod1";
        const std::regex bindsym(R"(bindsym\s+(?:--\S+\s+)*(\S+))");
        for (std::sregex_iterator m(text.begin(), text.end(), bindsym), end; m != end; ++m) {
            std::string asShipped = (*m)[1].str(), withSuper = asShipped;
            for (size_t at; (at = asShipped.find("$mod")) != std::string::npos;)
                asShipped.replace(at, 4, mod);
            for (const char* word : {"$mod", "Mod1"}) {
                for (size_t at; (at = withSuper.find(word)) != std::string::npos;)
                    withSuper.replace(at, std::string(word).size(), "Mod4");
            }
            AddJoined(asShipped, '+', found);
            AddJoined(withSuper, '+', found);
        }
    }
    return found;
}

std::vector<fs::path> Matching(const fs::path& folder, const std::string& suffix) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Desktop {
    const char* name;
    std::vector<fs::path> files;
    std::set<Binding> (*read)(const std::vector<fs::path>&);
    std::string known;  // a binding the files are known to hold, proving they were read
};

std::vector<Desktop> Desktops() {
    return {
        {"openbox", {"/etc/xdg/openbox/rc.xml"}, Openbox, "Super+F1"},
        {"Xfce",
         {"/etc/xdg/xfce4/xfconf/xfce-perchannel-xml/xfce4-keyboard-shortcuts.xml"},
         Xfce,
         "Ctrl+F1"},
        {"GNOME", Matching("/usr/share/glib-2.0/schemas", ".gschema.xml"), Gnome, "Super+Up"},
        {"KDE",
         [] {
             std::vector<fs::path> files = Matching("/usr/share/kcmkeys", ".kksrc");
             for (const fs::path& global : Matching("/usr/share/kglobalaccel", ".desktop"))
                 files.push_back(global);
             return files;
         }(),
         Kde, "Super+Alt+F1"},
        {"i3", {"/etc/i3/config"}, I3, "Super+Return"},
    };
}

Binding BindingOf(const std::string& text) {
    KeyChord chord;
    EXPECT_TRUE(qv::keys::ParseKeyChord(text, chord)) << text;
    return {chord.modifiers, Lower(chord.key)};
}

TEST(DefaultKeys, NoStockDesktopBindsThem) {
    std::vector<std::string> defaults;
    for (char n = '1'; n <= '5'; ++n)
        defaults.push_back(qv::ToUtf8(qv::registry::kDefaultKeyPrefix) + n);
    for (const Desktop& desktop : Desktops()) {
        SCOPED_TRACE(desktop.name);
        for (const fs::path& file : desktop.files) {
            if (!fs::exists(file)) {
                if (qv::test::InCI())
                    FAIL() << "missing " << file << " (tools/setup installs it; CI=true)";
                GTEST_SKIP() << "missing " << file << "; tools/setup installs it";
            }
        }
        ASSERT_FALSE(desktop.files.empty());
        const std::set<Binding> bound = desktop.read(desktop.files);
        ASSERT_TRUE(bound.count(BindingOf(desktop.known)))
            << "the files hold " << desktop.known << ": the reading of them is wrong";
        for (const std::string& key : defaults)
            EXPECT_FALSE(bound.count(BindingOf(key))) << key << " is bound by " << desktop.name;
    }
}

// The reason for the defaults: openbox takes Super+F1..F4 for its desktops.
TEST(DefaultKeys, TheFormerDefaultsAreTakenByOpenbox) {
    if (!fs::exists("/etc/xdg/openbox/rc.xml")) {
        if (qv::test::InCI())
            FAIL() << "missing openbox's rc.xml (CI=true)";
        GTEST_SKIP() << "missing openbox's rc.xml";
    }
    const std::set<Binding> bound = Openbox({"/etc/xdg/openbox/rc.xml"});
    for (const char* key : {"Super+F1", "Super+F2", "Super+F3", "Super+F4"})
        EXPECT_TRUE(bound.count(BindingOf(key))) << key;
}

}  // namespace
