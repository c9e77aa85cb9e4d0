// The X11 display on its own, in this process, over a private Xvfb: capture, presenting
// only damage (with and without MIT-SHM), repaint on expose, stylus and keys from real
// input (xdotool), motion compression, the full-screen state, and instances finding and
// raising each other. The whole program on the desktop is in x11_program_test.cpp.
#include <gtest/gtest.h>

#include <pixman.h>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include <memory>
#include <string>
#include <vector>

#include "platform/display/x11/x11_display.h"
#include "platform/display/x11/x11_probe.h"
#include "tests/support/input_text.h"
#include "tests/x11/x_support.h"

namespace {

using qv::InputEvent;
using qv::InputKind;
using qv::test::Describe;
using qv::test::SamePicture;
using qv::xtest::Picture;
using qv::xtest::XClient;
using qv::xtest::XServer;

// A device screen as the platform keeps it, filled from and compared with Pictures.
struct DeviceScreen {
    pixman_image_t* image;
    DeviceScreen(int w, int h)
        : image(pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, nullptr, 0)) {}
    ~DeviceScreen() { pixman_image_unref(image); }
    uint32_t* Row(int y) const {
        return pixman_image_get_data(image) + size_t(y) * pixman_image_get_stride(image) / 4;
    }
    Picture Read() const {
        const int w = pixman_image_get_width(image), h = pixman_image_get_height(image);
        Picture p{w, h, std::vector<uint32_t>(size_t(w) * h)};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                p.pixels[size_t(y) * w + x] = Row(y)[x] & 0xffffff;
        }
        return p;
    }
    void Fill(int x, int y, int w, int h, uint32_t colour) {
        for (int row = y; row < y + h; ++row) {
            for (int col = x; col < x + w; ++col)
                Row(row)[col] = colour;
        }
    }
};

struct Damage {
    pixman_region32_t region;
    Damage() { pixman_region32_init(&region); }
    Damage(int x, int y, int w, int h) { pixman_region32_init_rect(&region, x, y, w, h); }
    ~Damage() { pixman_region32_fini(&region); }
};

std::unique_ptr<qv::Display> Open(const XServer& server) {
    std::string error;
    auto display = qv::x11::OpenDisplay(server.name().c_str(), error);
    EXPECT_TRUE(display) << error;
    return display;
}

// A private 240 x 320 server whose root shows the pattern, the display on it and the capture
// it took into `screen`; not ok, with a failure, when any of them fails.
struct Captured {
    XServer server;
    XClient client;
    const Picture pattern = qv::xtest::Pattern(240, 320);
    DeviceScreen screen{240, 320};
    std::unique_ptr<qv::Display> display;

    explicit Captured(const std::vector<std::string>& extra = {})
        : server(240, 320, 24, extra), client(server.name()) {
        if (!server.ok() || !client.ok())
            return;
        client.SetRootPicture(pattern);
        display = Open(server);
        std::string error;
        if (display && !display->Capture(screen.image, error)) {
            ADD_FAILURE() << error;
            display.reset();
        }
    }
    bool ok() const { return display != nullptr; }
};

// The capture taken as a surface, and the window showing the device screen filled with kFill.
struct CaptureSurface : Captured {
    static constexpr uint32_t kFill = 0x204060;
    const qv::SurfaceMapping copy{0, 0, 240, 320, 0, 0, 240, 320};
    const qv::SurfaceMapping twice{0, 0, 480, 640, 0, 0, 240, 320};
    Damage none;
    uint32_t surface = 0;

    CaptureSurface() {
        if (!ok())
            return;
        surface = display->TakeCaptureSurface();
        screen.Fill(0, 0, 240, 320, kFill);
        display->Present(screen.image, &none.region);
    }
    ~CaptureSurface() {
        if (ok())
            display->FreeSurface(surface);
    }
};

// Events until one matching `last` came (or two seconds passed), as text.
std::string EventsUntil(qv::Display& display, const std::string& last) {
    std::string seen;
    for (;;) {
        const InputEvent e = display.WaitInput(2000);
        if (e.kind == InputKind::None)
            return seen + "(timed out)";
        seen += (seen.empty() ? "" : "; ") + Describe(e);
        if (Describe(e) == last)
            return seen;
    }
}

// A display whose window shows `shown` (presented), over a root that shows the pattern.
struct Shown {
    XServer server;
    XClient client;
    std::unique_ptr<qv::Display> display;
    DeviceScreen screen;

    explicit Shown(int w = 240, int h = 320, std::vector<std::string> extra = {})
        : server(w, h, 24, extra), client(server.name()), screen(w, h) {
        if (!server.ok() || !client.ok())
            return;
        client.SetRootPicture(qv::xtest::Pattern(w, h));
        display = Open(server);
        if (!display)
            return;
        std::string error;
        if (!display->Capture(screen.image, error))
            ADD_FAILURE() << error;
        Damage none;
        display->Present(screen.image, &none.region);
        qv::x11::AwaitPresented(*display);
    }
    bool ok() const { return display != nullptr; }
};

struct ServerKind {
    const char* name;
    std::vector<std::string> extra;
    bool shm;
};
const ServerKind kServers[] = {
    {"with MIT-SHM", {}, true},
    {"without MIT-SHM", {"-extension", "MIT-SHM"}, false},
};

