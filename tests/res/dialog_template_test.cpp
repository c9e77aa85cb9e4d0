// The dialog template reader: every compiled template of the program read back item by item
// against the tables it was written from (class, id, text, rectangle, style, order, font),
// the layout's corner cases (creation data, alignment, ordinal fields), and templates that
// are cut short or lie, which must be refused without reading past their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api/dialogs.h"
#include "platform/res/dialog_template.h"
#include "platform/res/res_internal.h"
#include "tests/support/dialog_template.h"
#include "tests/support/program_module.h"

namespace {

using qv::res::DialogItem;
using qv::res::DialogTemplate;
using qv::res::ParseDialogTemplate;
using qv::test::Empty;
using qv::test::Ordinal;
using qv::test::TemplateBuilder;
using qv::test::Text;

// ---- The compiled templates --------------------------------------------------------------

// How a table names an item's class: a predefined ordinal or a class name.
constexpr uint16_t kButton = 0x80, kStatic = 0x82, kCombo = 0x85;
// One row per item. A non-zero `classOrdinal` is compared as an ordinal and `className` stays
// null; 0 means `className` is compared as text. Likewise a null `text` switches the title check
// to `icon`: item 201 of the About templates expects the title to be ordinal 129.
struct ExpectedItem {
    uint16_t id;
    uint16_t classOrdinal;  // 0: the class is named
    const char16_t* className;
    const char16_t* text;  // nullptr: the title is the ordinal `icon`
    uint16_t icon;
    int16_t x, y, cx, cy;
    uint32_t style;
};
// The items are compared by position, not looked up by id, so a table must list them in the order
// in which the template stores them.
struct ExpectedTemplate {
    uint16_t number;
    const char16_t* title;
    uint32_t style;
    uint32_t exStyle;
    int16_t cx, cy;
    std::vector<ExpectedItem> items;
};

constexpr const char16_t* kWeb = u"https://veltrane.example";
constexpr const char16_t* kMail = u"help@veltrane.example";
constexpr const char16_t* kTrackbar = u"msctls_trackbar32";

// The twelve items of the "Lens" page with one layout's rectangles, in template order.
struct LensPlace {
    // Dialog units, not pixels: templates store positions and sizes relative to the dialog font.
    int16_t x, y, cx, cy;
};
// The three Lens templates share ids, classes, texts and styles and differ in their rectangles, so
// those are the parameter. `p[i]` belongs to row i: `p[4]` of kPortrait, {21, 106, 43, 11},
// becomes the rectangle of button 1003. Taking the array by reference to exactly twelve elements
// makes a table of another length a compile error.
std::vector<ExpectedItem> LensItems(const LensPlace (&p)[12]) {
    // clang-format off
    //        id    class   name       text              icon  rectangle                             style
    return {
        {204,  kStatic, nullptr,   u"V Max",         0, p[0].x,  p[0].y,  p[0].cx,  p[0].cy,  0x50020000},
        {205,  kStatic, nullptr,   u"H Max",         0, p[1].x,  p[1].y,  p[1].cx,  p[1].cy,  0x50020000},
        {1001, 0,       kTrackbar, u"",              0, p[2].x,  p[2].y,  p[2].cx,  p[2].cy,  0x50010011},
        {1002, 0,       kTrackbar, u"",              0, p[3].x,  p[3].y,  p[3].cx,  p[3].cy,  0x50010011},
        {1003, kButton, nullptr,   u"Set Default",   0, p[4].x,  p[4].y,  p[4].cx,  p[4].cy,  0x50010000},
        {1005, kCombo,  nullptr,   u"",              0, p[5].x,  p[5].y,  p[5].cx,  p[5].cy,  0x50210002},
        {208,  kStatic, nullptr,   u"Weight Factor", 0, p[6].x,  p[6].y,  p[6].cx,  p[6].cy,  0x50020000},
        {1006, kButton, nullptr,   u"Border",        0, p[7].x,  p[7].y,  p[7].cx,  p[7].cy,  0x50010023},
        {210,  kStatic, nullptr,   u"Shape",         0, p[8].x,  p[8].y,  p[8].cx,  p[8].cy,  0x50020000},
        {1007, kCombo,  nullptr,   u"",              0, p[9].x,  p[9].y,  p[9].cx,  p[9].cy,  0x50210002},
        {209,  kStatic, nullptr,   u"Docking",       0, p[10].x, p[10].y, p[10].cx, p[10].cy, 0x50020000},
        {1008, kCombo,  nullptr,   u"",              0, p[11].x, p[11].y, p[11].cx, p[11].cy, 0x50210002},
    };
    // clang-format on
}

// clang-format off
// Rectangles of the twelve items in the order above: 204, 205, 1001, 1002, 1003, 1005, 208,
// 1006, 210, 1007, 209, 1008.
constexpr LensPlace kPortrait[12] = {
    {91, 76, 26, 10}, {91, 89, 26, 10}, {18, 77, 72, 11}, {18, 90, 72, 11}, {21, 106, 43, 11},
    {101, 32, 23, 65}, {47, 33, 50, 11}, {52, 20, 72, 9}, {19, 7, 23, 11}, {52, 6, 72, 86},
    {19, 52, 29, 11}, {52, 48, 72, 69}};
// Used for template 137, which is 145 x 113 units; the rectangles reach at most 124 across.
constexpr LensPlace kSquare[12] = {
    {82, 78, 26, 10}, {82, 91, 26, 10}, {8, 79, 72, 11}, {8, 91, 72, 11}, {81, 60, 43, 13},
    {92, 9, 32, 65}, {35, 10, 50, 11}, {50, 23, 74, 9}, {15, 36, 23, 11}, {50, 32, 74, 86},
    {15, 50, 29, 11}, {50, 45, 74, 61}};
// Used for template 136, the widest of the three at 186 units; its rectangles reach at most 174
// across.
constexpr LensPlace kLandscape[12] = {
    {91, 58, 26, 10}, {91, 71, 26, 10}, {17, 58, 72, 11}, {17, 71, 72, 11}, {122, 70, 43, 11},
    {149, 22, 25, 65}, {92, 24, 50, 11}, {138, 9, 36, 9}, {31, 8, 23, 11}, {58, 7, 72, 86},
    {31, 39, 29, 11}, {72, 37, 102, 51}};
// clang-format on

std::vector<ExpectedTemplate> CompiledTemplates() {
    // clang-format off
    //  id     class    name        text                           icon  rectangle            style
    std::vector<ExpectedItem> about105 = {
        {202,   kStatic, nullptr,    u"Quorvex 2.0 (build 2065)",  0,   41, 8, 109, 8,      0x50020080},
        {1011,  kStatic, nullptr,    kWeb,                         0,   9, 30, 141, 12,     0x50020100},
        {1012,  kStatic, nullptr,    kMail,                        0,   9, 42, 141, 12,     0x50020100},
        {201,   kStatic, nullptr,    nullptr,                      129, 13, 9, 20, 20,      0x50000803},
        {65535, 0,       u"SIPPREF", u"",                          0,   -10, -10, 5, 5,     0x40000000},
    };
    // Holds the same five ids as template 105 but with the icon first, and the comparison by
    // position depends on that order. The SIPPREF item at -10, -10 with size 5 x 5 ends at -5,
    // outside the dialog's client area, and its style has the child bit without the visible one.
    std::vector<ExpectedItem> about106 = {
        {201,   kStatic, nullptr,    nullptr,                      129, 13, 9, 20, 20,      0x50000803},
        {202,   kStatic, nullptr,    u"Quorvex 2.0 build 2065",    0,   44, 13, 102, 8,     0x50020080},
        {1011,  kStatic, nullptr,    kWeb,                         0,   13, 32, 120, 12,    0x50020100},
        {1012,  kStatic, nullptr,    kMail,                        0,   13, 43, 101, 11,    0x50020100},
        {65535, 0,       u"SIPPREF", u"",                          0,   -10, -10, 5, 5,     0x40000000},
    };
    // The two labels share id 65535, which is -1 in 16 bits, so an id cannot tell them apart;
    // their positions do.
    std::vector<ExpectedItem> control135 = {
        {1005,  kCombo,  nullptr,    u"",                          0,   67, 7, 68, 84,      0x50210002},
        {1007,  kCombo,  nullptr,    u"",                          0,   67, 28, 68, 56,     0x50210002},
        {1009,  kButton, nullptr,    u"Use Tap N Hold to Exit",    0,   7, 50, 106, 11,     0x50010003},
        {65535, kStatic, nullptr,    u"Bitmap color",              0,   7, 31, 43, 10,      0x50020000},
        {65535, kStatic, nullptr,    u"Hardware Button",           0,   7, 7, 58, 12,       0x50020000},
    };
    // clang-format on
    return {
        {105, u"About Quorvex", 0x80C00048, 0x80000000, 156, 129, about105},
        {106, u"About Quorvex", 0x80C00048, 0x80000000, 210, 129, about106},
        {134, u"Lens", 0x80C80048, 0, 150, 148, LensItems(kPortrait)},
        {135, u"Control", 0x80C80048, 0, 142, 98, control135},
        {136, u"Lens", 0x80C80048, 0, 186, 95, LensItems(kLandscape)},
        {137, u"Lens", 0x80C80048, 0, 145, 113, LensItems(kSquare)},
    };
}

// Lets a failed comparison print readable text. Each UTF-16 unit is converted to one char, which
// keeps ASCII intact but not higher characters. Callers passing a `const char16_t*` go through an
// implicit std::u16string, so the pointer must not be null.
std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// Adds nothing to ProgramModule; it gives these tests their own suite name and the inherited
// `module` handle they search.
class CompiledTemplate : public qv::test::ProgramModule {};

// Walks the tables and checks the header fields, then the items index by index. The scoped traces
// add the template number, the item index and the id to a failure message, since the same EXPECT
// lines run for many items.
TEST_F(CompiledTemplate, EveryTemplateReadsBackItemByItemAsItsTableSays) {
    for (const ExpectedTemplate& e : CompiledTemplates()) {
        SCOPED_TRACE("template " + std::to_string(e.number));
        std::span<const uint8_t> bytes =
            qv::res::Find(module, RT_DIALOG, MAKEINTRESOURCEW(e.number));
        // An empty span means the resource was not found, and there would be nothing to parse, so
        // the test stops here instead of reporting a parse failure.
        ASSERT_FALSE(bytes.empty());
        DialogTemplate t;
        ASSERT_TRUE(ParseDialogTemplate(bytes, t));
        EXPECT_EQ(Narrow(t.title), Narrow(e.title));
        EXPECT_EQ(t.style, e.style);
        EXPECT_EQ(t.exStyle, e.exStyle);
        EXPECT_EQ(t.cx, e.cx);
        EXPECT_EQ(t.cy, e.cy);
        EXPECT_TRUE(t.hasFont);
        EXPECT_EQ(t.pointSize, 8);
        EXPECT_EQ(Narrow(t.face), "MS Shell Dlg");
        // Must stop the test on a mismatch: the loop below runs to the table's length and would
        // index past the end of `t.items` if the reader had found fewer items.
        ASSERT_EQ(t.items.size(), e.items.size());
        for (size_t i = 0; i < e.items.size(); ++i) {
            const ExpectedItem& x = e.items[i];
            const DialogItem& got = t.items[i];
            SCOPED_TRACE("item " + std::to_string(i) + ", id " + std::to_string(x.id));
            EXPECT_EQ(got.id, x.id);
            // The form is checked before the value, so a class read as text cannot pass for an
            // ordinal or the other way round.
            if (x.classOrdinal) {
                EXPECT_TRUE(got.windowClass.isOrdinal);
                EXPECT_EQ(got.windowClass.ordinal, x.classOrdinal);
            } else {
                EXPECT_FALSE(got.windowClass.isOrdinal);
                EXPECT_EQ(Narrow(got.windowClass.text), Narrow(x.className));
            }
            // Besides choosing the form of the title, this test keeps a null `text` away from
            // Narrow.
            if (x.text) {
                EXPECT_FALSE(got.title.isOrdinal);
                EXPECT_EQ(Narrow(got.title.text), Narrow(x.text));
            } else {
                EXPECT_TRUE(got.title.isOrdinal);
                EXPECT_EQ(got.title.ordinal, x.icon);
            }
            EXPECT_EQ(got.x, x.x);
            EXPECT_EQ(got.y, x.y);
            EXPECT_EQ(got.cx, x.cx);
            EXPECT_EQ(got.cy, x.cy);
            EXPECT_EQ(got.style, x.style) << std::hex << got.style << " vs " << x.style;
            EXPECT_EQ(got.exStyle, 0u);
            EXPECT_TRUE(got.creationData.empty());
        }
    }
}

// Tries each length from 0 to one byte less than the whole. The full template must parse first,
// otherwise the refusals would prove nothing about the cuts.
TEST_F(CompiledTemplate, EveryCutOfACompiledTemplateIsRefused) {
    for (int number : {105, 106, 134, 135, 136, 137}) {
        std::span<const uint8_t> bytes = qv::res::Find(module, RT_DIALOG, MAKEINTRESOURCEW(number));
        // The last item's creation-data size word ends the template.
        DialogTemplate t;
        ASSERT_TRUE(ParseDialogTemplate(bytes, t));
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            // Copies the prefix into a vector of its own. A span over the resource would still
            // have the template's remaining bytes behind the cut, and a read past the end would go
            // unnoticed by a memory checker.
            std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + cut);
            EXPECT_FALSE(ParseDialogTemplate(copy, t))
                << "template " << number << " cut to " << cut << " of " << bytes.size();
        }
    }
}

