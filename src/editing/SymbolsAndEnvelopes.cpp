#include "editing/SymbolsAndEnvelopes.h"

#include <algorithm>
#include <vector>

#include "editing/FieldUpdate.h"
#include "editing/FormattedText.h"
#include "editing/Formatting.h"
#include "editing/HeaderFooterStories.h"
#include "editing/PageSettings.h"
#include "editing/Paste.h"
#include "editing/SectionNoteEditing.h"
#include "editing/SectionOperations.h"
#include "editing/StyleApplication.h"
#include "editing/StyleOperations.h"
#include "editing/TabOperations.h"
#include "editing/UndoHistory.h"
#include "framework/Classes.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/ParLines.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Section.h"
#include "model/Styles.h"

namespace editing {

using model::DocRange;
using model::TDoc;

namespace {

// Temporary flag of the document while a symbol is typed through paste.
constexpr int kInsertingSymbolFlag = 137;

void RestoreSelectionAndCaret(TDoc& document) {
    model::TPostActions& post = document.GetPostActions();
    post.cursor = document.cursor;
    post.selection->Assign(*document.selection);
}

// The sections whose page fields follow a numbering change: while a header or footer is edited
// that of the page being edited, else those from the selection's first range start to its end,
// else the caret's.
bool NumberingSpan(TDoc& document, int& first, int& last) {
    if (document.ParagraphCount() == 0 || document.SectionCount() == 0)
        return false;
    model::TSection* from = nullptr;
    model::TSection* to = nullptr;
    if (document.editedHeaderFooter != 0 && document.editedHeaderFooterPage >= 0) {
        from = to = document.GetSectionOfPage(document.editedHeaderFooterPage);
    } else if (document.HasSelection() && document.selection->Count() > 0) {
        const DocRange range = document.selection->GetRange(0);
        from = document.GetSectionOfParagraph(range.start.paragraph);
        to = document.GetSectionOfParagraph(range.end.paragraph);
    } else {
        from = to = document.GetSectionOfParagraph(document.cursor.paragraph);
    }
    if (!from || !to)
        return false;
    first = from->firstParagraph;
    last = std::max(first, to->lastParagraph);
    last = std::min(last, document.ParagraphCount() - 1);
    return true;
}

// After a numbering change the PAGE and PAGEREF fields of the span show the new numbers; one
// undo takes back both.
void UpdatePageFieldsAfterNumbering(TDoc& document, ActionArguments*) {
    int first = 0, last = 0;
    if (!NumberingSpan(document, first, last))
        return;
    UpdateFieldsArguments update;
    update.range = DocRange{{first, 0, 0, 0}, {last, std::max(0, document.ParLength(last) - 1), 0, 0}};
    update.codes.set(model::FieldCode::Page);
    update.codes.set(model::FieldCode::PageRef);
    PerformGrouped(document, EditAction::UpdateFields, &update, OperationKind::PageNumbers);
}

bool IsEnvelopeStyle(const TDoc& document, const model::TPar& paragraph) {
    const std::int32_t style = model::GetParFormatAttr(paragraph.format, model::ParAttr::Style);
    if (style < 0 || style >= document.styleList->Count())
        return false;
    const std::int32_t id = (*document.styleList)[style].builtInId;
    return id == kEnvelopeAddressStyle || id == kEnvelopeReturnStyle;
}

bool PageHoldsEnvelope(const TDoc& document, const layout::TPage& page) {
    TList* lines = layout::CollectLinesInAreas(page, layout::kMainTextMask);
    bool found = false;
    for (int i = 0; lines && i < lines->Count() && !found; ++i)
        if (const auto* line = lines->GetAs<layout::TLine>(i); line && line->Par)
            found = IsEnvelopeStyle(document, *line->Par);
    if (lines)
        ReleaseList(lines);
    return found;
}

HiddenDocumentOpener opener = nullptr;

// Temporary flags the envelope works under: typing its section break and addresses, and
// inserting its header and footer stories.
constexpr int kEnvelopeTypingFlag = 47;
constexpr int kHeaderFooterInsertFlag = 86;
constexpr int kTypingFormatFlag = 35;
constexpr int kEnvelopeDoneFlag = 36;

bool EndsWithLineEnd(std::u16string_view text) { return text.size() >= 2 && text.substr(text.size() - 2) == u"\r\n"; }

std::unique_ptr<TDoc> OpenTemplate(std::string_view rtf) {
    if (rtf.empty() || !opener)
        return nullptr;
    std::unique_ptr<TDoc> doc = opener(rtf);
    if (!doc || !doc->styleList || doc->styleList->FindBuiltIn(kEnvelopeAddressStyle) < 0 ||
        doc->styleList->FindBuiltIn(kEnvelopeReturnStyle) < 0)
        return nullptr;
    return doc;
}

// The two address styles of the template replace (or join) the document's, as one change of
// the style list.
void ImportEnvelopeStyles(TDoc& document, const TDoc& source) {
    auto info = std::make_unique<TFormatStyleListInfo>();
    info->styles = std::make_unique<model::TStyleList>(&document);
    info->styles->AssignFrom(*document.styleList);
    model::TStyleList& list = *info->styles;
    for (std::int32_t id : {kEnvelopeAddressStyle, kEnvelopeReturnStyle}) {
        const model::TStyle& from = (*source.styleList)[source.styleList->FindBuiltIn(id)];
        std::int32_t basedOn = -1;
        if (from.basedOn >= 0 && from.basedOn < source.styleList->Count())
            basedOn = list.FindByBaseName((*source.styleList)[from.basedOn].baseName);
        std::int32_t index = list.FindBuiltIn(id);
        if (index >= 0) {
            list[index].Assign(from);
            info->changed.push_back(index);
        } else {
            index = list.Add(model::TStyle::CreateCopy(&list, from));
            info->added.push_back(index);
        }
        model::TStyle& style = list[index];
        style.basedOn = basedOn;
        style.next = index;
        model::SetParFormatAttr(style.parFormat, model::ParAttr::Style, index);
    }
    FormatStyleList(document, nullptr, nullptr, std::move(info));
}

// The character format of a style of the template, its unset slots from the default format.
model::CharFormat TemplateCharFormat(const TDoc& source, std::int32_t id) {
    model::CharFormat format = source.defaultCharFormat;
    const std::int32_t index = source.styleList->FindBuiltIn(id);
    if (index < 0)
        return format;
    const model::TStyle& style = (*source.styleList)[index];
    for (int slot = 0; slot < model::CharSlot::Count; ++slot)
        if (style.format[slot] != model::kMixed)
            format[slot] = style.format[slot];
        else if (format[slot] == model::kMixed)
            format[slot] = model::DefaultCharFormat()[slot];
    return format;
}

// Inserts one address at the caret in a style; returns the paragraphs it took.
DocRange InsertAddress(TDoc& document, std::u16string_view text, std::int32_t styleId, const TDoc& source,
                       std::int32_t leftIndent, std::int32_t spaceBefore) {
    const model::DocPosition start = document.cursor;
    {
        FlagPush typing(document, kEnvelopeTypingFlag);
        InsertPlainText(document, text, start, InsertFlag::Utf16);
    }
    const model::DocPosition end = document.cursor;
    int last = end.paragraph;
    if (end.offset == 0 && last > start.paragraph)
        --last;
    DocRange paragraphs{{start.paragraph, 0, 0, 0}, {last, std::max(0, document.ParLength(last) - 1), 0, 0}};
    const std::int32_t style = document.styleList->FindBuiltIn(styleId);
    if (style >= 0)
        ApplyStyle(document, nullptr, &paragraphs, style, true);
    const model::CharFormat characters = TemplateCharFormat(source, styleId);
    FormatCharacters(document, nullptr, &paragraphs, characters, kFormatNoSelectionRestore);
    model::ParFormat placing = model::AllMixedParFormat();
    model::SetParFormatAttr(placing, model::ParAttr::LeftIndent, leftIndent);
    model::SetParFormatAttr(placing, model::ParAttr::SpaceBefore, spaceBefore);
    FormatParagraphs(document, nullptr, &paragraphs, placing);
    return paragraphs;
}

// The first line's height times the number of lines, laid out at the page width.
std::int32_t AddressBlockHeight(TDoc& document, const DocRange& paragraphs, std::int32_t width) {
    int lines = 0;
    std::int32_t firstHeight = 0;
    for (int p = paragraphs.start.paragraph; p <= paragraphs.end.paragraph && p < document.ParagraphCount(); ++p) {
        model::TPar& paragraph = *document.Paragraph(p);
        layout::FormatParagraphLines(paragraph, 0, width, nullptr);
        TList* laid = paragraph.Lines();
        if (!laid)
            continue;
        if (lines == 0 && laid->Count() > 0) {
            const auto* line = laid->GetAs<layout::TLine>(0);
            firstHeight = line->Height - line->SpaceBefore - line->SpaceAfter;
        }
        lines += laid->Count();
    }
    return firstHeight * lines;
}

std::int32_t Share(std::int32_t extent, std::int32_t hundredths) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(extent) * hundredths / 10000);
}

