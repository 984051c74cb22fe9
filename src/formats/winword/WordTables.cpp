/*
 * Loads the tables of a Word binary file that stand beside its text: document settings,
 * properties, bookmarks, fonts, lists and styles. Apart from the settings and the property sets, a
 * table is copied whole into a buffer, walked through a bounds-checked view, and turned into
 * objects of the document or of the reading context. The context's word97 flag chooses between the
 * two generations of layout. List levels and styles run their property modifiers through stagings,
 * and the paragraph staging they share in the context is put back to unset after each use. Fonts
 * have to be read before styles, because styles without a font take theirs from the font map.
 */
#include "formats/winword/WordTables.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "files/ReaderStyles.h"
#include "files/RtfDestinations.h"
#include "formats/winword/WordDates.h"
#include "formats/winword/WordRead.h"
#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "framework/base/Consts.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "platform/Nls.h"
#include "platform/Storage.h"

namespace formats {

namespace {

namespace P = model::ParAttr;
namespace C = model::CharSlot;

// A bounded view of a table read whole: every read is checked against the buffer's end.
struct Bytes {
    // The view borrows the memory of its buffer, so the buffer must outlive it and must not be
    // resized meanwhile.
    const std::uint8_t* data;
    std::size_t size;

    // Compares n with the bytes left instead of adding it to at, so a huge length from the file
    // cannot wrap around. With size 10, at 8 leaves 2 bytes and a request for 4 fails; at 10 with
    // n 0 still holds.
    bool Has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    // A read that crosses the end gives 0, even when part of the value lies inside, so an empty
    // table reads as one with a count of 0. Code that must tell a stored 0 from a missing value
    // asks Has first.
    std::uint8_t U8(std::size_t at) const { return at < size ? data[at] : 0; }
    std::uint16_t U16(std::size_t at) const { return Has(at, 2) ? ReadU16(data + at) : 0; }
    std::uint32_t U32(std::size_t at) const { return Has(at, 4) ? ReadU32(data + at) : 0; }
};

Bytes View(const WordBuffer& buffer) { return {buffer.data(), buffer.size()}; }

// count is in characters, not bytes. The text stops at the first character that does not fit
// whole, so it can be shorter than asked for.
std::u16string Utf16At(Bytes b, std::size_t at, std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count && b.Has(at + 2 * i, 2); ++i)
        text += static_cast<char16_t>(b.U16(at + 2 * i));
    return text;
}

std::u16string Bytes8At(Bytes b, std::size_t at, std::size_t count, unsigned codePage) {
    // Asking for 0 bytes tests that at is not beyond the end; without it the subtraction below
    // would wrap to a huge count.
    if (!b.Has(at, 0))
        return {};
    count = std::min(count, b.size - at);
    return AnsiToWideCP(std::string_view(reinterpret_cast<const char*>(b.data + at), count), codePage);
}

std::u16string UpToNul(std::u16string text) {
    const std::size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos)
        text.resize(nul);
    return text;
}

// The strings of an STTBF (SttbfBkmk, SttbfAssoc) in both generations; a string that would
// cross the table's end ends the list.
std::vector<std::u16string> ReadSttbf(const WordBuffer& buffer, bool word97, unsigned codePage) {
    std::vector<std::u16string> strings;
    const Bytes b = View(buffer);
    if (word97) {
        std::size_t at = 0;
        // The marker 0xFFFF announces 16-bit characters and 16-bit string lengths. Without it
        // these two bytes are already the count, so reading starts again at 0.
        const bool wide = b.U16(0) == 0xFFFF;
        if (wide)
            at = 2;
        if (!b.Has(at, 4))
            return strings;
        const std::uint16_t count = b.U16(at);
        // Each string is followed by this many bytes of other data, which are stepped over.
        const std::uint16_t extra = b.U16(at + 2);
        at += 4;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (wide) {
                if (!b.Has(at, 2))
                    break;
                const std::size_t length = b.U16(at);
                if (!b.Has(at + 2, 2 * length))
                    break;
                strings.push_back(Utf16At(b, at + 2, length));
                // A string of 5 characters with 4 extra bytes takes 2 + 10 + 4 = 16 bytes. The
                // extra bytes are not checked here; the next round finds out whether the table
                // goes on.
                at += 2 + 2 * length + extra;
            } else {
                if (!b.Has(at, 1))
                    break;
                const std::size_t length = b.U8(at);
                if (!b.Has(at + 1, length))
                    break;
                strings.push_back(Bytes8At(b, at + 1, length, codePage));
                at += 1 + length + extra;
            }
        }
        return strings;
    }
    // The older layout has no count. Its first word is the size of the whole table, that word
    // included, so a size of 8 leaves room for one string of 5 characters behind its length byte.
    const std::size_t total = std::min<std::size_t>(b.U16(0), b.size);
    std::size_t at = 2;
    while (at < total) {
        const std::size_t length = b.U8(at);
        if (at + 1 + length > total)
            break;
        strings.push_back(Bytes8At(b, at + 1, length, codePage));
        at += 1 + length;
    }
    return strings;
}

// --- fonts --------------------------------------------------------------------------------------

