// PNG files of snapshots: the same pixels as the bitmap file, a palette image at 1, 4 and 8
// bits (the bitmap's palette entries and indexes) and an RGB image at 24 bits.
#pragma once

#include <cstdint>
#include <vector>

#include "snapshot/palette.h"

// Whether a file name asks for a PNG file: it ends in ".png", in any case.
bool IsPngName(LPCWSTR name);

// The bytes of a PNG file of a bottom-up image in bitmap form: `bitCount` 1, 4 or 8 with
// `entries` palette entries, or 24 (blue, green, red) without; rows of `stride` bytes, the
// bottom row at `bottomRow`. False when the image has no pixels or the form is another.
// Throws std::bad_alloc when memory runs out.
bool EncodePng(DWORD width, DWORD height, WORD bitCount, const RGBQUAD* palette, DWORD entries,
               const BYTE* bottomRow, DWORD stride, std::vector<uint8_t>& out);
