/*
 * Drives AutoCorrect through the editing actions that typing uses, and checks the text,
 * formatting, lists, tables and pictures it leaves. The first fixture types at the end of the
 * first paragraph and runs the correction after a separator or an apostrophe; the second types at
 * the cursor, so that Enter can start paragraphs and the rules that build lists, lines and tables
 * can act. Some tests instead run a single rule at a position, as the pass over a document does.
 * Action routines, option flags, the manager's settings and the Caps Lock service are shared
 * state, so the fixtures install them before a test and put them back or clear them afterwards.
 */
#include "proofing/autocorrect/AutoFormat.h"

#include <gtest/gtest.h>

#include "../../files/FileFlowTestSupport.h"
#include "../../files/PictureFixtures.h"
#include "../../files/RtfTestSupport.h"
#include "editing/EditingEntry.h"
#include "editing/FormattedText.h"
#include "model/TextExtraction.h"
#include "proofing/spelling/Spellcheck.h"
#include "shell/settings/OptionsHolder.h"
#include "editing/fields/FieldIndex.h"
#include "editing/Hyperlinks.h"
#include "model/DocObjects.h"
#include "editing/Formatting.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "editing/lists/ListFormatting.h"
#include "files/ListGalleryResource.h"
#include "files/PasteTransfer.h"
#include "editing/Paste.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "model/Tables.h"
#include "editing/tables/TableRows.h"
#include "framework/Utf8.h"
#include "model/DocGraphic.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "model/CompoundFragment.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "shell/settings/IniFile.h"
#include "shell/settings/Options.h"

namespace {

using namespace proofing;

// Turning off really clears the state as well as counting the call, so a second word typed after a
// correction meets Caps Lock off.
class FakeCapsLock : public CapsLockServices {
public:
    bool on = false;
    int turnedOff = 0;
    bool On() override { return on; }
    void TurnOff() override {
        on = false;
        ++turnedOff;
    }
};

class AutocorrectTypingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Setting a routine returns the one that was there. Both are taken before the AutoCorrect
        // actions are installed, so that TearDown can put back what stood before this fixture and
        // not the fixture's own routines.
        previousTyping = editing::SetActionRoutine(editing::EditAction::AutoCorrectPosition, nullptr);
        previousRule = editing::SetActionRoutine(editing::EditAction::AutoCorrectRanges, nullptr);
        editing::InstallTyping();
        editing::InstallHyperlinks();
        InstallAutocorrectActions();
        InstallAutocorrectManager();
        SetAutocorrectAcceptedWordTest(&Accepts);
        SetCapsLockServices(&caps);
        AutocorrectManager().Clear();
        AutocorrectManager().SetStorage(&settings);
        savedFlags = Options().AutocorrectFlags;
        // The expectations depend on which rules are on, so a test starts from the default flags
        // whatever the options held before.
        Options().AutocorrectFlags = kDefaultAutocorrectFlags;
    }
    void TearDown() override {
        SetSpellAutocorrectSource(nullptr);
        editing::SetAutoCorrectLangOptionsLookup(nullptr);
        model::SetSentenceExceptionTest(nullptr);
        GetOptionsHolder().Unregister(SettingsSlot::AutoCorrect);
        editing::SetActionRoutine(editing::EditAction::AutoCorrectPosition, previousTyping);
        editing::SetActionRoutine(editing::EditAction::AutoCorrectRanges, previousRule);
        SetCapsLockServices(nullptr);
        // Drops language options, exceptions and the like that a test changed in the shared
        // manager, before its storage, a member of this fixture, goes away.
        AutocorrectManager().Clear();
        AutocorrectManager().SetStorage(nullptr);
        Options().AutocorrectFlags = savedFlags;
    }
    // Plays the spellchecker's part: these two words are correct as spelled, so the rule against
    // two initial capitals must leave "IPs" and "GHz" alone.
    static bool Accepts(int, const std::u16string& word) { return word == u"IPs" || word == u"GHz"; }

    // Starts a new document on each call, so the rows of a table do not influence one another. The
    // language is set both as the default and on the text, since the rules for quotes, spaces and
    // ordinals go by it.
    void Load(const std::string& text, int language = 1033) {
        docHolder = std::make_unique<model::TDoc>(false);
        ASSERT_TRUE(flow_testing::LoadRtf(doc(), "{\\rtf1\\ansi\\deflang" + std::to_string(language) + "\\plain\\lang" +
                                                   std::to_string(language) + " " + text + "\\par}"));
    }
    // Types the text at the end of the first paragraph the way the document window does: each
    // character, then AutoCorrect after a separator or an apostrophe.
    void Type(const std::u16string& text) {
        for (char16_t c : text) {
            // The paragraph's length includes its mark, so the end of the text is one less. It is
            // worked out again for each character because a correction may have lengthened or
            // shortened the text.
            doc().cursor = Pos(0, doc().ParLength(0) - 1);
            // Paragraph -1 matches no position, so no typing format chosen for an earlier place
            // applies to this character.
            doc().typingFormatAt = {-1, 0, 0, 0};
            editing::TypeTextArguments args;
            args.text = WideToUtf8(std::u16string(1, c));
            doc().PerformOperation(editing::EditAction::TypeText, &args);
            if (IsWideWordSeparator(c) || c == u'\'') {
                doc().PerformOperation(editing::EditAction::AutoCorrectPosition, nullptr);
                // Read straight after the pass, before another operation can change the switch: it
                // tells whether the pass changed anything.
                if (doc().Switch(editing::TempFlag::OperationCommitted)) ++corrections;
            }
        }
    }
    std::u16string Text(int paragraph = 0) {
        std::u16string text = doc().Paragraph(paragraph)->WideText();
        // Takes off the paragraph mark, so that expectations hold only the visible text.
        if (!text.empty()) text.pop_back();
        return text;
    }
    static model::DocPosition Pos(int p, int o) {
        model::DocPosition position{};
        model::MakeDocPosition(p, o, position);
        return position;
    }
    // The attribute of the character at the offset (read after it).
    int VertAlignAt(int offset) {
        // The tests below read 0 as on the line, 1 as raised and 2 as lowered.
        model::CharFormat format{};
        doc().GetCharAttrsInParagraph(0, offset + 1, format);
        return format[model::CharSlot::VertAlign];
    }

    std::unique_ptr<model::TDoc> docHolder = std::make_unique<model::TDoc>(false);
    model::TDoc& doc() { return *docHolder; }
    TIniFile settings{u"", true, false};
    FakeCapsLock caps;
    int corrections = 0;
    std::int32_t savedFlags = 0;
    editing::ActionRoutine previousTyping = nullptr, previousRule = nullptr;
};

