/*
 * Turns a LOGFONTW into a font ready for measuring and drawing at one pixel size. Realize looks
 * the structure up in a process-wide cache and on a miss calls Build, which matches a face,
 * derives the em and vertical metrics, then the horizontal scale, then the per-byte tables of
 * glyphs, characters and widths. Each of those steps reads what earlier ones stored, so their
 * order matters. Byte text is then served straight from the tables, while UTF-16 text is looked up
 * in the face character by character. Finished fonts are shared as const, and only the kerning
 * list is filled in later, once.
 */
#include "platform/fonts/RealizedFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/Kernel.h"
#include "platform/gdi/DeviceContext.h"

namespace platform::fonts {

std::int64_t RoundDiv(std::int64_t a, std::int64_t b) {
    // Integer division truncates toward zero, so a negative value is rounded as its positive
    // mirror: 5/2 gives (10 + 2) / 4 = 3 and -5/2 gives -3.
    return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

namespace {

// Rounds toward minus infinity where plain division would round toward zero: -7/2 gives -((7 + 1)
// / 2) = -4. CeilDiv mirrors it, so 7/2 gives 4. Both need b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

UINT CodePageOfCharset(BYTE charset) {
    switch (charset) {
    case OEM_CHARSET: return 437;
    case MAC_CHARSET: return 10000;
    case SYMBOL_CHARSET: return 1252;
    default: break;
    }
    CHARSETINFO info;
    // With TCI_SRCCHARSET the first argument is the character set value itself, passed in the
    // pointer, not an address to read.
    if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<std::uintptr_t>(charset)), &info, TCI_SRCCHARSET))
        return info.ciACP;
    return 1252;
}

// Byte → UTF-16 of a code page, one table per page for the whole process.
const std::array<char16_t, 256>& ByteTable(UINT codePage) {
    static std::mutex mutex;
    static std::map<UINT, std::array<char16_t, 256>> tables;
    std::lock_guard lock(mutex);
    auto it = tables.find(codePage);
    if (it != tables.end())
        return it->second;
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        char16_t c = 0;
        // A byte that does not convert to exactly one character on its own keeps its own value, so
        // every entry of the table is defined.
        if (MultiByteToWideChar(codePage, 0, &byte, 1, &c, 1) != 1)
            c = static_cast<char16_t>(b);
        table[b] = c;
    }
    // The reference outlives the lock: map nodes do not move when other pages are added, and no
    // entry is erased or changed after this.
    return tables.emplace(codePage, table).first->second;
}

BYTE ResolveCharset(const FaceInfo& face, const FontMatch& match, BYTE requested) {
    // The face decides before the request does: a symbol face reports SYMBOL_CHARSET whatever was
    // asked for. On other faces a default or symbol request becomes the face's first character
    // set, or ANSI when that is no concrete set either; a concrete request is kept without
    // checking that the face covers it.
    if (match.symbolMap != SymbolMap::None || face.symbolEncoded)
        return SYMBOL_CHARSET;
    if (requested == DEFAULT_CHARSET || requested == SYMBOL_CHARSET) {
        BYTE first = FirstCharset(face);
        return first == DEFAULT_CHARSET || first == SYMBOL_CHARSET ? ANSI_CHARSET : first;
    }
    return requested;
}

// Reads only match and log, so both must be set first. Non-ASCII letters of the face name become
// '?', so two fonts can share this string; the cache uses CacheKey instead.
std::string MakeKey(const RealizedFont& f) {
    std::string key;
    for (char16_t c : f.match.reportedFace)
        key += c < 0x80 ? static_cast<char>(c) : '?';
    key += "/" + std::to_string(f.log.lfHeight);
    if (f.log.lfWidth)
        key += "/w" + std::to_string(f.log.lfWidth);
    if (f.log.lfWeight >= FW_SEMIBOLD)
        key += "/b";
    if (f.log.lfItalic)
        key += "/i";
    if (f.log.lfEscapement)
        key += "/e" + std::to_string(f.log.lfEscapement);
    return key;
}

