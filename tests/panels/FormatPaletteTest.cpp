// The Format Palette: the built-in items, new names, refused names, what the settings keep,
// the page's row after a deletion, and an item applied to the selection as one undo step.
#include "panels/FormatPalette.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "../files/RtfTestSupport.h"
#include "../framework/ShownMainForm.h"
#include "KeptSettings.h"
#include "docwindow/ActiveDocument.h"
#include "editing/FormatBrush.h"
#include "editing/UndoHistory.h"
#include "files/FileFlow.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "framework/controls/StdCtrls.h"
#include "framework/forms/Hints.h"
#include "shell/settings/Options.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Utf8.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/FormatDescription.h"
#include "model/FormatRecords.h"
#include "model/Styles.h"
#include "panels/FormatPalPage.h"
#include "shell/settings/SettingsStorage.h"

namespace {

// The position in this list is the palette row, and the tests below use those row numbers
// directly: 1 is "Bold", 9 "Times New Roman", 10 the 8pt size, 12 the 12pt size and 21 "Engraved",
// the last. Inserting or reordering a built-in item shifts them all.
const char* const kBuiltInNames[] = {
    "No formatting", "Bold",           "Italic",         "Bold Italic",    "Bold Red",         "Underline",
    "Strikethrough", "Arial",          "Verdana",        "Times New Roman", "Font Size 8pt",   "Font Size 10pt",
    "Font Size 12pt", "Font Size 14pt", "Condensed",      "Expanded",       "Internet Address", "Shadow",
    "Outline",       "Shadow+Outline", "Embossed",       "Engraved"};

using panels_tests::KeptSettings;

// The palette is one shared object reached through panels::FormatPalette(). Freeing it before and
// after each test makes the next access start from the built-in items, so renames, moves and
// edited formats don't leak from one test to another.
class FormatPaletteTest : public ::testing::Test {
protected:
    void SetUp() override { panels::FreeFormatPalette(); }
    void TearDown() override { panels::FreeFormatPalette(); }
    panels::TFormatPalette& Palette() { return panels::FormatPalette(); }
    std::string Name(int row) { return WideToUtf8(Palette().Item(row).baseName); }
};

TEST_F(FormatPaletteTest, TheBuiltInPaletteListsItsItemsInOrderWithTheirFormats) {
    // A fatal check, because the loop and the fixed row numbers below would otherwise index past
    // the end of a shorter palette.
    ASSERT_EQ(Palette().Count(), 22);
    for (int row = 0; row < 22; ++row)
        EXPECT_EQ(Name(row), kBuiltInNames[row]) << row;
    EXPECT_FALSE(Palette().Customised);
    const model::CharFormat& mixed = model::AllMixedCharFormat();
    // An attribute that an item does not set holds its "mixed" value. "No formatting" sets none,
    // so its whole format equals the all-mixed one; "Bold" below sets Bold and leaves Italic
    // mixed.
    EXPECT_TRUE(model::CharAttrsEqual(Palette().Item(0).format, mixed));
    EXPECT_GT(Palette().Item(1).format[model::CharSlot::Bold], 0);
    EXPECT_EQ(Palette().Item(1).format[model::CharSlot::Italic], mixed[model::CharSlot::Italic]);
    // Given in the overrides group, although the same as the default.
    EXPECT_NE(Palette().Item(9).format[model::CharSlot::Font], mixed[model::CharSlot::Font]);
    // Sizes are in half-points: 12pt is stored as 24 and 8pt as 16.
    EXPECT_EQ(Palette().Item(12).format[model::CharSlot::Size], 24);
    EXPECT_EQ(Palette().Item(10).format[model::CharSlot::Size], 16);
}

TEST_F(FormatPaletteTest, NewItemsTakeTheSmallestFreeNumber) {
    // Takes number 2 by hand, so the three new items must step over it and become 1, 3 and 4.
    Palette().Rename(3, u"Format 2");
    for (const char* expected : {"Format 1", "Format 3", "Format 4"}) {
        const int row = Palette().AddItem();
        EXPECT_EQ(Name(row), expected);
    }
    EXPECT_EQ(Palette().Count(), 25);
    EXPECT_TRUE(Palette().Customised);
}

TEST_F(FormatPaletteTest, NamesAreRefusedWhenBlankTooLongOrAnothersInAnyCapitals) {
    struct Case {
        int row;
        std::u16string name;
        std::string refusal;
    };
    // An empty refusal means the name is accepted. Row 2 may not be "bold" because row 1 is
    // "Bold", yet row 1 itself may become "BOLD", since an item does not clash with its own name.
    // The length limit is inclusive: 255 characters pass and 256 do not.
    const Case cases[] = {
        {2, u"bold", "The Format Palette already includes a format with the \"bold\" name.\rPlease choose another name."},
        {1, u"BOLD", ""},
        {1, u"", "This value cannot be blank."},
        {1, std::u16string(256, u'x'), "Format name cannot be longer than 255 characters."},
        {1, std::u16string(255, u'x'), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WideToUtf8(Palette().ValidateName(c.row, c.name)), c.refusal) << WideToUtf8(c.name);
}

TEST_F(FormatPaletteTest, TheSettingsKeepOnlyACustomisedPalette) {
    KeptSettings settings;
    // An untouched palette writes no value at all, rather than a copy of the built-in items.
    Palette().SaveToSettings(settings);
    EXPECT_EQ(settings.values.count("FormatPalette"), 0u);

    Palette().Rename(1, u"Heavy");
    Palette().MoveItem(1, +1);  // "Italic" before "Heavy"
    Palette().SaveToSettings(settings);
    ASSERT_EQ(settings.values.count("FormatPalette"), 1u);
    const std::string text = settings.values["FormatPalette"];
    EXPECT_EQ(text.find('\n'), std::string::npos);

    // Drops the palette in memory, so the new order and the new name can only come back from the
    // saved text.
    panels::FreeFormatPalette();
    ASSERT_TRUE(Palette().LoadFromText(text));
    ASSERT_EQ(Palette().Count(), 22);
    EXPECT_EQ(Name(1), "Italic");
    EXPECT_EQ(Name(2), "Heavy");
    EXPECT_GT(Palette().Item(2).format[model::CharSlot::Bold], 0);

    // Restoring the built-in palette leaves nothing for the settings again.
    Palette().LoadDefault();
    // A second, empty store is needed, because the first one still holds the value written above.
    KeptSettings after;
    Palette().SaveToSettings(after);
    EXPECT_EQ(after.values.count("FormatPalette"), 0u);
    // A text that is no document leaves an empty palette.
    EXPECT_FALSE(Palette().LoadFromText("no document"));
    EXPECT_EQ(Palette().Count(), 0);
}

TEST_F(FormatPaletteTest, ARowIsDrawnInTheDefaultFontForASymbolFontAndAtMostFourteenPoints) {
    rtf_testing::FixedFonts fonts;
    // The palette takes its items from the stylesheet: four styles are given but three items are
    // expected, as Normal does not become one. Row 0 is Greek, row 1 Huge and row 2 Tiny.
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}{\\f1\\fcharset2 Symbol;}}"
        "{\\stylesheet{\\f0\\fs24 Normal;}{\\s1\\f1 Greek;}{\\s2\\fs72 Huge;}{\\s3\\fs4 Tiny;}}\\par}";
    ASSERT_TRUE(Palette().LoadFromText(rtf));
    ASSERT_EQ(Palette().Count(), 3);
    // Makes sure the item really carries another font than the default; otherwise the check on the
    // drawn font would pass without any replacement.
    ASSERT_NE(Palette().Item(0).format[model::CharSlot::Font], model::DefaultCharFormat()[model::CharSlot::Font]);
    const model::CharFormat greek = panels::PaletteItemDrawnFormat(Palette().Item(0));
    EXPECT_EQ(greek[model::CharSlot::Font], model::DefaultCharFormat()[model::CharSlot::Font]);
    // Greek names no size, and is drawn at 22 half-points, which is 11 points, not at Normal's 24.
    EXPECT_EQ(greek[model::CharSlot::Size], 22);
    // Huge is 72 half-points, or 36 points, and is cut to 28, or 14 points. There is a lower limit
    // too: Tiny's 4 half-points are raised to 8, or 4 points.
    EXPECT_EQ(panels::PaletteItemDrawnFormat(Palette().Item(1))[model::CharSlot::Size], 28);
    EXPECT_EQ(panels::PaletteItemDrawnFormat(Palette().Item(2))[model::CharSlot::Size], 8);
}

