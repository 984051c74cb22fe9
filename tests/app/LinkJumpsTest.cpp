// Jumps to a bookmark in the running program (a followed link, Go To, the bookmark list): the
// blinking caret goes with the text caret, also when no scrolling is needed.
#include <gtest/gtest.h>

#include "editing/Bookmarks.h"
#include "framework/App.h"
#include "model/Document.h"
#include "platform/User.h"

#include "ProgramWorld.h"

namespace {

class LinkJumps : public app_tests::ProgramWorld {};

void SettleJump() {
    App->DrainMessages();
    if (App->IdleHandler)
        App->IdleHandler();
    App->DrainMessages();
}

TEST_F(LinkJumps, TheShownCaretGoesToABookmarkOnTheNextLine) {
    const std::u16string file = FileInWorld(
        "near.rtf", R"({\rtf1\ansi\pard Intro line here.\par\pard {\*\bkmkstart near}Target{\*\bkmkend near} text\par})");
    Run([&](model::TDoc& document) {
        SettleJump();
        POINT before{};
        ASSERT_TRUE(GetCaretPos(&before));
        editing::GoToBookmark(document, u"near", false, nullptr);
        SettleJump();
        ASSERT_EQ(document.cursor.paragraph, 1);
        EXPECT_GE(document.cursor.line, 0) << "the caret knows its line";
        POINT after{};
        ASSERT_TRUE(GetCaretPos(&after));
        EXPECT_GT(after.y, before.y) << "the caret is drawn on the bookmark's line";
    }, {file});
}

}  // namespace
