#include <gtest/gtest.h>

#include "StreamBuilder.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Tables.h"

namespace {

using namespace model;
using model_test::Load;
using model_test::Stream;

TEST(PageSetup, Clamp) {
    // The first eight numbers go in and the e-fields are the expected results. The left margin is
    // limited first, to 12240 - 180 = 12060, and the right one gets what is left after keeping 180
    // for text, which is 0. In the same way the bottom margin becomes 2000 - 1500 - 180 = 320. The
    // header distance of 5000 is cut to 40 percent of 1443, 577.2, giving 577.
    struct Row {
        const char* name;
        int width, height, left, right, top, bottom, header, footer;
        int eWidth, eHeight, eLeft, eRight, eTop, eBottom, eHeader, eFooter;
    } rows[] = {
        {"tiny and huge page", 100, 100000, 0, 0, 0, 0, 0, 0, 1440, 31680, 0, 0, 0, 0, 0, 0},
        {"left margin leaves 180", 12240, 15840, 20000, 1440, 1440, 1440, 720, 720, 12240, 15840, 12060, 0, 1440, 1440, 720, 720},
        {"bottom after top", 12240, 2000, 0, 0, 1500, 900, 0, 0, 12240, 2000, 0, 0, 1500, 320, 0, 0},
        {"distances at 40 percent, rounded", 12240, 1443, 0, 0, 0, 0, 5000, -3, 12240, 1443, 0, 0, 0, 0, 577, 0},
        {"negative margins", 12240, 15840, -5, -5, -5, -5, 720, 720, 12240, 15840, 0, 0, 0, 0, 720, 720},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageSetup setup;
        // Gives the fields no row sets proper values before the clamp changes the record in place.
        InitPageSetup(setup);
        setup.pageWidth = row.width;
        setup.pageHeight = row.height;
        setup.leftMargin = row.left;
        setup.rightMargin = row.right;
        setup.topMargin = row.top;
        setup.bottomMargin = row.bottom;
        setup.headerDistance = row.header;
        setup.footerDistance = row.footer;
        ClampPageSetup(setup);
        EXPECT_EQ(setup.pageWidth, row.eWidth);
        EXPECT_EQ(setup.pageHeight, row.eHeight);
        EXPECT_EQ(setup.leftMargin, row.eLeft);
        EXPECT_EQ(setup.rightMargin, row.eRight);
        EXPECT_EQ(setup.topMargin, row.eTop);
        EXPECT_EQ(setup.bottomMargin, row.eBottom);
        EXPECT_EQ(setup.headerDistance, row.eHeader);
        EXPECT_EQ(setup.footerDistance, row.eFooter);
    }
}

// A cleared setup holds kMixed, the same marker a selection over differing sections yields, while
// an initialized one holds real defaults. The text width of 9360 is the page width of 12240 less
// 2880 for the side margins.
TEST(PageSetup, DefaultsAndMixed) {
    PageSetup setup;
    ClearPageSetup(setup);
    EXPECT_EQ(setup.leftMargin, kMixed);
    EXPECT_EQ(setup.lineNumberInterval, kMixed);
    EXPECT_EQ(setup.firstPage, 0x80);
    InitPageSetup(setup);
    EXPECT_EQ(setup.pageWidth, 12240);
    EXPECT_EQ(setup.textWidth, 9360);
    EXPECT_EQ(setup.firstLineNumber, 1);
    EXPECT_EQ(setup.orientation, 0);

    // Init and AssignFormat are used here on sections that belong to no document.
    TSection section(nullptr);
    section.Init();
    EXPECT_EQ(section.format.breakKind, SectionBreakKind::NextPage);
    EXPECT_EQ(section.pageNumberStart, -1);
    EXPECT_EQ(section.footnotes, (NoteSettings{1, 0, 1, 0}));
    EXPECT_EQ(section.endnotes, (NoteSettings{3, 2, 1, 0}));
    TSection copy(nullptr);
    // A marker value set before the copy, so that overwriting the slot, even with zero, would
    // show.
    copy.headerFooter[HeaderSlot::Footer] = 42;
    section.pageSetup.leftMargin = 99;
    copy.AssignFormat(section);
    EXPECT_EQ(copy.pageSetup, section.pageSetup);
    EXPECT_EQ(copy.headerFooter[HeaderSlot::Footer], 42u);  // header objects are not copied
}

TEST(ColumnGeometry, EqualAndExplicitColumns) {
    PageSetup setup;
    InitPageSetup(setup);
    SectionFormat format;
    format.columnCount = 3;
    struct Expect {
        int x, width, gap, left, right;
    };
    // Two gaps of 720 leave 9360 - 1440 = 7920, or 2640 for each column, and each x is 3360 past
    // the last. The left and right bounds meet in the middle of a gap, 2640 + 360 = 3000, while
    // the outermost ones sit at the edges of the text.
    const Expect three[] = {{0, 2640, 720, 0, 3000}, {3360, 2640, 720, 3000, 6360}, {6720, 2640, 720, 6360, 9360}};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        ColumnGeometry g;
        GetColumnGeometry(format, setup, n, g);
        EXPECT_EQ(g.x, three[n].x);
        EXPECT_EQ(g.width, three[n].width);
        EXPECT_EQ(g.gap, three[n].gap);
        EXPECT_EQ(g.left, three[n].left);
        EXPECT_EQ(g.right, three[n].right);
    }

