// The message queue: order of posted and sent messages, WM_QUIT, stylus-move coalescing,
// input routing, timers on the virtual clock, accelerators and the end of input.
#include "tests/user/fixture.h"

namespace qv::test {
namespace {

using Queue = UserTest;

// WM_QUIT keeps its place in the queue: the loop gets 1, 2 and 3, then ends, and message 4, posted
// after PostQuitMessage, is not seen. The sent message 9 overtakes 1 and 2, which are still queued
// at that point.
TEST_F(Queue, PostedMessagesArriveInOrderSentOnesAtOnceAndQuitAfterThoseAheadOfIt) {
    HWND w = Make(0, 26, 100, 100, 0);
    PostMessageW(w, WM_USER + 1, 0, 0);
    PostMessageW(w, WM_USER + 2, 0, 0);
    SendMessageW(w, WM_USER + 9, 0, 0);
    EXPECT_EQ(rec.Messages(WM_USER + 9).size(), 1u)
        << "a sent message is handled inside SendMessageW";
    PostMessageW(w, WM_USER + 3, 0, 0);
    PostQuitMessage(7);
    PostMessageW(w, WM_USER + 4, 0, 0);
    rec.log.clear();
    MSG msg;
    std::vector<UINT> seen;
    while (GetMessageW(&msg, nullptr, 0, 0))
        seen.push_back(msg.message);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    // The exit code given to PostQuitMessage travels in wParam.
    EXPECT_EQ(msg.wParam, 7u);
}

// Queues the moves without reading any message in between, so they can merge. The last i is 9999,
// which adds 199 to x and 99 to y and gives (209, 139).
TEST_F(Queue, TenThousandQueuedStylusMovesArriveAsOneAtTheLastPoint) {
    HWND w = Make(0, 26, 240, 268);
    user::QueueInput(InputEvent{InputKind::StylusDown, 10, 40});
    for (int i = 0; i < 10000; ++i)
        user::QueueInput(InputEvent{InputKind::StylusMove, 10 + i % 200, 40 + i % 100});
    MSG msg;
    // The filter takes in just the move, button down and button up messages, so paint or
    // activation messages from making the window cannot come first.
    ASSERT_TRUE(GetMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_LBUTTONUP));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(MK_LBUTTON));
    ASSERT_TRUE(GetMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_LBUTTONUP));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(msg.hwnd, w);
    // The last point, (209, 139) on screen, in window coordinates.
    EXPECT_EQ(msg.lParam, MAKELPARAM(209, 139 - 26));
    // NextMessage returns false when nothing matches, where GetMessageW would go on to wait for
    // input. Nothing here means that all 10000 moves became the one message above.
    EXPECT_FALSE(user::NextMessage(&msg, nullptr, WM_MOUSEMOVE, WM_LBUTTONUP, true));
}

// Merging stops at any other input: a move may replace the move directly before it, but not reach
// past the key. Otherwise the program would see the key press at the wrong stylus position.
TEST_F(Queue, AMoveAfterOtherInputIsNotMergedWithTheMoveBeforeIt) {
    Make(0, 26, 240, 268);
    user::QueueInput(InputEvent{InputKind::StylusDown, 10, 40});
    user::QueueInput(InputEvent{InputKind::StylusMove, 11, 40});
    user::QueueInput(InputEvent{InputKind::KeyDown, 0, 0, VK_LEFT});
    user::QueueInput(InputEvent{InputKind::StylusMove, 12, 40});
    user::QueueInput(InputEvent{InputKind::StylusUp, 12, 40});
    std::vector<UINT> seen;
    MSG msg;
    while (user::NextMessage(&msg, nullptr, WM_KEYDOWN, WM_LBUTTONUP, true))
        seen.push_back(msg.message);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_KEYDOWN, WM_MOUSEMOVE,
                                       WM_LBUTTONUP}));
}

