// The document-project commands and the commands of the document bar's context menu: selection,
// zip and mail of the selected documents, combining them into a new one, their summed
// statistics, closing them and saving them as a project file.
#include <algorithm>
#include <filesystem>

#include "commands/CommandPorts.h"
#include "commands/FormatCommands.h"
#include "commands/FileToolsCommands.h"
#include "commands/FileToolsInternal.h"
#include "editing/Paste.h"
#include "files/DocSave.h"
#include "files/FileFlow.h"
#include "framework/FileUtils.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "layout/Statistics.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "model/DocumentServices.h"
#include "platform/Files.h"

namespace commands {

namespace {

using model::TDoc;

// Codes 0 to 6 have a counter in the statistics. The same constant sizes the array, guards its
// index and ends the loop over it, so the three stay in step when a format is added.
constexpr int kFormatNames = 7;

// The error_code overload reports failure instead of throwing, so a file that is missing or cannot
// be read counts as 0 bytes.
std::int64_t FileSizeOf(const std::u16string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::path(WideToUtf8(path)), error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

// A new document or one restored from a safe copy counts 0.
std::int64_t StatisticsFileSize(TDoc& document) {
    if (document.Switch(model::DocSwitch::NeverSaved) || document.Switch(model::DocSwitch::OpenedAsCopy))
        return 0;
    // This document's size comes from the bank file the services name, not from its own fileName.
    if (document.Switch(model::DocSwitch::VodediDaru))
        return FileSizeOf(model::GetDocumentServices().BankFilePath());
    return FileSizeOf(document.fileName);
}

// The statistics count the selection when there is one; here the whole document is counted, so
// the selection steps aside while they are made.
void WholeDocumentStatistics(TDoc& document, model::DocStatistics& out) {
    // The copy has to be taken before the selection is collapsed and released after it has been
    // assigned back. A return added between these steps would have to do both as well, or the
    // user's selection is lost and the copy leaks.
    model::TCompoundFragment* kept = model::CloneFragment(*document.selection);
    // Start and end are both the cursor position, which makes the range empty.
    document.selection->SetSingleRange(document.cursor.paragraph, document.cursor.offset, document.cursor.paragraph,
                                       document.cursor.offset);
    document.ComputeStatistics(false, out);
    document.selection->Assign(*kept);
    model::ReleaseFragment(kept);
}

// Shows nothing when no document is selected. The first selected document is the one the message
// is shown for, while the text covers them all.
void ShowSelectionStatistics() {
    const std::vector<TDoc*> documents = Shell().DocumentBarSelection();
    if (documents.empty())
        return;
    model::GetDocumentServices().ShowPlainMessage(*documents.front(), SelectedDocumentsStatisticsText(documents),
                                                  u"Selected Documents Statistics", layout::kStatisticsSound);
}

// With untitledOnly just the documents that were never saved are written; otherwise modified ones
// are too. The first save that does not end in Ok stops the loop: if the second of three is
// cancelled, the first stays saved, the third is not tried and the caller gets false.
bool SaveDocumentsNeedingIt(const std::vector<TDoc*>& documents, bool untitledOnly) {
    for (TDoc* document : documents) {
        if (document->Switch(model::DocSwitch::VodediDaru))
            continue;
        const bool needs = untitledOnly ? document->Switch(model::DocSwitch::NeverSaved) : document->IsModifiedOrUntitled();
        if (needs && files::Save(*document) != files::SaveResult::Ok)
            return false;
    }
    return true;
}

// A project stores paths, not contents, so documents without a file are saved first to get one,
// while a titled document with unsaved changes is left as it is. Cancelling either the file choice
// or one of the saves ends the command before the project file is written.
void SaveSelectionAsProject(TDoc* active) {
    std::u16string path = u"New project.qlpj";
    if (!Shell().ChooseProjectFile(path))
        return;
    const std::vector<TDoc*> documents = Shell().DocumentBarSelection();
    if (!SaveDocumentsNeedingIt(documents, true))
        return;
    std::vector<std::u16string> paths;
    // Stays -1 when the active document is not among those written; ProjectFileText then marks no
    // line.
    int activeIndex = -1;
    for (TDoc* document : documents) {
        if (document->Switch(model::DocSwitch::VodediDaru) || !FileExistsW(document->fileName))
            continue;
        // The index is the position in paths, not in the selection, and must be read before the
        // push. With the selection bank, A, B and B active, the bank is skipped, A gets 0 and the
        // index becomes 1.
        if (document == active)
            activeIndex = static_cast<int>(paths.size());
        paths.push_back(Shell().StoredPathForm(document->fileName));
    }
    WriteProjectFile(path, ProjectFileText(paths, activeIndex));
}

void OpenProject() {
    std::u16string path;
    if (Shell().ChooseProjectToOpen(path))
        Shell().OpenPath(path);
}

// The project takes the new path (one differing only in case is the same file) and is saved.
void SaveProjectAs(TCommandManager& manager) {
    std::u16string path = Shell().ProjectPath();
    if (!Shell().ChooseProjectFile(path) || CompareLocaleIgnoreCaseW(path.c_str(), Shell().ProjectPath().c_str()) == 0)
        return;
    // Command 1313 is given no path, so the new one must be in place before it runs.
    Shell().SetProject(path);
    manager.ExecuteCommand(1313);
}

void NewProject(TCommandManager& manager) {
    std::u16string path = u"New project.qlpj";
    if (!Shell().ChooseProjectFile(path))
        return;
    // Command 1315 runs CloseProject, where the user can still cancel or a save can fail. Its
    // outcome is not handed back here, so ProjectOpen is asked: a project still open keeps its
    // place and the new path is dropped.
    manager.ExecuteCommand(1315);
    if (!Shell().ProjectOpen())
        Shell().SetProject(path);
}

// Returns false when the command ends without refresh.
bool CloseProject(bool closeDocuments) {
    const std::u16string text = files::FormatFlowText(
        u"Would you like to save the active document project \"%s\" before closing?", ProjectDisplayName());
    const int answer =
        files::GetFileFlow().Message(files::FlowMessage::Question, text, files::FlowButtons::YesNoCancel, false);
    // Whatever is neither Yes nor No counts as cancel, and nothing has been changed by then.
    if (answer != files::FlowAnswer::Yes && answer != files::FlowAnswer::No)
        return false;
    // The documents are saved before the project, and a failure there skips the project's save.
    // Either failure leaves the project and its documents open.
    if (answer == files::FlowAnswer::Yes && !(SaveAllDocuments() && Shell().SaveProject()))
        return false;
    Shell().SetProject({});
    if (closeDocuments) {
        // The loop runs over its own copy of the list, because closing a document changes the set
        // of open ones. They are closed from last to first.
        const std::vector<TDoc*> open = Shell().OpenDocuments();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (!(*it)->Switch(model::DocSwitch::VodediDaru))
                Shell().CloseDocument(**it, 1);
    }
    return true;
}

}  // namespace

// Adds up the figures of each document, counted whole by WholeDocumentStatistics, and lays them
// out as lines separated by carriage returns. Sizes are summed in 64 bits and cut down only for
// display.
std::u16string SelectedDocumentsStatisticsText(const std::vector<TDoc*>& documents) {
    model::DocStatistics sum;
    std::int64_t size = 0;
    int perFormat[kFormatNames] = {};
    for (TDoc* document : documents) {
        model::DocStatistics s;
        WholeDocumentStatistics(*document, s);
        // Pages are counted only for documents in view mode 0. When the sum stays 0, the "Pages"
        // line is left out below instead of showing a zero.
        if (document->viewMode == 0)
            sum.pages += s.pages;
        sum.words += s.words;
        sum.sentences += s.sentences;
        sum.charactersWithoutSpaces += s.charactersWithoutSpaces;
        sum.characters += s.characters;
        sum.paragraphs += s.paragraphs;
        sum.lines += s.lines;
        sum.footnotes += s.footnotes;
        sum.endnotes += s.endnotes;
        sum.tables += s.tables;
        sum.pictures += s.pictures;
        // The check keeps an unlisted code from indexing outside the array. Such a document still
        // counts in the other sums but is not named under "Format".
        if (document->documentFormat >= 0 && document->documentFormat < kFormatNames)
            ++perFormat[document->documentFormat];
        size += StatisticsFileSize(*document);
    }
    std::u16string format;
    int kinds = 0;
    for (int code = 0; code < kFormatNames; ++code)
        if (perFormat[code]) {
            // The separator goes before every kind but the first: two documents of one format and
            // one of another give "X (2), Y (1)", in order of format code.
            format += (kinds++ ? u", " : u"") + layout::DocumentFormatName(code) + u" (" + DecimalText(perFormat[code]) + u")";
        }
    // With a single kind the count says nothing new, so "X (3)" becomes "X". Searching from the
    // end keeps a bracket that is part of the format's name.
    if (kinds == 1)
        format = format.substr(0, format.rfind(u" ("));
    using layout::SpacedNumber;
    std::u16string text;
    if (sum.pages > 0)
        text = u"Pages: " + SpacedNumber(sum.pages) + u"\r";
    // SpacedNumber is given a 32-bit number, so the size is clamped before the cast: a total of
    // 3,000,000,000 bytes shows as 2,147,483,647 rather than wrapping to a negative value.
    text += u"Words: " + SpacedNumber(sum.words) + u"\rSentences: " + SpacedNumber(sum.sentences) +
            u"\rChar. (without spaces): " + SpacedNumber(sum.charactersWithoutSpaces) +
            u"\rChar. (with spaces): " + SpacedNumber(sum.characters) + u"\rParagraphs: " +
            SpacedNumber(sum.paragraphs) + u"\rLines: " + SpacedNumber(sum.lines) + u"\rFootnotes: " +
            DecimalText(sum.footnotes) + u"\rEndnotes: " + DecimalText(sum.endnotes) + u"\rTables: " + DecimalText(sum.tables) +
            u"\rPictures: " + DecimalText(sum.pictures) + u"\r\r\rFile size: " +
            SpacedNumber(static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 0, INT32_MAX))) + u" bytes\rFormat: " +
            format;
    return text;
}