// Bytes whose characters the face lacks take their glyphs and widths from the face that has
// them, as text given as characters would: a Latin word in an Arabic face shows as Latin.
void FillInMissingBytes(RealizedFont& f) {
    for (int b = 0x20; b < 256; ++b) {
        const char16_t c = f.byteChars[b];
        // Bytes that already have a glyph are left alone, as are control characters, the 0xF000
        // range that stands for a bare byte, and the replacement character: none of these is
        // looked for in another face.
        if (f.byteGlyphs[b] != 0 || (c >= 0x7F && c < 0xA0) || (c >= 0xF000 && c <= 0xF0FF) || c == 0xFFFD)
            continue;
        auto source = f.FallbackSource(c);
        if (!source)
            continue;
        // Faces are compared by source so that many bytes drawn from one face share a single entry
        // in byteFaces.
        std::size_t k = 0;
        while (k < f.byteFaces.size() && !(f.byteFaces[k]->Source() == *source))
            ++k;
        if (k == f.byteFaces.size()) {
            auto face = FaceData::Get(*source);
            if (!face)
                continue;
            f.byteFaces.push_back(std::move(face));
        }
        const FaceData& face = *f.byteFaces[k];
        const std::uint16_t glyph = face.GlyphOf(c);
        if (glyph == 0)
            continue;
        // Stored one higher than the index because 0 means the font's own face: the first entry of
        // byteFaces is written as 1.
        f.byteFace[b] = static_cast<std::uint8_t>(k + 1);
        f.byteGlyphs[b] = glyph;
        // The glyph id belongs to the other face, so its advance must be scaled by that face's
        // units per em and cannot come from this font's hdmx row.
        f.byteWidths[b] = f.ScaleUnitsOf(face, face.AdvanceUnits(glyph), true);
    }
}

