#include "formats/WriReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "files/DocFormats.h"
#include "framework/CodePages.h"
#include "model/DocGraphic.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "model/TabStops.h"
#include "platform/Metafile.h"

namespace formats {

namespace {

namespace C = model::CharSlot;
namespace P = model::ParAttr;

constexpr std::size_t kPage = 128;
constexpr std::size_t kChpSize = 6;
constexpr std::size_t kPapSize = 78;
// Write files are small; anything larger is not one.
constexpr std::size_t kMaxWriBytes = std::size_t(64) << 20;
// The OEM code page of the DOS word processor's files (the United States one).
constexpr unsigned kWriOemCodePage = 437;

std::uint16_t U16(const WriReadContext& context, std::size_t at) {
    return at + 2 <= context.bytes.size() ? static_cast<std::uint16_t>(context.bytes[at] | context.bytes[at + 1] << 8) : 0;
}
std::uint32_t U32(const WriReadContext& context, std::size_t at) {
    return static_cast<std::uint32_t>(U16(context, at)) | static_cast<std::uint32_t>(U16(context, at + 2)) << 16;
}

// One formatting run of a property page: [start, end) of the text and its property bytes.
struct WriRun {
    std::uint32_t start = 0, end = 0;
    std::uint8_t props[kPapSize] = {};
};

// Walks the runs of the property pages from a first page on, page after page.
class WriRuns {
public:
    WriRuns(const WriReadContext& context, std::size_t firstPage, bool paragraphs)
        : context_(context), page_(firstPage), paragraphs_(paragraphs) {}

    // The next run; false when the pages end or no longer hold runs.
    bool Next(WriRun& run) {
        for (;;) {
            const std::size_t base = page_ * kPage;
            if (base + kPage > context_.bytes.size() || page_ >= pageLimit_)
                return false;
            const std::size_t cfod = context_.bytes[base + kPage - 1];
            // Each FOD takes 6 bytes from offset 4; they must stay inside the page.
            if (cfod == 0 || 4 + 6 * cfod > kPage - 1) {
                return false;
            }
            if (entry_ < cfod) {
                const std::size_t fod = base + 4 + 6 * entry_;
                run.start = entry_ == 0 ? U32(context_, base) : previousEnd_;
                run.end = U32(context_, fod);
                previousEnd_ = run.end;
                Defaults(run);
                const std::uint16_t bfprop = U16(context_, fod + 4);
                if (bfprop != 0xFFFF && 4 + std::size_t{bfprop} < kPage - 1) {
                    const std::size_t at = base + 4 + bfprop;
                    const std::size_t count = context_.bytes[at];
                    // An FPROP fills at most the property record and never reaches past its page.
                    const std::size_t limit = std::min({count, paragraphs_ ? kPapSize : kChpSize, kPage - 1 - (4 + bfprop) - 1});
                    std::memcpy(run.props, context_.bytes.data() + at + 1, limit);
                }
                ++entry_;
                return true;
            }
            ++page_;
            entry_ = 0;
        }
    }
    void Limit(std::size_t pages) { pageLimit_ = pages; }

private:
    void Defaults(WriRun& run) const {
        std::fill(std::begin(run.props), std::end(run.props), 0);
        if (paragraphs_) {
            run.props[0] = 61;
            run.props[2] = 30;
            run.props[10] = 240 & 0xFF;
            run.props[11] = 240 >> 8;
        } else {
            run.props[0] = 1;
            run.props[2] = 24;
        }
    }

