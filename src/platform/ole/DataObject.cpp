// Storage media and the clipboard seen as a data object (OleGetClipboard).

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/DragDrop.h"
#include "platform/Gdi.h"
#include "platform/Metafile.h"
#include "platform/clipboard/ClipboardFormats.h"
#include "platform/ole/DesktopDrag.h"

namespace platform::ole {
namespace {

// The medium a clipboard format travels in.
DWORD MediumOf(UINT format) {
    // GetData stamps this value on the medium and QueryGetData tests it, so ReleaseStgMedium needs
    // a case for each value returned here.
    switch (format) {
        case CF_BITMAP:
        case CF_PALETTE:
            return TYMED_GDI;
        case CF_ENHMETAFILE:
            return TYMED_ENHMF;
        case CF_METAFILEPICT:
            return TYMED_MFPICT;
        default:
            return TYMED_HGLOBAL;
    }
}

// Reference counting of our objects: made with one reference, deleted with the last.
template <typename Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The new count is kept in a local because refs_ is gone once the object has deleted
        // itself.
        ULONG left = --refs_;
        if (!left)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// Walks its own copy of the format list, so later changes to the source do not disturb an
// enumeration under way.
class FormatEnumerator final : public Counted<IEnumFORMATETC> {
public:
    explicit FormatEnumerator(std::vector<FORMATETC> formats) : formats_(std::move(formats)) {}
    HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override {
        // Copies until the request or the list runs out. With three formats, Next(2) gives two and
        // S_OK, and a second Next(2) gives one and S_FALSE.
        ULONG n = 0;
        for (; n < count && position_ < formats_.size(); ++n)
            formats[n] = formats_[position_++];
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        position_ = std::min(formats_.size(), position_ + count);
        return position_ < formats_.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFORMATETC** copy) override {
        if (!copy)
            return E_INVALIDARG;
        // The copy starts with one reference, which goes to the caller, and then moves
        // independently of this enumerator.
        auto* clone = new FormatEnumerator(formats_);
        clone->position_ = position_;
        *copy = clone;
        return S_OK;
    }

private:
    std::vector<FORMATETC> formats_;
    size_t position_ = 0;
};

// A read-only data object over a list of formats, each rendered when asked; the advise
// connections and the set calls are not offered.
class ReadOnlyDataObject : public Counted<IDataObject> {
public:
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium)
            return E_INVALIDARG;
        // The same check that callers can make themselves, so what QueryGetData refuses never
        // reaches Render.
        HRESULT hr = QueryGetData(format);
        if (hr != S_OK)
            return hr;
        // Rendering can still fail after the check, for instance when the clipboard cannot be
        // opened. The medium is then left untouched.
        HANDLE data = Render(format->cfFormat);
        if (!data)
            return DV_E_FORMATETC;
        medium->tymed = MediumOf(format->cfFormat);
        medium->handle = data;
        // With no release object, the handle belongs to the caller, and ReleaseStgMedium frees it
        // according to tymed.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(const FORMATETC* format) override {
        if (!format)
            return E_INVALIDARG;
        if (!Has(format->cfFormat))
            return DV_E_FORMATETC;
        // The caller's tymed is a mask of media it accepts, and one common bit is enough:
        // TYMED_HGLOBAL | TYMED_GDI matches CF_BITMAP through TYMED_GDI.
        return (format->tymed & MediumOf(format->cfFormat)) ? S_OK : DV_E_TYMED;
    }
    HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC* out) override {
        if (out)
            out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
        if (!formats)
            return E_INVALIDARG;
        *formats = nullptr;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        std::vector<FORMATETC> list;
        // The medium comes from MediumOf, so an entry from this list passes the medium test in
        // QueryGetData. The index -1 stands for the whole content.
        for (UINT f : Formats())
            list.push_back({static_cast<CLIPFORMAT>(f), nullptr, DVASPECT_CONTENT, -1, MediumOf(f)});
        *formats = new FormatEnumerator(std::move(list));
        return S_OK;
    }
    HRESULT DAdvise(const FORMATETC*, DWORD, IUnknown*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IUnknown** advisers) override {
        if (advisers)
            *advisers = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }

protected:
    // A subclass supplies three parts: Has answers queries, Formats feeds the enumerator, and
    // Render must return the kind of handle that MediumOf names for the format.
    virtual bool Has(UINT format) = 0;
    virtual std::vector<UINT> Formats() = 0;
    // The data for the caller to own, or null.
    virtual HANDLE Render(UINT format) = 0;
};

