// The Font Format dialog driven by script: the rules between slots, mixed values, the font-name
// checks, and the Font command applying the dialog's record as one undo step.
#include "dialogs/format/FntFormat.h"

#include <gtest/gtest.h>

#include <functional>

#include "../../files/ModelDump.h"
#include "../DialogWorld.h"
#include "commands/Command.h"
#include "dialogs/DialogServices.h"
#include "dialogs/options/EditColPal.h"
#include "editing/Formatting.h"
#include "editing/sections/PageSettings.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Graphics.h"
#include "model/Colors.h"
#include "model/Paragraph.h"
#include "framework/Menus.h"
#include "framework/controls/NumEdits.h"
#include "framework/testing/DialogDriver.h"
#include "platform/gdi/DeviceContext.h"
#include "model/Fonts.h"
#include "model/CompoundFragment.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;
namespace Slot = model::CharSlot;
using dialogs::kMixedSlot;
// The value of a colour slot set to automatic. Slots are signed 32-bit numbers and 0xFF000000 does
// not fit one as a positive number, hence the cast.
constexpr std::int32_t kAuto = static_cast<std::int32_t>(0xFF000000u);

class FntFormatTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        // A test that left the dialog on another page would otherwise change where the next one
        // opens.
        dialogs::FontDialogLastPage = 0;  // remembered for the program run
        editing::InstallFormatting();
    }
    // A starting record with a definite font. Arial is entered among the document fonts, so the
    // name check on OK finds it without asking; lacking a font manager, the default font slot
    // stays.
    model::CharFormat Plain() const {
        model::CharFormat f = model::DefaultCharFormat();
        if (model::FontManager)
            f[Slot::Font] = model::FontManager->FindOrAddDocFont(u"Arial", 0, false);
        return f;
    }
    // Runs the dialog on the record with the script; the result of the run.
    bool Run(model::CharFormat& format, int flags, const std::function<void(FormDriver&, dialogs::TFontFormatForm&)>& script) {
        // The handler refers to the script and the driver's scope, which is enough because the
        // dialog is modal and has closed before this function returns. The result is true for OK
        // and false for Cancel.
        DialogDriver driver;
        driver.OnModal("Font Format", [&](FormDriver& f) { script(f, *static_cast<dialogs::TFontFormatForm*>(f.Form())); });
        return dialogs::ShowFontFormatDialog(format, flags, 9000);
    }
};

