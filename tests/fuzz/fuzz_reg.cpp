// Fuzzes the .reg reader: whatever parses must write out as text that parses again to the
// same document (compared through its written form), and writing that again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qv::registry::Document document;
    if (!qv::registry::ParseDocument(text, kRoot, document))
        return 0;
    const std::string written = qv::registry::FormatDocument(document, kRoot);
    qv::registry::Document again;
    if (!qv::registry::ParseDocument(written, kRoot, again))
        abort();  // what the store writes, it must read
    if (qv::registry::FormatDocument(again, kRoot) != written)
        abort();  // a round trip lost or changed something
    return 0;
}
