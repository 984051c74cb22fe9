// The dispatcher's templates: the Templates folder in the user files folder, the built-in
// templates written into it, the template of each format, loading a template, listing and
// choosing templates, and changing the default template.
#include <algorithm>
#include <sys/stat.h>

#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "framework/FileUtils.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "shell/documents/DocDisp.h"
#include "shell/documents/DocFileKinds.h"
#include "shell/settings/Options.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/folders/FolderTree.h"
#include "platform/core/Ascii.h"

namespace {

struct BuiltInTemplate {
    const char16_t* fileName;
    const char* resource;
};
// The first entry doubles as the general fallback: LoadTemplate uses it for an empty name and for
// a template it cannot read, so it must stay first.
constexpr BuiltInTemplate kBuiltIn[] = {{u"Normal.rtf", "NORMAL"}, {u"Plain.rtf", "PLAIN"}};
// Written from the first built-in's resource but kept out of the table, so once its file is gone
// it is neither listed nor loaded from the resource.
constexpr char16_t kVodediDaruTemplate[] = u"Vodedi Daru.rtf";
constexpr char kTemplateResourceType[] = "DOCTEMPLATE";
// The same six extensions as kTemplateExtensions in DocFileKinds.cpp; ODT is in neither.
constexpr const char16_t* kTemplateMasks[] = {u"*.rtf", u"*.doc", u"*.docx", u"*.cod", u"*.wri", u"*.txt"};

}  // namespace

// The result ends in "/". Callers append names to it directly, and IsInTemplatesFolder needs the
// slash for its prefix test.
std::u16string TDocDispatcher::GetTemplatesFolder() const {
    std::u16string folder = GetProgramFolder(kUserFilesFolder);
    AppendBackslash(folder);
    return folder + u"Templates/";
}

bool TDocDispatcher::EnsureTemplatesFolder() {
    const std::u16string folder = GetTemplatesFolder();
    // Creates one level only, so the user files folder must exist already. The result of mkdir is
    // not needed, because the check below decides, also when the folder has appeared in the
    // meantime.
    if (!FolderExists(folder))
        ::mkdir(WideToUtf8(RemoveTrailingBackslash(folder)).c_str(), 0755);
    return FolderExists(folder);
}

void TDocDispatcher::InstallTemplates() {
    if (!EnsureTemplatesFolder())
        return;
    const std::u16string folder = GetTemplatesFolder();
    // Only missing files are written, so a template the user has changed survives later calls.
    for (const BuiltInTemplate& entry : kBuiltIn)
        if (!FileExistsW(folder + entry.fileName))
            SaveResourceToFile(entry.resource, kTemplateResourceType, folder + entry.fileName);
    if (!FileExistsW(folder + kVodediDaruTemplate))
        SaveResourceToFile(kBuiltIn[0].resource, kTemplateResourceType, folder + kVodediDaruTemplate);
}

std::u16string TDocDispatcher::GetFormatTemplatePath(int format) const {
    // Formats without a case below, RTF among them, share slot 0. The keys index both the setting
    // and kDefaultTemplates, so the two must keep the same order; plain text, for example, reads
    // slot 4. The result may be a bare file name, which LoadTemplate completes with the folder.
    int key = 0;
    switch (format) {
    case model::DocFormat::Doc: key = 1; break;
    case model::DocFormat::Docx: key = 2; break;
    case model::DocFormat::Encrypted: key = 3; break;
    case model::DocFormat::PlainText: key = 4; break;
    default: break;
    }
    const std::u16string& value = Options().Templates[static_cast<std::size_t>(key)];
    return value.empty() ? std::u16string(kDefaultTemplates[key]) : value;
}

bool TDocDispatcher::IsBuiltInTemplatePath(const std::u16string& path) const {
    const std::u16string folder = GetTemplatesFolder();
    for (const BuiltInTemplate& entry : kBuiltIn)
        if (platform::EqualAsciiNoCase(path, folder + entry.fileName))
            return true;
    return false;
}

