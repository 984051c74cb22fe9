#include "proofing/ProofingPort.h"

#include "framework/StringLists.h"
#include "model/Document.h"
#include "proofing/SpellAsYouType.h"
#include "proofing/SpellWords.h"
#include "proofing/Spellcheck.h"
#include "proofing/SpellcheckCommand.h"
#include "proofing/SpellcheckManager.h"
#include "shell/Languages.h"

namespace proofing {

bool ProgramProofingPort::MisspellingAtCursor(model::TDoc& document) {
    TSpellcheckManager& manager = SpellcheckManager();
    TSpellWordSpan span;
    DWORD language = 0;
    GetWordRange(manager, document, document.cursor, span, language);
    if (span.Span.length <= 0 || span.Address) return false;
    TSpellchecker* spellchecker = manager.GetSpellchecker(language, true);
    if (!spellchecker) return false;
    std::string word;
    document.GetSpanAnsiText(span.Span, word);
    return spellchecker->SpellcheckWord(word, -1, true, nullptr, language) == kWordMisspelled &&
           CheckWordInPhrase(*spellchecker, document, span.Span, language, nullptr, word) == kWordMisspelled;
}

bool ProgramProofingPort::IsSpeltCorrectly(std::uint16_t language, const std::u16string& word) {
    TSpellchecker* spellchecker = SpellcheckManager().GetSpellchecker(language, true);
    return spellchecker && spellchecker->SpellcheckWord(spellchecker->ToAnsi(word), -1, true, nullptr, language) ==
                               kWordCorrect;
}

std::u16string ProgramProofingPort::FirstSuggestion(std::uint16_t language, const std::u16string& word) {
    TSpellchecker* spellchecker = SpellcheckManager().GetSpellchecker(language, true);
    if (!spellchecker) return {};
    TStringList list;
    if (spellchecker->SpellcheckWord(spellchecker->ToAnsi(word), -1, false, &list, language) == kWordCorrect ||
        list.Count() == 0)
        return {};
    return spellchecker->ToWide(list.Get(0));
}

std::u16string ProgramProofingPort::LanguageName(std::uint16_t language) {
    return GetLangManager().GetLanguageName(language);
}

bool ProgramProofingPort::Spellcheck(model::TDoc& document) {
    SpellcheckPendingWord(document, true);
    SpellcheckManager().Spellcheck(document, kSpellcheckCommand, model::DocRange{});
    return true;
}

bool ProgramProofingPort::RecheckDocuments() {
    SpellcheckManager().DictionariesChanged();
    return true;
}


}  // namespace proofing
