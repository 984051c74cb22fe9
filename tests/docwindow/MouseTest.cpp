// The mouse in a document window: what the hit test finds under a point, clicks placing the
// caret, selections dragged by characters, words, lines and paragraphs, Shift+click, links, and
// selected text dragged to a new place.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DocWindowFixture.h"
#include "ShapeOnPage.h"
#include "docwindow/DocHitTest.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "editing/shapes/ShapeFormatting.h"
#include "model/Shapes.h"
#include "model/ViewState.h"
#include "editing/tables/TableSelection.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "layout/BoxLayout.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/LineBidi.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "model/Paragraph.h"
#include "platform/Keyboard.h"
#include "platform/User.h"
#include "framework/forms/Hints.h"
#include "layout/PaintBoxes.h"
#include "editing/lists/ListNumbering.h"
#include "editing/tables/TableColumns.h"
#include "editing/tables/TableFormat.h"

namespace docwindow_test {
namespace {

using docwindow::HitInfo;
using docwindow::TDocForm;

constexpr const char* kLink = "rtf/pandoc/link.rtf";

class MouseServices : public FakeServices {
public:
    bool DragAndDropEditing() override { return dragAndDrop; }
    bool SelectWholeWords() override { return wholeWords; }
    bool CtrlClickFollowsLinks() override { return ctrlFollows; }
    void FollowLink(model::TDoc& doc, model::TField* link) override {
        followed.push_back(link);
        if (realFollow)
            DocWindowServices::FollowLink(doc, link);
    }
    void SetStatusText(int panel, const std::u16string& text) override {
        if (panel == 2)
            status.push_back(text);
    }
    void ShowMessage(const std::u16string& text) override { shown.push_back(text); }
    void ShowMergedPopupMenu(int, int, const std::vector<TPopupMenu*>&, const RECT*) override { ++menus; }
    int menus = 0;
    void AddEntropy(std::uint32_t value) override { entropy.push_back(value); }
    std::vector<std::uint32_t> entropy;
    int MouseTool() override { return tool; }
    bool PickFormat(model::TDoc&, const model::DocPosition& at) override {
        picked.push_back(at);
        return true;
    }
    void OpenWebAddress(const std::u16string& address) override { opened.push_back(address); }
    bool EventSoundSwitchedOff(int event) override { return std::find(soundsOff.begin(), soundsOff.end(), event) != soundsOff.end(); }
    // The operation kind the watched document holds for the command's operation.
    bool ExecuteCommand(int command) override {
        kindsAtCommand.push_back(watched ? watched->operationKindOverride : -1);
        return FakeServices::ExecuteCommand(command);
    }
    void FollowFieldLink(model::TDoc& doc, model::TField* field) override {
        fieldLinks.push_back(field);
        DocWindowServices::FollowFieldLink(doc, field);
    }
    std::vector<int> soundsOff, kindsAtCommand;
    model::TDoc* watched = nullptr;
    std::vector<model::TField*> fieldLinks;
    void ShowSymbol(const std::u16string& font, std::uint32_t code) override { symbols.emplace_back(font, code); }
    std::vector<std::u16string> opened;
    std::vector<std::pair<std::u16string, std::uint32_t>> symbols;
    int tool = 0;
    std::vector<model::DocPosition> picked;
    bool dragAndDrop = true, ctrlFollows = true, realFollow = false, wholeWords = false;
    std::vector<model::TField*> followed;
    std::vector<std::u16string> status, shown;
};

class MouseTest : public DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        docwindow::SetDocWindowServices(&mouse);
        editing::InstallTyping();
    }
    void TearDown() override {
        gui.KeyUp(VK_SHIFT);
        gui.KeyUp(VK_CONTROL);
        DocWindowTest::TearDown();
    }

    // The client point where a position's caret is drawn (the left edge of its character on a
    // left-to-right line), halfway down its line.
    static POINT PointAt(model::TDoc& doc, int paragraph, int offset, int dx = 1) {
        model::DocPosition p{paragraph, offset, 0, -1};
        EXPECT_TRUE(doc.EnsurePositionLaidOut(p, false));
        layout::TLine* line = layout::LineAt(*doc.Paragraph(paragraph), p.line);
        EXPECT_NE(line, nullptr);
        const POINT origin = layout::MapBoxScreenPointToAncestor(line->Box, POINT{0, 0}, nullptr);
        const int x = origin.x + doc.TwipsToPixelsX(line->Box->Insets.left) +
                      doc.ApplyZoom(layout::GetCaretXInLine(*line, offset - line->CharOffset));
        const int y = origin.y + doc.TwipsToPixelsY(line->Top) + layout::GetLinePixelHeight(*line) / 2;
        return Form(doc)->DocToClient(POINT{x + dx, y});
    }
    // The point of a text position, scrolled into view first.
    POINT Visible(model::TDoc& doc, int paragraph, int offset, int dx = 1) {
        doc.SetCursor(paragraph, offset, 0, 0);
        doc.ScrollToCaret(0);
        gui.RunUntilIdle();
        return PointAt(doc, paragraph, offset, dx);
    }
    // The paragraph holding a text.
    static int ParagraphWith(model::TDoc& doc, const std::u16string& text) {
        for (int p = 0; p < doc.ParagraphCount(); ++p) {
            std::u16string s;
            doc.GetRangeTextW(model::DocRange{{p, 0, 0, 0}, {p, doc.ParLength(p), 0, 0}}, 0, s);
            if (s.find(text) != std::u16string::npos)
                return p;
        }
        return -1;
    }
    static model::DocRange Selected(model::TDoc& doc) { return doc.selection->GetRange(0); }
    // The paragraph each selected range starts in.
    static std::vector<int> SelectedParagraphs(model::TDoc& doc) {
        std::vector<int> out;
        for (int i = 0; doc.HasSelection() && i < doc.selection->Count(); ++i)
            out.push_back(doc.selection->GetRange(i).start.paragraph);
        return out;
    }

    MouseServices mouse;
};

TEST_F(MouseTest, TheHitTestFindsTheTextPositionAndTheEmptyPlaces) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    const int bold = ParagraphWith(doc, u"bold and italics");
    ASSERT_GE(bold, 0);
    // Left of a character and halfway between two boundaries: the right-hand boundary.
    HitInfo hit;
    POINT at = Visible(doc, bold, 2);
    form->HitTest(at.x, at.y, hit, 0);
    EXPECT_EQ(hit.CaretPos.paragraph, bold);
    EXPECT_EQ(hit.CaretPos.offset, 2);
    EXPECT_TRUE(hit.InLineExtent && hit.InLineHeight);
    EXPECT_NE(hit.Box, nullptr);
    EXPECT_NE(hit.TextBox, nullptr);
    const POINT left = PointAt(doc, bold, 2, 0), right = PointAt(doc, bold, 3, 0);
    if ((right.x - left.x) % 2 == 0) {
        form->HitTest((left.x + right.x) / 2, left.y, hit, 0);
        EXPECT_EQ(hit.CaretPos.offset, 3);
        EXPECT_EQ(hit.SpanPos.offset, 2);
    }
    // Right of the line's end: the caret before the paragraph mark, outside the extent.
    form->HitTest(left.x + 600, left.y, hit, 0);
    EXPECT_EQ(hit.CaretPos.paragraph, bold);
    EXPECT_EQ(hit.CaretPos.offset, doc.ParLength(bold) - 1);
    EXPECT_FALSE(hit.InLineExtent);
    EXPECT_EQ(hit.Field, nullptr);
    EXPECT_FALSE(hit.OnInlinePicture);
    // Far left of the text: the selection bar.
    const RECT page = doc.GetPageRect(0);
    const POINT margin = form->DocToClient(POINT{page.left + 20, form->ClientToDoc(left).y});
    form->HitTest(margin.x, margin.y, hit, 0);
    EXPECT_TRUE(hit.InSelectionBar);
    EXPECT_EQ(hit.CaretPos.offset, 0);
    // The grey space left of the page: no box, no caret position.
    const POINT grey = form->DocToClient(POINT{page.left - 5, form->ClientToDoc(left).y});
    if (grey.x >= 0) {
        form->HitTest(grey.x, grey.y, hit, 0);
        EXPECT_EQ(hit.Box, nullptr);
        EXPECT_EQ(hit.CaretPos.paragraph, docwindow::kNoHitParagraph);
        EXPECT_FALSE(hit.OnPageGap);
    }
}

// A click finds the caret place drawn nearest: on a line holding Hebrew words each place is
// found where the caret is drawn for it, and a click inside a Devanagari conjunct puts the caret
// at one of its ends, never between its letters.
TEST_F(MouseTest, ClicksFindThePlaceDrawnThereAndNeverSplitAConjunct) {
    model::TDoc& doc = OpenBytes("{\\rtf1 ab \\u1488?\\u1489?\\u1490? de\\par "
                                 "\\u2344?\\u2325?\\u2381?\\u2359?\\u2340?\\par}",
                                 "scripts.rtf");
    TDocForm* form = Form(doc);
    auto caretPoint = [&](int paragraph, int offset) { return PointAt(doc, paragraph, offset, 0); };
    HitInfo hit;
    for (int offset = 0; offset <= 9; ++offset) {
        const POINT at = caretPoint(0, offset);
        form->HitTest(at.x, at.y, hit, 0);
        EXPECT_EQ(hit.CaretPos.offset, offset) << "x " << at.x;
    }
    // The Hebrew run's left end is the place after its last letter.
    EXPECT_LT(caretPoint(0, 6).x, caretPoint(0, 5).x);
    EXPECT_GT(caretPoint(0, 3).x, caretPoint(0, 4).x);

    // Na, then the conjunct ka-virama-ssa (stored 1-3), then ta.
    const POINT start = caretPoint(1, 1), end = caretPoint(1, 4);
    ASSERT_LT(start.x + 2, end.x);
    for (int x = start.x; x <= end.x; ++x) {
        form->HitTest(x, start.y, hit, 0);
        EXPECT_TRUE(hit.CaretPos.offset == 1 || hit.CaretPos.offset == 4) << "x " << x << ": " << hit.CaretPos.offset;
    }
}

TEST_F(MouseTest, ClicksPlaceTheCaretAndDragsSelect) {
    model::TDoc& doc = Open(kFormatting);
    HWND window = Form(doc)->Handle();
    const int bold = ParagraphWith(doc, u"bold and italics");
    ASSERT_GE(bold, 0);
    for (int offset : {0, 3, 9}) {
        const POINT at = Visible(doc, bold, offset);
        mouse.entropy.clear();
        gui.Click(window, at);
        // The press and the release feed the random pool.
        EXPECT_EQ(mouse.entropy, (std::vector<std::uint32_t>{static_cast<std::uint32_t>(at.x + at.y),
                                                             static_cast<std::uint32_t>(at.x + at.y)}));
        EXPECT_EQ(doc.cursor.paragraph, bold);
        EXPECT_EQ(doc.cursor.offset, offset);
        EXPECT_FALSE(doc.HasSelection());
        gui.Advance(1000);  // no double click
    }
    // A press, a move past the threshold and a release select the characters between.
    const POINT from = Visible(doc, bold, 2);
    gui.MouseDown(window, from);
    gui.MoveTo(window, PointAt(doc, bold, 8));
    gui.MouseUp(window, PointAt(doc, bold, 8));
    ASSERT_TRUE(doc.HasSelection());
    EXPECT_EQ(Selected(doc).start.offset, 2);
    EXPECT_EQ(Selected(doc).end.offset, 8);
    EXPECT_EQ(doc.cursor.offset, 8);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(Form(doc)->HasFlag(docwindow::DocFlag::MouseSelecting));
    gui.Advance(1000);
    // Shift+click extends from the anchor; a drag into the next paragraph takes it along.
    gui.KeyDown(VK_SHIFT);
    gui.Click(window, PointAt(doc, bold, 12));
    gui.KeyUp(VK_SHIFT);
    EXPECT_EQ(Selected(doc).start.offset, 2);
    EXPECT_EQ(Selected(doc).end.offset, 12);
    gui.Advance(1000);
    gui.MouseDown(window, Visible(doc, bold, 1));
    gui.MoveTo(window, PointAt(doc, bold + 1, 3));
    gui.MouseUp(window, PointAt(doc, bold + 1, 3));
    EXPECT_EQ(Selected(doc).start.paragraph, bold);
    EXPECT_EQ(Selected(doc).start.offset, 1);
    EXPECT_EQ(Selected(doc).end.paragraph, bold + 1);
    EXPECT_EQ(Selected(doc).end.offset, 3);
}

// With a selection, Ctrl+click puts the caret at the point and keeps the selection; a Ctrl+drag
// from there adds its range.
TEST_F(MouseTest, CtrlClickWithASelectionMovesTheCaretAndACtrlDragAddsARange) {
    model::TDoc& doc = Open(kFormatting);
    HWND window = Form(doc)->Handle();
    const int bold = ParagraphWith(doc, u"bold and italics");
    ASSERT_GE(bold, 0);
    gui.MouseDown(window, Visible(doc, bold, 1));
    gui.MoveTo(window, PointAt(doc, bold, 4));
    gui.MouseUp(window, PointAt(doc, bold, 4));
    gui.Advance(1000);
    gui.KeyDown(VK_CONTROL);
    gui.Click(window, PointAt(doc, bold, 10));
    EXPECT_EQ(doc.cursor.paragraph, bold);
    EXPECT_EQ(doc.cursor.offset, 10);
    ASSERT_EQ(doc.selection->Count(), 1);
    EXPECT_EQ(Selected(doc).start.offset, 1);
    EXPECT_EQ(Selected(doc).end.offset, 4);
    gui.Advance(1000);
    gui.MouseDown(window, PointAt(doc, bold, 8));
    gui.MoveTo(window, PointAt(doc, bold, 12));
    gui.MouseUp(window, PointAt(doc, bold, 12));
    gui.KeyUp(VK_CONTROL);
    ASSERT_EQ(doc.selection->Count(), 2);
    EXPECT_EQ(doc.selection->GetRange(0).start.offset, 1);
    EXPECT_EQ(doc.selection->GetRange(0).end.offset, 4);
    EXPECT_EQ(doc.selection->GetRange(1).start.offset, 8);
    EXPECT_EQ(doc.selection->GetRange(1).end.offset, 12);
}

// The Highlight and Font color tools name their undo steps after themselves; the double click
// sounds only while the click's sound is switched on.
TEST_F(MouseTest, TheColourToolsNameTheirStepsAndTheDoubleClickSoundsWithTheClickSound) {
    model::TDoc& doc = Open(kFormatting);
    mouse.watched = &doc;
    HWND window = Form(doc)->Handle();
    const int bold = ParagraphWith(doc, u"bold and italics");
    ASSERT_GE(bold, 0);
    Visible(doc, bold, 0);
    const struct {
        int tool, command, kind;
    } tools[] = {{4, 12500, editing::OperationKind::Highlight}, {5, 12520, editing::OperationKind::FontColor}};
    for (const auto& t : tools) {
        gui.Advance(1000);
        mouse.tool = t.tool;
        mouse.commands.clear();
        mouse.kindsAtCommand.clear();
        gui.MouseDown(window, PointAt(doc, bold, 1));
        gui.MoveTo(window, PointAt(doc, bold, 6));
        gui.MouseUp(window, PointAt(doc, bold, 6));
        const auto at = std::find(mouse.commands.begin(), mouse.commands.end(), t.command);
        ASSERT_NE(at, mouse.commands.end()) << t.tool;
        EXPECT_EQ(mouse.kindsAtCommand[static_cast<std::size_t>(at - mouse.commands.begin())], t.kind) << t.tool;
        EXPECT_EQ(doc.operationKindOverride, editing::kNoKindOverride) << "the next operation keeps its own name";
    }
    mouse.tool = 0;
    for (const bool off : {false, true}) {
        gui.Advance(1000);
        mouse.soundsOff = off ? std::vector<int>{13000} : std::vector<int>{};
        mouse.sounds.clear();
        gui.DoubleClick(window, PointAt(doc, bold, 2));
        EXPECT_EQ(std::count(mouse.sounds.begin(), mouse.sounds.end(), 13100), off ? 0 : 1) << off;
    }
}

