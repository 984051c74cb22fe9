#include "model/DocCreation.h"

#include "framework/DateTime.h"
#include "model/DocumentServices.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "platform/Shell.h"

namespace model {

std::u16string DocumentServices::UserName() {
    char16_t buffer[257] = {};
    DWORD size = 257;
    if (!GetUserNameW(buffer, &size))
        return {};
    return std::u16string(buffer);
}

void TDoc::InitNewDocument() {
    properties.author = GetDocumentServices().UserName();
    properties.lastSavedBy = properties.author;
    properties.created = Now();
    properties.modified = properties.created;

    SetSwitch(11, false);
    SetSwitch(DocSwitch::PaginatedToEnd, false);
    for (int n : kPreparationSwitches)
        SetSwitch(n, true);

    TPar* first = Paragraph(0);
    if (first && first->PlainText().Size() == 0) {
        AppendParagraphTag(first->Stream(), CharSlot::Size, kNewDocumentHalfPoints);
        AppendParagraphTag(first->Stream(), TagType::Special, CharCode::ParagraphEnd);
        first->PlainText().AppendByte(CharCode::ParagraphEnd);
        first->StreamChanged();
    }

    // Page layout is reset by the layout engine on first pagination: a new document has none.
    if (StyleManager)
        StyleManager->AddDefaultStyles(*styleList);

    // The caret is placed by the view when the window shows the document; the request to do
    // so (switch 39) ends with the preparation.
    SetSwitch(DocSwitch::NoScrollToCaret, false);
    for (int n : {int(DocSwitch::RefreshRulers), 8, int(DocSwitch::UpdateCaretOnScroll),
                  int(DocSwitch::KeyboardLanguage), int(DocSwitch::NeverSaved),
                  int(DocSwitch::SuggestTitle)})
        SetSwitch(n, true);
    for (int n : kPreparationSwitches)
        SetSwitch(n, false);
}

}  // namespace model
