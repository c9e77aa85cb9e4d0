// Every text of the shipped dialogs fits its control: the About box and both pages of the
// options sheet on portrait, landscape and square screens, at 96 dpi and at 192 dpi (twice
// the pixels), with the button names the platform seeds and with the longest names a user's
// keys plausibly give. The whole program runs in-process; at every present the texts on
// screen are measured in their controls' fonts (the dialog face, Tahoma, is pinned) and
// checked against the room the look gives them:
//   static text      the whole text on one line, within the control
//   push button      within its focus frame, 2 pixels in from the edge (3 for a default
//                    button) and 1 pixel wide
//   check box        beside its box and the gap, 11 and 4 pixels at a 13-pixel line (in
//                    proportion for a larger line, never smaller), leaving a pixel for the
//                    focus frame
//   drop-down list   inside its 1-pixel frame and 2-pixel margins, less the scroll bar
//                    (11 pixels at a 13-pixel line) when its rows (a line and 2 pixels each)
//                    do not all show
// and every control lies on the screen.
#include <algorithm>
#include <set>
#include <sstream>

#include "platform/display/headless/headless_display.h"
#include "tests/system/system_fixture.h"

namespace qv::testing {
namespace {

constexpr int kBaseLine = 13;

std::u16string ClassOf(HWND window) {
    WCHAR name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::u16string TextOf(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// A text's width and a line's height in a control's font.
struct Measure {
    int width = 0;
    int line = 0;
};

Measure MeasureIn(HWND control, const std::u16string& text) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    if (font)
        SelectObject(dc, old);
    DeleteDC(dc);
    return Measure{static_cast<int>(size.cx), static_cast<int>(metrics.tmHeight)};
}

int ScaleToLine(int pixels, int line) {
    return pixels * std::max(line, kBaseLine) / kBaseLine;
}

struct Checker {
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<std::string> faults;
    std::set<std::string> checked;  // "class text", what was looked at

    void Fault(HWND control, const std::u16string& text, int width, int room) {
        std::ostringstream out;
        out << screenWidth << "x" << screenHeight << " " << Narrow(ClassOf(control)) << " "
            << GetDlgCtrlID(control) << " \"" << Narrow(text) << "\": " << width
            << " pixels wide, room for " << room;
        faults.push_back(out.str());
    }

    void Fits(HWND control, const std::u16string& text, int width, int room) {
        checked.insert(Narrow(ClassOf(control)) + " " + Narrow(text));
        if (width > room)
            Fault(control, text, width, room);
    }

    void OnScreen(HWND control) {
        RECT r{};
        GetWindowRect(control, &r);
        if (r.left < 0 || r.right > screenWidth || r.top < 0 || r.bottom > screenHeight)
            Fault(control, TextOf(control) + u" (off the screen)", r.right, screenWidth);
    }

    void Control(HWND control) {
        const std::u16string kind = ClassOf(control);
        const std::u16string text = TextOf(control);
        const LONG style = GetWindowLongW(control, GWL_STYLE);
        RECT client{};
        GetClientRect(control, &client);
        if (text.empty() || (kind != u"Static" && kind != u"Button"))
            return;
        if (kind == u"Static" && (style & SS_TYPEMASK) == SS_ICON)
            return;
        OnScreen(control);
        const Measure m = MeasureIn(control, text);
        if (kind == u"Static") {
            Fits(control, text, m.width, client.right);
            if (m.line > client.bottom)
                Fault(control, text + u" (height)", m.line, client.bottom);
            return;
        }
        const LONG type = style & BS_TYPEMASK;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
            const int inset = type == BS_DEFPUSHBUTTON ? 3 : 2;
            Fits(control, text, m.width, client.right - 2 * (inset + 1));
            return;
        }
        const int box = ScaleToLine(11, m.line), gap = ScaleToLine(4, m.line);
        Fits(control, text, m.width, client.right - box - gap - 1);
    }

    void DropDown(HWND list) {
        OnScreen(list);
        RECT client{};
        GetClientRect(list, &client);
        const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        const int line = MeasureIn(list, u"x").line;
        int room = client.right - 2 - 2 * 2;
        const bool scrolls = (GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL) &&
                             count * (line + 2) > client.bottom - 2;
        if (scrolls)
            room -= ScaleToLine(11, line);
        for (int i = 0; i < count; ++i) {
            WCHAR item[256] = {};
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
            Fits(list, item, MeasureIn(list, item).width, room);
        }
    }

    void Walk(HWND parent) {
        for (HWND child = GetWindow(parent, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (!IsWindowVisible(child))
                continue;
            Control(child);
            Walk(child);
        }
    }

    // What the screen shows now: the active dialog's controls and an open drop-down list
    // (it holds the stylus capture while it is open).
    void Look() {
        HWND active = GetActiveWindow();
        if (active && IsWindowVisible(active) && ClassOf(active) == u"#32770")
            Walk(active);
        HWND capture = GetCapture();
        if (capture && ClassOf(capture) == u"ComboLBox")
            DropDown(capture);
    }
};

struct FitRow {
    const char* what;
    int width, height, dpi;
};

// The longest names the launch keys plausibly give a button: a chord of every modifier and
// a two-digit function key, marked as taken or as no key at all.
const char kLongNames[] =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys\\40C1]\n"
    "\"Name\"=\"Ctrl+Alt+Shift+F12 (no such key)\"\n\"ResetCmd\"=\"\"\n"
    "\"Key\"=\"Ctrl+Alt+Shift+F12\"\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys\\40C2]\n"
    "\"Name\"=\"Super+Shift+F12 (taken)\"\n\"ResetCmd\"=\"\"\n\"Key\"=\"Super+Shift+F12\"\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys\\40C3]\n"
    "\"Name\"=\"Button 3 (Ctrl+Alt+Shift+F11)\"\n\"ResetCmd\"=\"\"\n"
    "\"Key\"=\"Ctrl+Alt+Shift+F11\"\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys\\40C4]\n"
    "\"Name\"=\"Super+Shift+F4\"\n\"ResetCmd\"=\"\"\n\"Key\"=\"Super+Shift+F4\"\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys\\40C5]\n"
    "\"Name\"=\"Button 5 (Ctrl+Alt+M)\"\n\"ResetCmd\"=\"\"\n\"Key\"=\"Ctrl+Alt+M\"\n";

class TextFit : public SystemTest, public ::testing::WithParamInterface<FitRow> {
protected:
    // Opens the About box, then the sheet; on each page every focus stop's drop-down is
    // opened and closed again (F4 on anything else does nothing), then the next page's tab
    // is tapped.
    std::vector<std::string> Run(bool longNames, std::set<std::string>& checked) {
        const FitRow& row = GetParam();
        if (longNames) {
            fs::create_directories(config_);
            qv::test::WriteWholeFile(config_ + "/machine.reg", kLongNames);
        }
        std::string stops;
        for (int i = 0; i < 14; ++i)
            stops += "key F4\nkey F4\nkey TAB\n";
        // The sheet's tabs lie along the bottom, above the menu bar; "Control" is second.
        const int scale = row.dpi / 96;
        const int tabY = row.height - 26 * scale - 9 * scale, controlX = 70 * scale;
        const std::string script = "key ctrl+A\nkey RETURN\nkey F10\nkey RETURN\n" +
                                   stops + "down " + std::to_string(controlX) + " " +
                                   std::to_string(tabY) + "\nup\n" + stops +
                                   "key ESCAPE\nkey ctrl+Q\n";
        host::Options options =
            qv::test::HeadlessOptions(row.width, row.height, config_, script, frames_);
        options.dpi = row.dpi;
        Checker checker{row.width, row.height, {}, {}};
        options.onHeadlessDisplay = [&](headless::HeadlessDisplay& display) {
            display.SetPresentHook([&] { checker.Look(); });
        };
        EXPECT_EQ(host::Run(options, WinMain), host::kExitSystem);
        checked = checker.checked;
        std::sort(checker.faults.begin(), checker.faults.end());
        checker.faults.erase(std::unique(checker.faults.begin(), checker.faults.end()),
                             checker.faults.end());
        return checker.faults;
    }
};

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// The texts each run must have met, so that a run that never reached a page cannot pass.
const char* const kMustSee[] = {
    "Static https://veltrane.example",
    "Static help@veltrane.example",
    "Static V Max",
    "Static H Max",
    "Static Weight Factor",
    "Static Hardware Button",
    "Static Bitmap color",
    "Button Set Default",
    "Button Border",
    "Button Use Tap N Hold to Exit",
    "ComboLBox Rectangle",
    "ComboLBox Top/Bottom",
    "ComboLBox Black & White",
};

TEST_P(TextFit, EveryTextOfTheShippedDialogsFitsItsControl) {
    std::set<std::string> checked;
    const std::vector<std::string> faults = Run(false, checked);
    EXPECT_TRUE(faults.empty()) << Lines(faults);
    for (const char* text : kMustSee)
        EXPECT_TRUE(checked.count(text)) << "never saw " << text;
    const bool buttonNames = std::any_of(checked.begin(), checked.end(), [](const auto& seen) {
        return seen.starts_with("ComboLBox ") && seen.find('+') != std::string::npos;
    });
    EXPECT_TRUE(buttonNames) << "the Control page's list of buttons was never open";
}

TEST_P(TextFit, TheLongestPlausibleButtonNamesFitTheirList) {
    std::set<std::string> checked;
    const std::vector<std::string> faults = Run(true, checked);
    EXPECT_TRUE(faults.empty()) << Lines(faults);
    const bool longest = std::any_of(checked.begin(), checked.end(), [](const auto& seen) {
        return seen.starts_with("ComboLBox Ctrl+Alt+Shift+F12");
    });
    EXPECT_TRUE(longest) << "the list never showed the longest name";
}

// clang-format off
const FitRow kScreens[] = {
    {"portrait",      240, 320,  96},
    {"landscape",     320, 240,  96},
    {"square",        240, 240,  96},
    {"portrait_2x",   480, 640, 192},
    {"landscape_2x",  640, 480, 192},
    {"square_2x",     480, 480, 192},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Screens, TextFit, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace qv::testing
