// Windows: placement, painting only what is invalid, moves that change nothing, clipping
// to the visible part, destruction order, finding windows, and live objects.
#include <random>
#include <string>
#include <vector>

#include "tests/user/fixture.h"

namespace qv::test {
namespace {

using Windows = UserTest;

TEST_F(Windows, CwUseDefaultGivesTheWholeScreenBelowTheTaskBar) {
    HWND w = CreateWindowExW(0, u"recorder", u"t", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, module, nullptr);
    ASSERT_NE(w, nullptr) << "class names match without regard to case";
    RECT r;
    GetWindowRect(w, &r);
    // All four values were left to the system: the window starts under the 26 px task bar and
    // reaches the right and bottom edges of the screen.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{0, 26, kWidth, kHeight}));
    GetClientRect(w, &r);
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{0, 0, kWidth, kHeight - 26}));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), kWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), kHeight);
    // The display is given the class name as it was registered, not in the lower case used by the
    // call, followed by the title.
    EXPECT_EQ(display.announced, "Recorder/t");
}

TEST_F(Windows, CreationSendsWmCreateWithItsArgumentsAndFailsWhenItAnswersMinusOne) {
    int param = 5;
    // The structure lives only as long as the message, so this pointer is compared with null later
    // and never followed.
    const CREATESTRUCTW* seen = nullptr;
    rec.hook = [&](HWND, UINT m, WPARAM, LPARAM l) -> LRESULT {
        if (m != WM_CREATE)
            return 0;
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
        seen = cs;
        EXPECT_EQ(cs->lpCreateParams, &param);
        EXPECT_EQ((std::vector<int>{cs->x, cs->y, cs->cx, cs->cy}),
                  (std::vector<int>{3, 30, 50, 60}));
        // The answer depends on the caller's variable: 5 lets the creation succeed, and 6, set
        // before the second call, makes it fail with -1.
        return *static_cast<int*>(cs->lpCreateParams) == 5 ? 0 : -1;
    };
    HWND ok =
        CreateWindowExW(0, u"Recorder", u"a", 0, 3, 30, 50, 60, nullptr, nullptr, module, &param);
    EXPECT_NE(ok, nullptr);
    EXPECT_NE(seen, nullptr);
    // The count is taken while the first window is alive, so it must be the same again once the
    // second one has failed.
    size_t windows = Handles().Live(Kind::Window);
    param = 6;
    rec.log.clear();
    EXPECT_EQ(
        CreateWindowExW(0, u"Recorder", u"b", 0, 3, 30, 50, 60, nullptr, nullptr, module, &param),
        nullptr);
    // A refused window is still taken down in the usual way, so a procedure that frees its data in
    // WM_NCDESTROY can rely on it here too.
    EXPECT_EQ(rec.Messages(), (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(Handles().Live(Kind::Window), windows);
}

TEST_F(Windows, PaintComesOnlyWhenTheQueueIsEmptyAndOnlyForTheInvalidPart) {
    HWND w = Make(0, 26, 100, 100);
    Pump();
    ASSERT_TRUE(AllPixels(RECT{0, 26, 100, 126}, Rgb(rec.paintColor)));
    rec.log.clear();
    rec.paintRects.clear();
    // With a new color, the pixels painted from now on can be told from those of the first paint.
    rec.paintColor = RGB(200, 0, 0);
    RECT part{10, 20, 30, 25};
    // The part is made invalid before the message is posted, yet WM_USER must come out first. With
    // the calls the other way round the test would not show that painting waits for an empty
    // queue.
    InvalidateRect(w, &part, FALSE);
    PostMessageW(w, WM_USER, 0, 0);
    Pump();
    EXPECT_EQ(rec.Messages(), (std::vector<UINT>{WM_USER, WM_PAINT}));
    ASSERT_EQ(rec.paintRects.size(), 1u);
    EXPECT_EQ((std::vector<LONG>{rec.paintRects[0].left, rec.paintRects[0].top,
                                 rec.paintRects[0].right, rec.paintRects[0].bottom}),
              (std::vector<LONG>{10, 20, 30, 25}));
    // The part is in client coordinates, and the client area starts at row 26, so its rows 20 to
    // 25 are rows 46 to 51 of the screen.
    EXPECT_TRUE(AllPixels(RECT{10, 46, 30, 51}, Rgb(RGB(200, 0, 0))));
    EXPECT_TRUE(AllPixels(RECT{0, 26, 100, 46}, Rgb(RGB(0, 200, 0))));
    EXPECT_TRUE(AllPixels(RECT{30, 46, 100, 126}, Rgb(RGB(0, 200, 0))));
    RECT update;
    // Painting has made the window valid again. If a part stayed invalid, WM_PAINT would keep
    // coming.
    EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));
}

