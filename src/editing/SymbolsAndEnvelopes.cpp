/*
 * Carries out symbol insertion, page numbering, hyphenation settings, manual hyphenation and
 * envelopes. InstallSymbolsAndEnvelopes ties the routines to their actions, so a caller performs
 * an action with an argument object and the routine then runs the sub-operations. An envelope is
 * built in a fixed order: its section, the page settings, the styles, the return address, and last
 * the delivery address, whose position depends on the height of the return block. Manual
 * hyphenation is a loop around a dialog that performs many actions, and it talks to the line
 * layout through one shared state object. The dialog and the template opener are file-wide
 * pointers that must be set beforehand.
 */
#include "editing/SymbolsAndEnvelopes.h"

#include <algorithm>
#include <vector>

#include "editing/fields/FieldUpdate.h"
#include "editing/FormattedText.h"
#include "editing/DeleteText.h"
#include "editing/EditingHost.h"
#include "editing/Formatting.h"
#include "editing/sections/HeaderFooterStories.h"
#include "editing/sections/PageSettings.h"
#include "editing/Paste.h"
#include "editing/sections/SectionNoteEditing.h"
#include "editing/sections/SectionOperations.h"
#include "editing/styles/StyleApplication.h"
#include "editing/styles/StyleOperations.h"
#include "editing/TabOperations.h"
#include "editing/UndoHistory.h"
#include "framework/Classes.h"
#include "framework/CodePages.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/LineBreak.h"
#include "layout/Lines.h"
#include "layout/ParLines.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Section.h"
#include "model/Selection.h"
#include "model/Styles.h"
#include "platform/ServicePorts.h"

namespace editing {

using model::DocRange;
using model::TDoc;

namespace {

// Temporary flag of the document while a symbol is typed through paste.
constexpr int kInsertingSymbolFlag = 137;

// Records the caret and selection as they stand now in the post actions, so call it after the last
// change to the document.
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
    // Both ends stay null when no section is found, and the check below then reports that there is
    // no span.
    model::TSection* from = nullptr;
    model::TSection* to = nullptr;
    if (document.editedHeaderFooter != 0 && document.editedHeaderFooterPage >= 0) {
        from = to = document.GetSectionOfPage(document.editedHeaderFooterPage);
    } else if (document.HasSelection() && document.selection->Count() > 0) {
        // Further ranges of a multiple selection are not looked at; the span comes from the first
        // one alone.
        const DocRange range = document.selection->GetRange(0);
        from = document.GetSectionOfParagraph(range.start.paragraph);
        to = document.GetSectionOfParagraph(range.end.paragraph);
    } else {
        from = to = document.GetSectionOfParagraph(document.cursor.paragraph);
    }
    if (!from || !to)
        return false;
    first = from->firstParagraph;
    // Keeps the span from running backwards if the end's section lies before the start's, and the
    // next line keeps it inside the document.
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
    // The end is the offset of the last paragraph's last character, or 0 when that paragraph is
    // empty.
    update.range = DocRange{{first, 0, 0, 0}, {last, std::max(0, document.ParLength(last) - 1), 0, 0}};
    update.codes.set(model::FieldCode::Page);
    update.codes.set(model::FieldCode::PageRef);
    PerformGrouped(document, EditAction::UpdateFields, &update, OperationKind::PageNumbers);
    // The header or footer being edited keeps its text through the next layout of its page, so
    // its page number is brought up to date here, for the page it is edited on.
    DocRange story;
    if (document.IsEditingHeaderFooter() && document.editedHeaderFooterPage >= 0 &&
        model::DocObjectRange(document, document.editedHeaderFooter, story))
        UpdateHeaderFooterFields(document, document.editedHeaderFooterPage, story);
}

// Compares the built-in id, not the index, because the index of a style can differ from one
// document's style list to another's.
bool IsEnvelopeStyle(const TDoc& document, const model::TPar& paragraph) {
    const std::int32_t style = model::GetParFormatAttr(paragraph.format, model::ParAttr::Style);
    if (style < 0 || style >= document.styleList->Count())
        return false;
    const std::int32_t id = (*document.styleList)[style].builtInId;
    return id == kEnvelopeAddressStyle || id == kEnvelopeReturnStyle;
}

// One envelope-styled line in the main text is enough, and the search stops there. The collected
// list may be null and has to be released here once the search is over.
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

// While this is null, OpenTemplate fails for any text and CreateEnvelope falls back on an empty
// document's formats.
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
    // A template lacking either address style is refused as a whole. ImportEnvelopeStyles relies
    // on this, as it uses the found indexes without checking them.
    if (!doc || !doc->styleList || doc->styleList->FindBuiltIn(kEnvelopeAddressStyle) < 0 ||
        doc->styleList->FindBuiltIn(kEnvelopeReturnStyle) < 0)
        return nullptr;
    return doc;
}