    const WriReadContext& context_;
    std::size_t page_;
    std::size_t entry_ = 0;
    std::uint32_t previousEnd_ = 0;
    bool paragraphs_;
    std::size_t pageLimit_ = static_cast<std::size_t>(-1);
};

std::int16_t Signed16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

model::CharFormat CharFormatOf(const WriReadContext& context, const WriRun& run) {
    model::CharFormat format = context.open.document.defaultCharFormat;
    const std::uint8_t* chp = run.props;
    const std::size_t font = static_cast<std::size_t>(chp[4] & 7) * 64 + (chp[1] >> 2);
    if (font < context.fonts.size() && context.fonts[font] >= 0)
        format[C::Font] = context.fonts[font];
    format[C::Size] = chp[2];
    format[C::Bold] = chp[1] & 1;
    format[C::Italic] = (chp[1] >> 1) & 1;
    format[C::Underline] = chp[3] & 1;
    const std::int8_t position = static_cast<std::int8_t>(chp[5]);
    format[C::VertAlign] = position == 0 ? 0 : position > 0 ? 1 : 2;
    return format;
}

model::ParFormat ParFormatOf(const WriRun& run) {
    model::ParFormat format = model::DefaultParFormat();
    const std::uint8_t* pap = run.props;
    model::SetParFormatAttr(format, P::Alignment, pap[1] & 3);
    model::SetParFormatAttr(format, P::RightIndent, Signed16(pap + 4));
    model::SetParFormatAttr(format, P::LeftIndent, Signed16(pap + 6));
    model::SetParFormatAttr(format, P::FirstIndent, Signed16(pap + 8));
    // 240ths of a line as multiples; a negative height is a least height in twips (the DOS
    // word processor's titles are set so), which as a negative multiple would make lines overlap.
    const std::int16_t line = Signed16(pap + 10);
    model::SetParFormatAttr(format, P::LineSpacing, line < 0 ? -line : line);
    if (line < 0)
        model::SetParFormatAttr(format, P::LineSpacingMultiple, 0);
    if (Signed16(pap + 22) != 0) {
        model::TTabTable tabs;
        for (int i = 0; i < 14; ++i) {
            const std::uint8_t* entry = pap + 22 + 4 * i;
            const std::int16_t position = Signed16(entry);
            if (position == 0)
                break;
            model::AddTabStop(tabs, model::PackTabStop(position, (entry[2] & 7) ? model::taDecimal : model::taLeft, 0));
        }
        model::SortTabStops(tabs);
        model::SetParFormatAttr(format, P::Tabs, model::InternTabTable(tabs));
    }
    return format;
}

// Reading state of the text: the runs, the position and the paragraph being built.
struct WriText {
    WriReadContext& context;
    WriRuns paragraphs, characters;
    WriRun par, chr;
    bool hasPar = false, hasChr = false;
    std::uint32_t fcMac;
};

void WriReaderAppendCode(files::OpenContext& open, std::uint8_t code) {
    model::AppendParagraphTag(open.paragraph->Stream(), model::TagType::Special, code);
    open.paragraph->PlainText().AppendByte(code);
}

void WriteChangedFromDefault(WriText& text) {
    if (!text.hasChr)
        return;
    const model::CharFormat format = CharFormatOf(text.context, text.chr);
    const model::CharFormat& defaults = text.context.open.document.defaultCharFormat;
    for (int slot = 0; slot < C::Count; ++slot)
        if (format[slot] != defaults[slot])
            model::AppendParagraphTag(text.context.open.paragraph->Stream(), slot, static_cast<std::uint32_t>(format[slot]));
}

// The character runs follow the position.
void FollowCharacterRuns(WriText& text, std::uint32_t position, bool writeAll) {
    bool changed = false;
    while (text.hasChr && text.chr.end <= position) {
        text.hasChr = text.characters.Next(text.chr);
        changed = true;
    }
    if (changed && writeAll && text.hasChr) {
        const model::CharFormat format = CharFormatOf(text.context, text.chr);
        model::AppendCharAttrTags(text.context.open.paragraph->Stream(), format);
    }
}

// A picture paragraph's metafile as an inline picture of the current paragraph; false when the
// paragraph holds no picture data at all (its text is then read as text).
bool MakeWriPicture(WriText& text, std::uint32_t at) {
    WriReadContext& context = text.context;
    if (at + 40 > context.bytes.size())
        return false;
    const int mm = U16(context, at);
    if (mm == 227 || mm == 228)
        return true;  // an OLE object or a bitmap: passed over
    const std::uint32_t cbSize = U32(context, at + 32);
    if (cbSize == 0 || std::uint64_t{at} + 40 + cbSize > context.bytes.size() || std::uint64_t{at} + 40 + cbSize > text.par.end)
        return false;
    METAFILEPICT frame;
    frame.mm = mm & 15;
    frame.xExt = static_cast<std::int16_t>(U16(context, at + 2));
    frame.yExt = static_cast<std::int16_t>(U16(context, at + 4));
    HENHMETAFILE emf = SetWinMetaFileBits(cbSize, context.bytes.data() + at + 40, nullptr, &frame);
    if (!emf)
        return false;
    std::string bytes(GetEnhMetaFileBits(emf, 0, nullptr), '\0');
    const bool copied = !bytes.empty() &&
                        GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())) == bytes.size();
    DeleteEnhMetaFile(emf);
    if (!copied)
        return true;
    model::TDoc& doc = context.open.document;
    auto shape = std::make_unique<model::TShape>(&doc);
    model::TDocGraphic& graphic = shape->Picture();
    if (!graphic.SetDataFile(std::string(), bytes.data(), bytes.size()))
        return true;
    model::TShapeProps& props = shape->Props();
    props.naturalWidth = std::max<int>(1, static_cast<std::int16_t>(U16(context, at + 10)));
    props.naturalHeight = std::max<int>(1, static_cast<std::int16_t>(U16(context, at + 12)));
    props.scaleX = std::clamp(U16(context, at + 36) / 10, 1, 1000);
    props.scaleY = std::clamp(U16(context, at + 38) / 10, 1, 1000);
    model::TShape* added = doc.AddShape(std::move(shape));
    model::AppendParagraphTag(context.open.paragraph->Stream(), model::TagType::Shape, added->Handle());
    context.open.paragraph->PlainText().AppendByte(model::CharCode::Picture);
    return true;
}

