#include "editing/DropCaps.h"

#include <map>
#include <memory>

#include "editing/FieldIndex.h"
#include "editing/FormattedText.h"
#include "editing/ObjectTags.h"
#include "model/CompoundFragment.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TField;

namespace {

// A drop cap taken off while the text under it is replaced.
struct LiftedDropCap {
    int paragraph = 0;
    int endOffset = 0;
    model::DropCapSettings settings;
};
// Lifting and restoring happen inside one editing step of one document.
std::map<const TDoc*, LiftedDropCap>& LiftedDropCaps() {
    static std::map<const TDoc*, LiftedDropCap> lifted;
    return lifted;
}

// Letters and other printing characters carry a drop cap; spaces, tabs and breaks do not.
bool CanCarryDropCap(const model::TPar& paragraph) {
    const auto text = paragraph.PlainText().View();
    if (text.size() < 2)
        return false;
    const auto first = static_cast<std::uint8_t>(text[0]);
    return first > ' ' || first == model::CharCode::WideChar;
}

// The drop-cap object among the tags before the first character. Read from the stream as it
// stands: normalising would rewrite text that undo steps hold byte positions in.
TField* DropCapOf(const model::TPar& paragraph) {
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    for (int pos = 0; pos < size && data[pos] == 0;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (length != model::kTagSize || !model::TagInSet(model::kZeroWidthTags, data[pos + 1]))
            break;
        if (data[pos + 1] == model::TagType::ObjectStart) {
            TField* field = model::FieldFromHandle(model::TagValueAt(data, pos));
            if (field && field->kind == model::FieldKind::DropCap)
                return field;
        }
        pos += length;
    }
    return nullptr;
}

bool CanHaveDropCap(TDoc& document, int paragraph) {
    return paragraph >= 0 && paragraph < document.ParagraphCount() &&
           document.GetStoryOfParagraph(paragraph) == model::Story::Main && !document.IsInTable(paragraph);
}

void InsertDropCap(TDoc& document, int paragraph, int endOffset, const model::DropCapSettings& settings) {
    auto owned = std::make_unique<TField>();
    owned->kind = model::FieldKind::DropCap;
    owned->dropCap = std::make_unique<model::DropCapSettings>(settings);
    TField* object = owned.get();
    document.AdoptObject(std::move(owned));
    (new TInsDelFieldOperation(false, object, ObjectTagMode::Both, {paragraph, 0, kAfterAllTags},
                               {paragraph, endOffset, kAfterAllTags}, 0))
        ->Execute(document);
}

}  // namespace

void RemoveDropCap(TDoc& document, TField* object) {
    DocRange range;
    if (!object || !GetFieldRange(document, *object, range))
        return;
    (new TInsDelFieldOperation(true, object, ObjectTagMode::Both, {range.start.paragraph, range.start.offset, 0},
                               {range.end.paragraph, range.end.offset, 0}, 0))
        ->Execute(document);
}

bool MakeDropCap(TDoc& document, int paragraph, const DropCapOptions& options) {
    if (!CanHaveDropCap(document, paragraph))
        return false;
    model::TPar& par = *document.Paragraph(paragraph);
    model::DropCapSettings settings;
    int endOffset = 1;
    if (TField* existing = DropCapOf(par)) {
        DocRange range;
        if (GetFieldRange(document, *existing, range))
            endOffset = std::max(1, range.end.offset);
        if (existing->dropCap)
            settings = *existing->dropCap;
        RemoveDropCap(document, existing);
    } else if (!CanCarryDropCap(par)) {
        return false;
    }
    if (options.position != DropCapOptions::kKeep)
        settings.position = options.position;
    if (options.lines != DropCapOptions::kKeep)
        settings.lines = options.lines;
    if (options.distance != DropCapOptions::kKeep)
        settings.distance = options.distance;
    endOffset = std::min(endOffset, par.Length() - 1);
    InsertDropCap(document, paragraph, endOffset, settings);
    return true;
}

void RemoveSelectedDropCaps(TDoc& document) {
    const model::TCompoundFragment& selection = *document.selection;
    std::vector<TField*> found;
    for (int i = 0; i < selection.Count(); ++i) {
        const DocRange& range = selection.GetRange(i);
        const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
        for (int p = range.start.paragraph; p <= last; ++p)
            if (TField* object = DropCapOf(*document.Paragraph(p)))
                found.push_back(object);
    }
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        RemoveDropCap(document, *it);
}

void ValidateDropCaps(TDoc& document, int paragraph) {
    if (paragraph < 0 || paragraph >= document.ParagraphCount())
        return;
    model::TPar& par = *document.Paragraph(paragraph);
    TField* object = DropCapOf(par);
    if (!object)
        return;
    DocRange range;
    const bool empty = !GetFieldRange(document, *object, range) || model::IsRangeEmpty(range);
    if (empty || !CanCarryDropCap(par) || !CanHaveDropCap(document, paragraph))
        RemoveDropCap(document, object);
}

bool LiftDropCap(TDoc& document, const DocPosition& position) {
    if (position.paragraph < 0 || position.paragraph >= document.ParagraphCount())
        return false;
    TField* object = DropCapOf(*document.Paragraph(position.paragraph));
    DocRange range;
    if (!object || !GetFieldRange(document, *object, range) || position.offset >= range.end.offset)
        return false;
    LiftedDropCap lifted{position.paragraph, range.end.offset, object->dropCap ? *object->dropCap : model::DropCapSettings{}};
    RemoveDropCap(document, object);
    LiftedDropCaps()[&document] = lifted;
    return true;
}

void RestoreDropCap(TDoc& document) {
    auto& all = LiftedDropCaps();
    const auto it = all.find(&document);
    if (it == all.end())
        return;
    const LiftedDropCap lifted = it->second;
    all.erase(it);
    if (CanHaveDropCap(document, lifted.paragraph) && document.ParLength(lifted.paragraph) > lifted.endOffset &&
        CanCarryDropCap(*document.Paragraph(lifted.paragraph)))
        InsertDropCap(document, lifted.paragraph, lifted.endOffset, lifted.settings);
}

void ApplyDropCapsAction(TDoc& document, ActionArguments* arguments) {
    auto* apply = dynamic_cast<ApplyDropCapsArguments*>(arguments);
    if (!apply)
        return;
    if (!apply->options) {
        RemoveSelectedDropCaps(document);
    } else {
        std::vector<int> paragraphs;
        for (TField* object : apply->objects) {
            DocRange range;
            if (object && GetFieldRange(document, *object, range))
                paragraphs.push_back(range.start.paragraph);
        }
        if (apply->objects.empty()) {
            if (document.HasSelection())
                for (int i = 0; i < document.selection->Count(); ++i)
                    paragraphs.push_back(document.selection->GetRange(i).start.paragraph);
            else
                paragraphs.push_back(document.cursor.paragraph);
        }
        for (int paragraph : paragraphs)
            MakeDropCap(document, paragraph, *apply->options);
    }
    model::TPostActions& post = document.GetPostActions();
    post.selection->Assign(*document.selection);
    post.cursor = document.cursor;
}

void InstallDropCaps() {
    SetActionRoutine(EditAction::ApplyDropCaps, ApplyDropCapsAction);
    SetDropCapValidator(ValidateDropCaps);
}

}  // namespace editing
