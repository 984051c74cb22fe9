// The two-sided printing options of one printer: a small wizard that asks whether the printer
// turns sheets itself, then either the binding or, for manual two-sided printing, which side of
// the sheets it prints on and how it delivers them. The answers make the printer's code.
#pragma once

#include <string>

#include "framework/forms/BaseForms.h"
#include "layout/print/TwoSidedPrinting.h"

class TButton;
class TImage;
class TLabel;
class TPanel;
class TRadioButton;

namespace layout {

class TTwoSidePrnOptFrm : public TStdDlgForm {
public:
    TTwoSidePrnOptFrm(TComponent* owner, const std::u16string& printer, const TwoSidedCode& code);
    void DlgButtonClick(TObject* button) override;

    TwoSidedCode Code;
    TLabel* TitleLabel = nullptr;
    // The pages, one showing at a time.
    TPanel* MainTabSheet = nullptr;
    TPanel* DuplexTabSheet = nullptr;
    TPanel* NonDuplexTabSheet1 = nullptr;
    TPanel* NonDuplexTabSheet2 = nullptr;
    TPanel* ActivePage() const { return activePage_; }
    TRadioButton* NonDuplexRadBtn = nullptr;
    TRadioButton* DuplexRadBtn = nullptr;
    TRadioButton* BookRadBtn = nullptr;
    TRadioButton* TabletRadBtn = nullptr;
    TRadioButton* PrintsToTopRadBtn = nullptr;
    TRadioButton* PrintsToBtmRadBtn = nullptr;
    TRadioButton* OutputTopPrintedRadBtn = nullptr;
    TRadioButton* OutputTopBlankRadBtn = nullptr;
    TButton* BackButton = nullptr;
    TButton* HelpButton = nullptr;  // on NonDuplexTabSheet1

    // Shows a page and sets the buttons and the title for it.
    void ShowPage(TPanel* page);

private:
    TPanel* activePage_ = nullptr;
    TRadioButton* AddChoice(TPanel* page, const char* name, int top, const std::u16string& text, int pictureBits,
                            const char* pictureResource, std::function<void()> choose);
    void RefreshChoices();
    bool OnLastPage() const;
};

extern const char16_t kTwoSidedTestHelp[];


}  // namespace layout
