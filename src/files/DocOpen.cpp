#include "files/DocOpen.h"

#include <algorithm>
#include <cstring>

#include "editing/lists/ListNumbering.h"
#include "editing/DeleteText.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldResults.h"
#include "files/DocFormats.h"
#include "files/Encrypt.h"
#include "files/FileFlow.h"
#include "files/FormatDetection.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/Refusals.h"
#include "files/UnpackedZip.h"
#include "files/XML.h"
#include "model/DocumentServices.h"
#include "model/DocView.h"
#include "framework/DateTime.h"
#include "framework/Utf8.h"
#include "layout/DocPreview.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "model/Tables.h"
#include "platform/Kernel.h"
#include "platform/Storage.h"

namespace files {

using model::TDoc;

namespace {

bool activationSuppressed = false;

int DocOpenAsk(int kind, std::u16string_view pattern, std::u16string_view first, std::u16string_view second, int buttons,
        bool optional = false) {
    return GetFileFlow().Message(kind, FormatFlowText(pattern, first, second), buttons, optional);
}

bool IsSharingViolation(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// Opens the file only to read it, letting others write to it; the document is then read-only.
HANDLE OpenReadOnlyInPlace(const std::u16string& name, DocFileState& state) {
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        state.readOnly = true;
    return file;
}

// Opens the document's file with the fall-backs for files held by another program (a private
// copy is read) and files that may only be read. copy receives the copy's path.
HANDLE OpenDocumentFileHandle(TDoc& document, const DocOpeningOptions& options, std::u16string& copy) {
    FileFlow& flow = GetFileFlow();
    DocFileState& state = FileStateOf(document);
    const std::u16string& name = options.fileName;
    for (;;) {
        HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD failure = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (file != INVALID_HANDLE_VALUE) {
            if (!(flow.OpeningFlags() & OpeningFlag::ReadOnly))
                return file;
            CloseHandle(file);
            state.readOnly = true;
            file = OpenReadOnlyInPlace(name, state);
            if (file != INVALID_HANDLE_VALUE)
                return file;
            failure = GetLastError();
        } else {
            const DWORD error = failure;
            if (IsSharingViolation(error)) {
                // Asked for read-only: a file another program holds is read in place when it
                // admits readers, before a copy is offered.
                if (flow.OpeningFlags() & OpeningFlag::ReadOnly) {
                    file = OpenReadOnlyInPlace(name, state);
                    if (file != INVALID_HANDLE_VALUE)
                        return file;
                }
                const bool ask = !options.withoutQuestions && !(flow.OpeningFlags() & OpeningFlag::NoCopyQuestion) &&
                                 !flow.ShutDownSwitch();
                if (ask && DocOpenAsk(FlowMessage::Question, u"File \"%s\" is used by another program. Make a copy?", name, {},
                               FlowButtons::YesNo, true) != FlowAnswer::Yes)
                    return nullptr;
                while (!CopyToPrivateFile(name, copy))
                    if (DocOpenAsk(FlowMessage::Error, u"Error making a copy of file \"%s\".", name, {},
                            FlowButtons::RetryCancel) != FlowAnswer::Retry)
                        return nullptr;
                file = CreateFileW(copy.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
                if (file != INVALID_HANDLE_VALUE) {
                    state.openedFromCopy = true;
                    return file;
                }
                DeleteFileW(copy.c_str());
                copy.clear();
            } else if (error == ERROR_ACCESS_DENIED) {
                file = OpenReadOnlyInPlace(name, state);
                if (file != INVALID_HANDLE_VALUE) {
                    const DWORD attributes = GetFileAttributesW(name.c_str());
                    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY))
                        flow.AddReadOnlyFile(name);
                    return file;
                }
            }
        }
        // The reason is the first failure's, not that of a fall-back tried after it.
        const std::u16string reason = FileErrorReason(name, failure, false);
        if (DocOpenAsk(FlowMessage::Error, reason.empty() ? u"Cannot open file \"%s\"." : u"Cannot open file \"%s\".\n\n%s",
                       name, reason, FlowButtons::RetryCancel) != FlowAnswer::Retry)
            return nullptr;
    }
}

// The temporary copy and the extraction folder go; links in the folder are removed, never
// followed.
void DeleteTemporaries(OpenContext& context) {
    context.zip.reset();
    if (context.wordStorage) {
        static_cast<IStorage*>(context.wordStorage)->Release();
        context.wordStorage = nullptr;
    }
    if (!context.storageCopy.empty())
        DeleteFileW(context.storageCopy.c_str());
    context.storageCopy.clear();
    if (!context.temporaryCopy.empty())
        DeleteFileW(context.temporaryCopy.c_str());
    context.temporaryCopy.clear();
    if (!context.temporaryFolder.empty()) {
        std::string folder = WideToUtf8(context.temporaryFolder);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        platform::DeleteTreeNoFollow(folder);
    }
    context.temporaryFolder.clear();
}

int DocOpenLastCode(const model::TPar& paragraph) {
    const int length = paragraph.Length();
    return length > 0 ? paragraph.PlainText().Data()[length - 1] : -1;
}

// Whether the stream ends with the tag of that type (and for specials that code); the tag's
// offset, or -1.
int TrailingTag(const model::TPar& paragraph, int type, int code) {
    const int size = paragraph.Stream().Size();
    if (size < model::kTagSize)
        return -1;
    const std::uint8_t* s = paragraph.Stream().Data();
    const int at = size - model::kTagSize;
    if (s[at] != 0 || s[at + model::kTagSize - 1] != 1 || model::TagTypeAt(s, at) != type)
        return -1;
    if (code >= 0 && model::TagValueAt(s, at) != static_cast<std::uint32_t>(code))
        return -1;
    return at;
}

void RemoveTrailingTag(model::TPar& paragraph, int at) {
    paragraph.Stream().SetSize(at);
    paragraph.RebuildPlainText();
    paragraph.StreamChanged();
}

void AppendParagraphEnd(model::TPar& paragraph) {
    model::AppendParagraphTag(paragraph.Stream(), model::TagType::Special, model::CharCode::ParagraphEnd);
    paragraph.RebuildPlainText();
    paragraph.StreamChanged();
}

// An empty closing paragraph's attribute tags go before the end of the paragraph before it.
void MoveAttributeTags(model::TPar& from, model::TPar& to) {
    const std::uint8_t* s = from.Stream().Data();
    const int size = from.Stream().Size();
    int insertAt = to.Stream().Size();
    for (int type : {model::TagType::Special, model::TagType::SectionBreak, model::TagType::CellEnd,
                     model::TagType::RowEnd}) {
        const int at = TrailingTag(to, type, -1);
        if (at >= 0)
            insertAt = at;
    }
    for (int at = 0; at < size;) {
        const int n = model::StreamItemLength(s, at, size);
        if (s[at] == 0 && n == model::kTagSize && model::TagTypeAt(s, at) <= model::TagType::LastAttribute) {
            model::InsertParagraphTag(to.Stream(), insertAt, model::TagTypeAt(s, at), model::TagValueAt(s, at));
            insertAt += model::kTagSize;
        }
        at += n;
    }
    to.StreamChanged();
}

// What every document gets after its reader: document-wide section settings, the rule for the
// last paragraph, and the paragraph count.
void FinishLoadedDocument(TDoc& document, DocOpeningOptions& options, int format) {
    model::TSection* first = document.Section(0);
    for (int i = 0; i < document.SectionCount(); ++i) {
        model::TSection* section = document.Section(i);
        section->pageSetup.mirrorMargins = first->pageSetup.mirrorMargins;
        section->pageSetup.oddAndEven = first->pageSetup.oddAndEven;
        section->footnotes.position = first->footnotes.position;
        section->endnotes.position = first->endnotes.position;
        for (std::int32_t* margin : {&section->pageSetup.leftMargin, &section->pageSetup.rightMargin,
                                     &section->pageSetup.topMargin, &section->pageSetup.bottomMargin})
            *margin = std::max(*margin, 0);
    }
    const int mainStart = document.GetStoryStart(model::Story::Main);
    int last = document.GetStoryEnd(model::Story::Main);
    if (last > mainStart && document.ParLength(last) == 0 &&
        DocOpenLastCode(*document.Paragraph(last - 1)) != model::CharCode::SectionBreak) {
        MoveAttributeTags(*document.Paragraph(last), *document.Paragraph(last - 1));
        document.DeleteParagraphs(last, 1);
        --last;
    }
    int count = format == DocFormat::Doc ? document.StoryCount(model::Story::Main) : document.ParagraphCount();
    model::TPar& end = *document.Paragraph(last);
    const int code = DocOpenLastCode(end);
    const bool closed = code == model::CharCode::ParagraphEnd || code == model::CharCode::RowEnd ||
                        (options.mayEndInTable && code == model::CharCode::CellEnd);
    if (!closed) {
        if (options.complete || !document.IsHidden()) {
            const int section = TrailingTag(end, model::TagType::SectionBreak, -1);
            if (section >= 0)
                RemoveTrailingTag(end, section);
            AppendParagraphEnd(end);
            model::SetParFormatAttr(end.format, model::ParAttr::InTable, 0);
            document.ClearTableCache();
        } else if (code != model::CharCode::SectionBreak) {
            --count;
        }
    }
    const std::uint32_t flags = GetFileFlow().OpeningFlags();
    const bool dropEnd = (flags & OpeningFlag::DropTrailingEnd) && !(flags & OpeningFlag::KeepTrailingEnd);
    if (dropEnd && format < DocFormat::PlainText) {
        const int at = TrailingTag(end, model::TagType::Special, model::CharCode::ParagraphEnd);
        if (at >= 0) {
            RemoveTrailingTag(end, at);
            --count;
        }
    }
    // Text that ends with a table gets an empty paragraph after it, so that the table shows and
    // the caret has a place after it; a fragment read for a paste or an insertion keeps its end.
    if (code == model::CharCode::RowEnd && !dropEnd && (options.complete || !document.IsHidden())) {
        AppendParagraphAfterTable(document, model::Story::Main);
        document.ClearTableCache();
    }
    document.MarkChangedFromParagraph(mainStart);
    // The page counts that headers and footers show ("page 1 of 3") are taken once the new
    // pages are laid out; until then they would read 0.
    document.SetSwitch(editing::FieldFlag::ResultsPending, true);
    options.paragraphCount = count;
}

double FileCreationTime(HANDLE file) {
    FILETIME created{}, local{};
    SYSTEMTIME time{};
    if (!file || !GetFileTime(file, &created, nullptr, nullptr) || !FileTimeToLocalFileTime(&created, &local) ||
        !FileTimeToSystemTime(&local, &time))
        return 0;
    return EncodeDate(time.wYear, time.wMonth, time.wDay) +
           EncodeTime(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
}

bool IsInFolder(const std::u16string& path, const std::u16string& folder) {
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

// Write and plain-text files take the styles, first section format, zoom and language of
// their format's template.
void ApplyFormatTemplate(TDoc& document, int format, const std::u16string& fileName) {
    FileFlow& flow = GetFileFlow();
    const std::u16string path = flow.FormatTemplatePath(format);
    if (path.empty() || path == fileName || IsInFolder(fileName, flow.TemplatesFolder()))
        return;
    std::unique_ptr<TDoc> owned;
    TDoc* templateDocument = flow.FindOpenDocument(path);
    if (!templateDocument) {
        owned = OpenHiddenDocumentFromFile(path, DocFormat::Detect);
        templateDocument = owned.get();
    }
    if (!templateDocument)
        return;
    document.styleList->AssignFrom(*templateDocument->styleList);
    document.Section(0)->AssignFormat(*templateDocument->Section(0));
    document.savedZoom = templateDocument->savedZoom;
    document.pageLayoutMode = templateDocument->pageLayoutMode;
    document.defaultLanguage = templateDocument->defaultLanguage;
}

// A document shown in a window that brought no zoom of its own (the reader left 100 % and no
// zoom kind) opens in the zoom the settings give.
void ApplyDefaultZoom(TDoc& document, int zoom) {
    if (document.IsHidden() || zoom == 0 || document.Zoom() != 100 ||
        document.pageLayoutMode != model::PageLayoutMode::None)
        return;
    if (zoom > 0)
        document.SetZoomAndLayoutMode(zoom, model::PageLayoutMode::None);
    else if (zoom >= -4)
        document.SetZoomAndLayoutMode(100, -zoom);
}

void ClearUndoMarks(TDoc& document) {
    editing::DocHistory& history = editing::HistoryOf(document);
    history.savedMark = editing::kNoMark;
    history.safeCopyMark = editing::kNoMark;
    history.backupMark = editing::kNoMark;
}

}  // namespace

DocFileState& FileStateOf(TDoc& document) {
    if (!document.fileState)
        document.fileState = std::make_unique<DocFileState>();
    return static_cast<DocFileState&>(*document.fileState);
}

void CloseFileHandle(TDoc& document) {
    if (document.fileHandle)
        CloseHandle(document.fileHandle);
    document.fileHandle = nullptr;
}

HANDLE LockDocumentFile(const std::u16string& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

std::unique_ptr<OpenContext> MakeFileOpenContext(TDoc& document, HANDLE file, const std::u16string& name,
                                                 bool showProgress) {
    // The source reads through the context it belongs to, known once the context exists.
    auto owner = std::make_shared<OpenContext*>(nullptr);
    auto context = std::make_unique<OpenContext>(document, [owner, name, showProgress](std::uint8_t* out, int n) {
        OpenContext* self = *owner;
        DWORD got = 0;
        if (!ReadFile(self->file, out, static_cast<DWORD>(n), &got, nullptr)) {
            DocOpenAsk(FlowMessage::Error, u"Error reading file \"%s\".", name, {}, FlowButtons::Ok);
            self->userCancelled = true;
            return -1;
        }
        if (showProgress)
            GetFileFlow().SetProgress(self->consumed);
        return static_cast<int>(got);
    });
    *owner = context.get();
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    context->file = file;
    context->fileName = name;
    context->fileSize = size.QuadPart;
    return context;
}

bool OpenDocument(TDoc& document, DocOpeningOptions& options) {
    FileFlow& flow = GetFileFlow();
    DocFileState& state = FileStateOf(document);
    const bool fromFile = options.source == OpenSource::File;
    const bool showProgress = fromFile && !flow.SilentMode();
    std::unique_ptr<OpenContext> owned;
    HANDLE file = nullptr;
    std::u16string copy;
    int format = options.format;

    bool readerRan = false;
    // Ends a failed open: the handle closed, the temporaries deleted, and the message says why
    // when the file shows it (read before the temporaries go).
    const auto fail = [&](bool message) {
        const Refusal refusal = message && owned && readerRan ? RefusalOfFailedRead(*owned, format) : Refusal{};
        if (owned)
            file = owned->file;
        if (file)
            CloseHandle(file);
        file = nullptr;
        if (owned)
            owned->file = nullptr;
        if (owned)
            DeleteTemporaries(*owned);
        else if (!copy.empty())
            DeleteFileW(copy.c_str());
        if (showProgress)
            flow.EndProgress();
        if (message) {
            std::u16string text = FormatFlowText(u"Error opening document \"%s\".", options.fileName);
            if (refusal)
                text += u"\n\n" + RefusalSentence(refusal);
            flow.Message(FlowMessage::Error, text, FlowButtons::Ok, false);
        }
        options.format = -1;
        return false;
    };

    if (fromFile) {
        file = OpenDocumentFileHandle(document, options, copy);
        if (!file)
            return fail(false);
        owned = MakeFileOpenContext(document, file, options.fileName, showProgress);
        OpenContext& context = *owned;
        context.temporaryCopy = copy;
        context.readOnly = state.readOnly;
        context.withoutQuestions = options.withoutQuestions;
        if (showProgress) {
            flow.ShowProgress(FormatFlowText(u"Loading document \"%s\" ...", options.fileName), context.fileSize);
        }
        context.verifying = true;
        try {
            RefillReadBuffer(context);
        } catch (...) {
            return fail(false);
        }
        if (format >= DocFormat::Detect) {
            format = DetectDocumentFormat(context);
        } else if (!VerifyDocumentFormat(format, context)) {
            if (options.withoutQuestions)
                format = -1;
            else if (DocOpenAsk(FlowMessage::Warning,
                         u"File \"%s\" is not a valid file in format \"%s\". Attempt to detect real format of the file?",
                         options.fileName, FormatDisplayName(format), FlowButtons::YesNo) == FlowAnswer::Yes)
                format = DetectDocumentFormat(context);
            else
                format = -1;
        }
        if (format < 0)
            return fail(false);
        // Plain text is the fallback for what looks like text only: a damaged or encrypted
        // document must not open as its bytes, where a Save would write text over it.
        if (format == DocFormat::PlainText && options.format != DocFormat::PlainText) {
            context.refusal = RefusalOfUndetectedFile(context);
            if (context.refusal) {
                readerRan = true;  // the detectors read it in the reader's stead
                return fail(true);
            }
        }
        if (context.wordBinaryAnswer == 1 && format != DocFormat::Doc)
            ReleaseWordStorage(context);
        context.verifying = false;
        if (format == DocFormat::Encrypted) {
            context.format = format;
            context.RestartReading();
            SetFilePointer(context.file, 0, nullptr, FILE_BEGIN);
            try {
                RefillReadBuffer(context);
            } catch (...) {
                return fail(false);
            }
        }
    } else {
        owned = std::make_unique<OpenContext>(document, options.buffer, options.bufferSize);
    }
    OpenContext& context = *owned;
    document.documentFormat = format;
    context.format = format;
    context.namesInUse = options.namesInUse;
    if (fromFile && format >= DocFormat::Write)
        ApplyFormatTemplate(document, format, options.fileName);

    const DocumentReader reader = FindDocumentReader(format);
    bool ok = false;
    if (reader) {
        readerRan = true;
        const int tooDeepBefore = XmlReadsTooDeep;
        try {
            ok = reader(context);
        } catch (...) {
            ok = false;
        }
        if (!ok && XmlReadsTooDeep != tooDeepBefore)
            context.Refuse(RefusalKind::TooDeep, u"its elements are nested more than " +
                                                     Utf8ToWide(std::to_string(kMaxXmlDepth)) + u" levels deep");
    }
    if (!ok)
        return fail(!context.userCancelled);

    const bool restored = fromFile && (!context.autosavedName.empty() ||
                                       context.formatBeforeAutosave != static_cast<std::int32_t>(0x80000000u));
    if (fromFile) {
        // The Word binary test may have let the handle go (the storage holds the file).
        ReleaseWordStorage(context);
        file = context.file;
        context.file = nullptr;
        document.fileName = restored ? context.autosavedName : options.fileName;
        if (restored && document.fileName.empty())
            document.fileName = document.MakeNewDocName();
        state.fileSize = context.fileSize;
        document.properties.fileSize = state.fileSize;  // the statistics and FILESIZE read it
        if (document.properties.created == 0)
            document.properties.created = FileCreationTime(file);
        if (showProgress && document.IsHidden())
            flow.ShowProgress({}, 0);
        if (restored) {
            document.safeCopyName = options.fileName;
            document.safeCopyHandle = file;
            document.SetSwitch(model::DocSwitch::HasSafeCopy, true);
            state.restoredFromSafeCopy = true;
            document.SetModified(true);
            ClearUndoMarks(document);
        } else if (!file || state.readOnly || state.openedFromCopy || flow.IsOnRemovableDrive(options.fileName)) {
            if (file)
                CloseHandle(file);
            if (state.openedFromCopy)
                state.fileSize = document.properties.fileSize = 0;
        } else {
            document.fileHandle = file;
            state.lockedPath = options.fileName;
        }
        file = nullptr;
        DeleteTemporaries(context);
    }
    FinishLoadedDocument(document, options, format);
    RunPostLoadFixUps(context);
    editing::RebuildListNumbers(document);
    if (restored && context.formatBeforeAutosave >= 0 && context.formatBeforeAutosave < DocFormat::Count)
        document.documentFormat = context.formatBeforeAutosave;
    if (!document.Switch(model::DocSwitch::FragmentLoad))
        ApplyDefaultZoom(document, flow.DefaultZoom());

    // The layout is built from the text just read. A window may have laid out the empty
    // document while a question of the load (a password, an encoding) held the screen; those
    // pages would stay and show a blank page until the view changed.
    document.DiscardLayout();
    // Only the paragraphs in use keep their plain text beside the stream: the layout brings
    // each back while it lays the paragraph out.
    document.ReleasePlainTexts();

    // The caret read from the file, when the settings keep it, else the start.
    model::DocPosition caret{};
    if ((flow.LoadSaveFlags() & LoadSaveFlag::RestoreCaret) || document.Switch(model::DocSwitch::VodediDaru)) {
        if (context.caretParagraph >= 0) {
            caret.paragraph = std::clamp(context.caretParagraph, 0, document.GetStoryEnd(model::Story::Main));
            caret.offset = std::clamp(context.caretOffset, 0, document.ParLength(caret.paragraph));
        }
    }
    document.cursor = caret;
    // What is inserted first at the caret (a symbol puts this format back for the text typed
    // after it) goes on in the format of the text there, not in the empty document's defaults.
    // Read without normalising the paragraph: a transfer document's explicit tags are what a
    // paste carries over.
    document.cursorFormat = editing::CharFormatAt(document, caret);
    if (showProgress)
        flow.EndProgress();
    // What the reader had to change or leave out is told once the document is there.
    if (!context.changes.empty() && showProgress && !options.withoutQuestions) {
        std::u16string text = FormatFlowText(u"Document \"%s\" was opened with changes:", options.fileName);
        for (const std::u16string& change : context.changes)
            text += u"\n\n" + change;
        flow.Message(FlowMessage::Information, text, FlowButtons::Ok, false);
    }
    flow.DocumentLoaded(document);
    model::GetDocumentServices().DocumentFileChanged(document);
    options.format = format;
    return true;
}

void SuppressDocumentActivation(bool suppress) { activationSuppressed = suppress; }

void ActivateDocument(TDoc& document) {
    if (!activationSuppressed)
        GetFileFlow().ActivateDocumentWindow(document);
}

std::unique_ptr<TDoc> OpenHiddenDocumentFromMemory(const void* data, std::size_t size, int format) {
    auto document = std::make_unique<TDoc>(true);
    if (format >= DocFormat::Detect && format != DocFormat::HtmlClipboard) {
        OpenContext probe(*document, data, size);
        format = DetectDocumentFormat(probe);
    }
    DocOpeningOptions options;
    options.source = OpenSource::Memory;
    options.format = format;
    options.buffer = data;
    options.bufferSize = size;
    options.withoutQuestions = true;
    if (!OpenDocument(*document, options))
        return nullptr;
    return document;
}

std::unique_ptr<TDoc> OpenHiddenDocumentFromFile(const std::u16string& path, int format) {
    auto document = std::make_unique<TDoc>(true);
    DocOpeningOptions options;
    options.fileName = path;
    options.format = format;
    options.withoutQuestions = true;
    options.complete = true;
    if (!OpenDocument(*document, options))
        return nullptr;
    // A hidden document does not keep its file.
    CloseFileHandle(*document);
    return document;
}

namespace {

// The first table of the user's "Default Table.rtf": its rows, and each cell's first paragraph
// format with the character format at its start.
bool LoadDefaultTable(model::TableTemplate& out) {
    const std::u16string path = GetFileFlow().DefaultTablePath();
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    std::unique_ptr<TDoc> document = OpenHiddenDocumentFromFile(path, DocFormat::Rtf);
    if (!document)
        return false;
    const int last = document->GetStoryEnd(model::Story::Main);
    int first = document->GetStoryStart(model::Story::Main);
    while (first <= last && !model::GetParFormatAttr(document->Paragraph(first)->format, model::ParAttr::InTable))
        ++first;
    if (first > last)
        return false;
    std::vector<model::TTableRow*> rows;
    model::DocRange range{};
    document->GetTableRows(first, rows, range);
    if (rows.empty())
        return false;
    std::size_t cells = 0;
    for (const model::TTableRow* row : rows) {
        out.rows.push_back(row->record);
        cells += static_cast<std::size_t>(row->CellCount());
    }
    bool cellStart = true;
    for (int p = range.start.paragraph; p <= range.end.paragraph && p <= last; ++p) {
        const int code = DocOpenLastCode(*document->Paragraph(p));
        if (code == model::CharCode::RowEnd) {
            cellStart = true;
            continue;
        }
        if (cellStart) {
            model::TemplateCellFormat format{};
            format.paragraph = document->Paragraph(p)->format;
            document->GetCharAttrsInParagraph(p, 0, format.characters);
            out.formats.push_back(format);
        }
        cellStart = code == model::CharCode::CellEnd;
    }
    // Formats that do not match the cells one for one are not used.
    if (out.formats.size() != cells)
        out.formats.clear();
    return true;
}

}  // namespace

void InstallDefaultTableLoader() { model::SetDefaultTableTemplateLoader(LoadDefaultTable); }

bool LoadDocumentForPreview(TDoc& document, const std::u16string& path, int format) {
    // Restored on every way out, a raised error included.
    struct KeepEncryptionState {
        TEncryptionManager& manager = EncryptionManager();
        const TEncryptionManager::WholeState kept = manager.SaveWholeState();
        ~KeepEncryptionState() { manager.RestoreWholeState(kept); }
    } keep;
    DocOpeningOptions options;
    options.source = OpenSource::File;
    options.format = format;
    options.fileName = path;
    options.withoutQuestions = true;
    const bool opened = OpenDocument(document, options);
    // A preview does not hold its file.
    CloseFileHandle(document);
    return opened;
}

void InstallPreviewLoader() { layout::SetPreviewLoader(LoadDocumentForPreview); }

}  // namespace files
