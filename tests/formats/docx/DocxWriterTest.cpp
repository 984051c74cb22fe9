// The DOCX writer: documents read from small packages are written and read again; the reader
// is the oracle, and the written parts are checked where their form matters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "../../files/PictureFixtures.h"
#include "DocxTestSupport.h"
#include "../ExchangeSupport.h"
#include "../../files/LayoutFonts.h"
#include "files/RtfReader.h"
#include "files/UnpackedZip.h"
#include "../../files/CorpusPages.h"
#include "../../files/CorpusText.h"
#include "files/WriterBuffer.h"
#include "formats/docx/DocxWriter.h"
#include "framework/DateTime.h"
#include "platform/Nls.h"
#include "platform/testing/OutsideTools.h"
#include "model/DocObjects.h"
#include "model/Styles.h"
#include "model/Tables.h"
#include "model/Shapes.h"
#include "model/DocGraphic.h"
#include "model/ObjectHandles.h"
#include "model/Lists.h"

namespace {

using docx_testing::Root;
using docx_testing::DocxReading;

// Writes the document, after the save flow's pre-pass that finds the lists in use, and gives
// the path of the package.
std::string WriteDocx(model::TDoc& doc, const std::string& path) {
    // The pre-pass has to come before the package is written, since it finds the lists in use and
    // the writer then numbers and writes those. The write is checked with EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value. The path therefore comes
    // back even when the write fails, and it is the test's next step that notices.
    files::SaveFrame frame;
    frame.document = &doc;
    frame.targetPath = Utf8ToWide(path);
    files::CollectUsedFontsAndColors(frame);
    EXPECT_EQ(formats::WriteDocxPackage(frame), 0);
    return path;
}

// unzip takes entry names as patterns.
std::string Escaped(const std::string& entry) {
    // A backslash goes before each pattern character, so "[Content_Types].xml" becomes
    // "\[Content_Types\].xml". Without it unzip would take the brackets as a set that matches a
    // single character, and the content types part would not be found under its own name.
    std::string out;
    for (const char c : entry) {
        if (c == '[' || c == ']' || c == '*' || c == '?')
            out += '\\';
        out += c;
    }
    return out;
}

std::string EntryText(const std::string& package, const std::string& entry) {
    // Both names are put between single quotes for the shell, so neither may hold a single quote
    // itself. An entry that the package lacks gives an empty string, because unzip's message goes
    // to /dev/null and its exit status is not looked at. Several tests rely on this to show that a
    // part was not written.
    const std::string command = "unzip -p '" + package + "' '" + Escaped(entry) + "' 2>/dev/null";
    std::string out;
    // The output is collected in blocks by their byte count, not as C strings, so a zero byte
    // within an entry would not cut the text short. If the pipe cannot be opened the result stays
    // empty, the same as for an absent entry.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A paragraph as its reader sees it: characters with the formatting in force where it changes
// (fonts by name), objects by kind and instruction; redundant tags and handles drop out. Every
// paragraph starts from the program's default format, whatever the document's defaults are.
std::string Effective(model::TDoc& doc, int index) {
    const model::TPar& par = *doc.Paragraph(index);
    const std::uint8_t* s = par.Stream().Data();
    const int size = par.Stream().Size();
    // Two formats are carried along: state is what the tags read so far have set, shown is what
    // the output has already announced. Both begin at the default, so a paragraph in plain default
    // format prints no formatting at all, and a tag that sets a value already in force leaves no
    // trace.
    model::CharFormat state = model::DefaultCharFormat(), shown = state;
    std::string out;
    {
        const model::ParFormat& f = par.format;
        // These attributes are printed as bare numbers in this order, so a difference between two
        // texts is found by counting commas. The list attribute is kept out and handled below,
        // because its value is a handle that differs between two documents holding the same list.
        // An attribute missing here, such as Collapsed, is not compared by the round-trip tests
        // unless they ask for it themselves.
        static const int attrs[] = {model::ParAttr::Style, model::ParAttr::Alignment, model::ParAttr::FirstIndent,
                                    model::ParAttr::LeftIndent, model::ParAttr::RightIndent, model::ParAttr::SpaceBefore,
                                    model::ParAttr::SpaceAfter, model::ParAttr::LineSpacing, model::ParAttr::InTable,
                                    model::ParAttr::ListLevel, model::ParAttr::KeepWithNext, model::ParAttr::KeepTogether,
                                    model::ParAttr::PageBreakBefore, model::ParAttr::Tabs,
                                    model::ParAttr::Borders, model::ParAttr::Shading, model::ParAttr::OutlineLevel,
                                    model::ParAttr::LineSpacingMultiple, model::ParAttr::ContextualSpacing,
                                    model::ParAttr::NoHyphenation};
        // Widow control is left out: the reader keeps a style's switch as its toggle value.
        out += "[";
        for (const int a : attrs)
            out += std::to_string(model::GetParFormatAttr(f, a)) + ",";
        // A list is named by the order in which the paragraphs first use it, which writing only
        // the lists in use does not change.
        const std::int32_t list = model::GetParFormatAttr(f, model::ParAttr::List);
        // The list's number is its place among the distinct lists met from paragraph 0 up to this
        // one. If paragraphs 0 to 2 carry the handles 40, 0 and 17, paragraph 2 collects {40, 17}
        // and prints L2. For a paragraph with no list, or a mixed value, the loop does not run,
        // the search finds nothing and L0 is printed.
        std::vector<std::int32_t> seen;
        for (int p = 0; p <= index && list != 0 && list != model::kMixed; ++p) {
            const std::int32_t used = model::GetParFormatAttr(doc.Paragraph(p)->format, model::ParAttr::List);
            if (used != 0 && used != model::kMixed && std::find(seen.begin(), seen.end(), used) == seen.end())
                seen.push_back(used);
        }
        const auto at = std::find(seen.begin(), seen.end(), list);
        out += "L" + std::to_string(at == seen.end() ? 0 : at - seen.begin() + 1) + "]";
    }
    // Announces the slots in which state and shown differ, then makes them equal. It is called
    // just before something visible is added, so that changes which cancel out between two
    // characters are not printed: bold on, bold off and then "x" gives a plain "x".
    auto sync = [&] {
        for (int slot = 0; slot < model::CharSlot::Count; ++slot) {
            if (state[slot] == shown[slot])
                continue;
            // Two font indexes may name the same face, so fonts are compared by name and such a
            // switch prints nothing. The new index is still taken over into shown, or the same
            // pair would be looked up again before every later character. Without a font manager
            // the slot falls through and is printed as a number like the others.
            if (slot == model::CharSlot::Font && model::FontManager &&
                model::FontManager->GetFontName(state[slot]) == model::FontManager->GetFontName(shown[slot])) {
                shown[slot] = state[slot];
                continue;
            }
            shown[slot] = state[slot];
            if (slot == model::CharSlot::Font && model::FontManager)
                out += "<font:" + WideToUtf8(model::FontManager->GetFontName(state[slot])) + ">";
            else
                out += "<" + std::to_string(slot) + ":" + std::to_string(state[slot]) + ">";
        }
    };
    // The stream mixes text and tags, and StreamItemLength gives the size of the item at the
    // current place. An item whose first byte is not zero is text; one that begins with zero and
    // is kTagSize long is a tag with a type and a value.
    for (int at = 0; at < size;) {
        const int n = model::StreamItemLength(s, at, size);
        if (s[at] != 0) {
            sync();
            // Text as the characters it stands for: a reader may keep them as bytes of the
            // font's code page or as wide characters.
            const unsigned codePage = files::CharsetToCodePage(state[model::CharSlot::Font]);
            const char* bytes = reinterpret_cast<const char*>(s + at);
            // The first call, with no buffer, asks how many UTF-16 units the bytes make, and the
            // second fills a string of that size. The code page follows the font in force at this
            // place, which is why state must already hold the tags before it. A failed conversion
            // gives no length and adds nothing to the output.
            const int wide = MultiByteToWideChar(codePage, 0, bytes, n, nullptr, 0);
            std::u16string text(static_cast<std::size_t>(std::max(wide, 0)), u'\0');
            if (wide > 0)
                MultiByteToWideChar(codePage, 0, bytes, n, text.data(), wide);
            out += WideToUtf8(text);
        } else if (n == model::kTagSize) {
            // Attribute tags change state and print nothing by themselves; the next visible item
            // brings out their effect. The other kinds print a short form of what they stand for,
            // with handles looked up instead of shown, since a handle's value means nothing in
            // another document.
            const int type = model::TagTypeAt(s, at);
            const std::uint32_t value = model::TagValueAt(s, at);
            if (type <= model::TagType::LastAttribute) {
                state[type] = static_cast<std::int32_t>(value);
            } else if (type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd) {
                // Braces are added without a sync, so a formatting change waiting at this point is
                // printed after the brace, with the next visible item. It thus makes no difference
                // whether a formatting tag stands just before or just after an object tag. A
                // handle that leads to no field leaves the bare brace.
                const model::TField* field = model::FieldFromHandle(value);
                out += type == model::TagType::ObjectStart ? "{" : "}";
                if (field)
                    out += std::to_string(field->kind) + ":" + WideToUtf8(field->instruction);
            } else if (type == model::TagType::Wide) {
                sync();
                out += WideToUtf8(std::u16string(1, static_cast<char16_t>(value)));
            } else if (type == model::TagType::Shape) {
                sync();
                out += "<pic";
                // A picture is described by its natural size and its scale in both directions, as
                // in "<pic 400x200 100%100%>". Its image data is not part of the text, so tests
                // that care about the stored picture check the package. A handle that is not a
                // shape prints just "<pic>", which shows up as a difference from a picture that
                // resolves.
                if (auto* shape = model::LookupModelObjectAs<model::TShape>(value, model::ModelObjectKind::Shape)) {
                    const model::TShapeProps& p = shape->Props();
                    out += " " + std::to_string(p.naturalWidth) + "x" + std::to_string(p.naturalHeight) + " " +
                           std::to_string(p.scaleX) + "%" + std::to_string(p.scaleY) + "%";
                }
                out += ">";
            } else if (type == model::TagType::SectionBreak) {
                out += "<sect>";
            } else if (type == model::TagType::RowEnd) {
                out += "<row";
                // The row prints its left edge and height, then for each cell its right edge, "m"
                // where a merge starts or "c" where one goes on, the vertical alignment and the
                // shading. A cell ending at 2000 that starts a merge, with alignment 0 and shading
                // 0, reads " 2000mv0s0".
                if (const model::TTableRow* row = model::TableRowFromHandle(value)) {
                    const model::TableRowRecord& r = row->record;
                    out += " " + std::to_string(r.left) + " h" + std::to_string(r.height);
                    for (int c = 0; c < r.cellCount; ++c)
                        out += " " + std::to_string(r.cells[c].right) + (r.cells[c].mergeStart ? "m" : r.cells[c].merged ? "c" : "") +
                               "v" + std::to_string(r.cells[c].verticalAlign) + "s" + std::to_string(r.cells[c].shading);
                }
                out += ">";
            } else {
                // Tags without a case of their own are shown as type and signed value, so that an
                // unexpected one makes two texts differ instead of passing unnoticed.
                sync();
                out += "<" + std::to_string(type) + ":" + std::to_string(static_cast<std::int32_t>(value)) + ">";
            }
        }
        // The step is the item's whole length, for text and tags alike. An item that begins with
        // zero but is not kTagSize long matches neither branch and is passed over with no output.
        at += n;
    }
    return out;
}

// A paragraph of one run in the style with the id, and a paragraph style with its own pPr.
std::string StyledParagraph(const std::string& style, const std::string& text) {
    // The style id and the text go into the XML as they are, so a caller has to pass text without
    // markup characters such as & or <.
    return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}
std::string ParagraphStyle(const std::string& id, const std::string& name, const std::string& pPr = "") {
    // With no properties the pPr element is left out altogether, instead of being written empty.
    // The pPr argument is raw XML for its children, for instance a numPr that ties the style to a
    // list level.
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
           (pPr.empty() ? "" : "<w:pPr>" + pPr + "</w:pPr>") + "</w:style>";
}

// The shell's "command -v" succeeds when the name can be run, and its output is thrown away so
// that the test log stays readable. Tests use the answer to leave out checks that need a program
// which may not be installed.
bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// tests/formats/docx/schema_order.py checks the order of the children of every element of a
// package by the schema's sequences, taken from python-docx, an independent reader.
bool HaveSchemaOrderCheck() {
    // The probe names the same interpreter by its full path as SchemaOrderFaults does. Asking
    // whatever python3 comes first in PATH could give an answer about another installation, with
    // or without the docx module.
    return std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") == 0;
}
// What the check finds wrong in the packages, one line per fault; empty when all is in order.
std::string SchemaOrderFaults(const std::vector<std::string>& packages) {
    // The script's path is relative, so the tests must be started in the root of the source tree.
    // From elsewhere the interpreter's complaint ends up in the report, since error output is
    // joined to it, and the caller's comparison with an empty string fails with that message.
    std::string command = "/usr/bin/python3 tests/formats/docx/schema_order.py";
    for (const std::string& package : packages)
        command += " '" + package + "'";
    std::string report;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            report.append(buffer, n);
        // The exit status matters just when nothing was printed: a check that fails silently must
        // not look like a package without faults, so a text is put in its place.
        if (pclose(pipe) != 0 && report.empty())
            report = "the check failed";
    }
    return report;
}

// Reads the body, writes it, reads the written package and compares the paragraph streams.
struct RoundTrip {
    // The document read first stays alive beside its copy, so that tests can compare the two
    // models as well as look into the package between them. The package lies in the folder that
    // belongs to source, and copy extracts it into a folder of its own.
    DocxReading source, copy;
    std::string package;
    explicit RoundTrip(const std::string& body) {
        // The constructor does its checks with EXPECT, because the ASSERT macros return from the
        // function and cannot be used in a constructor. The body given must therefore be one that
        // the reader accepts, as the next step uses the document at once.
        EXPECT_TRUE(source.ReadParts({{"word/document.xml", docx_testing::Body(body)}}));
        package = WriteDocx(*source.doc, source.Folder().File("out.docx"));
        EXPECT_TRUE(copy.ReadFile(package));
    }
    void ExpectSameText() {
        // The counts must agree before the loop, which walks by the source's count and would
        // otherwise ask the copy for paragraphs it does not have. ASSERT leaves this method alone;
        // the test that called it goes on.
        ASSERT_EQ(source.doc->ParagraphCount(), copy.doc->ParagraphCount());
        for (int p = 0; p < source.doc->ParagraphCount(); ++p)
            EXPECT_EQ(Effective(*source.doc, p), Effective(*copy.doc, p))
                << "paragraph " << p;
    }
};

// Checks the skeleton of a package from a one-word document: the content types, the two
// relationship parts, the archive as unzip sees it and each fixed part as well-formed XML. The
// last two checks depend on outside tools and are replaced by a log message where a tool is
// missing.
TEST(DocxWriterTest, PackageHasTheFixedPartsAndRelationships) {
    RoundTrip trip("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>");
    const std::string types = EntryText(trip.package, "[Content_Types].xml");
    // Searching backwards from position 0 can match only at the very start, so this demands that
    // the part begins with the declaration, a single carriage return and the root element.
    EXPECT_EQ(types.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r<Types", 0), 0u) << types;
    // The rels default has to come before the xml one. If the rels entry were missing, find would
    // give npos, the greatest value there is, and the comparison would fail as well.
    EXPECT_LT(types.find("Extension=\"rels\""), types.find("Extension=\"xml\""));
    const std::string rels = EntryText(trip.package, "_rels/.rels");
    EXPECT_NE(rels.find("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\""), std::string::npos) << rels;
    EXPECT_NE(rels.find("Id=\"rId2\""), std::string::npos);
    EXPECT_NE(rels.find("Target=\"docProps/app.xml\""), std::string::npos);
    const std::string documentRels = EntryText(trip.package, "word/_rels/document.xml.rels");
    EXPECT_NE(documentRels.find("<Relationship Id=\"rId0\""), std::string::npos) << documentRels;
    // The -t option makes unzip read every entry and compare its checksum, so a wrong length or
    // CRC in the archive is found even if our own reader would overlook it.
    if (HaveTool("unzip"))
        EXPECT_EQ(std::system(("unzip -tq '" + trip.package + "' >/dev/null").c_str()), 0);
    else
        GTEST_LOG_(INFO) << "unzip is not installed; archive test skipped";
    if (HaveTool("xmllint")) {
        // The status of a pipeline is that of its last command, so xmllint decides. A part that is
        // missing reaches it as empty input, which is no well-formed document, so the check covers
        // the presence of the eight parts too.
        for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml",
                                 "word/settings.xml", "word/fontTable.xml", "docProps/core.xml", "docProps/app.xml"})
            EXPECT_EQ(std::system(("unzip -p '" + trip.package + "' '" + Escaped(part) + "' | xmllint --noout - 2>/dev/null").c_str()), 0) << part;
    } else {
        GTEST_LOG_(INFO) << "xmllint is not installed; well-formedness test skipped";
    }
    trip.ExpectSameText();
}

