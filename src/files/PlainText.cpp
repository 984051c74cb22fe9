/*
 * Reads and writes documents as plain text and settles the encoding for both. Reading tries byte
 * order marks, then UTF-8 validity, then letter weights of the Windows code pages, may ask the
 * user, and feeds the decoded text paragraph by paragraph through the RTF reader's append
 * functions. The encoding, the kind of line end and whether the text ended with one are kept on
 * the document. Writing turns paragraph codes into text with CR line ends first and replaces those
 * CRs by the chosen line end at output; the sample in the saving question is built by the same
 * conversion.
 */
#include "files/PlainText.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <utility>

#include "files/DocOpen.h"
#include "files/FileFlow.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "files/WriterBuffer.h"
#include "framework/CodePages.h"
#include "framework/CodePoint.h"
#include "model/CompoundFragment.h"
#include "framework/SysUtils.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"

namespace files {

namespace {

// Indexed by encoding code, so the order must stay that of the codes: 0 to 3 are the Unicode
// forms, 4 to 11 the pages 1250 to 1257.
constexpr std::array<const char16_t*, 12> kEncodingNames = {
    u"UTF-8 (without BOM)",
    u"UTF-8 (with BOM)",
    u"Unicode",
    u"Unicode (Big-Endian)",
    u"Windows-1250 (Central European)",
    u"Windows-1251 (Cyrillic)",
    u"Windows-1252 (Western European)",
    u"Windows-1253 (Greek)",
    u"Windows-1254 (Turkish)",
    u"Windows-1255 (Hebrew)",
    u"Windows-1256 (Arabic)",
    u"Windows-1257 (Baltic)",
};

// The first byte each code page's table weighs (codes 4 to 11).
constexpr std::array<int, 8> kThresholds = {65, 129, 65, 162, 65, 224, 193, 65};

using ByteWeights = std::array<std::uint16_t, 256>;

// The weight of every byte of each code page (1250 to 1257) in the guess: letter frequencies of
// the pages' languages, fitted so that each language scores highest on its own page. Made by
// tools/codepages/letter_weights.py; resources/codepages/README.md tells how.
constexpr std::array<ByteWeights, 8> kByteWeights = {{
#include "CodePageWeights.inc"
}};

// The length of a well-formed UTF-8 sequence at data (at most size bytes), its value in
// codePoint; 0 when ill formed, -1 when cut off by the end of the data.
int Utf8Sequence(const std::uint8_t* data, std::size_t size, std::uint32_t& codePoint) {
    const std::uint8_t lead = data[0];
    int length;
    std::uint32_t value;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
    if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
        length = 2;
        value = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        // Reached only when the bytes so far fit: E2 82 with nothing behind gives -1, while E2 41
        // gives 0 at its second byte. Callers treat the two differently when more data may follow.
        if (static_cast<std::size_t>(i) >= size)
            return -1;
        if ((data[i] & 0xC0) != 0x80)
            return 0;
        // Each further byte adds six bits: E2 82 AC goes from 2 to 0x82 and then to 0x20AC, the
        // euro sign.
        value = value << 6 | (data[i] & 0x3Fu);
    }
    // Overlong forms and values beyond U+10FFFF are no characters. Surrogate halves in three
    // bytes stay: older copies of this program wrote characters outside the BMP that way.
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)))
        return 0;
    // Beyond this point the sequence is good; on 0 or -1 codePoint is left untouched, so callers
    // must supply their own replacement.
    codePoint = value;
    return length;
}

// One file and its answer, shared by all reads. An answer for another file replaces it, and a
// cancelled question empties it.
struct LastAnswer {
    std::u16string fileName;
    int encoding = TextEncoding::Undecided;
};
LastAnswer& lastAnswer() {
    static LastAnswer answer;
    return answer;
}

// The kinds of line end met while reading.
namespace LineEndSeen {
// Each kind is its own bit, so that a file with several kinds can be told from one that keeps to a
// single kind.
enum : unsigned { CrLf = 1, Cr = 2, Lf = 4, LfCr = 8 };
}

// Decodes the window one character at a time and appends to the document's current paragraph
// through rc_. The encoding must be settled and a byte order mark skipped before Read is called,
// since a mark left in place would be read as text.
class PlainTextReader {
public:
    PlainTextReader(OpenContext& open, int encoding) : open_(open), rc_(open), encoding_(encoding) {}

