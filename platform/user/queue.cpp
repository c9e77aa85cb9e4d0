// The message queue and its loop: posted and sent messages, input from the display turned
// into stylus and key messages, WM_PAINT and WM_TIMER made when nothing else is pending,
// WM_QUIT, and the idle step that presents the screen damage and waits for input.
// Start reading at GetMessageW.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "menu.h"
#include "platform/core/exits.h"
#include "platform/core/screen.h"
#include "window.h"

namespace qv::user {

namespace {

bool Matches(const MSG& msg, HWND window, UINT first, UINT last) {
    if (msg.message == WM_QUIT)
        return true;
    if ((first || last) && (msg.message < first || msg.message > last))
        return false;
    if (!window)
        return true;
    if (window == reinterpret_cast<HWND>(intptr_t{-1}))
        return msg.hwnd == nullptr;
    return msg.hwnd && IsAncestor(window, msg.hwnd);
}

void NoteKeyState(const MSG& msg) {
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_SYSKEYDOWN ||
        msg.message == WM_SYSKEYUP)
        S().keyDown[msg.wParam & 0xFF] = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
}

MSG Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{window, message, wParam, lParam, static_cast<DWORD>(Now()), S().stylus};
}

void PostInput(const MSG& msg) {
    auto& q = S().posted;
    if (msg.message == WM_MOUSEMOVE) {
        // The latest position replaces a queued move that no other input follows.
        for (auto it = q.rbegin(); it != q.rend(); ++it) {
            if (!it->input)
                continue;
            if (it->msg.message == WM_MOUSEMOVE) {
                it->msg = msg;
                return;
            }
            break;
        }
    }
    q.push_back(QueuedMessage{msg, true});
}

void PostStylus(HWND target, UINT message, WPARAM wParam) {
    Window* w = Win(target);
    if (!w)
        return;
    RECT r = ScreenRect(*w);
    PostInput(
        Message(target, message, wParam, MAKELPARAM(S().stylus.x - r.left, S().stylus.y - r.top)));
}

HWND StylusTarget() {
    if (Win(S().capture))
        return S().capture;
    if (Win(S().stylusOwner))
        return S().stylusOwner;
    HWND h = WindowFromPoint(S().stylus);
    Window* top = Win(h);
    while (top && top->parent)
        top = Win(top->parent);
    // A disabled top-level window (the owner of a modal dialog) takes no input.
    return top && !(top->style & WS_DISABLED) ? h : nullptr;
}

HWND KeyTarget(UINT key) {
    if (key == VK_F10)
        for (HWND h : S().topLevel)
            if (Window* w = Win(h); w && w->softKeys && IsShown(*w))
                return h;
    if (Win(S().focus))
        return S().focus;
    if (Win(S().active))
        return S().active;
    return Win(S().mainWindow) ? S().mainWindow : nullptr;
}

// Differs from the platform, whose handheld has no help key: F1, the desktop's help key,
// gives the help request of the focus window instead of a key-down. The record lives in the
// window manager's state until the next request.
void PostHelp(HWND target) {
    Window* w = Win(target);
    S().help =
        HELPINFO{sizeof(HELPINFO), HELPINFO_WINDOW, w->parent ? w->id : 0, target, 0, S().stylus};
    PostInput(Message(target, WM_HELP, 0, reinterpret_cast<LPARAM>(&S().help)));
}

bool IsPlatformWindow(const Window& window) {
    const Window* top = &window;
    while (top->parent && Win(top->parent))
        top = Win(top->parent);
    return top->windowClass && top->windowClass->platform;
}

bool NextPaint(MSG* message, HWND window) {
    for (HWND h : WindowsInZOrder()) {
        Window* w = Win(h);
        // As on the platform, only what shows is painted: a window covered since it was
        // invalidated (the main window under a dialog that fills the screen) gets no paint.
        if (w && IsShown(*w) && (!window || IsAncestor(window, h)) &&
            !(S().otherProgramInFront && !IsPlatformWindow(*w)) && TrimInvalidToVisible(*w)) {
            *message = Message(h, WM_PAINT, 0, 0);
            return true;
        }
    }
    return false;
}

bool NextTimer(MSG* message, HWND window, bool remove) {
    uint64_t now = Now();
    Timer* due = nullptr;
    for (Timer& t : S().timers)
        if (t.due <= now && (!due || t.due < due->due) &&
            (!window || (t.window && IsAncestor(window, t.window))))
            due = &t;
    if (!due)
        return false;
    *message = Message(due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc));
    if (remove)
        due->due = now + due->interval;
    return true;
}

