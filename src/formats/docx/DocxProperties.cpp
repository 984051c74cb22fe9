// The DOCX property readers (paragraph, run, section, note, table, row and cell properties) and
// the part readers for settings, theme, document properties, numbering and styles.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "files/ReaderStyles.h"
#include "formats/docx/DocxReadContext.h"
#include "framework/DateTime.h"
#include "framework/SysUtils.h"
#include "framework/UniversalTime.h"
#include "framework/base/Utils.h"
#include "model/Borders.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "platform/Nls.h"

namespace formats {

namespace PA = model::ParAttr;
namespace CS = model::CharSlot;

namespace {

// A switch that is off gives 0 wherever it stands. One that is on gives 1 in direct formatting but
// files::kToggleOpposite while rc.readingStyle is set, so the value written for a style differs
// from the one written for a run. The flag must therefore be right before the property readers are
// called.
std::int32_t SwitchValue(const DocxReadContext& rc, const TXML* element) {
    if (!DocxSwitchOn(element))
        return 0;
    return rc.readingStyle ? files::kToggleOpposite : 1;
}

// Paragraph switches go through files::MapToggleValue on top of SwitchValue, while run switches
// store the SwitchValue result as it is. In ReadParagraphProps widowControl is the exception and
// skips the mapping.
std::int32_t ParSwitchValue(const DocxReadContext& rc, const TXML* element) {
    return files::MapToggleValue(SwitchValue(rc, element));
}

// In a "solid" pattern the pattern's own colour covers the cell or text, so "color" is what shows;
// for other patterns only the "fill" behind them is taken, and the pattern itself is dropped.
std::uint32_t ShadingColor(const TXML* shd) {
    return DocxColor(DocxWAttrW(shd, DocxWVal(shd) == "solid" ? "color" : "fill"));
}

// An attribute that is present but empty counts as not there, so callers keep the value they
// already had.
bool HasWAttr(const TXML* element, std::string_view name) {
    return !DocxWAttrW(element, name).empty();
}

// Finds a list by the numId that ReadNumbering stored in listId, so the numbering part has to be
// read before properties that name lists. The first list with the id wins, and null means the id
// is unknown.
model::TAutoList* FindDocumentList(DocxReadContext& rc, std::int32_t numId) {
    for (auto& list : rc.doc.lists)
        if (list->listId == numId)
            return list.get();
    return nullptr;
}

// A stop that removes the inherited stop at its position; gone once the formats are merged.
constexpr std::int32_t kClearTab = 5;

// Builds a table from the tab children that can be understood and stores it as one attribute. A
// stop with an unreadable or negative position, or with an unknown alignment, is dropped alone and
// the others still count.
void ReadTabs(const TXML* tabs, model::ParFormat& format) {
    model::TTabTable table;
    for (int i = 0; i < tabs->Count(); ++i) {
        const TXML* tab = tabs->Child(i);
        if (tab->Name != "w:tab")
            continue;
        std::int32_t position;
        if (!ParseDocxInt(DocxWAttrW(tab, "pos"), position) || position < 0)
            continue;
        const std::string val = DocxWVal(tab);
        std::int32_t alignment;
        if (val == "left" || val == "start") alignment = model::taLeft;
        else if (val == "center") alignment = model::taCenter;
        else if (val == "right" || val == "end") alignment = model::taRight;
        else if (val == "decimal") alignment = model::taDecimal;
        else if (val == "bar") alignment = model::taBar;
        else if (val == "clear") alignment = kClearTab;
        else continue;
        // Leader styles are folded into the four the model has: "middleDot" becomes dots and
        // "heavy" an underline, while an unknown or absent leader gives none.
        const std::string leader = DocxWAttr(tab, "leader");
        const std::int32_t lead = leader == "dot" || leader == "middleDot" ? model::tlDots
                                  : leader == "hyphen"                     ? model::tlHyphens
                                  : leader == "underscore" || leader == "heavy" ? model::tlUnderline
                                                                                : model::tlNone;
        model::AddTabStop(table, model::PackTabStop(position, alignment, lead));
    }
    // With no usable stop the attribute is left as it was, so a tabs element without content does
    // not hide the stops that the format would inherit.
    if (table.Count() == 0)
        return;
    // The stops were added in file order, so they are put in order before the table is interned
    // and its handle stored.
    model::SortTabStops(table);
    model::SetParFormatAttr(format, PA::Tabs, model::InternTabTable(table));
}

// Limits a length in twips to 22 inches either way, since 1440 twips make an inch and 22 * 1440 =
// 31680.
std::int32_t ClampTwips(std::int32_t value) { return std::clamp(value, -31680, 31680); }

}  // namespace

// Drops the clearing stops that ReadTabs stores. It must run only after the merges are done: until
// then a clearing stop has to stay in the table, because its position is what keeps FillParFormat
// from adding the inherited stop there.
void RemoveClearTabs(model::ParFormat& format) {
    if (model::IsParFormatAttrMixed(format, PA::Tabs))
        return;
    const model::TTabTable* table = model::TabManager().GetTabTable(model::GetParFormatAttr(format, PA::Tabs));
    if (!table)
        return;
    // The kept stops go into a new table, as the interned one may be in use by other formats. The
    // attribute is changed only if a clearing stop was found; when every stop was one, an empty
    // table is stored.
    model::TTabTable kept;
    bool cleared = false;
    for (int i = 0; i < table->Count(); ++i) {
        if (model::UnpackTabStop(table->Stop(i)).alignment == kClearTab)
            cleared = true;
        else
            model::AddTabStop(kept, table->Stop(i));
    }
    if (cleared)
        model::SetParFormatAttr(format, PA::Tabs, model::InternTabTable(kept));
}

// Fills the gaps of dest from source, with tabs joined stop by stop instead of taken as a whole.
// If dest clears 720 and sets 1440 while source has 720 and 2880, the result holds the clearing
// stop at 720 and the stops 1440 and 2880. Clearing stops survive this, so several levels can be
// merged in turn, nearest first.
void FillParFormat(model::ParFormat& dest, const model::ParFormat& source) {
    // Tabs are joined here only if both sides have a definite value. When either is mixed, they
    // are left to FillMixedParFormat at the end, like the other attributes.
    const bool bothTabs = !model::IsParFormatAttrMixed(dest, PA::Tabs) && !model::IsParFormatAttrMixed(source, PA::Tabs);
    if (bothTabs) {
        const model::TTabTable* own = model::TabManager().GetTabTable(model::GetParFormatAttr(dest, PA::Tabs));
        const model::TTabTable* other = model::TabManager().GetTabTable(model::GetParFormatAttr(source, PA::Tabs));
        if (own && other) {
            model::TTabTable united;
            for (int i = 0; i < own->Count(); ++i)
                model::AddTabStop(united, own->Stop(i));
            // Only positions that dest does not use yet are added, whatever the alignment, so
            // dest's stop wins over source's at the same place.
            for (int i = 0; i < other->Count(); ++i)
                if (!model::HasTabStop(united, model::UnpackTabStop(other->Stop(i)).position))
                    model::AddTabStop(united, other->Stop(i));
            model::SortTabStops(united);
            model::SetParFormatAttr(dest, PA::Tabs, model::InternTabTable(united));
        } else if (!own && other) {
            model::CopyParFormatAttr(dest, PA::Tabs, source);
        }
    }
    model::FillMixedParFormat(dest, source);
}

// Overwrites width, colour and spacing even where the attributes are absent, using the defaults
// given here, but keeps the former style if the name is not in kDocxBorderStyles. The caller
// should therefore pass a border only when its element exists.
void ReadBorder(const TXML* element, model::Border& border) {
    std::int32_t style;
    if (FindDocxCode(kDocxBorderStyles, DocxWVal(element), style))
        border.style = style;
    const std::int32_t size = DocxWInt(element, "sz", 4);
    // The size is in eighths of a point and the width in twips, 20 to a point. Multiplying first
    // keeps the fraction: size 4 gives 4 * 20 / 8 = 10 twips, half a point, where dividing first
    // would give 0. The spacing below comes in whole points and is only multiplied.
    border.width = std::clamp(size, 0, 4000) * 20 / 8;
    border.color = DocxColor(DocxWAttrW(element, "color"));
    border.spacing = std::clamp(DocxWInt(element, "space", 0), 0, 1000) * 20;
}

// Reads a width that can be stated in twips. "nil" is a definite 0, and "dxa" gives the clamped
// number. For percentages, "auto", an absent type or an unreadable number it returns false and
// leaves value untouched; callers pass an unset variable and must look at it only after true.
bool ReadWidth(const TXML* element, std::int32_t& value) {
    const std::string type = DocxWAttr(element, "type");
    if (type == "nil") {
        value = 0;
        return true;
    }
    if (type != "dxa")
        return false;
    std::int32_t w;
    if (!ParseDocxInt(DocxWAttrW(element, "w"), w))
        return false;
    value = ClampTwips(w);
    return true;
}

// Both ways return the first style with the id, or -1. The index is used only while it covers
// every id in rc.styleIds; StyleTableReader keeps the two counts equal as it adds paragraph
// styles. Otherwise, as before the first style, the ids are searched one by one.
std::int32_t StyleIndexOfId(const DocxReadContext& rc, std::u16string_view id) {
    // The index is made once the style table is read; pStyle values inside the table itself
    // are fixed up afterwards.
    if (rc.styleIdsIndexed == rc.styleIds.size() && rc.styleIdsIndexed > 0) {
        return rc.styleIdIndexes.Find(id);
    }
    for (std::size_t i = 0; i < rc.styleIds.size(); ++i)
        if (rc.styleIds[i] == id)
            return static_cast<std::int32_t>(i);
    return -1;
}

// Sets only the attributes whose elements are present and leaves the others as they came in, so
// the caller normally starts from an all-mixed format. With mergeListLevel the list level's
// paragraph format then fills the gaps; styles, list levels and document defaults are read without
// that.
void ReadParagraphProps(DocxReadContext& rc, model::ParFormat& f, const TXML* pPr, bool mergeListLevel) {
    for (int i = 0; i < pPr->Count(); ++i) {
        const TXML* e = pPr->Child(i);
        switch (DocxName(e->Name)) {
        case DocxEl::ind: {
            std::int32_t v;
            if (ParseDocxInt(DocxWAttrW(e, "left"), v)) model::SetParFormatAttr(f, PA::LeftIndent, ClampTwips(v));
            if (ParseDocxInt(DocxWAttrW(e, "right"), v)) model::SetParFormatAttr(f, PA::RightIndent, ClampTwips(v));
            if (ParseDocxInt(DocxWAttrW(e, "firstLine"), v)) model::SetParFormatAttr(f, PA::FirstIndent, ClampTwips(v));
            // "hanging" is read after "firstLine" and writes the same attribute, so it wins if
            // both are given. It is stored as a negative first indent: left 720 with hanging 360
            // gives LeftIndent 720 and FirstIndent -360, and the first line starts at 360.
            if (ParseDocxInt(DocxWAttrW(e, "hanging"), v)) model::SetParFormatAttr(f, PA::FirstIndent, ClampTwips(-v));
            break;
        }
        case DocxEl::spacing: {
            std::int32_t v;
            // Automatic spacing is stored as -20, a value that explicit spacing cannot reach
            // because it is clamped to 0 and up. It takes precedence over a "before" number in the
            // same element, and the same holds for "after" below.
            if (DocxAttrSwitchOn(e, "w:beforeAutospacing")) model::SetParFormatAttr(f, PA::SpaceBefore, -20);
            else if (ParseDocxInt(DocxWAttrW(e, "before"), v)) model::SetParFormatAttr(f, PA::SpaceBefore, std::clamp(v, 0, 31680));
            if (DocxAttrSwitchOn(e, "w:afterAutospacing")) model::SetParFormatAttr(f, PA::SpaceAfter, -20);
            else if (ParseDocxInt(DocxWAttrW(e, "after"), v)) model::SetParFormatAttr(f, PA::SpaceAfter, std::clamp(v, 0, 31680));
            if (ParseDocxInt(DocxWAttrW(e, "line"), v)) {
                // A line value of 0 is read as 240, single spacing. Under the "auto" rule the
                // number counts 240ths of a line, so 360 is stored with LineSpacingMultiple 1 and
                // means one and a half lines. With multiple 0 it is a length: "exact" stores -360,
                // other rules such as "atLeast" store 360.
                v = std::clamp(v == 0 ? 240 : v, -31680, 31680);
                const std::string rule = DocxWAttr(e, "lineRule");
                if (rule.empty() || rule == "auto") {
                    model::SetParFormatAttr(f, PA::LineSpacing, v);
                    model::SetParFormatAttr(f, PA::LineSpacingMultiple, 1);
                } else if (rule == "exact") {
                    model::SetParFormatAttr(f, PA::LineSpacing, -std::abs(v));
                    model::SetParFormatAttr(f, PA::LineSpacingMultiple, 0);
                } else {
                    model::SetParFormatAttr(f, PA::LineSpacing, v);
                    model::SetParFormatAttr(f, PA::LineSpacingMultiple, 0);
                }
            }
            break;
        }
        case DocxEl::jc: {
            // Values outside these four kinds leave the alignment unset, so the inherited one goes
            // on applying.
            const std::string v = DocxWVal(e);
            if (v == "left" || v == "start") model::SetParFormatAttr(f, PA::Alignment, 0);
            else if (v == "center") model::SetParFormatAttr(f, PA::Alignment, 1);
            else if (v == "right" || v == "end") model::SetParFormatAttr(f, PA::Alignment, 2);
            else if (v == "both") model::SetParFormatAttr(f, PA::Alignment, 3);
            break;
        }
        case DocxEl::keepNext: model::SetParFormatAttr(f, PA::KeepWithNext, ParSwitchValue(rc, e)); break;
        case DocxEl::keepLines: model::SetParFormatAttr(f, PA::KeepTogether, ParSwitchValue(rc, e)); break;
        case DocxEl::pageBreakBefore: model::SetParFormatAttr(f, PA::PageBreakBefore, ParSwitchValue(rc, e)); break;
        case DocxEl::contextualSpacing: model::SetParFormatAttr(f, PA::ContextualSpacing, ParSwitchValue(rc, e)); break;
        case DocxEl::suppressAutoHyphens: model::SetParFormatAttr(f, PA::NoHyphenation, ParSwitchValue(rc, e)); break;
        case DocxEl::suppressLineNumbers: model::SetParFormatAttr(f, PA::SuppressLineNumbers, ParSwitchValue(rc, e)); break;
        case DocxEl::widowControl: model::SetParFormatAttr(f, PA::WidowControl, SwitchValue(rc, e)); break;
        case DocxEl::outlineLvl: {
            std::int32_t v;
            if (ParseDocxInt(DocxWAttrW(e, "val"), v))
                model::SetParFormatAttr(f, PA::OutlineLevel, std::clamp(v, 0, 9));
            break;
        }
        case DocxEl::pStyle:
            // An unknown id gives -1 and becomes 0, the first paragraph style, because the
            // attribute is used as an index into the style list.
            model::SetParFormatAttr(f, PA::Style, std::max(StyleIndexOfId(rc, DocxWAttrW(e, "val")), 0));
            break;
        case DocxEl::numPr: {
            const TXML* numId = XmlFindChild(e, "w:numId");
            const TXML* ilvl = XmlFindChild(e, "w:ilvl");
            // A list has nine levels, 0 to 8. Without an ilvl element the level is 0.
            const std::int32_t level = std::clamp(DocxWInt(ilvl, "val", 0), 0, 8);
            if (IsEmptyXmlNode(numId)) {
                // A style may give a level without a list. The list is then marked mixed, so that
                // it comes from the based-on style or elsewhere, while the level stays the style's
                // own. In direct formatting only an ilvl that is really there changes the level,
                // and the list attribute is not touched.
                if (rc.readingStyle) {
                    model::SetParFormatAttr(f, PA::List, model::kMixed);
                    model::SetParFormatAttr(f, PA::ListLevel, level);
                } else if (!IsEmptyXmlNode(ilvl)) {
                    model::SetParFormatAttr(f, PA::ListLevel, level);
                }
                break;
            }
            model::TAutoList* list = FindDocumentList(rc, DocxWInt(numId, "val", 0));
            // An id with no list behind it stores an explicit 0 and not a mixed value. A paragraph
            // can thus turn off the list of its style, since a definite 0 is not filled in from
            // there.
            model::SetParFormatAttr(f, PA::List, list ? static_cast<std::int32_t>(list->Handle()) : 0);
            model::SetParFormatAttr(f, PA::ListLevel, level);
            break;
        }
        case DocxEl::tabs: ReadTabs(e, f); break;
        case DocxEl::pBdr: {
            // The sides are stored as one interned set, so an element that names only the top
            // border still replaces the inherited set whole; the sides it leaves out keep the
            // values of InitBorderSet.
            model::BorderSet set;
            model::InitBorderSet(set);
            const std::pair<const char*, model::Border*> sides[] = {
                {"w:left", &set.left}, {"w:top", &set.top}, {"w:right", &set.right}, {"w:bottom", &set.bottom},
                {"w:between", &set.between}, {"w:start", &set.left}, {"w:end", &set.right}};
            // "w:start" and "w:end" come last and write to the same borders as "w:left" and
            // "w:right", so they win where a file has both.
            for (const auto& [name, border] : sides) {
                const TXML* b = XmlFindChild(e, name);
                if (!IsEmptyXmlNode(b))
                    ReadBorder(b, *border);
            }
            model::SetParFormatAttr(f, PA::Borders, model::InternBorderSet(set));
            break;
        }
        case DocxEl::shd: model::SetParFormatAttr(f, PA::Shading, static_cast<std::int32_t>(ShadingColor(e))); break;
        case DocxEl::framePr: {
            // A drop cap belongs to the paragraph itself and is noted in rc, not in the format.
            // The ownPPr test keeps a frame in a style or list level from marking the paragraph
            // being read.
            if (!rc.ownPPr)
                break;
            const std::string kind = DocxWAttr(e, "dropCap");
            rc.dropCap.kind = kind == "drop" ? 1 : kind == "margin" ? 2 : 0;
            // Lines and distance are written only for a real drop cap. Without one they keep their
            // former values, so kind has to be tested before they are used.
            if (rc.dropCap.kind) {
                rc.dropCap.lines = std::clamp(DocxWInt(e, "lines", 3), 1, 10);
                rc.dropCap.distance = std::clamp(DocxWInt(e, "hSpace", 0), 0, 31680);
            }
            break;
        }
        default:
            if (e->Name == "w15:collapsed" && rc.ownPPr && !rc.doc.Switch(DocxFlag::NoPageBreaks) &&
                !rc.doc.Switch(DocxFlag::NoSections)) {
                // The format gets the collapsed mark and the document a switch saying that such a
                // paragraph exists. Neither is set when page breaks or sections are switched off
                // for the document.
                model::SetParFormatAttr(f, PA::Collapsed, 1);
                rc.doc.SetSwitch(DocxFlag::Collapsed, true);
            }
            break;
        }
    }
    // The list level is applied only after the loop, since numPr may stand before or after the
    // indents and tabs. By now everything the paragraph states is set, and FillParFormat touches
    // only gaps: an explicit left indent stays while a first indent not given comes from the
    // level.
    if (!mergeListLevel || model::IsParFormatAttrMixed(f, PA::List) || model::IsParFormatAttrMixed(f, PA::ListLevel))
        return;
    if (const model::TAutoList* list = model::ListFromHandle(static_cast<std::uint32_t>(model::GetParFormatAttr(f, PA::List))))
        FillParFormat(f, list->Level(std::clamp<int>(model::GetParFormatAttr(f, PA::ListLevel), 0, 8)).parFormat);
}

// Writes a slot only for elements that are present. Elements are handled in file order, so where
// two share a slot, as highlight and shd do with BackColor, the later one wins.
void ReadRunProps(DocxReadContext& rc, model::CharFormat& cf, const TXML* rPr) {
    for (int i = 0; i < rPr->Count(); ++i) {
        const TXML* e = rPr->Child(i);
        std::int32_t v;
        switch (DocxName(e->Name)) {
        case DocxEl::rFonts: {
            const std::u16string ascii = DocxWAttrW(e, "ascii");
            // The font can be set up to three times in this case, and the last one holds: the
            // named face, then the theme's face, then the East Asian one if the hint asks for it.
            // Each step needs model::FontManager, which DocxDocFont uses without a test of its
            // own.
            if (!ascii.empty() && model::FontManager)
                cf[CS::Font] = DocxDocFont(rc, ascii);
            const std::u16string eastAsia = DocxWAttrW(e, "eastAsia");
            // The first East Asian face met is remembered for the whole read and later ones are
            // ignored. The hint below uses this remembered face even when the run itself names
            // another or none.
            if (!eastAsia.empty() && !rc.eastAsiaKnown) {
                rc.eastAsiaFont = eastAsia;
                rc.eastAsiaKnown = true;
            }
            const std::string theme = DocxWAttr(e, "asciiTheme");
            // The theme names work only if ReadDocxTheme has run before; until then both faces are
            // empty and the font from "ascii" stays.
            const std::u16string themed = theme == "minorHAnsi" ? rc.minorFont : theme == "majorHAnsi" ? rc.majorFont : u"";
            if (!themed.empty() && model::FontManager)
                cf[CS::Font] = DocxDocFont(rc, themed);
            if (DocxWAttr(e, "hint") == "eastAsia" && rc.eastAsiaKnown && model::FontManager)
                cf[CS::Font] = DocxDocFont(rc, rc.eastAsiaFont);
            break;
        }
        case DocxEl::sz:
            // Sizes are in half points, so 24 is 12 points. A number outside 2 to 2000 is ignored,
            // not clamped, and the inherited size goes on applying.
            if (ParseDocxInt(DocxWAttrW(e, "val"), v) && v > 1 && v <= 2000)
                cf[CS::Size] = v;
            break;
        case DocxEl::b: cf[CS::Bold] = SwitchValue(rc, e); break;
        case DocxEl::i: cf[CS::Italic] = SwitchValue(rc, e); break;
        case DocxEl::strike: cf[CS::Strike] = SwitchValue(rc, e); break;
        case DocxEl::dstrike: cf[CS::DoubleStrike] = SwitchValue(rc, e); break;
        case DocxEl::u:
            if (FindDocxCode(kDocxUnderlines, DocxWVal(e), v))
                cf[CS::Underline] = v;
            // The colour is read on its own, so an element with a colour but an unknown underline
            // kind still sets the colour.
            if (HasWAttr(e, "color"))
                cf[CS::UnderlineColor] = static_cast<std::int32_t>(DocxColor(DocxWAttrW(e, "color")));
            break;
        case DocxEl::rStyle: {
            const std::u16string id = DocxWAttrW(e, "val");
            // The slot is set to -1 before the search, so an unknown id gives a definite "no
            // character style" and does not let an earlier value stand. With duplicate ids the
            // first style is taken.
            cf[CS::CharStyle] = -1;
            for (std::size_t k = 0; k < rc.characterStyleIds.size(); ++k)
                if (rc.characterStyleIds[k] == id) {
                    cf[CS::CharStyle] = static_cast<std::int32_t>(k);
                    break;
                }
            break;
        }
        case DocxEl::smallCaps: cf[CS::SmallCaps] = SwitchValue(rc, e); break;
        case DocxEl::caps: cf[CS::AllCaps] = SwitchValue(rc, e); break;
        case DocxEl::shadow: cf[CS::Shadow] = SwitchValue(rc, e); break;
        case DocxEl::outline: cf[CS::Outline] = SwitchValue(rc, e); break;
        case DocxEl::emboss: cf[CS::Emboss] = SwitchValue(rc, e); break;
        case DocxEl::imprint: cf[CS::Engrave] = SwitchValue(rc, e); break;
        case DocxEl::color: cf[CS::TextColor] = static_cast<std::int32_t>(DocxColor(DocxWAttrW(e, "val"))); break;
        case DocxEl::highlight:
            // A highlight name that is not in the table stores the automatic colour, which
            // overrides an inherited highlight instead of letting it through.
            if (!FindDocxCode(kDocxHighlights, DocxWVal(e), v))
                v = static_cast<std::int32_t>(model::kAutoColor);
            cf[CS::BackColor] = v;
            break;
        case DocxEl::shd: cf[CS::BackColor] = static_cast<std::int32_t>(ShadingColor(e)); break;
        case DocxEl::vertAlign: {
            const std::string a = DocxWVal(e);
            // Values other than the two named store an explicit 0, so "baseline" can undo a raised
            // or lowered position that comes from a style.
            cf[CS::VertAlign] = a == "superscript" ? 1 : a == "subscript" ? 2 : 0;
            break;
        }
        case DocxEl::w:
            // An unreadable or absent percentage counts as 100, normal width. A readable one
            // outside 1 to 600 leaves the slot alone.
            if (!ParseDocxInt(DocxWAttrW(e, "val"), v))
                v = 100;
            if (v > 0 && v <= 600)
                cf[CS::HorzScale] = v;
            break;
        case DocxEl::spacing:
            if (ParseDocxInt(DocxWAttrW(e, "val"), v))
                cf[CS::Spacing] = std::clamp(v, -31680, 31680);
            break;
        case DocxEl::position:
            if (ParseDocxInt(DocxWAttrW(e, "val"), v))
                cf[CS::VertPos] = std::clamp(v, -3168, 3168) / 2;
            break;
        case DocxEl::kern: case DocxEl::kerning:
            if (ParseDocxInt(DocxWAttrW(e, "val"), v))
                cf[CS::Kerning] = std::clamp(v, 0, 3168);
            break;
        case DocxEl::lang: {
            const std::u16string tag = DocxWAttrW(e, "val");
            // LocaleNameToLCID gives 0 for a name it does not know, and the range test then leaves
            // the language unset. The lower bound also keeps out 1024, which is the value noProof
            // stores in this same slot.
            const LCID id = tag.empty() ? 0 : LocaleNameToLCID(tag.c_str(), 0);
            if (id > 1024 && id <= 0xFFFF)
                cf[CS::Language] = static_cast<std::int32_t>(id);
            break;
        }
        case DocxEl::noProof:
            if (SwitchValue(rc, e) == 1)
                cf[CS::Language] = 1024;
            break;
        default:
            if (e->Name == "qlr:hilite") {
                std::int32_t value;
                cf[CS::BackColor] = ParseDocxInt(e->Text, value) ? value : static_cast<std::int32_t>(model::kAutoColor);
            }
            break;
        }
    }
}

// Lays the given elements over s, which already holds the defaults. An unknown position keeps the
// current one, whereas an unknown number format or restart falls back to 0.
void ReadNoteProps(model::NoteSettings& s, const TXML* notePr) {
    for (int i = 0; i < notePr->Count(); ++i) {
        const TXML* e = notePr->Child(i);
        const std::string v = DocxWVal(e);
        switch (DocxName(e->Name)) {
        case DocxEl::pos:
            s.position = v == "sectEnd" ? 0 : v == "pageBottom" ? 1 : v == "beneathText" ? 2 : v == "docEnd" ? 3 : s.position;
            break;
        case DocxEl::numFmt:
            s.numberFormat = v == "upperRoman" ? 1 : v == "lowerRoman" ? 2 : v == "upperLetter" ? 3
                             : v == "lowerLetter" ? 4 : v == "chicago" ? 9 : 0;
            break;
        case DocxEl::numStart: s.startNumber = std::clamp(DocxWInt(e, "val", 1), 0, 32767); break;
        case DocxEl::numRestart: s.restart = v == "eachSect" ? 1 : v == "eachPage" ? 2 : 0; break;
        default: break;
        }
    }
}

void ReadHeaderFooterReference(DocxReadContext& rc, const TXML* reference, bool footer);

// Fills the document's last section, so that section must exist already. The note settings start
// as copies of the document defaults, which makes ReadDocxSettings a step that has to come first;
// footnotePr and endnotePr of the section are then read on top of them.
void ReadSectionProps(DocxReadContext& rc, const TXML* sectPr) {
    model::TSection& section = *rc.LastSection();
    model::PageSetup& page = section.pageSetup;
    section.settingsRead = 1;
    section.footnotes = rc.defaultFootnotes;
    section.endnotes = rc.defaultEndnotes;
    for (int i = 0; i < sectPr->Count(); ++i) {
        const TXML* e = sectPr->Child(i);
        switch (DocxName(e->Name)) {
        case DocxEl::pgSz:
            page.pageWidth = DocxWInt(e, "w", 12240);
            page.pageHeight = DocxWInt(e, "h", 15840);
            page.orientation = DocxWAttr(e, "orient") == "landscape" ? 1 : 0;
            break;
        case DocxEl::pgMar:
            // Top and bottom margins count by size only, so -1440 is read as 1440. The page
            // numbers are otherwise taken as they stand and brought into range together by
            // ClampPageSetup at the end.
            page.topMargin = std::abs(DocxWInt(e, "top", 1440));
            page.bottomMargin = std::abs(DocxWInt(e, "bottom", 1440));
            page.leftMargin = DocxWInt(e, "left", 1440);
            page.rightMargin = DocxWInt(e, "right", 1440);
            page.headerDistance = DocxWInt(e, "header", 720);
            page.footerDistance = DocxWInt(e, "footer", 720);
            break;
        case DocxEl::cols: {
            model::SectionFormat& format = section.format;
            if (HasWAttr(e, "equalWidth"))
                format.equalWidths = DocxAttrSwitchOn(e, "w:equalWidth") ? 1 : 0;
            format.columnCount = std::clamp(DocxWInt(e, "num", 1), 1, model::kMaxColumns);
            if (HasWAttr(e, "sep"))
                format.lineBetween = DocxAttrSwitchOn(e, "w:sep") ? 1 : 0;
            format.spacing = std::clamp(DocxWInt(e, "space", 720), 0, 31680);
            // With unequal widths the column children decide, not "num". Those without a width are
            // passed over: num 3 with two usable columns gives columnCount 2, and none at all
            // gives 1. The loop stops at kMaxColumns, the size that format.columns is filled to.
            if (!format.equalWidths) {
                int count = 0;
                for (int k = 0; k < e->Count() && count < model::kMaxColumns; ++k) {
                    const TXML* col = e->Child(k);
                    const std::int32_t width = DocxWInt(col, "w", 0);
                    if (col->Name != "w:col" || width == 0)
                        continue;
                    format.columns[count].width = std::clamp(width, 0, 31680);
                    format.columns[count].spaceAfter = std::clamp(DocxWInt(col, "space", 720), 0, 31680);
                    ++count;
                }
                format.columnCount = std::max(count, 1);
            }
            break;
        }
        case DocxEl::type:
            // The type says how this section begins, but the model keeps the break with the
            // section before it, hence the index two below the count. The first section has none
            // before it and its type is ignored. Unknown types become 1, the same as a next-page
            // break.
            if (rc.doc.SectionCount() >= 2) {
                const std::string v = DocxWVal(e);
                rc.doc.Section(rc.doc.SectionCount() - 2)->format.breakKind =
                    v == "continuous" ? 0 : v == "evenPage" ? 2 : v == "oddPage" ? 3 : 1;
            }
            break;
        case DocxEl::titlePg: page.firstPage = DocxSwitchOn(e) ? 1 : 0; break;
        case DocxEl::noEndnote: page.noEndnotesHere = DocxSwitchOn(e) ? 1 : 0; break;
        case DocxEl::pgNumType: {
            // A start of -1 means that the section gives no number of its own; the format is 0 for
            // plain numbers and for names not listed.
            section.pageNumberStart = DocxWInt(e, "start", -1);
            const std::string fmt = DocxWAttr(e, "fmt");
            section.pageNumberFormat = fmt == "lowerLetter" ? 1 : fmt == "upperLetter" ? 2 : fmt == "lowerRoman" ? 3
                                       : fmt == "upperRoman" ? 4 : 0;
            break;
        }
        case DocxEl::lnNumType: {
            const std::int32_t countBy = DocxWInt(e, "countBy", 0);
            // Values out of range are replaced by the neutral value here, not clamped: an interval
            // of 200 becomes 0, not 100.
            page.lineNumberInterval = countBy >= 0 && countBy <= 100 ? countBy : 0;
            const std::int32_t distance = DocxWInt(e, "distance", 0);
            page.lineNumberDistance = distance >= 0 && distance <= 31680 ? distance : 0;
            const std::string restart = DocxWAttr(e, "restart");
            page.lineNumberRestart = restart == "newSection" ? 1 : restart == "continuous" ? 2 : 0;
            // The file counts the first line from 0 and the model from 1, so a start of 4 gives 5
            // and an absent one gives 1.
            const std::int32_t start = DocxWInt(e, "start", 0) + 1;
            page.firstLineNumber = start >= 1 && start <= 32767 ? start : 1;
            break;
        }
        case DocxEl::footnotePr: ReadNoteProps(section.footnotes, e); break;
        case DocxEl::endnotePr: ReadNoteProps(section.endnotes, e); break;
        case DocxEl::headerReference: ReadHeaderFooterReference(rc, e, false); break;
        case DocxEl::footerReference: ReadHeaderFooterReference(rc, e, true); break;
        default: break;
        }
    }
    model::ClampPageSetup(page);
}

// --- tables -----------------------------------------------------------------------------------

namespace {
// Applies the named style first and then the table's own properties, so that the direct ones win.
// The side borders go to rc.table.tableBorders, as they concern the whole table; the rest goes
// into the row record. Properties that are absent leave what the style gave.
void ReadTablePropsOf(DocxReadContext& rc, const TXML* tblPr, model::TableRowRecord& row, bool followStyle) {
    const TXML* style = XmlFindChild(tblPr, "w:tblStyle");
    if (followStyle && !IsEmptyXmlNode(style))
        ApplyTableStyle(rc, DocxWAttrW(style, "val"), row);
    const TXML* borders = XmlFindChild(tblPr, "w:tblBorders");
    const char* const sides[6] = {"w:left", "w:top", "w:right", "w:bottom", "w:insideH", "w:insideV"};
    // The index order left, top, right, bottom, inner horizontal, inner vertical is that of
    // tableBorders. The newer names "w:start" and "w:end" are tried only when "w:left" or
    // "w:right" is not there.
    for (int k = 0; k < 6; ++k) {
        const TXML* b = XmlFindChild(borders, sides[k]);
        if (IsEmptyXmlNode(b) && k == 0) b = XmlFindChild(borders, "w:start");
        if (IsEmptyXmlNode(b) && k == 2) b = XmlFindChild(borders, "w:end");
        if (!IsEmptyXmlNode(b))
            ReadBorder(b, rc.table.tableBorders[k]);
    }
    const TXML* margins = XmlFindChild(tblPr, "w:tblCellMar");
    const char* const marginNames[4] = {"w:left", "w:top", "w:right", "w:bottom"};
    for (int k = 0; k < 4; ++k) {
        std::int32_t value;
        // Margins given in another unit keep the former value, and negative ones become 0.
        if (ReadWidth(XmlFindChild(margins, marginNames[k]), value))
            row.margins[k] = std::max(value, 0);
    }
    const TXML* position = XmlFindChild(tblPr, "w:tblpPr");
    std::string jc = DocxWVal(XmlFindChild(tblPr, "w:jc"));
    // For a floating table the horizontal placement of tblpPr replaces jc. Placements that match
    // none of the three alignments leave row.alignment as the style set it.
    if (!IsEmptyXmlNode(position) && HasWAttr(position, "tblpXSpec"))
        jc = DocxWAttr(position, "tblpXSpec");
    if (jc == "center") row.alignment = 1;
    else if (jc == "right" || jc == "end") row.alignment = 2;
    else if (jc == "left" || jc == "start") row.alignment = 0;
    std::int32_t indent;
    // An indent has a meaning only for a left-aligned table, so the alignment has to be settled
    // first. It may also come from the style and not from this element.
    if (row.alignment == 0 && ReadWidth(XmlFindChild(tblPr, "w:tblInd"), indent))
        row.left = indent;
    const TXML* width = XmlFindChild(tblPr, "w:tblW");
    // Only percentages are kept, in fiftieths of a percent: 2500 is half the width and 5000 the
    // whole. Any other type stores 0, which also replaces a percentage taken from the style.
    if (!IsEmptyXmlNode(width))
        row.preferredWidth = DocxWAttr(width, "type") == "pct" ? std::clamp(DocxWInt(width, "w", 0), 0, 5000) : 0;
    const TXML* shd = XmlFindChild(tblPr, "w:shd");
    if (!IsEmptyXmlNode(shd))
        row.shading = ShadingColor(shd);
}
}  // namespace

void ReadTableProps(DocxReadContext& rc, const TXML* tblPr, model::TableRowRecord& row) {
    ReadTablePropsOf(rc, tblPr, row, true);
}

namespace {
// spot.index counts within the id list of the spot's own kind, not within styleSpots. The result
// refers into that list, so it must not be held while styles are still being added.
const std::u16string& SpotId(const DocxReadContext& rc, const DocxStyleSpot& spot) {
    const auto at = static_cast<std::size_t>(spot.index);
    switch (spot.kind) {
    case DocxStyleSpot::Paragraph: return rc.styleIds[at];
    case DocxStyleSpot::Character: return rc.characterStyleIds[at];
    case DocxStyleSpot::Numbering: return rc.numberingStyleIds[at];
    default: return rc.otherStyleIds[at];
    }
}

// The element of the spot, parsed from the part's text on first use.
const TXML* StyleElementAt(DocxReadContext& rc, std::int32_t spot) {
    // The map also holds null for styles that could not be parsed, so a failed one is not tried
    // again.
    if (const auto found = rc.styleElements.find(spot); found != rc.styleElements.end())
        return found->second;
    const DocxStyleSpot& where = rc.styleSpots[static_cast<std::size_t>(spot)];
    const TXML* element = nullptr;
    // Styles flagged as kept have their text in rc.keptStyleText. The others lie in the part's own
    // text, which may have been dropped after reading and is then loaded once more, so that the
    // stored offsets fit again.
    if (where.end > where.begin && !where.kept && rc.stylesPart.text.empty())
        rc.package.ReadTextAgain(rc.stylesPart);
    const std::string_view text = where.kept ? std::string_view(rc.keptStyleText) : rc.stylesPart.text;
    // An empty range belongs to a style read from the tree; its element was entered in the map at
    // that time. The upper bound guards against text that comes back shorter than the offsets
    // expect, in which case the element is null.
    if (where.end > where.begin && where.end <= text.size()) {
        const TXML* root = rc.package.ParseText(text.substr(where.begin, where.end - where.begin), false);
        if (!IsEmptyXmlNode(root))
            element = root;
    }
    rc.styleElements.emplace(spot, element);
    return element;
}
}  // namespace

const TXML* FindDocxStyleElement(DocxReadContext& rc, std::u16string_view id) {
    const std::hash<std::u16string_view> hash;
    // The lookup is made again whenever the number of spots has changed, so styles added since the
    // last call are found. Code that empties styleSpots has to reset styleSpotsIndexed as well, as
    // TakeBack does.
    if (rc.styleSpotsIndexed != rc.styleSpots.size()) {
        rc.styleSpotsByIdHash.clear();
        rc.styleSpotsByIdHash.reserve(rc.styleSpots.size());
        for (std::size_t i = 0; i < rc.styleSpots.size(); ++i)
            rc.styleSpotsByIdHash.emplace(hash(SpotId(rc, rc.styleSpots[i])), static_cast<std::int32_t>(i));
        rc.styleSpotsIndexed = rc.styleSpots.size();
    }
    // The first style of the id, as the part lists them.
    std::int32_t first = -1;
    const auto [from, to] = rc.styleSpotsByIdHash.equal_range(hash(id));
    // The key is only the hash, so different ids may meet here and the id itself is compared. The
    // entries come in no fixed order; taking the lowest spot makes the result the same each time.
    for (auto it = from; it != to; ++it)
        if ((first < 0 || it->second < first) && SpotId(rc, rc.styleSpots[static_cast<std::size_t>(it->second)]) == id)
            first = it->second;
    return first >= 0 ? StyleElementAt(rc, first) : nullptr;
}

const TXML* DocxDefaultTableStyle(DocxReadContext& rc) {
    // The spot is -1 when no table style is marked as the default, and the result is then null.
    return rc.defaultTableSpot >= 0 ? StyleElementAt(rc, rc.defaultTableSpot) : nullptr;
}

// Lays a table style and its ancestors over the row. If A is based on B and B on C, they are
// applied as C, B, A, and each overwrites what the one before set. The styles are also noted in
// rc.table.styles in that order, which CollectConditionalStyles relies on.
void ApplyTableStyle(DocxReadContext& rc, std::u16string_view styleId, model::TableRowRecord& row) {
    // The chain is followed base first; each style of it is applied once, so a loop ends.
    std::vector<const TXML*> chain;
    for (const TXML* style = FindDocxStyleElement(rc, styleId); style && chain.size() < 64;) {
        // Comparing pointers is enough, since StyleElementAt hands out the same element for the
        // same style each time.
        if (std::find(chain.begin(), chain.end(), style) != chain.end())
            break;
        chain.push_back(style);
        const TXML* basedOn = XmlFindChild(style, "w:basedOn");
        style = IsEmptyXmlNode(basedOn) ? nullptr : FindDocxStyleElement(rc, DocxWAttrW(basedOn, "val"));
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TXML* style = *it;
        // A style names its base through basedOn; a tblStyle inside a style is not followed.
        ReadTablePropsOf(rc, XmlFindChild(style, "w:tblPr"), row, false);
        // ReadRowProps needs somewhere to put the skipped grid columns; those of a style are not
        // used and end here.
        int gridBefore = 0;
        ReadRowProps(XmlFindChild(style, "w:trPr"), row, gridBefore);
        if (std::find(rc.table.styles.begin(), rc.table.styles.end(), style) == rc.table.styles.end())
            rc.table.styles.push_back(style);
    }
}

void ReadRowProps(const TXML* trPr, model::TableRowRecord& row, int& gridBefore) {
    for (int i = 0; i < trPr->Count(); ++i) {
        const TXML* e = trPr->Child(i);
        const std::string& name = e->Name;
        if (name == "w:trHeight") {
            const std::int32_t h = std::clamp(DocxWInt(e, "val", 0), 0, 31680);
            // The sign carries the rule: 400 with "exact" is stored as -400, and any other rule
            // keeps it positive. A gridBefore that the row does not state is left as the caller
            // set it.
            row.height = DocxWAttr(e, "hRule") == "exact" ? -h : h;
        } else if (name == "w:cantSplit") {
            row.cannotSplit = DocxSwitchOn(e) ? 1 : 0;
        } else if (name == "w:tblHeader") {
            row.headerRow = DocxSwitchOn(e) ? 1 : 0;
        } else if (name == "w:gridBefore") {
            gridBefore = std::clamp(DocxWInt(e, "val", 0), 0, 64);
        }
    }
}

void ReadCellProps(const TXML* tcPr, model::TableCell& cell, int& gridSpan) {
    for (int i = 0; i < tcPr->Count(); ++i) {
        const TXML* e = tcPr->Child(i);
        const std::string& name = e->Name;
        if (name == "w:tcMar") {
            const char* const sides[4] = {"w:left", "w:top", "w:right", "w:bottom"};
            for (int k = 0; k < 4; ++k) {
                std::int32_t value;
                if (ReadWidth(XmlFindChild(e, sides[k]), value))
                    cell.margins[k] = std::max(value, 0);
            }
        } else if (name == "qlr:tcRelativeWidth") {
            cell.relativeWidth = 1;
        } else if (name == "w:vMerge") {
            // Any vMerge element makes the cell part of a vertical merge, also one without a
            // value, which continues the cell above. Only "restart" marks it as the first cell of
            // the merge in addition.
            cell.merged = 1;
            if (DocxWVal(e) == "restart")
                cell.mergeStart = 1;
        } else if (name == "w:vAlign") {
            const std::string v = DocxWVal(e);
            if (v == "center") cell.verticalAlign = 1;
            else if (v == "bottom") cell.verticalAlign = 2;
        } else if (name == "w:tcBorders") {
            const std::pair<const char*, int> sides[] = {{"w:left", model::CellSide::Left}, {"w:start", model::CellSide::Left},
                                                         {"w:top", model::CellSide::Top}, {"w:right", model::CellSide::Right},
                                                         {"w:end", model::CellSide::Right}, {"w:bottom", model::CellSide::Bottom}};
            // The start and end names follow left and right and write to the same sides, so they
            // win if both are present. Sides that are not given keep the borders the cell came in
            // with.
            for (const auto& [side, index] : sides) {
                const TXML* b = XmlFindChild(e, side);
                if (!IsEmptyXmlNode(b))
                    ReadBorder(b, cell.borders[index]);
            }
        } else if (name == "w:shd") {
            cell.shading = ShadingColor(e);
        } else if (name == "w:gridSpan") {
            std::int32_t span;
            // A span that is absent or unreadable leaves gridSpan as the caller set it.
            if (ParseDocxInt(DocxWAttrW(e, "val"), span))
                gridSpan = span;
        }
    }
}

// Joins the cnfStyle flags met so far into rc.table.cnf, position by position, so a 1 once set
// stays. "1000" joined with "000001" is first lengthened with zeros and gives "100001". No more
// than 64 characters of each value are used.
void AddConditionalString(DocxReadContext& rc, const TXML* properties) {
    const TXML* cnf = XmlFindChild(properties, "w:cnfStyle");
    if (IsEmptyXmlNode(cnf))
        return;
    const std::string value = DocxWVal(cnf).substr(0, 64);
    std::string& accumulated = rc.table.cnf;
    if (accumulated.empty()) {
        accumulated = value;
        return;
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i >= accumulated.size())
            accumulated += '0';
        if (value[i] == '1')
            accumulated[i] = '1';
    }
}