    ColumnGeometry g;
    // The spacing asked for exceeds the text width, so the gap gives way and each column keeps
    // 750: 5000 - 2 * 750 = 3500.
    format.columnCount = 2;
    format.spacing = 9000;
    setup.textWidth = 5000;
    GetColumnGeometry(format, setup, 1, g);
    EXPECT_EQ(g.gap, 3500);
    EXPECT_EQ(g.width, 750);

    // With explicit widths the second column starts at 3000 + 400 = 3400, and its left bound is
    // half the gap earlier, at 3200. Its right bound is its own end, 5400, although the text is
    // only 5000 wide.
    format.equalWidths = 0;
    // In these records the second value is the width and the third the space after the column.
    format.columns[0] = {0, 3000, 400, 0, 0};
    format.columns[1] = {0, 2000, 0, 0, 0};
    GetColumnGeometry(format, setup, 1, g);
    EXPECT_EQ(g.x, 3400);
    EXPECT_EQ(g.width, 2000);
    EXPECT_EQ(g.left, 3200);
    EXPECT_EQ(g.right, 5400);

    // Columns outside the record give nothing rather than reading past it.
    GetColumnGeometry(format, setup, 64, g);
    // The struct still held a width of 2000 from the call before, so a zero shows that it was
    // reset and not merely left alone.
    EXPECT_EQ(g.width, 0);
}

