// The font manager against the headless font set (Liberation, DejaVu, Symbol, Wingdings and the
// fixed-advance "Quillora Box"), and against fixed family lists where a case needs one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/StringLists.h"
#include "model/Fonts.h"
#include "model/FormatRecords.h"
#include "platform/Gdi.h"
#include "platform/testing/FontFiles.h"
#include "platform/testing/Testing.h"

namespace {

using namespace model;

// Keeps just the low byte of each code unit, which is enough for the ASCII names in trace
// messages.
std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// Plays the application's part for the font manager. Each callback is recorded so that a test can
// check what was asked or reported, and how often; the reply to the unavailable-font question is
// whatever the test last put in answer.
class RecordingHost : public IFontManagerHost {
public:
    bool ConfirmUnavailableFont(const std::string& question, HWND) override {
        asked.push_back(question);
        return answer;
    }
    void ReportBlankValue(const std::string& message, HWND) override { blankReports.push_back(message); }
    void FontsChanged() override { ++changes; }
    void AddEntropy(std::uintptr_t value) override { entropy.push_back(value); }

    bool answer = true;
    std::vector<std::string> asked;
    std::vector<std::string> blankReports;
    int changes = 0;
    std::vector<std::uintptr_t> entropy;
};

// A manager over the real headless enumeration, with its own measuring DC.
class FontManagerTest : public testing::Test {
protected:
    // Members are initialised in the order they are declared, not in the order written here.
    // MakeSetup reads dc_ and takes the address of host_, so both must stay declared before
    // manager_.
    FontManagerTest() : dc_(CreateCompatibleDC(nullptr)), manager_(MakeSetup()) {}
    ~FontManagerTest() override { DeleteDC(dc_); }

    // One DC serves as both screen and measuring DC, so tests can look at dc_ to see which font
    // the manager selected. The enumeration callbacks stay unset, which leaves the manager to list
    // the installed families by itself.
    FontManagerSetup MakeSetup() {
        FontManagerSetup setup;
        setup.screenDc = dc_;
        setup.measureDc = dc_;
        setup.host = &host_;
        return setup;
    }

    // Every slot but the font keeps its default, so two formats made here differ in nothing but
    // their font index.
    CharFormat FormatOf(std::int32_t font) {
        CharFormat f = DefaultCharFormat();
        f[CharSlot::Font] = font;
        return f;
    }

    // Asks with no particular charset, so repeated calls find the same entry again and the result
    // can be compared directly with other indexes.
    std::int32_t Box() { return manager_.FindOrAddDocFont(u"Quillora Box", kUnspecifiedCharset, false); }

