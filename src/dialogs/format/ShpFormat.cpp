#include "dialogs/format/ShpFormat.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "dialogs/format/FormatDialog.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/LayoutPreviews.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/base/Units.h"
#include "layout/BoxLayout.h"
#include "model/Colors.h"
#include "model/DocGraphic.h"
#include "model/Document.h"
#include "model/Section.h"

namespace dialogs {

const TClass TShpFormatFormClass{"TShpFormatForm", &TStdDlgFormClass, &CreateComponent<TShpFormatForm>, {}, {}, {}};

int PictureDialogLastPage = 0;

namespace {

constexpr int kShpFormatHelpContext = 19000;
constexpr std::int32_t kShpFormatMaxTwips = 31680;
constexpr std::int32_t kShpFormatMixed = static_cast<std::int32_t>(0x80000000u);

struct TileKind {
    std::int32_t wrap;
    int behind;  // 1 set, 0 removed
};
constexpr TileKind kTiles[kWrapTiles] = {{model::wmInline, 0}, {model::wmSquare, 0}, {model::wmTight, 1},
                                        {model::wmThrough, 1}, {model::wmTopBottom, 0}, {model::wmNone, 1},
                                        {model::wmNone, 0}};

struct Reference {
    const char* name;
    int code;
};
constexpr Reference kHorizontalRefs[] = {{"Margin", 0},       {"Page", 1},          {"Column", 2},         {"Left margin", 4},
                                         {"Right margin", 5}, {"Inside margin", 6}, {"Outside margin", 7}};
constexpr Reference kVerticalAlignRefs[] = {{"Margin", 0},        {"Page", 1},          {"Top margin", 4},
                                            {"Bottom margin", 5}, {"Inside margin", 6}, {"Outside margin", 7}};
constexpr Reference kVerticalAbsRefs[] = {{"Margin", 0},        {"Page", 1},          {"Paragraph", 2},     {"Top margin", 4},
                                          {"Bottom margin", 5}, {"Inside margin", 6}, {"Outside margin", 7}};

template <std::size_t N>
void FillRefs(TComboBox* box, const Reference (&refs)[N]) {
    for (const Reference& r : refs)
        box->Items.Add(r.name);
}

template <std::size_t N>
int RefCode(TComboBox* box, const Reference (&refs)[N]) {
    const int at = box->GetItemIndex();
    return at >= 0 && at < static_cast<int>(N) ? refs[at].code : -1;
}

template <std::size_t N>
void ShowRef(TComboBox* box, const Reference (&refs)[N], std::int32_t code) {
    int at = -1;
    for (std::size_t i = 0; i < N; ++i)
        if (refs[i].code == code)
            at = static_cast<int>(i);
    box->SetItemIndex(at);
}

bool Floating(const model::TShapeProps& p) { return p.wrapMode != model::wmInline; }

std::int32_t ShpFormatRounded(double v) { return static_cast<std::int32_t>(std::lround(v)); }


std::string Spaced(std::uint64_t value) {
    std::string digits = std::to_string(value), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(' ');
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace

void ApplyWrapTile(model::TShape& shape, model::TShapeProps& copy, int tile) {
    if (tile < 0 || tile >= kWrapTiles)
        return;
    const bool wasFloating = Floating(copy);
    copy.wrapMode = kTiles[tile].wrap;
    model::CarrySizeAcrossFloating(copy, wasFloating);
    if ((copy.wrapMode == model::wmTight || copy.wrapMode == model::wmThrough) && !copy.HasWrapPolygon()) {
        std::vector<POINT> traced = shape.Picture().BuildWrapPolygon();
        copy.wrapPolygon = traced.empty() ? model::DefaultWrapPolygon() : std::move(traced);
    }
    if (kTiles[tile].behind)
        copy.SetProp(model::spBehindDocument, 1);
    else
        copy.RemoveProp(model::spBehindDocument);
}

int WrapTileOf(const model::TShapeProps& copy) {
    const bool behind = copy.GetProp(model::spBehindDocument) > 0;
    for (int t = 0; t < kWrapTiles; ++t) {
        if (kTiles[t].wrap != copy.wrapMode)
            continue;
        if (copy.wrapMode == model::wmNone && (t == 5) != behind)
            continue;
        return t;
    }
    return -1;
}

double PictureAspect(const model::TShapeProps& p) {
    if (Floating(p)) {
        const double h = p.rect.bottom - p.rect.top;
        return h > 0 ? (p.rect.right - p.rect.left) / h : 1.0;
    }
    const double h = static_cast<double>(p.naturalHeight) * p.scaleY;
    return h > 0 ? static_cast<double>(p.naturalWidth) * p.scaleX / h : 1.0;
}

void ApplyPictureSize(model::TShapeProps& p, int field, std::int32_t v, double a) {
    const bool locked = p.GetProp(model::spLockAspectRatio) > 0;
    const double w = std::max(1, p.naturalWidth), h = std::max(1, p.naturalHeight);
    if (a <= 0)
        a = 1;
    if (Floating(p)) {
        auto setWidth = [&](double width) {
            p.rect.right = p.rect.left + ShpFormatRounded(width);
            if (locked)
                p.rect.bottom = p.rect.top + ShpFormatRounded(width / a);
        };
        auto setHeight = [&](double height) {
            p.rect.bottom = p.rect.top + ShpFormatRounded(height);
            if (locked)
                p.rect.right = p.rect.left + ShpFormatRounded(height * a);
        };
        switch (field) {
        case SizeField::Width: setWidth(v); break;
        case SizeField::Height: setHeight(v); break;
        case SizeField::ScaleX: setWidth(v * w / 100.0); break;
        default: setHeight(v * h / 100.0); break;
        }
        return;
    }
    auto setScaleX = [&](std::int32_t sx) {
        p.scaleX = std::max(5, sx);
        if (locked)
            p.scaleY = std::max(5, ShpFormatRounded(w * p.scaleX / (h * a)));
    };
    auto setScaleY = [&](std::int32_t sy) {
        p.scaleY = std::max(5, sy);
        if (locked)
            p.scaleX = std::max(5, ShpFormatRounded(h * p.scaleY * a / w));
    };
    switch (field) {
    case SizeField::Width: setScaleX(ShpFormatRounded(v * 100.0 / w)); break;
    case SizeField::Height: setScaleY(ShpFormatRounded(v * 100.0 / h)); break;
    case SizeField::ScaleX: setScaleX(v); break;
    default: setScaleY(v); break;
    }
}

std::u16string PictureInfoText(const std::vector<model::TShape*>& shapes) {
    int counts[3] = {};  // JPEG, PNG, metafile
    std::uint64_t bytes = 0;
    bool samePixels = true;
    std::pair<int, int> pixels{-1, -1};
    for (model::TShape* shape : shapes) {
        model::TDocGraphic& picture = shape->Picture();
        switch (picture.Kind()) {
        case model::GraphicKind::Jpeg: ++counts[0]; break;
        case model::GraphicKind::Png: ++counts[1]; break;
        case model::GraphicKind::Metafile: ++counts[2]; break;
        default: break;
        }
        std::error_code error;
        if (!picture.FileName().empty()) {
            const auto size = std::filesystem::file_size(picture.FileName(), error);
            if (!error)
                bytes += size;
        }
        const bool raster = picture.Kind() == model::GraphicKind::Jpeg || picture.Kind() == model::GraphicKind::Png;
        std::pair<int, int> own{-1, -1};
        if (raster && samePixels)
            if (std::unique_ptr<TBitmap> bitmap = picture.GetBitmap())
                own = {bitmap->GetWidth(), bitmap->GetHeight()};
        if (!raster || own.first < 0 || (pixels.first >= 0 && own != pixels))
            samePixels = false;
        pixels = own;
    }
    static const char* const kNames[3] = {"JPEG", "PNG", "metafile"};
    int kinds = 0, only = 0;
    for (int k = 0; k < 3; ++k)
        if (counts[k] > 0) {
            ++kinds;
            only = k;
        }
    std::string text;
    if (kinds == 1 && counts[only] == static_cast<int>(shapes.size())) {
        text = std::string("Graphic format: ") + kNames[only];
    } else {
        text = "Graphic formats: ";
        bool first = true;
        for (int k = 0; k < 3; ++k)
            if (counts[k] > 0) {
                text += (first ? "" : ", ") + std::string(kNames[k]) + " (" + std::to_string(counts[k]) + ")";
                first = false;
            }
    }
    text += shapes.size() == 1 ? "\r\rGraphic file size: " : "\r\rTotal graphic file size: ";
    text += Spaced(bytes) + " bytes\r\r";
    if (samePixels && !shapes.empty())
        text += "Original size in pixels: " + std::to_string(pixels.first) + " x " + std::to_string(pixels.second);
    return Utf8ToWide(text);
}

ShapePlacementQuery PagePlacementQuery(model::TDoc& document) {
    return [&document](model::TShape&, model::TShapePlacement& place) {
        model::PageSetup setup;
        document.GetCursorPageSetup(setup);
        if (setup.pageWidth <= 0 || setup.pageHeight <= 0)
            return false;
        place.pageWidth = setup.pageWidth;
        place.pageHeight = setup.pageHeight;
        place.marginLeft = place.columnLeft = setup.leftMargin;
        place.marginRight = setup.rightMargin;
        place.marginTop = place.sectionTopMargin = setup.topMargin;
        place.marginBottom = place.sectionBottomMargin = setup.bottomMargin;
        place.columnWidth = setup.pageWidth - setup.leftMargin - setup.rightMargin;
        // The anchor line at the top of the text: the line's y counts from the box's top.
        place.anchorBoxTop = setup.topMargin;
        place.anchorLineY = 0;
        place.viewWithoutPages = document.viewMode != 0;
        return true;
    };
}

ShapePlacementQuery LayoutPlacementQuery(model::TDoc& document) {
    return [&document, fallback = PagePlacementQuery(document)](model::TShape& shape, model::TShapePlacement& place) {
        if (layout::GetShapePlacement(shape, place))
            return true;
        if (!document.PaginatedToEnd()) {
            document.CompletePagination();
            if (layout::GetShapePlacement(shape, place))
                return true;
        }
        return fallback(shape, place);
    };
}

void TShpFormatForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    auto edit = [this](const char* name) { return FindComponentAs<TValEdit>(this, name); };
    auto combo = [this](const char* name) { return FindComponentAs<TComboBox>(this, name); };
    auto radio = [this](const char* name) { return FindComponentAs<TRadioButton>(this, name); };
    Pages = FindComponentAs<TPageControl>(this, "PageControl");
    for (int t = 0; t < kWrapTiles; ++t) {
        Tiles[t] = radio(("Tile" + std::to_string(t)).c_str());
        TilePictures[t] = FindComponentAs<TPaintBox>(this, ("TilePicture" + std::to_string(t)).c_str());
    }
    BothSidesBtn = radio("BothSidesBtn");
    LSideBtn = radio("LSideBtn");
    RSideBtn = radio("RSideBtn");
    LargestSideBtn = radio("LargestSideBtn");
    TDistEdt = edit("TDistEdt");
    LDistEdt = edit("LDistEdt");
    RDistEdt = edit("RDistEdt");
    BDistEdt = edit("BDistEdt");
    HorAlignBtn = radio("HorAlignBtn");
    HorAbsBtn = radio("HorAbsBtn");
    VerAlignBtn = radio("VerAlignBtn");
    VerAbsBtn = radio("VerAbsBtn");
    HorAlignBox = combo("HorAlignBox");
    HorAlignRelBox = combo("HorAlignRelBox");
    HorAbsRelBox = combo("HorAbsRelBox");
    VerAlignBox = combo("VerAlignBox");
    VerAlignRelBox = combo("VerAlignRelBox");
    VerAbsRelBox = combo("VerAbsRelBox");
    HorAbsEdit = edit("HorAbsEdit");
    VerAbsEdit = edit("VerAbsEdit");
    WidthEdit = edit("WidthEdit");
    HeightEdit = edit("HeightEdit");
    ScaleXEdit = edit("ScaleXEdit");
    ScaleYEdit = edit("ScaleYEdit");
    LockAspectBox = FindComponentAs<TCheckBox>(this, "LockAspectBox");
    ZoomPageBox = FindComponentAs<TCheckBox>(this, "ZoomPageBox");
    InfoLbl2 = FindComponentAs<TLabel>(this, "InfoLbl2");
}

bool TShpFormatForm::Complete() const {
    for (int t = 0; t < kWrapTiles; ++t)
        if (!Tiles[t] || !TilePictures[t])
            return false;
    for (const void* p : std::initializer_list<const void*>{
             Pages, BothSidesBtn, LSideBtn, RSideBtn, LargestSideBtn, TDistEdt, LDistEdt, RDistEdt, BDistEdt, HorAlignBtn,
             HorAbsBtn, VerAlignBtn, VerAbsBtn, HorAlignBox, HorAlignRelBox, HorAbsRelBox, VerAlignBox, VerAlignRelBox,
             VerAbsRelBox, HorAbsEdit, VerAbsEdit, WidthEdit, HeightEdit, ScaleXEdit, ScaleYEdit, LockAspectBox,
             ZoomPageBox, InfoLbl2})
        if (!p)
            return false;
    return true;
}

void TShpFormatForm::Bind() {
    auto change = [this](TObject* s) { ControlChange(s); };
    for (int t = 0; t < kWrapTiles; ++t) {
        Tiles[t]->OnClick = change;
        TPaintBox* box = TilePictures[t];
        box->OnPaint = [this, box, t](TObject*) {
            TCanvas& canvas = box->Canvas;
            const RECT area = box->ClientArea();
            const model::TColorPalette& palette = model::ColorManager().ActivePalette();
            canvas.Brush()->SetStyle(bsSolid);
            canvas.Brush()->SetColor(palette.Color(model::cePageBackground));
            canvas.FillRect(area);
            if (TBitmap* preview = WrapStylePreview(t))
                canvas.Draw((area.right - preview->GetWidth()) / 2, (area.bottom - preview->GetHeight()) / 2, preview);
            // The chosen style's frame is red, kept visible on a dark page.
            canvas.Brush()->SetColor(Tiles[t]->Checked() ? model::ColorManager().AdjustToBackground(RGB(255, 0, 0))
                                                         : palette.Color(model::cePageBackground));
            RECT frame = area;
            for (int k = 0, frames = ScaleToScreenDpi(1) + 1; k < frames; ++k) {
                canvas.FrameRect(frame);
                InflateRect(&frame, -1, -1);
            }
        };
        box->OnMouseUp = [this, t](TObject*, TMouseButton button, TShiftState, int, int) {
            if (button != mbLeft || !Ready)
                return;
            Tiles[t]->SetChecked(true);
            ControlChange(Tiles[t]);
        };
    }
    for (TRadioButton* r : {BothSidesBtn, LSideBtn, RSideBtn, LargestSideBtn, HorAlignBtn, HorAbsBtn, VerAlignBtn, VerAbsBtn})
        r->OnClick = change;
    // A double click on a tile or a wrap side chooses it and closes the dialog as OK.
    auto closeOk = [this](TObject*) {
        if (OkAccepted())
            ModalResult = mrOk;
    };
    for (TControl* c : std::initializer_list<TControl*>{BothSidesBtn, LSideBtn, RSideBtn, LargestSideBtn})
        c->OnDblClick = closeOk;
    for (int t = 0; t < kWrapTiles; ++t) {
        Tiles[t]->OnDblClick = closeOk;
        TilePictures[t]->OnDblClick = closeOk;
    }
    for (TComboBox* c : {HorAlignBox, HorAlignRelBox, HorAbsRelBox, VerAlignBox, VerAlignRelBox, VerAbsRelBox})
        c->OnChange = change;
    const std::string suffix(GetUnitSuffix());
    for (TValEdit* e : {TDistEdt, LDistEdt, RDistEdt, BDistEdt, HorAbsEdit, VerAbsEdit, WidthEdit, HeightEdit}) {
        e->SetTailString(suffix);
        e->SetSepDigits(2);
        e->SetMin(e == HorAbsEdit || e == VerAbsEdit ? TwipsToUnitHundredths(-kShpFormatMaxTwips) : 0);
        // The size edits' maximum follows the pictures (UpdateControls).
        e->SetMax(TwipsToUnitHundredths(kShpFormatMaxTwips));
        e->OnValChange = change;
    }
    for (TValEdit* e : {ScaleXEdit, ScaleYEdit}) {
        e->SetTailString("%");
        e->SetSepDigits(0);
        e->SetMin(5);
        e->SetMax(1000);
        e->OnValChange = change;
    }
    for (TCheckBox* b : {LockAspectBox, ZoomPageBox})
        b->OnClick = change;
    HorAlignBox->Items.Add("Left");
    HorAlignBox->Items.Add("Centered");
    HorAlignBox->Items.Add("Right");
    VerAlignBox->Items.Add("Top");
    VerAlignBox->Items.Add("Centered");
    VerAlignBox->Items.Add("Bottom");
    FillRefs(HorAlignRelBox, kHorizontalRefs);
    FillRefs(HorAbsRelBox, kHorizontalRefs);
    FillRefs(VerAlignRelBox, kVerticalAlignRefs);
    FillRefs(VerAbsRelBox, kVerticalAbsRefs);
}

void TShpFormatForm::UpdateAspectRatios() {
    Aspects.clear();
    for (const model::TShapeProps& p : *Copies)
        Aspects.push_back(PictureAspect(p));
}

void TShpFormatForm::Start(const std::vector<model::TShape*>& shapes, std::vector<model::TShapeProps>& copies,
                           ShapePlacementQuery placement) {
    Shapes = shapes;
    Copies = &copies;
    Placement = std::move(placement);
    Caption = shapes.size() > 1 ? u"Pictures (" + Utf8ToWide(std::to_string(shapes.size())) + u")" : u"Picture";
    SetHelpTopic(kShpFormatHelpContext);
    BuildLayoutPreviews();
    Bind();
    UpdateAspectRatios();
    InfoLbl2->SetTextW(PictureInfoText(shapes));
    UpdateControls(nullptr);
    if (Pages && Pages->PageCount() > 0)
        Pages->SetActivePage(Pages->Pages()[static_cast<std::size_t>(std::clamp(PictureDialogLastPage, 0, Pages->PageCount() - 1))]);
}

void TShpFormatForm::UpdateControls(TObject* sender) {
    Ready = false;
    const std::vector<model::TShapeProps>& copies = *Copies;
    const model::TShapeProps* first = &copies.front();
    for (const model::TShapeProps& p : copies)
        if (Floating(p)) {
            first = &p;
            break;
        }
    InlineCount = 0;
    TCommonValue wrap, side, tile, width, height, scaleX, scaleY, lock, zoom, left, top;
    TCommonValue named[8];
    static const int kNamed[8] = {model::spWrapDistLeft, model::spWrapDistTop, model::spWrapDistRight, model::spWrapDistBottom,
                                  model::spPosH,         model::spPosRelH,     model::spPosV,          model::spPosRelV};
    for (const model::TShapeProps& p : copies) {
        wrap.Add(p.wrapMode);
        side.Add(p.wrapSide);
        tile.Add(WrapTileOf(p));
        lock.Add(p.GetProp(model::spLockAspectRatio) > 0 ? 1 : 0);
        if (Floating(p)) {
            for (int k = 0; k < 8; ++k)
                named[k].Add(p.GetProp(kNamed[k]));
            left.Add(p.rect.left);
            top.Add(p.rect.top);
            const std::int32_t w = p.rect.right - p.rect.left, h = p.rect.bottom - p.rect.top;
            width.Add(w);
            height.Add(h);
            scaleX.Add(p.naturalWidth > 0 ? ShpFormatRounded(w * 100.0 / p.naturalWidth) : 100);
            scaleY.Add(p.naturalHeight > 0 ? ShpFormatRounded(h * 100.0 / p.naturalHeight) : 100);
        } else {
            ++InlineCount;
            zoom.Add(p.fitToPage);
            width.Add(ShpFormatRounded(static_cast<double>(p.naturalWidth) * p.scaleX / 100.0));
            height.Add(ShpFormatRounded(static_cast<double>(p.naturalHeight) * p.scaleY / 100.0));
            scaleX.Add(p.scaleX);
            scaleY.Add(p.scaleY);
        }
    }
    auto namedValue = [&](int k) { return named[k].Value() == kShpFormatMixed ? -1 : named[k].Value(); };
    (void)first;

    // Tiles.
    const int selectedTile = tile.Mixed() ? -1 : tile.Value();
    for (int t = 0; t < kWrapTiles; ++t)
        Tiles[t]->SetChecked(t == selectedTile);
    if (tileShown_ != selectedTile)
        for (TPaintBox* box : TilePictures)
            box->Invalidate();
    tileShown_ = selectedTile;

    // Wrap side and distances.
    const std::int32_t kind = wrap.Value();
    const bool sides = kind == model::wmSquare || kind == model::wmTight || kind == model::wmThrough || kind == kShpFormatMixed;
    const bool topBottom = kind == model::wmTopBottom || kind == model::wmSquare || kind == kShpFormatMixed;
    TRadioButton* sideButtons[4] = {BothSidesBtn, LSideBtn, RSideBtn, LargestSideBtn};
    for (int k = 0; k < 4; ++k) {
        sideButtons[k]->SetEnabled(sides);
        sideButtons[k]->SetChecked(sides && !side.Mixed() && side.Value() == k);
    }
    TValEdit* distances[4] = {LDistEdt, TDistEdt, RDistEdt, BDistEdt};
    for (int k = 0; k < 4; ++k) {
        const bool enabled = (k == 0 || k == 2) ? sides : topBottom;
        distances[k]->SetEnabled(enabled);
        if (sender == distances[k])
            continue;
        const std::int32_t emu = namedValue(k);
        if (!enabled)
            TFormatDlgForm::ShowNumber(distances[k], 0, false);
        else
            TFormatDlgForm::ShowNumber(distances[k], emu < 0 ? 0 : TwipsToUnitHundredths(emu / model::kEmuPerTwip), emu < 0);
    }

    // Position.
    const bool positioned = kind != model::wmInline;
    auto group = [&](TRadioButton* alignBtn, TRadioButton* absBtn, TComboBox* alignBox, TComboBox* alignRel,
                     TValEdit* absEdit, TComboBox* absRel, int pos, int rel, const TCommonValue& edge, bool horizontal) {
        for (TControl* c : std::initializer_list<TControl*>{alignBtn, absBtn})
            c->SetEnabled(positioned);
        if (!positioned) {
            alignBtn->SetChecked(false);
            absBtn->SetChecked(false);
            for (TComboBox* box : {alignBox, alignRel, absRel}) {
                box->SetItemIndex(-1);
                box->SetEnabled(false);
            }
            TFormatDlgForm::ShowNumber(absEdit, 0, true);
            absEdit->SetEnabled(false);
            return;
        }
        const bool aligned = pos >= 1 && pos <= 3, absolute = pos == 0;
        alignBtn->SetChecked(aligned);
        absBtn->SetChecked(absolute);
        alignBox->SetEnabled(aligned);
        alignRel->SetEnabled(aligned);
        absEdit->SetEnabled(absolute);
        absRel->SetEnabled(absolute);
        alignBox->SetItemIndex(aligned ? pos - 1 : -1);
        if (horizontal) {
            ShowRef(alignRel, kHorizontalRefs, aligned ? rel : -1);
            ShowRef(absRel, kHorizontalRefs, absolute ? rel : -1);
        } else {
            ShowRef(alignRel, kVerticalAlignRefs, aligned ? rel : -1);
            ShowRef(absRel, kVerticalAbsRefs, absolute ? rel : -1);
        }
        if (sender != absEdit)
            TFormatDlgForm::ShowNumber(absEdit, absolute && !edge.Mixed() ? TwipsToUnitHundredths(edge.Value()) : 0,
                                       !absolute || edge.Mixed());
    };
    group(HorAlignBtn, HorAbsBtn, HorAlignBox, HorAlignRelBox, HorAbsEdit, HorAbsRelBox, namedValue(4), namedValue(5), left,
          true);
    group(VerAlignBtn, VerAbsBtn, VerAlignBox, VerAlignRelBox, VerAbsEdit, VerAbsRelBox, namedValue(6), namedValue(7), top,
          false);

    // Size.
    std::int32_t maxWidth = 100, maxHeight = 100;
    for (const model::TShapeProps& p : copies) {
        maxWidth = std::max(maxWidth, 10 * p.naturalWidth);
        maxHeight = std::max(maxHeight, 10 * p.naturalHeight);
    }
    WidthEdit->SetMin(0);
    HeightEdit->SetMin(0);
    WidthEdit->SetMax(std::max(100, TwipsToUnitHundredths(maxWidth)));
    HeightEdit->SetMax(std::max(100, TwipsToUnitHundredths(maxHeight)));
    const std::pair<TValEdit*, const TCommonValue*> sizes[] = {
        {WidthEdit, &width}, {HeightEdit, &height}, {ScaleXEdit, &scaleX}, {ScaleYEdit, &scaleY}};
    for (const auto& [edit, value] : sizes) {
        if (sender == edit)
            continue;
        const bool scale = edit == ScaleXEdit || edit == ScaleYEdit;
        const std::int32_t v = value->Mixed() ? 0 : (scale ? value->Value() : TwipsToUnitHundredths(value->Value()));
        TFormatDlgForm::ShowNumber(edit, v, value->Mixed());
    }
    if (sender != LockAspectBox) {
        LockAspectBox->AllowGrayed = lock.Mixed();
        LockAspectBox->SetState(lock.Mixed() ? cbGrayed : lock.Value() ? cbChecked : cbUnchecked);
    }
    ZoomPageBox->SetEnabled(InlineCount > 0);
    if (sender != ZoomPageBox) {
        if (InlineCount == 0)
            ZoomPageBox->SetState(cbUnchecked);
        else
            ZoomPageBox->SetState(zoom.Mixed() ? cbGrayed : zoom.Value() ? cbChecked : cbUnchecked);
        ZoomPageBox->AllowGrayed = zoom.Mixed();
    }
    Ready = true;
}

void TShpFormatForm::SetAbsolute(model::TShape& shape, model::TShapeProps& copy, bool horizontal, int reference) {
    model::TShapePlacement place;
    const bool known = Placement && Placement(shape, place);
    if (copy.rect.right <= copy.rect.left || copy.rect.bottom <= copy.rect.top) {
        copy.rect = {0, 0, ShpFormatRounded(static_cast<double>(copy.naturalWidth) * copy.scaleX / 100.0),
                     ShpFormatRounded(static_cast<double>(copy.naturalHeight) * copy.scaleY / 100.0)};
    }
    // The placed rectangle under the current references, then the same place expressed again
    // from the new ones: the picture does not move.
    model::TShapeProps saved = shape.Props();
    shape.Props() = copy;
    const RECT placed = known ? model::ResolveShapeRect(shape, copy.rect, place) : copy.rect;
    shape.Props().SetProp(horizontal ? model::spPosH : model::spPosV, 0);
    shape.Props().SetProp(horizontal ? model::spPosRelH : model::spPosRelV, reference);
    const RECT relative = known ? model::RelativizeShapeRect(shape, placed, place) : placed;
    model::TShapeProps result = shape.Props();
    shape.Props() = saved;
    result.rect = relative;
    copy = result;
}

void TShpFormatForm::ControlChange(TObject* sender) {
    if (!Ready)
        return;
    if (std::find(Changed.begin(), Changed.end(), sender) == Changed.end())
        Changed.push_back(sender);
    auto valid = [](TValEdit* e) { return !e->Undefined() && !e->Text().empty() && e->IsValid(); };
    std::vector<model::TShapeProps>& copies = *Copies;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        model::TShapeProps& p = copies[i];
        model::TShape& shape = *Shapes[i];
        const double aspect = i < Aspects.size() ? Aspects[i] : PictureAspect(p);
        for (int t = 0; t < kWrapTiles; ++t)
            if (sender == Tiles[t])
                ApplyWrapTile(shape, p, t);
        if (Floating(p)) {
            TRadioButton* sideButtons[4] = {BothSidesBtn, LSideBtn, RSideBtn, LargestSideBtn};
            for (int k = 0; k < 4; ++k)
                if (sender == sideButtons[k])
                    p.wrapSide = k;
            const std::pair<TValEdit*, int> distances[] = {{LDistEdt, model::spWrapDistLeft},
                                                           {RDistEdt, model::spWrapDistRight},
                                                           {TDistEdt, model::spWrapDistTop},
                                                           {BDistEdt, model::spWrapDistBottom}};
            for (const auto& [edit, id] : distances)
                if (sender == edit && valid(edit))
                    p.SetProp(id, UnitHundredthsToTwips(edit->Value()) * model::kEmuPerTwip);
            if (sender == HorAlignBtn && p.GetProp(model::spPosH) != 1) {
                p.SetProp(model::spPosH, 1);
                p.SetProp(model::spPosRelH, 0);
            } else if (sender == HorAlignBox && HorAlignBox->GetItemIndex() >= 0) {
                p.SetProp(model::spPosH, HorAlignBox->GetItemIndex() + 1);
            } else if (sender == HorAlignRelBox && RefCode(HorAlignRelBox, kHorizontalRefs) >= 0) {
                p.SetProp(model::spPosRelH, RefCode(HorAlignRelBox, kHorizontalRefs));
            } else if (sender == HorAbsBtn) {
                SetAbsolute(shape, p, true, 2);
            } else if (sender == HorAbsRelBox && RefCode(HorAbsRelBox, kHorizontalRefs) >= 0) {
                SetAbsolute(shape, p, true, RefCode(HorAbsRelBox, kHorizontalRefs));
            } else if (sender == HorAbsEdit && valid(HorAbsEdit)) {
                const std::int32_t x = UnitHundredthsToTwips(HorAbsEdit->Value());
                p.rect.right += x - p.rect.left;
                p.rect.left = x;
            } else if (sender == VerAlignBtn && p.GetProp(model::spPosV) != 1) {
                p.SetProp(model::spPosV, 1);
                p.SetProp(model::spPosRelV, 0);
            } else if (sender == VerAlignBox && VerAlignBox->GetItemIndex() >= 0) {
                p.SetProp(model::spPosV, VerAlignBox->GetItemIndex() + 1);
            } else if (sender == VerAlignRelBox && RefCode(VerAlignRelBox, kVerticalAlignRefs) >= 0) {
                p.SetProp(model::spPosRelV, RefCode(VerAlignRelBox, kVerticalAlignRefs));
            } else if (sender == VerAbsBtn) {
                SetAbsolute(shape, p, false, 2);
            } else if (sender == VerAbsRelBox && RefCode(VerAbsRelBox, kVerticalAbsRefs) >= 0) {
                SetAbsolute(shape, p, false, RefCode(VerAbsRelBox, kVerticalAbsRefs));
            } else if (sender == VerAbsEdit && valid(VerAbsEdit)) {
                const std::int32_t y = UnitHundredthsToTwips(VerAbsEdit->Value());
                p.rect.bottom += y - p.rect.top;
                p.rect.top = y;
            }
        }
        if (sender == WidthEdit && valid(WidthEdit))
            ApplyPictureSize(p, SizeField::Width, UnitHundredthsToTwips(WidthEdit->Value()), aspect);
        else if (sender == HeightEdit && valid(HeightEdit))
            ApplyPictureSize(p, SizeField::Height, UnitHundredthsToTwips(HeightEdit->Value()), aspect);
        else if (sender == ScaleXEdit && valid(ScaleXEdit))
            ApplyPictureSize(p, SizeField::ScaleX, ScaleXEdit->Value(), aspect);
        else if (sender == ScaleYEdit && valid(ScaleYEdit))
            ApplyPictureSize(p, SizeField::ScaleY, ScaleYEdit->Value(), aspect);
        else if (sender == LockAspectBox && LockAspectBox->State() != cbGrayed)
            p.SetProp(model::spLockAspectRatio, LockAspectBox->Checked() ? 1 : 0);
        else if (sender == ZoomPageBox && !Floating(p) && ZoomPageBox->State() != cbGrayed)
            p.fitToPage = ZoomPageBox->Checked() ? 1 : 0;
    }
    if (sender == LockAspectBox)
        UpdateAspectRatios();
    UpdateControls(sender);
}

bool TShpFormatForm::OkAccepted() {
    for (TValEdit* e : {TDistEdt, LDistEdt, RDistEdt, BDistEdt, HorAbsEdit, VerAbsEdit, WidthEdit, HeightEdit, ScaleXEdit,
                        ScaleYEdit})
        if (e->Enabled && !e->ValidateOrUndefined())
            return false;
    if (Pages && Pages->ActivePage())
        PictureDialogLastPage = Pages->ActivePage()->GetPageIndex();
    return true;
}

bool ShowPictureFormatDialog(const std::vector<model::TShape*>& shapes, std::vector<model::TShapeProps>& copies,
                             ShapePlacementQuery placement) {
    if (shapes.empty() || shapes.size() != copies.size())
        return false;
    RegisterFormatDialogControls();
    RegisterClass(TShpFormatFormClass);
    std::unique_ptr<TShpFormatForm> form(CreateForm<TShpFormatForm>(nullptr));
    if (!form->Complete())
        return false;
    form->Start(shapes, copies, std::move(placement));
    return form->RunModal() == mrOk;
}

}  // namespace dialogs
