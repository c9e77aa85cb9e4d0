// Conversion between the API's UTF-16 text and the UTF-8 of file names and stored files.
#include "platform/base/base_internal.h"

namespace qv::base {

// Two converters that mirror each other, each a single pass that decodes one code point, checks it
// and appends it in the other form. Both clear the output first and append as they go, so after a
// false return it still holds the text converted before the bad unit and must not be taken for a
// result. They share no state, and empty input gives true with an empty output.
bool Utf16ToUtf8(std::u16string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            // The ++i steps onto the low surrogate and the loop's own ++i then passes it. D83D
            // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

bool Utf8ToUtf16(std::string_view text, std::u16string& out) {
    out.clear();
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        int follow;
        char32_t c;
        if (lead < 0x80) {
            follow = 0, c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            follow = 1, c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2, c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            follow = 3, c = lead & 0x07;
        } else {
            return false;
        }
        // i + follow is the index of the sequence's last byte, so a sequence cut short by the end
        // of the text fails before the loop reads past it.
        if (i + follow >= text.size())
            return false;
        for (int k = 1; k <= follow; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static const char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // The table is indexed by the number of following bytes: C0 80 decodes to 0 with follow 1,
        // which is below 0x80, and is refused.
        if (c < kSmallest[follow] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += follow + 1;
    }
    return true;
}

}  // namespace qv::base
