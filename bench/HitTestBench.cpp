// Hit testing in a document window: one page holding text, two tables and five floating
// shapes, tested at 10,000 points spread over the window, as every pointer move asks for.
// Target: under 50 microseconds a hit test.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "docwindow/DocForm.h"
#include "docwindow/DocHitTest.h"
#include "docwindow/WindowProviders.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/Boxes.h"
#include "layout/Pagination.h"
#include "layout/ParLines.h"
#include "layout/ViewArrange.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "platform/Gdi.h"

namespace {

// Each \cellx is the right edge of a cell measured from the left, so the three cells are 2,500
// twips wide each. The text carries row and column, from "cell 0.0" up to "cell 3.2" for four
// rows.
std::string Table(int rows) {
    std::string rtf;
    for (int r = 0; r < rows; ++r) {
        rtf += "\\trowd\\trgaph108\\cellx2500\\cellx5000\\cellx7500";
        for (int c = 0; c < 3; ++c)
            rtf += "\\pard\\intbl cell " + std::to_string(r) + "." + std::to_string(c) + " with a few words\\cell";
        rtf += "\\row";
    }
    return rtf;
}

std::string PageWithTables() {
    const std::string prose =
        "\\pard The pointer passes over this text while the user reads, points and drags; every move asks the "
        "window what lies under it.\\par";
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs24 ";
    // The \pard that opens the prose also ends the in-table state of the last cell, so the text
    // after a table does not fall into it.
    rtf += prose + prose + Table(4) + prose + prose + Table(3) + prose + prose + "}";
    return rtf;
}

// Builds by hand the globals that a document window works with, then a document with its shapes,
// and times only the HitTest calls. The globals point at locals of this function, so they are set
// back to null before those locals die.
void BM_HitTestPageWithTablesAndShapes(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    model::FontManagerSetup setup;
    setup.screenDc = dc;
    setup.measureDc = dc;
    model::TFontManager fonts(setup);
    model::FontManager = &fonts;
    auto app = std::make_unique<TApp>();
    auto* frame = new TForm(nullptr);
    frame->SetFormStyle(fsMDIForm);
    frame->SetBounds(0, 0, 1280, 900);
    app->MainWindowForm = frame;
    frame->Show();
    app->DrainMessages();
    TServiceBitmap bitmap;
    ServiceBitmap = &bitmap;
    bitmap.AllocateBits();
    layout::InstallParagraphLineHooks();
    layout::InstallPaginationHooks();
    layout::InstallViewHooks();
    // The style manager starts from a font of the font manager, so the fonts have to exist first.
    model::TStyleManager styles(fonts.FindOrAddDocFont(u"Liberation Serif", model::kUnspecifiedCharset, false));
    model::StyleManager = &styles;
    docwindow::InstallDocumentWindowProviders();
    {
        // The document lives in a block of its own, so that it is gone before the providers, the
        // service bitmap and the managers are taken away below.
        auto doc = std::make_unique<model::TDoc>(false);
        const std::string bytes = PageWithTables();
        {
            // The context refers to the document and to the bytes, and ends with this block,
            // before any layout is asked for.
            files::OpenContext open(*doc, bytes.data(), bytes.size());
            files::ReadRtf(open);
            files::RunPostLoadFixUps(open);
        }
        doc->ResetPageLayout();
        // Page 0 is fetched below, so pagination has to be complete by then.
        doc->CompletePagination();
        docwindow::TDocForm* form = docwindow::DocFormOf(*doc);
        docwindow::RefreshDocFormLayout(form);
        doc->ArrangePages();
        app->DrainMessages();
        // Five floating shapes over the text and the tables, one of them selected.
        auto* page = doc->pages.GetAs<layout::TPage>(0);
        // The page may have no shape list yet, in which case one is made here.
        if (!page->Shapes)
            page->Shapes = new TList;
        for (int i = 0; i < 5; ++i) {
            auto shape = std::make_unique<model::TShape>(doc.get());
            // Each shape is 1,440 units square and lies 1,700 further right and 1,500 further down
            // than the one before, so no two overlap: the first spans 1800 to 3240 across, the
            // last 8600 to 10040.
            const RECT r{1800 + i * 1700, 1600 + i * 1500, 3240 + i * 1700, 3040 + i * 1500};
            // Shapes 1 and 3 wrap square, and 0, 2 and 4 do not wrap, so both kinds are met.
            shape->Props().wrapMode = i % 2 ? model::wmSquare : model::wmNone;
            shape->Props().rect = r;
            shape->rect = r;
            shape->anchorParagraph = doc->Paragraph(0);
            // The document takes over the shape; the page's list gets only what AddShape returns.
            page->Shapes->Add(doc->AddShape(std::move(shape)));
        }
        doc->selectedShapes.push_back(static_cast<model::TShape*>(page->Shapes->Get(2))->Handle());
        doc->ScrollTo(0, 0);
        app->DrainMessages();

        RECT client{};
        GetClientRect(form->Handle(), &client);
        // The client rectangle starts at 0,0, so its right and bottom are the width and height.
        const int width = std::max<int>(1, client.right), height = std::max<int>(1, client.bottom);
        docwindow::HitInfo hit;
        int found = 0;
        for (auto _ : state) {
            for (int row = 0; row < 100; ++row)
                for (int column = 0; column < 100; ++column) {
                    // Multiplying before dividing keeps the points evenly spread: at a width of
                    // 1280, column 37 gives x = 473, where 37 * (1280 / 100) would give 444. The
                    // last column gives 1267, still inside the window.
                    form->HitTest(column * width / 100, row * height / 100, hit, 0);
                    found += hit.Box != nullptr;
                }
        }
        state.SetItemsProcessed(state.iterations() * 10000);
        // Rate and invert together turn the count into seconds per hit: 100 runs in 20 s are
        // 1,000,000 hits, shown as 20 microseconds.
        state.counters["per_hit"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        // The hits are summed over all runs, so dividing by the runs gives how many of the 10,000
        // points lie on a box.
        state.counters["on_a_box"] = found / std::max<double>(1, static_cast<double>(state.iterations()));
        // The selection and the page's list let go of the shapes before the document is destroyed.
        doc->selectedShapes.clear();
        page->Shapes->Clear();
        doc.reset();
    }
    docwindow::RemoveDocumentWindowProviders();
    model::StyleManager = nullptr;
    ServiceBitmap = nullptr;
    app->MainWindowForm = nullptr;
    // The frame was made without an owner, so it is deleted by hand, once the application no
    // longer points to it.
    delete frame;
    app.reset();
    model::FontManager = nullptr;
    DeleteDC(dc);
}
BENCHMARK(BM_HitTestPageWithTablesAndShapes)->Unit(benchmark::kMillisecond);

}  // namespace
