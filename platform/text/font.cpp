// Fonts: CreateFontIndirectW matches the face name, weight and slant through fontconfig
// (falling back to DejaVu Sans when the family is not installed), opens the face with
// FreeType, sizes it by lfHeight at the screen's resolution and reads its metrics; glyphs
// are rendered on first use and kept per font. The dialog templates' face, "MS Shell Dlg",
// is the handheld's Tahoma; the Tahoma-metric faces of Debian's fonts-wine stand for it, so
// that text laid out for Tahoma fits its controls as it did there. Start at MakeFont.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <tuple>
#include <utility>

#include "font.h"
#include "platform/core/screen.h"
#include "platform/core/utf.h"
#include "platform/text/text_internal.h"

#include <fontconfig/fontconfig.h>
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

namespace qv::text {

namespace {

constexpr const char* kFallbackFamily = "DejaVu Sans";
constexpr int kDefaultCharHeight = 11;

// Face names that stand for another family, as on the handheld: its dialog face is Tahoma.
// clang-format off
//                    asked for          family looked up
constexpr std::pair<const char*, const char*> kSubstitutes[] = {
    {"MS Shell Dlg",   "Tahoma"},
    {"MS Shell Dlg 2", "Tahoma"},
};
// clang-format on

// Where Debian's fonts-wine keeps its Tahoma, outside fontconfig's folders: added to the
// process's fonts when present (tools/setup installs it). Its bold face has Tahoma Bold's
// advances but strokes of regular weight: they are thickened, the advances kept.
struct PinnedFace {
    const char* file;
    bool thinStrokes;
};
// clang-format off
//                                  file                    thin strokes
constexpr PinnedFace kPinnedFaces[] = {
    {"/usr/share/wine/fonts/tahoma.ttf",   false},
    {"/usr/share/wine/fonts/tahomabd.ttf", true},
};
// clang-format on

std::shared_ptr<Library> SharedLibrary() {
    static std::shared_ptr<Library> shared = [] {
        auto library = std::make_shared<Library>();
        if (FT_Init_FreeType(&library->library) != 0)
            library->library = nullptr;
        return library;
    }();
    return shared;
}

// A face name of at most `limit` characters, terminated early or not.
std::string FaceName(const WCHAR* text, size_t limit) {
    size_t length = 0;
    while (length < limit && text[length])
        ++length;
    return ToUtf8(std::u16string_view(text, length));
}

bool SameFamily(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Substitute(const std::string& family) {
    for (const auto& [asked, lookedUp] : kSubstitutes)
        if (SameFamily(family, asked))
            return lookedUp;
    return family;
}

// fontconfig's configuration with the pinned faces added.
bool ReadConfiguration() {
    if (FcInit() != FcTrue)
        return false;
    for (const PinnedFace& pinned : kPinnedFaces)
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(pinned.file));
    return true;
}

const PinnedFace* Pinned(const std::string& file) {
    for (const PinnedFace& pinned : kPinnedFaces)
        if (file == pinned.file)
            return &pinned;
    return nullptr;
}

// Glyphs come from the outlines: a face's embedded bitmaps (Tahoma has them at small sizes)
// are one-bit, and text is drawn from grey coverage. The pinned Tahoma is hinted lightly,
// since its full hinting widens advances by up to a tenth, past the widths it stands for.
FT_Int32 LoadFlags(const std::string& file) {
    return Pinned(file) ? FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT : FT_LOAD_NO_BITMAP;
}

struct Match {
    std::string family;
    std::string file;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// The installed face fontconfig finds best for the request; false when the family it
// found is none of the names it carries for the request (fontconfig always finds something).
bool MatchFaceUncached(const std::string& family, bool bold, bool italic, Match& match) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found)
        return false;
    bool named = false;
    FcChar8* text = nullptr;
    for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &text) == FcResultMatch; ++i) {
        std::string name = reinterpret_cast<const char*>(text);
        if (i == 0)
            match.family = name;
        named = named || SameFamily(name, family);
    }
    if (FcPatternGetString(found, FC_FILE, 0, &text) == FcResultMatch)
        match.file = reinterpret_cast<const char*>(text);
    FcPatternGetInteger(found, FC_INDEX, 0, &match.index);
    FcPatternGetInteger(found, FC_WEIGHT, 0, &match.weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &match.slant);
    FcPatternDestroy(found);
    return named && !match.file.empty();
}