// The two address styles of the template replace (or join) the document's, as one change of
// the style list.
void ImportEnvelopeStyles(TDoc& document, const TDoc& source) {
    // The changes are made on a full copy of the style list, with the touched indexes noted as
    // changed or added, and the copy is handed over in a single call.
    auto info = std::make_unique<TFormatStyleListInfo>();
    info->styles = std::make_unique<model::TStyleList>(&document);
    info->styles->AssignFrom(*document.styleList);
    model::TStyleList& list = *info->styles;
    for (std::int32_t id : {kEnvelopeAddressStyle, kEnvelopeReturnStyle}) {
        const model::TStyle& from = (*source.styleList)[source.styleList->FindBuiltIn(id)];
        // A style index is valid only within its own list, so the parent is looked up by name in
        // the document's list. If there is no style of that name, the address style is based on
        // none (-1).
        std::int32_t basedOn = -1;
        if (from.basedOn >= 0 && from.basedOn < source.styleList->Count())
            basedOn = list.FindByBaseName((*source.styleList)[from.basedOn].baseName);
        std::int32_t index = list.FindBuiltIn(id);
        if (index >= 0) {
            // Overwriting in place keeps the index, so paragraphs that already use the style stay
            // attached to it.
            list[index].Assign(from);
            info->changed.push_back(index);
        } else {
            index = list.Add(model::TStyle::CreateCopy(&list, from));
            info->added.push_back(index);
        }
        model::TStyle& style = list[index];
        // The copied style still carries the template's indexes, so these are replaced with the
        // document's. Making the style its own successor means the next paragraph of an address
        // keeps it.
        style.basedOn = basedOn;
        style.next = index;
        model::SetParFormatAttr(style.parFormat, model::ParAttr::Style, index);
    }
    FormatStyleList(document, nullptr, nullptr, std::move(info));
}

// The character format of a style of the template, its unset slots from the default format.
model::CharFormat TemplateCharFormat(const TDoc& source, std::int32_t id) {
    // Each slot is settled in up to three steps: the style's value if set, else the template's
    // default, else the general default. A style that is missing gives the template's default as
    // it is.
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
    // Text that ends with a line end leaves the caret at the start of the paragraph after the
    // address, which must not be formatted with it. An address of two lines, each with its line
    // end, typed at paragraph 4 leaves the caret at paragraph 6, offset 0, so the last paragraph
    // is 5.
    int last = end.paragraph;
    if (end.offset == 0 && last > start.paragraph)
        --last;
    DocRange paragraphs{{start.paragraph, 0, 0, 0}, {last, std::max(0, document.ParLength(last) - 1), 0, 0}};
    // Looked up in the document's own list, where the import may have given the style another
    // index than in the template. It can be missing when no template could be opened.
    const std::int32_t style = document.styleList->FindBuiltIn(styleId);
    if (style >= 0)
        ApplyStyle(document, nullptr, &paragraphs, style, true);
    // Set directly on the text after the style, so that the address looks as in the template even
    // where the document's defaults differ or the style was not found.
    const model::CharFormat characters = TemplateCharFormat(source, styleId);
    FormatCharacters(document, nullptr, &paragraphs, characters, kFormatNoSelectionRestore);
    // Starts from a format with no attribute set, so that the left indent is the one value given
    // to the paragraphs.
    model::ParFormat placing = model::AllMixedParFormat();
    model::SetParFormatAttr(placing, model::ParAttr::LeftIndent, leftIndent);
    FormatParagraphs(document, nullptr, &paragraphs, placing);
    // The space before places the block: only its first line gets it.
    model::ParFormat top = model::AllMixedParFormat();
    model::SetParFormatAttr(top, model::ParAttr::SpaceBefore, spaceBefore);
    DocRange first{paragraphs.start, {paragraphs.start.paragraph, std::max(0, document.ParLength(paragraphs.start.paragraph) - 1), 0, 0}};
    FormatParagraphs(document, nullptr, &first, top);
    return paragraphs;
}

