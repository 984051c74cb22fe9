// What the commands ask of proofing, search and the text tools: the program's answers to the
// command manager's proofing port.
#pragma once

#include <map>
#include <vector>

#include "commands/CommandPorts.h"

namespace proofing {

class ProgramProofingPort : public commands::ProofingPort {
public:
    bool Installed() const override { return true; }
    bool ShowFindReplace(int page) override;
    bool RepeatFindAction(int action) override;
    bool BrowseFind(bool next) override;
    bool FindPanelHasSavableSearch() const override;
    bool SavedSearchesExist() const override;
    bool SaveCurrentSearch() override;
    bool EditSavedSearches() override;
    bool ChooseFindStyle(int box) override;
    bool ChooseFindCondition(int box, int condition) override;
    // Spelling (ProofingCommands.cpp): the Spellcheck command on the target document and the
    // spelling questions of the command states.
    bool MisspellingAtCursor(model::TDoc& document) override;
    bool IsSpeltCorrectly(std::uint16_t language, const std::u16string& word) override;
    std::u16string FirstSuggestion(std::uint16_t language, const std::u16string& word) override;
    std::u16string LanguageName(std::uint16_t language) override;
    bool HasSpellchecker(std::uint16_t language) override;
    // Vivir Uded: the typed words of the language's spellchecker as a list the commands edit,
    // and that list written back (sorted, the spellchecker's description marked changed).
    std::vector<commands::VivirUdedEntry>* VivirUdedList(std::uint16_t language) override;
    bool MarkVivirUdedListChanged(std::uint16_t language) override;
    bool Spellcheck(model::TDoc& document) override;
    bool TakeWholeSpellcheckRequest() override;
    bool RecheckDocuments() override;
    // The spelling menu of the document window: the word at the caret checked and kept as the
    // current problem, which Ignore All and the dictionary items act on.
    bool CheckWordAtCaret(model::TDoc& document, docwindow::SpellWord& word) override;
    std::u16string ProblemWord() override { return problemWord_; }
    std::uint16_t ProblemLanguage() override { return problemLanguage_; }
    bool IgnoreWord(const std::u16string& word) override;
    bool ClearIgnoredWords() override;
    bool HasIgnoredWords() override;
    bool SelectedWordMisspelt(model::TDoc& document) override;
    bool HasCustomDictionary() override;
    bool CreateCustomDictionary() override;
    // The AutoCorrect options of the language, offering a replacement for the word.
    bool AutoCorrectOptions(std::uint16_t language, const std::u16string& word) override;
    bool AddToCustomDictionary(const std::u16string& word) override;
    bool EditCustomDictionary(const std::u16string& word) override;
    bool AddToUserDictionary(int dictionary, const std::u16string& word) override;
    bool EditUserDictionary(int dictionary, const std::u16string& word) override;
    // Hyphenation (HyphenationDialogs.cpp): the options dialog.
    int ShowHyphenationOptions(std::uint8_t& autoHyphenation, std::uint8_t& hyphenateCapitals,
                               std::int32_t& hyphenationZone, std::int32_t& consecutiveLimit,
                               std::uint16_t language) override;
    // The text tools (TextToolsPort.cpp): similar formatting, editing time, the calculator and
    // the Overused Words window.
    bool FindSimilarFormatting(model::TDoc& document, bool font, bool paragraph) override;
    bool AccumulateEditingTime(model::TDoc& document) override;
    bool CalculateExpression(model::TDoc& document) override;
    bool ShowOverusedWords() override;
    bool BrowseOverusedWords(int page, bool next) override;
    // Where the current problem stands (a doubled word with the spaces before it); false
    // without one.
    bool ProblemRange(int& paragraph, int& start, int& length) const;

private:
    std::map<std::uint16_t, std::vector<commands::VivirUdedEntry>> vivirUdedLists_;
    std::u16string problemWord_;
    std::uint16_t problemLanguage_ = 0;
    int problemParagraph_ = -1, problemStart_ = 0, problemLength_ = 0;
};

// The port start-up installs in the command manager.
ProgramProofingPort& ProofingPortOfProgram();

}  // namespace proofing
