/*
 * Converts text between Windows code pages and UTF-16, and answers questions about pages, lead
 * bytes and font character sets. The conversion calls check their arguments, resolve symbolic
 * pages through ConcretePage, run Decode or Encode into a temporary string and copy that out with
 * CopyUnits. Decode and Encode take one of three paths: ICU's UTF-8 functions, a 256-entry table
 * for single-byte pages, or an ICU converter with callbacks for double-byte pages. Tables and
 * lead-byte sets sit in caches shared by the threads, while converters belong to one thread.
 * BytesToUtf16 and Utf16ToBytes are the lenient entry points and expect a page that is already
 * concrete.
 */
#include "platform/nls/CodePages.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/Kernel.h"
#include "platform/nls/Buffers.h"
#include "platform/nls/IcuText.h"
#include "platform/nls/Lcid.h"
#include "platform/nls/SharedCache.h"

namespace platform::nls {
namespace {

// The singleByte flag decides the path: true goes through SingleByteTable, false through a live
// ICU converter. unicodeDefault is read on the converter path alone.
struct PageInfo {
    UINT page;
    const char* icuName;
    bool singleByte;
    char16_t unicodeDefault;  // what an undecodable byte becomes (double-byte pages)
};

// Being listed here is what makes a page supported, since IsValidCodePage and ConcretePage both
// ask InfoOf. UTF-8 has no row and is tested for separately.
constexpr PageInfo kPages[] = {
    {437, "ibm-437_P100-1995", true, u'?'},     {720, "ibm-720_P100-1997", true, u'?'},
    {737, "ibm-737_P100-1997", true, u'?'},     {775, "ibm-775_P100-1996", true, u'?'},
    {850, "ibm-850_P100-1995", true, u'?'},     {852, "ibm-852_P100-1995", true, u'?'},
    {855, "ibm-855_P100-1995", true, u'?'},     {857, "ibm-857_P100-1995", true, u'?'},
    {862, "ibm-862_P100-1995", true, u'?'},     {866, "ibm-866_P100-1995", true, u'?'},
    {874, "windows-874-2000", true, u'?'},      {932, "ibm-943_P15A-2003", false, u'\u30FB'},
    {936, "windows-936-2000", false, u'?'},     {949, "windows-949-2000", false, u'?'},
    {950, "windows-950-2000", false, u'?'},     {1250, "ibm-5346_P100-1998", true, u'?'},
    {1251, "ibm-5347_P100-1998", true, u'?'},   {1252, "ibm-5348_P100-1997", true, u'?'},
    {1253, "ibm-5349_P100-1998", true, u'?'},   {1254, "ibm-5350_P100-1998", true, u'?'},
    {1255, "ibm-9447_P100-2002", true, u'?'},   {1256, "ibm-9448_X100-2005", true, u'?'},
    {1257, "ibm-9449_P100-2002", true, u'?'},   {1258, "ibm-5354_P100-1998", true, u'?'},
    {10000, "macos-0_2-10.2", true, u'?'},
    // ICU has no Mac Japanese table; its JIS X 0208 rows are those of Shift-JIS, so the
    // Shift-JIS table decodes it (Apple's own extension rows aside).
    {10001, "ibm-943_P15A-2003", false, u'\u30FB'},
};

// Gives nullptr for CP_UTF8 and for symbolic values such as CP_ACP too, so callers handle or
// resolve those first.
const PageInfo* InfoOf(UINT page) {
    for (const auto& p : kPages)
        if (p.page == page)
            return &p;
    return nullptr;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// ICU converters keep state, so each thread has its own.
UConverter* ConverterOf(const PageInfo& info) {
    thread_local std::map<UINT, ConverterPtr> converters;
    // A failed open leaves the slot null, so the next call tries again and the caller has to cope
    // with nullptr.
    auto& slot = converters[info.page];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(ucnv_open(info.icuName, &status));
        if (U_FAILURE(status))
            slot.reset();
        else
            ucnv_setFallback(slot.get(), false);
    }
    // Clears what an earlier conversion left behind, for example one stopped halfway by an error.
    // The callbacks stay set, so a caller installs its own for the direction it uses before
    // converting.
    if (slot)
        ucnv_reset(slot.get());
    return slot.get();
}

// A single-byte page as two tables, one unit per byte both ways. Bytes below 0x80 are ASCII
// and the controls keep their numbers (some IBM tables move 0x1A, 0x1C and 0x7F about). A
// byte the page leaves undefined becomes the control of the same number (0x80-0x9F) or a
// private-use character U+F700+byte (0xA0-0xFF), never a letter it does not mean.
struct SingleByteTable {
    // The two directions are filled together by BuildTable. toUnicode has a unit for all 256 byte
    // values, so decoding through it cannot fail.
    std::array<char16_t, 256> toUnicode{};
    std::unordered_map<char16_t, BYTE> fromUnicode;
};

// Where IBM's tables differ from the Windows pages, Windows wins: 0xE6 is the micro sign, and
// cp852 has the not sign at 0xAA.
struct ByteOverride {
    UINT page;
    int byte;
    char16_t unit;
};
// BuildTable looks here before it asks ICU, so these entries win.
constexpr ByteOverride kOverrides[] = {{437, 0xE6, 0x00B5}, {862, 0xE6, 0x00B5}, {852, 0xAA, 0x00AC}};

SingleByteTable BuildTable(const PageInfo& info) {
    SingleByteTable t;
    UConverter* conv = ConverterOf(info);
    for (int b = 0; b < 256; ++b) {
        // The value used unless an override or ICU supplies a better one: 0x41 stays 0x41, 0x85
        // stays 0x85, and 0xD2 becomes 0xF700 + 0xD2 = 0xF7D2. If the converter cannot be opened,
        // the upper half keeps these values, overrides aside.
        char16_t unit = b < 0xA0 ? static_cast<char16_t>(b) : static_cast<char16_t>(0xF700 + b);
        auto fixed = std::find_if(std::begin(kOverrides), std::end(kOverrides),
                                  [&](const ByteOverride& o) { return o.page == info.page && o.byte == b; });
        if (fixed != std::end(kOverrides)) {
            unit = fixed->unit;
        } else if (b >= 0x80 && conv) {
            UErrorCode status = U_ZERO_ERROR;
            // Stopping on an undefined byte makes the call fail, so the fallback unit stands.
            // ICU's standard callback would put a substitute character in its place.
            ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            char byte = static_cast<char>(b);
            UChar out[4];
            int32_t n = ucnv_toUChars(conv, out, 4, &byte, 1, &status);
            // An upper byte may not decode to ASCII, nor to a unit that a lower byte already
            // holds; otherwise text decoded from it would encode back to another byte.
            if (U_SUCCESS(status) && n == 1 && out[0] >= 0x80 && !t.fromUnicode.count(out[0]))
                unit = out[0];
        }
        t.toUnicode[b] = unit;
        // emplace does not replace an entry, so when a unit turns up twice the lower byte is the
        // one encoded.
        t.fromUnicode.emplace(unit, static_cast<BYTE>(b));
    }
    return t;
}

const SingleByteTable& TableOf(const PageInfo& info) {
    static SharedCache<UINT, SingleByteTable> tables;
    // Text is nearly always converted in one page after another: the last table a thread used
    // is kept at hand, so that short conversions do not take the shared cache's lock.
    thread_local UINT lastPage = 0;
    // Points into the shared cache and is kept between calls, so cache entries must not move or be
    // freed while threads still convert. The null test matters on a thread's first call, when
    // lastPage is not yet meaningful.
    thread_local const SingleByteTable* last = nullptr;
    if (last && lastPage == info.page)
        return *last;
    last = &tables.Get(info.page, [&] { return std::make_unique<SingleByteTable>(BuildTable(info)); });
    lastPage = info.page;
    return *last;
}

// Callback state for the double-byte pages.
struct ToUnicodeContext {
    // Lives on the stack of Decode for one conversion; failed tells Decode that a strict
    // conversion met a bad sequence.
    char16_t defaultChar;
    bool strict;
    bool failed = false;
};

void ToUnicodeCallback(const void* context, UConverterToUnicodeArgs* args, const char* codeUnits,
                       int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
    // ICU also calls this from ucnv_reset and ucnv_close, when the context of an earlier Decode is
    // already gone. The return must therefore come before ctx is touched.
    if (reason > UCNV_IRREGULAR)
        return;  // reset, close or clone
    auto* ctx = static_cast<ToUnicodeContext*>(const_cast<void*>(context));
    if (ctx->strict) {
        ctx->failed = true;
        return;  // leaves the error set, which stops the conversion
    }
    *err = U_ZERO_ERROR;
    // An unassigned pair is one character; an illegal sequence gives one unit per byte.
    int32_t count = reason == UCNV_UNASSIGNED ? 1 : length;
    // With page 932 an unassigned pair gives one U+30FB, while an illegal sequence of two bytes
    // gives two.
    for (int32_t i = 0; i < count && U_SUCCESS(*err); ++i)
        ucnv_cbToUWriteUChars(args, &ctx->defaultChar, 1, 0, err);
}

// defaultBytes is a view, so the caller's default character must live until the conversion ends.
struct FromUnicodeContext {
    std::string_view defaultBytes;
    bool usedDefault = false;
};

void FromUnicodeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar*,
                         int32_t, UChar32, UConverterCallbackReason reason, UErrorCode* err) {
    // As in ToUnicodeCallback, reset and close may arrive with a context that no longer exists.
    if (reason > UCNV_IRREGULAR)
        return;
    auto* ctx = static_cast<FromUnicodeContext*>(const_cast<void*>(context));
    *err = U_ZERO_ERROR;
    // Encode passes this on to its caller; it is how MapPageChar learns that a page lacks a mapped
    // character.
    ctx->usedDefault = true;
    ucnv_cbFromUWriteBytes(args, ctx->defaultBytes.data(), static_cast<int32_t>(ctx->defaultBytes.size()), 0,
                           err);
}

// The decoding of MultiByteToWideChar; false when strict and a byte cannot be decoded.
bool Decode(UINT page, std::string_view bytes, bool strict, std::u16string& out) {
    out.clear();
    if (page == CP_UTF8) {
        if (bytes.empty())
            return true;
        // UTF-8 yields at most one unit per byte: a four-byte sequence gives two units, a bad byte
        // one U+FFFD. The extra unit leaves room for ICU's terminator and is trimmed below.
        out.resize(bytes.size() + 1);
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        // U_SENTINEL as the substitute means none, so ICU reports an error on ill-formed input,
        // which is how strict works for UTF-8.
        u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, bytes.data(),
                             static_cast<int32_t>(bytes.size()), strict ? U_SENTINEL : 0xFFFD, nullptr,
                             &status);
        if (U_FAILURE(status))
            return false;
        out.resize(length);
        return true;
    }
    const PageInfo* info = InfoOf(page);
    if (!info || info->singleByte) {
        // For a page with no row, each byte becomes the unit of the same number.
        // MultiByteToWideChar refuses such pages beforehand, but BytesToUtf16 passes its page
        // through unresolved, so even CP_ACP (0) would land here.
        if (!info) {
            for (char c : bytes)
                out.push_back(static_cast<unsigned char>(c));
            return true;
        }
        // The strict flag plays no part here: undefined bytes have a control or private-use unit
        // in the table.
        const auto& table = TableOf(*info);
        out.resize(bytes.size());
        char16_t* unit = out.data();
        for (char c : bytes)
            *unit++ = table.toUnicode[static_cast<unsigned char>(c)];
        return true;
    }
    UConverter* conv = ConverterOf(*info);
    if (!conv)
        return false;
    ToUnicodeContext ctx{info->unicodeDefault, strict};
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv, ToUnicodeCallback, &ctx, nullptr, nullptr, &status);
    // Two units per byte leaves ample room, as even an illegal sequence gives one default
    // character per byte.
    out.resize(bytes.size() * 2 + 4);
    const char* src = bytes.data();
    UChar* dst = out.data();
    // The flush argument is true because this is the whole text. A lead byte cut off at the end
    // then goes to the callback as an illegal sequence instead of waiting in the converter for
    // more input.
    ucnv_toUnicode(conv, &dst, out.data() + out.size(), &src, bytes.data() + bytes.size(), nullptr, true,
                   &status);
    if (U_FAILURE(status) || ctx.failed)
        return false;
    out.resize(dst - out.data());
    return true;
}

bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// The encoding of WideCharToMultiByte; false when strict and the text holds a lone surrogate.
bool Encode(UINT page, std::u16string_view text, std::string_view defaultBytes, bool strict,
            std::string& out, bool& usedDefault) {
    out.clear();
    usedDefault = false;
    if (page == CP_UTF8) {
        if (text.empty())
            return true;
        // A unit needs at most three bytes, since a surrogate pair takes four for its two units.
        // The last byte is room for the terminator.
        out.resize(text.size() * 3 + 1);
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        // A lone surrogate fails the call when strict and becomes U+FFFD, bytes EF BF BD,
        // otherwise. usedDefault stays false either way, and the paths below do not read strict.
        u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                           static_cast<int32_t>(text.size()), strict ? U_SENTINEL : 0xFFFD, nullptr, &status);
        if (U_FAILURE(status))
            return false;
        out.resize(length);
        return true;
    }
    const PageInfo* info = InfoOf(page);
    if (!info || info->singleByte) {
        // A null table stands for a page with no row: units below 0x100 then go out as the byte of
        // the same number, mirroring Decode.
        const SingleByteTable* table = info ? &TableOf(*info) : nullptr;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            char16_t u = text[i];
            if (table) {
                auto it = IsSurrogate(u) ? table->fromUnicode.end() : table->fromUnicode.find(u);
                if (it != table->fromUnicode.end()) {
                    out.push_back(static_cast<char>(it->second));
                    continue;
                }
            } else if (u < 0x100) {
                out.push_back(static_cast<char>(u));
                continue;
            }
            // A surrogate pair is one character the page lacks.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF)
                ++i;
            out.append(defaultBytes);
            usedDefault = true;
        }
        return true;
    }
    UConverter* conv = ConverterOf(*info);
    if (!conv)
        return false;
    FromUnicodeContext ctx{defaultBytes};
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv, FromUnicodeCallback, &ctx, nullptr, nullptr, &status);
    // Enough for two bytes or one default character per unit, with a little to spare.
    out.resize(text.size() * (2 + defaultBytes.size()) + 8);
    const UChar* src = text.data();
    char* dst = out.data();
    // On return dst stands just past the last byte written, which gives the length below. Flushing
    // makes a high surrogate at the very end reach the callback.
    ucnv_fromUnicode(conv, &dst, out.data() + out.size(), &src, text.data() + text.size(), nullptr, true,
                     &status);
    if (U_FAILURE(status))
        return false;
    out.resize(dst - out.data());
    usedDefault = ctx.usedDefault;
    return true;
}

