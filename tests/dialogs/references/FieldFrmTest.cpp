// The Field and Document Properties dialogs driven by script: instructions built for each kind
// of row, codes read back into the dialog, note references with their bookmarks, and the
// properties copied back on OK.
#include "dialogs/references/FieldFrm.h"
#include "dialogs/DocPropFrm.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "editing/Bookmarks.h"
#include "editing/fields/FieldIndex.h"
#include "editing/UndoHistory.h"
#include "framework/forms/DlgButtons.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/Pixels.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "model/Styles.h"
#include "dialogs/DialogServices.h"
#include "editing/DocumentOperations.h"
#include "shell/documents/ProgramFileFlow.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

class FieldFrmTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        dialogs::LastFieldRow = 0;
        editing::InstallBookmarks();
    }
    // The dialog on the active document; true on OK.
    bool Run(int& kind, std::vector<std::u16string>& codes, const std::function<void(FormDriver&, dialogs::TFieldForm&)>& script) {
        DialogDriver driver;
        driver.OnModal("Field", [&](FormDriver& f) { script(f, *static_cast<dialogs::TFieldForm*>(f.Form())); });
        return dialogs::ShowFieldDialog(*document, kind, codes);
    }
};

TEST_F(FieldFrmTest, NewFieldsGetTheirInstructions) {
    OpenCorpusDocument();
    struct Case {
        int row;
        std::function<void(FormDriver&)> choose;
        int kind;
        std::u16string instruction;
    };
    const Case cases[] = {
        {7, [](FormDriver& f) { f.Choose("CaseLstBx", 1); }, 29, u"\\p \\* Upper \\* MERGEFORMAT"},
        {21,
         [](FormDriver& f) {
             f.Choose("BookmarkLstBx", u"bookmark_1");
             f.SetChecked("HyperlinkChkBx", true);
         },
         37, u"\"bookmark_1\" \\h \\* MERGEFORMAT"},
        {9, [](FormDriver& f) { f.Choose("NumFmtLstBx", 4); }, 69, u"\\k \\* ROMAN \\* MERGEFORMAT"},
    };
    for (const Case& c : cases) {
        int kind = 255;
        std::vector<std::u16string> codes{u""};
        ASSERT_TRUE(Run(kind, codes, [&](FormDriver& f, dialogs::TFieldForm& form) {
            f.Choose("FieldLstBx", c.row);
            c.choose(f);
            f.PressOk();
        })) << c.row;
        EXPECT_EQ(kind, c.kind) << c.row;
        EXPECT_EQ(codes.front(), c.instruction) << c.row;
        EXPECT_EQ(dialogs::LastFieldRow, c.row);
    }
}

TEST_F(FieldFrmTest, TheLastRowAndTheDefaultNumbering) {
    OpenCorpusDocument();
    int kind = 255;
    std::vector<std::u16string> codes{u""};
    ASSERT_TRUE(Run(kind, codes, [](FormDriver& f, dialogs::TFieldForm& form) {
        EXPECT_EQ(f.Selection("FieldLstBx"), 0);
        f.Choose("FieldLstBx", 18);  // Current Page Number
        EXPECT_EQ(form.NumFmtLstBx->Items.Count(), 6);
        EXPECT_EQ(f.Selection("NumFmtLstBx"), 5);
        f.Choose("FieldLstBx", 15);  // Page Count
        EXPECT_EQ(form.NumFmtLstBx->Items.Count(), 5);
        f.Choose("FieldLstBx", 18);
        EXPECT_EQ(f.Selection("NumFmtLstBx"), 5) << "chosen again while no format was clicked";
        f.Choose("FieldLstBx", 13);
        EXPECT_TRUE(f.IsVisible("DateFmtLstBx"));
        EXPECT_FALSE(f.IsVisible("NumFmtLstBx"));
        f.PressOk();
    }));
    EXPECT_EQ(kind, 31);
    EXPECT_NE(codes.front().find(u"\\@ \""), std::u16string::npos);
    codes = {u""};
    kind = 255;
    ASSERT_TRUE(Run(kind, codes, [](FormDriver& f, dialogs::TFieldForm&) {
        EXPECT_EQ(f.Selection("FieldLstBx"), 13);
        f.PressCancel();
    }) == false);
}

