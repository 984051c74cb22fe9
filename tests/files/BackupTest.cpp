// Backup copies: stamps and names of backups.
#include <gtest/gtest.h>

#include <string>

#include "files/Backup.h"
#include "framework/Utf8.h"

using namespace files;

namespace {

SYSTEMTIME At(int year, int month, int day, int hour, int minute) {
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    return time;
}

}  // namespace

TEST(BackupNames, StampsAndBaseNames) {
    EXPECT_EQ(BackupStamp(At(2026, 3, 7, 9, 5)), u" 26-03-07 0905");
    struct Case {
        const char16_t* name;
        const char16_t* base;
    } cases[] = {
        {u"Letter 26-03-07 0905.rtf", u"Letter.rtf"},
        {u"Letter 26-03-07 0905", u"Letter"},
        {u"Letter 26-03-07 09a5.rtf", u""},
        {u"Letter 26/03-07 0905.rtf", u""},
        {u"Letter.rtf", u""},
        {u"26-03-07 0905.rtf", u""},
        {u"Report.final 26-12-31 2359.docx", u"Report.final.docx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackupBaseName(c.name), c.base) << WideToUtf8(c.name);
}

TEST(BackupNames, PathsAndShortening) {
    const SYSTEMTIME time = At(2026, 12, 14, 16, 30);
    EXPECT_EQ(BackupFilePath(u"/b/", u"/docs/Letter.rtf", time, false), u"/b/Letter 26-12-14 1630.rtf");
    EXPECT_EQ(BackupFilePath(u"/b/", u"/docs/Letter.rtf", time, true), u"/b/Letter.rtf/Letter 26-12-14 1630.rtf");
    // Too long: shortened with "..." before the extension, within 255 characters.
    const std::u16string longName(300, u'x');
    const std::u16string path = BackupFilePath(u"/b/", u"/docs/" + longName + u"....rtf", time, false);
    EXPECT_LT(path.size(), 256u);
    EXPECT_EQ(path.substr(path.size() - 21), u"... 26-12-14 1630.rtf");
    EXPECT_EQ(BackupBaseName(path.substr(3)), path.substr(3, path.size() - 3 - 18) + u".rtf");
    // Names of many bytes stay within the 255-byte limit of a name.
    const std::u16string wide(120, u'\u00E9');
    const std::u16string widePath = BackupFilePath(u"/b/", u"/d/" + wide + u".txt", time, false);
    EXPECT_LE(WideToUtf8(widePath.substr(3)).size(), 255u);
    EXPECT_NE(widePath.find(u"... 26-12-14 1630.txt"), std::u16string::npos);
}
