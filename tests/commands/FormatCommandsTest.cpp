// The paragraph and font commands run through the command manager on documents read from RTF.
#include "commands/FormatCommands.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "../files/PictureFixtures.h"
#include "CommandTestSupport.h"
#include "commands/CommandMenus.h"
#include "editing/EditingHost.h"
#include "editing/Formatting.h"
#include "editing/DeleteText.h"
#include "editing/FormatBrush.h"
#include "editing/lists/ListFormatting.h"
#include "editing/lists/ListNumbering.h"
#include "files/FileFlow.h"
#include "framework/Utf8.h"
#include "editing/sections/PageSettings.h"
#include "editing/sections/SectionJoining.h"
#include "editing/sections/SectionNoteEditing.h"
#include "editing/shapes/ShapeFormatting.h"
#include "editing/SymbolsAndEnvelopes.h"
#include "editing/styles/StyleOperations.h"
#include "editing/tables/TableColumns.h"
#include "editing/tables/TableConversion.h"
#include "editing/tables/TableFormat.h"
#include "editing/tables/TableMerge.h"
#include "editing/tables/TableRows.h"
#include "editing/UndoHistory.h"
#include "model/CompoundFragment.h"
#include "model/DocPosition.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "model/Styles.h"

namespace commands_test {
namespace {

using commands::CommandId;
namespace CharSlot = model::CharSlot;
namespace ParAttr = model::ParAttr;

// Stands in for the program's shell in these tests. The overrides record what a command sent and
// report success, so a test can run a command and then read the recorded members. `options`,
// `open` and `mouseMode` are used here too but come from FakeShell.
class BrushShell : public FakeShell {
public:
    bool SetFormatBrushFormats(const model::CharFormat& chars, const model::ParFormat& paragraph) override {
        brushChars = chars;
        brushPar = paragraph;
        return true;
    }
    bool SetOption(commands::CommandOption option, std::int32_t value) override {
        options[option] = value;
        return true;
    }
    // The comma operator counts the call and then yields true as the result. The other one-line
    // recording overrides in this document are written the same way.
    bool RelayoutAllWindows() override { return ++relayouts, true; }
    // Being side by side is not a flag of its own but follows from `pair`. A test starts the state
    // by putting two documents there and ends it by clearing the vector.
    bool SideBySide() const override { return pair.size() == 2; }
    bool SideBySideSynchronised() const override { return synchronised; }
    std::vector<model::TDoc*> SideBySidePair() const override { return pair; }
    int relayouts = 0;
    std::vector<model::TDoc*> pair;
    bool synchronised = false;
};

// Plays the user in the dialogs. With `ok` true a dialog fills in fixed values and is confirmed;
// with `ok` false it is cancelled. The values are chosen to differ from what the test documents
// hold, so a change that reaches the document shows up.
class FakeDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    // A cancelled run returns before touching `format`. A confirmed one changes the alignment,
    // which the command should take over, and the style, which it should drop. FormattingDialogs
    // checks both outcomes.
    bool ShowParagraphFormatDialog(model::ParFormat& format, int mode, int helpContext) override {
        if (!ok)
            return false;
        model::SetParFormatAttr(format, ParAttr::Alignment, 2);
        model::SetParFormatAttr(format, ParAttr::Style, 5);  // the dialog may not change the style
        return true;
    }
    // The language is noted before `ok` is looked at, so it shows what the command handed over
    // even when the dialog is cancelled. On confirmation the dialog writes italic, which is
    // wanted, and a language, which the font command has to ignore.
    bool ShowFontFormatDialog(model::CharFormat& format, int mode, int helpContext) override {
        languageSeen = format[CharSlot::Language];
        if (!ok)
            return false;
        format[CharSlot::Italic] = 1;
        format[CharSlot::Language] = 1031;
        return true;
    }
    // The percentage is written even when the dialog is cancelled, as are the results of the
    // language and page-numbering dialogs below. A command must therefore go by the returned bool
    // and not by whether its variable changed.
    bool ProportionalFontScaling(int& percent) override {
        percent = 50;
        return ok;
    }
    bool ChooseLanguage(std::uint16_t& language, const std::u16string& title, int flags, int helpContext) override {
        language = 1036;
        return ok;
    }
    bool ShowZoomDialog(model::TDoc& document) override { return ++zoomDialogs, true; }
    bool PageNumberingFormat(std::uint8_t& format, std::int32_t& start) override {
        format = 3;
        start = 5;
        return ok;
    }
    bool ok = true;
    std::int32_t languageSeen = 0;
    int zoomDialogs = 0;
};

// Base of the fixtures in this document. A test opens a small RTF text, runs commands by number
// through the manager, and then checks the attributes in the document together with the number of
// undo steps.
class FormatCommandsTest : public CommandTest {
protected:
    // The base set-up runs first, so that `brush` is the shell in place when the test body starts.
    // Tests that need tables, lists, shapes or text deletion install those editing modules
    // themselves.
    void SetUp() override {
        CommandTest::SetUp();
        commands::InstallShellPort(&brush);
        editing::InstallFormatting();
        editing::InstallStyleOperations();
        editing::InstallPageSettings();
    }

    // Reads the document, makes it active and selects the first paragraph's text.
    model::TDoc& Open(const std::string& body) {
        // The body is placed inside a minimal RTF file with one font. It may start with groups of
        // its own, such as a stylesheet, because it follows the font table directly.
        const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + body + "}";
        // Opening again replaces the document, so the undo count starts afresh, and references or
        // pointers into the earlier document are dead. Tests that loop over cases rely on the
        // fresh count.
        doc = std::make_unique<model::TDoc>(false);  // a shown document records its undo steps
        // The context is given a pointer and a length into `rtf`, so the string has to stay alive
        // until ReadRtf has returned.
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        EXPECT_TRUE(files::ReadRtf(open));
        Activate(*doc);
        // The shell's list of open documents is replaced as well, since the pointer it held
        // belonged to the document just destroyed.
        brush.open = {doc.get()};
        // Only paragraph 0 is selected. A test about several paragraphs, or about a bare caret,
        // has to call Select again after Open.
        Select(*doc, 0, 0, 0, doc->ParLength(0));
        return *doc;
    }
    // Reads one slot of the character attributes that the document reports at a position, given as
    // paragraph and character offset, both from zero.
    std::int32_t CharAt(int paragraph, int offset, int slot) {
        model::DocPosition at;
        at.paragraph = paragraph;
        at.offset = offset;
        model::CharFormat format;
        doc->GetCharAttrsAt(at, format);
        return format[slot];
    }
    // Reads the format stored in the paragraph itself, without looking at its style. Where a test
    // expects a value that a style defines, that value must have been written into the paragraph.
    std::int32_t ParAt(int paragraph, int attribute) {
        return model::GetParFormatAttr(doc->Paragraph(paragraph)->format, attribute);
    }
    // Counts the steps on the document's undo list. Most tests compare it after a command, to show
    // that one command made one step or that a command without effect made none.
    int Steps() { return editing::OperationCount(*doc); }
    // Checks that the command is enabled before running it. ASSERT_TRUE returns from this helper
    // only, so after a failure the calling test goes on with its next line. Tests that want to run
    // a possibly disabled command call ExecuteCommand on the manager directly.
    void Run(CommandId id) {
        ASSERT_TRUE(Enabled(id)) << id;
        Manager().ExecuteCommand(id);
    }

