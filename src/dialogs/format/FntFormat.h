// The "Font Format" dialog: one character format edited with a live preview; the caller applies
// the record it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/format/FormatDialog.h"
#include "model/FormatRecords.h"

class TBitmap;
class TPaintBox;
class TUpDownEdit;

namespace model {
class TDoc;
}

namespace dialogs {

class TColorPalComboBox;

extern const TClass TFontFormatFormClass;

// The underline kinds in list order (the document's underline codes).
inline constexpr std::int32_t UnderlineKinds[18] = {0, 2, 1, 3, 6, 4, 20, 7, 23, 39, 55, 9, 25, 10, 26, 11, 27, 43};

class TFontFormatForm : public TFormatDlgForm {
public:
    explicit TFontFormatForm(TComponent* owner) : TFormatDlgForm(owner) {}
    const TClass* ClassType() const override { return &TFontFormatFormClass; }

    // Takes the caller's record and flags and shows it.
    void Start(const model::CharFormat& format, int flags);
    void RefreshControls() override;
    void ClearSlot(int slot) override;
    bool ValidateFields() override;
    // The character-format action with the working record over the document's main text.
    void ApplyToDocument(model::TDoc& document);
    // The sample text of the preview.
    std::u16string PreviewSample() const;
    void PaintFontPreview();
    // The preview as last painted; null before the first paint.
    TBitmap* PreviewPicture() const { return preview_.get(); }

    model::CharFormat Format{};
    int Flags = 0;
    std::u16string FontName;
    std::u16string OpeningFontName;

    TEdit* FontEdt = nullptr;
    TListBox* FontLstBx = nullptr;
    TValEdit* FontSizeEdt = nullptr;
    TListBox* FontSizeLstBx = nullptr;
    TColorPalComboBox *ColorCmbBx = nullptr, *HiliteCmbBx = nullptr, *UColorCmbBx = nullptr;
    TComboBox* UStyleCmbBx = nullptr;
    TCheckBox *BChkBx = nullptr, *IChkBx = nullptr, *StrikeChkBx = nullptr, *DblStrikeChkBx = nullptr,
              *SupChkBx = nullptr, *SubChkBx = nullptr, *SmallCapsChkBx = nullptr, *AllCapsChkBx = nullptr,
              *ShadChkBx = nullptr, *OutlChkBx = nullptr, *EmbossChkBx = nullptr, *EngraveChkBx = nullptr,
              *KernChkBx = nullptr;
    TUpDownEdit *CharScaleUpDnEdt = nullptr, *IntervalValUpDnEdt = nullptr, *LocatValUpDnEdt = nullptr,
                *KernEdt = nullptr;
    TComboBox *IntervalTypeCmbBx = nullptr, *LocatTypeCmbBx = nullptr;
    TButton *DefBtn = nullptr, *CopyBtn = nullptr, *PasteBtn = nullptr;
    TPaintBox* PreviewBox = nullptr;

protected:
    void ResourcesRead() override;

private:
    void Bind();
    void CheckClick(TCheckBox* box);
    void TypeChoice(TComboBox* box, int slot, std::int32_t magnitude);
    void TakeFontName(const std::u16string& name, bool fromList);

    // The preview as last painted, and what it was made of: a paint with the same format,
    // sample and size draws it again instead of laying the sample out anew.
    std::shared_ptr<TBitmap> preview_;
    model::CharFormat previewFormat_{};
    std::u16string previewSample_;
    int previewWidth_ = 0, previewHeight_ = 0;
};

// The preview's sample in a document of its own: "_______   " + sample + "   _______" with
// no-break spaces, centred on a page 22 inches wide without margins, the format on the sample
// alone (an "(Any)" highlight as none).
std::unique_ptr<model::TDoc> BuildFontPreviewDocument(const model::CharFormat& format, const std::u16string& sample);
// Paints the sample's first line into the picture on the page colour, centred (an underlined
// line too tall for the picture shows its underline at the bottom), framed in the page border
// colour, at zoom per cent (a dialog shrunk to fit the screen shows it shrunk with it). False
// for an empty picture.
bool PaintFontPreviewPicture(model::TDoc& sample, bool underlined, TBitmap& picture, int zoom = 100);

// The page shown first by the next opening, and the text the next opening's preview shows
// (cleared when the dialog closes).
extern int FontDialogLastPage;
extern std::u16string FontPreviewText;

// Flags: 1 mixed values allowed, 4 highlight disabled, 8 "(Any)" highlight. True on OK with the
// record changed (its language slot mixed).
bool ShowFontFormatDialog(model::CharFormat& format, int flags, int helpContext);

}  // namespace dialogs
