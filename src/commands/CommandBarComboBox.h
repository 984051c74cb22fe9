// The drop-down boxes of the toolbars: zoom, style, outline level, font and font size. A box is
// made by the command bar for a box command, filled from the active document and the program's
// lists, kept up to date by the bar's state pass, and on Enter or a choice from its list sends
// the value to the command manager as a command with a value. Typed values are checked first:
// a bad zoom or size tells the user why and sends nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "framework/controls/AdvComboBox.h"

namespace commands {

class TCommandBar;

extern const TClass TCommandBarComboBoxClass;

class TCommandBarComboBox : public TAdvComboBox {
public:
    explicit TCommandBarComboBox(TComponent* owner);
    ~TCommandBarComboBox() override;
    const TClass* ClassType() const override { return &TCommandBarComboBoxClass; }

    std::int32_t Tag = 0;  // the command id
    int ListIndex = 0;     // the position of its entry in the bar's list
    // Only the command's name, as a drop-down list (the bar is being customised).
    bool NameOnly = false;
    // The user typed into the box since it was last set from the document.
    bool ChangedByUser = false;
    // The style, font and size boxes: the tip beside the dropped list that shows the item under
    // the pointer as it would look.
    std::unique_ptr<TComboBoxHint> PreviewTip;

    CommandId Command() const { return static_cast<CommandId>(Tag); }
    // Sets the text without raising a change and clears ChangedByUser.
    void SetTextQuietly(const std::u16string& text);
    // Selects the item (−1 none) without raising a change.
    void SelectQuietly(int index);

protected:
    void Change() override;

private:
    bool quiet_ = false;
};

// Zoom box items: percent in bits 0-15, the fit mode in bits 16-23.
struct BoxItem {
    std::u16string text;
    std::int32_t object = 0;
};
// The zoom box's list for a view mode (0 Print Layout, 1 Draft, 2 Draft wrapped to the window).
std::vector<BoxItem> ZoomBoxItems(int viewMode);
// The outline-level box's list: "Body text" (9), then "Level 1" to "Level 9" (0-8).
std::vector<BoxItem> OutlineLevelBoxItems();
// A half-point size as the box shows it ("10", "10.5").
std::u16string FontSizeText(std::int32_t halfPoints);

// What committing a box does: nothing, a warning, or a command with a value.
struct BoxCommit {
    enum Kind : std::uint8_t { Nothing, Warning, Execute } kind = Nothing;
    std::string message;          // the warning
    std::int32_t number = 0;      // the value: zoom value, level, half points
};
// The zoom box's typed text (trailing spaces and "%" dropped): 10-500 percent in mode 0.
BoxCommit ZoomBoxCommitText(const std::u16string& text);
// The size box's typed text, read as tenths of a point with the decimal separator given ("," or
// "." also count), rounded to half points, 2-2000. Format Brush mode with an empty text takes
// the size out of the brush (0x80000000); a mixed size with an empty text does nothing.
BoxCommit FontSizeBoxCommitText(const std::u16string& text, char16_t decimalSeparator, bool formatBrush,
                                bool sizeMixed);

// Makes the box of a box command for a bar; listIndex is its entry's position. The bar sets
// the bounds and parent.
TCommandBarComboBox* CreateCommandBarComboBox(TCommandBar* bar, CommandId id, int listIndex, bool nameOnly);
// The bar's state pass: the box's contents and text from the active document.
void UpdateToolbarBox(TCommandBarComboBox& box);
// A choice from the list or Enter: the value checked and sent, the focus back to the document.
void ToolComboClick(TCommandBarComboBox& box);
// Enter commits; Esc returns to the document. Both are swallowed.
void ToolComboKeyPress(TCommandBarComboBox& box, char16_t& key);

}  // namespace commands
