// The single-line edit: typed text, the editing and moving keys with and without Shift,
// taps that place the caret, the EM_ messages, EN_CHANGE, and horizontal scrolling; the line
// editor's kept widths against the text measured afresh after every kind of edit.
#include <random>

#include "controls.h"
#include "tests/support/row_name.h"
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

using Edits = ControlTest;

// One row of the table below: the keys played into an empty edit and what they must leave behind.
struct EditRun {
    const char* what;
    std::vector<Step> steps;
    std::u16string text;  // afterwards
    // Equal values mean that nothing is selected and give the place of the caret.
    DWORD selStart, selEnd;
    // Counts the typing as well: "hello" and a Backspace make six. Deleting a whole selection or
    // typing over it counts once, and a key that changes nothing, such as Backspace at the start,
    // not at all.
    size_t changes;  // EN_CHANGE sent
};

// clang-format off
const EditRun kEditRuns[] = {
    // what                    steps                                                                  text       selection  changes
    {"Typed",                  TypeText(u"hello"),                                                    u"hello",  5, 5,      5},
    {"BackspaceAtTheEnd",      TypeText(u"hello") + Press(VK_BACK),                                   u"hell",   4, 4,      6},
    {"DeleteAfterHome",        TypeText(u"hello") + Press(VK_HOME) + Press(VK_DELETE),                u"ello",   0, 0,      6},
    {"BackspaceAtTheStart",    TypeText(u"ab") + Press(VK_HOME) + Press(VK_BACK),                     u"ab",     0, 0,      2},
    {"DeleteAtTheEnd",         TypeText(u"ab") + Press(VK_DELETE),                                    u"ab",     2, 2,      2},
    {"InsertInTheMiddle",      TypeText(u"ac") + Press(VK_LEFT) + TypeText(u"b"),                     u"abc",    2, 2,      3},
    {"ShiftRightSelects",      TypeText(u"hello") + Press(VK_HOME) + Chord(VK_SHIFT, VK_RIGHT) + Chord(VK_SHIFT, VK_RIGHT),
                                                                                                      u"hello",  0, 2,      5},
    {"TypingReplacesTheSelection", TypeText(u"hello") + Press(VK_HOME) + Chord(VK_SHIFT, VK_RIGHT) + Chord(VK_SHIFT, VK_RIGHT) + TypeText(u"J"),
                                                                                                      u"Jllo",   1, 1,      6},
    {"ShiftHomeThenBackspace", TypeText(u"hello") + Press(VK_LEFT) + Chord(VK_SHIFT, VK_HOME) + Press(VK_BACK),
                                                                                                      u"o",      0, 0,      6},
    {"ShiftEndThenDelete",     TypeText(u"hello") + Press(VK_HOME) + Press(VK_RIGHT) + Chord(VK_SHIFT, VK_END) + Press(VK_DELETE),
                                                                                                      u"h",      1, 1,      6},
    {"LeftCollapsesSelection", TypeText(u"hello") + Chord(VK_SHIFT, VK_LEFT) + Chord(VK_SHIFT, VK_LEFT) + Press(VK_LEFT),
                                                                                                      u"hello",  3, 3,      5},
    {"ControlCharactersAreNotText", TypeText(u"a\b\r\t\x1b"),                                          u"a",      1, 1,      1},
};
// clang-format on

class EditRuns : public ControlTest, public ::testing::WithParamInterface<EditRun> {};

// The rows share one fresh, empty edit each, so no row depends on the text or caret that another
// one left.
TEST_P(EditRuns, LeaveTheTextAndSelectionAsTyped) {
    const EditRun& run = GetParam();
    HWND edit = Control(u"EDIT", u"", WS_BORDER | WS_TABSTOP, {10, 40, 200, 60});
    SetFocus(edit);
    Play(run.steps);
    EXPECT_EQ(Text(edit), run.text);
    // 99 lies beyond any of the texts, so a value that was not written is noticed.
    DWORD start = 99, end = 99;
    // The message answers twice, through the two pointers and packed into its return value, and
    // both must agree.
    LRESULT both = SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, run.selStart);
    EXPECT_EQ(end, run.selEnd);
    EXPECT_EQ(both, MAKELONG(run.selStart, run.selEnd));
    EXPECT_EQ(Commands(edit), std::vector<WORD>(run.changes, EN_CHANGE));
}

INSTANTIATE_TEST_SUITE_P(Runs, EditRuns, ::testing::ValuesIn(kEditRuns), NameFromWhat());

