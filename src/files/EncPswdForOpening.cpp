/*
 * Asks for the password of an encrypted document in a modal dialog, and supplies the edit and
 * message helpers that the saving dialog uses too. RunOpenPasswordDialog prepares the controls
 * through SetUpPasswordEdits, runs the form, whose OkAccepted turns down an empty edit, and then
 * reads the edit with TakePasswordText. The typed text goes back to the caller as UTF-8 and, if
 * the box is ticked, to the shared encryption manager in scrambled form. When the button's picture
 * cannot be loaded, the plain check box does its work.
 */
#include "files/EncPswdForOpening.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "files/Encrypt.h"
#include "files/FileFlow.h"
#include "framework/forms/BaseForms.h"
#include "framework/Memory.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/controls/Panels.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Resample.h"
#include "framework/Streams.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "platform/Dialogs.h"
#include "platform/SysColors.h"

namespace files {

namespace {

class TEncPswdForOpeningForm : public TStdDlgForm {
public:
    explicit TEncPswdForOpeningForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TEncPswdForOpeningFormClass; }

    // Returning false keeps the dialog open with the focus back in the edit, so mrOk comes with a
    // password of at least one character.
    bool OkAccepted() override {
        auto* edit = dynamic_cast<TEdit*>(FindComponent(this, "Edt"));
        if (edit && PasswordEditEmpty(edit)) {
            ShowPasswordMessage(Handle(), u"This value cannot be blank.");
            edit->TakeFocus();
            return false;
        }
        return true;
    }
};

// The toolbar picture of the "show password" command.
constexpr std::uint32_t kShowPasswordCommand = 1000000035;

// The picture of the "show password" command cut from the program's toolbar pictures, 24-bit;
// null when the program carries no toolbar pictures or none for the command.
std::shared_ptr<TBitmap> LoadShowPasswordGlyph() {
    try {
        TResourceStream ids("TOOLBARIMAGECOMMANDS", "TOOLBARIMAGECOMMANDS");
        const auto* bytes = static_cast<const std::uint8_t*>(ids.Memory());
        int index = -1;
        // The resource is read as a list of ids, four bytes each with the lowest first, and the
        // place in the list is the place of the picture in the strip. An id found at byte 12 gives
        // index 3. Fewer than four bytes left at the end are ignored.
        for (int at = 0; bytes && at + 4 <= ids.Size(); at += 4) {
            const std::uint32_t id = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<std::uint32_t>(bytes[at + 3]) << 24;
            if (id == kShowPasswordCommand) {
                index = at / 4;
                break;
            }
        }
        if (index <= 0)
            return nullptr;
        TPNGImage png;
        LoadPngResource("TOOLBARIMAGES", &png);
        TBitmap strip;
        strip.Assign(&png);
        strip.SetPixelFormat(pf24bit);
        const int size = strip.GetHeight();  // the pictures are square cells side by side
        // Guards the copy below against a strip shorter than the list: with cells 16 pixels high,
        // index 3 needs a strip at least 64 wide.
        if (size <= 0 || (index + 1) * size > strip.GetWidth())
            return nullptr;
        auto glyph = std::make_shared<TBitmap>();
        glyph->SetPixelFormat(pf24bit);
        glyph->SetSize(size, size);
        std::vector<std::uint8_t*> from, to;
        strip.GetScanLines(from);
        glyph->GetScanLines(to);
        // 24-bit rows hold three bytes a pixel, so cell 3 of size 16 starts 144 bytes into each
        // row.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size * 3; ++x)
                to[static_cast<std::size_t>(y)][x] =
                    from[static_cast<std::size_t>(y)][static_cast<std::ptrdiff_t>(index) * size * 3 + x];
        return glyph;
    } catch (...) {
        return nullptr;  // no pictures: the text toggle stays
    }
}

// Swaps the text toggle for a button with the toolbar picture when the picture is there: the
// button, 20 pixels wide at 96 dots per inch, takes the right end of the first edit.
TSpeedButton* AddShowPasswordButton(TCheckBox* toggle, TEdit* edit) {
    std::shared_ptr<TBitmap> glyph = LoadShowPasswordGlyph();
    if (!glyph || !toggle || !edit || !edit->Parent())
        return nullptr;
    // The edit fits its height to its font when its window is made; made now, the button takes
    // the height the edit keeps rather than the one the form was drawn with.
    edit->EnsureWindow();
    const int width = ScaleToScreenDpi(20), gap = ScaleToScreenDpi(2);
    auto* button = new TSpeedButton(toggle->Owner());
    button->SetName("ShowGlyphBtn");
    button->SetParent(edit->Parent());
    // The bounds come from the edit's old width, so the button is placed before the edit shrinks.
    // An edit 200 wide at left 10 gives, at 96 dots per inch, a button from 190 to 210 and an edit
    // of 178, with 2 pixels between.
    button->SetBounds(edit->Left() + edit->Width() - width, edit->Top(), width, edit->Height());
    edit->SetWidth(edit->Width() - width - gap);
    button->Hint = toggle->Hint;
    // The handler holds its own share of the glyph, which keeps the picture alive as long as the
    // handler exists.
    button->OnDrawGlyph = [button, glyph](TObject*, const RECT& rect, POINT offsets) {
        // The picture is drawn on white: multiplying by the button's face puts it on the face.
        const DWORD face = GetSysColor(COLOR_BTNFACE);
        const int size = glyph->GetHeight();
        // A picture larger than the button is cropped evenly, not scaled: 16 pixels in a rectangle
        // 20 by 12 give drawn 12 and skip 2, so the middle 12 by 12 are shown.
        const int drawn = std::min(size, static_cast<int>(std::min(rect.right - rect.left, rect.bottom - rect.top)));
        const int left = (rect.left + rect.right - drawn) / 2 + offsets.x;
        const int top = (rect.top + rect.bottom - drawn) / 2 + offsets.y;
        const int skip = (size - drawn) / 2;
        std::vector<std::uint8_t*> rows;
        glyph->GetScanLines(rows);
        for (int y = 0; y < drawn; ++y) {
            const std::uint8_t* row = rows[static_cast<std::size_t>(y + skip)];
            for (int x = 0; x < drawn; ++x) {
                const std::uint8_t* bgr = row + (x + skip) * 3;
                // Rows store blue first while the system colour has red in its low byte, hence the
                // crossed indexes. White, 255, becomes the face itself, black stays 0, and 128 on
                // a face value of 240 gives 120.
                const int red = bgr[2] * (face & 0xFF) / 255;
                const int green = bgr[1] * ((face >> 8) & 0xFF) / 255;
                const int blue = bgr[0] * ((face >> 16) & 0xFF) / 255;
                button->Canvas.SetPixel(left + x, top + y, static_cast<TColor>(red | green << 8 | blue << 16));
            }
        }
        return drawn;
    };
    toggle->Hide();
    return button;
}

}  // namespace

