/*
 * Writes the selected part of a document to a file of its own, either where the user chooses
 * (SaveSelectionAs) or as a clip in the clip library (AddToClipLibrary). A lone inline picture
 * goes to the library through ExportPicture; other selections go through WriteSelectionToFile,
 * which writes straight from the document or from a scratch copy. The dialog loops repeat until a
 * target is accepted or the user gives up. Password, properties, text encoding and line ends
 * belong to the document and are changed for the time of the save, so the functions keep copies
 * and put them back; the last formats and folders are remembered in static variables.
 */
#include "files/SaveSelection.h"

#include <memory>
#include <vector>

#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/FileFlow.h"
#include "files/PlainText.h"
#include "files/SavePictures.h"
#include "files/WriterBuffer.h"
#include "framework/FileUtils.h"
#include "framework/base/Consts.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/DocGraphic.h"
#include "model/ObjectHandles.h"
#include "model/Selection.h"
#include "model/Shapes.h"
#include "model/TextExtraction.h"
#include "platform/Files.h"
#include "platform/core/Ascii.h"

namespace files {

namespace {

constexpr int kSavedSound = 2060;

// Used by SaveSelectionAs and its two accessors; the clip commands keep their own format in
// ClipMemory.
int lastSelectionFormat = DocFormat::Rtf;

// The text of the selection's first range, without trailing "!", "." and "?".
std::u16string TitleFromSelection(model::TDoc& document) {
    if (!document.selection || document.selection->Count() == 0)
        return {};
    const model::DocRange& range = document.selection->GetRange(0);
    std::u16string title;
    // The paragraph numbers are cut to those that exist, so a range reaching past the end of the
    // document is still readable.
    const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
    for (int p = std::max(range.start.paragraph, 0); p <= last; ++p) {
        const std::u16string& wide = document.Paragraph(p)->WideText();
        // The start offset counts only in the first paragraph and the end offset only in the last;
        // paragraphs between them are taken whole. Clamping the end to no less than from gives an
        // empty piece for a reversed range.
        const int from = p == range.start.paragraph ? std::clamp(range.start.offset, 0, static_cast<int>(wide.size())) : 0;
        const int to = p == range.end.paragraph ? std::clamp(range.end.offset, from, static_cast<int>(wide.size()))
                                                : static_cast<int>(wide.size());
        for (int i = from; i < to; ++i) {
            const char16_t c = wide[static_cast<std::size_t>(i)];
            // Control codes become spaces, which also keeps the words of neighbouring paragraphs
            // apart.
            title += c < 32 ? u' ' : c;
        }
    }
    // Spaces are stripped together with the marks, so mixed endings go too: "Done! ?." becomes
    // "Done".
    while (!title.empty() && (title.back() == u'!' || title.back() == u'.' || title.back() == u'?' ||
                              title.back() == u' '))
        title.pop_back();
    return title;
}

// The range of a scratch document's main story without its final paragraph end.
model::DocRange ScratchRange(model::TDoc& scratch) {
    // Finds the last paragraph with content and stops before its end character. With paragraph
    // lengths 6 and 1 the second holds just its end, so the range runs from {0, 0} to {0, 5}.
    const int first = scratch.GetStoryStart(model::Story::Main);
    int last = std::max(scratch.GetStoryEnd(model::Story::Main), first);
    model::DocRange range{};
    range.start = {first, 0};
    if (scratch.ParLength(last) <= 1 && last > first)
        --last;
    range.end = {last, std::max(scratch.ParLength(last) - 1, 0)};
    return range;
}

constexpr std::size_t kClipNameLimit = 50;

}  // namespace

// Replaces unusable characters by spaces and then trims spaces at both ends. A name with nothing
// left comes back empty, which makes the clip command fall back to a numbered name.
std::u16string MakeValidFileName(const std::u16string& name) {
    std::u16string out = name;
    // The table is consulted only for codes below 128, which keeps the index in range; characters
    // from 128 up are kept.
    for (char16_t& c : out)
        if (c < 32 || (c < 128 && InvalidFileNameChars[c]))
            c = u' ';
    const std::size_t first = out.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return {};
    const std::size_t last = out.find_last_not_of(u' ');
    return out.substr(first, last - first + 1);
}

// Takes the name from the paragraph where the selection starts, up to its end or the end of the
// cell, even if the selection goes on. An empty result means that no name could be made.
std::u16string ProposeClipName(model::TDoc& document) {
    if (!document.selection || document.selection->Count() == 0)
        return {};
    const model::DocRange& range = document.selection->GetRange(0);
    if (range.start.paragraph < 0 || range.start.paragraph >= document.ParagraphCount())
        return {};
    model::TPar& par = *document.Paragraph(range.start.paragraph);
    const std::u16string& wide = par.WideText();
    const std::uint8_t* bytes = par.PlainText().Data();
    // The same index is used for the character codes and the wide text below, so the shorter of
    // the two lengths is the limit.
    const int length = std::min(static_cast<int>(wide.size()), par.Length());
    int end = length;
    if (range.end.paragraph == range.start.paragraph)
        end = std::min(end, range.end.offset);
    const int start = std::clamp(range.start.offset, 0, length);
    // The paragraph or the cell ends the name.
    for (int i = start; i < end; ++i) {
        const std::uint8_t b = bytes[i];
        if (b == model::CharCode::ParagraphEnd || b == model::CharCode::SectionBreak || b == model::CharCode::CellEnd ||
            b == model::CharCode::RowEnd) {
            end = i;
            break;
        }
    }
    // Separators at the end are dropped before the cut to 50 units, so they do not use up the
    // limit.
    while (end > start && model::IsSeparatorChar(bytes[end - 1]))
        --end;
    std::u16string name = wide.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(std::max(end - start, 0)));
    if (name.size() > kClipNameLimit)
        name.resize(kClipNameLimit);
    // The cut can fall inside a surrogate pair. If a pair takes units 50 and 51, its first half
    // would be left as the last unit; it is removed and the name has 49.
    if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF)
        name.pop_back();  // half a character
    return MakeValidFileName(name);
}

