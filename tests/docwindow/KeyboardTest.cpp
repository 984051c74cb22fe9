// Keys and typing in a document window: caret moves and extension by the keys, page keys, the
// Ctrl taps, typed characters with their sounds and undo grouping, typing at several insertion
// points, and characters entered by their code.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>

#include "DocWindowFixture.h"
#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/fields/Fields.h"
#include "editing/lists/ListFormatting.h"
#include "editing/lists/ListNumbering.h"
#include "editing/FormattedText.h"
#include "editing/TextInsertion.h"
#include "editing/UndoHistory.h"
#include "editing/shapes/ShapeFormatting.h"
#include "model/Shapes.h"
#include "editing/Typing.h"
#include "docwindow/FastNavForm.h"
#include "framework/controls/Panels.h"
#include "framework/controls/Controls.h"
#include "framework/Utf8.h"
#include "model/Fonts.h"
#include "platform/testing/ScopedEnv.h"
#include "model/CompoundFragment.h"
#include "model/DocView.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "layout/BoxLayout.h"
#include "layout/BoxWalk.h"
#include "layout/CaretScrolling.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "layout/ViewArrange.h"
#include "editing/tables/TableSelection.h"
#include "platform/Keyboard.h"

namespace docwindow_test {
namespace {

using docwindow::TDocForm;

constexpr const char* kListDoc = "rtf/pandoc/list_simple.rtf";

// A floating picture 2000 by 1500 twips, centred between the margins, text wrapped square round it.
std::string CentredPicture() {
    return "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2000\\shpbottom1500\\shpwr2{\\sp{\\sn posh}{\\sv 2}}"
           "{\\sp{\\sn posrelh}{\\sv 0}}{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip "
           "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154789c63f8cfc0000003010100c9"
           "fe92ef0000000049454e44ae426082}}}}}";
}

class GroupingHost : public docwindow::WindowEditingHost {
public:
    bool GroupUndo() override { return group; }
    void PlaySound(int) override {}
    bool group = true;
};

class KeyServices : public FakeServices {
public:
    bool SelectWholeWords() override { return wholeWords; }
    bool wholeWords = false;
    bool TypingSoundsOn() override { return true; }
    bool HasEventSound(int event) override { return event != 12199; }
    void ShowMessage(const std::u16string& text) override { shown.push_back(text); }
    void ShowFastNavigation() override { ++fastNavigation; }
    void ValidateFastNavigationSlots() override {
        if (onValidate)
            onValidate();
    }
    std::function<void()> onValidate;
    int ShownPopup() override { return popup; }
    bool PopupList(int& current, int& count, int& rows) override {
        current = item;
        count = 12;
        rows = 5;
        return true;
    }
    void SetPopupItem(int index) override { item = index; }
    void AcceptPopup() override { ++accepted; }
    int popup = 0, item = 0, accepted = 0;
    bool KeysSuspended() override { return suspended; }
    bool suspended = false;
    void CharacterTyped(model::TDoc&, char16_t code, bool, bool, bool last, bool atMark) override {
        typed.push_back({code, last, atMark});
    }
    struct Typed {
        char16_t code;
        bool last, atMark;
        bool operator==(const Typed&) const = default;
    };
    std::vector<Typed> typed;
    bool SoundsOverlap() override { return overlap; }
    void MuteSounds(bool mute) override { mutes.push_back(mute); }
    bool overlap = true;
    std::vector<bool> mutes;
    // Commands with a value may move the caret.
    bool ExecuteCommandWithParam(int command, void* value) override {
        if (onCommand)
            onCommand(command);
        return FakeServices::ExecuteCommandWithParam(command, value);
    }
    std::function<void(int)> onCommand;
    std::vector<std::u16string> shown;
    int fastNavigation = 0;
};

// Every family has every character but the snowman.
class Fonts : public editing::FontChoiceServices {
public:
    std::u16string FamilyOfDocFont(std::int32_t) override { return u"Arial"; }
    std::int32_t DocFontFor(std::u16string_view, std::int32_t) override { return 0; }
    bool FontHasChar(std::u16string_view, char16_t c) override { return c != 0x2603; }
    bool IsInstalled(std::u16string_view) override { return true; }
    std::vector<std::u16string> PreferredFonts() override { return {u"Arial"}; }
    std::vector<std::u16string> InstalledFamilies() override { return {u"Arial"}; }
};

struct SymbolRecord {
    std::int32_t character = 0;
    std::string font;
    int mode = -1;
    int count = 0;
};
SymbolRecord symbols;
std::vector<std::int32_t> recordedCharacters;

void RecordSymbol(model::TDoc& doc, editing::ActionArguments* arguments) {
    auto* symbol = dynamic_cast<editing::InsertSymbolArguments*>(arguments);
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(doc.Switch(138));
    symbols.character = symbol->character;
    symbols.font = symbol->fontName;
    symbols.mode = symbol->fromKeyboard;
    ++symbols.count;
    // Something to undo, so the entry keeps an operation.
    editing::TypeTextArguments typed;
    typed.text = "#";
    editing::TypePlainText(doc, &typed);
}

class KeyboardTest : public DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        docwindow::SetDocWindowServices(&keys);
        editing::SetEditingHost(&host);
        editing::InstallTyping();
        editing::InstallFieldOperations();
        editing::SetFontChoiceServices(&fontChoice);
        symbols = {};
        previousSymbol = editing::SetActionRoutine(editing::EditAction::InsertSymbol, RecordSymbol);
    }
    void TearDown() override {
        editing::SetActionRoutine(editing::EditAction::InsertSymbol, previousSymbol);
        editing::SetFontChoiceServices(nullptr);
        SetModifiers(0);
        DocWindowTest::TearDown();
    }
    static void SetModifiers(int shift) {
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[VK_SHIFT] = (shift & 1) ? 0x80 : 0;
        state[VK_CONTROL] = (shift & 4) ? 0x80 : 0;
        SetKeyboardState(state);
    }
    // A key as the application delivers it: the notification, then the message when unused.
    void Press(TDocForm* form, WORD key, int shift = 0) {
        SetModifiers(shift);
        if (!SendMessageW(form->Handle(), CN_KEYDOWN, key, 0))
            SendMessageW(form->Handle(), WM_KEYDOWN, key, 0);
        SendMessageW(form->Handle(), WM_KEYUP, key, 0);
        SetModifiers(0);
    }
    void TypeText(TDocForm* form, const std::u16string& text) {
        for (char16_t c : text) {
            const WORD key = c >= u'a' && c <= u'z' ? static_cast<WORD>(c - 32) : static_cast<WORD>(c);
            SendMessageW(form->Handle(), CN_KEYDOWN, key, 0);
            SendMessageW(form->Handle(), CN_CHAR, c, 0);
            SendMessageW(form->Handle(), WM_KEYUP, key, 0);
        }
    }
    model::TDoc& OpenFocused(const char* name, int width = 700, int height = 500) {
        return Focused(Open(name), width, height);
    }
    // A document read from RTF text, in a focused window of that size.
    model::TDoc& OpenBytesFocused(const std::string& rtf, const std::string& name, int width, int height) {
        return Focused(OpenBytes(rtf, name), width, height);
    }
    model::TDoc& Focused(model::TDoc& doc, int width, int height) {
        Form(doc)->SetBounds(0, 0, width, height);
        SetFocus(Form(doc)->Handle());
        gui.RunUntilIdle();
        return doc;
    }
    std::u16string Text(model::TDoc& doc, int paragraph) {
        return doc.Paragraph(paragraph)->WideText().substr(0, doc.ParLength(paragraph) - 1);
    }

    // Sampled pixels of the text area (every other one each way) where the window differs from a
    // fresh paint of the whole view.
    int StaleSamples(model::TDoc& doc, TDocForm* form) {
        gui.RunUntilIdle();
        ::HideCaret(form->Handle());
        ShownAndFresh pictures(doc, form->Handle());
        ::ShowCaret(form->Handle());
        int differing = 0;
        const RECT& area = form->TextArea;
        for (int y = area.top; y < area.bottom; y += 2)
            for (int x = area.left; x < area.right; x += 2)
                differing += pictures.Differs(x, y);
        return differing;
    }

    KeyServices keys;
    GroupingHost host;
    Fonts fontChoice;
    editing::ActionRoutine previousSymbol = nullptr;
};

TEST_F(KeyboardTest, ArrowsMoveByCharactersAndShiftRightTakesTheParagraphEndThenGoesOn) {
    model::TDoc& doc = OpenFocused(kListDoc);
    TDocForm* form = Form(doc);
    const int length = doc.ParLength(0);
    doc.SetCursor(0, length - 1, 0, 0);

    Press(form, VK_RIGHT);
    EXPECT_EQ(doc.cursor.paragraph, 1);
    EXPECT_EQ(doc.cursor.offset, 0);
    Press(form, VK_LEFT);
    EXPECT_EQ(doc.cursor.paragraph, 0);
    EXPECT_EQ(doc.cursor.offset, length - 1);

    Press(form, VK_RIGHT, 1);
    ASSERT_TRUE(doc.HasSelection());
    EXPECT_EQ(doc.selection->GetRange(0).start.offset, length - 1);
    EXPECT_EQ(doc.selection->GetRange(0).end.paragraph, 0);
    EXPECT_EQ(doc.selection->GetRange(0).end.offset, length);  // the end code
    Press(form, VK_RIGHT, 1);
    EXPECT_EQ(doc.cursor.paragraph, 1);
    EXPECT_EQ(doc.cursor.offset, 1);
    EXPECT_EQ(doc.selection->GetRange(0).end.paragraph, 1);
    EXPECT_EQ(doc.selection->GetRange(0).end.offset, 1);
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::ShiftExtend));

    // Left without Shift collapses to the selection's start and goes no further.
    Press(form, VK_LEFT);
    EXPECT_FALSE(doc.HasSelection());
    EXPECT_EQ(doc.cursor.paragraph, 0);
    EXPECT_EQ(doc.cursor.offset, length - 1);

    // Home and End: the line's ends; Ctrl+Home the story's start.
    Press(form, VK_HOME);
    EXPECT_EQ(doc.cursor.offset, 0);
    Press(form, VK_END);
    EXPECT_EQ(doc.cursor.offset, length - 1);
    Press(form, VK_DOWN, 4);
    EXPECT_EQ(doc.cursor.paragraph, 1);
    EXPECT_EQ(doc.cursor.offset, 0);
    Press(form, VK_HOME, 4);
    EXPECT_EQ(doc.cursor.paragraph, 0);
    EXPECT_EQ(doc.cursor.offset, 0);
}