// Reads go to the clipboard as it is when asked, as Windows' clipboard data object does.
class ClipboardDataObject final : public ReadOnlyDataObject {
protected:
    bool Has(UINT format) override { return IsClipboardFormatAvailable(format); }
    std::vector<UINT> Formats() override {
        std::vector<UINT> list;
        // When the clipboard cannot be opened the list stays empty, and the enumerator simply has
        // nothing to give.
        if (OpenClipboard(nullptr)) {
            // Starting from 0, each format returned is the key to the next, and 0 ends the walk.
            for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
                list.push_back(f);
            CloseClipboard();
        }
        return list;
    }
    HANDLE Render(UINT format) override {
        if (!OpenClipboard(nullptr))
            return nullptr;
        // The handle from GetClipboardData belongs to the clipboard, so the caller gets a copy,
        // made before the clipboard is closed.
        HANDLE copy = clipboard::CopyFormatData(format, GetClipboardData(format));
        CloseClipboard();
        return copy;
    }
};

// Another program's drag data: the formats its targets map to, each read when asked.
class DesktopDataObject final : public ReadOnlyDataObject {
public:
    explicit DesktopDataObject(std::shared_ptr<dragdrop::DesktopDragData> data) : data_(std::move(data)) {
        for (const clipboard::DesktopForm& form : clipboard::DesktopForms()) {
            bool offered = std::find(data_->targets.begin(), data_->targets.end(), form.target) != data_->targets.end();
            // Several targets can map to one format. The first offered one in table order wins,
            // which keeps the list free of duplicates. The stored pointers refer to table entries,
            // so the table must outlive this object.
            if (offered && !Form(form.format))
                forms_.push_back(&form);
        }
    }

protected:
    bool Has(UINT format) override { return Form(format) != nullptr; }
    std::vector<UINT> Formats() override {
        std::vector<UINT> list;
        for (const clipboard::DesktopForm* form : forms_)
            list.push_back(form->format);
        return list;
    }
    HANDLE Render(UINT format) override {
        const clipboard::DesktopForm* form = Form(format);
        std::string bytes;
        // The other program is asked for bytes here and not when the object is built, so formats
        // nobody wants cost no transfer.
        if (!form || !data_->fetch || !data_->fetch(form->target, &bytes))
            return nullptr;
        return clipboard::TakeFromDesktop(*form, bytes, "");
    }

private:
    const clipboard::DesktopForm* Form(UINT format) const {
        for (const clipboard::DesktopForm* form : forms_)
            if (form->format == format)
                return form;
        return nullptr;
    }

    // Shared ownership keeps the fetch function alive for a drop target that holds on to the data
    // object after the drag.
    std::shared_ptr<dragdrop::DesktopDragData> data_;
    std::vector<const clipboard::DesktopForm*> forms_;
};

}  // namespace
}  // namespace platform::ole

namespace platform::dragdrop {

DWORD MediumOfFormat(UINT format) {
    return ole::MediumOf(format);
}

// The object starts with one reference, which the caller must release.
IDataObject* NewDesktopDataObject(std::shared_ptr<DesktopDragData> data) {
    return new ole::DesktopDataObject(std::move(data));
}

}  // namespace platform::dragdrop

using namespace platform;

void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium)
        return;
    // When a release object is given it owns the data, and freeing the handle here as well would
    // free it twice.
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else if (medium->handle) {
        switch (medium->tymed) {
            case TYMED_HGLOBAL:
                GlobalFree(medium->hGlobal);
                break;
            case TYMED_GDI:
                DeleteObject(medium->handle);
                break;
            case TYMED_ENHMF:
                DeleteEnhMetaFile(medium->hEnhMetaFile);
                break;
            case TYMED_MFPICT:
                // A CF_METAFILEPICT block contains a metafile handle of its own, which freeing the
                // memory alone would leave behind.
                clipboard::FreeFormatData(CF_METAFILEPICT, medium->handle);
                break;
            default:
                break;
        }
    }
    *medium = STGMEDIUM{};
}

HRESULT OleInitialize(void*) {
    return S_OK;
}

void OleUninitialize() {}

HRESULT CoLockObjectExternal(IUnknown*, BOOL, BOOL) {
    return S_OK;
}

HRESULT OleGetClipboard(IDataObject** data) {
    if (!data)
        return E_INVALIDARG;
    *data = new ole::ClipboardDataObject;
    return S_OK;
}
