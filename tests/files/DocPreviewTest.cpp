// The document previewer over the real open flow: corpus files of the formats this layer reads
// show their first page, encrypted files leave the encryption state untouched, and files that
// cannot be read give false without a message.
#include "layout/DocPreview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FileFlowTestSupport.h"
#include "LayoutFonts.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/Encrypt.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Utf8.h"
#include "layout/Boxes.h"
#include "model/Colors.h"
#include "model/DocView.h"
#include "model/Document.h"
#include "platform/testing/Pixels.h"
#include "platform/testing/Testing.h"

namespace {

namespace fs = std::filesystem;
using layout::TDocPreviewer;
using testing_support::Image;

// Refuses every password question and counts it, so a test can show through asked == 0 that the
// load failed without reaching the prompt at all.
class DecliningPasswordFlow : public flow_testing::ScriptedFlow {
public:
    using ScriptedFlow::ScriptedFlow;
    bool AskOpenPassword(std::string&) override {
        ++asked;
        return false;
    }
    int ReuseEncPass() override { return files::ReusePassword::TryOnOpen; }
    int asked = 0;
};

// The preview loader is a global hook: the constructor installs it and the destructor resets it to
// null, so it never outlives the fixture whose flow and temporary folder the loads use.
class DocPreview : public ::testing::Test {
protected:
    DocPreview() : flow(temp.Path().string()) {
        fs::create_directories(temp.Path() / "tmp");
        files::InstallPreviewLoader();
    }
    ~DocPreview() override { layout::SetPreviewLoader(nullptr); }

    std::u16string Corpus(const std::string& relative) {
        return Utf8ToWide(testing_support::OpenableCopy(temp, testing_support::CorpusPath(relative)));
    }

    // Writes the RTF as an encrypted document under the password; its path.
    std::u16string SaveEncrypted(const std::string& name, const std::string& password) {
        model::TDoc doc(true);
        // EXPECT rather than ASSERT because this function returns a value, and gtest's ASSERT
        // macros only compile in functions returning void.
        EXPECT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Secret plans\\par}"));
        // SaveToFile takes neither a password nor a format here, so both must be on the document
        // before the call.
        files::FileStateOf(doc).scrambledPassword = files::EncryptionManager().ScrambleText(password);
        doc.documentFormat = model::DocFormat::Encrypted;
        EXPECT_EQ(files::SaveToFile(doc, Utf8ToWide(temp.File(name))), 0);
        return Utf8ToWide(temp.File(name));
    }

    // Must stay declared before flow: members are initialised in declaration order, and flow's
    // constructor takes this folder's path. Destruction runs in reverse, so the folder also
    // outlasts flow.
    testing_support::TempFolder temp;
    DecliningPasswordFlow flow;
    testing_support::LayoutFonts fonts;
};