    // Members are destroyed in reverse order, so the document goes first, while the shell object
    // that lists it still exists.
    BrushShell brush;
    std::unique_ptr<model::TDoc> doc;
};

// The text is "bold plain", so offset 1 lies in the bold word and offset 7 in the plain one. A
// mixed selection counts as not yet bold: the first run makes everything bold, and only the second
// run, on a uniformly bold text, takes it off.
TEST_F(FormatCommandsTest, BoldOnMixedWeightMakesAllBoldThenPlain) {
    Open("{\\b bold} plain\\par");
    Run(12120);
    EXPECT_EQ(CharAt(0, 1, CharSlot::Bold), 1);
    EXPECT_EQ(CharAt(0, 7, CharSlot::Bold), 1);
    EXPECT_EQ(Steps(), 1);
    Run(12120);
    EXPECT_EQ(CharAt(0, 1, CharSlot::Bold), 0);
    EXPECT_EQ(CharAt(0, 7, CharSlot::Bold), 0);
    EXPECT_EQ(Steps(), 2);
}

// Each pair: the command twice on the text, and the slot's value after each.
TEST_F(FormatCommandsTest, TogglesAndTheirExclusions) {
    struct Case {
        const char* body;
        CommandId id;
        int slot;
        std::int32_t first, second;
        int clearedSlot;  // switched off when the first run turns the slot on; -1 none
    };
    // The first row starts with a plain underline, and the command replaces it with its own
    // underline style instead of switching underlining off; the second run gives 0. The colour row
    // returns to 0xFF000000 instead of 0. That constant does not fit a signed 32-bit integer,
    // hence the unsigned literal and the cast.
    const Case cases[] = {
        {"\\ul text\\par", 12161, CharSlot::Underline, commands::UnderlineStyleOfCommand(12161), 0, -1},
        {"\\caps text\\par", 12210, CharSlot::SmallCaps, 1, 0, CharSlot::AllCaps},
        {"\\strike text\\par", 12171, CharSlot::DoubleStrike, 1, 0, CharSlot::Strike},
        {"text\\par", 12180, CharSlot::VertAlign, 1, 0, -1},
        {"text\\par", 12520, CharSlot::TextColor, 0x0000FF, static_cast<std::int32_t>(0xFF000000u), -1},
    };
    for (const Case& c : cases) {
        // Adds the command number to any failure message below, since all rows share the same
        // checks.
        SCOPED_TRACE(c.id);
        // A fresh document for each row, so the two steps expected at the end are this row's two
        // runs and nothing from the row before.
        Open(c.body);
        Run(c.id);
        EXPECT_EQ(CharAt(0, 2, c.slot), c.first);
        // Checked after the first run, while the slot is on: small caps must have removed the all
        // caps that the body started with, and double strike the single strike.
        if (c.clearedSlot >= 0)
            EXPECT_EQ(CharAt(0, 2, c.clearedSlot), 0);
        Run(c.id);
        EXPECT_EQ(CharAt(0, 2, c.slot), c.second);
        EXPECT_EQ(Steps(), 2);
    }
}

TEST_F(FormatCommandsTest, SpacingToggles) {
    struct Case {
        const char* body;
        CommandId id;
        int attribute;
        std::int32_t after;
    };
    // The first two rows show how the space-before toggle decides: 120 is not the command's own
    // value of 240, so it becomes 240, while 240 itself goes to 0. The first-indent, line-spacing
    // and alignment rows start from a plain paragraph and only show the value set.
    const Case cases[] = {
        {"\\sb120 text\\par", 9240, ParAttr::SpaceBefore, 240},
        {"\\sb240 text\\par", 9240, ParAttr::SpaceBefore, 0},
        {"\\sa240 text\\par", 9243, ParAttr::SpaceAfter, 0},
        {"text\\par", 9170, ParAttr::FirstIndent, 720},
        {"text\\par", 9200, ParAttr::LineSpacing, 360},
        {"text\\par", 9082, ParAttr::Alignment, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Open(c.body);
        Run(c.id);
        EXPECT_EQ(ParAt(0, c.attribute), c.after);
        EXPECT_EQ(Steps(), 1);
    }
}

// The undo list grows only when a format really changes. Left alignment on a left-aligned
// paragraph leaves the count at 0, and the next command, which does change something, brings it to
// exactly 1.
TEST_F(FormatCommandsTest, ChangeOfNothingLeavesNoUndoStep) {
    Open("{\\b bold}\\par");
    Run(9080);  // already left aligned
    EXPECT_EQ(Steps(), 0);
    Run(9270);
    EXPECT_EQ(ParAt(0, ParAttr::KeepWithNext), 1);
    EXPECT_EQ(Steps(), 1);
}

TEST_F(FormatCommandsTest, IndentOverManyParagraphsIsOneStep) {
    Open("one\\par two\\par three\\par");
    // The selection ends at offset 2 inside the third paragraph. A paragraph command covers every
    // paragraph the selection touches, so the third one is indented although it is only partly
    // selected.
    Select(*doc, 0, 0, 2, 2);
    Run(9100);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(ParAt(p, ParAttr::LeftIndent), 360) << p;
    EXPECT_EQ(Steps(), 1);
}

TEST_F(FormatCommandsTest, FormatBrushCommandsChangeTheBrush) {
    Open("text\\par");
    // In this mouse mode the formatting commands edit the formats held by the brush and leave the
    // document alone, which the step count of 0 at the end confirms.
    brush.mouseMode = commands::MouseMode::FormatBrush;
    Run(9080);
    EXPECT_EQ(model::GetParFormatAttr(brush.brushPar, ParAttr::Alignment), 0);
    Run(9080);
    // Mixed means that the brush does not carry the attribute. Alignment has two states here: the
    // first run makes the brush carry 0, the second drops it again. Bold has three: 1, then 0,
    // then mixed.
    EXPECT_TRUE(model::IsParFormatAttrMixed(brush.brushPar, ParAttr::Alignment));
    Run(12120);
    EXPECT_EQ(brush.brushChars[CharSlot::Bold], 1);
    Run(12120);
    EXPECT_EQ(brush.brushChars[CharSlot::Bold], 0);
    Run(12120);  // an off the brush carries stops being carried
    EXPECT_EQ(brush.brushChars[CharSlot::Bold], model::kMixed);
    EXPECT_EQ(Steps(), 0);
}

// Copies the font format of "it" and applies it to another selection. In "it plain" offsets 0 to 2
// cover the italic word and 3 to 8 the plain one, so offset 5 tests the target and offset 1 the
// untouched source.
TEST_F(FormatCommandsTest, FontFormatClipboard) {
    Open("{\\i it} plain\\par");
    Select(*doc, 0, 0, 0, 2);
    Run(12020);
    EXPECT_EQ(commands::FontFormatClipboard().format[CharSlot::Italic], 1);
    Select(*doc, 0, 3, 0, 8);
    Run(12040);
    EXPECT_EQ(CharAt(0, 5, CharSlot::Italic), 1);
    EXPECT_EQ(CharAt(0, 1, CharSlot::Italic), 1);
}

TEST_F(FormatCommandsTest, ParagraphFormatClipboard) {
    // \pard resets the second paragraph, so its centring and its space of 240 can only have come
    // from the paste. The single undo step belongs to the paste; copying adds none.
    Open("\\qc\\sb240 one\\par\\pard two\\par");
    Run(9020);
    Select(*doc, 1, 0, 1, 3);
    Run(9040);
    EXPECT_EQ(ParAt(1, ParAttr::Alignment), 1);
    EXPECT_EQ(ParAt(1, ParAttr::SpaceBefore), 240);
    EXPECT_EQ(Steps(), 1);
}

// No dialogs port has been installed here, and a command that can work only through its dialog
// reports itself as pending. FormattingDialogs covers the same commands with a port in place.
TEST_F(FormatCommandsTest, DialogCommandsWaitForTheirDialogs) {
    Open("text\\par");
    for (CommandId id : {9000, 9320, 12000, 12300, 12440})
        EXPECT_TRUE(commands::IsPendingCommand(id)) << id;
}

// The option holds two independent bits: 6080 flips bit 0 and 6081 flips bit 1. From 3 the first
// command gives 2 and then 3 again; from 0 the two commands together give 1 and then 3.
TEST_F(FormatCommandsTest, ScrollbarBitsTurnOverEachOnItsOwn) {
    using commands::CommandOption;
    Open("text\\par");
    brush.options[CommandOption::Scrollbars] = 3;
    Run(6080);
    EXPECT_EQ(brush.Option(CommandOption::Scrollbars), 2);
    Run(6080);
    EXPECT_EQ(brush.Option(CommandOption::Scrollbars), 3);
    brush.options[CommandOption::Scrollbars] = 0;
    Run(6080);
    Run(6081);
    EXPECT_EQ(brush.Option(CommandOption::Scrollbars), 3);
    EXPECT_EQ(Manager().GetCommandCheckState(6081), 1);
    // One relayout for each of the four commands run. Writing the option directly, as the test
    // does twice, asks for none.
    EXPECT_EQ(brush.relayouts, 4);
}

// The ruler has two options, one for normal display and one for the print preview. The command
// picks the one to change by the document's `printPreview`, and the check mark is read from the
// same one.
TEST_F(FormatCommandsTest, RulerInPrintPreviewChangesThePreviewCopyOnly) {
    using commands::CommandOption;
    Open("text\\par");
    doc->printPreview = true;
    Run(6060);
    EXPECT_EQ(brush.Option(CommandOption::PreviewHorizontalRuler), 0);
    EXPECT_EQ(brush.Option(CommandOption::HorizontalRuler), 1);
    Manager().InvalidateStateCache();
    EXPECT_EQ(Manager().GetCommandCheckState(6060), 0);
    doc->printPreview = false;
    // `printPreview` was set directly on the document, so the manager has had no sign that its
    // remembered check state is out of date. Without this call the next query could give the
    // preview's answer.
    Manager().InvalidateStateCache();
    EXPECT_EQ(Manager().GetCommandCheckState(6060), 1);
}

// A step is ten per cent and the range runs from 10 to 500. From 100 the zoom goes to 110, at 500
// it stays, and from 15 a full step down would give 5, so it stops at 10.
TEST_F(FormatCommandsTest, ZoomStepsStayWithinTheirBounds) {
    Open("text\\par");
    doc->SetZoom(100, nullptr);
    Run(6196);
    EXPECT_EQ(doc->Zoom(), 110);
    doc->SetZoom(500, nullptr);
    Run(6196);
    EXPECT_EQ(doc->Zoom(), 500);
    doc->SetZoom(15, nullptr);
    Run(6195);
    EXPECT_EQ(doc->Zoom(), 10);
}

// The orientation is kept twice: in the document's own split and in an option of the shell. Both
// must follow the command, so each run is checked against both places.
TEST_F(FormatCommandsTest, SplitOrientationIsStoredAndShown) {
    Open("text\\par");
    Run(8125);
    ASSERT_TRUE(doc->split.on);
    Run(8130);
    EXPECT_TRUE(doc->split.vertical);
    EXPECT_EQ(brush.Option(commands::CommandOption::SplitVertical), 1);
    Run(8129);
    EXPECT_FALSE(doc->split.vertical);
    EXPECT_EQ(brush.Option(commands::CommandOption::SplitVertical), 0);
}

// The view chosen last is remembered for new documents of the same kind (plain text or not).
TEST_F(FormatCommandsTest, ViewModes) {
    using commands::CommandOption;
    Open("text\\par");
    // The order matters for the end of the test. Command 8101 comes last and leaves the remembered
    // mode for ordinary documents at 0, a value that the plain-text part must then leave alone.
    for (auto [id, mode] : {std::pair{8100, 1}, std::pair{8102, 2}, std::pair{8101, 0}}) {
        Run(id);
        EXPECT_EQ(doc->viewMode, mode) << id;
        EXPECT_EQ(brush.Option(CommandOption::NewDocumentViewMode), mode) << id;
    }
    // The same command now has to write the plain-text option. The other option still being 0, and
    // not 1, shows that the two kinds of document are remembered separately.
    doc->documentFormat = model::DocFormat::PlainText;
    Run(8100);
    EXPECT_EQ(brush.Option(CommandOption::NewPlainTextViewMode), 1);
    EXPECT_EQ(brush.Option(CommandOption::NewDocumentViewMode), 0);
}

// A zoom given in per cent is limited to 10 to 500, so 5 becomes 10 and 600 becomes 500. An
// explicit percentage also sets `pageLayoutMode` to 0, which ends any fit to the page.
TEST_F(FormatCommandsTest, ZoomValuesAreClamped) {
    Open("text\\par");
    const std::pair<int, int> cases[] = {{5, 10}, {600, 500}, {150, 150}};
    for (auto [percent, zoom] : cases) {
        commands::ZoomValue value{static_cast<std::uint16_t>(percent), 0};
        Manager().ExecuteCommandWithParam(206100, &value);
        EXPECT_EQ(doc->Zoom(), zoom) << percent;
        EXPECT_EQ(doc->pageLayoutMode, 0);
    }
    Run(6174);
    EXPECT_EQ(doc->Zoom(), 100);
    Run(6172);  // whole page
    EXPECT_EQ(doc->pageLayoutMode, 3);
    // The zoom is set directly on the document, which leaves the fit mode at 3. That makes the
    // relative steps below start from the upper bound with a fit mode still active.
    doc->SetZoom(500, nullptr);
    commands::RelativeZoomValue up;
    up.larger = 1;
    Manager().ExecuteCommandWithParam(206200, &up);
    EXPECT_EQ(doc->Zoom(), 500);
    EXPECT_EQ(doc->pageLayoutMode, 3);  // nothing changed, the fit mode stays
    // A value left at its defaults steps down. From 500 the zoom really changes to 490, and it is
    // this change that clears the fit mode, whereas the refused step up did not.
    commands::RelativeZoomValue down;
    Manager().ExecuteCommandWithParam(206200, &down);
    EXPECT_EQ(doc->Zoom(), 490);
    EXPECT_EQ(doc->pageLayoutMode, 0);
}

// Two documents shown side by side zoom together only when the shell also reports them as
// synchronised. The second document is never opened through the fixture; it only appears in
// `pair`.
TEST_F(FormatCommandsTest, SynchronisedSideBySideZoomsBothDocuments) {
    model::TDoc& first = Open("one\\par");
    auto second = std::make_unique<model::TDoc>(false);
    brush.pair = {&first, second.get()};
    commands::ZoomValue value{150, 0};
    Manager().ExecuteCommandWithParam(206100, &value);
    EXPECT_EQ(second->Zoom(), 100);  // not synchronised
    brush.synchronised = true;
    // The first document is already at 150 from the earlier run. This run therefore also shows
    // that the second document is zoomed when there is nothing left to change in the active one.
    Manager().ExecuteCommandWithParam(206100, &value);
    EXPECT_EQ(first.Zoom(), 150);
    EXPECT_EQ(second->Zoom(), 150);
    // Zooming the partner must not leave the manager pointing at it: later commands still have to
    // go to the first document.
    EXPECT_EQ(Manager().GetCommandTargetDoc(), &first);
}

// The type behind the parameter pointer goes with the command number: font names and sizes travel
// as text in a TVarCommand_Param, the underline style as a 32-bit integer. Passing the wrong type
// for a number would make the command misread it.
TEST_F(FormatCommandsTest, FontValues) {
    Open("text\\par");
    commands::TVarCommand_Param font{u"Times New Roman", 0};
    Manager().ExecuteCommandWithParam(212100, &font);
    EXPECT_EQ(model::FontManager->GetFontName(CharAt(0, 2, CharSlot::Font)), u"Times New Roman");
    commands::TVarCommand_Param size{u"10.5", 0};
    Manager().ExecuteCommandWithParam(212200, &size);
    // Sizes are stored in half points, so the text "10.5" becomes 21.
    EXPECT_EQ(CharAt(0, 2, CharSlot::Size), 21);
    EXPECT_EQ(Steps(), 2);
    // Text that is no number is ignored, and so is the size the selection already has. Both runs
    // have to leave the two steps made by the font and the first size.
    commands::TVarCommand_Param bad{u"ten", 0};
    Manager().ExecuteCommandWithParam(212200, &bad);
    commands::TVarCommand_Param same{u"10.5", 0};
    Manager().ExecuteCommandWithParam(212200, &same);
    EXPECT_EQ(Steps(), 2);  // nothing new to apply
    std::int32_t wave = 11;
    Manager().ExecuteCommandWithParam(212400, &wave);
    EXPECT_EQ(CharAt(0, 2, CharSlot::Underline), 11);
}

// Style 1 brings bold and a space before of 480. The body text itself is unformatted, so anything
// found later was put there by the command.
TEST_F(FormatCommandsTest, StyleValueAppliesAnExistingStyleOnly) {
    Open("{\\stylesheet{\\s0 Normal;}{\\s1\\b\\sb480 Head;}}text\\par");
    commands::TVarCommand_Param unknown{u"Nowhere", 0};
    Manager().ExecuteCommandWithParam(209050, &unknown);
    EXPECT_EQ(Steps(), 0);
    commands::TVarCommand_Param head{u"Head", 0};
    Manager().ExecuteCommandWithParam(209050, &head);
    EXPECT_EQ(ParAt(0, ParAttr::Style), doc->styleList->FindStyle(u"Head"));
    // ParAt looks only at the paragraph, so this shows that applying the style wrote the style's
    // own attributes into the paragraph as well as its index. Both belong to the single step.
    EXPECT_EQ(ParAt(0, ParAttr::SpaceBefore), 480);
    EXPECT_EQ(Steps(), 1);
}

// An unknown name typed into the style box is offered as a new style; Yes makes it from the
// selection's formatting, based on the current style, and applies it in one step.
TEST_F(FormatCommandsTest, StyleValueOffersAnUnknownNameAsANewStyle) {
    // Answers the optional question with `yes` and keeps its number and text. The default answer
    // is No, which the first half of the test uses to show that asking alone changes nothing.
    struct AnsweringHost : editing::EditingHost {
        bool AskOptional(int id, const std::string& text) override {
            asked = id;
            question = text;
            return yes;
        }
        bool yes = false;
        int asked = 0;
        std::string question;
    } host;
    editing::SetEditingHost(&host);
    // The paragraph uses style 1, called Head, and adds centring and italic of its own. The new
    // style should be based on Head and take over just these additions.
    Open("{\\stylesheet{\\s0 Normal;}{\\s1\\sb480 Head;}}\\s1\\sb480\\qc\\i text\\par");
    const int styles = doc->styleList->Count();
    commands::TVarCommand_Param fresh{u"Fresh", 0};
    Manager().ExecuteCommandWithParam(209050, &fresh);
    EXPECT_EQ(host.asked, 9);
    EXPECT_NE(host.question.find("\"Fresh\" is absent"), std::string::npos) << host.question;
    EXPECT_EQ(doc->styleList->Count(), styles);  // No: nothing changes
    EXPECT_EQ(Steps(), 0);

    host.yes = true;
    // Clears the flag so that finding it set afterwards can only be due to this run. The
    // conversion to an unsigned 32-bit value makes the complement match the type of `flags`.
    Manager().flags &= ~std::uint32_t{commands::CommandFlag::StylesChanged};
    Manager().ExecuteCommandWithParam(209050, &fresh);
    // FindStyle gives the index of a style, and a negative one would mean that it was not found.
    // The assertion has to stop the test there, because the index is used to read the style list
    // just below.
    const std::int32_t made = doc->styleList->FindStyle(u"Fresh");
    ASSERT_GE(made, 0);
    EXPECT_EQ(ParAt(0, ParAttr::Style), made);
    EXPECT_EQ((*doc->styleList)[made].basedOn, doc->styleList->FindStyle(u"Head"));
    EXPECT_EQ(ParAt(0, ParAttr::Alignment), 1);
    EXPECT_EQ(CharAt(0, 2, CharSlot::Italic), 1);
    EXPECT_EQ(Steps(), 1);
    // The style box and the styles panel are told to list it.
    EXPECT_TRUE(Manager().flags & commands::CommandFlag::StylesChanged);
    editing::SetEditingHost(nullptr);
}

TEST_F(FormatCommandsTest, TableStepsAndGridlines) {
    editing::InstallTableRows();
    editing::InstallTableColumns();
    // Each cell is a paragraph and the row end is one more: a is 0, b is 1, the row end 2 and
    // "after" 3. The caret is placed in the first cell.
    Open("\\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row\\pard after\\par");
    Select(*doc, 0, 0, 0, 0);
    const int paragraphs = doc->ParagraphCount();
    Run(15911);
    // A new row of the two-column table adds two cell paragraphs and one row-end paragraph, hence
    // three.
    EXPECT_EQ(doc->ParagraphCount(), paragraphs + 3);
    EXPECT_EQ(Steps(), 1);
    // Turns the gridlines option off. It is a display option and adds no undo step, which is why
    // the step count is checked before it.
    Run(16100);
    EXPECT_EQ(brush.Option(commands::CommandOption::TableGridlines), 0);
    for (CommandId id : {15000, 15900, 16000, 16111, 16160})
        EXPECT_TRUE(commands::IsPendingCommand(id)) << id;
}

TEST_F(FormatCommandsTest, FormattingDialogs) {
    FakeDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    // Takes the port away again however the test ends, also when an assertion leaves it early. It
    // is declared after `dialogs` and so destroyed before it, which keeps the port from pointing
    // at a dead object.
    struct Uninstall {
        ~Uninstall() { commands::InstallDialogsPort(nullptr); }
    } uninstall;
    Open("\\lang1033 text\\par");
    // All four dialogs are cancelled first. Some of them fill in their result even then, so a step
    // count of 0 shows that the commands go by the returned bool.
    dialogs.ok = false;
    for (CommandId id : {9000, 12000, 12300, 12440})
        Run(id);
    EXPECT_EQ(Steps(), 0);
    dialogs.ok = true;
    Run(12000);
    // The text is in language 1033, yet the dialog was shown a mixed language: the command blanks
    // the slot before it opens the dialog. After confirmation the text still has 1033, so the 1031
    // that the dialog wrote was dropped.
    EXPECT_EQ(dialogs.languageSeen, model::kMixed);
    EXPECT_EQ(CharAt(0, 2, CharSlot::Italic), 1);
    EXPECT_EQ(CharAt(0, 2, CharSlot::Language), 1033);
    const std::int32_t style = ParAt(0, ParAttr::Style);
    Run(9000);
    EXPECT_EQ(ParAt(0, ParAttr::Alignment), 2);
    // The dialog asked for style 5. The paragraph keeps the style it had before, while the
    // alignment from the same dialog has been taken over.
    EXPECT_EQ(ParAt(0, ParAttr::Style), style);
    Run(12440);
    EXPECT_EQ(CharAt(0, 2, CharSlot::Language), 1036);
    // One step each for the font, the paragraph and the language dialog. The cancelled runs before
    // them added nothing.
    EXPECT_EQ(Steps(), 3);
    Run(6160);
    EXPECT_EQ(dialogs.zoomDialogs, 1);
    // Taken away by hand so that the next line can see the command become pending. The guard does
    // the same once more at the end, which has no further effect.
    commands::InstallDialogsPort(nullptr);
    EXPECT_TRUE(commands::IsPendingCommand(12000));
}

// Records the calls that reach the proofing side. It changes no document, so the tests that use it
// can also check that the commands behind the find window leave no undo step.
class EditingTimeProofing : public commands::ProofingPort {
public:
    bool Installed() const override { return true; }
    bool AccumulateEditingTime(model::TDoc&) override { return ++accumulated, true; }
    bool FindSimilarFormatting(model::TDoc&, bool font, bool paragraph) override {
        // Packs the two switches into one number: font alone gives 2, paragraph alone 1, and both
        // 3. The order of the calls is kept by the vector.
        return similar.push_back(font * 2 + paragraph), true;
    }
    bool ChooseFindStyle(int box) override { return styleBoxes.push_back(box), true; }
    bool ChooseFindCondition(int box, int condition) override {
        return conditions.push_back({box, condition}), true;
    }
    int accumulated = 0;
    std::vector<std::pair<int, int>> conditions;
    std::vector<int> similar;
    std::vector<int> styleBoxes;
};

// Plays the sections panel. `section` is the highlighted section, counted from zero, and -1 means
// that none is highlighted. `index` is written in that case too, so the caller has to look at the
// result first.
class SectionPanels : public commands::PanelsPort {
public:
    bool Installed() const override { return true; }
    bool SectionSelected(int& index) const override {
        index = section;
        return section >= 0;
    }
    int section = -1;
};

TEST_F(FormatCommandsTest, FormattingObjectAndValueCommandsAddToTheEditingTime) {
    EditingTimeProofing proofing;
    commands::InstallProofingPort(&proofing);
    struct Uninstall {
        ~Uninstall() { commands::InstallProofingPort(nullptr); }
    } uninstall;
    Open("text\\par");
    Run(9240);
    Run(12120);
    Run(16100);
    std::int32_t level = 2;
    Manager().ExecuteCommandWithParam(209150, &level);
    // The four are the spacing, bold, gridlines and outline-level commands. Gridlines count
    // although they only change an option, and the last of the four shows that commands run with a
    // value are counted like plain ones.
    EXPECT_EQ(proofing.accumulated, 4);
    commands::ZoomValue zoom{150, 0};
    Manager().ExecuteCommandWithParam(206100, &zoom);  // zooming is no editing
    EXPECT_EQ(proofing.accumulated, 4);
    for (CommandId id : {17000, 17001, 17002})
        Run(id);
    EXPECT_EQ(proofing.similar, (std::vector<int>{2, 1, 3}));  // font, paragraph, both
    commands::InstallProofingPort(nullptr);
    EXPECT_TRUE(commands::IsPendingCommand(17000));
}

// The Find/Replace window's "Style" buttons choose the style of its find (9301) and replace
// (9302) conditions; the document is not touched.
TEST_F(FormatCommandsTest, TheFindStyleCommandsRunTheConditionsStyleChooser) {
    // Asked before any proofing port is installed: without one the command can do nothing and
    // reports itself as pending.
    EXPECT_TRUE(commands::IsPendingCommand(9301));
    EditingTimeProofing proofing;
    commands::InstallProofingPort(&proofing);
    struct Uninstall {
        ~Uninstall() { commands::InstallProofingPort(nullptr); }
    } uninstall;
    EXPECT_FALSE(commands::IsPendingCommand(9302));
    Open("text\\par");
    Run(9302);
    Run(9301);
    // The commands were run in reverse, 9302 before 9301, so the recorded order 1, 0 shows that
    // each number leads to its own box: 0 for find and 1 for replace.
    EXPECT_EQ(proofing.styleBoxes, (std::vector<int>{1, 0}));
    EXPECT_EQ(Steps(), 0);
    // The Font, Paragraph and Language buttons of both conditions: box, then condition.
    for (CommandId id : {12001, 12002, 9001, 9002, 12441, 12442})
        Run(id);
    // The second number tells the kinds apart: 0 for font, 1 for paragraph and 3 for language.
    // Within each pair the first command goes to box 0 and the second to box 1.
    EXPECT_EQ(proofing.conditions,
              (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 3}, {1, 3}}));
    EXPECT_EQ(Steps(), 0);
}