// Ctrl+Home, Down, then Shift+Down ten times in paragraphs that wrap: the selection grows a
// line at each press, from the second line's start to the twelfth's. Down left the caret at the
// break between the first two lines, shown at the first one's end, and each Shift+Down started
// from there again.
TEST_F(KeyboardTest, ShiftDownGrowsTheSelectionByALineAtEachPress) {
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += " word" + std::to_string(i);
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 ";
    for (int p = 0; p < 6; ++p)
        rtf += "Paragraph " + std::to_string(p) + words + "\\par ";
    rtf += "}";
    model::TDoc& doc = OpenBytesFocused(rtf, "wrapped.rtf", 900, 700);
    TDocForm* form = Form(doc);
    // Where each line of the first paragraphs starts, in order.
    std::vector<model::DocPosition> starts;
    for (int p = 0; p < doc.ParagraphCount() && starts.size() < 13; ++p) {
        model::DocPosition start{p, 0, 0, 0};
        doc.EnsurePositionLaidOut(start, false);
        for (int line = 0; line < doc.Paragraph(p)->LineCount(); ++line)
            starts.push_back({p, layout::LineAt(*doc.Paragraph(p), line)->CharOffset, 0, line});
    }
    ASSERT_GE(starts.size(), 13u) << "the paragraphs wrap onto several lines";
    ASSERT_GT(starts[1].offset, 0) << "the first paragraph wraps";

    Press(form, VK_HOME, 4);
    Press(form, VK_DOWN);
    EXPECT_EQ(doc.cursor.paragraph, starts[1].paragraph);
    EXPECT_EQ(doc.cursor.offset, starts[1].offset);
    for (int press = 1; press <= 10; ++press) {
        SCOPED_TRACE(press);
        Press(form, VK_DOWN, 1);
        ASSERT_TRUE(doc.HasSelection());
        const model::DocRange range = doc.selection->GetRange(0);
        EXPECT_EQ(std::make_pair(range.start.paragraph, range.start.offset),
                  std::make_pair(starts[1].paragraph, starts[1].offset));
        const model::DocPosition& to = starts[1 + press];
        EXPECT_EQ(std::make_pair(doc.cursor.paragraph, doc.cursor.offset), std::make_pair(to.paragraph, to.offset));
        // A paragraph's start is reached by taking the end mark of the one before.
        const auto end = to.offset > 0 ? std::make_pair(to.paragraph, to.offset)
                                        : std::make_pair(to.paragraph - 1, doc.ParLength(to.paragraph - 1));
        EXPECT_EQ(std::make_pair(range.end.paragraph, range.end.offset), end);
    }
}

// On a line holding Hebrew words Left and Right move by what is shown: through the words from
// their left end to their right end, then on into the Latin text; a Devanagari conjunct is
// crossed in one step.
TEST_F(KeyboardTest, ArrowsMoveByWhatIsShownAndByWholeClusters) {
    model::TDoc& doc = OpenBytes("{\\rtf1 ab \\u1488?\\u1489?\\u1490? de\\par "
                                 "\\u2325?\\u2381?\\u2359?\\u2340?\\par}",
                                 "scripts.rtf");
    TDocForm* form = Form(doc);
    SetFocus(form->Handle());
    doc.SetCursor(0, 0, 0, 0);
    std::vector<int> rightwards{doc.cursor.offset};
    for (int i = 0; i < 9; ++i) {
        Press(form, VK_RIGHT);
        rightwards.push_back(doc.cursor.offset);
    }
    // "ab " then the Hebrew letters stored 3-5, shown right to left, then " de".
    EXPECT_EQ(rightwards, (std::vector<int>{0, 1, 2, 6, 5, 4, 3, 7, 8, 9}));
    EXPECT_EQ(doc.cursor.paragraph, 0);
    std::vector<int> leftwards{doc.cursor.offset};
    for (int i = 0; i < 9; ++i) {
        Press(form, VK_LEFT);
        leftwards.push_back(doc.cursor.offset);
    }
    EXPECT_EQ(leftwards, (std::vector<int>{9, 8, 7, 3, 4, 5, 6, 2, 1, 0}));
    doc.SetCursor(1, 0, 0, 0);
    Press(form, VK_RIGHT);
    EXPECT_EQ(doc.cursor.offset, 3) << "ka, virama and ssa are one conjunct";
    Press(form, VK_LEFT);
    EXPECT_EQ(doc.cursor.offset, 0);
    // Shift+Right into the Hebrew words selects the stored text between the anchor and the place
    // the caret went to.
    doc.SetCursor(0, 2, 0, 0);
    Press(form, VK_RIGHT, 1);
    Press(form, VK_RIGHT, 1);
    ASSERT_TRUE(doc.HasSelection());
    EXPECT_EQ(doc.selection->GetRange(0).start.offset, 2);
    EXPECT_EQ(doc.selection->GetRange(0).end.offset, 5);
}

// A selection made or ended with the keys comes on screen at once: moving keys are no commands,
// so no command's repaint showed it.
TEST_F(KeyboardTest, ASelectionMadeWithTheKeysIsPaintedAtOnce) {
    model::TDoc& doc = OpenFocused(kListDoc);
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    doc.SetCursor(0, 0, 0, 0);
    doc.ScrollToCaret(0);
    gui.RunUntilIdle();
    doc.ComputeCaretPosition();
    const int x = form->TextArea.left + doc.caret.position.x - doc.scroll.x;
    const int y = form->TextArea.top + doc.caret.position.y - doc.scroll.y;
    const RECT first{x + 1, y + 2, x + 12, y + std::max(4, doc.caret.metrics.height - 2)};
    const std::set<COLORREF> plain = ColoursIn(window, first);
    const auto selectionShown = [&] {
        const std::set<COLORREF> now = ColoursIn(window, first);
        return std::any_of(now.begin(), now.end(), [&](COLORREF c) { return !plain.count(c); });
    };
    for (int i = 0; i < 3; ++i)
        Press(form, VK_RIGHT, 1);
    ASSERT_TRUE(doc.HasSelection());
    EXPECT_TRUE(selectionShown());
    Press(form, VK_LEFT);
    ASSERT_FALSE(doc.HasSelection());
    EXPECT_FALSE(selectionShown());
}

TEST_F(KeyboardTest, UpAndDownKeepTheColumnAndStopAtTheStoryEnds) {
    model::TDoc& doc = OpenFocused(kListDoc);
    TDocForm* form = Form(doc);
    doc.SetCursor(0, 2, 0, 0);
    Press(form, VK_DOWN);
    EXPECT_EQ(doc.cursor.paragraph, 1);
    Press(form, VK_UP);
    EXPECT_EQ(doc.cursor.paragraph, 0);
    EXPECT_EQ(doc.cursor.offset, 2);

    const int last = doc.GetStoryEnd(model::Story::Main);
    doc.SetCursor(last, 0, 0, 0);
    const model::DocPosition before = doc.cursor;
    Press(form, VK_DOWN);
    EXPECT_EQ(doc.cursor.paragraph, before.paragraph);
    EXPECT_EQ(doc.cursor.offset, before.offset);
    EXPECT_FALSE(doc.HasSelection());
    // With Shift the selection reaches the story's end and stays there.
    doc.SetCursor(last - 1, 0, 0, 0);
    Press(form, VK_DOWN, 1);
    Press(form, VK_DOWN, 1);
    ASSERT_TRUE(doc.HasSelection());
    EXPECT_EQ(doc.selection->GetRange(0).start.paragraph, last - 1);
    EXPECT_EQ(doc.cursor.paragraph, last);
    EXPECT_EQ(doc.cursor.offset, doc.ParLength(last));
}

// Up and Down go to the line above or below on the page: in a table to the cell under the caret,
// past the foot of a column to what follows the columns, beside a floating picture to the next
// row's piece on the caret's side (not along the order the paragraphs are stored in).
TEST_F(KeyboardTest, UpAndDownGoToTheLineAboveOrBelowInCellsColumnsAndBesideShapes) {
    const std::string head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24 ";
    const std::string row = "\\trowd\\trgaph108\\cellx3000\\cellx6000";
    const std::string table = head + "\\pard before\\par" + row +
                              "\\pard\\intbl a1\\cell\\pard\\intbl b1 one\\par\\pard\\intbl b1 two\\par\\pard\\intbl b1 "
                              "three\\cell\\row" +
                              row + "\\pard\\intbl a2\\cell\\pard\\intbl b2\\cell\\row\\pard after\\par}";
    // The section break after "after" stands alone on that paragraph's row.
    const std::string breakAfter = table.substr(0, table.size() - 1) + "\\sect\\sectd\\sbknone\\cols2 \\pard two\\par}";
    const std::string columns = head + "\\pard before\\par\\sect\\sectd\\sbknone\\cols2\\colsx720 \\pard left one\\par"
                                       "\\pard left two\\column\\par\\pard right one\\par\\pard right two\\par"
                                       "\\sect\\sectd\\sbknone\\cols1 \\pard after\\par}";
    const struct {
        const char* name;
        const std::string& rtf;
        const char* from;
        WORD key;
        const char* to;
    } cases[] = {
        {"a cell down to the cell below", table, "a1", VK_DOWN, "a2"},
        {"a cell up to the cell above", table, "a2", VK_UP, "a1"},
        {"within a cell", table, "b1 one", VK_DOWN, "b1 two"},
        {"a cell's last line down", table, "b1 three", VK_DOWN, "b2"},
        {"out of the table", table, "b2", VK_DOWN, "after"},
        {"not onto a lone section break", breakAfter, "b2", VK_DOWN, "after"},
        {"into the table's first row", table, "before", VK_DOWN, "a1"},
        {"into the table's last row", table, "after", VK_UP, "a2"},
        {"the foot of a column", columns, "left two", VK_DOWN, "after"},
    };
    auto paragraphOf = [&](model::TDoc& doc, const std::string& text) {
        for (int p = 0; p < doc.ParagraphCount(); ++p)
            if (WideToUtf8(Text(doc, p)).rfind(text, 0) == 0)
                return p;
        return -1;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::TDoc& doc = OpenBytesFocused(c.rtf, "/tmp/vertical.rtf", 900, 700);
        const int from = paragraphOf(doc, c.from), to = paragraphOf(doc, c.to);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        doc.SetCursor(from, 1, 0, 0);
        Press(Form(doc), c.key);
        EXPECT_EQ(doc.cursor.paragraph, to) << WideToUtf8(Text(doc, doc.cursor.paragraph));
    }

    // A picture in the middle of the column with text on both sides: each row is two pieces.
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "word" + std::to_string(i) + " ";
    model::TDoc& doc = OpenBytesFocused(head + "\\pard " + CentredPicture() + text + "\\par}", "/tmp/beside.rtf", 900, 700);
    model::DocPosition at{0, 2, 0, 0};
    ASSERT_TRUE(layout::EnsurePositionOnItsLine(doc, at));
    const model::TPar& par = *doc.Paragraph(0);
    ASSERT_EQ(layout::FirstSegmentOfRow(par, at.line), at.line);
    ASSERT_NE(layout::FirstSegmentOfRow(par, at.line + 1), at.line + 1) << "the first row is not split";
    doc.SetCursor(0, at.offset, 0, at.line);
    Press(Form(doc), VK_DOWN);
    model::DocPosition below = doc.cursor;
    ASSERT_TRUE(layout::EnsurePositionOnItsLine(doc, below));
    EXPECT_GT(layout::LineAt(par, below.line)->Top, layout::LineAt(par, at.line)->Top);
    EXPECT_EQ(layout::FirstSegmentOfRow(par, below.line), below.line) << "not the row's left piece";
}