TEST_F(AutocorrectTypingTest, ReplacementsKeepTheCaseOfWhatWasTyped) {
    struct Row {
        const char16_t* typed;
        const char16_t* result;
    } rows[] = {{u"teh ", u"the "},       {u"TEH ", u"THE "},     {u"Teh ", u"The "},   {u"THe ", u"The "},
                {u"THE ", u"THE "},       {u"teh\t", u"the\t"},  {u"IPs ", u"IPs "},     {u"GHz ", u"GHz "},   {u"(c) ", u"\u00A9 "},
                {u"a ... b", u"a \u2026 b"}, {u"x teh.", u"x the."}, {u"xteh ", u"xteh "},
                // The word is tested as the spellchecker looks it up, without its ending.
                {u"THe's ", u"The\u2019s "}, {u"IP's ", u"IP\u2019s "}};
    for (const Row& row : rows) {
        Load("So");
        // The word is typed after "So ", which keeps it away from the start of a sentence. In an
        // empty document "teh " would also be given a capital, and the rows could not tell the two
        // rules apart.
        Type(std::u16string(u" ") + row.typed);
        EXPECT_EQ(WideToUtf8(Text()), "So " + WideToUtf8(row.result)) << WideToUtf8(row.typed);
    }
}

TEST_F(AutocorrectTypingTest, OneUndoTakesBackTheCorrectionAndKeepsTheSpace) {
    Load("So");
    // Two spaces are typed and the pass runs after both, but only the second finds a word to
    // replace, so one correction is counted. The correction is an operation of its own, which is
    // why a single undo leaves the typed space in place.
    Type(u" teh ");
    ASSERT_EQ(Text(), u"So the ");
    EXPECT_EQ(corrections, 1);
    doc().Undo(true);
    EXPECT_EQ(Text(), u"So teh ");
}

