// What the program writes for other programs (RTF, Word binary, DOCX): documents that have been
// laid out and edited are saved through every writer and read back, by the program's own
// readers and, where the file goes to other programs, by LibreOffice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../files/CorpusPages.h"
#include "../files/FileFlowTestSupport.h"
#include "../files/LayoutFonts.h"
#include "../files/RtfTestSupport.h"
#include "ExchangeSupport.h"
#include "html/HtmlTestSupport.h"
#include "editing/lists/ListNumbering.h"
#include "files/DocOpen.h"
#include "formats/docx/DocxReader.h"
#include "formats/odt/OdtReader.h"
#include "formats/winword/WordRead.h"
#include "model/DocObjects.h"
#include "model/DocObjects.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Tables.h"
#include "platform/testing/OutsideTools.h"
#include "platform/testing/Testing.h"
#include "shell/TextHelpers.h"
#include "../files/CorpusText.h"

namespace {

using exchange_testing::kWrittenFormats;

// The plain text of the main story's paragraphs, one line each (tabs as "\t").
std::vector<std::string> MainLines(model::TDoc& doc) {
    std::vector<std::string> lines;
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        if (doc.GetStoryOfParagraph(p) == model::Story::Main)
            lines.push_back(rtf_testing::Plain(*doc.Paragraph(p)));
    while (!lines.empty() && lines.back().size() <= 1)
        lines.pop_back();  // a closing empty paragraph some formats add or leave out
    return lines;
}

// How many tab tags of the document carry a stop kind in their value's second byte.
int TabsWithStopKind(model::TDoc& doc) {
    int count = 0;
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            count += type == model::TagType::Special && (value & 0xFF) == model::CharCode::Tab && (value >> 8) != 0;
            return true;
        });
    return count;
}

class Exchange : public ::testing::Test {
protected:
    // Saves the document through every writer and hands each copy, read back by the program's
    // own reader of its format, to check.
    template <class Check>
    void ForEachWrittenCopy(model::TDoc& doc, const std::string& stem, Check check) {
        for (const char* format : kWrittenFormats) {
            SCOPED_TRACE(format);
            const std::string path = temp.File(stem + "." + format);
            ASSERT_TRUE(exchange_testing::SaveAs(doc, path));
            exchange_testing::ReadBack back;
            model::TDoc* copy = back.Read(path);
            ASSERT_TRUE(copy);
            check(*copy);
        }
    }

    // The open flow with the Word, DOCX and ODT readers, for opening corpus files as a window
    // would; the readers are unregistered again at the end.
    struct CorpusOpening {
        static std::string FlowFolder(testing_support::TempFolder& temp) {
            std::filesystem::create_directories(temp.Path() / "flow" / "tmp");
            return (temp.Path() / "flow").string();
        }
        explicit CorpusOpening(testing_support::TempFolder& temp) : flow(FlowFolder(temp)) {
            formats::RegisterWordReader();
            formats::RegisterDocxReader();
            formats::RegisterOdtReader();
        }
        ~CorpusOpening() {
            for (int format : {model::DocFormat::Doc, model::DocFormat::Docx, model::DocFormat::Odt})
                files::RegisterDocumentReader(format, nullptr);
        }
        flow_testing::ScriptedFlow flow;
    };

    // Opens a copy of the corpus file as for a window: opening locks the file, and a copy keeps
    // other test programs reading the corpus free.
    bool OpenCorpusCopy(const char* name, model::TDoc& doc) {
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(testing_support::OpenableCopy(temp, testing_support::CorpusPath(name)));
        options.complete = true;
        return files::OpenDocument(doc, options);
    }

    testing_support::LayoutFonts fonts;
    testing_support::TempFolder temp;
};