    RecordingHost host_;
    HDC dc_;
    TFontManager manager_;
};

TEST_F(FontManagerTest, StartUpRegistersEveryFamilyAndTheFourBuiltInFonts) {
    // Without families the loop below would pass without checking anything.
    ASSERT_FALSE(manager_.Families().empty());
    for (std::size_t f = 0; f < manager_.Families().size(); ++f) {
        const std::u16string& family = manager_.Families()[f].name;
        SCOPED_TRACE(Narrow(family));
        std::int32_t entry = manager_.FindDocFontByName(family);
        // Stops the test here, because -1 is no entry that DocFont could be asked for.
        ASSERT_NE(entry, -1);
        EXPECT_TRUE(manager_.DocFont(entry).installed);
        EXPECT_EQ(manager_.DocFont(entry).familyIndex, static_cast<std::int32_t>(f));
    }
    // Arial is not in the set: it is a document font of its own, realised by substitution.
    EXPECT_FALSE(manager_.DocFont(manager_.ArialIndex()).installed);
    EXPECT_EQ(manager_.GetFontName(manager_.ArialIndex()), u"Arial");
    EXPECT_EQ(manager_.GetFontName(manager_.SymbolIndex()), u"Symbol");
    EXPECT_EQ(manager_.DocFont(manager_.SymbolIndex()).charset, SYMBOL_CHARSET);
    EXPECT_EQ(manager_.DocFont(manager_.WingdingsIndex()).charset, SYMBOL_CHARSET);
    EXPECT_EQ(manager_.FallbackFace(), u"Arial");
    // New text is set in Times New Roman, whatever its place in the table.
    EXPECT_EQ(DefaultCharFormat()[CharSlot::Font], manager_.TimesNewRomanIndex());
    EXPECT_EQ(BoldDefaultCharFormat()[CharSlot::Font], manager_.TimesNewRomanIndex());
}

TEST_F(FontManagerTest, RegistrationBindsShortenedNamesAndReconcilesCharsets) {
    // A weight that is not installed falls back to its family and is shown under its name.
    std::int32_t black = manager_.FindOrAddDocFont(u"Quillora Box Black", 0, true);
    EXPECT_EQ(black, Box());
    EXPECT_EQ(manager_.GetFontName(black), u"Quillora Box");
    // Asking with a Greek charset makes an entry of its own. It keeps the requested name, but its
    // shown name and its key are those of the Box family it was bound to.
    std::int32_t greekBlack = manager_.FindOrAddDocFont(u"Quillora Box Black", GREEK_CHARSET, true);
    EXPECT_TRUE(manager_.DocFont(greekBlack).installed);
    EXPECT_EQ(manager_.DocFont(greekBlack).name, u"Quillora Box Black");
    EXPECT_EQ(manager_.GetFontName(greekBlack), u"Quillora Box");
    EXPECT_EQ(manager_.GetFontKey(greekBlack), manager_.GetFontKey(Box()));
    // The flag allows a name to be shortened until it matches a family. Here no shorter form is
    // installed, and in the next line shortening is not allowed, so both searches fail.
    EXPECT_EQ(manager_.FindFamily(u"Unknownface", true), -1);
    EXPECT_EQ(manager_.FindFamily(u"Quillora Box Black", false), -1);

    std::int32_t unknown = manager_.FindOrAddDocFont(u"Nowhere Sans", 0, true);
    EXPECT_FALSE(manager_.DocFont(unknown).installed);
    EXPECT_EQ(manager_.GetFontName(unknown), u"Nowhere Sans");
    // Names are matched without regard to case, also for fonts that are not installed, so the
    // second spelling adds no new entry.
    EXPECT_EQ(manager_.FindOrAddDocFont(u"nowhere sans", 0, true), unknown);

    // A symbol family stays symbol; a text family is never registered as symbol.
    std::int32_t symbol = manager_.FindOrAddDocFont(u"Symbol", DEFAULT_CHARSET, false);
    EXPECT_EQ(manager_.DocFont(symbol).charset, SYMBOL_CHARSET);
    EXPECT_EQ(manager_.DocFont(symbol).requestCharset, SYMBOL_CHARSET);
    std::int32_t sans = manager_.FindOrAddDocFont(u"Liberation Sans", SYMBOL_CHARSET, false);
    EXPECT_EQ(manager_.DocFont(sans).charset, ANSI_CHARSET);
    // With no charset given, the entry just made is found again, although it was requested as
    // symbol and registered as ANSI.
    EXPECT_EQ(manager_.FindOrAddDocFont(u"Liberation Sans", kUnspecifiedCharset, false), sans);
}

TEST_F(FontManagerTest, CharsetsOfOneFontShareAKeyAndCompareEqualInFormats) {
    std::int32_t western = manager_.FindOrAddDocFont(u"Liberation Serif", ANSI_CHARSET, false);
    std::int32_t cyrillic = manager_.FindOrAddDocFont(u"Liberation Serif", RUSSIAN_CHARSET, false);
    ASSERT_NE(western, cyrillic);
    EXPECT_EQ(manager_.GetFontKey(western), manager_.GetFontKey(cyrillic));
    EXPECT_NE(manager_.GetFontKey(western), manager_.GetFontKey(Box()));
    // A key together with a charset leads back to the entry registered for that pair. The Greek
    // request below has no such entry yet and gets one for the same face.
    EXPECT_EQ(manager_.GetDocFontForCharset(manager_.GetFontKey(western), RUSSIAN_CHARSET), cyrillic);
    std::int32_t greek = manager_.GetDocFontForCharset(manager_.GetFontKey(western), GREEK_CHARSET);
    EXPECT_EQ(manager_.DocFont(greek).charset, GREEK_CHARSET);
    EXPECT_EQ(manager_.GetFontName(greek), u"Liberation Serif");
    // A text font is not turned into a symbol one by a charset request.
    EXPECT_EQ(manager_.GetDocFontForCharset(manager_.GetFontKey(western), SYMBOL_CHARSET), western);
    EXPECT_EQ(manager_.GetDocFontForCharset(manager_.GetFontKey(manager_.SymbolIndex()), ANSI_CHARSET),
              manager_.SymbolIndex());
    // A key that belongs to no font gives -1 and does not fall back to some other font.
    EXPECT_EQ(manager_.GetDocFontForCharset(123456, 0), -1);

    // The two formats hold different font indexes, so this can be true only if the comparison
    // looks at what the indexes stand for. Code that compares the slots directly would see a
    // change of font where the face is the same.
    EXPECT_TRUE(CharAttrsEqual(FormatOf(western), FormatOf(cyrillic)));
    EXPECT_FALSE(CharAttrsEqual(FormatOf(western), FormatOf(Box())));
}

TEST_F(FontManagerTest, SharedFontsAreCachedByTheirKeyAttributes) {
    CharFormat format = FormatOf(Box());
    TSharedFont* first = manager_.SelectSharedFont(format, -256, false, true, dc_);
    EXPECT_EQ(manager_.SelectSharedFont(format, -256, false, true, dc_), first);
    // Colour does not affect the realised font, so a change of it must find the same cached
    // object. The count stays at 1 while useCount rises with each of the three selections.
    format[CharSlot::TextColor] = 0x0000FF;
    EXPECT_EQ(manager_.SelectSharedFont(format, -256, false, true, dc_), first);
    EXPECT_EQ(manager_.SharedFontCount(), 1u);
    EXPECT_EQ(first->useCount, 3);

    // Box face arithmetic at em 256: ascent 205, descent 51, every advance one em.
    EXPECT_EQ(first->lineExtent, 256);
    EXPECT_EQ(first->belowBaseline, 51);
    EXPECT_EQ(first->widths['A'], 256);
    EXPECT_EQ(first->keyFormat[CharSlot::Size], -256);
    char16_t face[LF_FACESIZE] = {};
    // Asks the DC and not the manager, which shows that the font was really selected and not
    // merely returned.
    GetTextFaceW(dc_, LF_FACESIZE, face);
    EXPECT_EQ(std::u16string(face), u"Quillora Box");
    EXPECT_FALSE(host_.entropy.empty());

    // Horizontal scale does change the glyphs, so it makes a second cached font. Half of the 256
    // advance gives 128.
    format[CharSlot::HorzScale] = 50;
    TSharedFont* narrow = manager_.SelectSharedFont(format, -256, false, true, dc_);
    EXPECT_NE(narrow, first);
    EXPECT_EQ(narrow->widths['A'], 128);
    // With the fourth argument false the cached font is still returned, but afterwards no DC is
    // recorded as holding the current one. This is also the fourth use of first against one use of
    // narrow, which decides the sort at the end.
    EXPECT_EQ(manager_.SelectSharedFont(FormatOf(Box()), -256, false, false, dc_), first);
    EXPECT_EQ(manager_.CurrentFontDc(), nullptr);
    EXPECT_EQ(manager_.SharedFontCount(), 2u);

    // New fonts go first; the periodic sort puts the most used first.
    EXPECT_EQ(manager_.SharedFonts().front().get(), narrow);
    manager_.SortSharedFonts();
    EXPECT_EQ(manager_.SharedFonts().front().get(), first);
}

// A face that is not installed is replaced by one of the kind its document gave it; a font of no
// given kind keeps the default sans-serif face.
TEST_F(FontManagerTest, MissingFacesFallToTheirFamilyKind) {
    const struct {
        const char16_t* name;
        BYTE pitchAndFamily;
        const char16_t* face;
    } rows[] = {
        {u"Consolas Nowhere", FF_MODERN | FIXED_PITCH, u"Liberation Mono"},
        {u"Garamond Nowhere", FF_ROMAN | VARIABLE_PITCH, u"Liberation Serif"},
        {u"Plain Nowhere", 0, u"Liberation Sans"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name)));
        const std::int32_t font = manager_.FindOrAddDocFont(row.name, 0, false);
        manager_.SetDocFontFamily(font, row.pitchAndFamily);
        manager_.SelectSharedFont(FormatOf(font), -256, false, true, dc_);
        char16_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc_, LF_FACESIZE, face);
        EXPECT_EQ(std::u16string(face), row.face);
    }
}

