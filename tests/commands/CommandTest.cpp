/*
 * Drives the command manager through hints, enabled and checked states, execution and the choice
 * of paste command. A test typically reads a small RTF text, activates it, selects a range and
 * then asks about command ids. The surroundings, such as options, mouse mode and clipboard, come
 * from fields of shell that the tests set beforehand. A refusal shows in the query's answer and in
 * LastReason, which must be read before the next query. RecordingExecutors notes the ids handed to
 * the executors, so execution is judged by that list and not by changes to the text.
 */
#include "commands/Command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CommandTestSupport.h"
#include "framework/graphics/Png.h"
#include "framework/Streams.h"
#include "framework/SystemInterface.h"
#include "model/DocGraphic.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "platform/Time.h"
#include "platform/User.h"

namespace commands_test {
namespace {

using commands::CommandOption;

// Paragraph 0 reads "bold plain" with only its first four characters bold, and paragraph 1 reads
// "second". Offsets 0 to 4 thus select purely bold text, and 0 to 6 a mixture.
const char kBoldAndPlain[] = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 {\\b bold} plain\\par second\\par}";

// The size is tested first, because for a text shorter than the tail the subtraction would wrap
// round and compare would throw.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// --- tables and short hints -------------------------------------------------------------------

TEST_F(CommandTest, ShortHints) {
    // The second argument picks the form of the hint. As the cases show, 0 gives the text or
    // "Unknown command", 1 adds the hot key, 2 gives an empty text for an unknown id, and 4 adds
    // the category.
    auto& m = Manager();
    EXPECT_EQ(m.GetCommandHint(4537, 0), m.GetCommandHint(4531, 0));
    // Without this line the comparison above would also hold if both ids were unknown.
    EXPECT_NE(m.GetCommandHint(4531, 0), "Unknown command");
    EXPECT_EQ(m.GetCommandHint(999999, 2), "");
    EXPECT_EQ(m.GetCommandHint(999999, 0), "Unknown command");
    // The first category holding the id names it, on one line.
    EXPECT_TRUE(EndsWith(m.GetCommandHint(3510, 4), "(Category: Font)"));
    EXPECT_TRUE(EndsWith(m.GetCommandHint(7400, 4), "(Category: Header & Footer)"));
    // Hints name "&" as text: the tooltips draw them without access-key prefixes.
    for (const auto& [id, hint] : std::vector<std::pair<int, std::string>>{
             {7200, "Header & Footer"},
             {9235, "Spacing before & after"},
             {9246, "Add/remove spacing before & after paragraph"},
             {9285, "Paragraph borders & shading"}})
        EXPECT_EQ(m.GetCommandHint(id, 2), hint);
    // Makes the shell report a hot key for this one id, so the form with the key can be checked
    // without a real key table.
    shell.hotKeyFor = 12120;
    EXPECT_TRUE(EndsWith(m.GetCommandHint(12120, 1), " (Ctrl+B)"));
    EXPECT_EQ(m.GetCommandHint(660, 0), "Install to removable drive");
    // Some hints depend on the state at the moment of asking. 660 changes its wording with this
    // option, and 4225 and 4226 name the kind of object being browsed, which is a table for 12.
    shell.options[CommandOption::PortableCopy] = 1;
    EXPECT_EQ(m.GetCommandHint(660, 0), "Install to PC");
    shell.options[CommandOption::BrowseObject] = 12;
    EXPECT_EQ(m.GetCommandHint(4225, 0), "Previous table");
    EXPECT_EQ(m.GetCommandHint(4226, 0), "Next table");
}

// Goes through the ids of all categories, so a command newly added to one fails here until it has
// a hint and either an executor or an entry in the pending list.
TEST_F(CommandTest, EveryCategoryCommandHasAHintAndARuleAndAnExecutorOrAPendingEntry) {
    for (int c = 0; c < commands::kCategoryCount; ++c)
        for (commands::CommandId id : commands::Category(c).ids) {
            SCOPED_TRACE(id);
            EXPECT_NE(Manager().GetCommandHint(id, 0), "Unknown command");
            // A range whose executor is in this build runs its commands or lists them as pending.
            const commands::CommandExecutor executor = commands::SetRangeExecutor(id, nullptr);
            // SetRangeExecutor returns the executor it replaces, so passing nullptr is a way of
            // reading it. It has to go back at once, or the commands of that range would have none
            // in the tests that follow.
            commands::SetRangeExecutor(id, executor);
            if (executor && !commands::IsPendingCommand(id))
                continue;
            // A command that gets this far has no executor or is listed as pending. In both cases
            // it must be listed, be refused, and give the reason that it is not in the build.
            EXPECT_TRUE(commands::IsPendingCommand(id));
            EXPECT_FALSE(Manager().IsCommandEnabled(id));
            EXPECT_EQ(Manager().LastReason(), commands::kReasonNotInBuild);
        }
    EXPECT_FALSE(commands::PendingCommands().empty());
    // Printing runs through the print dialog of the layout.
    EXPECT_FALSE(commands::IsPendingCommand(280));
}

TEST_F(CommandTest, SmallLookups) {
    // 12169 and 3000 both stand for style 27, so a style cannot be turned back into a single
    // command.
    const std::pair<commands::CommandId, int> underline[] = {{12160, 1}, {12161, 2}, {12162, 3}, {12163, 4}, {12164, 7},
                                                              {12165, 9}, {12166, 11}, {12167, 39}, {12168, 43},
                                                              {12169, 27}, {3000, 27}};
    for (auto [id, style] : underline)
        EXPECT_EQ(commands::UnderlineStyleOfCommand(id), style) << id;
    EXPECT_EQ(commands::TCommandManager::ToolbarIndexOfNumber(28), 13);
    EXPECT_EQ(commands::TCommandManager::ToolbarIndexOfNumber(25), 29);
    EXPECT_EQ(commands::TCommandManager::ToolbarIndexOfNumber(33), 255);
    EXPECT_TRUE(commands::IsFormatBrushCommand(212500));
    EXPECT_FALSE(commands::IsFormatBrushCommand(6000));
    EXPECT_EQ(commands::TCommandManager::GetEditVerbCaption(3382), "Paste As New Columns");
    EXPECT_EQ(commands::TCommandManager::GetEditVerbCaption(1), "&Paste");
    // The font size is counted in half points, so 21 reads as 10.5 pt. The text and the number
    // travel together, and the first argument of the caption call decides which of them is used.
    commands::TVarCommand_Param value{u"Arial", 21};
    EXPECT_EQ(Manager().GetValueCommandCaption(0, value), "Font (Arial)");
    EXPECT_EQ(Manager().GetValueCommandCaption(1, value), "Font size (10.5 pt)");
    // The same number reads differently by kind: the automatic colour is "Auto" for the font but
    // "(None)" for the highlight.
    value.number = static_cast<std::int32_t>(model::kAutoColor);
    EXPECT_EQ(Manager().GetValueCommandCaption(2, value), "Font color (Auto)");
    EXPECT_EQ(Manager().GetValueCommandCaption(3, value), "Highlight color ((None))");
}

// Separators are judged by the entries that can be seen, while the hidden entries themselves stay
// in the list. In the first case the hidden "?" does not part its two separators, so the second
// one goes and A, -, ?, B remain.
TEST_F(CommandTest, TidyMenuSeparators) {
    struct Case {
        const char* name;
        std::vector<commands::MenuEntry> items;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"a hidden list between separators", {{"A", 1}, {"-", 0}, {"?", 1250, false}, {"-", 0}, {"B", 2}}, {"A", "-", "?", "B"}},
        {"top and bottom", {{"-", 0}, {"A", 1}, {"-", 0}}, {"A"}},
        {"only hidden placeholders below", {{"A", 1}, {"-", 0}, {"?", 1300, false}}, {"A", "?"}},
        {"a shown list keeps its separator", {{"A", 1}, {"-", 0}, {"?", 1300, true}}, {"A", "-", "?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The menu is tidied in place, so each case works on a copy of its constant entries.
        std::vector<commands::MenuEntry> items = c.items;
        commands::TCommandManager::TidyMenuSeparators(items);
        std::vector<std::string> captions;
        for (const auto& item : items)
            captions.push_back(item.caption);
        EXPECT_EQ(captions, c.kept);
    }
}

// --- long hints -------------------------------------------------------------------------------

TEST_F(CommandTest, LongHints) {
    RecordingExecutors executors;
    auto doc = ReadDoc(kBoldAndPlain);
    Activate(*doc);
    auto& m = Manager();
    int help = -1;
    shell.hotKeyFor = 3340;
    std::string hint = m.GetCommandExtHint(3340, help);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The hint opens with the command's name, then the hot key, then a blank line.
    EXPECT_EQ(hint.rfind("^bCopy^d     ^b^CCtrl+B^d^p^p", 0), 0u) << hint;
    // The help topic comes back through the second argument. Where there is one, the hint also
    // ends with the line about F1.
    EXPECT_EQ(help, 212000);
    EXPECT_TRUE(EndsWith(hint, "^p^pPress ^bF1^d for more details.")) << hint;
    // Copy without a selection or object is unavailable, and the hint tells why.
    EXPECT_NE(hint.find("^p^pThis command is currently unavailable because nothing is selected in the active document."),
              std::string::npos);
    // While toolbars are being customised, a hint leaves out why the command is unavailable. The
    // flag is global, so it is cleared again before the next hint is asked for.
    commands::CustomizeMode = true;
    EXPECT_EQ(m.GetCommandExtHint(3340, help).find("unavailable"), std::string::npos);
    commands::CustomizeMode = false;

    // Numbers in a hint use the separator the shell reports, so a comma must turn up as "10,5".
    // This hint has no help topic, and help is then set to 0 and does not keep the earlier value.
    shell.decimal = u',';
    hint = m.GetCommandExtHint(212200, help);
    EXPECT_NE(hint.find("10,5"), std::string::npos) << hint;
    EXPECT_EQ(help, 0);

    Select(*doc, 0, 0, 0, 6);  // "bold p"
    hint = m.GetCommandExtHint(12120, help);
    EXPECT_NE(hint.find("Would be applied to the current selection."), std::string::npos) << hint;
    EXPECT_TRUE(EndsWith(hint, "^p^pThe selected text contains both bold and non-bold fragments.^p^pPress ^bF1^d for more details."))
        << hint;
    // In Format Brush mode the command changes the brush, whose bold is left out.
    shell.mouseMode = commands::MouseMode::FormatBrush;
    hint = m.GetCommandExtHint(12120, help);
    EXPECT_NE(hint.find("^p^pSince the Format Brush mode is on, this command changes the formatting borne by the "
                        "Format Brush.^p^pThis formatting attribute is currently excluded from the Format Brush."),
              std::string::npos)
        << hint;
}

// --- execution --------------------------------------------------------------------------------

TEST_F(CommandTest, ExecutionSteps) {
    RecordingExecutors executors;
    // The clock moves only when Advance is called, so the elapsed times below are exact and
    // nothing has to wait.
    platform::ScopedVirtualClock clock;
    auto& m = Manager();
    for (commands::CommandId id : {0, 18000, 150100}) {
        SCOPED_TRACE(id);
        const int before = shell.prepared;
        // Puts 5000 ticks between the last recorded time and now. If the command recorded no time,
        // the check after it would see them and fail.
        platform::VirtualClock::Advance(5000);
        m.ExecuteCommand(id);
        EXPECT_EQ(shell.prepared, before + 1);
        EXPECT_FALSE(TicksElapsedAtLeast(1));  // the time of the last command was recorded
    }
    // None of the three ids reached an executor, yet each was prepared for and had its time
    // recorded.
    EXPECT_TRUE(RecordingExecutors::ran().empty());

    // An executor's error reaches the caller, and no time is recorded for it.
    auto doc = ReadDoc(kBoldAndPlain);
    Activate(*doc);
    RecordingExecutors::throwOn3200() = true;
    platform::VirtualClock::Advance(5000);
    EXPECT_THROW(m.ExecuteCommand(3200), std::runtime_error);
    // The 5000 ticks are still counted from the command before, so the one that threw left the
    // recorded time alone.
    EXPECT_TRUE(TicksElapsedAtLeast(5000));
    // Must be reset, because WM_CLEAR further down runs 3200 and would throw again.
    RecordingExecutors::throwOn3200() = false;

    // A refused command still closes the popups and ends the temporary highlight.
    Select(*doc, 0, 0, 0, 3);
    doc->BeginTemporaryHighlight(*doc->selection, false);
    ASSERT_NE(doc->highlight.state, 0);
    // Makes the selection empty, so that copying is refused. The highlight begun above must end
    // all the same.
    Select(*doc, 0, 1, 0, 1);
    const int prepared = shell.prepared;
    m.ExecuteCommand(3340);
    EXPECT_EQ(shell.prepared, prepared + 1);
    EXPECT_EQ(doc->highlight.state, 0);
    EXPECT_TRUE(RecordingExecutors::ran().empty());

    // Plain ids given a value are not dispatched; value ids are.
    int value = 0;
    // 3200 takes no value, so a call with one is dropped without an error. 206100 expects a value
    // and is the only id to reach an executor.
    m.ExecuteCommandWithParam(3200, &value);
    m.ExecuteCommandWithParam(206100, &value);
    EXPECT_EQ(RecordingExecutors::ran(), std::vector<commands::CommandId>{206100});

    RecordingExecutors::ran().clear();
    // Cut and copy need a selection, and the earlier step left it empty.
    Select(*doc, 0, 0, 0, 3);
    // The four messages run 3420, 3340, 3360 and 3200 in this order, and each reports 1 as its
    // result. A message that is not about the clipboard returns false and adds nothing to the
    // list.
    for (unsigned message : {WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR}) {
        std::intptr_t result = 0;
        EXPECT_TRUE(m.ExecuteClipboardMessage(message, result));
        EXPECT_EQ(result, 1);
    }
    std::intptr_t result = 0;
    EXPECT_FALSE(m.ExecuteClipboardMessage(WM_PAINT, result));
    EXPECT_EQ(RecordingExecutors::ran(), (std::vector<commands::CommandId>{3420, 3340, 3360, 3200}));
}

// Shows the two ways in which a command can be pending: without the recording executors, where the
// build itself decides, and with them, where only a missing service or panel still holds a command
// back.
TEST_F(CommandTest, PendingCommandsReadUnavailableInThisBuild) {
    auto doc = ReadDoc(kBoldAndPlain);
    Activate(*doc);
    EXPECT_FALSE(Enabled(3640));  // its executor is built, the find window is not
    EXPECT_EQ(Manager().LastReason(), commands::kReasonNotInBuild);
    EXPECT_EQ(Manager().GetUnavailableReasonText(), "this function is not available in this build");
    EXPECT_FALSE(Enabled(3360));  // there is no clipboard to paste from
    EXPECT_EQ(Manager().LastReason(), commands::kReasonNotInBuild);
    EXPECT_FALSE(Enabled(6160));
    EXPECT_EQ(Manager().LastReason(), commands::kReasonNotInBuild);
    EXPECT_FALSE(Enabled(9001));  // its executor is built, its target is not
    EXPECT_EQ(Manager().LastReason(), commands::kReasonNotInBuild);
    Manager().ExecuteCommand(3640);  // nothing runs

    // With its executor in place, a command whose query is missing from this build stays pending.
    RecordingExecutors executors;
    EXPECT_TRUE(Enabled(3200));
    EXPECT_FALSE(Enabled(812));
    EXPECT_EQ(Manager().LastReason(), commands::kReasonNotInBuild);
    EXPECT_FALSE(Enabled(9330));  // the lists panel is not installed
    EXPECT_EQ(Manager().LastReason(), commands::kReasonNotInBuild);
    bool listed = false;
    // Entries of the pending list cover a range of ids, so 812 is looked up between first and last
    // and not by an equal id.
    for (const commands::PendingCommand& pending : commands::PendingCommands())
        listed = listed || (pending.first <= 812 && pending.last >= 812 &&
                            std::string(pending.service) == "the spellcheck manager");
    EXPECT_TRUE(listed);
}

TEST_F(CommandTest, ParagraphRangeRules) {
    RecordingExecutors executors;
    auto doc = ReadDoc("{\\rtf1\\ansi one two\\par three\\page four\\par\\par five\\par}");
    Activate(*doc);
    // A selection is given as start paragraph and offset, then end paragraph and offset. Equal
    // positions mean a cursor without a selection.
    struct Case {
        const char* name;
        int sp, so, ep, eo;
        commands::CommandId id;
        int reason;  // -1 enabled
    };
    const Case cases[] = {
        {"join inside one paragraph", 0, 0, 0, 3, 3920, 12},
        {"join two paragraphs", 0, 0, 1, 2, 3920, -1},
        {"join nothing", 0, 1, 0, 1, 3920, 7},
        {"sort two paragraphs", 0, 0, 1, 2, 3930, -1},
        {"sort over a page break", 0, 0, 2, 2, 3931, 18},
        {"case of the word at the cursor", 0, 1, 0, 1, 3980, -1},
        {"case on an empty paragraph", 2, 0, 2, 0, 4000, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(*doc, c.sp, c.so, c.ep, c.eo);
        // A command can be refused with reason 0, so the reason alone does not tell whether it is
        // enabled. The last argument therefore says whether a refusal is expected, and the -1 of
        // the table becomes reason 0 without one.
        ExpectState(c.id, c.reason < 0 ? 0 : c.reason, c.reason >= 0);
    }
}

// --- enabled state ----------------------------------------------------------------------------

TEST_F(CommandTest, EnabledRules) {
    RecordingExecutors executors;
    auto& m = Manager();
    // The first queries run with no active document. Some commands then name that as their reason,
    // 212100 and 203000 are refused with reason 0, and 200600 and 100000 are available even so.
    EXPECT_FALSE(Enabled(180));
    EXPECT_EQ(m.GetUnavailableReasonText(), "there is no active document");
    EXPECT_FALSE(Enabled(212100));
    EXPECT_EQ(m.LastReason(), 0);
    EXPECT_FALSE(Enabled(203000));
    EXPECT_EQ(m.LastReason(), 0);
    EXPECT_TRUE(Enabled(200600));
    EXPECT_FALSE(Enabled(150100));
    EXPECT_TRUE(Enabled(100000));

    auto doc = ReadDoc(kBoldAndPlain);
    Activate(*doc);
    EXPECT_FALSE(Enabled(180));
    EXPECT_EQ(m.GetUnavailableReasonText(), "the active document doesn't require saving");
    // Nothing has been edited, so the flag is set by hand. It is the only thing that changes
    // between the refusal of 180 and its approval.
    doc->SetModified(true);
    EXPECT_TRUE(Enabled(180));
    EXPECT_TRUE(Enabled(220));

    // Copy: a selection, or without one a selected floating object.
    EXPECT_FALSE(Enabled(3340));
    EXPECT_EQ(m.LastReason(), 7);
    // No shape with handle 1 was added to the document. For these rules it is enough that the list
    // of selected objects is not empty.
    doc->selectedShapes.push_back(1);
    EXPECT_TRUE(Enabled(3340));
    EXPECT_FALSE(Enabled(9000));  // formatting needs the objects unselected
    EXPECT_EQ(m.LastReason(), 108);
    // The list must be emptied again, since a selected object makes formatting commands refuse
    // with 108 and would hide the reasons checked next.
    doc->selectedShapes.clear();

    EXPECT_FALSE(Enabled(880));  // no thesaurus is ever installed
    EXPECT_EQ(m.GetUnavailableReasonText(), "no thesaurus is installed");
    EXPECT_FALSE(Enabled(90106));
    EXPECT_EQ(m.LastReason(), 105);
    EXPECT_TRUE(Enabled(90105));
    // Both the plain id and the value id are refused with the same reason 23 while the brush is in
    // use.
    shell.mouseMode = commands::MouseMode::FormatBrush;
    EXPECT_FALSE(Enabled(3510));
    EXPECT_EQ(m.LastReason(), 23);
    EXPECT_FALSE(Enabled(209150));
    EXPECT_EQ(m.LastReason(), 23);
}

// The styles panel with one style picked, used by as many paragraphs as given.
class StylePanel : public commands::PanelsPort {
public:
    bool Installed() const override { return true; }
    // The comma operator hands over the name first and then returns whether there is one, so an
    // empty style means that none is picked.
    bool StyleSelected(std::u16string& name) const override { return name = style, !style.empty(); }
    int SelectedStyleParagraphs() const override { return paragraphs; }
    std::u16string style;
    int paragraphs = 0;
};

TEST_F(CommandTest, WindowStateStylePanelAndScrollbarRules) {
    RecordingExecutors executors;
    StylePanel panel;
    // Only the address of the local panel is handed over. It is withdrawn further down by
    // installing nullptr, before the panel goes out of scope.
    commands::InstallPanelsPort(&panel);
    auto doc = ReadDoc("{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1 Fancy;}}\\pard one\\par}");
    ASSERT_TRUE(doc->styleList);
    model::ResolveBuiltInStyleIds(*doc->styleList);
    Activate(*doc);

    // Restore, Minimize and Maximize each refuse the state the window already has.
    shell.windowState = 2;
    EXPECT_TRUE(Enabled(90160));
    EXPECT_TRUE(Enabled(90161));
    EXPECT_FALSE(Enabled(90162));
    shell.windowState = 0;
    EXPECT_FALSE(Enabled(90160));
    EXPECT_TRUE(Enabled(90162));

    // The default style cannot be deleted; selecting the paragraphs of an unused style says so.
    panel.style = u"Normal";
    ExpectState(9610, 70);
    EXPECT_EQ(Manager().GetUnavailableReasonText(), "the \"Normal\" style is the default style and cannot be deleted");
    panel.style = u"Fancy";
    ExpectState(9610, 0);
    // The style is the same in both calls, and only the number of paragraphs using it changes: 0
    // gives reason 69, and 1 is enough to allow the command.
    ExpectState(9620, 69);
    panel.paragraphs = 1;
    ExpectState(9620, 0);
    commands::InstallPanelsPort(nullptr);

    // The horizontal scroll bar at a plain zoom is offered only when the page does not fit.
    doc->pageLayoutMode = 0;
    doc->arrangement.paintViewSize = SIZE{5000, 800};
    EXPECT_FALSE(Enabled(6080));
    doc->arrangement.paintViewSize = SIZE{200, 800};
    EXPECT_TRUE(Enabled(6080));
    doc->pageLayoutMode = 3;  // whole pages
    doc->arrangement.paintViewSize = SIZE{5000, 800};
    EXPECT_TRUE(Enabled(6080));
}

TEST_F(CommandTest, RowEndRules) {
    RecordingExecutors executors;
    // The test needs a document from the corpus and is skipped, not failed, where that is not
    // present.
    if (!std::filesystem::exists(testing_support::CorpusPath("rtf/pandoc/table_simple.rtf")))
        GTEST_SKIP() << "no corpus";
    auto doc = ReadCorpus("rtf/pandoc/table_simple.rtf");
    Activate(*doc);
    int rowEnd = -1;
    // Stops at the first paragraph that ends a table row. If there is none, rowEnd stays -1 and
    // the assertion below ends the test.
    for (int p = 0; p < doc->ParagraphCount() && rowEnd < 0; ++p)
        if (doc->IsRowEndParagraph(p))
            rowEnd = p;
    ASSERT_GE(rowEnd, 0);
    // The end of a row is a paragraph of its own with no cell text. With the cursor there 9600 is
    // still offered, while 9020 is refused with reason 8.
    Select(*doc, rowEnd, 0, rowEnd, 0);
    EXPECT_TRUE(Enabled(9600));
    EXPECT_FALSE(Enabled(9020));
    EXPECT_EQ(Manager().LastReason(), 8);
    // In the first cell the table commands see one table.
    Select(*doc, 1, 0, 1, 0);
    EXPECT_TRUE(Enabled(16112));
    EXPECT_TRUE(Enabled(16155));  // a row follows the cursor's row
    // Paragraph 0 lies before the table, so the command just allowed in the first cell is now
    // refused with reason 86.
    Select(*doc, 0, 0, 0, 0);
    EXPECT_FALSE(Enabled(16112));
    EXPECT_EQ(Manager().LastReason(), 86);
}

TEST_F(CommandTest, DistributingRowsAndColumns) {
    RecordingExecutors executors;
    struct Case {
        const char* name;
        const char* rtf;
        int rows;     // 16155 without a selection in the first cell: 0 enabled, else the reason
        int columns;  // 16156 likewise
    };
    // \cellx gives a cell's right edge, \clvmgf starts a vertical merge and \clvmrg continues it.
    // Distributing columns needs rows that match: a different number of cells gives 55, and equal
    // numbers with other edges, 4000 against 5000, give 56. Neither stops the distribution of
    // rows.
    const Case cases[] = {
        {"single cells, one row", "{\\rtf1 \\trowd\\cellx2000\\intbl a\\cell\\row\\pard\\par}", 53, 57},
        {"two by two", "{\\rtf1 \\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row"
                       "\\trowd\\cellx2000\\cellx4000\\intbl c\\cell d\\cell\\row\\pard\\par}", 0, 0},
        {"merged down into fewer cells",
         "{\\rtf1 \\trowd\\clvmgf\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row"
         "\\trowd\\clvmrg\\cellx2000\\intbl \\cell\\row\\pard\\par}", 0, 55},
        {"merged down over other edges",
         "{\\rtf1 \\trowd\\clvmgf\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row"
         "\\trowd\\clvmrg\\cellx2000\\cellx5000\\intbl \\cell d\\cell\\row\\pard\\par}", 0, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = ReadDoc(c.rtf);
        Activate(*doc);
        // The cursor stands in the first cell with nothing selected, so the rules look at the
        // table as a whole and not at chosen rows.
        Select(*doc, 0, 0, 0, 0);
        ExpectState(16155, c.rows);
        ExpectState(16156, c.columns);
    }
}

TEST_F(CommandTest, DistributingSelectedRows) {
    RecordingExecutors executors;
    auto doc = ReadDoc("{\\rtf1 \\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row"
                       "\\trowd\\cellx2000\\cellx4000\\intbl c\\cell d\\cell\\row"
                       "\\trowd\\cellx2000\\cellx4000\\intbl e\\cell f\\cell\\row\\pard\\par}");
    Activate(*doc);
    std::vector<model::DocRange> rows;
    // Collects the range of each row and goes on with the paragraph after its end. The loop stops
    // at the first paragraph outside the table or at the end of the document.
    for (int p = 0; p < doc->ParagraphCount() && doc->IsInTable(p);) {
        model::DocRange row{};
        doc->GetRowRange(p, row);
        rows.push_back(row);
        p = row.end.paragraph + 1;
    }
    // The cases below index rows 0 and 1 directly, so the test must not go on with fewer.
    ASSERT_EQ(rows.size(), 3u);
    struct Case {
        const char* name;
        model::DocPosition from, to;
        int rows;  // 16155: 0 enabled, else the reason
        int columns;
    };
    // Two whole rows allow both commands. A single whole row refuses only the rows, since there is
    // no second one to share the height with, while text inside one cell refuses both.
    const Case cases[] = {
        {"two whole rows", rows[0].start, rows[1].end, 0, 0},
        {"one whole row", rows[1].start, rows[1].end, 52, 0},
        {"text inside a cell", {0, 0}, {0, 1}, 51, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(*doc, c.from.paragraph, c.from.offset, c.to.paragraph, c.to.offset);
        ExpectState(16155, c.rows);
        ExpectState(16156, c.columns);
    }
}

TEST_F(CommandTest, DefaultPasteCommand) {
    RecordingExecutors executors;
    auto doc = ReadDoc("{\\rtf1 \\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row"
                       "\\trowd\\cellx2000\\cellx4000\\intbl c\\cell d\\cell\\row\\pard\\par}");
    Activate(*doc);
    int rowEnd = 0;
    // Looks for the first row end without an upper limit, which works because the text above is
    // sure to contain a table.
    while (!doc->IsRowEndParagraph(rowEnd))
        ++rowEnd;
    struct Case {
        const char* name;
        int tableKind;
        bool atRowEnd;
        commands::CommandId expected;
    };
    // The kind of table on the clipboard decides the paste command, and 255 stands for no table.
    // Whole rows normally give 3381, but with the cursor at a row end they are pasted as cells,
    // 3383.
    const Case cases[] = {
        {"no table on the clipboard", 255, false, 3360},
        {"columns", 1, false, 3382},
        {"cells", 0, false, 3383},
        {"rows", 2, false, 3381},
        {"rows at a row end", 2, true, 3383},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.tableKind = c.tableKind;
        // The manager keeps what it last read from the clipboard, so without this flag it would go
        // on answering for the previous case's table.
        Manager().flags |= commands::CommandFlag::ClipboardChanged;
        Select(*doc, c.atRowEnd ? rowEnd : 0, 0, c.atRowEnd ? rowEnd : 0, 0);
        // The selection has moved as well, so states remembered for the old position have to be
        // dropped before asking.
        Manager().InvalidateStateCache();
        EXPECT_EQ(Manager().GetDefaultPasteCommand(), c.expected);
    }
}

TEST_F(CommandTest, NestedQueriesKeepTheirOwnReasons) {
    RecordingExecutors executors;
    {
        // 6505 asks about 6500, which the preview refuses with its own reason at the next depth.
        auto doc = ReadDoc(kBoldAndPlain);
        Activate(*doc);
        // In the preview 6500 is refused with reason 26. 6505 is refused because of it but reports
        // 0, so the reason of the inner question must not leak into the outer one.
        doc->printPreview = 1;
        EXPECT_FALSE(Enabled(6500));
        EXPECT_EQ(Manager().LastReason(), 26);
        EXPECT_FALSE(Enabled(6505));
        EXPECT_EQ(Manager().LastReason(), 0);
        // The document ends with this block, so it has to stop being the active one first.
        docwindow::SetActiveDocument(nullptr);
    }
    shell.fullScreen = true;  // toolbars are not allowed in full screen: 6071 is refused
    EXPECT_FALSE(Enabled(6075));
    EXPECT_EQ(Manager().LastReason(), 0);
    auto doc = ReadDoc(kBoldAndPlain);
    Activate(*doc);
    EXPECT_FALSE(Enabled(3340));
    EXPECT_EQ(Manager().LastReason(), 7);
    // The refusal of 100 in customize mode brings no reason of its own, so the 7 from the copy
    // command just before is still there.
    commands::CustomizeMode = true;
    EXPECT_FALSE(Enabled(100));
    EXPECT_EQ(Manager().LastReason(), 7);
}

// ClipboardChanged marks the remembered clipboard contents as out of date. The clipboard is opened
// only while the flag is set, and the flag goes only after a successful read.
TEST_F(CommandTest, PasteReadsTheClipboardOncePerChange) {
    RecordingExecutors executors;
    auto doc = ReadDoc(kBoldAndPlain);
    Activate(*doc);
    auto& m = Manager();
    // Lets the first attempt to open the clipboard fail. The command is refused for now, a refresh
    // is requested, and the flag stays set so that the next query tries again.
    shell.failOpens = 1;
    EXPECT_FALSE(Enabled(3360));  // the clipboard was busy
    EXPECT_EQ(shell.refreshRequests, 1);
    EXPECT_TRUE(m.flags & commands::CommandFlag::ClipboardChanged);
    EXPECT_TRUE(Enabled(3360));
    EXPECT_FALSE(m.flags & commands::CommandFlag::ClipboardChanged);
    EXPECT_TRUE(Enabled(3360));
    // Three queries made two openings: the failed one and the successful one. The third was
    // answered from what had been remembered.
    EXPECT_EQ(shell.clipboardOpens, 2);
    m.flags |= commands::CommandFlag::ClipboardChanged;
    shell.clipboardHasData = false;
    EXPECT_FALSE(Enabled(3360));
    EXPECT_EQ(m.LastReason(), 9);
    // Setting the flag once more costs exactly one further opening, which finds no data and gives
    // reason 9.
    EXPECT_EQ(shell.clipboardOpens, 3);
    EXPECT_EQ(m.GetDefaultPasteCommand(), 3360);  // no table on the clipboard
}

// --- checked state ----------------------------------------------------------------------------

TEST_F(CommandTest, CheckedStates) {
    auto& m = Manager();
    EXPECT_EQ(m.GetCommandCheckState(8101), 0);
    shell.options[CommandOption::DocumentBarVertical] = 1;
    shell.options[CommandOption::DocumentBarShown] = 0;
    EXPECT_EQ(m.GetCommandCheckState(6133), 1);

    auto doc = ReadDoc(kBoldAndPlain);
    Activate(*doc);
    EXPECT_EQ(m.GetCommandCheckState(8101), 1);
    Select(*doc, 0, 0, 0, 6);
    EXPECT_EQ(m.GetCommandCheckState(12120), 2);
    Select(*doc, 0, 0, 0, 4);
    EXPECT_EQ(m.GetCommandCheckState(12120), 1);
    EXPECT_EQ(m.GetCommandCheckState(12140), 0);

    // The Format Brush's own formatting, for its commands only.
    shell.mouseMode = commands::MouseMode::FormatBrush;
    // The selected text is bold, but in this mode 12120 shows the brush's own value, 0. 6000 is
    // not a brush command and goes on reading its option.
    shell.brushChars[model::CharSlot::Bold] = 0;
    EXPECT_EQ(m.GetCommandCheckState(12120), 0);
    EXPECT_EQ(m.GetCommandCheckState(702), 1);
    shell.options[CommandOption::SpecialSymbols] = 1;
    EXPECT_EQ(m.GetCommandCheckState(6000), 1);
    shell.mouseMode = 0;

    // With an object selected the text selection no longer decides, so 12120 changes from 1 to 2.
    doc->selectedShapes.push_back(1);
    EXPECT_EQ(m.GetCommandCheckState(12120), 2);
}

TEST_F(CommandTest, PicturePositionStates) {
    auto doc = ReadDoc(kBoldAndPlain);
    Activate(*doc);
    // Adds a shape with the given wrapping, vertical anchor and alignments, and selects it as
    // well. The document owns the shape; the returned pointer only refers to it.
    auto add = [&](int wrap, int anchorV, int alignH, int alignV) {
        model::TShape* shape = doc->AddShape(std::make_unique<model::TShape>(doc.get()));
        shape->Props().wrapMode = wrap;
        shape->Props().SetProp(model::spPosRelV, anchorV);
        shape->Props().SetProp(model::spPosRelH, 0);
        shape->Props().SetProp(model::spPosH, alignH);
        shape->Props().SetProp(model::spPosV, alignV);
        doc->selectedShapes.push_back(shape->Handle());
        return shape;
    };
    auto& m = Manager();
    // The two shapes differ only in their vertical anchor, 2 and 0. Both anchor commands are
    // therefore mixed, while 15082, which follows the common wrapping, is plainly on.
    add(model::wmSquare, 2, 1, 1);
    add(model::wmSquare, 0, 1, 1);
    EXPECT_EQ(m.GetCommandCheckState(15095), 2);
    EXPECT_EQ(m.GetCommandCheckState(15096), 2);
    EXPECT_EQ(m.GetCommandCheckState(15082), 1);
    // Takes the shape with anchor 2 out of the selection, though it stays in the document. The
    // anchor states then become definite: 15095 off and 15096 on.
    doc->selectedShapes.erase(doc->selectedShapes.begin());
    EXPECT_EQ(m.GetCommandCheckState(15095), 0);
    EXPECT_EQ(m.GetCommandCheckState(15096), 1);
    EXPECT_EQ(m.GetCommandCheckState(15097), 1);
    EXPECT_EQ(m.GetCommandCheckState(15101), 0);
    // The new shape has the alignments 2 and 2 beside the remaining 1 and 1, which turns the
    // position 15097 from on to mixed.
    add(model::wmSquare, 0, 2, 2);
    EXPECT_EQ(m.GetCommandCheckState(15097), 2);
}

TEST_F(CommandTest, ReducingColoursNeedsMoreColoursThanTheTarget) {
    RecordingExecutors executors;
    testing_support::TempFolder temp;
    // The folder for picture files is a setting of the model and not of the document. It is set
    // before a shape is given picture data and cleared at the end, while the temporary folder
    // still exists.
    model::SetPictureTempFolder(temp.Path().string());
    auto doc = ReadDoc(kBoldAndPlain);
    Activate(*doc);
    // The limit is tested from both sides: 16 colours leave nothing to reduce and give reason 89,
    // and 17 are just enough.
    for (int colours : {16, 17}) {
        SCOPED_TRACE(colours);
        TPNGImage image;
        image.SetPixelFormat(pf24bit);
        image.SetSize(colours, 1);
        auto* row = static_cast<std::uint8_t*>(image.GetScanLine(0));
        // Paints one pixel per colour with the grey x × 10. The values run up to 160 for 17
        // pixels, so they fit into a byte and are all different, and the width equals the number
        // of colours.
        for (int x = 0; x < colours; ++x)
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = static_cast<std::uint8_t>(x * 10);
        TMemoryStream stream;
        image.SaveToStream(stream);
        const std::string png = stream.Bytes();
        model::TShape* shape = doc->AddShape(std::make_unique<model::TShape>(doc.get()));
        ASSERT_TRUE(shape->Picture().SetDataFile(std::string(), png.data(), png.size()));
        // Replaces the whole selection, so the shape of the previous round, still in the document,
        // does not affect the answer.
        doc->selectedShapes = {shape->Handle()};
        EXPECT_EQ(Enabled(15053), colours == 17);
        if (colours == 16) {
            EXPECT_EQ(Manager().LastReason(), 89);
        }
    }
    doc->selectedShapes.clear();
    // With no picture selected the reason is 87, which differs from the 89 for a picture with too
    // few colours.
    EXPECT_FALSE(Enabled(15053));
    EXPECT_EQ(Manager().LastReason(), 87);
    model::SetPictureTempFolder(std::string());
}

}  // namespace
}  // namespace commands_test
