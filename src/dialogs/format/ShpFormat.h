// The "Picture" dialog: text wrapping, position on the page and size of one or more pictures,
// edited on copies of their shape properties; the command records the copies that differ as
// one undoable change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "model/Shapes.h"

class TCheckBox;
class TPageControl;
class TComboBox;
class TLabel;
class TPaintBox;
class TRadioButton;
class TValEdit;

namespace model {
class TDoc;
}

namespace dialogs {

inline constexpr int kWrapTiles = 7;

// What a wrapping tile makes of a copy: the wrap kind, fBehindDocument, and a traced wrap
// polygon for tight and through wrapping when the copy has none.
void ApplyWrapTile(model::TShape& shape, model::TShapeProps& copy, int tile);
// The tile the copy's wrapping matches, or -1.
int WrapTileOf(const model::TShapeProps& copy);

// Size changes of one copy (twips for width and height, percent for the scales); a locked
// aspect ratio follows with the other dimension, scales never below 5 %.
namespace SizeField {
enum : int { Width = 0, Height, ScaleX, ScaleY };
}
void ApplyPictureSize(model::TShapeProps& copy, int field, std::int32_t value, double aspect);
// Width over height as the picture is shown.
double PictureAspect(const model::TShapeProps& copy);

// "Graphic format: …\r\rGraphic file size: … bytes\r\r" and the pixel size line when every
// picture is a PNG or JPEG of one pixel size.
std::u16string PictureInfoText(const std::vector<model::TShape*>& shapes);

// Where the document lays out a floating picture (page, margins, column, anchor line); the
// command supplies it. False when it is not known.
using ShapePlacementQuery = std::function<bool(model::TShape& shape, model::TShapePlacement& place)>;

// A placement from the page setup at the document's cursor: the page, its margins, one column
// of the text width, and the anchor line at the top margin.
ShapePlacementQuery PagePlacementQuery(model::TDoc& document);
// The placement the layout gives the picture: its anchor paragraph's page, column (or table
// cell, header or footer), indents and line, the document laid out until that line exists;
// the page setup's placement while the picture has no laid-out anchor.
ShapePlacementQuery LayoutPlacementQuery(model::TDoc& document);

extern const TClass TShpFormatFormClass;

class TShpFormatForm : public TStdDlgForm {
public:
    explicit TShpFormatForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TShpFormatFormClass; }

    void Start(const std::vector<model::TShape*>& shapes, std::vector<model::TShapeProps>& copies,
               ShapePlacementQuery placement);
    void UpdateControls(TObject* sender);
    void ControlChange(TObject* sender);
    void UpdateAspectRatios();
    bool Complete() const;

    std::vector<model::TShape*> Shapes;
    std::vector<model::TShapeProps>* Copies = nullptr;
    std::vector<double> Aspects;
    std::vector<TObject*> Changed;
    ShapePlacementQuery Placement;
    int InlineCount = 0;
    bool Ready = false;

    TPageControl* Pages = nullptr;
    TRadioButton* Tiles[kWrapTiles] = {};
    TPaintBox* TilePictures[kWrapTiles] = {};
    TRadioButton *BothSidesBtn = nullptr, *LSideBtn = nullptr, *RSideBtn = nullptr, *LargestSideBtn = nullptr;
    TValEdit *TDistEdt = nullptr, *LDistEdt = nullptr, *RDistEdt = nullptr, *BDistEdt = nullptr;
    TRadioButton *HorAlignBtn = nullptr, *HorAbsBtn = nullptr, *VerAlignBtn = nullptr, *VerAbsBtn = nullptr;
    TComboBox *HorAlignBox = nullptr, *HorAlignRelBox = nullptr, *HorAbsRelBox = nullptr, *VerAlignBox = nullptr,
              *VerAlignRelBox = nullptr, *VerAbsRelBox = nullptr;
    TValEdit *HorAbsEdit = nullptr, *VerAbsEdit = nullptr;
    TValEdit *WidthEdit = nullptr, *HeightEdit = nullptr, *ScaleXEdit = nullptr, *ScaleYEdit = nullptr;
    TCheckBox *LockAspectBox = nullptr, *ZoomPageBox = nullptr;
    TLabel* InfoLbl2 = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    void Bind();
    void SetAbsolute(model::TShape& shape, model::TShapeProps& copy, bool horizontal, int reference);
    int tileShown_ = -2;
};

// The tab shown first, for the run of the program.
extern int PictureDialogLastPage;

// Runs the dialog on the pictures and copies of their properties; true on OK with the copies
// holding the result.
bool ShowPictureFormatDialog(const std::vector<model::TShape*>& shapes, std::vector<model::TShapeProps>& copies,
                             ShapePlacementQuery placement = {});

}  // namespace dialogs