// Scaling shares out the text width less the spaces between columns. In the first row 9360 - 2 *
// 720 = 7920 gives 2640 each, and the space after the last column does not count. Widths of 1000
// and 3000 in 6000 grow by 1.5 to 1500 and 4500. Nothing changes when the widths add up to zero,
// since there is no ratio, or when the spaces leave no room, as with 720 in 500.
TEST(ColumnGeometry, FitColumnWidths) {
    struct Row {
        const char* name;
        int count, equal, textWidth;
        std::vector<int> widths, spaces, expected;
    } rows[] = {
        {"scaled to the text width, the last space ignored", 3, 0, 9360, {2000, 2000, 2000}, {720, 720, 720}, {2640, 2640, 2640}},
        {"proportions kept", 2, 0, 6000, {1000, 3000}, {0, 0}, {1500, 4500}},
        {"already filling", 2, 0, 9360, {4000, 4640}, {720, 0}, {4000, 4640}},
        {"equal widths untouched", 2, 1, 9360, {1000, 1000}, {0, 0}, {1000, 1000}},
        {"one column untouched", 1, 0, 9360, {1000}, {0}, {1000}},
        {"no width to scale", 2, 0, 9360, {0, 0}, {720, 0}, {0, 0}},
        {"spaces wider than the text", 2, 0, 500, {1000, 1000}, {720, 0}, {1000, 1000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageSetup setup;
        InitPageSetup(setup);
        setup.textWidth = row.textWidth;
        SectionFormat format;
        format.columnCount = row.count;
        format.equalWidths = row.equal;
        for (std::size_t i = 0; i < row.widths.size(); ++i)
            format.columns[i] = {0, row.widths[i], row.spaces[i], 0, 0};
        FitColumnWidths(format, setup);
        for (std::size_t i = 0; i < row.expected.size(); ++i)
            EXPECT_EQ(format.columns[i].width, row.expected[i]) << i;
    }
}

// A main text of five paragraphs in three sections: 0-1 | 2 | 3-4, the first break continuous.
class SectionRanges : public ::testing::Test {
protected:
    // A new document already has one section and one main paragraph, so two sections and four
    // paragraphs are added. A section break tag carries the handle of the section it ends:
    // paragraph 1 closes the first and paragraph 2 the second, while the third has no break and
    // runs to the end of the main text.
    void SetUp() override {
        first = document.Section(0);
        second = new TSection(&document);
        second->Init();
        third = new TSection(&document);
        third->Init();
        document.InsertSection(1, second);
        document.InsertSection(2, third);
        first->format.breakKind = SectionBreakKind::Continuous;
        // Differs from the default width, so a test can tell whose page setup was used.
        first->pageSetup.pageWidth = 15840;
        for (int i = 0; i < 4; ++i)
            document.AppendParagraph(Story::Main);
        Load(*document.Paragraph(0), Stream().Text("a").End());
        Load(*document.Paragraph(1), Stream().Text("b").Tag(TagType::SectionBreak, first->Handle()));
        // The letter is at offset 0, the break at 1 and the object end at 2, which gives the tests
        // a position that is past the break but still in the same paragraph.
        Load(*document.Paragraph(2), Stream().Text("c").Tag(TagType::SectionBreak, second->Handle()).Tag(TagType::ObjectEnd, 5));
        Load(*document.Paragraph(3), Stream().Text("d").End());
        Load(*document.Paragraph(4), Stream().Text("e").End());
        // Paragraph numbers run on after the main text, so the footnote is paragraph 5 and the
        // header paragraph 6.
        document.AppendParagraph(Story::Footnotes);
        document.AppendParagraph(Story::HeadersFooters);
    }
    TDoc document{true};
    TSection* first;
    TSection* second;
    TSection* third;
};

TEST_F(SectionRanges, RebuildAndLookUp) {
    EXPECT_EQ(document.GetSectionOfParagraph(0), first);
    EXPECT_EQ(first->lastParagraph, 1);
    EXPECT_EQ(second->firstParagraph, 2);
    EXPECT_EQ(second->lastParagraph, 2);
    EXPECT_EQ(third->firstParagraph, 3);
    EXPECT_EQ(third->lastParagraph, 4);
    EXPECT_EQ(third->index, 2);
    EXPECT_EQ(document.GetSectionOfParagraph(4), third);
    // The continuous break passes the first section's page setup on.
    EXPECT_EQ(document.GetPageSetupSection(2), first);
    EXPECT_EQ(document.GetPageSetupSection(3), third);
    // Notes follow their reference, which is unknown here: the end of the main text; a header
    // paragraph that is not being edited also gets the last section.
    document.viewMode = 1;
    EXPECT_EQ(document.GetSectionOfParagraph(5), third);
    EXPECT_EQ(document.GetSectionOfParagraph(6), third);
    // The second section's break is at 2,1. A position on the break still belongs to the section,
    // and only one beyond it, such as 2,2, counts as after its end.
    EXPECT_TRUE(second->EndsBefore(DocPosition{3, 0}));
    EXPECT_TRUE(second->EndsBefore(DocPosition{2, 2}));
    EXPECT_FALSE(second->EndsBefore(DocPosition{2, 1}));
    // The widest page-starting section sets the maximum page width.
    MaxPageMetrics metrics;
    document.GetMaxPageMetrics(metrics);
    EXPECT_EQ(metrics.pageWidth, 15840);
}

TEST_F(SectionRanges, ColumnsFollowTheirPageSetupSection) {
    // The second section takes its page from the first (12960 twips of text after a continuous
    // break); its explicit columns of 2000 and 2000 with 720 between are scaled to fit.
    second->format.columnCount = 2;
    second->format.equalWidths = 0;
    second->format.columns[0] = {0, 2000, 720, 0, 0};
    second->format.columns[1] = {0, 2000, 0, 0, 0};
    // No line here sets the switch: it is still on from building the sections. The widths
    // therefore have to be written before the first lookup, which fits them and turns it off.
    ASSERT_TRUE(document.Switch(DocSwitch::SectionColumnsStale));
    document.GetSectionOfParagraph(0);
    EXPECT_FALSE(document.Switch(DocSwitch::SectionColumnsStale));
    // 12960 less the space of 720 leaves 12240, or 6120 for each of two equal columns.
    EXPECT_EQ(second->format.columns[0].width, 6120);
    EXPECT_EQ(second->format.columns[1].width, 6120);
    // Once in line, later lookups leave the widths alone until the switch is set again.
    second->format.columns[0].width = 100;
    document.GetSectionOfParagraph(0);
    EXPECT_EQ(second->format.columns[0].width, 100);
}

// An index that knows one note body, around the footnote paragraph.
class OneNoteIndex : public DocObjectIndex {
public:
    // Not owned; it points at a field on the test's stack.
    TField* body = nullptr;
    void Update(TDoc&) override {}
    TField* FindBookmark(TDoc&, std::u16string_view) override { return nullptr; }
    // Answers for the whole of paragraph 5 whatever the offset, and for no other kind, so a lookup
    // that asks for the wrong kind finds nothing.
    TField* ObjectAt(TDoc&, const DocPosition& position, int kind) override {
        return kind == FieldKind::NoteBody && position.paragraph == 5 ? body : nullptr;
    }
    void ObjectsAt(TDoc&, const DocPosition&, int, std::vector<TField*>&) override {}
};

TEST_F(SectionRanges, FootnotesFollowTheirReferenceMark) {
    TField body, mark;
    body.kind = FieldKind::NoteBody;
    mark.kind = FieldKind::NoteReference;
    // The path under test goes from paragraph 5 to the note body, over this link to the mark, and
    // from the mark's paragraph 2 to the second section.
    body.linked = &mark;
    mark.range = DocRange{{2, 0}, {2, 1}};
    OneNoteIndex index;
    index.body = &body;
    SetDocObjectIndex(&index);
    EXPECT_EQ(document.GetSectionOfParagraph(5), second);
    document.viewMode = 1;  // Draft View puts every note after the main text
    EXPECT_EQ(document.GetSectionOfParagraph(5), third);
    document.viewMode = 0;
    body.linked = nullptr;  // a body without its mark falls back to the end of the main text
    EXPECT_EQ(document.GetSectionOfParagraph(5), third);
    SetDocObjectIndex(nullptr);

    // The edited header's range comes from its own object when no lookup is installed.
    TField header;
    header.kind = FieldKind::HeaderFooter;
    header.range = DocRange{{6, 0}, {6, 1}};
    int page = 0;
    // Only makes page 0 exist; the lookup installed next ignores its arguments other than the
    // document. The list is cleared again before this local goes out of scope.
    document.pages.Add(&page);
    SetPageSectionLookup([](TDoc& d, int) { return d.Section(0); });
    // Paragraph 6 lies in this header's range, so its section is that of page 0, the first.
    // Without an edited header it would be the last section.
    document.editedHeaderFooter = header.Handle();
    document.editedHeaderFooterPage = 0;
    EXPECT_EQ(document.GetSectionOfParagraph(6), first);
    SetPageSectionLookup(nullptr);
    document.editedHeaderFooter = 0;
    document.pages.Clear();
}

TEST_F(SectionRanges, EditedHeaderFollowsItsPage) {
    // Paragraphs 6 and 7 are headers; the story being edited (object 77) holds only paragraph 6.
    document.AppendParagraph(Story::HeadersFooters);
    int page = 0;
    document.pages.Add(&page);
    SetPageSectionLookup([](TDoc& d, int) { return d.Section(1); });
    // The range is filled in even for an unknown object, so the row with object 78 shows that the
    // returned false decides, not the contents of out.
    SetObjectRangeLookup([](TDoc&, std::uint32_t object, DocRange& out) {
        MakeDocRange(6, 0, 6, 1, out);
        return object == 77;
    });
    // The page lookup names the second section and the fallback is the third, so each result tells
    // which path was taken. Paragraph 7 falls outside the edited story's range and takes the
    // fallback.
    struct Row {
        const char* name;
        std::uint32_t edited;
        int paragraph;
        TSection* expected;
    } rows[] = {
        {"inside the edited story", 77, 6, second},
        {"another header", 77, 7, third},
        {"object of unknown range", 78, 6, third},
        {"main text edited", 0, 6, third},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        document.editedHeaderFooter = row.edited;
        document.editedHeaderFooterPage = 0;
        EXPECT_EQ(document.GetSectionOfParagraph(row.paragraph), row.expected);
    }
    SetObjectRangeLookup(nullptr);
    SetPageSectionLookup(nullptr);
    document.pages.Clear();
}

TEST_F(SectionRanges, RangesAndPageGroups) {
    DocRange range;
    MakeDocRange(1, 0, 3, 0, range);
    EXPECT_EQ(document.GetSectionsOfRange(range), (std::vector<TSection*>{first, second, third}));
    MakeDocRange(5, 0, 5, 0, range);  // a footnote: only the section that governs it
    EXPECT_EQ(document.GetSectionsOfRange(range).size(), 1u);
    // A bare position in the second section. The continuous break ties it to the first, so the
    // group starts at paragraph 0, and it ends at 2,2, just past the second section's break.
    MakeDocRange(2, 1, 2, 1, range);
    DocRange out;
    document.ExpandRangeToPageGroups(range, out);
    EXPECT_EQ(out.start.paragraph, 0);
    EXPECT_EQ(out.end.paragraph, 2);
    EXPECT_EQ(out.end.offset, 2);
    MakeDocRange(0, 1, 0, 1, range);
    document.ExpandRangeToPageGroups(range, out);
    EXPECT_EQ(out.end.paragraph, 2);  // on through the continuous break
}

TEST_F(SectionRanges, SelectedSectionFormatMixesDifferences) {
    // Column counts of 1, 2 and 1 under the selection turn into kMixed, while the spacing they
    // share keeps its value. Selecting within the third section alone gives its plain count again.
    second->format.columnCount = 2;
    document.selection->SetSingleRange(0, 0, 2, 1);
    SectionFormat format;
    document.GetSelectedSectionFormat(format);
    EXPECT_EQ(format.columnCount, kMixed);
    EXPECT_EQ(format.spacing, 720);
    document.selection->SetSingleRange(3, 0, 4, 1);
    document.GetSelectedSectionFormat(format);
    EXPECT_EQ(format.columnCount, 1);
}

// Reduces the choices to their numbers in list order, so a row checks both which are offered and
// how they are sorted.
std::vector<int> Numbers(const std::vector<ApplyToChoice>& choices) {
    std::vector<int> out;
    for (const auto& c : choices)
        out.push_back(c.choice);
    return out;
}

// With one section and the cursor at the start, the narrower choices would cover the same text, so
// a single entry is left although all five bits are allowed.
TEST(ApplyToChoices, OneSectionAtTheStart) {
    TDoc document(true);
    std::vector<ApplyToChoice> choices;
    EXPECT_EQ(document.GetApplyToChoices(&choices, 0x1F), ApplyTo::WholeDocument);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].text, "Whole document");
}