// The bounding box of the pixels of the page background colour.
RECT PaperBounds(const Image& image, COLORREF paper) {
    // Starts inside out, so the first matching pixel sets all four edges. If no pixel matches, it
    // stays that way: an image 800 wide gives right - left = -800, which fails the caller's size
    // checks.
    RECT box{image.Width(), image.Height(), 0, 0};
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (image.At(x, y) == paper) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                // Right and bottom are exclusive: matches in columns 10 to 19 give left 10 and
                // right 20, a width of 10.
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

TEST_F(DocPreview, CorpusDocumentsShowTheirFirstPage) {
    struct Row {
        const char* path;
        int format;
    } rows[] = {
        {"rtf/pandoc/formatting.rtf", 7},
        {"rtf/pandoc/table_error_codes.rtf", 7},  // two pages: only the first is laid out for it
        {"rtf/rtfparserkit/testStyles.rtf", 0},
        {"txt/made/cyrillic-cp1251.txt", 7},
    };
    const COLORREF paper = model::ColorManager().UserPalette().Color(model::cePageBackground);
    for (const Row& row : rows) {
        const std::u16string path = Corpus(row.path);
        SCOPED_TRACE(WideToUtf8(path));
        TDocPreviewer previewer;
        // ASSERT, because the next line dereferences the document, which is null after a failed
        // load.
        ASSERT_TRUE(previewer.Load(path, row.format));
        model::TDoc& doc = *previewer.Document();
        TBitmap bitmap;
        ASSERT_TRUE(previewer.PaintFirstPage(bitmap, false));
        const model::PageSetup& setup = doc.GetPageSetupSection(0)->pageSetup;
        // Page sizes are in twips, 1440 to the inch, and are turned into pixels at 96 per inch. A
        // page 12240 wide gives 816, so the bitmap should be 836 wide with the desk, or the
        // minimum width if that is larger.
        const int pageWidth = MulDiv(setup.pageWidth, 96, 1440), pageHeight = MulDiv(setup.pageHeight, 96, 1440);
        EXPECT_EQ(bitmap.GetWidth(), std::max(pageWidth + 20, layout::kMinPreviewWidth));
        EXPECT_EQ(bitmap.GetHeight(), std::max(pageHeight + 20, layout::kMinPreviewHeight));
        EXPECT_TRUE(doc.PaginatedToEnd());
        const int pages = doc.pages.Count();
        EXPECT_GE(pages, 1);

        const Image image = Image::Of(bitmap.GetHandle());
        const RECT page = PaperBounds(image, paper);
        // The page in its proportions inside the 20-pixel desk, with something printed on it.
        EXPECT_NEAR(page.right - page.left, pageWidth, 2);
        EXPECT_NEAR(page.bottom - page.top, pageHeight, 2);
        // Area of the paper's bounding box. A blank page would fill it with paper colour and make
        // the two counts equal, so a strictly smaller count means something was printed.
        const int total = (page.right - page.left) * (page.bottom - page.top);
        EXPECT_LT(testing_support::CountPixels(image, page, paper), total);

        // The same page as the view paints it at 100 % in Print Layout into a bitmap of its own.
        {
            // Opened a second time as a separate document, so the comparison does not lean on
            // layout state the previewer left in its own.
            std::unique_ptr<model::TDoc> reference = files::OpenHiddenDocumentFromFile(path, row.format);
            ASSERT_NE(reference, nullptr);
            // Same size as the preview's bitmap, so that pixels can be compared at the same
            // coordinates in both images.
            testing_support::MemoryDc dc(bitmap.GetWidth(), bitmap.GetHeight());
            SetBkMode(dc.dc(), TRANSPARENT);  // as the preview paints
            reference->arrangement.paintViewSize = SIZE{bitmap.GetWidth(), bitmap.GetHeight()};
            reference->arrangement.paintDirectly = true;
            // View size and zoom are set first, then pages are made, arranged and painted, each
            // step building on the one before. Zoom 100 matches the 96 pixels per inch used for
            // the expected page size.
            reference->SetZoom(100, nullptr);
            reference->Paginate(0, 1);
            reference->ArrangePages();
            reference->PaintView(dc.dc(), nullptr);
            const Image expected = dc.Snapshot();
            int differing = 0;
            // Only the page box found in the preview is compared, so the desk around it does not
            // count. Each unequal pixel adds 1, and not even one is tolerated.
            for (int y = page.top; y < page.bottom; ++y)
                for (int x = page.left; x < page.right; ++x)
                    differing += image.At(x, y) != expected.At(x, y);
            EXPECT_EQ(differing, 0);
        }

        // Painting again lays out nothing more.
        ASSERT_TRUE(previewer.PaintFirstPage(bitmap, false));
        EXPECT_EQ(doc.pages.Count(), pages);

        // Fit to width: the bitmap keeps its size and the text width fills it.
        TBitmap wide;
        // Unlike the first bitmap, which got its size from the page, this one is sized beforehand.
        // A text column of 6.5 inches, for example, takes 624 pixels at 100 %, so fitting it into
        // 400 needs a zoom well below 100.
        wide.SetSize(400, 300);
        ASSERT_TRUE(previewer.PaintFirstPage(wide, true));
        EXPECT_EQ(wide.GetWidth(), 400);
        EXPECT_EQ(doc.pageLayoutMode, model::PageLayoutMode::TextWidth);
        EXPECT_LT(doc.Zoom(), 100);
    }
}

TEST_F(DocPreview, FailuresHoldNothingAndAskNothing) {
    const std::u16string good = Corpus("rtf/pandoc/formatting.rtf");
    // The name says RTF but the bytes begin with the PNG signature, so the load has to fail on
    // content. The zeros come from a std::string, as a plain literal would be cut at the first
    // null.
    testing_support::WriteFile(temp.File("picture.rtf"), std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
    const std::u16string encrypted = SaveEncrypted("cut.cod", "correct horse");
    // Read completely before the same path is overwritten with its first half, so encrypted still
    // names the file, now cut short.
    const std::string bytes = testing_support::ReadFile(WideToUtf8(encrypted));
    testing_support::WriteFile(temp.File("cut.cod"), bytes.substr(0, bytes.size() / 2));
    struct Row {
        const char* name;
        std::u16string path;
        int format;
        std::vector<std::string> messages;  // what the open flow says on the way
    } rows[] = {
        // The open flow's own error box for a file that cannot be opened at all stays.
        {"missing file", Utf8ToWide(temp.File("absent.rtf")), 7, {"Cannot open file \"" + temp.File("absent.rtf") + "\".\n\nThe file does not exist."}},
        {"not the format asked for", Utf8ToWide(temp.File("picture.rtf")), 0, {}},
        {"damaged encrypted file", encrypted, 7, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TDocPreviewer previewer;
        // Each row first loads a good document into a new previewer, so the failing load has
        // something to drop; otherwise the null checks below would pass trivially.
        ASSERT_TRUE(previewer.Load(good));
        EXPECT_TRUE(previewer.Loaded());
        // A failed load frees the document held before and holds none.
        flow.messages.clear();
        EXPECT_FALSE(previewer.Load(row.path, row.format));
        EXPECT_FALSE(previewer.Loaded());
        EXPECT_EQ(previewer.Document(), nullptr);
        EXPECT_EQ(flow.messages, row.messages);
        TBitmap bitmap;
        // With no document held, painting must report false even for a valid bitmap object.
        EXPECT_FALSE(previewer.PaintFirstPage(bitmap, false));
    }
    // The flow belongs to the fixture, so this count covers all rows, including the damaged
    // encrypted file.
    EXPECT_EQ(flow.asked, 0);
}

// At namespace scope so the callback below needs no capture. It keeps its contents between runs,
// hence the clear at the start of the test.
std::vector<std::u16string> statusTexts;

TEST_F(DocPreview, TheStatusBarShowsTheLoadOnlyWhileItLasts) {
    statusTexts.clear();
    // A null pointer means the text is taken down again; it is recorded as a marker so that its
    // place in the order can be checked.
    layout::SetPreviewStatusText([](const std::u16string* text) { statusTexts.push_back(text ? *text : u"(popped)"); });
    TDocPreviewer previewer;
    EXPECT_TRUE(previewer.Load(Corpus("rtf/pandoc/formatting.rtf")));
    // The failing load must take its text down too. EXPECT is used for both loads because a
    // failing ASSERT would return before the callback is removed.
    EXPECT_FALSE(previewer.Load(Utf8ToWide(temp.File("absent.rtf"))));
    layout::SetPreviewStatusText(nullptr);
    EXPECT_EQ(statusTexts, (std::vector<std::u16string>{u"Loading preview of \"formatting.rtf\"...", u"(popped)",
                                                        u"Loading preview of \"absent.rtf\"...", u"(popped)"}));
}

TEST_F(DocPreview, EncryptedFilesLeaveTheEncryptionStateAsItWas) {
    const std::u16string path = SaveEncrypted("secret.cod", "correct horse");
    files::TEncryptionManager& manager = files::EncryptionManager();
    struct Row {
        const char* name;
        // Two rows fail and two succeed, so the state is checked after either outcome.
        const char* remembered;  // null: none
        bool lent;
        bool opens;
    } rows[] = {
        {"no password known", nullptr, false, false},
        {"remembered password", "correct horse", false, true},
        {"wrong remembered password", "other", false, false},
        {"lent password", nullptr, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        manager.rememberedOpenPassword = row.remembered ? manager.ScrambleText(row.remembered) : std::string();
        // Set in every row, though only opening is tested, so that a preview which cleared or
        // replaced it would show up in the comparison.
        manager.rememberedSavePassword = manager.ScrambleText("save side");
        // A lent password goes with one path, so both are set together, or both emptied to drop
        // what the previous row lent.
        manager.lentPath = row.lent ? path : std::u16string();
        manager.lentPassword = row.lent ? manager.ScrambleText("correct horse") : std::string();
        manager.AddEntropy(0x5A);  // a pool that is not the fresh one
        // Taken after the whole setup and just before the load, so any difference later comes from
        // the previewer.
        const files::TEncryptionManager::WholeState before = manager.SaveWholeState();
        TDocPreviewer previewer;
        EXPECT_EQ(previewer.Load(path), row.opens);
        EXPECT_TRUE(manager.SaveWholeState() == before);
        if (row.opens) {
            TBitmap bitmap;
            EXPECT_TRUE(previewer.PaintFirstPage(bitmap, false));
            // Painting is checked separately, since it could disturb the state after a load that
            // had left it alone.
            EXPECT_TRUE(manager.SaveWholeState() == before);
        }
    }
    // Even the rows with no password or a wrong one must fail without a prompt or a message.
    EXPECT_EQ(flow.asked, 0);
    EXPECT_EQ(flow.messages, std::vector<std::string>{});
    // The manager outlives this test, so the passwords and the path are cleared for later ones.
    // The test body has no ASSERT, so a failed check cannot skip this.
    manager.rememberedOpenPassword.clear();
    manager.rememberedSavePassword.clear();
    manager.lentPath.clear();
    manager.lentPassword.clear();
}

}  // namespace