namespace {

// What the clip command remembers between runs.
struct ClipMemory {
    std::u16string lastPath;
    std::u16string lastSubFolder;  // below the library folder, with a final "/" (or empty)
    std::u16string lastPicturePath;
    std::u16string lastPictureSubFolder = u"Images/";
    int pictureType = 5;
    int format = -1;               // the dialog's last format; -1: the default save format
};

// Kept apart from the state of the Save Picture commands, so adding clips does not change the
// folder or names proposed there.
ClipMemory& clipMemory() {
    static ClipMemory memory;
    return memory;
}

// Whether the path lies inside the folder (ending in "/"), without regard to case.
bool IsInsideFolder(const std::u16string& path, const std::u16string& folder) {
    // The test below compares text only, so a path that climbs out again, such as library +
    // "a/../../x", would pass it; paths with such parts are refused. The folder's final "/" keeps
    // a neighbour like "Clips2/" from matching "Clips/".
    if (folder.empty() || path.size() <= folder.size() || path.find(u"/../") != std::u16string::npos ||
        path.find(u"/./") != std::u16string::npos)
        return false;
    // Case is ignored for ASCII letters only; other characters must match exactly.
    for (std::size_t i = 0; i < folder.size(); ++i)
        if (platform::LowerAscii(path[i]) != platform::LowerAscii(folder[i]))
            return false;
    return true;
}

// CreateDirectoryW makes just the last folder of a path, so parents have to be created first.
void EnsureFolder(const std::u16string& path) {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        CreateDirectoryW(path.c_str(), nullptr);
}

// The library itself first: a new user has none until the first clip.
void EnsureLibraryFolders(const std::u16string& library) {
    // The library path carries a final "/", which is dropped here. Callers have to rule out an
    // empty path beforehand.
    EnsureFolder(library.substr(0, library.size() - 1));
    EnsureFolder(library + u"Images");
    EnsureFolder(library + u"Tables");
}

}  // namespace

