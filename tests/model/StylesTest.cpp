// Style lists, resolving along the based-on chain, built-in names, deletion, import and the
// default styles of the style manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "model/Styles.h"

namespace {

using namespace model;
using Indexes = std::vector<std::int32_t>;

// For ParAttr::Style the value is the style's own position in its list, which many tests below use
// to check that numbering was kept up.
std::int32_t Par(const TStyle& style, int attr) {
    return GetParFormatAttr(style.parFormat, attr);
}

// Appends a user style and returns it.
TStyle& AddStyle(TStyleList& list, std::u16string name, std::int32_t basedOn = -1, std::int32_t next = -1) {
    auto style = std::make_unique<TStyle>(&list);
    // The name is copied here before the next line moves it away; swapping the two would leave
    // baseName without its text.
    style->baseName = name;
    style->displayName = std::move(name);
    // basedOn and next are positions in the list, with -1 for none. They are not checked here, so
    // a test may point at a style it has yet to add.
    style->basedOn = basedOn;
    style->next = next;
    // The reference has to survive later additions: some tests go on using a base style after
    // adding its child.
    return list[list.Add(std::move(style))];
}

// Services are program-wide; every test starts and ends without them.
class StylesTest : public testing::Test {
protected:
    StylesTest() { SetStyleServices({}); }
    ~StylesTest() override { SetStyleServices({}); }
};

TEST_F(StylesTest, ANewStyleSetsNothing) {
    TStyleList list;
    TStyle& style = AddStyle(list, u"Plain");
    EXPECT_EQ(style.builtInId, -1);
    EXPECT_EQ(style.importId, -1);
    EXPECT_EQ(style.hotKey, 0);
    EXPECT_EQ(style.Work().value, -1);
    // Unset character attributes hold the mixed value, which is how resolving tells them from ones
    // the style really sets.
    EXPECT_TRUE(CharAttrsEqual(style.format, AllMixedCharFormat()));
    EXPECT_EQ(Par(style, ParAttr::List), 0);
    EXPECT_FALSE(style.HasList());
    EXPECT_EQ(Par(style, ParAttr::Style), 0);
    // The second style gets 1 because the attribute follows its position, even with no base and
    // nothing else set.
    EXPECT_EQ(Par(AddStyle(list, u"Second"), ParAttr::Style), 1);
}

// Indent merging keeps the visible left edge of a hanging paragraph's body where each style in
// the chain puts it.
TEST_F(StylesTest, IndentsMergeAlongTheChain) {
    // The edge being kept is the first indent plus the left indent. A parent of -240 and 960 puts
    // it at 720, so a child with a first indent of -360 needs a left indent of 1080, and one with
    // 0 needs 720. A child that sets only a left indent of 720 states the edge itself, and the
    // inherited -240 brings the left indent to 960. A child that sets both is taken as it is.
    const struct {
        const char* name;
        std::int32_t parentFirst, parentLeft, childFirst, childLeft;
        std::int32_t first, left;
    } rows[] = {
        {"child sets a deeper hanging indent", -240, 960, -360, kMixed, -360, 1080},
        {"child sets only the left indent", -240, 960, kMixed, 720, -240, 960},
        {"child sets both", -240, 960, 100, 200, 100, 200},
        {"child sets neither", -240, 960, kMixed, kMixed, -240, 960},
        {"hanging indent given up", -240, 960, 0, kMixed, 0, 720},
        {"parent indents only", kMixed, 500, -100, kMixed, -100, 600},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TStyleList list;
        TStyle& parent = AddStyle(list, u"Parent");
        SetParFormatAttr(parent.parFormat, ParAttr::FirstIndent, row.parentFirst);
        SetParFormatAttr(parent.parFormat, ParAttr::LeftIndent, row.parentLeft);
        TStyle& child = AddStyle(list, u"Child", 0);
        SetParFormatAttr(child.parFormat, ParAttr::FirstIndent, row.childFirst);
        SetParFormatAttr(child.parFormat, ParAttr::LeftIndent, row.childLeft);
        ParFormat pf;
        // The character output is null because only paragraph formatting is wanted; callers may
        // ask for either half.
        ResolveStyleFormatting(child, nullptr, &pf, ResolveFlag::StyleOnly);
        EXPECT_EQ(GetParFormatAttr(pf, ParAttr::FirstIndent), row.first);
        EXPECT_EQ(GetParFormatAttr(pf, ParAttr::LeftIndent), row.left);
    }
}

TEST_F(StylesTest, ResolvingStartsFromDefaultsOrFromNothing) {
    TStyleList list;
    TStyle& base = AddStyle(list, u"Base");
    base.format[CharSlot::Bold] = 1;
    base.format[CharSlot::Language] = 1036;
    SetParFormatAttr(base.parFormat, ParAttr::OutlineLevel, 3);
    SetParFormatAttr(base.parFormat, ParAttr::WidowControl, 1);
    TStyle& child = AddStyle(list, u"Child", 0);
    child.format[CharSlot::Size] = 28;

    CharFormat cf;
    ParFormat pf;
    // Without StyleOnly, attributes no style in the chain sets take the document defaults, as
    // italic does here.
    ResolveStyleFormatting(child, &cf, &pf, 0);
    EXPECT_EQ(cf[CharSlot::Bold], 1);
    EXPECT_EQ(cf[CharSlot::Size], 28);
    EXPECT_EQ(cf[CharSlot::Italic], DefaultCharFormat()[CharSlot::Italic]);
    // The base sets a language, but it is left out of the result unless KeepLanguage is given.
    EXPECT_EQ(cf[CharSlot::Language], kMixed);
    EXPECT_EQ(GetParFormatAttr(pf, ParAttr::WidowControl), 1);
    // The outline level is the style's own: the child's is unset, so body text.
    EXPECT_EQ(GetParFormatAttr(pf, ParAttr::OutlineLevel), 9);
    EXPECT_EQ(GetParFormatAttr(pf, ParAttr::ListLevel), 0);
    // The result carries the position of the style being resolved, not that of the base it drew
    // from.
    EXPECT_EQ(GetParFormatAttr(pf, ParAttr::Style), 1);
    // InTable stays mixed even when defaults are filled in.
    EXPECT_TRUE(IsParFormatAttrMixed(pf, ParAttr::InTable));

    // The same outputs are used again. Italic going back to mixed shows that resolving starts
    // afresh instead of adding to what the last call left.
    ResolveStyleFormatting(base, &cf, &pf, ResolveFlag::StyleOnly | ResolveFlag::KeepLanguage);
    EXPECT_EQ(cf[CharSlot::Language], 1036);
    EXPECT_EQ(cf[CharSlot::Italic], kMixed);
    EXPECT_EQ(GetParFormatAttr(pf, ParAttr::OutlineLevel), 3);
    EXPECT_TRUE(IsParFormatAttrMixed(pf, ParAttr::ListLevel));

    ParFormat alone;
    TStyleList other;
    ResolveStyleFormatting(AddStyle(other, u"Alone"), nullptr, &alone, 0);
    // The default for widow control is 0, which proves that the 1 resolved for the child earlier
    // came from its base.
    EXPECT_EQ(GetParFormatAttr(alone, ParAttr::WidowControl), 0);
}

TEST_F(StylesTest, ListIndentsComeFromTheListLevel) {
    StyleServices services;
    // The list number is added into the left indent so that the expected value shows both
    // arguments arrived: list 7 at level 1 gives 720 * 2 + 7 = 1447.
    services.listLevelIndents = [](std::int32_t list, std::int32_t level, std::int32_t& first, std::int32_t& left) {
        first = -360;
        left = 720 * (level + 1) + list;
        return true;
    };
    SetStyleServices(services);
    TStyleList list;
    TStyle& listed = AddStyle(list, u"Listed");
    SetParFormatAttr(listed.parFormat, ParAttr::List, 7);
    SetParFormatAttr(listed.parFormat, ParAttr::ListLevel, 1);
    SetParFormatAttr(listed.parFormat, ParAttr::LeftIndent, 100);
    ParFormat pf;
    ResolveStyleFormatting(listed, nullptr, &pf, ResolveFlag::ListIndents);
    EXPECT_EQ(GetParFormatAttr(pf, ParAttr::FirstIndent), -360);
    EXPECT_EQ(GetParFormatAttr(pf, ParAttr::LeftIndent), 1447);
    EXPECT_EQ(GetParFormatAttr(pf, ParAttr::ListLevel), 1);
    // Without the ListIndents flag the service is left out and the style's own left indent of 100
    // stands.
    ResolveStyleFormatting(listed, nullptr, &pf, 0);
    EXPECT_EQ(GetParFormatAttr(pf, ParAttr::LeftIndent), 100);
    // Both the list and the level must match. Level 2 of the same list has no style, hence -1.
    EXPECT_EQ(FindStyleForListLevel(list, 7, 1), 0);
    EXPECT_EQ(FindStyleForListLevel(list, 7, 2), -1);
}

// Styles from damaged files may name themselves or each other as their base.
TEST_F(StylesTest, BasedOnCyclesEnd) {
    TStyleList list;
    AddStyle(list, u"A", 2);
    AddStyle(list, u"B", 0);
    AddStyle(list, u"C", 1);
    AddStyle(list, u"Self", 3);
    Indexes chain;
    CollectBasedOnChain(list, 0, chain);
    // From A the chain goes to C and then B, whose base is A again, so it stops there. The
    // starting style is never part of its own chain, which leaves the self-based style with an
    // empty one.
    EXPECT_EQ(chain, (Indexes{2, 1}));
    chain.clear();
    CollectBasedOnChain(list, 3, chain);
    EXPECT_TRUE(chain.empty());
    Indexes derived;
    list.CollectDerived(0, derived, true);
    // Walking down from A finds B and then C. C leads back to A, which is not listed again.
    EXPECT_EQ(derived, (Indexes{1, 2}));
    ParFormat pf;
    // There is nothing to compare: the test passes this point simply by the call returning instead
    // of following the loop for ever.
    ResolveStyleFormatting(list[0], nullptr, &pf, 0);
}

TEST_F(StylesTest, DerivedStylesComeDepthFirst) {
    TStyleList list;
    AddStyle(list, u"Root");
    AddStyle(list, u"A", 0);
    AddStyle(list, u"B", 0);
    AddStyle(list, u"A1", 1);
    AddStyle(list, u"A1x", 3);
    Indexes direct, all;
    list.CollectDerived(0, direct, false);
    list.CollectDerived(0, all, true);
    EXPECT_EQ(direct, (Indexes{1, 2}));
    // A's descendants, 3 and 4, are listed before its sibling B, so the result is not in order of
    // position.
    EXPECT_EQ(all, (Indexes{1, 3, 4, 2}));
}

TEST_F(StylesTest, BuiltInNamesAreRecognisedInAnyCase) {
    TStyleList list;
    AddStyle(list, u"heading 2");
    AddStyle(list, u"HEADER");
    AddStyle(list, u"My Style");
    // Makes the display name differ from the base name, to show below that resolving sets it back
    // for a style that is not built in.
    list[2].displayName = u"Shown";
    ResolveBuiltInStyleIds(list);
    EXPECT_EQ(list[0].builtInId, 2);
    EXPECT_EQ(list[0].baseName, u"Heading 2");
    EXPECT_EQ(list[0].displayName, u"Heading 2");
    // The outline level counts from 0, so heading 2 gets 1.
    EXPECT_EQ(Par(list[0], ParAttr::OutlineLevel), 1);
    EXPECT_TRUE(list[0].IsHeading());
    EXPECT_TRUE(list[0].IsStandardBuiltIn());
    EXPECT_EQ(list[1].builtInId, 31);
    EXPECT_EQ(list[1].baseName, u"Header");
    EXPECT_FALSE(list[1].IsHeading());
    EXPECT_EQ(list[2].builtInId, -1);
    EXPECT_EQ(list[2].displayName, u"My Style");

    // The argument is a built-in id and the result a position: id 31 is the Header style, second
    // in the list.
    EXPECT_EQ(list.FindBuiltIn(31), 1);
    EXPECT_EQ(list.FindBuiltIn(5), -1);
    EXPECT_EQ(list.FindStyle(u"my style"), 2);
    EXPECT_EQ(list.FindStyle(u"Nothing"), -1);
}

TEST_F(StylesTest, FrenchBuiltInNames) {
    const struct {
        const char16_t* name;
        const char16_t* expected;
    } rows[] = {
        {u"titre 1", u"Titre 1"},
        {u"EN-T\u00CATE", u"En-t\u00EAte"},
        {u"Titre TM", u"Titre TM"},
        {u"Heading 1", u""},
        {u"", u""},
    };
    // A match returns the table's own spelling, whatever case was asked for, including the
    // accented letter in the second row. English names are not in this table and give an empty
    // string, as does an empty name.
    for (const auto& row : rows) EXPECT_EQ(FindFrenchBuiltInName(row.name), row.expected);
}

TEST_F(StylesTest, DeletingAStyleRenumbersReferences) {
    TStyleList list;
    AddStyle(list, u"S0", -1, 0);
    AddStyle(list, u"S1", 0, 2);
    AddStyle(list, u"S2", 1, 3);
    AddStyle(list, u"S3", 2, 2);
    AddStyle(list, u"S4", 3, 4);
    // S3 was based on the deleted S2 and inherits S2's base, 1. S1 and S3 had S2 as their next
    // style and fall back to style 0. References above 2 move down by one, so S4 changes from base
    // 3 and next 4 to base 2 and next 3.
    list.DeleteStyle(2);
    ASSERT_EQ(list.Count(), 4);
    const struct {
        const char16_t* name;
        std::int32_t basedOn, next;
    } expected[] = {{u"S0", -1, 0}, {u"S1", 0, 0}, {u"S3", 1, 0}, {u"S4", 2, 3}};
    for (std::int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].baseName, expected[i].name);
        EXPECT_EQ(list[i].basedOn, expected[i].basedOn);
        EXPECT_EQ(list[i].next, expected[i].next);
        EXPECT_EQ(Par(list[i], ParAttr::Style), i);
    }
    // Deleting style 0 sends next references to it back to each style itself.
    list.DeleteStyle(0);
    EXPECT_EQ(list[0].next, 0);
    // S1 was based on the deleted style, which had no base, so S1 now has none either.
    EXPECT_EQ(list[0].basedOn, -1);
    EXPECT_EQ(list[1].next, 1);
    EXPECT_EQ(list[1].basedOn, 0);
}

