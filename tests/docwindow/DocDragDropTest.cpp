// Drag and drop of document windows: the drop target by the keys and by what the drag carries,
// the data and formats of a selection dragged out, and scripted drags between two windows.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "DocWindowFixture.h"
#include "docwindow/DocDragDrop.h"
#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "framework/controls/Controls.h"
#include "layout/BoxWalk.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "model/CompoundFragment.h"
#include "model/Paragraph.h"
#include "platform/DragDrop.h"
#include "platform/clipboard/ClipboardFormats.h"
#include "platform/core/Input.h"

namespace docwindow_test {
namespace {

using docwindow::DocFlag::DraggingText;
using docwindow::DocFlag::DropCaretShown;
using docwindow::DocFlag::OleDragOver;

class DropServices : public FakeServices {
public:
    bool DragAndDropEditing() override { return dragAndDrop; }
    void SetStatusText(int panel, const std::u16string& text) override {
        if (panel == 2)
            status.push_back(text);
    }
    void InsertDroppedFiles(model::TDoc&, IDataObject*, bool asLinks) override {
        fileDrops.push_back(asLinks);
        if (failFiles)
            throw std::runtime_error("unreadable file");
    }
    void MuteSounds(bool mute) override { muted = mute; }
    // A paste that is refused (a locked place, a read-only story) records nothing.
    bool PasteDrop(model::TDoc& document, IDataObject* data) override {
        return !refusePaste && FakeServices::PasteDrop(document, data);
    }
    bool dragAndDrop = true, failFiles = false, muted = false, refusePaste = false;
    std::vector<std::u16string> status;
    std::vector<bool> fileDrops;
};

class DocDragDropTest : public DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        docwindow::SetDocWindowServices(&drops);
        editing::InstallTyping();
        editing::InstallTextDeletion();
    }
    void TearDown() override {
        if (data)
            data->Release();
        DocWindowTest::TearDown();
    }
    // The clipboard holds the blocks; its data object is what the drags carry.
    void Carry(const std::vector<std::pair<UINT, std::string>>& blocks) {
        HWND owner = frame->Handle();
        ASSERT_TRUE(OpenClipboard(owner));
        EmptyClipboard();
        for (const auto& [format, bytes] : blocks)
            SetClipboardData(format, platform::clipboard::NewBlock(bytes));
        CloseClipboard();
        if (data)
            data->Release();
        ASSERT_EQ(OleGetClipboard(&data), S_OK);
    }
    static std::string Wide(const std::u16string& text) {
        return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
    }
    static POINT PointAt(model::TDoc& doc, int paragraph, int offset) {
        model::DocPosition p{paragraph, offset, 0, -1};
        doc.EnsurePositionLaidOut(p, false);
        layout::TLine* line = layout::LineAt(*doc.Paragraph(paragraph), p.line);
        const POINT origin = layout::MapBoxScreenPointToAncestor(line->Box, POINT{0, 0}, nullptr);
        const int x = origin.x + doc.TwipsToPixelsX(line->Box->Insets.left) +
                      doc.ApplyZoom(layout::GetCharXInLine(*line, offset - line->CharOffset));
        const int y = origin.y + doc.TwipsToPixelsY(line->Top) + layout::GetLinePixelHeight(*line) / 2;
        return docwindow::DocFormOf(doc)->DocToClient(POINT{x + 1, y});
    }
    static std::u16string Paragraph(model::TDoc& doc, int p) {
        std::u16string s;
        doc.GetRangeTextW(model::DocRange{{p, 0, 0, 0}, {p, doc.ParLength(p) - 1, 0, 0}}, 0, s);
        return s;
    }

    DropServices drops;
    IDataObject* data = nullptr;
};