// The layout writes the kind of the stop a tab reaches into the tab's tag: centred, right,
// decimal and leader stops must not make the tab itself disappear from what is saved.
TEST_F(Exchange, TabsAtAlignedAndLeaderStopsSurviveLayout) {
    auto doc = rtf_testing::ReadRtfText(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24"
        "\\pard\\tqr\\tx4680 R1\\tab R2\\par"
        "\\pard\\tqc\\tx2000\\tqdec\\tx5000\\tldot\\tqr\\tx8000 A\\tab B\\tab 1.5\\tab 7\\par"
        "\\pard\\tx1000 left\\tab stop\\par}");
    const std::vector<std::string> expected = {"R1\tR2\2", "A\tB\t1.5\t7\2", "left\tstop\2"};
    ASSERT_EQ(MainLines(*doc), expected);
    doc->CompletePagination();
    ASSERT_GE(TabsWithStopKind(*doc), 4) << "the layout no longer marks the tabs";
    ForEachWrittenCopy(*doc, "tabs", [&](model::TDoc& copy) { EXPECT_EQ(MainLines(copy), expected); });
}

// The readers place a character in the Windows page the program's table names for it. The table
// names Western for combining accents that the page holds only as a look-alike spacing accent:
// such a character must keep its own code, never become "?".
TEST_F(Exchange, CombiningAccentsSurviveReadingAndEveryWriter) {
    files::RtfTextServices services;  // as installed at start-up
    services.codePageOfChar = [](char16_t c) -> unsigned { return CodePageOfChar(c, 0); };
    files::SetRtfTextServices(services);
    struct Restore {
        ~Restore() { files::SetRtfTextServices({}); }
    } restore;
    auto doc = rtf_testing::ReadRtfText(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0 Cafe\\u769? A\\u778?ngstr\\u246?m n\\u771?\\par}");
    const std::string expected = "Cafe\u0301 A\u030Angstr\u00F6m n\u0303";
    ASSERT_EQ(corpus_text::DocumentText(*doc).substr(0, expected.size()), expected);
    ForEachWrittenCopy(*doc, "accents", [&](model::TDoc& copy) {
        EXPECT_EQ(corpus_text::DocumentText(copy).substr(0, expected.size()), expected);
    });
}

// The check boxes and drop-down lists of the main text, with the state each keeps.
std::vector<const model::TField*> FormFields(model::TDoc& doc) {
    std::vector<const model::TField*> fields;
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            const model::TField* field = type == model::TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr;
            if (field && (field->fieldCode == 71 || field->fieldCode == 83))
                fields.push_back(field);
            return true;
        });
    return fields;
}

