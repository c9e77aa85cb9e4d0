// The .reg document's keys as paths: a key's parents exist without sections of their own,
// letter case aside, and Ensure adds the missing sections of a path, parents first, each
// once; the root's path is "", also before a path's leading '\'.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/utf.h"
#include "reg_file.h"

namespace {

using qv::registry::Document;

struct EnsureRow {
    const char* what;
    std::vector<std::u16string> sections;  // in the file, in order
    std::u16string ensured;
    std::vector<std::u16string> after;  // every section afterwards, in order
};

// clang-format off
const EnsureRow kEnsureRows[] = {
    {"parents first",         {},                    u"a\\b\\c",  {u"a", u"a\\b", u"a\\b\\c"}},
    {"an existing parent",    {u"a\\b"},             u"A\\B\\c",  {u"a\\b", u"A", u"A\\B\\c"}},
    {"already there",         {u"a", u"a\\b"},       u"A\\b",     {u"a", u"a\\b"}},
    {"the root",              {u"a"},                u"",         {u"a", u""}},
    {"equal parts apart",     {u"k\\k"},             u"k\\k\\k",  {u"k\\k", u"k", u"k\\k\\k"}},
    {"leading backslash",     {u""},                 u"\\a\\b",   {u"", u"\\a", u"\\a\\b"}},
    {"leading, no root",      {},                    u"\\a",      {u"", u"\\a"}},
    {"not the same as",       {u"\\a"},              u"a",        {u"\\a", u"a"}},
};
// clang-format on

std::string FileOf(const std::vector<std::u16string>& sections) {
    std::string text = "Windows Registry Editor Version 5.00\n";
    for (const std::u16string& path : sections)
        text += "\n[HKEY_CURRENT_USER" + (path.empty() ? "" : "\\" + qv::ToUtf8(path)) + "]\n";
    return text;
}

TEST(Document, EnsureAddsTheMissingSectionsOfAPathParentsFirst) {
    for (const EnsureRow& row : kEnsureRows) {
        SCOPED_TRACE(row.what);
        Document document;
        ASSERT_TRUE(
            qv::registry::ParseDocument(FileOf(row.sections), "HKEY_CURRENT_USER", document));
        document.Ensure(row.ensured);
        std::vector<std::u16string> paths;
        for (const qv::registry::KeyNode& key : document.Keys())
            paths.push_back(key.Path());
        EXPECT_EQ(paths, row.after);
        EXPECT_NE(document.Find(row.ensured), nullptr);
    }
}

TEST(Document, ParentsExistWithoutSectionsAndNothingBelowTheDeepest) {
    Document document;
    ASSERT_TRUE(
        qv::registry::ParseDocument(FileOf({u"a\\b\\c", u"x\\b"}), "HKEY_CURRENT_USER", document));
    for (const char16_t* path : {u"", u"a", u"A\\B", u"a\\b\\C", u"X", u"x\\B"})
        EXPECT_TRUE(document.Exists(path)) << qv::ToUtf8(path);
    for (const char16_t* path : {u"b", u"a\\c", u"a\\b\\c\\d", u"x\\b\\c", u"a\\", u"\\a", u"ab"})
        EXPECT_FALSE(document.Exists(path)) << qv::ToUtf8(path);
    EXPECT_EQ(document.Find(u"a\\b"), nullptr) << "a parent has no section of its own";
    EXPECT_NE(document.Find(u"A\\b\\c"), nullptr);
}

}  // namespace
