/*
 * Shows a document's formatting as a text report with links and carries out what a click on a link
 * asks for. A refresh writes the report into the box, hovering previews a link's ranges in the
 * document, and a click goes to RevealLinkAction, which picks the action by the link's id. Actions
 * look up their ranges through LinkRanges, work on the document through operations or commands,
 * and end by asking for a command refresh. The scroll place, the expanded groups and the
 * comparison are kept per document in RevealDocState, while the scope and the section switches are
 * options shared by all documents.
 */
#include "panels/RevealPanel.h"

#include <algorithm>
#include <memory>
#include <set>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "commands/MenuResources.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/EditingEntry.h"
#include "editing/fields/Fields.h"
#include "editing/Formatting.h"
#include "editing/styles/StyleListOperation.h"
#include "editing/UndoHistory.h"
#include "framework/App.h"
#include "framework/forms/Hints.h"
#include "framework/controls/HyperBox.h"
#include "framework/Menus.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/DocAnalysis.h"
#include "model/Document.h"
#include "model/LanguageMark.h"
#include "model/FormatDescription.h"
#include "model/Styles.h"
#include "panels/ControlBrd.h"
#include "panels/EditStyleListFrm.h"
#include "panels/PanelPages.h"
#include "panels/RevealReport.h"
#include "platform/Keyboard.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "framework/base/Utils.h"
#include "platform/ServicePorts.h"

const TClass panels::TRevealPanelClass{"TRevealPanel", &TCustomControlClass, nullptr, {}, {}, {}};

