// The display the process runs on, as the host sets it.
#include "platform/display/display.h"

namespace qv {

namespace {
Display* currentDisplay = nullptr;
}  // namespace

Display* CurrentDisplay() {
    return currentDisplay;
}

void SetCurrentDisplay(Display* display) {
    currentDisplay = display;
}

}  // namespace qv