TEST_F(AutocorrectTypingTest, SentenceStartsTakeACapital) {
    struct Row {
        const char16_t* typed;
        const char16_t* result;
    } rows[] = {{u"hello there. it works ", u"Hello there. It works "},
                {u"see e.g. this ", u"See e.g. this "},
                {u"it is approx. ten ", u"It is approx. ten "},
                {u"www.x.com is ", u"www.x.com is "}};
    // "there." ends a sentence, so "it" becomes "It". The full stops of "e.g." and "approx." do
    // not, and the words after them stay small. An address keeps its small letter even at the very
    // start.
    for (const Row& row : rows) {
        Load("");
        Type(row.typed);
        EXPECT_EQ(WideToUtf8(Text()), WideToUtf8(row.result)) << WideToUtf8(row.typed);
    }
}

TEST_F(AutocorrectTypingTest, QuotesOpenAndClose) {
    struct Row {
        const char16_t* typed;
        const char16_t* result;
    } rows[] = {{u"say \"hi\" ", u"Say \u201Chi\u201D "},
                {u"it's ", u"It\u2019s "},
                {u"in '99 ", u"In \u201999 "},
                {u"rock 'em ", u"Rock \u2019em "},
                {u"a 'word' ", u"A \u2018word\u2019 "}};
    // A mark before a word normally opens, as in "'word'", but before "99" and "em" it stands for
    // something left out and takes the closing form. The capitals in the results come from the
    // sentence start rule, as the document is empty.
    for (const Row& row : rows) {
        Load("");
        Type(row.typed);
        EXPECT_EQ(WideToUtf8(Text()), WideToUtf8(row.result)) << WideToUtf8(row.typed);
    }
}

TEST_F(AutocorrectTypingTest, FrenchQuotesSpacesAndThousands) {
    Load("", 1036);
    // No separator follows "oui", so the change must come from the pass that runs on the quote
    // itself. The space inside the French quote appears as character 0x0B (\v).
    Type(u"Il dit \"oui");
    EXPECT_EQ(WideToUtf8(Text()), WideToUtf8(u"Il dit \u00AB\voui"));
    Load("", 1036);
    // 12 is the primary language of 1036 (0x40C without its sublanguage bits). The flag belongs to
    // the manager and not to the document, so it stays on through the loads that follow in this
    // test.
    AutocorrectManager().GetLangOptions(12).Flags |= 2;  // thousands separation on
    Type(u"Le 12345 ");
    EXPECT_EQ(WideToUtf8(Text()), WideToUtf8(u"Le 12\v345 "));
    Load("", 1036);
    Type(u"La Mme ");
    EXPECT_EQ(WideToUtf8(Text()), "La Mme ");
    // In "La Mme " the M is at offset 3 and "me" at 4 and 5. The characters stay the same and only
    // their format changes; the report names offset 4 as the start of the raised part.
    EXPECT_EQ(VertAlignAt(4), 1);  // "me" raised, "M" not
    EXPECT_EQ(VertAlignAt(3), 0);
    EXPECT_EQ(AutocorrectReport().SuperscriptStart, 4);
    Load("", 1036);
    Type(u"Le coeur ");
    EXPECT_EQ(WideToUtf8(Text()), WideToUtf8(u"Le c\u0153ur "));
}

TEST_F(AutocorrectTypingTest, OrdinalsFractionsAndCaps) {
    Load("");
    // "21st" has its digits at 4 and 5 and its ending at 6. The ending of "111st" is at 16 and
    // stays on the line, because "st" does not go with 111.
    Type(u"The 21st and 111st ");
    EXPECT_EQ(VertAlignAt(6), 1);
    EXPECT_EQ(VertAlignAt(5), 0);
    EXPECT_EQ(VertAlignAt(16), 0);

    Load("");
    // The 1 at offset 4 is raised and the 2 at offset 6 lowered. "1/20" starts at 11 and is left
    // as typed, so a fraction must not be recognised by its first three characters alone.
    Type(u"Add 1/2 or 1/20 ");
    EXPECT_EQ(VertAlignAt(4), 1);
    EXPECT_EQ(VertAlignAt(6), 2);
    EXPECT_EQ(VertAlignAt(11), 0);

    Load("");
    caps.on = true;
    // A small first letter followed by capitals is what typing with Shift gives while Caps Lock is
    // on. The rule turns the case around and switches Caps Lock off, once.
    Type(u"tHIS ");
    EXPECT_EQ(Text(), u"This ");
    EXPECT_EQ(caps.turnedOff, 1);
    Load("");
    Type(u"tHIS ");  // Caps Lock is off now: the word stays
    EXPECT_EQ(Text(), u"tHIS ");
}