namespace panels {

using namespace model;

namespace {

// Set at the end of the panel's constructor and cleared by its destructor; RevealPanel() returns
// null outside that span.
TRevealPanel* revealPanelThePanel = nullptr;
// Null until SetRevealStyleEditor is called; until then the style links 60 to 63 do nothing.
RevealStyleEditor styleEditor = nullptr;

// The kind an undo step takes when the formatting of one compared fragment goes to the other.
constexpr std::uint8_t kPasteAllFormattingKind = 14;
// RevealLinkAction clears this bit of EditFlags while a link's action runs and puts the old value
// back afterwards.
constexpr std::uint32_t kWordFormattingEditFlag = 0x80;
constexpr int kHintFlagNegatives = 2;

// A pooled fragment of the ranges (one empty range at the cursor when there are none).
TCompoundFragment* FragmentOf(TDoc& document, const std::vector<DocRange>& ranges) {
    // The caller owns the fragment and must hand it back with ReleaseFragment on every path.
    TCompoundFragment* f = AcquireFragment();
    if (ranges.empty()) {
        f->SetSingleRange(document.cursor.paragraph, document.cursor.offset, document.cursor.paragraph,
                          document.cursor.offset);
        return f;
    }
    // Starting from a count of zero, each range is inserted at the current count, so the fragment
    // holds just the given ranges in their given order.
    f->SetCount(0);
    for (const DocRange& r : ranges)
        InsertFragmentRange(*f, f->Count(), r);
    return f;
}

// An empty result means that nothing is selected. Callers that restore a saved selection test for
// it and collapse the selection instead, because SelectRanges ignores an empty list.
std::vector<DocRange> SelectionRanges(TDoc& document) {
    std::vector<DocRange> out;
    if (!document.HasSelection())
        return out;
    for (int i = 0; i < document.selection->Count(); ++i)
        out.push_back(document.selection->GetRange(i));
    return out;
}

// The ranges the panel's values come from: the analysed text when the whole scope is shown,
// else the selection.
std::vector<DocRange> RevealScopeRanges(TDoc& document) {
    // Without a selection the result is empty here, and FragmentOf then turns it into an empty
    // range at the cursor.
    if (!(Options().GeneralFlags & kRevealWholeScopeFlag))
        return SelectionRanges(document);
    std::vector<DocRange> out;
    TCompoundFragment* f = RevealAnalysedFragment(document);
    for (int i = 0; i < f->Count(); ++i)
        out.push_back(f->GetRange(i));
    // The ranges are copied out first, so the result does not depend on the fragment that is given
    // back here.
    ReleaseFragment(f);
    return out;
}

// Compares position by position and in order: the same ranges listed in another order, or one
// range split in two, count as different. Two empty lists are equal.
bool Same(const std::vector<DocRange>& a, const std::vector<DocRange>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ComparePositions(a[i].start, b[i].start) != 0 || ComparePositions(a[i].end, b[i].end) != 0)
            return false;
    return true;
}

// Checks ranges recorded earlier against the document as it is now, since paragraphs may have gone
// or become shorter. The end paragraph is tested before its length is asked for, so ParLength is
// not called past the last paragraph. An empty list passes.
bool Valid(TDoc& document, const std::vector<DocRange>& ranges) {
    for (const DocRange& r : ranges)
        if (r.start.paragraph < 0 || r.end.paragraph >= document.ParagraphCount() ||
            r.end.offset > document.ParLength(r.end.paragraph) || ComparePositions(r.start, r.end) > 0)
            return false;
    return true;
}

// Leaves the cursor at the start of the first range, so a caller that wants the old cursor back
// must set it after this call. An empty list leaves both selection and cursor alone.
void SelectRanges(TDoc& document, const std::vector<DocRange>& ranges) {
    if (ranges.empty())
        return;
    const DocRange& first = ranges.front();
    const DocRange& last = ranges.back();
    // Spans everything from the first start to the last end, and the Assign below narrows it to
    // the exact ranges. For 2:0 to 2:5 and 4:1 to 4:3 (paragraph:offset) the span is 2:0 to 4:3,
    // and paragraph 3 drops out again with the Assign. This relies on the ranges being in document
    // order.
    document.SetSelection(first.start.paragraph, first.start.offset, 0, last.end.offset, last.end.paragraph);
    TCompoundFragment* f = FragmentOf(document, ranges);
    document.selection->Assign(*f);
    ReleaseFragment(f);
    document.SelectionChanged();
    document.cursor.paragraph = first.start.paragraph;
    document.cursor.offset = first.start.offset;
}

// Moves the cursor without touching the selection. A document without a window gets the new cursor
// but no scrolling or painting.
void ShowRangeInDocument(TDoc& document, const DocRange& range) {
    document.cursor.paragraph = range.start.paragraph;
    document.cursor.offset = range.start.offset;
    if (document.window) {
        // Declared ahead of both calls so that it is in force for the scroll and the repaint
        // alike.
        FlagPush noScroll(document, 13);
        document.ScrollToCaret(4);
        document.Repaint();
    }
}

// Used when an action takes over from the hover preview; LinkHover uses EndHighlight when the
// preview is simply to go. State 0 means that no preview is on, and then neither does anything.
void AcceptHighlight(TDoc& document) {
    if (document.highlight.state != 0)
        document.AcceptTemporaryHighlight(false);
}

void EndHighlight(TDoc& document) {
    if (document.highlight.state != 0)
        document.EndTemporaryHighlight();
}

// The ranges a link names: its table entry, or the object fragment of the page.
bool LinkRanges(TDoc& document, int id, std::int32_t argument, std::vector<DocRange>& out) {
    // These ids are looked up by the id itself and ignore the argument. For the other ids the
    // argument is the key into the link table.
    if ((id >= 1000 && id <= 2000) || (id >= 3000 && id <= 4000)) {
        const std::vector<DocRange>* f = LookupLinkFragment(document, id);
        if (!f)
            return false;
        out = *f;
    } else {
        const RevealLinkTarget* target = LookupRevealLink(document, argument);
        if (!target || target->ranges.empty())
            return false;
        out = target->ranges;
    }
    // On a failed check the result is false although out has been filled, so callers must test the
    // result before acting on the ranges.
    return Valid(document, out);
}

// Null stands for "no such style", both for an index out of range and for a document without a
// style list. The pointer leads into the document's own list, so it must not be kept across an
// operation that changes the list.
const TStyle* StyleAt(TDoc& document, int index) {
    if (!document.styleList || index < 0 || index >= document.styleList->Count())
        return nullptr;
    return &(*document.styleList)[index];
}

// Without ranges the cursor's paragraph decides. The clamp keeps an outdated number usable: with 5
// paragraphs, paragraph 7 becomes 4. It needs a document of at least one paragraph.
int StyleOfFirstParagraph(TDoc& document, const std::vector<DocRange>& ranges) {
    const int p = ranges.empty() ? document.cursor.paragraph : ranges.front().start.paragraph;
    return GetParFormatAttr(document.Paragraph(std::clamp(p, 0, document.ParagraphCount() - 1))->format, ParAttr::Style);
}

// ---- the actions

void Selecting(TDoc& document, int id, std::int32_t argument, bool ctrl) {
    std::vector<DocRange> ranges;
    if (!LinkRanges(document, id, argument, ranges))
        return;
    // With Ctrl the link's ranges are locked instead of selected. The lock's arguments name no
    // ranges, so they are selected for the operation, and the user's selection and cursor are put
    // back after it.
    if (ctrl) {
        AcceptHighlight(document);
        const std::vector<DocRange> saved = SelectionRanges(document);
        const DocPosition cursor = document.cursor;
        SelectRanges(document, ranges);
        editing::LockRangesArguments lock;
        document.PerformOperation(editing::EditAction::LockRanges, &lock);
        if (saved.empty()) {
            document.CollapseSelection(0);
            document.cursor = cursor;
        } else {
            SelectRanges(document, saved);
            // Set after SelectRanges, which has just moved the cursor to the start of the first
            // saved range.
            document.cursor = cursor;
        }
        document.SelectionChanged();
        return;
    }
    if (Same(ranges, SelectionRanges(document))) {
        // A click on ranges already selected while a preview is on just accepts the preview. Later
        // clicks step through the ranges.
        if (document.highlight.state != 0) {
            AcceptHighlight(document);
            return;
        }
        // The next selected range after the one holding the cursor.
        int next = 0;
        // The last range that starts at or before the cursor wins, and the one after it is shown.
        // With three ranges starting at 10, 20 and 30 and the cursor at 20, next ends as 2, the
        // range at 30; from 30 it is 3 % 3 = 0, back to the first. A cursor ahead of them all
        // leaves 0.
        for (std::size_t i = 0; i < ranges.size(); ++i)
            if (ComparePositions(ranges[i].start, document.cursor) <= 0)
                next = static_cast<int>((i + 1) % ranges.size());
        ShowRangeInDocument(document, ranges[static_cast<std::size_t>(next)]);
        return;
    }
    AcceptHighlight(document);
    {
        // Selecting must not scroll by itself: whether to scroll is decided below, once the new
        // ranges can be tested for visibility.
        FlagPush noCaret(document, DocSwitch::NoScrollToCaret);
        SelectRanges(document, ranges);
    }
    if (document.window) {
        // One visible range is enough to leave the view where it is, so a click does not make the
        // text jump needlessly.
        bool visible = false;
        for (const DocRange& r : ranges)
            visible = visible || document.IsRangeVisible(r);
        if (!visible) {
            // Holds back painting during the scroll; the Repaint after this block then draws
            // selection and scroll together.
            FlagPush noRepaint(document, DocSwitch::NoRepaint);
            document.ScrollToCaret(4);
        }
        document.Repaint();
    }
}

void FontDialog(TDoc& document, int id, std::int32_t argument) {
    CharFormat format{};
    TCompoundFragment* fragment = nullptr;
    std::vector<DocRange> ranges;
    // The link for the whole scope starts from the values the report already worked out. With
    // neither the whole-scope option nor a selection the fragment stays null, and the operation is
    // performed without one.
    if (id == 4900) {
        format = RevealValues().uniformChar;
        if (Options().GeneralFlags & kRevealWholeScopeFlag)
            fragment = RevealAnalysedFragment(document);
        else if (document.HasSelection())
            fragment = CloneFragment(*document.selection);
    } else {
        if (!LinkRanges(document, id, argument, ranges))
            return;
        fragment = FragmentOf(document, ranges);
        document.GetFragmentCharAttrs(*fragment, format);
    }
    // Language is kept out of the font dialog, as ChangeLanguage handles it. The copy for
    // comparison is taken after this line, so the masking itself does not count as a change.
    format[CharSlot::Language] = kMixed;
    const CharFormat before = format;
    // Cancel, and OK without a changed value, both skip the operation, so neither adds an undo
    // step.
    if (commands::Dialogs().ShowFontFormatDialog(format, 0, 9000) && !CharAttrsEqual(format, before)) {
        editing::FormatCharactersArguments change;
        change.fragment = fragment;
        change.attributes = format;
        document.PerformOperation(editing::EditAction::FormatCharacters, &change);
        if (id != 4900 && !ranges.empty())
            ShowRangeInDocument(document, ranges.front());
    }
    if (fragment)
        ReleaseFragment(fragment);
}

void ParagraphDialog(TDoc& document, int id, std::int32_t argument) {
    ParFormat format{};
    std::vector<DocRange> ranges;
    if (id == 6250) {
        format = RevealValues().uniformPar;
        ranges = RevealScopeRanges(document);
    } else {
        if (!LinkRanges(document, id, argument, ranges))
            return;
        TCompoundFragment* f = FragmentOf(document, ranges);
        document.GetFragmentParFormat(*f, format);
        ReleaseFragment(f);
    }
    // RevealScopeRanges may return nothing for 6250; FragmentOf then supplies the cursor's
    // paragraph, so the heading test and the operation still have a range to work on.
    TCompoundFragment* fragment = FragmentOf(document, ranges);
    // One heading paragraph anywhere in the ranges is enough to open the dialog in its heading
    // mode (2 instead of 0), and the search stops at the first one found.
    bool heading = false;
    for (int i = 0; i < fragment->Count() && !heading; ++i) {
        const DocRange& r = fragment->GetRange(i);
        for (int p = r.start.paragraph; p <= r.end.paragraph && p < document.ParagraphCount() && !heading; ++p)
            if (const TStyle* s = StyleAt(document, GetParFormatAttr(document.Paragraph(p)->format, ParAttr::Style)))
                heading = s->IsHeading();
    }
    const ParFormat before = format;
    if (commands::Dialogs().ShowParagraphFormatDialog(format, heading ? 2 : 0, 10000)) {
        // Puts the paragraph's style back to what it was before the bytes are compared, so the
        // dialog cannot change the style by this route and a difference there does not trigger an
        // operation.
        CopyParFormatAttr(format, ParAttr::Style, before);
        if (!std::equal(std::begin(format.bytes), std::end(format.bytes), std::begin(before.bytes))) {
            editing::FormatParagraphsArguments change;
            change.fragment = fragment;
            change.format = format;
            document.PerformOperation(editing::EditAction::FormatParagraphs, &change);
            if (id != 6250 && !ranges.empty())
                ShowRangeInDocument(document, ranges.front());
        }
    }
    ReleaseFragment(fragment);
}

// The style's values for every attribute the group's inventory entries set.
void RemoveDirectFormatting(TDoc& document, int id, std::int32_t argument) {
    std::vector<DocRange> ranges;
    if (!LinkRanges(document, id, argument, ranges))
        return;
    // The ids differ in two ways: 6000 and 10000 act on characters, 6100 and 10200 on paragraphs;
    // 6000 and 6100 name a whole group of ranges, 10000 and 10200 a single range out of one.
    const bool characters = id == 6000 || id == 10000;
    const bool single = id == 10000 || id == 10200;
    // The style of the first range's paragraph supplies the values for all the ranges, even if
    // later paragraphs have another style. Without a style the defaults filled in below serve.
    const TStyle* style = StyleAt(document, StyleOfFirstParagraph(document, ranges));
    CharFormat styleChar = DefaultCharFormat();
    ParFormat stylePar = DefaultParFormat();
    if (style)
        ResolveStyleFormatting(*style, &styleChar, &stylePar, 0);
    const TRevealedFormatting& list =
        document.revealedFormatting.lists[characters ? RevealedList::Character : RevealedList::Paragraph];
    auto rangesOf = [](const TCompoundFragment& f) {
        std::vector<DocRange> out;
        for (int i = 0; i < f.Count(); ++i)
            out.push_back(f.GetRange(i));
        return out;
    };
    // The group: the entry fragment equal to the link's, or for one range the one holding it.
    const TCompoundFragment* group = nullptr;
    // The first matching entry in list order settles the group. Say bold covers {A, B}, colour {A,
    // B} and size {A}, in that order. A single-range click on A finds bold, so the group is {A,
    // B}: bold and colour are reset at A, while size stays because its ranges differ from the
    // group's.
    for (int i = 0; i < list.Count() && !group; ++i) {
        const std::vector<DocRange> entry = rangesOf(*list.ValueRanges[i]);
        if (single ? std::any_of(entry.begin(), entry.end(), [&](const DocRange& r) { return Same({r}, ranges); })
                   : SameRevealRanges(document, entry, ranges))
            group = list.ValueRanges[i];
    }
    if (!group)
        return;
    const std::vector<DocRange> groupRanges = rangesOf(*group);
    // Everything starts as mixed, which leaves an attribute as it is; just the slots filled in
    // below are changed by the operation.
    CharFormat cf = AllMixedCharFormat();
    ParFormat pf = AllMixedParFormat();
    for (int i = 0; i < list.Count(); ++i) {
        const int n = list.ValueTypes[i];
        // Language has links of its own, and the paragraph style is what the values come from, so
        // neither is reset here.
        if ((characters ? n == CharSlot::Language : n == ParAttr::Style) ||
            !SameRevealRanges(document, rangesOf(*list.ValueRanges[i]), groupRanges))
            continue;
        if (characters) {
            cf[n] = styleChar[n];
        } else {
            CopyParFormatAttr(pf, n, stylePar);
            // The first-line indent goes with the left indent, and the spacing multiple with the
            // line spacing. Resetting one of a pair alone would leave the style's value combined
            // with a direct one.
            if (n == ParAttr::LeftIndent)
                CopyParFormatAttr(pf, ParAttr::FirstIndent, stylePar);
            if (n == ParAttr::LineSpacing)
                CopyParFormatAttr(pf, ParAttr::LineSpacingMultiple, stylePar);
        }
    }
    // Built from the clicked ranges, not from the group's, so a single-range link changes that one
    // range although the whole group decided which attributes to reset.
    TCompoundFragment* fragment = FragmentOf(document, ranges);
    if (characters) {
        editing::FormatCharactersArguments change;
        change.fragment = fragment;
        change.attributes = cf;
        document.PerformOperation(editing::EditAction::FormatCharacters, &change);
    } else {
        editing::FormatParagraphsArguments change;
        change.fragment = fragment;
        change.format = pf;
        document.PerformOperation(editing::EditAction::FormatParagraphs, &change);
    }
    ReleaseFragment(fragment);
    ShowRangeInDocument(document, ranges.front());
}

// The undo history's name "change language".
constexpr std::uint8_t kChangeLanguageKind = 39;

void ChangeLanguage(TDoc& document, int id, std::int32_t argument) {
    std::vector<DocRange> ranges;
    std::int32_t language = kMixed;
    // The link for the whole scope takes the language already found for the report. The other
    // links merge the language over their own ranges, which gives kMixed where it differs.
    if (id == 11000) {
        language = RevealValues().uniformChar[CharSlot::Language];
        ranges = RevealScopeRanges(document);
    } else {
        if (!LinkRanges(document, id, argument, ranges))
            return;
        CharFormat merged{};
        TCompoundFragment* f = FragmentOf(document, ranges);
        document.GetFragmentCharAttrs(*f, merged);
        ReleaseFragment(f);
        language = merged[CharSlot::Language];
    }
    // The dialog works with a 16-bit value, so a mixed language is shown as 0.
    std::uint16_t chosen = language == kMixed ? 0 : static_cast<std::uint16_t>(language);
    const std::uint16_t before = chosen;
    // The list offers "no proofing" too, as the Format menu's language command does.
    if (!commands::Dialogs().ChooseLanguage(chosen, u"Language", 1, 16000) || chosen == before)
        return;
    CharFormat format = AllMixedCharFormat();
    format[CharSlot::Language] = chosen;
    editing::FormatCharactersArguments change;
    // No ranges means 11000 with nothing selected; the operation then gets no fragment, as in
    // FontDialog.
    TCompoundFragment* fragment = ranges.empty() ? nullptr : FragmentOf(document, ranges);
    change.fragment = fragment;
    change.attributes = format;
    // Must surround just this one operation: left set, it would give later undo steps the name for
    // a language change as well.
    document.operationKindOverride = kChangeLanguageKind;
    document.PerformOperation(editing::EditAction::FormatCharacters, &change);
    document.operationKindOverride = editing::kNoKindOverride;
    model::SetLanguageChanged(document, false);
    if (fragment)
        ReleaseFragment(fragment);
}

// Deletes the styles (never the first) with the styles based on them, as one undo step.
void DeleteUnusedStyles(TDoc& document, const std::vector<int>& styles) {
    if (!document.styleList)
        return;
    const TStyleList& current = *document.styleList;
    // A set, because a style may be listed itself and also be based on another listed one. It also
    // keeps the indexes sorted, which the deletion below needs.
    std::set<std::int32_t> removed;
    for (int s : styles) {
        if (s <= 0 || s >= current.Count())
            continue;
        removed.insert(s);
        std::vector<std::int32_t> derived;
        current.CollectDerived(s, derived, true);
        for (std::int32_t d : derived)
            if (d > 0)
                removed.insert(d);
    }
    if (removed.empty())
        return;
    auto info = std::make_unique<editing::TFormatStyleListInfo>();
    // The deletion is done on a copy of the list. The document's own list is replaced by the
    // operation, which can therefore take it back on undo.
    info->styles = std::make_unique<TStyleList>(&document);
    info->styles->AssignFrom(current);
    // Goes from the highest index down, so a deletion cannot shift a style that is still to go.
    // For {2, 5}, style 5 goes first; the other way round, the old style 5 could sit at 4 by the
    // time its turn came.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        info->styles->DeleteStyle(*it);
    info->removed.assign(removed.begin(), removed.end());
    editing::FormatStyleListArguments change;
    change.info = info.release();
    change.newStyleList = true;
    {
        FlagPush noCaret(document, DocSwitch::NoScrollToCaret);
        document.PerformOperation(editing::EditAction::FormatStyleList, &change);
    }
    // The info was released into the raw pointer of the arguments, so it has to be deleted here.
    // The pointer is read from the arguments again, not from a saved copy. The cast is needed
    // because the field does not have the full type.
    delete static_cast<editing::TFormatStyleListInfo*>(change.info);
}

// Edits style s in the style dialog (60-63) and applies the changed list, with the lists its
// List button changed or made, as one undo step; Cancel puts the document's lists back.
void EditStyleInDialog(TDoc& document, std::int32_t s) {
    if (!styleEditor || !document.styleList || s < 0 || s >= document.styleList->Count())
        return;
    // The style editor may also change lists through this info, so Cancel has to go through
    // RestoreStyleLists; dropping the style's copy would not be enough.
    std::unique_ptr<TFormatStyleListInfo> info = BeginStyleListInfo(document);
    TStyleList& list = *info->styles;
    std::unique_ptr<TStyle> copy = TStyle::CreateCopy(&list, list[s]);
    copy->Work() = list[s].Work();
    if (!styleEditor(*info, *copy, s, 0)) {
        RestoreStyleLists(*info);
        return;
    }
    list[s].Assign(*copy);
    // The style's paragraph format must name the style itself, so its own index is written again
    // after the copy has been assigned.
    SetParFormatAttr(list[s].parFormat, ParAttr::Style, s);
    MarkStyleAndDerivedChanged(*info, s);
    FlagPush noCaret(document, DocSwitch::NoScrollToCaret);
    // Hands the info over, and with it the list that the local reference points into; the list
    // must not be used after this.
    PerformStyleListChange(document, std::move(info));
}

// Takes the group's direct font (6200) or paragraph (6220) formatting into the style of its
// first paragraph and applies the changed list as one undo step.
void IncludeIntoStyle(TDoc& document, int id, std::int32_t argument) {
    if (!document.styleList)
        return;
    std::vector<DocRange> ranges;
    if (!LinkRanges(document, id, argument, ranges))
        return;
    const int s = StyleOfFirstParagraph(document, ranges);
    const TStyleList& current = *document.styleList;
    if (s < 0 || s >= current.Count())
        return;
    auto info = std::make_unique<editing::TFormatStyleListInfo>();
    info->styles = std::make_unique<TStyleList>(&document);
    info->styles->AssignFrom(current);
    std::unique_ptr<TStyle> copy = TStyle::CreateCopy(info->styles.get(), (*info->styles)[s]);
    const bool characters = id == 6200;
    const TRevealedFormatting& revealed =
        document.revealedFormatting.lists[characters ? RevealedList::Character : RevealedList::Paragraph];
    // Supplies the companion values below: an inventory entry carries one value, so the first-line
    // indent and the spacing multiple are read from the first paragraph itself.
    const TPar& first = *document.Paragraph(std::clamp(ranges.front().start.paragraph, 0, document.ParagraphCount() - 1));
    bool any = false;
    for (int i = 0; i < revealed.Count(); ++i) {
        const int n = revealed.ValueTypes[i];
        if (characters ? n == CharSlot::Language : n == ParAttr::Style)
            continue;
        std::vector<DocRange> entry;
        for (int k = 0; k < revealed.ValueRanges[i]->Count(); ++k)
            entry.push_back(revealed.ValueRanges[i]->GetRange(k));
        // Just the entries with exactly the clicked group's ranges go into the style. Formatting
        // that covers more or less text belongs to another group with its own link.
        if (!SameRevealRanges(document, entry, ranges))
            continue;
        any = true;
        if (characters) {
            copy->format[n] = revealed.ValueKeys[i];
        } else {
            SetParFormatAttr(copy->parFormat, n, revealed.ValueKeys[i]);
            if (n == ParAttr::LeftIndent)
                CopyParFormatAttr(copy->parFormat, ParAttr::FirstIndent, first.format);
            if (n == ParAttr::LineSpacing)
                CopyParFormatAttr(copy->parFormat, ParAttr::LineSpacingMultiple, first.format);
        }
    }
    // Without a matching entry the copied list is dropped and no undo step is made.
    if (!any)
        return;
    std::vector<std::int32_t> derived;
    info->styles->CollectDerived(s, derived, true);
    // The edited style comes first, then the styles based on it, each listed once, as their
    // resolved formatting may change with it.
    info->changed.push_back(s);
    for (std::int32_t d : derived)
        if (std::find(info->changed.begin(), info->changed.end(), d) == info->changed.end())
            info->changed.push_back(d);
    (*info->styles)[s].Assign(*copy);
    editing::FormatStyleListArguments change;
    change.info = info.release();
    change.newStyleList = true;
    {
        FlagPush noCaret(document, DocSwitch::NoScrollToCaret);
        document.PerformOperation(editing::EditAction::FormatStyleList, &change);
    }
    delete static_cast<editing::TFormatStyleListInfo*>(change.info);
}

void ChooseStyle(TDoc& document, int id, std::int32_t argument) {
    std::vector<DocRange> ranges;
    if (!LinkRanges(document, id, argument, ranges))
        return;
    // The command takes no ranges, so the link's ranges become the selection while it runs, and
    // the repaint shows the user what the chosen style will apply to. The old selection and cursor
    // are put back afterwards.
    AcceptHighlight(document);
    FlagPush noCaret(document, DocSwitch::NoScrollToCaret);
    const std::vector<DocRange> saved = SelectionRanges(document);
    const DocPosition cursor = document.cursor;
    SelectRanges(document, ranges);
    if (document.window)
        document.Repaint();
    commands::CommandManager().ExecuteCommand(9300);
    if (saved.empty())
        document.CollapseSelection(0);
    else
        SelectRanges(document, saved);
    document.cursor = cursor;
    document.SelectionChanged();
    if (document.window)
        document.Repaint();
}

// The comparison counts through its states: 0 is off, 1 waits for the first selection, 2 for the
// second, and 3 shows both. An empty selection leaves the state as it is.
void ComparisonOk(TDoc& document) {
    RevealDocState& state = RevealStateOf(document);
    if (state.comparison != 1 && state.comparison != 2)
        return;
    const std::vector<DocRange> selected = SelectionRanges(document);
    if (selected.empty())
        return;
    // The second selection must differ from the first. The state stays at 2, so the user can
    // select again and confirm once more.
    if (state.comparison == 2 && Same(selected, state.compared[0])) {
        ShowInfoMessage("Please make a selection different from the first recorded selection.");
        return;
    }
    state.compared[static_cast<std::size_t>(state.comparison - 1)] = selected;
    // Collapsed at the start of the recorded text, so the recorded selection is not taken for the
    // next one by a second click.
    document.CollapseSelection(0);
    document.cursor.paragraph = selected.front().start.paragraph;
    document.cursor.offset = selected.front().start.offset;
    document.SelectionChanged();
    ++state.comparison;
}

void ApplyCompared(TDoc& document, int n) {
    RevealDocState& state = RevealStateOf(document);
    if (state.comparison != 3 || (n != 1 && n != 2))
        return;
    // Formatting n goes to the other fragment: for n = 1 the target is compared[1] and the values
    // come from index 0; for n = 2 the target is compared[0] and the values come from index 1.
    const std::vector<DocRange>& target = state.compared[static_cast<std::size_t>(2 - n)];
    if (target.empty() || !Valid(document, target))
        return;
    // Counted before the two operations, to tell afterwards how many steps they really added to
    // the history.
    const int before = document.history ? editing::OperationCount(document) : 0;
    TCompoundFragment* fragment = FragmentOf(document, target);
    editing::FormatCharactersArguments chars;
    chars.fragment = fragment;
    chars.attributes = RevealValues().comparedChar[n - 1];
    document.PerformOperation(editing::EditAction::FormatCharacters, &chars);
    editing::FormatParagraphsArguments pars;
    pars.fragment = fragment;
    pars.format = RevealValues().comparedPar[n - 1];
    // A mixed style leaves the target's paragraph style alone, so just the paragraph formatting is
    // carried over.
    SetParFormatAttr(pars.format, ParAttr::Style, kMixed);
    document.PerformOperation(editing::EditAction::FormatParagraphs, &pars);
    ReleaseFragment(fragment);
    const int added = (document.history ? editing::OperationCount(document) : 0) - before;
    // Zero, one or two steps may have been added. Each gets the same kind, and with two the later
    // one is marked as continuing the earlier, so that they belong together. With none added the
    // last operation is an older one and must stay untouched.
    if (added >= 1) {
        editing::TOperation* last = editing::LastOperation(document);
        last->kind = kPasteAllFormattingKind;
        if (added >= 2) {
            last->flags |= editing::OperationFlag::Continues;
            if (editing::TOperation* previous = editing::OperationAt(document, editing::OperationCount(document) - 2))
                previous->kind = kPasteAllFormattingKind;
        }
    }
    ShowRangeInDocument(document, target.front());
}

std::string Quoted(const std::u16string& name) { return "\"" + WideToUtf8(name) + "\""; }

// Of the style links, 61 gives the style's own description, 62 the font part, 63 the paragraph
// part and 60 both. A missing style, or one with nothing to tell, gets the plain click text.
std::string StyleHint(TDoc& document, int id, int style, int panelWidth, int* maxWidth) {
    const TStyle* s = StyleAt(document, style);
    // The text may be half as wide again as the panel: 300 for a panel of 200.
    if (maxWidth)
        *maxWidth = panelWidth * 3 / 2;
    const std::string click = "Click to edit the style's default formatting";
    if (!s)
        return click;
    if (id == 61)
        return WideToUtf8(s->Describe(true)) + "\r\r" + click + ".";
    CharFormat cf = DefaultCharFormat();
    ParFormat pf = DefaultParFormat();
    ResolveStyleFormatting(*s, &cf, &pf, 0);
    if (id == 63) {
        cf = AllMixedCharFormat();
    } else {
        const CharFormat& d = DefaultCharFormat();
        // A value equal to the default becomes mixed and so drops out of the description, which
        // then names just what the style sets differently.
        for (int slot = 2; slot <= 22; ++slot)
            if (cf[slot] == d[slot])
                cf[slot] = kMixed;
    }
    if (id == 62) {
        pf = AllMixedParFormat();
    } else {
        const ParFormat& d = DefaultParFormat();
        for (int n = 0; n < ParAttr::Count; ++n)
            if (GetParFormatAttr(pf, n) == GetParFormatAttr(d, n))
                SetParFormatAttr(pf, n, kMixed);
        SetParFormatAttr(pf, ParAttr::Style, kMixed);
    }
    std::string description;
    DescribeFormatting(cf, pf, ", ", description, kHintFlagNegatives);
    if (description.empty())
        return click;
    return "Default formatting of the " + Quoted(RevealStyleName(document, style)) + " style:\r\r" + description +
           ".\r\r" + click + ".";
}

}  // namespace