TEST_F(SectionRanges, ApplyToChoices) {
    // Bit n of allowed permits choice n, but it affects only what is chosen, not what is listed:
    // with 0x03 choice 3 is still listed, yet 1 is returned. The chosen one need not be the first,
    // as a selection over several sections lists 2 first and picks 4.
    struct Row {
        const char* name;
        DocRange selection;
        DocPosition cursor;
        unsigned allowed;
        std::vector<int> choices;
        int chosen;
    } rows[] = {
        {"cursor inside", {}, {3, 1}, 0x1F, {3, 1, 0}, 3},
        {"cursor at start", {}, {0, 0}, 0x1F, {3, 0}, 3},
        {"not allowed skipped", {}, {3, 1}, 0x03, {3, 1, 0}, 1},
        {"selection in one section", {{3, 0}, {3, 1}}, {3, 1}, 0x1F, {2, 3, 0}, 2},
        {"selection over sections", {{1, 0}, {3, 1}}, {3, 1}, 0x1F, {2, 4, 0}, 4},
        {"whole document", {{0, 0}, {4, 2}}, {4, 2}, 0x1F, {4, 0}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty selection row sets 0,0-0,0 while the cursor is placed separately, so in those
        // rows the cursor alone determines the choices.
        document.selection->SetSingleRange(row.selection.start.paragraph, row.selection.start.offset,
                                           row.selection.end.paragraph, row.selection.end.offset);
        document.cursor = row.cursor;
        std::vector<ApplyToChoice> choices;
        EXPECT_EQ(document.GetApplyToChoices(&choices, row.allowed), row.chosen);
        EXPECT_EQ(Numbers(choices), row.choices);
    }
}

}  // namespace

