// PNG snapshots judged by independent readers: each capture is saved twice through
// SaveSnapshot and the save dialog, once as NAME.bmp and once as NAME.png (or .PNG), and
// ImageMagick and netpbm's pngtopnm must decode every PNG pixel as ImageMagick decodes the
// bitmap; libpng, reading the PNG without conversions, must find the bitmap's palette entries
// and indexes (palette depths) or its colours (24 bits).
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lens/captures.h"
#include "platform/display/headless/headless_display.h"
#include "snapshot/png_files.h"
#include "snapshot/snapshot_files.h"
#include "tests/support/in_process.h"
#include "tests/support/pixels.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

using qv::test::Output;

// The RGB bytes after a netpbm header of a P6 image ("P6 W H 255" and one space).
std::string PnmRaster(const std::string& data) {
    // Four fields are the magic, width, height and maximum value. In "P6 7 3 255" plus a newline
    // the loop stops at index 10, on the newline, so the raster starts at 11.
    size_t at = 0;
    for (int field = 0; field < 4; ++field) {
        // White space is skipped before a field and not after the last one, because the first
        // raster bytes may themselves have white-space values.
        while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at])))
            ++at;
        while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at])))
            ++at;
    }
    return at < data.size() ? data.substr(at + 1) : "";
}

// Where two RGB rasters of the same width first differ, "" when they are equal.
std::string FirstDifference(const std::string& got, const std::string& want, int width) {
    // Comparing sizes first keeps the loop within both strings, and a reader that printed nothing
    // shows up as "0 bytes instead of" the wanted number.
    if (got.size() != want.size())
        return std::to_string(got.size()) + " bytes instead of " + std::to_string(want.size());
    // p is the byte offset of a pixel. At width 7, p = 30 is pixel 10, reported as column 3, row
    // 1.
    for (size_t p = 0; p < got.size(); p += 3)
        if (got.compare(p, 3, want, p, 3) != 0)
            return "pixel " + std::to_string(p / 3 % width) + "," + std::to_string(p / 3 / width);
    return "";
}

// A PNG as libpng reads it without conversions.
struct RawPng {
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    std::vector<png_color> palette;
    std::vector<std::vector<uint8_t>> rows;
};

bool ReadRawPng(const std::string& path, RawPng& png) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(read);
    bool ok = false;
    // A libpng error jumps back here with a non-zero value and skips the block. ok turns true
    // after the last read call, so a failed read returns false, yet the structures and the file
    // are still released below.
    if (setjmp(png_jmpbuf(read)) == 0) {
        png_init_io(read, file);
        png_read_info(read, info);
        png_uint_32 w, h;
        int interlace, compression, filter;
        png_get_IHDR(read, info, &w, &h, &png.bitDepth, &png.colorType, &interlace, &compression,
                     &filter);
        png.width = w;
        png.height = h;
        png_colorp colors = nullptr;
        int count = 0;
        // The array belongs to libpng and goes away with the read structures, so the entries are
        // copied. Without a PLTE chunk the palette stays empty.
        if (png_get_PLTE(read, info, &colors, &count))
            png.palette.assign(colors, colors + count);
        // With no conversions asked for, a row keeps the file's packing: 33 pixels at 1 bit take 5
        // bytes, not 33.
        png.rows.assign(h, std::vector<uint8_t>(png_get_rowbytes(read, info)));
        for (auto& row : png.rows)
            png_read_row(read, row.data(), nullptr);
        // Reading on to the end of the image makes damage after the last row count as a failure
        // too.
        png_read_end(read, nullptr);
        ok = true;
    }
    png_destroy_read_struct(&read, &info, nullptr);
    fclose(file);
    return ok;
}

// The bitmap file's palette and pixel rows, bottom row first.
struct Bmp {
    int32_t width = 0, height = 0;
    int bitCount = 0;
    uint32_t entries = 0;
    std::string bytes;
    const uint8_t* Palette() const {
        // The palette follows the 14-byte file header and the 40-byte info header.
        return reinterpret_cast<const uint8_t*>(bytes.data()) + 14 + 40;
    }
    const uint8_t* Row(int32_t y) const {  // y counted from the top
        // Bitmap rows are padded to 4 bytes: 33 pixels at 1 bit give (33 + 31) / 32 = 2 words, so
        // 8 bytes. The bottom row is stored first, so y = 0 lies height - 1 strides into the
        // pixels.
        const uint32_t stride = ((uint32_t(width) * bitCount + 31) / 32) * 4;
        return reinterpret_cast<const uint8_t*>(bytes.data()) + 14 + 40 + 4 * entries +
               stride * uint32_t(height - 1 - y);
    }
};

