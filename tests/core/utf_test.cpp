// Text conversion: round trips, and malformed text refused (strict) or replaced (lenient).
#include <gtest/gtest.h>

#include "platform/core/utf.h"

namespace {

// The tests compare two pairs of converters: the strict ones return false on malformed text and
// fill an output string, while the lenient ones return the text with U+FFFD put in. Well-formed
// text must come out the same from both.
TEST(Utf, RoundTripsEveryEncodedLength) {
    // The last character is a surrogate pair, so 5 UTF-16 units become 10 bytes.
    const std::u16string text = u"A\u00e9\u20ac\U0001F50D";  // 1, 2, 3 and 4 UTF-8 bytes
    std::string utf8;
    ASSERT_TRUE(qv::Utf16ToUtf8(text, utf8));
    EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8D");
    std::u16string back;
    ASSERT_TRUE(qv::Utf8ToUtf16(utf8, back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(qv::ToUtf16(utf8), text);
    EXPECT_EQ(qv::ToUtf8(text), utf8);
}

// The lenient rows expect one U+FFFD for each rejected byte, not for each sequence: the cut-off E2
// 82 gives two.
TEST(Utf, RefusesOrReplacesMalformedUtf8) {
    const struct {
        const char* name;
        std::string bytes;
        std::u16string lenient;
    } rows[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"cut-off sequence", "a\xE2\x82", u"a\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& row : rows) {
        std::u16string out;
        EXPECT_FALSE(qv::Utf8ToUtf16(row.bytes, out)) << row.name;
        EXPECT_EQ(qv::ToUtf16(row.bytes), row.lenient) << row.name;
    }
}

TEST(Utf, RefusesOrReplacesUnpairedSurrogates) {
    const std::u16string lone[] = {u"\xD800", u"a\xDC00", u"\xD800x"};
    for (const std::u16string& text : lone) {
        std::string out;
        EXPECT_FALSE(qv::Utf16ToUtf8(text, out));
        // EF BF BD is U+FFFD in UTF-8.
        EXPECT_NE(qv::ToUtf8(text).find("\xEF\xBF\xBD"), std::string::npos);
    }
}

}  // namespace