// Header, footer and picture paragraphs are passed over; a picture paragraph leaves its picture.
std::uint32_t SkipSpecialParagraphs(WriText& text, std::uint32_t position) {
    while (text.hasPar && position < text.fcMac && (text.par.props[16] & 0x16)) {
        // A picture paragraph without picture data keeps its text.
        if ((text.par.props[16] & 0x16) == 0x10 && !MakeWriPicture(text, position))
            break;
        if (text.par.end <= position)
            break;  // a run that does not move the text on
        position = text.par.end;
        if (position < text.fcMac)
            text.hasPar = text.paragraphs.Next(text.par);
        FollowCharacterRuns(text, position, false);
    }
    return position;
}

// A character of the OEM code page: the Windows code page's byte when it has the character, else
// the character itself.
void AppendWriOemChar(files::OpenContext& open, std::uint8_t byte) {
    const std::u16string wide = AnsiToWideCP(std::string_view(reinterpret_cast<const char*>(&byte), 1), kWriOemCodePage);
    const char16_t c = wide.size() == 1 ? wide[0] : u'?';
    if (c == 0xA0) {
        WriReaderAppendCode(open, model::CharCode::NonBreakingSpace);
        return;
    }
    if (const int ansi = ExactByteOfChar(c, 1252); ansi >= 0) {
        const auto byte = static_cast<std::uint8_t>(ansi);
        open.paragraph->Stream().Append(&byte, 1);
        open.paragraph->PlainText().Append(&byte, 1);
        return;
    }
    model::AppendParagraphTag(open.paragraph->Stream(), model::TagType::Wide, c);
    open.paragraph->PlainText().AppendByte(model::CharCode::WideChar);
}

}  // namespace

void ReadWriFonts(WriReadContext& context) {
    const std::size_t pnFfntb = U16(context, 28), pnMac = U16(context, 96);
    const std::size_t pages = context.bytes.size() / kPage;
    // A zero page count stands for the file's own.
    if (pnFfntb == 0 || pnFfntb >= (pnMac == 0 ? pages : std::min(pnMac, pages)))
        return;
    std::size_t at = pnFfntb * kPage + 2;
    const std::size_t count = U16(context, pnFfntb * kPage);
    while (context.fonts.size() < count && at + 2 <= context.bytes.size()) {
        const std::uint16_t size = U16(context, at);
        if (size == 0)
            break;
        if (size == 0xFFFF) {
            at = (at / kPage + 1) * kPage;  // goes on at the next page
            continue;
        }
        std::u16string name;
        for (std::size_t k = at + 3; k < context.bytes.size() && k < at + 2 + size && name.size() < 33 && context.bytes[k]; ++k)
            name += static_cast<char16_t>(context.bytes[k]);
        std::int32_t font = -1;
        if (model::FontManager && !name.empty()) {
            font = model::FontManager->FindDocFontByName(name);
            if (font < 0)
                font = model::FontManager->FindOrAddDocFont(name, DEFAULT_CHARSET, false);
        }
        context.fonts.push_back(font);
        at += std::size_t{size} + 2;
    }
}