constexpr char kDefaultByte[] = "?";

}  // namespace

// Turns the symbolic values into real page numbers; 0 means the page is not supported. That result
// cannot be mistaken for CP_ACP, which is also 0, because CP_ACP has been replaced by then.
UINT ConcretePage(UINT codePage) {
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP: return GetACP();
    case CP_OEMCP: return GetOEMCP();
    case CP_MACCP: return 10000;
    case CP_UTF8: return CP_UTF8;
    default: return InfoOf(codePage) ? codePage : 0;
    }
}

// The 256 units belong to the shared cache, so the caller must not free them. nullptr means a
// double-byte page, UTF-8, or a value that has no row, symbolic ones included.
const char16_t* SingleByteToUnicode(UINT codePage) {
    const PageInfo* info = InfoOf(codePage);
    return info && info->singleByte ? TableOf(*info).toUnicode.data() : nullptr;
}

std::u16string BytesToUtf16(UINT codePage, std::string_view bytes) {
    std::u16string out;
    Decode(codePage, bytes, false, out);
    return out;
}

// The flag reports use of the "?" default. For UTF-8 it stays false even where a lone surrogate
// became U+FFFD.
std::string Utf16ToBytes(UINT codePage, std::u16string_view text, bool* usedDefault) {
    std::string out;
    bool used = false;
    Encode(codePage, text, kDefaultByte, false, out, used);
    if (usedDefault)
        *usedDefault = used;
    return out;
}

}  // namespace platform::nls