// A document's dingbats faces, under any of their names, draw their bytes as dingbats, not as
// the letters of the face that stands in for a missing font.
TEST_F(FontManagerTest, DingbatsFacesDrawTheirBytesAsDingbats) {
    // Provides the letter widths to compare with, as the symbol bytes would look if they were
    // drawn with a text face.
    const std::int32_t serif = manager_.FindOrAddDocFont(u"Liberation Serif", 0, false);
    for (const char16_t* name : {u"Monotype Sorts", u"Zapf Dingbats", u"ZapfDingbats"}) {
        SCOPED_TRACE(Narrow(name));
        const std::int32_t font = manager_.FindOrAddDocFont(name, SYMBOL_CHARSET, false);
        const TSharedFont* dingbats = manager_.SelectSharedFont(FormatOf(font), -256, false, true, dc_);
        ASSERT_NE(dingbats, nullptr);
        char16_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc_, LF_FACESIZE, face);
        EXPECT_EQ(std::u16string(face), u"Monotype Sorts");
        // Copied before the next selection changes the current font. 0x6C is also the code of the
        // letter l, so a text face standing in would give the width of that narrow letter, while
        // the limit of 150 below is well over half of the 256 em.
        const int bullet = dingbats->widths[0x6C];  // a round bullet, as wide as it is tall
        const TSharedFont* letters = manager_.SelectSharedFont(FormatOf(serif), -256, false, true, dc_);
        EXPECT_NE(bullet, letters->widths['l']);
        EXPECT_GT(bullet, 150);
    }
}