// The first line's height times the number of lines, laid out at the page width.
std::int32_t AddressBlockHeight(TDoc& document, const DocRange& paragraphs, std::int32_t width) {
    int lines = 0;
    std::int32_t firstHeight = 0;
    for (int p = paragraphs.start.paragraph; p <= paragraphs.end.paragraph && p < document.ParagraphCount(); ++p) {
        model::TPar& paragraph = *document.Paragraph(p);
        // Lays the paragraph out at once, since the freshly typed text cannot wait for pagination:
        // the delivery address needs this height now.
        layout::FormatParagraphLines(paragraph, 0, width, nullptr);
        TList* laid = paragraph.Lines();
        if (!laid)
            continue;
        if (lines == 0 && laid->Count() > 0) {
            const auto* line = laid->GetAs<layout::TLine>(0);
            // The spacing is taken off because the caller adds the space before itself. Three
            // lines with a first line of 240 give 720, even if later lines are taller or lower.
            firstHeight = line->Height - line->SpaceBefore - line->SpaceAfter;
        }
        lines += laid->Count();
    }
    return firstHeight * lines;
}

// The share is in hundredths of a percent: 4000 of a height of 5940 gives 2376. The product is
// formed in 64 bits, as 300000 times 10000 would no longer fit in 32, and the result is cut, not
// rounded.
std::int32_t Share(std::int32_t extent, std::int32_t hundredths) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(extent) * hundredths / 10000);
}

// A section of its own for the envelope, unless the caret's empty paragraph starts the section
// that may be taken over; the envelope section gets six empty 1-point header/footer stories.
void PrepareEnvelopeSection(TDoc& document, bool mayReuse) {
    const int paragraph = document.cursor.paragraph;
    const model::TSection* section = document.GetSectionOfParagraph(paragraph);
    // A length of at most 1 means that the paragraph holds nothing besides its end.
    const bool emptyStart = section && section->firstParagraph == paragraph && document.ParLength(paragraph) <= 1;
    // Taking over the section leaves its headers and footers as they are. In a document with a
    // single section this needs the caller's consent, since the whole document would become the
    // envelope.
    if (emptyStart && (mayReuse || document.SectionCount() > 1))
        return;
    const model::DocPosition keep = document.cursor;
    {
        FlagPush typing(document, kEnvelopeTypingFlag);
        // The break character is followed by a 0 and the break kind. Because of that 0 the length
        // must be passed explicitly; a view made from the pointer alone would end after the first
        // character.
        const char16_t sectionBreak[] = {u'\x0C', u'\0', static_cast<char16_t>(model::SectionBreakKind::NextPage)};
        InsertPlainText(document, std::u16string_view(sectionBreak, 3), keep, InsertFlag::Utf16);
    }
    // The caret now stands behind the break, so its section is the new one. The operation below
    // wants an index, hence the search; a null section runs through to the end and is caught by
    // the same check.
    model::TSection* envelope = document.GetSectionOfParagraph(document.cursor.paragraph);
    int index = 0;
    while (index < document.SectionCount() && document.Section(index) != envelope)
        ++index;
    if (!envelope || index >= document.SectionCount())
        return;
    const std::uint32_t none[model::HeaderSlot::Count] = {};
    // The links are set before the stories are created, so that the section is on its own when it
    // receives them.
    ChangeSectionHeaderLinks(document, envelope, none);
    {
        FlagPush inserting(document, kHeaderFooterInsertFlag);
        (new TCreateHeaderFootersOperation(index, {0, 1, 2, 3, 4, 5}))->Execute(document);
        const int first = document.GetStoryStart(model::Story::HeadersFooters);
        const int last = first + model::HeaderSlot::Count - 1;
        model::CharFormat tiny = model::AllMixedCharFormat();
        // The size counts half points, so 2 is one point. The other slots stay unset and leave the
        // stories' remaining formatting alone.
        tiny[model::CharSlot::Size] = 2;
        DocRange stories{{first, 0, 0, 0}, {last, document.ParLength(last), 0, 0}};
        FormatCharacters(document, nullptr, &stories, tiny, kFormatNoSelectionRestore);
    }
    document.SetSwitch(kTypingFormatFlag, false);
}

ManualHyphenationDialog* hyphenationDialog = nullptr;

constexpr std::uint8_t kSoftHyphen = model::CharCode::OptionalHyphen;
constexpr int kHyphenationKind = 57;  // "Hyphenation"

