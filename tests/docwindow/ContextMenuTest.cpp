// The right button in a document window: the context menu put together from the cached menus by
// what lies under the pointer, and the spelling menu of a word spelling as you type marked, with
// its suggestions replacing the word.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "DocWindowFixture.h"
#include "ShapeOnPage.h"
#include "docwindow/DocContextMenu.h"
#include "docwindow/DocHitTest.h"
#include "editing/EditingEntry.h"
#include "editing/Typing.h"
#include "framework/Menus.h"
#include "framework/Utf8.h"
#include "layout/Boxes.h"
#include "layout/BoxWalk.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "model/CompoundFragment.h"
#include "model/Paragraph.h"
#include "model/ProofingCache.h"
#include "model/Shapes.h"
#include "platform/User.h"

namespace docwindow_test {
namespace {

using docwindow::SpellWord;

// Menus by name: a cached menu holds one item captioned with its name; a loaded spelling
// resource holds the items of its placeholders and submenus, each by its command.
class MenuServices : public FakeServices {
public:
    // operator[] makes an empty slot for a new name and the branch fills it, so a name is built
    // once and later calls get the same menu. ShowMergedPopupMenu relies on item 0 being there and
    // carrying the name.
    TPopupMenu* GetPopupMenu(const std::string& name) override {
        auto& menu = cached[name];
        if (!menu) {
            menu = std::make_unique<TPopupMenu>(nullptr);
            auto* item = new TMenuItem(menu.get());
            item->SetCaption(name);
            menu->Items()->Add(item);
        }
        return menu.get();
    }
    // Nothing is shown: each call adds one list of names, so the size of merged counts the menus
    // opened. A null menu is written as "-", which is how the tests see a separator. mergedAvoids
    // tells only about the latest call.
    void ShowMergedPopupMenu(int, int, const std::vector<TPopupMenu*>& menus, const RECT* avoid) override {
        mergedAvoids = avoid != nullptr;
        std::vector<std::string> names;
        for (TPopupMenu* menu : menus)
            names.push_back(menu ? menu->Items()->GetItem(0)->Caption() : "-");
        merged.push_back(names);
    }
    bool LoadMenuResource(TMenu* menu, const std::string& name) override {
        loaded = name;
        // Returns the new item so that calls can be nested: add(add(root, 0, "&Language"), 820,
        // "-") makes a submenu whose only child is the placeholder 820.
        const auto add = [menu](TMenuItem* parent, int tag, const std::string& caption) {
            auto* item = new TMenuItem(menu);
            item->Tag = tag;
            item->SetCaption(caption);
            parent->Add(item);
            return item;
        };
        TMenuItem* root = menu->Items();
        // The resource name decides the head of the menu, and "DBLDWRD" matches no branch, so its
        // menu starts with "&Ignore All". The "%s" stays in the caption here; the tests expect the
        // window to put in the language name.
        if (name == "NOSPELLCHECKER") {
            add(root, 811, "< no spellchecker for %s >");
        } else if (name == "MSPLTWRD_NOSUGG") {
            add(root, 810, "(no spelling suggestions)");
        } else if (name == "MSPLTWRD") {
            // A placeholder that looks like a separator. The window is expected to put the
            // suggestions in front of it, giving "bolt|B&&B|-" for two of them.
            add(root, 812, "-");
        }
        if (name != "NOSPELLCHECKER") {
            add(root, 813, "&Ignore All");
            add(root, 816, "&Add to Dictionary");
            add(root, 817, "&Edit Dictionary");
        }
        // Only a word with suggestions has something to offer AutoCorrect, and a doubled word gets
        // no language submenu. Parents have tag 0, so Prepare gives them no command.
        if (name == "MSPLTWRD")
            add(add(root, 0, "Add to AutoCo&rrect"), 818, "-");
        if (name != "DBLDWRD")
            add(add(root, 0, "&Language"), 820, "-");
        return true;
    }
    void PrepareMenu(TMenu* menu) override { Prepare(menu->Items()); }
    // Copies captions of the top level only, without tags, handlers or submenus. That is enough to
    // see by name which cached menus were appended to a spelling menu.
    void CopyMenuItems(TMenuItem* target, TPopupMenu* source) override {
        for (int i = 0; i < source->Items()->GetCount(); ++i) {
            auto* copy = new TMenuItem(target->Owner());
            copy->SetCaption(source->Items()->GetItem(i)->Caption());
            target->Add(copy);
        }
    }
    // Walks the whole tree and binds each tagged item to its command. Items with tag 0 are left
    // alone, and so are those that already have a handler, which keeps the handlers the window set
    // for suggestions or dictionaries. The tag is copied into the lambda, but this is captured
    // too, so the services must outlive any later click.
    void Prepare(TMenuItem* item) {
        for (int i = 0; i < item->GetCount(); ++i)
            Prepare(item->GetItem(i));
        if (item->Tag != 0 && !item->OnClick)
            item->OnClick = [this, tag = item->Tag](TObject*) { ExecuteCommand(tag); };
    }
    // Returns at once without running a menu loop. The tests read and click the items through
    // shown after the right click has ended, so the menu must still exist then. A missing band is
    // recorded as an empty rectangle.
    void TrackPopupMenu(TPopupMenu& menu, int x, int y, const RECT* avoid) override {
        shown = &menu;
        at = POINT{x, y};
        band = avoid ? *avoid : RECT{};
    }
    // Answers with the prepared word when the caret touches it, both ends included: a word at
    // offset 10 of length 4 is found from 10 to 14. Outside that range, in another paragraph or
    // with marked off, result is left untouched.
    bool CheckWordAtCaret(model::TDoc& document, SpellWord& result) override {
        // Counted before any condition, so checks also shows the questions answered with no. A
        // test can then tell "not asked" from "asked and not found".
        ++checks;
        // As the spellchecker does, a word still pending from typing is passed over.
        if (!marked || document.pendingWord || document.cursor.paragraph != word.paragraph || document.cursor.offset < word.offset ||
            document.cursor.offset > word.offset + word.length)
            return false;
        result = word;
        return true;
    }
    // All commands but 15650 report disabled, and that one follows sectionBreakHere.
    bool CommandEnabled(int command) override { return command == 15650 && sectionBreakHere; }
    std::vector<std::pair<std::uint16_t, std::u16string>> RecentLanguages() override { return recent; }
    void AddAutoCorrectEntry(std::uint16_t, const std::u16string& from, const std::u16string& to) override {
        autoCorrect.emplace_back(from, to);
    }

