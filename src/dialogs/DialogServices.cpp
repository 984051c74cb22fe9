/*
 * Connects the dialogs to the rest of the program through installed ports and hooks, so that
 * commands, panels and the find window can ask for a dialog without knowing its form.
 * InstallDialogs creates the port objects and hands out pointers to them; FreeDialogs withdraws
 * those pointers before it destroys the objects. In between, a typical call turns the caller's
 * values into the record a dialog edits and copies them back after the user confirms. Results are
 * meant for the caller: some methods return true after merely showing a window, others return
 * false when the user confirmed without a change.
 */
#include "dialogs/DialogServices.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "commands/CustomizeToolbars.h"
#include "dialogs/ApplyDocTemplateFrm.h"
#include "dialogs/format/Borders.h"
#include "dialogs/BrowseStringList.h"
#include "dialogs/ChooseLang.h"
#include "dialogs/options/CustomizeStatBar.h"
#include "dialogs/options/DefLangFrm.h"
#include "dialogs/options/CaretOptions.h"
#include "dialogs/format/Columns.h"
#include "dialogs/tables/DelCells.h"
#include "dialogs/DocList.h"
#include "dialogs/DocPropFrm.h"
#include "dialogs/format/DropCap.h"
#include "dialogs/references/DtTmForm.h"
#include "dialogs/options/GUIColor.h"
#include "dialogs/GoToFrm.h"
#include "dialogs/format/HR.h"
#include "dialogs/references/HyperlinkFrm.h"
#include "dialogs/options/EditColPal.h"
#include "dialogs/EditSavedSearch.h"
#include "dialogs/PasteSpecial.h"
#include "dialogs/format/ScaleFont.h"
#include "dialogs/format/EditTabFrm.h"
#include "dialogs/options/FactorySettings.h"
#include "dialogs/references/FieldFrm.h"
#include "dialogs/format/FntFormat.h"
#include "dialogs/references/Footnotes.h"
#include "dialogs/format/LineNum.h"
#include "dialogs/references/Index.h"
#include "framework/controls/StrEdit.h"
#include "framework/Utf8.h"
#include "dialogs/tables/InsCells.h"
#include "dialogs/tables/InsTable.h"
#include "dialogs/format/ParFormat.h"
#include "dialogs/InsertSymbolFrm.h"
#include "dialogs/format/StyleNameFrm.h"
#include "editing/lists/ListFormatting.h"
#include "dialogs/format/PageFrmt.h"
#include "dialogs/options/OptEdFrm.h"
#include "dialogs/options/DocFmtAssocFrm.h"
#include "dialogs/references/PageNumFrm.h"
#include "dialogs/references/PgnFmtFrm.h"
#include "dialogs/tables/SplitCells.h"
#include "dialogs/format/ShpFormat.h"
#include "dialogs/tables/TableProps.h"
#include "dialogs/options/Personalize.h"
#include "dialogs/Spotlight.h"
#include "dialogs/StrListEdit.h"
#include "proofing/analysis/OverusedWords.h"
#include "dialogs/tables/TableToText.h"
#include "dialogs/references/XE.h"
#include "dialogs/Zoom.h"
#include "dialogs/references/TOC.h"
#include "editing/tables/TableSelection.h"
#include "files/FileFlow.h"
#include "model/Document.h"
#include "model/Tables.h"
#include "panels/Sections.h"
#include "framework/App.h"
#include "framework/StringLists.h"
#include "proofing/find/FindReplaceForm.h"
#include "proofing/find/SavedSearches.h"
#include "dialogs/options/ToolbarColorPalette.h"
#include "commands/ToolbarGalleries.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/settings/Options.h"

