#include "editing/SubOperations.h"

#include <algorithm>
#include <cstring>

#include "editing/EditPositions.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "model/DocObjects.h"
#include "model/ObjectHandles.h"
#include "model/OutlineState.h"
#include "model/ParagraphTags.h"
#include "model/Shapes.h"
#include "model/Tables.h"
#include "platform/Nls.h"

namespace editing {

using model::TDoc;
using model::TPar;

namespace {

std::string StreamBytes(const TPar& paragraph, int from, int to) {
    const auto view = paragraph.Stream().View();
    return std::string(view.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

void SetStream(TPar& paragraph, const std::string& bytes) {
    paragraph.SetStream(bytes.data(), static_cast<int>(bytes.size()));
    paragraph.StreamChanged();
}

std::size_t StreamHash(const TPar& paragraph) { return std::hash<std::string_view>{}(paragraph.Stream().View()); }

// Smart spacing inserts and deletes text on the user's behalf: not an edit to remember.
constexpr int kSmartSpacingRunning = 140;

model::TShape* ShapeOf(std::uint32_t handle) {
    return model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
}

// The shape a picture tag or a shape-anchor start tag stands for, else null.
model::TShape* TaggedShape(int type, std::uint32_t value) {
    if (type == model::TagType::Shape)
        return ShapeOf(value);
    if (type == model::TagType::ObjectStart)
        if (const model::TField* object = model::FieldFromHandle(value))
            if (object->kind == model::FieldKind::ShapeAnchor)
                return ShapeOf(object->shape);
    return nullptr;
}

// Paragraphs first..last are about to be freed: no shape may keep pointing at them. The shapes
// whose tags come back into the text are pointed at their new place then.
void ForgetAnchorsIn(TDoc& document, int first, int last) {
    for (int i = 0; i < document.shapes.Count(); ++i)
        if (model::TShape* shape = ShapeOf(static_cast<std::uint32_t>(document.shapes.GetInt(i))))
            for (int p = first; p <= last && shape->anchorParagraph; ++p)
                if (shape->anchorParagraph == document.Paragraph(p))
                    shape->anchorParagraph = nullptr;
}

// A paragraph about to be freed whose text lives on elsewhere: its row-end tags must not free
// their rows.
void ForgetStream(TPar& paragraph) { paragraph.SetStream("", 0); }

}  // namespace

void ReanchorShapes(TDoc& document, int first, int last) {
    for (int p = std::max(0, first); p <= last && p < document.ParagraphCount(); ++p) {
        TPar& paragraph = *document.Paragraph(p);
        model::ForEachParagraphTag(paragraph, [&](int, int, int type, std::uint32_t value) {
            if (model::TShape* shape = TaggedShape(type, value)) {
                shape->anchorParagraph = &paragraph;
                shape->anchorIndex = p;
            }
            return true;
        });
    }
}

AttributeState AttributeStateAt(const TPar& paragraph, int limit) {
    AttributeState state;
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = std::min(limit, paragraph.Stream().Size());
    for (int pos = 0; pos < size;) {
        const int length = model::StreamItemLength(data, pos, paragraph.Stream().Size());
        if (data[pos] == 0 && length == model::kTagSize && pos + length <= size) {
            const int type = data[pos + 1];
            if (type < model::CharSlot::Count) {
                state.value[type] = static_cast<std::int32_t>(model::TagValueAt(data, pos));
                state.present[type] = true;
            }
        }
        pos += length;
    }
    return state;
}

namespace {

bool IsCharacterItem(const std::uint8_t* data, int pos, int length) {
    return data[pos] != 0 || (length == model::kTagSize && model::TagInSet(model::kCharacterTags, data[pos + 1]));
}

// Calls visit(type, value) for every whole tag of a byte string.
template <typename Visit>
void ForEachTag(const std::string& bytes, Visit visit) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    for (int pos = 0; pos < size;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] == 0 && length == model::kTagSize)
            visit(data[pos + 1], model::TagValueAt(data, pos));
        pos += length;
    }
}

int CharCount(const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int chars = 0;
    for (int pos = 0; pos < size;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (IsCharacterItem(data, pos, length))
            chars += data[pos] != 0 ? length : 1;
        pos += length;
    }
    return chars;
}

bool HasObjectTags(const std::string& bytes) {
    bool found = false;
    ForEachTag(bytes, [&](int type, std::uint32_t) {
        found = found || type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd;
    });
    return found;
}

}  // namespace

int CharStartPosition(const TPar& paragraph, int n) {
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    int chars = 0;
    for (int pos = 0; pos < size;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (IsCharacterItem(data, pos, length)) {
            const int count = data[pos] != 0 ? length : 1;
            if (n < chars + count)
                return pos + (data[pos] != 0 ? n - chars : 0);
            chars += count;
        }
        pos += length;
    }
    return size;
}

int CharEndPosition(const TPar& paragraph, int n) {
    if (n <= 0)
        return 0;
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    int chars = 0;
    for (int pos = 0; pos < size;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (IsCharacterItem(data, pos, length)) {
            const int count = data[pos] != 0 ? length : 1;
            if (n <= chars + count)
                return data[pos] != 0 ? pos + (n - chars) : pos + length;
            chars += count;
        }
        pos += length;
    }
    return size;
}

