/*
 * Runs a modal dialog that lists source documents, shows the styles of the chosen one with check
 * boxes and records the ticked ones for the caller to import. ShowImportStylesDialog builds the
 * form, Start fills the document list, and FillSourceStyles loads the chosen document and rebuilds
 * the style list, first from Start and then on each click. OkAccepted turns the ticks into style
 * indices and a pointer to the source's style list. That pointer reaches into the source document,
 * so the document is handed to the caller on OK and released on cancel.
 */
#include "panels/ImportStylesFrm.h"

#include <algorithm>
#include <utility>

#include "commands/CommandPorts.h"
#include "framework/controls/CheckLists.h"
#include "framework/FileUtils.h"
#include "framework/controls/StdCtrls.h"
#include "model/Document.h"
#include "model/Styles.h"
#include "shell/documents/DocDisp.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

namespace panels {

namespace {

// Either spelling counts, so ListSources adds no second row when the list already holds one of
// them.
bool IsVodediDaruPath(const std::u16string& path) { return path == VodediDaruMarker() || path == kVodediDaruName; }

// All three functions start out empty, and each is tested separately by its user, so a caller may
// replace one and keep the defaults for the others.
ImportStylesSources& Sources() {
    static ImportStylesSources sources;
    return sources;
}

std::vector<std::u16string> ListSources() {
    if (Sources().list)
        return Sources().list();
    std::vector<std::u16string> paths = DocDispatcher().ListTemplatesAndOpenDocuments();
    // The Vodedi Daru's document is a source while it is loaded.
    if (commands::Shell().VodediDaru() && std::none_of(paths.begin(), paths.end(), IsVodediDaruPath))
        paths.push_back(VodediDaruMarker());
    return paths;
}

// The result is borrowed unless owned was filled. An open document is preferred to the file, so
// its present state is used and nothing is loaded.
model::TDoc* LoadSource(const std::u16string& path, std::unique_ptr<model::TDoc>& owned) {
    if (Sources().load)
        return Sources().load(path, owned);
    if (IsVodediDaruPath(path))
        return commands::Shell().VodediDaru();
    TDocDispatcher& dispatcher = DocDispatcher();
    if (model::TDoc* open = dispatcher.FindDocument(path, false))
        return open;
    // A built-in template path is let through even when no such file exists on disk.
    if (!FileExistsW(path) && !dispatcher.IsBuiltInTemplatePath(path))
        return nullptr;
    return dispatcher.LoadTemplate(path, owned);
}

std::u16string RowText(const std::u16string& path) {
    if (Sources().rowText)
        return Sources().rowText(path);
    if (IsVodediDaruPath(path))
        return kVodediDaruName;
    TDocDispatcher& dispatcher = DocDispatcher();
    if (dispatcher.IsInTemplatesFolder(path))
        return u"Template \"" + dispatcher.RelativeTemplateName(path) + u"\"";
    return ExtractFileNameW(path);
}

}  // namespace

ImportSource::ImportSource() = default;
ImportSource::~ImportSource() = default;
ImportSource::ImportSource(ImportSource&&) noexcept = default;
ImportSource& ImportSource::operator=(ImportSource&&) noexcept = default;

// Only owned deletes anything, so a document that is open elsewhere survives this call. The raw
// pointer is cleared as well because it may point at the document being deleted.
void FreeImportSource(ImportSource& source) {
    source.document = nullptr;
    source.owned.reset();
}

void SetImportStylesSources(ImportStylesSources sources) { Sources() = std::move(sources); }

const TClass TImportStylesFormClass{"TImportStylesForm", &TStdDlgFormClass, &CreateComponent<TImportStylesForm>,
                                    {}, {}, {}};

void TImportStylesForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    DocLstBx = FindComponentAs<TListBox>(this, "DocLstBx");
    StyleLstBx = FindComponentAs<TCheckListBox>(this, "StyleLstBx");
    if (DocLstBx)
        DocLstBx->OnClick = [this](TObject*) { FillSourceStyles(); };
    if (StyleLstBx) {
        // Sorting separates a row's position from the style's index in its list, so that index
        // travels as the item object and is read back from there.
        StyleLstBx->SetSorted(true);
        StyleLstBx->AddSelectAllBox();
    }
}

