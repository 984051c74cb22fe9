// Writing statistics: the records kept by path, and the status bar's texts.
#include "shell/writing/WritingStatistics.h"

#include <algorithm>
#include <cmath>

#include "framework/Format.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/clipboard/ClippyBank.h"
#include "shell/documents/DocDisp.h"
#include "shell/settings/Options.h"

namespace {

std::vector<TDocBlobEntry>& Records() { return Options().WritingData; }

// Compares whole names exactly, so letter case counts. The iterator points into the options' own
// list and must not be used after a record has been added or erased.
std::vector<TDocBlobEntry>::iterator FindRecord(const std::u16string& name) {
    return std::find_if(Records().begin(), Records().end(), [&](const TDocBlobEntry& e) { return e.path == name; });
}

}  // namespace

// Writes seconds, typed characters and day in that order, lowest byte first: 300 becomes the bytes
// 2C 01 00 00. The shift works on an unsigned value, so a negative number keeps its bit pattern.
std::string EncodeWritingRecord(const WritingRecord& record) {
    std::string data;
    for (const std::int32_t value : {record.seconds, record.typedChars, record.day})
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
    return data;
}

WritingRecord DecodeWritingRecord(const std::string& data) {
    std::int32_t values[3] = {};
    // Byte i belongs to value i / 4 at bit 8 * (i % 4), so byte 5 lands in bits 8 to 15 of the
    // typed characters. Bytes past the twelfth are ignored. Going through unsigned char stops a
    // byte of 0x80 or more from spreading its sign over the higher bits.
    for (std::size_t i = 0; i < 12 && i < data.size(); ++i)
        values[i / 4] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[i / 4]) |
                                                  static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * (i % 4)));
    return {values[0], values[1], values[2]};
}

WritingRecord MakeWritingRecord(const model::TDoc& document, std::int32_t day) {
    WritingRecord record;
    // 1,499 ms gives 1 second and 1,500 ms gives 2. The result is limited before the cast below,
    // because converting a double outside the target's range is undefined.
    const double seconds = std::round(document.editingTime / 1000.0);
    record.seconds = seconds >= INT32_MAX ? INT32_MAX : seconds <= 0 ? 0 : static_cast<std::int32_t>(seconds);
    record.typedChars = document.typedChars;
    record.day = day;
    return record;
}

std::u16string WritingRecordName(const model::TDoc& document) {
    return document.Switch(model::DocSwitch::VodediDaru) ? std::u16string(kVodediDaruName) : document.fileName;
}

void RecordWritingStatistics(const model::TDoc& document, std::int32_t day) {
    const std::u16string name = WritingRecordName(document);
    // Without a name there is no key to find the record by later, so nothing is kept.
    if (name.empty())
        return;
    const std::string data = EncodeWritingRecord(MakeWritingRecord(document, day ? day : TodayDayNumber()));
    const auto found = FindRecord(name);
    if (found == Records().end())
        Records().push_back({name, data});
    else
        found->data = data;
}

bool ApplyWritingStatistics(model::TDoc& document) {
    const auto found = FindRecord(WritingRecordName(document));
    if (found == Records().end())
        return false;
    const WritingRecord record = DecodeWritingRecord(found->data);
    // A negative stored time counts as 0. Only whole seconds were kept, so 1,500 ms at the save
    // comes back as 2,000 ms.
    document.editingTime = std::max(record.seconds, 0) * 1000.0;
    document.typedChars = record.typedChars;
    return true;
}

void ResetWritingStatistics(model::TDoc* document, const std::vector<model::TDoc*>& all) {
    const auto reset = [](model::TDoc& d) {
        d.editingTime = 0;
        d.typedChars = 0;
        d.lastTypingTick = 0;
    };
    if (document) {
        reset(*document);
        if (const auto found = FindRecord(WritingRecordName(*document)); found != Records().end())
            Records().erase(found);
        return;
    }
    for (model::TDoc* d : all)
        if (d)
            reset(*d);
    Records().clear();
}

std::vector<model::TDoc*> WritingStatisticsDocuments() {
    std::vector<model::TDoc*> documents = DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{};
    if (ClipboardManagerExists() && ClipboardManager().HasClippyBank()) {
        model::TDoc* bank = &ClipboardManager().GetClippyBank().Document();
        // The bank may already be among the open documents; the search keeps it from being listed
        // twice.
        if (std::find(documents.begin(), documents.end(), bank) == documents.end())
            documents.push_back(bank);
    }
    return documents;
}

bool WritingStatisticsStored(const std::vector<model::TDoc*>& documents) {
    return !Records().empty() ||
           std::any_of(documents.begin(), documents.end(), [](const model::TDoc* d) { return d && d->editingTime != 0; });
}

std::u16string WritingTimeText(double milliseconds) {
    // 3,725,900 ms is 3,725 whole seconds and shows as 01:02:05. Hours are not wrapped into days,
    // so 100 hours show as 100:00:00.
    const std::int64_t total = milliseconds > 0 ? static_cast<std::int64_t>(milliseconds / 1000.0) : 0;
    const std::int64_t hours = total / 3600;
    return Utf8ToWide(FormatArgs("%.2d:%.2d:%.2d", static_cast<int>(std::min<std::int64_t>(hours, INT32_MAX)),
                                 static_cast<int>(total / 60 % 60), static_cast<int>(total % 60)));
}

std::u16string WritingSpeedText(double milliseconds, std::int32_t typedChars) {
    if (typedChars <= 0 || milliseconds < 15000)
        return {};
    // 300 characters in 90,000 ms give 200 chars/min. The 15-second minimum above also keeps the
    // divisor away from zero, and the cap below keeps the cast within int.
    const double speed = typedChars * 60000.0 / milliseconds;
    return Utf8ToWide(FormatArgs("%d chars/min", static_cast<int>(std::min(speed, 2147483647.0))));
}
