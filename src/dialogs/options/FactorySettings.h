// "Factory Settings": starts a test copy of the program that neither loads nor saves the
// settings, or asks to switch the program itself back to its factory settings (a restart).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TButton;

namespace dialogs {

// What the dialog asks of the system; tests put their own in.
struct FactorySettingsServices {
    // Starts the program file with the arguments (never through a shell); true when it started.
    std::function<bool(const std::u16string& program, const std::vector<std::u16string>& arguments)> launch;
    // Running instances of the program, this one included.
    std::function<int()> countInstances;
    // Whether an instance started without loading and saving settings runs.
    std::function<bool()> testCopyRuns;
    // This program's file.
    std::function<std::u16string()> programFile;
};
// Null puts the system's own back.
void SetFactorySettingsServices(const FactorySettingsServices* services);

extern const TClass TFactSettingsFormClass;

class TFactSettingsForm : public TStdDlgForm {
public:
    explicit TFactSettingsForm(TComponent* owner);
    const TClass* ClassType() const override { return &TFactSettingsFormClass; }

    TButton* Btn1 = nullptr;
    TButton* Btn2 = nullptr;
    void Btn1Click();
    void Btn2Click();

protected:
    void ResourcesRead() override;
};

// Runs the dialog; 6 asks for the switch to factory settings.
int ShowFactorySettingsDialog();

}  // namespace dialogs
