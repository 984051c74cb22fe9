/*
 * Builds and shows the About box. ShowAboutBox registers the control and form classes, then runs
 * the form; when its resources are read, the form fills its label with AboutText and adds the
 * picture. A missing label or picture is passed over.
 */
#include "shell/mainwindow/AboutForm.h"

#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/controls/Panels.h"
#include "framework/graphics/Pictures.h"
#include "framework/graphics/Png.h"
#include "framework/controls/StdCtrls.h"
#include "framework/base/Utils.h"

const TClass TAboutFormClass{"TAboutForm", &TFormExClass, &CreateComponent<TAboutForm>, {}, {}, {}};

namespace {

constexpr const char16_t* kProgramName = u"Quillora Word Processor";
constexpr const char16_t* kVersion = u"4.2.2.2";

void RegisterAboutClasses() {
    RegisterStdControls();
    RegisterClass(TAboutFormClass);
}

}  // namespace

std::u16string AboutText() {
    std::u16string text = kProgramName;
    text += u" (version ";
    text += kVersion;
    text += u")\r";
    text += u"Written and maintained by the Quillora developers.\r\r";
    text += u"The PC1 cipher by Alexander Pukall protects encrypted documents with 128 to 256 bit keys.\r\r";
    text += u"This software is based in part on the work of the Independent JPEG Group.\r\r";
    text += u"Compression uses the zlib data compression library by Jean-loup Gailly and Mark Adler.";
    return text;
}

TAboutForm::TAboutForm(TComponent* owner) : TFormEx(owner) {}

void TAboutForm::ResourcesRead() {
    TFormEx::ResourcesRead();
    Lbl = FindComponentAs<TLabel>(this, "Lbl");
    if (Lbl)
        Lbl->SetTextW(AboutText());
    ShowPicture();
}

// The picture at (10, 10), both scaled for the interface.
void TAboutForm::ShowPicture() {
    auto picture = std::make_unique<TPNGImage>();
    SIZE design{};
    try {
        // The size returned is in design units; SetBounds below scales it together with the offset
        // of 10.
        design = LoadPngResourceForUi("ABOUT", picture.get());
    } catch (...) {
        return;  // a build without the picture shows the text alone
    }
    // Created only once the picture has loaded, so a failed load leaves no empty control on the
    // form.
    auto* image = new TImage(this);
    image->SetParent(this);
    image->SetStretch(true);
    image->SetBounds(ScaleForUi(10), ScaleForUi(10), ScaleForUi(design.cx), ScaleForUi(design.cy));
    // The unique_ptr keeps ownership, so the PNG object is destroyed when this method returns.
    image->Picture()->SetGraphic(picture.get());
}

void ShowAboutBox() {
    RegisterAboutClasses();
    RunModalForm<TAboutForm>();
}
