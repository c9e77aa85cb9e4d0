// The snapshot palette, the nearest-entry rule and the three reductions: named colours and
// their indexes, row strides, the packing of each depth, empty images, the 240 x 320 sizes,
// and the reductions equal to the plain search for every one of the 2^24 colours.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "snapshot/palette.h"
#include "tests/support/row_name.h"

namespace {

// The palette as plain integers for the reference search below.
struct ReferencePalette {
    // Held as int so that the differences taken in PlainNearest are signed and can go below zero
    // before they are squared.
    int red[256], green[256], blue[256];
    ReferencePalette() {
        for (int k = 0; k < 256; ++k) {
            red[k] = SnapshotPalette[k].rgbRed;
            green[k] = SnapshotPalette[k].rgbGreen;
            blue[k] = SnapshotPalette[k].rgbBlue;
        }
    }
};

const ReferencePalette& Reference() {
    // Built on the first call and shared by later ones, so the millions of searches below don't
    // copy the palette again. SnapshotPalette must not change after that first call.
    static const ReferencePalette palette;
    return palette;
}

// The rule as stated: the least squared distance over the first `count` entries, the lowest
// index among equals. (Ending early at a distance of 0 cannot change the answer.)
int PlainNearest(int blue, int green, int red, int count) {
    const ReferencePalette& p = Reference();
    int best = 0;
    // The largest possible distance is 3 * 255 * 255 = 195075, so entry 0 always replaces this
    // start value when count is at least 1. A count of 0 would return 0.
    int bestDistance = INT32_MAX;
    for (int k = 0; k < count; ++k) {
        const int dr = red - p.red[k], dg = green - p.green[k], db = blue - p.blue[k];
        const int d = dr * dr + dg * dg + db * db;
        // Strictly less, so a later entry at the same distance doesn't displace an earlier one.
        // 0x404040 lies 3 * 64 * 64 = 12288 from both black (0) and 0x808080 (3), and the answer
        // stays 0. With <= it would become 3.
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

// Gives 0xRRGGBB, the notation of the tables in these tests, and leaves out the reserved byte.
DWORD Rgb(const RGBQUAD& q) {
    return DWORD{q.rgbRed} << 16 | DWORD{q.rgbGreen} << 8 | q.rgbBlue;
}

// A 24-bit source in memory order, rows of DibRowStride(width, 24) bytes; fill bytes 0xEE so
// that a reduction reading them would show.
struct Source {
    DWORD width, height, stride;
    std::vector<BYTE> bytes;
    Source(DWORD w, DWORD h) : width(w), height(h), stride(DibRowStride(w, 24)) {
        // The one byte beyond the rows keeps the buffer from being empty when either dimension is
        // 0.
        bytes.assign(static_cast<size_t>(stride) * h + 1, 0xEE);
    }
    // Writes blue, green, red from the low address up and drops any bits of rgb above the lowest
    // 24. Row 0 is the first row in memory. In a 33 pixel wide source a row has 99 bytes and a
    // stride of 100, so pixel 2 of row 1 starts at byte 106. Nothing checks x and row against the
    // size.
    void Set(DWORD x, DWORD row, DWORD rgb) {
        BYTE* p = &bytes[static_cast<size_t>(row) * stride + 3 * x];
        p[0] = static_cast<BYTE>(rgb);
        p[1] = static_cast<BYTE>(rgb >> 8);
        p[2] = static_cast<BYTE>(rgb >> 16);
    }
    // Points at the blue byte, with green and red after it, so p[0], p[1], p[2] can be passed
    // straight to PlainNearest in its argument order.
    const BYTE* Pixel(DWORD x, DWORD row) const {
        return &bytes[static_cast<size_t>(row) * stride + 3 * x];
    }
};

// The reductions hand their block to the caller, who releases it with LocalFree. Block ties that
// to scope, so a test that leaves early through an ASSERT still frees it.
struct FreeBlock {
    void operator()(PackedDib* block) const { LocalFree(block); }
};
using Block = std::unique_ptr<PackedDib, FreeBlock>;

// Pixel rows follow the 40-byte header and the stored colour table, 4 bytes an entry: offset 48
// for 2 entries, 104 for 16, 1064 for 256. Pass the number of entries stored, not the number
// searched; a four-shade block still needs 16 here.
const BYTE* Rows(const PackedDib* block, DWORD entries) {
    return reinterpret_cast<const BYTE*>(block) + 40 + 4 * entries;
}

// The index of pixel x in a row of `bitCount` bits, read as a reader of the format reads it.
int IndexAt(const BYTE* row, DWORD x, int bitCount) {
    // The leftmost pixel takes the highest bits of a byte. At 1 bit, pixel 9 is in byte 1 and is
    // shifted down by 6; at 4 bits, pixel 9 is the low nibble of byte 4. Any other depth is read
    // as 8 bits.
    switch (bitCount) {
        case 1:
            return row[x / 8] >> (7 - x % 8) & 1;
        case 4:
            return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
        default:
            return row[x];
    }
}

TEST(SnapshotPalette, NamedEntriesStandAtTheirIndexesAsBlueGreenRedZero) {
    // clang-format off
    const struct { int index; DWORD rgb; } named[] = {
        // index  0xRRGGBB
        {   0,    0x000000 },  {   1,    0xFFFFFF },  {   2,    0xC0C0C0 },  {   3,    0x808080 },
        {   4,    0x000080 },  {   8,    0x0000FF },  {  10,    0xFF0000 },  {  15,    0x800000 },
        {  16,    0xC0DCC0 },  {  17,    0xF0CAA6 },  {  28,    0x424242 },  {  30,    0x807CFF },
        {  32,    0x9300D6 },  { 137,    0x999900 },  { 159,    0x66CC66 },  { 241,    0x2100A5 },
        { 254,    0xF0FBFF },  { 255,    0xA4A0A0 },
    };
    // clang-format on
    for (const auto& entry : named) {
        // Read as raw bytes rather than through the field names, because the table is copied into
        // the block as it lies in memory and its byte order is part of the format.
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&SnapshotPalette[entry.index]);
        EXPECT_EQ(bytes[0], entry.rgb & 0xFF) << "blue of " << entry.index;
        EXPECT_EQ(bytes[1], entry.rgb >> 8 & 0xFF) << "green of " << entry.index;
        EXPECT_EQ(bytes[2], entry.rgb >> 16) << "red of " << entry.index;
    }
    // Duplicates would break the search's promise that each entry finds itself: of two equal
    // colours only the lower index could ever be returned.
    std::set<DWORD> seen;
    for (const RGBQUAD& entry : SnapshotPalette) {
        EXPECT_EQ(entry.rgbReserved, 0);
        EXPECT_TRUE(seen.insert(Rgb(entry)).second) << std::hex << Rgb(entry) << " twice";
    }
}

// The count limits the search to the first entries of the palette. Pure red among 4 gives index 3,
// since 0x808080 is at 48897, black at 65025, 0xC0C0C0 at 77697 and white at 130050, while index
// 10 is out of reach.
struct NearestCase {
    const char* what;
    DWORD rgb;
    DWORD count;
    int index;
};

class Nearest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(Nearest, GivesTheNamedIndex) {
    const NearestCase& c = GetParam();
    // The arguments go blue, green, red, the reverse of how the constant reads. Between black and
    // white the choice depends only on the component sum: twice the sum is compared with 765,
    // which is odd, so no tie exists and the switch falls between 382 and 383.
    EXPECT_EQ(NearestPaletteEntry(c.rgb & 0xFF, c.rgb >> 8 & 0xFF, c.rgb >> 16, c.count), c.index);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Colours, Nearest, ::testing::Values(
    //           what                                   0xRRGGBB  count  index
    NearestCase{"pure red among 16",                    0xFF0000,  16,    10},
    NearestCase{"pure red among 256",                   0xFF0000, 256,    10},
    NearestCase{"pure red among four shades",           0xFF0000,   4,     3},
    NearestCase{"pure red among black and white",       0xFF0000,   2,     0},
    NearestCase{"grey 128 among 4",                     0x808080,   4,     3},
    NearestCase{"grey 128 among 16",                    0x808080,  16,     3},
    NearestCase{"grey 128 among 256",                   0x808080, 256,     3},
    NearestCase{"grey 128 among black and white",       0x808080,   2,     1},
    NearestCase{"64 grey ties go to 0 among 16",        0x404040,  16,     0},
    NearestCase{"64 grey ties go to 0 among 4",         0x404040,   4,     0},
    NearestCase{"64 grey among 256 is 0x424242",        0x404040, 256,    28},
    NearestCase{"sum 382 is black",                     0x7F807F,   2,     0},
    NearestCase{"sum 383 is white",                     0x7F8080,   2,     1},
    NearestCase{"the last entry itself",                0xA4A0A0, 256,   255},
    NearestCase{"an entry past the count is not found", 0xA4A0A0,  16,     2}),
    qv::test::NameFromWhat());
// clang-format on

TEST(Nearest, EveryEntryIsItsOwnNearestWithinTheCount) {
    for (DWORD count : {4u, 16u, 256u})
        for (DWORD k = 0; k < count; ++k) {
            // A distance of 0 is reached only by the entry itself, as the palette holds no colour
            // twice, so the expected index is exactly k.
            const RGBQUAD& e = SnapshotPalette[k];
            EXPECT_EQ(NearestPaletteEntry(e.rgbBlue, e.rgbGreen, e.rgbRed, count), k)
                << "entry " << k << " of " << count;
        }
}

TEST(Nearest, AgreesWithThePlainSearchOnRandomColours) {
    // A fixed seed, so a failing colour comes up again on the next run.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        const DWORD rgb = random() & 0xFFFFFF;
        const BYTE b = rgb & 0xFF, g = rgb >> 8 & 0xFF, r = rgb >> 16;
        for (DWORD count : {2u, 4u, 16u, 256u})
            ASSERT_EQ(NearestPaletteEntry(b, g, r, count), PlainNearest(b, g, r, count))
                << std::hex << rgb << " among " << std::dec << count;
    }
}

struct StrideCase {
    DWORD width, bitCount, stride;
};

// The bits of a row are rounded up to a multiple of 32, then counted in bytes. Five pixels of 24
// bits are 120 bits, rounded to 128, which is 16 bytes; 33 pixels of 1 bit become 64 bits, which
// is 8. Width 0 needs no bytes at all.
TEST(DibRowStride, RoundsTheRowUpToWholeDoubleWords) {
    // clang-format off
    const StrideCase cases[] = {
        // width  bits  stride
        { 240,    1,    32 },  {  33,   1,    8 },  {  32,   1,    4 },  {   1,   1,    4 },
        {   9,    4,     8 },  {   8,   4,    4 },  { 240,   4,  120 },  {   5,   8,    8 },
        { 240,    8,   240 },  {   5,  24,   16 },  { 240,  24,  720 },  {   1,  24,    4 },
        {   0,    1,     0 },  {   0,  24,    0 },
    };
    // clang-format on
    for (const StrideCase& c : cases)
        EXPECT_EQ(DibRowStride(c.width, c.bitCount), c.stride)
            << "width " << c.width << " at " << c.bitCount << " bits";
}

// The header of a reduced block as the layout gives it, and its palette prefix.
void ExpectHeader(const PackedDib* block, DWORD width, DWORD height, WORD bitCount, DWORD entries) {
    const BITMAPINFOHEADER& h = block->bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, static_cast<LONG>(width));
    // The height is stored positive, which in this format means that the first row in memory is
    // the bottom row of the picture.
    EXPECT_EQ(h.biHeight, static_cast<LONG>(height));
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, bitCount);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, DibRowStride(width, bitCount) * height);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biYPelsPerMeter, 0);
    // Zero tells a reader that the table has the full number of entries for the depth, 2, 16 or
    // 256. That is why a block searched with only four shades must still carry 16 entries: with
    // fewer, a reader would look for the pixels in the wrong place.
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biClrImportant, 0u);
    // The stored table is a plain prefix of SnapshotPalette, so an index found by the search is
    // valid in the block without any remapping.
    EXPECT_EQ(std::memcmp(block->bmiColors, SnapshotPalette, 4 * entries), 0);
}

