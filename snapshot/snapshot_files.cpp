// Snapshot files: the depth table, BuildReducedDib (a capture as 24-bit rows, then reduced),
// and SaveSnapshot (the image, the save dialog, the file). Start reading at SaveSnapshot.
// A name ending in .png gets a PNG file of the same pixels instead of the bitmap file.
//
// The file is written through CREATE_ALWAYS, which puts the new contents in place only when
// every write and the close succeed. A save that fails is told to the user with the reason,
// since a silent failure would leave them believing the snapshot was kept.
#include "snapshot/snapshot_files.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "snapshot/png_files.h"

namespace {

constexpr DWORD kFileHeaderSize = 14;
constexpr DWORD kNameSize = 260;  // characters of the name buffer, terminator included
constexpr WORD kBitmapType = 0x4D42;
constexpr WCHAR kFilter[] = u"Bitmap Files (*.bmp)\0*.bmp\0PNG Files (*.png)\0*.png\0";
constexpr WCHAR kDefaultExtension[] = u"bmp";

// The forms of a file, by the setting Bits.
struct DepthForm {
    int32_t bits;    // the setting
    WORD bitCount;   // biBitCount of the file
    DWORD entries;   // palette entries P in the file
    DWORD searched;  // palette entries the pixels are chosen from; 0 at 24 bits
};

// clang-format off
constexpr DepthForm kDepthForms[] = {
    // bits  bitCount  entries  searched
    {  1,    1,          2,       2 },
    {  2,    4,         16,       4 },  // four shades: no item of the options list
    {  4,    4,         16,      16 },
    {  8,    8,        256,     256 },
    { 24,   24,          0,       0 },
};
// clang-format on

const DepthForm* FormFor(int32_t bits) {
    for (const DepthForm& form : kDepthForms)
        if (form.bits == bits)
            return &form;
    return nullptr;
}

// The reason for a failure as the user reads it, by the platform's error code.
struct FailureText {
    DWORD error;
    WORD text;
};

// clang-format off
constexpr FailureText kFailureTexts[] = {
    // error                   text
    { ERROR_DISK_FULL,         IDS_NO_SPACE },
    { ERROR_ACCESS_DENIED,     IDS_ACCESS_DENIED },
    { ERROR_PATH_NOT_FOUND,    IDS_NO_FOLDER },
    { ERROR_FILE_NOT_FOUND,    IDS_NO_FOLDER },
    { ERROR_WRITE_FAULT,       IDS_WRITE_FAULT },
    { ERROR_NOT_ENOUGH_MEMORY, IDS_NO_MEMORY },
    { ERROR_BAD_FILE_TYPE,     IDS_NOT_A_FILE },
    { ERROR_FILE_READ_ONLY,    IDS_READ_ONLY },
};
// clang-format on

// The capture's pixels as a 24-bit image selected into a memory context; `pixels` stays
// nullptr when the image cannot be made.
struct TrueColorImage {
    HDC memory;
    HBITMAP image;
    HGDIOBJ previous;
    void* pixels;
};

TrueColorImage TakeTrueColorImage(HDC source, const BITMAPINFOHEADER* header) {
    TrueColorImage taken{};
    taken.image = CreateDIBSection(source, reinterpret_cast<const BITMAPINFO*>(header),
                                   DIB_RGB_COLORS, &taken.pixels, nullptr, 0);
    taken.memory = CreateCompatibleDC(source);
    taken.previous = SelectObject(taken.memory, taken.image);
    BitBlt(taken.memory, 0, 0, static_cast<int>(header->biWidth),
           static_cast<int>(header->biHeight), source, 0, 0, SRCCOPY);
    return taken;
}

PackedDib* Reduce(const DepthForm& form, const BYTE* pixels, DWORD width, DWORD height) {
    switch (form.bitCount) {
        case 1:
            return ReduceTo1Bit(pixels, width, height);
        case 4:
            return ReduceTo4Bit(pixels, width, height, form.searched);
        case 8:
            return ReduceTo8Bit(pixels, width, height);
    }
    return nullptr;
}

// One piece of the file, in the order written.
struct FilePiece {
    const void* data;
    DWORD length;
};

// Writes the pieces to a new file at `path`; ERROR_SUCCESS, or the platform's code of the
// first step that failed, upon which the old file of that name is left as it was.
DWORD WriteSnapshotFile(LPCWSTR path, const FilePiece* pieces, int count) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD error = ERROR_SUCCESS;
    for (int i = 0; i < count && error == ERROR_SUCCESS; ++i) {
        DWORD written = 0;
        if (!WriteFile(file, pieces[i].data, pieces[i].length, &written, nullptr))
            error = GetLastError();
        else if (written != pieces[i].length)
            error = ERROR_WRITE_FAULT;
    }
    if (!CloseHandle(file) && error == ERROR_SUCCESS)
        error = GetLastError();
    return error;
}