std::shared_ptr<RealizedFont> Build(const LOGFONTW& log) {
    FontMatch match = FontSet::Instance().Match(log);
    if (!match.face)
        return nullptr;
    auto face = FaceData::Get(match.face->source);
    if (!face) {
        // The file went away or is damaged past use: serve the default face of its pitch.
        LOGFONTW fallback = log;
        std::fill(std::begin(fallback.lfFaceName), std::end(fallback.lfFaceName), 0);
        // The match is replaced together with the face, since everything below reads both and they
        // must describe the same font.
        match = FontSet::Instance().Match(fallback);
        face = match.face ? FaceData::Get(match.face->source) : nullptr;
        if (!face)
            return nullptr;
    }
    auto f = std::make_shared<RealizedFont>();
    f->face = face;
    f->match = match;
    f->log = log;

    const std::int64_t upem = face->UnitsPerEm();
    const Os2Table& os2 = face->Os2();
    const HheaTable& hhea = face->Hhea();
    const std::int64_t wa = os2.usWinAscent, wd = os2.usWinDescent;
    // Kept at 1 or more because it is the divisor for positive heights.
    const std::int64_t total = std::max<std::int64_t>(wa + wd, 1);
    TEXTMETRICW& tm = f->tm;
    // Heights beyond what any device draws are clamped, so that the arithmetic stays in range.
    std::int64_t height = std::clamp<std::int64_t>(log.lfHeight, -32767, 32767);
    if (height == 0)
        height = 16;  // the default cell height
    if (height < 0) {
        // A negative height gives the em directly, and the cell comes out as it may. With 2048
        // units per em, ascent 1854 and descent 434, a height of -16 gives em 16, ascent 14 and
        // descent 3, so the cell is 17 and the internal leading 1.
        f->em = static_cast<int>(-height);
        tm.tmAscent = static_cast<LONG>(RoundDiv(wa * f->em, upem));
        tm.tmDescent = static_cast<LONG>(RoundDiv(wd * f->em, upem));
    } else {
        // A positive height is the cell (ascent + descent): the em follows from it, and the
        // descent takes what the rounded ascent leaves so that the cell is exact.
        f->em = static_cast<int>(std::max<std::int64_t>(RoundDiv(upem * height, total), 1));
        tm.tmAscent = static_cast<LONG>(RoundDiv(wa * height, total));
        tm.tmDescent = static_cast<LONG>(height - tm.tmAscent);
    }
    const std::int64_t em = f->em;
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = tm.tmHeight - f->em;
    // The line gap counts only as far as the Windows cell does not already take it up. The hhea
    // descender is normally negative, so subtracting it adds its depth. A gap of 67 with both
    // cells at 2288 units stays 67, which at em 16 and 2048 units per em rounds to 1 pixel; a
    // negative result becomes 0.
    std::int64_t gap = hhea.lineGap - ((wa + wd) - (hhea.ascender - hhea.descender));
    tm.tmExternalLeading = static_cast<LONG>(RoundDiv(std::max<std::int64_t>(gap, 0) * em, upem));

    f->charset = ResolveCharset(*match.face, match, log.lfCharSet);
    bool symbolBytes = match.symbolMap != SymbolMap::None || match.face->symbolEncoded;
    f->codePage = symbolBytes ? 0 : CodePageOfCharset(f->charset);
    // Null exactly when symbolBytes is set; the loop below reads it only in its last branch, which
    // runs only when symbolBytes is false.
    const auto* pageTable = symbolBytes ? nullptr : &ByteTable(f->codePage);
    // What each byte shows: a symbol table's character, a symbol font's own glyph at
    // 0xF000 + byte, or the code page's character.
    for (int b = 0; b < 256; ++b) {
        std::uint16_t glyph = 0;
        char32_t shown = 0;
        if (match.symbolMap != SymbolMap::None) {
            shown = SymbolToUnicode(match.symbolMap, static_cast<unsigned char>(b));
            glyph = shown ? face->GlyphOf(shown) : 0;
        } else if (match.face->symbolEncoded) {
            shown = 0xF000 + b;
            glyph = face->GlyphOf(shown);
        } else {
            shown = (*pageTable)[b];
            glyph = face->GlyphOf(shown);
        }
        f->byteGlyphs[b] = glyph;
        // A byte with no character is recorded as 0xF000 plus the byte, so 0x41 becomes U+F041. A
        // character above 0xFFFF does not fit in one UTF-16 unit and is recorded as U+FFFD, though
        // its glyph is kept.
        f->byteChars[b] = shown == 0 ? static_cast<char16_t>(0xF000 + b)
                          : shown > 0xFFFF ? u'\uFFFD'
                                           : static_cast<char16_t>(shown);
    }

    // The natural average width, then the horizontal scale that lfWidth asks for.
    int avgUnits = os2.xAvgCharWidth > 0 ? os2.xAvgCharWidth : face->AdvanceUnits(face->GlyphOf(U'x'));
    LONG naturalAvg = static_cast<LONG>(RoundDiv(std::int64_t(avgUnits) * em, upem));
    // The scale is the requested width over the natural average, and the sign of lfWidth is
    // ignored. An average of 904 units at em 16 and 2048 units per em is 7 pixels, so lfWidth 14
    // gives 14/7 and doubles every horizontal length. A natural average of 0 leaves the scale at
    // 1/1, since it would become a divisor.
    if (log.lfWidth != 0 && naturalAvg > 0) {
        f->scaleNum = std::min<LONG>(std::abs(log.lfWidth), 32767);
        f->scaleDen = naturalAvg;
    }
    // hdmx rows hold byte widths, so only sizes below 256 pixels can have one.
    if (f->scaleNum == f->scaleDen && f->em < 256)
        f->hdmxRow = HdmxRow(face->Hdmx(), f->em, face->NumGlyphs());
    tm.tmAveCharWidth = f->ScaleUnits(avgUnits, true);
    tm.tmMaxCharWidth = f->ScaleUnits(face->MaxAdvanceUnits(), true);
    for (int b = 0; b < 256; ++b)
        f->byteWidths[b] = f->GlyphAdvance(f->byteGlyphs[b]);
    if (!symbolBytes && f->FallsBack())
        FillInMissingBytes(*f);

    tm.tmWeight = match.syntheticBold ? FW_BOLD : match.face->weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    if (symbolBytes) {
        tm.tmFirstChar = 0x20;
        tm.tmLastChar = 0xFF;
        tm.tmDefaultChar = 0x1F;
    } else {
        tm.tmFirstChar = os2.present ? os2.usFirstCharIndex : 0x20;
        tm.tmLastChar = os2.present ? os2.usLastCharIndex : 0xFF;
        tm.tmDefaultChar = os2.usDefaultChar ? os2.usDefaultChar : 0x1F;
    }
    tm.tmBreakChar = os2.usBreakChar ? os2.usBreakChar : 0x20;
    tm.tmItalic = log.lfItalic ? 255 : 0;
    tm.tmUnderlined = log.lfUnderline ? 255 : 0;
    tm.tmStruckOut = log.lfStrikeOut ? 255 : 0;
    BYTE pf = PitchAndFamilyOf(*match.face);
    // TMPF_FIXED_PITCH works backwards from its name: in a TEXTMETRIC the bit is set for variable
    // pitch and clear for fixed pitch.
    tm.tmPitchAndFamily = static_cast<BYTE>((pf & 0xF0) | TMPF_VECTOR | TMPF_TRUETYPE |
                                            ((pf & 0x03) == FIXED_PITCH ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = f->charset;
    f->key = MakeKey(*f);
    return f;
}

// The cache key: the LOGFONTW with everything after the face name's end zeroed.
std::string CacheKey(const LOGFONTW& log) {
    // What follows the terminator in the caller's array is arbitrary, and without clearing it
    // equal fonts would miss each other in the cache. The key is compared byte by byte, so names
    // that differ only in case get separate entries.
    LOGFONTW copy = log;
    bool ended = false;
    for (auto& c : copy.lfFaceName) {
        if (ended)
            c = 0;
        else if (c == 0)
            ended = true;
    }
    std::string key(sizeof copy, '\0');
    std::memcpy(key.data(), &copy, sizeof copy);
    return key;
}

// The mutex guards both other members. The generation is the FontSet generation the stored fonts
// are held for; when it differs from the current one, Realize empties the map.
struct RealizedCache {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const RealizedFont>> fonts;
    std::uint64_t generation = 0;
};

// A document rarely uses more than a few hundred fonts; past this the cache starts again.
constexpr std::size_t kMaxCachedFonts = 4096;

}  // namespace

int RealizedFont::GlyphAdvance(int glyph) const {
    // An empty row, or a glyph beyond its end, falls through to the scaled advance.
    if (glyph >= 0 && glyph < static_cast<int>(hdmxRow.size()))
        return hdmxRow[glyph];
    return ScaleUnits(face->AdvanceUnits(glyph), true);
}

int RealizedFont::ScaleUnits(int units, bool horizontal) const { return ScaleUnitsOf(*face, units, horizontal); }

int RealizedFont::ScaleUnitsOf(const FaceData& other, int units, bool horizontal) const {
    // Everything is multiplied in 64 bits and divided once, so rounding happens a single time:
    // 1139 units at em 16 and 2048 units per em is 8.9, giving 9. The em is this font's even when
    // the units are another face's. Vertical lengths leave the lfWidth scale out.
    std::int64_t n = std::int64_t(units) * em * (horizontal ? scaleNum : 1);
    std::int64_t d = std::int64_t(other.UnitsPerEm()) * (horizontal ? scaleDen : 1);
    return static_cast<int>(RoundDiv(n, d));
}

bool RealizedFont::FallsBack() const {
    return match.symbolMap == SymbolMap::None && !match.face->symbolEncoded && match.face->source.memory.empty();
}

std::shared_ptr<const FaceSource> RealizedFont::FallbackSource(char32_t c) const {
    return FallbackFace(c, match.face->family, log.lfPitchAndFamily, log.lfWeight, log.lfItalic != 0);
}

std::uint16_t RealizedFont::GlyphOf(char32_t c) const {
    // With a symbol map, U+0041 and U+F041 both reduce to byte 0x41 and go through the map to the
    // character the face really holds. Other characters, and faces without a map, are looked up
    // unchanged.
    if (match.symbolMap != SymbolMap::None && (c < 0x100 || (c >= 0xF000 && c <= 0xF0FF))) {
        char32_t u = SymbolToUnicode(match.symbolMap, static_cast<unsigned char>(c & 0xFF));
        return u ? face->GlyphOf(u) : 0;
    }
    return face->GlyphOf(c);
}

ABC RealizedFont::CharAbc(char32_t c) const {
    std::uint16_t glyph = GlyphOf(c);
    int advance = GlyphAdvance(glyph);
    ABC abc;
    GlyphBox box;
    if (!face->GlyphBox(glyph, box)) {
        abc.abcC = advance;
        return abc;
    }
    abc.abcA = ScaleUnits(box.xMin, true);
    int right = ScaleUnits(box.xMax, true);
    abc.abcB = static_cast<UINT>(std::max(right - abc.abcA, 1));
    // C takes what is left, so A + B + C equals the advance even after B was raised to its minimum
    // of 1. An advance of 9 with edges at 1 and 8 gives 1, 7 and 1.
    abc.abcC = advance - abc.abcA - static_cast<int>(abc.abcB);
    return abc;
}

GLYPHMETRICS RealizedFont::CharGlyphMetrics(char32_t c) const {
    std::uint16_t glyph = GlyphOf(c);
    GLYPHMETRICS gm;
    gm.gmCellIncX = static_cast<short>(GlyphAdvance(glyph));
    GlyphBox box;
    if (!face->GlyphBox(glyph, box)) {
        gm.gmBlackBoxX = gm.gmBlackBoxY = 1;
        return gm;
    }
    std::int64_t upem = face->UnitsPerEm();
    // The horizontal scale is folded into the fraction so that each edge is rounded only once.
    std::int64_t xs = std::int64_t(em) * scaleNum, xd = upem * scaleDen;
    // Edges are rounded outward, unlike the nearest rounding in CharAbc, so the box covers each
    // pixel the outline's bounds touch. At em 16 and 2048 units per em, unscaled, xMin 150 is 1.17
    // and becomes 1, xMax 1090 is 8.52 and becomes 9, so the box is 8 wide.
    std::int64_t left = FloorDiv(box.xMin * xs, xd), right = CeilDiv(box.xMax * xs, xd);
    std::int64_t top = CeilDiv(std::int64_t(box.yMax) * em, upem), bottom = FloorDiv(std::int64_t(box.yMin) * em, upem);
    gm.gmBlackBoxX = static_cast<UINT>(std::max<std::int64_t>(right - left, 1));
    gm.gmBlackBoxY = static_cast<UINT>(std::max<std::int64_t>(top - bottom, 1));
    gm.gmptGlyphOrigin = {static_cast<LONG>(left), static_cast<LONG>(top)};
    return gm;
}

GlyphRun RealizedFont::RunFromBytes(std::string_view bytes) const {
    GlyphRun run;
    const std::size_t n = bytes.size();
    run.glyphs.resize(n);
    run.advances.resize(n);
    run.text.resize(n);
    run.unitToGlyph.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // One byte is one glyph, so units and glyphs share the same index and all the arrays have
        // the length of the input.
        run.unitToGlyph[i] = static_cast<int>(i);
        run.glyphs[i] = byteGlyphs[b];
        run.advances[i] = byteWidths[b];
        run.text[i] = byteChars[b];
    }
    run.unitAdvances = run.advances;
    if (!byteFaces.empty()) {
        // Bytes drawn from other faces make the run one of several faces.
        bool mixed = false;
        run.faceOf.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            mixed |= (run.faceOf[i] = byteFace[static_cast<unsigned char>(bytes[i])]) != 0;
        // The whole list is copied, not just the faces this run uses, because the numbers in
        // faceOf index into byteFaces. A run drawn wholly from the own face leaves both members
        // empty.
        if (mixed)
            run.faces = byteFaces;
        else
            run.faceOf.clear();
    }
    return run;
}

