// Insert/Edit Hyperlink driven by script on a document with a bookmark: the target checks
// (missing bookmark, "#" in a file name, hexadecimal escapes), the locked text box, inserting and
// editing as one undo step, and Deactivate.
#include "dialogs/references/HyperlinkFrm.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "editing/Bookmarks.h"
#include "editing/Hyperlinks.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Paragraph.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

class HyperlinkFrmTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        editing::InstallTyping();
        editing::InstallBookmarks();
        editing::InstallFieldOperations();
        editing::InstallHyperlinks();
        dialogs::SetBookmarkChooser([this](model::TDoc&, std::u16string& name) {
            ++chooserRuns;
            name = u"mark";
            return true;
        });
    }
    void TearDown() override {
        dialogs::SetBookmarkChooser(nullptr);
        DialogWorld::TearDown();
    }
    // "Some words here." with a bookmark "mark" on "words", and a second paragraph "a<tab>b".
    model::TDoc& Open() {
        const std::string rtf =
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Some {\\*\\bkmkstart mark}words{\\*\\bkmkend mark} "
            "here.\\par\\pard a\\tab b\\par}";
        return OpenRtf(rtf);
    }
    // One paragraph of the given RTF text.
    model::TDoc& OpenText(const std::string& body) {
        return OpenRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard " + body + "\\par}");
    }
    model::TDoc& OpenRtf(const std::string& rtf) {
        document = std::make_unique<model::TDoc>(false);
        files::OpenContext open(*document, rtf.data(), rtf.size());
        EXPECT_TRUE(files::ReadRtf(open));
        files::RunPostLoadFixUps(open);
        editing_test::CloseOpenParagraphs(*document);
        docwindow::SetActiveDocument(document.get());
        return *document;
    }
    static void Select(model::TDoc& doc, int paragraph, int from, int to) {
        doc.SetSelection(paragraph, from, 0, to, paragraph);
        doc.cursor = model::DocPosition{paragraph, to};
        doc.SelectionChanged();
    }
    static std::vector<model::TField*> Links(model::TDoc& doc) {
        editing::RebuildFieldIndex(doc);
        std::vector<model::TField*> links;
        for (const editing::IndexedObject& entry : editing::FieldIndexOf(doc).objects)
            if (entry.field && entry.field->fieldCode == model::kWordFieldHyperlink)
                links.push_back(entry.field);
        return links;
    }
    static std::u16string Text(model::TDoc& doc, int paragraph) {
        std::u16string text;
        doc.GetRangeTextW({{paragraph, 0}, {paragraph, doc.ParLength(paragraph) - 1}}, 0, text);
        return text;
    }
    int chooserRuns = 0;
};

TEST_F(HyperlinkFrmTest, AMissingBookmarkAsksAndYesInsertsOneUndoStep) {
    model::TDoc& doc = Open();
    Select(doc, 0, 0, 4);  // "Some"
    const int before = editing::OperationCount(doc);
    DialogDriver driver;
    // No: the chooser runs and the dialog stays; Cancel: it stays; Yes: the link goes in.
    driver.AnswerMessageDialogs({IDNO, IDCANCEL, IDYES});
    driver.OnModal("THyperlinkForm", [&](FormDriver& f) {
        EXPECT_EQ(f.Form()->Caption, u"Insert Hyperlink");
        EXPECT_FALSE(f.IsVisible("RmvBtn"));
        EXPECT_EQ(f.ReadText("TextEdt"), u"Some");
        f.SetText("URLEdt", u"#missing");
        f.PressOk();
        EXPECT_EQ(chooserRuns, 1);
        EXPECT_EQ(f.ReadText("URLEdt"), u"#mark") << "No chose from the bookmarks";
        f.SetText("URLEdt", u"#missing");
        f.PressOk();
        f.PressOk();
    });
    EXPECT_TRUE(dialogs::ShowHyperlinkDialog(doc, 4540));
    ASSERT_EQ(driver.MessageDialogs().size(), 3u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("\"missing\" bookmark could not be found"), std::string::npos);
    const std::vector<model::TField*> links = Links(doc);
    ASSERT_EQ(links.size(), 1u);
    std::u16string address, bookmark;
    model::ParseHyperlinkArgs(links[0]->instruction, address, bookmark);
    EXPECT_EQ(bookmark, u"missing");
    EXPECT_EQ(editing::OperationCount(doc), before + 1) << "one undo step";
    doc.Undo(true);
    EXPECT_TRUE(Links(doc).empty());
}

TEST_F(HyperlinkFrmTest, TargetChecksTable) {
    struct Case {
        const char16_t* target;
        int questions;     // asked before the link goes in (each answered No, which keeps the dialog)
        const char* words;  // a part of the first question
    } cases[] = {
        {u"/notes/Issue#5.doc", 1, "bookmark named \"5.doc\" within a document called \"/notes/Issue\""},
        {u"https://example.org/page#part", 0, ""},
        {u"/My%20Files/a.doc", 1, "(\"%20\")"},
        {u"/My%zzFiles/a.doc", 0, ""},
    };
    for (const Case& c : cases) {
        model::TDoc& doc = Open();
        Select(doc, 0, 0, 4);
        DialogDriver driver;
        std::vector<int> answers(static_cast<std::size_t>(c.questions), IDNO);
        driver.AnswerMessageDialogs(answers);
        driver.OnModal("THyperlinkForm", [&](FormDriver& f) {
            f.SetText("URLEdt", c.target);
            f.PressOk();
            if (c.questions > 0)
                f.PressCancel();
        });
        const bool inserted = dialogs::ShowHyperlinkDialog(doc, 4540);
        const std::string target(c.target, c.target + std::char_traits<char16_t>::length(c.target));
        EXPECT_EQ(inserted, c.questions == 0) << target;
        ASSERT_EQ(static_cast<int>(driver.MessageDialogs().size()), c.questions) << target;
        if (c.questions > 0)
            EXPECT_NE(driver.MessageDialogs()[0].Text.find(c.words), std::string::npos)
                << driver.MessageDialogs()[0].Text;
    }
}

