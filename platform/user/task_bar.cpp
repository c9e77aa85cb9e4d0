// The shell's task bar: a topmost platform strip along the top of the screen showing the
// main window's title, or, while a dialog is active, that dialog's caption: its title and,
// for a dialog with WS_EX_CAPTIONOKBTN, the OK button at the right, whose tap sends the
// dialog WM_COMMAND IDOK. It exists from start-up but is not drawn then (the screen still
// shows what the user had there); it paints when the shell shows it again after a hide, or
// when the caption it should show changes.
#include "platform/core/screen.h"
#include "platform/user/dialog.h"
#include "window.h"

namespace qv::user {

namespace {

constexpr WCHAR kClassName[] = u"QvTaskBar";
constexpr WCHAR kOkLabel[] = u"ok";
constexpr COLORREF kBackground = RGB(64, 64, 64);
constexpr COLORREF kTitle = RGB(255, 255, 255);
constexpr COLORREF kOkFrame = RGB(255, 255, 255);
constexpr COLORREF kOkPressed = RGB(0, 40, 130);
// Pixels at the handheld's 96 dpi, scaled to the screen's resolution.
constexpr int kTitleIndent = 6;
constexpr int kOkWidth = 32;
constexpr int kOkMargin = 3;

// What the bar shows: the active dialog (none: the main window's title) and its OK button.
struct Caption {
    HWND dialog = nullptr;
    std::u16string title;
    bool okButton = false;
    bool operator==(const Caption&) const = default;
};

struct TaskBarState : WindowExtension {
    Caption shown;
    bool pressed = false;
    bool shownForDialog = false;  // hidden by full screen, shown while a dialog is active
};

Caption WantedCaption() {
    Caption caption;
    HWND active = GetActiveWindow();
    Window* w = Win(active);
    if (!w || !DialogOf(active))
        return caption;
    caption.dialog = active;
    caption.title = w->text;
    caption.okButton = w->exStyle & WS_EX_CAPTIONOKBTN;
    return caption;
}

RECT OkRect(HWND bar) {
    RECT client;
    GetClientRect(bar, &client);
    const int width = ScaleToScreen(kOkWidth), margin = ScaleToScreen(kOkMargin);
    return RECT{client.right - width - margin, margin, client.right - margin,
                client.bottom - margin};
}

bool InOk(HWND bar, LPARAM lParam) {
    RECT r = OkRect(bar);
    int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void DrawText(HDC dc, const std::u16string& text, RECT r, UINT format) {
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              format | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void OnPaint(HWND window, TaskBarState& bar) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    FillSolid(dc, client, kBackground);
    bar.shown = WantedCaption();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kTitle);
    const int indent = ScaleToScreen(kTitleIndent);
    RECT title{indent, 0, client.right - indent, client.bottom};
    if (bar.shown.dialog) {
        if (bar.shown.okButton) {
            RECT ok = OkRect(window);
            title.right = ok.left - indent;
            FillSolid(dc, ok, kOkFrame);
            FillSolid(dc, RECT{ok.left + 1, ok.top + 1, ok.right - 1, ok.bottom - 1},
                      bar.pressed ? kOkPressed : kBackground);
            DrawText(dc, kOkLabel, ok, DT_CENTER);
        }
        DrawText(dc, bar.shown.title, title, DT_LEFT);
    } else if (Window* main = Win(MainWindow())) {
        DrawText(dc, main->text, title, DT_LEFT);
    }
    EndPaint(window, &paint);
}

void SetPressed(HWND window, TaskBarState& bar, bool pressed) {
    if (bar.pressed == pressed)
        return;
    bar.pressed = pressed;
    RECT ok = OkRect(window);
    InvalidateRect(window, &ok, TRUE);
}

void OnLButtonDown(HWND window, TaskBarState& bar, LPARAM lParam) {
    SetPressed(window, bar, bar.shown.okButton && InOk(window, lParam));
}

void OnLButtonUp(HWND window, TaskBarState& bar, LPARAM lParam) {
    bool press = bar.pressed && InOk(window, lParam);
    SetPressed(window, bar, false);
    if (press && Win(bar.shown.dialog))
        PostMessageW(bar.shown.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

LRESULT CALLBACK TaskBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TaskBarState* bar = Extension<TaskBarState>(window);
    if (!bar)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_PAINT:
            OnPaint(window, *bar);
            return 0;
        case WM_LBUTTONDOWN:
            OnLButtonDown(window, *bar, lParam);
            return 0;
        case WM_MOUSEMOVE:
            if (bar->pressed && !InOk(window, lParam))
                SetPressed(window, *bar, false);
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(window, *bar, lParam);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int TaskBarHeight() {
    return ScaleToScreen(kTaskBarHeight);
}

int MenuBarHeight() {
    return ScaleToScreen(kMenuBarHeight);
}

void SetupTaskBar() {
    Screen* screen = CurrentScreen();
    if (!screen)
        return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = TaskBarProc;
    windowClass.lpszClassName = kClassName;
    RegisterPlatformClass(windowClass);
    HWND bar =
        CreateWindowExW(WS_EX_TOPMOST, kClassName, nullptr, WS_POPUP | WS_VISIBLE, 0, 0,
                        screen->Width(), TaskBarHeight(), nullptr, nullptr, nullptr, nullptr);
    S().taskBar = bar;
    SetExtension(bar, std::make_unique<TaskBarState>());
    // Shown but not drawn: the strip keeps the captured screen until the shell shows it.
    if (Window* w = Win(bar))
        ClearInvalid(*w);
}

// A dialog with a caption shows it even over a full-screen window, as the shell does when
// another window comes to the front; the strip hides again when that window is back.
void RefreshTaskBar() {
    HWND window = TaskBar();
    TaskBarState* bar = Extension<TaskBarState>(window);
    if (!bar)
        return;
    Caption wanted = WantedCaption();
    // Along the top of a card, or of the screen.
    RECT strip = CaptionStripRect(wanted.dialog);
    MoveWindow(window, strip.left, strip.top, strip.right - strip.left, strip.bottom - strip.top,
               TRUE);
    if (IsCard(wanted.dialog))
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Window* dialog = Win(wanted.dialog);
    bool captioned = dialog && (dialog->style & WS_CAPTION) == WS_CAPTION;
    if (captioned && !IsWindowVisible(window)) {
        bar->shownForDialog = true;
        ShowWindow(window, SW_SHOWNA);
    } else if (!wanted.dialog && bar->shownForDialog) {
        bar->shownForDialog = false;
        ShowWindow(window, SW_HIDE);
    }
    if ((bar = Extension<TaskBarState>(window)) != nullptr && !(bar->shown == wanted))
        InvalidateRect(window, nullptr, TRUE);
    ShowDisplayFullScreen();
}

}  // namespace qv::user