// fontconfig's configuration as PrepareFonts started reading it, if it did. A program that
// ends before making a font (bad input, a second start) gives it back here.
struct Prepared {
    std::future<bool> ready;
    ~Prepared() {
        if (ready.valid() && ready.get())
            FcFini();
    }
};

std::future<bool>& PreparedConfiguration() {
    static Prepared prepared;
    return prepared.ready;
}

// Matching is the costly part of making a font (the same three are made at every start), and
// the installed fonts do not change under a running program, so answers are kept.
bool MatchFace(const std::string& family, bool bold, bool italic, Match& match) {
    // Fontconfig's configuration lives from the first match to the end of the process.
    struct Session {
        bool ready =
            PreparedConfiguration().valid() ? PreparedConfiguration().get() : ReadConfiguration();
        std::map<std::tuple<std::string, bool, bool>, std::pair<bool, Match>> answers;
        ~Session() {
            if (ready)
                FcFini();
        }
    };
    static Session session;
    if (!session.ready)
        return false;
    auto key = std::make_tuple(family, bold, italic);
    auto found = session.answers.find(key);
    if (found == session.answers.end()) {
        Match fresh;
        const bool named = MatchFaceUncached(family, bold, italic, fresh);
        found = session.answers.emplace(std::move(key), std::make_pair(named, fresh)).first;
    }
    match = found->second.second;
    return found->second.first;
}

int Ceil26(FT_Pos value) {
    return static_cast<int>((value + 63) >> 6);
}
int Round26(FT_Pos value) {
    return static_cast<int>((value + 32) >> 6);
}

// lfHeight < 0: the character (em) height in pixels; > 0: the cell height (ascent +
// descent); 0: the default size.
bool SizeFace(FT_Face face, LONG height) {
    if (height <= 0) {
        FT_UInt pixels =
            height < 0 ? static_cast<FT_UInt>(-static_cast<int64_t>(height)) : kDefaultCharHeight;
        return FT_Set_Pixel_Sizes(face, 0, std::min<FT_UInt>(pixels, 2048)) == 0;
    }
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_CELL;
    request.height = static_cast<FT_Long>(std::min<LONG>(height, 2048)) << 6;
    return FT_Request_Size(face, &request) == 0;
}

// A height asked for in the handheld's 96-dpi pixels (0: the default size), in the
// screen's pixels.
LONG ScreenHeight(LONG height) {
    return ScaleToScreen(height ? height : -kDefaultCharHeight);
}

void ReadMetrics(Font& font) {
    FT_Face face = font.face;
    const FT_Size_Metrics& m = face->size->metrics;
    // The platform's cell comes from the OS/2 table's Windows ascent and descent, rounded,
    // so that a cell height asked for is the cell height got.
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        font.ascent = Round26(FT_MulFix(os2->usWinAscent, m.y_scale));
        font.descent = Round26(FT_MulFix(os2->usWinDescent, m.y_scale));
    } else {
        font.ascent = Round26(m.ascender);
        font.descent = Round26(-m.descender);
    }
    font.charHeight = m.y_ppem;
    font.maxCharWidth = Ceil26(m.max_advance);
    int position =
        static_cast<int>(std::lround(-FT_MulFix(face->underline_position, m.y_scale) / 64.0));
    int thickness =
        static_cast<int>(std::lround(FT_MulFix(face->underline_thickness, m.y_scale) / 64.0));
    font.underlineThickness = std::max(1, thickness);
    font.underlineOffset =
        std::clamp(position, 1, std::max(1, font.descent - font.underlineThickness));
    font.aveCharWidth = font.GlyphFor(U'x').advance;
}

}  // namespace

Library::~Library() {
    if (library)
        FT_Done_FreeType(library);
}

Font::~Font() {
    for (auto& [codePoint, glyph] : glyphs_)
        if (glyph.mask)
            pixman_image_unref(glyph.mask);
    if (face)
        FT_Done_Face(face);
}