// A section of its own for the envelope, unless the caret's empty paragraph starts the section
// that may be taken over; the envelope section gets six empty 1-point header/footer stories.
void PrepareEnvelopeSection(TDoc& document, bool mayReuse) {
    const int paragraph = document.cursor.paragraph;
    const model::TSection* section = document.GetSectionOfParagraph(paragraph);
    const bool emptyStart = section && section->firstParagraph == paragraph && document.ParLength(paragraph) <= 1;
    if (emptyStart && (mayReuse || document.SectionCount() > 1))
        return;
    const model::DocPosition keep = document.cursor;
    {
        FlagPush typing(document, kEnvelopeTypingFlag);
        const char16_t sectionBreak[] = {u'\x0C', u'\0', static_cast<char16_t>(model::SectionBreakKind::NextPage)};
        InsertPlainText(document, std::u16string_view(sectionBreak, 3), keep, InsertFlag::Utf16);
    }
    model::TSection* envelope = document.GetSectionOfParagraph(document.cursor.paragraph);
    int index = 0;
    while (index < document.SectionCount() && document.Section(index) != envelope)
        ++index;
    if (!envelope || index >= document.SectionCount())
        return;
    const std::uint32_t none[model::HeaderSlot::Count] = {};
    ChangeSectionHeaderLinks(document, envelope, none);
    {
        FlagPush inserting(document, kHeaderFooterInsertFlag);
        (new TCreateHeaderFootersOperation(index, {0, 1, 2, 3, 4, 5}))->Execute(document);
        const int first = document.GetStoryStart(model::Story::HeadersFooters);
        const int last = first + model::HeaderSlot::Count - 1;
        model::CharFormat tiny = model::AllMixedCharFormat();
        tiny[model::CharSlot::Size] = 2;
        DocRange stories{{first, 0, 0, 0}, {last, document.ParLength(last), 0, 0}};
        FormatCharacters(document, nullptr, &stories, tiny, kFormatNoSelectionRestore);
    }
    document.SetSwitch(kTypingFormatFlag, false);
}

}  // namespace

