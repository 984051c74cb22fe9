// Spellchecker lexicons: packed lexicons (".zlx", a zlib-compressed, front-coded word list with
// an index of the first and last entry of every first byte), plain word lists and user
// dictionaries, with the checks that keep damaged or hostile files from doing harm.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Types.h"

class TStringList;

namespace proofing {

inline constexpr std::uint32_t kLexiconMagic = 0xBFE54C02;
inline constexpr std::uint32_t kNoEntry = 0x80000000;
// No packed lexicon may claim more entries or bytes than this (the largest real lists are a
// fraction of it).
inline constexpr std::uint32_t kMaxLexiconBytes = 64u << 20;
inline constexpr std::uint32_t kMaxLexiconEntries = 8u << 20;

class TSpellcheckLexicon {
public:
    TSpellcheckLexicon();
    ~TSpellcheckLexicon();
    TSpellcheckLexicon(const TSpellcheckLexicon&) = delete;
    TSpellcheckLexicon& operator=(const TSpellcheckLexicon&) = delete;

    std::u16string FileName;
    bool IsList = false;
    bool Modified = false;

    // Packed lexicon: entry i is the NUL-terminated text at Data + WordPtrs[i] (headword, then
    // its alternatives, each ended by NUL); WordPtrs[WordCount] is the end of the data.
    int WordCount = 0;
    std::vector<std::uint32_t> WordPtrs;
    std::string Data;
    std::uint32_t DataSize = 0;
    std::array<std::uint32_t, 256> FirstIndex{};
    std::array<std::uint32_t, 256> LastIndex{};
    DWORD Language = 0;
    // Every byte value 0x20 … 0xFF that occurs in the data, ascending.
    std::string Letters;

    // Plain list: the words, sorted, compared without regard to case in the list's language.
    std::unique_ptr<TStringList> Words;
    std::unique_ptr<TStringList> Replacements;
    int RefCount = 0;

    // Reads a whole packed lexicon file. False (and nothing kept) on any inconsistency: a wrong
    // magic, sizes beyond the limits, a stream that does not inflate to exactly the stated size,
    // a count byte longer than the entry before it, entries that do not fill the stated count
    // and data size exactly.
    bool ReadPacked(std::string_view file);

    const char* EntryText(int index) const { return Data.data() + WordPtrs[index]; }
    // Whether entry index carries alternatives (it is a known misspelling).
    bool HasAlternatives(int index) const;
    std::vector<std::string> Alternatives(int index) const;
    // The entries equal to word without regard to case (in the lexicon's language): first …
    // last, first > last when none. Only the range of the word's first byte is searched.
    void FindEntries(std::string_view word, int& first, int& last) const;

private:
    // The answers of FindEntries by word: a pass over a document asks for the same words and
    // phrases again and again, and each search compares in the lexicon's locale. Bounded; a
    // full cache starts over.
    static constexpr std::size_t kFoundCacheSize = 1u << 15;
    mutable std::mutex foundMutex_;
    mutable std::unordered_map<std::string, std::pair<int, int>> found_;
};

// Whether a lexicon name from a description may be joined to the spellcheck folder: a plain
// file name, without a path separator and without "..".
bool IsPlainLexiconName(std::string_view name);

enum class LexiconResult { Loaded, Missing, Failed };

// Loads the file as a packed lexicon when it starts with the magic, else as a plain list in the
// code page of language (comment and empty lines dropped, marking it modified). phraseSpan is
// raised to the largest number of spaces in a line, at most 11. A missing editable lexicon is
// created as an empty file and starts as an empty list.
LexiconResult LoadLexiconFile(const std::u16string& path, DWORD language, bool editable, int& phraseSpan,
                              std::unique_ptr<TSpellcheckLexicon>& lexicon);
// An empty sorted plain list in the language.
std::unique_ptr<TSpellcheckLexicon> NewListLexicon(DWORD language);
// Writes a plain list back: its words joined by CR LF, as UTF-8 (with the byte-order mark only
// when needed), through a temporary file that replaces the old one only when complete.
bool SaveListLexicon(const TSpellcheckLexicon& lexicon);

// A packed lexicon file of the entries (8-bit text in the language's code page; with
// alternatives set, "word\tfirst\tsecond" marks a known misspelling): sorted without regard to
// case in the language's locale, duplicates and entries holding NUL or 0x7F left out, each
// front-coded against the previous one.
std::string EncodePackedLexicon(std::vector<std::string> entries, DWORD language, bool alternatives);

// "My Dictionary %d.tlx" in folder with the first number from 1 that is not taken.
std::u16string NewUserDictionaryName(const std::u16string& folder);

}  // namespace proofing

namespace proofing {

// Loaded lexicons shared by every spellchecker that names the same file (the spellcheck
// manager owns the program's cache).
class TLexiconCache {
public:
    TLexiconCache() = default;
    ~TLexiconCache();
    TLexiconCache(const TLexiconCache&) = delete;
    TLexiconCache& operator=(const TLexiconCache&) = delete;

    // The cached lexicon of path with its RefCount raised, else the file loaded and cached.
    // Nullptr with result Failed or Missing when no lexicon results.
    TSpellcheckLexicon* Acquire(const std::u16string& path, DWORD language, bool editable, int& phraseSpan,
                                LexiconResult& result);
    // An empty list standing for an editable lexicon that could not be read, so that words can
    // still be added; it is written over the file only once it changed.
    TSpellcheckLexicon* AdoptEmptyList(const std::u16string& path, DWORD language);
    // Lowers RefCount; at zero a modified list is written back (unless writing is disabled) and
    // the lexicon freed. False when that write failed (the lexicon is freed all the same).
    bool Release(TSpellcheckLexicon* lexicon);
    // Writes a modified list back at once (unless writing is disabled), so that a word the user
    // added outlives a crash; true when nothing was left unwritten.
    bool WriteBack(TSpellcheckLexicon& lexicon);
    // After the drive of a portable copy went away nothing is written.
    bool WritingDisabled = false;
    int Count() const { return static_cast<int>(items_.size()); }

private:
    std::vector<std::unique_ptr<TSpellcheckLexicon>> items_;
};

}  // namespace proofing