TEST_F(KeyboardTest, PageDownKeepsTheCaretsScreenRowWhileTheViewMovesNineTenths) {
    model::TDoc& doc = OpenFocused(kTableDoc, 600, 300);
    TDocForm* form = Form(doc);
    doc.SetCursor(0, 0, 0, 0);
    doc.ScrollTo(0, 0);
    form->UpdateCaret();
    auto caretRow = [&] {
        doc.ComputeCaretPosition();
        return doc.caret.position.y - doc.scroll.y;
    };
    const int step = form->TextAreaHeight * 9 / 10;
    const int row = caretRow();
    Press(form, VK_NEXT);
    EXPECT_EQ(doc.scroll.y, step);
    EXPECT_NEAR(caretRow(), row, 20);
    Press(form, VK_NEXT);
    EXPECT_EQ(doc.scroll.y, 2 * step);
    EXPECT_NEAR(caretRow(), row, 20);
    EXPECT_GT(doc.cursor.paragraph, 0);
    // Ctrl+PgDn browses instead.
    keys.commands.clear();
    Press(form, VK_NEXT, 4);
    EXPECT_EQ(keys.commands, std::vector<int>{docwindow::kNextBrowseObject});
}

// PgDn through a document whose last page holds one line at its top: every press leaves the
// vertical scroll bar where the view stands, and once the caret is on the last line it stays in
// the window. (The view used to page on into the empty rest of the last page, showing blank paper
// with the caret above it, while the scroll bar stayed behind.) A page holding one line before a
// page break is paged through to the text after it, not taken for the story's end.
TEST_F(KeyboardTest, PageDownOntoAShortLastPageKeepsTheCaretAndScrollBarWithTheView) {
    std::string rtf = "{\\rtf1";
    for (int i = 0; i < 60; ++i)
        rtf += " line " + std::to_string(i) + "\\par";
    rtf += "\\page Alone on its page\\par\\page";
    const int laterLines = 61 + 1;  // the first paragraph after the lonely one
    for (int i = 0; i < 60; ++i)
        rtf += " more " + std::to_string(i) + "\\par";
    model::TDoc& doc = OpenBytesFocused(rtf + "\\page Last words on the last page\\par}", "short.rtf", 600, 300);
    TDocForm* form = Form(doc);
    doc.CompletePagination();
    docwindow::RefreshDocFormLayout(form);
    doc.SetCursor(0, 0, 0, 0);
    doc.ScrollTo(0, 0);
    const int lastPage = doc.pages.Count() - 1;
    const int storyEnd = doc.GetStoryEnd(model::Story::Main);
    ASSERT_GE(lastPage, 3);
    bool reachedLastPage = false, pagedThroughTheLaterLines = false;
    for (int press = 0; press < 40; ++press) {
        SCOPED_TRACE(press);
        Press(form, VK_NEXT);
        gui.RunUntilIdle();
        EXPECT_EQ(form->VertScrollBar->Position(), doc.scroll.y);
        if (doc.cursor.paragraph == storyEnd)
            EXPECT_TRUE(doc.IsCaretVisible()) << "scroll " << doc.scroll.y;
        pagedThroughTheLaterLines = pagedThroughTheLaterLines ||
                                    (doc.cursor.paragraph > laterLines && doc.cursor.paragraph < storyEnd - 1);
        reachedLastPage = reachedLastPage || doc.scroll.y + form->TextAreaHeight > doc.GetPageRect(lastPage).top;
    }
    EXPECT_TRUE(pagedThroughTheLaterLines);
    EXPECT_TRUE(reachedLastPage);
    EXPECT_EQ(doc.cursor.paragraph, storyEnd);
}

// While a header is edited, PgDn and PgUp page through the headers: each press enters the
// header of the next (previous) page, as the caret's row stays in the window's upper half.
TEST_F(KeyboardTest, PageDownWhileAHeaderIsEditedEntersTheNextPagesHeader) {
    model::TDoc& doc = OpenBytesFocused("{\\rtf1\\ansi{\\header\\pard Head\\par}{\\footer\\pard Foot\\par}"
                                        "\\pard One\\page Two\\page Three\\par}",
                                        "pages.rtf", 600, 400);
    TDocForm* form = Form(doc);
    doc.CompletePagination();
    ASSERT_GE(doc.pages.Count(), 3);
    std::uint32_t header1 = 0, footer1 = 0;
    ASSERT_TRUE(doc.GetPageHeaderFooter(1, header1, footer1));
    doc.ToggleHeaderFooterMode(doc.pages.GetAs<layout::TPage>(0)->HeaderObject, 0, nullptr);
    Relayout(doc);
    ASSERT_TRUE(doc.IsEditingHeaderFooter());
    doc.ScrollTo(0, 0);
    gui.RunUntilIdle();
    Press(form, VK_NEXT);
    EXPECT_EQ(doc.editedHeaderFooterPage, 1);
    EXPECT_EQ(doc.editedHeaderFooter, header1);
    EXPECT_TRUE(doc.IsCaretVisible());
    Press(form, VK_PRIOR);
    EXPECT_EQ(doc.editedHeaderFooterPage, 0);
}

// Whole pages turn by Previous and Next browsing by page; two pages side by side turn once
// more when the first step moved one page.
TEST_F(KeyboardTest, PageKeysOverWholePagesTurnPagesByBrowsing) {
    std::string rtf = "{\\rtf1";
    for (int i = 0; i < 200; ++i)
        rtf += " line " + std::to_string(i) + "\\par";
    model::TDoc& doc = OpenBytes(rtf + "}", "lines.rtf");
    TDocForm* form = Form(doc);
    form->SetBounds(0, 0, 600, 300);
    SetFocus(form->Handle());
    gui.RunUntilIdle();
    doc.CompletePagination();
    ASSERT_GE(doc.pages.Count(), 3);
    auto pageOf = [&](model::DocPosition at) { return doc.EnsurePositionLaidOut(at, false) ? at.page : -1; };
    // A command moves the caret to the first paragraph of the next page.
    keys.onCommand = [&](int) {
        const int page = pageOf(doc.cursor);
        for (int p = doc.cursor.paragraph; p <= doc.GetStoryEnd(model::Story::Main); ++p)
            if (pageOf({p, 0, 0, 0}) == page + 1) {
                doc.SetCursor(p, 0, 0, 0);
                return;
            }
    };
    for (const int arrangement : {model::PageLayoutMode::WholePages, model::PageLayoutMode::TwoPages}) {
        SCOPED_TRACE(arrangement);
        doc.pageLayoutMode = static_cast<std::uint8_t>(arrangement);
        doc.SetCursor(0, 0, 0, 0);
        doc.ScrollTo(0, 1);
        keys.valueCommands.clear();
        Press(form, VK_NEXT);
        const std::size_t runs = arrangement == model::PageLayoutMode::TwoPages ? 2 : 1;
        // Next, browsing by page (kind 4).
        EXPECT_EQ(keys.valueCommands,
                  (std::vector<std::pair<int, std::int32_t>>(runs, {docwindow::kNextBrowseObject, 4})));
        EXPECT_EQ(pageOf(doc.cursor), static_cast<int>(runs));
    }
    doc.pageLayoutMode = model::PageLayoutMode::None;
}

// Home on a line standing on the row of the paragraph before (a paragraph holding only a
// section break) goes to the start of that row.
TEST_F(KeyboardTest, HomeOnALineContinuingTheRowAboveGoesToTheRowsStart) {
    model::TDoc& doc = OpenBytes("{\\rtf1 one two three\\par\\sect four\\par}", "sections.rtf");
    TDocForm* form = Form(doc);
    SetFocus(form->Handle());
    ASSERT_EQ(doc.ParLength(1), 1);
    model::DocPosition at{1, 0, 0, 0};
    ASSERT_TRUE(doc.EnsurePositionLaidOut(at, false));
    const layout::TLine* line = layout::LineAt(*doc.Paragraph(1), std::max(0, at.line));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->Flags & layout::LineFlag::ContinuesRow);
    doc.SetCursor(1, 0, 0, 0);
    Press(form, VK_HOME);
    EXPECT_EQ(doc.cursor.paragraph, 0);
    EXPECT_EQ(doc.cursor.offset, 0);
    // An ordinary line keeps its own start.
    doc.SetCursor(2, 3, 0, 0);
    Press(form, VK_HOME);
    EXPECT_EQ(doc.cursor.paragraph, 2);
    EXPECT_EQ(doc.cursor.offset, 0);
}