TEST_F(StylesTest, HotKeys) {
    TStyleList list;
    AddStyle(list, u"A");
    AddStyle(list, u"B").hotKey = 0x4142;
    // Hot key 0 means none. Style A holds 0, yet the key must not be reported as taken.
    EXPECT_FALSE(IsStyleHotKeyUsed(list, 0));
    EXPECT_TRUE(IsStyleHotKeyUsed(list, 0x4142));
    EXPECT_EQ(FindStyleByHotKey(list, 0x4142), 1);
    EXPECT_EQ(FindStyleByHotKey(list, 7), -1);
}

TEST_F(StylesTest, NamesAndDescriptions) {
    TStyleList list;
    AddStyle(list, u"Base");
    TStyle& child = AddStyle(list, u"Child", 0);
    child.format[CharSlot::Bold] = 1;
    child.hotKey = 0x31;
    TStringList names;
    ListStyleNames(list, names);
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names.GetWide(1), u"Child");
    // The object slot carries the style's position as an integer, not a pointer, so it must never
    // be followed or freed.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(names.GetObject(1)), 1);

    StyleServices services;
    // Reports only size and bold, which keeps the expected texts short, and skips mixed values so
    // that unset attributes leave no trace.
    services.describeFormatting = [](const CharFormat& cf, const ParFormat&) {
        std::vector<std::u16string> items;
        if (cf[CharSlot::Size] != kMixed) items.push_back(u"Size " + Utf8ToWide(std::to_string(cf[CharSlot::Size])));
        if (cf[CharSlot::Bold] == 1) items.push_back(u"Font style bold");
        return items;
    };
    services.keyCodeText = [](std::int32_t key) { return key == 0x31 ? std::u16string(u"Ctrl+1") : std::u16string(); };
    SetStyleServices(services);
    // Spaces inside an item become non-breaking so that it is not split across lines, while those
    // around the plus sign stay ordinary. The base is named instead of having its formatting
    // spelled out.
    EXPECT_EQ(child.Describe(true), u"Base + Font\u00A0style\u00A0bold\r\nHot key: Ctrl+1");
    EXPECT_EQ(child.Describe(false), u"Font\u00A0style\u00A0bold\r\nHot key: Ctrl+1");
    // With no base to name, the full description falls back on the resolved formatting, where the
    // default size of 24 shows up. The short form lists only what the style itself sets, which is
    // nothing, and without a hot key there is no second line.
    EXPECT_EQ(list[0].Describe(true), u"Size\u00A024");
    EXPECT_EQ(list[0].Describe(false), u"");
}