// Every test needs Xvfb and xdotool; most a display shown on a 240 x 320 server of its own.
class X11Server : public ::testing::Test {
protected:
    void SetUp() override { QV_REQUIRE_PROGRAMS("Xvfb", "xdotool"); }
};

class X11Display : public X11Server {
protected:
    void SetUp() override {
        X11Server::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        shown_ = std::make_unique<Shown>();
        ASSERT_TRUE(shown_->ok());
    }
    std::unique_ptr<Shown> shown_;
};

using OpenDisplay = X11Server;

TEST_F(X11Server, CapturesTheRootAndPresentsExactlyTheDamagedRectangles) {
    for (const ServerKind& kind : kServers) {
        SCOPED_TRACE(kind.name);
        XServer server(240, 320, 24, kind.extra);
        ASSERT_TRUE(server.ok());
        XClient client(server.name());
        const Picture pattern = qv::xtest::Pattern(240, 320);
        client.SetRootPicture(pattern);
        auto display = Open(server);
        ASSERT_TRUE(display);
        EXPECT_EQ(qv::x11::CountersOf(*display).shm, kind.shm);
        ASSERT_EQ(display->Width(), 240);
        ASSERT_EQ(display->Height(), 320);

        DeviceScreen screen(240, 320);
        std::string error;
        ASSERT_TRUE(display->Capture(screen.image, error)) << error;
        EXPECT_TRUE(SamePicture("captured", pattern, screen.Read()));

        // The first present shows the whole device screen, whatever the damage says.
        screen.Fill(0, 0, 240, 320, 0x204060);
        Damage none;
        display->Present(screen.image, &none.region);
        qv::x11::AwaitPresented(*display);
        EXPECT_TRUE(SamePicture("first-present", screen.Read(), client.Screenshot()));

        // Later presents send the damage and nothing else: the undamaged change stays unseen.
        const Picture before = screen.Read();
        screen.Fill(10, 20, 30, 40, 0xff0000);
        screen.Fill(100, 200, 50, 50, 0x00ff00);
        Damage damage(10, 20, 30, 40);
        display->Present(screen.image, &damage.region);
        qv::x11::AwaitPresented(*display);
        Picture expected = before;
        for (int y = 20; y < 60; ++y) {
            for (int x = 10; x < 40; ++x)
                expected.pixels[size_t(y) * 240 + x] = 0xff0000;
        }
        EXPECT_TRUE(SamePicture("damage-only", expected, client.Screenshot()));
        EXPECT_EQ(qv::x11::CountersOf(*display).lastBytes, 30u * 40 * 4);
    }
}

TEST_F(X11Server, DrawsFromTheCaptureOnTheServerOnlyWhereItOffersXRender) {
    for (const bool render : {true, false}) {
        SCOPED_TRACE(render ? "with XRender" : "without XRender");
        Captured c(render ? std::vector<std::string>{}
                          : std::vector<std::string>{"-extension", "RENDER"});
        ASSERT_TRUE(c.ok());
        auto& display = c.display;
        EXPECT_EQ(qv::x11::CountersOf(*display).render, render);
        const uint32_t surface = display->TakeCaptureSurface();
        EXPECT_EQ(surface != 0, render);
        EXPECT_EQ(display->TakeCaptureSurface(), 0u) << "handed over twice";
        if (!render)
            continue;
        // Shown first; then the capture enlarged three times about (100, 150), drawn through
        // two boxes.
        Damage none;
        display->Present(c.screen.image, &none.region);
        const qv::SurfaceMapping mapping{-200, -300, 720, 960, 0, 0, 240, 320};
        Damage clip(30, 40, 50, 60);
        pixman_region32_union_rect(&clip.region, &clip.region, 150, 200, 90, 120);
        ASSERT_TRUE(display->DrawSurface(surface, mapping, &clip.region));
        display->Present(c.screen.image, &none.region);
        qv::x11::SyncWithServer(*display);
        Picture expected = c.pattern;
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 240; ++x)
                if (pixman_region32_contains_point(&clip.region, x, y, nullptr))
                    expected.pixels[size_t(y) * 240 + x] =
                        c.pattern.pixels[size_t((y + 300) / 3) * 240 + size_t((x + 200) / 3)];
        EXPECT_TRUE(SamePicture("drawn", expected, c.client.Screenshot()));
        display->FreeSurface(surface);
    }
}

