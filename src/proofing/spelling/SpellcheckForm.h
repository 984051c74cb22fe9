// The Spellcheck dialog the Spellcheck command shows for each misspelled or doubled word (the
// word, a replacement, the suggestions; change, ignore, add to a user dictionary), and the
// question with which capitalisation a word with capitals goes into a user dictionary.
#pragma once

#include <string>

#include "framework/forms/BaseForms.h"
#include "platform/Types.h"
#include "proofing/spelling/SpellcheckCommand.h"

class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TListBox;
class TRadioButton;

namespace proofing {

class TSpellchecker;

extern const TClass TSpellcheckFormClass;
extern const TClass TAdjustWordCaseFrmClass;

inline constexpr char16_t kNoSuggestions[] = u"(no suggestions)";

class TSpellcheckForm : public TFormEx {
public:
    explicit TSpellcheckForm(TComponent* owner) : TFormEx(owner) {}
    const TClass* ClassType() const override { return &TSpellcheckFormClass; }

    // Fills the dialog from the command's question.
    void Prepare(const TSpellcheckQuestion& question);
    // The click of every button by its tag (and the double click of a suggestion).
    void ButtonClick(int tag);
    void UpdateHints();
    void SuggestLstBxClick();
    // True when the spellchecker has a user dictionary, after offering to make one.
    bool EnsureUserDictionary();
    // The index of the user dictionary chosen in the list, -1 for none.
    int SelectedDictionary() const;

    TLabel* MisspeltWordLbl = nullptr;
    TEdit* MisspeltWordEdt = nullptr;
    TEdit* RplcWithEdt = nullptr;
    TListBox* SuggestLstBx = nullptr;
    TButton* ChangeBtn = nullptr;
    TButton* ChangeAllBtn = nullptr;
    TButton* IgnoreBtn = nullptr;
    TButton* IgnoreAllBtn = nullptr;
    TButton* AddToLexBtn = nullptr;
    TButton* AddReplacementToLexBtn = nullptr;
    TComboBox* LexCmbBx = nullptr;
    TButton* EditLexBtn = nullptr;
    TButton* CloseBtn = nullptr;

    TSpellchecker* Spellchecker = nullptr;
    bool ReplaceWord = false;
    bool SingleWord = false;
    // Set by Change All during a single-word check: the whole document is to be checked.
    bool WholeDocumentWanted = false;
    std::u16string LanguageName;

protected:
    void ResourcesRead() override;

private:
    std::string DocumentWord() const;
    std::string Replacement() const;
    void FillDictionaries();
    // Change and Change All with an empty replacement: false when nothing is to be changed
    // (an edit never filled moves on as Ignore does; one the user emptied asks first).
    bool ChangesToNothingAgreed();
    bool hasSuggestions_ = false;
    bool filling_ = false;
    bool replacementEmptied_ = false;
};

// The command's dialog: created on first use and kept; answers 0 go on, 1 change, 3 stop.
int AskSpellcheckDialog(TSpellcheckQuestion& question);
// Frees the kept dialog (at program end).
void FreeSpellcheckDialog();

class TAdjustWordCaseFrm : public TStdDlgForm {
public:
    explicit TAdjustWordCaseFrm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TAdjustWordCaseFrmClass; }

    TRadioButton* RadBtn1 = nullptr;
    TRadioButton* RadBtn2 = nullptr;
    TRadioButton* RadBtn3 = nullptr;
    TLabel* L1 = nullptr;
    TLabel* L2 = nullptr;
    TLabel* L3 = nullptr;

protected:
    void ResourcesRead() override;
};

// Settles the capitalisation a word with capitals is stored with: a word of one character,
// all in lower case or with irregular capitals is kept as it is without asking. False when the
// user cancels.
bool AskWordCase(std::string& word, DWORD language);

}  // namespace proofing
