/*
 * Reads small RTF documents and checks the objects they leave: notes, bookmarks, fields, pictures
 * and shapes. Each test looks at the result from two sides, the field objects collected during
 * reading and the tags left in the paragraph streams, since the two must agree. Streams are
 * compared as rendered text, in which the pair <29> and <30> brackets an object's content and <28>
 * stands for an inline picture. Later tests feed damaged, endlessly nested or very numerous
 * objects to check that reading stays within its limits.
 */
#include "files/RtfObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/graphics/Png.h"
#include "framework/Streams.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "EmfBytes.h"
#include "PictureFixtures.h"
#include "platform/Gdi.h"
#include "platform/Metafile.h"
#include "platform/testing/Testing.h"

using namespace files;
using namespace model;
using picture_fixtures::Hex;
using picture_fixtures::PngBytes;

namespace {

// The object pointers are plain ones, so keep this struct, and with it the document, alive while
// they are used.
struct LoadedObjects {
    std::unique_ptr<TDoc> doc = std::make_unique<TDoc>(true);
    bool ok = false;
    std::vector<TField*> objects;  // in reading order, owned by the document
};

// The input goes in with its size, so raw picture data with zero bytes inside is read whole. A
// failed read still returns what was built; a test that needs success checks ok itself.
LoadedObjects ReadObjects(const std::string& rtf) {
    LoadedObjects result;
    OpenContext open(*result.doc, rtf.data(), rtf.size());
    result.ok = ReadRtf(open);
    for (const auto& object : open.objects)
        result.objects.push_back(object.get());
    return result;
}

// Turns a paragraph's stream into text that can be compared, with tags as <type> or <type:value>
// and other items copied byte for byte. For example, a bookmarked x followed by y gives
// "<29>x<30>y".
std::string RenderObjects(const TPar& par) {
    const std::uint8_t* s = par.Stream().Data();
    const int size = par.Stream().Size();
    std::string out;
    for (int at = 0; at < size;) {
        const int n = StreamItemLength(s, at, size);
        // A tag needs both signs, a zero first byte and the full tag size.
        if (s[at] == 0 && n == kTagSize) {
            const int type = TagTypeAt(s, at);
            // Object handles differ between runs: only the tag type shows.
            out += type >= TagType::Shape ? "<" + std::to_string(type) + ">"
                                          : "<" + std::to_string(type) + ":" + std::to_string(TagValueAt(s, at)) + ">";
        } else {
            out.append(reinterpret_cast<const char*>(s + at), static_cast<std::size_t>(n));
        }
        // Moving by whole items keeps the bytes inside a tag from being taken for the start of
        // another item.
        at += n;
    }
    return out;
}

// Finds the first inline shape by the handle in its tag, or returns null when the paragraph has no
// shape tag. Floating shapes are not found this way, as their anchors leave only the <29><30>
// pair.
TShape* InlineShape(const TPar& par) {
    const std::uint8_t* s = par.Stream().Data();
    for (int at = 0; at < par.Stream().Size(); at += StreamItemLength(s, at, par.Stream().Size()))
        if (s[at] == 0 && TagTypeAt(s, at) == TagType::Shape)
            return LookupModelObjectAs<TShape>(TagValueAt(s, at), ModelObjectKind::Shape);
    return nullptr;
}

}  // namespace

