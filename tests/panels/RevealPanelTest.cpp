// The Formatting page's links on the document: selecting and locking fragments, links of an
// earlier report, applying one compared fragment's formatting to the other, deleting unused
// styles, the comparison's states, and the hints.
#include "panels/RevealPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../editing/EditingFakes.h"
#include "../files/RtfTestSupport.h"
#include "model/LanguageMark.h"
#include "model/Styles.h"
#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "editing/Formatting.h"
#include "editing/styles/StyleOperations.h"
#include "editing/UndoHistory.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "model/CompoundFragment.h"
#include "model/DocAnalysis.h"
#include "model/Document.h"
#include "model/Styles.h"
#include "panels/ControlBrd.h"
#include "panels/RevealReport.h"
#include "SavedBoardOptions.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

namespace {

using namespace model;
using panels::RevealLinkAction;
using panels::RevealStateOf;

// Each test reads a small RTF text, builds the report so that the document gets its table of
// links, and then hands a link's id and argument to RevealLinkAction as a click would. The checks
// look at what the click left behind: the selection, the list of undo operations, the formatting
// or the comparison state.
class RevealPanelTest : public editing_test::EditingTest {
protected:
    // The base fixture comes first, then the operations that the links carry out. The flags are
    // saved before they are changed: the whole scope on and direct-only off is the starting point,
    // and a test that needs another mode changes the flags after this.
    void SetUp() override {
        EditingTest::SetUp();
        editing::InstallFormatting();
        editing::InstallFieldOperations();
        editing::InstallStyleOperations();
        board.Take();
        flags = Options().GeneralFlags;
        Options().GeneralFlags = (flags | panels::kRevealWholeScopeFlag) & ~panels::kRevealDirectOnlyFlag;
    }
    // Options, switches and reveal states outlive a single test, so they are put back here; a
    // document read by a test is already gone by then. The base fixture is torn down last, in the
    // reverse of SetUp.
    void TearDown() override {
        Options().GeneralFlags = flags;
        board.Restore();
        RevealFormattingSwitches() = {};
        panels::ForgetRevealStates({});
        EditingTest::TearDown();
    }
    // Wraps the body in a fixed header, so a test can count on style 0 being Normal, 1 the bold
    // heading 1 and 2 the italic Quote. A failed read is reported with EXPECT, because a gtest
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<TDoc> Read(const std::string& body) {
        const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
                                "{\\stylesheet{\\s0\\f0 Normal;}{\\s1\\f0\\b heading 1;}{\\s2\\f0\\i Quote;}}" +
                                body + "}";
        auto doc = std::make_unique<TDoc>(false);
        // The context gets a pointer into rtf, so the string has to stay alive and unchanged until
        // the reading is done.
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        EXPECT_TRUE(files::ReadRtf(open));
        editing::RebuildFieldIndex(*doc);
        return doc;
    }
    // Not just a query: building the report also fills the document's link table, which is why
    // tests call it and drop the text before they follow a link. The scope comes from the option
    // flags and the document as they are at the call.
    std::string Report(TDoc& doc) { return panels::BuildFormattingReport(doc, panels::GetRevealScope(doc)); }
    // The number argument of the first link with the id in the report text (that carries the
    // key as its text argument, or for other ids the first after that link).
    static std::int32_t ArgumentOf(const std::string& text, int id, const std::string& key = {}) {
        // In the raw markup a link opens with the bytes 1 and 2, then its id, a colon and the
        // number. The colon keeps id 200 from matching a longer id such as 20005.
        const std::string head = std::string("\x01\x02") + std::to_string(id) + ":";
        auto at = text.find(head);
        if (!key.empty()) {
            const auto keyed = text.find("\x04" + key + "\x04");
            // Link 200 carries the key itself, so its head is the last one before the key; the
            // other links of a group have no key and are looked for behind it. A key that is not
            // in the report gives -1 in the end, like a missing link.
            at = keyed == std::string::npos ? keyed : id == 200 ? text.rfind(head, keyed) : text.find(head, keyed);
        }
        // stoi stops at the first character that is not a digit, so the rest of the markup behind
        // the number does no harm.
        return at == std::string::npos ? -1 : std::stoi(text.substr(at + head.size()));
    }
    // Writes ranges as paragraph:offset pairs divided by spaces, such as "0:2-0:5 0:8-0:11", so
    // that one string comparison checks their number, order and ends. An empty list gives an empty
    // string.
    static std::string Ranges(const std::vector<DocRange>& ranges) {
        std::string out;
        for (const DocRange& r : ranges)
            out += (out.empty() ? "" : " ") + std::to_string(r.start.paragraph) + ":" + std::to_string(r.start.offset) +
                   "-" + std::to_string(r.end.paragraph) + ":" + std::to_string(r.end.offset);
        return out;
    }
    // Without a selection the result is the empty string, which the tests use as the sign that a
    // click selected nothing.
    static std::string Selection(TDoc& doc) {
        std::vector<DocRange> ranges;
        if (doc.HasSelection())
            for (int i = 0; i < doc.selection->Count(); ++i)
                ranges.push_back(doc.selection->GetRange(i));
        return Ranges(ranges);
    }
    // True only for a value of exactly 1; any other value in the slot, a mixed one included,
    // counts as not bold.
    static bool BoldAt(TDoc& doc, int p, int offset) {
        CharFormat format{};
        doc.GetCharAttrsAt({p, offset, 0, 0}, format);
        return format[CharSlot::Bold] == 1;
    }

