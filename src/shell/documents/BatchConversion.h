// Batch conversion: every document of the chosen types in a folder (optionally with its
// sub-folders) opened into a hidden document, saved in one target format under a target folder
// with the same relative path, and freed. The headless core below runs without a window (tests
// and benchmarks call it on a folder); the "Batch Conversion" dialog collects the choices.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

namespace model {
class TDoc;
}

class TCheckBox;
class TComboBox;
class TEdit;

// The source types by tag (1 RTF, 2 DOC, 3 DOCX, 4 ODT, 5 COD, 6 TXT): the mask, empty for
// another tag.
std::u16string BatchSourceMask(int type);

// The target formats in the dialog's order.
struct TBatchTarget {
    const char16_t* name;   // "RTF", ..., "EPUB"
    int format;             // the document format code; -1 for the eBook
};
inline constexpr int kBatchTargetCount = 6;
const TBatchTarget& BatchTarget(int index);
// The index of a target by its name (ignoring case), 0 when there is none.
int BatchTargetIndex(const std::string& name);

// Appends the folder's files that match the mask ("*.ext", the extension compared in full and
// ignoring case) as full paths: with subfolders, first every sub-folder's (hidden ones left out,
// links to folders never followed), then the folder's own (hidden files included).
void CollectBatchFiles(const std::u16string& folder, const std::u16string& mask, bool subfolders,
                       std::vector<std::u16string>& files);
// The files of every type, sorted.
std::vector<std::u16string> CollectBatchSources(const std::u16string& folder, const std::vector<int>& types,
                                                bool subfolders);
// The target folder + the file's path after the source folder, with the extension replaced by
// "." + the lower-cased target name. Both folders end with "/".
std::u16string BatchTargetPath(const std::u16string& file, const std::u16string& sourceFolder,
                               const std::u16string& targetFolder, int target);

// The metadata an eBook of a converted document gets.
struct TBatchEbookInfo {
    std::u16string title, author, subject, description, date;
    int bookNumber = 1;  // counts the eBooks of one run from 1
};
// Title: the title property or the file name without extension; author: the author property or
// the settings' user name; subject and description from the properties; date "YYYY-MM-DD".
TBatchEbookInfo BatchEbookInfo(model::TDoc& document, const std::u16string& file, const std::u16string& userName,
                               std::int64_t unixTime);
// Writes the eBook of a document (installed by the start-up from the eBook writer); true when
// written. Without it the EPUB target fails.
using BatchEbookWriter =
    std::function<bool(model::TDoc& document, const std::u16string& path, const TBatchEbookInfo& info)>;
void SetBatchEbookWriter(BatchEbookWriter writer);

// One run: the files, the two folders (each ending with "/") and the target index.
struct TBatchJob {
    std::vector<std::u16string> files;
    std::u16string sourceFolder, targetFolder;
    int target = 0;
    // The status text of each file ("Converting document %d of %d (%s) ..."); may be empty.
    std::function<void(const std::u16string& text)> status;
    // The password of encrypted targets (UTF-8; asked once per run); false stops the run.
    std::function<bool(std::string& password)> askPassword;
    std::u16string userName;  // the eBook's author when a document names none
};
struct TBatchResult {
    int converted = 0;
    int skipped = 0;          // files that vanished before their turn
    std::u16string failedFile;  // the file the run stopped at (open or save), empty otherwise
    bool openFailed = false;  // it could not be read (or was not a document)
    bool cancelled = false;   // a question was cancelled
};
// Converts the files in order. The batch flag is set while it runs (the save flow makes no
// backup copies and shows no progress of its own; the ZIP writer shows none either).
TBatchResult ConvertDocuments(const TBatchJob& job);
// True while a batch runs.
bool BatchConversionRunning();

extern const TClass TBatConvFormClass;

class TBatConvForm : public TStdDlgForm {
public:
    explicit TBatConvForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TBatConvFormClass; }

    TCheckBox* TypeChkBx[6] = {};
    TEdit* SrcPathEdt = nullptr;
    TEdit* DestPathEdt = nullptr;
    TCheckBox* SubFoldChkBx = nullptr;
    TComboBox* DestFmtCmbBx = nullptr;
    // The files to convert, collected by the close check.
    std::vector<std::u16string> Files;

    std::vector<int> CheckedTypes() const;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    void Browse(TEdit* edit, const char* prompt);
};

// The File menu's "Batch Conversion": the dialog (made on first use and kept for the run), then
// the conversion with its progress on the status bar.
void RunBatchConversion();
// Frees the kept dialog (at shut-down).
void FreeBatchConversionDialog();
