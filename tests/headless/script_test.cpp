// The headless display's script: every line form, the lines that must be refused (named
// with their number), and the events a script delivers, with virtual time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/api/user.h"
#include "platform/display/headless/headless_display.h"
#include "tests/support/input_text.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_dir.h"

using qv::InputEvent;
using qv::InputKind;
using qv::headless::Config;
using qv::headless::HeadlessDisplay;
using qv::headless::ParseScript;
using qv::headless::ScriptLine;
using qv::test::Describe;
using Op = ScriptLine::Op;

namespace {

// Checks the headless display from script text through to what it delivers and draws. ParseScript
// turns text into ScriptLine records or an error, and ReadScript does the same from a file. The
// display tests place parsed lines in a Config and hand it to CreateDisplay, then call WaitInput
// repeatedly, which works through the script, moves the virtual clock and returns one event per
// call until Ended. Later calls depend on earlier ones, since the stylus state, pointer place,
// screen size and clock carry over within a display. The last test also sends an image through
// Capture, Present and a saved frame.
struct GoodLine {
    const char* text;
    Op op;
    int32_t x, y;
    uint32_t key;
    bool ctrl;
    const char* textField;
    int64_t ms;
};

// The rows also fix some less obvious rules. Key names and prefixes ignore case, a trailing
// carriage return is dropped, and a '#' after a complete line starts a comment. A type line is the
// exception: it keeps its '#', and just one space after the word is taken as separator, so "type
// two spaces" gives " two spaces".
TEST(Script, ParsesEveryLineForm) {
    // clang-format off
    const GoodLine rows[] = {
        // text                   op         x   y      key        ctrl   text             ms
        {"down 10 20",          Op::Down,  10, 20,    0,         false, "",              0},
        {"  move 0 65535",      Op::Move,  0,  65535, 0,         false, "",              0},
        {"up",                  Op::Up,    0,  0,     0,         false, "",              0},
        {"up   # lift",         Op::Up,    0,  0,     0,         false, "",              0},
        {"key RETURN",          Op::Key,   0,  0,     VK_RETURN, false, "",              0},
        {"key ESCAPE",          Op::Key,   0,  0,     VK_ESCAPE, false, "",              0},
        {"key LEFT",            Op::Key,   0,  0,     VK_LEFT,   false, "",              0},
        {"key UP",              Op::Key,   0,  0,     VK_UP,     false, "",              0},
        {"key RIGHT",           Op::Key,   0,  0,     VK_RIGHT,  false, "",              0},
        {"key DOWN",            Op::Key,   0,  0,     VK_DOWN,   false, "",              0},
        {"key TAB",             Op::Key,   0,  0,     VK_TAB,    false, "",              0},
        {"key SPACE",           Op::Key,   0,  0,     VK_SPACE,  false, "",              0},
        {"key BACKSPACE",       Op::Key,   0,  0,     VK_BACK,   false, "",              0},
        {"key A",               Op::Key,   0,  0,     'A',       false, "",              0},
        {"key Z",               Op::Key,   0,  0,     'Z',       false, "",              0},
        {"key 0",               Op::Key,   0,  0,     '0',       false, "",              0},
        {"key 9",               Op::Key,   0,  0,     '9',       false, "",              0},
        {"key ctrl+Q",          Op::Key,   0,  0,     'Q',       true,  "",              0},
        {"key ctrl+a",          Op::Key,   0,  0,     'A',       true,  "",              0},
        {"key ctrl+RETURN",     Op::Key,   0,  0,     VK_RETURN, true,  "",              0},
        {"type hello # world",  Op::Type,  0,  0,     0,         false, "hello # world", 0},
        {"type  two spaces",    Op::Type,  0,  0,     0,         false, " two spaces",   0},
        {"wait 500",            Op::Wait,  0,  0,     0,         false, "",              500},
        {"wait 0",              Op::Wait,  0,  0,     0,         false, "",              0},
        {"sleep 3000",          Op::Sleep, 0,  0,     0,         false, "",              3000},
        {"frame after-tap_1.x", Op::Frame, 0,  0,     0,         false, "after-tap_1.x", 0},
        {"down 1 2\r",          Op::Down,  1,  2,     0,         false, "",              0},
        {"key HOME",            Op::Key,   0,  0,     VK_HOME,   false, "",              0},
        {"key end",             Op::Key,   0,  0,     VK_END,    false, "",              0},
        {"key DELETE",          Op::Key,   0,  0,     VK_DELETE, false, "",              0},
        {"key PGUP",            Op::Key,   0,  0,     VK_PRIOR,  false, "",              0},
        {"key PGDN",            Op::Key,   0,  0,     VK_NEXT,   false, "",              0},
        {"key F1",              Op::Key,   0,  0,     VK_F1,     false, "",              0},
        {"key F4",              Op::Key,   0,  0,     VK_F4,     false, "",              0},
        {"key f10",             Op::Key,   0,  0,     VK_F10,    false, "",              0},
        {"key F12",             Op::Key,   0,  0,     VK_F12,    false, "",              0},
        {"tree dialog-open_1.x", Op::Tree, 0,  0,     0,         false, "dialog-open_1.x", 0},
        {"screen 320 240",      Op::Screen, 320, 240, 0,         false, "",              0},
        {"screen 1 16384 # tall", Op::Screen, 1, 16384, 0,       false, "",              0},
        {"key PLUS",            Op::Key,   0,  0,     VK_OEM_PLUS, false, "",            0},
        {"key MINUS",           Op::Key,   0,  0,     VK_OEM_MINUS, false, "",           0},
        {"key ADD",             Op::Key,   0,  0,     VK_ADD,    false, "",              0},
        {"key SUBTRACT",        Op::Key,   0,  0,     VK_SUBTRACT, false, "",            0},
        {"wheel 3",             Op::Wheel, 0,  0,     0,         false, "",              0},
    };
    // clang-format on
    for (const GoodLine& row : rows) {
        std::vector<ScriptLine> lines;
        std::string error;
        // ASSERT stops the test here, so lines[0] below is not read when parsing failed.
        ASSERT_TRUE(ParseScript(row.text, "t", lines, error)) << row.text << ": " << error;
        ASSERT_EQ(lines.size(), 1u) << row.text;
        const ScriptLine& line = lines[0];
        EXPECT_EQ(line.op, row.op) << row.text;
        EXPECT_EQ(line.x, row.x) << row.text;
        EXPECT_EQ(line.y, row.y) << row.text;
        EXPECT_EQ(line.key, row.key) << row.text;
        EXPECT_EQ(line.ctrl, row.ctrl) << row.text;
        EXPECT_EQ(line.text, row.textField) << row.text;
        EXPECT_EQ(line.ms, row.ms) << row.text;
        // Line numbers count from 1, not 0.
        EXPECT_EQ(line.lineNumber, 1) << row.text;
    }
}

// Prefixes become separate flags, so their order in the script is lost: "Alt+Ctrl+Shift+f4" sets
// all three flags and leaves VK_F4 as the key. A repeated prefix is refused, as the table of bad
// lines shows with "shift+shift+A".
TEST(Script, KeyPrefixesCombineInAnyOrder) {
    struct Row {
        const char* text;
        uint32_t key;
        bool ctrl, shift, alt;
    } rows[] = {
        {"key shift+TAB", VK_TAB, false, true, false},
        {"key alt+DOWN", VK_DOWN, false, false, true},
        {"key ctrl+shift+END", VK_END, true, true, false},
        {"key Alt+Ctrl+Shift+f4", VK_F4, true, true, true},
        {"key shift+alt+A", 'A', false, true, true},
    };
    for (const Row& row : rows) {
        std::vector<ScriptLine> lines;
        std::string error;
        ASSERT_TRUE(ParseScript(row.text, "t", lines, error)) << row.text << ": " << error;
        EXPECT_EQ(lines[0].key, row.key) << row.text;
        EXPECT_EQ(lines[0].ctrl, row.ctrl) << row.text;
        EXPECT_EQ(lines[0].shift, row.shift) << row.text;
        EXPECT_EQ(lines[0].alt, row.alt) << row.text;
    }
}

TEST(Script, SkipsCommentsAndBlankLinesAndKeepsLineNumbers) {
    std::vector<ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(
        ParseScript("# a script\n\n   \ndown 1 1\n\t# indented comment\nup\n", "t", lines, error))
        << error;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].lineNumber, 4);
    EXPECT_EQ(lines[1].lineNumber, 6);
}