// Text of one format stays in one run, with the tab as an element between two text elements, and a
// new run begins where bold is switched on. The expected string spans the end of one run and the
// start of the next, so an additional split or an empty run between them would break the match.
TEST(DocxWriterTest, RunsSplitWhereFormattingChanges) {
    RoundTrip trip("<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r></w:p>");
    const std::string document = EntryText(trip.package, "word/document.xml");
    EXPECT_NE(document.find("<w:t>a</w:t><w:tab/><w:t>b</w:t></w:r><w:r><w:rPr><w:b/>"), std::string::npos)
        << document;
    trip.ExpectSameText();
}

// Carries a mix of direct paragraph and run formatting, a page break and a tab stop through the
// file. The measures are twips, so 720 is half an inch and 4320 three inches, while the font size
// 32 is in half-points and means 16 points. The escaped bytes are UTF-8 characters of two and
// three bytes, so the text does not stay within ASCII.
TEST(DocxWriterTest, FormattingStylesAndBreaksSurviveTheRoundTrip) {
    RoundTrip trip(
        "<w:p><w:pPr><w:jc w:val=\"center\"/><w:spacing w:before=\"120\" w:line=\"240\" w:lineRule=\"exact\"/>"
        "<w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"
        "<w:r><w:rPr><w:i/><w:sz w:val=\"32\"/><w:color w:val=\"FF0000\"/><w:u w:val=\"double\"/></w:rPr><w:t xml:space=\"preserve\">big </w:t></w:r>"
        "<w:r><w:rPr><w:highlight w:val=\"yellow\"/><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t>x</w:t></w:r>"
        "<w:r><w:br w:type=\"page\"/><w:t>\xE2\x80\x94\xC3\xA9\xE4\xB8\xAD</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:tabs><w:tab w:val=\"right\" w:leader=\"hyphen\" w:pos=\"4320\"/></w:tabs></w:pPr>"
        "<w:r><w:t>tab</w:t><w:tab/><w:t>stop</w:t></w:r></w:p>");
    trip.ExpectSameText();
    // ExpectSameText compares the attributes that Effective prints. Here the format records
    // themselves are compared, which works without looking up handles because neither paragraph
    // belongs to a list.
    for (int p = 0; p < trip.source.doc->ParagraphCount(); ++p)
        EXPECT_TRUE(model::ParFormatsEqual(trip.source.doc->Paragraph(p)->format, trip.copy.doc->Paragraph(p)->format)) << p;
    const std::string document = EntryText(trip.package, "word/document.xml");
    // The model comparison could succeed even if writer and reader shared a mistake, so the
    // leader's name and the exact line rule are also looked for as they stand in the file.
    EXPECT_NE(document.find("w:leader=\"hyphen\""), std::string::npos);
    EXPECT_NE(document.find("w:line=\"240\" w:lineRule=\"exact\""), std::string::npos) << document;
}

// Puts a bookmark around text and a PAGE field with a result, followed by an XE field that has no
// result part. The written XML is checked for the shape of both fields, and the round trip for the
// nesting of the objects.
TEST(DocxWriterTest, FieldsAndBookmarksAreWrittenAroundTheirText) {
    RoundTrip trip(
        "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"here\"/><w:r><w:t>Page </w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:bookmarkEnd w:id=\"1\"/>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>XE \"entry\"</w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>");
    const std::string document = EntryText(trip.package, "word/document.xml");
    // An index entry has no result to separate, and the space standing for it is not written.
    const std::size_t entry = document.find(" XE \"entry\" </w:instrText></w:r>");
    ASSERT_NE(entry, std::string::npos) << document;
    // The piece runs from the entry's instruction up to the next end mark, that is, to the end of
    // this one field. Looking in the whole part would not do, since the PAGE field before it
    // rightly has a separator and a text.
    const std::string afterEntry = document.substr(entry, document.find("w:fldCharType=\"end\"", entry) - entry);
    EXPECT_EQ(afterEntry.find("separate"), std::string::npos) << afterEntry;
    // The pattern has no closing bracket, so it also catches a text element with attributes and a
    // tab element.
    EXPECT_EQ(afterEntry.find("<w:t"), std::string::npos) << afterEntry;
    // The begin mark, the instruction and the separator stand in a single run, though the source
    // had them in three. The instruction gets a space on either side, "PAGE" becoming " PAGE ",
    // and xml:space keeps those spaces from being dropped.
    EXPECT_NE(document.find("<w:fldChar w:fldCharType=\"begin\"/><w:instrText xml:space=\"preserve\"> PAGE </w:instrText>"
                            "<w:fldChar w:fldCharType=\"separate\"/></w:r>"),
              std::string::npos)
        << document;
    EXPECT_NE(document.find("w:name=\"here\""), std::string::npos);
    trip.ExpectSameText();
}

// A bookmark whose end lies after a paragraph's mark ends at the start of the next paragraph,
// before its text, and reads back ending with the first paragraph.
TEST(DocxWriterTest, ABookmarkEndingAfterTheMarkEndsAtTheNextParagraphsStart) {
    RoundTrip trip("<w:p><w:bookmarkStart w:id=\"7\" w:name=\"across\"/><w:r><w:t>first</w:t></w:r></w:p>"
                   "<w:p><w:bookmarkEnd w:id=\"7\"/><w:r><w:t>second</w:t></w:r></w:p>");
    const std::string document = EntryText(trip.package, "word/document.xml");
    // The variable called second holds the place of the word "first". Both later searches start
    // from it, so they find the paragraph that follows the first one's text and the bookmark end
    // after that text.
    const std::size_t second = document.find("first");
    ASSERT_NE(second, std::string::npos) << document;
    const std::size_t paragraph = document.find("<w:p>", second);
    const std::size_t end = document.find("<w:bookmarkEnd", second);
    ASSERT_NE(end, std::string::npos) << document;
    // Together with the next check this fixes the order: the text "first", the opening of the next
    // paragraph, the bookmark's end, the text "second". If no plain paragraph start followed, the
    // search would give npos and this comparison would fail.
    EXPECT_LT(paragraph, end) << document;
    EXPECT_LT(end, document.find("second")) << document;
    // Gives the paragraphs in which the first bookmark of the document starts and ends, or -1 and
    // -1 when there is none. A tag's value is looked up as a field before its type is tested, and
    // found is set just for an object start that leads to a bookmark; the callback's result turns
    // false from then on.
    const auto range = [](model::TDoc& doc) {
        for (int p = 0; p < doc.ParagraphCount(); ++p) {
            model::TField* found = nullptr;
            ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
                model::TField* field = model::FieldFromHandle(value);
                if (type == model::TagType::ObjectStart && field && field->kind == model::FieldKind::Bookmark)
                    found = field;
                return !found;
            });
            if (found)
                return std::make_pair(found->range.start.paragraph, found->range.end.paragraph);
        }
        return std::make_pair(-1, -1);
    };
    // Both ends are expected in paragraph 0 even though the file has the end element in the second
    // paragraph. The comparison with the source that follows shows that reading the original gave
    // the same range.
    EXPECT_EQ(range(*trip.copy.doc), std::make_pair(0, 0));
    EXPECT_EQ(range(*trip.copy.doc), range(*trip.source.doc));
    trip.ExpectSameText();
}

