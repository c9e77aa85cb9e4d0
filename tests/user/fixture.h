// The window manager's test bench: a scripted display with a virtual clock that counts
// what it presents, a small device screen with a known pattern, the program's compiled
// resources as its module, and a window procedure that records what it receives.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/api/platform.h"
#include "platform/core/exits.h"
#include "platform/core/handles.h"
#include "platform/core/screen.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/res/res_internal.h"
#include "platform/user/user_internal.h"
#include "platform/user/window_manager.h"
#include "tests/support/picture.h"

namespace qv::test {

// One step of a script: an input event, or virtual time passing.
struct Step {
    InputEvent event;
    // Zero marks the step as input. With any other value WaitInput lets the time pass and never
    // looks at the event.
    uint64_t waitMs = 0;
};

inline Step Down(int x, int y) {
    return {InputEvent{InputKind::StylusDown, x, y}};
}
inline Step Move(int x, int y) {
    return {InputEvent{InputKind::StylusMove, x, y}};
}
inline Step Up(int x, int y) {
    return {InputEvent{InputKind::StylusUp, x, y}};
}
inline Step KeyDown(uint32_t key) {
    return {InputEvent{InputKind::KeyDown, 0, 0, key}};
}
inline Step KeyUp(uint32_t key) {
    return {InputEvent{InputKind::KeyUp, 0, 0, key}};
}
// Wait(0) is no pause: a step with waitMs 0 counts as input, so WaitInput would hand out its empty
// event at once.
inline Step Wait(uint64_t ms) {
    return {InputEvent{}, ms};
}

class FakeDisplay : public Display {
public:
    FakeDisplay(int width, int height) : width_(width), height_(height) {
        pixman_region32_init(&presented);
    }
    ~FakeDisplay() override { pixman_region32_fini(&presented); }

    // Appends, so steps from an earlier call that are still waiting are played first.
    void Script(std::vector<Step> steps) {
        script_.insert(script_.end(), steps.begin(), steps.end());
    }
    bool ScriptDone() const { return script_.empty(); }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Capture(pixman_image_t*, std::string&) override { return true; }
    // The damage of successive calls is merged into one region that nothing here empties, so it
    // covers everything presented since construction. The const_cast only satisfies pixman's
    // signature; the union reads its source without changing it.
    void Present(pixman_image_t*, const pixman_region32_t* damage) override {
        ++presents;
        pixman_region32_union(&presented, &presented, const_cast<pixman_region32_t*>(damage));
    }
    // Plays the script against the virtual clock without really sleeping. With Wait(500) next and
    // the clock at 1000, a timeout of 200 moves the clock to 1200, leaves 300 in the step and
    // returns an empty event. A following timeout of 400 uses up those 300, moves the clock to
    // 1500 and goes on to the next step with 100 left.
    InputEvent WaitInput(int64_t timeoutMs) override {
        ++waits;
        while (!script_.empty()) {
            Step& step = script_.front();
            if (step.waitMs == 0) {
                InputEvent e = step.event;
                script_.pop_front();
                return e;
            }
            // A negative timeout means no limit and has to be ruled out before the cast, which
            // would turn it into a huge number. A timeout equal to the wait does not stop here:
            // the wait is used up and an input step right behind it is returned by the same call.
            if (timeoutMs >= 0 && static_cast<uint64_t>(timeoutMs) < step.waitMs) {
                now_ += static_cast<uint64_t>(timeoutMs);
                step.waitMs -= static_cast<uint64_t>(timeoutMs);
                return InputEvent{};
            }
            now_ += step.waitMs;
            if (timeoutMs >= 0)
                timeoutMs -= static_cast<int64_t>(step.waitMs);
            script_.pop_front();
        }
        // An empty script ends the input whatever the timeout, and the clock does not advance by
        // what is left of it.
        return InputEvent{InputKind::Ended};
    }
    // Time moves only inside WaitInput, so code that reads the clock between two waits sees the
    // same value.
    uint64_t Now() const override { return now_; }
    int Dpi() const override { return dpi; }
    void AnnounceMainWindow(const std::string& c, const std::string& t) override {
        announced = c + "/" + t;
    }
    void WithdrawMainWindow() override { announced.clear(); }
    void SetFullScreen(bool on) override { fullScreenCalls.push_back(on); }
    // Both strings must match exactly; otherwise the caller gets a default PeerWindow.
    PeerWindow FindPeer(const std::string& c, const std::string& t) override {
        return c == peerClass && t == peerTitle ? PeerWindow{peerId} : PeerWindow{};
    }
    bool ActivatePeer(PeerWindow peer) override {
        activated.push_back(peer.id);
        return true;
    }

    int presents = 0;
    int waits = 0;
    int dpi = 96;
    pixman_region32_t presented;
    std::string announced;
    std::vector<bool> fullScreenCalls;
    std::string peerClass, peerTitle;
    uint64_t peerId = 0;
    std::vector<uint64_t> activated;

private:
    int width_, height_;
    uint64_t now_ = 1000;
    std::deque<Step> script_;
};

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    // Kept as a bare value: where a message passes a pointer, what it points to may be gone by the
    // time a test reads the log.
    LPARAM lParam;
};

