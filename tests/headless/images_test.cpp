// Screen images of the headless display: the generated pattern, PNG and BMP files read
// back pixel for pixel, refused files, and the screen size form.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>

#include "platform/display/headless/headless_display.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using qv::headless::PatternPixel;
using qv::headless::ReadImage;

namespace {

using qv::test::PixelAt;

// GoogleTest builds a fresh fixture for each TEST_F, so each of these tests writes into its own
// folder. Two tests below rely on that when they count the folder's entries. The usual path is
// Write, which puts hand-made bytes on disk, then Refusal or ReadImage on the path it returns.
class ImageFiles : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ / name;
        qv::test::WriteWholeFile(path, bytes);
        return path;
    }
    // The reason ReadImage gives for refusing the file (a failure when it reads an image).
    static std::string Refusal(const std::string& path) {
        std::string error;
        pixman_image_t* image = ReadImage(path, error);
        EXPECT_EQ(image, nullptr) << path;
        // EXPECT_EQ does not end the function, so an image that was read against expectation still
        // reaches this point and has to be released here. The caller then goes on to check the
        // error text as well.
        if (image)
            pixman_image_unref(image);
        return error;
    }
    const qv::test::TempDir dir_{"qv-images"};
};

// ---- Pattern ----------------------------------------------------------------------------------

TEST(Pattern, IsTheStatedFormulaAndTheSameEveryTime) {
    // Neither side is a multiple of 8, so the pattern's 8 x 8 cells are cut off at the right and
    // bottom edges: 37 is four cells and 5 pixels, 29 is three cells and 5 pixels.
    pixman_image_t* a = pixman_image_create_bits(PIXMAN_x8r8g8b8, 37, 29, nullptr, 0);
    pixman_image_t* b = pixman_image_create_bits(PIXMAN_x8r8g8b8, 37, 29, nullptr, 0);
    qv::headless::FillPattern(a);
    qv::headless::FillPattern(b);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x) {
            // The formula is written out again here rather than taken from PatternPixel, so a
            // change to the pattern shows up as a failure. At x = 9, y = 17 the cell is (1, 2) and
            // the place within it (1, 1): r = 63 + 58 = 121, g = 85 + 31 = 116, and bl = 53 + 194
            // + 16 + 2 = 265, which wraps to 9. The pixel is 0x797409.
            uint32_t r = (x * 7 + (y / 8) * 29) % 256, g = (y * 5 + (x / 8) * 31) % 256,
                     bl = ((x / 8) * 53 + (y / 8) * 97 + (x % 8) * 16 + (y % 8) * 2) % 256;
            ASSERT_EQ(PixelAt(a, x, y), r << 16 | g << 8 | bl) << x << "," << y;
            ASSERT_EQ(PixelAt(a, x, y), PixelAt(b, x, y)) << x << "," << y;
        }
    pixman_image_unref(a);
    pixman_image_unref(b);
}

// By the formula above, one step right adds 7 to red and one step down adds 5 to green, both
// modulo 256, so neither step can give the same colour. Going to 300 takes the coordinates past
// 256 and across many cell edges.
TEST(Pattern, EveryPixelDiffersFromItsNeighbours) {
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            ASSERT_NE(PatternPixel(x, y), PatternPixel(x + 1, y)) << x << "," << y;
            ASSERT_NE(PatternPixel(x, y), PatternPixel(x, y + 1)) << x << "," << y;
        }
}

// The limit is on each side alone: 16384 is the largest accepted and 16385 is refused. The product
// is not limited here, so 16384x16384 passes although an image of that size is over the pixel
// ceiling tested further down. The last row has a number too large for 32 bits, which must be
// refused and not wrap to a small size.
TEST(ScreenSize, AcceptsWholeSizesAndRefusesTheRest) {
    const struct {
        const char* text;
        bool ok;
        int width, height;
    } rows[] = {
        {"240x320", true, 240, 320},
        {"1x1", true, 1, 1},
        {"16384x16384", true, 16384, 16384},
        {"0x320", false, 0, 0},
        {"240x0", false, 0, 0},
        {"16385x10", false, 0, 0},
        {"240x", false, 0, 0},
        {"x320", false, 0, 0},
        {"240X320", false, 0, 0},
        {"-240x320", false, 0, 0},
        {"240x320x1", false, 0, 0},
        {"99999999999x1", false, 0, 0},
    };
    for (const auto& row : rows) {
        int w = 0, h = 0;
        EXPECT_EQ(qv::headless::ParseScreenSize(row.text, w, h), row.ok) << row.text;
        // Width and height are compared just for accepted texts; what a refusal leaves in them is
        // not part of the test.
        if (row.ok) {
            EXPECT_EQ(w, row.width) << row.text;
            EXPECT_EQ(h, row.height) << row.text;
        }
    }
}