// Uses the font's own face only: a character it lacks becomes glyph 0 here, with no search in
// other faces.
GlyphRun RealizedFont::RunFromText(std::u16string_view text) const {
    GlyphRun run;
    run.glyphs.reserve(text.size());
    run.advances.reserve(text.size());
    run.text.reserve(text.size());
    run.unitToGlyph.reserve(text.size());
    run.unitAdvances.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        run.unitToGlyph.push_back(static_cast<int>(run.glyphs.size()));
        std::size_t units = 1;
        // A surrogate pair becomes one glyph for two units: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = U+1F600. A surrogate without its partner is looked up as it stands, as one unit.
        // Both units of a pair are mapped before the glyph is added, so they get the same index.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            run.unitToGlyph.push_back(static_cast<int>(run.glyphs.size()));
            units = 2;
        }
        std::uint16_t glyph = GlyphOf(c);
        run.glyphs.push_back(glyph);
        run.advances.push_back(GlyphAdvance(glyph));
        run.unitAdvances.push_back(run.advances.back());
        // The second unit of a pair gets no width, so the unit advances add up to the same total
        // as the glyph advances.
        if (units == 2)
            run.unitAdvances.push_back(0);
        run.text.append(text.substr(i, units));
        i += units - 1;
    }
    return run;
}