// Import sources: Body (0) based on Base (1) with next Body; Base; Title (2).
class StyleImportTest : public StylesTest {
protected:
    StyleImportTest() {
        // Body comes before the base it refers to, so importing has to cope with references to
        // later styles. Base is 30 in the source and 18 in the destination, so a size tells which
        // of the two a test ended up with.
        TStyle& body = AddStyle(source_, u"Body", 1, 0);
        body.format[CharSlot::Size] = 22;
        AddStyle(source_, u"Base").format[CharSlot::Size] = 30;
        AddStyle(source_, u"Title", 1, 0);
        AddStyle(dest_, u"Normal");
        AddStyle(dest_, u"Base").format[CharSlot::Size] = 18;
        info_.source = &source_;
    }

    void Answer(std::vector<StyleReplaceAnswer> answers) {
        answers_ = std::move(answers);
        StyleServices services;
        services.askReplace = [this](const std::string& question) {
            asked_.push_back(question);
            // Answers are used up in order. A test must supply at least one for each question it
            // causes, because front() needs a vector that is not empty.
            StyleReplaceAnswer a = answers_.front();
            answers_.erase(answers_.begin());
            return a;
        };
        SetStyleServices(services);
    }

    TStyleList source_, dest_;
    TImportStylesInfo info_;
    std::vector<StyleReplaceAnswer> answers_;
    std::vector<std::string> asked_;
};

