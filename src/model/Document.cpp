/*
 * Holds a document's content and state together: it builds a usable document with one paragraph
 * and one section, changes the paragraph list, moves model objects between documents, and converts
 * between twips and pixels. The stories lie in one paragraph list, and storyCounts_ alone says
 * where a story begins, so list and counts must change together. Switches are saved and restored
 * on a last-in, first-out stack. Outline state, the live documents and the edit in progress sit in
 * file-level variables, which the destructor clears of the dying document. Windows, pages and
 * object transfers are reached through installed hooks.
 */
#include "model/Document.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "framework/DateTime.h"
#include "framework/graphics/Graphics.h"
#include "model/DocObjects.h"
#include "model/FormatRecords.h"
#include "model/LanguageMark.h"
#include "model/OutlineState.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/Tables.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/ServicePorts.h"

namespace model {

namespace {

DocumentServices defaultServices;
DocumentServices* services = nullptr;

std::uint32_t documentSerial = 0;
TDoc* editedDocument = nullptr;
int editNesting = 0;
// The document whose edit an exception left; until a new edit starts or it is taken.
TDoc* failedEditDocument = nullptr;
// Every live document, for the path check of new names.
std::vector<TDoc*> liveDocuments;
// What each document keeps for its outline; a document starts with its outline changed.
struct OutlineState {
    bool changed = true;
    std::unique_ptr<TDocOutlineList> list;
};
// Keyed by address, so the destructor must erase the entry; a later document at the same address
// would otherwise inherit it.
std::unordered_map<const TDoc*, OutlineState> outlines;

PageReleaser pageReleaser = nullptr;
// Indexed by ModelObjectKind.
ModelObjectTransfer* objectTransfers[6] = {};

// The kind of object each reference tag names.
ModelObjectKind KindOfReferenceTag(int type) {
    switch (type) {
    case TagType::SectionBreak: return ModelObjectKind::Section;
    case TagType::RowEnd: return ModelObjectKind::Row;
    case TagType::Shape: return ModelObjectKind::Shape;
    // Tag types without a case of their own are taken for field references; TakeBlockObjects then
    // rejects a handle whose kind differs.
    default: return ModelObjectKind::Field;
    }
}

constexpr int kInitialStackBytes = 32;

// value × numerator / denominator, a remainder of at least half the denominator rounding up;
// negative products truncate toward 0.
int ScaleRoundedUp(std::int64_t product, std::int64_t denominator, std::int64_t roundFrom) {
    std::int64_t quotient = product / denominator;
    if (product % denominator >= roundFrom)
        ++quotient;
    return static_cast<int>(quotient);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void* DocumentServices::CreateDocumentWindow(TDoc&) { return nullptr; }
void DocumentServices::ReleaseDocumentWindow(TDoc&, void*, bool) {}
void DocumentServices::ModifiedChanged(TDoc&) {}
void DocumentServices::DocumentDestroyed(TDoc&) {}
bool DocumentServices::ApplicationTerminating() { return false; }
std::u16string DocumentServices::UserFilesFolder() { return u"."; }
bool DocumentServices::IsInTemplatesFolder(const std::u16string&) { return false; }
int DocumentServices::NewDocumentCounter() { return counter_; }
void DocumentServices::SetNewDocumentCounter(int value) { counter_ = value; }
int DocumentServices::DefaultTextEncoding() { return -1; }
int DocumentServices::DefaultLineBreaks() { return 0; }

void SetDocumentServices(DocumentServices* installed) { services = installed; }
QUILLORA_SERVICE_PORT(SetDocumentServices, services != nullptr);
void SetPageReleaser(PageReleaser releaser) { pageReleaser = releaser; }
QUILLORA_SERVICE_PORT(SetPageReleaser, pageReleaser != nullptr);

void TDoc::ClearPages(bool terminating) {
    // Pages are the layout engine's records; without its releaser there is nothing to give back.
    if (pageReleaser)
        for (int i = 0; i < pages.Count(); ++i)
            pageReleaser(*this, pages.Get(i), terminating);
    pages.Clear();
    WriteSwitch(DocSwitch::PaginatedToEnd, false);
}

void SetModelObjectTransfer(ModelObjectKind kind, ModelObjectTransfer* transfer) {
    const auto slot = static_cast<std::size_t>(kind);
    if (slot > 0 && slot < std::size(objectTransfers))
        objectTransfers[slot] = transfer;
}
DocumentServices& GetDocumentServices() { return services ? *services : defaultServices; }

// ---------------------------------------------------------------------------------------------

TPostActions::TPostActions() : selection(AcquireFragment()) { Reset(); }

TPostActions::~TPostActions() { ReleaseFragment(selection); }

void TPostActions::Reset() {
    firstPage = kNoPage;
    scrollX = kNoPage;
    repaint = DocRange{};
    ResetFragment(*selection);
}

// ---------------------------------------------------------------------------------------------

TDoc::TDoc(bool hidden)
    : styleList(new TStyleList(this)),
      selection(AcquireFragment()),
      previousSelection(AcquireFragment()),
      savedSelection(AcquireFragment()) {
    switches_[DocSwitch::Constructing] = 1;
    serialNumber = ++documentSerial;
    for (auto*& state : selectionStates)
        state = AcquireFragment();

    TPar* first = new TPar(this);
    first->format = DefaultParFormat();
    paragraphs_.Add(first);
    storyCounts_[Story::Main] = 1;

    TSection* section = new TSection(this);
    section->Init();
    // Both lists hold the same pointer; the destructor deletes through sections_ alone.
    sections_.Add(section);
    sortedSections_.Add(section);

    ClearCharAttrs(footnoteReferenceFormat);
    footnoteReferenceFormat[CharSlot::VertAlign] = 1;
    endnoteReferenceFormat = footnoteReferenceFormat;
    defaultCharFormat = DefaultCharFormat();
    typingFormat = formatBefore = formatAfter = cursorFormat = defaultCharFormat;
    selectionCharFormat = defaultCharFormat;
    selectionParFormat = DefaultParFormat();
    lastSafeCopyTime = Now();

    DocumentServices& host = GetDocumentServices();
    // A new document takes the plain-text codes of the settings; "ask every time" (-1) and any
    // code past the last Windows code page (11) start it as UTF-8 with BOM (1).
    const int encoding = host.DefaultTextEncoding();
    textEncoding = encoding < 0 || encoding > 11 ? 1 : encoding;
    lineBreaks = static_cast<std::uint8_t>(std::clamp(host.DefaultLineBreaks(), 0, 3));

    // From malloc because PushEntry grows it with realloc; the destructor must release it with
    // free.
    switchStack_ = static_cast<std::uint16_t*>(std::malloc(kInitialStackBytes));
    if (!switchStack_)
        throw std::bad_alloc();
    stackCapacity_ = kInitialStackBytes;
    for (int n : {int(DocSwitch::SectionRangesStale), int(DocSwitch::SectionColumnsStale), int(DocSwitch::FieldIndexStale), 127})
        switches_[n] = 1;

    // Stays on for a hidden document, which makes SetZoom change the zoom without touching the
    // scroll position.
    switches_[DocSwitch::NoWindowUpdates] = 1;
    SetZoomPercent(100);
    if (hidden) {
        switches_[DocSwitch::Hidden] = 1;
    } else {
        // The service receives this document, so paragraphs, section, formats, switch stack and
        // zoom have to be ready by now. A null window leaves WindowExists off.
        window = host.CreateDocumentWindow(*this);
        switches_[DocSwitch::NoWindowUpdates] = 0;
        switches_[DocSwitch::WindowExists] = window != nullptr;
    }
    // Registered after the steps that can throw: the destructor does not run for a constructor
    // that fails, and the list would keep a dangling pointer.
    liveDocuments.push_back(this);
    switches_[DocSwitch::Constructing] = 0;
}

bool OutlineChanged(const TDoc& document) {
    const auto found = outlines.find(&document);
    return found == outlines.end() || found->second.changed;
}
void SetOutlineChanged(const TDoc& document, bool changed) { outlines[&document].changed = changed; }
TDocOutlineList* OutlineListOf(const TDoc& document) {
    const auto found = outlines.find(&document);
    return found == outlines.end() ? nullptr : found->second.list.get();
}
void SetOutlineList(const TDoc& document, std::unique_ptr<TDocOutlineList> list) {
    std::unique_ptr<TDocOutlineList> old = std::move(outlines[&document].list);
    outlines[&document].list = std::move(list);
}
const std::vector<TDoc*>& LiveDocuments() { return liveDocuments; }

TDoc::~TDoc() {
    if (const auto found = outlines.find(this); found != outlines.end()) {
        // Moved out first, so the list is destroyed after its map entry is gone and while
        // paragraphs and sections still exist.
        std::unique_ptr<TDocOutlineList> list = std::move(found->second.list);
        outlines.erase(found);
    }
    std::erase(liveDocuments, this);
    SetLanguageChanged(*this, false);
    if (fileHandle) {
        CloseHandle(fileHandle);
        fileHandle = nullptr;
    }
    // The handle is closed first because DeleteFileW can fail on a file that is still open.
    if (Switch(DocSwitch::HasSafeCopy)) {
        if (safeCopyHandle)
            CloseHandle(safeCopyHandle);
        if (!safeCopyName.empty())
            DeleteFileW(safeCopyName.c_str());
    }
    DocumentServices& host = GetDocumentServices();
    const bool terminating = host.ApplicationTerminating();
    if (editedDocument == this)
        editedDocument = nullptr;
    if (failedEditDocument == this)
        failedEditDocument = nullptr;
    // Told while window, pages and paragraphs still exist; the window and then the pages go before
    // the paragraphs.
    host.DocumentDestroyed(*this);
    if (window)
        host.ReleaseDocumentWindow(*this, window, Switch(DocSwitch::FreeWindowAtOnce) || terminating);
    window = nullptr;

    ClearPages(terminating);

    for (int i = paragraphs_.Count() - 1; i >= 0; --i)
        delete paragraphs_.GetAs<TPar>(i);
    paragraphs_.Clear();
    for (int i = sections_.Count() - 1; i >= 0; --i)
        delete sections_.GetAs<TSection>(i);
    delete styleList;
    ReleaseFragment(selection);
    ReleaseFragment(previousSelection);
    ReleaseFragment(savedSelection);
    for (auto* state : selectionStates)
        ReleaseFragment(state);
    std::free(switchStack_);
}

// --- document objects ------------------------------------------------------------------------

void TDoc::AdoptObject(std::unique_ptr<TField> object) {
    if (object)
        objects_.push_back(std::move(object));
}

// Hands ownership to the caller; an object this document does not own, null included, gives null
// and changes nothing.
std::unique_ptr<TField> TDoc::ReleaseObject(TField* object) {
    const auto it = std::find_if(objects_.begin(), objects_.end(),
                                 [object](const std::unique_ptr<TField>& owned) { return owned.get() == object; });
    if (it == objects_.end())
        return nullptr;
    std::unique_ptr<TField> released = std::move(*it);
    objects_.erase(it);
    return released;
}

// --- paragraphs and stories ------------------------------------------------------------------

int TDoc::GetStoryOfParagraph(int index) const {
    // Adds up the counts until the index falls below the sum. With counts 10, 0 and 2, index 10
    // passes the empty story 1 and lands in story 2; an index past the end goes to HeadersFooters.
    int end = 0;
    for (int story = 0; story < Story::Count; ++story) {
        end += storyCounts_[story];
        if (index < end)
            return story;
    }
    return Story::HeadersFooters;
}

int TDoc::GetStoryStart(int story) const {
    int start = 0;
    for (int s = 0; s < story && s < Story::Count; ++s)
        start += storyCounts_[s];
    return start;
}

// Inclusive, so an empty story ends one before its start: start 10 gives end 9. AppendParagraph
// relies on this when it inserts at the end plus one.
int TDoc::GetStoryEnd(int story) const { return GetStoryStart(story) + storyCounts_[story] - 1; }

bool TDoc::IsParagraphInactive(int index) const {
    if (Switch(DocSwitch::PrinterDrawing) || printPreview)
        return false;
    const bool inHeaders = GetStoryOfParagraph(index) == Story::HeadersFooters;
    return editedHeaderFooter ? !inHeaders : inHeaders;
}

int TDoc::ParLength(int index) const { return Paragraph(index)->Length(); }

void TDoc::ReleasePlainTexts() {
    for (int i = 0; i < ParagraphCount(); ++i)
        Paragraph(i)->ReleasePlainText();
}

// Takes ownership of the paragraph. The index must lie within the story's stretch or one past its
// end, since the counts decide later which story a paragraph belongs to.
void TDoc::InsertParagraph(int index, int story, TPar* paragraph) {
    paragraphs_.Insert(index, paragraph);
    ++storyCounts_[story];
    SetOutlineChanged(*this, true);
    ClearTableCache();
    RenumberParagraphs(index);
    if (story == Story::Main)
        WriteSwitch(DocSwitch::SectionRangesStale, true);
}

TPar* TDoc::AppendParagraph(int story) {
    auto* paragraph = new TPar(this);
    paragraph->format = DefaultParFormat();
    InsertParagraph(GetStoryEnd(story) + 1, story, paragraph);
    return paragraph;
}

void TDoc::DeleteParagraphs(int index, int count) {
    for (int i = index; i < index + count; ++i) {
        // The index stays fixed because the rest moves down into it, and the story is looked up
        // anew for each paragraph. With counts 10 and 2, deleting two from index 9 takes one from
        // story 0 and then one from story 1.
        --storyCounts_[GetStoryOfParagraph(index)];
        delete paragraphs_.GetAs<TPar>(index);
        paragraphs_.Delete(index);
    }
    SetOutlineChanged(*this, true);
    RenumberParagraphs(index);
    ClearTableCache();
    WriteSwitch(DocSwitch::SectionRangesStale, true);
}

void TDoc::RenumberParagraphs(int from) {
    // Every paragraph from the first changed one on moved; readers expect index == position.
    for (int i = from < 0 ? 0 : from; i < paragraphs_.Count(); ++i)
        paragraphs_.GetAs<TPar>(i)->index = i;
}

// --- formatted-text blocks -------------------------------------------------------------------

void TDoc::AppendParagraphsToBlock(int first, int count, TMemory& block) const {
    const int from = std::max(first, 0);
    const int to = std::min(first + std::max(count, 0), paragraphs_.Count());
    ParFormat previous = AllMixedParFormat();
    for (int i = from; i < to; ++i) {
        const TPar* paragraph = Paragraph(i);
        block.AppendMemory(paragraph->Stream());
        block.AppendByte(29);
        // The format is written again only when it differs from the last one written, so formats
        // A, A, B are stored after the first and third paragraph and a reader must carry A over
        // the second.
        if (i == from || !ParFormatsEqual(paragraph->format, previous)) {
            block.AppendByte(30);
            block.Append(paragraph->format.bytes, static_cast<int>(sizeof(paragraph->format.bytes)));
            previous = paragraph->format;
        }
    }
}

bool TDoc::TakeBlockObjects(TDoc& source, TMemory& block, int mode) {
    const bool copy = mode == BlockObjects::Copy;
    // Each object is taken once, however many tags name it (a field's start and end).
    std::unordered_map<std::uint32_t, std::uint32_t> taken;
    auto take = [&](int type, std::uint32_t handle) -> std::uint32_t {
        const ModelObjectKind kind = ModelObjectKindOf(handle);
        // A freed object, or a handle of the wrong kind: the tag names nothing here.
        if (handle == 0 || kind != KindOfReferenceTag(type))
            return 0;
        // A row belongs to its row-end paragraph, which the source frees with its text, and no
        // two paragraphs may own one: every row-end tag gets a row of its own.
        if (kind == ModelObjectKind::Row)
            return CreateTableRow(TableRowFromHandle(handle)->record);
        if (auto found = taken.find(handle); found != taken.end())
            return found->second;
        std::uint32_t result = handle;
        if (kind == ModelObjectKind::Section) {
            auto* section = LookupModelObjectAs<TSection>(handle, kind);
            TDoc* owner = section->Document();
            // A moved section is kept when it is already ours, taken over when the source lets it
            // go, and otherwise replaced by a new section with the same format. Copying uses the
            // last way too, so the source keeps its own.
            if (!copy && owner == this) {
                result = handle;
            } else if (!copy && owner == &source && source.DetachSection(section)) {
                AdoptSection(section);
            } else {
                auto* twin = new TSection(this);
                twin->AssignFormat(*section);
                AdoptSection(twin);
                result = twin->Handle();
            }
        } else if (ModelObjectTransfer* transfer = objectTransfers[static_cast<std::size_t>(kind)]) {
            result = copy ? transfer->CopyObject(source, *this, handle) : transfer->MoveObject(source, *this, handle);
        }
        // Recorded under the old handle, so a field's end tag receives the same new handle as its
        // start tag.
        taken.emplace(handle, result);
        return result;
    };
    // The block is checked whole before any object is taken.
    return RemapBlockReferences(block, take);
}

// --- switches --------------------------------------------------------------------------------

void TDoc::SetSwitch(int n, bool value) { WriteSwitch(n, value); }

void TDoc::PushEntry(int n, bool value) {
    // Nothing is pushed for a number out of range, so such a call must not be matched by a pop.
    if (n < 0 || n >= kSwitchCount)
        return;
    if (stackTop_ >= stackCapacity_) {
        // Kept apart from switchStack_, which stays valid when realloc fails. The 17th entry takes
        // the capacity from 32 to 64 bytes.
        auto* grown = static_cast<std::uint16_t*>(std::realloc(switchStack_, static_cast<std::size_t>(stackCapacity_) * 2));
        if (!grown)
            throw std::bad_alloc();
        switchStack_ = grown;
        stackCapacity_ *= 2;
    }
    // The top bit keeps the old value and the low bits the number: switch 14 gives 0x800E when it
    // was on and 0x000E when off. stackTop_ counts bytes, hence the halving.
    switchStack_[stackTop_ / 2] = static_cast<std::uint16_t>(n | (switches_[n] ? 0x8000 : 0));
    stackTop_ += 2;
    switches_[n] = value ? 1 : 0;
}

void TDoc::PushFlag(int n) { PushEntry(n, true); }
void TDoc::PushFlagCleared(int n) { PushEntry(n, false); }

void TDoc::PopFlag() {
    // An unbalanced pop must not read below the stack.
    if (stackTop_ <= 0)
        return;
    stackTop_ -= 2;
    const std::uint16_t entry = switchStack_[stackTop_ / 2];
    // The mask leaves 8 bits for the number, so switch numbers must stay below 256. Changes made
    // to the switch since the push are undone.
    switches_[entry & 0xFF] = (entry & 0x8000) ? 1 : 0;
}

void TDoc::PopFlags(int count) {
    while (count-- > 0)
        PopFlag();
}

void TDoc::BeginEdit(TDoc* document) {
    if (editNesting == 0)
        failedEditDocument = nullptr;
    editedDocument = document;
    ++editNesting;
}

// Detects failure when called during stack unwinding, as from a destructor. The first document
// recorded stays, so outer edits ending under the same exception do not replace it. An unmatched
// call is ignored.
void TDoc::EndEdit() {
    if (editNesting > 0) {
        // An edit that ends while an exception passes through failed.
        if (std::uncaught_exceptions() > 0 && !failedEditDocument)
            failedEditDocument = editedDocument;
        --editNesting;
    }
}

// Clears the record, so a second call returns null; the destructor clears it too, so the pointer
// does not name a deleted document.
TDoc* TDoc::TakeFailedEditDocument() {
    TDoc* document = failedEditDocument;
    failedEditDocument = nullptr;
    return document;
}

TDoc* TDoc::EditedDocument() { return editedDocument; }
int TDoc::EditNesting() { return editNesting; }

void TDoc::SetModified(bool value) {
    if (modified_ == static_cast<std::uint8_t>(value))
        return;
    modified_ = value;
    GetDocumentServices().ModifiedChanged(*this);
}

bool TDoc::IsTemplate() const {
    if (Switch(DocSwitch::NeverSaved) || fileName.empty())
        return false;
    return GetDocumentServices().IsInTemplatesFolder(fileName);
}

// --- zoom and conversions --------------------------------------------------------------------

void TDoc::SetZoomPercent(int percent) {
    // The floor of 1 keeps SetZoom from dividing by 0; the range 10 to 500 is enforced by the
    // callers in the view code.
    zoom_ = percent < 1 ? 1 : percent;
    effectiveZoom_ = zoom_;
    const int ppi = ScreenPpi();
    zoomedPpiX_ = ppi * zoom_ / 100;
    zoomedPpiY_ = ppi * zoom_ / 100;
    // A low zoom can truncate the resolution to 0, as 96 * 1 / 100 does, and the pixel-to-twip
    // conversions divide by it. Both axes hold the same value, so testing one is enough.
    if (zoomedPpiX_ < 1)
        zoomedPpiX_ = zoomedPpiY_ = 1;
    RecomputePageMetrics();
}

// At 96 ppi, 7 twips give 672 / 1440 and so 0 pixels; 8 twips leave a remainder of 768, at least
// 720, and give 1.
int TDoc::TwipsToPixelsX(int twips) const {
    return ScaleRoundedUp(static_cast<std::int64_t>(twips) * zoomedPpiX_, 1440, 720);
}

int TDoc::TwipsToPixelsY(int twips) const {
    return ScaleRoundedUp(static_cast<std::int64_t>(twips) * zoomedPpiY_, 1440, 720);
}

RECT TDoc::TwipsRectToPixels(const RECT& twips) const {
    // Edges are converted one by one, so rectangles that share an edge in twips share it in
    // pixels, though a width may differ from its own conversion: at 96 ppi edges 8 and 22 both
    // become 1, while 14 twips make 1 pixel.
    return RECT{TwipsToPixelsX(twips.left), TwipsToPixelsY(twips.top), TwipsToPixelsX(twips.right),
                TwipsToPixelsY(twips.bottom)};
}

int TDoc::ScaledTwipsToPixelsX(int twips, int percent) const {
    return ScaleRoundedUp(static_cast<std::int64_t>(twips) * zoomedPpiX_ * percent, 144000, 72000);
}

int TDoc::ScaledTwipsToPixelsY(int twips, int percent) const {
    return ScaleRoundedUp(static_cast<std::int64_t>(twips) * zoomedPpiY_ * percent, 144000, 72000);
}

// MulDiv rounds to the nearest value; 1 pixel at 96 ppi is 15 twips.
int TDoc::PixelsToTwipsX(int pixels) const { return MulDiv(pixels, 1440, zoomedPpiX_); }
int TDoc::PixelsToTwipsY(int pixels) const { return MulDiv(pixels, 1440, zoomedPpiY_); }

int TDoc::ApplyZoom(int value) const {
    return zoom_ == 100 ? value : ScaleRoundedUp(static_cast<std::int64_t>(value) * zoom_, 100, 50);
}

int TDoc::ApplyEffectiveZoom(int value) const {
    return effectiveZoom_ == 100 ? value : ScaleRoundedUp(static_cast<std::int64_t>(value) * effectiveZoom_, 100, 50);
}

int TDoc::HalfPointsToFontHeight(int halfPoints) const {
    // An inch has 144 half-points: 24 of them at 96 ppi give 2304 / 144 = 16, returned as -16.
    // Windows font heights below 0 mean character height; sizes under 3 pixels are raised to 3.
    const int pixels = ScaleRoundedUp(static_cast<std::int64_t>(halfPoints) * zoomedPpiY_, 144, 72);
    return pixels < 3 ? -3 : -pixels;
}

// --- names -----------------------------------------------------------------------------------

const char16_t* TDoc::FormatExtension(int format) {
    static const char16_t* const extensions[] = {u".rtf", u".doc", u".docx", u".odt", u".cod", u".wri", u".txt"};
    return format >= 0 && format <= DocFormat::PlainText ? extensions[format] : extensions[0];
}

std::u16string TDoc::MakeNewDocName() const {
    DocumentServices& host = GetDocumentServices();
    const std::u16string folder = host.UserFilesFolder();
    const std::u16string extension = FormatExtension(documentFormat);
    int counter = host.NewDocumentCounter();
    if (counter < 1 || counter > 99)
        counter = 1;
    for (int tries = 0;; ++tries) {
        // The first 100 tries run through 1 to 99 from the counter on, wrapping after 99; with all
        // of them open, later tries use 100, 101 and so on. Names of open documents are finite, so
        // the loop ends.
        const int number = tries >= 100 ? tries : counter;
        counter = counter >= 99 ? 1 : counter + 1;
        char digits[16];
        std::snprintf(digits, sizeof digits, "Doc%.2d", number);
        std::u16string name = folder;
        if (!name.empty() && name.back() != u'/')
            name += u'/';
        for (const char* c = digits; *c; ++c)
            name += static_cast<char16_t>(*c);
        name += extension;
        bool open = false;
        for (TDoc* document : liveDocuments)
            open = open || document->fileName == name;
        if (!open) {
            // Saves the advanced counter, so after Doc07 the next search starts at 8.
            host.SetNewDocumentCounter(counter);
            return name;
        }
    }
}

int OutlineLevelOf(const TDoc& document, int paragraph) {
    return GetParFormatAttr(document.Paragraph(paragraph)->format, ParAttr::OutlineLevel);
}

}  // namespace model