TEST(Reductions, OneBitPacksTheLeftmostPixelHighAndLeavesTheRestOfTheRowZero) {
    // W = 33: stride 8; pixel 32 sits in the top bit of byte 4, bytes 5 to 7 stay 0.
    Source source(33, 2);
    for (DWORD x = 0; x < 33; ++x) {
        // White is index 1 and so a set bit. In row 0 only pixels 0 and 32 are white, giving 0x80
        // in bytes 0 and 4; row 1 is all white, giving four bytes of 0xFF and then 0x80.
        source.Set(x, 0, x == 32 || x == 0 ? 0xFFFFFF : 0x000000);
        source.Set(x, 1, 0xFFFFFF);
    }
    Block block(ReduceTo1Bit(source.bytes.data(), 33, 2));
    ASSERT_TRUE(block);
    ExpectHeader(block.get(), 33, 2, 1, 2);
    const BYTE* rows = Rows(block.get(), 2);
    const BYTE first[8] = {0x80, 0, 0, 0, 0x80, 0, 0, 0};
    const BYTE second[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0};
    EXPECT_EQ(std::memcmp(rows, first, 8), 0);
    EXPECT_EQ(std::memcmp(rows + 8, second, 8), 0);
}

TEST(Reductions, FourBitsPackTheLeftPixelInTheHighNibbleAndAnOddTailLeavesTheLowOneZero) {
    // W = 9: stride 8; pixel 8 sits in the high nibble of byte 4, whose low nibble is 0.
    const DWORD colours[9] = {0x000000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x000080,
                              0xFFFF00, 0x00FFFF, 0xFF00FF, 0x800000};  // indexes 0-7, 15
    Source source(9, 1);
    for (DWORD x = 0; x < 9; ++x)
        source.Set(x, 0, colours[x]);
    Block block(ReduceTo4Bit(source.bytes.data(), 9, 1, 16));
    ASSERT_TRUE(block);
    ExpectHeader(block.get(), 9, 1, 4, 16);
    // Two indexes a byte, left one first: 0 and 1 give 0x01, 2 and 3 give 0x23, and the lone ninth
    // pixel, index 15, gives 0xF0.
    const BYTE expected[8] = {0x01, 0x23, 0x45, 0x67, 0xF0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(Rows(block.get(), 16), expected, 8), 0);

    // The same pixels searched among four entries only. The first four colours keep their indexes
    // and the rest move to the nearest shade, so the expected values come from PlainNearest.
    Block shades(ReduceTo4Bit(source.bytes.data(), 9, 1, 4));
    ASSERT_TRUE(shades);
    ExpectHeader(shades.get(), 9, 1, 4, 16);  // four shades still store 16 entries
    for (DWORD x = 0; x < 9; ++x)
        EXPECT_EQ(IndexAt(Rows(shades.get(), 16), x, 4),
                  PlainNearest(colours[x] & 0xFF, colours[x] >> 8 & 0xFF, colours[x] >> 16, 4))
            << "pixel " << x;
}