// One change of a manual hyphenation run: the first of a word starts an undo step, the rest of
// the word's changes join it.
void PerformHyphenationStep(TDoc& document, int action, ActionArguments* arguments, bool firstOfWord) {
    if (firstOfWord) {
        // The override must be taken back right after the action, or later unrelated actions would
        // be recorded as hyphenation too.
        document.operationKindOverride = kHyphenationKind;
        document.PerformOperation(action, arguments);
        document.operationKindOverride = kNoKindOverride;
    } else {
        PerformGrouped(document, action, arguments, kHyphenationKind);
    }
}

// The width lines of the paragraph are laid out at: that of its laid-out lines, else the text
// width of its section's page less its indents.
std::int32_t LineWidthOf(TDoc& document, int paragraph) {
    // The laid-out width is preferred because breaks found at another width would not match the
    // lines the user sees.
    model::TPar& par = *document.Paragraph(paragraph);
    if (const layout::TLine* line = par.LineCount() > 0 ? layout::LineAt(par, 0) : nullptr; line && line->Width > 0)
        return line->Width;
    const model::TSection* section = document.GetPageSetupSection(paragraph);
    std::int32_t width = 9000;
    if (section)
        width = section->pageSetup.pageWidth - section->pageSetup.leftMargin - section->pageSetup.rightMargin;
    width -= model::GetParFormatAttr(par.format, model::ParAttr::LeftIndent) +
             model::GetParFormatAttr(par.format, model::ParAttr::RightIndent);
    // Keeps deep indents from leaving no room for text: a text width of 9026 less indents of 8500
    // gives 526, which is raised to 720.
    return std::max<std::int32_t>(width, 720);
}