int64_t UntilNextTimer() {
    if (S().timers.empty())
        return -1;
    uint64_t next = S().timers.front().due;
    for (const Timer& t : S().timers)
        next = std::min(next, t.due);
    uint64_t now = Now();
    return next > now ? static_cast<int64_t>(next - now) : 0;
}

void Present() {
    Screen* screen = CurrentScreen();
    Display* display = CurrentDisplay();
    if (screen && display && (screen->HasDamage() || screen->DrawnByDisplay())) {
        display->Present(screen->Image(), screen->Damage());
        screen->ClearDamage();
    }
}

}  // namespace

uint64_t Now() {
    if (Display* d = CurrentDisplay())
        return d->Now();
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool StylusIsDown() {
    return S().stylusDown;
}

void DropStylusUntilUp() {
    if (S().stylusDown)
        S().dropStylusUntilUp = true;
}

void OtherProgramInFront() {
    S().otherProgramInFront = true;
    if (Display* display = CurrentDisplay())
        display->StepAside();
}

void QueueInput(const InputEvent& event) {
    State& s = S();
    // The user is back at this program. (Not by typed text: the text of the key that started
    // the other program comes after its key-down.)
    if (event.kind == InputKind::StylusDown || event.kind == InputKind::KeyDown ||
        event.kind == InputKind::Activate || event.kind == InputKind::InFront)
        s.otherProgramInFront = false;
    switch (event.kind) {
        case InputKind::None:
            return;
        case InputKind::StylusDown:
            s.stylus = POINT{event.x, event.y};
            s.stylusDown = true;
            s.dropStylusUntilUp = false;
            s.stylusOwner = StylusTarget();
            PostStylus(s.stylusOwner, WM_LBUTTONDOWN, MK_LBUTTON);
            return;
        case InputKind::StylusMove:
            s.stylus = POINT{event.x, event.y};
            if (!s.dropStylusUntilUp)
                PostStylus(StylusTarget(), WM_MOUSEMOVE, s.stylusDown ? MK_LBUTTON : 0);
            return;
        case InputKind::StylusUp: {
            s.stylus = POINT{event.x, event.y};
            HWND target = StylusTarget();
            s.stylusDown = false;
            s.stylusOwner = nullptr;
            if (s.dropStylusUntilUp)
                s.dropStylusUntilUp = false;
            else
                PostStylus(target, WM_LBUTTONUP, 0);
            return;
        }
        case InputKind::Wheel:
            if (HWND target = KeyTarget(0))
                PostInput(Message(target, WM_MOUSEWHEEL,
                                  MAKEWPARAM(0, static_cast<WORD>(event.wheel * WHEEL_DELTA)),
                                  MAKELPARAM(event.x, event.y)));
            return;
        case InputKind::KeyDown:
        case InputKind::KeyUp: {
            bool down = event.kind == InputKind::KeyDown;
            if (event.key == VK_MENU)
                s.altHeld = down;
            if (event.key == VK_F1 && down) {
                if (HWND target = KeyTarget(event.key))
                    PostHelp(target);
                return;
            }
            // As on the platform, keys pressed with Alt held are system keys.
            bool system = s.altHeld || event.key == VK_MENU;
            if (HWND target = KeyTarget(event.key))
                PostInput(Message(
                    target,
                    system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP),
                    event.key, down ? 1 : LPARAM{0xC0000001}));
            return;
        }
        case InputKind::Char:
            if (HWND target = KeyTarget(0))
                PostInput(Message(target, WM_CHAR, event.ch, 1));
            return;
        case InputKind::Activate:
            // The request of another start: its window and the dialog open over it.
            if (HWND main = S().mainWindow)
                SetForegroundWindow(
                    reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(main) | uintptr_t{1}));
            return;
        case InputKind::InFront:
            return;
        case InputKind::Hover:
            // Only an open menu follows a pointer that hovers.
            if (!s.stylusDown && IsPopupMenu(s.capture)) {
                s.stylus = POINT{event.x, event.y};
                PostStylus(s.capture, WM_MOUSEMOVE, 0);
            }
            return;
        case InputKind::Close:
            // The desktop's close button closes what is in front: an open dialog goes as by
            // its own close (a sheet cancels), the main window only when none is open.
            if (HWND main = S().mainWindow)
                PostMessageW(LastActivePopup(main), WM_CLOSE, 0, 0);
            return;
        case InputKind::ScreenSize:
            ChangeScreenSize(event.x, event.y);
            return;
        case InputKind::Tree:
            if (!WriteWindowTree(event.detail))
                fprintf(stderr, "quorvex: cannot write the window tree '%s'\n",
                        event.detail.c_str());
            return;
        case InputKind::Ended:
            throw InputEnded{};
        case InputKind::Lost:
            throw DisplayLost{event.detail};
    }
}

