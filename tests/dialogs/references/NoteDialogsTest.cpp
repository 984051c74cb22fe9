// Line Numbers, Footnote & Endnote and Convert Notes driven by script: the controls each state
// enables, the values they store, and the note commands' changes to the document.
#include "dialogs/InsertSymbolFrm.h"
#include "dialogs/format/LineNum.h"
#include "dialogs/references/Footnotes.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "commands/Command.h"
#include "dialogs/DialogServices.h"
#include "editing/UndoHistory.h"
#include "editing/sections/ModelSectionEditing.h"
#include "editing/sections/SectionNoteEditing.h"
#include "framework/controls/NumEdits.h"
#include "framework/base/Units.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "panels/Sections.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// Runs the line numbering and note dialogs by script: a test registers a script with OnModal, then
// makes the blocking call that opens the dialog, and afterwards checks the values and the
// document. The members take what the note dialog stores, so they can be read once the script is
// over. The later tests go through a command or the Sections page instead, and there the dialogs
// and editing operations must be installed first.
class NoteDialogsTest : public dialogs_test::DialogWorld {
protected:
    // The measurement unit is a global setting, so the old one is kept before points are set.
    // Tests that type distances rely on points: 18 typed must come out as 360 twips.
    void SetUp() override {
        DialogWorld::SetUp();
        unit = MeasurementUnit();
        SetMeasurementUnit(UNIT_POINT);
    }
    // Puts the unit back before the base class takes its world down, so that later tests don't
    // inherit points.
    void TearDown() override {
        SetMeasurementUnit(unit);
        DialogWorld::TearDown();
    }
    // The note dialog on the document's first section, run by the script.
    int RunNotes(int mode, const std::function<void(FormDriver&, dialogs::TFootnoteFrm&)>& script) {
        // The driver lives for this one call, so a test may call RunNotes in a loop and each run
        // has just its own script.
        DialogDriver driver;
        driver.OnModal("Footnote & Endnote",
                       [&](FormDriver& f) { script(f, *static_cast<dialogs::TFootnoteFrm*>(f.Form())); });
        // The dialog works on copies of the section's settings. A test that wants other starting
        // values must change the section before it calls RunNotes, and finds the results in the
        // members, not in the section.
        footnotes = document->Section(0)->footnotes;
        endnotes = document->Section(0)->endnotes;
        return dialogs::ShowNoteDialog(*document, footnotes, endnotes, applyTo, mode, options);
    }
    model::NoteSettings footnotes{}, endnotes{};
    dialogs::InsertNoteOptions options;
    // Starts at -1, so a value of 0 or more afterwards shows that the dialog stored a choice.
    int applyTo = -1;
    int unit = 0;
};

TEST_F(NoteDialogsTest, LineNumbersOpenOffAndStoreWhatIsTyped) {
    // The values are the count-by, the distance, the start number and the restart choice. A
    // count-by of 0 means numbering is off, which is why the dialog opens unchecked.
    dialogs::LineNumbering numbering{0, 0, 1, 0};
    DialogDriver driver;
    driver.OnModal("Line Numbers", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TLineNumForm*>(f.Form());
        EXPECT_FALSE(f.IsChecked("EnableChkBx"));
        for (const char* name : {"StartEdt", "DistEdt", "ModEdt", "PageBtn", "SectBtn", "ContBtn"})
            EXPECT_FALSE(f.IsEnabled(name)) << name;
        // The field shows 1 although the stored count is 0. Checking the box then stores that 1,
        // which is what turns the numbering on.
        EXPECT_EQ(f.ReadText("ModEdt"), u"1");
        EXPECT_EQ(f.ReadText("DistEdt"), u"Auto");
        f.Click("EnableChkBx");
        EXPECT_EQ(form.Numbering.countBy, 1);
        EXPECT_TRUE(f.IsEnabled("DistEdt"));
        // 18 points at 20 twips each give 360.
        f.SetText("DistEdt", u"18");
        EXPECT_EQ(form.Numbering.distance, 360);
        // The word is accepted in capitals too, though the field itself writes "Auto"; it is
        // stored as distance 0.
        f.SetText("DistEdt", u"AUTO");
        EXPECT_EQ(form.Numbering.distance, 0);
        f.SetText("ModEdt", u"5");
        f.SetText("StartEdt", u"10");
        f.Click("ContBtn");
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowLineNumbersDialog(numbering));
    // 5 and 10 come from the typed fields, 0 from the distance set back to Auto, and 2 from
    // ContBtn.
    EXPECT_EQ(numbering, (dialogs::LineNumbering{5, 0, 10, 2}));
}

