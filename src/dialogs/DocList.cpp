#include "dialogs/DocList.h"

#include <algorithm>
#include <memory>

#include "commands/CommandMenus.h"
#include "docwindow/ActiveDocument.h"
#include "framework/forms/DlgButtons.h"
#include "framework/controls/StdCtrls.h"
#include "framework/base/Utils.h"
#include "shell/folders/FileHelpers.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"

namespace dialogs {

const TClass TDocListFormClass{"TDocListForm", &TStdDlgFormClass, &CreateComponent<TDocListForm>, {}, {}, {}};

void TDocListForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    LstBx = dynamic_cast<TListBox*>(FindComponent(this, "LstBx"));
    if (LstBx)
        LstBx->OnDblClick = [this](TObject* sender) {
            if (LstBx->GetItemIndex() >= 0)
                DlgButtonClick(sender);
        };
}

void TDocListForm::Fill(const std::vector<model::TDoc*>& documents, const model::TDoc* leaveOut,
                        const model::TDoc* active) {
    HDC dc = GetDC(nullptr);
    // Measured in the list's own font, so that a caption that fits is not shortened.
    HGDIOBJ old = SelectObject(dc, LstBx->Font.GetHandle());
    auto width = [dc](const std::u16string& text) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    };
    std::vector<std::pair<model::TDoc*, std::u16string>> rows;
    for (model::TDoc* document : documents)
        if (document && document != leaveOut)
            rows.emplace_back(document, commands::MenuServices().DocumentCaption(*document));
    const int margin = ScaleForUi(10) + GetSystemMetrics(SM_CXVSCROLL);
    int w = ScaleForUi(300);
    for (const auto& row : rows)
        w = std::max(w, width(row.second) + margin);
    w = std::min(w, GetSystemMetrics(SM_CXSCREEN) * 4 / 5);
    const bool wholePath = (Options().GeneralFlags & option_bits::kGeneralShowWholePath) != 0;
    LstBx->Items.BeginUpdate();
    int selected = rows.empty() ? -1 : 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        LstBx->Items.AddObjectWide(ShortenPathForDisplay(rows[i].second, width, w - margin, wholePath), rows[i].first);
        if (rows[i].first == active)
            selected = static_cast<int>(i);
    }
    LstBx->Items.EndUpdate();
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    LstBx->SetItemIndex(selected);
    const int gap = ScaleForUi(10);
    const int height = std::min(std::max(ScaleForUi(250), static_cast<int>(rows.size()) * LstBx->ItemHeight() + gap),
                                GetSystemMetrics(SM_CYSCREEN) * 2 / 3);
    LstBx->SetBounds(gap, gap, w, height);
    SetClientWidth(w + 2 * gap);
    SetClientHeight(height + ScaleForUi(50));
    ButtonRow->CreateButtons();
}

model::TDoc* TDocListForm::SelectedDocument() const {
    const int index = LstBx->GetItemIndex();
    if (index < 0 || index >= LstBx->Items.Count())
        return nullptr;
    return static_cast<model::TDoc*>(LstBx->Items.GetObject(index));
}

model::TDoc* ChooseDocument(const std::u16string& caption, const std::vector<model::TDoc*>& documents,
                            const model::TDoc* leaveOut, int helpContext) {
    RegisterStdControls();
    RegisterClass(TDocListFormClass);
    std::unique_ptr<TDocListForm> form(CreateForm<TDocListForm>(nullptr));
    if (!form->LstBx)
        return nullptr;
    form->Caption = caption;
    if (form->HasWindow())
        form->SetTextW(caption);
    form->SetHelpTopic(helpContext);
    form->Fill(documents, leaveOut, docwindow::ActiveDocument());
    if (form->RunModal() != mrOk)
        return nullptr;
    return form->SelectedDocument();
}

}  // namespace dialogs
