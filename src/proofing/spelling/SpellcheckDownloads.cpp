/*
 * Gives the system's hunspell dictionaries description files the spellchecker can list, and names
 * the package to install where a language has none. The generating half runs from file name to
 * language to a small .qsk text, with one description per language and existing ones left alone.
 * The offering half walks the manager's list of missing languages, looks each one up in the
 * package table and shows a message through the command's services. The manager's two language
 * lists are the only state that lasts between offers. The installer and thesaurus entry points are
 * stubs.
 */
#include "proofing/spelling/SpellcheckDownloads.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "framework/Utf8.h"
#include "platform/Nls.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckCommand.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "shell/MessageBoxes.h"
#include "shell/folders/FolderTree.h"

namespace proofing {

namespace {

constexpr int kOfferMessage = 49;

struct Package {
    DWORD language;  // a full id, or a primary language (below 0x400) for the rest of it
    const char* name;
};
// Searched in order: full ids first, then the primary languages.
constexpr Package kPackages[] = {
    {1033, "hunspell-en-us"}, {2057, "hunspell-en-gb"}, {3081, "hunspell-en-au"}, {4105, "hunspell-en-ca"},
    {7177, "hunspell-en-za"}, {1031, "hunspell-de-de"}, {3079, "hunspell-de-at"}, {2055, "hunspell-de-ch"},
    {1046, "hunspell-pt-br"}, {2070, "hunspell-pt-pt"}, {1050, "hunspell-hr"},    {5146, "hunspell-bs"},
    {9, "hunspell-en-us"},    {2, "hunspell-bg"},       {5, "hunspell-cs"},       {6, "hunspell-da"},
    {19, "hunspell-nl"},      {37, "myspell-et"},       {12, "hunspell-fr"},      {7, "hunspell-de-de"},
    {8, "hunspell-el"},       {14, "hunspell-hu"},      {16, "hunspell-it"},      {38, "hunspell-lv"},
    {39, "hunspell-lt"},      {20, "hunspell-no"},      {21, "hunspell-pl"},      {22, "hunspell-pt-pt"},
    {25, "hunspell-ru"},      {26, "hunspell-sr"},      {27, "hunspell-sk"},      {36, "hunspell-sl"},
    {10, "hunspell-es"},      {29, "hunspell-sv"},      {31, "hunspell-tr"},      {34, "hunspell-uk"},
};

// Answers the value of the first line beginning with "SET ", without trailing blanks or the
// carriage return that binary reading leaves: "SET UTF-8\r" gives "UTF-8". A file that can't be
// opened or has no such line gives an empty string, which the caller writes as UTF=0.
std::string ReadSetLine(const std::filesystem::path& affix) {
    std::ifstream in(affix, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 4, "SET ") != 0) continue;
        std::string value = line.substr(4);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
        return value;
    }
    return {};
}

}  // namespace

// Underscores become hyphens because locale names are written that way, then the last part is cut
// off until the rest is a known locale. "de_DE_frami.dic" thus ends at "de-DE", which is 1031.
DWORD HunspellDictionaryLanguage(const std::u16string& fileName) {
    std::u16string stem = fileName.substr(0, fileName.find_last_of(u'.'));
    std::replace(stem.begin(), stem.end(), u'_', u'-');
    // "de-DE-frami" is tried as "de-DE-frami", "de-DE"; a bare language ("fr") as itself.
    while (!stem.empty()) {
        if (stem.size() >= 2) {
            const LCID id = LocaleNameToLCID(stem.c_str(), 0);
            if (id != 0 && stem.find(u'-') != std::u16string::npos) return id;
            // A name without a hyphen counts only up to three letters, so a longer plain word is
            // not taken for a language even if the lookup answers something.
            if (id != 0 && stem.size() <= 3) return id;
        }
        const std::size_t dash = stem.find_last_of(u'-');
        if (dash == std::u16string::npos) break;
        stem.resize(dash);
    }
    return 0;
}