TEST_F(Windows, MovingOrSizingToTheSameRectangleChangesAndPaintsNothing) {
    HWND w = Make(0, 26, 100, 100);
    Pump();
    screen->ClearDamage();
    rec.log.clear();
    // The same rectangle is set through both functions, and although MoveWindow asks for a
    // repaint, neither may lead to a message or to damage.
    EXPECT_TRUE(MoveWindow(w, 0, 26, 100, 100, TRUE));
    EXPECT_TRUE(SetWindowPos(w, nullptr, 0, 26, 100, 100, SWP_NOZORDER));
    Pump();
    EXPECT_TRUE(rec.log.empty());
    EXPECT_FALSE(screen->HasDamage());
    // Only the top changes here, from 26 to 0, so there is one WM_MOVE and no WM_SIZE.
    MoveWindow(w, 0, 0, 100, 100, TRUE);
    Pump();
    EXPECT_EQ(rec.Messages(WM_MOVE).size(), 1u);
    EXPECT_EQ(rec.Messages(WM_SIZE).size(), 0u);
    EXPECT_EQ(rec.Messages(WM_PAINT).size(), 1u);
}

// A window made smaller while a paint was due kept the invalid part beyond its new size, so
// the next paint's rectangle reached outside the window.
TEST_F(Windows, AWindowMadeSmallerBeforeItsPaintIsPaintedWithinItsNewSize) {
    HWND w = Make(0, 26, 200, 200);
    Pump();
    InvalidateRect(w, nullptr, TRUE);
    // The repaint argument is FALSE, so what is still invalid afterwards comes from the call
    // before it, cut from 200 by 200 to 80 by 60.
    MoveWindow(w, 0, 26, 80, 60, FALSE);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update.right, 80);
    EXPECT_EQ(update.bottom, 60);
    rec.paintRects.clear();
    Pump();
    ASSERT_EQ(rec.paintRects.size(), 1u);
    EXPECT_EQ(rec.paintRects[0].right, 80);
    EXPECT_EQ(rec.paintRects[0].bottom, 60);
}

TEST_F(Windows, UncoveredPartsOfTheWindowBelowRepaintAndTheDesktopReturnsWhereNoWindowIs) {
    HWND below = Make(0, 26, 100, 100);
    Pump();
    // The recorder paints all its windows in one color, so it is changed before the second window
    // is made and changed back before that one is destroyed.
    rec.paintColor = RGB(0, 0, 200);
    HWND above = Make(50, 76, 100, 100);
    Pump();
    ASSERT_TRUE(AllPixels(RECT{50, 76, 150, 176}, Rgb(RGB(0, 0, 200))));
    rec.log.clear();
    rec.paintRects.clear();
    rec.paintColor = RGB(0, 200, 0);
    DestroyWindow(above);
    Pump();
    ASSERT_EQ(rec.Of(WM_PAINT).size(), 1u);
    EXPECT_EQ(rec.Of(WM_PAINT)[0].window, below);
    // The two windows overlap in 50 to 100 across and 76 to 126 down. Only that square goes back
    // to the lower window, and the two checks after it cover the rest of the destroyed window,
    // which lay over bare desktop.
    EXPECT_TRUE(AllPixels(RECT{50, 76, 100, 126}, Rgb(RGB(0, 200, 0))));
    EXPECT_TRUE(AllPixels(RECT{100, 76, 150, 176}, kDesktop));
    EXPECT_TRUE(AllPixels(RECT{50, 126, 100, 176}, kDesktop));
}