namespace dialogs {

namespace {

// Insert > Symbol, the bookmark browser and the language command.
constexpr int kSymbolCommand = 3580, kBookmarkBrowserCommand = 4538, kLanguageCommand = 12440;
// Format > Font, Paragraph, Tabs (and the ruler's tab command) and Borders and Shading.
constexpr int kFontCommand = 12000, kParagraphCommand = 9000, kTabsCommand = 9280, kTabsValueCommand = 209100,
              kBordersCommand = 9285;
// The table commands: Insert Table, Insert Cells, Split Cells, Delete Cells, Convert Table to Text.
constexpr int kInsertTableCommand = 15900, kInsertCellsCommand = 15930, kSplitCellsCommand = 16111,
              kDeleteCellsCommand = 16150, kTableToTextCommand = 16160, kTablePropertiesCommand = 16000,
              kPictureFormatCommand = 15000;

// The selected part of each paragraph the selection covers (a last paragraph only touched at
// its start is left out).
std::vector<std::u16string> SelectedParagraphTexts(model::TDoc& document) {
    std::vector<std::u16string> texts;
    if (!document.HasSelection())
        return texts;
    // Only the first range of the selection is read. Its end offset is exclusive: a range from
    // paragraph 2, offset 3 to paragraph 4, offset 5 gives the tail of 2 from offset 3, the whole
    // of 3 and the first 5 characters of 4.
    const model::DocRange range = document.selection->GetRange(0);
    for (int p = range.start.paragraph; p <= range.end.paragraph; ++p) {
        // The test for a later paragraph than the start keeps a range that begins and ends in the
        // same paragraph from being dropped here.
        if (p == range.end.paragraph && p > range.start.paragraph && range.end.offset == 0)
            break;
        std::u16string text = document.Paragraph(p)->WideText();
        const std::size_t from = p == range.start.paragraph ? static_cast<std::size_t>(range.start.offset) : 0;
        const std::size_t to = p == range.end.paragraph ? static_cast<std::size_t>(range.end.offset) : text.size();
        // Both ends are clamped to the text, because substr throws when the start lies beyond the
        // end of the string. A paragraph without selected text still adds an empty string, so the
        // entries stay in step with the paragraphs covered.
        texts.push_back(from < to && from < text.size() ? text.substr(from, std::min(to, text.size()) - from)
                                                          : std::u16string());
    }
    return texts;
}

// Each table row holding a selected cell, with its cell count and selected cells.
std::vector<SplitRow> SelectedRows(model::TDoc& document) {
    // Rows are keyed by the paragraph their row starts at and kept in a vector, not a map, so the
    // result follows the order in which the selected cells first reach them. Three selected cells,
    // two in a row of 4 and one in a row of 3, give {4, 2} and {3, 1}.
    std::vector<std::pair<int, SplitRow>> rows;
    for (int cell : editing::GetSelectedCellStarts(document)) {
        const int rowStart = editing::RowOf(document, cell).start.paragraph;
        auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.first == rowStart; });
        if (it == rows.end()) {
            // The cell count is taken once, from the first selected cell met in the row; a row
            // without properties counts as 0 cells.
            const model::TTableRow* props = document.GetRowProps(cell);
            rows.push_back({rowStart, SplitRow{props ? props->CellCount() : 0, 0}});
            // push_back may reallocate the vector, so the iterator is taken again before the count
            // is raised through it.
            it = rows.end() - 1;
        }
        ++it->second.selected;
    }
    std::vector<SplitRow> result;
    for (const auto& row : rows)
        result.push_back(row.second);
    return result;
}
// Proportional Font Scaling and Paste Special.
constexpr int kScaleFontCommand = 12300, kPasteSpecialCommand = 3400;
// Go To and Drop Cap.
constexpr int kGoToCommand = 4500, kDropCapCommand = 3595;
// Insert Hyperlink and Edit Hyperlink.
constexpr int kInsertHyperlinkCommand = 4540, kDialogServicesEditHyperlinkCommand = 4541;
// Apply Document Template.
constexpr int kApplyTemplateCommand = 15500;
// The Zoom dialog (and the toolbars' zoom box standing in for it) and the Status Bar dialog.
constexpr int kZoomDialogCommand = 6200, kZoomBoxCommand = 6160, kStatusBarCommand = 644;
// Factory Settings and Default Language.
constexpr int kFactorySettingsCommand = 647, kDefaultLanguageCommand = 12445;
// Insert > Horizontal Line and the horizontal line's Format.
constexpr int kHorizontalLineCommand = 3590, kHorizontalLineFormatCommand = 15110;
// File > Page Settings.
constexpr int kPageSettingsCommand = 260;
// Format > Columns.
constexpr int kColumnsCommand = 15600;
// Table Of Contents and Modify Properties of a table of contents.
constexpr int kTocCommand = 4600, kModifyTocCommand = 4601;
// Index (its Modify Properties asks for the same dialog).
constexpr int kIndexCommand = 5295;
// Date & Time.
constexpr int kDateTimeCommand = 3520;
// Options, and Options on its Spellcheck page.
constexpr int kOptionsCommand = 640, kSpellcheckOptionsCommand = 831;
// Document Formats & Templates on the settings themselves.
constexpr int kFormatsCommand = 643;
// Footnote & Endnote and Note Options.
constexpr int kNoteCommand = 5050, kNoteOptionsCommand = 5074;
// File > Properties.
constexpr int kDocPropertiesCommand = 240;
// Page Numbering Format.
constexpr int kPageNumberingCommand = 15700, kInsertPageNumbersCommand = 15750;
// Insert > Field and Modify Field Properties.
constexpr int kFieldCommand = 3630, kFieldPropertiesCommand = 4930;
// New Index Entry (Mark Index Entry).
constexpr int kIndexEntryCommand = 5300, kIndexEntryAtWordCommand = 5301;
// Spotlight, Spotlight settings and Close spotlight.
constexpr int kSpotlightCommand = 8120, kCloseSpotlightCommand = 8122;
// Zovad Azezuradodizore.
constexpr int kPersonalizeCommand = 620;
// New bookmark (Insert > Bookmark and the Bookmarks page) and Rename Clip: one line of text.
constexpr int kNewBookmarkCommand = 4531, kPageNewBookmarkCommand = 4537, kRenameClipCommand = 5212;
// Tools > Vivir Uded.
constexpr int kVivirUdedCommand = 863;
// A mixed drop-cap value as the commands pass it.
constexpr int kKeep = static_cast<int>(0x80000000u);

