#include "platform/print/PdfWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <list>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/fonts/FaceData.h"
#include "platform/print/FontSubset.h"

namespace platform::print {

namespace {

using fonts::FaceData;

// Numbers are written often (every glyph position, every path point): integers through
// to_chars, others as fixed point with up to three decimals and no trailing zeros.
void PutInt(std::string& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void PutNum(std::string& out, double v) {
    if (!std::isfinite(v))
        v = 0;
    v = std::clamp(v, -1e12, 1e12);
    long long scaled = std::llround(v * 1000);
    if (scaled < 0) {
        out += '-';
        scaled = -scaled;
    }
    PutInt(out, scaled / 1000);
    int frac = static_cast<int>(scaled % 1000);
    if (frac == 0)
        return;
    char digits[4] = {'.', static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                      static_cast<char>('0' + frac % 10)};
    int n = 4;
    while (digits[n - 1] == '0')
        --n;
    out.append(digits, static_cast<std::size_t>(n));
}

// A number written with about six significant digits (a text matrix, whose small errors grow
// along a line); v becomes the value written.
void PutFine(std::string& out, double& v) {
    if (!std::isfinite(v) || std::abs(v) < 1e-9)
        v = 0;
    v = std::clamp(v, -1e12, 1e12);
    const int decimals = v == 0 ? 0 : std::clamp(5 - static_cast<int>(std::floor(std::log10(std::abs(v)))), 0, 12);
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (std::memchr(buf, '.', static_cast<std::size_t>(n))) {
        while (buf[n - 1] == '0')
            --n;
        if (buf[n - 1] == '.')
            --n;
    }
    buf[n] = '\0';
    v = std::strtod(buf, nullptr);
    if (n == 2 && buf[0] == '-' && buf[1] == '0')
        n = 1, buf[0] = '0';
    out.append(buf, static_cast<std::size_t>(n));
    out += ' ';
}

// Numbers followed by a space.
void Nums(std::string& out, std::initializer_list<double> values) {
    for (double v : values) {
        PutNum(out, v);
        out += ' ';
    }
}

// zlib streams kept for the writer's life, one a compression level: setting a stream up takes
// hundreds of kilobytes of fresh memory, more than compressing a page's content costs. A reset
// stream packs exactly as a new one does.
class Deflater {
public:
    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        for (auto& [level, stream] : streams_)
            deflateEnd(&stream);
    }

    // The data packed at the level; empty when zlib fails.
    std::string Pack(const std::string& data, int level) {
        z_stream* stream = StreamOf(level);
        if (!stream || data.size() > std::numeric_limits<uInt>::max() / 2)
            return {};
        std::string out(compressBound(static_cast<uLong>(data.size())), '\0');
        stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream->avail_in = static_cast<uInt>(data.size());
        stream->next_out = reinterpret_cast<Bytef*>(out.data());
        stream->avail_out = static_cast<uInt>(out.size());
        const int result = deflate(stream, Z_FINISH);
        const uLong written = stream->total_out;
        deflateReset(stream);
        if (result != Z_STREAM_END)
            return {};
        out.resize(written);
        return out;
    }

private:
    z_stream* StreamOf(int level) {
        for (auto& [own, stream] : streams_)
            if (own == level)
                return &stream;
        streams_.emplace_back(level, z_stream{});
        z_stream& stream = streams_.back().second;
        if (deflateInit(&stream, level) != Z_OK) {
            streams_.pop_back();
            return nullptr;
        }
        return &stream;
    }

    std::list<std::pair<int, z_stream>> streams_;
};

std::uint64_t Fnv(const void* data, std::size_t size, std::uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

void PutHex16(std::string& out, std::uint32_t v) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(v >> shift) & 0xF];
}

void PutHex8(std::string& out, std::uint32_t v) {
    static const char kHex[] = "0123456789ABCDEF";
    out += kHex[(v >> 4) & 0xF];
    out += kHex[v & 0xF];
}

// UTF-16 code units as a hex string body (big-endian).
void PutUtf16Hex(std::string& out, std::u16string_view text) {
    for (char16_t c : text)
        PutHex16(out, c);
}

// A PDF name's characters: letters, digits and a few marks; the rest dropped.
std::string NameChars(const std::u16string& name) {
    std::string out;
    for (char16_t c : name)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_')
            out += static_cast<char>(c);
    return out;
}

constexpr double kObliqueShear = 0.2;  // the slant of a face made italic
constexpr double kEmboldenEms = 1.0 / 24;  // the outline's growth of a face made bold

// A face as the document embeds it: a CID-keyed TrueType font, a subset of the face's own or
// one remade from its other outlines (CFF). Glyph codes (CIDs) are given out in the order
// glyphs are first drawn, one per glyph and the characters it stands for: a glyph drawn for two
// different texts (a space that carries an emoji's characters) gets two codes.
struct Font {
    std::shared_ptr<const FaceData> face;
    int index = 0;
    bool trueType = false;  // the face has TrueType outlines
    double unitsToThousandths = 1;
    int object = 0;  // the Type 0 font
    std::vector<std::uint16_t> codeOfGlyph;
    std::vector<std::uint16_t> glyphOfCode{0};
    std::vector<std::u16string> textOfCode{u""};
    std::vector<char32_t> charOfCode{0};  // the one character a code reads as, else 0
    std::vector<double> widthOfCode{0};
    std::map<std::pair<std::uint16_t, std::u16string>, std::uint16_t> otherTexts;
    bool reverseRead = false;
    std::vector<char32_t> charOfGlyph;  // from the face's map, for glyphs drawn without text