bool TDocDispatcher::IsInTemplatesFolder(const std::u16string& path) const {
    const std::u16string folder = GetTemplatesFolder();
    // The folder's final "/" is part of the comparison, so a sibling such as "Templates2/" does
    // not match. Files in subfolders do.
    return path.size() >= folder.size() && SameFilePath(std::u16string_view(path).substr(0, folder.size()), folder);
}

// Cuts by length without comparing the text, so call it only after IsInTemplatesFolder has agreed;
// a long path from elsewhere would just lose its beginning. A file "b.rtf" in subfolder "a" gives
// "a/b.rtf".
std::u16string TDocDispatcher::RelativeTemplateName(const std::u16string& path) const {
    const std::u16string folder = GetTemplatesFolder();
    return path.size() >= folder.size() ? path.substr(folder.size()) : path;
}

bool TDocDispatcher::LoadBuiltInTemplate(const std::u16string& path, model::TDoc& document) {
    // Only the file name is compared, whatever the folder; LoadTemplate makes sure beforehand that
    // the path is that of a built-in.
    const std::u16string name = ExtractFileNameW(path);
    for (const BuiltInTemplate& entry : kBuiltIn) {
        if (!platform::EqualAsciiNoCase(name, entry.fileName))
            continue;
        std::size_t size = 0;
        const void* data = LoadResourceData(entry.resource, kTemplateResourceType, size);
        if (!data)
            return false;
        files::DocOpeningOptions options;
        options.source = files::OpenSource::Memory;
        options.format = model::DocFormat::Rtf;
        options.buffer = data;
        options.bufferSize = size;
        options.complete = true;
        const bool read = files::OpenDocument(document, options);
        // A document read from memory has no file behind it, so it is given the path of the
        // template it stands for.
        document.fileName = path;
        return read;
    }
    return false;
}

// Returns either an already open document, with owned left empty, or a new one held by owned,
// which the caller must keep alive while using the pointer. The file is tried first, then the
// built-in resource. LoadingTemplate is set throughout, so every way out, the exception path
// included, has to clear it.
model::TDoc* TDocDispatcher::LoadTemplate(const std::u16string& name, std::unique_ptr<model::TDoc>& owned) {
    flags |= DispatcherFlag::LoadingTemplate;
    owned.reset();
    std::u16string path = name.empty() ? std::u16string(kBuiltIn[0].fileName) : name;
    if (path[0] != u'/')
        path = GetTemplatesFolder() + path;
    // An open template is used as it stands, with its unsaved changes, instead of being read again
    // from disk.
    for (model::TDoc* document : Documents())
        if (platform::EqualAsciiNoCase(document->fileName, path)) {
            flags &= static_cast<std::uint16_t>(~DispatcherFlag::LoadingTemplate);
            return document;
        }
    const bool builtIn = IsBuiltInTemplatePath(path);
    try {
        if (FileExistsW(path)) {
            owned = std::make_unique<model::TDoc>(true);
            files::DocOpeningOptions options;
            options.source = files::OpenSource::File;
            // 7 lies just past the last format code and asks for detection, as in
            // OpenFilterIndexToHint.
            options.format = 7;
            options.fileName = path;
            options.complete = true;
            flags |= DispatcherFlag::NoCopyQuestion;
            const bool read = files::OpenDocument(*owned, options);
            flags &= static_cast<std::uint16_t>(~DispatcherFlag::NoCopyQuestion);
            // Drops a partly read document so that the fallback below starts with a fresh one.
            if (!read)
                owned.reset();
        } else if (!builtIn) {
            // A missing built-in gives no message, because its resource can replace it.
            DispatcherMessage(FormatPathMessage(u"Cannot open file \"%s\".", path), 1, 4);
        }
        if (!owned) {
            owned = std::make_unique<model::TDoc>(true);
            // LoadBuiltInTemplate knows only the built-in names, so any other path is switched to
            // the first built-in, and the document then carries that path.
            if (!builtIn)
                path = GetTemplatesFolder() + kBuiltIn[0].fileName;
            LoadBuiltInTemplate(path, *owned);
        }
    } catch (...) {
        // The exception may come from inside the file opening, where both flags are set, so both
        // are cleared.
        flags &= static_cast<std::uint16_t>(~(DispatcherFlag::LoadingTemplate | DispatcherFlag::NoCopyQuestion));
        throw;
    }
    flags &= static_cast<std::uint16_t>(~DispatcherFlag::LoadingTemplate);
    return owned.get();
}

