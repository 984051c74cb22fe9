/*
 * Checks how a paragraph's stream of characters and tags is turned into plain text, and how words,
 * addresses, file names and sentences are found in it. Tests build a stream, load it into a
 * document and ask by offset, where a special character takes one position just as a letter does.
 * Flags choose how such characters are written out. Searches answer with a start and a length, and
 * length 0 means nothing was found. Token navigation and the apostrophe test are global settings,
 * so a test that changes one must put it back.
 */
#include <gtest/gtest.h>

#include <memory>

#include "StreamBuilder.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "model/TextExtraction.h"

namespace {

using namespace model;
using model_test::Stream;

// A new document already has paragraph 0, so the stream is loaded into it and nothing is appended.
std::unique_ptr<TDoc> DocOf(const Stream& stream) {
    auto doc = std::make_unique<TDoc>(true);
    model_test::Load(*doc->Paragraph(0), stream);
    return doc;
}

std::unique_ptr<TDoc> DocOf(const char* text) { return DocOf(Stream().Text(text).End()); }

// Reads length positions of paragraph 0. The text returned can be longer or shorter, as a position
// may give several characters or none.
std::u16string Text(TDoc& doc, int offset, int length, int flags) {
    std::u16string out;
    doc.GetRangeText(TextSpan{{0, offset, 0, 0}, length}, flags, out);
    return out;
}

TEST(TextExtraction, SpecialCharactersByFlags) {
    auto doc = DocOf(Stream()
                         .Text("a")
                         .Tag(TagType::Special, CharCode::Tab)
                         .Tag(TagType::Special, CharCode::EmDash)
                         .Text("^")
                         .Tag(TagType::Special, CharCode::NonBreakingSpace)
                         .Tag(TagType::Special, CharCode::OptionalHyphen)
                         .End());
    // Offset 0 is the letter and is left out; positions 1 to 5 are the tab, the dash, the caret,
    // the space and the hyphen. In find notation the caret is doubled, since a single one
    // introduces a code such as ^t.
    struct Case {
        int flags;
        std::u16string expected;
    };
    const Case cases[] = {
        {0, u"\t\u2014^ "},
        {TextFlag::OneLine, u" \u2014^ "},
        {TextFlag::FindNotation, u"^t^+^^ "},
        {TextFlag::Readable, u"<tab character>\u2014^ "},
        {TextFlag::NonBreakingSpace | TextFlag::OptionalHyphen, u"\t\u2014^\u00A0 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(*doc, 1, 5, c.flags), c.expected) << c.flags;
    // WideCopy gives the same results for plain letters and still obeys OneLine, which turns the
    // tab into a space.
    EXPECT_EQ(Text(*doc, 0, 1, TextFlag::WideCopy), u"a");
    EXPECT_EQ(Text(*doc, 1, 1, TextFlag::WideCopy | TextFlag::OneLine), u" ");
}

// Laid out, a tab carries the kind of the stop it reached (centre, right, decimal, a leader) in
// its value's second byte; every reader of the text still finds a tab there.
TEST(TextExtraction, TabsKeepTheirStopKindOutOfTheText) {
    // Kind 0 is the plain tab for comparison. With 0x12 the value gains 0x1200, so code that
    // compared the whole value with CharCode::Tab would miss it.
    for (const std::uint32_t kind : {0u, 1u, 2u, 3u, 0x12u}) {
        auto doc = DocOf(Stream().Text("R1").Tag(TagType::Special, CharCode::Tab | (kind << 8)).Text("R2").End());
        SCOPED_TRACE(kind);
        const struct {
            int flags;
            std::u16string expected;
        } cases[] = {
            {0, u"R1\tR2"},
            {TextFlag::OneLine, u"R1 R2"},
            {TextFlag::FindNotation, u"R1^tR2"},
            {TextFlag::Readable, u"R1<tab character>R2"},
            {TextFlag::WideCopy, u"R1\tR2"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(Text(*doc, 0, 5, c.flags), c.expected) << c.flags;
        std::u16string range;
        // This second way of reading must recognise such tabs as well. The end offset 5 is
        // exclusive and stops before the paragraph mark.
        doc->GetRangeTextW(DocRange{{0, 0, 0, 0}, {0, 5, 0, 0}}, 0, range);
        EXPECT_EQ(range, u"R1\tR2");
    }
}

TEST(TextExtraction, ParagraphEndMark) {
    auto doc = DocOf("ab");
    // The end mark takes one position, here 2. It is spelled out by name only when both flags are
    // set; each flag alone gives a line break or a space.
    EXPECT_EQ(Text(*doc, 2, 1, TextFlag::OneLine | TextFlag::Readable), u"<paragraph end mark>");
    EXPECT_EQ(Text(*doc, 2, 1, TextFlag::Readable), u"\r\n");
    EXPECT_EQ(Text(*doc, 2, 1, TextFlag::OneLine), u" ");
    EXPECT_EQ(Text(*doc, 2, 1, TextFlag::FindNotation), u"^p");
    // With text before it the name is left out.
    EXPECT_EQ(Text(*doc, 0, 3, TextFlag::OneLine | TextFlag::Readable), u"ab");
    std::u16string all;
    doc->GetRangeTextW(DocRange{{0, 0, 0, 0}, {0, 2, 0, 0}}, 0, all);
    EXPECT_EQ(all, u"ab");
}

TEST(TextExtraction, AcrossParagraphs) {
    auto doc = DocOf("one");
    model_test::Load(*doc->AppendParagraph(Story::Main), Stream().Text("two").End());
    std::u16string out;
    // The end offset is exclusive: from "ne" in the first paragraph to "tw" in the second, joined
    // by a line break for the mark between them.
    doc->GetMultiParagraphText(DocRange{{0, 1, 0, 0}, {1, 2, 0, 0}}, 0, out);
    EXPECT_EQ(out, u"ne\r\ntw");
    // Given the same range, this call stops at the end of the first paragraph and leaves out its
    // mark. It also replaces the earlier content of out and does not append to it.
    doc->GetRangeTextW(DocRange{{0, 1, 0, 0}, {1, 2, 0, 0}}, 0, out);
    EXPECT_EQ(out, u"ne");
}

TEST(TextExtraction, AnsiTextDropsStructureCharacters) {
    auto doc = DocOf(Stream()
                         .Text("a")
                         .Tag(TagType::Special, CharCode::EmDash)
                         .Tag(TagType::Special, CharCode::EnDash)
                         .Tag(TagType::Special, CharCode::NonBreakingHyphen)
                         .Tag(TagType::Shape, 0)
                         .Tag(TagType::SectionBreak, 0)
                         .Tag(TagType::Special, CharCode::Tab)
                         .Text("b")
                         .Tag(TagType::CellEnd, 0));
    std::string out;
    // The length of 100 goes far beyond the paragraph, and reading simply ends with it. The dashes
    // become the Windows-1252 bytes 0x97 and 0x96, the non-breaking hyphen a plain one and the tab
    // a space, while the shape, section break and cell end leave nothing.
    doc->GetSpanAnsiText(TextSpan{{0, 0, 0, 0}, 100}, out);
    EXPECT_EQ(out, "a\x97\x96- b");
}

TEST(TextExtraction, WordsAndTokens) {
    auto doc = DocOf("mail jo.doe@example.com, now");
    TextSpan span{};
    doc->GetWordAt(DocPosition{0, 2, 0, 0}, span);
    EXPECT_EQ(span.position.offset, 0);
    EXPECT_EQ(span.length, 4);
    // The full stop and the @ separate words, so the caret at 9 finds only "doe", from 8 to 10.
    doc->GetWordAt(DocPosition{0, 9, 0, 0}, span);
    EXPECT_EQ(span.position.offset, 8);
    EXPECT_EQ(span.length, 3);
    // Switched on for this one call and off again at once, before the checks, because it changes
    // word search everywhere.
    SetTokenNavigation(true);
    doc->GetWordAt(DocPosition{0, 9, 0, 0}, span);
    SetTokenNavigation(false);
    // With tokens on, the same caret finds the whole address: 6 characters before the @, the @
    // itself and 11 after it make 18.
    EXPECT_EQ(span.position.offset, 5);
    EXPECT_EQ(span.length, 18);  // the trailing comma is not part of the address
    doc->GetTokenAt(DocPosition{0, 1, 0, 0}, span);
    EXPECT_EQ(span.length, 0);  // "mail" is no address

    // A mail address needs something before the @ and a dot after it, so "@b.cd" and "a@b" are
    // both refused.
    for (auto [text, isAddress] : {std::pair{u"http://x.org", true}, {u"www.example.com", true}, {u"a@b.cd", true},
                                   {u"a@b", false}, {u"@b.cd", false}, {u"plain", false}})
        EXPECT_EQ(LooksLikeWebAddress(text), isAddress);

    DocPosition moved{};
    // There is no earlier word at the start of the document, so the position comes back unchanged.
    doc->PrevWordStart(DocPosition{0, 0, 0, 0}, moved);
    EXPECT_EQ(moved.offset, 0);
    EXPECT_EQ(moved.paragraph, 0);
    // Goes to the start of the next word, not to the end of this one: the space at 4 is passed.
    doc->NextWordStart(DocPosition{0, 0, 0, 0}, moved);
    EXPECT_EQ(moved.offset, 5);
    doc->PrevWordStart(DocPosition{0, 5, 0, 0}, moved);
    EXPECT_EQ(moved.offset, 0);
}

// The hyperlink dialog's second try after the token: the run of address characters, trimmed of
// the marks around it, finds addresses glued to other letters or wrapped in quotes and stars;
// a caret on a trimmed mark, a plain word or a broken address finds nothing.
TEST(TextExtraction, AddressWords) {
    // In the third case the accented letter is no address character and ends the run on the left.
    // In the fifth only the outer brackets are trimmed; the inner pair belongs to the address.
    struct Case {
        const char* text;
        int at;
        const char* address;  // "" for none
    } cases[] = {
        {"go 'www.example.com' now", 8, "www.example.com"},
        {"mail *jo@example.com*, now", 7, "jo@example.com"},
        {"caf\xe9www.example.com", 6, "www.example.com"},
        {"(see http://x.org/a_b#top).", 10, "http://x.org/a_b#top"},
        {"[http://[::1]/page]", 3, "http://[::1]/page"},
        {"go 'www.example.com' now", 3, ""},   // on the quote, which is trimmed away
        {"plain words here", 2, ""},
        {"mail jo@example now", 7, ""},
    };
    for (const Case& c : cases) {
        auto doc = DocOf(c.text);
        TextSpan span{};
        doc->GetAddressWordAt(DocPosition{0, c.at, 0, 0}, span);
        std::string found;
        // Offsets in the paragraph can index the source text directly, because these texts hold no
        // tags and each byte takes one position.
        for (int i = 0; i < span.length; ++i)
            found += c.text[span.position.offset + i];
        EXPECT_EQ(found, c.address) << c.text;
    }
    // The token alone misses these: the wrapped and the glued ones.
    auto doc = DocOf("go 'www.example.com' now");
    TextSpan token{};
    doc->GetTokenAt(DocPosition{0, 8, 0, 0}, token);
    EXPECT_EQ(token.length, 0);
}

// A bullet (149) is no separator but no letter either: word navigation stops at it and then
// passes it, where counting separators alone ran through it or stuck in front of it. Accented
// letters and a typographic apostrophe stay inside their words.
TEST(TextExtraction, WordNavigationStopsAtNonLetters) {
    // The literal is in two pieces because "c" and "d" are hex digits and would otherwise be read
    // as part of the escape before them.
    auto doc = DocOf("ab\x95\x95" "cd \xe9t\xe9 it\x92s");
    struct Case {
        bool forward;
        int from, to;
    };
    // The bullets are at 2 and 3, "cd" starts at 4, the accented word at 7 and the last word at
    // 11. Both bullets are passed in one step, and forward from 11 the move ends at 15, the end of
    // the text.
    const Case cases[] = {{true, 0, 2},   {true, 2, 4},   {true, 4, 7},    {false, 7, 4},   {false, 4, 2},
                          {false, 2, 0},  {false, 10, 7}, {true, 7, 11},   {true, 11, 15},  {false, 15, 11}};
    for (const Case& c : cases) {
        DocPosition moved{};
        if (c.forward)
            doc->NextWordStart(DocPosition{0, c.from, 0, 0}, moved);
        else
            doc->PrevWordStart(DocPosition{0, c.from, 0, 0}, moved);
        EXPECT_EQ(moved.offset, c.to) << c.forward << " from " << c.from;
    }
}

TEST(TextExtraction, SentenceStarts) {
    struct Case {
        const char* text;
        int offset;
        bool start;
    };
    // A full stop alone does not prove an end: the dots in "e.g." and both forms of ellipsis do
    // not count. Marks around a sentence are seen through, so a closing quote may follow the stop,
    // and an opening quote or a star with a tab may come before the first word.
    const Case cases[] = {
        {"Go now", 0, true},
        {"See e.g. this", 9, false},
        {"The end. Next", 9, true},
        {"Really? Yes", 8, true},
        {"Hello world", 6, false},
        {"Wait... more", 8, false},
        {"Wait . . . more", 11, false},
        {"He said \"Stop.\" Then", 16, true},
        {"*\tStarred", 2, true},
        {"\"Quoted", 1, true},
    };
    for (const Case& c : cases) {
        auto doc = DocOf(c.text);
        EXPECT_EQ(doc->IsSentenceStart(DocPosition{0, c.offset, 0, 0}), c.start) << c.text;
    }
}

TEST(TextExtraction, SentenceRange) {
    auto doc = DocOf("First one. Second one here. Third");
    DocRange range{};
    // The second sentence starts at 11, after the space, and its 16 characters end at 27. The end
    // lies after the full stop, and the space that follows belongs to neither sentence.
    doc->GetSentenceRange(DocPosition{0, 14, 0, 0}, range);
    EXPECT_EQ(range.start.offset, 11);
    EXPECT_EQ(range.end.offset, 27);
    doc->GetSentenceRange(DocPosition{0, 2, 0, 0}, range);
    EXPECT_EQ(range.start.offset, 0);
    EXPECT_EQ(range.end.offset, 10);
}

TEST(TextExtraction, FileTokensAndDisplayText) {
    auto doc = DocOf("open \"Report.DOCX\", then notes.txt. or end.");
    TextSpan span{};
    // The quotes are left out, and the capitals in the extension do not keep it from being
    // recognised.
    doc->GetFileTokenAt(DocPosition{0, 8, 0, 0}, span);
    EXPECT_EQ(span.position.offset, 6);
    EXPECT_EQ(span.length, 11);
    doc->GetAnyWordAt(DocPosition{0, 28, 0, 0}, span);
    EXPECT_EQ(span.position.offset, 25);
    EXPECT_EQ(span.length, 9);  // the full stop after the name is trimmed
    // The full stop after "end" has no extension behind it, so this is no file name.
    doc->GetFileTokenAt(DocPosition{0, 41, 0, 0}, span);
    EXPECT_EQ(span.length, 0);
    doc->GetAnyWordAt(DocPosition{0, 41, 0, 0}, span);
    EXPECT_EQ(span.length, 3);  // falls back to the word

    // The display text drops the spaces in front and the tab at the end, applies the capitals
    // attribute to the letters and shows the long dash as a plain hyphen.
    auto caps = DocOf(Stream()
                          .Tag(CharSlot::AllCaps, 1)
                          .Text("  big")
                          .Tag(TagType::Special, CharCode::EmDash)
                          .Text("deal")
                          .Tag(TagType::Special, CharCode::Tab)
                          .End());
    std::u16string shown;
    caps->GetParagraphDisplayText(0, shown);
    EXPECT_EQ(shown, u"BIG-DEAL");

    // A numbered paragraph shows its number with one space for the tab after it.
    TAutoList list;
    list.levels[0].numberStyle = ListNumberStyle::Decimal;
    // Created after the list, so it is destroyed first and its paragraph does not outlive the list
    // whose handle it holds.
    auto numbered = DocOf(" item ");
    TPar& paragraph = *numbered->Paragraph(0);
    SetParFormatAttr(paragraph.format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    auto* number = new TPar(numbered.get());
    model_test::Load(*number, Stream().Tag(TagType::Wide, '4').Tag(TagType::Wide, ')').Tag(TagType::Wide, '\t'));
    // Hands the number paragraph over to the item, so it is not deleted here.
    paragraph.SetListNumberParagraph(number);
    numbered->GetParagraphDisplayText(0, shown);
    // One of the two spaces stands for the tab after the number, the other is the item's own
    // leading space, kept because the number comes before it. The space at the end is dropped.
    EXPECT_EQ(shown, u"4)  item");
}

// The low ten bits of a LANGID hold the primary language, and 12 is French: 0x040C & 0x3FF = 12.
// Regional forms of French therefore match too.
bool FrenchSplitsAtApostrophes(LANGID language) { return (language & 0x3FF) == 12; }

TEST(TextExtraction, ApostrophesSplitWordsByLanguage) {
    auto doc = DocOf(Stream().Text("it's ").Tag(CharSlot::Language, 0x040C).Text("l'homme").End());
    // The hyphen does not occur in this text: the character to judge is passed in, and the
    // position only tells which language applies there.
    EXPECT_TRUE(doc->IsWordSeparatorAt(0, '-', DocPosition{0, 1, 0, 0}));
    EXPECT_FALSE(doc->IsWordSeparatorAt(0, '\'', DocPosition{0, 3, 0, 0}));
    SetApostropheLanguageTest(FrenchSplitsAtApostrophes);
    // With the test installed, position 3 still lies in "it's", outside the French run, so its
    // apostrophe does not split. Position 7 lies in "l'homme", where it does.
    EXPECT_FALSE(doc->IsWordSeparatorAt(0, '\'', DocPosition{0, 3, 0, 0}));
    EXPECT_TRUE(doc->IsWordSeparatorAt(0, '\'', DocPosition{0, 7, 0, 0}));
    // Taken out again, because the setting is global and would change word breaks in later tests.
    SetApostropheLanguageTest(nullptr);
}

TEST(TextExtraction, SuggestedFileNames) {
    // Provides more than a last resort: its folder and extension are also put around a name taken
    // from the text.
    const std::u16string fallback = u"/home/u/Doc03.rtf";
    struct Row {
        const char* name;
        std::vector<const char*> paragraphs;
        bool keepWhole;
        // Without keepWhole the name loses its full stop, and characters not allowed in file names
        // become spaces: the colon and the space after it leave two in "Q3  a b  done". With
        // keepWhole the text comes back bare, with no folder or extension. Quotes and stars in
        // front are dropped either way.
        std::u16string expected;
    } rows[] = {
        {"first sentence", {"Annual report. More text follows."}, false, u"/home/u/Annual report.rtf"},
        {"keep whole keeps the full stop", {"Annual report. More."}, true, u"Annual report."},
        {"empty paragraphs skipped", {"", "Plans"}, false, u"/home/u/Plans.rtf"},
        {"leading punctuation and bad characters", {"\"*Q3: a/b\" done"}, false, u"/home/u/Q3  a b  done.rtf"},
        {"keep whole keeps file-name characters", {"\"*Q3: a/b\" done"}, true, u"Q3: a/b\" done"},
        {"nothing usable gives the default", {"", "...", "?!"}, false, fallback},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = std::make_unique<TDoc>(true);
        for (std::size_t i = 0; i < row.paragraphs.size(); ++i) {
            // The document starts with one paragraph, so only the second and later texts need a
            // new one.
            TPar* paragraph = i == 0 ? doc->Paragraph(0) : doc->AppendParagraph(Story::Main);
            model_test::Load(*paragraph, Stream().Text(row.paragraphs[i]).End());
        }
        EXPECT_EQ(doc->SuggestFileName(fallback, row.keepWhole), row.expected);
    }
    // A long first sentence is cut to 100 characters and trimmed again.
    std::string words;
    // Gives 150 characters without a full stop, so the whole text is one sentence.
    for (int i = 0; i < 30; ++i)
        words += "word ";
    auto doc = DocOf(words.c_str());
    const std::u16string name = doc->SuggestFileName(fallback, false);
    // The cut at 100 falls right after the space of the twentieth "word ". Trimming it leaves 99,
    // and ".rtf" adds 4.
    EXPECT_EQ(name.size(), std::u16string(u"/home/u/").size() + 99 + 4);
    EXPECT_EQ(name.substr(name.size() - 8), u"word.rtf");
}

}  // namespace
