#include "proofing/ProofingPort.h"

#include "framework/StringLists.h"
#include "docwindow/DocWindowServices.h"
#include "model/Document.h"
#include "model/Paragraph.h"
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


bool ProgramProofingPort::CheckWordAtCaret(model::TDoc& document, docwindow::SpellWord& out) {
    if (!SpellcheckManagerExists())
        return false;
    TSpellcheckManager& manager = SpellcheckManager();
    if ((manager.SCFlags & (kSpellAsYouType | kSpellUnderline)) != (kSpellAsYouType | kSpellUnderline))
        return false;
    TSpellWordSpan span;
    DWORD language = 0;
    GetWordRange(manager, document, document.cursor, span, language);
    if (span.Span.length <= 0 || span.Address)
        return false;
    out = docwindow::SpellWord{};
    out.language = static_cast<std::uint16_t>(language);
    out.languageName = LanguageName(out.language);
    out.paragraph = span.Span.position.paragraph;
    out.offset = span.Span.position.offset;
    out.length = span.Span.length;
    std::string word;
    document.GetSpanAnsiText(span.Span, word);
    problemLanguage_ = out.language;
    problemWord_ = document.Paragraph(out.paragraph)->WideText().substr(static_cast<std::size_t>(out.offset),
                                                                         static_cast<std::size_t>(out.length));
    TSpellchecker* spellchecker = manager.GetSpellchecker(language, true);
    if (!spellchecker) {
        out.noSpellchecker = true;
        return true;
    }
    TStringList list;
    out.misspelt = spellchecker->SpellcheckWord(word, -1, true, nullptr, language) == kWordMisspelled &&
                   CheckWordInPhrase(*spellchecker, document, span.Span, language, nullptr, word) == kWordMisspelled;
    if (out.misspelt) {
        spellchecker->SpellcheckWord(word, -1, false, &list, language);
        for (int i = 0; i < list.Count(); ++i)
            out.suggestions.push_back(spellchecker->ToWide(list.Get(i)));
    }
    for (const TLexiconSlot& slot : spellchecker->EditableLexicons)
        out.dictionaries.push_back(slot.Path);
    return true;
}

namespace {

TSpellchecker* ProblemSpellchecker(std::uint16_t language) {
    return SpellcheckManagerExists() && language != 0 ? SpellcheckManager().GetSpellchecker(language, true) : nullptr;
}

}  // namespace

bool ProgramProofingPort::IgnoreWord(const std::u16string& word) {
    TSpellchecker* spellchecker = ProblemSpellchecker(problemLanguage_);
    if (!spellchecker || word.empty())
        return false;
    spellchecker->IgnoreAll(spellchecker->ToAnsi(word));
    return true;
}

bool ProgramProofingPort::HasCustomDictionary() {
    TSpellchecker* spellchecker = ProblemSpellchecker(problemLanguage_);
    return spellchecker && !spellchecker->EditableLexicons.empty();
}

bool ProgramProofingPort::AddToCustomDictionary(const std::u16string& word) {
    return AddToUserDictionary(HasCustomDictionary() ? 0 : -1, word);
}

bool ProgramProofingPort::EditCustomDictionary(const std::u16string&) {
    return EditUserDictionary(HasCustomDictionary() ? 0 : -1);
}

bool ProgramProofingPort::AddToUserDictionary(int dictionary, const std::u16string& word) {
    TSpellchecker* spellchecker = ProblemSpellchecker(problemLanguage_);
    return spellchecker && !word.empty() && spellchecker->AddToUserDictionary(spellchecker->ToAnsi(word), dictionary);
}

bool ProgramProofingPort::EditUserDictionary(int dictionary) {
    TSpellchecker* spellchecker = ProblemSpellchecker(problemLanguage_);
    return spellchecker && spellchecker->EditUserDictionary(dictionary);
}

}  // namespace proofing
