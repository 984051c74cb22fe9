// The EPUB writer and Save as eBook: the texts and tables the book is made of, small documents
// read from RTF and written as books (unpacked with unzip, every XML file checked by xmllint,
// and the whole book by epubcheck where it is installed), the command with scripted dialogs, and
// the outside MOBI converter as a recording stand-in program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../files/PictureFixtures.h"
#include "../../framework/ShownMainForm.h"
#include "../../files/RtfTestSupport.h"
#include "editing/Bookmarks.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "formats/epub/EbookForm.h"
#include "formats/epub/EpubWriter.h"
#include "formats/epub/SaveAsEbook.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/graphics/Graphics.h"
#include "platform/Controls.h"
#include "platform/SysColors.h"
#include "framework/controls/CheckLists.h"
#include "framework/graphics/Jpeg.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Streams.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/ObjectHandles.h"
#include "model/ParagraphTags.h"
#include "model/Shapes.h"
#include "platform/testing/OutsideTools.h"
#include "platform/testing/Testing.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "shell/folders/ProgramFolders.h"

namespace {

using formats::EbookSettings;
using formats::TSaveDocAsEbook_Options;

// hidden: a document without a window, which keeps no undo steps.
using rtf_testing::ReadRtfText;

// Wraps body text in a whole RTF document. Font 0 is Times New Roman, font 1 is Arial and colour 1
// is red. The language argument replaces the complete \deflang word, so a caller passes
// "\\deflang1044", not a bare number. The space after \plain ends that control word, so the body
// may begin with plain text.
std::string Rtf(const std::string& body, const std::string& language = "\\deflang1033") {
    return "{\\rtf1\\ansi" + language + "{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}" +
           "{\\colortbl;\\red255\\green0\\blue0;}\\pard\\plain " + body + "}";
}

// The level counts from 0 as \outlinelevel does, so level 0 comes out as h1 and level 5 as h6. The
// closing \pard\plain takes the outline level, the bold and the size off again; without it the
// text after the heading would be part of the navigation too.
std::string Heading(const std::string& text, int level = 0) {
    return "\\pard\\plain\\outlinelevel" + std::to_string(level) + "\\b\\fs32 " + text + "\\par\\pard\\plain ";
}

// The seed is also the pixel width, so two calls with the same seed give the same bytes and a
// different seed gives a different picture. The goal size is in twips, 1440 to the inch: 4500
// shows the picture 3.125 inches wide, 300 makes it 15 points.
std::string PictureRtf(int goalTwips, int seed = 4) {
    return "{\\pict\\pngblip\\picw" + std::to_string(seed) + "\\pich3\\picwgoal" + std::to_string(goalTwips) +
           "\\pichgoal" + std::to_string(goalTwips) + " " +
           picture_fixtures::Hex(picture_fixtures::PngBytes(seed, 3)) + "}";
}

// Returns what the command prints on standard output. The exit status is dropped, and a command
// that cannot be started gives an empty string, so callers that care about failure use std::system
// and compare its result with 0.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        // Appending by count keeps zero bytes in the output; treating the buffer as a C string
        // would cut the text at the first one.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Reads in binary mode so that archive and picture bytes can be compared exactly. A file that is
// missing gives an empty string, without an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// An unpacked book. The entries vector keeps the order of the archive, which the map loses by
// sorting its names; the order matters because the mimetype entry has to come first.
struct Book {
    std::vector<std::string> entries;  // in archive order
    std::map<std::string, std::string> files;
    std::string raw;
    // A missing name gives an empty string, so a test can ask for a file that should not exist and
    // check it with empty(). An entry that is present but has no content looks the same. The map's
    // own operator[] would not do here, as it inserts missing names and cannot be called on a
    // const book.
    const std::string& operator[](const std::string& name) const {
        // The function returns a reference, so the empty result has to outlive the call; a local
        // string would leave the reference dangling.
        static const std::string none;
        const auto found = files.find(name);
        return found == files.end() ? none : found->second;
    }
};

// Shared ground of the export tests. Write exports a document into the temporary folder and hands
// the result to Unpack, which checks the XML of each book on the way; ExpectEpubcheckClean then
// looks at the book written last.
class EpubBooks : public ::testing::Test {
protected:
    // The counter goes up before the name is made, so a test that writes several books gets book1,
    // book2 and so on, each with its own unpack folder. The document is passed by reference
    // because the export may change it, for instance by splitting paragraphs.
    Book Write(model::TDoc& doc, TSaveDocAsEbook_Options meta = Meta(), EbookSettings settings = {}) {
        const std::string path = folder_.File("book" + std::to_string(++count_) + ".epub");
        formats::ExportEbook(doc, Utf8ToWide(path), meta, settings);
        lastPath_ = path;
        return Unpack(path);
    }
    // Title, author, identifier and date are filled in, so a test that wants the writer's own
    // substitutes has to clear the field first, as ThePackageAroundTheText does with author and
    // identifier.
    static TSaveDocAsEbook_Options Meta() {
        TSaveDocAsEbook_Options meta;
        meta.title = u"A Small Book";
        meta.author = u"Jean de La Fontaine";
        meta.identifier = u"urn:isbn:9780000000002";
        meta.date = u"2012-07-31";
        return meta;
    }
    // The unpack folder is named after count_, which Write has just raised. A test that calls this
    // directly without Write unpacks into "x0", and a second direct call would use the same folder
    // again. The path stands in single quotes in the shell commands, so it must not hold a single
    // quote itself.
    Book Unpack(const std::string& path) {
        Book book;
        book.raw = ReadAll(path);
        // "unzip -Z1" prints the bare entry names, one to a line, in the order in which the
        // archive lists them.
        std::istringstream names(Shell("unzip -Z1 '" + path + "'"));
        for (std::string line; std::getline(names, line);)
            if (!line.empty())
                book.entries.push_back(line);
        const std::string out = folder_.File("x" + std::to_string(count_));
        std::filesystem::create_directories(out);
        // The -o switch overwrites without asking; a question from unzip would leave the test
        // waiting for an answer.
        EXPECT_EQ(std::system(("unzip -qq -o '" + path + "' -d '" + out + "'").c_str()), 0);
        for (const std::string& entry : book.entries) {
            book.files[entry] = ReadAll(out + "/" + entry);
            const bool xml = entry.ends_with(".html") || entry.ends_with(".opf") || entry.ends_with(".ncx") ||
                             entry.ends_with(".xml");
            if (xml) {
                // Without a schema xmllint tests well-formedness, and --nonet keeps it from
                // fetching a DTD over the network. The check has to be an EXPECT: this method
                // returns a Book, and an ASSERT can only be used in a function that returns void.
                EXPECT_EQ(std::system(("xmllint --noout --nonet '" + out + "/" + entry + "' 2>&1").c_str()), 0)
                    << entry << "\n" << book.files[entry];
            }
        }
        return book;
    }
    // epubcheck reports no errors, where it is installed.
    void ExpectEpubcheckClean() {
        // Where the tool is absent the check passes silently, so the string comparisons in each
        // test have to stand on their own.
        if (!testing_support::HasEpubcheck())
            return;
        // This looks at lastPath_, so after several exports in one test it speaks for the last
        // book; a test that wants every book checked calls it after each Write.
        const std::string report = testing_support::EpubcheckReport(lastPath_);
        EXPECT_NE(report.find("No errors or warnings detected"), std::string::npos) << lastPath_ << "\n" << report;
    }

    rtf_testing::FixedFonts fonts_;
    testing_support::TempFolder folder_;
    // Set by Write. A test that calls ExportEbook itself has to set it before
    // ExpectEpubcheckClean, or the check would look at an earlier book or at no path.
    std::string lastPath_;
    int count_ = 0;
};

TEST(EpubTexts, AuthorsFileUnderTheirSurname) {
    // The last word normally moves to the front, but "La" belongs to the surname while "de" stays
    // behind with the given name, and "Jr." stays at the end. A single word or an empty name is
    // left alone. A name typed with its surname first is turned round as well, since its last word
    // is then the given name.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Jean de La Fontaine", u"La Fontaine, Jean de"},
        {u"Martin Luther King Jr.", u"King, Martin Luther Jr."},
        {u"Anonymous", u"Anonymous"},
        {u"Mary Shelley", u"Shelley, Mary"},
        {u"Shelley, Mary", u"Mary, Shelley"},
        {u"", u""},
    };
    for (const auto& [author, fileAs] : cases)
        EXPECT_EQ(formats::AuthorFileAs(author), fileAs) << WideToUtf8(author);
}

TEST(EpubTexts, EmsAndLanguages) {
    // The second argument is a font size in half-points. 22 half-points are 11 points or 220
    // twips, so 110 twips are half an em; 100 twips over 24 half-points are 100/240, rounded to
    // .417. The leading zero is dropped, also after a minus sign, and zero is written without a
    // unit.
    EXPECT_EQ(formats::TwipsToEm(110, 22), ".5em");
    EXPECT_EQ(formats::TwipsToEm(0, 22), "0");
    EXPECT_EQ(formats::TwipsToEm(-110, 22), "-.5em");
    EXPECT_EQ(formats::TwipsToEm(240, 24), "1em");
    EXPECT_EQ(formats::TwipsToEm(100, 24), ".417em");
    // The number is the primary language, the low ten bits of a Windows language id: 1044 & 0x3FF
    // is 20, Norwegian. A number without an entry, such as 999, falls back to English.
    EXPECT_EQ(formats::EpubLanguageCode(20), "no");
    EXPECT_EQ(formats::EpubLanguageCode(26), "hr");
    EXPECT_EQ(formats::EpubLanguageCode(999), "en");
    EXPECT_EQ(formats::EpubTitlePageName(20), u"Tittelblad");
    EXPECT_EQ(formats::EpubTitlePageName(9), u"Title page");
    // The double quote has to be escaped too, because the result is placed between double quotes
    // in an attribute.
    EXPECT_EQ(formats::EpubEscapeAttr(u"a\"b&<>"), "a&quot;b&amp;&lt;&gt;");
}

TEST(EpubTexts, PublicationDatesAndMargins) {
    // A publication date may stop after the year or the month, but the parts it has must be
    // complete.
    for (const char16_t* good : {u"2012", u"2012-07", u"2012-07-31", u"0001-01-01"})
        EXPECT_TRUE(formats::IsValidPublicationDate(good)) << WideToUtf8(good);
    // In turn: a month of one digit, a month and a day out of range, the year zero, a year of two
    // digits, the wrong separator, and a valid date with something after it.
    for (const char16_t* bad : {u"2012-7", u"2012-13", u"2012-07-32", u"0000", u"12", u"2012/07/31", u"2012-07-31x"})
        EXPECT_FALSE(formats::IsValidPublicationDate(bad)) << WideToUtf8(bad);
    std::string stored;
    // A decimal comma is accepted from the user and stored as a point, because CSS does not read
    // "1,5cm" as one length.
    EXPECT_TRUE(formats::ValidateMarginEdit(u"1,5", stored));
    EXPECT_EQ(stored, "1.5");
    // What is stored goes into the style sheet as it stands: plain decimal numbers only.
    for (const auto& [typed, kept] : {std::pair{u" 2 ", "2"}, {u".5", ".5"}, {u"3.", "3"}, {u"+1.25", "1.25"}}) {
        EXPECT_TRUE(formats::ValidateMarginEdit(typed, stored)) << kept;
        EXPECT_EQ(stored, kept);
    }
    // The forms "inf", "0x10" and "1e3" are here because the C library's number parsing accepts
    // them, so a check that relied on it alone would let them through to the style sheet.
    for (const char16_t* bad : {u"-1", u"abc", u"", u".", u"inf", u"0x10", u"1e3", u"1.2.3", u"1,5.0"})
        EXPECT_FALSE(formats::ValidateMarginEdit(bad, stored)) << WideToUtf8(bad);
    TSaveDocAsEbook_Options meta;
    // Empty options fail on the title. Once a title is set, the same call goes on to the date, so
    // each message is provoked by a single fault.
    EXPECT_EQ(formats::CheckEbookMetadata(meta), "This value cannot be blank.");
    meta.title = u"T";
    meta.date = u"2012-7";
    EXPECT_EQ(formats::CheckEbookMetadata(meta), "Publication date must be in the form YYYY, YYYY-MM, or YYYY-MM-DD.");
}

