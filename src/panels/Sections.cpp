/*
 * Fills the side panel that lists a document's sections and shows a linked summary of the selected
 * one, and carries out what the links ask for. BuildSectionsPage chooses the row and has
 * BuildSectionSummary write the markup; a click goes through LinkClick to SectionLinkAction, which
 * acts on the document and requests a refresh. The two halves meet only in the link tags, so the
 * writers, the cursors, the hints and the actions must agree on the same numbers. The remembered
 * section, list position and scroll belong to each document's SidePanelView, while the expanded
 * categories sit in the program's options and are shared by the documents.
 */
#include "panels/Sections.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "commands/MenuResources.h"
#include "docwindow/ActiveDocument.h"
#include "framework/App.h"
#include "docwindow/DocForm.h"
#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/Paste.h"
#include "editing/sections/HeaderFooterStories.h"
#include "editing/sections/PageSettings.h"
#include "editing/sections/SectionNoteEditing.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "framework/forms/Hints.h"
#include "framework/controls/HyperBox.h"
#include "framework/Menus.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/base/Units.h"
#include "framework/base/Utils.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/NumberStyles.h"
#include "model/Section.h"
#include "panels/PanelPages.h"
#include "shell/documents/DocDisp.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "shell/folders/FilePreview.h"

const TClass panels::TSectionPanelClass{"TSectionPanel", &TCustomControlClass, nullptr};
const TClass panels::TSectionListBoxClass{"TSectionListBox", &TListBoxClass, nullptr};

