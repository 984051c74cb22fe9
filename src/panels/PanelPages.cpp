/*
 * Connects the side panel's pages to the board that shows them and keeps the panel state belonging
 * to each document. RegisterPanelPages gives the board a set of callbacks per page: create makes
 * the control, build fills it, recolour follows a colour change, and shown, where set, reacts to
 * the page appearing. The builders that need a document ask for the active one at call time.
 * Per-document views sit in one map keyed by document address, which ForgetClosedDocuments prunes.
 * BeginPanelRow prepares a canvas for drawing a list row.
 */
#include "panels/PanelPages.h"

#include <algorithm>
#include <unordered_map>

#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "framework/graphics/Canvas.h"
#include "platform/Gdi.h"
#include "platform/SysColors.h"
#include "framework/controls/HyperBox.h"
#include "model/Document.h"
#include "panels/ClipLibPage.h"
#include "panels/BookmarkFrm.h"
#include "panels/ControlBrd.h"
#include "panels/EditStyleFrm.h"
#include "panels/FormatPalPage.h"
#include "panels/FindPage.h"
#include "panels/Headings.h"
#include "panels/ListManager.h"
#include "panels/IndexPanel.h"
#include "proofing/find/FindPanel.h"
#include "proofing/find/FindReplaceForm.h"
#include "panels/Sections.h"
#include "panels/SelPanel.h"
#include "panels/RevealPanel.h"
#include "panels/RevealReport.h"
#include "docwindow/ActiveDocument.h"
#include "shell/documents/DocDisp.h"

namespace panels {

namespace {

// The document pointers serve as keys and are not dereferenced here, so an entry may outlive its
// document until it is pruned.
std::unordered_map<const model::TDoc*, SidePanelView>& Views() {
    static std::unordered_map<const model::TDoc*, SidePanelView> views;
    return views;
}

}  // namespace

// Does nothing until the command shell is installed, so it can be called during start-up.
void RequestCommandRefresh() {
    if (commands::Shell().Installed())
        commands::Shell().RequestRefresh();
}

// The first call for a document creates a default view. The reference survives later insertions,
// but not the removal of that document's entry.
SidePanelView& ViewOf(const model::TDoc& document) { return Views()[&document]; }

// The argument must list all open documents: a view whose document is absent is dropped, and an
// empty list drops them all. Without pruning, a new document allocated at an old address would
// inherit the closed one's view.
void ForgetClosedDocuments(const std::vector<model::TDoc*>& open) {
    std::erase_if(Views(), [&](const auto& entry) {
        return std::find(open.begin(), open.end(), entry.first) == open.end();
    });
    ForgetRevealStates(open);
}

PageMarks& BoardPageMarks() {
    static PageMarks marks;
    return marks;
}

void RegisterPanelPages() {
    BoardPageKind sections;
    sections.create = [](TControlBoard& owner) -> TWinControl* { return new TSectionPanel(&owner); };
    sections.build = [](TControlBoard&, TWinControl& page) {
        // The board hands over a general control, so each callback checks the type and ignores a
        // page that isn't its own.
        if (auto* panel = dynamic_cast<TSectionPanel*>(&page))
            BuildSectionsPage(*panel, docwindow::ActiveDocument());
    };
    sections.recolour = [](TWinControl& page) {
        if (auto* panel = dynamic_cast<TSectionPanel*>(&page)) {
            panel->UpdateColours();
            panel->Summary->Text.clear();
        }
    };
    RegisterBoardPage(kSectionsPage, std::move(sections));

    BoardPageKind selection;
    selection.create = [](TControlBoard& owner) -> TWinControl* { return new TSelPanel(&owner); };
    selection.build = [](TControlBoard&, TWinControl& page) {
        if (auto* panel = dynamic_cast<TSelPanel*>(&page))
            BuildSelectionPage(*panel, docwindow::ActiveDocument());
    };
    selection.recolour = [](TWinControl& page) {
        if (auto* panel = dynamic_cast<TSelPanel*>(&page))
            panel->UpdateColours();
    };
    RegisterBoardPage(kSelectionPage, std::move(selection));

    BoardPageKind find;
    find.create = [](TControlBoard& owner) -> TWinControl* {
        // The page shares the window's find state, so the window exists (hidden) first.
        proofing::FindReplaceForm();
        auto* panel = new proofing::TFindPanel(&owner);
        panel->Ready = true;
        ConnectFindPage(*panel);
        return panel;
    };
    find.build = [](TControlBoard&, TWinControl& page) {
        if (auto* panel = dynamic_cast<proofing::TFindPanel*>(&page))
            BuildFindResultsPage(*panel, docwindow::ActiveDocument());
    };
    find.recolour = [](TWinControl& page) {
        if (auto* panel = dynamic_cast<proofing::TFindPanel*>(&page))
            panel->ResultsBox->Text.clear();
    };
    // The floating window steps aside while the page shows.
    find.shown = [] {
        // Existence is tested first because FindReplaceForm() would create the window just to hide
        // it.
        if (proofing::FindReplaceFormExists() && proofing::FindReplaceForm().HasWindow())
            proofing::FindReplaceForm().Hide();
    };
    RegisterBoardPage(kFindPage, std::move(find));

    BoardPageKind clips;
    clips.create = [](TControlBoard& owner) -> TWinControl* {
        // Marked before the panel is made, so the new page's first refresh comes after the mark.
        MarkClipLibraryChanged();
        return new TClipLibPanel(&owner);
    };
    clips.build = [](TControlBoard&, TWinControl& page) {
        if (auto* panel = dynamic_cast<TClipLibPanel*>(&page))
            RefreshClipLibraryPage(*panel);
    };
    clips.recolour = [](TWinControl& page) {
        if (auto* panel = dynamic_cast<TClipLibPanel*>(&page))
            panel->ApplyColours();
    };
    RegisterBoardPage(kClipLibraryPage, std::move(clips));

    BoardPageKind palette;
    palette.create = [](TControlBoard& owner) -> TWinControl* { return new TFormatPalManager(&owner); };
    palette.build = [](TControlBoard&, TWinControl& page) {
        if (auto* manager = dynamic_cast<TFormatPalManager*>(&page)) {
            // The controls are laid out before the list is refilled.
            manager->LayoutControls();
            manager->RefreshList();
        }
    };
    palette.recolour = [](TWinControl& page) { page.Invalidate(); };
    RegisterBoardPage(kFormatPalettePage, std::move(palette));
    RegisterHeadingsPage();
    RegisterListsPage();
    RegisterBookmarksPage();
    RegisterStylesPage();
    RegisterRevealPage();
    // The reveal page receives the style editor as a function pointer.
    SetRevealStyleEditor(&EditStyle);
    RegisterIndexPage();
}

// Leaves brush, font and background mode ready for the caller to draw the row's text. Selection
// outranks the enabled state: a selected row gets the highlight colours even when disabled.
void BeginPanelRow(TCanvas& canvas, const RECT& rect, bool selected, bool enabled, TFont& font) {
    const COLORREF back = selected ? GetSysColor(COLOR_HIGHLIGHT) : commands::BarBackground;
    const COLORREF text = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                   : (enabled ? commands::ChromeTextColor : commands::ChromeGrayTextColor);
    canvas.Brush()->SetColor(static_cast<TColor>(back));
    canvas.FillRect(rect);
    canvas.Font()->Assign(&font);
    // Set after Assign, which would otherwise overwrite the colour with that of the given font.
    canvas.Font()->SetColor(static_cast<TColor>(text));
    SetBkMode(canvas.GetHandle(), TRANSPARENT);
}

}  // namespace panels
