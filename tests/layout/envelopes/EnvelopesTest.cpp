// Envelopes: the settings' ranges, inserting envelopes for several addressees, the checks before
// printing or adding, the offer to keep a new address, and where the page goes on the paper.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../framework/ShownMainForm.h"
#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/controls/StdCtrls.h"
#include "framework/base/Units.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "layout/envelopes/Envelopes.h"
#include "model/Document.h"
#include "platform/Dialogs.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/Testing.h"

namespace {

using namespace layout;
using testing_support::DialogDriver;
using testing_support::FormDriver;

// A value outside its range is replaced by its default, not moved to the nearest bound: a Width of
// 1000 becomes 9360 and a DATop of 3999 becomes 5000. Height 31680, which is 22 inches in twips,
// and DALeft 8000 come back unchanged, so the ranges must still include them.
TEST(Envelopes, SettingsOutsideTheirRangesTakeTheirDefaults) {
    EnvelopeOptions options;
    options.Flags = {1, 7, 3};
    options.Width = 1000;
    options.Height = 31680;
    options.DATop = 3999;
    options.RATop = 2001;
    options.DALeft = 8000;
    NormalizeEnvelopeOptions(options);
    EXPECT_EQ(options.Flags, (std::array<std::uint8_t, 3>{1, 5, 0})) << "feed method 7 reads as 5";
    EXPECT_EQ(options.Width, 9360);
    EXPECT_EQ(options.Height, 31680);
    EXPECT_EQ(options.DATop, 5000);
    EXPECT_EQ(options.RATop, 1000);
    EXPECT_EQ(options.DALeft, 8000);
}

// The page is placed on the paper in device pixels. Feeds 0, 1 and 2 put it at the left, centre
// and right of the top edge: centred is (5100 - 3900) / 2 = 600 and right is 5100 - 3900 = 1200.
// Feeds 3 to 5 move it along the height of the landscape paper instead, where the free space is
// 5100 - 2175 = 2925 and its half is cut to 1462.
TEST(Envelopes, ThePageGoesWhereTheFeedMethodPutsIt) {
    // A 9360 x 5220 twip envelope at 600 dpi on Letter paper (5100 x 6600 pixels), and the same
    // paper landscape for the sideways feeds.
    const SIZE page{3900, 2175};
    const SIZE portrait{5100, 6600}, landscape{6600, 5100};
    const struct {
        int feed;
        bool faceUp;
        SIZE paper;
        POINT expected;
    } cases[] = {
        {0, true, portrait, {0, 0}},       {1, true, portrait, {600, 0}},    {1, false, portrait, {600, 0}},
        {2, true, portrait, {1200, 0}},    {3, true, landscape, {0, 2925}},  {3, false, landscape, {0, 0}},
        {4, true, landscape, {0, 1462}},   {5, true, landscape, {0, 0}},     {5, false, landscape, {0, 2925}},
    };
    // Turning the envelope face down swaps the two outer sideways places, so feed 3 gives 2925
    // face up and 0 face down, and feed 5 the reverse. Feed 1 is centred and gives 600 both ways.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.feed) + (c.faceUp ? " face up" : " face down"));
        const POINT at = EnvelopePagePosition(c.feed, c.faceUp, page, c.paper);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
        // Ties the paper in the table to the feed: a landscape SIZE has to go with a feed that
        // reports landscape, or the position would be measured against the wrong edge.
        EXPECT_EQ(EnvelopeFeedIsLandscape(c.feed), c.paper.cx > c.paper.cy);
    }
}