TEST_F(FontManagerTest, KerningTablesAnswerByPairAndIgnoreWideCodes) {
    CharFormat format = FormatOf(Box());
    // The font is selected into the DC first, because GDI reports kerning pairs for the font the
    // DC holds.
    manager_.SelectSharedFont(format, -256, false, true, dc_);
    TKerningPairs* table = manager_.SelectKerningPairs(format, -256, dc_);
    // Pairs are ordered: A before V is drawn together by 32, an eighth of the em, while V before A
    // has no entry and gives 0.
    EXPECT_EQ(GetKerningAmount(table, 'A', 'V'), -32);
    EXPECT_EQ(GetKerningAmount(table, 'A', 'W'), 0);
    EXPECT_EQ(GetKerningAmount(table, 'V', 'A'), 0);
    // The low byte of 0x141 is 0x41, the letter A. If codes were cut to a byte, this lookup would
    // wrongly return the -32 of A and V.
    EXPECT_EQ(GetKerningAmount(table, 0x141, 'V'), 0);
    EXPECT_EQ(GetKerningAmount(table, 'A', 0x2019), 0);
    EXPECT_EQ(GetKerningAmount(nullptr, 'A', 'V'), 0);
    EXPECT_EQ(manager_.SelectKerningPairs(format, -256, dc_), table);

    // A font without pairs gets an empty table of its own.
    CharFormat mono = FormatOf(manager_.FindOrAddDocFont(u"Liberation Mono", 0, false));
    manager_.SelectSharedFont(mono, -256, false, true, dc_);
    TKerningPairs* none = manager_.SelectKerningPairs(mono, -256, dc_);
    EXPECT_NE(none, table);
    EXPECT_TRUE(none->pairs.empty());
    // Going back to the first format finds its table again, so the empty one was added beside it
    // and did not replace it.
    EXPECT_EQ(manager_.SelectKerningPairs(format, -256, dc_), table);
}

TEST_F(FontManagerTest, SubstitutionsAreLearnedAndForgottenOnRefresh) {
    // "Arial" aliases only into a cycle (Helvetica, back to Arial): until a font is realised the
    // name itself is requested, afterwards the face the system gave.
    EXPECT_EQ(manager_.ResolveFontAlias(u"Arial", false), u"Arial");
    EXPECT_EQ(manager_.ResolveFontAlias(u"Arial", true), u"");
    // The third argument keeps the manager from recording the substitution. The size differs from
    // the next selection's, so that one has to realise a font anew and cannot be served by the one
    // cached here.
    manager_.SelectSharedFont(FormatOf(manager_.ArialIndex()), -200, true, true, dc_);
    EXPECT_EQ(manager_.ResolveFontAlias(u"Arial", false), u"Arial") << "no-learn";
    manager_.SelectSharedFont(FormatOf(manager_.ArialIndex()), -256, false, true, dc_);
    EXPECT_EQ(manager_.ResolveFontAlias(u"Arial", false), u"Liberation Sans");
    LOGFONTW log;
    // A learned substitution also reaches the font description, which now names the face the
    // system gave and not the one the document asked for.
    manager_.BuildLogFont(FormatOf(manager_.ArialIndex()), log);
    EXPECT_EQ(std::u16string(log.lfFaceName), u"Liberation Sans");

    // Kept just to compare handles after the refresh, which deletes the font behind it; it must
    // not be selected again.
    HGDIOBJ realised = GetCurrentObject(dc_, OBJ_FONT);
    // A refresh empties the font cache, drops the learned names and tells the host once. The
    // checks below go through each of these.
    manager_.Refresh();
    EXPECT_EQ(host_.changes, 1);
    // The measuring DC no longer holds the freed font and still measures.
    EXPECT_NE(GetCurrentObject(dc_, OBJ_FONT), realised);
    TEXTMETRICW tm;
    EXPECT_TRUE(GetTextMetricsW(dc_, &tm));
    EXPECT_EQ(manager_.SharedFontCount(), 0u);
    EXPECT_EQ(manager_.CurrentSharedFont(), nullptr);
    EXPECT_EQ(manager_.ResolveFontAlias(u"Arial", false), u"Arial");
}

TEST_F(FontManagerTest, BuildLogFontTakesStyleSlotsAndSurvivesBadIndexes) {
    CharFormat format = FormatOf(manager_.SymbolIndex());
    // A negative height means the em size without internal leading in GDI, and it passes into
    // lfHeight unchanged.
    format[CharSlot::Size] = -300;
    format[CharSlot::Bold] = 1;
    format[CharSlot::Italic] = 1;
    format[CharSlot::Underline] = 1;
    LOGFONTW log;
    manager_.BuildLogFont(format, log);
    EXPECT_EQ(log.lfHeight, -300);
    EXPECT_EQ(log.lfWeight, FW_BOLD);
    EXPECT_EQ(log.lfItalic, 1);
    EXPECT_EQ(log.lfUnderline, 1);
    EXPECT_EQ(log.lfCharSet, SYMBOL_CHARSET);
    EXPECT_EQ(std::u16string(log.lfFaceName), u"Symbol");

    // A damaged document's font index falls back to the default font instead of reading past
    // the table.
    for (std::int32_t bad : {-5, 1 << 20, kMixed}) {
        manager_.BuildLogFont(FormatOf(bad), log);
        EXPECT_EQ(std::u16string(log.lfFaceName), u"Times New Roman");
    }
}

