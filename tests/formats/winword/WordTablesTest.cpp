// The document-wide tables of the Word binary reader: the style sheet, the list table with its
// overrides, the font table, the document settings and the document properties, each built in
// memory around a one-paragraph text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../files/RtfTestSupport.h"
#include "WordTestSupport.h"
#include "formats/winword/WordDates.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/Section.h"
#include "model/Styles.h"

using namespace formats;
using namespace word_testing;

namespace {

// Offsets of the FIB pairs these tests fill (Word 97).
constexpr int kStshf = 0xA2, kSttbfffn = 0x112, kDop = 0x192, kPlcfLst = 0x2E2, kPlfLfo = 0x2EA;

struct TablesRead {
    model::TDoc doc{true};
    files::OpenContext open{doc, "", 0};
    IStorage* storage = nullptr;
    std::unique_ptr<WordReadContext> context;
    bool ok = false;
    ~TablesRead() {
        context.reset();
        if (storage)
            storage->Release();
    }
};

class WordTables : public ::testing::Test {
protected:
    std::unique_ptr<TablesRead> ReadFile(const WordFile& file) {
        auto read = std::make_unique<TablesRead>();
        const std::string path = Write(temp, "tables" + std::to_string(++count) + ".doc", file);
        EXPECT_EQ(StgOpenStorage(Utf8ToWide(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0,
                                 &read->storage),
                  S_OK);
        read->open.wordStorage = read->storage;
        read->context = std::make_unique<WordReadContext>(read->open);
        read->ok = ReadWordDocument(*read->context);
        return read;
    }

    testing_support::TempFolder temp;
    rtf_testing::FixedFonts fonts;
    int count = 0;
};

}  // namespace

TEST_F(WordTables, StyleNamesSizesAndTheEmptySheet) {
    WordFile file = Word97("a\r");
    const std::string bold = Le16(0x0835) + "\x01";
    file.AddTable(kStshf, StyleSheet({Std(0, 1, 4095, u"Normal", "", ""),
                                      Std(1, 1, 0, u"\u00DCberschrift 1", "", bold),
                                      Std(4094, 1, 0, u"Name,Alias,Other", "", ""),
                                      Std(4094, 1, 4095, u",Name", "", Le16(0x4A43) + Le16(28)),
                                      Std(4094, 2, 4095, u"Emphasis Run", "", bold)}));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    const model::TStyleList& styles = *read->doc.styleList;
    ASSERT_EQ(styles.Count(), 4);
    EXPECT_EQ(styles[0].baseName, u"Normal");
    EXPECT_EQ(styles[0].format[model::CharSlot::Size], 20);  // no base, no size
    EXPECT_EQ(styles[1].baseName, u"Heading 1");  // built-in: the English name
    EXPECT_EQ(styles[1].builtInId, 1);
    EXPECT_EQ(styles[1].basedOn, 0);
    EXPECT_EQ(styles[1].format[model::CharSlot::Bold], 1);
    EXPECT_EQ(styles[2].baseName, u"Name");
    EXPECT_EQ(styles[2].builtInId, -1);
    EXPECT_EQ(styles[3].baseName, u",Name");
    EXPECT_EQ(styles[3].format[model::CharSlot::Size], 28);
    // Character styles live apart from the paragraph styles.
    ASSERT_EQ(read->open.characterStyles.Count(), 1);
    EXPECT_EQ(read->open.characterStyles[0].baseName, u"Emphasis Run");

    // No style sheet at all: the document gets Normal.
    auto empty = ReadFile(Word97("a\r"));
    ASSERT_TRUE(empty->ok);
    ASSERT_EQ(empty->doc.styleList->Count(), 1);
    EXPECT_EQ((*empty->doc.styleList)[0].builtInId, 0);

    // A style whose length reaches past the sheet ends the sheet without failing the read.
    WordFile cut = Word97("a\r");
    std::string sheet = StyleSheet({Std(0, 1, 4095, u"Normal", "", ""), Std(4094, 1, 0, u"Long", "", "")});
    sheet[sheet.size() - Std(4094, 1, 0, u"Long", "", "").size()] = '\x7F';
    cut.AddTable(kStshf, sheet);
    auto damaged = ReadFile(cut);
    ASSERT_TRUE(damaged->ok);
    EXPECT_EQ(damaged->doc.styleList->Count(), 1);
}

namespace {

// A level record with the given start, number text and flags.
std::string Lvl(std::uint32_t start, const std::u16string& text) {
    std::string lvl = Le32(start) + std::string(1, '\0') + std::string(1, '\0') + std::string(9, '\0') +
                      std::string(1, '\0') + Le32(0) + Le32(0) + std::string(4, '\0');
    lvl += Le16(static_cast<std::uint16_t>(text.size()));
    for (const char16_t c : text)
        lvl += Le16(c);
    return lvl;
}

std::string Lfo(std::uint32_t lsid, std::uint8_t levels) {
    return Le32(lsid) + Le32(0) + Le32(0) + std::string(1, static_cast<char>(levels)) + std::string(3, '\0');
}

}  // namespace

TEST_F(WordTables, ListOverridesShareOrCopyTheirList) {
    WordFile file = Word97("a\r");
    // One list of nine levels; level 0 has a symbol-font bullet, level 1 an overlong text.
    std::string lists = Le16(1) + Le32(77) + Le32(0) + std::string(18, '\0') + std::string(2, '\0');
    lists += Lvl(1, u"\uF0B7");
    lists += Lvl(1, std::u16string(300, u'x'));
    for (int level = 2; level < 9; ++level)
        lists += Lvl(1, std::u16string(1, static_cast<char16_t>(level)));
    std::string& table = file.streams["0Table"];
    file.Set32(kPlcfLst, static_cast<std::uint32_t>(table.size()));
    table += lists;
    // Overrides 0 and 1 name the list plainly; override 2 starts level 2 at 5.
    const std::string overrides = Le32(3) + Lfo(77, 0) + Lfo(77, 0) + Lfo(77, 1) + Le32(5) + "\x12" + std::string(3, '\0');
    file.AddTable(kPlfLfo, overrides);
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    const auto& documentLists = read->doc.lists;
    ASSERT_EQ(documentLists.size(), 2u);
    EXPECT_EQ(documentLists[0]->overrideNumbers, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(documentLists[0]->levels[0].numberText, u"\u00B7");
    EXPECT_EQ(documentLists[0]->levels[1].numberText, std::u16string(255, u'x'));
    EXPECT_EQ(documentLists[0]->levels[2].start, 1);
    EXPECT_EQ(documentLists[1]->overrideNumbers, std::vector<std::int32_t>{2});
    EXPECT_EQ(documentLists[1]->levels[2].start, 5);
    EXPECT_EQ(documentLists[1]->listId, 77);
    EXPECT_TRUE(read->open.listTableRead);

    // An override count far beyond the table keeps what the table holds.
    WordFile big = file;
    std::string& stream = big.streams["0Table"];
    const std::size_t at = stream.rfind(overrides);
    stream.replace(at, 4, Le32(0x7FFFFFFF));
    auto damaged = ReadFile(big);
    EXPECT_TRUE(damaged->ok);
}

TEST_F(WordTables, FontsSettingsAndProperties) {
    WordFile file = Word97("a\r");
    // A font known only by its alternative name, and a Macintosh character set.
    const auto ffn = [](const std::u16string& name, const std::u16string& alternative, std::uint8_t charset,
                        std::uint8_t ffid = 0) {
        std::string body = std::string(1, static_cast<char>(ffid)) + Le16(400) + std::string(1, static_cast<char>(charset)) +
                           std::string(1, static_cast<char>(alternative.empty() ? 0 : name.size() + 1)) +
                           std::string(34, '\0');
        const std::u16string nul(1, u'\0');
        for (const char16_t c : name + nul + alternative + (alternative.empty() ? std::u16string() : nul))
            body += Le16(c);
        return std::string(1, static_cast<char>(body.size())) + body;
    };
    // The third, missing here, is a TrueType monospace face of the modern kind (ffid 0x35).
    file.AddTable(kSttbfffn, Le32(3) + ffn(u"Fancy Unknown", u"Arial", 0) + ffn(u"Times New Roman", u"", 77) +
                                 ffn(u"Consolas Nowhere", u"", 0, 0x35));
    std::string dop(500, '\0');
    dop[0x52] = 0;
    dop[0x53] = static_cast<char>(2 << 4);  // wScaleSaved 0, zkSaved 2 (page width)
    dop.replace(0x14, 4, Le32(DateTimeToDttm(EncodeDate(2006, 1, 2) + EncodeTime(10, 30, 0, 0))));
    file.AddTable(kDop, dop);
    file.summaryCodePage = static_cast<std::int16_t>(65001);
    file.summary[2] = "\xC3\x9C" "ber";
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    const model::TFontManager& manager = fonts.Manager();
    EXPECT_EQ(manager.FindDocFontByName(u"Fancy Unknown"), -1);
    ASSERT_EQ(read->context->fontMap.size(), 3u);
    EXPECT_EQ(manager.GetFontName(read->context->fontMap[0]), u"Arial");
    EXPECT_EQ(read->context->fontCharsets, (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(manager.DocFont(read->context->fontMap[2]).pitchAndFamily, FF_MODERN | FIXED_PITCH);
    EXPECT_EQ(read->doc.Zoom(), 100);
    EXPECT_EQ(read->doc.pageLayoutMode, 1);
    EXPECT_EQ(read->doc.Section(0)->footnotes.startNumber, 1);  // nFtn 0
    EXPECT_EQ(read->doc.properties.title, u"\u00DCber");
    EXPECT_EQ(DateTimeToDttm(read->doc.properties.created), (106u << 20) + (1u << 16) + 2 * 2048 + 10 * 64 + 30);

    // A property set in code page 437 is not read.
    WordFile oem = Word97("a\r");
    oem.summaryCodePage = 437;
    oem.summary[2] = "Title";
    auto ignored = ReadFile(oem);
    ASSERT_TRUE(ignored->ok);
    EXPECT_EQ(ignored->doc.properties.title, u"");
}

TEST(WordDates, DttmRoundTripAndInvalidDates) {
    const TDateTime date = EncodeDate(2006, 1, 2) + EncodeTime(10, 30, 0, 0);
    EXPECT_EQ(DateTimeToDttm(date), (106u << 20) + (1u << 16) + 2 * 2048 + 10 * 64 + 30);
    EXPECT_DOUBLE_EQ(DttmToDateTime(DateTimeToDttm(date)), date);
    EXPECT_EQ(DttmToDateTime(0), 0);
    // Month 13 is no date: the reader takes the current one.
    EXPECT_GT(DttmToDateTime((106u << 20) + (13u << 16) + 2 * 2048), EncodeDate(2020, 1, 1));
}
