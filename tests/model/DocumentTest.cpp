#include <gtest/gtest.h>

#include "framework/Graphics.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "model/Styles.h"

namespace {

using namespace model;

TEST(Document, HiddenDocumentAtCreation) {
    TDoc document(true);
    EXPECT_EQ(document.ParagraphCount(), 1);
    EXPECT_EQ(document.StoryCount(Story::Main), 1);
    EXPECT_TRUE(ParFormatsEqual(document.Paragraph(0)->format, DefaultParFormat()));
    EXPECT_EQ(document.SectionCount(), 1);
    EXPECT_EQ(document.window, nullptr);
    for (int on : std::initializer_list<int>{DocSwitch::Hidden, DocSwitch::SectionRangesStale, DocSwitch::SectionColumnsStale,
                   DocSwitch::FieldIndexStale, 127, DocSwitch::NoWindowUpdates})
        EXPECT_TRUE(document.Switch(on)) << on;
    for (int off : {DocSwitch::Constructing, DocSwitch::WindowExists})
        EXPECT_FALSE(document.Switch(off)) << off;
    EXPECT_EQ(document.SwitchStackCapacity(), 32);
    EXPECT_EQ(document.Zoom(), 100);
    EXPECT_EQ(document.textEncoding, 1);
    EXPECT_EQ(document.footnoteReferenceFormat[CharSlot::VertAlign], 1);
    EXPECT_EQ(document.footnoteReferenceFormat[CharSlot::Bold], kMixed);
    EXPECT_EQ(document.postActions[0].firstPage, kNoPage);
    TDoc next(true);
    EXPECT_EQ(next.serialNumber, document.serialNumber + 1);
}

TEST(Document, ParagraphStyleFromTheDocumentList) {
    TDoc document(true);
    ASSERT_NE(document.styleList, nullptr);
    EXPECT_EQ(document.styleList->Document(), &document);
    TPar* paragraph = document.Paragraph(0);
    EXPECT_EQ(paragraph->GetStyle(), nullptr);  // empty list: index 0 names nothing
    document.styleList->Add(std::make_unique<TStyle>(document.styleList));
    document.styleList->Add(std::make_unique<TStyle>(document.styleList));
    SetParFormatAttr(paragraph->format, ParAttr::Style, 1);
    EXPECT_EQ(paragraph->GetStyle(), &(*document.styleList)[1]);
    SetParFormatAttr(paragraph->format, ParAttr::Style, -1);
    EXPECT_EQ(paragraph->GetStyle(), nullptr);
}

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
        released += w == &window;
        freedNow = freeNow;
    }
    void ModifiedChanged(TDoc&) override { ++modifiedCalls; }
    void DocumentDestroyed(TDoc&) override { ++destroyed; }
    std::u16string UserFilesFolder() override { return u"/home/u/Documents"; }
};

TEST(Document, WindowAndHostCalls) {
    RecordingServices host;
    SetDocumentServices(&host);
    {
        TDoc document(false);
        EXPECT_EQ(host.created, 1);
        EXPECT_TRUE(document.Switch(DocSwitch::WindowExists));
        EXPECT_FALSE(document.Switch(DocSwitch::NoWindowUpdates));
        document.SetModified(true);
        document.SetModified(true);
        EXPECT_EQ(host.modifiedCalls, 1);
        EXPECT_TRUE(document.IsModifiedOrUntitled());
        document.SetSwitch(DocSwitch::FreeWindowAtOnce, true);
    }
    EXPECT_EQ(host.released, 1);
    EXPECT_TRUE(host.freedNow);
    EXPECT_EQ(host.destroyed, 1);
    { TDoc hidden(true); }
    EXPECT_EQ(host.created, 1);
    EXPECT_EQ(host.released, 1);
    SetDocumentServices(nullptr);
}

TEST(Document, SectionHandlesDieWithTheDocument) {
    const int before = LiveModelObjectCount();
    std::uint32_t handle;
    {
        TDoc document(true);
        handle = document.Section(0)->Handle();
        EXPECT_EQ(LookupModelObject(handle, ModelObjectKind::Section), document.Section(0));
        EXPECT_EQ(LookupModelObject(handle, ModelObjectKind::Shape), nullptr);
        EXPECT_LT(handle, 0x80000000u);
    }
    EXPECT_EQ(LookupModelObject(handle, ModelObjectKind::Section), nullptr);
    EXPECT_EQ(LiveModelObjectCount(), before);
}

