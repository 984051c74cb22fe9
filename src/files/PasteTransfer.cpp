/*
 * Lets the editing layer read and write transfer contents through the ordinary open and save code.
 * One object without state of its own serves every call: it fills an options record, runs
 * OpenDocument or SaveDocument on it, and copies the results out of the record or out of a memory
 * block. Nothing is asked of the user on any of these paths.
 */
#include "files/PasteTransfer.h"

#include "editing/Paste.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/PlainText.h"
#include "files/RtfWriter.h"
#include "framework/Memory.h"

namespace files {
namespace {

// The internal-save counter stays raised while a transfer is written or read.
struct InternalSave {
    // Tied to a scope, so the counter also comes down on an early return or an exception.
    InternalSave() { BeginInternalRtfSave(); }
    ~InternalSave() { EndInternalRtfSave(); }
    InternalSave(const InternalSave&) = delete;
    InternalSave& operator=(const InternalSave&) = delete;
};

class FileTransfer : public editing::PasteTransfer {
public:
    bool Open(model::TDoc& transfer, std::string_view data, int format,
              const std::vector<std::u16string>& namesInUse, int& paragraphs) override {
        InternalSave internal;
        DocOpeningOptions options;
        options.source = OpenSource::Memory;
        options.format = format;
        // The bytes stay the caller's and go with their size, since a string_view need not end in
        // a zero.
        options.buffer = data.data();
        options.bufferSize = data.size();
        options.withoutQuestions = true;
        options.mayEndInTable = true;
        options.namesInUse = namesInUse;
        if (!OpenDocument(transfer, options))
            return false;
        // Written on success only; OpenFile sets its results in either case.
        paragraphs = options.paragraphCount;
        return true;
    }

    bool OpenFile(model::TDoc& transfer, const std::u16string& path, int& format,
                  const std::vector<std::u16string>& namesInUse, int& paragraphs) override {
        DocOpeningOptions options;
        options.fileName = path;
        options.format = format;
        options.withoutQuestions = true;
        options.mayEndInTable = true;
        options.namesInUse = namesInUse;
        const bool read = OpenDocument(transfer, options);
        // The handle is closed after a failed read too, so the transfer document does not keep the
        // file open.
        CloseFileHandle(transfer);
        // The format goes in as the caller's value and comes back as the record holds it after
        // opening.
        format = options.format;
        paragraphs = options.paragraphCount;
        return read;
    }

    std::string RangeAsRtf(model::TDoc& document, const model::DocRange& range) override {
        InternalSave internal;
        TMemory memory;
        SaveOptions options;
        options.format = DocFormat::Rtf;
        options.toMemory = true;
        options.memory = &memory;
        options.wholeDocument = false;
        options.range = range;
        options.tableTransfer = true;
        options.silent = true;
        // Any result but 0 is a failure and gives an empty string.
        if (SaveDocument(document, options) != 0)
            return {};
        return std::string(memory.View());
    }

    std::u16string TextOf(model::TDoc& document) override {
        TMemory memory;
        SaveOptions options;
        options.format = DocFormat::PlainText;
        options.toMemory = true;
        options.memory = &memory;
        options.textEncoding = TextEncoding::Utf16Le;
        options.silent = true;
        if (SaveDocument(document, options) != 0)
            return {};
        const std::string_view bytes = memory.View();
        std::u16string text = DecodeText(TextEncoding::Utf16Le, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // DecodeText keeps a byte order mark as U+FEFF, so one at the front is dropped here.
        if (!text.empty() && text.front() == u'\uFEFF')
            text.erase(0, 1);
        return text;
    }

    bool HtmlReaderRegistered() override { return FindDocumentReader(DocFormat::HtmlClipboard) != nullptr; }
};

}  // namespace

// The object is static because the editing layer is given its address and uses it after this call
// returns.
void InstallPasteTransfer() {
    static FileTransfer transfer;
    editing::SetPasteTransfer(&transfer);
}

}  // namespace files