TEST_F(FieldFrmTest, CodesReadBackSelectTheirRow) {
    OpenCorpusDocument();
    struct Case {
        int kind;
        std::u16string code;
        int row;
    };
    const Case cases[] = {{29, u"\\p \\* MERGEFORMAT", 7},
                          {29, u"\\* MERGEFORMAT", 6},
                          {69, u"\\k \\* roman", 9},
                          {16, u"\\* Lower \\* MERGEFORMAT", 1}};
    for (const Case& c : cases) {
        int kind = c.kind;
        std::vector<std::u16string> codes{c.code};
        Run(kind, codes, [&](FormDriver& f, dialogs::TFieldForm&) {
            EXPECT_EQ(f.Selection("FieldLstBx"), c.row) << WideToUtf8(c.code);
            if (c.row == 9)
                EXPECT_EQ(f.Selection("NumFmtLstBx"), 3);
            if (c.row == 1)
                EXPECT_EQ(f.Selection("CaseLstBx"), 2);
            f.PressCancel();
        });
    }
}

// Three page references to different bookmarks: none is chosen, and each keeps its own.
TEST_F(FieldFrmTest, PageReferencesToDifferentBookmarksKeepTheirOwn) {
    OpenCorpusDocument();
    int kind = 37;
    std::vector<std::u16string> codes{u"\"one\" \\h", u"\"two\"", u"\"three\" \\h"};
    ASSERT_TRUE(Run(kind, codes, [](FormDriver& f, dialogs::TFieldForm&) {
        EXPECT_EQ(f.Selection("FieldLstBx"), 21);
        EXPECT_EQ(f.Selection("BookmarkLstBx"), -1);
        EXPECT_TRUE(f.IsChecked("HyperlinkChkBx"));
        f.PressOk();
    }));
    EXPECT_EQ(codes[0], u"\"one\" \\h \\* MERGEFORMAT");
    EXPECT_EQ(codes[1], u"\"two\" \\h \\* MERGEFORMAT");
    EXPECT_EQ(codes[2], u"\"three\" \\h \\* MERGEFORMAT");
}

// Style references: the style chosen, the search from the bottom, \n read back, and a style
// name with a quote and a backslash that survives the instruction.
TEST_F(FieldFrmTest, StyleReferencesNameTheirStyle) {
    OpenCorpusDocument("rtf/pandoc/heading.rtf");
    model::TStyleList& styles = *document->styleList;
    ASSERT_GT(styles.Count(), 0);
    int kind = 255;
    std::vector<std::u16string> codes{u""};
    ASSERT_TRUE(Run(kind, codes, [](FormDriver& f, dialogs::TFieldForm&) {
        f.Choose("FieldLstBx", 22);
        f.Choose("StyleLstBx", u"Normal");
        f.Click("SearchFromBottomRadBtn");
        f.PressOk();
    }));
    EXPECT_EQ(kind, 10);
    EXPECT_EQ(codes.front(), u"\"Normal\" \\l \\* MERGEFORMAT");
    codes = {u"\"Normal\" \\n \\* MERGEFORMAT"};
    Run(kind, codes, [](FormDriver& f, dialogs::TFieldForm&) {
        EXPECT_EQ(f.Selection("FieldLstBx"), 23);
        f.PressCancel();
    });

    auto style = model::TStyle::CreateCopy(&styles, styles[0]);
    // Lower case first: the list keeps it among the others regardless of case.
    const std::u16string name = u"a say \"hi\" \\ now";
    style->displayName = style->baseName = name;
    style->builtInId = -1;
    const int index = styles.Add(std::move(style));
    kind = 255;
    codes = {u""};
    ASSERT_TRUE(Run(kind, codes, [&](FormDriver& f, dialogs::TFieldForm& form) {
        f.Choose("FieldLstBx", 22);
        const auto& items = form.StyleLstBx->Items;
        for (int i = 1; i < items.Count(); ++i)
            EXPECT_LE(CompareLocaleIgnoreCaseW(items.GetWide(i - 1).c_str(), items.GetWide(i).c_str()), 0) << i;
        f.Choose("StyleLstBx", name);
        f.PressOk();
    }));
    std::int32_t parsed = -1;
    bool numbers = false;
    std::u16string parsedName;
    model::ParseStyleRefArgs(styles, u"STYLEREF " + codes.front(), parsed, numbers, parsedName);
    EXPECT_EQ(parsedName, name);
    EXPECT_EQ(parsed, index);
}

