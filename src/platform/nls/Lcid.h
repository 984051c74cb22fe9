// Our own language tables: LCID ↔ locale name ↔ ICU locale, the ANSI and OEM code page of each
// language, and the resolution of the user's language from the environment.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <unicode/locid.h>

#include "platform/Nls.h"

namespace platform::nls {

struct LocaleRow {
    LCID lcid;
    const char* name;   // canonical name, as LCIDToLocaleName gives it
    const char* alias;  // an older name of the same locale, or nullptr
    const char* icu;    // ICU locale id, or nullptr when it is the name with "_" for "-"
    UINT ansiPage;      // 0 for a language written only in Unicode
    UINT oemPage;       // 1 (CP_OEMCP) for a language written only in Unicode
};

struct TagRow {
    const char* tag;
    LCID lcid;
};

// Rows ascending by LCID; tags ascending by case-insensitive ASCII order. Both are unique.
std::span<const LocaleRow> LocaleRows();
std::span<const TagRow> TagRows();

// The row of an LCID after the defaults are resolved: LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT,
// 0 and the sort id are dropped, a language without sublanguage (7) takes its default one
// (1031). nullptr for a language we do not know.
const LocaleRow* FindLocale(LCID lcid);
// Same, setting ERROR_INVALID_PARAMETER on failure.
const LocaleRow* ResolveLocale(LCID lcid);

// A name ("de-DE", "de_DE", "az-AZ-Latn", "de"); the last "-" part is dropped while nothing
// matches. 0 when even the language is unknown.
LCID LcidFromName(std::string_view name);

// The ICU locale of a row; dates and numbers always use the Gregorian calendar and Latin
// digits unless withNative is set.
icu::Locale IcuLocale(const LocaleRow& row, bool withNative = false);

// The user's LCID from LC_ALL, LC_MESSAGES or LANG.
LCID UserLcid();
// The user's locale is read from the environment once; a change of LANG, LC_MESSAGES or LC_ALL
// in the running process takes effect after this call.
void ForgetUserLocale();

// The page the A forms of a locale's functions use: its ANSI page, or GetACP() when it has none
// or when LOCALE_USE_CP_ACP is among the flags.
UINT AnsiPageOfLocale(const LocaleRow& row, DWORD flags);

}  // namespace platform::nls