    rtf_testing::FixedFonts fonts;
    panels_tests::SavedBoardOptions board;
    std::uint32_t flags = 0;
    TSilentMessages quiet;
};

TEST_F(RevealPanelTest, AFragmentLinkSelectsItsRangesAndALinkOfAnEarlierReportDoesNothing) {
    auto doc = Read("\\pard\\plain\\f0 a {\\b one} b {\\b two}\\par");
    const std::string report = Report(*doc);
    const std::int32_t bold = ArgumentOf(report, 200, "font/bold/");
    ASSERT_GE(bold, 0);
    // A value the whole text shares (the story's range ends at the empty last paragraph's start)
    // is the uniform line, not a group.
    EXPECT_EQ(report.find("font/not italic/"), std::string::npos);
    // The text is "a one b two", so the bold words lie at offsets 2 to 5 and 8 to 11 of paragraph
    // 0, and a single click selects both.
    RevealLinkAction(*doc, 200, bold, "font/bold/", false);
    EXPECT_EQ(Selection(*doc), "0:2-0:5 0:8-0:11");

    // The first click's selection has to go, or the empty result below could not show that the
    // second click did nothing.
    doc->CollapseSelection(0);
    // Expanding the group changes the report's links, so the next build makes a table of a new
    // generation and the kept argument no longer fits it.
    RevealStateOf(*doc).expandedGroups.push_back("font/bold/");
    Report(*doc);  // a new table: the argument above is from the one before
    RevealLinkAction(*doc, 200, bold, "font/bold/", false);
    EXPECT_EQ(Selection(*doc), "");
}

TEST_F(RevealPanelTest, CtrlClickLocksTheFragmentsAndKeepsTheSelection) {
    auto doc = Read("\\pard\\plain\\f0 a {\\b one} b {\\b two}\\par");
    const std::int32_t bold = ArgumentOf(Report(*doc), 200, "font/bold/");
    // A selection of one character, unlike either bold word, shows below that the click with the
    // last argument true locks the ranges without selecting them.
    doc->SetSelection(0, 0, 0, 1, 0);
    RevealLinkAction(*doc, 200, bold, "font/bold/", true);
    // The locked ranges are read from the field index, so it is rebuilt after the click and before
    // the loop.
    editing::RebuildFieldIndex(*doc);
    std::vector<DocRange> locked;
    for (TField* field : editing::FieldIndexOf(*doc).lockedRanges)
        locked.push_back(field->range);
    EXPECT_EQ(Ranges(locked), "0:2-0:5 0:8-0:11");
    EXPECT_EQ(Selection(*doc), "0:0-0:1");
}

TEST_F(RevealPanelTest, ApplyingOneComparedFragmentToTheOtherIsOneUndoStep) {
    auto doc = Read("\\pard\\plain\\qc\\f0 {\\b beta}\\par\\pard\\plain\\f0 alpha\\par");
    panels::RevealDocState& state = RevealStateOf(*doc);
    // The comparison is set up by hand: state 3 has both fragments chosen, here the centred bold
    // "beta" and the plain "alpha". The report is built after that, since it has to describe this
    // state.
    state.comparison = 3;
    state.compared[0] = {{{0, 0, 0, 0}, {0, 4, 0, 0}}};
    state.compared[1] = {{{1, 0, 0, 0}, {1, 5, 0, 0}}};
    Report(*doc);
    const int before = editing::OperationCount(*doc);
    // Argument 1 applies the first fragment's formatting to the second; 2 would go the other way.
    RevealLinkAction(*doc, 20005, 1, {}, false);
    // The click adds two operations, found at the indexes before and before + 1. The second
    // carries the Continues flag, which ties it to the first, so the one Undo below takes back the
    // bold and the alignment together.
    ASSERT_EQ(editing::OperationCount(*doc), before + 2);
    EXPECT_TRUE(BoldAt(*doc, 1, 2));
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(1)->format, ParAttr::Alignment), 1);
    EXPECT_EQ(editing::OperationAt(*doc, before)->kind, 14);
    EXPECT_EQ(editing::LastOperation(*doc)->kind, 14);
    EXPECT_TRUE(editing::LastOperation(*doc)->flags & editing::OperationFlag::Continues);
    // The page's own edit keeps the comparison on show.
    Report(*doc);
    EXPECT_EQ(state.comparison, 3);

    doc->Undo(false);
    EXPECT_FALSE(BoldAt(*doc, 1, 2));
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(1)->format, ParAttr::Alignment), 0);
}

