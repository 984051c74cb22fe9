// Apply Document Template driven by script over a folder of two templates: the sources listed,
// a preview that follows the clicks and applies only the last, Cancel restoring the document
// with nothing to redo, and OK without preview applying once as one undo step.
#include "dialogs/ApplyDocTemplateFrm.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../files/RtfTestSupport.h"
#include "DialogWorld.h"
#include "editing/UndoHistory.h"
#include "editing/sections/PageSettings.h"
#include "editing/styles/StyleOperations.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "shell/documents/DocDisp.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// A template whose one style and page width tell it apart.
std::string Template(const std::string& style, int width) {
    // Only style 1 and the paper width vary between templates. The width is in twips, and the
    // tests find the same number in pageWidth after a template has been applied.
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1\\b " + style + ";}}\\paperw" +
           std::to_string(width) + "\\pard\\s1 x\\par}";
}

class ApplyDocTemplateTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        editing::InstallPageSettings();
        editing::InstallStyleOperations();
        // The tests switch the preview bit in the shared options. The flags are kept here and
        // restored in TearDown, which runs even when an ASSERT ends a test early.
        flags = Options().GeneralFlags;
        templates = folder.Path().string() + "/templates";
        std::filesystem::create_directories(templates + "/sub");
        folder.Write("templates/Letter.rtf", Template("Letter Heading", 11000));
        folder.Write("templates/sub/Memo.rtf", Template("Memo Heading", 9000));
        // Normal and Plain have the same page width, so only their style names show which of them
        // was applied.
        folder.Write("templates/Normal.rtf", Template("Normal Extra", 12240));
        folder.Write("templates/Plain.rtf", Template("Plain Extra", 12240));
        // Lies among the templates but is no RTF file; the list of sources must not contain it.
        folder.Write("templates/notes.png", "not a template");
    }
    void TearDown() override {
        Options().GeneralFlags = flags;
        DialogWorld::TearDown();
    }
    // Widens the path one char at a time, which is correct for ASCII paths only.
    std::u16string Folder() const { return std::u16string(templates.begin(), templates.end()); }
    // What Cancel must give back: every paragraph's stream, the style names and the page setup.
    static std::string State(model::TDoc& doc) {
        // The separators after each paragraph and style name make a split or merged entry change
        // the string too, not just altered text. Of the page setup only the width of the first
        // section is included.
        std::string state;
        for (int p = 0; p < doc.ParagraphCount(); ++p)
            state += rtf_testing::RenderStream(*doc.Paragraph(p)) + "\n";
        for (int i = 0; i < doc.styleList->Count(); ++i)
            state += std::string((*doc.styleList)[i].displayName.begin(), (*doc.styleList)[i].displayName.end()) + ";";
        return state + std::to_string(doc.Section(0)->pageSetup.pageWidth);
    }
    // FindStyle returns an index, and a negative one when there is no such style.
    static bool HasStyle(model::TDoc& doc, const char16_t* name) { return doc.styleList->FindStyle(name) >= 0; }
    std::uint32_t flags = 0;
    std::string templates;
};

TEST_F(ApplyDocTemplateTest, TheSourcesAreTheFoldersTemplatesThenTheOpenDocuments) {
    model::TDoc& doc = OpenCorpusDocument();
    // The active document takes the path of a template. Letter.rtf must then be missing both as a
    // file of the folder and as an open document, which leaves three templates and the other
    // document.
    doc.fileName = Folder() + u"/Letter.rtf";
    model::TDoc other(false);
    other.fileName = u"/elsewhere/Report.rtf";
    const std::vector<std::u16string> sources = dialogs::TemplateSources(Folder(), {&doc, &other}, doc);
    EXPECT_EQ(sources, (std::vector<std::u16string>{Folder() + u"/Normal.rtf", Folder() + u"/Plain.rtf",
                                                    Folder() + u"/sub/Memo.rtf", u"/elsewhere/Report.rtf"}))
        << "sorted, the active document's own path left out";
}

