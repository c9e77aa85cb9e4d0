// The snapshot palette, the nearest-entry rule, and the three reductions of 24-bit rows to
// palette indexes in a PackedDib. Start reading at NearestPaletteEntry, then ReduceTo8Bit.
//
// The reductions give exactly the indexes of NearestPaletteEntry without a search per pixel.
// The colour cube is cut into 2^15 cells of 8 x 8 x 8 colours (the top five bits of each
// component). A table per count (4, 16, 256) names for each cell a block of 512 answers:
// one of 256 shared blocks that hold a single index throughout, when every colour of the
// cell has the same nearest entry, or a block of the cell's own. A cell is worked out when a
// colour of it is first met, and the table is kept for the life of the process, since it
// depends only on the constant palette. Within a cell only the entries that can be nearest
// somewhere in it are searched, in index order by the same rule, so ties still go to the
// lowest index.
#include "snapshot/palette.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr RGBQUAD Entry(DWORD rgb) {
    return RGBQUAD{static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8),
                   static_cast<BYTE>(rgb >> 16), 0};
}

}  // namespace

// Entries as 0xRRGGBB, eight a row; the first column is the row's first index.
// clang-format off
const RGBQUAD SnapshotPalette[256] = {
    /*   0 */ Entry(0x000000), Entry(0xFFFFFF), Entry(0xC0C0C0), Entry(0x808080), Entry(0x000080), Entry(0xFFFF00), Entry(0x00FFFF), Entry(0xFF00FF),
    /*   8 */ Entry(0x0000FF), Entry(0x00FF00), Entry(0xFF0000), Entry(0x008080), Entry(0x800080), Entry(0x808000), Entry(0x008000), Entry(0x800000),
    /*  16 */ Entry(0xC0DCC0), Entry(0xF0CAA6), Entry(0x040404), Entry(0x080808), Entry(0x0C0C0C), Entry(0x111111), Entry(0x161616), Entry(0x1C1C1C),
    /*  24 */ Entry(0x222222), Entry(0x292929), Entry(0x555555), Entry(0x4D4D4D), Entry(0x424242), Entry(0x393939), Entry(0x807CFF), Entry(0x5050FF),
    /*  32 */ Entry(0x9300D6), Entry(0xFFECCC), Entry(0xC6D6EF), Entry(0xD6E7E7), Entry(0x90A9AD), Entry(0x000033), Entry(0x000066), Entry(0x000099),
    /*  40 */ Entry(0x0000CC), Entry(0x003300), Entry(0x003333), Entry(0x003366), Entry(0x003399), Entry(0x0033CC), Entry(0x0033FF), Entry(0x006600),
    /*  48 */ Entry(0x006633), Entry(0x006666), Entry(0x006699), Entry(0x0066CC), Entry(0x0066FF), Entry(0x009900), Entry(0x009933), Entry(0x009966),
    /*  56 */ Entry(0x009999), Entry(0x0099CC), Entry(0x0099FF), Entry(0x00CC00), Entry(0x00CC33), Entry(0x00CC66), Entry(0x00CC99), Entry(0x00CCCC),
    /*  64 */ Entry(0x00CCFF), Entry(0x00FF66), Entry(0x00FF99), Entry(0x00FFCC), Entry(0x330000), Entry(0x330033), Entry(0x330066), Entry(0x330099),
    /*  72 */ Entry(0x3300CC), Entry(0x3300FF), Entry(0x333300), Entry(0x333333), Entry(0x333366), Entry(0x333399), Entry(0x3333CC), Entry(0x3333FF),
    /*  80 */ Entry(0x336600), Entry(0x336633), Entry(0x336666), Entry(0x336699), Entry(0x3366CC), Entry(0x3366FF), Entry(0x339900), Entry(0x339933),
    /*  88 */ Entry(0x339966), Entry(0x339999), Entry(0x3399CC), Entry(0x3399FF), Entry(0x33CC00), Entry(0x33CC33), Entry(0x33CC66), Entry(0x33CC99),
    /*  96 */ Entry(0x33CCCC), Entry(0x33CCFF), Entry(0x33FF33), Entry(0x33FF66), Entry(0x33FF99), Entry(0x33FFCC), Entry(0x33FFFF), Entry(0x660000),
    /* 104 */ Entry(0x660033), Entry(0x660066), Entry(0x660099), Entry(0x6600CC), Entry(0x6600FF), Entry(0x663300), Entry(0x663333), Entry(0x663366),
    /* 112 */ Entry(0x663399), Entry(0x6633CC), Entry(0x6633FF), Entry(0x666600), Entry(0x666633), Entry(0x666666), Entry(0x666699), Entry(0x6666CC),
    /* 120 */ Entry(0x669900), Entry(0x669933), Entry(0x669966), Entry(0x669999), Entry(0x6699CC), Entry(0x6699FF), Entry(0x66CC00), Entry(0x66CC33),
    /* 128 */ Entry(0x66CC99), Entry(0x66CCCC), Entry(0x66CCFF), Entry(0x66FF00), Entry(0x66FF33), Entry(0x66FF99), Entry(0x66FFCC), Entry(0xCC00FF),
    /* 136 */ Entry(0xFF00CC), Entry(0x999900), Entry(0x993399), Entry(0x990099), Entry(0x9900CC), Entry(0x990000), Entry(0x993333), Entry(0x990066),
    /* 144 */ Entry(0x9933CC), Entry(0x9900FF), Entry(0x996600), Entry(0x996633), Entry(0x993366), Entry(0x996699), Entry(0x9966CC), Entry(0x9933FF),
    /* 152 */ Entry(0x999933), Entry(0x999966), Entry(0x999999), Entry(0x9999CC), Entry(0x9999FF), Entry(0x99CC00), Entry(0x99CC33), Entry(0x66CC66),
    /* 160 */ Entry(0x99CC99), Entry(0x99CCCC), Entry(0x99CCFF), Entry(0x99FF00), Entry(0x99FF33), Entry(0x99CC66), Entry(0x99FF99), Entry(0x99FFCC),
    /* 168 */ Entry(0x99FFFF), Entry(0xCC0000), Entry(0x990033), Entry(0xCC0066), Entry(0xCC0099), Entry(0xCC00CC), Entry(0x993300), Entry(0xCC3333),
    /* 176 */ Entry(0xCC3366), Entry(0xCC3399), Entry(0xCC33CC), Entry(0xCC33FF), Entry(0xCC6600), Entry(0xCC6633), Entry(0x996666), Entry(0xCC6699),
    /* 184 */ Entry(0xCC66CC), Entry(0x9966FF), Entry(0xCC9900), Entry(0xCC9933), Entry(0xCC9966), Entry(0xCC9999), Entry(0xCC99CC), Entry(0xCC99FF),
    /* 192 */ Entry(0xCCCC00), Entry(0xCCCC33), Entry(0xCCCC66), Entry(0xCCCC99), Entry(0xCCCCCC), Entry(0xCCCCFF), Entry(0xCCFF00), Entry(0xCCFF33),
    /* 200 */ Entry(0x99FF66), Entry(0xCCFF99), Entry(0xCCFFCC), Entry(0xCCFFFF), Entry(0xCC0033), Entry(0xFF0066), Entry(0xFF0099), Entry(0xCC3300),
    /* 208 */ Entry(0xFF3333), Entry(0xFF3366), Entry(0xFF3399), Entry(0xFF33CC), Entry(0xFF33FF), Entry(0xFF6600), Entry(0xFF6633), Entry(0xCC6666),
    /* 216 */ Entry(0xFF6699), Entry(0xFF66CC), Entry(0xCC66FF), Entry(0xFF9900), Entry(0xFF9933), Entry(0xFF9966), Entry(0xFF9999), Entry(0xFF99CC),
    /* 224 */ Entry(0xFF99FF), Entry(0xFFCC00), Entry(0xFFCC33), Entry(0xFFCC66), Entry(0xFFCC99), Entry(0xFFCCCC), Entry(0xFFCCFF), Entry(0xFFFF33),
    /* 232 */ Entry(0xCCFF66), Entry(0xFFFF99), Entry(0xFFFFCC), Entry(0x6666FF), Entry(0x66FF66), Entry(0x66FFFF), Entry(0xFF6666), Entry(0xFF66FF),
    /* 240 */ Entry(0xFFFF66), Entry(0x2100A5), Entry(0x5F5F5F), Entry(0x777777), Entry(0x868686), Entry(0x969696), Entry(0xCBCBCB), Entry(0xB2B2B2),
    /* 248 */ Entry(0xD7D7D7), Entry(0xDDDDDD), Entry(0xE3E3E3), Entry(0xEAEAEA), Entry(0xF1F1F1), Entry(0xF8F8F8), Entry(0xF0FBFF), Entry(0xA4A0A0),
};
// clang-format on

