// What the lens tests share: a temporary folder, the whole program started in-process over a
// 240 x 320 headless pattern screen (the real WinMain until it waits) with a loop of its own,
// and the pixel rule of a lens move (shape, enlargement, erase, outline) written from the
// lens's rules, not from its code.
#pragma once

#include <gtest/gtest.h>
#include <pixman.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lens/captures.h"
#include "lens/lens.h"
#include "platform/core/exits.h"
#include "platform/core/handles.h"
#include "platform/display/headless/headless_display.h"
#include "platform/host/host.h"
#include "shell/main_window.h"
#include "tests/support/in_process.h"
#include "tests/support/picture.h"
#include "tests/support/temp_dir.h"

namespace lenstest {

constexpr int kWidth = 240;
constexpr int kHeight = 320;

using qv::test::TempDir;

using Pixels = qv::test::Picture;

inline Pixels PixelsOf(pixman_image_t* image) {
    return qv::test::PictureOf(image);
}

// The frozen screen: the headless display's generated pattern.
inline Pixels FrozenScreen() {
    Pixels out(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out.At(x, y) = qv::headless::PatternPixel(x, y) & 0xFFFFFF;
    return out;
}

inline uint32_t At(const Pixels& p, int x, int y) {
    return p.At(x, y);
}

// The screens are equal in rows 0..rows-1 (the picture kit's message and error images).
inline ::testing::AssertionResult SameScreen(const std::string& name, const Pixels& expected,
                                             const Pixels& actual, int rows = kHeight) {
    return qv::test::SamePicture(name, qv::test::Crop(expected, 0, 0, kWidth, rows),
                                 qv::test::Crop(actual, 0, 0, kWidth, rows));
}

// Live platform objects of every kind, to prove that a step gave back what it made.
inline std::array<size_t, static_cast<size_t>(qv::Kind::Count)> LiveCounts() {
    std::array<size_t, static_cast<size_t>(qv::Kind::Count)> counts{};
    for (size_t k = 0; k < counts.size(); ++k)
        counts[k] = qv::Handles().Live(static_cast<qv::Kind>(k));
    return counts;
}

// The whole program in-process: the platform over a 240 x 320 pattern and the real WinMain
// run until it waits for input, then the menu bar hidden so that every pixel of the screen
// is the main window's. The test's script is fed after that: Pump runs the program's
// message loop over it until the program quits or the script ends.
class Program {
public:
    explicit Program(const std::string& script = "", const std::string& configDir = "")
        : session_(qv::test::HeadlessOptions(kWidth, kHeight,
                                             configDir.empty() ? config_.path() : configDir)) {
        appState = AppState{};
        if (!session_.ok())
            return;
        started_ = qv::test::StartWinMain(session_);
        if (!started_)
            return;
        ShowWindow(appState.menuBar, SW_HIDE);
        Settle();
        std::vector<qv::headless::ScriptLine> lines;
        std::string error;
        started_ = qv::headless::ParseScript(script, "script", lines, error);
        EXPECT_TRUE(started_) << error;
        session_.Display()->AppendScript(lines);
    }
    ~Program() { appState = AppState{}; }

    bool ok() const { return session_.ok() && started_; }
    const std::string& error() const { return session_.error(); }
    Pixels Screen() const { return PixelsOf(session_.Screen()); }

    // Handles every pending message; with no script left there is no input to wait for.
    void Settle() {
        try {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT)
                    return;
                ++dispatched[message.message];
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        } catch (const qv::InputEnded&) {
        }
    }

    // The program's loop: returns true when it quit, false when the script ran out first.
    // Every command that reached the main window is recorded.
    bool Pump() {
        try {
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0)) {
                if (message.message == WM_COMMAND && message.hwnd == appState.mainWindow)
                    commands.push_back(LOWORD(message.wParam));
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            return true;
        } catch (const qv::InputEnded&) {
            return false;
        }
    }

    std::vector<WORD> commands;
    std::map<UINT, int> dispatched;  // by Settle, per message

private:
    TempDir config_{"qv-lens"};
    qv::host::HeadlessSession session_;
    bool started_ = false;
};

