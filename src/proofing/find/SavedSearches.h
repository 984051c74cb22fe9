// Saved searches: named sets of find text, replace text, options and formats, kept in the
// settings (General "SavedSearches") as one line of RTF whose paragraphs come in fives per
// search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "proofing/find/FindPattern.h"

namespace proofing {

inline constexpr char kSearchAlreadySaved[] = "The current search has already been saved as \"%s\".";
inline constexpr char kSearchNameBlank[] = "This value cannot be blank.";
inline constexpr char kSearchNameUsed[] = "This name is already used by another saved search.";

struct TSavedSearch {
    std::u16string Name;
    bool MoreShown = false;
    // Exact match, Whole words and Use wildcards; never the direction.
    std::uint8_t Options = 0;
    std::u16string FindText;
    std::u16string ReplaceText;
    TFindFormat FindFormat;
    TFindFormat ReplaceFormat;
};

// The stored value of a list, and a list read back from one (empty when the value does not hold
// whole groups of five paragraphs; reading ends at a malformed header).
std::string SavedSearchesValue(const std::vector<TSavedSearch>& list);
std::vector<TSavedSearch> ParseSavedSearches(const std::string& value);

// The program's list, read from the options on first use and sorted by name.
std::vector<TSavedSearch>& SavedSearches();
void LoadSavedSearches();
// Writes the list into the options record.
void SaveSavedSearches();
// The index of a saved search equal to this one in options, texts and formats; −1 for none.
int FindEqualSavedSearch(const TSavedSearch& search);
// Whether a name may be given to a new saved search: the message refusing it, empty when it may.
std::string CheckSavedSearchName(const std::u16string& name);
// Adds a search and keeps the list sorted and stored.
void AddSavedSearch(TSavedSearch search);
// The Edit Saved Searches dialog (the dialogs' own, installed at start-up); false while none is.
void SetSavedSearchesEditor(void (*editor)());
bool EditSavedSearches();

}  // namespace proofing