// Takes the place of the document side and writes down what it is asked for. Insertions succeed
// without touching the document, so the tests judge the arguments and their order.
class RecordingEnvelopes : public EnvelopeServices {
public:
    struct Call {
        std::u16string delivery;
        std::optional<std::u16string> returnAddress;
        bool forPrinting, continues;
    };
    // Stores how many insertions came before the move, so an entry of 0 proves that the cursor
    // moved first.
    void MoveToMainStoryEnd(model::TDoc&) override { moves.push_back(calls.size()); }
    bool InsertEnvelope(model::TDoc&, const std::u16string& delivery, const std::optional<std::u16string>& returnAddress,
                        bool forPrinting, bool continues) override {
        calls.push_back({delivery, returnAddress, forPrinting, continues});
        return true;
    }
    model::TDoc* ActiveDocument(bool create) override { return create ? document : nullptr; }
    std::vector<int> SelectedEnvelopePages(model::TDoc&) override { return selectedPages; }
    // The line breaks in this text are deliberate: the dialog test checks that they are gone from
    // the stored AddrFont.
    bool EditAddressFont(std::string& addrFont, int style) override {
        fontStyles.push_back(style);
        addrFont = "{\\rtf1\r\n{\\stylesheet}\r\n}";
        return true;
    }
    std::vector<int> selectedPages, fontStyles;
    std::vector<Call> calls;
    std::vector<std::size_t> moves;
    model::TDoc* document = nullptr;
};

class EnvelopesTest : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ShowMainForm();
        SetAddressBookServices(&books);
        SetEnvelopeServices(&envelopes);
        envelopes.document = &document;
    }
    // The services are installed as plain pointers to members of this fixture, so they are taken
    // out before the members are destroyed.
    void TearDown() override {
        SetEnvelopeServices(nullptr);
        SetAddressBookServices(nullptr);
        CloseMainForm();
    }
    // Points the address books at the test's own folder; the options come from the base class.
    class Books : public AddressBookServices {
    public:
        explicit Books(std::u16string folder) : folder_(std::move(folder)) {}
        std::u16string UserFilesFolder() override { return folder_; }

    private:
        std::u16string folder_;
    };

    // Declared before books, whose initialiser reads the path; members are built in this order.
    testing_support::TempFolder temp;
    Books books{Utf8ToWide(temp.Path().string())};
    RecordingEnvelopes envelopes;
    model::TDoc document{true};
};

TEST_F(EnvelopesTest, SeveralAddresseesGoInAsOneUndoStepAtTheEndOfTheMainStory) {
    EnvelopeRequest request;
    request.mode = EnvelopeMode::Multiple;
    request.addressees = {{u"A", u"Ann\r\n1 Elm"}, {u"B", u"Bob\r\n2 Oak"}, {u"C", u"Cy\r\n3 Ash"}};
    request.returnAddress = u"Quill Ltd";
    DialogDriver driver;
    ASSERT_TRUE(AddEnvelopesToDocument(request));
    ASSERT_EQ(envelopes.calls.size(), 3u);
    EXPECT_EQ(envelopes.moves, std::vector<std::size_t>{0}) << "the cursor goes to the end first";
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(envelopes.calls[i].delivery, request.addressees[i].address);
        EXPECT_EQ(envelopes.calls[i].returnAddress, std::optional<std::u16string>(u"Quill Ltd"));
        EXPECT_FALSE(envelopes.calls[i].forPrinting);
        EXPECT_EQ(envelopes.calls[i].continues, i > 0) << "undone together with the one before";
    }
    EXPECT_TRUE(driver.MessageDialogs().empty()) << "no offer for several addressees";
    EXPECT_EQ(books.Options().RetAddr, u"Quill Ltd");

    // Printing through a new document: only the first envelope may take its empty paragraph.
    envelopes.calls.clear();
    // A missing return address is passed on as no value, and the result is the number of envelopes
    // inserted.
    EXPECT_EQ(InsertEnvelopes(document, {u"x", u"y"}, std::nullopt, true), 2);
    EXPECT_TRUE(envelopes.calls[0].forPrinting);
    EXPECT_FALSE(envelopes.calls[1].forPrinting);
    EXPECT_EQ(envelopes.calls[1].returnAddress, std::nullopt);
}