// ---- PNG --------------------------------------------------------------------------------------

TEST_F(ImageFiles, PngWrittenAndReadBackKeepsEveryPixel) {
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, 13, 7, nullptr, 0);
    qv::headless::FillPattern(image);
    std::string path = dir_ / "p.png", error;
    ASSERT_TRUE(qv::headless::WritePng(image, path, error)) << error;
    pixman_image_t* back = ReadImage(path, error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_EQ(pixman_image_get_width(back), 13);
    ASSERT_EQ(pixman_image_get_height(back), 7);
    // Comparing with PatternPixel rather than with the source image ties three things together:
    // what FillPattern drew, what WritePng stored and what ReadImage returned.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(PixelAt(back, x, y), PatternPixel(x, y)) << x << "," << y;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";
    pixman_image_unref(image);
    pixman_image_unref(back);
}

// ---- BMP --------------------------------------------------------------------------------------

std::string Le(uint32_t v, int bytes) {
    std::string s;
    // Lowest byte first, as BMP stores its numbers: Le(0x123456, 3) gives 56 34 12, which is also
    // the blue, green, red order of a 24-bit pixel. The count must stay at 4 or below, since a
    // shift by 32 is undefined for a 32-bit value.
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// A BMP of 3 x 2 pixels: colours[y][x] as 0xRRGGBB, top row first.
const uint32_t kColours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x123456, 0xABCDEF, 0x010203}};

std::string Bmp(int bits, bool topDown, uint32_t compression = 0) {
    const int width = 3, height = 2;
    // Rows are padded to a multiple of 4 bytes. At 24 bits, (72 + 31) / 32 * 4 = 12, so 9 bytes of
    // colour get 3 of padding; at 8 bits, (24 + 31) / 32 * 4 = 4, so 3 index bytes get 1.
    int rowBytes = (width * bits + 31) / 32 * 4;
    std::string palette;
    if (bits == 8)
        for (int i = 0; i < 256; ++i)
            palette += i < 6 ? Le(kColours[i / 3][i % 3], 4) : Le(0, 4);
    // The red, green and blue masks follow the 40-byte info header, so the first one lies at byte
    // 54. They describe the same layout that Le gives a 32-bit pixel.
    std::string masks = compression == 3 ? Le(0xFF0000, 4) + Le(0xFF00, 4) + Le(0xFF, 4) : "";
    std::string pixels;
    for (int row = 0; row < height; ++row) {
        // BMP rows run from the bottom up unless the height is negative, so the first row stored
        // is y = 1 in the usual order and y = 0 when topDown is set.
        int y = topDown ? row : height - 1 - row;
        std::string line;
        for (int x = 0; x < width; ++x) {
            uint32_t c = kColours[y][x];
            if (bits == 8)
                line.push_back(static_cast<char>(y * 3 + x));
            else
                line += Le(c, bits / 8);
        }
        line.resize(rowBytes, '\0');
        pixels += line;
    }
    // The pixels start at byte 54 for plain 24 and 32 bits, at 66 with the masks, and at 1078 with
    // the palette of 256 four-byte entries.
    uint32_t offset = 14 + 40 + static_cast<uint32_t>(masks.size() + palette.size());
    std::string header =
        "BM" + Le(offset + static_cast<uint32_t>(pixels.size()), 4) + Le(0, 4) + Le(offset, 4);
    // The tests below patch fields by their place in the finished file: pixel offset at 10, width
    // at 18, height at 22, bits per pixel at 28, compression at 30. Adding or reordering a field
    // here would make them patch the wrong one. A negative height goes through uint32_t as two's
    // complement, so -2 is stored as FE FF FF FF.
    std::string info = Le(40, 4) + Le(width, 4) + Le(topDown ? -height : height, 4) + Le(1, 2) +
                       Le(bits, 2) + Le(compression, 4) + Le(0, 4) + Le(0, 4) + Le(0, 4) +
                       Le(bits == 8 ? 256 : 0, 4) + Le(0, 4);
    return header + info + masks + palette + pixels;
}