TEST(EpubTexts, MetadataBlobKeepsNonEmptyFields) {
    TSaveDocAsEbook_Options meta;
    meta.title = u"T\u00e9";
    meta.rights = u"All rights";
    const std::string blob = formats::EncodeEbookMeta(meta);
    // A field is a three-letter tag, a length of four bytes with the lowest first, and the text.
    // The title has two characters and the length says 4, so it counts bytes of UTF-16. The
    // explicit 7 is needed because the literal holds zero bytes, at which the string would
    // otherwise end.
    EXPECT_EQ(blob.substr(0, 7), std::string("TTL\x04\0\0\0", 7));
    // An empty field is left out entirely, and decoding then gives an empty string for it, as the
    // check on the author below shows.
    EXPECT_EQ(blob.find("AUT"), std::string::npos);
    const TSaveDocAsEbook_Options back = formats::DecodeEbookMeta(blob);
    EXPECT_EQ(back.title, meta.title);
    EXPECT_EQ(back.rights, meta.rights);
    EXPECT_TRUE(back.author.empty());
    // A damaged length ends the reading without running past the data.
    EXPECT_TRUE(formats::DecodeEbookMeta(std::string("TTL\xff\xff\0\0ab", 9)).title.empty());
}

TEST(EpubTexts, ConverterArgumentVectors) {
    using V = std::vector<std::string>;
    // Spaces, quotes and $(x) would each mean something to a shell. The name has to arrive as one
    // unchanged argument, which is why the function returns a vector and not a command line.
    const std::string book = "/tmp/My \"Book\" $(x).epub";
    // An empty setting still names the book: without a %1 to replace, the path is added as the
    // last argument.
    EXPECT_EQ(formats::KindleGenArguments("/p/kindlegen", "", book), (V{"/p/kindlegen", book}));
    // Quotes around %1 in the setting are dropped, because an argument in a vector needs none;
    // kept, they would become part of the file name.
    EXPECT_EQ(formats::KindleGenArguments("/p/kindlegen", "\"%1\"", book), (V{"/p/kindlegen", book}));
    EXPECT_EQ(formats::KindleGenArguments("/p/kindlegen", "-c2 %1 -verbose", book),
              (V{"/p/kindlegen", "-c2", book, "-verbose"}));
    EXPECT_EQ(formats::KindleGenArguments("/p/kindlegen", "\"%1\" -c2", book), (V{"/p/kindlegen", book, "-c2"}));
}

TEST_F(EpubBooks, ThePackageAroundTheText) {
    auto doc = ReadRtfText(Rtf("Plain text & more.\\par Second paragraph.\\par"));
    TSaveDocAsEbook_Options meta = Meta();
    // With both fields cleared the writer has to supply its own: "Anonymous" for the author and a
    // generated identifier.
    meta.author.clear();
    meta.identifier.clear();
    const Book book = Write(*doc, meta);
    ASSERT_FALSE(book.entries.empty());
    EXPECT_EQ(book.entries.front(), "mimetype");
    // The first local header: stored (method 0), named "mimetype", holding exactly the type.
    ASSERT_GT(book.raw.size(), 58u);
    EXPECT_EQ(book.raw.substr(0, 4), std::string("PK\3\4"));
    // Bytes 8 and 9 are the compression method, lowest byte first; zero means stored. A compressed
    // entry would hide the type from a reader that looks at fixed offsets.
    EXPECT_EQ(book.raw[8], 0);
    EXPECT_EQ(book.raw[9], 0);
    EXPECT_EQ(book.raw.substr(30, 8), "mimetype");
    EXPECT_EQ(book.raw.substr(38, 20), "application/epub+zip");
    EXPECT_EQ(book["META-INF/container.xml"],
              "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:"
              "container\"><rootfiles><rootfile full-path=\"Ops/content.opf\" media-type=\"application/"
              "oebps-package+xml\"/></rootfiles></container>");
    const std::string& opf = book["Ops/content.opf"];
    EXPECT_NE(opf.find("<dc:creator opf:file-as=\"Anonymous\" opf:role=\"aut\">Anonymous</dc:creator>"),
              std::string::npos) << opf;
    std::smatch id;
    // The generated part is 36 hexadecimal digits and hyphens, the length of a GUID. It differs
    // from run to run, so the test captures it instead of comparing it.
    ASSERT_TRUE(std::regex_search(opf, id, std::regex("<dc:identifier id=\"BookId\">(QLR-[0-9A-Fa-f-]{36})<")))
        << opf;
    // The navigation file must name the same identifier as the package. Generating it separately
    // for each file would give two values that do not match.
    EXPECT_NE(book["Ops/toc.ncx"].find("<meta name=\"dtb:uid\" content=\"" + id[1].str() + "\"/>"), std::string::npos);
    // The default of Rtf is \deflang1033, and 1033 & 0x3FF is 9, English.
    EXPECT_NE(opf.find("<dc:language>en</dc:language>"), std::string::npos);
    const std::string& page = book["Ops/001.html"];
    EXPECT_NE(page.find("Plain text &amp; more."), std::string::npos) << page;
    EXPECT_NE(page.find("<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>"), std::string::npos);
    // One page: the book's title names it.
    EXPECT_NE(book["Ops/toc.ncx"].find("<text>A Small Book</text></navLabel><content src=\"001.html\"/>"),
              std::string::npos) << book["Ops/toc.ncx"];
    ExpectEpubcheckClean();
}

TEST_F(EpubBooks, HeadingsGiveClassesAndNavigation) {
    // Three headings on two levels, with text between them. The first opens the page and the
    // others lie further down, which decides whether a heading needs an anchor.
    auto doc = ReadRtfText(Rtf(Heading("Chapter 1") + "Text one.\\par " + Heading("Section 1.1", 1) +
                               "More.\\par " + Heading("Chapter 2") + "Text two.\\par"));
    TSaveDocAsEbook_Options meta = Meta();
    const Book book = Write(*doc, meta);
    const std::string& page = book["Ops/001.html"];
    // The first heading stands at the top of the file, so its navigation entry can point at the
    // file itself and the element has no anchor inside it. The h2 checked next lies further down
    // and does carry one.
    EXPECT_NE(page.find("<h1 class=\"h10\">Chapter 1</h1>"), std::string::npos) << page;
    EXPECT_NE(page.find("<h2 class=\"h20\"><a id=\"ncx"), std::string::npos) << page;
    EXPECT_TRUE(book["Ops/002.html"].empty()) << "a short book stays one file";
    const std::string& ncx = book["Ops/toc.ncx"];
    EXPECT_NE(ncx.find("<content src=\"001.html\"/>"), std::string::npos) << ncx;
    // The number after "ncx" is left open, as it depends on how many anchors were given out before
    // it.
    EXPECT_TRUE(std::regex_search(ncx, std::regex("Section 1.1</text></navLabel><content src=\"001\\.html#ncx[0-9]+\"/>")))
        << ncx;
    // The section nests inside its chapter.
    EXPECT_NE(ncx.find("<meta name=\"dtb:depth\" content=\"2\"/>"), std::string::npos) << ncx;
    const std::string& opf = book["Ops/content.opf"];
    EXPECT_NE(opf.find("opf:file-as=\"La Fontaine, Jean de\""), std::string::npos) << opf;
    EXPECT_NE(book["Ops/style.css"].find("h1{"), std::string::npos) << book["Ops/style.css"];
    ExpectEpubcheckClean();
}

// HTML stops at h6: deeper outline levels keep their own classes on a div, and the level's base
// rule selects that class instead of an element no reader knows.
TEST_F(EpubBooks, OutlineLevelsBelowSixStayValidHtml) {
    // Heading counts from 0, so 5, 6 and 8 stand for the sixth, seventh and ninth level: the last
    // one HTML has an element for, and two beyond it.
    auto doc = ReadRtfText(Rtf(Heading("Sixth", 5) + Heading("Seventh", 6) + "Body.\\par " + Heading("Ninth", 8) +
                               "End.\\par"));
    const Book book = Write(*doc);
    const std::string& page = book["Ops/001.html"];
    EXPECT_EQ(page.find("<h7"), std::string::npos) << page;
    EXPECT_EQ(page.find("<h9"), std::string::npos) << page;
    EXPECT_NE(page.find("<h6 class=\"h60\">"), std::string::npos) << page;
    // The div has two classes: h7 for what the level has in common, which an h7 element would have
    // supplied, and h70 for this particular paragraph format.
    EXPECT_TRUE(std::regex_search(page, std::regex("<div class=\"h7 h70\"><a id=\"ncx[0-9]+\"></a>Seventh</div>")))
        << page;
    EXPECT_NE(page.find("<div class=\"h9 h90\">"), std::string::npos) << page;
    const std::string& css = book["Ops/style.css"];
    // The leading newline ties the match to the start of a rule. With it, "h7{" without the dot
    // can be told from ".h7{", which the next check depends on.
    EXPECT_NE(css.find("\n.h7{"), std::string::npos) << css;
    EXPECT_EQ(css.find("\nh7{"), std::string::npos) << css;
    EXPECT_NE(css.find(".h70{"), std::string::npos) << css;
    EXPECT_NE(book["Ops/toc.ncx"].find("Seventh"), std::string::npos) << "still in the navigation";
    ExpectEpubcheckClean();
}

TEST_F(EpubBooks, ForcedPageBreaksStartPageFiles) {
    // A heading alone does not open a new file in a short book, as
    // HeadingsGiveClassesAndNavigation shows, so the second file here comes from the \page.
    auto doc = ReadRtfText(Rtf("Opening words.\\par\\page " + Heading("Chapter 1") + "Text.\\par"));
    const Book book = Write(*doc);
    EXPECT_FALSE(book["Ops/001.html"].empty());
    EXPECT_NE(book["Ops/002.html"].find("Chapter 1"), std::string::npos) << book["Ops/002.html"];
    // The new page file also has to be in the reading order of the package, or a reader would
    // never turn to it.
    EXPECT_NE(book["Ops/content.opf"].find("<itemref idref=\"id002\"/>"), std::string::npos);
}

TEST_F(EpubBooks, ANorwegianBookNamesItsTitlePage) {
    // The language is repeated for each piece of text because the \plain in Heading resets the
    // character format. The document default is changed along with it, so text and default agree
    // here; the next test sets them against each other.
    auto doc = ReadRtfText(Rtf("\\lang1044 Forord.\\par " + Heading("\\lang1044 Kapittel") + "\\lang1044 Tekst.\\par",
                               "\\deflang1044"));
    const Book book = Write(*doc);
    // The text before the first heading gets a navigation entry of its own, named with the word
    // for a title page in the book's language.
    EXPECT_NE(book["Ops/toc.ncx"].find("<text>Tittelblad</text>"), std::string::npos) << book["Ops/toc.ncx"];
    EXPECT_NE(book["Ops/content.opf"].find("<dc:language>no</dc:language>"), std::string::npos);
    EXPECT_NE(book["Ops/001.html"].find("xml:lang=\"no\""), std::string::npos);
}