TEST_F(HyperlinkFrmTest, ASelectionWithATabLocksTheTextBox) {
    model::TDoc& doc = Open();
    Select(doc, 1, 0, 3);  // "a<tab>b"
    DialogDriver driver;
    driver.OnModal("THyperlinkForm", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("TextEdt"), u"(Current document selection)");
        EXPECT_FALSE(static_cast<dialogs::THyperlinkForm*>(f.Form())->TextEdt->Enabled);
        f.SetText("URLEdt", u"https://example.org");
        f.PressOk();
    });
    EXPECT_TRUE(dialogs::ShowHyperlinkDialog(doc, 4540));
    EXPECT_EQ(Text(doc, 1), u"a\tb") << "the selection stays the link's text";
    EXPECT_EQ(Links(doc).size(), 1u);
}

TEST_F(HyperlinkFrmTest, EditingIsOneUndoStepAndDeactivateKeepsTheText) {
    model::TDoc& doc = Open();
    Select(doc, 0, 0, 4);
    DialogDriver driver;
    driver.OnModal("THyperlinkForm", [&](FormDriver& f) {
        f.SetText("URLEdt", u"https://example.org");
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowHyperlinkDialog(doc, 4540));
    const std::u16string original = Text(doc, 0);
    doc.SetCursor(0, 1, 0, 4);
    const int before = editing::OperationCount(doc);
    driver.OnModal("THyperlinkForm", [&](FormDriver& f) {
        EXPECT_EQ(f.Form()->Caption, u"Edit Hyperlink");
        EXPECT_EQ(f.ReadText("URLEdt"), u"https://example.org");
        EXPECT_EQ(f.ReadText("TextEdt"), u"Some");
        f.SetText("TextEdt", u"Several");
        f.SetText("TipEdt", u"a tip");
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowHyperlinkDialog(doc, 4540));
    EXPECT_EQ(Text(doc, 0).substr(0, 7), u"Several");
    ASSERT_EQ(Links(doc).size(), 1u);
    std::u16string address, bookmark, tip;
    model::ParseHyperlinkArgs(Links(doc)[0]->instruction, address, bookmark, &tip);
    EXPECT_EQ(tip, u"a tip");
    ASSERT_GT(editing::OperationCount(doc), before);
    doc.Undo(true);
    EXPECT_EQ(Text(doc, 0), original) << "one Undo takes the whole edit back";
    ASSERT_EQ(Links(doc).size(), 1u);
    // Deactivate: the link goes, its text stays.
    doc.SetCursor(0, 1, 0, 4);
    driver.OnModal("THyperlinkForm", [&](FormDriver& f) { f.Click("RmvBtn"); });
    EXPECT_TRUE(dialogs::ShowHyperlinkDialog(doc, 4540));
    EXPECT_TRUE(Links(doc).empty());
    EXPECT_EQ(Text(doc, 0), original);
}

// With only the caret, the address around it becomes the target and is selected: a plain token,
// or when the token finds none (an address in apostrophes or stars, or glued to an accented
// letter) the address word; Cancel leaves the caret at the end of what the dialog selected.
TEST_F(HyperlinkFrmTest, TheAddressAtTheCaretIsTheTarget) {
    struct Case {
        const char* body;
        int caret;
        const char16_t* address;  // empty for none
        int start;
    } cases[] = {
        {"see http://x.org. Then", 8, u"http://x.org", 4},
        {"go 'www.example.com' now", 8, u"www.example.com", 4},
        {"see *http://x.org* now", 8, u"http://x.org", 5},
        {"caf\\'e9www.example.com", 7, u"www.example.com", 4},
        {"plain words", 2, u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        model::TDoc& doc = OpenText(c.body);
        doc.SetCursor(0, c.caret, 0, 4);
        const int length = static_cast<int>(std::char_traits<char16_t>::length(c.address));
        DialogDriver driver;
        driver.OnModal("THyperlinkForm", [&](FormDriver& f) {
            EXPECT_EQ(f.ReadText("URLEdt"), c.address);
            EXPECT_EQ(doc.HasSelection(), length > 0);
            if (length > 0) {
                const model::DocRange range = doc.selection->GetRange(0);
                EXPECT_EQ(range.start.offset, c.start);
                EXPECT_EQ(range.end.offset, c.start + length);
            }
            f.PressCancel();
        });
        EXPECT_FALSE(dialogs::ShowHyperlinkDialog(doc, 4540));
        EXPECT_FALSE(doc.HasSelection());
        EXPECT_EQ(doc.cursor.offset, length > 0 ? c.start + length : c.caret);
    }
}

}  // namespace