// Backspace at the start of a list item takes its list formatting away; when the item's style
// controls the list, the user is asked about the style's list instead and the item stays.
TEST_F(KeyboardTest, BackspaceAtAListItemsStartRemovesItsListUnlessItsStyleControlsIt) {
    static std::vector<std::u16string> asked;
    asked.clear();
    editing::InstallListFormatting();
    editing::SetStyleListQuestion([](model::TDoc&, const std::u16string& text) {
        asked.push_back(text);
        return false;
    });
    for (const bool styleControlled : {false, true}) {
        SCOPED_TRACE(styleControlled);
        asked.clear();
        model::TDoc& doc = OpenFocused(kListDoc);
        TDocForm* form = Form(doc);
        editing::RebuildListNumbers(doc);
        int item = 0;
        while (item < doc.GetStoryEnd(model::Story::Main) && !doc.Paragraph(item)->HasNumberText())
            ++item;
        ASSERT_TRUE(doc.Paragraph(item)->HasNumberText());
        const std::int32_t list = model::GetParFormatAttr(doc.Paragraph(item)->format, model::ParAttr::List);
        if (styleControlled) {
            const std::int32_t style = model::GetParFormatAttr(doc.Paragraph(item)->format, model::ParAttr::Style);
            ASSERT_TRUE(style >= 0 && style < doc.styleList->Count());
            model::SetParFormatAttr((*doc.styleList)[style].parFormat, model::ParAttr::List, list);
        }
        doc.SetCursor(item, 0, 0, 0);
        Press(form, VK_BACK);
        EXPECT_EQ(asked.size(), styleControlled ? 1u : 0u);
        if (!asked.empty())
            EXPECT_EQ(asked[0].rfind(u"The list format of the selected paragraphs is style-controlled.", 0), 0u);
        EXPECT_EQ(model::GetParFormatAttr(doc.Paragraph(item)->format, model::ParAttr::List),
                  styleControlled ? list : 0);
    }
    editing::SetStyleListQuestion(nullptr);
}

TEST_F(KeyboardTest, ThreeQuickCtrlTapsOpenFastNavigationAndOtherKeysRestartTheCount) {
    model::TDoc& doc = OpenFocused(kListDoc);
    TDocForm* form = Form(doc);
    auto tap = [&] {
        SendMessageW(form->Handle(), WM_KEYDOWN, VK_CONTROL, 0);
        SendMessageW(form->Handle(), WM_KEYUP, VK_CONTROL, 0);
        platform::VirtualClock::Advance(100);
    };
    tap();
    tap();
    EXPECT_EQ(keys.fastNavigation, 0);
    tap();
    EXPECT_EQ(keys.fastNavigation, 1);

    tap();
    tap();
    Press(form, 'A');
    tap();
    EXPECT_EQ(keys.fastNavigation, 1);
    tap();
    tap();
    EXPECT_EQ(keys.fastNavigation, 2);

    // Taps further apart than the double-click time start again.
    tap();
    platform::VirtualClock::Advance(GetDoubleClickTime() + 1);
    tap();
    tap();
    EXPECT_EQ(keys.fastNavigation, 2);

    // Ctrl held for quick zoom steps with the wheel, or for clicks, makes no taps.
    const std::function<void()> withCtrl[] = {
        [&] { form->OnWheel(ssCtrl, 120, -1, 3); },
        [&] {
            SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_CONTROL | MK_LBUTTON, MAKELPARAM(200, 100));
            SendMessageW(form->Handle(), WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(200, 100));
        },
    };
    for (const auto& action : withCtrl)
        for (int step = 0; step < 3; ++step) {
            SendMessageW(form->Handle(), WM_KEYDOWN, VK_CONTROL, 0);
            action();
            SendMessageW(form->Handle(), WM_KEYUP, VK_CONTROL, 0);
            platform::VirtualClock::Advance(100);
        }
    EXPECT_EQ(keys.fastNavigation, 2);
}

TEST_F(KeyboardTest, TypedCharactersReachTheDocumentWithTheirSoundsAndUndoAsAWord) {
    for (bool group : {true, false}) {
        host.group = group;
        model::TDoc& doc = OpenFocused(kListDoc);
        TDocForm* form = Form(doc);
        doc.SetCursor(0, 0, 0, 0);
        const std::u16string before = Text(doc, 0);
        keys.sounds.clear();
        TypeText(form, u"Hello ");
        EXPECT_EQ(Text(doc, 0), u"Hello " + before);
        EXPECT_EQ(keys.sounds, (std::vector<int>{12107, 12104, 12111, 12111, 12114, 12300}));
        doc.Undo(true);  // the space
        doc.Undo(true);
        EXPECT_EQ(Text(doc, 0), group ? before : u"Hell" + before) << group;
    }
}

TEST_F(KeyboardTest, ACharacterOverThreeSelectedRangesGoesToEachAndUndoesAtOnce) {
    model::TDoc& doc = OpenFocused(kListDoc);
    TDocForm* form = Form(doc);
    const std::u16string texts[3] = {Text(doc, 0), Text(doc, 1), Text(doc, 2)};
    ASSERT_GE(texts[2].size(), 2u);
    model::TCompoundFragment& selection = *doc.selection;
    selection.SetCount(3);
    for (int i = 0; i < 3; ++i)
        selection.GetRange(i) = model::DocRange{{i, 0}, {i, 1}};
    doc.SelectionChanged();
    TypeText(form, u"x");
    TypeText(form, u"y");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Text(doc, i), u"xy" + texts[i].substr(1)) << i;
    doc.Undo(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Text(doc, i), u"x" + texts[i].substr(1)) << i;
}

TEST_F(KeyboardTest, CharactersByCodeFollowTheirPrefixAndAltXConvertsBothWays) {
    model::TDoc& doc = OpenFocused(kListDoc);
    TDocForm* form = Form(doc);
    struct Case {
        std::u16string text;
        std::int32_t character;  // 0: nothing inserted
        int mode;
    };
    const Case cases[] = {
        {u"0173", 173, 1},     // ANSI, the current font
        {u"173", 0xA1, 0},     // OEM code page 437
        {u"1", 0x263A, 0},     // the control codes' pictures
        {u"00945", 945, 2},    // Unicode
        {u"X263a", 0x263A, 2},
        {u"0065534", 0, 0},    // beyond the plane's characters
        {u"XD800", 0, 0},      // half a pair
        {u"12z", 0, 0},
    };
    for (const Case& c : cases) {
        symbols = {};
        form->InsertCharByCode(c.text);
        EXPECT_EQ(symbols.count, c.character ? 1 : 0) << WideToUtf8(c.text);
        if (c.character) {
            EXPECT_EQ(symbols.character, c.character) << WideToUtf8(c.text);
            EXPECT_EQ(symbols.mode, c.mode) << WideToUtf8(c.text);
            EXPECT_EQ(symbols.font, "Arial");
        }
    }
    {
        // The OEM code page is the user's: in Western Europe's the soft hyphen is 240, and it
        // becomes the optional hyphen.
        testing_support::ScopedEnv german("LC_ALL", std::string("de_DE.UTF-8"));
        for (const auto& [text, character] : {std::pair{u"240", 31}, std::pair{u"173", 0xA1}}) {
            symbols = {};
            form->InsertCharByCode(text);
            EXPECT_EQ(symbols.character, character) << WideToUtf8(text);
        }
    }
    form->InsertCharByCode(u"X2603");
    ASSERT_EQ(keys.shown.size(), 1u);
    EXPECT_EQ(keys.shown[0], u"No font on your system has a character with code X2603.");

    // Alt+X: the digits before the cursor become their character; a character becomes its code.
    doc.SetCursor(0, 0, 0, 0);
    TypeText(form, u"a");
    symbols = {};
    form->InsertCharByCode(u"X");
    EXPECT_EQ(symbols.count, 0);
    EXPECT_EQ(Text(doc, 0).substr(0, 4), u"0061");
    form->InsertCharByCode(u"X");
    EXPECT_EQ(symbols.count, 1);
    EXPECT_EQ(symbols.character, 0x61);

    // Text in a symbol font is left as it is.
    ASSERT_NE(model::FontManager, nullptr);
    const std::int32_t symbolFont = model::FontManager->FindOrAddDocFont(u"Symbol", SYMBOL_CHARSET, false);
    ASSERT_TRUE(model::IsSymbolCharsetFont(symbolFont));
    doc.SetCursor(0, 0, 0, 0);
    TypeText(form, u"b");
    doc.SetSelection(0, 0, 0, 1, 0);
    doc.selectionCharFormat[model::CharSlot::Font] = symbolFont;
    const std::u16string before = Text(doc, 0);
    form->InsertCharByCode(u"X");
    EXPECT_EQ(Text(doc, 0), before);
}

TEST_F(KeyboardTest, InputMethodTextGoesInWholeCharacters) {
    model::TDoc& doc = OpenFocused(kListDoc);
    std::vector<std::int32_t> inserted;
    editing::SetActionRoutine(editing::EditAction::InsertSymbol, [](model::TDoc& d, editing::ActionArguments* a) {
        RecordSymbol(d, a);
        recordedCharacters.push_back(symbols.character);
    });
    recordedCharacters.clear();
    gui.CommitText(u"日本");
    gui.CommitText(u"\U0001D11E");
    gui.CommitText(u"a\U0001D11Eb");
    EXPECT_EQ(recordedCharacters, (std::vector<std::int32_t>{0x65E5, 0x672C, 0x1D11E, 'a', 0x1D11E, 'b'}));
    (void)doc;
}