    // Keeps the index of the chosen dictionary, not its path; it refers to the order of
    // word.dictionaries.
    void AddToUserDictionary(int dictionary, const std::u16string& word) override { addedTo.emplace_back(dictionary, word); }

    std::vector<std::pair<int, std::u16string>> addedTo;
    // Owns the menus handed out by GetPopupMenu, whose raw pointers stay valid as long as this
    // object lives.
    std::map<std::string, std::unique_ptr<TPopupMenu>> cached;
    std::vector<std::vector<std::string>> merged;
    bool mergedAvoids = false;
    std::string loaded;
    TPopupMenu* shown = nullptr;
    POINT at{};
    RECT band{};
    // The answer CheckWordAtCaret gives. Tests fill it in before the click, and marked must be set
    // as well for it to be used.
    SpellWord word;
    bool marked = false, sectionBreakHere = false;
    int checks = 0;
    std::vector<std::pair<std::uint16_t, std::u16string>> recent;
    std::vector<std::pair<std::u16string, std::u16string>> autoCorrect;
};

// The captions of a menu's items, "-" for separators, submenus in brackets.
std::string Captions(TMenuItem* root) {
    std::string out;
    for (int i = 0; i < root->GetCount(); ++i) {
        TMenuItem* item = root->GetItem(i);
        // The bar is put in only once something has been written, so there is none at the start. A
        // checked item gets a trailing "*", as in "&Language[French|English (United States)*|-]".
        out += (out.empty() ? "" : "|") + item->Caption() + (item->Checked() ? "*" : "");
        if (item->GetCount() > 0)
            out += "[" + Captions(item) + "]";
    }
    return out;
}

// Searches depth first and compares an item before its children, so the first match in menu order
// wins: "bolt" at the top is found before the "bolt" in the AutoCorrect submenu. Returns null if
// no caption is equal, ampersands included.
TMenuItem* ItemCaptioned(TMenuItem* root, const std::string& caption) {
    for (int i = 0; i < root->GetCount(); ++i) {
        if (root->GetItem(i)->Caption() == caption)
            return root->GetItem(i);
        if (TMenuItem* found = ItemCaptioned(root->GetItem(i), caption))
            return found;
    }
    return nullptr;
}

class ContextMenuTest : public DocWindowTest {
protected:
    // The base setup comes first, so that menus is the service object in force when a test opens
    // its document.
    void SetUp() override {
        DocWindowTest::SetUp();
        docwindow::SetDocWindowServices(&menus);
        editing::InstallTyping();
    }