TEST(RtfObjects, NotesGoToTheirStoriesAndTheMarkRefersToTheBody) {
    // The two inputs differ only in \ftnalt, which moves the note from the footnotes to the
    // endnotes.
    const struct { const char* rtf; int story; int other; } cases[] = {
        {"{\\rtf1 a\\chftn{\\footnote\\chftn  note}b}", Story::Footnotes, Story::Endnotes},
        {"{\\rtf1 a\\chftn{\\footnote\\ftnalt\\chftn  note}b}", Story::Endnotes, Story::Footnotes},
    };
    for (const auto& c : cases) {
        const LoadedObjects l = ReadObjects(c.rtf);
        ASSERT_TRUE(l.ok);
        TDoc& doc = *l.doc;
        EXPECT_EQ(doc.StoryCount(c.story), 1) << c.rtf;
        EXPECT_EQ(doc.StoryCount(c.other), 0) << c.rtf;
        const TPar& body = *doc.Paragraph(doc.GetStoryStart(c.story));
        // Of the two spaces after \chftn the first ends the control word and the second is text,
        // hence the space before "note". The mark reads as \x10 in the note and in the main text
        // alike.
        EXPECT_EQ(std::string(body.PlainText().View()), "\x10 note\x02");
        // The main text keeps one paragraph: the note's paragraph end stays in the note.
        EXPECT_EQ(std::string(doc.Paragraph(0)->PlainText().View()), "a\x10" "b");
        // One note makes two objects, the reference first and then the body. They point at each
        // other, so either can be reached from its partner.
        ASSERT_EQ(l.objects.size(), 2u);
        const TField& reference = *l.objects[0];
        EXPECT_EQ(reference.kind, FieldKind::NoteReference);
        EXPECT_EQ(reference.flags & FieldFlag::AutoNumber, FieldFlag::AutoNumber);
        ASSERT_NE(reference.linked, nullptr);
        EXPECT_EQ(reference.linked->kind, FieldKind::NoteBody);
        EXPECT_EQ(reference.linked->linked, &reference);
        EXPECT_EQ(reference.linked->endnote, c.story == Story::Endnotes ? 1 : 0);
    }
    // A note without its own mark gets the automatic number; a note inside a note is dropped.
    const LoadedObjects nested = ReadObjects("{\\rtf1 {\\footnote x{\\footnote y}}}");
    // The x went into the footnote, so the main text holds just the mark.
    EXPECT_EQ(std::string(nested.doc->Paragraph(0)->PlainText().View()), "\x10");
    EXPECT_EQ(nested.doc->StoryCount(Story::Footnotes), 1);
}

TEST(RtfObjects, BookmarksBracketTheirTextAndTheFirstOfANameWins) {
    const LoadedObjects l = ReadObjects("{\\rtf1 {\\*\\bkmkstart a}x{\\*\\bkmkend a}y{\\*\\bkmkstart a}z{\\*\\bkmkend a}}");
    // The second bookmark named a leaves no object and no tags; its z stays as ordinary text.
    ASSERT_EQ(l.objects.size(), 1u);
    EXPECT_EQ(l.objects[0]->kind, FieldKind::Bookmark);
    EXPECT_EQ(l.objects[0]->instruction, u"a");
    EXPECT_EQ(RenderObjects(*l.doc->Paragraph(0)), "<29>x<30>yz");
    // An end in an empty paragraph after a paragraph end closes in the paragraph before.
    const LoadedObjects across = ReadObjects("{\\rtf1 {\\*\\bkmkstart b}x\\par {\\*\\bkmkend b}y}");
    // The end tag lands behind the paragraph end <23:2>, so the bookmark covers that mark and the
    // next paragraph carries no tag.
    EXPECT_EQ(RenderObjects(*across.doc->Paragraph(0)), "<29>x<23:2><30>");
    EXPECT_EQ(RenderObjects(*across.doc->Paragraph(1)), "y");
}