TEST_F(KeyboardTest, ExtendingByWholeWordsNeverLeavesAPartialWord) {
    model::TDoc& doc = OpenFocused("rtf/pandoc/formatting.rtf");
    TDocForm* form = Form(doc);
    keys.wholeWords = true;
    // A paragraph of at least three words.
    int p = 0;
    auto spaces = [&](int i) {
        const std::u16string t = Text(doc, i);
        return std::count(t.begin(), t.end(), u' ');
    };
    while (p < doc.GetStoryEnd(model::Story::Main) && spaces(p) < 2)
        ++p;
    ASSERT_GE(spaces(p), 2);
    const std::u16string text = Text(doc, p);
    const int firstSpace = static_cast<int>(text.find(u' '));
    const int secondSpace = static_cast<int>(text.find(u' ', firstSpace + 1));
    auto selected = [&] {
        const model::DocRange r = doc.selection->GetRange(0);
        return std::make_pair(r.start.offset, r.end.offset);
    };
    // From mid first word to mid second word: both words whole.
    doc.SetCursor(p, 1, 0, 0);
    doc.anchor = doc.cursor;
    form->ExtendSelectionTo(model::DocPosition{p, firstSpace + 2, 0, 0}, false);
    EXPECT_EQ(selected(), std::make_pair(0, secondSpace));
    // Back into the press word: that word stays whole.
    form->ExtendSelectionTo(model::DocPosition{p, firstSpace - 1, 0, 0}, false);
    EXPECT_EQ(selected().first, 0);
    EXPECT_EQ(selected().second, firstSpace);

    // After a double click on the second word, extending backwards runs from the pointer
    // word's start to the end of the double-clicked word.
    keys.wholeWords = false;
    form->SelectionUnit = 4;
    form->DoubleClickWord = model::DocRange{{p, firstSpace + 1, 0, 0}, {p, secondSpace, 0, 0}};
    doc.SetSelection(p, firstSpace + 1, 0, secondSpace, p);
    doc.anchor = model::DocPosition{p, firstSpace + 1, 0, 0};
    form->ExtendSelectionTo(model::DocPosition{p, 1, 0, 0}, false);
    EXPECT_EQ(selected(), std::make_pair(0, secondSpace));
    EXPECT_EQ(doc.cursor.offset, 0);
}

// Ctrl pressed in the middle of a mouse selection adds a range: the selection made so far stays.
TEST_F(KeyboardTest, ExtendingWithCtrlKeepsTheSelectionMadeSoFar) {
    model::TDoc& doc = OpenFocused("rtf/pandoc/formatting.rtf");
    TDocForm* form = Form(doc);
    ASSERT_GE(doc.ParagraphCount(), 3);
    ASSERT_GE(doc.ParLength(2), 4);
    doc.SetSelection(0, 0, 0, 3, 0);
    model::ResetFragment(*doc.savedSelection);
    doc.anchor = model::DocPosition{2, 0, 0, 0};
    form->ExtendSelectionTo(model::DocPosition{2, 3, 0, 0}, true);
    ASSERT_EQ(doc.selection->Count(), 2);
    EXPECT_TRUE(doc.IsInSelection(model::DocPosition{0, 1, 0, 0}));
    EXPECT_TRUE(doc.IsInSelection(model::DocPosition{2, 1, 0, 0}));
    EXPECT_FALSE(doc.IsInSelection(model::DocPosition{1, 0, 0, 0}));
}

TEST_F(KeyboardTest, AColumnBlockTakesTheSpanOfEveryLineAndRecordsEmptyRows) {
    model::TDoc& doc = OpenFocused(kListDoc);
    TDocForm* form = Form(doc);
    // Paragraphs 0 ("one") and 3 ("new list"): a span from offset 1 to offset 6 leaves the short
    // lines between with what they have and records none of them as ranges beyond their ends.
    const int last = 3;
    ASSERT_GE(doc.ParLength(last), 8);
    form->BeginColumnBlock(model::DocPosition{last, 6, 0, 0});
    form->UpdateColumnBlock(model::DocPosition{0, 1, 0, 0});
    const model::TCompoundFragment& selection = *doc.selection;
    EXPECT_EQ(selection.ColumnBlock, 1);
    ASSERT_GE(selection.Count(), 2);
    EXPECT_EQ(selection.GetRange(0).start.paragraph, 0);
    EXPECT_EQ(selection.Last().start.paragraph, last);
    EXPECT_EQ(selection.Last().end.offset - selection.Last().start.offset, 5);
    for (int i = 0; i < selection.Count(); ++i)
        EXPECT_LE(selection.GetRange(i).end.offset, doc.ParLength(selection.GetRange(i).end.paragraph) - 1);

    // A span that starts right of every short line leaves those rows empty.
    form->BeginColumnBlock(model::DocPosition{last, 8, 0, 0});
    form->UpdateColumnBlock(model::DocPosition{0, 5, 0, 0});
    EXPECT_FALSE(form->EmptyBlockRows.empty());
    EXPECT_GE(form->XSpan[1], form->XSpan[0]);
}
// Over Hebrew words a column block takes what is shown inside its edges: the corner before bet
// stands left of alef, so the rows hold "b ", gimel and bet but not alef, in two stored pieces.
TEST_F(KeyboardTest, AColumnBlockOverRightToLeftTextTakesWhatIsShownBetweenItsEdges) {
    model::TDoc& doc = OpenBytes("{\\rtf1 ab \\u1488?\\u1489?\\u1490? de\\par ab \\u1488?\\u1489?\\u1490? de\\par}",
                                 "rows.rtf");
    TDocForm* form = Form(doc);
    form->BeginColumnBlock(model::DocPosition{0, 1, 0, 0});
    form->UpdateColumnBlock(model::DocPosition{1, 4, 0, 0});
    const model::TCompoundFragment& selection = *doc.selection;
    std::vector<std::array<int, 3>> pieces;
    for (int i = 0; i < selection.Count(); ++i)
        pieces.push_back({selection.GetRange(i).start.paragraph, selection.GetRange(i).start.offset,
                          selection.GetRange(i).end.offset});
    EXPECT_EQ(pieces, (std::vector<std::array<int, 3>>{{0, 1, 3}, {0, 4, 6}, {1, 1, 3}, {1, 4, 6}}));
    EXPECT_EQ(selection.ColumnBlock, 1);
    EXPECT_TRUE(form->EmptyBlockRows.empty());
}

// Whether a range is on screen is judged where it is shown: the first Hebrew word of a full line
// that starts with Latin text stands at the line's right end, beyond a narrow window's right edge.
TEST_F(KeyboardTest, ARightToLeftRangeIsVisibleWhereItIsShown) {
    std::string rtf = "{\\rtf1 ab";
    for (int word = 0; word < 60; ++word)
        rtf += " \\u1488?\\u1489?\\u1490?\\u1491?";
    model::TDoc& doc = OpenBytes(rtf + "\\par}", "wide.rtf");
    Form(doc)->SetBounds(0, 0, 320, 400);
    gui.RunUntilIdle();
    doc.ScrollTo(0, 0);
    const model::DocRange latin{{0, 0, 0, 0}, {0, 2, 0, 0}}, firstHebrew{{0, 3, 0, 0}, {0, 7, 0, 0}};
    EXPECT_TRUE(doc.IsRangeVisible(latin));
    EXPECT_FALSE(doc.IsRangeVisible(firstHebrew));
    doc.ScrollTo(100000, 0);
    EXPECT_TRUE(doc.IsRangeVisible(firstHebrew));
    EXPECT_FALSE(doc.IsRangeVisible(latin));
}

TEST_F(KeyboardTest, TheFastNavigationPanelMarksAPlaceUnderADigitOrEmptiesItsSlot) {
    model::TDoc& doc = OpenFocused(kListDoc);
    editing::InstallTyping();
    for (int i = 0; i < 10; ++i)
        editing::FastNavigationSlotAt(i) = {};
    docwindow::TFastNavForm panel(nullptr, &doc);
    panel.Show();
    gui.RunUntilIdle();
    EXPECT_EQ(panel.ClientWidth(), 530);
    EXPECT_EQ(panel.ClientHeight(), 200);
    EXPECT_EQ(panel.Caption, u"Fast Navigation");
    EXPECT_EQ(panel.Buttons[0]->Left(), 20);
    EXPECT_EQ(panel.Buttons[9]->Left(), 20 + 9 * 50);
    EXPECT_EQ(panel.Buttons[9]->Top(), 200 - 72);
    auto buttonColour = [&](int index) {
        HBITMAP shot = testing_support::GuiHarness::SnapshotClient(panel.Handle());
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, shot);
        const COLORREF colour = GetPixel(dc, panel.Buttons[index]->Left() + 2, panel.Buttons[index]->Top() + 2);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(shot);
        return colour;
    };
    EXPECT_EQ(buttonColour(2), docwindow::TFastNavForm::kEmptySlotColor);
    EXPECT_TRUE(panel.SlotHint(3).empty());

    // The digit 3 marks the cursor's place: kind 67, and the panel closes.
    SendMessageW(panel.Handle(), WM_KEYDOWN, '3', 0);
    EXPECT_EQ(editing::FastNavigationSlotAt(3).document, &doc);
    ASSERT_NE(editing::LastOperation(doc), nullptr);
    EXPECT_EQ(editing::LastOperation(doc)->kind, editing::OperationKind::FastNavigation);
    EXPECT_EQ(panel.ModalResult, 1);

    panel.ModalResult = 0;
    panel.RebuildHints();
    panel.Show();
    gui.RunUntilIdle();
    EXPECT_EQ(buttonColour(2), docwindow::TFastNavForm::kUsedSlotColor);
    EXPECT_NE(panel.SlotHint(3).find("list_simple.rtf (page 1)"), std::string::npos);
    // The digit of a used slot empties it and keeps the panel open.
    panel.Buttons[2]->Click();
    EXPECT_EQ(editing::FastNavigationSlotAt(3).document, nullptr);
    EXPECT_EQ(panel.ModalResult, 0);

    // A slot whose mark went with deleted text is dropped by the document set before the digit
    // is taken: the digit marks the place anew instead of only emptying the slot.
    SendMessageW(panel.Handle(), WM_KEYDOWN, '3', 0);
    ASSERT_EQ(editing::FastNavigationSlotAt(3).document, &doc);
    panel.ModalResult = 0;
    keys.onValidate = [] { editing::FastNavigationSlotAt(3) = {}; };
    SendMessageW(panel.Handle(), WM_KEYDOWN, '3', 0);
    keys.onValidate = nullptr;
    EXPECT_EQ(editing::FastNavigationSlotAt(3).document, &doc);
    EXPECT_EQ(panel.ModalResult, 1);
    editing::FastNavigationSlotAt(3) = {};
}

std::vector<RECT> formattedRects;
void RecordShapeFormat(model::TDoc&, editing::ActionArguments* arguments) {
    auto* format = dynamic_cast<editing::FormatShapesArguments*>(arguments);
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->data.properties.size(), format->shapes.size());
    for (std::size_t i = 0; i < format->shapes.size(); ++i) {
        formattedRects.push_back(format->data.properties[i].rect);
        format->shapes[i]->Props().rect = format->data.properties[i].rect;
    }
}

