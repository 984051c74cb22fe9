// Keys typed on a real X server (Xvfb) reach a document window's document: xdotool types into
// the frame holding the window, and the text lands at the caret.
// Skipped, with a message, where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "../files/RtfTestSupport.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "docwindow/WindowProviders.h"
#include "editing/TextInsertion.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/Pagination.h"
#include "layout/ParLines.h"
#include "layout/ViewArrange.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "platform/core/Input.h"
#include "platform/testing/Xvfb.h"

namespace docwindow_test {
namespace {

class TypingX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!testing_support::OnPath(tool))
                GTEST_SKIP() << tool << " is not installed (apt-get install xvfb xdotool): not checked on X11";
        ASSERT_TRUE(xvfb.Start()) << "no Xvfb display could be started";
        platform::user::ResetInputState();
        app = std::make_unique<TApp>();
        frame = new TForm(nullptr);
        frame->Caption = u"Typing";
        frame->SetFormStyle(fsMDIForm);
        frame->SetBounds(50, 50, 800, 600);
        app->MainWindowForm = frame;
        frame->Show();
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
        editing::InstallTyping();
        installed = true;
    }
    void TearDown() override {
        if (!installed)
            return;
        doc.reset();
        Pump(std::chrono::milliseconds(50), [] { return false; });
        docwindow::RemoveDocumentWindowProviders();
        docwindow::SetActiveDocument(nullptr);
        ServiceBitmap = savedBitmap;
        model::StyleManager = nullptr;
        styles.reset();
        app->MainWindowForm = nullptr;
        delete frame;
        app.reset();
        Pump(std::chrono::milliseconds(50), [] { return false; });
        xvfb.Stop();
        platform::user::ResetInputState();
    }
    bool Pump(std::chrono::milliseconds limit, const std::function<bool()>& done) {
        return testing_support::PumpUntil(limit, done, app ? std::function<void()>([this] { app->DrainMessages(); })
                                                            : std::function<void()>());
    }
    std::string Focus() {
        std::string focus = xvfb.Shell("xdotool getwindowfocus 2>/dev/null");
        while (!focus.empty() && focus.back() == '\n')
            focus.pop_back();
        return focus;
    }

    testing_support::XvfbSession xvfb;
    std::unique_ptr<TApp> app;
    TForm* frame = nullptr;
    TServiceBitmap bitmap;
    TServiceBitmap* savedBitmap = nullptr;
    rtf_testing::FixedFonts fonts;
    std::unique_ptr<model::TStyleManager> styles;
    std::unique_ptr<model::TDoc> doc;
    bool installed = false;
};

TEST_F(TypingX11Test, TypedKeysGoIntoTheDocumentAtTheCaret) {
    doc = std::make_unique<model::TDoc>(false);
    {
        const std::string rtf = "{\\rtf1 xy\\par}";
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        ASSERT_TRUE(files::ReadRtf(open));
        files::RunPostLoadFixUps(open);
    }
    docwindow::TDocForm* form = docwindow::DocFormOf(*doc);
    ASSERT_NE(form, nullptr);
    form->SetBounds(0, 0, 700, 500);
    docwindow::SetActiveDocument(doc.get());
    doc->ResetPageLayout();
    doc->CompletePagination();
    docwindow::RefreshDocFormLayout(form);
    doc->ArrangePages();
    doc->SetCursor(0, 1, 0, 0);
    SetFocus(form->Handle());
    const std::string id = std::to_string(xvfb.Screen()->XWindowOf(frame->Handle()));
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return Focus() == id; }))
        << "the frame never took the X input focus";
    ASSERT_EQ(GetFocus(), form->Handle());

    xvfb.Shell("xdotool type --delay 30 abc");
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return doc->Paragraph(0)->PlainText().View().substr(0, 5) == "xabcy"; }))
        << "document text: " << std::string(doc->Paragraph(0)->PlainText().View());
    EXPECT_EQ(doc->cursor.offset, 4);
}

}  // namespace
}  // namespace docwindow_test