TEST_F(StyleImportTest, MissingStylesArriveWithTheirBasedOnStyles) {
    TStyleList empty;
    info_.selected = {0};
    ASSERT_TRUE(empty.ImportStyles(info_, true));
    ASSERT_EQ(empty.Count(), 2);
    EXPECT_EQ(empty[0].baseName, u"Body");
    EXPECT_EQ(empty[1].baseName, u"Base");
    // References are rewritten to positions in the destination. Here they happen to equal the
    // source's, but further down Body lands at 2 and its next style becomes 2 as well.
    EXPECT_EQ(empty[0].basedOn, 1);
    EXPECT_EQ(empty[0].next, 0);
    EXPECT_EQ(Par(empty[1], ParAttr::Style), 1);
    EXPECT_EQ(info_.added, (Indexes{0, 1}));

    // An existing based-on style is used, not replaced, in add-only mode.
    info_.selected = {0};
    ASSERT_TRUE(dest_.ImportStyles(info_, true));
    ASSERT_EQ(dest_.Count(), 3);
    EXPECT_EQ(dest_[2].baseName, u"Body");
    EXPECT_EQ(dest_[2].basedOn, 1);
    EXPECT_EQ(dest_[2].next, 2);
    EXPECT_EQ(dest_[1].format[CharSlot::Size], 18);
    // The lists of added and replaced styles describe the latest import only: the 0 and 1 from the
    // first call are gone.
    EXPECT_EQ(info_.added, (Indexes{2}));
    EXPECT_TRUE(info_.replaced.empty());
}

