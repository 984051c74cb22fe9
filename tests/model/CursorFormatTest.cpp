#include <gtest/gtest.h>

#include <memory>

#include "RangeText.h"
#include "StreamBuilder.h"
#include "model/CursorFormat.h"
#include "model/Document.h"

namespace {

using namespace model;
using model_test::R;
using model_test::Stream;

constexpr std::uint32_t kLink = 7001;
constexpr std::uint32_t kSymbol = 7002;
constexpr std::uint32_t kDropCap = 7003;
constexpr std::uint32_t kBlue = 0x00FF0000;

class CursorFieldFacts : public ParagraphObjects {
public:
    DocObjectFacts ObjectFacts(std::uint32_t field) override {
        DocObjectFacts facts;
        facts.kind = field == kDropCap ? DocObjectKind::DropCap : DocObjectKind::Field;
        facts.wordFieldCode = field == kLink ? kWordFieldHyperlink : field == kSymbol ? kWordFieldSymbol : 1;
        return facts;
    }
    bool IsHorizontalRule(std::uint32_t) override { return false; }
    void ShapePlaced(std::uint32_t, TPar&, int, std::uint32_t) override {}
};

std::unique_ptr<TDoc> DocOfParagraphs(std::initializer_list<Stream> streams) {
    auto doc = std::make_unique<TDoc>(true);
    bool first = true;
    for (const Stream& stream : streams) {
        model_test::Load(first ? *doc->Paragraph(0) : *doc->AppendParagraph(Story::Main), stream);
        first = false;
    }
    return doc;
}

TEST(CursorFormat, AttributesBeforeAnOffset) {
    auto doc = DocOfParagraphs({Stream().Tag(CharSlot::Bold, 1).Text("ab").Tag(CharSlot::Italic, 1).Text("c").End()});
    CharFormat format{};
    struct Case {
        int offset, bold, italic;
    };
    for (const Case& c : {Case{0, 1, 0}, Case{2, 1, 0}, Case{3, 1, 1}, Case{99, 1, 1}}) {
        doc->GetCharAttrsInParagraph(0, c.offset, format);
        EXPECT_EQ(format[CharSlot::Bold], c.bold) << c.offset;
        EXPECT_EQ(format[CharSlot::Italic], c.italic) << c.offset;
    }
    EXPECT_EQ(doc->GetLanguageAt(0, 1), DefaultCharFormat()[CharSlot::Language]);
}

TEST(CursorFormat, TextAfterAFieldDoesNotContinueItsLook) {
    CursorFieldFacts facts;
    SetParagraphObjects(&facts);
    const std::uint32_t plain = static_cast<std::uint32_t>(DefaultCharFormat()[CharSlot::TextColor]);
    auto doc = DocOfParagraphs({Stream()
                          .Text("ab")
                          .Tag(TagType::ObjectStart, kLink)
                          .Tag(CharSlot::TextColor, kBlue)
                          .Tag(CharSlot::Underline, 1)
                          .Tag(CharSlot::Bold, 1)
                          .Text("link")
                          .Tag(TagType::ObjectEnd, kLink)
                          .Tag(CharSlot::TextColor, plain)
                          .Tag(CharSlot::Underline, 0)
                          .Text("cd")
                          .End(),
                      Stream()
                          .Tag(TagType::ObjectStart, kSymbol)
                          .Tag(CharSlot::Font, 5)
                          .Tag(CharSlot::Size, 30)
                          .Text("s")
                          .Tag(TagType::ObjectEnd, kSymbol)
                          .Tag(CharSlot::Font, 0)
                          .Text("x")
                          .End()});
    CharFormat format{};
    doc->GetCharAttrsInParagraph(0, 6, format);
    EXPECT_EQ(format[CharSlot::TextColor], static_cast<std::int32_t>(plain));
    EXPECT_EQ(format[CharSlot::Underline], 0);
    EXPECT_EQ(format[CharSlot::Bold], 1);  // only colour and underline are taken from outside
    doc->PushFlag(DocSwitch::RawCharAttrs);
    doc->GetCharAttrsInParagraph(0, 6, format);
    doc->PopFlag();
    EXPECT_EQ(format[CharSlot::TextColor], static_cast<std::int32_t>(kBlue));
    // A SYMBOL field at the paragraph start: typing before it keeps the text font, not its own.
    doc->GetCharAttrsInParagraph(1, 0, format);
    EXPECT_EQ(format[CharSlot::Font], 0);
    EXPECT_EQ(format[CharSlot::Size], 30);
    // Right after it: the font from before the field, the default (which the font manager sets).
    doc->GetCharAttrsInParagraph(1, 1, format);
    EXPECT_EQ(format[CharSlot::Font], DefaultCharFormat()[CharSlot::Font]);
    EXPECT_EQ(format[CharSlot::Size], 30);
    SetParagraphObjects(nullptr);
}

TEST(CursorFormat, TextAfterADropCapKeepsItsOwnSize) {
    CursorFieldFacts facts;
    SetParagraphObjects(&facts);
    auto doc = DocOfParagraphs({Stream()
                          .Tag(TagType::ObjectStart, kDropCap)
                          .Tag(CharSlot::Size, 96)
                          .Text("W")
                          .Tag(TagType::ObjectEnd, kDropCap)
                          .Tag(CharSlot::Size, 24)
                          .Text("ord")
                          .End()});
    CharFormat format{};
    doc->GetCharAttrsInParagraph(0, 1, format);
    EXPECT_EQ(format[CharSlot::Size], 24);
    doc->GetCharAttrsInParagraph(0, 2, format);
    EXPECT_EQ(format[CharSlot::Size], 24);
    doc->PushFlag(DocSwitch::RawCharAttrs);
    doc->GetCharAttrsInParagraph(0, 1, format);
    doc->PopFlag();
    EXPECT_EQ(format[CharSlot::Size], 96);
    SetParagraphObjects(nullptr);
}

// A walk reads at every offset what GetCharAttrsInParagraph reads: across attribute changes,
// character tags (a tab, a wide character), a drop cap, the end of a hyperlink, and a language
// that starts right at a character tag; forward, after going back, and with raw attributes.
TEST(CursorFormat, AWalkReadsWhatEachOffsetReads) {
    CursorFieldFacts facts;
    SetParagraphObjects(&facts);
    const std::uint32_t plain = static_cast<std::uint32_t>(DefaultCharFormat()[CharSlot::TextColor]);
    auto doc = DocOfParagraphs({Stream()
                                    .Tag(TagType::ObjectStart, kDropCap)
                                    .Tag(CharSlot::Size, 96)
                                    .Text("W")
                                    .Tag(TagType::ObjectEnd, kDropCap)
                                    .Tag(CharSlot::Size, 24)
                                    .Text("ord ")
                                    .Tag(CharSlot::Language, 1036)
                                    .Tag(TagType::Special, CharCode::Tab)
                                    .Text("le ")
                                    .Tag(TagType::ObjectStart, kLink)
                                    .Tag(CharSlot::TextColor, kBlue)
                                    .Text("lien")
                                    .Tag(TagType::ObjectEnd, kLink)
                                    .Tag(CharSlot::TextColor, plain)
                                    .Tag(CharSlot::Language, 1024)
                                    .Tag(TagType::Wide, 0x3042)
                                    .Text("xy")
                                    .Tag(CharSlot::Bold, 1)
                                    .Text("z")
                                    .End(),
                                Stream()
                                    .Tag(TagType::ObjectStart, kSymbol)
                                    .Tag(CharSlot::Font, 5)
                                    .Text("s")
                                    .Tag(TagType::ObjectEnd, kSymbol)
                                    .Tag(CharSlot::Font, 0)
                                    .Text("x")
                                    .End()});
    CharAttrWalk walk(*doc);
    auto expectSame = [&](int par, const std::vector<int>& offsets) {
        for (int offset : offsets) {
            CharFormat whole{};
            doc->GetCharAttrsInParagraph(par, offset, whole);
            const CharFormat walked = walk.At(par, offset);
            for (int slot = 0; slot < CharSlot::Count; ++slot)
                EXPECT_EQ(walked[slot], whole[slot]) << "paragraph " << par << " offset " << offset << " slot " << slot;
        }
    };
    std::vector<int> forward;
    for (int offset = 0; offset <= doc->ParLength(0) + 1; ++offset)
        forward.push_back(offset);
    expectSame(0, forward);
    // Going back a little, or further, and moving between paragraphs.
    expectSame(0, {20, 1, 1, 6, 5, 13, 14, 3, 15, 14, 13, 17, 1});
    expectSame(1, {0, 1, 2, 3});
    doc->PushFlag(DocSwitch::RawCharAttrs);
    expectSame(0, forward);
    doc->PopFlag();
    // The languages a word-by-word pass meets, and nothing read outside the document.
    CharAttrWalk languages(*doc);
    EXPECT_EQ(languages.LanguageAt(0, 7), 1036);
    EXPECT_EQ(languages.LanguageAt(0, 15), 1024);
    EXPECT_EQ(languages.LanguageAt(5, 3), DefaultCharFormat()[CharSlot::Language]);
    EXPECT_EQ(languages.LanguageAt(1, 1), DefaultCharFormat()[CharSlot::Language]);
    // A paragraph whose text changed under the walk is read again.
    model_test::Load(*doc->Paragraph(1), Stream().Tag(CharSlot::Language, 1031).Text("neu").End());
    EXPECT_EQ(languages.LanguageAt(1, 2), 1031);
    SetParagraphObjects(nullptr);
}

std::int32_t SameKeyForPairs(std::int32_t font) { return font / 2; }

TEST(CursorFormat, MergingOverFragments) {
    auto doc = DocOfParagraphs({Stream().Text("a").Tag(CharSlot::Bold, 1).Text("b").End(),
                      Stream().Tag(CharSlot::Font, 2).Text("x").Tag(CharSlot::Font, 3).Text("y").End()});
    CharFormat format{};
    doc->GetFragmentCharAttrs(R(0, 0, 0, 2), format);
    EXPECT_EQ(format[CharSlot::Bold], kMixed);
    doc->GetFragmentCharAttrs(R(0, 1, 0, 2), format);
    EXPECT_EQ(format[CharSlot::Bold], 1);
    doc->GetFragmentCharAttrs(R(0, 0, 0, 1), format);
    EXPECT_EQ(format[CharSlot::Bold], 0);
    // Bold "b" at the end of paragraph 0 against plain paragraph 1.
    doc->GetFragmentCharAttrs(R(0, 1, 1, 1), format);
    EXPECT_EQ(format[CharSlot::Bold], kMixed);

    doc->GetFragmentCharAttrs(R(1, 0, 1, 2), format);
    EXPECT_EQ(format[CharSlot::Font], kMixed);
    SetFontKeyLookup(SameKeyForPairs);
    doc->GetFragmentCharAttrs(R(1, 0, 1, 2), format);
    SetFontKeyLookup(nullptr);
    EXPECT_NE(format[CharSlot::Font], kMixed);
}

TEST(CursorFormat, ParagraphFormatsOverFragments) {
    auto doc = DocOfParagraphs({Stream().Text("a").End(), Stream().Text("b").End()});
    SetParFormatAttr(doc->Paragraph(1)->format, ParAttr::Alignment, 2);
    ParFormat format{};
    doc->GetFragmentParFormat(R(0, 0, 1, 1), format);
    EXPECT_TRUE(IsParFormatAttrMixed(format, ParAttr::Alignment));
    EXPECT_FALSE(IsParFormatAttrMixed(format, ParAttr::LeftIndent));
    // Only row ends: the table paragraph format.
    doc->cursor = DocPosition{0, 0, 0, 0};
    doc->InsertTable(1, 1, false, nullptr);
    ASSERT_TRUE(doc->IsRowEndParagraph(1));
    doc->GetFragmentParFormat(R(1, 0, 1, 1), format);
    EXPECT_TRUE(ParFormatsEqual(format, TableParFormat()));
}

// The caret's format follows the caret wherever it is placed, with what was chosen at that
// very caret (bold switched on before typing) on top.
TEST(CursorFormat, TheCaretsFormatFollowsTheCaret) {
    auto doc = DocOfParagraphs({Stream().Tag(CharSlot::Size, 32).Text("big").End(), Stream().Text("small").End()});
    for (const DocPosition at : {DocPosition{0, 2, 0, 0}, DocPosition{1, 2, 0, 0}}) {
        doc->cursor = at;
        doc->SelectionChanged();
        EXPECT_EQ(doc->cursorFormat[CharSlot::Size], at.paragraph == 0 ? 32 : DefaultCharFormat()[CharSlot::Size]);
    }
    doc->typingFormat = AllMixedCharFormat();
    doc->typingFormat[CharSlot::Bold] = 1;
    doc->typingFormatAt = doc->cursor;
    doc->SetSwitch(35, true);  // the editing code's mark that a typing format is pending
    doc->SelectionChanged();
    EXPECT_EQ(doc->cursorFormat[CharSlot::Bold], 1);
    EXPECT_EQ(doc->cursorFormat[CharSlot::Size], DefaultCharFormat()[CharSlot::Size]);
}

TEST(CursorFormat, FormatsAroundASelection) {
    auto doc = DocOfParagraphs({Stream().Tag(CharSlot::Italic, 1).Text("abc").Tag(CharSlot::Bold, 1).Text("d").End()});
    doc->SetSelection(0, 0, 0, 2, 0);
    doc->UpdateCursorFormat(doc->cursor, false);
    EXPECT_TRUE(CharAttrsEqual(doc->formatBefore, DefaultCharFormat()));
    EXPECT_EQ(doc->cursorFormat[CharSlot::Italic], 1);
    doc->SetSelection(0, 1, 0, 3, 0);
    doc->UpdateCursorFormat(doc->cursor, false);
    EXPECT_EQ(doc->formatBefore[CharSlot::Italic], 1);
    EXPECT_EQ(doc->formatAfter[CharSlot::Bold], 1);
    // The selection's merged formats are kept up to date.
    EXPECT_EQ(doc->selectionCharFormat[CharSlot::Italic], 1);

    StoreParFormatClipboard(doc->Paragraph(0)->format, u"Normal");
    EXPECT_EQ(GetParFormatClipboard().filled, 1);
    EXPECT_TRUE(IsParFormatAttrMixed(GetParFormatClipboard().format, ParAttr::Style));
    EXPECT_FALSE(IsParFormatAttrMixed(GetParFormatClipboard().format, ParAttr::Alignment));
}

TEST(CursorFormat, StoryRanges) {
    auto doc = DocOfParagraphs({Stream().Text("main").End(), Stream().Text("more").End()});
    model_test::Load(*doc->AppendParagraph(Story::Footnotes), Stream().Text("note").End());
    TCompoundFragment* stories = AcquireFragment();
    doc->GetTextStoriesFragment(*stories);
    ASSERT_EQ(stories->Count(), 2);
    EXPECT_EQ(model_test::Str(stories->GetRange(0)), "(0,0)-(1,5)");
    EXPECT_EQ(model_test::Str(stories->GetRange(1)), "(2,0)-(2,5)");
    ReleaseFragment(stories);
    DocRange range{};
    doc->GetWholeDocumentRange(range);
    EXPECT_EQ(model_test::Str(range), "(0,0)-(2,5)");
    doc->GetMainStoryRange(range);
    EXPECT_EQ(model_test::Str(range), "(0,0)-(1,5)");
    doc->cursor = DocPosition{2, 1, 0, 0};
    doc->GetCurrentStoryRange(range);
    EXPECT_EQ(model_test::Str(range), "(2,0)-(2,5)");
    TCompoundFragment* here = doc->GetSelectionOrParagraph();
    EXPECT_EQ(model_test::Str(here->GetRange(0)), "(2,0)-(2,5)");
    ReleaseFragment(here);
}

}  // namespace