    void Read() {
        SetInitialFormatting();
        for (;;) {
            // Unless the data is ending, this leaves at least 32 bytes ahead, so a character of up
            // to four bytes is not cut by the window's edge. A refill moves the unread bytes, so
            // pointers into the window must not be kept across it.
            EnsureReadAhead(open_);
            if (open_.pos >= open_.end)
                break;
            std::uint32_t c = 0;
            if (!NextChar(c))
                break;
            // A NUL character ends the text; whatever follows it is not read.
            if (c == 0)
                break;
            if (c == '\r' || c == '\n') {
                EndLine(c);
                continue;
            }
            // For a code page c is still the raw byte, for the Unicode encodings it is the
            // character's value. Characters with a special code are stored as that code instead of
            // as text.
            if (c <= 255) {
                if (const std::uint8_t code = model::SpecialCharCodeOf(c, false)) {
                    AppendRtfCode(rc_, code);
                    continue;
                }
                // A control character that has no code of its own is dropped.
                if (c < 32)
                    continue;
            }
            AppendChar(c);
        }
    }

    // Answers one kind only if the whole file kept to it. Mixed kinds give CR LF: a file with CR
    // LF and a lone LF has seen_ 1 | 4 = 5, which matches no single case. A file without line ends
    // gives LF.
    std::uint8_t LineEndCode() const {
        switch (seen_) {
        case LineEndSeen::LfCr: return LineEnd::LfCr;
        case LineEndSeen::Cr: return LineEnd::Cr;
        case LineEndSeen::CrLf: return LineEnd::CrLf;
        case 0: case LineEndSeen::Lf: return LineEnd::Lf;
        default: return LineEnd::CrLf;
        }
    }

private:
    bool EightBit() const { return encoding_ >= TextEncoding::FirstCodePage; }

    // AppendChar hands the bytes of a code page on undecoded and names no page with them, so the
    // page shows in the charset of the font chosen here. This must come before the first
    // character. Unicode encodings have page 0 and take the default charset.
    void SetInitialFormatting() {
        const unsigned page = CodePageOfTextEncoding(encoding_);
        const std::int32_t charset = static_cast<std::int32_t>(page ? CharsetOfCodePage(page) : DefaultCharset);
        const std::int32_t font = rc_.chars[model::CharSlot::Font];
        if (model::FontManager) {
            const std::int32_t switched =
                model::FontManager->GetDocFontForCharset(model::FontManager->GetFontKey(font), charset);
            // A negative answer means no font to switch to, and the present one stays.
            if (switched >= 0 && switched != font)
                SetRtfCharAttr(rc_, model::CharSlot::Font, switched);
        }
    }

    // The next character of the encoding; false when the data ends inside one.
    bool NextChar(std::uint32_t& c) {
        // In the code page and UTF-8 error cases the position moves by exactly one byte;
        // AppendChar relies on this when it steps back to the start of a run.
        const std::uint8_t* p = open_.pos;
        const std::size_t ahead = static_cast<std::size_t>(open_.end - p);
        switch (encoding_) {
        case TextEncoding::Utf8:
        case TextEncoding::Utf8Bom: {
            const int length = Utf8Sequence(p, ahead, c);
            if (length > 0) {
                open_.pos += length;
            } else {
                c = 0xFFFD;  // ill formed or cut off at the end of the file: one byte goes
                ++open_.pos;
            }
            return true;
        }
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be:
            if (ahead < 2) {
                open_.pos = open_.end;  // an odd last byte is no character
                return false;
            }
            // Surrogate halves come out as two separate units and are appended one after the
            // other, which gives the same pair that AppendChar makes from a single large code
            // point.
            c = encoding_ == TextEncoding::Utf16Le ? static_cast<std::uint32_t>(p[0] | p[1] << 8)
                                                   : static_cast<std::uint32_t>(p[0] << 8 | p[1]);
            open_.pos += 2;
            return true;
        default:
            c = *p;
            ++open_.pos;
            return true;
        }
    }