TEST_F(FormatCommandsTest, OutlineLevelValue) {
    Open("one\\par two\\par");
    Select(*doc, 0, 0, 1, 2);
    std::int32_t level = 1;
    Manager().ExecuteCommandWithParam(209150, &level);
    EXPECT_EQ(ParAt(0, ParAttr::OutlineLevel), 1);
    EXPECT_EQ(ParAt(1, ParAttr::OutlineLevel), 1);
    EXPECT_EQ(Steps(), 1);
    // Paragraphs that have the level already, and levels beyond body text, change nothing.
    for (std::int32_t value : {1, 10, -1})
        Manager().ExecuteCommandWithParam(209150, &value);
    // The three runs are a level both paragraphs already have, one above the range and one below
    // it. None of them may add to the step made at the start.
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(ParAt(0, ParAttr::OutlineLevel), 1);
}

TEST_F(FormatCommandsTest, SectionBreakTypeAndMerging) {
    editing::InstallSectionNoteEditing();
    editing::InstallSectionJoining();
    Open("\\sectd\\sbkpage one\\par end of first\\sect\\sectd\\sbkpage two\\par");
    ASSERT_EQ(doc->SectionCount(), 2);
    // Brings the first and last paragraph of each section up to date. It has to come before the
    // next line, which uses them to find the section break.
    doc->RebuildSectionRanges();
    const int last = doc->Section(0)->lastParagraph;
    Select(*doc, last, 0, last, 0);
    Run(15652);
    // The caret stands on the last paragraph of section 0. The command changes the break kind of
    // that section alone; the section after it keeps the next-page break it was read with.
    EXPECT_EQ(doc->Section(0)->format.breakKind, model::SectionBreakKind::EvenPage);
    EXPECT_EQ(doc->Section(1)->format.breakKind, model::SectionBreakKind::NextPage);
    EXPECT_EQ(Steps(), 1);
    // Joins the two sections at the break under the caret, as a step of its own after the change
    // of break kind.
    Run(15641);
    EXPECT_EQ(doc->SectionCount(), 1);
    EXPECT_EQ(Steps(), 2);
}

// These commands take their section from the panel, not from the caret. The tests set
// `panels.section` in place of a click in the list.
TEST_F(FormatCommandsTest, SectionsPanelCommandsWorkOnTheHighlightedSection) {
    editing::InstallSectionJoining();
    SectionPanels panels;
    commands::InstallPanelsPort(&panels);
    struct Uninstall {
        ~Uninstall() { commands::InstallPanelsPort(nullptr); }
    } uninstall;
    Open("\\sectd one\\par first end\\sect\\sectd two\\par three\\par");
    ASSERT_EQ(doc->SectionCount(), 2);
    doc->RebuildSectionRanges();
    // "one" is paragraph 0 and "first end" paragraph 1, so section 1 starts at paragraph 2 with
    // "two", and "three" is paragraph 3.
    const int second = doc->Section(1)->firstParagraph;
    panels.section = 1;
    Select(*doc, second + 1, 1, second + 1, 1);
    Run(15660);  // already inside the section: the cursor stays
    EXPECT_EQ(doc->cursor.paragraph, second + 1);
    // In contrast to 15660, this command goes to the start of the section even when the caret is
    // already inside it: from "three" back to offset 0 of "two".
    Run(15675);
    EXPECT_EQ(doc->cursor.paragraph, second);
    EXPECT_EQ(doc->cursor.offset, 0);
    Run(15661);
    ASSERT_TRUE(doc->HasSelection());
    EXPECT_EQ(doc->selection->GetRange(0).start.paragraph, second);
    EXPECT_GE(doc->selection->GetRange(0).end.paragraph, second + 1);  // through "three"
    ExpectState(15663, 68);  // no section after the last
    Run(15662);
    EXPECT_EQ(doc->SectionCount(), 1);
    // Going to a section and selecting it add no undo step. The one counted here comes from the
    // merge.
    EXPECT_EQ(Steps(), 1);
}

