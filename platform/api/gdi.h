// Graphics operations: drawing contexts, bitmaps, DIB sections, regions, blits, pens,
// brushes, outlines, fonts and text. Coordinates are pixels, origin top left.
#pragma once

#include "platform/api/types.h"

// GetDeviceCaps indexes.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// Raster operations.
#define SRCCOPY 0x00CC0020
// Copies the source with each bit inverted, so a colour of 0x123456 arrives as 0xEDCBA9.
#define NOTSRCCOPY 0x00330008
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

// Pen styles.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5

// Region results and combine modes.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define RDH_RECTANGLES 1

// DIB colour use and compression.
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define BI_RGB 0
#define BI_BITFIELDS 3

// Background modes and text alignment.
#define TRANSPARENT 1
#define OPAQUE 2

// DrawTextW formats.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800

// Font weights and qualities.
#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define LF_FACESIZE 32

// Four DWORDs and a RECT make 32 bytes, the kHeaderSize that RegionFromStrips writes by offset;
// changing the layout breaks that code.
struct RGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};

struct RGNDATA {
    RGNDATAHEADER rdh;
    // Stands for nCount rectangles of 16 bytes each. Size the block as header plus rectangles, not
    // by sizeof: two strips need 32 + 2 * 16 = 64 bytes.
    char Buffer[1];
};

// Maps x to x * eM11 + y * eM21 + eDx, and y to x * eM12 + y * eM22 + eDy. A null transform, as
// RegionFromStrips passes, leaves the rectangles as they are.
struct XFORM {
    float eM11, eM12, eM21, eM22, eDx, eDy;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive means that the rows are stored bottom up, negative that the top row comes first.
    // Each row is padded to 4 bytes: 3 pixels at 24 bits take 9 bytes and occupy 12.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

#pragma pack(push, 2)
// Packing puts bfSize at offset 2, as the file format requires; natural alignment would move it to
// 4 and make the header 16 bytes.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct LOGFONTW {
    // Negative asks for a character height, positive for a cell height that includes internal
    // leading. 9 points at 96 dots per inch is 9 * 96 / 72 = 12, passed as -12.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // The 32 characters include the terminator, so a name can have at most 31.
    WCHAR lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICW {
    // The sum of tmAscent and tmDescent. Internal leading is already inside it; external leading
    // has to be added between lines.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
};

// Contexts.
HDC GetDC(HWND window);
// Pairs with GetDC; a context from CreateCompatibleDC goes to DeleteDC instead.
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);
// Starts with a 1 by 1 monochrome bitmap selected, so a bitmap made compatible with this context,
// and not with the screen's, is monochrome.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);

// Objects.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// With a null section the pixel memory belongs to the bitmap, and the pointer stored in bits dies
// with it.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// Returns the object it replaces. Select that one back before deleting the new object, since an
// object still selected must not be deleted. For a region the result is a region code instead.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
int GetObjectW(HGDIOBJ object, int size, void* out);
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);

// Blits.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// Width or height of opposite sign between source and destination mirrors the image.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sourceWidth, int sourceHeight, DWORD rop);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// Regions.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN ExtCreateRegion(const XFORM* transform, DWORD size, const RGNDATA* data);
// dest must already be a valid region and may be one of the sources. RGN_DIFF keeps what is in a
// but not in b; RGN_COPY ignores b.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
// Clips to a copy, so the caller still owns the region and may delete it afterwards. A null region
// removes the clipping.
int SelectClipRgn(HDC dc, HRGN region);
// Called with null data, it returns the number of bytes needed.
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data);
int GetRgnBox(HRGN region, RECT* box);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);

// Outlines and fills in the current pen and brush.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Polyline(HDC dc, const POINT* points, int count);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// Fonts and text.
HFONT CreateFontIndirectW(const LOGFONTW* font);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* dx);
// DT_CALCRECT adjusts rect to fit the text and draws nothing. DT_VCENTER and DT_BOTTOM work only
// together with DT_SINGLELINE.
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);

// Object descriptions read back by GetObjectW, and pixel results.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
// GetPixel's answer for a point outside the clipping area; white is 0x00FFFFFF, so the two cannot
// be confused.
#define CLR_INVALID 0xFFFFFFFF

struct LOGPEN {
    UINT lopnStyle;
    // Only x holds the width; y is not used.
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

// ExtTextOutW options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
