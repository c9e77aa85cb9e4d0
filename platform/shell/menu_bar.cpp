// The menu bar: a topmost platform strip along the bottom of the screen with the buttons of
// a menu-bar resource drawn as text labels. Tapping a button sends its command to the
// owner; a drop-down button then opens its pop-up above itself. VK_F10, the desktop's menu
// key, presses the first button with a drop-down. Start reading at SHCreateMenuBar.
//
// Menu-bar resource (RCDATA), 16-bit words: menu id, button count, then per button: image,
// command, state, style, label string id, 0, drop-down index (NOMENU: none; else the
// position of a pop-up in the menu).
#include <string>
#include <vector>

#include "platform/api/shell.h"
#include "platform/core/screen.h"
#include "platform/res/res_internal.h"
#include "platform/user/dialog.h"
#include "platform/user/window_manager.h"

namespace {

constexpr WCHAR kClassName[] = u"QvMenuBar";
constexpr int kWordsPerButton = 7;
// Colours: background, the line along the top, labels, a pressed button.
constexpr COLORREF kBackground = RGB(48, 48, 48);
constexpr COLORREF kTopLine = RGB(112, 112, 112);
constexpr COLORREF kLabel = RGB(255, 255, 255);
constexpr COLORREF kPressed = RGB(0, 40, 130);

struct Button {
    UINT command = 0;
    WORD dropDown = NOMENU;
    std::u16string label;
};

struct MenuBar : qv::user::WindowExtension {
    HWND owner = nullptr;
    HMENU menu = nullptr;
    HFONT font = nullptr;
    std::vector<Button> buttons;
    int pressed = -1;  // the button under the stylus (or whose drop-down is open)
    ~MenuBar() override {
        DestroyMenu(menu);
        DeleteObject(font);
    }
};

// Buttons share the bar's width equally: with two, the first is the left soft key and the
// second the right one.
RECT ButtonRect(HWND bar, const MenuBar& state, int index) {
    RECT client;
    GetClientRect(bar, &client);
    int n = static_cast<int>(state.buttons.size());
    return RECT{client.right * index / n, 0, client.right * (index + 1) / n, client.bottom};
}

int ButtonAt(HWND bar, const MenuBar& state, LPARAM lParam) {
    POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    for (int i = 0; i < static_cast<int>(state.buttons.size()); ++i) {
        RECT r = ButtonRect(bar, state, i);
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return i;
    }
    return -1;
}

void SetPressed(HWND bar, MenuBar& state, int index) {
    if (state.pressed == index)
        return;
    state.pressed = index;
    InvalidateRect(bar, nullptr, TRUE);
}

void OnPaint(HWND bar, MenuBar& state) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(bar, &paint);
    RECT client;
    GetClientRect(bar, &client);
    qv::user::FillSolid(dc, client, kBackground);
    qv::user::FillSolid(dc, RECT{0, 0, client.right, 1}, kTopLine);
    HGDIOBJ oldFont = SelectObject(dc, state.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kLabel);
    for (int i = 0; i < static_cast<int>(state.buttons.size()); ++i) {
        RECT r = ButtonRect(bar, state, i);
        if (i == state.pressed)
            qv::user::FillSolid(dc, RECT{r.left, 1, r.right, r.bottom}, kPressed);
        const std::u16string& label = state.buttons[i].label;
        DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
    EndPaint(bar, &paint);
}

// Where a button's drop-down opens: on a handheld's screen along the bar's edge on the
// button's side; on a larger screen above the button's label, where the eye already is (the
// pop-up keeps itself on the screen).
POINT DropDownCorner(HWND bar, const MenuBar& state, int index, bool& right) {
    RECT r = ButtonRect(bar, state, index), window;
    GetWindowRect(bar, &window);
    right = index > 0 && index == static_cast<int>(state.buttons.size()) - 1;
    if (!qv::user::LargeScreen())
        return POINT{window.left + (right ? r.right : r.left), window.top};
    const std::u16string& label = state.buttons[index].label;
    SIZE size{};
    HDC dc = GetDC(bar);
    HGDIOBJ oldFont = SelectObject(dc, state.font);
    GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
    SelectObject(dc, oldFont);
    ReleaseDC(bar, dc);
    right = false;
    return POINT{window.left + (r.left + r.right - size.cx) / 2, window.top};
}

void Press(HWND bar, int index, bool fromKeyboard) {
    MenuBar* state = qv::user::Extension<MenuBar>(bar);
    if (!state || index < 0 || index >= static_cast<int>(state->buttons.size()))
        return;
    Button button = state->buttons[index];
    HWND owner = state->owner;
    if (button.dropDown == NOMENU) {
        // Posted: the owner may destroy the bar in answer (the OK button ends the program).
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(button.command, 0), 0);
        return;
    }
    SendMessageW(owner, WM_COMMAND, MAKEWPARAM(button.command, 0), 0);
    if ((state = qv::user::Extension<MenuBar>(bar)) == nullptr || !IsWindowVisible(bar))
        return;
    HMENU popup = GetSubMenu(state->menu, button.dropDown);
    if (!popup)
        return;
    bool right = false;
    POINT corner = DropDownCorner(bar, *state, index, right);
    SetPressed(bar, *state, index);
    if (fromKeyboard)
        qv::user::OpenNextMenuFromKeyboard();
    TrackPopupMenuEx(popup, TPM_BOTTOMALIGN | (right ? TPM_RIGHTALIGN : TPM_LEFTALIGN), corner.x,
                     corner.y, owner, nullptr);
    if ((state = qv::user::Extension<MenuBar>(bar)) != nullptr)
        SetPressed(bar, *state, -1);
}