TEST_F(FormatCommandsTest, PageNumberingFormatThroughItsDialog) {
    editing::InstallSymbolsAndEnvelopes();
    // The editing module is installed, but the command also needs its dialog and stays pending
    // until there is a dialogs port.
    EXPECT_TRUE(commands::IsPendingCommand(15700));
    FakeDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    struct Uninstall {
        ~Uninstall() { commands::InstallDialogsPort(nullptr); }
    } uninstall;
    Open("text\\par");
    dialogs.ok = false;
    Run(15700);
    EXPECT_EQ(Steps(), 0);
    dialogs.ok = true;
    Run(15700);
    EXPECT_EQ(doc->Section(0)->pageNumberFormat, 3);
    EXPECT_EQ(doc->Section(0)->pageNumberStart, 5);
    // Format and start number come from one dialog and are stored as one step. The cancelled run
    // before had also filled in 3 and 5 and must not have stored them.
    EXPECT_EQ(Steps(), 1);
}

TEST_F(FormatCommandsTest, SelectListAndListLevel) {
    Open("a\\par b\\par c\\par d\\par e\\par");
    // Paragraphs 0, 1 and 3 are items of one list, 1 one level down; 4 is in another list.
    const std::int32_t lists[][2] = {{7, 0}, {7, 1}, {0, 0}, {7, 0}, {8, 0}};
    for (int p = 0; p < 5; ++p) {
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List, lists[p][0]);
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::ListLevel, lists[p][1]);
    }
    // Lists the selected ranges as pairs of first and last paragraph. Offsets are left out, since
    // the commands tested here select whole items.
    auto selected = [&] {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < doc->selection->Count(); ++i)
            out.emplace_back(doc->selection->GetRange(i).start.paragraph, doc->selection->GetRange(i).end.paragraph);
        return out;
    };
    Select(*doc, 0, 1, 0, 1);
    Run(9562);
    // The whole list, whatever the level. Paragraphs 0 and 1 are neighbours and form one range;
    // paragraph 2 is in no list and splits off paragraph 3, and paragraph 4 belongs to another
    // list.
    EXPECT_EQ(selected(), (std::vector<std::pair<int, int>>{{0, 1}, {3, 3}}));
    Select(*doc, 0, 1, 0, 1);
    Run(9564);
    // Only items on the same level as the caret's. Paragraph 1 is one level down and drops out, so
    // 0 and 3 remain as two ranges.
    EXPECT_EQ(selected(), (std::vector<std::pair<int, int>>{{0, 0}, {3, 3}}));
    EXPECT_EQ(Steps(), 0);
}

// Paragraphs of numbered lists made in the document: lists[p] names the list of paragraph p
// (-1 none); each list numbers "1." and so on at every level.
class ListCommandsTest : public FormatCommandsTest {
protected:
    void SetUp() override {
        FormatCommandsTest::SetUp();
        editing::InstallListFormatting();
    }
    // Adds a list to the open document and returns it for further changes. The document owns it
    // through a unique_ptr, so the reference stays good when more lists are added, but not beyond
    // the next Open.
    model::TAutoList& AddList() {
        doc->lists.push_back(std::make_unique<model::TAutoList>());
        model::TAutoList& list = *doc->lists.back();
        for (int level = 0; level < model::kListLevelCount; ++level) {
            // The first character of a number text is the level's own index, standing for that
            // level's number, and the full stop follows it. For level 0 this is the character with
            // code 0, which is why the string is built from a count and a character and not from a
            // literal.
            list.levels[level].numberText = std::u16string(1, static_cast<char16_t>(level)) + u".";
            // A known starting size for every level, which NumberSizeStepsAndTheirLimits relies
            // on.
            list.levels[level].charFormat[CharSlot::Size] = 24;
        }
        return list;
    }
    // Writes the list's handle and level 0 straight into the paragraph. This bypasses the
    // commands, so it leaves no undo step to be counted.
    void Join(int paragraph, model::TAutoList& list) {
        model::SetParFormatAttr(doc->Paragraph(paragraph)->format, ParAttr::List,
                                static_cast<std::int32_t>(list.Handle()));
        model::SetParFormatAttr(doc->Paragraph(paragraph)->format, ParAttr::ListLevel, 0);
    }
    // Turns the handle stored in the paragraph back into its list. For a paragraph outside any
    // list the result is null, as ConvertToManualListTypesTheNumbers expects.
    model::TAutoList* ListOf(int paragraph) {
        return model::ListFromHandle(static_cast<std::uint32_t>(ParAt(paragraph, ParAttr::List)));
    }
};

TEST_F(ListCommandsTest, RestartNumberingAndResumeThePreviousList) {
    Open("a\\par b\\par c\\par d\\par");
    model::TAutoList& list = AddList();
    for (int p = 0; p < 4; ++p)
        Join(p, list);
    Select(*doc, 0, 0, 0, 1);
    EXPECT_FALSE(Enabled(9350));  // the list begins here
    EXPECT_EQ(Manager().LastReason(), 47);
    EXPECT_FALSE(Enabled(9351));  // and continues nothing
    EXPECT_EQ(Manager().LastReason(), 48);
    // Over two paragraphs nothing is renumbered.
    Select(*doc, 1, 0, 2, 1);
    // Run directly, without asking first whether the command is enabled. What matters is that a
    // selection over two items has no effect.
    Manager().ExecuteCommand(9350);
    EXPECT_EQ(Steps(), 0);
    EXPECT_EQ(ListOf(2), &list);

    Select(*doc, 2, 0, 2, 1);
    Run(9350);
    EXPECT_EQ(Steps(), 1);
    // Items 2 and 3 move to a new list, and item 1 stays in the old one. The new list is a
    // separate object with equal formatting, so only the counting starts again.
    model::TAutoList* restarted = ListOf(2);
    ASSERT_NE(restarted, nullptr);
    EXPECT_NE(restarted, &list);
    EXPECT_EQ(ListOf(3), restarted);
    EXPECT_EQ(ListOf(1), &list);
    EXPECT_TRUE(model::ListsEqual(*restarted, list, 0));

    // The restarted items can continue the earlier list again, as one more step.
    Select(*doc, 3, 0, 3, 1);
    // The selection is in item 3, yet item 2 goes back as well: the command moves all items of the
    // restarted list and not just the selected one.
    Run(9351);
    EXPECT_EQ(Steps(), 2);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(ListOf(p), &list) << p;
    // Undone one step at a time. The first undo has to bring back the very list object made by the
    // restart, since the comparison is by address; the second brings back the original list.
    doc->Undo(false);
    EXPECT_EQ(ListOf(2), restarted);
    EXPECT_EQ(ListOf(3), restarted);
    doc->Undo(false);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(ListOf(p), &list) << p;
}

// A list given sub-levels (Tab and Shift+Tab made it an outline list) can still be continued by
// a later single-level list: its items count on from the outline's first level.
TEST_F(ListCommandsTest, ALaterListResumesAnEarlierListThatHasSubLevels) {
    Open("a\\par b\\par c\\par x\\par y\\par");
    model::TAutoList& outline = AddList();
    for (int p = 0; p < 3; ++p)
        Join(p, outline);
    // Marks the list as one with sub-levels. Paragraph 1 is then put one level down, so the list's
    // first level holds only a and c.
    outline.singleLevel = 0;
    model::SetParFormatAttr(doc->Paragraph(1)->format, ParAttr::ListLevel, 1);
    model::TAutoList& later = AddList();
    Join(3, later);
    Join(4, later);
    Select(*doc, 3, 0, 3, 1);
    ASSERT_TRUE(Enabled(9351)) << Manager().LastReason();
    Run(9351);
    EXPECT_EQ(ListOf(3), &outline);
    EXPECT_EQ(ListOf(4), &outline);
    // The lists were put together and changed directly, so the numbers are worked out anew before
    // they are read.
    editing::RebuildListNumbers(*doc);
    std::vector<std::u16string> numbers;
    for (int p = 0; p < 5; ++p) {
        const std::u16string text = model::GetListNumberText(*doc->Paragraph(p));
        // Keeps the text up to and including the full stop and drops whatever separates the number
        // from the item. Without a full stop, find gives npos, and adding 1 wraps round to 0, so
        // the result would be an empty string that fails the comparison.
        numbers.push_back(text.substr(0, text.find(u'.') + 1));
    }
    // By paragraph: a is 1, b is the first item of the sub-level and so also 1, c is 2, and the
    // items taken over from the later list go on with 3 and 4.
    EXPECT_EQ(numbers, (std::vector<std::u16string>{u"1.", u"1.", u"2.", u"3.", u"4."}));

    // The other way round an outline list's sub-levels would be lost in a single-level list:
    // it does not continue one.
    Open("a\\par x\\par y\\par");
    // The new Open has destroyed the first document together with its lists, so this part builds
    // its own and does not touch the references above.
    model::TAutoList& single = AddList();
    Join(0, single);
    model::TAutoList& deeper = AddList();
    deeper.singleLevel = 0;
    Join(1, deeper);
    Join(2, deeper);
    model::SetParFormatAttr(doc->Paragraph(2)->format, ParAttr::ListLevel, 1);
    Select(*doc, 1, 0, 1, 1);
    EXPECT_FALSE(Enabled(9351));
}

// With the caret in a list item and nothing selected, the list item's commands (the "Bulleted
// List" and "Numbered List" sub-menus) follow the caret's paragraph, not the document's first.
TEST_F(ListCommandsTest, WithoutASelectionTheListCommandsFollowTheCaret) {
    Open("plain\\par item\\par");
    model::TAutoList& list = AddList();
    Join(1, list);
    // A selection in the item given up, as a click or an arrow key does.
    Select(*doc, 1, 0, 1, 2);
    doc->CollapseSelection(0);
    ASSERT_FALSE(doc->HasSelection());
    ASSERT_EQ(doc->cursor.paragraph, 1);
    for (CommandId id : {9563, 9565, 9381, 9536})
        EXPECT_TRUE(Enabled(id)) << id;
    // Puts the caret into the plain paragraph. The same four commands now have to be disabled,
    // although the document still contains a list item.
    doc->cursor = model::DocPosition{0, 2};
    for (CommandId id : {9563, 9565, 9381, 9536})
        EXPECT_FALSE(Enabled(id)) << id;
}