bool FontKnown(std::u16string_view name) {
    // Without a font manager no font is known, and AddFont then keeps the name the file gives.
    return model::FontManager &&
           (model::FontManager->FindDocFontByName(name) >= 0 || model::FontManager->FindInstalledFamily(name) >= 0);
}

// ffid is the FFN's pitch (bits 0-1) and family kind (bits 4-6), laid out as in a LOGFONT.
void AddFont(WordReadContext& context, std::u16string name, const std::u16string& alternative, std::int32_t charset,
             std::uint8_t ffid) {
    // The alternative is used just when it is known and the main name is not. When neither is
    // known the main name stays.
    if (!alternative.empty() && !FontKnown(name) && FontKnown(alternative))
        name = alternative;
    std::int32_t index = model::DefaultCharFormat()[C::Font];
    if (model::FontManager && !name.empty()) {
        index = model::FontManager->FindOrAddDocFont(name, charset, false);
        // The mask 0x73 keeps bits 0-1 and 4-6, the pitch and the family kind, and drops the other
        // bits of the byte.
        model::FontManager->SetDocFontFamily(index, static_cast<BYTE>(ffid & 0x73));
    }
    // An entry is added even for a font without a name, which gets the default font. The maps are
    // indexed by the font's number in the file, so leaving one out would shift all that follow.
    context.fontMap.push_back(index);
    context.fontCharsets.push_back(static_cast<std::uint8_t>(charset));
}

// --- lists ---------------------------------------------------------------------------------------

constexpr std::size_t kLstfSize = 28;
constexpr std::size_t kLvlSize = 28;
constexpr std::size_t kLfoSize = 16;

// What a level record holds beyond its fixed part.
struct LevelRecord {
    std::uint32_t start;
    std::uint8_t nfc, flags, follow;
    // Both pointers lead into the buffer the record was read from and last no longer than it does.
    const std::uint8_t* papx;
    std::size_t papxSize;
    const std::uint8_t* chpx;
    std::size_t chpxSize;
    std::u16string text;
    std::size_t size;  // the whole record
};

// False when the record would cross the buffer.
bool ReadLevelRecord(Bytes b, std::size_t at, LevelRecord& level) {
    if (!b.Has(at, kLvlSize))
        return false;
    level.start = b.U32(at);
    level.nfc = b.U8(at + 4);
    level.flags = b.U8(at + 5);
    level.follow = b.U8(at + 15);
    // The character size is stored ahead of the paragraph size, but the data behind the fixed part
    // comes the other way round: paragraph modifiers, character modifiers, then the text behind
    // its 16-bit length.
    level.chpxSize = b.U8(at + 24);
    level.papxSize = b.U8(at + 25);
    std::size_t p = at + kLvlSize;
    if (!b.Has(p, level.papxSize))
        return false;
    level.papx = b.data + p;
    p += level.papxSize;
    if (!b.Has(p, level.chpxSize))
        return false;
    level.chpx = b.data + p;
    p += level.chpxSize;
    if (!b.Has(p, 2))
        return false;
    const std::size_t length = b.U16(p);
    if (!b.Has(p + 2, 2 * length))
        return false;
    level.text = Utf16At(b, p + 2, length);
    // Symbol-font characters stand for their low byte; the model keeps 255 characters at most.
    for (char16_t& c : level.text)
        if (c >= 0xF000 && c <= 0xF0FF)
            c = static_cast<char16_t>(c & 0xFF);
    if (level.text.size() > 255)
        level.text.resize(255);
    // Counts with the stored length, not the shortened text, since the caller finds the next
    // record by it. With 6 bytes of paragraph modifiers, 4 of character modifiers and 3 characters
    // the record takes 28 + 6 + 4 + 2 + 6 = 46 bytes.
    level.size = p + 2 + 2 * length - at;
    return true;
}

void ApplyLevelCharacters(const LevelRecord& record, model::TListLevel& level, WordReadContext& context) {
    // The modifiers report a picture bullet through these two shared fields. They are reset first,
    // or a level without a picture would take over the one of an earlier level.
    context.sprms.pictureBullet = 0;
    context.sprms.pictureBulletIndex = kUnset;
    ChpStaging staging;
    ApplyChpSprms(record.chpx, record.chpxSize, staging, context);
    level.charFormat = staging.format;
    // The bullet pictures come with the text, after the lists: the number waits for the
    // fix-ups after loading.
    if (context.sprms.pictureBullet && context.sprms.pictureBulletIndex != kUnset && context.sprms.pictureBulletIndex >= 0)
        level.pictureBullet = files::kPendingPictureBullet | static_cast<std::uint32_t>(context.sprms.pictureBulletIndex);
}

void ApplyLevelParagraph(const LevelRecord& record, model::TListLevel& level, WordReadContext& context) {
    // Only what the grpprl sets is defined; a tab table of none stays open.
    PapStaging& staging = context.run.pap;
    // The staging belongs to the context and is only borrowed. It is emptied before use so that
    // nothing older gets into the level, and again at the end so that nothing of the level reaches
    // its next user.
    FillUnset(staging);
    // Tabs start from 0, the empty table. If the value is still 0 after the modifiers, no tab was
    // set and the attribute is cleared again, so the level does not define an empty tab table.
    SetParFormatAttr(staging.par, P::Tabs, 0);
    ApplyPapSprms(record.papx, record.papxSize, staging, PapMode::Piece, context);
    level.parFormat = staging.par;
    if (model::GetParFormatAttr(level.parFormat, P::Tabs) == 0)
        model::ClearParFormatAttr(level.parFormat, P::Tabs);
    FillUnset(staging);
}

