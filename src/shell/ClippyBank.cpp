#include "shell/ClippyBank.h"

#include <algorithm>

#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/FieldIndex.h"
#include "editing/Paste.h"
#include "editing/UndoHistory.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/WriterBuffer.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Section.h"
#include "platform/Files.h"
#include "shell/Options.h"
#include "shell/ProgramFolders.h"

namespace {

ClippyTemplateLoader gTemplateLoader;

// Paste's "Smart Cut & Paste" bit of the "Edit" flags.
constexpr std::uint32_t kSmartCutAndPaste = 0x20;

model::DocPosition EndOfMainText(model::TDoc& document) {
    const int last = std::max(document.GetStoryEnd(model::Story::Main), 0);
    return {last, std::max(document.ParLength(last) - 1, 0)};
}

void PlaceCaret(model::TDoc& document, const model::DocPosition& at) {
    document.selection->SetSingleRange(at.paragraph, at.offset, at.paragraph, at.offset);
    document.cursor = at;
}

// Pastes RTF at the document's caret (or over its selection); whether an operation was made.
bool PasteRtf(model::TDoc& document, const std::string& rtf, std::uint8_t options) {
    if (rtf.empty())
        return false;
    const int before = editing::OperationCount(document);
    editing::PasteArguments arguments;
    arguments.data.source = editing::PasteSource::DroppedData;
    arguments.data.options = options;
    arguments.data.droppedData = rtf;
    document.PerformOperation(editing::EditAction::Paste, &arguments);
    return editing::OperationCount(document) != before;
}

// Makes every operation after the first of a run undo together with it.
void JoinOperations(model::TDoc& document, int firstNew) {
    for (int i = firstNew + 1; i < editing::OperationCount(document); ++i)
        if (editing::TOperation* operation = editing::OperationAt(document, i))
            operation->flags |= editing::OperationFlag::Continues;
}

}  // namespace

std::u16string GetClippyBankPath() { return GetProgramFolder(kUserFilesFolder) + u"Vodedi Daru.rtf"; }

void SetClippyTemplateLoader(ClippyTemplateLoader loader) { gTemplateLoader = std::move(loader); }

TClippyBank::TClippyBank(model::TDoc* source) : source_(source) { MakeDocument(); }

TClippyBank::~TClippyBank() = default;

void TClippyBank::MakeDocument() {
    // The Vodedi Daru is edited in a window and keeps its undo steps; a scratch copy is hidden.
    document_ = std::make_unique<model::TDoc>(source_ != nullptr);
    document_->InitNewDocument();
    if (!source_) {
        if (gTemplateLoader)
            gTemplateLoader(*document_);
        document_->SetSwitch(model::DocSwitch::VodediDaru, true);
        document_->SetSwitch(model::DocSwitch::NeverSaved, true);
        document_->documentFormat = model::DocFormat::Rtf;
    }
    document_->SetModified(false);
}

bool TClippyBank::IsEmpty() const {
    return document_->GetStoryEnd(model::Story::Main) <= document_->GetStoryStart(model::Story::Main) &&
           document_->ParLength(document_->GetStoryStart(model::Story::Main)) <= 1;
}

bool TClippyBank::HasContent() const {
    if (!IsEmpty())
        return true;
    if (document_->shapes.Count() > 0)
        return true;
    editing::RebuildFieldIndex(*document_);
    return !editing::FieldIndexOf(*document_).objects.empty();
}

model::DocRange TClippyBank::ContentRange() const {
    const int first = std::max(document_->GetStoryStart(model::Story::Main), 0);
    int last = std::max(document_->GetStoryEnd(model::Story::Main), first);
    model::DocRange range{{first, 0}, {last, std::max(document_->ParLength(last) - 1, 0)}};
    if (range.end.offset == 0 && last > first) {
        --last;
        range.end = {last, std::max(document_->ParLength(last) - 1, 0)};
    }
    return range;
}