// Text in the program's own language carries no language of its own, also in a document whose
// default language is another (\deflang): such a book is in the text's language, not the default's.
TEST_F(EpubBooks, TextInTheProgramsLanguageNamesTheBookUnderAnotherDefault) {
    const std::int32_t program = model::DefaultCharFormat()[model::CharSlot::Language];
    // 1031 & 0x3FF is 7, German. If the program's own default were German too, text and document
    // default would be the same language and the test would prove nothing.
    ASSERT_NE(program & 0x3FF, 7);
    const std::string own = "\\lang" + std::to_string(program) + " ";
    auto doc = ReadRtfText(Rtf(own + "Preface.\\par " + Heading(own + "Chapter") + own + "Text.\\par \\lang1031 Ende.\\par",
                               "\\deflang1031"));
    // These two checks confirm the situation the test is about: the document says German while the
    // first paragraph reports the program's language. If the reader changed either of them, the
    // later comparisons could pass for the wrong reason.
    ASSERT_EQ(doc->defaultCharFormat[model::CharSlot::Language], 1031);
    ASSERT_EQ(doc->GetLanguageAt(0, 0), program);
    const Book book = Write(*doc);
    const std::string code = formats::EpubLanguageCode(program & 0x3FF);
    EXPECT_NE(book["Ops/content.opf"].find("<dc:language>" + code + "</dc:language>"), std::string::npos)
        << book["Ops/content.opf"];
    // "Titelblatt" would show that the navigation still took its language from the document
    // default although the package did not.
    EXPECT_EQ(book["Ops/toc.ncx"].find("Titelblatt"), std::string::npos) << book["Ops/toc.ncx"];
}

TEST_F(EpubBooks, FootnotesLinkBothWaysWithBrackets) {
    auto doc = ReadRtfText(Rtf("Text{\\chftn{\\footnote\\pard\\plain{\\chftn} The note.}} more.\\par"));
    const Book book = Write(*doc);
    const std::string& page = book["Ops/001.html"];
    std::smatch link;
    // The first group is the anchor left at the reference in the text, the second the anchor of
    // the note in notes.html. The two numbers are captured apart because the checks below follow
    // each link to its other end.
    ASSERT_TRUE(std::regex_search(page, link, std::regex("<a id=\"a([0-9]+)\"></a><a href=\"notes\\.html#a([0-9]+)\">\\{1\\}</a>")))
        << page;
    const std::string& notes = book["Ops/notes.html"];
    // The forward link must land on an anchor that exists in the notes file, and the link back
    // must name both the page file and the anchor beside the reference.
    EXPECT_NE(notes.find("<a id=\"a" + link[2].str() + "\"></a>"), std::string::npos) << notes;
    EXPECT_NE(notes.find("href=\"001.html#a" + link[1].str() + "\""), std::string::npos) << notes;
    EXPECT_NE(notes.find("The note."), std::string::npos);
    EXPECT_NE(book["Ops/content.opf"].find("href=\"notes.html\""), std::string::npos);
    ExpectEpubcheckClean();
}

// A cross-reference to a note with a mark of its own gets the mark in braces, as the note's
// own reference does, and the brace is closed with the link.
TEST_F(EpubBooks, ACrossReferenceToACustomNoteMarkClosesItsBrace) {
    // The program finds a cross-reference's note through the object index it installs at start.
    editing::InstallDocObjectIndex();
    // The destructor runs however the test ends, also when an ASSERT returns early, so the index
    // does not stay installed for later tests. It is declared before the document, so it runs
    // after the document is destroyed and the index is still there during that.
    struct Uninstall {
        ~Uninstall() { model::SetDocObjectIndex(nullptr); }
    } uninstall;
    // The bookmark encloses the note's reference, and the NOTEREF field names the bookmark; from
    // there the writer has to find the note. The asterisk is typed text in both places, not an
    // automatic number.
    auto doc = ReadRtfText(Rtf("Text{\\*\\bkmkstart mark}{\\super *}{\\footnote\\pard\\plain{\\super *} The note.}"
                               "{\\*\\bkmkend mark} and see {\\field{\\*\\fldinst NOTEREF mark \\\\h}{\\fldrslt *}}.\\par"));
    const Book book = Write(*doc);
    const std::string& page = book["Ops/001.html"];
    // The closing brace has to come before the closing tag, so the expression fails both when the
    // brace is missing and when it is written after the link.
    EXPECT_TRUE(std::regex_search(page, std::regex("see <a href=\"notes\\.html#a[0-9]+\">\\{\\*\\}</a>"))) << page;
    ExpectEpubcheckClean();
}

// The document's inline pictures in text order.
std::vector<model::TShape*> PicturesOf(model::TDoc& doc) {
    // The pointers refer to shapes owned by the document, so they must not be used after it is
    // gone or after a change that removes the shapes.
    std::vector<model::TShape*> shapes;
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::Shape)
                shapes.push_back(model::LookupModelObjectAs<model::TShape>(value, model::ModelObjectKind::Shape));
            return true;
        });
    return shapes;
}

TEST_F(EpubBooks, ALargeFirstPictureBecomesTheCover) {
    // The centred picture of 4500 twips stands alone in the first paragraph and is large enough to
    // be taken as the cover; the other tests use 300 twips where a picture should stay in the
    // text.
    auto doc = ReadRtfText(Rtf("\\qc " + PictureRtf(4500) + "\\par\\pard " + Heading("Chapter") + "Text.\\par"));
    const Book book = Write(*doc);
    const std::string& opf = book["Ops/content.opf"];
    EXPECT_NE(opf.find("<meta name=\"cover\" content=\"cover\"/>"), std::string::npos) << opf;
    // A PNG cover is stored as a JPEG.
    EXPECT_NE(opf.find("<item id=\"cover\" href=\"images/cover.jpg\" media-type=\"image/jpeg\"/>"), std::string::npos) << opf;
    EXPECT_NE(opf.find("<item id=\"coverstyle\" href=\"cover.css\" media-type=\"text/css\"/>"), std::string::npos);
    // With linear="no" the cover page stays in the package but outside the normal reading order.
    EXPECT_NE(opf.find("<itemref idref=\"id001\" linear=\"no\"/>"), std::string::npos) << opf;
    EXPECT_NE(opf.find("<reference type=\"cover\" title=\"Cover\" href=\"001.html\"/>"), std::string::npos);
    EXPECT_NE(book["Ops/001.html"].find("href=\"cover.css\""), std::string::npos);
    EXPECT_NE(book["Ops/001.html"].find("<img src=\"images/cover.jpg\" style=\"width:100%;max-height:100%\" alt=\"cover.jpg\"/>"),
              std::string::npos) << book["Ops/001.html"];
    // A JPEG file begins with the bytes FF D8 FF. Checking them shows that the picture was really
    // converted and not just given another name.
    EXPECT_EQ(book["Ops/images/cover.jpg"].substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_TRUE(book["Ops/images/cover.png"].empty());
    EXPECT_FALSE(book["Ops/cover.css"].empty());
    ExpectEpubcheckClean();
    // The document shows its cover zoomed to fit from now on.
    ASSERT_EQ(PicturesOf(*doc).size(), 1u);
    // The export changes the document here: the property is set on the shape itself, not on a copy
    // made for the book.
    EXPECT_TRUE(PicturesOf(*doc)[0]->Props().fitToPage);

    // An empty "_ebook_cover" bookmark keeps every picture in the text.
    auto plain = ReadRtfText(Rtf("{\\*\\bkmkstart _ebook_cover}{\\*\\bkmkend _ebook_cover}" + PictureRtf(4500) +
                                 "\\par Text.\\par"));
    // The picture is as large as the one above, so the bookmark is the one thing that keeps it
    // from becoming the cover. It is then stored as an ordinary picture under the first free
    // number.
    const Book without = Write(*plain);
    EXPECT_EQ(without["Ops/content.opf"].find("cover"), std::string::npos) << without["Ops/content.opf"];
    EXPECT_NE(without["Ops/content.opf"].find("images/img1.png"), std::string::npos);
}

TEST_F(EpubBooks, EqualPicturesAreStoredOnce) {
    // The first two pictures have the same seed and so the same bytes; the third is one pixel
    // wider and must get a file of its own.
    auto doc = ReadRtfText(Rtf("A " + PictureRtf(300) + " and " + PictureRtf(300) + " and " + PictureRtf(300, 5) + ".\\par"));
    const Book book = Write(*doc);
    const std::string& page = book["Ops/001.html"];
    // A first and a last position that differ mean the name occurs at least twice. If it were
    // missing, both searches would return npos, be equal, and the check would fail as it should.
    EXPECT_NE(page.find("src=\"images/img1.png\""), page.rfind("src=\"images/img1.png\"")) << page;
    EXPECT_NE(page.find("src=\"images/img2.png\""), std::string::npos) << page;
    EXPECT_TRUE(book["Ops/images/img3.png"].empty());
    ExpectEpubcheckClean();
}

// Makes the JPEG while the test runs. The width changes the encoded bytes, so a document can hold
// two JPEG pictures that are not merged as equal ones.
std::string JpegRtf(int goalTwips, int width = 8) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, 6);
    TJPEGImage jpeg;
    jpeg.Compress(&bitmap);
    TMemoryStream stream;
    jpeg.SaveToStream(stream);
    return "{\\pict\\jpegblip\\picw8\\pich6\\picwgoal" + std::to_string(goalTwips) + "\\pichgoal" +
           std::to_string(goalTwips) + " " + picture_fixtures::Hex(stream.Bytes()) + "}";
}

TEST_F(EpubBooks, JpegPicturesKeepTheirBytes) {
    // The large picture becomes the cover and takes no number. The two small ones then count on
    // together as img1 and img2, although one is a JPEG and the other a PNG.
    auto doc = ReadRtfText(Rtf(JpegRtf(4500) + "\\par Text " + JpegRtf(150, 9) + " and " + PictureRtf(300) + ".\\par"));
    const Book book = Write(*doc);
    const std::string& opf = book["Ops/content.opf"];
    EXPECT_NE(opf.find("<item id=\"cover\" href=\"images/cover.jpg\" media-type=\"image/jpeg\"/>"), std::string::npos) << opf;
    EXPECT_NE(opf.find("<item id=\"img1\" href=\"images/img1.jpg\" media-type=\"image/jpeg\"/>"), std::string::npos) << opf;
    EXPECT_NE(opf.find("<item id=\"img2\" href=\"images/img2.png\" media-type=\"image/png\"/>"), std::string::npos) << opf;
    EXPECT_EQ(book["Ops/images/img1.jpg"].substr(0, 3), "\xFF\xD8\xFF");
    ExpectEpubcheckClean();
}

// A list table with one bullet level (\levelnfc23), the override that \ls1 refers to, and two
// items with a hanging indent. The last paragraph is outside the list, so the writer has to close
// the list before it.
std::string BulletList() {
    return "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\u8226 ?;}"
           "{\\levelnumbers;}\\fi-360\\li720}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
           "\\pard\\fi-360\\li720\\ls1 first\\par second\\par\\pard after\\par";
}

TEST_F(EpubBooks, BulletsBecomeAListOrText) {
    auto doc = ReadRtfText(Rtf(BulletList()));
    const Book book = Write(*doc);
    const std::string& page = book["Ops/001.html"];
    // The comparison includes the line ends, which the writer makes as CR LF, and the closing tag
    // directly after the second item.
    EXPECT_NE(page.find("<ul>\r\n<li class=\"li0\">first</li>\r\n<li class=\"li0\">second</li>\r\n</ul>"),
              std::string::npos) << page;
    EXPECT_NE(book["Ops/style.css"].find(".li0{list-style-type:disc;"), std::string::npos) << book["Ops/style.css"];
    ExpectEpubcheckClean();

    // With forceManualLists the same source must come out without list elements, the bullet being
    // written as a character in front of the text.
    EbookSettings manual;
    manual.forceManualLists = true;
    auto again = ReadRtfText(Rtf(BulletList()));
    const Book text = Write(*again, Meta(), manual);
    EXPECT_EQ(text["Ops/001.html"].find("<ul>"), std::string::npos);
    EXPECT_NE(text["Ops/001.html"].find("\u2022"), std::string::npos) << text["Ops/001.html"];
}

