// Small POSIX file helpers of the headless display: opens and bounded whole-file reads that
// refuse what is not a regular file, the private folders of the instance sockets, and files
// created without following a planted link.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace qv::headless {

// Opens a regular file for reading and gives its status; -1 with the reason (strerror, or
// "not a regular file") otherwise. FIFOs and devices are refused without blocking.
int OpenRegularFile(const std::string& path, struct stat& info, std::string& why);

// Reads a regular file whole, refusing one larger than `limit` bytes before reading it; false
// with the reason (strerror, "not a regular file", or the size). FIFOs and devices are
// refused without blocking.
bool ReadWholeFile(const std::string& path, size_t limit, std::string& data, std::string& why);

// Opens the folder, making it and its missing parents with mode 0700, and returns its
// descriptor, or -1 with the reason. No part of the path may be a symbolic link; the folder
// itself must belong to this user with no access for anyone else (checked on the open
// descriptor, so a folder swapped in later is not the one used), and a folder above it that
// others can write to must be sticky and belong to root or this user.
int OpenPrivateFolder(const std::string& path, std::string& why);

// Opens `path` for appending, creating it (mode 0644) when missing, never through a symbolic
// link and never anything but a regular file; -1 with errno set.
int OpenForAppend(const std::string& path);

// Writes `data` as the whole file `path` through a temporary file of an unpredictable name in
// the same folder, renamed over the old file only when it is whole; false with the reason.
bool WriteWholeFile(const std::string& path, const std::string& data, std::string& why);

}  // namespace qv::headless
