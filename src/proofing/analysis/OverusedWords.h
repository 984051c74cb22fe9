// The floating, stay-on-top "Overused Words" window: repetitions, word frequencies and overlong
// sentences of the active document.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "model/DocPosition.h"
#include "proofing/analysis/WordFrequencies.h"

class TButton;
class TCheckBox;
class TLabel;
class TListBox;
struct TMessage;
class TPageControl;
class TPopupMenu;
class TPanel;
class TTabSheet;
class TUpDownEdit;

namespace model {
class TDoc;
}
namespace commands {
class TCommandBarButton;
}

namespace proofing {

extern const TClass TOverusedWordsFormClass;

class TOverusedWordsForm : public TFloatingNonModalForm {
public:
    explicit TOverusedWordsForm(TComponent* owner);
    ~TOverusedWordsForm() override;
    const TClass* ClassType() const override { return &TOverusedWordsFormClass; }

    TPageControl* PgCtrl = nullptr;
    TTabSheet* TooCloseTabSheet = nullptr;
    TTabSheet* StatsTabSheet = nullptr;
    TTabSheet* SentTabSheet = nullptr;
    TCheckBox* InflectChkBx = nullptr;
    TCheckBox* HomophoneChkBx = nullptr;
    TUpDownEdit* MinDistUpDnEdt = nullptr;
    TButton* PrevBtn = nullptr;
    TButton* NextBtn = nullptr;
    TButton* IgnoreBtn = nullptr;
    TButton* InflectBtn = nullptr;
    TButton* HomophoneBtn = nullptr;
    TButton* IgnoredBtn = nullptr;
    TListBox* WordLstBx = nullptr;
    TPanel* AbortedPanel = nullptr;
    TButton* ResumeBtn = nullptr;
    TButton* PrevOccurBtn = nullptr;
    TButton* NextOccurBtn = nullptr;
    TButton* SelAllBtn = nullptr;
    TButton* UnwantedBtn = nullptr;
    TButton* AddToUnwantedBtn = nullptr;
    TButton* RmvFromUnwantedBtn = nullptr;
    TUpDownEdit* SentSizeEdt = nullptr;
    TButton* SentPrevBtn = nullptr;
    TButton* SentNextBtn = nullptr;
    TButton* CloseBtn = nullptr;
    TPopupMenu* WordLstBxPopupMenu = nullptr;
    // The toggles above the Frequencies list: alphabetical order, order by frequency, unwanted
    // words first, grouped inflected forms, numerals, phrases.
    std::array<commands::TCommandBarButton*, 6> ViewButtons{};

    bool Ready = false;
    bool Busy = false;
    bool Aborted = false;

    // Page 0 Repetitions, 1 Frequencies, 2 Overlong Sentences.
    void SelectPage(int page);
    void FindRepetitionClick(bool next);
    void FindSentenceClick(bool next);
    // Counts again when the document changed (or always, unless resort only) and fills the list.
    void RefreshFrequencies(bool resortOnly);
    void UpdateControls();
    // A view button (position 0-5) pressed: the order buttons re-sort, the others switch their
    // option and fill the list again (counting only when the document changed).
    void ViewButtonClick(int position);
    // The list's entries, one line each (text, TAB, count), as Unicode text on the clipboard.
    void SendToClipboard();
    // The entries as the list shows them.
    const std::vector<FrequencyListEntry>& Entries() const { return entries_; }
    // The user's inflected forms (tag 1), homophones (2) or ignored pairs (0) in the list editor.
    void EditWordList(int tag);
    // The unwanted words and phrases of the document's frequency language in the list editor;
    // the frequency tables count again afterwards.
    void EditUnwantedWords();

protected:
    void ResourcesRead() override;

private:
    using Entry = FrequencyListEntry;
    void StepOccurrence(bool next);
    void SelectAllOccurrences();
    void IgnoreClick();
    // Adds the highlighted entry's forms to the unwanted words, or removes them.
    void ChangeUnwanted(bool add);
    bool SelectedIsUnwanted();
    const Entry* SelectedEntry();
    void PlaceViewButtons();
    void DrawEntry(int index, const RECT& rect);
    void EntryHint(TMessage& message);

    std::vector<Entry> entries_;
    model::TDoc* keyDocument_ = nullptr;
    std::int32_t keySerial_ = 0, keySerial2_ = 0;
    unsigned keyFlags_ = 0;
};

// What a list editor shows under its list, and the lines it takes.
struct OverusedListRules {
    std::u16string explanation;
    std::function<bool(const std::u16string& line)> accepts;
};
// The list editor the window's word lists open in (caption, label, lines edited in place; false
// when cancelled); start-up installs the dialogs' editor.
using OverusedListEditor =
    std::function<bool(const std::u16string&, const std::u16string&, TStrings&, const OverusedListRules&)>;
// A line of a group list: not empty, no empty item, not ending with a comma, and two items
// (a pair) or at least two (a group).
bool AcceptsGroupLine(const std::u16string& line, bool pair);
void SetOverusedListEditor(OverusedListEditor editor);
// The edited lines made sound: spaces trimmed and dropped around commas, empty items dropped,
// lines of fewer than two items (other than two, for pairs) deleted.
std::vector<std::string> NormalizeGroupLines(const std::vector<std::string>& lines, bool pairs);

// The text of a count as the Frequencies list shows it: thousands apart by a space.
std::string GroupedCount(int count);
// The Frequencies entries as the clipboard gets them: text, TAB and count per line, lines
// joined by CR LF.
std::u16string FrequencyListText(const std::vector<FrequencyListEntry>& entries);

// Makes the single window when needed, with the settings' values (it stays hidden).
TOverusedWordsForm& ShowOverusedWords();
// Command 890: the window shown and brought to the front.
void ShowOverusedWordsWindow();
// The browse-by-object commands: the page (0 or 2) switched to and its Previous or Next run.
void BrowseOverusedWords(int page, bool next);
void FreeOverusedWordsForm();
// The window hidden when it is shown (one of the main window's tool windows).
void HideOverusedWordsWindow();

}  // namespace proofing