// A header or footer keeps the bookmarks it holds; they begin and end inside its story.
TEST(RtfObjects, BookmarksInHeadersStayInTheirStory) {
    const struct {
        const char* rtf;
        const char* main;    // the main text's first paragraph
        // The outermost <29> and <30> enclose the story itself and are there even when the header
        // holds no bookmark, as in the second case. A bookmark inside adds its own pair within
        // them.
        const char* header;  // the header story's first paragraph
    } cases[] = {
        {"{\\rtf1 {\\header {\\*\\bkmkstart h}head{\\*\\bkmkend h}\\par}body\\par}", "body<23:2>",
         "<29><29>head<30><23:2><30>"},
        // The end of a main-text bookmark inside a header leaves it open; the main text ends it.
        {"{\\rtf1 {\\*\\bkmkstart m}a{\\header {\\*\\bkmkend m}head\\par}b{\\*\\bkmkend m}\\par}",
         "<29>ab<30><23:2>", "<29>head<23:2><30>"},
        // A bookmark the story does not end ends with the story.
        {"{\\rtf1 {\\footer foot{\\*\\bkmkstart open}\\par}body\\par}", "body<23:2>", "<29>foot<29><23:2><30><30>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        const LoadedObjects l = ReadObjects(c.rtf);
        ASSERT_TRUE(l.ok);
        TDoc& doc = *l.doc;
        ASSERT_EQ(doc.StoryCount(Story::HeadersFooters), 1);
        EXPECT_EQ(RenderObjects(*doc.Paragraph(0)), c.main);
        EXPECT_EQ(RenderObjects(*doc.Paragraph(doc.GetStoryStart(Story::HeadersFooters))), c.header);
        // Counting by kind leaves out objects that are not bookmarks, so the pair around the story
        // does not disturb the result.
        EXPECT_EQ(std::count_if(l.objects.begin(), l.objects.end(),
                                [](const TField* o) { return o->kind == FieldKind::Bookmark; }),
                  1);
    }
}

TEST(RtfObjects, FieldsKeepResultsOrGetOneByCode) {
    // An empty or absent result is filled in according to the code: PAGE gets a question mark, and
    // SYMBOL gets its character. SYMBOL 183 fits in one byte, \xB7; 9 becomes a space; 8364 is too
    // large for a byte and becomes a tag that carries the number. The field name is found despite
    // lower case and extra spaces.
    const struct { const char* rtf; const char* stream; int code; } cases[] = {
        {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}}", "<29>link<30>", 88},
        {"{\\rtf1 {\\field{\\*\\fldinst  page }{\\fldrslt }}}", "<29>?<30>", 33},
        {"{\\rtf1 {\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}{\\fldrslt }}}", "<29>\xB7<30>", 57},
        {"{\\rtf1 {\\field{\\*\\fldinst SYMBOL 9 }}}", "<29> <30>", 57},
        {"{\\rtf1 {\\field{\\*\\fldinst SYMBOL 8364}}}", "<29><24:8364><30>", 57},
    };
    for (const auto& c : cases) {
        const LoadedObjects l = ReadObjects(c.rtf);
        ASSERT_EQ(l.objects.size(), 1u) << c.rtf;
        EXPECT_EQ(l.objects[0]->fieldCode, c.code) << c.rtf;
        EXPECT_EQ(RenderObjects(*l.doc->Paragraph(0)), c.stream) << c.rtf;
    }
    // PRIVATE fields and a HYPERLINK without result or picture go; unknown names keep the result.
    for (const char* gone : {"{\\rtf1 {\\field{\\*\\fldinst PRIVATE x}{\\fldrslt }}}",
                             "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt }}}",
                             "{\\rtf1 {\\field{\\*\\fldinst NOSUCHFIELD}{\\fldrslt kept}}}"}) {
        const LoadedObjects l = ReadObjects(gone);
        EXPECT_TRUE(l.objects.empty()) << gone;
        EXPECT_EQ(RenderObjects(*l.doc->Paragraph(0)).find("<29>"), std::string::npos) << gone;
    }
    // A HYPERLINK without result takes the picture right before it, unless another has it.
    const std::string png = Hex(PngBytes(1, 1));
    // Used twice in a row below: the first link wraps the picture, and the second finds it already
    // taken and disappears. That is why one object and one pair of tags remain.
    const std::string hyperlink = "{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt }}";
    const LoadedObjects picture = ReadObjects("{\\rtf1 {\\pict\\pngblip " + png + "}" + hyperlink + hyperlink + "}");
    EXPECT_EQ(RenderObjects(*picture.doc->Paragraph(0)), "<29><28><30>");
    EXPECT_EQ(picture.objects.size(), 1u);

    // An INCLUDEPICTURE without result shows an inch-square placeholder picture.
    const LoadedObjects link = ReadObjects("{\\rtf1 {\\field{\\*\\fldinst INCLUDEPICTURE \"http://h/p.png\"}{\\fldrslt }}}");
    EXPECT_EQ(RenderObjects(*link.doc->Paragraph(0)), "<29><28><30>");
    TShape* placeholder = InlineShape(*link.doc->Paragraph(0));
    ASSERT_NE(placeholder, nullptr);
    // Sizes are in twips, 1440 to the inch.
    EXPECT_EQ(placeholder->Props().naturalWidth, 1440);
}