// Bookmarks of headers and footers are written in their own parts and come back in the same
// story at the same places: one around header text, one left open at a footer's end, one that
// only marks an empty header paragraph, beside a body bookmark of the same shape.
TEST(DocxWriterTest, BookmarksInHeadersAndFootersComeBackInTheirStory) {
    const auto start = [](int id, const char* name) {
        return "<w:bookmarkStart w:id=\"" + std::to_string(id) + "\" w:name=\"" + name + "\"/>";
    };
    const auto end = [](int id) { return "<w:bookmarkEnd w:id=\"" + std::to_string(id) + "\"/>"; };
    const auto para = [](const std::string& content) { return "<w:p>" + content + "</w:p>"; };
    const auto run = [](const char* text) { return std::string("<w:r><w:t>") + text + "</w:t></w:r>"; };
    // A pattern for one relationship. For "header" it becomes the id "header", a type ending in
    // "/header" and the target "header1.xml", which is the part name given to the package below.
    const std::string relationship = "<Relationship Id=\"%ID%\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                     "relationships/%TYPE%\" Target=\"%TYPE%1.xml\"/>";
    std::string rels;
    for (const char* type : {"header", "footer"}) {
        std::string item = relationship;
        item.replace(item.find("%ID%"), 4, type);
        // The type's name occurs twice in the pattern, so the replacement is repeated until the
        // mark is gone. This ends because neither "header" nor "footer" contains the mark. The id
        // occurs once and is replaced by a single step above.
        for (std::size_t at; (at = item.find("%TYPE%")) != std::string::npos;)
            item.replace(at, 6, type);
        rels += item;
    }
    DocxReading source;
    // The package holds four bookmarks: one in the body, two in the header and one in the footer
    // that has a start and no end. The content types do not name the header and footer parts,
    // which fall under the default for xml, while the relationships tell what they are.
    ASSERT_TRUE(source.ReadParts(
        {{"word/document.xml",
          docx_testing::Body(para(start(1, "body") + run("before") + end(1)) +
               "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"header\"/>"
               "<w:footerReference w:type=\"default\" r:id=\"footer\"/></w:sectPr>")},
         {"word/_rels/document.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
              rels + "</Relationships>"},
         {"word/header1.xml", Root("hdr", para(run("a") + start(2, "top") + run("head") + end(2) + run("z")) +
                                              para(start(3, "mark") + end(3)))},
         {"word/footer1.xml", Root("ftr", para(run("foot") + start(4, "open")))}}));
    const auto bookmarks = [](model::TDoc& doc) {
        // Each bookmark's story and paragraph text with its tags, in document order.
        std::vector<std::string> out;
        for (int p = 0; p < doc.ParagraphCount(); ++p) {
            const std::string text = Effective(doc, p);
            // Effective prints a bookmark's start as a brace, the kind's number and a colon, which
            // is what is searched for here. The bracketed paragraph attributes in front are cut
            // off after their closing bracket, so that only the story, the text and the tags are
            // compared.
            if (text.find("{" + std::to_string(model::FieldKind::Bookmark) + ":") != std::string::npos)
                out.push_back(std::to_string(doc.GetStoryOfParagraph(p)) + " " + text.substr(text.find(']') + 1));
        }
        return out;
    };
    const std::vector<std::string> before = bookmarks(*source.doc);
    // Without a fixed count, two empty lists would compare equal and the test would pass though no
    // bookmark had been read.
    ASSERT_EQ(before.size(), 4u);
    DocxReading copy;
    ASSERT_TRUE(copy.ReadFile(WriteDocx(*source.doc, source.Folder().File("marks.docx"))));
    EXPECT_EQ(bookmarks(*copy.doc), before);
}

// A font's family kind and pitch go into the font table, so that a reader with a fresh font
// list (as on another machine) still finds one of its kind where the face is missing.
TEST(DocxWriterTest, FontFamilyKindsSurviveTheRoundTrip) {
    const std::string runs =
        "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Consolas Nowhere\"/></w:rPr><w:t>a</w:t></w:r></w:p>"
        "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Garamond Nowhere\"/></w:rPr><w:t>b</w:t></w:r>"
        "<w:r><w:rPr><w:rFonts w:ascii=\"consolas nowhere\"/></w:rPr><w:t>c</w:t></w:r></w:p>"
        "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Plain Nowhere\"/></w:rPr><w:t>d</w:t></w:r></w:p>";
    const std::string table =
        "<w:font w:name=\"Consolas Nowhere\"><w:family w:val=\"modern\"/><w:pitch w:val=\"fixed\"/></w:font>"
        "<w:font w:name=\"Garamond Nowhere\"><w:family w:val=\"roman\"/><w:pitch w:val=\"variable\"/></w:font>";
    // The folder is declared outside the inner block so that the package is still there after
    // source has gone. Ending source first also keeps its font list from serving the second
    // reading.
    testing_support::TempFolder folder;
    const std::string package = folder.File("fonts.docx");
    {
        DocxReading source;
        ASSERT_TRUE(source.ReadParts({{"word/document.xml", docx_testing::Body(runs)},
                                      {"word/fontTable.xml", Root("fonts", table)}}));
        WriteDocx(*source.doc, package);
    }
    // The part is named in the content types and related from the document, and names each
    // font once though the runs spell one name two ways.
    EXPECT_NE(EntryText(package, "[Content_Types].xml").find("PartName=\"/word/fontTable.xml\""), std::string::npos);
    EXPECT_NE(EntryText(package, "word/_rels/document.xml.rels").find("/relationships/fontTable\" Target=\"fontTable.xml\""),
              std::string::npos);
    const std::string written = EntryText(package, "word/fontTable.xml");
    // The run text "c" asks for the font in lower case. The table must hold the name in its first
    // spelling alone, which shows that names are compared without regard to case when the list is
    // built.
    EXPECT_EQ(written.find("w:name=\"consolas nowhere\""), std::string::npos) << written;
    // This font has no entry in the source's table, so nothing is known of its kind. It is still
    // listed, with the neutral values, and must come back with no bits set.
    EXPECT_NE(written.find("<w:font w:name=\"Plain Nowhere\"><w:family w:val=\"auto\"/><w:pitch w:val=\"default\"/></w:font>"),
              std::string::npos) << written;
    DocxReading copy;  // a font list of its own: the kinds can come only from the package
    ASSERT_TRUE(copy.ReadFile(package));
    const std::pair<const char16_t*, BYTE> expected[] = {
        {u"Consolas Nowhere", FF_MODERN | FIXED_PITCH}, {u"Garamond Nowhere", FF_ROMAN | VARIABLE_PITCH}, {u"Plain Nowhere", 0}};
    for (const auto& [name, bits] : expected) {
        const std::int32_t index = model::FontManager->FindDocFontByName(name);
        // A negative index means that the name was not found, and it must not be passed on to
        // DocFont, so the test stops here in that case.
        ASSERT_GE(index, 0) << WideToUtf8(name);
        EXPECT_EQ(model::FontManager->DocFont(index).pitchAndFamily, bits) << WideToUtf8(name);
    }
}

// Ids keep the letters and digits of a name, so "Heading 1" gives "Heading1". "Memo" and "Memo!"
// both come down to "Memo"; the later one receives it and the earlier one gets "Style1", while
// "!!" has nothing left and gets "Style0". The numbers fit names handled from last to first. In
// level texts the stored levels count from 0 and the placeholders from 1.
TEST(DocxWriterTest, StyleIdsAndLevelTextsAreDerivedFromTheModel) {
    EXPECT_EQ(formats::DocxStyleIds({u"Normal", u"Heading 1", u"Memo", u"Memo!", u"!!"}),
              (std::vector<std::u16string>{u"Normal", u"Heading1", u"Style1", u"Memo", u"Style0"}));
    EXPECT_EQ(formats::DocxLevelText(std::u16string{0, u'.', 1}), u"%1.%2");
}

// The document's version text travels in the core properties and reads back; the extended
// properties count the main text's paragraphs.
TEST(DocxWriterTest, TheVersionAndTheParagraphCountAreInTheProperties) {
    DocxReading source, copy;
    ASSERT_TRUE(source.ReadParts({{"word/document.xml",
                                   docx_testing::Body("<w:p><w:r><w:t>One</w:t></w:r></w:p><w:p><w:r><w:t>Two</w:t></w:r></w:p>")}}));
    // The version is set on the model after reading, so its way into the core properties is tested
    // without depending on the reader for the first half. The search below also fixes that the
    // version follows the revision directly.
    source.doc->properties.version = u"2.1 draft";
    const std::string package = WriteDocx(*source.doc, source.Folder().File("properties.docx"));
    const std::string core = EntryText(package, "docProps/core.xml");
    EXPECT_NE(core.find("</cp:revision><cp:version>2.1 draft</cp:version>"), std::string::npos) << core;
    const std::string app = EntryText(package, "docProps/app.xml");
    EXPECT_NE(app.find("<Paragraphs>2</Paragraphs><Application>"), std::string::npos) << app;
    ASSERT_TRUE(copy.ReadFile(package));
    EXPECT_EQ(copy.doc->properties.version, u"2.1 draft");
}

// Built-in styles are named in lower case, others as they are; both read back as they were.
TEST(DocxWriterTest, BuiltInStyleNamesAreWrittenInLowerCase) {
    DocxReading source, copy;
    ASSERT_TRUE(source.ReadParts({
        {"word/document.xml", docx_testing::Body(StyledParagraph("Heading1", "Title") + StyledParagraph("MyNotes", "Text"))},
        {"word/styles.xml", docx_testing::Root("styles", ParagraphStyle("Normal", "Normal") + ParagraphStyle("Heading1", "Heading 1") +
                                                             ParagraphStyle("MyNotes", "My Notes"))},
    }));
    const std::string package = WriteDocx(*source.doc, source.Folder().File("styles.docx"));
    const std::string styles = EntryText(package, "word/styles.xml");
    // The expected texts show both rules and an exception: "Heading 1" goes out as "heading 1",
    // the user's "My Notes" is left alone, and "Normal" keeps its capital.
    for (const char* expected : {"w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>", "<w:name w:val=\"My Notes\"/>",
                                 "<w:name w:val=\"Normal\"/>"})
        EXPECT_NE(styles.find(expected), std::string::npos) << expected << "\n" << styles;
    ASSERT_TRUE(copy.ReadFile(package));
    // The styles are looked up by name and built-in id together, not by position, since the list
    // that comes back may hold them in another order or beside others. An id of -1 marks a style
    // that is not built in.
    std::vector<std::pair<std::u16string, int>> read;
    for (std::int32_t i = 0; i < copy.doc->styleList->Count(); ++i)
        read.emplace_back((*copy.doc->styleList)[i].baseName, (*copy.doc->styleList)[i].builtInId);
    EXPECT_NE(std::find(read.begin(), read.end(), std::pair<std::u16string, int>{u"Heading 1", 1}), read.end());
    EXPECT_NE(std::find(read.begin(), read.end(), std::pair<std::u16string, int>{u"My Notes", -1}), read.end());
}

// Paragraph and run properties as the table gives them, checked in the written part.
// A document whose default language is not the program's (RTF's \deflang) keeps it as the
// document's default: text without a language of its own opens in it, in this program and in
// others, and only runs in another language carry one.
TEST(DocxWriterTest, TheDocumentsDefaultLanguageReadsBackAsTheDefaultNotAsRunLanguages) {
    const std::int32_t program = model::DefaultCharFormat()[model::CharSlot::Language];
    // The test needs a document language other than the program's default. If the two were the
    // same, a reader that ignored the document's default would still give the expected answers.
    ASSERT_NE(program, 1031);
    // Three paragraphs: one in the document's default language 1031, one that switches to the
    // program's language and one in 1036. The middle one shows that the program's own language
    // must be written on the run here, as it is no longer the default.
    const std::string rtf = "{\\rtf1\\ansi\\deff0\\deflang1031{\\fonttbl{\\f0 Times New Roman;}}\\pard Deutsch\\par "
                            "\\lang" + std::to_string(program) + " Program\\par \\lang1036 Fran\\'e7ais\\par}";
    model::TDoc source(true);
    files::OpenContext open(source, rtf.data(), rtf.size());
    ASSERT_TRUE(files::ReadRtf(open));
    files::RunPostLoadFixUps(open);
    ASSERT_EQ(source.defaultCharFormat[model::CharSlot::Language], 1031);
    // The reading is declared before the writing because its folder receives the package.
    DocxReading copy;
    const std::string package = WriteDocx(source, copy.Folder().File("language.docx"));
    const std::string styles = EntryText(package, "word/styles.xml");
    const std::size_t defaults = styles.find("<w:rPrDefault>");
    ASSERT_NE(defaults, std::string::npos) << styles;
    // The search for the language starts at the opening of the default run properties and must
    // find it before their closing tag. A match further on, say in a style, would lie behind that
    // tag and fail.
    EXPECT_LT(styles.find("<w:lang w:val=\"de-DE\"/>", defaults), styles.find("</w:rPrDefault>")) << styles;
    const std::string document = EntryText(package, "word/document.xml");
    // German is the default now, so a run that carried it as well would be redundant. French
    // differs from the default and has to appear.
    EXPECT_EQ(document.find("de-DE"), std::string::npos) << document;
    EXPECT_NE(document.find("<w:lang w:val=\"fr-FR\"/>"), std::string::npos) << document;

    ASSERT_TRUE(copy.ReadFile(package));
    EXPECT_EQ(copy.doc->defaultCharFormat[model::CharSlot::Language], 1031);
    const std::int32_t expected[] = {1031, program, 1036};
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(copy.doc->GetLanguageAt(p, 1), expected[p]) << p;
        EXPECT_EQ(Effective(*copy.doc, p), Effective(source, p)) << p;
    }
}

