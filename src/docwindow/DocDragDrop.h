// The document window in the platform's drag and drop: the drop target of a window (text,
// formatted text, pictures, clips and files dragged in), the data object and drop source of a
// selection dragged out, the enumerator of the offered formats, and the drop target of a split
// view's inactive pane.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/DragDrop.h"

namespace model {
class TDoc;
}

namespace docwindow {

class TDocForm;

// The reference count the objects share: each deletes itself at zero.
class TDragDropObject {
protected:
    virtual ~TDragDropObject() = default;
    ULONG AddRefCount() { return ++refs_; }
    ULONG ReleaseCount() {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    ULONG refs_ = 1;
};

class TDocForm_OLEDragDrop_IDropTarget : public IDropTarget, private TDragDropObject {
public:
    explicit TDocForm_OLEDragDrop_IDropTarget(TDocForm& form) : form_(form) {}
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

private:
    DWORD EffectFor(DWORD keyState) const;
    TDocForm& form_;
    bool accepted_ = false;
    bool clip_ = false;
    bool movable_ = false;  // only pasted content can move; files and clips are read
    DWORD allowed_ = 0;
    DWORD lastEffect_ = 0;
};

class TDocForm_OLEDragDrop_IEnumFormatEtc : public IEnumFORMATETC, private TDragDropObject {
public:
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumFORMATETC** copy) override;

private:
    std::size_t position_ = 0;
};

class TDocForm_OLEDragDrop_IDataObject : public IDataObject, private TDragDropObject {
public:
    explicit TDocForm_OLEDragDrop_IDataObject(TDocForm& form) : form_(form) {}
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(const FORMATETC* format) override;
    HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) override;
    HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT DAdvise(const FORMATETC* format, DWORD flags, IUnknown* sink, DWORD* connection) override;
    HRESULT DUnadvise(DWORD connection) override;
    HRESULT EnumDAdvise(IUnknown** advisers) override;

private:
    TDocForm& form_;
};

class TDocForm_OLEDragDrop_IDropSource : public IDropSource, private TDragDropObject {
public:
    explicit TDocForm_OLEDragDrop_IDropSource(TDocForm& form) : form_(form) {}
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT GiveFeedback(DWORD effect) override;

private:
    TDocForm& form_;
};

// Dragging over a split view's inactive pane makes it the active one.
class TSVInactivePane_OLEDragDrop_IDropTarget : public IDropTarget, private TDragDropObject {
public:
    explicit TSVInactivePane_OLEDragDrop_IDropTarget(model::TDoc& document) : document_(document) {}
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
    HRESULT DragLeave() override { return S_OK; }
    HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }

private:
    model::TDoc& document_;
};

// The formats a drag out of a document window offers, built when it starts: RTF, then for a
// single picture an enhanced metafile and a bitmap, else Unicode and ANSI text.
void BuildDragFormats(bool singlePicture);
void FreeDragFormats();
const std::vector<FORMATETC>& DragFormats();
// The document being dragged from while a drag out of a window runs; null otherwise.
model::TDoc* DragSourceDocument();
void SetDragSourceDocument(model::TDoc* document);

// Runs an edit of a drag's drop or of its source's deletion: what it records is named
// "Drag & Drop" in the Edit menu; the name is given up afterwards whether or not anything was
// recorded.
void AsDragAndDrop(model::TDoc& document, const std::function<void()>& edit);

// Registers (and revokes) the window's drop target.
void RegisterDocDropTarget(TDocForm& form);
void RevokeDocDropTarget(TDocForm& form);

}  // namespace docwindow