TEST(RtfObjects, IndexEntriesBecomeXeFields) {
    const LoadedObjects l = ReadObjects("{\\rtf1 x{\\xe\\bxe {\\v Main\\:Sub}{\\txe see \"y\"}}}");
    ASSERT_EQ(l.objects.size(), 1u);
    EXPECT_EQ(l.objects[0]->fieldCode, FieldCode::IndexEntry);
    // \bxe turns into the \b switch and \txe into \t with its text in quotes, where inner quotes
    // get a backslash. The escaped colon becomes a plain one between entry and subentry, and the
    // hidden-text formatting \v leaves no trace.
    EXPECT_EQ(l.objects[0]->instruction, u"XE \"Main:Sub\" \\t \"see \\\"y\\\"\" \\b");
    // The entry's words live only in the instruction, so the text shows an empty pair of tags.
    EXPECT_EQ(RenderObjects(*l.doc->Paragraph(0)), "x<29><30>");
}

TEST(RtfObjects, PicturesTakeTheirSizeFromTheDataWhenNoneIsGiven) {
    const std::string png = Hex(PngBytes(4, 2));
    // Without a goal size a pixel counts as 15 twips, so 4 by 2 pixels give 60 by 30. A goal of 0
    // is treated as not given, whereas 600 by 300 is kept. Line breaks between the hex digits do
    // not matter. A width of -1 marks the metafile, for which only the kind and a positive width
    // are checked.
    const struct { std::string rtf; int width, height; } cases[] = {
        {"{\\rtf1 {\\pict\\pngblip\\picwgoal0\\pichgoal0 " + png + "}}", 60, 30},
        {"{\\rtf1 {\\pict\\pngblip\\picw4\\pich2\\picwgoal600\\pichgoal300 " + png + "}}", 600, 300},
        {"{\\rtf1 {\\pict\\pngblip\r\n" + png.substr(0, 20) + "\r\n" + png.substr(20) + "}}", 60, 30},
        {"{\\rtf1 {\\pict\\emfblip " + Hex(picture_fixtures::EmfBytes()) + "}}", -1, -1},
    };
    for (const auto& c : cases) {
        const LoadedObjects l = ReadObjects(c.rtf);
        TShape* shape = InlineShape(*l.doc->Paragraph(0));
        ASSERT_NE(shape, nullptr) << c.rtf.substr(0, 40);
        // An inline picture reads as the single character \x0A in plain text.
        EXPECT_EQ(std::string(l.doc->Paragraph(0)->PlainText().View()), "\x0A");
        EXPECT_EQ(l.doc->shapes.Count(), 1);
        if (c.width < 0) {
            EXPECT_EQ(shape->Picture().Kind(), GraphicKind::Metafile);
            EXPECT_GT(shape->Props().naturalWidth, 0);
            continue;
        }
        EXPECT_EQ(shape->Props().naturalWidth, c.width);
        EXPECT_EQ(shape->Props().naturalHeight, c.height);
    }
}

