// Writing statistics: how long a document has been edited and how many characters were typed
// into it. Each save keeps a record of them by the document's path (the Vodedi Daru under its
// own name), so that they go on growing when the document is opened again; the status bar shows
// them as a writing time and a typing speed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace model {
class TDoc;
}

// One writing record: seconds of editing, typed characters, and the day number of its last
// update (year × 365 + month × 31 + day). Stored as 12 bytes, little-endian.
struct WritingRecord {
    std::int32_t seconds = 0;
    std::int32_t typedChars = 0;
    std::int32_t day = 0;
};
std::string EncodeWritingRecord(const WritingRecord& record);
// Missing bytes read as 0.
WritingRecord DecodeWritingRecord(const std::string& data);
// The document's figures now: the editing time rounded to whole seconds.
WritingRecord MakeWritingRecord(const model::TDoc& document, std::int32_t day);
// The name a document's record is kept under: its path, or "Vodedi Daru".
std::u16string WritingRecordName(const model::TDoc& document);

// After a save: the document's record is set, or added when it has none; dated today unless a
// day number is given.
void RecordWritingStatistics(const model::TDoc& document, std::int32_t day = 0);
// At opening: a record of the document's path gives it its writing time and typed characters;
// false when there is none.
bool ApplyWritingStatistics(model::TDoc& document);
// Resetting: one document's figures go to zero and its record goes; without a document, the
// figures of all the given documents and every record go.
void ResetWritingStatistics(model::TDoc* document, const std::vector<model::TDoc*>& all);
// The documents whose figures Reset for All Documents clears: the open documents, and the
// Vodedi Daru once it has been made, also while it has no window among them.
std::vector<model::TDoc*> WritingStatisticsDocuments();
// Something to reset: a stored record, or one of the documents with a writing time.
bool WritingStatisticsStored(const std::vector<model::TDoc*>& documents);

// The status bar's texts: the writing time as hours, minutes and seconds ("%.2d:%.2d:%.2d"),
// and the typing speed ("%d chars/min"), empty until characters were typed over at least
// 15 seconds of writing.
std::u16string WritingTimeText(double milliseconds);
std::u16string WritingSpeedText(double milliseconds, std::int32_t typedChars);