// Easy Hand shows the fist from the press, and keeps the pointer where the page can still
// follow it: at the top of the document it cannot be dragged down.
TEST_F(MouseTest, EasyHandGrabsWithTheFistAndKeepsThePointerWhereThePageCanFollow) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n";
    for (int i = 0; i < 200; ++i)
        rtf += "\\pard Line " + std::to_string(i) + "\\par\n";
    model::TDoc& doc = OpenBytes(rtf + "}", "long.rtf");
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    mouse.tool = 1;
    doc.ScrollTo(0, 0);
    gui.RunUntilIdle();
    const POINT press{(form->TextArea.left + form->TextArea.right) / 2, (form->TextArea.top + form->TextArea.bottom) / 2};
    const POINT screen = testing_support::GuiHarness::OnScreen(window, press);
    gui.MouseDown(window, press);
    EXPECT_TRUE(form->HasFlag(docwindow::DocFlag::Panning));
    EXPECT_EQ(form->Cursor, 18) << "the fist";
    gui.MoveTo(window, POINT{press.x, press.y + 40});
    RECT clip{};
    GetClipCursor(&clip);
    EXPECT_EQ(clip.bottom, screen.y + 1);
    EXPECT_LT(clip.top, screen.y - 30);
    EXPECT_EQ(doc.scroll.y, 0);
    gui.MoveTo(window, POINT{press.x, press.y - 30});
    EXPECT_EQ(doc.scroll.y, 30);
    gui.MouseUp(window, POINT{press.x, press.y - 30});
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::Panning));
    GetClipCursor(&clip);
    EXPECT_GT(clip.bottom, screen.y + 100) << "the pointer is free again";
    mouse.tool = 0;
}

// While the header is edited, a press on the footer enters the footer and places the caret
// where it fell.
TEST_F(MouseTest, APressOnTheFooterWhileTheHeaderIsEditedEntersTheFooter) {
    const HeaderEdited edited = OpenWithHeaderEdited();
    ASSERT_GE(edited.onFooter.x, 0);
    model::TDoc& doc = *edited.doc;
    const std::uint32_t footer = edited.footer;
    gui.Click(Form(doc)->Handle(), edited.onFooter);
    EXPECT_EQ(doc.editedHeaderFooter, footer);
    int first = 0, last = 0;
    ASSERT_TRUE(doc.GetHeaderFooterRange(footer, first, last));
    EXPECT_TRUE(doc.cursor.paragraph >= first && doc.cursor.paragraph <= last) << doc.cursor.paragraph;
    EXPECT_GT(doc.cursor.offset, 0) << "the caret stands where the footer was pressed";
}

// A Shift+click selects without a drag: the window shows the selection as soon as the
// button goes down, before any other repaint.
TEST_F(MouseTest, AShiftClickShowsItsSelectionAtOnce) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const int bold = ParagraphWith(doc, u"bold and italics");
    ASSERT_GE(bold, 0);
    gui.Click(window, Visible(doc, bold, 1));
    gui.Advance(1000);
    doc.Repaint();
    const POINT from = PointAt(doc, bold, 4, 1), to = PointAt(doc, bold, 7, -1);
    auto pixels = [&] {
        gui.RunUntilIdle();
        std::vector<COLORREF> out;
        HDC dc = GetDC(window);
        for (int x = from.x; x < to.x; ++x)
            out.push_back(GetPixel(dc, x, from.y));
        ReleaseDC(window, dc);
        return out;
    };
    const std::vector<COLORREF> plain = pixels();
    ASSERT_FALSE(plain.empty());
    gui.KeyDown(VK_SHIFT);
    gui.MouseDown(window, PointAt(doc, bold, 9));
    ASSERT_TRUE(doc.HasSelection());
    EXPECT_NE(pixels(), plain) << "the characters between show selected";
    gui.MouseUp(window, PointAt(doc, bold, 9));
    gui.KeyUp(VK_SHIFT);
}

// A picture standing in the text that is made taller (by its handles or its properties) makes
// its line taller: the paragraph is laid out again.
TEST_F(MouseTest, AnInlinePictureMadeTallerMakesItsLineTaller) {
    editing::InstallShapeFormatting();
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\pard Pic: {\\pict\\pngblip\\picw1\\pich1"
        "\\picwgoal600\\pichgoal600 89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944"
        "4154789c63f8cfc0000003010100c9fe92ef0000000049454e44ae426082}\\par After\\par}";
    model::TDoc& doc = OpenBytes(rtf, "picture.rtf");
    model::TShape* picture = nullptr;
    for (int i = 0; i < doc.shapes.Count() && !picture; ++i)
        picture = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc.shapes.GetInt(i)),
                                                            model::ModelObjectKind::Shape);
    ASSERT_NE(picture, nullptr);
    auto lineHeight = [&] {
        model::DocPosition at{0, 0, 0, -1};
        EXPECT_TRUE(doc.EnsurePositionLaidOut(at, false));
        return layout::LineAt(*doc.Paragraph(0), at.line)->Height;
    };
    const std::int32_t before = lineHeight();
    editing::FormatShapesArguments arguments;
    arguments.mode = editing::FormatShapesMode::Properties;
    arguments.shapes.push_back(picture);
    model::TShapeProps props = picture->Props();
    props.scaleY = picture->Props().scaleY * 3;
    arguments.data.properties.push_back(props);
    doc.PerformOperation(editing::EditAction::FormatShapes, &arguments);
    gui.RunUntilIdle();
    EXPECT_GE(lineHeight(), before + 1000) << "the picture grew by 1200 twips";
}

// A picture shown at twice its size stretched far to the right: the outline and the status
// stop at ten times the unscaled width, which is what the release gives.
TEST_F(MouseTest, AStretchedPictureStopsAtTheLargestScale) {
    editing::InstallShapeFormatting();
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\pard Pic: {\\pict\\pngblip\\picw1\\pich1"
        "\\picwgoal600\\pichgoal600\\picscalex200\\picscaley200 89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944"
        "4154789c63f8cfc0000003010100c9fe92ef0000000049454e44ae426082}\\par After\\par}";
    model::TDoc& doc = OpenBytes(rtf, "picture.rtf");
    TDocForm* form = Form(doc);
    doc.SetSelection(0, 5, 0, 6, 0);
    ASSERT_TRUE(doc.IsSingleShapeSelected());
    gui.RunUntilIdle();
    const POINT inside = PointAt(doc, 0, 5, 4);
    HitInfo hit;
    form->HitTest(inside.x, inside.y, hit, 0);
    ASSERT_NE(hit.PictureShape, nullptr);
    model::TShape* picture = hit.PictureShape;
    ASSERT_EQ(picture->Props().scaleX, 200);
    const RECT r = hit.PictureRect;
    const POINT handle = form->DocToClient(POINT{r.right - 2, (r.top + r.bottom) / 2});
    form->HitTest(handle.x, handle.y, hit, 0);
    ASSERT_EQ(hit.PictureHandle, 5);
    gui.MouseDown(form->Handle(), handle);
    gui.MoveTo(form->Handle(), POINT{handle.x + (r.right - r.left) * 6, handle.y});
    ASSERT_FALSE(mouse.status.empty());
    EXPECT_EQ(mouse.status.back(), u"Picture size: 1000% on width, 200% on height");
    gui.MouseUp(form->Handle(), POINT{handle.x + (r.right - r.left) * 6, handle.y});
    EXPECT_EQ(picture->Props().scaleX, 1000);
    EXPECT_EQ(picture->Props().scaleY, 200);
}

// A selection made with the mouse comes on screen at once, and goes when a click collapses it:
// clicks are no commands, so no command's repaint shows them (a word with other occurrences
// was shown only by the occurrence search's repaint).
TEST_F(MouseTest, ASelectionMadeWithTheMouseIsPaintedAtOnce) {
    model::TDoc& doc = Open(kFormatting);
    HWND window = Form(doc)->Handle();
    const int bold = ParagraphWith(doc, u"bold and italics");
    ASSERT_GE(bold, 0);
    const POINT from = Visible(doc, bold, 5);
    const POINT to = PointAt(doc, bold, 8);
    const RECT word{from.x, from.y - 3, to.x, from.y + 3};
    const std::set<COLORREF> plain = ColoursIn(window, word);
    const auto selectionShown = [&] {
        const std::set<COLORREF> now = ColoursIn(window, word);
        return std::any_of(now.begin(), now.end(), [&](COLORREF c) { return !plain.count(c); });
    };
    struct Case {
        const char* how;
        std::function<void()> select;
    } cases[] = {
        {"double click", [&] { gui.DoubleClick(window, from); }},
        {"drag", [&] {
             gui.MouseDown(window, from);
             gui.MoveTo(window, POINT{from.x + 10, from.y});
             gui.MoveTo(window, to);
             gui.MouseUp(window, to);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.select();
        ASSERT_TRUE(doc.HasSelection());
        EXPECT_TRUE(selectionShown());
        gui.Advance(1000);
        const POINT elsewhere = PointAt(doc, bold, 1);
        gui.Click(window, elsewhere);
        ASSERT_FALSE(doc.HasSelection());
        EXPECT_FALSE(selectionShown());
        gui.Advance(1000);
    }
}

TEST_F(MouseTest, DoubleAndThirdClicksAndTheSelectionBar) {
    model::TDoc& doc = Open(kFormatting);
    HWND window = Form(doc)->Handle();
    const int bold = ParagraphWith(doc, u"bold and italics");
    ASSERT_GE(bold, 0);
    const POINT inAnd = Visible(doc, bold, 6);
    gui.DoubleClick(window, inAnd);
    ASSERT_TRUE(doc.HasSelection());
    std::u16string text;
    doc.GetRangeTextW(Selected(doc), 0, text);
    EXPECT_EQ(text.substr(0, 3), u"and");
    // A third click within the double-click time: the paragraph.
    gui.Click(window, inAnd);
    EXPECT_EQ(Selected(doc).start.offset, 0);
    EXPECT_EQ(Selected(doc).end.paragraph, bold);
    EXPECT_EQ(Selected(doc).end.offset, doc.ParLength(bold));
    gui.Advance(1000);
    // A third click after the pointer moved away from the double click is a plain click.
    gui.DoubleClick(window, inAnd);
    gui.MoveTo(window, POINT{inAnd.x + 3, inAnd.y});
    gui.Click(window, POINT{inAnd.x + 3, inAnd.y});
    EXPECT_FALSE(doc.HasSelection());
    gui.Advance(1000);
    // The selection bar: a click selects the line, a double click the paragraph.
    const RECT page = doc.GetPageRect(0);
    const POINT bar = Form(doc)->DocToClient(POINT{page.left + 20, Form(doc)->ClientToDoc(inAnd).y});
    gui.Click(window, bar);
    ASSERT_TRUE(doc.HasSelection());
    EXPECT_EQ(Selected(doc).start.paragraph, bold);
    EXPECT_EQ(Selected(doc).start.offset, 0);
    EXPECT_GE(Selected(doc).end.offset, 16);
    gui.Advance(1000);
    gui.DoubleClick(window, bar);
    EXPECT_EQ(Selected(doc).end.offset, doc.ParLength(bold));
}

TEST_F(MouseTest, APressInTheSelectionCollapsesItOrDragsTheText) {
    model::TDoc& doc = Open(kFormatting);
    HWND window = Form(doc)->Handle();
    const int bold = ParagraphWith(doc, u"bold and italics");
    ASSERT_GE(bold, 0);
    Visible(doc, bold, 0);
    doc.SetSelection(bold, 0, 0, 4, bold);  // "bold"
    // Press and release in place: the selection collapses there.
    gui.Click(window, PointAt(doc, bold, 2));
    EXPECT_FALSE(doc.HasSelection());
    EXPECT_EQ(doc.cursor.offset, 2);
    gui.Advance(1000);
    // Dragged past the threshold to the paragraph's end: the text moves there.
    doc.SetSelection(bold, 0, 0, 5, bold);  // "bold "
    gui.MouseDown(window, PointAt(doc, bold, 2));
    const POINT end = PointAt(doc, bold, doc.ParLength(bold) - 1);
    gui.MoveTo(window, end);
    EXPECT_TRUE(Form(doc)->HasFlag(docwindow::DocFlag::DropCaretShown));
    ASSERT_FALSE(mouse.status.empty());
    EXPECT_EQ(mouse.status.back(), u"Move to where?   Hold the Ctrl key down to copy.");
    // Ctrl pressed and released before the drop: the status follows at once; a move it stays.
    SendMessageW(window, WM_KEYDOWN, VK_CONTROL, 0);
    EXPECT_TRUE(Form(doc)->HasFlag(docwindow::DocFlag::DragCopies));
    EXPECT_EQ(mouse.status.back(), u"Copy to where?");
    SendMessageW(window, WM_KEYUP, VK_CONTROL, 0);
    EXPECT_FALSE(Form(doc)->HasFlag(docwindow::DocFlag::DragCopies));
    EXPECT_EQ(mouse.status.back(), u"Move to where?   Hold the Ctrl key down to copy.");
    gui.MouseUp(window, end);
    std::u16string text;
    doc.GetRangeTextW(model::DocRange{{bold, 0, 0, 0}, {bold, doc.ParLength(bold) - 1, 0, 0}}, 0, text);
    EXPECT_EQ(text, u"and italicsbold ");
    EXPECT_FALSE(Form(doc)->HasFlag(docwindow::DocFlag::DropCaretShown));
    EXPECT_EQ(std::count(mouse.sounds.begin(), mouse.sounds.end(), 10020), 1);
    // One undo puts it back.
    doc.Undo(true);
    doc.GetRangeTextW(model::DocRange{{bold, 0, 0, 0}, {bold, doc.ParLength(bold) - 1, 0, 0}}, 0, text);
    EXPECT_EQ(text, u"bold and italics");
    // The right button during a drag ends it: nothing moves, no feedback stays.
    gui.Advance(1000);
    doc.SetSelection(bold, 0, 0, 4, bold);
    gui.MouseDown(window, PointAt(doc, bold, 2));
    gui.MoveTo(window, end);
    ASSERT_TRUE(Form(doc)->HasFlag(docwindow::DocFlag::DropCaretShown));
    gui.Click(window, end, 2);
    gui.MouseUp(window, end);
    EXPECT_FALSE(Form(doc)->HasFlag(docwindow::DocFlag::DropCaretShown) || Form(doc)->HasFlag(docwindow::DocFlag::DraggingText));
    EXPECT_FALSE(doc.caret.dropShown) << "no later paint draws it";
    doc.GetRangeTextW(model::DocRange{{bold, 0, 0, 0}, {bold, doc.ParLength(bold) - 1, 0, 0}}, 0, text);
    EXPECT_EQ(text, u"bold and italics");
    // Esc during a drag ends it: nothing moves and the prompt goes.
    gui.Advance(1000);
    doc.SetSelection(bold, 0, 0, 4, bold);
    gui.MouseDown(window, PointAt(doc, bold, 2));
    gui.MoveTo(window, end);
    ASSERT_EQ(mouse.status.back(), u"Move to where?   Hold the Ctrl key down to copy.");
    ASSERT_TRUE(doc.caret.dropShown);
    gui.Press(VK_ESCAPE);
    EXPECT_EQ(mouse.status.back(), u"");
    EXPECT_FALSE(Form(doc)->HasFlag(docwindow::DocFlag::DraggingText));
    EXPECT_FALSE(doc.caret.dropShown);
    gui.MouseUp(window, end);
    doc.GetRangeTextW(model::DocRange{{bold, 0, 0, 0}, {bold, doc.ParLength(bold) - 1, 0, 0}}, 0, text);
    EXPECT_EQ(text, u"bold and italics");
    // A 1-pixel move stays a click.
    gui.Advance(1000);
    doc.SetSelection(bold, 0, 0, 4, bold);
    const POINT in = PointAt(doc, bold, 2);
    gui.MouseDown(window, in);
    gui.MoveTo(window, POINT{in.x + 1, in.y});
    gui.MouseUp(window, POINT{in.x + 1, in.y});
    EXPECT_FALSE(doc.HasSelection());
}

// Esc or a right click during a text drag only ends it: the text and the selection stay, the
// cursor goes back to the press inside the selection, and the right click opens no menu.
TEST_F(MouseTest, ATextDragEndedByEscOrTheRightButtonKeepsTheSelection) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const int bold = ParagraphWith(doc, u"bold and italics");
    ASSERT_GE(bold, 0);
    Visible(doc, bold, 0);
    const POINT press = PointAt(doc, bold, 2), drop = PointAt(doc, bold, 11, 0);
    for (const bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "right click");
        gui.Advance(1000);
        doc.SetSelection(bold, 0, 0, 4, bold);  // "bold"
        gui.MouseDown(window, press);
        gui.MoveTo(window, drop);
        ASSERT_TRUE(form->HasFlag(docwindow::DocFlag::DropCaretShown));
        ASSERT_EQ(doc.cursor.offset, 11);
        const int menus = mouse.menus;
        if (esc)
            gui.Press(VK_ESCAPE);
        else
            gui.Click(window, drop, 2);
        EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::DropCaretShown) || form->HasFlag(docwindow::DocFlag::DraggingText));
        gui.MouseUp(window, drop);
        EXPECT_EQ(mouse.menus, menus);
        ASSERT_TRUE(doc.HasSelection());
        EXPECT_EQ(Selected(doc).start.offset, 0);
        EXPECT_EQ(Selected(doc).end.offset, 4);
        EXPECT_EQ(doc.cursor.paragraph, bold);
        EXPECT_EQ(doc.cursor.offset, 2);
        std::u16string text;
        doc.GetRangeTextW(model::DocRange{{bold, 0, 0, 0}, {bold, doc.ParLength(bold) - 1, 0, 0}}, 0, text);
        EXPECT_EQ(text, u"bold and italics");
    }
    // The focus going elsewhere mid-drag takes the drop caret away with the other feedback.
    gui.Advance(1000);
    doc.SetSelection(bold, 0, 0, 4, bold);
    gui.MouseDown(window, press);
    gui.MoveTo(window, drop);
    ASSERT_TRUE(doc.caret.dropShown);
    SendMessageW(window, WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(doc.caret.dropShown || form->HasFlag(docwindow::DocFlag::DropCaretShown));
    gui.MouseUp(window, drop);
}

