#include "framework/StringLists.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "framework/CodePages.h"
#include "framework/Exceptions.h"
#include "framework/Streams.h"
#include "platform/Kernel.h"
#include "platform/testing/Testing.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempFolder;

std::vector<std::string> Items(const TStrings& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list.Get(i));
    return items;
}

// Runs a test body with a known default code page.
class DefaultCodePageScope {
public:
    explicit DefaultCodePageScope(UINT codePage) : saved_(DefaultCodePage) { DefaultCodePage = codePage; }
    ~DefaultCodePageScope() { DefaultCodePage = saved_; }

private:
    UINT saved_;
};

TEST(StringListTest, TextSplitsAndJoinsLines) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto list = NewStringList();
        list->SetText(c.text);
        EXPECT_EQ(Items(*list), c.items);
        auto wide = NewWideStringList();
        wide->SetWideText(Utf8ToWide(c.text));
        EXPECT_EQ(Items(*wide), c.items);
    }
    auto list = NewStringList();
    list->Add("a");
    list->Add("b");
    EXPECT_EQ(list->GetText(), "a\r\nb");
    EXPECT_EQ(list->GetWideText(), u"a\r\nb");
}

// One character outside ASCII, through each storage kind.
TEST(StringListTest, StorageKindsConvertAtTheirEdges) {
    DefaultCodePageScope cp(1252);
    struct Case {
        const char* name;
        std::unique_ptr<TStringList> list;
    };
    Case cases[] = {{"utf8", NewStringList()}, {"wide", NewWideStringList()}, {"cp1252", NewLanguageStringList(9)}};
    EXPECT_EQ(cases[2].list->Language, 1033u);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList& list = *c.list;
        list.AddWide(u"\u00C9t\u00E9");
        list.Add("\xC3\x89");  // UTF-8 in, except for the code-page list, which takes bytes as they are
        EXPECT_EQ(list.GetWide(0), u"\u00C9t\u00E9");
        if (list.CodePageMode) {
            EXPECT_EQ(list.Get(0), "\xC9t\xE9");
            EXPECT_EQ(list.GetWide(1), u"\u00C3\u2030");
        } else {
            EXPECT_EQ(list.Get(0), "\xC3\x89t\xC3\xA9");
            EXPECT_EQ(list.GetWide(1), u"\u00C9");
        }
    }
    // Copying between different kinds goes through UTF-16.
    auto copy = NewLanguageStringList(1033);
    copy->Assign(cases[0].list.get());
    EXPECT_EQ(copy->Get(0), "\xC9t\xE9");
    auto wide = NewWideStringList();
    wide->AddStrings(*copy);
    EXPECT_EQ(wide->GetWide(0), u"\u00C9t\u00E9");
}

