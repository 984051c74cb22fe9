// The Go To window on laid-out documents: the number rules (absolute, steps clamped, next), the
// counted paragraphs, the page row following the view, the range message, and moves by page,
// table and bookmark.
#include "dialogs/GoToFrm.h"

#include <gtest/gtest.h>

#include "../docwindow/DocWindowFixture.h"
#include "commands/BrowseCommands.h"
#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "editing/Bookmarks.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "model/CaretBitmap.h"

namespace {

using dialogs::GoToKind::Bookmark;
using dialogs::GoToKind::Page;
using dialogs::GoToKind::Paragraph;
using dialogs::GoToKind::Table;

// The bookmark sort order is the only setting the window reads.
class SortShell : public commands::ShellPort {
public:
    bool Installed() const override { return true; }
    std::int32_t Option(commands::CommandOption option) const override {
        return option == commands::CommandOption::BookmarksByName ? byName : commands::ShellPort::Option(option);
    }
    bool SetOption(commands::CommandOption option, std::int32_t value) override {
        if (option != commands::CommandOption::BookmarksByName)
            return false;
        byName = value;
        return true;
    }
    std::int32_t byName = 1;
};

class GoToTest : public docwindow_test::DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        commands::InstallShellPort(&shell);
        commands::CreateCommandManager();
        editing::InstallBookmarks();
    }
    void TearDown() override {
        dialogs::FreeGoToWindow();
        docwindow::SetActiveDocument(nullptr);
        commands::DestroyCommandManager();
        commands::InstallShellPort(nullptr);
        DocWindowTest::TearDown();
    }
    model::TDoc& OpenRtf(const std::string& body) {
        const std::string bytes = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + body + "}";
        auto doc = std::make_unique<model::TDoc>(false);
        {
            files::OpenContext open(*doc, bytes.data(), bytes.size());
            EXPECT_TRUE(files::ReadRtf(open));
            files::RunPostLoadFixUps(open);
        }
        model::TDoc& result = *doc;
        docs.push_back(std::move(doc));
        Relayout(result);
        docwindow::SetActiveDocument(&result);
        return result;
    }
    // A document of n pages, one paragraph on each.
    model::TDoc& Pages(int n) {
        std::string body;
        for (int i = 1; i <= n; ++i)
            body += "\\pard page " + std::to_string(i) + (i < n ? "\\par\\page" : "\\par");
        return OpenRtf(body);
    }
    static int PageOf(model::TDoc& doc) {
        model::DocPosition at = doc.cursor;
        doc.EnsurePositionLaidOut(at, false);
        return at.page;
    }
    dialogs::TGoToForm& Window(int kind) {
        dialogs::ShowGoToTarget(kind);
        dialogs::TGoToForm* window = dialogs::GoToWindow();
        EXPECT_NE(window, nullptr);
        return *window;
    }
    void Go(dialogs::TGoToForm& window, const std::u16string& text) {
        window.NumUpDnEdt->SetTextW(text);
        window.GoToBtnClick();
    }
    // A number out of range moves nothing (the caret is on page 1) and the message names the count.
    void ExpectRangeMessage(dialogs::TGoToForm& window, model::TDoc& doc, const std::u16string& text,
                            const std::string& count) {
        testing_support::DialogDriver driver;
        driver.AnswerMessageDialogs({IDOK});
        Go(window, text);
        EXPECT_EQ(PageOf(doc), 0);
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_NE(driver.MessageDialogs()[0].Text.find(count), std::string::npos) << driver.MessageDialogs()[0].Text;
    }
    SortShell shell;
};

TEST(GoToNumbers, TypedNumbersAndStepsFindTheirTarget) {
    struct Case {
        const char16_t* text;
        int current, maximum;
        bool valid;
        int target;
    } cases[] = {
        {u"+3", 3, 12, true, 6},    // page 4 → page 7
        {u"-10", 3, 12, true, 0},   // clamped to the first
        {u"+3", 3, 5, true, 4},     // clamped to the last
        {u"7", 3, 12, true, 6},     // absolute
        {u"", 3, 12, true, 4},      // next
        {u"", 11, 12, false, 12},   // no next after the last
        {u"13", 3, 12, false, 0},   // out of range
        {u"+13", 3, 12, false, 0},  // a step larger than the count
        {u"0", 3, 12, false, 0},
        {u"x", 3, 12, false, 0},
        {u"", -1, 3, true, 0},      // before the first item, next is the first
    };
    for (const Case& c : cases) {
        int target = -99;
        const bool valid = dialogs::GoToTarget(c.text, c.current, c.maximum, target);
        EXPECT_EQ(valid, c.valid) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        if (c.valid)
            EXPECT_EQ(target, c.target);
    }
}