// With whole set, as for a list's own levels, each part replaces what the level holds. For an
// override the level is already a copy of the source level, so an empty character, paragraph or
// text part leaves the copied one in place; the start number and flags are taken either way.
void ApplyLevel(const LevelRecord& record, model::TListLevel& level, WordReadContext& context, bool whole) {
    level.start = static_cast<std::int32_t>(record.start);
    level.numberStyle = record.nfc;
    // Bits 0-1 are the alignment, with 3 taken as 2; bit 2 is legal and bit 3 noRestart. Flags
    // 0x0D give alignment 1 with both set.
    level.alignment = static_cast<std::uint8_t>(std::min(record.flags & 3, 2));
    level.legal = (record.flags >> 2) & 1;
    level.noRestart = (record.flags >> 3) & 1;
    level.follower = std::min<std::uint8_t>(record.follow, 2);
    if (whole || record.chpxSize > 0)
        ApplyLevelCharacters(record, level, context);
    if (whole || record.papxSize > 0)
        ApplyLevelParagraph(record, level, context);
    if (whole || !record.text.empty())
        level.numberText = record.text;
}

// --- styles --------------------------------------------------------------------------------------

struct StyleEntry {
    // The position in the sheet, counting empty and skipped entries, because styles refer to one
    // another by this number.
    std::int32_t istd;
    std::uint16_t sti, sgc, istdBase, istdNext;
    std::u16string name;
    // The pointers lead into the sheet's buffer, which has to stay alive while the entries are in
    // use.
    const std::uint8_t* papx = nullptr;  // sgc 1: istd and paragraph grpprl
    std::size_t papxSize = 0;
    const std::uint8_t* chpx = nullptr;
    std::size_t chpxSize = 0;
};

// Rounds up to the next even number: 7 becomes 8, and 8 stays 8.
std::size_t Even(std::size_t n) { return (n + 1) & ~std::size_t{1}; }

// The STDs of the sheet; an STD that would cross the sheet ends the list, and UPXs that would
// cross their STD are left out.
std::vector<StyleEntry> ReadStyleEntries(const WordBuffer& sheet, bool word97, std::uint16_t& ftcStandard) {
    std::vector<StyleEntry> entries;
    const Bytes b = View(sheet);
    const std::size_t stshi = b.U16(0);
    const std::size_t cstd = b.U16(2);
    // The size of the fixed part at the start of each STD; the name follows directly behind it. A
    // stored 0 is read as 10.
    std::size_t base = b.U16(4);
    ftcStandard = b.U16(14);
    if (base == 0)
        base = 10;
    // The header has its own size in its first word, which that size does not count: with a size
    // of 18 the first STD starts at 20.
    std::size_t at = 2 + stshi;
    for (std::size_t istd = 0; istd < cstd; ++istd) {
        if (!b.Has(at, 2))
            break;
        const std::size_t cbStd = b.U16(at);
        const std::size_t std = at + 2;
        if (!b.Has(std, cbStd))
            break;
        // The position moves on before the entry is examined, so an entry that is skipped below
        // does not put the later ones out of step.
        at = std + cbStd;
        // An empty entry is an unused number and still counts in istd. The fixed part must hold
        // the three words read below, hence the minimum of 6.
        if (cbStd == 0 || cbStd < base || base < 6)
            continue;
        const Bytes entry{b.data + std, cbStd};
        StyleEntry style;
        style.istd = static_cast<std::int32_t>(istd);
        style.sti = entry.U16(0) & 0x0FFF;
        // One word holds the kind in its low 4 bits and the based-on number in the upper 12:
        // 0x0021 is a paragraph style based on style 2, and 0xFFF1 one whose base is 4095, which
        // FillStyle reads as no base.
        style.sgc = entry.U16(2) & 0x0F;
        style.istdBase = entry.U16(2) >> 4;
        style.istdNext = entry.U16(4) >> 4;
        if (style.sgc != 1 && style.sgc != 2)
            continue;
        std::size_t p = base;
        if (word97) {
            const std::size_t length = entry.U16(p);
            if (!entry.Has(p + 2, 2 * length))
                continue;
            style.name = Utf16At(entry, p + 2, length);
            // Steps over the length word, the characters and a closing NUL that the length does
            // not count.
            p += 2 + 2 * length + 2;
        } else {
            const std::size_t length = entry.U8(p);
            if (!entry.Has(p + 1, length))
                continue;
            style.name = Bytes8At(entry, p + 1, length, 1252);
            p += 1 + length + 1;
        }
        style.name = UpToNul(style.name);
        // The UPXs: a paragraph style's paragraph part first, then the character part.
        for (int upx = 0; upx < (style.sgc == 1 ? 2 : 1); ++upx) {
            // The parts start at even offsets counted from the start of the STD, so the position
            // is rounded up before each of them.
            p = Even(p);
            if (!entry.Has(p, 2))
                break;
            const std::size_t size = entry.U16(p);
            if (!entry.Has(p + 2, size))
                break;
            const bool paragraphPart = style.sgc == 1 && upx == 0;
            (paragraphPart ? style.papx : style.chpx) = entry.data + p + 2;
            (paragraphPart ? style.papxSize : style.chpxSize) = size;
            p += 2 + size;
        }
        // A style whose parts are missing or cut off is still kept, with its name and whatever
        // parts were whole, so that text and other styles can refer to it.
        entries.push_back(std::move(style));
    }
    return entries;
}