TEST_F(DocDragDropTest, TheDropTargetTakesTextByTheKeys) {
    model::TDoc& doc = Open(kFormatting);
    docwindow::TDocForm* form = Form(doc);
    ASSERT_NE(form->DropTarget, nullptr);
    Carry({{CF_UNICODETEXT, Wide(u"dragged ")}});
    const POINT client = PointAt(doc, 2, 0);  // before "bold"
    const POINT screen = gui.OnScreen(form->Handle(), client);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // Without keys a move, with Ctrl alone a copy; a source that allows only copying copies.
    ASSERT_EQ(form->DropTarget->DragEnter(data, MK_LBUTTON, screen, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    EXPECT_TRUE(form->HasFlag(DraggingText) && form->HasFlag(OleDragOver) && form->HasFlag(DropCaretShown));
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    form->DropTarget->DragOver(MK_LBUTTON | MK_CONTROL, POINT{screen.x + 2, screen.y}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    ASSERT_FALSE(drops.status.empty());
    EXPECT_EQ(drops.status.back(), u"Copy to where?");
    EXPECT_EQ(doc.cursor.paragraph, 2);
    EXPECT_EQ(doc.cursor.offset, 0);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    form->DropTarget->Drop(data, MK_CONTROL, screen, &effect);
    gui.RunUntilIdle();
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(Paragraph(doc, 2), u"dragged bold");
    EXPECT_FALSE(form->HasFlag(DraggingText) || form->HasFlag(OleDragOver) || form->HasFlag(DropCaretShown));
    EXPECT_EQ(drops.sounds.back(), docwindow::kDropDoneSound);

    effect = DROPEFFECT_COPY;
    form->DropTarget->DragEnter(data, MK_LBUTTON, screen, &effect);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    form->DropTarget->DragLeave();
    gui.RunUntilIdle();
    EXPECT_FALSE(form->HasFlag(DraggingText) || form->HasFlag(DropCaretShown));
}

TEST_F(DocDragDropTest, RefusedDragsAndDroppedFiles) {
    model::TDoc& doc = Open(kFormatting);
    docwindow::TDocForm* form = Form(doc);
    const POINT screen = gui.OnScreen(form->Handle(), PointAt(doc, 2, 0));
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // Only an unknown format: refused, no feedback.
    Carry({{RegisterClipboardFormatW(u"Private Stuff"), "abc"}});
    form->DropTarget->DragEnter(data, MK_LBUTTON, screen, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_FALSE(form->HasFlag(DropCaretShown) || form->HasFlag(DraggingText));
    form->DropTarget->DragLeave();
    // Text with the option off: refused as well.
    Carry({{CF_UNICODETEXT, Wide(u"x")}});
    drops.dragAndDrop = false;
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    form->DropTarget->DragEnter(data, MK_LBUTTON, screen, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    form->DropTarget->DragLeave();
    drops.dragAndDrop = true;
    // Files: their contents, or with Ctrl a link each; either way they are copied, never moved,
    // so a source that honours a move keeps its files.
    std::string block(sizeof(DROPFILES), '\0');
    DROPFILES header;
    std::memcpy(block.data(), &header, sizeof header);
    block += Wide(u"/tmp/a.txt") + std::string(2, '\0');
    Carry({{CF_HDROP, block}});
    for (DWORD keys : {0u, static_cast<DWORD>(MK_CONTROL)}) {
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        form->DropTarget->DragEnter(data, MK_LBUTTON | keys, screen, &effect);
        EXPECT_EQ(effect, DROPEFFECT_COPY);
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        form->DropTarget->Drop(data, keys, screen, &effect);
        EXPECT_EQ(effect, DROPEFFECT_COPY);
        gui.RunUntilIdle();
    }
    EXPECT_EQ(drops.fileDrops, (std::vector<bool>{false, true}));
}

// A window's own selection dragged over its caption or border is no drop on itself: its
// target stays out, and leaving it does not end the window's own drag.
TEST_F(DocDragDropTest, AWindowsOwnDragIsNoDropOnItself) {
    model::TDoc& doc = Open(kFormatting);
    docwindow::TDocForm* form = Form(doc);
    const POINT screen = gui.OnScreen(form->Handle(), PointAt(doc, 2, 0));
    Carry({{CF_UNICODETEXT, Wide(u"bold")}});
    form->SetFlags(DraggingText, true);
    docwindow::SetDragSourceDocument(&doc);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    form->DropTarget->DragEnter(data, MK_LBUTTON, screen, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_FALSE(form->HasFlag(OleDragOver) || form->HasFlag(DropCaretShown));
    form->DropTarget->DragLeave();
    gui.RunUntilIdle();
    EXPECT_TRUE(form->HasFlag(DraggingText));
    docwindow::SetDragSourceDocument(nullptr);
    form->SetFlags(DraggingText, false);
}

// A drag from another program ends with this program in front; a drop whose insertion throws
// passes the error on without leaving the sounds muted.
TEST_F(DocDragDropTest, ADropBringsTheProgramToTheFrontAndAFailedOneUnmutesTheSounds) {
    model::TDoc& doc = Open(kFormatting);
    docwindow::TDocForm* form = Form(doc);
    const POINT screen = gui.OnScreen(form->Handle(), PointAt(doc, 2, 0));
    TForm other(nullptr);
    other.SetBounds(600, 600, 200, 100);
    other.Show();
    Carry({{CF_UNICODETEXT, Wide(u"dragged ")}});
    SetForegroundWindow(other.Handle());
    ASSERT_EQ(GetForegroundWindow(), other.Handle());
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    form->DropTarget->DragEnter(data, MK_LBUTTON, screen, &effect);
    form->DropTarget->Drop(data, 0, screen, &effect);
    gui.RunUntilIdle();
    EXPECT_EQ(GetForegroundWindow(), frame->Handle());

    std::string block(sizeof(DROPFILES), '\0');
    DROPFILES header;
    std::memcpy(block.data(), &header, sizeof header);
    block += Wide(u"/tmp/a.txt") + std::string(2, '\0');
    Carry({{CF_HDROP, block}});
    drops.failFiles = true;
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    form->DropTarget->DragEnter(data, MK_LBUTTON, screen, &effect);
    EXPECT_THROW(form->DropTarget->Drop(data, 0, screen, &effect), std::runtime_error);
    EXPECT_FALSE(drops.muted);
    gui.RunUntilIdle();
}

TEST_F(DocDragDropTest, TheDataOfADragOut) {
    model::TDoc& doc = Open(kFormatting);
    docwindow::TDocForm* form = Form(doc);
    doc.SetSelection(2, 0, 0, 4, 2);  // "bold"
    auto formatsOf = [&](IDataObject* object) {
        IEnumFORMATETC* list = nullptr;
        EXPECT_EQ(object->EnumFormatEtc(DATADIR_GET, &list), S_OK);
        std::vector<std::pair<UINT, DWORD>> out;
        FORMATETC f;
        ULONG got = 0;
        while (list && list->Next(5, &f, &got) == S_OK)
            out.emplace_back(f.cfFormat, f.tymed);
        if (list)
            list->Release();
        return out;
    };
    const UINT rtf = RegisterClipboardFormatW(u"Rich Text Format");
    auto* object = new docwindow::TDocForm_OLEDragDrop_IDataObject(*form);
    docwindow::BuildDragFormats(true);
    EXPECT_EQ(formatsOf(object), (std::vector<std::pair<UINT, DWORD>>{
                                     {rtf, TYMED_HGLOBAL}, {CF_ENHMETAFILE, TYMED_ENHMF}, {CF_BITMAP, TYMED_GDI}}));
    FORMATETC text;
    text.cfFormat = CF_UNICODETEXT;
    EXPECT_EQ(object->QueryGetData(&text), static_cast<HRESULT>(0x80040064u));
    IEnumFORMATETC* none = nullptr;
    EXPECT_EQ(object->EnumFormatEtc(DATADIR_SET, &none), static_cast<HRESULT>(0x80004001u));
    docwindow::BuildDragFormats(false);
    EXPECT_EQ(formatsOf(object).size(), 3u);
    EXPECT_EQ(object->QueryGetData(&text), S_OK);
    STGMEDIUM medium;
    ASSERT_EQ(object->GetData(&text, &medium), S_OK);
    const auto* chars = static_cast<const char16_t*>(GlobalLock(medium.hGlobal));
    EXPECT_EQ(std::u16string(chars), u"bold");
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    docwindow::FreeDragFormats();
    object->Release();
}

TEST_F(DocDragDropTest, ScriptedDragsOutOfAWindow) {
    model::TDoc& a = Open(kFormatting);
    model::TDoc& b = Open(kFormatting);
    HWND wa = Form(a)->Handle(), wb = Form(b)->Handle();
    MoveWindow(wa, 0, 0, 600, 700, TRUE);
    MoveWindow(wb, 640, 0, 600, 700, TRUE);
    gui.RunUntilIdle();
    b.ScrollTo(0, 0);
    a.ScrollTo(0, 0);
    gui.RunUntilIdle();
    // Out of A and back in: the platform's drag ends without a drop and A's own drag drops.
    const int para = 4;  // "bold and italics"
    a.SetSelection(para, 0, 0, 5, para);
    using platform::user::InjectMouseButton;
    using platform::user::InjectMouseMove;
    const POINT press = PointAt(a, para, 2);
    const POINT backIn = PointAt(a, para, a.ParLength(para) - 1);
    RECT client{};
    GetClientRect(wa, &client);
    gui.ScriptModal({[&] { InjectMouseMove(gui.OnScreen(nullptr, POINT{700, 900})); },
                     [&] { InjectMouseMove(gui.OnScreen(wa, backIn)); }});
    gui.MouseDown(wa, press);
    gui.MoveTo(wa, POINT{client.right + 20, press.y});

    gui.MoveTo(wa, backIn);
    gui.MouseUp(wa, backIn);
    EXPECT_EQ(Paragraph(a, para), u"and italicsbold ");
    EXPECT_EQ(Paragraph(b, para), u"bold and italics");
    // The Edit menu names the move after the drag.
    std::string undo;
    ASSERT_TRUE(editing::GetUndoCommandState(a, false, undo));
    EXPECT_EQ(undo, "&Undo Drag & Drop");

    // From A into B: a move, with one undo restoring both. The Esc that A's press took goes
    // back at the drop: the platform's drag had the release.
    struct EscapeKeys : THotKeyManager {
        void RegisterEscapeHotKey(HWND) override { held = true, ++taken; }
        void UnregisterEscapeHotKey() override { held = false; }
        bool held = false;
        int taken = 0;
    } escape;
    SetHotKeyManager(&escape);
    gui.Advance(1000);
    a.SetSelection(para, 0, 0, 4, para);  // "and "
    const POINT into = gui.OnScreen(wb, PointAt(b, para, 0));
    gui.ScriptModal({[&] { InjectMouseMove(into); }, [&] { InjectMouseMove(POINT{into.x + 2, into.y}); },
                     [&] { InjectMouseButton(1, true, POINT{into.x + 2, into.y}); }});
    gui.MouseDown(wa, PointAt(a, para, 2));
    gui.MoveTo(wa, POINT{client.right + 20, press.y});
    gui.RunUntilIdle();
    EXPECT_EQ(Paragraph(b, para), u"and bold and italics");
    EXPECT_EQ(Paragraph(a, para), u"italicsbold ");
    EXPECT_GT(escape.taken, 0);
    EXPECT_FALSE(escape.held);
    SetHotKeyManager(nullptr);
    // The source's deletion is a step of its own: undoing it there takes back the drop in B
    // and leaves A's earlier move in place. Both sides are named after the drag.
    ASSERT_TRUE(editing::GetUndoCommandState(b, false, undo));
    EXPECT_EQ(undo, "&Undo Drag & Drop");
    ASSERT_TRUE(editing::GetUndoCommandState(a, false, undo));
    EXPECT_EQ(undo, "&Undo Drag & Drop");
    a.Undo(true);
    EXPECT_EQ(Paragraph(a, para), u"and italicsbold ");
    EXPECT_EQ(Paragraph(b, para), u"bold and italics");
    a.Redo();
    EXPECT_EQ(Paragraph(a, para), u"italicsbold ");
    EXPECT_EQ(Paragraph(b, para), u"and bold and italics");
    b.Undo(true);
    EXPECT_EQ(Paragraph(b, para), u"bold and italics");
    EXPECT_EQ(Paragraph(a, para), u"and italicsbold ");

    // A drop that B refuses takes nothing in, so nothing leaves A.
    drops.refusePaste = true;
    gui.Advance(1000);
    a.SetSelection(para, 0, 0, 4, para);
    gui.ScriptModal({[&] { InjectMouseMove(into); }, [&] { InjectMouseMove(POINT{into.x + 2, into.y}); },
                     [&] { InjectMouseButton(1, true, POINT{into.x + 2, into.y}); }});
    gui.MouseDown(wa, PointAt(a, para, 2));
    gui.MoveTo(wa, POINT{client.right + 20, press.y});
    gui.RunUntilIdle();
    EXPECT_EQ(Paragraph(a, para), u"and italicsbold ");
    EXPECT_EQ(Paragraph(b, para), u"bold and italics");
}

}  // namespace
}  // namespace docwindow_test
