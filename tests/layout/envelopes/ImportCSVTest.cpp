// Importing addresses from CSV files: decoding, splitting with and without quotes, the fields
// chosen at opening, composing the addresses, dragging fields to other lines, and the dialog.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../framework/ShownMainForm.h"
#include "framework/App.h"
#include "framework/controls/CheckLists.h"
#include "framework/CodePages.h"
#include "framework/forms/Forms.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "layout/envelopes/ImportCSV.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/Testing.h"

namespace {

using namespace layout;
using testing_support::DialogDriver;
using testing_support::FormDriver;

using Rows = std::vector<std::vector<std::u16string>>;

// Fields break at a comma, a semicolon and the separator passed in, here '|', even when mixed in
// one line: 1|2;3 gives three fields. The first line becomes the names and the rest the rows.
TEST(ImportCSV, SplittingAndDecoding) {
    const struct {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> names;
        Rows rows;
    } cases[] = {
        {"comma, semicolon and the list separator all break fields", u"a;b,c\r\n1|2;3\r\n", {u"a", u"b", u"c"},
         {{u"1", u"2", u"3"}}},
        {"empty lines are dropped", u"x,y\n\n\np,q\n", {u"x", u"y"}, {{u"p", u"q"}}},
        {"quoted fields keep separators and line breaks and lose their quotes",
         u"\"Name\",\"Street\"\r\n\"Doe, Jane\",\"1 \"\"Elm\"\" St;\r\nFlat 2\"\r\n",
         {u"Name", u"Street"},
         {{u"Doe, Jane", u"1 \"Elm\" St;\r\nFlat 2"}}},
        {"a quote inside an unquoted field is kept", u"a,b\r\nit's \"x\",y\r\n", {u"a", u"b"},
         {{u"it's \"x\"", u"y"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsvTable table;
        ASSERT_TRUE(ParseCsv(c.text, u'|', table));
        EXPECT_EQ(table.names, c.names);
        EXPECT_EQ(table.rows, c.rows);
    }
    CsvTable table;
    EXPECT_FALSE(ParseCsv(u"a,b,c\r\n\r\n", u'|', table)) << "one line";
    EXPECT_FALSE(ParseCsv(u"Name\r\nSmith\r\n", u'|', table)) << "no field break in the first line";

    EXPECT_EQ(DecodeCsvText("Nom,Pays/r\xC3\xA9gion"), u"Nom,Pays/r\u00E9gion") << "valid UTF-8 without a mark";
    // The byte order mark is dropped. The literal is split because the e would otherwise be read
    // as another hex digit of \x9F.
    EXPECT_EQ(DecodeCsvText("\xEF\xBB\xBFStra\xC3\x9F" "e"), u"Stra\u00DFe");
    // The expected text comes from the same conversion, so the check does not depend on which
    // default code page is set.
    EXPECT_EQ(DecodeCsvText("M\xFCller"), AnsiToWideCP("M\xFCller", DefaultCodePage)) << "not UTF-8: the ANSI code page";
}

TEST(ImportCSV, FieldsChosenAtOpening) {
    const std::vector<std::u16string> english = {u"Title", u"Name", u"Home Street", u"Home City", u"Home Postal Code",
                                                 u"Home State", u"Home Country/Region", u"E-mail"};
    EXPECT_EQ(InitialCsvChoice(english, u"", ""), (CsvChoice{{1, 2, 3, 4, 5, 6}, "011223"}));

    std::vector<std::u16string> french = {u"Nom", u"Rue (domicile)", u"Ville (domicile)", u"Code postal (domicile)",
                                          u"D\u00E9partement (domicile)", u"Pays/r\u00E9gion (domicile)"};
    EXPECT_EQ(InitialCsvChoice(french, u"", ""), (CsvChoice{{0, 1, 3, 2, 5}, "01223"}));
    // The header of a UTF-8 file read one byte a character.
    french[4] = u"D\u00C3\u00A9partement (domicile)";
    // The two UTF-8 bytes of é appear here as two characters, and the country must still be
    // recognised.
    french[5] = u"Pays/r\u00C3\u00A9gion (domicile)";
    EXPECT_EQ(InitialCsvChoice(french, u"", ""), (CsvChoice{{0, 1, 3, 2, 5}, "01223"}));

    // Remembered fields win when all occur; a layout that decreases becomes the default one.
    EXPECT_EQ(InitialCsvChoice(english, u"Home City\r\nName\r\nE-mail", "012"), (CsvChoice{{3, 1, 7}, "012"}));
    // The digits must not fall: 2 then 1 does, so the three fields get the default of two to a
    // line, "001".
    EXPECT_EQ(InitialCsvChoice(english, u"Home City\r\nName\r\nE-mail", "021"), (CsvChoice{{3, 1, 7}, "001"}));
    EXPECT_EQ(InitialCsvChoice(english, u"Home City\r\nName\r\nFax", "012").fields.size(), 6u)
        << "a remembered name missing from the file";
    EXPECT_EQ(InitialCsvChoice({u"a", u"b"}, u"", ""), CsvChoice{});

    EXPECT_EQ(CheckedCsvLayout(1), "0");
    EXPECT_EQ(CheckedCsvLayout(2), "01");
    EXPECT_EQ(CheckedCsvLayout(6), "011223");
    EXPECT_EQ(CheckedCsvLayout(14), "01122334455555") << "never past line 5";
    EXPECT_EQ(DefaultCsvLayout(5), "00112");
    // A layout needs one digit for each field, none above 5.
    EXPECT_FALSE(ValidCsvLayout("016", 3));
    EXPECT_FALSE(ValidCsvLayout("01", 3));
}

TEST(ImportCSV, ComposingAndChoosingRows) {
    const CsvChoice choice{{0, 1, 2, 3}, "0112"};
    EXPECT_EQ(ComposeCsvAddress(choice, {u"Ann", u"1 Elm", u"Leeds", u"UK"}), u"Ann\r\n1 Elm Leeds\r\nUK");
    EXPECT_EQ(ComposeCsvAddress(choice, {u"Ann", u"", u"", u"UK"}), u"Ann\r\n \r\nUK") << "empty lines become a space";
    EXPECT_EQ(ComposeCsvAddress(choice, {u"Ann", u"1 Elm", u"", u""}), u"Ann\r\n1 Elm") << "empty values add nothing";
    EXPECT_EQ(ComposeCsvAddress(CsvChoice{{0, 1}, "13"}, {u"Ann", u"UK"}), u" \r\nAnn\r\n \r\nUK")
        << "the first digit gives leading empty lines";

    CsvTable table{{u"Name", u"Street", u"City", u"Country"},
                   {{u"Ann", u"1 Elm", u"Leeds", u"UK"}, {u"Bob", u"", u"", u""}, {u"", u"2 Oak", u"York", u""}}};
    // More than three fields, and a row with a name only: such rows are skipped.
    EXPECT_EQ(CsvAddresses(table, choice),
              (TEnvAddressList{{u"Ann", u"Ann\r\n1 Elm Leeds\r\nUK"}, {u"2 Oak York", u" \r\n2 Oak York"}}));
    // Three fields: every row is kept.
    EXPECT_EQ(CsvAddresses(table, CsvChoice{{0, 1, 2}, "011"}).size(), 3u);
    // A row whose address starts with nothing to name it by is named by its number.
    EXPECT_EQ(CsvAddresses(CsvTable{{u"a", u"b"}, {{u"", u" "}, {u"", u"x"}}}, CsvChoice{{0, 1}, "12"}),
              (TEnvAddressList{{u"x", u" \r\n \r\nx"}}));
}

TEST(ImportCSV, DraggingAFieldRenumbersFromLineZero) {
    const struct {
        const char* name;
        std::size_t chosen;
        int line, place;
        CsvChoice expected;
    } cases[] = {
        {"the first field moved down: all lines rise", 0, 3, 0, {{1, 2, 3, 0}, "0012"}},
        {"to the front of a line", 3, 1, 0, {{0, 3, 1, 2}, "0111"}},
        {"after the fields of a line", 0, 1, 5, {{1, 2, 0, 3}, "0001"}},
        {"below all fields: appended", 1, 5, 0, {{0, 2, 3, 1}, "0125"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsvChoice choice{{0, 1, 2, 3}, "0112"};
        MoveCsvField(choice, c.chosen, c.line, c.place);
        EXPECT_EQ(choice, c.expected);
        EXPECT_TRUE(ValidCsvLayout(choice.layout, choice.fields.size()));
    }
}

class ImportCSVDialogTest : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ShowMainForm(700);
        SetAddressBookServices(&services);
    }
    void TearDown() override {
        SetAddressBookServices(nullptr);
        CloseMainForm();
    }
    testing_support::TempFolder temp;
    AddressBookServices services;
};

TEST_F(ImportCSVDialogTest, ChecksAndDropsShapeTheImportAndAreRemembered) {
    const std::string file = temp.Write("contacts.csv",
                                        "Name,Street,City,Phone\r\n\"Doe, Jane\",1 Elm St,Leeds,555\r\n"
                                        "Bob,2 Oak Rd,\"York\",556\r\n");
    DialogDriver driver;
    driver.OnModal("Import Addresses from CSV File", [&](FormDriver& f) {
        auto& dialog = *static_cast<TImportCSVForm*>(f.Form());
        // These headings do not give a choice of their own, so the dialog starts with nothing
        // ticked, and the three ticks below add one line each.
        EXPECT_EQ(dialog.Choice(), CsvChoice{});
        auto* fields = f.FindAs<TCheckListBox>("FieldsLst");
        for (int i : {0, 1, 2}) {
            fields->Toggle(i);
        }
        EXPECT_EQ(dialog.Choice(), (CsvChoice{{0, 1, 2}, "012"}));
        // The city dragged beside the street.
        const RECT street = dialog.FieldBox(1);
        // The drop point is 20 right of the street's box and 2 below its top, which is the same
        // line behind the street, so the city's digit goes from 2 to 1.
        dialog.DropAt(2, POINT{street.right + 20, street.top + 2});
        EXPECT_EQ(dialog.Choice(), (CsvChoice{{0, 1, 2}, "011"}));
        f.PressOk();
    });
    const auto imported = ImportAddressesFromCSV(Utf8ToWide(file));
    EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    ASSERT_TRUE(imported.has_value());
    EXPECT_EQ(*imported, (TEnvAddressList{{u"Doe, Jane", u"Doe, Jane\r\n1 Elm St Leeds"}, {u"Bob", u"Bob\r\n2 Oak Rd York"}}));
    // Fields are remembered by name, not by column, so they can be found again in a file with its
    // columns in another order.
    EXPECT_EQ(services.Options().CSVNames, u"Name\r\nStreet\r\nCity");
    EXPECT_EQ(services.Options().CSVTemplate, "011");

    // A file of one line is refused with its name.
    const std::string single = temp.Write("one.csv", "Name,Street\r\n");
    driver.AnswerMessageDialogs({mrOk});
    EXPECT_FALSE(ImportAddressesFromCSV(Utf8ToWide(single)).has_value());
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "Quillora cannot import addresses from \"" + single +
                                                   "\" because it is not a valid CSV file, or it contains no "
                                                   "information to import.");
}

}  // namespace