// Letters in a symbol font stand for symbols: the rules that change a word's letters leave a
// word in such a font alone, also when the text before it is in an ordinary font.
TEST_F(AutocorrectTypingTest, WordsInASymbolFontStay) {
    struct Row {
        const char* font;
        const char16_t* typed;
        bool capsLock;
        const char16_t* expected;
    } rows[] = {
        {"\\f0", u"THe", false, u"x The "},
        {"\\f1", u"THe", false, u"x THe "},
        {"\\f0", u"tHIS", true, u"x This "},
        {"\\f1", u"tHIS", true, u"x tHIS "},
    };
    rtf_testing::FixedFonts fonts;
    for (const Row& row : rows) {
        // The document is loaded here directly because the fixture's Load writes no font table.
        // Font f1 has character set 2, the symbol set.
        docHolder = std::make_unique<model::TDoc>(false);
        ASSERT_TRUE(flow_testing::LoadRtf(doc(), std::string("{\\rtf1\\ansi\\deflang1033{\\fonttbl{\\f0 Times New Roman;}"
                                                             "{\\f1\\fcharset2 Symbol;}}\\plain\\lang1033 x {") +
                                                     row.font + " " + WideToUtf8(row.typed) + "}\\par}"));
        // Set anew for each row, since a correction made in an earlier row has turned it off.
        caps.on = row.capsLock;
        // Only the space is typed; the word was loaded with its font, so the pass judges
        // characters that already carry the format under test.
        Type(u" ");
        EXPECT_EQ(Text(), row.expected) << row.font << " " << WideToUtf8(row.typed);
    }
}

TEST_F(AutocorrectTypingTest, AddressesBecomeHyperlinksAfterAWordEnd) {
    Load("");
    Type(u"See www.x.com now");
    // The address takes up offsets 4 to 12, so offset 6 lies inside it. The space typed after it
    // is what triggers the rule.
    EXPECT_NE(editing::FindField(doc(), Pos(0, 6), nullptr, editing::kAnyObjectKind, model::FieldCode::Hyperlink), nullptr);
    Load("");
    Type(u"See www.x.com.");  // a full stop is no word end
    EXPECT_EQ(editing::FindField(doc(), Pos(0, 6), nullptr, editing::kAnyObjectKind, model::FieldCode::Hyperlink), nullptr);
}

// An address typed into the text of an existing link makes no link inside the link: the link's
// text takes the link's look instead. An exception is left alone by the ordinal rule.
TEST_F(AutocorrectTypingTest, AnAddressInsideALinkTakesTheLinksLookAndExceptionsStayPlain) {
    // The link's text is loaded without an underline, which the check before typing confirms; an
    // underline seen afterwards can only come from the correction.
    Load("See {\\field{\\*\\fldinst HYPERLINK \"http://www.x.com/\"}{\\fldrslt www.x.com}}");
    auto links = [&] {
        std::vector<model::TField*> found;
        model::DocRange all{};
        doc().GetWholeDocumentRange(all);
        // Searches the whole document, so a second link nested in the first would be counted as
        // well.
        editing::GetFieldsInRanges(doc(), {all}, found, model::FieldCode::Hyperlink, -1);
        return found.size();
    };
    auto underlineAt = [&](int offset) {
        model::CharFormat format{};
        doc().GetCharAttrsInParagraph(0, offset + 1, format);
        return format[model::CharSlot::Underline];
    };
    ASSERT_EQ(links(), 1u);
    ASSERT_EQ(underlineAt(6), 0);
    // Typed at the end of the paragraph, just after the link's text, the space ends the address
    // and runs the pass on it.
    Type(u" ");
    EXPECT_EQ(links(), 1u);
    EXPECT_EQ(underlineAt(6), 1);

    // The exceptions are kept sorted without regard to case, so a new one goes in through this
    // function and is not simply appended.
    InsertSortedIgnoringCase(AutocorrectManager().GetLangOptions(1033).OtherEx, u"21st");
    Load("");
    Type(u"The 21st ");
    EXPECT_EQ(VertAlignAt(6), 0);
}