std::u16string StyleName(const StyleEntry& entry, bool builtIn) {
    // A built-in style goes by the name belonging to its sti, whatever the file calls it. The
    // file's name serves when there is none for that sti.
    if (builtIn) {
        const std::string_view name = BuiltInStyleName(entry.sti);
        if (!name.empty())
            return Utf8ToWide(name);
    }
    // "Name,Alias,..." keeps its first name; a name starting with a comma stays whole.
    const std::size_t comma = entry.name.find(u',');
    if (comma != std::u16string::npos && comma > 0)
        return entry.name.substr(0, comma);
    return entry.name;
}

// Other styles get the builtInId -1 and keep the name from the file.
bool IsBuiltInSti(std::uint16_t sti) { return sti != 4094 && sti <= 90; }

void FillStyle(model::TStyle& style, const StyleEntry& entry, model::TStyleList& list, WordReadContext& context) {
    // Looks the base up among the styles already in the list, so all styles of the kind must have
    // been added before the first one is filled.
    style.basedOn = entry.istdBase == 4095 ? -1 : files::FindStyleIndexByNumber(list, entry.istdBase);
    style.next = entry.istdNext;
    style.baseName = style.displayName = StyleName(entry, style.builtInId >= 0);
    // Tells the modifiers which style they build on; set back to -1 at the end so that later
    // modifiers do not see this style's base.
    context.sprms.styleBasedOn = style.basedOn;
    if (entry.sgc == 1) {
        PapStaging& staging = context.run.pap;
        // The paragraph part opens with a 2-byte style number ahead of its modifiers. A part
        // shorter than that leaves no modifiers instead of a negative size.
        const std::size_t skip = std::min<std::size_t>(2, entry.papxSize);
        ApplyPapSprms(entry.papx ? entry.papx + skip : nullptr, entry.papxSize - skip, staging, PapMode::Style, context);
        style.parFormat = staging.par;
        // The shared staging is handed on empty; the next style relies on this, since it does not
        // clear the staging before use.
        FillUnset(staging);
    }
    ChpStaging chars;
    ApplyChpSprms(entry.chpx, entry.chpxSize, chars, context);
    style.format = chars.format;
    // Only a style without a base gets a default size. One with a base stays unset, so that the
    // size of the base can show through.
    if (style.basedOn < 0 && style.format[C::Size] == kUnset)
        style.format[C::Size] = 20;
    context.sprms.styleBasedOn = -1;
}

}  // namespace

