// Buttons: push buttons and check boxes driven by the stylus and the keys, the check read
// back with BM_GETCHECK, and what a dialog manager learns from WM_GETDLGCODE.
#include "tests/support/row_name.h"
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

using Buttons = ControlTest;

// One case of the table: a button style, the input played on it and the result expected. The steps
// are a function because the points depend on where the control ends up on the screen, which is
// known only after it is created.
struct ButtonRun {
    const char* what;
    DWORD style;
    std::vector<Step> (*steps)(POINT centre, POINT outside);
    // For BS_AUTOCHECKBOX the button flips this itself, so two taps give 0 again; with BS_CHECKBOX
    // a tap leaves it at 0, as setting it is the parent's task.
    LRESULT checked;  // BM_GETCHECK afterwards
    size_t clicks;    // BN_CLICKED sent
};

// clang-format off
const ButtonRun kButtonRuns[] = {
    // what                      style                             steps                                                                   checked clicks
    {"PushTapped",               BS_PUSHBUTTON,                    [](POINT c, POINT) { return Tap(c.x, c.y); },                           0,      1},
    {"PushDraggedOff",           BS_PUSHBUTTON,                    [](POINT c, POINT o) { return std::vector<Step>{Down(c.x, c.y), Move(o.x, o.y), Up(o.x, o.y)}; }, 0, 0},
    {"PushSpace",                BS_PUSHBUTTON,                    [](POINT, POINT) { return Press(VK_SPACE); },                           0,      1},
    {"PushEnter",                BS_DEFPUSHBUTTON,                 [](POINT, POINT) { return Press(VK_RETURN); },                          0,      1},
    {"CheckTapped",              BS_AUTOCHECKBOX,                  [](POINT c, POINT) { return Tap(c.x, c.y); },                           1,      1},
    {"CheckTappedTwice",         BS_AUTOCHECKBOX,                  [](POINT c, POINT) { return Tap(c.x, c.y) + Tap(c.x, c.y); },           0,      2},
    {"CheckSpace",               BS_AUTOCHECKBOX,                  [](POINT, POINT) { return Press(VK_SPACE); },                           1,      1},
    {"CheckLeftTextTapped",      BS_AUTOCHECKBOX | BS_LEFTTEXT,    [](POINT c, POINT) { return Tap(c.x, c.y); },                           1,      1},
    {"CheckDraggedOff",          BS_AUTOCHECKBOX,                  [](POINT c, POINT o) { return std::vector<Step>{Down(c.x, c.y), Move(o.x, o.y), Up(o.x, o.y)}; }, 0, 0},
    {"CheckEnterIsTheDialogs",   BS_AUTOCHECKBOX,                  [](POINT, POINT) { return Press(VK_RETURN); },                          0,      0},
    {"ManualCheckBoxOnlyTells",  BS_CHECKBOX,                      [](POINT c, POINT) { return Tap(c.x, c.y); },                           0,      1},
};
// clang-format on

class ButtonRuns : public ControlTest, public ::testing::WithParamInterface<ButtonRun> {};

// Creates the button, plays the row's steps and compares the check state and the notifications
// with the row.
TEST_P(ButtonRuns, ChangeTheButtonAsAUserExpects) {
    const ButtonRun& run = GetParam();
    HWND button = Control(u"BUTTON", u"Border", WS_TABSTOP | run.style, {20, 60, 140, 80}, 1006);
    // The key rows need the focus on the button, as key input goes to the focused window.
    SetFocus(button);
    RECT r = OnScreen(button);
    // The second point lies 20 pixels right of and 40 below the lower right corner, so a stylus
    // lifted there is off the button and must not click it.
    Play(run.steps(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                   POINT{r.right + 20, r.bottom + 40}));
    EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), run.checked);
    std::vector<WORD> codes = Commands(button);
    EXPECT_EQ(codes.size(), run.clicks);
    // Together with the count above, this fails on a notification of another kind as well as on a
    // missing or repeated click.
    for (WORD code : codes)
        EXPECT_EQ(code, BN_CLICKED);
    // The low word of wParam carries the control's id, here the 1006 given at creation.
    for (const Received& r : rec.Of(WM_COMMAND))
        EXPECT_EQ(LOWORD(r.wParam), 1006);
}

INSTANTIATE_TEST_SUITE_P(Runs, ButtonRuns, ::testing::ValuesIn(kButtonRuns), NameFromWhat());

// A check set by message must change the state in both directions without telling the parent,
// unlike a user's tap, which sends BN_CLICKED.
TEST_F(Buttons, SetCheckIsReadBackAndSendsNoNotification) {
    HWND box = Control(u"Button", u"Use Tap N Hold to Exit", BS_AUTOCHECKBOX, {7, 50, 180, 66});
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(Commands(box).empty());
}

// Two check boxes with the same text differ in BS_LEFTTEXT, so the frame must show at the right
// edge of one and the left edge of the other.
TEST_F(Buttons, TheBoxStandsAfterItsTextWithBsLeftText) {
    HWND left = Control(u"Button", u"Border", BS_AUTOCHECKBOX | BS_LEFTTEXT, {20, 40, 140, 56});
    HWND right = Control(u"Button", u"Border", BS_AUTOCHECKBOX, {20, 70, 140, 86});
    // The box's frame is black down the middle of its outer column.
    RECT l = OnScreen(left), r = OnScreen(right);
    int lm = (l.top + l.bottom) / 2, rm = (r.top + r.bottom) / 2;
    // A rectangle's right edge is exclusive, so the outermost column is at right - 1. The opposite
    // edge is sampled too, to show that the box has moved and not merely been drawn twice.
    EXPECT_EQ(Pixel(l.right - 1, lm), 0u);
    EXPECT_NE(Pixel(l.left, lm), 0u);
    EXPECT_EQ(Pixel(r.left, rm), 0u);
    EXPECT_NE(Pixel(r.right - 1, rm), 0u);
}

// Compares the same button before and after it is disabled, in its pixels and in its answer to a
// tap.
TEST_F(Buttons, ADisabledButtonTakesNoTapAndShowsNoBlack) {
    HWND button = Control(u"Button", u"Set Default", BS_PUSHBUTTON, {21, 106, 100, 124}, 1003);
    // Black must be present while the button is enabled, or its absence later would prove nothing.
    EXPECT_TRUE(AnyPixel(OnScreen(button), 0));
    EnableWindow(button, FALSE);
    // Lets the repaint caused by disabling happen before the pixels are read again.
    Pump();
    EXPECT_FALSE(AnyPixel(OnScreen(button), 0));
    RECT r = OnScreen(button);
    // The same tap on the centre gives one click on an enabled push button, as the PushTapped row
    // expects.
    Play(Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    EXPECT_TRUE(Commands(button).empty());
}

}  // namespace
}  // namespace qv::test
