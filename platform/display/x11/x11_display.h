// The X11 display backend: the desktop named by $DISPLAY.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.h"

namespace qv::x11 {

// Connects to the X server (nullptr name: $DISPLAY). On failure returns nullptr and a
// one-line reason in `error`.
std::unique_ptr<Display> OpenDisplay(const char* name, std::string& error);

}  // namespace qv::x11