TEST(Document, SwitchStack) {
    TDoc document(true);
    EXPECT_FALSE(document.Switch(39));
    document.PushFlag(39);
    document.PushFlag(39);
    document.PopFlag();
    EXPECT_TRUE(document.Switch(39));
    document.PopFlag();
    EXPECT_FALSE(document.Switch(39));

    document.SetSwitch(11, true);
    document.PushFlagCleared(11);
    EXPECT_FALSE(document.Switch(11));
    for (int i = 0; i < 16; ++i)
        document.PushFlag(100 + i);
    EXPECT_EQ(document.SwitchStackCapacity(), 64);
    EXPECT_EQ(document.SwitchStackDepth(), 17);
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
    ASSERT_EQ(ScreenPixelsPerInch, 96);
    struct Row {
        int twips, pixels;
    } rows[] = {{720, 48}, {15, 1}, {7, 0}, {8, 1}, {0, 0}, {-15, -1}, {-7, 0}, {-8, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.twips);
        EXPECT_EQ(document.TwipsToPixelsX(row.twips), row.pixels);
        EXPECT_EQ(document.TwipsToPixelsY(row.twips), row.pixels);
    }
    EXPECT_EQ(document.HalfPointsToFontHeight(1), -3);
    EXPECT_EQ(document.HalfPointsToFontHeight(24), -16);
    EXPECT_EQ(document.ScaledTwipsToPixelsX(1440, 50), 48);
    EXPECT_EQ(document.PixelsToTwipsX(48), 720);
    EXPECT_EQ(document.ApplyZoom(7), 7);
    // A product beyond 32 bits still converts.
    EXPECT_EQ(document.TwipsToPixelsX(30000000), 2000000);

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
    document.AppendParagraph(Story::Footnotes);
    document.AppendParagraph(Story::HeadersFooters);
    TPar* main = document.AppendParagraph(Story::Main);
    ASSERT_EQ(document.ParagraphCount(), 4);
    EXPECT_EQ(main->index, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(document.Paragraph(i)->index, i);
    struct Row {
        int index, story;
    } rows[] = {{0, 0}, {1, 0}, {2, 1}, {3, 3}, {99, 3}};
    for (const Row& row : rows)
        EXPECT_EQ(document.GetStoryOfParagraph(row.index), row.story) << row.index;
    EXPECT_EQ(document.GetStoryStart(Story::Endnotes), 3);
    EXPECT_EQ(document.GetStoryEnd(Story::Endnotes), 2);
    EXPECT_EQ(document.GetStoryEnd(Story::HeadersFooters), 3);
    EXPECT_FALSE(document.IsParagraphInactive(0));
    EXPECT_TRUE(document.IsParagraphInactive(3));
    document.editedHeaderFooter = 1;
    EXPECT_TRUE(document.IsParagraphInactive(0));
    document.SetSwitch(DocSwitch::PrinterDrawing, true);
    EXPECT_FALSE(document.IsParagraphInactive(0));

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
    open.fileName = u"/home/u/Documents/Doc05.rtf";
    TDoc document(true);
    host.SetNewDocumentCounter(5);
    EXPECT_EQ(document.MakeNewDocName(), u"/home/u/Documents/Doc06.rtf");
    EXPECT_EQ(host.NewDocumentCounter(), 7);

    document.documentFormat = DocFormat::PlainText;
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
    EXPECT_EQ(actions.scrollX, kNoPage);
    EXPECT_TRUE(IsRangeEmpty(actions.repaint));
    EXPECT_EQ(actions.repaint.start.paragraph, 0);
    EXPECT_TRUE(IsFragmentEmpty(actions.selection));
}

TEST(Document, EditNesting) {
    TDoc document(true);
    const int before = TDoc::EditNesting();
    TDoc::BeginEdit(&document);
    EXPECT_EQ(TDoc::EditedDocument(), &document);
    EXPECT_EQ(TDoc::EditNesting(), before + 1);
    TDoc::EndEdit();
    EXPECT_EQ(TDoc::EditNesting(), before);
}

}  // namespace