TEST_F(NoteDialogsTest, LineNumbersOfSeveralSectionsKeepWhatDiffers) {
    // Only the distance, 360, is common to the sections here. The last value marks "differs" with
    // 0x80 instead of kMixedSlot, and no restart button may then be checked.
    dialogs::LineNumbering numbering{dialogs::kMixedSlot, 360, dialogs::kMixedSlot, 0x80};
    DialogDriver driver;
    driver.OnModal("Line Numbers", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsEnabled("StartEdt")) << "mixed numbering leaves the fields open";
        EXPECT_EQ(f.ReadText("StartEdt"), u"");
        for (const char* name : {"PageBtn", "SectBtn", "ContBtn"})
            EXPECT_FALSE(f.IsChecked(name)) << name;
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowLineNumbersDialog(numbering));
    // The markers must come back untouched. If OK turned an empty field into a number, the caller
    // could no longer tell which values differ between the sections.
    EXPECT_EQ(numbering, (dialogs::LineNumbering{dialogs::kMixedSlot, 360, dialogs::kMixedSlot, 0x80}));
}

TEST_F(NoteDialogsTest, FormatsKindsAndTheStartField) {
    OpenCorpusDocument("rtf/pandoc/footnote.rtf");
    // Set before RunNotes copies the section, so that the test starts from the default settings
    // whatever the document file holds.
    document->Section(0)->footnotes = model::DefaultFootnoteSettings();
    const int result = RunNotes(dialogs::NoteDialogMode::Insert, [](FormDriver& f, dialogs::TFootnoteFrm& form) {
        EXPECT_TRUE(f.IsChecked("FootRadBtn"));
        EXPECT_EQ(form.NumFmtCmbBx->Items.Count(), 6);
        EXPECT_EQ(form.NumFmtCmbBx->Items.GetWide(0), u"1, 2, 3, 4, 5, 6, 7, ...");
        EXPECT_EQ(form.NumFmtCmbBx->Items.GetWide(5), u"*, \u2020, \u2021, \u00A7, **, \u2020\u2020, \u2021\u2021, ...");
        EXPECT_EQ(form.NumberingCmbBx->Items.Count(), 3);
        // The start field is shown in the chosen number format while the number behind it stays
        // the same: 5 becomes the fifth mark of the series *, †, ‡, §, **.
        f.SetText("StartAtUpDnEdt", u"5");
        f.Choose("NumFmtCmbBx", 5);
        EXPECT_EQ(f.ReadText("StartAtUpDnEdt"), u"**");
        f.Click("EndRadBtn");
        EXPECT_EQ(form.NumberingCmbBx->Items.Count(), 2) << "endnotes never restart each page";
        EXPECT_FALSE(f.IsEnabled("FootLocatCmbBx"));
        EXPECT_TRUE(f.IsEnabled("EndLocatCmbBx"));
        f.Choose("EndLocatCmbBx", 1);
        // Apply stores both kinds, not just the one showing: the footnote format and start set
        // earlier are checked below together with the endnote position.
        f.Click("ApplyBtn");
    });
    EXPECT_EQ(result, dialogs::NoteDialogResult::Apply);
    // List positions are not always the stored values: entry 5 of the formats is stored as 9, and
    // entry 1 of the endnote places as 3.
    EXPECT_EQ(footnotes.numberFormat, 9);
    EXPECT_EQ(footnotes.startNumber, 5);
    EXPECT_EQ(endnotes.position, 3);
    // 2 stands for endnotes, the kind chosen last.
    EXPECT_EQ(options.kind, 2);
    EXPECT_GE(applyTo, 0);
}

