// Save as Web Page: naming the page's pictures, writing the page through the save dispatcher's
// HTML flag, and the command around it.
#include "formats/html/SaveAsWeb.h"

#include "formats/epub/SaveAsEbook.h"
#include "formats/html/SaveAsWebForm.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "commands/CommandPorts.h"
#include "files/DocSave.h"
#include "framework/App.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/ParagraphTags.h"
#include "model/ObjectHandles.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "platform/Kernel.h"
#include "shell/settings/Options.h"
#include "platform/ServicePorts.h"

namespace formats {

namespace {

// Entries are keyed by the document's address, so one stays until ForgetSaveAsWebInfo removes it.
// If it were left behind, a later document allocated at the same address would pick up the old
// title, keywords and author.
std::map<const model::TDoc*, TSaveAsWeb_Info>& Infos() {
    static std::map<const model::TDoc*, TSaveAsWeb_Info> infos;
    return infos;
}

SaveAsWebUi& CurrentSaveAsWebUi() {
    static SaveAsWebUi ui;
    return ui;
}

// Folds ASCII letters only, by adding 32: ".JPG" becomes ".jpg", while other characters pass
// through unchanged.
std::u16string LowerExtension(const std::u16string& path) {
    std::u16string extension = ExtractFileExtW(path);
    for (char16_t& ch : extension)
        if (ch >= u'A' && ch <= u'Z')
            ch = static_cast<char16_t>(ch + 32);
    return extension;
}

// Anything but a JPEG gets ".png", including a handle that resolves to no shape, so callers filter
// with IsPictureShape first.
std::u16string ExtensionOfShape(std::uint32_t handle) {
    auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
    return shape && shape->Picture().Kind() == model::GraphicKind::Jpeg ? u".jpg" : u".png";
}

bool IsPictureShape(std::uint32_t handle) {
    auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
    return shape && !shape->IsHorizontalRule() && shape->Picture().Kind() != model::GraphicKind::None;
}

// Removes the picture files an earlier export left in the folder; anything else stays, and the
// folder goes only when it is empty then.
void ClearPictureFolder(const std::u16string& folder) {
    // The folder must end in a separator, because names are appended to it directly and its last
    // character is cut off for RemoveDirectoryW. Matches are gathered first and deleted after the
    // search is closed, so the listing doesn't change while it is being walked.
    TSearchRecW search;
    std::vector<std::u16string> ours;
    if (FindFirstW(folder + u"*", 0, search) == 0) {
        do {
            if (IsWebPictureFileName(search.Name))
                ours.push_back(folder + search.Name);
        } while (FindNextW(search) == 0);
        FindCloseW(search);
    }
    for (const std::u16string& file : ours)
        DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.substr(0, folder.size() - 1).c_str());
}

bool SaveAsWebDefaultChooseFile(model::TDoc&, std::u16string& path) {
    return ChooseFileToSave(path, "Web Page (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*", "htm",
                            "Save Document As Web Page...");
}

}  // namespace

// Creates a blank entry on first use. The reference stays valid while other documents are added,
// since map nodes don't move, but not past ForgetSaveAsWebInfo.
TSaveAsWeb_Info& SaveAsWebInfo(model::TDoc& document) { return Infos()[&document]; }
void ForgetSaveAsWebInfo(model::TDoc& document) { Infos().erase(&document); }

TSaveAsWebOptions CurrentSaveAsWebOptions() {
    const TOptions& o = Options();
    TSaveAsWebOptions options;
    options.separateFolder = o.SepFldr;
    // kNoValue in the stored options and 0x80000000 in the export options both mean that no colour
    // is set. StoreSaveAsWebOptions maps them back, so the two functions must change together.
    options.backgroundColor = o.BkClr == kNoValue ? 0x80000000u : static_cast<COLORREF>(o.BkClr);
    options.backgroundPicture = o.BkImg;
    return options;
}

void StoreSaveAsWebOptions(const TSaveAsWebOptions& options) {
    TOptions& o = Options();
    o.SepFldr = options.separateFolder;
    o.BkClr = options.backgroundColor == 0x80000000u ? kNoValue : static_cast<std::int32_t>(options.backgroundColor);
    o.BkImg = options.backgroundPicture;
}

