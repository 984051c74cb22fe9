#include "layout/Measure.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "framework/Exceptions.h"

#include "layout/LineBreak.h"
#include "model/DocObjects.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "model/TabStops.h"
#include "model/Tables.h"
#include "platform/Gdi.h"
#include "platform/GdiShaping.h"
#include "platform/Nls.h"

namespace layout {

using namespace model;

namespace {

InlineShapeSizer shapeSizer = nullptr;
HDC layoutDc = nullptr;

constexpr int kMeasureNoWidthLimitSwitch = 69;

// Control codes and the characters drawn and measured in their place.
std::uint8_t DisplayChar(std::uint8_t code) {
    switch (code) {
    case CharCode::ParagraphEnd: return 182;
    case CharCode::CellEnd:
    case CharCode::RowEnd: return 164;
    case CharCode::NonBreakingSpace: return 176;
    case CharCode::NonBreakingHyphen: return 150;
    case CharCode::EmDash: return 151;
    case CharCode::EnDash: return 150;
    case CharCode::OptionalHyphen: return 45;
    default: return code;
    }
}

// The code under which a wide character meets the break rules: the space, the hyphen, the dashes
// and the special spaces break a line as their 8-bit forms do. Text that a field builds (an
// index, a table of contents) holds every character as a wide one and would otherwise break
// only inside its words.
std::uint8_t WideBreakCode(std::uint32_t c) {
    switch (c) {
    case u' ': return ' ';
    case u'-': return '-';
    case 0x2013: return CharCode::EnDash;
    case 0x2014: return CharCode::EmDash;
    case 0x2002: return CharCode::EnSpace;
    case 0x2003: return CharCode::EmSpace;
    case 0x2005: return CharCode::QuarterEmSpace;
    default: return CharCode::WideChar;
    }
}

}  // namespace

namespace {

constexpr std::size_t kMaxByteWidthTables = 256;

// Per realized font and code page: each byte's character and width. Building the table asks
// the font once per byte; afterwards a run of text bytes is measured from the table, as long as
// none of its characters shapes with its neighbours (those runs are still shaped whole).
struct ByteWidthTables {
    struct Key {
        const TSharedFont* font;
        UINT codePage;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<const void*>()(key.font) ^ (static_cast<std::size_t>(key.codePage) << 1);
        }
    };
    std::unordered_map<Key, std::unique_ptr<ByteWidths>, KeyHash> tables;
    // The tables of the last overflow live on until the next one: a line being measured may
    // still hold one of them.
    std::unordered_map<Key, std::unique_ptr<ByteWidths>, KeyHash> retired;
};

// A shared font freed and another made in its place at the same address is told apart by its
// handle and request; either way the table is measured again.
bool SameRealizedFont(const ByteWidths& table, const TSharedFont& font) {
    return table.handle == font.handle && std::memcmp(&table.request, &font.keyFormat, sizeof(CharFormat)) == 0;
}

}  // namespace

const ByteWidths& ByteWidthsOf(TSharedFont& font, UINT codePage) {
    // Measuring runs on the thread that lays out; a print job on another thread keeps its own.
    thread_local ByteWidthTables cache;
    std::unique_ptr<ByteWidths>& slot = cache.tables[ByteWidthTables::Key{&font, codePage}];
    if (slot && SameRealizedFont(*slot, font))
        return *slot;
    if (cache.tables.size() > kMaxByteWidthTables) {
        cache.retired = std::move(cache.tables);
        cache.tables.clear();
        return ByteWidthsOf(font, codePage);
    }
    slot = std::make_unique<ByteWidths>();
    slot->handle = font.handle;
    slot->request = font.keyFormat;
    SelectObject(LayoutDc(), font.handle);
    for (int byte = 1; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        char16_t code = 0;
        if (MultiByteToWideChar(codePage, MB_PRECOMPOSED, &in, 1, &code, 1) != 1)
            code = u'?';
        int width = 0;
        GCP_RESULTSW results;
        results.lpDx = &width;
        if (!GetCharacterPlacementW(LayoutDc(), &code, 1, 0, &results, 0))
            width = 0;
        slot->widths[static_cast<std::size_t>(byte)] = width;
        slot->shaped[static_cast<std::size_t>(byte)] = IsTextShapedAsRun(LayoutDc(), &code, 1) != FALSE;
    }
    return *slot;
}

void SetInlineShapeSizer(InlineShapeSizer sizer) { shapeSizer = sizer; }

std::int32_t NumberPictureScale(std::int32_t naturalHeight, std::int32_t fontHeight) {
    if (naturalHeight <= 0)
        return 100;
    const std::int64_t scale = (85LL * std::max(0, fontHeight) + naturalHeight / 2) / naturalHeight;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(scale, 1, 0x7FFF));
}

InlineShapeSize SizeInlineShape(TDoc&, std::uint32_t handle, std::int32_t availableTwips) {
    InlineShapeSize size;
    const TShape* shape = LookupModelObjectAs<TShape>(handle, ModelObjectKind::Shape);
    if (!shape)
        return size;
    const TShapeProps& props = shape->Props();
    if (shape->IsHorizontalRule()) {
        const std::int32_t available = std::max(0, availableTwips);
        const std::int32_t percent = props.GetProp(spPctHR);  // tenths of a percent
        if (percent >= 10 && percent <= 1000) {
            size.width = static_cast<std::int32_t>(static_cast<std::int64_t>(available) * percent / 1000);
        } else {
            const std::int32_t width = props.GetProp(spWidthHR);
            size.width = width < available / 100 ? available : std::min(width, available);
        }
        size.height = HorizontalRuleHeight(props) + kHorizontalRuleMargin;
        size.rule = true;
        return size;
    }
    size.width = static_cast<std::int32_t>(static_cast<std::int64_t>(props.naturalWidth) * props.scaleX / 100);
    size.height = static_cast<std::int32_t>(static_cast<std::int64_t>(props.naturalHeight) * props.scaleY / 100);
    return size;
}

std::uint32_t FirstShapeOnLine(const TLine& line) {
    const std::uint8_t* data = line.Par->Stream().Data();
    const int end = std::min(line.StreamOffset + line.StreamLength, line.Par->Stream().Size());
    for (int pos = line.StreamOffset; pos < end;) {
        const int length = StreamItemLength(data, pos, end);
        if (data[pos] == 0 && length == kTagSize && TagTypeAt(data, pos) == TagType::Shape)
            return TagValueAt(data, pos);
        pos += length;
    }
    return 0;
}