TEST_F(EpubBooks, NumberedListsNeedAHangingIndent) {
    // \levelnfc2 asks for lower-case roman numbers. The level text is two characters long, the
    // place of the number and a full stop; \levelnumbers says that the number stands at position
    // 1.
    const std::string table =
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc2\\levelstartat1{\\leveltext\\'02\\'00.;}"
        "{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}";
    auto hanging = ReadRtfText(Rtf(table + "\\pard\\fi-360\\li720\\ls1 first\\par second\\par"));
    const Book book = Write(*hanging);
    EXPECT_NE(book["Ops/001.html"].find("<ol>\r\n<li class=\"li0\">first</li>"), std::string::npos) << book["Ops/001.html"];
    EXPECT_NE(book["Ops/style.css"].find(".li0{list-style-type:lower-roman;"), std::string::npos) << book["Ops/style.css"];
    // Without the hanging indent the numbers are written as text.
    auto flat = ReadRtfText(Rtf(table + "\\pard\\fi0\\li720\\ls1 first\\par second\\par"));
    const Book text = Write(*flat);
    EXPECT_EQ(text["Ops/001.html"].find("<ol>"), std::string::npos);
    // Looking for "ii." and not "i." proves that the writer counts: the second item must have its
    // own number.
    EXPECT_NE(text["Ops/001.html"].find("ii."), std::string::npos) << text["Ops/001.html"];
}

// An HTML list numbers its items from 1 wherever it opens: a numbered list that goes on after
// another paragraph keeps the numbers it shows as text, while a list that starts afresh after
// it is an HTML list again.
TEST_F(EpubBooks, NumberedListsKeepTheNumbersTheyShow) {
    // Builds two lists that differ in their ids alone, so \ls1 and \ls2 look the same but count
    // separately.
    std::string lists = "{\\*\\listtable";
    for (const char* id : {"1", "2"})
        lists += std::string("{\\list\\listtemplateid") + id +
                 "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"
                 "\\fi-360\\li720}\\listid" + id + "}";
    lists += "}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}}";
    // The string ends in the middle of the control word, and the caller supplies the list number
    // with the text: item + "1 one" becomes "\\ls1 one".
    const std::string item = "\\pard\\fi-360\\li720\\ls";
    const std::string start = lists + item + "1 one\\par two\\par\\pard between\\par";

    // The paragraph after the break belongs to list 1 again and shows 3. An HTML list opened there
    // would start at 1, so it has to be text, and the first two items of the same list are written
    // as text with it.
    auto goesOn = ReadRtfText(Rtf(start + item + "1 three\\par"));
    const Book numbers = Write(*goesOn);
    const std::string& text = numbers["Ops/001.html"];
    EXPECT_EQ(text.find("<ol>"), std::string::npos) << text;
    EXPECT_NE(text.find("3."), std::string::npos) << text;

    // List 2 starts at 1 by itself, which is what an HTML list shows anyway, so both lists may use
    // the element.
    auto afresh = ReadRtfText(Rtf(start + item + "2 again\\par"));
    const Book two = Write(*afresh);
    const std::string& page = two["Ops/001.html"];
    std::size_t opened = 0;
    // Counts the opening tags. The search goes on one character past the last hit, or it would
    // find the same tag again without end.
    for (std::size_t at = page.find("<ol>"); at != std::string::npos; at = page.find("<ol>", at + 1))
        ++opened;
    EXPECT_EQ(opened, 2u) << page;
    ExpectEpubcheckClean();
}

// A continuous section goes on in the same page file; a section that starts a new page starts
// a new file.
TEST_F(EpubBooks, OnlySectionBreaksThatStartAPageStartAPageFile) {
    // \sbknone marks a section that continues on the same page; \sbkpage below is the same text
    // with a section that starts a new one.
    auto continuous = ReadRtfText(Rtf("Part one.\\par\\sect\\sectd\\sbknone Part two.\\par"));
    const Book together = Write(*continuous);
    EXPECT_NE(together["Ops/001.html"].find("Part two."), std::string::npos) << together["Ops/001.html"];
    EXPECT_TRUE(together["Ops/002.html"].empty());

    auto paged = ReadRtfText(Rtf("Part one.\\par\\sect\\sectd\\sbkpage Part two.\\par"));
    const Book apart = Write(*paged);
    EXPECT_NE(apart["Ops/002.html"].find("Part two."), std::string::npos) << apart["Ops/001.html"];
}

TEST_F(EpubBooks, SmallCapitalsShrinkTheLowerCase) {
    auto doc = ReadRtfText(Rtf("\\fs20 Plain words here.\\par {\\scaps Hello} world.\\par"));
    const Book book = Write(*doc);
    const std::string& page = book["Ops/001.html"];
    std::smatch span;
    // The capital H keeps its size, and the lower-case letters are written as capitals inside a
    // span. The class number is captured because it depends on which formats the book met before.
    ASSERT_TRUE(std::regex_search(page, span, std::regex("H<span class=\"t([0-9]+)\">ELLO</span>"))) << page;
    // The size .8em is relative, so the small capitals follow the size of the text around them.
    EXPECT_NE(book["Ops/style.css"].find(".t" + span[1].str() + "{font-size:.8em;}"), std::string::npos)
        << book["Ops/style.css"];

    // Letters of other scripts as well: Cyrillic "Привет" in small capitals and in capitals.
    auto cyrillic = ReadRtfText(Rtf("\\fs20 Plain words here.\\par {\\scaps \\u1055?\\u1088?\\u1080?} "
                                    "{\\caps \\u1074?\\u1077?\\u1090?}\\par"));
    const Book capitals = Write(*cyrillic);
    const std::string& shown = capitals["Ops/001.html"];
    // The expected text is spelled in UTF-8 bytes: D0 9F is the capital that stays as it is, D0 A0
    // and D0 98 are the two small letters turned into capitals inside the span.
    EXPECT_TRUE(std::regex_search(shown, std::regex("\xD0\x9F<span class=\"t[0-9]+\">\xD0\xA0\xD0\x98</span>"))) << shown;
    // The second word uses \caps, so the three letters are turned into capitals at full size and
    // stand together without a span between them.
    EXPECT_NE(shown.find("\xD0\x92\xD0\x95\xD0\xA2"), std::string::npos) << shown;
}

// Text of one font in another script (a Cyrillic entry of the same font) is the same run to the
// book: no class of its own, no split around it.
TEST_F(EpubBooks, AFontsEntriesForOtherScriptsShareItsRuns) {
    // The document is written out here because Rtf has a fixed font table, and this test needs two
    // entries with the same name and different character sets.
    auto doc = ReadRtfText("{\\rtf1\\ansi\\deflang1033{\\fonttbl{\\f0 Times New Roman;}{\\f1\\fcharset204 Times New Roman;}}"
                           "\\pard\\plain Plain words here.\\par Words {\\f1 \\u1055?\\u1088?\\u1080?} and more.\\par}");
    const Book book = Write(*doc);
    const std::string& page = book["Ops/001.html"];
    // The whole sentence must be found as one unbroken piece; a tag on either side of the Cyrillic
    // word would make the search fail.
    EXPECT_NE(page.find("Words \xD0\x9F\xD1\x80\xD0\xB8 and more."), std::string::npos) << page;
    EXPECT_EQ(page.find("<span"), std::string::npos) << page;
}

TEST_F(EpubBooks, TablesAndRulesAreWellFormed) {
    // \cellx gives the right edge of each cell in twips, so this is one row with two cells, each
    // 2000 twips wide.
    auto doc = ReadRtfText(Rtf("Before.\\par\\trowd\\cellx2000\\cellx4000\\intbl one\\cell two\\cell\\row"
                               "\\pard After.\\par"));
    const Book book = Write(*doc);
    const std::string& page = book["Ops/001.html"];
    EXPECT_NE(page.find("<table style=\"border-spacing:0;border-collapse:collapse\">"), std::string::npos) << page;
    // Only the text and the start of a closing tag are checked, which leaves open which element
    // the writer puts around a cell's text.
    EXPECT_NE(page.find("one</"), std::string::npos) << page;
    EXPECT_NE(book["Ops/style.css"].find(".td0{"), std::string::npos);
    ExpectEpubcheckClean();
}