namespace {

std::string Pos(const DocPosition& p) { return std::to_string(p.paragraph) + "," + std::to_string(p.offset); }
std::string Range(const DocRange& r) { return Pos(r.start) + "-" + Pos(r.end); }

// Records the edits; an inserted break moves what follows to the start of the next paragraph.
class RecordingEditing : public SectionEditing {
public:
    // One line per call in the order made, so comparing the whole list also checks that edits stay
    // between begin and end.
    std::vector<std::string> calls;
    void BeginOperation(TDoc&, const char* name) override { calls.push_back(std::string("begin ") + name); }
    bool EndOperation(TDoc&) override {
        calls.push_back("end");
        return true;
    }
    DocPosition InsertPlainText(TDoc& document, std::string_view text, const DocPosition& at) override {
        // The explicit length of 3 is needed because the text contains zero bytes, at which a
        // plain literal would stop. The switch is read during the call, since it is on only for
        // the time of the insertion.
        calls.push_back("insert " + Pos(at) + (text == std::string_view("\x0c\0\0", 3) ? " break" : " ?") +
                        (document.Switch(DocSwitch::KeepInsertFormat) ? " keep" : ""));
        // The caller must carry on from this position; the document itself is untouched, so the
        // shift to the next paragraph shows up just in the ranges recorded later.
        return DocPosition{at.paragraph + 1, 0};
    }
    void ChangePageSettings(TDoc&, const PageSetup&, const DocRange& range) override {
        calls.push_back("page " + Range(range));
    }
    void FormatSections(TDoc&, const DocRange& range, const SectionFormat&) override {
        calls.push_back("format " + Range(range));
    }
    void ChangeNoteSettings(TDoc&, const DocRange& range, const NoteSettings&, const NoteSettings&) override {
        calls.push_back("notes " + Range(range));
    }
    void ChangeSectionBreak(TDoc&, int paragraph, int kind) override {
        calls.push_back("break " + std::to_string(paragraph) + " kind " + std::to_string(kind));
    }
};

}  // namespace

