/*
 * Supplies the default behaviour of the document window's services and the switch between those
 * defaults and an installed object. Links end in a cursor move: a field's instruction is parsed
 * for a bookmark, and a note reference is followed through its linked field. Drops and drags turn
 * clipboard memory into document text and back, as UTF-16 byte pairs or ANSI text. Changes to the
 * text go through the document's PerformOperation, so a caller needs only the document and the
 * data object.
 */
#include "docwindow/DocWindowServices.h"

#include "docwindow/FastNavForm.h"
#include <cstring>

#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "editing/FormattedText.h"
#include "editing/Hyperlinks.h"
#include "framework/Menus.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Document.h"
#include "platform/DragDrop.h"
#include "platform/Kernel.h"
#include "platform/ServicePorts.h"

namespace docwindow {

namespace {
DocWindowServices defaults;
// Not owned. While it is null, GetDocWindowServices hands out the defaults object instead.
DocWindowServices* installed = nullptr;
}  // namespace

void SetDocWindowServices(DocWindowServices* services) { installed = services; }
QUILLORA_SERVICE_PORT(SetDocWindowServices, installed != nullptr);

void DocWindowServices::ShowFastNavigation() { RunFastNavigationPanel(); }

void DocWindowServices::TrackPopupMenu(TPopupMenu& menu, int x, int y, const RECT*) { menu.Popup(x, y); }

void DocWindowServices::FollowLink(model::TDoc& document, model::TField* link) { editing::FollowHyperlink(document, link); }

void DocWindowServices::FollowFieldLink(model::TDoc& document, model::TField* field) {
    if (!field)
        return;
    std::u16string bookmark;
    bool hyperlink = false;
    std::u16string name;
    {
        // The field's name is the instruction's first word.
        const std::u16string& text = field->instruction;
        // For " pageref Intro", a is 1 and b is 8, so the name becomes "PAGEREF". A blank
        // instruction leaves both at npos and the name empty, and neither branch below runs.
        std::size_t a = text.find_first_not_of(u" \t");
        std::size_t b = a == std::u16string::npos ? a : text.find_first_of(u" \t", a);
        if (a != std::u16string::npos)
            name = text.substr(a, b == std::u16string::npos ? std::u16string::npos : b - a);
        // Only ASCII letters are folded, which is enough for the two names compared below and does
        // not depend on the locale.
        for (char16_t& c : name)
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - u'a' + u'A');
    }
    if (name == u"PAGEREF") {
        model::ParsePageRefArgs(field->instruction, &hyperlink, nullptr, bookmark);
        if (!bookmark.empty())
            editing::GoToBookmark(document, bookmark, false, nullptr);
    } else if (name == u"NOTEREF") {
        model::ParseNoteRefArgs(field->instruction, &hyperlink, nullptr, bookmark);
        model::TField* mark = editing::FindBookmark(document, bookmark);
        model::DocRange range{};
        if (!mark || !editing::GetFieldRange(document, *mark, range))
            return;
        // The bookmark gives only a place in the text. The jump needs the note reference field
        // itself, because its linked field leads to the note.
        model::TField* reference = editing::FindField(document, range.start, nullptr, model::FieldKind::NoteReference,
                                                      editing::kAnyFieldCode);
        if (reference)
            JumpToNoteOf(document, *reference);
    }
}

// Works in both directions, since it only follows the mark's linked field. Both failure cases
// return before the view, selection or cursor is touched.
bool JumpToNoteOf(model::TDoc& document, model::TField& mark) {
    model::TField* target = mark.linked;
    model::DocRange range{};
    if (!target || !editing::GetFieldRange(document, *target, range))
        return false;
    // With the split view's option to follow jumps, the other pane takes the note.
    document.FollowIntoNextPane();
    model::DocPosition at = range.start;
    at.line = -1;
    document.CollapseSelection(0);
    // The position is laid out before the cursor is placed there, and the scroll comes last
    // because it follows the caret.
    document.EnsurePositionLaidOut(at, false);
    document.PlaceCursor(at, 0);
    document.ScrollToCaret(0);
    document.Repaint();
    return true;
}

namespace {

bool Offers(IDataObject* data, UINT format) {
    FORMATETC f;
    f.cfFormat = static_cast<CLIPFORMAT>(format);
    return data && data->QueryGetData(&f) == S_OK;
}

}  // namespace

// The clip flag keeps its default of false here; recognising a clip is left to an override.
DropOffer DocWindowServices::ExamineDrop(IDataObject* data) {
    DropOffer offer;
    offer.pasteable = Offers(data, CF_UNICODETEXT) || Offers(data, CF_TEXT);
    offer.files = Offers(data, CF_HDROP);
    return offer;
}

bool DocWindowServices::PasteDrop(model::TDoc& document, IDataObject* data) {
    FORMATETC f;
    f.cfFormat = CF_UNICODETEXT;
    STGMEDIUM medium;
    if (!data || data->GetData(&f, &medium) != S_OK)
        return false;
    std::string bytes;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        const auto* text = static_cast<const char*>(GlobalLock(medium.hGlobal));
        const std::size_t size = GlobalSize(medium.hGlobal);
        // Copies whole two-byte units up to the first zero unit. The terminator matters because
        // GlobalSize may report more than was asked for at allocation. An odd last byte is
        // dropped, and a failed lock copies nothing.
        for (std::size_t i = 0; text && i + 1 < size; i += 2) {
            if (text[i] == 0 && text[i + 1] == 0)
                break;
            bytes.append(text + i, 2);
        }
        GlobalUnlock(medium.hGlobal);
    }
    // The text has been copied by now, so the medium can be released before the document changes.
    ReleaseStgMedium(&medium);
    if (bytes.empty())
        return false;
    editing::TypeTextArguments typed;
    typed.text = bytes;
    typed.flags = editing::InsertFlag::Utf16;
    document.PerformOperation(editing::EditAction::TypeText, &typed);
    return true;
}

void DocWindowServices::DeleteDraggedSelection(model::TDoc& document) {
    editing::DeleteTextArguments arguments;
    // Deletes whatever is selected at the time of the call, so the moved text must still be the
    // selection.
    arguments.fragment = document.selection;
    document.PerformOperation(editing::EditAction::DeleteText, &arguments);
}

// An empty result means no selection or an unsupported format. Several selected ranges are joined
// in order with nothing between them.
std::string DocWindowServices::RenderDragFormat(model::TDoc& document, std::uint32_t format) {
    if (!document.HasSelection())
        return {};
    std::string bytes;
    if (format == CF_UNICODETEXT) {
        std::u16string text;
        for (int i = 0; i < document.selection->Count(); ++i) {
            std::u16string part;
            document.GetRangeTextW(document.selection->GetRange(i), 0, part);
            text += part;
        }
        // The terminator is part of the rendered data, so a text format with a selection gives at
        // least one zero character.
        text.push_back(0);
        bytes.resize(text.size() * 2);
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Low byte first, the order CF_UNICODETEXT uses: 0x20AC is stored as AC 20.
            bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
        }
    } else if (format == CF_TEXT) {
        for (int i = 0; i < document.selection->Count(); ++i) {
            std::string part;
            document.GetRangeAnsiText(document.selection->GetRange(i), part);
            bytes += part;
        }
        bytes.push_back(0);
    }
    return bytes;
}

// The choice is made at each call, so a reference kept from earlier does not follow a later
// installation.
DocWindowServices& GetDocWindowServices() { return installed ? *installed : defaults; }

}  // namespace docwindow
