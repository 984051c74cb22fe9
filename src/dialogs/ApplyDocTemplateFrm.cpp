/*
 * Lists possible source documents, lets the user choose one and copies its page setup and styles
 * into the target document. ShowApplyTemplateDialog gathers the sources, hands them to the form
 * through Start and runs it modally; clicks then reach UpdatePreview, which either applies the
 * selected source or takes the last one back. PreviewApplied ties the methods together: while it
 * is true, the document carries one applied step that UndoPreview can remove. Each new application
 * removes the previous one first, so sources don't pile up on each other.
 */
#include "dialogs/ApplyDocTemplateFrm.h"

#include <algorithm>

#include "commands/CommandPorts.h"
#include "editing/EditingEntry.h"
#include "editing/sections/PageSettings.h"
#include "editing/styles/StyleListOperation.h"
#include "editing/UndoHistory.h"
#include "files/DocOpen.h"
#include "framework/FileUtils.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SysUtils.h"
#include "model/Document.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/clipboard/ClippyBank.h"
#include "shell/documents/DocDisp.h"
#include "shell/folders/FolderTree.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionBits.h"

namespace dialogs {

const TClass TApplyTemplateFormClass{"TApplyTemplateForm", &TStdDlgFormClass, &CreateComponent<TApplyTemplateForm>,
                                     {}, {}, {}};

namespace {

constexpr int kApplyTemplateKind = 37;

// Tells whether the extension is one of the listed document types. Only A to Z are lowered, which
// is enough for these names: ".RTF" passes, while a file without an extension doesn't.
bool HasExtension(const std::u16string& path) {
    std::u16string ext = ExtractFileExtW(path);
    for (char16_t& c : ext)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    for (const char16_t* known : {u".rtf", u".doc", u".docx", u".cod", u".wri", u".txt"})
        if (ext == known)
            return true;
    return false;
}

// The preview choice lives in the program's options, not in the form, so it carries over to the
// next time the dialog is opened.
bool PreviewOption() { return (Options().GeneralFlags & option_bits::kGeneralApplyTemplatePreview) != 0; }

}  // namespace

std::vector<std::u16string> TemplateSources(const std::u16string& folder, const std::vector<model::TDoc*>& open,
                                            const model::TDoc& active, bool offerVodediDaru) {
    std::vector<std::u16string> templates;
    if (!folder.empty()) {
        std::vector<std::u16string> files;
        CollectFilesRecursive(folder, u"*", files, false);
        for (const std::u16string& file : files)
            if (HasExtension(file))
                templates.push_back(file);
        // With exactly one slash at the join, the names built below can be compared with the
        // collected paths. The two standard names are added even when no such file is on disk.
        const std::u16string base = folder.back() == u'/' ? folder : folder + u"/";
        for (const char16_t* name : {u"Normal.rtf", u"Plain.rtf"})
            if (std::find(templates.begin(), templates.end(), base + name) == templates.end())
                templates.push_back(base + name);
        // Sorting happens before the open documents are appended, so these stay behind the
        // templates in their own order.
        std::sort(templates.begin(), templates.end(), [](const std::u16string& a, const std::u16string& b) {
            return CompareLocaleIgnoreCaseW(a.c_str(), b.c_str()) < 0;
        });
    }
    // The Vodedi Daru goes by its marker instead of its file name. The open, the offered and the
    // active one therefore compare as equal and can't be listed twice.
    auto pathOf = [](const model::TDoc& document) {
        return document.Switch(model::DocSwitch::VodediDaru) ? VodediDaruMarker() : document.fileName;
    };
    // Null entries and documents without a file name are skipped, as is an open document whose
    // path is already among the templates.
    for (model::TDoc* document : open)
        if (document && !pathOf(*document).empty() &&
            std::find(templates.begin(), templates.end(), pathOf(*document)) == templates.end())
            templates.push_back(pathOf(*document));
    if (offerVodediDaru && std::find(templates.begin(), templates.end(), VodediDaruMarker()) == templates.end())
        templates.push_back(VodediDaruMarker());
    // Done last, so the active document disappears whether it came from the folder, the open
    // documents or the offer.
    templates.erase(std::remove(templates.begin(), templates.end(), pathOf(active)), templates.end());
    return templates;
}

bool ApplyDocumentTemplate(model::TDoc& document, const model::TDoc& source) {
    // The operation count before any change marks where this call's own operations begin; the loop
    // at the end and the result both depend on it.
    const int before = editing::OperationCount(document);
    if (source.SectionCount() > 0) {
        editing::ChangePageSettingsArguments page;
        page.settings = source.Section(0)->pageSetup;
        // GetEditableRange fills the range first, then its ends are overwritten to span the main
        // story from its beginning to its end. Swapping the two steps would lose the full span.
        document.GetEditableRange(page.range);
        page.range.start = model::DocPosition{0, 0};
        page.range.end = model::DocPosition{document.GetStoryEnd(model::Story::Main), 0};
        document.PerformOperation(editing::EditAction::ChangePageSettings, &page);
    }
    if (source.styleList && document.styleList && source.styleList->Count() > 0) {
        // The import works on a copy of the document's list. The document itself changes only
        // through PerformOperation, which is what makes the change undoable; if ImportStyles
        // returns false, the copy is dropped.
        auto list = std::make_unique<model::TStyleList>(&document);
        list->AssignFrom(*document.styleList);
        model::TImportStylesInfo import;
        import.mode = 1;
        import.source = source.styleList;
        for (int i = 0; i < source.styleList->Count(); ++i)
            import.selected.push_back(i);
        if (list->ImportStyles(import, false)) {
            auto info = std::make_unique<editing::TFormatStyleListInfo>();
            info->styles = std::move(list);
            info->added = import.added;
            info->changed = import.replaced;
            editing::FormatStyleListArguments args;
            // Ownership leaves the unique_ptr here because the arguments hold a plain pointer.
            // Whatever args.info points to after the operation is deleted below, through its
            // concrete type.
            args.info = info.release();
            args.newStyleList = true;
            document.PerformOperation(editing::EditAction::FormatStyleList, &args);
            delete static_cast<editing::TFormatStyleListInfo*>(args.info);
        }
    }
    // One step under the template's name.
    for (int i = before; i < editing::OperationCount(document); ++i) {
        // With 4 operations before and 6 after, numbers 4 and 5 get the kind and only 5 gets
        // Continues, which joins it to 4. UndoPreview relies on this grouping, since it calls Undo
        // once.
        editing::TOperation* operation = editing::OperationAt(document, i);
        operation->kind = kApplyTemplateKind;
        if (i > before)
            operation->flags |= editing::OperationFlag::Continues;
    }
    return editing::OperationCount(document) > before;
}

TApplyTemplateForm::TApplyTemplateForm(TComponent* owner) : TStdDlgForm(owner) {}

TApplyTemplateForm::~TApplyTemplateForm() = default;

void TApplyTemplateForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    LstBx = dynamic_cast<TListBox*>(FindComponent(this, "LstBx"));
    PreviewChkBx = dynamic_cast<TCheckBox*>(FindComponent(this, "PreviewChkBx"));
    // Without both controls no handlers are attached; ShowApplyTemplateDialog tests the same
    // pointers and gives up before calling Start.
    if (!LstBx || !PreviewChkBx)
        return;
    LstBx->OnClick = [this](TObject*) { UpdatePreview(); };
    LstBx->OnDblClick = [this](TObject* sender) {
        if (LstBx->GetItemIndex() >= 0)
            DlgButtonClick(sender);
    };
    // The option is written before UpdatePreview runs, because that method reads the option and
    // not the check box.
    PreviewChkBx->OnClick = [this](TObject*) {
        if (PreviewChkBx->Checked())
            Options().GeneralFlags |= option_bits::kGeneralApplyTemplatePreview;
        else
            Options().GeneralFlags &= ~option_bits::kGeneralApplyTemplatePreview;
        UpdatePreview();
    };
}

