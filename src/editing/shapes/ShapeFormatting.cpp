#include "editing/shapes/ShapeFormatting.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "editing/EditingHost.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "editing/ObjectTags.h"
#include "editing/ParagraphOperations.h"
#include "editing/shapes/ShapeOperations.h"
#include "editing/SubOperations.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Streams.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Quantize.h"
#include "model/CompoundFragment.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/ObjectHandles.h"
#include "model/ParagraphTags.h"
#include "model/Selection.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TField;
using model::TShape;

namespace {

TShape* ShapeFormattingShapeAt(TDoc& document, int i) {
    return model::LookupModelObjectAs<TShape>(static_cast<std::uint32_t>(document.shapes.GetInt(i)),
                                              model::ModelObjectKind::Shape);
}

bool IsFloating(const TShape& shape) { return shape.Props().wrapMode != model::wmInline; }
bool InZOrder(const TShape& shape) { return IsFloating(shape) && !(shape.flags & model::kShapeExcluded); }

// Whether a shape counts in the z-order, and the layer it stacks in, set for each direction: a
// shape character taken out of the text marks its shape as out of the z-order, which a shape
// that turned floating is not.
class TShapeZOrderMembershipOperation : public TSubOperation {
public:
    // -1 leaves the mark (or the layer) as it is in that direction.
    TShapeZOrderMembershipOperation(std::uint32_t shape, int excludedAfterRedo, int excludedAfterUndo,
                                    int storyAfterRedo = -1, int storyAfterUndo = -1)
        : shape_(shape), redo_{excludedAfterRedo, storyAfterRedo}, undo_{excludedAfterUndo, storyAfterUndo} {}
    void Undo(TDoc& document) override { Set(document, undo_); }
    void Redo(TDoc& document) override { Set(document, redo_); }

private:
    struct State {
        int excluded, story;
    };
    void Set(TDoc& document, const State& state) {
        auto* shape = model::LookupModelObjectAs<TShape>(shape_, model::ModelObjectKind::Shape);
        if (!shape)
            return;
        if (state.excluded > 0)
            shape->flags |= model::kShapeExcluded;
        else if (state.excluded == 0)
            shape->flags &= static_cast<std::uint8_t>(~model::kShapeExcluded);
        if (state.story >= 0)
            shape->anchorStory = static_cast<std::uint8_t>(state.story);
        document.ShapesChanged();
    }
    std::uint32_t shape_;
    State redo_, undo_;
};

// Where the character of an inline shape stands; false when it is not in the text.
bool FindShapeCharacter(TDoc& document, const TShape& shape, DocPosition& out) {
    for (int p = 0; p < document.ParagraphCount(); ++p) {
        bool found = false;
        model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int chars, int type, std::uint32_t value) {
            if (type == model::TagType::Shape && value == shape.Handle()) {
                out = DocPosition{p, chars};
                found = true;
            }
            return !found;
        });
        if (found)
            return true;
    }
    return false;
}

TField* FindAnchorObject(TDoc& document, const TShape& shape, DocRange* range) {
    RebuildFieldIndex(document);
    for (const IndexedObject& entry : FieldIndexOf(document).objects)
        if (entry.field->kind == model::FieldKind::ShapeAnchor && entry.field->shape == shape.Handle()) {
            if (range && !GetFieldRange(document, *entry.field, *range))
                return nullptr;
            return entry.field;
        }
    return nullptr;
}

}  // namespace

// The anchor (paragraph and offset) of a shape: its character, or its anchor object's start.
bool ShapeAnchorPosition(TDoc& document, const TShape& shape, DocPosition& out) {
    if (!IsFloating(shape))
        return FindShapeCharacter(document, shape, out);
    DocRange range{};
    if (!FindAnchorObject(document, shape, &range))
        return false;
    out = range.start;
    return true;
}

