#include "formats/winword/WordStories.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/FileFlow.h"
#include "files/ReaderFields.h"
#include "formats/winword/WordEvents.h"
#include "formats/winword/WordPictures.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordSections.h"
#include "formats/winword/WordTableRows.h"
#include "framework/CodePages.h"
#include "framework/base/Consts.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "platform/Nls.h"
#include "shell/TextHelpers.h"

namespace formats {

namespace {

namespace P = model::ParAttr;
namespace C = model::CharSlot;

constexpr int kCharacterRun = 0;
constexpr int kParagraphRun = 1;
constexpr std::size_t kFkpSize = 512;
constexpr std::int32_t kWrappedFkpPages = 0x10000;
// A segment whose characters every code page holds alike: the run's font stays.
constexpr unsigned kAnyPage = 0xFFFFFFFFu;

// The stories in FIB order: main text, footnotes, headers, annotations, endnotes, text boxes,
// header text boxes.
constexpr FibField kStoryCounts[] = {Fib::ccpText, Fib::ccpFtn, Fib::ccpHdd, Fib::ccpAtn,
                                     Fib::ccpEdn,  Fib::ccpTxbx, Fib::ccpHdrTxbx};

struct StoryRange {
    std::int64_t start, end;
};

StoryRange StoryBounds(const WordReadContext& context, int story) {
    std::int64_t start = 0;
    for (int i = 0; i < story; ++i)
        start += FibLong(context, kStoryCounts[i]);
    return {start, start + FibLong(context, kStoryCounts[story])};
}

// A piece of the piece table with its property modifiers.
struct WordPiece {
    std::int64_t cpStart, cpEnd;
    std::uint32_t fc;
    bool eightBit;
    std::uint16_t prm;
};

// --- the piece table ---------------------------------------------------------------------------

struct PieceTable {
    WordBuffer clx;
    std::vector<std::pair<std::size_t, std::size_t>> grpprls;  // offset and length in clx
    std::vector<WordPiece> pieces;
};

void ReadPieceTable(WordReadContext& context, PieceTable& table) {
    const bool complex = FibWord(context, Fib::flags) & FibFlag::Complex;
    if (!context.word97 && !complex) {
        // One 8-bit piece at fcMin holding every story; its modifiers are none.
        std::int64_t count = 0;
        for (FibField field : {Fib::ccpText, Fib::ccpFtn, Fib::ccpHdd, Fib::ccpEdn})
            count += FibLong(context, field);
        table.pieces.push_back({0, count, FibLong(context, Fib::fcMin), true, 0});
        return;
    }
    WordBuffer& clx = table.clx;
    ReadFibTable(clx, Fib::fcClx, context);
    // Without its piece table the text cannot be found: the file is refused rather than opened
    // as an empty document that a save would write over it.
    const WordReadError cutShort(u"its piece table is cut short");
    std::size_t at = 0;
    while (at < clx.size() && clx[at] == 1) {
        if (at + 3 > clx.size())
            throw cutShort;
        const std::size_t length = ReadU16(clx.data() + at + 1);
        if (at + 3 + length > clx.size())
            throw cutShort;
        table.grpprls.emplace_back(at + 3, length);

        at += 3 + length;
    }
    if (at + 5 > clx.size() || clx[at] != 2)
        throw cutShort;
    const std::uint32_t length = static_cast<std::uint32_t>(std::min<std::uint64_t>(ReadU32(clx.data() + at + 1), clx.size() - at - 5));
    const std::uint8_t* plc = clx.data() + at + 5;
    const std::int32_t count = PlcCount(length, 8);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* pcd = plc + 4 * (static_cast<std::size_t>(count) + 1) + 8 * static_cast<std::size_t>(i);
        if (pcd + 8 > plc + length)
            break;
        std::uint32_t fc = ReadU32(pcd + 2);
        bool eightBit = !context.word97;
        if (fc & 0x40000000u) {
            fc = (fc & ~0x40000000u) / 2;
            eightBit = true;
        }
        table.pieces.push_back({static_cast<std::int32_t>(ReadU32(plc + 4 * i)),
                                static_cast<std::int32_t>(ReadU32(plc + 4 * (i + 1))), fc, eightBit, ReadU16(pcd + 6)});
    }
}

// Points the run state at the piece's property modifiers: none for 0, a grpprl of the CLX for an
// odd prm, one sprm with a one-byte operand for an even one.
void SelectPieceSprms(WordReadContext& context, const PieceTable& table, std::uint16_t prm) {
    WordRunState& run = context.run;
    run.pieceSprms = nullptr;
    run.pieceSprmsLength = 0;
    if (prm == 0)
        return;
    if (prm & 1) {
        const std::size_t index = prm >> 1;
        if (index < table.grpprls.size()) {
            run.pieceSprms = table.clx.data() + table.grpprls[index].first;
            run.pieceSprmsLength = table.grpprls[index].second;
        }
        return;
    }
    const std::uint8_t isprm = (prm >> 1) & 0x7F;
    const std::uint8_t value = static_cast<std::uint8_t>(prm >> 8);
    std::fill(std::begin(run.prm0), std::end(run.prm0), 0);
    if (context.word97) {
        const std::uint16_t sprm = Word97SprmOfIsprm(isprm);
        if (sprm == 0)
            return;
        run.prm0[0] = static_cast<std::uint8_t>(sprm);
        run.prm0[1] = static_cast<std::uint8_t>(sprm >> 8);
        run.prm0[2] = value;
    } else {
        if (isprm == 0)
            return;
        run.prm0[0] = isprm;
        run.prm0[1] = value;
    }
    const std::size_t length = SprmLength(run.prm0, sizeof(run.prm0), context);
    if (length == 0 || length > sizeof(run.prm0))
        return;
    run.pieceSprms = run.prm0;
    run.pieceSprmsLength = length;
}

// Points the run state at the modifiers of the piece that holds cp; none when no piece does. The
// pieces ascend by CP in any sound file: the piece is found by halves.
void SelectPieceSprmsAt(WordReadContext& context, const PieceTable& table, std::int64_t cp) {
    const auto after = std::upper_bound(table.pieces.begin(), table.pieces.end(), cp,
                                        [](std::int64_t at, const WordPiece& piece) { return at < piece.cpStart; });
    if (after != table.pieces.begin() && cp < std::prev(after)->cpEnd) {
        SelectPieceSprms(context, table, std::prev(after)->prm);
        return;
    }
    context.run.pieceSprms = nullptr;
    context.run.pieceSprmsLength = 0;
}

// --- tags --------------------------------------------------------------------------------------

model::TPar& Paragraph(WordReadContext& context) { return *context.open.paragraph; }

void WordStoriesAppendCode(WordReadContext& context, std::uint8_t code) {
    model::AppendParagraphTag(Paragraph(context).Stream(), model::TagType::Special, code);
    Paragraph(context).PlainText().AppendByte(code);
}

void AppendByte(WordReadContext& context, std::uint8_t byte) {
    Paragraph(context).Stream().Append(&byte, 1);
    Paragraph(context).PlainText().Append(&byte, 1);
}

void AppendWide(WordReadContext& context, char16_t c) {
    model::AppendParagraphTag(Paragraph(context).Stream(), model::TagType::Wide, c);
    Paragraph(context).PlainText().AppendByte(model::CharCode::WideChar);
}

// Writes a tag for every slot of the wanted format that differs from what was last written.
void WriteChangedAttributes(WordReadContext& context) {
    WordRunState& run = context.run;
    for (int slot = 0; slot < C::Count; ++slot) {
        if (run.segmentChars[slot] == run.written[slot])
            continue;
        model::AppendParagraphTag(Paragraph(context).Stream(), slot, static_cast<std::uint32_t>(run.segmentChars[slot]));
        run.written[slot] = run.segmentChars[slot];
    }
}

// The code page a font's text is in: its character set's, ANSI for the pages below 1250.
unsigned FontCodePage(std::int32_t font) {
    const unsigned page = CodePageOfCharset(static_cast<UINT>(model::FontCharsetOf(font)));
    return page < 1250 ? 1252 : page;
}

// The run's characters with the font of the code-page segment (Word 97): the document font of
// the same name in the segment's character set.
void SelectSegmentFont(WordReadContext& context, unsigned page) {
    WordRunState& run = context.run;
    run.segmentPage = page;
    run.segmentChars = run.chars;
    if (!context.word97 || page == kAnyPage || !model::FontManager)
        return;
    const std::int32_t font = run.chars[C::Font];
    if (model::FontCharsetOf(font) == SYMBOL_CHARSET || FontCodePage(font) == page)
        return;
    const std::int32_t switched = model::FontManager->GetDocFontForCharset(
        model::FontManager->GetFontKey(font), static_cast<std::int32_t>(CharsetOfCodePage(page)));
    if (switched >= 0)
        run.segmentChars[C::Font] = switched;
}

// --- formatting runs ---------------------------------------------------------------------------

// The fc of entry i of a bin table (i from 0 to count).
std::int64_t BinFc(const WordBinTable& table, std::int32_t i) { return static_cast<std::uint32_t>(PlcCp(table.data, i)); }

// The page of the bin-table entry whose range holds fc; -1 when none does. The entries are
// searched by halves, as their fcs ascend in any sound file.
std::int32_t BinPage(const WordReadContext& context, const WordBinTable& table, std::int64_t fc,
                     std::int64_t* entryFc = nullptr) {
    std::int32_t low = 0, high = table.count;  // the first entry whose end lies above fc
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (BinFc(table, middle + 1) <= fc)
            low = middle + 1;
        else
            high = middle;
    }
    if (low >= table.count || BinFc(table, low) > fc)
        return -1;
    const std::uint8_t* entry = PlcEntry(table.data, table.count, context.word97 ? 4 : 2, low);
    if (!entry)
        return -1;
    if (entryFc)
        *entryFc = BinFc(table, low);
    return static_cast<std::int32_t>(context.word97 ? ReadU32(entry) & 0x3FFFFF : ReadU16(entry));
}