    // The middle of a character of a paragraph, scrolled into view.
    POINT PointAt(model::TDoc& doc, int paragraph, int offset) {
        // Moves the caret and may scroll, so a test that needs a selection takes its points first
        // and selects afterwards. A point taken before a later scroll would no longer match the
        // text.
        doc.SetCursor(paragraph, offset, 0, 0);
        doc.ScrollToCaret(0);
        gui.RunUntilIdle();
        model::DocPosition p{paragraph, offset, 0, -1};
        // The line has to be laid out before it can be measured: LineAt takes p.line, and its box
        // is used right away.
        EXPECT_TRUE(doc.EnsurePositionLaidOut(p, false));
        layout::TLine* line = layout::LineAt(*doc.Paragraph(paragraph), p.line);
        const POINT origin = layout::MapBoxScreenPointToAncestor(line->Box, POINT{0, 0}, nullptr);
        // Adds up the box origin, the left inset in pixels and the zoomed position within the
        // line. The character index is relative to the line: offset 45 on a line starting at 40 is
        // index 5.
        const int x = origin.x + doc.TwipsToPixelsX(line->Box->Insets.left) +
                      doc.ApplyZoom(layout::GetCharXInLine(*line, offset - line->CharOffset));
        // Half the line height below its top, so the point falls on this line and not on a
        // neighbour.
        const int y = origin.y + doc.TwipsToPixelsY(line->Top) + layout::GetLinePixelHeight(*line) / 2;
        // Two pixels right of the character's left edge: far enough to be on the character, near
        // enough that the closest caret position is normally the offset asked for.
        return Form(doc)->DocToClient(POINT{x + 2, y});
    }
    static std::u16string Text(model::TDoc& doc, int paragraph) {
        std::u16string s;
        doc.GetRangeTextW(model::DocRange{{paragraph, 0, 0, 0}, {paragraph, doc.ParLength(paragraph), 0, 0}}, 0, s);
        return s;
    }
    // Opens the test document with the word "bold" marked as misspelt.
    model::TDoc& OpenMarked(int& paragraph, int& offset) {
        // The loops run on the caller's own variables, so they hold the place found on return. If
        // the phrase is absent, paragraph ends at ParagraphCount() and the expectation below
        // reports it.
        model::TDoc& doc = Open(kFormatting);
        for (paragraph = 0; paragraph < doc.ParagraphCount(); ++paragraph)
            if (const std::size_t at = Text(doc, paragraph).find(u"bold and italics"); at != std::u16string::npos) {
                offset = static_cast<int>(at);
                break;
            }
        EXPECT_LT(paragraph, doc.ParagraphCount());
        menus.word.paragraph = paragraph;
        menus.word.offset = offset;
        // Covers only "bold" of "bold and italics". Hence offset + 6 lies in "and", outside the
        // mark, and offset + 8 ends the second word. Suggestions, dictionaries and recent
        // languages stay empty until a test adds them.
        menus.word.length = 4;
        menus.word.misspelt = true;
        menus.word.language = 1033;
        menus.word.languageName = u"English (United States)";
        menus.marked = true;
        return doc;
    }
    void RightClick(model::TDoc& doc, POINT at) {
        gui.Advance(1000);  // two presses, not a double click
        // Button 2 is the right one. The point is in client coordinates, as PointAt returns it.
        gui.Click(Form(doc)->Handle(), at, 2);
        gui.RunUntilIdle();
    }