// A copy the window already shows part of draws only the rest, so what it must find is every
// pixel that does not show it: those put since, those a stretch drew since, and, for a copy
// wider than the first, those outside the first, which never showed it.
TEST_F(X11Server, ACopyOverPartsItAlreadyShowsLeavesEveryPixelAsTheCopy) {
    CaptureSurface c;
    ASSERT_TRUE(c.ok());
    ASSERT_NE(c.surface, 0u);
    auto& display = c.display;
    const Picture& pattern = c.pattern;
    DeviceScreen& screen = c.screen;
    const uint32_t surface = c.surface;
    constexpr uint32_t kFill = CaptureSurface::kFill, kPut = 0xff0000;
    Damage& none = c.none;
    const qv::SurfaceMapping& copy = c.copy;
    const qv::SurfaceMapping& twice = c.twice;
    Damage first(20, 20, 40, 40);
    Damage put(40, 40, 40, 40);
    Damage stretch(25, 10, 10, 150);
    Damage wider(10, 10, 120, 120);
    // What each pixel shows once `copied` is the last copy: by the regions drawn, last first.
    auto expected = [&](const Damage& copied) {
        Picture p = pattern;
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 240; ++x) {
                auto in = [x, y](const Damage& d) {
                    return pixman_region32_contains_point(&d.region, x, y, nullptr);
                };
                uint32_t& pixel = p.pixels[size_t(y) * 240 + x];
                if (in(copied))
                    continue;
                if (in(stretch))
                    pixel = pattern.pixels[size_t(y / 2) * 240 + size_t(x / 2)];
                else
                    pixel = in(put) ? kPut : kFill;
            }
        return p;
    };

    ASSERT_TRUE(display->DrawSurface(surface, copy, &first.region));
    display->Present(screen.image, &none.region);
    screen.Fill(40, 40, 40, 40, kPut);
    display->Present(screen.image, &put.region);
    ASSERT_TRUE(display->DrawSurface(surface, twice, &stretch.region));
    ASSERT_TRUE(display->DrawSurface(surface, copy, &first.region));
    display->Present(screen.image, &none.region);
    qv::x11::SyncWithServer(*display);
    EXPECT_TRUE(SamePicture("again", expected(first), c.client.Screenshot()));

    ASSERT_TRUE(display->DrawSurface(surface, copy, &wider.region));
    display->Present(screen.image, &none.region);
    qv::x11::SyncWithServer(*display);
    EXPECT_TRUE(SamePicture("wider", expected(wider), c.client.Screenshot()));
}

// An enlargement too large to keep whole is kept in part, around where the stretches read:
// stretches that read from every corner of it in turn, each onto a place of its own, show the
// enlarged pixels they map to, whichever part was kept when they came.
TEST_F(X11Server, StretchesFromAllOverAnEnlargementTooLargeToKeepShowWhatTheyMapTo) {
    CaptureSurface c;
    ASSERT_TRUE(c.ok());
    ASSERT_NE(c.surface, 0u);
    auto& display = c.display;
    DeviceScreen& screen = c.screen;
    constexpr int kW = 240, kH = 320, kBoxW = 40, kBoxH = 30;
    // Source pixels to read at: the far corners, the middle and further down (each part kept
    // then centred on it), the corners again.
    const int reads[][2] = {{2, 2},     {237, 317}, {237, 2}, {2, 317},
                            {120, 160}, {120, 250}, {2, 2},   {237, 317}};
    // Zooms whose enlargement (240 g x 320 g, 4 bytes a pixel) is past 64 MiB: too tall to
    // keep whole, and too tall and too wide. Powers of two, which the server scales exactly
    // however far out.
    for (const int g : {16, 32}) {
        SCOPED_TRACE("zoom " + std::to_string(g));
        screen.Fill(0, 0, kW, kH, CaptureSurface::kFill);
        Damage all(0, 0, kW, kH);
        display->Present(screen.image, &all.region);
        Picture expected = screen.Read();
        for (size_t k = 0; k < std::size(reads); ++k) {
            const int sx = reads[k][0], sy = reads[k][1];
            // Each read onto its own box of the window, so that every one stays to be seen.
            const int cx = 10 + 56 * int(k % 4), cy = 10 + 80 * int(k / 4);
            const qv::SurfaceMapping mapping{cx - int64_t{g} * sx,
                                             cy - int64_t{g} * sy,
                                             int64_t{g} * kW,
                                             int64_t{g} * kH,
                                             0,
                                             0,
                                             kW,
                                             kH};
            Damage box(cx, cy, kBoxW, kBoxH);
            ASSERT_TRUE(display->DrawSurface(c.surface, mapping, &box.region));
            display->Present(screen.image, &c.none.region);
            for (int y = cy; y < cy + kBoxH; ++y)
                for (int x = cx; x < cx + kBoxW; ++x)
                    expected.pixels[size_t(y) * kW + x] =
                        c.pattern
                            .pixels[size_t(sy + (y - cy) / g) * kW + size_t(sx + (x - cx) / g)];
            qv::x11::SyncWithServer(*display);
            EXPECT_TRUE(SamePicture("read " + std::to_string(k), expected, c.client.Screenshot()));
        }
    }
}

// What a copy sends counts as showing it only from the next draw on; a stretch or a put right
// after it over the same pixels still changes them, and the next copy must redraw them.
TEST_F(X11Server, ADrawOverWhatACopyJustSentIsRedrawnByTheNextCopy) {
    for (const bool stretchNext : {true, false}) {
        SCOPED_TRACE(stretchNext ? "a stretch next" : "a put next");
        CaptureSurface c;
        ASSERT_TRUE(c.ok());
        ASSERT_NE(c.surface, 0u);
        auto& display = c.display;
        DeviceScreen& screen = c.screen;
        const uint32_t surface = c.surface;
        constexpr uint32_t kPut = 0xff0000, kPutNext = 0x00ff00;
        Damage& none = c.none;
        Damage area(20, 20, 100, 100);
        Damage put(40, 40, 40, 40);
        Damage next(50, 50, 60, 60);
        ASSERT_TRUE(display->DrawSurface(surface, c.copy, &area.region));
        display->Present(screen.image, &none.region);
        screen.Fill(40, 40, 40, 40, kPut);
        display->Present(screen.image, &put.region);
        // Sends only the put pixels; the next draw covers some of them.
        ASSERT_TRUE(display->DrawSurface(surface, c.copy, &area.region));
        if (stretchNext) {
            ASSERT_TRUE(display->DrawSurface(surface, c.twice, &next.region));
        } else {
            screen.Fill(50, 50, 60, 60, kPutNext);
            display->Present(screen.image, &next.region);
        }
        ASSERT_TRUE(display->DrawSurface(surface, c.copy, &area.region));
        display->Present(screen.image, &none.region);
        qv::x11::SyncWithServer(*display);
        Picture expected = c.pattern;
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 240; ++x)
                if (!pixman_region32_contains_point(&area.region, x, y, nullptr))
                    expected.pixels[size_t(y) * 240 + x] = CaptureSurface::kFill;
        EXPECT_TRUE(SamePicture("copied again", expected, c.client.Screenshot()));
    }
}