TEST_F(Windows, AWindowDrawsOnlyWhereItShowsNotUnderTopmostStripsNorItsChildren) {
    HWND main = Make(0, 0, kWidth, kHeight);
    Pump();
    HWND child = CreateWindowExW(0, u"Recorder", u"c", WS_CHILD, 10, 40, 20, 20, main, nullptr,
                                 module, nullptr);
    // The child was created hidden. SW_SHOWNA shows it without making it the active window.
    ShowWindow(child, SW_SHOWNA);
    SHMENUBARINFO info{sizeof(SHMENUBARINFO), main, 0, 102, module};
    ASSERT_TRUE(SHCreateMenuBar(&info));
    Pump();
    // The strip is copied pixel by pixel before the fill, so the comparison does not depend on how
    // the bar looks.
    std::vector<uint32_t> bar;
    for (int y = kHeight - 26; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            bar.push_back(Pixel(x, y));
    uint32_t childPixel = Pixel(15, 45);
    HDC dc = GetDC(main);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // The fill asks for the whole window, so any pixel that stays as it was has been kept by the
    // clipping of the context.
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, red);
    DeleteObject(red);
    ReleaseDC(main, dc);
    // The child takes the columns 10 to 30, so red is checked to the left and to the right of it,
    // between the two strips.
    EXPECT_TRUE(AllPixels(RECT{0, 26, 10, kHeight - 26}, 0xFF0000));
    EXPECT_TRUE(AllPixels(RECT{30, 26, kWidth, kHeight - 26}, 0xFF0000));
    EXPECT_TRUE(AllPixels(RECT{0, 0, kWidth, 26}, kDesktop))
        << "the task bar strip is not drawn over";
    std::vector<uint32_t> barAfter;
    for (int y = kHeight - 26; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            barAfter.push_back(Pixel(x, y));
    EXPECT_TRUE(bar == barAfter) << "the menu bar strip is not drawn over";
    EXPECT_EQ(Pixel(15, 45), childPixel) << "children are clipped out";
    EXPECT_NE(Pixel(5, kHeight - 5), 0xFF0000u);
}

// Random stacks of windows (top-level ones over and beside each other, children and
// grandchildren, some hidden, some reaching off the screen): what a window's own context
// draws over all of it lands exactly where the window shows, by the rules of the stacking: in
// its rectangle, inside every ancestor's, off every shown window above it and above each of
// its ancestors, off its shown children, on the screen.
TEST_F(Windows, AWindowsContextDrawsExactlyWhereTheStackLeavesItShowing) {
    // The fixed seed repeats the same stacks on every run, so a failing round can be run again.
    // Another standard library may turn the same numbers into other rectangles.
    std::mt19937 random(5);
    // The corner may lie up to 30 px left of or above the origin, and no side is shorter than 1
    // px, so no window is empty. A corner at -30 with a width of 40 leaves 10 columns to the right
    // of the origin.
    auto rect = [&random](int span) {
        std::uniform_int_distribution<int> at(-30, span), size(1, 160);
        const int x = at(random), y = at(random);
        // Braces evaluate their parts from left to right, so the width is always drawn before the
        // height and a seed gives one fixed sequence.
        return RECT{x, y, x + size(random), y + size(random)};
    };
    // The right and bottom edges are outside, as in every RECT, so windows that merely touch do
    // not cover each other.
    auto inside = [](const RECT& r, int x, int y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    auto screenRect = [](HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
    };
    // Shown windows above `w` among its siblings, nearest first.
    auto above = [](HWND w) {
        std::vector<HWND> out;
        for (HWND s = GetWindow(w, GW_HWNDPREV); s; s = GetWindow(s, GW_HWNDPREV))
            if (IsWindowVisible(s))
                out.push_back(s);
        return out;
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<HWND> made;
        // For a child the rectangle counts from its parent's corner, hence the smaller span. Many
        // children still reach past their parent, which tests the clipping to ancestors.
        auto make = [&](HWND parent, bool shown) {
            const RECT r = rect(parent ? 120 : 220);
            const DWORD style = (parent ? WS_CHILD : WS_POPUP) | (shown ? WS_VISIBLE : 0);
            HWND w = CreateWindowExW(0, u"Recorder", u"w", style, r.left, r.top, r.right - r.left,
                                     r.bottom - r.top, parent, nullptr, module, nullptr);
            made.push_back(w);
            return w;
        };
        // A few top-level windows, each with children and one grandchild; any may be hidden.
        std::vector<HWND> all;
        // A round makes 15 windows: three at the top, three children in each, and one grandchild
        // under each first child.
        for (int i = 0; i < 3; ++i) {
            HWND top = make(nullptr, random() % 4 != 0);
            all.push_back(top);
            for (int j = 0; j < 3; ++j) {
                HWND child = make(top, random() % 4 != 0);
                all.push_back(child);
                if (j == 0)
                    all.push_back(make(child, random() % 3 != 0));
            }
        }
        // All paints are done before the first copy of the screen. No messages are pumped while
        // the targets are checked, so each change found there comes from the fill.
        Pump();
        for (HWND target : all) {
            // A window inside a hidden parent is skipped too, since IsWindowVisible also asks
            // about the ancestors.
            if (!IsWindowVisible(target))
                continue;
            // The product is taken before the exclusive or, so round 0 gives 0x010203 ^ 0xA05000 =
            // 0xA15203. The value is in the order red, green, blue that Pixel returns, so RGB has
            // to be given its three bytes one by one.
            const uint32_t fill = 0x010203u * uint32_t(round % 50 + 1) ^ 0xA05000u;
            std::vector<uint32_t> before;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    before.push_back(Pixel(x, y));
            HDC dc = GetDC(target);
            HBRUSH brush = CreateSolidBrush(RGB(fill >> 16, (fill >> 8) & 0xFF, fill & 0xFF));
            const RECT own = screenRect(target);
            const RECT whole{0, 0, own.right - own.left, own.bottom - own.top};
            FillRect(dc, &whole, brush);
            DeleteObject(brush);
            ReleaseDC(target, dc);
            int wrong = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    bool shows = inside(own, x, y);
                    // The walk goes up from the target to its top-level window. On each level the
                    // shown siblings in front hide the pixel, and the parent's rectangle cuts off
                    // what lies outside it. The top-level windows here have no owner, so GetParent
                    // ends the walk with null.
                    for (HWND cur = target; cur && shows; cur = GetParent(cur)) {
                        for (HWND over : above(cur))
                            shows = shows && !inside(screenRect(over), x, y);
                        if (HWND parent = GetParent(cur))
                            shows = shows && inside(screenRect(parent), x, y);
                    }
                    // Direct children are enough, because a grandchild shows only inside its own
                    // parent and so covers nothing that the child does not cover already.
                    for (HWND c = GetWindow(target, GW_CHILD); c && shows;
                         c = GetWindow(c, GW_HWNDNEXT))
                        shows = !(IsWindowVisible(c) && inside(screenRect(c), x, y));
                    // The copy was filled row by row, so the pixel at x, y is at y * kWidth + x.
                    const uint32_t want = shows ? fill : before[size_t(y) * kWidth + x];
                    // Wrong pixels are counted and checked once for each window. A check for each
                    // pixel could print a failure for every point of the screen.
                    wrong += Pixel(x, y) != want;
                }
            EXPECT_EQ(wrong, 0) << "pixels drawn where the window does not show, or not drawn "
                                   "where it does";
        }
        // Windows were added after their parents, so going backwards destroys the deepest first.
        // In the other order a parent would take its children along, and their handles would be
        // stale when their turn came.
        for (auto w = made.rbegin(); w != made.rend(); ++w)
            DestroyWindow(*w);
        Pump();
    }
}

TEST_F(Windows, DestructionTakesChildrenAndOwnedWindowsAlongInOrder) {
    HWND parent = Make(0, 26, 100, 100, WS_VISIBLE, u"parent");
    HWND child = CreateWindowExW(0, u"Recorder", u"child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                 parent, nullptr, module, nullptr);
    // A popup created with a parent argument is owned by that window instead of being its child,
    // which gives the test one window of each kind.
    HWND owned = CreateWindowExW(0, u"Recorder", u"owned", WS_POPUP, 0, 0, 10, 10, parent, nullptr,
                                 module, nullptr);
    rec.log.clear();
    EXPECT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> seen;
    for (const Received& r : rec.log)
        if (r.message == WM_DESTROY || r.message == WM_NCDESTROY)
            seen.emplace_back(r.window, r.message);
    // Owned windows go completely before their owner hears anything. The parent then gets
    // WM_DESTROY while its child still exists, and WM_NCDESTROY last, when the child is gone.
    EXPECT_EQ(seen, (std::vector<std::pair<HWND, UINT>>{{owned, WM_DESTROY},
                                                        {owned, WM_NCDESTROY},
                                                        {parent, WM_DESTROY},
                                                        {child, WM_DESTROY},
                                                        {child, WM_NCDESTROY},
                                                        {parent, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(parent) || IsWindow(child) || IsWindow(owned));
    EXPECT_FALSE(DestroyWindow(parent)) << "a stale handle fails";
}

TEST_F(Windows, CloseDestroysThroughTheDefaultProcedure) {
    HWND w = Make(0, 26, 10, 10);
    // The default procedure answers WM_CLOSE by destroying the window. A sent message is handled
    // before the call returns, so nothing needs to be pumped.
    SendMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
}

struct FindRow {
    LPCWSTR className;
    LPCWSTR title;
    bool found;
};

TEST_F(Windows, FindWindowNeedsBothClassAndTitleToMatch) {
    // The window is created without WS_VISIBLE, so being found does not depend on being shown.
    HWND w = Make(0, 26, 10, 10, 0, u"Quorvex");
    const FindRow rows[] = {
        {u"Recorder", u"Quorvex", true},  {u"RECORDER", u"Quorvex", true},
        {u"Recorder", u"quorvex", false}, {u"Recorder", u"Other", false},
        {u"Other", u"Quorvex", false},
    };
    // The result is compared with this very window, so finding some other one would also count as
    // not found. The rows show that case is ignored in the class name but not in the title.
    for (const FindRow& row : rows)
        EXPECT_EQ(FindWindowW(row.className, row.title) == w, row.found)
            << std::string(row.className, row.className + 8).c_str();
}

TEST_F(Windows, AnotherInstancesMainWindowIsFoundAndBroughtToTheFront) {
    display.peerClass = "QUORVEX";
    display.peerTitle = "Quorvex";
    display.peerId = 4242;
    // The other instance is offered only if the title matches too, the same rule as for local
    // windows.
    EXPECT_EQ(FindWindowW(u"QUORVEX", u"Other"), nullptr);
    HWND peer = FindWindowW(u"QUORVEX", u"Quorvex");
    ASSERT_NE(peer, nullptr);
    // Windows CE programs commonly set the low bit of the handle in this call. The bit must not
    // keep the window from being recognized, and the request must reach the display with the other
    // instance's id.
    EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(peer) | 1)));
    EXPECT_EQ(display.activated, (std::vector<uint64_t>{4242}));
    EXPECT_TRUE(DestroyWindow(peer));
}

TEST_F(Windows, SetForegroundWindowRaisesAndActivatesALocalWindow) {
    HWND first = Make(0, 26, 100, 100, WS_VISIBLE, u"first");
    // Both windows have the same rectangle, so only their order decides which of them is found at
    // a point at the end.
    HWND second = Make(0, 26, 100, 100, WS_VISIBLE, u"second");
    Pump();
    EXPECT_EQ(GetActiveWindow(), second);
    rec.log.clear();
    EXPECT_TRUE(
        SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(first) | 1)));
    EXPECT_EQ(GetActiveWindow(), first);
    // The window that loses activation is told first, and the one that gains it second.
    auto activations = rec.Of(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].window, second);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
    EXPECT_EQ(activations[1].window, first);
    EXPECT_EQ(LOWORD(activations[1].wParam), WA_ACTIVE);
    POINT p{50, 50};
    EXPECT_EQ(WindowFromPoint(p), first);
}

