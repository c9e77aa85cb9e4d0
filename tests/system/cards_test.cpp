// Dialogs on a desktop screen (1920 x 1080, larger than a handheld's): the options sheet,
// the About box and the save dialog are cards of their own size centred on the screen, the
// caption strip along the card's top and the menu bar strip (where the dialog has one) along
// its bottom, over the frozen screen dimmed; the dialog is laid out for the card's size, and
// the system still sees the whole screen (the About box takes its landscape text). The whole
// program in-process on the headless display.
#include <algorithm>

#include "platform/display/headless/headless_display.h"
#include "tests/support/picture.h"
#include "tests/support/window_tree.h"
#include "tests/system/system_fixture.h"

namespace qv::testing {
namespace {

using qv::test::TreeWindow;

constexpr int kWidth = 1920, kHeight = 1080, kStrip = 26;

struct CardRow {
    const char* what;
    const char* open;   // script lines that open the dialog
    const char* title;  // its caption
    bool menuBar;       // whether it has a menu bar strip below it
    const char* text;   // a text the dialog shows, or ""
};

class Cards : public SystemTest, public ::testing::WithParamInterface<CardRow> {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        fs::create_directories(config_);
        WriteFile("config/user.reg",
                  "Windows Registry Editor Version 5.00\n\n"
                  "[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n"
                  "\"TapNHold\"=dword:00000001\n");
    }
};

const TreeWindow* Find(const std::vector<TreeWindow>& tree, const std::string& className,
                       const std::string& text = "") {
    for (const TreeWindow& w : tree)
        if (w.parent < 0 && w.className == className && (text.empty() || w.text == text))
            return &w;
    return nullptr;
}

bool HasRect(const std::vector<TreeWindow>& tree, const std::string& className, long left, long top,
             long right, long bottom) {
    return std::any_of(tree.begin(), tree.end(), [&](const TreeWindow& w) {
        return w.parent < 0 && w.visible && w.className == className && w.rect[0] == left &&
               w.rect[1] == top && w.rect[2] == right && w.rect[3] == bottom;
    });
}

// Whether window `index` of the tree descends from window `ancestor`.
bool Descends(const std::vector<TreeWindow>& tree, long index, long ancestor) {
    for (long at = tree[index].parent; at >= 0; at = tree[at].parent)
        if (at == ancestor)
            return true;
    return false;
}

TEST_P(Cards, StandCentredWithTheirStripsOverTheDimmedScreen) {
    host::Options options = qv::test::HeadlessOptions(
        kWidth, kHeight, config_, std::string(GetParam().open) + "tree open\nframe open\n",
        frames_);
    EXPECT_EQ(host::Run(options, WinMain), host::kExitScriptEnded);
    const std::vector<TreeWindow> tree = qv::test::ReadTree(frames_ + "/open.json");
    const TreeWindow* dialog = Find(tree, "#32770", GetParam().title);
    ASSERT_NE(dialog, nullptr) << "no dialog \"" << GetParam().title << "\"";
    const long left = dialog->rect[0], top = dialog->rect[1], right = dialog->rect[2],
               bottom = dialog->rect[3];
    EXPECT_LT(right - left, kWidth / 2) << dialog->line;
    EXPECT_LT(bottom - top, kHeight / 2) << dialog->line;
    // Centred with its strips: the caption above, the menu bar (if any) below.
    const long cardTop = top - kStrip, cardBottom = bottom + (GetParam().menuBar ? kStrip : 0);
    EXPECT_LE(std::abs(left + right - kWidth), 1) << dialog->line;
    EXPECT_LE(std::abs(cardTop + cardBottom - kHeight), 1) << dialog->line;
    EXPECT_TRUE(HasRect(tree, "QvTaskBar", left, cardTop, right, top));
    if (GetParam().menuBar) {
        EXPECT_TRUE(HasRect(tree, "QvMenuBar", left, bottom, right, cardBottom));
    }
    EXPECT_TRUE(HasRect(tree, "QvScrim", 0, 0, kWidth, kHeight));
    // Laid out for the card: every control lies on it.
    const long index = dialog - tree.data();
    for (long i = 0; i < static_cast<long>(tree.size()); ++i) {
        const TreeWindow& w = tree[i];
        if (!Descends(tree, i, index) || !w.visible)
            continue;
        EXPECT_TRUE(w.rect[0] >= left && w.rect[2] <= right && w.rect[1] >= top &&
                    w.rect[3] <= bottom)
            << w.line;
    }
    if (*GetParam().text) {
        const bool shown = std::any_of(tree.begin(), tree.end(), [&](const TreeWindow& w) {
            return w.text == GetParam().text;
        });
        EXPECT_TRUE(shown) << GetParam().text;
    }
    // Around the card the frozen screen shows at half its brightness.
    std::optional<qv::test::Picture> frame = qv::test::ReadPng(frames_ + "/open.png");
    ASSERT_TRUE(frame);
    for (const POINT p : {POINT{5, 5}, POINT{kWidth - 7, kHeight / 2}, POINT{300, kHeight - 3}}) {
        const uint32_t frozen = headless::PatternPixel(p.x, p.y), shown = frame->At(p.x, p.y);
        for (int shift : {0, 8, 16}) {
            const int half = int((frozen >> shift) & 0xFF) / 2, got = int((shown >> shift) & 0xFF);
            EXPECT_LE(std::abs(got - half), 1) << p.x << "," << p.y << " channel " << shift;
        }
    }
}

// clang-format off
//                     what       opened by                                       caption          bar    a text on it
const CardRow kCards[] = {
    {"options",        "key F10\nkey RETURN\n",                                  "Options",       true,  "V Max"},
    // The landscape text: the box's layout rule reads the whole screen's shape.
    {"about",          "key ctrl+A\n",                                           "About Quorvex", true,  "Quorvex 2.0 build 2065"},
    // A hold opens the context menu; its second item is "Capture Foreground".
    {"save",           "down 600 400\nwait 1000\nup\nkey DOWN\nkey DOWN\nkey RETURN\n", "Save As", false, "Save"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Desktop, Cards, ::testing::ValuesIn(kCards),
                         [](const auto& row) { return std::string(row.param.what); });

// A card opened over the lens dims what was shown, the lens included; once it is closed, a
// tap at the same point shows the same screen as before. The About box and the save dialog
// (which sizes its card twice as it opens).
TEST_F(Cards, DimWhatWasShownAndLeaveTheLensAsItWasOnceClosed) {
    struct Opener {
        const char* title;
        const char* open;
        const char* close;
    };
    const Opener openers[] = {
        {"About Quorvex", "key ctrl+A\n", "key RETURN\n"},
        {"Save As", "down 600 400\nwait 1000\nup\nkey DOWN\nkey DOWN\nkey RETURN\n",
         "key ESCAPE\n"},
    };
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.title);
        fs::remove_all(frames_);
        host::Options options = qv::test::HeadlessOptions(
            kWidth, kHeight, config_,
            std::string("down 600 400\nup\nframe shown\n") + opener.open +
                "tree open\nframe open\n" + opener.close + "down 600 400\nup\nframe again\n",
            frames_);
        EXPECT_EQ(host::Run(options, WinMain), host::kExitScriptEnded);
        const std::vector<TreeWindow> tree = qv::test::ReadTree(frames_ + "/open.json");
        const TreeWindow* dialog = Find(tree, "#32770", opener.title);
        ASSERT_NE(dialog, nullptr);
        std::optional<qv::test::Picture> shown = qv::test::ReadPng(frames_ + "/shown.png");
        std::optional<qv::test::Picture> open = qv::test::ReadPng(frames_ + "/open.png");
        std::optional<qv::test::Picture> again = qv::test::ReadPng(frames_ + "/again.png");
        ASSERT_TRUE(shown && open && again);
        int lensPixels = 0, wrong = 0;
        for (int y = 0; y < kHeight; y += 3) {
            for (int x = 0; x < kWidth; x += 3) {
                if (x >= dialog->rect[0] && x < dialog->rect[2] && y >= dialog->rect[1] - kStrip &&
                    y < dialog->rect[3] + kStrip)
                    continue;
                const uint32_t before = shown->At(x, y), dimmed = open->At(x, y);
                lensPixels += before != headless::PatternPixel(x, y);
                for (int shift : {0, 8, 16}) {
                    const int half = int((before >> shift) & 0xFF) / 2;
                    wrong += std::abs(int((dimmed >> shift) & 0xFF) - half) > 1;
                }
            }
        }
        EXPECT_GT(lensPixels, 10000) << "the lens is not in the frame before the card";
        EXPECT_EQ(wrong, 0) << "channels around the card that are not what was shown, dimmed";
        EXPECT_EQ(qv::test::FirstDifference(*again, *shown), "");
    }
}