void TApplyTemplateForm::Start(model::TDoc& document, const std::u16string& folder, std::vector<std::u16string> sources,
                               VodediDaruSource vodediDaru) {
    // Only the pointer is kept, so the document must outlive the form.
    document_ = &document;
    Sources = std::move(sources);
    vodediDaru_ = std::move(vodediDaru);
    const std::u16string base = folder.empty() || folder.back() == u'/' ? folder : folder + u"/";
    LstBx->Items.BeginUpdate();
    // One row is added for each source, in the same order, because ApplyTemplate uses the row
    // index to look up Sources. With the base "/t/", the path "/t/a/b.rtf" is shown as Template
    // "a/b.rtf"; a document from elsewhere shows just its file name.
    for (const std::u16string& path : Sources) {
        if (path == VodediDaruMarker())
            LstBx->Items.AddWide(kVodediDaruName);
        else if (!base.empty() && path.compare(0, base.size(), base) == 0)
            LstBx->Items.AddWide(u"Template \"" + path.substr(base.size()) + u"\"");
        else
            LstBx->Items.AddWide(ExtractFileNameW(path));
    }
    LstBx->Items.EndUpdate();
    LstBx->SetItemIndex(Sources.empty() ? -1 : 0);
    PreviewChkBx->SetChecked(PreviewOption());
    UpdatePreview();
}