TEST_F(FntFormatTest, TheRulesBetweenSlots) {
    // One row of the table: before adjusts the record ahead of opening, act works the open dialog,
    // and after OK the given slot must hold the expected value.
    struct Case {
        const char* what;
        std::function<void(FormDriver&)> act;
        int slot;
        std::int32_t expected;
        std::function<void(model::CharFormat&)> before = nullptr;
    };
    // Each row starts from a fresh record, so the "then" rows repeat the first choice before
    // making the second. Spacing is in twips: Expanded gives 20, which is 1 point, and Compressed
    // turns it into −20.
    const std::vector<Case> cases = {
        {"Expanded on normal spacing", [](FormDriver& f) { f.Choose("IntervalTypeCmbBx", 1); }, Slot::Spacing, 20},
        {"then Compressed", [](FormDriver& f) { f.Choose("IntervalTypeCmbBx", 1); f.Choose("IntervalTypeCmbBx", 2); },
         Slot::Spacing, -20},
        {"Upper", [](FormDriver& f) { f.Choose("LocatTypeCmbBx", 1); }, Slot::VertPos, 3},
        {"then Lower", [](FormDriver& f) { f.Choose("LocatTypeCmbBx", 1); f.Choose("LocatTypeCmbBx", 2); }, Slot::VertPos, -3},
        {"kerning with a mixed size",
         [](FormDriver& f) {
             // The kerning box is on the second page, so that page is shown before the box is
             // checked.
             static_cast<dialogs::TFontFormatForm*>(f.Form())->ShowPage(1);
             f.SetChecked("KernChkBx", true);
         }, Slot::Kerning, 20,
         [](model::CharFormat& r) { r[Slot::Size] = kMixedSlot; }},
        {"emboss on automatic colour", [](FormDriver& f) { f.SetChecked("EmbossChkBx", true); }, Slot::TextColor, 0xFFFFFF},
        {"emboss cleared", [](FormDriver& f) { f.SetChecked("EmbossChkBx", true); f.SetChecked("EmbossChkBx", false); },
         Slot::TextColor, kAuto},
        {"shadow clears emboss", [](FormDriver& f) { f.SetChecked("EmbossChkBx", true); f.SetChecked("ShadChkBx", true); },
         Slot::Emboss, 0},
        {"subscript after superscript", [](FormDriver& f) { f.SetChecked("SupChkBx", true); f.SetChecked("SubChkBx", true); },
         Slot::VertAlign, 2},
        {"double strike clears strike", [](FormDriver& f) { f.SetChecked("StrikeChkBx", true); f.SetChecked("DblStrikeChkBx", true); },
         Slot::Strike, 0},
        {"all caps clears small caps", [](FormDriver& f) { f.SetChecked("SmallCapsChkBx", true); f.SetChecked("AllCapsChkBx", true); },
         Slot::SmallCaps, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the test and not for each row, and the kerning row leaves the dialog
        // on its second page. Without this reset the rows after it would open there.
        dialogs::FontDialogLastPage = 0;
        model::CharFormat format = Plain();
        if (c.before)
            c.before(format);
        ASSERT_TRUE(Run(format, 0, [&](FormDriver& f, dialogs::TFontFormatForm&) {
            c.act(f);
            f.PressOk();
        }));
        EXPECT_EQ(format[c.slot], c.expected);
        // None of the rows touches the language, and OK must hand that slot back as mixed.
        EXPECT_EQ(format[Slot::Language], kMixedSlot);
    }
    // What the fields show after the choices.
    model::CharFormat format = Plain();
    // The result is ignored because this run looks at the open form's fields and ends with Cancel.
    Run(format, 0, [&](FormDriver& f, dialogs::TFontFormatForm& form) {
        f.Choose("IntervalTypeCmbBx", 1);
        EXPECT_EQ(f.ReadText("IntervalValUpDnEdt"), u"1 pt");
        f.SetChecked("SupChkBx", true);
        f.SetChecked("SubChkBx", true);
        // Superscript and subscript share one slot, so checking the second box has to uncheck the
        // first on screen as well as change the value.
        EXPECT_FALSE(f.IsChecked("SupChkBx")) << "the refresh clears superscript";
        EXPECT_EQ(form.Format[Slot::Spacing], 20);
        f.PressCancel();
    });
}

TEST_F(FntFormatTest, MixedValuesShowEmptyAndComeBackMixed) {
    model::CharFormat format = model::AllMixedCharFormat();
    ASSERT_TRUE(Run(format, 1, [&](FormDriver& f, dialogs::TFontFormatForm& form) {
        EXPECT_EQ(f.ReadText("FontEdt"), u"");
        EXPECT_EQ(f.ReadText("FontSizeEdt"), u"");
        EXPECT_EQ(f.Selection("FontLstBx"), -1);
        EXPECT_EQ(f.Selection("IntervalTypeCmbBx"), -1);
        // A mixed slot shows as a grey box, and the box must allow that third state for the user
        // to be able to return to it.
        EXPECT_EQ(form.BChkBx->State(), cbGrayed);
        EXPECT_TRUE(form.BChkBx->AllowGrayed);
        ASSERT_NE(form.UndefMenu, nullptr) << "flag 1 offers \"&Clear\"";
        // A size typed, then cleared again through the menu of its field.
        f.SetText("FontSizeEdt", u"14");
        // Sizes are kept in half points, so 14 becomes 28.
        EXPECT_EQ(form.Format[Slot::Size], 28);
        // The menu clears the field it was invoked from. It is not really popped up here, so the
        // test has to name that field before clicking the item.
        form.UndefMenu->InvokingControl = form.FontSizeEdt;
        form.UndefMenu->Items()->GetItem(0)->Click();
        EXPECT_EQ(form.Format[Slot::Size], kMixedSlot);
        EXPECT_EQ(f.ReadText("FontSizeEdt"), u"");
        f.PressOk();
    }));
    // Going through the whole record shows that OK did not turn an empty field into a definite
    // value, including the size that was typed and cleared.
    for (int slot = 0; slot < Slot::Count; ++slot)
        EXPECT_EQ(format[slot], kMixedSlot) << slot;
    // Flag 0: no "&Clear", and a check box greys only when its slot was mixed at opening.
    format = Plain();
    // One mixed slot beside definite ones shows that greying is decided for each box separately:
    // italic may be grey, bold may not.
    format[Slot::Italic] = kMixedSlot;
    Run(format, 0, [&](FormDriver&, dialogs::TFontFormatForm& form) {
        EXPECT_EQ(form.UndefMenu, nullptr);
        EXPECT_FALSE(form.BChkBx->AllowGrayed);
        EXPECT_TRUE(form.IChkBx->AllowGrayed);
        EXPECT_EQ(form.IChkBx->State(), cbGrayed);
        form.ModalResult = mrCancel;
    });
}

TEST_F(FntFormatTest, FontNameChecks) {
    model::CharFormat format = Plain();
    const model::CharFormat before = format;
    DialogDriver driver;
    driver.OnModal("Font Format", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TFontFormatForm*>(f.Form());
        // The umlauts and the ß also check that the name reaches the message text intact.
        f.SetText("FontEdt", u"Größe Ü");
        // The answers are used in order: No for the unavailable font on the first OK, then OK for
        // the blank name on the second.
        driver.AnswerMessageDialogs({IDNO, IDOK});
        f.PressOk();
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_EQ(driver.MessageDialogs()[0].Text, "The \"Größe Ü\" font is unavailable on this system. Use this font anyway?");
        EXPECT_EQ(driver.MessageDialogs()[0].OptionalMessage, 10);
        EXPECT_EQ(form.ModalResult, mrNone) << "No keeps the dialog open";
        // After the refusal the focus is back in the font field, ready for another name.
        EXPECT_TRUE(form.FontEdt->HasFocus());
        f.SetText("FontEdt", u"");
        f.PressOk();
        ASSERT_EQ(driver.MessageDialogs().size(), 2u);
        EXPECT_EQ(driver.MessageDialogs()[1].Text, "This value cannot be blank.");
        EXPECT_EQ(form.ModalResult, mrNone);
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowFontFormatDialog(format, 0, 9000));
    EXPECT_TRUE(model::CharAttrsEqual(format, before)) << "Cancel leaves the record alone";

    // A font that an open document brought is taken without a question, as the font box does.
    ASSERT_NE(model::FontManager, nullptr);
    // The returned index is kept, since the slot must end up with this same entry and not a newly
    // added one.
    const std::int32_t known = model::FontManager->FindOrAddDocFont(u"Zzyzx Document Face", 0, false);
    // A second driver starts with an empty message log, so the two messages above do not count
    // against this run.
    DialogDriver quiet;
    quiet.OnModal("Font Format", [&](FormDriver& f) {
        // Typed in lower case although the font was entered with capitals: the lookup must ignore
        // case.
        f.SetText("FontEdt", u"zzyzx document face");
        f.PressOk();
        EXPECT_TRUE(quiet.MessageDialogs().empty());
    });
    EXPECT_TRUE(dialogs::ShowFontFormatDialog(format, 0, 9000));
    EXPECT_EQ(format[Slot::Font], known);
}

TEST_F(FntFormatTest, TheFontCommandAppliesBoldAndSizeAsOneUndoStep) {
    // Here the dialog is opened by the command and not by the test, so the dialogs are installed
    // first and released again by FreeDialogs at the end.
    dialogs::InstallDialogs();
    model::TDoc& doc = OpenCorpusDocument();
    doc.cursor = {1, 5};
    doc.SetSelection(1, 0, 0, 5, 1);
    // The dump turns the model into text, so one string comparison shows whether undo or Cancel
    // left any difference.
    const std::string original = model_dump::DumpModel(doc);
    DialogDriver driver;
    driver.OnModal("Font Format", [&](FormDriver& f) {
        f.SetChecked("BChkBx", true);
        f.SetText("FontSizeEdt", u"14");
        f.PressOk();
    });
    // Does not return until the script has closed the dialog, so the format can be read straight
    // afterwards.
    commands::CommandManager().ExecuteCommand(12000);
    model::CharFormat now{};
    doc.GetCharAttrsAt({1, 2}, now);
    EXPECT_EQ(now[Slot::Bold], 1);
    EXPECT_EQ(now[Slot::Size], 28);
    // Without this check the comparison after Undo would also pass if the command had changed
    // nothing.
    EXPECT_NE(model_dump::DumpModel(doc), original);
    // Bold and size were two separate changes in the dialog, yet a single Undo must take back
    // both.
    doc.Undo(true);
    EXPECT_EQ(model_dump::DumpModel(doc), original) << "one undo step takes it all back";
    // Cancel records nothing.
    driver.OnModal("Font Format", [&](FormDriver& f) {
        f.SetChecked("IChkBx", true);
        f.PressCancel();
    });
    commands::CommandManager().ExecuteCommand(12000);
    EXPECT_EQ(model_dump::DumpModel(doc), original);
    dialogs::FreeDialogs();
}

}  // namespace

