#include "formats/winword/WordStories.h"

#include <algorithm>
#include <vector>

#include "formats/winword/WordRead.h"
#include "model/Document.h"
#include "model/Paragraph.h"

namespace formats {

namespace {

// A piece of text: its CP range and where its characters stand in "WordDocument".
struct WordPiece {
    std::int64_t cpStart, cpEnd;
    std::uint32_t fc;
    bool wide;
};

void EndParagraph(WordReadContext& context) {
    files::OpenContext& open = context.open;
    model::AppendParagraphTag(open.paragraph->Stream(), model::TagType::Special, model::CharCode::ParagraphEnd);
    open.paragraph->PlainText().AppendByte(model::CharCode::ParagraphEnd);
    open.paragraph = context.document.AppendParagraph(model::Story::Main);
}

void AppendCode(WordReadContext& context, std::uint8_t code) {
    model::AppendParagraphTag(context.open.paragraph->Stream(), model::TagType::Special, code);
    context.open.paragraph->PlainText().AppendByte(code);
}

// Field marks: what stands between a field's begin and its separator (or end) is its
// instruction, which is not text; the result is.
struct FieldMarks {
    static constexpr std::size_t kMaxDepth = 16;
    std::vector<bool> inInstruction;
    std::size_t deeper = 0;  // fields past the depth limit, read as plain text

    // True when the character is a mark or part of an instruction.
    bool Take(std::uint16_t c) {
        if (c == 19) {
            if (inInstruction.size() < kMaxDepth)
                inInstruction.push_back(true);
            else
                ++deeper;
            return true;
        }
        if (c == 20 || c == 21) {
            if (deeper > 0) {
                deeper -= c == 21;
            } else if (!inInstruction.empty()) {
                if (c == 20)
                    inInstruction.back() = false;
                else
                    inInstruction.pop_back();
            }
            return true;
        }
        for (bool instruction : inInstruction)
            if (instruction)
                return true;
        return false;
    }
};

void AppendCharacter(WordReadContext& context, std::uint16_t c) {
    model::TPar& paragraph = *context.open.paragraph;
    switch (c) {
    case 13:
    case 7: EndParagraph(context); return;
    case 9: AppendCode(context, model::CharCode::Tab); return;
    case 11: AppendCode(context, model::CharCode::LineBreak); return;
    case 12: AppendCode(context, model::CharCode::PageBreak); return;
    case 14: AppendCode(context, model::CharCode::ColumnBreak); return;
    case 30: AppendCode(context, model::CharCode::NonBreakingHyphen); return;
    case 31: AppendCode(context, model::CharCode::OptionalHyphen); return;
    case 160: AppendCode(context, model::CharCode::NonBreakingSpace); return;
    default: break;
    }
    if (c < 32)
        return;  // field marks and other special characters belong to the runs still to come
    if (c < 128 || !context.word97) {
        const std::uint8_t byte = static_cast<std::uint8_t>(c);
        paragraph.Stream().Append(&byte, 1);
        paragraph.PlainText().Append(&byte, 1);
        return;
    }
    model::AppendParagraphTag(paragraph.Stream(), model::TagType::Wide, c);
    paragraph.PlainText().AppendByte(model::CharCode::WideChar);
}

// The pieces of the CLX; a file without a piece table (Word 6, not complex) has one piece.
std::vector<WordPiece> ReadPieces(WordReadContext& context) {
    std::vector<WordPiece> pieces;
    const bool complex = FibWord(context, Fib::flags) & FibFlag::Complex;
    if (!context.word97 && !complex) {
        pieces.push_back({0, FibLong(context, Fib::ccpText), FibLong(context, Fib::fcMin), false});
        return pieces;
    }
    WordBuffer clx;
    ReadFibTable(clx, Fib::fcClx, context);
    std::size_t at = 0;
    while (at < clx.size() && clx[at] == 1) {
        if (at + 3 > clx.size())
            return pieces;
        at += 3 + ReadU16(clx.data() + at + 1);
    }
    if (at + 5 > clx.size() || clx[at] != 2)
        return pieces;
    const std::uint32_t length = std::min<std::uint64_t>(ReadU32(clx.data() + at + 1), clx.size() - at - 5);
    const std::uint8_t* plc = clx.data() + at + 5;
    const std::int32_t count = PlcCount(length, 8);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* pcd = plc + 4 * (count + 1) + 8 * i;
        std::uint32_t fc = ReadU32(pcd + 2);
        bool wide = context.word97;
        if (fc & 0x40000000u) {
            fc = (fc & ~0x40000000u) / 2;
            wide = false;
        }
        pieces.push_back({static_cast<std::int32_t>(ReadU32(plc + 4 * i)),
                          static_cast<std::int32_t>(ReadU32(plc + 4 * (i + 1))), fc, wide});
    }
    return pieces;
}

}  // namespace

void ReadWordStories(WordReadContext& context) {
    const std::int64_t mainEnd = FibLong(context, Fib::ccpText);
    if (mainEnd <= 0 || !context.open.paragraph)
        return;
    WordBuffer bytes;
    FieldMarks fields;
    for (const WordPiece& piece : ReadPieces(context)) {
        const std::int64_t start = std::max<std::int64_t>(piece.cpStart, 0);
        const std::int64_t end = std::min(piece.cpEnd, mainEnd);
        if (end <= start)
            continue;
        // The piece's own start counts from its fc; the checks of ReadStreamAt keep the length
        // within the stream before anything is allocated.
        const std::int64_t unit = piece.wide ? 2 : 1;
        const std::int64_t offset = piece.fc + (start - piece.cpStart) * unit;
        const std::int64_t size = (end - start) * unit;
        if (offset + size > static_cast<std::int64_t>(context.wordStream.size))
            throw WordReadError("text outside its stream");
        bytes.resize(static_cast<std::size_t>(size));
        ReadStreamAt(context.wordStream, offset, bytes.data(), size);
        for (std::int64_t i = 0; i < end - start; ++i) {
            const std::uint16_t c = piece.wide ? ReadU16(bytes.data() + 2 * i) : bytes[i];
            if (!fields.Take(c))
                AppendCharacter(context, c);
        }
    }
}

void RestyleWrittenCharacters(std::int32_t, WordReadContext&) {
    // FIXME: no character attribute tags are written before the formatting runs exist.
}

}  // namespace formats