bool LoadFkpPage(WordReadContext& context, WordFkpRun& state, std::int32_t page) {
    if (page < 0)
        return false;
    if (state.cachedPage == page)
        return true;
    const std::uint64_t offset = static_cast<std::uint64_t>(page) * kFkpSize;
    if (offset + kFkpSize > context.wordStream.size)
        return false;
    ReadStreamAt(context.wordStream, static_cast<std::int64_t>(offset), state.bytes, kFkpSize);
    state.cachedPage = page;
    return true;
}

// The run of the cached page holding fc: its index, or -1. crun counts runs whose fcs and
// property offsets must fit inside the page.
std::int32_t FindRunInPage(const WordReadContext& context, const WordFkpRun& state, int kind, std::int64_t fc) {
    const std::uint8_t* page = state.bytes;
    const std::size_t crun = page[kFkpSize - 1];
    const std::size_t entry = kind == kCharacterRun ? 1 : (context.word97 ? 13 : 7);
    if (crun == 0 || 4 * (crun + 1) + entry * crun > kFkpSize - 1)
        return -1;
    for (std::size_t i = 0; i < crun; ++i) {
        const std::int64_t start = ReadU32(page + 4 * i);
        const std::int64_t end = ReadU32(page + 4 * (i + 1));
        if (start <= fc && fc < end)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

void LoadCharacterRun(WordReadContext& context, const WordFkpRun& state, std::int32_t run) {
    const std::uint8_t* page = state.bytes;
    const std::size_t crun = page[kFkpSize - 1];
    const std::size_t offset = std::size_t{page[4 * (crun + 1) + static_cast<std::size_t>(run)]} * 2;
    ChpStaging& staging = context.run.chp;
    if (offset == 0 || offset >= kFkpSize - 1) {
        FillUnset(staging);
        return;
    }
    // A CHPX longer than the page is cut at the page's end.
    const std::size_t length = std::min<std::size_t>(page[offset], kFkpSize - 1 - (offset + 1));
    context.sprms.inPiece = false;
    ApplyChpSprms(page + offset + 1, length, staging, context);
}

void LoadParagraphRun(WordReadContext& context, const WordFkpRun& state, std::int32_t run) {
    const std::uint8_t* page = state.bytes;
    const std::size_t crun = page[kFkpSize - 1];
    const std::size_t bx = context.word97 ? 13 : 7;
    const std::size_t offset = std::size_t{page[4 * (crun + 1) + bx * static_cast<std::size_t>(run)]} * 2;
    PapStaging& staging = context.run.pap;
    if (offset == 0 || offset >= kFkpSize - 1) {
        ApplyPapSprms(nullptr, 0, staging, PapMode::Paragraph, context);
        return;
    }
    std::size_t at = offset + 1;
    std::size_t words = page[offset];
    if (words == 0 && context.word97) {
        words = page[at];
        ++at;
    }
    const std::size_t length = std::min<std::size_t>(2 * words, at < kFkpSize - 1 ? kFkpSize - 1 - at : 0);
    ApplyPapSprms(page + at, length, staging, PapMode::Paragraph, context);
}

// The paragraph style's character format, resolved along its based-on chain.
void ResolveStyleCharacters(WordReadContext& context) {
    WordRunState& run = context.run;
    run.styleChars = model::AllMixedCharFormat();
    const model::TStyleList& styles = *context.document.styleList;
    const std::int32_t style = model::GetParFormatAttr(run.pap.par, P::Style);
    if (style >= 0 && style < styles.Count())
        model::ResolveStyleFormatting(styles[style], &run.styleChars, nullptr,
                                      model::ResolveFlag::StyleOnly | model::ResolveFlag::KeepLanguage);
    run.styleChars[C::VertAlign] = 0;
}

// --- characters --------------------------------------------------------------------------------

// A character as the text loop sees it: its value in the piece, the byte it is stored as and
// the code page of that byte (kAnyPage for characters every page holds, 0 for none).
struct PieceChar {
    char16_t unit;
    std::uint8_t byte;
    unsigned page;
};

std::vector<PieceChar> DecodePiece(const WordReadContext& context, const WordBuffer& bytes, bool eightBit) {
    std::vector<PieceChar> chars;
    if (eightBit) {
        // A Word 97 file's compressed pieces are in the Western code page whatever the system's
        // page is; older files' 8-bit text is in the page of each run's font.
        constexpr unsigned kCompressedPage = 1252;
        chars.reserve(bytes.size());
        for (const std::uint8_t b : bytes) {
            char16_t unit = b;
            if (context.word97 && b >= 0x80) {
                const std::u16string wide =
                    AnsiToWideCP(std::string_view(reinterpret_cast<const char*>(&b), 1), kCompressedPage);
                unit = wide.size() == 1 ? wide[0] : char16_t{b};
            }
            chars.push_back({unit, b, b < 0x80 || !context.word97 ? kAnyPage : kCompressedPage});
        }
        return chars;
    }
    chars.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t c = ReadU16(bytes.data() + i);
        if (c < 0x80) {
            chars.push_back({c, static_cast<std::uint8_t>(c), kAnyPage});
            continue;
        }
        unsigned page = CodePageOfChar(c, kNoCodePage, true);
        // A page that holds the character only as a look-alike (a combining accent as a spacing
        // one) counts as none.
        int exact = page == kNoCodePage ? -1 : ExactByteOfChar(c, page);
        if (page == kNoCodePage && (SpecialCharCode(c) == SC_NONE || SpecialCharCode(c) == 0)) {
            // Characters the table of pages leaves out (daggers, bullet, per mille, trade mark)
            // keep the Western page's byte when it holds them exactly, as 8-bit text has them;
            // dashes and spaces of their own stay special characters.
            constexpr unsigned kWestern = 1252;
            if (const int western = ExactByteOfChar(c, kWestern); western >= 0) {
                page = kWestern;
                exact = western;
            }
        }
        if (exact >= 0)
            chars.push_back({c, static_cast<std::uint8_t>(exact), page});
        else
            chars.push_back({c, 0, kNoCodePage});
    }
    return chars;
}

// A run flag as the sprms leave it: 1 and 129 (the opposite of the style's unset value) are on.
bool IsOn(std::int32_t flag) { return flag == 1 || flag == 129; }

// The program's code for a character byte of Word text; 0 for a text byte.
std::uint8_t CodeOfByte(std::uint8_t byte) {
    switch (byte) {
    case 9: return model::CharCode::Tab;
    case 11: return model::CharCode::LineBreak;
    case 30: return model::CharCode::NonBreakingHyphen;
    case 31: return model::CharCode::OptionalHyphen;
    case 150: return model::CharCode::EnDash;
    case 151: return model::CharCode::EmDash;
    case 160: return model::CharCode::NonBreakingSpace;
    default: return 0;
    }
}

// Field marks: what stands between a field's begin and its separator (or end) is its
// instruction, which is not text; the result is. At the separator the field object is made from
// the instruction, and the result goes inside it; a field without a separator is made at its end.
// A field inside another's instruction makes no object of its own. True when the character is a
// mark or part of an instruction.
bool InOuterInstruction(const WordRunState& run) {
    for (std::size_t i = 0; i + 1 < run.fieldInstruction.size(); ++i)
        if (run.fieldInstruction[i])
            return true;
    return false;
}

// The field type the story's field table gives the begin mark at cp; 255 for none.
int FieldTypeAt(const WordReadContext& context, std::int64_t cp) {
    constexpr std::uint32_t kFldSize = 2;
    const WordBuffer& plc = context.plcfFld;
    const std::int32_t count = PlcCount(static_cast<std::uint32_t>(plc.size()), kFldSize);
    std::int32_t low = 0, high = count;
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (PlcCp(plc, middle) < cp)
            low = middle + 1;
        else
            high = middle;
    }
    const std::uint8_t* fld = low < count && PlcCp(plc, low) == cp ? PlcEntry(plc, count, kFldSize, low) : nullptr;
    return fld && (fld[0] & 0x1F) == 19 ? fld[1] : files::kFindFieldCodeByName;
}

