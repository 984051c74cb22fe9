// The drop-down menus of the toolbar buttons: one popup menu, filled just before it opens for
// the command of the button that opened it, from the command's menu resource and the live lists
// (recent documents, favourites, clipboard history, recent pictures and inserted documents).
// Tall drop-downs are split into balanced columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "platform/Types.h"

class TBitmap;
class TCanvas;
class TMenuItem;
class TPopupMenu;

namespace commands {

// What the drop-down menus ask of the program's lists; the defaults hold nothing.
class ToolbarMenuHost {
public:
    virtual ~ToolbarMenuHost() = default;
    // The captions of the clipboard manager's history, in history order.
    virtual std::vector<std::u16string> ClipboardHistory() { return {}; }
    // Pastes the history entry of that index into the command-target document.
    virtual void PasteHistoryEntry(int index) {}
    // The inserted-pictures history ("InsertPics") and the inserted-documents history
    // ("InsertDocs"), newest first.
    virtual std::vector<std::u16string> InsertedPictures() { return {}; }
    virtual std::vector<std::u16string> InsertedDocuments() { return {}; }
    // Draws the sample of an underline style across the rectangle in the canvas's brush colour.
    virtual void DrawUnderlineSample(TCanvas* canvas, const RECT& rect, int code) {}
    // The language history, newest first: each language's id and display name.
    struct Language {
        int id = 0;
        std::u16string name;
    };
    virtual std::vector<Language> LanguageHistory() { return {}; }
    // Draws page 1 of a Quick Table document into preview (250 x 100, filled with the page
    // colour): the used part from the left edge, 6 pixels from the top. False when the document
    // cannot be opened.
    virtual bool RenderQuickTablePreview(const std::u16string& path, TBitmap& preview) { return false; }
};
// Not owned; null puts the default back.
void InstallToolbarMenuHost(ToolbarMenuHost* host);
ToolbarMenuHost& ToolbarMenuServices();

// The resource a command's drop-down is read from; empty for none.
std::string DropDownMenuResource(CommandId id);
// The shared drop-down menu of the toolbar buttons, made on first use; it fills itself for the
// command of the button that opens it.
TPopupMenu* ToolbarDropDownMenu();
void FreeToolbarDropDownMenu();
// The command whose drop-down was built last.
CommandId CurrentDropDownCommand();
// Empties the menu and fills it for the command.
void BuildDropDownMenu(TPopupMenu* menu, CommandId id);

// The underline styles of the underline button's gallery, in menu order.
const std::vector<std::int32_t>& UnderlineStyleChoices();
// The underline button's gallery, made on first use: one sample per style, the current style
// (the Format Brush's in Format Brush mode) checked; a click underlines in that style.
TPopupMenu* ToolbarUnderlineMenu();
void BuildUnderlineMenu(TPopupMenu* menu);

// The language button's drop-down, made on first use: the language history, newest first, each
// setting the language of the selection, above the "LNGHIST" items.
TPopupMenu* ToolbarLanguageMenu();
void BuildLanguageMenu(TPopupMenu* menu);

struct MenuColumns {
    int columns = 1;
    int rowsPerColumn = 0;
};
// Splits the sub-items of item into balanced columns of at most 12 rows, as many as fit in the
// available height (in pixels, less the menu's margin), starting each new column with a bar
// break.
MenuColumns ArrangeMenuColumns(TMenuItem* item, int availableHeight, int itemHeight);
// The height a menu dropped from the control has (the larger of the room below it and above it
// on its monitor's work area), less the menu's margin; the whole work area without a control.
int MenuDropRoom(const TControl* control);

}  // namespace commands