// Each expected text shows a property whose written form is more than a copy of the value read.
// The automatic spacing gets a measure of 280 beside its switch, a font given for ASCII is also
// named for East Asian text, and a colour is written in lower case. The fill FEFF00 lies one step
// from yellow and stays a shading, while the real yellow stays a highlight.
TEST(DocxWriterTest, PropertiesAreWrittenInTheirDocxForm) {
    RoundTrip trip(
        "<w:p><w:pPr><w:spacing w:beforeAutospacing=\"1\"/></w:pPr>"
        "<w:r><w:rPr><w:highlight w:val=\"yellow\"/></w:rPr><w:t>a</w:t></w:r>"
        "<w:r><w:rPr><w:shd w:val=\"clear\" w:fill=\"FEFF00\"/></w:rPr><w:t>b</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:outlineLvl w:val=\"0\"/><w15:collapsed/></w:pPr>"
        "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr><w:t>Heading</w:t></w:r></w:p>");
    const std::string document = EntryText(trip.package, "word/document.xml");
    for (const char* expected : {"w:before=\"280\" w:beforeAutospacing=\"1\"", "<w:highlight w:val=\"yellow\"/>",
                                 "w:fill=\"feff00\"", "<w15:collapsed/>", "w:eastAsia=\"Arial\""})
        EXPECT_NE(document.find(expected), std::string::npos) << expected << "\n" << document;
    EXPECT_EQ(document.find("w:start"), std::string::npos);
    // A collapsed heading opens collapsed again.
    EXPECT_EQ(model::GetParFormatAttr(trip.source.doc->Paragraph(1)->format, model::ParAttr::Collapsed), 1);
    // Effective does not print this attribute, so ExpectSameText would not notice its loss. That
    // is why source and copy are both asked for it directly.
    EXPECT_EQ(model::GetParFormatAttr(trip.copy.doc->Paragraph(1)->format, model::ParAttr::Collapsed), 1);
    trip.ExpectSameText();
}

// The hyphenation settings, the consecutive-hyphen limit among them, in the order the settings
// schema gives and back; no limit writes no element.
TEST(DocxWriterTest, HyphenationSettingsReadBackInSchemaOrder) {
    // The same string serves as input and as the expected output. Because it is searched for as
    // one piece, the four elements have to be adjacent and in this order.
    const std::string settings = "<w:autoHyphenation/><w:consecutiveHyphenLimit w:val=\"4\"/>"
                                 "<w:hyphenationZone w:val=\"200\"/><w:doNotHyphenateCaps/>";
    DocxReading source, copy;
    ASSERT_TRUE(source.ReadParts({{"word/document.xml", docx_testing::Body("<w:p><w:r><w:t>a</w:t></w:r></w:p>")},
                                  {"word/settings.xml", docx_testing::Root("settings", settings)}}));
    model::TDoc& doc = *source.doc;
    EXPECT_EQ(doc.hyphenationLimit, 4);
    const std::string package = WriteDocx(doc, source.Folder().File("out.docx"));
    EXPECT_NE(EntryText(package, "word/settings.xml").find(settings), std::string::npos)
        << EntryText(package, "word/settings.xml");
    ASSERT_TRUE(copy.ReadFile(package));
    EXPECT_EQ(copy.doc->autoHyphenation, 1);
    EXPECT_EQ(copy.doc->hyphenationLimit, 4);
    EXPECT_EQ(copy.doc->hyphenationZone, 200);
    // The file states a prohibition and the model a permission, so the element for not hyphenating
    // capitals reads back as 0.
    EXPECT_EQ(copy.doc->hyphenateCapitals, 0);
    // The same document is changed and written a second time. A limit of 0 must leave the element
    // out, and mirrored margins with separate odd and even pages make the second package carry
    // other settings for the order check below.
    doc.hyphenationLimit = 0;
    doc.Section(0)->pageSetup.mirrorMargins = 1;
    doc.Section(0)->pageSetup.oddAndEven = 1;
    const std::string none = WriteDocx(doc, source.Folder().File("none.docx"));
    EXPECT_EQ(EntryText(none, "word/settings.xml").find("consecutiveHyphenLimit"), std::string::npos);
    // python-docx, an independent reader, knows the schema's order of the settings' children.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (std::system((python + " -c 'import docx' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "python3-docx is not installed";
    // The sequence stands in the source of its settings element class.
    const std::string script = source.Folder().File("order.py");
    // The script takes the schema's sequence out of the module's source with a pattern, turns each
    // child of the written settings into its position in that sequence and succeeds if the
    // positions never go down. A child unknown to the sequence makes index raise an error, which
    // ends the script with a failure as well.
    std::ofstream(script) << "import sys, re, ast, docx, docx.oxml.settings as m\n"
                             "from docx.oxml.ns import qn\n"
                             "sequence = re.search(r'_tag_seq = (\\([^)]*\\))', open(m.__file__).read()).group(1)\n"
                             "order = [qn(t) for t in ast.literal_eval(sequence)]\n"
                             "seen = [order.index(c.tag) for c in docx.Document(sys.argv[1]).settings.element]\n"
                             "sys.exit(0 if seen == sorted(seen) else 1)\n";
    // Both packages are checked, the one with the hyphen limit and the one without it, since they
    // hold different sets of elements.
    for (const std::string& written : {package, none})
        EXPECT_EQ(std::system((python + " '" + script + "' '" + written + "'").c_str()), 0)
            << EntryText(written, "word/settings.xml");
}

// The writing target goes into the extended properties and back; a copy keeps none.
TEST(DocxWriterTest, TheWritingTargetIsKeptInTheExtendedProperties) {
    for (const bool copy : {false, true}) {
        DocxReading source, back;
        ASSERT_TRUE(source.ReadParts({{"word/document.xml", docx_testing::Body("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>")}}));
        source.doc->writingTarget.amount = 750;
        source.doc->writingTarget.kind = 1;
        source.doc->writingTarget.baseline = 5;
        // The frame is filled in by hand instead of through WriteDocx, because the copy flag has
        // to be set before writing.
        files::SaveFrame frame;
        frame.document = source.doc.get();
        frame.targetPath = Utf8ToWide(source.Folder().File("target.docx"));
        if (copy)
            frame.options.flags |= files::SaveFlag::Copy;
        ASSERT_EQ(formats::WriteDocxPackage(frame), 0);
        const std::string app = EntryText(WideToUtf8(frame.targetPath), "docProps/app.xml");
        // The comparison is between two truth values: the three markers are present exactly when
        // the file is not a copy. They must follow one another without anything between.
        EXPECT_EQ(app.find("<!-- qlr:wrtTargType=1 --><!-- qlr:wrtTarg=750 --><!-- qlr:wrtTargRelTo=5 -->") !=
                      std::string::npos,
                  !copy)
            << app;
        ASSERT_TRUE(back.ReadFile(WideToUtf8(frame.targetPath)));
        // For a copy the expected values are those of a document without a target: amount 0 and
        // baseline -1.
        EXPECT_EQ(back.doc->writingTarget.amount, copy ? 0 : 750);
        EXPECT_EQ(back.doc->writingTarget.baseline, copy ? -1 : 5);
    }
}

namespace {

std::string DrawingRun(const std::string& frame) {
    return "<w:r><w:drawing>" + frame + "</w:drawing></w:r>";
}

// The picture is named by the relationship id rIdPic, so a package that uses this text must define
// that id in the relationships of its document part.
const char* const kBlip =
    "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
    "<pic:blipFill><a:blip r:embed=\"rIdPic\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>";

}  // namespace

// A horizontal rule goes out as a VML rule: its width as a percentage when it has no width of its
// own, its height in points, alignment and colour, and comes back the same.
TEST(DocxWriterTest, HorizontalRulesAreWrittenAsVmlRules) {
    // The source gives no width, so the rule must come out with o:hrpct at 1000. That attribute
    // counts tenths of a percent, which makes 1000 the full width. The height of 1.5 points is
    // kept as written.
    RoundTrip trip("<w:p><w:r><w:pict><v:rect o:hr=\"t\" o:hralign=\"center\" fillcolor=\"#ff0000\" "
                   "style=\"height:1.5pt\"/></w:pict></w:r></w:p>");
    const std::string document = EntryText(trip.package, "word/document.xml");
    EXPECT_NE(document.find("<v:rect style=\"height:1.5pt\" o:hrpct=\"1000\" o:hralign=\"center\" o:hrstd=\"t\" "
                            "o:hrnoshade=\"t\" o:hr=\"t\" fillcolor=\"#ff0000\" stroked=\"f\"/>"),
              std::string::npos)
        << document;
    EXPECT_EQ(document.find("width:"), std::string::npos);
    trip.ExpectSameText();
}

// Pictures: the same PNG twice is stored once; floating pictures keep alignment and wrap.
TEST(DocxWriterTest, PicturesAreStoredOnceAndKeepTheirPlacement) {
    // Sizes in drawings are in EMU, 12700 to the point, so 635000 is a square of 50 points. The
    // picture itself is 20 by 10 pixels, so the extent here and not the pixel size decides its
    // proportions.
    const std::string inlinePicture = "<wp:inline><wp:extent cx=\"635000\" cy=\"635000\"/>" + std::string(kBlip) + "</wp:inline>";
    const std::string centred =
        "<wp:anchor relativeHeight=\"3\"><wp:positionH relativeFrom=\"margin\"><wp:align>center</wp:align></wp:positionH>"
        "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>635000</wp:posOffset></wp:positionV>"
        "<wp:extent cx=\"635000\" cy=\"635000\"/><wp:wrapTight wrapText=\"bothSides\"/>" + std::string(kBlip) + "</wp:anchor>";
    DocxReading source, copy;
    ASSERT_TRUE(source.ReadParts({
        {"word/document.xml", docx_testing::Body("<w:p>" + DrawingRun(inlinePicture) + DrawingRun(inlinePicture) + "</w:p><w:p>" + DrawingRun(centred) + "</w:p>")},
        {"word/_rels/document.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rIdPic\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
         "Target=\"media/p.png\"/></Relationships>"},
        {"word/media/p.png", picture_fixtures::PngBytes(20, 10)},
    }));
    const std::string package = WriteDocx(*source.doc, source.Folder().File("pictures.docx"));
    const std::string document = EntryText(package, "word/document.xml");
    const std::string relationships = EntryText(package, "word/_rels/document.xml.rels");
    // The document shows the picture three times, twice inline and once floating, through one
    // relationship. All three must share image1, and the two checks that follow look for a second
    // or third media file.
    EXPECT_NE(relationships.find("Target=\"media/image1.png\""), std::string::npos) << relationships;
    EXPECT_EQ(relationships.find("image2"), std::string::npos);
    EXPECT_EQ(relationships.find("image3"), std::string::npos);
    EXPECT_NE(document.find("<wp:align>center</wp:align></wp:positionH>"), std::string::npos) << document;
    // Each drawing has an id of its own.
    for (const char* id : {"<wp:docPr id=\"1\"", "<wp:docPr id=\"2\"", "<wp:docPr id=\"3\""})
        EXPECT_NE(document.find(id), std::string::npos) << id;
    // The source asks for tight wrapping but gives no polygon. The writer then supplies the full
    // rectangle, with corners at 0 and 21600 and the first point repeated to close it.
    EXPECT_NE(document.find("<wp:wrapPolygon edited=\"0\"><wp:start x=\"0\" y=\"0\"/><wp:lineTo x=\"21600\" y=\"0\"/>"
                            "<wp:lineTo x=\"21600\" y=\"21600\"/><wp:lineTo x=\"0\" y=\"21600\"/><wp:lineTo x=\"0\" y=\"0\"/>"),
              std::string::npos);
    EXPECT_NE(EntryText(package, "[Content_Types].xml").find("<Default Extension=\"png\" ContentType=\"image/png\"/>"),
              std::string::npos);
    // PNG data is already compressed, so deflating it again would gain next to nothing. The
    // verbose listing names each entry's method, and here it has to be the one without
    // compression.
    if (HaveTool("unzip")) {
        std::string listing;
        if (FILE* pipe = popen(("unzip -v '" + package + "' word/media/image1.png").c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe))
                listing += buffer;
            pclose(pipe);
        }
        EXPECT_NE(listing.find("Stored"), std::string::npos) << listing;
    }
    ASSERT_TRUE(copy.ReadFile(package));
    for (int p = 0; p < source.doc->ParagraphCount(); ++p)
        EXPECT_EQ(Effective(*source.doc, p), Effective(*copy.doc, p));
}

