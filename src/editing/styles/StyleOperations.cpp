#include "editing/styles/StyleOperations.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editing/EditingHost.h"
#include "editing/Formatting.h"
#include "editing/Typing.h"
#include "editing/lists/ListOperations.h"
#include "editing/styles/StyleApplication.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "platform/ServicePorts.h"

namespace editing {

using model::CharFormat;
using model::ParFormat;
using model::TDoc;
using model::TStyle;
using model::TStyleList;
namespace ParAttr = model::ParAttr;

namespace {

FormatTemplateLookup templateLookup = nullptr;

std::unique_ptr<TStyleList> CopyOfStyles(TDoc& document) {
    auto copy = std::make_unique<TStyleList>(&document);
    if (document.styleList)
        copy->AssignFrom(*document.styleList);
    return copy;
}

void ResolveIds(TStyleList& list) {
    if (model::StyleManager)
        model::StyleManager->ResolveBuiltInIds(list);
    else
        model::ResolveBuiltInStyleIds(list);
}

std::int32_t ResolvedLeftIndent(const TStyle& style) {
    ParFormat format = model::DefaultParFormat();
    model::ResolveStyleFormatting(style, nullptr, &format, 0);
    const std::int32_t left = model::GetParFormatAttr(format, ParAttr::LeftIndent);
    return left == model::kMixed ? 0 : left;
}

// Imports the styles of the given base names that the list lacks; returns the added indexes.
std::vector<std::int32_t> ImportNamed(TStyleList& list, const TStyleList& source, const std::vector<std::u16string>& names) {
    model::TImportStylesInfo import;
    import.source = &source;
    for (const std::u16string& name : names) {
        const std::int32_t index = source.FindByBaseName(name);
        if (index >= 0 && list.FindByBaseName(name) < 0)
            import.selected.push_back(index);
    }
    if (import.selected.empty() || !list.ImportStyles(import, false))
        return {};
    return import.added;
}

// A style of the list whose list is none of the document's loses it.
void DropForeignLists(TDoc& document, TStyleList& list, const std::vector<std::int32_t>& indexes) {
    for (std::int32_t index : indexes) {
        if (index < 0 || index >= list.Count())
            continue;
        ParFormat& format = list[index].parFormat;
        const std::int32_t handle = model::GetParFormatAttr(format, ParAttr::List);
        if (handle == model::kMixed || handle == 0)
            continue;
        const bool own = std::any_of(document.lists.begin(), document.lists.end(), [&](const auto& l) {
            return static_cast<std::int32_t>(l->Handle()) == handle;
        });
        if (!own) {
            model::SetParFormatAttr(format, ParAttr::List, 0);
            model::SetParFormatAttr(format, ParAttr::ListLevel, 0);
        }
    }
}

// Appends a copy of the style manager's built-in style; -1 when the manager has none.
std::int32_t AddFromBuiltIns(TStyleList& list, std::int32_t id) {
    if (!model::StyleManager)
        return -1;
    const TStyleList& defaults = model::StyleManager->Defaults();
    const std::int32_t source = defaults.FindBuiltIn(id);
    if (source < 0)
        return -1;
    auto style = TStyle::CreateCopy(&list, defaults[source]);
    const bool nextIsSelf = defaults[source].next == source;
    if (style->basedOn >= list.Count())
        style->basedOn = 0;
    const std::int32_t index = list.Add(std::move(style));
    list[index].next = nextIsSelf || list[index].next >= list.Count() ? index : list[index].next;
    return index;
}

// Imports built-in id from the format template into list; the indexes added.
std::vector<std::int32_t> ImportFromTemplate(TDoc& document, TStyleList& list, std::int32_t id) {
    if (!templateLookup)
        return {};
    bool owned = false;
    TDoc* source = templateLookup(document, owned);
    std::vector<std::int32_t> added;
    if (source && source != &document && source->styleList) {
        const std::int32_t index = source->styleList->FindBuiltIn(id);
        if (index >= 0)
            added = ImportNamed(list, *source->styleList, {(*source->styleList)[index].baseName});
    }
    if (owned)
        delete source;
    return added;
}

void ApplyAddedStyles(TDoc& document, std::unique_ptr<TStyleList> list, std::vector<std::int32_t> added) {
    if (added.empty())
        return;
    auto info = std::make_unique<TFormatStyleListInfo>();
    info->styles = std::move(list);
    info->added = std::move(added);
    FormatStyleList(document, nullptr, nullptr, std::move(info));
}

// Removes from the formats every value the style's base gives already.
void RemoveBaseValues(TDoc& document, const TStyle& style, ParFormat& paragraph, CharFormat& characters) {
    ParFormat basePar = model::DefaultParFormat();
    CharFormat baseChar = document.defaultCharFormat;
    const TStyleList& list = *document.styleList;
    if (style.basedOn >= 0 && style.basedOn < list.Count()) {
        baseChar = model::DefaultCharFormat();
        model::ResolveStyleFormatting(list[style.basedOn], &baseChar, &basePar, 0);
    }
    model::RemoveUnchangedParFormat(paragraph, basePar);
    model::RemoveUnchangedCharAttrs(characters, baseChar);
}

}  // namespace

void SetFormatTemplateLookup(FormatTemplateLookup lookup) { templateLookup = lookup; }
QUILLORA_SERVICE_PORT(SetFormatTemplateLookup, templateLookup != nullptr);

TDoc* FormatTemplateOf(TDoc& document, bool& owned) {
    owned = false;
    return templateLookup ? templateLookup(document, owned) : nullptr;
}

void FormatStyleList(TDoc& document, const model::TCompoundFragment* fragment, const model::DocRange* range,
                     std::unique_ptr<TFormatStyleListInfo> info) {
    if (!info)
        return;
    for (std::size_t i = 0; i < info->lists.size() && i < document.lists.size(); ++i) {
        const model::TAutoList* wanted = info->lists[i].get();
        if (wanted && !model::ListsEqual(*document.lists[i], *wanted, 0))
            (new TFormatAutoListOperation(document.lists[i].get(), *wanted))->Execute(document);
    }
    for (auto& list : info->newLists)
        if (list)
            (new TAddListOperation(std::move(list)))->Execute(document);
    info->newLists.clear();
    const std::int32_t style = info->applyStyle;
    const bool redefine = info->redefineFromSelection;
    if (info->styles)
        (new TFormatStyleListOperation(std::move(info)))->Execute(document);
    if (style >= 0) {
        if (redefine)
            UpdateStyleFromSelection(document, style);
        ApplyStyle(document, fragment, range, style, true);
    }
    model::TPostActions& post = document.GetPostActions();
    post.selection->Assign(*document.selection);
    post.cursor = document.cursor;
    if (!document.Switch(TempFlag::TypingFormatChanged))
        document.SetSwitch(TypingTempFlag::ListEnded, false);
}

void UpdateStyleFromSelection(TDoc& document, std::int32_t style) {
    if (!document.styleList)
        return;
    model::TCompoundFragment* selection = document.GetSelectionOrParagraph();
    ParFormat paragraph{};
    document.GetFragmentParFormat(*selection, paragraph);
    CharFormat characters = document.cursorFormat;
    if (!model::IsFragmentEmpty(document.selection))
        for (int i = 0; i < selection->Count(); ++i) {
            const CharFormat here = RangeCharAttrs(document, selection->GetRange(i));
            if (i == 0)
                characters = here;
            else
                model::IntersectCharAttrs(characters, here);
        }
    model::ReleaseFragment(selection);
    if (style < 0)
        style = model::GetParFormatAttr(paragraph, ParAttr::Style);
    if (style == model::kMixed) {
        Host().ShowInformation(std::string("The \"") + OperationKindName(OperationKind::UpdateStyle) +
                               "\" operation can only be applied to a selection of paragraphs of the same style.");
        return;
    }
    if (style < 0 || style >= document.styleList->Count())
        return;
    const TStyle& current = (*document.styleList)[style];
    RemoveBaseValues(document, current, paragraph, characters);
    if (current.IsHeading())
        model::SetParFormatAttr(paragraph, ParAttr::OutlineLevel, current.builtInId - 1);
    model::SetParFormatAttr(paragraph, ParAttr::Style, style);
    model::SetParFormatAttr(paragraph, ParAttr::InTable, model::kMixed);
    model::SetParFormatAttr(paragraph, ParAttr::Collapsed, model::kMixed);
    characters[model::CharSlot::Language] = model::kMixed;

    // List paragraphs whose indents differ from their level's: the level takes them. When
    // paragraphs of another style without a list of its own share the list, the style gets
    // its own copy instead, so that they keep their indents.
    const std::int32_t handle = model::GetParFormatAttr(paragraph, ParAttr::List);
    model::TAutoList* list = handle == model::kMixed || handle == 0 ? nullptr : model::ListFromHandle(static_cast<std::uint32_t>(handle));
    if (list) {
        std::int32_t level = model::GetParFormatAttr(paragraph, ParAttr::ListLevel);
        level = list->singleLevel || level == model::kMixed ? 0 : level;
        ParFormat indents = paragraph;
        model::FillMixedParFormat(indents, current.parFormat);
        model::FillMixedParFormat(indents, model::DefaultParFormat());
        const ParFormat& levelFormat = list->Level(level).parFormat;
        const std::int32_t first = model::GetParFormatAttr(indents, ParAttr::FirstIndent);
        const std::int32_t left = model::GetParFormatAttr(indents, ParAttr::LeftIndent);
        const bool differ = first != model::GetParFormatAttr(levelFormat, ParAttr::FirstIndent) ||
                            left != model::GetParFormatAttr(levelFormat, ParAttr::LeftIndent);
        bool shared = false;
        for (int p = 0; p < document.ParagraphCount() && !shared; ++p) {
            const ParFormat& other = document.Paragraph(p)->format;
            const std::int32_t otherStyle = model::GetParFormatAttr(other, ParAttr::Style);
            const model::TStyle* owner = document.Paragraph(p)->GetStyle();
            shared = model::GetParFormatAttr(other, ParAttr::List) == handle && otherStyle != style && owner &&
                     !owner->HasList();
        }
        if (differ || shared) {
            auto copy = std::make_unique<model::TAutoList>();
            copy->AssignLevels(*list);
            model::SetParFormatAttr(copy->Level(level).parFormat, ParAttr::FirstIndent, first);
            model::SetParFormatAttr(copy->Level(level).parFormat, ParAttr::LeftIndent, left);
            if (shared) {
                model::SetParFormatAttr(paragraph, ParAttr::List, static_cast<std::int32_t>(copy->Handle()));
                (new TAddListOperation(std::move(copy)))->Execute(document);
            } else {
                (new TFormatAutoListOperation(list, *copy))->Execute(document);
            }
        }
    }

    // Slots the style leaves unset stay unset: compare what the style would become.
    ParFormat newPar = paragraph;
    CharFormat newChar = characters;
    if (model::ParFormatsEqual(newPar, current.parFormat) && model::CharAttrsEqual(newChar, current.format))
        return;
    auto info = std::make_unique<TFormatStyleListInfo>();
    info->styles = CopyOfStyles(document);
    TStyle& redefined = (*info->styles)[style];
    redefined.parFormat = newPar;
    redefined.format = newChar;
    info->changed.push_back(style);
    info->styles->CollectDerived(style, info->changed, true);
    FormatStyleList(document, nullptr, nullptr, std::move(info));
}

void EnsureTocStyles(TDoc& document, TDoc* source1, TDoc* source2, TDoc* source3, int levels) {
    if (!document.styleList)
        return;
    levels = std::clamp(levels, 0, 9);
    std::vector<std::u16string> names{u"TOC Title"};
    for (int k = 1; k <= levels; ++k)
        names.push_back(u"TOC " + std::u16string(1, static_cast<char16_t>(u'0' + k)));
    auto list = CopyOfStyles(document);
    std::vector<std::int32_t> added;
    for (TDoc* source : {source1, source2, source3}) {
        if (!source || source == &document || !source->styleList)
            continue;
        std::vector<std::int32_t> imported = ImportNamed(*list, *source->styleList, names);
        DropForeignLists(document, *list, imported);
        added.insert(added.end(), imported.begin(), imported.end());
    }
    const TStyleList* defaults = model::StyleManager ? &model::StyleManager->Defaults() : nullptr;
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (list->FindByBaseName(names[n]) >= 0)
            continue;
        auto style = std::make_unique<TStyle>(list.get());
        const std::int32_t builtIn = defaults ? defaults->FindByBaseName(names[n]) : -1;
        style->baseName = style->displayName = names[n];
        if (builtIn >= 0) {
            style->baseName = (*defaults)[builtIn].baseName;
            style->displayName = (*defaults)[builtIn].displayName;
        }
        style->format = model::AllMixedCharFormat();
        style->parFormat = model::AllMixedParFormat();
        if (n == 0) {
            if (builtIn >= 0) {
                style->format = (*defaults)[builtIn].format;
                style->parFormat = (*defaults)[builtIn].parFormat;
            }
        } else {
            const int k = static_cast<int>(n);
            const std::int32_t previous = k > 1 ? list->FindByBaseName(names[n - 1]) : -1;
            if (previous >= 0) {
                const TStyle& before = (*list)[previous];
                style->format = before.format;
                style->parFormat = before.parFormat;
                style->basedOn = before.basedOn;
                model::SetParFormatAttr(style->parFormat, ParAttr::LeftIndent, ResolvedLeftIndent(before) + 240);
            } else if (list->Count() > 0) {
                style->basedOn = 0;
                model::SetParFormatAttr(style->parFormat, ParAttr::LeftIndent, ResolvedLeftIndent((*list)[0]) + (k - 1) * 240);
            }
        }
        added.push_back(list->Add(std::move(style)));
    }
    ResolveIds(*list);
    ApplyAddedStyles(document, std::move(list), std::move(added));
}