    // The character the face's map gives the glyph (the first one), 0 when none does.
    char32_t CharOf(std::uint16_t glyph) {
        if (!reverseRead) {
            reverseRead = true;
            charOfGlyph.assign(static_cast<std::size_t>(face->NumGlyphs()), 0);
            face->CharMap().ForEachUnicode([&](std::uint32_t code, std::uint16_t g) {
                if (g < charOfGlyph.size() && charOfGlyph[g] == 0)
                    charOfGlyph[g] = code;
            });
        }
        return glyph < charOfGlyph.size() ? charOfGlyph[glyph] : 0;
    }

    // The code of a glyph read as one character: most glyphs of a page, so their codes are
    // found without making the text.
    std::uint16_t CodeOf(std::uint16_t glyph, char32_t c) {
        const std::uint16_t code = glyph < codeOfGlyph.size() ? codeOfGlyph[glyph] : 0;
        if (code != 0 && charOfCode[code] == c)
            return code;
        char16_t units[2];
        std::size_t n = 1;
        if (c < 0x10000) {
            units[0] = static_cast<char16_t>(c);
        } else {
            units[0] = static_cast<char16_t>(0xD7C0 + (c >> 10));
            units[1] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
            n = 2;
        }
        return CodeOf(glyph, std::u16string_view(units, n));
    }

    std::uint16_t CodeOf(std::uint16_t glyph, std::u16string_view text) {
        if (glyph >= codeOfGlyph.size())
            glyph = 0;
        std::uint16_t code = codeOfGlyph[glyph];
        if (code != 0) {
            if (textOfCode[code] == text)
                return code;
            auto found = otherTexts.find({glyph, std::u16string(text)});
            if (found != otherTexts.end())
                return found->second;
        }
        if (glyphOfCode.size() >= 0xFFFF)
            return code;
        const auto added = static_cast<std::uint16_t>(glyphOfCode.size());
        glyphOfCode.push_back(glyph);
        textOfCode.emplace_back(text);
        char32_t one = 0;
        if (text.size() == 1 && (text[0] < 0xD800 || text[0] > 0xDFFF))
            one = text[0];
        else if (text.size() == 2 && text[0] >= 0xD800 && text[0] < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
            one = 0x10000 + ((text[0] - 0xD800) << 10) + (text[1] - 0xDC00);
        charOfCode.push_back(one);
        widthOfCode.push_back(std::round(face->AdvanceUnits(glyph) * unitsToThousandths * 1000) / 1000);
        if (code == 0)
            codeOfGlyph[glyph] = added;
        else
            otherTexts.emplace(std::make_pair(glyph, std::u16string(text)), added);
        return added;
    }
};

// What the graphics state holds of ours, saved and restored with q and Q.
struct GState {
    int fillKind = 0;  // 0 black (the initial colour), 1 a colour, 2 a pattern
    std::uint32_t fillValue = 0;
    int strokeKind = 0;
    std::uint32_t strokeValue = 0;
    double lineWidth = 1;
    int cap = 0;
    bool dashed = false;
    std::string dash;
    int font = -1;  // the index of the text font
    double fontSize = 0;
    int render = 0;      // text rendering mode
    // The bounds of the clip in device pixels, once narrowed: text wholly outside is not written,
    // so that text a cell or frame hides is not read or found in the file.
    bool clipped = false;
    double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
};

}  // namespace

struct PdfWriter::Impl : PageCanvas {
    Output output;
    std::string out;  // written, not yet given to output
    std::size_t given = 0;
    bool failed = false;
    std::vector<std::size_t> offsets{0};  // by object number; 0 not yet written
    std::u16string title;

    int catalogObject = 0, pagesObject = 0, resourcesObject = 0;
    std::vector<int> pageObjects;
    std::vector<std::unique_ptr<Font>> fonts;
    std::unordered_map<const FaceData*, Font*> fontOfFace;
    std::string xobjectNames, patternNames;  // resource entries of images and patterns
    std::unordered_map<std::uint64_t, int> imageByHash, patternByHash;
    std::map<std::pair<const FaceData*, unsigned long>, std::tuple<int, int, int, int, int, int>> colourGlyphs;
    std::vector<std::shared_ptr<const FaceData>> colourFaces;  // kept while their glyphs are cached
    FT_Library freeType = nullptr;
    Deflater deflater;
    // The text matrix the last glyph run asked for, as written and as the values written.
    struct {
        bool valid = false;
        std::array<double, 4> asked{}, written{};
        std::string text;
    } lastMatrix;

    // The open page.
    bool pageOpen = false;
    PdfPageGeometry geometry;
    std::string content;
    std::string path;  // the path being built: painted or clipped by the next operator
    GState state;
    std::vector<GState> saved;
    int sourceKind = 0;  // what the next fill or stroke paints with, as GState's kinds
    std::uint32_t sourceValue = 0;

    ~Impl() override {
        if (freeType)
            FT_Done_FreeType(freeType);
    }

    // ---- the file

    int NewObject() {
        offsets.push_back(0);
        return static_cast<int>(offsets.size() - 1);
    }

    void Give() {
        if (!failed && !out.empty() && !output(out.data(), out.size()))
            failed = true;
        given += out.size();
        out.clear();
    }

    void BeginObject(int object) {
        offsets[static_cast<std::size_t>(object)] = given + out.size();
        PutInt(out, object);
        out += " 0 obj\n";
    }