// A drop-down list read from RTF keeps its entries and its choice, and a check box its state,
// through every writer: a copy still offers the list.
TEST_F(Exchange, FormFieldStateSurvivesReadingAndEveryWriter) {
    auto doc = rtf_testing::ReadRtfText(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Pick {\\field{\\*\\fldinst {\\f0  FORMDROPDOWN "
        "{\\*\\formfield{\\fftype2\\ffres1\\fftypetxt0{\\*\\ffname Colour}{\\*\\ffl Red}{\\*\\ffl Gr\\'fcn}"
        "{\\*\\ffl Blue}}}}}{\\fldrslt {Gr\\'fcn}}} and {\\field{\\*\\fldinst { FORMCHECKBOX "
        "{\\*\\formfield{\\fftype1\\ffres25\\ffdefres1}}}}{\\fldrslt }}.\\par}");
    const auto check = [](model::TDoc& copy) {
        const std::vector<const model::TField*> fields = FormFields(copy);
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_EQ(fields[0]->instruction, u"FORMDROPDOWN");
        ASSERT_TRUE(fields[0]->form);
        EXPECT_EQ(fields[0]->form->entries, (std::vector<std::u16string>{u"Red", u"Gr\u00FCn", u"Blue"}));
        EXPECT_EQ(fields[0]->form->chosen, 1);
        ASSERT_TRUE(fields[1]->form);
        EXPECT_TRUE(fields[1]->form->checked);
        EXPECT_TRUE(corpus_text::DocumentText(copy).starts_with("Pick Gr\u00FCn and ")) << corpus_text::DocumentText(copy);
    };
    check(*doc);
    ForEachWrittenCopy(*doc, "form", check);
}

bool HasLibreOffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// The words of a text (runs between white space), each with how often it occurs.
std::map<std::string, int> Words(std::string text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);  // LibreOffice's text export starts with a byte-order mark
    // LibreOffice draws check-box fields as controls without text; the boxes the copies show for
    // them stand apart from the words beside them.
    for (const std::string box : {"\u2610", "\u2612"})
        for (std::size_t at = text.find(box); at != std::string::npos; at = text.find(box, at))
            text.replace(at, box.size(), " ");
    std::map<std::string, int> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        ++words[word];
    return words;
}

// The share of the reference's words that the text holds, each as often as the reference.
double WordsKept(const std::string& reference, const std::string& text) {
    const std::map<std::string, int> want = Words(reference), have = Words(text);
    int total = 0, kept = 0;
    for (const auto& [word, count] : want) {
        total += count;
        const auto found = have.find(word);
        kept += found == have.end() ? 0 : std::min(count, found->second);
    }
    return total == 0 ? 1.0 : static_cast<double>(kept) / total;
}

// Copies that keep fewer words today, by file and format. Most lose text that only the .doc
// copy keeps (notes and comments in the RTF and DOCX copies, symbol-font text) or that the
// program does not read from the original (revisions, some field results, Write and Word 6
// text); each is for its own issue.
const std::set<std::string> kKnownShortfalls = {
    "doc/word-extractor/test01.doc rtf", "doc/word-extractor/test01.doc doc", "doc/word-extractor/test01.doc docx",
    "doc/word-extractor/test14.doc rtf", "doc/word-extractor/test14.doc doc", "doc/word-extractor/test14.doc docx",
    "doc/wv/complex_sections.doc rtf", "doc/wv/complex_sections.doc docx", "doc/wv/doc-that-needs-utf8.doc docx",
    "doc/wv/endnoteexample1.doc rtf", "doc/wv/endnoteexample1.doc docx", "doc/wv/fields1.doc rtf",
    "doc/wv/fields1.doc doc", "doc/wv/fields1.doc docx", "doc/wv/footnote_and_annotation.doc rtf",
    "doc/wv/footnote_and_annotation.doc docx", "doc/wv/russian.doc rtf", "doc/wv/russian.doc docx",
    "doc/wv/supported-break-features.doc rtf", "doc/wv/supported-break-features.doc docx",
    "doc/wv/supported-footnote-1-features.doc rtf", "doc/wv/supported-footnote-1-features.doc docx",
    "doc/wv/supported-footnote-5-features.doc rtf", "doc/wv/supported-footnote-5-features.doc docx",
    "doc/wv/supported-hyperlink-features.doc rtf", "doc/wv/supported-hyperlink-features.doc docx",
    "doc/wv/supported-revision-features.doc rtf", "doc/wv/supported-revision-features.doc doc",
    "doc/wv/supported-revision-features.doc docx", "doc/wv/symbol.doc rtf", "doc/wv/symbol.doc docx",
    "doc/wv/wingding.doc rtf", "doc/wv/wingding.doc docx", "doc6/poi/Bug60942.doc rtf", "doc6/poi/Bug60942.doc doc",
    "doc6/poi/Bug60942.doc docx", "rtf/pandoc/formatting.rtf rtf", "rtf/pandoc/formatting.rtf doc",
    "rtf/pandoc/formatting.rtf docx", "wri/poi/MSWriteOld.wri rtf", "wri/poi/MSWriteOld.wri doc",
    "wri/poi/MSWriteOld.wri docx",
};

// Every RTF, Word and Write document of the corpus, saved through each writer, opens in
// LibreOffice with its words: LibreOffice's text of the copy holds at least 99.5 % of the words
// of LibreOffice's text of the original.
TEST_F(Exchange, CorpusCopiesKeepTheirWordsInLibreOffice) {
    std::vector<std::string> files;
    std::istringstream manifest(testing_support::ReadFile(testing_support::CorpusPath("MANIFEST.tsv")));
    for (std::string line; std::getline(manifest, line);) {
        const std::string file = line.substr(0, line.find('\t'));
        if (line.find("\tloads\t") != std::string::npos &&
            (file.ends_with(".rtf") || file.ends_with(".doc") || file.ends_with(".wri")))
            files.push_back(file);
    }
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    if (!HasLibreOffice())
        GTEST_SKIP() << "soffice is not installed";
    std::vector<std::string> converted;  // the originals' copies under names of their own, then ours
    std::vector<std::pair<std::size_t, std::string>> written;  // the original's number, our copy's name
    std::vector<std::string> read;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::unique_ptr<model::TDoc> doc = exchange_testing::ReadWithOwnReader(testing_support::CorpusPath(file));
        if (!doc)
            continue;  // a file only the open flow's other routes read
        const std::string original = "original" + std::to_string(read.size()) + file.substr(file.rfind('.'));
        std::filesystem::copy_file(testing_support::CorpusPath(file), temp.File(original));
        converted.push_back(temp.File(original));
        for (const char* format : kWrittenFormats) {
            const std::string name = "copy" + std::to_string(written.size()) + "." + format;
            ASSERT_TRUE(exchange_testing::SaveAs(*doc, temp.File(name))) << format;
            converted.push_back(temp.File(name));
            written.emplace_back(read.size(), name);
        }
        read.push_back(file);
    }
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice(converted, "txt:Text (encoded):UTF8", temp.File("out")));
    const auto text = [&](const std::string& name) {
        const std::string path = temp.File("out/" + name.substr(0, name.rfind('.')) + ".txt");
        return std::filesystem::exists(path) ? testing_support::ReadFile(path) : std::string();
    };
    if (const char* keep = std::getenv("EXCHANGE_KEEP"))
        std::filesystem::copy(temp.File(""), keep, std::filesystem::copy_options::recursive |
                                                        std::filesystem::copy_options::overwrite_existing);
    std::string failures, known;
    for (const auto& [number, name] : written) {
        const std::string& file = read[number];
        const std::string format = name.substr(name.rfind('.') + 1);
        const double kept = WordsKept(text("original" + std::to_string(number) + file.substr(file.rfind('.'))), text(name));
        if (kept >= 0.995)
            continue;
        (kKnownShortfalls.contains(file + " " + format) ? known : failures) +=
            file + " as " + format + ": " + std::to_string(kept * 100) + " % of the words\n";
    }
    EXPECT_TRUE(failures.empty()) << failures;
    if (!known.empty())
        std::printf("Known shortfalls:\n%s", known.c_str());
}