TEST_F(EpubBooks, UsedFontsAreEmbeddedUnlessExcepted) {
    const char* source = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    // The test needs a real font file, and one that may be embedded; without it there is nothing
    // to check, so it is skipped and does not fail.
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "the Liberation fonts are not installed";
    const std::string data = folder_.File("data");
    std::filesystem::create_directories(data + "/fonts");
    // The copy has a space in its name while the book's entry, checked below, has none: the writer
    // has to make a name of its own for the package.
    std::filesystem::copy_file(source, data + "/fonts/Liberation Serif-Regular.ttf");
    const char* before = std::getenv("XDG_DATA_HOME");
    // The value is copied into a string before setenv, because the pointer from getenv need not
    // stay valid once the environment is changed.
    const std::string saved = before ? before : "";
    // Pointing XDG_DATA_HOME at the temporary folder makes its "fonts" subfolder the user's font
    // folder, so the test does not depend on which fonts the system itself offers.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\pard\\plain\\f0 Text in a free face.\\par}";
    EbookSettings embed;
    embed.fontSave = 2;
    auto doc = ReadRtfText(rtf);
    const Book book = Write(*doc, Meta(), embed);
    EXPECT_FALSE(book["Ops/fonts/LiberationSerif-Regular.ttf"].empty());
    EXPECT_NE(book["Ops/style.css"].find("@font-face{font-family:\"Liberation Serif\";font-style:normal;font-weight:normal;"
                                         "src:url(fonts/LiberationSerif-Regular.ttf)}"),
              std::string::npos) << book["Ops/style.css"];
    EXPECT_NE(book["Ops/content.opf"].find("<item id=\"idfont1\" href=\"fonts/LiberationSerif-Regular.ttf\" "
                                           "media-type=\"application/vnd.ms-opentype\"/>"),
              std::string::npos);
    ExpectEpubcheckClean();
    // The exception is written in lower case while the document says "Liberation Serif", so the
    // names must be compared without regard to case.
    embed.embedExceptions = {u"liberation serif"};
    auto again = ReadRtfText(rtf);
    const Book excepted = Write(*again, Meta(), embed);
    EXPECT_EQ(excepted["Ops/style.css"].find("@font-face"), std::string::npos);
    // A variable that was not set is removed again and not set to an empty string, which other
    // code could tell apart. The checks above are EXPECTs, so a failure there still reaches this
    // point.
    if (before)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(EpubBooks, AHorizontalLineIsAClassedRule) {
    auto doc = ReadRtfText(Rtf("x\\par y\\par"));
    // The shape is built in code: it starts from the default properties of a horizontal line, and
    // the three values that appear in the style sheet are then set on top.
    auto shape = std::make_unique<model::TShape>(doc.get());
    model::SetDefaultHorizontalLineProps(shape->Props());
    // The width is in tenths of a percent, so 500 is 50%. Alignment 1 centres the line, and the
    // remaining half is shared out as a margin of 25% on each side.
    shape->Props().SetProp(model::spPctHR, 500);
    shape->Props().SetProp(model::spAlignHR, 1);
    shape->Props().SetProp(model::spFillColor, static_cast<std::int32_t>(RGB(255, 0, 0)));
    // The document takes ownership of the shape; the paragraph refers to it by this handle.
    const std::uint32_t handle = doc->AddShape(std::move(shape))->Handle();
    model::TPar& par = *doc->Paragraph(0);
    // The tag is inserted straight into the paragraph's stream, so the plain text has to be
    // rebuilt and the change announced afterwards. Otherwise the paragraph would go on working
    // with text that does not have the new tag.
    model::InsertParagraphTag(par.Stream(), 0, model::TagType::Shape, handle);
    par.RebuildPlainText();
    par.StreamChanged();
    const Book book = Write(*doc);
    EXPECT_NE(book["Ops/001.html"].find("<hr class=\"hr0\"/>"), std::string::npos) << book["Ops/001.html"];
    EXPECT_NE(book["Ops/style.css"].find(".hr0{width:50%;margin-left:25%;margin-right:25%;height:"), std::string::npos)
        << book["Ops/style.css"];
    EXPECT_NE(book["Ops/style.css"].find("background:red;border:0;"), std::string::npos) << book["Ops/style.css"];
    ExpectEpubcheckClean();
}

TEST_F(EpubBooks, TheSizeControlKeepsPagesSmall) {
    // Each paragraph is a little over 1000 bytes, so 600 of them come to about 600 KB. At no more
    // than 250,000 bytes a file that needs at least three files, since two would hold 500,000.
    std::string body;
    const std::string words(990, 'w');
    for (int i = 0; i < 600; ++i)
        body += "Paragraph " + std::to_string(i) + " " + words + "\\par ";
    auto doc = ReadRtfText(Rtf(body));
    const Book book = Write(*doc);
    int pages = 0;
    for (const auto& [name, content] : book.files)
        if (name.ends_with(".html")) {
            ++pages;
            EXPECT_LE(content.size(), 250000u) << name;
        }
    EXPECT_GE(pages, 3);
    EbookSettings whole;
    whole.sizeControl = false;
    auto again = ReadRtfText(Rtf(body));
    const Book one = Write(*again, Meta(), whole);
    // The same text with the size control off has to stay in one file, which shows that the split
    // above came from the size and not from the content.
    EXPECT_GT(one["Ops/001.html"].size(), 250000u);
    EXPECT_TRUE(one["Ops/002.html"].empty());
}

// The whole text of the main story, paragraphs joined by "|", for comparing documents.
std::string MainTextBars(model::TDoc& doc) {
    // The end of the story is itself a paragraph of it, so the loop includes it. The plain text is
    // taken with its length and not as a C string.
    std::string out;
    for (int p = doc.GetStoryStart(model::Story::Main); p <= doc.GetStoryEnd(model::Story::Main); ++p) {
        const model::TPar& par = *doc.Paragraph(p);
        out += std::string(reinterpret_cast<const char*>(par.PlainText().Data()), static_cast<std::size_t>(par.Length()));
        out += "|";
    }
    return out;
}

TEST_F(EpubBooks, ThePreparationSplitsParagraphsAsOneUndoStep) {
    // A page break inside a paragraph, one after a line break, a line and a full-page picture
    // sharing their paragraphs with text.
    auto doc = ReadRtfText(Rtf("Before\\line after.\\page Next page.\\par Rule " + PictureRtf(300) + "here done.\\par Picture " +
                               PictureRtf(300, 6) + "here done.\\par"),
                           false);
    // The document was read with false as the last argument, so it is not a hidden one and keeps
    // undo steps, which the end of this test needs.
    const std::vector<model::TShape*> shapes = PicturesOf(*doc);
    ASSERT_EQ(shapes.size(), 2u);
    // The two pictures are turned into what the test needs after reading: the first into a
    // horizontal line, the second into a picture that fills the page. Both still share their
    // paragraphs with text, so the export has to split those.
    model::SetDefaultHorizontalLineProps(shapes[0]->Props());
    shapes[1]->Props().fitToPage = true;
    const std::string before = MainTextBars(*doc);
    const int operations = editing::OperationCount(*doc);
    const Book book = Write(*doc);
    const std::string& first = book["Ops/001.html"];
    EXPECT_NE(first.find("Before<br/>after."), std::string::npos) << first;
    const std::string& second = book["Ops/002.html"];
    EXPECT_NE(second.find("Next page."), std::string::npos) << second;
    // The \page became a file boundary, so nothing of it may be left as a line break at the top of
    // the new file. The \line in the first file does stay a break.
    EXPECT_EQ(second.find("<br/>"), std::string::npos) << "a break that starts a page writes nothing\n" << second;
    EXPECT_NE(second.find("<hr class=\"hr0\"/>"), std::string::npos) << second;
    // The rule must stand between two paragraphs and not inside one, since HTML does not allow an
    // hr within a p.
    EXPECT_TRUE(std::regex_search(second, std::regex("<p class=\"p[0-9]+\">Rule </p>\r\n<hr class=\"hr0\"/>\r\n"
                                                     "<p class=\"p[0-9]+\">here done.</p>")))
        << second;
    // The picture has a page file of its own, between the text before and after it.
    EXPECT_NE(book["Ops/003.html"].find("style=\"width:100%;max-height:100%\""), std::string::npos) << book["Ops/003.html"];
    EXPECT_NE(book["Ops/004.html"].find("here done."), std::string::npos) << book["Ops/004.html"];
    ExpectEpubcheckClean();
    // The document keeps the split paragraphs, and a single undo gives it back as it was.
    EXPECT_GT(doc->ParagraphCount(), 6);
    EXPECT_NE(MainTextBars(*doc), before);
    // Several paragraphs were split, yet the count rises by one: the changes are grouped, so the
    // user does not have to undo them one at a time.
    EXPECT_EQ(editing::OperationCount(*doc), operations + 1);
    doc->Undo(true);
    EXPECT_EQ(MainTextBars(*doc), before);
    // Comparing the text alone would miss a change of format: a page break inside a paragraph can
    // be turned into a page break before the next one, and undo has to take that back as well.
    for (int p = 0; p < doc->ParagraphCount(); ++p)
        EXPECT_NE(model::GetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::PageBreakBefore), 1) << p;
    // Nothing left to split: a second export changes nothing.
    doc->Redo();
    // Redo brings the split paragraphs back. A second export of that document must find nothing to
    // do and add no step, or the undo list would grow with every save.
    const int after = editing::OperationCount(*doc);
    Write(*doc);
    EXPECT_EQ(editing::OperationCount(*doc), after);
}

TEST_F(EpubBooks, TheTableOfContentsGetsABookmarkAndGuideEntries) {
    // The result of the TOC field holds a link to the bookmark "chapter", which lies on the
    // heading of the second page. That gives the writer both the place of the contents and the
    // place where the text begins.
    const std::string toc = "{\\field{\\*\\fldinst TOC \\\\o \"1-3\" \\\\h}{\\fldrslt {\\field{\\*\\fldinst HYPERLINK \\\\l "
                            "\"chapter\"}{\\fldrslt Chapter 1}}\\par}}";
    auto doc = ReadRtfText(Rtf("Contents\\par " + toc + "\\pard\\page " +
                               Heading("{\\*\\bkmkstart chapter}Chapter 1{\\*\\bkmkend chapter}") + "Text.\\par"),
                           false);
    const Book book = Write(*doc);
    const std::string& opf = book["Ops/content.opf"];
    std::smatch toc_ref, text_ref;
    // The number of the anchor is captured in each guide entry, and the two checks that follow
    // make sure the page file really has an anchor with that number.
    ASSERT_TRUE(std::regex_search(opf, toc_ref, std::regex("<reference type=\"toc\" title=\"Table of Contents\" href=\"001\\.html#a([0-9]+)\"/>")))
        << opf;
    ASSERT_TRUE(std::regex_search(opf, text_ref, std::regex("<reference type=\"text\" title=\"Beginning\" href=\"002\\.html#a([0-9]+)\"/>")))
        << opf;
    EXPECT_NE(book["Ops/001.html"].find("id=\"a" + toc_ref[1].str() + "\""), std::string::npos) << book["Ops/001.html"];
    EXPECT_NE(book["Ops/002.html"].find("id=\"a" + text_ref[1].str() + "\""), std::string::npos) << book["Ops/002.html"];
    ExpectEpubcheckClean();
    // The new bookmark is named by a GUID and stays in the document, as part of the one step.
    std::vector<std::u16string> names;
    // Collects the bookmarks by their start tags in text order. The names are needed because the
    // new bookmark has a generated one, which can be checked by its form but not by its value.
    for (int p = 0; p < doc->ParagraphCount(); ++p)
        model::ForEachParagraphTag(*doc->Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            model::TField* field = type == model::TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr;
            if (field && field->kind == model::FieldKind::Bookmark)
                names.push_back(field->instruction);
            return true;
        });
    // Two are expected: the new one at the table of contents, which comes first in the text, and
    // "chapter" from the source.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(std::regex_match(WideToUtf8(names[0]), std::regex("[0-9A-Fa-f]{8}-[0-9A-Fa-f-]{27}"))) << WideToUtf8(names[0]);
    doc->Undo(true);
    EXPECT_EQ(editing::FindBookmark(*doc, names[0]), nullptr);

    // Bookmarks named "toc" and "text" take over.
    auto named = ReadRtfText(Rtf("{\\*\\bkmkstart toc}Contents{\\*\\bkmkend toc}\\par\\page " +
                                 Heading("{\\*\\bkmkstart text}Chapter{\\*\\bkmkend text}") + "Text.\\par"));
    const Book plain = Write(*named);
    // With bookmarks named "toc" and "text" the guide points at those, here the first and second
    // anchors of the book, a1 and a2.
    EXPECT_NE(plain["Ops/content.opf"].find("type=\"toc\" title=\"Table of Contents\" href=\"001.html#a1\""), std::string::npos)
        << plain["Ops/content.opf"];
    EXPECT_NE(plain["Ops/content.opf"].find("type=\"text\" title=\"Beginning\" href=\"002.html#a2\""), std::string::npos);
}

TEST_F(EpubBooks, LinksGoOnlyWhereAReaderCanFollowThem) {
    struct Case {
        const char* address;
        const char* href;  // nullptr: written as plain text
    };
    const Case cases[] = {
        {"www.example.org", "http://www.example.org"},
        {"https://example.org/a?b=1&c=2", "https://example.org/a?b=1&amp;c=2"},
        {"someone@example.org", "mailto:someone@example.org"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"notes.doc", nullptr},
    };
    for (const Case& c : cases) {
        // Each address gets a document and a book of its own, so a failure can be tied to one
        // case.
        auto doc = ReadRtfText(Rtf(std::string("See {\\field{\\*\\fldinst HYPERLINK \"") + c.address +
                                   "\"}{\\fldrslt there}}.\\par"));
        const Book book = Write(*doc);
        const std::string& page = book["Ops/001.html"];
        if (c.href)
            EXPECT_NE(page.find(std::string("<a href=\"") + c.href + "\">there</a>"), std::string::npos) << page;
        else
            EXPECT_EQ(page.find("<a href"), std::string::npos) << page;
        ExpectEpubcheckClean();
    }
}

// A link to a bookmark on an empty paragraph finds its anchor there; an empty line shows.
TEST_F(EpubBooks, EmptyLinesKeepTheirBookmarksAndTheirHeight) {
    auto doc = ReadRtfText(Rtf("See {\\field{\\*\\fldinst HYPERLINK \\\\l \"mark\"}{\\fldrslt below}}.\\par "
                               "{\\*\\bkmkstart mark}{\\*\\bkmkend mark}\\par After.\\par"));
    const Book book = Write(*doc);
    const std::string& page = book["Ops/001.html"];
    std::smatch link;
    // The target lies in the same page file, so the link is a bare "#a" and number, without a file
    // name in front.
    ASSERT_TRUE(std::regex_search(page, link, std::regex("<a href=\"#(a[0-9]+)\">below</a>"))) << page;
    // The no-break space gives the empty paragraph its height, since a browser shows a paragraph
    // without content as nothing at all. The anchor stands in front of it, in the same paragraph.
    EXPECT_NE(page.find("<a id=\"" + link[1].str() + "\"></a>&#160;"), std::string::npos) << page;
    ExpectEpubcheckClean();

    // A paragraph holding only a column break starts the next page file with an empty line, as
    // its mark stands at the top of the next column.
    auto column = ReadRtfText(Rtf("Before.\\par\\column\\par After.\\par"));
    const Book broken = Write(*column);
    // The expression begins at the body tag, so the empty line must be the very first thing on the
    // new page and "After" must follow it directly.
    EXPECT_TRUE(std::regex_search(broken["Ops/002.html"], std::regex("<body>\r\n<p class=\"p[0-9]+\">&#160;</p>\r\n<p class=\"p[0-9]+\">After")))
        << broken["Ops/002.html"];
}

