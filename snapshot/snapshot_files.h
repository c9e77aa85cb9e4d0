// Snapshot files: a capture saved as a bitmap file at the depth the setting Bits names.
#pragma once

#include "snapshot/palette.h"

// Texts of the message that tells why a snapshot was not saved.
enum : WORD {
    IDS_SNAPSHOT_NOT_SAVED = 300,
    IDS_NO_SPACE = 301,
    IDS_ACCESS_DENIED = 302,
    IDS_NO_FOLDER = 303,
    IDS_WRITE_FAULT = 304,
    IDS_NOT_WRITTEN = 305,
    IDS_NO_MEMORY = 306,
    IDS_NOT_A_FILE = 307,
    IDS_READ_ONLY = 308,
};

// A new PackedDib of the capture behind `source` at depth 1, 2 (four shades), 4 or 8, and its
// size in `size`; nullptr (size 0) for another depth or when it cannot be made. The caller
// frees the block with LocalFree.
PackedDib* BuildReducedDib(HDC source, DWORD width, DWORD height, int32_t depth, DWORD* size);

// Saves the foreground (CMD_CAPTURE_FOREGROUND) or the background (CMD_CAPTURE_BACKGROUND)
// capture under a name the user chooses.
void SaveSnapshot(WORD commandId);

// Puts the screen-size image behind `source` on the clipboard at 24 bits, as a PNG file
// ("PNG") and as a packed bitmap (CF_DIB); false when it could not.
bool CopySnapshotToClipboard(HDC source);
