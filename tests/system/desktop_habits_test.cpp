// Our own desktop habits, the whole program in-process over the 240 x 320 pattern: the wheel
// and the + and - keys change the zoom of the shown lens within 1..5 and redraw it at its
// place, I inverts the magnified pixels only (the outline keeps its two tones), and both are
// stored through the settings' saves so that the next start uses them. Expected screens come
// from the lens's pixel rule (tests/lens/lens_harness.h), not from the code under test.
#include <cstring>
#include <fstream>

#include "tests/lens/lens_harness.h"
#include "tests/system/system_fixture.h"

namespace qv::testing {
namespace {

using lenstest::Expected;
using lenstest::FrozenScreen;
using lenstest::Move;
using qv::test::Picture;

constexpr char kStoreHeader[] =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex]\n";

// The default lens on this screen, a floating ellipse of 120 x 160, at zoom g on 120, 160.
Move LensAt(int32_t g) {
    return Move{LensShape::Ellipse,
                g,
                POINT{120, 160},
                POINT{120, 160},
                LensRect{60, 80, 179, 239},
                LensRect{60, 80, 179, 239},
                true,
                true};
}

// The pixels inside the lens's shape as their complements, the outline's pixels excepted.
Picture Inverted(const Picture& screen, const Move& m, const Picture* outline) {
    Picture out = screen;
    const lenstest::ShapeMask shape(m.shape, m.lens);
    for (int y = 0; y < lenstest::kHeight; ++y)
        for (int x = 0; x < lenstest::kWidth; ++x)
            if (shape(x, y) && !(outline && outline->At(x, y) != lenstest::kNoOutline))
                out.At(x, y) ^= 0xFFFFFF;
    return out;
}

class DesktopHabits : public SystemTest {
protected:
    // Runs the script over a store holding these lines; the outline of the default lens is
    // drawn by the rule while the platform still stands.
    int Run(const std::string& storeLines, const std::string& script) {
        fs::create_directories(config_);
        WriteFile("config/user.reg", std::string(kStoreHeader) + storeLines);
        return RunAgain(script);
    }
    // Runs the script over the store as the last run left it, from a fresh start.
    int RunAgain(const std::string& script) {
        appState = {};
        fs::create_directories(frames_);
        host::Options options = Headless(script);
        options.beforeTeardown = [this] {
            outline = lenstest::OutlineAlone(LensShape::Ellipse, LensAt(2).lens);
        };
        return host::Run(options, WinMain);
    }
    Picture Frame(const std::string& name) const {
        std::optional<Picture> frame = qv::test::ReadPng(frames_ + "/" + name + ".png");
        EXPECT_TRUE(frame) << name;
        return frame ? *frame : Picture(lenstest::kWidth, lenstest::kHeight);
    }
    std::string Store() const { return ReadWholeFile(config_ + "/user.reg"); }

