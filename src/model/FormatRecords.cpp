/*
 * Compares and combines character and paragraph format records in which any attribute may be
 * mixed, that is, not set. A character format is an array of 32-bit slots marked with kMixed,
 * while a paragraph format packs fields of different widths into bytes, each width with its own
 * marker. Both kinds have the same family of operations: fill, merge, intersect and remove what is
 * unchanged. The default and reference records live in one shared object, which is rebuilt
 * whenever the default language or font index changes.
 */
#include "model/FormatRecords.h"

#include <cstring>
#include <initializer_list>
#include "platform/ServicePorts.h"

namespace model {

namespace {

// While this is null, two fonts match only if their indices are equal.
FontKeyLookup g_fontKeyLookup = nullptr;

bool IsMixed(std::int32_t value) {
    return value == kMixed;
}

// The font slot also matches when both fonts are set and share their font key (one font
// registered in several character sets).
bool FontSlotsMatch(std::int32_t a, std::int32_t b) {
    if (a == b) return true;
    if (IsMixed(a) || IsMixed(b) || !g_fontKeyLookup) return false;
    return g_fontKeyLookup(a) == g_fontKeyLookup(b);
}

// The one comparison used by the equal, intersect and remove operations on character formats, so
// that fonts are judged by key in all three.
bool SlotsMatch(int slot, std::int32_t a, std::int32_t b) {
    return slot == CharSlot::Font ? FontSlotsMatch(a, b) : a == b;
}

// The marker is the lowest signed value of the width, so -128 cannot be stored in a one-byte
// field, nor -32768 in a two-byte one: they would read back as mixed.
std::uint32_t MixedMarker(int width) {
    switch (width) {
    case 1: return 0x80u;
    case 2: return 0x8000u;
    default: return 0x80000000u;
    }
}

// The raw field, zero-extended; fields are little-endian in the record.
std::uint32_t RawField(const ParFormat& record, int n) {
    const std::uint8_t* p = record.bytes + kParAttrOffset[n];
    std::uint32_t value = 0;
    // Goes from the highest byte down: the bytes F0 00 of a two-byte field give 0x00F0, which is
    // 240.
    for (int i = kParAttrWidth[n] - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// Keeps only the low bytes that fit. -20 in two bytes becomes EC FF and reads back as -20, but 300
// in one byte would become 44, so callers must stay within the field's range.
void StoreRawField(ParFormat& record, int n, std::uint32_t value) {
    std::uint8_t* p = record.bytes + kParAttrOffset[n];
    for (int i = 0; i < kParAttrWidth[n]; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The shared records, built together because several start as copies of the defaults; a changed
// default must go through the constructor to reach them all.
struct Records {
    CharFormat defaultChar;
    CharFormat allMixedChar;
    CharFormat writerChar;
    CharFormat boldChar;
    ParFormat defaultPar;
    ParFormat allMixedPar;
    ParFormat writerPar[2];
    ParFormat tablePar;

    Records(LANGID language, std::int32_t font) {
        for (auto& slot : defaultChar.slots) slot = 0;
        defaultChar[CharSlot::Font] = font;
        // In half points, so 12 pt.
        defaultChar[CharSlot::Size] = 24;
        defaultChar[CharSlot::UnderlineColor] = static_cast<std::int32_t>(kAutoColor);
        defaultChar[CharSlot::TextColor] = static_cast<std::int32_t>(kAutoColor);
        defaultChar[CharSlot::BackColor] = static_cast<std::int32_t>(kAutoColor);
        defaultChar[CharSlot::CharStyle] = -1;
        defaultChar[CharSlot::HorzScale] = 100;
        defaultChar[CharSlot::Language] = language;

        ClearCharAttrs(allMixedChar);

        // Font and size are mixed here, so a font or size that is set never matches this record
        // and RemoveUnchangedCharAttrs keeps it.
        writerChar = defaultChar;
        writerChar[CharSlot::Font] = kMixed;
        writerChar[CharSlot::Size] = kMixed;
        writerChar[CharSlot::Language] = 0;

        boldChar = defaultChar;
        boldChar[CharSlot::Bold] = 1;

        // Zero the whole record first, since ParFormatsEqual compares every byte.
        std::memset(&defaultPar, 0, sizeof defaultPar);
        SetParFormatAttr(defaultPar, ParAttr::LineSpacing, 240);
        SetParFormatAttr(defaultPar, ParAttr::LineSpacingMultiple, 1);
        // 9 is body text; the zero left by memset would mean the top outline level.
        SetParFormatAttr(defaultPar, ParAttr::OutlineLevel, 9);
        SetParFormatAttr(defaultPar, ParAttr::Shading, static_cast<std::int32_t>(kAutoColor));

        for (int n = 0; n < ParAttr::Count; ++n) ClearParFormatAttr(allMixedPar, n);

        // One record for each widow control setting, indexed by it. Indents and alignment are
        // mixed, so set values always count as different. It starts from zeros, not from
        // defaultPar, so its shading is 0 where defaultPar has kAutoColor.
        for (int widow = 0; widow < 2; ++widow) {
            ParFormat& w = writerPar[widow];
            std::memset(&w, 0, sizeof w);
            for (int n : {ParAttr::FirstIndent, ParAttr::LeftIndent, ParAttr::RightIndent,
                          ParAttr::Alignment})
                ClearParFormatAttr(w, n);
            SetParFormatAttr(w, ParAttr::LineSpacing, 240);
            SetParFormatAttr(w, ParAttr::LineSpacingMultiple, 1);
            SetParFormatAttr(w, ParAttr::OutlineLevel, 9);
            SetParFormatAttr(w, ParAttr::WidowControl, widow);
        }

        tablePar = defaultPar;
        SetParFormatAttr(tablePar, ParAttr::InTable, 1);
    }
};

Records& TheRecords() {
    // Built on first use, so the records are available even to code that runs during static
    // initialisation.
    static Records records(1033, 0);
    return records;
}

}  // namespace

void SetFontKeyLookup(FontKeyLookup lookup) {
    g_fontKeyLookup = lookup;
}
QUILLORA_SERVICE_PORT(SetFontKeyLookup, g_fontKeyLookup != nullptr);

void ClearCharAttrs(CharFormat& set) {
    for (auto& slot : set.slots) slot = kMixed;
}

bool IsCharAttrsEmpty(const CharFormat& set) {
    for (auto slot : set.slots)
        if (!IsMixed(slot)) return false;
    return true;
}

bool HasMixedCharAttr(const CharFormat& set) {
    for (auto slot : set.slots)
        if (IsMixed(slot)) return true;
    return false;
}

// Mixed equals mixed, and fonts with the same key are equal even if their indices differ.
bool CharAttrsEqual(const CharFormat& a, const CharFormat& b) {
    for (int i = CharSlot::Count - 1; i >= 0; --i)
        if (!SlotsMatch(i, a[i], b[i])) return false;
    return true;
}

// dest wins: only its mixed slots are taken from source. MergeCharAttrs is the reverse, where each
// slot set in source replaces the one in dest.
void FillMixedCharAttrs(CharFormat& dest, const CharFormat& source) {
    for (int i = CharSlot::Count - 1; i >= 0; --i)
        if (IsMixed(dest[i])) dest[i] = source[i];
}

void MergeCharAttrs(CharFormat& dest, const CharFormat& source) {
    for (int i = CharSlot::Count - 1; i >= 0; --i)
        if (!IsMixed(source[i])) dest[i] = source[i];
}

// Applied to one run after another, it leaves what they all share: sizes 24 and 28 give a mixed
// size. A slot that has become mixed stays so.
void IntersectCharAttrs(CharFormat& dest, const CharFormat& other) {
    for (int i = CharSlot::Count - 1; i >= 0; --i)
        if (!SlotsMatch(i, dest[i], other[i])) dest[i] = kMixed;
}

// FillMixedCharAttrs with the same reference undoes this, except that a font matched by key alone
// comes back with the reference's index.
void RemoveUnchangedCharAttrs(CharFormat& dest, const CharFormat& reference) {
    for (int i = CharSlot::Count - 1; i >= 0; --i)
        if (SlotsMatch(i, dest[i], reference[i])) dest[i] = kMixed;
}

std::int32_t GetParFormatAttr(const ParFormat& record, int n) {
    const int width = kParAttrWidth[n];
    const std::uint32_t raw = RawField(record, n);
    // Test for the marker before extending the sign, or a mixed one-byte field would come back as
    // the number -128.
    if (raw == MixedMarker(width)) return kMixed;
    switch (width) {
    case 1: return static_cast<std::int8_t>(raw);
    case 2: return static_cast<std::int16_t>(raw);
    default: return static_cast<std::int32_t>(raw);
    }
}

bool IsParFormatAttrMixed(const ParFormat& record, int n) {
    return RawField(record, n) == MixedMarker(kParAttrWidth[n]);
}

void SetParFormatAttr(ParFormat& record, int n, std::int32_t value) {
    // kMixed needs the marker of the field's own width: the four-byte marker cut to one byte would
    // store 0, a set value.
    StoreRawField(record, n,
                  IsMixed(value) ? MixedMarker(kParAttrWidth[n]) : static_cast<std::uint32_t>(value));
}

void CopyParFormatAttr(ParFormat& dest, int n, const ParFormat& source) {
    // The raw bytes carry the marker along, so copying a mixed field makes the one in dest mixed.
    std::memcpy(dest.bytes + kParAttrOffset[n], source.bytes + kParAttrOffset[n], kParAttrWidth[n]);
}

void ClearParFormatAttr(ParFormat& record, int n) {
    StoreRawField(record, n, MixedMarker(kParAttrWidth[n]));
}

bool IsParFormatEmpty(const ParFormat& record) {
    return ParFormatsEqual(record, AllMixedParFormat());
}

bool ParFormatsEqual(const ParFormat& a, const ParFormat& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

void FillMixedParFormat(ParFormat& dest, const ParFormat& source) {
    for (int n = ParAttr::Count - 1; n >= 0; --n)
        if (IsParFormatAttrMixed(dest, n)) CopyParFormatAttr(dest, n, source);
}

void MergeParFormat(ParFormat& dest, const ParFormat& source) {
    for (int n = ParAttr::Count - 1; n >= 0; --n)
        if (!IsParFormatAttrMixed(source, n)) CopyParFormatAttr(dest, n, source);
}

void IntersectParFormat(ParFormat& dest, const ParFormat& other) {
    // Comparing decoded values works for mixed fields too, as both sides then give kMixed.
    for (int n = ParAttr::Count - 1; n >= 0; --n)
        if (GetParFormatAttr(dest, n) != GetParFormatAttr(other, n)) ClearParFormatAttr(dest, n);
}

void RemoveUnchangedParFormat(ParFormat& dest, const ParFormat& reference) {
    auto same = [&](int n) { return GetParFormatAttr(dest, n) == GetParFormatAttr(reference, n); };

    // The indents go together: a first-line indent only means something beside its left indent.
    if (same(ParAttr::FirstIndent) && same(ParAttr::LeftIndent)) {
        // Clear the indents only when both match. With -360 and 720 against -360 and 1080 both
        // stay, so the outdent is not parted from its left indent.
        ClearParFormatAttr(dest, ParAttr::FirstIndent);
        ClearParFormatAttr(dest, ParAttr::LeftIndent);
    } else if (GetParFormatAttr(dest, ParAttr::FirstIndent) == 0 &&
               GetParFormatAttr(reference, ParAttr::FirstIndent) == 0) {
        // A first-line indent of 0 on both sides has no outdent to keep, so it can go although the
        // left indents differ.
        ClearParFormatAttr(dest, ParAttr::FirstIndent);
    }
    // A spacing value is meaningless without its unit flag.
    if (same(ParAttr::LineSpacing) && same(ParAttr::LineSpacingMultiple)) {
        // 240 as a multiple and 240 as twips are different spacings, so equal numbers with
        // different flags keep both fields.
        ClearParFormatAttr(dest, ParAttr::LineSpacing);
        ClearParFormatAttr(dest, ParAttr::LineSpacingMultiple);
    }
    // Stops at RightIndent, so lower-numbered attributes are not cleared one by one. The indent
    // and line spacing pairs stay together only while they are numbered below it.
    for (int n = ParAttr::Count - 1; n >= ParAttr::RightIndent; --n)
        if (same(n)) ClearParFormatAttr(dest, n);
}

namespace {
// Whether the program gave the user's language: until then it is US English.
bool defaultLanguageGiven = false;
}  // namespace

void SetDefaultLanguage(LANGID language) {
    // Carries the current font index over, as SetDefaultFontIndex does with the language, so the
    // two can be called in either order.
    TheRecords() = Records(language, TheRecords().defaultChar[CharSlot::Font]);
    defaultLanguageGiven = true;
}
QUILLORA_SERVICE_PORT(SetDefaultLanguage, defaultLanguageGiven);

void SetDefaultFontIndex(std::int32_t font) {
    TheRecords() = Records(static_cast<LANGID>(TheRecords().defaultChar[CharSlot::Language]), font);
}

// These accessors return references into the shared object. A later change of default language or
// font overwrites the records in place, so copy one whose values must stay.
const CharFormat& DefaultCharFormat() { return TheRecords().defaultChar; }
const CharFormat& AllMixedCharFormat() { return TheRecords().allMixedChar; }
const CharFormat& WriterReferenceCharFormat() { return TheRecords().writerChar; }
const CharFormat& BoldDefaultCharFormat() { return TheRecords().boldChar; }
const ParFormat& DefaultParFormat() { return TheRecords().defaultPar; }
const ParFormat& AllMixedParFormat() { return TheRecords().allMixedPar; }
const ParFormat& WriterReferenceParFormat(bool widowControl) {
    return TheRecords().writerPar[widowControl ? 1 : 0];
}
const ParFormat& TableParFormat() { return TheRecords().tablePar; }

}  // namespace model