    // Looks at the next character without moving past it. When it is a line end, its length in
    // bytes is left in pendingLength_ for EndLine to skip. UTF-8 needs no decoding here because CR
    // and LF are single bytes in it.
    bool NextIsLineEnd(std::uint32_t& c) {
        EnsureReadAhead(open_);
        // Taken after the refill, which may have moved the window's bytes.
        const std::uint8_t* p = open_.pos;
        const std::size_t ahead = static_cast<std::size_t>(open_.end - p);
        if (ahead == 0)
            return false;
        int length = 1;
        if (encoding_ == TextEncoding::Utf16Le || encoding_ == TextEncoding::Utf16Be) {
            if (ahead < 2)
                return false;
            c = encoding_ == TextEncoding::Utf16Le ? static_cast<std::uint32_t>(p[0] | p[1] << 8)
                                                   : static_cast<std::uint32_t>(p[0] << 8 | p[1]);
            length = 2;
        } else {
            c = *p;
        }
        if (c != '\r' && c != '\n')
            return false;
        pendingLength_ = length;
        return true;
    }

    void EndLine(std::uint32_t c) {
        AppendRtfCode(rc_, model::CharCode::ParagraphEnd);
        // The copy is taken before the new paragraph becomes the current one, and passes the
        // paragraph format on to it.
        const model::ParFormat format = rc_.Par();
        rc_.open.paragraph = rc_.doc.AppendParagraph(rc_.story);
        rc_.open.paragraph->format = format;
        // A new paragraph starts from the document's default character format, so each slot that
        // differs, such as a font switched in SetInitialFormatting, needs its tag again at the
        // start of the stream.
        for (int slot = model::CharSlot::Count - 1; slot >= 0; --slot)
            if (rc_.chars[slot] != rc_.doc.defaultCharFormat[slot])
                model::AppendParagraphTag(rc_.open.paragraph->Stream(), slot,
                                          static_cast<std::uint32_t>(rc_.chars[slot]));
        std::uint32_t next = 0;
        // Two different line end characters in a row make one line end, two equal ones make two.
        // In CR CR LF the first CR stands alone and the other two form a pair, so seen_ becomes 2
        // | 1 = 3.
        if (NextIsLineEnd(next) && next != c) {
            open_.pos += pendingLength_;
            seen_ |= c == '\r' ? LineEndSeen::CrLf : LineEndSeen::LfCr;
        } else {
            seen_ |= c == '\r' ? LineEndSeen::Cr : LineEndSeen::Lf;
        }
    }

    void AppendChar(std::uint32_t c) {
        if (EightBit()) {
            --open_.pos;  // the run starts with this character's byte
            // The scan gives 0 when the byte itself is not an ordinary one, such as "{"; at least
            // 1 keeps the reader moving and lets that byte go in by itself.
            const int run = std::max(1, ScanPlainByteRun(open_.pos, open_.Ahead()));
            int length = 0;
            // The run stops before line ends, NUL and the special characters.
            while (length < run && open_.pos[length] >= 32 && !model::SpecialCharCodeOf(open_.pos[length], false))
                ++length;
            length = std::max(length, 1);
            AppendRtfText(rc_, open_.pos, length);
            open_.pos += length;
            (void)c;
            return;
        }
        if (c < 0x80 && (encoding_ == TextEncoding::Utf8 || encoding_ == TextEncoding::Utf8Bom)) {
            // ASCII is its own byte in UTF-8 and in the paragraph: the run up to the next line
            // end, control or non-ASCII byte goes in at once.
            --open_.pos;
            // The first byte is known to be ASCII from c. The run ends at the window's edge at the
            // latest, so a long line goes in as several pieces with refills between them.
            int length = 1;
            while (length < open_.Ahead() && open_.pos[length] >= 32 && open_.pos[length] < 0x80)
                ++length;
            AppendRtfText(rc_, open_.pos, length, true);
            open_.pos += length;
            return;
        }
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits 0x3D give D83D, the lower ten 0x200 give
            // DE00.
            const std::uint32_t v = c - 0x10000;
            AppendRtfWideChar(rc_, static_cast<char16_t>(0xD800 + (v >> 10)));
            AppendRtfWideChar(rc_, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
            return;
        }
        AppendRtfWideChar(rc_, static_cast<char16_t>(c));
    }

    OpenContext& open_;
    RtfReadContext rc_;
    int encoding_;
    unsigned seen_ = 0;
    // Bytes of the line end last found by NextIsLineEnd: 2 in UTF-16, else 1. Meaningful only
    // after it has answered true.
    int pendingLength_ = 1;
};

