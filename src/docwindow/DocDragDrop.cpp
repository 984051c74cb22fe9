// The document window's drag and drop objects over the platform's drag and drop.
#include "docwindow/DocDragDrop.h"

#include <cstring>
#include <string>

#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "files/DocOpen.h"
#include "framework/controls/Controls.h"
#include "model/Document.h"
#include "platform/Kernel.h"
#include "platform/User.h"

namespace docwindow {

namespace {

constexpr DWORD kShiftKey = 4, kCtrlKey = 8;
constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001u);
constexpr int kDocDragDropNoCaretUpdate = 39;
constexpr int kPlaceWhereItStands = 4;
constexpr int kDragAndDropOperation = 21;

std::vector<FORMATETC>& FormatList() {
    static std::vector<FORMATETC> formats;
    return formats;
}

model::TDoc*& SourceDocument() {
    static model::TDoc* document = nullptr;
    return document;
}

// Where a drag out of a window landed, recorded by the target's drop: the document and the
// serial of the operation that took the text in, so that the source's deletion can be linked
// to that operation for undo.
struct DropRecord {
    model::TDoc* document = nullptr;
    std::int32_t serial = 0;
};

DropRecord& LastDrop() {
    static DropRecord record;
    return record;
}

// The serial of the last done operation of a document; 0 when there is none.
std::int32_t LastDoneSerial(model::TDoc& document) {
    const editing::TOperation* done = editing::OperationAt(document, editing::HistoryOf(document).lastDone);
    return done ? done->serial : 0;
}

bool CtrlAlone(DWORD keyState) { return (keyState & (kShiftKey | kCtrlKey)) == kCtrlKey; }

POINT ClientPoint(TDocForm& form, POINTL screen) {
    POINT p = screen;
    if (form.HasWindow())
        ScreenToClient(form.Handle(), &p);
    return p;
}

}  // namespace

void BuildDragFormats(bool singlePicture) {
    std::vector<FORMATETC>& formats = FormatList();
    formats.clear();
    auto add = [&](UINT format, DWORD medium) {
        FORMATETC f;
        f.cfFormat = static_cast<CLIPFORMAT>(format);
        f.tymed = medium;
        formats.push_back(f);
    };
    add(RegisterClipboardFormatW(u"Rich Text Format"), TYMED_HGLOBAL);
    if (singlePicture) {
        add(CF_ENHMETAFILE, TYMED_ENHMF);
        add(CF_BITMAP, TYMED_GDI);
    } else {
        add(CF_UNICODETEXT, TYMED_HGLOBAL);
        add(CF_TEXT, TYMED_HGLOBAL);
    }
}

void FreeDragFormats() { FormatList().clear(); }
const std::vector<FORMATETC>& DragFormats() { return FormatList(); }
model::TDoc* DragSourceDocument() { return SourceDocument(); }
void SetDragSourceDocument(model::TDoc* document) { SourceDocument() = document; }

// ---- the drop target of a window -------------------------------------------------------------

DWORD TDocForm_OLEDragDrop_IDropTarget::EffectFor(DWORD keyState) const {
    return movable_ && !CtrlAlone(keyState) && (allowed_ & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
}

HRESULT TDocForm_OLEDragDrop_IDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    DocWindowServices& services = GetDocWindowServices();
    form_.AutoScrollPoint = POINT{-1, -1};
    allowed_ = effect ? *effect : 0;
    accepted_ = false;
    clip_ = false;
    movable_ = false;
    // A window's own selection dragged over its caption or border is not dropped on itself:
    // its own drag takes over again once the platform's drag lets go.
    if (form_.Doc && form_.Doc != DragSourceDocument() && services.DragAndDropEditing() && data) {
        const DropOffer offer = services.ExamineDrop(data);
        clip_ = offer.clip;
        movable_ = offer.pasteable;
        accepted_ = (offer.pasteable || offer.files || offer.clip) && (allowed_ & (DROPEFFECT_COPY | DROPEFFECT_MOVE));
    }
    if (!accepted_) {
        if (effect)
            *effect = DROPEFFECT_NONE;
        lastEffect_ = DROPEFFECT_NONE;
        return S_OK;
    }
    services.MuteSounds(true);
    files::ActivateDocument(*form_.Doc);
    services.MuteSounds(false);
    form_.HideCaret();
    form_.SetFlags(DocFlag::DraggingText | DocFlag::OleDragOver, true);
    form_.SetFlags(DocFlag::DragSoundPlayed, false);
    form_.OleDragClip = clip_;
    form_.PressPoint = point;
    if (!form_.HasFlag(DocFlag::DropCaretShown)) {
        form_.Doc->ShowDropCaret();
        form_.SetFlags(DocFlag::DropCaretShown, true);
    }
    lastEffect_ = EffectFor(keyState);
    form_.SetFlags(DocFlag::DragCopies, lastEffect_ == DROPEFFECT_COPY);
    if (effect)
        *effect = lastEffect_;
    return S_OK;
}

