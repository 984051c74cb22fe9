// What a document keeps for whoever shows its outline: the mark that its headings may have
// changed (set whenever paragraphs, their texts or their formats change; the reader clears it),
// the outline list the side panel owns for it, and the paragraph flag bits the outline uses.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace model {

class TDoc;

// The side panel's outline of a document; the side panel defines what it holds.
class TDocOutlineList {
public:
    virtual ~TDocOutlineList() = default;
};

// Bits of TPar::flags that only the outline reads: the heading is collapsed, or selected, there.
namespace OutlineParFlag {
enum : std::uint16_t { MapCollapsed = 0x2000, MapSelected = 0x4000 };
}

// True until cleared, and again after any change of paragraphs, texts or formats.
bool OutlineChanged(const TDoc& document);
void SetOutlineChanged(const TDoc& document, bool changed);
// The document's outline list (null before one is set); it goes with the document.
TDocOutlineList* OutlineListOf(const TDoc& document);
void SetOutlineList(const TDoc& document, std::unique_ptr<TDocOutlineList> list);
// Every document that exists now (hidden ones too), in creation order.
const std::vector<TDoc*>& LiveDocuments();

}  // namespace model