    void EndObject() {
        out += "\nendobj\n";
        if (out.size() >= (1u << 16))
            Give();
    }

    // A stream object: dictionary entries (without the brackets), then the data as it stands.
    void StreamObject(int object, const std::string& entries, const std::string& data) {
        BeginObject(object);
        out += "<< ";
        out += entries;
        out += " /Length ";
        PutInt(out, static_cast<long long>(data.size()));
        out += " >>\nstream\n";
        out += data;
        out += "\nendstream";
        EndObject();
    }

    void CompressedObject(int object, std::string entries, const std::string& data, int level) {
        std::string packed = deflater.Pack(data, level);
        if (packed.empty() && !data.empty()) {
            StreamObject(object, entries, data);
            return;
        }
        entries += " /Filter /FlateDecode";
        StreamObject(object, entries, packed);
    }

    int Ref(std::string& to, int object) {
        PutInt(to, object);
        to += " 0 R";
        return object;
    }

    // ---- pages

    PageCanvas* BeginPage(const PdfPageGeometry& g) {
        if (catalogObject == 0) {
            out += "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
            catalogObject = NewObject();
            pagesObject = NewObject();
            resourcesObject = NewObject();
        }
        geometry = g;
        pageOpen = true;
        content.clear();
        path.clear();
        state = GState();
        saved.clear();
        sourceKind = 1;
        sourceValue = 0;
        // Device pixels (y down) onto the sheet's points, clipped to the printable area.
        const double sx = 72.0 / g.dpiX, sy = 72.0 / g.dpiY;
        Nums(content, {sx, 0, 0, -sy, g.offsetX * sx, g.sheetHeight - g.offsetY * sy});
        content += "cm\n0 0 ";
        Nums(content, {g.width, g.height});
        content += "re W n\n";
        return this;
    }

    bool EndPage() {
        if (!pageOpen)
            return !failed;
        pageOpen = false;
        while (!saved.empty())
            Restore();
        const int page = NewObject(), contents = NewObject();
        pageObjects.push_back(page);
        BeginObject(page);
        out += "<< /Type /Page /Parent ";
        Ref(out, pagesObject);
        out += " /MediaBox [0 0 ";
        Nums(out, {geometry.sheetWidth, geometry.sheetHeight});
        out += "] /Resources ";
        Ref(out, resourcesObject);
        out += " /Contents ";
        Ref(out, contents);
        out += " >>";
        EndObject();
        CompressedObject(contents, "", content, 1);
        content.clear();
        Give();
        return !failed;
    }

    bool Finish() {
        if (pageOpen)
            EndPage();
        if (catalogObject == 0) {
            // A document without pages still gets its one empty page.
            BeginPage(PdfPageGeometry());
            EndPage();
        }
        for (auto& font : fonts)
            WriteFont(*font);

        BeginObject(resourcesObject);
        out += "<< /ProcSet [/PDF /Text /ImageB /ImageC /ImageI]";
        if (!fonts.empty()) {
            out += " /Font <<";
            for (auto& font : fonts) {
                out += " /F";
                PutInt(out, font->index);
                out += ' ';
                Ref(out, font->object);
            }
            out += " >>";
        }
        if (!xobjectNames.empty())
            out += " /XObject <<" + xobjectNames + " >>";
        if (!patternNames.empty())
            out += " /Pattern <<" + patternNames + " >>";
        out += " >>";
        EndObject();

        BeginObject(pagesObject);
        out += "<< /Type /Pages /Kids [";
        for (int page : pageObjects) {
            Ref(out, page);
            out += ' ';
        }
        out += "] /Count ";
        PutInt(out, static_cast<long long>(pageObjects.size()));
        out += " >>";
        EndObject();

        BeginObject(catalogObject);
        out += "<< /Type /Catalog /Pages ";
        Ref(out, pagesObject);
        out += " >>";
        EndObject();

        const int info = NewObject();
        BeginObject(info);
        out += "<< /Creator (Quillora) /Producer (Quillora)";
        if (!title.empty()) {
            out += " /Title <FEFF";
            PutUtf16Hex(out, title);
            out += '>';
        }
        char date[32];
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &utc);
        out += " /CreationDate (";
        out += date;
        out += ") >>";
        EndObject();