// The PNG file of the image in bitmap form, through the same writer as the bitmap file.
DWORD WritePngFile(LPCWSTR path, DWORD width, DWORD height, WORD bitCount, const RGBQUAD* palette,
                   DWORD entries, const BYTE* bottomRow) {
    std::vector<uint8_t> bytes;
    try {
        if (!EncodePng(width, height, bitCount, palette, entries, bottomRow,
                       DibRowStride(width, bitCount), bytes))
            return ERROR_INVALID_PARAMETER;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    const FilePiece piece{bytes.data(), static_cast<DWORD>(bytes.size())};
    return WriteSnapshotFile(path, &piece, 1);
}

// A message box over the main window: the file's path (when a name was chosen) and why.
void ReportSaveFailure(LPCWSTR path, DWORD error) {
    WORD textId = IDS_NOT_WRITTEN;
    for (const FailureText& entry : kFailureTexts)
        if (entry.error == error)
            textId = entry.text;
    WCHAR reason[256] = {};
    WCHAR caption[128] = {};
    LoadStringW(appState.instance, textId, reason, 256);
    LoadStringW(appState.instance, IDS_SNAPSHOT_NOT_SAVED, caption, 128);
    std::u16string text;
    if (path && path[0])
        text = std::u16string(path) + u"\n\n";
    text += reason;
    MessageBoxW(appState.mainWindow, text.c_str(), caption, MB_OK | MB_ICONERROR);
}

// The user's choice of a name; false when the dialog was cancelled.
bool AskForName(WCHAR* name) {
    OPENFILENAMEW dialog;
    std::memset(&dialog, 0, sizeof dialog);
    dialog.lStructSize = sizeof dialog;  // differs from the platform's 76 bytes: 64-bit pointers
    dialog.hwndOwner = appState.mainWindow;
    dialog.lpstrFilter = kFilter;
    dialog.lpstrFile = name;
    dialog.nMaxFile = kNameSize;
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    dialog.lpstrDefExt = kDefaultExtension;
    return GetSaveFileNameW(&dialog) != 0;
}

BITMAPFILEHEADER FileHeader(DWORD offBits, DWORD imageSize) {
    BITMAPFILEHEADER header;
    std::memset(&header, 0, sizeof header);
    header.bfType = kBitmapType;
    header.bfOffBits = offBits;
    header.bfSize = offBits + imageSize;
    return header;
}

// The 24-bit form: file header, info header, the rows as obtained.
void SaveTrueColor(HDC source, DWORD width, DWORD height) {
    BITMAPINFOHEADER header = DibHeader(width, height, 24);
    TrueColorImage taken = TakeTrueColorImage(source, &header);
    WCHAR name[kNameSize] = {};
    if (!taken.pixels && header.biSizeImage != 0) {
        ReportSaveFailure(nullptr, ERROR_NOT_ENOUGH_MEMORY);
    } else if (AskForName(name)) {
        const BITMAPFILEHEADER file =
            FileHeader(kFileHeaderSize + kInfoHeaderSize, header.biSizeImage);
        const FilePiece pieces[] = {{&file, kFileHeaderSize},
                                    {&header, kInfoHeaderSize},
                                    {taken.pixels, header.biSizeImage}};
        const DWORD error = IsPngName(name) ? WritePngFile(name, width, height, 24, nullptr, 0,
                                                           static_cast<const BYTE*>(taken.pixels))
                                            : WriteSnapshotFile(name, pieces, 3);
        if (error)
            ReportSaveFailure(name, error);
    }
    DeleteDC(taken.memory);
    DeleteObject(taken.image);
}

// The reduced forms: file header, then the whole PackedDib.
void SaveReduced(const DepthForm& form, HDC source, DWORD width, DWORD height) {
    DWORD size = 0;
    PackedDib* block = BuildReducedDib(source, width, height, form.bits, &size);
    if (!block) {
        ReportSaveFailure(nullptr, ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    WCHAR name[kNameSize] = {};
    if (AskForName(name)) {
        const BITMAPFILEHEADER file = FileHeader(
            kFileHeaderSize + kInfoHeaderSize + 4 * form.entries, block->bmiHeader.biSizeImage);
        const FilePiece pieces[] = {{&file, kFileHeaderSize}, {block, size}};
        const BYTE* rows =
            reinterpret_cast<const BYTE*>(block) + kInfoHeaderSize + 4 * form.entries;
        const DWORD error = IsPngName(name) ? WritePngFile(name, width, height, form.bitCount,
                                                           block->bmiColors, form.entries, rows)
                                            : WriteSnapshotFile(name, pieces, 2);
        if (error)
            ReportSaveFailure(name, error);
    }
    LocalFree(block);
}

}  // namespace

PackedDib* BuildReducedDib(HDC source, DWORD width, DWORD height, int32_t depth, DWORD* size) {
    *size = 0;
    const DepthForm* form = FormFor(depth);
    if (!form || form->bitCount == 24)
        return nullptr;
    auto* header = static_cast<BITMAPINFOHEADER*>(LocalAlloc(LPTR, kInfoHeaderSize));
    if (!header)
        return nullptr;
    *header = DibHeader(width, height, 24);
    TrueColorImage taken = TakeTrueColorImage(source, header);
    // Without the image there are no pixels to read, unless there are none at all.
    PackedDib* block = nullptr;
    if (taken.pixels || header->biSizeImage == 0)
        block = Reduce(*form, static_cast<const BYTE*>(taken.pixels), width, height);
    SelectObject(taken.memory, taken.previous);
    DeleteObject(taken.image);
    DeleteDC(taken.memory);
    LocalFree(header);
    if (block)
        *size = kInfoHeaderSize + 4 * form->entries + block->bmiHeader.biSizeImage;
    return block;
}

// The image is taken before the name is asked for, so the captures are not read while the
// dialog runs. A Bits value without a form saves nothing.
void SaveSnapshot(WORD commandId) {
    const HDC source = commandId == CMD_CAPTURE_BACKGROUND ? appState.backgroundCapture.context
                                                           : appState.foregroundCapture.context;
    const DWORD width = static_cast<DWORD>(appState.screenWidth);
    const DWORD height = static_cast<DWORD>(appState.screenHeight);
    const DepthForm* form = FormFor(appState.settings.Bits);
    if (!form)
        return;
    if (form->bitCount == 24)
        SaveTrueColor(source, width, height);
    else
        SaveReduced(*form, source, width, height);
}

// Each form in a block of its own, which the clipboard owns once it has taken it.
bool CopySnapshotToClipboard(HDC source) {
    const DWORD width = static_cast<DWORD>(appState.screenWidth);
    const DWORD height = static_cast<DWORD>(appState.screenHeight);
    BITMAPINFOHEADER header = DibHeader(width, height, 24);
    TrueColorImage taken = TakeTrueColorImage(source, &header);
    std::vector<uint8_t> png;
    try {
        if (!taken.pixels ||
            !EncodePng(width, height, 24, nullptr, 0, static_cast<const BYTE*>(taken.pixels),
                       DibRowStride(width, 24), png))
            png.clear();
    } catch (const std::bad_alloc&) {
        png.clear();
    }
    HLOCAL dib =
        png.empty() ? nullptr : LocalAlloc(LMEM_FIXED, kInfoHeaderSize + header.biSizeImage);
    HLOCAL pngBlock = dib ? LocalAlloc(LMEM_FIXED, png.size()) : nullptr;
    if (pngBlock) {
        std::memcpy(dib, &header, kInfoHeaderSize);
        std::memcpy(static_cast<BYTE*>(dib) + kInfoHeaderSize, taken.pixels, header.biSizeImage);
        std::memcpy(pngBlock, png.data(), png.size());
    }
    SelectObject(taken.memory, taken.previous);
    DeleteObject(taken.image);
    DeleteDC(taken.memory);
    bool copied = false;
    if (pngBlock && OpenClipboard(appState.mainWindow)) {
        EmptyClipboard();
        if (SetClipboardData(RegisterClipboardFormatW(u"PNG"), pngBlock))
            pngBlock = nullptr;
        if (SetClipboardData(CF_DIB, dib))
            dib = nullptr;
        copied = CloseClipboard() != 0;
    }
    LocalFree(pngBlock);
    LocalFree(dib);
    return copied;
}