// The server keeps the clip of the last copy and of the last stretch and is only told how to
// move it when the next clip is the same boxes moved. Draws through a lens-like shape moved
// about, back, not at all, and through shapes of as many boxes that are not the same moved,
// copies and stretches mixed: after each, every pixel shows what the last draw over it maps to.
TEST_F(X11Server, DrawsThroughEachClipWhetherItIsTheLastOneMovedOrNot) {
    CaptureSurface c;
    ASSERT_TRUE(c.ok());
    ASSERT_NE(c.surface, 0u);
    constexpr int kW = 240, kH = 320;
    // A lens-like shape at (x, y): rows of different widths; `nudge` widens one row on the
    // right only, to give as many boxes that are not the same ones moved.
    auto shape = [](int x, int y, int nudge = 0) {
        std::vector<pixman_box32_t> boxes;
        const int halves[] = {6, 12, 16, 18, 18, 16, 12, 6};
        for (int row = 0; row < 8; ++row) {
            const int half = halves[row], wider = row == 2 ? nudge : 0;
            boxes.push_back({x + 20 - half, y + 4 * row, x + 20 + half + wider, y + 4 * row + 4});
        }
        return boxes;
    };
    struct Step {
        const char* what;
        bool stretch;
        std::vector<pixman_box32_t> boxes;
    };
    const Step steps[] = {
        {"stretch", true, shape(40, 40)},
        {"stretch moved right and down", true, shape(70, 56)},
        {"stretch at the same place", true, shape(70, 56)},
        {"stretch moved back", true, shape(40, 40)},
        {"stretch moved down only", true, shape(40, 90)},
        {"stretch moved right only", true, shape(60, 90)},
        {"stretch moved up and left past the first", true, shape(10, 12)},
        {"copy over the last stretch", false, shape(10, 12)},
        {"copy moved", false, shape(100, 150)},
        {"stretch as many boxes not moved alike", true, shape(100, 150, 3)},
        {"copy as many boxes not moved alike", false, shape(40, 40, 3)},
        {"copy one rectangle", false, {{0, 200, 200, 260}}},
        {"copy the rectangle moved", false, {{5, 190, 205, 250}}},
        {"stretch the shape moved from an earlier one", true, shape(150, 210)},
        {"copy back to the shape", false, shape(150, 210)},
    };
    Picture expected = c.screen.Read();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        pixman_region32_t clip;
        pixman_region32_init_rects(&clip, step.boxes.data(), int(step.boxes.size()));
        pixman_region32_intersect_rect(&clip, &clip, 0, 0, kW, kH);
        ASSERT_TRUE(c.display->DrawSurface(c.surface, step.stretch ? c.twice : c.copy, &clip));
        c.display->Present(c.screen.image, &c.none.region);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (pixman_region32_contains_point(&clip, x, y, nullptr))
                    expected.pixels[size_t(y) * kW + x] =
                        step.stretch ? c.pattern.pixels[size_t(y / 2) * kW + size_t(x / 2)]
                                     : c.pattern.pixels[size_t(y) * kW + x];
        pixman_region32_fini(&clip);
        qv::x11::SyncWithServer(*c.display);
        EXPECT_TRUE(SamePicture(step.what, expected, c.client.Screenshot()));
    }
}

