// The Find page of the side panel: the search that lists every match of the find text in the
// documents it covers, collected in short time slices while the program is idle, with a short
// display text around each match. The side panel hosts the page and draws its result list from
// the results kept here per document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/controls/Controls.h"
#include "model/DocPosition.h"

class TButton;
class TCheckBox;
class TComboBox;
class THyperBox;
class TLabel;
class TPopupMenu;
class TSpeedButton;

namespace model {
class TDoc;
}

namespace proofing {

// The marks of the result list's display texts: context and found text.
inline constexpr char16_t kResultContextMark = 15;
inline constexpr char16_t kResultFoundMark = 12;
inline constexpr int kResultSliceMs = 100;
inline constexpr int kResultEditPauseMs = 1000;

// The results of one document.
struct TFindResults {
    std::vector<model::DocRange> Found;    // the selected part of each match, in document order
    std::vector<model::DocRange> Matches;  // each whole match, contexts included
    std::vector<std::u16string> Texts;     // each match's display text
    int ResumePar = 0;                     // where collection goes on; −1 when done
    bool Wanted = false;
    bool Collapsed = false;
    std::uint64_t TextStamp = 0;  // the document's text when the results were complete
    void Reset() {
        Found.clear();
        Matches.clear();
        Texts.clear();
        ResumePar = 0;
    }
};

// A part of a display text cut to 32 characters: the text before a match loses from its
// beginning, the others from their end, one character that is no letter or digit at a time or a
// whole word with the character beside it on the inner side (only while at least 9 characters
// stay inside it); " ... " marks a cut part.
std::u16string ShortenResultPart(const std::u16string& part, bool before);
// The display text of a match: the context before, the matched text, the context after, each
// between its marks.
std::u16string FindResultText(model::TDoc& document, const model::DocRange& selected, const model::DocRange& whole);

// One slice of collecting: compiles the find text (Use wildcards from the find options), searches
// forward from the resume paragraph until the slice's time is over, appends what it found and
// moves the resume paragraph on; the find state is left as it was. True when the document is
// done (ResumePar −1) or the text does not compile.
bool CollectResults(model::TDoc& document, TFindResults& results, const std::u16string& findText,
                    int sliceMs = kResultSliceMs);

// The documents a scope covers: 0 the active one, 1 those selected on the document bar (none
// when fewer than two are selected), 2 all open documents.
std::vector<model::TDoc*> GetSearchDocuments(int scope, model::TDoc* active, const std::vector<model::TDoc*>& selected,
                                             const std::vector<model::TDoc*>& open);

// The pause after typing in the page: the results are rebuilt only once no edit came for a
// second.
struct TFindPanelEdits {
    std::uint64_t LastEditTick = 0;
    void Edited(std::uint64_t now) { LastEditTick = now; }
    bool RebuildDue(std::uint64_t now) const {
        return LastEditTick != 0 && now - LastEditTick >= static_cast<std::uint64_t>(kResultEditPauseMs);
    }
    void Rebuilt() { LastEditTick = 0; }
};

// The side panel's find page: the find text, the scope, the result list and the buttons that
// select or replace every result. The side panel hosts it and builds its list; the results of
// each searched document are kept here.
extern const TClass TFindPanelClass;

class TFindPanel : public TCustomControl {
public:
    explicit TFindPanel(TComponent* owner);
    ~TFindPanel() override;
    const TClass* ClassType() const override { return &TFindPanelClass; }

    TLabel* HeaderLabel = nullptr;
    TComboBox* FindBox = nullptr;  // its items mirror the window's find history
    TComboBox* ScopeBox = nullptr;
    TLabel* ResultsLabel = nullptr;
    THyperBox* ResultsBox = nullptr;
    TButton* SelectAllBtn = nullptr;
    TButton* ReplaceAllBtn = nullptr;
    // The search options menu ("FINDPANEL") and its button; the replace text, shown while the
    // window shows More.
    TSpeedButton* OptionsButton = nullptr;
    TPopupMenu* OptionsMenu = nullptr;
    TLabel* ReplaceLabel = nullptr;
    TComboBox* ReplaceBox = nullptr;  // its items mirror the window's replace history
    bool ReplaceShown = false;
    // The window's More/Less switch (two arrows: down for More, up for Less), and the "Add
    // special symbol" buttons beside the find box (0) and the replace box (1).
    TSpeedButton* MoreButton = nullptr;
    TSpeedButton* SymbolButtons[2] = {nullptr, nullptr};
    TPopupMenu* SymbolMenu = nullptr;
    // With More: the "Format" boxes of the find text (0) and the replacement (1), mirroring the
    // window's, and under each, while it is ticked, the buttons of its font, paragraph, style and
    // language conditions.
    TCheckBox* FormatBoxes[2] = {nullptr, nullptr};
    TButton* FormatButtons[2][4] = {{nullptr, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
    bool Ready = false;
    int SavedSearchesTaken = 0;  // the window's count of applied saved searches last met
    bool Busy = false;  // a search or replace started from the panel is running
    int Scope = 0;      // 0 current document, 1 selected documents, 2 all documents
    int ResultsScroll = 0;
    // The results of each searched document and the find text they were collected for.
    std::vector<std::pair<const model::TDoc*, TFindResults>> Results;
    std::u16string CollectedText;
    std::uint8_t CollectedOptions = 0;  // the find options the results were collected with
    std::vector<const model::TDoc*> Searched;  // the documents of the last build
    bool WindowShown = false;                  // the Find/Replace window was shown at the last build
    std::string PatternMessage;                // why the find text does not compile; empty when it does
    std::uint64_t CollectStart = 0;
    std::uint64_t LastRebuild = 0;
    SIZE LastBoxSize{};
    TFindPanelEdits Edits;
    // Clicks on the result list's links (the side panel acts on them).
    std::function<void(int tag, int value)> OnResultLink;

    TFindResults& ResultsOf(const model::TDoc& document);
    void Layout(int width, int height);
    // Shows or hides the replace box (the window's More state) and lays the page out again.
    void ShowReplace(bool shown);
    // Opens the options menu under its button, its saved searches filled in.
    void ShowOptionsMenu();
    // Presses the window's More/Less switch; the page follows it.
    void ToggleMore();
    // Opens the window's special-symbol menu for a box of the page (0 find, 1 replace); a
    // choice goes into that box at its selection.
    void ShowSymbolMenu(int box);
    void InsertSymbol(int box, const std::u16string& code);
    // The boxes' lists and the Format boxes take the window's histories and states; the format
    // buttons its hints.
    void CopyHistories();
    // Asks for a refresh once typing has paused long enough (a one-shot timer).
    void RefreshAfterPause(std::uint64_t now);

protected:
    void ControlProc(TMessage& message) override;
};

// Whether the side panel's find page is on screen; its find text then.
bool SidePanelFindText(std::u16string& text);

// The side panel's way of showing its find page instead of the window; true when it did.
// Without a host the window serves.
void SetSidePanelFindHost(std::function<bool()> host);
bool ShowSidePanelFindPage();

}  // namespace proofing