// Without a selection the fragment still holds an empty range at the document's start: the
// paragraph and character commands work on the caret's paragraph and word, and leave the first
// paragraph alone.
TEST_F(FormatCommandsTest, WithoutASelectionFormatCommandsActAtTheCaretNotAtTheDocumentStart) {
    struct Case {
        CommandId id;
        bool character;  // a character format of the caret's word, else a paragraph format
    };
    const Case cases[] = {{9082, false}, {9100, false}, {9170, false}, {9200, false}, {9240, false},
                          {9272, false}, {12120, true}, {12140, true}, {12180, true}, {12240, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Open("alpha beta\\par gamma delta\\par omega\\par");
        doc->CollapseSelection(0);
        // The caret stands inside "gamma". The formats are read at offset 2, which lies in the
        // same word in paragraph 1 and in "alpha" in paragraph 0.
        doc->cursor = model::DocPosition{1, 3, 0, 0};
        ASSERT_FALSE(doc->HasSelection());
        // Takes a copy of a paragraph's format together with the character format at offset 2.
        // Copies are needed because they are compared with the state after the command.
        const auto formats = [&](int paragraph) {
            model::CharFormat chars;
            doc->GetCharAttrsAt(model::DocPosition{paragraph, 2, 0, 0}, chars);
            return std::pair<model::ParFormat, model::CharFormat>{doc->Paragraph(paragraph)->format, chars};
        };
        const auto first = formats(0), caret = formats(1);
        Run(c.id);
        const auto firstAfter = formats(0), caretAfter = formats(1);
        EXPECT_TRUE(model::ParFormatsEqual(first.first, firstAfter.first));
        EXPECT_TRUE(model::CharAttrsEqual(first.second, firstAfter.second));
        // Depending on the kind of command, either the word or the paragraph must differ from
        // before. The exact new value is left to the other tests, so the ten commands can share
        // one check.
        if (c.character)
            EXPECT_FALSE(model::CharAttrsEqual(caret.second, caretAfter.second));
        else
            EXPECT_FALSE(model::ParFormatsEqual(caret.first, caretAfter.first));
    }
}

TEST_F(ListCommandsTest, NumberSizeStepsAndTheirLimits) {
    Open("a\\par b\\par");
    model::TAutoList& list = AddList();
    Join(0, list);
    Select(*doc, 0, 0, 0, 1);
    Run(9373);
    // The size belongs to the number, not to the text, so it is read from the list's level. In
    // half points one step up leads from 24 to 28.
    EXPECT_EQ(list.Level(0).charFormat[CharSlot::Size], 28);
    EXPECT_EQ(Steps(), 1);
    Run(9372);
    EXPECT_LT(list.Level(0).charFormat[CharSlot::Size], 28);
    doc->Undo(false);
    doc->Undo(false);
    // Two undos for the two steps, up and down, and the level is back at the size that AddList
    // gave it.
    EXPECT_EQ(list.Level(0).charFormat[CharSlot::Size], 24);
    // At the largest size there is no step up, at the smallest none down.
    list.levels[0].charFormat[CharSlot::Size] = 144;
    // The limits are 144 and 8 half points. At the upper one 9371 is refused together with 9373,
    // and only 9372, the step down, is left.
    EXPECT_FALSE(Enabled(9373));
    EXPECT_FALSE(Enabled(9371));
    EXPECT_TRUE(Enabled(9372));
    list.levels[0].charFormat[CharSlot::Size] = 8;
    EXPECT_FALSE(Enabled(9372));
    EXPECT_TRUE(Enabled(9373));
    Select(*doc, 1, 0, 1, 1);  // outside lists
    EXPECT_FALSE(Enabled(9373));
}

TEST_F(ListCommandsTest, LevelStepsNeedAnItemThatCanMove) {
    Open("{\\stylesheet{\\s0 Normal;}{\\s1 Step 1;}}\\pard a\\par\\pard b\\par\\pard\\s1 c\\par");
    model::TAutoList& list = AddList();
    for (int p = 0; p < 3; ++p)
        Join(p, list);
    // Levels are stored from zero, so the value 1 is the second level. Paragraphs 0 and 2 stay on
    // the first.
    model::SetParFormatAttr(doc->Paragraph(1)->format, ParAttr::ListLevel, 1);
    // Items of two levels: the one at level 2 can still be promoted.
    Select(*doc, 0, 0, 1, 1);
    EXPECT_TRUE(Enabled(9340));
    EXPECT_TRUE(Enabled(9341));
    Select(*doc, 0, 0, 0, 1);
    EXPECT_FALSE(Enabled(9340));
    // Item 0 alone is on the top level and cannot go further up. In the mixed selection before,
    // item 1 still could, and one movable item was enough to enable the command.
    EXPECT_EQ(Manager().LastReason(), 42);
    // An item whose style carries the list moves only to a level another style is tied to.
    ASSERT_TRUE(doc->styleList);
    const int step = doc->styleList->FindStyle(u"Step 1");
    ASSERT_GE(step, 0);
    // A reference into the document's style list. Tying the list to the style here makes paragraph
    // 2, which uses that style, an item whose level depends on the style.
    model::ParFormat& styled = (*doc->styleList)[step].parFormat;
    model::SetParFormatAttr(styled, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    model::SetParFormatAttr(styled, ParAttr::ListLevel, 0);
    Select(*doc, 2, 0, 2, 1);
    EXPECT_FALSE(Enabled(9341));
    // No other style is tied to the second level of this list, so there is nothing for the item to
    // move to, and the reason differs from that for an item at the end of its range.
    EXPECT_EQ(Manager().LastReason(), 44);
}

TEST_F(ListCommandsTest, ConvertToManualListTypesTheNumbers) {
    Open("a\\par b\\par");
    model::TAutoList& list = AddList();
    Join(0, list);
    Join(1, list);
    Select(*doc, 1, 0, 1, 1);
    Run(9381);
    // Four characters are compared: the digit, the full stop, a tab and the first letter of the
    // item. Both items are converted although the caret is only in the second, so the command
    // takes the whole list.
    EXPECT_EQ(doc->Paragraph(0)->WideText().substr(0, 4), u"1.\ta");
    EXPECT_EQ(doc->Paragraph(1)->WideText().substr(0, 4), u"2.\tb");
    EXPECT_EQ(ListOf(0), nullptr);
    EXPECT_EQ(Steps(), 1);
    EXPECT_FALSE(Enabled(9381));
}

// Each run of paragraphs goes through the outline-level routine: a numbered style gives way to
// its sibling of the new level, body text takes the level directly; one step, the selection kept.
TEST_F(FormatCommandsTest, OutlineLevelValueGoesThroughTheOutlineLevelRoutine) {
    Open("{\\stylesheet{\\s0 Normal;}{\\s1 Step 1;}{\\s2 Step 2;}}\\pard\\s1 Title\\par\\pard\\s0 body\\par");
    ASSERT_TRUE(doc->styleList);
    const std::int32_t step1 = doc->styleList->FindStyle(u"Step 1");
    const std::int32_t step2 = doc->styleList->FindStyle(u"Step 2");
    ASSERT_GE(step1, 0);
    ASSERT_GE(step2, 0);
    // The outline levels are set directly on the styles, as the stylesheet in the RTF does not
    // mention them. They make Step 1 and Step 2 neighbours, at levels 0 and 1.
    model::SetParFormatAttr((*doc->styleList)[step1].parFormat, ParAttr::OutlineLevel, 0);
    model::SetParFormatAttr((*doc->styleList)[step2].parFormat, ParAttr::OutlineLevel, 1);
    model::SetParFormatAttr(doc->Paragraph(0)->format, ParAttr::Style, step1);
    model::SetParFormatAttr(doc->Paragraph(0)->format, ParAttr::OutlineLevel, 0);
    // Level 9 is body text. With Normal as its style the paragraph has no numbered style to change
    // to, so it should get the level itself and keep style 0.
    model::SetParFormatAttr(doc->Paragraph(1)->format, ParAttr::OutlineLevel, 9);
    Select(*doc, 0, 0, 1, 2);
    std::int32_t level = 1;
    Manager().ExecuteCommandWithParam(209150, &level);
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(ParAt(0, ParAttr::Style), step2);
    EXPECT_EQ(ParAt(0, ParAttr::OutlineLevel), 1);
    EXPECT_EQ(ParAt(1, ParAttr::OutlineLevel), 1);
    EXPECT_EQ(ParAt(1, ParAttr::Style), 0);
    EXPECT_EQ(doc->selection->GetRange(0).start.paragraph, 0);
    EXPECT_EQ(doc->selection->GetRange(0).end.paragraph, 1);
    doc->Undo(false);
    EXPECT_EQ(ParAt(0, ParAttr::Style), step1);
    EXPECT_EQ(ParAt(1, ParAttr::OutlineLevel), 9);
}

// Extends the brush shell by the window and help requests. Starting and ending side by side change
// `pair`, from which the base class derives its answer, so the toggle command sees the effect of
// its last run.
class WindowShell : public BrushShell {
public:
    bool ActivateDocumentWindow(model::TDoc& document) override { return activated = &document, true; }
    // The parameter hides the member of the same name, so the member has to be reached through
    // `this`.
    bool ArrangeDocumentWindows(int arrangement) override { return this->arrangement = arrangement, true; }
    bool ChooseDocument(const std::u16string& title, int, const std::vector<model::TDoc*>& documents,
                        model::TDoc*& chosen) override {
        offered = documents;
        // Plays a user who picks the last entry. The list must not be empty, because `back` on an
        // empty vector is undefined; the offered list is kept to show what the command left out.
        chosen = documents.back();
        return true;
    }
    bool StartSideBySide(model::TDoc& first, model::TDoc& second) override {
        pair = {&first, &second};
        return true;
    }
    bool EndSideBySide() override { return pair.clear(), true; }
    bool ShowHelpTopic(int id) override { return topic = id, true; }
    bool OpenProgramWebPage(int index) override { return opened.push_back(index), true; }
    model::TDoc* activated = nullptr;
    int arrangement = -1;
    std::vector<model::TDoc*> offered;
    int topic = 0;
    std::vector<int> opened;
};

TEST_F(FormatCommandsTest, WindowAndHelpCommandsGoToTheShell) {
    WindowShell windows;
    commands::InstallShellPort(&windows);
    Open("one\\par");
    auto second = ReadDoc("{\\rtf1 two\\par}");
    auto third = ReadDoc("{\\rtf1 three\\par}");
    windows.open = {doc.get(), second.get()};
    Run(90000);
    EXPECT_EQ(windows.arrangement, 0);
    Run(90106);
    EXPECT_EQ(windows.activated, second.get());
    // Two documents start side by side at once; a third makes the user choose among the others.
    Run(90400);
    EXPECT_EQ(windows.pair, (std::vector<model::TDoc*>{doc.get(), second.get()}));
    EXPECT_TRUE(windows.offered.empty());
    Run(90400);
    EXPECT_TRUE(windows.pair.empty());
    windows.open = {doc.get(), second.get(), third.get()};
    Run(90400);
    // The active document is not offered, since it is always one half of the pair. The fake picks
    // the last of the other two, so the pair becomes the first and the third.
    EXPECT_EQ(windows.offered, (std::vector<model::TDoc*>{second.get(), third.get()}));
    EXPECT_EQ(windows.pair, (std::vector<model::TDoc*>{doc.get(), third.get()}));
    // The help command passes its own number on as the topic.
    Run(100070);
    EXPECT_EQ(windows.topic, 100070);
    Run(101120);
    Run(101125);
    Run(100090);
    // The three commands map to pages 0, 5 and 6. The last has a number from another range than
    // the first two, so the page cannot be read off the command number alone.
    EXPECT_EQ(windows.opened, (std::vector<int>{0, 5, 6}));
    commands::InstallShellPort(nullptr);
    for (CommandId id : {90000, 90400, 100000, 101220})
        EXPECT_TRUE(commands::IsPendingCommand(id)) << id;
    // `windows` is a local object, so the fixture's shell is put back before it goes away. The
    // line above it had no shell on purpose, to show that the commands then wait.
    commands::InstallShellPort(&brush);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Plays the window's two panel boards. A board number is used directly as an index into `page`,
// where the tests use 1 for the first board and 2 for the second.
class BoardPanels : public commands::PanelsPort {
public:
    bool Installed() const override { return true; }
    int BoardPage(int board) const override { return page[board]; }
    bool SelectBoardPage(int board, int panel) override { return page[board] = panel, true; }
    bool ShowPanel(int panel, bool shown) override { return this->shown[panel] = shown, true; }
    bool NormaliseBoardPages() override { return ++normalised, true; }
    bool HighlightSection(model::TDoc&, const model::TSection* section) override {
        return highlighted = section, true;
    }
    // Kept as a plain pointer to a section of the open document and compared by address, so it
    // means nothing after the next Open.
    const model::TSection* highlighted = nullptr;
    int page[3] = {-1, -1, -1};
    int normalised = 0;
    std::map<int, bool> shown;
};

// Opens a document and installs the panels for every test. Three options describe the boards: the
// panels switched off, the panels on the second board, and the position. In the first two, bit p
// stands for panel p.
class PanelSetsTest : public FormatCommandsTest {
protected:
    void SetUp() override {
        FormatCommandsTest::SetUp();
        commands::InstallPanelsPort(&panels);
        Open("text\\par");
    }
    void TearDown() override {
        // The port is cleared while `panels` still exists, since the members are destroyed only
        // after TearDown.
        commands::InstallPanelsPort(nullptr);
        FormatCommandsTest::TearDown();
    }
    std::int32_t Off() { return brush.Option(commands::CommandOption::ControlBoardSwitchedOff); }
    std::int32_t Second() { return brush.Option(commands::CommandOption::ControlBoardSecondBoard); }
    // The tests below show three positions: 0 for the left board alone, 1 for the right board
    // alone, and 2 for both together.
    std::int32_t Position() { return brush.Option(commands::CommandOption::ControlBoardPosition); }
    // Writes the three options directly, so a test can start from any arrangement without running
    // commands that would change other things on the way.
    void SetSets(std::int32_t off, std::int32_t second, std::int32_t position) {
        brush.SetOption(commands::CommandOption::ControlBoardSwitchedOff, off);
        brush.SetOption(commands::CommandOption::ControlBoardSecondBoard, second);
        brush.SetOption(commands::CommandOption::ControlBoardPosition, position);
    }
    BoardPanels panels;
};

TEST_F(PanelSetsTest, LeftAndRightFillsTheSecondBoard) {
    // Nothing switched off: five panels from the last down, the first board's page excepted.
    panels.page[1] = 9;
    Run(6507);
    EXPECT_EQ(Position(), 2);
    // Counted down from panel 10: panel 9 is skipped because it is the page the first board shows,
    // and so the five are 10, 8, 7, 6 and 5.
    EXPECT_EQ(Second(), (1 << 10) | (1 << 8) | (1 << 7) | (1 << 6) | (1 << 5));
    EXPECT_EQ(Off(), 0);
    EXPECT_EQ(panels.normalised, 1);
    // Switched-off panels move to the second board instead.
    SetSets(1 << 3, 1 << 4, 0);
    Run(6507);
    // Panel 4, which the second board held before, has been dropped from it. The one switched-off
    // panel takes its place, and nothing is switched off any more.
    EXPECT_EQ(Second(), 1 << 3);
    EXPECT_EQ(Off(), 0);
    Run(6505);
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(Second(), 0);
}

TEST_F(PanelSetsTest, PanelTogglesMoveBetweenTheSets) {
    // The toggle commands count from 6420, so 6420 is panel 0 and sets bit 0, while 6422 below is
    // panel 2.
    Run(6420);  // on the first board: switched off
    EXPECT_EQ(Off(), 1);
    EXPECT_FALSE(panels.shown[0]);
    Run(6420);
    EXPECT_EQ(Off(), 0);
    EXPECT_TRUE(panels.shown[0]);
    SetSets(0, 1 << 2, 2);
    Run(6422);  // from the second board back to the first
    EXPECT_EQ(Second(), 0);
    EXPECT_TRUE(panels.shown[2]);
    // The second-board toggle: first board -> second board -> switched off -> second board.
    Run(6451);
    EXPECT_EQ(Second(), 1 << 1);
    // The first board can no longer show the panel that left it and has moved to panel 10. The
    // second board shows the newcomer, panel 1.
    EXPECT_EQ(panels.page[1], 10);
    EXPECT_EQ(panels.page[2], 1);
    Run(6451);
    EXPECT_EQ(Second(), 0);
    EXPECT_EQ(Off(), 1 << 1);
    Run(6451);
    // Coming from switched off, the panel goes straight to the second board and not by way of the
    // first, and its switched-off bit is cleared.
    EXPECT_EQ(Second(), 1 << 1);
    EXPECT_EQ(Off(), 0);
    // The last panel of the first board moved: the second board becomes the only one.
    SetSets(0x7FF & ~(1 << 4) & ~(1 << 0), 1 << 0, 2);
    Run(6454);
    // Before the command, 0x7FF covered the eleven panels 0 to 10, less panels 0 and 4, so the
    // first board held only panel 4. Once it is empty, a single board remains. A single board has
    // no second set, so the set is cleared and its page is kept in entry 1.
    EXPECT_EQ(Second(), 0);
    EXPECT_EQ(Position(), 1);
    EXPECT_EQ(panels.page[1], 4);
}

TEST_F(PanelSetsTest, ClosingOneOfTwoBoards) {
    SetSets(1 << 0, (1 << 5) | (1 << 6), 2);
    panels.page[2] = 6;
    Run(6501);  // the left board closes: only the second board's panels stay
    EXPECT_EQ(Position(), 1);
    // The first board's panels have to be switched off explicitly, because the remaining board now
    // shows whatever is not switched off. Of the eleven bits only 5 and 6 are clear, which gives
    // 0x79F.
    EXPECT_EQ(Off(), 0x7FF & ~((1 << 5) | (1 << 6)));
    EXPECT_EQ(Second(), 0);
    // The page of the second board moves along with its panels, from entry 2 to entry 1.
    EXPECT_EQ(panels.page[1], 6);
    SetSets(1 << 0, (1 << 5) | (1 << 6), 2);
    Run(6502);  // the right board closes: its panels are switched off
    EXPECT_EQ(Position(), 0);
    // The other way round: panel 0 was off already, and panels 5 and 6 join it because their board
    // has closed. The rest stay on the first board.
    EXPECT_EQ(Off(), (1 << 0) | (1 << 5) | (1 << 6));
    EXPECT_EQ(Second(), 0);
}

// Closing the only board switches the boards off, and the document takes the focus back from them.
TEST_F(PanelSetsTest, ClosingTheOnlyBoardSwitchesTheBoardsOffAndFocusesTheDocument) {
    class ActivatingShell : public BrushShell {
    public:
        bool ActivateDocumentWindow(model::TDoc& document) override { return activated = &document, true; }
        model::TDoc* activated = nullptr;
    } shell;
    // The new shell starts without open documents and gets the list that the fixture had filled
    // in, so that both shells know the same document.
    shell.open = brush.open;
    commands::InstallShellPort(&shell);
    shell.SetOption(commands::CommandOption::ControlBoardShown, 1);
    shell.SetOption(commands::CommandOption::ControlBoardPosition, 1);
    Run(6501);
    EXPECT_EQ(shell.Option(commands::CommandOption::ControlBoardShown), 0);
    EXPECT_EQ(shell.activated, doc.get());
    // Reset, so that the null check after the next command shows that this command activated
    // nothing.
    shell.activated = nullptr;
    Run(6500);  // switching on leaves the focus where it is
    EXPECT_EQ(shell.Option(commands::CommandOption::ControlBoardShown), 1);
    EXPECT_EQ(shell.activated, nullptr);
    commands::InstallShellPort(&brush);
}

TEST_F(PanelSetsTest, FullScreenIsTheMainWindowsAndWaitsForIt) {
    class FullScreenShell : public BrushShell {
    public:
        bool ToggleFullScreen() override { return ++toggles, true; }
        int toggles = 0;
    } shell;
    commands::InstallShellPort(&shell);
    Run(7000);
    Run(7000);
    EXPECT_EQ(shell.toggles, 2);
    // Without a shell there is no main window to ask, and the command waits. The board commands
    // depend on the panels port instead, and for their check the shell is back in place.
    commands::InstallShellPort(nullptr);
    EXPECT_TRUE(commands::IsPendingCommand(7000));
    commands::InstallShellPort(&brush);
    commands::InstallPanelsPort(nullptr);
    EXPECT_TRUE(commands::IsPendingCommand(6420));
    EXPECT_TRUE(commands::IsPendingCommand(6501));
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Catches the program's message boxes for as long as it lives: it registers itself on construction
// and clears the registration on destruction. Texts are kept as UTF-8, and every question gets
// `answer`, which is No unless a test changes it.
class ListFlow : public files::FileFlow {
public:
    ListFlow() { files::SetFileFlow(this); }
    ~ListFlow() override { files::SetFileFlow(nullptr); }
    int Message(int kind, const std::u16string& text, int, bool) override {
        messages.push_back(WideToUtf8(text));
        return answer;
    }
    std::vector<std::string> messages;
    int answer = files::FlowAnswer::No;
};

// Notes which style's list the command wants to edit. The value -1 means that the dialog was not
// opened.
class StyleListDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    bool EditStyleList(model::TDoc&, int style) override { return edited = style, true; }
    int edited = -1;
};

// Lives outside the test because the lambda that counts captures nothing and can reach only
// objects of static storage. The test sets it to 0 before use.
int listRemovals = 0;

TEST_F(FormatCommandsTest, RemovingBulletsLeavesStyleControlledListsAlone) {
    // Replaces the real removal routine with a counter and keeps the old one for later. The test
    // is about when the command calls the routine, not about what it does to the text.
    const editing::ActionRoutine saved = editing::SetActionRoutine(
        editing::EditAction::RemoveListFormatting, [](model::TDoc&, editing::ActionArguments*) { ++listRemovals; });
    StyleListDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    // Puts the real routine and the empty dialogs port back on every way out of the test.
    // Otherwise the counting routine would stay in place for the tests that follow in the same
    // process.
    struct Restore {
        editing::ActionRoutine routine;
        ~Restore() {
            editing::SetActionRoutine(editing::EditAction::RemoveListFormatting, routine);
            commands::InstallDialogsPort(nullptr);
        }
    } restore{saved};
    ListFlow flow;
    listRemovals = 0;
    Open("{\\stylesheet{\\s0 Normal;}{\\s1 Bulleted;}}\\s1 a\\par \\s1 b\\par");
    for (int p = 0; p < 2; ++p)
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List, 7);
    Select(*doc, 0, 0, 1, 1);
    Run(9535);
    // The paragraphs carry list 7 but their style does not, so the formatting is the paragraphs'
    // own: the routine runs once for both, and nobody is asked.
    EXPECT_EQ(listRemovals, 1);
    EXPECT_TRUE(flow.messages.empty());
    // The list of a style: the command asks and changes nothing; Yes opens the style's list.
    const std::int32_t style = model::GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::Style);
    ASSERT_TRUE(doc->styleList);
    ASSERT_GE(style, 0);
    // Now the style carries the same list as its paragraphs, and this makes the list belong to the
    // style.
    model::SetParFormatAttr((*doc->styleList)[style].parFormat, ParAttr::List, 7);
    Run(9536);
    ASSERT_EQ(flow.messages.size(), 1u);
    const std::string name = WideToUtf8((*doc->styleList)[style].displayName);
    EXPECT_NE(flow.messages[0].find("adjust the list formatting characteristics of the \"" + name + "\" style right now?"),
              std::string::npos)
        << flow.messages[0];
    // No percent sign may be left over, which would mean that the style's name had not been filled
    // in everywhere.
    EXPECT_EQ(flow.messages[0].find("%"), std::string::npos);
    EXPECT_EQ(dialogs.edited, -1);
    flow.answer = files::FlowAnswer::Yes;
    Run(9535);
    EXPECT_EQ(dialogs.edited, style);
    // Still the one removal from the start: neither No nor Yes removes anything from a list that
    // belongs to the style.
    EXPECT_EQ(listRemovals, 1);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(FormatCommandsTest, PictureLayoutChangesOnlyWhatDiffers) {
    editing::InstallShapeFormatting();
    const std::string png = picture_fixtures::Hex(picture_fixtures::PngBytes(2, 2));
    Open("\\pard a{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright400\\shpbottom500\\shpwr3"
         "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png + "}}}}}b\\par");
    model::TShape* picture = nullptr;
    // The document keeps its shapes as handles. A handle that does not lead to a shape gives null
    // and is passed over; the file contains one picture, so one is found.
    for (int i = 0; i < doc->shapes.Count(); ++i)
        if (auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc->shapes.GetInt(i)),
                                                                     model::ModelObjectKind::Shape))
            picture = shape;
    ASSERT_NE(picture, nullptr);
    // Set directly on the picture, so the first command has something to take away without an undo
    // step having been made for it.
    picture->Props().SetProp(model::spBehindDocument, 1);
    Select(*doc, 0, 0, 0, 0);
    doc->selectedShapes = {picture->Handle()};
    // In front of the text: behind-text goes, the wrap mode stays.
    Run(15085);
    EXPECT_FALSE(picture->Props().HasProp(model::spBehindDocument));
    EXPECT_EQ(picture->Props().wrapMode, model::wmNone);
    EXPECT_EQ(Steps(), 1);
    // The picture is selected afresh before each command, so the test does not depend on whether a
    // command keeps the selection.
    doc->selectedShapes = {picture->Handle()};
    Run(15085);  // nothing left to change
    EXPECT_EQ(Steps(), 1);
    doc->selectedShapes = {picture->Handle()};
    Run(15084);
    EXPECT_EQ(picture->Props().GetProp(model::spBehindDocument), 1);
    // The position gallery's bottom-right square: a square picture aligned to the page.
    doc->selectedShapes = {picture->Handle()};
    Run(15105);
    EXPECT_EQ(picture->Props().wrapMode, model::wmSquare);
    EXPECT_EQ(picture->Props().GetProp(model::spPosH), 3);
    EXPECT_EQ(picture->Props().GetProp(model::spPosV), 3);
    EXPECT_FALSE(picture->Props().HasProp(model::spBehindDocument));
    // Bringing to front, sending behind and the position each made one step. The last one changed
    // the wrap mode, both alignments and the behind-text setting together, and the run without a
    // difference is not among them.
    EXPECT_EQ(Steps(), 3);
    for (CommandId id : {15000, 15110})
        EXPECT_TRUE(commands::IsPendingCommand(id)) << id;
}