TEST(Reductions, EightBitsStoreOneIndexAByteAndZeroFill) {
    Source source(5, 1);
    const DWORD colours[5] = {0xFF0000, 0x808080, 0x404040, 0xA4A0A0, 0x0000FF};
    for (DWORD x = 0; x < 5; ++x)
        source.Set(x, 0, colours[x]);
    Block block(ReduceTo8Bit(source.bytes.data(), 5, 1));
    ASSERT_TRUE(block);
    ExpectHeader(block.get(), 5, 1, 8, 256);
    // Five index bytes, then three zeros up to the stride of 8. The source's own fill bytes are
    // 0xEE, so copying them would show here.
    const BYTE expected[8] = {10, 3, 28, 255, 8, 0, 0, 0};
    EXPECT_EQ(std::memcmp(Rows(block.get(), 256), expected, 8), 0);
}

struct EmptyCase {
    const char* what;
    DWORD width, height;
};

class EmptyImage : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyImage, GivesHeaderAndPaletteOnlyAndReadsNoPixel) {
    const EmptyCase& c = GetParam();
    // With no buffer behind the pointer, a reduction that touched a source pixel would fault
    // instead of passing unnoticed.
    const BYTE* none = nullptr;
    Block one(ReduceTo1Bit(none, c.width, c.height));
    Block four(ReduceTo4Bit(none, c.width, c.height, 16));
    Block eight(ReduceTo8Bit(none, c.width, c.height));
    // An empty image is not a failure: the reductions still return a block, and its header keeps
    // the dimensions given, such as width 0 with height 7.
    ASSERT_TRUE(one && four && eight);
    ExpectHeader(one.get(), c.width, c.height, 1, 2);
    ExpectHeader(four.get(), c.width, c.height, 4, 16);
    ExpectHeader(eight.get(), c.width, c.height, 8, 256);
    // ExpectHeader compares this size with DibRowStride times the height; the literal 0 also holds
    // if DibRowStride itself were wrong.
    EXPECT_EQ(one->bmiHeader.biSizeImage, 0u);
    EXPECT_EQ(four->bmiHeader.biSizeImage, 0u);
    EXPECT_EQ(eight->bmiHeader.biSizeImage, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EmptyImage,
                         ::testing::Values(EmptyCase{"no columns", 0, 7},
                                           EmptyCase{"no rows", 7, 0}, EmptyCase{"nothing", 0, 0}),
                         qv::test::NameFromWhat());

// Every pixel of a random image of each width 1..33 equals the plain search; the rows keep
// their memory order and the fill bits and bytes are 0.
TEST(Reductions, EveryPixelOfRandomImagesIsThePlainSearchsIndex) {
    std::mt19937 random(11);
    // The count is how many entries are searched, entries how many the block stores. They differ
    // only for four shades, where 4 are searched and 16 stored.
    struct Depth {
        int bitCount;
        DWORD count, entries;
    };
    const Depth depths[] = {{1, 2, 2}, {4, 4, 16}, {4, 16, 16}, {8, 256, 256}};
    // Widths 1 to 33 cover each possible remainder of a row modulo 32 pixels, and 33 goes one
    // pixel into a second double word at 1 bit. The height runs through 1 to 4, so most images
    // also test the step from row to row.
    for (DWORD width = 1; width <= 33; ++width) {
        const DWORD height = 1 + width % 4;
        Source source(width, height);
        // On regular diagonals the colour is 0x7F8080, whose sum of 383 is the smallest that goes
        // to white, so the black and white threshold is tested at each width and not just by
        // chance.
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x)
                source.Set(x, y, (x + y) % 5 == 0 ? 0x7F8080 : random() & 0xFFFFFF);
        for (const Depth& depth : depths) {
            Block block(depth.bitCount == 1 ? ReduceTo1Bit(source.bytes.data(), width, height)
                        : depth.bitCount == 4
                            ? ReduceTo4Bit(source.bytes.data(), width, height, depth.count)
                            : ReduceTo8Bit(source.bytes.data(), width, height));
            ASSERT_TRUE(block);
            const DWORD stride = DibRowStride(width, depth.bitCount);
            // Bits from here to the end of the stride are fill. For width 9 at 4 bits that is bits
            // 36 to 63 of an 8-byte row.
            const DWORD usedBits = width * depth.bitCount;
            for (DWORD y = 0; y < height; ++y) {
                const BYTE* row = Rows(block.get(), depth.entries) + y * stride;
                for (DWORD x = 0; x < width; ++x) {
                    // Source row y is compared with block row y, so a reduction that flipped the
                    // image would fail.
                    const BYTE* p = source.Pixel(x, y);
                    ASSERT_EQ(IndexAt(row, x, depth.bitCount),
                              PlainNearest(p[0], p[1], p[2], depth.count))
                        << "width " << width << " row " << y << " pixel " << x << " among "
                        << depth.count;
                }
                for (DWORD bit = usedBits; bit < stride * 8; ++bit)
                    ASSERT_EQ(row[bit / 8] >> (7 - bit % 8) & 1, 0)
                        << "fill bit " << bit << " of row " << y << " at width " << width;
            }
        }
    }
}