// While text or a column block is dragged the pointer says so. With whole-word selection on, dragged whole words
// drop at the nearer end of the word under the pointer; a part of a word drops where it points.
TEST_F(MouseTest, DragsShowTheirPointersAndWholeWordsDropBetweenWords) {
    mouse.wholeWords = true;
    model::TDoc& doc = Open(kFormatting);
    HWND window = Form(doc)->Handle();
    const int bold = ParagraphWith(doc, u"bold and italics");
    ASSERT_GE(bold, 0);
    Visible(doc, bold, 0);
    const struct {
        int from, to, drop;
    } cases[] = {{0, 5, 9}, {1, 3, 11}};  // "bold " and "ol", dragged into "italics" at 11
    for (const auto& c : cases) {
        gui.Advance(1000);
        doc.SetSelection(bold, c.from, 0, c.to, bold);
        gui.MouseDown(window, PointAt(doc, bold, 2));
        gui.MoveTo(window, PointAt(doc, bold, 11));
        EXPECT_EQ(doc.cursor.offset, c.drop) << c.from;
        EXPECT_EQ(Form(doc)->Cursor, 8) << c.from;  // DragText
        gui.Click(window, PointAt(doc, bold, 11), 2);  // the right button ends the drag: nothing moves
        gui.MouseUp(window, PointAt(doc, bold, 11));
    }
    // An Alt-drag column block shows the arrow of the mouse tool.
    const std::pair<int, int> arrows[] = {{0, 1}, {2, 15}, {4, 23}, {5, 27}};
    for (const auto& [tool, arrow] : arrows) {
        gui.Advance(1000);
        mouse.tool = tool;
        gui.KeyDown(VK_MENU);
        gui.MouseDown(window, PointAt(doc, bold, 1));
        gui.MoveTo(window, PointAt(doc, bold, 6));
        EXPECT_TRUE(Form(doc)->HasFlag(docwindow::DocFlag::ColumnBlockSelecting)) << tool;
        EXPECT_EQ(Form(doc)->Cursor, arrow) << tool;
        gui.MouseUp(window, PointAt(doc, bold, 6));
        gui.KeyUp(VK_MENU);
    }
    mouse.tool = 0;
}

TEST_F(MouseTest, TheStripsOfACellSelectTheCellTheColumnAndTheTable) {
    model::TDoc& doc = Open("rtf/pandoc/table_simple.rtf");
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    int first = -1;
    for (int p = 0; p < doc.ParagraphCount() && first < 0; ++p)
        if (doc.IsInTable(p))
            first = p;
    ASSERT_GE(first, 0);
    // The cell box of the table's first cell and its left-top corner on the client.
    const POINT text = Visible(doc, first, 0);
    HitInfo hit;
    form->HitTest(text.x, text.y, hit, 0);
    ASSERT_NE(hit.Cell, nullptr);
    const POINT corner = form->DocToClient(layout::MapBoxScreenPointToAncestor(hit.Cell, POINT{0, 0}, nullptr));
    const POINT strip{corner.x + 3, text.y};
    form->HitTest(strip.x, strip.y, hit, 0);
    EXPECT_TRUE(hit.OnCellStrip);
    const POINT top{text.x + 4, corner.y + 2};
    form->HitTest(top.x, top.y, hit, 0);
    EXPECT_TRUE(hit.OnColumnStrip);

    gui.Click(window, strip);
    const model::DocRange cell = editing::CellOf(doc, first);
    ASSERT_TRUE(doc.HasSelection());
    EXPECT_EQ(doc.selection->Count(), 1);
    EXPECT_EQ(Selected(doc).start.paragraph, cell.start.paragraph);
    EXPECT_EQ(Selected(doc).end.paragraph, cell.end.paragraph);
    EXPECT_EQ(Selected(doc).end.offset, cell.end.offset);
    gui.Advance(1000);
    // The column strip: one cell in each row.
    gui.Click(window, top);
    const int rows = static_cast<int>(editing::TableRowStarts(doc, first).size());
    EXPECT_GT(rows, 1);
    EXPECT_EQ(doc.selection->Count(), rows);
    gui.Advance(1000);
    // A double click on the cell strip: the row; a third click: the whole table.
    gui.DoubleClick(window, strip);
    EXPECT_EQ(Selected(doc).end.paragraph, editing::RowOf(doc, first).end.paragraph);
    EXPECT_EQ(Selected(doc).end.offset, editing::RowOf(doc, first).end.offset);
    gui.Click(window, strip);
    const std::vector<int> starts = editing::TableRowStarts(doc, first);
    EXPECT_EQ(Selected(doc).start.paragraph, starts.front());
    EXPECT_EQ(Selected(doc).end.paragraph, editing::RowOf(doc, starts.back()).end.paragraph);
}

TEST(ShapeHandles, CornersAlwaysMiddlesOnlyOnRoomyShapesAndTheHigherNumberWins) {
    struct Case {
        RECT shape;
        POINT at;
        int handle;
    };
    const RECT roomy{100, 100, 200, 160}, small{100, 100, 114, 114};
    for (const Case& c : {Case{roomy, {101, 101}, 1}, Case{roomy, {150, 102}, 2}, Case{roomy, {199, 101}, 3},
                          Case{roomy, {101, 130}, 4}, Case{roomy, {198, 130}, 5}, Case{roomy, {101, 159}, 6},
                          Case{roomy, {150, 158}, 7}, Case{roomy, {199, 159}, 8}, Case{roomy, {150, 130}, 0},
                          // Narrower and lower than three handles: no middles; overlapping
                          // corners go to the higher number.
                          Case{small, {107, 101}, 3}, Case{small, {107, 107}, 8}, Case{small, {101, 107}, 6},
                          Case{small, {113, 113}, 8}})
        EXPECT_EQ(docwindow::ShapeHandleAt(c.shape, c.at), c.handle) << c.at.x << "," << c.at.y;
}

TEST(PictureHandles, HotZonesReachBeyondTheHandlesAndTheNearestWins) {
    const RECT picture{100, 100, 200, 180};
    struct Case {
        POINT at;
        int handle;
    };
    for (const Case& c : {Case{{97, 97}, 1}, Case{{150, 98}, 2}, Case{{203, 100}, 3}, Case{{96, 140}, 4},
                          Case{{203, 140}, 5}, Case{{100, 183}, 6}, Case{{150, 183}, 7}, Case{{203, 183}, 8},
                          Case{{150, 140}, 0}, Case{{95, 95}, 0}})
        EXPECT_EQ(docwindow::PictureHandleAt(picture, c.at), c.handle) << c.at.x << "," << c.at.y;
    // A picture so small that all zones overlap: the nearest centre, the higher number on a tie.
    const RECT tiny{100, 100, 108, 108};
    EXPECT_EQ(docwindow::PictureHandleAt(tiny, POINT{104, 104}), 8);
}

TEST(PictureResize, LimitsAndLockedProportions) {
    const RECT start{100, 100, 200, 150};  // 100 x 50
    const docwindow::PictureResizeLimits limits{5, 1000, 2, 500};
    // The right edge alone; too far left it stops at the minimum width.
    EXPECT_EQ(docwindow::ResizePictureRect(start, 5, POINT{260, 0}, limits, false, 2.0).right, 260);
    EXPECT_EQ(docwindow::ResizePictureRect(start, 5, POINT{0, 0}, limits, false, 2.0).right, 105);
    // The top-left corner: the opposite corner stays.
    const RECT free = docwindow::ResizePictureRect(start, 1, POINT{80, 60}, limits, false, 2.0);
    EXPECT_EQ(free.right, 200);
    EXPECT_EQ(free.bottom, 150);
    EXPECT_EQ(free.left, 80);
    EXPECT_EQ(free.top, 60);
    // Locked: a corner keeps 2 : 1, the lagging side growing.
    const RECT wide = docwindow::ResizePictureRect(start, 8, POINT{300, 160}, limits, true, 2.0);
    EXPECT_EQ(wide.right - wide.left, 200);
    EXPECT_EQ(wide.bottom - wide.top, 100);
    const RECT tall = docwindow::ResizePictureRect(start, 8, POINT{150, 250}, limits, true, 2.0);
    EXPECT_EQ(tall.right - tall.left, 300);
    EXPECT_EQ(tall.bottom - tall.top, 150);
    // A middle handle ignores the lock.
    const RECT side = docwindow::ResizePictureRect(start, 5, POINT{300, 0}, limits, true, 2.0);
    EXPECT_EQ(side.bottom - side.top, 50);
}

// What the shape drags asked of the FormatShapes action: each call's mode, anchor and
// alignment, and the rectangles and wrap polygons of its shapes.
std::vector<RECT> movedRects;
std::vector<std::pair<int, model::DocPosition>> movedAnchors;
std::vector<int> movedAlignments;
std::vector<std::vector<POINT>> newPolygons;
void RecordShapeFormats(model::TDoc&, editing::ActionArguments* arguments) {
    auto* format = dynamic_cast<editing::FormatShapesArguments*>(arguments);
    ASSERT_NE(format, nullptr);
    movedAnchors.emplace_back(format->mode, format->data.anchor);
    movedAlignments.push_back(format->data.alignment);
    for (const model::TShapeProps& props : format->data.properties) {
        movedRects.push_back(props.rect);
        newPolygons.push_back(props.wrapPolygon);
    }
}

// A floating shape on the first page, dragged with the mouse: the FormatShapes action only
// records what it is asked, and the shape goes again after the test, however it ends.
class ShapeMouseTest : public MouseTest {
protected:
    void SetUp() override {
        MouseTest::SetUp();
        movedRects.clear();
        movedAnchors.clear();
        movedAlignments.clear();
        newPolygons.clear();
        previous_ = editing::SetActionRoutine(editing::EditAction::FormatShapes, RecordShapeFormats);
    }
    void TearDown() override {
        if (placed_.shape) {
            doc_->caret.editedShape = 0;
            placed_.page->Shapes->Remove(placed_.shape);
            doc_->selectedShapes.clear();
        }
        editing::SetActionRoutine(editing::EditAction::FormatShapes, previous_);
        MouseTest::TearDown();
    }
    const docwindow_tests::ShapeOnPage& PlaceShape(model::TDoc& doc) {
        doc_ = &doc;
        placed_ = docwindow_tests::AddShapeOnFirstPage(doc, gui);
        return placed_;
    }

private:
    editing::ActionRoutine previous_ = nullptr;
    model::TDoc* doc_ = nullptr;
    docwindow_tests::ShapeOnPage placed_{};
};

