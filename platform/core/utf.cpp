// UTF-16 and UTF-8, one code point at a time. Start reading at NextFromUtf16.
#include "platform/core/utf.h"

namespace qv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Lies above U+10FFFF, so no decoded character can be mistaken for it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// The code point at text[i], moving i past it; kInvalid for an unpaired surrogate.
char32_t NextFromUtf16(std::u16string_view text, size_t& i) {
    char32_t c = text[i++];
    // The size test comes before text[i] is read, so a high surrogate at the end falls through to
    // kInvalid. A unit that does not complete the pair is left for the next call. D83D DE00 gives
    // 0x10000 + 0xF400 + 0x200 = U+1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    return IsSurrogate(c) ? kInvalid : c;
}

// The code point at text[i], moving i past it; kInvalid (and one byte on) for a malformed,
// overlong or cut-off sequence, a surrogate or a value past U+10FFFF.
char32_t NextFromUtf8(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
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
        ++i;
        return kInvalid;
    }
    // i + follow is the sequence's last byte; checking it here keeps the loop below inside the
    // text.
    if (i + follow >= text.size() && follow > 0) {
        ++i;
        return kInvalid;
    }
    for (int k = 1; k <= follow; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            // Moves on by the lead byte only, so a valid character starting at the offending byte
            // is still read.
            ++i;
            return kInvalid;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Indexed by follow: the smallest value that needs that many continuation bytes. C0 80 decodes
    // to 0, below 0x80, and is refused as overlong.
    static const char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[follow] || c > 0x10FFFF || IsSurrogate(c)) {
        ++i;
        return kInvalid;
    }
    i += static_cast<size_t>(follow) + 1;
    return c;
}

}  // namespace

// Does not check c: the callers here pass only what the readers accepted, or kReplacement. U+20AC
// becomes E2 82 AC.
void AppendUtf8(char32_t c, std::string& out) {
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

void AppendUtf16(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
        return;
    }
    // Leaves 20 bits, ten for each surrogate: U+1F600 leaves 0xF600, giving D83D and DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

// On false, out keeps what was converted before the bad unit.
bool Utf16ToUtf8(std::u16string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextFromUtf16(text, i);
        if (c == kInvalid)
            return false;
        AppendUtf8(c, out);
    }
    return true;
}

bool Utf8ToUtf16(std::string_view text, std::u16string& out) {
    out.clear();
    // Always enough: one to three bytes make one unit, four make two.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextFromUtf8(text, i);
        if (c == kInvalid)
            return false;
        AppendUtf16(c, out);
    }
    return true;
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextFromUtf16(text, i);
        AppendUtf8(c == kInvalid ? kReplacement : c, out);
    }
    return out;
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextFromUtf8(text, i);
        // The reader skips one byte per failure, so a cut-off E2 82 yields two U+FFFD.
        AppendUtf16(c == kInvalid ? kReplacement : c, out);
    }
    return out;
}

std::string QuotedForMessage(std::string_view text) {
    std::u16string ignored;
    // Only the verdict matters; one malformed byte anywhere makes every byte from 0x80 up count
    // singly and print as hex.
    const bool utf8 = Utf8ToUtf16(text, ignored);
    std::string out;
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool follows = utf8 && (c & 0xC0) == 0x80;  // inside a character already counted
        // Continuation bytes skip the count, so the cut never splits a character. Exactly 80
        // characters end without dots; the 81st triggers them.
        if (!follows && characters++ == kQuotedLength) {
            out += "...";
            break;
        }
        // An escape counts as one character towards the limit, though it writes four.
        if (c < 0x20 || c == 0x7F || (!utf8 && c >= 0x80)) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace qv
