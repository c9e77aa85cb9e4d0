// The spine of the system: AppState, start-up (WinMain, InitInstance), the main window's
// class and procedure with the handlers of the window's own messages, the full-screen
// transitions and the orderly exit. To understand everything else, start reading WinMain.
#include "shell/main_window.h"

#include <cstring>

#include "lens/captures.h"
#include "lens/lens.h"
#include "settings/settings.h"
#include "shell/commands.h"
#include "shell/desktop_keys.h"
#include "shell/stylus.h"

AppState appState;

namespace {

constexpr int kTextBufferSize = 100;  // title and class-name buffers, in characters
constexpr int kBarHeight = 26;        // task bar and menu bar strips, in pixels
constexpr LONG kFontHeight = -11;     // a character height of 11 pixels
constexpr WCHAR kFontFace[] = u"Tahoma";

// Fits the new main window above the menu bar.
void FitAboveMenuBar(HWND window) {
    RECT windowRect = {}, barRect = {};
    GetWindowRect(window, &windowRect);
    GetWindowRect(appState.menuBar, &barRect);
    LONG bottom = windowRect.bottom - (barRect.bottom - barRect.top);
    MoveWindow(window, windowRect.left, windowRect.top, windowRect.right - windowRect.left,
               bottom - windowRect.top, FALSE);
}

LRESULT OnCreate(HWND window) {
    SHMENUBARINFO menuBar;
    memset(&menuBar, 0, sizeof menuBar);
    menuBar.cbSize = sizeof menuBar;  // differs from the platform's 36 bytes: 64-bit handles
    menuBar.hwndParent = window;
    menuBar.nToolBarId = IDR_MENUBAR;
    menuBar.hInstRes = appState.instance;
    appState.menuBar = SHCreateMenuBar(&menuBar) ? menuBar.hwndMB : nullptr;

    appState.tapX = 0;
    appState.tapY = 0;

    memset(&appState.activateInfo, 0, sizeof appState.activateInfo);
    appState.activateInfo.cbSize = sizeof appState.activateInfo;  // not 12: 64-bit handles

    LOGFONTW font;
    memset(&font, 0, sizeof font);
    font.lfHeight = kFontHeight;
    font.lfWeight = FW_BOLD;
    font.lfQuality = CLEARTYPE_QUALITY;
    memcpy(font.lfFaceName, kFontFace, sizeof kFontFace);
    appState.boldFont = CreateFontIndirectW(&font);
    font.lfUnderline = 1;
    appState.linkFont = CreateFontIndirectW(&font);
    return 0;
}

LRESULT OnDestroy() {
    ShutDown(true);
    return 0;
}

LRESULT OnActivate(HWND window, WPARAM wParam, LPARAM lParam) {
    SHHandleWMActivate(window, wParam, lParam, &appState.activateInfo, 0);
    return 0;
}

LRESULT OnSettingChange(HWND window, WPARAM wParam, LPARAM lParam) {
    SHHandleWMSettingChange(window, wParam, lParam, &appState.activateInfo);
    return 0;
}

LRESULT OnPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    EnterFullScreen();
    PaintBackground(dc);
    NoteLensRepaint(paint.rcPaint);
    EndPaint(window, &paint);
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
    HDC screen = GetDC(nullptr);
    appState.screenWidth = GetDeviceCaps(screen, HORZRES);
    appState.screenHeight = GetDeviceCaps(screen, VERTRES);
    TakeBackgroundCapture(screen);
    ReleaseDC(nullptr, screen);

    if (!InitInstance(instance, showCommand))
        return 0;
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDA_ACCELERATORS));
    HACCEL desktopKeys = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDA_DESKTOP_KEYS));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        if (!TranslateAcceleratorW(message.hwnd, accelerators, &message) &&
            !TranslateAcceleratorW(message.hwnd, desktopKeys, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    StorePendingChanges();
    return static_cast<int>(message.wParam);
}

BOOL InitInstance(HINSTANCE instance, int showCommand) {
    appState.instance = instance;
    appState.contextMenu = LoadMenuW(instance, MAKEINTRESOURCEW(IDM_CONTEXT));
    LoadSettings();
    LoadInvert();
    SHInitExtraControls();

    WCHAR title[kTextBufferSize] = {};
    WCHAR className[kTextBufferSize] = {};
    LoadStringW(instance, IDS_TITLE, title, kTextBufferSize);
    LoadStringW(instance, IDS_CLASS, className, kTextBufferSize);

    // One instance: a running one (both class and title match) comes to the front, with its
    // owned windows (the handle's lowest bit set), and this start ends.
    HWND running = FindWindowW(className, title);
    if (running) {
        SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(running) | 1));
        return FALSE;
    }

    if (!RegisterMainWindowClass(instance, className))
        return FALSE;
    HWND window =
        CreateWindowExW(0, className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!window)
        return FALSE;
    appState.mainWindow = window;
    if (appState.menuBar)
        FitAboveMenuBar(window);
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    return TRUE;
}

ATOM RegisterMainWindowClass(HINSTANCE instance, LPCWSTR className) {
    WNDCLASSW windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_QUORVEX));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = className;
    return RegisterClassW(&windowClass);
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(window);
        case WM_DESTROY:
            return OnDestroy();
        case WM_ACTIVATE:
            return OnActivate(window, wParam, lParam);
        case WM_PAINT:
            return OnPaint(window);
        case WM_SETTINGCHANGE:
            return OnSettingChange(window, wParam, lParam);
        case WM_HELP:
            return OnHelp(window);
        case WM_KEYDOWN:
            return OnKeyDown(window, wParam, lParam);
        case WM_COMMAND:
            return OnCommand(window, wParam, lParam);
        case WM_MOUSEMOVE:
            return OnMouseMove(window, wParam, lParam);
        case WM_LBUTTONDOWN:
            return OnLButtonDown(window, wParam, lParam);
        case WM_LBUTTONUP:
            return OnLButtonUp(window, wParam, lParam);
        // Our own desktop additions.
        case WM_MOUSEWHEEL:
            return OnMouseWheel(window, wParam, lParam);
        case WM_TIMER:
            return OnTimer(window, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void EnterFullScreen() {
    SHFullScreen(appState.mainWindow, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
    MoveWindow(appState.mainWindow, 0, 0, appState.screenWidth, appState.screenHeight, TRUE);
}

void LeaveFullScreen() {
    if (!appState.mainWindow)
        return;
    RECT rect = {};
    GetWindowRect(appState.mainWindow, &rect);
    SHFullScreen(appState.mainWindow, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON);
    ShowWindow(appState.menuBar, SW_SHOW);
    // Width and height are the right edge and the bottom edge less two strips, as intended:
    // from full screen this frees the task bar strip at the top and the menu bar's below.
    MoveWindow(appState.mainWindow, rect.left, rect.top + kBarHeight, rect.right,
               rect.bottom - 2 * kBarHeight, TRUE);
}

void ShutDown(bool destroyMenuBar) {
    ReleaseBackgroundCapture();
    ReleaseForegroundCapture();
    LeaveFullScreen();
    if (destroyMenuBar)
        DestroyWindow(appState.menuBar);
    PostQuitMessage(0);
}