// At the separator the type of the begin mark's entry names the field; at an end without an
// object the instruction's keyword does.
void MakeFieldObject(WordReadContext& context, bool atSeparator) {
    WordRunState& run = context.run;
    if (run.fieldObject.back() || InOuterInstruction(run) || context.document.Switch(model::DocSwitch::FragmentLoad))
        return;
    const int type = atSeparator ? run.fieldType.back() : files::kFindFieldCodeByName;
    run.fieldObject.back() = files::CreateFieldFromInstruction(run.fieldText.back(), type, false, context.open);
}

// The state of a Word 97 form field (FFData) behind the begin mark's 68-byte empty picture
// header in the data stream; false when there is none or it does not read whole.
bool ReadWordFormField(WordReadContext& context, std::int32_t location, files::FormFieldState& state) {
    WordStream& data = context.dataStream;
    if (!context.word97 || location == kUnset || !data.stream)
        return false;
    const std::uint64_t at = static_cast<std::uint32_t>(location);
    std::uint8_t header[6];
    if (at + sizeof header > data.size)
        return false;
    ReadStreamAt(data, static_cast<std::int64_t>(at), header, sizeof header);
    const std::uint32_t lcb = ReadU32(header);
    const std::uint16_t cbHeader = ReadU16(header + 4);
    constexpr std::uint32_t kMaxFormData = 1 << 20;
    if (cbHeader < sizeof header || lcb <= cbHeader || lcb > kMaxFormData || at + lcb > data.size)
        return false;
    WordBuffer bytes(lcb - cbHeader);
    ReadStreamAt(data, static_cast<std::int64_t>(at + cbHeader), bytes.data(), static_cast<std::int64_t>(bytes.size()));
    std::size_t pos = 0;
    bool whole = true;
    const auto u16 = [&]() -> std::uint16_t {
        if (pos + 2 > bytes.size()) {
            whole = false;
            return 0;
        }
        pos += 2;
        return ReadU16(bytes.data() + pos - 2);
    };
    const auto text = [&](bool terminated) {
        std::u16string value;
        const std::uint16_t count = u16();
        for (std::uint16_t i = 0; i < count && whole; ++i)
            value += static_cast<char16_t>(u16());
        if (terminated)
            u16();
        return value;
    };
    if (bytes.size() < 10 || ReadU32(bytes.data()) != 0xFFFFFFFFu)
        return false;
    pos = 4;
    const std::uint16_t bits = u16();
    const int type = bits & 3, result = (bits >> 2) & 0x1F;
    u16(), u16();  // the text length and the check box's size
    text(true);    // the name
    if (type == 0)
        return false;  // a text field's result stands in the text
    const std::uint16_t byDefault = u16();
    const int value = result == 25 ? byDefault : result;  // 25: the default holds
    state.checked = value != 0;
    state.chosen = value;
    if (type == 2) {
        for (int k = 0; k < 5; ++k)
            text(true);  // format, help, status, entry and exit macros
        if (u16() != 0xFFFF)
            return false;
        const std::uint16_t count = u16();
        const std::uint16_t extra = u16();
        for (std::uint16_t i = 0; i < count && whole; ++i) {
            state.entries.push_back(text(false));
            pos += extra;
        }
    }
    return whole && type <= 2;
}

