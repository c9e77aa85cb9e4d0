// PNG encoding of snapshots: the rows turned top-down (RGB order at 24 bits, each through
// the filter that suits it best; the packed indexes as they are below), compressed as one
// zlib stream with the fixed Huffman codes and back-references found through a hash of three
// bytes, in the chunks IHDR, PLTE (palette images), IDAT and IEND. Start reading at
// EncodePng.
#include "snapshot/png_files.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColorPalette = 3;
constexpr uint8_t kColorRgb = 2;

constexpr size_t kWindow = 32768;  // the farthest a back-reference may reach
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
constexpr int kHashBits = 15;

// Lengths 3..258 and distances 1..32768 as the deflate format codes them: the first value of
// each code and the extra bits after it.
// clang-format off
constexpr uint16_t kLengthBase[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
                                      257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145,
                                      8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                      7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// clang-format on

std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t Adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    size_t at = 0;
    while (at < data.size()) {
        // 5552 bytes is the longest run whose sums cannot overflow before the modulo.
        const size_t end = std::min(data.size(), at + 5552);
        for (; at < end; ++at) {
            a += data[at];
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return b << 16 | a;
}

// Bits in the order deflate packs them: the first bit in the lowest place of a byte.
struct BitWriter {
    std::vector<uint8_t>& out;
    uint32_t pending = 0;
    int count = 0;

    void Bits(uint32_t value, int length) {
        pending |= value << count;
        count += length;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(pending));
            pending >>= 8;
            count -= 8;
        }
    }
    // Huffman codes go in from their first (highest) bit.
    void Code(uint32_t code, int length) {
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1) << (length - 1 - i);
        Bits(reversed, length);
    }
    void Flush() {
        if (count > 0)
            out.push_back(static_cast<uint8_t>(pending));
        pending = 0;
        count = 0;
    }
};

// A literal byte or a length code (257..285, and 256 the end of the block) by the fixed table.
void Symbol(BitWriter& bits, uint32_t symbol) {
    if (symbol < 144)
        bits.Code(0x30 + symbol, 8);
    else if (symbol < 256)
        bits.Code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        bits.Code(symbol - 256, 7);
    else
        bits.Code(0xC0 + symbol - 280, 8);
}

void BackReference(BitWriter& bits, size_t length, size_t distance) {
    int code = 28;
    while (kLengthBase[code] > length)
        --code;
    Symbol(bits, 257 + static_cast<uint32_t>(code));
    bits.Bits(static_cast<uint32_t>(length - kLengthBase[code]), kLengthExtra[code]);
    code = 29;
    while (kDistanceBase[code] > distance)
        --code;
    bits.Code(static_cast<uint32_t>(code), 5);
    bits.Bits(static_cast<uint32_t>(distance - kDistanceBase[code]), kDistanceExtra[code]);
}

uint32_t Hash(const uint8_t* at) {
    const uint32_t v = uint32_t{at[0]} << 16 | uint32_t{at[1]} << 8 | at[2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

// The zlib stream of `data`: one final block with the fixed codes.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    out.reserve(data.size() / 4 + 64);
    out.push_back(0x78);  // deflate, 32K window
    out.push_back(0x01);  // no dictionary; 0x7801 is a multiple of 31
    BitWriter bits{out};
    bits.Bits(1, 1);  // the last block
    bits.Bits(1, 2);  // fixed Huffman codes
    std::vector<int64_t> head(size_t{1} << kHashBits, -1);
    const size_t size = data.size();
    size_t at = 0;
    while (at < size) {
        size_t length = 0, distance = 0;
        if (at + kMinMatch <= size) {
            const uint32_t h = Hash(&data[at]);
            const int64_t candidate = head[h];
            head[h] = static_cast<int64_t>(at);
            if (candidate >= 0 && at - static_cast<size_t>(candidate) <= kWindow) {
                const size_t from = static_cast<size_t>(candidate);
                const size_t limit = std::min(kMaxMatch, size - at);
                while (length < limit && data[from + length] == data[at + length])
                    ++length;
                distance = at - from;
            }
        }
        if (length >= kMinMatch) {
            BackReference(bits, length, distance);
            for (size_t i = at + 1; i < at + length && i + kMinMatch <= size; ++i)
                head[Hash(&data[i])] = static_cast<int64_t>(i);
            at += length;
        } else {
            Symbol(bits, data[at]);
            ++at;
        }
    }
    Symbol(bits, 256);
    bits.Flush();
    const uint32_t adler = Adler32(data);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(adler >> shift));
    return out;
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc32(&out[start], out.size() - start, 0xFFFFFFFFu) ^ 0xFFFFFFFFu);
}