// Note references: the list texts, OK closed until a note is chosen, and the bookmark made for
// the note as an undo step before the field's.
TEST_F(FieldFrmTest, NoteReferencesBookmarkTheirNote) {
    OpenCorpusDocument("rtf/pandoc/footnote.rtf");
    document->viewMode = 1;
    document->SetCursor(0, 3, 0, 4);
    const int before = editing::OperationCount(*document);
    int kind = 255;
    std::vector<std::u16string> codes{u""};
    ASSERT_TRUE(Run(kind, codes, [](FormDriver& f, dialogs::TFieldForm& form) {
        f.Choose("FieldLstBx", 24);
        EXPECT_TRUE(f.IsVisible("FootnoteLstBx"));
        ASSERT_EQ(form.FootnoteLstBx->Items.Count(), 2);
        EXPECT_EQ(form.FootnoteLstBx->Items.GetWide(0), u"[1]See Sahlins, Bateson,...");
        EXPECT_FALSE(form.ButtonRow->Button(dbOk)->Enabled);
        f.Choose("FootnoteLstBx", 0);
        EXPECT_TRUE(form.ButtonRow->Button(dbOk)->Enabled);
        f.PressOk();
    }));
    EXPECT_EQ(kind, 72);
    EXPECT_EQ(codes.front(), u"\"_Ref1\" \\f \\* MERGEFORMAT");
    EXPECT_TRUE(editing::BookmarkExists(*document, u"_Ref1"));
    EXPECT_EQ(editing::OperationCount(*document), before + 1);
    // The bookmark was made without leaving a selection behind: the caret is where it was.
    EXPECT_FALSE(document->HasSelection());
    EXPECT_EQ(document->cursor.paragraph, 0);
    EXPECT_EQ(document->cursor.offset, 3);

    // The same note again reuses its bookmark; the code reads back onto it.
    kind = 72;
    ASSERT_TRUE(Run(kind, codes, [](FormDriver& f, dialogs::TFieldForm&) {
        EXPECT_EQ(f.Selection("FootnoteLstBx"), 0);
        EXPECT_TRUE(f.IsChecked("NoteRefInsFormattedChkBx"));
        f.PressOk();
    }));
    EXPECT_EQ(codes.front(), u"\"_Ref1\" \\f \\* MERGEFORMAT");
    EXPECT_EQ(editing::OperationCount(*document), before + 1);

    // A note with a mark of its own is listed by its text alone, even with a number left from
    // when it was numbered automatically.
    model::TField* body = model::FieldFromHandle(document->GetNoteBodies(model::Story::Footnotes).front());
    ASSERT_TRUE(body && body->linked);
    ASSERT_FALSE(body->linked->numberText.empty());
    body->linked->flags &= static_cast<std::uint8_t>(~model::FieldFlag::AutoNumber);
    kind = 255;
    codes = {u""};
    Run(kind, codes, [](FormDriver& f, dialogs::TFieldForm& form) {
        EXPECT_EQ(form.FootnoteLstBx->Items.GetWide(0), u"See Sahlins, Bateson, an...");
        f.PressCancel();
    });
}