TEST_F(SectionRanges, ApplySectionFormatting) {
    RecordingEditing editing;
    SectionFormattingRecord sameAsThird;
    sameAsThird.setup = third->pageSetup;
    SectionFormattingRecord wider = sameAsThird;
    wider.setup.pageWidth = 20000;
    SectionFormattingRecord columns;
    // The other two records keep their default kind, which leads to the page settings calls.
    columns.kind = SectionFormatting::Format;

    // Inserting at 3,1 returns 4,0, so the page change then starts there. A cursor at 3,0 already
    // begins a section and needs no break. Selecting 1,0-1,1 puts a break before it, and both its
    // ends move on to paragraph 2. A selection within a section needs a break at each end, hence
    // two insertions. The wider page cannot share a page with the section before, so the break in
    // paragraph 1 changes kind first.
    struct Row {
        const char* name;
        int applyTo;
        DocRange selection;
        DocPosition cursor;
        const SectionFormattingRecord* record;
        std::vector<std::string> calls;
    } rows[] = {
        {"whole document", ApplyTo::WholeDocument, {}, {0, 0}, &columns,
         {"begin format sections", "format 0,0-4,2", "end"}},
        {"this section", ApplyTo::ThisSection, {}, {2, 1}, &columns, {"begin format sections", "format 2,0-2,0", "end"}},
        {"from the cursor on", ApplyTo::ThisPointForward, {}, {3, 1}, &sameAsThird,
         {"begin change page settings", "insert 3,1 break keep", "page 4,0-4,2", "end"}},
        {"from a section start no break", ApplyTo::ThisPointForward, {}, {3, 0}, &sameAsThird,
         {"begin change page settings", "page 3,0-4,2", "end"}},
        {"new page size turns a continuous break into a page break", ApplyTo::ThisSection, {}, {2, 0}, &wider,
         {"begin change page settings", "break 1 kind 1", "page 2,0-2,0", "end"}},
        {"selected text ending its section", ApplyTo::SelectedText, {{1, 0}, {1, 1}}, {1, 1}, &columns,
         {"begin format sections", "insert 1,0 break keep", "format 2,0-2,1", "end"}},
        {"selected text inside a section", ApplyTo::SelectedText, {{3, 1}, {3, 1}}, {3, 1}, &columns,
         {"begin format sections", "insert 3,1 break keep", "insert 3,1 break keep", "format 4,0-4,0", "end"}},
    };
    SetSectionEditing(&editing);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        editing.calls.clear();
        document.selection->SetSingleRange(row.selection.start.paragraph, row.selection.start.offset,
                                           row.selection.end.paragraph, row.selection.end.offset);
        document.cursor = row.cursor;
        EXPECT_TRUE(document.ApplySectionFormatting(row.applyTo, nullptr, *row.record));
        EXPECT_EQ(editing.calls, row.calls);
        // The log shows the switch on during insertions; it must be off again once the call
        // returns.
        EXPECT_FALSE(document.Switch(DocSwitch::KeepInsertFormat));
    }
    SetSectionEditing(nullptr);
    // With no editing service installed nothing can be applied, and the call reports that with
    // false.
    EXPECT_FALSE(document.ApplySectionFormatting(ApplyTo::WholeDocument, nullptr, columns));
}