// A table selection copied for the clipboard: written to memory, the body ends with an empty
// paragraph after the table.
TEST(DocxWriterTest, ATableSelectionForTheClipboardEndsWithAnEmptyParagraph) {
    DocxReading source, copy;
    ASSERT_TRUE(source.ReadParts({{"word/document.xml",
                                   docx_testing::Body("<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>cell</w:t>"
                                        "</w:r></w:p></w:tc></w:tr></w:tbl><w:p><w:r><w:t>after</w:t></w:r></w:p>")}}));
    model::TDoc& doc = *source.doc;
    // Looks for the paragraph that ends the table's row. The loop is bounded by the paragraph
    // count, and reaching it means that no table was read, which the check after it reports.
    int rowEnd = 0;
    while (rowEnd < doc.ParagraphCount() && !doc.IsRowEndParagraph(rowEnd))
        ++rowEnd;
    ASSERT_LT(rowEnd, doc.ParagraphCount());
    TMemory memory;
    files::SaveFrame frame;
    frame.document = &doc;
    frame.options.format = model::DocFormat::Docx;
    frame.options.toMemory = true;
    frame.options.memory = &memory;
    frame.options.clipboard = true;
    frame.options.tableSelectionKind = 1;
    // The selection runs to the end of the row-end paragraph, so the paragraph "after" lies
    // outside it. With wholeDocument left on, the range would not be what limits the output.
    frame.options.wholeDocument = false;
    frame.options.range.end.paragraph = rowEnd;
    frame.options.range.end.offset = doc.Paragraph(rowEnd)->Length();
    files::CollectUsedFontsAndColors(frame);
    ASSERT_EQ(formats::WriteDocxPackage(frame), 0);
    const std::string package = source.Folder().File("clip.docx");
    // The package exists just in memory, while both the unzip helper and the reader need a file.
    // It is written in binary mode so that no byte of the archive is changed.
    std::ofstream(package, std::ios::binary) << memory.View();
    const std::string document = EntryText(package, "word/document.xml");
    // The empty paragraph follows the table directly and is the last thing in the body, so the
    // match also shows that the text after the table did not come along.
    EXPECT_NE(document.find("</w:tbl><w:p/></w:body>"), std::string::npos) << document;
    ASSERT_TRUE(copy.ReadFile(package));
    EXPECT_EQ(Effective(*copy.doc, 0), Effective(doc, 0));
}

// The note-number formats travel in the reference styles, and the marks keep their own look:
// what a mark's run does not take from its style is written on the run.
TEST(DocxWriterTest, TheNoteNumberFormatsReadBackAndTheMarksKeepTheirLook) {
    if (!std::filesystem::exists(testing_support::CorpusPath("docx/pandoc/notes.docx")))
        GTEST_SKIP() << "no corpus";
    struct Case {
        const char* source;
        std::int32_t bold, italic, size;
    };
    // The first two cases use a document with notes and the last one has none, so the formats must
    // survive even where no mark uses them. kMixed stands for a slot the format leaves open, and
    // it has to come back as open instead of as a definite value such as 0.
    const Case cases[] = {{"docx/pandoc/notes.docx", 1, 0, 28}, {"docx/pandoc/notes.docx", 0, 1, model::kMixed},
                          {nullptr, 1, model::kMixed, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source ? c.source : "no notes");
        DocxReading source, copy;
        if (c.source)
            ASSERT_TRUE(source.ReadFile(testing_support::CorpusPath(c.source)));
        else
            ASSERT_TRUE(source.ReadParts({{"word/document.xml", docx_testing::Body("<w:p><w:r><w:t>No notes</w:t></w:r></w:p>")}}));
        model::TDoc& doc = *source.doc;
        // The same values are set for footnotes and endnotes. They are set after reading, so the
        // marks already in the text keep the look they had, which now differs from their style.
        for (model::CharFormat* format : {&doc.footnoteReferenceFormat, &doc.endnoteReferenceFormat}) {
            (*format)[model::CharSlot::Bold] = c.bold;
            (*format)[model::CharSlot::Italic] = c.italic;
            (*format)[model::CharSlot::Size] = c.size;
            (*format)[model::CharSlot::VertAlign] = 1;
        }
        const std::string package = WriteDocx(doc, source.Folder().File("notes.docx"));
        ASSERT_TRUE(copy.ReadFile(package));
        // The settings name the separator notes only for the kinds of notes written.
        const std::string settings = EntryText(package, "word/settings.xml");
        const bool notes = !EntryText(package, "word/footnotes.xml").empty();
        EXPECT_EQ(settings.find("<w:footnotePr><w:footnote w:id=\"0\"/><w:footnote w:id=\"1\"/></w:footnotePr>") !=
                      std::string::npos,
                  notes)
            << settings;
        EXPECT_EQ(notes, c.source != nullptr);
        // The pairs hold pointers to the written and the read format, so one loop covers footnotes
        // and endnotes. The four slots compared are the ones that were set above.
        for (const auto& [written, read] : {std::pair{&doc.footnoteReferenceFormat, &copy.doc->footnoteReferenceFormat},
                                            std::pair{&doc.endnoteReferenceFormat, &copy.doc->endnoteReferenceFormat}})
            for (const int slot : {model::CharSlot::Bold, model::CharSlot::Italic, model::CharSlot::Size,
                                   model::CharSlot::VertAlign})
                EXPECT_EQ((*read)[slot], (*written)[slot]) << "slot " << slot;
        ASSERT_EQ(copy.doc->ParagraphCount(), doc.ParagraphCount());
        for (int p = 0; p < doc.ParagraphCount(); ++p)
            EXPECT_EQ(Effective(*copy.doc, p), Effective(doc, p)) << "paragraph " << p;
    }
}

// A list level with a picture bullet: the bullet goes out as VML in the numbering part, its
// picture related from the document part and from the numbering part alike, and reads back.
TEST(DocxWriterTest, PictureBulletsAreWrittenWithTheirLevel) {
    DocxReading source;
    const std::string inlinePicture = "<wp:inline><wp:extent cx=\"114300\" cy=\"114300\"/>" + std::string(kBlip) + "</wp:inline>";
    ASSERT_TRUE(source.ReadParts({
        {"word/document.xml", docx_testing::Body("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
                                   "<w:r><w:t>item</w:t></w:r>" + DrawingRun(inlinePicture) + "</w:p>")},
        {"word/numbering.xml", docx_testing::Root("numbering",
                                                  "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/>"
                                                  "<w:lvlText w:val=\"x\"/></w:lvl></w:abstractNum>"
                                                  "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>")},
        {"word/_rels/document.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rIdPic\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
         "Target=\"media/b.png\"/></Relationships>"},
        {"word/media/b.png", picture_fixtures::PngBytes(12, 12)},
    }));
    ASSERT_FALSE(source.doc->lists.empty());
    ASSERT_GT(source.doc->shapes.Count(), 0);
    // The bullet is set on the model directly: the level gets the handle of the first shape, which
    // is the inline picture of the paragraph. Bullet and text therefore use the same shape, and
    // the check for a second media file below depends on that.
    source.doc->lists[0]->Level(0).pictureBullet = static_cast<std::uint32_t>(source.doc->shapes.GetInt(0));
    const std::string package = WriteDocx(*source.doc, source.Folder().File("bullets.docx"));
    const std::string numbering = EntryText(package, "word/numbering.xml");
    EXPECT_NE(numbering.find("<w:numPicBullet w:numPicBulletId=\"0\"><w:pict><v:shape style=\"width:"), std::string::npos)
        << numbering;
    EXPECT_NE(numbering.find("<w:lvlPicBulletId w:val=\"0\"/>"), std::string::npos);
    if (HaveSchemaOrderCheck())
        EXPECT_EQ(SchemaOrderFaults({package}), "");
    const std::size_t id = numbering.find("r:id=\"");
    ASSERT_NE(id, std::string::npos);
    // The search text r:id=" is six characters long, so the value begins at id + 6 and runs to the
    // next quotation mark. The length subtracts that start again.
    const std::string reference = numbering.substr(id + 6, numbering.find('"', id + 6) - id - 6);
    // The id read from the numbering part must be defined in both relationship parts, so the
    // writer has to use one and the same id in each.
    for (const char* part : {"word/_rels/numbering.xml.rels", "word/_rels/document.xml.rels"})
        EXPECT_NE(EntryText(package, part).find("Id=\"" + reference + "\""), std::string::npos) << part;
    // The inline picture and the bullet are one media file.
    EXPECT_EQ(EntryText(package, "word/_rels/document.xml.rels").find("image2"), std::string::npos);
    DocxReading back;
    ASSERT_TRUE(back.ReadFile(package));
    ASSERT_FALSE(back.doc->lists.empty());
    // The lookup asks for a shape, so a level that lost its bullet or points to something else
    // gives null. The test stops there, before the picture is used.
    auto* bullet = model::LookupModelObjectAs<model::TShape>(back.doc->lists[0]->Level(0).pictureBullet,
                                                             model::ModelObjectKind::Shape);
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(bullet->Picture().Kind(), model::GraphicKind::Png);
}