TEST_F(EpubBooks, SymbolCharactersBecomePicturesDrawnOnce) {
    // Charset 2 marks a symbol font, whose letters stand for other signs; written as plain text,
    // "ab" would be shown as those letters.
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f2\\fcharset2 Symbol;}}\\pard\\plain "
                            "Greek {\\f2 ab} and {\\f2 a}{\\f2\\b a}.\\par}";
    auto doc = ReadRtfText(rtf);
    const Book book = Write(*doc);
    const std::string& page = book["Ops/001.html"];
    // "a" and "b" become img1 and img2, and the second plain "a" uses img1 again. The bold "a"
    // looks different, so it is drawn separately as img3.
    EXPECT_NE(page.find("Greek <img src=\"images/img1.png\" alt=\"img1.png\"/><img src=\"images/img2.png\" alt=\"img2.png\"/>"
                        " and <img src=\"images/img1.png\" alt=\"img1.png\"/><img src=\"images/img3.png\""),
              std::string::npos) << page;
    const std::string& opf = book["Ops/content.opf"];
    EXPECT_NE(opf.find("<item id=\"img3\" href=\"images/img3.png\" media-type=\"image/png\"/>"), std::string::npos) << opf;
    EXPECT_EQ(opf.find("img4"), std::string::npos) << opf;
    // A PNG file starts with one byte that is not text, followed by the letters PNG, hence the
    // offset of 1.
    EXPECT_EQ(book["Ops/images/img1.png"].substr(1, 3), "PNG");
    ExpectEpubcheckClean();
}

TEST_F(EpubBooks, PictureBulletsAreWrittenAsPictures) {
    // The picture lies in the list table, not in the text; \levelpicture0 makes the level use the
    // first one in place of the bullet character.
    const std::string list = "{\\*\\listtable{\\*\\listpicture" + PictureRtf(200, 7) +
                             "}{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1\\levelpicture0"
                             "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li720}\\listid1}}"
                             "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
                             "\\pard\\fi-360\\li720\\ls1 first\\par second\\par";
    // Manual lists are forced so that the writer puts the bullet in front of each item itself.
    EbookSettings manual;
    manual.forceManualLists = true;
    auto doc = ReadRtfText(Rtf(list));
    const Book book = Write(*doc, Meta(), manual);
    const std::string& page = book["Ops/001.html"];
    std::smatch bullet;
    // The \1 repeats the captured file name, so source and alternative text have to agree. A dot
    // does not match a line end, so the picture and the word "first" must be on the same line.
    ASSERT_TRUE(std::regex_search(page, bullet, std::regex("<img src=\"images/(img[0-9]+\\.png)\" alt=\"\\1\"/>.*first"))) << page;
    // The same bullet picture serves both items.
    EXPECT_NE(page.find(bullet[1].str() + "\"/>", page.find("first")), std::string::npos) << page;
    EXPECT_FALSE(book["Ops/images/" + bullet[1].str()].empty());
    ExpectEpubcheckClean();
}

TEST_F(EpubBooks, FloatingPicturesKeepTheirDistanceFromTheText) {
    auto doc = ReadRtfText(Rtf("Text " + PictureRtf(300) + " around a picture.\\par"));
    model::TShape* shape = nullptr;
    model::ForEachParagraphTag(*doc->Paragraph(0), [&](int, int, int type, std::uint32_t value) {
        if (type == model::TagType::Shape)
            shape = model::LookupModelObjectAs<model::TShape>(value, model::ModelObjectKind::Shape);
        return true;
    });
    ASSERT_NE(shape, nullptr);
    struct Case {
        int wrap, side;
        std::string style;
    };
    // Distances: left 1 em, right .5 em, top and bottom 0 (240 and 120 twips over 12 points).
    const Case cases[] = {
        {model::wmSquare, model::wsRight, "float:left;margin:0 .5em 0 0"},
        {model::wmSquare, model::wsLeft, "float:right;margin:0 0 0 1em"},
        {model::wmTopBottom, model::wsBoth, "display:block;margin:0 auto 0 0"},
    };
    // The distances are stored in EMU. 240 twips are 12 points, which is 1 em at that size, and
    // 120 twips are half of it.
    shape->Props().SetProp(model::spWrapDistLeft, 240 * model::kEmuPerTwip);
    shape->Props().SetProp(model::spWrapDistRight, 120 * model::kEmuPerTwip);
    for (const Case& c : cases) {
        // One document is exported for every case, so the wrapping, the side and the alignment are
        // set afresh each time and nothing is carried over from the export before.
        shape->Props().wrapMode = c.wrap;
        shape->Props().wrapSide = c.side;
        shape->effectiveAlignment = 0;
        const Book book = Write(*doc);
        EXPECT_NE(book["Ops/001.html"].find("style=\"" + c.style + "\""), std::string::npos) << c.style << "\n" << book["Ops/001.html"];
        ExpectEpubcheckClean();
    }
}

TEST_F(EpubBooks, MergedCellsSpanAndShortRowsGetSpacers) {
    // Row 1: a cell over two columns and the top of a vertical merge; row 2 starts one column
    // in and holds the merge's continuation.
    auto doc = ReadRtfText(Rtf("\\trowd\\cellx2000\\clvmgf\\cellx3000\\intbl wide\\cell tall\\cell\\row"
                               "\\trowd\\trleft1000\\cellx2000\\clvmrg\\cellx3000\\intbl right\\cell\\cell\\row\\pard After.\\par"));
    const Book book = Write(*doc);
    // The edges of the two rows are 0, 2000, 3000 and 1000, 2000, 3000. Together they make three
    // columns of 1000 twips, so "wide" covers two of them, and the second row leaves the first one
    // empty.
    const std::string& page = book["Ops/001.html"];
    EXPECT_TRUE(std::regex_search(page, std::regex("<td valign=\"top\" colspan=\"2\" class=\"td[0-9]+\">\r\n<p[^>]*>wide</p>")))
        << page;
    EXPECT_TRUE(std::regex_search(page, std::regex("<td valign=\"top\" rowspan=\"2\" class=\"td[0-9]+\">\r\n<p[^>]*>tall</p>")))
        << page;
    std::smatch spacer;
    // The empty cell in front of "right" fills the column that the second row leaves out. Without
    // it the cell would move one column to the left.
    ASSERT_TRUE(std::regex_search(page, spacer, std::regex("<tr>\r\n<td colspan=\"1\" class=\"td([0-9]+)\"></td>\r\n<td[^>]*>\r\n<p[^>]*>right")))
        << page;
    // The spacer has no border, so the gap at the start of the row does not look like a cell.
    EXPECT_NE(book["Ops/style.css"].find(".td" + spacer[1].str() + "{border:none}"), std::string::npos) << book["Ops/style.css"];
    // The covered cell writes nothing; no row has a cell per column, so a row of empty cells
    // gives the three columns their places.
    const std::size_t second = static_cast<std::size_t>(spacer.position(0));
    const std::string row = page.substr(second, page.find("</tr>", second) - second);
    EXPECT_EQ(std::regex_search(row, std::regex("right")), true);
    int cells = 0;
    for (std::size_t at = row.find("<td"); at != std::string::npos; at = row.find("<td", at + 1))
        ++cells;
    // The two are the spacer and "right". The continuation of the merge must not be written,
    // because the rowspan of "tall" already covers its place.
    EXPECT_EQ(cells, 2) << row;
    // A row without height but with one cell per column tells the browser where the columns lie;
    // with the spans alone it could not work out the width of the first two.
    EXPECT_TRUE(std::regex_search(page, std::regex("<tr style=\"height:0;border:none\">\r\n(<td class=\"td[0-9]+\"></td>\r\n){3}</tr>")))
        << page;
    ExpectEpubcheckClean();
}

TEST_F(EpubBooks, AFailedExportLeavesTheOldBookWhole) {
    auto doc = ReadRtfText(Rtf("Text.\\par"));
    const std::string path = folder_.File("keep.epub");
    { std::ofstream(path) << "old book"; }
    TSaveDocAsEbook_Options meta = Meta();
    // A target inside a missing folder cannot be written.
    EXPECT_THROW(formats::ExportEbook(*doc, Utf8ToWide(folder_.File("missing/keep.epub")), meta, {}), std::runtime_error);
    EXPECT_EQ(ReadAll(path), "old book");
    const std::string temp = std::filesystem::temp_directory_path().string();
    // The writer's working files carry this prefix in the system's temporary folder, so none may
    // be left after a failed export. The folder is shared, so a file left there by another run
    // would fail the check too.
    for (const auto& entry : std::filesystem::directory_iterator(temp))
        EXPECT_EQ(entry.path().filename().string().find("~QilEpub"), std::string::npos) << entry.path();
}

// ---- The command

class SaveAsEbookCommand : public EpubBooks {
protected:
    // The options are shared by the whole program, so they are saved here and put back in
    // TearDown. The metadata is emptied so that nothing from an earlier test is proposed for a new
    // book.
    void SetUp() override {
        editing::InstallBookmarks();
        const TOptions& o = Options();
        // The values are assigned by position, so their order has to follow the fields of Saved
        // exactly. A new option needs a place here, in the struct and in TearDown.
        saved_ = {o.LoadSaveFlags, o.EbookMargUnit, o.EbookMarg, o.EbookFntSave, o.EbookFntEmbedEx,
                  o.EbookForceManualLists, o.Ebook300KB, o.KindlegenCmdline, o.EbookLastSavedDoc, o.EbookMeta};
        Options().EbookMeta.clear();
        Options().EbookLastSavedDoc.clear();
        Options().KindlegenCmdline = "\"%1\"";
    }
    void TearDown() override {
        // The callbacks are removed first of all, since many of them refer to local variables of
        // the test, which no longer exist at this point.
        formats::SetSaveAsEbookUi({});
        TOptions& o = Options();
        o.LoadSaveFlags = saved_.flags;
        o.EbookMargUnit = saved_.unit;
        o.EbookMarg = saved_.margins;
        o.EbookFntSave = saved_.fontSave;
        o.EbookFntEmbedEx = saved_.exceptions;
        o.EbookForceManualLists = saved_.manualLists;
        o.Ebook300KB = saved_.sizeControl;
        o.KindlegenCmdline = saved_.cmdline;
        o.EbookLastSavedDoc = saved_.last;
        o.EbookMeta = saved_.meta;
    }
    struct Saved {
        std::uint32_t flags;
        std::int32_t unit;
        std::array<std::string, 4> margins;
        std::int32_t fontSave;
        std::u16string exceptions;
        bool manualLists, sizeControl;
        std::string cmdline;
        std::u16string last;
        std::vector<TDocBlobEntry> meta;
    } saved_;
    TSilentMessages silent_;
};

TEST_F(SaveAsEbookCommand, ProposesTitleAndDateAndPassesOnPublisherAndRights) {
    auto doc = ReadRtfText(Rtf("Text.\\par"));
    // The file name supplies two proposals: the title "Story", and the target "Story.epub" in the
    // same folder.
    doc->fileName = Utf8ToWide(folder_.File("Story.rtf"));
    std::vector<TSaveDocAsEbook_Options> shown;
    formats::SaveAsEbookUi ui;
    std::vector<std::string> proposed;
    // The path arrives already filled with the proposal. The callback leaves it alone and returns
    // true, so the book goes to the proposed place.
    ui.chooseFile = [&](model::TDoc&, std::u16string& path) {
        proposed.push_back(WideToUtf8(path));
        return true;
    };
    // Stands in for the dialog. It notes the metadata as proposed before changing it, so "shown"
    // holds what a user would have seen on opening.
    ui.editBook = [&](model::TDoc&, const std::u16string&, TSaveDocAsEbook_Options& meta,
                      std::vector<formats::TAvailableCover>&, int&, EbookSettings&) {
        shown.push_back(meta);
        meta.publisher = u"Small Press";
        meta.rights = u"CC BY";
        meta.description = u"Not passed on";
        return true;
    };
    formats::SetSaveAsEbookUi(ui);
    ASSERT_TRUE(formats::SaveAsEbook(*doc));
    EXPECT_EQ(proposed.at(0), folder_.File("Story.epub"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, u"Story");
    EXPECT_TRUE(formats::IsValidPublicationDate(shown[0].date));
    // A length of 10 shows that the proposal is a full date, year, month and day, and not one of
    // the shorter forms.
    EXPECT_EQ(shown[0].date.size(), 10u);
    EXPECT_TRUE(std::filesystem::exists(folder_.File("Story.epub")));
    // Without pictures "(None)" is the choice already made: the document stays as it was.
    EXPECT_EQ(editing::FindBookmark(*doc, u"_ebook_cover"), nullptr);

    // Another document takes over the publisher and the rights from the last book, which tend to
    // stay the same, while the title comes from its own file name and the description stays empty.
    auto next = ReadRtfText(Rtf("Other.\\par"));
    next->fileName = Utf8ToWide(folder_.File("Other.rtf"));
    ASSERT_TRUE(formats::SaveAsEbook(*next));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].title, u"Other");
    EXPECT_EQ(shown[1].publisher, u"Small Press");
    EXPECT_EQ(shown[1].rights, u"CC BY");
    EXPECT_TRUE(shown[1].description.empty());
    // The first document's metadata comes back for it.
    ASSERT_TRUE(formats::SaveAsEbook(*doc));
    EXPECT_EQ(shown[2].description, u"Not passed on");
}

