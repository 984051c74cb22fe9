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

std::int32_t SwitchValue(const DocxReadContext& rc, const TXML* element) {
    if (!DocxSwitchOn(element))
        return 0;
    return rc.readingStyle ? files::kToggleOpposite : 1;
}

std::int32_t ParSwitchValue(const DocxReadContext& rc, const TXML* element) {
    return files::MapToggleValue(SwitchValue(rc, element));
}

std::uint32_t ShadingColor(const TXML* shd) {
    return DocxColor(DocxWAttrW(shd, DocxWVal(shd) == "solid" ? "color" : "fill"));
}

bool HasWAttr(const TXML* element, std::string_view name) {
    return !DocxWAttrW(element, name).empty();
}

model::TAutoList* FindDocumentList(DocxReadContext& rc, std::int32_t numId) {
    for (auto& list : rc.doc.lists)
        if (list->listId == numId)
            return list.get();
    return nullptr;
}

// A stop that removes the inherited stop at its position; gone once the formats are merged.
constexpr std::int32_t kClearTab = 5;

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
        const std::string leader = DocxWAttr(tab, "leader");
        const std::int32_t lead = leader == "dot" || leader == "middleDot" ? model::tlDots
                                  : leader == "hyphen"                     ? model::tlHyphens
                                  : leader == "underscore" || leader == "heavy" ? model::tlUnderline
                                                                                : model::tlNone;
        model::AddTabStop(table, model::PackTabStop(position, alignment, lead));
    }
    if (table.Count() == 0)
        return;
    model::SortTabStops(table);
    model::SetParFormatAttr(format, PA::Tabs, model::InternTabTable(table));
}

std::int32_t ClampTwips(std::int32_t value) { return std::clamp(value, -31680, 31680); }

}  // namespace

