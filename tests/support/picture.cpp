// The picture kit (picture.h): reading and writing PNG with libpng directly, so that the
// judge of a picture shares no code with the platform that drew it; comparisons that write
// their error images under the build folder.
#include "tests/support/picture.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qv::test {

namespace {

// Copies pictures out of pixman images or PNG files as 0x00RRGGBB values and compares them pixel
// by pixel. MatchesGolden loads the expected picture and hands over to SamePicture, which takes an
// empty text from FirstDifference as success and otherwise writes three images named after the
// running test. Equality looks at all 32 bits, so both sides need a zero top byte; PictureOf and
// ReadPng see to that.
std::string Hex(uint32_t value) {
    // Padded to six digits so the channels line up: 0xff prints as 0x0000ff. Eight digits would
    // still fit, with the prefix and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%06x", value);
    return text;
}

// Suite.Test of the running test, with the characters a file name should not hold replaced.
std::string TestName() {
    // Null when no test is running, for example in code called outside a test body.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    // Parameterised tests have slashes in their names, which would otherwise point into folders
    // that do not exist.
    for (char& c : name)
        if (c == '/' || c == ' ')
            c = '_';
    return name;
}

// Black where the pictures agree, the actual pixel where they differ; size mismatches give
// the actual picture.
Picture Difference(const Picture& expected, const Picture& actual) {
    // The loop below uses one index for both pictures, so it needs equal sizes.
    if (expected.width != actual.width || expected.height != actual.height)
        return actual;
    Picture diff(actual.width, actual.height);
    // The OR raises each channel to at least 0x40, so a differing pixel that is black shows as
    // 0x404040 and not as agreement.
    for (size_t i = 0; i < diff.pixels.size(); ++i)
        diff.pixels[i] = expected.pixels[i] == actual.pixels[i] ? 0 : actual.pixels[i] | 0x404040;
    return diff;
}

std::string GoldenPath(const std::string& name) {
    return std::string(QV_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

}  // namespace

Picture PictureOf(pixman_image_t* image) {
    return PictureOf(image, 0, 0, pixman_image_get_width(image), pixman_image_get_height(image));
}

// The part must lie inside the image: neither the coordinates nor the 32-bit format is checked.
Picture PictureOf(pixman_image_t* image, int x, int y, int w, int h) {
    const auto* bits = reinterpret_cast<const uint8_t*>(pixman_image_get_data(image));
    // The stride is in bytes and can exceed four times the width, so rows are found through a byte
    // pointer.
    const int stride = pixman_image_get_stride(image);
    Picture picture(w, h);
    for (int row = 0; row < h; ++row) {
        const auto* line = reinterpret_cast<const uint32_t*>(bits + (y + row) * stride);
        // The mask clears the top byte, so alpha or unused bits cannot make equal colours differ.
        for (int col = 0; col < w; ++col)
            picture.At(col, row) = line[x + col] & 0xFFFFFF;
    }
    return picture;
}

Picture Crop(const Picture& picture, int x, int y, int w, int h) {
    Picture part(w, h);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            part.At(col, row) = picture.At(x + col, y + row);
    return part;
}

// False when the file cannot be opened, libpng reports an error or the final close fails.
bool WritePng(const std::string& path, const Picture& picture) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this stands before the calls that write.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(picture.width) * 3);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.At(x, y);
            // The casts keep the low eight bits: 0x123456 becomes the bytes 0x12, 0x34, 0x56.
            row[static_cast<size_t>(x) * 3] = png_byte(p >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = png_byte(p >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a full disk may show up only here.
    return std::fclose(file) == 0;
}

// Empty both for a file that cannot be opened and for one libpng cannot decode.
std::optional<Picture> ReadPng(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return std::nullopt;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // These four settings bring palette, grey, 16-bit and alpha-less files to one layout of four
    // bytes a pixel: red, green, blue and alpha or filler.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    // Must follow the settings above and precede the row size below, which then counts the
    // converted bytes.
    png_read_update_info(png, info);
    Picture picture(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (int y = 0; y < picture.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < picture.width; ++x) {
            // The fourth byte is ignored: a transparent pixel keeps its stored colour and is not
            // blended.
            const png_byte* p = &row[static_cast<size_t>(x) * 4];
            picture.At(x, y) = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return picture;
}

std::string FirstDifference(const Picture& expected, const Picture& actual) {
    if (expected.width != actual.width || expected.height != actual.height)
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
               ", expected " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height);
    size_t differing = 0;
    std::string first;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            if (expected.At(x, y) == actual.At(x, y))
                continue;
            // The count goes on after the first difference, but only that one, in row order, is
            // described.
            if (differing++ == 0)
                first = "the first at (" + std::to_string(x) + ", " + std::to_string(y) +
                        "): actual " + Hex(actual.At(x, y)) + ", expected " +
                        Hex(expected.At(x, y));
        }
    return differing ? std::to_string(differing) + " pixels differ, " + first : "";
}

std::string FailureFolder() {
    // The environment variable, read at run time, wins over the build folder compiled in.
    const char* build = std::getenv("QV_BINARY_DIR");
    const std::string folder = std::string(build ? build : QV_BINARY_DIR) + "/test-failures";
    // With an error code the call does not throw; an existing folder is no error.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

::testing::AssertionResult SamePicture(const std::string& name, const Picture& expected,
                                       const Picture& actual) {
    const std::string difference = FirstDifference(expected, actual);
    if (difference.empty())
        return ::testing::AssertionSuccess();
    // The name keeps apart the images of several comparisons in one test.
    const std::string base = FailureFolder() + "/" + TestName() + "-" + name;
    // The results of these writes are not checked; the assertion fails either way.
    WritePng(base + ".actual.png", actual);
    WritePng(base + ".expected.png", expected);
    WritePng(base + ".diff.png", Difference(expected, actual));
    return ::testing::AssertionFailure()
           << name << ": " << difference << "; pictures in " << base << ".*.png";
}

::testing::AssertionResult MatchesGolden(const std::string& name, const Picture& actual) {
    const std::string golden = GoldenPath(name);
    const std::optional<Picture> expected = ReadPng(golden);
    if (!expected) {
        // Named after the golden image alone, without the test, so it can be copied over
        // unrenamed.
        const std::string written = FailureFolder() + "/" + name + ".png";
        WritePng(written, actual);
        return ::testing::AssertionFailure()
               << "no golden image " << golden << "; the actual picture is " << written
               << " (look at it, then copy it there)";
    }
    return SamePicture(name, *expected, actual);
}

}  // namespace qv::test
