#include "layout/print/TwoSidePrnOptions.h"

#include <string>

#include "framework/forms/DlgButtons.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/controls/Panels.h"
#include "framework/graphics/Pictures.h"
#include "framework/graphics/Png.h"
#include "framework/controls/StdCtrls.h"
#include "framework/base/Utils.h"
#include "layout/print/TwoSidePrint.h"
#include "platform/User.h"

namespace layout {

const char16_t kTwoSidedTestHelp[] =
    u"To determine which way your printer works, you might want to conduct this little printing test:\r\r1) place a "
    u"sheet of paper in the input tray of your printer. Pencil a cross or any mark on the upper surface of that "
    u"sheet.\r2) create a new document in Quillora, and type a few words.\r3) call the Quillora Print dialog up "
    u"(File | Print...)\r4) print the document.\r\rNow take a look at the resulting page.\r\ra) Did the document "
    u"text get printed on the same side as the pencilled cross or mark? Then this printer prints on the front side "
    u"of sheets from the input tray.\r\rb) Did the document text get printed on the blank side of the sheet (no "
    u"pencilled cross or mark)? This printer prints on the reverse side of sheets from the input tray.";

namespace {

const char16_t kDuplexTitle[] =
    u"Duplex printers allow to print double-sided documents in two ways. Please select the appropriate radio button "
    u"below.";
const char16_t kManualTitle[] =
    u"In order to print the document pages in the correct order, Quillora requires the following information about "
    u"your printer (please click on the appropriate radio button below).";

int Ui(int size) { return ScaleForUi(size); }

// Check boxes and radio buttons size themselves to their text, one line per line break: long
// texts are broken at spaces into lines of about `width` characters.
std::u16string BreakLines(const std::u16string& text, std::size_t width) {
    std::u16string out;
    std::size_t lineStart = 0, lastSpace = std::u16string::npos;
    for (char16_t c : text) {
        if (c == u'\r') {
            out += c;
            lineStart = out.size();
            lastSpace = std::u16string::npos;
            continue;
        }
        if (c == u' ') lastSpace = out.size();
        out += c;
        if (out.size() - lineStart > width && lastSpace != std::u16string::npos) {
            out[lastSpace] = u'\r';
            lineStart = lastSpace + 1;
            lastSpace = std::u16string::npos;
        }
    }
    return out;
}

}  // namespace

TTwoSidePrnOptFrm::TTwoSidePrnOptFrm(TComponent* owner, const std::u16string& printer, const TwoSidedCode& code)
    : TStdDlgForm(owner), Code(code) {
    Caption = TwoSidedOptionsCaption(printer);
    const int margin = Ui(8), width = Ui(500), pageHeight = Ui(300);

    TitleLabel = new TLabel(this);
    TitleLabel->SetName("TitleLabel");
    TitleLabel->SetParent(this);
    TitleLabel->SetAutoSize(false);
    TFont bold;
    bold.Assign(&TitleLabel->Font);
    bold.SetStyle(fsBold);
    TitleLabel->SetFont(&bold);
    TitleLabel->SetBounds(margin, margin, width, Ui(34));

    auto page = [&](const char* name) {
        auto* sheet = new TPanel(this);
        sheet->SetName(name);
        sheet->SetParent(this);
        sheet->SetBevelOuter(bvLowered);
        sheet->SetBounds(margin, margin + Ui(38), width, pageHeight);
        sheet->SetVisible(false);
        return sheet;
    };
    MainTabSheet = page("MainTabSheet");
    DuplexTabSheet = page("DuplexTabSheet");
    NonDuplexTabSheet1 = page("NonDuplexTabSheet1");
    NonDuplexTabSheet2 = page("NonDuplexTabSheet2");

    const int second = Ui(132);
    NonDuplexRadBtn = AddChoice(MainTabSheet, "NonDuplexRadBtn", 0,
                                u"This is not a duplex printer, ie it cannot print on both sides of a paper sheet "
                                u"automatically.\rOr this is a duplex printer but you want to print in single-sided mode.",
                                kPictureNonDuplex, nullptr, [this] { Code.duplex = 0; });
    DuplexRadBtn = AddChoice(MainTabSheet, "DuplexRadBtn", second,
                             u"This is a duplex printer, ie it has full support for automatic double-sided printing "
                             u"(please check in your printer's manual).",
                             kPictureDuplex, nullptr, [this] { Code.duplex = 1; });
    BookRadBtn = AddChoice(DuplexTabSheet, "BookRadBtn", 0,
                           u"Binding or stapling can be done either along the short or long edge of pages. With "
                           u"Quillora, the choice of short or long-edge book binding is actually determined by the page "
                           u"orientation.",
                           0, "BINDING1", [this] { Code.binding = 0; });
    TabletRadBtn = AddChoice(DuplexTabSheet, "TabletRadBtn", second,
                             u"You want to print tablets with the binding along the short edge of the pages. This "
                             u"option reverses the back side of the page so that the pages can be read calendar-style.",
                             0, "BINDING2", [this] { Code.binding = 1; });
    PrintsToTopRadBtn = AddChoice(NonDuplexTabSheet1, "PrintsToTopRadBtn", 0,
                                  u"This printer prints on the front side of sheets from the input tray",
                                  kPictureFrontSide, nullptr, [this] { Code.manual |= 1; });
    PrintsToBtmRadBtn = AddChoice(NonDuplexTabSheet1, "PrintsToBtmRadBtn", second,
                                  u"This printer prints on the reverse side of sheets from the input tray",
                                  kPictureReverseSide, nullptr, [this] { Code.manual &= ~1; });
    OutputTopPrintedRadBtn = AddChoice(NonDuplexTabSheet2, "OutputTopPrintedRadBtn", 0,
                                       u"This printer sends sheets to the output tray with the printed side facing UP",
                                       kPictureOutputFaceUp, nullptr, [this] { Code.manual |= 2; });
    OutputTopBlankRadBtn = AddChoice(NonDuplexTabSheet2, "OutputTopBlankRadBtn", second,
                                     u"This printer sends sheets to the output tray with the printed side facing DOWN",
                                     kPictureOutputFaceDown, nullptr, [this] { Code.manual &= ~2; });

    HelpButton = new TButton(this);
    HelpButton->SetName("HelpButton");
    HelpButton->SetParent(NonDuplexTabSheet1);
    HelpButton->SetText("&Help...");
    HelpButton->SetBounds(Ui(196), second + Ui(98), Ui(84), Ui(24));
    HelpButton->OnClick = [](TObject*) { ShowTwoSidedInformation(kTwoSidedTestHelp); };

    SetClientWidth(width + 2 * margin);
    SetClientHeight(margin + Ui(38) + pageHeight + Ui(44));
    ButtonRow->CreateButtons();
    BackButton = new TButton(this);
    BackButton->SetName("BackButton");
    BackButton->SetParent(this);
    BackButton->SetText("< &Back");
    if (TDlgButton* ok = ButtonRow->Button(dbOk))
        BackButton->SetBounds(ok->Left() - ButtonRow->ButtonWidth - ButtonRow->ButtonSpacing, ok->Top(),
                              ButtonRow->ButtonWidth, ButtonRow->ButtonHeight);
    BackButton->OnClick = [this](TObject*) {
        ShowPage(activePage_ == NonDuplexTabSheet2 ? NonDuplexTabSheet1 : MainTabSheet);
    };
    RefreshChoices();
    ShowPage(MainTabSheet);
}

TRadioButton* TTwoSidePrnOptFrm::AddChoice(TPanel* page, const char* name, int top, const std::u16string& text,
                                           int pictureBits, const char* pictureResource, std::function<void()> choose) {
    auto chooseAndRefresh = [this, choose](TObject*) {
        choose();
        RefreshChoices();
    };
    // The radio button carries the text, so that clicking the text chooses too.
    auto* radio = new TRadioButton(this);
    radio->SetName(name);
    radio->SetParent(page);
    radio->SetTextW(BreakLines(text, 44));
    // Sized after the text: a radio button fits itself to its text on one line.
    radio->SetBounds(Ui(196), top + Ui(8), Ui(290), Ui(88));
    radio->OnClick = chooseAndRefresh;

    auto* picture = new TImage(this);
    picture->SetName(std::string(name) + "Picture");
    picture->SetParent(page);
    TBitmap bitmap;
    if (pictureResource) {
        TPNGImage png;
        LoadPngResourceForUi(pictureResource, &png);
        bitmap.Assign(&png);
    } else {
        ComposeTwoSidedPicture(&bitmap, pictureBits);
    }
    picture->SetStretch(true);
    picture->Picture()->Assign(&bitmap);
    picture->SetBounds(Ui(20), top + Ui(4), Ui(160), Ui(120));
    picture->OnClick = chooseAndRefresh;
    return radio;
}

void TTwoSidePrnOptFrm::RefreshChoices() {
    NonDuplexRadBtn->SetChecked(Code.duplex == 0);
    DuplexRadBtn->SetChecked(Code.duplex != 0);
    BookRadBtn->SetChecked(Code.binding == 0);
    TabletRadBtn->SetChecked(Code.binding != 0);
    PrintsToTopRadBtn->SetChecked((Code.manual & 1) != 0);
    PrintsToBtmRadBtn->SetChecked((Code.manual & 1) == 0);
    OutputTopPrintedRadBtn->SetChecked((Code.manual & 2) != 0);
    OutputTopBlankRadBtn->SetChecked((Code.manual & 2) == 0);
}

bool TTwoSidePrnOptFrm::OnLastPage() const {
    return activePage_ == DuplexTabSheet || activePage_ == NonDuplexTabSheet2;
}

void TTwoSidePrnOptFrm::ShowPage(TPanel* page) {
    for (TPanel* each : {MainTabSheet, DuplexTabSheet, NonDuplexTabSheet1, NonDuplexTabSheet2}) {
        each->SetVisible(each == page);
        if (each->HasWindow()) ShowWindow(each->Handle(), each == page ? SW_SHOW : SW_HIDE);
    }
    activePage_ = page;
    TitleLabel->SetTextW(page == DuplexTabSheet ? kDuplexTitle : kManualTitle);
    BackButton->SetEnabled(page != MainTabSheet);
    if (TDlgButton* ok = ButtonRow->Button(dbOk)) ok->SetText(OnLastPage() ? "OK" : "&Next >");
}

void TTwoSidePrnOptFrm::DlgButtonClick(TObject* button) {
    TStdDlgForm::DlgButtonClick(button);
    auto* pressed = dynamic_cast<TDlgButton*>(button);
    if (!pressed || pressed->Kind != dbOk || OnLastPage()) return;
    ModalResult = mrNone;
    ShowPage(activePage_ == MainTabSheet ? (Code.duplex ? DuplexTabSheet : NonDuplexTabSheet1)
                                                 : NonDuplexTabSheet2);
}

bool RunTwoSidedOptions(const std::u16string& printer, TwoSidedCode& code) {
    TTwoSidePrnOptFrm form(nullptr, printer, code);
    if (form.RunModal() != mrOk) return false;
    code = form.Code;
    return true;
}

}  // namespace layout