const std::vector<KERNINGPAIR>& RealizedFont::KerningPairs() const {
    // The font is shared between threads as const, so the list is built under call_once and not
    // changed afterwards. The returned reference is valid as long as the font is.
    std::call_once(kernOnce_, [this] {
        const auto& pairs = face->Kerning();
        if (pairs.empty())
            return;
        // Bytes of the code page that reach each glyph; the default glyph kerns nothing.
        std::unordered_map<std::uint16_t, std::vector<BYTE>> bytesOf;
        for (int b = 0; b < 256; ++b)
            if (byteGlyphs[b] && byteFace[b] == 0)
                bytesOf[byteGlyphs[b]].push_back(static_cast<BYTE>(b));
        for (const auto& p : pairs) {
            auto l = bytesOf.find(p.left), r = bytesOf.find(p.right);
            if (l == bytesOf.end() || r == bytesOf.end())
                continue;
            int amount = ScaleUnits(p.value, true);
            // Several bytes can show the same glyph, so one pair of glyphs yields every
            // combination: two left bytes and three right bytes give six entries.
            for (BYTE a : l->second)
                for (BYTE b : r->second)
                    kerning_.push_back({a, b, amount});
        }
        std::sort(kerning_.begin(), kerning_.end(), [](const KERNINGPAIR& x, const KERNINGPAIR& y) {
            return x.wFirst != y.wFirst ? x.wFirst < y.wFirst : x.wSecond < y.wSecond;
        });
    });
    return kerning_;
}

