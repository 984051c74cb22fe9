// Table Of Contents: the leader and alignment a template's TOC styles give, and the dialog's
// controls, template choice, levels check and Cancel driven by script.
#include "dialogs/references/TOC.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "editing/fields/FieldUpdate.h"
#include "editing/sections/PageSettings.h"
#include "editing/fields/TableOfContents.h"
#include "editing/styles/StyleOperations.h"
#include "files/DocOpen.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Graphics.h"
#include "model/Colors.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "model/Styles.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// A template whose "toc 1" and "toc 2" styles carry the given tab groups (empty: no stop).
std::string TocTemplate(const std::string& first, const std::string& second) {
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}"
           "{\\s20\\sbasedon0 " + first + " toc 1;}{\\s21\\sbasedon0 " + second +
           " toc 2;}}\\pard\\s1 x\\par}";
}

class TOCTest : public dialogs_test::DialogWorld {
protected:
    // The style manager tells the TOC styles of a read template by their names.
    void SetUp() override {
        DialogWorld::SetUp();
        saved = model::StyleManager;
        if (!model::StyleManager)
            model::StyleManager = &manager;
        // The preview's headings are given their styles by the editing action.
        editing::InstallStyleOperations();
    }
    void TearDown() override {
        model::StyleManager = saved;
        DialogWorld::TearDown();
    }
    model::TStyleManager manager{0};
    model::TStyleManager* saved = nullptr;
    std::u16string Write(const std::string& name, const std::string& rtf) {
        const std::string path = folder.Write(name, rtf);
        return std::u16string(path.begin(), path.end());
    }
    std::u16string Folder() const {
        const std::string path = folder.Path().string() + "/";
        return std::u16string(path.begin(), path.end());
    }
};

TEST_F(TOCTest, TheTemplatesTocStylesGiveTheLeaderAndTheAlignment) {
    const std::string dots = "\\tqr\\tldot\\tx9000", hyphens = "\\tqr\\tlhyph\\tx9000";
    const struct {
        std::string first, second;
        bool read;
        std::uint8_t rightAligned, leader;
    } cases[] = {
        {dots, dots, true, 1, 1},
        {dots, hyphens, true, 1, 255},     // mixed leaders
        {dots, "", true, 0, 1},            // a style without a stop turns the alignment off
        {"", "", true, 0, 3},              // no stop at all: the leader stays
    };
    for (const auto& c : cases) {
        auto doc = files::OpenHiddenDocumentFromFile(Write("t.rtf", TocTemplate(c.first, c.second)), 7);
        ASSERT_TRUE(doc);
        EXPECT_TRUE(dialogs::HasTocStyles(*doc));
        model::TGenerateTOC_Options options;
        options.rightAligned = 1;
        options.leader = 3;
        EXPECT_EQ(dialogs::ReadTocTemplateLeader(*doc, options), c.read);
        EXPECT_EQ(options.rightAligned, c.rightAligned) << c.first << "|" << c.second;
        EXPECT_EQ(options.leader, c.leader) << c.first << "|" << c.second;
    }
    auto plain = files::OpenHiddenDocumentFromFile(
        Write("p.rtf", "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}}\\pard x\\par}"), 7);
    ASSERT_TRUE(plain);
    model::TGenerateTOC_Options options;
    EXPECT_FALSE(dialogs::HasTocStyles(*plain));
    EXPECT_FALSE(dialogs::ReadTocTemplateLeader(*plain, options));
}