// The window keeps, row by row, where it shows the capture's copy, and a copy sends only the
// rest. Random copies, stretches and puts through lens-like shapes, combs of more pieces a
// row than a row keeps, and rectangles, some partly off the window, with copies from another
// place of the capture among them (which start the keeping over): after each, every pixel
// shows what the last copy, stretch or put over it gave.
TEST_F(X11Server, RandomCopiesStretchesAndPutsLeaveEachPixelAsTheLastDrawOverIt) {
    CaptureSurface c;
    ASSERT_TRUE(c.ok());
    ASSERT_NE(c.surface, 0u);
    constexpr int kW = 240, kH = 320;
    std::mt19937 rng(20);
    auto pick = [&rng](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(rng);
    };
    // A shape at a random place: an ellipse of one box a row, a comb of seven teeth a row,
    // every other row of a rectangle, or a rectangle.
    auto shape = [&] {
        std::vector<pixman_box32_t> boxes;
        const int x = pick(-30, kW - 10), y = pick(-30, kH - 10);
        const int w = pick(8, 120), h = pick(8, 120);
        switch (pick(0, 3)) {
            case 0:
                for (int row = 0; row < h; ++row) {
                    const double u = (row + 0.5) / h * 2 - 1;
                    const int half = int(w / 2 * std::sqrt(1 - u * u));
                    if (half > 0)
                        boxes.push_back({x + w / 2 - half, y + row, x + w / 2 + half, y + row + 1});
                }
                break;
            case 1:
                for (int tooth = 0; tooth < 7; ++tooth)
                    boxes.push_back({x + 9 * tooth, y, x + 9 * tooth + 5, y + h});
                break;
            case 2:
                for (int row = 0; row < h; row += 2)
                    boxes.push_back({x, y + row, x + w, y + row + 1});
                break;
            default:
                boxes.push_back({x, y, x + w, y + h});
        }
        return boxes;
    };
    Picture expected = c.screen.Read();
    for (int step = 0; step < 160; ++step) {
        const std::vector<pixman_box32_t> boxes = shape();
        pixman_region32_t area;
        pixman_region32_init_rects(&area, boxes.data(), int(boxes.size()));
        pixman_region32_intersect_rect(&area, &area, 0, 0, kW, kH);
        const int kind = pick(0, 9);
        std::string what = "step " + std::to_string(step);
        if (kind <= 6) {
            // A copy (mostly from where the window shows it, sometimes from elsewhere: only
            // pixels of the capture, inside it) or a stretch.
            const bool stretch = kind >= 4;
            // Two other places, so that copies from one of them often follow each other.
            const int other = pick(0, 1);
            const int dx = kind == 6 ? (other ? 9 : -4) : 0, dy = kind == 6 ? (other ? -6 : 3) : 0;
            const qv::SurfaceMapping mapping =
                stretch ? c.twice : qv::SurfaceMapping{dx, dy, kW, kH, 0, 0, kW, kH};
            if (kind == 6) {
                what += ": a copy from elsewhere";
                pixman_region32_intersect_rect(&area, &area, dx, dy, kW, kH);
            } else {
                what += stretch ? ": a stretch" : ": a copy";
            }
            if (pixman_region32_not_empty(&area)) {
                ASSERT_TRUE(c.display->DrawSurface(c.surface, mapping, &area)) << what;
            }
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (pixman_region32_contains_point(&area, x, y, nullptr))
                        expected.pixels[size_t(y) * kW + x] =
                            stretch ? c.pattern.pixels[size_t(y / 2) * kW + size_t(x / 2)]
                                    : c.pattern.pixels[size_t(y - dy) * kW + size_t(x - dx)];
        } else {
            // A rectangle: a put sends its boxes merged, and a device screen of its own (not
            // the platform's, which says which pixels the server holds newer) would send the
            // pixels between them too.
            what += ": a put";
            const pixman_box32_t box = *pixman_region32_extents(&area);
            pixman_region32_reset(&area, &box);
            const uint32_t colour = uint32_t(rng()) & 0xffffff;
            int count = 0;
            const pixman_box32_t* b = pixman_region32_rectangles(&area, &count);
            for (int i = 0; i < count; ++i)
                c.screen.Fill(b[i].x1, b[i].y1, b[i].x2 - b[i].x1, b[i].y2 - b[i].y1, colour);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (pixman_region32_contains_point(&area, x, y, nullptr))
                        expected.pixels[size_t(y) * kW + x] = colour;
            c.display->Present(c.screen.image, &area);
        }
        pixman_region32_fini(&area);
        // A move presents once after its erase and its stretch: here after one draw or two.
        if (kind > 6 || pick(0, 1)) {
            c.display->Present(c.screen.image, &c.none.region);
            qv::x11::SyncWithServer(*c.display);
            ASSERT_TRUE(SamePicture(what, expected, c.client.Screenshot()));
        }
    }
}

// What the window keeps of where it shows the copy holds for one place of the capture only:
// once a copy comes from another place, further copies from there draw all they cover.
TEST_F(X11Server, ACopyFromAnotherPlaceOfTheCaptureIsRedrawnByTheNextCopy) {
    const struct {
        const char* what;
        int dx, dy;
    } others[] = {{"moved right", 7, 0}, {"moved down", 0, 5}, {"moved up and left", -3, -9}};
    for (const auto& other : others) {
        SCOPED_TRACE(other.what);
        CaptureSurface c;
        ASSERT_TRUE(c.ok());
        ASSERT_NE(c.surface, 0u);
        Damage area(30, 40, 120, 90);
        Damage part(60, 60, 20, 20);
        const qv::SurfaceMapping elsewhere{other.dx, other.dy, 240, 320, 0, 0, 240, 320};
        ASSERT_TRUE(c.display->DrawSurface(c.surface, c.copy, &area.region));
        ASSERT_TRUE(c.display->DrawSurface(c.surface, elsewhere, &part.region));
        ASSERT_TRUE(c.display->DrawSurface(c.surface, elsewhere, &area.region));
        c.display->Present(c.screen.image, &c.none.region);
        qv::x11::SyncWithServer(*c.display);
        Picture expected = c.pattern;
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 240; ++x)
                expected.pixels[size_t(y) * 240 + x] =
                    pixman_region32_contains_point(&area.region, x, y, nullptr)
                        ? c.pattern.pixels[size_t(y - other.dy) * 240 + size_t(x - other.dx)]
                        : CaptureSurface::kFill;
        EXPECT_TRUE(SamePicture("copied from there", expected, c.client.Screenshot()));
    }
}

