// The dispatcher's side of document projects and of the documents reopened from the last
// session.
#include <algorithm>

#include "docwindow/DocForm.h"
#include "files/DocOpen.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "shell/documents/DocDisp.h"
#include "shell/documents/DocFileKinds.h"
#include "shell/documents/DocProject.h"
#include "shell/folders/FileHelpers.h"
#include "shell/settings/StoredPaths.h"
#include "shell/sound/SoundManager.h"
#include "platform/core/Ascii.h"

namespace {

}  // namespace

// Ties the dispatcher's open documents to one current project and to the list kept between
// sessions. Opening a project reads and checks its file first, asks the open documents whether
// they may close, saves and drops the old project, closes the documents and then opens the entries
// through OpenPath. SessionValue encodes what is open as text, and ReopenSessionDocuments decodes
// text of the same separated form. The OpeningProject and ReopeningSession bits in flags are up
// only while paths are being opened and come down on exceptions too.
void TDocDispatcher::SetProject(std::unique_ptr<TDocProject> project) {
    project_ = std::move(project);
    Host().RefreshTitle();
    Host().InvalidateUI();
}

bool TDocDispatcher::IsListedDocument(model::TDoc& document) const {
    if (document.Switch(model::DocSwitch::NeverSaved) || document.Switch(model::DocSwitch::VodediDaru))
        return false;
    // A document restored from a safe copy counts only while a file exists under its own name,
    // since otherwise the stored path would lead to nothing.
    return !(files::FileStateOf(document).restoredFromSafeCopy && !FileExistsW(document.fileName));
}

std::vector<model::TDoc*> TDocDispatcher::ListedDocuments() const {
    std::vector<model::TDoc*> listed;
    for (model::TDoc* document : documents_)
        if (IsListedDocument(*document))
            listed.push_back(document);
    return listed;
}

std::u16string TDocDispatcher::SessionValue() const {
    const std::vector<model::TDoc*> listed = ListedDocuments();
    // With a project and at least one open document the project's path stands for all of them.
    // Otherwise each path is preceded by a semicolon, so two documents give ";a;b" and none gives
    // an empty value.
    if (project_ && !documents_.empty())
        return project_->path;
    std::u16string value;
    for (model::TDoc* document : listed)
        value += u";" + EncodeStoredPath(document->fileName);
    return value;
}