TEST_F(ShapeMouseTest, AClickSelectsAFloatingShapeAndADragMovesIt) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const docwindow_tests::ShapeOnPage placed = PlaceShape(doc);
    model::TShape* shape = placed.shape;
    layout::TPage* page = placed.page;
    const RECT r = placed.canvas;
    const POINT centre = form->DocToClient(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    HitInfo hit;
    form->HitTest(centre.x, centre.y, hit, 0);
    EXPECT_EQ(hit.FloatingShape, shape);
    EXPECT_EQ(hit.ShapeHandle, 0);

    gui.Click(window, centre);
    EXPECT_EQ(doc.selectedShapes, std::vector<std::uint32_t>{shape->Handle()});
    EXPECT_EQ(doc.cursor.paragraph, 1);
    EXPECT_TRUE(movedRects.empty());  // a click moves nothing
    const POINT corner = form->DocToClient(POINT{r.left + 1, r.top + 1});
    form->HitTest(corner.x, corner.y, hit, 0);
    EXPECT_EQ(hit.ShapeHandle, 1);
    EXPECT_EQ(hit.HandleShape, shape);

    // With Alt held the shape lands exactly where the pointer takes it, off the grid.
    gui.Advance(1000);
    gui.MouseDown(window, centre);
    gui.KeyDown(VK_MENU);
    gui.MoveTo(window, POINT{centre.x + 20, centre.y + 11});
    EXPECT_TRUE(form->HasFlag(docwindow::DocFlag::ShapeOutlineShown));
    EXPECT_EQ(form->Cursor, 59);  // MovePic
    gui.MouseUp(window, POINT{centre.x + 20, centre.y + 11});
    gui.KeyUp(VK_MENU);
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::ShapeOutlineShown));
    ASSERT_EQ(movedRects.size(), 1u);
    EXPECT_EQ(movedRects[0].left, 4000 + doc.PixelsToTwipsX(20));
    EXPECT_EQ(movedRects[0].top, 5000 + doc.PixelsToTwipsY(11));
    // Without Alt it snaps: brought within a few pixels of the page's right edge, its right
    // side meets that edge; its top snaps too (never to 11 pixels' worth).
    const int pageWidth = page->Width();
    const int towardsEdge = doc.TwipsToPixelsX(pageWidth - 1440 - 4000) - 3;
    movedRects.clear();
    gui.Advance(1000);
    gui.MouseDown(window, centre);
    gui.MoveTo(window, POINT{centre.x + towardsEdge, centre.y + 11});
    gui.MouseUp(window, POINT{centre.x + towardsEdge, centre.y + 11});
    ASSERT_EQ(movedRects.size(), 1u);
    EXPECT_EQ(movedRects[0].right, pageWidth);
    EXPECT_NE(movedRects[0].top, 5000 + doc.PixelsToTwipsY(11));
    // Its bottom-right handle dragged far up and left: the shape stops at 72 twips each way.
    movedRects.clear();
    gui.Advance(1000);
    const POINT handle = form->DocToClient(POINT{r.right - 2, r.bottom - 2});
    form->HitTest(handle.x, handle.y, hit, 0);
    ASSERT_EQ(hit.ShapeHandle, 8);
    gui.MouseDown(window, handle);
    gui.MoveTo(window, POINT{handle.x - 300, handle.y - 300});
    EXPECT_TRUE(form->HasFlag(docwindow::DocFlag::ShapeOutlineShown));
    gui.MouseUp(window, POINT{handle.x - 300, handle.y - 300});
    ASSERT_EQ(movedRects.size(), 1u);
    EXPECT_EQ(movedRects[0].left, 4000);
    EXPECT_EQ(movedRects[0].top, 5000);
    EXPECT_EQ(movedRects[0].right - movedRects[0].left, 72);
    EXPECT_EQ(movedRects[0].bottom - movedRects[0].top, 72);
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::ShapeOutlineShown));
}

TEST_F(ShapeMouseTest, TheAnchorIconDragsTheShapesAnchorToAnotherParagraph) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const docwindow_tests::ShapeOnPage placed = PlaceShape(doc);
    const RECT r = placed.canvas;
    gui.Click(window, form->DocToClient(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    ASSERT_EQ(doc.selectedShapes.size(), 1u);
    gui.Advance(1000);
    ASSERT_TRUE(layout::PlaceShapeAnchorMark(*placed.page));
    const RECT mark = layout::BoxPaintState(doc).AnchorMark;
    const POINT icon = form->DocToClient(POINT{placed.page->ScreenBounds.left + (mark.left + mark.right) / 2,
                                               placed.page->ScreenBounds.top + (mark.top + mark.bottom) / 2});
    HitInfo hit;
    form->HitTest(icon.x, icon.y, hit, 0);
    ASSERT_TRUE(hit.OnAnchorIcon);
    EXPECT_EQ(form->PointerCursorAt(hit, 0), 58);
    // Dragged onto a later paragraph's text: the shapes are anchored there in one step.
    int target = -1;
    for (int p = 3; p < doc.ParagraphCount() && target < 0; ++p)
        if (doc.ParLength(p) > 3 && !doc.IsInTable(p))
            target = p;
    ASSERT_GT(target, 1);
    const POINT over = PointAt(doc, target, 2);
    gui.MouseDown(window, icon);
    EXPECT_TRUE(form->HasFlag(docwindow::DocFlag::MovingAnchor));
    gui.MoveTo(window, POINT{icon.x, icon.y + 3});
    gui.MoveTo(window, over);
    EXPECT_EQ(layout::BoxPaintState(doc).DragAnchorParagraph, target) << "the icon is drawn at the target";
    gui.MouseUp(window, over);
    ASSERT_EQ(movedAnchors.size(), 1u);
    EXPECT_EQ(movedAnchors[0].first, editing::FormatShapesMode::MoveAnchor);
    EXPECT_EQ(movedAnchors[0].second.paragraph, target);
    EXPECT_EQ(layout::BoxPaintState(doc).DragAnchorParagraph, -1);
    // Released where it started: nothing.
    movedAnchors.clear();
    gui.Advance(1000);
    gui.MouseDown(window, icon);
    gui.MouseUp(window, icon);
    EXPECT_TRUE(movedAnchors.empty());
}

// A floating shape dragged onto the next page: the anchor mark follows it there and the drop
// anchors it in a paragraph of that page, its rectangle landing under the pointer.
TEST_F(ShapeMouseTest, AShapeDraggedToTheNextPageTakesAnAnchorThere) {
    std::string rtf = "{\\rtf1\\ansi\\paperw12240\\paperh8000\\margt720\\margb720\n";
    for (int i = 0; i < 60; ++i)
        rtf += "\\pard Paragraph " + std::to_string(i) + " of the pages.\\par\n";
    model::TDoc& doc = OpenBytes(rtf + "}", "short-pages.rtf");
    ASSERT_GE(doc.pages.Count(), 2);
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    auto* second = doc.pages.GetAs<layout::TPage>(1);
    const docwindow_tests::ShapeOnPage placed = PlaceShape(doc);
    const RECT r = placed.canvas;
    gui.Click(window, form->DocToClient(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    ASSERT_EQ(doc.selectedShapes.size(), 1u);
    gui.Advance(1000);
    doc.ScrollTo(0, 200);
    gui.RunUntilIdle();
    const POINT centre = form->DocToClient(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    // The shape's top goes 3000 twips higher, on the second page.
    const int up = doc.TwipsToPixelsY(3000);
    const POINT there{centre.x, centre.y + (second->ScreenBounds.top - placed.page->ScreenBounds.top) - up};
    RECT client{};
    GetClientRect(window, &client);
    ASSERT_LT(there.y, client.bottom);
    movedAnchors.clear();
    movedRects.clear();
    gui.MouseDown(window, centre);
    gui.KeyDown(VK_MENU);
    gui.MoveTo(window, POINT{centre.x, centre.y + 3});
    gui.MoveTo(window, there);
    const int anchor = layout::BoxPaintState(doc).DragAnchorParagraph;
    EXPECT_EQ(layout::BoxPaintState(doc).DragPage, 1);
    ASSERT_GE(anchor, 0);
    const layout::TLine* first = layout::LineAt(*doc.Paragraph(anchor), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(layout::PageOfBox(*first->Box), second) << "a paragraph starting on the second page";
    // The nearest paragraph at or above the shape's new top.
    const POINT lineAt = layout::MapBoxPointToPage(first->Box, POINT{0, first->Top});
    EXPECT_LE(lineAt.y, 5000 - 3000);
    EXPECT_TRUE(layout::PlaceShapeAnchorMark(*second)) << "the anchor mark is drawn on the second page";
    EXPECT_FALSE(layout::PlaceShapeAnchorMark(*placed.page));
    gui.MouseUp(window, there);
    gui.KeyUp(VK_MENU);
    ASSERT_EQ(movedAnchors.size(), 1u);
    EXPECT_EQ(movedAnchors[0].first, editing::FormatShapesMode::Align);
    EXPECT_EQ(movedAnchors[0].second.paragraph, anchor);
    ASSERT_EQ(movedRects.size(), 1u);
    EXPECT_EQ(movedRects[0].left, 4000);
    EXPECT_EQ(movedRects[0].top, 5000 + doc.PixelsToTwipsY(-up)) << "measured from the second page's top";
    EXPECT_EQ(layout::BoxPaintState(doc).DragPage, -1);
    EXPECT_EQ(layout::BoxPaintState(doc).DragAnchorParagraph, -1);
    // Esc during a drag leaves neither outline nor anchor mark.
    gui.Advance(1000);
    movedAnchors.clear();
    gui.MouseDown(window, centre);
    gui.MoveTo(window, POINT{centre.x, centre.y + 3});
    gui.MoveTo(window, there);
    form->CancelMode();
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::ShapeOutlineShown));
    EXPECT_EQ(layout::BoxPaintState(doc).DragAnchorParagraph, -1);
    gui.MouseUp(window, there);
    EXPECT_TRUE(movedAnchors.empty());
}

// In Draft view a dragged shape takes the alignment in its column nearest to where it is
// dropped and the paragraph whose line is nearest at or above its new top as its anchor.
TEST_F(ShapeMouseTest, InDraftViewADraggedShapeTakesAnAlignmentAndTheLineBelowIt) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    doc.SetViewMode(model::ViewMode::Draft);
    docwindow::RefreshDocFormLayout(form);
    gui.RunUntilIdle();
    HWND window = form->Handle();
    const docwindow_tests::ShapeOnPage placed = PlaceShape(doc);
    // Beside the first lines, on the first of the slices Draft view lays the text out in.
    placed.shape->rect = placed.shape->Props().rect = RECT{4000, 100, 5440, 1540};
    const RECT r = docwindow::ShapeCanvasRect(doc, *placed.page, *placed.shape);
    const POINT centre = form->DocToClient(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    gui.Click(window, centre);
    ASSERT_EQ(doc.selectedShapes.size(), 1u);
    // The column of the first paragraph's line, in canvas pixels.
    const layout::TLine* line = layout::LineAt(*doc.Paragraph(0), 0);
    ASSERT_NE(line, nullptr);
    const POINT column = layout::MapBoxPointToPage(line->Box, POINT{line->Box->Insets.left, 0});
    const int columnWidth = line->Box->Width() - line->Box->Insets.left - line->Box->Insets.right;
    const int columnRight = placed.page->ScreenBounds.left + doc.TwipsToPixelsX(column.x + columnWidth);
    const int columnLeft = placed.page->ScreenBounds.left + doc.TwipsToPixelsX(column.x);
    struct Case {
        const char* name;
        int dx;  // where the shape's right edge (or left edge) is taken
        int alignment;
    };
    const Case cases[] = {
        {"near the right edge", columnRight - 4 - r.right, 3},
        {"near the left edge", columnLeft + 6 - r.left, 1},
        {"around the middle", (columnLeft + columnRight) / 2 - (r.left + r.right) / 2 + 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        movedAnchors.clear();
        movedRects.clear();
        movedAlignments.clear();
        gui.Advance(1000);
        const POINT to{centre.x + c.dx, centre.y + 2};
        gui.MouseDown(window, centre);
        gui.MoveTo(window, POINT{centre.x + 3, centre.y});
        gui.MoveTo(window, to);
        EXPECT_EQ(form->ShapeAlignment, c.alignment);
        gui.MouseUp(window, to);
        ASSERT_EQ(movedAnchors.size(), 1u);
        EXPECT_EQ(movedAnchors[0].first, editing::FormatShapesMode::Align);
        EXPECT_EQ(movedAlignments[0], c.alignment);
        EXPECT_GE(movedAnchors[0].second.paragraph, 0);
        // A shape placed by no alignment so far stands on its anchor's line from now on.
        ASSERT_EQ(movedRects.size(), 1u);
        EXPECT_EQ(movedRects[0].top, 0);
        EXPECT_EQ(movedRects[0].bottom, 1440);
    }
}

TEST_F(ShapeMouseTest, WrapPointsAreDraggedAddedAndDeleted) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const docwindow_tests::ShapeOnPage placed = PlaceShape(doc);
    placed.shape->Props().wrapMode = model::wmTight;
    doc.selectedShapes = {placed.shape->Handle()};
    doc.caret.editedShape = placed.shape->Handle();
    const RECT r = placed.canvas;
    auto client = [&](int x, int y) { return form->DocToClient(POINT{x, y}); };
    HitInfo hit;
    // The default polygon's first point is the top-right corner; the right side is its edge 1.
    const POINT first = client(r.right, r.top), side = client(r.right, (r.top + r.bottom) / 2);
    form->HitTest(first.x, first.y, hit, 0);
    EXPECT_EQ(hit.WrapPoint, 0);
    // (on the point its edges pass too: the coordinates are the pointer's own)
    EXPECT_NEAR(hit.WrapX, model::kWrapUnit, 150);
    EXPECT_NEAR(hit.WrapY, 0, 150);
    form->HitTest(side.x, side.y, hit, 0);
    EXPECT_EQ(hit.WrapPoint, -1);
    EXPECT_EQ(hit.WrapEdge, 1);
    EXPECT_NEAR(hit.WrapY, model::kWrapUnit / 2, 400);
    EXPECT_EQ(form->PointerCursorAt(hit, 0), 61);
    form->HitTest(first.x - 20, first.y + 20, hit, 0);
    EXPECT_EQ(hit.WrapPoint, -1);
    EXPECT_EQ(hit.WrapEdge, 0);

    // The bottom-right point dragged up and left.
    const POINT corner = client(r.right, r.bottom);
    gui.MouseDown(window, corner);
    EXPECT_TRUE(form->HasFlag(docwindow::DocFlag::DraggingWrapPoint));
    gui.MoveTo(window, POINT{corner.x - 24, corner.y - 24});
    gui.MouseUp(window, POINT{corner.x - 24, corner.y - 24});
    ASSERT_EQ(newPolygons.size(), 1u);
    ASSERT_EQ(newPolygons[0].size(), 4u);
    EXPECT_NEAR(newPolygons[0][1].x, model::kWrapUnit / 4 * 3, 400);
    EXPECT_NEAR(newPolygons[0][1].y, model::kWrapUnit / 4 * 3, 400);
    gui.Advance(1000);
    // A click on an edge adds a point there.
    gui.Click(window, side);
    ASSERT_EQ(newPolygons.size(), 2u);
    ASSERT_EQ(newPolygons[1].size(), 5u);
    EXPECT_NEAR(newPolygons[1][1].x, model::kWrapUnit, 150);
    gui.Advance(1000);
    // Ctrl+click deletes a point, unless only three are left.
    gui.KeyDown(VK_CONTROL);
    gui.Click(window, first);
    ASSERT_EQ(newPolygons.size(), 3u);
    EXPECT_EQ(newPolygons[2].size(), 3u);
    gui.Advance(1000);
    placed.shape->Props().wrapPolygon = {{model::kWrapUnit, 0}, {model::kWrapUnit, model::kWrapUnit}, {0, model::kWrapUnit}};
    gui.Click(window, first);
    gui.KeyUp(VK_CONTROL);
    EXPECT_EQ(newPolygons.size(), 3u);
}

TEST_F(MouseTest, ASelectionStartedInAFootnoteStaysThere) {
    model::TDoc& doc = Open("rtf/pandoc/footnote.rtf");
    doc.SetZoomAndLayoutMode(50, 0);  // the whole first page in the window
    Relayout(doc);
    HWND window = Form(doc)->Handle();
    const int note = doc.GetStoryStart(model::Story::Footnotes);
    ASSERT_GT(note, 0);
    ASSERT_GT(doc.ParLength(note), 4);
    const int main = 0;
    const POINT inNote = Visible(doc, note, 1);
    const POINT inMain = PointAt(doc, main, 3);
    RECT client{};
    GetClientRect(window, &client);
    ASSERT_GT(inMain.y, 0);
    ASSERT_LT(inNote.y, client.bottom);
    // Dragged from the note over the main text: the selection keeps to the notes.
    gui.MouseDown(window, inNote);
    gui.MoveTo(window, inMain);
    gui.MouseUp(window, inMain);
    EXPECT_EQ(doc.GetStoryOfParagraph(doc.cursor.paragraph), model::Story::Footnotes);
    if (doc.HasSelection()) {
        EXPECT_EQ(doc.GetStoryOfParagraph(Selected(doc).start.paragraph), model::Story::Footnotes);
    }
    gui.Advance(1000);
    // Shift+click from the note into the main text changes nothing.
    gui.Click(window, inNote);
    const model::DocPosition before = doc.cursor;
    gui.KeyDown(VK_SHIFT);
    gui.Click(window, inMain);
    gui.KeyUp(VK_SHIFT);
    EXPECT_FALSE(doc.HasSelection());
    EXPECT_EQ(doc.cursor.paragraph, before.paragraph);
    EXPECT_EQ(doc.cursor.offset, before.offset);
}

// A double click on a picture standing in the text opens its format dialog; on a horizontal line
// (a picture marked as a rule) the horizontal line's dialog instead.
TEST_F(MouseTest, ADoubleClickOnAnInlinePictureOrLineOpensItsDialog) {
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\pard Pic: {\\pict\\pngblip\\picw1\\pich1"
        "\\picwgoal600\\pichgoal600 89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944"
        "4154789c63f8cfc0000003010100c9fe92ef0000000049454e44ae426082}\\par After\\par}";
    model::TDoc& doc = OpenBytes(rtf, "picture.rtf");
    HWND window = Form(doc)->Handle();
    const std::uint32_t handle = doc.GetShapeAt(model::DocPosition{0, 5, 0, 0});
    auto* picture = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
    ASSERT_NE(picture, nullptr);
    gui.DoubleClick(window, Visible(doc, 0, 5, 4));
    gui.Advance(1000);
    picture->Props().SetProp(model::spHorizRule, 1);
    gui.DoubleClick(window, Visible(doc, 0, 5, 4));
    gui.Advance(1000);
    EXPECT_EQ(mouse.commands, (std::vector<int>{docwindow::kPictureFormat, docwindow::kHorizontalLineFormat}));
}

TEST_F(MouseTest, DoubleClicksBesideThePagesAndTheFormatPicker) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    doc.ScrollTo(0, 0);
    gui.RunUntilIdle();
    const RECT page = doc.GetPageRect(0);
    // The strip just above the page's top edge hides or shows the white space; the grey
    // elsewhere opens the page settings.
    const POINT gap = form->DocToClient(POINT{(page.left + page.right) / 2, page.top - 2});
    const POINT grey = form->DocToClient(POINT{page.left - 6, page.top + 200});
    ASSERT_GE(gap.y, 0);
    ASSERT_GE(grey.x, 0);
    HitInfo hit;
    form->HitTest(gap.x, gap.y, hit, 0);
    EXPECT_TRUE(hit.OnPageGap);
    EXPECT_EQ(hit.Box, nullptr);
    gui.DoubleClick(window, gap);
    gui.Advance(1000);
    gui.DoubleClick(window, grey);
    gui.Advance(1000);
    EXPECT_EQ(mouse.commands, (std::vector<int>{docwindow::kHideShowWhiteSpace, docwindow::kPageSettings}));
    // The Format Picker: outside text the tool stays; on text the format is picked and the
    // normal tool comes back.
    mouse.commands.clear();
    mouse.tool = 6;
    gui.Click(window, grey);
    EXPECT_TRUE(mouse.picked.empty());
    EXPECT_TRUE(mouse.commands.empty());
    gui.Advance(1000);
    gui.Click(window, Visible(doc, 2, 1));
    ASSERT_EQ(mouse.picked.size(), 1u);
    EXPECT_EQ(mouse.picked[0].paragraph, 2);
    EXPECT_EQ(mouse.commands, std::vector<int>{docwindow::kNormalMouseTool});
}

TEST_F(MouseTest, LinksFollowByTheOption) {
    model::TDoc& doc = Open(kLink);
    HWND window = Form(doc)->Handle();
    model::TField* link = nullptr;
    for (int p = 0; p < doc.ParagraphCount() && !link; ++p)
        for (int o = 0; o < doc.ParLength(p) && !link; ++o)
            link = editing::FindField(doc, model::DocPosition{p, o, 0, 0}, nullptr, model::FieldKind::Field,
                                      model::kWordFieldHyperlink);
    ASSERT_NE(link, nullptr);
    const model::DocPosition inside{link->range.start.paragraph, link->range.start.offset + 2, 0, 0};
    const POINT at = Visible(doc, inside.paragraph, inside.offset);
    struct Case {
        bool ctrlFollows, ctrl;
        int dx;
        bool follows;
    };
    for (const Case& c : {Case{true, false, 0, false}, Case{true, true, 0, true}, Case{false, false, 0, true},
                          Case{false, false, 1, false}}) {
        mouse.ctrlFollows = c.ctrlFollows;
        mouse.followed.clear();
        if (c.ctrl)
            gui.KeyDown(VK_CONTROL);
        gui.MouseDown(window, at);
        gui.MouseUp(window, POINT{at.x + c.dx, at.y});
        if (c.ctrl)
            gui.KeyUp(VK_CONTROL);
        EXPECT_EQ(mouse.followed.size(), c.follows ? 1u : 0u) << c.ctrlFollows << c.ctrl << c.dx;
        if (!c.follows && !c.ctrl && c.dx == 0) {
            EXPECT_EQ(doc.cursor.paragraph, inside.paragraph);
            EXPECT_EQ(doc.cursor.offset, inside.offset);
        }
        gui.Advance(1000);
    }
}

// A link to a bookmark far below: Ctrl+click takes the caret there and shows it.
TEST_F(MouseTest, CtrlClickOnABookmarkLinkGoesToTheBookmark) {
    std::string rtf = "{\\rtf1\\ansi\\pard {\\field{\\*\\fldinst { HYPERLINK \\\\l \"far\" }}{\\fldrslt{click me}}}\\par\n";
    for (int i = 0; i < 60; ++i)
        rtf += "\\pard Filler paragraph " + std::to_string(i) + " of the document.\\par\n";
    rtf += "\\pard Before {\\*\\bkmkstart far}Target{\\*\\bkmkend far} text\\par}";
    model::TDoc& doc = OpenBytes(rtf, "far-link.rtf");
    TDocForm* form = Form(doc);
    const int target = ParagraphWith(doc, u"Target");
    ASSERT_GT(target, 50);
    mouse.realFollow = true;
    const POINT at = Visible(doc, 0, 2);
    const int topBefore = doc.scroll.y;
    gui.KeyDown(VK_CONTROL);
    gui.MouseDown(form->Handle(), at);
    gui.MouseUp(form->Handle(), at);
    gui.KeyUp(VK_CONTROL);
    gui.RunUntilIdle();
    ASSERT_EQ(mouse.followed.size(), 1u);
    EXPECT_EQ(doc.cursor.paragraph, target);
    EXPECT_EQ(doc.cursor.offset, 7);
    EXPECT_FALSE(doc.HasSelection());
    EXPECT_GT(doc.scroll.y, topBefore) << "the view goes to the bookmark";
    EXPECT_EQ(doc.cursor.page, doc.pages.Count() - 1) << "the caret knows its page, for the status bar";
    mouse.realFollow = false;
}

// ---- Pointer shapes, hover and hints -------------------------------------------------------------

TEST_F(MouseTest, ThePointerShowsWhatAPressWouldDo) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    HitInfo hit;
    hit.CaretPos = model::DocPosition{docwindow::kNoHitParagraph, 0, 0, 0};
    const int arrows[9] = {1, 4, 3, 2, 5, 5, 2, 3, 4};
    for (int handle = 1; handle <= 8; ++handle) {
        hit.ShapeHandle = static_cast<std::uint8_t>(handle);
        EXPECT_EQ(form->PointerCursorAt(hit, 0), arrows[handle]) << "handle " << handle;
    }
    hit.ShapeHandle = 0;
    // The text cursor by tool, one further over italics.
    const int par = ParagraphWith(doc, u"bold and italics");
    ASSERT_GE(par, 0);
    std::u16string text;
    doc.GetRangeTextW(model::DocRange{{par, 0, 0, 0}, {par, doc.ParLength(par), 0, 0}}, 0, text);
    const int plain = static_cast<int>(text.find(u"bold")) + 1;
    const int italic = static_cast<int>(text.find(u"italics")) + 2;
    struct Case {
        int tool, plain;
    };
    for (const Case& c : {Case{0, 9}, Case{2, 13}, Case{4, 21}, Case{5, 25}}) {
        mouse.tool = c.tool;
        hit.CaretPos = model::DocPosition{par, plain, 0, 0};
        EXPECT_EQ(form->PointerCursorAt(hit, 0), c.plain) << "tool " << c.tool;
        hit.CaretPos = model::DocPosition{par, italic, 0, 0};
        EXPECT_EQ(form->PointerCursorAt(hit, 0), c.plain + 1) << "italic, tool " << c.tool;
    }
    mouse.tool = 0;
    // A link shows the hand only while Ctrl is held exactly as the option asks.
    model::TField link;
    hit.Hyperlink = &link;
    hit.CaretPos = model::DocPosition{par, plain, 0, 0};
    for (bool option : {true, false}) {
        mouse.ctrlFollows = option;
        EXPECT_EQ(form->PointerCursorAt(hit, MK_CONTROL), option ? 20 : 9) << option;
        EXPECT_EQ(form->PointerCursorAt(hit, 0), option ? 9 : 20) << option;
    }
}

TEST_F(MouseTest, MiddleButtonScrollingShowsItsDirectionAndItsOriginMark) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    const POINT origin{500, 300};
    // The 32 x 32 square whose top-left lies 15 pixels up and left of the origin.
    auto square = [&] {
        gui.RunUntilIdle();
        std::vector<COLORREF> pixels;
        HDC dc = GetDC(form->Handle());
        for (int y = origin.y - 15; y < origin.y + 17; ++y)
            for (int x = origin.x - 15; x < origin.x + 17; ++x)
                pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(form->Handle(), dc);
        return pixels;
    };
    const std::vector<COLORREF> before = square();
    doc.multiSelectionOvertype = 1;  // typing over several selections
    gui.MouseDown(form->Handle(), origin, 3);
    EXPECT_EQ(doc.multiSelectionOvertype, 0) << "the press ends the overtype of several selections";
    EXPECT_NE(square(), before) << "the origin mark is drawn";
    EXPECT_TRUE(form->HasFlag(docwindow::DocFlag::WheelScrolling));
    EXPECT_TRUE(form->WheelMarkShown);
    EXPECT_TRUE(doc.IsMouseDragActive());
    struct Case {
        int dx, dy, cursor;
    };
    // The document is narrower than the window: the middle column stays.
    for (const Case& c : {Case{0, 16, 34}, Case{0, 17, 37}, Case{0, -17, 31}, Case{600, 0, 34}}) {
        gui.MoveTo(form->Handle(), POINT{origin.x + c.dx, origin.y + c.dy});
        EXPECT_EQ(form->Cursor, c.cursor) << c.dx << "," << c.dy;
    }
    gui.MouseUp(form->Handle(), POINT{origin.x + 600, origin.y}, 3);
    gui.RunUntilIdle();
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::WheelScrolling));
    EXPECT_FALSE(form->WheelMarkShown);
    EXPECT_EQ(square(), before) << "the release restores the square";
}