void TClippyBank::CopySelectionFrom(model::TDoc& source) {
    if (!source.selection || source.selection->Count() == 0)
        return;
    model::TDoc& bank = *document_;
    const int firstNew = editing::OperationCount(bank);
    const model::TCompoundFragment& selection = *source.selection;
    // A fresh scratch copy takes the page setup of the section where the selection begins.
    if (source_ && IsEmpty())
        if (model::TSection* from = source.GetPageSetupSection(selection.GetRange(0).start.paragraph))
            if (model::TSection* to = bank.GetPageSetupSection(0))
                to->pageSetup = from->pageSetup;
    for (int i = 0; i < selection.Count(); ++i) {
        const model::DocRange range = selection.GetRange(i);
        PlaceCaret(bank, EndOfMainText(bank));
        if (i > 0 || !IsEmpty()) {
            editing::TypeTextArguments enter;
            enter.text = "\r";
            bank.PerformOperation(editing::EditAction::TypeText, &enter);
            PlaceCaret(bank, EndOfMainText(bank));
        }
        const std::string rtf = files::SaveRangeToMemory(source, &range, model::DocFormat::Rtf);
        PasteRtf(bank, rtf, editing::PasteOption::AtCaret | editing::PasteOption::NoSmartSpacing);
    }
    JoinOperations(bank, firstNew);
}

bool TClippyBank::PasteInto(model::TDoc& target) {
    if (!target.selection)
        return false;
    const model::DocRange content = ContentRange();
    const std::string rtf = files::SaveRangeToMemory(*document_, &content, model::DocFormat::Rtf);
    if (rtf.empty())
        return false;
    const int firstNew = editing::OperationCount(target);
    std::vector<model::DocRange> ranges;
    for (int i = 0; i < target.selection->Count(); ++i)
        ranges.push_back(target.selection->GetRange(i));
    if (ranges.empty())
        ranges.push_back({target.cursor, target.cursor});
    const std::uint8_t options = ranges.size() == 1 && (Options().EditFlags & kSmartCutAndPaste)
                                     ? 0
                                     : editing::PasteOption::NoSmartSpacing;
    const bool progress = ranges.size() > 1;
    if (progress)
        editing::Host().BeginProgress(static_cast<int>(ranges.size()), "Performing paste ...");
    int done = 0;
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        target.SetSelection(range->start.paragraph, range->start.offset, 0, range->end.offset, range->end.paragraph);
        target.cursor = range->start;
        if (!PasteRtf(target, rtf, options))
            break;
        if (progress)
            editing::Host().StepProgress(++done);
    }
    if (progress)
        editing::Host().EndProgress();
    JoinOperations(target, firstNew);
    return editing::OperationCount(target) != firstNew;
}

void TClippyBank::Clear() {
    if (!HasContent())
        return;
    model::TDoc& bank = *document_;
    const model::DocRange all{{bank.GetStoryStart(model::Story::Main), 0}, EndOfMainText(bank)};
    const int firstNew = editing::OperationCount(bank);
    editing::DeleteTextArguments arguments;
    arguments.range = all;
    bank.PerformOperation(editing::EditAction::DeleteText, &arguments);
    JoinOperations(bank, firstNew);
    bank.properties.title.clear();
    bank.properties.subject.clear();
    bank.properties.comments.clear();
    bank.properties.keywords.clear();
    if (!bank.properties.author.empty())
        bank.properties.author = Options().UsrName;
    PlaceCaret(bank, EndOfMainText(bank));
}

bool TClippyBank::LoadFromFile(const std::u16string& path) {
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    auto loaded = std::make_unique<model::TDoc>(false);
    files::DocOpeningOptions options;
    options.source = files::OpenSource::File;
    options.format = model::DocFormat::Rtf;
    options.fileName = path;
    options.withoutQuestions = true;
    options.complete = true;
    if (!files::OpenDocument(*loaded, options) || options.format < 0)
        return false;
    document_ = std::move(loaded);
    document_->documentFormat = model::DocFormat::Rtf;
    document_->fileName = path;
    document_->SetSwitch(model::DocSwitch::VodediDaru, true);
    document_->SetSwitch(model::DocSwitch::NeverSaved, false);
    document_->SetModified(false);
    return true;
}

bool TClippyBank::Save() {
    if (source_)
        return false;
    const std::u16string path = GetClippyBankPath();
    document_->fileName = path;
    files::SaveOptions options;
    options.format = model::DocFormat::Rtf;
    options.vodediDaru = true;
    options.silent = true;
    const bool ok = files::SaveDocument(*document_, options, path) == files::SaveResult::Ok;
    if (ok) {
        document_->SetSwitch(model::DocSwitch::NeverSaved, false);
        document_->SetModified(false);
    }
    return ok;
}

std::unique_ptr<model::TDoc> ScratchCopyOfSelection(model::TDoc& source) {
    if (!source.HasSelection())
        return nullptr;
    TClippyBank bank(&source);
    bank.CopySelectionFrom(source);
    return bank.TakeDocument();
}