// The report describes the text as it is after an undo or a redo, not as the edit left it: the
// undo list's last operation is the same through both, so that alone cannot tell them apart.
TEST_F(RevealPanelTest, TheReportFollowsUndoAndRedo) {
    // With the whole scope off the report describes the selection, here "beta" at offsets 6 to 10.
    // The edit below changes just these characters.
    Options().GeneralFlags &= ~panels::kRevealWholeScopeFlag;
    auto doc = Read("\\pard\\plain\\f0 alpha beta gamma\\par");
    doc->SetSelection(0, 6, 0, 10, 0);
    const std::string plain = Report(*doc);
    editing::FormatCharactersArguments bold;
    // Starting from an all-mixed format leaves bold as the one attribute with a value to apply.
    bold.attributes = AllMixedCharFormat();
    bold.attributes[CharSlot::Bold] = 1;
    doc->PerformOperation(editing::EditAction::FormatCharacters, &bold);
    ASSERT_TRUE(BoldAt(*doc, 0, 7));
    const std::string formatted = Report(*doc);
    // The two texts must differ first, otherwise the comparisons after undo and redo would pass
    // without showing anything.
    ASSERT_NE(formatted, plain);
    doc->Undo(true);
    EXPECT_EQ(Report(*doc), plain);
    doc->Redo();
    EXPECT_EQ(Report(*doc), formatted);

    // A comparison under way ends with an undo as it does with an edit.
    panels::RevealDocState& state = RevealStateOf(*doc);
    state.comparison = 1;
    // The comparison remembers the document's edit state. The report right after this leaves it at
    // 1, which shows that it is the undo, and not the building of a report, that ends it.
    state.comparisonEdits = editing::EditStateKey(*doc);
    Report(*doc);
    ASSERT_EQ(state.comparison, 1);
    doc->Undo(true);
    Report(*doc);
    EXPECT_EQ(state.comparison, 0);
}