TEST_F(KeyboardTest, ArrowsNudgeAndResizeSelectedShapesAndTabCyclesThem) {
    model::TDoc& doc = OpenFocused(kListDoc);
    TDocForm* form = Form(doc);
    auto previous = editing::SetActionRoutine(editing::EditAction::FormatShapes, RecordShapeFormat);
    std::vector<model::TShape*> shapes;
    for (int i = 0; i < 3; ++i) {
        auto owned = std::make_unique<model::TShape>(&doc);
        owned->Props().wrapMode = model::wmSquare;
        owned->Props().rect = RECT{1000, 1000, 2440, 2440};
        owned->anchorParagraph = doc.Paragraph(2 - i);  // anchors in reverse order of creation
        shapes.push_back(doc.AddShape(std::move(owned)));
    }
    doc.selectedShapes.assign(1, shapes[0]->Handle());

    formattedRects.clear();
    SendMessageW(form->Handle(), CN_KEYDOWN, VK_RIGHT, 0);
    platform::VirtualClock::Advance(1500);
    SendMessageW(form->Handle(), CN_KEYDOWN, VK_RIGHT, 0);
    platform::VirtualClock::Advance(600);
    SendMessageW(form->Handle(), CN_KEYDOWN, VK_DOWN, 0);
    SendMessageW(form->Handle(), WM_KEYUP, VK_DOWN, 0);
    SendMessageW(form->Handle(), CN_KEYDOWN, VK_LEFT, 0);
    ASSERT_EQ(formattedRects.size(), 4u);
    EXPECT_EQ(formattedRects[0].left, 1020);
    EXPECT_EQ(formattedRects[1].left, 1040);
    EXPECT_EQ(formattedRects[2].top, 1160);  // held past 2000 ms
    EXPECT_EQ(formattedRects[3].left, 1020);  // the key-up started again
    EXPECT_EQ(shapes[0]->Props().GetProp(model::spPosH), 0);

    // Shift resizes about the centre, never below 360 twips.
    shapes[0]->Props().rect = RECT{1000, 1000, 1400, 1400};
    formattedRects.clear();
    Press(form, VK_RIGHT, 1);
    ASSERT_EQ(formattedRects.size(), 1u);
    EXPECT_EQ(formattedRects[0].right - formattedRects[0].left, 440);
    EXPECT_EQ(formattedRects[0].left, 980);
    for (int i = 0; i < 3; ++i)
        Press(form, VK_LEFT, 1);
    EXPECT_EQ(shapes[0]->Props().rect.right - shapes[0]->Props().rect.left, 360);

    // Tab goes by anchor order and wraps round; Shift+Tab goes back.
    Press(form, VK_TAB);
    EXPECT_EQ(doc.selectedShapes, std::vector<std::uint32_t>{shapes[2]->Handle()});
    EXPECT_EQ(doc.cursor.paragraph, 0);
    Press(form, VK_TAB);
    EXPECT_EQ(doc.selectedShapes, std::vector<std::uint32_t>{shapes[1]->Handle()});
    Press(form, VK_TAB, 1);
    EXPECT_EQ(doc.selectedShapes, std::vector<std::uint32_t>{shapes[2]->Handle()});
    doc.selectedShapes.clear();
    editing::SetActionRoutine(editing::EditAction::FormatShapes, previous);
}

std::vector<model::TShapeProps> formattedProps;
void RecordShapeProps(model::TDoc&, editing::ActionArguments* arguments) {
    auto* format = dynamic_cast<editing::FormatShapesArguments*>(arguments);
    ASSERT_NE(format, nullptr);
    formattedProps = format->data.properties;
}

// In page view an arrow steps a centred picture from where it is shown: it becomes placed
// absolutely, 20 twips to the right of its centred place, and keeps its vertical setting.
TEST_F(KeyboardTest, AnArrowStepsAnAlignedShapeFromWhereItIsShown) {
    model::TDoc& doc = OpenBytesFocused("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24 \\pard " +
                                            CentredPicture() + "text\\par}",
                                        "/tmp/centred.rtf", 900, 700);
    ASSERT_EQ(doc.viewMode, model::ViewMode::PrintLayout);
    ASSERT_EQ(doc.shapes.Count(), 1);
    model::TShape* shape =
        model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc.shapes.GetInt(0)), model::ModelObjectKind::Shape);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->Props().GetProp(model::spPosH), 2);
    model::TShapePlacement place;
    ASSERT_TRUE(layout::GetShapePlacement(*shape, place));
    const RECT before = model::ResolveShapeRect(*shape, shape->Props().rect, place);
    const model::TShapeProps original = shape->Props();
    doc.selectedShapes.assign(1, shape->Handle());
    auto previous = editing::SetActionRoutine(editing::EditAction::FormatShapes, RecordShapeProps);
    formattedProps.clear();
    Press(Form(doc), VK_RIGHT);
    editing::SetActionRoutine(editing::EditAction::FormatShapes, previous);
    doc.selectedShapes.clear();
    ASSERT_EQ(formattedProps.size(), 1u);
    const model::TShapeProps moved = formattedProps[0];
    EXPECT_EQ(moved.GetProp(model::spPosH), 0);
    EXPECT_EQ(moved.GetProp(model::spPosV), original.GetProp(model::spPosV));
    EXPECT_EQ(moved.GetProp(model::spPosRelV), original.GetProp(model::spPosRelV));
    shape->Props() = moved;
    const RECT after = model::ResolveShapeRect(*shape, moved.rect, place);
    shape->Props() = original;
    EXPECT_EQ(after.left, before.left + 20);
    EXPECT_EQ(after.right, before.right + 20);
    EXPECT_EQ(after.top, before.top);
}

TEST_F(KeyboardTest, AShownPopUpTakesTheListKeysAndEnter) {
    model::TDoc& doc = OpenFocused(kListDoc);
    TDocForm* form = Form(doc);
    doc.SetCursor(1, 1, 0, 0);
    keys.popup = 2;
    struct Step {
        WORD key;
        int item;
    };
    const Step steps[] = {{VK_UP, 11}, {VK_DOWN, 0}, {VK_NEXT, 4}, {VK_NEXT, 8}, {VK_NEXT, 11},
                          {VK_PRIOR, 7}, {VK_HOME, 0}, {VK_END, 11}, {VK_DOWN, 0}};
    for (const Step& step : steps) {
        Press(form, step.key);
        EXPECT_EQ(keys.item, step.item) << step.key;
    }
    EXPECT_EQ(doc.cursor.paragraph, 1);  // the caret stayed
    EXPECT_EQ(doc.cursor.offset, 1);
    Press(form, VK_RETURN);
    EXPECT_EQ(keys.accepted, 1);
    keys.popup = 0;
    Press(form, VK_DOWN);
    EXPECT_EQ(doc.cursor.paragraph, 2);
}

class RecordingHotKeys : public THotKeyManager {
public:
    void HandleKeyDown(TMessage& m) override {
        keys.push_back(static_cast<int>(m.WParam));
        m.Result = m.WParam == VK_DELETE || m.WParam == taken ? 1 : 0;
    }
    WPARAM taken = 0;
    void HandleSysKeyDown(TMessage& m) override {
        sysKeys.push_back(static_cast<int>(m.WParam));
        m.Result = 1;
    }
    std::vector<int> keys, sysKeys;
};

TEST_F(KeyboardTest, KeysTheWindowLeavesGoToTheHotKeyManagerOnce) {
    model::TDoc& doc = OpenFocused(kListDoc);
    TDocForm* form = Form(doc);
    RecordingHotKeys hotKeys;
    SetHotKeyManager(&hotKeys);
    doc.SetCursor(0, 1, 0, 0);
    Press(form, VK_DELETE);
    Press(form, 'Q', 4);
    Press(form, VK_RIGHT);  // the window's own once the hot keys leave it
    EXPECT_EQ(hotKeys.keys, (std::vector<int>{VK_DELETE, 'Q', VK_RIGHT}));
    EXPECT_EQ(doc.cursor.offset, 2);
    // A navigation key the hot keys take (the second key of a chord) moves nothing.
    hotKeys.taken = VK_RIGHT;
    Press(form, VK_RIGHT);
    EXPECT_EQ(doc.cursor.offset, 2);
    hotKeys.taken = 0;
    EXPECT_EQ(SendMessageW(form->Handle(), CN_SYSKEYDOWN, 'F', 0x20000000), 1);
    EXPECT_EQ(hotKeys.sysKeys, std::vector<int>{'F'});
    // While the commands hold the keys back, nothing moves.
    keys.suspended = true;
    Press(form, VK_RIGHT);
    EXPECT_EQ(doc.cursor.offset, 2);
    keys.suspended = false;
    // While the toolbars are customised only F1 reaches the hot keys, and the document stays.
    hotKeys.keys.clear();
    keys.customize = true;
    Press(form, VK_DELETE);
    Press(form, VK_RIGHT);
    Press(form, VK_F1);
    keys.customize = false;
    EXPECT_EQ(hotKeys.keys, std::vector<int>{VK_F1});
    EXPECT_EQ(doc.cursor.offset, 2);
    SetHotKeyManager(nullptr);
}

// A character typed over a selection of two ranges lands in both; spelling as you type sees it at
// each place, the last place sounds, and no pop-up is offered at the marks.
TEST_F(KeyboardTest, TypingOverSeveralRangesIsCheckedAtEachPlace) {
    model::TDoc& doc = OpenFocused(kListDoc);
    TDocForm* form = Form(doc);
    doc.SetCursor(0, 0, 0, 0);
    TypeText(form, u"abcdef ");
    doc.selection->SetCount(2);
    doc.selection->GetRange(0) = model::DocRange{{0, 1, 0, 0}, {0, 2, 0, 0}};
    doc.selection->GetRange(1) = model::DocRange{{0, 4, 0, 0}, {0, 5, 0, 0}};
    doc.cursor = doc.selection->GetRange(0).start;
    keys.typed.clear();
    TypeText(form, u"x");
    EXPECT_EQ(Text(doc, 0).substr(0, 6), u"axcdxf");
    using T = KeyServices::Typed;
    EXPECT_EQ(keys.typed, (std::vector<T>{T{u'x', false, true}, T{u'x', true, true}}));
}

