// The single-line edit: typed text, the editing and moving keys with and without Shift,
// taps that place the caret, the EM_ messages, EN_CHANGE, and horizontal scrolling.
#include "tests/support/row_name.h"
#include "tests/user/controls_fixture.h"

namespace qv::test {
namespace {

using Edits = ControlTest;

struct EditRun {
    const char* what;
    std::vector<Step> steps;
    std::u16string text;  // afterwards
    DWORD selStart, selEnd;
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

TEST_P(EditRuns, LeaveTheTextAndSelectionAsTyped) {
    const EditRun& run = GetParam();
    HWND edit = Control(u"EDIT", u"", WS_BORDER | WS_TABSTOP, {10, 40, 200, 60});
    SetFocus(edit);
    Play(run.steps);
    EXPECT_EQ(Text(edit), run.text);
    DWORD start = 99, end = 99;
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
    SendMessageW(edit, EM_SETSEL, 0, 4);
    SendMessageW(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"Squ"));
    EXPECT_EQ(Text(edit), u"Squangle");
    SendMessageW(edit, EM_SETSEL, 0, -1);
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 8u);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end);
    EXPECT_EQ(Commands(edit), std::vector<WORD>{EN_CHANGE});
}

TEST_F(Edits, TheLimitStopsTypingButKeepsEditing) {
    HWND edit = Control(u"Edit", u"", WS_BORDER, {10, 40, 200, 60});
    SendMessageW(edit, EM_LIMITTEXT, 3, 0);
    SetFocus(edit);
    Play(TypeText(u"abcdef") + Press(VK_BACK) + TypeText(u"xy"));
    EXPECT_EQ(Text(edit), u"abx");
}

TEST_F(Edits, ATapPlacesTheCaretAndADragSelects) {
    HWND edit = Control(u"Edit", u"Weight Factor", WS_BORDER, {10, 40, 200, 60});
    RECT r = OnScreen(edit);
    Play(Tap(r.right - 3, r.top + 10));
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 13u);
    EXPECT_EQ(end, 13u);
    EXPECT_EQ(GetFocus(), edit);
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
        for (int x = r.left + 1; x < r.right - 1; ++x) {
            bool all = true;
            for (int y = r.top + 5; y < r.top + 14; ++y)
                all = all && Pixel(x, y) == 0;
            if (all)
                columns.push_back(x);
        }
        return columns;
    };
    ASSERT_FALSE(blackColumns().empty());
    EXPECT_GE(blackColumns().back(), r.right - 5);
    EXPECT_LT(blackColumns().back(), r.right - 1);
    // Home scrolls back: the field then looks like a new field with that text and the caret first.
    Play(Press(VK_HOME));
    HWND fresh = Control(u"Edit", u"WWWWWWWWWWWWWWWWWWWW", WS_BORDER, {10, 80, 70, 100});
    SetFocus(fresh);
    Pump();
    RECT f = OnScreen(fresh);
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
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace qv::test
