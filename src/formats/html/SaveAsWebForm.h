// The "Save As Web Page" dialog: the page's title, keywords and author, whether its pictures
// go to a folder of their own, and its background colour or picture with a small preview; the
// page can be tried in the web browser before it is saved.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/html/SaveAsWeb.h"
#include "framework/forms/BaseForms.h"

class TBitmap;
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TPaintBox;

namespace model {
class TDoc;
}

namespace formats {

extern const TClass TSaveAsWebFormClass;

class TSaveAsWebForm : public TStdDlgForm {
public:
    explicit TSaveAsWebForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TSaveAsWebFormClass; }

    // Fills the controls from the document's info and the options; both are updated as the
    // user works (the caller restores them on Cancel).
    void InitSaveAsWebForm(model::TDoc& document, const std::u16string& pagePath, TSaveAsWeb_Info& info,
                           TSaveAsWebOptions& options);

    TEdit* TitleEdt = nullptr;
    TEdit* KeywordsEdt = nullptr;
    TEdit* AuthorEdt = nullptr;
    TCheckBox* SepFldrChkBx = nullptr;
    TComboBox* BkColorCmbBx = nullptr;
    TEdit* PictEdit = nullptr;
    TButton* BrowsePictBtn = nullptr;
    TButton* ClearPictBtn = nullptr;
    TButton* PagePreviewBtn = nullptr;
    TPaintBox* BkPreviewImage = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    void RefreshWebBackground();
    void DrawWebBackgroundPreview();
    bool ValidateSaveAsWebForm();
    void PagePreviewBtnClick();
    void BrowsePictBtnClick();
    TBitmap* BackgroundBitmap();

    model::TDoc* document_ = nullptr;
    std::u16string pagePath_;
    TSaveAsWeb_Info* info_ = nullptr;
    TSaveAsWebOptions* options_ = nullptr;
    std::vector<COLORREF> colors_;  // of the colour box's entries; 0x80000000 for "(None)"
    bool ready_ = false;
    // The background picture as last loaded for the preview, and the file it came from.
    std::shared_ptr<TBitmap> backgroundBitmap_;
    std::u16string backgroundBitmapPath_;
};

// Runs the dialog; true when the user chose Save.
bool RunSaveAsWebForm(model::TDoc& document, const std::u16string& pagePath, TSaveAsWeb_Info& info,
                      TSaveAsWebOptions& options);
// The page's preview folder of the last "Preview in Browser", removed (at shut-down).
void RemoveWebPreviewFolder();

}  // namespace formats