bool TDocDispatcher::OpenProject(const std::u16string& path) {
    if (flags & DispatcherFlag::OpeningProject)
        return false;
    const bool startingUp = (flags & DispatcherFlag::StartingUp) != 0;
    // At startup a project opens only into an empty dispatcher; documents or a project already
    // there win.
    if (startingUp && (project_ || !documents_.empty()))
        return false;
    if (project_ && platform::EqualAsciiNoCase(project_->path, path))
        return false;

    // The file is read and checked before anything is closed, so an unreadable or foreign file
    // leaves the present documents and project as they were.
    auto project = std::make_unique<TDocProject>();
    std::string bytes;
    if (!project->ReadFile(path, bytes) || !IsProjectText(bytes))
        return false;

    // The questions come before the first close: one refusal stops the whole switch with the
    // documents still open.
    for (model::TDoc* document : documents_)
        if (!document->Switch(model::DocSwitch::VodediDaru) && !Host().QueryClose(*document))
            return false;
    // The old project is saved while its documents are still in documents_, because
    // ListedDocuments and ActiveDocument supply what it stores.
    if (project_) {
        if (!project_->Save(project_->path, ListedDocuments(), ActiveDocument()))
            return false;
        SetProject(nullptr);
    }
    // Runs from the end and checks the index again, because closing a document can shorten
    // documents_ during the loop.
    for (std::size_t i = documents_.size(); i-- > 0;)
        if (i < documents_.size() && !documents_[i]->Switch(model::DocSwitch::VodediDaru))
            CloseDocument(documents_[i], true);
    project_ = std::move(project);

    std::vector<std::u16string> lines = ProjectLines(bytes);
    if (lines.size() > static_cast<std::size_t>(kProjectLineLimit))
        lines.resize(kProjectLineLimit);
    struct Entry {
        std::u16string path, moved;
        bool marked;
    };
    std::vector<Entry> entries;
    const std::u16string projectFolder = ExtractFilePathW(path);
    for (std::u16string line : lines) {
        // A leading star marks the document to activate and is not part of the path. A marked line
        // with no path is kept, and it leaves toActivate empty.
        const bool marked = !line.empty() && line[0] == u'*';
        if (marked)
            line.erase(0, 1);
        std::u16string entry = DecodeStoredPath(line);
        if (entry.empty()) {
            if (marked)
                entries.push_back({{}, {}, true});
            continue;
        }
        // Projects written elsewhere may carry backslashes; a bare name lies beside the project.
        std::replace(entry.begin(), entry.end(), u'\\', u'/');
        if (entry.find(u'/') == std::u16string::npos)
            entry = projectFolder + entry;
        entries.push_back({entry, MovedProjectPath(entry, path), marked});
    }

    int missing = 0, movedExisting = 0, counted = 0;
    for (const Entry& entry : entries) {
        if (entry.path.empty())
            continue;
        ++counted;
        if (!FileExistsW(entry.path))
            ++missing;
        if (FileExistsW(entry.moved))
            ++movedExisting;
    }
    // Moved paths are taken for all entries or for none. With three entries, one of them missing,
    // all three must exist at their moved paths; if only two do, the original paths are used.
    const bool moved = missing > 0 && movedExisting == counted;

    std::u16string toActivate;
    {
        flags |= DispatcherFlag::OpeningProject;
        for (const Entry& entry : entries) {
            const std::u16string& chosen = moved ? entry.moved : entry.path;
            if (entry.marked)
                toActivate = chosen;
            if (chosen.empty())
                continue;
            try {
                OpenPath(chosen);
            } catch (...) {
                // Left set, this bit would make the check at the top refuse later projects.
                flags &= static_cast<std::uint16_t>(~DispatcherFlag::OpeningProject);
                throw;
            }
        }
        flags &= static_cast<std::uint16_t>(~DispatcherFlag::OpeningProject);
    }

    bool result = true;
    if (!startingUp) {
        for (model::TDoc* document : documents_)
            if (!toActivate.empty() && platform::EqualAsciiNoCase(document->fileName, toActivate)) {
                Activate(*document, false);
                break;
            }
    } else if (!documents_.empty()) {
        // During startup the choice is only noted here, not activated. If no document opened, the
        // project is dropped and the call reports false.
        documentToActivate = toActivate;
    } else {
        project_.reset();
        result = false;
    }
    Host().RefreshTitle();
    Host().InvalidateUI();
    return result;
}

void TDocDispatcher::ReopenSessionDocuments() {
    // Going from one reopened window to the next is not heard.
    MutedSounds quiet;
    flags |= DispatcherFlag::ReopeningSession;
    try {
        std::u16string value = docsToReload;
        std::replace(value.begin(), value.end(), u';', u'\n');
        std::size_t start = 0;
        // The bound includes value.size() so that the last piece ends the loop normally. Empty
        // pieces are skipped, so a leading semicolon opens nothing.
        while (start <= value.size()) {
            std::size_t end = value.find(u'\n', start);
            if (end == std::u16string::npos)
                end = value.size();
            const std::u16string line = value.substr(start, end - start);
            if (!line.empty())
                OpenPath(NormalizePath(DecodeStoredPath(line)));
            start = end + 1;
        }
    } catch (...) {
        flags &= static_cast<std::uint16_t>(~DispatcherFlag::ReopeningSession);
        throw;
    }
    flags &= static_cast<std::uint16_t>(~DispatcherFlag::ReopeningSession);
    if (!reloadToActivate.empty()) {
        if (model::TDoc* document = FindDocument(reloadToActivate, true))
            Activate(*document, true);
        else
            reloadToActivate.clear();
    }
    Host().ClearStatusMessage();
}
