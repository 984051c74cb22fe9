// The Formatting page of the Control Board: the formatting report in a hyper box with the choice
// of what it covers, the report's links carried out (select text, open the Font, Paragraph and
// Language dialogs on exactly that text, remove direct formatting, delete unused styles, expand
// and collapse), hints and hover previews of the links, and the comparison of the formatting of
// two fragments (command 17005).
#pragma once

#include <cstdint>
#include <string>

#include "framework/controls/Controls.h"

class TLabel;
class TComboBox;
class THyperBox;
struct THintInfo;

namespace model {
class TDoc;
class TStyle;
}  // namespace model

namespace panels {

struct TFormatStyleListInfo;

// The document switch the page's own actions hold, so that their edits keep the comparison.
inline constexpr int kRevealActionSwitch = 160;

extern const TClass TRevealPanelClass;

class TRevealPanel : public TCustomControl {
public:
    explicit TRevealPanel(TComponent* owner);
    ~TRevealPanel() override;
    const TClass* ClassType() const override { return &TRevealPanelClass; }

    TLabel* Heading = nullptr;
    TComboBox* ScopeList = nullptr;
    TLabel* CompareLabel = nullptr;
    THyperBox* Box = nullptr;
    bool LayoutPostponed = false;
    // Cleared while the page builder fills the scope list, whose change then does nothing.
    bool RefreshDone = true;

    void ArrangeControls(int width, int height);
    void UpdateColors();
    void ScopeChange();
    // A link of the report: id, its number argument and its text argument.
    void LinkClick(int id, std::int32_t argument, const std::string& text);
    void LinkHover();

protected:
    void ControlProc(TMessage& message) override;
};

// The program's page, null before it was first shown.
TRevealPanel* RevealPanel();

// The page's builder: the scope list, the label, and the report when its text changed.
void RefreshFormattingPage(TRevealPanel& panel, model::TDoc* document);
// What a link does on the document; the page is refreshed afterwards.
void RevealLinkAction(model::TDoc& document, int id, std::int32_t argument, const std::string& text, bool ctrl);
// The hint of a link (empty for none) and its pointer: 1 the arrow, 20 the hand.
std::string RevealLinkHint(model::TDoc& document, int id, std::int32_t argument, int panelWidth, int* maxWidth = nullptr);
int RevealLinkCursor(int id);
// The box's popup: 6590 expands every section, 6591 collapses them.
void RevealMenuCommand(int command);
// Command 17005: starts (or restarts) comparing the formatting of two fragments.
void CompareFormatting(model::TDoc& document);

// The "Edit Style" dialog on a working copy of a style of the info's list (flags as the style
// dialogs take them); true on OK. The list dialog it opens may change the document's lists in
// place or add new ones to the info: the page applies them with the style as one undo step, or
// puts them back on Cancel. The style dialogs install it; without it the style links of the
// report (60-63) do nothing.
using RevealStyleEditor = bool (*)(TFormatStyleListInfo& info, model::TStyle& style, std::int32_t index, int flags);
void SetRevealStyleEditor(RevealStyleEditor editor);

// The Formatting page with the boards.
void RegisterRevealPage();

}  // namespace panels