// The dialogs built so far; the port stays "not installed" for the commands whose dialogs are
// still to come.
// The toolbar background of Customize Toolbars is the chrome colour, picked in the chrome colour
// picker: its panel applies a settled change to the layout in force and the box then tells the
// dialog, which rebuilds the bars.
class TToolbarColorBoxes : public commands::ToolbarColorBoxes {
public:
    TComboBox* Create(TComponent* owner) override {
        auto* box = new TGUIColorPalComboBox(owner);
        // The handler lives in the palette that belongs to this box and captures the box by
        // pointer. It repaints first and then passes the change on through the box's own OnChange,
        // which is tested at call time because the dialog can set it after Create has returned.
        box->DropDownForm->Palette->OnChange = [box] {
            box->Invalidate();
            if (box->OnChange)
                box->OnChange(box);
        };
        return box;
    }
    // The value comes from the colour in force and not from the box, so the answer is the same
    // whichever box is asked.
    std::uint32_t Value(TComboBox*) override { return CurrentChromeColor(); }
    // The box always shows the layout's own colour.
    void SetValue(TComboBox* box, std::uint32_t) override { box->Invalidate(); }
};
// A static object, so the address given out by InstallDialogs stays valid until FreeDialogs takes
// it back; nothing has to be created or deleted for it.
TToolbarColorBoxes toolbarColorBoxes;

// The command side's view of the dialogs. Several methods have the same name as the free function
// they call, and inside the class the plain name finds the member, which is why those calls are
// written with dialogs:: and the settings are reached with ::Options(). The object keeps one piece
// of state between calls, the note options.
class TDialogsPort : public commands::DialogsPort {
public:
    bool Runs(int command) const override {
        // A new dialog command has to be added to this list as well as to the methods below, or
        // the port reports that it does not run it. The Spotlight commands are tested as a range,
        // so 8120, 8121 and 8122 all pass although 8121 has no constant of its own.
        return command == kSymbolCommand || command == kBookmarkBrowserCommand || command == kLanguageCommand ||
               command == kFontCommand || command == kParagraphCommand || command == kTabsCommand ||
               command == kTabsValueCommand || command == kBordersCommand || command == kInsertTableCommand ||
               command == kInsertCellsCommand || command == kSplitCellsCommand || command == kDeleteCellsCommand ||
               command == kTableToTextCommand || command == kTablePropertiesCommand || command == kPictureFormatCommand || command == kScaleFontCommand ||
               command == kPasteSpecialCommand || command == kGoToCommand || command == kDropCapCommand ||
               command == kInsertHyperlinkCommand || command == kDialogServicesEditHyperlinkCommand ||
               command == kApplyTemplateCommand || command == kZoomDialogCommand || command == kZoomBoxCommand ||
               command == kStatusBarCommand || command == kFactorySettingsCommand ||
               command == kDefaultLanguageCommand || command == kHorizontalLineCommand ||
               command == kHorizontalLineFormatCommand || command == kPageSettingsCommand || command == kColumnsCommand ||
               command == kTocCommand || command == kModifyTocCommand || command == kIndexCommand ||
               command == kDateTimeCommand || command == kOptionsCommand || command == kSpellcheckOptionsCommand ||
               command == kFormatsCommand || command == kNoteCommand || command == kNoteOptionsCommand ||
               command == kDocPropertiesCommand || command == kPageNumberingCommand || command == kFieldCommand ||
               command == kFieldPropertiesCommand || command == kIndexEntryCommand ||
               command == kIndexEntryAtWordCommand || command == kInsertPageNumbersCommand || (command >= kSpotlightCommand && command <= kCloseSpotlightCommand) ||
               command == kPersonalizeCommand || command == kNewBookmarkCommand ||
               command == kPageNewBookmarkCommand || command == kRenameClipCommand || command == kVivirUdedCommand;
    }