TEST_F(GoToTest, StepsMoveByPagesAndAnOutOfRangeNumberMovesNothing) {
    model::TDoc& doc = Pages(12);
    ASSERT_EQ(doc.pages.Count(), 12);
    for (int p = 0; p < doc.ParagraphCount() && PageOf(doc) != 3; ++p)
        doc.SetCursor(p, 0, 0, 0);
    ASSERT_EQ(PageOf(doc), 3);
    dialogs::ShowGoToDialog();
    ASSERT_NE(dialogs::GoToWindow(), nullptr);
    EXPECT_EQ(dialogs::GoToWindow()->NumUpDnEdt->GetTextW(), u"") << "a new window goes to the next item";
    EXPECT_EQ(dialogs::GoToWindow()->GoToBtn->GetTextW(), u"&Next");
    dialogs::TGoToForm& window = Window(Page);
    EXPECT_EQ(window.Current, 3);
    EXPECT_EQ(window.Maximum, 12);
    Go(window, u"+3");
    EXPECT_EQ(PageOf(doc), 6);
    EXPECT_EQ(window.NumUpDnEdt->GetTextW(), u"+3") << "the sign stays for the next step";
    Go(window, u"-10");
    EXPECT_EQ(PageOf(doc), 0);
    ExpectRangeMessage(window, doc, u"13", "12");
    // An empty field reads Next; on the last page it is disabled.
    window.NumUpDnEdt->SetTextW(u"");
    EXPECT_EQ(window.GoToBtn->GetTextW(), u"&Next");
    EXPECT_TRUE(window.GoToBtn->Enabled);
    window.GoToBtnClick();
    EXPECT_EQ(PageOf(doc), 1);
    Go(window, u"12");
    window.NumUpDnEdt->SetTextW(u"");
    EXPECT_EQ(PageOf(doc), 11);
    EXPECT_FALSE(window.GoToBtn->Enabled);
    EXPECT_TRUE(window.PrevBtn->Enabled);
    window.PrevBtnClick();
    EXPECT_EQ(PageOf(doc), 10);
}

// The window stays over the document near the main window's bottom: the line gone to is
// scrolled clear of it, forwards and back, and up to the last page.
TEST_F(GoToTest, TheLineGoneToStandsClearOfTheWindow) {
    model::TDoc& doc = Pages(12);
    docwindow::TDocForm* form = Form(doc);
    ASSERT_NE(form, nullptr);
    dialogs::TGoToForm& window = Window(Page);
    ASSERT_TRUE(window.HasWindow());
    RECT view{};
    GetWindowRect(form->Handle(), &view);
    RECT own{};
    GetWindowRect(window.Handle(), &own);
    ASSERT_GT(own.top, (view.top + view.bottom) / 2) << "the window opens over the lower half of the document";
    for (const char16_t* page : {u"3", u"4", u"9", u"2", u"12"}) {
        Go(window, page);
        GetWindowRect(window.Handle(), &own);
        const RECT caret = doc.GetCaretRect();
        POINT top = form->DocToClient(POINT{caret.left, caret.top});
        POINT bottom = form->DocToClient(POINT{caret.left, caret.bottom});
        ClientToScreen(form->Handle(), &top);
        ClientToScreen(form->Handle(), &bottom);
        EXPECT_TRUE(bottom.y <= own.top || top.y >= own.bottom)
            << "page " << std::string(page, page + std::char_traits<char16_t>::length(page)) << ": line " << top.y << "-" << bottom.y << ", window " << own.top << "-" << own.bottom;
        EXPECT_GE(top.y, view.top);
        EXPECT_LE(bottom.y, view.bottom);
    }
}

