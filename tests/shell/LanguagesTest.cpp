/*
 * Checks how a character typed under one keyboard layout is turned into the one the same key gives
 * under another, and how languages are named, remembered and drawn. A conversion goes from the
 * character to a key of the source layout, then from that key to a character of the target layout.
 * The fixture's keymaps answer both steps from two maps, which makes the expected results
 * independent of the system's keyboards; a second test repeats the conversion on the platform's
 * own layouts. The language tests share one manager, and those that change the history work on a
 * copy of it.
 */
#include "shell/Languages.h"

#include <gtest/gtest.h>

#include <map>

#include "framework/graphics/Canvas.h"
#include "platform/Keyboard.h"
#include "platform/testing/Pixels.h"
#include "platform/testing/Testing.h"
#include "framework/Utf8.h"
#include "shell/settings/IniFile.h"

namespace {

HKL MakeLayout(std::uintptr_t value) { return reinterpret_cast<HKL>(value); }

// The low word is the language id the tests look up: 0x0409 is 1033 and 0x0419 is 1049.
const HKL kUs = MakeLayout(0x04090409);
const HKL kRu = MakeLayout(0x04190419);

// Two small keymaps: the US letters, and the Russian letters on the same keys. On both, the
// key 0x08 (Backspace) is where the fixture puts "ё", to show control results.
class FakeKeymaps : public TKeymapSource {
public:
    FakeKeymaps() {
        for (char c = 'a'; c <= 'z'; ++c) {
            Put(kUs, static_cast<char16_t>(c), c - 'a' + 'A', false);
            Put(kUs, static_cast<char16_t>(c - 'a' + 'A'), c - 'a' + 'A', true);
        }
        // A letter's position gives its key: "й" is at 16, so it goes on 'A' + 16, which is the Q
        // key.
        const std::u16string ru = u"фисвуапршолдьтщзйкыегмцчня";  // keys A to Z
        for (std::size_t i = 0; i < ru.size(); ++i)
            Put(kRu, ru[i], static_cast<int>('A' + i), false);
        Put(kRu, u'ё', 0x08, false);
        Put(kUs, u'\b', 0x08, false);
    }
    std::vector<HKL> InstalledLayouts() override { return {kUs, kRu}; }
    // The Russian layout is the thread's, so index 1 is the current one and what a lookup of a
    // missing language falls back to.
    HKL ThreadLayout() override { return kRu; }
    int KeyForChar(char16_t c, HKL layout) override {
        auto it = keys_.find({layout, c});
        return it == keys_.end() ? -1 : it->second;
    }
    char16_t CharForKey(int vk, bool shift, HKL layout) override {
        auto it = chars_.find({layout, vk | (shift ? 0x100 : 0)});
        return it == chars_.end() ? 0 : it->second;
    }

private:
    // Writes both directions at once so they agree. Shift is bit 0x100, above the one-byte key
    // codes: 'Q' is stored as 0x151 and 'q' as 0x51.
    void Put(HKL layout, char16_t c, int vk, bool shift) {
        keys_[{layout, c}] = vk | (shift ? 0x100 : 0);
        chars_[{layout, vk | (shift ? 0x100 : 0)}] = c;
    }
    std::map<std::pair<HKL, char16_t>, int> keys_;
    std::map<std::pair<HKL, int>, char16_t> chars_;
};

TEST(KeyboardLayouts, ConvertsCharactersTypedOnTheWrongLayout) {
    FakeKeymaps keymaps;
    TLayoutManager layouts(keymaps);
    layouts.Reload();
    ASSERT_EQ(layouts.Count(), 2);
    EXPECT_EQ(layouts.CurrentIndex(), 1);
    EXPECT_EQ(layouts.IndexOfLanguage(1033), 0);
    EXPECT_EQ(layouts.IndexOfLanguage(1031), 1);  // none: the current one
    EXPECT_EQ(layouts.Layout(1).CodePage(), 1251u);

    struct Row {
        char16_t in;
        int from, to;
        char16_t out;
    };
    // "й" is found on key 0x51 of layout 1, which gives "q" on layout 0. 'Q' is found as 0x151,
    // where the Russian map has nothing, so the character comes back unchanged.
    const Row rows[] = {
        {u'й', 1, 0, u'q'}, {u'я', 1, 0, u'z'}, {u'Q', 0, 1, u'Q'},  // the fixture's ru has no Shift level
        {u'q', 0, 1, u'й'}, {u'1', 1, 0, u'1'},                     // no key on the source
        {u'ж', 1, 0, u'ж'}, {u'ё', 1, 0, u' '},                     // a control result is a blank
        {u'中', 1, 0, u'中'},
    };
    for (const Row& row : rows)
        EXPECT_EQ(layouts.ConvertChar(row.in, row.from, row.to), row.out) << static_cast<int>(row.in);
}

TEST(KeyboardLayouts, SystemLayoutsConvertRussianToUs) {
    // The headless world starts with the US layout; the Russian one is loaded beside it.
    ASSERT_NE(LoadKeyboardLayoutW(u"00000419", 0), nullptr) << "xkb-data missing";
    TLayoutManager layouts(PlatformKeymaps());
    layouts.Reload();
    const int us = layouts.IndexOfLanguage(1033);
    const int ru = layouts.IndexOfLanguage(1049);
    // A language that is not loaded gets the current index, so two equal indexes would mean that
    // one of the layouts is missing.
    ASSERT_NE(us, ru);
    EXPECT_EQ(layouts.ConvertChar(u'й', ru, us), u'q');
    EXPECT_EQ(layouts.ConvertChar(u'Й', ru, us), u'Q');
    EXPECT_EQ(layouts.ConvertChar(u'q', us, ru), u'й');
    EXPECT_EQ(layouts.ConvertChar(u'ü', ru, us), u'ü');
}

class LanguageNames : public ::testing::Test {
protected:
    static TLangManager& Manager() {
        static TLangManager manager;
        return manager;
    }
};

TEST_F(LanguageNames, NamesAndPlaceholders) {
    TLangManager& m = Manager();
    EXPECT_EQ(m.GetLanguageName(1024), u"<none>");
    EXPECT_EQ(m.GetLanguageName(0x80000000u), u"<none>");
    EXPECT_EQ(m.GetLanguageName(9999), u"<Unknown language (ID: 9999)>");
    EXPECT_FALSE(m.GetLanguageName(1033).empty());
    EXPECT_NE(m.GetLanguageName(1033), m.GetLanguageName(1049));
    // 1036 is 0x040C and its low ten bits are 12, yet only the bare 12 has a picture: the id is
    // looked up as given.
    EXPECT_EQ(m.LanguageFlagsIndex(12), 0);
    EXPECT_EQ(m.LanguageFlagsIndex(1036), -1);
}

TEST_F(LanguageNames, HistoryKeepsEightMostRecent) {
    // A copy, so the ids added here stay out of the manager the other tests share.
    TLangManager m = Manager();
    m.LoadHistory(*std::make_unique<TSettingsStorage>(), [] { return std::vector<int>{1049, 1031}; });
    EXPECT_EQ(m.History().front(), 1049);
    // Nine ids go into eight places: 2000 falls out again, after the two that were loaded.
    for (int id = 2000; id < 2009; ++id)
        m.AddToHistory(id);
    EXPECT_EQ(m.History(), (std::vector<int>{2008, 2007, 2006, 2005, 2004, 2003, 2002, 2001}));
    m.AddToHistory(2004);
    EXPECT_EQ(m.History().front(), 2004);
    EXPECT_EQ(m.History().size(), 8u);
    m.AddToHistory(2004);
    m.AddToHistory(1024);
    EXPECT_EQ(m.History().front(), 2004);
    EXPECT_EQ(m.History().size(), 8u);

    const std::vector<TLanguageItem> list = m.FillLanguageList(true, 9999);
    EXPECT_EQ(list[0].id, 2004);
    EXPECT_EQ(list[8].id, 1024);
    EXPECT_EQ(list.back().id, 9999);
    EXPECT_EQ(list.size(), 9 + m.Languages().size() + 1);
}

TEST_F(LanguageNames, HistoryRoundTripsThroughTheSettings) {
    testing_support::TempFolder folder;
    const std::u16string file = Utf8ToWide(folder.Write("s.ini", "[LangHistory]\r\nCount=2\r\nA=1031\r\nB=1036"));
    TLangManager m = Manager();
    TIniFile reader(file, true, false);
    // A saved history does not ask for the spellcheckers' languages.
    m.LoadHistory(reader, [] {
        ADD_FAILURE() << "spellcheckers asked";
        return std::vector<int>{};
    });
    EXPECT_EQ(m.History(), (std::vector<int>{1031, 1036}));
    m.AddToHistory(1049);
    {
        // The writer's life ends with this block, before the file is opened again for reading.
        TIniFile writer(file, false, true);
        m.SaveSettings(writer);
    }
    TIniFile again(file, true, false);
    m.LoadHistory(again);
    EXPECT_EQ(m.History(), (std::vector<int>{1049, 1031, 1036}));
}

class MarkOnly : public TLanguageItemGlyphs {
public:
    bool HasSpellchecker(int language) override { return language == 1033; }
    int DrawSpellcheckerMark(TCanvas&, int x, int) override {
        markX = x;
        return 10;
    }
    // Stays -1 when no mark was asked for.
    int markX = -1;
};

TEST_F(LanguageNames, DrawsItemWithMarkAndSeparator) {
    using namespace testing_support;
    using namespace testing_support::colours;
    struct Row {
        int id;
        bool separator;
        int textLeft;
    };
    // Text starts at 3 without a mark. With one, the mark is at 3, reports a width of 10, and 3
    // more pixels follow: 16.
    for (const Row& row : {Row{1049, false, 3}, Row{1033, true, 16}}) {
        SCOPED_TRACE(row.id);
        MemoryDc dc(200, 20);
        TCanvas canvas;
        canvas.SetHandle(dc.dc());
        // Colours are 0x00BBGGRR, so this background is red and the text below is blue.
        canvas.Brush()->SetColor(0x0000FF);
        canvas.Font()->SetColor(0xFF0000);
        MarkOnly glyphs;
        Manager().DrawLanguageItem(row.id, canvas, row.separator, RECT{0, 0, 200, 20}, &glyphs);
        canvas.SetHandle(nullptr);
        const Image image = dc.Snapshot();
        EXPECT_TRUE(ExpectFilled(image, RECT{0, 0, row.textLeft, 16}, R));
        // The areas right of the text's start are 197 and 184 columns by 16 rows; fewer red pixels
        // than that means text was drawn.
        EXPECT_LT(CountPixels(image, RECT{row.textLeft, 0, 200, 16}, R), row.textLeft == 3 ? 197 * 16 : 184 * 16);
        EXPECT_EQ(glyphs.markX, row.separator ? 3 : -1);
        EXPECT_EQ(CountPixels(image, RECT{0, 17, 199, 18}, B) == 199, row.separator);
        EXPECT_EQ(CountPixels(image, RECT{0, 19, 199, 20}, B) == 199, row.separator);
    }
}

}  // namespace