// The windows share the edge at x = 120. The move and the lift at x = 200 lie over the right one
// but still go to the left one, which took the press; the next press is routed by position again.
TEST_F(Queue, TheStylusStaysWithTheWindowItWentDownOnUntilItLifts) {
    HWND left = Make(0, 26, 120, 100, WS_VISIBLE, u"left");
    HWND right = Make(120, 26, 120, 100, WS_VISIBLE, u"right");
    display.Script({Down(10, 50), Move(200, 60), Up(200, 60), Down(200, 60)});
    std::vector<std::pair<UINT, HWND>> seen;
    MSG msg;
    // The count is tested first, so GetMessageW is not called a fifth time, when the script has
    // run out and it would throw InputEnded.
    while (seen.size() < 4 && GetMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_LBUTTONUP))
        seen.emplace_back(msg.message, msg.hwnd);
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, HWND>>{{WM_LBUTTONDOWN, left},
                                                        {WM_MOUSEMOVE, left},
                                                        {WM_LBUTTONUP, left},
                                                        {WM_LBUTTONDOWN, right}}));
    // The last press in the right window's own coordinates: 200 - 120 = 80 and 60 - 26 = 34.
    EXPECT_EQ(msg.lParam, MAKELPARAM(80, 34));
}

// Within the 320 ms wait the 100 ms window timer is due at 100, 200 and 300, and the 150 ms thread
// timer at 150 and 300. Exact times can be expected because the clock is virtual and does not run
// on while the test's code executes.
TEST_F(Queue, TimersFireOnTheVirtualClockWhenNothingElseIsPending) {
    HWND w = Make(0, 26, 50, 50, 0);
    // Static, because a TIMERPROC lambda cannot capture. It is cleared by hand since it outlives
    // one run of the test.
    static std::vector<DWORD> procTimes;
    procTimes.clear();
    SetTimer(w, 7, 100, nullptr);
    // Without a window the id passed in is ignored and the returned one names the timer. Its
    // procedure runs from DispatchMessageW, so the loop below has to dispatch these messages too.
    UINT_PTR threadTimer = SetTimer(
        nullptr, 0, 150, [](HWND, UINT, UINT_PTR, DWORD time) { procTimes.push_back(time); });
    ASSERT_NE(threadTimer, 0u);
    display.Script({Wait(320)});
    uint64_t start = display.Now();
    std::vector<uint64_t> windowTimes;
    MSG msg;
    // No WM_QUIT comes; the loop ends by the exception thrown when the script is used up.
    EXPECT_THROW(
        {
            while (GetMessageW(&msg, nullptr, 0, 0)) {
                if (msg.message == WM_TIMER && msg.hwnd == w)
                    windowTimes.push_back(display.Now() - start);
                DispatchMessageW(&msg);
            }
        },
        InputEnded);
    EXPECT_EQ(windowTimes, (std::vector<uint64_t>{100, 200, 300}));
    EXPECT_EQ(procTimes, (std::vector<DWORD>{static_cast<DWORD>(start + 150),
                                             static_cast<DWORD>(start + 300)}));
    // The window timer has no procedure, so dispatching its messages brings them to the window
    // procedure, where rec logs them.
    EXPECT_EQ(rec.Messages(WM_TIMER).size(), 3u);
    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_FALSE(KillTimer(w, 7));
}

// The lParam of WM_TIMER carries a procedure address. DispatchMessageW calls it if a live timer
// was set with it, so the message with id 99 does nothing while the one matching SetTimer's id is
// called without waiting for the 10 ms.
TEST_F(Queue, APostedTimerMessageCallsOnlyAProcedureALiveTimerWasSetWith) {
    static int calls = 0;
    calls = 0;
    TIMERPROC proc = [](HWND, UINT, UINT_PTR, DWORD) { ++calls; };
    MSG forged{nullptr, WM_TIMER, 99, reinterpret_cast<LPARAM>(proc)};
    DispatchMessageW(&forged);
    EXPECT_EQ(calls, 0);
    UINT_PTR id = SetTimer(nullptr, 0, 10, proc);
    MSG real{nullptr, WM_TIMER, id, reinterpret_cast<LPARAM>(proc)};
    DispatchMessageW(&real);
    EXPECT_EQ(calls, 1);
}