// Fills web.pictureNames in document order and maps each shape handle to its index there. An
// existing background picture goes first: with one, it takes index 0 and the first shape gets 1;
// without one, the first shape gets 0.
void NameWebPictures(model::TDoc& document, WebExport& web, const std::u16string& pageFolder, bool clipboard) {
    int counter = 1;
    if (!web.backgroundPicture.empty() && FileExistsW(web.backgroundPicture))
        web.pictureNames.push_back(
            NextWebPictureName(pageFolder, web.pictureFolder, LowerExtension(web.backgroundPicture), clipboard, counter));
    const auto name = [&](std::uint32_t handle) {
        // The shapeNames test gives a picture one name however often it is met, so a picture
        // bullet shared by twenty list items is named once.
        if (!handle || web.shapeNames.count(handle) || !IsPictureShape(handle))
            return;
        // The index is read before the name is appended: with three names present the shape gets
        // 3, which is where the next line puts its name.
        web.shapeNames[handle] = static_cast<int>(web.pictureNames.size());
        web.pictureNames.push_back(NextWebPictureName(pageFolder, web.pictureFolder, ExtensionOfShape(handle), clipboard, counter));
    };
    // A clipboard copy is a document of its own holding only the copied range.
    const int last = std::min(document.GetStoryEnd(model::Story::Endnotes), document.ParagraphCount() - 1);
    // With no paragraphs the limit is -1 and the loop doesn't run.
    for (int p = 0; p <= last; ++p) {
        model::TPar& par = *document.Paragraph(p);
        const std::int32_t listHandle = model::GetParFormatAttr(par.format, model::ParAttr::List);
        if (par.HasNumberText() && listHandle != 0 && listHandle != model::kMixed) {
            const model::TAutoList* list = model::ListFromHandle(static_cast<std::uint32_t>(listHandle));
            // The stored level is forced into 0 to kListLevelCount - 1, so an out-of-range value
            // can't index past the list's levels.
            const int level = std::clamp(model::GetParFormatAttr(par.format, model::ParAttr::ListLevel), 0,
                                         model::kListLevelCount - 1);
            if (list)
                name(list->Level(level).pictureBullet);
        }
        if (par.AnchoredShapes())
            for (int i = 0; i < par.AnchoredShapes()->Count(); ++i)
                name(static_cast<std::uint32_t>(par.AnchoredShapes()->GetInt(i)));
        model::ForEachParagraphTag(par, [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::Shape)
                name(value);
            return true;
        });
    }
}

// Builds the WebExport, names the pictures, then publishes it through SetWebExport for the
// duration of the save. The names must be complete before SaveDocument runs. Returns a
// files::SaveResult value.
int WriteWebPage(model::TDoc& document, const std::u16string& path, const TSaveAsWebOptions& options, bool clipboard) {
    const std::u16string page = ExpandFileNameW(path);
    const std::u16string pageFolder = ExtractFilePathW(page);
    WebExport web;
    const TSaveAsWeb_Info& info = SaveAsWebInfo(document);
    web.title = info.title;
    web.keywords = info.keywords;
    web.author = info.author;
    web.backgroundColor = options.backgroundColor;
    web.backgroundPicture = options.backgroundPicture;
    if (options.separateFolder) {
        // For a page called Report.htm this gives "Report_files/", relative to the page's folder.
        // It stays empty when pictures share the page's folder, and the cleanup below relies on
        // that.
        web.pictureFolder = ExtractFileNameW(ChangeFileExtW(page, u"")) + u"_files/";
        // Must come before the save: run afterwards, it would delete the pictures this export has
        // just written.
        ClearPictureFolder(pageFolder + web.pictureFolder);
    }
    NameWebPictures(document, web, pageFolder, clipboard);
    SetWebExport(&web);
    files::SaveOptions save;
    save.format = model::DocFormat::PlainText;
    save.flags = files::SaveFlag::Html | files::SaveFlag::Copy;
    save.clipboard = clipboard;
    save.silent = clipboard;
    // Starting from Failed means that a target ConfirmTargetCreatable turns down goes through the
    // same cleanup as a save that broke off.
    int result = files::SaveResult::Failed;
    if (files::ConfirmTargetCreatable(page))
        result = files::SaveDocument(document, save, page);
    // The published pointer refers to a local variable, so it must be cleared before this function
    // returns.
    SetWebExport(nullptr);
    if (result != files::SaveResult::Ok) {
        // A failed page takes the pictures it wrote with it.
        for (const std::u16string& file : web.written)
            DeleteFileW(file.c_str());
        // The trailing slash is dropped for the call. A folder that still holds other files stays,
        // because RemoveDirectoryW removes only empty ones.
        if (!web.pictureFolder.empty())
            RemoveDirectoryW((pageFolder + web.pictureFolder.substr(0, web.pictureFolder.size() - 1)).c_str());
    }
    return result;
}

// "Report.doc" is offered as "Report.htm", and a document without a file name as "Document.htm".
std::u16string SuggestedWebPageName(const model::TDoc& document) {
    const std::u16string name = document.fileName.empty() ? std::u16string(u"Document") : document.fileName;
    return ChangeFileExtW(name, u".htm");
}

void SetSaveAsWebUi(SaveAsWebUi ui) { CurrentSaveAsWebUi() = std::move(ui); }
QUILLORA_SERVICE_PORT(SetSaveAsWebUi, CurrentSaveAsWebUi().chooseFile != nullptr);

