// The bullet pickers of a list level: a bullet character with its font, a bullet picture from a
// file, and the size of a picture bullet ("Bullet Picture Size": variable with the paragraph
// mark, or fixed in points).
#pragma once

#include "framework/forms/BaseForms.h"
#include "panels/ListPreview.h"

class TPaintBox;
class TRadioButton;
class TUpDownEdit;

namespace model {
class TAutoList;
class TDoc;
struct TListLevel;
}  // namespace model

namespace panels {

// True when a character was chosen: the level's text becomes it, its font the chosen one, and
// any picture bullet goes.
bool ChooseBulletSymbol(model::TListLevel& level);
// True when a picture was chosen and loaded into the document as the level's bullet.
bool ChooseBulletPicture(model::TListLevel& level, model::TDoc& document);

// The size the dialog opens on for a variable-size picture of that height in twips: the first
// size in points whose font at 85 % is at least as tall on screen as the picture.
int VariableBulletPictureSize(int pictureHeightTwips);

extern const TClass TBulPicSizeFrmClass;

class TBulPicSizeFrm : public TStdDlgForm {
public:
    explicit TBulPicSizeFrm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TBulPicSizeFrmClass; }
    void Start(model::TAutoList& list, int level, model::TDoc& document, const TGenerateListPreviewOptions& options,
               unsigned previewFlags);
    void ControlChange(TObject* sender);
    void PaintPreview();
    // The level's size slot for the choice: the mixed value for a variable size, else half-points.
    std::int32_t ChosenSize() const;

    TRadioButton* VarBtn = nullptr;
    TRadioButton* FixedBtn = nullptr;
    TUpDownEdit* SizeEdt = nullptr;
    TPaintBox* PaintBox = nullptr;
    int Points = 12;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    model::TAutoList* list_ = nullptr;
    int level_ = 0;
    model::TDoc* document_ = nullptr;
    TGenerateListPreviewOptions options_;
    unsigned flags_ = 0;
    bool ready_ = false;
};

// True on OK with the level's size slot set.
bool RunBulletPictureSizeDialog(model::TAutoList& list, int level, model::TDoc& document,
                                const TGenerateListPreviewOptions& options, unsigned previewFlags);

}  // namespace panels