HDC LayoutDc() {
    if (!layoutDc)
        layoutDc = CreateCompatibleDC(nullptr);
    return layoutDc;
}

TSharedFont* SelectStateFont(const CharFormat& state) {
    const std::int32_t size = state[CharSlot::Size];
    return model::FontManager->SelectSharedFont(state, -(size < 0 ? -size : size), false, true, LayoutDc());
}

void ZoomStateSizes(CharFormat& state) {
    state[CharSlot::Size] = -LayoutFontHeight(state[CharSlot::Size]);
    if (state[CharSlot::Kerning] > 0)
        state[CharSlot::Kerning] = -LayoutFontHeight(state[CharSlot::Kerning]);
}

namespace {
const TWrapContext* measuringWrap = nullptr;  // the wrap context of the line being measured
TPar* measuringPar = nullptr;                 // the paragraph of the line being measured
}  // namespace

std::int32_t GetLineStartX(const TLine& line) {
    if (line.IsDropCap())
        return 0;
    std::int32_t segmentLeft = 0;
    const bool segment = measuringWrap && measuringWrap->Segments.Size() >= static_cast<int>(sizeof(RECT));
    if (segment) {
        const auto* rects = reinterpret_cast<const RECT*>(measuringWrap->Segments.Data());
        segmentLeft = TwipsToLayout(rects[measuringWrap->Segments.Size() / sizeof(RECT) - 1].left);
        if (!(line.Flags & LineFlag::FirstSegment))
            return segmentLeft;
    }
    const ParFormat& format = line.Par->format;
    std::int32_t indent = GetParFormatAttr(format, ParAttr::LeftIndent);
    if (LineStartsParagraphText(line))
        indent += GetParFormatAttr(format, ParAttr::FirstIndent);
    TDoc* doc = line.Par->Document();
    if (indent < 0 && doc && (doc->viewMode == 1 || doc->viewMode == 2))
        indent = 0;
    const std::int32_t start = segment ? std::max(TwipsToLayout(indent), segmentLeft) : TwipsToLayout(indent);
    const std::int32_t number = ListNumberWidth(line);
    // A centred or right-aligned number reaches left of the indent by its shift.
    return number > 0 ? start + number - line.Par->ListNumberParagraph()->listNumberShift : start;
}

std::int32_t ListNumberWidth(const TLine& line) {
    if (!LineCarriesListNumber(line))
        return 0;
    TPar& number = *line.Par->ListNumberParagraph();
    if (!number.IsLaidOut() || number.LineCount() == 0) {
        // Measuring the number must not disturb the state of the line being measured.
        const CharFormat saved = CurrentState();
        number.Reformat(true, 0x7FFFFFFF);
        CurrentState() = saved;
        SelectStateFont(saved);
        TDoc* doc = line.Par->Document();
        TabManager().ExpandTabStops(line.Par->format, doc ? doc->defaultTabWidth : kDefaultTabWidth);
    }
    const TLine* first = LineAt(number, 0);
    if (!first || first->CharCount == 0)
        return 0;
    // The number's own end mark is not shown before the text.
    int end = first->CharCount;
    if (first->CharAt(end - 1) == CharCode::ParagraphEnd)
        --end;
    return std::max(0, first->X(end) - first->X(0));
}

int ScreenZoom(const TDoc& doc) { return std::max(1, doc.ZoomedPpiX() * 100 / 96); }

namespace {

// A printer page of 300 pixels an inch or more takes the layout's positions as they stand: its
// pixels are too small for the measured widths' choice of side to show, and measuring every
// printed line again at the printer's size took a sixth of the printing.
bool LayoutPositionsSuffice(const TDoc& doc) { return doc.Switch(DocSwitch::PrinterDrawing) && doc.ZoomedPpiX() >= 300; }

// The zooms the widths were made for, and whether they were measured or taken from the layout.
std::uint32_t ZoomKey(const TDoc& doc) {
    return static_cast<std::uint32_t>(doc.EffectiveZoom() & 0x7FFF) | static_cast<std::uint32_t>(doc.Zoom() & 0x7FFF) << 16 |
           (LayoutPositionsSuffice(doc) ? 0x80000000u : 0u);
}

}  // namespace

