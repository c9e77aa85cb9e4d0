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

}  // namespace qv
