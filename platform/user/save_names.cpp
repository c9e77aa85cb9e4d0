// Folders and typed names of the save-file dialog: the start in the XDG Pictures folder, the
// folder list of a place, and a typed name made into a full path. Start reading at
// PicturesFolder.
#include <fnmatch.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "save_names.h"

namespace qv::user {

namespace fs = std::filesystem;

namespace {

// Only ASCII letters change; the bytes of a UTF-8 multi-byte character all lie above 'Z' in value
// or below zero as signed char, so they pass through whole.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// user-dirs.dirs is read as a shell would source it, but only in its own simple form: one
// assignment a line, the value in double quotes, $HOME the only expansion.
bool FileValue(const std::string& file, const std::string& home, std::string& value) {
    std::ifstream in(file);
    std::string line;
    bool found = false;
    // Each line is parsed even after a match, since the call stands left of the `||`. A later
    // valid assignment therefore replaces an earlier one, as it would in a shell.
    while (std::getline(in, line))
        found = UserDirsValue(line, "PICTURES", home, value) || found;
    return found;
}

}  // namespace

// An unset, empty or relative HOME is passed over in favour of the password database, with the
// root as the last resort.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

// Writes `value` only when it returns true; FileValue counts on this to keep an earlier match when
// a later line is malformed. With home "/home/u", the line `XDG_PICTURES_DIR="$HOME/Pics"` gives
// "/home/u/Pics".
bool UserDirsValue(std::string_view line, std::string_view name, const std::string& home,
                   std::string& value) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    line.remove_prefix(start);
    // The key includes the equals sign and opening quote, so an unquoted value or spaces around
    // the sign do not match.
    const std::string key = "XDG_" + std::string(name) + "_DIR=\"";
    if (line.substr(0, key.size()) != key)
        return false;
    line.remove_prefix(key.size());
    std::string text;
    bool closed = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // A backslash takes the next character literally, so an escaped quote does not end the
        // value.
        if (line[i] == '\\' && i + 1 < line.size()) {
            text += line[++i];
        } else if (line[i] == '"') {
            closed = true;
            break;
        } else {
            text += line[i];
        }
    }
    if (!closed)
        return false;
    // $HOME counts only alone or before a slash. Something like "$HOMEX/a" stays as it is and then
    // fails the absolute-path test below.
    if (text == "$HOME" || text.rfind("$HOME/", 0) == 0)
        text = home + text.substr(5);
    if (text.empty() || text[0] != '/')
        return false;
    value = text;
    return true;
}

std::string PicturesFolder() {
    const std::string home = HomeFolder();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string configHome =
        config && config[0] == '/' ? std::string(config) : home + "/.config";
    std::string folder;
    // The file goes first; the environment variable is consulted only when no line of it gave a
    // usable value.
    if (!FileValue(configHome + "/user-dirs.dirs", home, folder)) {
        const char* set = std::getenv("XDG_PICTURES_DIR");
        folder = set && set[0] == '/' ? std::string(set) : home;
    }
    return IsFolder(folder) ? fs::path(folder).lexically_normal().string() : home;
}

namespace {

// The names of the entries in `folder` that `keep` keeps, sorted without regard to case;
// hidden ones left out.
template <typename Keep>
std::vector<std::string> EntriesOf(const std::string& folder, Keep keep) {
    std::vector<std::string> names;
    std::error_code error;
    // The error-code overloads keep a missing or unreadable folder from throwing: the list is then
    // empty, or holds the names read before the failure.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !keep(*it, name))
            continue;
        names.push_back(std::move(name));
    }
    // Directory order is unspecified, so names differing only in case are ordered by their bytes:
    // "A.bmp" comes before "a.bmp".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = Lower(a), lb = Lower(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

}  // namespace

std::vector<std::string> SubfoldersOf(const std::string& folder) {
    return EntriesOf(folder, [](const fs::directory_entry& entry, const std::string&) {
        std::error_code ignored;
        // Links are followed, so a link to a folder is listed, while an entry that cannot be
        // examined is left out.
        return entry.is_directory(ignored);
    });
}

std::vector<std::string> FilesOf(const std::string& folder, const std::string& patterns) {
    std::vector<std::string> list;
    // "*.bmp;*.dib" yields pieces at 0 and 6, then `at` becomes 12, past the length of 11, and the
    // loop ends. Empty pieces are dropped, and with no patterns at all no file is listed.
    for (size_t at = 0; at <= patterns.size();) {
        size_t end = patterns.find(';', at);
        if (end == std::string::npos)
            end = patterns.size();
        if (end > at)
            list.push_back(patterns.substr(at, end - at));
        at = end + 1;
    }
    return EntriesOf(folder, [&](const fs::directory_entry& entry, const std::string& name) {
        std::error_code ignored;
        if (!entry.is_regular_file(ignored))
            return false;
        return std::any_of(list.begin(), list.end(), [&](const std::string& pattern) {
            // Case is ignored, so "*.bmp" also finds "PHOTO.BMP".
            return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
        });
    });
}

// A typed "pic" in "/home/u" with extension "bmp" becomes "/home/u/pic.bmp". Only "~" alone or
// before a slash means the home folder; "~bob" is an ordinary name.
std::string PathFromTypedName(const std::string& typed, const std::string& folder,
                              const std::string& home, const std::string& extension) {
    if (typed.empty())
        return "";
    fs::path path;
    if (typed == "~")
        path = home;
    else if (typed.rfind("~/", 0) == 0)
        path = fs::path(home) / typed.substr(2);
    else if (typed[0] == '/')
        path = typed;
    else
        path = fs::path(folder) / typed;
    std::string full = path.lexically_normal().string();
    // With a trailing slash left on, the name taken below would be empty. SaveOrOpen looks at the
    // typed text itself to recognise "newdir/".
    if (full.size() > 1 && full.back() == '/')
        full.pop_back();
    const std::string name = fs::path(full).filename().string();
    // The search starts at the second character, so the leading dot of ".notes" does not count as
    // an extension.
    const bool hasExtension = name.find('.', 1) != std::string::npos;
    // An existing folder keeps its bare name, which lets SaveOrOpen open it instead of saving to a
    // file.
    if (!hasExtension && !extension.empty() && !IsFolder(full) && name != "..")
        full += "." + extension;
    return full;
}

// Works on the text alone, without touching the disk. The parent of "/a" and of "/" is "/", so
// going up ends at the root.
std::string FolderOf(const std::string& path) {
    const std::string parent = fs::path(path).parent_path().string();
    return parent.empty() ? "/" : parent;
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace qv::user