// Edit Wrap Points makes a picture tight (one step) and edits its points; run again on the
// picture being edited, it ends the editing. A picture wrapped through stays so.
TEST_F(FormatCommandsTest, EditWrapPointsStartsAndEndsTheEditing) {
    editing::InstallShapeFormatting();
    const std::string png = picture_fixtures::Hex(picture_fixtures::PngBytes(2, 2));
    for (const int wrap : {model::wmNone, model::wmThrough}) {
        SCOPED_TRACE(wrap);
        Open("\\pard a{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright400\\shpbottom500\\shpwr3"
             "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png + "}}}}}b\\par");
        ASSERT_EQ(doc->shapes.Count(), 1);
        auto* picture = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc->shapes.GetInt(0)),
                                                                  model::ModelObjectKind::Shape);
        ASSERT_NE(picture, nullptr);
        // Set directly, so both rounds use the same file and the undo list is still empty when the
        // command runs.
        picture->Props().wrapMode = wrap;
        Select(*doc, 0, 0, 0, 0);
        doc->selectedShapes = {picture->Handle()};
        EXPECT_EQ(Manager().GetCommandCheckState(15088), 0);
        Run(15088);
        // The edited picture is remembered in the caret by its handle, and the value 0 means that
        // none is being edited. The check mark of the command follows this field.
        EXPECT_EQ(doc->caret.editedShape, picture->Handle());
        EXPECT_EQ(doc->selectedShapes, std::vector<std::uint32_t>{picture->Handle()});
        EXPECT_EQ(Manager().GetCommandCheckState(15088), 1);
        const bool through = wrap == model::wmThrough;
        EXPECT_EQ(picture->Props().wrapMode, through ? model::wmThrough : model::wmTight);
        // Only a change of wrap mode makes a step: turning none into tight counts 1, while a
        // picture wrapped through has nothing to change. Starting and ending the editing itself
        // are not recorded.
        EXPECT_EQ(Steps(), through ? 0 : 1);
        Run(15088);
        EXPECT_EQ(doc->caret.editedShape, 0u);
        EXPECT_EQ(Manager().GetCommandCheckState(15088), 0);
        EXPECT_EQ(Steps(), through ? 0 : 1);
    }
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Plays the three table dialogs. Their parameters go both ways: on entry they hold what the
// command offers, usually the values remembered from last time, and on return what the user chose.
// The fake notes the offer before it overwrites it.
class TableDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    bool InsertTable(model::TDoc&, const std::u16string& title, bool converting, int& columns, int& rows, char16_t&,
                     bool&) override {
        titles.push_back(title);
        columns = 3;
        rows = 4;
        return true;
    }
    bool SplitCells(model::TDoc&, int& columns, int& rows) override {
        offered = {columns, rows};
        columns = split[0];
        rows = split[1];
        return true;
    }
    bool ConvertTableToText(char16_t& separator) override {
        offeredSeparator = separator;
        separator = chosen;
        return true;
    }
    std::vector<std::u16string> titles;
    std::vector<int> offered;
    int split[2] = {1, 1};
    char16_t offeredSeparator = 0;
    char16_t chosen = 0;
};