// Together with the accepted forms, these rows pin the limits: coordinates end at 65535, screen
// sides run from 1 to 16384, and a wheel count of zero is refused even as "-0". Names for frame
// and tree become file names, so a slash, a leading dot or a space is refused and the file stays
// in the frames folder.
TEST(Script, RefusesABadLineNamingFileLineNumberAndLine) {
    const struct {
        const char* line;
    } rows[] = {
        {"dwn 1 2"},
        {"down 1"},
        {"down 1 2 3"},
        {"down -1 2"},
        {"down x 2"},
        {"move 1 65536"},
        {"up 5"},
        {"key"},
        {"key F13"},
        {"key F0"},
        {"key shift+"},
        {"key alt+ctrl+"},
        {"key shift+shift+A"},
        {"key meta+A"},
        {"tree"},
        {"tree ../escape"},
        {"wheel"},
        {"wheel 0"},
        {"wheel -0"},
        {"wheel 1001"},
        {"wheel --1"},
        {"wheel +1"},
        {"wheel 1 2"},
        {"tree .hidden"},
        {"tree a/b"},
        {"tree a b"},
        {"screen 320"},
        {"screen 0 240"},
        {"screen 240 0"},
        {"screen 16385 240"},
        {"screen 240 99999999999"},
        {"screen -240 320"},
        {"screen w h"},
        {"key ctrl+"},
        {"key AB"},
        {"key RETURN now"},
        {"type"},
        {"wait"},
        {"wait -5"},
        {"wait 1.5"},
        {"sleep soon"},
        {"frame"},
        {"frame ../escape"},
        {"frame .hidden"},
        {"frame a/b"},
        {"frame a b"},
        {"wait 99999999999"},
    };
    for (const auto& row : rows) {
        // The bad line is always the third, after a good line and a comment, so the error must say
        // 3. The good lines around it would parse alone, which makes the bad row the sole cause of
        // failure.
        std::string text = std::string("down 1 1\n# fine\n") + row.line + "\nup\n";
        std::vector<ScriptLine> lines;
        std::string error;
        EXPECT_FALSE(ParseScript(text, "demo.script", lines, error)) << row.line;
        // rfind with position 0 can match only at the start, so this is a prefix test: the error
        // must begin with the name passed in, the line number and a space.
        EXPECT_EQ(error.rfind("demo.script:3: ", 0), 0u) << row.line << " -> " << error;
        EXPECT_NE(error.find(row.line), std::string::npos) << row.line << " -> " << error;
        // The error stays on one line, so the newline that ends the bad script line must not be
        // quoted with it.
        EXPECT_EQ(error.find('\n'), std::string::npos) << row.line << " -> " << error;
        // "down 1 1" was valid and came first, yet no record may remain: a failed parse hands back
        // nothing rather than the part before the error.
        EXPECT_TRUE(lines.empty()) << row.line;
    }
}

