// What the view features (temporary highlight, word occurrences, split view) need of the
// subsystems above the layout: the view options, the "Special symbols" command, the document
// window's layout and the main window's refresh. Start-up installs the program's own; the
// defaults serve hidden documents and tests.
#pragma once

#include <string>

class TServiceBitmap;

namespace model {
class TDoc;
class TCompoundFragment;
}

namespace layout {

struct SplitSettings {
    bool vertical = false;     // side by side rather than one above the other
    bool dimInactive = false;  // the inactive pane at 10/12 brightness
    bool followJumps = false;  // hyperlinks, bookmarks and notes open in the other pane
};

struct SpotlightSettings {
    int dimming = 0;        // 0 none, 1-4 lighter to darker
    bool blur = false;
    int minBandHeight = 0;  // pixels; 0 none
    bool centreVertically = false;  // the view keeps the lit band in the window's middle
};

class ViewServices {
public:
    virtual ~ViewServices() = default;

    // The "Special symbols" view option and its command.
    virtual bool SpecialSymbolsShown() { return specialSymbols_; }
    virtual void ToggleSpecialSymbols() { specialSymbols_ = !specialSymbols_; }
    // Options: occurrences of the selected word overlaid; the spotlight lights whole paragraphs.
    virtual bool HighlightWordOccurrences() { return true; }
    virtual bool SpotlightWholeParagraphs() { return false; }
    virtual SplitSettings GetSplitSettings() { return {}; }
    virtual SpotlightSettings GetSpotlightSettings() { return {}; }
    // The side of a table's move handle in pixels, as the document window draws and grips it.
    virtual int TableHandleSize() { return kDefaultTableHandleSize; }
    static constexpr int kDefaultTableHandleSize = 14;
    // The main window refreshes its commands and status.
    virtual void RefreshUserInterface() {}
    virtual void SetBusy(bool) {}
    // The document window lays out its panes, rulers and scroll bars for its client area.
    virtual void LayoutDocumentWindow(model::TDoc&) {}
    virtual void InvalidateWindow(model::TDoc&) {}
    // The window's rulers, as the view the document shows now gives them, painted into the
    // inactive pane's picture where they stand (the window is laid out for that pane).
    virtual void PaintPaneRulers(model::TDoc&, TServiceBitmap&) {}
    // The find engine adds every occurrence of text in paragraph to found; the default matches
    // the text exactly, ignoring case, at word boundaries.
    virtual void FindInParagraph(model::TDoc& document, int paragraph, const std::u16string& text,
                                 model::TCompoundFragment& found);

private:
    bool specialSymbols_ = false;
};

// Not owned; null restores the defaults.
void SetViewServices(ViewServices* services);
ViewServices& GetViewServices();

}  // namespace layout