std::string AttributeFixup(const TDoc& document, const AttributeState& before, const AttributeState& after) {
    TMemory tags;
    for (int slot = 0; slot < model::CharSlot::Count; ++slot) {
        const std::int32_t wanted = after.present[slot] ? after.value[slot] : model::DefaultCharFormat()[slot];
        const std::int32_t current = before.present[slot] ? before.value[slot] : model::DefaultCharFormat()[slot];
        if (wanted != current)
            model::AppendParagraphTag(tags, slot, static_cast<std::uint32_t>(wanted));
    }
    return std::string(tags.View());
}

namespace {

struct EdgeTag {
    int pos;
    std::uint32_t object;  // 0 for an attribute or other zero-width tag
    bool isEnd;
};

EdgeTag EdgeTagAt(const std::uint8_t* data, int pos) {
    const int type = data[pos + 1];
    const bool objectTag = type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd;
    return {pos, objectTag ? model::TagValueAt(data, pos) : 0u, type == model::TagType::ObjectEnd};
}

bool IsZeroWidthTag(const std::uint8_t* data, int pos, int length) {
    return data[pos] == 0 && length == model::kTagSize && !IsCharacterItem(data, pos, length);
}

// The zero-width tags between the character before `cut` and `cut`, in stream order.
std::vector<EdgeTag> TagsBefore(const TPar& paragraph, int cut) {
    std::vector<EdgeTag> run;
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    for (int pos = 0; pos < std::min(cut, size);) {
        const int length = model::StreamItemLength(data, pos, size);
        if (IsZeroWidthTag(data, pos, length))
            run.push_back(EdgeTagAt(data, pos));
        else
            run.clear();
        pos += length;
    }
    return run;
}

// The zero-width tags from `cut` up to the next character.
std::vector<EdgeTag> TagsAfter(const TPar& paragraph, int cut) {
    std::vector<EdgeTag> run;
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    for (int pos = cut; pos < size;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (!IsZeroWidthTag(data, pos, length))
            break;
        run.push_back(EdgeTagAt(data, pos));
        pos += length;
    }
    return run;
}

// An object lying wholly in the deleted text with a tag at its edge (a note reference mark
// around its number, an anchor) leaves with the text: otherwise it would stay behind empty, or
// with only one of its tags. Only the tags such objects need are taken; others at the edges stay.
void WidenOverEdgeObjects(const TPar& start, const TPar& end, const std::string& removed, int& cut, int& endCut) {
    const std::vector<EdgeTag> before = TagsBefore(start, cut), after = TagsAfter(end, endCut);
    struct Where {
        int before = 0, inside = 0, after = 0;  // tags of the object in each place
    };
    std::vector<std::pair<std::uint32_t, Where>> objects;
    auto where = [&](std::uint32_t object) -> Where& {
        for (auto& [handle, place] : objects)
            if (handle == object)
                return place;
        return objects.emplace_back(object, Where{}).second;
    };
    for (const EdgeTag& tag : before)
        if (tag.object)
            ++where(tag.object).before;
    for (const EdgeTag& tag : after)
        if (tag.object)
            ++where(tag.object).after;
    ForEachTag(removed, [&](int type, std::uint32_t value) {
        if (type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd)
            for (auto& [handle, place] : objects)
                if (handle == value)
                    ++place.inside;
    });
    std::vector<std::uint32_t> candidates;
    for (const auto& [handle, place] : objects)
        if (place.before + place.inside + place.after == 2 && place.before < 2 && place.after < 2)
            candidates.push_back(handle);
    auto isCandidate = [&](std::uint32_t object) {
        return std::find(candidates.begin(), candidates.end(), object) != candidates.end();
    };
    for (;;) {
        int newCut = cut, newEnd = endCut;
        for (auto it = before.rbegin(); it != before.rend(); ++it) {
            if (!it->object)
                continue;
            if (!isCandidate(it->object))
                break;
            newCut = it->pos;
        }
        for (const EdgeTag& tag : after) {
            if (!tag.object)
                continue;
            if (!isCandidate(tag.object))
                break;
            newEnd = tag.pos + model::kTagSize;
        }
        // An object whose tag at one edge cannot be taken keeps both.
        auto taken = [&](const EdgeTag& tag) { return tag.pos >= newCut; };
        auto takenAfter = [&](const EdgeTag& tag) { return tag.pos < newEnd; };
        std::vector<std::uint32_t> split;
        for (std::uint32_t object : candidates) {
            for (const EdgeTag& tag : before)
                if (tag.object == object && !taken(tag))
                    split.push_back(object);
            for (const EdgeTag& tag : after)
                if (tag.object == object && !takenAfter(tag))
                    split.push_back(object);
        }
        if (split.empty()) {
            cut = newCut;
            endCut = newEnd;
            return;
        }
        std::erase_if(candidates, [&](std::uint32_t object) {
            return std::find(split.begin(), split.end(), object) != split.end();
        });
    }
}

// Where text deleted at a character offset goes back into a rewritten paragraph: after the
// zero-width tags at the offset that stood before it, and before the first object tag that came
// there since (a tag the deletion left at its far edge, lifted and put back, stands after it).
int TextPlaceByOffset(const TPar& paragraph, int offset, const std::vector<std::pair<std::uint32_t, bool>>& before) {
    const int atChar = CharStartPosition(paragraph, offset);
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    for (int pos = offset > 0 ? CharEndPosition(paragraph, offset) : 0; pos < atChar;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (!IsZeroWidthTag(data, pos, length))
            break;
        const EdgeTag tag = EdgeTagAt(data, pos);
        if (tag.object && std::find(before.begin(), before.end(), std::make_pair(tag.object, tag.isEnd)) == before.end())
            return pos;
        pos += length;
    }
    return atChar;
}

// The character format in force at a stream position, every slot resolved.
model::CharFormat FormatInForceAt(std::string_view bytes, int limit, model::CharFormat format) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    for (int pos = 0; pos < std::min(limit, size);) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] == 0 && length == model::kTagSize && model::TagInSet(model::kAttributeTags, data[pos + 1]))
            format[data[pos + 1]] = static_cast<std::int32_t>(model::TagValueAt(data, pos));
        pos += length;
    }
    return format;
}