TEST_F(ImageFiles, BmpOfEachSupportedKindReadsPixelForPixel) {
    const struct {
        int bits;
        // The rows cover both row orders, padded and unpadded rows, colour masks and a palette.
        // All five must give the same six colours, whose mixed values would show swapped channels.
        bool topDown;
        uint32_t compression;
    } rows[] = {{24, false, 0}, {24, true, 0}, {32, false, 0}, {32, true, 3}, {8, false, 0}};
    for (const auto& row : rows) {
        std::string path = Write("b.bmp", Bmp(row.bits, row.topDown, row.compression)), error;
        pixman_image_t* image = ReadImage(path, error);
        ASSERT_NE(image, nullptr) << row.bits << " bits: " << error;
        ASSERT_EQ(pixman_image_get_width(image), 3);
        ASSERT_EQ(pixman_image_get_height(image), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(PixelAt(image, x, y), kColours[y][x])
                    << row.bits << " bits, top-down " << row.topDown << ", pixel " << x << "," << y;
        pixman_image_unref(image);
    }
}

TEST_F(ImageFiles, UnusableFilesAreRefusedWithAReasonNamingThem) {
    // This file is 78 bytes long: 54 of headers and two rows of 12. Dropping the last 3 for
    // cut.bmp removes just the padding of the final row, so a file is refused as short even when
    // its colours are all there. The 30 bytes of header.bmp end right before the compression
    // field.
    std::string full = Bmp(24, false);
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty.bmp", ""},
        {"text.png", "just some text"},
        {"cut.bmp", full.substr(0, full.size() - 3)},
        {"header.bmp", full.substr(0, 30)},
        {"bits16.bmp", Bmp(24, false).replace(28, 2, Le(16, 2))},
        {"rle.bmp", Bmp(8, false).replace(30, 4, Le(1, 4))},
        {"zero.bmp", Bmp(24, false).replace(18, 4, Le(0, 4))},
        {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    };
    for (const auto& row : rows) {
        std::string path = Write(row.name, row.bytes), error = Refusal(path);
        EXPECT_NE(error.find(path), std::string::npos) << row.name << ": " << error;
    }
    std::string error = Refusal(dir_ / "missing.png");
    EXPECT_NE(error.find("missing.png"), std::string::npos) << error;
    // Refusal itself checks that no image came back; the wording of the reason is left open here.
    Refusal(dir_.path());  // a folder is not an image
}

// Each reason says what is wrong: a 24-bit BI_BITFIELDS file used to be called compressed,
// and an offset into the headers was read as pixels.
TEST_F(ImageFiles, ABmpRefusalNamesWhatTheHeadersSay) {
    // With the red mask at byte 54 changed to 0xFF, masks.bmp has red and blue claiming the same
    // bits. In palette.bmp the pixel offset is 62, past the headers proper but only two entries
    // into a palette that runs from 54 to 1078, so the palette has to count as part of the
    // headers.
    std::string masked = Bmp(32, false, 3);
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } rows[] = {
        {"bitfields24.bmp", Bmp(24, false).replace(30, 4, Le(3, 4)), "BI_BITFIELDS"},
        {"masks.bmp", std::string(masked).replace(54, 4, Le(0xFF, 4)), "BI_BITFIELDS"},
        {"rle8.bmp", Bmp(8, false).replace(30, 4, Le(1, 4)), "BI_RLE8"},
        {"jpeg.bmp", Bmp(24, false).replace(30, 4, Le(4, 4)), "BI_JPEG"},
        {"inside.bmp", Bmp(24, false).replace(10, 4, Le(20, 4)), "inside the headers"},
        {"palette.bmp", Bmp(8, false).replace(10, 4, Le(14 + 40 + 8, 4)), "inside the headers"},
    };
    for (const auto& row : rows) {
        std::string error = Refusal(Write(row.name, row.bytes));
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.name << ": " << error;
    }
}

