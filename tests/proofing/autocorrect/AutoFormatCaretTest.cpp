// The caret after typing with autocorrect on, in a document window: a word end that the pass
// leaves alone must not move the caret away from where the typed text is shown.

#include <gtest/gtest.h>

#include <string>

#include "../../docwindow/DocWindowFixture.h"
#include "docwindow/WindowProviders.h"
#include "editing/EditingEntry.h"
#include "editing/Typing.h"
#include "layout/Lines.h"
#include "model/Paragraph.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "proofing/autocorrect/AutoFormat.h"
#include "shell/settings/IniFile.h"
#include "shell/settings/Options.h"

namespace {

using namespace proofing;

class AutocorrectOnServices : public docwindow_test::FakeServices {
public:
    bool AutoCorrectOn() override { return true; }
};

class AutoFormatCaretTest : public docwindow_test::DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        docwindow::SetDocWindowServices(&autocorrectOn);
        editing::SetEditingHost(&host);
        previousTyping = editing::SetActionRoutine(editing::EditAction::AutoCorrectPosition, nullptr);
        previousRule = editing::SetActionRoutine(editing::EditAction::AutoCorrectRanges, nullptr);
        editing::InstallTyping();
        InstallAutocorrectActions();
        AutocorrectManager().Clear();
        AutocorrectManager().SetStorage(&settings);
        savedFlags = Options().AutocorrectFlags;
        Options().AutocorrectFlags = kDefaultAutocorrectFlags;
    }
    void TearDown() override {
        editing::SetActionRoutine(editing::EditAction::AutoCorrectPosition, previousTyping);
        editing::SetActionRoutine(editing::EditAction::AutoCorrectRanges, previousRule);
        AutocorrectManager().Clear();
        AutocorrectManager().SetStorage(nullptr);
        Options().AutocorrectFlags = savedFlags;
        DocWindowTest::TearDown();
        editing::SetEditingHost(nullptr);
    }
    // Characters as the window receives them from the keyboard.
    void Type(docwindow::TDocForm* form, const std::u16string& text) {
        for (char16_t c : text) {
            const WORD key = c >= u'a' && c <= u'z' ? static_cast<WORD>(c - 32) : static_cast<WORD>(c);
            SendMessageW(form->Handle(), CN_KEYDOWN, key, 0);
            SendMessageW(form->Handle(), CN_CHAR, c, 0);
            SendMessageW(form->Handle(), WM_KEYUP, key, 0);
        }
    }

    AutocorrectOnServices autocorrectOn;
    docwindow::WindowEditingHost host;
    TIniFile settings{u"", true, false};
    std::int32_t savedFlags = 0;
    editing::ActionRoutine previousTyping = nullptr, previousRule = nullptr;
};

// A word and a space typed on the third line of a wrapped paragraph: the caret stays after the
// space on that line, where laying the position out afresh puts it.
TEST_F(AutoFormatCaretTest, TheCaretStaysOnTheLineOfAWordEndTypedInAWrappedParagraph) {
    std::string words;
    for (int i = 0; i < 120; ++i)
        words += " word" + std::to_string(i);
    model::TDoc& doc = OpenBytes("{\\rtf1\\ansi\\deflang1033{\\fonttbl{\\f0 Arial;}}\\f0\\fs24" + words + "\\par}",
                                 "wrapped.rtf");
    docwindow::TDocForm* form = Form(doc);
    form->SetBounds(0, 0, 900, 600);
    SetFocus(form->Handle());
    gui.RunUntilIdle();
    const model::TPar& par = *doc.Paragraph(0);
    ASSERT_GT(par.LineCount(), 3);
    const layout::TLine& third = *layout::LineAt(par, 2);
    const int offset = third.CharOffset + 3;
    doc.SetCursor(0, offset, 0, 0);

    Type(form, u"abc ");
    ASSERT_EQ(doc.cursor.offset, offset + 4);
    model::DocPosition fresh{0, doc.cursor.offset, 0, 0};
    ASSERT_TRUE(doc.EnsurePositionLaidOut(fresh, false));
    EXPECT_GE(fresh.line, 2);
    EXPECT_EQ(doc.cursor.line, fresh.line);
    EXPECT_EQ(doc.cursor.page, fresh.page);

    // The caret the window shows is the one computed for the freshly laid-out position.
    const POINT shown = doc.caret.position;
    doc.cursor = fresh;
    doc.ComputeCaretPosition();
    EXPECT_EQ(shown.x, doc.caret.position.x);
    EXPECT_EQ(shown.y, doc.caret.position.y);
}

}  // namespace