int GenerateHunspellDescriptions(const std::u16string& dictionaries, const std::u16string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path source(WideToUtf8(dictionaries));
    const fs::path target(WideToUtf8(folder));
    if (!fs::is_directory(source, error) || !fs::is_directory(target, error)) return 0;
    std::set<DWORD> described;
    std::vector<std::u16string> files;
    // Languages that already have a description, whoever wrote it, are collected first, so that no
    // second one is made for them.
    CollectFilesRecursive(folder, u"*.qsk", files, false);
    for (const std::u16string& file : files)
        if (const DWORD language = ReadDescriptionLanguage(file)) described.insert(language);
    std::vector<fs::path> dics;
    for (const fs::directory_entry& entry : fs::directory_iterator(source, error))
        if (entry.path().extension() == ".dic") dics.push_back(entry.path());
    // Directory order is not defined, and the first dictionary of a language wins. Sorting makes
    // the choice repeatable: "de_DE.dic" comes before "de_DE_frami.dic", so the plain one is
    // described and the other skipped.
    std::sort(dics.begin(), dics.end());
    int written = 0;
    for (const fs::path& dic : dics) {
        const std::string name = dic.stem().string();
        const DWORD language = HunspellDictionaryLanguage(Utf8ToWide(dic.filename().string()));
        if (language == 0 || described.count(language)) continue;
        fs::path affix = dic;
        affix.replace_extension(".aff");
        if (!fs::exists(affix, error)) continue;
        // A description that failed once was moved aside and is not made again.
        if (fs::exists(target / (name + ".qsk"), error) || fs::exists(target / (name + "._sc"), error)) {
            // The language counts as described here too, so a later dictionary of the same
            // language does not step in for it.
            described.insert(language);
            continue;
        }
        const bool utf8 = ReadSetLine(affix) == "UTF-8";
        std::ofstream out(target / (name + ".qsk"), std::ios::binary);
        out << "[General]\r\nLanguage=" << language << "\r\nEngine=hunspell\r\nUTF=" << (utf8 ? 1 : 0)
            << "\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=" << dic.filename().string() << "\r\n";
        // Only a description written without a stream error claims its language; after a failure
        // the next dictionary of that language gets its turn.
        if (!out) continue;
        described.insert(language);
        ++written;
    }
    return written;
}

// Two passes keep a regional entry ahead of its primary language. 1050 and 5146 both reduce to 26,
// which would answer "hunspell-sr", but the first pass finds their own packages. 1036 has no entry
// of its own, reduces to 12 and gets "hunspell-fr".
const char* HunspellPackageFor(DWORD language) {
    for (const Package& package : kPackages)
        if (package.language == language) return package.name;
    for (const Package& package : kPackages)
        if (package.language < 0x400 && package.language == (language & 0x3FF)) return package.name;
    return nullptr;
}

bool OfferSpellcheckerDownload(TSpellcheckManager& manager) {
    // Keeps a call made while a message is still showing from starting a second walk over the same
    // lists.
    static bool running = false;
    if (running || !PendingProgram().empty()) return false;
    running = true;
    while (manager.HasLanguagesToOffer()) {
        // The number of languages offered so far is the index of the next missing one, so both
        // lists must keep their order and grow only at the end. The language is recorded before
        // the package lookup; otherwise one without a package would come up again without end.
        const DWORD language = manager.MissingLanguages[manager.OfferedLanguages.size()];
        manager.OfferedLanguages.push_back(language);
        const char* package = HunspellPackageFor(language);
        if (!package) continue;
        const std::u16string name = SpellcheckLanguageName(language);
        std::u16string text = u"No spellchecker is installed for language " + name +
                              u".\r\rTo check its spelling, install the system package \"" + Utf8ToWide(package) +
                              u"\"; Quillora finds its dictionary the next time it starts.";
        SpellcheckInform(kOfferMessage, text);
    }
    running = false;
    return false;
}

const std::u16string& PendingProgram() {
    static const std::u16string none;
    return none;
}

void LoadThesaurusModule() {}

bool ThesaurusAvailable() { return false; }

}  // namespace proofing