// An address of nothing but a line break or a space counts as blank and is refused. In Multiple
// mode the empty delivery text does not matter, because the addressees supply the addresses.
TEST_F(EnvelopesTest, InvalidRequestsAreRefusedAndOmitNeedsNoReturnAddress) {
    const struct {
        const char* name;
        EnvelopeRequest request;
        std::string message;  // empty: accepted
    } cases[] = {
        {"no delivery address", {EnvelopeMode::Single, u"\r\n", {}, u"Me", false}, "This value cannot be blank."},
        {"no addressees",
         {EnvelopeMode::Multiple, u"", {}, u"Me", false},
         "No addresses are currently selected. Please select addresses and try again."},
        {"no return address",
         {EnvelopeMode::Single, u"You", {}, u" ", false},
         "Please specify return address, or check the \"Omit\" box."},
        {"omitted return address", {EnvelopeMode::Multiple, u"", {{u"a", u"b"}}, u"", true}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        envelopes.calls.clear();
        // A driver for each case, so that the message count below covers this case alone.
        DialogDriver driver;
        driver.AnswerMessageDialogs({mrOk});
        if (c.message.empty()) {
            driver.AnswerMessageDialogs({});
            EXPECT_TRUE(AddEnvelopesToDocument(c.request));
            ASSERT_EQ(envelopes.calls.size(), 1u);
            EXPECT_EQ(envelopes.calls[0].returnAddress, std::nullopt);
            // Leaving out the return address is remembered in the first flag.
            EXPECT_EQ(books.Options().Flags[0], 1);
        } else {
            EXPECT_FALSE(AddEnvelopesToDocument(c.request));
            EXPECT_TRUE(envelopes.calls.empty());
            ASSERT_EQ(driver.MessageDialogs().size(), 1u);
            EXPECT_EQ(driver.MessageDialogs()[0].Text, c.message);
        }
    }
}

TEST_F(EnvelopesTest, ASingleAddresseeAbsentFromEveryBookIsOfferedToOne) {
    const std::string folder = temp.Path().string() + "/Address Books";
    // The comma expression creates the folder first and then yields the file's path. In a book an
    // entry is its name on one line and the address below it.
    testing_support::WriteFile((std::filesystem::create_directories(folder), folder + "/Home.txt"),
                               "Ann\r\nAnn Reader\r\n1 Elm St\r\n");
    // The address differs from the stored one in case and in a trailing line break, and still
    // counts as the same.
    EnvelopeRequest request{EnvelopeMode::Single, u"ann reader\r\n1 ELM ST\r\n", {}, u"Me", false};
    DialogDriver driver;
    ASSERT_TRUE(AddEnvelopesToDocument(request));
    EXPECT_TRUE(driver.MessageDialogs().empty()) << "the address is in a book already";

    // A new address: question 13; Yes asks for its name and book and adds it there.
    request.delivery = u"Bob Stone\r\n2 Oak Rd";
    driver.AnswerMessageDialogs({IDYES});
    // The name is proposed from the first line of the address; the test shortens it so that the
    // name and that line can be told apart in the file.
    driver.OnModal("Modify Address", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("NameEdt"), u"Bob Stone");
        EXPECT_TRUE(f.IsVisible("BookCmbBx"));
        f.SetText("NameEdt", u"Bob");
        f.PressOk();
    });
    ASSERT_TRUE(AddEnvelopesToDocument(request));
    EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].OptionalMessage, 13);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("\r\rBob Stone\r\n2 Oak Rd\r\r"), std::string::npos);
    // The new entry is added behind a blank line, as its name "Bob" followed by the unchanged
    // address, and the old entry stays as it was.
    EXPECT_EQ(testing_support::ReadFile(folder + "/Home.txt"),
              "Ann\r\nAnn Reader\r\n1 Elm St\r\n\r\nBob\r\nBob Stone\r\n2 Oak Rd");
}