    // A member and not a local, so the menus, their handlers and the registered services pointer
    // stay valid for the whole test body.
    MenuServices menus;
};

TEST(ContextMenuParts, SeparatorsGoBetweenPartsButNotAmongFieldsLinksAndContents) {
    using P = std::vector<std::string>;
    // Each bit set asks for one part, and an empty string stands for a separator. 0x0031 is 0x0001
    // + 0x0010 + 0x0020, giving CLIPBRD, FIELD and HLINK: a separator precedes FIELD, but HLINK
    // follows directly because it belongs to the same group. None stands at the start or the end,
    // and no bits give an empty list.
    const std::pair<std::uint16_t, P> cases[] = {
        {0x0001, P{"CLIPBRD"}},
        {0x1003, P{"CLIPBRD", "", "TXTFMT", "", "TABLE"}},
        {0x0031, P{"CLIPBRD", "", "FIELD", "HLINK"}},
        {0x0071, P{"CLIPBRD", "", "FIELD", "HLINK", "TOC"}},
        {0x0061, P{"CLIPBRD", "", "HLINK", "TOC"}},
        {0x0041, P{"CLIPBRD", "", "TOC"}},
        {0x8205, P{"CLIPBRD", "", "PIC", "", "FOOTENDNOTE", "", "DROPCAP"}},
        {0x0000, P{}},
    };
    for (const auto& [parts, expected] : cases)
        EXPECT_EQ(docwindow::ContextMenuParts(parts), expected) << std::hex << parts;
}

TEST_F(ContextMenuTest, ARightClickMovesTheCaretAndShowsTheTextMenu) {
    int paragraph = 0, offset = 0;
    model::TDoc& doc = OpenMarked(paragraph, offset);
    // Without a marked word the click falls through to the text menu.
    menus.marked = false;
    doc.SetSelection(0, 0, 0, 1, 0);
    RightClick(doc, PointAt(doc, paragraph, offset + 6));
    EXPECT_FALSE(doc.HasSelection());
    EXPECT_EQ(doc.cursor.paragraph, paragraph);
    // The click may settle on the boundary at either side of a narrow character, so one position
    // of difference is accepted.
    EXPECT_NEAR(doc.cursor.offset, offset + 6, 1);
    ASSERT_EQ(menus.merged.size(), 1u);
    EXPECT_EQ(menus.merged[0], (std::vector<std::string>{"CLIPBRD", "-", "TXTFMT"}));
    EXPECT_EQ(menus.shown, nullptr);

    // At a paragraph's end where a section break could go, no word is checked at all.
    menus.marked = true;
    // The caret at the end is beyond the marked word, so a missing spelling menu would prove
    // little. The counter shows that the word was not even asked for.
    menus.sectionBreakHere = true;
    menus.checks = 0;
    // ParLength counts the paragraph mark, so the last caret position before it is one less.
    const int end = doc.ParLength(paragraph) - 1;
    RightClick(doc, PointAt(doc, paragraph, end));
    EXPECT_EQ(doc.cursor.offset, end);
    EXPECT_EQ(menus.checks, 0);
    EXPECT_EQ(menus.shown, nullptr);
    EXPECT_EQ(menus.merged.size(), 2u);
}

TEST_F(ContextMenuTest, ChoosingASuggestionReplacesTheWordAsOneStep) {
    int paragraph = 0, offset = 0;
    model::TDoc& doc = OpenMarked(paragraph, offset);
    // The second suggestion holds an ampersand on purpose: a caption must double it to "B&&B",
    // while the text and the AutoCorrect entry must get the plain "B&B".
    menus.word.suggestions = {u"bolt", u"B&B"};
    menus.word.dictionaries = {u"/home/u/.config/quillora/Custom.dic"};
    // Neither language is that of the word, 1033, so the submenu is expected to list both and then
    // add the word's own, checked.
    menus.recent = {{1036, u"French"}, {2057, u"English (United Kingdom)"}};
    const std::u16string before = Text(doc, paragraph);
    RightClick(doc, PointAt(doc, paragraph, offset + 1));

    ASSERT_NE(menus.shown, nullptr);
    EXPECT_TRUE(menus.merged.empty());
    EXPECT_EQ(menus.loaded, "MSPLTWRD");
    EXPECT_EQ(Captions(menus.shown->Items()),
              "bolt|B&&B|-|&Ignore All|&Add to Dictionary|&Edit Dictionary...|Add to AutoCo&rrect[bolt|B&&B|-]|"
              "&Language[French|English (United Kingdom)|English (United States)*|-]");
    // Below the word's line, one pixel right of its end; the band of its line kept clear.
    const POINT end = Form(doc)->ClientToScreenPoint(PointAt(doc, paragraph, offset + 4));
    // PointAt is two pixels past the edge and the menu one, so a difference of about one pixel is
    // normal; the tolerance leaves room for rounding.
    EXPECT_NEAR(menus.at.x, end.x, 3);
    EXPECT_GT(menus.at.y, end.y);
    EXPECT_LT(menus.band.top, end.y);
    EXPECT_EQ(menus.band.bottom + 1, menus.at.y);

    ItemCaptioned(menus.shown->Items(), "bolt")->Click();
    std::u16string expected = before;
    expected.replace(static_cast<std::size_t>(offset), 4, u"bolt");
    EXPECT_EQ(Text(doc, paragraph), expected);
    // A single undo must restore the whole paragraph; removing the old word and inserting the new
    // one as separate steps would leave it half changed.
    doc.Undo(true);
    EXPECT_EQ(Text(doc, paragraph), before);

    // The AutoCorrect suggestion also teaches AutoCorrect the word.
    RightClick(doc, PointAt(doc, paragraph, offset + 1));
    // Item 6 is the AutoCorrect submenu, after two suggestions, the separator and three commands.
    // Its item 1 is "B&&B".
    menus.shown->Items()->GetItem(6)->GetItem(1)->Click();
    EXPECT_EQ(menus.autoCorrect, (std::vector<std::pair<std::u16string, std::u16string>>{{u"bold", u"B&B"}}));
    // Four characters are read, but the new word has three, so the space after it must follow
    // unchanged.
    EXPECT_EQ(Text(doc, paragraph).substr(static_cast<std::size_t>(offset), 4), u"B&B ");
}

TEST_F(ContextMenuTest, TheSpellingMenuFollowsWhatIsWrongWithTheWord) {
    int paragraph = 0, offset = 0;
    model::TDoc& doc = OpenMarked(paragraph, offset);
    struct Case {
        bool doubled, noSpellchecker;
        int dictionaries, recent;
        std::string resource, captions;
    };
    // With two dictionaries both commands become submenus named by the file without folder and
    // extension; with one they stay plain items, and with none they vanish. Seven recent languages
    // are cut to six, followed by the word's own. The doubled word shows no languages although
    // three are given.
    const Case cases[] = {
        {false, false, 2, 0, "MSPLTWRD_NOSUGG",
         "(no spelling suggestions)|&Ignore All|&Add to Dictionary[Custom|Work&&Home]|&Edit Dictionary[Custom|Work&&Home]|"
         "&Language[English (United States)*|-]"},
        {false, true, 0, 7, "NOSPELLCHECKER",
         "< no spellchecker for English (United States) >|&Language[L1|L2|L3|L4|L5|L6|English (United States)*|-]"},
        {true, false, 1, 3, "DBLDWRD", "&Ignore All|&Add to Dictionary|&Edit Dictionary..."},
    };
    for (const Case& c : cases) {
        menus.word.doubled = c.doubled;
        menus.word.noSpellchecker = c.noSpellchecker;
        // The doubled case is marked misspelt as well, so it also shows that being doubled takes
        // precedence when the resource is chosen.
        menus.word.misspelt = !c.noSpellchecker;
        menus.word.dictionaries.clear();
        const std::u16string names[] = {u"/d/Custom.dic", u"/d/Work&Home.dic"};
        for (int i = 0; i < c.dictionaries; ++i)
            menus.word.dictionaries.push_back(names[i]);
        menus.recent.clear();
        // Numbers from 2000 to 2006 cannot equal the word's 1033, so no recent language coincides
        // with the word's own.
        for (int i = 0; i < c.recent; ++i)
            menus.recent.emplace_back(static_cast<std::uint16_t>(2000 + i), u"L" + Utf8ToWide(std::to_string(i + 1)));
        // Cleared on each pass, or the menu of the case before would satisfy the assertion below.
        menus.shown = nullptr;
        RightClick(doc, PointAt(doc, paragraph, offset + 2));
        ASSERT_NE(menus.shown, nullptr) << c.resource;
        EXPECT_EQ(menus.loaded, c.resource);
        EXPECT_EQ(Captions(menus.shown->Items()), c.captions) << c.resource;
    }
    // A dictionary of the submenu takes the word.
    menus.word.doubled = false;
    menus.word.noSpellchecker = false;
    menus.word.misspelt = true;
    menus.word.dictionaries = {u"/d/Custom.dic", u"/d/Work&Home.dic"};
    RightClick(doc, PointAt(doc, paragraph, offset + 2));
    // Without suggestions the order is the "no suggestions" line, "&Ignore All", then this item.
    // Once it is a submenu its tag must be 0, or Prepare would bind the parent to the command too.
    TMenuItem* add = menus.shown->Items()->GetItem(2);
    EXPECT_EQ(add->Tag, 0);
    add->GetItem(1)->Click();
    EXPECT_EQ(menus.addedTo, (std::vector<std::pair<int, std::u16string>>{{1, u"bold"}}));
}

TEST_F(ContextMenuTest, ASelectionOfExactlyTheMarkedWordOpensTheSpellingMenu) {
    int paragraph = 0, offset = 0;
    model::TDoc& doc = OpenMarked(paragraph, offset);
    // Taken before selecting, because PointAt sets the caret.
    const POINT inside = PointAt(doc, paragraph, offset + 1);
    doc.SetSelection(paragraph, offset, 0, offset + 4, paragraph);
    RightClick(doc, inside);
    ASSERT_NE(menus.shown, nullptr);
    EXPECT_EQ(menus.loaded, "MSPLTWRD_NOSUGG");
    // With a selection the clipboard items follow.
    EXPECT_NE(Captions(menus.shown->Items()).find("|-|Cu&t|&Copy|&Paste|&Delete"), std::string::npos);
    EXPECT_TRUE(doc.HasSelection());

    // Two words: the text menu, the selection kept.
    menus.shown = nullptr;
    // Eight characters, "bold and". The marked word is still under the pointer, so only the extent
    // of the selection makes the difference.
    doc.SetSelection(paragraph, offset, 0, offset + 8, paragraph);
    RightClick(doc, inside);
    EXPECT_EQ(menus.shown, nullptr);
    ASSERT_EQ(menus.merged.size(), 1u);
    EXPECT_EQ(menus.merged[0], (std::vector<std::string>{"CLIPBRD", "-", "TXTFMT"}));
    EXPECT_TRUE(doc.HasSelection());
}

// A word typed and right-clicked at once is checked by the click itself: its spelling menu opens.
TEST_F(ContextMenuTest, ARightClickChecksAWordLeftPendingByTyping) {
    int paragraph = 0, offset = 0;
    model::TDoc& doc = OpenMarked(paragraph, offset);
    // Static so that the lambda can use it without a capture, and set to 0 explicitly because a
    // repeated run in the same process would keep the old count.
    static int pendingChecks = 0;
    pendingChecks = 0;
    model::SetPendingWordCheck([](model::TDoc& document, bool) {
        ++pendingChecks;
        // Clearing this is what lets CheckWordAtCaret find the word; it refuses as long as a word
        // is pending. So the menu opens only if the check ran before the word was looked up.
        document.pendingWord = 0;
    });
    // Computed before the word is made pending, since PointAt moves the caret and runs the message
    // loop.
    const POINT inside = PointAt(doc, paragraph, offset + 2);
    doc.pendingWord = 1;
    doc.pendingWordSpan = model::TextSpan{{paragraph, offset, 0, 0}, 4};
    RightClick(doc, inside);
    // The hook is removed before the assertions, as a failing ASSERT leaves the test at once and
    // would keep it installed for later ones.
    model::SetPendingWordCheck(nullptr);
    EXPECT_EQ(pendingChecks, 1);
    ASSERT_NE(menus.shown, nullptr);
    EXPECT_EQ(menus.loaded, "MSPLTWRD_NOSUGG");
}

TEST_F(ContextMenuTest, TheSpellingMenuEndsWithTheMenusOfTheObjectsUnderIt) {
    model::TDoc& doc = Open("rtf/pandoc/link.rtf");
    int paragraph = 0;
    std::size_t at = std::u16string::npos;
    for (; paragraph < doc.ParagraphCount() && at == std::u16string::npos; ++paragraph)
        at = Text(doc, paragraph).find(u"pandoc");
    ASSERT_NE(at, std::u16string::npos);
    // The loop steps on once more after the hit: found in paragraph 3, it ends with 4.
    --paragraph;
    // A fresh word without language or language name, and with no recent languages, which is why
    // the language submenu is expected to hold only its separator.
    menus.word = SpellWord{};
    menus.word.paragraph = paragraph;
    menus.word.offset = static_cast<int>(at);
    menus.word.length = 6;
    menus.word.misspelt = true;
    menus.word.suggestions = {u"panda"};
    menus.marked = true;
    RightClick(doc, PointAt(doc, paragraph, static_cast<int>(at) + 2));
    ASSERT_NE(menus.shown, nullptr);
    const std::string captions = Captions(menus.shown->Items());
    // The link is a field too: each kind after its own separator.
    EXPECT_EQ(captions.substr(captions.find("&Language")), "&Language[-]|-|FIELD|-|HLINK");
}

int shapeMoves = 0;
// Takes the place of the routine that formats shapes and only counts, so a finished move shows up
// as a number and the shape is not touched.
void CountShapeMoves(model::TDoc&, editing::ActionArguments*) { ++shapeMoves; }

// The menu key asks about the caret as a click asks about the point: with the caret in a field
// the field's part joins the menu either way.
TEST_F(ContextMenuTest, TheMenuKeyInAFieldBringsTheFieldPart) {
    model::TDoc& doc = OpenBytes("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Today is "
                                 "{\\field{\\*\\fldinst DATE}{\\fldrslt 1/2/2020}} here\\par}",
                                 "field.rtf");
    // Two characters into "1/2/2020", so the caret has field text on both sides.
    const int inside = static_cast<int>(Text(doc, 0).find(u"1/2")) + 2;
    const auto hasField = [](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), "FIELD") != names.end();
    };
    RightClick(doc, PointAt(doc, 0, inside));
    ASSERT_EQ(menus.merged.size(), 1u);
    EXPECT_TRUE(hasField(menus.merged[0]));
    doc.SetCursor(0, inside, 0, 0);
    // Windows sends WM_CONTEXTMENU with -1 as the position when the menu is asked for by key, so
    // the window has to work from the caret.
    SendMessageW(Form(doc)->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Form(doc)->Handle()), -1);
    ASSERT_EQ(menus.merged.size(), 2u);
    EXPECT_TRUE(hasField(menus.merged[1]));
    // Outside the field neither way brings it.
    doc.SetCursor(0, 1, 0, 0);
    SendMessageW(Form(doc)->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Form(doc)->Handle()), -1);
    ASSERT_EQ(menus.merged.size(), 3u);
    EXPECT_FALSE(hasField(menus.merged[2]));
}

