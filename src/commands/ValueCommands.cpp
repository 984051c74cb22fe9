// The commands that carry a value: the zoom of the command-target document and the character
// attributes typed or picked in the toolbars' boxes.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "commands/CommandInternal.h"
#include "commands/CommandPorts.h"
#include "commands/FormatCommands.h"
#include "docwindow/DocForm.h"
#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/Formatting.h"
#include "editing/sections/PageSettings.h"
#include "editing/Paste.h"
#include "editing/Typing.h"
#include "framework/Utf8.h"
#include "layout/ViewArrange.h"
#include "model/CompoundFragment.h"
#include "model/DocView.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Styles.h"
#include "model/CursorFormat.h"
#include "editing/styles/StyleListOperation.h"
#include "editing/styles/StyleOperations.h"
#include "editing/fields/TableOfContents.h"

namespace commands {

namespace {

using model::CharFormat;
using model::kMixed;
using model::TDoc;
namespace CharSlot = model::CharSlot;

constexpr int kValueCommandsMinimumZoom = 10;
constexpr int kValueCommandsMaximumZoom = 500;

void RelayoutWindow(TDoc& document) {
    if (docwindow::TDocForm* form = docwindow::DocFormOf(document))
        docwindow::RefreshDocFormLayout(form);
}

void Zoom(TDoc& document, const ZoomValue& value) {
    const int oldMode = document.pageLayoutMode;
    const int oldZoom = document.Zoom();
    if (value.fitMode != 0 && value.fitMode <= 4) {
        document.SetPageLayoutMode(value.fitMode);
    } else {
        document.SetPageLayoutMode(0);
        layout::ZoomView(document, std::clamp<int>(value.percent, kValueCommandsMinimumZoom, kValueCommandsMaximumZoom));
    }
    if (document.pageLayoutMode != oldMode || document.Zoom() != oldZoom)
        RelayoutWindow(document);
}

void RelativeZoom(TDoc& document, const RelativeZoomValue& value) {
    const int step = value.larger ? value.step : -value.step;
    const int zoom = std::clamp(document.Zoom() + step, kValueCommandsMinimumZoom, kValueCommandsMaximumZoom);
    if (zoom == document.Zoom())
        return;
    model::ZoomAnchor anchor;
    anchor.screen = POINT{value.anchor[0], value.anchor[1]};
    anchor.document = POINT{value.anchor[2], value.anchor[3]};
    document.SetPageLayoutMode(0);
    layout::ZoomView(document, zoom, &anchor);
    RelayoutWindow(document);
}

// A size as typed ("10", "10.5", with the decimal separator of the settings) in half-points;
// 0 when it is not a size from 1 to 1638 points.
std::int32_t HalfPointsOf(const std::u16string& text) {
    double points = 0;
    double scale = 0;
    bool digits = false;
    for (char16_t c : text) {
        if (c >= u'0' && c <= u'9') {
            digits = true;
            if (scale == 0) {
                points = points * 10 + (c - u'0');
            } else {
                points += (c - u'0') * scale;
                scale /= 10;
            }
        } else if ((c == u'.' || c == Shell().DecimalSeparator()) && scale == 0) {
            scale = 0.1;
        } else if (c != u' ') {
            return 0;
        }
    }
    if (!digits || points < 1 || points > 1638)
        return 0;
    return static_cast<std::int32_t>(std::lround(points * 2));
}

// While synchronised side by side, the other document of the pair takes the same zoom, once.
void ZoomPartner(TCommandManager& manager, TDoc& document) {
    static bool zoomingPartner = false;
    if (zoomingPartner || !Shell().SideBySide() || !Shell().SideBySideSynchronised())
        return;
    const std::vector<TDoc*> pair = Shell().SideBySidePair();
    if (pair.size() != 2 || (pair[0] != &document && pair[1] != &document))
        return;
    TDoc* other = pair[0] == &document ? pair[1] : pair[0];
    ZoomValue value{static_cast<std::uint16_t>(document.Zoom()), document.pageLayoutMode};
    zoomingPartner = true;
    manager.PushCommandTargetDoc(other);
    try {
        manager.ExecuteCommandWithParam(206100, &value);
    } catch (...) {
        manager.PopCommandTargetDoc();
        zoomingPartner = false;
        throw;
    }
    manager.PopCommandTargetDoc();
    zoomingPartner = false;
}

}  // namespace

void ExecuteInsertValueCommand(const ExecutionFrame& frame) {
    TDoc* document = frame.manager->GetCommandTargetDoc();
    if (!document)
        return;
    if (frame.id == 203600) {
        // The value is the kind of place the dialog starts on; without one it keeps its own.
        if (const auto* kind = static_cast<const std::uint8_t*>(frame.value))
            Dialogs().ShowGoToKind(*document, *kind);
        else
            Dialogs().ShowGoTo(*document);
    } else if (frame.id == 204500) {
        const auto* folder = static_cast<const std::u16string*>(frame.value);
        std::vector<std::u16string> files;
        if (!Shell().ChoosePicturesToOpen(folder ? *folder : std::u16string(), files, true))
            return;
        for (const std::u16string& file : files)
            editing::InsertFileAsPaste(*document, file, 0);
    }
}

void ExecuteZoomValueCommand(const ExecutionFrame& frame) {
    TDoc* document = frame.manager->GetCommandTargetDoc();
    if (!document || !frame.value)
        return;
    if (frame.id == 206100) {
        Zoom(*document, *static_cast<const ZoomValue*>(frame.value));
        ZoomPartner(*frame.manager, *document);
    } else if (frame.id == 206200)
        RelativeZoom(*document, *static_cast<const RelativeZoomValue*>(frame.value));
    else
        return;
    Shell().RequestRefresh();
}

void ExecuteFontValueCommand(const ExecutionFrame& frame) {
    TDoc* document = frame.manager->GetCommandTargetDoc();
    if (!frame.value || frame.id < 212100 || frame.id > 212500 || frame.id % 100 != 0)
        return;
    if (document) {
        Proofing().AccumulateEditingTime(*document);
        editing::EndMultiSelectionOvertype(*document);
        RefreshSelectionFormats(*document);
    }
    FormattingSnapshot current;
    TakeFormattingSnapshot(*frame.manager, frame.id, current);
    CharFormat change = current.fromBrush ? current.chars : model::AllMixedCharFormat();
    switch (frame.id) {
    case 212100: {
        const std::u16string& name = static_cast<const TVarCommand_Param*>(frame.value)->text;
        std::int32_t font = current.chars[CharSlot::Font];
        if (current.fromBrush)
            font = name.empty() ? kMixed : model::DefaultCharFormat()[CharSlot::Font];
        change[CharSlot::Font] = model::FontManager && model::FontManager->SetFontByName(font, name, nullptr) ? font : kMixed;
        break;
    }
    case 212200: {
        const auto* typed = static_cast<const TVarCommand_Param*>(frame.value);
        // An empty size with the mixed value takes the size out of the Format Brush.
        const bool unset = current.fromBrush && typed->text.empty() && typed->number == kMixed;
        const std::int32_t size = unset ? kMixed : HalfPointsOf(typed->text);
        if (size == 0)
            return;
        change[CharSlot::Size] = size;
        break;
    }
    default: {
        const std::int32_t value = *static_cast<const std::int32_t*>(frame.value);
        const int slot = frame.id == 212300 ? CharSlot::TextColor
                         : frame.id == 212400 ? CharSlot::Underline : CharSlot::UnderlineColor;
        change[slot] = value == -1 ? kMixed : value;
        break;
    }
    }
    if (current.fromBrush) {
        CharFormat unused = model::AllMixedCharFormat();
        model::ParFormat paragraph = model::AllMixedParFormat();
        Shell().FormatBrushFormats(unused, paragraph);
        Shell().SetFormatBrushFormats(change, paragraph);
        Shell().RequestRefresh();
        return;
    }
    if (!document)
        return;
    model::RemoveUnchangedCharAttrs(change, current.chars);
    change[CharSlot::Language] = kMixed;
    if (model::IsCharAttrsEmpty(change))
        return;
    editing::FormatCharactersArguments arguments;
    arguments.attributes = change;
    document->PerformOperation(editing::EditAction::FormatCharacters, &arguments);
}

namespace {

// The outline level (0-8 headings, 9 body text) of the selection's paragraphs, or of the
// cursor's: each run of consecutive paragraphs that share level and style takes it through the
// editing layer's outline-level routine (heading styles give way to the level's heading style),
// unless the run has it already. All runs make one undo step, none when nothing changed; the
// cursor and the selection stay where they were.
void SetOutlineLevel(TDoc& document, std::int32_t level) {
    if (level < 0 || level > 9 || document.ParagraphCount() == 0)
        return;
    const int lastParagraph = document.ParagraphCount() - 1;
    std::vector<std::pair<int, int>> spans;
    if (document.HasSelection()) {
        for (int i = 0; i < document.selection->Count(); ++i) {
            const model::DocRange range = document.selection->GetRange(i);
            int last = range.end.paragraph;
            if (range.end.offset == 0 && last > range.start.paragraph)
                --last;  // a range that ends where a paragraph starts leaves that paragraph out
            spans.emplace_back(std::clamp(range.start.paragraph, 0, lastParagraph), std::clamp(last, 0, lastParagraph));
        }
    } else {
        const int at = std::clamp(document.cursor.paragraph, 0, lastParagraph);
        spans.emplace_back(at, at);
    }
    const model::DocPosition cursor = document.cursor;
    model::TCompoundFragment* selection = model::CloneFragment(*document.selection);
    {
        OwnOperation operation(document, editing::OperationKind::FormatParagraph);
        const auto attribute = [&](int paragraph, int which) {
            return model::GetParFormatAttr(document.Paragraph(paragraph)->format, which);
        };
        for (const auto& [first, last] : spans) {
            for (int p = first; p <= last;) {
                const std::int32_t own = attribute(p, model::ParAttr::OutlineLevel);
                const std::int32_t style = attribute(p, model::ParAttr::Style);
                int end = p;
                while (end < last && attribute(end + 1, model::ParAttr::OutlineLevel) == own &&
                       attribute(end + 1, model::ParAttr::Style) == style)
                    ++end;
                if (own != level)
                    editing::SetOutlineLevel(document, p, end, level);
                p = end + 1;
            }
        }
        document.cursor = cursor;
        document.selection->Assign(*selection);
        document.SelectionChanged();
    }
    model::ReleaseFragment(selection);
}

// A new style of that name, based on the current style, takes the selection's character and
// paragraph formatting and is applied to it, all as one step.
void AddStyleFromSelection(model::TDoc& document, const std::u16string& name) {
    auto info = std::make_unique<editing::TFormatStyleListInfo>();
    info->styles = std::make_unique<model::TStyleList>(&document);
    info->styles->AssignFrom(*document.styleList);
    model::TCompoundFragment* target = document.GetSelectionOrParagraph();
    model::ParFormat current{};
    document.GetFragmentParFormat(*target, current);
    model::ReleaseFragment(target);
    const std::int32_t basedOn = model::GetParFormatAttr(current, model::ParAttr::Style);
    auto style = std::make_unique<model::TStyle>(info->styles.get());
    style->baseName = style->displayName = name;
    style->format = model::AllMixedCharFormat();
    style->parFormat = model::AllMixedParFormat();
    style->basedOn = basedOn >= 0 && basedOn < document.styleList->Count() ? basedOn : -1;
    const std::int32_t index = info->styles->Add(std::move(style));
    (*info->styles)[index].next = index;
    model::SetParFormatAttr((*info->styles)[index].parFormat, model::ParAttr::Style, index);
    // A typed name may be that of a built-in style the document did not have yet.
    if (model::StyleManager)
        model::StyleManager->ResolveBuiltInIds(*info->styles);
    info->added.push_back(index);
    info->applyStyle = index;
    info->redefineFromSelection = true;
    editing::FormatStyleListArguments arguments;
    arguments.info = info.release();
    document.PerformOperation(editing::EditAction::FormatStyleList, &arguments);
    // Left to the caller when the operation did not run.
    delete static_cast<editing::TFormatStyleListInfo*>(arguments.info);
    // The style box and the styles panel list the new style from their next refresh.
    CommandManager().flags |= CommandFlag::StylesChanged;
}

}  // namespace

void ExecuteStyleValueCommand(const ExecutionFrame& frame) {
    TDoc* document = frame.manager->GetCommandTargetDoc();
    if (!frame.value || !document)
        return;
    Proofing().AccumulateEditingTime(*document);
    editing::EndMultiSelectionOvertype(*document);
    if (frame.id == 209150) {
        SetOutlineLevel(*document, *static_cast<const std::int32_t*>(frame.value));
        Shell().RequestRefresh();
        return;
    }
    if (frame.id == 209100) {
        if (document->ParagraphCount() == 0)
            return;
        const int at = std::clamp(document->cursor.paragraph, 0, document->ParagraphCount() - 1);
        const std::int32_t tabs = model::GetParFormatAttr(document->Paragraph(at)->format, model::ParAttr::Tabs);
        std::int32_t defaultTab = document->defaultTabWidth;
        std::uint16_t table = tabs == kMixed ? 0 : static_cast<std::uint16_t>(tabs);
        if (!Dialogs().ShowTabsDialog(defaultTab, table, *static_cast<const std::int32_t*>(frame.value), false))
            return;
        editing::FormatTabsArguments arguments;
        arguments.defaultTabWidth = defaultTab;
        arguments.tabTable = table;
        document->PerformOperation(editing::EditAction::FormatTabs, &arguments);
        return;
    }
    if (frame.id != 209050 || !document->styleList)
        return;
    const std::u16string& name = static_cast<const TVarCommand_Param*>(frame.value)->text;
    const bool brush = Shell().MouseMode() == MouseMode::FormatBrush;
    if (name.empty()) {
        if (!brush)
            return;  // the style box refuses a blank name before it gets here
        Shell().SetFormatBrushFormats(model::AllMixedCharFormat(), model::AllMixedParFormat());
        Shell().RequestRefresh();
        return;
    }
    const std::int32_t style = document->styleList->FindStyle(name);
    if (style < 0) {
        // The brush carries styles of the document only; typed into the box for text, an
        // unknown name is offered as a new style made from the selection.
        if (brush || !editing::Host().AskOptional(9, "Style with name \"" + WideToUtf8(name) +
                                                         "\" is absent from the document style list.\rAdd as new "
                                                         "style to the document style list using the formatting of "
                                                         "the selected text?"))
            return;
        AddStyleFromSelection(*document, name);
        return;
    }
    if (brush) {
        // The brush carries the style by name, so it applies in any document.
        Shell().SetFormatBrushFormats(model::AllMixedCharFormat(), model::AllMixedParFormat());
        model::StoreParFormatClipboard(model::AllMixedParFormat(), name);
        Shell().RequestRefresh();
        return;
    }
    editing::ApplyStyleArguments arguments;
    arguments.style = style;
    arguments.full = true;
    document->PerformOperation(editing::EditAction::ApplyStyle, &arguments);
}

}  // namespace commands
