// The trackbar: range and position through the TBM_ messages, the keys' steps and the
// stylus's drags and pages, each told to the parent as WM_HSCROLL with its TB_ code.
#include "tests/support/row_name.h"
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

class Trackbars : public ControlTest {
protected:
    HWND MakeTrackbar() {
        HWND bar = Control(TRACKBAR_CLASSW, nullptr, TBS_AUTOTICKS | TBS_NOTICKS | WS_TABSTOP,
                           {27, 125, 136, 143}, 1001);
        SendMessageW(bar, TBM_SETRANGE, 1, 0x00640000);
        SendMessageW(bar, TBM_SETPOS, 1, 50);
        Pump();
        rec.log.clear();
        return bar;
    }
    LRESULT Position(HWND bar) { return SendMessageW(bar, TBM_GETPOS, 0, 0); }
    // The codes of the WM_HSCROLL the trackbar sent, in order.
    std::vector<WORD> Codes(HWND bar) {
        std::vector<WORD> codes;
        for (const Received& r : rec.Of(WM_HSCROLL))
            if (reinterpret_cast<HWND>(r.lParam) == bar)
                codes.push_back(LOWORD(r.wParam));
        return codes;
    }
    // The thumb's centre column: the middle of its frame on a row above the channel (the
    // outer columns, where the focus is drawn, left out).
    int ThumbCentre(HWND bar) {
        RECT r = OnScreen(bar);
        int y = r.top + 3, first = -1, last = -1;
        for (int x = r.left + 1; x < r.right - 1; ++x)
            if (Pixel(x, y) == 0) {
                first = first < 0 ? x : first;
                last = x;
            }
        return (first + last) / 2;
    }
};

TEST_F(Trackbars, TheRangeAndPositionAreReadBackAndThePositionStaysInTheRange) {
    HWND bar = MakeTrackbar();
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 100);
    EXPECT_EQ(Position(bar), 50);
    SendMessageW(bar, TBM_SETPOS, 1, 150);
    EXPECT_EQ(Position(bar), 100);
    SendMessageW(bar, TBM_SETPOS, 1, -5);
    EXPECT_EQ(Position(bar), 0);
    SendMessageW(bar, TBM_SETPOS, 1, 70);
    SendMessageW(bar, TBM_SETRANGEMAX, 1, 60);
    EXPECT_EQ(Position(bar), 60);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPAGESIZE, 0, 0), 12);  // a fifth of the range
    EXPECT_EQ(SendMessageW(bar, TBM_SETPAGESIZE, 0, 10), 12);
    EXPECT_EQ(SendMessageW(bar, TBM_SETLINESIZE, 0, 3), 1);
    EXPECT_EQ(SendMessageW(bar, TBM_GETLINESIZE, 0, 0), 3);
    EXPECT_TRUE(Codes(bar).empty());
}

struct TrackKey {
    const char* what;
    uint32_t key;
    int position;  // from 50 in 0..100, line 1, page 20
    WORD code;
};

// clang-format off
const TrackKey kTrackKeys[] = {
    // what     key        position code
    {"Right",   VK_RIGHT,  51,      TB_LINEDOWN},
    {"Down",    VK_DOWN,   51,      TB_LINEDOWN},
    {"Left",    VK_LEFT,   49,      TB_LINEUP},
    {"Up",      VK_UP,     49,      TB_LINEUP},
    {"PgDn",    VK_NEXT,   70,      TB_PAGEDOWN},
    {"PgUp",    VK_PRIOR,  30,      TB_PAGEUP},
    {"Home",    VK_HOME,   0,       TB_TOP},
    {"End",     VK_END,    100,     TB_BOTTOM},
};
// clang-format on

class TrackKeys : public Trackbars, public ::testing::WithParamInterface<TrackKey> {};

TEST_P(TrackKeys, StepTheThumbAndTellTheParent) {
    HWND bar = MakeTrackbar();
    SetFocus(bar);
    Play(Press(GetParam().key));
    EXPECT_EQ(Position(bar), GetParam().position);
    EXPECT_EQ(Codes(bar), (std::vector<WORD>{GetParam().code, TB_ENDTRACK}));
}

INSTANTIATE_TEST_SUITE_P(Keys, TrackKeys, ::testing::ValuesIn(kTrackKeys), NameFromWhat());

TEST_F(Trackbars, AStepPastTheEndStaysThere) {
    HWND bar = MakeTrackbar();
    SetFocus(bar);
    Play(Press(VK_END) + Press(VK_RIGHT) + Press(VK_NEXT));
    EXPECT_EQ(Position(bar), 100);
    Play(Press(VK_HOME) + Press(VK_PRIOR) + Press(VK_LEFT));
    EXPECT_EQ(Position(bar), 0);
}

