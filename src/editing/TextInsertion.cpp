#include "editing/TextInsertion.h"

#include <algorithm>
#include <utility>

namespace editing {

using model::TDoc;

namespace {

// Byte 0 starts a tag in the stream and the other control bytes mark breaks and formats, so
// only printable bytes go in as text.
std::string PrintableOnly(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
        if (c >= 0x20)
            out += static_cast<char>(c);
    return out;
}

model::TPar* ParagraphAt(TDoc& document, int index) {
    return index >= 0 && index < document.ParagraphCount() ? document.Paragraph(index) : nullptr;
}

}  // namespace

TInsertPlainText::TInsertPlainText(int paragraph, int offset, std::string text)
    : paragraph_(paragraph), offset_(offset), text_(std::move(text)) {}

void TInsertPlainText::Redo(TDoc& document) {
    model::TPar* paragraph = ParagraphAt(document, paragraph_);
    if (!paragraph)
        return;
    const int at = paragraph->StreamOffsetOfChar(offset_);
    paragraph->Stream().Insert(text_.data(), at, static_cast<int>(text_.size()));
    paragraph->RebuildPlainText();
    paragraph->StreamChanged();
    document.MarkChangedFromParagraph(paragraph_);
}

void TInsertPlainText::Undo(TDoc& document) {
    model::TPar* paragraph = ParagraphAt(document, paragraph_);
    if (!paragraph)
        return;
    const int at = paragraph->StreamOffsetOfChar(offset_);
    const int n = std::min(static_cast<int>(text_.size()), paragraph->Stream().Size() - at);
    paragraph->Stream().Delete(at, n);
    paragraph->RebuildPlainText();
    paragraph->StreamChanged();
    document.MarkChangedFromParagraph(paragraph_);
}

void TypePlainText(TDoc& document, ActionArguments* arguments) {
    auto* typed = dynamic_cast<TypeTextArguments*>(arguments);
    model::TPar* paragraph = ParagraphAt(document, document.cursor.paragraph);
    if (!typed || !paragraph)
        return;
    std::string text = PrintableOnly(typed->text);
    if (text.empty())
        return;
    // The paragraph end mark stays last.
    const int offset = std::clamp(document.cursor.offset, 0, std::max(0, paragraph->Length() - 1));
    const int length = static_cast<int>(text.size());
    (new TInsertPlainText(document.cursor.paragraph, offset, std::move(text)))->Execute(document);
    document.cursor.offset = offset + length;
    document.GetPostActions().cursor = document.cursor;
}

void InstallPlainTyping() { SetActionRoutine(EditAction::TypeText, TypePlainText); }

}  // namespace editing