void EnsureLineScreenWidths(TLine& line) {
    TPar& par = *line.Par;
    TDoc* doc = par.Document();
    if (!doc)
        return;
    auto* block = static_cast<std::uint8_t*>(par.ScreenWidths());
    const std::uint32_t key = ZoomKey(*doc);
    if (!block) {
        block = static_cast<std::uint8_t*>(std::calloc(1, 4 + 2 * static_cast<std::size_t>(par.Length())));
        if (!block)
            RaiseOutOfMemory();
        par.SetScreenWidths(block);
        std::memcpy(block, &key, 4);
        for (int i = 0; i < par.LineCount(); ++i)
            LineAt(par, i)->Flags &= static_cast<std::uint16_t>(~LineFlag::ScreenWidthsValid);
    } else if (std::memcmp(block, &key, 4) != 0) {
        std::memcpy(block, &key, 4);
        for (int i = 0; i < par.LineCount(); ++i)
            LineAt(par, i)->Flags &= static_cast<std::uint16_t>(~LineFlag::ScreenWidthsValid);
    }
    if (line.Flags & LineFlag::ScreenWidthsValid)
        return;
    const int zoom = ScreenZoom(*doc);
    // The characters measured again at the screen size: fonts of the line's own sizes scaled by
    // the screen zoom, without a width limit, into a scratch copy of the line.
    std::vector<std::int32_t> measured(static_cast<std::size_t>(std::max(0, line.CharCount)), -1);
    if (!(key & 0x80000000u)) {
        CharFormat& state = CurrentState();
        const CharFormat saved = state;
        RestoreAttributeState(*doc, line.StartState, state);
        ZoomStateSizes(state);
        state[CharSlot::Size] = static_cast<std::int32_t>(static_cast<std::int64_t>(state[CharSlot::Size]) * zoom / 100);
        if (state[CharSlot::Kerning] > 0)
            state[CharSlot::Kerning] =
                static_cast<std::int32_t>(static_cast<std::int64_t>(state[CharSlot::Kerning]) * zoom / 100);
        TabManager().ExpandTabStops(par.format, doc->defaultTabWidth);
        SelectStateFont(state);
        TLine copy = line;
        copy.Positions = nullptr;
        doc->PushFlag(kMeasureNoWidthLimitSwitch);
        doc->PushFlag(DocSwitch::MeasureAtScreenZoom);
        try {
            MeasureLineChars(copy, nullptr, line.StreamOffset + line.StreamLength);
        } catch (...) {
            doc->PopFlags(2);
            std::free(copy.Positions);
            state = saved;
            throw;
        }
        doc->PopFlags(2);
        const int count = std::min(copy.CharCount, line.CharCount);
        for (int i = 0; i < count; ++i)
            measured[static_cast<std::size_t>(i)] = (copy.X(i + 1) - copy.X(i) + 8) / 16;
        std::free(copy.Positions);
        state = saved;
        if (saved[CharSlot::Font] >= 0 && saved[CharSlot::Size] != 0)
            SelectStateFont(saved);
    }
    line.ScreenLeft = static_cast<std::int32_t>(static_cast<std::int64_t>(line.X(0)) * zoom / std::max(1, doc->Zoom()) / 16);
    auto* widths = reinterpret_cast<std::uint16_t*>(block + 4) + line.CharOffset;
    std::vector<std::int32_t> x(static_cast<std::size_t>(std::max(0, line.CharCount)) + 1);
    CopyX(line, x.data());
    auto target = [&](int i, bool halfUp) {
        const std::int64_t scaled = static_cast<std::int64_t>(x[static_cast<std::size_t>(i)]) * zoom;
        return static_cast<std::int32_t>(halfUp ? (scaled + 800) / 1600 : scaled / 1600);
    };
    // Reconciled with the layout: each position stays within a pixel of its layout target, the
    // measured widths deciding on which side of it a character's pixel falls.
    std::int32_t previous = target(0, true);
    for (int i = 1; i <= line.CharCount && line.CharOffset + i <= par.Length(); ++i) {
        const bool afterTab = line.CharAt(i - 1) == CharCode::Tab;
        std::int32_t current = target(i, afterTab);
        const std::int32_t d = current - previous;
        const std::int32_t w = measured[static_cast<std::size_t>(i - 1)];
        std::int32_t width = d;
        if (w >= 0 && w < d) {
            if (i > 1 && widths[i - 2] < 0xFFFF)
                ++widths[i - 2];
            width = d - 1;
        } else if (w > d) {
            ++current;
            width = d + 1;
        }
        widths[i - 1] = static_cast<std::uint16_t>(std::clamp(width, 0, 0xFFFF));
        previous = current;
    }
    line.Flags |= LineFlag::ScreenWidthsValid;
}

std::int32_t GetCharXInLine(TLine& line, int index) {
    EnsureLineScreenWidths(line);
    const TDoc* doc = line.Par->Document();
    const auto* block = static_cast<const std::uint8_t*>(line.Par->ScreenWidths());
    if (!doc || !block)
        return 0;
    const auto* widths = reinterpret_cast<const std::uint16_t*>(block + 4) + line.CharOffset;
    std::int64_t sum = 0;
    for (int i = 0; i < index && i < line.CharCount; ++i)
        sum += widths[i];
    const int zoom = doc->Zoom();
    if (zoom != 100 && zoom > 0)
        sum = (sum * 100 + zoom / 2) / zoom;
    return line.ScreenLeft + static_cast<std::int32_t>(sum);
}

void MapDisplayChars(std::uint8_t* buffer, int n) {
    for (int i = 0; i < n; ++i)
        buffer[i] = DisplayChar(buffer[i]);
}

void WidthsFromPositions(const std::int32_t* positions, std::uint16_t* widths, int n) {
    for (int i = 0; i < n; ++i)
        widths[i] = static_cast<std::uint16_t>(std::clamp(positions[i + 1] - positions[i], 0, 0xFFFF));
}

void PositionsFromWidths(const std::uint16_t* widths, std::int32_t* positions, int n) {
    for (int i = 0; i < n; ++i)
        positions[i] = widths[i];
}

bool NeedsWideMeasuring(std::int32_t fontIndex) {
    const int charset = FontCharsetOf(fontIndex);
    if (charset == 128 || charset == 134 || charset == 136)
        return true;
    return charset != ANSI_CHARSET && charset != SYMBOL_CHARSET;
}

bool MeasureLineChars(TLine& line, TWrapContext* wrap, int endOffset) {
    const TWrapContext* outer = measuringWrap;
    TPar* outerPar = measuringPar;
    measuringWrap = wrap;
    measuringPar = line.Par;
    LineFiller filler(line, wrap, endOffset);
    bool kept = false;
    try {
        kept = filler.Run();
    } catch (...) {
        measuringWrap = outer;
        measuringPar = outerPar;
        throw;
    }
    measuringWrap = outer;
    measuringPar = outerPar;
    NarrowPositions(line);
    return kept;
}

void RestorePositions(const TLine& line) {
    if (!line.HasDroppedPositions())
        return;
    TPar& par = *line.Par;
    TDoc& doc = *par.Document();
    // Measured as the paragraph's lines were built (FormatParagraphLines from this line on), in
    // the layout's own units and width, into a scratch copy; whatever is being measured around
    // this gets its state, font and tab stops back.
    CharFormat& state = CurrentState();
    const CharFormat saved = state;
    TPar* outer = measuringPar;
    const bool forcedEnd = (par.flags & ParFlag::ForcedEnd) != 0;
    TLine copy = line;
    copy.Positions = nullptr;
    copy.CharCount = 0;
    copy.StreamLength = 0;
    copy.Flags2 &= static_cast<std::uint16_t>(~kAlignedLine);
    if (line.CharOffset + line.CharCount > par.Length() || line.StreamOffset + line.StreamLength > par.Stream().Size()) {
        // Text taken out since the line was built (it waits to be laid out again): nothing to
        // measure, its x all at 0 until then.
        AdoptPositions(line, copy);
        return;
    }
    auto restore = [&] {
        if (forcedEnd)
            par.flags |= ParFlag::ForcedEnd;
        state = saved;
        if (saved[CharSlot::Font] >= 0 && saved[CharSlot::Size] != 0)
            SelectStateFont(saved);
        if (outer && outer->Document())
            TabManager().ExpandTabStops(outer->format, outer->Document()->defaultTabWidth);
    };
    {
        const FlagPush widthLimit(doc, kMeasureNoWidthLimitSwitch, false);
        const FlagPush layoutZoom(doc, DocSwitch::MeasureAtScreenZoom, false);
        par.flags &= static_cast<std::uint16_t>(~ParFlag::ForcedEnd);  // a cut paragraph never gives its x back
        if (line.Index == 0)
            state = DefaultCharFormat();
        else
            RestoreAttributeState(doc, line.StartState, state);
        TabManager().ExpandTabStops(par.format, doc.defaultTabWidth);
        ZoomStateSizes(state);
        SelectStateFont(state);
        try {
            MeasureLineChars(copy, nullptr);
            if (copy.CharCount > 0)
                AlignLine(copy);
        } catch (...) {
            FreeLinePositions(copy);
            restore();
            throw;
        }
    }
    restore();
    AdoptPositions(line, copy);
}