TEST_F(AutocorrectTypingTest, OneRuleOfTheDocumentPass) {
    Load("this is teh end.");
    // "teh" covers offsets 8 to 10 and the space is at 11, so 12 is the place just after the
    // separator, where typing would run the pass. Only the named rule is run: the small "this" at
    // the start stays.
    EXPECT_TRUE(PerformAutoCorrectRule(doc(), Pos(0, 12), AutocorrectRule::ReplaceText));
    EXPECT_EQ(Text(), u"this is the end.");
    EXPECT_EQ(AutocorrectReport().ReplaceKey, u"teh");
    // The text now reads "the", so the same rule at the same place has nothing to do and reports
    // false.
    EXPECT_FALSE(PerformAutoCorrectRule(doc(), Pos(0, 12), AutocorrectRule::ReplaceText));
    // A rule rejected for the pass is not run.
    RuleDecisions()[AutocorrectRule::TwoInitialCaps] = 2;
    Load("THis one");
    EXPECT_FALSE(PerformAutoCorrectRule(doc(), Pos(0, 5), AutocorrectRule::TwoInitialCaps));
    // The decisions are kept outside the document, so the rejection has to be taken back: for the
    // next check, and because it would otherwise last into later tests.
    RuleDecisions()[AutocorrectRule::TwoInitialCaps] = 0;
    EXPECT_TRUE(PerformAutoCorrectRule(doc(), Pos(0, 5), AutocorrectRule::TwoInitialCaps));
    EXPECT_EQ(Text(), u"This one");
}

}  // namespace

// Typing whole lines at the cursor: Enter ("\r") and the other separators run AutoCorrect as the
// document window and the Enter command do.
class AutocorrectStructureTest : public AutocorrectTypingTest {
protected:
    // The base fixture comes first because it installs typing and the correction actions; the list
    // rules also need list formatting and the gallery that supplies the bullets and numbers. The
    // document is then empty with the cursor at its start.
    void SetUp() override {
        AutocorrectTypingTest::SetUp();
        editing::InstallListFormatting();
        files::InstallListGalleryForEditing();
        Load("");
        doc().cursor = Pos(0, 0);
    }
    void TearDown() override {
        editing::SetListGalleryLookup(nullptr);
        AutocorrectTypingTest::TearDown();
    }
    // Unlike Type, this leaves the cursor where the operations put it, so text after Enter goes
    // into the new paragraph. A rule that moved the cursor wrongly would therefore show in the
    // text that follows.
    void TypeLines(const std::u16string& text) {
        for (char16_t c : text) {
            doc().typingFormatAt = {-1, 0, 0, 0};
            editing::TypeTextArguments args;
            // Characters above 0xFF are passed as two bytes, low byte first, with the flag that
            // says so: U+2013 becomes 0x13 0x20. The others go as one byte.
            if (c > 0xFF) {
                args.text = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
                args.flags = 0x1000;  // UTF-16
            } else {
                args.text = std::string(1, static_cast<char>(c));
            }
            doc().PerformOperation(editing::EditAction::TypeText, &args);
            // Enter runs the pass after the paragraph has been split, so a rule has to look at the
            // paragraph before the cursor.
            if (c == u'\r' || IsWideWordSeparator(c) || c == u'\t') {
                doc().PerformOperation(editing::EditAction::AutoCorrectPosition, nullptr);
                if (doc().Switch(editing::TempFlag::OperationCommitted)) ++corrections;
            }
        }
    }
    // The paragraph's format holds a handle and not a pointer; 0 means that it is in no list and
    // gives null.
    model::TAutoList* ListAt(int paragraph) {
        const auto handle = static_cast<std::uint32_t>(
            model::GetParFormatAttr(doc().Paragraph(paragraph)->format, model::ParAttr::List));
        return handle ? model::ListFromHandle(handle) : nullptr;
    }
};

TEST_F(AutocorrectStructureTest, ATypedNumberStartsAListThatLaterNumbersContinue) {
    // Enter makes the list: the label "1." and its tab leave the text, the first paragraph keeps
    // "One", and the new empty paragraph belongs to the same list.
    TypeLines(u"1.\tOne\r");
    ASSERT_EQ(doc().ParagraphCount(), 2);
    model::TAutoList* list = ListAt(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Text(0), u"One");
    EXPECT_EQ(list->Level(0).numberStyle, model::ListNumberStyle::Decimal);
    // The zero character marks the place of the level's own number, so this pattern shows as "1.".
    // The length is given because the string would otherwise end at that character.
    EXPECT_EQ(list->Level(0).numberText, std::u16string(u"\0.", 2));
    EXPECT_EQ(ListAt(1), list);
    EXPECT_EQ(doc().cursor.paragraph, 1);
    EXPECT_EQ(doc().cursor.offset, 0);

    // A plain paragraph between, then "2." continues the same list.
    doc().PerformOperation(editing::EditAction::RemoveListFormatting, nullptr);
    // Paragraph 1 has just been taken out of the list and becomes "Plain". "2." is the number that
    // follows the list's single item, so paragraph 2 joins the existing list instead of starting
    // another.
    TypeLines(u"Plain\r2. Two\r");
    EXPECT_EQ(ListAt(1), nullptr);
    EXPECT_EQ(ListAt(2), list);
    EXPECT_EQ(Text(2), u"Two");

    // A label that is not the next number and not a first one starts nothing.
    doc().PerformOperation(editing::EditAction::RemoveListFormatting, nullptr);
    // The list has two items by now, so only 3 would continue it, and 7 is no first number either.
    TypeLines(u"7. Seven\r");
    EXPECT_EQ(ListAt(3), nullptr);
    EXPECT_EQ(Text(3), u"7. Seven");
}