// A present counts what the window shows changed: the pixels it sent and those the server
// drew, each once however many draws and puts cover it.
TEST_F(X11Server, APresentCountsEachPixelItChangedOnce) {
    CaptureSurface c;
    ASSERT_TRUE(c.ok());
    ASSERT_NE(c.surface, 0u);
    // An ellipse of one box a row, as a lens is.
    auto ellipse = [](int x, int y, int w, int h) {
        std::vector<pixman_box32_t> boxes;
        for (int row = 0; row < h; ++row) {
            const double u = (row + 0.5) / h * 2 - 1;
            const int half = int(w / 2 * std::sqrt(1 - u * u));
            if (half > 0)
                boxes.push_back({x + w / 2 - half, y + row, x + w / 2 + half, y + row + 1});
        }
        return boxes;
    };
    auto without = [](std::vector<pixman_box32_t> boxes, const pixman_box32_t& rect) {
        pixman_region32_t a, b;
        pixman_region32_init_rect(&a, rect.x1, rect.y1, unsigned(rect.x2 - rect.x1),
                                  unsigned(rect.y2 - rect.y1));
        pixman_region32_init_rects(&b, boxes.data(), int(boxes.size()));
        pixman_region32_subtract(&a, &a, &b);
        int count = 0;
        const pixman_box32_t* p = pixman_region32_rectangles(&a, &count);
        std::vector<pixman_box32_t> out(p, p + count);
        pixman_region32_fini(&a);
        pixman_region32_fini(&b);
        return out;
    };
    using Boxes = std::vector<pixman_box32_t>;
    const Boxes lens = ellipse(60, 80, 90, 60), moved = ellipse(75, 92, 90, 60);
    const struct {
        const char* what;
        std::vector<std::pair<bool, Boxes>> draws;  // stretch?, clip
        pixman_box32_t put;                         // empty: none
    } cases[] = {
        {"one copy", {{false, lens}}, {}},
        {"an erase and the stretch inside it",
         {{false, without(moved, {59, 79, 151, 141})}, {true, moved}},
         {}},
        {"two lenses that overlap", {{true, lens}, {true, moved}}, {}},
        {"the same clip twice", {{false, lens}, {true, lens}}, {}},
        {"a frame and a bar across both its sides",
         {{false, without({{100, 100, 120, 120}}, {80, 90, 140, 130})},
          {true, {{70, 105, 150, 110}}}},
         {}},
        {"three draws", {{false, lens}, {true, moved}, {false, ellipse(10, 10, 50, 40)}}, {}},
        {"nine draws",
         {{false, lens},
          {true, moved},
          {false, ellipse(10, 10, 50, 40)},
          {true, ellipse(20, 15, 50, 40)},
          {false, ellipse(100, 200, 60, 60)},
          {true, ellipse(110, 210, 60, 60)},
          {false, ellipse(0, 250, 30, 60)},
          {true, ellipse(5, 260, 30, 60)},
          {false, ellipse(150, 10, 80, 80)}},
         {}},
        {"an erase and a stretch with a put over both",
         {{false, without(moved, {59, 79, 151, 141})}, {true, moved}},
         {100, 100, 180, 130}},
        {"a copy with a put apart", {{false, lens}}, {0, 0, 20, 20}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        pixman_region32_t all;
        pixman_region32_init(&all);
        for (const auto& [stretch, boxes] : one.draws) {
            pixman_region32_t clip;
            pixman_region32_init_rects(&clip, boxes.data(), int(boxes.size()));
            ASSERT_TRUE(c.display->DrawSurface(c.surface, stretch ? c.twice : c.copy, &clip));
            pixman_region32_union(&all, &all, &clip);
            pixman_region32_fini(&clip);
        }
        Damage put(one.put.x1, one.put.y1, one.put.x2 - one.put.x1, one.put.y2 - one.put.y1);
        if (one.put.x2 > one.put.x1) {
            c.screen.Fill(one.put.x1, one.put.y1, one.put.x2 - one.put.x1, one.put.y2 - one.put.y1,
                          0xff0000);
            pixman_region32_union(&all, &all, &put.region);
        }
        c.display->Present(c.screen.image, &put.region);
        uint64_t pixels = 0;
        int count = 0;
        const pixman_box32_t* b = pixman_region32_rectangles(&all, &count);
        for (int i = 0; i < count; ++i)
            pixels += uint64_t(b[i].x2 - b[i].x1) * uint64_t(b[i].y2 - b[i].y1);
        pixman_region32_fini(&all);
        EXPECT_EQ(qv::x11::CountersOf(*c.display).lastBytes, 4 * pixels);
    }
}

TEST_F(X11Display, RepaintsAnUncoveredPartFromTheDeviceScreen) {
    Shown& shown = *shown_;
    shown.screen.Fill(0, 0, 240, 320, 0x336699);
    Damage all(0, 0, 240, 320);
    shown.display->Present(shown.screen.image, &all.region);
    qv::x11::AwaitPresented(*shown.display);
    const uint64_t cover = shown.client.MapWindow(20, 30, 100, 80, 0xffff00);
    shown.client.UnmapWindow(cover);
    // The Expose comes with the next wait; the screen is then whole again.
    shown.display->WaitInput(200);
    EXPECT_TRUE(SamePicture("repainted", shown.screen.Read(), shown.client.Screenshot()));
    EXPECT_EQ(qv::x11::CountersOf(*shown.display).exposeBytes, 100u * 80 * 4);
}

TEST_F(X11Display, DeliversTheLeftButtonAsTheStylusAndNeverAHover) {
    Shown& shown = *shown_;
    const std::vector<std::string> env = {shown.server.DisplayEnv()};
    // Hover, a right click and a key at the end that marks where the sequence stops.
    ASSERT_EQ(
        qv::xtest::RunCommand(
            {"xdotool", "mousemove", "5",  "6",       "mousemove", "10",  "10",        "mousedown",
             "1",       "mousemove", "30", "40",      "mouseup",   "1",   "mousemove", "50",
             "60",      "mousedown", "3",  "mouseup", "3",         "key", "x"},
            env),
        0);
    EXPECT_EQ(EventsUntil(*shown.display, "keyup 88"),
              "down 10 10; move 30 40; up 30 40; keydown 88; char 120; keyup 88");
}

// While a menu is open the pointer's hover is delivered (for the item under it), and only
// then.
TEST_F(X11Display, DeliversHoversOnlyWhileTheyAreTracked) {
    Shown& shown = *shown_;
    const std::vector<std::string> env = {shown.server.DisplayEnv()};
    shown.display->TrackHover(true);
    ASSERT_EQ(qv::xtest::RunCommand({"xdotool", "mousemove", "20", "30", "key", "x"}, env), 0);
    const std::string tracked = EventsUntil(*shown.display, "keyup 88");
    EXPECT_NE(tracked.find("hover 20 30"), std::string::npos) << tracked;
    shown.display->TrackHover(false);
    ASSERT_EQ(qv::xtest::RunCommand({"xdotool", "mousemove", "40", "50", "key", "x"}, env), 0);
    EXPECT_EQ(EventsUntil(*shown.display, "keyup 88"), "keydown 88; char 120; keyup 88");
}

TEST_F(X11Display, KeepsOnlyTheLatestOfQueuedStylusMovements) {
    Shown& shown = *shown_;
    const uint64_t window = qv::x11::MainWindowOf(*shown.display);
    for (int i = 1; i <= 5; ++i)
        shown.client.SendMotion(window, 10 * i, 20 * i, true);
    shown.client.SendMotion(window, 77, 88, false);  // a hover after the drag: not delivered
    shown.client.SendMotion(window, 99, 111, true);
    shown.client.Sync();
    EXPECT_EQ(EventsUntil(*shown.display, "move 99 111"), "move 50 100; move 99 111");
}

TEST_F(X11Display, ReportsBeingInFrontOnlyWhenTheKeyboardComesBackFromAnotherWindow) {
    Shown& shown = *shown_;
    const std::vector<std::string> env = {shown.server.DisplayEnv()};
    const std::string ours = std::to_string(qv::x11::MainWindowOf(*shown.display));
    const std::string other = std::to_string(shown.client.MapWindow(0, 0, 50, 50, 0x00ff00));
    // A key first: having the keyboard from the start is not coming back.
    ASSERT_EQ(qv::xtest::RunCommand({"xdotool", "key", "a", "windowfocus", "--sync", other,
                                     "windowfocus", "--sync", ours, "key", "x"},
                                    env),
              0);
    EXPECT_EQ(EventsUntil(*shown.display, "keyup 88"),
              "keydown 65; char 97; keyup 65; infront; keydown 88; char 120; keyup 88");
}

TEST_F(X11Display, TurnsKeysIntoVirtualKeyCodesAndTypedText) {
    Shown& shown = *shown_;
    const std::vector<std::string> env = {shown.server.DisplayEnv()};
    struct Row {
        const char* key;       // as xdotool names it
        const char* expected;  // what the display delivers
    };
    const Row rows[] = {
        {"Return", "keydown 13; char 13; keyup 13"},
        {"Escape", "keydown 27; char 27; keyup 27"},
        {"Left", "keydown 37; keyup 37"},
        {"Up", "keydown 38; keyup 38"},
        {"Right", "keydown 39; keyup 39"},
        {"Down", "keydown 40; keyup 40"},
        {"Tab", "keydown 9; char 9; keyup 9"},
        {"space", "keydown 32; char 32; keyup 32"},
        {"BackSpace", "keydown 8; char 8; keyup 8"},
        {"a", "keydown 65; char 97; keyup 65"},
        {"shift+a", "keydown 16; keydown 65; char 65; keyup 16; keyup 65"},
        {"7", "keydown 55; char 55; keyup 55"},
        {"ctrl+q", "keydown 17; keydown 81; char 17; keyup 17; keyup 81"},
        {"F1", "keydown 112; keyup 112"},
        {"F2", "keydown 113; keyup 113"},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(qv::xtest::RunCommand({"xdotool", "key", row.key}, env), 0);
        const std::string expected = row.expected;
        const std::string last = expected.substr(expected.rfind("; ") + 2);
        EXPECT_EQ(EventsUntil(*shown.display, last), row.expected) << "key " << row.key;
    }
    // Symbols beyond ASCII (on keys of their own, so that xdotool need not remap keys while
    // typing): text as UTF-16, with a surrogate pair beyond the first plane.
    ASSERT_TRUE(shown.client.MapSpareKeys({"eacute", "EuroSign", "U1F600"}));
    ASSERT_EQ(qv::xtest::RunCommand({"xdotool", "key", "eacute", "EuroSign", "U1F600"}, env), 0);
    EXPECT_EQ(EventsUntil(*shown.display, "char 56832"),
              "char 233; char 8364; char 55357; char 56832");
}

TEST_F(X11Display, CarriesTheFullScreenStateOnlyWhileAsked) {
    Shown& shown = *shown_;
    const uint64_t window = qv::x11::MainWindowOf(*shown.display);
    const std::vector<std::string> fullScreen = {"_NET_WM_STATE_FULLSCREEN"};
    // The state is read over the test's own connection: the display's requests must have
    // reached the server first, or the read can come before the change (this failed about
    // one run in 60 before the sync).
    EXPECT_TRUE(shown.client.WmState(window).empty());
    shown.display->SetFullScreen(true);
    qv::x11::SyncWithServer(*shown.display);
    EXPECT_EQ(shown.client.WmState(window), fullScreen);
    shown.display->SetFullScreen(false);
    qv::x11::SyncWithServer(*shown.display);
    EXPECT_TRUE(shown.client.WmState(window).empty());
}

TEST_F(X11Display, FindsAnotherInstanceOnlyByExactClassAndTitleAndRaisesIt) {
    Shown& first = *shown_;
    first.display->AnnounceMainWindow("QUORVEX", "Quorvex");
    const uint64_t window = qv::x11::MainWindowOf(*first.display);
    EXPECT_EQ(first.client.InstanceOwner(), window);

    auto second = Open(first.server);
    ASSERT_TRUE(second);
    struct Row {
        const char* className;
        const char* title;
        bool found;
    };
    const Row rows[] = {
        {"QUORVEX", "Quorvex", true},  {"QUORVEX", "quorvex", false},
        {"quorvex", "Quorvex", false}, {"QUORVEX", "Quorvex ", false},
        {"OTHER", "Quorvex", false},   {"QUORVEX", "", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(second->FindPeer(row.className, row.title).id, row.found ? window : 0)
            << row.className << " / \"" << row.title << "\"";
    }

    const uint64_t cover = first.client.MapWindow(0, 0, 240, 320, 0x123456);
    ASSERT_EQ(first.client.Stacking().back(), cover);
    // The request waits for the peer's answer, which the peer gives as it takes it in.
    bool activated = false;
    std::thread ask(
        [&] { activated = second->ActivatePeer(second->FindPeer("QUORVEX", "Quorvex")); });
    EXPECT_EQ(Describe(first.display->WaitInput(2000)), "activate");
    ask.join();
    EXPECT_TRUE(activated);
    qv::x11::SyncWithServer(*first.display);  // the raise, before the stacking is read
    EXPECT_EQ(first.client.Stacking().back(), window);

    first.display->WithdrawMainWindow();
    EXPECT_EQ(first.client.InstanceOwner(), 0u);
    EXPECT_EQ(second->FindPeer("QUORVEX", "Quorvex").id, 0u);
    EXPECT_EQ(first.client.InstanceOwner(), qv::x11::MainWindowOf(*second))
        << "a search that finds nobody takes the selection for the window it will announce";
}

// A hostile _QUORVEX_INSTANCES list of 65,536 bogus windows used to be scanned under a server
// grab (10,000 entries delayed a start by 26 s); the list is no longer read at all. An owner
// of the selection counts only with a matching class and title.
TEST_F(X11Display, AHostileListIsIgnoredAndAnOwnerCountsOnlyByItsClassAndTitle) {
    Shown& first = *shown_;
    std::vector<uint64_t> bogus(65536);
    for (size_t i = 0; i < bogus.size(); ++i)
        bogus[i] = 0x7ff00000 + i;
    first.client.SetInstances(bogus);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(first.display->FindPeer("QUORVEX", "Quorvex").id, 0u);
    first.display->AnnounceMainWindow("QUORVEX", "Quorvex");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(first.client.InstanceOwner(), qv::x11::MainWindowOf(*first.display));
    first.display->WithdrawMainWindow();

    const uint64_t other = first.client.ClaimInstanceSelection("OTHER", "Quorvex");
    auto second = Open(first.server);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->FindPeer("QUORVEX", "Quorvex").id, 0u);
    EXPECT_EQ(first.client.InstanceOwner(), other) << "another's selection is not taken";
    const uint64_t fake = first.client.ClaimInstanceSelection("QUORVEX", "Quorvex");
    EXPECT_EQ(second->FindPeer("QUORVEX", "Quorvex").id, fake);
}

TEST_F(OpenDisplay, RefusesWithAReasonWhatItCannotShow) {
    struct Row {
        int depth;
        const char* reason;
    };
    const Row rows[] = {{16, "16-bit TrueColor screen"}, {8, "8-bit PseudoColor screen"}};
    for (const Row& row : rows) {
        XServer server(240, 320, row.depth);
        ASSERT_TRUE(server.ok());
        std::string error;
        EXPECT_FALSE(qv::x11::OpenDisplay(server.name().c_str(), error));
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
        EXPECT_NE(error.find("24-bit or 32-bit TrueColor"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(qv::x11::OpenDisplay(":4242", error));
    EXPECT_EQ(error, "cannot open the X display :4242");
}

}  // namespace