TEST_F(FontManagerTest, CoverageComesFromTheCmap) {
    EXPECT_TRUE(manager_.FontHasChar(u"Quillora Box", u'A'));
    EXPECT_FALSE(manager_.FontHasChar(u"Quillora Box", u'\u4E00'));
    const std::vector<char16_t>& codes = manager_.FontCoverage(Box());
    ASSERT_FALSE(codes.empty());
    // The list runs in ascending order and starts at the space, so control characters are left
    // out. The no-break space and the soft hyphen are left out as well, even where a font maps
    // them.
    EXPECT_EQ(codes.front(), u' ');
    for (char16_t excluded : {u'\u0080', u'\u00A0', u'\u00AD', u'\u001F'})
        EXPECT_EQ(std::count(codes.begin(), codes.end(), excluded), 0) << int(excluded);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), u'~'), 1);
    // A mixed selection has no single font, so its coverage is empty.
    EXPECT_TRUE(manager_.FontCoverage(kMixed).empty());
}

TEST_F(FontManagerTest, ListFontsPutsInstalledFavouritesFirst) {
    // The first favourite is written in another case and must still match. Arial is not installed,
    // so it is skipped and the Box font moves up to second place.
    manager_.FavouriteFonts() = {u"liberation serif", u"Arial", u"Quillora Box"};
    TStringList list;
    manager_.ListFonts(list);
    // Equal counts show that favourites are moved to the front and not listed a second time
    // further down.
    ASSERT_EQ(list.Count(), static_cast<int>(manager_.Families().size()));
    EXPECT_EQ(list.GetWide(0), u"Liberation Serif");
    EXPECT_EQ(list.GetWide(1), u"Quillora Box");
    for (int i = 0; i < list.Count(); ++i) {
        // The object slot carries the family's index as an integer, not a pointer. It has to
        // follow its name through the reordering, or a pick from the list would select another
        // family.
        auto family = reinterpret_cast<std::intptr_t>(list.GetObject(i));
        EXPECT_EQ(manager_.Families()[family].name, list.GetWide(i));
    }
    manager_.SetFavouritesOnly(true);
    // Filling the same list again gives 2 entries and not more, so the old contents are cleared
    // first.
    manager_.ListFonts(list);
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(FontManagerTest, SetFontByNameAsksForUnknownFontsAndRefusesBlanks) {
    std::int32_t index = kMixed;
    // With a mixed selection an empty name means that nothing was chosen: the call succeeds and
    // leaves the index alone. With a definite font, as below, the same empty name is refused and
    // reported.
    EXPECT_TRUE(manager_.SetFontByName(index, u"", nullptr));
    EXPECT_EQ(index, kMixed);
    index = Box();
    EXPECT_FALSE(manager_.SetFontByName(index, u"", nullptr));
    EXPECT_EQ(host_.blankReports, (std::vector<std::string>{"This value cannot be blank."}));
    EXPECT_EQ(index, Box());

    host_.answer = false;
    // When the user declines, the index must keep the old font. Agreeing registers the name as a
    // document font although no such face is installed.
    EXPECT_FALSE(manager_.SetFontByName(index, u"Imaginary", nullptr));
    EXPECT_EQ(index, Box());
    host_.answer = true;
    EXPECT_TRUE(manager_.SetFontByName(index, u"Imaginary", nullptr));
    EXPECT_EQ(manager_.GetFontName(index), u"Imaginary");
    ASSERT_EQ(host_.asked.size(), 2u);
    EXPECT_EQ(host_.asked[0], "The \"Imaginary\" font is unavailable on this system. Use this font anyway?");
    // An installed font is found in any case and needs no question, so the number of questions
    // stays at 2.
    EXPECT_TRUE(manager_.SetFontByName(index, u"liberation mono", nullptr));
    EXPECT_EQ(manager_.GetFontName(index), u"Liberation Mono");
    EXPECT_EQ(host_.asked.size(), 2u);
}

// A fixed family list: only "Century Gothic" is installed.
TEST(FontAliases, ChainsEndAtAnInstalledFaceAndCyclesGiveNothing) {
    FontManagerSetup setup;
    // The two callbacks replace the system's lists, so the result does not depend on which fonts
    // the machine has. No DC is given, as nothing here is measured.
    setup.enumerateFamilies = [] { return std::vector<TFontFamily>{{u"Century Gothic", 0, 0x22, false}}; };
    setup.enumerateVectorFonts = [] { return std::vector<std::pair<std::u16string, std::int32_t>>{}; };
    TFontManager manager(setup);
    ASSERT_EQ(manager.Families().size(), 1u);

    // A chain of aliases is followed until it meets an installed face. If it ends or loops without
    // one, the result is empty when an installed face is required; otherwise the name itself comes
    // back.
    const struct {
        const char16_t* name;
        bool onlyInstalled;
        const char16_t* expected;
    } rows[] = {
        {u"AvantGarde", true, u"Century Gothic"},
        {u"avant garde", true, u"Century Gothic"},
        {u"Times", true, u""},
        {u"Times Roman", true, u""},
        {u"Times", false, u"Times"},
        {u"No Such Font", true, u""},
        {u"No Such Font", false, u"No Such Font"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.name));
        EXPECT_EQ(manager.ResolveFontAlias(row.name, row.onlyInstalled), row.expected);
    }
}