// Asks for the encoding of a file being read unless the bytes leave no doubt; the answer is
// remembered for the file.
int ConfirmReadEncoding(OpenContext& context, int encoding, bool highBytes) {
    // Memory sources and hidden loads keep what the bytes say.
    if (encoding == TextEncoding::Utf8Bom || (encoding == TextEncoding::Utf8 && !highBytes) ||
        context.fileName.empty() || context.withoutQuestions)
        return encoding;
    // A file read again under the same name takes the earlier answer without a second question,
    // until ForgetLastTextAnswer is called.
    LastAnswer& last = lastAnswer();
    if (!context.fileName.empty() && last.fileName == context.fileName && last.encoding != TextEncoding::Undecided)
        return last.encoding;
    TextConversionRecord record;
    record.mode = 0;
    // The sample is the window itself and not a copy: the bytes buffered so far, from behind any
    // byte order mark.
    record.sample = context.pos;
    record.sampleSize = static_cast<std::size_t>(context.Ahead());
    record.encoding = encoding;
    record.previewFont = context.templateDocument ? context.templateDocument->defaultCharFormat[model::CharSlot::Font]
                                                  : model::DefaultCharFormat()[model::CharSlot::Font];
    // An answer outside the known codes counts as a cancelled question.
    if (GetFileFlow().TextConversionDialog(context.document, record) && record.encoding >= 0 &&
        record.encoding <= TextEncoding::LastCodePage) {
        last.fileName = context.fileName;
        last.encoding = record.encoding;
        return record.encoding;
    }
    last = LastAnswer{};
    // Tells ReadPlainText that the user gave no encoding.
    return TextEncoding::Undecided;
}

}  // namespace

std::u16string TextEncodingName(int code) {
    if (code < 0 || code >= static_cast<int>(kEncodingNames.size()))
        return {};
    return kEncodingNames[static_cast<std::size_t>(code)];
}

// Code 5 gives 1251. The Unicode forms and unknown codes give 0, which callers take as "no code
// page".
unsigned CodePageOfTextEncoding(int code) {
    return code >= TextEncoding::FirstCodePage && code <= TextEncoding::LastCodePage ? static_cast<unsigned>(code + 1246)
                                                                                     : 0u;
}

// A system page outside 1250 to 1257 falls back to 6, which is Windows-1252; 1251 gives 5.
int SystemTextEncoding() {
    return DefaultCodePage >= 1250 && DefaultCodePage <= 1257 ? static_cast<int>(DefaultCodePage) - 1246 : 6;
}

// Tells whether the bytes can be UTF-8. Pure ASCII passes with highBytes false, and that is what
// lets ConfirmReadEncoding skip the question. With atEnd false a character cut off by the end of
// the buffer is accepted, as its rest may still be in the file.
bool IsLooseUtf8(const std::uint8_t* data, std::size_t size, bool atEnd, bool& highBytes) {
    highBytes = false;
    for (std::size_t i = 0; i < size;) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        highBytes = true;
        std::uint32_t value = 0;
        const int length = Utf8Sequence(data + i, size - i, value);
        if (length == 0 || (length < 0 && atEnd))
            return false;
        if (length < 0)
            break;  // the rest of the character is beyond the buffered bytes
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// The average weight of the letters in the data. Bytes from the page's threshold up add their
// weight; those from 65 up to the threshold only count and so pull the average down; bytes below
// 65, such as digits and spaces, are left out. With weights of 40 and 60 and two bytes that only
// count, the score is 100 / 4 = 25.
int ScoreCodePage(int code, const std::uint8_t* data, std::size_t size) {
    if (code < TextEncoding::FirstCodePage || code > TextEncoding::LastCodePage)
        return 0;
    const std::size_t t = static_cast<std::size_t>(code - TextEncoding::FirstCodePage);
    const ByteWeights& weights = kByteWeights[t];
    const int threshold = kThresholds[t];
    std::int64_t sum = 0, count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const int byte = data[i];
        if (byte >= threshold) {
            sum += weights[static_cast<std::size_t>(byte)];
            ++count;
        } else if (byte >= 65) {
            ++count;
        }
    }
    // Data without a byte of 65 or more scores 0 on each page.
    return count ? static_cast<int>(sum / count) : 0;
}

