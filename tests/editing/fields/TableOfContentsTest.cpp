#include "editing/fields/TableOfContents.h"

#include <gtest/gtest.h>

#include "../DocInvariants.h"
#include "../EditingFakes.h"
#include "../TableFixtures.h"
#include "editing/Bookmarks.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "model/DocObjects.h"
#include "model/ParStatistics.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "model/TabStops.h"

namespace {

using model_test::Stream;

struct YesHost : editing_test::RecordingHost {
    int asked = 0;
    bool AskOptional(int id, const std::string&) override {
        ++asked;
        return id == 16;
    }
};

class TableOfContentsTest : public editing_test::TableActionTest {
protected:
    void SetUp() override {
        TableActionTest::SetUp();
        editing::SetEditingHost(&yes);
        Take({editing::EditAction::RemoveFieldWithLinks, editing::EditAction::RemoveBookmark,
              editing::EditAction::AddBookmark});
        editing::InstallTableOfContents();
        editing::InstallBookmarks();
    }
    YesHost yes;
};

TEST_F(TableOfContentsTest, RemovingTheTableOffersItsBookmarksAndOneUndoRestoresAll) {
    auto doc = MakeTextDoc({"Heading", "entry", "after"});
    model::TField* heading = editing::NewDocumentObject(*doc, model::DocObjectKind::Bookmark, 0, u"_Toc1");
    model::TField* whole = editing::NewDocumentObject(*doc, model::DocObjectKind::Bookmark, 0, u"_Table_Of_Contents");
    model::TField* other = editing::NewDocumentObject(*doc, model::DocObjectKind::Bookmark, 0, u"Other");
    model::TField* toc = editing::NewDocumentObject(*doc, model::DocObjectKind::Field, editing::kTocFieldCode, u"TOC \\o \"1-3\"");
    model::TField* link = editing::NewDocumentObject(*doc, model::DocObjectKind::Field, model::kWordFieldHyperlink,
                                                     u"HYPERLINK \\l \"_Toc1\"");
    using model::TagType::ObjectEnd;
    using model::TagType::ObjectStart;
    model_test::Load(*doc->Paragraph(0), Stream().Tag(ObjectStart, heading->Handle()).Text("Heading")
                                             .Tag(ObjectEnd, heading->Handle()).End());
    model_test::Load(*doc->Paragraph(1), Stream().Tag(ObjectStart, toc->Handle()).Tag(ObjectStart, whole->Handle())
                                             .Tag(ObjectStart, link->Handle()).Text("en").Tag(ObjectStart, other->Handle())
                                             .Text("try").Tag(ObjectEnd, other->Handle()).Tag(ObjectEnd, link->Handle())
                                             .Tag(ObjectEnd, whole->Handle()).Tag(ObjectEnd, toc->Handle()).End());
    editing::RebuildFieldIndex(*doc);
    EXPECT_EQ(editing::CollectTableOfContentsBookmarks(*doc, *toc),
              (std::vector<std::string>{"_Toc1", "_Table_Of_Contents"}));

    const auto before = editing_test::Snapshot(*doc);
    doc->cursor = model::DocPosition{1, 2, 0, 0};
    editing::RemoveFieldWithLinksArguments args;
    doc->PerformOperation(editing::EditAction::RemoveFieldWithLinks, &args);
    EXPECT_EQ(yes.asked, 1);
    EXPECT_EQ(Text(*doc, 1), "entry");
    EXPECT_FALSE(editing::BookmarkExists(*doc, u"_Toc1"));
    EXPECT_FALSE(editing::BookmarkExists(*doc, u"_Table_Of_Contents"));
    EXPECT_TRUE(editing::BookmarkExists(*doc, u"Other"));
    EXPECT_TRUE(editing_test::ObjectsOfKind(*doc, model::DocObjectKind::Field).empty());
    doc->Undo(false);
    EXPECT_EQ(editing_test::Snapshot(*doc), before);
    EXPECT_TRUE(editing::BookmarkExists(*doc, u"_Toc1"));
}

std::u16string Wide(model::TDoc& doc, int paragraph) {
    std::u16string text = doc.Paragraph(paragraph)->WideText();
    return text.substr(0, text.empty() ? 0 : text.size() - 1);
}

class TableOfContentsBuildTest : public TableOfContentsTest {
protected:
    void SetUp() override {
        TableOfContentsTest::SetUp();
        Take({editing::EditAction::BuildTableOfContents, editing::EditAction::UpdateFields});
        editing::InstallTableOfContents();
        model::StyleManager = &manager;
    }
    void TearDown() override {
        model::StyleManager = nullptr;
        TableOfContentsTest::TearDown();
    }
    int Build(model::TDoc& doc, const model::TGenerateTOC_Options& options) {
        editing::BuildTableOfContentsArguments args;
        args.options = const_cast<model::TGenerateTOC_Options*>(&options);
        doc.PerformOperation(editing::EditAction::BuildTableOfContents, &args);
        EXPECT_TRUE(editing_test::DocumentConsistent(doc));
        return args.entryCount;
    }
    static std::int32_t BuiltInStyleOf(model::TDoc& doc, int paragraph) {
        const model::TStyle* style = doc.Paragraph(paragraph)->GetStyle();
        return style ? style->builtInId : -1;
    }
    model::TStyleManager manager{0};
    // A document whose paragraphs take the heading levels given (0: body text).
    static std::unique_ptr<model::TDoc> HeadingDoc(std::initializer_list<std::pair<const char*, int>> paragraphs) {
        std::vector<const char*> texts;
        for (const auto& [text, level] : paragraphs)
            texts.push_back(text);
        auto doc = MakeDoc(static_cast<int>(texts.size()));
        editing_test::AddStyle(*doc, u"Normal", -1);
        for (int level = 1; level <= 4; ++level) {
            const std::u16string name = u"Heading " + std::u16string(1, static_cast<char16_t>(u'0' + level));
            model::TStyle& heading = editing_test::AddStyle(*doc, name.c_str(), 0);
            heading.builtInId = level;
            model::SetParFormatAttr(heading.parFormat, model::ParAttr::OutlineLevel, level - 1);
        }
        int i = 0;
        for (const auto& [text, level] : paragraphs) {
            std::string plain(text);
            model_test::Stream stream;
            if (!plain.empty() && plain.front() == '\f') {
                stream.Tag(model::TagType::Special, model::CharCode::PageBreak);
                plain.erase(0, 1);
            }
            const std::size_t tab = plain.find('\t');
            if (tab != std::string::npos)
                stream.Text(plain.substr(0, tab)).Tag(model::TagType::Special, model::CharCode::Tab).Text(plain.substr(tab + 1));
            else
                stream.Text(plain);
            model_test::Load(*doc->Paragraph(i), stream.End());
            model::SetParFormatAttr(doc->Paragraph(i)->format, model::ParAttr::Style, level);
            ++i;
        }
        model::TSection& section = *doc->Section(0);
        section.pageSetup.pageWidth = 12240;
        section.pageSetup.leftMargin = section.pageSetup.rightMargin = 1440;
        section.pageSetup.textWidth = 9360;
        return doc;
    }
};

TEST_F(TableOfContentsBuildTest, HeadingsAfterTheCursorBecomeLinkedEntriesWithPageReferences) {
    const std::string longHeading(300, 'x');
    auto doc = HeadingDoc({{"Intro", 0}, {"Chapter\tOne", 1}, {"body", 0}, {"Part", 2}, {"Too deep", 4},
                           {"\fAfter break", 1}, {longHeading.c_str(), 3}, {"", 1}, {"\f", 1}, {"end", 0}});
    editing::RebuildFieldIndex(*doc);
    const auto before = editing_test::Snapshot(*doc);
    model::TGenerateTOC_Options options;
    options.rightAligned = 1;
    options.leader = model::tlDots;
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    EXPECT_EQ(Build(*doc, options), 5);

    EXPECT_EQ(Wide(*doc, 0), u"Table Of Contents");
    EXPECT_EQ(Wide(*doc, 1), u"Chapter One\t?");
    EXPECT_EQ(Wide(*doc, 2), u"Part\t?");
    EXPECT_EQ(Wide(*doc, 3), u"After break\t?");
    EXPECT_EQ(Wide(*doc, 4), std::u16string(256, u'x') + u"\t?");
    EXPECT_EQ(Wide(*doc, 5), u"");
    EXPECT_EQ(Wide(*doc, 6), u"Intro");
    // The title and the entries part words as typed text does, so the word count sees them.
    for (const auto& [paragraph, words] : {std::pair{0, 3}, std::pair{1, 2}}) {
        model::DocStatistics record;
        model::StatisticsCounter counter(*doc, record);
        doc->PushFlag(model::DocSwitch::QuickStatistics);
        model::CountStatisticsStretch(counter, paragraph, 0, doc->ParLength(paragraph));
        doc->PopFlag();
        EXPECT_EQ(record.words, words) << paragraph;
    }
    const std::vector<std::int32_t> styles{91, 19, 20, 19, 21};
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(BuiltInStyleOf(*doc, p), styles[static_cast<std::size_t>(p)]) << p;

    // Every entry leads to a bookmark over its heading; the page breaks stay outside it.
    model::DocRange range{};
    model::TField* toc = editing::FindField(*doc, {2, 1, 0, 0}, &range, model::DocObjectKind::Field, editing::kTocFieldCode);
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(toc->instruction, u"TOC \\h \\o \"1-3\" \\r2");
    EXPECT_EQ(range.start.paragraph, 0);
    EXPECT_EQ(range.end.paragraph, 4);
    const model::TField* whole = editing::FindBookmark(*doc, u"_Table_Of_Contents");
    ASSERT_NE(whole, nullptr);
    std::vector<model::TField*> links;
    editing::GetFieldsInRanges(*doc, {range}, links, model::kWordFieldHyperlink, model::DocObjectKind::Field);
    ASSERT_EQ(links.size(), 4u);
    std::u16string address, name;
    model::ParseHyperlinkArgs(links[2]->instruction, address, name);
    model::DocRange marked{};
    const model::TField* mark = editing::FindBookmark(*doc, name);
    ASSERT_NE(mark, nullptr);
    ASSERT_TRUE(editing::GetFieldRange(*doc, *mark, marked));
    EXPECT_EQ(marked.start.paragraph, 11);
    EXPECT_EQ(marked.start.offset, 1);
    std::vector<model::TField*> references;
    editing::GetFieldsInRanges(*doc, {range}, references, model::FieldCode::PageRef, model::DocObjectKind::Field);
    ASSERT_EQ(references.size(), 4u);
    EXPECT_EQ(references[2]->instruction, u"PAGEREF " + name);

    // Right-aligned numbers: one dotted right stop at the text width.
    const model::TTabTable* tabs =
        model::TabManager().GetTabTable(model::GetParFormatAttr(doc->Paragraph(1)->format, model::ParAttr::Tabs));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->Count(), 1);
    const model::UnpackedTabStop stop = model::UnpackTabStop(tabs->Stop(0));
    EXPECT_EQ(stop.position, 9360);
    EXPECT_EQ(stop.alignment, model::taRight);
    EXPECT_EQ(stop.leader, model::tlDots);