std::shared_ptr<const RealizedFont> Realize(const LOGFONTW& log) {
    static RealizedCache* cache = new RealizedCache;  // never destroyed: used during exit
    std::string key = CacheKey(log);
    std::uint64_t generation = FontSet::Instance().Generation();
    {
        std::lock_guard lock(cache->mutex);
        if (cache->generation != generation) {
            cache->fonts.clear();
            cache->generation = generation;
        }
        auto it = cache->fonts.find(key);
        if (it != cache->fonts.end())
            return it->second;
    }
    // Built without holding the lock, so that opening a face does not hold up other lookups. Two
    // threads may therefore build the same font at once; emplace keeps the one stored first and
    // both callers get it. A failure is not stored, so the next call tries again.
    std::shared_ptr<const RealizedFont> font = Build(log);
    if (!font)
        return nullptr;
    std::lock_guard lock(cache->mutex);
    if (cache->fonts.size() >= kMaxCachedFonts)
        cache->fonts.clear();
    return cache->fonts.emplace(std::move(key), std::move(font)).first->second;
}

std::shared_ptr<const RealizedFont> FontOfDc(HDC hdc) {
    auto dc = gdi::GetDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::shared_ptr<gdi::FontObject> object = dc->state.fontObject;
    if (!object)
        object = gdi::GetFont(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    LOGFONTW log = object ? object->log : LOGFONTW{};
    auto font = Realize(log);
    if (!font)
        SetLastError(ERROR_INVALID_HANDLE);
    return font;
}

std::shared_ptr<const RealizedFont> FontForCall(HDC hdc, bool invalidArguments) {
    // Arguments are judged before the DC, so a call with both wrong reports
    // ERROR_INVALID_PARAMETER.
    if (invalidArguments) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return FontOfDc(hdc);
}

LOGFONTW InterfaceLogFont(int dpi) {
    LOGFONTW log;
    // Eight points at 72 to the inch, negated so that Build takes it as the em and not the cell:
    // 96 dpi gives -11 and 144 dpi gives -16. A resolution of 0 or less counts as 96.
    log.lfHeight = -MulDiv(8, dpi > 0 ? dpi : 96, 72);
    log.lfWeight = FW_NORMAL;
    log.lfCharSet = DEFAULT_CHARSET;
    const char16_t* face = u"DejaVu Sans";
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        log.lfFaceName[i] = face[i];
    return log;
}

}  // namespace platform::fonts