LineFiller::LineFiller(TLine& line, TWrapContext* wrap, int endOffset)
    : line_(line), wrap_(wrap), doc_(line.Par->Document()), startState_(CurrentState()) {
    data_ = line.Par->Stream().Data();
    size_ = line.Par->Stream().Size();
    if (endOffset >= 0 && endOffset < size_)
        size_ = endOffset;
    if (line.Par->flags & model::ParFlag::ForcedEnd)
        forcedEnd_ = line.Par->forcedEndOffset;
    static const std::uint8_t decimal = [] {
        char buffer[8] = {};
        return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, sizeof buffer) > 1 && buffer[0]
                   ? static_cast<std::uint8_t>(buffer[0])
                   : std::uint8_t('.');
    }();
    decimal_ = decimal;
}

std::int32_t LineFiller::Limit() const {
    if ((doc_ && doc_->Switch(kMeasureNoWidthLimitSwitch)) || line_.Width == 0x7FFFFFFF)
        return 0x7FFFFFFF;
    return TwipsToLayout(line_.Width);
}

void LineFiller::Restart() {
    CurrentState() = startState_;
    fontChanged_ = true;
    ResetPositions(line_, line_.Par->Length() - line_.CharOffset);
    line_.SetX(0, GetLineStartX(line_));
    ordinaryX_ = line_.X(0);
    line_.StreamLength = 0;
    line_.Ascent = line_.TextAscent = line_.Descent = 0;
    line_.FootnoteRef = line_.EndnoteRef = 0;
    line_.Flags &= static_cast<std::uint16_t>(~(LineFlag::Hyphenated | LineFlag::HorizontalRule | LineFlag::ScaledPicture |
                                                LineFlag::SectionBreak | LineFlag::Background));
    if (static_cast<std::uint32_t>(CurrentState()[CharSlot::BackColor]) != kAutoColor)
        line_.Flags |= LineFlag::Background;
    break_ = BreakRecord{};
    tab_ = PendingTab{};
    spaceOverhangs_ = tabOverhangs_ = forcingWord_ = wide_ = false;
    pendingKerning_ = 0;
    previousUpper_ = 0;
    restart_ = false;
}

int LineFiller::TextStretchEnd() const {
    // A line takes a stretch of a text run at a time: looking for the end of the whole run from
    // every line's start would go over the rest of a long paragraph once for each of its lines.
    constexpr int kStretch = 4096;
    const int bound = size_ - pos_ > kStretch ? pos_ + kStretch : size_;
    const void* zero = std::memchr(data_ + pos_, 0, static_cast<std::size_t>(bound - pos_));
    return zero ? static_cast<int>(static_cast<const std::uint8_t*>(zero) - data_) : bound;
}

bool LineFiller::Run() {
    for (;;) {
        Restart();
        pos_ = line_.StreamOffset;
        charIndex_ = line_.CharOffset;
        bool ended = false;
        while (pos_ < size_ && !ended) {
            if (data_[pos_] != 0) {
                const int end = TextStretchEnd();
                // Most characters are plain text that fits: they take the short way. The state is
                // looked at again after a character measured the long way, once the next one is
                // to be measured (when MeasureText would select a changed font).
                bool plain = false, checked = false;
                while (pos_ < end) {
                    if (!checked) {
                        plain = PlainTextMeasurable();
                        checked = true;
                    }
                    if (plain) {
                        PutPlainRun(end);
                        plain = false;  // stopped: the next character goes the long way
                        if (pos_ >= end)
                            break;
                    }
                    itemEnd_ = pos_ + 1;
                    if (!MeasureText(data_[pos_])) {
                        ended = true;
                        break;
                    }
                    ++pos_;
                    ++charIndex_;
                    checked = false;
                }
                continue;
            }
            const int length = StreamItemLength(data_, pos_, size_);
            itemEnd_ = pos_ + length;
            if (length < kTagSize) {
                pos_ = itemEnd_;
                continue;
            }
            const int type = TagTypeAt(data_, pos_);
            const std::uint32_t value = TagValueAt(data_, pos_);
            if (TagInSet(kCharacterTags, type)) {
                std::uint8_t code = CharCode::WideChar;
                switch (type) {
                case TagType::Special: code = static_cast<std::uint8_t>(value & 0xFF); break;
                case TagType::SectionBreak: code = CharCode::SectionBreak; line_.Flags |= LineFlag::SectionBreak; break;
                case TagType::CellEnd: code = CharCode::CellEnd; break;
                case TagType::RowEnd: code = CharCode::RowEnd; break;
                case TagType::Shape: code = CharCode::Picture; break;
                default: break;
                }
                bool kept;
                if (type == TagType::Wide) {
                    if (fontChanged_)
                        SelectFont();
                    const std::int32_t spacing = TwipsToLayout(CurrentState()[CharSlot::Spacing]);
                    wide_ = true;
                    kept = AddCharToLine(WideBreakCode(value), ShapedWidth(true) + spacing,
                                         fullFont_->metrics.tmAscent, fullFont_->metrics.tmAscent, fullFont_->belowBaseline);
                } else {
                    kept = MeasureCode(code, pos_);
                }
                if (!kept) {
                    ended = true;
                    break;
                }
                ++charIndex_;
            } else {
                ApplyTag(type, value, pos_);
            }
            pos_ = itemEnd_;
        }
        if (restart_ && restarts_ < 8) {
            ++restarts_;
            continue;
        }
        if (!ended) {
            ResolvePendingTab();
            ApplyHyphenWidth(line_, hyphenWidth_);
            line_.StreamLength = size_ - line_.StreamOffset;
        } else {
            ResolvePendingTab();
        }
        return Finish();
    }
}

