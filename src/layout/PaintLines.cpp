/*
 * Paints one laid-out text line on a device context, on the screen or on paper. PaintLine builds a
 * LinePainter, whose Paint first culls the line against the view's update region, then works out
 * character edges and vertical places, and draws in layers from the shading up to the borders. The
 * text comes from a walk over the line's stream, which gathers characters of one look into a run
 * and draws it before the look changes. Selections are not drawn here but added to regions of the
 * TViewPaint set by SetViewPaint. List and line numbers are painted by a second LinePainter nested
 * in the owner line's.
 */
#include "layout/PaintLines.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/Boxes.h"
#include "layout/Clusters.h"
#include "layout/LineBidi.h"
#include "layout/Measure.h"
#include "layout/PaintLinesMarks.h"
#include "layout/ParLines.h"
#include "model/Borders.h"
#include "model/Colors.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Fonts.h"
#include "model/ObjectHandles.h"
#include "model/ProofingCache.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "platform/Gdi.h"
#include "platform/Nls.h"
#include "platform/User.h"
#include "platform/ServicePorts.h"

namespace layout {

using namespace model;

namespace {

// Read by the painters while they draw and changed through the reference DisplayOptions returns,
// so a change shows at the next paint of a line and not before.
TDisplayOptions displayOptions;
// Borrowed, not owned, and null while no view is painting. The code below tests it before use:
// without it there is no culling, no clip of the border box, no spotlight dimming and no
// selection.
TViewPaint* viewPaint = nullptr;
// The callback that fills a paragraph's spell cache. While it is null, PaintSpelling shows marks
// only where the cache is already current.
LineSpellchecker spellchecker = nullptr;

// A COLORREF with equal bytes, thus a grey. It serves as the colour of dimmed text and marks, as
// the shadow of shadowed text and as the base colour of field shading.
constexpr COLORREF kDimmedColor = 0xC0C0C0;
// A COLORREF keeps red in its low byte, so 255 is full red and not blue.
constexpr COLORREF kRed = 255;
constexpr int kMarkElement = 2;  // "Special symbol"
// While this switch is on, PaintSelection leaves out the normal selection and PaintListNumber adds
// the list number's rectangle instead, so the number is marked without its paragraph's text.
constexpr int kListSelectionSwitch = 131;
// Pushed together with kSpellSwitchB around the spellchecker callback. Both are taken back by one
// PopFlags(2), so a switch added to or removed from the pair must change that count too.
constexpr int kSpellSwitchA = 121;
constexpr int kSpellSwitchB = 122;

bool Screen(const TDoc& doc) { return !doc.Switch(DocSwitch::PrinterDrawing); }

COLORREF WindowTextColor() { return ColorManager().ActivePalette().Color(ceAutoText); }
COLORREF PageColor() { return ColorManager().ActivePalette().Color(cePageBackground); }
COLORREF MarkColor() { return ColorManager().ActivePalette().Color(kMarkElement); }

// The product is made in 64 bits and the division truncates, so small values vanish: 100 at 40
// tenths of a percent gives 4, while 20 gives 800 / 1000 = 0.
int PaintLinesPercent(int value, int tenthsOfPercent) { return static_cast<int>(static_cast<std::int64_t>(value) * tenthsOfPercent / 1000); }

// Goes through twips, so each call rounds on its own. A sum of two converted heights may therefore
// differ by a pixel from the converted sum, which is why callers should keep to one way of adding.
int LayoutToPixelsY(const TDoc& doc, int units) { return doc.TwipsToPixelsY(LayoutToTwips(units)); }

// Display characters of the control codes (the marks shown in their place).
std::uint8_t ReplacementChar(std::uint8_t code) {
    // The results are single code-page bytes, because PaintSpecial writes them into display_ and
    // lets them join an ordinary run. In Windows-1252, 151 is the em dash and 150 the en dash. A
    // code not listed comes back unchanged.
    switch (code) {
    case CharCode::NonBreakingSpace:
    case CharCode::EnSpace:
    case CharCode::EmSpace:
    case CharCode::QuarterEmSpace: return ' ';
    case CharCode::NonBreakingHyphen: return '-';
    case CharCode::EmDash: return 151;
    case CharCode::EnDash: return 150;
    default: return code;
    }
}

const char* BreakLabel(std::uint8_t code, int sectionKind) {
    if (code == CharCode::PageBreak)
        return "Page Break";
    if (code == CharCode::ColumnBreak)
        return "Column Break";
    // The order is the numbering of the section's break kind, which indexes the table. Kinds
    // outside 0 to 3 are clamped to the nearest end, so 7 reads as the odd page break.
    static const char* const sections[] = {"Section Break (Continuous)", "Section Break (Next Page)",
                                           "Section Break (Even Page)", "Section Break (Odd Page)"};
    return sections[std::clamp(sectionKind, 0, 3)];
}

// Whether the font selected into dc has a glyph for c; a font that reports no ranges counts as
// covering everything.
bool FontCovers(HDC dc, char16_t c) {
    // The first call with a null buffer only asks for the size in bytes. It returns 0 on failure,
    // which the size test below turns into "covers everything", so that a font without range data
    // does not lose its own glyph for a mark.
    const DWORD size = GetFontUnicodeRanges(dc, nullptr);
    if (size < sizeof(GLYPHSET))
        return true;
    std::vector<std::uint8_t> buffer(size);
    auto* set = reinterpret_cast<GLYPHSET*>(buffer.data());
    set->cbThis = size;
    if (!GetFontUnicodeRanges(dc, set) || set->cRanges == 0)
        return true;
    // A range holds cGlyphs characters from wcLow on, so its end is exclusive: wcLow 0x20 with 95
    // glyphs covers 0x20 to 0x7E. The sum is made as int and cannot wrap at the top of the 16-bit
    // range.
    for (DWORD i = 0; i < set->cRanges; ++i) {
        const WCRANGE& r = set->ranges[i];
        if (c >= r.wcLow && c < r.wcLow + r.cGlyphs)
            return true;
    }
    return false;
}

// Calls visit(charsBefore, type, value) for every tag of the line's part of the stream, counting
// the line's characters before each; returns the line's character count as walked.
template <typename Visit>
int ForEachLineTag(const TLine& line, Visit visit) {
    // A non-zero byte begins plain character bytes and a zero byte begins a tag. Tags in
    // kCharacterTags stand for one character and are counted, the others are handed to visit. For
    // "ab", a colour tag and "c", visit gets 2 and the result is 3. The end is cut at the stream's
    // size, since a line may still describe a longer text from before an edit.
    const std::uint8_t* data = line.Par->Stream().Data();
    const int end = std::min(line.StreamOffset + line.StreamLength, line.Par->Stream().Size());
    int index = 0;
    for (int pos = line.StreamOffset; pos < end;) {
        const int length = StreamItemLength(data, pos, end);
        if (data[pos] != 0) {
            index += length;
        } else if (length == kTagSize) {
            const int type = TagTypeAt(data, pos);
            if (TagInSet(kCharacterTags, type))
                ++index;
            else
                visit(index, type, TagValueAt(data, pos));
        }
        pos += length;
    }
    // The walk may count more than the line holds, so the count is cut before callers use it as a
    // character index.
    return std::min(index, line.CharCount);
}

// An underline waits here until the whole text is drawn, so that neighbouring runs can be joined.
// By then the painter's state_ and fonts have moved on, hence the span carries its own metrics and
// a copy of the state, in which TextColor is the colour already resolved for the run.
struct UnderlineSpan {
    int first = 0, last = 0;  // character indexes on the line, inclusive
    int top = 0;              // text top of the run
    int ascent = 0, descent = 0, height = 0;
    bool bold = false;
    CharFormat state{};
};

}  // namespace

TDisplayOptions& DisplayOptions() { return displayOptions; }
// Only the pointer is kept. The caller has to keep the object alive until it sets another one or
// null.
void SetViewPaint(TViewPaint* paint) { viewPaint = paint; }
TViewPaint* CurrentViewPaint() { return viewPaint; }
void SetLineSpellchecker(LineSpellchecker check) { spellchecker = check; }
QUILLORA_SERVICE_PORT(SetLineSpellchecker, spellchecker != nullptr);

// Draws nothing: it joins the rectangle to the region of the selection being collected.
// PaintSelection relies on this by swapping viewPaint->selection to collect its highlights into
// regions of their own.
void AddSelectionRect(TDoc&, RECT rect) {
    if (!viewPaint || !viewPaint->selection)
        return;
    if (ServiceBitmap)
        ServiceBitmap->ClipToBitmap(rect);
    // Tested after the cut to the bitmap and before the growth below. An empty rectangle grown by
    // 2 pixels on each side would otherwise leave a 4 pixel mark where nothing is selected.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    if (viewPaint->framedHighlight)
        InflateRect(&rect, 2, 2);
    // CombineRgn copies the piece into the selection, so the temporary region still belongs to
    // this function and has to be deleted here.
    HRGN piece = CreateRectRgnIndirect(&rect);
    CombineRgn(viewPaint->selection, viewPaint->selection, piece, RGN_OR);
    DeleteObject(piece);
}

// The first rule that applies wins: dimming, then a colour set on the text, then contrast to a
// known background, then the palette's text colour. A dimmed line thus ignores the text's own
// colour. An explicit colour is masked to its three colour bytes.
COLORREF GetTextColor(const CharFormat& state, bool dimmed, COLORREF background) {
    if (dimmed)
        return ColorManager().AdjustToBackground(kDimmedColor);
    const COLORREF color = static_cast<COLORREF>(state[CharSlot::TextColor]);
    if (color != kAutoColor && state[CharSlot::TextColor] != kMixed)
        return color & 0xFFFFFF;
    if (background != kAutoColor)
        return ContrastingColor(background);
    return WindowTextColor();
}

// True only for a selection of exactly one range that is a single shape starting on this line.
// PaintSelection then leaves the line out, and PaintShape passes gpSelected to the picture, so the
// shape is marked by its own paint and not by a text band.
bool LineHoldsSelectedShape(const TLine& line) {
    const TDoc* doc = line.Par->Document();
    if (!doc || !doc->selection || doc->selection->Count() != 1 || !doc->IsSingleShapeSelected())
        return false;
    const DocRange& range = doc->selection->GetRange(0);
    if (range.start.paragraph != line.Par->index)
        return false;
    // Positions count from the paragraph's start and CharAt from the line's. On a line with
    // CharOffset 20, position 23 is character 3; a result outside the line belongs to another line
    // of the paragraph.
    const int offset = range.start.offset - line.CharOffset;
    return offset >= 0 && offset < line.CharCount && line.CharAt(offset) == CharCode::Picture;
}

namespace {

// Made for one paint of one line and thrown away. It keeps references to the line, paragraph and
// document, which must outlive it, and its fields are valid only in the order Paint sets them:
// Place, then Prepare, then the drawing steps. A character index in its methods counts from the
// line's start in stored order, unless the text says otherwise.
class LinePainter {
public:
    // dimmed: the line belongs to a dimmed owner line (numbers of list and line numbering).
    LinePainter(TLine& line, HDC dc, int x, int y, bool listNumber, bool dimmed = false)
        : line_(line), par_(*line.Par), doc_(*line.Par->Document()), dc_(dc), x_(x), y_(y), listNumber_(listNumber),
          dimmed_(dimmed) {}
    void Paint();

private:
    // The box's place and the line's height: all the culling needs.
    void Place();
    void Prepare();
    void ComputeVertical();
    void ComputeBorderBox();
    bool OutsideUpdate() const;
    void PaintShading();
    void PaintListNumber();
    void PaintLineNumber();
    // The rows that character backgrounds and field shading cover.
    void BandRows(int& top, int& height) const;
    void PaintBackgrounds();
    void PaintFieldShading();
    void PaintSelection();
    void PaintKeepMark();
    void PaintCollapseButton();
    void WalkStream();
    void ApplyTag(int type, std::uint32_t value);
    void PaintChar(int index);
    void StartWideRunAtBase(int index);
    void PaintSpecial(int index, std::uint8_t code, int pos);
    void SelectFont();
    void FlushRun();
    void DrawSegment(int first, int count, TSharedFont* font, int top);
    void DrawPiece(int first, int count, TSharedFont* font, int top, int x);
    void DrawTextAt(int x, int y, const std::u16string* wide, const std::string* bytes, const int* dx, COLORREF color);
    void DrawAlone(int index, const std::string& text, COLORREF color);
    void DrawStrike(int first, int last, int top, int ascent);
    void RecordUnderline(int first, int last);
    void PaintTab(int index, int pos);
    void PaintBreakLabel(int index, std::uint8_t code, std::uint32_t sectionKind);
    void PaintLineBreakArrow(int index);
    void PaintOptionalHyphen(int index);
    void PaintNoteNumber(int index);
    void PaintShape(int index, std::uint32_t handle);
    void PaintObjectMark(bool start, const TField& field);
    void PaintBarTabs();
    void PaintUnderlines();
    void DrawUnderline(const UnderlineSpan& span);
    void PaintSpelling();
    void PaintBorders();
    int RunTop(TSharedFont* font) const;
    // Index CharCount gives the line's right edge, so the width of character i is CharX(i + 1) -
    // CharX(i). The clamp lets callers pass i + 1 for the last character. These edges follow the
    // stored order; on a line with right-to-left text the shown places come from visual_.
    int CharX(int i) const { return xs_[std::clamp(i, 0, line_.CharCount)]; }
    // Calls paint(left, right) for the shown x spans of the characters [from, to): one span, or
    // on a line with right-to-left text as many as the display order splits them into.
    template <typename Paint>
    void ForEachShownSpan(int from, int to, Paint&& paint) const {
        // After the clamps an empty range can remain. A plain line still calls paint once, with
        // equal edges, while a reordered line makes no call, so paint must cope with a span of no
        // width.
        from = std::clamp(from, 0, line_.CharCount);
        to = std::clamp(to, from, line_.CharCount);
        if (!visual_ || !visual_->Reordered()) {
            paint(CharX(from), CharX(to));
            return;
        }
        if (from < to)
            for (const auto& [left, right] : visual_->Spans(from, to))
                paint(left, right);
    }
    // Both are needed: marks_ is the general switch for this paint, off on paper and in print
    // preview, and own is the option of the single kind of mark.
    bool ShowMark(bool own) const { return marks_ && own; }
    COLORREF MarkOrDimmed() const { return dimmed_ ? kDimmedColor : MarkColor(); }
    // Handed to the drawing of dotted rules, underlines and spelling zigzags. Paper does not
    // scroll, so the phase is 0 there.
    int ScrollPhase() const { return screen_ ? doc_.scroll.x : 0; }

