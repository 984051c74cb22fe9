// Menus: the loader of the compiled menus and the menus themselves against their text, the
// preparation and update of loaded menus, the rule table of item states, the three lists of the
// menu bar, the merged context menu and the name checks.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "HotKeysTestSupport.h"
#include "commands/CommandMenus.h"
#include "commands/MenuResources.h"
#include "editing/EditingEntry.h"
#include "editing/Formatting.h"
#include "editing/fields/FieldIndex.h"
#include "editing/UndoHistory.h"
#include "framework/FileUtils.h"
#include "framework/Menus.h"
#include "framework/App.h"
#include "framework/forms/BaseForms.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "platform/testing/GuiHarness.h"

namespace commands_test {
namespace {

using commands::FindMenuItemByTag;

// Stands in for the program around the menus. Queries are answered from fields that a test fills
// beforehand, and effects are written down as text in masks, messages and replaced, so a test can
// check both what was asked for and in which order.
class FakeMenuHost : public commands::MenuHost {
public:
    std::u16string FavouritesFolder() const override { return u"/fav"; }
    std::vector<std::u16string> CollectFilesRecursive(const std::u16string&, const std::u16string& mask) override {
        masks.push_back(mask);
        return favouriteFiles;
    }
    // A link without an entry in targets resolves to an empty string, so a test has to list a
    // target for each shortcut whose name it expects in a menu.
    std::u16string ResolveShortcut(const std::u16string& link) override {
        auto it = targets.find(link);
        return it != targets.end() ? it->second : std::u16string();
    }
    bool DispatcherExists() const override { return true; }
    std::vector<std::u16string> RecentDocuments() const override { return recent; }
    // at() throws for a document that has no entry, so a test that builds the window list must
    // fill captions for every open document first.
    std::u16string DocumentCaption(model::TDoc& document) const override { return captions.at(&document); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // The answer is always No. The question's index is put in front of its text, which is why an
    // expected message can begin with "39: ".
    bool AskOptionalQuestion(int index, const std::string& text) override {
        messages.push_back(std::to_string(index) + ": " + text);
        return false;
    }
    // Nothing is shown and no command is chosen: 0 goes back at once and only the flags and the
    // rectangle to keep clear are kept. With null params the rectangle of an earlier call stays.
    int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params) override {
        trackedFlags = flags;
        if (params)
            excluded = params->rcExclude;
        return 0;
    }
    // Only a name equal to reserved is refused, and the refusal leaves its own message. NameChecks
    // relies on that message being the last one.
    bool BookmarkNameReserved(const std::u16string& name) override {
        if (name != reserved)
            return false;
        messages.push_back("reserved");
        return true;
    }

    // The range fits the text "The teh cat" of the spelling test: "The " fills offsets 0 to 3, so
    // "teh" starts at 4 and, with length 3, ends at 7.
    bool MisspellingRange(int& paragraph, int& start, int& length) const override {
        paragraph = 0;
        start = 4;
        length = 3;
        return true;
    }
    std::u16string MisspeltWord() const override { return u"teh"; }
    std::u16string Suggestion(int index) const override { return index == 1 ? u"the" : u""; }
    // The cursor offset is recorded along with the index because it shows where the caller left
    // the selection before asking for the replacement. The text itself is not changed, so the
    // selection can still be checked afterwards.
    bool ReplaceWithSuggestion(model::TDoc& document, int index) override {
        replaced.push_back(std::to_string(index) + " at " + std::to_string(document.cursor.offset));
        return true;
    }
    bool AddAutoCorrectEntry(const std::u16string& word, const std::u16string& replacement) override {
        replaced.push_back(WideToUtf8(word + u"->" + replacement));
        return true;
    }
    void MarkChangeFromContextMenu(model::TDoc&) override { replaced.push_back("context menu"); }
    void AddLanguageToHistory(std::uint16_t language) override { replaced.push_back(std::to_string(language)); }

    // Shared by the replacement, auto-correct, change-mark and language calls, so that one
    // comparison checks their order as well as their contents.
    std::vector<std::string> replaced;
    std::vector<std::u16string> favouriteFiles, masks, recent;
    std::map<std::u16string, std::u16string> targets;
    std::map<model::TDoc*, std::u16string> captions;
    std::vector<std::string> messages;
    UINT trackedFlags = 0;
    RECT excluded{};
    std::u16string reserved = u"_x";
};

// Gives each test an installed fake host and an empty main menu on top of the hot key fixture. A
// test that installs a host of its own must put menuHost back before its local host goes out of
// scope, because TearDown still destroys the menu with a host installed.
class MenuTest : public HotKeysTest {
protected:
    void SetUp() override {
        HotKeysTest::SetUp();
        commands::InstallMenuHost(&menuHost);
        bar = std::make_unique<TMainMenu>(nullptr);
    }
    void TearDown() override {
        // The order mirrors SetUp backwards: the menu goes while the host is still installed, then
        // the host is removed, and the base fixture is taken down last.
        bar.reset();
        commands::InstallMenuHost(nullptr);
        HotKeysTest::TearDown();
    }
    // The captions of an item's sub-items, "|"-joined, hidden ones in brackets.
    static std::string Captions(const TMenuItem* parent) {
        std::string out;
        for (int i = 0; i < parent->GetCount(); ++i) {
            const TMenuItem* item = parent->GetItem(i);
            out += (i ? "|" : "") + (item->Visible() ? item->Caption() : "[" + item->Caption() + "]");
        }
        return out;
    }
    // The caller owns the popup, and its items live no longer than it does. An item pointer may be
    // taken from a temporary popup only within the same full expression, as the BLIST check does.
    std::unique_ptr<TPopupMenu> Load(const std::string& name) {
        auto menu = std::make_unique<TPopupMenu>(nullptr);
        commands::LoadMenuFromResource(menu.get(), name);
        return menu;
    }

    FakeMenuHost menuHost;
    std::unique_ptr<TMainMenu> bar;
};

// Takes int so that values such as 0xFE can be written without a cast; each is cut to its low
// byte.
std::vector<std::uint8_t> MenuBytes(std::initializer_list<int> values) {
    return std::vector<std::uint8_t>(values.begin(), values.end());
}

// Builds one item as the loader expects it: a length byte, the caption's bytes, then the id in
// four bytes, lowest first. "&Open" with 120 gives 5, the five letters, 120, 0, 0, 0, ten bytes in
// all. The single length byte limits a caption to 255 bytes.
std::vector<std::uint8_t> MenuItemBytes(const std::string& caption, std::uint32_t id) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(caption.size())};
    out.insert(out.end(), caption.begin(), caption.end());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
    return out;
}

