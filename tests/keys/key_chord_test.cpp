// The "Key" values' notation: modifiers in any case and order, the key name after the last
// '+', and what names no key.
#include <gtest/gtest.h>

#include <string>

#include "platform/keys/launcher.h"

namespace {

using qv::keys::KeyChord;

// Runs a table of chord texts through ParseKeyChord and compares the result, then the modifier
// bits and key name of the rows that should parse. A mismatch doesn't stop the later rows, and the
// streamed text tells which row failed.
TEST(KeyChord, reads_modifiers_and_the_key_name) {
    struct Case {
        const char* text;
        bool ok;
        uint8_t modifiers;
        // Compared exactly: "super+f5" must keep its small "f5", and " Ctrl + Alt + M " must give
        // "M" without the spaces.
        const char* key;
    };
    // clang-format off
    const Case cases[] = {
        {"Super+F1",            true,  KeyChord::kSuper,                       "F1"},
        {"super+f5",            true,  KeyChord::kSuper,                       "f5"},
        {" Ctrl + Alt + M ",    true,  KeyChord::kControl | KeyChord::kAlt,    "M"},
        {"Win+Shift+Print",     true,  KeyChord::kSuper | KeyChord::kShift,    "Print"},
        {"Control+plus",        true,  KeyChord::kControl,                     "plus"},
        {"F12",                 true,  0,                                      "F12"},
        {"Hyper+F1",            false, 0,                                      ""},
        {"Super+",              false, 0,                                      ""},
        {"",                    false, 0,                                      ""},
        {"Super++F1",           false, 0,                                      ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Made anew for each row so that bits or a key left by an earlier row can't make this one
        // pass.
        KeyChord chord;
        EXPECT_EQ(qv::keys::ParseKeyChord(c.text, chord), c.ok) << c.text;
        // For rejected text the 0 and "" of the row are not compared, so the test leaves open what
        // chord holds after a failure.
        if (c.ok) {
            EXPECT_EQ(chord.modifiers, c.modifiers) << c.text;
            EXPECT_EQ(chord.key, c.key) << c.text;
        }
    }
}

}  // namespace