bool LineFiller::Finish() {
    if (line_.Ascent == 0 && line_.Descent == 0) {
        if (fontChanged_ || !fullFont_)
            SelectFont();
        line_.Ascent = static_cast<std::uint16_t>(fullFont_->metrics.tmAscent);
        line_.TextAscent = line_.Ascent;
        line_.Descent = static_cast<std::uint16_t>(fullFont_->belowBaseline);
    }
    // The row test ignores the end marks and spaces that may hang past the edge.
    int textEnd = line_.CharCount;
    while (textEnd > 0 && (line_.CharAt(textEnd - 1) == ' ' ||
                           (line_.CharAt(textEnd - 1) >= CharCode::ParagraphEnd && line_.CharAt(textEnd - 1) <= CharCode::PageBreak)))
        --textEnd;
    if (wrap_ && textEnd > 0 && !RowFits(line_.X(textEnd), 0, 0, 0)) {
        line_.StreamLength = 0;  // the caller drops the segment
        return false;
    }
    return true;
}

void LineFiller::SelectFont() {
    CharFormat state = CurrentState();
    // Superscript and subscript are measured at the size they are painted at; the full-size
    // font still gives the line its ascent and descent, which the raised or lowered text needs.
    const bool shifted = state[CharSlot::VertAlign] == 1 || state[CharSlot::VertAlign] == 2;
    const bool smallCaps = state[CharSlot::SmallCaps] > 0;
    state[CharSlot::SmallCaps] = 0;
    const std::int32_t size = state[CharSlot::Size];
    fullFont_ = caseFont_ = font_ = SelectStateFont(state);
    if (shifted) {
        state[CharSlot::Size] = std::max(1, size * 65 / 100);
        caseFont_ = font_ = SelectStateFont(state);
    }
    if (smallCaps) {
        state[CharSlot::Size] = std::max(1, size * (shifted ? 52 : 80) / 100);
        font_ = SelectStateFont(state);
    }
    kerning_ = nullptr;
    const std::int32_t threshold = CurrentState()[CharSlot::Kerning];
    if (threshold > 0 && state[CharSlot::Size] >= threshold) {
        SelectObject(LayoutDc(), font_->handle);
        kerning_ = model::FontManager->SelectKerningPairs(state, -state[CharSlot::Size], LayoutDc());
    }
    hyphenWidth_ = caseFont_->widths['-'];
    wideFont_ = NeedsWideMeasuring(state[CharSlot::Font]);
    fontChanged_ = false;
}

std::int32_t LineFiller::CharWidth(std::uint8_t byte) {
    if (!wideFont_)
        return font_->widths[byte];
    // A capital shown for a stored lower-case letter measures as that capital, not as the
    // stored text the shaped run is built from.
    if (pos_ < size_ && data_[pos_] != 0 && byte != data_[pos_]) {
        const UINT codePage = ParagraphCodePage(CurrentState()[CharSlot::Font]);
        const ByteWidths& table = ByteWidthsOf(*font_, codePage);
        if (!table.shaped[byte])
            return table.widths[byte];
        char in = static_cast<char>(byte);
        char16_t out = 0;
        return WideWidth(MultiByteToWideChar(codePage, MB_PRECOMPOSED, &in, 1, &out, 1) == 1 ? out : u'?');
    }
    return ShapedWidth(false);
}

std::int32_t LineFiller::ShapedWidth(bool wideTags) {
    if (!wideTags && font_ == plainFont_ && pos_ >= plainBegin_ && pos_ < plainEnd_)
        return plainTable_->widths[data_[pos_]];
    if (!wideTags && font_) {
        // Text bytes none of which shapes with its neighbours measure from the font's table;
        // the run is looked at once, from the first of its characters this line measures.
        const ByteWidths& table = ByteWidthsOf(*font_, ParagraphCodePage(CurrentState()[CharSlot::Font]));
        int end = pos_;
        while (end < size_ && data_[end] != 0 && !table.shaped[data_[end]])
            ++end;
        if (end >= size_ || data_[end] == 0) {
            plainBegin_ = pos_;
            plainEnd_ = end;
            plainFont_ = font_;
            plainTable_ = &table;
            return table.widths[data_[pos_]];
        }
    }
    if (pos_ < shapedBegin_ || pos_ >= shapedEnd_ || font_ != shapedFont_ || (shapedStep_ == kTagSize) != wideTags) {
        // The run from here: a line may start inside a word, and its text shapes from there.
        std::u16string text;
        int end = pos_;
        if (wideTags) {
            while (end + kTagSize <= size_ && data_[end] == 0 && StreamItemLength(data_, end, size_) == kTagSize &&
                   TagTypeAt(data_, end) == TagType::Wide) {
                text += static_cast<char16_t>(TagValueAt(data_, end));
                end += kTagSize;
            }
            // Tags between them end the run, so the whole run is in one format.
            UpperCaseWideText(text, CurrentState());
        } else {
            const UINT codePage = ParagraphCodePage(CurrentState()[CharSlot::Font]);
            for (end = pos_; end < size_ && data_[end] != 0; ++end) {
                char in = static_cast<char>(data_[end]);
                char16_t out = 0;
                text += MultiByteToWideChar(codePage, MB_PRECOMPOSED, &in, 1, &out, 1) == 1 ? out : u'?';
            }
        }
        shapedWidths_.assign(text.size(), 0);
        SelectObject(LayoutDc(), font_->handle);
        GCP_RESULTSW results;
        results.lpDx = shapedWidths_.data();
        if (!text.empty() &&
            !GetCharacterPlacementW(LayoutDc(), text.data(), static_cast<int>(text.size()), 0, &results, 0))
            std::fill(shapedWidths_.begin(), shapedWidths_.end(), 0);
        shapedBegin_ = pos_;
        shapedEnd_ = end;
        shapedStep_ = wideTags ? kTagSize : 1;
        shapedFont_ = font_;
        if (text.empty())
            return 0;
    }
    const auto index = static_cast<std::size_t>((pos_ - shapedBegin_) / shapedStep_);
    return index < shapedWidths_.size() ? shapedWidths_[index] : 0;
}

std::int32_t LineFiller::WideWidth(char16_t code) {
    SelectObject(LayoutDc(), font_->handle);
    ABC abc{};
    if (!GetCharABCWidthsW(LayoutDc(), code, code, &abc))
        return 0;
    return abc.abcA + static_cast<std::int32_t>(abc.abcB) + abc.abcC;
}

