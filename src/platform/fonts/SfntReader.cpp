/*
 * Decodes big-endian font tables into plain structs, vectors and views. SfntFace::Open finds a
 * face's directory and keeps its records, Table turns a tag into a view of the file, and the Read
 * functions take such views. Some of them need values from other tables first: ReadAdvances takes
 * the metric count from ReadHhea and the glyph count from ReadNumGlyphs, and ReadGlyphBox takes
 * the format from ReadIndexToLocFormat. Faces, Cmap objects and returned views point into the
 * caller's bytes, so those must outlive them.
 */
#include "platform/fonts/SfntReader.h"

#include <algorithm>

namespace platform::fonts {

std::uint16_t U16(Bytes b, std::size_t at) {
    // Testing at against the size first keeps the subtraction from wrapping; at + 2 could overflow
    // for a huge offset.
    if (at > b.size() || b.size() - at < 2)
        return 0;
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// Reinterprets the 16 bits as two's complement, so 0xFFF6 reads as -10.
std::int16_t S16(Bytes b, std::size_t at) { return static_cast<std::int16_t>(U16(b, at)); }

std::uint32_t U32(Bytes b, std::size_t at) {
    if (at > b.size() || b.size() - at < 4)
        return 0;
    // Each byte is widened before the shift, because a plain uint8_t would promote to signed int
    // and a top byte of 0x80 or more would reach the sign bit.
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}

// Clips rather than fails: on 10 bytes, at 6 with size 100 gives the last 4, and at 10 gives an
// empty view.
Bytes Slice(Bytes b, std::size_t at, std::size_t size) {
    if (at >= b.size())
        return {};
    return b.subspan(at, std::min(size, b.size() - at));
}

namespace {

constexpr std::uint32_t kTtcf = Tag("ttcf");

bool IsSfntVersion(std::uint32_t v) { return v == 0x00010000 || v == Tag("OTTO") || v == Tag("true"); }

}  // namespace

int SfntFace::FaceCount(Bytes file) {
    std::uint32_t v = U32(file, 0);
    // The count is capped by how many 4-byte offsets fit after the 12-byte header. In a file
    // shorter than 12 bytes the subtraction wraps, but U32 at 8 then gives 0 and the minimum stays
    // 0.
    if (v == kTtcf)
        return static_cast<int>(std::min<std::uint32_t>(U32(file, 8), (file.size() - 12) / 4));
    return IsSfntVersion(v) ? 1 : 0;
}

std::optional<SfntFace> SfntFace::Open(Bytes file, int index) {
    if (index < 0)
        return std::nullopt;
    std::size_t dir = 0;
    if (U32(file, 0) == kTtcf) {
        // FaceCount is already cut to the file's size, so the offset read below lies inside the
        // file.
        if (index >= FaceCount(file))
            return std::nullopt;
        // Offsets follow the 12-byte header, so face 2 has its directory offset at byte 20.
        dir = U32(file, 12 + 4 * static_cast<std::size_t>(index));
    } else if (index != 0) {
        return std::nullopt;
    }
    if (!IsSfntVersion(U32(file, dir)))
        return std::nullopt;
    int count = U16(file, dir + 4);
    // The entire directory must fit, or the face is refused: 10 tables at dir 0 need 172 bytes.
    // The loop below can then read each record without meeting the zeros of a failed read.
    if (dir + 12 + 16 * static_cast<std::size_t>(count) > file.size())
        return std::nullopt;
    SfntFace face;
    face.file_ = file;
    for (int i = 0; i < count; ++i) {
        std::size_t at = dir + 12 + 16 * static_cast<std::size_t>(i);
        // The checksum at at + 4 is skipped and not verified. Table ranges are checked later, in
        // Table, so one bad record does not stop the face from opening.
        face.tables_.push_back({U32(file, at), U32(file, at + 8), U32(file, at + 12)});
    }
    return face;
}

Bytes SfntFace::Table(std::uint32_t tag) const {
    // The first record with the tag decides: if its range is bad the result is empty, even if a
    // later duplicate would fit.
    for (const auto& r : tables_) {
        if (r.tag != tag)
            continue;
        if (r.offset >= file_.size() || file_.size() - r.offset < r.length)
            return {};
        // Offsets count from the start of the file, also in a collection, so the face's own
        // directory offset is not added.
        return file_.subspan(r.offset, r.length);
    }
    return {};
}

HeadTable ReadHead(Bytes b) {
    HeadTable h;
    // A missing or short table leaves 0 here, so check it before dividing by it.
    h.unitsPerEm = U16(b, 18);
    h.xMin = S16(b, 36);
    h.yMin = S16(b, 38);
    h.xMax = S16(b, 40);
    h.yMax = S16(b, 42);
    h.macStyle = U16(b, 44);
    return h;
}

// Zero makes ReadGlyphBox read 16-bit offsets; other values make it read 32-bit ones.
int ReadIndexToLocFormat(Bytes head) { return S16(head, 50); }

HheaTable ReadHhea(Bytes b) {
    HheaTable h;
    h.ascender = S16(b, 4);
    h.descender = S16(b, 6);
    h.lineGap = S16(b, 8);
    h.advanceWidthMax = U16(b, 10);
    h.numberOfHMetrics = U16(b, 34);
    return h;
}

Os2Table ReadOs2(Bytes b) {
    Os2Table t;
    // The fields up to usWinDescent end at byte 78. A shorter table keeps the struct's defaults,
    // with present false and weight 400.
    if (b.size() < 78)
        return t;
    t.present = true;
    t.version = U16(b, 0);
    t.xAvgCharWidth = S16(b, 2);
    t.usWeightClass = U16(b, 4);
    t.fsType = U16(b, 8);
    t.yStrikeoutSize = S16(b, 26);
    t.yStrikeoutPosition = S16(b, 28);
    for (int i = 0; i < 10; ++i)
        t.panose[i] = b[32 + i];
    for (int i = 0; i < 4; ++i)
        t.ulUnicodeRange[i] = U32(b, 42 + 4 * i);
    t.fsSelection = U16(b, 62);
    t.usFirstCharIndex = U16(b, 64);
    t.usLastCharIndex = U16(b, 66);
    t.sTypoAscender = S16(b, 68);
    t.sTypoDescender = S16(b, 70);
    t.sTypoLineGap = S16(b, 72);
    t.usWinAscent = U16(b, 74);
    t.usWinDescent = U16(b, 76);
    // Later fields need both the version and the bytes, since a table may claim a version it is
    // too short for; otherwise the defaults stay.
    if (t.version >= 1 && b.size() >= 86) {
        t.ulCodePageRange[0] = U32(b, 78);
        t.ulCodePageRange[1] = U32(b, 82);
    }
    if (t.version >= 2 && b.size() >= 96) {
        t.usDefaultChar = U16(b, 90);
        t.usBreakChar = U16(b, 92);
    }
    return t;
}

PostTable ReadPost(Bytes b) {
    PostTable p;
    // Signed 16.16 fixed point: 0xFFF40000 is -12.0 degrees.
    p.italicAngle = static_cast<std::int32_t>(U32(b, 4));
    p.underlinePosition = S16(b, 8);
    p.underlineThickness = S16(b, 10);
    p.isFixedPitch = U32(b, 12) != 0;
    return p;
}

std::uint16_t ReadNumGlyphs(Bytes maxp) { return U16(maxp, 4); }

std::vector<std::uint16_t> ReadAdvances(Bytes hmtx, int numberOfHMetrics, int numGlyphs) {
    std::vector<std::uint16_t> advances(std::max(numGlyphs, 0), 0);
    // Each listed entry takes 4 bytes, an advance and a side bearing, and a short table lowers the
    // count.
    int listed = std::min<int>(numberOfHMetrics, static_cast<int>(hmtx.size() / 4));
    std::uint16_t last = 0;
    for (int g = 0; g < numGlyphs; ++g) {
        if (g < listed)
            last = U16(hmtx, 4 * static_cast<std::size_t>(g));
        // With 3 listed metrics and 5 glyphs, glyphs 3 and 4 repeat glyph 2's advance. With none
        // listed, the advances are 0.
        advances[g] = last;
    }
    return advances;
}

std::u16string ReadName(Bytes b, int nameId) {
    int count = U16(b, 2);
    std::size_t strings = U16(b, 4);
    int best = -1;
    int bestScore = 0;
    // Records past the end of the table read as zeros, which means platform 0; that scores 0 and
    // is never picked.
    for (int i = 0; i < count; ++i) {
        std::size_t at = 6 + 12 * static_cast<std::size_t>(i);
        if (U16(b, at + 6) != nameId)
            continue;
        int platform = U16(b, at), encoding = U16(b, at + 2), language = U16(b, at + 4);
        int score = 0;
        if (platform == 3 && (encoding == 1 || encoding == 0 || encoding == 10))
            score = language == 0x409 ? 4 : 3;
        else if (platform == 1 && encoding == 0)
            score = language == 0 ? 2 : 1;
        // The strict comparison keeps the first of equal records. A German Windows name (3) beats
        // an English Macintosh one (2).
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    if (best < 0)
        return {};
    std::size_t at = 6 + 12 * static_cast<std::size_t>(best);
    // The record's offset counts from the string storage, and its length is in bytes, not
    // characters.
    Bytes text = Slice(b, strings + U16(b, at + 10), U16(b, at + 8));
    std::u16string out;
    if (U16(b, at) == 3) {
        // Windows strings are big-endian UTF-16; an odd last byte is dropped.
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            out += static_cast<char16_t>((text[i] << 8) | text[i + 1]);
    } else {
        // Macintosh Roman: the names we meet are ASCII; others keep their byte values.
        for (std::uint8_t c : text)
            out += static_cast<char16_t>(c);
    }
    // Text from the first NUL on is cut off, so padded names compare equal to unpadded ones.
    auto nul = out.find(u'\0');
    if (nul != std::u16string::npos)
        out.resize(nul);
    return out;
}

// Prefers the full Unicode subtable (3,10) of format 12, then the BMP one (3,1), then the
// Unicode platform's; the symbol subtable (3,0) is kept beside it.
Cmap Cmap::Read(Bytes b) {
    Cmap cmap;
    int count = U16(b, 2);
    int bestRank = 0;
    for (int i = 0; i < count; ++i) {
        std::size_t at = 4 + 8 * static_cast<std::size_t>(i);
        int platform = U16(b, at), encoding = U16(b, at + 2);
        std::uint32_t offset = U32(b, at + 4);
        // The view runs to the end of the table instead of using the subtable's own length field,
        // so a wrong length there does no harm.
        Bytes sub = Slice(b, offset, b.size());
        int format = U16(sub, 0);
        if (sub.size() < 6 || (format != 0 && format != 4 && format != 6 && format != 12))
            continue;
        // A later symbol subtable replaces an earlier one, whereas among Unicode subtables of
        // equal rank the first stays.
        if (platform == 3 && encoding == 0) {
            cmap.symbol_ = {sub, format};
            continue;
        }
        int rank = 0;
        if (platform == 3 && encoding == 10 && format == 12)
            rank = 4;
        else if (platform == 3 && encoding == 1)
            rank = 3;
        else if (platform == 0 && format == 12)
            rank = 2;
        else if (platform == 0)
            rank = 1;
        // Rank 0 never passes, so Macintosh subtables, and (3,10) ones in another format than 12,
        // are ignored.
        if (rank > bestRank) {
            bestRank = rank;
            cmap.unicode_ = {sub, format};
        }
    }
    return cmap;
}

std::uint16_t Cmap::Lookup(const Subtable& t, std::uint32_t code) {
    Bytes s = t.data;
    switch (t.format) {
    case 0:
        return code < 256 ? (6 + code < s.size() ? s[6 + code] : 0) : 0;
    case 4: {
        // Segments sorted by end code; a segment maps by delta alone, or through the glyph
        // array that its range offset points into (relative to the offset's own position).
        if (code > 0xFFFF)
            return 0;
        std::size_t segX2 = U16(s, 6);
        std::size_t segs = segX2 / 2;
        // Four parallel arrays, with 2 bytes of padding after the end codes. For 2 segments (segX2
        // = 4) they start at 14, 20, 24 and 28.
        std::size_t ends = 14, starts = 16 + segX2, deltas = 16 + 2 * segX2, ranges = 16 + 3 * segX2;
        // Binary search for the first segment whose end code is at least the code.
        std::size_t lo = 0, hi = segs;
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            if (U16(s, ends + 2 * mid) < code)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo >= segs)
            return 0;
        std::uint16_t start = U16(s, starts + 2 * lo);
        if (code < start)
            return 0;
        std::uint16_t delta = U16(s, deltas + 2 * lo);
        std::uint16_t rangeOffset = U16(s, ranges + 2 * lo);
        // The sum is meant to wrap modulo 65536: code 0x41 with delta 0xFFC4 gives 0x10005, which
        // is glyph 5.
        if (rangeOffset == 0)
            return static_cast<std::uint16_t>(code + delta);
        std::size_t at = ranges + 2 * lo + rangeOffset + 2 * (code - start);
        std::uint16_t glyph = U16(s, at);
        // A 0 in the array means no glyph, so the delta must not be added to it. An offset beyond
        // the table also reads as 0.
        return glyph ? static_cast<std::uint16_t>(glyph + delta) : 0;
    }
    case 6: {
        std::uint32_t first = U16(s, 6), n = U16(s, 8);
        return code >= first && code - first < n ? U16(s, 10 + 2 * (code - first)) : 0;
    }
    case 12: {
        // Sequential groups (start, end, first glyph), sorted by start.
        std::uint32_t groups = U32(s, 12);
        // Limits the search to groups that fit. Under 16 bytes the subtraction wraps, but the
        // count itself then reads as 0.
        groups = std::min<std::uint32_t>(groups, static_cast<std::uint32_t>((s.size() - 16) / 12));
        std::uint32_t lo = 0, hi = groups;
        while (lo < hi) {
            std::uint32_t mid = (lo + hi) / 2;
            std::size_t at = 16 + 12 * static_cast<std::size_t>(mid);
            if (U32(s, at + 4) < code)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo >= groups)
            return 0;
        std::size_t at = 16 + 12 * static_cast<std::size_t>(lo);
        std::uint32_t start = U32(s, at);
        if (code < start)
            return 0;
        std::uint32_t glyph = U32(s, at + 8) + (code - start);
        // Glyph numbers are 16-bit throughout, so a larger one counts as missing instead of being
        // truncated to a wrong glyph.
        return glyph <= 0xFFFF ? static_cast<std::uint16_t>(glyph) : 0;
    }
    // An absent subtable has format -1 and ends here, so Glyph and SymbolGlyph need no check
    // beforehand.
    default:
        return 0;
    }
}

void Cmap::ForEachUnicode(const std::function<void(std::uint32_t, std::uint16_t)>& visit) const {
    Bytes s = unicode_.data;
    switch (unicode_.format) {
    case 0:
    case 6:
        // Tries each 16-bit code, as Lookup returns 0 outside the subtable's range.
        for (std::uint32_t c = 0; c < 0x10000; ++c)
            if (std::uint16_t g = Lookup(unicode_, c))
                visit(c, g);
        break;
    case 4: {
        std::size_t segs = U16(s, 6) / 2;
        for (std::size_t i = 0; i < segs; ++i) {
            std::uint32_t start = U16(s, 16 + 2 * segs + 2 * i), end = U16(s, 14 + 2 * i);
            // 0xFFFF is left out: it is a noncharacter that the closing segment of the format uses
            // as its end code.
            for (std::uint32_t c = start; c <= end && c < 0xFFFF; ++c)
                if (std::uint16_t g = Lookup(unicode_, c))
                    visit(c, g);
        }
        break;
    }
    case 12: {
        std::uint32_t groups = std::min<std::uint32_t>(U32(s, 12), static_cast<std::uint32_t>((s.size() - 16) / 12));
        for (std::uint32_t i = 0; i < groups; ++i) {
            std::size_t at = 16 + 12 * static_cast<std::size_t>(i);
            // Capping the end at the last Unicode code point also guarantees that the loop ends;
            // with 0xFFFFFFFF, c <= end would hold forever.
            std::uint32_t start = U32(s, at), end = std::min<std::uint32_t>(U32(s, at + 4), 0x10FFFF);
            for (std::uint32_t c = start; c <= end; ++c) {
                std::uint32_t g = U32(s, at + 8) + (c - start);
                if (g && g <= 0xFFFF)
                    visit(c, static_cast<std::uint16_t>(g));
            }
        }
        break;
    }
    default:
        break;
    }
}

Bytes HdmxRow(Bytes b, int ppem, int numGlyphs) {
    int records = S16(b, 2);
    std::size_t size = U32(b, 4);
    // A record holds the size, the maximum width, then one byte per glyph, possibly padded. For 3
    // glyphs it needs at least 5 bytes.
    if (size < 2 + static_cast<std::size_t>(numGlyphs))
        return {};
    for (int i = 0; i < records; ++i) {
        std::size_t at = 8 + size * static_cast<std::size_t>(i);
        if (at + size > b.size())
            break;
        // The size is stored in one byte, so a ppem above 255 finds no row.
        if (b[at] == ppem)
            return b.subspan(at + 2, numGlyphs);
    }
    return {};
}

// Microsoft kern tables start with a 16-bit version 0, Apple's with the 32-bit 1.0; their
// subtable headers differ in size and in where the format and the direction bits are.
std::vector<KernPair> ReadKern(Bytes b) {
    std::vector<KernPair> pairs;
    std::uint32_t version = U32(b, 0);
    bool apple = version == 0x00010000;
    std::size_t at = apple ? 8 : 4;
    std::uint32_t tables = apple ? U32(b, 4) : U16(b, 2);
    for (std::uint32_t t = 0; t < tables && at < b.size(); ++t) {
        std::size_t length, header;
        int format;
        bool horizontal;
        if (apple) {
            length = U32(b, at);
            std::uint16_t coverage = U16(b, at + 4);
            format = coverage & 0xFF;
            horizontal = (coverage & 0xE000) == 0;  // not vertical, cross-stream or variation
            header = 8;
        } else {
            length = U16(b, at + 2);
            std::uint16_t coverage = U16(b, at + 4);
            format = coverage >> 8;
            horizontal = (coverage & 0x07) == 0x01;  // horizontal, not minimum, not cross-stream
            header = 6;
        }
        // Keeps length - header from wrapping and guarantees that at moves forward, so a zero
        // length cannot stall the loop.
        if (length < header)
            break;
        if (format == 0 && horizontal) {
            Bytes sub = Slice(b, at + header, length - header);
            int n = U16(sub, 0);
            for (int i = 0; i < n; ++i) {
                // Pairs follow the count and three search fields, 8 bytes in total. A 20-byte sub
                // holds 2 pairs, whatever larger count it states.
                std::size_t p = 8 + 6 * static_cast<std::size_t>(i);
                if (p + 6 > sub.size())
                    break;
                pairs.push_back({U16(sub, p), U16(sub, p + 2), S16(sub, p + 4)});
            }
        }
        // A Microsoft subtable's 16-bit length overflows for very large tables; such a table
        // is the last one in practice, so stop rather than walk into its data.
        at += length;
    }
    // The sort must be stable: equal pairs stay in file order, so unique keeps the first. Of (5,
    // 7, -40) and a later (5, 7, -10), -40 remains.
    std::stable_sort(pairs.begin(), pairs.end(), [](const KernPair& a, const KernPair& b) {
        return a.left != b.left ? a.left < b.left : a.right < b.right;
    });
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const KernPair& a, const KernPair& b) { return a.left == b.left && a.right == b.right; }),
                pairs.end());
    return pairs;
}

