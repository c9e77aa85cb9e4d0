// Copies and stretches that a display draws itself from its copy of the capture: what the
// display shows and every read of the screen (pixels, a copy of the screen, a repaint) equal
// the same calls drawn here without such a display, through lens-like steps mixed with
// drawing only this side can do, and a capture bitmap that changes here after all.
#include <map>
#include <utility>

#include "platform/core/region.h"

#include "platform/display/display.h"
#include "tests/gdi/gdi_fixture.h"

namespace qv::gdi::test {
namespace {

// A display that keeps surfaces and draws them into the picture it shows, by its own
// reading of the mapping; presents copy the damage that is not stale.
class DrawingDisplay final : public qv::Display {
public:
    DrawingDisplay(int width, int height) : shown_(width, height) {}

    int Width() const override { return shown_.width; }
    int Height() const override { return shown_.height; }
    bool Capture(pixman_image_t* screen, std::string&) override {
        capture_ = qv::test::PictureOf(screen, 0, 0, shown_.width, shown_.height);
        shown_ = capture_;
        held_ = true;
        return true;
    }
    uint32_t TakeCaptureSurface() override {
        if (!held_)
            return 0;
        held_ = false;
        surfaces_[7] = capture_;
        return 7;
    }
    void FreeSurface(uint32_t surface) override { surfaces_.erase(surface); }
    bool DrawSurface(uint32_t surface, const SurfaceMapping& m,
                     const pixman_region32_t* clip) override {
        auto found = surfaces_.find(surface);
        if (found == surfaces_.end())
            return false;
        int count = 0;
        const pixman_box32_t* boxes =
            pixman_region32_rectangles(const_cast<pixman_region32_t*>(clip), &count);
        for (int i = 0; i < count; ++i)
            for (int y = boxes[i].y1; y < boxes[i].y2; ++y)
                for (int x = boxes[i].x1; x < boxes[i].x2; ++x) {
                    const int64_t sx =
                        m.sourceX + FloorDiv((x - m.destX) * m.sourceWidth, m.destWidth);
                    const int64_t sy =
                        m.sourceY + FloorDiv((y - m.destY) * m.sourceHeight, m.destHeight);
                    shown_.At(x, y) = found->second.At(int(sx), int(sy));
                }
        ++draws_;
        return true;
    }
    void Present(pixman_image_t* screen, const pixman_region32_t* damage) override {
        qv::Region sent;
        pixman_region32_copy(sent.get(), const_cast<pixman_region32_t*>(damage));
        if (Screen* process = CurrentScreen())
            pixman_region32_subtract(sent.get(), sent.get(),
                                     const_cast<pixman_region32_t*>(process->Stale()));
        const qv::test::Picture now =
            qv::test::PictureOf(screen, 0, 0, shown_.width, shown_.height);
        for (int y = 0; y < shown_.height; ++y)
            for (int x = 0; x < shown_.width; ++x)
                if (pixman_region32_contains_point(sent.get(), x, y, nullptr))
                    shown_.At(x, y) = now.At(x, y);
    }
    InputEvent WaitInput(int64_t) override { return {}; }
    uint64_t Now() const override { return 0; }
    void AnnounceMainWindow(const std::string&, const std::string&) override {}
    void WithdrawMainWindow() override {}
    void SetFullScreen(bool) override {}
    PeerWindow FindPeer(const std::string&, const std::string&) override { return {}; }
    bool ActivatePeer(PeerWindow) override { return false; }

    const qv::test::Picture& Shown() const { return shown_; }
    int Draws() const { return draws_; }

private:
    static int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && a < 0); }

    qv::test::Picture shown_;
    qv::test::Picture capture_;
    std::map<uint32_t, qv::test::Picture> surfaces_;
    bool held_ = false;
    int draws_ = 0;
};

HRGN RegionOf(std::initializer_list<RECT> rects) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
        HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    return region;
}

// The screen's image as the capture: the pattern, written straight into it (not drawn).
void PaintCapture(Screen& screen) {
    auto* image = screen.Image();
    for (int y = 0; y < screen.Height(); ++y)
        for (int x = 0; x < screen.Width(); ++x)
            pixman_image_get_data(image)[y * pixman_image_get_stride(image) / 4 + x] =
                PixelValue(Pattern(x, y));
}

