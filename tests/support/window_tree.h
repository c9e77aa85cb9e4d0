// Reading the window tree that a `tree NAME` script line writes (README.md gives the format:
// a JSON array, one window object a line). Enough of JSON for that format: each line's
// fields by name. Header-only.
#pragma once

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

struct TreeWindow {
    std::string className;
    long id = 0;
    std::string text;
    long rect[4] = {};
    bool visible = false;
    bool enabled = false;
    bool focused = false;
    unsigned long style = 0;
    long parent = -1;  // -1: null
    bool hasSelection = false;
    long selection = 0;
    bool hasChecked = false;
    bool checked = false;
    bool hasPosition = false;
    long position = 0;
    std::vector<std::string> items;  // a list's item texts (menu items are not read here)
    std::string line;                // the whole line, for messages
};

namespace tree_detail {

inline std::string Field(const std::string& line, const std::string& name,
                         const std::string& pattern) {
    std::smatch m;
    std::regex re("\"" + name + "\": (" + pattern + ")");
    return std::regex_search(line, m, re) ? m[1].str() : std::string();
}

inline std::string Unquote(const std::string& quoted) {
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 2 < quoted.size())
            ++i;
        out += quoted[i];
    }
    return out;
}

constexpr const char* kString = R"("(?:[^"\\]|\\.)*")";

}  // namespace tree_detail

inline std::vector<TreeWindow> ReadTree(const std::string& path) {
    using namespace tree_detail;
    using tree_detail::Field;  // not the template writer's Field
    std::ifstream file(path);
    std::vector<TreeWindow> windows;
    std::string line;
    while (std::getline(file, line)) {
        if (line.find("\"class\"") == std::string::npos)
            continue;
        TreeWindow w;
        w.line = line;
        w.className = Unquote(Field(line, "class", kString));
        w.id = std::stol(Field(line, "id", "-?[0-9]+"));
        w.text = Unquote(Field(line, "text", kString));
        std::smatch m;
        std::regex rect(R"("rect": \[(-?\d+), (-?\d+), (-?\d+), (-?\d+)\])");
        if (std::regex_search(line, m, rect))
            for (int i = 0; i < 4; ++i)
                w.rect[i] = std::stol(m[i + 1].str());
        w.visible = Field(line, "visible", "true|false") == "true";
        w.enabled = Field(line, "enabled", "true|false") == "true";
        w.focused = Field(line, "focused", "true|false") == "true";
        w.style = std::stoul(Field(line, "style", "[0-9]+"));
        std::string parent = Field(line, "parent", "null|[0-9]+");
        w.parent = parent == "null" ? -1 : std::stol(parent);
        if (std::string s = Field(line, "selection", "-?[0-9]+"); !s.empty()) {
            w.hasSelection = true;
            w.selection = std::stol(s);
        }
        if (std::string s = Field(line, "checked", "true|false");
            !s.empty() && line.find("\"items\": [{") == std::string::npos) {
            w.hasChecked = true;
            w.checked = s == "true";
        }
        if (std::string s = Field(line, "position", "-?[0-9]+"); !s.empty()) {
            w.hasPosition = true;
            w.position = std::stol(s);
        }
        std::regex items(R"("items": \[((?:"(?:[^"\\]|\\.)*"(?:, )?)*)\])");
        if (std::regex_search(line, m, items)) {
            std::string list = m[1].str();
            std::regex one(kString);
            for (auto it = std::sregex_iterator(list.begin(), list.end(), one);
                 it != std::sregex_iterator(); ++it)
                w.items.push_back(Unquote(it->str()));
        }
        windows.push_back(w);
    }
    return windows;
}

// The first window of that id whose parent is of that class ("#32770": a dialog's item).
inline const TreeWindow* FindItem(const std::vector<TreeWindow>& windows, long id,
                                  const std::string& parentClass = "#32770") {
    for (const TreeWindow& w : windows)
        if (w.id == id && w.parent >= 0 && windows[w.parent].className == parentClass)
            return &w;
    return nullptr;
}

}  // namespace qv::test