// Lists the style elements that apply to the current cell. First come the conditional parts whose
// flag is set, style by style from the base on, then the styles themselves with the last applied
// in front. Outside a table, or in one without styles, the list is empty.
std::vector<const TXML*> CollectConditionalStyles(DocxReadContext& rc) {
    std::vector<const TXML*> list;
    if (rc.table.depth == 0 || rc.table.styles.empty())
        return list;
    // The position in this table is the position of the flag in the cnf string, so the order must
    // not be changed. "100000100000" has a 1 at 0 and 6 and selects firstRow and band1Horz.
    static const char* const kTypes[12] = {"firstRow", "lastRow", "firstCol", "lastCol", "band1Vert", "band2Vert",
                                           "band1Horz", "band2Horz", "neCell", "nwCell", "seCell", "swCell"};
    const std::string& cnf = rc.table.cnf;
    for (const TXML* style : rc.table.styles) {
        for (int i = 0; i < style->Count(); ++i) {
            const TXML* part = style->Child(i);
            if (part->Name != "w:tblStylePr")
                continue;
            const std::string type = DocxWAttr(part, "type");
            // A string shorter than twelve characters simply leaves the later types unselected.
            for (int k = 0; k < 12 && k < static_cast<int>(cnf.size()); ++k)
                if (cnf[static_cast<std::size_t>(k)] == '1' && type == kTypes[k]) {
                    list.push_back(part);
                    break;
                }
        }
    }
    for (auto it = rc.table.styles.rbegin(); it != rc.table.styles.rend(); ++it)
        list.push_back(*it);
    return list;
}

