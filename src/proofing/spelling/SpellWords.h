// What the spellchecker checks at a place in a document: the word there with its span and
// language (hyphens, apostrophes, full stops and linking punctuation settled), whether a
// hyphenated token is checked whole, and whether a word is correct as part of a phrase.
#pragma once

#include <string>

#include "model/DocPosition.h"
#include "platform/Types.h"

class TStrings;
namespace model {
class CharAttrWalk;
class TDoc;
}

namespace proofing {

class TSpellchecker;
class TSpellcheckManager;

// A word to check: its span (length 0: no word) and whether it is an Internet or file address.
struct TSpellWordSpan {
    model::TextSpan Span;
    bool Address = false;
};

// The word at the position and its language. A pass over the words of a paragraph reads their
// languages through one walk (languages), which the text must not change under.
void GetWordRange(TSpellcheckManager& manager, model::TDoc& document, const model::DocPosition& position,
                  TSpellWordSpan& out, DWORD& language, model::CharAttrWalk* languages = nullptr);

// Whether the hyphenated token is checked as one word (true) or split into its parts. typed
// tells that the token is the word the user is typing.
bool KeepCompoundWhole(TSpellcheckManager& manager, TSpellchecker& spellchecker, const std::string& token,
                       DWORD language, bool typed = false);

// 0 when the word, misspelled on its own, is correct as part of a phrase with up to the
// spellchecker's PhraseSpan neighbours on either side; else 2. For an English "(s)" marker
// with a list, the other plural ending may become the only suggestion.
int CheckWordInPhrase(TSpellchecker& spellchecker, model::TDoc& document, const model::TextSpan& span,
                      DWORD language, TStrings* suggestions, const std::string& word);

// Installs the model's test of languages whose apostrophes split words.
void InstallApostropheLanguageTest();

}  // namespace proofing