// Just after a long document opens only its first pages are counted: the page row shows those
// at once, a number beyond them still goes there, and the range message names the real count.
TEST_F(GoToTest, ThePageRowStartsFromThePagesCountedSoFar) {
    model::TDoc& doc = Pages(12);
    doc.ResetPageLayout();
    doc.Paginate(0, 2);
    doc.ArrangePages();
    ASSERT_EQ(doc.pages.Count(), 3);
    ASSERT_FALSE(doc.PaginatedToEnd());
    dialogs::TGoToForm& window = Window(Page);
    EXPECT_EQ(doc.pages.Count(), 3) << "showing the window counts no more pages";
    EXPECT_EQ(window.Maximum, 3);
    EXPECT_EQ(window.Current, 0);
    Go(window, u"3");
    window.NumUpDnEdt->SetTextW(u"");
    EXPECT_EQ(PageOf(doc), 2);
    EXPECT_TRUE(window.GoToBtn->Enabled) << "Next goes on past the last page counted";
    window.GoToBtnClick();
    EXPECT_EQ(PageOf(doc), 3);
    Go(window, u"10");
    EXPECT_EQ(PageOf(doc), 9);
    EXPECT_FALSE(doc.PaginatedToEnd()) << "only the pages up to the target are counted";
    Go(window, u"+5");
    EXPECT_EQ(PageOf(doc), 11) << "a step is clamped to the real last page";
    EXPECT_EQ(window.Maximum, 12);
    Go(window, u"1");
    ExpectRangeMessage(window, doc, u"13", "12");
}

// While the Go To window has the keyboard the document shows its caret in the caret's look. A
// paint of part of the view in between keeps it, and hiding it or moving on leaves the view as
// it was, with no stray caret behind.
TEST_F(GoToTest, TheInactiveCaretOutlivesRepaintsAndLeavesNothingBehind) {
    model::TDoc& doc = OpenRtf("\\pard first line of text\\par\\pard second line of text\\par");
    HWND view = Form(doc)->Handle();
    doc.SetCursor(0, 5, 0, 0);
    // The caret's shape as the document's window built it while it had the keyboard.
    model::CaretFontMetrics font;
    font.lineExtent = 16;
    model::BuildCaretBitmapFor(model::TextCursorOptions{}, model::CharFormat{}, font, doc.caret.metrics,
                               model::CaretFlag::Draw);
    doc.ComputeCaretPosition();
    // The top left pixel of the caret's box, on the window (a paint may rebuild the caret's
    // shape from the test's fonts, one pixel high).
    auto place = [&] {
        const RECT area = Form(doc)->TextArea;
        return POINT{area.left + doc.caret.position.x - doc.scroll.x, area.top + doc.caret.position.y - doc.scroll.y};
    };
    auto pixel = [&](POINT at) {
        gui.RunUntilIdle();
        HDC dc = GetDC(view);
        const COLORREF colour = GetPixel(dc, at.x, at.y);
        ReleaseDC(view, dc);
        return colour;
    };
    const POINT first = place();
    const COLORREF plain = pixel(first);

    dialogs::ShowInactiveCaret(doc);
    ASSERT_NE(pixel(first), plain) << "the caret shows";
    // The line under the caret painted again, twice.
    for (int paint = 0; paint < 2; ++paint) {
        const RECT line{0, first.y - 4, Form(doc)->TextArea.right, first.y + 4};
        InvalidateRect(view, &line, FALSE);
        UpdateWindow(view);
        EXPECT_NE(pixel(first), plain) << "a repaint keeps the caret, paint " << paint;
    }
    dialogs::ShowInactiveCaret(doc);
    EXPECT_NE(pixel(first), plain) << "showing it again changes nothing";
    dialogs::HideInactiveCaret(doc);
    EXPECT_EQ(pixel(first), plain) << "no caret is left behind";
    dialogs::HideInactiveCaret(doc);
    EXPECT_EQ(pixel(first), plain) << "hiding a hidden caret inverts nothing";

    // Moving on with the caret shown: it stands at the new place only.
    dialogs::ShowInactiveCaret(doc);
    dialogs::TGoToForm& window = Window(Paragraph);
    Go(window, u"2");
    ASSERT_EQ(doc.cursor.paragraph, 1);
    EXPECT_EQ(pixel(first), plain) << "the old place is clean";
    ASSERT_TRUE(doc.caret.inactiveShown);
    const POINT second = place();
    EXPECT_NE(second.y, first.y);
    const COLORREF shown = pixel(second);
    dialogs::FreeGoToWindow();
    EXPECT_NE(pixel(second), shown) << "closing the window takes the caret away";
    EXPECT_FALSE(doc.caret.inactiveShown);
}