HRESULT TDocForm_OLEDragDrop_IDropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect) {
    if (accepted_ && form_.HasWindow()) {
        lastEffect_ = EffectFor(keyState);
        form_.SetFlags(DocFlag::DragCopies, lastEffect_ == DROPEFFECT_COPY);
        const POINT before = form_.AutoScrollPoint;
        const std::uint32_t tick = form_.AutoScrollTick;
        const POINT client = ClientPoint(form_, point);
        form_.Deliver(WM_MOUSEMOVE, (keyState & ~static_cast<DWORD>(MK_LBUTTON)) | MK_LBUTTON,
                      MAKELPARAM(static_cast<short>(client.x), static_cast<short>(client.y)));
        // The rest before auto-scrolling counts from the first stop.
        if (form_.AutoScrollPoint.x == before.x && form_.AutoScrollPoint.y == before.y)
            form_.AutoScrollTick = tick;
    } else {
        lastEffect_ = DROPEFFECT_NONE;
    }
    if (effect)
        *effect = lastEffect_;
    return S_OK;
}

HRESULT TDocForm_OLEDragDrop_IDropTarget::DragLeave() {
    // Leaving its own window, a drag out of it must go on.
    if (form_.HasWindow() && form_.Doc != DragSourceDocument())
        form_.Deliver(WM_CANCELMODE);
    accepted_ = false;
    return S_OK;
}

HRESULT TDocForm_OLEDragDrop_IDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    (void)point;
    DocWindowServices& services = GetDocWindowServices();
    if (form_.HasWindow())
        form_.Deliver(WM_CANCELMODE);
    if (!accepted_ || !form_.Doc || !data) {
        if (effect)
            *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    accepted_ = false;
    model::TDoc& doc = *form_.Doc;
    const DropOffer offer = services.ExamineDrop(data);
    doc.PushFlag(kDocDragDropNoCaretUpdate);
    doc.PlaceCursor(doc.cursor, kPlaceWhereItStands);
    doc.PopFlag();
    services.MuteSounds(true);
    bool pasted = false;
    try {
        if (offer.pasteable) {
            const std::int32_t before = editing::LatestOperationSerial();
            AsDragAndDrop(doc, [&] { services.PasteDrop(doc, data); });
            // Only what the paste recorded took the text in; a refused or empty paste must not
            // let a moving source delete text that landed nowhere.
            const std::int32_t made = LastDoneSerial(doc);
            pasted = made > before;
            if (pasted && DragSourceDocument())
                LastDrop() = DropRecord{&doc, made};
        } else if (offer.clip) {
            services.InsertDroppedClip(doc, data);
        } else if (offer.files) {
            services.InsertDroppedFiles(doc, data, (keyState & kCtrlKey) != 0);
        }
    } catch (...) {
        // The sounds of later commands are not to stay muted by a drop that failed.
        services.MuteSounds(false);
        throw;
    }
    services.MuteSounds(false);
    services.PlayEventSound(kDropDoneSound);
    // The drag came from another program, which is in front: the program that took the drop
    // comes to the front, so that the user can go on working on what was dropped.
    if (form_.HasWindow())
        if (HWND top = GetAncestor(form_.Handle(), GA_ROOT))
            SetForegroundWindow(top);
    // Dropped files and clips are only read or linked to: a source that honours a move must not
    // delete them. Text that nothing took in is neither moved nor copied.
    DWORD answered = DROPEFFECT_COPY;
    if (offer.pasteable)
        answered = !pasted ? DROPEFFECT_NONE
                   : !CtrlAlone(keyState) && (allowed_ & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE
                                                                           : DROPEFFECT_COPY;
    if (effect)
        *effect = answered;
    return S_OK;
}

// ---- the data of a selection dragged out -----------------------------------------------------

HRESULT TDocForm_OLEDragDrop_IDataObject::QueryGetData(const FORMATETC* format) {
    if (!format)
        return DV_E_FORMATETC;
    for (const FORMATETC& offered : DragFormats())
        if (offered.cfFormat == format->cfFormat && (offered.tymed & format->tymed))
            return S_OK;
    return DV_E_FORMATETC;
}

HRESULT TDocForm_OLEDragDrop_IDataObject::GetData(const FORMATETC* format, STGMEDIUM* medium) {
    const HRESULT offered = QueryGetData(format);
    if (offered != S_OK)
        return offered;
    if (!medium || !form_.Doc)
        return E_INVALIDARG;
    *medium = STGMEDIUM{};
    if (!(format->tymed & TYMED_HGLOBAL))
        return GetDocWindowServices().RenderDragPicture(*form_.Doc, *format, *medium) ? S_OK : DV_E_FORMATETC;
    const std::string bytes = GetDocWindowServices().RenderDragFormat(*form_.Doc, format->cfFormat);
    if (bytes.empty())
        return DV_E_FORMATETC;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory)
        return E_OUTOFMEMORY;
    std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT TDocForm_OLEDragDrop_IDataObject::GetDataHere(const FORMATETC*, STGMEDIUM*) { return kNotImplemented; }
HRESULT TDocForm_OLEDragDrop_IDataObject::GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) { return kNotImplemented; }
HRESULT TDocForm_OLEDragDrop_IDataObject::SetData(const FORMATETC*, STGMEDIUM*, BOOL) { return kNotImplemented; }