namespace {

constexpr std::uint8_t kAnchorTagOptions = ObjectTagOption::KeptElsewhere | ObjectTagOption::MarkRemoved;

void InsertAnchorTags(TDoc& document, TField* anchor, const DocPosition& at) {
    (new TInsDelFieldOperation(false, anchor, ObjectTagMode::Both, {at.paragraph, at.offset, 0},
                               {at.paragraph, at.offset, kAfterAllTags}, kAnchorTagOptions))
        ->Execute(document);
}

void RemoveAnchorTags(TDoc& document, TField* anchor, const DocRange& range) {
    (new TInsDelFieldOperation(true, anchor, ObjectTagMode::Both, {range.start.paragraph, range.start.offset, 0},
                               {range.end.paragraph, range.end.offset, 0}, kAnchorTagOptions))
        ->Execute(document);
}

void RemoveFromSelectedShapes(TDoc& document, std::uint32_t handle) {
    auto& selected = document.selectedShapes;
    selected.erase(std::remove(selected.begin(), selected.end(), handle), selected.end());
}

// An inline shape becomes floating: its character leaves the text, it goes on top of its
// story's layer and a shape anchor takes its place. False (nothing done) in a note story or
// for a shape not in the text.
bool MakeFloating(TDoc& document, TShape& shape, model::TShapeProps& props, DocPosition& at) {
    if (!FindShapeCharacter(document, shape, at))
        return false;
    const int story = document.GetStoryOfParagraph(at.paragraph);
    if (story == model::Story::Footnotes || story == model::Story::Endnotes)
        return false;
    auto* removal = new TInsDelOperation(at.paragraph, at.offset, at.paragraph, at.offset + 1);
    removal->KeepObjectsElsewhere();
    removal->Execute(document);
    const int layer = story == model::Story::HeadersFooters ? story : model::Story::Main;
    (new TShapeZOrderMembershipOperation(shape.Handle(), 0, 1, layer, shape.anchorStory))->Execute(document);
    props.zOrder = NextZOrder(document, ShapeLayer(shape), &shape);
    TField* anchor = NewDocumentObject(document, model::FieldKind::ShapeAnchor, 0, {});
    anchor->shape = shape.Handle();
    InsertAnchorTags(document, anchor, at);
    model::ResetFragment(*document.selection);
    model::ResetFragment(*document.GetPostActions().selection);
    if (std::find(document.selectedShapes.begin(), document.selectedShapes.end(), shape.Handle()) ==
        document.selectedShapes.end())
        document.selectedShapes.push_back(shape.Handle());
    return true;
}

// A floating shape becomes inline: it leaves the z-order and its anchor object, and its
// character stands where the anchor was.
bool MakeInline(TDoc& document, TShape& shape, DocPosition& at) {
    DocRange range{};
    TField* anchor = FindAnchorObject(document, shape, &range);
    if (!anchor)
        return false;
    at = range.start;
    RemoveShapeFromZOrder(document, shape);
    RemoveAnchorTags(document, anchor, range);
    // Taking the character back out (undo) marks the shape as out of the z-order; floating
    // again, it is in it.
    (new TShapeZOrderMembershipOperation(shape.Handle(), -1, 0))->Execute(document);
    std::string tag(model::kTagSize, '\0');
    tag[1] = static_cast<char>(model::TagType::Shape);
    for (int i = 0; i < 4; ++i)
        tag[static_cast<std::size_t>(2 + i)] = static_cast<char>((shape.Handle() >> (8 * i)) & 0xFF);
    tag[6] = '\1';
    auto* insertion = new TInsDelOperation(at.paragraph, at.offset, {TInsDelOperation::BlockParagraph{tag, {}}});
    insertion->KeepObjectsElsewhere();
    insertion->Execute(document);
    model::TCompoundFragment& selection = *document.GetPostActions().selection;
    if (!model::IsFragmentEmpty(&selection)) {
        selection.SetCount(selection.Count() + 1);
        selection.Last() = DocRange{at, {at.paragraph, at.offset + 1}};
        selection.Normalize();
    }
    RemoveFromSelectedShapes(document, shape.Handle());
    return true;
}

void ApplyZOrderStep(TDoc& document, const std::vector<TShape*>& shapes, int step) {
    std::vector<TShape*> sorted;
    for (TShape* shape : shapes)
        if (shape && InZOrder(*shape))
            sorted.push_back(shape);
    std::stable_sort(sorted.begin(), sorted.end(), [](const TShape* a, const TShape* b) {
        const int la = ShapeLayer(*a) == model::Story::HeadersFooters ? 0 : 1;
        const int lb = ShapeLayer(*b) == model::Story::HeadersFooters ? 0 : 1;
        return la != lb ? la < lb : a->Props().zOrder < b->Props().zOrder;
    });
    const bool forwards = step == ZOrderStep::Backward || step == ZOrderStep::ToFront;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        TShape* shape = sorted[forwards ? i : sorted.size() - 1 - i];
        const std::int32_t top = std::max(0, NextZOrder(document, ShapeLayer(*shape)) - 1);
        const std::int32_t z = shape->Props().zOrder;
        std::int32_t wanted = z;
        switch (step) {
        case ZOrderStep::Forward: wanted = z + 1; break;
        case ZOrderStep::Backward: wanted = z - 1; break;
        case ZOrderStep::ToFront: wanted = top; break;
        case ZOrderStep::ToBack: wanted = 0; break;
        default: break;
        }
        wanted = std::clamp(wanted, 0, top);
        if (wanted != z)
            (new TChangeShapeZOrderOperation(shape->Handle(), wanted))->Execute(document);
    }
}

}  // namespace