// A right click on a field puts the cursor onto the character under the pointer, not at the
// nearest boundary: on the right half of the field's last character it stays inside the field.
// A selection holding that character is kept; one elsewhere goes.
TEST_F(ContextMenuTest, ARightClickOnAFieldPutsTheCursorOnTheCharacterUnderIt) {
    model::TDoc& doc = OpenBytes("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Today is "
                                 "{\\field{\\*\\fldinst DATE}{\\fldrslt 1/2/2020}} here\\par}",
                                 "field.rtf");
    const int last = static_cast<int>(Text(doc, 0).find(u"2020")) + 3;
    // PointAt gives the left edge plus two, so taking four from the next character's point lands
    // two pixels inside the right edge of the last digit. The assertion below then requires the
    // digit to be wider than four pixels.
    const POINT rightHalf{PointAt(doc, 0, last + 1).x - 4, PointAt(doc, 0, last).y};
    ASSERT_GT(rightHalf.x, PointAt(doc, 0, last).x) << "the character is too narrow for two halves";

    doc.SetSelection(0, 0, 0, 3, 0);
    RightClick(doc, rightHalf);
    EXPECT_FALSE(doc.HasSelection());
    // The boundary nearest to the pointer would be last + 1, which is behind the field and would
    // lose the FIELD part.
    EXPECT_EQ(doc.cursor.offset, last);
    ASSERT_EQ(menus.merged.size(), 1u);
    EXPECT_NE(std::find(menus.merged[0].begin(), menus.merged[0].end(), "FIELD"), menus.merged[0].end());

    // Selects "020", the last three digits, so the character under the pointer is part of the
    // selection.
    doc.SetSelection(0, last - 2, 0, last + 1, 0);
    RightClick(doc, rightHalf);
    EXPECT_TRUE(doc.HasSelection());
    ASSERT_EQ(menus.merged.size(), 2u);
    EXPECT_NE(std::find(menus.merged[1].begin(), menus.merged[1].end(), "FIELD"), menus.merged[1].end());
}