TEST(StringListTest, LoadingHonoursTheByteOrderMark) {
    DefaultCodePageScope cp(1252);
    struct Case {
        const char* name;
        std::string bytes;
        std::string utf8Item;   // what a UTF-8 list stores
        std::string ansiItem;   // what a cp1252 list stores
    };
    const Case cases[] = {
        {"no mark: code page", "\xC9t", "\xC3\x89t", "\xC9t"},
        {"mark: UTF-8", "\xEF\xBB\xBF\xC3\x89t", "\xC3\x89t", "\xC9t"},
        {"ascii", "plain", "plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream;
        stream.WriteBuffer(c.bytes.data(), static_cast<int>(c.bytes.size()));
        auto utf8 = NewStringList();
        stream.MoveTo(0);
        utf8->LoadFromStream(stream);
        EXPECT_EQ(Items(*utf8), std::vector<std::string>{c.utf8Item});
        auto ansi = NewAnsiStringList();
        stream.MoveTo(0);
        ansi->LoadFromStream(stream);
        EXPECT_EQ(Items(*ansi), std::vector<std::string>{c.ansiItem});
    }
}

TEST(StringListTest, SavingWritesAMarkOnlyWhenNeeded) {
    auto ascii = NewStringList();
    ascii->SetText("one\r\ntwo");
    TMemoryStream plain;
    ascii->SaveToStream(plain);
    EXPECT_EQ(plain.Bytes(), "one\r\ntwo");

    // A code-page list is always saved as UTF-8 and reads back the same.
    auto russian = NewLanguageStringList(1049);
    russian->AddWide(u"\u0434\u0430");
    TMemoryStream marked;
    russian->SaveToStream(marked);
    EXPECT_EQ(marked.Bytes(), "\xEF\xBB\xBF\xD0\xB4\xD0\xB0");
    auto again = NewLanguageStringList(1049);
    marked.MoveTo(0);
    again->LoadFromStream(marked);
    EXPECT_EQ(again->Get(0), russian->Get(0));

    TMemoryStream empty;
    NewStringList()->SaveToStream(empty);
    EXPECT_EQ(empty.Size(), 0);
}

TEST(StringListTest, FilesMissingLockedAndSaved) {
    TempFolder folder;
    auto list = NewStringList();
    list->SetText("keep");
    list->LoadFromFile(Utf8ToWide(folder.File("missing.txt")));
    EXPECT_EQ(list->Count(), 0);

    std::string path = folder.Write("words.txt", "alpha\r\nbeta");
    list->LoadFromFile(Utf8ToWide(path));
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"alpha", "beta"}));

    {
        TFileStream lock(Utf8ToWide(path), fmOpenReadWrite | fmShareExclusive);
        EXPECT_THROW(list->LoadFromFile(Utf8ToWide(path)), Exception);
        EXPECT_EQ(list->Count(), 2);
    }

    list->Add("\xC3\xA9");
    list->SaveToFile(Utf8ToWide(path));
    EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF" "alpha\r\nbeta\r\n\xC3\xA9");
    EXPECT_THROW(list->SaveToFile(Utf8ToWide(folder.File("no/folder/x.txt"))), EAbort);
}

TEST(StringListTest, SortedListsFindFirstEqualItem) {
    auto list = NewStringList();
    list->SetSorted(true);
    int first = 1, second = 2;
    for (const char* s : {"pear", "Apple", "fig"})
        list->Add(s);
    list->AddObject("FIG", &first);
    list->AddObject("fig", &second);
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"Apple", "fig", "FIG", "fig", "pear"}));
    EXPECT_EQ(list->GetObject(1), &second);
    EXPECT_EQ(list->IndexOf("FiG"), 1);
    EXPECT_EQ(list->IndexOf("grape"), -1);
    int index = -1;
    EXPECT_FALSE(list->Find("grape", index));
    EXPECT_EQ(index, 4);

    list->CaseSensitive = true;
    list->SetSorted(false);
    EXPECT_EQ(list->IndexOf("FIG"), 2);  // linear and ordinal now
    list->Remove("FIG");
    EXPECT_EQ(list->IndexOfObject(&first), -1);
}

TEST(StringListTest, UnsortedSortAndPrefixSearch) {
    auto list = NewWideStringList();
    list->Ordinal = true;
    list->SetWideText(u"b\r\nB\r\nab\r\na\r\nabc");
    list->Sort();
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"B", "a", "ab", "abc", "b"}));

    list->SetSorted(true);
    EXPECT_EQ(list->IndexOfPrefix(u"ab"), 2);
    EXPECT_EQ(list->IndexOfPrefix(u"abcd"), -1);  // a shorter item never matches
    EXPECT_EQ(list->IndexOfPrefix(u""), -1);
    EXPECT_EQ(list->IndexOf("ab"), 2);             // whole items again after the prefix search
}

TEST(StringListTest, MoveExchangeAndObjects) {
    auto list = NewStringList();
    list->SetText("a\nb\nc\nd\ne\nf");
    list->Move(1, 4);
    EXPECT_EQ(list->GetText(), "a\r\nc\r\nd\r\nb\r\ne\r\nf");

    EXPECT_EQ(list->IndexOfObject(nullptr), 0);  // no objects yet
    int marker = 0;
    list->PutObject(1, &marker);
    list->PutObject(3, &marker);
    EXPECT_EQ(list->IndexOfObject(&marker), 3);
    list->Exchange(3, 4);
    EXPECT_EQ(list->Get(3), "e");
    EXPECT_EQ(list->GetObject(4), &marker);
    EXPECT_EQ(list->GetObject(3), nullptr);
    list->Move(4, 0);
    EXPECT_EQ(list->Get(0), "b");
    EXPECT_EQ(list->GetObject(0), &marker);

    list->SetCount(8);
    EXPECT_EQ(list->Get(7), "");
    EXPECT_EQ(list->GetObject(7), nullptr);
    list->SetCount(0);
    EXPECT_EQ(list->IndexOfObject(&marker), -1);
}

