// "Table Of Contents": the options a table of contents is built with, and the document or
// template whose TOC styles format it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "model/FieldInstructions.h"

class TBitmap;
class TCheckBox;
class TPaintBox;
class TScrollBox;
class TComboBox;
class TEdit;
class TUpDownEdit;

namespace model {
class TDoc;
}

namespace dialogs {

// What a template's "TOC 1" to "TOC 9" styles say about the page numbers: right alignment
// (off when a present style has no tab stop) and the leader of their last stops (255 when
// they differ; left as it was when no style has a stop). False when the template has none of
// the styles.
bool ReadTocTemplateLeader(const model::TDoc& source, model::TGenerateTOC_Options& options);

// Whether a document can format a table of contents: it has a "TOC 1" style.
bool HasTocStyles(const model::TDoc& document);

// The preview's sample: nine headings in the program's default heading styles, one of each
// level, after a table of contents built with the options at the start. The sample has none of
// the default TOC styles: they come first from styleSource, then from formatTemplate (the
// template of new RTF documents; null looks it up). The page is widthPixels wide (less 14
// pixels) without margins. Null when it cannot be made (no style manager).
std::unique_ptr<model::TDoc> BuildTocPreviewDocument(const model::TGenerateTOC_Options& options,
                                                     model::TDoc* styleSource, int widthPixels,
                                                     model::TDoc* formatTemplate = nullptr);

// Paints the sample into the picture at its size: the palette's page colour, the first page's
// top left corner at (7, 7).
bool PaintTocPreview(model::TDoc& sample, TBitmap& picture);

extern const TClass TTOCFormClass;

class TTOCForm : public TStdDlgForm {
public:
    explicit TTOCForm(TComponent* owner);
    ~TTOCForm() override;
    const TClass* ClassType() const override { return &TTOCFormClass; }

    // The working options and the format templates (paths relative to the templates folder,
    // sorted) offered after "This document".
    void Start(const model::TGenerateTOC_Options& options, std::vector<std::u16string> templates,
               const std::u16string& templatesFolder);
    void ControlChange(TObject* sender);
    void UpdateControls();

    model::TGenerateTOC_Options Options;
    std::vector<std::u16string> Templates;
    TCheckBox* ShowTitleChkBx = nullptr;
    TEdit* TitleEdt = nullptr;
    TCheckBox* PageNumChkBx = nullptr;
    TCheckBox* RightAlignChkBx = nullptr;
    TComboBox* LeaderCmbBx = nullptr;
    TUpDownEdit* LevelUpDnEdt = nullptr;
    TComboBox* FormatCmbBx = nullptr;
    TPaintBox* PreviewImg = nullptr;
    TScrollBox* PreviewBox = nullptr;
    // Builds the preview picture from the working options.
    void BuildPreview();
    const TBitmap* Preview() const { return preview_.get(); }

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    void ChooseTemplate(const std::u16string& name);

    std::u16string folder_;
    std::u16string loadedPath_;
    std::unique_ptr<model::TDoc> loaded_;
    model::TDoc* source_ = nullptr;  // the chosen template, loaded or open in a window
    std::unique_ptr<model::TDoc> normalOwned_;
    model::TDoc* normal_ = nullptr;  // the template of new RTF documents, loaded or open
    std::unique_ptr<TBitmap> preview_;
    bool ready_ = false;
};

// The templates of the templates folder and its sub-folders that have TOC styles, relative to
// that folder and sorted (empty without the document dispatcher).
std::vector<std::u16string> TocFormatTemplates();

// Runs the dialog on the options; true on OK with them written.
bool ShowTOCDialog(model::TGenerateTOC_Options& options);
bool ShowTOCDialog(model::TGenerateTOC_Options& options, std::vector<std::u16string> templates,
                   const std::u16string& templatesFolder);

}  // namespace dialogs