// ---- the panel

TRevealPanel::TRevealPanel(TComponent* owner) : TCustomControl(owner) {
    Heading = new TLabel(this);
    Heading->SetParent(this);
    Heading->SetText("Reveal formatting");
    ScopeList = new TComboBox(this);
    ScopeList->SetStyle(csDropDownList);
    ScopeList->SetParent(this);
    // Also guarded inside ScopeChange, since a refresh sets the list's index from code.
    ScopeList->OnChange = [this](TObject*) { ScopeChange(); };
    CompareLabel = new TLabel(this);
    CompareLabel->SetParent(this);
    CompareLabel->Font.SetStyle(fsBold);
    CompareLabel->SetText("Comparing formatting:");
    CompareLabel->SetVisible(false);
    Box = new THyperBox(this);
    Box->SetParent(this);
    Box->InvertImages = commands::DarkChrome;
    Box->OnLinkClick = [this](THyperBoxHLink* link, POINT, int kind) {
        if (link && kind == 0)
            LinkClick(link->Id, link->Id2, link->Hint);
    };
    Box->OnLinkCursor = [](std::int32_t id) { return RevealLinkCursor(id); };
    Box->OnLinkHint = [this](THintInfo& info, std::int32_t id, std::int32_t argument) {
        TDoc* document = docwindow::ActiveDocument();
        if (!document)
            return;
        // Stays 0 except for the style hints, and the hint's own wrap width is then kept.
        int maxWidth = 0;
        info.Text = RevealLinkHint(*document, id, argument, Width(), &maxWidth);
        if (maxWidth > 0)
            info.WrapWidth = maxWidth;
    };
    Box->OnHotChange = [this](TObject*) { LinkHover(); };
    auto* popup = new TPopupMenu(this);
    commands::LoadMenuFromResource(popup, "HYPERBOX");
    // Expand All and Collapse All from elsewhere (keys, the command manager) come here too.
    popup->OnPopup = [](TObject*) { commands::SetTreePanelCommand(&RevealMenuCommand); };
    // Runs before the separator and the comparison item are added, so just the items from the
    // resource are sent to RevealMenuCommand, each with its tag as the command.
    for (int i = 0; i < popup->Items()->GetCount(); ++i) {
        TMenuItem* item = popup->Items()->GetItem(i);
        const int id = item->Tag;
        item->OnClick = [id](TObject*) { RevealMenuCommand(id); };
    }
    // The comparison is also offered here, beside the page's command bar.
    auto* separator = new TMenuItem(popup);
    separator->SetCaption("-");
    popup->Items()->Add(separator);
    auto* compare = new TMenuItem(popup);
    compare->SetCaption("Co&mpare Formatting");
    compare->OnClick = [](TObject*) { commands::CommandManager().ExecuteCommand(17005); };
    popup->Items()->Add(compare);
    Box->SetContextMenu(popup);
    UpdateColors();
    revealPanelThePanel = this;
}

