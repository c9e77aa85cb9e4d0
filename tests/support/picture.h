// The one picture kit of the tests: a picture as 0x00RRGGBB pixels, read from a pixman image
// or a PNG file, and the comparisons every pixel test uses. A comparison that fails names the
// first differing pixel and how many differ, and writes the pictures where they survive the
// test: <build>/test-failures/<Suite.Test>-<name>.{actual,expected,diff}.png. A golden image
// lives in tests/golden/<name>.png; a missing one is a failure (the actual picture is written
// to the failures folder, to be looked at and copied there).
#pragma once

#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // rows top to bottom

    Picture() = default;
    Picture(int w, int h, uint32_t fill = 0)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    Picture(int w, int h, std::vector<uint32_t> p) : width(w), height(h), pixels(std::move(p)) {}

    uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    bool operator==(const Picture&) const = default;
};

// A 32-bit pixman image (or the part x, y, w, h of it); the top byte is dropped.
Picture PictureOf(pixman_image_t* image);
Picture PictureOf(pixman_image_t* image, int x, int y, int w, int h);
// The part of a picture.
Picture Crop(const Picture& picture, int x, int y, int w, int h);

bool WritePng(const std::string& path, const Picture& picture);
std::optional<Picture> ReadPng(const std::string& path);

// "" when equal; else the size difference, or "N pixels differ, the first at (x, y): actual
// 0x.., expected 0x..".
std::string FirstDifference(const Picture& expected, const Picture& actual);

// The folder where failing comparisons leave their pictures (made on first use).
std::string FailureFolder();

// Equal pictures, or a failure that names the difference and writes the error images.
::testing::AssertionResult SamePicture(const std::string& name, const Picture& expected,
                                       const Picture& actual);

// The picture equals tests/golden/<name>.png, pixel for pixel.
::testing::AssertionResult MatchesGolden(const std::string& name, const Picture& actual);

}  // namespace qv::test
