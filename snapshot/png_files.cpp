// PNG encoding of snapshots: the rows turned top-down (RGB order at 24 bits, the packed
// indexes as they are below), each behind filter byte 0, compressed as one zlib stream with
// the fixed Huffman codes and back-references found through a hash of three bytes, in the
// chunks IHDR, PLTE (palette images), IDAT and IEND. Start reading at EncodePng.
#include "snapshot/png_files.h"

#include <algorithm>
#include <array>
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

// The rows top-down, each behind filter byte 0: the packed indexes as they are, or the
// bitmap's blue-green-red turned into red-green-blue.
std::vector<uint8_t> FilteredRows(DWORD width, DWORD height, WORD bitCount, const BYTE* bottomRow,
                                  DWORD stride) {
    const size_t rowBytes = (size_t{width} * bitCount + 7) / 8;
    std::vector<uint8_t> rows;
    rows.reserve((rowBytes + 1) * height);
    for (DWORD y = 0; y < height; ++y) {
        const BYTE* row = bottomRow + size_t{height - 1 - y} * stride;
        rows.push_back(0);
        if (bitCount != 24) {
            rows.insert(rows.end(), row, row + rowBytes);
            continue;
        }
        for (DWORD x = 0; x < width; ++x) {
            const BYTE* pixel = row + size_t{x} * 3;
            rows.push_back(pixel[2]);
            rows.push_back(pixel[1]);
            rows.push_back(pixel[0]);
        }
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