TEST_F(KeyboardTest, TypingNearTheRightEdgeOfALineWarns) {
    model::TDoc& doc = OpenFocused(kListDoc);
    TDocForm* form = Form(doc);
    doc.SetCursor(0, 0, 0, 0);
    editing::TypeTextArguments filler;
    for (int i = 0; i < 120; ++i)
        filler.text += "xy ";
    doc.PerformOperation(editing::EditAction::TypeText, &filler);
    model::DocPosition start{0, 0, 0, 0};
    ASSERT_TRUE(doc.EnsurePositionLaidOut(start, false));
    ASSERT_GT(doc.Paragraph(0)->LineCount(), 1);
    auto warnings = [&] { return std::count(keys.sounds.begin(), keys.sounds.end(), 12500); };

    doc.SetCursor(0, 3, 0, 0);  // early in the first line
    keys.sounds.clear();
    TypeText(form, u"a");
    EXPECT_EQ(warnings(), 0);

    // The last character of the first line.
    layout::TLine* first = layout::LineAt(*doc.Paragraph(0), 0);
    ASSERT_NE(first, nullptr);
    doc.SetCursor(0, first->CharOffset + first->CharCount - 2, 0, 0);
    keys.sounds.clear();
    TypeText(form, u"b");
    EXPECT_EQ(warnings(), 1);
    EXPECT_TRUE(keys.mutes.empty()) << "sounds that mix need no muting";

    // Without the sound device the typing's own sounds stay silent while the character is taken,
    // so that they do not cut the warning off.
    keys.overlap = false;
    ASSERT_TRUE(doc.EnsurePositionLaidOut(start, false));
    first = layout::LineAt(*doc.Paragraph(0), 0);
    ASSERT_NE(first, nullptr);
    doc.SetCursor(0, first->CharOffset + first->CharCount - 2, 0, 0);
    keys.sounds.clear();
    TypeText(form, u"c");
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(keys.mutes, (std::vector<bool>{true, false}));
}

TEST_F(KeyboardTest, ExtendingIntoATableFromOutsideTakesWholeRows) {
    model::TDoc& doc = OpenFocused(kTableDoc);
    TDocForm* form = Form(doc);
    ASSERT_TRUE(doc.IsInTable(0));
    model::DocRange table{};
    doc.GetTableRange(0, table);
    int after = table.end.paragraph + (table.end.offset > 0 ? 1 : 0);
    while (after < doc.ParagraphCount() && doc.IsInTable(after))
        ++after;
    ASSERT_LT(after, doc.GetStoryEnd(model::Story::Main) + 1);
    model::DocRange row{};
    doc.GetRowRange(after - 1, row);
    // From below the table, Shift+Up takes the last row whole.
    doc.SetCursor(after, 0, 0, 0);
    Press(form, VK_UP, 1);
    ASSERT_TRUE(doc.HasSelection());
    const model::DocRange selected = doc.selection->GetRange(0);
    EXPECT_TRUE(selected.start.paragraph < row.start.paragraph ||
                (selected.start.paragraph == row.start.paragraph && selected.start.offset == 0))
        << selected.start.paragraph << "," << selected.start.offset << " row " << row.start.paragraph;
}

TEST_F(KeyboardTest, ShiftArrowsGrowAWholeCellSelectionByCells) {
    model::TDoc& doc = OpenFocused(kTableDoc);
    TDocForm* form = Form(doc);
    model::DocRange cell{}, second{}, below{};
    doc.GetCellRange(0, cell);
    doc.GetNthCellRange(0, 1, second);
    model::DocRange row{};
    doc.GetRowRange(0, row);
    doc.GetNthCellRange(row.end.paragraph + 1, 0, below);
    doc.SetSelection(cell.start.paragraph, cell.start.offset, 0, cell.end.offset, cell.end.paragraph);
    ASSERT_TRUE(doc.IsCellSelection(*doc.selection));
    auto covers = [&](int paragraph) {
        for (int i = 0; i < doc.selection->Count(); ++i) {
            const model::DocRange& r = doc.selection->GetRange(i);
            if (r.start.paragraph <= paragraph && paragraph <= r.end.paragraph)
                return true;
        }
        return false;
    };
    Press(form, VK_RIGHT, 1);
    EXPECT_TRUE(covers(second.start.paragraph));
    EXPECT_FALSE(covers(below.start.paragraph));
    Press(form, VK_DOWN, 1);
    EXPECT_TRUE(covers(below.start.paragraph));
    EXPECT_TRUE(covers(cell.start.paragraph));
    EXPECT_TRUE(doc.IsCellSelection(*doc.selection));
}

// Extending and collapsing by the keys shows at once: no step leaves the old selection on
// screen (each is compared with a fresh paint of the whole view).
TEST_F(KeyboardTest, TheWindowShowsEachSelectionChangeAtOnce) {
    model::TDoc& doc = OpenFocused("rtf/pandoc/formatting.rtf");
    TDocForm* form = Form(doc);
    doc.SetCursor(0, 2, 0, 0);
    doc.Repaint();
    gui.RunUntilIdle();
    auto staleSamples = [&] { return StaleSamples(doc, form); };
    ASSERT_EQ(staleSamples(), 0);
    const struct {
        const char* step;
        WORD key;
        int shift;
        bool selected;
    } steps[] = {
        {"Shift+Right", VK_RIGHT, 1, true},   {"Shift+Right again", VK_RIGHT, 1, true},
        {"Shift+End", VK_END, 1, true},       {"Shift+Down", VK_DOWN, 1, true},
        {"Shift+Up back", VK_UP, 1, true},    {"Shift+Left shrinks", VK_LEFT, 1, true},
        {"Left collapses", VK_LEFT, 0, false}, {"Ctrl+Shift+Down", VK_DOWN, 5, true},
        {"Down collapses", VK_DOWN, 0, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        Press(form, step.key, step.shift);
        EXPECT_EQ(doc.HasSelection(), step.selected);
        EXPECT_EQ(staleSamples(), 0);
    }
}

// Ctrl+Home out of view shows the whole top of the first page, not just the caret's line at
// the window's edge; Ctrl+End brings the last line into view.
TEST_F(KeyboardTest, CtrlHomeShowsTheTopOfTheFirstPage) {
    model::TDoc& doc = OpenFocused(kTableDoc, 600, 300);
    TDocForm* form = Form(doc);
    doc.CompletePagination();
    docwindow::RefreshDocFormLayout(form);
    doc.SetCursor(0, 0, 0, 0);
    doc.ScrollTo(0, 0);
    Press(form, VK_END, 4);
    EXPECT_EQ(doc.cursor.paragraph, doc.GetStoryEnd(model::Story::Main));
    EXPECT_GT(doc.scroll.y, 0);
    EXPECT_TRUE(doc.IsCaretVisible());
    Press(form, VK_HOME, 4);
    EXPECT_EQ(doc.cursor.paragraph, 0);
    EXPECT_EQ(doc.cursor.offset, 0);
    EXPECT_EQ(doc.scroll.y, 0);
}

// A key whose new line goes below the window scrolls the view: the window moves the pixels it
// drew and paints only the uncovered strip and the changed lines. A mark drawn beside the page
// travels with the scroll (a whole repaint would wipe it), and apart from it the window shows
// what a fresh paint of the whole view shows.
TEST_F(KeyboardTest, AKeyThatScrollsMovesTheDrawnPixelsAndShowsTheSameAsAFreshPaint) {
    model::TDoc& doc = OpenFocused(kTableDoc, 700, 500);
    TDocForm* form = Form(doc);
    doc.SetCursor(0, 0, 0, 0);
    doc.ScrollTo(0, 0);
    doc.Repaint();
    ASSERT_EQ(StaleSamples(doc, form), 0);
    const RECT page = doc.GetPageRect(0);
    const RECT& area = form->TextArea;
    const POINT mark{area.left + (page.left - doc.scroll.x) / 2, (area.top + area.bottom) / 2};
    ASSERT_GT(page.left - doc.scroll.x, 8) << "the page leaves a margin beside it";
    const auto drawMark = [&] {
        HDC dc = GetDC(form->Handle());
        const RECT r{mark.x, mark.y, mark.x + 2, mark.y + 2};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &r, red);
        DeleteObject(red);
        ReleaseDC(form->Handle(), dc);
    };
    const auto markAt = [&](int y) {
        HDC dc = GetDC(form->Handle());
        const COLORREF c = GetPixel(dc, mark.x, y);
        ReleaseDC(form->Handle(), dc);
        return c == RGB(255, 0, 0);
    };
    int keys = 0;
    for (int scrollBefore = doc.scroll.y; doc.scroll.y == scrollBefore && keys < 2000; ++keys) {
        drawMark();
        TypeText(form, u"w");
        gui.RunUntilIdle();
    }
    const int delta = doc.scroll.y;
    ASSERT_GT(delta, 0) << "no key scrolled after " << keys;
    ASSERT_LT(delta, 150);
    EXPECT_TRUE(markAt(mark.y - delta)) << "the drawn pixels moved up by the scroll";
    EXPECT_FALSE(markAt(mark.y));
    EXPECT_EQ(StaleSamples(doc, form), 1) << "only the moved mark differs from a fresh paint";
}

