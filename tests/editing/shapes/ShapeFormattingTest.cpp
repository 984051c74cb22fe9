#include "editing/shapes/ShapeFormatting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../DocInvariants.h"
#include "../EditingFakes.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "framework/graphics/Png.h"
#include "framework/Streams.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/ObjectHandles.h"
#include "platform/Files.h"
#include "platform/Gdi.h"
#include "platform/Metafile.h"

namespace {

using editing_test::DocumentConsistent;
using editing_test::ExpectUndoAllAndRedoAll;
using editing_test::Snapshot;
using model::TShape;
using model_test::Stream;

// A width x height 24-bit PNG whose pixels come from colour(x, y) as 0xRRGGBB.
template <typename Colour>
std::string Png(int width, int height, Colour colour) {
    TPNGImage image;
    image.SetPixelFormat(pf24bit);
    image.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<std::uint8_t*>(image.GetScanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            row[3 * x] = static_cast<std::uint8_t>(c);
            row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
        }
    }
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Bytes();
}

class ShapeFormattingTest : public editing_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        editing::InstallShapeFormatting();
    }
    void TearDown() override {
        editing::SetActionRoutine(editing::EditAction::FormatShapes, nullptr);
        editing::SetActionRoutine(editing::EditAction::ReducePictureColours, nullptr);
        EditingTest::TearDown();
    }

    static TShape* Floating(model::TDoc& doc, std::int32_t z, int story = model::Story::Main) {
        TShape* shape = doc.AddShape(std::make_unique<TShape>(&doc));
        shape->Props().wrapMode = model::wmSquare;
        shape->Props().zOrder = z;
        shape->anchorStory = static_cast<std::uint8_t>(story);
        return shape;
    }
    // A floating shape anchored before character `offset` of the paragraph, given as the
    // paragraph's text around the anchor.
    static TShape* Anchored(model::TDoc& doc, int paragraph, const char* before, const char* after, std::int32_t z) {
        TShape* shape = Floating(doc, z);
        model::TField* anchor = editing::NewDocumentObject(doc, model::FieldKind::ShapeAnchor, 0, {});
        anchor->shape = shape->Handle();
        model_test::Load(*doc.Paragraph(paragraph), Stream().Text(before).Tag(model::TagType::ObjectStart, anchor->Handle())
                                                        .Tag(model::TagType::ObjectEnd, anchor->Handle()).Text(after).End());
        return shape;
    }
    static TShape* Inline(model::TDoc& doc, int paragraph, const char* before, const char* after) {
        TShape* shape = doc.AddShape(std::make_unique<TShape>(&doc));
        model_test::Load(*doc.Paragraph(paragraph),
                         Stream().Text(before).Tag(model::TagType::Shape, shape->Handle()).Text(after).End());
        return shape;
    }
    static void Format(model::TDoc& doc, std::vector<TShape*> shapes, int mode, editing::FormatShapesData data = {}) {
        editing::FormatShapesArguments args;
        args.shapes = std::move(shapes);
        args.mode = static_cast<std::uint8_t>(mode);
        args.data = std::move(data);
        doc.PerformOperation(editing::EditAction::FormatShapes, &args);
    }
    static void ZStep(model::TDoc& doc, TShape* shape, int step) {
        editing::FormatShapesData data;
        data.zOrderStep = static_cast<std::uint8_t>(step);
        Format(doc, {shape}, editing::FormatShapesMode::ZOrder, data);
    }
    static std::vector<std::int32_t> ZOrders(const std::vector<TShape*>& shapes) {
        std::vector<std::int32_t> out;
        for (const TShape* shape : shapes)
            out.push_back(shape->Props().zOrder);
        return out;
    }
    static std::vector<model::TField*> Anchors(model::TDoc& doc) { return editing_test::ObjectsOfKind(doc, model::FieldKind::ShapeAnchor); }
    static model::DocRange RangeOf(model::TDoc& doc, model::TField* object) {
        model::DocRange range{};
        editing::GetFieldRange(doc, *object, range);
        return range;
    }
    static std::string UndoText(model::TDoc& doc) {
        std::string text;
        editing::GetUndoCommandState(doc, false, text);
        return text;
    }
};

