#include "model/HeadersFooters.h"

#include "model/Paragraph.h"
#include "model/Section.h"
#include "platform/ServicePorts.h"

namespace model {

namespace {

HeaderFooterStoryCreator storyCreator = nullptr;
PageHeaderFooterLookup pageLookup = nullptr;
EditedHeaderFooterLayout editedLayout = nullptr;

bool HasObjectTag(const TPar& paragraph, int type, std::uint32_t object) {
    const std::uint8_t* data = paragraph.Stream().Data();
    for (int pos = 0, size = paragraph.Stream().Size(); pos < size;) {
        const int length = StreamItemLength(data, pos, size);
        if (data[pos] == 0 && length == kTagSize && TagTypeAt(data, pos) == type && TagValueAt(data, pos) == object)
            return true;
        pos += length;
    }
    return false;
}

bool ClosesObject(const TPar& paragraph, std::uint32_t object) {
    return HasObjectTag(paragraph, TagType::ObjectEnd, object);
}

// The paragraph of story 3 whose stream opens the object, -1 when none does.
int FindStoryParagraph(const TDoc& document, std::uint32_t object) {
    for (int i = document.GetStoryStart(Story::HeadersFooters); i < document.ParagraphCount(); ++i)
        if (HasObjectTag(*document.Paragraph(i), TagType::ObjectStart, object))
            return i;
    return -1;
}

}  // namespace

void SetHeaderFooterStoryCreator(HeaderFooterStoryCreator creator) { storyCreator = creator; }
QUILLORA_SERVICE_PORT(SetHeaderFooterStoryCreator, storyCreator != nullptr);
void SetPageHeaderFooterLookup(PageHeaderFooterLookup lookup) { pageLookup = lookup; }
QUILLORA_SERVICE_PORT(SetPageHeaderFooterLookup, pageLookup != nullptr);
void SetEditedHeaderFooterLayout(EditedHeaderFooterLayout layout) { editedLayout = layout; }
QUILLORA_SERVICE_PORT(SetEditedHeaderFooterLayout, editedLayout != nullptr);

bool TDoc::IsEditingHeaderFooter() const { return editedHeaderFooter != 0; }

void TDoc::ToggleHeaderFooterMode(std::uint32_t object, int page, const DocPosition* returnTo) {
    if (IsEditingHeaderFooter()) {
        // A selection inside the story must not outlive the mode: the caret goes back to the body.
        PushFlag(DocSwitch::NoSelectionRepaint);
        CollapseSelection(0);
        PopFlag();
        if (editedLayout)
            editedLayout(*this, editedHeaderFooterPage, editedHeaderFooter, false);
        editedHeaderFooter = 0;
        editedHeaderFooterPage = -1;
        cursor = returnTo && returnTo->paragraph != kNoPage ? *returnTo : headerFooterReturn;
        TakeFormatsAtCursor();
        return;
    }
    headerFooterReturn = cursor;
    // Headers and footers are edited on the page as printed.
    if (printPreview)
        SetPrintPreview(false, 0, 0);
    SetViewMode(0);
    if (storyCreator)
        storyCreator(*this);
    EnterHeaderFooter(object, page);
}

void TDoc::RefreshEditedHeaderFooter() {
    if (!IsEditingHeaderFooter() || !pageLookup)
        return;
    std::uint32_t header = 0, footer = 0;
    if (!pageLookup(*this, editedHeaderFooterPage, header, footer) ||
        (header != editedHeaderFooter && footer != editedHeaderFooter)) {
        editedHeaderFooter = 0;
        editedHeaderFooterPage = -1;
        return;
    }
    // The story may have moved with the repagination; a cursor outside it goes to its start.
    int paragraph = 0, end = 0;
    if (!GetHeaderFooterRange(editedHeaderFooter, paragraph, end))
        return;
    if (cursor.paragraph < paragraph || cursor.paragraph > end)
        cursor = DocPosition{paragraph, 0, editedHeaderFooterPage, 0};
    if (editedLayout)
        editedLayout(*this, editedHeaderFooterPage, editedHeaderFooter, true);
}

bool TDoc::GetHeaderFooterRange(std::uint32_t object, int& first, int& last) const {
    first = object ? FindStoryParagraph(*this, object) : -1;
    if (first < 0)
        return false;
    last = first;
    const int storyEnd = GetStoryEnd(Story::HeadersFooters);
    while (last < storyEnd && !ClosesObject(*Paragraph(last), object))
        ++last;
    return true;
}

bool TDoc::GetPageHeaderFooter(int page, std::uint32_t& header, std::uint32_t& footer) {
    header = footer = 0;
    return pageLookup && pageLookup(*this, page, header, footer);
}

void TDoc::EnterHeaderFooter(std::uint32_t object, int page) {
    if (page < 0)
        page = 0;
    if (object == 0) {
        // The header the page shows (its footer when it has no header); the first section's
        // header for a page not laid out.
        std::uint32_t header = 0, footer = 0;
        if (editedLayout)
            editedLayout(*this, page, 0, true);
        if (pageLookup && pageLookup(*this, page, header, footer))
            object = header ? header : footer;
        if (object == 0 && SectionCount() > 0)
            object = Section(0)->headerFooter[HeaderSlot::Header];
    }
    if (editedLayout && IsEditingHeaderFooter())
        editedLayout(*this, editedHeaderFooterPage, editedHeaderFooter, false);
    // The caret goes to the story's start; a selection elsewhere would be left behind.
    PushFlag(DocSwitch::NoSelectionRepaint);
    PushFlag(DocSwitch::NoRepaint);
    CollapseSelection(0);
    PopFlags(2);
    editedHeaderFooter = object;
    editedHeaderFooterPage = page;
    if (editedLayout && object)
        editedLayout(*this, editedHeaderFooterPage, object, true);
    // The story's start, found in the text itself: the object index may not be current yet.
    if (const int paragraph = object ? FindStoryParagraph(*this, object) : -1; paragraph >= 0)
        cursor = DocPosition{paragraph, 0, editedHeaderFooterPage, 0};
}

}  // namespace model
