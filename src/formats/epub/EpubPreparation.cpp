// What the EPUB export changes in the document before writing: page breaks, horizontal lines
// and full-page pictures get paragraphs of their own, the cover is shown zoomed to fit, and the
// table of contents gets a bookmark around it; all of it one undoable step.
#include <memory>
#include <vector>

#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/fields/Fields.h"
#include "editing/FormattedText.h"
#include "editing/ObjectTags.h"
#include "editing/shapes/ShapeOperations.h"
#include "editing/SubOperations.h"
#include "editing/UndoHistory.h"
#include "formats/epub/EpubWriteContext.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Selection.h"
#include "model/Shapes.h"
#include "framework/Utf8.h"
#include "shell/TextHelpers.h"

namespace formats::epub {

namespace ParAttr = model::ParAttr;
namespace CharCode = model::CharCode;

// Construction leaves the document untouched. The first Split, ZoomToFit or new bookmark calls
// Open, later ones join the same operation, and Commit closes it, so a document that needs no
// change gets no undo step. The destructor commits whatever is still open and works through the
// reference in doc_, so the document must outlive this object.
EbookPreparation::EbookPreparation(model::TDoc& document) : doc_(document) {}

EbookPreparation::~EbookPreparation() { Commit(); }

void EbookPreparation::Open() {
    if (operation_)
        return;
    // Header and footer editing is left first, so the cursor saved below is the one in force after
    // the switch.
    if (doc_.IsEditingHeaderFooter())
        doc_.ToggleHeaderFooterMode(0, 0, nullptr);
    model::TDoc::BeginEdit(&doc_);
    changed_ = true;
    cursor_ = doc_.cursor;
    operation_ = std::make_unique<editing::TOperation>(doc_, editing::OperationKind::SplitParagraphs);
}

// Does nothing when no operation is open, so an explicit call followed by the destructor is
// harmless. Releasing operation_ hands it to the document and leaves the pointer null; a later
// change would then open a second operation, and with it a second undo step.
void EbookPreparation::Commit() {
    if (!operation_)
        return;
    doc_.EndOperation();
    model::ResetFragment(*doc_.selection);
    doc_.cursor = cursor_;
    if (operation_->Count() > 0) {
        // The caret stays on its character and the window shows the changed text.
        doc_.GetPostActions().cursor = cursor_;
        model::ResetFragment(*doc_.GetPostActions().selection);
        doc_.ApplyPostActions();
    }
    doc_.CommitOperation(operation_.release());
    model::TDoc::EndEdit();
}

// The character at offset becomes the first one of paragraph + 1. The paragraph mark is inserted
// with the character format found at that place, and the user's typing format is put back
// afterwards.
void EbookPreparation::Split(int paragraph, int offset) {
    Open();
    const model::DocPosition at{paragraph, offset, 0, 0};
    const model::CharFormat typing = doc_.cursorFormat;
    doc_.cursorFormat = editing::CharFormatAt(doc_, at);
    editing::InsertPlainText(doc_, std::string_view("\r"), at, 0);
    doc_.cursorFormat = typing;
    // The cursor stays on its character.
    if (cursor_.paragraph > paragraph) {
        ++cursor_.paragraph;
    } else if (cursor_.paragraph == paragraph && cursor_.offset >= offset) {
        // With a split at offset 5, a cursor at 7 moves to offset 2 of the next paragraph and one
        // at 5 moves to offset 0; a cursor at 4 stays where it is.
        ++cursor_.paragraph;
        cursor_.offset -= offset;
    }
    const model::TPar& created = *doc_.Paragraph(paragraph + 1);
    // The second half can carry the page break setting of the paragraph it came from, which would
    // push it onto another page. The setting is cleared there and stays on the first half.
    if (model::GetParFormatAttr(created.format, ParAttr::PageBreakBefore) == 1)
        (new editing::TFormatParsOperation({{paragraph + 1, {{static_cast<std::uint8_t>(ParAttr::PageBreakBefore), 0}}}}))
            ->Execute(doc_);
}

void EbookPreparation::SplitForPages(int first, int last) {
    // Walks backwards because each split adds a paragraph after p; the numbers still to be
    // visited, all lower, stay valid.
    for (int p = last; p >= first; --p) {
        if (p >= doc_.ParagraphCount())
            continue;
        const int story = doc_.GetStoryOfParagraph(p);
        const bool storyStart = p == doc_.GetStoryStart(story);
        const bool mainOutsideTables = story == model::Story::Main && !doc_.IsInTable(p);
        // From the end of the paragraph, so that the offsets before a split stay valid.
        for (int offset = doc_.Paragraph(p)->Length() - 2; offset >= 0; --offset) {
            const std::uint8_t code = CodeAt(doc_, p, offset);
            if (code == CharCode::PageBreak) {
                // A break at offset 0 already begins its paragraph. Only at the start of a story
                // is it split off even there, which leaves an empty paragraph in front of it.
                if (offset > 0 || storyStart)
                    Split(p, offset);
                continue;
            }
            if (code != CharCode::Picture)
                continue;
            const std::uint32_t handle = ShapeAt(doc_, p, offset);
            model::TShape* shape = handle ? ShapeOf(handle) : nullptr;
            if (!shape)
                continue;
            const bool line = shape->IsHorizontalRule();
            const bool fullPage = !line && mainOutsideTables && shape->Props().fitToPage;
            // Read anew for each picture, since splits further right have already shortened this
            // paragraph. A length of 2 means the picture and the mark, so it already stands alone.
            const int length = doc_.Paragraph(p)->Length();
            if ((!line && !fullPage) || length <= 2)
                continue;
            // The text after the picture goes first, while the picture is still in paragraph p.
            // With two letters, a picture and two letters, the length is 6 and the offset 2: the
            // split at 3 leaves the picture last, then the split at 2 gives it its own paragraph.
            if (offset + 1 < length - 1)
                Split(p, offset + 1);
            if (offset > 0)
                Split(p, offset);
        }
    }
}

void EbookPreparation::ZoomToFit(std::uint32_t handle, int paragraph) {
    model::TShape* shape = ShapeOf(handle);
    if (!shape || shape->Props().fitToPage)
        return;
    Open();
    model::TShapeProps props = shape->Props();
    props.fitToPage = true;
    (new editing::TFormatShapeOperation(shape, paragraph, std::move(props)))->Execute(doc_);
}

namespace {

struct ObjectAt {
    model::TField* field;
    model::DocRange range;
};

// Returns a snapshot in paragraph order. The ranges are plain positions, so they go stale once the
// text is edited.
std::vector<ObjectAt> ObjectsOfMainText(model::TDoc& doc) {
    std::vector<ObjectAt> out;
    const int first = doc.GetStoryStart(model::Story::Main), last = doc.GetStoryEnd(model::Story::Main);
    for (int p = first; p <= last && p < doc.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type != model::TagType::ObjectStart)
                return true;
            model::TField* field = model::FieldFromHandle(value);
            model::DocRange range{};
            if (field && model::DocObjectRange(doc, value, range))
                out.push_back({field, range});
            return true;
        });
    return out;
}