// With nothing scripted, both the waiting and the polling call report the end of input by
// throwing. A Lost event surfaces as DisplayLost instead, so a caller can tell the two apart.
TEST_F(Queue, TheEndOfInputAndALostDisplayEndTheLoop) {
    MSG msg;
    EXPECT_THROW(GetMessageW(&msg, nullptr, 0, 0), InputEnded);
    EXPECT_THROW(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE), InputEnded)
        << "a poll takes in the display's news too";
    display.Script({Step{InputEvent{InputKind::Lost, 0, 0, 0, 0, "gone"}}});
    EXPECT_THROW(GetMessageW(&msg, nullptr, 0, 0), DisplayLost);
}

TEST_F(Queue, NothingPendingPresentsTheDamageBeforeWaiting) {
    HWND w = Make(0, 26, 40, 30);
    display.Script({KeyDown('X')});
    MSG msg;
    // Stops with the key message still in msg and not dispatched, so its target window can be
    // checked below. The paint messages before it are dispatched and leave the damage to present.
    while (GetMessageW(&msg, nullptr, 0, 0) && msg.message != WM_KEYDOWN)
        DispatchMessageW(&msg);
    EXPECT_EQ(msg.hwnd, w) << "keys go to the focus window";
    EXPECT_EQ(display.presents, 1);
    // The presented area is exactly the window's: 40 wide and 30 high from y = 26, so its bottom
    // is at 56.
    pixman_box32_t* box = pixman_region32_extents(&display.presented);
    EXPECT_EQ((std::vector<int>{box->x1, box->y1, box->x2, box->y2}),
              (std::vector<int>{0, 26, 40, 56}));
    EXPECT_FALSE(screen->HasDamage());
}

// The About box used to let the main window under it paint, and its paint entered full
// screen again while the box was open.
TEST_F(Queue, AWindowCoveredSinceItWasInvalidatedIsPaintedOnlyWhenUncovered) {
    HWND under = Make(0, 26, 100, 100);
    // Lets the first paint happen now, so that the later one can come just from InvalidateRect and
    // from uncovering.
    Pump();
    InvalidateRect(under, nullptr, TRUE);
    HWND cover = Make(0, 0, kWidth, kHeight);
    rec.log.clear();
    Pump();
    for (const Received& r : rec.Of(WM_PAINT))
        EXPECT_NE(r.window, under) << "covered, nothing of it shows";
    rec.log.clear();
    // The paint still owed from InvalidateRect and the area uncovered here must come out as a
    // single WM_PAINT.
    DestroyWindow(cover);
    Pump();
    ASSERT_EQ(rec.Of(WM_PAINT).size(), 1u);
    EXPECT_EQ(rec.Of(WM_PAINT)[0].window, under);
}

// The program's windows wait for the user to come back after starting another program;
// the platform's task bar still paints.
struct ComingBackRow {
    const char* what;
    // The one scripted step that stands for the user's return in this row.
    Step back;
};

class ComingBack : public UserTest, public ::testing::WithParamInterface<ComingBackRow> {};

