#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/DateTime.h"
#include "framework/Utf8.h"
#include "platform/Nls.h"
#include "shell/DateFormats.h"

namespace {

constexpr LANGID kEnglishUs = 1033;
constexpr LANGID kEnglishUk = 2057;
constexpr LANGID kFrenchCanada = 3084;
constexpr LANGID kGerman = 1031;

std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line" + std::to_string(i) + "\r\n";
    return text;
}

TEST(DateFormats, IndexesAreCheckedAgainstTheLanguagesSet) {
    // Set 0 has 18 date formats and 4 time formats.
    const TLangDateTimeFormatInfo uk(kEnglishUk, "", 30, 5, 25, kEnglishUk);
    EXPECT_EQ(&uk.Formats(), &BuiltInDateTimeFormats(0));
    EXPECT_EQ(uk.DefaultDate(), 0);
    EXPECT_EQ(uk.DefaultTime(), 18);
    EXPECT_EQ(uk.Last(), 0);  // out of range: the default date

    const TLangDateTimeFormatInfo us(kEnglishUs, "", 20, 21, 17, kEnglishUs);
    EXPECT_EQ(us.DefaultDate(), 17);
    EXPECT_EQ(us.DefaultTime(), 21);
    EXPECT_EQ(us.Last(), 20);

    const TLangDateTimeFormatInfo fr(kFrenchCanada, "", -1, 17, 28, kFrenchCanada);
    EXPECT_EQ(fr.Formats().count, 31);
    EXPECT_EQ(fr.DefaultDate(), 0);   // 28 is the first time format of set 2
    EXPECT_EQ(fr.DefaultTime(), 28);  // 17 is a date format
}

TEST(DateFormats, OtherLanguagesNeverOfferTheUsersSystemFormats) {
    const TLangDateTimeFormatInfo german(kGerman, "", 1, -1, 1, kEnglishUs);
    EXPECT_EQ(german.DefaultDate(), 2);  // a stored 1 becomes 2
    EXPECT_EQ(german.Last(), 2);
    const auto list = german.BuildFormatList(DTF_DATES | DTF_TIMES, false);
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front().index, 2);
    for (const auto& item : list) {
        EXPECT_NE(item.format, "ddddd");
        EXPECT_NE(item.format, "dddddd");
    }

    const TLangDateTimeFormatInfo own(kEnglishUs, "", 1, -1, 1, kEnglishUs);
    EXPECT_EQ(own.DefaultDate(), 1);
    EXPECT_EQ(own.BuildFormatList(DTF_DATES, false).front().format, "ddddd");
}

TEST(DateFormats, OverridesAndKinds) {
    const TLangDateTimeFormatInfo us(kEnglishUs, Lines(40), -1, -1, -1, kEnglishUs);
    EXPECT_EQ(us.Overrides().size(), 22u);  // lines beyond the set are dropped
    EXPECT_EQ(us.FormatAt(21), "line21");

    TLangDateTimeFormatInfo uk(kEnglishUk, "\nd.M.yy", -1, -1, -1, kEnglishUk);
    EXPECT_EQ(uk.Overrides().size(), 22u);  // padded with empty lines
    EXPECT_EQ(uk.FormatAt(0), "ddddd");
    EXPECT_EQ(uk.FormatAt(1), "d.M.yy");
    uk.SetOverride(18, "H.mm");
    const auto times = uk.BuildFormatList(DTF_TIMES, false);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[0].format, "H.mm");
    EXPECT_EQ(times[0].index, 18);
    EXPECT_EQ(uk.BuildFormatList(DTF_DATES, false).size(), 18u);
}

TEST(DateFormats, DistinctListsDropFormatsThatLookAlikeToday) {
    const TLangDateTimeFormatInfo fr(kFrenchCanada, "", -1, -1, -1, kFrenchCanada);
    // A stand-in for formatting today: quoted literals survive, so "'le' dd/MM/yy" differs from
    // "dd/MM/yy"; "dd.MM.yyyy" and "dd.MM.yy" are made to look alike.
    auto format = [](std::string_view f, LANGID) {
        std::string text(f);
        if (text == "dd.MM.yy") text = "dd.MM.yyyy";
        return std::u16string(text.begin(), text.end());
    };
    const auto list = fr.BuildFormatList(DTF_DATES, true, format);
    auto has = [&](std::string_view f) {
        for (const auto& item : list) {
            if (item.format == f) return true;
        }
        return false;
    };
    EXPECT_TRUE(has("dd/MM/yy"));
    EXPECT_TRUE(has("'le' dd/MM/yy"));
    EXPECT_TRUE(has("dd.MM.yyyy"));
    EXPECT_FALSE(has("dd.MM.yy"));
    EXPECT_EQ(list.size(), 27u);
}

TEST(DateFormats, DistinctListsFormatTodayInTheEntrysLanguage) {
    for (LANGID language : {kFrenchCanada, kEnglishUs, kGerman}) {
        SCOPED_TRACE(language);
        const TLangDateTimeFormatInfo info(language, "", -1, -1, -1, language);
        const auto all = info.BuildFormatList(DTF_DATES, false);
        const auto distinct = info.BuildFormatList(DTF_DATES, true);
        // Dates only, so that the clock cannot tick between this and the list's own formatting.
        const TDateTime now = Now();
        auto text = [&](const std::string& format) {
            return FormatDateTimeW(Utf8ToWide(format), MAKELCID(language, SORT_DEFAULT), now);
        };
        std::vector<std::u16string> kept;
        std::size_t next = 0;
        for (const auto& item : all) {
            const std::u16string result = text(item.format);
            const bool seen = std::find(kept.begin(), kept.end(), result) != kept.end();
            const bool listed = next < distinct.size() && distinct[next].index == item.index;
            EXPECT_NE(seen, listed) << item.format;
            if (listed) {
                kept.push_back(result);
                ++next;
            }
        }
        EXPECT_EQ(next, distinct.size());
    }
    const TLangDateTimeFormatInfo fr(kFrenchCanada, "", -1, -1, -1, kFrenchCanada);
    const auto list = fr.BuildFormatList(DTF_DATES, true);
    auto has = [&](std::string_view f) {
        return std::any_of(list.begin(), list.end(), [&](const DateTimeFormatItem& item) { return item.format == f; });
    };
    EXPECT_TRUE(has("dd/MM/yy"));
    EXPECT_TRUE(has("'le' dd/MM/yy"));
}

TEST(DateFormats, ListFindsOrAddsEntriesAndCopies) {
    TDateTimeFormatInfo info(kEnglishUs);
    TLangDateTimeFormatInfo& stored = info.Add(TLangDateTimeFormatInfo(kGerman, "", 4, -1, 3, kEnglishUs));
    stored.stored = true;
    EXPECT_EQ(&info.GetLangInfo(kGerman), &stored);

    TLangDateTimeFormatInfo& fresh = info.GetLangInfo(kFrenchCanada);
    EXPECT_FALSE(fresh.stored);
    EXPECT_EQ(fresh.DefaultDate(), 2);
    EXPECT_EQ(fresh.DefaultTime(), 28);
    EXPECT_EQ(info.Count(), 2);

    TDateTimeFormatInfo copy(kEnglishUs);
    copy.GetLangInfo(kEnglishUk);
    copy.Assign(info);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_TRUE(copy.Entry(0).stored);
    EXPECT_EQ(copy.Entry(0).Last(), 4);
    copy.GetLangInfo(kGerman).SetLast(7);
    EXPECT_EQ(info.GetLangInfo(kGerman).Last(), 4);  // the copy is independent
}

}  // namespace