TRevealPanel::~TRevealPanel() {
    // Clears the pointer just if it is still this panel's, so destroying an older panel does not
    // hide a newer one that has registered since.
    if (revealPanelThePanel == this)
        revealPanelThePanel = nullptr;
}

TRevealPanel* RevealPanel() { return revealPanelThePanel; }

// Nothing is done without a width, and a postponed layout then stays postponed until a later call.
void TRevealPanel::ArrangeControls(int width, int height) {
    if (width <= 0)
        return;
    LayoutPostponed = false;
    const int m = ScaleForUi(4);
    const int caption = ScaledPanelCaptionHeight();
    Heading->SetBounds(m, 0, std::max(1, width - 2 * m), caption);
    ScopeList->SetBounds(m, caption, std::max(1, width - 2 * m), ScopeList->Height());
    const int listBottom = caption + ScopeList->Height();
    // The label stands in for the heading and the scope list while comparing, so it is centred in
    // their space. With a caption of 20, a list of 24 and a margin of 4 the list ends at 44 and
    // the label's top is (44 + 4 - 20) / 2 = 14.
    CompareLabel->SetBounds(m, std::max(0, (listBottom + m - caption) / 2), std::max(1, width - 2 * m), caption);
    const int lineHeight = std::max(1, Box->GetLineHeight());
    // The box holds whole lines, so the last one is not cut. With a height of 400, the list ending
    // at 44, a margin of 4 and lines of 16, (400 - 44 - 4 - 8) / 16 gives 21 lines and a box of 21
    // * 16 + 8 = 344. A panel that is too low still gets one line.
    const int lines = std::max(1, (height - listBottom - m - 8) / lineHeight);
    Box->VisibleLines = lines;
    Box->SetBounds(m, listBottom + m, std::max(1, width - 2 * m), lines * lineHeight + 8);
    // The box works on the document's own record of its first line, so each document keeps its own
    // scroll place in the report.
    if (TDoc* document = docwindow::ActiveDocument())
        Box->LayoutText(0, &RevealStateOf(*document).firstVisibleLine);
}

