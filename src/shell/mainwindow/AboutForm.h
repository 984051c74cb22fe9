// The About box: the program's picture, its name and version, its maker and the
// acknowledgements of the work it builds on.
#pragma once

#include <string>

#include "framework/forms/BaseForms.h"

class TLabel;

extern const TClass TAboutFormClass;

class TAboutForm : public TFormEx {
public:
    explicit TAboutForm(TComponent* owner);
    const TClass* ClassType() const override { return &TAboutFormClass; }

    TLabel* Lbl = nullptr;

protected:
    void ResourcesRead() override;

private:
    void ShowPicture();
};

// The box's text: name and version, the maker, then each acknowledgement after a blank line;
// lines end with CR.
std::u16string AboutText();

// Runs the About box modally.
void ShowAboutBox();
