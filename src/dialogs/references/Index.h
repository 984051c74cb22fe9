// "Index": the layout, page-number alignment and leader, columns, sort language, letter
// headings, entry identifier and bookmark of an index, as the code of its INDEX field.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "model/FieldInstructions.h"

class TCheckBox;
class TBitmap;
class TComboBox;
class TPaintBox;
class TScrollBox;
class TRadioButton;
class TUpDownEdit;

namespace model {
class TDoc;
}

namespace dialogs {

// The INDEX code of the options: \c only with columns allowed and a count above 0 (in the
// preview form previewColumns stands for 0), \h "A", \r or \e "<tab>" \yN for right-aligned
// numbers, in the full form \f and \b (trimmed, escaped), and always \z with the language.
std::u16string BuildIndexInstruction(const model::TIndexOptions& options, bool columnsAllowed, bool fullForm,
                                     int previewColumns = 0);

extern const TClass TIndexFormClass;

class TIndexForm : public TStdDlgForm {
public:
    explicit TIndexForm(TComponent* owner);
    ~TIndexForm() override;
    const TClass* ClassType() const override { return &TIndexFormClass; }

    // Fills the controls from the code, the document's entry identifiers and bookmarks.
    void Start(const std::u16string& instruction, bool columnsAllowed, const std::vector<std::u16string>& identifiers,
               const std::vector<std::u16string>& bookmarks);
    void ControlChange(TObject* sender);
    // The options the controls hold.
    model::TIndexOptions Chosen();
    // The columns typed ("Auto" is 0); nothing when the text is not 0-4.
    std::optional<std::int32_t> TypedColumns();

    TRadioButton* IndentedBtn = nullptr;
    TRadioButton* RunInBtn = nullptr;
    TCheckBox* AlignNumChkBx = nullptr;
    TComboBox* TabLeaderCmbBx = nullptr;
    TUpDownEdit* ColUpDnEdt = nullptr;
    TComboBox* LangCmbBx = nullptr;
    TCheckBox* HChkBx = nullptr;
    TComboBox* IDCmbBx = nullptr;
    TComboBox* BookmarkCmbBx = nullptr;
    bool ColumnsAllowed = true;
    std::vector<std::u16string> Bookmarks;
    // The document the index is for: the preview takes its section's columns.
    model::TDoc* Document = nullptr;
    TPaintBox* PreviewImg = nullptr;
    TScrollBox* PreviewBox = nullptr;
    // Builds the preview picture from the controls' options.
    void BuildPreview();
    const TBitmap* Preview() const { return preview_.get(); }

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    int recentCount_ = 0;
    bool ready_ = false;
    std::unique_ptr<TBitmap> preview_;
};

// Runs the dialog on the code of the document's index; true on OK with the full code written.
// newIndex: the short form (no \f, no \b) is also remembered for the next new index.
bool ShowIndexDialog(model::TDoc& document, std::u16string& instruction);

}  // namespace dialogs
