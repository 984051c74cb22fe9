// The document previewer over the readers of the other formats: a Word, a Word XML and an
// OpenDocument file from the corpus, detected and shown as their first page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../files/FileFlowTestSupport.h"
#include "../files/LayoutFonts.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "formats/docx/DocxReader.h"
#include "formats/odt/OdtReader.h"
#include "formats/winword/WordRead.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Utf8.h"
#include "layout/DocPreview.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/Section.h"
#include "platform/testing/Pixels.h"
#include "platform/testing/Testing.h"

namespace {

// Sets up what the previewer draws on: three readers and a preview loader, all of them shared by
// the whole program and taken out again at the end. The flow gathers any message shown meanwhile.
class PreviewFormats : public ::testing::Test {
protected:
    PreviewFormats() : flow(folder.Path().string()) {
        std::filesystem::create_directories(folder.Path() / "tmp");
        formats::RegisterWordReader();
        formats::RegisterDocxReader();
        formats::RegisterOdtReader();
        files::InstallPreviewLoader();
    }
    ~PreviewFormats() override {
        // The loader goes before the readers it was installed to work over.
        layout::SetPreviewLoader(nullptr);
        for (int format : {model::DocFormat::Doc, model::DocFormat::Docx, model::DocFormat::Odt})
            files::RegisterDocumentReader(format, nullptr);
    }

    testing_support::TempFolder folder;
    flow_testing::ScriptedFlow flow;
    testing_support::LayoutFonts fonts;
};

TEST_F(PreviewFormats, FirstPagesOfWordAndOpenDocumentFiles) {
    const COLORREF paper = model::ColorManager().UserPalette().Color(model::cePageBackground);
    for (const char* path : {"doc/poi/SampleDoc.doc", "docx/pandoc/codeblock.docx", "odt/pandoc/bold.odt"}) {
        SCOPED_TRACE(path);
        layout::TDocPreviewer previewer;
        // Loads a copy, so the corpus file itself is not the one opened.
        ASSERT_TRUE(previewer.Load(Utf8ToWide(testing_support::OpenableCopy(folder, testing_support::CorpusPath(path)))));
        TBitmap bitmap;
        ASSERT_TRUE(previewer.PaintFirstPage(bitmap, false));
        const model::PageSetup& setup = previewer.Document()->GetPageSetupSection(0)->pageSetup;
        // Page sizes are in twips, 1440 to the inch, and the preview is drawn at 96 pixels to the
        // inch: 12240 twips give 816 pixels.
        const int width = MulDiv(setup.pageWidth, 96, 1440), height = MulDiv(setup.pageHeight, 96, 1440);
        // Ten pixels on each side of the page, which is why the page's rectangle below starts at
        // 10, 10.
        EXPECT_EQ(bitmap.GetWidth(), width + 20);
        EXPECT_EQ(bitmap.GetHeight(), height + 20);
        const testing_support::Image image = testing_support::Image::Of(bitmap.GetHandle());
        // The bottom margin is paper, and the page holds something besides paper.
        EXPECT_EQ(image.At(bitmap.GetWidth() / 2, bitmap.GetHeight() - 20), paper);
        const RECT page{10, 10, 10 + width, 10 + height};
        // More than half the page must be paper, but not all of it: a blank page fails the second
        // check, a page mostly covered the first.
        EXPECT_GT(testing_support::CountPixels(image, page, paper), width * height / 2);
        EXPECT_LT(testing_support::CountPixels(image, page, paper), width * height);
    }
    // The previews must come up without a single message to the user.
    EXPECT_EQ(flow.messages, std::vector<std::string>{});
}

}  // namespace
