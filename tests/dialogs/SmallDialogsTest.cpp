// The small editing dialogs driven by script: Proportional Font Scaling, Paste Special with the
// clipboard changing while it is open, the document chooser and the style chooser.
#include <gtest/gtest.h>

#include <cstring>

#include "DialogWorld.h"
#include "dialogs/DocList.h"
#include "dialogs/PasteSpecial.h"
#include "dialogs/format/ScaleFont.h"
#include "dialogs/format/StyleNameFrm.h"
#include "framework/forms/DlgButtons.h"
#include "framework/forms/Forms.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "model/Styles.h"
#include "platform/Clipboard.h"
#include "shell/settings/Options.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// Copies the bytes into movable global memory, the kind SetClipboardData expects. No terminator is
// added, so text must bring its own. Once the clipboard accepts the block the system owns it, and
// it must not be freed here.
HGLOBAL Block(std::string_view bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// Puts the formats on the clipboard as another program would.
void Offer(std::initializer_list<std::pair<UINT, std::string>> formats) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Whatever was there before is removed, so the clipboard afterwards holds just the formats
    // passed in; Offer({}) leaves it empty.
    EmptyClipboard();
    for (const auto& [format, bytes] : formats)
        SetClipboardData(format, Block(bytes));
    // Viewers are told of the change when the clipboard is closed, after all the formats are in
    // place.
    CloseClipboard();
}

// Registering a name again gives the same number, so the test and the dialog agree on the format
// without sharing a constant.
UINT Registered(const char* name) { return RegisterClipboardFormatA(name); }

// A clipboard viewer joined before the dialog: it must go on seeing the changes.
class CountingViewer : public TForm {
public:
    explicit CountingViewer(TComponent* owner) : TForm(owner) {}
    // A new viewer goes to the head of the chain and gets the window behind it, which it must pass
    // messages on to.
    void Join() { next = SetClipboardViewer(EnsuredHandle()); }
    // Has to be called while the handle is still valid, or the chain would keep pointing at a
    // destroyed window.
    void Leave() { ChangeClipboardChain(Handle(), next); }
    int changes = 0;
    HWND next = nullptr;

protected:
    // Each viewer is responsible for passing chain messages on; one that does not cuts off all
    // those behind it.
    void ControlProc(TMessage& message) override {
        if (message.Msg == WM_DRAWCLIPBOARD) {
            ++changes;
            if (next)
                SendMessageW(next, message.Msg, message.WParam, message.LParam);
            return;
        }
        if (message.Msg == WM_CHANGECBCHAIN) {
            // WParam is the window that leaves and LParam the one after it. If the chain runs from
            // this viewer to A to B and A leaves, next becomes B. When some other window leaves,
            // the message is passed along.
            if (reinterpret_cast<HWND>(message.WParam) == next)
                next = reinterpret_cast<HWND>(message.LParam);
            else if (next)
                SendMessageW(next, message.Msg, message.WParam, message.LParam);
            return;
        }
        TForm::ControlProc(message);
    }
};

class SmallDialogsTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        // The tests overwrite both options, so their values are kept here and put back in
        // TearDown.
        scale = Options().FntScale;
        pasteFormat = Options().PasteSpecFmt;
    }
    void TearDown() override {
        Options().FntScale = scale;
        Options().PasteSpecFmt = pasteFormat;
        // Empties the clipboard, so that formats offered by one test are not found by the next.
        Offer({});
        DialogWorld::TearDown();
    }
    static std::vector<std::u16string> Rows(TListBox& list) {
        std::vector<std::u16string> rows;
        for (int i = 0; i < list.Items.Count(); ++i)
            rows.push_back(list.Items.GetWide(i));
        return rows;
    }
    std::int32_t scale = 200, pasteFormat = 0;
};

