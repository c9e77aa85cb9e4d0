// Small POSIX file helpers of the headless display: whole-file reads and folder checks.
#pragma once

#include <string>

namespace qv::headless {

// Reads a regular file whole; false with the reason (strerror or "not a regular file").
bool ReadWholeFile(const std::string& path, std::string& data, std::string& why);

// Makes the folder (and its parent when missing) with mode 0700 and checks that it is a
// real folder of this user that nobody else can write to; false with the reason.
bool MakePrivateFolder(const std::string& path, std::string& why);

}  // namespace qv::headless
