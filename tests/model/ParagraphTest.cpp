/*
 * Checks a paragraph held as a byte stream, in which plain characters are mixed with tags for
 * formatting, objects and special characters. Normalising tidies the stream and derives content
 * flags; the plain text, the UTF-16 copy and the symbol indexes are read out of the same stream
 * and must follow its changes. Further tests cover releasing and restoring text, splitting a
 * formatted block into paragraphs, and layout through hooks. The object facts, charset lookup and
 * line hooks are installed process-wide, so a test that sets one must reset it before it ends.
 */
#include <gtest/gtest.h>

#include <map>

#include "StreamBuilder.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "platform/Nls.h"

namespace {

using namespace model;
using model_test::Load;
using model_test::PlainOf;
using model_test::Stream;
using model_test::StreamOf;

// Gives each table cell a fresh builder to chain calls on.
Stream S() { return Stream{}; }

// An attribute tag stays pending until a character follows, and is written only if it changes the
// value then in force. Bold on and off before "c" therefore leaves nothing, sizes 30 and 40 leave
// just 40, and size 24 at the start goes because it is the default. Object tags take no character,
// so they move ahead of the pending tags. A stream holding nothing but one attribute tag keeps it.
TEST(ParagraphNormalize, RemovesAndOrdersTags) {
    const std::uint32_t field = 0x123;
    struct Row {
        const char* name;
        Stream input;
        Stream expected;
    } rows[] = {
        {"bold on and off again", S().Text("ab").Tag(CharSlot::Bold, 1).Tag(CharSlot::Bold, 0).Text("c"), S().Text("abc")},
        {"bold twice", S().Text("ab").Tag(CharSlot::Bold, 1).Tag(CharSlot::Bold, 1).Text("c"),
         S().Text("ab").Tag(CharSlot::Bold, 1).Text("c")},
        {"default size at start", S().Tag(CharSlot::Size, 24).Text("x").End(), S().Text("x").End()},
        {"single attribute tag kept", S().Tag(CharSlot::Bold, 1), S().Tag(CharSlot::Bold, 1)},
        {"trailing size tag cut", S().Text("a").End().Tag(CharSlot::Size, 30), S().Text("a").End()},
        {"later value replaces pending tag", S().Text("a").Tag(CharSlot::Size, 30).Tag(CharSlot::Size, 40).Text("b"),
         S().Text("a").Tag(CharSlot::Size, 40).Text("b")},
        {"changes around a character stay", S().Text("a").Tag(CharSlot::Bold, 1).Text("b").Tag(CharSlot::Bold, 0).Text("c"),
         S().Text("a").Tag(CharSlot::Bold, 1).Text("b").Tag(CharSlot::Bold, 0).Text("c")},
        {"object tag before attribute tags",
         S().Text("a").Tag(CharSlot::Italic, 1).Tag(CharSlot::Bold, 1).Tag(TagType::ObjectStart, field).Text("b"),
         S().Text("a").Tag(TagType::ObjectStart, field).Tag(CharSlot::Italic, 1).Tag(CharSlot::Bold, 1).Text("b")},
        {"object tags do not end a pending run",
         S().Text("a").Tag(CharSlot::Bold, 1).Tag(TagType::ObjectEnd, field).Tag(CharSlot::Bold, 0).Text("b"),
         S().Text("a").Tag(TagType::ObjectEnd, field).Text("b")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new paragraph for each row, since the Normalized flag left by an earlier row would
        // turn the next call into a no-op.
        TPar paragraph(nullptr);
        Load(paragraph, row.input);
        NormalizeParagraphStream(paragraph);
        EXPECT_EQ(StreamOf(paragraph), row.expected.bytes);
        EXPECT_TRUE(paragraph.flags & ParFlag::Normalized);
    }
}

// The Normalized flag, not the stream's content, decides whether work is done. Code that edits the
// stream directly must call StreamChanged, or the edit stays unnormalised.
TEST(ParagraphNormalize, RunsOnlyOnceUntilTheStreamChanges) {
    TPar paragraph(nullptr);
    Load(paragraph, S().Tag(CharSlot::Size, 24).Text("x"));
    NormalizeParagraphStream(paragraph);
    EXPECT_EQ(StreamOf(paragraph), "x");
    // Seven bytes of tag and then "y": the opening 0, code 1, the value 24 in four bytes with the
    // low byte first, and a closing byte. The length is passed because the data contains zeros.
    paragraph.Stream().SetData("\0\1\x18\0\0\0\1y", 8);  // a changed stream without StreamChanged
    NormalizeParagraphStream(paragraph);
    // Still 8 bytes: the redundant default size tag was not removed, because the flag was still
    // set.
    EXPECT_EQ(paragraph.Stream().Size(), 8);
    paragraph.StreamChanged();
    NormalizeParagraphStream(paragraph);
    EXPECT_EQ(StreamOf(paragraph), "y");
}

// The three streams end after a tag's code, right after its opening 0, and inside its value.
// Whatever becomes of the fragment, the stream must not grow, offsets must stay within it, and the
// wide copy must have as many characters as Length reports.
TEST(ParagraphNormalize, CutOffTagsAreSurvived) {
    for (const std::string& bytes : {std::string("ab\0\2", 4), std::string("\0", 1), std::string("a\0\x19\1\0", 5)}) {
        TPar paragraph(nullptr);
        paragraph.SetStream(bytes.data(), static_cast<int>(bytes.size()));
        NormalizeParagraphStream(paragraph);
        EXPECT_LE(paragraph.Stream().Size(), static_cast<int>(bytes.size()));
        EXPECT_LE(paragraph.StreamOffsetOfChar(5), paragraph.Stream().Size());
        EXPECT_EQ(paragraph.WideText().size(), static_cast<std::size_t>(paragraph.Length()));
    }
}

// Facts about document objects and shapes, as the object units would give them.
class FakeObjects : public ParagraphObjects {
public:
    // Keyed by the value carried in an object tag. A value without an entry gets default facts.
    std::map<std::uint32_t, DocObjectFacts> facts;
    std::uint32_t rule = 0;
    // Shape and character index of each ShapePlaced call, in call order.
    std::vector<std::pair<std::uint32_t, int>> placed;

    DocObjectFacts ObjectFacts(std::uint32_t field) override {
        auto it = facts.find(field);
        return it == facts.end() ? DocObjectFacts{} : it->second;
    }
    bool IsHorizontalRule(std::uint32_t shape) override { return shape == rule; }
    void ShapePlaced(std::uint32_t shape, TPar&, int charIndex, std::uint32_t) override {
        placed.emplace_back(shape, charIndex);
    }
};

class ParagraphObjectsTest : public ::testing::Test {
protected:
    // Gives the object tag values 1 to 7 their meanings for the tests below. The third fact of
    // entry 4 is the anchored shape, 77, and shape 55 is the horizontal rule.
    void SetUp() override {
        objects.facts[1] = {DocObjectKind::Bookmark, -1, 0};
        objects.facts[2] = {DocObjectKind::NoteBody, -1, 0};
        objects.facts[3] = {DocObjectKind::Field, kWordFieldSymbol, 0};
        objects.facts[4] = {DocObjectKind::ShapeAnchor, -1, 77};
        objects.facts[5] = {DocObjectKind::DropCap, -1, 0};
        objects.facts[6] = {DocObjectKind::Field, kWordFieldIndexEntry, 0};
        objects.facts[7] = {DocObjectKind::Field, 10, 0};
        objects.rule = 55;
        SetParagraphObjects(&objects);
    }
    // The installed pointer refers to a member of this fixture, so it must be withdrawn before the
    // fixture is destroyed.
    void TearDown() override { SetParagraphObjects(nullptr); }
    FakeObjects objects;
};

// The start of a note body moves ahead of bookmark ends and field starts, and the end of an index
// entry ahead of other object tags. An ordinary field start keeps its place. No tag moves across a
// character, and a Special tag counts as one.
TEST_F(ParagraphObjectsTest, ObjectTagOrdering) {
    struct Row {
        const char* name;
        Stream input;
        Stream expected;
    } rows[] = {
        {"note body moves before a bookmark end", S().Text("a").Tag(TagType::ObjectEnd, 1).Tag(TagType::ObjectStart, 2).Text("b"),
         S().Text("a").Tag(TagType::ObjectStart, 2).Tag(TagType::ObjectEnd, 1).Text("b")},
        {"note body moves before a field start", S().Text("a").Tag(TagType::ObjectStart, 7).Tag(TagType::ObjectStart, 2).Text("b"),
         S().Text("a").Tag(TagType::ObjectStart, 2).Tag(TagType::ObjectStart, 7).Text("b")},
        {"a field start stays after a bookmark end", S().Text("a").Tag(TagType::ObjectEnd, 1).Tag(TagType::ObjectStart, 7).Text("b"),
         S().Text("a").Tag(TagType::ObjectEnd, 1).Tag(TagType::ObjectStart, 7).Text("b")},
        {"index entry end moves before other objects", S().Text("a").Tag(TagType::ObjectStart, 7).Tag(TagType::ObjectEnd, 6).Text("b"),
         S().Text("a").Tag(TagType::ObjectEnd, 6).Tag(TagType::ObjectStart, 7).Text("b")},
        {"stops at a character", S().Text("a").Tag(TagType::Special, 9).Tag(TagType::ObjectStart, 2),
         S().Text("a").Tag(TagType::Special, 9).Tag(TagType::ObjectStart, 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TPar paragraph(nullptr);
        Load(paragraph, row.input);
        NormalizeParagraphStream(paragraph);
        EXPECT_EQ(StreamOf(paragraph), row.expected.bytes);
    }
}

TEST_F(ParagraphObjectsTest, ContentFlags) {
    struct Row {
        const char* name;
        Stream input;
        std::uint16_t flags;
    } rows[] = {
        {"16-bit character", S().Text("a").Tag(TagType::Wide, 0x20AC), ParFlag::NeedsWide},
        {"raised text", S().Tag(CharSlot::VertPos, 3).Text("a").End(), ParFlag::VerticalOffset},
        {"symbol field", S().Tag(TagType::ObjectStart, 3).Text("a").Tag(TagType::ObjectEnd, 3).End(), ParFlag::NeedsWide},
        {"inline picture", S().Tag(TagType::Shape, 9).End(), ParFlag::HasInlineShape},
        {"horizontal rule", S().Tag(TagType::Shape, 55).End(), ParFlag::HasHorizontalRule},
        {"drop cap first", S().Tag(TagType::ObjectStart, 5).Text("D").Tag(TagType::ObjectEnd, 5).Text("rop").End(), ParFlag::DropCap},
        {"drop cap later is none", S().Text("x").Tag(TagType::ObjectStart, 5).Text("D").Tag(TagType::ObjectEnd, 5).End(), 0},
        {"anchored shape", S().Text("ab").Tag(TagType::ObjectStart, 4).Tag(TagType::ObjectEnd, 4).End(), ParFlag::AnchorsShapes},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TPar paragraph(nullptr);
        // Flags set beforehand show what normalising resets: within the NormalizeCleared bits just
        // the row's flag may remain, while Auxiliary lies outside that mask and must survive.
        paragraph.flags = ParFlag::WideValid | ParFlag::WordListValid | ParFlag::Auxiliary;
        Load(paragraph, row.input);
        NormalizeParagraphStream(paragraph);
        EXPECT_EQ(paragraph.flags & ParFlag::NormalizeCleared, row.flags);
        EXPECT_TRUE(paragraph.flags & ParFlag::Auxiliary);  // not normalisation's to clear
    }
    TPar anchoring(nullptr);
    // Picks the anchored shape row by position, so a row inserted before it in the table would
    // break this part.
    Load(anchoring, rows[7].input);
    // The loop above has already placed shape 77 once; without clearing, the list would hold two
    // entries.
    objects.placed.clear();
    NormalizeParagraphStream(anchoring);
    ASSERT_NE(anchoring.AnchoredShapes(), nullptr);
    EXPECT_EQ(anchoring.AnchoredShapes()->GetInt(0), 77);
    // The anchor follows "ab", so it is reported at character index 2.
    EXPECT_EQ(objects.placed, (std::vector<std::pair<std::uint32_t, int>>{{77, 2}}));
}

// Font 0, the one in force before any font tag, falls through to 0, the ANSI charset.
int TestCharset(std::int32_t font) {
    return font == 1 ? GREEK_CHARSET : font == 2 ? THAI_CHARSET : font == 3 ? SYMBOL_CHARSET : 0;
}

// The same byte turns into different UTF-16 characters depending on its font's charset: 0xE1 is
// U+00E1 in font 0 but Greek alpha, U+03B1, in font 1. In the Thai and symbol fonts the byte value
// is carried over unchanged.
TEST(ParagraphText, PlainAndWideCopies) {
    SetFontCharsetLookup(TestCharset);
    TPar paragraph(nullptr);
    const std::uint32_t section = 0;
    Load(paragraph, S().Text("A\xE1").Tag(CharSlot::Font, 1).Text("\xE1").Tag(CharSlot::Font, 2).Text("\xA1")
                        .Tag(CharSlot::Font, 3).Text("\xE1").Tag(TagType::Wide, 0x20AC).Tag(TagType::Special, CharCode::Tab)
                        .Tag(TagType::CellEnd, 0).Tag(TagType::Shape, 0).Tag(TagType::SectionBreak, section));
    // The plain text has one byte for each character. The 16-bit character leaves the placeholder
    // 0x11, and cell end, shape and section break leave 4, 10 and 3. Font tags add nothing, so an
    // index means the same character in both copies.
    EXPECT_EQ(PlainOf(paragraph), std::string("A\xE1\xE1\xA1\xE1\x11\x09\x04\x0A\x03"));
    EXPECT_EQ(paragraph.WideText(), std::u16string(u"A\u00E1\u03B1\u00A1\u00E1\u20AC\u0009\u0004\u000A\u0003"));
    EXPECT_EQ(paragraph.WideCharAt(2), u'\u03B1');
    EXPECT_EQ(paragraph.WideCharAt(5), u'\u20AC');
    // The copy follows a change of the stream.
    Load(paragraph, S().Text("xy").End());
    EXPECT_EQ(paragraph.WideText(), std::u16string(u"xy\u0002"));
    SetFontCharsetLookup(nullptr);
}

// A paragraph whose plain text was let go answers from its stream as it did with the text held,
// and gives the same text back when it is next asked for.
TEST(ParagraphText, ReleasedPlainTextComesBackFromTheStream) {
    struct Row {
        const char* name;
        Stream stream;
    } rows[] = {
        {"plain text and end", S().Text("abc").End()},
        {"accented and wide characters between attributes",
         S().Tag(CharSlot::Bold, 1).Text("\xE9t\xE9").Tag(TagType::Wide, 0x4E2D).Tag(CharSlot::Bold, 0)
             .Tag(TagType::Wide, 0x03B1).Text("z").End()},
        {"specials and objects", S().Tag(TagType::ObjectStart, 5).Text("a").Tag(TagType::ObjectEnd, 5)
                                     .Tag(TagType::Special, CharCode::Tab).Tag(TagType::CellEnd, 0)},
        {"empty", S()},
        {"cut-off tag", S().Text("ab").Text(std::string("\0\x17\x09", 3))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TPar paragraph(nullptr);
        Load(paragraph, row.stream);
        // Taken while the text is still held, as the reference for everything read after the
        // release.
        const std::string plain = PlainOf(paragraph);
        ASSERT_TRUE(paragraph.ReleasePlainText());
        EXPECT_TRUE(paragraph.PlainTextReleased());
        // Length has to answer without the text being brought back.
        EXPECT_EQ(paragraph.Length(), static_cast<int>(plain.size()));
        std::string read;
        for (int i = 0; i < paragraph.Length(); ++i)
            read += static_cast<char>(paragraph.CharAt(i));
        EXPECT_EQ(read, plain);
        EXPECT_TRUE(paragraph.PlainTextReleased());  // reading characters leaves it let go
        // Asking for the whole text rebuilds it, which ends the released state.
        EXPECT_EQ(PlainOf(paragraph), plain);
        EXPECT_FALSE(paragraph.PlainTextReleased());
        EXPECT_EQ(paragraph.PlainText().Capacity(), paragraph.PlainText().Size());  // no room to spare
    }
    // A long paragraph read character by character takes its text back rather than walking
    // its stream for each one.
    TPar paragraph(nullptr);
    // The character asked for lies behind 3000 others. Unlike the short rows above, this read is
    // expected to rebuild the text, so the released state ends.
    Load(paragraph, S().Text(std::string(3000, 'a')).Tag(TagType::Wide, 0x4E2D).End());
    ASSERT_TRUE(paragraph.ReleasePlainText());
    EXPECT_EQ(paragraph.CharAt(3000), CharCode::WideChar);
    EXPECT_FALSE(paragraph.PlainTextReleased());
}

// A plain text out of step with its stream (a reader between the two appends) is never let go,
// and a change made to both through a released paragraph is made once.
TEST(ParagraphText, ReleaseKeepsWhatTheStreamCannotGiveBackAndChangesLandOnce) {
    TPar paragraph(nullptr);
    Load(paragraph, S().Text("ab"));
    // The stream now holds "abc" and the plain text "ab". Releasing must be refused, because a
    // rebuild would give "abc" instead of the text held.
    paragraph.Stream().AppendString("c");
    EXPECT_FALSE(paragraph.ReleasePlainText());
    EXPECT_EQ(PlainOf(paragraph), "ab");
    paragraph.PlainText().AppendByte('c');
    ASSERT_TRUE(paragraph.ReleasePlainText());
    // Typing a character above 255 into the released paragraph, as the editor does: the stream
    // first, then the plain text.
    AppendParagraphTag(paragraph.Stream(), TagType::Wide, 0x20AC);
    // The stream already contains the new character at this point, so a text rebuilt from it would
    // contain it too. The expected "abc\x11" has the placeholder once, not twice.
    paragraph.PlainText().AppendByte(CharCode::WideChar);
    paragraph.StreamChanged();
    EXPECT_EQ(PlainOf(paragraph), "abc\x11");
    EXPECT_EQ(paragraph.WideText(), std::u16string(u"abc\u20AC"));
    // Undo's saved state of a released paragraph holds its text.
    ASSERT_TRUE(paragraph.ReleasePlainText());
    // Saved while the text is released. The paragraph is then loaded with other text and released
    // again, so the restored text can come only from the saved state.
    ParagraphState state;
    paragraph.SaveState(state);
    Load(paragraph, S().Text("temporary"));
    ASSERT_TRUE(paragraph.ReleasePlainText());
    paragraph.RestoreState(state);
    EXPECT_EQ(PlainOf(paragraph), "abc\x11");
    EXPECT_EQ(paragraph.Length(), 4);
}

// Counts characters and skips tags that take none. Character 2 is "c" at 16, behind two attribute
// tags; character 3 is the tab, found at the start of its own tag; character 4 is the end mark at
// 31, past the field end. Negative numbers give 0, and numbers beyond the last character stay at
// 31.
TEST(ParagraphText, StreamOffsetOfChar) {
    TPar paragraph(nullptr);
    // Offsets: "ab" 0-1, bold 2-8, italic 9-15, "c" 16, tab 17-23, field end 24-30, end mark 31.
    Load(paragraph, S().Text("ab").Tag(CharSlot::Bold, 1).Tag(CharSlot::Italic, 1).Text("c")
                        .Tag(TagType::Special, CharCode::Tab).Tag(TagType::ObjectEnd, 9).End());
    struct Row {
        int n;
        int offset;
    } rows[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 16}, {3, 17}, {4, 31}, {5, 31}, {1000, 31}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(paragraph.StreamOffsetOfChar(row.n), row.offset);
    }
    TPar empty(nullptr);
    EXPECT_EQ(empty.StreamOffsetOfChar(3), 0);
}

// The section mark is looked for from the end of the stream, passing over object tags. An
// attribute tag after the mark hides it, and so does any other character in the last place.
TEST(ParagraphText, SectionMarkFollowsHandles) {
    TDoc document(true);
    auto* section = new TSection(&document);
    document.InsertSection(0, section);
    TPar paragraph(&document);
    Load(paragraph, S().Text("a").Tag(TagType::SectionBreak, section->Handle()).Tag(TagType::ObjectEnd, 3));
    EXPECT_EQ(paragraph.GetSectionMark(), section);
    Load(paragraph, S().Text("a").Tag(TagType::SectionBreak, section->Handle()).Tag(CharSlot::Bold, 1));
    EXPECT_EQ(paragraph.GetSectionMark(), nullptr);  // only object tags are walked over
    Load(paragraph, S().Text("a").End());
    EXPECT_EQ(paragraph.GetSectionMark(), nullptr);
    // One flipped bit makes a handle that does not match the section's, so the lookup must give
    // null rather than the section.
    const std::uint32_t stale = section->Handle() ^ (1u << 20);
    Load(paragraph, S().Text("a").Tag(TagType::SectionBreak, stale));
    EXPECT_EQ(paragraph.GetSectionMark(), nullptr);
}

TEST(ParagraphState, SaveAndRestore) {
    TPar paragraph(nullptr);
    Load(paragraph, S().Text("abc").End());
    paragraph.flags |= ParFlag::LaidOut | ParFlag::Normalized;
    ParagraphState state;
    paragraph.SaveState(state);
    // Saving takes the laid-out flag off the paragraph itself; the saved state keeps it, and
    // restoring brings it back together with Normalized.
    EXPECT_FALSE(paragraph.flags & ParFlag::LaidOut);
    Load(paragraph, S().Text("temporary").End());
    paragraph.RestoreState(state);
    EXPECT_EQ(PlainOf(paragraph), std::string("abc\x02"));
    EXPECT_EQ(paragraph.flags & (ParFlag::LaidOut | ParFlag::Normalized), ParFlag::LaidOut | ParFlag::Normalized);
    // The wide copy must come from the restored stream, not from the text loaded in between.
    EXPECT_EQ(paragraph.WideText(), std::u16string(u"abc\u0002"));
}

TEST(ParagraphStreamHelpers, BuildingAndScanning) {
    TMemory buffer;
    buffer.AppendString("xy");
    AppendParagraphTag(buffer, TagType::Wide, 0x12345678);
    // Inserted between "x" and "y", so the bytes after offset 1 have to move up by a whole tag.
    InsertParagraphTag(buffer, 1, CharSlot::Bold, 1);
    EXPECT_EQ(std::string(buffer.View()), S().Text("x").Tag(CharSlot::Bold, 1).Text("y").Tag(TagType::Wide, 0x12345678).bytes);

    TMemory block;
    AppendCharAttrTags(block, DefaultCharFormat());
    // The default format is written out as 23 tags of equal size, so tag n starts at n * kTagSize.
    EXPECT_EQ(block.Size(), 23 * kTagSize);
    EXPECT_EQ(TagValueAt(block.Data(), 18 * kTagSize), 100u);  // horizontal scale slot
    block.Clear();
    AppendParagraphBreak(block, DefaultParFormat());
    // A paragraph break is the bytes 29 and 30 followed by the paragraph format, 42 bytes
    // together. The block parser's test below relies on this size.
    ASSERT_EQ(block.Size(), 42);
    EXPECT_EQ(block.Data()[0], 29);
    EXPECT_EQ(block.Data()[1], 30);

    const std::uint8_t text[] = {'a', 0x86, 0x88, 3, 'b', 0, 'c'};
    EXPECT_FALSE(ContainsLayoutBreak(text, 3));  // bytes of 128 and above are not breaks
    // The hard break is the byte 3 at index 3: a length of 4 includes it and a length of 3 does
    // not.
    EXPECT_TRUE(ContainsHardBreak(text, 4));
    EXPECT_FALSE(ContainsHardBreak(text, 3));
    // Stops at the zero at index 5. When no zero comes within the limit, as in the next check, the
    // limit itself is the result.
    EXPECT_EQ(GetBoundedStrLen(text, 7), 5);
    EXPECT_EQ(GetBoundedStrLen(text, 2), 2);
    EXPECT_TRUE(TagInSet(kZeroWidthTags, TagType::ObjectEnd));
    EXPECT_FALSE(TagInSet(kCharacterTags, 40));
}

}  // namespace

namespace {

// Reports font 4 alone as a symbol font.
int SymbolFont(std::int32_t font) { return font == 4 ? SYMBOL_CHARSET : 0; }

// Indexes count characters, not stream bytes. The fixture is needed for its object facts, which
// make tag value 3 a SYMBOL field.
TEST_F(ParagraphObjectsTest, SymbolCharIndexes) {
    SetFontCharsetLookup(SymbolFont);
    TPar plain(nullptr);
    Load(plain, S().Text("abc").End());
    EXPECT_TRUE(SymbolCharIndexes(plain).empty());

    TPar paragraph(nullptr);
    // "a", then "bc" in the symbol font, "d" back in font 0, then a SYMBOL field holding "e" in
    // which the font changes, and "f" after it in the font in force before the field.
    Load(paragraph, S().Text("a").Tag(CharSlot::Font, 4).Text("bc").Tag(CharSlot::Font, 0).Text("d")
                        .Tag(TagType::ObjectStart, 3).Tag(CharSlot::Font, 4).Text("e").Tag(TagType::ObjectEnd, 3)
                        .Text("f").End());
    // The characters a, b, c, d, e, f have indexes 0 to 5. "f" at 5 is missing because the end of
    // the field brings back font 0, undoing the font tag inside it.
    EXPECT_EQ(SymbolCharIndexes(paragraph), (std::vector<int>{1, 2, 4}));
    // The kept answer follows a change of the text.
    Load(paragraph, S().Text("ab").Tag(CharSlot::Font, 4).Text("c").Tag(CharSlot::Font, 0).Text("d").End());
    EXPECT_EQ(SymbolCharIndexes(paragraph), (std::vector<int>{2}));
    Load(paragraph, S().Text("abc").End());
    EXPECT_TRUE(SymbolCharIndexes(paragraph).empty());
    SetFontCharsetLookup(nullptr);
}

}  // namespace

namespace {

// A block is a row of paragraph streams. Each ends either with a full break that carries its
// format or, for the last one, with a single byte 29 and no format. Any damage must make the whole
// parse fail.
TEST(FormattedTextBlock, SplitsParagraphsAndRefusesDamage) {
    ParFormat centred = DefaultParFormat();
    SetParFormatAttr(centred, ParAttr::Alignment, 1);
    TMemory block;
    // A tag whose value holds the bytes 29 and 30 must not end the paragraph.
    const std::string first = S().Text("ab").Tag(CharSlot::Size, 0x1E1D).End().bytes;
    block.AppendString(first);
    AppendParagraphBreak(block, centred);
    block.AppendString("cd");
    block.AppendByte(29);
    std::vector<BlockParagraph> paragraphs;
    ASSERT_TRUE(ParseFormattedTextBlock(block.Data(), block.Size(), paragraphs));
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[0].streamLength, static_cast<int>(first.size()));
    EXPECT_TRUE(paragraphs[0].hasFormat);
    EXPECT_EQ(GetParFormatAttr(paragraphs[0].format, ParAttr::Alignment), 1);
    // The second stream begins right after the first and its 42-byte break. Its length of 2 leaves
    // out the closing 29.
    EXPECT_EQ(paragraphs[1].streamOffset, static_cast<int>(first.size()) + 42);
    EXPECT_EQ(paragraphs[1].streamLength, 2);
    EXPECT_FALSE(paragraphs[1].hasFormat);

    // The intact block serves as raw material: cut 20 bytes into the break it becomes the
    // truncated format, and with an "x" added it has text after its end.
    const std::string good(block.View());
    struct Bad {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"no end byte", "abc"},
        {"cut-off format", good.substr(0, first.size() + 20)},
        {"cut-off tag", std::string("ab\0\1\2", 5)},
        {"tag without its end byte", std::string("\0\1\2\0\0\0\0\x1D", 8)},
        {"control byte in text", std::string("a\x05\x1D", 3)},
        {"text after the last paragraph", good + "x"},
    };
    for (const Bad& row : bad) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(ParseFormattedTextBlock(reinterpret_cast<const std::uint8_t*>(row.bytes.data()),
                                             static_cast<int>(row.bytes.size()), paragraphs));
        // The list still held results from the successful parse, so a refusal has to empty it
        // rather than leave old or partial entries.
        EXPECT_TRUE(paragraphs.empty());
    }
    // An empty block is valid, even with a null pointer.
    EXPECT_TRUE(ParseFormattedTextBlock(nullptr, 0, paragraphs));
}

}  // namespace

