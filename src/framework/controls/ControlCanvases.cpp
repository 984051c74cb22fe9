// The controls' canvases and their cache of window contexts, the painting of graphic and custom
// controls, and the published properties of the control classes.
#include "framework/controls/Controls.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Dragging.h"
#include "framework/forms/Forms.h"
#include "framework/forms/Hints.h"
#include "framework/Menus.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/CommCtrl.h"
#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/Threads.h"

// ---- Control canvases

namespace {

std::vector<TControlCanvas*>& ContextCache() {
    static auto* cache = new std::vector<TControlCanvas*>;
    return *cache;
}

// Hands a context to a canvas for one paint.
void PaintWithCanvas(TControlCanvas& canvas, HDC dc, const std::function<void()>& paint) {
    canvas.ReleaseContext();
    canvas.SetHandle(dc);
    paint();
    canvas.SetHandle(nullptr);
}

}  // namespace

TControlCanvas::~TControlCanvas() {
    ReleaseContext();
}

void TControlCanvas::AttachControl(TControl* control) {
    if (control == control_)
        return;
    ReleaseContext();
    control_ = control;
}

void TControlCanvas::ReleaseContext() {
    if (!dc_)
        return;
    SetHandle(nullptr);
    auto& cache = ContextCache();
    cache.erase(std::remove(cache.begin(), cache.end(), this), cache.end());
    ReleaseDC(window_, dc_);
    dc_ = nullptr;
    window_ = nullptr;
}

void TControlCanvas::CreateHandle() {
    if (!control_ || dc_)
        return;
    if (ContextCache().size() > 3)
        ReleaseOldestContext();
    dc_ = control_->AcquireDC(window_);
    if (!dc_)
        return;
    ContextCache().push_back(this);
    SetHandle(dc_);
}

void ReleaseOldestContext() {
    if (!ContextCache().empty())
        ContextCache().front()->ReleaseContext();
}

void ReleaseAllContexts() {
    while (!ContextCache().empty())
        ContextCache().back()->ReleaseContext();
}

int CachedContextCount() {
    return static_cast<int>(ContextCache().size());
}

HDC TControl::AcquireDC(HWND& window) {
    window = nullptr;
    if (!parent_)
        return nullptr;
    HDC dc = parent_->AcquireDC(window);
    if (!dc)
        return nullptr;
    SetViewportOrgEx(dc, left_, top_, nullptr);
    IntersectClipRect(dc, 0, 0, width_, height_);
    return dc;
}

HDC TWinControl::AcquireDC(HWND& window) {
    window = EnsuredHandle();
    return window ? GetDC(window) : nullptr;
}

// ---- TGraphicControl and TCustomControl

