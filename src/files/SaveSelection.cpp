#include "files/SaveSelection.h"

#include <memory>

#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/FileFlow.h"
#include "files/PlainText.h"
#include "files/WriterBuffer.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Paragraph.h"

namespace files {

namespace {

constexpr int kSavedSound = 2060;

int lastSelectionFormat = DocFormat::Rtf;

std::u16string FileNameOf(const std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The text of the selection's first range, without trailing "!", "." and "?".
std::u16string TitleFromSelection(model::TDoc& document) {
    if (!document.selection || document.selection->Count() == 0)
        return {};
    const model::DocRange& range = document.selection->GetRange(0);
    std::u16string title;
    const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
    for (int p = std::max(range.start.paragraph, 0); p <= last; ++p) {
        const std::u16string& wide = document.Paragraph(p)->WideText();
        const int from = p == range.start.paragraph ? std::clamp(range.start.offset, 0, static_cast<int>(wide.size())) : 0;
        const int to = p == range.end.paragraph ? std::clamp(range.end.offset, from, static_cast<int>(wide.size()))
                                                : static_cast<int>(wide.size());
        for (int i = from; i < to; ++i) {
            const char16_t c = wide[static_cast<std::size_t>(i)];
            title += c < 32 ? u' ' : c;
        }
    }
    while (!title.empty() && (title.back() == u'!' || title.back() == u'.' || title.back() == u'?' ||
                              title.back() == u' '))
        title.pop_back();
    return title;
}

// The range of a scratch document's main story without its final paragraph end.
model::DocRange ScratchRange(model::TDoc& scratch) {
    const int first = scratch.GetStoryStart(model::Story::Main);
    int last = std::max(scratch.GetStoryEnd(model::Story::Main), first);
    model::DocRange range{};
    range.start = {first, 0};
    if (scratch.ParLength(last) <= 1 && last > first)
        --last;
    range.end = {last, std::max(scratch.ParLength(last) - 1, 0)};
    return range;
}

}  // namespace

int LastSelectionFormat() { return lastSelectionFormat; }
void SetLastSelectionFormat(int format) { lastSelectionFormat = format; }

bool WriteSelectionToFile(model::TDoc& document, const std::u16string& path, int format) {
    FileFlow& flow = GetFileFlow();
    if (!document.selection || document.selection->Count() == 0)
        return false;
    const std::int32_t encoding = document.textEncoding;
    const std::uint8_t lineEnds = document.lineBreaks;
    if (format >= DocFormat::PlainText && !ChooseTextEncoding(document, document.selection))
        return false;

    SaveOptions options;
    options.format = format;
    options.flags = SaveFlag::Copy;
    options.textEncoding = document.textEncoding;
    options.lineEnds = document.lineBreaks;
    options.name = path;
    options.silent = flow.SilentMode();
    options.wholeDocument = false;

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
    if (ConfirmTargetCreatable(path)) {
        // The writer names the file it writes; the document's own name and file come back.
        const std::u16string name = writing->fileName;
        writing->fileName = path;
        ok = SaveDocument(*writing, options, path) == SaveResult::Ok;
        writing->fileName = name;
    }
    if (scratch)
        FileStateOf(*scratch).scrambledPassword.clear();
    document.textEncoding = encoding;
    document.lineBreaks = lineEnds;
    return ok;
}

int SaveSelectionAs(model::TDoc& document) {
    FileFlow& flow = GetFileFlow();
    DocFileState& state = FileStateOf(document);
    const model::DocumentProperties properties = document.properties;
    const std::string password = state.scrambledPassword;
    int result = SaveResult::Cancelled;
    SaveDialogRequest request;
    request.title = u"Save Selection As";
    for (;;) {
        request.fileName = ChangeFileExtension(flow.LastDocumentFolder() + FileNameOf(document.fileName),
                                               lastSelectionFormat);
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
        if (CheckSaveFormat(document, range, format)) {
            lastSelectionFormat = flow.DefaultSaveFormat();
            continue;
        }
        if (format == DocFormat::Encrypted && !flow.AskSavePassword(document))
            break;
        if (document.selection)
            document.selection->Normalize();
        const std::u16string title = TitleFromSelection(document);
        if (!title.empty())
            document.properties.title = title;
        if (!ConfirmDocumentProperties(document, true))
            break;
        if (WriteSelectionToFile(document, request.fileName, format)) {
            lastSelectionFormat = format;
            flow.PlaySound(kSavedSound);
            result = SaveResult::Ok;
        } else {
            result = SaveResult::Failed;
        }
        break;
    }
    document.properties = properties;
    state.scrambledPassword = password;
    flow.UserInterfaceChanged();
    return result;
}

}  // namespace files