// Picks the page with the highest score, giving ties to the likelier one. Walking down with a
// strict comparison leaves the highest code as best among equals; the two checks after the loop
// then prefer the system's encoding, and after it Windows-1252. Data without letters scores 0
// everywhere and so gets the system's encoding.
int GuessTextCodePage(const std::uint8_t* data, std::size_t size) {
    std::array<int, 12> scores{};
    int best = TextEncoding::LastCodePage;
    for (int code = TextEncoding::LastCodePage; code >= TextEncoding::FirstCodePage; --code) {
        scores[static_cast<std::size_t>(code)] = ScoreCodePage(code, data, size);
        if (scores[static_cast<std::size_t>(code)] > scores[static_cast<std::size_t>(best)])
            best = code;
    }
    const int system = SystemTextEncoding();
    if (scores[static_cast<std::size_t>(best)] == scores[static_cast<std::size_t>(system)])
        return system;
    if (scores[static_cast<std::size_t>(best)] == scores[6])
        return 6;
    return best;
}

// Decodes a complete block of bytes, unlike PlainTextReader, which works through the window. A
// byte order mark is not removed but comes out as U+FEFF, and an unknown code gives an empty text.
std::u16string DecodeText(int code, const std::uint8_t* data, std::size_t size) {
    std::u16string out;
    switch (code) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom:
        for (std::size_t i = 0; i < size;) {
            std::uint32_t value = 0;
            const int length = Utf8Sequence(data + i, size - i, value);
            if (length > 0) {
                AppendCodePoint(out, value);
                i += static_cast<std::size_t>(length);
            } else {
                // One replacement character for each bad byte: a final E2 82 gives two, because 82
                // cannot begin a character either.
                out += u'\uFFFD';
                ++i;
            }
        }
        return out;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
        // An odd last byte is left out, and the form i + 1 < size also holds for an empty block,
        // where size - 1 would wrap around.
        for (std::size_t i = 0; i + 1 < size; i += 2)
            out += static_cast<char16_t>(code == TextEncoding::Utf16Le ? data[i] | data[i + 1] << 8
                                                                       : data[i] << 8 | data[i + 1]);
        return out;
    default:
        if (const unsigned page = CodePageOfTextEncoding(code))
            return AnsiToWideCP(std::string_view(reinterpret_cast<const char*>(data), size), page);
        return out;
    }
}

void ForgetLastTextAnswer() { lastAnswer() = LastAnswer{}; }

// Settles the encoding from the first window alone, then reads the whole source. The order of the
// tests matters: each later one runs only while the encoding is still undecided.
bool ReadPlainText(OpenContext& context) {
    try {
        EnsureReadAhead(context);
        int encoding = TextEncoding::Undecided;
        bool highBytes = false;
        const std::size_t ahead = static_cast<std::size_t>(context.Ahead());
        // Tested before the general UTF-8 check, which the mark would pass as well and then stay
        // in the text as a character.
        if (ahead > 2 && context.pos[0] == 0xEF && context.pos[1] == 0xBB && context.pos[2] == 0xBF) {
            encoding = TextEncoding::Utf8Bom;
            context.pos += 3;
        } else if (IsLooseUtf8(context.pos, ahead, context.endOfFile, highBytes)) {
            encoding = TextEncoding::Utf8;
        }
        // UTF-16 is recognised by its mark alone. FF FE read low byte first is 0xFEFF and means
        // little-endian; FE FF comes out as 0xFFFE and means big-endian. Neither mark can pass the
        // UTF-8 check, so these files do get here.
        if (encoding == TextEncoding::Undecided && ahead >= 2 && ahead % 2 == 0) {
            const unsigned first = static_cast<unsigned>(context.pos[0] | context.pos[1] << 8);
            if (first == 0xFEFF)
                encoding = TextEncoding::Utf16Le;
            else if (first == 0xFFFE)
                encoding = TextEncoding::Utf16Be;
            if (encoding != TextEncoding::Undecided)
                context.pos += 2;
        }
        if (encoding == TextEncoding::Undecided)
            encoding = GuessTextCodePage(context.pos, static_cast<std::size_t>(context.Ahead()));
        encoding = ConfirmReadEncoding(context, encoding, highBytes);
        if (encoding == TextEncoding::Undecided) {
            // Marks the load as ended by the user, so the failure is not reported as an error.
            context.userCancelled = true;
            return false;
        }
        PlainTextReader reader(context, encoding);
        reader.Read();
        // The empty paragraph after a last line end goes with the load; the writer gives the
        // line end back.
        const model::TDoc& doc = context.document;
        // Text "a" with a line end leaves two paragraphs, the second one empty, and sets the flag.
        // An empty file has a single paragraph and does not.
        context.document.textEndsWithLineEnd = doc.ParagraphCount() > 1 && doc.ParLength(doc.ParagraphCount() - 1) == 0;
        context.document.textEncoding = encoding;
        context.document.lineBreaks = reader.LineEndCode();
        return true;
    } catch (...) {
        // Read errors and requests to stop arrive here as exceptions from a refill, and text read
        // before them stays in the document.
        return false;
    }
}