void ReadWordDop(WordReadContext& context) {
    const std::uint32_t fc = FibLong(context, Fib::fcDop);
    const std::uint32_t size = std::min<std::uint32_t>(FibLcb(context, Fib::fcDop), kDopSize);
    // Cleared before anything can return, so settings beyond the size the file stores read as 0.
    // When the file has no settings at all, the document keeps its defaults.
    std::fill(std::begin(context.dop), std::end(context.dop), 0);
    if (size == 0)
        return;
    // The sum is made in 64 bits, since an offset near the 32-bit limit would otherwise wrap and
    // pass the test.
    if (std::uint64_t{fc} + size > context.tableStream.size)
        throw WordReadError(u"its document settings lie outside the stream that holds them");
    ReadStreamAt(context.tableStream, fc, context.dop, size);

    const std::uint8_t* dop = context.dop;
    model::TDoc& doc = context.document;
    model::TSection& first = *doc.Section(0);
    first.pageSetup.oddAndEven = dop[0] & 1;
    first.footnotes.position = (dop[0] >> 5) & 3;
    first.pageSetup.mirrorMargins = (dop[6] >> 5) & 1;
    doc.autoHyphenation = (dop[5] >> 4) & 1;
    doc.hyphenateCapitals = (dop[5] >> 3) & 1;
    // The low 2 bits are the restart rule, the upper 14 the first number: 0x0015 gives restart 1
    // and start 5. A stored 0 becomes 1. The endnote word below is laid out the same way.
    const std::uint16_t footnotes = ReadU16(dop + 2);
    first.footnotes.restart = static_cast<std::uint8_t>(footnotes & 3);
    first.footnotes.startNumber = std::clamp(footnotes >> 2, 1, 16383);
    // A stored 0 leaves the document's own default in place, as it does for the language below.
    if (const std::uint16_t tab = ReadU16(dop + 0x0A))
        doc.defaultTabWidth = tab;
    doc.hyphenationZone = ReadU16(dop + 0x0E);
    doc.hyphenationLimit = std::min<std::int32_t>(ReadU16(dop + 0x10), 32767);
    if (const std::uint16_t language = ReadU16(dop + 0x12))
        doc.defaultLanguage = language;
    doc.properties.created = DttmToDateTime(ReadU32(dop + 0x14));
    doc.properties.modified = DttmToDateTime(ReadU32(dop + 0x18));
    doc.properties.printed = DttmToDateTime(ReadU32(dop + 0x1C));
    doc.properties.words = static_cast<std::int32_t>(ReadU32(dop + 0x26));
    doc.properties.characters = static_cast<std::int32_t>(ReadU32(dop + 0x2A));
    doc.properties.pages = ReadU16(dop + 0x2E);
    const std::uint16_t endnotes = ReadU16(dop + 0x34);
    first.endnotes.restart = static_cast<std::uint8_t>(endnotes & 3);
    first.endnotes.startNumber = std::clamp(endnotes >> 2, 1, 16383);
    const std::uint16_t edn = ReadU16(dop + 0x36);
    first.endnotes.position = edn & 3;
    if (context.word97) {
        first.footnotes.numberFormat = ReadU16(dop + 0x1EC);
        first.endnotes.numberFormat = ReadU16(dop + 0x1EE);
        doc.properties.charactersWithSpaces = static_cast<std::int32_t>(ReadU32(dop + 0x1AA));
    } else {
        // The older layout packs both number formats into the word that also holds the endnote
        // position: bits 2-5 for footnotes, bits 6-9 for endnotes. 0x0046 means position 2 and
        // format 1 for both.
        first.footnotes.numberFormat = (edn >> 2) & 0x0F;
        first.endnotes.numberFormat = (edn >> 6) & 0x0F;
    }
    // Bits 3-11 are the zoom in percent and bits 12-13 its kind: 0x1320 gives 100 percent and kind
    // 1, which the table below turns into 3. A zoom outside 10 to 500, such as the 0 of missing
    // settings, becomes 100.
    const std::uint16_t view = ReadU16(dop + 0x52);
    int zoom = (view >> 3) & 0x1FF;
    if (zoom < 10 || zoom > 500)
        zoom = 100;
    static constexpr int kZoomKinds[] = {0, 3, 1, 2};
    doc.SetZoomAndLayoutMode(zoom, kZoomKinds[(view >> 12) & 3]);
}

// Two sources are read in turn. The association strings come first and exist in both generations;
// the property sets of a Word 97 storage follow and replace what they also hold.
void ReadWordProperties(WordReadContext& context) {
    model::DocumentProperties& properties = context.document.properties;
    WordBuffer associations;
    ReadFibTable(associations, Fib::fcSttbfAssoc, context);
    const std::vector<std::u16string> strings = ReadSttbf(associations, context.word97, GetACP());
    // A string's place in the table decides which property it is. The first two have no target,
    // which is why the loop starts at 2.
    std::u16string* targets[] = {nullptr, nullptr, &properties.title, &properties.subject, &properties.keywords,
                                 &properties.comments, &properties.author, &properties.lastSavedBy};
    for (std::size_t i = 2; i < strings.size() && i < std::size(targets); ++i)
        if (!strings[i].empty())
            *targets[i] = strings[i];
    if (!context.word97 || !context.storage)
        return;

    IPropertySetStorage* sets = nullptr;
    if (StgCreatePropSetStg(context.storage, 0, &sets) != S_OK || !sets)
        return;
    // Copies one property set into the given targets. A set that is missing or cannot be read
    // leaves the values gathered so far untouched.
    const auto readSet = [&](const FMTID& id, const std::vector<std::pair<PROPID, std::u16string*>>& texts, bool summary) {
        IPropertyStorage* set = nullptr;
        if (sets->Open(id, STGM_SHARE_EXCLUSIVE | STGM_READ, &set) != S_OK || !set)
            return;
        // All ids of the set, read at once.
        std::vector<PROPSPEC> specs;
        if (IEnumSTATPROPSTG* list = nullptr; set->Enum(&list) == S_OK && list) {
            STATPROPSTG item;
            ULONG fetched = 0;
            // The number of properties is capped at 4096, so a broken set cannot make the list
            // grow without limit.
            while (list->Next(1, &item, &fetched) == S_OK && fetched == 1 && specs.size() < 4096)
                specs.push_back({PRSPEC_PROPID, item.propid});
            list->Release();
        }
        std::vector<PROPVARIANT> values(specs.size());
        if (!specs.empty() && set->ReadMultiple(static_cast<ULONG>(specs.size()), specs.data(), values.data()) == S_OK) {
            std::int32_t codePage = 0;
            // The code page is looked for in a pass of its own, since it may be listed behind the
            // texts that need it. As a VT_I2 it is signed: UTF-8's 65001 arrives as -535, and the
            // cast brings it back.
            for (std::size_t i = 0; i < specs.size(); ++i)
                if (specs[i].propid == PID_CODEPAGE)
                    codePage = values[i].vt == VT_I2 ? static_cast<std::uint16_t>(values[i].iVal) : values[i].lVal;
            // A set in a code page other than the Windows pages 1250-1257 or UTF-8 is passed over
            // entirely, its numbers included.
            if ((codePage >= 1250 && codePage <= 1257) || codePage == 65001) {
                const auto text = [&](const PROPVARIANT& value) {
                    return codePage == 65001 ? Utf8ToWide(value.pszVal)
                                             : AnsiToWideCP(value.pszVal, static_cast<unsigned>(codePage));
                };
                for (std::size_t i = 0; i < specs.size(); ++i) {
                    const PROPVARIANT& value = values[i];
                    const PROPID id = specs[i].propid;
                    if (value.vt == VT_LPSTR) {
                        // A text found here replaces the earlier value even when it is empty,
                        // unlike the association strings, where an empty one is ignored.
                        for (const auto& [wanted, target] : texts)
                            if (wanted == id)
                                *target = UpToNul(text(value));
                        // The revision number is stored as text in this set, so it is converted
                        // here and not among the VT_I4 values.
                        if (summary && id == 9)
                            properties.revision = std::atoi(value.pszVal.c_str());
                    } else if (summary && value.vt == VT_I4) {
                        // These counts replace the ones ReadWordDop took from the settings,
                        // provided that it ran before.
                        if (id == 14)
                            properties.pages = value.lVal;
                        else if (id == 15)
                            properties.words = value.lVal;
                        else if (id == 16)
                            properties.characters = value.lVal;
                    }
                }
            }
        }
        set->Release();
    };
    readSet(FMTID_SummaryInformation,
            {{2, &properties.title}, {3, &properties.subject}, {4, &properties.author}, {5, &properties.keywords},
             {6, &properties.comments}, {8, &properties.lastSavedBy}},
            true);
    // The last argument is false because ids mean different things in the two sets: 14 and 15 are
    // manager and company here, but page and word counts in the summary set.
    readSet(FMTID_DocSummaryInformation,
            {{2, &properties.category}, {14, &properties.manager}, {15, &properties.company}, {29, &properties.version}},
            false);
    sets->Release();
}