namespace {

// Collects the fields in paragraph order. A tag's value is read as a field handle only when the
// tag starts an object, and the result may be null. The pointers are not owned here; the caller
// changes the fields through them.
std::vector<model::TField*> HyperlinkFields(TDoc& document) {
    std::vector<model::TField*> fields;
    for (int p = 0; p < document.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            model::TField* field = type == model::TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr;
            if (field && field->kind == model::FieldKind::Field && field->fieldCode == model::FieldCode::Hyperlink)
                fields.push_back(field);
            return true;
        });
    return fields;
}

}  // namespace

// Turns a link from one source to a bookmark in another into a link within the combined document.
// Both the link's address and each source's file name are expanded to full paths before they are
// compared; links that match no source keep their instruction.
void RewriteCombinedLinks(TDoc& combined, const std::vector<TDoc*>& sources) {
    if (sources.empty())
        return;
    const std::u16string folder = ExtractFilePathW(sources.front()->fileName);
    for (model::TField* field : HyperlinkFields(combined)) {
        std::u16string address, bookmark, tip;
        model::ParseHyperlinkArgs(field->instruction, address, bookmark, &tip);
        // Without an address the link already points inside its document; without a bookmark there
        // is no place in the combined text to lead to.
        if (address.empty() || bookmark.empty())
            continue;
        if (CompareTextIgnoreCaseN(WideToUtf8(address).c_str(), "file://", 7) == 0)
            address.erase(0, 7);
        const std::u16string target = ExpandFileNameW(address.front() == u'/' ? address : folder + address);
        for (TDoc* source : sources)
            if (ExpandFileNameW(source->fileName) == target) {
                // The empty address makes the link internal; the bookmark and the tip are carried
                // over.
                field->instruction = model::BuildFieldHyperlink(u"", bookmark, tip);
                break;
            }
    }
}