namespace {

// The text of part of a paragraph as a plain-text file holds it, each line end as CR: a whole
// paragraph's list label first (when labels are asked for), a table's cells joined by tabs and
// the row's last cell ending its line.
std::u16string PlainTextOfRun(model::TPar& par, int from, int to, bool rowEndFollows, bool withLabel) {
    const std::u16string& wide = par.WideText();
    to = std::min(to, static_cast<int>(wide.size()));
    std::u16string text;
    // A run that starts or ends inside the paragraph gets no label. Lists that are not numbered
    // show "* " in place of their bullet.
    if (from == 0 && to >= static_cast<int>(wide.size()) && withLabel && par.HasNumberText())
        text = par.IsNumbered() ? model::GetListNumberText(par) : u"* ";
    for (int i = from; i < to; ++i) {
        const char16_t c = wide[static_cast<std::size_t>(i)];
        switch (c) {
        // A note's mark shows a number only a laid-out document knows; the optional hyphen
        // shows only where a line breaks. Neither is text of its own.
        case model::CharCode::NoteNumber:
        case model::CharCode::OptionalHyphen: break;
        case model::CharCode::ParagraphEnd:
        case model::CharCode::SectionBreak:
        case model::CharCode::ColumnBreak:
        case model::CharCode::LineBreak:
            text += u'\r';
            break;
        case model::CharCode::CellEnd:
            // A row with the cells a and b becomes "a", tab, "b", CR: only the paragraph right
            // before the row mark has rowEndFollows set, and only its closing cell end becomes the
            // line end.
            text += i + 1 == to && rowEndFollows ? u'\r' : u'\t';
            break;
        case model::CharCode::RowEnd:
            break;  // the row's last cell ended the line
        case model::CharCode::PageBreak: text += u'\f'; break;
        case model::CharCode::Picture:
        case model::CharCode::NonBreakingSpace:
        case model::CharCode::EnSpace:
        case model::CharCode::EmSpace:
        case model::CharCode::QuarterEmSpace: text += u' '; break;
        case model::CharCode::NonBreakingHyphen: text += u'-'; break;
        case model::CharCode::EmDash: text += u'\u2014'; break;
        case model::CharCode::EnDash: text += u'\u2013'; break;
        default: text += c; break;
        }
    }
    return text;
}

// Calls back with each paragraph's part of the range first..last, and whether a table row's end
// follows it; the paragraph end of a range that reaches the end of its last paragraph is left
// out. The callback ends the walk by answering false.
void ForEachPlainTextRun(model::TDoc& doc, int first, int firstOffset, int last, int lastOffset,
                         const std::function<bool(model::TPar&, int, int, bool)>& each) {
    // Without this a text would gain a line end at each save. WritePlainText puts one back when
    // the document is marked as having had it.
    if (lastOffset >= doc.ParLength(last) && lastOffset > 0) {
        const std::u16string& wide = doc.Paragraph(last)->WideText();
        if (!wide.empty() && wide.back() == model::CharCode::ParagraphEnd)
            --lastOffset;
    }
    for (int p = first; p <= last; ++p) {
        model::TPar& par = *doc.Paragraph(p);
        const int from = p == first ? firstOffset : 0;
        const int to = p == last ? lastOffset : par.Length();
        // Looks only at paragraphs within the range, so a last cell whose row mark lies outside
        // the range ends in a tab.
        const bool rowEndFollows = p < last && !doc.Paragraph(p + 1)->WideText().empty() &&
                                   doc.Paragraph(p + 1)->WideText()[0] == model::CharCode::RowEnd;
        if (!each(par, from, to, rowEndFollows))
            return;
    }
}

// Writes the runs of one save in the encoding and line end of the frame's options. The mark, if
// wanted, must be written before the first run, as output goes out in the order of the calls.
class PlainTextWriter {
public:
    explicit PlainTextWriter(SaveFrame& frame)
        : frame_(frame), encoding_(frame.options.textEncoding), lineEnds_(frame.options.lineEnds),
          page_(CodePageOfTextEncoding(frame.options.textEncoding)) {
        // A code outside the known ones is written as UTF-8 with a mark, not as a code page.
        if (encoding_ < 0 || encoding_ > TextEncoding::LastCodePage)
            encoding_ = TextEncoding::Utf8Bom;
    }