TEST(Reductions, A240By320ScreenGivesTheStatedStridesAndSizes) {
    Source source(240, 320);
    for (DWORD y = 0; y < 320; ++y)
        for (DWORD x = 0; x < 240; ++x)
            source.Set(x, y, x * 0x010203 + y * 0x030201);
    Block one(ReduceTo1Bit(source.bytes.data(), 240, 320));
    Block four(ReduceTo4Bit(source.bytes.data(), 240, 320, 16));
    Block eight(ReduceTo8Bit(source.bytes.data(), 240, 320));
    ASSERT_TRUE(one && four && eight);
    EXPECT_EQ(one->bmiHeader.biSizeImage, 10240u);
    EXPECT_EQ(four->bmiHeader.biSizeImage, 38400u);
    EXPECT_EQ(eight->bmiHeader.biSizeImage, 76800u);
    // The whole block is header, table and rows. At 1 bit that is 40 + 8 + 32 * 320 = 10288 bytes.
    EXPECT_EQ(40 + 2 * 4 + one->bmiHeader.biSizeImage, 10288u);
    EXPECT_EQ(40 + 16 * 4 + four->bmiHeader.biSizeImage, 38504u);
    EXPECT_EQ(40 + 256 * 4 + eight->bmiHeader.biSizeImage, 77864u);
}