void EnsureHeaderFooterStyles(TDoc& document) {
    if (!document.styleList)
        return;
    auto list = CopyOfStyles(document);
    std::vector<std::int32_t> added;
    for (std::int32_t id : {BuiltInStyle::Header, BuiltInStyle::Footer}) {
        if (list->FindBuiltIn(id) >= 0)
            continue;
        std::vector<std::int32_t> imported = ImportFromTemplate(document, *list, id);
        if (!imported.empty()) {
            added.insert(added.end(), imported.begin(), imported.end());
            continue;
        }
        const std::int32_t index = AddFromBuiltIns(*list, id);
        if (index < 0)
            continue;
        std::int32_t width = 0;
        if (document.SectionCount() > 0) {
            const model::PageSetup& setup = document.Section(0)->pageSetup;
            width = std::max(0, setup.pageWidth - setup.leftMargin - setup.rightMargin);
        }
        model::TTabTable tabs;
        model::AddTabStop(tabs, model::PackTabStop(width / 2, model::taCenter, model::tlNone));
        model::AddTabStop(tabs, model::PackTabStop(width, model::taRight, model::tlNone));
        model::SetParFormatAttr((*list)[index].parFormat, ParAttr::Tabs, model::InternTabTable(tabs));
        added.push_back(index);
    }
    ResolveIds(*list);
    ApplyAddedStyles(document, std::move(list), std::move(added));
}

