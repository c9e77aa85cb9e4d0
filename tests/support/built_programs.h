// The programs built beside the tests (quorvex, quorvex-keys): in $QV_BINARY_DIR, which ctest
// sets, else in the build folder the tests were compiled for. Header-only.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qv::test {

inline std::string BuiltProgram(const std::string& name) {
    const char* dir = std::getenv("QV_BINARY_DIR");
    return std::string(dir ? dir : QV_BINARY_DIR) + "/" + name;
}

inline bool IsBuilt(const std::string& name) {
    return access(BuiltProgram(name).c_str(), X_OK) == 0;
}

}  // namespace qv::test