void LineFiller::SaveStateForBreak() {
    if (break_.count > 0 && !break_.stateSaved) {
        break_.state = CurrentState();
        break_.stateSaved = true;
    }
}

namespace {

// The font a SYMBOL field names with \f, quoted or not; empty when it names none.
std::u16string SymbolFieldFont(const std::u16string& instruction) {
    const std::size_t at = instruction.find(u"\\f");
    if (at == std::u16string::npos)
        return {};
    std::size_t i = at + 2;
    while (i < instruction.size() && instruction[i] == u' ')
        ++i;
    if (i < instruction.size() && instruction[i] == u'"') {
        const std::size_t end = instruction.find(u'"', i + 1);
        return end == std::u16string::npos ? std::u16string() : instruction.substr(i + 1, end - i - 1);
    }
    const std::size_t end = instruction.find(u' ', i);
    return instruction.substr(i, end == std::u16string::npos ? std::u16string::npos : end - i);
}

}  // namespace

void LineFiller::ApplyTag(int type, std::uint32_t value, int) {
    if (type == CharSlot::CharStyle || type >= 31)
        return;
    // The language decides capitals, as it does where the line is painted; the font stays.
    if (type == CharSlot::Language) {
        SaveStateForBreak();
        CurrentState()[type] = static_cast<std::int32_t>(value);
        return;
    }
    if (type == TagType::ObjectStart) {
        const TField* field = FieldFromHandle(value);
        if (field && field->kind == FieldKind::NoteReference)
            noteText_ = field->numberText;
        // Inside a note story the number shown is the one of the note's reference mark.
        if (field && (field->kind == FieldKind::NoteBody || field->kind == FieldKind::NoteNumber)) {
            if (field->linked && field->linked->kind == FieldKind::NoteReference)
                noteText_ = field->linked->numberText;
            else if (field->kind == FieldKind::NoteNumber && !field->numberText.empty())
                noteText_ = field->numberText;
        }
        if (field && field->kind == FieldKind::Field && field->fieldCode == FieldCode::Symbol && model::FontManager) {
            const std::u16string font = SymbolFieldFont(field->instruction);
            if (!font.empty()) {
                SaveStateForBreak();
                symbolPreviousFont_ = CurrentState()[CharSlot::Font];
                CurrentState()[CharSlot::Font] = model::FontManager->FindOrAddDocFont(font, kUnspecifiedCharset, false);
                inSymbol_ = true;
                fontChanged_ = true;
            }
        }
        return;
    }
    if (type == TagType::ObjectEnd) {
        const TField* field = FieldFromHandle(value);
        if (field ? field->kind == FieldKind::NoteReference
                  : GetDocObjectFacts(value).kind == DocObjectKind::NoteReference)
            (field && field->endnote ? line_.EndnoteRef : line_.FootnoteRef) = value;
        return;
    }
    if (type > CharSlot::Kerning)
        return;
    if (inSymbol_ && type == CharSlot::Font) {
        symbolPreviousFont_ = static_cast<std::int32_t>(value);
        return;
    }
    SaveStateForBreak();
    std::int32_t slot = static_cast<std::int32_t>(value);
    if (type == CharSlot::Size || (type == CharSlot::Kerning && slot > 0))
        slot = -LayoutFontHeight(slot);
    CurrentState()[type] = slot;
    if (type == CharSlot::TextColor)
        return;
    if (type == CharSlot::BackColor && value != kAutoColor)
        line_.Flags |= LineFlag::Background;
    fontChanged_ = true;
}

void UpperCaseTextBytes(char* bytes, int count, LCID language, std::int32_t fontIndex) {
    const UINT page = ParagraphCodePage(fontIndex);
    CPINFO info{};
    const bool singleByte = GetCPInfo(page, &info) && info.MaxCharSize == 1;
    for (int i = 0; i < count; ++i) {
        // Bytes of a double-byte page are left alone beyond ASCII.
        if (!singleByte && static_cast<std::uint8_t>(bytes[i]) >= 0x80)
            continue;
        char16_t c = 0;
        if (MultiByteToWideChar(page, 0, bytes + i, 1, &c, 1) != 1)
            continue;
        for (const LCID locale : {language, static_cast<LCID>(LOCALE_INVARIANT)}) {
            char16_t upper = c;
            if (LCMapStringW(locale, LCMAP_UPPERCASE, &c, 1, &upper, 1) != 1 || upper == c)
                break;
            char byte = 0;
            BOOL lossy = FALSE;
            if (WideCharToMultiByte(page, 0, &upper, 1, &byte, 1, nullptr, &lossy) == 1 && !lossy) {
                bytes[i] = byte;
                break;
            }
        }
    }
}

void UpperCaseWideText(std::u16string& text, const model::CharFormat& state) {
    const int count = static_cast<int>(text.size());
    if (count == 0 || (state[CharSlot::AllCaps] <= 0 && state[CharSlot::SmallCaps] <= 0))
        return;
    const LCID language = static_cast<LCID>(state[CharSlot::Language]);
    std::u16string upper(text.size(), u'\0');
    if (LCMapStringW(language, LCMAP_UPPERCASE, text.data(), count, upper.data(), count) != count)
        return;
    // A letter of the font's single-byte page takes the capital it takes stored as a byte: a
    // Turkish i in a Western font is I, beside an accent as well as alone.
    const UINT page = ParagraphCodePage(state[CharSlot::Font]);
    CPINFO info{};
    if (GetCPInfo(page, &info) && info.MaxCharSize == 1)
        for (int i = 0; i < count; ++i) {
            if (upper[i] == text[i])
                continue;
            char byte = 0;
            char16_t back = 0;
            BOOL lossy = FALSE;
            if (WideCharToMultiByte(page, 0, &text[i], 1, &byte, 1, nullptr, &lossy) != 1 || lossy ||
                MultiByteToWideChar(page, 0, &byte, 1, &back, 1) != 1 || back != text[i])
                continue;
            UpperCaseTextBytes(&byte, 1, language, state[CharSlot::Font]);
            if (MultiByteToWideChar(page, 0, &byte, 1, &back, 1) == 1)
                upper[i] = back;
        }
    text = std::move(upper);
}