std::vector<std::uint8_t> JoinBytes(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// "caption(tag)[sub...]" for the whole tree.
std::string Tree(const TMenuItem* parent) {
    std::string out;
    for (int i = 0; i < parent->GetCount(); ++i) {
        const TMenuItem* item = parent->GetItem(i);
        out += (i ? ";" : "") + item->Caption() + "(" + std::to_string(item->Tag) + ")";
        if (item->GetCount())
            out += "[" + Tree(item) + "]";
    }
    return out;
}

// In these bytes 0xFE opens the sub-list of the item just before it and 0xFF closes the list. Each
// row damages or bends that form in one way, and the expected tree holds only the items that could
// be read whole.
TEST_F(MenuTest, TheLoaderReadsWholeItemsAndNeverPastTheEnd) {
    const auto example = JoinBytes({MenuItemBytes("&Open", 120), MenuBytes({0xFE}), MenuItemBytes("New", 100), MenuBytes({0xFF}), MenuItemBytes("-", 0)});
    // Forty opening bytes follow the ten bytes of "&Open", with no item between them. The loader
    // has to give up at some depth and still keep the item it had already read.
    std::vector<std::uint8_t> deep(40, 0xFE);
    deep.insert(deep.begin(), example.begin(), example.begin() + 10);
    // Thirteen bytes are the ten of "&Open", the opening byte, and the first two of "New", its
    // length and one letter. The sub-item is therefore incomplete and its list never closes.
    const auto cut = std::vector<std::uint8_t>(example.begin(), example.begin() + 13);
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* tree;
    } rows[] = {
        {"the two items of the example", example, "&Open(120)[New(100)];-(0)"},
        {"an item cut short", std::vector<std::uint8_t>(example.begin(), example.end() - 2), "&Open(120)[New(100)]"},
        {"a sub-list without its end", cut, "&Open(120)"},
        {"nested too deep", deep, "&Open(120)"},
        {"a closing byte ends the top level", JoinBytes({MenuItemBytes("A", 1), MenuBytes({0xFF}), MenuItemBytes("B", 2)}), "A(1)"},
        {"sub-items with no item before them", JoinBytes({MenuBytes({0xFE}), MenuItemBytes("X", 5), MenuBytes({0xFF}), MenuItemBytes("B", 2)}), "B(2)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TPopupMenu menu(nullptr);
        // A copy of exactly the bytes, so that a read past the end is one past the buffer.
        auto* data = new std::uint8_t[row.bytes.size()];
        std::copy(row.bytes.begin(), row.bytes.end(), data);
        commands::LoadMenuFromBytes(menu.Items(), data, row.bytes.size(), &menu);
        // The buffer is gone before the tree is read, so captions that merely pointed into the
        // bytes would not pass.
        delete[] data;
        EXPECT_EQ(Tree(menu.Items()), row.tree);
    }
}

TEST_F(MenuTest, PasteOptionsAndCellAlignmentLoadTheirOwnItems) {
    auto favourites = Load("FAVORITES");
    EXPECT_EQ(Tree(favourites->Items()), "&Organize Favorites...(1270);?(1250)");

    auto clipboard = Load("CLIPBRD");
    // The tag 3370 is special to the loader: whatever the menu data says, the item gets a fixed
    // caption and a fixed list of six sub-items.
    TMenuItem* paste = FindMenuItemByTag(clipboard.get(), 3370);
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(Tree(paste),
              "Paste As &Environment(3380);Paste As New &Rows(3381);Paste As New Colu&mns(3382);Paste &Cells(3383);"
              "Paste As Cell Co&ntents(3384);Paste &Special...(3400)");
    EXPECT_EQ(paste->Caption(), "Pa&ste Options");
    EXPECT_EQ(clipboard->Items()->GetItem(6)->Caption(), "Appe&nd to Vodedi Daru");

    // Sub-items the list gives the item itself are dropped.
    const auto bytes = JoinBytes({MenuItemBytes("?", 3370), MenuBytes({0xFE}), MenuItemBytes("Own", 7), MenuBytes({0xFF}), MenuItemBytes("?", 16119)});
    TPopupMenu menu(nullptr);
    EXPECT_TRUE(commands::LoadMenuFromBytes(menu.Items(), bytes.data(), bytes.size(), &menu));
    EXPECT_EQ(menu.Items()->GetItem(0)->GetCount(), 6);
    EXPECT_EQ(FindMenuItemByTag(&menu, 7), nullptr);
    // The nine tags run in steps of three, 16120, 16123, 16126, and then start again one higher,
    // so the order of the items is not the order of their tags.
    EXPECT_EQ(Tree(menu.Items()->GetItem(1)),
              "?(16120);?(16123);?(16126);?(16121);?(16124);?(16127);?(16122);?(16125);?(16128)");

    auto symbols = Load("SYMBOL");
    EXPECT_EQ(FindMenuItemByTag(symbols.get(), 3004)->Caption(), "Copyright (\xC2\xA9)");
    EXPECT_EQ(FindMenuItemByTag(symbols.get(), 3005)->Caption(), "Registered (\xC2\xAE)");
    EXPECT_EQ(FindMenuItemByTag(symbols.get(), 3006)->Caption(), "Trademark (\xE2\x84\xA2)");
}

// The menu text read independently: "caption" id [sub-items], "—" [id] separators.
std::string ParseSource(const std::string& text, std::size_t& pos) {
    std::string out;
    bool first = true;
    while (pos < text.size()) {
        const char c = text[pos];
        // The closing bracket is left unread. The call that opened the list steps over it after
        // the recursion returns, so each level consumes exactly its own pair.
        if (c == ']')
            break;
        // A hash counts as a comment only at the start of a line, so one inside a caption is kept.
        // Without a further newline pos becomes npos, which is past the size and ends the loop.
        if (c == '#' && (pos == 0 || text[pos - 1] == '\n')) {
            pos = text.find('\n', pos);
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)) || c == ';') {
            ++pos;
            continue;
        }
        std::string caption;
        // The long dash is three bytes in UTF-8. It becomes the "-" caption that the loaded menu
        // uses for a separator.
        if (text.compare(pos, 3, "\xE2\x80\x94") == 0) {
            caption = "-";
            pos += 3;
        } else {
            std::size_t end = pos + 1;
            std::size_t id;
            // A caption may contain quotes itself, so a quote ends it only when at least one space
            // and then a digit follow. In "Say "Hi"" 12 the quote before Hi is followed by a
            // letter and the one after it by another quote; only the last one has the space and
            // the 1 behind it. A quoted item must therefore carry an id.
            for (;; ++end) {
                end = text.find('"', end);
                id = text.find_first_not_of(' ', end + 1);
                if (id != end + 1 && std::isdigit(static_cast<unsigned char>(text[id])))
                    break;
            }
            caption = text.substr(pos + 1, end - pos - 1);
            pos = id;
        }
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        // A separator may come without an id. It then counts as 0, the tag that the loaded item
        // shows in Tree.
        std::string id = "0";
        if (std::isdigit(static_cast<unsigned char>(text[pos]))) {
            const std::size_t end = text.find_first_not_of("0123456789", pos);
            id = text.substr(pos, end - pos);
            pos = end;
        }
        // Mirrors the loader's treatment of tag 3370: the caption in the text is replaced by the
        // fixed one.
        if (id == "3370")
            caption = "Pa&ste Options";
        out += (first ? "" : ";") + caption + "(" + id + ")";
        first = false;
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        if (pos < text.size() && text[pos] == '[') {
            ++pos;
            // pos is shared by reference with the recursion, so on return it stands on the closing
            // bracket, which the next step skips. The sub-list of 3370 is parsed as well, to move
            // pos past it, but its result is dropped.
            const std::string sub = ParseSource(text, pos);
            ++pos;
            if (id != "3370")
                out += "[" + sub + "]";
        }
        // The fixed list is added whether or not the text had brackets after the item, as the
        // loader does.
        if (id == "3370")
            out += "[Paste As &Environment(3380);Paste As New &Rows(3381);Paste As New Colu&mns(3382);Paste "
                   "&Cells(3383);Paste As Cell Co&ntents(3384);Paste &Special...(3400)]";
    }
    return out;
}

