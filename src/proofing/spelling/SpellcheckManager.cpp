/*
 * Keeps the program's spellcheckers in one lazily created manager and picks the one that serves a
 * language. The first call of SpellcheckManager copies shipped files into the program's spellcheck
 * folder, scans it for descriptions and makes a TSpellchecker for each one that names a language;
 * the rest of a description is read when a question needs it. GetSpellchecker looks for the exact
 * language, then a preferred relative, then a spellchecker with the same primary language, and
 * notes languages that could be downloaded. One that fails to initialise is dropped from the list
 * and its description renamed. Those that remain share the manager's lexicon cache, so they must
 * go before it does.
 */
#include "proofing/spelling/SpellcheckManager.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "framework/FileUtils.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/Files.h"
#include "platform/Nls.h"
#include "proofing/spelling/SpellcheckDownloads.h"
#include "shell/MessageBoxes.h"
#include "shell/folders/DesktopPlaces.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/folders/FolderTree.h"
#include "shell/startup/StartUp.h"
#include "platform/ServicePorts.h"

namespace proofing {

namespace {

// The first three are primary language ids (the low 10 bits), the last two full ids with the
// sub-language above them: 1050 = 1 * 1024 + 26 and 3098 = 3 * 1024 + 26. Compare the former with
// PRIMARYLANGID(language), the latter with the whole id.
constexpr DWORD kEnglish = 9;
constexpr DWORD kNorwegian = 20;
constexpr DWORD kSerboCroatian = 26;
constexpr DWORD kCroatian = 1050;
constexpr DWORD kSerbianCyrillic = 3098;

// The bits above the primary language: 2057 >> 10 is 2, 3098 >> 10 is 3.
DWORD SubLanguage(DWORD language) { return language >> 10; }

std::unique_ptr<TSpellcheckManager> manager;

// Which of the two Serbo-Croatian spellcheckers serves a sub-language: 1050 for the Latin
// variants, 3098 for the Cyrillic ones.
DWORD SerboCroatianServer(DWORD language) {
    switch (SubLanguage(language)) {
    case 1: case 2: case 4: case 5: case 6: return kCroatian;
    case 3: case 7: case 8: return kSerbianCyrillic;
    // Sub-language 0 (the bare id 26) and those above 8 belong to neither; callers have to handle
    // the 0.
    default: return 0;
    }
}

}  // namespace

// Key is a primary language id, except for the two Norwegian entries, which carry full ids (1044 =
// 1024 + 20, 2068 = 2 * 1024 + 20) because the two are offered separately.
// DownloadableSpellcheckerIndex relies on this difference.
const std::array<TDownloadableSpellchecker, 27> kDownloadableSpellcheckers = {{
    {2, "Bulgarian", "bg"},
    {5, "Czech", "cz"},
    {6, "Danish", "da"},
    {19, "Dutch", "du"},
    {9, "English", "en"},
    {37, "Estonian", "et"},
    {12, "French", "fr"},
    {7, "German", "de_new"},
    {8, "Greek", "gr"},
    {14, "Hungarian", "hu"},
    {60, "Irish", "ir"},
    {16, "Italian", "it"},
    {118, "Latin", "la"},
    {38, "Latvian", "lv"},
    {39, "Lithuanian", "lt"},
    {1044, "Norwegian (Bokm\xC3\xA5l)", "no_bokmal"},
    {2068, "Norwegian (Nynorsk)", "no_nynorsk"},
    {21, "Polish", "pl"},
    {22, "Portuguese", "pt"},
    {25, "Russian", "ru"},
    {26, "Serbian and Croatian", "sr"},
    {27, "Slovak", "sk"},
    {36, "Slovenian", "sl"},
    {10, "Spanish", "es"},
    {29, "Swedish", "se"},
    {31, "Turkish", "tr"},
    {34, "Ukrainian", "ua"},
}};

int DownloadableSpellcheckerIndex(DWORD language) {
    // 1033 is reduced to 9 and finds English at index 4, while 1044 is looked up whole. The bare
    // Norwegian id 20 matches no entry and gives -1.
    const DWORD key = PRIMARYLANGID(language) == kNorwegian ? language : PRIMARYLANGID(language);
    for (int i = static_cast<int>(kDownloadableSpellcheckers.size()) - 1; i >= 0; --i)
        if (kDownloadableSpellcheckers[static_cast<std::size_t>(i)].Key == key) return i;
    return -1;
}

TSpellcheckManager::TSpellcheckManager() = default;

TSpellcheckManager::~TSpellcheckManager() {
    // Once the removable drive of a portable copy is gone, nothing is written there: neither a
    // changed user dictionary nor a description (each write would only fail with a message).
    if (DriveRemoved)
        LexiconCache.WritingDisabled = true;
    // Spellcheckers give their lexicons back to the cache (writing what changed) before it goes.
    SessionSpellchecker = nullptr;
    Spellcheckers.clear();
}

namespace {
// A static inside the function is built on first use, so the editor can be set during the start of
// another source file without depending on the order of initialisation.
WordListEditor& WordListEditorHook() {
    static WordListEditor editor;
    return editor;
}
}  // namespace

void SetWordListEditor(WordListEditor editor) { WordListEditorHook() = std::move(editor); }
QUILLORA_SERVICE_PORT(SetWordListEditor, WordListEditorHook() != nullptr);

namespace {
LexiconFileHooks& LexiconHooks() {
    static LexiconFileHooks hooks;
    return hooks;
}
}  // namespace

void SetLexiconFileHooks(LexiconFileHooks hooks) { LexiconHooks() = std::move(hooks); }
QUILLORA_SERVICE_PORT(SetLexiconFileHooks, LexiconHooks().askRetain && LexiconHooks().reportWriteError);

// Appends to the list without clearing it. The order matters to the lookups: ExactMatch walks from
// the end, so the last name wins among equal languages, while the fallback in GetSpellchecker
// walks from the front.
void TSpellcheckManager::LoadSpellcheckers(const std::u16string& folder) {
    std::vector<std::u16string> files;
    CollectFilesRecursive(folder, u"*.qsk", files, false);
    // In name order, without regard to case, whatever order the file system lists them in: when
    // two descriptions share a language the same one serves it at every start.
    std::stable_sort(files.begin(), files.end(), [](const std::u16string& a, const std::u16string& b) {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                    TRUE) == CSTR_LESS_THAN;
    });
    for (const std::u16string& file : files) {
        if (file.empty() || file.back() == u'/') continue;
        // Only the language is wanted now; the rest is read on the first question.
        if (ReadDescriptionLanguage(file) == 0) continue;
        auto spellchecker = std::make_unique<TSpellchecker>(file, LexiconCache);
        // The hooks are looked up at the time of the call, so one set after loading still takes
        // effect. Without an editor the answer is false, as if nothing had been edited.
        spellchecker->EditWordList = [](const std::u16string& caption, const std::u16string& label, TStrings& words,
                                        const std::u16string& preset) {
            return WordListEditorHook() && WordListEditorHook()(caption, label, words, preset);
        };
        spellchecker->AskRetainLexicon = [](const std::u16string& path) {
            // With no hook to ask, the lexicon is retained.
            return !LexiconHooks().askRetain || LexiconHooks().askRetain(path);
        };
        spellchecker->ReportWriteError = [](const std::u16string& path) {
            if (LexiconHooks().reportWriteError)
                LexiconHooks().reportWriteError(path);
        };
        spellchecker->DictionariesChanged = [this](bool shared) {
            DictionariesChanged(shared);
            if (RepaintMisspellings) RepaintMisspellings();
        };
        Spellcheckers.push_back(std::move(spellchecker));
    }
}

