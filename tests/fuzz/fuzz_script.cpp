// Fuzzes the script reader: any text either parses or gives one error line, of bounded
// length, that names the script and the line number.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/headless/headless_display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<qv::headless::ScriptLine> lines;
    std::string error;
    if (qv::headless::ParseScript(text, "fuzz", lines, error))
        return 0;
    // The quoted part of the line is at most 80 characters, each at most 4 bytes as \xNN.
    if (error.find('\n') != std::string::npos || error.rfind("fuzz:", 0) != 0 ||
        error.size() > 1024 || !lines.empty())
        abort();
    return 0;
}