// An error used to quote its whole line, control bytes and all, and the text check let
// overlong forms and surrogates through.
TEST(Script, AnErrorQuotesAtMostEightyCharactersWithControlBytesEscaped) {
    // The limit counts characters, not bytes. In the first row "bogus " is 6 characters and 74
    // more make 80, then the dots follow. In the third row the two bytes c3 a9 are one character,
    // so 7 plus 73 make 80 characters in 81 bytes. Bytes that are not valid UTF-8 are escaped one
    // by one.
    const struct {
        std::string line;
        std::string quoted;  // what the error ends with
    } rows[] = {
        {"bogus " + std::string(200, 'z'), "bogus " + std::string(74, 'z') + "..."},
        {"bogus\x1b[2J\x07 now", "bogus\\x1b[2J\\x07 now"},
        {"bogus \xc3\xa9" + std::string(100, 'e'), "bogus \xc3\xa9" + std::string(73, 'e') + "..."},
        {"type \xc0\xaf", "type \\xc0\\xaf"},           // an overlong '/'
        {"type \xed\xa0\x80", "type \\xed\\xa0\\x80"},  // a surrogate
        {"type \xff\xfe", "type \\xff\\xfe"},
        {"type \xf4\x90\x80\x80", "type \\xf4\\x90\\x80\\x80"},  // past U+10FFFF
    };
    for (const auto& row : rows) {
        std::vector<ScriptLine> lines;
        std::string error;
        EXPECT_FALSE(ParseScript(row.line + "\n", "s", lines, error)) << row.quoted;
        // The sizes are unsigned, so a shorter error would make the subtraction below wrap round
        // and substr throw. Stopping here gives a readable failure instead.
        ASSERT_GE(error.size(), row.quoted.size()) << error;
        EXPECT_EQ(error.substr(error.size() - row.quoted.size()), row.quoted) << error;
    }
    std::vector<ScriptLine> lines;
    std::string error;
    // Valid sequences of two, three and four bytes must still pass, so that the check for
    // malformed text does not refuse text outside ASCII.
    EXPECT_TRUE(ParseScript("type \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\n", "s", lines, error))
        << error;
}

