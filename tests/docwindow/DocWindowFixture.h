// Document windows on a headless MDI frame: the window providers installed, the layout hooks,
// the shared off-screen bitmap, corpus documents read into windowed documents, and a recording
// fake of the services above the window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../files/RtfTestSupport.h"
#include "HeadlessMdiFrame.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "docwindow/WindowProviders.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "framework/App.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/CollapsedHeadings.h"
#include "layout/Pagination.h"
#include "layout/ParLines.h"
#include "layout/ViewArrange.h"
#include "model/Document.h"
#include "model/Styles.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/Testing.h"

namespace docwindow_test {

// Corpus documents the window tests open: formatted text, and a table.
constexpr const char* kFormatting = "rtf/pandoc/formatting.rtf";
constexpr const char* kTableDoc = "rtf/pandoc/table_error_codes.rtf";

// The colours a window shows over a rectangle of its client area.
inline std::set<COLORREF> ColoursIn(HWND window, const RECT& area) {
    HBITMAP shot = testing_support::GuiHarness::SnapshotClient(window);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    std::set<COLORREF> colours;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            colours.insert(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    return colours;
}

// A window's shown picture beside a fresh paint of its document's whole view, both held as
// device contexts for pixel comparisons; Reshoot takes the window's picture again.
class ShownAndFresh {
public:
    ShownAndFresh(model::TDoc& doc, HWND window) : window_(window) {
        RECT client{};
        GetClientRect(window, &client);
        HDC screen = GetDC(nullptr);
        fresh_ = CreateCompatibleDC(screen);
        expected_ = CreateCompatibleBitmap(screen, client.right, client.bottom);
        ReleaseDC(nullptr, screen);
        oldFresh_ = SelectObject(fresh_, expected_);
        doc.PaintView(fresh_, nullptr);
        shownDc_ = CreateCompatibleDC(nullptr);
        shown_ = testing_support::GuiHarness::SnapshotClient(window);
        oldShown_ = SelectObject(shownDc_, shown_);
    }
    ~ShownAndFresh() {
        SelectObject(shownDc_, oldShown_);
        DeleteDC(shownDc_);
        DeleteObject(shown_);
        SelectObject(fresh_, oldFresh_);
        DeleteObject(expected_);
        DeleteDC(fresh_);
    }
    ShownAndFresh(const ShownAndFresh&) = delete;
    ShownAndFresh& operator=(const ShownAndFresh&) = delete;

    void Reshoot() {
        HBITMAP again = testing_support::GuiHarness::SnapshotClient(window_);
        SelectObject(shownDc_, again);
        DeleteObject(shown_);
        shown_ = again;
    }
    COLORREF Shown(int x, int y) const { return GetPixel(shownDc_, x, y); }
    COLORREF Fresh(int x, int y) const { return GetPixel(fresh_, x, y); }
    bool Differs(int x, int y) const { return Shown(x, y) != Fresh(x, y); }

private:
    HWND window_;
    HDC fresh_ = nullptr, shownDc_ = nullptr;
    HBITMAP expected_ = nullptr, shown_ = nullptr;
    HGDIOBJ oldFresh_ = nullptr, oldShown_ = nullptr;
};

// Records what the window asks of the layers above it.
class FakeServices : public docwindow::DocWindowServices {
public:
    bool ExecuteCommand(int command) override {
        commands.push_back(command);
        return true;
    }
    bool ExecuteCommandWithParam(int command, void* value) override {
        commands.push_back(command);
        valueCommands.push_back({command, value ? *static_cast<const std::int32_t*>(value) : 0});
        return true;
    }
    bool CustomizeMode() override { return customize; }
    SIZE GetDocumentAreaSize() override { return area; }
    bool FullScreen() override { return fullScreen; }
    bool RelayingOutForPrinting() override { return snapshot != nullptr; }
    HDC SnapshotDC() override { return snapshot; }
    docwindow::DocViewOptions ViewOptions(const model::TDoc&) override { return options; }
    void PlayEventSound(int event) override { sounds.push_back(event); }
    int ShowOptionalMessage(int id, const std::u16string& text, unsigned) override {
        messages.push_back({id, text});
        return answer;
    }
    void CloseDocument(model::TDoc& document) override { closed.push_back(&document); }
    void ShowMessage(const std::u16string& text) override { shown.push_back(text); }
    void DocumentFocusLost(HWND newFocus) override { focusLostTo.push_back(newFocus); }
    void SetStatusText(int, const std::u16string& text) override { statusTexts.push_back(text); }
    void DocumentWindowActivated(model::TDoc& document) override { activated.push_back(&document); }

    struct Message {
        int id;
        std::u16string text;
    };
    std::vector<int> commands, sounds;
    std::vector<std::pair<int, std::int32_t>> valueCommands;
    std::vector<Message> messages;
    std::vector<model::TDoc*> closed;
    std::vector<HWND> focusLostTo;
    std::vector<std::u16string> statusTexts;
    std::vector<model::TDoc*> activated;
    std::vector<std::u16string> shown;
    docwindow::DocViewOptions options;
    bool customize = false;
    SIZE area{0, 0};
    bool fullScreen = false;
    HDC snapshot = nullptr;
    int answer = 2;
};

class DocWindowTest : public ::testing::Test, protected HeadlessMdiFrame {
protected:
    void SetUp() override {
        OpenFrame(1400, 1000, true);
        docwindow::SetDocWindowServices(&services);
    }
    void TearDown() override {
        docs.clear();
        gui.RunUntilIdle();
        docwindow::SetDocWindowServices(nullptr);
        CloseFrame();
    }

    // A windowed document read from the corpus, laid out in its window.
    model::TDoc& Open(const std::string& name) {
        const std::string bytes = testing_support::ReadFile(testing_support::CorpusPath(name));
        return OpenBytes(bytes, name);
    }
    // A windowed document read from RTF text; name gives its file name.
    model::TDoc& OpenBytes(const std::string& bytes, const std::string& name) {
        auto doc = std::make_unique<model::TDoc>(false);
        {
            files::OpenContext open(*doc, bytes.data(), bytes.size());
            EXPECT_TRUE(files::ReadRtf(open));
            files::RunPostLoadFixUps(open);
        }
        doc->fileName = u"/tmp/" + std::u16string(name.begin() + name.rfind('/') + 1, name.end());
        model::TDoc& result = *doc;
        docs.push_back(std::move(doc));
        Relayout(result);
        return result;
    }
    void Relayout(model::TDoc& doc) {
        doc.ResetPageLayout();
        doc.CompletePagination();
        docwindow::RefreshDocFormLayout(Form(doc));
        doc.ArrangePages();
        gui.RunUntilIdle();
    }
    static docwindow::TDocForm* Form(model::TDoc& doc) { return docwindow::DocFormOf(doc); }

    // A page with a header and a footer, the header being edited: the footer's object and a
    // client point a little into the footer's text, halfway down its area, scrolled into view
    // (x -1 when the document did not come out so).
    struct HeaderEdited {
        model::TDoc* doc = nullptr;
        std::uint32_t footer = 0;
        POINT onFooter{-1, -1};
    };
    HeaderEdited OpenWithHeaderEdited() {
        model::TDoc& doc = OpenBytes("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\header\\pard Head text\\par}"
                                     "{\\footer\\pard Foot text\\par}\\pard Body text\\par}",
                                     "headed.rtf");
        auto* page = doc.pages.GetAs<layout::TPage>(0);
        HeaderEdited edited{&doc, page->HeaderObject ? page->FooterObject : 0};
        doc.ToggleHeaderFooterMode(page->HeaderObject, 0, nullptr);
        Relayout(doc);
        page = doc.pages.GetAs<layout::TPage>(0);
        EXPECT_NE(edited.footer, 0u);
        EXPECT_TRUE(doc.IsEditingHeaderFooter());
        if (!edited.footer || !doc.IsEditingHeaderFooter() || !page->FooterBox)
            return edited;  // no point on the footer
        const RECT area = page->FooterBox->ScreenBounds;
        const POINT canvas = layout::MapBoxScreenPointToAncestor(
            page->FooterBox, POINT{doc.TwipsToPixelsX(page->FooterBox->Insets.left) + 12, (area.bottom - area.top) / 2},
            nullptr);
        doc.ScrollTo(0, std::max(0, static_cast<int>(canvas.y) - 300));
        gui.RunUntilIdle();
        edited.onFooter = Form(doc)->DocToClient(canvas);
        return edited;
    }

    FakeServices services;
    std::vector<std::unique_ptr<model::TDoc>> docs;
};

}  // namespace docwindow_test
