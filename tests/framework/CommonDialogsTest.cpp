// Dialog helpers: centring on the program's monitor, and dialog templates taking the default
// font in place of their placeholder typeface without losing the items' alignment.

#include "AppFixture.h"

#include <cstring>
#include <string>

#include "framework/CommonDialogs.h"
#include "framework/Graphics.h"
#include "platform/Kernel.h"
#include "platform/User.h"

namespace app_tests {
namespace {

// A dialog header, the point size, the placeholder "%F" with its NUL and padding, then an
// item on a four-byte boundary.
std::string PlaceholderTemplate() {
    std::string bytes(18, '\x11');
    bytes += std::string("\x08\x00", 2);
    bytes += std::string("%\0F\0\0\0\0\0", 8);
    bytes += "ITEM";
    return bytes;
}
const std::string kWithPlaceholder = PlaceholderTemplate();
const std::string kPlain = std::string(20, '\x22') + "ITEM";
const ResourceEntry kTemplates[] = {
    {"#5", "FONTDLG", kWithPlaceholder.data(), kWithPlaceholder.size()},
    {"#5", "PLAINDLG", kPlain.data(), kPlain.size()},
};

class DialogHelpersTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterResourceTable(kTemplates, 2);
        savedFace = MessageFontFace();
        savedHeight = MessageFontHeight();
        savedPpi = ScreenPixelsPerInch;
        ScreenPixelsPerInch = 96;
    }
    void TearDown() override {
        SetMessageFont(savedFace, savedHeight);
        ScreenPixelsPerInch = savedPpi;
        AppTest::TearDown();
    }
    static std::string Load(const char16_t* name) {
        HGLOBAL block = LoadDialogTemplateWithUIFont(name);
        EXPECT_NE(block, nullptr);
        if (!block)
            return {};
        std::string bytes(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
        GlobalFree(block);
        return bytes;
    }
    static std::string Utf16(const std::u16string& text) {
        std::string bytes;
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    }

    std::u16string savedFace;
    int savedHeight = 0;
    int savedPpi = 96;
};

TEST_F(DialogHelpersTest, TheDefaultFontReplacesThePlaceholderAndItemsStayAligned) {
    struct Case {
        const char16_t* face;
        std::string name;  // as inserted
    } cases[] = {{u"Arial", Utf16(u"Arial")}, {u"Tahoma", Utf16(u"Tahoma") + std::string(2, '\0')}};
    for (const Case& c : cases) {
        SetMessageFont(c.face, -16);
        std::string bytes = Load(u"FontDlg");
        std::size_t item = bytes.find("ITEM");
        ASSERT_NE(item, std::string::npos);
        EXPECT_EQ(item % 4, 0u) << "items stay on four-byte boundaries";
        EXPECT_EQ(bytes[18], 12) << "16 pixels at 96 per inch are 12 points";
        EXPECT_EQ(bytes.substr(20, c.name.size()), c.name);
        EXPECT_EQ(bytes.substr(0, 18), std::string(18, '\x11'));
    }
    EXPECT_EQ(Load(u"PLAINDLG"), kPlain) << "without the placeholder the copy is unchanged";
    EXPECT_EQ(LoadDialogTemplateWithUIFont(u"MISSING"), nullptr);
}

class FixedMonitor : public TDialogServices {
public:
    RECT CurrentMonitorRect() override { return {100, 50, 1100, 850}; }
};

TEST_F(DialogHelpersTest, AWindowIsCentredOnTheProgramsMonitor) {
    FixedMonitor monitor;
    SetDialogServices(&monitor);
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 200, 100);
    form->EnsureWindow();
    CentreWindowOnMonitor(form->Handle());
    RECT frame{};
    GetWindowRect(form->Handle(), &frame);
    EXPECT_EQ(frame.left, 500);
    EXPECT_EQ(frame.top, 400);
    EXPECT_EQ(frame.right - frame.left, 200);
    SetDialogServices(nullptr);
    delete form;
}

}  // namespace
}  // namespace app_tests
