// The "Import Styles" dialog: a template or an open document to copy styles from, and the
// styles of it to copy. The merge into the destination list is the style list's own import.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TCheckListBox;
class TListBox;

namespace model {
class TDoc;
class TStyleList;
struct TImportStylesInfo;
}  // namespace model

namespace panels {

// The document styles are imported from; owned when it was loaded only for the dialog.
struct ImportSource {
    ImportSource();
    ~ImportSource();
    ImportSource(ImportSource&&) noexcept;
    ImportSource& operator=(ImportSource&&) noexcept;
    model::TDoc* document = nullptr;
    std::unique_ptr<model::TDoc> owned;
};
void FreeImportSource(ImportSource& source);

// Where the sources come from: the paths to offer (templates, then open documents) and a path's
// document (an open one, the Vodedi Daru's, or one loaded hidden into owned). The program's
// default asks the document dispatcher; tests put their own.
struct ImportStylesSources {
    std::function<std::vector<std::u16string>()> list;
    std::function<model::TDoc*(const std::u16string& path, std::unique_ptr<model::TDoc>& owned)> load;
    // The row text of a path ("Template "x"" inside the templates folder, else the file name).
    std::function<std::u16string(const std::u16string& path)> rowText;
};
void SetImportStylesSources(ImportStylesSources sources);

extern const TClass TImportStylesFormClass;

class TImportStylesForm : public TStdDlgForm {
public:
    explicit TImportStylesForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TImportStylesFormClass; }

    void Start(const model::TDoc& destination, model::TImportStylesInfo& import);
    // The chosen row's document and its styles, all unticked.
    void FillSourceStyles();

    TListBox* DocLstBx = nullptr;
    TCheckListBox* StyleLstBx = nullptr;
    std::vector<std::u16string> Paths;
    ImportSource Source;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    model::TImportStylesInfo* import_ = nullptr;
};

// True on OK, with the import record's source list and chosen styles set and the source
// document in source (the caller frees it with FreeImportSource).
bool ShowImportStylesDialog(const model::TDoc& destination, const model::TStyleList& list,
                            model::TImportStylesInfo& import, ImportSource& source);

}  // namespace panels