// Fixed family lists that change between start-up and a refresh.
TEST(FontFamilies, RefreshBindsEntriesAgainByNameAndByShortenedName) {
    int enumerations = 0;
    FontManagerSetup setup;
    // The first call serves the constructor and later ones serve Refresh, so the counter decides
    // which set is installed. It is captured by reference and must outlive the manager's use of
    // it.
    setup.enumerateFamilies = [&] {
        if (enumerations++ == 0)
            return std::vector<TFontFamily>{{u"Zeta", 0, 0, false}, {u"Arial", 0, 0, false}, {u"Symbol", 2, 0, false}};
        return std::vector<TFontFamily>{{u"Omega", 0, 0, false}, {u"Arial", 0, 0, false}};
    };
    setup.enumerateVectorFonts = [] {
        return std::vector<std::pair<std::u16string, std::int32_t>>{{u"Arial Black", 0}, {u"Zeta Bold", 238}};
    };
    TFontManager manager(setup);
    EXPECT_EQ(manager.Families()[0].name, u"Arial");  // sorted
    // No family has this exact name, so it is shortened to Arial, and no separate entry is made
    // for the same face and charset.
    EXPECT_EQ(manager.FindOrAddDocFont(u"Arial Black", 0, true), manager.ArialIndex());
    EXPECT_TRUE(manager.DocFont(manager.ArialIndex()).installed);
    // Found without being added: the vector font list was registered at start-up. Its charset of
    // 238 gives it an entry of its own, bound to Zeta by the shortened name.
    std::int32_t zetaBold = manager.FindDocFontByName(u"Zeta Bold");
    ASSERT_NE(zetaBold, -1);
    EXPECT_EQ(manager.GetFontName(zetaBold), u"Zeta");
    EXPECT_EQ(manager.DocFont(manager.SymbolIndex()).charset, SYMBOL_CHARSET);

    // Omega is not in the first list, so the entry stays unbound under its full name until the
    // refresh brings the family in.
    std::int32_t omegaBold = manager.FindOrAddDocFont(u"Omega Bold", 0, true);
    EXPECT_FALSE(manager.DocFont(omegaBold).installed);
    const std::int32_t arial = manager.ArialIndex();
    // Taken before the refresh so that the last check can show that the table did not grow.
    // Documents refer to fonts by index, so entries have to stay where they are.
    const std::int32_t count = static_cast<std::int32_t>(manager.DocFonts().size());
    manager.Refresh();

    EXPECT_TRUE(manager.DocFont(omegaBold).installed);
    EXPECT_EQ(manager.GetFontName(omegaBold), u"Omega");
    // Zeta is gone from the second list. The entry stays, loses its binding and shows its own
    // requested name again.
    EXPECT_FALSE(manager.DocFont(zetaBold).installed);
    EXPECT_EQ(manager.GetFontName(zetaBold), u"Zeta Bold");
    EXPECT_EQ(manager.DocFont(arial).familyIndex, manager.FindFamily(u"Arial", false));
    // Omega got the left-over entry, so no new one was made; indexes never move.
    EXPECT_EQ(static_cast<std::int32_t>(manager.DocFonts().size()), count);
}

TEST(UnicodeBlocks, LookUpByRangeWithGapsAndEnds) {
    const struct {
        // The codes sit at the edges of blocks, in the gaps between them and past the last one.
        // 0x1F is just below the first block, and 0xFFF0 directly follows the end of the
        // half-width forms.
        std::uint32_t code;
        const char* block;  // null: no block
    } rows[] = {
        {0x1F, nullptr},          {0x20, "Basic Latin"}, {0x7F, "Basic Latin"},   {0xFF, "Latin-1"},
        {0x0800, nullptr},        {0x0900, "Devanagari"}, {0x4E00, "CJK Unified Ideographs"},
        {0xE000, "Private Use Area"}, {0xFFEF, "Halfwidth and Fullwidth Forms"}, {0xFFF0, nullptr},
        {0x1F600, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        std::int32_t found = FindUnicodeBlock(row.code);
        if (!row.block) {
            EXPECT_EQ(found, kNoUnicodeBlock);
        } else {
            ASSERT_NE(found, kNoUnicodeBlock);
            EXPECT_STREQ(UnicodeBlockAt(found).name, row.block);
        }
    }
    // Each block must start after the one before it ends. Overlapping or unsorted ranges would
    // make the block found for a code depend on how the table is searched.
    for (int i = 1; i < kUnicodeBlockCount; ++i) EXPECT_GT(UnicodeBlockAt(i).first, UnicodeBlockAt(i - 1).last);
    // The private use area runs from 0xE000 to 0xF8FF with both ends included, so each end is
    // tested together with its outer neighbour.
    EXPECT_FALSE(IsPrivateUseChar(0xDFFF));
    EXPECT_TRUE(IsPrivateUseChar(0xE000));
    EXPECT_TRUE(IsPrivateUseChar(0xF8FF));
    EXPECT_FALSE(IsPrivateUseChar(0xF900));
}

}  // namespace

