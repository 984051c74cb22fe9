// Spellcheckers for languages that lack one, and the thesaurus module. On this system nothing
// is downloaded or run: the system's hunspell dictionaries get descriptions of their own, and a
// language still without a spellchecker is answered with the system package that provides one.
// No outside thesaurus module is searched for or loaded.
#pragma once

#include <string>

#include "platform/Types.h"

namespace proofing {

class TSpellcheckManager;

// The system's folder of hunspell dictionaries.
inline constexpr char16_t kSystemHunspellDictionaries[] = u"/usr/share/hunspell/";

// Writes a hunspell description into folder for every dictionary of the dictionaries folder
// whose language (from the file name) has no description there yet, and whose description was
// not moved aside as unusable ("._sc"). "UTF" follows the dictionary's SET line. Answers how
// many were written.
int GenerateHunspellDescriptions(const std::u16string& dictionaries, const std::u16string& folder);

// The language of a dictionary file name ("de_DE.dic", "de_DE_frami.dic"); 0 when unknown.
DWORD HunspellDictionaryLanguage(const std::u16string& fileName);

// The system package that provides a hunspell dictionary for the language; null when none.
const char* HunspellPackageFor(DWORD language);

// The offer for the languages asked for without a spellchecker, each once per program run: an
// information naming the package to install. Nothing is downloaded; always false (the program
// need not close).
bool OfferSpellcheckerDownload(TSpellcheckManager& manager);

// The program run after this one closes (an installer): never set on this system.
const std::u16string& PendingProgram();

// The thesaurus module's entry point stays empty: no outside module is searched for.
void LoadThesaurusModule();
bool ThesaurusAvailable();

}  // namespace proofing
