// The fixed 256-colour palette of saved bitmaps, the nearest-entry rule, and the reductions
// of 24-bit pixel rows to 1, 4 and 8 bits packed into a PackedDib.
#pragma once

#include "shell/app_state.h"

// One block: the 40-byte info header, the palette, then the pixel rows, bottom row first,
// as they follow the 14-byte file header in a bitmap file.
using PackedDib = BITMAPINFO;

constexpr DWORD kInfoHeaderSize = 40;

extern const RGBQUAD SnapshotPalette[256];

// Bytes of a row of `width` pixels of `bitCount` bits, rounded up to a multiple of 4.
DWORD DibRowStride(DWORD width, DWORD bitCount);

// The info header of an uncompressed, bottom-up image of `bitCount` bits, with the size of
// its rows.
BITMAPINFOHEADER DibHeader(DWORD width, DWORD height, WORD bitCount);

// Index (0 .. count - 1) of the entry among the first `count` of SnapshotPalette nearest to
// the colour; among equal distances the lowest index.
BYTE NearestPaletteEntry(BYTE blue, BYTE green, BYTE red, DWORD count);

// Each gives a new block (LocalAlloc; the caller frees it with LocalFree), or nullptr when
// it cannot be allocated. `pixels` is the bottom row of a width x height 24-bit image with
// rows of DibRowStride(width, 24) bytes; it is only read.
PackedDib* ReduceTo1Bit(const BYTE* pixels, DWORD width, DWORD height);
PackedDib* ReduceTo4Bit(const BYTE* pixels, DWORD width, DWORD height, DWORD count);
PackedDib* ReduceTo8Bit(const BYTE* pixels, DWORD width, DWORD height);