// 1425: a new document holds the selected documents' main text and notes, one after the other
// in the selection's order; links between them lead to the bookmarks inside it. It starts with
// no undo steps.
void CombineSelectedDocuments(TCommandManager& manager) {
    // The selection is read before the new document exists, so that opening it cannot alter the
    // list.
    const std::vector<TDoc*> sources = Shell().DocumentBarSelection();
    // The writer is checked first, so no empty document is left behind when there is none to
    // produce the RTF.
    editing::PasteTransfer* writer = editing::CurrentPasteTransfer();
    if (!writer || !Shell().NewDocument(-1))
        return;
    TDoc* combined = manager.GetCommandTargetDoc();
    // The command target should now be the new document. If it is one of the sources, going on
    // would paste into a user's own document, so the command stops.
    if (!combined || std::find(sources.begin(), sources.end(), combined) != sources.end())
        return;
    for (TDoc* source : sources) {
        // Either story may end last, so the larger paragraph number closes the range and the notes
        // come along with the main text.
        const int last = std::max(source->GetStoryEnd(model::Story::Endnotes), source->GetStoryEnd(model::Story::Main));
        const model::DocRange whole{{0, 0, 0, 0}, {last, source->ParLength(last), 0, 0}};
        std::string rtf = writer->RangeAsRtf(*source, whole);
        if (rtf.empty())
            continue;
        // Built anew for each source, since the RTF is moved into it. Nothing here moves the
        // cursor between rounds, so the order of the texts rests on each paste leaving it behind
        // what it inserted.
        editing::PasteArguments paste;
        paste.data.source = editing::PasteSource::DroppedData;
        paste.data.options = editing::PasteOption::NoSmartSpacing;
        paste.data.command = editing::PasteCommand::Paste;
        paste.data.droppedData = std::move(rtf);
        combined->PerformOperation(editing::EditAction::Paste, &paste);
    }
    // Links are rewritten once all sources are in, and the undo steps are cleared last so that the
    // pastes leave none.
    RewriteCombinedLinks(*combined, sources);
    combined->ClearUndo();
}