TEST_F(ShapeFormattingTest, ZOrderStepsStayInTheirLayerAndUndo) {
    auto doc = MakeDoc(1);
    const std::vector<TShape*> main = {Floating(*doc, 0), Floating(*doc, 1), Floating(*doc, 2)};
    TShape* header = Floating(*doc, 0, model::Story::HeadersFooters);
    EXPECT_EQ(3, editing::NextZOrder(*doc, model::Story::Main));
    EXPECT_EQ(1, editing::NextZOrder(*doc, model::Story::HeadersFooters));

    const struct {
        int shape, step;
        std::vector<std::int32_t> after;
    } cases[] = {
        {0, editing::ZOrderStep::ToFront, {2, 0, 1}},
        {2, editing::ZOrderStep::ToBack, {1, 2, 0}},
        {0, editing::ZOrderStep::Forward, {1, 0, 2}},
        {1, editing::ZOrderStep::Backward, {1, 0, 2}},
        {2, editing::ZOrderStep::Forward, {0, 1, 2}},  // already on top
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape * 10 + c.step);
        ZStep(*doc, main[static_cast<std::size_t>(c.shape)], c.step);
        EXPECT_EQ(c.after, ZOrders(main));
        EXPECT_EQ(0, header->Props().zOrder);
        EXPECT_EQ("&Undo format picture", UndoText(*doc));
        doc->Undo(true);
        EXPECT_EQ((std::vector<std::int32_t>{0, 1, 2}), ZOrders(main));
        doc->Redo();
        EXPECT_EQ(c.after, ZOrders(main));
        doc->Undo(true);
    }
    // The shape list is kept with the header/footer layer first.
    EXPECT_EQ(header->Handle(), static_cast<std::uint32_t>(doc->shapes.GetInt(0)));
}

TEST_F(ShapeFormattingTest, NewShapesGoOnTopOfTheirLayer) {
    auto doc = MakeDoc(1);
    Floating(*doc, 0);
    Floating(*doc, 4);
    TShape* excluded = Floating(*doc, 9);
    excluded->flags |= model::kShapeExcluded;
    TShape* fresh = Floating(*doc, 0);
    editing::AssignNewShapeZOrder(*doc, *fresh);
    EXPECT_EQ(5, fresh->Props().zOrder);
    // While a header is edited, a new floating shape joins that layer.
    doc->editedHeaderFooter = 1;
    TShape* inHeader = Floating(*doc, 0);
    editing::AssignNewShapeZOrder(*doc, *inHeader);
    EXPECT_EQ(model::Story::HeadersFooters, inHeader->anchorStory);
    EXPECT_EQ(0, inHeader->Props().zOrder);
    doc->editedHeaderFooter = 0;
    // Inline shapes have no place in the order.
    TShape* inlineShape = doc->AddShape(std::make_unique<TShape>(doc.get()));
    inlineShape->Props().zOrder = 3;
    editing::AssignNewShapeZOrder(*doc, *inlineShape);
    EXPECT_EQ(3, inlineShape->Props().zOrder);
}