namespace {

using namespace control_props;

const char* const kAlignNames[] = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
const TEnumInfo AlignEnum{kAlignNames, 6};

TControl* AsControl(TObject* object) { return static_cast<TControl*>(object); }

TPropInfo VisibleProp() {
    TPropInfo prop{"Visible", TTypeKind::Enumeration, 1, false, &BooleanEnum};
    prop.GetOrd = [](TObject* o, int) -> std::int32_t { return AsControl(o)->Visible ? 1 : 0; };
    prop.SetOrd = [](TObject* o, std::int32_t v, int) { AsControl(o)->SetVisible(v != 0); };
    return prop;
}
TPropInfo EnabledProp() {
    TPropInfo prop{"Enabled", TTypeKind::Enumeration, 1, false, &BooleanEnum};
    prop.GetOrd = [](TObject* o, int) -> std::int32_t { return AsControl(o)->Enabled ? 1 : 0; };
    prop.SetOrd = [](TObject* o, std::int32_t v, int) { AsControl(o)->SetEnabled(v != 0); };
    return prop;
}
TPropInfo ColorProp() {
    TPropInfo prop{"Color", TTypeKind::Integer};
    prop.GetOrd = [](TObject* o, int) { return static_cast<std::int32_t>(AsControl(o)->Color); };
    prop.SetOrd = [](TObject* o, std::int32_t v, int) { AsControl(o)->SetColor(static_cast<TColor>(v)); };
    // A colour taken from the parent is not the control's own: written, it would stop following.
    prop.Stored = [](TObject* o) { return !AsControl(o)->InheritColor; };
    return prop;
}
TPropInfo FontProp() {
    TPropInfo prop{"Font", TTypeKind::Class};
    prop.GetObject = [](TObject* o) -> TObject* { return &AsControl(o)->Font; };
    prop.SetObject = [](TObject* o, TObject* v) {
        if (auto* font = dynamic_cast<TFont*>(v))
            AsControl(o)->SetFont(font);
    };
    return prop;
}
TPropInfo HintProp() {
    TPropInfo prop{"Hint", TTypeKind::String};
    prop.SetString = [](TObject* o, const std::string& v) { AsControl(o)->Hint = v; };
    prop.GetString = [](TObject* o) { return AsControl(o)->Hint; };
    return prop;
}
// Caption and Text are the same window text.
TPropInfo TextProp(const char* name) {
    TPropInfo prop{name, TTypeKind::String};
    prop.SetString = [](TObject* o, const std::string& v) { AsControl(o)->SetText(v); };
    prop.GetString = [](TObject* o) { return AsControl(o)->Text(); };
    return prop;
}

// Text is read from forms as well, but Caption carries the same text when a form is written.
TPropInfo TextOnlyReadProp() {
    TPropInfo prop = TextProp("Text");
    prop.Stored = [](TObject*) { return false; };
    return prop;
}

const TPropInfo kControlProps[] = {
    Ordinal<&TControl::Left, &TControl::SetLeft>("Left"),
    Ordinal<&TControl::Top, &TControl::SetTop>("Top"),
    Ordinal<&TControl::Width, &TControl::SetWidth>("Width"),
    Ordinal<&TControl::Height, &TControl::SetHeight>("Height"),
    VisibleProp(),
    EnabledProp(),
    Ordinal<&TControl::Align, &TControl::SetAlign>("Align", TTypeKind::Enumeration, &AlignEnum),
    FontProp(),
    ColorProp(),
    HintProp(),
    TextProp("Caption"),
    TextOnlyReadProp(),
    Event<&TControl::OnMouseDown>("OnMouseDown"),
    Event<&TControl::OnMouseMove>("OnMouseMove"),
    Event<&TControl::OnMouseUp>("OnMouseUp"),
    Event<&TControl::OnDragDrop>("OnDragDrop"),
    Event<&TControl::OnDragOver>("OnDragOver"),
    Event<&TControl::OnEndDrag>("OnEndDrag"),
    Event<&TControl::OnClick>("OnClick"),
    Event<&TControl::OnDblClick>("OnDblClick"),
};

const TPropInfo kWinControlProps[] = {
    Boolean<&TWinControl::TabStop, &TWinControl::SetTabStop>("TabStop"),
    Ordinal<&TWinControl::TabOrder, &TWinControl::SetTabOrder>("TabOrder"),
    Event<&TWinControl::OnKeyDown>("OnKeyDown"),
    Event<&TWinControl::OnKeyPress>("OnKeyPress"),
    Event<&TWinControl::OnKeyUp>("OnKeyUp"),
    Event<&TWinControl::OnEnter>("OnEnter"),
    Event<&TWinControl::OnExit>("OnExit"),
};

}  // namespace

const TClass TControlClass{"TControl", &TComponentClass, nullptr, kControlProps, {}, {}};
const TClass TWinControlClass{"TWinControl", &TControlClass, nullptr, kWinControlProps, {}, {}};
const TClass TGraphicControlClass{"TGraphicControl", &TControlClass, nullptr, {}, {}, {}};
const TClass TCustomControlClass{"TCustomControl", &TWinControlClass, nullptr, {}, {}, {}};

void TGraphicControl::ControlProc(TMessage& message) {
    if (message.Msg == WM_PAINT) {
        // Painted only by its parent, which hands over its context.
        if (auto dc = reinterpret_cast<HDC>(message.WParam))
            PaintWithCanvas(Canvas, dc, [&] { Paint(dc); });
        return;
    }
    TControl::ControlProc(message);
}

void TCustomControl::PaintOnDC(HDC dc) {
    PaintWithCanvas(Canvas, dc, [&] { Paint(dc); });
}