// A file whose header already shows it unusable used to be read whole first: a 3 GB sparse
// file took 6 GB. Now nothing past the header is read, and files that are not regular files
// are refused without waiting on them.
TEST_F(ImageFiles, AnUnusableHeaderIsRefusedWithoutReadingTheRestAndAFifoWithoutWaiting) {
    // 3221225472 bytes, more than a signed 32-bit size can hold.
    const uint64_t huge = 3ull << 30;
    const struct {
        const char* name;
        std::string header;
        const char* reason;
    } rows[] = {
        {"wide.bmp", Bmp(24, false).replace(18, 4, Le(20000, 4)).substr(0, 54), "pixels on a side"},
        {"wide.png",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x4e\x20\0\0\0\x10\x08\x02\0\0\0", 29),
         "pixels on a side"},
        {"nothing.bin", "just text", "neither a PNG nor a BMP"},
    };
    for (const auto& row : rows) {
        std::string path = Write(row.name, row.header);
        // Growing the file adds zeros after the header, normally as a hole that takes no disk
        // space. The 20000-pixel width is what gets the first two refused: 20000 x 2 and 20000 x
        // 16 are far below the pixel ceiling, so the limit on a side must be checked separately.
        fs::resize_file(path, huge);
        std::string error = Refusal(path);
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.name << ": " << error;
        fs::remove(path);
    }
    std::string fifo = dir_ / "fifo.png";
    // Nothing ever opens the other end, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string error = Refusal(fifo);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

// The first bytes of a PNG whose IHDR declares this size: no pixel data follows.
std::string PngHeader(uint32_t width, uint32_t height) {
    auto be = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // The explicit lengths are needed because the literals contain zero bytes, at which a string
    // built from a plain pointer would stop. PNG numbers are highest byte first, the reverse of
    // Le. The final 9 bytes are bit depth 8, colour type 2, three zero settings and four zeros in
    // the place of the chunk's CRC.
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + be(width) + be(height) +
           std::string("\x08\x02\0\0\0\0\0\0\0", 9);
}

// A 782 KB PNG declaring 16384 x 16384 used to take 3 GB before anything showed, and a
// zero-width PNG was said to be too large. The ceiling is a pixel count, so a long thin
// screen within it is fine while a square just past it is refused from the header alone.
TEST_F(ImageFiles, AScreenImagePastThePixelCeilingIsRefusedFromItsHeader) {
    // The ceiling is inclusive: 16384 x 4096 and 8192 x 8192 are both exactly 67108864 and pass,
    // while 8192 x 8193 is 8192 pixels over and is refused.
    const int64_t ceiling = qv::headless::kMaxImagePixels;
    ASSERT_EQ(ceiling, 8192 * 8192);  // the documented figure
    const struct {
        const char* name;
        std::string header;
        const char* reason;  // nullptr: within bounds, so refused later for its missing data
    } rows[] = {
        {"huge.png", PngHeader(16384, 16384), "is more than the 67108864 pixels"},
        {"over.png", PngHeader(8192, 8193), "8192x8193 is more than the 67108864 pixels"},
        {"long.png", PngHeader(16384, 4096), nullptr},
        {"square.png", PngHeader(8192, 8192), nullptr},
        {"zero-width.png", PngHeader(0, 100), "its width is 0"},
        {"zero-height.png", PngHeader(100, 0), "its height is 0"},
        {"over.bmp", Bmp(24, false).replace(18, 8, Le(8193, 4) + Le(8192, 4)),
         "8193x8192 is more than the 67108864 pixels"},
        {"zero-width.bmp", Bmp(24, false).replace(18, 4, Le(0, 4)), "its width is 0"},
    };
    for (const auto& row : rows) {
        const std::string path = Write(row.name, row.header);
        const std::string error = Refusal(path);
        EXPECT_EQ(error.find('\n'), std::string::npos) << row.name << ": " << error;
        if (row.reason) {
            EXPECT_NE(error.find(row.reason), std::string::npos) << row.name << ": " << error;
        } else {
            // Both phrases belong to the size refusals, so their absence shows that the image got
            // past the pixel ceiling and the limit on a side before it was refused for something
            // else.
            EXPECT_EQ(error.find("pixels a screen image may have"), std::string::npos)
                << row.name << ": " << error;
            EXPECT_EQ(error.find("on a side"), std::string::npos) << row.name << ": " << error;
        }
    }
}

// A failed write used to print libpng's own line and say no reason.
TEST_F(ImageFiles, AFailedPngWriteSaysWhyInOneLineAndLeavesNoTemporaryFile) {
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, 4, 4, nullptr, 0);
    // A folder with something in it now holds the target name, so a file cannot take its place and
    // the write fails with EISDIR.
    fs::create_directories(dir_ / "taken.png/inside");
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv::headless::WritePng(image, dir_ / "taken.png", error));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error, "cannot write '" + (dir_ / "taken.png") + "': " + strerror(EISDIR)) << error;
    // The one entry is the taken.png folder itself; the iterator does not go down into it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(qv::headless::WritePng(image, dir_ / "no/such/folder.png", error));
    EXPECT_NE(error.find(strerror(ENOENT)), std::string::npos) << error;
    pixman_image_unref(image);
}

// A link planted at a frame's name is replaced, never written through.
TEST_F(ImageFiles, APngIsNeverWrittenThroughALinkAtItsName) {
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, 4, 4, nullptr, 0);
    Write("target", "keep");
    fs::create_symlink(dir_ / "target", dir_ / "frame.png");
    std::string error;
    EXPECT_TRUE(qv::headless::WritePng(image, dir_ / "frame.png", error)) << error;
    // Opening frame.png for writing in place would follow the link and overwrite this text.
    EXPECT_EQ(qv::test::ReadWholeFile(dir_ / "target"), "keep");
    // is_symlink looks at the name itself without following it, so this tells a new regular file
    // from a link that still leads to one.
    EXPECT_FALSE(fs::is_symlink(dir_ / "frame.png"));
    pixman_image_unref(image);
}

}  // namespace