// Each turn of the loop proposes a name, shows the dialog and tests the answer; a refused answer
// starts another turn. The ways out of the loop all lead through the end of the function, where
// the password is restored.
int AddSelectionToClipLibrary(model::TDoc& document) {
    FileFlow& flow = GetFileFlow();
    DocFileState& state = FileStateOf(document);
    const std::u16string library = flow.ClipLibraryFolder();
    if (library.empty())
        return SaveResult::Failed;
    EnsureLibraryFolders(library);
    ClipMemory& memory = clipMemory();
    // A remembered subfolder may have been deleted since; the library folder itself is then
    // proposed.
    if (!memory.lastSubFolder.empty() &&
        GetFileAttributesW((library + memory.lastSubFolder).c_str()) == INVALID_FILE_ATTRIBUTES)
        memory.lastSubFolder.clear();
    const std::string password = state.scrambledPassword;
    int result = SaveResult::Cancelled;
    int format = memory.format >= 0 ? memory.format : flow.DefaultSaveFormat();
    // Table cells are offered in the "Tables" folder, where the Quick Tables are; the folder
    // remembered for other clips stays as it was.
    const bool cells = document.selection && document.IsCellSelection(*document.selection);
    std::u16string folder = library + (cells ? std::u16string(u"Tables/") : memory.lastSubFolder);
    SaveDialogRequest request;
    request.title = u"Add To Clip Library";
    for (;;) {
        // Worked out anew in each turn, because a refusal can change the format or the folder, and
        // a numbered name depends on both.
        const std::u16string extension = FormatExtension(format);
        const std::u16string proposed = ProposeClipName(document);
        request.fileName = proposed.empty() ? MakeFreeClipName(folder, u"Clip %d", extension)
                                            : folder + proposed + extension;
        request.filterIndex = FormatToSaveFilterIndex(format);
        if (!flow.SaveAsDialog(document, request))
            break;
        format = SaveFilterIndexToFormat(request.filterIndex);
        const std::u16string& path = request.fileName;
        if (!IsInsideFolder(path, library)) {
            flow.Message(FlowMessage::Information,
                         FormatFlowText(u"Clips must be saved to the \"%s\" folder, or any of its subfolders.", library),
                         FlowButtons::Ok, false);
            continue;
        }
        // The document being saved from may itself be the target; only another open one is
        // refused.
        model::TDoc* other = flow.FindOpenDocument(path);
        if (other && other != &document) {
            WarnOverwritingOpenDocument(path);
            continue;
        }
        const model::DocRange* range =
            document.selection && document.selection->Count() > 0 ? &document.selection->GetRange(0) : nullptr;
        // A true result sends the user back to the dialog, now with the default format and the
        // folder just chosen.
        if (CheckSaveFormat(document, range, format, path)) {
            format = flow.DefaultSaveFormat();
            folder = ExtractFilePathW(path);
            state.lossQuestionAnswered = false;
            continue;
        }
        // The password is asked for once path and format are accepted, so refused turns do not
        // ask. Declining it ends the command as cancelled.
        if (format == DocFormat::Encrypted && !flow.AskSavePassword(document))
            break;
        if (WriteSelectionToFile(document, path, format)) {
            flow.PlaySound(kSavedSound);
            memory.lastPath = path;
            // Only the part below the library is kept: "Letters/Hi.rtf" in the library leaves
            // "Letters/". The check with IsInsideFolder above is what makes cutting at the
            // library's length valid.
            if (!cells)
                memory.lastSubFolder = ExtractFilePathW(path).substr(library.size());
            memory.format = format;
            // Saving the clip told the flow that the library changed.
            result = SaveResult::Ok;
        } else {
            result = SaveResult::Failed;
        }
        break;
    }
    state.scrambledPassword = password;
    return result;
}

// Returns the picture when it is the whole selection, otherwise null. The pointer leads into the
// shape, which stays the owner, so it must not be deleted or kept beyond the shape's life.
model::TDocGraphic* SingleInlinePicture(model::TDoc& document) {
    if (!document.selection || !document.IsSingleShapeSelected())
        return nullptr;
    std::vector<std::uint32_t> inlineShapes, floating;
    document.CollectSelectedShapes(&inlineShapes, nullptr, model::SelectedShapeKind::Inline);
    document.CollectSelectedShapes(&floating, nullptr, model::SelectedShapeKind::Floating);
    // Inline and floating shapes are collected separately so that one inline shape beside a
    // floating one is turned away.
    if (inlineShapes.size() != 1 || !floating.empty())
        return nullptr;
    auto* shape = model::LookupModelObjectAs<model::TShape>(inlineShapes[0], model::ModelObjectKind::Shape);
    return shape && shape->Picture().Kind() != model::GraphicKind::None ? &shape->Picture() : nullptr;
}