TEST_F(SectionRanges, ApplyingKeepsTableRowsWhole) {
    // The third section is one table row: a cell "d" and the row end.
    Load(*document.Paragraph(3), Stream().Text("d").Tag(TagType::CellEnd, 0));
    // The row has one cell, and the value CreateTableRow returns is what ties the row end tag to
    // its record.
    TableRowRecord record;
    InitNewRowRecord(record, 1);
    Load(*document.Paragraph(4), Stream().Tag(TagType::RowEnd, CreateTableRow(record)));
    // The cell paragraph and the row end paragraph both carry the attribute, as the row covers
    // them both.
    for (int i : {3, 4})
        SetParFormatAttr(document.Paragraph(i)->format, ParAttr::InTable, 1);
    RecordingEditing editing;
    SectionFormattingRecord columns;
    columns.kind = SectionFormatting::Format;
    SectionFormattingRecord page;
    page.setup = third->pageSetup;
    // A break at 3,1 would cut the row in two, so none is inserted and the range widens to
    // 3,0-4,1, from the cell to just past the row end. For the cursor this moves the start back to
    // 3,0, which already begins the third section.
    struct Row {
        const char* name;
        int applyTo;
        const SectionFormattingRecord* record;
        std::vector<std::string> calls;
    } rows[] = {
        {"selected text inside a cell", ApplyTo::SelectedText, &columns, {"begin format sections", "format 3,0-4,1", "end"}},
        {"from a cursor inside a cell", ApplyTo::ThisPointForward, &page, {"begin change page settings", "page 3,0-4,1", "end"}},
    };
    SetSectionEditing(&editing);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        editing.calls.clear();
        document.selection->SetSingleRange(3, 1, 3, 1);
        document.cursor = DocPosition{3, 1};
        document.ApplySectionFormatting(row.applyTo, nullptr, *row.record);
        EXPECT_EQ(editing.calls, row.calls);
    }
    // Two ranges in the same row widen to that row once: one format, not two.
    editing.calls.clear();
    document.selection->SetSingleRange(3, 0, 3, 1);
    const DocRange rowEnd{{4, 0}, {4, 1}};
    // Adds the row end as a second fragment after the cell selected above, so each fragment lies
    // in a different paragraph of the same row.
    InsertFragmentRange(*document.selection, 1, rowEnd);
    document.ApplySectionFormatting(ApplyTo::SelectedText, nullptr, columns);
    EXPECT_EQ(editing.calls, (std::vector<std::string>{"begin format sections", "format 3,0-4,1", "end"}));
    SetSectionEditing(nullptr);
}