class TableDialogsTest : public FormatCommandsTest {
protected:
    void SetUp() override {
        FormatCommandsTest::SetUp();
        editing::InstallTableRows();
        editing::InstallTableMerge();
        editing::InstallTableConversion();
        commands::InstallDialogsPort(&dialogs);
    }
    void TearDown() override {
        commands::InstallDialogsPort(nullptr);
        FormatCommandsTest::TearDown();
    }
    // Opens a table of one row and two cells, with the caret in the first cell.
    void OpenTable() {
        Open("\\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row\\pard after\\par");
        Select(*doc, 0, 0, 0, 0);
    }
    std::int32_t Remembered(commands::CommandOption option) { return brush.Option(option); }
    TableDialogs dialogs;
};

TEST_F(TableDialogsTest, SplitCellsRemembersItsCounts) {
    OpenTable();
    Run(16111);
    EXPECT_EQ(dialogs.offered, (std::vector<int>{2, 1}));
    EXPECT_EQ(Steps(), 0);  // one by one splits nothing
    // The first offer was two columns by one row. Confirming one by one splits nothing, and such a
    // choice is not remembered either, so 2 is still the value for the next time.
    EXPECT_EQ(Remembered(commands::CommandOption::SplitCellsColumns), 2);
    dialogs.split[0] = 3;
    Run(16111);
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(Remembered(commands::CommandOption::SplitCellsColumns), 3);
    Run(16111);
    // The choice of three columns that did split the cell is now what the dialog offers.
    EXPECT_EQ(dialogs.offered, (std::vector<int>{3, 1}));
}

TEST_F(TableDialogsTest, ConvertTableToTextRemembersItsSeparator) {
    struct Case {
        char16_t chosen;
        std::int32_t remembered;
        char16_t offeredNext;
    };
    // Each row gives the character chosen, the value remembered and the character offered next.
    // The semicolon is stored as its code 59. Codes 0 and 1 are both remembered as 9, the tab,
    // while 2 and 44 are kept as they are.
    const Case cases[] = {
        {u';', 59, u';'}, {char16_t{1}, 9, 9}, {char16_t{0}, 9, 9}, {char16_t{2}, 2, 2}, {char16_t{44}, 44, 44},
    };
    for (const Case& c : cases) {
        OpenTable();
        dialogs.chosen = c.chosen;
        Run(16160);
        EXPECT_EQ(Remembered(commands::CommandOption::TableToTextSeparator), c.remembered) << int(c.chosen);
        EXPECT_FALSE(doc->IsInTable(0)) << int(c.chosen);
        // The first conversion has used up the table, so a new one is opened. The dialog then
        // shows what was remembered, and choosing a comma this time does not disturb the next row,
        // whose first run stores its own choice.
        OpenTable();
        dialogs.chosen = u',';
        Run(16160);
        EXPECT_EQ(dialogs.offeredSeparator, c.offeredNext) << int(c.chosen);
    }
}

TEST_F(TableDialogsTest, InsertTableRefusesSeveralFragmentsAndRemembersItsSize) {
    ListFlow flow;
    Open("one two\\par three four\\par");
    // Builds a selection of two separate pieces, "one" in the first paragraph and "three" in the
    // second, with the caret at the end of the second.
    doc->selection->SetCount(2);
    doc->selection->GetRange(0) = model::DocRange{{0, 0}, {0, 3}};
    doc->selection->GetRange(1) = model::DocRange{{1, 0}, {1, 5}};
    doc->cursor = model::DocPosition{1, 5};
    Run(15900);
    ASSERT_EQ(flow.messages.size(), 1u);
    // Searching backwards from position 0 can match only there, so a result of 0 means that the
    // message starts with this text.
    EXPECT_EQ(flow.messages[0].rfind("Currently, a number of non-contiguous fragments are selected", 0), 0u);
    // The refusal comes before the dialog: the user is not asked for a size that could not be
    // used.
    EXPECT_TRUE(dialogs.titles.empty());
    Select(*doc, 1, 0, 1, 0);
    Run(15900);
    EXPECT_EQ(dialogs.titles, (std::vector<std::u16string>{u"Insert Table"}));
    EXPECT_EQ(Remembered(commands::CommandOption::InsertTableColumns), 3);
    EXPECT_EQ(Remembered(commands::CommandOption::InsertTableRows), 4);
    EXPECT_EQ(Steps(), 1);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(FormatCommandsTest, CellAlignmentAndHeaderRows) {
    editing::InstallTableFormat();
    Open("\\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row"
         "\\trowd\\cellx2000\\cellx4000\\intbl c\\cell d\\cell\\row\\pard after\\par");
    Select(*doc, 1, 0, 1, 0);  // in the second cell of the first row
    Run(16128);                // bottom, right
    // A row's properties can be reached from any of its paragraphs. With two cells and a row end
    // each, the rows start at paragraphs 0 and 3.
    model::TTableRow* first = doc->GetRowProps(0);
    model::TTableRow* second = doc->GetRowProps(3);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->record.cells[1].verticalAlign, 2);
    EXPECT_EQ(first->record.cells[0].verticalAlign, 0);
    EXPECT_EQ(second->record.cells[1].verticalAlign, 0);
    // The vertical part of the alignment goes to the cell and the horizontal part to the cell's
    // paragraph. Only cell b changes in either respect, and both together are one step.
    EXPECT_EQ(ParAt(1, ParAttr::Alignment), 2);
    EXPECT_EQ(ParAt(0, ParAttr::Alignment), 0);
    EXPECT_EQ(Steps(), 1);
    // The top row becomes a header row, and a second time stops being one.
    Run(16190);
    EXPECT_EQ(doc->GetRowProps(0)->record.headerRow, 1);
    EXPECT_EQ(doc->GetRowProps(3)->record.headerRow, 0);
    Run(16190);
    EXPECT_EQ(doc->GetRowProps(0)->record.headerRow, 0);
    EXPECT_EQ(Steps(), 3);
    // A row below a row that is no header row never becomes one.
    Select(*doc, 3, 0, 3, 0);
    // Run without asking whether it is enabled, since the check is that it has no effect: the
    // count stays at the three steps of the alignment and the two header-row changes.
    Manager().ExecuteCommand(16190);
    EXPECT_EQ(doc->GetRowProps(3)->record.headerRow, 0);
    EXPECT_EQ(Steps(), 3);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Tells the commands where the favourites are kept. The test points it at a temporary directory.
class FavouritesHost : public commands::MenuHost {
public:
    std::u16string FavouritesFolder() const override { return folder; }
    std::u16string folder;
};

class LinkShell : public BrushShell {
public:
    bool CreateShortcut(const std::u16string& link, const std::u16string& target, const std::u16string& arguments,
                        const std::u16string& workingFolder) override {
        // Joins the four parts with a bar, so that one comparison covers the link file, the
        // target, the arguments and the working folder.
        links.push_back(link + u"|" + target + u"|" + arguments + u"|" + workingFolder);
        return true;
    }
    bool OpenLinkTarget(const std::u16string& address) override { return opened.push_back(address), true; }
    // Gives the same stored form for every path. It is easy to recognise in the arguments of a
    // recorded link.
    std::u16string StoredPathForm(const std::u16string& path) const override { return u"%Documents%/a.rtf"; }
    // An empty `chosenSubfolder` plays a cancelled question. The questions are counted, so a test
    // can also show that the user was not asked at all.
    bool ChooseFavouritesSubfolder(std::u16string& subfolder) override {
        ++folderQuestions;
        subfolder = chosenSubfolder;
        return !chosenSubfolder.empty();
    }
    std::vector<std::u16string> links;
    std::vector<std::u16string> opened;
    bool ProjectOpen() const override { return !project.empty(); }
    std::u16string ProjectPath() const override { return project; }
    std::u16string chosenSubfolder;
    std::u16string project;
    int folderQuestions = 0;
};

TEST_F(FormatCommandsTest, FavouritesAndLinkValues) {
    LinkShell links;
    commands::InstallShellPort(&links);
    FavouritesHost host;
    commands::InstallMenuHost(&host);
    // The process number in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quillora-favourites-" + std::to_string(getpid()));
    // Clears away what an earlier process with the same number may have left. It is no error if
    // there is nothing there.
    std::filesystem::remove_all(root);
    host.folder = Utf8ToWide(root.string());
    struct Restore {
        std::filesystem::path root;
        ~Restore() {
            commands::InstallMenuHost(nullptr);
            std::filesystem::remove_all(root);
        }
    } restore{root};
    commands::FavouriteValue value{u"/home/u/Documents/a.rtf", u"Work/Drafts"};
    Manager().flags &= ~commands::CommandFlag::RebuildFavourites;
    Manager().ExecuteCommandWithParam(200600, &value);
    // The second run finds the folders already made and must still record its link, so the same
    // link is expected twice.
    Manager().ExecuteCommandWithParam(200600, &value);
    EXPECT_TRUE(std::filesystem::is_directory(root / "Work" / "Drafts"));
    // The link file takes the document's full name and adds its own ending. The arguments hold the
    // stored form of the path, and the working folder is the document's directory.
    const std::u16string expected =
        host.folder + u"/Work/Drafts/a.rtf.desktop|/home/u/Documents/a.rtf|%Documents%/a.rtf|/home/u/Documents";
    EXPECT_EQ(links.links, (std::vector<std::u16string>{expected, expected}));
    EXPECT_TRUE(Manager().flags & commands::CommandFlag::RebuildFavourites);
    commands::TVarCommand_Param link{u"https://example.org", 0}, none{u"", 0};
    Manager().ExecuteCommandWithParam(202500, &link);
    // An empty address is ignored, so only one target has been opened.
    Manager().ExecuteCommandWithParam(202500, &none);
    EXPECT_EQ(links.opened, (std::vector<std::u16string>{u"https://example.org"}));

    // "Add to Favorites": the document's file into the sub-folder chosen; cancelled, nothing.
    Open("saved\\par");
    doc->fileName = u"/home/u/Documents/a.rtf";
    // The document was read from memory, so it is given a file name and marked as saved by hand.
    // Otherwise the command would refuse it, as the end of the test shows.
    doc->SetSwitch(model::DocSwitch::NeverSaved, false);
    links.links.clear();
    links.chosenSubfolder = u"Work";
    Manager().ExecuteCommand(1260);
    links.chosenSubfolder.clear();
    Manager().ExecuteCommand(1260);
    EXPECT_EQ(links.folderQuestions, 2);
    EXPECT_EQ(links.links, (std::vector<std::u16string>{host.folder + u"/Work/a.rtf.desktop|/home/u/Documents/a.rtf|"
                                                                      u"%Documents%/a.rtf|/home/u/Documents"}));

    // With a project open the user picks the project (Yes) or the document (No); Cancel adds
    // nothing. The bank and a never-saved document are refused with a word, and no folder asked.
    ListFlow flow;
    links.project = u"/home/u/Projects/Book.qlpj";
    links.chosenSubfolder = u"Work";
    links.links.clear();
    links.folderQuestions = 0;
    const struct {
        int answer;
        const char* target;  // empty: nothing added
    } answers[] = {{files::FlowAnswer::Yes, "/home/u/Projects/Book.qlpj"},
                   {files::FlowAnswer::No, "/home/u/Documents/a.rtf"},
                   {files::FlowAnswer::Cancel, ""}};
    for (const auto& c : answers) {
        flow.messages.clear();
        links.links.clear();
        flow.answer = c.answer;
        Manager().ExecuteCommand(1260);
        ASSERT_EQ(flow.messages.size(), 1u) << c.answer;
        // The project is named by its file name without the folder and the ending, while the
        // document appears in the same question with its full path.
        EXPECT_EQ(flow.messages[0].rfind("Would you like to add the active document project \"Book\" to your", 0), 0u);
        EXPECT_NE(flow.messages[0].find("(\"/home/u/Documents/a.rtf\")"), std::string::npos) << flow.messages[0];
        ASSERT_EQ(links.links.size(), *c.target ? 1u : 0u) << c.answer;
        // The bars on both sides make this match the target field as a whole, not a path that
        // merely contains the text.
        if (*c.target)
            EXPECT_NE(links.links[0].find(std::u16string(u"|") + Utf8ToWide(c.target) + u"|"), std::u16string::npos);
    }
    flow.answer = files::FlowAnswer::No;
    for (int kind : {model::DocSwitch::NeverSaved, model::DocSwitch::VodediDaru}) {
        // Exactly one of the two switches is on in each round, so each refusal is tested by
        // itself.
        doc->SetSwitch(model::DocSwitch::NeverSaved, kind == model::DocSwitch::NeverSaved);
        doc->SetSwitch(model::DocSwitch::VodediDaru, kind == model::DocSwitch::VodediDaru);
        flow.messages.clear();
        links.folderQuestions = 0;
        // The switches were changed behind the manager's back, and what it remembers about the
        // command may no longer hold.
        Manager().InvalidateStateCache();
        Manager().ExecuteCommand(1260);
        // The first message is the question about the project, answered No to choose the document;
        // the second is the refusal.
        ASSERT_EQ(flow.messages.size(), 2u) << kind;
        EXPECT_NE(flow.messages[1].find("cannot be added to Favorites."), std::string::npos) << flow.messages[1];
        EXPECT_EQ(links.folderQuestions, 0) << kind;
    }
    doc->SetSwitch(model::DocSwitch::VodediDaru, false);
    doc->SetSwitch(model::DocSwitch::NeverSaved, false);
}

// Merge Cells is offered only when the document's merge test passes, with the test's own reason
// otherwise; merging is one undo step.
TEST_F(FormatCommandsTest, MergeCellsFollowsTheMergeTest) {
    editing::InstallTableMerge();
    // Paragraphs: a 0, b 1, c 2, row end 3; d 4, e 5, f 6, row end 7; after 8.
    const std::string table = "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl a\\cell b\\cell c\\cell\\row"
                              "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl d\\cell e\\cell f\\cell\\row\\pard after\\par";
    struct Case {
        const char* name;
        int sp, so, ep, eo;
        int reason;
    };
    // Each row gives the start and end of the selection, as paragraph and offset, and the reason
    // expected. Reason 0 marks the selections that can be merged.
    const Case cases[] = {
        {"the cursor alone", 1, 0, 1, 0, 49},
        {"inside one cell", 1, 0, 1, 1, 49},
        {"a row end alone", 3, 0, 3, 1, 8},
        {"two cells of a row", 0, 0, 1, 1, 0},
        {"from a row into the next", 0, 0, 4, 1, 0},  // the selection takes whole rows
    };
    for (const Case& c : cases) {
        Open(table);
        Select(*doc, c.sp, c.so, c.ep, c.eo);
        SCOPED_TRACE(c.name);
        ExpectState(16110, c.reason);
    }
    // Two separate ranges with a gap between their cells cannot be merged either.
    Open(table);
    Select(*doc, 0, 0, 0, 1);
    // Works on a copy of the selection, adds the range in cell c to the one in cell a, and assigns
    // the result back. Cell b between them is not selected. The copy is released afterwards, while
    // the document's selection goes on being used.
    model::TCompoundFragment* both = model::CloneFragment(*doc->selection);
    model::InsertFragmentRange(*both, 1, model::DocRange{{2, 0, 0, 0}, {2, 1, 0, 0}});
    doc->selection->Assign(*both);
    model::ReleaseFragment(both);
    ExpectState(16110, 50);

    Open(table);
    Select(*doc, 0, 0, 1, 1);
    Run(16110);
    EXPECT_EQ(doc->GetRowProps(0)->record.cellCount, 2);
    // The merged cell reaches to 2000, the right edge that cell b had, so the outer borders of the
    // row stay where they were.
    EXPECT_EQ(doc->GetRowProps(0)->record.cells[0].right, 2000);
    EXPECT_EQ(Steps(), 1);
    doc->Undo(false);
    EXPECT_EQ(doc->GetRowProps(0)->record.cellCount, 3);
}

// The value command sets the vertical alignment of all cells the selection meets. Repeating it
// with the same value changes no cell and adds no step.
TEST_F(FormatCommandsTest, CellAlignmentValue) {
    editing::InstallTableFormat();
    Open("\\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row\\pard after\\par");
    Select(*doc, 0, 0, 1, 1);  // both cells
    std::int32_t centre = 1;
    Manager().ExecuteCommandWithParam(215100, &centre);
    EXPECT_EQ(doc->GetRowProps(0)->record.cells[0].verticalAlign, 1);
    EXPECT_EQ(doc->GetRowProps(0)->record.cells[1].verticalAlign, 1);
    EXPECT_EQ(Steps(), 1);
    Manager().ExecuteCommandWithParam(215100, &centre);  // nothing changes
    EXPECT_EQ(Steps(), 1);
}

// The cell-shading value shades the cells the selection meets, as one step; the palette opens
// on the shading they share.
TEST_F(FormatCommandsTest, CellShadingValueShadesTheSelectedCells) {
    editing::InstallTableFormat();
    Open("\\trowd\\cellx2000\\cellx4000\\cellx6000\\intbl a\\cell b\\cell c\\cell\\row\\pard after\\par");
    Select(*doc, 0, 0, 1, 1);  // a and b
    EXPECT_EQ(commands::SelectedCellShading(*doc), model::kAutoColor);
    std::int32_t green = 0x00FF00;
    Manager().ExecuteCommandWithParam(commands::kCellShadingValue, &green);
    const model::TableRowRecord& row = doc->GetRowProps(0)->record;
    EXPECT_EQ(row.cells[0].shading, 0x00FF00u);
    EXPECT_EQ(row.cells[1].shading, 0x00FF00u);
    EXPECT_EQ(row.cells[2].shading, model::kAutoColor);
    EXPECT_EQ(row.cells[0].verticalAlign, 0);
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(commands::SelectedCellShading(*doc), 0x00FF00u);
    Select(*doc, 1, 0, 2, 1);  // b and c differ
    // A value of its own says that the selected cells differ: b is green and c still has the
    // automatic colour.
    EXPECT_EQ(commands::SelectedCellShading(*doc), 0x80000000u);
    Select(*doc, 2, 0, 2, 0);  // the cursor's cell alone
    EXPECT_EQ(commands::SelectedCellShading(*doc), model::kAutoColor);
    doc->Undo(false);
    // Read from the document once more instead of through `row`, so the check does not depend on
    // the record staying in the same place across the undo.
    EXPECT_EQ(doc->GetRowProps(0)->record.cells[0].shading, model::kAutoColor);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(FormatCommandsTest, TablePartSelection) {
    Open("\\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row"
         "\\trowd\\cellx2000\\cellx4000\\intbl c\\cell d\\cell\\row\\pard after\\par");
    auto ranges = [&] {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < doc->selection->Count(); ++i)
            out.emplace_back(doc->selection->GetRange(i).start.paragraph, doc->selection->GetRange(i).end.paragraph);
        return out;
    };
    Select(*doc, 1, 0, 1, 0);
    Run(15951);
    // The four commands widen the selection in turn: the cell, the column, the row and the table.
    // Cells a and b are paragraphs 0 and 1, c and d are 3 and 4, and the row ends are 2 and 5.
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{1, 1}}));
    Select(*doc, 1, 0, 1, 0);
    Run(15952);  // the second cell of each row
    EXPECT_EQ(ranges(), (std::vector<std::pair<int, int>>{{1, 1}, {4, 4}}));
    Select(*doc, 3, 0, 3, 0);
    Run(15953);
    ASSERT_EQ(ranges().size(), 1u);
    EXPECT_EQ(ranges()[0].first, 3);
    // Only a lower limit is checked: the range has to take in the last cell of the row, and
    // whether it also covers the row end is left open.
    EXPECT_GE(ranges()[0].second, 4);
    Select(*doc, 3, 0, 3, 0);
    Run(15954);
    ASSERT_EQ(ranges().size(), 1u);
    EXPECT_EQ(ranges()[0].first, 0);
    EXPECT_GE(ranges()[0].second, 4);
    EXPECT_EQ(Steps(), 0);
}