// Chooses the route: a lone inline picture is saved as a picture file, everything else as a
// document clip.
int AddToClipLibrary(model::TDoc& document) {
    FileFlow& flow = GetFileFlow();
    model::TDocGraphic* picture = SingleInlinePicture(document);
    if (!picture)
        return AddSelectionToClipLibrary(document);
    const std::u16string library = flow.ClipLibraryFolder();
    if (library.empty())
        return SaveResult::Failed;
    EnsureLibraryFolders(library);
    ClipMemory& memory = clipMemory();
    // "Images/" is a sound fallback because EnsureLibraryFolders has just seen to that folder.
    if (GetFileAttributesW((library + memory.lastPictureSubFolder).c_str()) == INVALID_FILE_ATTRIBUTES)
        memory.lastPictureSubFolder = u"Images/";
    std::u16string folder = library + memory.lastPictureSubFolder;
    PictureDialogRequest request;
    request.title = u"Add To Clip Library";
    request.type = memory.pictureType;
    for (;;) {
        // The type lives in the request, so after a refusal the new name carries the extension of
        // the type the user last chose, while the folder stays the one first proposed.
        request.fileName = MakeFreeClipName(folder, u"Clip %d", PictureTypeExtension(request.type));
        if (!flow.SavePictureDialog(document, request) || request.type < 0 || request.type > 5)
            return SaveResult::Cancelled;
        if (!IsInsideFolder(request.fileName, library)) {
            flow.Message(FlowMessage::Information,
                         FormatFlowText(u"Clips must be saved to the \"%s\" folder, or any of its subfolders.", library),
                         FlowButtons::Ok, false);
            continue;
        }
        break;
    }
    if (!ExportPicture(*picture, request.fileName, request.type)) {
        flow.Message(FlowMessage::Error, FormatFlowText(u"Cannot create file \"%s\".", request.fileName),
                     FlowButtons::Ok, false);
        return SaveResult::Failed;
    }
    // The memory is updated after a successful export only; ExportPicture has already announced
    // the change to the library.
    memory.lastPicturePath = request.fileName;
    memory.lastPictureSubFolder = ExtractFilePathW(request.fileName).substr(library.size());
    memory.pictureType = request.type;
    return SaveResult::Ok;
}

int LastSelectionFormat() { return lastSelectionFormat; }
void SetLastSelectionFormat(int format) { lastSelectionFormat = format; }