// Compares two independent readings of each menu, the compiled form through the loader and the
// text through ParseSource, both written in the notation of Tree. A new menu needs its name in the
// list and its text in the source folder.
TEST_F(MenuTest, EveryMenuLoadsAsItsTextSays) {
    const char* const kNames[] = {
        "MAIN", "TBAR", "DOCBAR", "STATBAR", "STATBAR_SPLCHCK", "STATBAR_WRITINGDATA", "SELINSTANCES", "CLIPBRD",
        "TXTFMT", "PIC", "HR", "FIELD", "HLINK", "TOC", "FOOTNOTE", "ENDNOTE", "FOOTENDNOTE", "BLIST", "NLIST",
        "TABLE", "INDEX", "HEADING", "DROPCAP", "DBLDWRD", "MSPLTWRD", "MSPLTWRD_NOSUGG", "NOSPELLCHECKER",
        "HSCRLBAR", "VSCRLBAR", "RULER", "VRULER", "AUTOCORRECT", "CASE", "CELLALIGN", "CLIPPYBANKCOLLECTSDATA",
        "EMAIL", "FAVORITES", "FMTPALEDIT", "HELP", "INSERTTABLEITEM", "INSFILE", "INSPIC", "INSSECTBREAK", "NEW",
        "OPEN", "PASTEOPTIONS", "PICLAYOUT", "REDUCEPICTUREQUALITY", "SAVEDOCAS", "SECTBREAK", "SELECT",
        "SETTINGS", "SPACEBEFOREAFTER", "SPLITSETTINGS", "SYMBOL", "TABLESELECT", "WEB", "LNGHIST", "CBOARD",
        "DOCMAP", "FINDPANEL", "HYPERBOX"};
    // Keeps a name from being dropped from the list unnoticed; the number has to change together
    // with the list.
    EXPECT_EQ(std::size(kNames), 62u);
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        // Opened as binary so that the bytes arrive unchanged, among them the UTF-8 dashes that
        // ParseSource compares byte by byte.
        std::ifstream in(std::string(QUILLORA_MENU_SOURCES) + "/" + name + ".txt", std::ios::binary);
        ASSERT_TRUE(in);
        std::stringstream text;
        text << in.rdbuf();
        std::size_t pos = 0;
        const std::string expected = ParseSource(text.str(), pos);
        auto menu = Load(name);
        // Two empty trees would compare equal, so a menu that failed to load and a text that gave
        // nothing must not pass together.
        EXPECT_GT(menu->Items()->GetCount(), 0);
        EXPECT_EQ(Tree(menu->Items()), expected);
    }
    // Spot checks of the text itself.
    auto main = Load("MAIN");
    EXPECT_EQ(FindMenuItemByTag(main.get(), 3440)->Parent()->Caption(), "V&odedi Daru");
    EXPECT_EQ(FindMenuItemByTag(main.get(), 863)->Caption(), "V&ivir Uded...");
    EXPECT_EQ(FindMenuItemByTag(Load("BLIST").get(), 9530)->Caption(), "Choose S&ymbol Bullet...");
    EXPECT_EQ(FindMenuItemByTag(main.get(), 151201)->Caption(), "-");
}

TEST_F(MenuTest, PreparingGivesKeyTextsHandlersAndPictureDrawing) {
    commands::LoadMenuFromResource(bar.get(), "MAIN");
    TMenuItem* save = FindMenuItemByTag(bar.get(), 180);
    // A caption carries its key text after a tab. An outdated one is planted here to show that
    // preparing replaces that part instead of adding a second one.
    save->SetCaption("&Save\tOld key");
    Manager().PrepareMenu(bar.get());
    EXPECT_EQ(save->Caption(), "&Save\tCtrl+S");
    EXPECT_TRUE(save->OnClick);

    // Ctrl+S goes to Save Copy As: the menus prepared again follow.
    const commands::HotKeyCode ctrlS = commands::MakeHotKey(commands::kCtrlBit, 'S');
    // Command 180 has two keys at first, Ctrl+S and F2, and the caption shows one. Once Ctrl+S is
    // taken away the caption falls back to F2, and when F2 (0x71) goes too, the tab disappears
    // with the key text.
    Keys().RemoveCommandKey(180, ctrlS);
    Keys().AddCommandKey(203, ctrlS);
    Manager().PrepareMenu(bar.get());
    EXPECT_EQ(save->Caption(), "&Save\tF2");
    Keys().RemoveCommandKey(180, commands::MakeHotKey(0, 0x71));
    Manager().PrepareMenu(bar.get());
    EXPECT_EQ(save->Caption(), "&Save");

    // An item of the window list shows a document's name, so preparing it has to leave its caption
    // exactly as it was.
    TMenuItem window(nullptr);
    window.Tag = 90105;
    window.SetCaption("&1 a.rtf");
    Manager().PrepareMenuItem(&window);
    EXPECT_EQ(window.Caption(), "&1 a.rtf");

    auto pictures = Load("PIC");
    auto layout = Load("PICLAYOUT");
    auto cells = Load("CELLALIGN");
    Manager().PrepareMenu(pictures.get());
    Manager().PrepareMenu(layout.get());
    Manager().PrepareMenu(cells.get());
    // Both handlers are needed for a picture item, one for its size and one for its drawing. These
    // two also lose their caption, while 15081 and 15087 below are drawn as well but keep theirs.
    for (int tag : {15097, 15105}) {
        TMenuItem* item = FindMenuItemByTag(pictures.get(), tag);
        EXPECT_EQ(item->Caption(), "") << tag;
        EXPECT_TRUE(item->OnDrawItem && item->OnMeasureItem) << tag;
    }
    for (int tag : {15081, 15087}) {
        TMenuItem* item = FindMenuItemByTag(pictures.get(), tag);
        EXPECT_NE(item->Caption(), "") << tag;
        EXPECT_TRUE(item->OnDrawItem && item->OnMeasureItem) << tag;
    }
    EXPECT_TRUE(FindMenuItemByTag(layout.get(), 150204)->OnDrawItem);
    EXPECT_TRUE(FindMenuItemByTag(cells.get(), 16124)->OnDrawItem);
    EXPECT_FALSE(FindMenuItemByTag(pictures.get(), 15092)->OnDrawItem);
    EXPECT_FALSE(FindMenuItemByTag(pictures.get(), 151203)->OnDrawItem);
    EXPECT_FALSE(bar->Items()->GetItem(0)->GetItem(1)->OnClick);  // a separator runs nothing

    // The stand-in drawing of picture items paints without the toolbar pictures loaded.
    TBitmap canvasBitmap;
    canvasBitmap.SetSize(200, 30);
    TMenuItem* picture = FindMenuItemByTag(layout.get(), 15081);
    // Measuring starts from a given size of 10 by 10, and the height must not end up below it.
    int height = 10, width = 10;
    picture->OnMeasureItem(picture, canvasBitmap.GetCanvas(), height, width);
    EXPECT_GE(height, 10);
    // There is no check of the painted result; the call only has to return normally.
    picture->OnDrawItem(picture, canvasBitmap.GetCanvas(), false, RECT{0, 0, 200, 30});
}

