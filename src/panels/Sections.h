// The Sections page of the Control Board: the list of the active document's sections and a
// summary of the highlighted one — breaks, page settings, columns, page numbering, line
// numbers, headers and footers, notes — whose links open the matching dialog, toggle an option
// or change the break.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/controls/Controls.h"
#include "framework/controls/StdCtrls.h"

class TLabel;
class THyperBox;

namespace model {
class TDoc;
class TSection;
struct PageSetup;
}  // namespace model

namespace panels {

inline constexpr int kSectionCategoryCount = 7;
// Link tags of the summary: categories 0-6, breaks 7-8, then the table of the page's links;
// 46 + n highlights section n.
inline constexpr int kSectionLinkBase = 46;

// The summary of section `index` (0-based) in the box's codes, with the categories whose bits
// are set in `categories` expanded.
std::u16string BuildSectionSummary(model::TDoc& document, int index, std::uint8_t categories);
// The cursor over a link: 1 the arrow (categories and check boxes), 20 the hand.
int SectionLinkCursor(int tag);
// The hint over a link; empty for none.
std::string SectionLinkHint(int tag);

// The dialogs the page opens, which live above the side panel. The page-dialogs side installs
// them; without it they report cancelled.
class SectionDialogs {
public:
    virtual ~SectionDialogs() = default;
    // The Page Settings dialog on a section's page setup, opened on a page (0 "Margins", 1
    // "Page Format") with an apply-to code; true on OK with the setup and the code changed.
    virtual bool PageSettings(model::TDoc& document, model::PageSetup& setup, int page, int& applyTo) { return false; }
    // The Line Numbers dialog on the setup's line numbering; true on OK.
    virtual bool LineNumbers(model::TDoc& document, model::PageSetup& setup) { return false; }
    // The Footnote & Endnote dialog for kind 1 (footnotes) or 2 (endnotes) of the section;
    // 2 when it closed with Apply, having applied its settings.
    virtual int NoteOptions(model::TDoc& document, int section, int kind) { return 0; }
};
void SetSectionDialogs(SectionDialogs* dialogs);  // nil restores the default
SectionDialogs& GetSectionDialogs();

extern const TClass TSectionPanelClass;
extern const TClass TSectionListBoxClass;

// The page's list of sections: pointing at a row shows that section's text in the document for
// the moment.
class TSectionListBox : public TListBox {
public:
    using TListBox::TListBox;
    const TClass* ClassType() const override { return &TSectionListBoxClass; }
    // The hover preview of the row at the point (client coordinates), or its end.
    void Hover(int x, int y);

protected:
    void MouseMove(TShiftState shift, int x, int y) override;
    void ControlProc(TMessage& message) override;
};

class TSectionPanel : public TCustomControl {
public:
    explicit TSectionPanel(TComponent* owner);
    const TClass* ClassType() const override { return &TSectionPanelClass; }

    TLabel* SectionsCaption = nullptr;
    TSectionListBox* List = nullptr;
    TLabel* PropertiesCaption = nullptr;
    THyperBox* Summary = nullptr;
    bool LayoutPending = false;
    // How many times the list was refilled (a refresh without a change refills nothing).
    int RefillCount = 0;

    void Layout(int width, int height);
    void UpdateColours();
    // One row of the section list: the chrome's colours, the text at (left + 2, top + 1).
    void DrawItem(TCanvas& canvas, int row, const RECT& rect, bool selected);
    // Runs a link's action on the active document.
    void LinkClick(int tag);

protected:
    void ControlProc(TMessage& message) override;
};

// The page's builder: refills the list and the summary from the document when they differ.
void BuildSectionsPage(TSectionPanel& panel, model::TDoc* document);
// A link's action (tag as in the table of link tags) on the section of the list's selected row.
void SectionLinkAction(TSectionPanel& panel, model::TDoc& document, int tag);
// A hidden document holding a copy of a header or footer story, laid out with the section's
// page settings, for a preview window; null when the story cannot be copied.
std::unique_ptr<model::TDoc> HeaderFooterPreviewDocument(model::TDoc& document, const model::TSection& section,
                                                         std::uint32_t object);
// The summary's popup: 6590 expands every category, 6591 collapses them.
void SectionSummaryPopupCommand(int id);

}  // namespace panels
