/*
 * Draws a list format as a small picture and reports how much room a full one would take.
 * GenerateListPreview drives the rest: it gathers a base format per level from the active document
 * or a tied style, lays the level's own formatting over it, and takes one shared line height from
 * the results. PlanListPreviewRows turns that height into rows, and the metrics pass and the
 * drawing pass both work from this plan. Drawing goes to an off-screen bitmap that is copied to
 * the target canvas at the end.
 */
#include "panels/ListPreview.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "docwindow/ActiveDocument.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/graphics/Graphics.h"
#include "framework/SysUtils.h"
#include "model/Colors.h"
#include "model/CompoundFragment.h"
#include "model/DocGraphic.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "model/Styles.h"

namespace panels {

namespace {

using model::CharSlot::AllCaps;
using model::CharSlot::SmallCaps;

// Twips to screen pixels, truncated toward zero.
int TwipsToPixels(std::int32_t twips) { return static_cast<int>(static_cast<std::int64_t>(twips) * ScreenPpi() / 1440); }

// An indent the level leaves unset reads as kMixed. It becomes 0 here so that the marker value
// never enters the pixel arithmetic.
std::int32_t Indent(const model::TListLevel& level, int attr) {
    const std::int32_t value = model::GetParFormatAttr(level.parFormat, attr);
    return value == model::kMixed ? 0 : value;
}

// Comparing with 1 makes an unset (kMixed) slot count as off. Small caps are previewed as full
// capitals, the same as all caps.
bool Upper(const model::CharFormat& format) { return format[SmallCaps] == 1 || format[AllCaps] == 1; }

// A null result makes the callers treat the level as a text level and draw its number text
// instead.
model::TShape* PictureOf(const model::TListLevel& level) {
    return level.pictureBullet ? model::LookupModelObjectAs<model::TShape>(level.pictureBullet, model::ModelObjectKind::Shape)
                              : nullptr;
}

// Sets face, height and style but not colour, so a caller that draws must set the colour itself.
// Slots still at kMixed fall back to Arial, 10 points, not bold and not italic.
void SelectLevelFont(TCanvas& canvas, const model::CharFormat& format) {
    std::u16string face = u"Arial";
    if (model::FontManager && format[model::CharSlot::Font] != model::kMixed) {
        const std::u16string name = model::FontManager->GetFontName(format[model::CharSlot::Font]);
        if (!name.empty())
            face = name;
    }
    canvas.Font()->SetWideName(face);
    const int halfPoints = format[model::CharSlot::Size] == model::kMixed ? 20 : format[model::CharSlot::Size];
    // Sizes are capped at 18 points so that one huge level can't blow up the shared line height.
    // The integer division drops an odd half-point: 21 gives 10 points.
    const int points = std::min(halfPoints, 36) / 2;
    // A negative height asks GDI for character height rather than cell height. Adding 36 before
    // dividing by 72 rounds to the nearest pixel: 10 points at 96 ppi is 996 / 72, so -13.
    canvas.Font()->SetHeight(-(points * ScreenPpi() + 36) / 72);
    TFontStyles styles = 0;
    if (format[model::CharSlot::Bold] == 1)
        styles |= fsBold;
    if (format[model::CharSlot::Italic] == 1)
        styles |= fsItalic;
    canvas.Font()->SetStyle(styles);
}

COLORREF Adjusted(COLORREF colour, COLORREF background) {
    return model::ColorManager().AdjustToBackground(colour, background);
}

COLORREF AutoText() { return model::ColorManager().ActivePalette().Color(model::ceAutoText); }

// Several styles may be tied to one level; their names are joined with commas in the order of
// options.names. The result is empty when none is.
std::u16string NamesOfLevel(const TGenerateListPreviewOptions& options, int level) {
    std::u16string joined;
    for (const auto& [name, at] : options.names)
        if (at == level)
            joined += (joined.empty() ? u"" : u", ") + name;
    return joined;
}

void DrawPicture(TCanvas& canvas, model::TShape& shape, const RECT& box) {
    model::TDocGraphic& picture = shape.Picture();
    // Read before the picture is painted or its bitmap fetched, and set again at the end, so that
    // drawing a preview doesn't leave an unloaded picture marked as loaded.
    const bool wasUnloaded = picture.IsUnloaded();
    if (picture.Kind() == model::GraphicKind::Metafile) {
        model::TGraphicPaint paint;
        paint.dc = canvas.GetHandle();
        paint.target = box;
        paint.original = true;
        picture.Paint(paint);
    } else if (std::unique_ptr<TBitmap> natural = picture.GetBitmap()) {
        natural->SetPixelFormat(pf24bit);
        const int width = box.right - box.left, height = box.bottom - box.top;
        // A bitmap that already has the box's size is drawn as it is, which spares the resampling.
        // An empty box draws nothing.
        if (width == natural->GetWidth() && height == natural->GetHeight()) {
            canvas.Draw(box.left, box.top, natural.get());
        } else if (width > 0 && height > 0) {
            std::unique_ptr<TBitmap> sized(TBitmap::CreateResized(natural.get(), width, height, true));
            if (sized)
                canvas.Draw(box.left, box.top, sized.get());
        }
    }
    if (wasUnloaded)
        picture.SetUnloaded(true);
}

}  // namespace

model::TAutoList* MixedListValue() {
    // The pointer is a marker with all bits set, not an object. It may be compared but never
    // dereferenced, so code taking a list must test for it first, as GenerateListPreview does.
    static model::TAutoList* const mixed = reinterpret_cast<model::TAutoList*>(static_cast<std::uintptr_t>(-1));
    return mixed;
}

// A row is two half rows, each made of top gap, line and bottom gap. For height 200, line height
// 16 and rows as fit: (200 - 14) / 32 gives 5 rows, the spare per half row is (200 - 160 - 14) /
// 10 = 2, both gaps are 1 and halfRow is 18. With level 6 highlighted in an outline list, first is
// min(9 - 5, 6 - 2) = 4, so levels 4 to 8 show.
ListPreviewRows PlanListPreviewRows(int rectHeight, int lineHeight, int rowCount, bool outline, int highlighted,
                                    bool wholeRows) {
    ListPreviewRows plan;
    const int h = std::max(1, lineHeight);
    if (rowCount != kRowsAsFit) {
        plan.rows = std::max(1, rowCount);
    } else {
        // The 14 pixels are the 7-pixel margins above and below the rows. A very low rectangle can
        // give 0 or less here; the max below lifts that to one or two rows.
        const int raw = (rectHeight - 14) / (2 * h);
        // Taken from the raw count, before it is raised to the minimum. Height 60 with line height
        // 16 gives raw 1, so the plan is cramped even though two rows may be planned.
        plan.cramped = raw < 2;
        plan.rows = std::min(9, std::max(wholeRows ? 1 : 2, raw));
    }
    // Clamped at 0 because the planned rows can be taller than the rectangle. The divisor is never
    // zero, since rows is at least 1 on both paths.
    const int spare = std::max(0, (rectHeight - 2 * h * plan.rows - 14) / (2 * plan.rows));
    if (spare < 2) {
        plan.topGap = spare;
        plan.bottomGap = 0;
    } else {
        plan.bottomGap = spare / 2;
        plan.topGap = spare - plan.bottomGap;
    }
    // Callers place everything by this value: row k starts 2 * halfRow * (k - first) pixels below
    // the top margin.
    plan.halfRow = plan.topGap + h + plan.bottomGap;
    // A cramped plan starts right at the highlighted level, since few rows are visible. Otherwise
    // the level is put near the middle, without running past the ninth level.
    if (outline && highlighted != kNoHighlightedLevel && highlighted > 0)
        plan.first = plan.cramped ? highlighted : std::min(9 - plan.rows, std::max(0, highlighted - plan.rows / 2));
    // With more than 9 requested rows, 9 - rows is negative, so the first item is held at 0.
    plan.first = std::max(0, plan.first);
    return plan;
}

// The picture is made 0.85 of the font's pixel height, with its proportions kept, then shrunk if
// it exceeds the limits. At 96 ppi, 20 half-points give 13 font pixels and a height of 11, so a
// 400 x 200 twip picture becomes 22 x 11.
SIZE GetPictureBulletSize(int pictureWidthTwips, int pictureHeightTwips, int halfPoints, unsigned flags,
                          const RECT& rect) {
    const int fontPixels = (halfPoints * ScreenPpi() + 72) / 144;
    double height = std::lround(fontPixels * 0.85);
    // A picture without a height can't give a ratio, so it is treated as square.
    double width = pictureHeightTwips > 0 ? static_cast<double>(pictureWidthTwips) * height / pictureHeightTwips : height;
    double limitW = 60, limitH = 60;
    if (flags & ListPreviewFlag::SingleBullet) {
        limitW = (rect.right - rect.left) * 0.9;
        limitH = (rect.bottom - rect.top) * 0.9;
    }
    // One factor, the larger of the two ratios, serves both sides, which keeps the proportions. It
    // stays 1 for pictures within the limits, so small ones are not enlarged. An 82 x 82 box under
    // the 60-pixel limits becomes 60 x 60. The inner max keeps an empty rectangle from dividing by
    // zero.
    double scale = 1;
    if (width > limitW || height > limitH)
        scale = std::max(width / std::max(1.0, limitW), height / std::max(1.0, limitH));
    // The floor of 2 pixels keeps a very flat or narrow picture visible, at the cost of its exact
    // proportions.
    const int w = std::max(2, static_cast<int>(std::lround(width / scale)));
    const int h = std::max(2, static_cast<int>(std::lround(height / scale)));
    return SIZE{w, h};
}

SIZE GetPictureBulletSize(model::TShape& picture, int halfPoints, unsigned flags, const RECT& rect) {
    return GetPictureBulletSize(picture.Props().naturalWidth, picture.Props().naturalHeight, halfPoints, flags, rect);
}

std::u16string ListLevelSampleText(const model::TAutoList& list, int level) {
    const model::TListLevel& own = list.Level(level);
    std::u16string out;
    // Characters with codes below kListLevelCount are placeholders that name a level; others are
    // literal text. Level 1 with the text {0, '.', 1, '.'}, decimal styles and starts 1 and 3
    // gives "1.3.".
    for (const char16_t c : own.numberText) {
        if (c < model::kListLevelCount)
            out += ListPlaceholderSample(list, level, c);
        else
            out += c;
    }
    return out;
}

std::u16string ListPlaceholderSample(const model::TAutoList& list, int level, int placeholder) {
    // Checked before the value is used as a level index and narrowed to char16_t.
    if (placeholder < 0 || placeholder >= model::kListLevelCount)
        return {};
    const model::TListLevel& own = list.Level(level);
    if (own.numberText.find(static_cast<char16_t>(placeholder)) == std::u16string::npos)
        return {};
    const model::TListLevel& target = list.Level(placeholder);
    int style = target.numberStyle;
    // A bullet style has no number to show, so it is replaced by Decimal. The legal flag is that
    // of the level whose text is built, not of the level the placeholder names.
    if (model::IsBulletStyle(style) || (own.legal && style != model::ListNumberStyle::LeadingZero))
        style = model::ListNumberStyle::Decimal;
    // A temporary one-level list whose whole text is placeholder 0 makes ExpandListNumberText
    // return just this piece, without the literal text around it. The text is built by count
    // because a zero character would end a string literal.
    model::TAutoList one;
    one.singleLevel = 1;
    one.levels[0].numberStyle = style;
    one.levels[0].numberText = std::u16string(1, u'\0');
    int numbers[model::kListLevelCount] = {};
    numbers[0] = target.start;
    return model::ExpandListNumberText(one, 0, numbers);
}

// Formatting is layered in order: defaults or a paragraph's formatting first, then the style tied
// to the level. With options.list set, the first paragraph of that list at this level is used, and
// without a match the defaults remain. Without it, the selection is searched from a cleared
// format, so the result may be empty.
model::CharFormat GetLevelBaseFormat(const model::TAutoList& list, int level, const TGenerateListPreviewOptions& options) {
    model::CharFormat base = model::DefaultCharFormat();
    model::TDoc* active = docwindow::ActiveDocument();
    if (active && !options.style && options.list) {
        const std::uint32_t handle = options.list->Handle();
        for (int p = 0; p < active->ParagraphCount(); ++p) {
            const model::TPar& par = *active->Paragraph(p);
            if (static_cast<std::uint32_t>(model::GetParFormatAttr(par.format, model::ParAttr::List)) != handle)
                continue;
            if (!options.list->singleLevel && model::GetParFormatAttr(par.format, model::ParAttr::ListLevel) != level)
                continue;
            model::CharFormat mark{};
            // The format is read at the paragraph's last position; the max keeps the index at 0
            // for an empty paragraph.
            active->GetCharAttrsInParagraph(p, std::max(0, active->ParLength(p) - 1), mark);
            model::MergeCharAttrs(base, mark);
            break;
        }
    } else if (active && !options.style) {
        // The paragraphs of the selection (or the cursor's): the first that qualifies in each range.
        model::ClearCharAttrs(base);
        auto listOf = [&](int p) { return model::GetParFormatAttr(active->Paragraph(p)->format, model::ParAttr::List); };
        // The inner max keeps the clamp's bounds in order when the document has no paragraphs;
        // listOf is then not called.
        const int cursorPar = std::clamp(active->cursor.paragraph, 0, std::max(0, active->ParagraphCount() - 1));
        const std::int32_t cursorList = active->ParagraphCount() > 0 ? listOf(cursorPar) : 0;
        // When the cursor's paragraph has no list, or a mixed one, any paragraph qualifies.
        // Otherwise a paragraph needs to be in some list, not necessarily this one, and at the
        // right level unless the list is simple.
        const bool any = cursorList == 0 || cursorList == model::kMixed;
        std::vector<model::DocRange> ranges;
        if (active->HasSelection() && active->selection)
            for (int r = 0; r < active->selection->Count(); ++r)
                ranges.push_back(active->selection->GetRange(r));
        else if (active->ParagraphCount() > 0)
            ranges.push_back(model::DocRange{{cursorPar, 0}, {cursorPar, 0}});
        for (const model::DocRange& range : ranges) {
            for (int p = std::max(0, range.start.paragraph); p <= range.end.paragraph && p < active->ParagraphCount(); ++p) {
                const std::int32_t own = listOf(p);
                const bool qualifies =
                    any || (own != 0 && (list.singleLevel ||
                                         model::GetParFormatAttr(active->Paragraph(p)->format, model::ParAttr::ListLevel) == level));
                if (!qualifies)
                    continue;
                model::CharFormat mark{};
                active->GetCharAttrsInParagraph(p, std::max(0, active->ParLength(p) - 1), mark);
                // This replaces the format instead of merging, and the break leaves just the inner
                // loop. With several ranges, the last one holding a qualifying paragraph therefore
                // decides.
                base = mark;
                break;
            }
        }
    }
    // Simple lists tie their styles to level 0, whatever level was asked for. If several names
    // share the level, the first is used.
    const int wanted = list.singleLevel ? 0 : level;
    const std::u16string* name = nullptr;
    for (const auto& entry : options.names)
        if (entry.second == wanted) {
            name = &entry.first;
            break;
        }
    if (!name)
        return base;
    // The style tied to the level. While a style is edited the name is looked up among its
    // list's styles, and the edited style (with its pending changes) stands for its own name;
    // otherwise the active document's style of that name is used. The style's formatting counts
    // along its based-on chain, the style's own last.
    const model::TStyle* style = nullptr;
    if (options.style) {
        const model::TStyleList* styles = options.style->owner;
        const std::int32_t index = styles ? styles->FindStyle(*name) : -1;
        // A name not found among the list's styles, or an edited style without an owner, also ends
        // at the edited style.
        style = index >= 0 && (*styles)[index].baseName != options.style->baseName ? &(*styles)[index] : options.style;
    } else if (active && active->styleList) {
        const std::int32_t index = active->styleList->FindStyle(*name);
        if (index >= 0)
            style = &(*active->styleList)[index];
    }
    if (style) {
        model::CharFormat resolved;
        model::ResolveStyleFormatting(*style, &resolved, nullptr,
                                      model::ResolveFlag::StyleOnly | model::ResolveFlag::KeepLanguage);
        model::MergeCharAttrs(base, resolved);
    }
    return base;
}

// Slots the level sets itself are kept; just those at kMixed are filled in. A bullet before bold
// text thus stays regular unless its level asks for bold.
model::CharFormat GetLevelCharFormat(const model::TAutoList& list, int level, const model::CharFormat& base) {
    const model::TListLevel& own = list.Level(level);
    model::CharFormat format = own.charFormat;
    const bool bulleted = list.IsLevelBulleted(level);
    for (int slot = 0; slot < model::CharSlot::Count; ++slot) {
        if (format[slot] != model::kMixed)
            continue;
        // These are raw CharSlot positions, so they must be kept in step if the slots are ever
        // reordered.
        const bool off = bulleted && (slot == 2 || slot == 3 || slot == 4 || slot == 5 || slot == 9 || slot == 10 ||
                                      slot == 17 || slot == 19 || slot == 21);
        format[slot] = off ? 0 : base[slot];
    }
    return format;
}

void GenerateListPreview(model::TAutoList* list, int highlightedLevel, model::TDoc* document, COLORREF background,
                         TListPreviewMetrics* metrics, const TGenerateListPreviewOptions& options, unsigned flags,
                         int rowCount, const RECT& rect, TCanvas& canvas) {
    (void)document;
    // This clears the whole record, itemIndex included, so the owner must write its own fields
    // after the call. Without a list the metrics stay at these zeros.
    if (metrics)
        *metrics = TListPreviewMetrics{};
    // At least one pixel each way, so the bitmap has a size even for an empty rectangle.
    const int width = std::max(1, static_cast<int>(rect.right - rect.left));
    const int height = std::max(1, static_cast<int>(rect.bottom - rect.top));
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    TCanvas& c = *bitmap.GetCanvas();
    c.Brush()->SetColor(static_cast<TColor>(background));
    c.FillRect(RECT{0, 0, width, height});
    SetBkMode(c.GetHandle(), TRANSPARENT);
    // Each way out of the function must call this, or nothing reaches the target canvas.
    auto finish = [&] {
        c.Brush()->SetStyle(bsSolid);
        canvas.CopyRect(rect, &c, RECT{0, 0, width, height});
    };
    // Text is drawn transparently; fills need the solid brush back.
    auto text = [&](int x, int y, const std::u16string& s) {
        c.Brush()->SetStyle(bsClear);
        c.TextOutW(x, y, s);
    };
    auto fill = [&](const RECT& r, COLORREF colour) {
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(static_cast<TColor>(colour));
        c.FillRect(r);
    };

    // Both tests come before the first use of the list, because the mixed marker can't be
    // dereferenced.
    if (!list || list == MixedListValue()) {
        c.Font()->SetWideName(u"Arial");
        c.Font()->SetHeight(-(10 * ScreenPpi() + 36) / 72);
        c.Font()->SetStyle(0);
        c.Font()->SetColor(static_cast<TColor>(AutoText()));
        const std::u16string none = list ? u"(None)" : u"(No list)";
        text((width - c.TextWidthW(none)) / 2, (height - c.TextHeight()) / 2, none);
        finish();
        return;
    }

    const int used = list->UsedLevels();
    model::CharFormat bases[model::kListLevelCount];
    for (int i = 0; i < used; ++i)
        bases[i] = GetLevelBaseFormat(*list, i, options);
    // In an outline list, levels whose base came back empty borrow the first one that isn't. If
    // the cursor's paragraph gave a format for level 2 alone, all used levels are previewed with
    // it.
    if (!list->singleLevel) {
        int source = -1;
        for (int i = 0; i < used && source < 0; ++i)
            if (!model::IsCharAttrsEmpty(bases[i]))
                source = i;
        if (source >= 0)
            for (int i = 0; i < used; ++i)
                if (model::IsCharAttrsEmpty(bases[i]))
                    bases[i] = bases[source];
    }
    model::CharFormat formats[model::kListLevelCount];
    c.Font()->SetWideName(u"Arial");
    c.Font()->SetHeight(-(10 * ScreenPpi() + 36) / 72);
    c.Font()->SetStyle(0);
    // Arial at 10 points sets the least line height. The tallest level font or picture then raises
    // it for all rows, so rows are equally high and positions follow from the row index.
    int lineHeight = c.TextHeight();
    for (int i = 0; i < used; ++i) {
        formats[i] = GetLevelCharFormat(*list, i, bases[i]);
        SelectLevelFont(c, formats[i]);
        lineHeight = std::max(lineHeight, c.TextHeight());
        if (model::TShape* picture = PictureOf(list->Level(i)))
            lineHeight = std::max<int>(lineHeight, GetPictureBulletSize(*picture, formats[i][model::CharSlot::Size], flags, RECT{0, 0, width, height}).cy);
    }
    const bool outline = !list->singleLevel;
    const ListPreviewRows plan = PlanListPreviewRows(height, lineHeight, rowCount, outline, highlightedLevel, options.wholeRows);
    const int U = plan.halfRow;
    const bool showNames = !options.hideNames && !options.names.empty();

    if (metrics) {
        int needWidth = width;
        bool overflow = plan.cramped;
        for (int i = 0; i < used; ++i) {
            const model::TListLevel& level = list->Level(i);
            // With a left indent of 1440 twips and a first-line indent of -360 at 96 ppi, this is
            // 96 / 5 + -24 / 5 = 19 - 4 = 15 pixels. The 14 added next are the side margins.
            const int x = TwipsToPixels(Indent(level, model::ParAttr::LeftIndent)) / 5 +
                          TwipsToPixels(Indent(level, model::ParAttr::FirstIndent)) / 5;
            int need = x + 14;
            if (model::TShape* picture = PictureOf(level)) {
                need += GetPictureBulletSize(*picture, formats[i][model::CharSlot::Size], flags, RECT{0, 0, width, height}).cx;
            } else {
                // Selected anew for each level, because measuring the style names below leaves the
                // canvas in 8-point Arial.
                SelectLevelFont(c, formats[i]);
                std::u16string sample = ListLevelSampleText(*list, i);
                if (Upper(formats[i]))
                    sample = UpperCaseW(sample);
                need += c.TextWidthW(sample);
            }
            const std::u16string names = showNames ? NamesOfLevel(options, outline ? i : 0) : std::u16string();
            if (!names.empty()) {
                c.Font()->SetWideName(u"Arial");
                c.Font()->SetHeight(-(8 * ScreenPpi() + 36) / 72);
                c.Font()->SetStyle(0);
                need += c.TextWidthW(names) + 8;
            }
            overflow = overflow || need > width;
            needWidth = std::max(needWidth, need);
        }
        // A full outline preview has 9 rows, so a plan with fewer counts as overflow. With U = 18
        // the height needed is 9 * 36 + 14 = 338, and a first item of 4 lies at offset 144.
        const int rows = outline ? 9 : std::max(2, plan.rows);
        overflow = overflow || (outline && plan.rows < 9);
        metrics->width = needWidth + (overflow ? 20 : 0);
        metrics->height = std::max(height, rows * 2 * U + 14);
        metrics->offset = 2 * U * plan.first;
        metrics->overflow = overflow ? 1 : 0;
    }

    const bool single = (flags & ListPreviewFlag::SingleBullet) != 0;
    const COLORREF silver = Adjusted(RGB(192, 192, 192), background);
    const COLORREF black = Adjusted(RGB(0, 0, 0), background);
    int firstItem = plan.first;
    int last = std::min(8, plan.first + plan.rows - 1);
    if (single) {
        // Only the bullet or number of the highlighted level.
        firstItem = last = outline && highlightedLevel != kNoHighlightedLevel ? std::clamp(highlightedLevel, 0, 8) : 0;
    }
    for (int k = firstItem; k <= last; ++k) {
        // For a simple list k counts successive items of the one level; for an outline list it is
        // the level itself.
        const int levelIndex = outline ? k : 0;
        const model::TListLevel& level = list->Level(levelIndex);
        const model::CharFormat& format = formats[levelIndex];
        SelectLevelFont(c, format);
        const std::int32_t textColour = format[model::CharSlot::TextColor];
        // A plain RGB COLORREF has a zero high byte. A value with bits set there, or an unset one,
        // is drawn in the automatic text colour.
        c.Font()->SetColor(static_cast<TColor>(textColour == model::kMixed || (static_cast<std::uint32_t>(textColour) & 0xFF000000u)
                                                   ? AutoText()
                                                   : Adjusted(static_cast<COLORREF>(textColour), background)));
        model::TShape* picture = PictureOf(level);
        SIZE pictureSize{0, 0};
        if (picture)
            pictureSize = GetPictureBulletSize(*picture, format[model::CharSlot::Size], flags, RECT{0, 0, width, height});
        const int textHeight = c.TextHeight();
        const int h = picture ? std::max<int>(textHeight, pictureSize.cy) : textHeight;
        const int x0 = TwipsToPixels(Indent(level, model::ParAttr::LeftIndent)) / 5;
        // The first-line indent is relative to the left indent and may be negative. The number
        // starts from x1, the second bar from x0, which shows a hanging indent.
        const int x1 = x0 + TwipsToPixels(Indent(level, model::ParAttr::FirstIndent)) / 5;
        std::u16string sample;
        if (outline) {
            sample = ListLevelSampleText(*list, levelIndex);
        } else {
            // The start number is moved on a copy, so the caller's list stays unchanged. A list
            // starting at 3 shows 3, 4, 5 in its rows.
            model::TAutoList shifted;
            shifted.AssignLevels(*list);
            shifted.levels[0].start += k;
            sample = ListLevelSampleText(shifted, 0);
        }
        if (Upper(format))
            sample = UpperCaseW(sample);
        const int y = 2 * U * (k - plan.first) + 7;
        int numberWidth = 0;
        if (picture) {
            RECT box{};
            if (single) {
                box.left = (width - pictureSize.cx) / 2;
                box.top = (height - pictureSize.cy) / 2;
            } else {
                // Centres the picture within the shared line height. A picture 11 pixels high in a
                // 16-pixel line ends 2 pixels above the line's bottom.
                const int lineBottom = y + plan.topGap + lineHeight;
                box.left = x1 + 7;
                box.top = lineBottom - (lineHeight - pictureSize.cy) / 2 - pictureSize.cy;
            }
            box.right = box.left + pictureSize.cx;
            box.bottom = box.top + pictureSize.cy;
            DrawPicture(c, *picture, box);
            numberWidth = pictureSize.cx;
        } else {
            numberWidth = c.TextWidthW(sample);
            if (single)
                text((width - numberWidth) / 2, (height - textHeight) / 2, sample);
            else
                text(x1 + 7, y + plan.topGap + (lineHeight - h) / 2, sample);
        }
        if (single)
            continue;
        const COLORREF bar = outline && levelIndex == highlightedLevel ? black : silver;
        // A follower of 2 lets the bar start right after the number, without the 7-pixel gap.
        int barLeft = x1 + 7 + numberWidth + (level.follower == 2 ? 0 : 7);
        // Centres the 3-pixel bar in the half row: with U = 18 it has 7 pixels above and 8 below.
        const int barTop = y + (U - 3) / 2;
        const std::u16string names = showNames ? NamesOfLevel(options, outline ? levelIndex : 0) : std::u16string();
        if (!names.empty()) {
            c.Font()->SetWideName(u"Arial");
            c.Font()->SetHeight(-(8 * ScreenPpi() + 36) / 72);
            c.Font()->SetStyle(0);
            c.Font()->SetColor(static_cast<TColor>(silver));
            text(barLeft + 5, barTop + 1 - c.TextHeight() / 2, names);
            // The 5 pixels before the names and 3 after them are the 8 that the metrics pass adds;
            // the two places must agree.
            barLeft += 5 + c.TextWidthW(names) + 3;
        }
        // A number or name that reaches the right margin leaves no room for a bar; the test avoids
        // filling an inverted rectangle.
        if (barLeft < width - 7)
            fill(RECT{barLeft, barTop, width - 7, barTop + 3}, bar);
        const int secondTop = y + U + (U - 3) / 2;
        if (x0 + 7 < width - 7)
            fill(RECT{x0 + 7, secondTop, width - 7, secondTop + 3}, bar);
    }

    if (flags & ListPreviewFlag::DefaultMarker) {
        // Indexed by GetListKind, so the table needs one colour for each kind that can return.
        static const COLORREF kinds[] = {RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255)};
        c.Font()->SetWideName(u"Times New Roman");
        c.Font()->SetHeight(-((height < 120 ? 7 : 8) * ScreenPpi() + 36) / 72);
        c.Font()->SetStyle(fsBold);
        c.Font()->SetColor(static_cast<TColor>(Adjusted(kinds[list->GetListKind()], background)));
        text(width - 3 - c.TextWidthW(u"D"), 1, u"D");
    }
    finish();
}

}  // namespace panels