TEST(Script, AFileOverTheLimitOrNotARegularFileIsRefusedBeforeReading) {
    const qv::test::TempDir dir{"qv-script"};
    std::string big = dir / "big.script";
    qv::test::WriteWholeFile(big, "wait 1\n");
    // Growing the file pads it with zero bytes to one byte over the limit, without the test having
    // to write them. The message checked below spells the limit out as 4 MiB, so it has to change
    // together with kMaxScriptBytes.
    std::filesystem::resize_file(big, qv::headless::kMaxScriptBytes + 1);
    std::vector<ScriptLine> lines;
    std::string error;
    EXPECT_FALSE(qv::headless::ReadScript(big, lines, error));
    EXPECT_NE(error.find("larger than 4 MiB"), std::string::npos) << error;
    std::string fifo = dir / "fifo.script";
    // A plain blocking open of a FIFO for reading waits until a writer appears, and none ever does
    // here. A reader that opened it that way before checking the file type would hang this test
    // rather than fail it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(qv::headless::ReadScript(fifo, lines, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST(Script, UnreadableFileIsAnError) {
    std::vector<ScriptLine> lines;
    std::string error;
    EXPECT_FALSE(qv::headless::ReadScript("/nonexistent/script", lines, error));
    // The error must name the path, since there is no line number to point to.
    EXPECT_NE(error.find("/nonexistent/script"), std::string::npos) << error;
}

// ---- Events -----------------------------------------------------------------------------------

std::unique_ptr<HeadlessDisplay> DisplayWith(const std::string& script) {
    // Builds a small display without a frames folder, so frame and tree lines have nowhere to
    // write. Tests that need a folder or another size fill in their own Config.
    Config config;
    config.width = 16;
    config.height = 16;
    std::string error;
    // ASSERT returns without a value and so cannot be used in a function that returns one. After a
    // failed EXPECT the display is still created, with whatever script the parse left.
    EXPECT_TRUE(ParseScript(script, "t", config.script, error)) << error;
    return qv::headless::CreateDisplay(std::move(config));
}

// Collects the descriptions of the events up to and including "ended", so a comparison with the
// result also proves that the script finished and nothing came after the last expected event.
std::vector<std::string> DrainEvents(HeadlessDisplay& display) {
    std::vector<std::string> events;
    // The bound keeps a display that never reports Ended from looping forever: the list then stops
    // at 100 entries and the caller's comparison fails. A script with 100 or more events before
    // the end would need a higher bound.
    for (int i = 0; i < 100; ++i) {
        InputEvent e = display.WaitInput(-1);
        events.push_back(Describe(e));
        if (e.kind == InputKind::Ended)
            break;
    }
    return events;
}

TEST(HeadlessInput, DeliversStylusKeysAndTextAsEvents) {
    auto display = DisplayWith(
        "move 5 5\nup\ndown 3 4\nmove 6 7\nup\nmove 9 9\nkey ctrl+Q\nkey LEFT\ntype a\xc3\xa9\n");
    // A key line gives a press and a release, with Control (17) around Q (81). A type line gives
    // characters without key events, one for each UTF-16 unit: the bytes c3 a9 decode to 3 * 64 +
    // 41 = 233.
    std::vector<std::string> expected = {
        // move and up while the stylus is up are not delivered; up lifts where it is
        "down 3 4", "move 6 7",   "up 6 7",   "keydown 17", "keydown 81", "keyup 81",
        "keyup 17", "keydown 37", "keyup 37", "char 97",    "char 233",   "ended",
    };
    EXPECT_EQ(DrainEvents(*display), expected);
}