TShape* CopyShapeInto(TDoc& target, TShape& source) {
    auto copy = std::make_unique<TShape>(&target);
    copy->Props().Assign(source.Props());
    copy->flags = source.flags;
    copy->anchorStory = source.anchorStory;
    source.Picture().SetUnloaded(true);
    copy->Picture().ShareDataWith(source.Picture());
    TShape* added = copy.get();
    // Unloaded, the shared picture holds no decoded memory until it is painted.
    copy->Picture().SetUnloaded(true);
    target.AddShape(std::move(copy));
    return added;
}

void SortShapeList(TDoc& document) {
    std::vector<TShape*> ordered;
    for (int i = 0; i < document.shapes.Count(); ++i)
        if (TShape* shape = ShapeFormattingShapeAt(document, i))
            ordered.push_back(shape);
    if (static_cast<int>(ordered.size()) != document.shapes.Count())
        return;
    std::stable_sort(ordered.begin(), ordered.end(), [](const TShape* a, const TShape* b) {
        const int la = ShapeLayer(*a) == model::Story::HeadersFooters ? 0 : 1;
        const int lb = ShapeLayer(*b) == model::Story::HeadersFooters ? 0 : 1;
        return la != lb ? la < lb : a->Props().zOrder < b->Props().zOrder;
    });
    for (int i = 0; i < document.shapes.Count(); ++i)
        document.shapes.Put(i, reinterpret_cast<void*>(static_cast<std::intptr_t>(ordered[static_cast<std::size_t>(i)]->Handle())));
}

std::int32_t NextZOrder(TDoc& document, int layer, const TShape* except) {
    SortShapeList(document);
    const int wanted = layer == model::Story::HeadersFooters ? model::Story::HeadersFooters : model::Story::Main;
    std::int32_t next = 0;
    for (int i = 0; i < document.shapes.Count(); ++i) {
        const TShape* shape = ShapeFormattingShapeAt(document, i);
        if (shape && shape != except && InZOrder(*shape) && ShapeLayer(*shape) == wanted)
            next = std::max(next, shape->Props().zOrder + 1);
    }
    return next;
}

void AssignNewShapeZOrder(TDoc& document, TShape& shape) {
    if (!IsFloating(shape))
        return;
    if (document.editedHeaderFooter != 0)
        shape.anchorStory = model::Story::HeadersFooters;
    shape.Props().zOrder = NextZOrder(document, ShapeLayer(shape), &shape);
    document.ShapesChanged();
}

void RemoveShapeFromZOrder(TDoc& document, TShape& shape) {
    if (InZOrder(shape))
        (new TRemoveShapeFromZOrderOperation(shape.Handle()))->Execute(document);
}

TShape* LeastRecentlyUsedPicture(TDoc& document, const TShape* except) {
    TShape* oldest = nullptr;
    for (int i = 0; i < document.shapes.Count(); ++i) {
        TShape* shape = ShapeFormattingShapeAt(document, i);
        if (!shape || shape == except || shape->Picture().IsUnloaded() || shape->Picture().DecodedSize() <= 0)
            continue;
        const model::TDocGraphic& picture = shape->Picture();
        if (!oldest || picture.paintCount < oldest->Picture().paintCount ||
            (picture.paintCount == oldest->Picture().paintCount && picture.LastUse() < oldest->Picture().LastUse()))
            oldest = shape;
    }
    return oldest;
}