TEST_F(MouseTest, HoveringATableShowsItAndLeavingForgetsIt) {
    model::TDoc& doc = Open("rtf/pandoc/table_simple.rtf");
    TDocForm* form = Form(doc);
    int cell = -1;
    for (int p = 0; p < doc.ParagraphCount() && cell < 0; ++p)
        if (doc.IsInTable(p) && !doc.IsRowEndParagraph(p) && doc.ParLength(p) > 1)
            cell = p;
    ASSERT_GE(cell, 0);
    const POINT inside = Visible(doc, cell, 0);
    gui.MoveTo(form->Handle(), inside);
    EXPECT_GE(layout::BoxPaintState(doc).CurrentTable, 0) << "the painting shows its handles";
    gui.MoveTo(form->Handle(), POINT{form->TextArea.left + 2, form->TextArea.top + 2});
    EXPECT_EQ(layout::BoxPaintState(doc).CurrentTable, -1);
}

// Links, a bookmark at a numbered heading and a long footnote.
std::string HintDocument() {
    std::string note(1100, 'n');
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n"
           "{\\stylesheet{\\s0 Normal;}{\\*\\cs10 \\additive\\super footnote reference;}}\n"
           "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\leveljc0\\levelfollow0\\levelstartat1"
           "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid1}}\n"
           "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\n"
           "\\pard {\\field{\\*\\fldinst{HYPERLINK \"http://example.org\"}}{\\fldrslt{site}}}\\par\n"
           "\\pard {\\field{\\*\\fldinst{HYPERLINK \\\\l \"intro\"}}{\\fldrslt{jump}}}\\par\n"
           "\\pard {\\*\\bkmkstart intro}3. Getting started{\\*\\bkmkend intro}\\par\n"
           "\\pard {\\field{\\*\\fldinst{HYPERLINK \\\\l \"item\"}}{\\fldrslt{listed}}}\\par\n"
           "\\pard\\ls1\\ilvl0 {\\*\\bkmkstart item}Numbered words{\\*\\bkmkend item}\\par\n"
           "\\pard Text{\\*\\bkmkstart fn}{\\cs10\\super\\chftn}{\\footnote \\pard {\\cs10\\super\\chftn} " + note +
           "}{\\*\\bkmkend fn}\\par\n"
           "\\pard {\\field{\\*\\fldinst{NOTEREF fn \\\\h}}{\\fldrslt{seeref}}}\\par\n}";
}