// ---- The layout's corner cases -----------------------------------------------------------

TEST(DialogTemplateReader, TitleAndFontPartAreWalkedToTheFirstItem) {
    // The first item follows two strings of varying length: "Lens" takes five 16-bit words with
    // its terminator and "MS Shell Dlg" thirteen. A miscount in either shifts the item, and its id
    // would no longer read as 204.
    TemplateBuilder b(0x80C80000, 0, 0, 0, 150, 148, u"Lens", 8, u"MS Shell Dlg");
    b.Item(0x50020000, 0, 91, 76, 26, 10, 204, Ordinal(0x82), Text(u"V Max"));
    DialogTemplate t;
    ASSERT_TRUE(ParseDialogTemplate(b.Bytes(), t));
    EXPECT_EQ(Narrow(t.title), "Lens");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(Narrow(t.face), "MS Shell Dlg");
    ASSERT_EQ(t.items.size(), 1u);
    EXPECT_EQ(t.items[0].id, 204);
    EXPECT_EQ(Narrow(t.items[0].title.text), "V Max");
}

TEST(DialogTemplateReader, CreationDataSizeCountsFromItsOwnWordAndTheNextItemIsAligned) {
    // Creation data of 4 bytes: the size word holds 6; the next item starts 6 bytes after the
    // word's start, rounded up to a 4-byte boundary.
    TemplateBuilder b(0x80000000, 0, 0, 0, 100, 100, u"");
    b.Item(0x50000000, 0, 1, 2, 3, 4, 7, Text(u"Custom"), Empty(), {0xAA, 0xBB, 0xCC, 0xDD});
    b.Item(0x50000000, 0, 5, 6, 7, 8, 8, Ordinal(0x80), Text(u"Next"));
    DialogTemplate t;
    ASSERT_TRUE(ParseDialogTemplate(b.Bytes(), t));
    ASSERT_EQ(t.items.size(), 2u);
    // The span covers the size word and the data: 06 00 AA BB CC DD. Hence index 0 is the low byte
    // of the size, the data begins at index 2, and index 5 is its last byte.
    ASSERT_EQ(t.items[0].creationData.size(), 6u);
    EXPECT_EQ(t.items[0].creationData[0], 6) << "the size word itself comes first";
    EXPECT_EQ(t.items[0].creationData[2], 0xAA);
    EXPECT_EQ(t.items[0].creationData[5], 0xDD);
    EXPECT_EQ(t.items[1].id, 8);
    EXPECT_EQ(t.items[1].x, 5);
    EXPECT_EQ(Narrow(t.items[1].title.text), "Next");
}

