// The list pages' builders on a recording view: refills only on change, the caret rules, the
// top row that shows the selected row, the placeholder and where the focus goes; the index
// entries' display texts.
#include "panels/ListPages.h"

#include <gtest/gtest.h>

#include <memory>

#include "../files/RtfTestSupport.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "framework/Utf8.h"
#include "model/Document.h"

namespace {

class RecordingView : public panels::ListPageView {
public:
    int RowCount() const override { return static_cast<int>(rows.size()); }
    const void* RowObject(int row) const override { return rows[static_cast<std::size_t>(row)].object; }
    std::u16string RowText(int row) const override { return rows[static_cast<std::size_t>(row)].text; }
    void Fill(const std::vector<panels::PageRow>& r, bool keepStates) override {
        rows = r;
        ++fills;
        kept = keepStates;
    }
    int Selected() const override { return selected; }
    void Select(int row) override { selected = row; }
    int TopRow() const override { return top; }
    void SetTopRow(int row) override { top = row; }
    int VisibleRows() const override { return visible; }
    void ShowPlaceholder(const std::u16string& text) override {
        rows = {{nullptr, text}};
        selected = -1;
    }
    bool Enabled() const override { return enabled; }
    void SetEnabled(bool value) override { enabled = value; }
    void SetReady(bool value) override { ready = value; }
    bool DeletedByKey() const override { return byKey; }
    void ClearDeletedByKey() override { byKey = false; }

    std::vector<panels::PageRow> rows;
    int selected = -1, top = 0, visible = 2, fills = 0;
    bool enabled = false, ready = false, byKey = false, kept = false;
};

std::unique_ptr<model::TDoc> Read(const std::string& body) {
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + body + "}";
    auto doc = std::make_unique<model::TDoc>(false);
    files::OpenContext open(*doc, rtf.data(), rtf.size());
    EXPECT_TRUE(files::ReadRtf(open));
    return doc;
}

std::string Mark(const std::string& name) {
    return "{\\*\\bkmkstart " + name + "}" + name + "{\\*\\bkmkend " + name + "} ";
}

TEST(ListPages, FiveBookmarksByNameSelectTheCaretsOneAndScrollOnlyAsFarAsNeeded) {
    rtf_testing::FixedFonts fonts;
    // In location order b, c, e, a, d; the caret after the third.
    auto doc = Read("\\pard " + Mark("b") + Mark("c") + Mark("e") + "gap " + Mark("a") + Mark("d") + "\\par");
    doc->cursor.paragraph = 0;
    doc->cursor.offset = 7;  // after "b c e " and inside "gap"
    int caretRow = -1;
    std::vector<panels::PageRow> rows = panels::BookmarkRows(*doc, true, caretRow);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(WideToUtf8(rows[0].text), "a");
    EXPECT_EQ(caretRow, 4);  // "e" by name
    RecordingView view;
    const void* remembered = nullptr;
    int top = 0;
    panels::ListPageFocus focus;
    EXPECT_TRUE(panels::BuildListPage(view, rows, caretRow, u"<No bookmark in document>", remembered, top, focus));
    EXPECT_EQ(view.selected, 4);
    EXPECT_EQ(view.top, 3);  // two rows show: scrolled just far enough
    EXPECT_EQ(remembered, rows[4].object);
    EXPECT_TRUE(view.ready && view.enabled);
    // A second refresh without a change refills nothing.
    EXPECT_FALSE(panels::BuildListPage(view, rows, caretRow, u"<No bookmark in document>", remembered, top, focus));
    EXPECT_EQ(view.fills, 1);
    // Scrolled away: refilled keeping the rows' states, the selection brought back into view.
    view.top = 0;
    EXPECT_TRUE(panels::BuildListPage(view, rows, 0, u"<No bookmark in document>", remembered, top, focus));
    EXPECT_TRUE(view.kept);
    EXPECT_EQ(view.selected, 4);
    // Without a remembered caret bookmark before the caret, the first bookmark in location order.
    doc->cursor.offset = 0;
    panels::BookmarkRows(*doc, false, caretRow);
    EXPECT_EQ(caretRow, 0);
}

TEST(ListPages, AnEmptiedPageShowsItsPlaceholderAndMovesTheFocus) {
    struct Case {
        bool byKey;
        const char* expected;
    } cases[] = {{true, "board"}, {false, "document"}};
    for (const Case& c : cases) {
        RecordingView view;
        view.rows = {{&view, u"x"}};
        view.enabled = true;
        view.byKey = c.byKey;
        std::string went;
        panels::ListPageFocus focus{[&] { went = "board"; }, [&] { went = "document"; }};
        const void* remembered = &view;
        int top = 0;
        panels::BuildListPage(view, {}, 0, u"<No bookmark in document>", remembered, top, focus);
        EXPECT_EQ(went, c.expected);
        ASSERT_EQ(view.rows.size(), 1u);
        EXPECT_EQ(WideToUtf8(view.rows[0].text), "<No bookmark in document>");
        EXPECT_FALSE(view.enabled);
        EXPECT_FALSE(view.byKey);
        // Already empty: nothing moves again.
        went.clear();
        panels::BuildListPage(view, {}, 0, u"<No bookmark in document>", remembered, top, focus);
        EXPECT_EQ(went, "");
    }
}

TEST(ListPages, IndexEntryTextsAndTheCaretRule) {
    struct TextCase {
        const char* instruction;
        const char* text;
    } texts[] = {
        {"XE \"Entry\" \\f \"X\" \\t \"Y\" \\b", "Entry\r(id: X, cross-reference: \"Y\", bold)"},
        {"XE \"Entry\" \\r \"mark\" \\i", "Entry\r(page range - bookmark \"mark\", italic)"},
        {"XE \"Entry\" \\b \\i", "Entry\r(bold & italic)"},
        {"XE \"Plain\"", "Plain"},
    };
    for (const TextCase& c : texts)
        EXPECT_EQ(WideToUtf8(panels::IndexEntryText(Utf8ToWide(c.instruction))), c.text) << c.instruction;

    auto at = [](int paragraph) {
        model::DocPosition p{};
        p.paragraph = paragraph;
        return p;
    };
    const std::vector<model::DocPosition> starts = {at(5), at(2), at(9), at(9)};
    EXPECT_EQ(panels::IndexCaretRow(starts, at(3)), 1);  // the latest start at or before the caret
    EXPECT_EQ(panels::IndexCaretRow(starts, at(6)), 0);
    EXPECT_EQ(panels::IndexCaretRow(starts, at(1)), 1);  // none before: the earliest after
    EXPECT_EQ(panels::IndexCaretRow({at(9), at(9)}, at(1)), 0);  // equal starts: the earlier row
    EXPECT_EQ(panels::IndexCaretRow({at(9), at(9)}, at(10)), 0);  // on either side of the caret
    EXPECT_EQ(panels::IndexCaretRow({}, at(1)), 0);
}

}  // namespace