// A letter of plain paragraphs and a table, built as RTF.
std::string LetterRtf(int paragraphs) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\stylesheet{\\s0\\sa200\\sl276\\slmult1 Normal;}}"
                      "\\pard\\plain\\s0\\sa200\\sl276\\slmult1\\f0\\fs24 Dear reader,\\par ";
    for (int i = 0; i < paragraphs; ++i)
        rtf += "Paragraph " + std::to_string(i) +
               " of the letter says what a letter says, at some length, so that it takes a few lines of the "
               "page and the pages fill as they would in a real letter.\\par ";
    return rtf + "Yours,\\par}";
}

std::string TableRtf(int rows) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\pard\\plain\\f0\\fs24 Before the table.\\par ";
    for (int r = 0; r < rows; ++r) {
        rtf += "\\trowd\\trgaph108\\trleft0\\cellx3000\\cellx6000\\cellx9000";
        for (int c = 0; c < 3; ++c)
            rtf += "\\pard\\intbl R" + std::to_string(r) + "C" + std::to_string(c) + "\\cell";
        rtf += "\\row ";
    }
    return rtf + "\\pard After the table.\\par}";
}

// The .doc copy takes as many pages in LibreOffice as the RTF copy: paragraphs and cells without
// borders get no padding from the borders they do not have.
TEST_F(Exchange, WordCopiesTakeThePagesOfRtfCopiesInLibreOffice) {
    const struct {
        const char* name;
        std::string rtf;
    } fixtures[] = {{"letter", LetterRtf(24)}, {"table", TableRtf(50)}};
    std::vector<std::string> copies;
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        auto doc = rtf_testing::ReadRtfText(fixture.rtf);
        for (const char* copy : {".rtf", "-doc.doc"}) {
            copies.push_back(temp.File(fixture.name + std::string(copy)));
            ASSERT_TRUE(exchange_testing::SaveAs(*doc, copies.back()));
        }
    }
    if (!HasLibreOffice() || std::system("command -v pdfinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice or pdfinfo is not installed";
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice(copies, "pdf", temp.File("pdf")));
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        const int pages = corpus_pages::PdfPages(temp.File("pdf/" + std::string(fixture.name) + ".pdf"));
        EXPECT_GE(pages, 2);
        EXPECT_EQ(corpus_pages::PdfPages(temp.File("pdf/" + std::string(fixture.name) + "-doc.pdf")), pages);
    }
}

}  // namespace