bool ReadGlyphBox(Bytes glyf, Bytes loca, int indexToLocFormat, int glyph, GlyphBox& box) {
    std::size_t start, end;
    if (indexToLocFormat == 0) {
        // The short format stores half the offset: entries 50 and 60 mean bytes 100 to 120.
        start = 2u * U16(loca, 2 * static_cast<std::size_t>(glyph));
        end = 2u * U16(loca, 2 * static_cast<std::size_t>(glyph) + 2);
        // The glyph's entry and the one after it must both exist; the reads above gave 0 if not,
        // which alone would not tell a short table from a real 0.
        if (2 * static_cast<std::size_t>(glyph) + 4 > loca.size())
            return false;
    } else {
        start = U32(loca, 4 * static_cast<std::size_t>(glyph));
        end = U32(loca, 4 * static_cast<std::size_t>(glyph) + 4);
        if (4 * static_cast<std::size_t>(glyph) + 8 > loca.size())
            return false;
    }
    // Equal offsets mark a glyph without an outline, such as a space. An outline starts with a
    // 10-byte header, the contour count and then the four bounds. On failure box is left
    // untouched.
    if (end <= start || end - start < 10 || end > glyf.size())
        return false;
    box.xMin = S16(glyf, start + 2);
    box.yMin = S16(glyf, start + 4);
    box.xMax = S16(glyf, start + 6);
    box.yMax = S16(glyf, start + 8);
    return true;
}

}  // namespace platform::fonts
