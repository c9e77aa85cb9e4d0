// The shell's task bar: a topmost platform strip along the top of the screen showing the
// main window's title. It exists from start-up but is not drawn then (the screen still
// shows what the user had there); it paints when the shell shows it again after a hide.
#include "platform/core/screen.h"
#include "window.h"

namespace qv::user {

namespace {

constexpr WCHAR kClassName[] = u"QvTaskBar";
constexpr COLORREF kBackground = RGB(64, 64, 64);
constexpr COLORREF kTitle = RGB(255, 255, 255);
constexpr int kTitleIndent = 6;

void OnPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    FillSolid(dc, client, kBackground);
    if (Window* main = Win(MainWindow())) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kTitle);
        RECT r{kTitleIndent, 0, client.right - kTitleIndent, client.bottom};
        DrawTextW(dc, main->text.c_str(), static_cast<int>(main->text.size()), &r,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    EndPaint(window, &paint);
}

LRESULT CALLBACK TaskBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        OnPaint(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void SetupTaskBar() {
    Screen* screen = CurrentScreen();
    if (!screen)
        return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = TaskBarProc;
    windowClass.lpszClassName = kClassName;
    RegisterPlatformClass(windowClass);
    HWND bar = CreateWindowExW(WS_EX_TOPMOST, kClassName, nullptr, WS_POPUP | WS_VISIBLE, 0, 0,
                               screen->Width(), kTaskBarHeight, nullptr, nullptr, nullptr, nullptr);
    S().taskBar = bar;
    // Shown but not drawn: the strip keeps the captured screen until the shell shows it.
    if (Window* w = Win(bar))
        ClearInvalid(*w);
}

}  // namespace qv::user