    bool EditVivirUdedList(const std::u16string& caption, std::vector<std::u16string>& words) override {
        // The words are edited in a copy. The caller's vector is cleared and refilled after OK, so
        // a cancelled dialog leaves it as it was.
        TStringList list;
        for (const std::u16string& word : words)
            list.AddWide(word);
        StringListEdit edit;
        edit.caption = caption;
        edit.label = u"Typed &words and phrases:";
        edit.helpTopic = 20010;
        edit.loadAndSave = false;
        // The command manager gets the form with its list and edit box here and can add to the
        // dialog before the user works in it; the same manager is asked again when the dialog
        // wants to close.
        edit.initialiser = [](TStrLstEditForm& form) {
            commands::CommandManager().ExtendPowerTypeDialog(&form, form.StrLstBx, form.StrEdt);
        };
        // The length counts UTF-16 units, so a character outside the basic plane uses two of the
        // 63.
        edit.itemValidator = [](const std::u16string& entry) { return entry.size() <= 63; };
        edit.closeValidator = [](TStrings&) { return commands::CommandManager().PowerTypeValuesValid(); };
        if (!EditStringList(list, edit))
            return false;
        words.clear();
        for (int i = 0; i < list.Count(); ++i)
            words.push_back(list.GetWide(i));
        return true;
    }

    bool OneLineText(const std::u16string& caption, std::u16string& text, int maxLength) override {
        // The limit travels in a shared variable and not as a parameter, so it is set before each
        // call; otherwise the value of an earlier caller would remain. A negative limit becomes 0.
        StrEditMaxLength = std::max(maxLength, 0);
        return ShowStringEditDialog(text, WideToUtf8(caption));
    }

    // Options on a page (-1: the page shown last).
    bool Options(int page) override {
        // The dialog works on the settings itself and its outcome is not passed on: true says that
        // it was shown, not that something changed.
        ShowOptionsDialog(page);
        return true;
    }

    bool FormatsAndTemplates() override {
        TOptions& o = ::Options();
        // The two settings are edited as a copy and written back together after OK, so a cancelled
        // dialog changes neither of them. The main window is refreshed after that, when the new
        // values are in place.
        TDefDocTemplates templates{o.DefDocFmt, o.Templates};
        if (!ShowDocFormatsDialog(templates))
            return false;
        o.DefDocFmt = templates.DefDocFmt;
        o.Templates = templates.Templates;
        if (MainForm)
            MainForm->InvalidateUI();
        return true;
    }

    // The kind and the custom mark's font chosen last stay for the program run. The note numbers'
    // formats chosen with "Font..." start from the document's and, when changed, are applied as
    // a step of their own before the caller applies the settings.
    int ShowNoteDialog(model::TDoc& document, int mode, model::NoteSettings& footnotes, model::NoteSettings& endnotes,
                       int& applyTo, std::uint8_t& noteKind, std::u16string& customMark) override {
        // The kind and mark come from the caller each time and the number formats from the
        // document, while the fields not set here, such as the mark's font, keep what an earlier
        // dialog left in them.
        noteOptions.kind = noteKind;
        noteOptions.customMark = customMark;
        noteOptions.footnoteNumberFormat = document.footnoteReferenceFormat;
        noteOptions.endnoteNumberFormat = document.endnoteReferenceFormat;
        const int result = dialogs::ShowNoteDialog(document, footnotes, endnotes, applyTo,
                                                   mode == 0 ? NoteDialogMode::Insert : NoteDialogMode::OptionsOnly,
                                                   noteOptions);
        // Anything but Cancel is taken over, not just one particular button, and the result is
        // returned unchanged so that the caller can tell the outcomes apart.
        if (result != NoteDialogResult::Cancel) {
            noteKind = noteOptions.kind;
            customMark = noteOptions.customMark;
            ApplyNoteNumberFormats(document, noteOptions.footnoteNumberFormat, noteOptions.endnoteNumberFormat);
        }
        return result;
    }

    void NoteMarkFont(std::u16string& font, std::uint32_t& locale) override {
        // These two fields are filled by the note dialog, so they describe the mark of its last
        // run. Call this after ShowNoteDialog; before the first run they hold the defaults of
        // InsertNoteOptions.
        font = noteOptions.markFont;
        locale = noteOptions.markLanguage;
    }

    InsertNoteOptions noteOptions;

    int IndexEntry(model::TDoc& document, const std::u16string&, std::u16string& instruction) override {
        // New and existing entries share one dialog and differ in the last argument, 0 here and 1
        // in ModifyIndexEntry. The second parameter is unnamed because the dialog does not receive
        // it.
        return ShowIndexEntryDialog(document, instruction, 0);
    }

    int ModifyIndexEntry(model::TDoc& document, std::u16string& code) override {
        return ShowIndexEntryDialog(document, code, 1);
    }

    bool FieldDialog(model::TDoc& document, int& type, std::vector<std::u16string>& arguments) override {
        return ShowFieldDialog(document, type, arguments);
    }

    // The placement is the settings' and is saved with them.
    bool PageNumbers(int& position, int& alignment, bool& firstPage) override {
        // A copy of the setting is edited, so Cancel leaves both the setting and the caller's
        // values alone. On OK the three entries are unpacked in fixed order: position, alignment,
        // first page, where a nonzero third entry means true.
        PageNumberPlacement placement = ::Options().InsPgNum;
        if (!ShowPageNumbersDialog(placement))
            return false;
        ::Options().InsPgNum = placement;
        position = placement[0];
        alignment = placement[1];
        firstPage = placement[2] != 0;
        return true;
    }