namespace font_files {

using Bytes = std::string;

// Font files store numbers with the high byte first. The buffer must already reach past at + 1, as
// nothing is appended, and bits above the low 16 are dropped.
void Put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

// Writes the high half first: 0x00010000 becomes the bytes 00 01 00 00.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}

// One entry of a font's name table. The encoding also decides how MakeFont stores the text: with 1
// each code unit takes two bytes, otherwise just its low byte is written.
struct Name {
    unsigned platform, encoding;
    std::u16string text;
};

// A font with a name and a head table, laid out to start at byte base of its file.
Bytes MakeFont(std::size_t base, const std::vector<Name>& names, unsigned macStyle) {
    // The name table has a 6-byte header and 12 bytes per record, followed by the strings. With
    // one name the strings start at 18, which is the offset written into the header.
    Bytes name(6 + 12 * names.size(), '\0');
    Put16(name, 2, unsigned(names.size()));
    Put16(name, 4, unsigned(name.size()));
    Bytes strings;
    for (std::size_t i = 0; i < names.size(); ++i) {
        Bytes text;
        for (char16_t c : names[i].text) {
            if (names[i].encoding == 1) text.push_back(char(c >> 8));
            text.push_back(char(c));
        }
        std::size_t at = 6 + 12 * i;
        Put16(name, at, names[i].platform);
        Put16(name, at + 2, names[i].encoding);
        // Name id 1 is the family name, the kind of name the font scan collects.
        Put16(name, at + 6, 1);
        Put16(name, at + 8, unsigned(text.size()));
        // The offset counts from the start of the string area, so it has to be taken before this
        // text is appended.
        Put16(name, at + 10, unsigned(strings.size()));
        strings += text;
    }
    name += strings;
    Bytes head(54, '\0');
    // In the style field bit 0 means bold and bit 1 italic, so 1, 2 and 3 give bold, italic and
    // both.
    Put16(head, 44, macStyle);

    // The font header takes 12 bytes and each of the two table records 16, 44 in all. With base 0
    // the head table starts at 44 and the name table at 44 + 54 = 98.
    Bytes font(12 + 2 * 16, '\0');
    Put32(font, 0, 0x00010000);
    Put16(font, 4, 2);
    const std::size_t headAt = base + font.size(), nameAt = headAt + head.size();
    font.replace(12, 4, "head");
    Put32(font, 20, std::uint32_t(headAt));
    Put32(font, 24, 54);
    font.replace(28, 4, "name");
    Put32(font, 36, std::uint32_t(nameAt));
    Put32(font, 40, std::uint32_t(name.size()));
    // The order must match headAt and nameAt, which were worked out for the head table coming
    // first.
    return font + head + name;
}

// Platform 3 with encoding 1 is the Windows Unicode form, so the text is stored in two bytes per
// unit.
std::vector<Name> Family(std::u16string text) {
    return {{3, 1, std::move(text)}};
}

}  // namespace font_files

TEST(FontFiles, FamiliesGetFourStylesFromSingleFilesAndCollections) {
    using namespace font_files;
    testing_support::TempFolder folder;
    folder.Write("tiny-bold.ttf", MakeFont(0, Family(u"Tiny"), 1));
    std::filesystem::create_directories(folder.Path() / "sub");
    // Placed in a subfolder to show that the scan goes down into folders. Tiny now has a bold and
    // an italic file but no regular one.
    folder.Write("sub/tiny-italic.otf", MakeFont(0, Family(u"Tiny"), 2));
    // A collection header of 12 bytes followed by two 4-byte offsets makes 20, so the first font
    // starts there and the second right after it. The base passed to each MakeFont call must equal
    // the offset written here.
    Bytes ttc(20, '\0');
    ttc.replace(0, 4, "ttcf");
    Put32(ttc, 8, 2);
    Bytes alpha = MakeFont(20, {{1, 0, u"Alpha"}, {3, 1, u"Alpha"}, {3, 1, u"Alpha Two"}}, 0);
    Put32(ttc, 12, 20);
    Put32(ttc, 16, std::uint32_t(20 + alpha.size()));
    folder.Write("pair.ttc", ttc + alpha + MakeFont(20 + alpha.size(), Family(u"Beta"), 3));
    // The length is given because a plain literal would end at the zero character. The scan is
    // expected to cut the name there and list it as Gamma.
    folder.Write("cut.ttf", MakeFont(0, Family(std::u16string(u"Gamma\0x", 7)), 0));
    folder.Write("junk.ttf", "junk!");
    Bytes truncated = MakeFont(0, Family(u"Lost"), 0);
    Put16(truncated, 4, 400);  // a table directory running past the end of the file
    folder.Write("truncated.ttf", truncated.substr(0, 200));

    TStringList names, files;
    CollectFontFilesIn({folder.Path().u16string()}, names, files);
    // Equal names stand next to each other in a sorted list, which the loop below needs to collect
    // each family once.
    EXPECT_TRUE(names.Sorted());
    std::vector<std::u16string> families;
    for (int i = 0; i < names.Count(); ++i)
        if (families.empty() || families.back() != names.GetWide(i)) families.push_back(names.GetWide(i));
    EXPECT_EQ(families, (std::vector<std::u16string>{u"Alpha", u"Alpha Two", u"Beta", u"Gamma", u"Tiny"}));
    // Five families with four styles each make 20 entries, whether or not a family has a file for
    // each style.
    ASSERT_EQ(names.Count(), 20);

    // Style → file name for one family.
    auto stylesOf = [&](const std::u16string& family) {
        std::vector<std::string> byStyle(4);
        for (int i = 0; i < names.Count(); ++i) {
            if (names.GetWide(i) != family) continue;
            int entry = int(reinterpret_cast<std::intptr_t>(names.GetObject(i)));
            auto style = reinterpret_cast<std::intptr_t>(files.GetObject(entry));
            EXPECT_TRUE(byStyle[style].empty()) << "one entry per style";
            byStyle[style] = std::filesystem::path(files.GetWide(entry)).filename().string();
        }
        return byStyle;
    };
    // The missing regular and bold italic styles both go to the bold file, while italic keeps its
    // own. Beta below has just a bold italic font, which then serves for all four styles.
    EXPECT_EQ(stylesOf(u"Tiny"), (std::vector<std::string>{"tiny-bold.ttf", "tiny-bold.ttf", "tiny-italic.otf", "tiny-bold.ttf"}));
    EXPECT_EQ(stylesOf(u"Beta"), (std::vector<std::string>(4, "pair.ttc")));
    EXPECT_EQ(stylesOf(u"Alpha"), (std::vector<std::string>(4, "pair.ttc")));
    EXPECT_EQ(stylesOf(u"Gamma"), (std::vector<std::string>(4, "cut.ttf")));
}