TEST_P(ComingBack, PaintsTheProgramsWindowsAgain) {
    HWND w = Make(0, 26, 40, 30);
    // Hidden here and shown again once the other program is in front, so the task bar needs
    // painting at the very time the program's own windows are held back.
    ShowWindow(user::TaskBar(), SW_HIDE);
    Pump();
    user::OtherProgramInFront();
    InvalidateRect(w, nullptr, TRUE);
    // SW_SHOWNA shows the bar without activating it, so this step does not change the active
    // window.
    ShowWindow(user::TaskBar(), SW_SHOWNA);
    rec.log.clear();
    MSG msg;
    // Drains the queue without waiting. GetMessageW would run into the end of input here, since
    // the held paint is not delivered.
    while (user::NextMessage(&msg, nullptr, 0, 0, true))
        DispatchMessageW(&msg);
    EXPECT_TRUE(rec.Of(WM_PAINT).empty()) << "no paint while the other program is in front";
    EXPECT_EQ(Pixel(kWidth - 2, 2), 0x404040u) << "the task bar paints itself";

    display.Script({GetParam().back});
    // The log is tested before each GetMessageW, so the loop ends at the first paint and does not
    // wait for input after the single scripted step.
    while (rec.Of(WM_PAINT).empty() && GetMessageW(&msg, nullptr, 0, 0))
        DispatchMessageW(&msg);
    ASSERT_EQ(rec.Of(WM_PAINT).size(), 1u);
    EXPECT_EQ(rec.Of(WM_PAINT)[0].window, w);
}

// clang-format off
//                                   what         the user's return
const ComingBackRow kComingBack[] = {
    {"stylus",   Down(10, 40)},
    {"key",      KeyDown('X')},
    {"in_front", Step{InputEvent{InputKind::InFront}}},
    {"activate", Step{InputEvent{InputKind::Activate}}},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Events, ComingBack, ::testing::ValuesIn(kComingBack),
                         [](const auto& row) { return std::string(row.param.what); });

// The keys in `held` go down before `key` and are released after it.
struct AcceleratorRow {
    std::vector<uint32_t> held;
    uint32_t key;
    int command;  // 0: not translated
};

// The modifiers must match exactly: Ctrl with Q gives 40000, but Q alone and Ctrl with Shift and Q
// give nothing. B with Ctrl stands for a key the table does not have.
TEST_F(Queue, AcceleratorsOfTheCompiledTableNeedExactlyCtrl) {
    HACCEL table = LoadAcceleratorsW(module, MAKEINTRESOURCEW(2));
    ASSERT_NE(table, nullptr);
    Make(0, 26, 50, 50);
    const AcceleratorRow rows[] = {
        {{VK_CONTROL}, 'Q', 40000},       {{VK_CONTROL}, 'A', 40002}, {{}, 'Q', 0}, {{}, 'A', 0},
        {{VK_CONTROL, VK_SHIFT}, 'Q', 0}, {{VK_CONTROL}, 'B', 0},
    };
    for (const AcceleratorRow& row : rows) {
        rec.log.clear();
        for (uint32_t k : row.held)
            user::QueueInput(InputEvent{InputKind::KeyDown, 0, 0, k});
        user::QueueInput(InputEvent{InputKind::KeyDown, 0, 0, row.key});
        MSG msg;
        // The held keys' own WM_KEYDOWN messages pass through TranslateAcceleratorW too. A sum of
        // 1 therefore also shows that Ctrl by itself was not translated.
        int translated = 0;
        while (user::NextMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, true))
            translated += TranslateAcceleratorW(msg.hwnd, table, &msg);
        for (uint32_t k : row.held)
            user::QueueInput(InputEvent{InputKind::KeyUp, 0, 0, k});
        // Key state follows the messages taken from the queue, so the releases must be read out,
        // or Ctrl would still count as down in the next row. The GetKeyState check below guards
        // this.
        while (user::NextMessage(&msg, nullptr, WM_KEYUP, WM_KEYUP, true)) {
        }
        auto commands = rec.Of(WM_COMMAND);
        SCOPED_TRACE(testing::Message()
                     << "key " << char(row.key) << " with " << row.held.size() << " held");
        EXPECT_EQ(translated, row.command ? 1 : 0);
        ASSERT_EQ(commands.size(), row.command ? 1u : 0u);
        if (row.command) {
            // The high word 1 marks a WM_COMMAND that came from an accelerator and not from a menu
            // or a control.
            EXPECT_EQ(commands[0].wParam, MAKEWPARAM(row.command, 1));
        }
        EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
    }
    DestroyAcceleratorTable(table);
}

}  // namespace
}  // namespace qv::test
