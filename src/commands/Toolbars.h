// Toolbar layouts and their geometry. A layout (TToolbarSettings) says which toolbars are on,
// what each holds, their widths and rows, the button size, spacing, icon brightness and
// background; the toolbar manager keeps one for the tool bands and one for the classic
// toolbars, and the toolbar style chosen in the options decides which is in force. The fixed
// tables give every toolbar its default contents and sizes; the queries below size toolbars
// for the command bars, the band and the Customize Toolbars dialog.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/Command.h"

namespace commands {

// How the toolbars are shown (the options' "Toolbars" value): the part the command states read.
struct ToolbarView {
    int displayState = 1;  // 0 hidden, 1 shown, 2 hidden automatically
    int position = 0;      // 0 top, 1 left, 2 right
    int style = 0;         // 0 tool bands, 1 classic toolbars

    // The position in force: the classic toolbars stand at the top wherever the bands were.
    int Position() const { return style == 1 ? 0 : position; }
};

ToolbarView& ToolbarSettings();

inline constexpr int kToolbarCount = 32;
inline constexpr int kClassicToolbar = 7;
inline constexpr int kHelpToolbar = 30;
inline constexpr int kDocumentBarToolbar = 31;
inline constexpr CommandId kSeparatorCommand = 150100;
inline constexpr CommandId kRowBreakCommand = 150101;
// The least width a user can give a toolbar; it is not scaled with the screen.
inline constexpr int kMinStoredToolbarWidth = 36;

// The open section of the settings storage a layout is read from and written to; the options
// holder provides it while it loads or saves.
class ToolbarSettingsStore {
public:
    virtual ~ToolbarSettingsStore() = default;
    // The value's bytes; empty when the value is missing or empty.
    virtual std::vector<std::uint8_t> ReadBinary(const std::string& name) = 0;
    virtual void WriteBinary(const std::string& name, const std::vector<std::uint8_t>& bytes) = 0;
};

class TToolbarSettings {
public:
    std::uint8_t Kind = 0;  // 0 tool bands, 1 classic
    bool Modified = false;
    bool ShowContextToolbarsWhileCustomizing = false;
    std::uint8_t IconBrightness = 1;  // 0-4
    std::uint8_t CommandRows = 3;     // 1-5
    bool CompactSpacing = true;
    std::uint8_t ButtonSize = 0;  // 0 small, 1 normal, 2 large
    std::vector<int> DisabledToolbars;
    bool ToolbarBanners = true;
    bool AdvancedTooltips = true;
    std::array<std::int32_t, kToolbarCount> ToolbarWidths{};
    std::array<std::int32_t, kToolbarCount> ToolbarRows{};
    // No list: the toolbar shows its defaults. A list, even an empty one, replaces them.
    std::array<std::optional<std::vector<CommandId>>, kToolbarCount> CustomCommands;
    std::uint32_t BackgroundColor = 0xFFFFFF;  // red in the low byte
    std::int32_t VerticalBandWidth = 0;
    // 12-byte records {stored toolbar number, command id, width}.
    std::vector<std::uint8_t> ComboWidths;

    void Reset();
    void Assign(const TToolbarSettings& source);

    // Applies the items of a stored value over the current contents.
    void LoadFromBytes(const std::vector<std::uint8_t>& value);
    std::vector<std::uint8_t> SaveToBytes() const;
    void LoadFromStorage(ToolbarSettingsStore& storage, const std::string& name);
    // Writes only a layout that was loaded or changed.
    void SaveToStorage(ToolbarSettingsStore& storage, const std::string& name) const;

    bool IsToolbarEnabled(int index) const;
    // What the Customize Toolbars dialog does with a toolbar's check box.
    void SetToolbarEnabled(int index, bool enabled);

private:
    std::uint8_t DefaultIconBrightness() const { return Kind == 0 ? 1 : 4; }
    std::uint8_t DefaultCommandRows() const { return Kind == 0 ? 3 : 2; }
};

class TToolbarManager {
public:
    TToolbarManager();
    TToolbarSettings BandSettings;
    TToolbarSettings ClassicSettings;
    // The layout of the toolbar style in force; every reader of toolbar settings goes here.
    TToolbarSettings& ActiveSettings();
    // The two stored values, read from and written to the open "General" section.
    void LoadSettings(ToolbarSettingsStore& storage);
    void SaveSettings(ToolbarSettingsStore& storage) const;
};

TToolbarManager& GetToolbarManager();

// ---- Button metrics, recomputed for the layout's size and spacing (LoadToolbarImages)

extern int IconSize;
extern int ButtonExtent;
extern int ButtonGap;
extern int ArrowPartWidth;
extern int ArrowGlyphWidth;
extern int MarkBorderWidth;
void ComputeButtonMetrics(bool compactSpacing, int buttonSize);

// ---- Fixed contents

const std::vector<CommandId>& DefaultToolbarCommands(int index);
const std::vector<CommandId>& ClassicToolbarCommands();
const std::vector<CommandId>& SplitButtonCommands();
bool IsSplitButtonCommand(CommandId id);
bool IsMenuButtonCommand(CommandId id);
// The drop-down boxes: zoom, style, outline level, font, font size.
bool IsBoxCommand(CommandId id);
int ToolbarBoxStyle(CommandId id);  // 0 editable drop-down, 2 drop-down list; -1 not a box
const std::vector<CommandId>& ToolbarBoxCommands();
const std::vector<std::uint8_t>& DefaultToolbarRowCounts();

// Scales the size tables (widths, band widths, box widths) from their 96-dpi values to the
// given resolution; the start-up does it once for the screen.
void ScaleToolbarTables(int pixelsPerInch);

// ---- Queries on a layout (by default the one in force)

const std::vector<CommandId>& GetToolbarCommands(const TToolbarSettings& layout, int index);
const std::vector<CommandId>& GetToolbarCommands(int index);
int GetDefaultToolbarWidth(const TToolbarSettings& layout, int index);
int GetMinToolbarWidth(const TToolbarSettings& layout, int index);
int GetMinToolbarWidth(int index);
int GetToolbarWidth(const TToolbarSettings& layout, int index);
int GetToolbarWidth(int index);
int GetVerticalBandWidth(const TToolbarSettings& layout);
int GetVerticalBandWidth();
int GetToolbarRows(const TToolbarSettings& layout, int index);
int GetToolbarRows(int index);
int GetComboWidth(const TToolbarSettings& layout, int index, CommandId id);
void SetComboWidth(TToolbarSettings& layout, int index, CommandId id, int width);
// A width the user gave a box, kept between twice the scroll-bar arrow and a quarter screen.
int LimitComboWidth(int stored, int scrollArrowWidth, int screenWidth);
// The document bar's least width when it stands among the toolbars.
int DocumentBarMinWidth();

}  // namespace commands