void OnLButtonDown(HWND bar, MenuBar& state, LPARAM lParam) {
    SetPressed(bar, state, ButtonAt(bar, state, lParam));
}

void OnMouseMove(HWND bar, MenuBar& state, LPARAM lParam) {
    if (state.pressed >= 0 && ButtonAt(bar, state, lParam) != state.pressed)
        SetPressed(bar, state, -1);
}

void OnLButtonUp(HWND bar, MenuBar& state, LPARAM lParam) {
    int index = state.pressed;
    SetPressed(bar, state, -1);
    if (index >= 0 && ButtonAt(bar, state, lParam) == index)
        Press(bar, index, false);
}

void OnKeyDown(HWND bar, MenuBar& state, WPARAM key) {
    if (key != VK_F10)
        return;
    for (int i = 0; i < static_cast<int>(state.buttons.size()); ++i)
        if (state.buttons[i].dropDown != NOMENU)
            return Press(bar, i, true);
}

LRESULT CALLBACK MenuBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
    MenuBar* state = qv::user::Extension<MenuBar>(bar);
    if (!state)
        return DefWindowProcW(bar, message, wParam, lParam);
    // The bar of a window that a modal dialog has disabled takes no input either.
    bool input = message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP ||
                 message == WM_KEYDOWN;
    if (input && !IsWindowEnabled(state->owner))
        return 0;
    switch (message) {
        case WM_PAINT:
            OnPaint(bar, *state);
            return 0;
        case WM_LBUTTONDOWN:
            OnLButtonDown(bar, *state, lParam);
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(bar, *state, lParam);
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(bar, *state, lParam);
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(bar, *state, wParam);
            return 0;
        default:
            return DefWindowProcW(bar, message, wParam, lParam);
    }
}

HFONT LabelFont() {
    LOGFONTW font{};
    font.lfHeight = -11;
    font.lfWeight = FW_BOLD;
    font.lfQuality = CLEARTYPE_QUALITY;
    std::u16string face = u"DejaVu Sans";
    face.copy(font.lfFaceName, face.size());
    return CreateFontIndirectW(&font);
}

// Reads the buttons of the menu-bar resource; false when it is missing or cut short.
bool ReadButtons(HINSTANCE instance, UINT id, MenuBar& state, WORD& menuId) {
    std::span<const uint8_t> bytes = qv::res::Find(instance, RT_RCDATA, MAKEINTRESOURCEW(id));
    auto word = [&](size_t i) { return static_cast<WORD>(bytes[2 * i] | bytes[2 * i + 1] << 8); };
    if (bytes.size() < 4)
        return false;
    menuId = word(0);
    size_t count = word(1);
    if (bytes.size() < 2 * (2 + count * kWordsPerButton))
        return false;
    for (size_t b = 0; b < count; ++b) {
        size_t at = 2 + b * kWordsPerButton;
        Button button;
        button.command = word(at + 1);
        button.dropDown = word(at + 6);
        WCHAR label[64] = {};
        LoadStringW(instance, word(at + 4), label, 64);
        button.label = label;
        state.buttons.push_back(button);
    }
    return true;
}

}  // namespace

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    qv::Screen* screen = qv::CurrentScreen();
    if (!info || !IsWindow(info->hwndParent) || !screen)
        return FALSE;
    auto state = std::make_unique<MenuBar>();
    state->owner = info->hwndParent;
    if (!(info->dwFlags & SHCMBF_EMPTYBAR)) {
        WORD menuId = 0;
        if (!ReadButtons(info->hInstRes, info->nToolBarId, *state, menuId))
            return FALSE;
        state->menu = LoadMenuW(info->hInstRes, MAKEINTRESOURCEW(menuId));
    }
    state->font = LabelFont();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = MenuBarProc;
    windowClass.lpszClassName = kClassName;
    qv::user::RegisterPlatformClass(windowClass);
    // Made hidden, then shown once it has its state.
    RECT strip = qv::user::MenuBarStripRect(info->hwndParent);
    HWND bar = CreateWindowExW(WS_EX_TOPMOST, kClassName, nullptr, WS_POPUP, strip.left, strip.top,
                               strip.right - strip.left, strip.bottom - strip.top, info->hwndParent,
                               nullptr, info->hInstRes, nullptr);
    if (!bar)
        return FALSE;
    qv::user::SetExtension(bar, std::move(state));
    qv::user::SetSoftKeyWindow(bar);
    if (!(info->dwFlags & SHCMBF_HIDDEN))
        ShowWindow(bar, SW_SHOWNA);
    info->hwndMB = bar;
    return TRUE;
}
