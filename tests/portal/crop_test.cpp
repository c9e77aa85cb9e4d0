// The monitor's part of the desktop's picture: exact where the picture has the X screen's
// size, nearest pixels where outputs of another scale make it larger.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/display/portal/portal.h"
#include "tests/support/picture.h"
#include "tests/x11/x_support.h"

namespace {

using qv::test::Picture;

// Checks that CropToMonitor fills a monitor-sized image with the right pixels of a desktop picture
// that may be larger than the X screen. For each case a pattern is copied into a pixman image and
// cropped, and the result is compared with a picture computed here in floating point. The images
// are released at the end of each round.
pixman_image_t* ImageOf(const Picture& picture) {
    pixman_image_t* image =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, picture.width, picture.height, nullptr, 0);
    // The index treats rows as packed without gaps, which holds because this format takes exactly
    // 32 bits a pixel.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            pixman_image_get_data(image)[size_t(y) * picture.width + x] = picture.At(x, y);
    return image;
}

struct Case {
    const char* name;
    int pictureWidth, pictureHeight;  // the portal's picture
    // The values are the X screen's width and height, then the monitor's x, y, width and height.
    qv::ScreenPlace layout;           // the X screen and the monitor on it
};

TEST(CropToMonitor, EachScreenPixelTakesThePicturePixelNearestItsCentre) {
    const Case cases[] = {
        {"one monitor, scale 1", 320, 200, {320, 200, 0, 0, 320, 200}},
        {"right monitor of two, scale 1", 640, 200, {640, 200, 320, 0, 320, 200}},
        {"lower monitor, scale 2", 640, 800, {320, 400, 0, 200, 320, 200}},
        {"right monitor, scale 1.5", 960, 300, {640, 200, 320, 0, 320, 200}},
        {"odd sizes, scale 1.25", 500, 375, {400, 300, 17, 11, 123, 77}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture desktop = qv::xtest::Pattern(c.pictureWidth, c.pictureHeight);
        pixman_image_t* picture = ImageOf(desktop);
        pixman_image_t* screen =
            pixman_image_create_bits(PIXMAN_x8r8g8b8, c.layout.width, c.layout.height, nullptr, 0);
        qv::portal::CropToMonitor(picture, c.layout, screen);
        const Picture got = qv::test::PictureOf(screen);
        // The scale comes from the whole desktop, not from the monitor, and separately for each
        // axis.
        const double rx = double(c.pictureWidth) / c.layout.desktopWidth;
        const double ry = double(c.pictureHeight) / c.layout.desktopHeight;
        Picture expected(c.layout.width, c.layout.height);
        // At scale 1.5 with the monitor at x 320, column 0 takes floor(320.5 * 1.5) = 480 and
        // column 1 takes floor(321.5 * 1.5) = 482, so column 481 is skipped.
        for (int y = 0; y < c.layout.height; ++y)
            for (int x = 0; x < c.layout.width; ++x)
                expected.At(x, y) = desktop.At(int(std::floor((c.layout.x + x + 0.5) * rx)),
                                               int(std::floor((c.layout.y + y + 0.5) * ry)));
        EXPECT_EQ(qv::test::FirstDifference(expected, got), "");
        // At scale 1 the formula reduces to the pixel's own position, so a plain crop must agree,
        // which also checks the formula itself.
        if (rx == 1 && ry == 1) {
            EXPECT_EQ(got, qv::test::Crop(desktop, c.layout.x, c.layout.y, c.layout.width,
                                          c.layout.height));
        }
        pixman_image_unref(screen);
        pixman_image_unref(picture);
    }
}

}  // namespace