// --- settings, theme, document properties ------------------------------------------------------

void ReadDocxSettings(DocxReadContext& rc) {
    const DocxPart part = rc.package.FindPartByContentType(rc.contentTypes, "wordprocessingml.settings+xml", false);
    model::TSection& first = *rc.doc.Section(0);
    // The defaults start from the first section's settings and are then changed by footnotePr and
    // endnotePr below. ReadSectionProps copies them into each section it reads, so this reader has
    // to run before it.
    rc.defaultFootnotes = first.footnotes;
    rc.defaultEndnotes = first.endnotes;
    for (int i = 0; i < part.root->Count(); ++i) {
        const TXML* e = part.root->Child(i);
        switch (DocxName(e->Name)) {
        case DocxEl::zoom: {
            // Best fit, text fit and full page are the page-width, text-width and whole-page modes.
            const std::string kind = DocxWAttr(e, "val");
            const int mode = kind == "bestFit" ? 1 : kind == "textFit" ? 2 : kind == "fullPage" ? 3 : 0;
            rc.doc.SetZoomAndLayoutMode(DocxWInt(e, "percent", 100), mode);
            break;
        }
        case DocxEl::defaultTabStop: rc.doc.defaultTabWidth = std::clamp(DocxWInt(e, "val", 720), 15, 31680); break;
        case DocxEl::autoHyphenation: rc.doc.autoHyphenation = DocxSwitchOn(e) ? 1 : 0; break;
        case DocxEl::consecutiveHyphenLimit:
            rc.doc.hyphenationLimit = std::clamp(DocxWInt(e, "val", 0), 0, 32767);
            break;
        // The element forbids what the model's field allows, so the value is turned round:
        // switched on gives 0.
        case DocxEl::doNotHyphenateCaps: rc.doc.hyphenateCapitals = DocxSwitchOn(e) ? 0 : 1; break;
        case DocxEl::hyphenationZone: rc.doc.hyphenationZone = std::clamp(DocxWInt(e, "val", 360), 0, 31680); break;
        case DocxEl::evenAndOddHeaders: first.pageSetup.oddAndEven = DocxSwitchOn(e) ? 1 : 0; break;
        case DocxEl::mirrorMargins: first.pageSetup.mirrorMargins = DocxSwitchOn(e) ? 1 : 0; break;
        case DocxEl::footnotePr: ReadNoteProps(rc.defaultFootnotes, e); break;
        case DocxEl::endnotePr: ReadNoteProps(rc.defaultEndnotes, e); break;
        default: break;
        }
    }
}