// What each run records: what the screen showed at each read.
struct Reads {
    std::vector<COLORREF> pixels;
    qv::test::Picture foreground;
    qv::test::Picture last;
};

class DisplayDraws : public GdiTest {
protected:
    // The screen showing the pattern as captured, with `display` current (or none), and a
    // canvas holding a copy of it.
    HDC Begin(DrawingDisplay* display, Canvas*& capture, int width = kScreenWidth,
              int height = kScreenHeight) {
        if (width != kScreenWidth || height != kScreenHeight)
            UseScreen(width, height);
        PaintCapture(DeviceScreen());
        SetCurrentDisplay(display);
        std::string error;
        if (display) {
            EXPECT_TRUE(display->Capture(DeviceScreen().Image(), error)) << error;
        }
        const qv::Region whole(RECT{0, 0, width, height});
        HDC screen = CreateScreenContext(0, 0, whole.get());
        capture = &MakeCanvas(width, height);
        BitBlt(capture->dc, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        return screen;
    }

    // What `run` gives without a display, then from a fresh start with `display` current.
    template <class Calls>
    auto WithoutAndWith(Calls run, DrawingDisplay& display) {
        auto without = run(nullptr);
        TearDown();
        SetUp();
        return std::make_pair(std::move(without), run(&display));
    }

    // The lens's steps and reads, with `display` current (or none).
    Reads Run(DrawingDisplay* display) {
        const int w = kScreenWidth, h = kScreenHeight;
        auto* image = DeviceScreen().Image();
        Canvas* canvas = nullptr;
        HDC screen = Begin(display, canvas);
        Canvas& capture = *canvas;
        BitBlt(screen, 0, 0, w, h, capture.dc, 0, 0, SRCCOPY);

        // A lens: a stretch through a two-box clip, an outline drawn here, and a move with
        // the erase of what the new lens does not cover.
        HRGN lens = RegionOf({{10, 8, 40, 20}, {14, 20, 36, 30}});
        SelectClipRgn(screen, lens);
        StretchBlt(screen, -50, -40, 3 * w, 3 * h, capture.dc, 0, 0, w, h, SRCCOPY);
        SelectClipRgn(screen, nullptr);
        HGDIOBJ brush = SelectObject(screen, GetStockObject(NULL_BRUSH));
        Rectangle(screen, 12, 10, 30, 25);
        Reads reads;
        reads.pixels.push_back(GetPixel(screen, 20, 15));
        reads.pixels.push_back(GetPixel(screen, 12, 12));
        HRGN moved = RegionOf({{20, 14, 50, 40}});
        HRGN erase = RegionOf({{10, 8, 40, 30}});
        CombineRgn(erase, erase, moved, RGN_DIFF);
        SelectClipRgn(screen, erase);
        BitBlt(screen, 0, 0, w, h, capture.dc, 0, 0, SRCCOPY);
        SelectClipRgn(screen, moved);
        StretchBlt(screen, -35, -27, 2 * w, 2 * h, capture.dc, 0, 0, w, h, SRCCOPY);
        SelectClipRgn(screen, nullptr);
        Rectangle(screen, 22, 16, 46, 36);
        if (display)
            display->Present(image, DeviceScreen().Damage());
        DeviceScreen().ClearDamage();

        // The foreground capture: a copy of the screen as it shows.
        Canvas& foreground = MakeCanvas(w, h);
        BitBlt(foreground.dc, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        reads.foreground = PictureOf(foreground);

        // The capture changes here: what the display drew from it stays as it was drawn, and
        // later stretches from it show the change.
        Rectangle(capture.dc, 0, 0, w, h);
        SelectClipRgn(screen, moved);
        StretchBlt(screen, -20, -14, 2 * w, 2 * h, capture.dc, 0, 0, w, h, SRCCOPY);
        SelectClipRgn(screen, nullptr);
        if (display)
            display->Present(image, DeviceScreen().Damage());
        DeviceScreen().ClearDamage();
        SelectObject(screen, brush);
        reads.pixels.push_back(GetPixel(screen, 5, 5));
        reads.pixels.push_back(GetPixel(screen, 45, 30));
        reads.last = PictureOf(screen, w, h);
        DestroyScreenContext(screen);
        for (HRGN r : {lens, moved, erase})
            DeleteObject(r);
        SetCurrentDisplay(nullptr);
        return reads;
    }
};

TEST_F(DisplayDraws, ShowAndReadBackExactlyWhatTheSameCallsDrawWithoutThem) {
    DrawingDisplay display(kScreenWidth, kScreenHeight);
    const auto [expected, got] =
        WithoutAndWith([this](DrawingDisplay* d) { return Run(d); }, display);
    EXPECT_GE(display.Draws(), 4) << "the display drew nothing itself";
    EXPECT_EQ(got.pixels, expected.pixels);
    EXPECT_TRUE(qv::test::SamePicture("foreground", expected.foreground, got.foreground));
    EXPECT_TRUE(qv::test::SamePicture("shown", expected.last, display.Shown()));
    EXPECT_TRUE(qv::test::SamePicture("read", expected.last, got.last));
}

// A first draw through another mapping, then erases that join one another through clips of
// many boxes (so that their region, not the first one's, becomes the implied one), between
// stretches; then every pixel is read back through a copy of the screen.
TEST_F(DisplayDraws, ReadBackExactlyAfterADrawThatGrowsPastTheFirst) {
    auto run = [this](DrawingDisplay* display) {
        const int w = kScreenWidth, h = kScreenHeight;
        Canvas* canvas = nullptr;
        HDC screen = Begin(display, canvas);
        Canvas& capture = *canvas;
        BitBlt(screen, 0, 3, w, h, capture.dc, 0, 0, SRCCOPY);
        for (int step = 0; step < 6; ++step) {
            // One box a row, each row's box starting elsewhere: no two rows merge.
            HRGN erase = CreateRectRgn(0, 0, 0, 0);
            for (int y = 0; y < h; ++y) {
                HRGN row =
                    CreateRectRgn((y * 7 + step * 5) % 40, y, (y * 7 + step * 5) % 40 + 9, y + 1);
                CombineRgn(erase, erase, row, RGN_OR);
                DeleteObject(row);
            }
            SelectClipRgn(screen, erase);
            BitBlt(screen, 0, 0, w, h, capture.dc, 0, 0, SRCCOPY);
            HRGN lens = CreateRectRgn(8 + step * 4, 6 + step * 3, 30 + step * 4, 22 + step * 3);
            SelectClipRgn(screen, lens);
            StretchBlt(screen, -step * 4, -step * 3, 2 * w, 2 * h, capture.dc, 0, 0, w, h, SRCCOPY);
            SelectClipRgn(screen, nullptr);
            DeleteObject(erase);
            DeleteObject(lens);
        }
        Canvas& shown = MakeCanvas(w, h);
        BitBlt(shown.dc, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        DestroyScreenContext(screen);
        SetCurrentDisplay(nullptr);
        return PictureOf(shown);
    };
    DrawingDisplay display(kScreenWidth, kScreenHeight);
    const auto [expected, got] = WithoutAndWith(run, display);
    EXPECT_GE(display.Draws(), 12) << "the display drew nothing itself";
    EXPECT_TRUE(qv::test::SamePicture("read", expected, got));
    EXPECT_TRUE(qv::test::SamePicture("shown", expected, display.Shown()));
}

// A copy drawn here from another bitmap, a stretch the display draws over part of it, a read
// that brings that part into the image, and the same copy again: the copy writes back what
// the read brought in, though the rest of it still shows that copy.
TEST_F(DisplayDraws, ACopyOverPixelsARefreshChangedWritesThemAgain) {
    // Wide enough for copies the screen remembers.
    constexpr int w = 320, h = 48;
    auto run = [this](DrawingDisplay* display) {
        Canvas* canvas = nullptr;
        HDC screen = Begin(display, canvas, w, h);
        Canvas& capture = *canvas;
        Canvas& other = MakeCanvas(w, h);
        FillColor(other, RGB(30, 60, 90));
        for (int x = 0; x < w; x += 3)
            PutPixel(other.dc, x, x % h, Pattern(x, 1));
        HRGN area = RegionOf({{4, 4, 300, 40}});
        HRGN lens = RegionOf({{10, 10, 30, 24}, {12, 24, 26, 30}});
        SelectClipRgn(screen, area);
        BitBlt(screen, 0, 0, w, h, other.dc, 0, 0, SRCCOPY);
        SelectClipRgn(screen, lens);
        StretchBlt(screen, -10, -10, 2 * w, 2 * h, capture.dc, 0, 0, w, h, SRCCOPY);
        const COLORREF read = GetPixel(screen, 15, 15);
        Canvas& between = MakeCanvas(w, h);
        BitBlt(between.dc, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        SelectClipRgn(screen, area);
        BitBlt(screen, 0, 0, w, h, other.dc, 0, 0, SRCCOPY);
        SelectClipRgn(screen, nullptr);
        if (display)
            display->Present(DeviceScreen().Image(), DeviceScreen().Damage());
        DeviceScreen().ClearDamage();
        Canvas& shown = MakeCanvas(w, h);
        BitBlt(shown.dc, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        DestroyScreenContext(screen);
        DeleteObject(area);
        DeleteObject(lens);
        SetCurrentDisplay(nullptr);
        return std::make_pair(read, PictureOf(shown));
    };
    DrawingDisplay display(w, h);
    const auto [expected, got] = WithoutAndWith(run, display);
    EXPECT_GE(display.Draws(), 1) << "the display drew nothing itself";
    EXPECT_EQ(got.first, expected.first);
    EXPECT_TRUE(qv::test::SamePicture("read", expected.second, got.second));
    EXPECT_TRUE(qv::test::SamePicture("shown", expected.second, display.Shown()));
}

// A whole copy of the untouched screen shares the kept copy of the capture instead of
// copying it; whatever is drawn afterwards, into either bitmap or the screen, changes only
// what it was drawn into.
TEST_F(GdiTest, AWholeCopyOfTheCaptureIsSharedUntilItIsDrawnInto) {
    const int w = kScreenWidth, h = kScreenHeight;
    const struct {
        const char* name;
        void (*draw)(HDC dc);
        bool changesPixel;  // at (5, 5)
    } cases[] = {
        {"rectangle", [](HDC dc) { Rectangle(dc, 2, 2, 20, 20); }, true},
        {"pixel", [](HDC dc) { SetPixel(dc, 5, 5, RGB(1, 2, 3)); }, true},
        {"copy from a canvas",
         [](HDC dc) {
             HDC other = CreateCompatibleDC(nullptr);
             HBITMAP black = CreateCompatibleBitmap(other, 8, 8);
             HGDIOBJ previous = SelectObject(other, black);
             BitBlt(dc, 4, 4, 8, 8, other, 0, 0, SRCCOPY);
             SelectObject(other, previous);
             DeleteObject(black);
             DeleteDC(other);
         },
         true},
        {"nothing", [](HDC) {}, false},
    };
    auto capture = [](int x, int y) { return Pattern(x, y); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PaintCapture(DeviceScreen());
        pixman_image_t* kept = DeviceScreen().KeepCapture();
        ASSERT_NE(kept, nullptr);
        const qv::Region whole(RECT{0, 0, w, h});
        HDC screen = CreateScreenContext(0, 0, whole.get());
        Canvas& first = MakeCanvas(w, h);
        Canvas& second = MakeCanvas(w, h);
        BitBlt(first.dc, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        BitBlt(second.dc, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        EXPECT_EQ(GetPixel(first.dc, 5, 5), Pattern(5, 5));
        c.draw(first.dc);
        EXPECT_EQ(GetPixel(first.dc, 5, 5) != Pattern(5, 5), c.changesPixel);
        EXPECT_TRUE(MatchesRule(second.dc, w, h, capture));
        EXPECT_TRUE(MatchesRule(screen, w, h, capture));
        EXPECT_TRUE(qv::test::SamePicture("kept", PictureOf(second),
                                          qv::test::PictureOf(kept, 0, 0, w, h)));
        // Drawn into, the screen is no longer the capture: a whole copy takes what it shows.
        c.draw(screen);
        Canvas& third = MakeCanvas(w, h);
        BitBlt(third.dc, 0, 0, w, h, screen, 0, 0, SRCCOPY);
        EXPECT_TRUE(qv::test::SamePicture("third", PictureOf(screen, w, h), PictureOf(third)));
        EXPECT_TRUE(MatchesRule(second.dc, w, h, capture));
        EXPECT_TRUE(qv::test::SamePicture("kept after", PictureOf(second),
                                          qv::test::PictureOf(kept, 0, 0, w, h)));
        pixman_image_unref(kept);
        DestroyScreenContext(screen);
    }
}

}  // namespace
}  // namespace qv::gdi::test