void FormatShapes(TDoc& document, const std::vector<TShape*>& shapes, int mode, const FormatShapesData& data) {
    RecordShapeSelection(document);
    // The selection comes back afterwards; a picture turning floating clears it, one turning
    // inline adds its character.
    document.GetPostActions().selection->Assign(*document.selection);
    if (mode == FormatShapesMode::ZOrder) {
        ApplyZOrderStep(document, shapes, data.zOrderStep);
    } else {
        for (std::size_t i = shapes.size(); i-- > 0;) {
            TShape* shape = shapes[i];
            if (!shape || shape->Document() != &document)
                continue;
            DocPosition noted{};
            if (mode == FormatShapesMode::Align || mode == FormatShapesMode::MoveAnchor) {
                noted = data.anchor;
                if (!IsFloating(*shape) || noted.paragraph < 0 || noted.paragraph >= document.ParagraphCount())
                    continue;
                noted.offset = std::clamp(noted.offset, 0, document.ParLength(noted.paragraph) - 1);
            } else if (!ShapeAnchorPosition(document, *shape, noted)) {
                continue;
            }
            model::TShapeProps props = shape->Props();
            if (mode == FormatShapesMode::Properties) {
                if (i >= data.properties.size())
                    continue;
                props = data.properties[i];
                if (props.wrapMode != model::wmTight && props.wrapMode != model::wmThrough)
                    props.wrapPolygon.clear();
                const bool wasFloating = IsFloating(*shape);
                const bool floating = props.wrapMode != model::wmInline;
                // Whoever changes the wrapping (a menu item as well as the picture dialog), the
                // picture keeps its size: made floating with no rectangle it had none to show.
                model::CarrySizeAcrossFloating(props, wasFloating);
                if (!wasFloating && floating) {
                    if (!MakeFloating(document, *shape, props, noted))
                        continue;  // refused in notes: the old properties stay
                } else if (wasFloating && !floating) {
                    if (!MakeInline(document, *shape, noted))
                        continue;
                } else {
                    props.zOrder = shape->Props().zOrder;
                }
            } else if (mode == FormatShapesMode::Align || mode == FormatShapesMode::Drag) {
                // A shape dragged to a new anchor brings its rectangle worked out for that anchor.
                if (mode == FormatShapesMode::Align && i < data.properties.size())
                    props = data.properties[i];
                const bool draft = document.viewMode == 1 || document.viewMode == 2;
                const std::int32_t h = props.GetProp(model::spPosH);
                const std::int32_t v = props.GetProp(model::spPosV);
                const bool alignedH = h >= 1 && h <= 3, alignedV = v >= 1 && v <= 3;
                if (mode == FormatShapesMode::Align) {
                    if (draft) {
                        props.SetProp(model::spPosH, data.alignment);
                    } else {
                        props.SetProp(model::spPosH, 0);
                        props.SetProp(model::spPosV, 0);
                    }
                } else if (draft) {
                    const RECT& d = data.dragged;
                    props.rect = RECT{d.left, 0, d.right, d.bottom - d.top};
                    if (h != 2 && h != 3)
                        props.SetProp(model::spPosH, 1);
                    shape->rect = RECT{};
                } else {
                    if (alignedH)
                        props.rect.right = props.rect.left + (data.dragged.right - data.dragged.left);
                    if (alignedV)
                        props.rect.bottom = props.rect.top + (data.dragged.bottom - data.dragged.top);
                }
            }
            (new TFormatShapeOperation(shape, noted.paragraph, std::move(props)))->Execute(document);
            if (IsFloating(*shape) && mode != FormatShapesMode::Properties) {
                DocRange current{};
                if (TField* anchor = FindAnchorObject(document, *shape, &current);
                    anchor && (current.start.paragraph != noted.paragraph || current.start.offset != noted.offset)) {
                    RemoveAnchorTags(document, anchor, current);
                    InsertAnchorTags(document, anchor, noted);
                }
            }
        }
    }
    document.GetPostActions().cursor = document.cursor;
    RecordShapeSelection(document);
    document.SetSwitch(TempFlag::KeepSelectedShapes, true);
}