TEST_F(SmallDialogsTest, ScalingStartsAtTheRememberedPercentageAndOneHundredChangesNothing) {
    Options().FntScale = 150;
    DialogDriver driver;
    driver.OnModal("TScaleFontForm", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("Edt"), u"150%");
        f.SetText("Edt", u"100");
        f.PressOk();
    });
    int percent = 0;
    // The result says whether there is anything to scale, not whether OK was pressed. The 100 is
    // still remembered, as the next line checks.
    EXPECT_FALSE(dialogs::ShowScaleFontDialog(percent)) << "100 % closes with OK but asks for nothing";
    EXPECT_EQ(Options().FntScale, 100);
    // A value outside 1..1000 keeps the dialog open with the field's message.
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TScaleFontForm", [&](FormDriver& f) {
        f.SetText("Edt", u"1001");
        f.PressOk();
        EXPECT_TRUE(f.Form()->Visible) << "refused";
        f.SetText("Edt", u"250");
        f.PressOk();
    });
    EXPECT_TRUE(dialogs::ShowScaleFontDialog(percent));
    EXPECT_EQ(percent, 250);
    EXPECT_EQ(Options().FntScale, 250);
    // Only the refused 1001 brought up a message; 100 and 250 passed without one.
    EXPECT_EQ(driver.MessageDialogs().size(), 1u);
}

TEST_F(SmallDialogsTest, PasteSpecialListsTheOfferedFormatsInTableOrderAndFollowsTheClipboard) {
    const UINT html = Registered("HTML Format"), rtf = Registered("Rich Text Format");
    // HTML is offered first but is expected last in the list, so the order of offering does not
    // matter. The text has an explicit length because it contains null bytes: four bytes make a
    // UTF-16 x and its terminator.
    Offer({{html, "Version:0.9\r\n<b>x</b>"}, {CF_UNICODETEXT, std::string("x\0\0\0", 4)}, {rtf, "{\\rtf1 x}"}});
    Options().PasteSpecFmt = static_cast<std::int32_t>(html);
    CountingViewer viewer(nullptr);
    // The viewer joins before the dialog opens. The dialog then stands ahead of it in the chain,
    // and the viewer hears of changes only if the dialog passes them on.
    viewer.Join();
    DialogDriver driver;
    driver.OnModal("TPasteSpecialForm", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TPasteSpecialForm*>(f.Form());
        const std::vector<std::u16string> rows = Rows(*form.LstBx);
        // At least three and not exactly three, since the system can derive further text formats
        // from the one offered.
        ASSERT_GE(rows.size(), 3u);
        // Text formats derived from one another may both show; the order is the table's.
        EXPECT_EQ(rows[rows.size() - 2], u"Rich Text Format");
        EXPECT_EQ(rows.back(), u"HTML");
        EXPECT_EQ(form.LstBx->GetItemIndex(), static_cast<int>(rows.size()) - 1) << "the remembered HTML";
        EXPECT_TRUE(form.ButtonRow->Button(dbOk)->Enabled);
        // Another copy while the dialog is open: the list follows and the other viewer still sees it.
        const int before = viewer.changes;
        Offer({{CF_DIB, std::string(40, '\0')}});
        EXPECT_EQ(Rows(*form.LstBx), std::vector<std::u16string>{u"Bitmap"});
        // Compared with an earlier count, because one change may be reported more than once.
        EXPECT_GT(viewer.changes, before);
        // An empty clipboard: nothing listed, OK disabled.
        Offer({});
        EXPECT_TRUE(Rows(*form.LstBx).empty());
        EXPECT_FALSE(form.ButtonRow->Button(dbOk)->Enabled);
        Offer({{rtf, "{\\rtf1 y}"}});
        f.PressOk();
    });
    std::uint32_t format = 0;
    EXPECT_TRUE(dialogs::ShowPasteSpecialDialog(format));
    EXPECT_EQ(format, rtf);
    // The format picked now replaces the HTML remembered at the start.
    EXPECT_EQ(Options().PasteSpecFmt, static_cast<std::int32_t>(rtf));
    // The dialog left the chain: the viewer is still reached.
    const int before = viewer.changes;
    Offer({{CF_UNICODETEXT, std::string("z\0\0\0", 4)}});
    EXPECT_GT(viewer.changes, before);
    // Leaves the chain before the viewer is destroyed at the end of the test.
    viewer.Leave();
}