// Reports that toolbars are being customised and knows a single one, the component in bar, as
// number 5. Other components get -1.
class CustomisingHost : public FakeMenuHost {
public:
    bool ToolbarCustomising() const override { return true; }
    int CustomisingCommandBar(TComponent* component) const override { return component == bar ? 5 : -1; }
    TComponent* bar = nullptr;
};

TEST_F(MenuTest, AClickWhileCustomisingSelectsTheToolbar) {
    CustomisingHost host;
    commands::InstallMenuHost(&host);
    TWinControl commandBar(nullptr);
    TWinControl button(nullptr);
    button.SetParent(&commandBar);
    host.bar = &commandBar;
    // The host answers -1 for the button itself, so 5 can come out only if the search goes up from
    // the button to its parent.
    Manager().SelectCustomizedToolbar(&button);
    EXPECT_EQ(Manager().customizedToolbar, 5);
    // Reset so that the next 5 must come from the ordinary click handler, which has to select the
    // toolbar while customising is on.
    Manager().customizedToolbar = -1;
    Manager().MenuItemClick(&button);
    EXPECT_EQ(Manager().customizedToolbar, 5);
    button.SetParent(nullptr);
    commands::InstallMenuHost(&menuHost);
}

// Earlier items keep their letters and a later clash moves on through its own caption, ignoring
// case. "&Format" loses F to "&File" and gets o. In the third row A and B are both taken, so the
// last "Ab" is left without a key. In "&F&&G" the doubled ampersand is text, and the key goes to G
// behind it.
TEST_F(MenuTest, AccessKeysOfTheMenuBarAreMadeUnique) {
    struct Row {
        const char* name;
        std::vector<std::string> captions;
        std::string expected;
    } rows[] = {
        {"a clash takes the first free letter", {"&File", "&Format", "&View"}, "&File|F&ormat|&View"},
        {"no free letter keeps no key", {"&Ab", "&Ba", "&A1"}, "&Ab|&Ba|A&1"},
        {"nothing free at all", {"&Ab", "&Ba", "&Ab"}, "&Ab|&Ba|Ab"},
        {"a doubled ampersand stays", {"&File", "&F&&G", "&X"}, "&File|F&&&G|&X"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TMainMenu menu(nullptr);
        for (const std::string& caption : row.captions) {
            auto* item = new TMenuItem(&menu);
            item->SetCaption(caption);
            menu.Items()->Add(item);
        }
        Manager().UpdateMenu(&menu);
        EXPECT_EQ(Captions(menu.Items()), row.expected);
    }
}

// One case of the rule table: the document to open, the tag of the item to update and the state
// expected afterwards. The caption is compared only when the item should be visible, so hidden
// rows may hold anything there.
struct RuleRow {
    const char* name;
    const char* rtf;
    int tag;
    const char* caption;
    bool visible;
    bool checked;
};

TEST_F(MenuTest, TheRuleTableSetsCaptionsAndStates) {
    auto other = ReadDoc("{\\rtf1 b\\par}");
    // The ampersand in the file name checks two things in the side-by-side caption: the folder is
    // left out, and "&" is doubled so that the menu shows it instead of taking it as an access
    // key.
    other->fileName = u"/docs/b&c.rtf";
    // The spacing rows use 240 twips, 12 points. Item 9246 handles space before and after
    // together: with both at 0 it offers to add, with both at 240 to remove, and with 240 before
    // and 0 after it is hidden, since neither wording fits.
    const RuleRow rows[] = {
        {"undo, nothing to undo", "{\\rtf1 a\\par}", 3840, "&Undo\tCtrl+Z", true, false},
        {"space before 240, after 0", "{\\rtf1\\sb240 a\\par}", 9246, "", false, false},
        {"space before and after 0", "{\\rtf1 a\\par}", 9246, "Add &Spacing Before && After\tShift+Alt+0", true, false},
        {"space before and after 240", "{\\rtf1\\sb240\\sa240 a\\par}", 9246, "Remove &Spacing Before && After\tShift+Alt+0",
         true, false},
        {"space before 240", "{\\rtf1\\sb240 a\\par}", 9240, "Remove Spacing &Before\tCtrl+0", true, false},
        {"a cell", "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row\\pard c\\par}", 16150,
         "Delete Cells...", true, false},
        {"the whole table", "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row\\pard c\\par}", 16150,
         "Delete Table", true, false},
        {"outside a table", "{\\rtf1 a\\par}", 16120, "", true, false},
        {"two documents", "{\\rtf1 a\\par}", 90400, "View Side by Side With \"b&&c.rtf\"", true, false},
        {"a bookmark", "{\\rtf1 {\\*\\bkmkstart one}a{\\*\\bkmkend one}\\par}", 4510, "?", true, false},
        {"no bookmark", "{\\rtf1 a\\par}", 4510, "?", false, false},
    };
    for (const RuleRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = ReadDoc(row.rtf);
        Activate(*doc);
        // The cell row and the table row share document and tag, so the name tells them apart.
        // Only the selection differs, and it alone turns "Delete Cells..." into "Delete Table".
        if (row.tag == 16150 && std::string(row.name) == "the whole table")
            Select(*doc, 0, 0, 2, doc->ParLength(2));
        shell.open = {doc.get(), other.get()};
        TMenuItem item(nullptr);
        item.Tag = row.tag;
        // The question mark shows whether a rule touches the caption. The bookmark item keeps it,
        // and item 16120 has it replaced by an empty caption.
        item.SetCaption("?");
        Manager().UpdateMenuItem(&item, nullptr);
        if (row.visible)
            EXPECT_EQ(item.Caption(), row.caption);
        EXPECT_EQ(item.Visible(), row.visible);
        EXPECT_EQ(item.Checked(), row.checked);
    }
}

// The wrap pictures of a picture's menu are framed by the picture's own wrapping.
TEST_F(MenuTest, TheWrapTextItemsShowThePicturesWrapping) {
    const std::string picture =
        "{\\pict\\pngblip\\picw1\\pich1\\picwgoal240\\pichgoal240 "
        "89504e470d0a1a0a0000000d4948445200000001000000010804000000b51c0c020000000b4944415478da6364600000000600023081d02f0000000049454e44ae426082}";
    auto doc = ReadDoc("{\\rtf1 a" + picture + "b\\par}");
    Activate(*doc);
    // The letter a takes offset 0 and the picture a single position after it, so 1 to 2 selects
    // the picture alone.
    Select(*doc, 0, 1, 0, 2);
    for (const int tag : {15081, 15082, 15086}) {
        SCOPED_TRACE(tag);
        TMenuItem item(nullptr);
        item.Tag = tag;
        item.SetCaption("?");
        Manager().UpdateMenuItem(&item, nullptr);
        // The RTF gives the picture no wrapping of its own, and of the three items only 15081 may
        // be checked for that.
        EXPECT_EQ(item.Checked(), tag == 15081);
    }
}

TEST_F(MenuTest, CountsOfTheSelectionAndTheSectionBreak) {
    const std::string picture =
        "{\\pict\\pngblip\\picw1\\pich1\\picwgoal240\\pichgoal240 "
        "89504e470d0a1a0a0000000d4948445200000001000000010804000000b51c0c020000000b4944415478da6364600000000600023081d02f0000000049454e44ae426082}";
    auto doc = ReadDoc("{\\rtf1 a" + picture + picture + picture + "b\\par}");
    Activate(*doc);
    // The end lies one before the paragraph's length, which is still behind the last of the three
    // pictures, so all of them count.
    Select(*doc, 0, 0, 0, doc->ParLength(0) - 1);
    TMenuItem pictures(nullptr);
    pictures.Tag = 150200;
    Manager().UpdateMenuItem(&pictures, nullptr);
    EXPECT_EQ(pictures.Caption(), "Pic&tures (3)");

    // The horizontal-line item counts the selected lines only, not the other pictures.
    const std::string line = "{\\pict{\\*\\picprop{\\sp{\\sn fHorizRule}{\\sv 1}}}" + picture.substr(6);
    // A single line gets the singular caption without a number; from two on, the plural and the
    // count appear.
    for (const auto& [lines, caption] : {std::pair{1, "Horizon&tal Line"}, std::pair{2, "Horizon&tal Lines (2)"}}) {
        std::string rtf = "{\\rtf1 a" + picture;
        for (int i = 0; i < lines; ++i)
            rtf += line;
        auto ruled = ReadDoc(rtf + "b\\par}");
        Activate(*ruled);
        Select(*ruled, 0, 0, 0, ruled->ParLength(0) - 1);
        TMenuItem item(nullptr);
        item.Tag = 150201;
        Manager().UpdateMenuItem(&item, nullptr);
        EXPECT_EQ(item.Caption(), caption) << lines;
    }

    RecordingExecutors executors;  // the section-break commands run
    // The break type \sbkeven is set on the section after the break, and of the four break items
    // only 15652 may show it.
    auto sections = ReadDoc("{\\rtf1 a\\sect\\sectd\\sbkeven b\\par}");
    Activate(*sections);
    for (int tag = 15650; tag <= 15653; ++tag) {
        TMenuItem item(nullptr);
        item.Tag = tag;
        Manager().UpdateMenuItem(&item, nullptr);
        EXPECT_EQ(item.Checked(), tag == 15652) << tag;
    }
}

TEST_F(MenuTest, UndoNamesItsOperationAndCellAlignmentSeesMixedCells) {
    auto doc = ReadDoc("{\\rtf1 a\\par}");
    Activate(*doc);
    // A step that does nothing, so that the operation has content and can be undone without any
    // edit to the text.
    struct NoChange : editing::TSubOperation {
        void Undo(model::TDoc&) override {}
        void Redo(model::TDoc&) override {}
    };
    auto* op = new editing::TOperation(*doc, 21);  // "Drag & Drop"
    op->Add(new NoChange);
    // The operation is ended before it is committed. Neither it nor its step is deleted here: the
    // step is handed to the operation and the operation to the document.
    doc->EndOperation();
    doc->CommitOperation(op);
    TMenuItem undo(nullptr);
    undo.Tag = 3840;
    Manager().UpdateMenuItem(&undo, nullptr);
    // The operation's name goes between the command and the key text, with its ampersand doubled
    // so that it is shown as a character.
    EXPECT_EQ(undo.Caption(), "&Undo Drag && Drop\tCtrl+Z");

    auto centred = ReadDoc("{\\rtf1\\trowd\\cellx1000\\intbl\\qc a\\cell\\row\\pard c\\par}");
    Activate(*centred);
    std::int32_t vertical = 0, horizontal = 0;
    Manager().GetCellAlignment(vertical, horizontal);
    EXPECT_EQ(vertical, 0);
    EXPECT_EQ(horizontal, 1);

    auto table = ReadDoc("{\\rtf1\\trowd\\clvertalt\\cellx1000\\clvertalb\\cellx2000\\intbl a\\cell b\\cell\\row\\pard c\\par}");
    Activate(*table);
    Select(*table, 0, 0, 1, 1);
    // The same variables are used again, so the horizontal value of 1 from the centred cell must
    // be overwritten with 0. The two cells agree horizontally but are aligned top and bottom, and
    // 0x80000000 stands for such a mixed value.
    Manager().GetCellAlignment(vertical, horizontal);
    EXPECT_EQ(vertical, static_cast<std::int32_t>(0x80000000u));
    EXPECT_EQ(horizontal, 0);
    for (int tag = 16120; tag <= 16128; ++tag) {
        TMenuItem item(nullptr);
        item.Tag = tag;
        Manager().UpdateMenuItem(&item, nullptr);
        // Each of the nine items names one pair of vertical and horizontal alignment, so with a
        // mixed vertical value none of them fits.
        EXPECT_FALSE(item.Checked()) << tag;
    }

    TMenuItem portable(nullptr);
    portable.Tag = 660;
    Manager().UpdateMenuItem(&portable, nullptr);
    EXPECT_EQ(portable.Caption(), "Install to Removable Drive...");
    // The same item is updated twice. Its wording follows the PortableCopy option at the time of
    // the update, so it must not be fixed when the menu is loaded.
    shell.options[commands::CommandOption::PortableCopy] = 1;
    Manager().UpdateMenuItem(&portable, nullptr);
    EXPECT_EQ(portable.Caption(), "Install to PC...");
}

TEST_F(MenuTest, TheThreeListsOfTheMenuBar) {
    commands::LoadMenuFromResource(bar.get(), "MAIN");
    // Two shortcuts, one of them in a subfolder, and a path ending in a slash, which stands for a
    // folder without files.
    menuHost.favouriteFiles = {u"/fav/a.desktop", u"/fav/Sub/b.desktop", u"/fav/Empty/"};
    menuHost.targets = {{u"/fav/a.desktop", u"/home/u/a.doc"}, {u"/fav/Sub/b.desktop", u"/home/u/b.doc"}};
    menuHost.recent = {u"/d/one.rtf", u"/d/two.rtf"};
    std::vector<std::unique_ptr<model::TDoc>> docs;
    // Eleven documents are more than the nine the window list names, so the "O&ther..." item has
    // to appear.
    for (int i = 0; i < 11; ++i) {
        docs.push_back(ReadDoc("{\\rtf1 a\\par}"));
        menuHost.captions[docs.back().get()] = u"doc" + Utf8ToWide(std::to_string(i + 1));
    }
    shell.open.clear();
    for (auto& doc : docs)
        shell.open.push_back(doc.get());
    // The tenth document is active and so is not among the nine listed by name. Further down 90100
    // has to be checked and 90105 not.
    docwindow::SetActiveDocument(docs[9].get());

    Manager().flags |= commands::CommandFlag::RebuildFavourites | commands::CommandFlag::RebuildRecentDocuments |
                       commands::CommandFlag::RebuildWindowList;
    Manager().UpdateMenu(bar.get());
    Manager().UpdateFavouritesMenu(bar.get());
    Manager().UpdateRecentMenu(bar.get());
    Manager().UpdateWindowMenu(bar.get());
    // The three updates must leave these bits clear. The rebuild at the end of the test therefore
    // sets its flag again before it calls the update.
    EXPECT_EQ(Manager().flags & 0xE0u, 0u);
    // Holding exactly one mask means the favourites folder was searched once, although both
    // UpdateMenu and UpdateFavouritesMenu ran. The check has to stand before the direct call
    // below, which may search again.
    EXPECT_EQ(menuHost.masks, std::vector<std::u16string>{u"*.desktop"});

    // The list as inserted; in the menu the separators are tidied (none before the hidden end).
    TMenuItem scratch(nullptr);
    Manager().InsertFavouriteItems(&scratch, 0);
    // Folders come before files, and a file is shown under the name of its target: a.desktop
    // points to /home/u/a.doc and appears as a.doc. A folder without files holds one disabled
    // "(Empty)" entry.
    EXPECT_EQ(Captions(&scratch), "-|Empty|Sub|a.doc|-|[?]");
    EXPECT_EQ(Captions(scratch.GetItem(1)), "(Empty)");
    EXPECT_FALSE(scratch.GetItem(1)->GetItem(0)->Enabled());
    EXPECT_EQ(Captions(scratch.GetItem(2)), "b.doc");
    EXPECT_EQ(scratch.GetItem(5)->Tag, 1251);
    TMenuItem* favourites = FindMenuItemByTag(bar.get(), 1245);
    EXPECT_EQ(Captions(favourites), "&Add to Favorites|&Organize Favorites...|[?]|-|Empty|Sub|a.doc|[?]");

    // The parent is looked up once and used again after the rebuild, so a rebuild may exchange the
    // entries but must keep the submenu itself.
    TMenuItem* recent = FindMenuItemByTag(bar.get(), 1300)->Parent();
    EXPECT_EQ(Captions(recent), "[?]|/d/one.rtf|/d/two.rtf|-|Remove Obsolete|Remove All|-|[?]|&View Backups...|&Backup Options...");

    TMenuItem* view = FindMenuItemByTag(bar.get(), 90300)->Parent();
    // The window list follows item 90300, so only the entries behind that position are collected.
    // The last one, "?", is the item that comes after the list.
    const int anchor = view->IndexOf(FindMenuItemByTag(bar.get(), 90300));
    std::string list;
    for (int i = anchor + 1; i < view->GetCount(); ++i)
        list += (i > anchor + 1 ? "|" : "") + view->GetItem(i)->Caption();
    EXPECT_EQ(list, "-|&1 doc1|&2 doc2|&3 doc3|&4 doc4|&5 doc5|&6 doc6|&7 doc7|&8 doc8|&9 doc9|O&ther...|?");
    EXPECT_TRUE(FindMenuItemByTag(bar.get(), 90100)->Checked());
    EXPECT_FALSE(FindMenuItemByTag(bar.get(), 90105)->Checked());

    // A rebuild replaces the list rather than adding another.
    menuHost.recent = {u"/d/three.rtf"};
    Manager().flags |= commands::CommandFlag::RebuildRecentDocuments;
    Manager().UpdateRecentMenu(bar.get());
    EXPECT_EQ(Captions(recent), "[?]|/d/three.rtf|-|Remove Obsolete|Remove All|-|[?]|&View Backups...|&Backup Options...");
}

TEST_F(MenuTest, MergedPopupAndClicksFromPopups) {
    RecordingExecutors executors;
    auto doc = ReadDoc("{\\rtf1 abc\\par}");
    Activate(*doc);
    Select(*doc, 0, 0, 0, 3);
    auto first = Load("CASE");
    auto second = Load("HSCRLBAR");
    auto third = Load("VSCRLBAR");
    // Only the first menu is prepared. In the merged menu its items therefore carry key texts,
    // while those of the other two have none.
    Manager().PrepareMenu(first.get());
    int popups = 0;
    second->OnPopup = [&](TObject*) { ++popups; };
    TPMPARAMS params;
    params.rcExclude = RECT{1, 2, 3, 4};
    // In the expected menu a separator stands where nullptr divides the first menu from the
    // second. None stands between the second and third, and the nullptr at the end leaves no
    // separator behind. The two Hide items end up with different access keys, e and d.
    Manager().ShowMergedPopupMenu(10, 20, {first.get(), nullptr, second.get(), third.get(), nullptr}, &params);
    ASSERT_NE(Manager().mergedPopup, nullptr);
    EXPECT_EQ(Captions(Manager().mergedPopup->Items()),
              "&Uppercase\tShift+F3|&Lowercase\tCtrl+F3|&Invert Case\tCtrl+Shift+F3|-|&Sentence|&Heading|-|Hid&e|Hi&de");
    // The popup handler of a source menu has to run even though that menu is never shown itself,
    // and only once.
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(menuHost.trackedFlags, TPM_VERTICAL | TPM_RIGHTBUTTON);
    EXPECT_EQ(menuHost.excluded.right, 3);

    std::uint32_t flagsSeen = 0;
    // The executor notes the flag 0x100 as it is while the command runs, since it is cleared again
    // by the time Click returns. The previous executor is kept and must be put back at the end of
    // the test.
    auto saved = commands::SetRangeExecutor(3980, [](const commands::ExecutionFrame& frame) {
        RecordingExecutors::ran().push_back(static_cast<commands::CommandId>(frame.manager->flags & 0x100));
    });
    Manager().mergedPopup->Items()->GetItem(0)->Click();
    ASSERT_FALSE(RecordingExecutors::ran().empty());
    flagsSeen = static_cast<std::uint32_t>(RecordingExecutors::ran().back());
    EXPECT_EQ(flagsSeen, 0x100u);
    EXPECT_EQ(Manager().flags & 0x100u, 0u);

    // From the menu bar the flag stays clear.
    commands::LoadMenuFromResource(bar.get(), "MAIN");
    Manager().PrepareMenu(bar.get());
    RecordingExecutors::ran().clear();
    FindMenuItemByTag(bar.get(), 3980)->Click();
    commands::SetRangeExecutor(3980, saved);
    // One entry of 0 says two things: the command ran exactly once, and the flag was clear during
    // the run.
    EXPECT_EQ(RecordingExecutors::ran(), std::vector<commands::CommandId>{0});
}

// The name is passed by reference and may be rewritten, as "my mark" becomes "my_mark". "_y" shows
// that a leading underscore alone is allowed; "_x" is refused only because the host reserves it.
TEST_F(MenuTest, NameChecks) {
    struct Row {
        const char* name;
        std::string text;
        bool accepted;
        const char* message;
        const char* written;
    } bookmarks[] = {
        {"a space", "my mark", true, "", "my_mark"},
        {"a digit first", "1a", false, "Bookmark names must begin with a letter.", ""},
        {"a hyphen", "a-b", false, "Bookmark names cannot contain the following character:\r\r-", ""},
        {"an underscore first", "_y", true, "", "_y"},
        {"reserved", "_x", false, "reserved", ""},
        {"empty", "", false, "This value cannot be blank.", ""},
    };
    for (const Row& row : bookmarks) {
        SCOPED_TRACE(row.name);
        // The messages are cleared for each row, so that an accepted name is seen to give none and
        // a refused one is compared with its own message.
        menuHost.messages.clear();
        std::u16string name = Utf8ToWide(row.text);
        EXPECT_EQ(Manager().ValidateBookmarkName(name), row.accepted);
        EXPECT_EQ(menuHost.messages.empty() ? "" : menuHost.messages.back(), row.message);
        if (row.accepted) {
            EXPECT_EQ(WideToUtf8(name), row.written);
        }
    }
}

TEST_F(MenuTest, SpellingItemsReplaceAndSetTheLanguage) {
    auto doc = ReadDoc("{\\rtf1 The teh cat\\par}");
    Activate(*doc);
    TPopupMenu popup(nullptr);
    auto* item = new TMenuItem(&popup);
    popup.Items()->Add(item);
    item->Tag = -2;  // suggestion 1
    Manager().AddAutoCorrectItemClick(item);
    // The auto-correct entry comes first and the replacement second. The cursor at 7, start 4 plus
    // length 3, shows that the misspelt word was selected before the host was asked to replace it.
    EXPECT_EQ(menuHost.replaced, (std::vector<std::string>{"teh->the", "1 at 7"}));
    EXPECT_TRUE(doc->HasSelection());

    menuHost.replaced.clear();
    Select(*doc, 0, 0, 0, 3);
    // A language item carries the negative language number itself, whereas a suggestion item is
    // shifted by one, so that -2 means suggestion 1.
    item->Tag = -1036;
    // Installed before the click, because that click has to write a character attribute into the
    // document and not just tell the host about it.
    editing::InstallFormatting();
    Manager().SetLanguageItemClick(item);
    EXPECT_EQ(menuHost.replaced, (std::vector<std::string>{"context menu", "1036"}));
    model::CharFormat format;
    // Offset 1 lies inside the selected first word, so the new language must be found there.
    doc->GetCharAttrsAt(model::DocPosition{0, 1}, format);
    EXPECT_EQ(format[model::CharSlot::Language], 1036);
}

TEST_F(MenuTest, SwitchingVivirUdedOnAsksForSpellcheckAsYouType) {
    shell.options[commands::CommandOption::SpellcheckAsYouType] = 0;
    shell.options[commands::CommandOption::VivirUded] = 0;
    TCheckBox enable(nullptr), collect(nullptr);
    // The manager holds plain pointers to these two local check boxes, so the struct is emptied at
    // the end of the test, before they are destroyed.
    Manager().powerType.enable = &enable;
    Manager().powerType.collect = &collect;
    enable.SetChecked(true);
    Manager().PowerTypeCheckClick();  // the question is answered No
    EXPECT_EQ(menuHost.messages.back(),
              "39: The Quillora Vivir Uded feature needs Spellcheck-As-You-Type (Tools | Options > Spellcheck) to be "
              "active.\r\rDo you want to enable Spellcheck-As-You-Type?");
    // A refused question undoes the click: the box is cleared again, the option stays 0 and the
    // dependent box is disabled.
    EXPECT_FALSE(enable.Checked());
    EXPECT_EQ(shell.options[commands::CommandOption::VivirUded], 0);
    EXPECT_FALSE(collect.Enabled);

    // With spellchecking already on the condition is met, and the same click now goes through.
    shell.options[commands::CommandOption::SpellcheckAsYouType] = 1;
    enable.SetChecked(true);
    Manager().PowerTypeCheckClick();
    EXPECT_TRUE(enable.Checked());
    EXPECT_EQ(shell.options[commands::CommandOption::VivirUded], 1);
    EXPECT_TRUE(collect.Enabled);
    Manager().powerType = {};
}

// Keeps the two settings in fields, so the test sees at once what the dialog writes back.
// Collecting on and a length of 3 are the values the controls must show when they are created.
class PowerTypeHost : public FakeMenuHost {
public:
    bool CollectWords() const override { return collect; }
    void SetCollectWords(bool on) override { collect = on; }
    int SuggestionAddedLength() const override { return length; }
    void SetSuggestionAddedLength(int value) override { length = value; }
    bool collect = true;
    int length = 3;
};

TEST_F(MenuTest, TheVivirUdedControlsJoinTheListDialog) {
    PowerTypeHost host;
    commands::InstallMenuHost(&host);
    // The harness and the application exist before the first form. The inner block destroys the
    // dialog first, and only then is the application released.
    testing_support::GuiHarness gui;
    auto app = std::make_unique<TApp>();
    shell.options[commands::CommandOption::VivirUded] = 1;
    {
        TStdDlgForm dialog(nullptr);
        auto* edit = new TEdit(&dialog);
        edit->SetParent(&dialog);
        edit->SetBounds(8, 8, 240, 21);
        auto* list = new TListBox(&dialog);
        list->SetParent(&dialog);
        list->SetBounds(8, 36, 240, 120);
        dialog.SetClientHeight(200);
        // Taken before the dialog is extended, so that its growth can be checked afterwards.
        const int height = dialog.ClientHeight();

        // Creates the controls and stores them in powerType; controls below is a reference to that
        // same struct.
        Manager().ExtendPowerTypeDialog(&dialog, list, edit);
        commands::TCommandManager::PowerTypeControls& controls = Manager().powerType;
        ASSERT_NE(controls.enable, nullptr);
        EXPECT_EQ(edit->MaxLength(), 63);
        EXPECT_TRUE(controls.enable->Checked());
        EXPECT_TRUE(controls.enable->Font.Style() & fsBold);
        EXPECT_TRUE(controls.collect->Checked());
        // The switch stands above the text box over the list, and nothing overlaps it.
        EXPECT_EQ(controls.enable->Top(), 8);
        EXPECT_GE(edit->Top(), controls.enable->Top() + controls.enable->Height());
        EXPECT_GE(list->Top(), edit->Top() + edit->Height());
        EXPECT_GE(controls.collect->Top(), list->Top() + list->Height());
        EXPECT_GT(controls.exclude->Left(), controls.collect->Left());
        EXPECT_GT(controls.exclude->Top(), controls.collect->Top());
        EXPECT_GT(controls.length->Top(), controls.exclude->Top());
        EXPECT_GT(dialog.ClientHeight(), height);
        // The length row fits inside the dialog.
        for (TControl* control : dialog.Children())
            EXPECT_LE(control->Left() + control->Width(), dialog.ClientWidth()) << control->Name();
        EXPECT_EQ(dynamic_cast<TValEdit*>(controls.length)->Value(), 3);
        EXPECT_TRUE(Manager().PowerTypeValuesValid());
        // The length box has its spin buttons beside it, and a typed length is kept.
        auto* length = dynamic_cast<TUpDownEdit*>(controls.length);
        ASSERT_NE(length, nullptr);
        ASSERT_NE(length->UpDown(), nullptr);
        EXPECT_EQ(length->UpDown()->Parent(), &dialog);
        EXPECT_EQ(length->UpDown()->Left(), length->Left() + length->Width() + 1);
        EXPECT_EQ(length->UpDown()->Top(), length->Top());
        // A change of the text reaches the host at once: 7 is stored, and the upper spin button
        // makes it 8. 25 is refused, so the host keeps 8 while the box still shows 25, and the
        // validity check fails until 7 is entered.
        length->SetText("7");
        EXPECT_EQ(host.length, 7);
        length->UpDown()->OnClick(length->UpDown(), 0);
        EXPECT_EQ(host.length, 8);
        length->SetText("25");
        EXPECT_EQ(host.length, 8);
        EXPECT_FALSE(Manager().PowerTypeValuesValid());
        length->SetText("7");

        // Collecting off disables the exclusion; Vivir Uded off disables both.
        controls.collect->SetChecked(false);
        // The handler is called by hand with the control that changed. It stores the new state in
        // the host and disables the exclusion, but leaves the collect box itself usable.
        Manager().PowerTypeOptionClick(controls.collect);
        EXPECT_FALSE(host.collect);
        EXPECT_FALSE(controls.exclude->Enabled);
        EXPECT_TRUE(controls.collect->Enabled);
        controls.enable->SetChecked(false);
        Manager().PowerTypeCheckClick();
        EXPECT_EQ(shell.options[commands::CommandOption::VivirUded], 0);
        EXPECT_FALSE(controls.collect->Enabled);
        // The pointers lead to controls of the dialog, so they are dropped before the dialog goes
        // out of scope at the end of this block.
        Manager().powerType = {};
    }
    app.reset();
    commands::InstallMenuHost(&menuHost);
}

// The field item of a field's context menu names the field by its kind, or by its instruction's
// first word when the kind has no name of its own.
TEST_F(MenuTest, TheFieldItemNamesTheSelectedField) {
    // code is the field type the list is collected for; it has to match the kind of the
    // instruction for the one field to be found.
    struct Row {
        const char* instruction;
        int code;
        const char* caption;
    };
    // The second instruction passes through two levels of escaping: four backslashes in the source
    // are two in the RTF and one in the field's text. Its caption stops after QUOTE, so neither
    // the argument nor the switch may appear in it.
    for (const Row& row : {Row{"PAGE", 33, "&Field (Current Page Number)"},
                           Row{"QUOTE \"abc\" \\\\* Upper", 35, "&Field (QUOTE)"}}) {
        SCOPED_TRACE(row.instruction);
        auto doc = ReadDoc(std::string("{\\rtf1 a{\\field{\\*\\fldinst ") + row.instruction + "}{\\fldrslt 1}}b\\par}");
        Activate(*doc);
        Select(*doc, 0, 0, 0, doc->ParLength(0) - 1);
        // The context menu collects the fields of the type under the pointer.
        editing::InvalidateSelectionLists(*doc);
        // The caption depends on the list collected here, so a wrong number of fields ends the
        // test before the item is updated.
        ASSERT_EQ(editing::CollectSelectionObjects(*doc, row.code).fields.size(), 1u);
        TMenuItem item(nullptr);
        item.Tag = 150220;
        item.SetCaption("?");
        Manager().UpdateMenuItem(&item, nullptr);
        EXPECT_EQ(item.Caption(), row.caption);
    }
}

}  // namespace
}  // namespace commands_test