void EndFieldObject(WordReadContext& context) {
    WordRunState& run = context.run;
    model::TField* field = run.fieldObject.back();
    if (!field)
        return;
    files::OpenContext& open = context.open;
    model::TPar* paragraph = open.paragraph;
    const bool indexEntry = field->fieldCode == model::FieldCode::IndexEntry;
    files::FormFieldState state;
    const bool hasState = ReadWordFormField(context, run.fieldData.back(), state);
    if (hasState)
        files::KeepFormFieldState(*field, state);
    // An empty result gets a space, so that the field keeps a place of its own; a check box or
    // drop-down list shows the state its form data keeps.
    if (!indexEntry && field->range.start.paragraph == paragraph->index &&
        field->range.start.offset == paragraph->Length()) {
        const std::u16string shown = hasState ? files::FormFieldShownText(field->fieldCode, state) : std::u16string();
        for (const char16_t c : shown)
            c < 0x80 ? AppendByte(context, static_cast<std::uint8_t>(c)) : AppendWide(context, c);
        if (shown.empty())
            AppendByte(context, ' ');
    }
    model::TPar* target = paragraph;
    if (!(paragraph->Length() > 0 || context.document.ParagraphCount() == 1 || indexEntry) && paragraph->index > 0)
        target = context.document.Paragraph(paragraph->index - 1);
    model::AppendParagraphTag(target->Stream(), model::TagType::ObjectEnd, field->Handle());
    const auto it = std::find(open.openObjects.rbegin(), open.openObjects.rend(), field);
    if (it != open.openObjects.rend())
        open.openObjects.erase(std::next(it).base());
}

// A SYMBOL field without a result shows the character it names in the font of its \f switch.
void WriteSymbolResult(WordReadContext& context) {
    WordRunState& run = context.run;
    const model::TField* field = run.fieldObject.back();
    if (!field || field->fieldCode != model::FieldCode::Symbol)
        return;
    std::u16string name;
    const char16_t c = static_cast<char16_t>(std::clamp(model::ParseSymbolField(field->instruction, name), 32, 0xFFFF));
    const std::int32_t font = name.empty() || !model::FontManager
                                  ? -1
                                  : model::FontManager->FindOrAddDocFont(name, DEFAULT_CHARSET, false);
    const std::int32_t runFont = run.segmentChars[C::Font];
    if (font >= 0) {
        run.segmentChars[C::Font] = font;
        WriteChangedAttributes(context);
    }
    if (c >= 256) {
        AppendWide(context, c);
    } else {
        const std::uint8_t byte = static_cast<std::uint8_t>(c);
        AppendByte(context, byte);
    }
    if (font >= 0) {
        run.segmentChars[C::Font] = runFont;
        WriteChangedAttributes(context);
    }
}

// A symbol of a special run: a SYMBOL field around the character of the symbol's font (the
// run's own character when the symbol names none), written as the font's private-use code.
void WriteSymbolCharacter(WordReadContext& context, char16_t own) {
    WordRunState& run = context.run;
    const char16_t symbol = static_cast<char16_t>(static_cast<std::uint32_t>(run.chp.symbol) >> 16);
    const char16_t code = symbol != 0 ? symbol : own;
    if (code < 32)
        return;
    model::TField* field = nullptr;
    if (!context.document.Switch(model::DocSwitch::FragmentLoad) && model::FontManager) {
        field = files::AddReaderObject(model::FieldKind::Field, context.open);
        field->fieldCode = model::FieldCode::Symbol;
        field->instruction = model::BuildSymbolField(code, model::FontManager->GetFontName(run.segmentChars[C::Font]));
        model::AppendParagraphTag(Paragraph(context).Stream(), model::TagType::ObjectStart, field->Handle());
    }
    AppendWide(context, code < 0x100 ? static_cast<char16_t>(code | 0xF000) : code);
    if (field)
        model::AppendParagraphTag(Paragraph(context).Stream(), model::TagType::ObjectEnd, field->Handle());
}

bool TakeFieldMark(WordReadContext& context, char16_t c, std::int64_t cp) {
    WordRunState& run = context.run;
    constexpr std::size_t kMaxDepth = 16;
    if (c == 19) {
        if (run.fieldInstruction.size() < kMaxDepth) {
            run.fieldInstruction.push_back(true);
            run.fieldText.emplace_back();
            run.fieldObject.push_back(nullptr);
            run.fieldType.push_back(FieldTypeAt(context, cp));
            run.fieldData.push_back(run.chp.pictureLocation);
        } else {
            ++run.fieldsTooDeep;
        }
        return true;
    }
    if (c == 20 || c == 21) {
        if (run.fieldsTooDeep > 0) {
            run.fieldsTooDeep -= c == 21;
        } else if (!run.fieldInstruction.empty()) {
            const bool inInstruction = run.fieldInstruction.back();
            const bool onlyField = run.fieldInstruction.size() == 1;
            run.fieldInstruction.back() = false;
            MakeFieldObject(context, c == 20 && inInstruction);
            if (c == 21 && inInstruction && onlyField)
                WriteSymbolResult(context);
            if (c == 21) {
                // A note reference mark due to end here ends behind the field.
                if (run.noteEndCp == run.storyStart + cp)
                    ++run.noteEndCp;
                EndFieldObject(context);
                run.fieldInstruction.pop_back();
                run.fieldText.pop_back();
                run.fieldObject.pop_back();
                run.fieldType.pop_back();
                run.fieldData.pop_back();
            }
        }
        return true;
    }
    // The innermost field in its instruction collects the character.
    for (std::size_t i = run.fieldInstruction.size(); i-- > 0;) {
        if (!run.fieldInstruction[i])
            continue;
        // A form field's state is found through the picture character of its instruction.
        if (c == 1 && run.chp.pictureLocation != kUnset) {
            run.fieldData[i] = run.chp.pictureLocation;
            return true;
        }
        constexpr std::size_t kMaxInstruction = 4096;
        if (run.fieldText[i].size() < kMaxInstruction)
            run.fieldText[i] += c;
        return true;
    }
    return false;
}

bool SectionStartsAt(const WordRunState& run, std::int64_t cp) {
    return run.story == WordStory::Main && std::binary_search(run.sectionStarts.begin(), run.sectionStarts.end(), cp);
}

// The section mark at cp ends the section being read: it takes the break kind of the section
// that starts behind the mark and the properties of its own section-table entry.
void BreakSection(WordReadContext& context, std::int64_t cp) {
    model::TDoc& doc = context.document;
    model::TSection* section = context.section ? context.section : doc.Section(doc.SectionCount() - 1);
    const int breakKind = WordSectionBreakKindAt(context, cp + 1);
    if (breakKind >= 0)
        section->format.breakKind = static_cast<std::uint8_t>(breakKind);
    ApplyWordSectionProperties(context, *section, cp);
    model::AppendParagraphTag(Paragraph(context).Stream(), model::TagType::SectionBreak, section->Handle());
    Paragraph(context).PlainText().AppendByte(model::CharCode::SectionBreak);
    auto* next = new model::TSection(&doc);
    next->AssignFormat(*section);
    doc.InsertSection(doc.SectionCount(), next);
    context.section = next;
    context.open.paragraph = doc.AppendParagraph(model::Story::Main);
}

// The progress bar at the CP read, in steps of a hundredth of the text: a file saved whole is
// one piece, which would leave the bar standing until its last character.
void ShowWordProgress(WordReadContext& context, std::int64_t cp) {
    WordRunState& run = context.run;
    if (run.progressStep <= 0 || std::abs(cp - run.progressShown) < run.progressStep)
        return;
    run.progressShown = cp;
    files::GetFileFlow().SetProgress(cp);
}