// The caret and the table-selection kind travel as our markers in the extended properties,
// each only where it belongs; a style that numbers with a list level is that level's style.
TEST(DocxWriterTest, TheCaretTheTableSelectionKindAndLevelStylesAreWritten) {
    DocxReading source;
    ASSERT_TRUE(source.ReadParts({
        {"word/document.xml",
         docx_testing::Body("<w:p><w:r><w:t>One</w:t></w:r></w:p>" + StyledParagraph("Step", "Two steps"))},
        {"word/styles.xml",
         docx_testing::Root("styles", ParagraphStyle("Normal", "Normal") +
                                          ParagraphStyle("Step", "Step", "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>"))},
        {"word/numbering.xml", docx_testing::Root("numbering",
                                                  "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
                                                  "<w:lvlText w:val=\"%1.\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/>"
                                                  "<w:lvlText w:val=\"%1.%2.\"/></w:lvl></w:abstractNum>"
                                                  "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>")},
    }));
    model::TDoc& doc = *source.doc;
    // The cursor stands in paragraph 1 at offset 4, and the same two numbers are expected in the
    // markers and in what the reader reports.
    doc.cursor = model::DocPosition{1, 4, 0, 0};
    // Each case sets the request for the caret, the copy flag and the safe-copy option. An
    // ordinary copy drops the caret though it was asked for, while a safe copy keeps it though
    // nobody asked and the copy flag is set.
    struct Case {
        const char* name;
        bool saveCaret, copy, safeCopy;
        std::int32_t paragraph;  // read back, -1 none
    } cases[] = {
        {"caret asked for", true, false, false, 1},
        {"caret not asked for", false, false, false, -1},
        {"a copy elsewhere", true, true, false, -1},
        {"a safe copy", false, true, true, 1},
    };
    for (const Case& c : cases) {
        files::SaveFrame frame;
        frame.document = &doc;
        frame.targetPath = Utf8ToWide(source.Folder().File(std::string(c.name) + ".docx"));
        frame.options.saveCaretPosition = c.saveCaret;
        frame.options.safeCopy = c.safeCopy;
        if (c.copy)
            frame.options.flags |= files::SaveFlag::Copy;
        files::CollectUsedFontsAndColors(frame);
        ASSERT_EQ(formats::WriteDocxPackage(frame), 0);
        const std::string package = WideToUtf8(frame.targetPath);
        const std::string app = EntryText(package, "docProps/app.xml");
        // The markers are expected just where the reader should find a caret, so one number in the
        // table drives both checks. Where there is none, the reader's value stays at its initial
        // -1.
        EXPECT_EQ(app.find("<!-- qlr:caretPosPar=1 --><!-- qlr:caretPosChar=4 -->") != std::string::npos, c.paragraph >= 0)
            << c.name << "\n" << app;
        EXPECT_EQ(app.find("qlr:tblSelType"), std::string::npos) << c.name;
        DocxReading back;
        ASSERT_TRUE(back.ReadFile(package));
        EXPECT_EQ(back.caretParagraph, c.paragraph) << c.name;
        if (c.paragraph >= 0)
            EXPECT_EQ(back.caretOffset, 4) << c.name;
        // The numbering part does not depend on the caret options, so it is examined once, for the
        // first case, which is recognised by its address.
        if (&c == &cases[0]) {
            // The style numbers with the list's second level, and only there.
            const std::string numbering = EntryText(package, "word/numbering.xml");
            // The link to the style has to lie between the start of the second level and that
            // level's end. The last search goes on from there and finds no further link, and the
            // comparison with the level's start rules out one in the first level, as find gives
            // the earliest.
            const std::size_t second = numbering.find("<w:lvl w:ilvl=\"1\">");
            const std::size_t link = numbering.find("<w:pStyle w:val=\"Step\"/>");
            ASSERT_NE(second, std::string::npos) << numbering;
            EXPECT_GT(link, second) << numbering;
            EXPECT_LT(link, numbering.find("</w:lvl>", second)) << numbering;
            EXPECT_EQ(numbering.find("<w:pStyle", link + 1), std::string::npos) << numbering;
        }
    }

    // A copy for the clipboard names its table-selection kind, and keeps no caret.
    TMemory memory;
    files::SaveFrame frame;
    frame.document = &doc;
    frame.options.toMemory = true;
    frame.options.memory = &memory;
    frame.options.clipboard = true;
    frame.options.flags |= files::SaveFlag::Copy;
    // The caret is asked for here as well, so that its absence below shows the clipboard copy
    // leaving it out and not merely a missing request.
    frame.options.saveCaretPosition = true;
    frame.options.tableSelectionKind = 3;
    ASSERT_EQ(formats::WriteDocxPackage(frame), 0);
    const std::string package = source.Folder().File("clipboard.docx");
    std::ofstream(package, std::ios::binary) << memory.View();
    const std::string app = EntryText(package, "docProps/app.xml");
    EXPECT_NE(app.find("<!-- qlr:tblSelType=3 -->"), std::string::npos) << app;
    EXPECT_EQ(app.find("qlr:caretPos"), std::string::npos) << app;
    // The pasting side learns that a whole table was copied.
    DocxReading pasted;
    ASSERT_TRUE(pasted.ReadFile(package));
    EXPECT_EQ(pasted.doc->copiedTableSelection, 3);
}

// What a section keeps besides its page: the break before it, line numbers, unequal columns,
// the "no endnotes here" switch and its own note settings come back from the file.
TEST(DocxWriterTest, SectionSettingsSurviveTheRoundTrip) {
    // The column widths and the gap fill the text area exactly: 3360 + 400 + 5600 = 9360, which is
    // the page's 12240 less two margins of 1440. The start of the line numbers is 9 in the file
    // and becomes 10 in the model.
    const std::string first =
        "<w:sectPr><w:footnotePr><w:pos w:val=\"beneathText\"/><w:numFmt w:val=\"lowerRoman\"/><w:numStart w:val=\"3\"/>"
        "<w:numRestart w:val=\"eachPage\"/></w:footnotePr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
        "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\"/>"
        "<w:lnNumType w:countBy=\"5\" w:distance=\"360\" w:start=\"9\" w:restart=\"continuous\"/>"
        "<w:cols w:equalWidth=\"0\" w:space=\"500\" w:num=\"2\" w:sep=\"1\"><w:col w:w=\"3360\" w:space=\"400\"/><w:col w:w=\"5600\"/></w:cols>"
        "<w:noEndnote/></w:sectPr>";
    // The continuous type stands in this second section's properties, but the model keeps it as
    // the break kind of section 0, the section that comes before the break. The second section
    // also differs in orientation and note numbering, so settings that slipped from one section to
    // the other would show.
    const std::string second = "<w:sectPr><w:endnotePr><w:numFmt w:val=\"upperLetter\"/></w:endnotePr><w:type w:val=\"continuous\"/>"
                               "<w:pgSz w:w=\"15840\" w:h=\"12240\" w:orient=\"landscape\"/></w:sectPr>";
    DocxReading source, back;
    ASSERT_TRUE(source.ReadParts({{"word/document.xml",
                                   docx_testing::Body("<w:p><w:pPr>" + first + "</w:pPr><w:r><w:t>One</w:t></w:r></w:p>"
                                                      "<w:p><w:r><w:t>Two</w:t></w:r></w:p>" + second)}}));
    ASSERT_EQ(source.doc->SectionCount(), 2);
    const std::string package = WriteDocx(*source.doc, source.Folder().File("sections.docx"));
    ASSERT_TRUE(back.ReadFile(package));
    ASSERT_EQ(back.doc->SectionCount(), 2);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const model::TSection& a = *source.doc->Section(s);
        const model::TSection& b = *back.doc->Section(s);
        EXPECT_EQ(b.format.breakKind, a.format.breakKind);
        EXPECT_EQ(b.format.columnCount, a.format.columnCount);
        EXPECT_EQ(b.format.equalWidths, a.format.equalWidths);
        EXPECT_EQ(b.format.lineBetween, a.format.lineBetween);
        // The loop runs over the source's columns, after their count has been compared. The gap is
        // compared for the first column only, since no column follows the second.
        for (int c = 0; c < a.format.columnCount; ++c)
            EXPECT_EQ(b.format.columns[c].width, a.format.columns[c].width) << c;
        EXPECT_EQ(b.format.columns[0].spaceAfter, a.format.columns[0].spaceAfter);
        EXPECT_EQ(b.pageSetup.lineNumberInterval, a.pageSetup.lineNumberInterval);
        EXPECT_EQ(b.pageSetup.lineNumberDistance, a.pageSetup.lineNumberDistance);
        EXPECT_EQ(b.pageSetup.firstLineNumber, a.pageSetup.firstLineNumber);
        EXPECT_EQ(b.pageSetup.lineNumberRestart, a.pageSetup.lineNumberRestart);
        EXPECT_EQ(b.pageSetup.noEndnotesHere, a.pageSetup.noEndnotesHere);
        EXPECT_EQ(b.pageSetup.orientation, a.pageSetup.orientation);
        EXPECT_EQ(b.footnotes, a.footnotes);
        EXPECT_EQ(b.endnotes, a.endnotes);
    }
    // The source is what the test means it to be.
    EXPECT_EQ(source.doc->Section(0)->format.breakKind, model::SectionBreakKind::Continuous);
    // These fixed values guard the comparison above: if the reader ignored a setting both times,
    // the two documents would still agree. Lower-case Roman numbers are format 2 here and
    // upper-case letters format 3.
    EXPECT_EQ(source.doc->Section(0)->format.columns[1].width, 5600);
    EXPECT_EQ(source.doc->Section(0)->pageSetup.firstLineNumber, 10);
    EXPECT_EQ(source.doc->Section(0)->footnotes.numberFormat, 2);
    EXPECT_EQ(source.doc->Section(1)->endnotes.numberFormat, 3);
    if (HaveSchemaOrderCheck())
        EXPECT_EQ(SchemaOrderFaults({package}), "");
}

// Whether a line separates the notes from the text is kept in the notes parts, which a
// document without notes gets for that alone.
TEST(DocxWriterTest, SeparatorLinesSwitchedOffAreKeptWithoutNotes) {
    // The value is a set of two bits. With both on, as in 3, there is nothing to record and
    // neither notes part is written. As soon as one is off, both the footnotes and the endnotes
    // part appear, even though the text has no notes.
    for (const std::uint8_t separators : {3, 2, 1, 0}) {
        SCOPED_TRACE(static_cast<int>(separators));
        DocxReading source, back;
        ASSERT_TRUE(source.ReadParts({{"word/document.xml", docx_testing::Body("<w:p><w:r><w:t>No notes</w:t></w:r></w:p>")}}));
        source.doc->noteSeparators = separators;
        const std::string package = WriteDocx(*source.doc, source.Folder().File("separators.docx"));
        const std::string footnotes = EntryText(package, "word/footnotes.xml");
        EXPECT_EQ(footnotes.empty(), separators == 3);
        EXPECT_EQ(EntryText(package, "word/endnotes.xml").empty(), separators == 3);
        // Bit 1 belongs to the footnotes: for 3 the part is absent, for 1 it holds a separator
        // element, and for 2 and 0 it must be there without one.
        if (!footnotes.empty())
            EXPECT_EQ(footnotes.find("<w:separator/>") != std::string::npos, (separators & 1) != 0) << footnotes;
        ASSERT_TRUE(back.ReadFile(package));
        EXPECT_EQ(back.doc->noteSeparators & 3, separators);
    }
}

// Only the lists something refers to are written, numbered from 1 as the save flow numbers
// them; a document that numbers nothing has no numbering part.
TEST(DocxWriterTest, OnlyTheListsInUseAreWritten) {
    // Two lists are defined, one with Roman and one with decimal numbers, and the paragraph refers
    // to the second. A writer that put out every list, or kept the file's own numbers, would fail
    // the checks below.
    const std::string numbering = docx_testing::Root(
        "numbering",
        "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"upperRoman\"/><w:lvlText w:val=\"%1)\"/></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>");
    const std::string numbered = "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr></w:pPr><w:r><w:t>item</w:t></w:r></w:p>";
    for (const bool used : {true, false}) {
        SCOPED_TRACE(used ? "the second list numbers a paragraph" : "no list in use");
        DocxReading source;
        ASSERT_TRUE(source.ReadParts({{"word/document.xml", docx_testing::Body(used ? numbered : "<w:p><w:r><w:t>item</w:t></w:r></w:p>")},
                                      {"word/numbering.xml", numbering}}));
        ASSERT_EQ(source.doc->lists.size(), 2u);
        const std::string package = WriteDocx(*source.doc, source.Folder().File("lists.docx"));
        const std::string written = EntryText(package, "word/numbering.xml");
        if (!used) {
            // With no list in use both the part and its entry in the content types must be
            // missing, since naming a part that is not there would leave the package inconsistent.
            EXPECT_EQ(written, "");
            EXPECT_EQ(EntryText(package, "[Content_Types].xml").find("numbering"), std::string::npos);
            continue;
        }
        EXPECT_EQ(written.find("upperRoman"), std::string::npos) << written;
        // The list that was number 2 is now number 1, but it still points to the abstract
        // definition 1: the two kinds of number are given out separately. The paragraph in the
        // document part has to follow the new number.
        EXPECT_NE(written.find("<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>"), std::string::npos) << written;
        EXPECT_EQ(written.find("<w:num w:numId=\"2\""), std::string::npos) << written;
        EXPECT_NE(EntryText(package, "word/document.xml").find("<w:numId w:val=\"1\"/>"), std::string::npos);
        DocxReading back;
        ASSERT_TRUE(back.ReadFile(package));
        ASSERT_EQ(back.doc->lists.size(), 1u);
        const model::TAutoList* list = model::ListFromHandle(
            static_cast<std::uint32_t>(model::GetParFormatAttr(back.doc->Paragraph(0)->format, model::ParAttr::List)));
        // The paragraph's handle must lead to the very list object the document owns, which is why
        // addresses are compared. Its level text then shows that it is the decimal list and not
        // the Roman one.
        ASSERT_EQ(list, back.doc->lists[0].get());
        EXPECT_EQ(formats::DocxLevelText(list->Level(0).numberText), u"%1.");
    }
}

