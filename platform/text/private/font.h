// Inside the text layer: a font made by CreateFontIndirectW (a FreeType face matched through
// fontconfig, sized, with its metrics and a cache of rendered glyphs), and the font a
// context draws with. Start at Font.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <pixman.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"

namespace qv::text {

// The FreeType library, shared by every face; it goes when the last face has gone.
struct Library {
    FT_Library library = nullptr;
    ~Library();
};

// A rendered glyph: its advance and, unless it is blank, an a8 coverage mask placed at
// (left, -top) from the pen on the baseline.
struct Glyph {
    int advance = 0;
    int left = 0;
    int top = 0;
    pixman_image_t* mask = nullptr;
};

struct Font : gdi::FontBase {
    ~Font() override;

    std::shared_ptr<Library> library;
    FT_Face face = nullptr;
    std::string family;  // the family of the face that was matched
    std::string file;
    bool emboldened = false;  // bold asked for, only a regular face found
    bool thickened = false;   // a bold face with thin strokes: thickened, advances kept
    bool slanted = false;     // italic asked for, only an upright face found
    bool underline = false;
    FT_Int32 loadFlags = FT_LOAD_NO_BITMAP;  // how its glyphs are loaded (hinting)

    // Metrics in pixels: the cell is ascent + descent high, the baseline ascent below its top.
    int ascent = 0;
    int descent = 0;
    int charHeight = 0;  // the em, in pixels
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int underlineOffset = 1;  // below the baseline
    int underlineThickness = 1;

    const Glyph& GlyphFor(char32_t codePoint);

private:
    std::unordered_map<char32_t, Glyph> glyphs_;
};

// Builds a font for a description with the face sized by `pixelHeight` (lfHeight's
// meaning, in the screen's pixels); nullptr when no face at all can be loaded.
std::unique_ptr<Font> MakeFont(const LOGFONTW& description, LONG pixelHeight);
// CreateFontIndirectW's font: lfHeight in the handheld's 96-dpi pixels, scaled to the screen.
HFONT CreateFontForScreen(const LOGFONTW& description);

// The font selected into a context, or the default font (DejaVu Sans, 11 pixels at 96 dpi,
// in proportion at another resolution) when none or a font of another layer is selected.
// nullptr only when no face can be loaded.
Font* FontOf(HDC dc);

}  // namespace qv::text