    // Only a changed style or start is worth an undo step.
    bool PageNumberingFormat(std::uint8_t& format, std::int32_t& start) override {
        PageNumbering numbering{format, start};
        // False covers both Cancel and an OK without a change. Starting from format 2 and start 1,
        // confirming the same pair returns false, while start 5 returns true and writes both
        // values. The comparison uses the dialog's values before the format is cut down to a byte.
        if (!ShowPageNumberFormatDialog(numbering) || (numbering.format == format && numbering.start == start))
            return false;
        format = static_cast<std::uint8_t>(numbering.format & 0xFF);
        start = numbering.start;
        return true;
    }

    bool DocumentProperties(model::TDoc&, model::DocumentProperties& properties) override {
        return ShowDocPropertiesDialog(properties);
    }

    bool ShowTocDialog(model::TDoc&, model::TGenerateTOC_Options& options) override {
        return dialogs::ShowTOCDialog(options);
    }

    // Date & Time: the format chosen is the language's last used one.
    bool ShowDateTimeDialog(std::uint16_t& language, int& formatIndex) override {
        // The format index is not returned by the dialog but read from the settings afterwards, so
        // without DateTimeInfo there is nothing to report and the call returns false even after
        // OK.
        if (!dialogs::ShowDateTimeDialog(language) || !::Options().DateTimeInfo)
            return false;
        formatIndex = ::Options().DateTimeInfo->GetLangInfo(language).Last();
        return true;
    }

    bool ShowIndexDialog(model::TDoc& document, std::u16string& instruction) override {
        return dialogs::ShowIndexDialog(document, instruction);
    }

    bool ShowZoomDialog(model::TDoc&) override {
        dialogs::ShowZoomDialog();
        return true;
    }

    bool DefaultLanguage(model::TDoc& document) override { return ShowDefaultLanguageDialog(document); }

    // The dialog returns a number and the caller wants a yes or no: 6 counts as true and every
    // other result as false.
    bool FactorySettings() override { return ShowFactorySettingsDialog() == 6; }

    bool StatusBarSettings() override {
        ShowStatusBarDialog();
        return true;
    }

    bool SpotlightSettings() override {
        // The dialog receives the settings' own fields and not copies, so there is nothing to
        // write back here.
        return ShowSpotlightSettings(::Options().Spotlight, ::Options().SpotlightH);
    }

    bool QuickPersonalisation() override {
        RunQuickPersonalization(false);
        return true;
    }

    bool SpotlightNeedsSetUp() override { return (::Options().Spotlight & SpotlightFlag::NotSetUp) != 0; }

    bool CompleteHorizontalLine(std::string& shapeProperties) override {
        // No dialog is shown: the given properties are completed and written back as RTF into the
        // same string. It returns true in every case.
        shapeProperties = NewHorizontalLineProps(shapeProperties).ToRtf();
        return true;
    }

    bool ShowHorizontalLineDialog(model::TDoc&, std::string& shapeProperties, int textWidth) override {
        model::TShapeProps props;
        // The properties arrive as RTF text, are parsed for the dialog and turned back into text
        // after OK. The accepted ones also become the defaults for horizontal lines; on Cancel
        // neither the string nor the defaults change.
        ReadShapePropGroups(shapeProperties, props);
        const bool ok = dialogs::ShowHorizontalLineDialog(props, textWidth);
        if (ok) {
            model::SetDefaultHorizontalLineProps(props);
            shapeProperties = props.ToRtf();
        }
        return ok;
    }

    bool PageSettings(model::TDoc& document, model::PageSetup& setup, int& applyTo) override {
        return ShowPageSettingsDialog(document, setup, applyTo);
    }

    // Opened from the Sections page, the dialog changes only the section it highlights.
    bool ShowColumnsDialog(model::TDoc& document) override {
        // The flag is read from the command manager at the moment of the call, so it has to be
        // still set by the command that opens the dialog.
        const bool sectionOnly = (commands::CommandManager().flags & commands::CommandFlag::SectionFromPanel) != 0;
        return dialogs::ShowColumnsDialog(document, sectionOnly);
    }
    bool ShowTableProperties(model::TDoc& document) override { return dialogs::ShowTablePropertiesDialog(document); }
    bool ShowPictureFormat(model::TDoc& document, const std::vector<model::TShape*>& shapes,
                           std::vector<model::TShapeProps>& copies) override {
        return dialogs::ShowPictureFormatDialog(shapes, copies, dialogs::LayoutPlacementQuery(document));
    }
    bool EditStyleList(model::TDoc& document, int style) override {
        editing::EditStyleListFormat(document, style);
        return true;
    }
    std::uint32_t ChooseSymbol(std::u16string& font, std::uint32_t code, const std::vector<std::uint32_t>* preset,
                               int mode) override {
        return dialogs::ChooseSymbol(font, code, preset, mode);
    }

