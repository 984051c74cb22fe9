#include "proofing/ProofingPort.h"

#include <algorithm>

#include "framework/StringLists.h"
#include "docwindow/DocWindowServices.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "proofing/spelling/Lexicon.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "proofing/spelling/SpellWords.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckCommand.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "proofing/autocorrect/WordCompletion.h"
#include "shell/Languages.h"

namespace proofing {

namespace {

// Whether the word at the position is misspelt, when it spans exactly `length` characters from
// there (any length when negative).
bool WordMisspeltAt(model::TDoc& document, const model::DocPosition& position, int length) {
    TSpellcheckManager& manager = SpellcheckManager();
    TSpellWordSpan span;
    DWORD language = 0;
    GetWordRange(manager, document, position, span, language);
    if (span.Span.length <= 0 || span.Address) return false;
    if (length >= 0 && (span.Span.position.paragraph != position.paragraph ||
                        span.Span.position.offset != position.offset || span.Span.length != length))
        return false;
    TSpellchecker* spellchecker = manager.GetSpellchecker(language, true);
    if (!spellchecker) return false;
    std::string word;
    document.GetSpanAnsiText(span.Span, word);
    return spellchecker->SpellcheckWord(word, -1, true, nullptr, language) == kWordMisspelled &&
           CheckWordInPhrase(*spellchecker, document, span.Span, language, nullptr, word) == kWordMisspelled;
}

}  // namespace

bool ProgramProofingPort::MisspellingAtCursor(model::TDoc& document) {
    return WordMisspeltAt(document, document.cursor, -1);
}

// A selection counts when it is one misspelt word (the blanks after it aside).
bool ProgramProofingPort::SelectedWordMisspelt(model::TDoc& document) {
    if (!document.HasSelection() || document.selection->Count() != 1) return false;
    const model::DocRange range = document.selection->GetRange(0);
    if (range.start.paragraph != range.end.paragraph || range.end.offset <= range.start.offset) return false;
    const std::u16string text = document.Paragraph(range.start.paragraph)->WideText();
    int end = std::min(range.end.offset, static_cast<int>(text.size()));
    while (end > range.start.offset && text[static_cast<std::size_t>(end - 1)] == u' ') --end;
    return end > range.start.offset && WordMisspeltAt(document, range.start, end - range.start.offset);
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

std::vector<commands::VivirUdedEntry>* ProgramProofingPort::VivirUdedList(std::uint16_t language) {
    TSpellchecker* spellchecker = SpellcheckManager().GetSpellchecker(language, true);
    if (!spellchecker || !spellchecker->Completion)
        return nullptr;
    spellchecker->Completion->WaitForLoader();
    std::vector<commands::VivirUdedEntry>& list = vivirUdedLists_[language];
    list.clear();
    for (const auto& [text, count] : spellchecker->Completion->TypedWords.Items)
        list.push_back({spellchecker->ToWide(text), count});
    return &list;
}

bool ProgramProofingPort::MarkVivirUdedListChanged(std::uint16_t language) {
    TSpellchecker* spellchecker = SpellcheckManager().GetSpellchecker(language, true);
    const auto edited = vivirUdedLists_.find(language);
    if (!spellchecker || !spellchecker->Completion || edited == vivirUdedLists_.end())
        return false;
    TWordCompletionData& data = *spellchecker->Completion;
    data.WaitForLoader();
    // The list stays sorted as the lookups expect; an entry given twice counts once.
    std::vector<std::pair<std::string, std::int32_t>> items;
    for (const commands::VivirUdedEntry& entry : edited->second)
        if (!entry.text.empty())
            items.emplace_back(spellchecker->ToAnsi(entry.text), entry.uses);
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return CompareNoCase(a.first, b.first) < 0; });
    items.erase(std::unique(items.begin(), items.end(),
                            [](const auto& a, const auto& b) { return CompareNoCase(a.first, b.first) == 0; }),
                items.end());
    data.TypedWords.Items = std::move(items);
    data.Modified = true;
    spellchecker->DescriptionModified = true;  // the cache is written with the description
    return true;
}

std::u16string ProgramProofingPort::LanguageName(std::uint16_t language) {
    return GetLangManager().GetLanguageName(language);
}

bool ProgramProofingPort::HasSpellchecker(std::uint16_t language) {
    return SpellcheckManagerExists() && SpellcheckManager().HasSpellchecker(language);
}

bool ProgramProofingPort::Spellcheck(model::TDoc& document) {
    SpellcheckPendingWord(document, true);
    SpellcheckManager().Spellcheck(document, kSpellcheckCommand, model::DocRange{});
    return true;
}

bool ProgramProofingPort::TakeWholeSpellcheckRequest() {
    if (!SpellcheckManagerExists() || !(SpellcheckManager().Flags & kSpellManagerDialogCommand))
        return false;
    SpellcheckManager().Flags &= ~kSpellManagerDialogCommand;
    return true;
}

