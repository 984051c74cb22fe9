/*
 * Checks TDoc as the owner of paragraphs, sections, objects and pages, along with its switch
 * stack, unit conversion, stories and file names. The later tests follow a formatted-text block
 * from one document to another: AppendParagraphsToBlock writes it, TakeBlockObjects gives the
 * target its own objects and rewrites the handles in the block, and after that the paragraphs are
 * inserted. Host services, page releaser and object transfers are hooks shared by the process and
 * are reset by the tests that set them. The registry of live objects is shared too, so counts are
 * compared with a value taken at the start.
 */
#include <gtest/gtest.h>

#include "StreamBuilder.h"
#include "framework/graphics/Graphics.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "model/Styles.h"
#include "model/Tables.h"

namespace {

using namespace model;

TEST(Document, HiddenDocumentAtCreation) {
    TDoc document(true);
    EXPECT_EQ(document.ParagraphCount(), 1);
    EXPECT_EQ(document.StoryCount(Story::Main), 1);
    EXPECT_TRUE(ParFormatsEqual(document.Paragraph(0)->format, DefaultParFormat()));
    EXPECT_EQ(document.SectionCount(), 1);
    EXPECT_EQ(document.window, nullptr);
    // The element type is spelled out because the list mixes named switches with the plain number
    // 127, and a deduced list needs one type for all its elements.
    for (int on : std::initializer_list<int>{DocSwitch::Hidden, DocSwitch::SectionRangesStale, DocSwitch::SectionColumnsStale,
                   DocSwitch::FieldIndexStale, 127, DocSwitch::NoWindowUpdates})
        EXPECT_TRUE(document.Switch(on)) << on;
    // Constructing is off again once the constructor has returned, and a hidden document has no
    // window.
    for (int off : {DocSwitch::Constructing, DocSwitch::WindowExists})
        EXPECT_FALSE(document.Switch(off)) << off;
    EXPECT_EQ(document.SwitchStackCapacity(), 32);
    EXPECT_EQ(document.Zoom(), 100);
    EXPECT_EQ(document.textEncoding, 1);
    EXPECT_EQ(document.footnoteReferenceFormat[CharSlot::VertAlign], 1);
    // kMixed means that the format says nothing about bold, so a footnote reference takes its
    // vertical alignment from here but not its weight.
    EXPECT_EQ(document.footnoteReferenceFormat[CharSlot::Bold], kMixed);
    EXPECT_EQ(document.postActions[0].firstPage, kNoPage);
    TDoc next(true);
    // Serial numbers count up with every document created, so no other document may be made
    // between these two.
    EXPECT_EQ(next.serialNumber, document.serialNumber + 1);
}

TEST(Document, ParagraphStyleFromTheDocumentList) {
    TDoc document(true);
    ASSERT_NE(document.styleList, nullptr);
    EXPECT_EQ(document.styleList->Document(), &document);
    TPar* paragraph = document.Paragraph(0);
    EXPECT_EQ(paragraph->GetStyle(), nullptr);  // empty list: index 0 names nothing
    // Two styles are added so that index 1 names the second and cannot be confused with the
    // default index 0.
    document.styleList->Add(std::make_unique<TStyle>(document.styleList));
    document.styleList->Add(std::make_unique<TStyle>(document.styleList));
    SetParFormatAttr(paragraph->format, ParAttr::Style, 1);
    EXPECT_EQ(paragraph->GetStyle(), &(*document.styleList)[1]);
    // A paragraph holds its style as an index into the list, and -1 stands for no style.
    SetParFormatAttr(paragraph->format, ParAttr::Style, -1);
    EXPECT_EQ(paragraph->GetStyle(), nullptr);
}

// A host that counts the calls a document makes. The address of its window member serves as the
// window pointer, which the document just carries around and hands back.
class RecordingServices : public DocumentServices {
public:
    int created = 0, released = 0, modifiedCalls = 0, destroyed = 0;
    bool freedNow = false;
    int window = 0;
    void* CreateDocumentWindow(TDoc&) override {
        ++created;
        return &window;
    }
    void ReleaseDocumentWindow(TDoc&, void* w, bool freeNow) override {
        // Adds 1 only if the pointer handed back is the one given out, so a wrong window leaves
        // the count at 0.
        released += w == &window;
        freedNow = freeNow;
    }
    void ModifiedChanged(TDoc&) override { ++modifiedCalls; }
    void DocumentDestroyed(TDoc&) override { ++destroyed; }
    std::u16string UserFilesFolder() override { return u"/home/u/Documents"; }
};

TEST(Document, WindowAndHostCalls) {
    RecordingServices host;
    // The host is declared before the documents and outlives them, since their destructors still
    // call it.
    SetDocumentServices(&host);
    {
        TDoc document(false);
        EXPECT_EQ(host.created, 1);
        EXPECT_TRUE(document.Switch(DocSwitch::WindowExists));
        EXPECT_FALSE(document.Switch(DocSwitch::NoWindowUpdates));
        document.SetModified(true);
        // Setting the same state twice reaches the host once: ModifiedChanged reports changes, not
        // calls.
        document.SetModified(true);
        EXPECT_EQ(host.modifiedCalls, 1);
        EXPECT_TRUE(document.IsModifiedOrUntitled());
        // Read when the document is destroyed; it arrives at the host as freeNow.
        document.SetSwitch(DocSwitch::FreeWindowAtOnce, true);
    }
    EXPECT_EQ(host.released, 1);
    EXPECT_TRUE(host.freedNow);
    EXPECT_EQ(host.destroyed, 1);
    { TDoc hidden(true); }
    // The hidden document neither asked for a window nor gave one back, so both counts stay at 1.
    EXPECT_EQ(host.created, 1);
    EXPECT_EQ(host.released, 1);
    SetDocumentServices(nullptr);
}

TEST(Document, SectionHandlesDieWithTheDocument) {
    // Objects made elsewhere may be registered already, so the test compares with this number and
    // not with zero.
    const int before = LiveModelObjectCount();
    std::uint32_t handle;
    {
        TDoc document(true);
        handle = document.Section(0)->Handle();
        EXPECT_EQ(LookupModelObject(handle, ModelObjectKind::Section), document.Section(0));
        // A live handle still fails if the wrong kind is asked for, which keeps a section from
        // being used as a shape.
        EXPECT_EQ(LookupModelObject(handle, ModelObjectKind::Shape), nullptr);
        EXPECT_LT(handle, 0x80000000u);
    }
    EXPECT_EQ(LookupModelObject(handle, ModelObjectKind::Section), nullptr);
    EXPECT_EQ(LiveModelObjectCount(), before);
}

TEST(Document, ObjectsAdoptedByTheDocumentDieWithItUnlessReleased) {
    std::uint32_t kept, released;
    // Declared outside the block so that the released field outlives the document.
    std::unique_ptr<TField> back;
    {
        TDoc document(true);
        auto a = std::make_unique<TField>();
        auto b = std::make_unique<TField>();
        // Kept as a plain pointer because b is empty once it has been moved into the document.
        TField* second = b.get();
        kept = a->Handle();
        released = b->Handle();
        document.AdoptObject(std::move(a));
        document.AdoptObject(std::move(b));
        TField stranger;
        // An object that was not adopted is refused with an empty pointer; handing out an owner
        // for this stack object would end in a wrong delete.
        EXPECT_EQ(document.ReleaseObject(&stranger), nullptr);
        back = document.ReleaseObject(second);
        EXPECT_EQ(back.get(), second);
        EXPECT_EQ(document.ReleaseObject(second), nullptr);  // no longer the document's
    }
    EXPECT_EQ(FieldFromHandle(kept), nullptr);
    // The handle of the released field still works after the document is gone, because ownership
    // moved to back, while the field that stayed was deleted.
    EXPECT_EQ(FieldFromHandle(released), back.get());
}

TEST(Document, SwitchStack) {
    TDoc document(true);
    EXPECT_FALSE(document.Switch(39));
    // Each push saves the current value before setting the switch. The first pop therefore
    // restores the true seen by the second push, and the next one restores the false from before.
    document.PushFlag(39);
    document.PushFlag(39);
    document.PopFlag();
    EXPECT_TRUE(document.Switch(39));
    document.PopFlag();
    EXPECT_FALSE(document.Switch(39));

    document.SetSwitch(11, true);
    document.PushFlagCleared(11);
    EXPECT_FALSE(document.Switch(11));
    // Sixteen pushes on top of the one for switch 11 make a depth of 17, and by then the stack has
    // grown from its starting capacity of 32 to 64.
    for (int i = 0; i < 16; ++i)
        document.PushFlag(100 + i);
    EXPECT_EQ(document.SwitchStackCapacity(), 64);
    EXPECT_EQ(document.SwitchStackDepth(), 17);
    // Takes off exactly the sixteen from the loop; the entry for switch 11 is left for the single
    // pop below, which brings back its true.
    document.PopFlags(16);
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(document.Switch(100 + i));
    document.PopFlag();
    EXPECT_TRUE(document.Switch(11));

    // Unbalanced pops and switch numbers outside the array change nothing.
    document.PopFlags(3);
    document.PushFlag(500);
    EXPECT_EQ(document.SwitchStackDepth(), 0);
    EXPECT_TRUE(document.Switch(11));
}

TEST(Document, TwipsAndPixels) {
    TDoc document(true);
    // The numbers below rest on 96 pixels an inch: with 1440 twips to the inch, one pixel is 15
    // twips.
    ASSERT_EQ(ScreenPixelsPerInch, 96);
    // Rounding is not symmetric around zero: 8 twips, a little over half a pixel, become 1, but -8
    // become 0.
    struct Row {
        int twips, pixels;
    } rows[] = {{720, 48}, {15, 1}, {7, 0}, {8, 1}, {0, 0}, {-15, -1}, {-7, 0}, {-8, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.twips);
        EXPECT_EQ(document.TwipsToPixelsX(row.twips), row.pixels);
        EXPECT_EQ(document.TwipsToPixelsY(row.twips), row.pixels);
    }
    // One half-point is 10 twips, less than a pixel, yet the height is 3: very small sizes are
    // held at a minimum. 24 half-points are 12 points, which is 16 pixels. The results are
    // negative heights.
    EXPECT_EQ(document.HalfPointsToFontHeight(1), -3);
    EXPECT_EQ(document.HalfPointsToFontHeight(24), -16);
    EXPECT_EQ(document.ScaledTwipsToPixelsX(1440, 50), 48);
    EXPECT_EQ(document.PixelsToTwipsX(48), 720);
    EXPECT_EQ(document.ApplyZoom(7), 7);
    // A product beyond 32 bits still converts.
    EXPECT_EQ(document.TwipsToPixelsX(30000000), 2000000);

    // Changing the zoom also refreshes sizes cached in the sections: the page stays 816 pixels
    // unzoomed and becomes 816 * 1.5 = 1224 zoomed.
    document.SetZoomPercent(150);
    EXPECT_EQ(document.ZoomedPpiX(), 144);
    EXPECT_EQ(document.TwipsToPixelsX(720), 72);
    EXPECT_EQ(document.ApplyZoom(3), 5);  // 4.5 rounds up
    EXPECT_EQ(document.HalfPointsToFontHeight(24), -24);
    EXPECT_EQ(document.Section(0)->pageSetup.zoomedPageWidth, 1224);
    EXPECT_EQ(document.Section(0)->pageSetup.pixelPageWidth, 816);
}

TEST(Document, Stories) {
    TDoc document(true);
    // Appended out of story order on purpose. Paragraphs are kept story by story, so the main
    // paragraph added last still lands at index 1, and the footnote and header paragraphs move to
    // 2 and 3.
    document.AppendParagraph(Story::Footnotes);
    document.AppendParagraph(Story::HeadersFooters);
    TPar* main = document.AppendParagraph(Story::Main);
    ASSERT_EQ(document.ParagraphCount(), 4);
    EXPECT_EQ(main->index, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(document.Paragraph(i)->index, i);
    // An index past the end, such as 99, is answered with the last story that has text, not with
    // an error.
    struct Row {
        int index, story;
    } rows[] = {{0, 0}, {1, 0}, {2, 1}, {3, 3}, {99, 3}};
    for (const Row& row : rows)
        EXPECT_EQ(document.GetStoryOfParagraph(row.index), row.story) << row.index;
    // An empty story starts where the next one begins, at 3, and its end is one less, because
    // GetStoryEnd names the last paragraph itself. A loop from start to end then runs zero times.
    EXPECT_EQ(document.GetStoryStart(Story::Endnotes), 3);
    EXPECT_EQ(document.GetStoryEnd(Story::Endnotes), 2);
    EXPECT_EQ(document.GetStoryEnd(Story::HeadersFooters), 3);
    // While the body is edited, header and footer paragraphs are inactive; while a header or
    // footer is edited, the body is. Drawing for the printer lifts this, so the body paragraph
    // counts as active again.
    EXPECT_FALSE(document.IsParagraphInactive(0));
    EXPECT_TRUE(document.IsParagraphInactive(3));
    document.editedHeaderFooter = 1;
    EXPECT_TRUE(document.IsParagraphInactive(0));
    document.SetSwitch(DocSwitch::PrinterDrawing, true);
    EXPECT_FALSE(document.IsParagraphInactive(0));

    // The deletion crosses a story border: it takes the second main paragraph and the footnote, so
    // both story counts must shrink and the header paragraph moves down to index 1.
    document.DeleteParagraphs(1, 2);
    EXPECT_EQ(document.ParagraphCount(), 2);
    EXPECT_EQ(document.StoryCount(Story::Footnotes), 0);
    EXPECT_EQ(document.Paragraph(1)->index, 1);
    EXPECT_EQ(document.GetStoryOfParagraph(1), 3);
}

TEST(Document, NewDocumentNames) {
    RecordingServices host;
    SetDocumentServices(&host);
    TDoc open(true);
    // Takes the name that counter value 5 would produce. The new name therefore skips to Doc06,
    // and the counter is left at 7, the next number to try.
    open.fileName = u"/home/u/Documents/Doc05.rtf";
    TDoc document(true);
    host.SetNewDocumentCounter(5);
    EXPECT_EQ(document.MakeNewDocName(), u"/home/u/Documents/Doc06.rtf");
    EXPECT_EQ(host.NewDocumentCounter(), 7);

    document.documentFormat = DocFormat::PlainText;
    // After 99 the counter starts again at 1. The extension follows the document format, here
    // .txt.
    host.SetNewDocumentCounter(99);
    EXPECT_EQ(document.MakeNewDocName(), u"/home/u/Documents/Doc99.txt");
    EXPECT_EQ(host.NewDocumentCounter(), 1);
    SetDocumentServices(nullptr);
}

TEST(Document, PostActionsReset) {
    TPostActions actions;
    actions.firstPage = 3;
    actions.scrollX = 10;
    MakeDocRange(1, 2, 3, 4, actions.repaint);
    actions.selection->SetSingleRange(1, 0, 2, 0);
    actions.Reset();
    EXPECT_EQ(actions.firstPage, kNoPage);
    // The scroll request uses the same marker as the page for "nothing asked", since 0 would be a
    // real scroll position.
    EXPECT_EQ(actions.scrollX, kNoPage);
    EXPECT_TRUE(IsRangeEmpty(actions.repaint));
    // An empty range could still sit at the old place, so the position is checked as well: Reset
    // goes back to the start.
    EXPECT_EQ(actions.repaint.start.paragraph, 0);
    EXPECT_TRUE(IsFragmentEmpty(actions.selection));
}

TEST(Document, EditNesting) {
    TDoc document(true);
    // The nesting level is static and not tied to one document, so the test checks the difference
    // and has to leave the level as it found it.
    const int before = TDoc::EditNesting();
    TDoc::BeginEdit(&document);
    EXPECT_EQ(TDoc::EditedDocument(), &document);
    EXPECT_EQ(TDoc::EditNesting(), before + 1);
    TDoc::EndEdit();
    EXPECT_EQ(TDoc::EditNesting(), before);
}

TEST(Document, PagesGoBackToTheLayoutEngine) {
    // Static because the lambda below captures nothing and can therefore reach no local variable
    // of the test.
    static std::vector<std::pair<void*, bool>> released;
    SetPageReleaser([](TDoc&, void* page, bool terminating) { released.emplace_back(page, terminating); });
    struct Terminating : RecordingServices {
        bool ApplicationTerminating() override { return true; }
    } terminatingHost;
    int pageA = 0, pageB = 0;
    for (bool terminating : {false, true}) {
        SCOPED_TRACE(terminating);
        released.clear();
        // Without a host the application counts as not terminating, so the first pass expects
        // false and the second, with the special host, true.
        SetDocumentServices(terminating ? &terminatingHost : nullptr);
        {
            TDoc document(true);
            // The document keeps pages as bare pointers and hands them to the releaser, so the
            // addresses of two ints are enough.
            document.pages.Add(&pageA);
            document.pages.Add(&pageB);
        }
        EXPECT_EQ(released, (std::vector<std::pair<void*, bool>>{{&pageA, terminating}, {&pageB, terminating}}));
    }
    SetDocumentServices(nullptr);
    SetPageReleaser(nullptr);
}

// --- formatted-text blocks moving between documents -----------------------------------------

using model_test::Load;
using model_test::Stream;

// Inserts the block's paragraphs into the main text at index, as the editing code would.
void InsertBlock(TDoc& document, int index, const TMemory& block) {
    std::vector<BlockParagraph> paragraphs;
    // A failed assertion leaves only this helper, not the test that called it; the caller then
    // goes on with nothing inserted.
    ASSERT_TRUE(ParseFormattedTextBlock(block.Data(), block.Size(), paragraphs));
    for (const BlockParagraph& p : paragraphs) {
        auto* paragraph = new TPar(&document);
        // The parsed entry holds an offset from the start of the block, not a pointer, so the
        // block has to stay alive and unchanged while the loop runs.
        paragraph->SetStream(block.Data() + p.streamOffset, p.streamLength);
        paragraph->format = p.hasFormat ? p.format : DefaultParFormat();
        document.InsertParagraph(index++, Story::Main, paragraph);
    }
}

// Lists the handles in a block in stream order. It goes through RemapBlockReferences with a
// callback that returns each value as it is, and works on a copy so that the block itself is not
// written to.
std::vector<std::uint32_t> ReferenceValues(const TMemory& block) {
    std::vector<std::uint32_t> values;
    TMemory copy;
    copy.Assign(block);
    RemapBlockReferences(copy, [&](int, std::uint32_t value) {
        values.push_back(value);
        return value;
    });
    return values;
}

// A source of two sections: "a" closing a three-column section, then "b".
struct TwoSections {
    TwoSections() {
        TSection* closed = new TSection(&document);
        closed->Init();
        closed->format.columnCount = 3;
        // Goes in ahead of the section the document was created with, which then holds what
        // follows the break.
        document.InsertSection(0, closed);
        document.AppendParagraph(Story::Main);
        // The break tag carries the section's handle; that is what ties the paragraph to the
        // section it closes, and what a block must have rewritten when it moves to another
        // document.
        Load(*document.Paragraph(0), Stream().Text("a").Tag(TagType::SectionBreak, closed->Handle()));
        Load(*document.Paragraph(1), Stream().Text("b").End());
        // The block holds just the first paragraph, so the one reference in it is that section
        // break.
        document.AppendParagraphsToBlock(0, 1, block);
    }
    TSection* Closed() const { return document.Section(0); }
    TDoc document{true};
    TMemory block;
};

TEST(FormattedBlocks, WritingCarriesChangedFormatsOnly) {
    TDoc document(true);
    for (int i = 0; i < 3; ++i)
        document.AppendParagraph(Story::Main);
    SetParFormatAttr(document.Paragraph(2)->format, ParAttr::Alignment, 1);
    TMemory block;
    document.AppendParagraphsToBlock(0, 3, block);
    // Asks for five paragraphs from index 3 though one is left; the count is cut to the list. In
    // the first call paragraph 1 equals the one before it and so carries no format, while
    // paragraph 2 differs and does.
    document.AppendParagraphsToBlock(3, 5, block);  // the rest, clipped to the list
    std::vector<BlockParagraph> paragraphs;
    ASSERT_TRUE(ParseFormattedTextBlock(block.Data(), block.Size(), paragraphs));
    ASSERT_EQ(paragraphs.size(), 4u);
    EXPECT_TRUE(paragraphs[0].hasFormat);
    EXPECT_FALSE(paragraphs[1].hasFormat);
    EXPECT_TRUE(paragraphs[2].hasFormat);
    EXPECT_EQ(GetParFormatAttr(paragraphs[2].format, ParAttr::Alignment), 1);
    EXPECT_TRUE(paragraphs[3].hasFormat);  // a new block starts with its format
}

TEST(FormattedBlocks, CopiedSectionBreakGetsItsOwnSection) {
    TwoSections source;
    TDoc target(true);
    Load(*target.Paragraph(0), Stream().Text("t").End());
    const std::uint32_t original = source.Closed()->Handle();
    // Rewrites the block in place: the break now names a new section that belongs to the target.
    // This has to come before the paragraphs are inserted, or they would refer to the source's
    // section.
    ASSERT_TRUE(target.TakeBlockObjects(source.document, source.block, BlockObjects::Copy));

    const std::vector<std::uint32_t> values = ReferenceValues(source.block);
    ASSERT_EQ(values.size(), 1u);
    auto* copy = LookupModelObjectAs<TSection>(values[0], ModelObjectKind::Section);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(values[0], original);
    EXPECT_EQ(copy->Document(), &target);
    EXPECT_EQ(copy->format.columnCount, 3);
    // Copying leaves the source as it was, with both sections and its own break still in place.
    EXPECT_EQ(source.document.SectionCount(), 2);
    EXPECT_EQ(source.document.Paragraph(0)->GetSectionMark(), source.Closed());

    // Pasted at the start, the copy closes the first paragraph and the text order puts it first.
    InsertBlock(target, 0, source.block);
    ASSERT_EQ(target.SectionCount(), 2);
    EXPECT_EQ(target.GetSectionOfParagraph(0), copy);
    EXPECT_EQ(target.Section(0), copy);
    EXPECT_EQ(copy->index, 0);
    // The section the target had from the start now covers what follows the pasted break, so it
    // begins at paragraph 1.
    EXPECT_EQ(target.GetSectionOfParagraph(1), target.Section(1));
    EXPECT_EQ(target.Section(1)->firstParagraph, 1);
}

TEST(FormattedBlocks, MovedSectionKeepsItsHandleAndOutlivesTheSource) {
    const int before = LiveModelObjectCount();
    std::uint32_t handle;
    {
        // Declared outside the inner block so that the target, and the section moved into it,
        // outlive the source.
        TDoc target(true);
        TMemory block;
        {
            TwoSections source;
            handle = source.Closed()->Handle();
            ASSERT_TRUE(target.TakeBlockObjects(source.document, source.block, BlockObjects::Move));
            // Moving takes the section out of the source's list, from two to one, so the source's
            // destructor does not delete it.
            EXPECT_EQ(source.document.SectionCount(), 1);
            // The block is a member of the source structure and is destroyed with it, so its bytes
            // are copied out first.
            block.Assign(source.block);
        }
        EXPECT_EQ(ReferenceValues(block), std::vector<std::uint32_t>{handle});
        auto* moved = LookupModelObjectAs<TSection>(handle, ModelObjectKind::Section);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->Document(), &target);
        // Pasted after the target's first paragraph. A section reaches back to the previous break,
        // and there is none, so paragraph 0 falls into the moved section as well.
        InsertBlock(target, 1, block);
        EXPECT_EQ(target.GetSectionOfParagraph(1), moved);
        EXPECT_EQ(moved->firstParagraph, 0);  // the target's first paragraph joins it
        EXPECT_EQ(target.GetSectionOfParagraph(2), target.Section(1));
    }
    EXPECT_EQ(LookupModelObject(handle, ModelObjectKind::Section), nullptr);
    EXPECT_EQ(LiveModelObjectCount(), before);
}

TEST(FormattedBlocks, SectionsThatCannotMoveAreCopied) {
    struct Row {
        const char* name;
        // A document has to keep at least one section, so a move that would take the last one
        // falls back to a copy. Within one document the old break stays, and two breaks must not
        // share a section.
        bool fromItself;
    } rows[] = {{"a source's only section", false}, {"a copy within one document", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TDoc source(true), target(true);
        // In the second row source and target are the same document, so the section count of 2 is
        // the one it had plus the copy.
        TDoc& from = row.fromItself ? target : source;
        const std::uint32_t original = from.Section(0)->Handle();
        Load(*from.Paragraph(0), Stream().Text("x").Tag(TagType::SectionBreak, original));
        TMemory block;
        from.AppendParagraphsToBlock(0, 1, block);
        ASSERT_TRUE(target.TakeBlockObjects(from, block, row.fromItself ? BlockObjects::Copy : BlockObjects::Move));
        EXPECT_GE(from.SectionCount(), 1);
        EXPECT_EQ(target.SectionCount(), 2);
        const std::vector<std::uint32_t> values = ReferenceValues(block);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_NE(values[0], original);
        EXPECT_NE(LookupModelObject(original, ModelObjectKind::Section), nullptr);
        EXPECT_EQ(LookupModelObjectAs<TSection>(values[0], ModelObjectKind::Section)->Document(), &target);
    }
}

TEST(FormattedBlocks, EveryPastedRowEndOwnsItsRow) {
    const int before = LiveModelObjectCount();
    TableRowRecord record;
    InitNewRowRecord(record, 2);
    // A value to recognise the row by: the copy has to carry the record along, not just be some
    // new row.
    record.left = 77;
    TDoc target(true);
    // Both modes have to give the same outcome, since a row belongs to its row-end paragraph and
    // the source's paragraph still holds it until it is destroyed.
    for (int mode : {BlockObjects::Move, BlockObjects::Copy}) {
        SCOPED_TRACE(mode);
        TMemory block;
        std::uint32_t original;
        {
            TDoc source(true);
            // The row is reached through the handle in the paragraph's RowEnd tag; when that
            // paragraph goes, the row goes too.
            original = CreateTableRow(record);
            Load(*source.Paragraph(0), Stream().Tag(TagType::RowEnd, original));
            source.AppendParagraphsToBlock(0, 1, block);
            ASSERT_TRUE(target.TakeBlockObjects(source, block, mode));
            EXPECT_NE(TableRowFromHandle(original), nullptr);  // still the source's
            InsertBlock(target, 0, block);
        }
        // The source's paragraph took its row along; the pasted one still has a row of its own.
        EXPECT_EQ(TableRowFromHandle(original), nullptr);
        const std::vector<std::uint32_t> values = ReferenceValues(block);
        ASSERT_EQ(values.size(), 1u);
        ASSERT_NE(TableRowFromHandle(values[0]), nullptr);
        EXPECT_EQ(TableRowFromHandle(values[0])->record.left, 77);
    }
    // Copying within one document, too, gives the new row-end paragraph its own row.
    TMemory block;
    target.AppendParagraphsToBlock(0, 1, block);
    const std::uint32_t first = ReferenceValues(block)[0];
    ASSERT_TRUE(target.TakeBlockObjects(target, block, BlockObjects::Copy));
    EXPECT_NE(ReferenceValues(block)[0], first);
    InsertBlock(target, 0, block);
    // With the pasted paragraphs deleted, their rows have to be gone as well, so a row without an
    // owner would show in the count below.
    target.DeleteParagraphs(0, target.StoryCount(Story::Main) - 1);
    EXPECT_EQ(LiveModelObjectCount(), before + 1);  // the target's own section
}

// Records which calls arrive and in what order. A move returns the handle unchanged, as the object
// stays the same; a copy returns the handle put into next beforehand.
class FakeTransfer : public ModelObjectTransfer {
public:
    std::vector<std::string> calls;
    std::uint32_t next = 0;
    std::uint32_t MoveObject(TDoc&, TDoc&, std::uint32_t handle) override {
        calls.push_back("move");
        return handle;
    }
    std::uint32_t CopyObject(TDoc&, TDoc&, std::uint32_t) override {
        calls.push_back("copy");
        return next;
    }
};

TEST(FormattedBlocks, OtherObjectsGoThroughTheirUnit) {
    // The registry stores a kind and a pointer, so plain ints can stand as objects here; they are
    // not used as fields or shapes.
    int fieldObject = 0, otherField = 0, shapeObject = 0;
    const std::uint32_t field = RegisterModelObject(ModelObjectKind::Field, &fieldObject);
    const std::uint32_t copied = RegisterModelObject(ModelObjectKind::Field, &otherField);
    const std::uint32_t shape = RegisterModelObject(ModelObjectKind::Shape, &shapeObject);
    // Registered and removed at once, which gives a handle that has the right form but names
    // nothing any more.
    const std::uint32_t stale = RegisterModelObject(ModelObjectKind::Shape, &shapeObject);
    UnregisterModelObject(stale);

    TDoc source(true), target(true);
    Load(*source.Paragraph(0), Stream()
                                   .Tag(TagType::ObjectStart, field)
                                   .Text("f")
                                   .Tag(TagType::ObjectEnd, field)
                                   .Tag(TagType::Shape, stale)
                                   .Tag(TagType::Shape, field)  // a field where a shape belongs
                                   .Tag(TagType::Shape, shape));
    TMemory block;
    source.AppendParagraphsToBlock(0, 1, block);

    FakeTransfer fields;
    fields.next = copied;
    SetModelObjectTransfer(ModelObjectKind::Field, &fields);
    TMemory copy;
    copy.Assign(block);
    ASSERT_TRUE(target.TakeBlockObjects(source, copy, BlockObjects::Copy));
    // One copy for the start and end tags; shapes have no transfer installed and stay as named.
    EXPECT_EQ(fields.calls, std::vector<std::string>{"copy"});
    // The list follows the stream: start and end tag share the one copy, the stale handle and the
    // field in a shape's place become 0, and the valid shape is left as it is. Clearing to 0 keeps
    // a pasted paragraph from pointing at a missing or wrong object.
    EXPECT_EQ(ReferenceValues(copy), (std::vector<std::uint32_t>{copied, copied, 0, 0, shape}));

    fields.calls.clear();
    ASSERT_TRUE(target.TakeBlockObjects(source, block, BlockObjects::Move));
    EXPECT_EQ(fields.calls, std::vector<std::string>{"move"});
    // A moved field keeps its handle, while the two bad references are cleared just as in a copy.
    EXPECT_EQ(ReferenceValues(block), (std::vector<std::uint32_t>{field, field, 0, 0, shape}));
    SetModelObjectTransfer(ModelObjectKind::Field, nullptr);
    for (std::uint32_t handle : {field, copied, shape})
        UnregisterModelObject(handle);

    // A damaged block is refused and left alone.
    TMemory damaged;
    // The length is passed because the bytes contain a zero, at which a plain C string would end.
    damaged.SetString(std::string("ab\0\x19", 4));
    // Taken before the call, so that the comparison would also reveal a block that was rewritten
    // in part before being refused.
    const std::string bytes(damaged.View());
    EXPECT_FALSE(target.TakeBlockObjects(source, damaged, BlockObjects::Copy));
    EXPECT_EQ(std::string(damaged.View()), bytes);
    // The refusal must not leave a half-added section behind in the target either.
    EXPECT_EQ(target.SectionCount(), 1);
}

}  // namespace
