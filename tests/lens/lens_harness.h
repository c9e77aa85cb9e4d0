// What the lens tests share: a temporary folder, the whole program started in-process over a
// 240 x 320 headless pattern screen (the real WinMain until it waits) with a loop of its own,
// and the independent pixel rule of a lens move.
#pragma once

#include <gtest/gtest.h>
#include <pixman.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lens/captures.h"
#include "lens/lens.h"
#include "lens/shape_regions.h"
#include "platform/core/exits.h"
#include "platform/core/handles.h"
#include "platform/display/headless/headless_display.h"
#include "platform/host/host.h"
#include "shell/main_window.h"
#include "tests/support/in_process.h"
#include "tests/support/temp_dir.h"

namespace lenstest {

constexpr int kWidth = 240;
constexpr int kHeight = 320;

using qv::test::TempDir;

// An image as 0x00RRGGBB pixels.
using Pixels = std::vector<uint32_t>;

inline Pixels PixelsOf(pixman_image_t* image) {
    const int width = pixman_image_get_width(image);
    const int height = pixman_image_get_height(image);
    const int stride = pixman_image_get_stride(image) / 4;
    const uint32_t* data = pixman_image_get_data(image);
    Pixels out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<size_t>(y) * width + x] = data[y * stride + x] & 0xFFFFFF;
    return out;
}

// The frozen screen: the headless display's generated pattern.
inline Pixels FrozenScreen() {
    Pixels out(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out[static_cast<size_t>(y) * kWidth + x] = qv::headless::PatternPixel(x, y) & 0xFFFFFF;
    return out;
}

inline uint32_t At(const Pixels& p, int x, int y) {
    return p[static_cast<size_t>(y) * kWidth + x];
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

// Whether pixel (x, y) lies in the lens shape: the strips of the curved shapes, the lens's
// inclusive rectangle for every other value.
class ShapeMask {
public:
    ShapeMask(int32_t shape, const LensRect& lens)
        : inside_(static_cast<size_t>(kWidth) * kHeight) {
        std::optional<StripList> strips;
        if (shape == LensShape::Ellipse)
            strips = EllipseStrips(lens.left, lens.top, lens.right, lens.bottom);
        else if (shape == LensShape::Triangle)
            strips = TriangleStrips(lens.left, lens.top, lens.right, lens.bottom);
        else if (shape == LensShape::Diamond)
            strips = DiamondStrips(lens.left, lens.top, lens.right, lens.bottom);
        else
            strips = StripList{{lens.left, lens.top, lens.right + 1, lens.bottom + 1}};
        if (!strips)
            return;
        for (const Strip& s : *strips)
            for (int y = std::max(s.top, 0); y < std::min(s.bottom, kHeight); ++y)
                for (int x = std::max(s.left, 0); x < std::min(s.right, kWidth); ++x)
                    inside_[static_cast<size_t>(y) * kWidth + x] = true;
    }
    bool operator()(int x, int y) const { return inside_[static_cast<size_t>(y) * kWidth + x]; }

private:
    std::vector<bool> inside_;
};

inline int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// What a drawing move must leave on screen, pixel by pixel:
//   - an outline pixel (from `outline`, the outline drawn alone over kNoOutline) is that;
//   - inside the new shape: frozen[floor((p - origin) / g)], or the pixel as it was where
//     that source lies outside the image;
//   - in the erased area (the old rectangle, one more at left and top for curved shapes,
//     outside the new shape): frozen;
//   - anywhere else: the pixel as it was.
constexpr uint32_t kNoOutline = 0x123456;

struct Move {
    int32_t shape;
    int32_t g;
    POINT origin;       // the stretch's destination origin
    LensRect lens;      // new
    LensRect previous;  // erased, unless erase is false
    bool erase;
    bool magnify;
};

inline Pixels Expected(const Move& m, const Pixels& before, const Pixels& frozen,
                       const Pixels* outline) {
    Pixels out = before;
    const ShapeMask shape(m.shape, m.lens);
    const bool curved = m.shape >= 1 && m.shape <= 3;
    const int grow = curved ? 1 : 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t& pixel = out[static_cast<size_t>(y) * kWidth + x];
            const bool inShape = shape(x, y);
            if (m.erase && !inShape && x >= m.previous.left - grow && x <= m.previous.right &&
                y >= m.previous.top - grow && y <= m.previous.bottom)
                pixel = At(frozen, x, y);
            if (inShape && m.magnify) {
                const int sx = FloorDiv(x - m.origin.x, m.g);
                const int sy = FloorDiv(y - m.origin.y, m.g);
                if (sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight)
                    pixel = At(frozen, sx, sy);
            }
            if (outline && At(*outline, x, y) != kNoOutline)
                pixel = At(*outline, x, y);
        }
    }
    return out;
}

// The first differing pixel in rows 0..rows-1, or "" when they are equal.
inline std::string FirstDifference(const Pixels& expected, const Pixels& actual,
                                   int rows = kHeight) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (At(expected, x, y) != At(actual, x, y)) {
                char text[96];
                snprintf(text, sizeof text, "pixel (%d,%d): expected %06x, actual %06x", x, y,
                         At(expected, x, y), At(actual, x, y));
                return text;
            }
    return "";
}

// The outline alone: DrawLensBorder on a screen-size memory image filled with kNoOutline.
inline Pixels OutlineAlone() {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    HBRUSH fill = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    RECT all{0, 0, kWidth, kHeight};
    FillRect(memory, &all, fill);
    DeleteObject(fill);
    DrawLensBorder(memory);
    Pixels out(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const COLORREF c = GetPixel(memory, x, y);
            out[static_cast<size_t>(y) * kWidth + x] =
                GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
        }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return out;
}

}  // namespace lenstest