// ---------------------------------------------------------------------------------------------

using namespace platform::nls;

// A row may carry 0 for a locale without an ANSI page; that case and an unknown locale fall back
// to 1252.
UINT GetACP() {
    const LocaleRow* row = FindLocale(UserLcid());
    return row && row->ansiPage ? row->ansiPage : 1252;
}

// CP_OEMCP in a row marks a locale without an OEM page of its own. It must not be returned, as
// ConcretePage would hand it on as a real page number.
UINT GetOEMCP() {
    const LocaleRow* row = FindLocale(UserLcid());
    return row && row->oemPage != CP_OEMCP ? row->oemPage : 437;
}

// Takes real page numbers; symbolic ones such as CP_ACP are not resolved here and give FALSE.
BOOL IsValidCodePage(UINT codePage) {
    return codePage == CP_UTF8 || InfoOf(codePage) ? TRUE : FALSE;
}

// Single-byte pages, UTF-8 and unsupported pages simply have no lead bytes: the answer is FALSE
// and no error is set.
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
    const PageInfo* info = InfoOf(ConcretePage(codePage));
    if (!info || info->singleByte)
        return FALSE;
    static SharedCache<UINT, std::array<UBool, 256>> leadBytes;
    // One ICU query fills the flags for all 256 byte values, so later questions about the page are
    // a lookup. If the converter is missing or the query fails, no byte counts as a lead byte, and
    // that result is cached too.
    const auto& starters = leadBytes.Get(info->page, [&] {
        auto table = std::make_unique<std::array<UBool, 256>>();
        table->fill(false);
        UErrorCode status = U_ZERO_ERROR;
        if (UConverter* conv = ConverterOf(*info))
            ucnv_getStarters(conv, table->data(), &status);
        if (U_FAILURE(status))
            table->fill(false);
        return table;
    });
    return starters[testChar] ? TRUE : FALSE;
}