// The recording procedure's log and behaviour, one per test.
struct Recorder {
    std::vector<Received> log;
    // A COLORREF holds red in its low byte, so convert it with UserTest::Rgb before comparing it
    // with screen pixels.
    COLORREF paintColor = RGB(0, 200, 0);
    std::vector<RECT> paintRects;
    // Zero means "not handled" and lets RecordingProc carry on, so a hook cannot itself answer a
    // message with zero.
    std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> hook;  // optional: answers first

    // With 0 every message is listed, which means WM_NULL, itself 0, cannot be filtered for.
    std::vector<UINT> Messages(UINT only = 0) const {
        std::vector<UINT> out;
        for (const Received& r : log)
            if (!only || r.message == only)
                out.push_back(r.message);
        return out;
    }
    std::vector<Received> Of(UINT message) const {
        std::vector<Received> out;
        for (const Received& r : log)
            if (r.message == message)
                out.push_back(r);
        return out;
    }
};

// RecordingProc dereferences this unchecked, so it must be set for as long as windows of that
// class can receive messages.
inline Recorder* recorder = nullptr;

// Paints the whole client area in the recorder's colour and logs every message.
inline LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Logged before the hook runs, so messages the hook answers are in the log too.
    recorder->log.push_back({window, message, wParam, lParam});
    if (recorder->hook)
        if (LRESULT r = recorder->hook(window, message, wParam, lParam))
            return r;
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint validates the update region; without it WM_PAINT would keep coming back and a
        // message loop such as Pump would not run dry.
        HDC dc = BeginPaint(window, &paint);
        recorder->paintRects.push_back(paint.rcPaint);
        RECT client;
        GetClientRect(window, &client);
        HBRUSH brush = CreateSolidBrush(recorder->paintColor);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr uint32_t kDesktop = 0x00336699;  // the pattern's colour where no window is

// The window manager over `display` and `screen`, the screen in the desktop's colour
// (kDesktop), with the program's resources as the module, which it returns.
inline HINSTANCE StartWindowManager(Display& display, Screen& screen) {
    // pixman's colour channels have 16 bits, so each byte of kDesktop is doubled: 0x33 becomes
    // 0x3333.
    pixman_color_t c{0x3333, 0x6666, 0x9999, 0xFFFF};
    pixman_image_t* fill = pixman_image_create_solid_fill(&c);
    pixman_image_composite32(PIXMAN_OP_SRC, fill, nullptr, screen.Image(), 0, 0, 0, 0, 0, 0,
                             screen.Width(), screen.Height());
    pixman_image_unref(fill);
    SetCurrentScreen(&screen);
    SetCurrentDisplay(&display);
    HINSTANCE module = res::RegisterModule(qv_resource_data, qv_resource_size);
    user::Startup();
    return module;
}

// Everything the window manager, the resources and GDI hold, gone again.
inline void EndWindowManager() {
    // The resets run while the display and screen are still set; those two pointers are cleared
    // last.
    user::ResetState();
    res::ResetState();
    gdi::ResetState();
    Handles().Clear();
    SetCurrentDisplay(nullptr);
    SetCurrentScreen(nullptr);
}

class UserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any window can exist, as RecordingProc needs it from the first message on.
        recorder = &rec;
        screen = std::make_unique<Screen>(kWidth, kHeight);
        module = StartWindowManager(display, *screen);
        WNDCLASSW wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = u"Recorder";
        ASSERT_NE(RegisterClassW(&wc), 0);
    }
    void TearDown() override {
        // Windows go first and the recorder after them, so a message sent during the teardown
        // still finds its log.
        EndWindowManager();
        recorder = nullptr;
    }

    HWND Make(int x, int y, int w, int h, DWORD style = WS_VISIBLE, LPCWSTR title = u"Window") {
        return CreateWindowExW(0, u"Recorder", title, style, x, y, w, h, nullptr, nullptr, module,
                               nullptr);
    }
    // Handles everything pending without waiting for input.
    void Pump() {
        MSG msg;
        // WM_QUIT ends the loop and is taken from the queue without being dispatched.
        while (user::NextMessage(&msg, nullptr, 0, 0, true) && msg.message != WM_QUIT)
            DispatchMessageW(&msg);
    }
    uint32_t Pixel(int x, int y) const {
        auto* bits = reinterpret_cast<uint32_t*>(pixman_image_get_data(screen->Image()));
        // Indexing by kWidth relies on 32-bit pixels in rows without padding. The mask drops the
        // top byte, so results compare directly with 0x00RRGGBB values such as kDesktop.
        return bits[y * kWidth + x] & 0x00FFFFFF;
    }
    // Swaps red and blue: RGB(0x10, 0x20, 0x30) is stored as 0x302010 and comes out as 0x102030.
    static uint32_t Rgb(COLORREF c) {
        return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
    }
    // Whether every pixel of the rectangle has that colour (the picture kit's message).
    ::testing::AssertionResult AllPixels(RECT r, uint32_t rgb) const {
        // Right and bottom are exclusive: RECT{40, 50, 200, 140} compares 160 by 90 pixels.
        const int w = r.right - r.left, h = r.bottom - r.top;
        return SamePicture("area", Picture(w, h, rgb),
                           PictureOf(screen->Image(), r.left, r.top, w, h));
    }

    FakeDisplay display{kWidth, kHeight};
    std::unique_ptr<Screen> screen;
    HINSTANCE module = nullptr;
    Recorder rec;
};

}  // namespace qv::test
