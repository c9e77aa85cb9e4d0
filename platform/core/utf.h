// Text conversion between the API's UTF-16 and the UTF-8 of files, file names, X and the
// display interface: strict forms that refuse malformed text (file names, the store), and
// lenient ones that put U+FFFD in its place (titles, typed text, face names).
#pragma once

#include <string>
#include <string_view>

namespace qv {

// False on text that has no form in the other encoding (unpaired surrogates, bad UTF-8).
bool Utf16ToUtf8(std::u16string_view text, std::string& out);
bool Utf8ToUtf16(std::string_view text, std::u16string& out);

std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

void AppendUtf8(char32_t c, std::string& out);
void AppendUtf16(char32_t c, std::u16string& out);

// Text as a one-line message quotes it: at most kQuotedLength characters, then "...", with
// control bytes (and the bytes of text that is not UTF-8) written as \xNN, so the message
// stays one readable line whatever the text holds.
constexpr size_t kQuotedLength = 80;
std::string QuotedForMessage(std::string_view text);

}  // namespace qv