void TImportStylesForm::Start(const model::TDoc& destination, model::TImportStylesInfo& import) {
    import_ = &import;
    Paths = ListSources();
    // The destination is never its own source.
    std::erase_if(Paths, [&](const std::u16string& path) {
        return (!destination.fileName.empty() && path == destination.fileName) || path.empty();
    });
    if (!DocLstBx || !StyleLstBx)
        return;
    DocLstBx->Items.BeginUpdate();
    // Rows follow the order of Paths, and later code uses the row number directly as an index into
    // it, so this list must stay unsorted.
    for (std::size_t i = 0; i < Paths.size(); ++i)
        DocLstBx->Items.AddObjectWide(RowText(Paths[i]), reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
    DocLstBx->Items.EndUpdate();
    // Falls back to the first row when the remembered source is no longer offered.
    int row = 0;
    for (std::size_t i = 0; i < Paths.size(); ++i)
        if (!Options().ImportStylesFile.empty() && Paths[i] == Options().ImportStylesFile)
            row = static_cast<int>(i);
    DocLstBx->SetItemIndex(Paths.empty() ? -1 : row);
    FillSourceStyles();
}

void TImportStylesForm::FillSourceStyles() {
    if (!DocLstBx || !StyleLstBx)
        return;
    StyleLstBx->Items.BeginUpdate();
    StyleLstBx->Items.Clear();
    // The previous source goes before the next is loaded, so the form owns at most one document at
    // a time. If the load fails, the style list stays empty.
    FreeImportSource(Source);
    const int row = DocLstBx->GetItemIndex();
    if (row >= 0 && row < static_cast<int>(Paths.size()))
        Source.document = LoadSource(Paths[static_cast<std::size_t>(row)], Source.owned);
    if (Source.document && Source.document->styleList) {
        const model::TStyleList& list = *Source.document->styleList;
        for (std::int32_t i = 0; i < list.Count(); ++i)
            StyleLstBx->Items.AddObjectWide(list[i].displayName, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
    }
    StyleLstBx->Items.EndUpdate();
    for (int i = 0; i < StyleLstBx->Items.GetCount(); ++i)
        StyleLstBx->SetChecked(i, clUnchecked);
}

bool TImportStylesForm::OkAccepted() {
    if (!import_ || !StyleLstBx)
        return true;
    // Cleared first, so a second OK after the message below does not add the same styles twice.
    import_->selected.clear();
    for (int i = 0; i < StyleLstBx->Items.GetCount(); ++i)
        if (StyleLstBx->GetChecked(i) == clChecked)
            import_->selected.push_back(
                static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(StyleLstBx->Items.GetObject(i))));
    if (import_->selected.empty() || !Source.document || !Source.document->styleList) {
        ShowInfoMessage("Please select the styles to be imported.");
        return false;
    }
    // Ticks are gathered in the list box's sorted row order; this restores the source list's
    // order, for example 7, 2, 5 becomes 2, 5, 7.
    std::sort(import_->selected.begin(), import_->selected.end());
    import_->source = Source.document->styleList;
    const int row = DocLstBx->GetItemIndex();
    if (row >= 0 && row < static_cast<int>(Paths.size()))
        Options().ImportStylesFile = Paths[static_cast<std::size_t>(row)];
    return true;
}

bool ShowImportStylesDialog(const model::TDoc& destination, const model::TStyleList&,
                            model::TImportStylesInfo& import, ImportSource& source) {
    RegisterStdControls();
    RegisterCheckLists();
    RegisterClass(TImportStylesFormClass);
    std::unique_ptr<TImportStylesForm> form(CreateForm<TImportStylesForm>(nullptr));
    form->Start(destination, import);
    const bool ok = form->RunModal() == mrOk;
    if (ok) {
        // The form is deleted on return and would take an owned document with it, leaving
        // import.source dangling. Moving the pointer keeps the document at the same address, so
        // import.source stays valid.
        source = std::move(form->Source);
    } else {
        FreeImportSource(form->Source);
        import.source = nullptr;
        FreeImportSource(source);
    }
    return ok;
}

}  // namespace panels