TEST(RtfObjects, DamagedPictureDataDropsThePictureOnly) {
    const std::string png = Hex(PngBytes(2, 2));
    // The same picture as raw bytes, for the \bin cases, which do not use hex digits.
    const std::string raw = PngBytes(2, 2);
    // Each input has one fault and an x after the picture, which shows that reading goes on behind
    // it. The bad digits go in after 10 digits, an even number, so the pairs that follow stay
    // aligned. Cutting at 60 digits leaves 30 bytes, less than the 33 that a PNG signature and
    // header chunk take.
    const std::string cases[] = {
        "{\\rtf1 {\\pict\\pngblip " + png + "a}x}",                    // odd number of digits
        "{\\rtf1 {\\pict\\pngblip " + png.substr(0, 10) + "zz" + png.substr(10) + "}x}",  // bad digits
        "{\\rtf1 {\\pict " + png + "}x}",                               // no format
        "{\\rtf1 {\\pict\\pngblip }x}",                                 // no data
        "{\\rtf1 {\\pict\\jpegblip ffd8ff00112233}x}",                  // refused by the decoder
        "{\\rtf1 {\\pict\\pngblip " + png.substr(0, 60) + "}x}",        // cut short
        "{\\rtf1 {\\pict\\pngblip\\bin-5 " + raw + "}x}",               // negative count
    };
    for (const std::string& rtf : cases) {
        const LoadedObjects l = ReadObjects(rtf);
        // A dropped picture must vanish from the stream, from the document's shape list and from
        // the plain text, so all three are checked.
        EXPECT_EQ(InlineShape(*l.doc->Paragraph(0)), nullptr) << rtf.substr(0, 50);
        EXPECT_EQ(l.doc->shapes.Count(), 0) << rtf.substr(0, 50);
        EXPECT_EQ(std::string(l.doc->Paragraph(0)->PlainText().View()), "x") << rtf.substr(0, 50);
    }
    // Raw data of the right count is a picture; a count beyond the input reads nothing past it.
    const LoadedObjects exact = ReadObjects("{\\rtf1 {\\pict\\pngblip\\bin" + std::to_string(raw.size()) + " " + raw + "}x}");
    // The size passed to \bin is the exact byte count, so the closing brace right after the data
    // is still read as RTF.
    EXPECT_NE(InlineShape(*exact.doc->Paragraph(0)), nullptr);
    const LoadedObjects beyond = ReadObjects("{\\rtf1 {\\pict\\pngblip\\bin2000000000 " + raw + "}}");
    EXPECT_EQ(beyond.doc->shapes.Count(), 0);
}

TEST(RtfObjects, ShapesSurviveOnlyAsPictureFrames) {
    const std::string png = Hex(PngBytes(3, 3));
    // A floating picture frame: shape type 75, a rectangle, a wrap mode and a picture in the pib
    // property. In the wrap polygon the 2 is the number of points, and the pairs after it are the
    // points themselves.
    const std::string frame = "{\\rtf1 a{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright400\\shpbottom500\\shpwr3"
                              "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fBehindDocument}{\\sv 1}}"
                              "{\\sp{\\sn pWrapPolygonVertices}{\\sv 8;2;(0,0);(-5,21600)}}"
                              "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png + "}}}}}b}";
    const LoadedObjects l = ReadObjects(frame);
    ASSERT_EQ(l.doc->shapes.Count(), 1);
    // The shape list keeps handles as signed integers, hence the cast before the lookup.
    auto* shape = LookupModelObjectAs<TShape>(static_cast<std::uint32_t>(l.doc->shapes.GetInt(0)), ModelObjectKind::Shape);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Props().rect.left, 100);
    EXPECT_EQ(shape->Props().rect.bottom, 500);
    EXPECT_EQ(shape->Props().wrapMode, 3);
    EXPECT_EQ(shape->Props().GetProp(spBehindDocument), 1);
    ASSERT_EQ(shape->Props().wrapPolygon.size(), 2u);
    EXPECT_EQ(shape->Props().wrapPolygon[1].x, -5);
    ASSERT_EQ(l.objects.size(), 1u);
    EXPECT_EQ(l.objects[0]->kind, FieldKind::ShapeAnchor);
    // The anchor names the shape by handle. The stream below has nothing between <29> and <30>, so
    // this field is the link from the text to the frame.
    EXPECT_EQ(l.objects[0]->shape, shape->Handle());
    EXPECT_EQ(RenderObjects(*l.doc->Paragraph(0)), "a<29><30>b");

    // Inside the result of a SHAPE field the frame is inline and other pictures stand aside.
    const std::string shapeField = "{\\rtf1 {\\field{\\*\\fldinst SHAPE}{\\fldrslt " + frame.substr(8, frame.size() - 10) +
                                   "{\\pict\\pngblip " + png + "}}}}";
    // The substr call strips "{\rtf1 a" (8 characters) from the front and "b}" (2) from the end,
    // which leaves just the \shp group to nest in the field result.
    const LoadedObjects inlined = ReadObjects(shapeField);
    ASSERT_EQ(inlined.doc->shapes.Count(), 1);
    TShape* inlineFrame = InlineShape(*inlined.doc->Paragraph(0));
    ASSERT_NE(inlineFrame, nullptr);
    // The frame asks for \shpwr3, but its place in the SHAPE field overrides that.
    EXPECT_EQ(inlineFrame->Props().wrapMode, wmInline);

    // Another shape type leaves nothing; a text box's text stays as text.
    const LoadedObjects box = ReadObjects("{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}"
                            "{\\shptxt inside\\par}}}b}");
    EXPECT_EQ(box.doc->shapes.Count(), 0);
    EXPECT_TRUE(box.objects.empty());
    // The box text joins the paragraph around the shape, and its \par ends that paragraph, so b
    // begins the next one.
    EXPECT_EQ(std::string(box.doc->Paragraph(0)->PlainText().View()), "ainside\x02");
    EXPECT_EQ(std::string(box.doc->Paragraph(1)->PlainText().View()), "b");
    // Shape type 75 alone is not enough: with no picture in it the frame is dropped too.
    const LoadedObjects noPicture = ReadObjects("{\\rtf1 {\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 75}}}}}");
    EXPECT_EQ(noPicture.doc->shapes.Count(), 0);
}

