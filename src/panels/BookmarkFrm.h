// The Bookmarks page of the Control Board (the active document's bookmarks by name or by
// location, several selectable), the rules for bookmark names, and what the page's commands do:
// go to, rename (updating the hyperlinks that lead to the old name), delete, and link the
// selection to a bookmark. Each change is one undo step.
#pragma once

#include <functional>

#include "framework/forms/BaseForms.h"
#include "panels/ListPagePanel.h"

namespace panels {

inline constexpr int kBookmarkNameLength = 40;

// The separator set (59 code units) and the quote set (10) of bookmark names.
bool IsBookmarkSeparator(char16_t c);
bool IsBookmarkQuote(char16_t c);
// Every character of the quote set (and with separators also of the separator set) becomes "_".
std::u16string ReplaceBookmarkCharacters(std::u16string name, bool separators);

// The hover preview of a point bookmark (an empty range): one character each side where there
// is one, not back over the start of its line nor forward over the paragraph's end mark.
void WidenPointBookmark(model::TDoc& document, model::DocRange& range);

// Why a new name for a bookmark is refused, empty when it is accepted: others are the names of
// the document's other bookmarks. Reserved names are reported as reserved.
std::string BookmarkRenameProblem(const std::u16string& name, const std::vector<std::u16string>& others,
                                  bool& reserved);

// Renames the bookmark (one undo step of the "format bookmarks" kind) after the characters of
// both sets became "_"; nothing when the cleaned name equals the old one exactly. When
// hyperlinks without an address lead to the old name, askUpdate decides whether they are made to
// lead to the new one, in one further undo step. The name given back is the one the bookmark
// took (empty when nothing changed).
std::u16string RenameBookmark(model::TDoc& document, model::TField& bookmark, const std::u16string& newName,
                              const std::function<bool()>& askUpdate);
// The hyperlinks without an address that lead to the bookmark name (ignoring case).
std::vector<model::TField*> HyperlinksToBookmark(model::TDoc& document, const std::u16string& name);
// Deletes the bookmarks of the names as one undo step.
void DeleteBookmarks(model::TDoc& document, const std::vector<std::u16string>& names);
// The selection becomes a hyperlink to the bookmark (links in it are replaced), one undo step.
void LinkSelectionToBookmark(model::TDoc& document, const std::u16string& name);

extern const TClass TBookmarkPanelClass;

class TBookmarkPanel : public TListPagePanel {
public:
    explicit TBookmarkPanel(TComponent* owner);
    ~TBookmarkPanel() override;
    const TClass* ClassType() const override { return &TBookmarkPanelClass; }

    // The selected rows' bookmarks, in row order.
    std::vector<model::TField*> SelectedBookmarks() { return SelectedFields(); }

protected:
    bool HoverRange(model::TDoc& document, int row, model::DocRange& shown, model::DocPosition& at) override;
};

// The program's page, null before it was first shown.
TBookmarkPanel* BookmarkPanel();
// The page's commands on its selected bookmarks: 4530 go to, 4532 rename, 4533 delete, 4536
// link the selection; false for another id.
bool BookmarkPanelCommand(int command);
// The bookmark becomes the document's highlighted one in the page's list.
void HighlightBookmark(model::TDoc& document, model::TField* bookmark);
// The check of the rename entry: true when the name is acceptable (it is not changed).
bool ValidateBookmarkRename(TBookmarkPanel& panel, const std::u16string& name);

extern const TClass TBookmarkFormClass;

// The "Bookmarks" chooser (form "BookmarkForm").
class TBookmarkForm : public TStdDlgForm {
public:
    explicit TBookmarkForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TBookmarkFormClass; }
    void ResourcesRead() override;
    void DlgButtonClick(TObject* button) override;

    // Refills the list from the document (by name or by location) selecting the name (the first
    // row when it is not found); OK is enabled only when the document has bookmarks.
    void FillBookmarkList(const std::u16string& name);
    // The first name that begins with the typed text becomes the top row; nothing is selected.
    void NameEdtChange();
    void NameLstBxClick();
    void SortClick();

    model::TDoc* Document = nullptr;
    std::u16string Chosen;
    bool Updating = true;
    TEdit* NameEdt = nullptr;
    TListBox* NameLstBx = nullptr;
    TRadioButton* NBtn = nullptr;
    TRadioButton* LBtn = nullptr;

protected:
    bool OkAccepted() override;
};

// The "Bookmarks" chooser: true with the chosen name when the user picked an existing bookmark.
bool ChooseBookmark(model::TDoc& document, std::u16string& name);

// The Bookmarks page with the boards.
void RegisterBookmarksPage();

}  // namespace panels
