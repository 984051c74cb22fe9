/*
 * Turns text into hyperlinks and back, and follows links to bookmarks or outside targets. The
 * edits work on selection ranges or link objects from last to first, change the document through
 * typing, object and formatting steps, and leave the final caret and selection in the post
 * actions. Following a link splits on its address: an empty one jumps to a bookmark here, any
 * other goes to the host as a path or an escaped address. Back and Forward walk a per-document
 * list of link handles kept in the field index state, and skip handles whose object has left the
 * document.
 */
#include "editing/Hyperlinks.h"

#include <filesystem>
#include <memory>

#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/EditingHost.h"
#include "editing/Formatting.h"
#include "editing/ObjectTags.h"
#include "editing/Typing.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/FieldInstructions.h"
#include "model/Styles.h"
#include "model/TextExtraction.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TField;

namespace {

constexpr int kKeepEdgeObjects = LiftFlag::KeepEdgeObjects;
constexpr int kHyperlinksKeepTypingLanguage = TypingTempFlag::KeepTypingLanguage;
constexpr int kKeepHyperlink = TypingTempFlag::KeepHyperlink;
constexpr int kHyperlinksReplaceFlags = 4096;

// Accepts null, so callers can pass a failed lookup straight in. Both the kind and the field code
// must match.
bool HyperlinksIsHyperlink(const TField* field) {
    return field && field->kind == model::FieldKind::Field && field->fieldCode == model::FieldCode::Hyperlink;
}

// An object still in the document's object list.
TField* LiveObject(TDoc& document, std::uint32_t handle) {
    // A handle can still resolve to an object that the document no longer lists, so a non-null
    // result is not enough. The index is rebuilt before the search, because a stale one could
    // still hold the object.
    TField* object = model::FieldFromHandle(handle);
    if (!object)
        return nullptr;
    RebuildFieldIndex(document);
    for (const IndexedObject& entry : FieldIndexOf(document).objects)
        if (entry.field == object)
            return object;
    return nullptr;
}

// The cached selection lists are dropped before collecting, so that the result reflects the
// current selection, and again afterwards, so that callers who go on to change these links leave
// no outdated list behind. The returned vector is a copy and outlives both calls.
std::vector<TField*> SelectedHyperlinks(TDoc& document) {
    InvalidateSelectionLists(document);
    std::vector<TField*> links = CollectSelectionObjects(document, kAnyFieldCode).hyperlinks;
    InvalidateSelectionLists(document);
    return links;
}

void InsertHyperlinkAction(TDoc& document, ActionArguments* arguments) {
    auto* args = dynamic_cast<InsertHyperlinkArguments*>(arguments);
    if (!args)
        return;
    // Links already in the selection go first, otherwise the new link would be laid over or inside
    // them. Their text stays and becomes part of the new link unless a display text replaces it.
    for (TField* link : SelectedHyperlinks(document))
        RemoveObject(document, link);
    InsertHyperlink(document, args->instruction, args->display);
}
void DeactivateHyperlinkAction(TDoc& document, ActionArguments* arguments) {
    auto* args = dynamic_cast<DeactivateHyperlinkArguments*>(arguments);
    // Missing arguments, or arguments of another type, count as no object given, so the link at
    // the caret is used. If there is none either, DeactivateHyperlink gets null and does nothing.
    TField* object = args ? args->object : nullptr;
    if (!object)
        object = FindFieldAtCaret(document, nullptr, model::FieldCode::Hyperlink);
    DeactivateHyperlink(document, object);
}
void DeactivateSelectedAction(TDoc& document, ActionArguments*) { DeactivateSelectedHyperlinks(document); }
void ShowAddressesAction(TDoc& document, ActionArguments*) { ShowHyperlinkAddresses(document); }

// An address naming a scheme of its own ("http://", "mailto:" ...) other than "file": it goes
// out as an address, whatever it holds, never read as a file name.
bool HasOwnScheme(std::u16string_view address) {
    const std::size_t colon = address.find(u':');
    // A colon at index 0 or 1 is no scheme: in "C:\notes" it stands at 1 and marks a drive, so the
    // address is left to be read as a file name.
    if (colon == std::u16string_view::npos || colon < 2)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char16_t c = address[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        // Letters may stand anywhere, while digits, "+", "-" and "." are refused as the first
        // character. A space or slash before the colon therefore rules out a scheme.
        if (!letter && (i == 0 || !other))
            return false;
    }
    // Lowered by hand for ASCII only, which is enough since the loop above let no other letters
    // through. "FILE:" and "MailTo:" then compare as their lower-case forms.
    std::u16string scheme(address.substr(0, colon));
    for (char16_t& c : scheme)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    if (scheme == u"file")
        return false;
    return scheme == u"mailto" || address.substr(colon + 1, 2) == u"//";
}

// Spaces and control characters in an address travel escaped.
std::u16string EscapedAddress(std::u16string_view address) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string out;
    for (char16_t c : address) {
        // Each escaped character is at most 127, so two hex digits hold it: a space (32) becomes
        // "%20", a tab (9) "%09". "%" itself passes unchanged, which keeps addresses that are
        // already escaped from being escaped twice.
        if (c <= 32 || c == 127) {
            out += u'%';
            out += kHex[(c >> 4) & 15];
            out += kHex[c & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void InsertHyperlink(TDoc& document, const std::u16string& instruction, const std::u16string& display) {
    // The loop works from a copy, because the document's own selection is reset and reused for
    // typing while the links are made. The smart pointer releases the copy through ReleaseFragment
    // on every way out.
    std::unique_ptr<model::TCompoundFragment, void (*)(model::TCompoundFragment*)> clone(
        model::CloneFragment(*document.selection), model::ReleaseFragment);
    const bool noSelection = !document.HasSelection();
    // Without a selection the copy becomes one empty range at the caret, so the loop below runs
    // once and types the display text there.
    if (noSelection)
        clone->SetSingleRange(document.cursor.paragraph, document.cursor.offset, document.cursor.paragraph,
                              document.cursor.offset);
    model::ResetFragment(*document.selection);
    const model::CharFormat format = Host().HyperlinkFormat();
    // Last range first: typing a display text of another length shifts what follows it, and the
    // ranges still to be handled lie before it.
    for (int i = clone->Count() - 1; i >= 0; --i) {
        DocRange range = clone->GetRange(i);
        if (noSelection || !display.empty()) {
            FlagPush keepEdges(document, kKeepEdgeObjects);
            if (model::IsRangeEmpty(range))
                model::ResetFragment(*document.selection);
            else
                document.selection->SetSingleRange(range.start.paragraph, range.start.offset, range.end.paragraph,
                                                   range.end.offset);
            // TypeText works at the caret and on the selection, so both are set to this range
            // first. Afterwards the caret stands behind the typed text, which gives the link's new
            // end; the start has not moved.
            document.cursor = range.start;
            TypedText text;
            text.wide = display;
            text.isWide = true;
            TypeText(document, text, 0);
            range.end = document.cursor;
        }
        TField* link = NewDocumentObject(document, model::FieldKind::Field, model::FieldCode::Hyperlink, instruction);
        (new TInsDelFieldOperation(false, link, ObjectTagMode::Both,
                                   {range.start.paragraph, range.start.offset, kAfterAllTags},
                                   {range.end.paragraph, range.end.offset, kAfterAllTags}, 0))
            ->Execute(document);
        // The range is passed explicitly because the document's selection no longer describes the
        // link's text at this point.
        FormatCharacters(document, nullptr, &range, format, kFormatNoSelectionRestore);
    }
    model::ResetFragment(*document.selection);
    model::TPostActions& post = document.GetPostActions();
    post.cursor = document.cursor;
    model::ResetFragment(*post.selection);
}

void DeactivateHyperlink(TDoc& document, TField* object) {
    DocRange range;
    // The range has to be read while the object is still in the document; it is needed again for
    // formatting after the removal.
    if (!HyperlinksIsHyperlink(object) || !GetFieldRange(document, *object, range))
        return;
    model::CharFormat around;
    const int endPar = range.end.paragraph;
    // True when no text follows the link in its last paragraph. An end at offset 0 of a later
    // paragraph counts too: the link then covers the paragraph end before it, and the next
    // paragraph's text is not taken as its surroundings.
    const bool toParagraphEnd =
        range.end.offset >= document.ParLength(endPar) ||
        (range.end.offset == 0 && endPar > range.start.paragraph);
    // Text before the link is preferred, then text behind it. For a link over offsets 0 to 5 of a
    // 12-character paragraph the format is asked for at 6, past the link's end. A link that fills
    // its paragraph has no neighbours, so the paragraph style's formatting over the defaults is
    // used.
    if (range.start.offset > 0) {
        around = CharFormatAt(document, range.start);
    } else if (!toParagraphEnd) {
        around = CharFormatAt(document, DocPosition{endPar, range.end.offset + 1});
    } else {
        around = model::DefaultCharFormat();
        if (const model::TStyle* style = document.Paragraph(range.start.paragraph)->GetStyle())
            model::ResolveStyleFormatting(*style, &around, nullptr, 0);
    }
    RemoveObject(document, object);
    // Only underline and colour receive values. The other slots keep the mixed value, so bold,
    // size or font set on the link text survive.
    model::CharFormat apply = model::AllMixedCharFormat();
    apply[model::CharSlot::Underline] = around[model::CharSlot::Underline];
    apply[model::CharSlot::TextColor] = around[model::CharSlot::TextColor];
    FormatCharacters(document, nullptr, &range, apply, kFormatNoSelectionRestore);
    model::TPostActions& post = document.GetPostActions();
    post.cursor = document.cursor;
    model::ResetFragment(*post.selection);
}

void DeactivateHyperlinkCovering(TDoc& document, const DocPosition& start, const DocPosition& end) {
    const DocRange range{start, end};
    if (model::IsRangeEmpty(range))
        return;
    std::vector<TField*> near;
    GetObjectsNearRange(document, range, near);
    for (TField* field : near) {
        DocRange own;
        // Only an exact match counts: a link that is wider or narrower than the range keeps its
        // object. The function returns after the first hit, as the collected list predates the
        // removal.
        if (HyperlinksIsHyperlink(field) && GetFieldRange(document, *field, own) && model::RangesEqual(own, range)) {
            DeactivateHyperlink(document, field);
            return;
        }
    }
}

void DeactivateSelectedHyperlinks(TDoc& document) {
    std::unique_ptr<model::TCompoundFragment, void (*)(model::TCompoundFragment*)> clone(
        model::CloneFragment(*document.selection), model::ReleaseFragment);
    const DocPosition cursor = document.cursor;
    const std::vector<TField*> links = SelectedHyperlinks(document);
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        DeactivateHyperlink(document, *it);
    // Each DeactivateHyperlink call empties the selection in the post actions and sets their
    // caret, so the user's selection and caret are put back last, in the document and in the post
    // actions alike.
    document.selection->Assign(*clone);
    document.cursor = cursor;
    model::TPostActions& post = document.GetPostActions();
    post.cursor = cursor;
    post.selection->Assign(*clone);
}

namespace {
// What a link shows once its address is displayed: the address, with "#bookmark" after it.
std::u16string DisplayedAddress(const TField& link) {
    std::u16string address, bookmark;
    // A link with only a bookmark "intro" yields "#intro"; an instruction with neither part yields
    // an empty string, which ShowsOtherText treats as nothing to show.
    model::ParseHyperlinkArgs(link.instruction, address, bookmark);
    if (!bookmark.empty())
        address += u"#" + bookmark;
    return address;
}

// The link's field range and what it would show once its address is displayed; false when
// it shows that already (or has no address or range).
bool ShowsOtherText(TDoc& document, TField& link, DocRange& range, std::u16string& wanted) {
    // On true both outputs are filled. On false, range may be untouched, so callers must not use
    // it.
    wanted = DisplayedAddress(link);
    if (wanted.empty() || !GetFieldRange(document, link, range))
        return false;
    std::u16string current;
    document.GetRangeTextW(range, 0, current);
    return current != wanted;
}
}  // namespace

bool HyperlinkShowsOtherText(TDoc& document, TField& link) {
    DocRange range;
    std::u16string wanted;
    return ShowsOtherText(document, link, range, wanted);
}

void ShowHyperlinkAddresses(TDoc& document) {
    const std::vector<TField*> links = SelectedHyperlinks(document);
    // Backwards, so that a replacement of different length does not move the links still waiting.
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        DocRange range;
        std::u16string wanted;
        if (!ShowsOtherText(document, **it, range, wanted))
            continue;
        // Such a link is skipped with a message and the others are still handled.
        if (document.RangeTouchesNoteEnd(range)) {
            Host().ShowInformation("This operation is not possible when the selection includes the last paragraph "
                                   "mark of a footnote/endnote.");
            continue;
        }
        // Both flags hold just for this replacement and end with the loop pass. Keeping the
        // hyperlink matters because its whole text is replaced, and the object must survive that.
        FlagPush language(document, kHyperlinksKeepTypingLanguage), keep(document, kKeepHyperlink);
        ReplaceObjectText(document, *it, range, wanted, kHyperlinksReplaceFlags);
    }
    UsualPostActions(document);
}

void CheckBrokenBookmarkLinks(TDoc& document) {
    RebuildFieldIndex(document);
    const FieldIndexState& index = FieldIndexOf(document);
    if (index.objects.empty())
        return;
    std::vector<DocRange> broken;
    for (const IndexedObject& entry : index.objects) {
        if (!HyperlinksIsHyperlink(entry.field))
            continue;
        std::u16string address, bookmark;
        model::ParseHyperlinkArgs(entry.field->instruction, address, bookmark);
        DocRange range;
        // Only links that point solely to a bookmark of this document are tested; one with an
        // address refers to another target. The order counts: GetFieldRange fills the range that
        // the story test then reads. Links in headers and footers are left out, as the selection
        // is made in the main text view.
        if (!address.empty() || bookmark.empty() || BookmarkExists(document, bookmark) ||
            !GetFieldRange(document, *entry.field, range) ||
            document.GetStoryOfParagraph(range.start.paragraph) == model::Story::HeadersFooters)
            continue;
        broken.push_back(range);
    }
    if (broken.empty() ||
        !Host().AskOptional(
            38, "One or several hyperlinks in this document are referring to bookmarks that no longer exist. Would "
                "you like Quillora to select these hyperlinks?\r\rWhen they are selected, you can deactivate, or "
                "delete them all at one go.\r\rIf you want to deal with these hyperlinks one by one, do no forget to "
                "format the multiple selection in any suitable way first so that you do not lose track of the "
                "hyperlinks."))
        return;
    // Header editing is left before the selection is built, since none of the collected ranges
    // lies in a header or footer.
    if (document.IsEditingHeaderFooter())
        document.ToggleHeaderFooterMode(0, 0, &broken.front().start);
    model::TCompoundFragment& selection = *document.selection;
    selection.SetCount(static_cast<int>(broken.size()));
    for (std::size_t i = 0; i < broken.size(); ++i)
        selection.GetRange(static_cast<int>(i)) = broken[i];
    selection.Normalize();
    // The formats and lists of the selection follow it, and the first link comes into view.
    document.SelectionChanged();
    document.cursor = broken.front().start;
    // A line of -1 means not yet known; UpdateCaret has to run before scrolling so that the
    // caret's line is found.
    document.cursor.line = -1;
    Host().UpdateCaret(document);
    {
        FlagPush quiet(document, model::DocSwitch::NoRepaint);
        Host().ScrollToCaret(document);
    }
    Host().RepaintAll(document);
    Host().RefreshUserInterface(document);
}

std::u16string ResolveLinkTarget(const TDoc& document, const std::u16string& address) {
    std::u16string path = address;
    const bool fileScheme = path.rfind(u"file://", 0) == 0;
    if (!fileScheme && (model::LooksLikeWebAddress(path) || HasOwnScheme(path)))
        return EscapedAddress(path);
    if (fileScheme)
        path.erase(0, 7);
    for (char16_t& c : path)
        if (c == u'\\')
            c = u'/';
    namespace fs = std::filesystem;
    fs::path target(WideToUtf8(path));
    if (target.is_relative()) {
        // A document without a file name has no folder to resolve against, so the relative path
        // comes back with only its slashes changed.
        if (document.fileName.empty())
            return path;
        // For a document "/docs/a/x.rtf" the address "..\b\y.rtf" becomes "/docs/a/../b/y.rtf",
        // and normalising makes it "/docs/b/y.rtf". The normalising is purely textual and does not
        // need the target to exist.
        target = fs::path(WideToUtf8(document.fileName)).parent_path() / target;
    }
    return Utf8ToWide(target.lexically_normal().string());
}

void FollowHyperlink(TDoc& document, TField* link) {
    if (!link)
        return;
    std::u16string address, bookmark;
    model::ParseHyperlinkArgs(link->instruction, address, bookmark);
    if (address.empty()) {
        // The link is passed along as the origin of the jump, unlike the other jumps here, which
        // pass null.
        if (!bookmark.empty())
            GoToBookmark(document, bookmark, false, link);
        return;
    }
    Host().PlaySound(kFollowLinkSound);
    const bool web = (model::LooksLikeWebAddress(address) || HasOwnScheme(address)) &&
                     address.find(u"file://") == std::u16string::npos;
    if (!web) {
        // The target is resolved here and handed on absolute; the process's directory stays.
        const std::u16string target = ResolveLinkTarget(document, address);
        Host().OpenLinkTarget(document, target);
        // The bookmark is looked up only after opening, in the document the host now finds under
        // that same path. If it finds none, the bookmark is ignored.
        if (!bookmark.empty())
            if (TDoc* other = Host().FindDocument(target))
                GoToBookmark(*other, bookmark, false, nullptr);
        return;
    }
    const std::u16string escaped = EscapedAddress(address);
    Host().OpenLinkTarget(document, bookmark.empty() ? escaped : escaped + u"#" + EscapedAddress(bookmark));
}

void PushLinkHistory(TDoc& document, TField* link) {
    FieldIndexState& index = FieldIndexOf(document);
    // While GoForwardInLinkHistory replays a link, recording is off; otherwise the replay would
    // cut away the entries still ahead.
    if (!link || index.goingForward)
        return;
    // Following the same link twice in a row leaves one entry.
    if (index.linkPosition >= 0 && index.linkHistory[index.linkPosition] == link->Handle())
        return;
    // linkPosition is the index of the latest entry, -1 for none. The resize drops whatever lay
    // ahead: with three entries and position 0, the position becomes 1, the list shrinks to one
    // entry and the new handle makes two.
    ++index.linkPosition;
    index.linkHistory.resize(index.linkPosition);
    index.linkHistory.push_back(link->Handle());
}

void GoBackInLinkHistory(TDoc& document) {
    FieldIndexState& index = FieldIndexOf(document);
    int at = index.linkPosition;
    // Dead entries are passed over but stay in the list. If no live one is left, the position does
    // not change.
    while (at >= 0 && !LiveObject(document, index.linkHistory[at]))
        --at;
    if (at < 0)
        return;
    if (document.IsEditingHeaderFooter())
        document.ToggleHeaderFooterMode(0, 0, nullptr);
    TField* link = model::FieldFromHandle(index.linkHistory[at]);
    DocRange range;
    if (GetFieldRange(document, *link, range) &&
        document.GetStoryOfParagraph(range.start.paragraph) != model::Story::HeadersFooters) {
        model::ResetFragment(*document.selection);
        // The way back may lead far from what the window shows; the caret finds its line
        // where the document is shown.
        document.cursor = range.start;
        document.cursor.line = -1;
        Host().UpdateCaret(document);
        Host().ScrollToCaret(document);
    }
    // The entry just returned to now lies ahead, so Forward follows it next: from position 2 Back
    // goes to entry 2 and leaves position 1. The position also moves when the link sits in a
    // header or footer and the caret stayed put.
    index.linkPosition = at - 1;
    Host().RefreshUserInterface(document);
}

void GoForwardInLinkHistory(TDoc& document) {
    FieldIndexState& index = FieldIndexOf(document);
    int at = index.linkPosition + 1;
    const int count = static_cast<int>(index.linkHistory.size());
    while (at < count && !LiveObject(document, index.linkHistory[at]))
        ++at;
    if (at >= count)
        return;
    TField* link = model::FieldFromHandle(index.linkHistory[at]);
    // Must be set before any jump and cleared after it, since the jump may call back into
    // PushLinkHistory.
    index.goingForward = true;
    if (model::FieldHasHyperlinkSwitch(*link) && link->fieldCode == model::FieldCode::PageRef) {
        const std::vector<std::u16string> tokens = model::TokenizeFieldInstruction(link->instruction);
        // The first token that is not a backslash switch is taken as the bookmark name; the rest
        // are ignored.
        for (const std::u16string& token : tokens)
            if (!token.empty() && token[0] != u'\\') {
                GoToBookmark(document, token, false, nullptr);
                break;
            }
    } else if (model::FieldHasHyperlinkSwitch(*link) && link->fieldCode == model::FieldCode::NoteRef) {
        if (TField* mark = model::FindNoteRefTarget(*link, document)) {
            DocRange range;
            if (GetFieldRange(document, *mark, range)) {
                model::ResetFragment(*document.selection);
                document.cursor = range.start;
                document.cursor.line = -1;
                Host().UpdateCaret(document);
                Host().ScrollToCaret(document);
            }
        }
    } else {
        FollowHyperlink(document, link);
    }
    index.goingForward = false;
    // Set to the entry just followed, so that Back returns to this link. It advances even if the
    // jump found no target, so the next Forward moves on.
    index.linkPosition = at;
    Host().RefreshUserInterface(document);
}

void InstallHyperlinks() {
    SetActionRoutine(EditAction::DeactivateHyperlink, DeactivateHyperlinkAction);
    SetActionRoutine(EditAction::DeactivateSelectedHyperlinks, DeactivateSelectedAction);
    SetActionRoutine(EditAction::InsertHyperlink, InsertHyperlinkAction);
    SetActionRoutine(EditAction::ShowHyperlinkAddresses, ShowAddressesAction);
    // FollowHyperlink does not record anything itself; the history is filled through this hook.
    SetLinkHistoryPush(PushLinkHistory);
}

}  // namespace editing