TEST_F(RevealPanelTest, DeletingAllUnusedStylesSparesTheFirstStyle) {
    auto doc = Read("\\pard\\plain\\s1\\f0\\b Title\\par");
    const std::string report = Report(*doc);
    ASSERT_NE(report.find("Delete all unused styles"), std::string::npos);
    RevealLinkAction(*doc, 66, 0, {}, false);
    // The paragraph uses heading 1, so Normal and Quote are both unused. Of the three styles only
    // Quote goes, and two are left.
    ASSERT_EQ(doc->styleList->Count(), 2);
    EXPECT_EQ((*doc->styleList)[0].displayName.empty() ? (*doc->styleList)[0].baseName : (*doc->styleList)[0].displayName,
              u"Normal");
    // Quote stood behind heading 1 in the list, so the paragraph's style index stays 1.
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::Style), 1);
}

TEST_F(RevealPanelTest, IncludingDirectFormattingIntoTheStyleIsOneUndoStep) {
    Options().GeneralFlags |= panels::kRevealDirectOnlyFlag;
    auto doc = Read("\\pard\\plain\\s0\\f0\\i Leaning\\par\\pard\\plain\\s0\\f0\\i Also\\par");
    const std::string report = Report(*doc);
    const std::int32_t include = ArgumentOf(report, 6200);
    ASSERT_GE(include, 0) << report;
    // Both paragraphs are Normal with direct italic. Link 6200 moves the italic into the style,
    // and the count shows that this takes one operation even with two paragraphs involved.
    const int before = editing::OperationCount(*doc);
    RevealLinkAction(*doc, 6200, include, {}, false);
    EXPECT_EQ(editing::OperationCount(*doc), before + 1);
    EXPECT_EQ((*doc->styleList)[0].format[CharSlot::Italic], 1);
    doc->Undo(false);
    EXPECT_NE((*doc->styleList)[0].format[CharSlot::Italic], 1);
}

TEST_F(RevealPanelTest, RemovingDirectFormattingGivesTheGroupItsStyleValues) {
    Options().GeneralFlags |= panels::kRevealDirectOnlyFlag;
    auto doc = Read("\\pard\\plain\\s0\\f0 Plain {\\i slanted} text.\\par");
    const std::int32_t remove = ArgumentOf(Report(*doc), 6000);
    ASSERT_GE(remove, 0);
    RevealLinkAction(*doc, 6000, remove, {}, false);
    // In "Plain slanted text." the italic word covers offsets 6 to 13, so offset 8 lies inside it.
    // Normal is not italic, so the italic has to be gone there.
    CharFormat format{};
    doc->GetCharAttrsAt({0, 8, 0, 0}, format);
    EXPECT_NE(format[CharSlot::Italic], 1);
    EXPECT_NE(Report(*doc).find("No direct font formatting."), std::string::npos);
}

// Plays a style dialog that was confirmed: it changes the style it is given and returns true.
bool MakeBold(panels::TFormatStyleListInfo&, TStyle& style, std::int32_t, int) {
    style.format[CharSlot::Bold] = 1;
    return true;
}
// Changes the style just as MakeBold does but returns false, so the test can tell that the changes
// of a cancelled dialog are dropped rather than that there were none.
bool Cancel(panels::TFormatStyleListInfo&, TStyle& style, std::int32_t, int) {
    style.format[CharSlot::Bold] = 1;
    return false;
}

