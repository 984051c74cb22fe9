// A column block on the clipboard (text marked "Column Block", as an editor with block selection
// copies it) pasted in the running program, laid out: each line of the block goes into the next
// displayed line at the caret's horizontal position, not at the caret's character offset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ProgramWorld.h"
#include "commands/Command.h"
#include "platform/Clipboard.h"
#include "layout/Lines.h"
#include "model/Paragraph.h"

namespace {

class ColumnBlockPaste : public app_tests::ProgramWorld {};

void PutColumnBlockOnTheClipboard(const std::u16string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(data), text.c_str(), bytes);
    GlobalUnlock(data);
    SetClipboardData(CF_UNICODETEXT, data);
    HGLOBAL mark = GlobalAlloc(GMEM_MOVEABLE, 1);
    SetClipboardData(RegisterClipboardFormatA("Column Block"), mark);
    CloseClipboard();
}

std::string TextOf(model::TDoc& document, int paragraph) {
    std::string text = WideToUtf8(document.Paragraph(paragraph)->WideText());
    return text.substr(0, text.empty() ? 0 : text.size() - 1);
}

// The x of the character nearest x in a laid-out line, and its index.
int NearestIndex(const layout::TLine& line, std::int32_t x) {
    int best = 0;
    for (int i = 1; i < line.CharCount; ++i)
        if (std::abs(line.X(i) - x) < std::abs(line.X(best) - x))
            best = i;
    return best;
}

TEST_F(ColumnBlockPaste, EachLineGoesAtTheCaretsPlaceInTheNextDisplayedLine) {
    Run([&](model::TDoc& document) {
        // A paragraph that wraps, one of wide letters and a short one.
        std::string wrapped;
        for (int i = 0; i < 60; ++i)
            wrapped += "abcd ";
        app_tests::Type(document, (wrapped + "\rWWWWWWWWWWWWWWWWWWWW\riiiiiiiiiiiiiiiiiiii\ri").c_str());
        document.CompletePagination();
        Settle();
        const model::TPar& first = *document.Paragraph(0);
        ASSERT_GE(first.LineCount(), 2) << "the first paragraph must wrap";
        const layout::TLine& secondLine = *layout::LineAt(first, 1);
        const int secondLineStart = secondLine.CharOffset;
        const std::int32_t wideX = layout::LineAt(*document.Paragraph(1), 0)->X(6);
        const int thinExpected = NearestIndex(*layout::LineAt(*document.Paragraph(2), 0), wideX);
        ASSERT_GT(thinExpected, 6) << "thin letters stand closer than wide ones";

        // Into the wrapped paragraph: the second block line goes into its own second line.
        document.SetCursor(0, 7, 0, 0);
        PutColumnBlockOnTheClipboard(u"1\r\n2");
        commands::CommandManager().ExecuteCommand(3360);
        Settle();
        EXPECT_EQ(TextOf(document, 0).substr(0, 8), "abcd ab1");
        EXPECT_EQ(TextOf(document, 1), "WWWWWWWWWWWWWWWWWWWW") << "the block stayed in the wrapped paragraph";
        const std::string after = TextOf(document, 0);
        const std::size_t two = after.find('2');
        ASSERT_NE(two, std::string::npos);
        EXPECT_GE(static_cast<int>(two), secondLineStart + 1);
        document.Undo(true);
        Settle();
        EXPECT_EQ(TextOf(document, 0), wrapped);

        // From wide letters to thin ones, and a short paragraph takes the line at its end.
        document.SetCursor(1, 6, 0, 0);
        PutColumnBlockOnTheClipboard(u"1\r\n2\r\n3");
        commands::CommandManager().ExecuteCommand(3360);
        Settle();
        EXPECT_EQ(TextOf(document, 1), "WWWWWW1WWWWWWWWWWWWWW");
        std::string thin(20, 'i');
        thin.insert(static_cast<std::size_t>(thinExpected), "2");
        EXPECT_EQ(TextOf(document, 2), thin);
        EXPECT_EQ(TextOf(document, 3), "i3");
        document.Undo(true);
        Settle();
        EXPECT_EQ(TextOf(document, 2), std::string(20, 'i'));
        document.Redo();
        Settle();
        EXPECT_EQ(TextOf(document, 2), thin);
    });
}

}  // namespace