// The three variants: what each hides, what its default button is.
TEST_F(NoteDialogsTest, TheVariantsHideWhatTheyDoNotOffer) {
    OpenCorpusDocument("rtf/pandoc/footnote.rtf");
    // What one mode should show. The insert flag also settles the default button: Apply is the
    // default exactly where Insert is hidden.
    struct Case {
        int mode;
        bool insert, mark, applyList, convert;
        const char16_t* applyCaption;
    };
    const Case cases[] = {{dialogs::NoteDialogMode::Insert, true, true, true, true, u"&Apply"},
                          {dialogs::NoteDialogMode::OptionsOnly, false, false, true, true, u"&Apply"},
                          {dialogs::NoteDialogMode::Section, false, false, false, false, u"OK"}};
    for (const Case& c : cases) {
        int height = 0;
        const int result = RunNotes(c.mode, [&](FormDriver& f, dialogs::TFootnoteFrm& form) {
            EXPECT_EQ(f.IsVisible("InsBtn"), c.insert) << c.mode;
            EXPECT_EQ(f.IsVisible("CustomMarkEdt"), c.mark) << c.mode;
            EXPECT_EQ(f.IsVisible("ApplyCmbBx"), c.applyList) << c.mode;
            EXPECT_EQ(f.IsVisible("ConvertBtn"), c.convert) << c.mode;
            EXPECT_EQ(f.ReadText("ApplyBtn"), c.applyCaption) << c.mode;
            EXPECT_EQ(form.ApplyBtn->Default(), !c.insert) << c.mode;
            height = form.ClientHeight();
            f.PressCancel();
        });
        EXPECT_EQ(result, dialogs::NoteDialogResult::Cancel);
        // The height is set only inside the script, so a value above 0 also proves that the script
        // ran for this mode.
        EXPECT_GT(height, 0);
    }
}

TEST_F(NoteDialogsTest, OutsideTheMainTextNothingIsInserted) {
    OpenCorpusDocument("rtf/pandoc/footnote.rtf");
    // Without a footnote in the document there would be no paragraph in that story to put the
    // cursor in.
    ASSERT_FALSE(document->GetNoteBodies(model::Story::Footnotes).empty());
    document->cursor = {document->GetStoryStart(model::Story::Footnotes), 0};
    RunNotes(dialogs::NoteDialogMode::Insert, [](FormDriver& f, dialogs::TFootnoteFrm&) {
        EXPECT_FALSE(f.IsEnabled("InsBtn"));
        EXPECT_FALSE(f.IsEnabled("CustomMarkEdt"));
        EXPECT_FALSE(f.IsEnabled("SymbBtn"));
        // Only inserting depends on the cursor's place; the settings can still be applied from
        // inside a note.
        EXPECT_TRUE(f.IsEnabled("ApplyBtn"));
        f.PressCancel();
    });
}