// Equal positions count as before, so a bookmark with exactly the same range as the table of
// contents is accepted as enclosing it.
bool Before(const model::DocPosition& a, const model::DocPosition& b) {
    return a.paragraph < b.paragraph || (a.paragraph == b.paragraph && a.offset <= b.offset);
}

bool IsListedBookmark(const model::TField* field) {
    return field->kind == model::FieldKind::Bookmark && !(field->flags & model::FieldFlag::HiddenBookmark);
}

}  // namespace

void EbookPreparation::MarkTableOfContents(TSaveDocAsEbook_Options& metadata) {
    std::vector<ObjectAt> objects = ObjectsOfMainText(doc_);
    const ObjectAt* toc = nullptr;
    for (const ObjectAt& object : objects)
        if (object.field->kind == model::FieldKind::Field && object.field->fieldCode == model::FieldCode::Toc) {
            toc = &object;
            break;
        }
    if (toc) {
        const model::DocRange range = toc->range;
        // A bookmark around the whole field, else a new one under a name of its own.
        for (const ObjectAt& object : objects)
            if (IsListedBookmark(object.field) && Before(object.range.start, range.start) &&
                Before(range.end, object.range.end)) {
                metadata.tocBookmark = object.field->instruction;
                break;
            }
        // A name already present in the options also prevents a new bookmark.
        if (metadata.tocBookmark.empty()) {
            Open();
            std::u16string name;
            do
                name = Utf8ToWide(NewGuidText());
            while (editing::FindBookmark(doc_, name));
            model::TField* mark = editing::NewDocumentObject(doc_, model::FieldKind::Bookmark, 0, name);
            editing::InsertObjectTags(doc_, mark, range.start.paragraph, range.start.offset, range.end.paragraph,
                                      range.end.offset);
            metadata.tocBookmark = name;
            // The inserted tags can shift positions in these paragraphs, so the ranges are
            // collected again before the links are compared with them.
            objects = ObjectsOfMainText(doc_);
        }
        // The first link of the table names where the text begins.
        model::DocRange inside{};
        if (model::TField* mark = editing::FindBookmark(doc_, metadata.tocBookmark))
            model::DocObjectRange(doc_, mark->Handle(), inside);
        for (const ObjectAt& object : objects) {
            if (object.field->kind != model::FieldKind::Field || object.field->fieldCode != model::FieldCode::Hyperlink ||
                !Before(inside.start, object.range.start) || !Before(object.range.end, inside.end))
                continue;
            std::u16string address, bookmark;
            model::ParseHyperlinkArgs(object.field->instruction, address, bookmark);
            if (!bookmark.empty() && editing::FindBookmark(doc_, bookmark))
                metadata.startBookmark = bookmark;
            // Only the first link inside the bookmark is considered, even if it has no bookmark or
            // names one that does not exist.
            break;
        }
    }
    // Bookmarks with these fixed names are checked last, so they override what was found above,
    // and they work without a contents field. Of the two for the beginning, "start" wins over
    // "text".
    if (editing::FindBookmark(doc_, u"toc"))
        metadata.tocBookmark = u"toc";
    if (editing::FindBookmark(doc_, u"start"))
        metadata.startBookmark = u"start";
    else if (editing::FindBookmark(doc_, u"text"))
        metadata.startBookmark = u"text";
}

}  // namespace formats::epub