TEST(FontFiles, PortableFontsJoinForTheManagersLifetime) {
    testing_support::TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "fonts");
    folder.Write("fonts/pad.ttf", testing_support::RenamedBoxFontFile());
    folder.Write("readme.txt", "not a font");
    HDC dc = CreateCompatibleDC(nullptr);
    {
        FontManagerSetup setup;
        setup.screenDc = dc;
        setup.measureDc = dc;
        setup.portableFolder = folder.Path().u16string();
        TFontManager manager(setup);
        std::int32_t pad = manager.FindFamily(u"Quillora Pad", false);
        ASSERT_NE(pad, -1);
        EXPECT_TRUE(manager.DocFont(manager.FindDocFontByName(u"Quillora Pad")).installed);
    }
    TFontManager after(FontManagerSetup{.screenDc = dc, .measureDc = dc});
    EXPECT_EQ(after.FindFamily(u"Quillora Pad", false), -1);
    DeleteDC(dc);

    // The scan reads the real file's name and head tables. Its Macintosh name still says "Box":
    // each distinct family name gets the regular file for all four styles.
    TStringList names, files;
    CollectFontFilesIn({folder.Path().u16string()}, names, files);
    // The single file has two distinct family names, and each gets four styles, which makes 8
    // entries.
    ASSERT_EQ(names.Count(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(names.GetWide(i), i < 4 ? u"Quillora Box" : u"Quillora Pad");
        int entry = int(reinterpret_cast<std::intptr_t>(names.GetObject(i)));
        EXPECT_EQ(std::filesystem::path(files.GetWide(entry)).filename(), "pad.ttf");
    }
    std::vector<std::intptr_t> styles;
    for (int i = 0; i < files.Count(); ++i) styles.push_back(reinterpret_cast<std::intptr_t>(files.GetObject(i)));
    // The order of the file entries is not fixed by the test, so the styles are sorted before
    // comparing. Two names with one entry per style give each style twice.
    std::sort(styles.begin(), styles.end());
    EXPECT_EQ(styles, (std::vector<std::intptr_t>{0, 0, 1, 1, 2, 2, 3, 3}));
}

TEST(FontManagerDefaults, DefaultFontIsTheManagersTimesEntryOnlyWhileItLives) {
    // Taken before any manager exists in this test, as the value that must be back once both are
    // gone.
    const std::int32_t before = model::DefaultCharFormat()[model::CharSlot::Font];
    HDC dc = CreateCompatibleDC(nullptr);
    {
        model::TFontManager manager(model::FontManagerSetup{.screenDc = dc, .measureDc = dc});
        EXPECT_EQ(model::DefaultCharFormat()[model::CharSlot::Font], manager.TimesNewRomanIndex());
        // Built second and destroyed first, so the default font passes through two managers before
        // the check after the block.
        model::TFontManager nested(model::FontManagerSetup{.screenDc = dc, .measureDc = dc});
    }
    // Documents made afterwards must not point into the table that went away.
    EXPECT_EQ(model::DefaultCharFormat()[model::CharSlot::Font], before);
    DeleteDC(dc);
}