// A custom mark chosen with Symbol... comes back with its font; typing makes it plain again.
TEST_F(NoteDialogsTest, ASymbolMarkKeepsItsFont) {
    OpenCorpusDocument("rtf/pandoc/footnote.rtf");
    // The Symbol dialog takes its starting font from these globals. The character is "A" (0x41),
    // so the "B" read back later can only come from the code typed in the script.
    dialogs::LastMarkFont = u"Liberation Sans";
    dialogs::LastMarkChar = 0x41;
    DialogDriver driver;
    driver.OnModal("Footnote & Endnote", [](FormDriver& f) {
        f.Click("SymbBtn");
        EXPECT_EQ(f.ReadText("CustomMarkEdt"), u"B");
        f.Click("InsBtn");
    });
    // This dialog opens inside the other one, while the first script is still in its Click, so its
    // script has to be registered before ShowNoteDialog is called. The code is decimal: 66 is "B".
    driver.OnModal("Symbols & Characters", [](FormDriver& f) {
        f.SetText("CodeEdt", u"66");
        f.Click("InsertBtn");
    });
    model::NoteSettings foot = document->Section(0)->footnotes, end = document->Section(0)->endnotes;
    EXPECT_EQ(dialogs::ShowNoteDialog(*document, foot, end, applyTo, dialogs::NoteDialogMode::Insert, options),
              dialogs::NoteDialogResult::Insert);
    EXPECT_EQ(options.customMark, u"B");
    EXPECT_EQ(options.markFont, u"Liberation Sans");
    EXPECT_NE(options.markLanguage, 0u);

    // The same options go in again, still holding "B" and its font. Typing "#" must clear the font
    // as well, or the new mark would appear in the symbol's font.
    driver.OnModal("Footnote & Endnote", [](FormDriver& f) {
        f.SetText("CustomMarkEdt", u"#");
        f.Click("InsBtn");
    });
    dialogs::ShowNoteDialog(*document, foot, end, applyTo, dialogs::NoteDialogMode::Insert, options);
    EXPECT_EQ(options.customMark, u"#");
    EXPECT_EQ(options.markFont, u"");
    // The Symbol dialog and the remembered mark outlive the test, so they are cleared for the
    // tests that follow.
    dialogs::FreeInsertSymbol();
    dialogs::LastMarkFont.clear();
    dialogs::LastMarkChar = 0;
}

// Convert Notes from the note dialog: on footnotes only it offers only that conversion, which
// is one undo step, and the note dialog's Cancel then reads Close.
TEST_F(NoteDialogsTest, ConvertNotesTurnsFootnotesIntoEndnotesInOneStep) {
    editing::InstallSectionNoteEditing();
    OpenCorpusDocument("rtf/pandoc/footnote.rtf");
    const std::size_t count = document->GetNoteBodies(model::Story::Footnotes).size();
    // Both checks are needed for what follows: with footnotes only, just one conversion is
    // offered, and the endnotes found afterwards must number exactly as many as the footnotes did.
    ASSERT_GT(count, 0u);
    ASSERT_TRUE(document->GetNoteBodies(model::Story::Endnotes).empty());
    const int before = editing::OperationCount(*document);
    DialogDriver driver;
    driver.OnModal("Footnote & Endnote", [&](FormDriver& f) {
        ASSERT_TRUE(f.IsEnabled("ConvertBtn"));
        f.Click("ConvertBtn");
        EXPECT_EQ(f.ReadText("CancelBtn"), u"Close");
        f.PressCancel();
    });
    driver.OnModal("Convert Notes", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("F2ERadBtn"));
        EXPECT_FALSE(f.IsEnabled("E2FRadBtn"));
        EXPECT_FALSE(f.IsEnabled("SwapRadBtn"));
        f.PressOk();
    });
    model::NoteSettings foot = document->Section(0)->footnotes, end = document->Section(0)->endnotes;
    // The result is Cancel although the document has changed: the conversion is carried out by its
    // own dialog and does not wait for the note dialog's answer.
    EXPECT_EQ(dialogs::ShowNoteDialog(*document, foot, end, applyTo, dialogs::NoteDialogMode::Insert, options),
              dialogs::NoteDialogResult::Cancel);
    EXPECT_TRUE(document->GetNoteBodies(model::Story::Footnotes).empty());
    EXPECT_EQ(document->GetNoteBodies(model::Story::Endnotes).size(), count);
    EXPECT_EQ(editing::OperationCount(*document), before + 1);
    // One Undo has to bring back all the footnotes, however many were converted.
    document->Undo(true);
    EXPECT_EQ(document->GetNoteBodies(model::Story::Footnotes).size(), count);
}