bool LineFiller::MeasureText(std::uint8_t byte) {
    if (fontChanged_)
        SelectFont();
    const CharFormat& state = CurrentState();
    std::uint8_t upper = byte;
    const bool smallCaps = state[CharSlot::SmallCaps] > 0;
    if (smallCaps || state[CharSlot::AllCaps] > 0) {
        char out = static_cast<char>(byte);
        UpperCaseTextBytes(&out, 1, static_cast<LCID>(state[CharSlot::Language]), state[CharSlot::Font]);
        upper = static_cast<std::uint8_t>(out);
    }
    // Small capitals: lower-case letters at the reduced size, everything else at full size.
    TSharedFont* measuring = smallCaps && upper == byte ? caseFont_ : font_;
    pendingKerning_ = 0;
    if (kerning_ && line_.CharCount > 0 && !suppressKerning_ && previousUpper_)
        pendingKerning_ = GetKerningAmount(kerning_, previousUpper_, upper);
    suppressKerning_ = false;
    previousUpper_ = upper;
    TSharedFont* keep = font_;
    font_ = measuring;
    std::int32_t width = CharWidth(upper);
    font_ = keep;
    width += TwipsToLayout(state[CharSlot::Spacing]);
    wide_ = false;
    const int ascent = fullFont_->metrics.tmAscent, descent = fullFont_->belowBaseline;
    if (inSymbol_) {
        SaveStateForBreak();
        CurrentState()[CharSlot::Font] = symbolPreviousFont_;
        inSymbol_ = false;
        fontChanged_ = true;
    }
    return AddCharToLine(byte, width, ascent, ascent, descent);
}

bool LineFiller::MeasureCode(std::uint8_t code, int itemOffset) {
    if (fontChanged_)
        SelectFont();
    previousUpper_ = 0;
    pendingKerning_ = 0;
    const TEXTMETRICW& tm = fullFont_->metrics;
    const int ascent = tm.tmAscent, descent = fullFont_->belowBaseline;
    const std::int32_t spacing = TwipsToLayout(CurrentState()[CharSlot::Spacing]);
    const std::int32_t emSpace = tm.tmHeight - tm.tmInternalLeading;
    switch (code) {
    case CharCode::ParagraphEnd:
    case CharCode::CellEnd:
    case CharCode::RowEnd:
        ResolvePendingTab();
        PushPosition(line_, CurrentX() + font_->widths[DisplayChar(code)]);
        line_.Ascent = std::max<std::uint16_t>(line_.Ascent, static_cast<std::uint16_t>(ascent));
        line_.TextAscent = std::max<std::uint16_t>(line_.TextAscent, static_cast<std::uint16_t>(ascent));
        line_.Descent = std::max<std::uint16_t>(line_.Descent, static_cast<std::uint16_t>(descent));
        return true;
    case CharCode::SectionBreak:
    case CharCode::ColumnBreak:
    case CharCode::LineBreak:
    case CharCode::PageBreak:
        return EndMark(code, itemOffset);
    case CharCode::Tab: {
        ResolvePendingTab();
        const std::int32_t x = CurrentX();
        const TTabTable& table = TabManager().WorkingTable();
        UnpackedTabStop stop = UnpackTabStop(NextTabStop(table, LayoutToTwips(x), false));
        const ParFormat& format = line_.Par->format;
        const std::int32_t left = GetParFormatAttr(format, ParAttr::LeftIndent);
        if (GetParFormatAttr(format, ParAttr::FirstIndent) < 0 && line_.Index == 0 && x < TwipsToLayout(left)) {
            const TTabTable* own = TabManager().GetTabTable(GetParFormatAttr(format, ParAttr::Tabs));
            const bool explicitBefore = stop.position <= left && own && HasTabStop(*own, stop.position);
            if (!explicitBefore)
                stop = UnpackedTabStop{left, taLeft, tlNone};
        }
        if (line_.Par->flags & ParFlag::Auxiliary)
            stop.alignment = taLeft;
        if (data_[itemOffset] == 0)  // the painter reads the stop's kind from the tag
            line_.Par->Stream().Data()[itemOffset + 3] = static_cast<std::uint8_t>(stop.alignment | stop.leader << 4);
        const std::int32_t distance = std::max(0, TwipsToLayout(stop.position) - x);
        if (stop.alignment == taLeft)
            return AddCharToLine(CharCode::Tab, distance, ascent, ascent, descent);
        const int index = line_.CharCount;
        if (!AddCharToLine(CharCode::Tab, 0, ascent, ascent, descent))
            return false;
        tab_ = PendingTab{index, x, distance, stop.alignment};
        return true;
    }
    case CharCode::Picture: {
        InlineShapeSize size;
        const std::uint32_t shape = TagValueAt(data_, itemOffset);
        if (doc_) {
            // A rule takes its share of the line's width from the line's start.
            const std::int32_t room = line_.Width == 0x7FFFFFFF
                                          ? 0x7FFFFFFF
                                          : LayoutToTwips(std::max(0, TwipsToLayout(line_.Width) - line_.X(0)));
            size = (shapeSizer ? shapeSizer : SizeInlineShape)(*doc_, shape, room);
        }
        if (!size.rule && (line_.Par->flags & ParFlag::Auxiliary))
            if (const TShape* bullet = LookupModelObjectAs<TShape>(shape, ModelObjectKind::Shape)) {
                // A picture bullet is sized by the number's font, not by its own scales.
                const std::int32_t scale =
                    NumberPictureScale(bullet->Props().naturalHeight, LayoutToTwips(CurrentState()[CharSlot::Size]));
                size.width = static_cast<std::int32_t>(std::int64_t(bullet->Props().naturalWidth) * scale / 100);
                size.height = static_cast<std::int32_t>(std::int64_t(bullet->Props().naturalHeight) * scale / 100);
            }
        const bool scaled = !size.rule && FitPictureToPage(shape, size);
        // Rules and pictures fitted to the page stand alone on their line.
        if ((size.rule || scaled) && line_.CharCount > 0)
            return EndBefore(false);
        const int height = TwipsToLayout(size.height);
        if (!AddCharToLine(CharCode::Picture, TwipsToLayout(size.width), height, size.rule ? height : 0, 0))
            return false;
        if (scaled)
            line_.Flags |= LineFlag::ScaledPicture;
        if (size.rule) {
            line_.Flags |= LineFlag::HorizontalRule;
            line_.Ascent = line_.TextAscent = static_cast<std::uint16_t>(height);
            line_.Descent = 0;
        }
        return true;
    }
    case CharCode::NonBreakingSpace: return AddCharToLine(code, font_->widths[' '] + spacing, ascent, ascent, descent);
    case CharCode::NonBreakingHyphen:
    case CharCode::OptionalHyphen: return AddCharToLine(code, font_->widths['-'] + spacing, ascent, ascent, descent);
    case CharCode::EmDash: return AddCharToLine(code, font_->widths[151] + spacing, ascent, ascent, descent);
    case CharCode::EnDash: return AddCharToLine(code, font_->widths[150] + spacing, ascent, ascent, descent);
    case CharCode::EnSpace: return AddCharToLine(code, emSpace / 2 + spacing, ascent, ascent, descent);
    case CharCode::EmSpace: return AddCharToLine(code, emSpace + spacing, ascent, ascent, descent);
    case CharCode::QuarterEmSpace: return AddCharToLine(code, emSpace / 4 + spacing, ascent, ascent, descent);
    case CharCode::NoteNumber: {
        std::int32_t width = 0;
        for (char16_t c : noteText_)
            width += WideWidth(c);
        if (noteText_.empty())
            width = font_->widths['?'];
        return AddCharToLine(code, width + spacing, ascent, ascent, descent);
    }
    default: return AddCharToLine(code, font_->widths[code] + spacing, ascent, ascent, descent);
    }
}