TEST_F(Edits, SetSelAndReplaceSelEditTheText) {
    HWND edit = Control(u"Edit", u"Rectangle", WS_BORDER, {10, 40, 200, 60});
    // Selects "Rect", which "Squ" then replaces: nine characters less four and plus three leave
    // the eight of "Squangle".
    SendMessageW(edit, EM_SETSEL, 0, 4);
    SendMessageW(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"Squ"));
    EXPECT_EQ(Text(edit), u"Squangle");
    // An end of -1 reaches to the end of the text, here 8.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 8u);
    // A start of -1 removes the selection, which leaves both ends equal.
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end);
    // Only the replacement changed the text; moving the selection three times has told the parent
    // nothing.
    EXPECT_EQ(Commands(edit), std::vector<WORD>{EN_CHANGE});
}

TEST_F(Edits, TheLimitStopsTypingButKeepsEditing) {
    HWND edit = Control(u"Edit", u"", WS_BORDER, {10, 40, 200, 60});
    SendMessageW(edit, EM_LIMITTEXT, 3, 0);
    SetFocus(edit);
    // The first three letters fill the field and the rest are refused. Backspace makes room for
    // one, so "x" goes in and "y" does not.
    Play(TypeText(u"abcdef") + Press(VK_BACK) + TypeText(u"xy"));
    EXPECT_EQ(Text(edit), u"abx");
}

TEST_F(Edits, ATapPlacesTheCaretAndADragSelects) {
    HWND edit = Control(u"Edit", u"Weight Factor", WS_BORDER, {10, 40, 200, 60});
    RECT r = OnScreen(edit);
    // The tap lands to the right of the text, and the caret goes to the nearest position, the end.
    // "Weight Factor" has 13 characters.
    Play(Tap(r.right - 3, r.top + 10));
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 13u);
    EXPECT_EQ(end, 13u);
    EXPECT_EQ(GetFocus(), edit);
    // The stylus goes down before the first character and is lifted beyond the last, so the drag
    // covers the whole text.
    Play(
        {Down(r.left + 1, r.top + 10), Move(r.right - 3, r.top + 10), Up(r.right - 3, r.top + 10)});
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 13u);
}

TEST_F(Edits, ALongTextScrollsSoThatTheCaretStaysInView) {
    HWND edit = Control(u"Edit", u"", WS_BORDER, {10, 40, 70, 60});
    SetFocus(edit);
    Play(TypeText(u"WWWWWWWWWWWWWWWWWWWW"));
    RECT r = OnScreen(edit);
    // The caret (a black column) stands inside the field at the end of the text.
    auto blackColumns = [&]() {
        std::vector<int> columns;
        // The border columns at either side are left out, as they would pass for a caret.
        for (int x = r.left + 1; x < r.right - 1; ++x) {
            bool all = true;
            // The strokes of a W slant, so they don't fill a column over all these nine rows. The
            // caret does.
            for (int y = r.top + 5; y < r.top + 14; ++y)
                all = all && Pixel(x, y) == 0;
            if (all)
                columns.push_back(x);
        }
        return columns;
    };
    // Checked first, because the two lines after it take the last element.
    ASSERT_FALSE(blackColumns().empty());
    // Together with the next check this leaves the caret the four columns just inside the right
    // border.
    EXPECT_GE(blackColumns().back(), r.right - 5);
    EXPECT_LT(blackColumns().back(), r.right - 1);
    // Home scrolls back: the field then looks like a new field with that text and the caret first.
    Play(Press(VK_HOME));
    // The same size and text as the first field, but never scrolled, which makes it the reference
    // for the picture after Home.
    HWND fresh = Control(u"Edit", u"WWWWWWWWWWWWWWWWWWWW", WS_BORDER, {10, 80, 70, 100});
    SetFocus(fresh);
    Pump();
    RECT f = OnScreen(fresh);
    // The caret shows in the focused field, so each field is given the focus again before its
    // pixels are read.
    SetFocus(edit);
    Pump();
    std::vector<uint32_t> a, b;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            a.push_back(Pixel(r.left + x, r.top + y));
    SetFocus(fresh);
    Pump();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            b.push_back(Pixel(f.left + x, f.top + y));
    // Compares the whole 60 by 20 field, border and caret included.
    EXPECT_EQ(a, b);
}