// Besides the colours and the like that ReadDrawingTheme takes, this sets the two faces that
// ReadRunProps puts in for asciiTheme. It has to run before run properties are read, those of the
// styles included.
void ReadDocxTheme(DocxReadContext& rc) {
    const DocxPart part = rc.package.FindPartByContentType(rc.contentTypes, "theme+xml", false);
    const TXML* elements = XmlFindChild(part.root, "a:themeElements");
    ReadDrawingTheme(elements, rc.theme);
    const TXML* scheme = XmlFindChild(elements, "a:fontScheme");
    rc.minorFont = DocxAttrW(XmlFindChild(XmlFindChild(scheme, "a:minorFont"), "a:latin"), "typeface");
    rc.majorFont = DocxAttrW(XmlFindChild(XmlFindChild(scheme, "a:majorFont"), "a:latin"), "typeface");
}

// Collects the family and pitch of each named font in rc.fontKinds, where DocxDocFont looks them
// up. Fonts registered before this has run do not get these bits from here.
void ReadDocxFontTable(DocxReadContext& rc) {
    const DocxPart part = rc.package.FindPartByContentType(rc.contentTypes, "wordprocessingml.fontTable+xml", false);
    const TXML* table = part.root;
    for (int i = 0; table && i < table->Count(); ++i) {
        const TXML* font = table->Child(i);
        const std::u16string name = DocxWAttrW(font, "name");
        if (font->Name != "w:font" || name.empty())
            continue;
        const std::string family = DocxWAttr(XmlFindChild(font, "w:family"), "val");
        const std::string pitch = DocxWAttr(XmlFindChild(font, "w:pitch"), "val");
        const BYTE kind = family == "roman"        ? FF_ROMAN
                          : family == "swiss"      ? FF_SWISS
                          : family == "modern"     ? FF_MODERN
                          : family == "script"     ? FF_SCRIPT
                          : family == "decorative" ? FF_DECORATIVE
                                                   : FF_DONTCARE;
        const BYTE pitchBits = pitch == "fixed" ? FIXED_PITCH : pitch == "variable" ? VARIABLE_PITCH : DEFAULT_PITCH;
        // FF_DONTCARE and DEFAULT_PITCH are both 0, so a font that says nothing about itself is
        // not noted. A "roman" font of "variable" pitch gives 0x10 | 0x02 = 0x12.
        if ((kind | pitchBits) != 0)
            rc.fontKinds.emplace_back(name, static_cast<std::uint8_t>(kind | pitchBits));
    }
}