bool SameFormat(const model::CharFormat& a, const model::CharFormat& b) {
    return std::memcmp(a.slots, b.slots, sizeof a.slots) == 0;
}

// The object tags of a run of zero-width tags, sorted.
std::vector<std::uint64_t> ObjectTagsOf(const std::string& run) {
    std::vector<std::uint64_t> tags;
    ForEachTag(run, [&](int type, std::uint32_t value) {
        if (!model::TagInSet(model::kAttributeTags, type))
            tags.push_back((static_cast<std::uint64_t>(type) << 32) | value);
    });
    std::sort(tags.begin(), tags.end());
    return tags;
}

}  // namespace

// --- TInsDelOperation ------------------------------------------------------------------------

TInsDelOperation::TInsDelOperation(int startPar, int startOffset, int endPar, int endOffset)
    : startPar_(startPar), startOffset_(startOffset), endPar_(endPar), endOffset_(endOffset) {}

TInsDelOperation::TInsDelOperation(int paragraph, int offset, std::vector<BlockParagraph> block)
    : direction_(0), startPar_(paragraph), startOffset_(offset), endPar_(paragraph), endOffset_(offset) {
    if (block.empty())
        block.emplace_back();
    endPar_ = paragraph + static_cast<int>(block.size()) - 1;
    startTail_ = std::move(block.front().stream);
    startFormat_ = block.front().format;
    if (block.size() > 1) {
        endHead_ = std::move(block.back().stream);
        middle_.assign(std::make_move_iterator(block.begin() + 1), std::make_move_iterator(block.end() - 1));
    }
}

TInsDelOperation::~TInsDelOperation() {
    // Sections out of the document belong to the recorded text.
    for (auto& [index, section] : sections_)
        delete section;
    // A note body or mark that outlives its held partner must not point at it. The partner is
    // found by its handle: it may have been freed already.
    for (const HeldObject& held : heldObjects_)
        if (model::TField* partner = model::FieldFromHandle(held.partner))
            if (partner->linked == held.object.get())
                partner->linked = nullptr;
    if (direction_ != 0 || !ownsObjects_)
        return;
    // The text is out of the document: its rows and shapes go with it (a shape whose document
    // is already gone was freed with it).
    auto release = [&](const std::string& bytes) {
        ForEachTag(bytes, [&](int type, std::uint32_t value) {
            if (type == model::TagType::RowEnd)
                model::FreeTableRow(value);
            else if (model::TShape* shape = TaggedShape(type, value))
                shape->Document()->RemoveShape(shape);
        });
    };
    release(startTail_);
    for (const SavedParagraph& paragraph : middle_)
        release(paragraph.stream);
    release(endHead_);
}

void TInsDelOperation::Apply(TDoc& document) {
    if (userEdit_ < 0)
        userEdit_ = document.Switch(TempFlag::UserTextEdit) && !document.Switch(kSmartSpacingRunning);
    const bool indexWasClean = !document.Switch(SubOpFlag::FieldIndexStale);
    const bool movesObjects = HasObjectTags(startTail_) || HasObjectTags(endHead_) || !middle_.empty();
    const bool deleting = direction_ == 1;
    if (userEdit_ > 0)
        ForgetEditPosition(document, deleting ? model::DocPosition{endPar_, endOffset_, 0, 0}
                                              : model::DocPosition{startPar_, startOffset_, 0, 0});
    if (!(deleting ? Delete(document) : Insert(document)))
        return;
    model::DocRange changed{}, none{};
    model::MakeDocRange(startPar_, startOffset_, endPar_, endOffset_, changed);
    model::MakeCollapsedRange(0, 0, none);
    ShiftPositionsThroughEdit(document, deleting ? changed : none, deleting ? none : changed);
    if (userEdit_ > 0) {
        model::DocPosition edited = deleting ? changed.start : changed.end;
        // Text inserted under a collapsed heading is remembered at the end of the visible text.
        int hiddenFirst = -1, hiddenLast = -1;
        if (!deleting)
            document.FindCollapsedRange(edited.paragraph, hiddenFirst, hiddenLast);
        if (hiddenFirst > 0 && hiddenFirst >= startPar_)
            model::MakeDocPosition(hiddenFirst - 1, std::max(0, document.ParLength(hiddenFirst - 1) - 1), edited);
        RecordEditPosition(document, edited);
    }
    direction_ ^= 1;
    MarkFieldIndexDirty(document);
    // Text typed or removed inside one paragraph moves no object in or out: refreshing that
    // paragraph's positions keeps the index clean.
    const bool movedObjects = movesObjects || HasObjectTags(startTail_) || HasObjectTags(endHead_);
    if (indexWasClean && startPar_ == endPar_ && !movedObjects)
        RebuildFieldIndexSpan(document, startPar_, startPar_);
}