// ---- The rules, written here from their statement and not from the code under test ----

// trunc: a double to a 32-bit integer toward zero.
inline int32_t Trunc(double v) {
    return static_cast<int32_t>(v);
}

// Whether pixel (x, y) lies in the lens shape, row by row (or column by column) as the shape
// rules state them: a half-open run of columns per row for the triangle, the diamond and a
// wide ellipse, of rows per column for a tall one; the inclusive rectangle for any other shape.
class ShapeMask {
public:
    ShapeMask(int32_t shape, const LensRect& lens) : inside_(kWidth * kHeight, false) {
        const int32_t l = lens.left, t = lens.top, r = lens.right, b = lens.bottom;
        const double L = l, R = r, W = double(r - l);
        if (shape == LensShape::Triangle) {
            const double H = double(b - t);
            if (H == 0.0 || W == 0.0)
                return;
            for (int32_t y = t; y < b; ++y) {
                const double h = (W - double(y - t) * (W / H)) * 0.5;
                Row(y, Trunc(L + h + 1.0), Trunc(R - h - 1.0));
            }
        } else if (shape == LensShape::Diamond) {
            const int32_t half = (b - t) / 2;
            if (half == 0 || W == 0.0)
                return;
            const double k = W / double(half);
            for (int32_t y = t; y < t + half; ++y) {
                const double h = (W - double(y - t) * k) * 0.5;
                Row(y, Trunc(L + h + 1.0), Trunc(R - h - 1.0));
            }
            for (int32_t y = t + half; y <= b - 2; ++y) {
                const double h = (W - double(Trunc(W - double(y - t - half) * k))) * 0.5;
                Row(y, Trunc(h + L + 1.0), Trunc(R - h - 1.0));
            }
        } else if (shape == LensShape::Ellipse) {
            const int32_t a = (r - l) / 2, c = (b - t) / 2;
            if (a == 0 || c == 0)
                return;
            // The offset from the centre runs from the half-axis down by one per row (column).
            const auto extent = [](int32_t u, int32_t along, int32_t across) {
                const double q = double(u) * double(u) / double(along * along);
                return Trunc(std::sqrt((1.0 - q) * double(across) * double(across)));
            };
            if (a > c) {
                for (int32_t y = t; y < b; ++y) {
                    const int32_t n = extent(c - (y - t), c, a);
                    Row(y, l + a - n, r - a + n);
                }
            } else {
                for (int32_t x = l; x < r; ++x) {
                    const int32_t n = extent(a - (x - l), a, c);
                    for (int32_t y = t + c - n; y < b - c + n; ++y)
                        Set(x, y);
                }
            }
        } else {
            for (int32_t y = t; y <= b; ++y)
                Row(y, l, r + 1);
        }
    }
    bool operator()(int x, int y) const { return inside_[static_cast<size_t>(y) * kWidth + x]; }

private:
    void Set(int32_t x, int32_t y) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            inside_[static_cast<size_t>(y) * kWidth + x] = true;
    }
    void Row(int32_t y, int32_t from, int32_t to) {
        for (int32_t x = from; x < to; ++x)
            Set(x, y);
    }
    std::vector<bool> inside_;
};

inline int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// What a drawing move must leave on screen, pixel by pixel:
//   - an outline pixel (from `outline`, the outline drawn alone over kNoOutline) is that;
//   - inside the new shape: the frozen screen enlarged g times about a fixed point, which
//     shows the source point `shown` there: frozen[shown + floor((p - fixed) / g)], or the
//     pixel as it was where that source lies outside the image;
//   - in the erased area (the old rectangle, one more at left and top for curved shapes,
//     outside the new shape): frozen;
//   - anywhere else: the pixel as it was.
constexpr uint32_t kNoOutline = 0x123456;

struct Move {
    int32_t shape;
    int32_t g;
    POINT fixed;        // the screen point that shows
    POINT shown;        // this source point
    LensRect lens;      // new
    LensRect previous;  // erased, unless erase is false
    bool erase;
    bool magnify;
};