// Returns the document font's index, adding the font if need be, and passes on what the font table
// says about it. model::FontManager must not be null here; the callers test it.
std::int32_t DocxDocFont(DocxReadContext& rc, const std::u16string& name) {
    const std::int32_t index = model::FontManager->FindOrAddDocFont(name, 1, false);
    // Word matches font names without regard to case, as the font manager does.
    for (const auto& [known, bits] : rc.fontKinds)
        if (SameTextW(known, name)) {
            model::FontManager->SetDocFontFamily(index, bits);
            break;
        }
    return index;
}

namespace {

// "2023-01-02T03:04:05Z" and the like; 0 when the date is not valid.
double ParseDocxDate(std::u16string text) {
    // "2001-02-03T04:05:06", perhaps with a fraction of a second, then "Z" for UTC or an offset
    // from UTC ("+02:00"); without either the time is already local.
    const std::size_t t = text.find(u'T');
    if (t == std::u16string::npos)
        return 0;
    std::u16string zone;
    // The search starts at the "T", so the hyphens inside the date are not mistaken for the sign
    // of an offset. The zone is cut off before the rest is parsed.
    std::size_t end = text.find_first_of(u"Z+-", t);
    if (end != std::u16string::npos) {
        zone = text.substr(end);
        text.resize(end);
    }
    TDateTime value = 0;
    if (!ParseIsoDateTime(WideToUtf8(text), value))
        return 0;
    if (zone.empty())
        return value;
    if (zone == u"Z")
        return UniversalToLocal(value);
    // "+hh:mm" or "-hh:mm": the local time of that zone, so UTC is that much earlier or later.
    if (zone.size() != 6 || zone[3] != u':')
        return 0;
    // The four digits are gathered and tested first, so the sums below cannot go wrong on other
    // characters. A malformed offset, or one beyond 14 hours or 59 minutes, makes the whole date
    // count as not valid.
    const std::u16string offset = zone.substr(1, 2) + zone.substr(4, 2);
    for (const char16_t c : offset)
        if (c < u'0' || c > u'9')
            return 0;
    const int hours = (offset[0] - u'0') * 10 + (offset[1] - u'0');
    const int minutes = (offset[2] - u'0') * 10 + (offset[3] - u'0');
    if (hours > 14 || minutes > 59)
        return 0;
    const double shift = EncodeTime(hours, minutes, 0, 0);
    // The shift is a fraction of a day, like the date itself. "04:05:06+02:00" is 02:05:06 in UTC,
    // so a plus is subtracted and a minus added, and the result is then turned into local time.
    return UniversalToLocal(zone[0] == u'+' ? value - shift : value + shift);
}

// Serves both property parts: elements are told apart by their full names, and those a part does
// not have leave the fields alone. Counts that are not numbers become 0, the revision 1.
void ReadPropertyPart(DocxReadContext& rc, const TXML* root) {
    model::DocumentProperties& p = rc.doc.properties;
    std::int32_t target[3] = {0, 0, 0};  // kind, amount, the count it relates to
    for (int i = 0; i < root->Count(); ++i) {
        const TXML* e = root->Child(i);
        const std::string& n = e->Name;
        std::int32_t v;
        const bool number = ParseDocxInt(e->Text, v);
        if (n == "dc:title") p.title = e->Text;
        else if (n == "dc:subject") p.subject = e->Text;
        else if (n == "dc:creator") p.author = e->Text;
        else if (n == "Manager") p.manager = e->Text;
        else if (n == "Company") p.company = e->Text;
        else if (n == "cp:category") p.category = e->Text;
        else if (n == "cp:keywords") p.keywords = e->Text;
        else if (n == "dc:description") p.comments = e->Text;
        else if (n == "cp:lastModifiedBy") p.lastSavedBy = e->Text;
        else if (n == "cp:version") p.version = e->Text;
        else if (n == "dcterms:created") p.created = ParseDocxDate(e->Text);
        else if (n == "dcterms:modified") p.modified = ParseDocxDate(e->Text);
        else if (n == "cp:lastPrinted") p.printed = ParseDocxDate(e->Text);
        else if (n == "Characters") p.characters = number ? v : 0;
        else if (n == "CharactersWithSpaces") p.charactersWithSpaces = number ? v : 0;
        else if (n == "Words") p.words = number ? v : 0;
        else if (n == "Pages") p.pages = number ? v : 0;
        else if (n == "cp:revision") p.revision = number ? v : 1;
        else if (n == "qlr:caretPosPar") rc.open.caretParagraph = number ? v : 0;
        else if (n == "qlr:caretPosChar") rc.open.caretOffset = number ? v : 0;
        // What was selected of a table when the clipboard copy was made, for pasting it.
        else if (n == "qlr:tblSelType") rc.doc.copiedTableSelection = number && v >= 0 && v <= 3 ? v : -1;
        else if (n == "qlr:wrtTargType") target[0] = number ? v : 0;
        else if (n == "qlr:wrtTarg") target[1] = number ? v : 0;
        else if (n == "qlr:wrtTargRelTo") target[2] = number ? v : 0;
    }
    // The writing target the document was saved with; an inserted file brings none.
    model::TDoc& document = rc.doc;
    // The three values are gathered first and taken only together, as they may come in any order.
    // They live for one call, so they must stand in the same part. A target that is not given has
    // amount 0, which fails the lower limit of 10.
    if (target[1] >= 10 && target[1] <= 1000000 && target[0] >= 0 && target[0] <= 2 &&
        !document.Switch(model::DocSwitch::FragmentLoad)) {
        document.writingTarget = model::TWritingTarget{};
        document.writingTarget.kind = static_cast<std::uint8_t>(target[0]);
        document.writingTarget.amount = target[1];
        document.writingTarget.baseline = std::max(target[2], 0);
    }
}

}  // namespace

void ReadDocxProperties(DocxReadContext& rc) {
    ReadPropertyPart(rc, rc.package.FindPartByContentType(rc.contentTypes, "core-properties+xml", false,
                                                          "application/vnd.openxmlformats-package.").root);
    ReadPropertyPart(rc, rc.package.FindPartByContentType(rc.contentTypes, "extended-properties+xml", false).root);
}