void TInsDelOperation::DetachObjects(TDoc& document, const std::string& bytes) {
    ForEachTag(bytes, [&](int type, std::uint32_t value) {
        if (type == model::TagType::SectionBreak) {
            for (int i = 0; i < document.SectionCount(); ++i) {
                model::TSection* section = document.Section(i);
                if (section->Handle() == value && document.DetachSection(section)) {
                    sections_.emplace_back(i, section);
                    break;
                }
            }
            return;
        }
        if (type == model::TagType::ObjectStart && ownsObjects_)
            if (model::TField* object = model::FieldFromHandle(value))
                if (std::unique_ptr<model::TField> owned = document.ReleaseObject(object)) {
                    const std::uint32_t partner = owned->linked ? owned->linked->Handle() : 0;
                    heldObjects_.push_back({std::move(owned), partner});
                }
        if (model::TShape* shape = TaggedShape(type, value)) {
            // Its paragraph may go: layout must not reach it through the shape.
            shape->anchorParagraph = nullptr;
            if (!(shape->flags & model::kShapeExcluded)) {
                shape->flags |= model::kShapeExcluded;
                excludedShapes_.push_back(shape->Handle());
            }
        }
    });
}

void TInsDelOperation::AttachObjects(TDoc& document) {
    bool numbered = false;
    for (HeldObject& held : heldObjects_) {
        const int kind = held.object->kind;
        numbered = numbered || kind == model::FieldKind::ShapeAnchor || kind == model::FieldKind::DropCap;
        document.AdoptObject(std::move(held.object));
    }
    heldObjects_.clear();
    for (std::uint32_t handle : excludedShapes_)
        if (model::TShape* shape = ShapeOf(handle))
            shape->flags &= static_cast<std::uint8_t>(~model::kShapeExcluded);
    if (!excludedShapes_.empty())
        document.ShapesChanged();
    excludedShapes_.clear();
    ReanchorShapes(document, startPar_, endPar_);
    if (numbered)
        document.SetSwitch(SubOpFlag::ListNumbersStale, true);
}

bool TInsDelOperation::Delete(TDoc& document) {
    const int count = document.ParagraphCount();
    if (startPar_ < 0 || startPar_ >= count)
        return false;
    // The last paragraph keeps its end mark: a paragraph without one cannot be edited again.
    if (endPar_ >= count) {
        endPar_ = count - 1;
        endOffset_ = document.Paragraph(endPar_)->Length() - 1;
    }
    if (endPar_ < startPar_ || (endPar_ == startPar_ && endOffset_ < startOffset_))
        endPar_ = startPar_, endOffset_ = startOffset_;
    if (endPar_ == count - 1)
        endOffset_ = std::min(endOffset_, document.Paragraph(endPar_)->Length() - 1);
    TPar& start = *document.Paragraph(startPar_);
    TPar& end = *document.Paragraph(endPar_);
    const int relayoutFrom = SectionStartBeforeEdit(document, false);
    // Rewritten meanwhile (reading formats normalises streams): the character offsets decide,
    // and the joined paragraph is normalised too, so that no tag the rewrite dropped comes back.
    bool rewritten = positionsKnown_ && (StreamHash(start) != leftStream_ ||
                                         (endPar_ != startPar_ && StreamHash(end) != rightStream_));
    // Rewritten only in how the tags are written: with the runs at the text's edges put back as
    // they were, the byte positions hold again.
    if (rewritten && RestoreEdgeRuns(document))
        rewritten = false;
    if (rewritten)
        positionsKnown_ = false;
    if (!positionsKnown_) {
        cut_ = CharStartPosition(start, startOffset_);
        endCut_ = CharEndPosition(end, endOffset_);
        if (endPar_ == startPar_)
            endCut_ = std::max(endCut_, cut_);
        std::string removed;
        if (endPar_ == startPar_) {
            removed = StreamBytes(start, cut_, endCut_);
        } else {
            removed = StreamBytes(start, cut_, start.Stream().Size()) + StreamBytes(end, 0, endCut_);
            for (int i = startPar_ + 1; i < endPar_; ++i)
                removed += std::string(document.Paragraph(i)->Stream().View());
        }
        WidenOverEdgeObjects(start, end, removed, cut_, endCut_);
    }
    const int endCut = std::clamp(endCut_, 0, end.Stream().Size());
    cut_ = std::clamp(cut_, 0, endPar_ == startPar_ ? endCut : start.Stream().Size());
    tagsBeforeCut_.clear();
    for (const EdgeTag& tag : TagsBefore(start, cut_))
        if (tag.object)
            tagsBeforeCut_.emplace_back(tag.object, tag.isEnd);
    cutState_ = AttributeStateAt(start, cut_);
    endState_ = AttributeStateAt(end, endCut);
    // Slots that the tags standing right after the range set again need nothing written.
    AttributeState needed = endState_;
    const std::uint8_t* endData = end.Stream().Data();
    for (int pos = endCut, size = end.Stream().Size(); pos < size;) {
        const int length = model::StreamItemLength(endData, pos, size);
        if (IsCharacterItem(endData, pos, length) || length != model::kTagSize)
            break;
        const int type = endData[pos + 1];
        if (type < model::CharSlot::Count) {
            needed.present[type] = cutState_.present[type];
            needed.value[type] = cutState_.value[type];
        }
        pos += length;
    }
    const std::string fixup = AttributeFixup(document, cutState_, needed);
    fixupLength_ = static_cast<int>(fixup.size());
    std::string joined = StreamBytes(start, 0, cut_) + fixup + StreamBytes(end, endCut, end.Stream().Size());
    if (endPar_ == startPar_) {
        startTail_ = StreamBytes(start, cut_, endCut);
        DetachObjects(document, startTail_);
    } else {
        startTail_ = StreamBytes(start, cut_, start.Stream().Size());
        endHead_ = StreamBytes(end, 0, endCut);
        DetachObjects(document, startTail_);
        for (int i = startPar_ + 1; i < endPar_; ++i) {
            TPar& paragraph = *document.Paragraph(i);
            middle_.push_back({std::string(paragraph.Stream().View()), paragraph.format});
            DetachObjects(document, middle_.back().stream);
        }
        DetachObjects(document, endHead_);
        for (int i = startPar_; i <= endPar_; ++i)
            if (model::GetParFormatAttr(document.Paragraph(i)->format, model::ParAttr::List) != 0)
                document.SetSwitch(SubOpFlag::ListNumbersStale, true);
        startFormat_ = start.format;
        start.format = end.format;
        // Their rows now belong to the held text or to the joined paragraph.
        for (int i = startPar_ + 1; i <= endPar_; ++i)
            ForgetStream(*document.Paragraph(i));
        ForgetAnchorsIn(document, startPar_ + 1, endPar_);
        document.DeleteParagraphs(startPar_ + 1, endPar_ - startPar_);
        document.SetSwitch(SubOpFlag::SectionRangesStale, true);
        document.SetSwitch(SubOpFlag::StylesStale, true);
    }
    SetStream(start, joined);
    if (rewritten) {
        model::NormalizeParagraphStream(start);
        edgeRunsKnown_ = false;
    } else {
        KeepEdgeRuns(document);
    }
    ReanchorShapes(document, startPar_, startPar_);
    restoreByOffsets_ = rewritten;
    positionsKnown_ = true;
    leftStream_ = StreamHash(start);
    document.SetSwitch(SubOpFlag::OutlineStale, true);
    document.MarkChangedFromParagraph(relayoutFrom);
    document.ClearTableCache();
    return true;
}