    void WriteByteOrderMark() {
        switch (encoding_) {
        case TextEncoding::Utf8Bom: WriteOutputText("\xEF\xBB\xBF", frame_); break;
        case TextEncoding::Utf16Le: WriteOutputText("\xFF\xFE", frame_); break;
        case TextEncoding::Utf16Be: WriteOutputText("\xFE\xFF", frame_); break;
        default: break;
        }
    }

    void WriteRun(model::TPar& par, int from, int to, bool rowEndFollows) {
        // List labels go into files only; text written to memory comes without them.
        const std::u16string text = PlainTextOfRun(par, from, to, rowEndFollows, !frame_.options.toMemory);
        std::size_t begin = 0;
        // The CRs are only separators here: "a", CR, "b" is written as a, the chosen line end, b.
        // The part behind the last CR may be empty, and WriteText then writes nothing.
        for (std::size_t end; (end = text.find(u'\r', begin)) != std::u16string::npos; begin = end + 1) {
            WriteText(text.substr(begin, end - begin));
            WriteLineEnd();
        }
        WriteText(text.substr(begin));
    }

    void WriteLineEnd() {
        static constexpr std::string_view kEnds[] = {"\r\n", "\r", "\n", "\n\r"};
        // The order must match the LineEnd codes, and the mask keeps any value inside the table.
        const std::string_view end = kEnds[lineEnds_ & 3];
        // In UTF-16 each character of the line end takes two bytes, so little-endian CR LF is 0D
        // 00 0A 00.
        if (encoding_ == TextEncoding::Utf16Le || encoding_ == TextEncoding::Utf16Be) {
            for (const char c : end)
                WriteUnit(static_cast<char16_t>(c));
        } else {
            WriteOutputText(end, frame_);
        }
    }

private:
    // WriteOutputWord is given the unit unchanged for little-endian; for big-endian its two bytes
    // are swapped first, so 0x20AC goes out as 0xAC20.
    void WriteUnit(char16_t unit) {
        if (encoding_ == TextEncoding::Utf16Le)
            WriteOutputWord(unit, frame_);
        else
            WriteOutputWord(static_cast<std::uint16_t>(unit >> 8 | (unit & 0xFF) << 8), frame_);
    }


    void WriteText(const std::u16string& text) {
        if (text.empty())
            return;
        switch (encoding_) {
        case TextEncoding::Utf8:
        case TextEncoding::Utf8Bom:
            WriteOutputText(WideToUtf8(text), frame_);
            break;
        case TextEncoding::Utf16Le:
        case TextEncoding::Utf16Be:
            for (const char16_t unit : text)
                WriteUnit(unit);
            break;
        default:
            WriteOutputText(WideToAnsiCP(text, page_), frame_);
            break;
        }
    }

    SaveFrame& frame_;
    int encoding_;
    std::uint8_t lineEnds_;
    unsigned page_;
};

}  // namespace

// Returns 0 when the text is written, also for a document without paragraphs, and 2 for any
// exception on the way.
int WritePlainText(SaveFrame& frame) {
    try {
        model::TDoc& doc = *frame.document;
        if (doc.ParagraphCount() == 0)
            return 0;
        int first, last, firstOffset, lastOffset;
        // The whole document means its main story; text of other stories is not written. Taking
        // the larger of end and start keeps the range valid.
        if (frame.options.wholeDocument) {
            first = doc.GetStoryStart(model::Story::Main);
            last = std::max(doc.GetStoryEnd(model::Story::Main), first);
            firstOffset = 0;
            lastOffset = doc.ParLength(last);
        } else {
            // The range comes from outside, so paragraphs and offsets are brought within the
            // document, with the end never before the starting paragraph.
            first = std::clamp(frame.options.range.start.paragraph, 0, doc.ParagraphCount() - 1);
            last = std::clamp(frame.options.range.end.paragraph, first, doc.ParagraphCount() - 1);
            firstOffset = std::clamp(frame.options.range.start.offset, 0, doc.ParLength(first));
            lastOffset = std::clamp(frame.options.range.end.offset, 0, doc.ParLength(last));
        }
        PlainTextWriter writer(frame);
        // Text in memory carries no mark, since its receiver already knows the encoding it asked
        // for.
        if (!frame.options.toMemory)
            writer.WriteByteOrderMark();
        ForEachPlainTextRun(doc, first, firstOffset, last, lastOffset,
                            [&](model::TPar& par, int from, int to, bool rowEndFollows) {
                                writer.WriteRun(par, from, to, rowEndFollows);
                                ++frame.paragraphCounter;
                                UpdateSaveProgress(frame);
                                return true;
                            });
        if (frame.options.wholeDocument && !frame.options.toMemory && doc.textEndsWithLineEnd)
            writer.WriteLineEnd();
        // Inside the try block, so an exception while the last bytes go out is also answered with
        // 2.
        FlushOutputBuffer(frame);
        return 0;
    } catch (...) {
        return 2;
    }
}

}  // namespace files