// Runs the dialog over the lines of one paragraph from character from up to character to.
// False when the user cancelled.
bool HyphenateParagraph(TDoc& document, int paragraph, int from, int to, std::int32_t width) {
    // A reference to the state the line layout itself reads and fills. Each round names one line,
    // lays the whole paragraph out again and looks at what was found there; the fresh layout is
    // needed because an answer on one line moves the text of the following ones.
    layout::ManualHyphenationState& state = layout::ManualHyphenation();
    for (int line = 0;; ++line) {
        // Fetched anew in each round, because the edits of the round before may have replaced the
        // paragraph record.
        model::TPar& par = *document.Paragraph(paragraph);
        state = layout::ManualHyphenationState{};
        state.Active = true;
        state.Document = &document;
        state.Paragraph = paragraph;
        state.Line = line;
        layout::FormatParagraphLines(par, 0, width, nullptr);
        // The findings are copied and the state switched off at once, so that layouts caused by
        // the scrolling and the edits below neither search for words nor overwrite them.
        const layout::ManualHyphenationState found = state;
        state.Active = false;
        if (line >= par.LineCount() - 1)
            return true;  // the last line ends the paragraph, not inside a word
        const layout::TLine* laid = layout::LineAt(par, line);
        if (!laid)
            return true;
        const int lineStart = laid->CharOffset;
        const int lineEnd = laid->CharOffset + laid->CharCount;
        // The line ends before the span starts; later lines may still reach into it.
        if (lineEnd <= from)
            continue;
        if (lineStart >= to)
            return true;
        if (!found.Candidate || found.WordLength <= 0)
            continue;

        const std::uint8_t* text = par.PlainText().Data();
        const int wordStart = found.WordStart;
        const int wordEnd = std::min(found.WordStart + found.WordLength, par.Length());
        std::string plain;
        std::vector<int> kept;  // paragraph offsets of the word's characters other than soft hyphens
        for (int i = wordStart; i < wordEnd; ++i)
            if (text[i] != kSoftHyphen) {
                plain += static_cast<char>(text[i]);
                kept.push_back(i);
            }
        // A break needs a character on both sides. This also guarantees that the bounds of the
        // clamp below are in order.
        if (kept.size() < 2)
            continue;
        ManualHyphenationRequest request;
        request.word = AnsiToWideCP(plain, 1252);
        if (layout::HyphenationService* service = layout::GetHyphenationService())
            service->GetBreakPoints(found.Language, layout::TrimWordForHyphenation(plain, found.Language), request.points);
        // Turns the layout's break position, which counts soft hyphens, into a count without them.
        // For a word of six letters with a soft hyphen after the second and a break position of 5,
        // the kept offsets are 0, 1, 3, 4, 5 and 6, and four of them lie before the break, so fits
        // is 4. Without a break position any place inside the word is allowed and none is
        // suggested.
        int fits = static_cast<int>(kept.size()) - 1;
        if (found.BreakPosition >= 0) {
            fits = 0;
            for (int i : kept)
                fits += i < wordStart + found.BreakPosition ? 1 : 0;
        }
        request.suggested = found.BreakPosition >= 0 ? fits : -1;
        request.lowest = 1;
        request.highest = std::clamp(fits, 1, static_cast<int>(kept.size()) - 1);

        // Selects the word and puts the caret at its end, so that the scrolling brings the word in
        // question into view.
        document.SetSelection(paragraph, wordStart, 0, wordEnd, paragraph);
        document.cursor = model::DocPosition{paragraph, wordEnd, 0, 0};
        // From here on par may be stale: the edits below replace paragraph records.
        Host().ScrollToCaret(document);
        int position = -1;
        // With no dialog installed the run ends as if the user had cancelled.
        if (!hyphenationDialog || !hyphenationDialog->Ask(document, request, position))
            return false;

        const int lengthBefore = document.ParLength(paragraph);
        bool first = true;
        // The soft hyphens of the word's part on this line go, the last first.
        for (int i = wordEnd - 1; i >= std::max(wordStart, lineStart); --i) {
            // Going backwards, a deletion shifts only characters that were already looked at, so
            // the remaining offsets stay valid.
            if (document.Paragraph(paragraph)->PlainText().Data()[i] != kSoftHyphen)
                continue;
            DeleteTextArguments deletion;
            deletion.range = DocRange{{paragraph, i, 0, 0}, {paragraph, i + 1, 0, 0}};
            PerformHyphenationStep(document, EditAction::DeleteText, &deletion, first);
            first = false;
        }
        // A position of 0 or one at the word's end adds no hyphen, but the removal of the old soft
        // hyphens stands.
        if (position > 0 && position < static_cast<int>(kept.size())) {
            // Counted in the word without soft hyphens; those left on the line before stay.
            int at = wordStart;
            const std::uint8_t* now = document.Paragraph(paragraph)->PlainText().Data();
            // Walks on until enough real characters have been passed. For a word at offset 10 and
            // position 2 this gives 12, or 13 if a soft hyphen kept from the line before lies
            // between them.
            for (int seen = 0; at < document.ParLength(paragraph) && seen < position; ++at)
                if (now[at] != kSoftHyphen)
                    ++seen;
            document.cursor = model::DocPosition{paragraph, at, 0, 0};
            // Collapses the selection; with the word still selected, typing would replace it with
            // the hyphen.
            document.SetSelection(paragraph, at, 0, at, paragraph);
            TypeTextArguments hyphen;
            hyphen.text = std::string(1, '\x1F');
            // Starts the undo step itself when no soft hyphen was removed, and otherwise joins the
            // step of the first removal.
            PerformHyphenationStep(document, EditAction::TypeText, &hyphen, first);
        }
        // A word the user hyphenated moved the line's end: its text shrinks or grows by a few
        // characters, and the span to look at with it.
        to += document.ParLength(paragraph) - lengthBefore;
    }
}

}  // namespace

// The dialog is not owned and must stay alive for as long as it is set here.
void SetManualHyphenationDialog(ManualHyphenationDialog* dialog) { hyphenationDialog = dialog; }
QUILLORA_SERVICE_PORT(SetManualHyphenationDialog, hyphenationDialog != nullptr);