namespace {

// The hooks receive no context argument, so they report through these variables.
int builtWidth = 0;
int releasedLines = 0;
// Stands in for the line builder. The address it adds is a mere placeholder, which is why
// ReleaseLine counts lines and frees nothing.
void BuildOneLine(TPar& paragraph, int width) {
    builtWidth = width;
    paragraph.Lines()->Add(&builtWidth);
}
void ReleaseLine(void*) { ++releasedLines; }

// The right indent of -300 widens the line in view mode 0, to 9360 + 300 = 9660. In modes 1 and 2
// the width stays at 9360.
TEST(ParagraphLayout, ReformatBuildsAndReleasesLines) {
    SetParagraphLineHooks(BuildOneLine, ReleaseLine);
    releasedLines = 0;
    TDoc document(true);
    TPar* paragraph = document.Paragraph(0);
    Load(*paragraph, S().Tag(CharSlot::Size, 24).Text("x").End());
    SetParFormatAttr(paragraph->format, ParAttr::RightIndent, -300);
    struct Row {
        std::uint8_t viewMode;
        int width;
    } rows[] = {{0, 9660}, {1, 9360}, {2, 9360}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.viewMode);
        document.viewMode = row.viewMode;
        paragraph->Reformat(true, 9360);
        EXPECT_EQ(builtWidth, row.width);
        EXPECT_EQ(paragraph->LineCount(), 1);
        EXPECT_TRUE(paragraph->IsLaidOut());
        EXPECT_EQ(model_test::StreamOf(*paragraph), S().Text("x").End().bytes);  // normalized first
    }
    // Three layouts built one line each, and the second and third first released the line before
    // them, giving two releases.
    EXPECT_EQ(releasedLines, 2);
    // With false no new lines are built: the remaining line is released, and both the laid-out and
    // normalised flags are cleared.
    paragraph->Reformat(false, 9360);
    EXPECT_EQ(paragraph->LineCount(), 0);
    EXPECT_EQ(paragraph->flags & (ParFlag::LaidOut | ParFlag::Normalized), 0);
    EXPECT_EQ(releasedLines, 3);
    SetParagraphLineHooks(nullptr, nullptr);
}

// Laying out a paragraph lets go again only the plain text the layout brought back: a text held
// before (by an edit in progress) stays held.
TEST(ParagraphLayout, ReformatLetsGoOnlyThePlainTextItBroughtBack) {
    // The hook checks that the plain text is available during layout, also when the paragraph was
    // released before.
    SetParagraphLineHooks(
        [](TPar& paragraph, int) { EXPECT_EQ(paragraph.PlainText().View(), std::string_view("xy\x02")); }, nullptr);
    TPar paragraph(nullptr);
    Load(paragraph, S().Text("xy").End());
    paragraph.Reformat(true, 9360);
    EXPECT_FALSE(paragraph.PlainTextReleased());
    // From here on the layout itself has to bring the text back, so it must also let it go once
    // the hook has run.
    ASSERT_TRUE(paragraph.ReleasePlainText());
    paragraph.Reformat(true, 9360);
    EXPECT_TRUE(paragraph.PlainTextReleased());
    EXPECT_EQ(paragraph.Length(), 3);
    SetParagraphLineHooks(nullptr, nullptr);
}

}  // namespace