namespace {

constexpr int kSideBits = 3;  // a cell's side: 2^kSideBits values of each component
constexpr int kSide = 1 << kSideBits;
constexpr int kCellBits = 8 - kSideBits;
constexpr DWORD kCells = 1u << (3 * kCellBits);
constexpr DWORD kBlockSize = 1u << (3 * kSideBits);  // answers of one cell
constexpr WORD kUnworked = 0xFFFF;                   // a cell whose block is not chosen yet
constexpr DWORD kSharedBlocks = 256;                 // block k holds index k throughout

uint64_t RowBytes(uint64_t width, uint64_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

DWORD Distance(const RGBQUAD& entry, int blue, int green, int red) {
    const int db = blue - entry.rgbBlue, dg = green - entry.rgbGreen, dr = red - entry.rgbRed;
    return static_cast<DWORD>(dr * dr + dg * dg + db * db);
}

// The nearest-entry rule over a list of entries in rising index order.
BYTE NearestAmong(const BYTE* entries, DWORD count, int blue, int green, int red) {
    BYTE best = entries[0];
    DWORD bestDistance = Distance(SnapshotPalette[best], blue, green, red);
    for (DWORD i = 1; i < count && bestDistance != 0; ++i) {
        const DWORD d = Distance(SnapshotPalette[entries[i]], blue, green, red);
        if (d < bestDistance) {
            best = entries[i];
            bestDistance = d;
        }
    }
    return best;
}

// Least and greatest squared distance from a component value to the kSide values from `low`.
int NearGap(int value, int low) {
    const int high = low + kSide - 1;
    const int gap = value < low ? low - value : value > high ? value - high : 0;
    return gap * gap;
}

int FarGap(int value, int low) {
    const int high = low + kSide - 1;
    const int gap = value - low > high - value ? value - low : high - value;
    return gap * gap;
}

struct FreeBytes {
    void operator()(void* bytes) const { std::free(bytes); }
};

// The answers for one count: the block of each cell, and the blocks, shared ones first.
// calloc leaves the pages of blocks never used untouched.
struct NearestTable {
    DWORD count;
    std::unique_ptr<WORD[], FreeBytes> blockOfCell;
    std::unique_ptr<BYTE[], FreeBytes> blocks;
    DWORD blocksUsed;
};

// An entry that is nearest to some colour of the cell is at most as far from it as the
// entry whose farthest colour of the cell is the nearest, so the others need no search.
// Returns the cell's block.
WORD WorkOutCell(NearestTable& table, DWORD cell) {
    constexpr DWORD kMask = (1u << kCellBits) - 1;
    const int red = static_cast<int>(cell >> (2 * kCellBits)) << kSideBits;
    const int green = static_cast<int>((cell >> kCellBits) & kMask) << kSideBits;
    const int blue = static_cast<int>(cell & kMask) << kSideBits;
    int bound = INT32_MAX;
    for (DWORD k = 0; k < table.count; ++k) {
        const RGBQUAD& e = SnapshotPalette[k];
        const int far = FarGap(e.rgbRed, red) + FarGap(e.rgbGreen, green) + FarGap(e.rgbBlue, blue);
        bound = far < bound ? far : bound;
    }
    BYTE candidates[256] = {};  // never empty: the entry that sets the bound is within it
    DWORD n = 0;
    for (DWORD k = 0; k < table.count; ++k) {
        const RGBQUAD& e = SnapshotPalette[k];
        if (NearGap(e.rgbRed, red) + NearGap(e.rgbGreen, green) + NearGap(e.rgbBlue, blue) <= bound)
            candidates[n++] = static_cast<BYTE>(k);
    }
    WORD block = candidates[0];
    if (n > 1) {
        BYTE* answers = table.blocks.get() + size_t{table.blocksUsed} * kBlockSize;
        bool single = true;
        for (int r = 0; r < kSide; ++r)
            for (int g = 0; g < kSide; ++g)
                for (int b = 0; b < kSide; ++b) {
                    const BYTE index = NearestAmong(candidates, n, blue + b, green + g, red + r);
                    answers[r << (2 * kSideBits) | g << kSideBits | b] = index;
                    single = single && index == answers[0];
                }
        if (single)
            block = answers[0];
        else
            block = static_cast<WORD>(table.blocksUsed++);
    }
    table.blockOfCell[cell] = block;
    return block;
}

// The table of a count, made on first use; nullptr when its memory cannot be had.
NearestTable* TableFor(DWORD count) {
    static NearestTable tables[] = {
        {4, nullptr, nullptr, 0}, {16, nullptr, nullptr, 0}, {256, nullptr, nullptr, 0}};
    for (NearestTable& table : tables) {
        if (table.count != count)
            continue;
        if (!table.blocks) {
            table.blockOfCell.reset(static_cast<WORD*>(std::malloc(kCells * sizeof(WORD))));
            table.blocks.reset(static_cast<BYTE*>(std::calloc(kSharedBlocks + kCells, kBlockSize)));
            if (!table.blockOfCell || !table.blocks) {
                table.blocks.reset();
                return nullptr;
            }
            std::fill_n(table.blockOfCell.get(), kCells, kUnworked);
            for (DWORD k = 0; k < kSharedBlocks; ++k)
                std::memset(table.blocks.get() + k * kBlockSize, static_cast<int>(k), kBlockSize);
            table.blocksUsed = kSharedBlocks;
        }
        return &table;
    }
    return nullptr;
}

// What a reduction chooses its indexes with. The table's two arrays are held here, since the
// bytes a reduction stores could otherwise be taken to change where they lie.
struct PixelIndexes {
    NearestTable* table;  // nullptr: the plain search for every pixel
    const WORD* blockOfCell;
    const BYTE* blocks;
    DWORD count;
};

PixelIndexes StartIndexes(DWORD count) {
    NearestTable* table = TableFor(count);
    if (!table)
        return PixelIndexes{nullptr, nullptr, nullptr, count};
    return PixelIndexes{table, table->blockOfCell.get(), table->blocks.get(), count};
}

// Each component's share of a colour's place in the table: its top bits in the cell number
// (the low bits), its low bits in the place within the cell's block (from kWithinShift).
struct ComponentKeys {
    DWORD red[256], green[256], blue[256];
};

constexpr int kWithinShift = 20;
static_assert(3 * kCellBits <= kWithinShift);

constexpr ComponentKeys MakeComponentKeys() {
    ComponentKeys keys{};
    constexpr DWORD kMask = kSide - 1;
    for (DWORD v = 0; v < 256; ++v) {
        keys.red[v] = (v >> kSideBits) << (2 * kCellBits) | (v & kMask)
                                                                << (2 * kSideBits + kWithinShift);
        keys.green[v] = (v >> kSideBits) << kCellBits | (v & kMask) << (kSideBits + kWithinShift);
        keys.blue[v] = v >> kSideBits | (v & kMask) << kWithinShift;
    }
    return keys;
}

constexpr ComponentKeys kKeys = MakeComponentKeys();

inline BYTE IndexOf(const PixelIndexes& indexes, const BYTE* pixel) {
    if (!indexes.table)
        return NearestPaletteEntry(pixel[0], pixel[1], pixel[2], indexes.count);
    const DWORD key = kKeys.blue[pixel[0]] | kKeys.green[pixel[1]] | kKeys.red[pixel[2]];
    const DWORD cell = key & (kCells - 1);
    DWORD block = indexes.blockOfCell[cell];
    if (block == kUnworked)
        block = WorkOutCell(*indexes.table, cell);
    return indexes.blocks[block * kBlockSize + (key >> kWithinShift)];
}

inline unsigned White(const BYTE* pixel) {
    return pixel[0] + pixel[1] + pixel[2] >= 383 ? 1u : 0u;
}

// Allocates the block of a reduction and writes its header and palette; the 1-bit block is
// zero-filled in full, the others across the header only. nullptr when it cannot be had.
BYTE* SetUpBlock(DWORD width, DWORD height, WORD bitCount, DWORD entries) {
    const uint64_t imageSize = RowBytes(width, bitCount) * height;
    if (imageSize > UINT32_MAX)
        return nullptr;
    const SIZE_T size = kInfoHeaderSize + 4 * entries + imageSize;
    auto* block = static_cast<BYTE*>(LocalAlloc(bitCount == 1 ? LPTR : LMEM_FIXED, size));
    if (!block)
        return nullptr;
    const BITMAPINFOHEADER header = DibHeader(width, height, bitCount);
    std::memcpy(block, &header, kInfoHeaderSize);
    std::memcpy(block + kInfoHeaderSize, SnapshotPalette, 4 * entries);
    return block;
}

}  // namespace

DWORD DibRowStride(DWORD width, DWORD bitCount) {
    return static_cast<DWORD>(RowBytes(width, bitCount));
}

BITMAPINFOHEADER DibHeader(DWORD width, DWORD height, WORD bitCount) {
    BITMAPINFOHEADER header{};
    header.biSize = kInfoHeaderSize;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(height);
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(RowBytes(width, bitCount) * height);
    return header;
}

BYTE NearestPaletteEntry(BYTE blue, BYTE green, BYTE red, DWORD count) {
    BYTE best = 0;
    DWORD bestDistance = Distance(SnapshotPalette[0], blue, green, red);
    for (DWORD k = 1; k < count && k < 256 && bestDistance != 0; ++k) {
        const DWORD d = Distance(SnapshotPalette[k], blue, green, red);
        if (d < bestDistance) {
            best = static_cast<BYTE>(k);
            bestDistance = d;
        }
    }
    return best;
}

// White exactly when R + G + B >= 383, the nearer of black and white; eight pixels make a
// byte, whose bits past the row's last pixel stay 0.
PackedDib* ReduceTo1Bit(const BYTE* pixels, DWORD width, DWORD height) {
    BYTE* block = SetUpBlock(width, height, 1, 2);
    if (!block)
        return nullptr;
    const DWORD sourceStride = DibRowStride(width, 24);
    const DWORD stride = DibRowStride(width, 1);
    BYTE* row = block + kInfoHeaderSize + 2 * 4;
    for (DWORD y = 0; y < height; ++y, pixels += sourceStride, row += stride) {
        for (DWORD x = 0; x < width; x += 8) {
            const BYTE* p = pixels + 3 * x;
            unsigned bits = 0;
            if (width - x >= 8) {
                // Written out so that the eight tests do not wait on one another.
                bits = White(p) << 7 | White(p + 3) << 6 | White(p + 6) << 5 | White(p + 9) << 4 |
                       White(p + 12) << 3 | White(p + 15) << 2 | White(p + 18) << 1 | White(p + 21);
            } else {
                for (DWORD i = 0; i < 8; ++i, p += 3)
                    bits = bits << 1 | (x + i < width ? White(p) : 0u);
            }
            row[x >> 3] = static_cast<BYTE>(bits);
        }
    }
    return reinterpret_cast<PackedDib*>(block);
}

// Two pixels a byte, the left one in the high nibble. The fill bytes at the end of each row
// are written as 0, so a file holds nothing but what it shows.
PackedDib* ReduceTo4Bit(const BYTE* pixels, DWORD width, DWORD height, DWORD count) {
    BYTE* block = SetUpBlock(width, height, 4, 16);
    if (!block)
        return nullptr;
    const PixelIndexes indexes = StartIndexes(count);
    const DWORD sourceStride = DibRowStride(width, 24);
    const DWORD stride = DibRowStride(width, 4);
    const DWORD used = (width + 1) / 2;
    BYTE* row = block + kInfoHeaderSize + 16 * 4;
    for (DWORD y = 0; y < height; ++y, pixels += sourceStride, row += stride) {
        DWORD x = 0;
        for (; x + 1 < width; x += 2)
            row[x / 2] = static_cast<BYTE>(IndexOf(indexes, pixels + 3 * x) << 4 |
                                           IndexOf(indexes, pixels + 3 * x + 3));
        if (x < width)
            row[x / 2] = static_cast<BYTE>(IndexOf(indexes, pixels + 3 * x) << 4);
        std::memset(row + used, 0, stride - used);
    }
    return reinterpret_cast<PackedDib*>(block);
}

PackedDib* ReduceTo8Bit(const BYTE* pixels, DWORD width, DWORD height) {
    BYTE* block = SetUpBlock(width, height, 8, 256);
    if (!block)
        return nullptr;
    const PixelIndexes indexes = StartIndexes(256);
    const DWORD sourceStride = DibRowStride(width, 24);
    const DWORD stride = DibRowStride(width, 8);
    BYTE* row = block + kInfoHeaderSize + 256 * 4;
    for (DWORD y = 0; y < height; ++y, pixels += sourceStride, row += stride) {
        for (DWORD x = 0; x < width; ++x)
            row[x] = IndexOf(indexes, pixels + 3 * x);
        std::memset(row + width, 0, stride - width);
    }
    return reinterpret_cast<PackedDib*>(block);
}
