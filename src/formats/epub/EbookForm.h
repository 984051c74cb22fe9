// The "Save As eBook" dialog: the book's metadata, its cover picture, the page margins, how fonts
// are kept and how notes are numbered, with a preview in the system's eBook reader; and the
// "Page margins" dialog it opens.
#pragma once

#include <string>
#include <vector>

#include "formats/epub/SaveAsEbook.h"
#include "framework/forms/BaseForms.h"

class TButton;
class TCheckBox;
class TCheckListBox;
class TComboBox;
class TEdit;

namespace model {
class TDoc;
}

namespace formats {

extern const TClass TEbookFormClass;
extern const TClass TEbookPgMargFormClass;
extern const TClass TEbookEmbedFormClass;

class TEbookForm : public TStdDlgForm {
public:
    explicit TEbookForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TEbookFormClass; }

    // Fills the controls; the settings change as the user clicks (the caller restores them on
    // Cancel), the metadata and the cover choice on Save.
    void InitEbookForm(model::TDoc& document, const std::u16string& bookPath, TSaveDocAsEbook_Options& metadata,
                       std::vector<TAvailableCover>& covers, int& selected, EbookSettings& settings);

    TEdit* TitleEdt = nullptr;
    TEdit* AuthorEdt = nullptr;
    TEdit* SubjectEdt = nullptr;
    TEdit* DescEdt = nullptr;
    TEdit* PubEdt = nullptr;
    TEdit* IdEdt = nullptr;
    TEdit* CoverageEdt = nullptr;
    TEdit* RightsEdt = nullptr;
    TEdit* PriceEdt = nullptr;
    TEdit* DateEdt = nullptr;
    TComboBox* CoverCmbBx = nullptr;
    TCheckBox* MargChkBx = nullptr;
    TButton* MargSetupBtn = nullptr;
    TComboBox* FntCmbBx = nullptr;
    TButton* EmbedExBtn = nullptr;
    TCheckBox* NoteContNumChkBx = nullptr;
    TCheckBox* EncloseNoteRefChkBx = nullptr;
    TButton* PreviewBtn = nullptr;

    // The metadata as the edits hold it.
    TSaveDocAsEbook_Options CollectEbookMetadata() const;
    // The closing check: a message and the focus on the first field that is refused.
    bool ValidateEbookForm();

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

    // The cover box: "(None)", the covers with their thumbnails and "Load from file...", which
    // opens a picture file as a further entry.
    void CoverCmbBxDrawItem(int index, const RECT& rect);
    void CoverCmbBxChange();
    int ThumbnailSize() const { return thumbnailSize_; }

private:
    void PreviewBtnClick();
    void FillCoverComboBox();

    model::TDoc* document_ = nullptr;
    std::u16string bookPath_;
    TSaveDocAsEbook_Options* metadata_ = nullptr;
    std::vector<TAvailableCover>* covers_ = nullptr;
    int* selected_ = nullptr;
    EbookSettings* settings_ = nullptr;
    bool ready_ = false;
    int thumbnailSize_ = 62;
    int shownCover_ = 0;  // the entry selected before "Load from file..." was picked
};

class TEbookPgMargForm : public TStdDlgForm {
public:
    explicit TEbookPgMargForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TEbookPgMargFormClass; }

    void InitMargins(EbookSettings& settings);

    TEdit* TopEdt = nullptr;
    TEdit* LeftEdt = nullptr;
    TComboBox* UnitCmbBx = nullptr;
    TEdit* RightEdt = nullptr;
    TEdit* BottomEdt = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    EbookSettings* settings_ = nullptr;
};

class TEbookEmbedForm : public TStdDlgForm {
public:
    explicit TEbookEmbedForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TEbookEmbedFormClass; }

    // Lists the installed families and the stored exceptions, sorted, the exceptions ticked.
    void InitExceptions(EbookSettings& settings);

    TCheckListBox* LstBx = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    EbookSettings* settings_ = nullptr;
};

// A margin as typed ("1,5" or "1.5") as the settings keep it ("1.5"); false when it is not a
// number of at least 0.
bool ValidateMarginEdit(const std::u16string& text, std::string& stored);

// Runs the dialog; true when the user chose Save.
bool RunEbookForm(model::TDoc& document, const std::u16string& bookPath, TSaveDocAsEbook_Options& metadata,
                  std::vector<TAvailableCover>& covers, int& selected, EbookSettings& settings);
// Runs the page margins dialog on the settings; true on OK.
bool EditEbookMargins(EbookSettings& settings);
// Runs the font embedding exceptions dialog on the settings; true on OK.
bool EditEbookEmbeddingExceptions(EbookSettings& settings);
// The preview books of the dialog, removed (at shut-down).
void RemoveEbookPreviewFiles();

}  // namespace formats