bool BreaksBecomeLineBreaks(const WordReadContext& context) {
    return context.document.Switch(model::DocSwitch::FragmentLoad) ||
           context.document.Switch(model::DocSwitch::TargetInTable) ||
           model::GetParFormatAttr(context.run.par, P::InTable) == 1;
}

}  // namespace

std::uint16_t Word97SprmOfIsprm(std::uint8_t isprm) {
    // The Prm0 index table of the published format. Its first part is given there entry by
    // entry; from sprmCKul on it follows the Word 6 sprm numbers as the first part does.
    struct Entry {
        std::uint8_t isprm;
        std::uint16_t sprm;
    };
    static constexpr Entry kTable[] = {
        {0x04, 0x2602}, {0x05, 0x2403}, {0x07, 0x2405}, {0x08, 0x2406}, {0x09, 0x2407}, {0x0C, 0x260A},
        {0x0D, 0x2470}, {0x0E, 0x240C}, {0x18, 0x2416}, {0x19, 0x2417}, {0x1D, 0x261B}, {0x25, 0x2423},
        {0x2C, 0x242A}, {0x32, 0x2430}, {0x33, 0x2431}, {0x35, 0x2433}, {0x36, 0x2434}, {0x37, 0x2435},
        {0x38, 0x2436}, {0x39, 0x2437}, {0x3A, 0x2438}, {0x41, 0x0800}, {0x42, 0x0801}, {0x43, 0x0802},
        {0x47, 0x0806}, {0x4B, 0x080A}, {0x4D, 0x2A0C}, {0x4E, 0x0858}, {0x4F, 0x2859}, {0x50, 0x0811},
        {0x51, 0x0818}, {0x53, 0x2A33}, {0x55, 0x0835}, {0x56, 0x0836}, {0x57, 0x0837}, {0x58, 0x0838},
        {0x59, 0x0839}, {0x5A, 0x083A}, {0x5B, 0x083B}, {0x5C, 0x083C}, {0x5E, 0x2A3E}, {0x60, 0x8840},
        {0x61, 0x4A41}, {0x62, 0x2A42}, {0x63, 0x4A43}, {0x65, 0x4845}, {0x68, 0x2A48}, {0x6B, 0x484B},
        {0x75, 0x0855}, {0x76, 0x0856},
    };
    for (const Entry& entry : kTable)
        if (entry.isprm == isprm)
            return entry.sprm;
    return 0;
}

bool FindFkpRun(WordReadContext& context, std::int64_t fc, int kind) {
    WordFkpRun& state = context.run.fkp[kind];
    if (state.startFc <= fc && fc < state.endFc)
        return false;
    const WordBinTable& table = kind == kCharacterRun ? context.bteChpx : context.btePapx;
    const bool complex = FibWord(context, Fib::flags) & FibFlag::Complex;
    std::int64_t entryFc = -1;
    std::int32_t page = state.exhausted ? -1 : BinPage(context, table, fc, &entryFc);
    std::int32_t run = -1;
    // Once a page number proved wrapped (see below), the pages that follow are wrapped by as
    // much: that page is tried first. Tried second, every run past 32 MB read the wrong page and
    // then the right one, each through the compound file, as its one cached page alternated.
    if (page >= 0 && state.wrapShift > 0 && LoadFkpPage(context, state, page + state.wrapShift) &&
        ReadU32(state.bytes) == entryFc && (run = FindRunInPage(context, state, kind, fc)) >= 0)
        page += state.wrapShift;
    if (run < 0 && page >= 0 && LoadFkpPage(context, state, page))
        run = FindRunInPage(context, state, kind, fc);
    if (run < 0 && page >= 0 && context.word97) {
        // Some writers keep only the low 16 bits of a page number: in a WordDocument stream
        // longer than 32 MB the page named then lies a multiple of 65,536 pages before the real
        // one, which starts at the bin-table entry's fc and holds the run.
        for (std::int32_t later = page + kWrappedFkpPages;
             static_cast<std::uint64_t>(later) * kFkpSize + kFkpSize <= context.wordStream.size; later += kWrappedFkpPages) {
            if (LoadFkpPage(context, state, later) && ReadU32(state.bytes) == entryFc &&
                (run = FindRunInPage(context, state, kind, fc)) >= 0) {
                state.wrapShift = later - page;
                page = later;
                break;
            }
        }
    }
    if (run < 0 && !complex && state.page >= 0) {
        // A file saved without fComplex may hold more pages than its bin table names: they
        // follow the last one named.
        state.exhausted = true;
        for (const std::int32_t next : {state.page, state.page + 1}) {
            if (LoadFkpPage(context, state, next) && (run = FindRunInPage(context, state, kind, fc)) >= 0) {
                page = next;
                break;
            }
        }
    }
    if (run < 0)
        return false;
    state.page = page;
    state.startFc = ReadU32(state.bytes + 4 * static_cast<std::size_t>(run));
    state.endFc = ReadU32(state.bytes + 4 * (static_cast<std::size_t>(run) + 1));
    if (kind == kCharacterRun) {
        LoadCharacterRun(context, state, run);
    } else {
        LoadParagraphRun(context, state, run);
        ResolveStyleCharacters(context);
    }
    return true;
}

void ComputeWordRunProperties(WordReadContext& context, unsigned what) {
    WordRunState& run = context.run;
    const bool piece = run.pieceSprms != nullptr;
    PapStaging* pap = &run.pap;
    static thread_local PapStaging pieceStaging;
    if (piece && (what & (WordRunPart::Paragraph | WordRunPart::Character))) {
        pieceStaging = run.pap;
        ApplyPapSprms(run.pieceSprms, run.pieceSprmsLength, pieceStaging, PapMode::Piece, context);
        pap = &pieceStaging;
    }
    if (what & WordRunPart::Paragraph) {
        run.par = pap->par;
        model::FillMixedParFormat(run.par, model::DefaultParFormat());
    }
    if (what & WordRunPart::Character) {
        model::CharFormat chars = model::DefaultCharFormat();
        chars[C::Size] = 20;
        chars[C::Language] = files::MapReaderLanguage(FibWord(context, Fib::lid));
        ChpStaging style;
        FillUnset(style);
        style.format = run.styleChars;
        ResolveCharToggles(chars, style, run.styleChars);
        ResolveCharToggles(chars, run.chp, run.styleChars);
        if (piece) {
            ChpStaging modifiers;
            context.sprms.inPiece = true;
            context.sprms.paragraphStyle = model::GetParFormatAttr(pap->par, P::Style);
            ApplyChpSprms(run.pieceSprms, run.pieceSprmsLength, modifiers, context);
            context.sprms.inPiece = false;
            ResolveCharToggles(chars, modifiers, run.styleChars);
            run.pieceSpecial = modifiers.special;
            run.pieceDeleted = modifiers.deleted;
        } else {
            run.pieceSpecial = run.pieceDeleted = kUnset;
        }
        // Text marked as Far East takes an East Asian font.
        if (run.chp.fontHint == 1) {
            const std::int32_t font = chars[C::Font];
            if (run.chp.eastAsianFont != kUnset) {
                chars[C::Font] = run.chp.eastAsianFont;
            } else if (const int charset = model::FontCharsetOf(font); charset != 128 && charset != 134 && charset != 136) {
                for (std::size_t i = 0; i < context.fontCharsets.size(); ++i) {
                    const int c = context.fontCharsets[i];
                    if (c == 128 || c == 134 || c == 136) {
                        chars[C::Font] = context.fontMap[i];
                        break;
                    }
                }
            }
        }
        run.chars = chars;
        SelectSegmentFont(context, run.segmentPage);
    }
    if (what & WordRunPart::Picture) {
        context.sprms.pic = {kUnset, kUnset};
        // A piece's modifiers may scale the pictures of its text, over the scale each picture
        // header gives.
        if (piece)
            WalkSprms(run.pieceSprms, run.pieceSprmsLength, context, context.word97,
                      [&](const std::uint8_t* sprm, std::size_t n) { ApplyPicSprm(sprm, n, context.sprms.pic, context); });
    }
}