// The style lacks the DS_SETFONT bit, 0x40, so no point size or face follows the title and the
// reader must not look for them. The menu is given as an ordinal and the class as a name, and with
// no Item call the item list ends up empty.
TEST(DialogTemplateReader, MenuAndClassFieldsTakeEveryFormAndNoFontWithoutSetFont) {
    TemplateBuilder b(0x80000000, 0, 0, 0, 10, 10, u"T", 0, u"", Ordinal(102), Text(u"MyClass"));
    DialogTemplate t;
    ASSERT_TRUE(ParseDialogTemplate(b.Bytes(), t));
    EXPECT_TRUE(t.menu.isOrdinal);
    EXPECT_EQ(t.menu.ordinal, 102);
    EXPECT_EQ(Narrow(t.windowClass.text), "MyClass");
    EXPECT_FALSE(t.hasFont);
    EXPECT_TRUE(t.items.empty());
}

TEST(DialogTemplateReader, PredefinedClassOrdinalsNameTheirClasses) {
    const char* names[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
    // Ordinals run on from 0x80, so the index into `names` is `ordinal - 0x80`: 0x82 gives 2,
    // "STATIC".
    for (uint16_t ordinal = 0x80; ordinal <= 0x85; ++ordinal)
        EXPECT_EQ(Narrow(qv::res::PredefinedClassName(ordinal)), names[ordinal - 0x80]);
    // The neighbours just below and just above the range have no class and give null.
    EXPECT_EQ(qv::res::PredefinedClassName(0x7F), nullptr);
    EXPECT_EQ(qv::res::PredefinedClassName(0x86), nullptr);
}

// Every row spoils one thing in a copy of the same good template, and `what` names it in the
// failure message.
TEST(DialogTemplateReader, TemplatesThatLieAreRefused) {
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    TemplateBuilder good(0x80000040, 0, 0, 0, 10, 10, u"Title", 8, u"Face");
    good.Item(0x50000000, 0, 0, 0, 1, 1, 1, Ordinal(0x82), Text(u"Label"));
    std::vector<Row> rows;
    // Count is called on a copy, so `good` keeps its true count of one for the rows that follow.
    rows.push_back({"one item more than there are", TemplateBuilder(good).Count(2).Bytes()});
    // At 18 bytes for the fixed part of an item, 65535 items would need over a million bytes.
    rows.push_back(
        {"an item count no bytes could hold", TemplateBuilder(good).Count(0xFFFF).Bytes()});
    std::vector<uint8_t> unterminated = good.Bytes();
    // What remains ends with the last letter of "Label", so a search for the terminator meets the
    // end of the bytes first.
    unterminated.resize(unterminated.size() - 4);  // the label's terminator and the size word
    rows.push_back({"a title that runs to the end", unterminated});
    std::vector<uint8_t> bigData = good.Bytes();
    // The item has no creation data, so the template ends with its size word, and the second last
    // byte is that word's low half. 0x40 makes the size 64, two of which are the word itself.
    bigData[bigData.size() - 2] = 0x40;  // creation data of 62 bytes that are not there
    rows.push_back({"creation data past the end", bigData});
    std::vector<uint8_t> oddData = good.Bytes();
    // A size of 0 stands for no creation data and anything else counts the two bytes of the word,
    // so 1 is impossible. A reader that subtracted 2 without checking would wrap around.
    oddData[oddData.size() - 2] = 1;  // a size that cannot even hold its own word
    rows.push_back({"creation data size 1", oddData});
    // The fixed header is 18 bytes long, so 17 lose half of its last field.
    rows.push_back({"a header cut short",
                    std::vector<uint8_t>(good.Bytes().begin(), good.Bytes().begin() + 17)});
    for (const Row& row : rows) {
        DialogTemplate t;
        EXPECT_FALSE(ParseDialogTemplate(row.bytes, t)) << row.what;
    }
    DialogTemplate t;
    // Shows that the rows above were refused for what was changed in them and not for a flaw they
    // all share.
    EXPECT_TRUE(ParseDialogTemplate(good.Bytes(), t)) << "the unchanged template is good";
}

}  // namespace