// The revision number belongs to the document's own file; a backup, a safe copy or a copy for
// the clipboard is no revision of it. Every file written carries the time of its saving as its
// modification date and the document's creation date; only the own file gives the document the
// new date.
TEST(DocxWriterTest, ASideCopyCarriesNoRevisionNumberAndEveryFileTheTimeOfSaving) {
    DocxReading source;
    ASSERT_TRUE(source.ReadParts({{"word/document.xml", docx_testing::Body("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>")}}));
    source.doc->properties.revision = 7;
    // Dates are numbers of days with the time as a fraction, so a date and a time are added, and
    // one second is 1/86400.
    const double created = EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 0);
    const double modifiedBefore = EncodeDate(2002, 3, 4) + EncodeTime(5, 6, 7, 0);
    const double second = 1.0 / 86400;
    struct Case {
        const char* name;
        // The case names the option to switch on through a pointer to member, so one loop serves
        // all kinds of copy. A null pointer stands for the document's own file, for which no
        // option is set.
        bool files::SaveOptions::*copyKind;
    } cases[] = {{"own file", nullptr},
                 {"backup", &files::SaveOptions::backup},
                 {"safe copy", &files::SaveOptions::safeCopy},
                 {"clipboard", &files::SaveOptions::clipboard}};
    for (const Case& c : cases) {
        files::SaveFrame frame;
        frame.document = source.doc.get();
        frame.targetPath = Utf8ToWide(source.Folder().File(std::string(c.name) + ".docx"));
        if (c.copyKind)
            frame.options.*c.copyKind = true;
        // Both dates are put back at the start of each round, because saving the own file gives
        // the document a new modification date and the next case would begin with it.
        source.doc->properties.created = created;
        source.doc->properties.modified = modifiedBefore;
        const double before = Now();
        ASSERT_EQ(formats::WriteDocxPackage(frame), 0) << c.name;
        const double after = Now();
        const std::string core = EntryText(WideToUtf8(frame.targetPath), "docProps/core.xml");
        ASSERT_NE(core.find("cp:coreProperties"), std::string::npos) << c.name;
        EXPECT_EQ(core.find("<cp:revision>7</cp:revision>") != std::string::npos, c.copyKind == nullptr) << c.name << "\n" << core;
        // The document's 04:05:06 is expected in the file with the same hour and a "Z". Dates are
        // converted from local time, so this holds where the test runs in a zone without an offset
        // from UTC on that day.
        EXPECT_NE(core.find("<dcterms:created xsi:type=\"dcterms:W3CDTF\">2001-02-03T04:05:06Z</dcterms:created>"),
                  std::string::npos) << c.name << "\n" << core;
        DocxReading copy;
        ASSERT_TRUE(copy.ReadFile(WideToUtf8(frame.targetPath))) << c.name;
        EXPECT_EQ(copy.doc->properties.created, created) << c.name;
        // The file keeps whole seconds, so the date read back may lie up to a second before the
        // time noted ahead of the save: a save at 10:00:05.8 is stored as 10:00:05. The upper
        // bound needs no such room.
        EXPECT_GE(copy.doc->properties.modified, before - second) << c.name << "\n" << core;
        EXPECT_LE(copy.doc->properties.modified, after) << c.name << "\n" << core;
        // A side copy must leave the document's own modification date alone. After saving the own
        // file, the document has to hold the same date that a reader finds in the package.
        EXPECT_EQ(source.doc->properties.modified, c.copyKind ? modifiedBefore : copy.doc->properties.modified) << c.name;
    }
}

// Central Europe for one test: one hour ahead of UTC in winter, two in summer.
class CentralEuropeanTime {
public:
    // The zone of the process is remembered before it is replaced, and tzset makes the C library
    // take up the change. In the POSIX form the sign is reversed, so CET-1 means one hour ahead of
    // UTC. Summer time runs from the last Sunday of March to the last Sunday of October, ending at
    // 3 o'clock.
    CentralEuropeanTime() {
        if (const char* zone = std::getenv("TZ"))
            saved_ = zone;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    // Restores the zone however the test ends, as the variable belongs to the whole process and
    // later tests would otherwise run in this one.
    ~CentralEuropeanTime() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all. That is kept apart from a TZ set to an empty text, because
    // the first must be removed again and the second put back.
    std::optional<std::string> saved_;
};

// The document keeps local times and the package UTC, each date by the offset at its own date;
// a reader takes "Z" as UTC, an offset as that zone's time and a bare time as local already.
TEST(DocxWriterTest, DatesAreUniversalInThePackageAndLocalInTheDocument) {
    // The zone has to be in place before any date is converted, and as the first local object it
    // is also the last to be destroyed, so all readings and writings of this test take place in
    // it.
    CentralEuropeanTime zone;
    DocxReading source;
    ASSERT_TRUE(source.ReadParts({{"word/document.xml", docx_testing::Body("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>")}}));
    model::DocumentProperties& p = source.doc->properties;
    // One date lies in winter and one in summer, so a single offset for both would fail. The
    // winter time 04:05:06 loses one hour and becomes 03:05:06; the summer time 00:30 loses two
    // and falls on the day before, at 22:30.
    p.created = EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 0);
    p.printed = EncodeDate(2001, 7, 3) + EncodeTime(0, 30, 0, 0);
    std::string package;
    {
        platform::ScopedVirtualClock clock;  // saved at 15 January 2024, 09:00 local
        package = WriteDocx(*source.doc, source.Folder().File("dates.docx"));
    }
    const std::string core = EntryText(package, "docProps/core.xml");
    for (const char* written : {">2001-02-03T03:05:06Z</dcterms:created>", ">2024-01-15T08:00:00Z</dcterms:modified>",
                                ">2001-07-02T22:30:00Z</cp:lastPrinted>"})
        EXPECT_NE(core.find(written), std::string::npos) << written << "\n" << core;
    DocxReading copy;
    ASSERT_TRUE(copy.ReadFile(package));
    EXPECT_EQ(copy.doc->properties.created, p.created);
    EXPECT_EQ(copy.doc->properties.printed, p.printed);
    EXPECT_EQ(copy.doc->properties.modified, EncodeDate(2024, 1, 15) + EncodeTime(9, 0, 0, 0));

    struct Case {
        const char* text;
        double local;  // 0: not a date
    } cases[] = {
        {"2001-02-03T04:05:06Z", EncodeDate(2001, 2, 3) + EncodeTime(5, 5, 6, 0)},
        {"2001-07-03T04:05:06Z", EncodeDate(2001, 7, 3) + EncodeTime(6, 5, 6, 0)},
        {"2001-02-03T04:05:06.25+05:30", EncodeDate(2001, 2, 2) + EncodeTime(23, 35, 6, 0)},
        {"2001-02-03T23:05:06-03:00", EncodeDate(2001, 2, 4) + EncodeTime(3, 5, 6, 0)},
        {"2001-02-03T04:05:06", EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 0)},
        {"2001-02-03T04:05:06+5", 0},
        {"2001-02-03T04:05:06+99:00", 0},
        {"2001-02-03", 0},
    };
    for (const Case& c : cases) {
        const docx_testing::Parts parts = {
            {"word/document.xml", docx_testing::Body("<w:p/>")},
            {"docProps/core.xml", std::string("<?xml version=\"1.0\"?><cp:coreProperties "
                                              "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                                              "xmlns:dcterms=\"http://purl.org/dc/terms/\"><dcterms:created>") +
                                      c.text + "</dcterms:created></cp:coreProperties>"}};
        // The helper's content types do not name the core properties, so an entry for them is put
        // in just before the closing tag. The finished part is then placed first in the package.
        std::string types = docx_testing::ContentTypes(parts);
        types.insert(types.rfind("</Types>"), "<Override PartName=\"/docProps/core.xml\" ContentType=\""
                                              "application/vnd.openxmlformats-package.core-properties+xml\"/>");
        docx_testing::Parts withTypes = parts;
        withTypes.insert(withTypes.begin(), {"[Content_Types].xml", types});
        DocxReading read;
        // The second argument tells ReadParts that the content types are already among the parts;
        // otherwise it would add a second part of the same name.
        ASSERT_TRUE(read.ReadParts(withTypes, false)) << c.text;
        // The tolerance is in days, and 1e-9 of a day is less than a tenth of a millisecond. It
        // takes up rounding in the sums but would not hide a quarter of a second that had been
        // kept.
        EXPECT_NEAR(read.doc->properties.created, c.local, 1e-9) << c.text;
    }
}

// Makes a save fail halfway by taking away picture data that the writer has to copy into the
// package. The existing file at the target must then be unchanged, with nothing left beside it,
// and the writer must report 2.
TEST(DocxWriterTest, AFailedSaveLeavesTheOldFileWhole) {
    const std::string path = testing_support::CorpusPath("docx/pandoc/inline_images.docx");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no corpus";
    DocxReading source;
    ASSERT_TRUE(source.ReadFile(path));
    // The JPEG picture's data is gone: the package cannot be completed.
    bool removed = false;
    // Goes through all shapes and deletes the file behind each JPEG. The removal stands on the
    // left of the "or" so that it is carried out for every such picture, even after one has
    // already been removed.
    for (int i = 0; i < source.doc->shapes.Count(); ++i)
        if (auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(source.doc->shapes.GetInt(i)),
                                                                    model::ModelObjectKind::Shape))
            if (shape->Picture().Kind() == model::GraphicKind::Jpeg)
                removed = std::filesystem::remove(shape->Picture().FileName()) || removed;
    ASSERT_TRUE(removed);
    testing_support::TempFolder folder;
    const std::string target = folder.Write("old.docx", "the old file");
    files::SaveFrame frame;
    frame.document = source.doc.get();
    frame.targetPath = Utf8ToWide(target);
    EXPECT_EQ(formats::WriteDocxPackage(frame), 2);
    EXPECT_EQ(testing_support::ReadFile(target), "the old file");
    // The folder must hold a single entry, the old file. A temporary or half-written package left
    // behind by the failed save would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 1);
    // A target in a folder that does not exist is the other way to fail, and it gives the same
    // code.
    frame.targetPath = Utf8ToWide(folder.File("no/such/folder/out.docx"));
    EXPECT_EQ(formats::WriteDocxPackage(frame), 2);
}

}  // namespace

namespace {

// Puts everything the corpus test compares into one text: a line for each paragraph with its
// story, then sections, properties, languages, style keys, tab width and hyphenation. Two
// documents count as the same when these texts are equal, so a field left out here is a field the
// corpus test does not watch.
std::string WholeDocument(model::TDoc& doc) {
    std::string out;
    // The document's last paragraph has no mark: DOCX keeps no format for it, and a last
    // paragraph with text gets a mark of its own.
    const int mainEnd = std::min(doc.GetStoryEnd(model::Story::Main), doc.ParagraphCount() - 1);
    // If the last paragraph of the main text is empty, it is passed over and the one before counts
    // as the last. With paragraphs 0 to 4 and an empty number 4, mainLast is 3 and the loop skips
    // 4. Paragraphs after mainEnd belong to other stories and are kept.
    int mainLast = mainEnd;
    if (mainLast > 0 && doc.Paragraph(mainLast)->Length() == 0)
        --mainLast;
    for (int p = 0; p < doc.ParagraphCount(); ++p) {
        if (p > mainLast && p <= mainEnd)
            continue;
        std::string text = Effective(doc, p);
        // Takes the six characters of the mark's tag off the last main paragraph. One of the two
        // documents may have that mark and the other not, and this difference is not to be
        // reported.
        if (p == mainLast && text.ends_with("<23:2>"))
            text.resize(text.size() - 6);
        out += std::to_string(doc.GetStoryOfParagraph(p)) + ":" + text + "\n";
    }
    out += "sections " + std::to_string(doc.SectionCount());
    for (int i = 0; i < doc.SectionCount(); ++i) {
        const model::PageSetup& page = doc.Section(i)->pageSetup;
        for (const int value : {page.pageWidth, page.pageHeight, page.leftMargin, page.rightMargin, page.topMargin,
                                page.bottomMargin, int(page.oddAndEven), int(page.mirrorMargins), int(page.firstPage),
                                int(doc.Section(i)->format.columnCount)})
            out += " " + std::to_string(value);
    }
    const model::DocumentProperties& p = doc.properties;
    for (const std::u16string* text : {&p.title, &p.subject, &p.author, &p.keywords, &p.comments, &p.category, &p.company, &p.manager})
        out += " [" + WideToUtf8(*text) + "]";
    // Dates are compared in whole seconds. A day number times 86400 gives seconds, and the cast
    // cuts off what is smaller, which the file would not keep.
    out += " " + std::to_string(static_cast<long long>(p.created * 86400)) + " " + std::to_string(static_cast<long long>(p.modified * 86400));
    out += " language " + std::to_string(doc.defaultLanguage) + " text language " +
           std::to_string(doc.defaultCharFormat[model::CharSlot::Language]) + " keys";
    // The keys are printed in list order without the style names, so the styles must come back in
    // the same order and number for the texts to agree.
    for (int i = 0; i < doc.styleList->Count(); ++i)
        out += " " + std::to_string((*doc.styleList)[i].hotKey);
    out += " tab " + std::to_string(doc.defaultTabWidth) + " hyphens " + std::to_string(doc.autoHyphenation) + " " +
           std::to_string(doc.hyphenationZone) + " " + std::to_string(doc.hyphenateCapitals) + " " +
           std::to_string(doc.hyphenationLimit);
    return out;
}

}  // namespace