void TApplyTemplateForm::UpdatePreview() {
    if (PreviewOption())
        ApplyTemplate();
    else
        UndoPreview();
}

void TApplyTemplateForm::ApplyTemplate() {
    const int index = LstBx->GetItemIndex();
    if (!document_ || index < 0 || index >= static_cast<int>(Sources.size()))
        return;
    // Frees the template loaded for the previous choice. Documents open in the shell are not held
    // here.
    loaded_.reset();
    const std::u16string& path = Sources[static_cast<std::size_t>(index)];
    model::TDoc* source = nullptr;
    if (path == VodediDaruMarker()) {
        // The collecting document itself, never freed here.
        if (vodediDaru_)
            source = vodediDaru_();
        // Used when the callback is missing or gives null: the first open document with the Vodedi
        // Daru switch is taken.
        for (model::TDoc* open : commands::Shell().OpenDocuments())
            if (!source && open && open->Switch(model::DocSwitch::VodediDaru))
                source = open;
    } else {
        // A document that is already open is preferred to loading its file, so its present
        // contents are applied, including unsaved changes.
        for (model::TDoc* open : commands::Shell().OpenDocuments())
            if (open && open->fileName == path)
                source = open;
        // loaded_ is passed along so that a document loaded just for this purpose can be owned by
        // the form.
        if (!source && DocDispatcherExists()) {
            source = DocDispatcher().LoadTemplate(path, loaded_);
        } else if (!source) {
            loaded_ = files::OpenHiddenDocumentFromFile(path, 7);
            source = loaded_.get();
        }
    }
    // The earlier preview goes before the new source is applied, and also when no source was
    // found. PreviewApplied is then false and stays so if nothing changes.
    UndoPreview();
    if (source && source != document_)
        PreviewApplied = ApplyDocumentTemplate(*document_, *source);
}

void TApplyTemplateForm::UndoPreview() {
    if (!PreviewApplied || !document_)
        return;
    document_->Undo(true);
    // Otherwise Redo could bring back a preview that was withdrawn.
    document_->ClearRedo();
    PreviewApplied = false;
}

void TApplyTemplateForm::DlgButtonClick(TObject* button) {
    // The base class goes first because ModalResult is read right after it. On OK, a source
    // already applied as a preview is kept and not applied a second time.
    TStdDlgForm::DlgButtonClick(button);
    if (ModalResult == mrOk && !PreviewApplied)
        ApplyTemplate();
    else if (ModalResult == mrCancel)
        UndoPreview();
}

bool ShowApplyTemplateDialog(model::TDoc& document) {
    return ShowApplyTemplateDialog(document, DocDispatcherExists() ? DocDispatcher().GetTemplatesFolder() : std::u16string());
}

bool ShowApplyTemplateDialog(model::TDoc& document, const std::u16string& folder, VodediDaruSource vodediDaru) {
    RegisterStdControls();
    RegisterClass(TApplyTemplateFormClass);
    std::unique_ptr<TApplyTemplateForm> form(CreateForm<TApplyTemplateForm>(nullptr));
    if (!form->LstBx || !form->PreviewChkBx)
        return false;
    // The clipboard manager's document is fetched only when its row is applied; listing it doesn't
    // call the function.
    if (!vodediDaru && ClipboardManagerExists())
        vodediDaru = []() -> model::TDoc* { return &ClipboardManager().GetClippyBank().Document(); };
    // Taken before the call below, which moves the function away.
    const bool offer = static_cast<bool>(vodediDaru);
    form->Start(document, folder, TemplateSources(folder, commands::Shell().OpenDocuments(), document, offer),
                std::move(vodediDaru));
    const bool ok = form->RunModal() == mrOk;
    // Covers a dialog closed without the Cancel button. After Cancel this does nothing, as
    // PreviewApplied is already false.
    if (!ok)
        form->UndoPreview();
    return ok && form->PreviewApplied;
}

}  // namespace dialogs