TEST(HeadlessInput, AWheelLineIsOneEventANotchWhereThePointerIs) {
    // The count becomes that many events of one notch, with its sign kept: "wheel -3" gives three
    // events of -1. The last wheel line comes after the stylus was lifted and still reports 5 6,
    // the place of the last move.
    auto display = DisplayWith("move 1 1\nwheel 2\ndown 3 4\nmove 5 6\nwheel -3\nup\nwheel 1\n");
    std::vector<std::string> expected = {
        // a move with the stylus up delivers nothing but still places the pointer
        "wheel 1 at 1 1",  "wheel 1 at 1 1",  "down 3 4", "move 5 6",       "wheel -1 at 5 6",
        "wheel -1 at 5 6", "wheel -1 at 5 6", "up 5 6",   "wheel 1 at 5 6", "ended",
    };
    EXPECT_EQ(DrainEvents(*display), expected);
}

TEST(HeadlessInput, ModifiersGoDownBeforeTheKeyAndUpAfterItInReverse) {
    auto display = DisplayWith("key ctrl+shift+alt+F4\n");
    // Control is 17, Shift 16, Alt 18 and F4 115. Releasing in reverse keeps the modifiers held
    // for the whole time the key itself is down.
    std::vector<std::string> expected = {
        "keydown 17", "keydown 16", "keydown 18", "keydown 115", "keyup 115",
        "keyup 18",   "keyup 16",   "keyup 17",   "ended",
    };
    EXPECT_EQ(DrainEvents(*display), expected);
}

TEST(HeadlessInput, ScreenLinesResizeTheDisplayAndTreeLinesNameTheirFile) {
    Config config;
    config.width = 240;
    config.height = 320;
    config.framesDir = "/frames";
    std::string error;
    ASSERT_TRUE(ParseScript("screen 320 240\ntree t\n", "t", config.script, error)) << error;
    auto display = qv::headless::CreateDisplay(std::move(config));
    // The new size is checked after the event was returned, because the script line takes effect
    // when WaitInput reaches it, not when the display is created.
    EXPECT_EQ(Describe(display->WaitInput(-1)), "screen 320 240");
    EXPECT_EQ(display->Width(), 320);
    EXPECT_EQ(display->Height(), 240);
    // The path is the frames folder, the name from the line and ".json". The event only names the
    // file, so "/frames" need not exist for this test.
    EXPECT_EQ(Describe(display->WaitInput(-1)), "tree /frames/t.json");
    EXPECT_EQ(Describe(display->WaitInput(-1)), "ended");
    // Without a frames folder there is nowhere to write a tree: the line passes silently.
    EXPECT_EQ(DrainEvents(*DisplayWith("tree t\n")), std::vector<std::string>{"ended"});
}

TEST(HeadlessInput, TextOutsideTheBasicPlaneBecomesTwoUnits) {
    auto display = DisplayWith("type \xf0\x9f\x99\x82\n");
    // The bytes decode to U+1F642, which UTF-16 splits into a surrogate pair. Less 0x10000 this is
    // 0xF642: the upper ten bits, 0x3D, give 0xD83D or 55357, and the lower ten, 0x242, give
    // 0xDE42 or 56898.
    std::vector<std::string> expected = {"char 55357", "char 56898", "ended"};
    EXPECT_EQ(DrainEvents(*display), expected);
}