TEST_F(StyleImportTest, ReplacingAsksAndCancelLeavesTheListAlone) {
    // Mode 1 allows replacing styles the destination already has, after asking through the
    // service.
    info_.mode = 1;
    info_.selected = {1};
    Answer({StyleReplaceAnswer::Cancel});
    EXPECT_FALSE(dest_.ImportStyles(info_, true));
    EXPECT_EQ(asked_, (std::vector<std::string>{
                          "Replace style \"Base\" in destination style list with corresponding style from source "
                          "style list?"}));
    // Cancelling makes the whole import fail with nothing changed, so a caller can rely on false
    // meaning an untouched list.
    EXPECT_EQ(dest_.Count(), 2);
    EXPECT_EQ(dest_[1].format[CharSlot::Size], 18);

    Answer({StyleReplaceAnswer::Yes});
    ASSERT_TRUE(dest_.ImportStyles(info_, true));
    EXPECT_EQ(dest_[1].format[CharSlot::Size], 30);
    // Replacement happens in place: Base keeps position 1, and styles that refer to it by position
    // stay correct.
    EXPECT_EQ(info_.replaced, (Indexes{1}));
    EXPECT_EQ(Par(dest_[1], ParAttr::Style), 1);
}

TEST_F(StyleImportTest, PulledInStylesReplaceOnlyWhenAllowed) {
    // Body and Title both pull in Base, which is not selected itself. It is asked about once, not
    // once per dependent, and a no still leaves the two new styles based on the destination's
    // Base.
    const struct {
        const char* name;
        std::uint8_t onlySelected;
        std::vector<StyleReplaceAnswer> answers;
        std::int32_t baseSize;
        std::size_t questions;
    } rows[] = {
        {"based-on style replaced too", 0, {StyleReplaceAnswer::Yes}, 30, 1},
        {"only selected styles replace", 1, {}, 18, 0},
        {"no to all", 0, {StyleReplaceAnswer::NoToAll}, 18, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TStyleList dest;
        // Each row works on a copy, so a replacement in one row does not reach the next.
        dest.AssignFrom(dest_);
        asked_.clear();
        Answer(row.answers);
        info_.mode = 1;
        info_.selected = {0, 2};
        info_.replaceOnlySelected = row.onlySelected;
        ASSERT_TRUE(dest.ImportStyles(info_, true));
        ASSERT_EQ(dest.Count(), 4);
        EXPECT_EQ(dest[1].format[CharSlot::Size], row.baseSize);
        EXPECT_EQ(asked_.size(), row.questions);
        EXPECT_EQ(dest[3].baseName, u"Title");
        EXPECT_EQ(dest[3].basedOn, 1);
        // Title's next style was Body, at 0 in the source. The new styles follow Normal and Base,
        // which puts Body at 2 and Title at 3.
        EXPECT_EQ(dest[3].next, 2);
    }
}

TEST_F(StylesTest, DefaultStylesFollowTheTable) {
    // The number passed here is the font that the Normal style receives, checked below as 7.
    TStyleManager manager(7);
    const TStyleList& d = manager.Defaults();
    ASSERT_EQ(d.Count(), 34);
    const struct {
        // The position and the built-in id are separate numbers: Header is at 10 with id 31. The
        // TOC entries have neither a base nor a next style.
        std::int32_t index;
        const char16_t* name;
        std::int32_t builtInId, basedOn, next;
    } rows[] = {
        {0, u"Normal", 0, -1, 0},        {1, u"Heading 1", 1, 0, 0},     {9, u"Heading 9", 9, 0, 0},
        {10, u"Header", 31, 0, 10},      {11, u"Footer", 32, 0, 11},     {12, u"TOC Title", 91, -1, -1},
        {13, u"TOC 1", 19, -1, -1},      {21, u"TOC 9", 27, -1, -1},     {22, u"Index 1", 10, 0, 22},
        {30, u"Index 9", 18, 0, 30},     {31, u"Index Heading", 33, 0, 31}, {32, u"Footnote Text", 29, 0, 32},
        {33, u"Endnote Text", 43, 0, 33},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        const TStyle& s = d[row.index];
        EXPECT_EQ(s.baseName, row.name);
        EXPECT_EQ(s.builtInId, row.builtInId);
        EXPECT_EQ(s.basedOn, row.basedOn);
        EXPECT_EQ(s.next, row.next);
        EXPECT_EQ(Par(s, ParAttr::Style), row.index);
    }
    EXPECT_EQ(d[0].format[CharSlot::Font], 7);
    EXPECT_EQ(d[0].format[CharSlot::Size], 20);
    // Heading 3 stands at position 3, but its outline and list levels count from 0.
    EXPECT_EQ(Par(d[3], ParAttr::OutlineLevel), 2);
    EXPECT_EQ(Par(d[3], ParAttr::ListLevel), 2);
    EXPECT_EQ(d[12].format[CharSlot::Size], 24);
    EXPECT_EQ(d[12].format[CharSlot::Bold], 1);
    EXPECT_EQ(Par(d[12], ParAttr::Alignment), 1);
    EXPECT_EQ(Par(d[12], ParAttr::KeepWithNext), 1);
    EXPECT_EQ(Par(d[12], ParAttr::SpaceBefore), 120);
    EXPECT_EQ(Par(d[13], ParAttr::LeftIndent), 0);
    // Each TOC level adds 240, so level 9 is at 8 * 240 = 1920. The index levels start at 480 and
    // reach 480 + 1920 = 2400, with the first line hanging by 240.
    EXPECT_EQ(Par(d[21], ParAttr::LeftIndent), 1920);
    EXPECT_EQ(Par(d[22], ParAttr::LeftIndent), 480);
    EXPECT_EQ(Par(d[30], ParAttr::LeftIndent), 2400);
    EXPECT_EQ(Par(d[30], ParAttr::FirstIndent), -240);
    EXPECT_EQ(Par(d[30], ParAttr::WidowControl), 1);
    EXPECT_EQ(d[31].format[CharSlot::Bold], 1);
    EXPECT_EQ(Par(d[31], ParAttr::SpaceBefore), 144);
    EXPECT_EQ(Par(d[31], ParAttr::SpaceAfter), 72);
    EXPECT_EQ(d[33].format[CharSlot::Size], 20);
    // Attributes the table does not give stay mixed, so a Header style still takes its alignment
    // from Normal.
    EXPECT_TRUE(IsParFormatAttrMixed(d[10].parFormat, ParAttr::Alignment));

    // Heading 3 resolved: outline level 2, Arial 10 pt from Normal.
    CharFormat cf;
    ParFormat pf;
    ResolveStyleFormatting(d[3], &cf, &pf, 0);
    EXPECT_EQ(GetParFormatAttr(pf, ParAttr::OutlineLevel), 2);
    EXPECT_EQ(cf[CharSlot::Font], 7);
    EXPECT_EQ(cf[CharSlot::Size], 20);
}

TEST_F(StylesTest, DocumentsGetNormalOnlyWhenMissing) {
    TStyleManager manager(7);
    // The global points at a local object, so it has to be null again before this test returns.
    StyleManager = &manager;
    TStyleList fresh;
    manager.AddDefaultStyles(fresh);
    ASSERT_EQ(fresh.Count(), 1);
    EXPECT_EQ(fresh[0].baseName, u"Normal");
    EXPECT_EQ(fresh[0].builtInId, 0);
    EXPECT_EQ(fresh[0].next, 0);

    TStyleList own;
    AddStyle(own, u"Mine");
    AddStyle(own, u"normal").format[CharSlot::Size] = 26;
    manager.AddDefaultStyles(own);
    // The lower-case name counts as Normal, so no second one is added. The style keeps its
    // position and its size of 26; only the spelling of its name is corrected.
    ASSERT_EQ(own.Count(), 2);
    EXPECT_EQ(own[1].format[CharSlot::Size], 26);
    EXPECT_EQ(own[1].baseName, u"Normal");

    // While suspended, names are left as they are.
    manager.suspended = true;
    TStyleList later;
    AddStyle(later, u"heading 1");
    manager.ResolveBuiltInIds(later);
    EXPECT_EQ(later[0].builtInId, -1);
    EXPECT_EQ(later[0].baseName, u"heading 1");
    StyleManager = nullptr;
}

}  // namespace
