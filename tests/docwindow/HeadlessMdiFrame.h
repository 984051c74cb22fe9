// A headless MDI frame for document windows: the application with its main form shown, the
// shared off-screen bitmap, the layout hooks, a style manager on fixed fonts and the window
// providers installed.
#pragma once

#include <memory>

#include "../files/RtfTestSupport.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "docwindow/WindowProviders.h"
#include "framework/App.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/Pagination.h"
#include "layout/ParLines.h"
#include "layout/ViewArrange.h"
#include "model/Styles.h"
#include "platform/testing/GuiHarness.h"

namespace docwindow_test {

class HeadlessMdiFrame {
protected:
    // The frame at the top left with the given size; a sizeable frame gets the sizing border.
    void OpenFrame(int width, int height, bool sizeable) {
        app = std::make_unique<TApp>();
        frame = new TForm(nullptr);
        frame->SetFormStyle(fsMDIForm);
        if (sizeable)
            frame->SetBorderStyle(bsSizeable);
        frame->SetBounds(0, 0, width, height);
        app->MainWindowForm = frame;
        frame->Show();
        gui.RunUntilIdle();
        savedBitmap = ServiceBitmap;
        ServiceBitmap = &bitmap;
        bitmap.AllocateBits();
        layout::InstallParagraphLineHooks();
        layout::InstallPaginationHooks();
        layout::InstallViewHooks();
        styles = std::make_unique<model::TStyleManager>(
            fonts.Manager().FindOrAddDocFont(u"Arial", model::kUnspecifiedCharset, false));
        model::StyleManager = styles.get();
        docwindow::InstallDocumentWindowProviders();
    }
    void CloseFrame() {
        docwindow::RemoveDocumentWindowProviders();
        docwindow::SetActiveDocument(nullptr);
        ServiceBitmap = savedBitmap;
        model::StyleManager = nullptr;
        styles.reset();
        app->MainWindowForm = nullptr;
        delete frame;
        app.reset();
    }

    testing_support::GuiHarness gui;
    std::unique_ptr<TApp> app;
    TForm* frame = nullptr;
    TServiceBitmap bitmap;
    TServiceBitmap* savedBitmap = nullptr;
    rtf_testing::FixedFonts fonts;
    std::unique_ptr<model::TStyleManager> styles;
};

}  // namespace docwindow_test