namespace {

// Headings numbered by one multi-level list: "1." for a heading 1, "1.1." below it, "1.1.1."
// below that. styleOnly: the paragraphs name their heading style alone, which holds the list.
// The text ends with a body paragraph: LibreOffice reads the last paragraph of an RTF file at
// list level 0 whatever its level, and its own RTF files alike.
std::string OutlineRtf(bool styleOnly, int start) {
    const std::string at = "\\levelstartat" + std::to_string(start);
    std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\stylesheet{\\s0 Normal;}"
        "{\\s1\\ls1\\ilvl0\\outlinelevel0\\b\\fs32 heading 1;}{\\s2\\ls1\\ilvl1\\outlinelevel1\\b\\fs28 heading 2;}"
        "{\\s3\\ls1\\ilvl2\\outlinelevel2\\b heading 3;}}"
        "{\\*\\listtable{\\list\\listtemplateid1"
        "{\\listlevel\\levelnfc0\\leveljc0\\levelfollow0" + at + "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li360}"
        "{\\listlevel\\levelnfc0\\leveljc0\\levelfollow0" + at + "{\\leveltext\\'04\\'00.\\'01.;}{\\levelnumbers\\'01\\'03;}\\fi-576\\li576}"
        "{\\listlevel\\levelnfc0\\leveljc0\\levelfollow0" + at + "{\\leveltext\\'06\\'00.\\'01.\\'02.;}{\\levelnumbers\\'01\\'03\\'05;}\\fi-720\\li720}"
        "\\listid100}}{\\*\\listoverridetable{\\listoverride\\listid100\\listoverridecount0\\ls1}}\\f0\\fs24 ";
    const struct {
        int level;
        const char* text;
    } paragraphs[] = {{1, "Intro"}, {0, "Text one."}, {2, "Scope"}, {2, "Terms"}, {3, "Detail"},
                      {1, "Method"}, {2, "Data"}, {3, "Sample"}, {0, "End."}};
    for (const auto& [level, text] : paragraphs) {
        rtf += "\\pard\\plain\\s" + std::to_string(level);
        if (level > 0 && !styleOnly)
            rtf += "\\ls1\\ilvl" + std::to_string(level - 1);
        rtf += std::string(" ") + text + "\\par ";
    }
    return rtf + "}";
}

// Each line with its white space runs made one space, without empty lines.
std::vector<std::string> TrimmedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string trimmed;
        for (std::string word; words >> word;)
            trimmed += (trimmed.empty() ? "" : " ") + word;
        if (!trimmed.empty())
            lines.push_back(trimmed);
    }
    return lines;
}

// The main story's paragraphs as the program shows them, each number before its text.
std::string ShownText(model::TDoc& doc) {
    editing::RebuildListNumbers(doc);
    std::string text;
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        if (doc.GetStoryOfParagraph(p) == model::Story::Main) {
            std::string plain = rtf_testing::Plain(*doc.Paragraph(p));
            if (!plain.empty() && plain.back() == '\2')
                plain.pop_back();
            text += WideToUtf8(model::GetListNumberText(*doc.Paragraph(p))) + plain + "\n";
        }
    return text;
}