void ReadWordBookmarks(WordReadContext& context) {
    // The three tables stay in the context, since the bookmarks' positions are not used here; just
    // the names are taken now.
    ReadFibTable(context.sttbfBkmk, Fib::fcSttbfbkmk, context);
    ReadFibTable(context.plcfBkf, Fib::fcPlcfbkf, context);
    ReadFibTable(context.plcfBkl, Fib::fcPlcfbkl, context);
    context.bookmarks.clear();
    if (context.plcfBkl.size() < 8)
        return;
    // The table holds one 4-byte position more than there are bookmarks: 20 bytes make 4
    // bookmarks, and fewer than 8 bytes make none.
    const std::size_t count = context.plcfBkl.size() / 4 - 1;
    const std::vector<std::u16string> names = ReadSttbf(context.sttbfBkmk, context.word97, 1252);
    context.bookmarks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto bookmark = std::make_unique<model::TField>();
        bookmark->kind = model::FieldKind::Bookmark;
        bookmark->number = -1;  // the index of its end, known when its start is placed
        // A bookmark without a name is still added, so that an index in this list keeps matching
        // the index in the position tables.
        if (i < names.size())
            bookmark->instruction = names[i];
        context.bookmarks.push_back(std::move(bookmark));
    }
}

void ReadWordFonts(WordReadContext& context) {
    WordBuffer fonts;
    ReadFibTable(fonts, Fib::fcSttbfffn, context);
    context.fontMap.clear();
    context.fontCharsets.clear();
    const Bytes b = View(fonts);
    if (context.word97) {
        // A 32-bit count, then the FFNs; one that would cross the table ends it.
        const std::uint32_t count = b.U32(0) & 0xFFFF;
        std::size_t at = 4;
        for (std::uint32_t i = 0; i < count && b.Has(at, 1); ++i) {
            // The length byte does not count itself.
            const std::size_t size = std::size_t{b.U8(at)} + 1;
            if (!b.Has(at, size) || size < 40)
                break;
            const Bytes ffn{b.data + at, size};
            // 40 bytes of fixed data come before the names, which fill the rest in 16-bit
            // characters: a record of 60 bytes holds 10 of them.
            const std::size_t characters = (size - 40) / 2;
            const std::u16string all = Utf16At(ffn, 40, characters);
            // Charset 77 is Windows' MAC_CHARSET; it is taken as 0, the ANSI charset.
            const std::uint8_t charset = ffn.U8(4) == 77 ? 0 : ffn.U8(4);
            // The character at which the alternative name starts, with 0 for none. In "Foo", NUL,
            // "Bar", NUL it is 4, and cutting each part at its NUL gives the two names.
            const std::size_t alt = ffn.U8(5);
            const std::u16string alternative = alt > 0 && alt < all.size() ? UpToNul(all.substr(alt)) : std::u16string();
            AddFont(context, UpToNul(all), alternative, charset, ffn.U8(1));
            at += size;
        }
        return;
    }
    // The first word is the size of the table in bytes, itself included, and there is no count.
    // The fixed part of a record is 6 bytes here, and the names behind it are 8-bit.
    const std::size_t total = std::min<std::size_t>(b.U16(0), b.size);
    std::size_t at = 2;
    while (at < total) {
        const std::size_t size = std::size_t{b.U8(at)} + 1;
        if (at + size > total || size < 6)
            break;
        const Bytes ffn{b.data + at, size};
        const std::uint8_t charset = ffn.U8(4);
        // The names are in the code page of the font's own charset; 1252 stands in when the
        // charset has none.
        const unsigned page = CodePageOfCharset(charset);
        const std::u16string all = Bytes8At(ffn, 6, size - 6, page ? page : 1252);
        const std::size_t alt = ffn.U8(5);
        const std::u16string alternative = alt > 0 && alt < all.size() ? UpToNul(all.substr(alt)) : std::u16string();
        AddFont(context, UpToNul(all), alternative, charset, ffn.U8(1));
        at += size;
    }
}