void TSpellcheckManager::LoadSpellcheckers() {
    const std::u16string folder = GetProgramFolder(kSpellcheckFolder);
    // Has to come before the scan, which then picks up the generated descriptions along with the
    // others.
    GenerateHunspellDescriptions(kSystemHunspellDictionaries, folder);
    LoadSpellcheckers(folder);
}

// Reads the description on the first question and answers false when that fails; the caller
// decides whether to skip the spellchecker or drop it.
bool TSpellcheckManager::Described(TSpellchecker& spellchecker) {
    return spellchecker.DescriptionLoaded || spellchecker.LoadDescription();
}

// Answers from the descriptions alone: nothing is initialised or dropped. With only 1033 present,
// 3081 gives true; with only 1044 present, 2068 gives false; 2074 (sub-language 2) is served by
// 1050 but not by 3098.
bool TSpellcheckManager::HasSpellchecker(DWORD language) {
    for (std::size_t i = Spellcheckers.size(); i-- > 0;) {
        TSpellchecker& spellchecker = *Spellcheckers[i];
        if (!Described(spellchecker)) continue;
        const DWORD own = spellchecker.Language;
        if (own == language) return true;
        if (PRIMARYLANGID(own) != PRIMARYLANGID(language)) continue;
        if (PRIMARYLANGID(own) == kNorwegian) continue;  // Bokmål and Nynorsk never stand in for each other
        if (PRIMARYLANGID(own) != kSerboCroatian) return true;
        if (own == SerboCroatianServer(language)) return true;
    }
    return false;
}