// While the header is edited, a right click on the footer enters the footer and opens the menu
// there, at the point.
TEST_F(ContextMenuTest, ARightClickOnTheFooterWhileTheHeaderIsEditedEntersTheFooter) {
    const HeaderEdited edited = OpenWithHeaderEdited();
    ASSERT_GE(edited.onFooter.x, 0);
    model::TDoc& doc = *edited.doc;
    const std::uint32_t footer = edited.footer;
    RightClick(doc, edited.onFooter);
    EXPECT_EQ(doc.editedHeaderFooter, footer);
    int first = 0, last = 0;
    // The range includes both first and last, hence the <= on both sides below.
    ASSERT_TRUE(doc.GetHeaderFooterRange(footer, first, last));
    EXPECT_TRUE(doc.cursor.paragraph >= first && doc.cursor.paragraph <= last) << doc.cursor.paragraph;
    EXPECT_GT(doc.cursor.offset, 0) << "the cursor stands where the footer was clicked";
    ASSERT_EQ(menus.merged.size(), 1u);
    EXPECT_EQ(menus.merged[0], (std::vector<std::string>{"CLIPBRD", "-", "TXTFMT"}));
}

// Reading full screen with Easy Hand, the right button pans as the left one does and opens no
// menu; in a normal window it puts the tool down and opens the menu.
TEST_F(ContextMenuTest, EasyHandPansWithTheRightButtonOnlyInFullScreenReading) {
    // Starts with the hand tool on. Only the command for the normal tool changes it to 0, so tool
    // tells at the end whether the window put the hand down.
    struct EasyHand : MenuServices {
        int MouseTool() override { return tool; }
        bool ExecuteCommand(int command) override {
            tool = command == docwindow::kNormalMouseTool ? 0 : tool;
            return MenuServices::ExecuteCommand(command);
        }
        int tool = 1;
    } hand;
    docwindow::SetDocWindowServices(&hand);
    hand.fullScreen = true;
    model::TDoc& doc = Open(kFormatting);
    HWND window = Form(doc)->Handle();
    // Starts away from the top, so that a pan has a known origin: dragging 40 pixels up must
    // scroll from 200 to 240.
    doc.ScrollTo(0, 200);
    const POINT press{300, 300};
    gui.Advance(1000);
    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(press.x, press.y));
    EXPECT_TRUE(Form(doc)->HasFlag(docwindow::DocFlag::Panning));
    SendMessageW(window, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(press.x, press.y - 40));
    EXPECT_EQ(doc.scroll.y, 240);
    SendMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(press.x, press.y - 40));
    EXPECT_FALSE(Form(doc)->HasFlag(docwindow::DocFlag::Panning));
    EXPECT_TRUE(hand.merged.empty());
    EXPECT_EQ(hand.tool, 1);

    // The same press again, now in a normal window: no panning, the tool goes to 0 and exactly one
    // menu is opened.
    hand.fullScreen = false;
    gui.Advance(1000);
    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(press.x, press.y));
    SendMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(press.x, press.y));
    EXPECT_FALSE(Form(doc)->HasFlag(docwindow::DocFlag::Panning));
    EXPECT_EQ(hand.tool, 0);
    EXPECT_EQ(hand.merged.size(), 1u);
    // hand is a local and ends with this test, so the services must point back to menus before
    // that.
    docwindow::SetDocWindowServices(&menus);
}

