// What the dialogs give the rest of the program: the commands' dialog port (the symbol window,
// the language chooser, the bookmark browser), the word-list editor in the form the
// spellcheckers take it, and the keyboard-layout services with their chooser.
#pragma once

#include <string>

class TStrings;

namespace proofing {
struct OverusedListRules;
}

namespace dialogs {

// Installs the dialog port of the commands; FreeDialogs removes it and frees the symbol window
// (at exit).
void InstallDialogs();
void FreeDialogs();

// The word-list editor as the spellcheckers call it: caption, label, the words edited in place.
bool EditWordList(const std::u16string& caption, const std::u16string& label, TStrings& words);
// The overused-words window's lists: an explanation under the list and a check of each line.
bool EditExplainedWordList(const std::u16string& caption, const std::u16string& label, TStrings& words,
                           const proofing::OverusedListRules& rules);
// A user dictionary's words, with a word (the one the user was looking at) in the entry field.
bool EditDictionaryWords(const std::u16string& caption, const std::u16string& label, TStrings& words,
                         const std::u16string& preset);

}  // namespace dialogs