TEST(StringListTest, CapacityGrowsByTheRule) {
    auto list = NewStringList();
    std::vector<int> capacities;
    for (int i = 0; i < 200; ++i) {
        if (list->Count() == list->Capacity())
            capacities.push_back(list->Capacity());
        list->Add("x");
    }
    EXPECT_EQ(capacities, (std::vector<int>{0, 8, 16, 24, 56, 88, 120, 152, 190}));
    EXPECT_EQ(list->Capacity(), 237);
}

TEST(StringListTest, FrontCodedLines) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> expanded;
    };
    const Case cases[] = {
        // Code 17 repeats 17 − 13 = 4 characters: "appl".
        {"prefix", {"apple", "\x11y", "\x11ly"}, {"apple", "apply", "applly"}},
        {"chained", {"abcdef", "\x10xy", "\x0Fz"}, {"abcdef", "abcxy", "abz"}},
        {"short previous", {"ab", "\x1Fz"}, {"ab", "abz"}},
        {"tab parts", {"house\tmaison", "\x12s\t\x13s"}, {"house\tmaison", "houses\tmaisons"}},
        {"second part only against second part", {"ab\tcd", "x\t\x0Ey"}, {"ab\tcd", "x\tcy"}},
        {"plain", {"x", "y"}, {"x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = NewStringList();
        for (const std::string& line : c.lines)
            list->Add(line);
        list->ExpandPrefixes();
        EXPECT_EQ(Items(*list), c.expanded);
    }
    auto wide = NewWideStringList();
    wide->AddWide(u"\u00E9t\u00E9");
    wide->AddWide(u"\u000Fs");
    wide->ExpandPrefixes();
    EXPECT_EQ(wide->GetWide(1), u"\u00E9ts");
}

TEST(StringListTest, FrontCodedItemLists) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> expanded;
    };
    const Case cases[] = {
        {"within a line", {"walk,\x11s,\x11ing"}, {"walk,walks,walking"}},
        {"from the line above", {"red,green", "\x10y"}, {"red,green", "grey"}},
        {"first item has no previous", {"\x0F" "ab"}, {"ab"}},
        {"empty item kept", {"a,,b"}, {"a,,b"}},
        {"trailing comma dropped", {"a,b,"}, {"a,b"}},
        {"empty line unchanged", {""}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = NewStringList();
        for (const std::string& line : c.lines)
            list->Add(line);
        list->ExpandListPrefixes();
        EXPECT_EQ(Items(*list), c.expanded);
    }
}

TEST(StringListTest, TextResourcesPlainAndCompressed) {
    static const char kPlain[] = "one\r\ntwo";
    static std::string compressed = [] {
        std::string text = "alpha\r\nbeta\r\ngamma";
        uLongf size = compressBound(static_cast<uLong>(text.size()));
        std::string out(size, '\0');
        compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                 static_cast<uLong>(text.size()));
        out.resize(size);
        return out;
    }();
    static const std::string damaged = compressed.substr(0, compressed.size() / 2);
    static const ResourceEntry kTable[] = {
        {"TXT", "SLPLAIN", kPlain, sizeof kPlain - 1},
        {"TXT", "SLZIPPED", compressed.data(), compressed.size()},
        {"TXT", "SLDAMAGED", damaged.data(), damaged.size()},
    };
    RegisterResourceTable(kTable, 3);

    auto list = NewStringList();
    list->LoadFromResource("SLPLAIN");
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"one", "two"}));
    list->LoadFromCompressedResource("SLZIPPED");
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_THROW(list->LoadFromCompressedResource("SLDAMAGED"), EAbort);
    list->LoadFromResource("SLMISSING");
    EXPECT_EQ(list->Count(), 0);
}

}  // namespace
