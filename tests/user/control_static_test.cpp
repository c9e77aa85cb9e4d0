// The static control: taps with and without SS_NOTIFY, a tappable static reached by Tab and
// opened by Enter and Space, images by STM_SETIMAGE and from the template's ordinal title,
// and the '&' mnemonic unless SS_NOPREFIX.
#include "platform/res/res_internal.h"
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

using Static = ControlTest;

TEST_F(Static, ATapTellsTheParentOnlyWithSsNotify) {
    HWND link = Control(u"STATIC", u"www", SS_NOTIFY, {10, 40, 110, 56}, 1011);
    HWND label = Control(u"STATIC", u"label", SS_LEFT, {10, 70, 110, 86}, 204);
    TapAt(link, 5, 5);
    TapAt(label, 5, 5);
    EXPECT_EQ(Commands(link), std::vector<WORD>{STN_CLICKED});
    EXPECT_TRUE(Commands(label).empty());
    ASSERT_EQ(rec.Of(WM_COMMAND).size(), 1u);
    EXPECT_EQ(LOWORD(rec.Of(WM_COMMAND)[0].wParam), 1011);
}

// A link is reached by Tab and opens by Enter or Space as by a tap; labels and images are
// passed over.
TEST_F(Static, ATappableStaticIsATabStopAndTakesEnterAndSpaceLikeATap) {
    HWND web = Control(u"Static", u"www", SS_NOTIFY, {10, 40, 110, 56}, 1011);
    Control(u"Static", u"label", SS_LEFT, {10, 60, 110, 76}, 204);
    Control(u"Static", nullptr, SS_ICON | SS_NOTIFY, {10, 80, 42, 112}, 201);
    HWND mail = Control(u"Static", u"mail", SS_NOTIFY, {10, 120, 110, 136}, 1012);
    EXPECT_EQ(GetNextDlgTabItem(parent, nullptr, FALSE), web);
    EXPECT_EQ(GetNextDlgTabItem(parent, web, FALSE), mail);
    EXPECT_EQ(GetNextDlgTabItem(parent, mail, FALSE), web);

    SetFocus(mail);
    for (WPARAM key : {VK_RETURN, VK_SPACE, VK_DOWN}) {
        MSG message{mail, WM_KEYDOWN, key, 1};
        EXPECT_TRUE(IsDialogMessageW(parent, &message));
    }
    EXPECT_EQ(Commands(mail), (std::vector<WORD>{STN_CLICKED, STN_CLICKED}));
    EXPECT_TRUE(Commands(web).empty());
}

TEST_F(Static, AnIconStaticLoadsTheIconItsTitleNamesAndTakesItsSize) {
    HWND icon =
        CreateWindowExW(0, u"Static", MAKEINTRESOURCEW(129), WS_CHILD | WS_VISIBLE | SS_ICON, 20,
                        40, 30, 30, parent, reinterpret_cast<HMENU>(201), module, nullptr);
    ASSERT_NE(icon, nullptr);
    auto image = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(SendMessageW(icon, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(image));
    const res::IconImage* pixels = res::IconImageOf(image);
    ASSERT_NE(pixels, nullptr);
    RECT r = Client(icon);
    EXPECT_EQ(r.right, pixels->width);
    EXPECT_EQ(r.bottom, pixels->height);
    EXPECT_EQ(SendMessageW(icon, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
}

TEST_F(Static, SetImageGivesBackTheImageItReplaces) {
    HWND icon = Control(u"Static", nullptr, SS_ICON, {20, 40, 52, 72});
    HICON first = LoadIconW(module, MAKEINTRESOURCEW(129));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SendMessageW(icon, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(first)), 0);
    EXPECT_EQ(SendMessageW(icon, STM_SETICON, 0, 0), reinterpret_cast<LRESULT>(first));
    EXPECT_EQ(SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0), 0);

    HWND picture = Control(u"Static", nullptr, SS_BITMAP, {60, 40, 100, 80});
    HDC screenDc = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screenDc, 17, 9);
    ReleaseDC(nullptr, screenDc);
    EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)),
              0);
    EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0),
              reinterpret_cast<LRESULT>(bitmap));
    EXPECT_EQ(Client(picture).right, 17);
    EXPECT_EQ(Client(picture).bottom, 9);
    DeleteObject(bitmap);
}

TEST_F(Static, TheAmpersandMarksAMnemonicUnlessSsNoPrefix) {
    HWND marked = Control(u"Static", u"A&B", SS_LEFT, {10, 40, 110, 60});
    HWND plain = Control(u"Static", u"A&B", SS_LEFT | SS_NOPREFIX, {10, 70, 110, 90});
    HWND reference = Control(u"Static", u"AB", SS_LEFT, {10, 100, 110, 120});
    auto lastInked = [&](HWND w) {
        RECT r = OnScreen(w);
        int last = -1;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (Pixel(x, y) != 0xFFFFFF)
                    last = std::max(last, x - r.left);
        return last;
    };
    // The longest run of black pixels in one row: the underline of the mnemonic.
    auto longestRun = [&](HWND w) {
        RECT r = OnScreen(w);
        int best = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left, run = 0; x < r.right; ++x) {
                run = Pixel(x, y) == 0 ? run + 1 : 0;
                best = std::max(best, run);
            }
        return best;
    };
    // Shown as "AB" it is about as wide as "AB"; shown as it stands, wider by the '&'.
    EXPECT_LE(std::abs(lastInked(marked) - lastInked(reference)), 1);
    EXPECT_GT(lastInked(plain), lastInked(marked) + 3);
    EXPECT_GT(longestRun(marked), longestRun(reference));
    EXPECT_EQ(longestRun(plain), longestRun(reference));
    EXPECT_EQ(Text(marked), u"A&B");
}

}  // namespace
}  // namespace qv::test