// One path per line, the active one marked with a leading star: paths A and B with activeIndex 1
// give "A", a line break and "*B". There is no break after the last line, and the result starts
// with a UTF-8 byte order mark.
std::string ProjectFileText(const std::vector<std::u16string>& storedPaths, int activeIndex) {
    std::u16string text;
    for (std::size_t i = 0; i < storedPaths.size(); ++i) {
        if (i)
            text += u"\r\n";
        if (static_cast<int>(i) == activeIndex)
            text += u"*";
        text += storedPaths[i];
    }
    return AddUtf8Bom(WideToUtf8(text));
}

// Writes to a temporary file and moves it over the target only when complete, so a failed attempt
// leaves an existing project file as it was. Each retry claims a new temporary file; any answer
// but Retry returns false, with the user already told.
bool WriteProjectFile(const std::u16string& path, const std::string& text) {
    files::FileFlow& flow = files::GetFileFlow();
    for (;;) {
        // The file is made in the target's own folder because the move is not allowed to fall back
        // to copying, which a different volume would need.
        const std::u16string temporary = files::ClaimPrivateFile(ExtractFilePathW(path), u".tmp");
        bool written = false;
        if (!temporary.empty()) {
            HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                DWORD count = 0;
                // A short write counts as failure, hence the comparison of count with the size.
                // Empty text skips the write but is still flushed.
                written = (text.empty() || (WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &count, nullptr) &&
                                            count == text.size())) &&
                          FlushFileBuffers(file);
                // CloseHandle stands first so that it runs even after a failed write. The file is
                // opened without sharing, so it must be closed before it can be moved or deleted.
                written = CloseHandle(file) && written;
            }
            written = written && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
            if (!written)
                DeleteFileW(temporary.c_str());
        }
        if (written)
            return true;
        if (flow.Message(files::FlowMessage::Error, files::FormatFlowText(u"Error writing file \"%s\".", path),
                         files::FlowButtons::RetryCancel, false) != files::FlowAnswer::Retry)
            return false;
    }
}