TEST_F(RevealPanelTest, AStyleLinkEditsTheStyleInTheStyleDialog) {
    auto doc = Read("\\pard\\plain\\s2\\f0\\i Cited\\par");
    Report(*doc);
    const int before = editing::OperationCount(*doc);
    panels::SetRevealStyleEditor(&Cancel);
    // The argument of link 60 is the style's index, here 2 for Quote. After the cancelled editor
    // neither the undo list nor the style in the document has changed.
    RevealLinkAction(*doc, 60, 2, {}, false);
    EXPECT_EQ(editing::OperationCount(*doc), before);
    EXPECT_NE((*doc->styleList)[2].format[CharSlot::Bold], 1);
    panels::SetRevealStyleEditor(&MakeBold);
    RevealLinkAction(*doc, 60, 2, {}, false);
    // The editor is set for the whole program, so it is cleared before the checks and does not
    // reach into later tests.
    panels::SetRevealStyleEditor(nullptr);
    EXPECT_EQ(editing::OperationCount(*doc), before + 1);
    EXPECT_EQ((*doc->styleList)[2].format[CharSlot::Bold], 1);
    // Quote was italic before the edit; the editor's bold is added to that and does not replace
    // the rest of the style's format.
    EXPECT_EQ((*doc->styleList)[2].format[CharSlot::Italic], 1);
}

// Stands in for the dialogs port: the language list picks German.
class GermanPort : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    bool ChooseLanguage(std::uint16_t& language, const std::u16string&, int flags, int) override {
        // Bit 0 of the flags asks for the no-proofing entry; it is kept here so the test can check
        // it after the click.
        offeredNoProofing = (flags & 1) != 0;
        language = 0x0407;
        return true;
    }
    bool offeredNoProofing = false;
};

TEST_F(RevealPanelTest, ChangingTheLanguageIsOneStepNamedChangeLanguage) {
    auto doc = Read("\\pard\\plain\\f0 one two\\par");
    Report(*doc);
    const int before = editing::OperationCount(*doc);
    model::SetLanguageChanged(*doc, true);  // the background analysis had settled the language
    GermanPort port;
    commands::InstallDialogsPort(&port);
    RevealLinkAction(*doc, 11000, 0, {}, false);
    // The port is a local object installed by its address, so it is taken out before the ASSERT
    // below, which could leave the test early.
    commands::InstallDialogsPort(nullptr);
    ASSERT_EQ(editing::OperationCount(*doc), before + 1);
    EXPECT_FALSE(model::LanguageChanged(*doc));
    EXPECT_TRUE(port.offeredNoProofing) << "the list offers the no-proofing entry";
    EXPECT_STREQ(editing::OperationKindName(editing::LastOperation(*doc)->kind), "change language");
    EXPECT_EQ(doc->GetLanguageAt(0, 5), 0x0407);
    // The operation gets its name through an override in the document. It has to be back at none,
    // or later operations would be called "change language" too.
    EXPECT_EQ(doc->operationKindOverride, editing::kNoKindOverride);
}

