#include "shell/DateFormats.h"

#include <utility>

#include "framework/DateTime.h"
#include "framework/Utf8.h"
#include "platform/Nls.h"
#include "platform/Shell.h"
#include "shell/settings/Options.h"
#include "shell/folders/ProgramFolders.h"

namespace {

// The first index a language other than the user's may use: 0 and 1 are the user's own short
// and long date.
constexpr int kFirstPortableFormat = 2;

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

}  // namespace

TLangDateTimeFormatInfo::TLangDateTimeFormatInfo(LANGID language, std::string_view overridesText, int last,
                                                 int defaultTime, int defaultDate, LANGID userLanguage)
    : language_(language), isUserLanguage_(language == userLanguage), set_(DateFormatSet(language)) {
    const DateTimeFormatSet& formats = Formats();
    overrides_ = SplitLines(overridesText);
    overrides_.resize(static_cast<std::size_t>(formats.count));

    defaultDate_ = defaultDate >= 0 && defaultDate < formats.dateCount ? defaultDate : 0;
    defaultTime_ = defaultTime >= formats.dateCount && defaultTime < formats.count ? defaultTime : formats.dateCount;
    last_ = last >= 0 && last < formats.count ? last : defaultDate_;
    if (!isUserLanguage_) {
        if (defaultDate_ < kFirstPortableFormat) defaultDate_ = kFirstPortableFormat;
        if (last_ < kFirstPortableFormat) last_ = kFirstPortableFormat;
    }
}

void TLangDateTimeFormatInfo::SetOverride(int index, std::string text) {
    if (index < 0 || index >= static_cast<int>(overrides_.size())) return;
    overrides_[static_cast<std::size_t>(index)] = std::move(text);
}

std::string_view TLangDateTimeFormatInfo::FormatAt(int index) const {
    if (index < 0 || index >= Formats().count) return {};
    const std::string& own = overrides_[static_cast<std::size_t>(index)];
    return own.empty() ? Formats()[index] : std::string_view(own);
}

std::vector<DateTimeFormatItem> TLangDateTimeFormatInfo::BuildFormatList(int kinds, bool distinctOnly,
                                                                         const DateTimeTextFn& formatText) const {
    const DateTimeFormatSet& formats = Formats();
    std::vector<DateTimeFormatItem> items;
    for (int i = isUserLanguage_ ? 0 : kFirstPortableFormat; i < formats.count; ++i) {
        const bool isDate = i < formats.dateCount;
        if ((isDate && (kinds & DTF_DATES)) || (!isDate && (kinds & DTF_TIMES))) {
            items.push_back({std::string(FormatAt(i)), i});
        }
    }
    if (distinctOnly && !items.empty()) {
        // One moment for every format, so that a clock tick between two of them cannot make
        // them differ.
        const TDateTime now = Now();
        const DateTimeTextFn format = formatText ? formatText : [now](std::string_view f, LANGID language) {
            return FormatDateTimeW(Utf8ToWide(f), MAKELCID(language, SORT_DEFAULT), now);
        };
        std::vector<std::u16string> seen;
        std::vector<DateTimeFormatItem> distinct;
        for (auto& item : items) {
            std::u16string result = format(item.format, language_);
            bool repeated = false;
            for (const auto& earlier : seen) repeated = repeated || earlier == result;
            if (repeated) continue;
            seen.push_back(std::move(result));
            distinct.push_back(std::move(item));
        }
        items = std::move(distinct);
    }
    return items;
}

TDateTimeFormatInfo& TDateTimeFormatInfo::operator=(const TDateTimeFormatInfo& other) {
    if (this != &other) {
        userLanguage_ = other.userLanguage_;
        Assign(other);
    }
    return *this;
}

TLangDateTimeFormatInfo& TDateTimeFormatInfo::GetLangInfo(LANGID language) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if ((*it)->Language() == language) return **it;
    }
    return Add(TLangDateTimeFormatInfo(language, {}, -1, -1, -1, userLanguage_));
}

TLangDateTimeFormatInfo& TDateTimeFormatInfo::Add(TLangDateTimeFormatInfo entry) {
    entries_.push_back(std::make_unique<TLangDateTimeFormatInfo>(std::move(entry)));
    return *entries_.back();
}

void TDateTimeFormatInfo::Assign(const TDateTimeFormatInfo& other) {
    if (this == &other) return;
    std::vector<std::unique_ptr<TLangDateTimeFormatInfo>> copies;
    copies.reserve(other.entries_.size());
    for (const auto& entry : other.entries_) copies.push_back(std::make_unique<TLangDateTimeFormatInfo>(*entry));
    entries_ = std::move(copies);
}

std::u16string GetDefaultPathFolder(int index) {
    std::u16string folder;
    if (index == 5)
        folder = SpecialFolderPath(CSIDL_MYPICTURES);
    else if (index == 0)
        folder = GetProgramFolder(kUserFilesFolder);
    else
        folder = GetProgramFolder(kUserFilesFolder) + u"Documents";
    if (folder.empty() || folder.back() != u'/')
        folder += u'/';
    return folder;
}

std::u16string GetDefaultTablePath() {
    return GetProgramFolder(kUserFilesFolder) + u"Default Table.rtf";
}

int GetToolbarAlignment() {
    const auto& toolbars = Options().Toolbars;  // display mode, style (1 classic), position
    return toolbars[1] == 1 ? 0 : toolbars[2];
}