// --- numbering --------------------------------------------------------------------------------

namespace {

// Changes only what the element states and keeps the rest of the level. That lets ReadNumbering
// use it both for a full definition and for an override laid over levels that were copied before.
void ReadListLevel(DocxReadContext& rc, model::TAutoList& list, const TXML* lvl) {
    const int index = std::clamp(DocxWInt(lvl, "ilvl", 0), 0, 8);
    model::TListLevel& level = list.levels[index];
    for (int i = 0; i < lvl->Count(); ++i) {
        const TXML* e = lvl->Child(i);
        std::int32_t v;
        switch (DocxName(e->Name)) {
        case DocxEl::start: level.start = std::clamp(DocxWInt(e, "val", level.start), 0, 32767); break;
        case DocxEl::numFmt:
            if (FindDocxCode(kDocxNumberFormats, DocxWVal(e), v))
                level.numberStyle = v;
            break;
        case DocxEl::lvlText: {
            const std::u16string text = DocxWAttrW(e, "val");
            std::u16string out;
            for (std::size_t k = 0; k < text.size(); ++k) {
                // A placeholder "%1" to "%9" becomes one character with the code 0 to 8, the index
                // of the level whose number goes there. On level index 1 "%1.%2." becomes code 0,
                // a point, code 1, a point. A reference to a deeper level is limited to this one,
                // so "%3" gives code 1 too. A "%" without such a digit stays as text.
                if (text[k] == u'%' && k + 1 < text.size() && text[k + 1] >= u'1' && text[k + 1] <= u'9') {
                    out += static_cast<char16_t>(std::min<int>(text[k + 1] - u'1', index));
                    ++k;
                } else {
                    out += text[k];
                }
            }
            level.numberText = out;
            break;
        }
        case DocxEl::lvlJc: {
            const std::string a = DocxWVal(e);
            level.alignment = a == "center" ? 1 : a == "right" || a == "end" ? 2 : 0;
            break;
        }
        case DocxEl::suff: {
            const std::string s = DocxWVal(e);
            level.follower = s == "space" ? 1 : s == "nothing" ? 2 : 0;
            break;
        }
        case DocxEl::lvlRestart: level.noRestart = DocxWVal(e) == "0" ? 1 : 0; break;
        case DocxEl::isLgl: level.legal = DocxSwitchOn(e) ? 1 : 0; break;
        case DocxEl::lvlPicBulletId: {
            const std::u16string id = DocxWAttrW(e, "val");
            // Only the first bullet with the id is tried. If it yields no shape, the level keeps
            // the pictureBullet it had. rc.numberingRoot must be set, which ReadNumbering does
            // before any level is read.
            for (int k = 0; k < rc.numberingRoot->Count(); ++k) {
                const TXML* bullet = rc.numberingRoot->Child(k);
                if (bullet->Name != "w:numPicBullet" || DocxWAttrW(bullet, "numPicBulletId") != id)
                    continue;
                // The picture is related from the numbering part; files of ours written before
                // relate it from the document part as well, and some files only from there.
                const TXML* picture = XmlFindChild(bullet, "w:pict");
                model::TShape* shape = ReadVmlPicture(rc, picture);
                if (!shape && rc.current.path != rc.mainPart.path) {
                    // Relationships are looked up through rc.current, so the main part is put
                    // there for the second try and the numbering part straight after it, before
                    // the next level is read.
                    const DocxPart numbering = rc.current;
                    rc.current = rc.mainPart;
                    shape = ReadVmlPicture(rc, picture);
                    rc.current = numbering;
                }
                if (shape)
                    level.pictureBullet = shape->Handle();
                break;
            }
            break;
        }
        case DocxEl::pPr:
            // The format starts as all mixed, so a pPr in an override replaces the copied level's
            // paragraph format as a whole. The same is done with the character format for rPr.
            level.parFormat = model::AllMixedParFormat();
            ReadParagraphProps(rc, level.parFormat, e, false);
            break;
        case DocxEl::rPr:
            level.charFormat = model::AllMixedCharFormat();
            ReadRunProps(rc, level.charFormat, e);
            break;
        default: break;
        }
    }
}

void ReadListDefinition(DocxReadContext& rc, model::TAutoList& list, const TXML* definition) {
    for (int i = 0; i < definition->Count(); ++i)
        if (DocxName(definition->Child(i)->Name) == DocxEl::lvl)
            ReadListLevel(rc, list, definition->Child(i));
}

}  // namespace

// Works in two passes: first all the abstract definitions, then the lists that refer to them by
// id. Each list gets a copy of its definition's levels, with overrides on top. Paragraphs and
// styles find their lists by numId, so they must be read later.
void ReadNumbering(DocxReadContext& rc) {
    const DocxPart part = rc.package.FindPartByContentType(rc.contentTypes, "wordprocessingml.numbering+xml", false);
    rc.numberingRoot = part.root;
    if (part.Missing())
        return;
    // The lists are read before the main part: their pictures are found through the numbering
    // part's own relationships.
    const DocxPart before = rc.current;
    rc.current = part;
    // Puts rc.current back on every way out of the function, also when an exception passes
    // through.
    struct Restore {
        DocxReadContext& rc;
        DocxPart part;
        ~Restore() { rc.current = part; }
    } restore{rc, before};
    // The abstract definitions are the file's list table; an empty first entry marks it as read,
    // so that the fix-ups after loading do not take the lists for old-style numbering.
    auto& abstractLists = rc.open.fileLists;
    abstractLists.push_back(std::make_unique<model::TAutoList>());
    abstractLists.back()->listId = model::kMixed;
    // The blank entry pairs with the empty first list, so that abstractLinks[k] belongs to
    // abstractLists[k]. This holds as long as fileLists was empty on entry, and both must go on
    // growing together.
    std::vector<std::u16string> abstractLinks{u""};
    for (int i = 0; i < part.root->Count(); ++i) {
        const TXML* e = part.root->Child(i);
        if (e->Name != "w:abstractNum")
            continue;
        auto list = std::make_unique<model::TAutoList>();
        for (model::TListLevel& level : list->levels) {
            level.parFormat = model::AllMixedParFormat();
            level.charFormat = model::AllMixedCharFormat();
        }
        list->listId = DocxWInt(e, "abstractNumId", 0);
        list->singleLevel = DocxWVal(XmlFindChild(e, "w:multiLevelType")) == "singleLevel" ? 1 : 0;
        ReadListDefinition(rc, *list, e);
        abstractLinks.push_back(DocxWAttrW(XmlFindChild(e, "w:numStyleLink"), "val"));
        abstractLists.push_back(std::move(list));
    }
    for (int i = 0; i < part.root->Count(); ++i) {
        const TXML* e = part.root->Child(i);
        if (e->Name != "w:num")
            continue;
        auto list = std::make_unique<model::TAutoList>();
        // An absent reference gives -1. When no definition has the id, the list stays in the
        // document with the levels it was created with and without a style link, so its numId can
        // still be found.
        const std::int32_t abstractId = DocxWInt(XmlFindChild(e, "w:abstractNumId"), "val", -1);
        std::u16string link;
        for (std::size_t k = 0; k < abstractLists.size(); ++k)
            if (abstractLists[k]->listId == abstractId) {
                list->AssignLevels(*abstractLists[k]);
                link = abstractLinks[k];
                break;
            }
        list->listId = DocxWInt(e, "numId", 0);
        for (int k = 0; k < e->Count(); ++k) {
            const TXML* over = e->Child(k);
            if (over->Name != "w:lvlOverride")
                continue;
            const TXML* lvl = XmlFindChild(over, "w:lvl");
            if (!IsEmptyXmlNode(lvl))
                ReadListLevel(rc, *list, lvl);
            // This list's own first number at the level, over the definition's and the level's.
            const TXML* start = XmlFindChild(over, "w:startOverride");
            if (!IsEmptyXmlNode(start)) {
                // The level is taken from the ilvl of the override itself, whereas ReadListLevel
                // above uses the one of the inner lvl. Reading the start last is what lets it win:
                // a definition starting at 1, an lvl at 3 and a startOverride of 5 give 5.
                model::TListLevel& level = list->levels[std::clamp(DocxWInt(over, "ilvl", 0), 0, 8)];
                level.start = std::clamp(DocxWInt(start, "val", level.start), 0, 32767);
            }
        }
        // One link is pushed for each list, blank ones too, because LinkNumberingStyles pairs the
        // two vectors by index.
        rc.listStyleLinks.push_back(link);
        rc.doc.lists.push_back(std::move(list));
    }
}

// Some definitions hold no levels of their own but name a numbering style. Such a list takes its
// levels from the list that the style's paragraph format points to. Both the lists and the
// numbering styles must have been read, so this is the last step of ReadDocxStyles.
void LinkNumberingStyles(DocxReadContext& rc) {
    for (std::size_t i = 0; i < rc.doc.lists.size() && i < rc.listStyleLinks.size(); ++i) {
        const std::u16string& link = rc.listStyleLinks[i];
        if (link.empty())
            continue;
        for (std::size_t k = 0; k < rc.numberingStyleIds.size(); ++k) {
            if (rc.numberingStyleIds[k] != link)
                continue;
            const model::ParFormat& format = rc.numberingStyles[static_cast<std::int32_t>(k)].parFormat;
            if (!model::IsParFormatAttrMixed(format, PA::List))
                if (const model::TAutoList* source = model::ListFromHandle(
                        static_cast<std::uint32_t>(model::GetParFormatAttr(format, PA::List))))
                    if (source != rc.doc.lists[i].get())
                        rc.doc.lists[i]->AssignLevels(*source);
            break;
        }
    }
}

// --- styles -----------------------------------------------------------------------------------

void DocxResolvedStyles::Prepare(model::TStyleList& styles, std::int32_t defaultFont) {
    // The list is kept by pointer and its results are cached by index. It must outlive this
    // object, and after a change to its styles Prepare has to run again.
    styles_ = &styles;
    count_ = styles.Count();
    same_ = false;
    known_.clear();
    // Gives the based-on index, or -1 for none, for one outside the list and for a style based on
    // itself, so the walks below need no checks of their own.
    const auto based = [&](std::int32_t i) {
        const std::int32_t up = styles[i].basedOn;
        return up >= 0 && up < count_ && up != i ? up : -1;
    };
    // 0 not known yet, 1 rooted, 2 on or below a loop, 3 on the walk under way.
    std::vector<std::uint8_t> state(static_cast<std::size_t>(count_), 0);
    std::vector<std::int32_t> walk;
    for (std::int32_t i = 0; i < count_; ++i) {
        // Only styles based on none get the default font; the others inherit it through them.
        // Passing kMixed as the default leaves the fonts alone.
        if (defaultFont != model::kMixed && styles[i].basedOn < 0 && styles[i].format[CS::Font] == model::kMixed)
            styles[i].format[CS::Font] = defaultFont;
        walk.clear();
        std::uint8_t result = 1;
        // Follows the chain until it ends or meets a style already seen, then gives every style of
        // the walk the same result, so each is walked once. With 0 based on 1, 1 on 2 and 2 on 1,
        // the walk marks 0, 1, 2 and meets 1 again: all three get 2.
        for (std::int32_t at = i; at >= 0; at = based(at)) {
            const std::uint8_t seen = state[static_cast<std::size_t>(at)];
            if (seen != 0) {
                // A 3 can only come from the present walk, as finished walks replace theirs, so
                // meeting one means the chain has closed on itself. Any other result is simply
                // passed down from the style met.
                result = seen == 3 ? 2 : seen;
                break;
            }
            state[static_cast<std::size_t>(at)] = 3;
            walk.push_back(at);
        }
        for (const std::int32_t at : walk)
            state[static_cast<std::size_t>(at)] = result;
    }
    rooted_.assign(static_cast<std::size_t>(count_), false);
    for (std::int32_t i = 0; i < count_; ++i)
        rooted_[static_cast<std::size_t>(i)] = state[static_cast<std::size_t>(i)] == 1;
}

