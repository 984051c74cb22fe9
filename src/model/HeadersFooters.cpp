#include "model/HeadersFooters.h"

#include "model/Paragraph.h"
#include "model/Section.h"

namespace model {

namespace {

HeaderFooterStoryCreator storyCreator = nullptr;

// The paragraph of story 3 whose stream opens the object, -1 when none does.
int FindStoryParagraph(const TDoc& document, std::uint32_t object) {
    for (int i = document.GetStoryStart(Story::HeadersFooters); i < document.ParagraphCount(); ++i) {
        const TMemory& stream = document.Paragraph(i)->Stream();
        const std::uint8_t* data = stream.Data();
        for (int pos = 0, size = stream.Size(); pos < size;) {
            const int length = StreamItemLength(data, pos, size);
            if (data[pos] == 0 && length == kTagSize && TagTypeAt(data, pos) == TagType::ObjectStart &&
                TagValueAt(data, pos) == object)
                return i;
            pos += length;
        }
    }
    return -1;
}

}  // namespace

void SetHeaderFooterStoryCreator(HeaderFooterStoryCreator creator) { storyCreator = creator; }

bool TDoc::IsEditingHeaderFooter() const { return editedHeaderFooter != 0; }

void TDoc::ToggleHeaderFooterMode(std::uint32_t object, int page, const DocPosition* returnTo) {
    if (IsEditingHeaderFooter()) {
        editedHeaderFooter = 0;
        editedHeaderFooterPage = -1;
        cursor = returnTo && returnTo->paragraph != kNoPage ? *returnTo : headerFooterReturn;
        return;
    }
    headerFooterReturn = cursor;
    // Headers and footers are edited on the page as printed.
    printPreview = 0;
    viewMode = 0;
    if (storyCreator)
        storyCreator(*this);
    EnterHeaderFooter(object, page);
}

void TDoc::EnterHeaderFooter(std::uint32_t object, int page) {
    if (object == 0 && SectionCount() > 0)
        object = Section(0)->headerFooter[HeaderSlot::Header];
    editedHeaderFooter = object;
    editedHeaderFooterPage = page < 0 ? 0 : page;
    // The story's start, found in the text itself: the object index may not be current yet.
    if (const int paragraph = object ? FindStoryParagraph(*this, object) : -1; paragraph >= 0)
        cursor = DocPosition{paragraph, 0, editedHeaderFooterPage, 0};
}

}  // namespace model