namespace panels {

namespace {

using model::TDoc;
using model::TSection;

// The position in this table is at once the category's link tag, its bit in the expanded mask and
// its case in BuildSectionSummary, so reordering the names means changing all three.
constexpr const char* kCategoryNames[kSectionCategoryCount] = {
    "Breaks", "Page Settings", "Column Settings", "Page Numbering", "Line Numbers", "Headers/Footers",
    "Footnotes/Endnotes",
};
// Indexed by a section's breakKind; BreakName clamps larger values to the last entry.
constexpr const char* kBreakNames[] = {"continuous section break", "next page section break",
                                       "even page section break", "odd page section break"};
// Header and footer kinds in the order the summary lists them.
constexpr int kKindOrder[] = {1, 3, 0, 2, 4, 5};
// This table and the four after it are indexed by header/footer kind: 0 even header, 1 odd header,
// 2 even footer, 3 odd footer, 4 first-page header, 5 first-page footer. That is the index of
// TSection::headerFooter too, not the display order of kKindOrder.
constexpr const char* kOwnTexts[] = {"Even Page header. %s or %s", "Odd Page header. %s or %s",
                                     "Even Page footer. %s or %s", "Odd Page footer. %s or %s",
                                     "First Page header. %s or %s", "First Page footer. %s or %s"};
constexpr const char* kBlankTexts[] = {"Blank Even Page header. %s or %s", "Blank Odd Page header. %s or %s",
                                       "Blank Even Page footer. %s or %s", "Blank Odd Page footer. %s or %s",
                                       "Blank First Page header. %s or %s", "Blank First Page footer. %s or %s"};
constexpr const char* kNoOwnTexts[] = {"No own Even Page header. %s", "No own Odd Page header. %s",
                                       "No own Even Page footer. %s", "No own Odd Page footer. %s",
                                       "No own First Page header. %s", "No own First Page footer. %s"};
constexpr const char* kCreateOwnTexts[] = {
    "Create own Even Page header for Section %d", "Create own Odd Page header for Section %d",
    "Create own Even Page footer for Section %d", "Create own Odd Page footer for Section %d",
    "Create own First Page header for Section %d", "Create own First Page footer for Section %d"};
// The arguments are, in order, the section number twice, a link to the section whose story is in
// use, and a link that creates an own one. The patterns go to printf unchecked, so a changed text
// must keep this order and these types.
constexpr const char* kNotDefinedTexts[] = {
    "Section %d has no defined individual Even Page header. The Even pages of Section %d are currently using the "
    "Even Page header of %s. %s.",
    "Section %d has no defined individual Odd Page header. The Odd pages of Section %d are currently using the Odd "
    "Page header of %s. %s.",
    "Section %d has no defined individual Even Page footer. The Even pages of Section %d are currently using the "
    "Even Page footer of %s. %s.",
    "Section %d has no defined individual Odd Page footer. The Odd pages of Section %d are currently using the Odd "
    "Page footer of %s. %s.",
    "Section %d has no defined individual First Page header. The First page of Section %d is currently using the "
    "First Page header of %s. %s.",
    "Section %d has no defined individual First Page footer. The First page of Section %d is currently using the "
    "First Page footer of %s. %s."};
// The literal is split because a hex escape takes in as many hex digits as follow: joined up, the
// E of Edit would become part of the escape.
const char* const kViewEdit = "View\xC2\xA0/\xC2\xA0" "Edit";

// The pointer starts at the built-in dialogs and SetSectionDialogs turns null back into them, so
// the code below uses it without a null test.
SectionDialogs defaultDialogs;
SectionDialogs* dialogs = &defaultDialogs;

// printf into a string; the texts hold only %s, %d and %g.
template <typename... Args>
std::string Format(const char* pattern, Args... args) {
    // The first call only measures. The second may write one byte more than the string's size
    // because the terminator lands on the string's own closing null. A formatting error gives a
    // negative size, which becomes an empty string.
    const int size = std::snprintf(nullptr, 0, pattern, args...);
    std::string out(static_cast<std::size_t>(std::max(0, size)), '\0');
    std::snprintf(out.data(), out.size() + 1, pattern, args...);
    return out;
}

// Produces the link marker, the tag in decimal between the id marks, the visible text and the link
// marker again. The tag comes back as the link's Id when it is clicked.
std::string Link(int tag, const std::string& text) {
    return std::string{char(hyper::Link), char(hyper::IdStart)} + std::to_string(tag) + char(hyper::IdEnd) + text +
           char(hyper::Link);
}
// The box is a link whose whole text is one glyph; the label that callers append lies outside it
// and does not react to clicks.
std::string CheckBox(int tag, bool checked) {
    return Link(tag, std::string(1, char(checked ? hyper::Checked : hyper::Unchecked))) + " ";
}
std::string SectionLink(int index) { return Link(kSectionLinkBase + index, Format("Section %d", index + 1)); }
std::string Capitalised(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}
// A section's breakKind describes the break at its end, so the break in front of a section is
// asked of the section before it.
std::string BreakName(const TSection& section) {
    return kBreakNames[std::min<int>(section.format.breakKind, 3)];
}
// The conversion yields hundredths of the current unit and %g drops trailing zeros: 250 is shown
// as 2.5 and 100 as 1.
std::string Measure(int twips) { return Format("%g", TwipsToUnitHundredths(twips) / 100.0); }
const char* HeaderWord(int kind) { return kind == 2 || kind == 3 || kind == 5 ? "footer" : "header"; }
std::string U8(const std::u16string& text) { return WideToUtf8(text); }

// A header or footer holding one empty paragraph. Its story is read from the text itself: the
// object index may not be current right after the story changed.
bool IsBlankObject(TDoc& document, std::uint32_t object) {
    // A length of 1 still counts as empty, which matches the other code here that takes the end of
    // a story's text as its length less one. A zero object or one without a story is not blank but
    // absent, and gives false.
    int first = 0, last = 0;
    if (!object || !document.GetHeaderFooterRange(object, first, last))
        return false;
    return first == last && document.ParLength(first) <= 1;
}

// The first page, in page order, that shows the object as its header or footer; -1 for none.
int FirstPageShowing(TDoc& document, std::uint32_t object) {
    // The test of object inside the loop condition keeps a zero id from matching a page whose
    // header or footer id is also zero. The answer covers only the pages laid out so far, so
    // callers need complete pagination before they trust a -1.
    std::uint32_t header = 0, footer = 0;
    for (int page = 0; object && page < document.pages.Count(); ++page)
        if (document.GetPageHeaderFooter(page, header, footer) && (header == object || footer == object))
            return page;
    return -1;
}

// True when the section starts after a continuous break, which is recorded in the section before
// it. The first section has none before it and gives false.
bool PreviousBreakContinuous(TDoc& document, int index) {
    return index > 0 && document.Section(index - 1)->format.breakKind == model::SectionBreakKind::Continuous;
}

// The first header written gets a plain line break and later ones a rule above them, judged by
// whether the text is still empty. The marker and the name are two links with the same tag, so
// either one toggles the category.
void AppendCategoryHeader(std::string& text, int category, bool expanded) {
    text += text.empty() ? "\r" : std::string("\r\r") + char(hyper::Rule) + "\r";
    text += Link(category, std::string(1, char(expanded ? hyper::Expand : hyper::Collapse)));
    text += char(hyper::Bold);
    text += Link(category, kCategoryNames[category]);
    if (expanded)
        text += ":";
    text += char(hyper::Bold);
}

// Link 7 stands for the break before the section and link 8 for the one after it. The first
// section has no line for the former and the last none for the latter, so a document with one
// section would get no text here.
void AppendBreaks(std::string& text, TDoc& document, int i) {
    const int n = i + 1;
    const int last = document.SectionCount() - 1;
    if (i > 0) {
        const TSection& previous = *document.Section(i - 1);
        text += "\r" + Format("%s before.", Link(7, Capitalised(BreakName(previous))).c_str());
        if (previous.bottomFootnotesMark)
            text += "\r\r" + Format("\fNote:\f %s includes bottom-aligned footnotes on its last page. To avoid mixing "
                                    "footnotes from different sections on the same page, Section %d will start on a "
                                    "new page despite the fact that a continuous section break precedes it.",
                                    SectionLink(i - 1).c_str(), n);
    }
    if (i < last) {
        const TSection& section = *document.Section(i);
        text += "\r" + Format("%s after.", Link(8, Capitalised(BreakName(section))).c_str());
        if (section.bottomFootnotesMark)
            text += "\r\r" + Format("\fNote:\f Section %d includes bottom-aligned footnotes on its last page. To avoid "
                                    "mixing footnotes from different sections on the same page, %s will start on a "
                                    "new page despite the fact that a continuous section break precedes it.",
                                    n, SectionLink(i + 1).c_str());
    }
}

void AppendPageSettings(std::string& text, TDoc& document, int i) {
    const TSection& section = *document.Section(i);
    const model::PageSetup& p = section.pageSetup;
    const std::string unit(GetUnitSuffix());
    // The size is looked up from width and height; when no known paper matches, the dimensions
    // themselves are printed in the current unit.
    const int row = FindPaperSize(p.pageWidth, p.pageHeight);
    const std::string paper = row == kCustomPaperSize
                                  ? Format("custom, %g x %g%s", TwipsToUnitHundredths(p.pageWidth) / 100.0,
                                           TwipsToUnitHundredths(p.pageHeight) / 100.0, unit.c_str())
                                  : PaperSizeName(row, p.orientation == 1);
    text += "\r" + Format("Paper format: %s, %s. %s", paper.c_str(),
                          p.orientation == 1 ? "landscape orientation" : "portrait orientation",
                          Link(10, "Change...").c_str());
    const char* u = unit.c_str();
    text += "\r\r" + Format("Margins: left %s%s, top %s%s, right %s%s, bottom %s%s, header %s%s, footer %s%s. %s",
                            Measure(p.leftMargin).c_str(), u, Measure(p.topMargin).c_str(), u,
                            Measure(p.rightMargin).c_str(), u, Measure(p.bottomMargin).c_str(), u,
                            Measure(p.headerDistance).c_str(), u, Measure(p.footerDistance).c_str(), u,
                            Link(11, "Change...").c_str());
    // After a continuous break the pages can be governed by another section's setup, so the note
    // names the section that the document reports for this one's first paragraph. If it reports
    // none, the section itself is named.
    if (PreviousBreakContinuous(document, i)) {
        const TSection* governing = document.GetPageSetupSection(section.firstParagraph);
        const int e = governing ? governing->index : i;
        const int n = i + 1;
        const std::string previous = SectionLink(i - 1);
        text += "\r\r" + Format("\fNote:\f The above settings are those of Section %d. Even so, the pages of Section %d "
                                "currently display with the margins and page format of %s. This is because Section %d "
                                "is separated from %s by \fcontinuous\f section break(s). If you want the Section %d "
                                "pages to display with their own individual settings, you need to change the type of "
                                "section break separating Section %d from %s.\r%s",
                                n, n, SectionLink(e).c_str(), n, previous.c_str(), n, n, previous.c_str(),
                                Link(7, "Click here to change break type.").c_str());
    }
    text += "\r\r" + CheckBox(12, p.mirrorMargins) + "Mirror margins in all the document sections";
}

void AppendColumns(std::string& text, const TSection& section) {
    const model::SectionFormat& f = section.format;
    text += "\r";
    // A count of 0 is shown as one column, just like 1.
    if (f.columnCount <= 1)
        text += Format("1 column. %s", Link(9, "Change...").c_str());
    else
        text += Format("%d columns; %s%s. %s", f.columnCount,
                       f.equalWidths ? "equal column width" : "columns can have different widths",
                       f.lineBetween ? "; line between columns" : "", Link(9, "Change...").c_str());
}

// Shows the first five numbers in the section's format, so plain digits would read 1, 2, 3, 4, 5,
// ... A start value of -1 means that numbering continues from the section before; other values are
// shown in the same format.
void AppendPageNumbering(std::string& text, const TSection& section) {
    std::string numbers;
    for (int n = 1; n <= 5; ++n)
        numbers += U8(model::FormatListNumber(n, section.pageNumberFormat)) + ", ";
    numbers += "...";
    const std::string start =
        section.pageNumberStart == -1
            ? std::string("numbering continues from previous section")
            : Format("numbering starts at %s",
                     U8(model::FormatListNumber(section.pageNumberStart, section.pageNumberFormat)).c_str());
    text += "\r" + Format("Default number format: %s; %s. %s", numbers.c_str(), start.c_str(),
                          Link(16, "Change...").c_str());
}

void AppendLineNumbers(std::string& text, const TSection& section) {
    const model::PageSetup& p = section.pageSetup;
    // An interval of 0 is how a section says it has no line numbers; the remaining fields are then
    // not shown.
    if (p.lineNumberInterval == 0) {
        text += "\rNo line numbers. ";
    } else {
        static constexpr const char* kRestart[] = {"restart numbering each page", "restart numbering each section",
                                                   "continuous numbering"};
        // A distance of 0 is the automatic distance, not a zero gap.
        const std::string distance = p.lineNumberDistance == 0 ? "Auto" : FormatTwipsInUnit(p.lineNumberDistance);
        text += Format("\rStart at: %d; distance from text: %s; count by: %d; %s. ", p.firstLineNumber,
                       distance.c_str(), p.lineNumberInterval, kRestart[std::min<int>(p.lineNumberRestart, 2)]);
    }
    text += Link(17, "Change...");
}

void AppendHeadersFooters(std::string& text, TDoc& document, int i) {
    const TSection& section = *document.Section(i);
    const int n = i + 1;
    // After a continuous break the section's own stories are not shown on pages, so they are
    // listed only for viewing or deleting. Creation links and the first-page check box are left
    // out in this branch.
    if (PreviousBreakContinuous(document, i)) {
        text += Format("\rThe document pages of Section %d use headers and footers of previous section because "
                       "Section %d is separated from previous section by a \fContinuous\f Section Break.",
                       n, n);
        const bool own = std::any_of(std::begin(kKindOrder), std::end(kKindOrder),
                                     [&](int k) { return section.headerFooter[k] != 0; });
        if (own) {
            text += Format(" But Section %d still has its own headers/footers that aren't used by any of the document "
                           "pages:\r",
                           n);
            for (int k : kKindOrder)
                if (section.headerFooter[k]) {
                    // Each kind owns four consecutive tags from 18: create, view, create own copy,
                    // delete. Kind 3, the odd footer, starts at 18 + 4 * 3 = 30, so its view link
                    // is 31 and its delete link 33. Hints and clicks undo the same sum by dividing
                    // by 4.
                    const int s = 18 + 4 * k;
                    text += "\r" + Format(kOwnTexts[k], Link(s + 1, "View").c_str(), Link(s + 3, "Delete").c_str());
                }
        }
    } else {
        bool first = true;
        for (int k : kKindOrder) {
            const int s = 18 + 4 * k;
            if (!first)
                text += "\r";
            first = false;
            text += "\r";
            const std::uint32_t object = section.headerFooter[k];
            if (object) {
                if (IsBlankObject(document, object)) {
                    // A blank story in the first section is reported as not there, because
                    // CreateHeaderFooter fills that section's missing stories on its own account.
                    // In a later section a blank story is a deliberate one that hides the
                    // inherited story, so it can be viewed and deleted.
                    if (i == 0)
                        text += Format(kNoOwnTexts[k], Link(s, "Create").c_str());
                    else
                        text += Format(kBlankTexts[k], Link(s + 1, kViewEdit).c_str(), Link(s + 3, "Delete").c_str());
                } else {
                    text += Format(kOwnTexts[k], Link(s + 1, kViewEdit).c_str(), Link(s + 3, "Delete").c_str());
                    // Known only once the whole document is laid out as pages.
                    if (document.viewMode == 0 && document.PaginatedToEnd() && FirstPageShowing(document, object) < 0)
                        text += "\r" + std::string(1, char(hyper::Grey)) +
                                Format("\fNote:\f currently, none of the document pages use this %s.", HeaderWord(k)) +
                                char(hyper::Grey);
                }
                continue;
            }
            // The nearest earlier section with an object of this kind.
            int found = -1;
            // The search goes backwards because a section without its own story uses the one of
            // the closest section before it, the same rule InheritedObject follows when a copy is
            // made.
            for (int j = i - 1; j >= 0; --j)
                if (document.Section(j)->headerFooter[k]) {
                    found = j;
                    break;
                }
            // Inheriting the first section's blank story is the same as having none, so the text
            // offers Create instead of naming a source. A blank story found in a later section is
            // still named.
            if (found == 0 && IsBlankObject(document, document.Section(0)->headerFooter[k]))
                found = -1;
            if (found < 0)
                text += Format(kNoOwnTexts[k], Link(s, "Create").c_str());
            else
                text += Format(kNotDefinedTexts[k], n, n, SectionLink(found).c_str(),
                               Link(s + 2, Format(kCreateOwnTexts[k], n)).c_str());
        }
        text += "\r\r" + CheckBox(42, section.pageSetup.firstPage) +
                Format("Different header and footer on the first page of Section %d", n);
    }
    // This check box stands outside both branches, so it also appears for a section that follows a
    // continuous break.
    text += "\r\r" + CheckBox(43, section.pageSetup.oddAndEven) +
            "Different headers/footers on odd and even pages in all the document sections";
}

void AppendNotes(std::string& text, TDoc& document, const TSection& section) {
    // Four sample numbers are enough to tell the note formats apart by eye; they go through the
    // note formatter, not the one used for page and list numbers.
    auto numbers = [](int format) {
        std::string out;
        for (int n = 1; n <= 4; ++n)
            out += U8(model::FormatNoteNumber(n, format)) + ", ";
        return out + "...";
    };
    const model::NoteSettings& f = section.footnotes;
    static constexpr const char* kFootRestart[] = {"numbering continues from previous section",
                                                   "numbering restarts with each new section",
                                                   "numbering restarts on each new page"};
    // A restart value above 2 is shown as the last choice, which keeps the table index in range.
    text += "\r" + Format("Footnote location: %s; number format: %s; footnote numbering starts at: %s; %s. %s",
                          f.position == 1 ? "bottom of page" : "below text", numbers(f.numberFormat).c_str(),
                          U8(model::FormatNoteNumber(f.startNumber, f.numberFormat)).c_str(),
                          kFootRestart[std::min<int>(f.restart, 2)], Link(44, "Change...").c_str());
    const model::NoteSettings& e = section.endnotes;
    text += "\r\r" + Format("Endnote location: %s; number format: %s; endnote numbering starts at: %s; %s. %s",
                            e.position == 3 ? "end of document" : "end of section", numbers(e.numberFormat).c_str(),
                            U8(model::FormatNoteNumber(e.startNumber, e.numberFormat)).c_str(),
                            e.restart == 1 ? "numbering restarts with each new section"
                                           : "numbering continues from previous section",
                            Link(45, "Change...").c_str());
    text += "\r\r" + CheckBox(13, section.pageSetup.noEndnotesHere) + "Suppress endnotes";
    // The separators belong to the document and not to the section: bit 0 is for footnotes and bit
    // 1 for endnotes, the same bits that links 14 and 15 flip.
    text += "\r\r" + CheckBox(14, document.noteSeparators & 1) + "Footnote separators in all the document sections";
    text += "\r\r" + CheckBox(15, document.noteSeparators & 2) + "Endnote separators in all the document sections";
}

// Compares addresses only and never reads through the pointer, so it can be asked about a
// remembered section that may have been removed since. It takes an untyped pointer for the same
// reason: the list and the view store theirs that way.
int SectionIndexOf(TDoc& document, const void* section) {
    for (int i = 0; i < document.SectionCount(); ++i)
        if (document.Section(i) == section)
            return i;
    return -1;
}

// Runs from the start of the section's first paragraph to the full length of its last one.
// Paragraph numbers must be current, so RebuildSectionRanges has to have run since the last
// structural change.
model::DocRange WholeSection(TDoc& document, const TSection& section) {
    model::DocRange range{};
    const model::TPar* last = document.Paragraph(section.lastParagraph);
    model::MakeDocRange(section.firstParagraph, 0, section.lastParagraph, last ? last->Length() : 0, range);
    return range;
}

// One undoable step of the "sections" kind giving the section a changed page setup.
void ChangeSectionSetup(TDoc& document, const TSection& section, const model::PageSetup& setup) {
    editing::ChangePageSettingsArguments arguments;
    arguments.settings = setup;
    arguments.range = WholeSection(document, section);
    // The override is set for this one operation and taken back at once; left in place, later
    // edits would be recorded as section formatting too.
    document.operationKindOverride = static_cast<std::uint8_t>(editing::OperationKind::FormatSections);
    document.PerformOperation(editing::EditAction::ChangePageSettings, &arguments);
    document.operationKindOverride = editing::kNoKindOverride;
}

// While it lives, the section dialogs offer only "This section" as the sections they apply to.
class SectionScope {
public:
    // The destructor clears the flag and does not restore an earlier state, so two of these must
    // not be nested: the inner one would end the outer one's effect.
    explicit SectionScope(commands::TCommandManager& manager) : manager_(manager) {
        manager_.flags |= commands::CommandFlag::SectionFromPanel;
    }
    ~SectionScope() { manager_.flags &= ~commands::CommandFlag::SectionFromPanel; }
    SectionScope(const SectionScope&) = delete;
    SectionScope& operator=(const SectionScope&) = delete;

private:
    commands::TCommandManager& manager_;
};

void PopUpBreakMenu(TSectionPanel& panel, int tag) {
    TPopupMenu menu(nullptr);
    commands::LoadMenuFromResource(&menu, "SECTBREAK");
    if (menu.Items()->GetCount() == 0)
        return;
    commands::CommandManager().PrepareMenu(&menu);
    commands::CommandManager().UpdateMenu(&menu);
    // The menu opens at the clicked link; when the link cannot be located in the summary, the
    // panel's top left corner is used.
    POINT at{0, 0};
    if (panel.Summary && panel.Summary->LinkPoint(tag, at))
        at = panel.Summary->ClientToScreenPoint(at);
    else
        at = panel.ClientToScreenPoint({0, 0});
    menu.Popup(at.x, at.y);
}


// ---- Header and footer links

constexpr std::uint16_t kYesNo = 1 | 2;
// The answer a question must return for the action to go ahead; every other answer is taken as a
// refusal.
constexpr int kSectionsYes = 6;

// Leaves header/footer editing through its command; directly where the command is missing.
void LeaveHeaderFooterEditing(TDoc& document) {
    if (!document.IsEditingHeaderFooter())
        return;
    commands::CommandManager().ExecuteCommand(7200);
    // The state is tested again because the command may not have done anything; only then is the
    // mode switched directly.
    if (document.IsEditingHeaderFooter())
        document.ToggleHeaderFooterMode(0, -1, nullptr);
}

// Runs body as one undoable step of the sections kind; the cursor and the selection stay.
template <typename Body>
void SectionsStep(TDoc& document, Body body) {
    // The guard object ends the edit on both ways out, the early return included. It is declared
    // before the operation, so the operation is destroyed first and EndEdit runs last.
    TDoc::BeginEdit(&document);
    struct End {
        ~End() { TDoc::EndEdit(); }
    } end;
    auto operation = std::make_unique<editing::TOperation>(document, editing::OperationKind::FormatSections);
    // Taken before body runs, since body may move the cursor; it is handed to the post actions so
    // that the cursor returns to where it was.
    const model::DocPosition cursor = document.cursor;
    body();
    document.EndOperation();
    // When body recorded nothing, the operation is dropped here and no empty step reaches the undo
    // history.
    if (operation->Count() == 0)
        return;
    document.GetPostActions().cursor = cursor;
    document.ApplyPostActions();
    document.CommitOperation(operation.release());
}

// The nearest earlier section's object of the kind, 0 for none.
std::uint32_t InheritedObject(TDoc& document, int index, int kind) {
    // Looks from the section just before index towards the first and stops at the first nonzero
    // id, so for index 0 there is nothing to inherit.
    for (int j = index - 1; j >= 0; --j)
        if (const std::uint32_t object = document.Section(j)->headerFooter[kind])
            return object;
    return 0;
}

// A story of the section's own for the kind (a copy of the inherited one with copy), and the
// first section's missing stories, as one step. The new object, 0 when nothing was made.
std::uint32_t CreateHeaderFooter(TDoc& document, int index, int kind, bool copy) {
    // Passing 0 as the source asks for a new story instead of a copy, which is also what happens
    // when a copy is wanted but no earlier section has one.
    std::uint32_t created = 0;
    const std::uint32_t from = copy ? InheritedObject(document, index, kind) : 0;
    SectionsStep(document, [&] {
        created = editing::CreateOwnHeaderFooter(document, index, kind, from);
        if (!created)
            return;
        // Runs inside the same step, so one undo removes both the new story and those added to the
        // first section. It is skipped when the wanted story could not be made.
        std::vector<int> missing = editing::MissingHeaderFooterSlots(*document.Section(0));
        if (!missing.empty())
            (new editing::TCreateHeaderFootersOperation(0, std::move(missing)))->Execute(document);
    });
    return created;
}

void DeleteHeaderFooter(TDoc& document, TSection& section, int kind) {
    const std::uint32_t object = section.headerFooter[kind];
    int first = 0, last = 0;
    if (!object)
        return;
    // The range is read before the step, while the section still links to the story, since the
    // step below cuts that link first.
    const bool found = document.GetHeaderFooterRange(object, first, last);
    SectionsStep(document, [&] {
        std::uint32_t links[model::HeaderSlot::Count];
        std::copy(std::begin(section.headerFooter), std::end(section.headerFooter), std::begin(links));
        // Only the deleted kind is cleared; the other five links are passed on unchanged because
        // the whole array is replaced at once.
        links[kind] = 0;
        editing::ChangeSectionHeaderLinks(document, &section, links);
        const model::DocRange text{{first, 0, 0, 0}, {last, std::max(0, document.ParLength(last) - 1), 0, 0}};
        // The end offset is the last paragraph's length less one, so its final mark stays. For a
        // blank story of one paragraph with length 1 the end is 0 and equals the start, and there
        // is nothing to delete.
        if (found && (text.start.paragraph != text.end.paragraph || text.end.offset > 0))
            editing::DeleteText(document, text, 0);
    });
}

// One of the toggles of the section's page setup as one step (tags 12, 13, 42, 43).
void ToggleSetupFlag(TDoc& document, TSection& section, int tag);

void PreviewHeaderFooter(TDoc& document, const TSection& section, std::uint32_t object) {
    if (std::unique_ptr<TDoc> preview = HeaderFooterPreviewDocument(document, section, object))
        ShowDocumentPreview(*preview);
}

// Carries out one of a kind's four links: 0 creates, 1 views, 2 creates a copy of the inherited
// story, 3 deletes. Apart from deletion they share one path: make sure a story exists, find a page
// that shows it, and open it there. What happens without such a page differs by action.
void HeaderFooterAction(TDoc& document, int index, int kind, int action) {
    TSection& section = *document.Section(index);
    const int n = index + 1;
    const char* word = HeaderWord(kind);
    if (document.viewMode != 0)
        document.SetViewMode(0);
    if (action == 3) {
        LeaveHeaderFooterEditing(document);
        DeleteHeaderFooter(document, section, kind);
        return;
    }
    // Pages show a first-page story only when the section has the option on. Agreeing turns it on
    // through ToggleSetupFlag, which is an undoable step separate from the creation that follows;
    // refusing leaves the document's content as it was.
    if (action == 0 && (kind == 4 || kind == 5) && !section.pageSetup.firstPage) {
        if (ShowMessageBox(Format("You need to activate \"Different header and footer on the first page of Section "
                                  "%d\" before a First Page %s can be created.\r\rWould you like Quillora to "
                                  "activate this option for you?",
                                  n, word),
                           3, kYesNo) != kSectionsYes)
            return;
        ToggleSetupFlag(document, section, 42);
    }
    // Only the even kinds depend on this option; odd stories are created without asking.
    if (action == 0 && (kind == 0 || kind == 2) && !section.pageSetup.oddAndEven) {
        if (ShowMessageBox("You need to activate \"All the document sections have different headers/footers on odd "
                           "and even pages\" before specific headers or footers can be created for odd or even "
                           "pages.\r\rWould you like Quillora to activate this option for you?",
                           3, kYesNo) != kSectionsYes)
            return;
        ToggleSetupFlag(document, section, 43);
    }
    std::uint32_t object = section.headerFooter[kind];
    // If the story is already being edited, showing the caret is enough. The test must come before
    // editing is left, because afterwards editedHeaderFooter would no longer match.
    if (action == 1 && object && document.editedHeaderFooter == object) {
        document.ScrollToCaret(2);
        return;
    }
    LeaveHeaderFooterEditing(document);
    bool created = false;
    // An existing story is not replaced: Create on the first section's blank story goes straight
    // on to open it. The created flag remembers whether there is a step to take back later.
    if ((action == 0 || action == 2) && !object) {
        object = CreateHeaderFooter(document, index, kind, action == 2);
        created = object != 0;
    }
    if (!object)
        return;
    // The search below reads laid-out pages only, so without this a story first used near the end
    // could be taken for an unused one.
    document.CompletePagination();
    if (const int page = FirstPageShowing(document, object); page >= 0) {
        if (commands::Shell().Installed() && commands::Shell().Option(commands::CommandOption::HideWhiteSpace))
            commands::CommandManager().ExecuteCommand(8110);
        document.ToggleHeaderFooterMode(object, page, nullptr);
        return;
    }
    // Without a page to show it, Create takes back the story it has just made, the redo entry
    // included, and explains why. A story that existed before is left alone.
    if (action == 0) {
        // Nothing of the step made for it may stay.
        if (created) {
            document.Undo(true);
            document.ClearRedo();
        }
        ShowInfoMessage(Format("This %s cannot be created because currently no page of the required type belongs to "
                               "Section %d.\rPlease create the required page type for Section %d, and try again.",
                               word, n, n));
        return;
    }
    // A copied story stays in the document even if no page shows it yet; only View goes on to
    // explain and offer a preview.
    if (action != 1)
        return;
    const std::string unused =
        Format("Currently, none of the document pages use this %s. Accordingly, it cannot be viewed or edited in the "
               "document window.\r\rTo view or edit this %s in the document window, please create the appropriate "
               "pages for Section %d, and try again. You might also need to adjust the settings at the bottom of the "
               "\"Section properties\" box.",
               word, word, n);
    // An empty story has nothing to preview, so the message is shown without the question.
    if (IsBlankObject(document, object)) {
        ShowInfoMessage(unused);
        return;
    }
    // After a continuous break the preview opens without asking, because the summary has already
    // said that no page uses these stories. Otherwise the user is asked, and the order of the two
    // conditions is what skips the question.
    if (PreviousBreakContinuous(document, index) ||
        ShowOptionalMessage(unused + Format("\r\rWould you like to preview the contents of this %s in a separate window?",
                                            word),
                            3, 44) == kSectionsYes)
        PreviewHeaderFooter(document, section, object);
}
}  // namespace

// ---- The summary

std::u16string BuildSectionSummary(TDoc& document, int index, std::uint8_t categories) {
    std::string text;
    if (index < 0 || index >= document.SectionCount())
        return {};
    const TSection& section = *document.Section(index);
    // A document with a single section has no breaks, so the first category is left out. Bit c of
    // categories opens category c: a mask of 5 opens Breaks (bit 0) and Column Settings (bit 2),
    // while the rest show only their header.
    for (int c = document.SectionCount() > 1 ? 0 : 1; c < kSectionCategoryCount; ++c) {
        const bool expanded = (categories >> c) & 1;
        AppendCategoryHeader(text, c, expanded);
        if (!expanded)
            continue;
        text += "\r";
        switch (c) {
            case 0: AppendBreaks(text, document, index); break;
            case 1: AppendPageSettings(text, document, index); break;
            case 2: AppendColumns(text, section); break;
            case 3: AppendPageNumbering(text, section); break;
            case 4: AppendLineNumbers(text, section); break;
            case 5: AppendHeadersFooters(text, document, index); break;
            default: AppendNotes(text, document, section); break;
        }
    }
    text += "\r\r";
    return Utf8ToWide(text);
}

// Links that switch something in place, the category headers and the check boxes, get cursor 1;
// links that lead to a dialog, a menu, a story or another section get 20.
int SectionLinkCursor(int tag) {
    const bool arrow = (tag >= 0 && tag <= 6) || (tag >= 12 && tag <= 15) || tag == 42 || tag == 43;
    return arrow ? 1 : 20;
}

// Hints for header and footer links name only header or footer, without the page type. Category
// headers and check boxes have no hint and give an empty string.
std::string SectionLinkHint(int tag) {
    static constexpr const char* kActions[] = {"Click to create %s for highlighted section", "Click to view %s",
                                               "Click to create own %s for highlighted section", "Click to delete %s"};
    switch (tag) {
        case 7: case 8: return "Click to change break type";
        case 9: return "Click to change column settings of highlighted section";
        case 10: return "Click to change paper format of highlighted section";
        case 11: return "Click to change page margins of highlighted section";
        case 16: return "Click to change page numbering options of highlighted section";
        case 17: return "Click to change line numbering options of highlighted section";
        case 44: case 45: return "Click to change the footnote/endnote options";
        default: break;
    }
    // Reverses the tag sum: for 31, 13 % 4 = 1 picks the view text and 13 / 4 = 3 is the odd
    // footer, giving "Click to view footer".
    if (tag >= 18 && tag <= 41)
        return Format(kActions[(tag - 18) % 4], HeaderWord((tag - 18) / 4));
    // SectionLink adds a zero-based index to kSectionLinkBase, so taking off 45 gives the
    // one-based number only while that base is 46. Change both together.
    if (tag >= kSectionLinkBase)
        return Format("Click to highlight Section %d", tag - 45);
    return {};
}

// The replacement is not owned here; it must outlive its use, or be withdrawn by passing null.
void SetSectionDialogs(SectionDialogs* replacement) { dialogs = replacement ? replacement : &defaultDialogs; }
SectionDialogs& GetSectionDialogs() { return *dialogs; }

// ---- The panel

TSectionPanel::TSectionPanel(TComponent* owner) : TCustomControl(owner) {
    SectionsCaption = new TLabel(this);
    SectionsCaption->SetParent(this);
    SectionsCaption->Font.SetStyle(fsBold);
    SectionsCaption->SetText("Sections:");
    List = new TSectionListBox(this);
    List->SetParent(this);
    List->SetStyle(lbOwnerDrawFixed);
    List->SetItemHeight(ScaledListItemHeight());
    List->NoFocusRect = true;
    List->OnDrawItem = [this](TWinControl*, int row, const RECT& rect, UINT state) {
        DrawItem(List->Canvas, row, rect, (state & ODS_SELECTED) != 0);
    };
    // The highlighted row becomes the document's remembered section.
    List->OnClick = [this](TObject*) {
        model::TDoc* document = docwindow::ActiveDocument();
        const int row = List->GetItemIndex();
        if (document && row >= 0 && row < List->Items.Count()) {
            // The row's object is the section pointer that BuildSectionsPage put there. Storing it
            // pins the page to this section; until then the selection follows the caret.
            SidePanelView& view = ViewOf(*document);
            view.section = List->Items.GetObject(row);
            view.sectionsTop = List->GetTopIndex();
            // BuildSectionsPage does nothing while a hover highlight is showing, so it has to end
            // before the refresh is requested or the summary would keep the old section.
            if (document->highlight.state != 0)
                document->EndTemporaryHighlight();
        }
        RequestCommandRefresh();
    };
    List->OnDblClick = [](TObject*) { commands::CommandManager().ExecuteCommand(15675); };
    PropertiesCaption = new TLabel(this);
    PropertiesCaption->SetParent(this);
    PropertiesCaption->Font.SetStyle(fsBold);
    PropertiesCaption->SetText("Section properties:");
    Summary = new THyperBox(this);
    Summary->SetParent(this);
    Summary->OnLinkClick = [this](THyperBoxHLink* link, POINT, int kind) {
        if (link && kind == 0)
            LinkClick(link->Id);
    };
    Summary->OnLinkCursor = [](std::int32_t id) { return SectionLinkCursor(id); };
    Summary->OnLinkHint = [](THintInfo& info, std::int32_t id, std::int32_t) { info.Text = SectionLinkHint(id); };
    auto* popup = new TPopupMenu(this);
    commands::LoadMenuFromResource(popup, "HYPERBOX");
    // Expand All and Collapse All from elsewhere (keys, the command manager) come here too.
    popup->OnPopup = [](TObject*) { commands::SetTreePanelCommand(&SectionSummaryPopupCommand); };
    // Each handler captures its own copy of the item's tag, as the loop variables are gone when
    // the menu is used.
    for (int i = 0; i < popup->Items()->GetCount(); ++i) {
        TMenuItem* item = popup->Items()->GetItem(i);
        const int id = item->Tag;
        item->OnClick = [id](TObject*) { SectionSummaryPopupCommand(id); };
    }
    Summary->SetContextMenu(popup);
    UpdateColours();
}

// Stacks the captions, the list and the summary. The list gets 40 percent of the height but at
// most 100 pixels: a panel 200 high gives it 80, one 600 high gives it 100. The lower bounds of 1
// keep the controls from getting a zero or negative size in a tiny panel.
void TSectionPanel::Layout(int width, int height) {
    if (width <= 0)
        return;
    const int m = GetSystemMetrics(SM_CXEDGE);
    const int caption = ScaledPanelCaptionHeight();
    SectionsCaption->SetBounds(m, 0, std::max(1, width - 2 * m), caption);
    const int listHeight = std::min(100, height * 40 / 100);
    List->SetBounds(m, caption, std::max(1, width - 2 * m), std::max(1, listHeight));
    const int captionTop = List->Top() + List->Height() + 2 * m;
    PropertiesCaption->SetBounds(m, captionTop, std::max(1, width - 2 * m), caption);
    const int lineHeight = std::max(1, Summary->GetLineHeight());
    // The summary is sized to whole lines plus 8 pixels, so no line is cut at the bottom. With 197
    // pixels left and lines of 16, 12 lines fit and the box is 12 * 16 + 8 = 200 high.
    const int lines = std::max(1, (height - caption - captionTop - m - 8) / lineHeight);
    Summary->VisibleLines = lines;
    Summary->SetBounds(m, captionTop + caption, std::max(1, width - 2 * m), lineHeight * lines + 8);
    // Layout works with the active document's own scroll position, so without a document the text
    // is left as it is.
    if (model::TDoc* document = docwindow::ActiveDocument())
        Summary->LayoutText(0, &ViewOf(*document).summaryScroll);
    LayoutPending = false;
}

void TSectionPanel::UpdateColours() {
    Color = commands::BarBackground;
    InheritColor = false;
    SectionsCaption->Font.SetColor(commands::ChromeTextColor);
    PropertiesCaption->Font.SetColor(commands::ChromeTextColor);
    List->SetColor(static_cast<TColor>(commands::BarBackground));
    Summary->UpdateColors();
}

void TSectionPanel::DrawItem(TCanvas& canvas, int row, const RECT& rect, bool selected) {
    // The row is prepared before the range test, so a row without an item still gets its
    // background but no text.
    BeginPanelRow(canvas, rect, selected, Enabled && List->Enabled, List->Font);
    if (row < 0 || row >= List->Items.Count())
        return;
    canvas.TextOutW(rect.left + 2, rect.top + 1, List->Items.GetWide(row));
}

void TSectionPanel::LinkClick(int tag) {
    if (model::TDoc* document = docwindow::ActiveDocument())
        SectionLinkAction(*this, *document, tag);
}

void TSectionPanel::ControlProc(TMessage& message) {
    TCustomControl::ControlProc(message);
    if (message.Msg == WM_SIZE) {
        // Without a document there is no view to lay out against, so the resize is only noted;
        // BuildSectionsPage makes up for it when it next runs for a document.
        if (docwindow::ActiveDocument())
            Layout(Width(), Height());
        else
            LayoutPending = true;
    }
}

// ---- The list's hover previews

void TSectionListBox::Hover(int x, int y) {
    model::TDoc* document = docwindow::ActiveDocument();
    if (!document)
        return;
    // The row is worked out from the mouse position and may lie past the last item; the lookup
    // below tests that before it reads the list.
    const int row = GetTopIndex() + y / std::max(1, ItemHeight());
    const bool previews = (Options().ViewFlags & 0x200u) != 0 && !MouseCaptor() && App && App->Active && Enabled &&
                          !document->IsEditingHeaderFooter() && x >= 0 && y >= 0;
    const TSection* section =
        previews && row >= 0 && row < Items.Count() ? static_cast<const TSection*>(Items.GetObject(row)) : nullptr;
    // The list can still hold pointers from before an edit until the page is rebuilt. Asking the
    // document whether it knows the section comes first, because WholeSection reads through the
    // pointer.
    if (!section || SectionIndexOf(*document, section) < 0) {
        if (document->highlight.state != 0)
            document->EndTemporaryHighlight();
        return;
    }
    const model::DocRange range = WholeSection(*document, *section);
    // The fragment is borrowed from a pool and given back right after the call, so every path that
    // acquires one must also release it.
    model::TCompoundFragment* fragment = model::AcquireFragment();
    fragment->SetSingleRange(range.start.paragraph, range.start.offset, range.end.paragraph, range.end.offset);
    document->BeginTemporaryHighlight(*fragment, false);
    model::ReleaseFragment(fragment);
}

void TSectionListBox::MouseMove(TShiftState shift, int x, int y) {
    TListBox::MouseMove(shift, x, y);
    Hover(x, y);
}

void TSectionListBox::ControlProc(TMessage& message) {
    TListBox::ControlProc(message);
    // Once the mouse is outside, no further move arrives to end the highlight, and
    // BuildSectionsPage would stay blocked by it.
    if (message.Msg == CM_MOUSELEAVE)
        if (model::TDoc* document = docwindow::ActiveDocument(); document && document->highlight.state != 0)
            document->EndTemporaryHighlight();
}

// ---- The builder

void BuildSectionsPage(TSectionPanel& panel, TDoc* document) {
    // A hover highlight is only a passing state, so the page is left untouched until it ends.
    if (!document || document->highlight.state != 0)
        return;
    // The section ranges are brought up to date first, since the choice of row and the summary
    // both read paragraph numbers from the sections.
    document->RebuildSectionRanges();
    SidePanelView& view = ViewOf(*document);
    TListBox& list = *panel.List;
    const int count = document->SectionCount();
    // The list is refilled when its mark is set, the count differs or any row points to another
    // section. The pointers matter because deleting one section and adding another leaves the
    // count the same.
    bool changed = BoardPageMarks().sections || list.Items.Count() != count;
    for (int i = 0; !changed && i < count; ++i)
        changed = list.Items.GetObject(i) != document->Section(i);
    // The row to select: the remembered section, else the one the caret or selection lies in.
    int selected = SectionIndexOf(*document, view.section);
    // A negative stored value is the bitwise complement of the row: -1 stands for 0 and -5 for 4.
    // The plain form is written back further down.
    int top = view.sectionsTop < 0 ? ~view.sectionsTop : view.sectionsTop;
    // Without a valid remembered section the row comes from the page of the header or footer being
    // edited, else from the selection, else from the cursor. The result is not stored in the view,
    // so it is worked out afresh at each build.
    if (selected < 0) {
        std::vector<TSection*> touched;
        if (document->editedHeaderFooter && document->editedHeaderFooterPage >= 0) {
            if (TSection* s = document->GetSectionOfPage(document->editedHeaderFooterPage))
                touched.push_back(s);
        } else if (document->HasSelection()) {
            touched = document->GetSectionsOfFragment(*document->selection);
        } else if (TSection* s = document->GetSectionOfParagraph(document->cursor.paragraph)) {
            touched.push_back(s);
        }
        // Only an unambiguous place selects a row: a selection reaching over two sections leaves
        // none selected, and the summary then says so.
        if (touched.size() == 1) {
            selected = SectionIndexOf(*document, touched[0]);
            // Scrolls just far enough to show the row. With 5 visible rows, top 0 and row 7
            // selected, 7 - 5 = 2 is not below 0, so top becomes 7 - 5 + 1 = 3 and rows 3 to 7 are
            // shown.
            const int visible = std::max(1, list.ClientArea().bottom / std::max(1, list.ItemHeight()));
            if (selected < top)
                top = selected;
            else if (selected - visible >= top)
                top = selected - visible + 1;
        }
    }
    // The controls are touched only when something differs, because the page is rebuilt at each
    // refresh. A set mark forces this branch through changed, so clearing it inside is enough.
    if (changed || list.GetItemIndex() != selected || list.GetTopIndex() != top) {
        list.Items.BeginUpdate();
        if (changed) {
            list.Items.Clear();
            for (int i = 0; i < count; ++i)
                list.Items.AddObject(Format("Section %d", i + 1), document->Section(i));
            ++panel.RefillCount;
        }
        list.SetItemIndex(selected);
        list.SetTopIndex(std::max(0, top));
        list.Items.EndUpdate();
        BoardPageMarks().sections = false;
    }
    view.sectionsTop = std::max(0, top);
    std::u16string summary;
    if (selected < 0)
        summary = std::u16string(1, hyper::Grey) + u"<No section selected>" + hyper::Grey;
    else
        summary = BuildSectionSummary(*document, selected, Options().CBCats[0]);
    // The new markup is compared with the old, so a refresh that changes nothing costs no layout
    // or repaint. A box without width is only given its text; Layout arranges it once there is a
    // size.
    if (panel.Summary->Text != summary) {
        panel.Summary->Text = summary;
        if (panel.Summary->Width() > 0) {
            panel.Summary->LayoutText(0, &view.summaryScroll);
            panel.Summary->Invalidate();
        }
    }
    if (panel.LayoutPending)
        panel.Layout(panel.Width(), panel.Height());
}

// ---- The links

void SectionLinkAction(TSectionPanel& panel, TDoc& document, int tag) {
    // Category and section links are handled first because they need no selected row. The other
    // links act on the section in the selected row and are ignored if there is none.
    SidePanelView& view = ViewOf(document);
    const int row = panel.List->GetItemIndex();
    if (tag >= 0 && tag < kSectionCategoryCount) {
        // Flips the category's bit: tag 2 changes the mask by 4, opening the columns if they were
        // closed and closing them if they were open.
        Options().CBCats[0] ^= static_cast<std::uint8_t>(1u << tag);
        RequestCommandRefresh();
        return;
    }
    if (tag >= kSectionLinkBase) {
        // A link from a summary built before sections were removed can point past the end; it then
        // only causes a refresh.
        if (tag - kSectionLinkBase < document.SectionCount())
            view.section = document.Section(tag - kSectionLinkBase);
        RequestCommandRefresh();
        return;
    }
    if (row < 0 || row >= document.SectionCount())
        return;
    TSection& section = *document.Section(row);
    // Pins the section before anything is done, so the row stays selected even when the action
    // moves the cursor into another section.
    view.section = &section;
    commands::TCommandManager& manager = commands::CommandManager();
    switch (tag) {
        case 7: case 8: {
            // The break lies in the main text, so header or footer editing has to end before the
            // cursor can be put there.
            if (document.editedHeaderFooter)
                manager.ExecuteCommand(7200);
            model::DocPosition at{};
            // The break before a section sits at the end of the paragraph in front of it, and the
            // one after at the end of the section's last paragraph. The cursor is placed there
            // first, so the menu's commands find the break at the cursor.
            if (tag == 7 && section.firstParagraph > 0) {
                const model::TPar* previous = document.Paragraph(section.firstParagraph - 1);
                model::MakeDocPosition(section.firstParagraph - 1, previous ? previous->Length() : 0, at);
            } else {
                const model::TPar* last = document.Paragraph(section.lastParagraph);
                model::MakeDocPosition(section.lastParagraph, last ? last->Length() : 0, at);
            }
            document.MoveCursorTo(at, 1, 4);
            document.ScrollToCaret(2);
            PopUpBreakMenu(panel, tag);
            break;
        }
        case 9: {
            manager.ExecuteCommand(15660);
            // Lives to the end of the case, so the flag is set exactly while the columns command
            // runs.
            SectionScope scope(manager);
            manager.ExecuteCommand(15600);
            break;
        }
        case 10: case 11: {
            manager.ExecuteCommand(15660);
            SectionScope scope(manager);
            // The dialog edits a copy; if it is cancelled, the copy is dropped and no undo step
            // arises.
            model::PageSetup setup = section.pageSetup;
            int applyTo = model::ApplyTo::ThisSection;
            if (dialogs->PageSettings(document, setup, tag == 10 ? 1 : 0, applyTo))
                ChangeSectionSetup(document, section, setup);
            break;
        }
        case 12: case 13: case 42: case 43:
            ToggleSetupFlag(document, section, tag);
            break;
        case 14: case 15: {
            editing::SetNoteSeparatorsArguments arguments;
            // Flips one bit and sends the whole value, so the other kind of note keeps its
            // separator setting.
            arguments.flags = static_cast<std::uint8_t>(document.noteSeparators ^ (tag == 14 ? 1 : 2));
            document.PerformOperation(editing::EditAction::SetNoteSeparators, &arguments);
            break;
        }
        case 16:
            manager.ExecuteCommand(15660);
            manager.ExecuteCommand(15700);
            break;
        case 17: {
            manager.ExecuteCommand(15660);
            model::PageSetup setup = section.pageSetup;
            if (dialogs->LineNumbers(document, setup))
                ChangeSectionSetup(document, section, setup);
            break;
        }
        case 44: case 45:
            dialogs->NoteOptions(document, row, tag == 44 ? 1 : 2);
            break;
        default:
            // Takes the tag apart again: 33 gives (33 - 18) / 4 = 3, the odd footer, and remainder
            // 3, which deletes it.
            if (tag >= 18 && tag <= 41)
                HeaderFooterAction(document, row, (tag - 18) / 4, (tag - 18) % 4);
            break;
    }
    RequestCommandRefresh();
    // The two break links leave the focus alone after their menu; the others return it to the
    // document so that typing goes on there.
    if (tag != 7 && tag != 8)
        docwindow::FocusDocumentWindow(document);
}

namespace {

// Defined after the link code but declared above it, because HeaderFooterAction also uses it to
// switch an option on. It flips the current value, so a caller that wants the option on must first
// test that it is off.
void ToggleSetupFlag(TDoc& document, TSection& section, int tag) {
    commands::CommandManager().ExecuteCommand(15660);
    model::PageSetup setup = section.pageSetup;
    // The reference points into the local copy, so the section itself changes only through the
    // undoable operation. Any tag other than 12, 13 and 42 ends up at the odd and even option.
    std::uint8_t& flag = tag == 12   ? setup.mirrorMargins
                         : tag == 13 ? setup.noEndnotesHere
                         : tag == 42 ? setup.firstPage
                                     : setup.oddAndEven;
    flag = flag ? 0 : 1;
    ChangeSectionSetup(document, section, setup);
}

}  // namespace

// Copies the story by writing it as RTF and reading it into a fresh document, so the preview
// shares nothing with the original. Null means there is no paste transfer, no story, no RTF, or
// text that could not be read.
std::unique_ptr<TDoc> HeaderFooterPreviewDocument(TDoc& document, const TSection& section, std::uint32_t object) {
    editing::PasteTransfer* transfer = editing::CurrentPasteTransfer();
    int first = 0, last = 0;
    if (!transfer || !document.GetHeaderFooterRange(object, first, last))
        return nullptr;
    // Ends before the last paragraph's final mark, since the new document has a closing paragraph
    // of its own.
    const model::DocRange range{{first, 0, 0, 0}, {last, std::max(0, document.ParLength(last) - 1), 0, 0}};
    const std::string rtf = transfer->RangeAsRtf(document, range);
    if (rtf.empty())
        return nullptr;
    auto preview = std::make_unique<TDoc>(true);
    {
        // The context reads straight from the rtf string, which must stay alive and unchanged
        // until this block closes.
        files::OpenContext open(*preview, rtf.data(), rtf.size());
        if (!files::ReadRtf(open))
            return nullptr;
    }
    // The sections must be known before the first can take over the source section's format, which
    // gives the preview the same page settings.
    preview->RebuildSectionRanges();
    if (preview->SectionCount() > 0)
        preview->Section(0)->AssignFormat(section);
    return preview;
}

// Expanding sets the mask to 127, which is bits 0 to 6, one for each of the seven categories;
// collapsing clears it. An eighth category would need a larger value here. Other ids change
// nothing but still refresh.
void SectionSummaryPopupCommand(int id) {
    if (id == 6590)
        Options().CBCats[0] = 127;
    else if (id == 6591)
        Options().CBCats[0] = 0;
    RequestCommandRefresh();
}

}  // namespace panels