    // Built again from inside the table: it is replaced in place, without page numbers now.
    options.pageNumbers = 0;
    doc->cursor = model::DocPosition{2, 1, 0, 0};
    EXPECT_EQ(Build(*doc, options), 5);
    EXPECT_EQ(Wide(*doc, 1), u"Chapter One");
    EXPECT_EQ(Wide(*doc, 5), u"");
    EXPECT_EQ(Wide(*doc, 6), u"Intro");
    EXPECT_NE(editing::FindField(*doc, {2, 1, 0, 0}, nullptr, model::DocObjectKind::Field, editing::kTocFieldCode), nullptr);
    doc->UndoAll();
    EXPECT_EQ(editing_test::Snapshot(*doc), before);
}

TEST_F(TableOfContentsBuildTest, UpdatingKeepsTheSettingsTheOldTableCarries) {
    auto doc = HeadingDoc({{"One", 1}, {"Two", 2}, {"body", 0}});
    model::TGenerateTOC_Options options;
    options.rightAligned = 1;
    options.leader = model::tlHyphens;
    options.levels = 2;
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    ASSERT_EQ(Build(*doc, options), 3);
    const auto before = editing_test::Snapshot(*doc);
    // The update's own options say otherwise; the table's instruction, tabs and page
    // references decide.
    model::TGenerateTOC_Options update;
    update.update = 1;
    update.pageNumbers = 0;
    update.levels = 1;
    doc->cursor = model::DocPosition{1, 1, 0, 0};
    ASSERT_EQ(Build(*doc, update), 3);
    EXPECT_EQ(Wide(*doc, 1), u"One\t?");
    EXPECT_EQ(Wide(*doc, 2), u"Two\t?");
    model::TField* toc = editing::FindField(*doc, {1, 1, 0, 0}, nullptr, model::DocObjectKind::Field, editing::kTocFieldCode);
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(toc->instruction, u"TOC \\h \\o \"1-2\" \\r3");
    const model::TTabTable* tabs =
        model::TabManager().GetTabTable(model::GetParFormatAttr(doc->Paragraph(2)->format, model::ParAttr::Tabs));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(0)).leader, model::tlHyphens);
    doc->Undo(false);
    EXPECT_EQ(editing_test::Snapshot(*doc), before);
}