void HyphenateManually(TDoc& document, const HyphenationOptions& options) {
    EditingHost& host = Host();
    // The earlier setting is kept and put back at the end, on the cancelled path as well.
    const bool spelling = host.SwitchSpellAsYouType(false);
    ChangeHyphenationOptionsArguments apply;
    apply.options = options;
    // Performed first, and as an action of its own, because the layouts that look for words must
    // already work with the new options.
    document.PerformOperation(EditAction::ChangeHyphenationOptions, &apply);

    // The ranges are copied up front, since the loop moves the selection from word to word.
    // Without a selection the whole story around the caret is gone through.
    std::vector<DocRange> ranges;
    if (document.HasSelection()) {
        for (int i = 0; i < document.selection->Count(); ++i)
            ranges.push_back(document.selection->GetRange(i));
    } else {
        DocRange story;
        document.GetCurrentStoryRange(story);
        ranges.push_back(story);
    }
    document.CompletePagination();
    int skipped = 0;
    bool cancelled = false;
    for (const DocRange& range : ranges) {
        const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
        for (int p = std::max(0, range.start.paragraph); p <= last && !cancelled; ++p) {
            if (model::IsParagraphHidden(document, p))
                continue;
            // Counted and not just passed over, as the closing message tells the user how many
            // paragraphs were left out.
            if (model::GetParFormatAttr(document.Paragraph(p)->format, model::ParAttr::NoHyphenation) > 0) {
                ++skipped;
                continue;
            }
            // The offsets of the range limit its first and last paragraph; those in between are
            // taken in full.
            const int from = p == range.start.paragraph ? range.start.offset : 0;
            const int to = p == range.end.paragraph ? range.end.offset : document.ParLength(p);
            cancelled = !HyphenateParagraph(document, p, from, to, LineWidthOf(document, p));
        }
        if (cancelled)
            break;
    }
    // Clears the shared state, which would otherwise go on holding a pointer to this document.
    layout::ManualHyphenation() = layout::ManualHyphenationState{};
    // The paragraphs were laid out one by one outside the pagination, so the document is marked as
    // changed from its start.
    document.MarkChangedFromParagraph(0);
    host.ScrollToCaret(document);
    host.SwitchSpellAsYouType(spelling);
    // Cancelling only leaves out the message; words hyphenated so far keep their hyphens and can
    // be undone one by one.
    if (cancelled)
        return;
    if (skipped == 0) {
        host.ShowInformation("Hyphenation is complete.");
        return;
    }
    host.ShowInformation(
        "Hyphenation is complete.\r\rQuillora skipped over " + std::to_string(skipped) +
        " paragraph(s) which had the \"Do not hyphenate\" attribute set. If you now want to hyphenate these "
        "paragraphs either automatically or manually, you must first toggle the \"Do not hyphenate\" attribute off "
        "for these paragraphs (\"Format | Paragraph...\" dialog, \"Line and Page Breaks\" tab).");
}

