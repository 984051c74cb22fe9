// The formatted message viewer: marks, wrapping with look-ahead and punctuation that stays on a
// full line, relayout on resize, and the message dialog's explanation painted with its button
// names in bold.

#include "../AppFixture.h"

#include <string>
#include <vector>

#include "framework/controls/RichViewer.h"
#include "framework/SystemInterface.h"
#include "framework/Utf8.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "platform/gdi/RecordingDc.h"

namespace app_tests {
namespace {

// Lays out marked-up texts in one viewer and compares the resulting lines and runs with expected
// ones. The rooms for wrapping are measured, not written as pixel counts: Width measures a sample
// text in the message font, Room turns that width into bounds with the padding added on both
// sides, and Shown joins the runs of each line back into plain text. A layout follows both a new
// text and a new size, so a test may set either one last. The final test also paints into a
// recording context and reads the drawing calls back as text.
class RichViewerTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        viewer = new TRichViewer(main);
        viewer->SetParent(main);
        viewer->SetBounds(0, 0, 300, 100);
    }
    // The width of a text in the message font (plain or bold).
    int Width(const std::u16string& text, bool bold = false) {
        // The measuring font is the system's message font with only the weight replaced, so the
        // expected wrapping points follow whatever font the platform reports.
        NONCLIENTMETRICSW metrics{};
        EXPECT_TRUE(GetNonClientMetrics(metrics));
        LOGFONTW log = metrics.lfMessageFont;
        log.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        HFONT font = CreateFontIndirectW(&log);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        // The font is taken out of the context before the deletions, because GDI does not delete a
        // font that is still selected.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(font);
        return size.cx;
    }
    // The shown text of every line.
    std::vector<std::u16string> Shown() {
        std::vector<std::u16string> lines;
        for (int i = 0; i < viewer->LineCount(); ++i) {
            std::u16string text;
            for (const TMessageRun& run : viewer->Runs(i))
                text += run.Text;
            lines.push_back(text);
        }
        return lines;
    }
    // Makes the room for text exactly the width given.
    void Room(int width) { viewer->SetBounds(0, 0, width + 2 * viewer->Padding, 100); }

    TRichViewer* viewer = nullptr;
};

// The text is read left to right: ^b and ^d switch bold on and back to plain, ^i and ^R add up to
// italic red, and ^A with the second ^i undo them before the space. ^x vanishes whole, and ^u
// takes the first letter of "under", which leaves "nder" underlined.
TEST_F(RichViewerTest, MarksChangeTheStyleAndAreNeverShown) {
    viewer->SetText(u"^bword^d rest ^i^Rred^A^i ^x^under");
    ASSERT_EQ(viewer->LineCount(), 1);
    std::vector<TMessageRun> runs = viewer->Runs(0);
    // An assertion, not an expectation, since the lines below index up to runs[4].
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].Text, u"word");
    EXPECT_TRUE(runs[0].Style.Bold);
    EXPECT_EQ(runs[1].Text, u" rest ");
    EXPECT_EQ(runs[1].Style, TMessageStyle{});
    EXPECT_EQ(runs[2].Text, u"red");
    EXPECT_TRUE(runs[2].Style.Italic);
    EXPECT_EQ(runs[2].Style.ColorCode, 5);
    EXPECT_EQ(runs[3].Text, u" ");
    EXPECT_EQ(runs[4].Text, u"nder") << "an unknown mark is skipped with its character";
    EXPECT_TRUE(runs[4].Style.Underline);
}