void TRevealPanel::UpdateColors() {
    Color = commands::BarBackground;
    InheritColor = false;
    Heading->Font.SetColor(commands::ChromeTextColor);
    CompareLabel->Font.SetColor(commands::ChromeTextColor);
    ScopeList->Color = commands::DarkChrome ? commands::ChromeWindowColor : commands::BarBackground;
    Box->InvertImages = commands::DarkChrome;
    Box->UpdateColors();
}

void TRevealPanel::ScopeChange() {
    // A refresh lowers RefreshDone while it fills the list, so an index set from code is not
    // mistaken for the user's choice and written to the options.
    if (!RefreshDone)
        return;
    std::uint32_t& flags = Options().GeneralFlags;
    if (ScopeList->GetItemIndex() == 1)
        flags |= kRevealWholeScopeFlag;
    else
        flags &= ~kRevealWholeScopeFlag;
    RequestCommandRefresh();
}

void TRevealPanel::LinkClick(int id, std::int32_t argument, const std::string& text) {
    // GetKeyState returns a negative value while the key is down.
    if (TDoc* document = docwindow::ActiveDocument())
        RevealLinkAction(*document, id, argument, text, GetKeyState(VK_CONTROL) < 0);
}

void TRevealPanel::LinkHover() {
    TDoc* document = docwindow::ActiveDocument();
    if (!document)
        return;
    THyperBoxHLink* link = Box->HotLink();
    const bool previews = (Options().ViewFlags & 0x200u) != 0;
    if (!previews || !link || !App || !App->Active) {
        EndHighlight(*document);
        return;
    }
    const int id = link->Id;
    std::vector<DocRange> ranges;
    // The same ids that RevealLinkAction sends to Selecting, so a preview appears just for links
    // whose click selects text. A range of ids added there must be added here too.
    const bool shows = id == 200 || id == 10500 || id == 8000 || (id >= 1000 && id <= 2000) || (id >= 3000 && id <= 4000);
    if (!shows || !LinkRanges(*document, id, link->Id2, ranges)) {
        EndHighlight(*document);
        return;
    }
    TCompoundFragment* f = FragmentOf(*document, ranges);
    document->BeginTemporaryHighlight(*f, id >= 1000 && id <= 1012);
    ReleaseFragment(f);
}

