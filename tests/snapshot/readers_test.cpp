// Independent readers as judges: snapshots of every depth, at widths 1 to 33 and a few
// heights, saved through SaveSnapshot and the save dialog driven by the script, are decoded
// by ImageMagick (`convert FILE rgb:-`) and by netpbm (`bmptopnm`), and every pixel must be
// the colour the palette rule gives the captured pixel. Under CI=true a missing reader is a
// failure; elsewhere the test is skipped with the reason.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "lens/captures.h"
#include "platform/display/headless/headless_display.h"
#include "snapshot/snapshot_files.h"
#include "tests/support/in_process.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

using qv::test::Output;

// ImageMagick's convert, if the real one is installed (a stand-in on PATH is not taken).
std::string ImageMagick() {
    for (const char* path : {"/usr/bin/convert", "/usr/bin/magick"})
        if (Output(std::string(path) + " -version 2>/dev/null").find("ImageMagick") !=
            std::string::npos)
            return path;
    return "";
}

std::string Netpbm() {
    return Output("/usr/bin/bmptopnm -version 2>&1").find("Netpbm") != std::string::npos
               ? "/usr/bin/bmptopnm"
               : "";
}

// The colour the rule gives a pixel at a depth: itself at 24 bits, black or white by the
// sum at 1, else the nearest of the first 4, 16 or 256 palette entries, lowest index first.
uint32_t RuleColour(uint32_t rgb, int bits) {
    const int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    if (bits == 24)
        return rgb;
    if (bits == 1)
        return r + g + b >= 383 ? 0xFFFFFF : 0;
    const int count = bits == 2 ? 4 : bits == 4 ? 16 : 256;
    int best = 0, bestDistance = 1 << 30;
    for (int k = 0; k < count; ++k) {
        const RGBQUAD& e = SnapshotPalette[k];
        const int d = (r - e.rgbRed) * (r - e.rgbRed) + (g - e.rgbGreen) * (g - e.rgbGreen) +
                      (b - e.rgbBlue) * (b - e.rgbBlue);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    const RGBQUAD& e = SnapshotPalette[best];
    return uint32_t{e.rgbRed} << 16 | uint32_t{e.rgbGreen} << 8 | e.rgbBlue;
}

// A netpbm image (P4, P5 or P6, as bmptopnm writes them) as RGB bytes, top row first.
bool ReadPnm(const std::string& data, int width, int height, std::string& rgb) {
    size_t at = 0;
    auto token = [&]() {
        while (at < data.size() &&
               (std::isspace(static_cast<unsigned char>(data[at])) || data[at] == '#')) {
            if (data[at] == '#')
                at = data.find('\n', at);
            else
                ++at;
        }
        size_t start = at;
        while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at])))
            ++at;
        return data.substr(start, at - start);
    };
    const std::string magic = token();
    if (token() != std::to_string(width) || token() != std::to_string(height))
        return false;
    if (magic != "P4" && token() != "255")
        return false;
    ++at;  // the one white-space character before the raster
    rgb.clear();
    const size_t rowBytes = magic == "P4" ? (width + 7) / 8 : magic == "P5" ? width : 3 * width;
    if (data.size() < at + rowBytes * height)
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const char* row = data.data() + at + rowBytes * y;
            if (magic == "P6") {
                rgb.append(row + 3 * x, 3);
            } else if (magic == "P5") {
                rgb.append(3, row[x]);
            } else {
                const bool black = static_cast<unsigned char>(row[x / 8]) >> (7 - x % 8) & 1;
                rgb.append(3, black ? '\0' : '\xFF');
            }
        }
    return true;
}

struct Size {
    int width, height;
};

std::vector<Size> Sizes() {
    std::vector<Size> sizes;
    for (int width = 1; width <= 33; ++width)
        for (int height : {1, 4})
            sizes.push_back({width, height});
    for (int width : {1, 8, 9, 17, 32, 33})
        sizes.push_back({width, 7});
    return sizes;
}

class Readers : public ::testing::TestWithParam<int> {};

TEST_P(Readers, DecodeEverySavedPixelAsThePaletteRuleGivesIt) {
    const int bits = GetParam();
    const std::string convert = ImageMagick(), bmptopnm = Netpbm();
    if (convert.empty() || bmptopnm.empty()) {
        const std::string missing = convert.empty() ? "ImageMagick" : "netpbm";
        if (qv::test::InCI())
            FAIL() << missing << " is not installed (tools/setup installs it)";
        GTEST_SKIP() << missing << " is not installed (tools/setup installs it)";
    }
    const qv::test::TempDir dir("qv-readers");
    const std::vector<Size> sizes = Sizes();
    std::string script;
    std::vector<std::string> files;
    for (const Size& s : sizes) {
        files.push_back(dir /
                        ("w" + std::to_string(s.width) + "h" + std::to_string(s.height) + ".bmp"));
        script += "type " + files.back() + "\nkey RETURN\n";
    }
    // The session's screen is the headless pattern; each capture is its top-left corner.
    qv::host::HeadlessSession session(qv::test::HeadlessOptions(240, 320, dir / "config", script));
    ASSERT_TRUE(session.ok()) << session.error();
    appState = AppState{};
    appState.instance = session.Instance();
    appState.settings.Bits = bits;
    HDC screen = GetDC(nullptr);
    HDC pristine = CreateCompatibleDC(screen);
    HBITMAP pattern = CreateCompatibleBitmap(screen, 240, 320);
    HGDIOBJ previous = SelectObject(pristine, pattern);
    BitBlt(pristine, 0, 0, 240, 320, screen, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);
    for (const Size& s : sizes) {
        appState.screenWidth = s.width;
        appState.screenHeight = s.height;
        TakeBackgroundCapture(pristine);
        SaveSnapshot(CMD_CAPTURE_BACKGROUND);
    }
    ReleaseBackgroundCapture();
    SelectObject(pristine, previous);
    DeleteObject(pattern);
    DeleteDC(pristine);

    std::string all;
    for (const std::string& f : files)
        all += " " + f;
    const std::string magick = Output(convert + all + " -depth 8 rgb:- 2>/dev/null");
    size_t at = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const Size& s = sizes[i];
        std::string netpbm;
        ASSERT_TRUE(
            ReadPnm(Output(bmptopnm + " " + files[i] + " 2>/dev/null"), s.width, s.height, netpbm))
            << "bmptopnm could not read " << files[i];
        ASSERT_GE(magick.size(), at + 3 * s.width * s.height) << "convert stopped at " << files[i];
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const uint32_t want = RuleColour(qv::headless::PatternPixel(x, y) & 0xFFFFFF, bits);
                const size_t p = 3 * (static_cast<size_t>(y) * s.width + x);
                const auto colour = [](const std::string& rgb, size_t q) {
                    return uint32_t{static_cast<unsigned char>(rgb[q])} << 16 |
                           uint32_t{static_cast<unsigned char>(rgb[q + 1])} << 8 |
                           static_cast<unsigned char>(rgb[q + 2]);
                };
                ASSERT_EQ(colour(magick, at + p), want)
                    << "ImageMagick, " << files[i] << " pixel " << x << "," << y;
                ASSERT_EQ(colour(netpbm, p), want)
                    << "netpbm, " << files[i] << " pixel " << x << "," << y;
            }
        at += 3 * static_cast<size_t>(s.width) * s.height;
    }
    EXPECT_EQ(at, magick.size()) << "ImageMagick decoded as many pixels as were saved";
    appState = AppState{};
}

INSTANTIATE_TEST_SUITE_P(Depths, Readers, ::testing::Values(1, 2, 4, 8, 24));

}  // namespace
