// The About box, the whole program in-process: opened by Ctrl+A and from the HELP drop-down
// on portrait, landscape and square screens, its controls at the places of template 105 or
// 106 with that template's version line, its links in the link font, the main window out of
// full screen while it is open and back in full screen when it closes (by the caption's OK,
// Enter or WM_CLOSE); its links open the web page and a new mail, by a tap and by Tab and
// Enter. The browser and the mail program are a recording opener on PATH.
#include <functional>
#include <map>
#include <optional>

#include "platform/display/headless/headless_display.h"
#include "platform/user/window_manager.h"
#include "tests/support/picture.h"
#include "tests/support/recording_opener.h"
#include "tests/support/window_tree.h"
#include "tests/system/system_fixture.h"

namespace qv::testing {
namespace {

using qv::test::Opening;
using qv::test::RecordingOpener;

constexpr char16_t kTitle[] = u"About Quorvex";

// A control of a template: its id and its rectangle in dialog units.
struct Place {
    int id;
    RECT units;  // x, y, width, height
};

// clang-format off
//                         id     x   y  width height
const Place kPortrait[] = {{202, {41,  8, 109,  8}},
                           {1011, {9, 30, 141, 12}},
                           {1012, {9, 42, 141, 12}},
                           {201, {13,  9,  20, 20}}};
const Place kLandscape[] = {{201, {13,  9,  20, 20}},
                            {202, {44, 13, 102,  8}},
                            {1011, {13, 32, 120, 12}},
                            {1012, {13, 43, 101, 11}}};
// clang-format on

// What the box showed the last time the screen was presented with it open.
struct Seen {
    bool open = false;
    std::u16string version;
    std::map<int, RECT> places;    // in the dialog's client coordinates
    std::map<int, RECT> expected;  // the template's units mapped by the dialog
    bool linkFonts = false;
    bool fullScreen = true;
    bool taskBarShown = false;
};

class AboutBox : public SystemTest {
protected:
    // Runs the script over a generated screen of that size; `hook` is called at every present
    // with the About box open (nullptr: none).
    int Run(int width, int height, const std::string& script, const Place* places = kPortrait,
            std::function<void(HWND)> hook = nullptr) {
        host::Options options = qv::test::HeadlessOptions(width, height, config_, script, frames_);
        headless::HeadlessDisplay* shown = nullptr;
        const auto note = [&] {
            if (fullScreen.empty() || fullScreen.back() != shown->FullScreen())
                fullScreen.push_back(shown->FullScreen());
            HWND box = FindWindowW(nullptr, kTitle);
            if (!box)
                return;
            Look(box, places);
            seen.fullScreen = shown->FullScreen();
            if (hook)
                hook(box);
        };
        options.onHeadlessDisplay = [&](headless::HeadlessDisplay& display) {
            shown = &display;
            display.SetPresentHook(note);
        };
        options.beforeTeardown = [&] {
            note();
            leftOpen = FindWindowW(nullptr, kTitle) != nullptr;
        };
        return host::Run(options, WinMain);
    }

    void Look(HWND box, const Place* places) {
        seen.open = true;
        WCHAR text[64] = {};
        GetDlgItemTextW(box, 202, text, 64);
        seen.version = text;
        for (int i = 0; i < 4; ++i) {
            const Place& p = places[i];
            RECT r{p.units.left, p.units.top, p.units.left + p.units.right,
                   p.units.top + p.units.bottom};
            MapDialogRect(box, &r);
            seen.expected[p.id] = r;
            RECT window{};
            GetWindowRect(GetDlgItem(box, p.id), &window);
            POINT origin{0, 0};
            ClientToScreen(box, &origin);
            seen.places[p.id] = RECT{window.left - origin.x, window.top - origin.y,
                                     window.right - origin.x, window.bottom - origin.y};
        }
        const LRESULT link = reinterpret_cast<LRESULT>(appState.linkFont);
        seen.linkFonts = link && SendDlgItemMessageW(box, 1011, WM_GETFONT, 0, 0) == link &&
                         SendDlgItemMessageW(box, 1012, WM_GETFONT, 0, 0) == link;
        seen.taskBarShown = IsWindowVisible(user::TaskBar());
    }

    // Every control at its template's place; the icon takes its image's size, so only its
    // corner counts.
    void ExpectPlaces() const {
        for (const auto& [id, expected] : seen.expected) {
            const RECT& actual = seen.places.at(id);
            EXPECT_EQ(actual.left, expected.left) << id;
            EXPECT_EQ(actual.top, expected.top) << id;
            if (id != 201) {
                EXPECT_EQ(actual.right, expected.right) << id;
                EXPECT_EQ(actual.bottom, expected.bottom) << id;
            }
        }
    }