namespace {

// The preview is a document of its own: the sample between the rules with no-break spaces,
// centred, the format on the sample alone; painted centred on the page colour in a frame.
TEST_F(FntFormatTest, ThePreviewLaysTheSampleOutInADocumentOfItsOwn) {
    editing::InstallPageSettings();
    // Three slots are made definite and the rest stay mixed, so the preview has to cope with slots
    // that carry no value.
    model::CharFormat format = model::AllMixedCharFormat();
    format[Slot::Bold] = 1;
    format[Slot::Size] = 40;
    // This value does not name a colour to paint. The loop below expects the preview to have
    // automatic in its place.
    format[Slot::BackColor] = static_cast<std::int32_t>(dialogs::kAnyColorValue);
    std::unique_ptr<model::TDoc> sample = dialogs::BuildFontPreviewDocument(format, u"Abc");
    ASSERT_NE(sample, nullptr);
    // No-break spaces are code 11 in the text.
    EXPECT_EQ(sample->Paragraph(0)->WideText().substr(0, 23), u"_______\v\v\vAbc\v\v\v_______");
    EXPECT_EQ(model::GetParFormatAttr(sample->Paragraph(0)->format, model::ParAttr::Alignment), 1);
    // The format of the first underscore serves as the baseline for text outside the sample.
    model::CharFormat rule;
    sample->GetCharAttrsAt(model::DocPosition{0, 1}, rule);
    const std::int32_t plain = rule[Slot::Size];
    // If the baseline were also 40, the loop could not tell the sample from its surroundings.
    ASSERT_NE(plain, 40);
    // Seven underscores and three spaces put "Abc" at indexes 10 to 12. Indexes 9 and 13 are its
    // direct neighbours, so a format running one character too far on either side is caught.
    for (const auto& [offset, bold, size] : {std::tuple{9, 0, plain}, std::tuple{10, 1, 40}, std::tuple{12, 1, 40},
                                             std::tuple{13, 0, plain}}) {
        model::CharFormat at;
        // The character at an index is read from the position just after it, hence the added one.
        sample->GetCharAttrsAt(model::DocPosition{0, offset + 1}, at);
        EXPECT_EQ(at[Slot::Bold], bold) << offset;
        EXPECT_EQ(at[Slot::Size], size) << offset;
        EXPECT_EQ(static_cast<std::uint32_t>(at[Slot::BackColor]), static_cast<std::uint32_t>(kAuto)) << offset;
    }

    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(320, 60);
    ASSERT_TRUE(dialogs::PaintFontPreviewPicture(*sample, false, picture));
    const model::TColorPalette& palette = model::ColorManager().ActivePalette();
    // The mask drops the top byte, leaving the red, green and blue parts to compare with a pixel.
    const COLORREF page = palette.Color(model::cePageBackground) & 0xFFFFFF;
    TCanvas& canvas = *picture.GetCanvas();
    EXPECT_EQ(canvas.GetPixel(0, 0) & 0xFFFFFF, palette.Color(model::cePageBorder) & 0xFFFFFF);
    // The bounding box starts inside out, so the first painted pixel sets all four sides. If
    // nothing is painted, right stays at −1, below left at 320, and the check after the loop
    // reports it.
    int left = 320, right = -1, top = 60, bottom = -1;
    // The loops leave out the outermost pixels, where the frame would count as ink.
    for (int y = 1; y < 59; ++y)
        for (int x = 1; x < 319; ++x)
            if ((canvas.GetPixel(x, y) & 0xFFFFFF) != page) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left) << "nothing painted";
    // The last column is 319, so 319 − right is the free space on the right. It may differ from
    // the left by three pixels, since glyphs do not fill their cells evenly.
    EXPECT_NEAR(left, 319 - right, 3) << "centred across";
    EXPECT_GT(top, 2);
    EXPECT_LT(bottom, 57) << "the line fits";
}

}  // namespace