TEST_F(TOCTest, TheDialogEditsTheOptionsAndChecksTheLevels) {
    Write("Dotted.rtf", TocTemplate("\\tqr\\tldot\\tx9000", "\\tqr\\tldot\\tx9000"));
    Write("Mixed.rtf", TocTemplate("\\tqr\\tldot\\tx9000", "\\tqr\\tlul\\tx9000"));
    model::TGenerateTOC_Options options;
    options.rightAligned = 0;
    options.leader = 0;
    options.templateName = u"Gone.rtf";  // no longer there: "This document"
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TTOCForm", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("FormatCmbBx"), u"This document");
        EXPECT_EQ(f.ReadText("TitleEdt"), u"Table Of Contents");
        EXPECT_FALSE(f.IsEnabled("LeaderCmbBx"));
        f.Choose("FormatCmbBx", u"Dotted.rtf");
        EXPECT_TRUE(f.IsChecked("RightAlignChkBx"));
        EXPECT_TRUE(f.IsEnabled("LeaderCmbBx"));
        EXPECT_EQ(f.ReadText("LeaderCmbBx"), u".......");
        f.Choose("FormatCmbBx", u"Mixed.rtf");
        EXPECT_EQ(f.ReadText("LeaderCmbBx"), u"");
        f.Choose("LeaderCmbBx", 2);
        // Without page numbers neither alignment nor leader can be set.
        f.SetChecked("PageNumChkBx", false);
        EXPECT_FALSE(f.IsEnabled("RightAlignChkBx"));
        EXPECT_FALSE(f.IsEnabled("LeaderCmbBx"));
        f.SetChecked("PageNumChkBx", true);
        f.SetChecked("ShowTitleChkBx", false);
        EXPECT_FALSE(f.IsEnabled("TitleEdt"));
        f.SetText("LevelUpDnEdt", u"12");
        f.PressOk();
        EXPECT_TRUE(f.Form()->Visible) << "refused";
        f.SetText("LevelUpDnEdt", u"5");
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowTOCDialog(options, {u"Dotted.rtf", u"Mixed.rtf"}, Folder()));
    EXPECT_EQ(options.templateName, u"Mixed.rtf");
    EXPECT_EQ(options.rightAligned, 1);
    EXPECT_EQ(options.leader, 2);
    EXPECT_EQ(options.pageNumbers, 1);
    EXPECT_EQ(options.showTitle, 0);
    EXPECT_EQ(options.levels, 5);
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "The number must be between 1 and 9.");

    // Cancel keeps the options as they were.
    const model::TGenerateTOC_Options before = options;
    driver.OnModal("TTOCForm", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("FormatCmbBx"), u"Mixed.rtf");
        f.SetChecked("ShowTitleChkBx", true);
        f.SetText("TitleEdt", u"Contents");
        f.Choose("FormatCmbBx", u"This document");
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowTOCDialog(options, {u"Dotted.rtf", u"Mixed.rtf"}, Folder()));
    EXPECT_EQ(options.title, before.title);
    EXPECT_EQ(options.templateName, before.templateName);
}

TEST_F(TOCTest, ThePreviewSampleShowsTheTableOfItsLevelsBeforeTheNineHeadings) {
    editing::InstallTableOfContents();
    editing::InstallPageSettings();
    editing::InstallFieldUpdate();
    auto firstTexts = [](model::TDoc& doc, int count) {
        std::vector<std::string> texts;
        for (int p = 0; p < count && p <= doc.GetStoryEnd(model::Story::Main); ++p)
            texts.push_back(WideToUtf8(doc.Paragraph(p)->WideText()));
        return texts;
    };
    model::TGenerateTOC_Options options;
    options.showTitle = 0;
    options.pageNumbers = 0;
    options.levels = 2;
    std::unique_ptr<model::TDoc> sample = dialogs::BuildTocPreviewDocument(options, nullptr, 300);
    ASSERT_NE(sample, nullptr);
    const std::vector<std::string> texts = firstTexts(*sample, 5);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0].substr(0, 9), "Heading 1");
    EXPECT_EQ(texts[1].substr(0, 9), "Heading 2");
    // The nine headings follow the two entries (and the empty paragraph after them).
    int headings = 0;
    for (int p = 0; p <= sample->GetStoryEnd(model::Story::Main); ++p)
        headings += WideToUtf8(sample->Paragraph(p)->WideText()).rfind("Heading ", 0) == 0;
    EXPECT_EQ(headings, 11);
    // More levels give more entries.
    options.levels = 9;
    std::unique_ptr<model::TDoc> all = dialogs::BuildTocPreviewDocument(options, nullptr, 300);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->ParagraphCount(), sample->ParagraphCount() + 7);
    // The entries carry the sample's page numbers, not the placeholder.
    options.pageNumbers = 1;
    std::unique_ptr<model::TDoc> numbered = dialogs::BuildTocPreviewDocument(options, nullptr, 300);
    ASSERT_NE(numbered, nullptr);
    const std::string first = firstTexts(*numbered, 1).front();
    EXPECT_EQ(first.substr(first.size() - 2), std::string("1\x02")) << first;  // the number, then the field end
}

}  // namespace