// Read from the corpus, written as DOCX and read again: the same model, except where DOCX
// holds less or a part of the writer is still to come.
const std::pair<const char*, const char*> kRoundTripExceptions[] = {
    {"docx/pandoc/unicode.docx", "a symbol-font character outside the code page is read back as a byte"},
    {"rtf/rtfparserkit/testJapaneseUtf8Encoding.rtf", "a soft-hyphen byte in the text is read back as an optional hyphen"},
};

// Takes each file that the manifest marks as loading, in DOCX or RTF form, through the writer and
// back, and compares the two models as text. Files from the exception list are left out, each for
// the reason noted there.
TEST(DocxWriterCorpus, FilesSurviveTheRoundTrip) {
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    std::ifstream in(testing_support::CorpusPath("MANIFEST.tsv"));
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
        // A manifest line is split at tabs into path, format, source, licence and outcome. The
        // fields are read in sequence, so the columns that are not used must be read too in order
        // to reach the outcome.
        std::istringstream fields(line);
        std::string path, format, source, licence, outcome;
        std::getline(fields, path, '\t');
        std::getline(fields, format, '\t');
        std::getline(fields, source, '\t');
        std::getline(fields, licence, '\t');
        std::getline(fields, outcome, '\t');
        if (outcome != "loads" || (format != "docx" && format != "rtf"))
            continue;
        if (std::any_of(std::begin(kRoundTripExceptions), std::end(kRoundTripExceptions),
                        [&](const auto& e) { return path == e.first; }))
            continue;
        DocxReading original, copy;
        std::unique_ptr<model::TDoc> rtf;
        // The pointer leads either into original or to the RTF document, and both live until the
        // end of the round, so it stays valid for the comparison after the write.
        model::TDoc* doc = nullptr;
        if (format == "docx") {
            ASSERT_TRUE(original.ReadFile(testing_support::CorpusPath(path))) << path;
            doc = original.doc.get();
        } else {
            const std::string bytes = testing_support::ReadFile(testing_support::CorpusPath(path));
            rtf = std::make_unique<model::TDoc>(true);
            files::OpenContext open(*rtf, bytes.data(), bytes.size());
            ASSERT_TRUE(files::ReadRtf(open)) << path;
            files::RunPostLoadFixUps(open);
            doc = rtf.get();
        }
        const std::string out = copy.Folder().File("out.docx");
        files::SaveFrame frame;
        frame.document = doc;
        frame.targetPath = Utf8ToWide(out);
        files::CollectUsedFontsAndColors(frame);
        ASSERT_EQ(formats::WriteDocxPackage(frame), 0) << path;
        ASSERT_TRUE(copy.ReadFile(out)) << path;
        ++compared;
        // Both texts are made after the save. Writing the own file also gives the source its new
        // modification date, so a text made earlier would differ from the copy in that date.
        const std::string a = WholeDocument(*doc), b = WholeDocument(*copy.doc);
        if (a == b)
            continue;
        // Finds the first character at which the texts part. The message then shows 160 characters
        // of each, beginning up to 60 before that place; a difference at 200 is shown from 140 on.
        // If one text is the start of the other, the place is the end of the shorter.
        std::size_t k = 0;
        while (k < a.size() && k < b.size() && a[k] == b[k])
            ++k;
        const std::size_t from = k > 60 ? k - 60 : 0;
        ADD_FAILURE() << path << " differs at " << k << "\n  read:    " << a.substr(from, 160)
                      << "\n  written: " << b.substr(from, 160);
    }
    // A lower bound on the files compared, so that a manifest with changed column contents, which
    // would filter out every line, cannot make the test pass with nothing done.
    EXPECT_GE(compared, 100);
}

namespace {

// Files whose whole text our readers keep.
const char* const kLibreOfficeFiles[] = {
    "docx/pandoc/codeblock.docx", "docx/pandoc/comments.docx", "docx/pandoc/definition_list.docx",
    "docx/pandoc/drop_cap.docx", "docx/pandoc/enumerated_headings.docx", "docx/pandoc/hanging_indent.docx",
    "docx/pandoc/headers.docx", "docx/pandoc/inline_formatting.docx", "docx/pandoc/inline_images.docx",
    "docx/pandoc/link_in_notes.docx", "docx/pandoc/links.docx", "docx/pandoc/lists.docx",
    "docx/pandoc/lists_restarting.docx", "docx/pandoc/lists_sublist_reset.docx", "docx/pandoc/notes.docx",
    "docx/pandoc/numbered_header.docx", "docx/pandoc/special_punctuation.docx", "docx/pandoc/table_one_row.docx",
    "docx/pandoc/tabs.docx", "docx/pandoc/unicode.docx", "rtf/pandoc/heading.rtf", "rtf/pandoc/link.rtf",
    "rtf/pandoc/unicode.rtf", "rtf/rtfparserkit/testStyles.rtf", "rtf/rtfparserkit/testSpecialChars.rtf",
};

}  // namespace

// An independent word processor opens what we write and finds the text of the original, laid
// out on as many pages as the original (one more or less beyond two pages).
TEST(DocxWriterCorpus, LibreOfficeReadsTheReferenceTextFromOurFiles) {
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    if (!HaveTool("soffice"))
        GTEST_SKIP() << "soffice is not installed (scripts/setup.sh installs libreoffice-writer-nogui)";
    // This object reads no document in the test; it lends its folder for the copies, the originals
    // and what the other programs make of them.
    DocxReading copies;
    const testing_support::TempFolder& folder = copies.Folder();
    std::vector<std::string> names;
    std::vector<std::string> texts;  // our copies and the originals, for LibreOffice's text
    for (const char* file : kLibreOfficeFiles) {
        const std::string path = testing_support::CorpusPath(file);
        DocxReading original;
        std::unique_ptr<model::TDoc> rtf;
        model::TDoc* doc;
        if (std::string(file).ends_with(".docx")) {
            ASSERT_TRUE(original.ReadFile(path)) << file;
            doc = original.doc.get();
        } else {
            const std::string bytes = testing_support::ReadFile(path);
            rtf = std::make_unique<model::TDoc>(true);
            files::OpenContext open(*rtf, bytes.data(), bytes.size());
            ASSERT_TRUE(files::ReadRtf(open)) << file;
            files::RunPostLoadFixUps(open);
            doc = rtf.get();
        }
        // Copies and originals are numbered alike but named differently, because all of them are
        // converted into one output folder, where files of the same name would overwrite each
        // other. The number is also the file's place in the list, which the loop below uses to
        // find its way back.
        const std::string name = "copy" + std::to_string(names.size());
        WriteDocx(*doc, folder.File(name + ".docx"));
        // When the variable is set, it names an existing folder that keeps the written packages
        // after the run, so they can be opened by hand.
        if (std::getenv("QUILLORA_KEEP_DOCX"))
            std::filesystem::copy_file(folder.File(name + ".docx"), std::string(std::getenv("QUILLORA_KEEP_DOCX")) + "/" + name + ".docx",
                                       std::filesystem::copy_options::overwrite_existing);
        const std::string extension = std::string(file).substr(std::string(file).rfind('.'));
        const std::string copyOfOriginal = folder.File("original" + std::to_string(names.size()) + extension);
        std::filesystem::copy_file(path, copyOfOriginal);
        texts.insert(texts.end(), {folder.File(name + ".docx"), copyOfOriginal});
        names.push_back(name);
    }
    // python-docx, another independent reader, opens every copy.
    // The Debian package serves the system's interpreter.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (std::system((python + " -c 'import docx' >/dev/null 2>&1").c_str()) == 0) {
        // The command changes into the folder first, so the packages can be passed by their bare
        // names. The short script opens each one, and the first that cannot be opened ends it with
        // an error and a status other than 0.
        std::string check = "cd '" + folder.Path().string() + "' && " + python + " -c 'import docx, sys\nfor p in sys.argv[1:]: docx.Document(p)'";
        for (const std::string& name : names)
            check += " " + name + ".docx";
        EXPECT_EQ(std::system(check.c_str()), 0);
    } else {
        GTEST_LOG_(INFO) << "python3-docx is not installed; that check is skipped";
    }
    // All files go through a single conversion, copies and originals together, as starting the
    // program anew for each would take far longer. The text comparison cannot do without the
    // result, so a failure ends the test.
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice(texts, "txt:Text (encoded):UTF8", folder.File("out")));
    std::vector<std::string> copyFiles;
    for (const std::string& name : names)
        copyFiles.push_back(folder.File(name + ".docx"));
    // The page counts are an additional check: where pdfinfo is missing, or the conversion to PDF
    // fails, the texts are still compared and only the pages are left out.
    const bool pdfMade = HaveTool("pdfinfo") && testing_support::ConvertWithLibreOffice(copyFiles, "pdf", folder.File("pdf"));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(kLibreOfficeFiles[i]);
        const std::string converted = folder.File("out/" + names[i] + ".txt");
        ASSERT_TRUE(std::filesystem::exists(converted));
        const std::string text = corpus_text::VisibleText(testing_support::ReadFile(converted));
        const std::string reference = testing_support::ReadFile(testing_support::CorpusPath(kLibreOfficeFiles[i]) + ".ref.txt");
        // Some references were made by other tools (notes gathered at the end, small capitals
        // in capitals); then the text must be what the same program makes of the original.
        if (text != corpus_text::VisibleText(reference)) {
            // The reference differs, so the text that the same program made of the original is
            // fetched by the file's number. Conversion habits of the program are then the same on
            // both sides, and what remains comes from our writing.
            const std::string original = folder.File("out/original" + std::to_string(i) + ".txt");
            EXPECT_EQ(text, corpus_text::VisibleText(testing_support::ReadFile(original)));
        }
        // A count of 0 or less means that there is nothing to compare the pages with, and the file
        // is passed over.
        const int expected = corpus_pages::ManifestPages(kLibreOfficeFiles[i]);
        if (!pdfMade || expected <= 0)
            continue;
        // The called function may stop with a fatal failure, which by itself would leave just that
        // function. The wrapper ends the test as well.
        ASSERT_NO_FATAL_FAILURE(corpus_pages::ExpectPdfPages(folder.File("pdf/" + names[i] + ".pdf"), expected));
    }
}

// A strict reader refuses elements out of the schema's order. Documents of every kind we read,
// with lists, tables, pictures, notes, headers and sections, are written and every part of each
// package is checked.
TEST(DocxWriterCorpus, EveryPartKeepsTheSchemaOrder) {
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    if (!HaveSchemaOrderCheck())
        GTEST_SKIP() << "python3-docx is not installed";
    // The list mixes old binary documents, DOCX and RTF, so that the writer meets models from
    // three readers. The packages are named after the files without their folders, so two entries
    // with the same stem would overwrite one another.
    static const char* const files[] = {
        "docx/pandoc/lists.docx",           "docx/pandoc/lists_restarting.docx", "docx/pandoc/inline_images.docx",
        "docx/pandoc/notes.docx",           "docx/pandoc/tables.docx",           "docx/pandoc/table_with_list_cell.docx",
        "docx/pandoc/drop_cap.docx",        "docx/poi/checkboxes.docx",          "doc/poi/table-merges.doc",
        "doc/wv/tableshadepatternandcolor.doc", "doc/word-extractor/test07.doc", "doc/poi/PngPicture.doc",
        "doc/poi/DiffFirstPageHeadFoot.doc", "doc/wv/Specials.doc",             "rtf/pandoc/list_complex.rtf",
        "rtf/rtfparserkit/testGitHubIssue6.rtf",
    };
    testing_support::LayoutFonts fonts;
    testing_support::TempFolder folder;
    std::vector<std::string> copies;
    for (const char* file : files) {
        // The object that read the file is asked for a plain pointer to the document, so it is
        // kept until the package has been written.
        exchange_testing::ReadBack original;
        model::TDoc* doc = original.Read(testing_support::CorpusPath(file));
        ASSERT_NE(doc, nullptr) << file;
        copies.push_back(WriteDocx(*doc, folder.File(std::filesystem::path(file).stem().string() + ".docx")));
    }
    // All packages are checked in one run of the script. The expected result is an empty report,
    // and on a failure the report itself appears in the test's message.
    EXPECT_EQ(SchemaOrderFaults(copies), "");
}