    bool ShowApplyTemplateDialog(model::TDoc& document) override { return dialogs::ShowApplyTemplateDialog(document); }

    bool ShowHyperlinkDialog(model::TDoc& document, int command) override {
        return dialogs::ShowHyperlinkDialog(document, command);
    }

    bool ShowGoTo(model::TDoc&) override {
        ShowGoToDialog();
        return true;
    }

    bool ShowGoToKind(model::TDoc&, int kind) override {
        ShowGoToTarget(kind);
        return true;
    }

    bool ShowDropCapDialog(model::TDoc&, const std::u16string& preview, int& position, int& lines, int& distance,
                           std::u16string& font) override {
        // The commands mark a mixed value with the 32-bit kKeep, which does not fit the record's
        // narrower fields: a plain cast of 0x80000000 to a byte or to 16 bits gives 0, a seemingly
        // real value. So kKeep is swapped for the record's own marks on the way in and back on the
        // way out, while 3 lines go in as 3 and come back as 3.
        DropCapRecord record;
        record.position = position == kKeep ? DropCapRecord::kMixedByte : static_cast<std::uint8_t>(position);
        record.lines = lines == kKeep ? DropCapRecord::kMixedByte : static_cast<std::uint8_t>(lines);
        record.distance = distance == kKeep ? DropCapRecord::kMixedDistance : static_cast<std::int16_t>(distance);
        if (!dialogs::ShowDropCapDialog(record, font, preview))
            return false;
        position = record.position == DropCapRecord::kMixedByte ? kKeep : record.position;
        lines = record.lines == DropCapRecord::kMixedByte ? kKeep : record.lines;
        distance = record.distance == DropCapRecord::kMixedDistance ? kKeep : record.distance;
        return true;
    }

    bool ProportionalFontScaling(int& percent) override { return ShowScaleFontDialog(percent); }

    bool PasteSpecial(model::TDoc&, std::uint32_t& format) override { return ShowPasteSpecialDialog(format); }

    bool ChooseDocument(const std::u16string& title, int helpContext, const std::vector<model::TDoc*>& documents,
                        model::TDoc*& chosen) override {
        // The result is stored before it is tested, so after Cancel the caller's pointer is null
        // and not the document it held before.
        chosen = dialogs::ChooseDocument(title, documents, nullptr, helpContext);
        return chosen != nullptr;
    }

    bool InsertTable(model::TDoc& document, const std::u16string& title, bool converting, int& columns, int& rows,
                     char16_t& separator, bool& editDefaultTable) override {
        InsertTableChoice choice;
        // The paragraph texts are gathered only for a conversion; a plain insertion leaves the
        // list empty.
        choice.converting = converting;
        if (converting)
            choice.paragraphs = SelectedParagraphTexts(document);
        choice.columns = columns;
        choice.rows = rows;
        choice.defaultTablePath = files::GetFileFlow().DefaultTablePath();
        // The test for an empty path comes first because a document without a file name would
        // otherwise compare equal to a missing default table path and be taken for the default
        // table.
        choice.editingDefaultTable = !choice.defaultTablePath.empty() && document.fileName == choice.defaultTablePath;
        const bool ok = ShowInsertTableDialog(title, choice);
        // This is handed back before the test for OK, so the caller also learns of the wish to
        // edit the default table when the call returns false. Columns, rows and separator are
        // written only on true.
        editDefaultTable = choice.editDefaultTable;
        if (!ok)
            return false;
        columns = choice.columns;
        rows = choice.rows;
        separator = choice.separator;
        return true;
    }

    bool SplitCells(model::TDoc& document, int& columns, int& rows) override {
        // The dialog gets the selected cells grouped by row, each with the row's cell count, and
        // not the document itself.
        return ShowSplitCellsDialog(SelectedRows(document), columns, rows);
    }
    bool ConvertTableToText(char16_t& separator) override { return ShowTableToTextDialog(separator); }
    bool InsertCells(bool& down) override { return ShowInsertCellsDialog(down); }
    bool DeleteCells(bool& left) override { return ShowDeleteCellsDialog(left); }

    bool ShowTabsDialog(std::int32_t& defaultTab, std::uint16_t& tabTable, std::int32_t select,
                        bool hideDefault) override {
        // The two values travel in one record and are copied back together after OK; Cancel leaves
        // the caller's default tab and tab table as they were.
        TabsDialogRecord record{defaultTab, tabTable};
        if (!dialogs::ShowTabsDialog(record, select, hideDefault))
            return false;
        defaultTab = record.defaultTab;
        tabTable = record.tabTable;
        return true;
    }

    bool ShowBordersDialog(std::uint16_t& borders, std::uint32_t& shading, bool mixed) override {
        return dialogs::ShowBordersDialog(borders, shading, mixed);
    }