TEST_F(AutocorrectStructureTest, TypedBulletsAndLettersBecomeLists) {
    struct Row {
        const char16_t* typed;
        bool listed;
        const char16_t* numberText;  // null: the gallery's bullet is kept
    } rows[] = {
        {u"* item\r", true, nullptr},         {u"\u2013 item\r", true, u"\u2013"},
        {u"\u2014 item\r", true, u"\u2014"},  {u"a) first\r", true, u"\1)"},
        {u"(i) first\r", true, u"(\1)"},      {u"*item\r", false, nullptr},
        {u"x- item\r", false, nullptr},       {u"3) third\r", false, nullptr},
    };
    // Each row has an empty document, so no earlier list can be continued. That is why "3) third"
    // stays plain text while "a)" and "(i)", both first labels, start a list.
    for (const Row& row : rows) {
        Load("");
        doc().cursor = Pos(0, 0);
        TypeLines(row.typed);
        model::TAutoList* list = ListAt(0);
        EXPECT_EQ(list != nullptr, row.listed) << WideToUtf8(row.typed);
        if (!list) continue;
        // The paragraph that Enter started has to share the list, not get one that merely looks
        // alike.
        EXPECT_EQ(ListAt(1), list);
        if (row.numberText) {
            std::u16string expected = row.numberText;
            // In the table \1 stands for the number's place, since a zero character would end the
            // string there. It is put back before comparing, so "(\1)" becomes the three
            // characters "(", zero and ")".
            std::replace(expected.begin(), expected.end(), u'\1', u'\0');
            EXPECT_EQ(list->Level(0).numberText, expected) << WideToUtf8(row.typed);
        }
    }
}

TEST_F(AutocorrectStructureTest, OneUndoTakesTheListBackToTheTypedLabel) {
    TypeLines(u"1.\tone\r");
    ASSERT_NE(ListAt(0), nullptr);
    // The list is one operation and Enter another. A single undo therefore removes the list from
    // both paragraphs and brings back the label with its tab, while the second paragraph remains.
    doc().Undo(true);
    EXPECT_EQ(ListAt(0), nullptr);
    EXPECT_EQ(ListAt(1), nullptr);
    EXPECT_EQ(Text(0), u"1.\tone");
    EXPECT_EQ(doc().ParagraphCount(), 2);
}

TEST_F(AutocorrectStructureTest, TypedDashesBecomeAHorizontalLine) {
    // The paste transfer is needed only by this test, so it is installed here and taken out at the
    // end and not in the fixture.
    files::InstallPasteTransfer();
    struct Row {
        const char16_t* typed;
        bool line;
        bool replacements;
    } rows[] = {{u"---\r", true, true}, {u"---more\r", true, false}, {u"\u2013-\r", true, false}, {u"\u2014\u2013\u2014\r", true, false},
                {u"--\r", false, false}, {u"a---\r", false, false}, {u"-\u2013x\r", false, false}};
    for (const Row& row : rows) {
        Load("");
        doc().cursor = Pos(0, 0);
        // The first row has the replacement rule on as well, to show that the line also comes
        // about with it; the others switch it off, so the dashes reach the line rule as typed.
        Options().AutocorrectFlags = row.replacements ? kDefaultAutocorrectFlags
                                                      : kDefaultAutocorrectFlags & ~AutocorrectFlag::ReplaceText;
        const std::u16string typed = row.typed;
        TypeLines(typed);
        // The line is a picture in the text, so the paragraph's first character tells whether the
        // rule acted.
        const std::uint8_t first = doc().Paragraph(0)->PlainText().Data()[0];
        EXPECT_EQ(first == model::CharCode::Picture, row.line) << WideToUtf8(typed);
        if (!row.line) continue;
        // The picture and the paragraph mark: nothing of the typed text may be left beside the
        // line.
        EXPECT_EQ(doc().ParLength(0), 2) << WideToUtf8(typed);
        EXPECT_EQ(doc().ParagraphCount(), 2);
        EXPECT_EQ(doc().cursor.paragraph, 1);
        doc().Undo(true);
        // Undo brings typed characters back in place of the picture. Only a least length is asked
        // for, as the shortest row that makes a line has two characters before Enter.
        EXPECT_GE(Text(0).size(), 2u) << WideToUtf8(typed);
        EXPECT_NE(doc().Paragraph(0)->PlainText().Data()[0], model::CharCode::Picture);
        EXPECT_EQ(doc().ParagraphCount(), 2);
    }
    editing::SetPasteTransfer(nullptr);
}