HRESULT TDocForm_OLEDragDrop_IDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
    if (direction != DATADIR_GET)
        return kNotImplemented;
    if (!formats)
        return E_INVALIDARG;
    *formats = new TDocForm_OLEDragDrop_IEnumFormatEtc();
    return S_OK;
}

HRESULT TDocForm_OLEDragDrop_IDataObject::DAdvise(const FORMATETC*, DWORD, IUnknown*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT TDocForm_OLEDragDrop_IDataObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT TDocForm_OLEDragDrop_IDataObject::EnumDAdvise(IUnknown** advisers) {
    if (advisers)
        *advisers = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT TDocForm_OLEDragDrop_IEnumFormatEtc::Next(ULONG, FORMATETC* formats, ULONG* fetched) {
    // One record per call, whatever the count asked.
    const std::vector<FORMATETC>& list = DragFormats();
    if (position_ >= list.size() || !formats) {
        if (fetched)
            *fetched = 0;
        return S_FALSE;
    }
    *formats = list[position_++];
    if (fetched)
        *fetched = 1;
    return S_OK;
}

HRESULT TDocForm_OLEDragDrop_IEnumFormatEtc::Skip(ULONG) {
    ++position_;
    return S_OK;
}

HRESULT TDocForm_OLEDragDrop_IEnumFormatEtc::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT TDocForm_OLEDragDrop_IEnumFormatEtc::Clone(IEnumFORMATETC** copy) {
    if (!copy)
        return E_INVALIDARG;
    *copy = new TDocForm_OLEDragDrop_IEnumFormatEtc();
    return S_OK;
}

// ---- the drop source -------------------------------------------------------------------------

HRESULT TDocForm_OLEDragDrop_IDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
    const bool buttonDown = (keyState & MK_LBUTTON) != 0;
    if ((escapePressed || !buttonDown) && form_.HasWindow())
        PostMessageW(form_.Handle(), WM_CANCELMODE, 0, 0);
    POINT cursor{};
    GetCursorPos(&cursor);
    const HWND under = WindowFromPoint(cursor);
    const bool overWindow = form_.HasWindow() && under && (under == form_.Handle() || IsChild(form_.Handle(), under));
    if (overWindow || escapePressed)
        return DRAGDROP_S_CANCEL;
    return buttonDown ? S_OK : DRAGDROP_S_DROP;
}

HRESULT TDocForm_OLEDragDrop_IDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

HRESULT TSVInactivePane_OLEDragDrop_IDropTarget::DragEnter(IDataObject*, DWORD, POINTL, DWORD*) {
    document_.SwitchSplitPane(true);
    return S_OK;
}

void AsDragAndDrop(model::TDoc& document, const std::function<void()>& edit) {
    document.operationKindOverride = kDragAndDropOperation;
    try {
        edit();
    } catch (...) {
        document.operationKindOverride = editing::kNoKindOverride;
        throw;
    }
    document.operationKindOverride = editing::kNoKindOverride;
}

// ---- registration ------------------------------------------------------------------------------

void RegisterDocDropTarget(TDocForm& form) {
    if (!form.HasWindow() || form.DropTarget)
        return;
    form.DropTarget = new TDocForm_OLEDragDrop_IDropTarget(form);
    CoLockObjectExternal(form.DropTarget, TRUE, FALSE);
    RegisterDragDrop(form.Handle(), form.DropTarget);
}

void RevokeDocDropTarget(TDocForm& form) {
    if (!form.DropTarget)
        return;
    if (form.HasWindow())
        RevokeDragDrop(form.Handle());
    CoLockObjectExternal(form.DropTarget, FALSE, TRUE);
    form.DropTarget->Release();
    form.DropTarget = nullptr;
}

// ---- the drag out of the window ----------------------------------------------------------------

void TDocForm::DeleteDraggedSelection() {
    model::TDoc& doc = *Doc;
    if (!doc.HasSelection())
        return;
    // The deletion is an undo step of its own, named after the drag; the edit before the drag
    // stays where it was.
    const std::int32_t before = editing::LatestOperationSerial();
    AsDragAndDrop(doc, [&] { GetDocWindowServices().DeleteDraggedSelection(doc); });
    editing::TOperation* deletion = editing::OperationAt(doc, editing::HistoryOf(doc).lastDone);
    const DropRecord drop = LastDrop();
    if (!deletion || deletion->serial <= before || !drop.document || drop.document == &doc)
        return;
    // Undoing the drop in either document undoes the other side too.
    editing::DocHistory& other = editing::HistoryOf(*drop.document);
    for (const auto& operation : other.operations)
        if (operation->serial == drop.serial) {
            deletion->LinkWith(*operation);
            break;
        }
}

void TDocForm::StartOleDrag() {
    model::TDoc& doc = *Doc;
    SetFlags(DocFlag::CollapsePending, false);
    SetFlags(DocFlag::OleDragRunning, true);
    BuildDragFormats(doc.IsSingleShapeSelected());
    SetDragSourceDocument(&doc);
    LastDrop() = {};
    auto* data = new TDocForm_OLEDragDrop_IDataObject(*this);
    auto* source = new TDocForm_OLEDragDrop_IDropSource(*this);
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    data->Release();
    source->Release();
    SetDragSourceDocument(nullptr);
    FreeDragFormats();
    SetFlags(DocFlag::OleDragRunning, false);
    if (!Doc)
        return;
    // The target's answer decides, by the keys held at the drop.
    if (result == DRAGDROP_S_DROP && effect == DROPEFFECT_MOVE)
        DeleteDraggedSelection();
    // Shown side by side in step, this document goes where the drop took the other.
    model::TDoc* const droppedInto = LastDrop().document;
    LastDrop() = {};
    if (result == DRAGDROP_S_DROP && droppedInto && droppedInto != Doc)
        GetDocWindowServices().DocumentScrolled(*droppedInto);
    if (result == DRAGDROP_S_DROP) {
        SetFlags(DocFlag::DraggingText | DocFlag::DragCopies | DocFlag::CollapsePending, false);
        // The release went to the platform's drag: the Esc the press took for the window goes
        // back, or the next menu or dialog would never hear it.
        HotKeyManager().UnregisterEscapeHotKey();
    } else if (HasFlag(DocFlag::DraggingText) && HasWindow()) {
        // Back over the window: its own drag goes on.
        SetCapture(Handle());
    }
}

}  // namespace docwindow