    bool ShowParagraphFormatDialog(model::ParFormat& format, int mode, int helpContext) override {
        return dialogs::ShowParagraphFormatDialog(format, mode, helpContext);
    }

    bool ShowFontFormatDialog(model::CharFormat& format, int mode, int helpContext) override {
        return dialogs::ShowFontFormatDialog(format, mode, helpContext);
    }

    void SetFontPreviewText(const std::u16string& text) override { dialogs::FontPreviewText = text; }

    bool ChooseLanguage(std::uint16_t& language, const std::u16string& title, int flags, int helpContext) override {
        // The chooser works with 32-bit ids because its mark for no selection, 0x80000000, does
        // not fit in 16 bits. It returns false for that mark, so it cannot reach the narrowing
        // cast below, where it would turn into 0.
        std::uint32_t id = language;
        if (!dialogs::ChooseLanguage(id, flags, title, helpContext))
            return false;
        language = static_cast<std::uint16_t>(id);
        return true;
    }

    bool ShowInsertSymbol(model::TDoc&) override {
        dialogs::ShowInsertSymbol();
        return true;
    }
    bool ShowSymbolOf(const std::u16string& font, std::uint32_t code) override {
        // The symbol window has to be open before a font and character can be set in it, so it is
        // shown first and then looked up. Without a window the call returns false and nothing is
        // selected.
        dialogs::ShowInsertSymbol();
        if (TInsertSymbolForm* window = dialogs::InsertSymbolWindow()) {
            window->SetFontAndChar(font, code);
            return true;
        }
        return false;
    }

    // The browser at the centre of the main window; the messages are handled here until it
    // closes, so that the caller gets the pick.
    bool BrowseStringList(const std::vector<std::u16string>& list, std::u16string& picked) override {
        // The callback writes the pick into this local variable; -1 stands for no pick yet, since
        // valid indexes start at 0.
        int chosen = -1;
        TBrowseStrListForm* form = BrowseStringListAt(list, {kCentredOnMainWindow, 0}, [&](int index) { chosen = index; });
        // The loop ends on a pick, when the browser is closed or replaced, or when the application
        // terminates. The form pointer is compared with the open browser and not dereferenced,
        // because the form may be gone once it has closed.
        while (form && OpenStringBrowser() == form && chosen < 0 && App && !App->Terminated)
            App->HandleOneMessage();
        // Covers closing without a pick and an index outside the list, so the access below stays
        // within bounds. With 3 strings, 0 to 2 are accepted.
        if (chosen < 0 || chosen >= static_cast<int>(list.size()))
            return false;
        picked = list[static_cast<std::size_t>(chosen)];
        return true;
    }
};

// Owns the port; the command side gets a plain pointer to it. It must therefore outlive the
// installation, which is what the order in FreeDialogs ensures.
std::unique_ptr<TDialogsPort> port;

// The dialogs the Sections page opens on its highlighted section.
class TSectionDialogs : public panels::SectionDialogs {
public:
    bool PageSettings(model::TDoc& document, model::PageSetup& setup, int page, int& applyTo) override {
        // The page to open on goes through a shared variable, so it is set before the call. The
        // final true is what separates this call from the page settings command, which leaves that
        // argument at its default.
        PageSettingsLastPage = page;
        return ShowPageSettingsDialog(document, setup, applyTo, true);
    }

    bool LineNumbers(model::TDoc&, model::PageSetup& setup) override { return ShowLineNumbersDialog(setup); }

    // The settings of one section, applied to it as one undo step.
    int NoteOptions(model::TDoc& document, int section, int kind) override {
        // The section index comes from the panel and is checked against the document's current
        // count; one that is out of range ends as Cancel, without a dialog.
        model::TSection* target = section >= 0 && section < document.SectionCount() ? document.Section(section) : nullptr;
        if (!target)
            return NoteDialogResult::Cancel;
        // The dialog edits the copies in this record and not the section, so every result but
        // Apply leaves the section's settings untouched.
        model::SectionFormattingRecord record;
        record.kind = model::SectionFormatting::Notes;
        record.footnotes = target->footnotes;
        record.endnotes = target->endnotes;
        InsertNoteOptions options;
        // Kinds other than 2 are treated as 1, so the dialog starts with one of these two values.
        options.kind = static_cast<std::uint8_t>(kind == 2 ? 2 : 1);
        options.footnoteNumberFormat = document.footnoteReferenceFormat;
        options.endnoteNumberFormat = document.endnoteReferenceFormat;
        int applyTo = model::ApplyTo::ThisSection;
        const int result = ShowNoteDialog(document, record.footnotes, record.endnotes, applyTo,
                                          NoteDialogMode::Section, options);
        if (result != NoteDialogResult::Apply)
            return result;
        ApplyNoteNumberFormats(document, options.footnoteNumberFormat, options.endnoteNumberFormat);
        // The formatting call finds its section through a range, so an empty range at the
        // section's first paragraph is built for it. That ties the change to the highlighted
        // section, wherever the user's own selection may be.
        model::DocRange range{};
        model::MakeCollapsedRange(target->firstParagraph, 0, range);
        document.ApplySectionFormatting(model::ApplyTo::ThisSection, &range, record);
        return result;
    }
};