bool ProgramProofingPort::RecheckDocuments() {
    SpellcheckManager().DictionariesChanged();
    return true;
}


bool ProgramProofingPort::CheckWordAtCaret(model::TDoc& document, docwindow::SpellWord& out) {
    problemParagraph_ = -1;
    if (!SpellcheckManagerExists())
        return false;
    TSpellcheckManager& manager = SpellcheckManager();
    if ((manager.SCFlags & (kSpellAsYouType | kSpellUnderline)) != (kSpellAsYouType | kSpellUnderline))
        return false;
    manager.FindMisspeltWordAtCaret(document);
    const TMisspeltWordAtCaretPos& found = manager.WordAtCaret;
    if (found.Span.length <= 0)
        return false;
    out = docwindow::SpellWord{};
    out.language = static_cast<std::uint16_t>(found.Language);
    out.languageName = LanguageName(out.language);
    out.paragraph = found.Span.position.paragraph;
    out.offset = found.Span.position.offset;
    out.length = found.Span.length;
    problemLanguage_ = out.language;
    const std::u16string text = document.Paragraph(out.paragraph)->WideText();
    problemWord_ = text.substr(static_cast<std::size_t>(out.offset), static_cast<std::size_t>(out.length));
    out.noSpellchecker = found.NoSpellchecker;
    out.misspelt = found.Misspelt;
    out.doubled = found.Doubled;
    TSpellchecker* spellchecker = found.Spellchecker;
    if (found.Doubled) {
        // The problem is the pair; deleting it takes the second word with the spaces before it.
        problemWord_ = spellchecker->ToWide(found.DoubledText);
        int spaces = out.offset;
        while (spaces > 0 && text[static_cast<std::size_t>(spaces - 1)] == u' ')
            --spaces;
        out.length += out.offset - spaces;
        out.offset = spaces;
    }
    if (spellchecker)
        for (const std::string& suggestion : manager.Suggestions)
            out.suggestions.push_back(spellchecker->ToWide(suggestion));
    if (spellchecker)
        for (const TLexiconSlot& slot : spellchecker->EditableLexicons)
            out.dictionaries.push_back(slot.Path);
    problemParagraph_ = out.paragraph;
    problemStart_ = out.offset;
    problemLength_ = out.length;
    return true;
}

bool ProgramProofingPort::ProblemRange(int& paragraph, int& start, int& length) const {
    if (problemParagraph_ < 0 || problemLength_ <= 0)
        return false;
    paragraph = problemParagraph_;
    start = problemStart_;
    length = problemLength_;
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

bool ProgramProofingPort::ClearIgnoredWords() {
    TSpellchecker* spellchecker = ProblemSpellchecker(problemLanguage_);
    if (!spellchecker || !spellchecker->IgnoreAllList || !spellchecker->IgnoreAllList->Words) return false;
    spellchecker->IgnoreAllList->Words->Clear();
    return true;
}

bool ProgramProofingPort::HasIgnoredWords() {
    TSpellchecker* spellchecker = ProblemSpellchecker(problemLanguage_);
    return spellchecker && spellchecker->IgnoreAllList && spellchecker->IgnoreAllList->Words &&
           spellchecker->IgnoreAllList->Words->Count() > 0;
}

// A new user dictionary under the next free name in the spellchecker's folder (the file is
// made), which becomes the one words go to.
bool ProgramProofingPort::CreateCustomDictionary() {
    TSpellchecker* spellchecker = ProblemSpellchecker(problemLanguage_);
    if (!spellchecker) return false;
    if (spellchecker->EditableLexicons.empty()) {
        spellchecker->AddLexicon(NewUserDictionaryName(spellchecker->Folder()), 2);
        spellchecker->LastUserDictionary = 0;
    }
    return !spellchecker->EditableLexicons.empty();
}

bool ProgramProofingPort::AutoCorrectOptions(std::uint16_t language, const std::u16string& word) {
    commands::AutoCorrectPort* autoCorrect = commands::InstalledAutoCorrectPort();
    if (!autoCorrect || language == 0) return false;
    autoCorrect->ShowOptions(language, word);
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
    return EditUserDictionary(HasCustomDictionary() ? 0 : -1, {});
}

bool ProgramProofingPort::AddToUserDictionary(int dictionary, const std::u16string& word) {
    TSpellchecker* spellchecker = ProblemSpellchecker(problemLanguage_);
    return spellchecker && !word.empty() && spellchecker->AddToUserDictionary(spellchecker->ToAnsi(word), dictionary);
}

bool ProgramProofingPort::EditUserDictionary(int dictionary, const std::u16string& word) {
    TSpellchecker* spellchecker = ProblemSpellchecker(problemLanguage_);
    return spellchecker && spellchecker->EditUserDictionary(dictionary, word);
}

}  // namespace proofing