TEST(HeadlessInput, VirtualTimeMovesOnlyWithWaits) {
    auto display = DisplayWith("down 1 1\nwait 500\nup\n");
    const uint64_t start = display->Now();
    EXPECT_EQ(start, HeadlessDisplay::kClockStart);
    // A pending event is returned at once, so none of the 100 ms time-out is used up.
    EXPECT_EQ(display->WaitInput(100).kind, InputKind::StylusDown);
    EXPECT_EQ(display->Now(), start) << "events take no time";
    // A time-out shorter than the rest of the wait: the clock moves to it, the rest is kept.
    EXPECT_EQ(display->WaitInput(200).kind, InputKind::None);
    EXPECT_EQ(display->Now(), start + 200);
    EXPECT_EQ(display->WaitInput(0).kind, InputKind::None);
    EXPECT_EQ(display->Now(), start + 200) << "a zero time-out lets no time pass";
    // Of the 500 ms, 200 have passed, so 300 are left. These 250 leave 50, still too few to reach
    // the up line.
    EXPECT_EQ(display->WaitInput(250).kind, InputKind::None);
    EXPECT_EQ(display->Now(), start + 450);
    // A longer time-out (or none) lets the rest pass and delivers the next line.
    EXPECT_EQ(display->WaitInput(1000).kind, InputKind::StylusUp);
    // Only the remaining 50 ms pass, not the 1000 allowed: the clock stops where the wait ends, at
    // 500.
    EXPECT_EQ(display->Now(), start + 500);
    EXPECT_EQ(display->WaitInput(-1).kind, InputKind::Ended);
    EXPECT_EQ(display->Now(), start + 500);
}

TEST(HeadlessInput, SleepLetsRealAndVirtualTimePass) {
    auto display = DisplayWith("sleep 30\nup\n");
    const uint64_t start = display->Now();
    // A sleep can be split by a time-out just as a wait can: 10 of the 30 ms pass here and the
    // other 20 in the next call.
    EXPECT_EQ(display->WaitInput(10).kind, InputKind::None);
    EXPECT_EQ(display->Now(), start + 10);
    // The up line delivers nothing because the stylus was never down, so the same call runs on to
    // the end of the script.
    EXPECT_EQ(display->WaitInput(-1).kind, InputKind::Ended);
    EXPECT_EQ(display->Now(), start + 30);
}

}  // namespace

namespace {

TEST(HeadlessScreen, CapturePresentAndFramesShowTheDeviceScreen) {
    const qv::test::TempDir dir("qv-frames");
    Config config;
    config.width = 20;
    config.height = 10;
    config.framesDir = dir.path();
    std::string error;
    ASSERT_TRUE(ParseScript("frame shot\n", "t", config.script, error)) << error;
    auto display = qv::headless::CreateDisplay(std::move(config));
    EXPECT_EQ(display->Width(), 20);
    EXPECT_EQ(display->Height(), 10);
    // With null bits and a stride of 0, pixman allocates the pixels itself and frees them with the
    // last reference.
    pixman_image_t* screen = pixman_image_create_bits(PIXMAN_x8r8g8b8, 20, 10, nullptr, 0);
    ASSERT_TRUE(display->Capture(screen, error));
    pixman_region32_t damage;
    pixman_region32_init_rect(&damage, 2, 3, 5, 4);
    // The rectangles are 5 by 4 and 1 by 1 and do not overlap, so the presented area below is 20 +
    // 1 = 21 pixels. A count taken from the bounding box would come out larger.
    pixman_region32_union_rect(&damage, &damage, 10, 0, 1, 1);
    int hooked = 0;
    display->SetPresentHook([&] { ++hooked; });
    display->Present(screen, &damage);
    pixman_region32_fini(&damage);
    EXPECT_EQ(display->PresentCount(), 1u);
    EXPECT_EQ(display->PresentedArea(), 21u);
    EXPECT_EQ(hooked, 1);
    // The display shows the very image it was given, not a copy, so the image has to stay alive
    // while the frame line is still to be carried out.
    EXPECT_EQ(display->Shown(), screen);
    // The frame line is carried out inside this call and returns no event of its own, so the file
    // must be read after it, not before.
    EXPECT_EQ(display->WaitInput(-1).kind, InputKind::Ended);
    pixman_image_t* shot = qv::headless::ReadImage(dir / "shot.png", error);
    ASSERT_NE(shot, nullptr) << error;
    // The image was filled by Capture alone, so a match at each pixel shows that the pattern came
    // unchanged through capture, present and the saved PNG.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(qv::test::PixelAt(shot, x, y), qv::headless::PatternPixel(x, y))
                << x << "," << y;
    pixman_image_unref(shot);
    pixman_image_unref(screen);
}

}  // namespace