Bmp ReadBmp(const std::string& path) {
    Bmp bmp;
    bmp.bytes = qv::test::ReadWholeFile(path);
    // A file too short for both headers leaves the sizes and the bit count at 0.
    if (bmp.bytes.size() < 54)
        return bmp;
    // The fields are copied out because offset 18 is not aligned for a 32-bit read.
    std::memcpy(&bmp.width, bmp.bytes.data() + 18, 4);
    std::memcpy(&bmp.height, bmp.bytes.data() + 22, 4);
    uint16_t bits = 0;
    std::memcpy(&bits, bmp.bytes.data() + 28, 2);
    bmp.bitCount = bits;
    // The palette is taken to be full for its depth, 4 entries at 2 bits for example; Row() relies
    // on this to find the pixels.
    bmp.entries = bits == 24 ? 0 : 1u << bits;
    return bmp;
}

struct Capture {
    int width, height;
    const char* extension;  // of the PNG file's name
    bool noise;             // random pixels over the left half: long literal runs
};

// clang-format off
const Capture kCaptures[] = {
    // width height extension noise
    {   1,    1,    ".png",   false },
    {   7,    3,    ".PNG",   false },
    {  33,    5,    ".Png",   true  },
    { 240,  320,    ".png",   false },
    { 240,  320,    ".png",   true  },
};
// clang-format on

class PngSnapshots : public ::testing::TestWithParam<int> {};

