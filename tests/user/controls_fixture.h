// The controls' test bench: a full-screen parent window that records the notifications its
// controls send, the font pinned (DejaVu Sans, 11 pixels), controls made as its children,
// and scripted stylus and keyboard runs played through the queue as a user's input is.
#pragma once

#include <string>
#include <vector>

#include "tests/user/fixture.h"

namespace qv::test {

inline std::vector<Step> Tap(int x, int y) {
    return {Down(x, y), Up(x, y)};
}
inline std::vector<Step> Press(uint32_t key) {
    return {KeyDown(key), KeyUp(key)};
}
// A key with a modifier held (VK_SHIFT, VK_MENU, VK_CONTROL).
inline std::vector<Step> Chord(uint32_t modifier, uint32_t key) {
    return {KeyDown(modifier), KeyDown(key), KeyUp(key), KeyUp(modifier)};
}
inline std::vector<Step> TypeText(const std::u16string& text) {
    std::vector<Step> steps;
    for (char16_t c : text) {
        InputEvent e{InputKind::Char};
        e.ch = c;
        steps.push_back({e});
    }
    return steps;
}
inline std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline std::vector<Step> Times(int n, const std::vector<Step>& steps) {
    std::vector<Step> out;
    for (int i = 0; i < n; ++i)
        out = out + steps;
    return out;
}

inline HFONT PinnedFont() {
    LOGFONTW description{};
    description.lfHeight = -11;
    description.lfWeight = FW_NORMAL;
    std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), description.lfFaceName);
    return CreateFontIndirectW(&description);
}

class ControlTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        font = PinnedFont();
        ASSERT_NE(font, nullptr);
        parent = Make(0, 0, kWidth, kHeight, WS_VISIBLE, u"Parent");
        ASSERT_NE(parent, nullptr);
        Pump();
        rec.log.clear();
    }
    void TearDown() override {
        DeleteObject(font);
        UserTest::TearDown();
    }

    HWND Control(LPCWSTR className, LPCWSTR text, DWORD style, RECT r, int id = 100) {
        HWND control =
            CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, parent,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), module, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        Pump();
        return control;
    }

    // Plays the steps as input through the queue, handling everything each one causes.
    void Play(const std::vector<Step>& steps) {
        display.Script(steps);
        try {
            while (!display.ScriptDone()) {
                Pump();
                user::WaitForInput(-1);
            }
        } catch (const InputEnded&) {
            // A run that ends in time passing: the script is used up.
        }
        Pump();
    }
    // A tap at a point of a control's client area.
    void TapAt(HWND control, int x, int y) {
        POINT p{x, y};
        ClientToScreen(control, &p);
        Play(Tap(p.x, p.y));
    }
    POINT ScreenPoint(HWND control, int x, int y) {
        POINT p{x, y};
        ClientToScreen(control, &p);
        return p;
    }

    // The notification codes the control sent its parent in WM_COMMAND, in order.
    std::vector<WORD> Commands(HWND control) const {
        std::vector<WORD> codes;
        for (const Received& r : rec.Of(WM_COMMAND))
            if (reinterpret_cast<HWND>(r.lParam) == control)
                codes.push_back(HIWORD(r.wParam));
        return codes;
    }
    std::u16string Text(HWND window) const {
        WCHAR buffer[256];
        int n = GetWindowTextW(window, buffer, 256);
        return std::u16string(buffer, static_cast<size_t>(n));
    }
    RECT Client(HWND window) const {
        RECT r;
        GetClientRect(window, &r);
        return r;
    }
    RECT OnScreen(HWND window) const {
        RECT r;
        GetWindowRect(window, &r);
        return r;
    }
    // Whether any pixel of a screen rectangle has exactly that colour.
    bool AnyPixel(RECT r, uint32_t rgb) const {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (Pixel(x, y) == rgb)
                    return true;
        return false;
    }

    HFONT font = nullptr;
    HWND parent = nullptr;
};

}  // namespace qv::test
