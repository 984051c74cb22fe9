// The "Paragraph Borders & Shading" dialog: a paragraph's five borders applied by clicking the
// sides of a preview, by four preset buttons or by copy and paste between sides, with the
// shading colour; and "Border Spacing", the distances of the borders from the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/forms/BaseForms.h"
#include "framework/controls/StdCtrls.h"
#include "model/Borders.h"

class TBitmap;
class TPaintBox;
class TPopupMenu;
class TMenuItem;
class TSpeedButton;
class TValEdit;

namespace model {
class TDoc;
}

namespace dialogs {

class TColorPalComboBox;

extern const TClass TBorderFormClass;
extern const TClass TBorderSpaceFormClass;

// The program-wide clipboard of borders: five slots (an empty one has style -1) and whether all
// five were copied at once.
struct BorderClipboardRecord {
    model::Border slots[5];
    bool allCopied = false;
};
BorderClipboardRecord& BorderClipboard();

class TBorderForm : public TStdDlgForm {
public:
    explicit TBorderForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TBorderFormClass; }

    void Start(std::int32_t borderSet, std::uint32_t shading, bool mixed);
    // Sides by bit (0 left, 1 top, 2 right, 3 bottom, 4 between).
    void SetSides(int clearMask, int setMask, bool fromClipboard);
    // A left click on a side of the preview; long: the button was held over a second.
    void ClickSide(int side, bool longPress);
    // Lays the preview out again from the sides and the shading into Picture, with the hit
    // rectangles, and repaints the paint box.
    void PaintPreview();
    // Paints Picture into the paint box, the hot side tinted, framed.
    void DrawPreview();
    // The side whose strip holds the point of the preview (255 none).
    int SideAt(POINT point) const;
    void MenuPopup();
    model::Border& Side(int side);
    std::int32_t SelectedWidth() const;
    std::uint32_t SelectedColor() const;
    std::u16string SideHint(int side) const;

    model::BorderSet Working{};
    bool Mixed = false;
    int HotSide = 255;
    RECT HitRects[5]{};
    DWORD PressTick = 0;
    std::shared_ptr<TBitmap> Picture;  // the laid-out preview, as wide and high as the paint box

    TComboBox* BorderWidthCmbBx = nullptr;
    TColorPalComboBox *BorderColorCmbBx = nullptr, *ShadingCmbBox = nullptr;
    TPaintBox* PaintBox = nullptr;
    TButton* SpaceBtn = nullptr;
    TSpeedButton* PresetBtns[4] = {};
    TPopupMenu* PreviewMenu = nullptr;
    TMenuItem *CopyItem = nullptr, *CopyAllItem = nullptr, *PasteItem = nullptr, *PasteAllItem = nullptr;

protected:
    void ResourcesRead() override;

private:
    void LayOutPicture();
    int pictureWidth_ = -1, pictureHeight_ = -1;
};

class TBorderSpaceForm : public TStdDlgForm {
public:
    explicit TBorderSpaceForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TBorderSpaceFormClass; }
    TValEdit* Fields[4] = {};

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// The preview's sample in a document of its own: a page as wide as the picture with
// margins of 25 pixels, holding a table of two one-cell rows, each exactly half of the height
// left between the margins. The cells' left and right borders are the left and right sides, the
// first row's top border the top side, the between side the border the rows share, the second
// row's bottom border the bottom side; each cell is shaded (unless the shading is none or mixed)
// and holds four spaces and a pilcrow. Null for a picture too small to hold it.
std::unique_ptr<model::TDoc> BuildBorderPreviewDocument(const model::BorderSet& sides, std::uint32_t shading, int width,
                                                        int height);
// Lays the sample out and paints its page into the picture on the page colour, without the
// screen's marks; hitRects gets the sides' strips (left, top, right, bottom, between) around the
// first and last laid-out cells, in picture pixels. False for an empty picture.
bool PaintBorderPreviewPicture(model::TDoc& sample, TBitmap& picture, RECT hitRects[5]);

// The widths offered, in twips, and their texts.
inline constexpr std::int32_t kBorderWidths[9] = {5, 10, 15, 20, 30, 45, 60, 90, 120};
// Fills a border width list with the nine widths, each item drawn with its text and a bar of
// the width (the list owner-drawn).
void FillBorderWidthList(TComboBox& list);
// The width text of border hints: "1 1/4" for 25 twips, "0.35" for 7.
std::string FormatBorderWidth(std::int32_t twips);

// borderSet: a shared border-set index, 0x8000 for mixed; true on OK when the left border's
// style or the shading is defined (then written back).
bool ShowBordersDialog(std::uint16_t& borderSet, std::uint32_t& shading, bool mixed);
// The distances in twips, left, top, right, bottom.
bool ShowBorderSpacingDialog(std::int32_t distances[4]);

}  // namespace dialogs