TEST_F(MouseTest, HintsShowLinkTargetsAndNoteTexts) {
    model::TDoc& doc = OpenBytes(HintDocument(), "hints.rtf");
    editing::RebuildListNumbers(doc);
    TDocForm* form = Form(doc);
    auto hintAt = [&](POINT p, std::string& text) {
        THintInfo info;
        info.ClientCursor = p;
        TMessage m{CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info), 0};
        form->DocumentHint(m);
        text = info.Text;
        return m.Result == 0;
    };
    std::string text;
    const int site = ParagraphWith(doc, u"site");
    ASSERT_GE(site, 0);
    mouse.ctrlFollows = true;
    ASSERT_TRUE(hintAt(Visible(doc, site, 2), text));
    EXPECT_EQ(text, "http://example.org\r\rUse Ctrl+Click to follow hyperlink");
    mouse.ctrlFollows = false;
    ASSERT_TRUE(hintAt(Visible(doc, site, 2), text));
    EXPECT_EQ(text, "http://example.org");
    // A link to a bookmark: the text there, its typed number left out.
    const int jump = ParagraphWith(doc, u"jump");
    ASSERT_TRUE(hintAt(Visible(doc, jump, 2), text));
    EXPECT_EQ(text, "Getting started");
    // A bookmark starting a numbered item: the number first.
    ASSERT_TRUE(hintAt(Visible(doc, ParagraphWith(doc, u"listed"), 2), text));
    EXPECT_EQ(text, "1. Numbered words");
    // With a selection no link hint.
    doc.selection->SetSingleRange(site, 0, site, 2);
    EXPECT_FALSE(hintAt(PointAt(doc, site, 2), text));
    doc.selection->SetSingleRange(site, 0, site, 0);
    // The note's text, cut to 1024 characters.
    const int noted = ParagraphWith(doc, u"Text");
    ASSERT_GE(noted, 0);
    ASSERT_TRUE(hintAt(Visible(doc, noted, 4), text));
    ASSERT_EQ(text.size(), 1024u + 3);
    EXPECT_EQ(text.substr(1024), "...");
    EXPECT_EQ(text[0], 'n');
    // A NOTEREF field that follows its note shows the note it names.
    const int seeref = ParagraphWith(doc, u"seeref");
    ASSERT_GE(seeref, 0);
    model::DocRange field{};
    ASSERT_NE(editing::FindField(doc, model::DocPosition{seeref, 1, 0, 0}, &field, model::FieldKind::Field,
                                 editing::kAnyFieldCode),
              nullptr);
    std::string referred;
    ASSERT_TRUE(hintAt(Visible(doc, seeref, field.end.offset - 1), referred));
    EXPECT_EQ(referred, text);
}


// ---- Headings, list numbers and web addresses ----------------------------------------------------

// A heading with text below it, a body paragraph, a numbered list of two levels and an address.
// List 1: decimal numbers at level 0, lower-case letters at level 1.
constexpr const char* kTwoLevelList =
    "{\\*\\listtable{\\list\\listtemplateid1"
    "{\\listlevel\\levelnfc0\\leveljc0\\levelfollow0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}"
    "{\\listlevel\\levelnfc4\\leveljc0\\levelfollow0\\levelstartat1{\\leveltext\\'02\\'01.;}{\\levelnumbers\\'01;}\\fi-360\\li1440}"
    "\\listid1}}\n"
    "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\n";

// A document of the given paragraphs that may use list 1 of kTwoLevelList.
std::string ListDocument(const char* paragraphs) {
    return std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n") + kTwoLevelList + paragraphs + "}";
}

std::string OutlineDocument() {
    return ListDocument("\\pard\\outlinelevel0\\li1440 Chapter heading\\par\n"
                        "\\pard\\li1440 Body text under it\\par\n"
                        "\\pard\\ls1\\ilvl0 First item\\par\n"
                        "\\pard\\ls1\\ilvl1 Nested item\\par\n"
                        "\\pard\\ls1\\ilvl0 Second item\\par\n"
                        "\\pard\\li1440 See www.example.org today\\par\n");
}

TEST_F(MouseTest, HeadingsCollapseMarksAndListNumbersUnderThePointer) {
    model::TDoc& doc = OpenBytes(OutlineDocument(), "outline.rtf");
    editing::RebuildListNumbers(doc);
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const int heading = ParagraphWith(doc, u"Chapter"), body = ParagraphWith(doc, u"Body text");
    const int first = ParagraphWith(doc, u"First item"), nested = ParagraphWith(doc, u"Nested"),
              second = ParagraphWith(doc, u"Second item");
    ASSERT_GE(heading, 0);
    ASSERT_TRUE(doc.CanCollapseHeading(heading));
    HitInfo hit;
    // Over the heading's text: the heading is reported (its collapse mark shows on hover).
    const POINT text = Visible(doc, heading, 2);
    form->HitTest(text.x, text.y, hit, 0);
    ASSERT_NE(hit.HeadingPar, nullptr);
    EXPECT_EQ(hit.HeadingPar->index, heading);
    EXPECT_FALSE(hit.OnCollapseMark);
    gui.MoveTo(window, text);
    EXPECT_EQ(layout::BoxPaintState(doc).HoveredHeading, hit.HeadingPar);
    const POINT bodyAt = PointAt(doc, body, 2);
    form->HitTest(bodyAt.x, bodyAt.y, hit, 0);
    EXPECT_EQ(hit.HeadingPar, nullptr);
    // Twelve pixels left of the heading's first character: the collapse mark; a click
    // collapses the heading and a second one expands it again.
    const POINT start = PointAt(doc, heading, 0, 0);
    const POINT mark{start.x - 12, start.y};
    form->HitTest(mark.x, mark.y, hit, 0);
    EXPECT_TRUE(hit.OnCollapseMark);
    EXPECT_TRUE(hit.InSelectionBar);
    form->HitTest(start.x - 30, start.y, hit, 0);
    EXPECT_FALSE(hit.OnCollapseMark) << "beyond the mark's reach";
    gui.Click(window, mark);
    EXPECT_EQ(model::GetParFormatAttr(doc.Paragraph(heading)->format, model::ParAttr::Collapsed), 1);
    gui.Advance(1000);
    gui.Click(window, mark);
    EXPECT_NE(model::GetParFormatAttr(doc.Paragraph(heading)->format, model::ParAttr::Collapsed), 1);
    gui.Advance(1000);

    // The list number: the pointer on it selects the item; a double click the items of the
    // list (of an outline list at every level); a third click every level; Ctrl+click takes one
    // out again.
    const POINT numberAt = Visible(doc, first, 0, -8);
    form->HitTest(numberAt.x, numberAt.y, hit, 0);
    ASSERT_TRUE(hit.OnListNumber);
    EXPECT_TRUE(hit.InSelectionBar);
    const POINT plainBar{PointAt(doc, body, 0, 0).x - 8, PointAt(doc, body, 0).y};
    form->HitTest(plainBar.x, plainBar.y, hit, 0);
    EXPECT_FALSE(hit.OnListNumber);
    gui.Click(window, numberAt);
    EXPECT_EQ(SelectedParagraphs(doc), std::vector<int>({first}));
    EXPECT_EQ(Selected(doc).end.offset, doc.ParLength(first));
    gui.Advance(1000);
    gui.DoubleClick(window, numberAt);
    EXPECT_EQ(SelectedParagraphs(doc), std::vector<int>({first, nested, second})) << "an outline list: every level";
    gui.Click(window, numberAt);
    EXPECT_EQ(SelectedParagraphs(doc), std::vector<int>({first, nested, second}));
    gui.Advance(1000);
    gui.KeyDown(VK_CONTROL);
    gui.Click(window, numberAt);
    gui.KeyUp(VK_CONTROL);
    EXPECT_EQ(SelectedParagraphs(doc), std::vector<int>({nested, second}));
    gui.Advance(1000);

    // A web address written as text: Ctrl+click opens it, a plain click places the caret.
    const int web = ParagraphWith(doc, u"www.example.org");
    const POINT address = Visible(doc, web, 8);
    form->HitTest(address.x, address.y, hit, 0);
    ASSERT_TRUE(hit.OnWebAddress);
    EXPECT_EQ(hit.WebAddress.start.offset, 4);
    EXPECT_EQ(hit.WebAddress.length, 15);
    const POINT word = PointAt(doc, web, 1);
    form->HitTest(word.x, word.y, hit, 0);
    EXPECT_FALSE(hit.OnWebAddress);
    doc.CollapseSelection(0);
    gui.KeyDown(VK_CONTROL);
    gui.Click(window, address);
    gui.KeyUp(VK_CONTROL);
    EXPECT_EQ(mouse.opened, std::vector<std::u16string>({u"www.example.org"}));
}

// A list item before a heading, and two under it at two levels.
std::string FoldedListDocument() {
    return ListDocument("\\pard\\ls1\\ilvl0 Open item\\par\n"
                        "\\pard\\outlinelevel0\\li1440 Folded heading\\par\n"
                        "\\pard\\ls1\\ilvl1 Hidden nested item\\par\n"
                        "\\pard\\ls1\\ilvl0 Hidden item\\par\n"
                        "\\pard\\outlinelevel0\\li1440 Closing heading\\par\n");
}

// A double click on a list number takes the items of a bulleted list at the clicked level, of
// other lists at every level; items under a collapsed heading come into view.
TEST_F(MouseTest, ADoubleClickOnAListNumberTakesLevelsByTheListKindAndUnfoldsHeadings) {
    model::TDoc& doc = OpenBytes(FoldedListDocument(), "folded.rtf");
    editing::RebuildListNumbers(doc);
    HWND window = Form(doc)->Handle();
    const int open = ParagraphWith(doc, u"Open item"), heading = ParagraphWith(doc, u"Folded heading"),
              nested = ParagraphWith(doc, u"Hidden nested"), hidden = ParagraphWith(doc, u"Hidden item");
    ASSERT_GE(open, 0);
    ASSERT_TRUE(doc.CanCollapseHeading(heading));
    model::TAutoList* list = model::ListFromHandle(
        static_cast<std::uint32_t>(model::GetParFormatAttr(doc.Paragraph(open)->format, model::ParAttr::List)));
    ASSERT_NE(list, nullptr);
    const struct {
        int kind;
        std::vector<int> selected;
    } kinds[] = {{2, {open, nested, hidden}}, {0, {open, hidden}}};
    for (const auto& k : kinds) {
        if (k.kind == 0) {
            list->singleLevel = 1;
            list->levels[0].numberStyle = model::ListNumberStyle::Bullet;
            editing::RebuildListNumbers(doc);
        }
        ASSERT_EQ(list->GetListKind(), k.kind);
        doc.CollapseSelection(0);
        doc.ToggleCollapsedHeading(model::DocPosition{heading, 0, 0, 0}, 0);
        Relayout(doc);
        ASSERT_TRUE(doc.IsHiddenParagraph(hidden)) << k.kind;
        gui.Advance(1000);
        gui.DoubleClick(window, Visible(doc, open, 0, -8));
        EXPECT_EQ(SelectedParagraphs(doc), k.selected) << k.kind;
        EXPECT_FALSE(doc.IsHiddenParagraph(hidden)) << k.kind;
    }
}

// ---- Table borders, handles and insertion marks --------------------------------------------------

// Two rows of three cells, 2000 twips each, from the margin.
std::string GridDocument() {
    std::string row = "\\trowd\\trgaph108\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl A\\cell B\\cell C\\cell\\row\n";
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n\\pard Before the table\\par\n" + row + row +
           "\\pard After the table\\par\n}";
}

class TableMouseTest : public MouseTest {
protected:
    void SetUp() override {
        MouseTest::SetUp();
        editing::InstallTableFormat();
        editing::InstallTableColumns();
    }
    model::TDoc& OpenGrid() {
        model::TDoc& doc = OpenBytes(GridDocument(), "grid.rtf");
        firstCell = ParagraphWith(doc, u"A");
        EXPECT_GE(firstCell, 0);
        return doc;
    }
    // The canvas rectangle of the cell box holding a paragraph, as a client rectangle.
    RECT CellRect(model::TDoc& doc, int paragraph) {
        const POINT p = Visible(doc, paragraph, 0);
        HitInfo hit;
        Form(doc)->HitTest(p.x, p.y, hit, 0);
        EXPECT_NE(hit.Cell, nullptr);
        if (!hit.Cell)
            return RECT{};
        const POINT o = Form(doc)->DocToClient(layout::MapBoxScreenPointToAncestor(hit.Cell, POINT{0, 0}, nullptr));
        return RECT{o.x, o.y, o.x + hit.Cell->ScreenBounds.right - hit.Cell->ScreenBounds.left,
                    o.y + hit.Cell->ScreenBounds.bottom - hit.Cell->ScreenBounds.top};
    }
    const model::TableRowRecord& Row(model::TDoc& doc, int paragraph) { return doc.GetRowProps(paragraph)->record; }
    int firstCell = -1;
};

TEST_F(TableMouseTest, DraggingAColumnEdgeMovesItWithinItsNeighboursAndOneUndoRestoresIt) {
    model::TDoc& doc = OpenGrid();
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const RECT cell = CellRect(doc, firstCell);
    const POINT edge{cell.right, (cell.top + cell.bottom) / 2};
    HitInfo hit;
    form->HitTest(edge.x, edge.y, hit, 0);
    // The edge is the first cell's right border, or the next cell's left one.
    ASSERT_TRUE(hit.CellBorder == 5 || hit.CellBorder == 4) << int(hit.CellBorder);
    EXPECT_EQ(form->PointerCursorAt(hit, 0), 55) << "the column-sizing pointer";
    const std::int32_t left = Row(doc, firstCell).left, before = Row(doc, firstCell).cells[0].right;
    ASSERT_EQ(before, 2000);
    // A press and release in place changes nothing.
    gui.Click(window, edge);
    EXPECT_EQ(Row(doc, firstCell).cells[0].right, before);
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::DraggingTable));
    gui.Advance(1000);
    // Thirty pixels right: the edge follows in both rows, the next edge stays.
    gui.MouseDown(window, edge);
    EXPECT_TRUE(form->HasFlag(docwindow::DocFlag::DraggingTable));
    gui.MoveTo(window, POINT{edge.x + 30, edge.y});
    gui.MouseUp(window, POINT{edge.x + 30, edge.y});
    const std::int32_t moved = Row(doc, firstCell).cells[0].right;
    EXPECT_NEAR(moved, before + doc.PixelsToTwipsX(30), 120);
    EXPECT_EQ(Row(doc, firstCell).cells[1].right, 4000);
    doc.Undo(true);
    EXPECT_EQ(Row(doc, firstCell).cells[0].right, before);
    gui.Advance(1000);
    // Far to the left: the edge stops 180 twips from the row's left edge.
    const RECT again = CellRect(doc, firstCell);
    const POINT edge2{again.right, (again.top + again.bottom) / 2};
    gui.MouseDown(window, edge2);
    gui.MoveTo(window, POINT{edge2.x - 400, edge2.y});
    gui.MouseUp(window, POINT{edge2.x - 400, edge2.y});
    // (the snapped grid step may keep it a little further)
    EXPECT_GE(Row(doc, firstCell).cells[0].right, left + 180 - doc.PixelsToTwipsX(1));
    EXPECT_LT(Row(doc, firstCell).cells[0].right, left + 180 + 60);
    doc.Undo(true);
    gui.Advance(1000);
    // A right-button release ends the drag without a change.
    const RECT third = CellRect(doc, firstCell);
    const POINT edge3{third.right, (third.top + third.bottom) / 2};
    gui.MouseDown(window, edge3);
    gui.MoveTo(window, POINT{edge3.x + 40, edge3.y});
    gui.MouseDown(window, POINT{edge3.x + 40, edge3.y}, 2);
    gui.MouseUp(window, POINT{edge3.x + 40, edge3.y}, 2);
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::DraggingTable));
    gui.MouseUp(window, POINT{edge3.x + 40, edge3.y});
    EXPECT_EQ(Row(doc, firstCell).cells[0].right, before);
}

