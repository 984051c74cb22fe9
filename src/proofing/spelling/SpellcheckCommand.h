// The Spellcheck command and its background and navigation variants: the walk over a document
// word by word, what the walk does with a misspelled or doubled word in each mode, and what it
// asks of the Spellcheck dialog and of the user.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/DocPosition.h"
#include "platform/Types.h"

namespace model {
class TDoc;
}

namespace proofing {

class TSpellchecker;

// Modes of TSpellcheckManager::Spellcheck.
enum : int {
    kSpellcheckCommand = 0,    // the Spellcheck command
    kSpellcheckStep = 1,       // one background step
    kSpellcheckRange = 2,      // a given range
    kSpellcheckNextWord = 3,   // jump to the next misspelling
    kSpellcheckNextLanguage = 4,  // jump to the next fragment with a language problem
    kSpellcheckReplace = 5,    // replace the word under the caret with a given text
};

// Misspelling marks of the paragraph caches: a misspelled word, a word without spellchecker.
inline constexpr std::int32_t kMisspelledMark = 0x0000FF;

// What the Spellcheck dialog is shown for one word, and what it answers.
struct TSpellcheckQuestion {
    TSpellchecker* Spellchecker = nullptr;
    model::TDoc* Document = nullptr;  // whose caret stands after the word asked about
    std::u16string Caption;     // "Spellcheck - %s"
    std::u16string LanguageName;
    std::u16string Label;       // "&Doubled words:" or "&Missing from the dictionary:"
    std::u16string Misspelled;  // the word or the doubled pair
    std::u16string Replacement; // proposed; the answer's replacement on return
    std::vector<std::u16string> Suggestions;
    bool Doubled = false;
    bool SingleWord = false;    // the command checks one word: "&Ignore" is disabled
};

// The Spellcheck dialog as the command sees it; the dialog unit installs it. Answers 0 go on
// (ignored), 1 change to Replacement, 3 the dialog was closed.
using SpellcheckDialogPort = std::function<int(TSpellcheckQuestion& question)>;
void SetSpellcheckDialogPort(SpellcheckDialogPort port);

// What the command asks of the program besides the dialog; each member may be empty (no
// question is asked: the answer is No; nothing is shown).
struct SpellcheckCommandServices {
    // An optional yes/no question (message number, text); true for Yes.
    std::function<bool(int id, const std::u16string& text)> askOptional;
    // An optional information (message number, text).
    std::function<void(int id, const std::u16string& text)> inform;
    // A warning.
    std::function<void(const std::u16string& text)> warn;
    // The language chooser; false when cancelled.
    std::function<bool(DWORD& language)> chooseLanguage;
    // The language's display name.
    std::function<std::u16string(DWORD language)> languageName;
    // The command manager checks one word (its single-word mark).
    std::function<bool()> singleWord;
    // Runs a command of the program (the header and footer view, 7200); false when it did not.
    std::function<bool(int command)> executeCommand;
    // Status-bar progress.
    std::function<void(int maximum, const std::u16string& text)> beginProgress;
    std::function<void(int position)> stepProgress;
    std::function<void()> endProgress;
};
void SetSpellcheckCommandServices(SpellcheckCommandServices services);

// The completion message with its count and uncoded-text caution.
inline constexpr char16_t kSpellcheckComplete[] = u"Spellchecking complete.\r%d change(s) made.%s";
inline constexpr char16_t kUncodedCaution[] =
    u"\r\rCaution! All text fragments with no specific language coding have been skipped over by the "
    u"spellchecker.\rIf you wish Quillora to check over such uncoded fragments of text, please select them "
    u"first, then apply the appropriate language coding to them.\rLaunch spellchecking again.";
inline constexpr char16_t kNoLanguageCoding[] =
    u"No specific language coding could be found for any fragment of this document.\rPlease specify which "
    u"language you wish Quillora to use.";
inline constexpr char16_t kNoSpellcheckerFor[] = u"No spellchecker is installed for language %s.";

// The language's display name and an information (optional message id, 0 for a plain one)
// through the command's services.
std::u16string SpellcheckLanguageName(DWORD language);
void SpellcheckInform(int id, const std::u16string& text);

// Two words form a doubled pair: the same length, equal without regard to case, not integers,
// in the same paragraph and separated by spaces only (text is the paragraph's, first and
// second the words' [start, end) offsets).
bool IsDoubledPair(std::string_view text, int firstStart, int firstEnd, int secondStart, int secondEnd);

}  // namespace proofing