TEST_F(RevealPanelTest, ComparisonStates) {
    auto doc = Read("\\pard\\plain\\f0 one two three four\\par");
    // The states met here are 0 for no comparison, 1 for waiting for the first fragment, 2 for
    // waiting for the second and 3 for both on show.
    panels::RevealDocState& state = RevealStateOf(*doc);
    // Three ranges: wait for a first fragment.
    doc->SetSelection(0, 0, 0, 3, 0);
    TCompoundFragment* three = AcquireFragment();
    // Emptying the fragment first lets each insertion at Count() append, so the ranges 0 to 3, 4
    // to 7 and 8 to 11 stand in document order.
    three->SetCount(0);
    for (int start : {0, 4, 8})
        InsertFragmentRange(*three, three->Count(), DocRange{{0, start, 0, 0}, {0, start + 3, 0, 0}});
    doc->selection->Assign(*three);
    ReleaseFragment(three);
    panels::CompareFormatting(*doc);
    EXPECT_EQ(state.comparison, 1);

    doc->SetSelection(0, 0, 0, 3, 0);
    // Link 20000 takes the current selection as the next fragment. It also clears the selection,
    // so the second fragment has to be selected anew.
    RevealLinkAction(*doc, 20000, 0, {}, false);
    EXPECT_EQ(state.comparison, 2);
    EXPECT_EQ(Ranges(state.compared[0]), "0:0-0:3");
    EXPECT_FALSE(doc->HasSelection());
    // The same selection again is refused with a message.
    doc->SetSelection(0, 0, 0, 3, 0);
    RevealLinkAction(*doc, 20000, 0, {}, false);
    EXPECT_EQ(state.comparison, 2);
    doc->SetSelection(0, 4, 0, 7, 0);
    RevealLinkAction(*doc, 20000, 0, {}, false);
    EXPECT_EQ(state.comparison, 3);
    EXPECT_EQ(Ranges(state.compared[1]), "0:4-0:7");
    EXPECT_NE(Report(*doc).find("are identically formatted."), std::string::npos);

    // Any edit of the document ends the comparison.
    CharFormat bold = AllMixedCharFormat();
    bold[CharSlot::Bold] = 1;
    editing::FormatCharactersArguments change;
    TCompoundFragment* word = AcquireFragment();
    // The word "three" at 8 to 13 lies outside both compared fragments, 0 to 3 and 4 to 7, which
    // shows that an edit anywhere in the document counts.
    word->SetSingleRange(0, 8, 0, 13);
    change.fragment = word;
    change.attributes = bold;
    doc->PerformOperation(editing::EditAction::FormatCharacters, &change);
    // The operation's arguments point to the fragment, so it is released only after the operation
    // has run.
    ReleaseFragment(word);
    // The state is read after a new report, because building the report is what notices the edit
    // and drops the comparison.
    Report(*doc);
    EXPECT_EQ(state.comparison, 0);
}

// The command waited for the formatting comparison while it was not built.
TEST_F(RevealPanelTest, CompareFormattingRunsThroughThePanelsPort) {
    EXPECT_TRUE(commands::IsPendingCommand(17005));
    commands::InstallPanelsPort(&panels::PanelsPortOfProgram());
    EXPECT_FALSE(commands::IsPendingCommand(17005));
    auto doc = Read("\\pard\\plain\\f0 one two\\par");
    doc->SetSelection(0, 4, 0, 7, 0);
    commands::Panels().CompareFormatting(*doc);
    commands::InstallPanelsPort(nullptr);
    // One selected range is taken as the first fragment at once, so the state is already 2; with
    // three ranges, as in the test above, it starts at 1.
    EXPECT_EQ(RevealStateOf(*doc).comparison, 2);
    EXPECT_EQ(Ranges(RevealStateOf(*doc).compared[0]), "0:4-0:7");
}

TEST_F(RevealPanelTest, HintsNameWhatALinkDoes) {
    auto doc = Read("\\pard\\plain\\f0 a {\\b one} b {\\b two} c {\\i three}\\par");
    const std::string report = Report(*doc);
    struct Case {
        int id;
        std::int32_t argument;
        const char* hint;
    };
    const Case cases[] = {
        {200, ArgumentOf(report, 200, "font/bold/"), "Click to select fragments in the document"},
        {5000, ArgumentOf(report, 5000, "font/bold/"), "Click to change the font format of the fragments"},
        {7000, 0, "Click to expand fragments"},
        {65, 2, "Click to delete the style"},
        {3, 0, ""},
        {4900, 0, "Click to change the font format"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panels::RevealLinkHint(*doc, c.id, c.argument, 200), c.hint) << c.id;
    int width = 0;
    const std::string style = panels::RevealLinkHint(*doc, 62, 1, 200, &width);
    // The style sheet gives heading 1 no size, so RTF's default of 24 half-points applies, which
    // is the 12 pt in the text.
    EXPECT_EQ(style, "Default formatting of the \"heading 1\" style:\r\rfont: Arial, font size: 12 pt, bold.\r\rClick to edit the style's default formatting.");
    // The hint for a style also reports a width through the optional last argument, which the
    // calls above leave out.
    EXPECT_EQ(width, 300);
    EXPECT_EQ(panels::RevealLinkCursor(3), 1);
    EXPECT_EQ(panels::RevealLinkCursor(200), 20);
}

}  // namespace