int TInsDelOperation::SectionStartBeforeEdit(TDoc& document, bool inserting) const {
    if ((!inserting && endPar_ <= startPar_) || document.GetStoryOfParagraph(startPar_) != model::Story::Main)
        return startPar_;
    // A deletion matters when the section ends inside the deleted span, before the story's end.
    const model::TSection* section = document.GetSectionOfParagraph(startPar_);
    if (!section || (!inserting && (section->lastParagraph >= endPar_ ||
                                    section->lastParagraph >= document.GetStoryEnd(model::Story::Main))))
        return startPar_;
    return std::min(startPar_, section->firstParagraph);
}

bool TInsDelOperation::Insert(TDoc& document) {
    if (startPar_ < 0 || startPar_ >= document.ParagraphCount())
        return false;
    TPar& start = *document.Paragraph(startPar_);
    // A section break coming back splits the section the text goes into: all of it is laid out
    // again, with the pages before the insertion point.
    const int relayoutFrom = sections_.empty() ? startPar_ : SectionStartBeforeEdit(document, true);
    const bool rewritten = restoreByOffsets_ || (positionsKnown_ && StreamHash(start) != leftStream_);
    if (rewritten && !restoreByOffsets_ && RestoreEdgeRuns(document)) {
        // Rewritten only in how the tags are written: the join is back as this step left it.
    } else if (rewritten) {
        // Rewritten meanwhile: the text goes in front of the character at its offset with its
        // own format, and the format of what follows is put back after it.
        cut_ = TextPlaceByOffset(start, startOffset_, tagsBeforeCut_);
        const AttributeState there = AttributeStateAt(start, cut_);
        startTail_ = AttributeFixup(document, there, cutState_) + startTail_;
        std::string& last = endPar_ == startPar_ ? startTail_ : endHead_;
        last += AttributeFixup(document, endState_, there);
        fixupLength_ = 0;
    } else if (!positionsKnown_) {
        cut_ = CharStartPosition(start, startOffset_);
    }
    cut_ = std::min(cut_, start.Stream().Size());
    fixupLength_ = std::min(fixupLength_, start.Stream().Size() - cut_);
    positionsKnown_ = true;
    endCut_ = static_cast<int>(endPar_ == startPar_ ? cut_ + startTail_.size() : endHead_.size());
    endOffset_ = (endPar_ == startPar_ ? startOffset_ : 0) + CharCount(endPar_ == startPar_ ? startTail_ : endHead_);
    const std::string head = StreamBytes(start, 0, cut_);
    const std::string rest = StreamBytes(start, cut_ + fixupLength_, start.Stream().Size());
    if (endPar_ == startPar_) {
        SetStream(start, head + startTail_ + rest);
    } else {
        const int story = document.GetStoryOfParagraph(startPar_);
        SetStream(start, head + startTail_);
        auto* last = new TPar(&document);
        last->format = start.format;
        start.format = startFormat_;
        int at = startPar_ + 1;
        for (const SavedParagraph& saved : middle_) {
            auto* paragraph = new TPar(&document);
            paragraph->format = saved.format;
            SetStream(*paragraph, saved.stream);
            document.InsertParagraph(at++, story, paragraph);
        }
        SetStream(*last, endHead_ + rest);
        rightStream_ = StreamHash(*last);
        document.InsertParagraph(at, story, last);
        document.SetSwitch(SubOpFlag::SectionRangesStale, true);
        document.SetSwitch(SubOpFlag::StylesStale, true);
        // New list items (an Enter inside an item) take numbers, and the items after them count on.
        for (int i = startPar_; i <= at; ++i)
            if (model::GetParFormatAttr(document.Paragraph(i)->format, model::ParAttr::List) != 0)
                document.SetSwitch(SubOpFlag::ListNumbersStale, true);
    }
    // Back in the order they left, the last detached first.
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it)
        document.InsertSection(std::min(it->first, document.SectionCount()), it->second);
    sections_.clear();
    AttachObjects(document);
    middle_.clear();
    startTail_.clear();
    endHead_.clear();
    fixupLength_ = 0;
    restoreByOffsets_ = false;
    KeepEdgeRuns(document);
    leftStream_ = StreamHash(start);
    document.SetSwitch(SubOpFlag::OutlineStale, true);
    document.MarkChangedFromParagraph(relayoutFrom);
    document.ClearTableCache();
    return true;
}