void TRevealPanel::ControlProc(TMessage& message) {
    TCustomControl::ControlProc(message);
    if (message.Msg == WM_SIZE) {
        // Without a document the layout is put off; the next refresh that has one carries it out.
        if (docwindow::ActiveDocument())
            ArrangeControls(Width(), Height());
        else
            LayoutPostponed = true;
    }
}

// ---- the builder

void RefreshFormattingPage(TRevealPanel& panel, TDoc* document) {
    // While a hover preview is on, the report is left alone, so the link under the pointer is not
    // replaced in the middle of the preview.
    if (!document || document->highlight.state != 0)
        return;
    RevealDocState& state = RevealStateOf(*document);
    panel.RefreshDone = false;
    const int scope = GetRevealScope(*document);
    const char* first = document->HasSelection() ? "of current selection" : "at current cursor position";
    const char* second = "of whole document";
    if (document->editedHeaderFooter)
        second = scope == 2 ? "of active footer" : "of active header";
    TComboBox& list = *panel.ScopeList;
    // Refilled just when a caption has changed, for instance after the selection went away, so an
    // unchanged list is not disturbed by each refresh.
    if (list.Items.Count() != 2 || list.Items.Get(0) != first || list.Items.Get(1) != second) {
        list.Items.Clear();
        list.Items.Add(first);
        list.Items.Add(second);
    }
    const int index = (Options().GeneralFlags & kRevealWholeScopeFlag) ? 1 : 0;
    if (list.GetItemIndex() != index)
        list.SetItemIndex(index);
    const bool comparing = state.comparison != 0;
    panel.Heading->SetVisible(!comparing);
    list.SetVisible(!comparing);
    panel.CompareLabel->SetVisible(comparing);
    const std::u16string text = Utf8ToWide(BuildFormattingReport(*document, scope));
    // Unchanged text is not laid out again. Without a width the text is not stored either, so a
    // later refresh still sees the difference and fills the box.
    if (panel.Box->Width() > 0 && panel.Box->Text != text) {
        panel.Box->Text = text;
        panel.Box->LayoutText(0, &state.firstVisibleLine);
        panel.Box->Invalidate();
    }
    if (panel.LayoutPostponed)
        panel.ArrangeControls(panel.Width(), panel.Height());
    panel.RefreshDone = true;
}