// The proof that the reductions' shortcuts keep the rule: an image holding every colour once
// (a slice of 2^20 colours per test: the red component's top four bits name the slice),
// reduced at 4, 16 and 256 entries, must give the plain search's index for each.
class EveryColour : public ::testing::TestWithParam<int> {};

TEST_P(EveryColour, ReducesToThePlainSearchsIndex) {
    const int slice = GetParam();
    // One slice needs a source of 4096 * 3 * 256 bytes, 3 MiB, where all colours at once would
    // take 48 MiB.
    constexpr DWORD kWidth = 4096, kHeight = 256;  // 2^20 pixels: 16 reds x 256 greens x 256 blues
    Source source(kWidth, kHeight);
    // The position spells the colour: x / 256 is the low part of red, y is green and x % 256 is
    // blue. In slice 3, x = 513 and y = 7 give red 50, green 7, blue 1.
    for (DWORD y = 0; y < kHeight; ++y)
        for (DWORD x = 0; x < kWidth; ++x)
            source.Set(x, y, DWORD(slice * 16 + x / 256) << 16 | y << 8 | (x % 256));
    Block four(ReduceTo4Bit(source.bytes.data(), kWidth, kHeight, 4));
    Block sixteen(ReduceTo4Bit(source.bytes.data(), kWidth, kHeight, 16));
    Block eight(ReduceTo8Bit(source.bytes.data(), kWidth, kHeight));
    ASSERT_TRUE(four && sixteen && eight);
    // Both 4-bit blocks store 16 entries, so their rows start at the same offset although one was
    // searched among four.
    const BYTE* rows4 = Rows(four.get(), 16);
    const BYTE* rows16 = Rows(sixteen.get(), 16);
    const BYTE* rows256 = Rows(eight.get(), 256);
    const DWORD stride4 = DibRowStride(kWidth, 4), stride8 = DibRowStride(kWidth, 8);
    int mismatches = 0;
    for (DWORD y = 0; y < kHeight; ++y)
        for (DWORD x = 0; x < kWidth; ++x) {
            // Worked out from the position by the formula that filled the source, so the two must
            // be changed together.
            const int red = slice * 16 + static_cast<int>(x / 256), green = static_cast<int>(y),
                      blue = static_cast<int>(x % 256);
            const int got[3] = {IndexAt(rows4 + y * stride4, x, 4),
                                IndexAt(rows16 + y * stride4, x, 4),
                                IndexAt(rows256 + y * stride8, x, 8)};
            const int count[3] = {4, 16, 256};
            for (int i = 0; i < 3; ++i) {
                const int want = PlainNearest(blue, green, red, count[i]);
                // Each mismatch is counted but only the first ten are printed, so a broken rule
                // doesn't flood the log with up to three failures a pixel. The count rises only
                // when the indexes differ, because && stops before it otherwise.
                if (got[i] != want && ++mismatches <= 10)
                    ADD_FAILURE() << "colour " << red << "," << green << "," << blue << " among "
                                  << count[i] << ": " << got[i] << ", the rule gives " << want;
            }
        }
    EXPECT_EQ(mismatches, 0);
}

// The end of Range is exclusive, so the slices are 0 to 15 and together cover red 0 to 255.
// Narrowing the range would leave colours unproved without any test failing.
INSTANTIATE_TEST_SUITE_P(Slices, EveryColour, ::testing::Range(0, 16));

}  // namespace