TEST(RtfObjects, UnicodePairsReadTheWideGroup) {
    const LoadedObjects l = ReadObjects("{\\rtf1 {\\upr{x}{\\*\\ud{\\u8364?}}}y}");
    EXPECT_EQ(RenderObjects(*l.doc->Paragraph(0)), "\x80y");
}

// The stand-in text for readers without nested tables is passed over; a longer word that only
// starts the same way is not.
TEST(RtfObjects, NestedTableStandInsArePassedOver) {
    const LoadedObjects l = ReadObjects("{\\rtf1 a{\\nonesttables b\\par}c{\\nonesttablesx d}{\\nonesttables}}");
    // The \par inside the skipped group must not act either, or c and d would land in a second
    // paragraph.
    EXPECT_EQ(RenderObjects(*l.doc->Paragraph(0)), "acd");
}

TEST(RtfObjects, ShapePropertyNamesIgnoreCase) {
    // A known name gives its number whatever the case of its letters; an unknown spelling gives
    // -1.
    EXPECT_EQ(FindRtfShapeProperty("SHAPETYPE"), 1);
    EXPECT_EQ(FindRtfShapeProperty("pwrappolygonvertices"), 899);
    EXPECT_EQ(FindRtfShapeProperty("fillColour"), -1);
}

TEST(RtfObjects, ManyObjectsReadInBoundedTime) {
    std::string rtf = "{\\rtf1 ";
    // These bookmarks close at once, so they never count against the limit on open objects, and
    // all 60000 must survive.
    for (int i = 0; i < 60000; ++i)
        rtf += "{\\*\\bkmkstart b" + std::to_string(i) + "}x{\\*\\bkmkend b" + std::to_string(i) + "}";
    for (int i = 0; i < 20000; ++i)  // never ended: only the first few thousand are started
        rtf += "{\\*\\bkmkstart open" + std::to_string(i) + "}";
    // The ends come only after all the starts, so 20000 bookmarks would be open together. Those
    // beyond kMaxRtfOpenObjects are refused, and their ends must pass without effect.
    for (int i = 0; i < 20000; ++i)
        rtf += "{\\*\\bkmkend open" + std::to_string(i) + "}";
    // A steady clock cannot jump when the system time is changed.
    const auto started = std::chrono::steady_clock::now();
    const LoadedObjects l = ReadObjects(rtf);
    // Only a runaway fails here: a busy two-core machine takes over ten seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
    EXPECT_EQ(l.objects.size(), 60000u + kMaxRtfOpenObjects);

    // Notes in one paragraph are bounded likewise.
    std::string notes = "{\\rtf1 ";
    // Three times the limit goes into one paragraph, so the count must stop exactly at the bound.
    for (int i = 0; i < 3 * kMaxRtfNotesPerParagraph; ++i)
        notes += "\\chftn{\\footnote n}";
    const LoadedObjects many = ReadObjects(notes);
    EXPECT_EQ(many.doc->StoryCount(Story::Footnotes), kMaxRtfNotesPerParagraph);
}