// The Vodedi Daru is offered once, under its own name, also when it is open in a window, and
// never to itself; it is asked for only when chosen, and choosing it applies its styles and page.
TEST_F(ApplyDocTemplateTest, TheVodediDaruIsASourceOfItsOwn) {
    model::TDoc& doc = OpenCorpusDocument();
    // Written beside the templates folder, not into it, so it cannot appear as an ordinary
    // template.
    folder.Write("Vodedi Daru.rtf", Template("Clippings Heading", 10000));
    model::TDoc daru(false);
    ASSERT_TRUE(editing_test::ReadRtfFile(daru, folder.Path().string() + "/Vodedi Daru.rtf"));
    daru.fileName = u"/home/user/Vodedi Daru.rtf";
    // This switch marks the document as the Vodedi Daru. Its file name must then give way to the
    // marker in the list.
    daru.SetSwitch(model::DocSwitch::VodediDaru, true);
    const std::u16string& marker = VodediDaruMarker();
    // The guard is needed because back() on an empty vector is undefined; an empty string makes
    // the comparison fail cleanly instead.
    auto last = [](const std::vector<std::u16string>& list) { return list.empty() ? std::u16string() : list.back(); };
    EXPECT_EQ(last(dialogs::TemplateSources(Folder(), {&doc}, doc, true)), marker);
    // Here the document is also among the open ones. The marker must still occur exactly once, and
    // the path of the window not at all.
    const std::vector<std::u16string> windowed = dialogs::TemplateSources(Folder(), {&doc, &daru}, doc, true);
    EXPECT_EQ(std::count(windowed.begin(), windowed.end(), marker), 1);
    EXPECT_EQ(std::count(windowed.begin(), windowed.end(), daru.fileName), 0);
    const std::vector<std::u16string> own = dialogs::TemplateSources(Folder(), {&doc, &daru}, daru, true);
    EXPECT_EQ(std::count(own.begin(), own.end(), marker), 0) << "the active Vodedi Daru is no source of itself";

    Options().GeneralFlags &= ~option_bits::kGeneralApplyTemplatePreview;
    int asked = 0;
    DialogDriver driver;
    // The handler runs while the dialog is shown modally, so it has to be registered before
    // ShowApplyTemplateDialog is called.
    driver.OnModal("TApplyTemplateForm", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TApplyTemplateForm*>(f.Form());
        // The marker comes last among the sources, so its row is the last one in the list box.
        const int row = form.LstBx->Items.Count() - 1;
        ASSERT_GE(row, 0);
        EXPECT_EQ(form.LstBx->Items.GetWide(row), u"Vodedi Daru");
        f.Choose("LstBx", row);
        EXPECT_EQ(asked, 0) << "without preview nothing is loaded before OK";
        f.PressOk();
    });
    // The comma operator counts the request and then returns the document. A count of 1 afterwards
    // shows that it was fetched once, on OK.
    EXPECT_TRUE(dialogs::ShowApplyTemplateDialog(doc, Folder(), [&]() -> model::TDoc* { return ++asked, &daru; }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(HasStyle(doc, u"Clippings Heading"));
    EXPECT_EQ(doc.Section(0)->pageSetup.pageWidth, 10000);
    EXPECT_TRUE(HasStyle(daru, u"Clippings Heading")) << "the Vodedi Daru itself is left alone";
}

TEST_F(ApplyDocTemplateTest, PreviewAppliesOnlyTheLastAndCancelRestoresTheDocument) {
    model::TDoc& doc = OpenCorpusDocument();
    Options().GeneralFlags |= option_bits::kGeneralApplyTemplatePreview;
    // Taken before the dialog opens, because the first row is previewed as soon as it appears.
    const std::string before = State(doc);
    DialogDriver driver;
    driver.OnModal("TApplyTemplateForm", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TApplyTemplateForm*>(f.Form());
        ASSERT_EQ(form.LstBx->Items.GetWide(0), u"Template \"Letter.rtf\"");
        EXPECT_TRUE(HasStyle(doc, u"Letter Heading")) << "the first row previews at once";
        // The rows are Letter, Normal, Plain and sub/Memo. Each new preview has to take back the
        // one before it; if they piled up, the styles of the earlier rows would still be found
        // after the last click.
        f.Choose("LstBx", 1);
        f.Choose("LstBx", 2);
        f.Choose("LstBx", 3);
        // A template in a subfolder is listed by its path relative to the templates folder.
        EXPECT_EQ(form.LstBx->Items.GetWide(3), u"Template \"sub/Memo.rtf\"");
        EXPECT_TRUE(HasStyle(doc, u"Memo Heading"));
        EXPECT_FALSE(HasStyle(doc, u"Letter Heading")) << "only the last applied";
        EXPECT_FALSE(HasStyle(doc, u"Plain Extra"));
        EXPECT_EQ(doc.Section(0)->pageSetup.pageWidth, 9000);
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowApplyTemplateDialog(doc, Folder()));
    EXPECT_EQ(State(doc), before);
    // Cancel takes the preview back, but it must not leave it as a redo step, or a later Redo
    // would apply a template the user had refused.
    EXPECT_EQ(editing::NextRedoSerial(doc), 0) << "nothing left to redo";
}

TEST_F(ApplyDocTemplateTest, WithoutPreviewOkAppliesOnceAsOneUndoStep) {
    model::TDoc& doc = OpenCorpusDocument();
    // With the bit cleared, choosing a row must leave the document alone; the template is applied
    // once, on OK.
    Options().GeneralFlags &= ~option_bits::kGeneralApplyTemplatePreview;
    const std::string before = State(doc);
    DialogDriver driver;
    driver.OnModal("TApplyTemplateForm", [&](FormDriver& f) {
        f.Choose("LstBx", 0);
        EXPECT_EQ(State(doc), before) << "nothing changes until OK";
        f.PressOk();
    });
    EXPECT_TRUE(dialogs::ShowApplyTemplateDialog(doc, Folder()));
    EXPECT_TRUE(HasStyle(doc, u"Letter Heading"));
    EXPECT_EQ(doc.Section(0)->pageSetup.pageWidth, 11000);
    // Styles and page width must belong to the same undo step. If they were recorded separately, a
    // single Undo would leave either the new style or the width 11000 behind, and the states would
    // differ.
    doc.Undo(true);
    EXPECT_EQ(State(doc), before) << "one undo takes it all back";
}

}  // namespace