void ApplyWordParagraphProperties(WordReadContext& context) {
    model::TPar& paragraph = Paragraph(context);
    const bool hasText = paragraph.Length() > 0;
    const std::int32_t pageBreak = model::GetParFormatAttr(paragraph.format, P::PageBreakBefore);
    paragraph.format = context.run.par;
    if (hasText)
        model::SetParFormatAttr(paragraph.format, P::PageBreakBefore, pageBreak);
}

void EndWordParagraph(WordReadContext& context, bool writeEnd) {
    model::TDoc& doc = context.document;
    model::TPar& paragraph = Paragraph(context);
    const std::int32_t dcs = context.run.pap.dropCap;
    const int kind = dcs == kUnset ? 0 : dcs & 7;
    if ((kind == 1 || kind == 2) && paragraph.Length() > 0 && model::GetParFormatAttr(context.run.par, P::InTable) != 1 &&
        context.run.story == WordStory::Main && !doc.Switch(model::DocSwitch::FragmentLoad) &&
        !doc.Switch(model::DocSwitch::TargetInTable) && !(paragraph.flags & model::ParFlag::DropCap)) {
        // The text so far is the drop cap; the next paragraph's text follows it in this one.
        auto object = std::make_unique<model::TField>();
        object->kind = model::FieldKind::DropCap;
        object->dropCap = std::make_unique<model::DropCapSettings>();
        object->dropCap->position = kind;
        object->dropCap->lines = std::max(1, (dcs >> 3) & 0x1F);
        if (context.run.pap.dropCapDistance != kUnset)
            object->dropCap->distance = context.run.pap.dropCapDistance;
        object->range.start.paragraph = paragraph.index;
        object->range.end.paragraph = paragraph.index;
        object->range.end.offset = paragraph.Length();
        model::InsertParagraphTag(paragraph.Stream(), 0, model::TagType::ObjectStart, object->Handle());
        model::AppendParagraphTag(paragraph.Stream(), model::TagType::ObjectEnd, object->Handle());
        paragraph.flags |= model::ParFlag::DropCap;
        context.open.objects.push_back(std::move(object));
        return;
    }
    if (writeEnd)
        WordStoriesAppendCode(context, model::CharCode::ParagraphEnd);
    paragraph.TrimText();
    context.open.paragraph = doc.AppendParagraph(context.run.documentStory);
}

void NextWordParagraph(WordReadContext& context, std::int64_t nextFc) {
    WordRunState& run = context.run;
    // A drop cap goes on in the same paragraph, with what was written there.
    const bool fresh = Paragraph(context).Stream().Size() == 0;
    if (nextFc >= 0 && FindFkpRun(context, nextFc, kParagraphRun))
        ComputeWordRunProperties(context, WordRunPart::Paragraph | WordRunPart::Character);
    ApplyWordParagraphProperties(context);
    if (fresh) {
        run.written = context.document.defaultCharFormat;
    } else {
        // Every slot again, whatever was written before.
        for (int slot = 0; slot < C::Count; ++slot)
            run.written[slot] = static_cast<std::int32_t>(0x80000001u);
    }
    WriteChangedAttributes(context);
}

void RestyleWrittenCharacters(std::int32_t, WordReadContext&) {
    // The runs' character formats are resolved against their paragraph's style when they are
    // written, so there is nothing to take back.
}

namespace {

// The page of the segment the piece starts in: the first character of chars that has one, else
// kAnyPage.
unsigned FirstSegmentPage(const std::vector<PieceChar>& chars) {
    for (const PieceChar& c : chars)
        if (c.page != kAnyPage && c.page != kNoCodePage)
            return c.page;
    return kAnyPage;
}

// A slice of the characters of a piece, from CP cp (of its story) and fc on; the first slice
// starts the piece's segment in page segment, and after the last one the piece ends.
void ReadPieceChars(WordReadContext& context, std::int64_t cp, std::uint32_t fc, int unit,
                    const std::vector<PieceChar>& chars, bool firstSlice, unsigned segment, bool lastSlice) {
    WordRunState& run = context.run;
    if (firstSlice) {
        SelectSegmentFont(context, segment);
        WriteChangedAttributes(context);
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const PieceChar& c = chars[i];
        const std::int64_t at = fc + static_cast<std::int64_t>(i) * unit;
        if (FindFkpRun(context, at, kCharacterRun)) {
            ComputeWordRunProperties(context, WordRunPart::Character);
            WriteChangedAttributes(context);
        }
        if (c.page != kAnyPage && c.page != kNoCodePage && c.page != run.segmentPage) {
            SelectSegmentFont(context, c.page);
            WriteChangedAttributes(context);
        }
        // The piece's modifiers come over the run's flags.
        const bool deleted = IsOn(run.pieceDeleted != kUnset ? run.pieceDeleted : run.chp.deleted);
        const bool special = IsOn(run.pieceSpecial != kUnset ? run.pieceSpecial : run.chp.special);
        if (const std::int64_t global = run.storyStart + cp + static_cast<std::int64_t>(i); global >= run.nextEvent) {
            run.charDeleted = deleted;
            ProcessWordEvents(context, global);
        }
        if (run.skipText)
            continue;
        const bool sectionNext = SectionStartsAt(run, cp + static_cast<std::int64_t>(i) + 1);
        // Deleted text is left out; a deleted section mark still ends its section.
        if (deleted && !(c.unit == 12 && sectionNext))
            continue;
        if (TakeFieldMark(context, c.unit, cp + static_cast<std::int64_t>(i)))
            continue;
        if (special && c.unit == 40 && run.chp.symbol != kUnset) {
            WriteSymbolCharacter(context, c.unit);
            continue;
        }
        if (special && c.unit == 1) {
            ReadWordInlinePicture(context);
            continue;
        }
        if (special && c.unit == 8) {
            ReadWordDrawnObject(context, cp + static_cast<std::int64_t>(i));
            continue;
        }
        if (special && c.unit == 2) {
            WordStoriesAppendCode(context, model::CharCode::NoteNumber);  // an automatically numbered note's mark
            continue;
        }
        if (special && c.unit < 32 && c.unit != 7 && c.unit != 9 && c.unit != 11 && c.unit != 12 &&
            c.unit != 13 && c.unit != 14)
            continue;  // pictures, note marks and the other objects of special runs
        if (c.page == kNoCodePage) {
            // No single-byte page holds it: a special character or a UTF-16 tag.
            const std::uint8_t code = SpecialCharCode(c.unit);
            if (code != SC_NONE && code != 0)
                WordStoriesAppendCode(context, code);
            else
                AppendWide(context, c.unit);
            continue;
        }
        const std::int64_t next = i + 1 < chars.size() || !lastSlice ? at + unit : -1;
        switch (c.byte) {
        case 7:
            HandleWordTableMark(context, next);
            continue;
        case 13:
            // A table inside a cell is read as paragraphs of the cell: its row ends give none.
            if (run.pap.innerRowEnd != kUnset && run.pap.innerRowEnd != 0 && Paragraph(context).Length() == 0) {
                NextWordParagraph(context, next);
                continue;
            }
            EndWordParagraph(context, true);
            ShowWordProgress(context, run.storyStart + cp + static_cast<std::int64_t>(i));
            NextWordParagraph(context, next);
            continue;
        case 12:
            if (sectionNext && BreaksBecomeLineBreaks(context)) {
                // A fragment, or a table, holds no section break: the mark ends the paragraph.
                EndWordParagraph(context, true);
                NextWordParagraph(context, next);
            } else if (sectionNext) {
                BreakSection(context, cp + static_cast<std::int64_t>(i));
                NextWordParagraph(context, next);
            } else {
                WordStoriesAppendCode(context, BreaksBecomeLineBreaks(context) ? model::CharCode::LineBreak : model::CharCode::PageBreak);
            }
            continue;
        case 14:
            WordStoriesAppendCode(context, BreaksBecomeLineBreaks(context) ? model::CharCode::LineBreak : model::CharCode::ColumnBreak);
            continue;
        default: break;
        }
        if (const std::uint8_t code = CodeOfByte(c.byte)) {
            WordStoriesAppendCode(context, code);
            continue;
        }
        if (c.byte >= 32)
            AppendByte(context, c.byte);
    }
}

}  // namespace

