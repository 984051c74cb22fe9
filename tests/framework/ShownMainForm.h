// The application object with a plain main form shown, for the tests of dialogs that need a
// main window to belong to.
#pragma once

#include <memory>

#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "platform/testing/GuiHarness.h"

namespace app_tests {

class ShownMainForm {
protected:
    void ShowMainForm(int width = 600) {
        app = std::make_unique<TApp>();
        main = new TForm(nullptr);
        main->SetBounds(50, 50, width, 500);
        app->MainWindowForm = main;
        main->Show();
        gui.RunUntilIdle();
    }
    void CloseMainForm() {
        delete main;
        app.reset();
    }

    testing_support::GuiHarness gui;
    std::unique_ptr<TApp> app;
    TForm* main = nullptr;
};

}  // namespace app_tests