namespace {

// The preview lies on the page colour with the page's top left corner at (7, 7): nothing but
// the page colour and the page's frame above or left of it, the first heading's ink just inside.
TEST_F(TOCTest, ThePreviewPaintsThePageAtSevenSevenOnThePageColour) {
    editing::InstallTableOfContents();
    editing::InstallPageSettings();
    editing::InstallFieldUpdate();
    model::TGenerateTOC_Options options;
    options.showTitle = 0;
    std::unique_ptr<model::TDoc> sample = dialogs::BuildTocPreviewDocument(options, nullptr, 300);
    ASSERT_NE(sample, nullptr);
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(300, 200);
    picture.GetCanvas()->Brush()->SetColor(static_cast<TColor>(0x123456));
    picture.GetCanvas()->FillRect(RECT{0, 0, 300, 200});
    ASSERT_TRUE(dialogs::PaintTocPreview(*sample, picture));
    const model::TColorPalette& palette = model::ColorManager().ActivePalette();
    const COLORREF page = palette.Color(model::cePageBackground) & 0xFFFFFF;
    const COLORREF frame = palette.Color(model::cePageBorder) & 0xFFFFFF;
    TCanvas& canvas = *picture.GetCanvas();
    EXPECT_EQ(canvas.GetPixel(2, 2) & 0xFFFFFF, page);
    EXPECT_EQ(canvas.GetPixel(299, 199) & 0xFFFFFF, page);
    int left = 300, top = 200;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const COLORREF c = canvas.GetPixel(x, y) & 0xFFFFFF;
            if (c != page && c != frame) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    EXPECT_GE(left, 7);
    EXPECT_LE(left, 12);
    EXPECT_GE(top, 7);
    EXPECT_LE(top, 16);
}


// The sample's headings wear the program's default heading styles; the entries' TOC styles come
// from the style source first, then from the format template, never from the sample itself.
TEST_F(TOCTest, ThePreviewSampleTakesItsStylesFromTheDefaultsAndTheFormatSources) {
    editing::InstallTableOfContents();
    editing::InstallPageSettings();
    editing::InstallFieldUpdate();
    auto read = [&](const std::string& name, int indent) {
        auto doc = files::OpenHiddenDocumentFromFile(
            Write(name, "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s20\\li" + std::to_string(indent) +
                            " toc 1;}}\\pard x\\par}"),
            7);
        EXPECT_TRUE(doc && dialogs::HasTocStyles(*doc));
        return doc;
    };
    std::unique_ptr<model::TDoc> source = read("source.rtf", 700), normal = read("normal.rtf", 1100);
    const struct {
        model::TDoc *styleSource, *formatTemplate;
        std::int32_t indent;
    } cases[] = {{source.get(), normal.get(), 700}, {nullptr, normal.get(), 1100}};
    for (const auto& c : cases) {
        model::TGenerateTOC_Options options;
        options.showTitle = 0;
        options.pageNumbers = 0;
        options.levels = 9;
        std::unique_ptr<model::TDoc> sample = dialogs::BuildTocPreviewDocument(options, c.styleSource, 300, c.formatTemplate);
        ASSERT_NE(sample, nullptr);
        const model::TStyleList& styles = *sample->styleList;
        const model::TStyle& entry = styles[model::GetParFormatAttr(sample->Paragraph(0)->format, model::ParAttr::Style)];
        EXPECT_EQ(entry.builtInId, 19);
        EXPECT_EQ(model::GetParFormatAttr(entry.parFormat, model::ParAttr::LeftIndent), c.indent);
        // The nine headings after the entries and the empty paragraph, in "Heading 1" to "Heading 9".
        const int firstHeading = sample->GetStoryEnd(model::Story::Main) - 8;
        for (int level = 1; level <= 9; ++level) {
            model::TPar& heading = *sample->Paragraph(firstHeading + level - 1);
            EXPECT_EQ(styles[model::GetParFormatAttr(heading.format, model::ParAttr::Style)].builtInId, level);
            EXPECT_EQ(WideToUtf8(heading.WideText()).substr(0, 9), "Heading " + std::to_string(level));
        }
        // The default TOC styles were taken out: the one "TOC 1" is the source's.
        int tocOnes = 0;
        for (int i = 0; i < styles.Count(); ++i)
            tocOnes += styles[i].builtInId == 19;
        EXPECT_EQ(tocOnes, 1);
    }
}

// Every change refreshes the preview, the levels and the title among them; an invalid number of
// levels leaves it as it was.
TEST_F(TOCTest, ThePreviewFollowsTheLevelsAndTheTitle) {
    editing::InstallTableOfContents();
    editing::InstallPageSettings();
    editing::InstallFieldUpdate();
    auto picture = [](dialogs::TTOCForm& form) {
        std::vector<COLORREF> pixels;
        auto* bitmap = const_cast<TBitmap*>(form.Preview());
        if (!bitmap)
            return pixels;
        for (int y = 0; y < bitmap->GetHeight(); y += 2)
            for (int x = 0; x < bitmap->GetWidth(); x += 2)
                pixels.push_back(bitmap->GetCanvas()->GetPixel(x, y));
        return pixels;
    };
    model::TGenerateTOC_Options options;
    options.levels = 1;
    DialogDriver driver;
    driver.OnModal("TTOCForm", [&](FormDriver& f) {
        auto& form = *dynamic_cast<dialogs::TTOCForm*>(f.Form());
        const std::vector<COLORREF> one = picture(form);
        ASSERT_FALSE(one.empty());
        f.SetText("LevelUpDnEdt", u"3");
        const std::vector<COLORREF> three = picture(form);
        EXPECT_NE(three, one);
        f.SetText("LevelUpDnEdt", u"0");
        EXPECT_EQ(picture(form), three);
        f.SetText("LevelUpDnEdt", u"3");
        f.SetText("TitleEdt", u"Contents of this long book");
        EXPECT_NE(picture(form), three);
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowTOCDialog(options, {}, Folder()));
}

}  // namespace