TEST_F(RichViewerTest, LineEndsAndWrapping) {
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string room;  // the text whose width is the room (plus one pixel)
        std::vector<std::u16string> lines;
    } cases[] = {
        {"two line ends leave an empty line", u"a^p^pb", u"abcdefgh", {u"a", u"", u"b"}},
        {"narrower than the room", u"one two three", u"one two three four", {u"one two three"}},
        {"a full stop stays on a full line", u"aaa bbb . ccc", u"aaa bbb ", {u"aaa bbb . ", u"ccc"}},
        {"a word wraps whole", u"aaa bbb ccc", u"aaa bbb cc", {u"aaa bbb ", u"ccc"}},
        {"a long word stands alone", u"a verylongword b", u"verylong", {u"a ", u"verylongword ", u"b"}},
        {"a word followed by marks looks ahead", u"aaa bbb^b.^b", u"aaa bbb", {u"aaa ", u"bbb."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra pixel keeps a text exactly as wide as the room from hanging on a rounding
        // edge. In the last case "aaa bbb" alone would fit, but the full stop behind the mark
        // belongs to the word, so "bbb." moves down as one.
        Room(Width(c.room) + 1);
        viewer->SetText(c.text);
        EXPECT_EQ(Shown(), c.lines);
    }
}

TEST_F(RichViewerTest, AResizeWrapsTheTextAgain) {
    main->Show();
    viewer->EnsureWindow();
    Room(Width(u"one two three four") + 1);
    viewer->SetText(u"one two three four");
    EXPECT_EQ(viewer->LineCount(), 1);
    // No text is set after this resize, so the new lines can only come from the viewer wrapping
    // again by itself.
    Room(Width(u"one two ") + 1);
    EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"one two ", u"three ", u"four"}));
    // Three lines plus the padding above and below them.
    EXPECT_EQ(viewer->NeededHeight(), 2 * viewer->Padding + 3 * viewer->LineHeight);
}

TEST_F(RichViewerTest, TheExplanationOfAYesNoDialogNamesBothButtonsInBold) {
    // The text the message dialog gives its viewer for the buttons Yes and No.
    std::string names = "^bYes^d or ^bNo^d";
    std::string text =
        "By checking the \"Do not ask again\" box in this dialog, you have instructed Quillora not to ask this "
        "question again in the future. Even so, Quillora still needs to know what course of action to take. "
        "Please click on the relevant button above (" + names + ") and Quillora will record your choice of "
        "action. Subsequently, the current dialog will not be shown any more, and in the future Quillora will "
        "automatically behave according to these recorded instructions. Please be careful. Your choice of answer "
        "will become the default answer. This question will not be asked any more.^p^p^b^RCaution!^d ^BIf you "
        "have changed your mind and want Quillora to ask this question whenever necessary^A, it is absolutely "
        "imperative that you clear the \"Do not ask again\" check box before pressing " + names +
        " in this dialog.^p^pIn the future you might want to reactivate this prompt.";
    // The width comes before the text and the height after it, because the needed height is known
    // only once the text has been wrapped at 400.
    viewer->SetBounds(0, 0, 400, 100);
    viewer->SetText(Utf8ToWide(text));
    viewer->SetBounds(0, 0, 400, viewer->NeededHeight());

    // This context draws nothing visible but logs each call as a line of text, which the loop
    // below filters for bold text output.
    HDC dc = platform::gdi::CreateRecordingDC(400, viewer->NeededHeight());
    RECT all{0, 0, 400, viewer->NeededHeight()};
    viewer->PaintLines(dc, all);
    std::vector<std::string> bold;
    for (const std::string& line : platform::gdi::RecordedLines(dc))
        if (line.rfind("ExtTextOut", 0) == 0 && line.find("/b ") != std::string::npos) {
            auto open = line.find('\'');
            // Cuts out what stands between the first two quotes: with quotes at 20 and 24 the
            // length is 24 - 20 - 1 = 3, as for "Yes". A bold text with an apostrophe in it would
            // be cut short here.
            bold.push_back(line.substr(open + 1, line.find('\'', open + 1) - open - 1));
        }
    DeleteDC(dc);
    // Both button names appear twice because the text inserts them twice. The sentence after ^B is
    // missing from the list, which shows that ^B is not taken for ^b.
    EXPECT_EQ(bold, (std::vector<std::string>{"Yes", "No", "Caution!", "Yes", "No"}));
    EXPECT_GT(viewer->LineCount(), 5);
}

}  // namespace
}  // namespace app_tests