// The Paeth predictor: of left, above and upper left, the one nearest left + above - upper left.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The five filters of one row (bytes `row`, the unfiltered row above `above`, `bpp` bytes a
// pixel): each byte less its prediction from its left, above and upper-left bytes.
uint8_t Filtered(int filter, const std::vector<uint8_t>& row, const std::vector<uint8_t>& above,
                 size_t i, size_t bpp) {
    const int x = row[i];
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = above[i];
    const int c = i >= bpp ? above[i - bpp] : 0;
    switch (filter) {
        case 1:
            return static_cast<uint8_t>(x - a);
        case 2:
            return static_cast<uint8_t>(x - b);
        case 3:
            return static_cast<uint8_t>(x - (a + b) / 2);
        case 4:
            return static_cast<uint8_t>(x - Paeth(a, b, c));
    }
    return static_cast<uint8_t>(x);
}

// The rows top-down, each behind its filter byte: the packed indexes as they are (filter 0,
// as palette images are best kept), or the bitmap's blue-green-red turned into
// red-green-blue, each row through the filter whose output has the least sum of magnitudes.
std::vector<uint8_t> FilteredRows(DWORD width, DWORD height, WORD bitCount, const BYTE* bottomRow,
                                  DWORD stride) {
    const size_t rowBytes = (size_t{width} * bitCount + 7) / 8;
    std::vector<uint8_t> rows;
    rows.reserve((rowBytes + 1) * height);
    std::vector<uint8_t> row(rowBytes), above(rowBytes, 0), best(rowBytes), trial(rowBytes);
    for (DWORD y = 0; y < height; ++y) {
        const BYTE* from = bottomRow + size_t{height - 1 - y} * stride;
        if (bitCount != 24) {
            rows.push_back(0);
            rows.insert(rows.end(), from, from + rowBytes);
            continue;
        }
        for (DWORD x = 0; x < width; ++x) {
            row[3 * size_t{x}] = from[3 * size_t{x} + 2];
            row[3 * size_t{x} + 1] = from[3 * size_t{x} + 1];
            row[3 * size_t{x} + 2] = from[3 * size_t{x}];
        }
        uint64_t bestCost = UINT64_MAX;
        int bestFilter = 0;
        for (int filter = 0; filter < 5; ++filter) {
            uint64_t cost = 0;
            for (size_t i = 0; i < rowBytes; ++i) {
                trial[i] = Filtered(filter, row, above, i, 3);
                cost += static_cast<uint64_t>(std::abs(static_cast<int8_t>(trial[i])));
            }
            if (cost < bestCost) {
                bestCost = cost;
                bestFilter = filter;
                best.swap(trial);
            }
        }
        rows.push_back(static_cast<uint8_t>(bestFilter));
        rows.insert(rows.end(), best.begin(), best.end());
        above.swap(row);
    }
    return rows;
}

}  // namespace

bool IsPngName(LPCWSTR name) {
    size_t length = 0;
    while (name[length])
        ++length;
    if (length < 4 || name[length - 4] != u'.')
        return false;
    const char16_t* extension = name + length - 3;
    const char16_t expected[] = u"png";
    for (int i = 0; i < 3; ++i) {
        const char16_t c = extension[i];
        if ((c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c) != expected[i])
            return false;
    }
    return true;
}

bool EncodePng(DWORD width, DWORD height, WORD bitCount, const RGBQUAD* palette, DWORD entries,
               const BYTE* bottomRow, DWORD stride, std::vector<uint8_t>& out) {
    const bool indexed = bitCount == 1 || bitCount == 4 || bitCount == 8;
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        (!indexed && bitCount != 24) || (indexed && (entries == 0 || entries > 1u << bitCount)))
        return false;
    out.assign(std::begin(kSignature), std::end(kSignature));
    std::vector<uint8_t> header;
    Put32(header, width);
    Put32(header, height);
    header.push_back(static_cast<uint8_t>(indexed ? bitCount : 8));
    header.push_back(indexed ? kColorPalette : kColorRgb);
    header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filters, not interlaced
    Chunk(out, "IHDR", header);
    if (indexed) {
        std::vector<uint8_t> colors;
        for (DWORD i = 0; i < entries; ++i)
            colors.insert(colors.end(),
                          {palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue});
        Chunk(out, "PLTE", colors);
    }
    Chunk(out, "IDAT", Deflate(FilteredRows(width, height, bitCount, bottomRow, stride)));
    Chunk(out, "IEND", {});
    return true;
}