std::vector<std::u16string> TDocDispatcher::ListTemplates() const {
    std::vector<std::u16string> list;
    const std::u16string folder = GetTemplatesFolder();
    if (FolderExists(folder))
        for (const char16_t* mask : kTemplateMasks)
            CollectFilesRecursive(folder, mask, list, false);
    // Built-ins are offered even without a file on disk, since LoadTemplate can still supply them.
    // The comparison keeps those already found from appearing twice.
    for (const BuiltInTemplate& entry : kBuiltIn) {
        const std::u16string path = folder + entry.fileName;
        if (std::none_of(list.begin(), list.end(), [&](const std::u16string& item) { return platform::EqualAsciiNoCase(item, path); }))
            list.push_back(path);
    }
    return list;
}

std::vector<std::u16string> TDocDispatcher::ListTemplatesAndOpenDocuments() const {
    std::vector<std::u16string> list = ListTemplates();
    // Sorted before the open documents are added, so these follow the templates in their own
    // order.
    std::sort(list.begin(), list.end());
    for (model::TDoc* document : Documents())
        if (std::find(list.begin(), list.end(), document->fileName) == list.end())
            list.push_back(document->fileName);
    return list;
}

// The name is relative to the templates folder both on entry and on success. The dialog returns
// until the choice lies inside that folder or the user cancels.
bool TDocDispatcher::ChooseDocumentTemplate(std::u16string& name) {
    if (!EnsureTemplatesFolder()) {
        DispatcherMessage(FormatPathMessage(u"Cannot create folder \"%s\".", GetTemplatesFolder()), 1, 4);
        return false;
    }
    const std::u16string folder = GetTemplatesFolder();
    for (;;) {
        std::u16string path = folder;
        if (!name.empty()) {
            path = folder + name;
            // A remembered template that no longer exists is forgotten, and the dialog starts at
            // the folder itself. The name stays cleared even if the user then cancels.
            if (!FileExistsW(path)) {
                path = folder;
                name.clear();
            }
        }
        if (!Host().ChooseTemplateFile(path))
            return false;
        if (IsInTemplatesFolder(path)) {
            name = RelativeTemplateName(path);
            return true;
        }
        DispatcherMessage(FormatPathMessage(u"Document templates should be stored under this folder (or any of its "
                                            u"subfolders):\r\r%s",
                                            folder),
                          2, 4);
    }
}

bool TDocDispatcher::ChangeDefaultTemplate(const std::u16string& message,
                                           const std::function<void(model::TDoc&)>& change) {
    const std::u16string templatePath = GetFormatTemplatePath(Options().DefDocFmt);
    std::u16string text = message + u"\r\rThis change will affect all new documents created from the \"%s\" template.";
    text = FormatPathMessage(text, ExtractFileNameW(templatePath));
    // Only answer 6 goes on; any other leaves before a template is loaded or changed.
    if (DispatcherMessage(text, 3, 1 | 2) != 6)
        return false;
    std::unique_ptr<model::TDoc> owned;
    model::TDoc* document = LoadTemplate(templatePath, owned);
    change(*document);
    // A template loaded just for this is saved at once, or the change would be lost with it;
    // files::Save reports success as 0. One that was already open is changed in place and left for
    // its window to save.
    if (owned)
        return files::Save(*owned) == 0;
    return true;
}