bool LineFiller::FitPictureToPage(std::uint32_t handle, InlineShapeSize& size) {
    TShape* shape = LookupModelObjectAs<TShape>(handle, ModelObjectKind::Shape);
    TPar& par = *line_.Par;
    if (!shape || !shape->Props().fitToPage || !doc_ || par.index < 0 || par.index >= doc_->ParagraphCount() ||
        doc_->Paragraph(par.index) != &par)
        return false;
    TShapeProps& props = shape->Props();
    const TSection* section = doc_->GetSectionOfParagraph(par.index);
    if (!section || props.naturalWidth <= 0 || props.naturalHeight <= 0)
        return false;
    const PageSetup& page = section->pageSetup;
    std::int32_t freeHeight = page.pageHeight - page.topMargin - page.bottomMargin;
    if (doc_->GetStoryOfParagraph(par.index) == Story::HeadersFooters)
        freeHeight = std::min(freeHeight, page.pageHeight / 3 - page.headerDistance - page.footerDistance);
    // In a cell the row's top and bottom cell margins take room from the picture as well.
    if (doc_->IsInTable(par.index))
        if (const TTableRow* row = doc_->GetRowProps(par.index))
            freeHeight = static_cast<std::int32_t>(
                std::max<std::int64_t>(0, std::int64_t(freeHeight) - std::max(0, row->record.margins[CellSide::Top]) -
                                              std::max(0, row->record.margins[CellSide::Bottom])));
    const std::int64_t byWidth = line_.Width == 0x7FFFFFFF ? std::numeric_limits<std::int64_t>::max()
                                                           : 100LL * line_.Width / props.naturalWidth;
    const std::int64_t byHeight = 100LL * freeHeight / props.naturalHeight;
    const std::int32_t scale = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::min(byWidth, byHeight), 0, 0x7FFF));
    props.fitScale = scale;
    size.width = static_cast<std::int32_t>(static_cast<std::int64_t>(props.naturalWidth) * scale / 100);
    size.height = static_cast<std::int32_t>(static_cast<std::int64_t>(props.naturalHeight) * scale / 100);
    return true;
}

bool LineFiller::SharesLineWithText(std::uint8_t code) const {
    // In page layout a page break ending a paragraph that is not its section's last is shown
    // beside the text, before the paragraph mark.
    TPar& par = *line_.Par;
    if (code != CharCode::PageBreak || !doc_ || doc_->viewMode != 0 || charIndex_ != par.Length() - 2)
        return false;
    const int index = par.index;
    if (index < 0 || index + 1 >= doc_->ParagraphCount() || doc_->Paragraph(index) != &par)
        return false;
    return doc_->GetSectionOfParagraph(index) == doc_->GetSectionOfParagraph(index + 1);
}

bool LineFiller::EndMark(std::uint8_t code, int) {
    const bool shares = SharesLineWithText(code);
    if (shares)
        line_.Flags |= LineFlag::PageBreakBeside;
    ResolvePendingTab();
    ApplyHyphenWidth(line_, hyphenWidth_);
    const std::int32_t x = CurrentX();
    std::int32_t width;
    if (code == CharCode::LineBreak) {
        width = TwipsToLayout(11);
    } else {
        const int alignment = GetParFormatAttr(line_.Par->format, ParAttr::Alignment);
        const std::int32_t limit = Limit();
        width = (alignment == 0 || alignment == 3) && limit != 0x7FFFFFFF && !shares ? limit - x : 0;
        width = std::max(width, TwipsToLayout(150));
    }
    PushPosition(line_, x + width);
    if (shares)
        return true;
    // Object ends right after the mark belong to this line.
    while (itemEnd_ + kTagSize <= size_ && data_[itemEnd_] == 0 && TagTypeAt(data_, itemEnd_) == TagType::ObjectEnd)
        itemEnd_ += kTagSize;
    line_.StreamLength = itemEnd_ - line_.StreamOffset;
    ++charIndex_;
    if (wrap_)
        wrap_->X = wrap_->Right;  // a break ends the row
    return false;
}

void LineFiller::ResolvePendingTab() {
    if (tab_.index < 0)
        return;
    const std::int32_t tabEnd = line_.X(tab_.index + 1);
    const std::int32_t d = CurrentX() - tabEnd;
    const std::int32_t r = tab_.distance;
    std::int32_t shift = 0;
    int alignment = tab_.alignment;
    if (alignment == taDecimal) {
        int separator = -1;
        for (int j = tab_.index + 1; j < line_.CharCount && separator < 0; ++j)
            if (line_.CharAt(j) == decimal_)
                separator = j;
        if (separator >= 0)
            shift = std::max(0, r - (line_.X(separator) - tabEnd));
        else
            alignment = taRight;
    }
    if (alignment == taCenter)
        shift = d < 2 * r ? (2 * r - d) / 2 : 0;
    else if (alignment == taRight)
        shift = std::max(0, r - d);
    line_.ShiftX(tab_.index + 1, line_.CharCount, shift);
    tab_ = PendingTab{};
}

}  // namespace layout
