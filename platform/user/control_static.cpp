// The static control: text (left, centred or right, with the '&' mnemonic unless
// SS_NOPREFIX), an icon (SS_ICON) or a bitmap (SS_BITMAP), and with SS_NOTIFY a tap that
// tells the parent (STN_CLICKED); such a static (a link) also takes the focus, shows it, and
// answers Enter and Space like a tap. Start reading at StaticProc.
#include <memory>

#include "controls.h"
#include "platform/res/res_internal.h"

namespace qv::user {

namespace {

struct Static : ControlState {
    HICON icon = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP loaded = nullptr;  // the bitmap the control loaded itself, deleted with it
};

DWORD TypeOf(HWND window) {
    return StyleOf(window) & SS_TYPEMASK;
}

SIZE ImageSize(const Static& s, DWORD type) {
    if (type == SS_ICON) {
        if (const res::IconImage* image = res::IconImageOf(s.icon))
            return SIZE{image->width, image->height};
    } else if (type == SS_BITMAP) {
        BITMAP info{};
        if (s.bitmap && GetObjectW(s.bitmap, sizeof info, &info))
            return SIZE{info.bmWidth, info.bmHeight};
    }
    return SIZE{};
}

// As on the platform, an image static takes the size of its image.
void FitToImage(HWND window, const Static& s) {
    SIZE size = ImageSize(s, TypeOf(window));
    if (size.cx > 0 && size.cy > 0)
        SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
}

// A template's title names the image: an ordinal (as a pointer, or in the dialog manager's
// form {0xFFFF, ordinal}), "#129", or a resource name.
LPCWSTR ImageName(LPCWSTR title, std::u16string& keep) {
    if (!title || IS_INTRESOURCE(title))
        return title;
    keep = title;
    if (keep.size() > 1 && keep[0] == u'\xFFFF')
        return MAKEINTRESOURCEW(keep[1]);
    if (keep.size() > 1 && keep[0] == u'#') {
        unsigned number = 0;
        for (size_t i = 1; i < keep.size() && keep[i] >= u'0' && keep[i] <= u'9'; ++i)
            number = number * 10 + (keep[i] - u'0');
        return MAKEINTRESOURCEW(number);
    }
    return keep.c_str();
}

LRESULT OnCreate(HWND window, const CREATESTRUCTW* create) {
    auto s = std::make_unique<Static>();
    DWORD type = TypeOf(window);
    if (type == SS_ICON || type == SS_BITMAP) {
        std::u16string keep;
        LPCWSTR name = ImageName(create->lpszName, keep);
        if (name && type == SS_ICON)
            s->icon = LoadIconW(create->hInstance, name);
        else if (name)
            s->bitmap = s->loaded = LoadBitmapW(create->hInstance, name);
    }
    Static* state = s.get();
    SetExtension(window, std::move(s));
    FitToImage(window, *state);
    return 0;
}

void DrawImage(HDC dc, const Static& s, DWORD type) {
    if (type == SS_ICON && s.icon) {
        DrawIcon(dc, 0, 0, s.icon);
    } else if (type == SS_BITMAP && s.bitmap) {
        SIZE size = ImageSize(s, type);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, s.bitmap);
        BitBlt(dc, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
}

UINT TextFormat(DWORD style) {
    UINT format = style & SS_NOPREFIX ? DT_NOPREFIX : 0;
    switch (style & SS_TYPEMASK) {
        case SS_CENTER:
            return format | DT_CENTER | DT_WORDBREAK;
        case SS_RIGHT:
            return format | DT_RIGHT | DT_WORDBREAK;
        case SS_LEFTNOWORDWRAP:
            return format | DT_SINGLELINE;
        default:
            return format | DT_LEFT | DT_WORDBREAK;
    }
}

LRESULT OnPaint(HWND window, const Static& s) {
    ControlPaint paint(window, s.font);
    RECT client = paint.client();
    DWORD style = StyleOf(window), type = style & SS_TYPEMASK;
    FillSolid(paint.dc(), client, kControlBack);
    if (type == SS_ICON || type == SS_BITMAP) {
        DrawImage(paint.dc(), s, type);
        return 0;
    }
    std::u16string text = WindowText(window);
    SetTextColor(paint.dc(), IsWindowEnabled(window) ? kControlText : kControlGrey);
    DrawTextW(paint.dc(), text.c_str(), static_cast<int>(text.size()), &client, TextFormat(style));
    if (GetFocus() == window)
        FocusFrame(paint.dc(), client);
    return 0;
}

// STM_SETIMAGE: the old image of that type back.
LRESULT OnSetImage(HWND window, Static& s, WPARAM type, LPARAM image) {
    LRESULT old = 0;
    if (type == IMAGE_ICON) {
        old = reinterpret_cast<LRESULT>(s.icon);
        s.icon = reinterpret_cast<HICON>(image);
    } else if (type == IMAGE_BITMAP) {
        old = reinterpret_cast<LRESULT>(s.bitmap);
        s.bitmap = reinterpret_cast<HBITMAP>(image);
        if (s.loaded && s.loaded != s.bitmap)
            s.loaded = nullptr;
    } else {
        return 0;
    }
    FitToImage(window, s);
    Redraw(window);
    return old;
}

LRESULT OnGetImage(const Static& s, WPARAM type) {
    if (type == IMAGE_ICON)
        return reinterpret_cast<LRESULT>(s.icon);
    if (type == IMAGE_BITMAP)
        return reinterpret_cast<LRESULT>(s.bitmap);
    return 0;
}

// A bitmap handed out by STM_SETIMAGE is its new owner's to delete.
LRESULT OnDestroy(Static& s) {
    if (s.loaded && s.loaded == s.bitmap)
        DeleteObject(s.loaded);
    s.loaded = s.bitmap = nullptr;
    return 0;
}

LRESULT OnLButtonDown(HWND window) {
    if (StyleOf(window) & SS_NOTIFY)
        NotifyParent(window, STN_CLICKED);
    return 0;
}

bool IsActivationKey(WPARAM key) {
    return key == VK_RETURN || key == VK_SPACE;
}

// Differs from the platform, where a static never has the keyboard: a tappable static asks
// the dialog for Enter and Space, so a link reached by Tab opens as a tap would open it.
LRESULT OnGetDlgCode(HWND window, LPARAM lParam) {
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    if ((StyleOf(window) & SS_NOTIFY) && message && message->message == WM_KEYDOWN &&
        IsActivationKey(message->wParam))
        return DLGC_STATIC | DLGC_WANTMESSAGE;
    return DLGC_STATIC;
}

LRESULT OnKeyDown(HWND window, WPARAM key) {
    if ((StyleOf(window) & SS_NOTIFY) && IsActivationKey(key))
        NotifyParent(window, STN_CLICKED);
    return 0;
}

LRESULT OnSetText(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT done = DefWindowProcW(window, message, wParam, lParam);
    Redraw(window);
    return done;
}

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        return OnCreate(window, reinterpret_cast<const CREATESTRUCTW*>(lParam));
    Static* s = Extension<Static>(window);
    if (!s)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_PAINT:
            return OnPaint(window, *s);
        case WM_DESTROY:
            return OnDestroy(*s);
        case WM_SETTEXT:
            return OnSetText(window, message, wParam, lParam);
        case WM_GETDLGCODE:
            return OnGetDlgCode(window, lParam);
        case WM_KEYDOWN:
            return OnKeyDown(window, wParam);
        case WM_LBUTTONDOWN:
            return OnLButtonDown(window);
        case STM_SETIMAGE:
            return OnSetImage(window, *s, wParam, lParam);
        case STM_GETIMAGE:
            return OnGetImage(*s, wParam);
        case STM_SETICON:
            return OnSetImage(window, *s, IMAGE_ICON, static_cast<LPARAM>(wParam));
        case STM_GETICON:
            return OnGetImage(*s, IMAGE_ICON);
        default:
            return ControlDefault(window, *s, message, wParam, lParam);
    }
}

}  // namespace

void RegisterStaticClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = StaticProc;
    windowClass.lpszClassName = kStaticClass;
    RegisterPlatformClass(windowClass);
}

}  // namespace qv::user