// A small inline picture typed before the text becomes the list's bullet: a copy of it, so that
// the picture leaves the text.
TEST_F(AutocorrectStructureTest, ASmallPictureBeforeTheTextBecomesAPictureBullet) {
    // The goal size in twips decides how large the picture appears, whatever its 4 by 3 pixels;
    // the height is three quarters of the width to keep that shape. 240 twips are 12 points and
    // 1440 are one inch.
    const auto picture = [](int twips) {
        return "{\\pict\\pngblip\\picw4\\pich3\\picwgoal" + std::to_string(twips) + "\\pichgoal" +
               std::to_string(twips * 3 / 4) + " " + picture_fixtures::Hex(picture_fixtures::PngBytes(4, 3)) + "}";
    };
    struct Row {
        std::string rtf;
        bool listed;
        const char16_t* left;  // the text after Enter
    } rows[] = {
        {picture(240) + "\\tab Item", true, u"Item"},
        {picture(240) + "Item", true, u"Item"},
        {picture(240) + " 2 items", true, u"2 items"},
        {picture(1440) + " Item", true, u"Item"},
        {picture(1600) + " Item", false, nullptr},   // too large for a bullet
        {picture(240) + "  Item", false, nullptr},   // two spaces
        {picture(240) + " -Item", false, nullptr},
    };
    for (const Row& row : rows) {
        Load(row.rtf);
        // Before the paragraph mark, so that Enter ends the paragraph and leaves the whole of its
        // text in paragraph 0. 1440 twips still make a bullet and 1600 do not, so the limit lies
        // between them.
        doc().cursor = Pos(0, doc().ParLength(0) - 1);
        TypeLines(u"\r");
        model::TAutoList* list = ListAt(0);
        ASSERT_EQ(list != nullptr, row.listed) << row.rtf.substr(0, 60);
        if (!list) continue;
        EXPECT_EQ(Text(0), row.left);
        EXPECT_EQ(ListAt(1), list);
        // The bullet is found through the list level's handle, while offset 0 of the text has no
        // shape any more: the picture now belongs to the list.
        auto* bullet = model::LookupModelObjectAs<model::TShape>(list->Level(0).pictureBullet, model::ModelObjectKind::Shape);
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(bullet->Picture().Kind(), model::GraphicKind::Png);
        EXPECT_EQ(doc().GetShapeAt(Pos(0, 0)), 0u);
        // One undo gives back the picture and the text as typed.
        doc().Undo(true);
        EXPECT_EQ(ListAt(0), nullptr);
        EXPECT_NE(doc().GetShapeAt(Pos(0, 0)), 0u);
    }
}