// Ctrl on a strip adds the cell or the row to the selection, or takes a selected cell out; a
// Ctrl+click in the text of a selected cell takes that cell out.
TEST_F(TableMouseTest, CtrlOnTheStripsAddsAndTakesOutCellsAndRows) {
    model::TDoc& doc = OpenGrid();
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const int cellC = firstCell + 2;
    const int secondRow = editing::TableRowStarts(doc, firstCell).at(1);
    const RECT a = CellRect(doc, firstCell), c = CellRect(doc, cellC), second = CellRect(doc, secondRow);
    auto cellStrip = [](const RECT& r) { return POINT{r.left + 3, (r.top + r.bottom) / 2}; };
    POINT rowStrip{-1, (second.top + second.bottom) / 2};
    for (int x = second.left - 6; x > second.left - 60 && rowStrip.x < 0; --x) {
        HitInfo hit;
        form->HitTest(x, rowStrip.y, hit, 0);
        if (hit.OnRowStrip)
            rowStrip.x = x;
    }
    ASSERT_GE(rowStrip.x, 0);
    auto starts = [&] {
        std::vector<int> out;
        for (int i = 0; doc.HasSelection() && i < doc.selection->Count(); ++i)
            out.push_back(doc.selection->GetRange(i).start.paragraph);
        return out;
    };
    gui.Click(window, cellStrip(a));
    EXPECT_EQ(starts(), std::vector<int>({firstCell}));
    const struct {
        POINT at;
        std::vector<int> selected;
    } steps[] = {
        {cellStrip(c), {firstCell, cellC}},  // C joins A
        {cellStrip(a), {cellC}},             // A leaves
        {rowStrip, {cellC, secondRow}},      // the second row joins as one range
    };
    gui.KeyDown(VK_CONTROL);
    for (const auto& step : steps) {
        gui.Advance(1000);
        gui.Click(window, step.at);
        EXPECT_EQ(starts(), step.selected) << step.at.x << "," << step.at.y;
    }
    EXPECT_TRUE(docwindow::SamePlace(doc.selection->Last().end, editing::RowOf(doc, secondRow).end));
    // In the text of the selected cell C: C leaves, the row stays.
    gui.Advance(1000);
    gui.Click(window, PointAt(doc, cellC, 0));
    gui.KeyUp(VK_CONTROL);
    ASSERT_TRUE(doc.HasSelection());
    for (int i = 0; i < doc.selection->Count(); ++i)
        EXPECT_NE(doc.selection->GetRange(i).start.paragraph, cellC);
    EXPECT_EQ(doc.selection->GetRange(0).start.paragraph, secondRow);
}

TEST_F(TableMouseTest, DraggingARowBottomSetsItsHeight) {
    model::TDoc& doc = OpenGrid();
    TDocForm* form = Form(doc);
    const RECT cell = CellRect(doc, firstCell);
    const POINT bottom{(cell.left + cell.right) / 2, cell.bottom - 1};
    HitInfo hit;
    form->HitTest(bottom.x, bottom.y, hit, 0);
    ASSERT_EQ(hit.CellBorder, 7);
    ASSERT_EQ(Row(doc, firstCell).height, 0);
    gui.MouseDown(form->Handle(), bottom);
    gui.MoveTo(form->Handle(), POINT{bottom.x, bottom.y + 40});
    gui.MouseUp(form->Handle(), POINT{bottom.x, bottom.y + 40});
    // An automatic height dragged down becomes an at-least height of the dragged size.
    const std::int32_t height = Row(doc, firstCell).height;
    EXPECT_NEAR(height, doc.PixelsToTwipsY(cell.bottom - cell.top + 40), 120);
    const int second = editing::TableRowStarts(doc, firstCell).back();
    EXPECT_EQ(Row(doc, second).height, 0) << "the other row keeps its height";
}