const TClass TEncPswdForOpeningFormClass{"TEncPswdForOpeningForm", &TStdDlgFormClass,
                                         &CreateComponent<TEncPswdForOpeningForm>, {}, {}, {}};

void SetUpPasswordEdits(TCheckBox* toggle, const std::vector<TEdit*>& edits) {
    for (TEdit* edit : edits)
        edit->SetPasswordChar('*');
    if (!toggle)
        return;
    // The handlers copy the list of edits, so just the edits themselves must outlive them. Null
    // here means no button was made, and the check box gets the handler instead.
    if (TSpeedButton* button = AddShowPasswordButton(toggle, edits.empty() ? nullptr : edits.front())) {
        button->OnClick = [button, edits](TObject*) {
            button->SetDown(!button->Down());
            for (TEdit* edit : edits)
                edit->SetPasswordChar(button->Down() ? '\0' : '*');
        };
        return;
    }
    toggle->OnClick = [toggle, edits](TObject*) {
        for (TEdit* edit : edits)
            edit->SetPasswordChar(toggle->Checked() ? '\0' : '*');
    };
}

// GetTextW hands out a copy of the text, so even this test has to wipe what it read.
bool PasswordEditEmpty(TEdit* edit) {
    std::u16string text = edit->GetTextW();
    const bool empty = text.empty();
    WipeWideText(text);
    return empty;
}

std::string TakePasswordText(TEdit* edit) {
    std::u16string text = edit->GetTextW();
    std::string out = WideToUtf8(text);
    WipeWideText(text);
    return out;
}

void ShowPasswordMessage(void* owner, const std::u16string& text, bool warning) {
    MessageBoxW(static_cast<HWND>(owner), text.c_str(), u"Quillora",
                MB_OK | (warning ? MB_ICONWARNING : MB_ICONINFORMATION));
}

bool RunOpenPasswordDialog(std::string& password) {
    FileFlow& flow = GetFileFlow();
    TEncryptionManager& manager = EncryptionManager();
    std::unique_ptr<TEncPswdForOpeningForm> form(CreateForm<TEncPswdForOpeningForm>(nullptr));
    bool ok = false;
    auto* edit = dynamic_cast<TEdit*>(FindComponent(form.get(), "Edt"));
    auto* remember = dynamic_cast<TCheckBox*>(FindComponent(form.get(), "MemChkBx"));
    SetUpPasswordEdits(dynamic_cast<TCheckBox*>(FindComponent(form.get(), "ShowBtn")), {edit});
    remember->SetChecked(flow.ReuseEncPass() & ReusePassword::TryOnOpen);
    form->ActiveControl = edit;
    if (form->RunModal() == mrOk) {
        SecretBytes typed(TakePasswordText(edit));
        edit->Clear();
        // The box governs its own bit alone: a setting of 3 becomes 2 when it is unticked, which
        // leaves the saving suggestion on. A password remembered earlier is not erased then, but
        // ObtainDocumentPassword looks at the bit before it uses one.
        int reuse = flow.ReuseEncPass() & ~ReusePassword::TryOnOpen;
        if (remember->Checked()) {
            reuse |= ReusePassword::TryOnOpen;
            manager.rememberedOpenPassword = manager.ScrambleText(typed.Bytes());
        }
        flow.SetReuseEncPass(reuse);
        password = typed.Bytes();
        ok = true;
    } else {
        edit->Clear();
    }
    return ok;
}

}  // namespace files
