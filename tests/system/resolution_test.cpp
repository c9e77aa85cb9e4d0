// What the platform draws follows the display's resolution: the whole program in-process on
// the headless display at 96, 144 and 192 dpi. The strips (26 pixels at 96 dpi), the HELP
// drop-down's rows (20, separators 7) and the dialog between the strips scale by dpi / 96,
// rounded; and the text of the menu bar, the caption, the drop-down and the Lens page's bold
// "V Max" label is twice as tall at 192 dpi as at 96 (its ink, within a pixel or two of
// hinting), as it used to stay at 96 dpi's size.
#include <optional>
#include <regex>

#include "tests/support/picture.h"
#include "tests/support/window_tree.h"
#include "tests/system/system_fixture.h"

namespace qv::testing {
namespace {

using qv::test::Picture;
using qv::test::TreeWindow;

int Scaled(int pixels, int dpi) {
    return (pixels * dpi + 48) / 96;
}

const TreeWindow* Find(const std::vector<TreeWindow>& tree, const std::string& className,
                       const std::string& text = "") {
    for (const TreeWindow& w : tree)
        if (w.className == className && w.visible && (text.empty() || w.text == text))
            return &w;
    return nullptr;
}

// The rows of an open menu's items: top and bottom, with whether it is a separator.
struct Row {
    long top, bottom;
    bool separator;
};

std::vector<Row> MenuRows(const TreeWindow& menu) {
    std::vector<Row> rows;
    std::regex item(
        R"("rect": \[-?\d+, (-?\d+), -?\d+, (-?\d+)\], "enabled": \w+, "checked": \w+, "separator": (\w+))");
    for (auto it = std::sregex_iterator(menu.line.begin(), menu.line.end(), item);
         it != std::sregex_iterator(); ++it)
        rows.push_back(Row{std::stol((*it)[1]), std::stol((*it)[2]), (*it)[3] == "true"});
    return rows;
}

// How many rows of the rectangle hold a pixel of text: near white (light text on the dark
// strips) or near black (dark text on white).
int InkHeight(const Picture& picture, const long (&rect)[4], bool light) {
    int rows = 0;
    for (long y = rect[1]; y < rect[3]; ++y) {
        bool ink = false;
        for (long x = rect[0]; x < rect[2] && !ink; ++x) {
            const uint32_t p = picture.At(static_cast<int>(x), static_cast<int>(y));
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            ink = light ? (r > 0xC0 && g > 0xC0 && b > 0xC0) : (r < 0x60 && g < 0x60 && b < 0x60);
        }
        rows += ink;
    }
    return rows;
}

struct Seen {
    int menuBarText = 0;
    int captionText = 0;
    int menuText = 0;
    int labelText = 0;
};

class Resolution : public SystemTest {
protected:
    // The menu bar and its drop-down, the About box, the Lens page, at this resolution on a
    // screen of 240 x 320 times dpi / 96.
    Seen Run(int dpi) {
        const int width = Scaled(240, dpi), height = Scaled(320, dpi);
        const std::string script =
            "frame start\nkey F10\nframe menu\ntree menu\nkey ESCAPE\nkey ctrl+A\nframe about\n"
            "tree about\nkey RETURN\nkey F10\nkey RETURN\nframe lens\ntree lens\n"
            "key ESCAPE\nkey ctrl+Q\n";
        const std::string frames = frames_ + "/" + std::to_string(dpi);
        host::Options options = qv::test::HeadlessOptions(width, height, config_, script, frames);
        options.dpi = dpi;
        EXPECT_EQ(host::Run(options, WinMain), host::kExitSystem);
        const int strip = Scaled(26, dpi);
        Seen seen;

        const auto menu = qv::test::ReadTree(frames + "/menu.json");
        const TreeWindow* bar = Find(menu, "QvMenuBar");
        const TreeWindow* popup = Find(menu, "QvPopupMenu");
        EXPECT_TRUE(bar && popup) << dpi;
        if (!bar || !popup)
            return seen;
        EXPECT_EQ(bar->rect[1], height - strip) << dpi;
        EXPECT_EQ(bar->rect[3], height) << dpi;
        EXPECT_EQ(popup->rect[3], height - strip) << "the drop-down opens above the bar, " << dpi;
        const std::vector<Row> rows = MenuRows(*popup);
        EXPECT_EQ(rows.size(), 4u) << dpi;
        for (const Row& row : rows)
            EXPECT_EQ(row.bottom - row.top, Scaled(row.separator ? 7 : 20, dpi)) << dpi;

        const auto about = qv::test::ReadTree(frames + "/about.json");
        const TreeWindow* caption = Find(about, "QvTaskBar");
        const TreeWindow* box = Find(about, "#32770", "About Quorvex");
        EXPECT_TRUE(caption && box) << dpi;
        if (!caption || !box)
            return seen;
        EXPECT_EQ(caption->rect[3], strip) << dpi;
        EXPECT_EQ(box->rect[1], strip) << "the box fills the screen between the strips, " << dpi;
        EXPECT_EQ(box->rect[3], height - strip) << dpi;

        const auto lens = qv::test::ReadTree(frames + "/lens.json");
        const TreeWindow* label = qv::test::FindItem(lens, 204);
        EXPECT_TRUE(label) << dpi;

        const std::optional<Picture> start = qv::test::ReadPng(frames + "/start.png");
        const std::optional<Picture> opened = qv::test::ReadPng(frames + "/menu.png");
        const std::optional<Picture> shown = qv::test::ReadPng(frames + "/about.png");
        const std::optional<Picture> page = qv::test::ReadPng(frames + "/lens.png");
        EXPECT_TRUE(start && opened && shown && page) << dpi;
        if (!start || !opened || !shown || !page || !label)
            return seen;
        // Below the bar's top line; the caption's title in its left half, apart from the ok.
        const long barText[4] = {0, bar->rect[1] + 2, width, height};
        const long title[4] = {0, 0, width / 2, strip};
        const long items[4] = {popup->rect[0] + 2, popup->rect[1] + 2, popup->rect[2] - 2,
                               popup->rect[1] + 2 + Scaled(20, dpi) - 2};
        seen.menuBarText = InkHeight(*start, barText, true);
        seen.captionText = InkHeight(*shown, title, true);
        // F10 opens the drop-down with its first item highlighted: light text on the highlight.
        seen.menuText = InkHeight(*opened, items, true);
        seen.labelText = InkHeight(*page, label->rect, false);
        return seen;
    }
};

TEST_F(Resolution, StripsMenusAndTheirTextFollowTheDisplaysResolution) {
    const Seen at96 = Run(96);
    Run(144);
    const Seen at192 = Run(192);
    const std::pair<const char*, std::pair<int, int>> texts[] = {
        {"menu bar", {at96.menuBarText, at192.menuBarText}},
        {"caption", {at96.captionText, at192.captionText}},
        {"drop-down", {at96.menuText, at192.menuText}},
        {"V Max", {at96.labelText, at192.labelText}},
    };
    for (const auto& [what, heights] : texts) {
        EXPECT_GT(heights.first, 4) << what << " shows text at 96 dpi";
        EXPECT_NEAR(heights.second, 2 * heights.first, 2) << what;
    }
}

}  // namespace
}  // namespace qv::testing