    std::vector<bool> fullScreen;
    Seen seen;
    bool leftOpen = false;
};

struct OpenRow {
    const char* what;
    int width, height;
    const char* open;  // script lines that open the box
    const Place* places;
    const char16_t* version;
    const char* golden;
};

class OpeningTheBox : public AboutBox, public ::testing::WithParamInterface<OpenRow> {};

TEST_P(OpeningTheBox, ShowsTheTemplatesPlacesAndVersionOutOfFullScreen) {
    const OpenRow& row = GetParam();
    EXPECT_EQ(Run(row.width, row.height,
                  std::string(row.open) + "frame about\nkey RETURN\nkey ctrl+Q\n", row.places),
              host::kExitSystem);
    ASSERT_TRUE(seen.open);
    EXPECT_EQ(seen.version, row.version);
    ExpectPlaces();
    EXPECT_TRUE(seen.linkFonts);
    EXPECT_FALSE(seen.fullScreen);
    EXPECT_TRUE(seen.taskBarShown);
    EXPECT_FALSE(leftOpen) << "Enter closes the box";
    EXPECT_EQ(fullScreen, (std::vector<bool>{true, false, true, false}))
        << "full screen comes back when the box closes";
    std::optional<qv::test::Picture> about = qv::test::ReadPng(frames_ + "/about.png");
    ASSERT_TRUE(about.has_value());
    EXPECT_TRUE(qv::test::MatchesGolden(row.golden, *about));
}

// The HELP button is the right half of the menu bar; in its drop-down Up goes to the last
// item, "About".
// clang-format off
//                  what                  screen    how it opens                            template    version line                    golden image
const OpenRow kOpenRows[] = {
    {"portrait_ctrl_a",   240, 320, "key ctrl+A\n",                        kPortrait,  u"Quorvex 2.0 (build 2065)", "about-240x320"},
    {"portrait_menu",     240, 320, "down 200 307\nup\nkey UP\nkey RETURN\n", kPortrait,  u"Quorvex 2.0 (build 2065)", "about-240x320"},
    {"landscape_ctrl_a",  320, 240, "key ctrl+A\n",                        kLandscape, u"Quorvex 2.0 build 2065",   "about-320x240"},
    {"landscape_menu",    320, 240, "down 280 227\nup\nkey UP\nkey RETURN\n", kLandscape, u"Quorvex 2.0 build 2065",   "about-320x240"},
    {"square_ctrl_a",     240, 240, "key ctrl+A\n",                        kPortrait,  u"Quorvex 2.0 (build 2065)", "about-240x240"},
    {"square_menu",       240, 240, "down 200 227\nup\nkey UP\nkey RETURN\n", kPortrait,  u"Quorvex 2.0 (build 2065)", "about-240x240"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Screens, OpeningTheBox, ::testing::ValuesIn(kOpenRows),
                         [](const auto& row) { return std::string(row.param.what); });

struct CloseRow {
    const char* what;
    const char* close;  // script lines after the box opened
    bool postClose;     // WM_CLOSE posted to the box once it shows
};

class ClosingTheBox : public AboutBox, public ::testing::WithParamInterface<CloseRow> {};

TEST_P(ClosingTheBox, BringsFullScreenBackAndTheMainWindowsKeys) {
    bool posted = false;
    auto hook = [&](HWND box) {
        if (GetParam().postClose && !posted)
            posted = PostMessageW(box, WM_CLOSE, 0, 0);
    };
    // Ctrl+Q is the main window's: it ends the program only once the box has gone.
    EXPECT_EQ(Run(240, 320, std::string("key ctrl+A\n") + GetParam().close + "key ctrl+Q\n",
                  kPortrait, hook),
              host::kExitSystem);
    EXPECT_TRUE(seen.open);
    EXPECT_EQ(fullScreen, (std::vector<bool>{true, false, true, false}));
}

// clang-format off
//                 what          script          WM_CLOSE
const CloseRow kCloseRows[] = {
    {"caption_ok", "down 225 13\nup\n", false},  // the OK at the right of the task bar
    {"enter",      "key RETURN\n",      false},
    {"wm_close",   "wait 10\n",         true},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Ways, ClosingTheBox, ::testing::ValuesIn(kCloseRows),
                         [](const auto& row) { return std::string(row.param.what); });

struct LinkRow {
    const char* what;
    const char* use;  // script lines that use a link of the open box
    const char* expected;
};

class TheLinks : public AboutBox, public ::testing::WithParamInterface<LinkRow> {};

TEST_P(TheLinks, OpenTheWebPageAndANewMail) {
    RecordingOpener opener;
    EXPECT_EQ(Run(240, 320,
                  std::string("key ctrl+A\n") + GetParam().use + "down 225 13\nup\nkey ctrl+Q\n"),
              host::kExitSystem);
    std::vector<Opening> openings = opener.WaitFor(1);
    ASSERT_EQ(openings.size(), 1u);
    ASSERT_EQ(openings[0].args.size(), 1u);
    const std::string& text = openings[0].args[0];
    EXPECT_EQ(text, GetParam().expected);
    if (text.rfind("mailto:", 0) == 0) {
        EXPECT_EQ(text.substr(text.size() - 17), "?subject=Quorvex2");
    }
    EXPECT_EQ(fullScreen, (std::vector<bool>{true, false, true, false}))
        << "a link leaves the box open; its OK brings full screen back";
}

// The web link's text lies on rows 75..93 of a 240 x 320 screen, the mail link's on
// 95..113 (the box's client area starts below the 26-pixel task bar).
// clang-format off
//                      what           how the link is used          what the opener gets
const LinkRow kLinkRows[] = {
    {"tap_web",     "down 60 82\nup\n",                "https://veltrane.example"},
    {"tap_mail",    "down 60 102\nup\n",               "mailto:help@veltrane.example?subject=Quorvex2"},
    {"tab_web",     "key TAB\nkey RETURN\n",           "https://veltrane.example"},
    {"tab_mail",    "key TAB\nkey TAB\nkey RETURN\n",  "mailto:help@veltrane.example?subject=Quorvex2"},
    {"space_mail",  "key TAB\nkey TAB\nkey SPACE\n",   "mailto:help@veltrane.example?subject=Quorvex2"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Links, TheLinks, ::testing::ValuesIn(kLinkRows),
                         [](const auto& row) { return std::string(row.param.what); });

TEST_F(AboutBox, MovesToTheLandscapePlacesWhenTheScreenTurnsWhileItIsOpen) {
    EXPECT_EQ(Run(240, 320, "key ctrl+A\nscreen 320 240\nframe turned\nkey RETURN\nkey ctrl+Q\n",
                  kLandscape),
              host::kExitSystem);
    ASSERT_TRUE(seen.open);
    EXPECT_EQ(seen.version, u"Quorvex 2.0 build 2065");
    ExpectPlaces();
    EXPECT_FALSE(leftOpen);
    std::optional<qv::test::Picture> turned = qv::test::ReadPng(frames_ + "/turned.png");
    ASSERT_TRUE(turned.has_value());
    EXPECT_TRUE(qv::test::MatchesGolden("about-turned-320x240", *turned));
}

// The built program as a process, seen through its window tree: the box opens at the
// portrait places and moves to the landscape ones when the screen turns.
TEST_F(AboutBox, TheBuiltProgramShowsTheBoxInItsWindowTreeAndMovesItWhenTheScreenTurns) {
    const std::string script =
        WriteFile("turn.script",
                  "key ctrl+A\ntree portrait\nscreen 320 240\ntree landscape\n"
                  "key RETURN\nkey ctrl+Q\n");
    EXPECT_EQ(RunProgram({Binary("quorvex"), "--headless", "--screen", "240x320", "--script",
                          script, "--frames", frames_, "--config-dir", config_},
                         "turn"),
              0)
        << Stderr("turn");
    using qv::test::TreeWindow;
    const auto item = [](const std::vector<TreeWindow>& tree, long id) -> const TreeWindow* {
        for (const TreeWindow& w : tree)
            if (w.id == id && w.parent != -1)
                return &w;
        return nullptr;
    };
    const std::vector<TreeWindow> portrait = qv::test::ReadTree(frames_ + "/portrait.json");
    const std::vector<TreeWindow> landscape = qv::test::ReadTree(frames_ + "/landscape.json");
    const TreeWindow* before[] = {item(portrait, 202), item(portrait, 1011), item(portrait, 1012)};
    const TreeWindow* after[] = {item(landscape, 202), item(landscape, 1011),
                                 item(landscape, 1012)};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(before[i] && after[i]) << i;
    EXPECT_EQ(before[0]->text, "Quorvex 2.0 (build 2065)");
    EXPECT_EQ(after[0]->text, "Quorvex 2.0 build 2065");
    EXPECT_EQ(before[1]->text, "https://veltrane.example");
    EXPECT_EQ(before[2]->text, "help@veltrane.example");
    // From 105 to 106: the web link moves right (x 9 to 13) and narrows (141 to 120), the
    // mail link gets lower (height 12 to 11), the version line moves right and down.
    EXPECT_GT(after[1]->rect[0], before[1]->rect[0]);
    EXPECT_LT(after[1]->rect[2] - after[1]->rect[0], before[1]->rect[2] - before[1]->rect[0]);
    EXPECT_LT(after[2]->rect[3] - after[2]->rect[1], before[2]->rect[3] - before[2]->rect[1]);
    EXPECT_GT(after[0]->rect[0], before[0]->rect[0]);
    EXPECT_GT(after[0]->rect[1], before[0]->rect[1]);
}

}  // namespace
}  // namespace qv::testing