TEST_F(PanelSetsTest, SectionPropertiesBringsTheSectionsPageForward) {
    Open("\\sectd one\\sect\\sectd two\\sect\\sectd three\\par");
    doc->RebuildSectionRanges();
    const int end = doc->Section(0)->lastParagraph;  // at the section break
    Select(*doc, end, 0, end, 0);
    // Panel 3 is the sections page. The command has to switch it back on before it can show it,
    // and shows it on whichever board holds it.
    SetSets(1 << 3, 0, 0);  // the sections panel is switched off
    Run(15643);
    EXPECT_EQ(Off(), 0);
    EXPECT_EQ(panels.page[1], 3);
    // With the panel on the second board, that board has to turn to it, and the panel is not moved
    // to the first.
    SetSets(0, 1 << 3, 2);
    Run(15643);
    EXPECT_EQ(panels.page[2], 3);
    // The caret's section is the one the page shows, after the properties command and after a
    // change of break type alike.
    EXPECT_EQ(panels.highlighted, doc->Section(0));
    const int second = doc->Section(1)->lastParagraph;
    // The highlighted section must follow the caret and not stay at the one shown before, which is
    // why the test moves on to section 1 and then back.
    Select(*doc, second, 0, second, 0);
    Run(15643);
    EXPECT_EQ(panels.highlighted, doc->Section(1));
    Select(*doc, end, 0, end, 0);
    Run(15651);
    EXPECT_EQ(panels.highlighted, doc->Section(0));
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Writes the main text as one line that is easy to compare. Each paragraph ends with a slash, and
// characters outside printable ASCII, such as a tab, become a bar, so a lost or added one still
// shows up in the comparison.
std::string MainText(model::TDoc& doc) {
    std::string out;
    // The end of the story is the index of its last paragraph, so the loop includes it.
    for (int p = 0; p <= doc.GetStoryEnd(model::Story::Main); ++p) {
        for (int i = 0; i < doc.ParLength(p); ++i) {
            const char16_t c = doc.Paragraph(p)->WideCharAt(i);
            out += c >= 32 && c < 127 ? static_cast<char>(c) : '|';
        }
        out += '/';
    }
    return out;
}

TEST_F(FormatCommandsTest, DeletingSections) {
    editing::InstallTextDeletion();
    SectionPanels panels;
    commands::InstallPanelsPort(&panels);
    struct Uninstall {
        ~Uninstall() { commands::InstallPanelsPort(nullptr); }
    } uninstall;
    Open("\\sectd one\\sect\\sectd two\\sect\\sectd\\cols2 three\\par");
    ASSERT_EQ(doc->SectionCount(), 3);
    doc->RebuildSectionRanges();
    // Kept for the last check, where undoing everything has to bring back this very text.
    const std::string before = MainText(*doc);
    panels.section = 1;
    Run(15664);  // a middle section: its text and its break go
    // Deleting moves the section limits, so they are rebuilt before the sections are used again.
    // The same is done after each further change.
    doc->RebuildSectionRanges();
    EXPECT_EQ(doc->SectionCount(), 2);
    EXPECT_EQ(MainText(*doc).find("two"), std::string::npos) << MainText(*doc);
    EXPECT_NE(MainText(*doc).find("three"), std::string::npos);
    EXPECT_EQ(Steps(), 1);
    // The last section: the break before it goes, and the section before takes its format.
    Run(15664);
    doc->RebuildSectionRanges();
    EXPECT_EQ(doc->SectionCount(), 1);
    EXPECT_EQ(MainText(*doc).find("three"), std::string::npos) << MainText(*doc);
    EXPECT_NE(MainText(*doc).find("one"), std::string::npos);
    // Two columns were a property of the last section only. Finding them on the remaining one
    // shows that the format was passed on when the break before the last section went.
    EXPECT_EQ(doc->Section(0)->format.columnCount, 2);
    EXPECT_EQ(Steps(), 2);
    doc->UndoAll();
    doc->RebuildSectionRanges();
    EXPECT_EQ(doc->SectionCount(), 3);
    EXPECT_EQ(MainText(*doc), before);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(FormatCommandsTest, VodediDaruOpensOrItsWindowCloses) {
    class DaruShell : public BrushShell {
    public:
        model::TDoc* VodediDaru() const override { return daru; }
        bool VodediDaruWindowVisible() const override { return visible; }
        bool CloseDocument(model::TDoc& document, int flags) override { return closed.push_back(flags), true; }
        bool OpenDocument(const std::u16string& path, int format, int) override {
            // Writes the path and the format as one string, with the format as a single digit.
            // This works for formats 0 to 9.
            return opened.push_back(path + u"#" + static_cast<char16_t>(u'0' + format)), true;
        }
        model::TDoc* daru = nullptr;
        bool visible = false;
        std::vector<int> closed;
        std::vector<std::u16string> opened;
    } daru;
    commands::InstallShellPort(&daru);
    Open("text\\par");
    Run(6400);
    EXPECT_EQ(daru.opened, (std::vector<std::u16string>{u"#7"}));
    daru.daru = doc.get();
    // With the document present and its window visible, the same command closes it, with flag 1,
    // and opens nothing more.
    daru.visible = true;
    Run(6400);
    EXPECT_EQ(daru.closed, (std::vector<int>{1}));
    EXPECT_EQ(daru.opened.size(), 1u);
}

}  // namespace
}  // namespace commands_test

