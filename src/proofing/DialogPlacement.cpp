#include "proofing/DialogPlacement.h"

#include <algorithm>

#include "framework/App.h"
#include "framework/base/Utils.h"
#include "framework/forms/Forms.h"
#include "layout/CaretScrolling.h"
#include "model/Document.h"
#include "proofing/autocorrect/TypingPopupForm.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/mainwindow/StatusBar.h"

namespace proofing {

void PlaceAtMainWindowBottom(TForm& form, int raisePercent) {
    TForm* main = App ? App->MainWindowForm : nullptr;
    if (!main)
        return;
    // The frame belongs to the size only once the window exists.
    form.EnsureWindow();
    int bottom = main->Top() + main->Height();
    if (::MainForm && ::MainForm->StatusBar && ::MainForm->StatusBar->Visible)
        bottom -= ::MainForm->StatusBar->Height();
    bottom -= main->ClientHeight() * raisePercent / 100;
    const int left = main->Left() + (main->Width() - form.Width()) / 2;
    form.FormFlags |= ffKeepPosition;
    form.SetBounds(std::max(0, left), std::max(0, bottom - form.Height()), form.Width(), form.Height());
}

void KeepCaretClearOfForm(model::TDoc& document, TForm& form) {
    form.EnsureWindow();
    RECT line{};
    if (!CaretLineOnScreen(document, line))
        return;
    const int top = form.Top(), bottom = form.Top() + form.Height();
    if (line.bottom > top && line.top < bottom)
        document.ScrollToCaret(layout::ScrollMode::Centre);
}

int SquareGlyphButtonSize(int boxHeight) {
    int size = std::max(boxHeight + 2, ScaleForUi(20));
    if (size % 2 != 0)
        ++size;
    return size;
}

}  // namespace proofing