namespace files {

namespace {

// Characters of the sample the saving question shows.
constexpr std::size_t kSampleLimit = 131072;

// The text of paragraphs first..last from firstOffset to lastOffset as the file will hold it,
// each line end as CR, added until the sample is longer than the limit.
void AddSampleText(model::TDoc& document, int first, int firstOffset, int last, int lastOffset, std::u16string& out) {
    // An empty document or a reversed range adds nothing. The test comes before the clamping,
    // which would otherwise turn a reversed range into a single paragraph.
    if (document.ParagraphCount() == 0 || first > last)
        return;
    first = std::clamp(first, 0, document.ParagraphCount() - 1);
    last = std::clamp(last, first, document.ParagraphCount() - 1);
    firstOffset = std::clamp(firstOffset, 0, document.ParLength(first));
    lastOffset = std::clamp(lastOffset, 0, document.ParLength(last));
    if (first == last)
        lastOffset = std::max(lastOffset, firstOffset);
    ForEachPlainTextRun(document, first, firstOffset, last, lastOffset,
                        [&](model::TPar& par, int from, int to, bool rowEndFollows) {
                            out += PlainTextOfRun(par, from, to, rowEndFollows, true);
                            // Tested after a run is added, so the sample can go past the limit by
                            // the length of that run.
                            return out.size() <= kSampleLimit;
                        });
}

}  // namespace

// Asks for the encoding and line ends before a save as text. False means that the question was
// cancelled or answered with an unknown code; the document then keeps its earlier values.
bool ChooseTextEncoding(model::TDoc& document, const model::TCompoundFragment* selection) {
    FileFlow& flow = GetFileFlow();
    // An encoding already set in the file flow stands, and no question is asked.
    if (flow.TxtEncoding() != TextEncoding::Undecided)
        return true;
    std::u16string sample;
    if (selection && selection->Count() > 0) {
        for (int i = 0; i < selection->Count() && sample.size() <= kSampleLimit; ++i) {
            const model::DocRange& range = selection->GetRange(i);
            const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
            AddSampleText(document, std::max(range.start.paragraph, 0), range.start.offset, last, range.end.offset,
                          sample);
            // Keeps the pieces of a selection of several ranges on separate lines.
            sample += u'\r';
        }
    } else if (document.ParagraphCount() > 0) {
        const int first = document.GetStoryStart(model::Story::Main);
        const int last = std::max(document.GetStoryEnd(model::Story::Main), first);
        AddSampleText(document, first, 0, last, document.ParLength(last), sample);
    }
    TextConversionRecord record;
    record.mode = 1;
    record.encoding = document.textEncoding;
    record.lineEnds = document.lineBreaks;
    // Points into the local string, which must stay unchanged until the dialog returns. The size
    // is in bytes, two for each unit, not in characters.
    record.sample = sample.data();
    record.sampleSize = sample.size() * sizeof(char16_t);
    record.previewFont = model::DefaultCharFormat()[model::CharSlot::Font];
    const std::u16string templatePath = flow.FormatTemplatePath(model::DocFormat::PlainText);
    if (!templatePath.empty()) {
        // The template is opened just for its default font and closed again at the end of this
        // statement. If it cannot be opened, the general default font stays.
        if (auto layout = OpenHiddenDocumentFromFile(templatePath, model::DocFormat::Rtf))
            record.previewFont = layout->defaultCharFormat[model::CharSlot::Font];
    }
    if (!flow.TextConversionDialog(document, record) || record.encoding < 0 ||
        record.encoding > TextEncoding::LastCodePage)
        return false;
    document.textEncoding = record.encoding;
    // Keeps the value within the four line ends that WriteLineEnd knows.
    document.lineBreaks = static_cast<std::uint8_t>(record.lineEnds & 3);
    return true;
}

}  // namespace files