void ReadWriText(WriReadContext& context) {
    files::OpenContext& open = context.open;
    model::TDoc& doc = open.document;
    const std::uint32_t fcMac = std::min<std::uint32_t>(U32(context, 14), static_cast<std::uint32_t>(context.bytes.size()));
    const std::size_t pnChar = (std::size_t{fcMac} + kPage - 1) / kPage;
    WriText text{context, WriRuns(context, U16(context, 18), true), WriRuns(context, pnChar, false), {}, {}, false, false, fcMac};
    text.paragraphs.Limit(U16(context, 96) == 0 ? context.bytes.size() / kPage : U16(context, 96));
    text.hasPar = text.paragraphs.Next(text.par);
    text.hasChr = text.characters.Next(text.chr);
    std::uint32_t position = 128;
    FollowCharacterRuns(text, position, false);
    position = SkipSpecialParagraphs(text, position);
    WriteChangedFromDefault(text);
    const std::uint8_t* bytes = context.bytes.data();
    while (position < fcMac) {
        const std::uint8_t c = bytes[position];
        if (c == 9 || c == 12) {
            WriReaderAppendCode(open, c == 9 ? model::CharCode::Tab : model::CharCode::PageBreak);
            ++position;
        } else if (c == 13) {
            WriReaderAppendCode(open, model::CharCode::ParagraphEnd);
            if (text.hasPar)
                open.paragraph->format = ParFormatOf(text.par);
            open.paragraph = doc.AppendParagraph(model::Story::Main);
            position += 2;
            // The run that covers the new position, not simply the next one.
            while (text.hasPar && text.par.end <= position && position < fcMac)
                text.hasPar = text.paragraphs.Next(text.par);
            FollowCharacterRuns(text, position, false);
            position = SkipSpecialParagraphs(text, position);
            WriteChangedFromDefault(text);
            continue;
        } else if (c >= 0x80 && context.codePage != 1252) {
            AppendWriOemChar(open, c);
            ++position;
        } else if (c >= 32) {
            const std::uint32_t runEnd = text.hasChr ? std::min(text.chr.end, fcMac) : fcMac;
            int count = std::max(1, files::ScanPlainByteRun(bytes + position, static_cast<int>(std::max<std::uint32_t>(runEnd, position + 1) - position)));
            if (context.codePage != 1252)
                count = static_cast<int>(std::find_if(bytes + position, bytes + position + count,
                                                      [](std::uint8_t b) { return b >= 0x80; }) - (bytes + position));
            open.paragraph->Stream().Append(bytes + position, count);
            open.paragraph->PlainText().Append(bytes + position, count);
            position += static_cast<std::uint32_t>(count);
        } else {
            ++position;
        }
        FollowCharacterRuns(text, position, true);
    }
    if (text.hasPar)
        open.paragraph->format = ParFormatOf(text.par);
}

bool ReadWri(files::OpenContext& open) {
    if (open.document.Switch(model::DocSwitch::PropertiesOnly))
        return true;
    WriReadContext context{open, {}, {}};
    try {
        // The whole file, from the window the open flow filled on.
        for (;;) {
            context.bytes.insert(context.bytes.end(), open.pos, open.end);
            open.pos = open.end;
            if (context.bytes.size() > kMaxWriBytes) {
                open.Refuse(files::RefusalKind::TooLarge, u"a Write file is at most 64 MB");
                return false;
            }
            if (open.endOfFile)
                break;
            files::RefillReadBuffer(open);
            if (open.Ahead() == 0)
                break;
        }
        if (context.bytes.size() < kPage) {
            open.Refuse(files::RefusalKind::Damaged, u"it is shorter than a Write file's header");
            return false;
        }
        // A file cut short would open with part of its text, and a save would write that over
        // the whole.
        if (U32(context, 14) > context.bytes.size()) {
            open.Refuse(files::RefusalKind::Damaged, u"its text runs past the end of the file");
            return false;
        }
        // A style sheet's name at byte 30 marks a file of the DOS word processor.
        if (context.bytes[30] >= 32 && context.bytes[30] < 127)
            context.codePage = kWriOemCodePage;
        ReadWriFonts(context);
        ReadWriText(context);
    } catch (const files::ReadError&) {
        open.Refuse(files::RefusalKind::Damaged, u"it cannot be read to the end");
        return false;
    }
    return true;
}

void RegisterWriReader() { files::RegisterDocumentReader(model::DocFormat::Write, ReadWri); }

}  // namespace formats