TEST_F(EnvelopesTest, TheDialogOpensInTheModeTheDocumentAsksForAndKeepsBadInputOpen) {
    // A document ending in envelope pages opens in the third mode with the address controls hidden.
    envelopes.selectedPages = {3, 4};
    DialogDriver driver;
    driver.OnModal("Envelopes", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("SelectedRdBtn"));
        SendMessageW(f.Form()->Handle(), WM_HELP, 0, 0);
        EXPECT_EQ(driver.HelpTopics(), std::vector<int>{37000});
        EXPECT_FALSE(f.IsVisible("DeliveryMemo"));
        EXPECT_FALSE(f.IsVisible("AddBtn"));
        EXPECT_FALSE(f.IsVisible("PreviewBtn"));
        EXPECT_LT(f.Form()->ClientHeight(), 300) << "shrunk to the feed method and the buttons";
        EXPECT_FALSE(f.IsVisible("SizeCmbBx"));
        f.Click("CloseBtn");
    });
    ShowEnvelopeDialog(&document);

    // Otherwise the third mode is disabled; feed method 7 reads as 5; the checks keep it open.
    envelopes.selectedPages.clear();
    books.Options().Flags = {0, 7, 0};
    // One answer for each message in order: the blank delivery address, the missing return
    // address, and No to keeping the new address.
    driver.AnswerMessageDialogs({mrOk, mrOk, IDNO});
    driver.OnModal("Envelopes", [&](FormDriver& f) {
        auto& dialog = *static_cast<TEnvelopeForm*>(f.Form());
        EXPECT_TRUE(f.IsChecked("SingleRdBtn"));
        EXPECT_FALSE(f.IsEnabled("SelectedRdBtn"));
        EXPECT_EQ(dialog.Feed(), 5);
        // The third flag is 0, which goes with face down.
        EXPECT_TRUE(f.IsChecked("FaceDownRdBtn"));
        EXPECT_EQ(f.FindAs<TComboBox>("SizeCmbBx")->GetSelectedTextW().empty(), false);
        // 40 % of the width: 3744 twips, shown in the measurement unit beside the edit.
        EXPECT_EQ(f.ReadText("DALeftOfLbl"), Utf8ToWide("of width (" + FormatTwipsInUnit(3744) + ")"));
        f.Click("AddBtn");  // no delivery address
        f.SetText("DeliveryMemo", u"Ann Reader\r1 Elm St");
        f.Click("AddBtn");  // no return address
        f.SetChecked("OmitChkBx", true);
        EXPECT_FALSE(f.IsEnabled("ReturnMemo"));
        // The address fonts come back from the font dialog without line breaks.
        f.Click("DeliveryFontBtn");
        f.Click("ReturnFontBtn");
        // Choosing feed 1 lets the final flags show what was saved: {1, 1, 0} is return address
        // omitted, feed 1, face down.
        dialog.ChooseFeed(1);
        f.Click("AddBtn");
    });
    ShowEnvelopeDialog(&document);
    EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    ASSERT_EQ(driver.MessageDialogs().size(), 3u);
    EXPECT_EQ(driver.MessageDialogs()[2].OptionalMessage, 13) << "the address is in no book";
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "This value cannot be blank.");
    EXPECT_EQ(driver.MessageDialogs()[1].Text, "Please specify return address, or check the \"Omit\" box.");
    ASSERT_EQ(envelopes.calls.size(), 1u);
    // The memo text was set with a bare \r between the lines; the address handed on has \r\n.
    EXPECT_EQ(envelopes.calls[0].delivery, u"Ann Reader\r\n1 Elm St");
    EXPECT_EQ(envelopes.calls[0].returnAddress, std::nullopt);
    // The two font buttons differ in the style they ask for: 36 for delivery, 37 for return.
    EXPECT_EQ(envelopes.fontStyles, (std::vector<int>{36, 37}));
    EXPECT_EQ(books.Options().AddrFont, "{\\rtf1{\\stylesheet}}");
    EXPECT_EQ(books.Options().Flags, (std::array<std::uint8_t, 3>{1, 1, 0}));
}

}  // namespace