// Makes Get return the same formats for every valid index, without looking at the styles. Indexes
// outside the list still give the empty result, and a later Prepare switches this off.
void DocxResolvedStyles::SetAll(const model::TStyleList& styles, const DocxResolvedStyle& formats) {
    styles_ = &styles;
    count_ = styles.Count();
    known_.clear();
    same_ = true;
    all_ = formats;
}

// Gives a style's formats with the gaps filled from the styles it is based on, worked out on first
// use. The reference is good until Prepare or SetAll clears the results. Clearing tab stops may
// still be in the paragraph format, since only RemoveClearTabs takes them out.
const DocxResolvedStyle& DocxResolvedStyles::Get(std::int32_t index) {
    static const DocxResolvedStyle kNone{};
    if (index < 0 || index >= count_)
        return kNone;
    if (same_)
        return all_;
    if (const auto found = known_.find(index); found != known_.end())
        return found->second;
    const model::TStyleList& styles = *styles_;
    // Parents first: a style on a chain that ends in a style based on none takes its based-on
    // style's result, as does a style on or below a loop whose based-on style comes before it
    // in the list; any other walks its chain, each style once.
    std::vector<std::int32_t> pending{index};
    while (!pending.empty()) {
        const std::int32_t at = pending.back();
        const model::TStyle& style = styles[at];
        const std::int32_t up = style.basedOn;
        // These two conditions also make the loop end. A rooted style leads through rooted ones to
        // a base, and a style at or below a loop goes only to smaller indexes, so no style can
        // wait for itself.
        const bool fromBase = up >= 0 && up < count_ && up != at && (rooted_[static_cast<std::size_t>(at)] || up < at);
        const auto base = fromBase ? known_.find(up) : known_.end();
        // The base is put on top and handled first, and this style comes up again afterwards. For
        // 5 based on 3 and 3 on none the stack goes 5, then 5 3, then 5 again, now with the result
        // of 3 known.
        if (fromBase && base == known_.end()) {
            pending.push_back(up);
            continue;
        }
        DocxResolvedStyle own{style.format, style.parFormat};
        // The base's result already holds everything from further up, so one fill is enough. The
        // style's own values were copied first and are not overwritten.
        if (fromBase) {
            model::FillMixedCharAttrs(own.chars, base->second.chars);
            FillParFormat(own.par, base->second.par);
        } else {
            std::vector<std::int32_t> chain;
            model::CollectBasedOnChain(styles, at, chain);
            for (const std::int32_t link : chain) {
                model::FillMixedCharAttrs(own.chars, styles[link].format);
                FillParFormat(own.par, styles[link].parFormat);
            }
        }
        known_.emplace(at, own);
        pending.pop_back();
    }
    return known_.find(index)->second;
}

// Keeps a pointer to ids, which must outlive the index and may only grow at the end. The table has
// a power of two slots, at least twice the ids: 5 ids need 10 and get 16.
void DocxIdIndex::Build(const std::vector<std::u16string>& ids) {
    ids_ = &ids;
    std::size_t size = 8;
    while (size < ids.size() * 2)
        size *= 2;
    slots_.assign(size, -1);
    count_ = 0;
    for (std::size_t i = 0; i < ids.size(); ++i)
        Insert(static_cast<std::int32_t>(i));
}

// The id has to be in the vector before its index is added here. The table doubles when it would
// become more than half full: with 8 slots the fifth different id brings it to 16. The free half
// keeps the searches short and makes sure they end.
void DocxIdIndex::Add(std::int32_t index) {
    if ((count_ + 1) * 2 > slots_.size()) {
        std::vector<std::int32_t> old(std::max<std::size_t>(slots_.size() * 2, 8), -1);
        old.swap(slots_);
        // The sort also brings the -1 of empty slots to the front, and the loop passes over them.
        count_ = 0;
        // In list order, so that the first of an id stays the one found.
        std::sort(old.begin(), old.end());
        for (const std::int32_t at : old)
            if (at >= 0)
                Insert(at);
    }
    Insert(index);
}

// Starts at the slot of the hash and steps on until it finds a free slot or the same id. The mask
// works as a remainder only because the size is a power of two.
void DocxIdIndex::Insert(std::int32_t index) {
    const std::vector<std::u16string>& ids = *ids_;
    const std::u16string& id = ids[static_cast<std::size_t>(index)];
    const std::size_t mask = slots_.size() - 1;
    // The first of an id wins.
    for (std::size_t at = std::hash<std::u16string_view>()(id) & mask;; at = (at + 1) & mask) {
        std::int32_t& slot = slots_[at];
        if (slot < 0) {
            slot = index;
            ++count_;
            return;
        }
        if (ids[static_cast<std::size_t>(slot)] == id)
            return;
    }
}

std::int32_t DocxIdIndex::Find(std::u16string_view id) const {
    if (slots_.empty())
        return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::u16string_view>()(id) & mask;; at = (at + 1) & mask) {
        const std::int32_t slot = slots_[at];
        // A free slot proves the id is absent: Insert would have used it, and single entries are
        // not removed. An index that was never built has no slots and is caught above.
        if (slot < 0)
            return -1;
        if ((*ids_)[static_cast<std::size_t>(slot)] == id)
            return slot;
    }
}

namespace {

// The index of the id; -1 for none and for an empty id.
std::int32_t IndexIn(const DocxIdIndex& indexes, const std::u16string& id) { return id.empty() ? -1 : indexes.Find(id); }

// A style's based-on and next styles as indexes; an id not read yet is kept until the end.
struct Links {
    // Differs from -1, which means that the style names no such link or that the id was not found
    // in the end.
    static constexpr std::int32_t kLater = -2;
    std::int32_t basedOn = -1, next = -1;
};
// A link whose id was unknown when its style was read. The style is an index into the links of its
// own kind, and next tells which of the two links is to be set.
struct LaterLink {
    std::int32_t style;
    bool next;
    std::u16string id;
};

// Reads the styles part a style at a time, as its reader hands them out: only the style being
// read sits in memory as a tree. What it gives is what reading the part as one tree gave: the
// document defaults are read before the first style wherever they stand, and a part nested too
// deeply to read is left out whole.
class StyleTableReader {
public:
    explicit StyleTableReader(DocxReadContext& rc)
        : rc_(rc), paragraphsBefore_(rc.doc.styleList->Count()), charactersBefore_(rc.open.characterStyles.Count()),
          numberingBefore_(rc.numberingStyles.Count()), languageBefore_(rc.doc.defaultLanguage),
          textLanguageBefore_(rc.doc.defaultCharFormat[CS::Language]),
          eastAsiaFontBefore_(rc.eastAsiaFont), eastAsiaKnownBefore_(rc.eastAsiaKnown),
          stylesTakenBefore_(rc.open.fileStylesTaken) {
        rc.styleIdIndexes.Build(rc.styleIds);
        characterIndexes.Build(rc.characterStyleIds);
    }

    // False when the part turned out to be nested too deeply: what it gave is taken back.
    bool Read() {
        const DocxPart& part = rc_.stylesPart;
        // Children the tree holds: all of them when the part's root is not the one streamed.
        if (const TXML* docDefaults = XmlFindChild(part.root, "w:docDefaults"); !IsEmptyXmlNode(docDefaults))
            ReadDefaults(docDefaults);
        for (int i = 0; i < part.root->Count(); ++i)
            ReadChild(part.root->Child(i), 0, 0);
        if (TXmlPullReader* stream = part.stream) {
            streaming_ = true;
            // Each child is given the bytes from the end of the one before to its own end. These
            // offsets are stored with the style, so that its element can be parsed again after it
            // has been released.
            std::size_t begin = stream->BytesRead();
            while (TXML* child = stream->Next()) {
                const std::size_t end = stream->BytesRead();
                if (child->Name == "w:docDefaults" && !defaultsRead_)
                    ReadDefaults(child);
                else
                    ReadChild(child, begin, end, stream->LastChildText());
                // The element is gone after this, so ReadChild must not keep a pointer to a
                // streamed child.
                stream->Release(child);
                begin = end;
            }
            // A failure shows only once the stream has ended, when styles have already been added;
            // that is why they have to be taken out again.
            if (stream->Failed() || stream->SourceFailed()) {
                TakeBack();
                return false;
            }
            Trim();
        }
        // A part without styles or defaults still has to set rc.defaultChar and rc.defaultPar,
        // which the empty node does with the built-in values.
        if (!defaultsRead_)
            ReadDefaults(EmptyXmlNode());
        return true;
    }

    std::vector<Links> paragraphLinks, characterLinks;
    std::vector<LaterLink> paragraphLater, characterLater;
    DocxIdIndex characterIndexes;

private:
    // The links of the style of that index, by the ids read so far, its own among them.
    static Links LinksOf(const TXML* e, const DocxIdIndex& indexes, std::int32_t index, std::vector<LaterLink>& later) {
        Links links;
        // Runs once for the based-on link and once for the next one. A name already indexed gives
        // its index. One that comes later in the part gives kLater and an entry in later, which
        // ReadDocxStyles settles at the end.
        for (const bool next : {false, true}) {
            std::u16string id = DocxWAttrW(XmlFindChild(e, next ? "w:next" : "w:basedOn"), "val");
            std::int32_t found = IndexIn(indexes, id);
            if (found < 0 && !id.empty()) {
                found = Links::kLater;
                later.push_back({index, next, std::move(id)});
            }
            (next ? links.next : links.basedOn) = found;
        }
        return links;
    }

    void ReadDefaults(const TXML* docDefaults) {
        defaultsRead_ = true;
        model::CharFormat defaults = model::AllMixedCharFormat();
        // Text is 10 points, 20 half points, unless the defaults give another size.
        defaults[CS::Size] = 20;
        ReadRunProps(rc_, defaults, XmlFindChild(XmlFindChild(docDefaults, "w:rPrDefault"), "w:rPr"));
        // The default language is the document's, as RTF's \deflang is: text without a language of
        // its own is in it, and a save writes it as the document's again.
        if (defaults[CS::Language] != model::kMixed)
            rc_.doc.defaultCharFormat[CS::Language] = defaults[CS::Language];
        model::FillMixedCharAttrs(defaults, rc_.doc.defaultCharFormat);
        rc_.defaultChar = defaults;
        rc_.defaultPar = model::AllMixedParFormat();
        ReadParagraphProps(rc_, rc_.defaultPar, XmlFindChild(XmlFindChild(docDefaults, "w:pPrDefault"), "w:pPr"), false);
        const TXML* language = XmlFindChild(docDefaults, "qlr:defLang");
        if (!IsEmptyXmlNode(language)) {
            std::int32_t id;
            rc_.doc.defaultLanguage = static_cast<std::uint16_t>(ParseDocxInt(language->Text, id) ? id : 0);
        }
    }

    // Before the first style: document defaults further on in the part are read first.
    void DefaultsBeforeStyles() {
        if (defaultsRead_)
            return;
        const DocxPart& part = rc_.stylesPart;
        std::unique_ptr<TXmlSource> source = streaming_ ? rc_.package.ReopenPart(part) : nullptr;
        // The first copy of the part is only searched as text, from where the main stream stands,
        // which is cheaper than parsing. The search uses it up, so the part is opened again for
        // the actual reading.
        if (!source || !Holds(*source, "w:docDefaults", part.stream->BytesRead())) {
            ReadDefaults(EmptyXmlNode());
            return;
        }
        std::unique_ptr<TXmlSource> again = rc_.package.ReopenPart(part);
        if (!again) {
            ReadDefaults(EmptyXmlNode());
            return;
        }
        const XmlReadSwitches switches(false, XmlContentNodes, XmlOdtMode);
        // A second reader goes ahead on its own source, so the main stream keeps its place.
        // Elements are released as they pass, and it stops at the first docDefaults.
        TXmlPullReader ahead(std::move(again), {"w:styles"});
        TXML* root = ahead.ReadHead();
        while (TXML* child = ahead.Next()) {
            const bool found = child->Name == "w:docDefaults";
            if (found)
                ReadDefaults(child);
            ahead.Release(child);
            if (found)
                break;
        }
        FreeXmlTree(root);
        // The name may have been found in some other place than a child of the root, in which case
        // the walk read no defaults and the built-in ones are used.
        if (!defaultsRead_)
            ReadDefaults(EmptyXmlNode());
    }