TEST_F(ContextMenuTest, AFloatingShapeIsSelectedAndGetsThePictureMenuAlsoFromTheKeyboard) {
    model::TDoc& doc = Open(kFormatting);
    // The earlier routine is kept and put back at the end, because the table of routines outlives
    // the test.
    auto previous = editing::SetActionRoutine(editing::EditAction::FormatShapes, CountShapeMoves);
    shapeMoves = 0;
    const docwindow_tests::ShapeOnPage placed = docwindow_tests::AddShapeOnFirstPage(doc, gui);
    model::TShape* shape = placed.shape;
    layout::TPage* page = placed.page;
    const RECT r = placed.canvas;
    const POINT centre = Form(doc)->DocToClient(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    // A text selection for the click to take away: afterwards the shape must be selected instead
    // of the text.
    doc.SetSelection(0, 0, 0, 2, 0);

    RightClick(doc, centre);
    EXPECT_EQ(doc.selectedShapes, std::vector<std::uint32_t>{shape->Handle()});
    EXPECT_FALSE(doc.HasSelection());
    ASSERT_EQ(menus.merged.size(), 1u);
    EXPECT_EQ(menus.merged[0], (std::vector<std::string>{"CLIPBRD", "-", "PIC"}));
    EXPECT_FALSE(menus.mergedAvoids);

    // The menu key with only the shape selected: the picture menu, clear of the caret's line.
    SendMessageW(Form(doc)->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Form(doc)->Handle()), -1);
    ASSERT_EQ(menus.merged.size(), 2u);
    EXPECT_EQ(menus.merged[1], (std::vector<std::string>{"CLIPBRD", "-", "PIC"}));
    EXPECT_TRUE(menus.mergedAvoids);

    // The right button during a move of the shape ends the move: the shape stays.
    HWND window = Form(doc)->Handle();
    gui.Advance(1000);
    // The left button goes down and stays down, so the outline is showing when the right click
    // arrives.
    gui.MouseDown(window, centre);
    gui.MoveTo(window, POINT{centre.x + 30, centre.y + 20});
    EXPECT_TRUE(Form(doc)->HasFlag(docwindow::DocFlag::ShapeOutlineShown));
    RightClick(doc, POINT{centre.x + 30, centre.y + 20});
    // The left button is released only after the right click; this late release must not complete
    // the move, which shapeMoves at 0 confirms.
    gui.MouseUp(window, POINT{centre.x + 30, centre.y + 20});
    EXPECT_FALSE(Form(doc)->HasFlag(docwindow::DocFlag::ShapeOutlineShown));
    EXPECT_EQ(shapeMoves, 0);
    page->Shapes->Remove(shape);
    // The list holds handles, and this one would otherwise name a shape no longer on the page.
    doc.selectedShapes.clear();
    editing::SetActionRoutine(editing::EditAction::FormatShapes, previous);
}

}  // namespace
}  // namespace docwindow_test