void ReadWordPiece(WordReadContext& context, std::int64_t cpStart, std::uint32_t fc, std::int64_t byteLength,
                   bool eightBit, int story) {
    const int unit = eightBit ? 1 : 2;
    const StoryRange range = StoryBounds(context, story);
    std::int64_t start = std::max(cpStart, range.start);
    // The notes' and headers' stories close with a mark of their own that is not read; the
    // header story's separators come before its first entry.
    const bool closed = story == WordStory::Footnotes || story == WordStory::Endnotes || story == WordStory::Headers;
    const std::int64_t end = std::min(cpStart + byteLength / unit, range.end - (closed ? 1 : 0));
    if (story == WordStory::Headers && !context.headerCps.empty())
        start = std::max(start, range.start + context.headerCps.front());
    if (end <= start)
        return;
    const std::int64_t offset = fc + (start - cpStart) * unit;
    const std::int64_t size = (end - start) * unit;
    if (offset + size > static_cast<std::int64_t>(context.wordStream.size))
        throw WordReadError(u"a range of its text lies past the end of the file");
    const std::uint32_t at = static_cast<std::uint32_t>(offset);
    FindFkpRun(context, at, kParagraphRun);
    FindFkpRun(context, at, kCharacterRun);
    ComputeWordRunProperties(context, WordRunPart::Paragraph | WordRunPart::Character | WordRunPart::Picture);
    ApplyWordParagraphProperties(context);
    // The text is read and decoded a slice at a time: one piece may hold a whole long document,
    // and its decoded characters take eight bytes each.
    constexpr std::int64_t kSliceBytes = std::int64_t{1} << 20;
    WordBuffer bytes;
    auto slice = [&](std::int64_t from) {
        bytes.resize(static_cast<std::size_t>(std::min(kSliceBytes, size - from)));
        ReadStreamAt(context.wordStream, offset + from, bytes.data(), static_cast<std::int64_t>(bytes.size()));
        return DecodePiece(context, bytes, eightBit);
    };
    // The first slice is decoded once: it is kept from the search for the segment's page to
    // its reading.
    std::vector<PieceChar> first = slice(0);
    unsigned segment = FirstSegmentPage(first);
    for (std::int64_t from = kSliceBytes; from < size && segment == kAnyPage; from += kSliceBytes)
        segment = FirstSegmentPage(slice(from));
    for (std::int64_t from = 0; from < size; from += kSliceBytes) {
        const std::vector<PieceChar> chars = from == 0 ? std::move(first) : slice(from);
        ReadPieceChars(context, start - range.start + from / unit, at + static_cast<std::uint32_t>(from), unit, chars,
                       from == 0, segment, from + kSliceBytes >= size);
    }
}

namespace {

// When the text ends with a section break and an empty paragraph, the break is the document's
// last paragraph end: the empty paragraph and the last section go.
void DropEmptySectionAtEnd(WordReadContext& context) {
    model::TDoc& doc = context.document;
    const int last = doc.GetStoryEnd(model::Story::Main);
    if (last < 1 || doc.Paragraph(last)->Length() != 0 || doc.SectionCount() < 2)
        return;
    model::TPar& before = *doc.Paragraph(last - 1);
    TMemory& stream = before.Stream();
    TMemory& plain = before.PlainText();
    if (stream.Size() < model::kTagSize || plain.Size() < 1)
        return;
    const int tag = stream.Size() - model::kTagSize;
    if (stream.Data()[tag] != 0 || model::TagTypeAt(stream.Data(), tag) != model::TagType::SectionBreak)
        return;
    doc.DeleteParagraphs(last, 1);
    context.open.paragraph = &before;
    stream.SetSize(tag);
    model::AppendParagraphTag(stream, model::TagType::Special, model::CharCode::ParagraphEnd);
    plain.Data()[plain.Size() - 1] = model::CharCode::ParagraphEnd;
    model::TSection* section = doc.Section(doc.SectionCount() - 1);
    if (doc.DetachSection(section))
        delete section;
    context.section = doc.Section(doc.SectionCount() - 1);
    doc.RebuildSectionRanges();
}

}  // namespace