    Picture outline{lenstest::kWidth, lenstest::kHeight};
};

struct ZoomRow {
    const char* what;
    const char* input;  // after a touch at 120, 160 with tap-and-hold on, zoom 2
    int32_t zoom;       // shown, and stored at the end
};

// clang-format off
const ZoomRow kZoomRows[] = {
    // what              input                        zoom
    {"wheel_up",         "wheel 1\n",                 3},
    {"wheel_up_twice",   "wheel 2\n",                 4},
    {"wheel_up_past_5",  "wheel 7\n",                 5},
    {"wheel_down",       "wheel -1\n",                1},
    {"wheel_down_past_1","wheel -4\n",                1},
    {"up_then_down",     "wheel 3\nwheel -1\n",       4},
    {"equals_key",       "key PLUS\n",                3},
    {"plus_key",         "key shift+PLUS\n",          3},
    {"keypad_plus",      "key ADD\nkey ADD\n",        4},
    {"minus_key",        "key MINUS\n",               1},
    {"keypad_minus",     "key SUBTRACT\n",            1},
};
// clang-format on

class Zooms : public DesktopHabits, public ::testing::WithParamInterface<ZoomRow> {};

TEST_P(Zooms, RedrawTheLensAtOnceAtItsPlaceAndAreStoredForTheNextStart) {
    const ZoomRow& row = GetParam();
    ASSERT_EQ(Run("\"TapNHold\"=dword:00000001\n",
                  std::string("down 120 160\nup\n") + row.input + "frame zoomed\nkey ctrl+Q\n"),
              host::kExitSystem);
    const Picture frozen = FrozenScreen();
    EXPECT_TRUE(lenstest::SameScreen(row.what, Expected(LensAt(row.zoom), frozen, frozen, nullptr),
                                     Frame("zoomed")));
    char stored[40];
    std::snprintf(stored, sizeof stored, "\"Weight\"=dword:%08x", row.zoom);
    EXPECT_NE(Store().find(stored), std::string::npos) << Store();

    // The next start draws its first lens at the zoom reached.
    ASSERT_EQ(RunAgain("down 120 160\nup\nframe next\nkey ctrl+Q\n"), host::kExitSystem);
    EXPECT_TRUE(lenstest::SameScreen(std::string(row.what) + "_next",
                                     Expected(LensAt(row.zoom), frozen, frozen, nullptr),
                                     Frame("next")));
}

INSTANTIATE_TEST_SUITE_P(DesktopHabits, Zooms, ::testing::ValuesIn(kZoomRows),
                         [](const auto& row) { return std::string(row.param.what); });

TEST_F(DesktopHabits, TheWheelWhileTheStylusDragsZoomsTheLensWithTapAndHoldOff) {
    ASSERT_EQ(Run("", "down 120 160\nwheel 1\nframe zoomed\nup\n"), host::kExitSystem);
    const Picture frozen = FrozenScreen();
    EXPECT_TRUE(lenstest::SameScreen("dragging", Expected(LensAt(3), frozen, frozen, nullptr),
                                     Frame("zoomed")));
    EXPECT_NE(Store().find("\"Weight\"=dword:00000003"), std::string::npos) << Store();
}

TEST_F(DesktopHabits, WithoutALensTheWheelAndTheKeysChangeNothing) {
    ASSERT_EQ(Run("\"TapNHold\"=dword:00000001\n",
                  "frame before\nwheel 2\nkey PLUS\nkey I\nframe after\nkey ctrl+Q\n"),
              host::kExitSystem);
    EXPECT_EQ(qv::test::FirstDifference(Frame("before"), Frame("after")), "");
    EXPECT_EQ(Store().find("Weight"), std::string::npos) << Store();
    EXPECT_EQ(Store().find("Invert"), std::string::npos) << Store();
}

TEST_F(DesktopHabits, TheOptionsSheetShowsTheZoomTheWheelReached) {
    // The About box leaves full screen, so that the menu bar shows again after it closes
    // (by its caption's OK); then HELP, Options.
    ASSERT_EQ(Run("\"TapNHold\"=dword:00000001\n",
                  "down 120 160\nup\nwheel 2\nkey ctrl+A\ndown 225 13\nup\n"
                  "down 200 307\nup\nkey DOWN\nkey RETURN\ntree sheet\n"),
              host::kExitScriptEnded);
    const std::string tree = ReadWholeFile(frames_ + "/sheet.json");
    EXPECT_NE(tree.find("\"class\": \"ComboBox\", \"id\": 1005, \"text\": \"4\""),
              std::string::npos)
        << tree;
}

TEST_F(DesktopHabits, AChangedZoomIsStoredHalfASecondAfterTheLastChange) {
    // The script runs out with the program still running: only the timer can have stored it.
    ASSERT_EQ(Run("\"TapNHold\"=dword:00000001\n", "down 120 160\nup\nwheel 2\nwait 600\n"),
              host::kExitScriptEnded);
    EXPECT_NE(Store().find("\"Weight\"=dword:00000004"), std::string::npos) << Store();
}

TEST_F(DesktopHabits, TheIKeyInvertsTheMagnifiedPixelsButNotTheOutlineAndTogglesBack) {
    ASSERT_EQ(Run("\"TapNHold\"=dword:00000001\n\"Border\"=dword:00000001\n",
                  "down 120 160\nup\nframe plain\nkey I\nframe inverted\nkey I\nframe again\n"
                  "key I\nkey ctrl+Q\n"),
              host::kExitSystem);
    const Picture frozen = FrozenScreen();
    const Picture plain = Expected(LensAt(2), frozen, frozen, &outline);
    EXPECT_TRUE(lenstest::SameScreen("plain", plain, Frame("plain")));
    EXPECT_TRUE(
        lenstest::SameScreen("inverted", Inverted(plain, LensAt(2), &outline), Frame("inverted")));
    EXPECT_TRUE(lenstest::SameScreen("again", plain, Frame("again")));
    EXPECT_NE(Store().find("\"Invert\"=dword:00000001"), std::string::npos) << Store();
}

struct InvertRow {
    const char* what;
    const char* stored;  // the store's line, if any
    bool inverted;
};

// clang-format off
const InvertRow kInvertRows[] = {
    // what       stored                           inverted
    {"missing",   "",                              false},
    {"zero",      "\"Invert\"=dword:00000000\n",   false},
    {"one",       "\"Invert\"=dword:00000001\n",   true},
    {"seven",     "\"Invert\"=dword:00000007\n",   true},
    {"negative",  "\"Invert\"=dword:ffffffff\n",   true},
    {"text",      "\"Invert\"=\"1\"\n",            false},
};
// clang-format on

class StoredInverts : public DesktopHabits, public ::testing::WithParamInterface<InvertRow> {};

TEST_P(StoredInverts, AreOffWhenMissingOrZeroAndOnForAnyOtherNumber) {
    const InvertRow& row = GetParam();
    ASSERT_EQ(Run(row.stored, "down 120 160\nframe lens\nup\n"), host::kExitSystem);
    const Picture frozen = FrozenScreen();
    const Picture plain = Expected(LensAt(2), frozen, frozen, nullptr);
    EXPECT_TRUE(lenstest::SameScreen(
        row.what, row.inverted ? Inverted(plain, LensAt(2), nullptr) : plain, Frame("lens")));
}

INSTANTIATE_TEST_SUITE_P(DesktopHabits, StoredInverts, ::testing::ValuesIn(kInvertRows),
                         [](const auto& row) { return std::string(row.param.what); });

TEST_F(DesktopHabits, AnInvertedLensZoomsInvertedAndTheForegroundCaptureShowsIt) {
    // A hold takes the foreground capture of the window as it looks: the inverted lens.
    bool sameAsScreen = false;
    fs::create_directories(config_);
    WriteFile("config/user.reg", std::string(kStoreHeader) +
                                     "\"TapNHold\"=dword:00000001\n\"Invert\"=dword:00000001\n");
    host::Options options = Headless(
        "down 120 160\nup\nwheel 1\nframe zoomed\n"
        "down 120 160\nwait 1000\nup\nkey ESCAPE\n");
    fs::create_directories(frames_);
    Picture captured(lenstest::kWidth, lenstest::kHeight);
    options.onHeadlessDisplay = [&](headless::HeadlessDisplay& display) {
        display.SetPresentHook([&] {
            if (appState.foregroundCapture.context && !sameAsScreen) {
                for (int y = 0; y < lenstest::kHeight; ++y)
                    for (int x = 0; x < lenstest::kWidth; ++x)
                        captured.At(x, y) = GetPixel(appState.foregroundCapture.context, x, y);
                sameAsScreen = true;
            }
        });
    };
    ASSERT_EQ(host::Run(options, WinMain), host::kExitScriptEnded);
    const Picture frozen = FrozenScreen();
    const Picture zoomed =
        Inverted(Expected(LensAt(3), frozen, frozen, nullptr), LensAt(3), nullptr);
    EXPECT_TRUE(lenstest::SameScreen("zoomed", zoomed, Frame("zoomed")));
    ASSERT_TRUE(sameAsScreen) << "a foreground capture was taken";
    // GetPixel gives COLORREF (blue in the high byte); the picture holds 0xRRGGBB.
    for (uint32_t& pixel : captured.pixels)
        pixel = (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF);
    EXPECT_TRUE(lenstest::SameScreen("captured", zoomed, captured));
}

// The copy's bitmap form read by the file layout: 24-bit rows, bottom row first.
Picture BitmapPicture(const std::string& file) {
    if (file.size() < 54 || file.compare(0, 2, "BM") != 0)
        return {};
    int32_t width = 0, height = 0;
    uint32_t offBits = 0;
    uint16_t bits = 0;
    std::memcpy(&offBits, file.data() + 10, 4);
    std::memcpy(&width, file.data() + 18, 4);
    std::memcpy(&height, file.data() + 22, 4);
    std::memcpy(&bits, file.data() + 28, 2);
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    if (bits != 24 || file.size() < offBits + stride * static_cast<size_t>(height))
        return {};
    Picture out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(file.data()) + offBits +
                            stride * static_cast<size_t>(height - 1 - y) + 3 * x;
            out.At(x, y) = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        }
    return out;
}