// The screen turns under an open card: the card is centred again over a scrim of the new
// size; made as small as a handheld's, the dialog fills it with its strips along the edges.
TEST_F(Cards, FollowTheScreenWhenItTurnsAndBecomeFullScreenOnAHandheldsSize) {
    host::Options options = qv::test::HeadlessOptions(
        kWidth, kHeight, config_,
        "key F10\nkey RETURN\nscreen 1080 1920\ntree turned\nscreen 320 240\ntree small\n",
        frames_);
    EXPECT_EQ(host::Run(options, WinMain), host::kExitScriptEnded);
    const std::vector<TreeWindow> turned = qv::test::ReadTree(frames_ + "/turned.json");
    const TreeWindow* card = Find(turned, "#32770", "Options");
    ASSERT_NE(card, nullptr);
    EXPECT_LE(std::abs(card->rect[0] + card->rect[2] - kHeight), 1) << card->line;
    EXPECT_LE(std::abs(card->rect[1] - kStrip + card->rect[3] + kStrip - kWidth), 1) << card->line;
    EXPECT_TRUE(HasRect(turned, "QvScrim", 0, 0, kHeight, kWidth));
    EXPECT_TRUE(HasRect(turned, "QvTaskBar", card->rect[0], card->rect[1] - kStrip, card->rect[2],
                        card->rect[1]));

    const std::vector<TreeWindow> small = qv::test::ReadTree(frames_ + "/small.json");
    const TreeWindow* dialog = Find(small, "#32770", "Options");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(std::vector<long>(dialog->rect, dialog->rect + 4),
              (std::vector<long>{0, kStrip, 320, 240 - kStrip}));
    EXPECT_EQ(Find(small, "QvScrim"), nullptr);
    EXPECT_TRUE(HasRect(small, "QvTaskBar", 0, 0, 320, kStrip));
    EXPECT_TRUE(HasRect(small, "QvMenuBar", 0, 240 - kStrip, 320, 240));
}

}  // namespace
}  // namespace qv::testing