void EnsureBuiltInStyle(TDoc& document, std::int32_t id) {
    if (!document.styleList || document.styleList->FindBuiltIn(id) >= 0)
        return;
    auto list = CopyOfStyles(document);
    std::vector<std::int32_t> added = ImportFromTemplate(document, *list, id);
    if (added.empty()) {
        const std::int32_t index = AddFromBuiltIns(*list, id);
        if (index >= 0)
            added.push_back(index);
    }
    ResolveIds(*list);
    ApplyAddedStyles(document, std::move(list), std::move(added));
}

namespace {

void ApplyStyleAction(TDoc& document, ActionArguments* arguments) {
    auto* args = dynamic_cast<ApplyStyleArguments*>(arguments);
    if (!args)
        return;
    ApplyStyle(document, args->fragment, args->range, args->style, args->full, args->characterOverride,
               args->paragraphOverride);
    model::TPostActions& post = document.GetPostActions();
    post.selection->Assign(*document.selection);
    post.cursor = document.cursor;
}

void FormatStyleListAction(TDoc& document, ActionArguments* arguments) {
    auto* args = dynamic_cast<FormatStyleListArguments*>(arguments);
    if (!args)
        return;
    std::unique_ptr<TFormatStyleListInfo> info(static_cast<TFormatStyleListInfo*>(args->info));
    args->info = nullptr;
    FormatStyleList(document, nullptr, nullptr, std::move(info));
}

void UpdateStyleAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<UpdateStyleArguments*>(arguments))
        UpdateStyleFromSelection(document, args->style);
}

}  // namespace

void InstallStyleOperations() {
    SetActionRoutine(EditAction::ApplyStyle, ApplyStyleAction);
    SetActionRoutine(EditAction::FormatStyleList, FormatStyleListAction);
    SetActionRoutine(EditAction::UpdateStyleFromSelection, UpdateStyleAction);
}

}  // namespace editing