std::string BuiltInEnvelopeTemplate() {
    std::size_t size = 0;
    const void* data = LoadResourceData("ENVADDRFNT", "DOCTEMPLATE", size);
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

void SetHiddenDocumentOpener(HiddenDocumentOpener open) { opener = open; }

std::u16string TrimDeliveryAddress(std::u16string_view address) {
    while (EndsWithLineEnd(address))
        address.remove_suffix(2);
    return std::u16string(address);
}

std::u16string TrimReturnAddress(std::u16string_view address) { return TrimDeliveryAddress(address) + u"\r\n"; }

std::int32_t DeliverySpaceBefore(std::int32_t height, std::int32_t deliveryTop, std::int32_t returnBlockHeight) {
    return std::max<std::int32_t>(0, Share(height, deliveryTop) - returnBlockHeight);
}

void CreateEnvelope(TDoc& document, const std::u16string& deliveryAddress,
                    const std::optional<std::u16string>& returnAddress, bool mayReuse, EnvelopeSettings& settings) {
    if (document.ParagraphCount() == 0)
        return;
    PrepareEnvelopeSection(document, mayReuse);

    model::PageSetup setup;
    model::InitPageSetup(setup);
    setup.pageWidth = settings.width;
    setup.pageHeight = settings.height;
    setup.orientation = 1;
    setup.leftMargin = setup.rightMargin = setup.topMargin = setup.bottomMargin = 0;
    setup.headerDistance = setup.footerDistance = 0;
    const DocRange here{document.cursor, document.cursor};
    ChangePageSettings(document, setup, here);
    model::SectionFormat envelopeFormat;
    envelopeFormat.breakKind = kKeepBreakKind;
    FormatSections(document, here, envelopeFormat);

    std::unique_ptr<TDoc> source = OpenTemplate(settings.templateText);
    if (!source) {
        const std::string builtIn = BuiltInEnvelopeTemplate();
        source = OpenTemplate(builtIn);
        settings.templateText = builtIn;
    }
    if (source)
        ImportEnvelopeStyles(document, *source);
    TDoc empty(true);
    const TDoc& styles = source ? *source : empty;

    const model::TSection* section = document.GetSectionOfParagraph(document.cursor.paragraph);
    const std::int32_t width = section ? section->pageSetup.pageWidth : settings.width;
    const std::int32_t height = section ? section->pageSetup.pageHeight : settings.height;
    std::int32_t returnBlock = 0;
    if (returnAddress) {
        const std::int32_t spaceBefore = Share(height, settings.returnTop);
        const DocRange inserted = InsertAddress(document, TrimReturnAddress(*returnAddress), kEnvelopeReturnStyle, styles,
                                                Share(width, settings.returnLeft), spaceBefore);
        returnBlock = AddressBlockHeight(document, inserted, width) + spaceBefore;
    }
    InsertAddress(document, TrimDeliveryAddress(deliveryAddress), kEnvelopeAddressStyle, styles,
                  Share(width, settings.deliveryLeft), DeliverySpaceBefore(height, settings.deliveryTop, returnBlock));
    document.SetSwitch(kEnvelopeDoneFlag, false);
    RestoreSelectionAndCaret(document);
}

void InsertSymbol(TDoc& document, std::int32_t character, const std::u16string& fontName, std::uint8_t fromKeyboard) {
    TPasteData data;
    data.source = PasteSource::Character;
    data.options = 0;
    data.command = PasteCommand::Paste;
    data.character = character;
    data.fontName = fontName;
    data.fromKeyboard = fromKeyboard;
    FlagPush symbol(document, kInsertingSymbolFlag);
    Paste(document, data);
}

void SetPageNumbering(TDoc& document, const PageNumbering& numbering) {
    if (document.SectionCount() == 0 || document.ParagraphCount() == 0)
        return;
    std::vector<model::TSection*> sections;
    if (document.HasSelection())
        sections = document.GetSectionsOfFragment(*document.selection);
    else
        sections.push_back(document.GetSectionOfParagraph(document.cursor.paragraph));
    std::vector<TFormatSectOperation::Record> records;
    for (model::TSection* section : sections)
        if (section)
            records.push_back({section, {}, numbering.start, static_cast<std::uint8_t>(std::min<int>(numbering.format, 4))});
    if (records.empty())
        return;
    (new TFormatSectOperation(std::move(records), TFormatSectOperation::PageNumbering))->Execute(document);
    RestoreSelectionAndCaret(document);
}

void ChangeHyphenationOptions(TDoc& document, const HyphenationOptions& options) {
    TChangeHyphOptionsOperation::Options swapped;
    swapped.autoHyphenation = options.autoHyphenation ? 1 : 0;
    swapped.hyphenateCapitals = options.hyphenateCapitals ? 1 : 0;
    swapped.hyphenationZone = std::max<std::int32_t>(0, options.hyphenationZone);
    if (swapped.autoHyphenation == document.autoHyphenation && swapped.hyphenateCapitals == document.hyphenateCapitals &&
        swapped.hyphenationZone == document.hyphenationZone)
        return;
    (new TChangeHyphOptionsOperation(swapped))->Execute(document);
    RestoreSelectionAndCaret(document);
}

int CountEnvelopePages(TDoc& document) {
    int count = 0;
    for (int page = document.pages.Count() - 1; page >= 1; --page) {
        const auto* laidOut = document.pages.GetAs<layout::TPage>(page);
        if (!laidOut || !PageHoldsEnvelope(document, *laidOut))
            break;
        ++count;
    }
    return count;
}

void InstallSymbolsAndEnvelopes() {
    SetActionRoutine(EditAction::InsertSymbol, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<InsertSymbolArguments*>(a))
            InsertSymbol(d, args->character, Utf8ToWide(args->fontName), args->fromKeyboard);
    });
    SetActionRoutine(EditAction::SetPageNumbering, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<SetPageNumberingArguments*>(a))
            SetPageNumbering(d, args->numbering);
    });
    SetActionFollowUp(EditAction::SetPageNumbering, UpdatePageFieldsAfterNumbering);
    SetActionRoutine(EditAction::CreateEnvelope, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<CreateEnvelopeArguments*>(a); args && args->settings)
            CreateEnvelope(d, args->deliveryAddress, args->returnAddress, args->mayReuse, *args->settings);
    });
    SetActionRoutine(EditAction::ChangeHyphenationOptions, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<ChangeHyphenationOptionsArguments*>(a))
            ChangeHyphenationOptions(d, args->options);
    });
}

}  // namespace editing