// A field too narrow for its text shows the part of the whole line it is scrolled to: the
// line drawn whole and clipped, with the selection's band, its text in white, and the caret.
TEST_F(Edits, AScrolledFieldShowsItsPartOfTheWholeLine) {
    // Mixes wide and narrow letters, accents, digits and a surrogate pair, so that a mistake in
    // adding up widths shifts the picture.
    const std::u16string text = u"Weight \U0001F600 Factor (0123) \u00e9t\u00e9 ijk WWW";
    HWND edit = Control(u"Edit", text.c_str(), WS_BORDER, {10, 40, 70, 60});
    HDC dc = GetDC(parent);
    SelectObject(dc, font);
    // The width of the first units of the text, in UTF-16 code units, so the pair counts as two.
    auto width = [&](size_t units) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data(), static_cast<int>(units), &size);
        return static_cast<int>(size.cx);
    };
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int m = user::kEditMargin, height = metrics.tmHeight;
    // The field is 60 wide, less the two border columns and the margins, and one more column is
    // for the caret. With a margin of 3 and a text 250 wide, 52 columns show and the scroll is 250
    // - 52 + 1 = 199. The end of the text then falls on the last visible column.
    const int scroll = width(text.size()) - (60 - 2 - 2 * m) + 1;  // the caret at the right end
    ASSERT_GT(scroll, 100) << "most of the text is off the field";

    // The field's text area as it should look, drawn at (left, top) of the parent.
    auto expected = [&](int left, int top, size_t selStart, size_t selEnd) {
        // The area within border and margins, the same one that the pixels are read from below.
        RECT clip{left + 1 + m, top + 1, left + 59 - m, top + 19};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        // Wiped each time, since the picture of the last selection is still there.
        FillRect(dc, &clip, white);
        DeleteObject(white);
        // The line begins to the left of the area by the scrolled amount and is centred in its 18
        // rows.
        const int x = clip.left - scroll, y = top + 1 + (18 - height) / 2;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        // The whole text is drawn and clipped, not just the visible part, so that every glyph
        // stands where it does in the full line.
        ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, text.data(), static_cast<UINT>(text.size()),
                    nullptr);
        if (selStart != selEnd) {
            const int from = x + width(selStart), to = x + width(selEnd);
            // The selection may begin left of the visible part, and the band is cut to what shows.
            RECT band{std::max<int>(from, clip.left), y, std::min<int>(to, clip.right), y + height};
            HBRUSH blue = CreateSolidBrush(RGB(0, 40, 130));
            FillRect(dc, &band, blue);
            DeleteObject(blue);
            SetTextColor(dc, RGB(255, 255, 255));
            // The selected text is drawn again from its own start, in white and only inside the
            // band.
            ExtTextOutW(dc, from, y, ETO_CLIPPED, &band, text.data() + selStart,
                        static_cast<UINT>(selEnd - selStart), nullptr);
        }
        // One pixel wide at the selection's end, and drawn last so that the band can't cover it.
        RECT caret{x + width(selEnd), y, x + width(selEnd) + 1, y + height};
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        FillRect(dc, &caret, black);
        DeleteObject(black);
    };
    auto pixels = [&](int left, int top) {
        std::vector<uint32_t> out;
        for (int y = top + 1; y < top + 19; ++y)
            for (int x = left + 1 + m; x < left + 59 - m; ++x)
                out.push_back(Pixel(x, y));
        return out;
    };
    SetFocus(edit);
    // Nothing selected, then everything, then the last five units, "k WWW". The second starts off
    // the field and the third near its end.
    for (size_t selStart : {text.size(), size_t{0}, size_t{30}}) {
        SCOPED_TRACE(selStart);
        // The end is the end of the text each time, so the caret stays there and the computed
        // scroll holds for all three.
        SendMessageW(edit, EM_SETSEL, selStart, -1);
        Pump();
        RECT r = OnScreen(edit);
        std::vector<uint32_t> shown = pixels(r.left, r.top);
        // Drawn through the parent's DC but read back by screen position, so the parent's client
        // area must begin at the screen's corner.
        expected(10, 200, selStart, text.size());
        EXPECT_EQ(shown, pixels(10, 200));
    }
    ReleaseDC(parent, dc);
}