namespace {

// Takes the empty paragraph that follows a note or header story's last mark out again.
void DropStoryClosingParagraph(WordReadContext& context, int firstIndex) {
    model::TDoc& doc = context.document;
    model::TPar* last = context.open.paragraph;
    if (last->Length() != 0 || last->index <= firstIndex)
        return;
    bool objects = false;
    model::ForEachParagraphTag(*last, [&](int, int, int type, std::uint32_t) {
        objects |= type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd;
        return !objects;
    });
    if (objects)
        return;
    const int index = last->index;
    doc.DeleteParagraphs(index, 1);
    context.open.paragraph = doc.Paragraph(index - 1);
}

// A note story closes with a paragraph mark of no note: the empty paragraph it ends goes.
void DropMarkAfterLastNote(WordReadContext& context, int firstIndex) {
    model::TDoc& doc = context.document;
    const model::TPar* last = context.open.paragraph;
    if (last->Length() != 0 || last->index - 1 < firstIndex)
        return;
    const model::TPar& before = *doc.Paragraph(last->index - 1);
    bool endsNote = false;
    model::ForEachParagraphTag(before, [&](int, int, int type, std::uint32_t value) {
        const model::TField* object = type == model::TagType::ObjectEnd ? model::FieldFromHandle(value) : nullptr;
        endsNote = object && object->kind == model::FieldKind::NoteBody;
        return true;
    });
    if (!endsNote && before.Length() == 1 && before.PlainText().Data()[0] == model::CharCode::ParagraphEnd)
        doc.DeleteParagraphs(before.index, 1);
}

// Reads the pieces' characters of one story into the document's story of that kind.
void ReadWordStory(WordReadContext& context, const PieceTable& table, int story) {
    static constexpr FibField kFieldTables[] = {Fib::fcPlcffldMom, Fib::fcPlcffldFtn,  Fib::fcPlcffldHdr,
                                                {0, 0},            Fib::fcPlcffldEdn,  Fib::fcPlcffldTxbx,
                                                Fib::fcPlcffldHdrTxbx};
    const bool textBoxes = story == WordStory::TextBoxes || story == WordStory::HeaderTextBoxes;
    model::TDoc& doc = context.document;
    files::OpenContext& open = context.open;
    WordRunState& run = context.run;
    const StoryRange range = StoryBounds(context, story);
    run.story = story;
    run.storyStart = range.start;
    run.storyEnd = range.end;
    run.documentStory = story == WordStory::Footnotes  ? model::Story::Footnotes
                        : story == WordStory::Endnotes ? model::Story::Endnotes
                        : story == WordStory::Headers  ? model::Story::HeadersFooters
                                                       : model::Story::Main;
    int firstIndex = open.paragraph->index;
    if (story != WordStory::Main && !textBoxes) {
        open.paragraph = doc.AppendParagraph(run.documentStory);
        firstIndex = open.paragraph->index;
    }
    ReadFibTable(context.plcfFld, kFieldTables[story], context);
    run.fieldInstruction.clear();
    run.fieldText.clear();
    run.fieldObject.clear();
    run.fieldType.clear();
    run.fieldData.clear();
    run.fieldsTooDeep = 0;
    run.written = doc.defaultCharFormat;
    StartWordStoryEvents(context);

    for (const WordPiece& piece : table.pieces) {
        SelectPieceSprms(context, table, piece.prm);
        // Pieces are given in CPs of all the text together; the story keeps what falls in it.
        const std::int64_t unit = piece.eightBit ? 1 : 2;
        if (piece.cpEnd > piece.cpStart && piece.cpEnd > range.start && piece.cpStart < range.end)
            ReadWordPiece(context, piece.cpStart, piece.fc, (piece.cpEnd - piece.cpStart) * unit, piece.eightBit, story);
        if (piece.cpEnd > range.start)
            ShowWordProgress(context, std::min(piece.cpEnd, range.end));
    }
    run.pieceSprms = nullptr;
    run.pieceSprmsLength = 0;
    // Events behind the last character: bookmarks that end with the text, the last note's and
    // the last header's ends.
    if (run.nextEvent <= range.end)
        ProcessWordEvents(context, range.end);
    EndWordStoryEvents(context);
    if (story == WordStory::Footnotes || story == WordStory::Endnotes)
        DropMarkAfterLastNote(context, firstIndex);
    if (story != WordStory::Main && !textBoxes)
        DropStoryClosingParagraph(context, firstIndex);
    if (textBoxes) {
        // What follows the last text box is none; the main text starts afresh.
        if (open.paragraph->index > firstIndex)
            doc.DeleteParagraphs(firstIndex, open.paragraph->index - firstIndex);
        open.paragraph->Stream().Clear();
        open.paragraph->PlainText().Clear();
        open.paragraph->StreamChanged();
    }
}

}  // namespace

void ReadWordStories(WordReadContext& context) {
    files::OpenContext& open = context.open;
    if (!open.paragraph)
        return;
    model::TDoc& doc = context.document;
    ReadFibTable(context.plcfSed, Fib::fcPlcfsed, context);
    PieceTable table;
    ReadPieceTable(context, table);

    WordRunState& run = context.run;
    run.sectionStarts.clear();
    const std::int32_t sections = PlcCount(static_cast<std::uint32_t>(context.plcfSed.size()), 12);
    for (std::int32_t i = 1; i < sections; ++i)
        run.sectionStarts.push_back(PlcCp(context.plcfSed, i));
    std::sort(run.sectionStarts.begin(), run.sectionStarts.end());
    context.section = doc.Section(doc.SectionCount() - 1);
    StartWordEvents(context);
    FillUnset(run.chp);
    ApplyPapSprms(nullptr, 0, run.pap, PapMode::Paragraph, context);
    ResolveStyleCharacters(context);
    ComputeWordRunProperties(context, WordRunPart::Paragraph | WordRunPart::Character | WordRunPart::Picture);

    // Text boxes first: their paragraphs wait for their anchors in the main text and headers.
    for (const int story : {WordStory::TextBoxes, WordStory::HeaderTextBoxes}) {
        const StoryRange range = StoryBounds(context, story);
        if (range.end <= range.start)
            continue;
        model::FlagPush tables(doc, model::DocSwitch::NoTables);
        ReadWordStory(context, table, story);
    }
    ReadWordStory(context, table, WordStory::Main);
    model::TPar* mainLast = open.paragraph;
    // The paragraph after the last mark ends the text: it takes no page of its own.
    if (mainLast->Length() == 0)
        model::SetParFormatAttr(mainLast->format, P::PageBreakBefore, 0);
    // The last section takes the last entry of the section table, with the modifiers of the
    // piece that holds its last mark.
    SelectPieceSprmsAt(context, table, StoryBounds(context, WordStory::Main).end - 1);
    if (context.section)
        ApplyWordSectionProperties(context, *context.section, -1);
    if (FibLong(context, Fib::ccpHdd) > 0) {
        // Each section's header flags (Word 6), from its own section mark's piece.
        std::vector<std::int32_t> headerFlags;
        for (std::int32_t i = 0; i < sections && !context.word97; ++i) {
            const std::int64_t end = PlcCp(context.plcfSed, i + 1);
            SelectPieceSprmsAt(context, table, end - 1);
            SepStaging staging;
            ReadWordSectionStaging(context, end - 1, staging);
            headerFlags.push_back(staging.values[Sep::HeaderFlags] != kUnset ? staging.values[Sep::HeaderFlags] : 0);
        }
        NormalizeWordHeaderTable(context, headerFlags);
    }
    run.pieceSprms = nullptr;
    run.pieceSprmsLength = 0;

    // Notes and headers belong to the document read whole, not to a fragment of another.
    if (!doc.Switch(model::DocSwitch::FragmentLoad)) {
        for (const int story : {WordStory::Footnotes, WordStory::Endnotes, WordStory::Headers}) {
            const StoryRange range = StoryBounds(context, story);
            if (range.end <= range.start || (story == WordStory::Headers && context.headerCps.empty()))
                continue;
            model::FlagPush tables(doc, model::DocSwitch::NoTables, false);
            ReadWordStory(context, table, story);
        }
    }
    open.paragraph = mainLast;
    run.story = WordStory::Main;
    run.documentStory = model::Story::Main;
    for (model::TPar* paragraph : run.collapsedParagraphs)
        model::SetParFormatAttr(paragraph->format, P::Collapsed, 1);
    DropEmptySectionAtEnd(context);
}

}  // namespace formats