    TLine& line_;
    TPar& par_;
    TDoc& doc_;
    HDC dc_;
    int x_, y_;
    bool listNumber_;
    bool dimmed_;
    bool inDocument_ = false;  // the paragraph is one of the document's, not a helper
    bool screen_ = true;
    bool marks_ = false;
    // True on the screen outside print preview, whether or not formatting marks are on. It selects
    // the palette's mark colour for marks that would otherwise take the text's colour.
    bool schemeMode_ = false;
    // What lies behind the text: the paragraph's shading, else the fill of the table cell.
    // kAutoColor means neither is known, and GetTextColor then uses the palette's text colour
    // instead of a contrasting one.
    COLORREF background_ = kAutoColor;
    std::vector<int> xs_;  // x of each character edge, CharCount + 1
    // The line as shown: lines with right-to-left text put each character at its display place.
    std::optional<TVisualLine> visual_;
    // A copy made for this paint. PaintChar and PaintSpecial overwrite entries with the character
    // to show, so the paragraph's own text stays as it is.
    std::vector<std::uint8_t> display_;  // display characters of the line
    int outerLeft_ = 0, boxWidth_ = 0;  // the box's left edge (x_ is its content's) and width
    int spaceBefore_ = 0, pixelHeight_ = 0, baseline_ = 0, textHeight_ = 0;
    RECT borderBox_{};
    RECT shadeBox_{};  // the border box, over a piece of a row beside shapes only that piece
    CharFormat state_{};
    TSharedFont* font_ = nullptr;      // the run's font (reduced for small capitals)
    TSharedFont* fullFont_ = nullptr;  // full size for small capitals
    // Set when a change of state_ calls for another font and cleared by SelectFont. Code that uses
    // fullFont_ or font_ tests it first, so several changes in a row cost one font lookup.
    bool fontDirty_ = true;
    COLORREF textColor_ = 0;
    // The characters gathered but not yet drawn: runCount_ of them from runFirst_ on. They are
    // drawn with the state_ of the moment FlushRun runs, so a change of look has to flush before
    // it touches state_.
    int runFirst_ = 0, runCount_ = 0;
    bool runWide_ = false;
    // The UTF-16 text of a wide run, one unit for each line character from runFirst_. DrawPiece
    // cuts pieces out of it by that offset, so it must grow in step with runCount_.
    std::u16string wideRun_;
    int index_ = 0;  // the character the walk has reached
    // Set by WalkStream just before ApplyTag and read by PaintObjectMark. It holds for the object
    // tag being handled and no longer.
    bool pointBookmark_ = false;
    bool inSymbol_ = false;  // a SYMBOL field's font applies to its next character
    std::int32_t symbolPreviousFont_ = 0;
    bool noteIsEndnote_ = false;
    // The number of the last note field passed on this line. The field's start tag comes before
    // the character that shows the number, so ApplyTag stores the text and PaintNoteNumber uses it
    // later.
    std::u16string noteText_;
    std::vector<UnderlineSpan> underlines_;
};

// Place comes before the culling test, which needs the box and the height, and Prepare after it,
// so a line outside the update region costs no measuring. The layers then follow from back to
// front: text drawn before the backgrounds would be covered by them.
void LinePainter::Paint() {
    screen_ = Screen(doc_);
    Place();
    if (OutsideUpdate())
        return;
    line_.Flags |= LineFlag::Painting;
    Prepare();
    // The steps below leave their fonts and text colours selected in the DC. The matching
    // RestoreDC takes all of that back, together with the background mode and alignment set here.
    const int saved = SaveDC(dc_);
    SetBkMode(dc_, TRANSPARENT);
    SetTextAlign(dc_, TA_LEFT | TA_TOP);
    PaintShading();
    if (!listNumber_ && LineCarriesListNumber(line_))
        PaintListNumber();
    if (line_.LineNumber > 0)
        PaintLineNumber();
    PaintBackgrounds();
    PaintFieldShading();
    PaintSelection();
    PaintKeepMark();
    PaintCollapseButton();
    WalkStream();
    FlushRun();
    PaintBarTabs();
    PaintUnderlines();
    PaintSpelling();
    PaintBorders();
    RestoreDC(dc_, saved);
    line_.Flags &= static_cast<std::uint16_t>(~LineFlag::Painting);
    // With a large heap the paragraph's caches go once its last line is painted; so do the
    // widths made for a printer, which each printed line needs once and the screen cannot use.
    if (line_.Index == par_.LineCount() - 1 && (PoolsOverMemoryLimit() || !Screen(doc_))) {
        // The widths of all lines share one block in the paragraph. When it goes, the valid flag
        // of each line has to go too, or a later paint would count on widths that no longer exist.
        par_.SetScreenWidths(nullptr);
        for (int i = 0; i < par_.LineCount(); ++i)
            LineAt(par_, i)->Flags &= static_cast<std::uint16_t>(~LineFlag::ScreenWidthsValid);
    }
}

// Works from the box and stored sizes alone, without fonts or character widths. x_ is the left
// edge of the content, so the left inset is taken off to reach the box's own edge. A line without
// a box uses its own width, and an unlimited width counts as 0 there.
void LinePainter::Place() {
    const TBox* box = line_.Box;
    outerLeft_ = x_ - (box ? doc_.TwipsToPixelsX(box->Insets.left) : 0);
    boxWidth_ = box ? doc_.TwipsToPixelsX(box->Width()) : doc_.TwipsToPixelsX(line_.Width == kUnlimitedWidth ? 0 : line_.Width);
    // A drop cap's letters fill their box, and so do their selection, background and repaint.
    pixelHeight_ = GetLinePixelHeight(line_);
}

// Fills the data the drawing steps read. The order matters: widths, then character edges, then the
// display order built from those edges, and the vertical places before the border box, which uses
// spaceBefore_.
void LinePainter::Prepare() {
    EnsureLineScreenWidths(line_);
    xs_.assign(static_cast<std::size_t>(line_.CharCount) + 1, 0);
    const auto* block = static_cast<const std::uint8_t*>(par_.ScreenWidths());
    // Only the start of the line is scaled from layout units, rounded to the nearest pixel: X(0) =
    // 170 with ScreenZoom 100 gives (17000 + 800) / 1600 = 11, where plain division would give 10.
    // The other edges add up measured widths, so errors of scaling do not pile up along the line.
    int at = x_ + static_cast<int>((static_cast<std::int64_t>(line_.X(0)) * ScreenZoom(doc_) + 800) / 1600);
    xs_[0] = at;
    for (int i = 0; i < line_.CharCount; ++i) {
        // The 16-bit widths start 4 bytes into the block and are indexed by the character's place
        // in the paragraph, not on the line. Characters past the paragraph's end have no width
        // there and add nothing, so their edges fall together.
        if (block && line_.CharOffset + i < par_.Length())
            at += reinterpret_cast<const std::uint16_t*>(block + 4)[line_.CharOffset + i];
        xs_[static_cast<std::size_t>(i) + 1] = at;
    }
    visual_.emplace(par_, line_.CharOffset, line_.CharCount, xs_);
    // A line the next layout pass has not reached yet may reach past the end of a text an edit
    // (an undo) shortened: it shows blanks there instead of what the buffer held before.
    const int kept = std::clamp(par_.Length() - line_.CharOffset, 0, std::max(line_.CharCount, 0));
    const std::uint8_t* text = par_.PlainText().Data() + line_.CharOffset;
    display_.assign(static_cast<std::size_t>(std::max(line_.CharCount, 0)), ' ');
    std::copy(text, text + kept, display_.begin());
    MapDisplayChars(display_.data(), line_.CharCount);

    const TDisplayOptions& options = displayOptions;
    marks_ = screen_ && !doc_.printPreview && options.formattingMarks;
    schemeMode_ = screen_ && !doc_.printPreview;
    const int index = par_.index;
    // The index alone is not enough, as a helper paragraph may carry one that belongs to a real
    // paragraph. Comparing the pointers settles it, and the range tests before it keep Paragraph
    // from being asked for an index the document does not have.
    inDocument_ = index >= 0 && index < doc_.ParagraphCount() && doc_.Paragraph(index) == &par_;
    dimmed_ = dimmed_ || (inDocument_ && doc_.IsParagraphInactive(index));
    if (!dimmed_ && inDocument_ && viewPaint && viewPaint->spotlight && doc_.IsSpotlightActive()) {
        const DocRange& r = viewPaint->spotlightRange;
        // The spotlight works by whole paragraphs and includes both ends: with a range from
        // paragraph 3 to 5, paragraphs 2 and 6 are dimmed and 5 is not, even if the range ends in
        // its middle.
        dimmed_ = index < r.start.paragraph || index > r.end.paragraph;
    }
    // A negative value means no shading. Only then is the cell's fill asked for, so the
    // paragraph's own shading wins over the cell's.
    const std::int32_t shading = GetParFormatAttr(par_.format, ParAttr::Shading);
    background_ = shading >= 0 ? static_cast<COLORREF>(shading) : kAutoColor;
    if (background_ == kAutoColor && line_.Box && line_.Box->Kind == BoxKind::Cell) {
        background_ = CellBoxFill(*static_cast<const TCellBox*>(line_.Box));
    }
    // The stream holds changes of formatting only, so tags on earlier lines still apply here. The
    // walk starts from the state stored with the line instead of reading the paragraph from its
    // beginning.
    RestoreAttributeState(doc_, line_.StartState, state_);
    ComputeVertical();
    ComputeBorderBox();
}

void LinePainter::ComputeVertical() {
    // The placement's own offsets: the space before may be less than the paragraph asks for.
    spaceBefore_ = doc_.TwipsToPixelsY(std::max(0, line_.SpaceBefore));
    const int ascent = LayoutToPixelsY(doc_, line_.Ascent);
    // Built from two rounded parts, the ascent and the descent, as the baseline and marks use
    // them, so that the band behind the text and the text itself agree to the pixel.
    textHeight_ = LayoutToPixelsY(doc_, line_.TextAscent) + LayoutToPixelsY(doc_, line_.Descent);
    baseline_ = y_ + spaceBefore_ + ascent;
    const ParFormat& format = par_.format;
    const int spacing = GetParFormatAttr(format, ParAttr::LineSpacing);
    const bool multiple = GetParFormatAttr(format, ParAttr::LineSpacingMultiple) != 0;
    if (line_.IsDropCap() && line_.Box) {
        // A drop cap's baseline comes from its box and not from the line's ascent: it lies at 80
        // percent of the box height, so 50 pixels of box put it 40 pixels down.
        baseline_ = y_ + spaceBefore_ + doc_.TwipsToPixelsY(line_.Box->Height()) * 8 / 10;
    } else if (!multiple && spacing < 0) {
        // Negative spacing without the multiple flag is an exact line height in twips. The
        // baseline is put at 80 percent of it whatever the font, so lines with different fonts
        // keep even distances: 20 pixels of spacing give a baseline 16 pixels down.
        baseline_ = y_ + spaceBefore_ + doc_.TwipsToPixelsY(-spacing) * 8 / 10;
    } else if (multiple && spacing > 0 && spacing < 240) {
        // As a multiple, 240 is single spacing. Tighter lines pull the text up by the missing
        // share of its ascent: spacing 180 with an ascent of 16 pixels raises the baseline by 16 *
        // 60 / 240 = 4 pixels.
        baseline_ -= LayoutToPixelsY(doc_, line_.TextAscent) * (240 - spacing) / 240;
    }
}

// Finds the rectangle of the paragraph's borders on this line and, from it, the one its shading
// fills. Lines of one paragraph, and paragraphs of one border group, must meet without gaps, so
// the spaces before and after are cut off only at the ends of the group.
void LinePainter::ComputeBorderBox() {
    const ParFormat& format = par_.format;
    const std::int32_t borderIndex = GetParFormatAttr(format, ParAttr::Borders);
    const BorderSet borders = GetBorderSet(borderIndex);
    auto outer = [&](const Border& b) {
        return b.style == kBorderNone || b.style == kMixed ? 0 : doc_.TwipsToPixelsX(b.width + b.spacing);
    };
    // Only a hanging first line moves the border. With a left indent of 720 twips, a first indent
    // of -360 puts the text edge at 360, while one of +360 leaves it at 720, so the box holds the
    // leftmost line of the paragraph.
    const int first = std::min<std::int32_t>(0, GetParFormatAttr(format, ParAttr::FirstIndent));
    const std::int32_t textLeft = first + GetParFormatAttr(format, ParAttr::LeftIndent);
    borderBox_.left = x_ + doc_.TwipsToPixelsX(textLeft) - outer(borders.left);
    const int inset = line_.Box ? doc_.TwipsToPixelsX(line_.Box->Insets.right) : 0;
    const int textRight = outerLeft_ + boxWidth_ - inset - doc_.TwipsToPixelsX(GetParFormatAttr(format, ParAttr::RightIndent));
    // The text runs to its right indent, so the right border stands outside it, as the left
    // one does.
    borderBox_.right = textRight + outer(borders.right);
    if (doc_.viewMode == 1 || doc_.viewMode == 2) {
        borderBox_.left = std::max(borderBox_.left, outerLeft_);
        borderBox_.right = std::min(borderBox_.right, outerLeft_ + boxWidth_);
    }
    // Only borders and shading are drawn in this box, and only they ask where the group ends.
    const bool boxDrawn = (borderIndex > 0 && borderIndex != kMixed) || GetParFormatAttr(format, ParAttr::Shading) >= 0;
    bool startsGroup = true, endsGroup = true;
    if (inDocument_ && boxDrawn)
        doc_.GetBorderGroupEdges(par_.index, startsGroup, endsGroup);
    borderBox_.top = y_;
    // Every piece of the paragraph's first row beside a shape stands below its space before.
    const bool firstRow = line_.Index == 0 || (line_.Flags & (LineFlag::Segment | LineFlag::FirstRow)) ==
                                                  (LineFlag::Segment | LineFlag::FirstRow);
    // The box starts below the space before, but high enough to hold the top border and its
    // distance to the text: with 10 pixels of space and 3 of border and spacing it starts 7 pixels
    // below y_. Inside a group it starts at y_ and joins the paragraph above.
    if (firstRow && startsGroup) {
        const Border& top = borders.top;
        if (top.style == kBorderNone || top.style == kMixed)
            borderBox_.top += spaceBefore_;
        else
            borderBox_.top += spaceBefore_ - doc_.TwipsToPixelsY(top.spacing + top.width);
    }
    borderBox_.bottom = y_ + pixelHeight_;
    if (line_.Index == par_.LineCount() - 1 && endsGroup)
        borderBox_.bottom -= doc_.TwipsToPixelsY(std::max(0, line_.SpaceAfter));
    // IntersectRect empties the rectangle when the two do not overlap. The copy for the shading is
    // taken after this, so both obey the clip.
    if (viewPaint && viewPaint->hasClip)
        IntersectRect(&borderBox_, &borderBox_, &viewPaint->clip);
    shadeBox_ = borderBox_;
    if (line_.Flags & LineFlag::Segment) {
        // A piece of a row beside a shape is shaded over its own gap only: the row's other
        // pieces and a shape behind the text or wrapped tightly show through beside it.
        // A piece starting past its line's own indent begins beside a shape.
        const std::int32_t indent = GetParFormatAttr(format, ParAttr::LeftIndent) +
                                    (line_.CharOffset == 0 ? GetParFormatAttr(format, ParAttr::FirstIndent) : 0);
        if (line_.SegmentLeft > indent)
            shadeBox_.left = std::max<int>(shadeBox_.left, x_ + doc_.TwipsToPixelsX(line_.SegmentLeft));
        // SegmentLeft and Width are both measured from the content's left edge, so Width gives the
        // piece's right end and not its extent. The shading is only ever narrowed by these two
        // tests, through max and min, and so stays inside the border box.
        const int segmentRight = x_ + doc_.TwipsToPixelsX(line_.Width);
        if (segmentRight < textRight)
            shadeBox_.right = std::min<int>(shadeBox_.right, segmentRight);
    }
}

// Tells whether the line can be left out. Without an update region, and on paper, the answer is
// no. The rectangle is grown by 5 pixels on each side, so that a line just beside the region is
// still painted.
bool LinePainter::OutsideUpdate() const {
    if (!screen_ || !viewPaint || !viewPaint->update)
        return false;
    const RECT area{outerLeft_ - 5, y_ - 5, outerLeft_ + boxWidth_ + 5, y_ + pixelHeight_ + 5};
    return !RectInRegion(viewPaint->update, &area);
}

// Number lines are left out because a list number borrows its owner's paragraph format, shading
// included, and would fill the band again over what is already drawn.
void LinePainter::PaintShading() {
    const std::int32_t shading = GetParFormatAttr(par_.format, ParAttr::Shading);
    if (shading < 0 || listNumber_ || line_.IsDropCap())
        return;
    const COLORREF color = static_cast<COLORREF>(shading);
    FillColorRect(dc_, shadeBox_, dimmed_ ? LightenColor(color) : color);
}

// The number is a helper paragraph with one line, placed so that it ends where the owner's text
// begins. It is lent the owner's box, heights and format, so its baseline is computed in the same
// way and comes out at the same height.
void LinePainter::PaintListNumber() {
    TPar* number = par_.ListNumberParagraph();
    if (!number || ListNumberWidth(line_) <= 0)
        return;
    TLine* first = LineAt(*number, 0);
    if (!first)
        return;
    // The number borrows the owner's placement and paragraph format for this paint; both are
    // given back however the paint ends.
    struct Restore {
        TPar& number;
        TLine& line;
        const ParFormat format;
        const TLine saved;
        // The line keeps the positions buffer it has at this moment, so the older pointer in the
        // saved copy does not come back. The widths were measured for the borrowed placement,
        // hence the flag is cleared and the next user measures again.
        ~Restore() {
            std::int32_t* positions = line.Positions;
            line = saved;
            line.Positions = positions;
            line.Flags &= static_cast<std::uint16_t>(~LineFlag::ScreenWidthsValid);
            number.format = format;
        }
    } restore{*number, *first, number->format, *first};
    number->format = par_.format;
    // The owner may be centred or justified. The number must not be, since its place is worked out
    // below from its own start and width.
    SetParFormatAttr(number->format, ParAttr::Alignment, 0);
    first->Box = line_.Box;
    first->BoxIndex = line_.BoxIndex;
    first->Index = line_.Index;
    first->Ascent = line_.Ascent;
    first->TextAscent = line_.TextAscent;
    first->Descent = line_.Descent;
    first->Height = line_.Height;
    first->SpaceBefore = line_.SpaceBefore;
    first->SpaceAfter = line_.SpaceAfter;
    first->Top = line_.Top;
    // Widths left from an earlier use may belong to another placement or zoom. Clearing the flag
    // makes the call below measure them anew.
    first->Flags &= static_cast<std::uint16_t>(~LineFlag::ScreenWidthsValid);
    EnsureLineScreenWidths(*first);
    int end = first->CharCount;
    // The closing paragraph mark must not count as part of the number's width, or the number would
    // stand too far left by that much.
    if (end > 0 && first->CharAt(end - 1) == CharCode::ParagraphEnd)
        --end;
    const auto* block = static_cast<const std::uint8_t*>(number->ScreenWidths());
    const int numberStart = static_cast<int>((static_cast<std::int64_t>(first->X(0)) * ScreenZoom(doc_) + 800) / 1600);
    int numberEnd = numberStart;
    for (int i = 0; block && i < end; ++i)
        numberEnd += reinterpret_cast<const std::uint16_t*>(block + 4)[first->CharOffset + i];
    // Chosen so that the number's last character ends at the text's first edge. With a start of 4
    // and widths of 12, numberEnd is 16; for text at 100 the painter begins at 84 and the number
    // covers 88 to 100.
    const int numberX = xs_[0] - numberEnd;
    // The true argument marks a number line. It switches off shading, borders, selection and the
    // line's own list number, so the nested paint cannot start another one.
    LinePainter(*first, dc_, numberX, y_, true, dimmed_).Paint();
    if (screen_ && doc_.Switch(kListSelectionSwitch) && doc_.IsInSelection(DocPosition{par_.index, 0, 0, 0}))
        AddSelectionRect(doc_, RECT{numberX + numberStart, y_, xs_[0], y_ + pixelHeight_});
}

// Shows the number laid down in LineNumber if the section asks for it. Helper paragraphs have no
// section of their own and are left out. The number goes through the same painter as text, so it
// shares the owner's baseline and dimming.
void LinePainter::PaintLineNumber() {
    if (!inDocument_)
        return;
    const TSection* section = doc_.GetSectionOfParagraph(par_.index);
    if (!section)
        return;
    const PageSetup& setup = section->pageSetup;
    const int step = std::max(1, setup.lineNumberInterval);
    if (setup.lineNumberInterval <= 0 || line_.LineNumber % step != 0)
        return;
    // A hidden paragraph of our own holds the number text for the paint.
    TPar number(&doc_);
    number.flags |= ParFlag::Auxiliary;
    number.format = par_.format;
    SetParFormatAttr(number.format, ParAttr::Alignment, 0);
    SetParFormatAttr(number.format, ParAttr::LeftIndent, 0);
    SetParFormatAttr(number.format, ParAttr::FirstIndent, 0);
    // The owner line's own space before (none unless it starts its paragraph) is applied below.
    SetParFormatAttr(number.format, ParAttr::SpaceBefore, 0);
    SetParFormatAttr(number.format, ParAttr::Borders, 0);
    TMemory stream;
    // A stream needs its character attributes before the text and a paragraph end after it. The
    // number takes the document's default look and not that of the numbered line.
    AppendCharAttrTags(stream, doc_.defaultCharFormat);
    const std::string digits = std::to_string(line_.LineNumber);
    stream.Append(digits.data(), static_cast<int>(digits.size()));
    AppendParagraphTag(stream, TagType::Special, CharCode::ParagraphEnd);
    number.SetStream(stream.Data(), stream.Size());
    number.Reformat(true, kUnlimitedWidth);
    TLine* first = LineAt(number, 0);
    if (!first)
        return;
    first->Box = nullptr;
    // The owner's heights replace those of the digits' font. The baseline then falls on the
    // owner's even when its text is much larger.
    first->Ascent = line_.Ascent;
    first->TextAscent = line_.TextAscent;
    first->Descent = line_.Descent;
    first->Top = line_.Top;
    EnsureLineScreenWidths(*first);
    int numberWidth = 0;
    const auto* block = static_cast<const std::uint8_t*>(number.ScreenWidths());
    // The bound i + 1 leaves out the paragraph end, which is the last character, so only the
    // digits count.
    for (int i = 0; block && i + 1 < first->CharCount; ++i)
        numberWidth += reinterpret_cast<const std::uint16_t*>(block + 4)[i];
    int distance = setup.lineNumberDistance;
    // 0 stands for an automatic distance: 180 twips (an eighth of an inch) where the section has
    // several columns, else 360.
    if (distance == 0)
        distance = section->format.columnCount > 1 ? 180 : 360;
    // Numbers stand in the margin at a fixed distance from the text column, whatever the indents.
    const int left = x_ - numberWidth - doc_.TwipsToPixelsX(distance);
    first->Height = std::max(0, line_.Height - std::max(0, line_.SpaceBefore));
    LinePainter(*first, dc_, left, y_ + spaceBefore_, true, dimmed_).Paint();
}

// Gives character backgrounds and field shading the same rows. Inner lines at single spacing use
// the full line height, so the bands of neighbouring lines touch; otherwise the band keeps to the
// text and leaves the spaces before and after free.
void LinePainter::BandRows(int& top, int& height) const {
    const ParFormat& format = par_.format;
    const int spacing = GetParFormatAttr(format, ParAttr::LineSpacing);
    const bool multiple = GetParFormatAttr(format, ParAttr::LineSpacingMultiple) != 0;
    const bool firstWithSpace = spaceBefore_ > 0;
    const bool lastWithSpace = line_.Index == par_.LineCount() - 1 && line_.SpaceAfter > 0;
    top = y_ + spaceBefore_;
    if (multiple && spacing == 240 && !firstWithSpace && !lastWithSpace) {
        height = pixelHeight_;
        return;
    }
    // The text height, cut off at the line's bottom and at least 1 pixel: with a line of 20
    // pixels, text of 16 and a space before of 6, the band is min(20, 22) - 6 = 14 pixels high.
    height = std::max(1, std::min(pixelHeight_, textHeight_ + spaceBefore_) - spaceBefore_);
    // Exact spacing taller than the text keeps the band on the text.
    const int exact = !multiple && spacing < 0 ? doc_.TwipsToPixelsY(-spacing) : 0;
    // The text stands low in such a line, so the band moves down to end with it. With 30 pixels of
    // exact spacing, text of 18 and no space before, it starts 12 pixels lower.
    if (exact > textHeight_)
        top += std::min(exact, pixelHeight_ - spaceBefore_) - textHeight_;
}

// Walks the tags once before the text is drawn, since filling during the text's own walk would
// cover glyphs that reach into the next run. state_ is only read here and still describes the
// line's start when WalkStream begins.
void LinePainter::PaintBackgrounds() {
    if (!(line_.Flags & LineFlag::Background) || listNumber_)
        return;
    int top = 0, height = 0;
    BandRows(top, height);
    int runStart = 0;
    COLORREF current = static_cast<COLORREF>(state_[CharSlot::BackColor]);
    // Fills the stretch since the last change of colour. It has to run before current and runStart
    // are updated, and once more after the walk for the stretch that reaches the line's end.
    auto flush = [&](int upTo) {
        if (current != kAutoColor && current != static_cast<COLORREF>(kMixed) && upTo > runStart)
            ForEachShownSpan(runStart, upTo, [&](int left, int right) {
                FillColorRect(dc_, RECT{left, top, right, top + height}, dimmed_ ? LightenColor(current) : current & 0xFFFFFF);
            });
    };
    const int count = ForEachLineTag(line_, [&](int index, int type, std::uint32_t value) {
        if (type != CharSlot::BackColor)
            return;
        flush(index);
        current = value;
        runStart = index;
    });
    flush(count);
}

void LinePainter::PaintFieldShading() {
    const int setting = displayOptions.fieldShading;
    // Shading marks fields on the screen; paper, and print preview showing it, never have it.
    const bool wanted = screen_ && (setting == 1 ? !doc_.printPreview : setting == 2 && marks_);
    if (!wanted || listNumber_ || !(line_.Flags & LineFlag::MayHoldShadedFields))
        return;
    int top = 0, height = 0;
    BandRows(top, height);
    bool filled = false;
    // The fields begun and not yet ended, each with its handle and the character where its shading
    // starts. Fields can be nested, so an end tag is matched by handle and not simply with the
    // last entry.
    std::vector<std::pair<std::uint32_t, int>> open;
    COLORREF color = BlendWithBackground(kDimmedColor, background_);
    if (dimmed_)
        color = LightenColor(color);
    auto fill = [&](int from, int to) {
        ForEachShownSpan(from, to, [&](int left, int right) {
            FillColorRect(dc_, RECT{left, top, right, top + height}, color);
        });
        filled = true;
    };
    auto shaded = [](std::uint32_t handle) {
        const TField* field = FieldFromHandle(handle);
        return field && field->kind == FieldKind::Field && field->fieldCode != FieldCode::Symbol &&
               field->fieldCode != FieldCode::Hyperlink;
    };
    // A field that began on an earlier line and goes on past this one (a table of contents, an
    // index) has no tag here: it is shaded over the whole line.
    if (inDocument_) {
        const DocPosition lineStart{par_.index, line_.CharOffset};
        std::vector<TField*> around;
        DocObjectsAt(doc_, lineStart, FieldKind::Field, around);
        // Only fields that began strictly before the line are added. One that begins exactly at
        // the line's start has its tag in this line's stream and would otherwise be entered twice.
        for (const TField* field : around)
            if (ComparePositions(field->range.start, lineStart) < 0 && shaded(field->Handle()))
                open.emplace_back(field->Handle(), 0);
    }
    ForEachLineTag(line_, [&](int index, int type, std::uint32_t value) {
        if (type == TagType::ObjectStart && shaded(value)) {
            open.emplace_back(value, index);
        } else if (type == TagType::ObjectEnd && shaded(value)) {
            // A field that started on an earlier line is shaded from the line's start.
            auto it = std::find_if(open.begin(), open.end(), [&](const auto& o) { return o.first == value; });
            fill(it == open.end() ? 0 : it->second, index);
            if (it != open.end())
                open.erase(it);
        }
    });
    // What is still open goes on past this line and is shaded up to its end.
    for (const auto& o : open)
        fill(o.second, line_.CharCount);
    // Nothing to shade was found, so later paints can skip this walk until the flag is set again.
    if (!filled)
        line_.Flags &= static_cast<std::uint16_t>(~LineFlag::MayHoldShadedFields);
}

// Adds the line's selected parts to the view's regions and draws nothing itself. The normal
// selection and up to three highlight fragments go through the same code one after the other.
void LinePainter::PaintSelection() {
    if (!screen_ || listNumber_ || !viewPaint || !inDocument_)
        return;
    const int story = doc_.GetStoryOfParagraph(par_.index);
    if (story == Story::HeadersFooters) {
        // Only the header or footer being edited, on the page where it is edited, shows a selection.
        if (!doc_.IsEditingHeaderFooter() || doc_.GetSelectionStory() != Story::HeadersFooters)
            return;
        const TBox* page = line_.Box ? line_.Box->Root : nullptr;
        if (page && page->Kind == BoxKind::Page && doc_.pages.IndexOf(const_cast<TBox*>(page)) != doc_.editedHeaderFooterPage)
            return;
    }
    // A cell selection marks whole cells, so the lines inside add nothing of their own.
    if (doc_.selection && doc_.IsInTable(par_.index) && doc_.IsCellSelection(*doc_.selection))
        return;
    // Phase 0 is the document's selection and phases 1 to 3 are highlights[0] to highlights[2],
    // each with the region of the same index. A phase without a fragment is skipped before
    // anything is swapped.
    for (int phase = 0; phase < 4; ++phase) {
        TCompoundFragment* fragment = phase == 0 ? doc_.selection : viewPaint->highlights[phase - 1];
        if (!fragment)
            continue;
        if (phase == 0 && (!viewPaint->showSelection || LineHoldsSelectedShape(line_) || doc_.Switch(kListSelectionSwitch)))
            continue;
        // A highlight phase paints through the selection's place, as the view swaps its region in.
        TCompoundFragment* selection = doc_.selection;
        HRGN region = viewPaint->selection;
        // LineSelectionRanges is not told which fragment to look at and AddSelectionRect writes to
        // viewPaint->selection, so both are pointed at the highlight for the moment. They must be
        // put back at the end of the phase: leaving the loop body in between would leave the
        // document with a highlight as its selection.
        if (phase > 0) {
            doc_.selection = fragment;
            viewPaint->selection = viewPaint->highlightRegions[phase - 1];
        }
        int first = 0, last = -1;
        if (LineSelectionRanges(line_, first, last)) {
            // Has to be matched by the PopFlag after the loop, so no early exit may be added
            // between the two.
            doc_.PushFlag(DocSwitch::RawCharAttrs);
            for (int i = first; i <= last; ++i) {
                const DocRange& range = fragment->GetRange(i);
                // A range that began in an earlier paragraph covers this line from its start.
                // Offsets may fall outside the line and are cut later: with CharOffset 20 and
                // CharCount 10, a range from 15 to 25 gives -5 to 5 and marks characters 0 to 4.
                const int from = range.start.paragraph < par_.index ? 0 : range.start.offset - line_.CharOffset;
                const int to = range.end.paragraph > par_.index ? line_.CharCount : range.end.offset - line_.CharOffset;
                // A right-to-left line shows one stored range in as many pieces as it is split into.
                const std::vector<std::pair<int, int>> spans =
                    visual_ && visual_->Reordered() ? visual_->Spans(std::max(0, from), std::min(line_.CharCount, to))
                                                    : std::vector<std::pair<int, int>>{};
                // Reached on plain lines, and on reordered ones when the range covers no
                // character. The mark is at least 2 pixels wide, so an empty range or a character
                // without width can still be seen.
                if (spans.empty()) {
                    const int left = visual_ ? visual_->CaretX(std::max(0, from)) : CharX(std::max(0, from));
                    const int right = std::max(left + 2, CharX(std::min(line_.CharCount, to)));
                    AddSelectionRect(doc_, RECT{left, y_, right, y_ + pixelHeight_});
                }
                for (const auto& [left, right] : spans)
                    AddSelectionRect(doc_, RECT{left, y_, std::max(left + 2, right), y_ + pixelHeight_});
            }
            doc_.PopFlag();
        }
        doc_.selection = selection;
        viewPaint->selection = region;
    }
}

// Marks a paragraph that has one of the pagination settings tested below with a small square left
// of its first line, level with the middle of the text's ascent.
void LinePainter::PaintKeepMark() {
    if (!marks_ || listNumber_ || line_.Index != 0)
        return;
    const ParFormat& f = par_.format;
    if (!GetParFormatAttr(f, ParAttr::KeepWithNext) && !GetParFormatAttr(f, ParAttr::KeepTogether) &&
        !GetParFormatAttr(f, ParAttr::PageBreakBefore) && !GetParFormatAttr(f, ParAttr::SuppressLineNumbers))
        return;
    const int size = std::max(1, doc_.TwipsToPixelsX(60));
    // With a size of 4 the square covers the pixels from 9 to 5 left of the text. The lower bound
    // keeps it inside the box when the text starts close to the box's edge.
    const int left = std::max(outerLeft_ + 2, xs_[0] - 2 * size - size / 3);
    const int top = baseline_ - LayoutToPixelsY(doc_, line_.TextAscent) / 2 - size / 2;
    FillColorRect(dc_, left, top, left + size, top + size, MarkOrDimmed());
}

// A collapsed heading keeps its button in view, an expanded one shows it only while it is the
// view's markedHeading. The size is in pixels and does not follow the zoom; only the place does.
void LinePainter::PaintCollapseButton() {
    if (!screen_ || listNumber_ || doc_.IsEditingHeaderFooter() || !LineStartsParagraphText(line_))
        return;
    if (!inDocument_ || !doc_.CanCollapseHeading(par_.index))
        return;
    const bool collapsed = GetParFormatAttr(par_.format, ParAttr::Collapsed) != 0;
    if (!(collapsed || (viewPaint && viewPaint->markedHeading == &par_)))
        return;
    const int size = 9;
    // The list number stands between the button and the text, so its width, scaled from layout
    // units, is taken off first. The button then begins 18 pixels further left, which leaves 9
    // pixels between the two.
    const int left = xs_[0] - ListNumberWidth(line_) * ScreenZoom(doc_) / 1600 - 2 * size;
    const int top = baseline_ - LayoutToPixelsY(doc_, line_.TextAscent) / 2 - size / 2;
    FillColorRect(dc_, left, top, left + size, top + size, PageColor());
    HBRUSH frame = CreateSolidBrush(ColorManager().AdjustToBackground(kRed));
    const RECT r{left, top, left + size, top + size};
    FrameRect(dc_, &r, frame);
    DeleteObject(frame);
    const COLORREF bar = ColorManager().AdjustToBackground(kRed);
    // The horizontal bar alone makes a minus for an expanded heading. The vertical bar added for a
    // collapsed one turns it into a plus; with size 9 both cross at pixel 4, the exact middle.
    FillColorRect(dc_, left + 2, top + size / 2, left + size - 2, top + size / 2 + 1, bar);
    if (collapsed)
        FillColorRect(dc_, left + size / 2, top + 2, left + size / 2 + 1, top + size - 2, bar);
}

// Picks the fonts for state_: fullFont_ for ordinary characters and font_ for letters reduced by
// small capitals, the same font when there are none. Without a font manager both stay as they were
// and fontDirty_ stays set, so callers still have to test fullFont_ for null.
void LinePainter::SelectFont() {
    if (!model::FontManager)
        return;
    CharFormat state = state_;
    // Sizes are in half-points, so a missing or mixed size falls back to 24, which is 12 points.
    const int size = state[CharSlot::Size] > 0 ? state[CharSlot::Size] : 24;
    const bool small = state[CharSlot::SmallCaps] > 0;
    const bool shifted = state[CharSlot::VertAlign] == 1 || state[CharSlot::VertAlign] == 2;
    // Raised and lowered text is set at 65 percent, and small capitals at 80 percent of whichever
    // size applies, which gives 52 for both together. Size 24 becomes 15 when raised and 19 for
    // small capitals.
    const int fullPercent = shifted ? 65 : 100;
    const int smallPercent = shifted ? 52 : 80;
    // Cleared in the copy only: the reduction is made here through the size, and state_ keeps the
    // flag for FlushRun and DrawPiece.
    state[CharSlot::SmallCaps] = 0;
    fullFont_ = model::FontManager->SelectSharedFont(state, doc_.HalfPointsToFontHeight(std::max(1, size * fullPercent / 100)), false,
                                              true, dc_);
    font_ = small ? model::FontManager->SelectSharedFont(state, doc_.HalfPointsToFontHeight(std::max(1, size * smallPercent / 100)),
                                                  false, true, dc_)
                  : fullFont_;
    fontDirty_ = false;
}

// Turns a font into the y where its text starts, so that fonts of different size stand on one
// baseline. VertPos raises the text by points, at 20 twips each. Raised and lowered text is
// shifted by fullFont_'s metrics even for reduced letters, or the letters of one word would stand
// at different heights.
int LinePainter::RunTop(TSharedFont* font) const {
    if (!font)
        return baseline_;
    int baseline = baseline_ - doc_.TwipsToPixelsY(state_[CharSlot::VertPos] * 20);
    const int ascent = fullFont_ ? fullFont_->metrics.tmAscent : font->metrics.tmAscent;
    // The font is already at 65 percent, so ascent * 100 / 65 recovers the ascent of the full
    // size. An ascent of 13 stands for 20, and the text goes up by 7 pixels, which brings its top
    // level with that of full-size text. Lowered text does the same with the descent.
    if (state_[CharSlot::VertAlign] == 1)
        baseline -= ascent * 100 / 65 - ascent;
    else if (state_[CharSlot::VertAlign] == 2) {
        const int descent = fullFont_ ? fullFont_->belowBaseline : font->belowBaseline;
        baseline += descent * 100 / 65 - descent;
    }
    return baseline - font->metrics.tmAscent;
}

// Draws one piece with its effects and takes either wide text or bytes, the other pointer being
// null. The copies lie on top of each other, so their order matters: the shadow comes first and
// the text itself last.
void LinePainter::DrawTextAt(int x, int y, const std::u16string* wide, const std::string* bytes, const int* dx, COLORREF color) {
    auto out = [&](int px, int py, COLORREF c) {
        SetTextColor(dc_, c & 0xFFFFFF);
        if (wide)
            ExtTextOutW(dc_, px, py, 0, nullptr, wide->data(), static_cast<UINT>(wide->size()), dx);
        else
            ExtTextOutA(dc_, px, py, 0, nullptr, bytes->data(), static_cast<UINT>(bytes->size()), dx);
    };
    const int height = fullFont_ ? fullFont_->metrics.tmHeight : 0;
    const bool outline = state_[CharSlot::Outline] > 0;
    if (state_[CharSlot::Shadow] > 0) {
        const int d = std::max(1, height * 4 / 100) + (outline ? 1 : 0);
        out(x + d, y + d, kDimmedColor);
    }
    const bool emboss = state_[CharSlot::Emboss] > 0, engrave = state_[CharSlot::Engrave] > 0;
    // A grey copy stays at the text's place and the coloured one is moved over it, up and left for
    // emboss, down and right for engrave; emboss wins if both are set. White text is drawn in the
    // palette's text colour instead.
    if (emboss || engrave) {
        out(x, y, 0x808080);
        const int d = std::max(1, height * 2 / 100) * (emboss ? -1 : 1);
        out(x + d, y + d, color == 0xFFFFFF ? WindowTextColor() : color);
        return;
    }
    if (outline) {
        // Eight copies, one for each neighbouring pixel, make a rim. The last copy in the page
        // colour clears the middle, so only an outline of 1 pixel is left.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dxo = -1; dxo <= 1; ++dxo)
                if (dxo || dy)
                    out(x + dxo, y + dy, color);
        out(x, y, PageColor());
        return;
    }
    out(x, y, color);
}

// A plain line is drawn in one call. On a reordered line, characters next to each other in the
// text may stand apart on the page, so the segment is split into pieces that are also neighbours
// in display order.
void LinePainter::DrawSegment(int first, int count, TSharedFont* font, int top) {
    if (count <= 0 || !font)
        return;
    if (!visual_ || !visual_->Reordered()) {
        DrawPiece(first, count, font, top, CharX(first));
        return;
    }
    // Pieces whose characters stand together in display order, forwards or backwards, each at
    // its leftmost character; the output call shows a backward piece right to left.
    auto placeOf = [&](int i) { return visual_->Place(std::clamp(i, 0, line_.CharCount - 1)); };
    int start = first;
    while (start < first + count) {
        int end = start + 1;
        int step = 0;
        while (end < first + count) {
            const int d = placeOf(end) - placeOf(end - 1);
            // A piece keeps one direction. Characters at display places 5, 4, 3, 6, 7 give two
            // pieces, 5-4-3 running backwards and 6-7 running forwards.
            if ((d != 1 && d != -1) || (step != 0 && d != step))
                break;
            step = d;
            ++end;
        }
        // A backward piece has its first character at the right, so the output has to start at the
        // smallest left edge of all its characters.
        int left = CharX(start);
        for (int i = start; i < end; ++i)
            left = i == start ? visual_->Left(i) : std::min(left, visual_->Left(i));
        DrawPiece(start, end - start, font, top, left);
        start = end;
    }
}

// Draws characters that stand together, starting at x. The advances come from the line's measured
// edges and not from the font, so the text ends exactly where selection, underlines and the next
// run expect it.
void LinePainter::DrawPiece(int first, int count, TSharedFont* font, int top, int x) {
    SelectObject(dc_, font->handle);
    std::vector<int> dx(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        dx[static_cast<std::size_t>(i)] = CharX(first + i + 1) - CharX(first + i);
    const bool caps = state_[CharSlot::SmallCaps] > 0 || state_[CharSlot::AllCaps] > 0;
    if (runWide_) {
        // wideRun_ begins at runFirst_ and not at the line's start, so the piece is found by the
        // difference of the two. Capitals are applied to this copy; the run itself stays as it was
        // read.
        std::u16string text = wideRun_.substr(static_cast<std::size_t>(first - runFirst_), static_cast<std::size_t>(count));
        UpperCaseWideText(text, state_);
        DrawTextAt(x, top, &text, nullptr, dx.data(), textColor_);
        return;
    }
    std::string bytes(reinterpret_cast<const char*>(display_.data()) + first, static_cast<std::size_t>(count));
    if (caps)
        UpperCaseTextBytes(bytes.data(), count, static_cast<LCID>(state_[CharSlot::Language]), state_[CharSlot::Font]);
    // These fonts are measured by wide characters, so the bytes are converted with the font's code
    // page and drawn as wide text too. A failed conversion gives 0 characters and an empty piece.
    if (NeedsWideMeasuring(state_[CharSlot::Font])) {
        std::u16string wide(bytes.size(), u'\0');
        const int n = MultiByteToWideChar(ParagraphCodePage(state_[CharSlot::Font]), MB_PRECOMPOSED, bytes.data(), count,
                                          wide.data(), count);
        wide.resize(static_cast<std::size_t>(std::max(0, n)));
        DrawTextAt(x, top, &wide, nullptr, dx.data(), textColor_);
        return;
    }
    DrawTextAt(x, top, nullptr, &bytes, dx.data(), textColor_);
}

// Draws the gathered run with the current state_ and empties it. Code that changes the look, draws
// out of turn or leaves the run must call it first; with no run waiting it returns at once.
void LinePainter::FlushRun() {
    if (runCount_ <= 0)
        return;
    if (fontDirty_)
        SelectFont();
    const int first = runFirst_, count = runCount_;
    // In "Ab1" only the b changes when put in capitals, so it is drawn from the smaller font and A
    // and 1 from the full one, as three segments. Wide runs are not split and use the full font.
    if (state_[CharSlot::SmallCaps] > 0 && !runWide_) {
        // Lower-case letters at the reduced size, everything else at full size.
        int start = first;
        // The run in capitals, made once: a letter the capitals change is lower case.
        std::string upper(count, '\0');
        for (int i = 0; i < count; ++i)
            upper[static_cast<std::size_t>(i)] = static_cast<char>(display_[static_cast<std::size_t>(first + i)]);
        UpperCaseTextBytes(upper.data(), count, static_cast<LCID>(state_[CharSlot::Language]), state_[CharSlot::Font]);
        auto isLower = [&](int i) {
            return upper[static_cast<std::size_t>(i - first)] != static_cast<char>(display_[static_cast<std::size_t>(i)]);
        };
        while (start < first + count) {
            const bool lower = isLower(start);
            int end = start + 1;
            while (end < first + count && isLower(end) == lower)
                ++end;
            TSharedFont* font = lower ? font_ : fullFont_;
            DrawSegment(start, end - start, font, RunTop(font));
            start = end;
        }
    } else {
        DrawSegment(first, count, fullFont_, RunTop(fullFont_));
    }
    int last = first + count - 1;
    // A strike must not run on under the paragraph mark. If the run holds nothing but that mark,
    // last falls below first and no strike is drawn.
    if (last == line_.CharCount - 1 && line_.CharAt(last) == CharCode::ParagraphEnd)
        --last;
    if (fullFont_ && last >= first && (state_[CharSlot::Strike] > 0 || state_[CharSlot::DoubleStrike] > 0))
        DrawStrike(first, last, RunTop(fullFont_), fullFont_->metrics.tmAscent);
    // Must happen before the run is cleared and before the caller changes state_, because the span
    // copies the underline's look from there.
    if (state_[CharSlot::Underline] > 0 && state_[CharSlot::Underline] != kMixed)
        RecordUnderline(first, first + count - 1);
    runCount_ = 0;
    runWide_ = false;
    wideRun_.clear();
}

// Bars follow the ascent: with 30 pixels they are 2 thick, a single one starting 21 pixels below
// the text's top. Two bars start at 18 and 22, which leaves a gap as wide as a bar.
void LinePainter::DrawStrike(int first, int last, int top, int ascent) {
    const int thick = std::max(1, ascent * 7 / 100);
    ForEachShownSpan(first, last + 1, [&](int left, int right) {
        if (state_[CharSlot::DoubleStrike] > 0) {
            const int barTop = top + ascent * 60 / 100;
            FillColorRect(dc_, left, barTop, right, barTop + thick, textColor_);
            FillColorRect(dc_, left, barTop + 2 * thick, right, barTop + 3 * thick, textColor_);
        } else {
            const int barTop = top + ascent * 70 / 100;
            FillColorRect(dc_, left, barTop, right, barTop + thick, textColor_);
        }
    });
}

void LinePainter::RecordUnderline(int first, int last) {
    if (fontDirty_)
        SelectFont();
    if (!fullFont_ || last < first)
        return;
    UnderlineSpan span;
    span.first = first;
    span.last = last;
    span.top = RunTop(fullFont_);
    span.ascent = fullFont_->metrics.tmAscent;
    span.descent = fullFont_->belowBaseline;
    span.height = fullFont_->metrics.tmHeight;
    span.bold = state_[CharSlot::Bold] > 0;
    span.state = state_;
    span.state[CharSlot::TextColor] = static_cast<std::int32_t>(textColor_);
    underlines_.push_back(span);
}

// Draws text in place of one character, in a colour that need not be the run's, such as a mark.
// The waiting run is flushed first, since it stands further left in the text and would otherwise
// be joined across this character.
void LinePainter::DrawAlone(int index, const std::string& text, COLORREF color) {
    FlushRun();
    if (fontDirty_)
        SelectFont();
    if (!fullFont_)
        return;
    SelectObject(dc_, fullFont_->handle);
    std::vector<int> dx(text.size(), 0);
    if (!dx.empty())
        dx[0] = CharX(index + 1) - CharX(index);
    SetTextColor(dc_, color & 0xFFFFFF);
    ExtTextOutA(dc_, CharX(index), RunTop(fullFont_), 0, nullptr, text.data(), static_cast<UINT>(text.size()), dx.data());
}

// Reads the line's part of the stream from left to right. Plain bytes and wide characters gather
// in a run, other character tags are painted on their own, and the remaining tags go to ApplyTag
// to change the state for what follows.
void LinePainter::WalkStream() {
    textColor_ = GetTextColor(state_, dimmed_, background_);
    const std::uint8_t* data = par_.Stream().Data();
    const int end = std::min(line_.StreamOffset + line_.StreamLength, par_.Stream().Size());
    int index = 0;
    // The index may reach CharCount, so tags behind the last character are still handled, such as
    // the end of a bookmark that closes with the line. Characters beyond the count are passed over
    // by the tests inside.
    for (int pos = line_.StreamOffset; pos < end && index <= line_.CharCount;) {
        const int length = StreamItemLength(data, pos, end);
        if (data[pos] != 0) {
            for (int k = 0; k < length && index < line_.CharCount; ++k)
                PaintChar(index++);
        } else if (length == kTagSize) {
            const int type = TagTypeAt(data, pos);
            const std::uint32_t value = TagValueAt(data, pos);
            if (TagInSet(kCharacterTags, type)) {
                if (index < line_.CharCount) {
                    if (type == TagType::Wide) {
                        // Bytes and wide characters cannot share a run. The call ends the byte
                        // run, or turns its last letter into the start of a wide run; in that case
                        // runCount_ is 1 afterwards and runFirst_ must not be set again below.
                        if (runCount_ > 0 && !runWide_)
                            StartWideRunAtBase(index);
                        const char16_t c = static_cast<char16_t>(value);
                        const bool space = c == u' ' && ShowMark(displayOptions.spaces);
                        if (runCount_ == 0)
                            runFirst_ = index;
                        runWide_ = true;
                        // 183 is the middle dot that stands for a space while space marks are
                        // shown. It goes into the run, so it keeps the space's measured width.
                        wideRun_.push_back(space ? char16_t(183) : c);
                        ++runCount_;
                    } else if (type == TagType::Shape) {
                        FlushRun();
                        PaintShape(index, value);
                    } else if (type == TagType::SectionBreak) {
                        FlushRun();
                        // The tag carries a handle. If no section is found for it, the label falls
                        // back to kind 0, the continuous break.
                        const TSection* section = LookupModelObjectAs<TSection>(value, ModelObjectKind::Section);
                        PaintBreakLabel(index, CharCode::SectionBreak, section ? section->format.breakKind : 0);
                    } else {
                        PaintSpecial(index, type == TagType::Special ? static_cast<std::uint8_t>(value & 0xFF)
                                                                     : line_.CharAt(index),
                                     pos);
                    }
                }
                ++index;
            } else {
                // ApplyTag is not told where the walk is, so the place is left here for
                // PaintObjectMark.
                index_ = index;
                // A bookmark whose end follows its start at once marks a point.
                auto tagIs = [&](int at, int wanted) {
                    return at >= line_.StreamOffset && at + kTagSize <= end && data[at] == 0 &&
                           TagTypeAt(data, at) == wanted && TagValueAt(data, at) == value;
                };
                // A start tag looks at the item after it and an end tag at the one before. Both
                // must carry the same handle, so two different bookmarks that meet do not count as
                // a point. The range tests keep the look within the line's part of the stream.
                pointBookmark_ = type == TagType::ObjectStart ? tagIs(pos + kTagSize, TagType::ObjectEnd)
                                                              : tagIs(pos - kTagSize, TagType::ObjectStart);
                ApplyTag(type, value);
            }
        }
        pos += length;
    }
    FlushRun();
    // A line broken at a hyphenation point shows the hyphen right after its last character: the
    // line's end already counts the hyphen's width, so the hyphen ends there.
    if ((line_.Flags & LineFlag::Hyphenated) && line_.CharCount > 0) {
        if (fontDirty_)
            SelectFont();
        if (fullFont_) {
            SelectObject(dc_, fullFont_->handle);
            SetTextColor(dc_, textColor_);
            SIZE hyphen{};
            GetTextExtentPoint32A(dc_, "-", 1, &hyphen);
            // If the line's last character ends at 104 and the hyphen is 5 wide, it starts at 99.
            // The max keeps it from starting left of that character when the character is narrower
            // than the hyphen.
            const int left = std::max(CharX(line_.CharCount - 1), CharX(line_.CharCount) - static_cast<int>(hyphen.cx));
            ExtTextOutA(dc_, left, RunTop(fullFont_), 0, nullptr, "-", 1, nullptr);
        }
    }
}

// Handles tags that stand for no character: starts and ends of objects, and changes of character
// attributes. Types above CharSlot::Language are no attributes of state_ and must not be used as
// an index into it.
void LinePainter::ApplyTag(int type, std::uint32_t value) {
    if (type == TagType::ObjectStart || type == TagType::ObjectEnd) {
        const TField* field = FieldFromHandle(value);
        if (field && screen_)
            PaintObjectMark(type == TagType::ObjectStart, *field);
        if (type == TagType::ObjectStart && field) {
            if (field->kind == FieldKind::Field && field->fieldCode == FieldCode::Symbol && model::FontManager) {
                std::u16string font;
                ParseSymbolField(field->instruction, font);
                if (!font.empty()) {
                    // The run so far belongs to the old font and has to be drawn before the
                    // change. The old font is kept, because the symbol font holds for one
                    // character and PaintChar puts the old one back after it.
                    FlushRun();
                    symbolPreviousFont_ = state_[CharSlot::Font];
                    state_[CharSlot::Font] = model::FontManager->FindOrAddDocFont(font, kUnspecifiedCharset, false);
                    inSymbol_ = true;
                    fontDirty_ = true;
                }
            }
            if (field->kind == FieldKind::NoteReference || field->kind == FieldKind::NoteBody ||
                field->kind == FieldKind::NoteNumber)
                noteIsEndnote_ = field->endnote;
            if (field->kind == FieldKind::NoteReference)
                noteText_ = field->numberText;
            else if ((field->kind == FieldKind::NoteBody || field->kind == FieldKind::NoteNumber) && field->linked &&
                     field->linked->kind == FieldKind::NoteReference)
                noteText_ = field->linked->numberText;
            else if (field->kind == FieldKind::NoteNumber && !field->numberText.empty())
                noteText_ = field->numberText;
        }
        return;
    }
    if (type > CharSlot::Language)
        return;
    // A font tag between a SYMBOL field and its character must not replace the symbol font. It is
    // kept as the font to return to, so it takes effect right after the character.
    if (inSymbol_ && type == CharSlot::Font) {
        symbolPreviousFont_ = static_cast<std::int32_t>(value);
        return;
    }
    // Attributes that choose another font. The others, such as underline or position, still end
    // the run but keep the font, which saves a lookup.
    const bool fontTag = type == CharSlot::Font || (type >= CharSlot::Size && type <= CharSlot::Italic) ||
                         type == CharSlot::SmallCaps || type == CharSlot::AllCaps || type == CharSlot::VertAlign ||
                         type == CharSlot::HorzScale;
    if (type == CharSlot::TextColor) {
        // The waiting run is drawn with textColor_, so it must be out before the new colour is
        // set.
        FlushRun();
        state_[type] = static_cast<std::int32_t>(value);
        textColor_ = GetTextColor(state_, dimmed_, background_);
        return;
    }
    if (type == CharSlot::BackColor) {
        // Text on a highlight keeps its colour unless dimmed.
        if (dimmed_)
            FlushRun();
        state_[type] = static_cast<std::int32_t>(value);
        return;
    }
    // A tag that repeats the current value does not break the run.
    if (state_[type] == static_cast<std::int32_t>(value))
        return;
    FlushRun();
    state_[type] = static_cast<std::int32_t>(value);
    if (fontTag)
        fontDirty_ = true;
}

// Adds one code-page character to the run. The caller has checked that index lies on the line, as
// display_ is read without a further test.
void LinePainter::PaintChar(int index) {
    std::uint8_t c = display_[static_cast<std::size_t>(index)];
    if (runWide_)
        FlushRun();
    if (c == ' ' && ShowMark(displayOptions.spaces)) {
        if (FontCharsetOf(state_[CharSlot::Font]) == SYMBOL_CHARSET || schemeMode_) {
            // The dot has the marks' colour and not the text's, so it cannot be part of the run.
            DrawAlone(index, "\xB7", dimmed_ ? textColor_ : MarkColor());
            return;
        }
        display_[static_cast<std::size_t>(index)] = c = 183;
    }
    if (runCount_ == 0)
        runFirst_ = index;
    ++runCount_;
    // The symbol font covers this one character. It is drawn at once, while the font is still in
    // state_, and only then does the old font return.
    if (inSymbol_) {
        FlushRun();
        state_[CharSlot::Font] = symbolPreviousFont_;
        inSymbol_ = false;
        fontDirty_ = true;
    }
}

// Ends the run of code-page characters before the wide character at index. A mark on the run's
// last letter ("e" + U+0301: the accent has no byte of its own) takes that letter with it into
// the wide run, so the two are shaped together and the font's mark positioning sets the accent
// on its letter; drawn apart, the accent stood at the pen after the letter.
void LinePainter::StartWideRunAtBase(int index) {
    // The letter joins only if it is the last of the waiting run and the paragraph sees index as
    // inside a character cluster. Small capitals are left out because wide runs are not split by
    // size, and symbol fonts because their bytes are no letters of a code page.
    const int base = index - 1;
    const bool joins = base >= 0 && runFirst_ + runCount_ - 1 == base && state_[CharSlot::SmallCaps] <= 0 &&
                       FontCharsetOf(state_[CharSlot::Font]) != SYMBOL_CHARSET &&
                       InsideCluster(par_, line_.CharOffset + index);
    if (!joins) {
        FlushRun();
        return;
    }
    // The letter is read as stored; DrawPiece capitalises the wide run by its language.
    const char letter = static_cast<char>(display_[static_cast<std::size_t>(base)]);
    char16_t wide = 0;
    // Anything but exactly one wide character means the letter cannot stand alone in a wide run,
    // so it stays with its byte run.
    if (MultiByteToWideChar(ParagraphCodePage(state_[CharSlot::Font]), MB_PRECOMPOSED, &letter, 1, &wide, 1) != 1) {
        FlushRun();
        return;
    }
    // For "cafe" followed by U+0301, "caf" is drawn and the wide run starts at index 3 with the e.
    // The caller then adds the accent, and the run holds two characters.
    --runCount_;
    FlushRun();
    runFirst_ = base;
    runCount_ = 1;
    runWide_ = true;
    wideRun_.assign(1, wide);
}

// Paints a character that has a code instead of a printable form: marks, breaks, tabs, special
// spaces and hyphens, note numbers. Codes without a case of their own only end the run and leave
// their width empty.
void LinePainter::PaintSpecial(int index, std::uint8_t code, int pos) {
    const TDisplayOptions& o = displayOptions;
    const COLORREF mark = dimmed_ ? textColor_ : MarkColor();
    switch (code) {
    case CharCode::ParagraphEnd:
    case CharCode::CellEnd:
    case CharCode::RowEnd: {
        FlushRun();
        // A list number's own paragraph end would stand on its owner's first letter: the
        // owner's mark is the one the user sees.
        if (!ShowMark(o.paragraphMarks) || listNumber_)
            return;
        const std::uint8_t shown = display_[static_cast<std::size_t>(index)];
        if (fontDirty_)
            SelectFont();
        // A font without the mark's glyph shows it in the default paragraph style's font.
        const CharFormat keep = state_;
        if (fullFont_ && FontCharsetOf(state_[CharSlot::Font]) != SYMBOL_CHARSET) {
            SelectObject(dc_, fullFont_->handle);
            char in = static_cast<char>(shown);
            char16_t wide = 0;
            MultiByteToWideChar(1252, 0, &in, 1, &wide, 1);
            // The check needs the font selected in the DC and the mark as a Unicode character,
            // hence the two steps before it. Symbol fonts are not checked, since their glyphs do
            // not follow Unicode.
            if (!FontCovers(dc_, wide) && doc_.styleList && doc_.styleList->Count() > 0) {
                const std::int32_t font = (*doc_.styleList)[0].format[CharSlot::Font];
                if (font != kMixed) {
                    // The run was flushed above, so changing the font here cannot affect waiting
                    // text. The saved state is put back after the mark, with fontDirty_ set to
                    // bring the text's font back.
                    state_[CharSlot::Font] = font;
                    SelectFont();
                }
            }
        }
        DrawAlone(index, std::string(1, static_cast<char>(shown)), schemeMode_ ? mark : textColor_);
        if (state_[CharSlot::Font] != keep[CharSlot::Font]) {
            state_ = keep;
            fontDirty_ = true;
        }
        return;
    }
    case CharCode::SectionBreak:
    case CharCode::ColumnBreak:
    case CharCode::PageBreak:
        FlushRun();
        PaintBreakLabel(index, code, 0);
        return;
    case CharCode::LineBreak:
        FlushRun();
        PaintLineBreakArrow(index);
        return;
    case CharCode::Tab:
        FlushRun();
        // A tab is not part of a run, so FlushRun cannot record its underline. Recorded here as a
        // span of one character, it joins the underlines on both sides.
        if (state_[CharSlot::Underline] > 0 && state_[CharSlot::Underline] != kMixed)
            RecordUnderline(index, index);
        PaintTab(index, pos);
        return;
    case CharCode::NonBreakingSpace:
    case CharCode::NonBreakingHyphen:
    case CharCode::EmDash:
    case CharCode::EnDash:
    case CharCode::EnSpace:
    case CharCode::EmSpace:
    case CharCode::QuarterEmSpace: {
        // Spaces are told from hyphens and dashes by comparing code values, so the numbering in
        // CharCode decides which kind of mark is shown here.
        const bool space = code >= CharCode::EnSpace;
        if (marks_ && (!space || o.spaces)) {
            const std::uint8_t shown = space ? 149 : display_[static_cast<std::size_t>(index)];
            DrawAlone(index, std::string(1, static_cast<char>(shown)), mark);
            return;
        }
        if (runWide_)
            FlushRun();
        // Without marks the character is shown by a plain one and joins the run. It keeps its own
        // width, because the advances come from the measured edges and not from the replacement.
        display_[static_cast<std::size_t>(index)] = ReplacementChar(code);
        if (runCount_ == 0)
            runFirst_ = index;
        ++runCount_;
        return;
    }
    case CharCode::OptionalHyphen:
        FlushRun();
        // With its mark switched off, an optional hyphen is visible only as the last character of
        // the line, where the word is really divided.
        if (ShowMark(o.optionalHyphens))
            PaintOptionalHyphen(index);
        else if (index == line_.CharCount - 1)
            DrawAlone(index, "-", textColor_);
        return;
    case CharCode::NoteNumber:
        FlushRun();
        PaintNoteNumber(index);
        return;
    default:
        FlushRun();
        return;
    }
}

// Fills the tab's width with its leader, if it has one, and then draws the arrow if tab marks are
// on. The leader belongs to the text and is drawn on paper too.
void LinePainter::PaintTab(int index, int pos) {
    const int left = CharX(index), right = CharX(index + 1);
    if (fontDirty_)
        SelectFont();
    const std::uint8_t* data = par_.Stream().Data();
    // The fourth byte of the tag holds two values, the alignment in the lower four bits and the
    // leader in the upper four. A tab stored as a plain byte has neither.
    const int kind = data[pos] == 0 ? data[pos + 3] : 0;
    const int alignment = kind & 0x0F, leader = kind >> 4;
    if (leader >= tlDots && leader <= tlUnderline && fullFont_ && right > left) {
        const char c = leader == tlDots ? '.' : leader == tlHyphens ? '-' : '_';
        SelectObject(dc_, fullFont_->handle);
        SIZE extent{};
        GetTextExtentPoint32A(dc_, &c, 1, &extent);
        const int charWidth = std::max(1, static_cast<int>(extent.cx));
        const int width = right - left;
        int count = width / charWidth;
        SetTextColor(dc_, textColor_);
        const int top = RunTop(fullFont_);
        if (leader == tlUnderline) {
            // A row of underscores must fill the tab without a gap, so a fifth more is drawn, at
            // least one, and clipped at the tab's edges: 12 instead of 10.
            count += std::max(1, count / 5);
            const std::string text(static_cast<std::size_t>(count), c);
            const RECT clip{left, top, right, top + fullFont_->metrics.tmHeight};
            ExtTextOutA(dc_, left, top, ETO_CLIPPED, &clip, text.data(), static_cast<UINT>(count), nullptr);
        } else if (count > 0) {
            // Only whole characters are drawn. A width of 53 with dots of 5 gives 10 dots and 3
            // pixels over, which go to the left so that the dots end at the tab's right edge; a
            // centred tab starts them 1 pixel in.
            const int remainder = width - count * charWidth;
            const int start = left + (alignment == taCenter ? remainder / 2 : remainder);
            const std::string text(static_cast<std::size_t>(count), c);
            std::vector<int> dx(static_cast<std::size_t>(count), charWidth);
            ExtTextOutA(dc_, start, top, 0, nullptr, text.data(), static_cast<UINT>(count), dx.data());
        }
    }
    if (!ShowMark(displayOptions.tabs))
        return;
    const COLORREF color = MarkOrDimmed();
    const int ascent = fullFont_ ? fullFont_->metrics.tmAscent : LayoutToPixelsY(doc_, line_.TextAscent);
    const int mid = RunTop(fullFont_) + ascent / 2;
    DrawTabArrow(dc_, (left + right) / 2, mid, color);
}

// Draws a break's name between two rules, for the eye only and so only while marks are on. It uses
// the document's default look at 16 half-points, whatever the text around it.
void LinePainter::PaintBreakLabel(int index, std::uint8_t code, std::uint32_t sectionKind) {
    if (!marks_)
        return;
    const char* label = BreakLabel(code, static_cast<int>(sectionKind));
    CharFormat format = doc_.defaultCharFormat;
    format[CharSlot::Size] = 16;
    if (!model::FontManager)
        return;
    TSharedFont* font = model::FontManager->SelectSharedFont(format, doc_.HalfPointsToFontHeight(16), false, true, dc_);
    if (!font)
        return;
    SelectObject(dc_, font->handle);
    SIZE extent{};
    const int length = static_cast<int>(std::strlen(label));
    GetTextExtentPoint32A(dc_, label, length, &extent);
    const int markLeft = CharX(index);
    // The area is the character's width but at least 30 pixels more than the label. A break 20
    // pixels wide with a label of 60 gets 90, so 15 pixels of rule stand on each side even where
    // the character has hardly any width.
    const int areaWidth = std::max(CharX(index + 1) - markLeft, static_cast<int>(extent.cx) + 30);
    const int labelLeft = markLeft + (areaWidth - extent.cx) / 2;
    const int top = baseline_ - font->metrics.tmAscent;
    const COLORREF color = MarkOrDimmed();
    SetTextColor(dc_, color);
    ExtTextOutA(dc_, labelLeft, top, 0, nullptr, label, static_cast<UINT>(length), nullptr);
    if (areaWidth - extent.cx <= 2)
        return;
    const int middle = top + extent.cy / 2;
    const int right = markLeft + areaWidth, labelRight = labelLeft + extent.cx;
    // The kinds can be told apart by their rules: two dotted ones for a section, one dotted for a
    // column and one solid for a page.
    const int rows = code == CharCode::SectionBreak ? 2 : 1;
    for (int r = 0; r < rows; ++r) {
        const int y = middle + (rows == 2 ? (r == 0 ? -1 : 1) : 0);
        const bool dotted = code != CharCode::PageBreak;
        DrawRule(dc_, markLeft, labelLeft, y, dotted, color, ScrollPhase());
        DrawRule(dc_, labelRight, right, y, dotted, color, ScrollPhase());
    }
}

void LinePainter::PaintLineBreakArrow(int index) {
    if (!marks_)
        return;
    if (fontDirty_)
        SelectFont();
    const COLORREF color = MarkOrDimmed();
    const int ascent = fullFont_ ? fullFont_->metrics.tmAscent : LayoutToPixelsY(doc_, line_.TextAscent);
    const int mid = RunTop(fullFont_) + ascent / 2;
    // The arrow (5 pixels left of its centre) keeps right of the last character: a break that
    // hangs past a centred or right-aligned line has no width of its own to centre it in.
    const int centre = (CharX(index) + std::max(CharX(index + 1), CharX(index) + doc_.TwipsToPixelsX(11))) / 2;
    DrawLineBreakArrow(dc_, std::max(centre, CharX(index) + 5), mid, color);
}

void LinePainter::PaintOptionalHyphen(int index) {
    if (fontDirty_)
        SelectFont();
    const COLORREF color = MarkOrDimmed();
    const int height = fullFont_ ? fullFont_->metrics.tmHeight : textHeight_;
    const int top = RunTop(fullFont_) + 2;
    // The mark is centred in the character's width and keeps 2 pixels away from the top and bottom
    // of the font's height.
    DrawOptionalHyphenMark(dc_, (CharX(index) + CharX(index + 1)) / 2, top, height - 4, color);
}

// Shows the text that ApplyTag took from the note's field, or a question mark if it found none.
// The characters are placed one by one, each at the end of the one before, and not by the line's
// measured edges.
void LinePainter::PaintNoteNumber(int index) {
    if (fontDirty_)
        SelectFont();
    if (!fullFont_)
        return;
    const std::u16string text = noteText_.empty() ? u"?" : noteText_;
    SelectObject(dc_, fullFont_->handle);
    SetTextColor(dc_, textColor_);
    const int left = CharX(index);
    const int top = RunTop(fullFont_);
    // Symbol numbering shares the character's width evenly between its marks.
    const TSection* section = inDocument_ ? doc_.GetSectionOfParagraph(par_.index) : nullptr;
    const bool symbols = section && text.size() > 1 &&
                         (noteIsEndnote_ ? section->endnotes : section->footnotes).numberFormat == 9;
    // For three marks on a width of 21 pixels each gets 7. Otherwise each character takes its own
    // width in the font.
    const int share = symbols ? (CharX(index + 1) - left) / static_cast<int>(text.size()) : 0;
    int x = left;
    for (std::size_t i = 0; i < text.size(); ++i) {
        SIZE extent{};
        GetTextExtentPoint32W(dc_, &text[i], 1, &extent);
        int width = symbols ? share : static_cast<int>(extent.cx);
        ExtTextOutW(dc_, x, top, 0, nullptr, &text[i], 1, &width);
        x += width;
    }
    if (screen_ && ShowMark(displayOptions.noteFrames)) {
        const RECT frame{left - 1, top, std::max(x, CharX(index + 1)) + 1, top + fullFont_->metrics.tmHeight};
        // DrawFocusRect inverts the pixels under it, so drawing the same frame twice would remove
        // it.
        DrawFocusRect(dc_, &frame);
    }
}

// Paints a picture that stands in the text like a character. A handle that finds no shape leaves
// its place empty.
void LinePainter::PaintShape(int index, std::uint32_t handle) {
    TShape* shape = LookupModelObjectAs<TShape>(handle, ModelObjectKind::Shape);
    if (!shape)
        return;
    const TShapeProps& props = shape->Props();
    int scaleX = props.scaleX, scaleY = props.scaleY;
    // A shape fitted to the page has one scale for both directions, which replaces its own. Sizes
    // are twips and scales percent: a natural width of 2880 at 50 gives 1440.
    if (props.fitToPage)
        scaleX = scaleY = props.fitScale;
    int width = static_cast<int>(static_cast<std::int64_t>(props.naturalWidth) * scaleX / 100);
    int height = static_cast<int>(static_cast<std::int64_t>(props.naturalHeight) * scaleY / 100);
    if (listNumber_ && model::FontManager) {
        // A picture used as a list bullet follows the size of the number's text. Half-points times
        // 10 are twips, so size 24 asks for 240.
        const std::int32_t scale = NumberPictureScale(props.naturalHeight, state_[CharSlot::Size] * 10);
        width = static_cast<int>(static_cast<std::int64_t>(props.naturalWidth) * scale / 100);
        height = static_cast<int>(static_cast<std::int64_t>(props.naturalHeight) * scale / 100);
    }
    // A horizontal line's box is the one the layout gave it, whatever its natural size says.
    if (shape->IsHorizontalRule() && props.HasProp(spHeightHR))
        height = HorizontalRuleHeight(props) + kHorizontalRuleMargin;
    // The picture stands on the line's plain ascent and not on baseline_, so the shifts that
    // ComputeVertical makes for exact or tight spacing do not move it. VertPos raises it as it
    // does text.
    const int bottom = y_ + spaceBefore_ + LayoutToPixelsY(doc_, line_.Ascent) - doc_.TwipsToPixelsY(state_[CharSlot::VertPos] * 20);
    TGraphicPaint paint;
    paint.dc = dc_;
    paint.target = RECT{CharX(index), bottom - doc_.TwipsToPixelsY(height), CharX(index) + doc_.TwipsToPixelsX(width), bottom};
    // A rule is as wide as the layout made its character, since its natural width says nothing
    // about the column it stands in.
    if (shape->IsHorizontalRule())
        paint.target.right = CharX(index + 1);
    paint.flags = (LineHoldsSelectedShape(line_) && screen_ ? gpSelected : 0) | (dimmed_ ? gpDimmed : 0);
    paint.background = background_;
    paint.zoom = doc_.Zoom();
    // Takes the zoom out again, as it is passed on its own: 192 zoomed pixels per inch at a zoom
    // of 200 give 96.
    paint.pixelsPerInch = doc_.ZoomedPpiX() * 100 / std::max(1, doc_.Zoom());
    shape->Picture().Paint(paint);
}

// Shows where bookmarks and index entries lie. Bookmarks flagged as hidden, and all other fields,
// have no mark here.
void LinePainter::PaintObjectMark(bool start, const TField& field) {
    const TDisplayOptions& o = displayOptions;
    const bool bookmark = field.kind == FieldKind::Bookmark && !(field.flags & FieldFlag::HiddenBookmark);
    const bool marker = field.kind == FieldKind::Field && field.fieldCode == FieldCode::IndexEntry;
    if (!bookmark && !marker)
        return;
    const int x = CharX(index_);
    const int top = baseline_ - LayoutToPixelsY(doc_, line_.TextAscent);
    const int bottom = baseline_ + LayoutToPixelsY(doc_, line_.Descent);
    const COLORREF color = dimmed_ ? textColor_ : MarkColor();
    if (bookmark && pointBookmark_) {
        // A point has its start and end at one place, so it is drawn for the start only. It has an
        // option of its own and does not need formatting marks to be on.
        if (!start || !o.showPointBookmarks || !screen_)
            return;
        FlushRun();
        const COLORREF red = BlendWithBackground(ColorManager().AdjustToBackground(kRed), background_);
        FillColorRect(dc_, x, top, x + 1, bottom, red);
        FillColorRect(dc_, x - 1, top, x + 2, top + 1, red);
        FillColorRect(dc_, x - 1, bottom - 1, x + 2, bottom, red);
        return;
    }
    // Bookmarks get a bracket at both ends, index entries only at the start, since the last
    // condition belongs to the second branch alone.
    if (!(bookmark ? ShowMark(o.bookmarks) : ShowMark(o.fieldMarks) && start))
        return;
    FlushRun();
    // Brackets of the text height: the serifs point into the marked text.
    DrawBracket(dc_, start ? x : x - 1, top, bottom, start, marker ? 3 : 2, color);
}

void LinePainter::PaintBarTabs() {
    // A number paragraph borrows its owner's tabs: the owner's line draws the bars once.
    const TTabTable* table = TabManager().GetTabTable(GetParFormatAttr(par_.format, ParAttr::Tabs));
    if (!table || listNumber_ || line_.IsDropCap())
        return;
    const int width = std::max(1, doc_.TwipsToPixelsX(20));
    for (int i = 0; i < table->Count(); ++i) {
        const UnpackedTabStop stop = UnpackTabStop(table->Stop(i));
        if (stop.alignment != taBar)
            continue;
        const int x = x_ + doc_.TwipsToPixelsX(stop.position);
        const RECT bar{x, y_, x + width, y_ + pixelHeight_};
        // Inverting makes the bar visible on any shading but also means that a second pass over
        // the same pixels would wipe it out. That is why number lines, which share the owner's
        // format, are turned away above.
        InvertRect(dc_, &bar);
    }
}

void LinePainter::PaintUnderlines() {
    // Consecutive runs of one underline look are drawn as one span.
    std::vector<UnderlineSpan> merged;
    for (const UnderlineSpan& span : underlines_) {
        if (!merged.empty()) {
            UnderlineSpan& last = merged.back();
            const CharFormat& a = last.state;
            const CharFormat& b = span.state;
            // Spans join only if they follow each other without a gap and agree in kind, colours
            // and vertical place. Bold is not compared, so a bold word inside underlined text does
            // not cut the line in two.
            if (last.last + 1 == span.first && a[CharSlot::Underline] == b[CharSlot::Underline] &&
                a[CharSlot::UnderlineColor] == b[CharSlot::UnderlineColor] && a[CharSlot::TextColor] == b[CharSlot::TextColor] &&
                a[CharSlot::VertAlign] == b[CharSlot::VertAlign] && a[CharSlot::VertPos] == b[CharSlot::VertPos]) {
                last.last = span.last;
                // The taller run decides height and weight for the joined span, while the range is
                // kept. An underline under small and large text thus stays on one level.
                if (span.height > last.height) {
                    const int first = last.first, end = last.last;
                    last = span;
                    last.first = first;
                    last.last = end;
                }
                continue;
            }
        }
        merged.push_back(span);
    }
    for (UnderlineSpan& span : merged) {
        // The paragraph mark at the end of the last line is not underlined. A span of only that
        // mark becomes empty and is skipped below.
        if (line_.Index == par_.LineCount() - 1 && span.last == line_.CharCount - 1 &&
            line_.CharAt(span.last) == CharCode::ParagraphEnd)
            --span.last;
        if (span.last < span.first)
            continue;
        if (span.state[CharSlot::Underline] == 2) {
            // Words only: a single underline under each run of word characters.
            int i = span.first;
            while (i <= span.last) {
                // A space or a code below 12 separates words. In "ab cd" this gives the spans 0 to
                // 1 and 3 to 4, each drawn as kind 1.
                while (i <= span.last && (line_.CharAt(i) == ' ' || line_.CharAt(i) < 12))
                    ++i;
                int j = i;
                while (j <= span.last && line_.CharAt(j) != ' ' && line_.CharAt(j) >= 12)
                    ++j;
                if (j > i) {
                    UnderlineSpan word = span;
                    word.first = i;
                    word.last = j - 1;
                    word.state[CharSlot::Underline] = 1;
                    DrawUnderline(word);
                }
                i = j;
            }
            continue;
        }
        DrawUnderline(span);
    }
}

// Draws one joined span with the effects of its text, in the same order as DrawTextAt, so that
// shadow and relief of line and letters match. It works from the span alone, as state_ and the
// fonts now belong to the end of the line.
void LinePainter::DrawUnderline(const UnderlineSpan& span) {
    const CharFormat& s = span.state;
    const int kind = s[CharSlot::Underline];
    const int a = span.ascent;
    const bool bold = span.bold;
    const COLORREF own = static_cast<COLORREF>(s[CharSlot::UnderlineColor]);
    // A dimmed line ignores the underline's own colour. The text colour in the span was resolved
    // when the run was drawn and is dimmed already.
    const COLORREF color = dimmed_ || own == kAutoColor || s[CharSlot::UnderlineColor] == kMixed
                               ? static_cast<COLORREF>(s[CharSlot::TextColor])
                               : own & 0xFFFFFF;
    // The baseline of the run itself, so an underline follows raised or lowered text. The effects
    // then push it down far enough to clear them: 1 pixel for an outline, 4 percent of the ascent
    // for a shadow, 2 for relief, and the largest of these counts.
    int reference = span.top + a;
    const bool outline = s[CharSlot::Outline] > 0, shadow = s[CharSlot::Shadow] > 0;
    const bool emboss = s[CharSlot::Emboss] > 0, engrave = s[CharSlot::Engrave] > 0;
    int down = 0;
    if (outline)
        down = 1;
    if (shadow)
        down = std::max(down, PaintLinesPercent(a, 40));
    if (emboss || engrave)
        down = std::max(down, PaintLinesPercent(a, 20));
    reference += down;
    auto draw = [&](int dx, int dy, COLORREF c) {
        ForEachShownSpan(span.first, span.last + 1, [&](int x1, int x2) {
            DrawUnderlineKind(dc_, kind, x1 + dx, x2 + dx, reference + dy, a, bold, c, ScrollPhase());
        });
    };
    const int spanHeight = span.ascent + span.descent;
    if (shadow) {
        const int d = std::max(1, spanHeight * 4 / 100) + (outline ? 1 : 0);
        draw(d, d, kDimmedColor);
    }
    if (emboss || engrave) {
        draw(0, 0, 0x808080);
        const int d = std::max(1, spanHeight * 2 / 100) * (emboss ? -1 : 1);
        draw(d, d, color);
        return;
    }
    draw(0, 0, color);
}

// Draws zigzags under the words marked in the paragraph's spell cache, and has the cache filled
// for this line first if it is out of date. Paper, previews, dimmed lines and helper paragraphs
// show none.
void LinePainter::PaintSpelling() {
    const TDisplayOptions& o = displayOptions;
    if (!screen_ || doc_.printPreview || dimmed_ || listNumber_ || (par_.flags & ParFlag::Auxiliary))
        return;
    // A preview painted into a picture (a file in the Open dialog, the Font dialog's sample)
    // shows the text as it will look, without proofing marks.
    if (doc_.arrangement.paintDirectly)
        return;
    // forceSpellingMarks overrides the other two options; without it both must be on.
    if (!o.forceSpellingMarks && (!o.spellingMarks || !o.checkSpellingAsYouType))
        return;
    const int start = line_.CharOffset, end = line_.CharOffset + line_.CharCount;
    if (!IsSpellCacheCurrent(par_, start, end)) {
        if (!spellchecker)
            return;
        doc_.PushFlag(kSpellSwitchA);
        doc_.PushFlag(kSpellSwitchB);
        spellchecker(doc_, par_, start, end);
        doc_.PopFlags(2);
        // The callback need not have finished the range. Marks of an outdated cache could lie
        // under the wrong letters, so the line is then left without any for this paint.
        if (!IsSpellCacheCurrent(par_, start, end))
            return;
    }
    const ParagraphProofing& cache = ProofingOf(par_);
    const MarkIndexes near = MarksNear(cache, start, end);
    // MarksNear narrows the search, yet a mark may still lie partly or wholly outside the line, so
    // each is cut to it. On a line from 10 to 20 a mark from 8 to 14 is drawn under characters 0
    // to 3.
    for (std::size_t m = near.first; m < near.last; ++m) {
        const SpellMark mark = cache.marks[m];
        const int from = std::max(start, mark.key1), to = std::min(end, mark.key2);
        if (from >= to)
            continue;
        const COLORREF color = BlendWithBackground(static_cast<COLORREF>(mark.value) & 0xFFFFFF, background_);
        ForEachShownSpan(from - start, to - start, [&](int left, int right) {
            DrawSpellingZigzag(dc_, left, right, baseline_, color, ScrollPhase());
        });
    }
    // When memory is short the cache is emptied once its marks are drawn, and the next paint
    // checks the text again. All its fields are reset together, so that none still describes marks
    // that are gone.
    if (PoolsOverMemoryLimit()) {
        ParagraphProofing& caches = ProofingOf(par_);
        caches.marks = {};
        caches.longestMark = 0;
        caches.markCountAndKinds = 0;
        caches.checked = {};
        caches.generation = 0;
    }
}

// Draws the parts of the paragraph's frame that fall on this line. The sides appear on each line
// and meet because the border boxes do; top and bottom depend on the line's place in the paragraph
// and the paragraph's in its border group.
void LinePainter::PaintBorders() {
    const std::int32_t index = GetParFormatAttr(par_.format, ParAttr::Borders);
    if (index <= 0 || index == kMixed || listNumber_ || line_.IsDropCap())
        return;
    const BorderSet set = GetBorderSet(index);
    bool startsGroup = true, endsGroup = true;
    if (inDocument_)
        doc_.GetBorderGroupEdges(par_.index, startsGroup, endsGroup);
    auto visible = [](const Border& b) { return b.style != kBorderNone && b.style != kMixed && b.style != 0; };
    auto colorOf = [&](const Border& b) {
        if (b.color == kAutoColor)
            return dimmed_ ? kDimmedColor : WindowTextColor();
        return b.color & 0xFFFFFF;
    };
    auto band = [&](const RECT& r, const Border& b) { FillColorRect(dc_, r, colorOf(b)); };
    const RECT& box = borderBox_;
    // At least 1 pixel, so that a thin border does not vanish at a small zoom; 0 only when the
    // border is not shown.
    const int leftW = visible(set.left) ? std::max(1, doc_.TwipsToPixelsX(set.left.width)) : 0;
    const int rightW = visible(set.right) ? std::max(1, doc_.TwipsToPixelsX(set.right.width)) : 0;
    if (line_.Index == 0) {
        const bool firstOfGroup = startsGroup;
        // Within a group the line between two paragraphs replaces the top border. It is drawn by
        // the lower paragraph alone and is shortened by the side borders, which run through from
        // one paragraph to the next.
        const Border& top = firstOfGroup ? set.top : set.between;
        if (visible(top)) {
            const int w = std::max(1, doc_.TwipsToPixelsY(top.width));
            RECT r{box.left, box.top, box.right, box.top + w};
            if (!firstOfGroup)
                r.left += leftW, r.right -= rightW;
            band(r, top);
        }
    }
    if (line_.Index == par_.LineCount() - 1 && endsGroup && visible(set.bottom)) {
        const int w = std::max(1, doc_.TwipsToPixelsY(set.bottom.width));
        band(RECT{box.left, box.bottom - w, box.right, box.bottom}, set.bottom);
    }
    if (leftW)
        band(RECT{box.left, box.top, box.left + leftW, box.bottom}, set.left);
    if (rightW)
        band(RECT{box.right - rightW, box.top, box.right, box.bottom}, set.right);
}

}  // namespace

// A line without positions has not been laid out and is left unpainted, as is one without
// paragraph or document. Lines of Auxiliary paragraphs are painted as number lines, without
// shading, borders or selection. x is the left edge of the line's content and y its top, the space
// before included.
void PaintLine(TLine& line, HDC dc, std::int32_t x, std::int32_t y) {
    if (!line.Par || !line.Par->Document() || !dc || !line.Positions)
        return;
    LinePainter(line, dc, x, y, (line.Par->flags & ParFlag::Auxiliary) != 0).Paint();
}

}  // namespace layout
