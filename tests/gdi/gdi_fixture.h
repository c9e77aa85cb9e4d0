// Shared set-up of the graphics tests: a device screen of its own, an empty handle table,
// memory canvases, a position pattern and pixel access through the draw target.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "platform/api/gdi.h"
#include "platform/core/handles.h"
#include "platform/core/screen.h"
#include "platform/gdi/gdi_internal.h"
#include "tests/support/picture.h"

namespace qv::gdi::test {

// A colour unique to each position of an image up to 4096 x 4096.
inline COLORREF Pattern(int x, int y) {
    return RGB(x & 0xFF, y & 0xFF, (x >> 8) | (y >> 8) << 4);
}

// A memory context with its own compatible bitmap selected.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    int width = 0;
    int height = 0;
};

inline uint32_t PixelValue(COLORREF c) {
    return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
}
// Pixels straight from the image behind a context, image coordinates.
inline uint32_t* Row(HDC dc, int y) {
    DrawTarget target;
    EXPECT_TRUE(GetDrawTarget(dc, target));
    auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(target.image));
    return reinterpret_cast<uint32_t*>(bits + y * pixman_image_get_stride(target.image));
}
inline COLORREF PixelAt(HDC dc, int x, int y) {
    uint32_t p = Row(dc, y)[x];
    return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
}
inline void PutPixel(HDC dc, int x, int y, COLORREF c) {
    Row(dc, y)[x] = PixelValue(c);
}
inline void FillPattern(const Canvas& canvas) {
    for (int y = 0; y < canvas.height; ++y) {
        uint32_t* row = Row(canvas.dc, y);
        for (int x = 0; x < canvas.width; ++x)
            row[x] = PixelValue(Pattern(x, y));
    }
}
inline void FillColor(HDC dc, int width, int height, COLORREF color) {
    for (int y = 0; y < height; ++y) {
        uint32_t* row = Row(dc, y);
        for (int x = 0; x < width; ++x)
            row[x] = PixelValue(color);
    }
}
inline void FillColor(const Canvas& canvas, COLORREF color) {
    FillColor(canvas.dc, canvas.width, canvas.height, color);
}

// The top left width x height pixels behind a context, for the picture kit.
inline qv::test::Picture PictureOf(HDC dc, int width, int height) {
    DrawTarget target;
    EXPECT_TRUE(GetDrawTarget(dc, target));
    return qv::test::PictureOf(target.image, 0, 0, width, height);
}
inline qv::test::Picture PictureOf(const Canvas& canvas) {
    return PictureOf(canvas.dc, canvas.width, canvas.height);
}

// The pixels behind a context equal a rule's, expected(x, y) as a COLORREF.
template <class Rule>
::testing::AssertionResult MatchesRule(HDC dc, int width, int height, Rule expected) {
    qv::test::Picture want(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            want.At(x, y) = PixelValue(expected(x, y));
    return qv::test::SamePicture("rule", want, PictureOf(dc, width, height));
}

class GdiTest : public ::testing::Test {
protected:
    static constexpr int kScreenWidth = 64;
    static constexpr int kScreenHeight = 48;

    void SetUp() override {
        Handles().Clear();
        ResetState();
        screen_ = std::make_unique<Screen>(kScreenWidth, kScreenHeight);
        SetCurrentScreen(screen_.get());
    }
    void TearDown() override {
        for (Canvas& canvas : canvases_) {
            SelectObject(canvas.dc, canvas.previous);
            DeleteDC(canvas.dc);
            DeleteObject(canvas.bitmap);
        }
        SetCurrentScreen(nullptr);
        Handles().Clear();
        ResetState();
    }

    Canvas& MakeCanvas(int width, int height) {
        Canvas canvas;
        canvas.dc = CreateCompatibleDC(nullptr);
        canvas.bitmap = CreateCompatibleBitmap(canvas.dc, width, height);
        canvas.previous = SelectObject(canvas.dc, canvas.bitmap);
        canvas.width = width;
        canvas.height = height;
        canvases_.push_back(canvas);
        return canvases_.back();
    }

    Screen& DeviceScreen() { return *screen_; }
    // A device screen of another size in place of the fixture's.
    void UseScreen(int width, int height) {
        SetCurrentScreen(nullptr);
        screen_ = std::make_unique<Screen>(width, height);
        SetCurrentScreen(screen_.get());
    }

private:
    std::unique_ptr<Screen> screen_;
    std::deque<Canvas> canvases_;  // stable references
};

}  // namespace qv::gdi::test
