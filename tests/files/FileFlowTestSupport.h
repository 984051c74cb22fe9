// A scripted file flow for the open and save tests: answers come from a queue, messages and
// calls are recorded, folders point into the test's own temporary folder.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/FileFlow.h"
#include "files/OpenContext.h"
#include "files/RtfWriter.h"
#include "files/WriterBuffer.h"
#include "framework/Utf8.h"
#include "model/Document.h"

namespace flow_testing {

class ScriptedFlow : public files::FileFlow {
public:
    explicit ScriptedFlow(const std::string& folder) : folder_(Utf8ToWide(folder) + u"/") {
        files::SetFileFlow(this);
    }
    ~ScriptedFlow() override { files::SetFileFlow(nullptr); }

    int Message(int kind, const std::u16string& text, int buttons, bool optional) override {
        messages.push_back(WideToUtf8(text));
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return FileFlow::Message(kind, text, buttons, optional);
    }
    bool SaveAsDialog(model::TDoc&, files::SaveDialogRequest& request) override {
        dialogs.push_back(request);
        if (dialogAnswers.empty())
            return false;
        request.fileName = dialogAnswers.front().fileName;
        request.filterIndex = dialogAnswers.front().filterIndex;
        dialogAnswers.pop_front();
        return true;
    }
    model::TDoc* FindOpenDocument(const std::u16string& path) override {
        for (model::TDoc* document : openDocuments)
            if (document->fileName == path)
                return document;
        return nullptr;
    }
    std::uint32_t OpeningFlags() override { return openingFlags; }
    std::uint32_t LoadSaveFlags() override { return loadSaveFlags; }
    bool SilentMode() override { return silent; }
    void AddRecentFile(const std::u16string& path) override { recent.push_back(WideToUtf8(path)); }
    std::u16string TemporaryFolder() override { return folder_ + u"tmp/"; }
    std::u16string SafeCopyFolder() override { return folder_ + u"safe/"; }
    std::u16string LastDocumentFolder() override { return lastFolder; }
    int DefaultSaveFormat() override { return defaultSaveFormat; }
    std::u16string DefaultTablePath() override { return defaultTable; }
    std::u16string TemplatesFolder() override { return templatesFolder; }

    std::vector<std::string> messages;
    std::deque<int> answers;
    std::vector<files::SaveDialogRequest> dialogs;
    std::deque<files::SaveDialogRequest> dialogAnswers;
    std::vector<model::TDoc*> openDocuments;
    std::vector<std::string> recent;
    std::uint32_t openingFlags = 0;
    std::uint32_t loadSaveFlags = 0;
    bool silent = true;
    std::u16string lastFolder;
    int defaultSaveFormat = 0;
    std::u16string defaultTable;
    std::u16string templatesFolder;

private:
    std::u16string folder_;
};

// Readers of the formats this layer does not read, recording which format was read, for as
// long as the object lives.
class RecordingReaders {
public:
    RecordingReaders() {
        for (int format : {1, 2, 3, 5, 6}) {
            saved_[format] = files::FindDocumentReader(format);
            files::RegisterDocumentReader(format, Record);
        }
    }
    ~RecordingReaders() {
        for (int format : {1, 2, 3, 5, 6})
            files::RegisterDocumentReader(format, saved_[format]);
    }
    static inline int lastFormat = -1;
    static inline std::u16string lastFolder;
    static inline std::u16string lastStorageCopy;
    static inline bool hadStorage = false;

private:
    files::DocumentReader saved_[7] = {};
    static bool Record(files::OpenContext& context) {
        lastFormat = context.format;
        lastFolder = context.temporaryFolder;
        lastStorageCopy = context.storageCopy;
        hadStorage = context.wordStorage != nullptr;
        return true;
    }
};

// Reads RTF from memory into the document through the open flow.
inline bool LoadRtf(model::TDoc& document, const std::string& rtf) {
    files::DocOpeningOptions options;
    options.source = files::OpenSource::Memory;
    options.format = 0;
    options.buffer = rtf.data();
    options.bufferSize = rtf.size();
    return files::OpenDocument(document, options);
}

// Writers a test registers for a format: the RTF writer itself, and one that writes part of a
// document, then fails.
inline int WriteRtfDocument(files::SaveFrame& frame) { return files::WriteRtf(frame); }
inline int FailingWriter(files::SaveFrame& frame) {
    files::WriteOutputText("{\\rtf1 partial", frame);
    files::FlushOutputBuffer(frame);
    return 2;
}

}  // namespace flow_testing
