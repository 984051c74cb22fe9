// The File Conversion dialog: its preview in every mode, and a run driven as a user would.
#include <gtest/gtest.h>

#include "../framework/AppFixture.h"
#include "files/PlainText.h"
#include "files/TextConv.h"
#include "framework/forms/BaseForms.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"

using namespace files;
using testing_support::DialogDriver;
using testing_support::FormDriver;

// Read samples are decoded, save samples go through the code page and back, and every kind of
// line end shows as one CR LF.
TEST(TextConversionPreview, DecodesConvertsAndShowsLineEnds) {
    const std::string bytes = "a\rb\nc\r\nd\n\re\r\rf \xC6\xE0";
    TextConversionRecord read;
    read.mode = 0;
    read.sample = bytes.data();
    read.sampleSize = bytes.size();
    EXPECT_EQ(BuildConversionPreview(read, 5), u"a\r\nb\r\nc\r\nd\r\ne\r\n\r\nf \u0416\u0430");  // Windows-1251
    EXPECT_EQ(BuildConversionPreview(read, 6), u"a\r\nb\r\nc\r\nd\r\ne\r\n\r\nf \u00C6\u00E0");  // Windows-1252

    const std::u16string text = u"\u20AC \u00FC \u0416\r";
    TextConversionRecord save;
    save.mode = 1;
    save.sample = text.data();
    save.sampleSize = text.size() * sizeof(char16_t);
    EXPECT_EQ(BuildConversionPreview(save, 6), u"\u20AC \u00FC ?\r\n");
    EXPECT_EQ(BuildConversionPreview(save, 0), u"\u20AC \u00FC \u0416\r\n");

    const std::string large(70000, 'x');
    read.sample = large.data();
    read.sampleSize = large.size();
    EXPECT_EQ(BuildConversionPreview(read, 0).size(), 64000u);
}

namespace {

class TextConvDialogTest : public app_tests::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterStdControls();
        RegisterFormClasses();
    }
};

}  // namespace

// Saving: the twelve encodings and four line ends, the preview following the list, OK taking
// both; reading: no line ends to choose, Cancel keeps the record.
TEST_F(TextConvDialogTest, ChoicesFollowTheListAndTheLineEnds) {
    const std::u16string text = u"Stra\u00DFe \u0416\r";
    TextConversionRecord record;
    record.mode = 1;
    record.encoding = 1;
    record.lineEnds = LineEnd::CrLf;
    record.sample = text.data();
    record.sampleSize = text.size() * sizeof(char16_t);
    DialogDriver driver;
    driver.OnModal("TTextConvForm", [](FormDriver& f) {
        EXPECT_EQ(f.FindAs<TListBox>("LstBx")->Items.Count(), 12);
        EXPECT_EQ(f.Selection("LstBx"), 1);
        EXPECT_EQ(f.ReadText("PreviewMemo"), u"Stra\u00DFe \u0416\r\n");
        EXPECT_TRUE(f.IsVisible("CRLFCmbBx"));
        f.Choose("LstBx", 6);
        EXPECT_EQ(f.ReadText("PreviewMemo"), u"Stra\u00DFe ?\r\n");
        f.Choose("CRLFCmbBx", u"LF only");
        f.PressOk();
    });
    ASSERT_TRUE(RunTextConversionDialog(record));
    EXPECT_EQ(record.encoding, 6);
    EXPECT_EQ(record.lineEnds, LineEnd::Lf);

    const std::string bytes = "caf\xE9";
    TextConversionRecord read;
    read.mode = 0;
    read.encoding = 6;
    read.sample = bytes.data();
    read.sampleSize = bytes.size();
    driver.OnModal("TTextConvForm", [](FormDriver& f) {
        EXPECT_FALSE(f.Find("CRLFCmbBx")->Visible);
        EXPECT_FALSE(f.IsVisible("CRLFCmbBx"));
        EXPECT_FALSE(f.IsVisible("CRLFLbl"));
        EXPECT_EQ(f.ReadText("MainLbl"), u"Choose the &encoding of the text document:");
        EXPECT_EQ(f.ReadText("PreviewMemo"), u"caf\u00E9");
        f.Choose("LstBx", 4);
        f.PressCancel();
    });
    EXPECT_FALSE(RunTextConversionDialog(read));
    EXPECT_EQ(read.encoding, 6);
}