TEST_F(ShapeFormattingTest, InlinePictureBecomesFloatingAndInlineAgain) {
    auto doc = MakeTextDoc({"x", "y"});
    Anchored(*doc, 1, "y", "", 0);
    TShape* picture = Inline(*doc, 0, "ab", "cd");
    const auto before = Snapshot(*doc);
    const model::TShapeProps inlineProps = picture->Props();

    model::TShapeProps floating = picture->Props();
    floating.wrapMode = model::wmSquare;
    floating.wrapPolygon = {{0, 0}, {1, 1}, {2, 0}};
    editing::FormatShapesData data;
    data.properties = {floating};
    Format(*doc, {picture}, editing::FormatShapesMode::Properties, data);
    EXPECT_EQ("abcd", Text(*doc, 0));
    EXPECT_EQ(model::wmSquare, picture->Props().wrapMode);
    EXPECT_TRUE(picture->Props().wrapPolygon.empty());  // only tight and through wrap keep one
    EXPECT_EQ(1, picture->Props().zOrder);
    EXPECT_EQ(0, picture->flags & model::kShapeExcluded);
    EXPECT_EQ(std::vector<std::uint32_t>{picture->Handle()}, doc->selectedShapes);
    model::TField* anchor = nullptr;
    for (model::TField* object : Anchors(*doc))
        if (object->shape == picture->Handle())
            anchor = object;
    ASSERT_NE(nullptr, anchor);
    EXPECT_EQ(0, RangeOf(*doc, anchor).start.paragraph);
    EXPECT_EQ(2, RangeOf(*doc, anchor).start.offset);
    EXPECT_TRUE(DocumentConsistent(*doc));
    const auto afterFloating = Snapshot(*doc);

    doc->Undo(true);
    EXPECT_TRUE(Snapshot(*doc) == before) << editing_test::SnapshotDifference(Snapshot(*doc), before);
    EXPECT_TRUE(picture->Props().Equals(inlineProps));
    EXPECT_EQ(model::wmInline, picture->Props().wrapMode);
    doc->Redo();
    EXPECT_TRUE(Snapshot(*doc) == afterFloating);
    EXPECT_EQ(0, picture->flags & model::kShapeExcluded);

    // Back inline: the character stands at the anchor and the shape leaves the z-order; a
    // selection takes the character in as one more range.
    doc->selection->SetSingleRange(1, 0, 1, 1);
    data.properties = {inlineProps};
    Format(*doc, {picture}, editing::FormatShapesMode::Properties, data);
    EXPECT_EQ(model::wmInline, picture->Props().wrapMode);
    ASSERT_EQ(2, doc->selection->Count());
    EXPECT_EQ(0, doc->selection->GetRange(0).start.paragraph);
    EXPECT_EQ(2, doc->selection->GetRange(0).start.offset);
    EXPECT_EQ(3, doc->selection->GetRange(0).end.offset);
    EXPECT_TRUE(Snapshot(*doc) == before) << editing_test::SnapshotDifference(Snapshot(*doc), before);
    EXPECT_EQ(1u, Anchors(*doc).size());
    EXPECT_TRUE(doc->selectedShapes.empty());
    EXPECT_EQ(1, editing::NextZOrder(*doc, model::Story::Main));
    EXPECT_TRUE(DocumentConsistent(*doc));
    ExpectUndoAllAndRedoAll(*doc, before);
}

// Made floating by a menu item, which changes only the wrapping, a picture kept no rectangle and
// vanished; it takes its scaled natural size, and going inline again its rectangle's scales.
TEST_F(ShapeFormattingTest, APictureKeepsItsSizeBetweenInlineAndFloating) {
    auto doc = MakeTextDoc({"x"});
    TShape* picture = Inline(*doc, 0, "ab", "cd");
    picture->Props().naturalWidth = 1440;
    picture->Props().naturalHeight = 720;
    picture->Props().scaleX = picture->Props().scaleY = 50;
    model::TShapeProps tight = picture->Props();
    tight.wrapMode = model::wmTight;
    editing::FormatShapesData data;
    data.properties = {tight};
    Format(*doc, {picture}, editing::FormatShapesMode::Properties, data);
    ASSERT_EQ(model::wmTight, picture->Props().wrapMode);
    EXPECT_EQ(720, picture->Props().rect.right - picture->Props().rect.left);
    EXPECT_EQ(360, picture->Props().rect.bottom - picture->Props().rect.top);

    model::TShapeProps inlined = picture->Props();
    inlined.wrapMode = model::wmInline;
    inlined.rect = {0, 0, 2880, 1440};
    data.properties = {inlined};
    Format(*doc, {picture}, editing::FormatShapesMode::Properties, data);
    ASSERT_EQ(model::wmInline, picture->Props().wrapMode);
    EXPECT_EQ(200, picture->Props().scaleX);
    EXPECT_EQ(200, picture->Props().scaleY);
    EXPECT_TRUE(DocumentConsistent(*doc));
}

TEST_F(ShapeFormattingTest, APictureInAHeaderFloatsInTheHeaderLayer) {
    auto doc = MakeTextDoc({"main"});
    Floating(*doc, 0);
    Floating(*doc, 1);
    model_test::Load(*doc->AppendParagraph(model::Story::HeadersFooters), Stream().Text("head").End());
    TShape* picture = Inline(*doc, 1, "he", "ad");
    const auto before = Snapshot(*doc);
    model::TShapeProps floating = picture->Props();
    floating.wrapMode = model::wmSquare;
    editing::FormatShapesData data;
    data.properties = {floating};
    Format(*doc, {picture}, editing::FormatShapesMode::Properties, data);
    EXPECT_EQ(model::Story::HeadersFooters, picture->anchorStory);
    EXPECT_EQ(0, picture->Props().zOrder);  // the first of its layer
    EXPECT_EQ(1, editing::NextZOrder(*doc, model::Story::HeadersFooters));
    EXPECT_TRUE(DocumentConsistent(*doc));
    doc->Undo(true);
    EXPECT_EQ(model::Story::Main, picture->anchorStory);
    EXPECT_TRUE(Snapshot(*doc) == before);
}