TEST_F(GoToTest, EveryPageStartsAtTheFirstTextLaidOutOnIt) {
    // Long paragraphs run over page ends, so most pages start inside a paragraph.
    std::string body;
    for (int i = 0; i < 40; ++i) {
        body += "\\pard ";
        for (int w = 0; w < 120; ++w)
            body += "word" + std::to_string(i) + " ";
        body += "\\par";
    }
    model::TDoc& doc = OpenRtf(body);
    const dialogs::GoToItems items = dialogs::CollectGoToItems(doc, Page);
    const int pages = doc.pages.Count();
    ASSERT_GT(pages, 3);
    ASSERT_EQ(static_cast<int>(items.starts.size()), pages);
    for (int page = 0; page < pages; ++page) {
        model::DocRange range{};
        ASSERT_TRUE(commands::PageTextRange(doc, page, range)) << page;
        EXPECT_EQ(items.starts[page].paragraph, range.start.paragraph) << page;
        EXPECT_EQ(items.starts[page].offset, range.start.offset) << page;
    }
    // Going there puts the caret at the start of the page's first line, not at the end of the
    // line before it, which ends at the same offset.
    dialogs::TGoToForm& window = Window(Page);
    for (const int page : {2, pages}) {
        const std::string number = std::to_string(page);
        Go(window, std::u16string(number.begin(), number.end()));
        EXPECT_EQ(doc.cursor.page, page - 1);
        EXPECT_EQ(window.Current, page - 1);
    }
}

TEST_F(GoToTest, EmptyParagraphsAreNotCountedAndADraftViewDropsThePageRow) {
    model::TDoc& doc = OpenRtf("\\pard one\\par\\pard\\par\\pard three\\par\\pard four\\par");
    dialogs::TGoToForm& window = Window(Paragraph);
    // Three paragraphs with text, and the closing paragraph, which always counts.
    EXPECT_EQ(window.Maximum, 4);
    Go(window, u"2");
    EXPECT_EQ(doc.cursor.paragraph, 2) << "paragraph 2 is the third: the empty one is not counted";
    EXPECT_EQ(window.Current, 1);
    EXPECT_EQ(window.GoToLstBx->Items.GetWide(0), u"Page");
    doc.SetViewMode(1);
    window.UpdateControls();
    EXPECT_EQ(window.GoToLstBx->Items.IndexOfWide(u"Page"), -1);
    EXPECT_EQ(window.SelectedKind(), Paragraph) << "the same kind stays selected";
    doc.SetViewMode(0);
    window.UpdateControls();
    EXPECT_EQ(window.GoToLstBx->Items.GetWide(0), u"Page");
    EXPECT_EQ(window.SelectedKind(), Paragraph);
}

TEST_F(GoToTest, TablesAndBookmarks) {
    model::TDoc& doc = OpenRtf(
        "\\pard before\\par"
        "\\trowd\\cellx2000\\pard\\intbl a\\cell\\row"
        "\\pard between {\\*\\bkmkstart zeta}z{\\*\\bkmkend zeta} {\\*\\bkmkstart alpha}a{\\*\\bkmkend alpha}\\par"
        "\\trowd\\cellx2000\\pard\\intbl b\\cell\\row\\pard after\\par");
    doc.SetCursor(0, 0, 0, 0);
    dialogs::TGoToForm& window = Window(Table);
    EXPECT_EQ(window.Maximum, 2);
    EXPECT_EQ(window.Current, -1);
    EXPECT_FALSE(window.PrevBtn->Enabled) << "before the first table";
    window.GoToBtnClick();
    EXPECT_TRUE(doc.IsInTable(doc.cursor.paragraph));
    EXPECT_EQ(window.Current, 0);
    window.GoToBtnClick();
    EXPECT_EQ(window.Current, 1);
    // Bookmarks by name: alpha first, and Go selects it.
    window.SelectTarget(Bookmark);
    EXPECT_FALSE(window.NumUpDnEdt->Visible);
    ASSERT_EQ(window.NameCmbBx->Items.Count(), 2);
    EXPECT_EQ(window.NameCmbBx->Items.GetWide(0), u"alpha");
    window.GoToBtnClick();
    EXPECT_TRUE(doc.HasSelection());
    EXPECT_EQ(GetFocus(), window.NameCmbBx->Handle()) << "the next bookmark is chosen where this one was";
    // By location: zeta comes first.
    window.SortByLocatRadBtn->SetChecked(true);
    window.SortByLocatRadBtn->OnClick(window.SortByLocatRadBtn);
    EXPECT_EQ(shell.byName, 0);
    EXPECT_EQ(window.NameCmbBx->Items.GetWide(0), u"zeta");
}

}  // namespace