TEST_F(TableOfContentsBuildTest, WithoutHeadingsTheMessageShowsAndAnOldTableStays) {
    auto doc = HeadingDoc({{"Only", 1}, {"body", 0}, {"more body", 0}});
    model::TGenerateTOC_Options options;
    options.showTitle = 0;
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    ASSERT_EQ(Build(*doc, options), 1);
    const auto before = editing_test::Snapshot(*doc);
    const int count = doc->ParagraphCount();
    // From the body text on there is no heading: nothing changes, the user is told.
    doc->cursor = model::DocPosition{3, 0, 0, 0};
    EXPECT_EQ(Build(*doc, options), 0);
    EXPECT_EQ(doc->ParagraphCount(), count);
    ASSERT_FALSE(yes.messages.empty());
    EXPECT_NE(yes.messages.back().find("no paragraph associated with \"Heading\" styles"), std::string::npos);
    EXPECT_EQ(editing_test::Snapshot(*doc), before);
}

int outlineLevel = 0;

TEST_F(TableOfContentsTest, OutlineLevelsMoveHeadingsAndBodyText) {
    Take({editing::EditAction::BuildTableOfContents});
    model::TStyleManager manager{0};
    model::StyleManager = &manager;
    struct Reset {
        ~Reset() { model::StyleManager = nullptr; }
    } reset;
    editing::SetActionRoutine(editing::EditAction::BuildTableOfContents, [](model::TDoc& d, editing::ActionArguments*) {
        editing::SetOutlineLevel(d, d.cursor.paragraph, d.cursor.paragraph, outlineLevel);
    });
    auto doc = MakeTextDoc({"title", "body", "Step"});
    editing_test::AddStyle(*doc, u"Normal", -1);
    model::TStyle& heading = editing_test::AddStyle(*doc, u"Heading 1", 0);
    heading.builtInId = 1;
    model::SetParFormatAttr(heading.parFormat, model::ParAttr::OutlineLevel, 0);
    for (const char16_t* name : {u"Step 1", u"Step 2"}) {
        model::TStyle& step = editing_test::AddStyle(*doc, name, 0);
        model::SetParFormatAttr(step.parFormat, model::ParAttr::OutlineLevel, name[5] - u'1');
    }
    const auto style = [&](int p) { return model::GetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::Style); };
    const auto level = [&](int p) { return model::GetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::OutlineLevel); };
    const auto run = [&](int p, int wanted) {
        doc->cursor = model::DocPosition{p, 0, 0, 0};
        outlineLevel = wanted;
        doc->PerformOperation(editing::EditAction::BuildTableOfContents, nullptr);
    };
    model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::Style, 1);
    model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::OutlineLevel, 0);
    model::SetParFormatAttr(doc->Paragraph(2)->format, model::ParAttr::Style, 2);
    model::SetParFormatAttr(doc->Paragraph(2)->format, model::ParAttr::OutlineLevel, 0);

    run(0, 1);  // a heading becomes "Heading 2", added to the document
    const std::int32_t heading2 = doc->styleList->FindBuiltIn(2);
    ASSERT_GE(heading2, 0);
    EXPECT_EQ(style(0), heading2);
    run(1, 4);  // body text gets the level directly
    EXPECT_EQ(level(1), 4);
    EXPECT_EQ(style(1), 0);
    run(2, 1);  // "Step 1" gives way to "Step 2"
    EXPECT_EQ(style(2), doc->styleList->FindStyle(u"Step 2"));
    run(0, 9);  // body text again: the style goes back to the first one
    EXPECT_EQ(style(0), 0);
    EXPECT_EQ(level(0), 9);
}

}  // namespace