namespace {

// A dialog shrunk to fit a small work area shows its preview's sample shrunk by the same ratio
// as its controls.
TEST_F(FntFormatTest, ThePreviewOfADialogShrunkToFitShrinksWithIt) {
    editing::InstallPageSettings();
    struct Seen {
        int fit = 0;  // a thousand, shrunk by the dialog's ratio
        int ink = 0;  // rows of the sample's ink
    };
    auto preview = [&](int screenHeight) {
        // The screen size is shared state and has to be set before the dialog opens, because the
        // form is fitted to it.
        platform::gdi::SetScreenSize(1024, screenHeight);
        Seen seen;
        model::CharFormat format = Plain();
        // 48 half points make a sample of 24 points, tall enough for a change in its height to be
        // counted in rows.
        format[Slot::Size] = 48;
        Run(format, 0, [&](FormDriver&, dialogs::TFontFormatForm& form) {
            // Paints the preview at once, so the picture can be read without waiting for the form
            // to be redrawn.
            form.PaintFontPreview();
            seen.fit = FitToForm(&form, 1000);
            TBitmap* picture = form.PreviewPicture();
            ASSERT_NE(picture, nullptr);
            TCanvas& canvas = *picture->GetCanvas();
            const COLORREF page = model::ColorManager().ActivePalette().Color(model::cePageBackground) & 0xFFFFFF;
            // The sample's letters only: the rules at either side stand outside the middle fifth.
            const int width = picture->GetWidth(), height = picture->GetHeight();
            // Counts a row once at its first pixel of ink and moves on, so the result measures the
            // height of the letters and not their area.
            for (int y = 1; y < height - 1; ++y)
                for (int x = width * 2 / 5; x < width * 3 / 5; ++x)
                    if ((canvas.GetPixel(x, y) & 0xFFFFFF) != page) {
                        ++seen.ink;
                        break;
                    }
            form.ModalResult = mrCancel;
        });
        return seen;
    };
    const Seen full = preview(768);
    const Seen shrunk = preview(300);
    // Restored before the assertions, because a failing ASSERT leaves the test at once and later
    // tests would inherit the small screen.
    platform::gdi::SetScreenSize(1024, 768);
    // A ratio of exactly 1000 confirms that the large screen did not shrink the dialog, so its row
    // count is the full height.
    ASSERT_EQ(full.fit, 1000);
    ASSERT_LT(shrunk.fit, 950) << "the dialog did not shrink";
    ASSERT_GT(full.ink, 10);
    // Compares the two ratios without dividing. With a fit of 800, for example, 30 full rows
    // should become 24: 24 × 1000 equals 30 × 800. The tolerance amounts to three rows.
    EXPECT_NEAR(shrunk.ink * 1000, full.ink * shrunk.fit, 3 * 1000);
}

// A selection running over a paragraph's end gives the preview one line: the text up to the
// paragraph mark, never the mark itself (a mark put the closing rule on a line the picture
// never shows).
TEST_F(FntFormatTest, ThePreviewSampleEndsAtTheParagraphMark) {
    model::TDoc& doc = OpenCorpusDocument();
    ASSERT_GE(doc.ParagraphCount(), 2);
    std::u16string first;
    // Ending one short of the paragraph's length leaves its mark out of the text to compare with.
    doc.GetRangeTextW(model::DocRange{{0, 0}, {0, doc.ParLength(0) - 1}}, 0, first);
    ASSERT_FALSE(first.empty());
    // The selection runs from the start of the first paragraph to the start of the second, so it
    // takes in the mark between them.
    doc.selection->SetSingleRange(0, 0, 1, 0);
    model::CharFormat format = Plain();
    std::u16string sample;
    Run(format, 0, [&](FormDriver& f, dialogs::TFontFormatForm& form) {
        // Copied out while the form is open, because it is checked after the dialog has closed.
        sample = form.PreviewSample();
        f.PressCancel();
    });
    EXPECT_EQ(sample.find_first_of(u"\r\n\v\f\a"), std::u16string::npos);
    // Comparing just the first five characters leaves room for a sample that is cut shorter than
    // the paragraph.
    EXPECT_EQ(sample.substr(0, 5), first.substr(0, 5));
}

}  // namespace