TEST_F(FieldFrmTest, DocumentPropertiesCopyTheTextsBackOnOk) {
    model::DocumentProperties properties;
    properties.title = u"Old";
    properties.words = 12;
    DialogDriver driver;
    driver.OnModal("Document Properties", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("TitleEdt"), u"Old");
        f.SetText("AuthorEdt", u"Ann");
        f.SetText("CommentMemo", u"two\r\nlines");
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowDocPropertiesDialog(properties));
    EXPECT_EQ(properties.title, u"Old");
    EXPECT_EQ(properties.author, u"Ann");
    EXPECT_NE(properties.comments.find(u"lines"), std::u16string::npos);
    EXPECT_EQ(properties.words, 12) << "the counts are not the dialog's";
    driver.OnModal("Document Properties", [](FormDriver& f) {
        f.SetText("TitleEdt", u"New");
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowDocPropertiesDialog(properties));
    EXPECT_EQ(properties.title, u"Old");
}

// Before a first save the dialog proposes a title from the text; OK records the properties as
// an undo step, Cancel stops the save.
TEST_F(FieldFrmTest, TheSaveFlowAsksForThePropertiesWithAProposedTitle) {
    dialogs::InstallDialogs();
    editing::InstallDocumentOperations();
    OpenCorpusDocument("rtf/pandoc/footnote.rtf");
    document->properties.title.clear();
    const int before = editing::OperationCount(*document);
    DialogDriver driver;
    driver.OnModal("Document Properties", [](FormDriver& f) {
        EXPECT_FALSE(f.ReadText("TitleEdt").empty());
        f.SetText("KeywordsEdt", u"anthropology");
        f.PressOk();
    });
    EXPECT_TRUE(ProgramFileFlow().DocumentPropertiesDialog(*document));
    EXPECT_EQ(document->properties.keywords, u"anthropology");
    EXPECT_FALSE(document->properties.title.empty());
    EXPECT_EQ(editing::OperationCount(*document), before + 1);
    driver.OnModal("Document Properties", [](FormDriver& f) { f.PressCancel(); });
    EXPECT_FALSE(ProgramFileFlow().DocumentPropertiesDialog(*document));
    dialogs::FreeDialogs();
}

}  // namespace

namespace {

// The client area as drawn once the queued paints are done.
testing_support::Image DrawnForm(TForm& form) {
    testing_support::PumpApp();
    HBITMAP bitmap = testing_support::GuiHarness::SnapshotClient(form.Handle());
    testing_support::Image image = testing_support::Image::Of(bitmap);
    DeleteObject(bitmap);
    return image;
}

// The note-reference and search-direction panels stand where the lists of other rows do: after
// leaving their row, the dialog looks as it does when the new row is chosen straight away.
TEST_F(FieldFrmTest, LeavingARowWithAPanelLeavesNothingOfIt) {
    OpenCorpusDocument("rtf/pandoc/footnote.rtf");
    constexpr int kLastSaveDate = 11;
    for (const int from : {24, 22}) {
        int kind = 255;
        std::vector<std::u16string> codes{u""};
        Run(kind, codes, [&](FormDriver& f, dialogs::TFieldForm& form) {
            f.Choose("FieldLstBx", kLastSaveDate);
            const testing_support::Image straight = DrawnForm(form);
            f.Choose("FieldLstBx", from);
            DrawnForm(form);
            f.Choose("FieldLstBx", kLastSaveDate);
            const testing_support::Image after = DrawnForm(form);
            ASSERT_EQ(after.Width(), straight.Width());
            ASSERT_EQ(after.Height(), straight.Height());
            int differing = 0;
            for (int y = 0; y < after.Height(); ++y)
                for (int x = 0; x < after.Width(); ++x)
                    differing += after.At(x, y) != straight.At(x, y);
            EXPECT_EQ(differing, 0) << "from row " << from << ": " << after.Save("FieldFormAfterPanelRow");
            f.PressCancel();
        });
    }
}

}  // namespace
