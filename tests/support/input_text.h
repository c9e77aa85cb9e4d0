// Input events as short text, for comparing what a display delivered with what a test
// expects: "down 3 4", "wheel -1 at 3 4", "keydown 17", "char 97", "screen 320 240", "ended".
#pragma once

#include <string>

#include "platform/display/display.h"

namespace qv::test {

// Turns one input event into a string a test can compare: the kind picks the word, and only the
// fields printed for that kind take part, so two events that differ in another field give the same
// text.
inline std::string Describe(const qv::InputEvent& e) {
    const auto at = [&e] { return std::to_string(e.x) + " " + std::to_string(e.y); };
    switch (e.kind) {
        case InputKind::None:
            return "none";
        case InputKind::Close:
            return "close";
        case InputKind::StylusDown:
            return "down " + at();
        case InputKind::StylusMove:
            return "move " + at();
        case InputKind::StylusUp:
            return "up " + at();
        case InputKind::Hover:
            return "hover " + at();
        case InputKind::Wheel:
            return "wheel " + std::to_string(e.wheel) + " at " + at();
        case InputKind::KeyDown:
            return "keydown " + std::to_string(e.key);
        case InputKind::KeyUp:
            return "keyup " + std::to_string(e.key);
        case InputKind::Char:
            // Printed as a number so that control and non-ASCII characters stay readable: 'a'
            // gives "char 97".
            return "char " + std::to_string(static_cast<unsigned>(e.ch));
        case InputKind::Activate:
            return "activate";
        case InputKind::InFront:
            return "infront";
        case InputKind::Ended:
            return "ended";
        case InputKind::Lost:
            return "lost";
        case InputKind::ScreenSize:
            // The new size travels in x and y.
            return "screen " + at();
        case InputKind::Tree:
            return "tree " + e.detail;
    }
    // Reached only by a value outside the cases above; with no default label, a compiler can warn
    // when a new kind is not handled.
    return "?";
}

}  // namespace qv::test