// A row's inner frame is the scheme's ruler background and its outer frame the page background,
// so that the rows stay apart in any scheme, a dark one too.
TEST_F(FormatPaletteTest, ARowIsFramedInTheSchemesColours) {
    model::TColorManager& colours = model::ColorManager();
    model::TColorScheme scheme;
    scheme.colors[model::cePageBackground] = RGB(0x40, 0x50, 0x60);
    scheme.colors[7] = RGB(0x10, 0x20, 0x30);  // ruler background
    colours.ApplyScheme(scheme);
    colours.UseUserPalette();
    TBitmap picture;
    picture.SetSize(200, 28);
    panels::DrawFormatPaletteRow(*picture.GetCanvas(), 1, RECT{0, 0, 200, 28}, false);
    // The mask drops the top byte, so that the pixel can be compared with a plain RGB() value.
    const auto at = [&](int x, int y) { return static_cast<COLORREF>(picture.GetCanvas()->GetPixel(x, y)) & 0xFFFFFF; };
    // Row 14 is halfway down the 28-pixel picture, clear of the top and bottom frames, so x alone
    // picks the part: 0 is the outer frame, 1 the inner frame and 2 the inside.
    const COLORREF inner = at(1, 14), outer = at(0, 14), inside = at(2, 14);
    // The colour manager is shared, so a blank scheme and the default palette go back in once the
    // pixels have been read.
    colours.ApplyScheme(model::TColorScheme{});
    colours.UseDefaultPalette();
    EXPECT_EQ(inner, RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(outer, RGB(0x40, 0x50, 0x60));
    EXPECT_EQ(inside, RGB(0x40, 0x50, 0x60));
}

// An item with paragraph shading is drawn on it.
TEST_F(FormatPaletteTest, AShadedItemIsDrawnOnItsShading) {
    // This changes the shared palette's own item, not a copy; the fixture's TearDown discards it.
    model::SetParFormatAttr(Palette().Item(1).parFormat, model::ParAttr::Shading, static_cast<std::int32_t>(RGB(0, 128, 0)));
    TBitmap picture;
    picture.SetSize(200, 28);
    panels::DrawFormatPaletteRow(*picture.GetCanvas(), 1, RECT{0, 0, 200, 28}, false);
    // x 190 is near the right edge of the 200-pixel row, so the shading has to reach across the
    // row and not just lie behind the name.
    EXPECT_EQ(static_cast<COLORREF>(picture.GetCanvas()->GetPixel(190, 14)) & 0xFFFFFF, RGB(0, 128, 0));
    // Drawn over the same picture on purpose: an item without shading must paint over the green
    // left by the row before.
    panels::DrawFormatPaletteRow(*picture.GetCanvas(), 2, RECT{0, 0, 200, 28}, false);
    EXPECT_NE(static_cast<COLORREF>(picture.GetCanvas()->GetPixel(190, 14)) & 0xFFFFFF, RGB(0, 128, 0));
}

// Stands in for the user: while it lives, it is the registered file flow, answers Yes to every
// message and keeps the text for the test to check. It must be created before the action that
// asks, and its destructor leaves no flow registered.
class YesFlow : public files::FileFlow {
public:
    YesFlow() { files::SetFileFlow(this); }
    ~YesFlow() override { files::SetFileFlow(nullptr); }
    int Message(int, const std::u16string& text, int, bool) override {
        questions.push_back(WideToUtf8(text));
        return files::FlowAnswer::Yes;
    }
    std::vector<std::string> questions;
};

class FormatPalettePageTest : public app_tests::ShownMainForm, public FormatPaletteTest {
protected:
    void SetUp() override {
        // The palette is reset first, so that RefreshList below fills the list from the built-in
        // items.
        FormatPaletteTest::SetUp();
        ShowMainForm(400);
        page = new panels::TFormatPalManager(main);
        page->SetBounds(0, 0, 250, 400);
        page->SetParent(main);
        page->LayoutControls();
        page->RefreshList();
        gui.RunUntilIdle();
    }
    void TearDown() override {
        // Goes in the reverse order of SetUp: the page was created with the main form as its
        // parent, so it is deleted while that form still exists.
        delete page;
        CloseMainForm();
        FormatPaletteTest::TearDown();
    }
    panels::TFormatPalManager* page = nullptr;
};

TEST_F(FormatPalettePageTest, DeletingTheLastItemSelectsTheOneBeforeAndMovesStopAtTheEnds) {
    YesFlow flow;
    // Row 21 is the last of 22. Once it is deleted that index no longer exists, so the selection
    // has to fall back to 20.
    page->List->SetItemIndex(21);
    page->DeleteItem();
    EXPECT_EQ(Palette().Count(), 21);
    EXPECT_EQ(page->List->GetItemIndex(), 20);
    ASSERT_EQ(flow.questions.size(), 1u);
    EXPECT_EQ(flow.questions[0], "Are you sure that you want to delete the highlighted format?");
    page->MoveItem(+1);  // the last row stays
    EXPECT_EQ(Name(20), "Embossed");
    page->List->SetItemIndex(0);
    page->MoveItem(-1);
    EXPECT_EQ(Name(0), "No formatting");
    // Unlike the two refused moves, this one succeeds, and the selection follows the item to row 1
    // instead of staying on row 0.
    page->MoveItem(+1);
    EXPECT_EQ(Name(1), "No formatting");
    EXPECT_EQ(page->List->GetItemIndex(), 1);
    page->RestoreDefault();
    EXPECT_EQ(Palette().Count(), 22);
    EXPECT_EQ(page->List->GetItemIndex(), 0);
    EXPECT_FALSE(Palette().Customised);
}

// With "Popup descriptions" on a row's tip describes its item; it may be half as wide again as
// the list and is asked for again so that it follows the pointer from row to row.
TEST_F(FormatPalettePageTest, RowTipsDescribeTheirItemsOnlyWithPopupDescriptions) {
    model::StyleServices services;
    model::FillModelStyleServices(services);
    model::SetStyleServices(services);
    const std::uint32_t saved = Options().GeneralFlags;
    for (const bool on : {false, true}) {
        // Only bit 0x400, "Popup descriptions", differs between the two passes; the other general
        // flags keep their saved values.
        Options().GeneralFlags = on ? (saved | 0x400u) : (saved & ~0x400u);
        THintInfo info;
        info.ClientCursor = {20, page->List->ItemHeight() + 5};  // the second row, "Bold"
        // The message carries a pointer to info, and the list fills it in place. The width and the
        // repeat time are expected in both passes, and only the text depends on the option.
        page->List->Deliver(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(info.WrapWidth, page->List->Width() * 3 / 2);
        EXPECT_EQ(info.AskAgainAfter, 300);
        EXPECT_EQ(info.Text.empty(), !on) << info.Text;
        if (on) {
            EXPECT_EQ(info.Text.rfind("Bold", 0), 0u) << info.Text;
        }
    }
    Options().GeneralFlags = saved;
    model::SetStyleServices({});
}

TEST_F(FormatPaletteTest, AnItemAppliedToTheSelectionIsOneUndoStep) {
    editing::InstallFormatBrush();
    rtf_testing::FixedFonts fonts;
    auto doc = std::make_unique<model::TDoc>(false);
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs24 one two three\\par}";
    files::OpenContext open(*doc, rtf.data(), rtf.size());
    ASSERT_TRUE(files::ReadRtf(open));
    // Selects characters 4 up to 7 of paragraph 0, the word "two", since "one " takes offsets 0 to
    // 3.
    doc->SetSelection(0, 4, 0, 7, 0);
    doc->cursor = {0, 7};
    // Applying an item takes no document argument; it works on the active document, so this must
    // be set first.
    docwindow::SetActiveDocument(doc.get());
    const int before = editing::OperationCount(*doc);
    panels::ApplyFormatPaletteItemToSelection(1);  // Bold
    EXPECT_EQ(editing::OperationCount(*doc), before + 1);
    model::CharFormat inside{}, outside{};
    // Offset 5 falls inside "two" and offset 1 inside "one", which shows that the format stopped
    // at the selection.
    doc->GetCharAttrsInParagraph(0, 5, inside);
    doc->GetCharAttrsInParagraph(0, 1, outside);
    EXPECT_GT(inside[model::CharSlot::Bold], 0);
    EXPECT_LE(outside[model::CharSlot::Bold], 0);
    // The registration is a raw pointer, so it is cleared before doc is destroyed at the end of
    // the test.
    docwindow::SetActiveDocument(nullptr);
}

}  // namespace