void ReadWordLists(WordReadContext& context) {
    if (!context.word97)
        return;
    // The level records follow the list records without a length of their own.
    const std::uint32_t start = FibLong(context, Fib::fcPlcfLst);
    const std::uint32_t end = FibLong(context, Fib::fcPlfLfo);
    // Reads everything from the list table up to the start of the override table, so that the
    // level records are included. Offsets in the wrong order give an empty table.
    ReadFcLcb(context.listTable, start, end > start ? end - start : 0, context);
    ReadFibTable(context.listOverrides, Fib::fcPlfLfo, context);
    if (context.listTable.empty() || context.listOverrides.empty())
        return;

    const Bytes lists = View(context.listTable);
    const std::size_t listCount = lists.U16(0);
    // The levels of all lists stand one after another behind the last list record: with 3 lists
    // they start at 2 + 3 * 28 = 86. This position runs on across the lists, so each list must
    // consume exactly its own levels.
    std::size_t levelAt = 2 + listCount * kLstfSize;
    for (std::size_t i = 0; i < listCount && lists.Has(2 + i * kLstfSize, kLstfSize); ++i) {
        const std::size_t lstf = 2 + i * kLstfSize;
        auto list = std::make_unique<model::TAutoList>();
        list->listId = static_cast<std::int32_t>(lists.U32(lstf));
        list->singleLevel = lists.U8(lstf + 26) & 1;
        bool whole = true;
        // A single-level list has one level record in the file, the others kListLevelCount of
        // them.
        for (int level = 0; level < (list->singleLevel ? 1 : model::kListLevelCount); ++level) {
            LevelRecord record;
            if (!ReadLevelRecord(lists, levelAt, record)) {
                whole = false;
                break;
            }
            ApplyLevel(record, list->levels[level], context, true);
            levelAt += record.size;
        }
        // A list whose levels break off is still added with those read so far, so that overrides
        // can find it by its id.
        context.fileLists.push_back(std::move(list));
        if (!whole)
            break;  // the level records are out of step from here on
    }

    const Bytes overrides = View(context.listOverrides);
    // A count beyond the table keeps the records the table holds.
    const std::size_t lfoCount =
        overrides.size < 4 ? 0 : std::min<std::size_t>(overrides.U32(0), (overrides.size - 4) / kLfoSize);
    // The level overrides stand behind all the LFO records, for 2 of them at 4 + 2 * 16 = 36. Like
    // levelAt above, this position runs on from one LFO to the next.
    std::size_t at = 4 + lfoCount * kLfoSize;
    model::TDoc& doc = context.document;
    for (std::size_t j = 0; j < lfoCount; ++j) {
        const std::size_t lfo = 4 + j * kLfoSize;
        const std::int32_t lsid = static_cast<std::int32_t>(overrides.U32(lfo));
        const std::size_t levels = overrides.U8(lfo + 12);
        // The LFOLVLs of this override with their levels; one that would cross the table ends
        // the whole table.
        struct Override {
            std::uint32_t start;
            std::uint8_t flags;
            LevelRecord level;
        };
        std::vector<Override> records;
        bool whole = true;
        // k counts real records only. A value of 0xFFFFFFFF is filler between them: it moves the
        // position on by 4 bytes without using up one of the LFO's levels.
        for (std::size_t k = 0; k < levels;) {
            if (!overrides.Has(at, 4)) {
                whole = false;
                break;
            }
            if (overrides.U32(at) == 0xFFFFFFFFu) {
                at += 4;
                continue;
            }
            if (!overrides.Has(at, 8)) {
                whole = false;
                break;
            }
            Override record{overrides.U32(at), overrides.U8(at + 4), {}};
            at += 8;
            // Bit 0x20 says that a complete level record follows the 8 bytes of the override.
            if (record.flags & 0x20) {
                if (!ReadLevelRecord(overrides, at, record.level)) {
                    whole = false;
                    break;
                }
                at += record.level.size;
            }
            records.push_back(std::move(record));
            ++k;
        }
        if (!whole)
            break;
        const model::TAutoList* source = nullptr;
        for (const auto& list : context.fileLists)
            if (list->listId == lsid)
                source = list.get();
        // An LFO whose list is not in the file is skipped, but only now that its records have been
        // read, so the position is right for the next one.
        if (!source)
            continue;
        // An LFO whose first record sets a start number gets a list of its own. Any other is first
        // offered to AddListOverrideReference, and when that returns true no new list is made.
        const bool startAt = !records.empty() && (records.front().flags & 0x10);
        if (!startAt && files::AddListOverrideReference(lsid, static_cast<std::int32_t>(j), context.open))
            continue;
        auto list = std::make_unique<model::TAutoList>();
        // The overrides are applied to a copy, so the list from the file stays unchanged for other
        // LFOs that refer to it.
        list->AssignLevels(*source);
        list->listId = lsid;
        list->overrideNumbers.push_back(static_cast<std::int32_t>(j));
        for (const Override& record : records) {
            // The low 4 bits name the level, with anything above 8 taken as 8. Flags 0x35 mean
            // level 5 with both a full level and a start number; the full level goes first and
            // brings its own start.
            model::TListLevel& level = list->levels[std::min(record.flags & 0x0F, 8)];
            if (record.flags & 0x20)
                ApplyLevel(record.level, level, context, false);
            else if (record.flags & 0x10)
                level.start = static_cast<std::int32_t>(record.start);
        }
        doc.lists.push_back(std::move(list));
    }
    // Also reached when the override table broke off early; it stays unset when either table is
    // empty.
    context.open.listTableRead = true;
}