bool NextMessage(MSG* message, HWND window, UINT first, UINT last, bool remove) {
    AssertTree();
    auto& q = S().posted;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!Matches(it->msg, window, first, last))
            continue;
        *message = it->msg;
        if (remove) {
            q.erase(it);
            NoteKeyState(*message);
        }
        return true;
    }
    bool all = !first && !last;
    if ((all || (first <= WM_PAINT && WM_PAINT <= last)) && NextPaint(message, window))
        return true;
    if ((all || (first <= WM_TIMER && WM_TIMER <= last)) && NextTimer(message, window, remove))
        return true;
    return false;
}

void WaitForInput(int64_t timeoutMs) {
    Present();
    Display* display = CurrentDisplay();
    if (!display)
        throw InputEnded{};
    int64_t timer = UntilNextTimer();
    if (timer >= 0 && (timeoutMs < 0 || timer < timeoutMs))
        timeoutMs = timer;
    QueueInput(display->WaitInput(timeoutMs));
}

void DropMessagesFor(HWND window) {
    auto& q = S().posted;
    q.erase(std::remove_if(q.begin(), q.end(),
                           [&](const QueuedMessage& m) { return m.msg.hwnd == window; }),
            q.end());
}

void DropTimersFor(HWND window) {
    auto& t = S().timers;
    t.erase(std::remove_if(t.begin(), t.end(),
                           [&](const Timer& timer) { return timer.window == window; }),
            t.end());
}

}  // namespace qv::user

using namespace qv;
using namespace qv::user;

BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last) {
    if (!message)
        return FALSE;
    while (!NextMessage(message, window, first, last, true))
        WaitForInput(-1);
    return message->message != WM_QUIT;
}

BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
    if (!message)
        return FALSE;
    bool take = remove & PM_REMOVE;
    if (NextMessage(message, window, first, last, take))
        return TRUE;
    // Nothing pending: what the display has now is taken in without waiting.
    WaitForInput(0);
    return NextMessage(message, window, first, last, take);
}

BOOL TranslateMessage(const MSG* message) {
    // Typed text arrives from the display as WM_CHAR already.
    return message != nullptr;
}

LRESULT DispatchMessageW(const MSG* message) {
    if (!message)
        return 0;
    if (message->message == WM_TIMER && message->lParam) {
        // Only a procedure that a live timer was set with is called.
        for (const Timer& t : S().timers)
            if (t.window == message->hwnd && t.id == message->wParam &&
                reinterpret_cast<LPARAM>(t.proc) == message->lParam) {
                t.proc(message->hwnd, WM_TIMER, t.id, static_cast<DWORD>(Now()));
                return 0;
            }
        return 0;
    }
    return Send(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !Win(window))
        return FALSE;
    S().posted.push_back(QueuedMessage{
        MSG{window, message, wParam, lParam, static_cast<DWORD>(Now()), S().stylus}, false});
    return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Send(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    S().posted.push_back(QueuedMessage{MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0,
                                           static_cast<DWORD>(Now()), S().stylus},
                                       false});
}

DWORD GetTickCount() {
    return static_cast<DWORD>(Now());
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (window && !Win(window))
        return 0;
    auto& timers = S().timers;
    auto same = std::find_if(timers.begin(), timers.end(),
                             [&](const Timer& t) { return t.window == window && t.id == id; });
    if (!window && same == timers.end())
        id = S().nextTimerId++;
    Timer timer{window, id, std::max<UINT>(1, elapse), Now() + std::max<UINT>(1, elapse), proc};
    if (same != timers.end())
        *same = timer;
    else
        timers.push_back(timer);
    return window ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    auto& timers = S().timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == timers.end())
        return FALSE;
    timers.erase(it);
    return TRUE;
}

SHORT GetKeyState(int virtualKey) {
    return S().keyDown[virtualKey & 0xFF] ? static_cast<SHORT>(0x8000) : SHORT{0};
}

SHORT GetAsyncKeyState(int virtualKey) {
    return GetKeyState(virtualKey);
}
