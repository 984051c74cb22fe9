// Word frequencies and editing statistics of a document: the frequency table the Overused Words
// window lists, the editing time and typed characters a save records, and the document's main
// language.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/DocPosition.h"
#include "model/EditingStatistics.h"
#include "model/Forward.h"
#include "shell/writing/WritingStatistics.h"

namespace model {
class TDoc;
}

namespace proofing {

// TDoc::AccumulateEditingTime at a given tick: a pause of 30,001 ms or more counts one second.
using model::AccumulateEditingTimeAt;

// A writing record of the document dispatcher: seconds of editing, typed characters, the day
// number of the save (year × 365 + month × 31 + day).
using ::WritingRecord;
WritingRecord MakeWritingRecord(const model::TDoc& document, int year, int month, int day);
// TDoc.RecordEditingStats: after a save, the document's path gets its writing record (12 bytes,
// little-endian) in the options record's list, made when missing; dated today unless a day
// number is given.
void RecordEditingStats(const model::TDoc& document, std::int32_t dayNumber = 0);

// What the counting asks of the program between its steps: pumping messages (the Overused
// Words window keeps the interface alive) and whether Esc was pressed. Both may stay empty:
// nothing is pumped and the command manager's stop flag is read.
struct FrequencyCountHooks {
    std::function<void()> processMessages;
    std::function<bool()> cancelled;
};
void SetFrequencyCountHooks(FrequencyCountHooks hooks);

// TDoc::CountWordFrequencies; false when Esc ended it (the table is freed then).
bool CountWordFrequencies(model::TDoc& document);

// The document's frequency table as (text, count, unwanted, phrase) rows, in table order.
struct FrequencyRow {
    std::string text;
    int count;
    bool unwanted;
    bool phrase;
};
std::vector<FrequencyRow> FrequencyRows(const model::TDoc& document);

// The text's entry in the document's frequency table gets the unwanted flag set or cleared;
// a phrase said once leaves the table when it is no longer unwanted.
void MarkUnwantedInTable(model::TDoc& document, const std::string& text, bool unwanted);

class TOverusedWords_LangData;

// An entry of the Frequencies list: its text, its occurrences in position order and flags.
struct FrequencyListEntry {
    std::string text;
    std::vector<model::DocRange> occurrences;
    bool unwanted = false;
    bool phrase = false;
};
// Merges the entries of words that are inflected forms of one another into one entry each:
// the forms of the word's custom and built-in groups (else those the suffix rules make, for
// words of the same case class) gather their entries; the text lists the members' forms,
// those of the built-in group line first in its order, joined by " / " (at most 256 forms).
void GroupInflectedForms(std::vector<FrequencyListEntry>& entries, TOverusedWords_LangData& data);

}  // namespace proofing
