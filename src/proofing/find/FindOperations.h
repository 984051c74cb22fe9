// What the find and replace commands do to a document: Find Next, Replace, Find & Select All and
// Replace All, the choice of the search scope, the prompts at the end of a scope, building a
// replacement from the replace pattern, and the background search for the other occurrences of a
// selected word. The Find/Replace window holds one TFindOperations and answers its TFindUi.
#pragma once

#include <cstdint>
#include <string>

#include "model/DocPosition.h"

namespace model {
class TDoc;
class TCompoundFragment;
}

namespace proofing {

inline constexpr char kFindSpecifyText[] = "Please specify text to find.";
inline constexpr char kFindSpecifyTextOrFormatBox[] =
    "Please either specify text to find, or check \"Format\" below the \"Find what\" box and specify a format "
    "pattern to search for.";
inline constexpr char kFindSpecifyTextOrFormat[] =
    "Please either specify text to find, or use the buttons below the \"Find what\" box to specify a format pattern "
    "to search for.";
// The request for a text to find, after what the window shows: More and its find Format box.
inline const char* SpecifyFindTextMessage(bool more, bool formatBox) {
    return !more ? kFindSpecifyText : !formatBox ? kFindSpecifyTextOrFormatBox : kFindSpecifyTextOrFormat;
}
inline constexpr char kFindPatternInvalid[] = "The \"Find what\" pattern is invalid.";
inline constexpr char kReplacePatternInvalid[] = "The \"Replace with\" pattern is invalid.";
inline constexpr char kNoInstanceFound[] = "No (other) instance of the search item could be found.";
inline constexpr char kNoteEndNotReplaced[] =
    "This operation is not possible when the selection includes the last paragraph mark of a footnote/endnote.";
inline constexpr char kEndMarksNotReplaced[] = "The selected paragraph end marks cannot be replaced.";
inline constexpr char kReplacedCount[] = "Search complete. Replaced %d occurrence(s).";
inline constexpr char kSelectedCount[] = "Search complete. Quillora found and selected %d occurrence(s).";
inline constexpr char kTooManySelected[] =
    "Quillora found too many items. They cannot all be selected together.\rOnly the first %d items were actually "
    "selected.";
inline constexpr int kMaxSelectedMatches = 32767;

// What the operations ask of the Find/Replace window and the program around them. The defaults
// answer as a hidden window would: no messages shown, No to every question.
class TFindUi {
public:
    virtual ~TFindUi() = default;
    // Shows the window (or the side panel's find page) focused on the Find what box (page 0) or
    // the Replace with box (page 1).
    virtual void ShowAndFocus(int page) {}
    virtual bool MoreShown() { return false; }
    // While the side panel's find page shows (and the window does not): true, with the page's
    // find text and the replacement. The keys run that search, even before the window ran one.
    virtual bool FindPageSearch(std::u16string& find, std::u16string& replace) { return false; }
    virtual bool FormatBoxChecked() { return false; }
    // The scope radio buttons: −1 hidden, 0 whole document, 1 selection.
    virtual int ScopeChoice() { return -1; }
    virtual void UpdateScopeLabel() {}
    virtual void AddToFindHistory(const std::u16string&) {}
    virtual void AddToReplaceHistory(const std::u16string&) {}
    virtual void Information(const std::string&) {}
    // An optional question answered Yes (true) or No.
    virtual bool Question(const std::string&, int optionalMessage) { return false; }
    virtual void PlayFoundSound() {}
    // Other windows disabled, keys suspended and Esc watched while a search runs, and back; the
    // defaults set and clear the command manager's long-operation and cancel flags.
    virtual void BeginLongOperation();
    virtual void EndLongOperation();
    // The command manager's flag 4: no return to the origin and no "No (other) instance" message.
    virtual bool QuietEnd() { return false; }
    // Esc was pressed (the command manager's cancel flag); cleared by EndLongOperation.
    virtual bool Cancelled();
    // Status-bar progress for long Replace All passes.
    virtual void BeginProgress(const std::string&, int) {}
    virtual void EndProgress() {}
    // Find & Select All and Replace All get the window out of the way of the document while they
    // run; true when it was showing. Replace All brings it back afterwards.
    virtual bool HideForOperation() { return false; }
    virtual void ShowAfterOperation() {}
    // The clipboard's text for "^c"; false when it has none.
    virtual bool ClipboardText(std::u16string&) { return false; }
};

// Puts "\" before ( ) * < > ? @ [ \ ] { | } when wildcards are on.
std::u16string EscapeWildcards(const std::u16string& text, bool wildcards);

// The search origin of a series of find operations: set to the cursor when unset, unset by a
// click, a key or a command.
void SetSearchOrigin(model::TDoc& document);
void ResetSearchOrigin(model::TDoc& document);
bool HasSearchOrigin(const model::TDoc& document);

class TFindOperations {
public:
    explicit TFindOperations(TFindUi* ui = nullptr);

    bool Busy = false;
    std::uint8_t LastAction = 4;  // 0 Find Next, 1 Replace, 3 Replace All, 4 none yet
    int WrapCount = 0;
    bool FindUsed = false;
    bool ReplaceUsed = false;
    std::u16string FindText;
    std::u16string ReplaceText;

    void SetUi(TFindUi* ui) { ui_ = ui ? ui : &defaultUi_; }

    bool CompileFindPattern(bool silent);
    bool CompileReplacePattern();
    // 0 Find Next, 1 Replace, 2 the last operation again, 3 Replace All.
    void RunCommand(model::TDoc& document, int kind);
    // False when Esc ended the search.
    bool FindNext(model::TDoc& document);
    bool Replace(model::TDoc& document, bool noFindNext);
    bool FindAll(model::TDoc& document, bool replaceToo, bool silent);
    // One replacement of the found range inside the open operation; the end of the new text.
    model::DocPosition ReplaceFound(model::TDoc& document, const model::DocRange& range);

    // 0 whole document, 1 the selection.
    int GetSelectionScope(model::TDoc& document);
    void SetupSearchScope(model::TDoc& document);
    bool AskToContinue(model::TDoc& document);
    void ReturnToSearchOrigin(model::TDoc& document);

private:
    bool FormatOnlyReplacement() const;
    // The text of one replacement; the end of the new text.
    model::DocPosition BuildReplacement(model::TDoc& document, const model::DocRange& range);
    bool Backward() const;
    void EditableScope(model::TDoc& document, model::TCompoundFragment& out) const;

    TFindUi defaultUi_;
    TFindUi* ui_;
};

// The Find/Replace window's operations, one for the program.
TFindOperations& FindOperations();

// The occurrences of a selected word in one paragraph, appended to found: loose matching (or
// exact with exactMatch), at word boundaries, no wildcards and no format conditions; the find
// state is left as it was. The view services' occurrence finder.
void FindWordOccurrences(model::TDoc& document, int paragraph, const std::u16string& word, bool exactMatch,
                         model::TCompoundFragment& found);

}  // namespace proofing
