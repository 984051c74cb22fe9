// The paragraph and font executors. Each command starts from the current formatting (the
// document's at the cursor or over the selection, or the Format Brush's for its commands in
// Format Brush mode) and a change record of mixed attributes, writes what it changes into the
// record and applies it: to the brush in Format Brush mode, else to the document with every
// attribute equal to the current one made mixed again, so a change of nothing leaves no undo
// step. Commands that work through their own editing step are marked direct.
#include "commands/FormatCommands.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "commands/CommandInternal.h"
#include "commands/CommandPorts.h"
#include "commands/FileToolsInternal.h"
#include "commands/ToolbarGalleries.h"
#include "editing/EditingEntry.h"
#include "editing/lists/ListFormatting.h"
#include "editing/lists/ListOperations.h"
#include "editing/shapes/ShapeFormatting.h"
#include "editing/UndoHistory.h"
#include "files/FileFlow.h"
#include "framework/Utf8.h"
#include "editing/Formatting.h"
#include "editing/styles/StyleOperations.h"
#include "editing/Typing.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Selection.h"
#include "model/Shapes.h"
#include "model/CompoundFragment.h"
#include "model/CursorFormat.h"
#include "model/Styles.h"

namespace commands {

// The formats of the selection as they stand now: an earlier command may have changed them
// without moving the selection.
void RefreshSelectionFormats(model::TDoc& document) {
    if (document.HasSelection()) {
        document.GetFragmentParFormat(*document.selection, document.selectionParFormat);
        document.GetFragmentCharAttrs(*document.selection, document.selectionCharFormat);
    } else if (document.ParagraphCount() > 0) {
        const int paragraph = std::clamp(document.cursor.paragraph, 0, document.ParagraphCount() - 1);
        document.selectionParFormat = document.Paragraph(paragraph)->format;
    }
}

OwnOperation::OwnOperation(model::TDoc& document, int kind)
    : document_(document), operation_(new editing::TOperation(document, kind)) {
    document.GetPostActions().cursor = document.cursor;
}

OwnOperation::~OwnOperation() {
    document_.EndOperation();
    if (operation_->Count() > 0)
        document_.ApplyPostActions();
    document_.CommitOperation(operation_);
}

namespace {

using model::CharFormat;
namespace CharSlot = model::CharSlot;
using model::kMixed;
namespace ParAttr = model::ParAttr;
using model::ParFormat;
using model::TDoc;

// The operation kind whose name the undo command shows after a language change.
constexpr std::uint8_t kFormatCommandsLanguageOperation = 39;  // "change language"
constexpr std::int32_t kNoColour = static_cast<std::int32_t>(0xFF000000u);

// What one formatting command works with.
struct FormatRun {
    TCommandManager& manager;
    CommandId id;
    TDoc* document;
    FormattingSnapshot current;  // the formatting looked at
    bool brush = false;          // the command changes the Format Brush, not the document
    CharFormat chars = model::AllMixedCharFormat();
    ParFormat paragraph = model::AllMixedParFormat();
    std::uint8_t applyFlags = 0;
    bool direct = false;  // the command did its own work
};

// The start every formatting command shares: the multiple-selection overtype ends and the
// records are prepared.
void BeginRun(FormatRun& run) {
    if (run.document) {
        Proofing().AccumulateEditingTime(*run.document);
        editing::EndMultiSelectionOvertype(*run.document);
        RefreshSelectionFormats(*run.document);
    }
    TakeFormattingSnapshot(run.manager, run.id, run.current);
    run.brush = run.current.fromBrush;
    if (run.brush) {
        run.chars = run.current.chars;
        run.paragraph = run.current.paragraph;
    }
}

void RefreshBrush() {
    Shell().RequestRefresh();
}

std::int32_t ParValue(const ParFormat& format, int attribute) {
    return model::IsParFormatAttrMixed(format, attribute) ? kMixed : model::GetParFormatAttr(format, attribute);
}

void ApplyParagraphChange(FormatRun& run) {
    if (run.brush) {
        CharFormat chars = model::AllMixedCharFormat();
        ParFormat unused = model::AllMixedParFormat();
        Shell().FormatBrushFormats(chars, unused);
        Shell().SetFormatBrushFormats(chars, run.paragraph);
        RefreshBrush();
        return;
    }
    if (!run.document)
        return;
    model::RemoveUnchangedParFormat(run.paragraph, run.current.paragraph);
    if (model::IsParFormatEmpty(run.paragraph))
        return;
    editing::FormatParagraphsArguments arguments;
    arguments.fragment = run.document->GetSelectionOrParagraph();
    arguments.format = run.paragraph;
    run.document->PerformOperation(editing::EditAction::FormatParagraphs, &arguments);
    model::ReleaseFragment(arguments.fragment);
}

void ApplyCharacterChange(FormatRun& run) {
    if (run.brush) {
        CharFormat unused = model::AllMixedCharFormat();
        ParFormat paragraph = model::AllMixedParFormat();
        Shell().FormatBrushFormats(unused, paragraph);
        Shell().SetFormatBrushFormats(run.chars, paragraph);
        RefreshBrush();
        return;
    }
    if (!run.document)
        return;
    model::RemoveUnchangedCharAttrs(run.chars, run.current.chars);
    run.chars[CharSlot::Language] = kMixed;
    if (model::IsCharAttrsEmpty(run.chars))
        return;
    editing::FormatCharactersArguments arguments;
    arguments.attributes = run.chars;
    arguments.flags = run.applyFlags;
    run.document->PerformOperation(editing::EditAction::FormatCharacters, &arguments);
}

// An on/off attribute: mixed becomes on; in Format Brush mode an off the brush carries stops
// being carried; otherwise it turns over.
std::int32_t Toggled(std::int32_t value, bool brush) {
    if (value == kMixed)
        return 1;
    if (brush && value == 0)
        return kMixed;
    return value ? 0 : 1;
}

void StepParagraphs(TDoc& document, int kind, std::int32_t step) {
    editing::StepParagraphFormatArguments arguments;
    arguments.fragment = document.GetSelectionOrParagraph();
    arguments.stepKind = static_cast<std::uint8_t>(kind);
    arguments.step = step;
    document.PerformOperation(editing::EditAction::StepParagraphFormat, &arguments);
    model::ReleaseFragment(arguments.fragment);
}

void ResetFormatting(TDoc& document, bool characters) {
    editing::ResetToStyleArguments arguments;
    arguments.fragment = characters ? nullptr : document.GetSelectionOrParagraph();
    arguments.characters = characters ? 1 : 0;
    document.PerformOperation(editing::EditAction::ResetToStyleFormatting, &arguments);
    if (arguments.fragment)
        model::ReleaseFragment(arguments.fragment);
}

void StepCharacters(TDoc& document, int slot, std::int32_t amount) {
    editing::StepCharacterAttributeArguments arguments;
    arguments.slot = slot;
    arguments.amount = amount;
    document.PerformOperation(editing::EditAction::StepCharacterAttribute, &arguments);
}

// Whether a paragraph of the selection (or the cursor's) has a built-in heading style.
bool HeadingSelected(const FormatRun& run) {
    if (!run.document || !run.document->styleList)
        return false;
    const std::int32_t style = ParValue(run.current.paragraph, ParAttr::Style);
    const std::int32_t level = ParValue(run.current.paragraph, ParAttr::OutlineLevel);
    return style != kMixed && level != kMixed && level >= 0 && level <= 8;
}

// Selects every paragraph of the cursor's story that belongs to the list of the selection's
// first paragraph, only those at its list level when sameLevel is set.
void SelectList(TDoc& document, bool sameLevel) {
    const int at = document.HasSelection() ? document.selection->GetRange(0).start.paragraph
                                           : document.cursor.paragraph;
    if (at < 0 || at >= document.ParagraphCount())
        return;
    const ParFormat& own = document.Paragraph(at)->format;
    const std::int32_t list = model::GetParFormatAttr(own, ParAttr::List);
    const std::int32_t level = model::GetParFormatAttr(own, ParAttr::ListLevel);
    if (list == 0)
        return;
    const int story = document.GetStoryOfParagraph(at);
    std::vector<model::DocRange> ranges;
    int first = -1;
    for (int p = 0; p < document.ParagraphCount(); ++p) {
        const ParFormat& format = document.Paragraph(p)->format;
        const bool member = document.GetStoryOfParagraph(p) == story &&
                            model::GetParFormatAttr(format, ParAttr::List) == list &&
                            (!sameLevel || model::GetParFormatAttr(format, ParAttr::ListLevel) == level);
        if (member && first < 0)
            first = p;
        if (first >= 0 && (!member || p + 1 == document.ParagraphCount())) {
            const int last = member ? p : p - 1;
            ranges.push_back(model::DocRange{{first, 0}, {last, document.ParLength(last)}});
            first = -1;
        }
    }
    if (ranges.empty())
        return;
    document.selection->SetCount(static_cast<int>(ranges.size()));
    for (std::size_t i = 0; i < ranges.size(); ++i)
        document.selection->GetRange(static_cast<int>(i)) = ranges[i];
    document.cursor = ranges.front().start;
    document.SelectionChanged();
    document.Repaint();
}

// The style whose list the selection's list is (the style of the cursor's paragraph first),
// -1 when the list is formatted directly.
std::int32_t ListStyleOf(TDoc& document, std::int32_t list) {
    if (!document.styleList || list == 0 || list == kMixed)
        return -1;
    const model::TStyleList& styles = *document.styleList;
    const auto listOf = [&](std::int32_t style) {
        return style >= 0 && style < styles.Count() &&
               !model::IsParFormatAttrMixed(styles[style].parFormat, ParAttr::List) &&
               model::GetParFormatAttr(styles[style].parFormat, ParAttr::List) == list;
    };
    if (document.cursor.paragraph >= 0 && document.cursor.paragraph < document.ParagraphCount()) {
        const std::int32_t own = model::GetParFormatAttr(document.Paragraph(document.cursor.paragraph)->format, ParAttr::Style);
        if (listOf(own))
            return own;
    }
    for (std::int32_t style = 0; style < styles.Count(); ++style)
        if (listOf(style))
            return style;
    return -1;
}

// Direct list formatting leaves a style-controlled list alone: the user is told so and may open
// the style's list formatting instead. True when the command may go on.
bool ListFormattedDirectly(FormatRun& run) {
    const std::int32_t style = ListStyleOf(*run.document, ParValue(run.current.paragraph, ParAttr::List));
    if (style < 0)
        return true;
    const std::u16string name = (*run.document->styleList)[style].displayName;
    std::u16string text = files::FormatFlowText(
        u"The \"%s\" command formats lists directly. Accordingly, it cannot be used on the selected bullets/numbers "
        u"because these are style-controlled. In Quillora, direct list formatting cannot be used to override the list "
        u"formatting characteristics of a style.\r\rIf you want to change the list formatting characteristics of the "
        u"selected paragraphs, please open the \"Format | Style...\" dialog, select the associated \"%s\" style, click "
        u"\"Modify > List\", and adjust the list formatting characteristics of this style to your liking.\r\rWould you "
        u"like to adjust the list formatting characteristics of the \"%1:s\" style right now?",
        Utf8ToWide(run.manager.GetCommandHint(run.id, 0)), name);
    const std::u16string again = u"%1:s";
    if (const std::size_t at = text.find(again); at != std::u16string::npos)
        text.replace(at, again.size(), name);
    if (files::GetFileFlow().Message(files::FlowMessage::Question, text, files::FlowButtons::YesNo, false) ==
        files::FlowAnswer::Yes)
        Dialogs().EditStyleList(*run.document, style);
    return false;
}

// After a list command: a cursor that left every list is placed again.
void AfterListCommand(TDoc& document) {
    const int at = std::clamp(document.cursor.paragraph, 0, std::max(document.ParagraphCount() - 1, 0));
    if (document.ParagraphCount() > 0 && model::GetParFormatAttr(document.Paragraph(at)->format, ParAttr::List) == 0) {
        document.PlaceCursor(document.cursor, 0);
        document.Repaint();
    }
}

// The list of the selection's paragraphs, null for none or several.
model::TAutoList* SelectionList(const FormatRun& run) {
    const std::int32_t handle = ParValue(run.current.paragraph, ParAttr::List);
    if (handle == kMixed || handle == 0)
        return nullptr;
    return model::ListFromHandle(static_cast<std::uint32_t>(handle));
}

model::TAutoList* ListOfParagraph(TDoc& document, int paragraph) {
    return model::ListFromHandle(
        static_cast<std::uint32_t>(model::GetParFormatAttr(document.Paragraph(paragraph)->format, ParAttr::List)));
}

// 9532: the picture of the selection's bullet level goes to the clipboard, copied from a
// scratch document that holds it as its one character.
void CopyPictureBullet(FormatRun& run) {
    model::TAutoList* list = SelectionList(run);
    const std::int32_t level = ParValue(run.current.paragraph, ParAttr::ListLevel);
    if (!list || level == kMixed)
        return;
    auto* bullet = model::LookupModelObjectAs<model::TShape>(list->Level(level).pictureBullet,
                                                             model::ModelObjectKind::Shape);
    if (!bullet)
        return;
    TDoc scratch(true);
    model::TShape* picture = editing::CopyShapeInto(scratch, *bullet);
    if (!picture)
        return;
    picture->Props().wrapMode = model::wmInline;
    model::TPar& first = *scratch.Paragraph(0);
    model::InsertParagraphTag(first.Stream(), 0, model::TagType::Shape, picture->Handle());
    first.RebuildPlainText();
    first.StreamChanged();
    picture->anchorParagraph = &first;
    scratch.SetSelection(0, 0, model::SelectFlag::Replace, 1, 0);
    scratch.cursor = model::DocPosition{0, 1, 0, 0};
    run.manager.PushCommandTargetDoc(&scratch);
    // The copy's errors pass on; the scratch document is no target after it either way.
    struct PopTarget {
        TCommandManager& manager;
        ~PopTarget() { manager.PopCommandTargetDoc(); }
    } pop{run.manager};
    run.manager.ExecuteCommand(3340);
}

// 9350 numbers the selection's list afresh from the cursor's paragraph on, through a copy of the
// list; 9351 lets the list's paragraphs continue the nearest earlier list of the story that
// numbers the same way. Either only for a selection within one paragraph.
void RestartOrResumeList(FormatRun& run) {
    TDoc& document = *run.document;
    model::TAutoList* own = SelectionList(run);
    if (!own || document.ParagraphCount() == 0)
        return;
    if (document.HasSelection()) {
        for (int i = 0; i < document.selection->Count(); ++i) {
            const model::DocRange range = document.selection->GetRange(i);
            if (range.start.paragraph != range.end.paragraph)
                return;
        }
    }
    const int at = std::clamp(document.HasSelection() ? document.selection->GetRange(0).start.paragraph
                                                      : document.cursor.paragraph,
                              0, document.ParagraphCount() - 1);
    const int story = document.GetStoryOfParagraph(at);
    const int storyStart = document.GetStoryStart(story);
    const int storyEnd = std::min(document.GetStoryEnd(story), document.ParagraphCount() - 1);
    model::TAutoList* resumed = nullptr;
    if (run.id == 9351) {
        for (int p = at - 1; p >= storyStart && !resumed; --p) {
            model::TAutoList* earlier = ListOfParagraph(document, p);
            if (earlier && earlier != own && model::ListsEqual(*earlier, *own, model::ListCompare::NumberStyleOnly))
                resumed = earlier;
        }
        if (!resumed)
            return;
    }
    OwnOperation operation(document, editing::OperationKind::Lists);
    if (!resumed) {
        auto copy = std::make_unique<model::TAutoList>();
        copy->AssignWithPictures(*own, document);
        copy->style = nullptr;
        resumed = copy.get();
        (new editing::TAddListOperation(std::move(copy)))->Execute(document);
    }
    model::ParFormat wanted = model::AllMixedParFormat();
    model::SetParFormatAttr(wanted, ParAttr::List, static_cast<std::int32_t>(resumed->Handle()));
    const int from = run.id == 9350 ? std::clamp(document.cursor.paragraph, at, storyEnd) : storyStart;
    for (int p = from; p <= storyEnd; ++p) {
        if (ListOfParagraph(document, p) != own)
            continue;
        const model::DocRange span{{p, 0}, {p, document.ParLength(p)}};
        editing::FormatParagraphs(document, nullptr, &span, wanted);
    }
}

// Returns false when the id is not one of the paragraph commands built here.
bool RunParagraph(FormatRun& run) {
    const CommandId id = run.id;
    ParFormat& change = run.paragraph;
    const ParFormat& current = run.current.paragraph;
    TDoc* document = run.document;
    switch (id) {
    case 9000: {
        ParFormat format = current;
        const int mode = run.brush ? 3 : HeadingSelected(run) ? 2 : 0;
        const std::int32_t style = ParValue(current, ParAttr::Style);
        if (!Dialogs().ShowParagraphFormatDialog(format, mode, run.brush ? 10100 : 10000)) {
            run.direct = true;
            return true;
        }
        if (style == kMixed)
            model::ClearParFormatAttr(format, ParAttr::Style);
        else
            model::SetParFormatAttr(format, ParAttr::Style, style);
        change = format;
        return true;
    }
    case 9060:
        // The toolbars' style box drops its list down.
        run.direct = true;
        Shell().DropDownToolbarMenu(209050);
        return true;
    case 9020:
        model::StoreParFormatClipboard(current, {});
        RefreshBrush();
        run.direct = true;
        return true;
    case 9040:
        change = model::GetParFormatClipboard().format;
        return true;
    case 9080: case 9081: case 9082: case 9083:
        if (run.brush && ParValue(current, ParAttr::Alignment) == id - 9080)
            model::ClearParFormatAttr(change, ParAttr::Alignment);
        else
            model::SetParFormatAttr(change, ParAttr::Alignment, id - 9080);
        PlayEvent(id - 5080);
        return true;
    case 9100: case 9120: case 9140: case 9160:
        if (document)
            StepParagraphs(*document, id < 9140 ? 0 : 1, id == 9100 || id == 9140 ? 360 : -360);
        run.direct = true;
        return true;
    case 9250: case 9251: case 9255: case 9256:
        if (document)
            StepParagraphs(*document, id == 9250 ? 2 : id == 9251 ? 3 : id == 9255 ? 4 : 5, 0);
        run.direct = true;
        return true;
    case 9340: case 9342: case 9341: case 9343:
        if (document)
            StepParagraphs(*document, id == 9340 || id == 9342 ? 6 : 7, 0);
        run.direct = true;
        return true;
    case 9170: {
        const std::int32_t first = ParValue(current, ParAttr::FirstIndent);
        model::SetParFormatAttr(change, ParAttr::FirstIndent, first == kMixed || first < 1 ? 720 : 0);
        return true;
    }
    case 9180: case 9200: case 9220: {
        const std::int32_t value = id == 9180 ? 240 : id == 9200 ? 360 : 480;
        if (run.brush && ParValue(current, ParAttr::LineSpacing) == value &&
            ParValue(current, ParAttr::LineSpacingMultiple) == 1) {
            model::ClearParFormatAttr(change, ParAttr::LineSpacing);
            model::ClearParFormatAttr(change, ParAttr::LineSpacingMultiple);
        } else {
            model::SetParFormatAttr(change, ParAttr::LineSpacingMultiple, 1);
            model::SetParFormatAttr(change, ParAttr::LineSpacing, value);
        }
        return true;
    }
    case 9240: case 9243: {
        const int attribute = id == 9240 ? ParAttr::SpaceBefore : ParAttr::SpaceAfter;
        model::SetParFormatAttr(change, attribute, ParValue(current, attribute) == 240 ? 0 : 240);
        return true;
    }
    case 9246: {
        const bool both = ParValue(current, ParAttr::SpaceBefore) == 240 && ParValue(current, ParAttr::SpaceAfter) == 240;
        model::SetParFormatAttr(change, ParAttr::SpaceBefore, both ? 0 : 240);
        model::SetParFormatAttr(change, ParAttr::SpaceAfter, both ? 0 : 240);
        return true;
    }
    case 9260:
        if (document)
            ResetFormatting(*document, false);
        run.direct = true;
        return true;
    case 9270: case 9271: case 9272: case 9273: case 9274: {
        static constexpr int kAttributes[] = {ParAttr::KeepWithNext, ParAttr::KeepTogether, ParAttr::PageBreakBefore,
                                              ParAttr::WidowControl, ParAttr::ContextualSpacing};
        const int attribute = kAttributes[id - 9270];
        const std::int32_t value = Toggled(ParValue(current, attribute), run.brush);
        if (value == kMixed)
            model::ClearParFormatAttr(change, attribute);
        else
            model::SetParFormatAttr(change, attribute, value);
        return true;
    }
    case 9285: {
        std::int32_t borders = ParValue(current, ParAttr::Borders);
        std::int32_t shading = ParValue(current, ParAttr::Shading);
        std::uint16_t set = borders == kMixed ? 0x8000 : static_cast<std::uint16_t>(borders);
        std::uint32_t colour = static_cast<std::uint32_t>(shading);
        if (!Dialogs().ShowBordersDialog(set, colour, run.brush)) {
            run.direct = true;
            return true;
        }
        if (set != 0x8000)
            model::SetParFormatAttr(change, ParAttr::Borders, set);
        if (colour != static_cast<std::uint32_t>(kMixed))
            model::SetParFormatAttr(change, ParAttr::Shading, static_cast<std::int32_t>(colour));
        return true;
    }
    case 9280: {
        std::int32_t none = kMixed;
        run.manager.ExecuteCommandWithParam(209100, &none);
        run.direct = true;
        return true;
    }
    case 9535: case 9536:
        run.direct = true;
        if (document && ListFormattedDirectly(run)) {
            editing::ActionArguments none;
            document->PerformOperation(editing::EditAction::RemoveListFormatting, &none);
            AfterListCommand(*document);
        }
        return true;
    case 9350: case 9351:
        run.direct = true;
        if (document)
            RestartOrResumeList(run);
        return true;
    case 9370: case 9371: case 9372: case 9373:
        run.direct = true;
        if (document && ListFormattedDirectly(run)) {
            editing::StepListNumberSizeArguments arguments;
            arguments.grow = id == 9371 || id == 9373;
            document->PerformOperation(editing::EditAction::StepListNumberSize, &arguments);
            AfterListCommand(*document);
        }
        return true;
    case 9380: case 9381:
        run.direct = true;
        if (document) {
            editing::ApplyListArguments arguments;
            arguments.list = SelectionList(run);
            if (arguments.list)
                document->PerformOperation(editing::EditAction::ConvertListNumbersToText, &arguments);
        }
        return true;
    case 9562: case 9563: case 9564: case 9565:
        if (document)
            SelectList(*document, id >= 9564);
        run.direct = true;
        return true;
    case 9300:
        if (document)
            Panels().ShowStyleDialog(*document);
        run.direct = true;
        return true;
    case 9301: case 9302:
        Proofing().ChooseFindStyle(id - 9301);
        run.direct = true;
        return true;
    case 9001: case 9002:
        Proofing().ChooseFindCondition(id - 9001, 1);
        run.direct = true;
        return true;
    case 9600: case 9601: case 9609: case 9610: case 9615: case 9620: case 9625:
        Panels().StylePanelCommand(id);
        run.direct = true;
        return true;
    case 9315:
        run.direct = true;
        if (document && Panels().ListCommand(9315))
            AfterListCommand(*document);
        return true;
    case 9532:
        run.direct = true;
        if (document)
            CopyPictureBullet(run);
        return true;
    case 9530: case 9531: case 9560: case 9561:
        run.direct = true;
        if (document && ListFormattedDirectly(run) && Panels().ListCommand(id == 9560 || id == 9561 ? 9315 : id))
            AfterListCommand(*document);
        return true;
    case 9320: case 9321: case 9322:
        run.direct = true;
        if (id == 9320)
            PlayEvent(4100);
        if (document && Panels().ListCommand(id))
            AfterListCommand(*document);
        return true;
    case 9330: case 9331: case 9332: case 9333: case 9334: case 9335:
        run.direct = true;
        Panels().ListCommand(id);
        return true;
    case 9310:
        if (document) {
            editing::UpdateStyleArguments arguments;
            arguments.style = -1;
            document->PerformOperation(editing::EditAction::UpdateStyleFromSelection, &arguments);
        }
        run.direct = true;
        return true;
    default:
        return false;
    }
}

// The slot an on/off font command toggles, and the slots it switches off when it turns on.
struct FontToggle {
    CommandId id;
    int slot;
    int off1, off2;
};
constexpr FontToggle kFontToggles[] = {
    {12120, CharSlot::Bold, -1, -1},         {12140, CharSlot::Italic, -1, -1},
    {12170, CharSlot::Strike, CharSlot::DoubleStrike, -1},
    {12171, CharSlot::DoubleStrike, CharSlot::Strike, -1},
    {12210, CharSlot::SmallCaps, CharSlot::AllCaps, -1},
    {12215, CharSlot::AllCaps, CharSlot::SmallCaps, -1},
    {12285, CharSlot::Shadow, CharSlot::Emboss, CharSlot::Engrave},
};

bool RunFont(FormatRun& run) {
    const CommandId id = run.id;
    CharFormat& change = run.chars;
    const CharFormat& current = run.current.chars;
    TDoc* document = run.document;
    for (const FontToggle& toggle : kFontToggles) {
        if (toggle.id != id)
            continue;
        const std::int32_t value = Toggled(current[toggle.slot], run.brush);
        change[toggle.slot] = value;
        if (value == 1) {
            for (int off : {toggle.off1, toggle.off2})
                if (off >= 0)
                    change[off] = 0;
        }
        if (id == 12120)
            PlayEvent(4200);
        else if (id == 12140)
            PlayEvent(4220);
        return true;
    }
    if (id >= 12160 && id <= 12169) {
        const std::int32_t style = UnderlineStyleOfCommand(id);
        const std::int32_t now = current[CharSlot::Underline];
        if (now == kMixed)
            change[CharSlot::Underline] = style;
        else if (run.brush && now == 0)
            change[CharSlot::Underline] = kMixed;
        else
            change[CharSlot::Underline] = now == style ? 0 : style;
        PlayEvent(4240);
        return true;
    }
    switch (id) {
    case 12060: case 12080:
        // The toolbars' font or size box drops its list down.
        run.direct = true;
        Shell().DropDownToolbarMenu(id == 12060 ? 212100 : 212200);
        return true;
    case 12000: {
        CharFormat format = current;
        format[CharSlot::Language] = kMixed;
        if (!Dialogs().ShowFontFormatDialog(format, run.brush ? 1 : 0, run.brush ? 9100 : 9000)) {
            run.direct = true;
            return true;
        }
        format[CharSlot::Language] = run.brush ? change[CharSlot::Language] : kMixed;
        change = format;
        return true;
    }
    case 12300: {
        int percent = 0;
        if (document && Dialogs().ProportionalFontScaling(percent))
            StepCharacters(*document, CharSlot::Size, 2000 + percent);
        run.direct = true;
        return true;
    }
    case 12445:
        run.direct = true;
        if (document)
            Dialogs().DefaultLanguage(*document);
        return true;
    case 12600:
        run.direct = true;
        Shell().ClearLanguageHistory();
        return true;
    case 12001: case 12002: case 12441: case 12442:
        run.direct = true;
        Proofing().ChooseFindCondition(id % 10 - 1, id < 12441 ? 0 : 3);
        return true;
    case 12440: {
        run.direct = true;
        const std::int32_t now = current[CharSlot::Language];
        std::uint16_t language = now == kMixed ? 0 : static_cast<std::uint16_t>(now);
        if (!document || !Dialogs().ChooseLanguage(language, u"Language", 1, 16000))
            return true;
        change = model::AllMixedCharFormat();
        change[CharSlot::Language] = language;
        model::RemoveUnchangedCharAttrs(change, current);
        if (model::IsCharAttrsEmpty(change))
            return true;
        editing::FormatCharactersArguments arguments;
        arguments.attributes = change;
        document->operationKindOverride = kFormatCommandsLanguageOperation;
        document->PerformOperation(editing::EditAction::FormatCharacters, &arguments);
        return true;
    }
    case 12020:
        FontFormatClipboard() = CopiedFontFormat{true, current};
        RefreshBrush();
        run.direct = true;
        return true;
    case 12040:
        change = FontFormatClipboard().format;
        return true;
    case 12180: case 12200: {
        const std::int32_t wanted = id == 12180 ? 1 : 2;
        const std::int32_t now = current[CharSlot::VertAlign];
        if (run.brush && now == 0)
            change[CharSlot::VertAlign] = kMixed;
        else if (run.brush && now == wanted)
            change[CharSlot::VertAlign] = 0;
        else
            change[CharSlot::VertAlign] = now == wanted ? 0 : wanted;
        return true;
    }
    case 12220: case 12240: case 12260: case 12280:
        if (document)
            StepCharacters(*document, CharSlot::Size,
                           id == 12220 ? -2 : id == 12240 ? 2 : id == 12260 ? -2000 : 2000);
        run.direct = true;
        return true;
    case 12340: case 12360:
        if (document)
            StepCharacters(*document, CharSlot::Spacing, id == 12340 ? -2 : 2);
        run.direct = true;
        return true;
    case 12380: case 12400:
        if (document)
            StepCharacters(*document, CharSlot::VertPos, id == 12380 ? 1 : -1);
        run.direct = true;
        return true;
    case 12310:
        if (document) {
            if (document->IsEditingHeaderFooter())
                run.manager.ExecuteCommand(7200);
            editing::ShrinkPageCountArguments arguments;
            document->PerformOperation(editing::EditAction::ShrinkPageCount, &arguments);
        }
        run.direct = true;
        return true;
    case 12320:
        if (document)
            ResetFormatting(*document, true);
        run.direct = true;
        return true;
    case 12500: case 12520: {
        const bool font = id == 12520;
        const int slot = font ? CharSlot::TextColor : CharSlot::BackColor;
        // The colours last chosen in the buttons' palettes.
        const auto colour = static_cast<std::int32_t>(font ? CurrentFontColor : CurrentHighlightColor);
        const bool selection = document && document->HasSelection();
        change[slot] = selection && current[slot] == colour ? kNoColour : colour;
        if (!font || !selection)
            run.applyFlags |= 1;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

void ExecuteParagraphCommand(const ExecutionFrame& frame) {
    FormatRun run{*frame.manager, frame.id, frame.manager->GetCommandTargetDoc(), {}};
    BeginRun(run);
    if (!RunParagraph(run) || run.direct)
        return;
    ApplyParagraphChange(run);
}

void ExecuteFontCommand(const ExecutionFrame& frame) {
    FormatRun run{*frame.manager, frame.id, frame.manager->GetCommandTargetDoc(), {}};
    BeginRun(run);
    if (!RunFont(run) || run.direct)
        return;
    ApplyCharacterChange(run);
}

}  // namespace commands