// The kept width of every position and the position nearest a point, after edits of every
// kind (typing, replacing, deleting, in the middle, cutting surrogate pairs, lone halves)
// and a change of font, equal those of the text measured afresh.
TEST_F(Edits, TheLineEditorKeepsTheWidthsOfItsText) {
    HFONT large = [] {
        LOGFONTW description{};
        // A negative height asks for the size of the characters rather than of the whole line
        // cell.
        description.lfHeight = -17;
        std::u16string face = u"DejaVu Sans";
        // The name is copied without its terminator, which the zeroed structure supplies.
        std::copy(face.begin(), face.end(), description.lfFaceName);
        return CreateFontIndirectW(&description);
    }();
    // The first four are single characters, which the typing case draws from. The others are a
    // pair, its two halves alone, a pair among letters, nothing at all (a plain deletion) and a
    // long run.
    const std::u16string pieces[] = {u"W",          u"i",       u" ",      u"\u00e9",
                                     u"\U0001F600", u"\xD83D",  u"\xDE00", u"ab\U0001F600c",
                                     u"",           u"WWWWWWWW"};
    HDC dc = GetDC(nullptr);
    auto width = [&](HFONT f, std::u16string_view text) {
        // Takes the font as a parameter and puts the old one back, because the test measures with
        // two fonts on one DC.
        HGDIOBJ old = SelectObject(dc, f);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        return static_cast<int>(size.cx);
    };
    // The nearest of the positions between characters (a pair is one), the first of equals.
    auto nearest = [&](HFONT f, const std::u16string& text, int x) {
        // Position 0 is the first candidate, with its distance from x, so an empty text gives 0.
        size_t best = 0;
        int bestDistance = std::abs(x);
        for (size_t i = 1; i <= text.size(); ++i) {
            // The place between the halves of a pair is no position for the caret. A lone half
            // doesn't match here and keeps one on either side.
            if (i < text.size() && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF &&
                text[i] >= 0xDC00 && text[i] <= 0xDFFF)
                continue;
            int distance = std::abs(width(f, std::u16string_view(text).substr(0, i)) - x);
            // Strictly less, so the earlier position wins a tie: with edges at 0 and 10, an x of 5
            // gives the first.
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    };

    // The editor is driven directly, without a window, so the kept widths can be compared after
    // each single edit.
    user::LineEditor line;
    line.SetText(u"Start");
    // The fixed seed makes the same edits in every run, so the step number in a failure message
    // can be reproduced.
    std::mt19937 random(19);
    for (int step = 0; step < 300; ++step) {
        // The last hundred steps use the larger font. Widths kept for the first one must then be
        // dropped.
        HFONT f = step < 200 ? font : large;
        line.EdgeAt(f, 0);  // measured before the edit, so that the edit keeps the widths
        const size_t size = line.text.size();
        // Either may be the greater, and either may fall inside a surrogate pair, so the edits
        // also cut pairs apart.
        const size_t from = random() % (size + 1), to = random() % (size + 1);
        switch (random() % 4) {
            case 0:  // typed: a character at the caret
                line.Select(from, from);
                line.OnChar(pieces[random() % 4][0]);
                break;
            case 1:  // a selection replaced
                line.Select(from, to);
                line.ReplaceSelection(pieces[random() % std::size(pieces)]);
                break;
            case 2:  // Backspace or Delete, maybe over a selection
                // Half of the time the selection is empty and the key removes next to the caret.
                line.Select(from, random() % 2 ? from : to);
                {
                    // The call wants this as an output; the test doesn't look at it.
                    bool moved = false;
                    line.OnKey(random() % 2 ? VK_BACK : VK_DELETE, false, moved);
                }
                break;
            default:  // appended at the end
                line.Select(size, size);
                line.ReplaceSelection(pieces[random() % std::size(pieces)]);
                break;
        }
        // Keeps the text short, as each step measures every beginning of it afresh. The cut
        // replaces the text as a whole, after the edit and before the checks.
        if (line.text.size() > 60)
            line.SetText(line.text.substr(0, 20));
        SCOPED_TRACE(testing::Message() << "step " << step << ", text of " << line.text.size());
        // Runs to the size itself, so the width of the whole text is compared as well.
        for (size_t i = 0; i <= line.text.size(); ++i)
            ASSERT_EQ(line.EdgeAt(f, i), width(f, std::u16string_view(line.text).substr(0, i)))
                << "at " << i;
        const int total = width(f, line.text);
        // Points before the start, on it, around the middle and on the last pixel, and beyond the
        // end, where the answer has to stay within the text.
        for (int x : {-3, 0, 1, total / 3, total / 2 + 1, total - 1, total, total + 9})
            ASSERT_EQ(line.PositionAt(f, x), nearest(f, line.text, x)) << "x " << x;
    }
    ReleaseDC(nullptr, dc);
    DeleteObject(large);
}

}  // namespace
}  // namespace qv::test
