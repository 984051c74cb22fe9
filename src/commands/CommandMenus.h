// What the command manager's menus ask of the subsystems above the commands: the favourites
// folder and its links, the recent documents, the window captions, sounds, the messages of the
// name checks, and the tracking of popup menus; and the owner drawing of the picture items that
// the toolbar manager provides. Each default stands for "not installed"; the owners install
// theirs at start-up, tests install fakes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Menus.h"

namespace model {
class TDoc;
}

namespace commands {

class MenuHost {
public:
    virtual ~MenuHost() = default;
    // The favourites folder, and its links and empty sub-folders (the latter ending with '/'),
    // found recursively with the mask ("*.desktop").
    virtual std::u16string FavouritesFolder() const { return {}; }
    virtual std::vector<std::u16string> CollectFilesRecursive(const std::u16string& folder, const std::u16string& mask) {
        return {};
    }
    // The target a link file stands for; empty when it cannot be read.
    virtual std::u16string ResolveShortcut(const std::u16string& link) { return {}; }
    // The program's sound event.
    virtual void PlayEvent(int event) {}
    // The document dispatcher and its recent-documents list.
    virtual bool DispatcherExists() const { return false; }
    virtual std::vector<std::u16string> RecentDocuments() const { return {}; }
    // A path shortened to the main window's path width for a menu.
    virtual std::u16string ShortenPathForDisplay(const std::u16string& path) const { return path; }
    // The caption of a document's window.
    virtual std::u16string DocumentCaption(model::TDoc& document) const;
    // Lists the menus read: the inserted pictures, the language history.
    virtual bool InsertedPicturesListed() const { return false; }
    virtual bool LanguageHistoryListed() const { return false; }
    virtual std::u16string SpellcheckLanguageName() const { return {}; }
    virtual bool PictureFormatDialogOpen() const { return false; }
    // The option of the default format of new documents (1000 + it is the default item).
    virtual int DefaultNewDocumentFormat() const { return 0; }
    // Whether the toolbars are being customised and the command bar the component is (or
    // whose parent is), with its tag; -1 when it is none.
    virtual bool ToolbarCustomising() const { return false; }
    virtual int CustomisingCommandBar(TComponent* component) const { return -1; }
    // The command a command-bar button runs (its tag); false for any other component.
    virtual bool ButtonCommand(TComponent* component, std::int32_t& command) const { return false; }
    // A name check's message (information).
    virtual void ShowMessage(const std::string& text) {}
    // The refusal of the names kept for the program's own bookmarks, with its message.
    virtual bool BookmarkNameReserved(const std::u16string& name);
    // Shows a popup menu; the platform's tracking by default.
    virtual int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params);
    // The interface is refreshed after a bookmark check chose an existing bookmark.
    virtual void RefreshInterface() {}
    // An optional question (the user may have silenced it); true for Yes.
    virtual bool AskOptionalQuestion(int index, const std::string& text) { return false; }
    // The spellcheck manager checks in the background.
    virtual void StartBackgroundSpellcheck() {}
    // The Vivir Uded word store collects typed words; password-protected documents are left
    // out of the collection.
    virtual bool CollectWords() const { return false; }
    virtual void SetCollectWords(bool on) {}
    virtual bool ExcludeProtectedDocuments() const { return false; }
    virtual void SetExcludeProtectedDocuments(bool on) {}
    // How many characters a suggestion must add to the typed word (1-20, "PowerType_SuggAddedLength").
    virtual int SuggestionAddedLength() const { return 2; }
    virtual void SetSuggestionAddedLength(int length) {}

    // The spellcheck manager's current problem: the misspelt word, where it stands (paragraph,
    // start, length) and the suggestions for it; replacing it in the document by suggestion i.
    virtual std::u16string MisspeltWord() const { return {}; }
    virtual bool MisspellingRange(int& paragraph, int& start, int& length) const { return false; }
    virtual std::u16string Suggestion(int index) const { return {}; }
    virtual bool ReplaceWithSuggestion(model::TDoc& document, int index) { return false; }
    // The custom dictionaries of the current spellchecker, by number.
    virtual bool AddToCustomDictionary(int dictionary, const std::u16string& word) { return false; }
    virtual bool EditCustomDictionary(int dictionary, const std::u16string& word) { return false; }
    // An entry of the AutoCorrect options of the spellcheck language.
    virtual bool AddAutoCorrectEntry(const std::u16string& word, const std::u16string& replacement) { return false; }
    // The document's next formatting change came from a context menu.
    virtual void MarkChangeFromContextMenu(model::TDoc& document) {}
    // The language moves to the front of the language history.
    virtual void AddLanguageToHistory(std::uint16_t language) {}
    // The toolbar band updates its bars; the Format Palette list repaints when it exists.
    virtual void UpdateToolbars() {}
    virtual void RepaintFormatPalette() {}
    // The name of the Format Palette item the Format Brush holds ("" none), and forgetting it.
    virtual std::u16string FormatBrushPaletteItem() const { return {}; }
    virtual void ClearFormatBrushPaletteItem() {}
};
// Not owned; null puts the default back.
void InstallMenuHost(MenuHost* host);
MenuHost& MenuServices();

// The toolbar manager's owner drawing of menu items: the text-wrapping pictures (15081-15087,
// 150204 and the position pictures 15097-15105) and the command images of the cell alignment
// items (16120-16128). The defaults draw the wrapping items the framework's way with their
// picture, and the position and cell-alignment items as their picture alone.
struct ToolbarMenuDrawing {
    TMenuMeasureItemEvent measurePicture;
    TMenuDrawItemEvent drawPicture;
    TMenuDrawItemEvent drawCommandImage;
};
ToolbarMenuDrawing& ToolbarMenuHandlers();

}  // namespace commands