// While a column edge or a row bottom is dragged the view marks the table's corner with a filled,
// crossed box and the edges beside it: the dragged row's cell edges along the top, each row's
// bottom down the left. The marks go with the drag, and a drag line taken away before an
// automatic scroll is drawn again and leaves nothing behind.
TEST_F(TableMouseTest, BorderDragsMarkTheTableAndLeaveNoLineBehind) {
    model::TDoc& doc = OpenGrid();
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const RECT cell = CellRect(doc, firstCell);
    HitInfo hit;
    form->HitTest(cell.left + 20, cell.top + 5, hit, 0);
    ASSERT_NE(hit.Table, nullptr);
    const layout::TBox& table = *hit.Table;
    const POINT origin = form->DocToClient(layout::MapBoxScreenPointToAncestor(hit.Table, POINT{0, 0}, nullptr));
    RECT corner = static_cast<const layout::TTableBox&>(table).MoveHandle;
    ASSERT_FALSE(IsRectEmpty(&corner));
    OffsetRect(&corner, origin.x, origin.y);
    // The first row's cell edges and each row's bottom, client pixels.
    std::set<int> edges, bottoms;
    for (int i = 0; i < table.Count(); ++i) {
        const auto* sub = static_cast<const layout::TCellBox*>(table.SubBox(i));
        if (sub->Kind != layout::BoxKind::Cell || (sub->BoxFlags & layout::BoxFlag::RowEnd))
            continue;
        if (sub->RowRange.start.paragraph == firstCell)
            edges.insert({origin.x + sub->ScreenBounds.left, origin.x + sub->ScreenBounds.right});
        bottoms.insert(origin.y + sub->ScreenBounds.bottom);
    }
    ASSERT_EQ(edges.size(), 4u);
    ASSERT_EQ(bottoms.size(), 2u);
    auto pixel = [&](int x, int y) {
        gui.RunUntilIdle();
        HDC dc = GetDC(window);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return colour;
    };
    const COLORREF red = RGB(255, 0, 0), grey = RGB(192, 192, 192);
    const int cx = (corner.left + corner.right) / 2, cy = (corner.top + corner.bottom) / 2;
    const int band = corner.top + 10, column = corner.left + 10;  // inside the markers' band
    struct Case {
        const char* name;
        POINT press;
        bool rows;
    } cases[] = {
        {"column edge", {cell.right, (cell.top + cell.bottom) / 2}, false},
        {"row bottom", {(cell.left + cell.right) / 2, cell.bottom - 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui.Advance(1000);
        gui.MouseDown(window, c.press);
        ASSERT_TRUE(form->HasFlag(docwindow::DocFlag::DraggingTable));
        EXPECT_EQ(pixel(corner.left + 2, corner.top + 2), grey) << "the corner box is filled";
        EXPECT_EQ(pixel(cx, cy - 3), red) << "and crossed";
        EXPECT_EQ(pixel(cx - 3, cy), red);
        for (const int x : edges) {
            // The bar right of the edge (the drag's inverted dots may cross the line on it).
            EXPECT_EQ(pixel(x + 3, band) == red, !c.rows) << "a marker on the edge at " << x;
            EXPECT_NE(pixel(x + 1, band), red) << "between its bars";
        }
        for (const int y : bottoms)
            EXPECT_EQ(pixel(column, y) == red, c.rows) << "a marker on the row bottom at " << y;
        // The line taken away as before an automatic scroll, then two moves on: once the line
        // is taken away again the window shows what a fresh paint shows where it went.
        const POINT step{c.rows ? 0 : 1, c.rows ? 1 : 0};
        auto to = [&](int pixels) { return POINT{c.press.x + pixels * step.x, c.press.y + pixels * step.y}; };
        gui.MoveTo(window, to(12));
        form->EndDragFeedback();
        gui.MoveTo(window, to(24));
        gui.MoveTo(window, to(36));
        form->EndDragFeedback();
        {
            gui.RunUntilIdle();
            ShownAndFresh check(doc, window);
            const RECT area = form->TextArea;
            const RECT swept = c.rows ? RECT{area.left, c.press.y - 2, area.right, c.press.y + 40}
                                      : RECT{c.press.x - 2, area.top, c.press.x + 40, area.bottom};
            int stray = 0;
            for (int y = swept.top; y < swept.bottom; ++y)
                for (int x = swept.left; x < swept.right; ++x)
                    stray += check.Differs(x, y);
            EXPECT_EQ(stray, 0);
        }
        gui.MouseUp(window, to(36));
        EXPECT_NE(pixel(corner.left + 2, corner.top + 2), grey) << "the marks go with the drag";
        EXPECT_NE(pixel(*edges.rbegin() + 3, band), red);
        EXPECT_NE(pixel(column, *bottoms.rbegin()), red);
        doc.Undo(true);
    }
}

// Four rows of three cells; the first column is merged over rows 1-2 and over rows 3-4.
std::string StackedMergesDocument() {
    std::string rows;
    for (int r = 0; r < 4; ++r) {
        const std::string n = std::to_string(r);
        rows += std::string("\\trowd\\trgaph108") + (r % 2 ? "\\clvmrg" : "\\clvmgf") +
                "\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl A" + n + "\\cell B" + n + "\\cell C" + n + "\\cell\\row\n";
    }
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n\\pard Before the table\\par\n" + rows +
           "\\pard After the table\\par\n}";
}

// Merged cells move with their edges and rows: a column edge takes along only the rows merged
// with the clicked one at that edge, and a merged cell's bottom is its last row's.
TEST_F(TableMouseTest, MergedCellsTakePartInEdgeAndRowDragsAsAWhole) {
    model::TDoc& doc = OpenBytes(StackedMergesDocument(), "merged.rtf");
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const std::vector<int> rows = editing::TableRowStarts(doc, ParagraphWith(doc, u"A0"));
    ASSERT_EQ(rows.size(), 4u);
    const int lower = ParagraphWith(doc, u"B2");
    const RECT cell = CellRect(doc, lower);
    const POINT edge{cell.left, (cell.top + cell.bottom) / 2};
    HitInfo hit;
    form->HitTest(edge.x, edge.y, hit, 0);
    ASSERT_TRUE(hit.CellBorder == 4 || hit.CellBorder == 5) << int(hit.CellBorder);
    gui.MouseDown(window, edge);
    gui.MoveTo(window, POINT{edge.x + 30, edge.y});
    gui.MouseUp(window, POINT{edge.x + 30, edge.y});
    EXPECT_EQ(Row(doc, rows[0]).cells[0].right, 2000);
    EXPECT_EQ(Row(doc, rows[1]).cells[0].right, 2000);
    EXPECT_GT(Row(doc, rows[2]).cells[0].right, 2200);
    EXPECT_EQ(Row(doc, rows[3]).cells[0].right, Row(doc, rows[2]).cells[0].right);
    doc.Undo(true);
    gui.Advance(1000);

    // The first merged cell's bottom sets the height of its second row.
    const RECT merged = CellRect(doc, ParagraphWith(doc, u"A0"));
    const RECT second = CellRect(doc, ParagraphWith(doc, u"B1"));
    ASSERT_EQ(merged.bottom, second.bottom) << "the merged cell spans two rows";
    const POINT bottom{(merged.left + merged.right) / 2, merged.bottom - 1};
    form->HitTest(bottom.x, bottom.y, hit, 0);
    ASSERT_EQ(hit.CellBorder, 7);
    gui.MouseDown(window, bottom);
    gui.MoveTo(window, POINT{bottom.x, bottom.y + 40});
    gui.MouseUp(window, POINT{bottom.x, bottom.y + 40});
    EXPECT_EQ(Row(doc, rows[0]).height, 0) << "the first row keeps its height";
    EXPECT_NEAR(Row(doc, rows[1]).height, doc.PixelsToTwipsY(second.bottom - second.top + 40), 120);
}

// With cells selected, Ctrl scales only the selected cells of the row: the cells beside the
// selection keep their edges.
TEST_F(TableMouseTest, CtrlScalesOnlyTheSelectedCells) {
    model::TDoc& doc = OpenGrid();
    TDocForm* form = Form(doc);
    const int b = firstCell + 1, c = firstCell + 2;
    const RECT cell = CellRect(doc, b);
    doc.SetSelection(b, 0, 0, doc.ParLength(c), c);
    ASSERT_TRUE(doc.IsCellSelection(*doc.selection));
    const POINT edge{cell.right, (cell.top + cell.bottom) / 2};
    gui.KeyDown(VK_CONTROL);
    gui.MouseDown(form->Handle(), edge);
    gui.MoveTo(form->Handle(), POINT{edge.x + 30, edge.y});
    gui.MouseUp(form->Handle(), POINT{edge.x + 30, edge.y});
    gui.KeyUp(VK_CONTROL);
    const model::TableRowRecord& row = Row(doc, firstCell);
    EXPECT_EQ(row.cells[0].right, 2000);
    EXPECT_NEAR(row.cells[1].right, 4000 + doc.PixelsToTwipsX(30), 120);
    EXPECT_EQ(row.cells[2].right, 6000);
    const int lowerRow = editing::TableRowStarts(doc, firstCell).back();
    EXPECT_EQ(Row(doc, lowerRow).cells[1].right, 4000) << "the row without selected cells stays";
}

TEST_F(TableMouseTest, InsertionMarksAddARowOrAColumn) {
    model::TDoc& doc = OpenGrid();
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const RECT first = CellRect(doc, firstCell);
    const int secondRow = editing::TableRowStarts(doc, firstCell).back();
    const RECT lower = CellRect(doc, secondRow);
    // Hovering the table first; then at the left edge where the second row begins.
    gui.MoveTo(window, POINT{first.left + 20, first.top + 5});
    ASSERT_GE(layout::BoxPaintState(doc).CurrentTable, 0);
    const POINT rowMark{lower.left - 1, lower.top};
    HitInfo hit;
    form->HitTest(rowMark.x, rowMark.y, hit, 0);
    ASSERT_EQ(hit.InsertMark.kind, 1);
    EXPECT_EQ(hit.InsertMark.beforeRow, doc.GetRowProps(secondRow));
    gui.MoveTo(window, rowMark);
    EXPECT_EQ(layout::BoxPaintState(doc).InsertMarkKind, 1) << "the painting shows the mark";
    // On the mark's button, away from the edge, the hovered mark still counts.
    const RECT& mark = hit.InsertMark.rect;
    const POINT button = form->DocToClient(POINT{(mark.left + mark.right) / 2 - 4, (mark.top + mark.bottom) / 2 + 3});
    form->HitTest(button.x, button.y, hit, 0);
    EXPECT_EQ(hit.InsertMark.kind, 1);
    gui.Click(window, rowMark);
    EXPECT_EQ(editing::TableRowStarts(doc, firstCell).size(), 3u);
    EXPECT_EQ(doc.GetRowProps(firstCell)->CellCount(), 3);
    gui.Advance(1000);
    // At the table's top, on the first cell's right edge: a column there.
    const RECT top = CellRect(doc, firstCell);
    gui.MoveTo(window, POINT{top.left + 20, top.top + 5});
    const POINT columnMark{top.right, top.top + 1};
    form->HitTest(columnMark.x, columnMark.y, hit, 0);
    ASSERT_EQ(hit.InsertMark.kind, 2);
    EXPECT_EQ(hit.InsertMark.columnEdge, 2000);
    gui.MoveTo(window, columnMark);
    gui.Click(window, columnMark);
    EXPECT_EQ(doc.GetRowProps(firstCell)->CellCount(), 4);
    doc.Undo(true);
    EXPECT_EQ(doc.GetRowProps(firstCell)->CellCount(), 3);
}

TEST_F(TableMouseTest, TheHandlesMoveAndResizeTheWholeTable) {
    model::TDoc& doc = OpenGrid();
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const RECT first = CellRect(doc, firstCell);
    gui.MoveTo(window, POINT{first.left + 20, first.top + 5});
    HitInfo hit;
    form->HitTest(first.left + 20, first.top + 5, hit, 0);
    ASSERT_NE(hit.Table, nullptr);
    const auto& table = static_cast<const layout::TTableBox&>(*hit.Table);
    const POINT origin = form->DocToClient(layout::MapBoxScreenPointToAncestor(hit.Table, POINT{0, 0}, nullptr));
    auto centre = [&](const RECT& r) { return POINT{origin.x + (r.left + r.right) / 2, origin.y + (r.top + r.bottom) / 2}; };
    const int lastRow = editing::TableRowStarts(doc, firstCell).back();
    const std::int32_t left = Row(doc, firstCell).left, right = Row(doc, lastRow).cells[2].right;

    // The window's handles are 20 pixels: the move handle's side, the resize handle half of it.
    EXPECT_EQ(table.MoveHandle.right - table.MoveHandle.left, 20);
    EXPECT_EQ(table.MoveHandle.bottom - table.MoveHandle.top, 20);
    // The move handle, above and left of the table: both rows move right together.
    const POINT move = centre(table.MoveHandle);
    form->HitTest(move.x, move.y, hit, 0);
    ASSERT_TRUE(hit.OnTableMoveHandle);
    EXPECT_EQ(form->PointerCursorAt(hit, 0), 56);
    gui.MouseDown(window, move);
    gui.MoveTo(window, POINT{move.x + 30, move.y + 7});
    gui.MouseUp(window, POINT{move.x + 30, move.y + 7});
    const std::int32_t shift = Row(doc, firstCell).left - left;
    EXPECT_NEAR(shift, doc.PixelsToTwipsX(30), 120);
    EXPECT_EQ(Row(doc, lastRow).left - left, shift);
    EXPECT_EQ(Row(doc, lastRow).cells[2].right - right, shift);
    doc.Undo(true);
    EXPECT_EQ(Row(doc, firstCell).left, left);
    gui.Advance(1000);

    // The resize handle at the bottom right: the columns widen in proportion.
    const RECT again = CellRect(doc, firstCell);
    gui.MoveTo(window, POINT{again.left + 20, again.top + 5});
    form->HitTest(again.left + 20, again.top + 5, hit, 0);
    ASSERT_NE(hit.Table, nullptr);
    const auto& part = static_cast<const layout::TTableBox&>(*hit.Table);
    const POINT partOrigin = form->DocToClient(layout::MapBoxScreenPointToAncestor(hit.Table, POINT{0, 0}, nullptr));
    const POINT resize{partOrigin.x + (part.ResizeHandle.left + part.ResizeHandle.right) / 2,
                       partOrigin.y + (part.ResizeHandle.top + part.ResizeHandle.bottom) / 2};
    gui.MoveTo(window, resize);
    form->HitTest(resize.x, resize.y, hit, 0);
    ASSERT_TRUE(hit.OnTableResizeHandle);
    gui.MouseDown(window, resize);
    gui.MoveTo(window, POINT{resize.x + 40, resize.y});
    gui.MouseUp(window, POINT{resize.x + 40, resize.y});
    const model::TableRowRecord& row = Row(doc, firstCell);
    EXPECT_NEAR(row.cells[2].right - row.left, (right - left) + doc.PixelsToTwipsX(40), 150);
    EXPECT_NEAR((row.cells[0].right - row.left) * 3, row.cells[2].right - row.left, 30) << "the columns keep their shares";
}

// Eight rows at least 600 twips high on pages with 3000 twips of text: the table runs onto a
// second page.
std::string LongTableDocument() {
    std::string rows;
    for (int i = 0; i < 8; ++i)
        rows += "\\trowd\\trgaph108\\trrh600\\cellx2000\\cellx4000\\pard\\intbl R" + std::to_string(i) +
                "\\cell x\\cell\\row\n";
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\paperw6000\\paperh4000\\margt500\\margb500"
           "\\margl500\\margr500\n\\pard Before\\par\n" +
           rows + "\\pard After\\par\n}";
}

TEST_F(TableMouseTest, TheResizeHandleScalesRowsOnEveryPageOfTheTable) {
    model::TDoc& doc = OpenBytes(LongTableDocument(), "long.rtf");
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const int first = ParagraphWith(doc, u"R0");
    ASSERT_GE(first, 0);
    const std::vector<int> rows = editing::TableRowStarts(doc, first);
    ASSERT_EQ(rows.size(), 8u);
    // The part that ends the table carries the resize handle, on the second page.
    layout::TBox* last = nullptr;
    for (int i = 0; i < doc.pages.Count() && !last; ++i) {
        std::vector<layout::TBox*> stack{doc.pages.GetAs<layout::TBox>(i)};
        while (!stack.empty() && !last) {
            layout::TBox* box = stack.back();
            stack.pop_back();
            if (box->Kind == layout::BoxKind::Table && !IsRectEmpty(&static_cast<layout::TTableBox*>(box)->ResizeHandle))
                last = box;
            for (int k = 0; k < box->Count(); ++k)
                stack.push_back(box->SubBox(k));
        }
        if (last)
            ASSERT_GT(i, 0) << "the table should end on a later page";
    }
    ASSERT_NE(last, nullptr);
    const auto& part = static_cast<const layout::TTableBox&>(*last);
    const POINT canvas = layout::MapBoxScreenPointToAncestor(last, POINT{0, 0}, nullptr);
    doc.ScrollTo(0, std::max(0, static_cast<int>(canvas.y) - 200));
    gui.RunUntilIdle();
    const POINT origin = form->DocToClient(canvas);
    const POINT resize{origin.x + (part.ResizeHandle.left + part.ResizeHandle.right) / 2,
                       origin.y + (part.ResizeHandle.top + part.ResizeHandle.bottom) / 2};
    gui.MoveTo(window, resize);
    HitInfo hit;
    form->HitTest(resize.x, resize.y, hit, 0);
    ASSERT_TRUE(hit.OnTableResizeHandle);
    // The part on this page grows by half its height.
    const int grow = (part.ScreenExtent.bottom - part.ScreenExtent.top) / 2;
    ASSERT_GT(grow, 4);
    gui.MouseDown(window, resize);
    gui.MoveTo(window, POINT{resize.x, resize.y + grow});
    gui.MouseUp(window, POINT{resize.x, resize.y + grow});
    // Every row grows, those on the first page too, and none beyond its page's text height.
    for (int p : rows) {
        EXPECT_GT(Row(doc, p).height, 700) << p;
        EXPECT_LE(Row(doc, p).height, 3000) << p;
    }
    EXPECT_EQ(Row(doc, rows.front()).height, Row(doc, rows.back()).height);
    doc.Undo(true);
    for (int p : rows)
        EXPECT_EQ(Row(doc, p).height, 600) << p;
}

TEST(TableResize, RowSharesScaleOnEachPageAndStopAtThePageHeight) {
    struct Case {
        std::vector<docwindow::RowPart> parts;
        double ratio;
        std::int32_t height;
    } cases[] = {
        {{{600, 3000}}, 1.5, 900},
        {{{600, 3000}}, 0.5, 300},
        {{{2500, 3000}}, 2.0, 3000},                // one page: no taller than it
        {{{2500, 3000}, {1000, 3000}}, 2.0, 5000},  // split: each page's share is capped alone
        {{{600, 0}}, 10.0, 6000},                   // no page height known: no cap
        {{}, 2.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(docwindow::ScaledRowHeight(c.parts, c.ratio), c.height) << c.parts.size() << " parts, ratio " << c.ratio;
}

TEST_F(TableMouseTest, AHoveredTableShowsItsHandlesBesideItsCells) {
    model::TDoc& doc = OpenGrid();
    TDocForm* form = Form(doc);
    const RECT first = CellRect(doc, firstCell);
    const POINT inside{first.left + 20, first.top + 5};
    HitInfo hit;
    form->HitTest(inside.x, inside.y, hit, 0);
    ASSERT_NE(hit.Table, nullptr);
    const auto& table = static_cast<const layout::TTableBox&>(*hit.Table);
    const POINT origin = form->DocToClient(layout::MapBoxScreenPointToAncestor(hit.Table, POINT{0, 0}, nullptr));
    // The top-left pixel of each handle's frame, on the window.
    auto framePixels = [&] {
        gui.RunUntilIdle();
        HDC dc = GetDC(form->Handle());
        const COLORREF move = GetPixel(dc, origin.x + table.MoveHandle.left, origin.y + table.MoveHandle.top);
        const COLORREF resize = GetPixel(dc, origin.x + table.ResizeHandle.left, origin.y + table.ResizeHandle.top);
        ReleaseDC(form->Handle(), dc);
        return std::make_pair(move, resize);
    };
    gui.MoveTo(form->Handle(), POINT{form->TextArea.right - 2, form->TextArea.bottom - 2});
    const auto before = framePixels();
    gui.MoveTo(form->Handle(), inside);
    const auto shown = framePixels();
    EXPECT_EQ(shown.first, RGB(255, 0, 0));
    EXPECT_EQ(shown.second, RGB(255, 0, 0));
    EXPECT_NE(before.first, shown.first);
}

// ---- Notes, references and symbols ---------------------------------------------------------------

std::string NotesDocument() {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}{\\f1 Symbol;}}\n"
           "{\\stylesheet{\\s0 Normal;}{\\*\\cs10 \\additive\\super footnote reference;}}\n"
           "\\pard Noted{\\*\\bkmkstart mark}{\\cs10\\super\\chftn}{\\footnote \\pard {\\cs10\\super\\chftn} The note body}"
           "{\\*\\bkmkend mark} here\\par\n"
           "\\pard See note {\\field{\\*\\fldinst{NOTEREF mark \\\\h}}{\\fldrslt{1}}} and page "
           "{\\field{\\*\\fldinst{PAGEREF far \\\\h}}{\\fldrslt{2}}} now\\par\n"
           "\\pard A symbol {\\field{\\*\\fldinst{SYMBOL 65 \\\\f \"Symbol\"}}{\\fldrslt{\\f1 A}}} here\\par\n"
           "\\pard Quoted {\\field{\\*\\fldinst{PAGEREF \"far \\\\h\"}}{\\fldrslt{3}}} end\\par\n"
           "\\pard\\page {\\*\\bkmkstart far}Far away{\\*\\bkmkend far}\\par\n}";
}

TEST_F(MouseTest, DoubleClicksJumpBetweenNotesAndOpenSymbolsAndReferenceFieldsFollow) {
    model::TDoc& doc = OpenBytes(NotesDocument(), "notes.rtf");
    TDocForm* form = Form(doc);
    HWND window = form->Handle();
    const int noted = ParagraphWith(doc, u"Noted");
    ASSERT_GE(noted, 0);
    // The reference mark stands right after "Noted".
    model::DocRange refRange{};
    model::TField* reference = editing::FindField(doc, model::DocPosition{noted, 5, 0, 0}, &refRange,
                                                  model::FieldKind::NoteReference, editing::kAnyFieldCode);
    ASSERT_NE(reference, nullptr);
    gui.DoubleClick(window, Visible(doc, noted, refRange.start.offset, 2));
    EXPECT_EQ(doc.GetStoryOfParagraph(doc.cursor.paragraph), model::Story::Footnotes);
    // Inside the note, the number mark leads back to the reference.
    const int note = doc.cursor.paragraph;
    gui.Advance(1000);
    gui.DoubleClick(window, Visible(doc, note, doc.cursor.offset, 2));
    EXPECT_EQ(doc.cursor.paragraph, noted);
    EXPECT_EQ(doc.cursor.offset, refRange.start.offset);
    gui.Advance(1000);

    // A symbol: its field selected, the symbols window asked for its font and character.
    const int symbol = ParagraphWith(doc, u"A symbol");
    ASSERT_GE(symbol, 0);
    model::DocRange symbolRange{};
    model::TField* symbolField = nullptr;
    for (int o = 0; o < doc.ParLength(symbol) && !symbolField; ++o)
        symbolField = editing::FindField(doc, model::DocPosition{symbol, o, 0, 0}, &symbolRange, model::FieldKind::Field,
                                         editing::kAnyFieldCode);
    ASSERT_NE(symbolField, nullptr);
    ASSERT_EQ(symbolField->fieldCode, model::kWordFieldSymbol);
    gui.DoubleClick(window, Visible(doc, symbol, symbolRange.end.offset - 1, 2));
    ASSERT_EQ(mouse.symbols.size(), 1u);
    EXPECT_EQ(mouse.symbols[0].first, u"Symbol");
    EXPECT_EQ(mouse.symbols[0].second & 0xFF, 65u);
    EXPECT_EQ(Selected(doc).start.offset, symbolRange.start.offset);
    gui.Advance(1000);

    // With clicks following links, NOTEREF and PAGEREF with a hyperlink switch follow.
    mouse.ctrlFollows = false;
    const int see = ParagraphWith(doc, u"See note");
    // The last character of the field whose instruction starts with a name.
    auto fieldEnd = [&](const std::u16string& name) {
        for (int o = 0; o < doc.ParLength(see); ++o) {
            model::DocRange range{};
            model::TField* field = editing::FindField(doc, model::DocPosition{see, o, 0, 0}, &range, model::FieldKind::Field,
                                                      editing::kAnyFieldCode);
            if (field && field->instruction.find(name) != std::u16string::npos)
                return range.end.offset - 1;
        }
        return -1;
    };
    const int noteref = fieldEnd(u"NOTEREF"), pageref = fieldEnd(u"PAGEREF");
    ASSERT_GT(noteref, 0);
    ASSERT_GT(pageref, 0);
    doc.CollapseSelection(0);
    gui.Click(window, Visible(doc, see, noteref, 1));
    EXPECT_EQ(doc.GetStoryOfParagraph(doc.cursor.paragraph), model::Story::Footnotes);
    gui.Advance(1000);
    doc.CollapseSelection(0);
    // (away from the link first, so that its hint has gone)
    gui.MoveTo(window, POINT{form->TextArea.left + 2, form->TextArea.bottom - 2});
    gui.Advance(1000);
    doc.SetCursor(see, 0, 0, 0);
    doc.ScrollTo(0, 0);
    gui.RunUntilIdle();
    gui.Click(window, PointAt(doc, see, pageref, 1));
    EXPECT_EQ(doc.cursor.paragraph, ParagraphWith(doc, u"Far away"));
    // A "\h" inside a quoted argument is no hyperlink switch: the click places the caret.
    gui.Advance(1000);
    const int quoted = ParagraphWith(doc, u"Quoted");
    model::DocRange quotedRange{};
    model::TField* quotedField = nullptr;
    for (int o = 0; o < doc.ParLength(quoted) && !quotedField; ++o)
        quotedField = editing::FindField(doc, model::DocPosition{quoted, o, 0, 0}, &quotedRange, model::FieldKind::Field,
                                         editing::kAnyFieldCode);
    ASSERT_NE(quotedField, nullptr);
    mouse.fieldLinks.clear();
    gui.Click(window, Visible(doc, quoted, quotedRange.end.offset - 1, 1));
    EXPECT_TRUE(mouse.fieldLinks.empty());
    EXPECT_EQ(doc.cursor.paragraph, quoted);
}

}  // namespace
}  // namespace docwindow_test
