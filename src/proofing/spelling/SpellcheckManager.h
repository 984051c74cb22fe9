// The program-wide owner of the spellcheckers: it finds their description files, answers which
// spellchecker serves a language (with the language fallbacks), keeps the lexicons several of
// them share and notes the languages that lack one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/DocPosition.h"
#include "platform/Types.h"
#include "proofing/spelling/Lexicon.h"
#include "proofing/spelling/Spellcheck.h"

namespace model {
class TDoc;
}

namespace proofing {

inline constexpr char kSpellcheckerInitError[] = "Error initializing the \"%s\" spellchecker.";
// A description whose spellchecker cannot be initialised is moved aside to this extension.
inline constexpr char16_t kDroppedDescriptionExt[] = u"._sc";
// The spellcheck folder's record of the shipped files it has been offered, one name a line.
inline constexpr char16_t kShippedFilesList[] = u"shipped-files.lst";

// Flags bits of the manager.
inline constexpr std::uint8_t kSpellManagerDialogCommand = 0x01;
inline constexpr std::uint8_t kSpellManagerWildcards = 0x02;
inline constexpr std::uint8_t kSpellManagerMessageShown = 0x04;
inline constexpr std::uint8_t kSpellManagerLigatures = 0x08;

// What FindMisspeltWordAtCaret found at the caret.
struct TMisspeltWordAtCaretPos {
    model::TextSpan Span{};     // the word (length 0: none); for a doubled pair the second word
    bool Address = false;
    model::DocRange Range{};
    TSpellchecker* Spellchecker = nullptr;
    std::string Word;           // 8-bit, in the spellchecker's code page
    std::string DoubledText;    // the two words with the spaces between them
    DWORD Language = 0;
    bool Misspelt = false;
    bool Doubled = false;
    bool NoSpellchecker = false;
};

class TSpellcheckManager {
public:
    TSpellcheckManager();
    ~TSpellcheckManager();
    TSpellcheckManager(const TSpellcheckManager&) = delete;
    TSpellcheckManager& operator=(const TSpellcheckManager&) = delete;

    // Raised whenever dictionaries, AutoCorrect lists or spellcheck settings change.
    std::int32_t Generation = 1;
    std::vector<std::unique_ptr<TSpellchecker>> Spellcheckers;
    // When set, every word is checked with this spellchecker whatever its language.
    TSpellchecker* SessionSpellchecker = nullptr;
    TLexiconCache LexiconCache;
    std::uint8_t Flags = 0;
    // The spelling option bits in force (the settings' SCFlags, copied at start-up and after
    // the options change).
    std::uint32_t SCFlags = 0x01F0;
    // Languages asked for that have no spellchecker but a downloadable one, in the order met.
    std::vector<DWORD> MissingLanguages;
    // Languages whose download was offered in this program run.
    std::vector<DWORD> OfferedLanguages;
    // Some missing language has not been offered yet (they are offered in the order met).
    bool HasLanguagesToOffer() const { return OfferedLanguages.size() < MissingLanguages.size(); }
    // Languages reported as lacking a spellchecker during the current Spellcheck command.
    std::vector<DWORD> ReportedLanguages;

    // Shows the initialisation error with the description's path; unset: the error box.
    std::function<void(const std::u16string& descriptionPath)> ReportInitError;
    // Restarts background checking of the open documents; installed by the document layer.
    std::function<void()> RestartBackgroundChecking;
    // Repaints the active document's misspelling marks; installed by the document layer.
    std::function<void()> RepaintMisspellings;

    // One spellchecker per "*.qsk" file of the folder and its sub-folders whose "Language" is
    // not 0; nothing else is read yet. Files that cannot be read are passed over.
    void LoadSpellcheckers(const std::u16string& folder);
    // The same over the program's spellcheck folder.
    void LoadSpellcheckers();

    bool HasSpellchecker(DWORD language);
    // The spellchecker serving the language, initialised first when asked; nullptr when none.
    TSpellchecker* GetSpellchecker(DWORD language, bool initialize);
    // The spellchecker of exactly this language as it stands, nullptr when there is none; no
    // fallback, nothing initialised, and its absence does not count the language as missing.
    TSpellchecker* FindSpellchecker(DWORD language);