// Takes the spellchecker out of the list first and keeps it alive until the end of the function.
// Later entries move down by one, so a caller's index then names the next spellchecker, and
// pointers to the dropped one become invalid.
void TSpellcheckManager::Drop(std::size_t index) {
    std::unique_ptr<TSpellchecker> spellchecker = std::move(Spellcheckers[index]);
    Spellcheckers.erase(Spellcheckers.begin() + static_cast<std::ptrdiff_t>(index));
    if (SessionSpellchecker == spellchecker.get()) SessionSpellchecker = nullptr;
    const std::u16string path = spellchecker->FileName;
    // Under the new extension the description is still found by CopyMissingSpellcheckFiles, which
    // then doesn't copy the shipped one again. An earlier file of that name is overwritten.
    MoveFileExW(path.c_str(), ChangeFileExtW(path, kDroppedDescriptionExt).c_str(), MOVEFILE_REPLACE_EXISTING);
    if (ReportInitError) ReportInitError(path);
    else ShowErrorMessageFmt(kSpellcheckerInitError, path);
    spellchecker->Uninitialize();
    // Nothing of a broken description is written back over the moved file.
    spellchecker->DescriptionModified = false;
}

// Returns nullptr only after dropping the entry, so index must not be used for the same
// spellchecker afterwards. Without initialize the result may be uninitialised.
TSpellchecker* TSpellcheckManager::Ready(std::size_t index, bool initialize) {
    TSpellchecker* spellchecker = Spellcheckers[index].get();
    if (!initialize || spellchecker->Initialized) return spellchecker;
    spellchecker->Initialize();
    if (spellchecker->Initialized) return spellchecker;
    Drop(index);
    return nullptr;
}

// Step 1 of the lookup: the last spellchecker of exactly the language. Returns 1 when one was
// found (found holds it, or nullptr when it could not be initialised), else 0.
int TSpellcheckManager::ExactMatch(DWORD language, bool initialize, TSpellchecker*& found) {
    // Walking backwards lets Drop(i) erase an entry without shifting those still to be visited.
    for (std::size_t i = Spellcheckers.size(); i-- > 0;) {
        TSpellchecker& spellchecker = *Spellcheckers[i];
        if (!Described(spellchecker)) {
            // A lookup that doesn't initialise leaves the list and the files on disk alone.
            if (initialize) Drop(i);
            continue;
        }
        if (spellchecker.Language != language) continue;
        found = Ready(i, initialize);
        // Also 1 when found is nullptr: GetSpellchecker then ends without trying a related
        // language. As the failed entry is gone, the next call can get that far.
        return 1;
    }
    return 0;
}

TSpellchecker* TSpellcheckManager::FindSpellchecker(DWORD language) {
    TSpellchecker* found = nullptr;
    ExactMatch(language, false, found);
    return found;
}

void CopyMissingSpellcheckFiles(const std::u16string& source, const std::u16string& target) {
    // A shipped description joins only for a language the user's folder has no spellchecker
    // for: a second one of the same language would compete with the one holding the user's
    // dictionaries. One moved aside as broken is not brought back either, nor is any file the
    // folder was given before: what the user uninstalled stays uninstalled.
    const std::string offeredList = WideToUtf8(target + kShippedFilesList);
    std::set<std::u16string> offered;
    {
        std::ifstream in(offeredList, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) offered.insert(Utf8ToWide(line));
        }
    }
    // Names are only ever added, so comparing sizes is enough to tell whether the list must be
    // rewritten.
    const std::size_t offeredBefore = offered.size();
    std::set<DWORD> described;
    std::vector<std::u16string> present;
    CollectFilesRecursive(target, u"*.qsk", present, false);
    for (const std::u16string& file : present)
        if (const DWORD language = ReadDescriptionLanguage(file)) described.insert(language);
    TSearchRecW search;
    for (DWORD found = FindFirstW(source + u"*", 0, search); found == 0; found = FindNextW(search)) {
        if (search.Attr & faDirectory) continue;
        const std::u16string from = source + search.Name;
        const std::u16string to = target + search.Name;
        if (offered.count(search.Name)) continue;
        if (FileExistsW(to)) {
            // A file that is already there counts as offered, so it isn't copied again if the user
            // deletes it later.
            offered.insert(search.Name);
            continue;
        }
        if (SameTextW(ExtractFileExtW(search.Name), u".qsk")) {
            const DWORD language = ReadDescriptionLanguage(from);
            // A description skipped here is not entered in the list, so it is considered again
            // next time and can still be copied once the language has no spellchecker.
            if (FileExistsW(ChangeFileExtW(to, kDroppedDescriptionExt)) || described.count(language)) continue;
            described.insert(language);
        }
        // TRUE makes the copy fail rather than overwrite. A failed copy isn't recorded and is
        // tried again next time.
        if (CopyFileW(from.c_str(), to.c_str(), TRUE)) offered.insert(search.Name);
    }
    FindCloseW(search);
    if (offered.size() != offeredBefore) {
        std::ofstream out(offeredList, std::ios::binary | std::ios::trunc);
        for (const std::u16string& name : offered) out << WideToUtf8(name) << "\r\n";
    }
}