    // Whether the source's text holds what from the offset from on.
    static bool Holds(TXmlSource& source, std::string_view what, std::size_t from) {
        std::string window;
        std::size_t offset = 0;  // of window's first byte
        std::vector<char> piece(65536);
        while (const std::size_t n = source.Read(piece.data(), piece.size())) {
            window.append(piece.data(), n);
            // from counts from the start of the source and the window begins at offset, so the
            // difference is where the search may start. A window that ends before from is passed
            // over.
            if (from < offset + window.size() &&
                window.find(what, from > offset ? from - offset : 0) != std::string::npos)
                return true;
            // What could begin a match across the next piece stays.
            const std::size_t drop = window.size() >= what.size() ? window.size() - what.size() + 1 : 0;
            window.erase(0, drop);
            offset += drop;
        }
        return false;
    }

    // The lists made as the part was read give back the room they grew beyond their styles.
    void Trim() {
        rc_.styleSpots.shrink_to_fit();
        rc_.styleIds.shrink_to_fit();
        rc_.otherStyleIds.shrink_to_fit();
        rc_.keptStyleText.shrink_to_fit();
        paragraphLinks.shrink_to_fit();
    }

    void ReadChild(const TXML* e, std::size_t begin, std::size_t end, std::string_view text = {}) {
        // TakeFileStyle is asked only for real style elements; when it refuses one, nothing of
        // that style is noted.
        if (e->Name != "w:style" || !files::TakeFileStyle(rc_.open))
            return;
        const std::string type = DocxWAttr(e, "type");
        DocxStyleSpot spot;
        spot.begin = static_cast<std::uint32_t>(begin);
        spot.end = static_cast<std::uint32_t>(end);
        const std::int32_t at = static_cast<std::int32_t>(rc_.styleSpots.size());
        // An element of the tree stays alive with the part, so it is entered directly and needs no
        // text to be parsed from.
        if (end == begin)
            rc_.styleElements.emplace(at, e);
        model::TStyleList* list = nullptr;
        std::vector<std::u16string>* ids;
        if (type == "character") {
            list = &rc_.open.characterStyles;
            ids = &rc_.characterStyleIds;
            spot.kind = DocxStyleSpot::Character;
        } else if (type == "numbering") {
            list = &rc_.numberingStyles;
            ids = &rc_.numberingStyleIds;
            spot.kind = DocxStyleSpot::Numbering;
        } else if (type == "paragraph" || type.empty()) {
            // A style without a type counts as a paragraph style. Table and unknown types have no
            // model style: only the id and the place of the element are noted.
            list = rc_.doc.styleList;
            ids = &rc_.styleIds;
            spot.kind = DocxStyleSpot::Paragraph;
        } else {
            ids = &rc_.otherStyleIds;
            // The first table style marked as default is kept, and later ones do not replace it.
            if (rc_.defaultTableSpot < 0 && type == "table" && DocxAttrSwitchOn(e, "w:default"))
                rc_.defaultTableSpot = at;
        }
        // The index is taken before the id is added, so both ways below have to push exactly one
        // id for it to be right.
        spot.index = static_cast<std::int32_t>(ids->size());
        if (!list && end > begin) {
            // Kept apart: the part's text is not held once read.
            spot.kept = true;
            spot.begin = static_cast<std::uint32_t>(rc_.keptStyleText.size());
            rc_.keptStyleText += text;
            spot.end = static_cast<std::uint32_t>(rc_.keptStyleText.size());
        }
        rc_.styleSpots.push_back(spot);
        if (!list) {
            ids->push_back(DocxWAttrW(e, "styleId"));
            return;
        }
        // The defaults must be read before readingStyle is set, as their switches are plain values
        // and would otherwise be stored as kToggleOpposite.
        DefaultsBeforeStyles();
        rc_.readingStyle = true;
        auto style = std::make_unique<model::TStyle>(list);
        const std::u16string name = DocxWAttrW(XmlFindChild(e, "w:name"), "val");
        style->baseName = style->displayName = name;
        style->format = model::AllMixedCharFormat();
        style->parFormat = model::AllMixedParFormat();
        ReadParagraphProps(rc_, style->parFormat, XmlFindChild(e, "w:pPr"), false);
        ReadRunProps(rc_, style->format, XmlFindChild(e, "w:rPr"));
        const TXML* hotKey = XmlFindChild(e, "qlr:hotKey");
        if (!IsEmptyXmlNode(hotKey)) {
            std::int32_t key;
            style->hotKey = ParseDocxInt(hotKey->Text, key) ? key : 0;
        }
        // The id is added before the links are read, so a style that names itself is found at once
        // and not put off until the end.
        ids->push_back(DocxWAttrW(e, "styleId"));
        const auto index = static_cast<std::int32_t>(ids->size() - 1);
        if (list == rc_.doc.styleList) {
            rc_.styleIdIndexes.Add(index);
            // Keeping this equal to the number of ids lets StyleIndexOfId use the index for the
            // pStyle of the next style already.
            rc_.styleIdsIndexed = ids->size();
            paragraphLinks.push_back(LinksOf(e, rc_.styleIdIndexes, index, paragraphLater));
        } else if (list == &rc_.open.characterStyles) {
            characterIndexes.Add(index);
            characterLinks.push_back(LinksOf(e, characterIndexes, index, characterLater));
        }
        list->Add(std::move(style));
        rc_.readingStyle = false;
    }

    // As if the part had not been there.
    void TakeBack() {
        // Only what this reader added is removed from the style lists; the id lists and spots
        // start again empty. The index is built anew because its slots would still point at the
        // removed ids.
        TruncateList(*rc_.doc.styleList, paragraphsBefore_);
        TruncateList(rc_.open.characterStyles, charactersBefore_);
        TruncateList(rc_.numberingStyles, numberingBefore_);
        rc_.styleIds.clear();
        rc_.characterStyleIds.clear();
        rc_.numberingStyleIds.clear();
        rc_.otherStyleIds.clear();
        rc_.styleSpots.clear();
        rc_.keptStyleText.clear();
        rc_.styleSpotsByIdHash.clear();
        rc_.styleSpotsIndexed = 0;
        rc_.styleElements.clear();
        rc_.defaultTableSpot = -1;
        paragraphLinks.clear();
        characterLinks.clear();
        paragraphLater.clear();
        characterLater.clear();
        rc_.styleIdIndexes.Build(rc_.styleIds);
        rc_.styleIdsIndexed = 0;
        rc_.doc.defaultLanguage = languageBefore_;
        rc_.doc.defaultCharFormat[CS::Language] = textLanguageBefore_;
        rc_.eastAsiaFont = eastAsiaFontBefore_;
        rc_.eastAsiaKnown = eastAsiaKnownBefore_;
        rc_.readingStyle = false;
        rc_.open.fileStylesTaken = stylesTakenBefore_;
        // Comes last, as it fills the defaults from the document's language and font settings,
        // which have just been restored.
        ReadDefaults(EmptyXmlNode());
    }

    static void TruncateList(model::TStyleList& list, std::int32_t count) {
        if (count == 0)
            list.AssignFrom(model::TStyleList());
        // Styles are deleted from the end, so the indexes of those that stay do not move.
        while (list.Count() > count)
            list.DeleteStyle(list.Count() - 1);
    }

    DocxReadContext& rc_;
    bool defaultsRead_ = false;
    bool streaming_ = false;  // the children come from the part's stream
    // The sizes of the style lists and, below them, the settings from before the part was read;
    // only TakeBack uses them.
    const std::int32_t paragraphsBefore_, charactersBefore_, numberingBefore_;
    const std::uint16_t languageBefore_;
    const std::int32_t textLanguageBefore_;
    const std::u16string eastAsiaFontBefore_;
    const bool eastAsiaKnownBefore_;
    const std::int32_t stylesTakenBefore_;
};

}  // namespace

// Reads all styles and then settles in turn what needs the whole list: links, built-in names, the
// style graph, the resolved formats and the lists named through styles. Theme, font table and
// numbering should be read before, as run and paragraph properties look things up in them.
void ReadDocxStyles(DocxReadContext& rc) {
    const std::u16string path = DocxPackage::FindPathByContentType(rc.contentTypes, "wordprocessingml.styles+xml");
    rc.stylesPart = rc.package.LoadPart(path, false, {"w:styles"}, true);
    StyleTableReader reader(rc);
    // The reader runs even when there is no styles part, because it also sets the defaults. A note
    // is made only if the package names such a part and it could not be used.
    if ((!reader.Read() || rc.stylesPart.Missing()) && !path.empty())
        files::NoteStylesLeftOut(rc.open);
    model::TStyleList& paragraphs = *rc.doc.styleList;
    // Links to styles further on in the part, now that every id is known.
    rc.styleIdsIndexed = rc.styleIds.size();
    for (const LaterLink& link : reader.paragraphLater) {
        Links& links = reader.paragraphLinks[static_cast<std::size_t>(link.style)];
        (link.next ? links.next : links.basedOn) = IndexIn(rc.styleIdIndexes, link.id);
    }
    // For character styles only the based-on link is used further down, so their next links are
    // not looked up.
    for (const LaterLink& link : reader.characterLater)
        if (!link.next)
            reader.characterLinks[static_cast<std::size_t>(link.style)].basedOn = IndexIn(reader.characterIndexes, link.id);
    // pStyle values read in the styles named styles by the ids read so far; each style's own
    // index is set here.
    for (std::int32_t i = 0; i < paragraphs.Count(); ++i) {
        model::TStyle& style = paragraphs[i];
        const Links& links = reader.paragraphLinks[static_cast<std::size_t>(i)];
        style.basedOn = links.basedOn;
        // A style that names no following style, or one that does not exist, is followed by
        // itself.
        style.next = links.next >= 0 ? links.next : i;
        model::SetParFormatAttr(style.parFormat, PA::Style, i);
    }
    for (std::int32_t i = 0; i < rc.open.characterStyles.Count(); ++i)
        rc.open.characterStyles[i].basedOn = reader.characterLinks[static_cast<std::size_t>(i)].basedOn;
    // The links are done with.
    std::vector<Links>().swap(reader.paragraphLinks);
    std::vector<Links>().swap(reader.characterLinks);
    // Built-in styles are known by their names ("heading 1"), whatever their ids.
    if (model::StyleManager)
        model::StyleManager->ResolveBuiltInIds(paragraphs);
    else
        model::ResolveBuiltInStyleIds(paragraphs);
    // This must come before Prepare, which notes how many styles there are and which of them lie
    // on loops.
    files::NormalizeStyleGraph(rc.open);
    // The font of the document defaults goes to the paragraph styles based on none and reaches the
    // others through them.
    const std::int32_t defaultFont = rc.defaultChar[CS::Font];
    rc.resolvedStyles.Prepare(paragraphs, defaultFont);
    // Character styles only give what they set; the run's paragraph supplies the rest.
    rc.resolvedCharacterStyles.Prepare(rc.open.characterStyles, model::kMixed);
    LinkNumberingStyles(rc);
}

}  // namespace formats