// The run of zero-width tags standing at a character offset of a paragraph: from the end of the
// character before it to the character itself (or the stream's end).
TInsDelOperation::EdgeRun TInsDelOperation::RunAt(const TPar& paragraph, int offset, int cut, int fixup) {
    const int from = CharEndPosition(paragraph, offset), to = CharStartPosition(paragraph, offset);
    const std::string_view bytes = paragraph.Stream().View();
    std::string run(bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    return {std::move(run), cut - from, fixup, FormatInForceAt(bytes, from, model::DefaultCharFormat())};
}

// Called at the end of an application, before direction_ turns: 1 means the text has just been
// deleted.
void TInsDelOperation::KeepEdgeRuns(TDoc& document) {
    const bool withText = direction_ == 0;
    edgeRunsKnown_ = false;
    if (startPar_ >= document.ParagraphCount() || (withText && endPar_ >= document.ParagraphCount()))
        return;
    const TPar& start = *document.Paragraph(startPar_);
    startRun_ = RunAt(start, startOffset_, cut_, withText ? 0 : fixupLength_);
    const int runSize = static_cast<int>(startRun_.bytes.size());
    if (startRun_.cut < 0 || startRun_.cut + startRun_.fixup > runSize)
        return;
    if (withText) {
        const bool oneRun = endPar_ == startPar_ && endOffset_ == startOffset_;
        endRun_ = RunAt(*document.Paragraph(endPar_), endOffset_, endCut_, 0);
        if (endRun_.cut < 0 || endRun_.cut > static_cast<int>(endRun_.bytes.size()) ||
            (oneRun && endRun_.cut < startRun_.cut))
            return;
    }
    edgeRunsKnown_ = true;
}

// Whether the run at a character offset of a paragraph means what a kept run meant: the same
// format in force where it starts and after it, and the same object tags.
bool TInsDelOperation::RunStillHolds(const TPar& paragraph, int offset, const EdgeRun& kept) {
    const EdgeRun now = RunAt(paragraph, offset, 0, 0);
    return SameFormat(now.before, kept.before) &&
           SameFormat(FormatInForceAt(now.bytes, static_cast<int>(now.bytes.size()), now.before),
                      FormatInForceAt(kept.bytes, static_cast<int>(kept.bytes.size()), kept.before)) &&
           ObjectTagsOf(now.bytes) == ObjectTagsOf(kept.bytes);
}

// Puts back the runs kept by KeepEdgeRuns where the runs standing there now mean the same, and
// sets the byte positions of the cut from them. False, changing nothing, otherwise.
bool TInsDelOperation::RestoreEdgeRuns(TDoc& document) {
    const bool withText = direction_ == 1;
    if (!edgeRunsKnown_ || startPar_ >= document.ParagraphCount() || (withText && endPar_ >= document.ParagraphCount()))
        return false;
    TPar& start = *document.Paragraph(startPar_);
    TPar& last = *document.Paragraph(withText ? endPar_ : startPar_);
    const bool oneRun = !withText || (endPar_ == startPar_ && endOffset_ == startOffset_);
    if (!RunStillHolds(start, startOffset_, startRun_) || (!oneRun && !RunStillHolds(last, endOffset_, endRun_)))
        return false;
    const std::string bytes(start.Stream().View());
    const auto piece = [&](int from, int to) {
        return bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    };
    const int from = CharEndPosition(start, startOffset_), to = CharStartPosition(start, startOffset_);
    const int size = static_cast<int>(bytes.size());
    if (oneRun) {
        SetStream(start, piece(0, from) + startRun_.bytes + piece(to, size));
        cut_ = from + startRun_.cut;
        if (withText)
            endCut_ = from + endRun_.cut;
        else
            fixupLength_ = startRun_.fixup;
        return true;
    }
    if (endPar_ == startPar_) {
        const int lastFrom = CharEndPosition(start, endOffset_), lastTo = CharStartPosition(start, endOffset_);
        if (lastFrom < to)
            return false;
        SetStream(start, piece(0, from) + startRun_.bytes + piece(to, lastFrom) + endRun_.bytes + piece(lastTo, size));
        cut_ = from + startRun_.cut;
        endCut_ = from + static_cast<int>(startRun_.bytes.size()) + (lastFrom - to) + endRun_.cut;
        return true;
    }
    const std::string lastBytes(last.Stream().View());
    const int lastFrom = CharEndPosition(last, endOffset_), lastTo = CharStartPosition(last, endOffset_);
    SetStream(start, piece(0, from) + startRun_.bytes + piece(to, size));
    SetStream(last, lastBytes.substr(0, static_cast<std::size_t>(lastFrom)) + endRun_.bytes +
                        lastBytes.substr(static_cast<std::size_t>(lastTo)));
    cut_ = from + startRun_.cut;
    endCut_ = lastFrom + endRun_.cut;
    return true;
}

// --- TFormatParsOperation --------------------------------------------------------------------

void TFormatParsOperation::Undo(TDoc& document) {
    int first = -1;
    for (Record& record : records_) {
        if (record.paragraph < 0 || record.paragraph >= document.ParagraphCount())
            continue;
        TPar& paragraph = *document.Paragraph(record.paragraph);
        bool indentChanged = false, bordersChanged = false, outlineChanged = false;
        for (Attribute& attribute : record.attributes) {
            const std::int32_t previous = model::GetParFormatAttr(paragraph.format, attribute.index);
            model::SetParFormatAttr(paragraph.format, attribute.index, attribute.value);
            attribute.value = previous;
            switch (attribute.index) {
            case model::ParAttr::FirstIndent: case model::ParAttr::LeftIndent: case model::ParAttr::RightIndent:
                indentChanged = true;
                document.SetSwitch(SubOpFlag::ListNumbersStale, true);
                break;
            case model::ParAttr::Tabs: case model::ParAttr::List: case model::ParAttr::ListLevel:
                document.SetSwitch(SubOpFlag::ListNumbersStale, true);
                break;
            case model::ParAttr::Style:
                document.SetSwitch(SubOpFlag::StylesStale, true);
                break;
            case model::ParAttr::OutlineLevel:
                outlineChanged = true;
                break;
            case model::ParAttr::Borders:
                bordersChanged = true;
                break;
            default:
                break;
            }
        }
        if (outlineChanged) {
            // Body text cannot stay collapsed. The cleared state is recorded with the swap, so
            // that undo collapses the heading again.
            const std::int32_t collapsed = model::GetParFormatAttr(paragraph.format, model::ParAttr::Collapsed);
            if (collapsed && model::GetParFormatAttr(paragraph.format, model::ParAttr::OutlineLevel) == 9) {
                model::SetParFormatAttr(paragraph.format, model::ParAttr::Collapsed, 0);
                record.attributes.push_back({static_cast<std::uint8_t>(model::ParAttr::Collapsed), collapsed});
                document.SetSwitch(SubOpFlag::StylesStale, true);
            }
            document.MarkCollapsedRangesDirty();
        }
        paragraph.StreamChanged();
        int from = record.paragraph;
        const bool hasBorders = model::GetParFormatAttr(paragraph.format, model::ParAttr::Borders) > 0;
        if (bordersChanged || (indentChanged && hasBorders)) {
            // Borders join neighbouring paragraphs of the same story: both are laid out again.
            const int story = document.GetStoryOfParagraph(record.paragraph);
            for (int neighbour : {record.paragraph - 1, record.paragraph + 1})
                if (neighbour >= 0 && neighbour < document.ParagraphCount() &&
                    document.GetStoryOfParagraph(neighbour) == story) {
                    document.Paragraph(neighbour)->StreamChanged();
                    from = std::min(from, neighbour);
                }
        }
        first = first < 0 ? from : std::min(first, from);
    }
    document.SetSwitch(SubOpFlag::OutlineStale, true);
    document.ClearTableCache();
    if (first >= 0)
        document.MarkChangedFromParagraph(first);
}

// --- TMoveParsOperation ---------------------------------------------------------------------

void TMoveParsOperation::Undo(TDoc& document) {
    const int total = document.ParagraphCount();
    if (count_ <= 0 || source_ < 0 || source_ + count_ > total || target_ < 0 || target_ + count_ > total)
        return;
    const int story = fromStory_ >= 0 ? fromStory_ : document.GetStoryOfParagraph(source_);
    const int toStory = toStory_ >= 0 ? toStory_ : story;
    // The re-layout is asked for while the paragraphs there still have their lines: the copies
    // put in their place have none, and a request made from them would find no page.
    const int from = std::min(source_, target_);
    document.MarkChangedFromParagraph(from);
    std::vector<TInsDelOperation::BlockParagraph> moved;
    std::vector<std::uint16_t> mapFlags;  // the side panel's marks go with the paragraphs
    constexpr std::uint16_t kMapFlags = model::OutlineParFlag::MapCollapsed | model::OutlineParFlag::MapSelected;
    for (int i = 0; i < count_; ++i) {
        const TPar& paragraph = *document.Paragraph(source_ + i);
        moved.push_back({std::string(paragraph.Stream().View()), paragraph.format});
        mapFlags.push_back(paragraph.flags & kMapFlags);
    }
    for (int i = 0; i < count_; ++i)
        ForgetStream(*document.Paragraph(source_ + i));  // the rows move with the copies
    ForgetAnchorsIn(document, source_, source_ + count_ - 1);
    document.DeleteParagraphs(source_, count_);
    for (int i = 0; i < count_; ++i) {
        auto* paragraph = new TPar(&document);
        paragraph->format = moved[static_cast<std::size_t>(i)].format;
        SetStream(*paragraph, moved[static_cast<std::size_t>(i)].stream);
        paragraph->flags = static_cast<std::uint16_t>(paragraph->flags | mapFlags[static_cast<std::size_t>(i)]);
        document.InsertParagraph(target_ + i, toStory, paragraph);
    }
    ReanchorShapes(document, target_, target_ + count_ - 1);
    std::swap(source_, target_);
    if (fromStory_ >= 0 && toStory_ >= 0)
        std::swap(fromStory_, toStory_);
    for (int flag : {SubOpFlag::ListNumbersStale, SubOpFlag::OutlineStale, SubOpFlag::StylesStale,
                     SubOpFlag::SectionRangesStale, SubOpFlag::FieldIndexStale})
        document.SetSwitch(flag, true);
}

// --- TSortParsOperation ----------------------------------------------------------------------

// The user's language decides the order; texts it calls equal are ordered by their bytes, so that
// a sort always gives one order.
TSortParsOperation::Compare TSortParsOperation::compare = [](const std::string& a, const std::string& b) {
    const int result = CompareStringA(LOCALE_USER_DEFAULT, 0, a.data(), static_cast<int>(a.size()), b.data(),
                                      static_cast<int>(b.size()));
    if (result == CSTR_LESS_THAN)
        return -1;
    if (result == CSTR_GREATER_THAN)
        return 1;
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
};

int TSortParsOperation::CompareAt(TDoc& document, int a, int b) const {
    // The end marks (paragraph or cell end) are no part of the text compared.
    auto text = [&](int p) {
        std::string_view plain = document.Paragraph(p)->PlainText().View();
        return std::string(plain.substr(0, plain.empty() ? 0 : plain.size() - 1));
    };
    const int result = compare(text(a), text(b));
    return descending_ ? -result : result;
}

void TSortParsOperation::Exchange(TDoc& document, int a, int b) {
    TPar& first = *document.Paragraph(a);
    TPar& second = *document.Paragraph(b);
    std::string one(first.Stream().View()), two(second.Stream().View());
    auto endsInCell = [](const std::string& s) {
        return s.size() >= static_cast<std::size_t>(model::kTagSize) && s[s.size() - 7] == 0 &&
               static_cast<std::uint8_t>(s[s.size() - 6]) == model::TagType::CellEnd;
    };
    // Cell ends stay where they were: the end tags are exchanged back.
    if ((endsInCell(one) || endsInCell(two)) && one.size() >= 7 && two.size() >= 7) {
        std::string endOne = one.substr(one.size() - 7), endTwo = two.substr(two.size() - 7);
        one.replace(one.size() - 7, 7, endTwo);
        two.replace(two.size() - 7, 7, endOne);
    }
    SetStream(first, two);
    SetStream(second, one);
    std::swap(first.format, second.format);
}

void TSortParsOperation::Sort(TDoc& document, int lo, int hi) {
    while (hi > lo) {
        if (hi - lo == 1) {
            if (CompareAt(document, lo, hi) > 0) {
                Exchange(document, lo, hi);
                swaps_.emplace_back(lo, hi);
            }
            return;
        }
        int pivot = lo + (hi - lo) / 2;
        int i = lo, j = hi;
        while (i <= j) {
            while (CompareAt(document, i, pivot) < 0)
                ++i;
            while (CompareAt(document, j, pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j) {
                    Exchange(document, i, j);
                    swaps_.emplace_back(i, j);
                    if (pivot == i)
                        pivot = j;
                    else if (pivot == j)
                        pivot = i;
                }
                ++i;
                --j;
            }
        }
        // The smaller part first; the larger continues in this loop.
        if (j - lo < hi - i) {
            Sort(document, lo, j);
            lo = i;
        } else {
            Sort(document, i, hi);
            hi = j;
        }
    }
}

void TSortParsOperation::Undo(TDoc& document) {
    const int count = document.ParagraphCount();
    if (first_ < 0 || last_ >= count || first_ >= last_)
        return;
    if (!done_) {
        Sort(document, first_, last_);
        done_ = true;
    } else {
        for (const auto& [a, b] : swaps_)
            Exchange(document, a, b);
    }
    if (swaps_.empty())
        return;
    std::reverse(swaps_.begin(), swaps_.end());
    for (int flag : {SubOpFlag::ListNumbersStale, SubOpFlag::OutlineStale, SubOpFlag::SectionRangesStale,
                     SubOpFlag::FieldIndexStale})
        document.SetSwitch(flag, true);
    document.MarkChangedFromParagraph(first_);
}

}  // namespace editing