TEST_F(Windows, LiveObjectsReturnToTheStartOnceWindowsAreDestroyed) {
    auto counts = [] {
        std::vector<size_t> out;
        for (Kind k :
             {Kind::Window, Kind::Menu, Kind::DC, Kind::Region, Kind::Brush, Kind::Font, Kind::Pen})
            out.push_back(Handles().Live(k));
        return out;
    };
    // The counts are taken before the window is made, so whatever the fixture already holds is
    // part of the start and need not be zero.
    std::vector<size_t> start = counts();
    HWND main = Make(0, 0, kWidth, kHeight);
    SHMENUBARINFO info{sizeof(SHMENUBARINFO), main, 0, 102, module};
    ASSERT_TRUE(SHCreateMenuBar(&info));
    HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(138));
    display.Script({KeyDown(VK_ESCAPE)});
    // Without TPM_RETURNCMD the result only says that the menu ran, so it is true even though
    // Escape chose nothing.
    EXPECT_TRUE(TrackPopupMenuEx(GetSubMenu(menu, 0), 0, 10, 10, main, nullptr));
    HDC dc = GetDC(main);
    ReleaseDC(main, dc);
    // The paint runs before the counts are compared, so the objects used for painting are covered
    // by them too.
    Pump();
    DestroyMenu(menu);
    DestroyWindow(main);
    EXPECT_FALSE(IsWindow(info.hwndMB)) << "the menu bar is owned by its window";
    EXPECT_EQ(counts(), start);
    // The comparison above allows windows that were there at the start. After the reset not even
    // those may remain.
    user::ResetState();
    EXPECT_EQ(Handles().Live(Kind::Window), 0u);
}

}  // namespace
}  // namespace qv::test