// Writes the selection in the given format, as a copy that leaves the document's own name in
// place. Asking for a path, testing the format and getting a password are the caller's part.
bool WriteSelectionToFile(model::TDoc& document, const std::u16string& path, int format) {
    FileFlow& flow = GetFileFlow();
    if (!document.selection || document.selection->Count() == 0)
        return false;
    // ChooseTextEncoding leaves its answer in the document, so the old values are kept here and
    // the choice lasts for this save only.
    const std::int32_t encoding = document.textEncoding;
    const std::uint8_t lineEnds = document.lineBreaks;
    if (format >= DocFormat::PlainText && !ChooseTextEncoding(document, document.selection))
        return false;

    // Filled after the encoding question, so that the options carry the values just chosen.
    SaveOptions options;
    options.format = format;
    options.flags = SaveFlag::Copy;
    options.selection = true;
    options.textEncoding = document.textEncoding;
    options.lineEnds = document.lineBreaks;
    options.name = path;
    options.silent = flow.SilentMode();
    options.wholeDocument = false;

    // The options hold a single range, so a selection of several pieces is first copied into a
    // document of its own. The same is done if the document has any shapes at all, selected or
    // not, and for table cells saved as DOCX.
    const bool scratchNeeded = !document.IsSelectionOneRange() || document.shapes.Count() > 0 ||
                               (format == DocFormat::Docx && document.IsCellSelection(*document.selection));
    std::unique_ptr<model::TDoc> scratch;
    model::TDoc* writing = &document;
    if (scratchNeeded) {
        scratch.reset(flow.CopySelectionToScratch(document));
        if (!scratch) {
            document.textEncoding = encoding;
            document.lineBreaks = lineEnds;
            return false;
        }
        writing = scratch.get();
        // A copy with shapes is written whole; otherwise the range leaves out the final paragraph
        // end, which the scratch document has but the selection need not.
        if (scratch->shapes.Count() > 0)
            options.wholeDocument = true;
        else
            options.range = ScratchRange(*scratch);
        // The file's password and text codes are the document's.
        FileStateOf(*scratch).scrambledPassword = FileStateOf(document).scrambledPassword;
        scratch->textEncoding = document.textEncoding;
        scratch->lineBreaks = document.lineBreaks;
    } else {
        options.range = document.selection->GetRange(0);
    }

    bool ok = false;
    // If the target cannot be created the write is skipped, but the clean-up below still runs.
    if (ConfirmTargetCreatable(path)) {
        // The writer names the file it writes; the document's own name and file come back.
        const std::u16string name = writing->fileName;
        writing->fileName = path;
        ok = SaveDocument(*writing, options, path) == SaveResult::Ok;
        writing->fileName = name;
    }
    // The copied password is wiped before the scratch document goes away.
    if (scratch)
        FileStateOf(*scratch).scrambledPassword.clear();
    document.textEncoding = encoding;
    document.lineBreaks = lineEnds;
    return ok;
}

// Shares the pattern of the clip command: a loop of dialog and checks, with one common exit that
// restores what was changed. Properties and password are copied by value at the start for that
// purpose.
int SaveSelectionAs(model::TDoc& document) {
    FileFlow& flow = GetFileFlow();
    DocFileState& state = FileStateOf(document);
    const model::DocumentProperties properties = document.properties;
    const std::string password = state.scrambledPassword;
    int result = SaveResult::Cancelled;
    SaveDialogRequest request;
    request.title = u"Save Selection As";
    for (;;) {
        // The proposed name is the document's own with the extension of the last format, rebuilt
        // in each turn because a refused format changes it.
        request.fileName = ChangeFileExtension(flow.LastDocumentFolder() + DisplayFileName(document), lastSelectionFormat);
        request.filterIndex = FormatToSaveFilterIndex(lastSelectionFormat);
        if (!flow.SaveAsDialog(document, request))
            break;
        const int format = SaveFilterIndexToFormat(request.filterIndex);
        model::TDoc* other = flow.FindOpenDocument(request.fileName);
        if (other && other != &document) {
            WarnOverwritingOpenDocument(request.fileName);
            continue;
        }
        const model::DocRange* range =
            document.selection && document.selection->Count() > 0 ? &document.selection->GetRange(0) : nullptr;
        if (CheckSaveFormat(document, range, format, request.fileName)) {
            lastSelectionFormat = flow.DefaultSaveFormat();
            continue;
        }
        if (format == DocFormat::Encrypted && !flow.AskSavePassword(document))
            break;
        // Comes before the title and the writer read the first range.
        if (document.selection)
            document.selection->Normalize();
        const std::u16string title = TitleFromSelection(document);
        // The title is set in the document itself so that the properties step and the writer find
        // it there. Without usable text the document's title stays.
        if (!title.empty())
            document.properties.title = title;
        if (!ConfirmDocumentProperties(document, true))
            break;
        if (WriteSelectionToFile(document, request.fileName, format)) {
            // Remembered only after a successful write, so a failed or cancelled save does not
            // change the next proposal.
            lastSelectionFormat = format;
            flow.PlaySound(kSavedSound);
            result = SaveResult::Ok;
        } else {
            result = SaveResult::Failed;
        }
        break;
    }
    // Reached on success, failure and cancelling alike, so the selection's title and password do
    // not stay in the document.
    document.properties = properties;
    state.scrambledPassword = password;
    flow.UserInterfaceChanged();
    return result;
}

}  // namespace files