TEST(RtfObjects, ObjectsNestedWithoutEndAreBounded) {
    std::string rtf = "{\\rtf1 ";
    // Each field opens inside the result of the one before, and no brace is ever closed, so
    // nesting reaches 3000 unless the reader stops it.
    for (int i = 0; i < 3000; ++i)
        rtf += "{\\field{\\*\\fldinst PAGE}{\\fldrslt ";
    const LoadedObjects l = ReadObjects(rtf);
    // Whether reading reports success is left open here; the document must merely keep a paragraph
    // and hold no more objects than the nesting limit.
    EXPECT_GE(l.doc->ParagraphCount(), 1);
    EXPECT_LE(l.objects.size(), static_cast<std::size_t>(kMaxRtfObjectNesting));
}

TEST(RtfObjects, ABinWithoutCountBeforeHexDataReadsThePicture) {
    // The sample file may be absent, in which case the test is skipped rather than failed.
    const std::string path = testing_support::CorpusPath("bad/pandoc/image.rtf");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no corpus at " << path;
    const LoadedObjects l = ReadObjects(testing_support::ReadFile(path));
    ASSERT_EQ(l.doc->shapes.Count(), 1);
    auto* shape = LookupModelObjectAs<TShape>(static_cast<std::uint32_t>(l.doc->shapes.GetInt(0)), ModelObjectKind::Shape);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Picture().Kind(), GraphicKind::Jpeg);
    // 2880 twips are two inches.
    EXPECT_EQ(shape->Props().naturalWidth, 2880);
}

TEST(RtfObjects, PictureDataReadsAcrossTheInputWindow) {
    // A noisy picture: its hexadecimal data spans several refills of the 64 KiB window.
    TPNGImage image;
    image.SetPixelFormat(pf24bit);
    image.SetSize(200, 200);
    // The fixed seed gives the same noise on each run. Noise hardly compresses, so the 120000
    // bytes of pixels (200 rows of 600) stay large as a PNG.
    std::uint32_t seed = 12345;
    for (int row = 0; row < 200; ++row) {
        auto* pixels = static_cast<std::uint8_t*>(image.GetScanLine(row));
        for (int i = 0; i < 600; ++i, seed = seed * 1103515245u + 12345u)
            pixels[i] = static_cast<std::uint8_t>(seed >> 16);
    }
    TMemoryStream stream;
    image.SaveToStream(stream);
    const std::string png(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    // Guards the purpose of the test: a smaller picture might not outgrow the window. As hex the
    // data takes twice this size, over 131072 characters.
    ASSERT_GT(png.size(), 65536u);
    const std::string rtf = "{\\rtf1 a{\\pict\\pngblip\\picwgoal0 " + Hex(png) + "}b}";
    TDoc doc(true);
    std::size_t at = 0;
    // Hands out at most 999 bytes per call and 0 at the end of the input. As 999 is odd, pieces
    // can end between the two digits of a pair. The lambda holds references to rtf and at, so both
    // must outlive the context.
    OpenContext open(doc, [&](std::uint8_t* out, int n) {
        const int step = static_cast<int>(std::min<std::size_t>({static_cast<std::size_t>(n), 999, rtf.size() - at}));
        std::memcpy(out, rtf.data() + at, static_cast<std::size_t>(step));
        at += static_cast<std::size_t>(step);
        return step;
    });
    ASSERT_TRUE(ReadRtf(open));
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \x0A escape.
    EXPECT_EQ(std::string(doc.Paragraph(0)->PlainText().View()), "a\x0A" "b");
    TShape* shape = InlineShape(*doc.Paragraph(0));
    ASSERT_NE(shape, nullptr);
    // 200 pixels at 15 twips each, as \picwgoal0 gives no size. A picture cut short or misread on
    // the way would not have decoded to this width.
    EXPECT_EQ(shape->Props().naturalWidth, 3000);
}