// In the document pass undo and redo select what a rule changed, which the review box blinks.
TEST_F(AutocorrectStructureTest, TheDocumentPassSelectsTheChangedTextOnUndoAndRedo) {
    struct Row {
        const char* text;
        int position, rule;
        int start, endBefore, endAfter;
    } rows[] = {
        {"THis one", 5, AutocorrectRule::TwoInitialCaps, 1, 2, 2},
        {"this is teh end.", 12, AutocorrectRule::ReplaceText, 9, 11, 11},  // "teh" → "the": "eh" → "he"
        {"the 1st one", 8, AutocorrectRule::Ordinals, 5, 7, 7},             // formatted only
        {"1. One", 6, AutocorrectRule::Numbering, 0, 6, 3},                 // the whole paragraph
    };
    // The offsets can be checked by hand: in "this is teh end." the word starts at 8, and its
    // first letter is the same before and after, so the change covers 9 to 11. For "1. One" the
    // text shrinks from 6 characters to the 3 of "One", so the two ends differ.
    for (const Row& row : rows) {
        Load(row.text);
        ASSERT_TRUE(PerformAutoCorrectRule(doc(), Pos(0, row.position), row.rule)) << row.text;
        const editing::TOperation* operation = editing::LastOperation(doc());
        ASSERT_NE(operation, nullptr);
        ASSERT_EQ(operation->selectionBefore->Count(), 1);
        ASSERT_EQ(operation->selectionAfter->Count(), 1);
        // The operation keeps two selections because a rule can change the length of the text: the
        // range before it is the one undo has to select, the one after it fits the changed text.
        const model::DocRange before = operation->selectionBefore->GetRange(0);
        const model::DocRange after = operation->selectionAfter->GetRange(0);
        EXPECT_EQ(before.start.offset, row.start) << row.text;
        EXPECT_EQ(before.end.offset, row.endBefore) << row.text;
        EXPECT_EQ(after.start.offset, row.start) << row.text;
        EXPECT_EQ(after.end.offset, row.endAfter) << row.text;
        doc().Undo(true);
        ASSERT_EQ(doc().selection->Count(), 1) << row.text;
        EXPECT_EQ(doc().selection->GetRange(0).start.offset, row.start) << row.text;
        EXPECT_EQ(doc().selection->GetRange(0).end.offset, row.endBefore) << row.text;
    }
    // Typing records nothing of the kind: redo gives the selection the document had.
    Load("this is teh");
    Type(u" ");
    const editing::TOperation* typed = editing::LastOperation(doc());
    ASSERT_NE(typed, nullptr);
    // A correction made while typing must not set its own selection, or redoing it would select
    // the changed word instead of leaving the cursor as it was.
    EXPECT_FALSE(typed->selectionAfterChosen);
}

TEST_F(AutocorrectStructureTest, TypedCellBordersBecomeAOneRowTable) {
    // A plus sign stands for a cell border and the tabs between two of them for the width of the
    // cell, so three signs give two cells. Paragraphs 0 and 1 are the cells, 2 ends the row and 3
    // follows the table.
    TypeLines(u"+\t\t+\t+\r");
    ASSERT_TRUE(doc().IsInTable(0));
    EXPECT_EQ(doc().cursor.paragraph, 0);
    EXPECT_EQ(doc().cursor.offset, 0);
    ASSERT_TRUE(doc().IsRowEndParagraph(2));
    const model::TTableRow* row = doc().GetRowProps(2);
    ASSERT_NE(row, nullptr);
    const model::TableRowRecord& record = row->record;
    ASSERT_EQ(record.cellCount, 2);
    // Two default stops for the first cell, one more for the second.
    EXPECT_EQ(record.cells[0].right, 1440);
    // Right edges are measured from the start of the row and not from the cell before: with stops
    // of 720 twips the first cell ends at 2 × 720 = 1440 and the second at 1440 + 720 = 2160.
    EXPECT_EQ(record.cells[1].right, 2160);
    EXPECT_EQ(record.margins[model::CellSide::Left], 108);
    EXPECT_EQ(record.margins[model::CellSide::Right], 108);
    for (const model::Border& border : record.cells[1].borders) {
        EXPECT_EQ(border.width, 10);
        EXPECT_EQ(border.style, model::kBorderSingle);
    }
    // One paragraph after the table, the one Enter started.
    EXPECT_EQ(doc().ParagraphCount(), 4);
    EXPECT_FALSE(doc().IsInTable(3));

    // The table goes in one undo, and the line returns with its plus signs and tabs. The paragraph
    // made by Enter stays, which leaves two.
    doc().Undo(true);
    EXPECT_FALSE(doc().IsInTable(0));
    EXPECT_EQ(Text(0), u"+\t\t+\t+");
    EXPECT_EQ(doc().ParagraphCount(), 2);

    // Near misses, each with one thing wrong: text after the last sign, no closing sign, no tabs
    // between the signs, and a tab before the first sign.
    for (const char16_t* typed : {u"+\t+x\r", u"+\t\t\r", u"+++\r", u"\t+\t+\r"}) {
        Load("");
        doc().cursor = Pos(0, 0);
        TypeLines(typed);
        EXPECT_FALSE(doc().IsInTable(0)) << WideToUtf8(typed);
    }
}