// Insert > Footnote: the note goes in and the chosen settings reach the section.
TEST_F(NoteDialogsTest, TheFootnoteCommandInsertsTheNoteWithItsSettings) {
    editing::InstallSectionNoteEditing();
    editing::InstallModelSectionEditing();
    dialogs::InstallDialogs();
    OpenCorpusDocument("rtf/pandoc/footnote.rtf");
    // The cursor must stand in the main text, since the dialog disables its Insert button
    // elsewhere.
    document->cursor = {0, 0};
    const std::size_t count = document->GetNoteBodies(model::Story::Footnotes).size();
    ASSERT_FALSE(commands::IsPendingCommand(5050));
    DialogDriver driver;
    // The numbers made bold with "Font...": the document's footnote numbers become bold, the
    // endnotes' stay as they were.
    const model::CharFormat endnoteNumbers = document->endnoteReferenceFormat;
    driver.OnModal("Footnote & Endnote", [&](FormDriver& f) {
        f.Choose("NumFmtCmbBx", 2);
        // Registered from within the running script, just before the Font button opens this
        // dialog.
        driver.OnModal("Font Format", [](FormDriver& font) {
            font.SetChecked("BChkBx", true);
            font.PressOk();
        });
        f.Click("FntBtn");
        f.Click("InsBtn");
    });
    commands::CommandManager().ExecuteCommand(5050);
    EXPECT_EQ(document->GetNoteBodies(model::Story::Footnotes).size(), count + 1);
    EXPECT_EQ(document->Section(0)->footnotes.numberFormat, 2);
    // The look of the reference numbers belongs to the document, while the number format checked
    // above belongs to the section.
    EXPECT_EQ(document->footnoteReferenceFormat[model::CharSlot::Bold], 1);
    EXPECT_TRUE(model::CharAttrsEqual(document->endnoteReferenceFormat, endnoteNumbers));
    dialogs::FreeDialogs();
    editing::RemoveModelSectionEditing();
}

// The Sections page's links: the note settings of its section in one undo step, and the line
// numbering of its page setup.
TEST_F(NoteDialogsTest, TheSectionsPageEditsItsSection) {
    editing::InstallSectionNoteEditing();
    editing::InstallModelSectionEditing();
    dialogs::InstallDialogs();
    OpenCorpusDocument("rtf/pandoc/footnote.rtf");
    // A copy, because the section itself changes before the comparison after Undo.
    const model::NoteSettings old = document->Section(0)->footnotes;
    const int before = editing::OperationCount(*document);
    DialogDriver driver;
    driver.OnModal("Footnote & Endnote", [](FormDriver& f) {
        EXPECT_FALSE(f.IsVisible("InsBtn"));
        f.Choose("NumFmtCmbBx", 1);
        f.Click("ApplyBtn");
    });
    // Unlike ShowNoteDialog, which only fills the settings passed to it, this call also writes
    // them to the section, as one undo step.
    EXPECT_EQ(panels::GetSectionDialogs().NoteOptions(*document, 0, 1), dialogs::NoteDialogResult::Apply);
    EXPECT_EQ(document->Section(0)->footnotes.numberFormat, 1);
    EXPECT_EQ(editing::OperationCount(*document), before + 1);
    document->Undo(true);
    EXPECT_EQ(document->Section(0)->footnotes, old);

    driver.OnModal("Line Numbers", [](FormDriver& f) {
        f.Click("EnableChkBx");
        f.PressOk();
    });
    model::PageSetup setup = document->Section(0)->pageSetup;
    // Click toggles the check box, so numbering must be off (interval 0) at the start for the
    // click to turn it on.
    setup.lineNumberInterval = 0;
    ASSERT_TRUE(panels::GetSectionDialogs().LineNumbers(*document, setup));
    EXPECT_EQ(setup.lineNumberInterval, 1);
    dialogs::FreeDialogs();
    editing::RemoveModelSectionEditing();
}

}  // namespace