// ---- the links

void RevealLinkAction(TDoc& document, int id, std::int32_t argument, const std::string& text, bool ctrl) {
    RevealDocState& state = RevealStateOf(document);
    // Read before the action: the comparison is up to date if no edit has been made since it was
    // stamped. After the action the stamp is renewed, so the panel's own edits do not make the
    // comparison look outdated.
    const bool keepsComparison = state.comparisonEdits == editing::EditStateKey(document);
    {
        FlagPush own(document, kRevealActionSwitch);
        std::uint32_t& editFlags = Options().EditFlags;
        const std::uint32_t savedEdit = editFlags;
        editFlags &= ~kWordFormattingEditFlag;
        // Restores the flags however the block is left, including by an exception. The block
        // closes before the command refresh, which therefore runs with the user's own setting.
        struct Restore {
            std::uint32_t& flags;
            std::uint32_t value;
            ~Restore() { flags = value; }
        } restore{editFlags, savedEdit};
        if (id >= 0 && id < kRevealSectionCount) {
            // One bit per section, so a second click undoes the first: id 3 flips 1 << 3 = 8. The
            // mask is a byte, so it has room for ids 0 to 7.
            Options().CBCats[1] ^= static_cast<std::uint8_t>(1u << id);
        } else if (id == 50) {
            Options().GeneralFlags ^= kRevealDirectOnlyFlag;
        } else if (id >= 60 && id <= 63) {
            EditStyleInDialog(document, argument);
        } else if (id == 6200 || id == 6220) {
            IncludeIntoStyle(document, id, argument);
        } else if (id == 65 || id == 66) {
            // Link 65 carries the index of one style, and 66 takes the indexes of all the unused
            // styles of the last report. They are copied before the deletion, which may cause the
            // report's values to be worked out anew.
            std::vector<int> styles;
            if (id == 65)
                styles.push_back(argument);
            else
                for (const auto& unused : RevealValues().unusedStyles)
                    styles.push_back(unused.second);
            DeleteUnusedStyles(document, styles);
        } else if (id == 70 || id == 71) {
            ChooseStyle(document, id, argument);
        } else if (id == 200 || id == 8000 || id == 10500 || (id >= 1000 && id <= 2000 && id != 4100) ||
                   (id >= 3000 && id <= 4000)) {
            Selecting(document, id, argument, ctrl);
        } else if (id == 4100 || id == 4101) {
            const FormattingAnalysis& analysis = document.revealedFormatting;
            std::vector<std::uint32_t> shapes;
            if (id == 4100) {
                shapes = analysis.analysedShapes;
            } else if (const RevealLinkTarget* target = LookupRevealLink(document, argument); target && target->shape) {
                shapes.push_back(target->shape);
            }
            if (!shapes.empty()) {
                // The text selection goes first, so the command finds just the shapes selected.
                document.CollapseSelection(0);
                document.selectedShapes = shapes;
                commands::CommandManager().ExecuteCommand(15045);
            }
        } else if (id == 4900 || id == 5000 || id == 5100 || id == 9000) {
            FontDialog(document, id, argument);
        } else if (id == 6250 || id == 6350 || id == 6400 || id == 10100) {
            ParagraphDialog(document, id, argument);
        } else if (id == 6000 || id == 6100 || id == 10000 || id == 10200) {
            RemoveDirectFormatting(document, id, argument);
        } else if (id == 7000 || id == 7001) {
            // Groups are known by the text passed with the link. The tests for presence keep each
            // key in the list at most once, and a repeated click of the same kind changes nothing.
            auto& keys = state.expandedGroups;
            const auto at = std::find(keys.begin(), keys.end(), text);
            if (id == 7000 && at == keys.end())
                keys.push_back(text);
            else if (id == 7001 && at != keys.end())
                keys.erase(at);
        } else if (id == 11000 || id == 12000 || id == 13000) {
            ChangeLanguage(document, id, argument);
        } else if (id == 20000) {
            ComparisonOk(document);
        } else if (id == 20001) {
            state.comparison = 0;
        } else if (id == 20005) {
            ApplyCompared(document, argument);
        }
    }
    if (keepsComparison)
        state.comparisonEdits = editing::EditStateKey(document);
    RequestCommandRefresh();
    docwindow::FocusDocumentWindow(document);
}