// Keys typed into the first line of a paragraph that wraps onto several lines paint only the
// lines they changed; whatever they rewrap (a word pushed to the next line, a line the paragraph
// gains, a word pulled back by Backspace) still shows at once, as a fresh paint shows it.
TEST_F(KeyboardTest, KeysInAWrappedParagraphShowWhatAFreshPaintShows) {
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += " word" + std::to_string(i);
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 Start" + words +
                            "\\par After" + words + "\\par}";
    model::TDoc& doc = OpenBytesFocused(rtf, "wrapped.rtf", 900, 700);
    TDocForm* form = Form(doc);
    ASSERT_GE(doc.Paragraph(0)->LineCount(), 3);
    const int lines = doc.Paragraph(0)->LineCount();
    doc.SetCursor(0, 5, 0, 0);
    doc.Repaint();
    ASSERT_EQ(StaleSamples(doc, form), 0);
    const struct {
        const char* step;
        std::u16string typed;
        int backspaces;
    } steps[] = {
        {"a letter", u"x", 0},
        {"a word that pushes the first line's last word down", u" longer words pushed down", 0},
        {"words until the paragraph gains a line", u" and more words until another line is needed here too", 0},
        {"Backspace pulls words back", u"", 30},
    };
    int mostLines = lines;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        TypeText(form, step.typed);
        for (int i = 0; i < step.backspaces; ++i)
            Press(form, VK_BACK);
        EXPECT_EQ(StaleSamples(doc, form), 0);
        mostLines = std::max(mostLines, doc.Paragraph(0)->LineCount());
    }
    EXPECT_GT(mostLines, lines) << "the paragraph gained a line";
}

}  // namespace
// The window shows what the keys select: the pixels over the characters change as Shift+Right
// takes them and come back when Left lets them go; in a table, a cell of one paragraph whose
// end the keys take shows selected as a whole cell.
TEST_F(KeyboardTest, TheSelectionTheKeysMakeIsPaintedAndUnpainted) {
    const std::string table = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\trowd\\cellx3000\\cellx6000"
                              "\\pard\\intbl Alphabet\\cell Beta gamma\\cell\\row\\pard After\\par}";
    for (const bool inTable : {false, true}) {
        SCOPED_TRACE(inTable);
        model::TDoc& doc = inTable ? OpenBytes(table, "cells.rtf") : Open(kListDoc);
        TDocForm* form = Form(doc);
        form->SetBounds(0, 0, 700, 500);
        SetFocus(form->Handle());
        gui.RunUntilIdle();
        // A paragraph of six characters or more; in the table, a whole cell.
        int p = 0;
        for (; p < doc.ParagraphCount(); ++p) {
            model::DocRange cell{};
            doc.GetCellRange(p, cell);
            if (doc.ParLength(p) >= 6 && doc.IsInTable(p) == inTable && !doc.IsRowEndParagraph(p) &&
                cell.start.paragraph == cell.end.paragraph)
                break;
        }
        ASSERT_LT(p, doc.ParagraphCount());
        doc.SetCursor(p, 0, 0, 0);
        doc.Repaint();
        model::DocPosition at{p, 1, 0, -1};
        ASSERT_TRUE(doc.EnsurePositionLaidOut(at, false));
        layout::TLine* line = layout::LineAt(*doc.Paragraph(p), at.line);
        ASSERT_TRUE(line && line->Box && line->CharCount > 4);
        const POINT origin = layout::MapBoxScreenPointToAncestor(line->Box, POINT{0, 0}, nullptr);
        auto x = [&](int offset) {
            return origin.x + doc.TwipsToPixelsX(line->Box->Insets.left) +
                   doc.ApplyZoom(layout::GetCharXInLine(*line, offset - line->CharOffset));
        };
        const int top = origin.y + doc.TwipsToPixelsY(line->Top);
        const POINT from = form->DocToClient(POINT{x(1) + 1, top + 2});
        const POINT to = form->DocToClient(POINT{x(4) - 1, top + layout::GetLinePixelHeight(*line) - 2});
        // The characters 1 to 3, away from the caret at either end.
        auto pixels = [&] {
            gui.RunUntilIdle();
            std::vector<COLORREF> out;
            HDC dc = GetDC(form->Handle());
            for (int py = from.y; py < to.y; ++py)
                for (int px = from.x; px < to.x; ++px)
                    out.push_back(GetPixel(dc, px, py));
            ReleaseDC(form->Handle(), dc);
            return out;
        };
        const std::vector<COLORREF> plain = pixels();
        ASSERT_FALSE(plain.empty());
        const int presses = inTable ? doc.ParLength(p) : 5;
        for (int i = 0; i < presses; ++i)
            Press(form, VK_RIGHT, 1);
        ASSERT_TRUE(doc.HasSelection());
        EXPECT_EQ(doc.IsCellSelection(*doc.selection), inTable);
        EXPECT_NE(pixels(), plain) << "the selected characters show selected";
        Press(form, VK_LEFT);
        ASSERT_FALSE(doc.HasSelection());
        EXPECT_EQ(pixels(), plain) << "the collapsed selection leaves the characters plain";
        docs.clear();
        gui.RunUntilIdle();
    }
}

// A whole cell the keys selected grows one cell at a time from the corner the keys moved:
// the caret standing past the cell after Shift+Right does not count as a selected cell.
TEST_F(KeyboardTest, ShiftArrowsFromAKeySelectedCellGoOneCellAtATime) {
    const std::string row = "\\trowd\\cellx2000\\cellx4000\\cellx6000\\cellx8000\\pard\\intbl ";
    const std::string table = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}" + row +
                              "Name\\cell Qty\\cell Price\\cell A\\cell\\row" + row +
                              "Apple\\cell 3\\cell 1.20\\cell B\\cell\\row\\pard After\\par}";
    model::TDoc& doc = OpenBytes(table, "cells.rtf");
    TDocForm* form = Form(doc);
    SetFocus(form->Handle());
    gui.RunUntilIdle();
    ASSERT_EQ(Text(doc, 5), u"Apple");
    // The paragraphs of the selected cells, in order.
    auto cells = [&] {
        std::vector<int> out;
        for (int i = 0; i < doc.selection->Count(); ++i) {
            const model::DocRange& r = doc.selection->GetRange(i);
            for (int p = r.start.paragraph; p <= r.end.paragraph; ++p)
                if (!doc.IsRowEndParagraph(p) && (p < r.end.paragraph || r.end.offset > 0))
                    out.push_back(p);
        }
        return out;
    };
    doc.SetCursor(5, 0, 0, 0);
    for (int i = 0; i < 6; ++i)
        Press(form, VK_RIGHT, 1);
    ASSERT_TRUE(doc.IsCellSelection(*doc.selection));
    EXPECT_EQ(cells(), (std::vector<int>{5}));
    Press(form, VK_RIGHT, 1);
    EXPECT_EQ(cells(), (std::vector<int>{5, 6}));
    Press(form, VK_LEFT, 1);
    EXPECT_EQ(cells(), (std::vector<int>{5}));
    Press(form, VK_UP, 1);
    EXPECT_EQ(cells(), (std::vector<int>{0, 5}));
}

}  // namespace docwindow_test

namespace docwindow_test {
namespace {

// Tab and Shift+Tab through a table taller than the window: every cell they go to is brought
// into view, down past the window's bottom and back up past its top.
TEST_F(KeyboardTest, TabAndShiftTabBringTheCellTheyGoToIntoView) {
    editing::InstallTableSelection();
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
    for (int row = 1; row <= 40; ++row)
        rtf += "\\trowd\\cellx3000\\cellx6000\\pard\\intbl r" + std::to_string(row) + "A\\cell r" +
               std::to_string(row) + "B\\cell\\row\n";
    rtf += "\\pard after\\par}";
    model::TDoc& doc = OpenBytesFocused(rtf, "/tmp/tall-table.rtf", 700, 300);
    TDocForm* form = Form(doc);
    doc.ScrollTo(0, 0);
    doc.SetCursor(0, 0, 0, 0);
    gui.RunUntilIdle();
    // The cell's line meets the view and the caret stands in it, inside the view.
    auto shown = [&](const char* key, int step) {
        ASSERT_TRUE(doc.HasSelection()) << key << " " << step;
        model::DocPosition at = doc.cursor;
        ASSERT_EQ(at.paragraph, doc.selection->GetRange(0).start.paragraph) << key << " " << step;
        ASSERT_TRUE(doc.EnsurePositionLaidOut(at, false));
        const layout::TLine& line = *layout::LineAt(*doc.Paragraph(at.paragraph), at.line);
        const int top = layout::MapBoxScreenPointToAncestor(line.Box, POINT{0, 0}, nullptr).y + doc.TwipsToPixelsY(line.Top);
        const int bottom = top + doc.TwipsToPixelsY(line.Height);
        const SIZE client = layout::ViewClientSize(doc);
        EXPECT_TRUE(top < doc.scroll.y + client.cy && bottom > doc.scroll.y)
            << key << " " << step << ": line " << top << "-" << bottom << ", view from " << doc.scroll.y;
        EXPECT_TRUE(doc.caret.position.y >= top && doc.caret.position.y < bottom) << key << " " << step;
        EXPECT_TRUE(doc.IsCaretVisible()) << key << " " << step;
    };
    for (int step = 1; step <= 30; ++step) {
        Press(form, VK_TAB);
        shown("Tab", step);
    }
    for (int step = 1; step <= 30; ++step) {
        Press(form, VK_TAB, 1);
        shown("Shift+Tab", step);
    }
}

}  // namespace
}  // namespace docwindow_test

namespace docwindow_test {
namespace {

// Deleting the break between a one-column section and a two-column one joins them: the pages
// before the edited one are laid out again with the section that stays, not kept with the one
// that went with the break; undo brings both back on their pages.
TEST_F(KeyboardTest, DeletingASectionBreakLaysOutTheWholeJoinedSectionAgain) {
    editing::InstallTextDeletion();
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
    for (int i = 0; i < 120; ++i)
        rtf += "\\pard line " + std::to_string(i) + "\\par\n";
    rtf += "\\pard last of one\\sect\\sectd\\cols2 \\pard two\\par}";
    model::TDoc& doc = OpenBytesFocused(rtf, "/tmp/two-sections.rtf", 700, 500);
    doc.CompletePagination();
    ASSERT_EQ(doc.SectionCount(), 2);
    ASSERT_GT(doc.pages.Count(), 2);
    const int breakParagraph = doc.Section(0)->lastParagraph;
    model::TSection* first = doc.Section(0);
    editing::DeleteTextArguments args;
    args.range = {{breakParagraph, doc.ParLength(breakParagraph) - 1, 0, 0}, {breakParagraph + 1, 0, 0, 0}};
    doc.PerformOperation(editing::EditAction::DeleteText, &args);
    ASSERT_EQ(doc.SectionCount(), 1);
    doc.CompletePagination();
    for (int p = 0; p < doc.pages.Count(); ++p)
        EXPECT_EQ(doc.pages.GetAs<layout::TPage>(p)->Section, doc.Section(0)) << "page " << p;
    doc.Undo(true);
    ASSERT_EQ(doc.SectionCount(), 2);
    doc.CompletePagination();
    EXPECT_EQ(doc.pages.GetAs<layout::TPage>(0)->Section, first);
    EXPECT_EQ(doc.pages.GetAs<layout::TPage>(doc.pages.Count() - 1)->Section, doc.Section(1));
}

}  // namespace
}  // namespace docwindow_test