TSpellcheckManager& SpellcheckManager() {
    if (!manager) {
        if (!ProgramFolder().empty())
            CopyMissingSpellcheckFiles(ProgramDataFolder() + u"spellcheck/", GetProgramFolder(kSpellcheckFolder));
        manager = std::make_unique<TSpellcheckManager>();
        manager->LoadSpellcheckers();
    }
    return *manager;
}

void FreeSpellcheckManager() { manager.reset(); }

bool SpellcheckManagerExists() { return manager != nullptr; }

// The previous manager is destroyed here with its spellcheckers, so references and pointers taken
// from it become invalid. After a null replacement the next SpellcheckManager call builds a new
// one.
void ReplaceSpellcheckManager(std::unique_ptr<TSpellcheckManager> replacement) { manager = std::move(replacement); }

TSpellchecker* TSpellcheckManager::GetSpellchecker(DWORD language, bool initialize) {
    DWORD wanted = language;
    for (;;) {
        TSpellchecker* found = nullptr;
        if (ExactMatch(wanted, initialize, found)) return found;
        const DWORD primary = PRIMARYLANGID(wanted);
        const DWORD sub = SubLanguage(wanted);
        DWORD next = 0;
        if (primary == kEnglish) {
            // Sub-language 13 goes to 1033, others to 2057: 3081 (sub-language 3) is retried as
            // 2057. The targets have sub-languages 1 and 2, which yield no further step, so the
            // loop ends.
            if (sub != 1 && sub != 2) next = sub == 13 ? 1033 : 2057;
        } else if (primary == kSerboCroatian) {
            // 2074 is retried as 1050; the bare 26, for which SerboCroatianServer gives 0, as
            // 3098. Both targets stop the loop.
            if (sub != 1 && sub != 3) next = SerboCroatianServer(wanted) ? SerboCroatianServer(wanted) : kSerbianCyrillic;
        }
        if (next == 0 || next == wanted) break;
        wanted = next;
    }

    TSpellchecker* result = nullptr;
    bool served = false;
    const DWORD primary = PRIMARYLANGID(wanted);
    // In these two languages the variants don't replace each other, so there is no fallback to
    // just the same primary language.
    if (primary != kNorwegian && primary != kSerboCroatian) {
        for (std::size_t i = 0; i < Spellcheckers.size();) {
            TSpellchecker& spellchecker = *Spellcheckers[i];
            if (!Described(spellchecker) || PRIMARYLANGID(spellchecker.Language) != primary) {
                ++i;
                continue;
            }
            const std::size_t before = Spellcheckers.size();
            result = Ready(i, initialize);
            if (result) break;
            // When Ready dropped the entry, the next one already stands at i; advancing would skip
            // it.
            if (Spellcheckers.size() == before) ++i;
        }
        // English from another variety is returned but still counts as missing: if 3081 is asked
        // for and only 1033 is installed, that one serves and 2057 is noted below.
        served = result && primary != kEnglish;
    }
    if (!served && DownloadableSpellcheckerIndex(wanted) >= 0 &&
        std::find(MissingLanguages.begin(), MissingLanguages.end(), wanted) == MissingLanguages.end())
        MissingLanguages.push_back(wanted);
    return result;
}

std::string GetDocDictionaryForm(const std::string& word, DWORD language) {
    // Checks for the manager first because SpellcheckManager would create it, with all the copying
    // and scanning.
    if (word.empty() || !SpellcheckManagerExists()) return word;
    TSpellcheckManager& manager = SpellcheckManager();
    TSpellchecker* spellchecker = manager.GetSpellchecker(language, true);
    return spellchecker ? spellchecker->GetDictionaryForm(word, manager.Generation) : word;
}

void TSpellcheckManager::DictionariesChanged(bool clearCaches) {
    // Raised before the background check restarts, so the new run starts with the new number.
    ++Generation;
    if (RestartBackgroundChecking) RestartBackgroundChecking();
    if (clearCaches)
        for (auto& spellchecker : Spellcheckers) spellchecker->ClearWordCaches();
}

void TSpellcheckManager::ReloadAll() {
    // All are reloaded before the change is announced, so checking restarts once and not after
    // each spellchecker.
    for (auto& spellchecker : Spellcheckers) spellchecker->Reload();
    DictionariesChanged();
    if (RepaintMisspellings) RepaintMisspellings();
}

}  // namespace proofing