TEST_F(SmallDialogsTest, TheDocumentChooserLeavesOneOutAndSelectsTheActiveDocument) {
    model::TDoc& first = OpenCorpusDocument();
    model::TDoc second(false), third(false);
    second.fileName = u"/tmp/Second.rtf";
    // The very long name would stretch the dialog; the width check below limits it to four fifths
    // of the screen plus 20 pixels, 1556 on a screen 1920 wide.
    third.fileName = u"/tmp/" + std::u16string(200, u'L') + u".rtf";
    DialogDriver driver;
    driver.OnModal("Activate Window", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TDocListForm*>(f.Form());
        EXPECT_EQ(form.LstBx->Items.Count(), 2);
        EXPECT_EQ(form.SelectedDocument(), &first) << "the active document's row";
        EXPECT_LE(form.ClientWidth(), GetSystemMetrics(SM_CXSCREEN) * 4 / 5 + 20);
        // With the second document left out, row 0 is the first and row 1 the third.
        f.Choose("LstBx", 1);
        f.PressOk();
    });
    EXPECT_EQ(dialogs::ChooseDocument(u"Activate Window", {&first, &second, &third}, &second, 35000), &third);
    driver.OnModal("View Side by Side With ...", [&](FormDriver& f) { f.PressCancel(); });
    // Cancelling returns null, even though a document was there to be chosen.
    EXPECT_EQ(dialogs::ChooseDocument(u"View Side by Side With ...", {&first, &second}, &first, 0), nullptr);
}

TEST_F(SmallDialogsTest, TheStyleChooserRefusesAPartialNameAndAcceptsNone) {
    model::TDoc& doc = OpenCorpusDocument();
    for (const char16_t* name : {u"Quote", u"Body Text"}) {
        auto style = std::make_unique<model::TStyle>(doc.styleList);
        style->displayName = name;
        style->format[model::CharSlot::Bold] = 1;
        // The base is the last style already in the list, so this must be read before Add. On the
        // second pass that is Quote.
        style->basedOn = doc.styleList->Count() - 1;  // Body Text on Quote: described as "Quote + ..."
        doc.styleList->Add(std::move(style));
    }
    const std::u16string normal = u"Body Text";
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TStyleNameForm", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TStyleNameForm*>(f.Form());
        EXPECT_EQ(form.LstBx->GetItemIndex(), -1);
        // Types just "Bo", the start of a name that exists.
        f.SetText("Edt", normal.substr(0, 2));
        EXPECT_EQ(form.LstBx->GetItemIndex(), -1) << "a partial name selects nothing";
        EXPECT_TRUE(f.ReadText("Memo").empty());
        f.PressOk();
        EXPECT_TRUE(form.Visible) << "refused";
        f.SetText("Edt", normal);
        EXPECT_GE(form.LstBx->GetItemIndex(), 0);
        // Body Text is based on Quote, so its description opens with those five letters.
        EXPECT_EQ(f.ReadText("Memo").substr(0, 5), u"Quote") << "the style described";
        f.PressOk();
    });
    std::u16string name;
    EXPECT_TRUE(dialogs::ShowStyleNameDialog(name));
    EXPECT_EQ(name, normal);
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("is not present in the active document"), std::string::npos);
    driver.OnModal("TStyleNameForm", [&](FormDriver& f) {
        // Unlike "Bo", an empty name is accepted: the dialog returns true and the name left from
        // the first run is cleared.
        f.SetText("Edt", u"");
        f.PressOk();
    });
    EXPECT_TRUE(dialogs::ShowStyleNameDialog(name));
    EXPECT_TRUE(name.empty());
}

}  // namespace