// LibreOffice numbers the headings of every copy as the program shows them.
TEST_F(Exchange, OutlineNumbersOfCopiesAreTheProgramsInLibreOffice) {
    const struct {
        const char* name;
        std::string rtf;
    } fixtures[] = {{"paragraphs", OutlineRtf(false, 1)}, {"styles", OutlineRtf(true, 1)}, {"start", OutlineRtf(false, 3)}};
    std::vector<std::string> copies;
    std::vector<std::vector<std::string>> shown;
    for (const auto& fixture : fixtures) {
        auto doc = rtf_testing::ReadRtfText(fixture.rtf);
        shown.push_back(TrimmedLines(ShownText(*doc)));
        for (const char* format : kWrittenFormats) {
            copies.push_back(temp.File(fixture.name + std::string("-") + format + "." + format));
            ASSERT_TRUE(exchange_testing::SaveAs(*doc, copies.back())) << copies.back();
        }
    }
    EXPECT_EQ(shown[0].front(), "1. Intro");
    if (!HasLibreOffice())
        GTEST_SKIP() << "soffice is not installed";
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice(copies, "txt:Text (encoded):UTF8", temp.File("out")));
    for (std::size_t f = 0; f < std::size(fixtures); ++f)
        for (const char* format : kWrittenFormats) {
            const std::string name = fixtures[f].name + std::string("-") + format;
            SCOPED_TRACE(name);
            EXPECT_EQ(TrimmedLines(testing_support::ReadFile(temp.File("out/" + name + ".txt"))), shown[f]);
        }
}

}  // namespace


namespace {

// What a document holds of tables and pictures: its tables (runs of rows), the text of each cell
// in order, and its picture and shape characters, over all stories.
struct TablesAndPictures {
    int tables = 0;
    std::vector<std::string> cells;
    int pictures = 0;
    bool operator==(const TablesAndPictures&) const = default;
};

TablesAndPictures CountTablesAndPictures(model::TDoc& doc) {
    TablesAndPictures out;
    out.pictures = doc.shapes.Count();
    std::string cell;
    for (int p = 0; p < doc.ParagraphCount(); ++p) {
        const model::TPar& par = *doc.Paragraph(p);
        const bool inTable = doc.IsInTable(p);
        if (!inTable)
            continue;
        if (doc.IsRowEndParagraph(p)) {
            if (p + 1 >= doc.ParagraphCount() || !doc.IsInTable(p + 1) ||
                doc.GetStoryOfParagraph(p + 1) != doc.GetStoryOfParagraph(p))
                ++out.tables;
            continue;
        }
        std::string text = rtf_testing::Plain(par);
        const bool cellEnd = !text.empty() && text.back() == '\x04';
        if (!text.empty() && (text.back() == '\x04' || text.back() == '\x02'))
            text.pop_back();
        cell += (cell.empty() ? "" : "\n") + text;
        if (cellEnd) {
            out.cells.push_back(cell);
            cell.clear();
        }
    }
    return out;
}

std::string Describe(const TablesAndPictures& t) {
    std::string s = std::to_string(t.tables) + " tables, " + std::to_string(t.pictures) + " pictures, cells:";
    for (const std::string& c : t.cells)
        s += " [" + c + "]";
    return s;
}

}  // namespace