void ReadWordStyles(WordReadContext& context) {
    // Paragraph styles go straight into the document, while character styles stay in the reading
    // context's open state.
    model::TStyleList& paragraphs = *context.document.styleList;
    model::TStyleList& characters = context.open.characterStyles;
    if (FibLcb(context, Fib::fcStshf) > 0) {
        WordBuffer sheet;
        ReadFibTable(sheet, Fib::fcStshf, context);
        std::uint16_t ftcStandard = 0;
        std::vector<StyleEntry> entries = ReadStyleEntries(sheet, context.word97, ftcStandard);
        std::size_t taken = 0;
        // Each style is asked for separately, and the first refusal drops it and all that follow
        // in the sheet.
        while (taken < entries.size() && files::TakeFileStyle(context.open))
            ++taken;
        entries.resize(taken);
        for (model::TStyleList* list : {&paragraphs, &characters}) {
            const std::uint16_t sgc = list == &paragraphs ? 1 : 2;
            std::vector<const StyleEntry*> own;
            for (const StyleEntry& entry : entries) {
                if (entry.sgc != sgc)
                    continue;
                // All styles of a kind are added empty before any is filled, because a style may
                // be based on one that comes later in the sheet.
                auto style = std::make_unique<model::TStyle>(list);
                style->importId = entry.istd;
                style->builtInId = IsBuiltInSti(entry.sti) ? entry.sti : -1;
                style->format = model::AllMixedCharFormat();
                style->parFormat = model::AllMixedParFormat();
                list->Add(std::move(style));
                // The entry at place i belongs to the style at index i, which holds as long as the
                // list was empty at the start. The pointers stay good because entries is not
                // resized any more.
                own.push_back(&entry);
            }
            // Twice for paragraph styles: a style's tab changes start from the tabs its based-on
            // style ends with, whatever their order in the sheet.
            for (int pass = 0; pass < (sgc == 1 ? 2 : 1); ++pass)
                for (std::size_t i = 0; i < own.size(); ++i)
                    FillStyle((*list)[static_cast<std::int32_t>(i)], *own[i], *list, context);
            // The sheet's standard font goes to styles without a base that set no font themselves;
            // the others are left unset so that their base decides. This has to follow both
            // passes, since filling a style replaces its whole character format.
            if (sgc == 1 && ftcStandard < context.fontMap.size())
                for (std::int32_t i = 0; i < list->Count(); ++i)
                    if ((*list)[i].basedOn < 0 && (*list)[i].format[C::Font] == kUnset)
                        (*list)[i].format[C::Font] = context.fontMap[ftcStandard];
        }
        // A character style with a based-on style keeps its formatting resolved along the chain.
        files::FillCharFormatsAlongChains(characters);
        files::RemapStyleNumbers(context.open);
        files::NormalizeStyleGraph(context.open);
    }
    // A document needs at least one paragraph style. Without any from the file it gets a copy of
    // the program's first default style or, when there is none, a plain "Normal" made here.
    if (paragraphs.Count() == 0) {
        if (model::StyleManager && model::StyleManager->Defaults().Count() > 0) {
            paragraphs.Add(model::TStyle::CreateCopy(&paragraphs, model::StyleManager->Defaults()[0]));
        } else {
            auto normal = std::make_unique<model::TStyle>(&paragraphs);
            normal->builtInId = 0;
            normal->baseName = normal->displayName = u"Normal";
            normal->format = model::AllMixedCharFormat();
            normal->format[C::Size] = 20;
            normal->parFormat = model::AllMixedParFormat();
            paragraphs.Add(std::move(normal));
        }
        // Number 0 lets text that refers to style 0 find this one. The number is set directly in
        // the style, so the list has to be told that its import ids changed.
        paragraphs[0].importId = 0;
        paragraphs.ImportIdsChanged();
    }
}

}  // namespace formats