// Owns the object behind the Sections page's plain pointer, under the same rule as the command
// port: withdraw the pointer first, then destroy.
std::unique_ptr<TSectionDialogs> sectionDialogs;

// The Font, Paragraph and Language dialogs on the Find/Replace window's conditions: every value
// may stay unasked, and the language list offers "no proofing" too.
const proofing::FindConditionDialogs kFindConditionDialogs = {
    [](model::CharFormat& format, int flags) { return ShowFontFormatDialog(format, flags, 9000); },
    [](model::ParFormat& format) { return ShowParagraphFormatDialog(format, 1, 10000); },
    [](std::uint32_t& language, const std::u16string& caption) { return ChooseLanguage(language, 1 | 2, caption, 0); },
};

}  // namespace

// Installs the hooks at start-up; FreeDialogs is its counterpart and has to undo whatever hook is
// added here. The two control registrations come first, before a port is installed through which a
// dialog could be asked for.
void InstallDialogs() {
    RegisterColorPalControls();
    RegisterGUIColorControls();
    SetToolWindowsUpdater(&UpdateGoToWindow);
    AddToolWindowHider(&HideInsertSymbol);
    AddToolWindowHider(&HideGoToWindow);
    proofing::SetSavedSearchesEditor(&ShowEditSavedSearchesDialog);
    proofing::SetFindStyleChooser(&ShowStyleNameDialog);
    proofing::SetFindConditionDialogs(kFindConditionDialogs);
    // The object is created before its address is given out. Calling this a second time would
    // destroy the first port while the command side still points at it, until the next line
    // replaces the pointer.
    port = std::make_unique<TDialogsPort>();
    commands::InstallDialogsPort(port.get());
    commands::InstallToolbarColorBoxes(&toolbarColorBoxes);
    sectionDialogs = std::make_unique<TSectionDialogs>();
    panels::SetSectionDialogs(sectionDialogs.get());
    // The Options dialog's "Text Cursor Options..." edits the working copy's cursor settings.
    SetCaretOptionsRunner([](TOptions& options) { return ShowCaretOptionsDialog(options); });
    commands::SetColorPaletteShow(&ShowToolbarColorPalette);
    // The shell's start of the personalisation passes true, while the command's own start through
    // the port passes false.
    SetShellDialogRoutines({[] { RunQuickPersonalization(true); }});
}

// Takes back the hooks and then frees what they led to. The hiders and the updater go before the
// Go To and symbol windows are freed, so that they are not called for windows that no longer
// exist.
void FreeDialogs() {
    SetToolWindowsUpdater(nullptr);
    RemoveToolWindowHider(&HideInsertSymbol);
    RemoveToolWindowHider(&HideGoToWindow);
    proofing::SetSavedSearchesEditor(nullptr);
    proofing::SetFindStyleChooser(nullptr);
    proofing::SetFindConditionDialogs({});
    FreeGoToWindow();
    FreeInsertSymbol();
    // Null is installed before port.reset(), because the command side holds a plain pointer that
    // would otherwise dangle. The section dialogs follow the same two steps below.
    commands::InstallDialogsPort(nullptr);
    commands::InstallToolbarColorBoxes(nullptr);
    port.reset();
    panels::SetSectionDialogs(nullptr);
    sectionDialogs.reset();
    SetCaretOptionsRunner(nullptr);
    commands::SetColorPaletteShow(nullptr);
    SetShellDialogRoutines({});
    FreeToolbarColorPalette();
}

bool EditWordList(const std::u16string& caption, const std::u16string& label, TStrings& words) {
    // The remaining options keep the defaults of StringListEdit, so no validator is set here. The
    // list is edited through the reference and the return value is the editor's own.
    StringListEdit edit;
    edit.caption = caption;
    edit.label = label;
    return EditStringList(words, edit);
}

bool EditExplainedWordList(const std::u16string& caption, const std::u16string& label, TStrings& words,
                           const proofing::OverusedListRules& rules) {
    StringListEdit edit;
    edit.caption = caption;
    edit.label = label;
    // The rules supply both the text shown to the user and the test applied to an entry, so the
    // explanation and the check come from the same source.
    edit.explanation = rules.explanation;
    edit.itemValidator = rules.accepts;
    return EditStringList(words, edit);
}

bool EditDictionaryWords(const std::u16string& caption, const std::u16string& label, TStrings& words,
                         const std::u16string& preset) {
    // The preset goes through a shared variable that must be set before the editor opens;
    // EditWordList has no parameter for it.
    StrListEditInitialText = preset;
    return EditWordList(caption, label, words);
}

}  // namespace dialogs