// Documents of each format read with tables and pictures keep their tables, their cells' text
// and their pictures through every writer, read back by the program: a table ending the text
// included, where the paragraph read after the last row used to stay in the table (and an ODT
// file that ended with its table showed none).
TEST_F(Exchange, TablesAndPicturesSurviveEveryWriter) {
    static const char* const kFiles[] = {
        "odt/ucf/ucf-cellShadow.odt",  "odt/ucf/ucf-tableAlignment.odt", "odt/pandoc/tableWithSpans.odt",
        "odt/pandoc/image.odt",        "docx/pandoc/table_one_row.docx", "docx/pandoc/table_header_rowspan.docx",
        "docx/pandoc/inline_images.docx", "docx/poi/headerPic.docx",     "doc/poi/table-merges.doc",
        "doc/poi/innertable.doc",      "doc/poi/PngPicture.doc",         "doc/wv/pics.doc",
    };
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    CorpusOpening opening(temp);
    const auto check = [&](const std::string& name, model::TDoc& doc) {
        SCOPED_TRACE(name);
        const TablesAndPictures original = CountTablesAndPictures(doc);
        EXPECT_GT(original.tables + original.pictures, 0);
        for (const char* format : kWrittenFormats) {
            SCOPED_TRACE(format);
            const std::string path = temp.File(std::string("copy.") + format);
            ASSERT_TRUE(exchange_testing::SaveAs(doc, path));
            exchange_testing::ReadBack back;
            model::TDoc* copy = back.Read(path);
            ASSERT_TRUE(copy);
            const TablesAndPictures again = CountTablesAndPictures(*copy);
            EXPECT_EQ(again, original) << Describe(again) << "\nfor " << Describe(original);
        }
    };
    for (const char* name : kFiles) {
        model::TDoc doc(true);
        ASSERT_TRUE(OpenCorpusCopy(name, doc)) << name;
        // Opened as for a window, the text ends outside its tables, so that a table at its end
        // shows.
        EXPECT_FALSE(doc.IsInTable(doc.GetStoryEnd(model::Story::Main))) << name;
        check(name, doc);
    }
    // HTML comes in from the clipboard.
    const auto pasted = html_testing::PasteBytes(html_testing::Framed(
        testing_support::ReadFile(testing_support::TestDataPath("html/css-table.html"))));
    ASSERT_TRUE(pasted.ok);
    check("html/css-table.html", *pasted.doc);
}

namespace {

// What a saved copy must keep of forms and tables: each form field's kind and state, and the
// shading of every cell, in order.
std::vector<std::string> FormsAndShading(model::TDoc& doc) {
    std::vector<std::string> out;
    for (const model::TField* field : FormFields(doc)) {
        std::string line = field->fieldCode == 71 ? "box" : "list";
        if (field->form) {
            line += field->form->checked ? " checked" : "";
            line += " chosen " + std::to_string(field->form->chosen);
            for (const std::u16string& entry : field->form->entries)
                line += " [" + WideToUtf8(entry) + "]";
        }
        out.push_back(line);
    }
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::RowEnd)
                if (const model::TTableRow* row = model::TableRowFromHandle(value))
                    for (int i = 0; i < row->record.cellCount; ++i)
                        out.push_back("cell " + std::to_string(row->record.cells[i].shading));
            return true;
        });
    return out;
}

}  // namespace

// Corpus documents with form fields, shaded tables and text boxes keep them, and their text,
// through every writer.
TEST_F(Exchange, FormsAndShadedTablesSurviveEveryWriter) {
    static const char* const kFiles[] = {
        "docx/poi/checkboxes.docx",       "docx/poi/form_footnotes.docx", "docx/word-extractor/test07.docx",
        "doc/word-extractor/test07.doc",  "docx/pandoc/sdt_elements.docx", "odt/ucf/ucf-cellBackground.odt",
        "odt/ucf/ucf-cellShadow.odt",     "odt/ucf/ucf-framePadding.odt",  "odt/pandoc/tableWithSpans.odt",
        "doc/wv/tableshadepatternandcolor.doc",
    };
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    CorpusOpening opening(temp);
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        model::TDoc doc(true);
        ASSERT_TRUE(OpenCorpusCopy(name, doc));
        const std::vector<std::string> kept = FormsAndShading(doc);
        const std::vector<std::string> lines = MainLines(doc);
        ForEachWrittenCopy(doc, "copy", [&](model::TDoc& copy) {
            EXPECT_EQ(FormsAndShading(copy), kept);
            EXPECT_EQ(MainLines(copy), lines);
        });
    }
}