TEST_F(ShapeFormattingTest, AnInlinePictureInAFootnoteStaysInline) {
    auto doc = MakeTextDoc({"main"});
    model_test::Load(*doc->AppendParagraph(model::Story::Footnotes), Stream().Text("note").End());
    TShape* picture = Inline(*doc, 1, "no", "te");
    const auto before = Snapshot(*doc);
    model::TShapeProps floating = picture->Props();
    floating.wrapMode = model::wmSquare;
    editing::FormatShapesData data;
    data.properties = {floating};
    Format(*doc, {picture}, editing::FormatShapesMode::Properties, data);
    EXPECT_TRUE(Snapshot(*doc) == before);
    EXPECT_EQ(model::wmInline, picture->Props().wrapMode);
    EXPECT_TRUE(Anchors(*doc).empty());
}

TEST_F(ShapeFormattingTest, MovingAnAnchorTakesItsObjectAlong) {
    auto doc = MakeTextDoc({"first", "second"});
    TShape* shape = Anchored(*doc, 0, "fi", "rst", 0);
    const auto before = Snapshot(*doc);
    editing::FormatShapesData data;
    data.anchor = model::DocPosition{1, 3};
    Format(*doc, {shape}, editing::FormatShapesMode::MoveAnchor, data);
    ASSERT_EQ(1u, Anchors(*doc).size());
    const model::DocRange range = RangeOf(*doc, Anchors(*doc)[0]);
    EXPECT_EQ(1, range.start.paragraph);
    EXPECT_EQ(3, range.start.offset);
    EXPECT_EQ("first", Text(*doc, 0));
    EXPECT_EQ("second", Text(*doc, 1));
    EXPECT_TRUE(DocumentConsistent(*doc));
    ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(ShapeFormattingTest, AlignmentInPrintLayoutResetsToAbsolutePositions) {
    auto doc = MakeTextDoc({"text"});
    TShape* shape = Anchored(*doc, 0, "te", "xt", 0);
    shape->Props().SetProp(model::spPosH, 2);
    shape->Props().SetProp(model::spPosV, 3);
    editing::FormatShapesData data;
    data.anchor = model::DocPosition{0, 2};
    Format(*doc, {shape}, editing::FormatShapesMode::Align, data);
    EXPECT_EQ(0, shape->Props().GetProp(model::spPosH));
    EXPECT_EQ(0, shape->Props().GetProp(model::spPosV));
    doc->Undo(true);
    EXPECT_EQ(2, shape->Props().GetProp(model::spPosH));
    EXPECT_EQ(3, shape->Props().GetProp(model::spPosV));
}

TEST_F(ShapeFormattingTest, AShapeDraggedToAnotherParagraphTakesItsNewRectangleAndAnchorInOneStep) {
    auto doc = MakeTextDoc({"first", "second"});
    TShape* shape = Anchored(*doc, 0, "fi", "rst", 0);
    const auto before = Snapshot(*doc);
    editing::FormatShapesData data;
    data.anchor = model::DocPosition{1, 0};
    model::TShapeProps moved = shape->Props();
    moved.rect = RECT{100, 200, 1540, 1640};
    data.properties.push_back(moved);
    Format(*doc, {shape}, editing::FormatShapesMode::Align, data);
    EXPECT_EQ(200, shape->Props().rect.top);
    EXPECT_EQ(1540, shape->Props().rect.right);
    ASSERT_EQ(1u, Anchors(*doc).size());
    EXPECT_EQ(1, RangeOf(*doc, Anchors(*doc)[0]).start.paragraph);
    EXPECT_TRUE(DocumentConsistent(*doc));
    ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(ShapeFormattingTest, APhotographIsReducedToTheColoursAskedFor) {
    auto doc = MakeTextDoc({"x"});
    TShape* photo = Inline(*doc, 0, "a", "b");
    const std::string photoBytes = Png(64, 64, [](int x, int y) {
        return static_cast<std::uint32_t>((x * 4) << 16 | (y * 4) << 8 | ((x + y) * 2 & 0xFF));
    });
    ASSERT_TRUE(photo->Picture().SetDataFile(std::string(), photoBytes.data(), photoBytes.size()));
    TShape* twoColours = doc->AddShape(std::make_unique<TShape>(doc.get()));
    const std::string twoBytes = Png(8, 8, [](int x, int) { return x < 4 ? 0x000000u : 0xFFFFFFu; });
    ASSERT_TRUE(twoColours->Picture().SetDataFile(std::string(), twoBytes.data(), twoBytes.size()));
    ASSERT_GT(photo->Picture().CountColors(), 16);
    doc->selectedShapes = {twoColours->Handle()};
    doc->selection->SetSingleRange(0, 0, 0, 3);

    model::TDocGraphic* original = &photo->Picture();
    model::TDocGraphic* untouched = &twoColours->Picture();
    editing::ReducePictureColoursArguments args;
    args.bits = 3;
    doc->PerformOperation(editing::EditAction::ReducePictureColours, &args);
    EXPECT_EQ("&Undo format picture", UndoText(*doc));
    EXPECT_EQ(std::vector<std::string>{"Processing image ..."}, host.status);
    ASSERT_NE(original, &photo->Picture());
    EXPECT_EQ(model::GraphicKind::Png, photo->Picture().Kind());
    EXPECT_TRUE(photo->Picture().OwnsFile());
    // Decoded again from its file, the new picture has at most 16 colours.
    std::string stored;
    {
        HANDLE file = CreateFileA(photo->Picture().FileName().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        char buffer[65536];
        DWORD read = 0;
        while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
            stored.append(buffer, read);
        CloseHandle(file);
    }
    model::TShape probe(doc.get());
    ASSERT_TRUE(probe.Picture().SetDataFile(std::string(), stored.data(), stored.size()));
    EXPECT_LE(probe.Picture().CountColors(), 16);
    EXPECT_GT(probe.Picture().CountColors(), 2);
    EXPECT_EQ(untouched, &twoColours->Picture());

    doc->Undo(true);
    EXPECT_EQ(original, &photo->Picture());
    doc->Redo();
    EXPECT_NE(original, &photo->Picture());
}

// A metafile is reduced as it shows: drawn at the picture's shown size (here half its natural
// size), not at its natural size.
TEST_F(ShapeFormattingTest, AMetafileIsReducedAtItsShownSize) {
    const RECT frame{0, 0, 5080, 2540};  // 2 x 1 inch in 0.01 mm
    HDC recorder = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(recorder, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(recorder, red);
    Rectangle(recorder, 10, 10, 150, 80);
    SelectObject(recorder, old);
    DeleteObject(red);
    HENHMETAFILE emf = CloseEnhMetaFile(recorder);
    ASSERT_NE(emf, nullptr);
    std::string bytes(GetEnhMetaFileBits(emf, 0, nullptr), '\0');
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data()));
    DeleteEnhMetaFile(emf);

    auto doc = MakeTextDoc({"x"});
    TShape* picture = Inline(*doc, 0, "a", "b");
    ASSERT_TRUE(picture->Picture().SetDataFile(std::string(), bytes.data(), bytes.size()));
    ASSERT_EQ(picture->Picture().Kind(), model::GraphicKind::Metafile);
    const int natural = picture->Picture().NaturalWidth();
    ASSERT_NEAR(natural, 2880, 30);
    picture->Props().naturalWidth = natural;
    picture->Props().naturalHeight = picture->Picture().NaturalHeight();
    picture->Props().scaleX = picture->Props().scaleY = 50;
    doc->selection->SetSingleRange(0, 0, 0, 3);
    editing::ReducePictureColoursArguments args;
    args.bits = 0;  // two colours: white, the red fill and the black frame need more
    doc->PerformOperation(editing::EditAction::ReducePictureColours, &args);
    ASSERT_EQ(picture->Picture().Kind(), model::GraphicKind::Png);
    EXPECT_NEAR(picture->Picture().NaturalWidth(), natural / 2, 30) << "one pixel a shown pixel";
}

// While the picture memory is above its limit, a picture added to a document stays unloaded;
// its data stays in its file and loads again once there is room.
TEST_F(ShapeFormattingTest, APictureAddedOverTheMemoryLimitStaysUnloaded) {
    auto doc = MakeTextDoc({"x"});
    const std::string bytes = Png(4, 4, [](int x, int) { return x < 2 ? 0x000000u : 0xFFFFFFu; });
    auto loaded = [&] {
        auto shape = std::make_unique<TShape>(doc.get());
        EXPECT_TRUE(shape->Picture().SetDataFile(std::string(), bytes.data(), bytes.size()));
        shape->Picture().SetUnloaded(false);
        return shape;
    };
    TShape* under = doc->AddShape(loaded());
    EXPECT_FALSE(under->Picture().IsUnloaded());
    const std::int64_t lift = model::kPictureMemoryLimit + 1 - model::PictureMemoryTotal();
    model::AdjustPictureMemoryForTesting(lift);
    TShape* over = doc->AddShape(loaded());
    const bool unloaded = over->Picture().IsUnloaded();
    model::AdjustPictureMemoryForTesting(-lift);
    EXPECT_TRUE(unloaded);
    EXPECT_FALSE(under->Picture().IsUnloaded()) << "pictures already there stay";
    over->Picture().SetUnloaded(false);
    EXPECT_FALSE(over->Picture().IsUnloaded());
    EXPECT_EQ(over->Picture().NaturalWidth(), 60);
}

TEST_F(ShapeFormattingTest, ACopiedShapeSharesThePictureFile) {
    auto source = MakeDoc(1);
    TShape* shape = source->AddShape(std::make_unique<TShape>(source.get()));
    const std::string bytes = Png(4, 4, [](int x, int y) { return static_cast<std::uint32_t>(x * 40 + y); });
    ASSERT_TRUE(shape->Picture().SetDataFile(std::string(), bytes.data(), bytes.size()));
    shape->Props().SetProp(model::spPosH, 2);
    const std::string path = shape->Picture().FileName();
    auto target = MakeDoc(1);
    TShape* copy = editing::CopyShapeInto(*target, *shape);
    EXPECT_EQ(target.get(), copy->Document());
    EXPECT_EQ(1, target->shapes.Count());
    EXPECT_EQ(path, copy->Picture().FileName());
    EXPECT_EQ(2, copy->Props().GetProp(model::spPosH));
    EXPECT_TRUE(shape->Picture().IsUnloaded());
    // The file outlives the source document while the copy uses it.
    source.reset();
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
    EXPECT_EQ(16, copy->Picture().CountColors());
    target.reset();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
}

TEST_F(ShapeFormattingTest, TheLeastPaintedThenLeastRecentlyUsedLoadedPictureIsFound) {
    auto doc = MakeDoc(1);
    const std::string bytes = Png(2, 2, [](int x, int) { return x ? 0xFFFFFFu : 0u; });
    std::vector<TShape*> shapes;
    for (int i = 0; i < 3; ++i) {
        shapes.push_back(doc->AddShape(std::make_unique<TShape>(doc.get())));
        ASSERT_TRUE(shapes.back()->Picture().SetDataFile(std::string(), bytes.data(), bytes.size()));
    }
    doc->AddShape(std::make_unique<TShape>(doc.get()));  // no picture at all
    // Loaded in the order 1, 2, 0; the picture of 1 then unloaded again.
    for (int i : {1, 2, 0})
        shapes[static_cast<std::size_t>(i)]->Picture().SetUnloaded(false);
    EXPECT_EQ(shapes[1], editing::LeastRecentlyUsedPicture(*doc, nullptr));
    EXPECT_EQ(shapes[2], editing::LeastRecentlyUsedPicture(*doc, shapes[1]));
    shapes[1]->Picture().SetUnloaded(true);
    EXPECT_EQ(shapes[2], editing::LeastRecentlyUsedPicture(*doc, nullptr));
    EXPECT_EQ(shapes[0], editing::LeastRecentlyUsedPicture(*doc, shapes[2]));
    shapes[2]->Picture().SetUnloaded(true);
    EXPECT_EQ(nullptr, editing::LeastRecentlyUsedPicture(*doc, shapes[0]));
    // A picture painted more often stays before one painted less, however long ago it was used.
    for (int i : {1, 2})
        shapes[static_cast<std::size_t>(i)]->Picture().SetUnloaded(false);
    shapes[0]->Picture().paintCount = 3;
    shapes[1]->Picture().paintCount = 2;
    shapes[2]->Picture().paintCount = 1;
    EXPECT_EQ(shapes[2], editing::LeastRecentlyUsedPicture(*doc, nullptr));
    EXPECT_EQ(shapes[1], editing::LeastRecentlyUsedPicture(*doc, shapes[2]));
}

}  // namespace