// "Add to Favorites": with a project open the user chooses the project or the document; the
// link goes into the sub-folder the user picks (asked only when there are sub-folders). Returns
// false when the command ends without refresh.
static bool AddLinkToFavourites(TCommandManager& manager) {
    // May be null. That matters only when the document itself is to be added; a project can be
    // added without one.
    TDoc* document = manager.GetCommandTargetDoc();
    std::u16string path;
    if (Shell().ProjectOpen()) {
        const int answer = files::GetFileFlow().Message(
            files::FlowMessage::Question,
            files::FormatFlowText(u"Would you like to add the active document project \"%s\" to your Quillora "
                                  u"Favorites?\r\rIf you click \"No\", only the active document (\"%s\") will be "
                                  u"added to your Quillora Favorites.",
                                  ProjectDisplayName(), document ? document->fileName : std::u16string()),
            files::FlowButtons::YesNoCancel, false);
        // Yes fills path with the project. No leaves it empty, which sends control on to the
        // document's branch below, just as when no project is open.
        if (answer == files::FlowAnswer::Yes)
            path = Shell().ProjectPath();
        else if (answer != files::FlowAnswer::No)
            return false;
    }
    if (path.empty()) {
        if (!document)
            return false;
        // Neither the bank nor a document that never reached the disk has a file to link to.
        const char16_t* refusal = nullptr;
        if (document->Switch(model::DocSwitch::VodediDaru))
            refusal = u"The Vodedi Daru cannot be added to Favorites.";
        else if (document->Switch(model::DocSwitch::NeverSaved) || document->fileName.empty())
            refusal = u"The active document is newly created, and doesn't have a corresponding file on a disk yet. "
                      u"It cannot be added to Favorites.";
        if (refusal) {
            files::GetFileFlow().Message(files::FlowMessage::Information, refusal, files::FlowButtons::Ok, false);
            return false;
        }
        path = document->fileName;
    }
    std::u16string subfolder;
    // Cancelling here still returns true, so the caller refreshes, unlike the refusals above.
    if (!Shell().ChooseFavouritesSubfolder(subfolder))
        return true;
    // The value lives in this function's frame and is passed by address, so the command has to be
    // finished with it when the call returns.
    FavouriteValue value{path, subfolder};
    manager.ExecuteCommandWithParam(200600, &value);
    return true;
}

// Returns false only for an id it does not handle, and then without asking for a refresh. A
// handled command returns true even if the user cancelled it; the local refresh flag, cleared by
// some outcomes of 1260, 1315 and 1316, decides whether the windows are refreshed.
bool RunDocumentBarCommand(const ExecutionFrame& frame) {
    TCommandManager& manager = *frame.manager;
    bool refresh = true;
    switch (frame.id) {
    case 1270: Shell().OrganizeFavouritesDialog(); break;
    case 1260: refresh = AddLinkToFavourites(manager); break;
    case 1311: NewProject(manager); break;
    case 1312: OpenProject(); break;
    case 1314: SaveProjectAs(manager); break;
    case 1400:
        if (TDoc* document = manager.GetCommandTargetDoc())
            Shell().ResetWritingData(document);
        break;
    case 1401: Shell().ResetWritingData(nullptr); break;
    case 1423:
        PlayEvent(2120);
        Shell().MailDocuments(Shell().DocumentBarSelection());
        break;
    case 1313:
        // The project is saved only if no document's save failed or was cancelled.
        if (SaveDocumentsNeedingIt(Shell().OpenDocuments(), false))
            Shell().SaveProject();
        break;
    // Both close the project; 1315 closes the documents with it, 1316 leaves them open.
    case 1315: case 1316: refresh = CloseProject(frame.id == 1315); break;
    case 1420: Shell().SetDocumentBarSelection(Shell().OpenDocuments()); break;
    case 1421: Shell().SetDocumentBarSelection({}); break;
    case 1422: SaveAsZip(Shell().DocumentBarSelection()); break;
    case 1424:
        PlayEvent(2120);
        MailZipped(Shell().DocumentBarSelection());
        break;
    case 1425: CombineSelectedDocuments(manager); break;
    case 1426: ShowSelectionStatistics(); break;
    case 1427:
        // The question about closing the project follows only when CloseDocuments reports success.
        if (CloseDocuments(Shell().DocumentBarSelection(), nullptr))
            AskToCloseProject(manager);
        break;
    case 1428: SaveSelectionAsProject(manager.GetCommandTargetDoc()); break;
    default: return false;
    }
    if (refresh)
        Shell().RequestRefresh();
    return true;
}

}  // namespace commands
