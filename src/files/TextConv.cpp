/*
 * Shows a modal dialog in which the user picks a text encoding, and the line ends too when saving,
 * while a memo previews the result. RunTextConversionDialog creates the form, has Prepare fill the
 * controls from the caller's record, and on OK has Accept copy the choices back. Between those
 * steps the form works on the record through a pointer, so the record must outlive the form. Each
 * newly selected encoding rebuilds the preview from the record's sample.
 */
#include "files/TextConv.h"

#include <algorithm>

#include "files/PlainText.h"
#include "framework/forms/BaseForms.h"
#include "framework/CodePages.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Fonts.h"

namespace files {

namespace {

constexpr std::size_t kPreviewLimit = 64000;

class TTextConvForm : public TStdDlgForm {
public:
    explicit TTextConvForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TTextConvFormClass; }

    // Fills the controls for the record and keeps it up to date with the user's choices.
    void Prepare(TextConversionRecord& record) {
        record_ = &record;
        list_ = dynamic_cast<TListBox*>(FindComponent(this, "LstBx"));
        lineEnds_ = dynamic_cast<TComboBox*>(FindComponent(this, "CRLFCmbBx"));
        memo_ = dynamic_cast<TMemo*>(FindComponent(this, "PreviewMemo"));
        auto* label = dynamic_cast<TLabel*>(FindComponent(this, "MainLbl"));
        if (record.mode == 1)
            label->SetTextW(u"Choose the &encoding to save the document in:");
        // The line ends are chosen only when saving.
        const bool saving = record.mode == 1;
        lineEnds_->SetVisible(saving);
        dynamic_cast<TControl*>(FindComponent(this, "CRLFLbl"))->SetVisible(saving);
        // Items are added in code order from 0, so a list index is itself the encoding code;
        // ControlChange and Accept rely on this.
        for (int code = 0; code <= TextEncoding::LastCodePage; ++code)
            list_->Items.AddWide(TextEncodingName(code));
        for (const char16_t* name : {u"CR / LF", u"CR only", u"LF only", u"LF / CR"})
            lineEnds_->Items.AddWide(name);
        // The mask keeps the index within the four items above: 2 selects "LF only", and so does
        // 6.
        lineEnds_->SetItemIndex(record.lineEnds & 3);
        if (model::FontManager) {
            const std::u16string font = model::FontManager->GetFontName(record.previewFont);
            if (!font.empty())
                memo_->Font.SetName(WideToUtf8(font));
        }
        // A code outside the list falls back to 0, so an item is selected from the start.
        const int code = record.encoding >= 0 && record.encoding <= TextEncoding::LastCodePage ? record.encoding : 0;
        list_->SetItemIndex(code);
        ShowPreview(code);
        list_->OnClick = [this](TObject*) { ControlChange(); };
        list_->OnDblClick = [this](TObject*) {
            ControlChange();
            ModalResult = mrOk;
        };
        lineEnds_->OnChange = [this](TObject*) { ControlChange(); };
        ActiveControl = list_;
    }

    // The chosen codes go into the record.
    void Accept() {
        record_->encoding = list_->GetItemIndex();
        if (record_->mode == 1)
            record_->lineEnds = static_cast<std::uint8_t>(std::max(lineEnds_->GetItemIndex(), 0));
    }

private:
    void ControlChange() {
        if (record_->mode == 1 && lineEnds_->GetItemIndex() >= 0)
            record_->lineEnds = static_cast<std::uint8_t>(lineEnds_->GetItemIndex());
        const int code = list_->GetItemIndex();
        // Skips an empty selection (-1) and a code already shown, so changing only the line ends
        // does not convert the sample again.
        if (code >= 0 && code != shown_)
            ShowPreview(code);
    }
    void ShowPreview(int code) {
        shown_ = code;
        memo_->SetTextW(BuildConversionPreview(*record_, code));
    }

    TextConversionRecord* record_ = nullptr;
    TListBox* list_ = nullptr;
    TComboBox* lineEnds_ = nullptr;
    TMemo* memo_ = nullptr;
    int shown_ = -1;
};

}  // namespace

const TClass TTextConvFormClass{"TTextConvForm", &TStdDlgFormClass, &CreateComponent<TTextConvForm>, {}, {}, {}};

std::u16string BuildConversionPreview(const TextConversionRecord& record, int code) {
    std::u16string text;
    if (record.mode == 0) {
        text = DecodeText(code, static_cast<const std::uint8_t*>(record.sample), record.sampleSize);
    } else {
        // sampleSize counts bytes, so 10 bytes give 5 UTF-16 units; an odd last byte is dropped.
        text.assign(static_cast<const char16_t*>(record.sample), record.sampleSize / sizeof(char16_t));
        // A code without a code page (0) leaves the text as it is.
        if (const unsigned page = CodePageOfTextEncoding(code))
            text = AnsiToWideCP(WideToAnsiCP(text, page), page);
    }
    std::u16string out;
    for (std::size_t i = 0; i < text.size() && out.size() < kPreviewLimit; ++i) {
        const char16_t c = text[i];
        // Two equal characters stay two line ends: CR CR LF gives one for the first CR and one for
        // the CR LF pair.
        if (c == u'\r' || c == u'\n') {
            // A CR LF or LF CR pair is one line end.
            if (i + 1 < text.size() && (text[i + 1] == u'\r' || text[i + 1] == u'\n') && text[i + 1] != c)
                ++i;
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    // A line end adds two characters at once, so text at 63,999 can grow to 64,001 before the loop
    // stops.
    if (out.size() > kPreviewLimit)
        out.resize(kPreviewLimit);
    return out;
}

bool RunTextConversionDialog(TextConversionRecord& record) {
    auto* form = CreateForm<TTextConvForm>(nullptr);
    bool ok = false;
    try {
        form->Prepare(record);
        if (form->RunModal() == mrOk) {
            // Accept reads the controls, so it has to run before the form is deleted.
            form->Accept();
            ok = true;
        }
    } catch (...) {
        delete form;
        throw;
    }
    delete form;
    return ok;
}

}  // namespace files