namespace {

// The shape's size on the page in screen pixels (15 twips each): a floating shape's rectangle,
// an inline picture's natural size scaled.
SIZE ShownPixelSize(TShape& shape) {
    const model::TShapeProps& props = shape.Props();
    int width = MulDiv(props.naturalWidth, props.scaleX, 100), height = MulDiv(props.naturalHeight, props.scaleY, 100);
    if (IsFloating(shape) && props.rect.right > props.rect.left && props.rect.bottom > props.rect.top) {
        width = props.rect.right - props.rect.left;
        height = props.rect.bottom - props.rect.top;
    }
    return SIZE{std::max(1, width / 15), std::max(1, height / 15)};
}

}  // namespace

void ReducePictureColours(TDoc& document, int bits) {
    bits = std::clamp(bits, 0, 7);
    const int paletteSize = 1 << (bits + 1);
    RecordShapeSelection(document);
    std::vector<std::uint32_t> handles;
    document.CollectSelectedShapes(&handles, nullptr, model::SelectedShapeKind::Inline | model::SelectedShapeKind::Floating);
    for (std::uint32_t handle : document.selectedShapes)
        if (std::find(handles.begin(), handles.end(), handle) == handles.end())
            handles.push_back(handle);
    std::vector<TShape*> shapes;
    for (std::uint32_t handle : handles)
        if (auto* shape = model::LookupModelObjectAs<TShape>(handle, model::ModelObjectKind::Shape))
            if (shape->Picture().Kind() != model::GraphicKind::None && shape->Picture().CountColors() > paletteSize)
                shapes.push_back(shape);
    if (!shapes.empty()) {
        const bool quiet = Host().QuietMode();
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            TShape* shape = shapes[i];
            // A metafile is reduced as it shows: drawn at the shape's shown size in pixels.
            const SIZE shown = ShownPixelSize(*shape);
            std::unique_ptr<TBitmap> bitmap = shape->Picture().GetBitmap(shown.cx, shown.cy);
            if (!bitmap)
                continue;
            std::function<void(int)> rowsDone;
            if (!quiet) {
                char text[64];
                if (shapes.size() == 1)
                    std::snprintf(text, sizeof text, "Processing image ...");
                else
                    std::snprintf(text, sizeof text, "Processing image %d of %d ...", static_cast<int>(i + 1),
                                  static_cast<int>(shapes.size()));
                // The bar counts the rows of the picture as they are done.
                Host().BeginProgress(bitmap->GetHeight(), text);
                rowsDone = [](int rows) { Host().StepProgress(rows); };
            }
            std::unique_ptr<TBitmap> reduced(QuantizeBitmap(bitmap.get(), bits, rowsDone));
            if (!quiet)
                Host().EndProgress();
            if (!reduced)
                continue;
            ReduceBitmapToPalette(reduced.get());
            TPNGImage png;
            png.Assign(reduced.get());
            TMemoryStream stream;
            try {
                png.SaveToStream(stream);
            } catch (...) {
                continue;
            }
            const std::string bytes = stream.Bytes();
            auto picture = std::make_unique<model::TDocGraphic>(shape);
            if (!picture->SetDataFile(std::string(), bytes.data(), bytes.size()))
                continue;
            DocPosition at{};
            ShapeAnchorPosition(document, *shape, at);
            (new TChangeShapeGraphicOperation(shape, std::move(picture), at.paragraph))->Execute(document);
            if (model::IsPictureMemoryOverLimit())
                shape->Picture().SetUnloaded(true);
        }
    }
    model::TPostActions& post = document.GetPostActions();
    post.cursor = document.cursor;
    post.selection->Assign(*document.selection);
    RecordShapeSelection(document);
    document.SetSwitch(TempFlag::KeepSelectedShapes, true);
}

namespace {

void ReducePictureColoursAction(TDoc& document, ActionArguments* arguments) {
    auto* args = dynamic_cast<ReducePictureColoursArguments*>(arguments);
    ReducePictureColours(document, args ? args->bits : 3);
}

void FormatShapesAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<FormatShapesArguments*>(arguments))
        FormatShapes(document, args->shapes, args->mode, args->data);
}

}  // namespace

void InstallShapeFormatting() {
    SetActionRoutine(EditAction::ReducePictureColours, ReducePictureColoursAction);
    SetActionRoutine(EditAction::FormatShapes, FormatShapesAction);
}

}  // namespace editing