    // The Spellcheck command and its background and navigation variants over the document
    // (the modes of SpellcheckCommand.h). Answers the changes made (command) or the words
    // marked (background).
    // Mode 5 replaces the word under the caret by the replacement as one undoable change.
    int Spellcheck(model::TDoc& document, int mode, const model::DocRange& range,
                   const std::u16string& replacement = {});
    // Fills WordAtCaret and Suggestions for the word at the document's caret (or the word just
    // before it when the caret follows spaces or punctuation); a doubled pair counts as
    // misspelt when "Report doubled words" is on and no lexicon holds the pair.
    void FindMisspeltWordAtCaret(model::TDoc& document);
    TMisspeltWordAtCaretPos WordAtCaret;
    std::vector<std::string> Suggestions;
    // Whether the last run in a navigation mode found a problem (and placed the caret on it).
    bool LastRunFound = false;
    // The longest a background step (mode 1) may take, in milliseconds.
    int StepMilliseconds = 3;

    // A word list changed: documents are checked again; clearCaches false when the changed list
    // was one spellchecker's own and it has let go of what the list changes.
    void DictionariesChanged(bool clearCaches = true);
    // Every spellchecker reloaded, after the options or the AutoCorrect options changed.
    void ReloadAll();

private:
    // Reads the description when needed; false when it cannot be read.
    static bool Described(TSpellchecker& spellchecker);
    // Initialises when asked; a spellchecker that cannot be initialised is dropped.
    TSpellchecker* Ready(std::size_t index, bool initialize);
    void Drop(std::size_t index);
    int ExactMatch(DWORD language, bool initialize, TSpellchecker*& found);
};

// Copies each file of the source folder (not its sub-folders) that the target folder lacks;
// files already in the target are kept as they are. A description is left out when the target
// already describes its language, or holds it moved aside as broken. Each file is offered once:
// the target's list of shipped files names those it was given or already had, and a file the
// user deleted since (a spellchecker uninstalled) is not brought back.
void CopyMissingSpellcheckFiles(const std::u16string& source, const std::u16string& target);

// The program's manager, created on first use: the spellcheck files shipped in the "spellcheck"
// folder beside the program are copied into the spellcheck folder when missing, then the
// spellcheckers found there are loaded.
TSpellcheckManager& SpellcheckManager();
// Frees the manager (at program end; tests use it to start afresh).
void FreeSpellcheckManager();
// Whether the manager exists, without creating it.
bool SpellcheckManagerExists();
// The form in which the lexicons of the language hold the word (its capitals as a proper name
// keeps them); the word itself when no spellchecker serves the language.
std::string GetDocDictionaryForm(const std::string& word, DWORD language);
// Puts a manager of the caller's in place of the program's (tests use one over a folder of
// their own); null frees it.
void ReplaceSpellcheckManager(std::unique_ptr<TSpellcheckManager> replacement);

struct TDownloadableSpellchecker {
    std::uint16_t Key;       // the primary language; Norwegian's two entries use the full id
    const char* Language;
    const char* NamePart;    // of the installer's download path
};
extern const std::array<TDownloadableSpellchecker, 27> kDownloadableSpellcheckers;
// The table's index for the language, searched from the last entry to the first; −1 for none.
int DownloadableSpellcheckerIndex(DWORD language);

// The word-list editor the spellcheckers open their dictionaries in (caption, label, the words
// edited in place; false when cancelled). Start-up installs the dialogs' editor; without one
// nothing is edited.
// Edits a word list under a caption and label; a non-empty preset stands in the entry field.
using WordListEditor =
    std::function<bool(const std::u16string&, const std::u16string&, TStrings&, const std::u16string& preset)>;
void SetWordListEditor(WordListEditor editor);
// The questions about lexicon files every spellchecker asks (see TSpellchecker): whether to keep
// a lexicon that cannot be loaded, and the report of a user dictionary that cannot be written.
struct LexiconFileHooks {
    std::function<bool(const std::u16string& path)> askRetain;
    std::function<void(const std::u16string& path)> reportWriteError;
};
void SetLexiconFileHooks(LexiconFileHooks hooks);

}  // namespace proofing