void RemoveClearTabs(model::ParFormat& format) {
    if (model::IsParFormatAttrMixed(format, PA::Tabs))
        return;
    const model::TTabTable* table = model::TabManager().GetTabTable(model::GetParFormatAttr(format, PA::Tabs));
    if (!table)
        return;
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

void FillParFormat(model::ParFormat& dest, const model::ParFormat& source) {
    const bool bothTabs = !model::IsParFormatAttrMixed(dest, PA::Tabs) && !model::IsParFormatAttrMixed(source, PA::Tabs);
    if (bothTabs) {
        const model::TTabTable* own = model::TabManager().GetTabTable(model::GetParFormatAttr(dest, PA::Tabs));
        const model::TTabTable* other = model::TabManager().GetTabTable(model::GetParFormatAttr(source, PA::Tabs));
        if (own && other) {
            model::TTabTable united;
            for (int i = 0; i < own->Count(); ++i)
                model::AddTabStop(united, own->Stop(i));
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

void ReadBorder(const TXML* element, model::Border& border) {
    std::int32_t style;
    if (FindDocxCode(kDocxBorderStyles, DocxWVal(element), style))
        border.style = style;
    const std::int32_t size = DocxWInt(element, "sz", 4);
    border.width = std::clamp(size, 0, 4000) * 20 / 8;
    border.color = DocxColor(DocxWAttrW(element, "color"));
    border.spacing = std::clamp(DocxWInt(element, "space", 0), 0, 1000) * 20;
}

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

std::int32_t StyleIndexOfId(const DocxReadContext& rc, std::u16string_view id) {
    // The index is made once the style table is read; pStyle values inside the table itself
    // are fixed up afterwards.
    if (rc.styleIdsIndexed == rc.styleIds.size() && rc.styleIdsIndexed > 0) {
        const auto found = rc.styleIdIndexes.find(std::u16string(id));
        return found != rc.styleIdIndexes.end() ? found->second : -1;
    }
    for (std::size_t i = 0; i < rc.styleIds.size(); ++i)
        if (rc.styleIds[i] == id)
            return static_cast<std::int32_t>(i);
    return -1;
}

void ReadParagraphProps(DocxReadContext& rc, model::ParFormat& f, const TXML* pPr, bool mergeListLevel) {
    for (int i = 0; i < pPr->Count(); ++i) {
        const TXML* e = pPr->Child(i);
        switch (DocxName(e->Name)) {
        case DocxEl::ind: {
            std::int32_t v;
            if (ParseDocxInt(DocxWAttrW(e, "left"), v)) model::SetParFormatAttr(f, PA::LeftIndent, ClampTwips(v));
            if (ParseDocxInt(DocxWAttrW(e, "right"), v)) model::SetParFormatAttr(f, PA::RightIndent, ClampTwips(v));
            if (ParseDocxInt(DocxWAttrW(e, "firstLine"), v)) model::SetParFormatAttr(f, PA::FirstIndent, ClampTwips(v));
            if (ParseDocxInt(DocxWAttrW(e, "hanging"), v)) model::SetParFormatAttr(f, PA::FirstIndent, ClampTwips(-v));
            break;
        }
        case DocxEl::spacing: {
            std::int32_t v;
            if (DocxAttrSwitchOn(e, "w:beforeAutospacing")) model::SetParFormatAttr(f, PA::SpaceBefore, -20);
            else if (ParseDocxInt(DocxWAttrW(e, "before"), v)) model::SetParFormatAttr(f, PA::SpaceBefore, std::clamp(v, 0, 31680));
            if (DocxAttrSwitchOn(e, "w:afterAutospacing")) model::SetParFormatAttr(f, PA::SpaceAfter, -20);
            else if (ParseDocxInt(DocxWAttrW(e, "after"), v)) model::SetParFormatAttr(f, PA::SpaceAfter, std::clamp(v, 0, 31680));
            if (ParseDocxInt(DocxWAttrW(e, "line"), v)) {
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
            model::SetParFormatAttr(f, PA::Style, std::max(StyleIndexOfId(rc, DocxWAttrW(e, "val")), 0));
            break;
        case DocxEl::numPr: {
            const TXML* numId = XmlFindChild(e, "w:numId");
            const TXML* ilvl = XmlFindChild(e, "w:ilvl");
            const std::int32_t level = std::clamp(DocxWInt(ilvl, "val", 0), 0, 8);
            if (IsEmptyXmlNode(numId)) {
                if (rc.readingStyle) {
                    model::SetParFormatAttr(f, PA::List, model::kMixed);
                    model::SetParFormatAttr(f, PA::ListLevel, level);
                } else if (!IsEmptyXmlNode(ilvl)) {
                    model::SetParFormatAttr(f, PA::ListLevel, level);
                }
                break;
            }
            model::TAutoList* list = FindDocumentList(rc, DocxWInt(numId, "val", 0));
            model::SetParFormatAttr(f, PA::List, list ? static_cast<std::int32_t>(list->Handle()) : 0);
            model::SetParFormatAttr(f, PA::ListLevel, level);
            break;
        }
        case DocxEl::tabs: ReadTabs(e, f); break;
        case DocxEl::pBdr: {
            model::BorderSet set;
            model::InitBorderSet(set);
            const std::pair<const char*, model::Border*> sides[] = {
                {"w:left", &set.left}, {"w:top", &set.top}, {"w:right", &set.right}, {"w:bottom", &set.bottom},
                {"w:between", &set.between}, {"w:start", &set.left}, {"w:end", &set.right}};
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
            if (!rc.ownPPr)
                break;
            const std::string kind = DocxWAttr(e, "dropCap");
            rc.dropCap.kind = kind == "drop" ? 1 : kind == "margin" ? 2 : 0;
            if (rc.dropCap.kind) {
                rc.dropCap.lines = std::clamp(DocxWInt(e, "lines", 3), 1, 10);
                rc.dropCap.distance = std::clamp(DocxWInt(e, "hSpace", 0), 0, 31680);
            }
            break;
        }
        default:
            if (e->Name == "w15:collapsed" && rc.ownPPr && !rc.doc.Switch(DocxFlag::NoPageBreaks) &&
                !rc.doc.Switch(DocxFlag::NoSections)) {
                model::SetParFormatAttr(f, PA::Collapsed, 1);
                rc.doc.SetSwitch(DocxFlag::Collapsed, true);
            }
            break;
        }
    }
    if (!mergeListLevel || model::IsParFormatAttrMixed(f, PA::List) || model::IsParFormatAttrMixed(f, PA::ListLevel))
        return;
    if (const model::TAutoList* list = model::ListFromHandle(static_cast<std::uint32_t>(model::GetParFormatAttr(f, PA::List))))
        FillParFormat(f, list->Level(std::clamp<int>(model::GetParFormatAttr(f, PA::ListLevel), 0, 8)).parFormat);
}

void ReadRunProps(DocxReadContext& rc, model::CharFormat& cf, const TXML* rPr) {
    for (int i = 0; i < rPr->Count(); ++i) {
        const TXML* e = rPr->Child(i);
        std::int32_t v;
        switch (DocxName(e->Name)) {
        case DocxEl::rFonts: {
            const std::u16string ascii = DocxWAttrW(e, "ascii");
            if (!ascii.empty() && model::FontManager)
                cf[CS::Font] = DocxDocFont(rc, ascii);
            const std::u16string eastAsia = DocxWAttrW(e, "eastAsia");
            if (!eastAsia.empty() && !rc.eastAsiaKnown) {
                rc.eastAsiaFont = eastAsia;
                rc.eastAsiaKnown = true;
            }
            const std::string theme = DocxWAttr(e, "asciiTheme");
            const std::u16string themed = theme == "minorHAnsi" ? rc.minorFont : theme == "majorHAnsi" ? rc.majorFont : u"";
            if (!themed.empty() && model::FontManager)
                cf[CS::Font] = DocxDocFont(rc, themed);
            if (DocxWAttr(e, "hint") == "eastAsia" && rc.eastAsiaKnown && model::FontManager)
                cf[CS::Font] = DocxDocFont(rc, rc.eastAsiaFont);
            break;
        }
        case DocxEl::sz:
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
            if (HasWAttr(e, "color"))
                cf[CS::UnderlineColor] = static_cast<std::int32_t>(DocxColor(DocxWAttrW(e, "color")));
            break;
        case DocxEl::rStyle: {
            const std::u16string id = DocxWAttrW(e, "val");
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
            if (!FindDocxCode(kDocxHighlights, DocxWVal(e), v))
                v = static_cast<std::int32_t>(model::kAutoColor);
            cf[CS::BackColor] = v;
            break;
        case DocxEl::shd: cf[CS::BackColor] = static_cast<std::int32_t>(ShadingColor(e)); break;
        case DocxEl::vertAlign: {
            const std::string a = DocxWVal(e);
            cf[CS::VertAlign] = a == "superscript" ? 1 : a == "subscript" ? 2 : 0;
            break;
        }
        case DocxEl::w:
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
            if (rc.doc.SectionCount() >= 2) {
                const std::string v = DocxWVal(e);
                rc.doc.Section(rc.doc.SectionCount() - 2)->format.breakKind =
                    v == "continuous" ? 0 : v == "evenPage" ? 2 : v == "oddPage" ? 3 : 1;
            }
            break;
        case DocxEl::titlePg: page.firstPage = DocxSwitchOn(e) ? 1 : 0; break;
        case DocxEl::noEndnote: page.noEndnotesHere = DocxSwitchOn(e) ? 1 : 0; break;
        case DocxEl::pgNumType: {
            section.pageNumberStart = DocxWInt(e, "start", -1);
            const std::string fmt = DocxWAttr(e, "fmt");
            section.pageNumberFormat = fmt == "lowerLetter" ? 1 : fmt == "upperLetter" ? 2 : fmt == "lowerRoman" ? 3
                                       : fmt == "upperRoman" ? 4 : 0;
            break;
        }
        case DocxEl::lnNumType: {
            const std::int32_t countBy = DocxWInt(e, "countBy", 0);
            page.lineNumberInterval = countBy >= 0 && countBy <= 100 ? countBy : 0;
            const std::int32_t distance = DocxWInt(e, "distance", 0);
            page.lineNumberDistance = distance >= 0 && distance <= 31680 ? distance : 0;
            const std::string restart = DocxWAttr(e, "restart");
            page.lineNumberRestart = restart == "newSection" ? 1 : restart == "continuous" ? 2 : 0;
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
void ReadTablePropsOf(DocxReadContext& rc, const TXML* tblPr, model::TableRowRecord& row, bool followStyle) {
    const TXML* style = XmlFindChild(tblPr, "w:tblStyle");
    if (followStyle && !IsEmptyXmlNode(style))
        ApplyTableStyle(rc, DocxWAttrW(style, "val"), row);
    const TXML* borders = XmlFindChild(tblPr, "w:tblBorders");
    const char* const sides[6] = {"w:left", "w:top", "w:right", "w:bottom", "w:insideH", "w:insideV"};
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
        if (ReadWidth(XmlFindChild(margins, marginNames[k]), value))
            row.margins[k] = std::max(value, 0);
    }
    const TXML* position = XmlFindChild(tblPr, "w:tblpPr");
    std::string jc = DocxWVal(XmlFindChild(tblPr, "w:jc"));
    if (!IsEmptyXmlNode(position) && HasWAttr(position, "tblpXSpec"))
        jc = DocxWAttr(position, "tblpXSpec");
    if (jc == "center") row.alignment = 1;
    else if (jc == "right" || jc == "end") row.alignment = 2;
    else if (jc == "left" || jc == "start") row.alignment = 0;
    std::int32_t indent;
    if (row.alignment == 0 && ReadWidth(XmlFindChild(tblPr, "w:tblInd"), indent))
        row.left = indent;
    const TXML* width = XmlFindChild(tblPr, "w:tblW");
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
const TXML* FindStyleElement(const DocxReadContext& rc, std::u16string_view id) {
    const TXML* root = rc.stylesPart.root;
    for (int i = 0; root && i < root->Count(); ++i) {
        const TXML* style = root->Child(i);
        if (style->Name == "w:style" && DocxWAttrW(style, "styleId") == id)
            return style;
    }
    return nullptr;
}
}  // namespace

void ApplyTableStyle(DocxReadContext& rc, std::u16string_view styleId, model::TableRowRecord& row) {
    // The chain is followed base first; each style of it is applied once, so a loop ends.
    std::vector<const TXML*> chain;
    for (const TXML* style = FindStyleElement(rc, styleId); style && chain.size() < 64;) {
        if (std::find(chain.begin(), chain.end(), style) != chain.end())
            break;
        chain.push_back(style);
        const TXML* basedOn = XmlFindChild(style, "w:basedOn");
        style = IsEmptyXmlNode(basedOn) ? nullptr : FindStyleElement(rc, DocxWAttrW(basedOn, "val"));
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TXML* style = *it;
        // A style names its base through basedOn; a tblStyle inside a style is not followed.
        ReadTablePropsOf(rc, XmlFindChild(style, "w:tblPr"), row, false);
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
            for (const auto& [side, index] : sides) {
                const TXML* b = XmlFindChild(e, side);
                if (!IsEmptyXmlNode(b))
                    ReadBorder(b, cell.borders[index]);
            }
        } else if (name == "w:shd") {
            cell.shading = ShadingColor(e);
        } else if (name == "w:gridSpan") {
            std::int32_t span;
            if (ParseDocxInt(DocxWAttrW(e, "val"), span))
                gridSpan = span;
        }
    }
}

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

std::vector<const TXML*> CollectConditionalStyles(DocxReadContext& rc) {
    std::vector<const TXML*> list;
    if (rc.table.depth == 0 || rc.table.styles.empty())
        return list;
    static const char* const kTypes[12] = {"firstRow", "lastRow", "firstCol", "lastCol", "band1Vert", "band2Vert",
                                           "band1Horz", "band2Horz", "neCell", "nwCell", "seCell", "swCell"};
    const std::string& cnf = rc.table.cnf;
    for (const TXML* style : rc.table.styles) {
        for (int i = 0; i < style->Count(); ++i) {
            const TXML* part = style->Child(i);
            if (part->Name != "w:tblStylePr")
                continue;
            const std::string type = DocxWAttr(part, "type");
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

void ReadDocxTheme(DocxReadContext& rc) {
    const DocxPart part = rc.package.FindPartByContentType(rc.contentTypes, "theme+xml", false);
    const TXML* elements = XmlFindChild(part.root, "a:themeElements");
    ReadDrawingTheme(elements, rc.theme);
    const TXML* scheme = XmlFindChild(elements, "a:fontScheme");
    rc.minorFont = DocxAttrW(XmlFindChild(XmlFindChild(scheme, "a:minorFont"), "a:latin"), "typeface");
    rc.majorFont = DocxAttrW(XmlFindChild(XmlFindChild(scheme, "a:majorFont"), "a:latin"), "typeface");
}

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
        if ((kind | pitchBits) != 0)
            rc.fontKinds.emplace_back(name, static_cast<std::uint8_t>(kind | pitchBits));
    }
}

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
    const std::u16string offset = zone.substr(1, 2) + zone.substr(4, 2);
    for (const char16_t c : offset)
        if (c < u'0' || c > u'9')
            return 0;
    const int hours = (offset[0] - u'0') * 10 + (offset[1] - u'0');
    const int minutes = (offset[2] - u'0') * 10 + (offset[3] - u'0');
    if (hours > 14 || minutes > 59)
        return 0;
    const double shift = EncodeTime(hours, minutes, 0, 0);
    return UniversalToLocal(zone[0] == u'+' ? value - shift : value + shift);
}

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
            for (int k = 0; k < rc.numberingRoot->Count(); ++k) {
                const TXML* bullet = rc.numberingRoot->Child(k);
                if (bullet->Name != "w:numPicBullet" || DocxWAttrW(bullet, "numPicBulletId") != id)
                    continue;
                // The picture is related from the numbering part; files of ours written before
                // relate it from the document part as well, and some files only from there.
                const TXML* picture = XmlFindChild(bullet, "w:pict");
                model::TShape* shape = ReadVmlPicture(rc, picture);
                if (!shape && rc.current.path != rc.mainPart.path) {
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

void ReadNumbering(DocxReadContext& rc) {
    const DocxPart part = rc.package.FindPartByContentType(rc.contentTypes, "wordprocessingml.numbering+xml", false);
    rc.numberingRoot = part.root;
    if (part.Missing())
        return;
    // The lists are read before the main part: their pictures are found through the numbering
    // part's own relationships.
    const DocxPart before = rc.current;
    rc.current = part;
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
                model::TListLevel& level = list->levels[std::clamp(DocxWInt(over, "ilvl", 0), 0, 8)];
                level.start = std::clamp(DocxWInt(start, "val", level.start), 0, 32767);
            }
        }
        rc.listStyleLinks.push_back(link);
        rc.doc.lists.push_back(std::move(list));
    }
}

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

namespace {

// Style ids to indexes, the first style of an id winning.
std::unordered_map<std::u16string, std::int32_t> IdIndexes(const std::vector<std::u16string>& ids) {
    std::unordered_map<std::u16string, std::int32_t> indexes;
    indexes.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        indexes.emplace(ids[i], static_cast<std::int32_t>(i));
    return indexes;
}

std::int32_t IndexIn(const std::unordered_map<std::u16string, std::int32_t>& indexes, const std::u16string& id) {
    if (id.empty())
        return -1;
    const auto found = indexes.find(id);
    return found != indexes.end() ? found->second : -1;
}

// Resolved formats along the based-on chain of a list whose links are indexes: each style
// after its based-on style, from that style's resolved formats.
void ResolveFormats(model::TStyleList& styles, std::int32_t defaultFont) {
    std::vector<bool> resolved(static_cast<std::size_t>(styles.Count()), false);
    for (const std::int32_t i : files::BasedOnOrder(styles)) {
        model::TStyle& style = styles[i];
        if (defaultFont != model::kMixed && style.basedOn < 0 && style.format[CS::Font] == model::kMixed)
            style.format[CS::Font] = defaultFont;
        style.work.resolvedChar = style.format;
        style.work.resolvedPar = style.parFormat;
        const std::int32_t up = style.basedOn;
        if (up >= 0 && up < styles.Count() && resolved[static_cast<std::size_t>(up)]) {
            model::FillMixedCharAttrs(style.work.resolvedChar, styles[up].work.resolvedChar);
            FillParFormat(style.work.resolvedPar, styles[up].work.resolvedPar);
        } else {
            // On or below a loop: the chain is walked, each style once.
            std::vector<std::int32_t> chain;
            model::CollectBasedOnChain(styles, i, chain);
            for (const std::int32_t at : chain) {
                model::FillMixedCharAttrs(style.work.resolvedChar, styles[at].format);
                FillParFormat(style.work.resolvedPar, styles[at].parFormat);
            }
        }
        resolved[static_cast<std::size_t>(i)] = true;
    }
}

}  // namespace

void ReadDocxStyles(DocxReadContext& rc) {
    rc.stylesPart = rc.package.FindPartByContentType(rc.contentTypes, "wordprocessingml.styles+xml", false);
    if (rc.stylesPart.Missing() &&
        !DocxPackage::FindPathByContentType(rc.contentTypes, "wordprocessingml.styles+xml").empty())
        files::NoteStylesLeftOut(rc.open);
    const TXML* root = rc.stylesPart.root;
    model::CharFormat defaults = model::AllMixedCharFormat();
    defaults[CS::Size] = 20;
    const TXML* docDefaults = XmlFindChild(root, "w:docDefaults");
    ReadRunProps(rc, defaults, XmlFindChild(XmlFindChild(docDefaults, "w:rPrDefault"), "w:rPr"));
    model::FillMixedCharAttrs(defaults, rc.doc.defaultCharFormat);
    rc.defaultChar = defaults;
    rc.defaultPar = model::AllMixedParFormat();
    ReadParagraphProps(rc, rc.defaultPar, XmlFindChild(XmlFindChild(docDefaults, "w:pPrDefault"), "w:pPr"), false);
    const TXML* language = XmlFindChild(docDefaults, "qlr:defLang");
    if (!IsEmptyXmlNode(language)) {
        std::int32_t id;
        rc.doc.defaultLanguage = static_cast<std::uint16_t>(ParseDocxInt(language->Text, id) ? id : 0);
    }

    struct Links {
        std::u16string basedOn, next;
    };
    std::vector<Links> paragraphLinks, characterLinks;
    model::TStyleList& paragraphs = *rc.doc.styleList;
    rc.readingStyle = true;
    for (int i = 0; i < root->Count(); ++i) {
        const TXML* e = root->Child(i);
        if (e->Name != "w:style")
            continue;
        const std::string type = DocxWAttr(e, "type");
        model::TStyleList* list;
        std::vector<std::u16string>* ids;
        if (type == "character") {
            list = &rc.open.characterStyles;
            ids = &rc.characterStyleIds;
        } else if (type == "numbering") {
            list = &rc.numberingStyles;
            ids = &rc.numberingStyleIds;
        } else if (type == "paragraph" || type.empty()) {
            list = &paragraphs;
            ids = &rc.styleIds;
        } else {
            continue;
        }
        auto style = std::make_unique<model::TStyle>(list);
        const std::u16string name = DocxWAttrW(XmlFindChild(e, "w:name"), "val");
        style->baseName = style->displayName = name;
        style->format = model::AllMixedCharFormat();
        style->parFormat = model::AllMixedParFormat();
        ReadParagraphProps(rc, style->parFormat, XmlFindChild(e, "w:pPr"), false);
        ReadRunProps(rc, style->format, XmlFindChild(e, "w:rPr"));
        const TXML* hotKey = XmlFindChild(e, "qlr:hotKey");
        if (!IsEmptyXmlNode(hotKey)) {
            std::int32_t key;
            style->hotKey = ParseDocxInt(hotKey->Text, key) ? key : 0;
        }
        const Links links{DocxWAttrW(XmlFindChild(e, "w:basedOn"), "val"), DocxWAttrW(XmlFindChild(e, "w:next"), "val")};
        ids->push_back(DocxWAttrW(e, "styleId"));
        if (list == &paragraphs)
            paragraphLinks.push_back(links);
        else if (list == &rc.open.characterStyles)
            characterLinks.push_back(links);
        list->Add(std::move(style));
    }
    rc.readingStyle = false;
    // Styles name others by id; the pStyle values read above named styles not yet read, so the
    // paragraph formats of styles are fixed up below as well.
    rc.styleIdIndexes = IdIndexes(rc.styleIds);
    rc.styleIdsIndexed = rc.styleIds.size();
    for (std::int32_t i = 0; i < paragraphs.Count(); ++i) {
        model::TStyle& style = paragraphs[i];
        style.basedOn = IndexIn(rc.styleIdIndexes, paragraphLinks[static_cast<std::size_t>(i)].basedOn);
        const std::int32_t next = IndexIn(rc.styleIdIndexes, paragraphLinks[static_cast<std::size_t>(i)].next);
        style.next = next >= 0 ? next : i;
        model::SetParFormatAttr(style.parFormat, PA::Style, i);
    }
    const auto characterIndexes = IdIndexes(rc.characterStyleIds);
    for (std::int32_t i = 0; i < rc.open.characterStyles.Count(); ++i)
        rc.open.characterStyles[i].basedOn = IndexIn(characterIndexes, characterLinks[static_cast<std::size_t>(i)].basedOn);
    // Built-in styles are known by their names ("heading 1"), whatever their ids.
    if (model::StyleManager)
        model::StyleManager->ResolveBuiltInIds(paragraphs);
    else
        model::ResolveBuiltInStyleIds(paragraphs);
    files::NormalizeStyleGraph(rc.open);
    const std::int32_t defaultFont = rc.defaultChar[CS::Font];
    ResolveFormats(paragraphs, defaultFont);
    // Character styles only give what they set; the run's paragraph supplies the rest.
    ResolveFormats(rc.open.characterStyles, model::kMixed);
    LinkNumberingStyles(rc);
}

}  // namespace formats