BOOL IsDBCSLeadByte(BYTE testChar) { return IsDBCSLeadByteEx(CP_ACP, testChar); }

BOOL GetCPInfo(UINT codePage, CPINFO* info) {
    UINT page = ConcretePage(codePage);
    if (!info || page == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *info = CPINFO{};
    info->DefaultChar[0] = '?';
    // UTF-8 sequences are not described by lead-byte ranges, so LeadByte stays zeroed.
    if (page == CP_UTF8) {
        info->MaxCharSize = 4;
        return TRUE;
    }
    const PageInfo* p = InfoOf(page);
    info->MaxCharSize = p->singleByte ? 1 : 2;
    // Lead bytes as ranges: first and last byte of each run.
    int n = 0;
    // The bound stops after MAX_LEADBYTES - 2 bytes at most, so a closing pair of zeros remains.
    // Page 932 gives 0x81, 0x9F, 0xE0, 0xFC and then zeros.
    for (int b = 0x80; b < 256 && n + 2 <= MAX_LEADBYTES - 2; ++b) {
        if (!IsDBCSLeadByteEx(page, static_cast<BYTE>(b)))
            continue;
        int last = b;
        while (last + 1 < 256 && IsDBCSLeadByteEx(page, static_cast<BYTE>(last + 1)))
            ++last;
        info->LeadByte[n++] = static_cast<BYTE>(b);
        info->LeadByte[n++] = static_cast<BYTE>(last);
        // With the loop's ++b the scan goes on behind the run just stored.
        b = last;
    }
    return TRUE;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByteStr, int cbMultiByte,
                        char16_t* wideCharStr, int cchWideChar) {
    UINT page = ConcretePage(codePage);
    if (!multiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !wideCharStr) ||
        (wideCharStr && static_cast<const void*>(wideCharStr) == static_cast<const void*>(multiByteStr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (page == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // MB_PRECOMPOSED and MB_USEGLYPHCHARS are accepted without changing the result. UTF-8 takes
    // MB_ERR_INVALID_CHARS and no other flag.
    constexpr DWORD kKnown = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if ((flags & ~kKnown) || ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE)) ||
        (page == CP_UTF8 && (flags & ~MB_ERR_INVALID_CHARS))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // With -1 the NUL is converted along with the text, so "abc" gives 4; with a count of 3 the
    // result is 3 units and no terminator.
    std::size_t length = cbMultiByte == -1 ? std::strlen(multiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);
    std::u16string out;
    if (!Decode(page, std::string_view(multiByteStr, length), (flags & MB_ERR_INVALID_CHARS) != 0, out)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // Decomposing after decoding can lengthen the text: byte 0xE9 of page 1252 becomes 'e' and
    // U+0301, two units. The count returned below includes them.
    if (flags & MB_COMPOSITE)
        out = Normalize(NormalForm::Nfd, out);
    return CopyUnits<char16_t>(out, wideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wideCharStr, int cchWideChar,
                        char* multiByteStr, int cbMultiByte, const char* defaultChar,
                        BOOL* usedDefaultChar) {
    UINT page = ConcretePage(codePage);
    // UTF-8 can encode any character, so asking for a default character or for the report of its
    // use is an error there.
    if (!wideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !multiByteStr) ||
        (multiByteStr && static_cast<const void*>(wideCharStr) == static_cast<const void*>(multiByteStr)) ||
        page == 0 || (page == CP_UTF8 && (defaultChar || usedDefaultChar))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Of these, WC_COMPOSITECHECK and WC_ERR_INVALID_CHARS are acted on below; the others are
    // accepted without effect.
    constexpr DWORD kKnown = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS |
                             WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
    if ((flags & ~kKnown) || (page == CP_UTF8 && (flags & ~WC_ERR_INVALID_CHARS))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    std::size_t length = 0;
    if (cchWideChar == -1) {
        while (wideCharStr[length])
            ++length;
        ++length;
    } else {
        length = static_cast<std::size_t>(cchWideChar);
    }
    std::u16string_view text(wideCharStr, length);
    // Declared outside the block because text becomes a view of it and is read by Encode later.
    std::u16string composed;
    if (flags & WC_COMPOSITECHECK) {
        // Composing first lets 'e' plus U+0301 become U+00E9, which page 1252 has as 0xE9; left
        // apart, the accent would turn into the default character.
        composed = Normalize(NormalForm::Nfc, text);
        text = composed;
    }
    // The default character is one character of the page: one byte, or a lead and trail byte.
    std::string_view defaultBytes = "?";
    // A null or empty default string leaves "?" in force. A lead byte followed by NUL is taken as
    // a single byte.
    if (defaultChar && *defaultChar) {
        bool pair = IsDBCSLeadByteEx(page, static_cast<BYTE>(defaultChar[0])) && defaultChar[1];
        defaultBytes = std::string_view(defaultChar, pair ? 2 : 1);
    }
    std::string out;
    bool used = false;
    if (!Encode(page, text, defaultBytes, (flags & WC_ERR_INVALID_CHARS) != 0, out, used)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // Set before the size check, so the caller also learns it from a size query or when the buffer
    // is too small.
    if (usedDefaultChar)
        *usedDefaultChar = used ? TRUE : FALSE;
    return CopyUnits<char>(out, multiByteStr, cbMultiByte);
}

// ---------------------------------------------------------------------------------------------
// Font character sets.

namespace {

// csbBit is the bit number of the character set in the first code-page word of a font signature.
struct CharsetRow {
    UINT charset;
    UINT page;
    int csbBit;
};

// The order counts: a search takes the first row that fits, and the rows go by rising bit. A
// signature word of 0x6 has bits 1 and 2 set and so yields EASTEUROPE_CHARSET.
constexpr CharsetRow kCharsets[] = {
    {ANSI_CHARSET, 1252, 0},        {EASTEUROPE_CHARSET, 1250, 1},  {RUSSIAN_CHARSET, 1251, 2},
    {GREEK_CHARSET, 1253, 3},       {TURKISH_CHARSET, 1254, 4},     {HEBREW_CHARSET, 1255, 5},
    {ARABIC_CHARSET, 1256, 6},      {BALTIC_CHARSET, 1257, 7},      {VIETNAMESE_CHARSET, 1258, 8},
    {THAI_CHARSET, 874, 16},        {SHIFTJIS_CHARSET, 932, 17},    {GB2312_CHARSET, 936, 18},
    {HANGUL_CHARSET, 949, 19},      {CHINESEBIG5_CHARSET, 950, 20}, {JOHAB_CHARSET, 1361, 21},
    {MAC_CHARSET, 10000, 29},       {OEM_CHARSET, CP_OEMCP, 30},    {SYMBOL_CHARSET, CP_SYMBOL, 31},
};

// The OEM row holds the symbolic CP_OEMCP, replaced here by the user's current page. The bit
// becomes a mask: 17 for Shift-JIS gives 0x20000. Returns true so that callers can return the call
// itself.
bool Fill(const CharsetRow& row, CHARSETINFO* cs) {
    *cs = CHARSETINFO{};
    cs->ciCharset = row.charset;
    cs->ciACP = row.page == CP_OEMCP ? GetOEMCP() : row.page;
    cs->fs.fsCsb[0] = 1u << row.csbBit;
    return true;
}

}  // namespace

BOOL TranslateCharsetInfo(DWORD* src, CHARSETINFO* cs, DWORD flags) {
    if (!cs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // For TCI_SRCFONTSIG src is a real pointer; for the other kinds the number itself is passed in
    // its place and must not be dereferenced.
    auto value = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(src));
    switch (flags) {
    case TCI_SRCCHARSET:
        for (const auto& row : kCharsets)
            if (row.charset == value)
                return Fill(row, cs);
        break;
    case TCI_SRCLOCALE: {
        const LocaleRow* locale = FindLocale(value);
        if (!locale)
            break;
        // Replaces the locale by its ANSI page, so the code-page case can finish the search.
        value = locale->ansiPage ? locale->ansiPage : GetACP();
        [[fallthrough]];
    }
    case TCI_SRCCODEPAGE:
        for (const auto& row : kCharsets)
            if (row.page == value)
                return Fill(row, cs);
        // An OEM page such as 437 has no row of its own and matches if it is the current one. Page
        // 932 has been found above as SHIFTJIS_CHARSET, so that wins over OEM_CHARSET.
        if (value == GetOEMCP())
            for (const auto& row : kCharsets)
                if (row.charset == OEM_CHARSET)
                    return Fill(row, cs);
        break;
    case TCI_SRCFONTSIG:
        if (!src)
            break;
        // Looks at the first word alone, and the lowest bit that has a row decides.
        for (const auto& row : kCharsets)
            if (src[0] & (1u << row.csbBit))
                return Fill(row, cs);
        break;
    default: break;
    }
    // Reached by unknown source kinds and by searches that found nothing; cs is then left as the
    // caller passed it.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