TEST_P(PngSnapshots, DecodeAsTheBitmapOfTheSameCaptureWithItsPaletteAndIndexes) {
    QV_REQUIRE_PROGRAMS("convert", "pngtopnm", "ppmtoppm");
    const int bits = GetParam();
    const qv::test::TempDir dir("qv-png");
    std::string script;
    std::vector<std::string> bmps, pngs;
    for (size_t i = 0; i < std::size(kCaptures); ++i) {
        const std::string base = dir / ("c" + std::to_string(i));
        bmps.push_back(base + ".bmp");
        pngs.push_back(base + kCaptures[i].extension);
        // Each save uses up one "type" and one "key RETURN", so the names must stand in the order
        // of the SaveSnapshot calls below: bitmap, then PNG, capture by capture.
        script += "type " + bmps.back() + "\nkey RETURN\ntype " + pngs.back() + "\nkey RETURN\n";
    }
    qv::host::HeadlessSession session(qv::test::HeadlessOptions(240, 320, dir / "config", script));
    ASSERT_TRUE(session.ok()) << session.error();
    appState = AppState{};
    appState.instance = session.Instance();
    appState.settings.Bits = bits;
    HDC screen = GetDC(nullptr);
    HDC pristine = CreateCompatibleDC(screen);
    HBITMAP pattern = CreateCompatibleBitmap(screen, 240, 320);
    HGDIOBJ previous = SelectObject(pristine, pattern);
    ReleaseDC(nullptr, screen);
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    for (const Capture& c : kCaptures) {
        HDC source = GetDC(nullptr);
        // The whole pattern is copied again for each capture, so noise from an earlier one does
        // not remain.
        BitBlt(pristine, 0, 0, 240, 320, source, 0, 0, SRCCOPY);
        ReleaseDC(nullptr, source);
        if (c.noise)
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width / 2; ++x)
                    SetPixel(pristine, x, y, random() & 0xFFFFFF);
        appState.screenWidth = c.width;
        appState.screenHeight = c.height;
        TakeBackgroundCapture(pristine);
        // Both saves follow a single TakeBackgroundCapture, so the two files hold the same pixels.
        SaveSnapshot(CMD_CAPTURE_BACKGROUND);
        SaveSnapshot(CMD_CAPTURE_BACKGROUND);
    }
    ReleaseBackgroundCapture();
    // The bitmap has to be out of the device context before it can be deleted.
    SelectObject(pristine, previous);
    DeleteObject(pattern);
    DeleteDC(pristine);
    appState = AppState{};

    for (size_t i = 0; i < std::size(kCaptures); ++i) {
        const Capture& c = kCaptures[i];
        SCOPED_TRACE(pngs[i]);
        const std::string fromBmp = Output("convert " + bmps[i] + " -depth 8 rgb:- 2>/dev/null");
        // Without this check, two failed conversions would compare equal as empty strings.
        ASSERT_EQ(fromBmp.size(), size_t(3 * c.width * c.height)) << "the bitmap was saved";
        EXPECT_EQ(FirstDifference(Output("convert " + pngs[i] + " -depth 8 rgb:- 2>/dev/null"),
                                  fromBmp, c.width),
                  "")
            << "ImageMagick";
        // ppmtoppm makes the black-and-white image that pngtopnm gives at 1 bit an RGB one.
        EXPECT_EQ(
            FirstDifference(PnmRaster(Output("pngtopnm " + pngs[i] + " 2>/dev/null | ppmtoppm")),
                            fromBmp, c.width),
            "")
            << "pngtopnm";

        RawPng png;
        ASSERT_TRUE(ReadRawPng(pngs[i], png)) << "libpng reads it";
        const Bmp bmp = ReadBmp(bmps[i]);
        ASSERT_EQ(png.width, uint32_t(c.width));
        ASSERT_EQ(png.height, uint32_t(c.height));
        if (bits == 24) {
            EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
            EXPECT_EQ(png.bitDepth, 8);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    // Bitmaps store blue, green, red and PNG stores red, green, blue, hence the
                    // crossed indexes.
                    const uint8_t* b = bmp.Row(y) + 3 * x;
                    const uint8_t* p = png.rows[y].data() + 3 * x;
                    ASSERT_TRUE(p[0] == b[2] && p[1] == b[1] && p[2] == b[0])
                        << "pixel " << x << "," << y;
                }
            continue;
        }
        EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.bitDepth, bmp.bitCount);
        // This has to stop the test on a mismatch, since the loop below indexes both palettes by
        // the same count.
        ASSERT_EQ(png.palette.size(), bmp.entries);
        for (uint32_t k = 0; k < bmp.entries; ++k) {
            const uint8_t* e = bmp.Palette() + 4 * k;
            ASSERT_TRUE(png.palette[k].red == e[2] && png.palette[k].green == e[1] &&
                        png.palette[k].blue == e[0])
                << "palette entry " << k;
        }
        const int perByte = 8 / bmp.bitCount;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // The leftmost pixel sits in the highest bits. At 2 bits, x = 5 is in byte 1 with
                // shift 8 - 2 * (1 + 1) = 4 and mask 3.
                const int shift = 8 - bmp.bitCount * (x % perByte + 1);
                const int mask = (1 << bmp.bitCount) - 1;
                // Indexes are compared as well as colours, because two palette entries may share a
                // colour and the decoded pixels would not show a swap.
                ASSERT_EQ(png.rows[y][x / perByte] >> shift & mask,
                          bmp.Row(y)[x / perByte] >> shift & mask)
                    << "index of pixel " << x << "," << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PngSnapshots, ::testing::Values(1, 2, 4, 8, 24));

// clang-format off
struct NameRow { const char16_t* name; bool png; };
// The dot is required and only the end of the name counts: "apng" and "a.png.bmp" fail, while
// ".png" with nothing before it passes.
const NameRow kNames[] = {
    { u"a.png",       true  },
    { u"a.PNG",       true  },
    { u"/x/y.pNg",    true  },
    { u".png",        true  },
    { u"a.bmp",       false },
    { u"apng",        false },
    { u"a.png.bmp",   false },
    { u"a.pn",        false },
    { u"png",         false },
};
// clang-format on

TEST(PngNames, EndInDotPngInAnyCase) {
    for (size_t i = 0; i < std::size(kNames); ++i)
        EXPECT_EQ(IsPngName(kNames[i].name), kNames[i].png) << "row " << i;
}

}  // namespace