TEST_F(SaveAsEbookCommand, CancelRestoresTheOptionsAndNoneMarksNoCover) {
    auto doc = ReadRtfText(Rtf(PictureRtf(4500) + "\\par Text.\\par"), false);
    doc->fileName = Utf8ToWide(folder_.File("Pictures.rtf"));
    const std::uint32_t flags = Options().LoadSaveFlags;
    // The callback reads this variable through a reference, so the same dialog can be cancelled in
    // the first round and accepted in the second.
    bool accept = false;
    formats::SaveAsEbookUi ui;
    ui.chooseFile = [&](model::TDoc&, std::u16string&) { return true; };
    ui.editBook = [&](model::TDoc&, const std::u16string&, TSaveDocAsEbook_Options&,
                      std::vector<formats::TAvailableCover>& covers, int& selected, EbookSettings& settings) {
        EXPECT_EQ(covers.size(), 1u);
        EXPECT_EQ(selected, 0);
        // The change is stored at once and not when the dialog closes, so cancelling has to put
        // the old options back actively; just ignoring the dialog's result would leave them
        // changed.
        settings.saveMargins = !settings.saveMargins;
        settings.fontSave = 0;
        // What the dialog's clicks do at once.
        formats::StoreEbookSettings(settings);
        // A selection of -1 is the "(None)" entry.
        selected = -1;
        return accept;
    };
    formats::SetSaveAsEbookUi(ui);
    EXPECT_FALSE(formats::SaveAsEbook(*doc));
    EXPECT_EQ(Options().LoadSaveFlags, flags);
    EXPECT_EQ(Options().EbookFntSave, 1);
    // A cancelled dialog must not mark the document either, although "(None)" had been chosen in
    // it.
    EXPECT_EQ(editing::FindBookmark(*doc, u"_ebook_cover"), nullptr);

    accept = true;
    ASSERT_TRUE(formats::SaveAsEbook(*doc));
    ASSERT_NE(editing::FindBookmark(*doc, u"_ebook_cover"), nullptr);
    // The book is written by the command and not by Write, so it is unpacked directly from the
    // place that was proposed.
    const Book book = Unpack(folder_.File("Pictures.epub"));
    // The picture is large enough to be a cover, so its absence shows that the new bookmark was
    // already in effect for this export.
    EXPECT_EQ(book["Ops/content.opf"].find("id=\"cover\""), std::string::npos) << book["Ops/content.opf"];
    // The bookmark is one undo step.
    EXPECT_EQ(editing::OperationCount(*doc), 1);
    doc->Undo(true);
    EXPECT_EQ(editing::FindBookmark(*doc, u"_ebook_cover"), nullptr);
}

TEST_F(SaveAsEbookCommand, AMarkedSmallPictureIsOfferedWithItsThumbnailAndChosenFromAHeader) {
    // A picture too small to be a candidate, marked as the cover: offered last, not chosen.
    auto doc = ReadRtfText(Rtf("{\\header Head.\\par}" + PictureRtf(4500) + "\\par {\\*\\bkmkstart _ebook_cover}" + PictureRtf(600) +
                               "{\\*\\bkmkend _ebook_cover}\\par Text.\\par"), false);
    std::vector<formats::TAvailableCover> covers = formats::FindAvailableCovers(*doc);
    // The large picture comes first because of its size, the small one after it because of the
    // bookmark. Neither is chosen: the mark is on a picture that does not qualify.
    ASSERT_EQ(covers.size(), 2u);
    EXPECT_FALSE(covers[0].chosen);
    EXPECT_FALSE(covers[1].chosen);
    EXPECT_NE(covers[1].shape, 0u);
    EXPECT_EQ(covers[1].paragraph, 1);
    // Choosing the large one while a header is edited leaves the header first.
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    ASSERT_TRUE(doc->IsEditingHeaderFooter());
    ASSERT_TRUE(formats::ApplyEbookCoverChoice(*doc, covers, 0));
    EXPECT_FALSE(doc->IsEditingHeaderFooter());
    covers = formats::FindAvailableCovers(*doc);
    ASSERT_FALSE(covers.empty());
    // The mark has moved to the large picture, so looking for covers again reports it as the
    // chosen one.
    EXPECT_TRUE(covers[0].chosen);
}