const Glyph& Font::GlyphFor(char32_t codePoint) {
    if (auto found = glyphs_.find(codePoint); found != glyphs_.end())
        return found->second;
    Glyph& glyph = glyphs_[codePoint];
    FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (FT_Load_Glyph(face, index, loadFlags) != 0)
        return glyph;
    FT_GlyphSlot slot = face->glyph;
    const FT_Pos ownAdvance = slot->advance.x;
    if (emboldened || thickened)
        FT_GlyphSlot_Embolden(slot);
    if (slanted)
        FT_GlyphSlot_Oblique(slot);
    glyph.advance = static_cast<int>(((thickened ? ownAdvance : slot->advance.x) + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.mask = pixman_image_create_bits(PIXMAN_a8, bitmap.width, bitmap.rows, nullptr, 0);
    if (!glyph.mask)
        return glyph;
    auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(glyph.mask));
    int stride = pixman_image_get_stride(glyph.mask);
    for (unsigned row = 0; row < bitmap.rows; ++row)
        std::memcpy(bits + row * stride, bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch,
                    bitmap.width);
    return glyph;
}

std::unique_ptr<Font> MakeFont(const LOGFONTW& description, LONG pixelHeight) {
    auto font = std::make_unique<Font>();
    font->logFont = description;
    font->library = SharedLibrary();
    if (!font->library->library)
        return nullptr;
    bool bold = description.lfWeight >= 600;
    bool italic = description.lfItalic != 0;
    std::string family = Substitute(FaceName(description.lfFaceName, LF_FACESIZE));
    Match match;
    if (family.empty() || !MatchFace(family, bold, italic, match)) {
        match = {};
        if (!MatchFace(kFallbackFamily, bold, italic, match) && match.file.empty())
            return nullptr;
    }
    if (FT_New_Face(font->library->library, match.file.c_str(), match.index, &font->face) != 0) {
        font->face = nullptr;
        return nullptr;
    }
    if (!SizeFace(font->face, pixelHeight))
        return nullptr;
    font->family = match.family;
    font->file = match.file;
    font->loadFlags = LoadFlags(match.file);
    font->emboldened = bold && match.weight < FC_WEIGHT_DEMIBOLD;
    const PinnedFace* pinned = Pinned(match.file);
    font->thickened = pinned && pinned->thinStrokes;
    font->slanted = italic && match.slant == FC_SLANT_ROMAN;
    font->underline = description.lfUnderline != 0;
    ReadMetrics(*font);
    return font;
}

Font* FontOf(HDC dc) {
    HFONT selected = gdi::SelectedFont(dc);
    if (auto* font = dynamic_cast<Font*>(Handles().Find(selected, Kind::Font)))
        return font;
    // One default font for each resolution a screen of the process has had.
    static std::map<int, std::unique_ptr<Font>> fallbacks;
    std::unique_ptr<Font>& fallback = fallbacks[ScreenDpi()];
    if (!fallback) {
        LOGFONTW description{};
        description.lfHeight = -kDefaultCharHeight;
        description.lfWeight = FW_NORMAL;
        std::u16string name = u"DejaVu Sans";
        std::copy(name.begin(), name.end(), description.lfFaceName);
        fallback = MakeFont(description, ScreenHeight(description.lfHeight));
    }
    return fallback.get();
}

void PrepareFonts() {
    static bool started = false;
    if (started)
        return;
    started = true;
    PreparedConfiguration() = std::async(std::launch::async, ReadConfiguration);
}

std::string FontFamily(HFONT font) {
    auto* found = dynamic_cast<Font*>(Handles().Find(font, Kind::Font));
    return found ? found->family : std::string();
}

HFONT CreateFontForScreen(const LOGFONTW& description) {
    std::unique_ptr<Font> font = MakeFont(description, ScreenHeight(description.lfHeight));
    return font ? MakeHandle<HFONT>(std::move(font)) : nullptr;
}

HFONT CreateDeviceFont(const LOGFONTW& description) {
    std::unique_ptr<Font> font = MakeFont(description, description.lfHeight);
    return font ? MakeHandle<HFONT>(std::move(font)) : nullptr;
}

}  // namespace qv::text

// Differs from the platform, where a program that declares itself high-resolution aware
// gets the pixels it asks for: a height here is in pixels of the handheld's 96-dpi screen
// and grows with the display's resolution, so the program's text keeps its size to the eye.
HFONT CreateFontIndirectW(const LOGFONTW* description) {
    if (!description)
        return nullptr;
    return qv::text::CreateFontForScreen(*description);
}
