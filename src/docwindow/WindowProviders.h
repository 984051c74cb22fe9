// The document window as the provider of what the layers below ask of it: the window members
// of the document's services (creating the window, its text area, scroll bars, caret, rulers,
// scrolls), the view's window layout and invalidation, and the editing host's caret, repaint and
// activation. Start-up installs them (tests too); the shell's own services derive from these
// and add the members it owns.
#pragma once

#include "editing/EditingHost.h"
#include "layout/ViewServices.h"
#include "model/DocumentServices.h"

namespace docwindow {

class WindowDocumentServices : public model::DocumentServices {
public:
    void* CreateDocumentWindow(model::TDoc& document) override;
    void ReleaseDocumentWindow(model::TDoc& document, void* window, bool freeNow) override;
    bool GetTextArea(model::TDoc& document, HWND& window, RECT& area) override;
    void UpdateRulers(model::TDoc& document, bool horizontalOnly) override;
    void SetScrollBars(model::TDoc& document, SIZE range, SIZE page) override;
    void HideCaret(model::TDoc& document) override;
    void UpdateCaret(model::TDoc& document) override;
    void ViewScrolled(model::TDoc& document) override;
    void DocumentDestroyed(model::TDoc& document) override;
    void DocumentFileChanged(model::TDoc& document) override;
};

class WindowViewServices : public layout::ViewServices {
public:
    void LayoutDocumentWindow(model::TDoc& document) override;
    void InvalidateWindow(model::TDoc& document) override;
    void PaintPaneRulers(model::TDoc& document, TServiceBitmap& pane) override;
    int TableHandleSize() override { return kTableHandleSize; }
    // The window's table handles: the move handle's side in pixels.
    static constexpr int kTableHandleSize = 20;
};

class WindowEditingHost : public editing::EditingHost {
public:
    void UpdateCaret(model::TDoc& document) override;
    void ScrollToCaret(model::TDoc& document) override;
    void RepaintAll(model::TDoc& document) override;
    void ResetRulers(model::TDoc& document) override;
    void RefreshUserInterface(model::TDoc& document) override;
    void ActivateDocument(model::TDoc& document) override;
    int FirstPageOfParagraph(model::TDoc& document, int paragraph) override;
    bool PageContinuesContent(model::TDoc& document, int page) override;
};

// While one lives, a document made with a window gets that window unshown and not yet made, so
// that a document the program fills in the background (the Vodedi Daru) does not come to the
// front; the window is made when it is first shown.
class UnshownDocumentWindows {
public:
    UnshownDocumentWindows() { ++depth_; }
    ~UnshownDocumentWindows() { --depth_; }
    UnshownDocumentWindows(const UnshownDocumentWindows&) = delete;
    UnshownDocumentWindows& operator=(const UnshownDocumentWindows&) = delete;
    static bool Active() { return depth_ > 0; }

private:
    static inline int depth_ = 0;
};

// Installs the window's own providers of the three (null restores each layer's defaults).
void InstallDocumentWindowProviders();
void RemoveDocumentWindowProviders();

}  // namespace docwindow