TEST_F(Trackbars, TheThumbFollowsTheStylusToEitherEnd) {
    HWND bar = MakeTrackbar();
    RECT r = OnScreen(bar);
    int y = (r.top + r.bottom) / 2, x = ThumbCentre(bar);
    Play({Down(x, y), Move(r.right + 30, y), Move(r.left - 30, y), Move(x, y), Up(x, y)});
    EXPECT_EQ(Position(bar), 50);
    std::vector<WORD> codes = Codes(bar);
    EXPECT_EQ(codes, (std::vector<WORD>{TB_THUMBTRACK, TB_THUMBTRACK, TB_THUMBTRACK,
                                        TB_THUMBPOSITION, TB_ENDTRACK}));
    std::vector<Received> scrolls = rec.Of(WM_HSCROLL);
    EXPECT_EQ(HIWORD(scrolls[0].wParam), 100);
    EXPECT_EQ(HIWORD(scrolls[1].wParam), 0);
    EXPECT_EQ(HIWORD(scrolls[3].wParam), 50);
    EXPECT_EQ(GetFocus(), bar);
}

TEST_F(Trackbars, TheThumbMovesWithTheStylusInProportion) {
    HWND bar = MakeTrackbar();
    RECT r = OnScreen(bar);
    int y = (r.top + r.bottom) / 2, x = ThumbCentre(bar);
    // From the middle to the right end is half the range; a quarter of that way is 12 or 13.
    Play({Down(x, y), Move(r.right + 30, y), Up(r.right + 30, y)});
    int right = ThumbCentre(bar);
    rec.log.clear();
    SendMessageW(bar, TBM_SETPOS, 1, 50);
    Pump();
    int quarter = x + (right - x) / 4;
    Play({Down(x, y), Move(quarter, y), Up(quarter, y)});
    EXPECT_NEAR(Position(bar), 62.5, 1.5);
}

struct DragRow {
    const char* what;
    int width;  // of the control
    int maximum;
};

class TrackDrags : public Trackbars, public ::testing::WithParamInterface<DragRow> {};

// A drag onto the column where a position's thumb is drawn leaves the thumb drawn there; where
// the track has a column for every position (the range coarser than the track), and at the
// ends, that is the position itself.
TEST_P(TrackDrags, OntoWhereAThumbIsDrawnGiveThatThumb) {
    const DragRow& row = GetParam();
    HWND bar = Control(TRACKBAR_CLASSW, nullptr, TBS_NOTICKS | WS_TABSTOP,
                       {10, 125, 10 + row.width, 143}, 1001);
    SendMessageW(bar, TBM_SETRANGEMAX, 1, row.maximum);
    RECT r = OnScreen(bar);
    const int y = (r.top + r.bottom) / 2;
    std::vector<int> drawnAt;
    for (int p = 0; p <= row.maximum; ++p) {
        SendMessageW(bar, TBM_SETPOS, 1, p);
        Pump();
        drawnAt.push_back(ThumbCentre(bar));
    }
    const bool coarse = drawnAt.back() - drawnAt.front() >= row.maximum;
    ASSERT_EQ(coarse, row.width >= 130) << "the row's range is as coarse as it is named";
    for (int p = 0; p <= row.maximum; ++p) {
        SCOPED_TRACE(p);
        const int from = p == 0 ? row.maximum : 0;
        SendMessageW(bar, TBM_SETPOS, 1, from);
        Pump();
        const int x = drawnAt[static_cast<size_t>(from)], to = drawnAt[static_cast<size_t>(p)];
        Play({Down(x, y), Move(to, y), Up(to, y)});
        if (coarse || p == 0 || p == row.maximum) {
            ASSERT_EQ(Position(bar), p);
        }
        ASSERT_EQ(ThumbCentre(bar), to);
    }
}

// clang-format off
const DragRow kTrackDrags[] = {
    // what                 width  maximum
    {"LensSizeCoarse",      150,   100},   // 137 columns for 101 positions
    {"FewPositions",        180,   7},
    {"LensSizeFine",        100,   100},   // 87 columns
    {"ManyPositions",       120,   400},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Ranges, TrackDrags, ::testing::ValuesIn(kTrackDrags), NameFromWhat());

TEST_F(Trackbars, ATapBesideTheThumbPagesTowardsIt) {
    HWND bar = MakeTrackbar();
    RECT r = OnScreen(bar);
    int y = (r.top + r.bottom) / 2;
    Play(Tap(r.right - 3, y));
    EXPECT_EQ(Position(bar), 70);
    Play(Tap(r.left + 2, y));
    EXPECT_EQ(Position(bar), 50);
    EXPECT_EQ(Codes(bar), (std::vector<WORD>{TB_PAGEDOWN, TB_ENDTRACK, TB_PAGEUP, TB_ENDTRACK}));
}

TEST_F(Trackbars, HoldingTheStylusBesideTheThumbPagesUntilTheThumbIsUnderIt) {
    HWND bar = MakeTrackbar();
    RECT r = OnScreen(bar);
    int y = (r.top + r.bottom) / 2, x = ThumbCentre(bar);
    // Two pages to the right of the thumb at 50 stands the thumb at 90.
    SendMessageW(bar, TBM_SETPOS, 1, 90);
    Pump();
    int at90 = ThumbCentre(bar);
    SendMessageW(bar, TBM_SETPOS, 1, 50);
    Pump();
    ASSERT_GT(at90, x + 4);
    Play({Down(at90, y), Wait(2000), Up(at90, y)});
    EXPECT_EQ(Position(bar), 90);
    EXPECT_EQ(Codes(bar), (std::vector<WORD>{TB_PAGEDOWN, TB_PAGEDOWN, TB_ENDTRACK}));
}

}  // namespace
}  // namespace qv::test