// What the lens shows, by docking: floating, the stylus point stays where it is; docked
// along the top or bottom, the stylus row (clamped so that the band's Vertical / g source
// rows stay on the screen) lands on the band's top row and the stylus column stays; along
// the left or right likewise with columns.
inline void Magnification(int32_t docking, int32_t g, int32_t x, int32_t y, const LensRect& lens,
                          int32_t across, int32_t down, POINT& fixed, POINT& shown) {
    fixed = shown = POINT{x, y};
    if (docking == DockMode::TopBottom) {
        shown.y = std::min(y, kHeight - down / g);
        fixed.y = lens.top;
    } else if (docking == DockMode::LeftRight) {
        shown.x = std::min(x, kWidth - across / g);
        fixed.x = lens.left;
    }
}

inline Pixels Expected(const Move& m, const Pixels& before, const Pixels& frozen,
                       const Pixels* outline) {
    Pixels out = before;
    const ShapeMask shape(m.shape, m.lens);
    const bool curved = m.shape >= 1 && m.shape <= 3;
    const int grow = curved ? 1 : 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t& pixel = out.At(x, y);
            const bool inShape = shape(x, y);
            if (m.erase && !inShape && x >= m.previous.left - grow && x <= m.previous.right &&
                y >= m.previous.top - grow && y <= m.previous.bottom)
                pixel = At(frozen, x, y);
            if (inShape && m.magnify) {
                const int sx = m.shown.x + FloorDiv(x - m.fixed.x, m.g);
                const int sy = m.shown.y + FloorDiv(y - m.fixed.y, m.g);
                if (sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight)
                    pixel = At(frozen, sx, sy);
            }
            if (outline && At(*outline, x, y) != kNoOutline)
                pixel = At(*outline, x, y);
        }
    }
    return out;
}

// The outline alone, drawn by the outline table with the platform's figures on a screen-size
// memory image filled with kNoOutline: a black figure on the lens's edges, then a white one
// inside it (the ellipse and the triangle one pixel in, the triangle's light apex at
// (L + R) / 2; the rectangle two pixels in). A figure whose box would be inside out is left
// out, as the lens does on purpose.
inline Pixels OutlineAlone(int32_t shape, const LensRect& lens) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    HBRUSH fill = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    RECT all{0, 0, kWidth, kHeight};
    FillRect(memory, &all, fill);
    DeleteObject(fill);
    HGDIOBJ previousBrush = SelectObject(memory, GetStockObject(NULL_BRUSH));
    const int32_t L = lens.left, T = lens.top, R = lens.right, B = lens.bottom;
    const bool curved = shape >= 1 && shape <= 3;
    for (const bool light : {false, true}) {
        const int32_t in = !light ? 0 : curved ? 1 : 2;
        if (R - in < L + in || B - in < T + in)
            continue;
        HPEN pen = CreatePen(PS_SOLID, 1, light ? RGB(255, 255, 255) : RGB(0, 0, 0));
        HGDIOBJ previousPen = SelectObject(memory, pen);
        const int32_t mx = L + (R - L) / 2, my = T + (B - T) / 2;
        if (shape == LensShape::Ellipse) {
            Ellipse(memory, L + in, T + in, R - in, B - in);
        } else if (shape == LensShape::Triangle) {
            const int32_t apex = light ? (L + R) / 2 : mx;
            const POINT points[] = {
                {apex, T + in}, {L + in, B - in}, {R - in, B - in}, {apex, T + in}};
            Polygon(memory, points, 4);
        } else if (shape == LensShape::Diamond) {
            const POINT points[] = {
                {mx, T + in}, {L + in, my}, {mx, B - in}, {R - in, my}, {mx, T + in}};
            Polygon(memory, points, 5);
        } else {
            Rectangle(memory, L + in, T + in, R - in, B - in);
        }
        SelectObject(memory, previousPen);
        DeleteObject(pen);
    }
    SelectObject(memory, previousBrush);
    Pixels out(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const COLORREF c = GetPixel(memory, x, y);
            out.At(x, y) = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
        }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return out;
}

}  // namespace lenstest
