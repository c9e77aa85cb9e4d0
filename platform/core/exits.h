// Ways the platform's message loop can end the program other than WM_QUIT. They are thrown
// from inside GetMessageW (or any nested loop) and caught by the host, which turns them
// into the exit status: a script that ran out (3) or a display that went away (1).
#pragma once

#include <string>

namespace qv {

struct InputEnded {};

struct DisplayLost {
    std::string why;
};

}  // namespace qv