// Gives an empty string when the resource is not there, which OpenTemplate turns down.
std::string BuiltInEnvelopeTemplate() {
    std::size_t size = 0;
    const void* data = LoadResourceData("ENVADDRFNT", "DOCTEMPLATE", size);
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

void SetHiddenDocumentOpener(HiddenDocumentOpener open) { opener = open; }
QUILLORA_SERVICE_PORT(SetHiddenDocumentOpener, opener != nullptr);

// Falls back on the built-in template when the given text is empty, cannot be opened or lacks an
// address style. The result is null if that fails too.
std::unique_ptr<TDoc> OpenEnvelopeTemplate(std::string_view addrFont) {
    std::unique_ptr<TDoc> source = OpenTemplate(addrFont);
    return source ? std::move(source) : OpenTemplate(BuiltInEnvelopeTemplate());
}

// Removes all line ends at the end but keeps those between lines: "A\r\nB\r\n\r\n" becomes
// "A\r\nB". A lone "\n" is not counted as a line end.
std::u16string TrimDeliveryAddress(std::u16string_view address) {
    while (EndsWithLineEnd(address))
        address.remove_suffix(2);
    return std::u16string(address);
}

// Leaves exactly one line end, however many there were, so that the delivery address typed next
// begins in a paragraph of its own.
std::u16string TrimReturnAddress(std::u16string_view address) { return TrimDeliveryAddress(address) + u"\r\n"; }

// The delivery address follows the return block, so the height already used is taken off its
// distance from the top. With a height of 5940, a share of 4000 and a block of 1000, that is 2376
// - 1000 = 1376. A block reaching lower than that point gives 0.
std::int32_t DeliverySpaceBefore(std::int32_t height, std::int32_t deliveryTop, std::int32_t returnBlockHeight) {
    return std::max<std::int32_t>(0, Share(height, deliveryTop) - returnBlockHeight);
}

void CreateEnvelope(TDoc& document, const std::u16string& deliveryAddress,
                    const std::optional<std::u16string>& returnAddress, bool mayReuse, EnvelopeSettings& settings) {
    if (document.ParagraphCount() == 0)
        return;
    // Comes first because the settings below apply to the section at the caret, which has to be
    // the envelope's by then.
    PrepareEnvelopeSection(document, mayReuse);

    model::PageSetup setup;
    model::InitPageSetup(setup);
    setup.pageWidth = settings.width;
    setup.pageHeight = settings.height;
    setup.orientation = 1;
    // Without margins, the addresses can be placed from the page's edges by indent and space
    // before alone.
    setup.leftMargin = setup.rightMargin = setup.topMargin = setup.bottomMargin = 0;
    setup.headerDistance = setup.footerDistance = 0;
    // The first paragraph of the text gets no space before in the layout, so an envelope at the
    // document's start is moved down by its top margin instead.
    const std::int32_t lead =
        document.cursor.paragraph != 0 ? 0
        : returnAddress                ? Share(settings.height, settings.returnTop)
                                       : DeliverySpaceBefore(settings.height, settings.deliveryTop, 0);
    setup.topMargin = lead;
    // An empty range at the caret, so that the page settings and the section format go to the
    // caret's section.
    const DocRange here{document.cursor, document.cursor};
    ChangePageSettings(document, setup, here);
    model::SectionFormat envelopeFormat;
    envelopeFormat.breakKind = kKeepBreakKind;
    FormatSections(document, here, envelopeFormat);

    std::unique_ptr<TDoc> source = OpenTemplate(settings.templateText);
    if (!source) {
        // Written back into the caller's settings, so an unusable template is replaced there as
        // well and not tried again next time.
        settings.templateText = BuiltInEnvelopeTemplate();
        source = OpenTemplate(settings.templateText);
    }
    if (source)
        ImportEnvelopeStyles(document, *source);
    // Stands in for a missing template and supplies default character formats. It must outlive the
    // reference bound on the next line.
    TDoc empty(true);
    const TDoc& styles = source ? *source : empty;

    // The page size is read back from the section, so that the addresses are placed by what it now
    // holds.
    const model::TSection* section = document.GetSectionOfParagraph(document.cursor.paragraph);
    const std::int32_t width = section ? section->pageSetup.pageWidth : settings.width;
    const std::int32_t height = section ? section->pageSetup.pageHeight : settings.height;
    std::int32_t returnBlock = 0;
    if (returnAddress) {
        const std::int32_t spaceBefore = Share(height, settings.returnTop);
        // The part already covered by the top margin is taken off. With a height of 5940 and a
        // share of 500 the distance is 297; at the document's start lead is 297 too, and the space
        // before becomes 0.
        const DocRange inserted = InsertAddress(document, TrimReturnAddress(*returnAddress), kEnvelopeReturnStyle, styles,
                                                Share(width, settings.returnLeft), spaceBefore - lead);
        // Includes the distance above the block, so the sum reaches from the page's top to the end
        // of the return address.
        returnBlock = AddressBlockHeight(document, inserted, width) + spaceBefore;
    }
    const std::int32_t deliveryBefore = DeliverySpaceBefore(height, settings.deliveryTop, returnBlock);
    // With a return address, lead is already part of the block's height and must not be taken off
    // twice.
    InsertAddress(document, TrimDeliveryAddress(deliveryAddress), kEnvelopeAddressStyle, styles,
                  Share(width, settings.deliveryLeft), returnAddress ? deliveryBefore : deliveryBefore - lead);
    document.SetSwitch(kEnvelopeDoneFlag, false);
    RestoreSelectionAndCaret(document);
}

// The symbol goes in as pasted data with a character as its source, so it follows the paste path;
// the flag is held until this routine returns.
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
    // A selection numbers all the sections it touches, no selection just the caret's. Null
    // sections are dropped below, and nothing is executed if none remain.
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
    // Brought into the stored form before the comparison, with switches as 0 or 1 and negative
    // numbers as 0. Options that come out equal to the document's execute no operation.
    TChangeHyphOptionsOperation::Options swapped;
    swapped.autoHyphenation = options.autoHyphenation ? 1 : 0;
    swapped.hyphenateCapitals = options.hyphenateCapitals ? 1 : 0;
    swapped.hyphenationZone = std::max<std::int32_t>(0, options.hyphenationZone);
    swapped.hyphenationLimit = std::max<std::int32_t>(0, options.hyphenationLimit);
    if (swapped.autoHyphenation == document.autoHyphenation && swapped.hyphenateCapitals == document.hyphenateCapitals &&
        swapped.hyphenationZone == document.hyphenationZone && swapped.hyphenationLimit == document.hyphenationLimit)
        return;
    (new TChangeHyphOptionsOperation(swapped))->Execute(document);
    RestoreSelectionAndCaret(document);
}