TEST_F(DesktopHabits, CtrlCCopiesWhatIsShownAsPngAndBmpAndHeadlessWritesClipboardPng) {
    // An inverted, zoomed lens: the copy shows the screen as it stands, in both forms.
    fs::create_directories(config_);
    WriteFile("config/user.reg", std::string(kStoreHeader) + "\"TapNHold\"=dword:00000001\n");
    fs::create_directories(frames_);
    host::Options options =
        Headless("down 120 160\nup\nwheel 1\nkey I\nframe shown\nkey ctrl+C\nkey ctrl+Q\n");
    std::vector<ClipboardItem> copied;
    headless::HeadlessDisplay* shown = nullptr;
    options.onHeadlessDisplay = [&](headless::HeadlessDisplay& display) { shown = &display; };
    options.beforeTeardown = [&] { copied = shown->Clipboard(); };
    ASSERT_EQ(host::Run(options, WinMain), host::kExitSystem);
    const Picture screen = Frame("shown");
    const Picture frozen = FrozenScreen();
    EXPECT_TRUE(lenstest::SameScreen(
        "shown", Inverted(Expected(LensAt(3), frozen, frozen, nullptr), LensAt(3), nullptr),
        screen));
    std::optional<Picture> png = qv::test::ReadPng(frames_ + "/clipboard.png");
    ASSERT_TRUE(png) << "DIR/clipboard.png is written";
    EXPECT_TRUE(lenstest::SameScreen("clipboard_png", screen, *png));
    ASSERT_EQ(copied.size(), 2u);
    const auto form = [&](const std::string& type) {
        for (const ClipboardItem& item : copied)
            if (item.type == type)
                return item.bytes;
        return std::string();
    };
    EXPECT_EQ(form("image/png"), ReadWholeFile(frames_ + "/clipboard.png"));
    EXPECT_TRUE(lenstest::SameScreen("clipboard_bmp", screen, BitmapPicture(form("image/bmp"))));
}

TEST_F(DesktopHabits, TheBuiltProgramWritesItsCopyToClipboardPngInTheFramesFolder) {
    fs::create_directories(frames_);
    const std::string script = WriteFile("copy.txt", "down 120 160\nkey ctrl+C\nframe shown\nup\n");
    ASSERT_EQ(RunProgram({Binary("quorvex"), "--headless", "--screen", image_, "--script", script,
                          "--config-dir", config_, "--frames", frames_},
                         "copy"),
              0)
        << Stderr("copy");
    std::optional<Picture> copied = qv::test::ReadPng(frames_ + "/clipboard.png");
    ASSERT_TRUE(copied);
    EXPECT_TRUE(lenstest::SameScreen("copied", Frame("shown"), *copied));
}

}  // namespace
}  // namespace qv::testing
