// The X11 display backend: the desktop named by $DISPLAY.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.h"

namespace qv::x11 {

// Connects to the X server (nullptr name: $DISPLAY). On failure returns nullptr and a
// one-line reason in `error`.
std::unique_ptr<Display> OpenDisplay(const char* name, std::string& error);

// The process that keeps a copy on the CLIPBOARD selection of the display `name` after the
// program has ended (the program started with --hold-clipboard NAME): the copy's forms come
// on standard input. Returns the exit status.
int RunClipboardHolder(const char* name);

}  // namespace qv::x11
