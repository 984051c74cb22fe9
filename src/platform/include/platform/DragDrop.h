// Drag and drop (ole32 and shell32's parts): data objects, drop sources and targets as our own
// abstract classes, the modal DoDragDrop loop, the clipboard as a data object, and files
// dropped on windows that accept them (WM_DROPFILES).
#pragma once

#include "platform/Clipboard.h"
#include "platform/Shell.h"

inline constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
inline constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100u);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101u);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102u);
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
inline constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003u);
inline constexpr HRESULT CLIPBRD_E_CANT_OPEN = static_cast<HRESULT>(0x800401D0u);

inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;
inline constexpr DWORD DROPEFFECT_MOVE = 2;
inline constexpr DWORD DROPEFFECT_LINK = 4;

inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_GDI = 16;
inline constexpr DWORD TYMED_MFPICT = 32;
inline constexpr DWORD TYMED_ENHMF = 64;
inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DATADIR_GET = 1;
inline constexpr DWORD DATADIR_SET = 2;

// The cursors of a drag that will copy or move (our own ids beside the system's; a refused
// drop shows IDC_NO).
inline const char16_t* const IDC_DRAGCOPY = MAKEINTRESOURCE_CURSOR(32700);
inline const char16_t* const IDC_DRAGMOVE = MAKEINTRESOURCE_CURSOR(32701);

using CLIPFORMAT = WORD;
using HDROP = HANDLE;

using POINTL = POINT;  // as the metafile records name it
struct FORMATETC {
    CLIPFORMAT cfFormat = 0;
    void* ptd = nullptr;  // target devices are never used
    DWORD dwAspect = DVASPECT_CONTENT;
    LONG lindex = -1;
    DWORD tymed = TYMED_HGLOBAL;
};

class IUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// The medium's data; pUnkForRelease, when set, is released instead of the data being freed.
struct STGMEDIUM {
    DWORD tymed = TYMED_NULL;
    union {
        HGLOBAL hGlobal;
        HBITMAP hBitmap;
        HENHMETAFILE hEnhMetaFile;
        HANDLE handle = nullptr;
    };
    IUnknown* pUnkForRelease = nullptr;
};
void ReleaseStgMedium(STGMEDIUM* medium);

class IEnumFORMATETC : public IUnknown {
public:
    virtual HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** copy) = 0;
};

class IDataObject : public IUnknown {
public:
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
    // Advise connections are never offered: OLE_E_ADVISENOTSUPPORTED is the expected answer.
    virtual HRESULT DAdvise(const FORMATETC* format, DWORD flags, IUnknown* sink, DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IUnknown** advisers) = 0;
};

class IDropSource : public IUnknown {
public:
    virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
    virtual HRESULT GiveFeedback(DWORD effect) = 0;
};

class IDropTarget : public IUnknown {
public:
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
};

HRESULT OleInitialize(void* reserved);  // nothing to set up: S_OK
void OleUninitialize();
// Holds the target (AddRef) until revoked.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);
HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL lastUnlockReleases);  // S_OK
// Runs the drag until the source drops or cancels: DRAGDROP_S_DROP with the target's effect,
// or DRAGDROP_S_CANCEL with DROPEFFECT_NONE.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowedEffects, DWORD* effect);
// The clipboard's current data as a data object (a snapshot; released by the caller).
HRESULT OleGetClipboard(IDataObject** data);

// ---- files dropped on windows (shell32) ----

inline constexpr UINT WM_DROPFILES = 0x0233;

struct DROPFILES {
    DWORD pFiles = sizeof(DROPFILES);  // where the double-null list of paths starts
    POINT pt;                          // the drop point, client coordinates of the window
    BOOL fNC = FALSE;
    BOOL fWide = TRUE;
};
static_assert(sizeof(DROPFILES) == 20);

// WS_EX_ACCEPTFILES on or off.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. Else the path's length (without the terminator),
// copied into the buffer when one is given.
UINT DragQueryFileW(HDROP drop, UINT index, char16_t* buffer, UINT size);
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

namespace platform::dragdrop {

// Drops files from outside the program (the desktop's drag and drop) on the window under the
// screen point: its drop target when it has one, else WM_DROPFILES to the nearest window that
// accepts files. False when nothing took them.
bool DropFilesAt(POINT screen, const std::vector<std::u16string>& paths);

}  // namespace platform::dragdrop