// Section headings get a cursor of their own, which tells folding apart from the links that act on
// the document.
int RevealLinkCursor(int id) { return id >= 0 && id < kRevealSectionCount ? 1 : 20; }

std::string RevealLinkHint(TDoc& document, int id, std::int32_t argument, int panelWidth, int* maxWidth) {
    std::vector<DocRange> ranges;
    // Looked up for every id, though for some the argument is no link at all: for 60 to 63 it is a
    // style index, and their hint ignores the result. Hints that name a style must test found
    // first, since the name comes from the ranges.
    const bool found = LinkRanges(document, id, argument, ranges);
    const bool one = ranges.size() == 1;
    auto styleName = [&] { return Quoted(RevealStyleName(document, StyleOfFirstParagraph(document, ranges))); };
    if ((id >= 1000 && id <= 2000 && id != 4100) || (id >= 3000 && id <= 4000))
        return one ? "Click to select object in the document" : "Click to select objects in the document";
    switch (id) {
        case 200: return one ? "Click to select fragment in the document" : "Click to select fragments in the document";
        case 4100:
            return document.revealedFormatting.analysedShapes.size() == 1 ? "Click to select object in the document"
                                                                           : "Click to select objects in the document";
        case 4101: return "Click to select object in the document";
        case 4900: return "Click to change the font format";
        case 5000:
            return one ? "Click to change the font format of the fragment" : "Click to change the font format of the fragments";
        case 9000: return "Click to change the font format of the fragment";
        case 5100: return found ? "Click to change the font format of the " + styleName() + " paragraphs" : std::string();
        case 6200: case 6220:
            return found ? "Click to include this direct formatting into the default formatting of the " + styleName() + " style"
                         : std::string();
        case 6400: return found ? "Click to change the paragraph format of the " + styleName() + " paragraphs" : std::string();
        case 10500: return found ? "Click to select the " + styleName() + " paragraphs" : std::string();
        case 6000: case 6100: case 10000: case 10200: return "Click to remove direct formatting";
        case 6250: return "Click to change the paragraph format";
        case 6350:
            return one ? "Click to change the paragraph format of the fragment"
                       : "Click to change the paragraph format of the fragments";
        case 10100: return "Click to change the paragraph format of the fragment";
        case 7000: return "Click to expand fragments";
        case 7001: return "Click to collapse fragments";
        case 8000: return "Click to select fragment in the document";
        case 11000: return "Click to change language";
        case 12000: return one ? "Click to change language of the fragment" : "Click to change language of the fragments";
        case 13000: return "Click to change language of the fragment";
        case 60: case 61: case 62: case 63: return StyleHint(document, id, argument, panelWidth, maxWidth);
        case 65: return "Click to delete the style";
        case 70: case 71: return "Click to choose a different style";
        default: return {};
    }
}

// Sets or clears the bits of all sections at once; any other command returns without asking for a
// refresh.
void RevealMenuCommand(int command) {
    if (command == 6590)
        Options().CBCats[1] = 0xFF;
    else if (command == 6591)
        Options().CBCats[1] = 0;
    else
        return;
    RequestCommandRefresh();
}

void CompareFormatting(TDoc& document) {
    RevealDocState& state = RevealStateOf(document);
    const std::vector<DocRange> selected = SelectionRanges(document);
    // Starts at the furthest state the selection allows: two selected ranges are compared at once,
    // a single one is recorded as the first, and anything else asks for the first. Calling this
    // while a selection is still awaited starts over from state 1.
    if ((state.comparison == 0 || state.comparison == 3) && !selected.empty() && selected.size() <= 2) {
        if (selected.size() == 2) {
            state.compared[0] = {selected[0]};
            state.compared[1] = {selected[1]};
            state.comparison = 3;
        } else {
            state.compared[0] = selected;
            document.CollapseSelection(0);
            document.cursor.paragraph = selected.front().start.paragraph;
            document.cursor.offset = selected.front().start.offset;
            document.SelectionChanged();
            state.comparison = 2;
        }
    } else {
        state.comparison = 1;
    }
    // Stamps the comparison with the current edit state, which RevealLinkAction compares with
    // later.
    state.comparisonEdits = editing::EditStateKey(document);
    ShowControlBoardPage(kRevealPage);
    RequestCommandRefresh();
}

void SetRevealStyleEditor(RevealStyleEditor editor) { styleEditor = editor; }
QUILLORA_SERVICE_PORT(SetRevealStyleEditor, styleEditor != nullptr);

void RegisterRevealPage() {
    BoardPageKind reveal;
    reveal.create = [](TControlBoard& owner) -> TWinControl* { return new TRevealPanel(&owner); };
    reveal.build = [](TControlBoard&, TWinControl& page) {
        if (auto* panel = dynamic_cast<TRevealPanel*>(&page))
            RefreshFormattingPage(*panel, docwindow::ActiveDocument());
    };
    reveal.recolour = [](TWinControl& page) {
        if (auto* panel = dynamic_cast<TRevealPanel*>(&page)) {
            panel->UpdateColors();
            // The report text itself does not change with the colours, so it is emptied here; the
            // next refresh then finds a difference and lays the box out again in the new ones.
            panel->Box->Text.clear();
        }
    };
    RegisterBoardPage(kRevealPage, std::move(reveal));
}

}  // namespace panels