TEST_F(SaveAsEbookCommand, ACoverFromAFileIsACentredFirstParagraphUntilUndone) {
    const std::string png = folder_.File("cover.png");
    {
        // A red picture twice as wide as high.
        TPNGImage image;
        // The picture is 40 by 20. Fitted into a square of 62 it becomes 62 wide and 31 high,
        // which leaves about 15 rows free above and below; the pixel checks further down rely on
        // that.
        image.SetPixelFormat(pf24bit);
        image.SetSize(40, 20);
        image.GetCanvas()->Brush()->SetColor(clRed);
        image.GetCanvas()->FillRect(RECT{0, 0, 40, 20});
        TMemoryStream stream;
        image.SaveToStream(stream);
        std::ofstream(png, std::ios::binary)
            << std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    }
    const std::string text = folder_.File("notes.txt");
    { std::ofstream(text) << "not a picture"; }
    formats::TAvailableCover cover;
    // A file that is not a picture and a file that does not exist both give false, without an
    // exception, so the dialog can simply keep its former choice.
    EXPECT_FALSE(formats::LoadCoverFromFile(Utf8ToWide(text), 62, cover));
    EXPECT_FALSE(formats::LoadCoverFromFile(Utf8ToWide(folder_.File("missing.png")), 62, cover));
    ASSERT_TRUE(formats::LoadCoverFromFile(Utf8ToWide(png), 62, cover));
    ASSERT_NE(cover.thumbnail, nullptr);
    EXPECT_EQ(cover.thumbnail->GetWidth(), 62);
    EXPECT_EQ(cover.thumbnail->GetHeight(), 62);
    // The picture lies centred with window-coloured bands above and below it.
    TCanvas& canvas = *cover.thumbnail->GetCanvas();
    // Row 2 lies in the upper band and row 31 in the middle of the picture. Column 2 is red in
    // that row, because the picture fills the full width and has no bands at the sides.
    EXPECT_EQ(canvas.GetPixel(31, 2), static_cast<COLORREF>(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(canvas.GetPixel(31, 31), RGB(255, 0, 0));
    EXPECT_EQ(canvas.GetPixel(2, 31), RGB(255, 0, 0));

    // The first paragraph is justified and indented on purpose: a paragraph put in front of it
    // could easily take over that format.
    auto doc = ReadRtfText(Rtf("\\pard\\qj\\fi720 Heading words.\\par Text.\\par"), false);
    std::vector<formats::TAvailableCover> covers = formats::FindAvailableCovers(*doc);
    ASSERT_TRUE(covers.empty());
    covers.push_back(cover);
    const int before = doc->ParagraphCount();
    ASSERT_TRUE(formats::ApplyEbookCoverChoice(*doc, covers, 0));
    ASSERT_EQ(doc->ParagraphCount(), before + 1);
    const model::TPar& first = *doc->Paragraph(0);
    EXPECT_EQ(first.Length(), 2);
    // Alignment 1 is centred. Together with the indent of 0 it shows that the new paragraph has a
    // format of its own and not that of the paragraph it was placed before.
    EXPECT_EQ(model::GetParFormatAttr(first.format, model::ParAttr::Alignment), 1);
    EXPECT_EQ(model::GetParFormatAttr(first.format, model::ParAttr::FirstIndent), 0);
    // It is the book's cover.
    TSaveDocAsEbook_Options meta = Meta();
    const std::string path = folder_.File("covered.epub");
    formats::ExportEbook(*doc, Utf8ToWide(path), meta, {});
    // The book is written with ExportEbook and not with Write, so the path for epubcheck has to be
    // noted by hand.
    lastPath_ = path;
    const Book book = Unpack(path);
    // The search stops before the file extension, so it does not matter in which format the writer
    // stores the cover.
    EXPECT_NE(book["Ops/content.opf"].find("<item id=\"cover\" href=\"images/cover."), std::string::npos)
        << book["Ops/content.opf"];
    ExpectEpubcheckClean();
    // Undo takes the paragraph back out.
    doc->Undo(true);
    EXPECT_EQ(doc->ParagraphCount(), before);
    EXPECT_EQ(formats::FindAvailableCovers(*doc).size(), 0u);
}

// ---- The MOBI converter

class MobiConverter : public SaveAsEbookCommand {
protected:
    // Both places in which a converter is looked for, the program folder and the PATH, are saved,
    // so each test can point them at folders of its own.
    void SetUp() override {
        SaveAsEbookCommand::SetUp();
        savedProgram_ = ProgramFolder();
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        record_ = folder_.File("args.txt");
    }
    void TearDown() override {
        SetProgramLocation(savedProgram_, false);
        setenv("PATH", savedPath_.c_str(), 1);
        SaveAsEbookCommand::TearDown();
    }
    // A stand-in program that writes its arguments, one per line, to the record file.
    void MakeTool(const std::string& path) {
        // The script writes to a ".part" file and then renames it, so Recorded cannot see a
        // half-written list. It calls mv by its full path, because the tests set PATH to folders
        // that have no mv. "$0" puts the program's own path on the first line.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record_ +
                                   ".part'\n/bin/mv '" + record_ + ".part' '" + record_ + "'\n";
        // Without the right to execute, the file would not count as a program and could not be
        // started.
        chmod(path.c_str(), 0755);
    }
    std::vector<std::string> Recorded() {
        // The converter may still be running when RunKindleGen returns, so this waits for the
        // record, up to 100 times 50 ms or five seconds. If none appears the list is empty, and
        // the comparison in the test fails.
        for (int i = 0; i < 100 && !std::filesystem::exists(record_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<std::string> lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::u16string savedProgram_;
    std::string savedPath_, record_;
};

TEST_F(MobiConverter, KindlegenInTheProgramFolderTakesTheSetting) {
    const std::string program = folder_.File("program");
    MakeTool(program + "/kindlegen");
    SetProgramLocation(Utf8ToWide(program + "/"), false);
    // The PATH names a folder without programs, so the converter can only have come from the
    // program folder.
    setenv("PATH", folder_.File("empty").c_str(), 1);
    // The same awkward name as in ConverterArgumentVectors, this time through a process that is
    // really started: it must come out as one line of the record.
    const std::string book = folder_.File("My \"Book\" $(x).epub");
    Options().KindlegenCmdline = "-c2 %1 -verbose";
    ASSERT_TRUE(formats::RunKindleGen(Utf8ToWide(book)));
    EXPECT_EQ(Recorded(), (std::vector<std::string>{program + "/kindlegen", "-c2", book, "-verbose"}));
}

TEST_F(MobiConverter, EbookConvertOnThePathWritesBesideTheBook) {
    // There is no converter in the program folder, so the search has to go on to the PATH.
    SetProgramLocation(Utf8ToWide(folder_.File("noprogram") + "/"), false);
    const std::string tools = folder_.File("tools");
    MakeTool(tools + "/ebook-convert");
    setenv("PATH", tools.c_str(), 1);
    ASSERT_TRUE(formats::RunKindleGen(Utf8ToWide(folder_.File("a b.epub"))));
    // This converter takes the source and the target as two arguments, so the target is made from
    // the book's path by replacing its ending. The kindlegen setting plays no part here.
    EXPECT_EQ(Recorded(), (std::vector<std::string>{tools + "/ebook-convert", folder_.File("a b.epub"),
                                                    folder_.File("a b.mobi")}));
}

TEST_F(MobiConverter, WithoutAConverterTheBookStaysAlone) {
    SetProgramLocation(Utf8ToWide(folder_.File("noprogram") + "/"), false);
    setenv("PATH", folder_.File("empty").c_str(), 1);
    auto doc = ReadRtfText(Rtf("Text.\\par"));
    const std::string path = folder_.File("alone.epub");
    TSaveDocAsEbook_Options meta = Meta();
    formats::ExportEbook(*doc, Utf8ToWide(path), meta, {});
    // Without a converter the call returns false and starts nothing; the finished book must stay,
    // since the conversion is an extra step after it.
    EXPECT_FALSE(formats::RunKindleGen(Utf8ToWide(path)));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(record_));
    EXPECT_NE(std::string(OptionalMessage(53).text).find("calibre"), std::string::npos);
}

}  // namespace

// ---- The dialogs

namespace {

// Runs the command with its real dialog on a shown main form. Just the choice of the target file
// is replaced, and a DialogDriver in each test operates the forms that open.
class SaveAsEbookDialog : public SaveAsEbookCommand, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        SaveAsEbookCommand::SetUp();
        // Messages have to appear as dialogs here, because the driver answers them and the tests
        // compare their text.
        SetSilentMode(false);
        ShowMainForm();
        formats::SaveAsEbookUi ui;
        ui.chooseFile = [this](model::TDoc&, std::u16string& path) {
            // Keeps the path the command proposed before it is replaced by one in the temporary
            // folder, so a test can check the proposal.
            offered = path;
            path = Utf8ToWide(folder_.File("Story.epub"));
            return true;
        };
        formats::SetSaveAsEbookUi(ui);
    }
    void TearDown() override {
        // The window is closed before the options are put back, in the reverse order of SetUp.
        CloseMainForm();
        SaveAsEbookCommand::TearDown();
    }
    // A drop-down choice as the user ends it: the list closes on the item.
    static void ChooseItem(testing_support::FormDriver& f, const std::string& name, int index) {
        f.Choose(name, index);
        auto* combo = f.FindAs<TComboBox>(name);
        // Choosing the item in code does not by itself give the notice that a user's click does,
        // so it is sent to the parent window as Windows would send it: the control's id and
        // CBN_SELENDOK in one parameter, its handle in the other.
        SendMessageW(GetParent(combo->Handle()), WM_COMMAND,
                     MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELENDOK), reinterpret_cast<LPARAM>(combo->Handle()));
    }
    std::u16string offered;
};

TEST_F(SaveAsEbookDialog, TheDialogChecksItsFieldsAndStoresTheOptions) {
    auto doc = ReadRtfText(Rtf("Once upon a time.\\par"));
    doc->fileName = Utf8ToWide(folder_.File("Story.rtf"));
    // The flag behind the margins box is cleared and the fonts are not embedded at first, so the
    // test can watch the margin button become enabled and the exceptions button become visible.
    Options().LoadSaveFlags &= ~0x0400u;
    Options().EbookFntSave = 1;
    Options().EbookFntEmbedEx = u"Old Face";
    testing_support::DialogDriver driver;
    // One answer for each expected message: the bad date, the empty title, the bad margin, and the
    // notice about the missing converter.
    driver.AnswerMessageDialogs({1, 1, 1, 1});
    // The handlers are found by the title of the form, so the order in which they are set up here
    // does not matter. This one opens the other two through their buttons.
    driver.OnModal("Save As eBook", [](testing_support::FormDriver& f) {
        EXPECT_EQ(f.FindAs<TEdit>("TitleEdt")->GetTextW(), u"Story");
        EXPECT_FALSE(f.IsEnabled("MargSetupBtn"));
        f.SetText("DateEdt", u"2012-7");
        // OK with a faulty field shows a message and leaves the dialog open, so the same handler
        // can correct the field and try again.
        f.PressOk();
        f.SetText("DateEdt", u"2012-07");
        f.SetText("TitleEdt", u"");
        f.PressOk();
        f.SetText("TitleEdt", u"The Story");
        f.Click("MargChkBx");
        EXPECT_TRUE(f.IsEnabled("MargSetupBtn"));
        f.Click("MargSetupBtn");
        EXPECT_FALSE(f.IsVisible("EmbedExBtn"));
        ChooseItem(f, "FntCmbBx", 2);
        EXPECT_TRUE(f.IsVisible("EmbedExBtn"));
        f.Click("EmbedExBtn");
        f.PressOk();
    });
    driver.OnModal("Font Embedding Exceptions", [](testing_support::FormDriver& f) {
        auto* list = f.FindAs<TCheckListBox>("LstBx");
        ASSERT_EQ(list->Items.Count(), 4);
        EXPECT_EQ(list->Items.GetWide(0), u"Arial");
        // "Old Face" does not occur in the document. It is in the list because the stored option
        // names it, and for the same reason it is checked; otherwise an exception would be lost as
        // soon as a document did not use the font.
        EXPECT_EQ(list->Items.GetWide(1), u"Old Face");
        EXPECT_EQ(list->GetChecked(1), clChecked);
        EXPECT_EQ(list->GetChecked(0), clUnchecked);
        list->SetChecked(0, clChecked);
        f.PressOk();
    });
    driver.OnModal("Page margins", [](testing_support::FormDriver& f) {
        f.SetText("LeftEdt", u"x");
        f.PressOk();
        // The first try with "x" is refused and the form stays open. The comma is then accepted
        // and stored as a point, as ValidateMarginEdit does it.
        f.SetText("LeftEdt", u"1,5");
        f.PressOk();
    });
    ASSERT_TRUE(formats::SaveAsEbook(*doc));
    EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    EXPECT_EQ(offered, Utf8ToWide(folder_.File("Story.epub")));
    ASSERT_EQ(driver.MessageDialogs().size(), 4u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "Publication date must be in the form YYYY, YYYY-MM, or YYYY-MM-DD.");
    EXPECT_EQ(driver.MessageDialogs()[1].Text, "This value cannot be blank.");
    EXPECT_EQ(driver.MessageDialogs()[2].Text, "The specified number is invalid.");
    // No MOBI converter here: the notice says how to get one.
    EXPECT_EQ(driver.MessageDialogs()[3].OptionalMessage, 53);
    EXPECT_NE(driver.MessageDialogs()[3].Text.find("calibre"), std::string::npos);
    EXPECT_NE(Options().LoadSaveFlags & 0x0400u, 0u);
    EXPECT_EQ(Options().EbookMarg[0], "1.5");
    EXPECT_EQ(Options().EbookFntSave, 2);
    // The exceptions are stored as one string with "||" between the names.
    EXPECT_EQ(Options().EbookFntEmbedEx, u"Arial||Old Face");
    const Book book = Unpack(folder_.File("Story.epub"));
    EXPECT_NE(book["Ops/content.opf"].find("<dc:title>The Story</dc:title>"), std::string::npos);
    EXPECT_NE(book["Ops/content.opf"].find("<dc:date>2012-07</dc:date>"), std::string::npos);
    // The CSS order is top, right, bottom, left, so the edited left margin comes last; the other
    // three have kept their stored 0.5.
    EXPECT_NE(book["Ops/style.css"].find("@page{margin:0.5cm 0.5cm 0.5cm 1.5cm}"), std::string::npos) << book["Ops/style.css"];
}

}  // namespace

namespace {

TEST_F(SaveAsEbookDialog, ACoverLoadedFromAFileBecomesTheFirstParagraph) {
    const std::string png = folder_.File("Front cover.png");
    { std::ofstream(png, std::ios::binary) << picture_fixtures::PngBytes(40, 20); }
    auto doc = ReadRtfText(Rtf("Once upon a time.\\par"), false);
    doc->fileName = Utf8ToWide(folder_.File("Story.rtf"));
    const int paragraphs = doc->ParagraphCount();
    testing_support::DialogDriver driver;
    driver.AnswerMessageDialogs({1});
    driver.OnModal("Save As eBook", [](testing_support::FormDriver& f) {
        auto* combo = f.FindAs<TComboBox>("CoverCmbBx");
        // The document has no pictures, so the list starts with two entries: "(None)", which is
        // selected, and the one that loads a file.
        ASSERT_EQ(combo->Items.Count(), 2);
        EXPECT_EQ(combo->GetItemIndex(), 0);
        ChooseItem(f, "CoverCmbBx", 1);
        // The loaded picture is inserted before the loading entry and selected at once, under its
        // file name. The loading entry moves to index 2 and can be used again.
        ASSERT_EQ(combo->Items.Count(), 3);
        EXPECT_EQ(combo->Items.GetWide(1), u"Front cover.png");
        EXPECT_EQ(combo->GetItemIndex(), 1);
        f.PressOk();
    });
    // Choosing the loading entry opens this dialog while the form's handler is still running, so
    // it must be set up before the command starts.
    driver.OnPlatformDialog("Open Picture", [&](testing_support::PlatformDialogDriver& d) {
        d.TypeFileName(Utf8ToWide(png));
        d.PressOk();
    });
    ASSERT_TRUE(formats::SaveAsEbook(*doc));
    EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    ASSERT_EQ(doc->ParagraphCount(), paragraphs + 1);
    EXPECT_EQ(doc->Paragraph(0)->Length(), 2);
    const Book book = Unpack(folder_.File("Story.epub"));
    EXPECT_NE(book["Ops/content.opf"].find("<meta name=\"cover\" content=\"cover\"/>"), std::string::npos)
        << book["Ops/content.opf"];
    // The export had nothing to change; one undo takes the picture out again.
    doc->Undo(true);
    // The cover paragraph was added when the dialog was accepted, and the export after it found
    // nothing to split, so a single undo is enough.
    EXPECT_EQ(doc->ParagraphCount(), paragraphs);
}

}  // namespace

namespace {

TEST_F(SaveAsEbookDialog, ThePreviewLeavesTheDocumentAsItWas) {
    // The document is made so that the preview would change it twice: a large picture whose cover
    // choice needs a bookmark, and a page break inside a paragraph that has to be split.
    auto doc = ReadRtfText(Rtf(PictureRtf(4500) + "\\par Text\\page more.\\par"), false);
    doc->fileName = Utf8ToWide(folder_.File("Story.rtf"));
    const int paragraphs = doc->ParagraphCount();
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    // With an empty PATH no reader can be found, so the preview ends in a message and does not
    // open a program on the machine that runs the tests.
    setenv("PATH", folder_.File("empty").c_str(), 1);
    testing_support::DialogDriver driver;
    driver.AnswerMessageDialogs({1});
    driver.OnModal("Save As eBook", [](testing_support::FormDriver& f) {
        // Index 0 is "(None)", so the preview has to mark the document before it writes the book,
        // and the mark has to go away again.
        ChooseItem(f, "CoverCmbBx", 0);
        f.Click("PreviewBtn");
        f.PressCancel();
    });
    EXPECT_FALSE(formats::SaveAsEbook(*doc));
    // PATH is put back before the checks, because a failing ASSERT would leave the test at once
    // and the later tests would run with the empty one.
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "There is no EPUB reader in your system, or there are problems with running it.");
    // Neither the cover choice nor the split paragraph stayed, and nothing is left to redo.
    EXPECT_EQ(doc->ParagraphCount(), paragraphs);
    EXPECT_EQ(editing::FindBookmark(*doc, u"_ebook_cover"), nullptr);
    // A lastDone of -1 means that no step has been done, and a count of 0 that none is waiting to
    // be redone. Merely undoing the preview's changes would leave them on offer in the Redo
    // command.
    EXPECT_EQ(editing::HistoryOf(*doc).lastDone, -1);
    EXPECT_EQ(editing::OperationCount(*doc), 0);
    formats::RemoveEbookPreviewFiles();
}

}  // namespace