namespace {

// For the time of an export the notes stand at the ends of their sections and collapsed headings
// are shown open; the document is laid out for it and again afterwards.
class WebExportView {
public:
    explicit WebExportView(model::TDoc& document) : document_(document) {
        const bool notes = document.StoryCount(model::Story::Footnotes) > 0 || document.StoryCount(model::Story::Endnotes) > 0;
        if (notes)
            for (int i = 0; i < document.SectionCount(); ++i) {
                model::TSection& section = *document.Section(i);
                // Saved for every section, even when both values are already 0, so that entry i
                // belongs to section i when the destructor restores them.
                positions_.emplace_back(section.footnotes.position, section.endnotes.position);
                // Has to be read before the two assignments below overwrite the positions.
                changed_ |= section.footnotes.position != 0 || section.endnotes.position != 0;
                section.footnotes.position = 0;
                section.endnotes.position = 0;
            }
        const int mainEnd = document.GetStoryEnd(model::Story::Main);
        for (int i = 0; i <= mainEnd && i < document.ParagraphCount(); ++i)
            if (model::GetParFormatAttr(document.Paragraph(i)->format, model::ParAttr::Collapsed) == 1) {
                model::SetParFormatAttr(document.Paragraph(i)->format, model::ParAttr::Collapsed, 0);
                collapsed_.push_back(i);
            }
        if (!collapsed_.empty())
            document.MarkCollapsedRangesDirty();
        changed_ |= !collapsed_.empty();
        // One layout covers both kinds of change, and a document that needed neither is not laid
        // out again.
        if (changed_)
            document.ReformatAll();
    }
    // Runs on every way out of SaveAsWebPage, cancelling included. The bounds checks skip sections
    // or paragraphs that no longer exist.
    ~WebExportView() {
        for (std::size_t i = 0; i < positions_.size() && static_cast<int>(i) < document_.SectionCount(); ++i) {
            document_.Section(static_cast<int>(i))->footnotes.position = positions_[i].first;
            document_.Section(static_cast<int>(i))->endnotes.position = positions_[i].second;
        }
        for (int paragraph : collapsed_)
            if (paragraph < document_.ParagraphCount())
                model::SetParFormatAttr(document_.Paragraph(paragraph)->format, model::ParAttr::Collapsed, 1);
        if (!collapsed_.empty())
            document_.MarkCollapsedRangesDirty();
        if (changed_)
            document_.ReformatAll();
    }
    // A copy would restore the document a second time when destroyed.
    WebExportView(const WebExportView&) = delete;
    WebExportView& operator=(const WebExportView&) = delete;

private:
    model::TDoc& document_;
    // Footnote position first, endnote position second; empty when the document has no notes.
    std::vector<std::pair<std::int32_t, std::int32_t>> positions_;
    std::vector<int> collapsed_;
    bool changed_ = false;
};

}  // namespace

// The view is built before the file dialog and lasts until return, so the document stays in its
// export layout while the dialogs are open. Returns true only when the page was written.
bool SaveAsWebPage(model::TDoc& document) {
    WebExportView view(document);
    SaveAsWebUi& ui = CurrentSaveAsWebUi();
    std::u16string path = SuggestedWebPageName(document);
    const bool chosen = ui.chooseFile ? ui.chooseFile(document, path) : SaveAsWebDefaultChooseFile(document, path);
    if (!chosen)
        return false;
    TSaveAsWeb_Info& info = SaveAsWebInfo(document);
    // info refers to the live entry that the form edits, so cancelling needs a real copy to go
    // back to.
    const TSaveAsWeb_Info savedInfo = info;
    TSaveAsWebOptions options = CurrentSaveAsWebOptions();
    const TSaveAsWebOptions savedOptions = options;
    // An empty title is the sign that nothing has been filled in yet; keywords and author are then
    // replaced too. Once a title exists, all three keep their earlier values.
    if (info.title.empty()) {
        info.title = document.properties.title;
        info.keywords = document.properties.keywords;
        info.author = document.properties.author;
        if (info.title.empty())
            info.title = document.SuggestFileName(u"", true);
    }
    const bool accepted = ui.editPage ? ui.editPage(document, path, info, options)
                                      : RunSaveAsWebForm(document, path, info, options);
    if (!accepted) {
        info = savedInfo;
        StoreSaveAsWebOptions(savedOptions);
        return false;
    }
    // Checked here because NameWebPictures silently skips a missing background file. It also comes
    // before the options are stored, so the bad path is not stored below.
    if (!options.backgroundPicture.empty() && !FileExistsW(options.backgroundPicture)) {
        const std::string message = "Cannot open file \"" + WideToUtf8(options.backgroundPicture) + "\".";
        if (ui.showError)
            ui.showError(message);
        else
            ShowErrorBox(Utf8ToWide(message));
        info = savedInfo;
        return false;
    }
    // Stored before writing, so the choices are kept even if the save fails.
    StoreSaveAsWebOptions(options);
    return WriteWebPage(document, path, options) == files::SaveResult::Ok;
}

namespace {

class FormatsCommands : public commands::FormatsPort {
public:
    bool Installed() const override { return true; }
    bool ExportWebPage(model::TDoc& document) override { return SaveAsWebPage(document); }
    bool ExportEbook(model::TDoc& document) override { return SaveAsEbook(document); }
};

}  // namespace

void InstallFormatsCommands() {
    // Static because the port is handed over by pointer and must outlive this call.
    static FormatsCommands port;
    commands::InstallFormatsPort(&port);
}

}  // namespace formats
