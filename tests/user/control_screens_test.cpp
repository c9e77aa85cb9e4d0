// Golden screens of a dialog made from a template that holds every control class (static
// text, a link, an icon, push buttons, check boxes, an edit, a list box, a combo box, two
// trackbars and the tab control), in portrait, landscape and square, and with the combo
// box's list open. The font is pinned (DejaVu Sans, 8 points at 96 dpi).
#include <memory>

#include "tests/support/dialog_template.h"
#include "tests/support/picture.h"
#include "tests/support/row_name.h"
#include "tests/user/fixture.h"

namespace qv::test {
namespace {

// Builds one dialog from a template in memory, fills its controls and compares the resulting
// screen with a stored image, once for each row of kScreens. EveryControl lays out the template
// and FillControls puts in the contents while the dialog is being created. The test then sizes the
// dialog, opens the combo box's list if the row asks for it, and pumps messages before it takes
// the picture. The control ids tie these steps together, so an id changed in the template must
// change in FillControls and in the test body too.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// clang-format off
TemplateBuilder EveryControl() {
    // Positions and sizes are in dialog units, which scale with the font named here, so another
    // font or size would move every control in the images. The class column takes an ordinal for a
    // predefined class and a name for the common controls.
    TemplateBuilder b(WS_POPUP | WS_VISIBLE, 0, 0, 0, 135, 130, u"Controls", 8, u"DejaVu Sans");
    //     style                                                   ex  x    y    cx   cy  id    class               title
    b.Item(kChild | SS_LEFT,                                       0,  5,   6,   30,  10, 210,  Ordinal(0x82),      Text(u"&Shape"));
    // The combo box's height of 60 takes in its dropped list, which is why it may reach over the
    // rows below.
    b.Item(kChild | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP,        0,  40,  4,   90,  60, 1007, Ordinal(0x85),      Empty());
    b.Item(kChild | BS_AUTOCHECKBOX | BS_LEFTTEXT | WS_TABSTOP,    0,  5,   22,  50,  10, 1006, Ordinal(0x80),      Text(u"Border"));
    b.Item(kChild | BS_AUTOCHECKBOX | WS_TABSTOP,                  0,  60,  22,  70,  10, 1009, Ordinal(0x80),      Text(u"Tap N Hold"));
    b.Item(kChild | BS_PUSHBUTTON | WS_TABSTOP,                    0,  5,   36,  48,  14, 1003, Ordinal(0x80),      Text(u"Set Default"));
    b.Item(kChild | BS_DEFPUSHBUTTON | WS_TABSTOP,                 0,  57,  36,  26,  14, 1,    Ordinal(0x80),      Text(u"OK"));
    b.Item(kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP,       0,  87,  36,  43,  14, 1010, Ordinal(0x81),      Text(u"Quorvex"));
    b.Item(kChild | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 0, 5,   54,  55,  40, 1011, Ordinal(0x83),      Empty());
    b.Item(kChild | TBS_AUTOTICKS | TBS_NOTICKS | WS_TABSTOP,      0,  64,  54,  66,  12, 1001, Text(u"msctls_trackbar32"), Empty());
    b.Item(kChild | TBS_AUTOTICKS | WS_TABSTOP,                    0,  64,  68,  66,  16, 1002, Text(u"msctls_trackbar32"), Empty());
    // The title is an ordinal here: it names icon 129 in the module passed when the dialog is
    // created.
    b.Item(kChild | SS_ICON,                                       0,  64,  86,  20,  20, 201,  Ordinal(0x82),      Ordinal(129));
    // SS_NOPREFIX keeps the '&' in the text visible, whereas the "&Shape" label turns it into an
    // underline.
    b.Item(kChild | SS_NOPREFIX,                                   0,  88,  86,  42,  10, 202,  Ordinal(0x82),      Text(u"Build & run"));
    b.Item(kChild | BS_AUTOCHECKBOX | WS_DISABLED,                 0,  88,  97,  42,  10, 1012, Ordinal(0x80),      Text(u"Off"));
    b.Item(kChild | WS_TABSTOP,                                    0,  5,   108, 125, 20, 1013, Text(u"SysTabControl32"), Empty());
    return b;
}
// clang-format on

INT_PTR CALLBACK FillControls(HWND dialog, UINT message, WPARAM, LPARAM) {
    // FALSE leaves every other message to the dialog's default handling. WM_SIZE is among them, so
    // the controls stay where the template put them when the test resizes the dialog.
    if (message != WM_INITDIALOG)
        return FALSE;
    for (const char16_t* shape : {u"Rectangle", u"Ellipse", u"Triangle", u"Diamond"})
        SendDlgItemMessageW(dialog, 1007, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shape));
    // The combo box has no sort style, so index 1 is the second string added, "Ellipse".
    SendDlgItemMessageW(dialog, 1007, CB_SETCURSEL, 1, 0);
    SendDlgItemMessageW(dialog, 1006, BM_SETCHECK, BST_CHECKED, 0);
    for (const char16_t* item : {u"None", u"Top/Bottom", u"Left/Right", u"1", u"2", u"3"})
        SendDlgItemMessageW(dialog, 1011, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendDlgItemMessageW(dialog, 1011, LB_SETCURSEL, 1, 0);
    // The low word is the minimum and the high word the maximum: 0x0064 is 100, so the range is 0
    // to 100. The range goes in before the position because a position is held within the range in
    // force.
    SendDlgItemMessageW(dialog, 1001, TBM_SETRANGE, TRUE, 0x00640000);
    SendDlgItemMessageW(dialog, 1001, TBM_SETPOS, TRUE, 41);
    SendDlgItemMessageW(dialog, 1002, TBM_SETRANGE, TRUE, MAKELONG(0, 10));
    SendDlgItemMessageW(dialog, 1002, TBM_SETPOS, TRUE, 3);
    for (const char16_t* caption : {u"Lens", u"Control"}) {
        TCITEMW item{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(caption)};
        // Index 9 lies past the end for both captions, so each is appended and "Lens" stays first.
        SendDlgItemMessageW(dialog, 1013, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
    }
    return TRUE;  // the focus on the first tab stop, the combo box
}

// One screen to compare. `what` is also part of the golden image's name, so renaming a row means
// renaming its image.
struct ScreenCase {
    const char* what;
    int width;
    int height;
    bool listOpen;
};

// clang-format off
const ScreenCase kScreens[] = {
    // what                      width height list open
    {"portrait",                 240,  320,   false},
    {"landscape",                320,  240,   false},
    {"square",                   240,  240,   false},
    {"portrait-combo-list-open", 240,  320,   true},
};
// clang-format on

// The window manager over a display and screen of the case's size.
class ControlScreens : public ::testing::TestWithParam<ScreenCase> {
protected:
    // The window manager is handed references to the display and the screen, so both must exist
    // before it starts.
    void SetUp() override {
        recorder = &rec;
        const ScreenCase& c = GetParam();
        display = std::make_unique<FakeDisplay>(c.width, c.height);
        screen = std::make_unique<Screen>(c.width, c.height);
        module = StartWindowManager(*display, *screen);
    }
    // The window manager ends here while the display and screen still live, since the fixture's
    // members are destroyed only after TearDown. The global recorder pointer is cleared so that it
    // does not outlast rec.
    void TearDown() override {
        EndWindowManager();
        recorder = nullptr;
    }
    // Dispatches messages until none is left or WM_QUIT comes, which ends the loop without being
    // dispatched.
    void Pump() {
        MSG msg;
        while (user::NextMessage(&msg, nullptr, 0, 0, true) && msg.message != WM_QUIT)
            DispatchMessageW(&msg);
    }

    Recorder rec;
    std::unique_ptr<FakeDisplay> display;
    std::unique_ptr<Screen> screen;
    HINSTANCE module = nullptr;
};

TEST_P(ControlScreens, MatchTheirGoldenImages) {
    const ScreenCase& c = GetParam();
    TemplateBuilder b = EveryControl();
    HWND dialog = CreateDialogIndirectParamW(
        module, reinterpret_cast<LPCDLGTEMPLATEW>(b.Bytes().data()), nullptr, FillControls, 0);
    ASSERT_NE(dialog, nullptr);
    // The dialog takes the whole screen below the task bar. If the bar were 26 pixels high, the
    // portrait dialog would be 240 by 294.
    MoveWindow(dialog, 0, user::kTaskBarHeight, c.width, c.height - user::kTaskBarHeight, TRUE);
    if (c.listOpen)
        SendDlgItemMessageW(dialog, 1007, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    // The open and closed portrait rows differ only in this state, so a wrong one stops the test
    // before a picture is compared with the wrong image.
    ASSERT_EQ(SendDlgItemMessageW(dialog, 1007, CB_GETDROPPEDSTATE, 0, 0), c.listOpen);
    // The last row, for example, is compared as "controls-portrait-combo-list-open".
    EXPECT_TRUE(MatchesGolden(std::string("controls-") + c.what, PictureOf(screen->Image())));
}

INSTANTIATE_TEST_SUITE_P(Screens, ControlScreens, ::testing::ValuesIn(kScreens), NameFromWhat());

}  // namespace
}  // namespace qv::test