// Counts the unbroken run of envelope pages at the document's end and never includes page 0. If
// pages 3 and 4 of five are envelopes the result is 2; if the last page is not one, it is 0
// whatever comes before.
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

// With a selection, one envelope paragraph in it is enough to return every page from its start to
// its end. Without one, the caret's page counts if it holds an envelope. An empty result means
// that there is nothing to work on.
std::vector<int> SelectedEnvelopePages(TDoc& document) {
    if (document.GetStoryOfParagraph(document.cursor.paragraph) != model::Story::Main)
        return {};
    if (document.HasSelection()) {
        model::DocPosition first = document.selection->GetRange(0).start;
        model::DocPosition last = document.selection->GetRange(document.selection->Count() - 1).end;
        bool found = false;
        for (int i = 0; i < document.selection->Count() && !found; ++i) {
            const model::DocRange& range = document.selection->GetRange(i);
            for (int p = range.start.paragraph; p <= range.end.paragraph && !found; ++p)
                found = IsEnvelopeStyle(document, *document.Paragraph(p));
        }
        // Laying out the two positions also fills in their page numbers, which the loop below
        // needs.
        if (!found || !document.EnsurePositionLaidOut(first, true) || !document.EnsurePositionLaidOut(last, false))
            return {};
        std::vector<int> pages;
        for (int page = first.page; page <= last.page; ++page)
            pages.push_back(page);
        return pages;
    }
    // If the caret's page is no envelope but the document ends with some, the caret is moved to
    // the end of the main text and its page is tried once more. The caret stays there afterwards.
    for (int attempt = 0; attempt < 2; ++attempt) {
        model::DocPosition at = document.cursor;
        if (!document.EnsurePositionLaidOut(at, false) || at.page < 0 || at.page >= document.pages.Count())
            return {};
        if (PageHoldsEnvelope(document, *document.pages.GetAs<layout::TPage>(at.page)))
            return {at.page};
        if (attempt > 0 || CountEnvelopePages(document) == 0)
            return {};
        const int last = document.GetStoryEnd(model::Story::Main);
        document.MoveCursorTo(model::DocPosition{last, document.ParLength(last), 0, 0}, 1, 0);
    }
    return {};
}

bool InsertEnvelopeStep(TDoc& document, const std::u16string& delivery,
                        const std::optional<std::u16string>& returnAddress, bool mayReuse,
                        EnvelopeSettings& settings, bool continues) {
    CreateEnvelopeArguments args;
    args.deliveryAddress = delivery;
    args.returnAddress = returnAddress;
    args.mayReuse = mayReuse;
    // Passed by pointer, so a replaced template text reaches the caller's settings.
    args.settings = &settings;
    // Taken before the action, since an unchanged serial afterwards is the sign that no new
    // operation was recorded.
    const std::int32_t before = document.GetLastOperationSerial();
    document.PerformOperation(EditAction::CreateEnvelope, &args);
    TOperation* last = LastOperation(document);
    if (!last || last->serial == before)
        return false;
    // Marks the new operation as a continuation of the one before it.
    if (continues)
        last->flags |= OperationFlag::Continues;
    return true;
}

void InstallSymbolsAndEnvelopes() {
    // The routines check the type of their arguments and do nothing when it is null or another
    // one.
    SetActionRoutine(EditAction::InsertSymbol, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<InsertSymbolArguments*>(a))
            InsertSymbol(d, args->character, Utf8ToWide(args->fontName), args->fromKeyboard);
    });
    SetActionRoutine(EditAction::SetPageNumbering, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<SetPageNumberingArguments*>(a))
            SetPageNumbering(d, args->numbering);
    });
    // Runs separately from the routine, because the page fields can show the new numbers only once
    // the numbering has changed.
    SetActionFollowUp(EditAction::SetPageNumbering, UpdatePageFieldsAfterNumbering);
    SetActionRoutine(EditAction::CreateEnvelope, [](TDoc& d, ActionArguments* a) {
        // The settings are checked here because CreateEnvelope takes them by reference and cannot
        // tell that they are missing.
        if (auto* args = dynamic_cast<CreateEnvelopeArguments*>(a); args && args->settings)
            CreateEnvelope(d, args->deliveryAddress, args->returnAddress, args->mayReuse, *args->settings);
    });
    SetActionRoutine(EditAction::ChangeHyphenationOptions, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<ChangeHyphenationOptionsArguments*>(a))
            ChangeHyphenationOptions(d, args->options);
    });
}

}  // namespace editing