        const std::size_t xref = given + out.size();
        out += "xref\n0 ";
        PutInt(out, static_cast<long long>(offsets.size()));
        out += "\n0000000000 65535 f \n";
        for (std::size_t i = 1; i < offsets.size(); ++i) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
            out += line;
        }
        std::uint64_t id = Fnv(date, std::strlen(date), Fnv(title.data(), title.size() * 2));
        id = Fnv(&xref, sizeof xref, id);
        std::string idHex;
        for (int i = 0; i < 8; ++i)
            PutHex8(idHex, static_cast<std::uint32_t>(id >> (8 * i)));
        idHex += idHex;
        out += "trailer\n<< /Size ";
        PutInt(out, static_cast<long long>(offsets.size()));
        out += " /Root ";
        Ref(out, catalogObject);
        out += " /Info ";
        Ref(out, info);
        out += " /ID [<" + idHex + "> <" + idHex + ">] >>\nstartxref\n";
        PutInt(out, static_cast<long long>(xref));
        out += "\n%%EOF\n";
        Give();
        return !failed;
    }

    // ---- fonts

    Font& FontOf(const std::shared_ptr<const FaceData>& face) {
        auto found = fontOfFace.find(face.get());
        if (found != fontOfFace.end())
            return *found->second;
        auto font = std::make_unique<Font>();
        font->face = face;
        font->index = static_cast<int>(fonts.size()) + 1;
        font->trueType = face->Sfnt().Has(fonts::Tag("glyf")) && face->Sfnt().Has(fonts::Tag("loca"));
        font->unitsToThousandths = face->UnitsPerEm() > 0 ? 1000.0 / face->UnitsPerEm() : 1;
        font->codeOfGlyph.assign(static_cast<std::size_t>(std::max(1, face->NumGlyphs())), 0);
        font->object = NewObject();
        Font& made = *font;
        fontOfFace.emplace(face.get(), font.get());
        fonts.push_back(std::move(font));
        return made;
    }

    // Six capital letters that set a subset's name apart from the whole font's.
    static std::string SubsetTag(const Font& font) {
        std::uint64_t h = Fnv(&font.index, sizeof font.index, Fnv(font.face.get(), sizeof(void*)));
        std::string tag;
        for (int i = 0; i < 6; ++i, h /= 26)
            tag += static_cast<char>('A' + h % 26);
        return tag + "+";
    }

    // The tag marks an embedded subset only: a font without a file is looked up by its bare name.
    std::string BaseName(const Font& font, bool embedded) const {
        std::string name = NameChars(fonts::ReadName(font.face->Sfnt().Table(fonts::Tag("name")), 6));
        if (name.empty())
            name = NameChars(fonts::ReadName(font.face->Sfnt().Table(fonts::Tag("name")), 4));
        if (name.empty())
            name = "Font" + std::to_string(font.index);
        return embedded ? SubsetTag(font) + name : name;
    }

    // The ToUnicode map of a font's codes.
    void WriteToUnicode(int object, const Font& font) {
        std::string cmap =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n";
        cmap += "<0000> <FFFF>\nendcodespacerange\n";
        std::vector<std::size_t> mapped;
        for (std::size_t code = 0; code < font.textOfCode.size(); ++code)
            if (!font.textOfCode[code].empty())
                mapped.push_back(code);
        for (std::size_t at = 0; at < mapped.size(); at += 100) {
            const std::size_t n = std::min<std::size_t>(100, mapped.size() - at);
            PutInt(cmap, static_cast<long long>(n));
            cmap += " beginbfchar\n";
            for (std::size_t k = at; k < at + n; ++k) {
                cmap += '<';
                PutHex16(cmap, static_cast<std::uint32_t>(mapped[k]));
                cmap += "> <";
                PutUtf16Hex(cmap, font.textOfCode[mapped[k]]);
                cmap += ">\n";
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        CompressedObject(object, "", cmap, 6);
    }

    void FontDescriptor(std::string& to, const Font& font, const std::string& name) {
        const FaceData& face = *font.face;
        const double k = font.unitsToThousandths;
        to += "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [";
        Nums(to, {face.Head().xMin * k, face.Head().yMin * k, face.Head().xMax * k, face.Head().yMax * k});
        // Whole numbers: readers place words' boxes by them, and text extraction groups lines by
        // those boxes (as it did with the PDFs made before this writer).
        to += "] /ItalicAngle 0 /Ascent ";
        PutInt(to, std::lround(face.Hhea().ascender * k));
        to += " /Descent ";
        PutInt(to, std::lround(face.Hhea().descender * k));
        to += " /CapHeight ";
        PutInt(to, std::lround(face.Hhea().ascender * k));
        to += " /StemV 80";
    }

    void WriteFont(const Font& font) {
        // The font file numbers the glyphs drawn in the order of their first codes.
        std::vector<std::uint16_t> glyphOfCode = font.glyphOfCode;
        std::vector<std::uint16_t> glyphs{0};
        std::unordered_map<std::uint16_t, std::uint16_t> newGlyph{{0, 0}};
        for (std::uint16_t& glyph : glyphOfCode) {
            auto [at, added] = newGlyph.emplace(glyph, static_cast<std::uint16_t>(glyphs.size()));
            if (added)
                glyphs.push_back(glyph);
            glyph = at->second;
        }
        // A face whose tables defeat the subsetter is remade from the outlines FreeType reads;
        // failing that the font goes without a file and the reader finds one by its name.
        std::string file;
        if (font.trueType)
            file = SubsetTrueType(font.face->Sfnt(), glyphs);
        if (file.empty()) {
            if (FT_Face outlines = OpenOutlines(font)) {
                file = TrueTypeFromOutlines(font.face->Sfnt(), outlines, glyphs);
                FT_Done_Face(outlines);
            }
        }

        const std::string name = BaseName(font, !file.empty());
        const int cidFont = NewObject(), descriptor = NewObject(), fontFile = NewObject(), toUnicode = NewObject(),
                  cidToGid = NewObject();
        BeginObject(font.object);
        out += "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [";
        Ref(out, cidFont);
        out += "] /ToUnicode ";
        Ref(out, toUnicode);
        out += " >>";
        EndObject();

        BeginObject(cidFont);
        out += "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
        Ref(out, descriptor);
        out += " /CIDToGIDMap ";
        Ref(out, cidToGid);
        out += " /W [1 [";
        for (std::size_t code = 1; code < font.widthOfCode.size(); ++code) {
            PutNum(out, font.widthOfCode[code]);
            out += ' ';
        }
        out += "]] >>";
        EndObject();

        BeginObject(descriptor);
        FontDescriptor(out, font, name);
        if (!file.empty()) {
            out += " /FontFile2 ";
            Ref(out, fontFile);
        }
        out += " >>";
        EndObject();

        if (!file.empty()) {
            CompressedObject(fontFile, "/Length1 " + std::to_string(file.size()), file, 6);
        } else {
            BeginObject(fontFile);
            out += "null";
            EndObject();
        }
        WriteToUnicode(toUnicode, font);

        // Without a file of our own the reader draws the face's own glyph numbers.
        std::string map;
        for (std::uint16_t glyph : file.empty() ? font.glyphOfCode : glyphOfCode) {
            map += static_cast<char>(glyph >> 8);
            map += static_cast<char>(glyph & 0xFF);
        }
        CompressedObject(cidToGid, "", map, 6);
    }

    FT_Face OpenOutlines(const Font& font) {
        if (!freeType && FT_Init_FreeType(&freeType) != 0)
            return nullptr;
        const fonts::Bytes file = font.face->Sfnt().File();
        FT_Face ft = nullptr;
        if (FT_New_Memory_Face(freeType, file.data(), static_cast<FT_Long>(file.size()), font.face->Source().index, &ft) != 0)
            return nullptr;
        return ft;
    }

    // ---- images and patterns

    // An image XObject of the pixels (premultiplied 0xAARRGGBB when alpha), written once per
    // distinct picture; its object number.
    int ImageObject(const std::uint32_t* pixels, int width, int height, int strideWords, bool alpha, bool smooth) {
        std::string rgb, mask;
        rgb.reserve(static_cast<std::size_t>(width) * height * 3);
        bool translucent = false;
        for (int y = 0; y < height; ++y) {
            const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * strideWords;
            for (int x = 0; x < width; ++x) {
                std::uint32_t p = row[x];
                unsigned a = alpha ? p >> 24 : 255;
                unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                if (a != 255) {
                    translucent = true;
                    if (a != 0) {
                        r = std::min(255u, (r * 255 + a / 2) / a);
                        g = std::min(255u, (g * 255 + a / 2) / a);
                        b = std::min(255u, (b * 255 + a / 2) / a);
                    }
                }
                rgb += static_cast<char>(r);
                rgb += static_cast<char>(g);
                rgb += static_cast<char>(b);
                if (alpha)
                    mask += static_cast<char>(a);
            }
        }
        std::uint64_t key = Fnv(rgb.data(), rgb.size());
        if (translucent)
            key = Fnv(mask.data(), mask.size(), key);
        const int dims[3] = {width, height, smooth ? 1 : 0};
        key = Fnv(dims, sizeof dims, key);
        if (auto found = imageByHash.find(key); found != imageByHash.end())
            return found->second;
        const int object = NewObject();
        std::string entries = "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                              std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
        if (smooth)
            entries += " /Interpolate true";
        if (translucent) {
            const int smask = NewObject();
            entries += " /SMask " + std::to_string(smask) + " 0 R";
            CompressedObject(smask,
                             "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                 std::to_string(height) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                             mask, 1);
        }
        CompressedObject(object, entries, rgb, 1);
        imageByHash.emplace(key, object);
        xobjectNames += " /I" + std::to_string(object) + " " + std::to_string(object) + " 0 R";
        return object;
    }

    void DrawImageObject(int object, double x, double y, double w, double h) {
        content += "q ";
        Nums(content, {w, 0, 0, -h, x, y + h});
        content += "cm /I";
        PutInt(content, object);
        content += " Do Q\n";
    }

    // ---- the page canvas

    void Save() override {
        FlushPathAway();
        saved.push_back(state);
        content += "q\n";
    }

    void Restore() override {
        FlushPathAway();
        if (saved.empty())
            return;
        state = saved.back();
        saved.pop_back();
        content += "Q\n";
    }

    // A path left unpainted is dropped (as a new path would).
    void FlushPathAway() { path.clear(); }

    void ClipToRects(std::span<const RECT> rects) override {
        path.clear();
        for (const RECT& r : rects) {
            Nums(content, {static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right - r.left),
                           static_cast<double>(r.bottom - r.top)});
            content += "re\n";
        }
        if (rects.empty())
            content += "0 0 0 0 re\n";
        content += "W n\n";
        double left = 0, top = 0, right = 0, bottom = 0;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const RECT& r = rects[i];
            left = i ? std::min(left, double(r.left)) : r.left;
            top = i ? std::min(top, double(r.top)) : r.top;
            right = i ? std::max(right, double(r.right)) : r.right;
            bottom = i ? std::max(bottom, double(r.bottom)) : r.bottom;
        }
        if (state.clipped) {
            left = std::max(left, state.clipLeft);
            top = std::max(top, state.clipTop);
            right = std::min(right, state.clipRight);
            bottom = std::min(bottom, state.clipBottom);
        }
        state.clipped = true;
        state.clipLeft = left, state.clipTop = top, state.clipRight = right, state.clipBottom = bottom;
    }

    // Whether the run's glyphs lie wholly outside the clip: first by the face's box, then, for a
    // glyph that box puts across the clip's edge, by the glyph's own (with room for a slant or a
    // bolder outline).
    bool OutsideClip(const GlyphFace& face, std::span<const CanvasGlyph> glyphs) const {
        if (!state.clipped)
            return false;
        if (state.clipRight <= state.clipLeft || state.clipBottom <= state.clipTop)
            return true;
        const FaceData& data = *face.face;
        const double em = data.UnitsPerEm() > 0 ? data.UnitsPerEm() : 1000;
        struct Box {
            double left, top, right, bottom;
        };
        // A box in font units, widened by ems, as device pixels from the glyph's origin.
        const auto toDevice = [&](double xMin, double yMin, double xMax, double yMax, double slackX, double slackY) {
            const double u0 = xMin / em - slackX, u1 = xMax / em + slackX, v0 = -yMax / em - slackY,
                         v1 = -yMin / em + slackY;
            Box box{0, 0, 0, 0};
            bool first = true;
            for (double u : {u0, u1})
                for (double v : {v0, v1}) {
                    const double x = face.xx * u + face.xy * v, y = face.yx * u + face.yy * v;
                    box = first ? Box{x, y, x, y}
                                : Box{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                                      std::max(box.bottom, y)};
                    first = false;
                }
            return box;
        };
        const auto& head = data.Head();
        const Box faceBox = toDevice(head.xMin, head.yMin, head.xMax, head.yMax, 0.5, 0.1);
        const bool outlines = !data.HasColorGlyphs();
        for (const CanvasGlyph& g : glyphs) {
            const auto meets = [&](const Box& b) {
                return g.x + b.right > state.clipLeft && g.x + b.left < state.clipRight && g.y + b.bottom > state.clipTop &&
                       g.y + b.top < state.clipBottom;
            };
            if (!meets(faceBox))
                continue;
            const bool within = g.x + faceBox.left >= state.clipLeft && g.x + faceBox.right <= state.clipRight &&
                                g.y + faceBox.top >= state.clipTop && g.y + faceBox.bottom <= state.clipBottom;
            if (within || !outlines)
                return false;
            platform::fonts::GlyphBox ink;
            if (!data.GlyphBox(static_cast<int>(g.index), ink))
                continue;  // a blank glyph
            if (meets(toDevice(ink.xMin, ink.yMin, ink.xMax, ink.yMax, 0.25, 0.05)))
                return false;
        }
        return true;
    }

    void SetColour(std::uint32_t rgb) override {
        sourceKind = 1;
        sourceValue = rgb & 0xFFFFFF;
    }

    void SetTiles(const std::uint32_t* cells, int width, int height, double originX, double originY) override {
        if (width <= 0 || height <= 0)
            return;
        // Pattern space is the sheet's own: the pattern carries the device mapping and origin.
        std::vector<std::uint32_t> premultiplied(cells, cells + static_cast<std::size_t>(width) * height);
        for (std::uint32_t& c : premultiplied)
            c = (c >> 24) ? c : 0;
        const int image = ImageObject(premultiplied.data(), width, height, width, true, false);
        const double sx = 72.0 / geometry.dpiX, sy = 72.0 / geometry.dpiY;
        const double matrix[6] = {sx, 0, 0, -sy, (geometry.offsetX + originX) * sx,
                                  geometry.sheetHeight - (geometry.offsetY + originY) * sy};
        std::uint64_t key = Fnv(matrix, sizeof matrix, Fnv(&image, sizeof image));
        int object = 0;
        if (auto found = patternByHash.find(key); found != patternByHash.end()) {
            object = found->second;
        } else {
            object = NewObject();
            std::string entries = "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " +
                                  std::to_string(width) + " " + std::to_string(height) + "] /XStep " +
                                  std::to_string(width) + " /YStep " + std::to_string(height) + " /Matrix [";
            for (double m : matrix) {
                PutNum(entries, m);
                entries += ' ';
            }
            entries += "] /Resources << /XObject << /I" + std::to_string(image) + " " + std::to_string(image) + " 0 R >> >>";
            std::string cell;
            Nums(cell, {static_cast<double>(width), 0, 0, -static_cast<double>(height), 0, static_cast<double>(height)});
            cell += "cm /I" + std::to_string(image) + " Do";
            StreamObject(object, entries, cell);
            patternByHash.emplace(key, object);
            patternNames += " /P" + std::to_string(object) + " " + std::to_string(object) + " 0 R";
        }
        sourceKind = 2;
        sourceValue = static_cast<std::uint32_t>(object);
    }

    void PutColour(std::uint32_t rgb) {
        Nums(content, {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0});
    }

    // Makes the source the colour (or pattern) that fills, or that strokes.
    void ApplySource(bool stroke) {
        int& kind = stroke ? state.strokeKind : state.fillKind;
        std::uint32_t& value = stroke ? state.strokeValue : state.fillValue;
        if (kind == sourceKind && value == sourceValue)
            return;
        if (sourceKind == 2) {
            content += stroke ? "/Pattern CS /P" : "/Pattern cs /P";
            PutInt(content, sourceValue);
            content += stroke ? " SCN\n" : " scn\n";
        } else {
            PutColour(sourceValue);
            content += stroke ? "RG\n" : "rg\n";
        }
        kind = sourceKind;
        value = sourceValue;
    }

    void MoveTo(double x, double y) override {
        Nums(path, {x, y});
        path += "m\n";
    }

    void LineTo(double x, double y) override {
        Nums(path, {x, y});
        path += "l\n";
    }

    void Rectangle(double x, double y, double width, double height) override {
        Nums(path, {x, y, width, height});
        path += "re\n";
    }

    void Ellipse(double x, double y, double width, double height) override {
        // Four Bézier quarters.
        constexpr double kappa = 0.5522847498307936;
        const double rx = width / 2, ry = height / 2, cx = x + rx, cy = y + ry;
        const double kx = rx * kappa, ky = ry * kappa;
        Nums(path, {cx + rx, cy});
        path += "m\n";
        Nums(path, {cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry});
        path += "c\n";
        Nums(path, {cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy});
        path += "c\n";
        Nums(path, {cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry});
        path += "c\n";
        Nums(path, {cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy});
        path += "c\nh\n";
    }

    void ClosePath() override { path += "h\n"; }
    void NewPath() override { path.clear(); }

    void Fill(bool evenOdd, bool keepPath) override {
        if (path.empty())
            return;
        ApplySource(false);
        content += path;
        content += evenOdd ? "f*\n" : "f\n";
        if (!keepPath)
            path.clear();
    }

    void Stroke(double width, std::span<const double> dashes, LineCap cap, bool) override {
        if (path.empty())
            return;
        ApplySource(true);
        if (state.lineWidth != width) {
            PutNum(content, width);
            content += " w\n";
            state.lineWidth = width;
        }
        const int capCode = cap == LineCap::Square ? 2 : 0;
        if (state.cap != capCode) {
            PutInt(content, capCode);
            content += " J\n";
            state.cap = capCode;
        }
        std::string dash;
        for (double d : dashes) {
            PutNum(dash, d);
            dash += ' ';
        }
        if (dash != state.dash) {
            content += '[';
            content += dash;
            content += "] 0 d\n";
            state.dash = dash;
        }
        content += path;
        content += "S\n";
        path.clear();
    }

    void Image(const std::uint32_t* pixels, int width, int height, int strideWords, bool alpha, double x, double y,
               double w, double h, bool smooth) override {
        path.clear();
        if (width <= 0 || height <= 0)
            return;
        DrawImageObject(ImageObject(pixels, width, height, strideWords, alpha, smooth), x, y, w, h);
    }

    // Colour glyphs as pictures, each scaled from its strike to the em; which glyphs had one.
    std::vector<bool> ColourGlyphs(const GlyphFace& face, std::span<const CanvasGlyph> glyphs) {
        const double emX = std::hypot(face.xx, face.yx), emY = std::hypot(face.xy, face.yy);
        std::vector<bool> drawn;
        for (const CanvasGlyph& g : glyphs) {
            const auto key = std::make_pair(face.face.get(), g.index);
            auto found = colourGlyphs.find(key);
            if (found == colourGlyphs.end()) {
                int strike = 0, left = 0, top = 0;
                cairo_surface_t* image = face.face->ColorGlyphImage(static_cast<int>(g.index), strike, left, top);
                int object = 0, w = 0, h = 0;
                if (image) {
                    cairo_surface_flush(image);
                    w = cairo_image_surface_get_width(image);
                    h = cairo_image_surface_get_height(image);
                    object = ImageObject(reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image)), w, h,
                                         cairo_image_surface_get_stride(image) / 4, true, true);
                    cairo_surface_destroy(image);
                }
                if (std::find(colourFaces.begin(), colourFaces.end(), face.face) == colourFaces.end())
                    colourFaces.push_back(face.face);
                found = colourGlyphs.emplace(key, std::make_tuple(object, w, h, std::max(1, strike), left, top)).first;
            }
            const auto [object, w, h, strike, left, top] = found->second;
            drawn.push_back(object != 0);
            if (object == 0)
                continue;
            const double kx = emX / strike, ky = emY / strike;
            DrawImageObject(object, g.x + left * kx, g.y - top * ky, w * kx, h * ky);
        }
        return drawn;
    }

    void PutFontSelection(const Font& font, double size) {
        if (state.font == font.index && state.fontSize == size)
            return;
        content += "/F";
        PutInt(content, font.index);
        content += ' ';
        PutNum(content, size);
        content += " Tf\n";
        state.font = font.index;
        state.fontSize = size;
    }

    static void PutStringByte(std::string& to, unsigned char b) {
        if (b == '(' || b == ')' || b == '\\')
            to += '\\';
        if (b == '\r') {
            to += "\\r";
            return;
        }
        to += static_cast<char>(b);
    }

    void Glyphs(const GlyphFace& face, std::span<const CanvasGlyph> glyphs, std::span<const GlyphCluster> clusters,
                bool exactText) override {
        path.clear();
        if (!face.face || glyphs.empty() || OutsideClip(face, glyphs))
            return;
        // A colour face's glyphs are pictures where it has them; the rest are drawn from their
        // outlines, and the pictured ones carry their characters as invisible text.
        std::vector<bool> pictured;
        if (face.face->HasColorGlyphs()) {
            pictured = ColourGlyphs(face, glyphs);
            if (clusters.empty() && std::find(pictured.begin(), pictured.end(), false) == pictured.end())
                return;
        }
        const double size = std::hypot(face.xy, face.yy);
        if (!(size > 0) || !std::isfinite(size))
            return;
        Font& font = FontOf(face.face);

        // The text matrix: the face's matrix over the size, turned to PDF's upward glyph space,
        // slanted for a face made italic.
        double a = face.xx / size, b = face.yx / size, c = -face.xy / size, d = -face.yy / size;
        if (face.syntheticItalic) {
            c += kObliqueShear * a;
            d += kObliqueShear * b;
        }
        // Glyphs are placed by the inverse of the matrix as written, so no rounding of it
        // drifts them along a long scaled or turned line. Runs in one face and size follow each
        // other: the last matrix written is kept with its text.
        const std::array<double, 4> asked{a, b, c, d};
        if (!lastMatrix.valid || lastMatrix.asked != asked) {
            lastMatrix.text.clear();
            lastMatrix.written = asked;
            for (double& m : lastMatrix.written)
                PutFine(lastMatrix.text, m);
            lastMatrix.asked = asked;
            lastMatrix.valid = true;
        }
        const std::string& matrix = lastMatrix.text;
        a = lastMatrix.written[0];
        b = lastMatrix.written[1];
        c = lastMatrix.written[2];
        d = lastMatrix.written[3];
        const double det = a * d - b * c;
        if (std::abs(det) < 1e-12)
            return;
        const double ia = d / det, ib = -c / det, ic = -b / det, id = a / det;  // text space from device

        ApplySource(false);
        const int render = face.syntheticBold ? 2 : 0;
        if (render == 2) {
            ApplySource(true);
            const double width = size * kEmboldenEms;
            if (state.lineWidth != width) {
                PutNum(content, width);
                content += " w\n";
                state.lineWidth = width;
            }
        }
        content += "BT\n";
        auto putRender = [&](int mode) {
            if (state.render != mode) {
                PutInt(content, mode);
                content += " Tr\n";
                state.render = mode;
            }
        };
        putRender(render);

        // The characters of each glyph: a cluster's all go with its first glyph. A plain run's
        // glyph reads as the character the face maps to it where there is one (a no-break
        // space reads as a space, as readers expect), else as the characters it was drawn for.
        std::size_t clusterAt = 0, clusterLeft = clusters.empty() ? 0 : clusters[0].glyphs;
        std::size_t started = 0;  // the glyphs of the cluster the last glyph started, else 0
        auto nextCluster = [&]() -> std::u16string_view {
            while (clusterLeft == 0 && clusterAt + 1 < clusters.size())
                clusterLeft = clusters[++clusterAt].glyphs;
            if (clusterLeft == 0)
                return {};
            const bool starts = clusterLeft == clusters[clusterAt].glyphs;
            --clusterLeft;
            started = starts ? clusters[clusterAt].glyphs : 0;
            return starts ? clusters[clusterAt].text : std::u16string_view();
        };
        bool first = true;

        const double x0 = glyphs[0].x, y0 = glyphs[0].y;
        double lineU = 0, lineV = 0, pen = 0;
        bool arrayOpen = false, stringOpen = false;
        auto closeString = [&] {
            if (stringOpen)
                content += ')';
            stringOpen = false;
        };
        auto closeArray = [&] {
            closeString();
            if (arrayOpen)
                content += "] TJ\n";
            arrayOpen = false;
        };
        // A cluster of several glyphs (a conjunct, a vowel sign drawn before its consonant) reads
        // as its characters in one piece, marked as the glyphs' actual text.
        std::size_t spanLeft = 0;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            started = 0;
            const auto glyph = static_cast<std::uint16_t>(glyphs[i].index);
            std::u16string_view text = clusters.empty() ? std::u16string_view() : nextCluster();
            const char32_t mapped = !exactText || clusters.empty() ? font.CharOf(glyph) : 0;
            if (exactText && started > 1 && spanLeft == 0) {
                closeArray();
                content += "/Span << /ActualText <FEFF";
                PutUtf16Hex(content, text);
                content += "> >> BDC\n";
                spanLeft = started;
            }
            if (spanLeft > 0)
                text = {};
            const std::uint16_t code = mapped != 0 ? font.CodeOf(glyph, mapped) : font.CodeOf(glyph, text);
            const double dx = glyphs[i].x - x0, dy = glyphs[i].y - y0;
            const double u = ia * dx + ib * dy, v = ic * dx + id * dy;
            if (first) {
                PutFontSelection(font, size);
                content += matrix;
                Nums(content, {x0, y0});
                content += "Tm\n";
                first = false;
            } else if (std::abs(v - lineV) > 0.01) {
                closeArray();
                Nums(content, {u - lineU, v - lineV});
                content += "Td\n";
                lineU = pen = u;
                lineV = v;
            } else {
                const long long adjust = std::llround((pen - u) * 1000 / size);
                if (adjust != 0 && arrayOpen) {
                    closeString();
                    PutInt(content, adjust);
                    pen -= static_cast<double>(adjust) * size / 1000;
                } else if (adjust != 0) {
                    Nums(content, {u - lineU, 0});
                    content += "Td\n";
                    lineU = pen = u;
                }
            }
            const int mode = i < pictured.size() && pictured[i] ? 3 : render;
            if (mode != state.render) {
                closeArray();
                putRender(mode);
            }
            if (!arrayOpen) {
                content += '[';
                arrayOpen = true;
            }
            if (!stringOpen) {
                content += '(';
                stringOpen = true;
            }
            PutStringByte(content, static_cast<unsigned char>(code >> 8));
            PutStringByte(content, static_cast<unsigned char>(code & 0xFF));
            pen += font.widthOfCode[code] * size / 1000;
            if (spanLeft > 0 && --spanLeft == 0) {
                closeArray();
                content += "EMC\n";
            }
        }
        closeArray();
        if (spanLeft > 0)
            content += "EMC\n";
        content += "ET\n";
    }
};

PdfWriter::PdfWriter(Output output) : impl_(std::make_unique<Impl>()) { impl_->output = std::move(output); }

PdfWriter::~PdfWriter() = default;

void PdfWriter::SetTitle(const std::u16string& title) { impl_->title = title; }

PageCanvas* PdfWriter::BeginPage(const PdfPageGeometry& geometry) {
    if (impl_->pageOpen)
        impl_->EndPage();
    return impl_->BeginPage(geometry);
}

bool PdfWriter::EndPage() { return impl_->EndPage(); }

bool PdfWriter::Finish() { return impl_->Finish(); }

bool PdfWriter::Failed() const { return impl_->failed; }

}  // namespace platform::print
