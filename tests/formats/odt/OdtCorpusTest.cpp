// Real ODT files read in place from the shared corpus through the open flow: every file opens
// and gives the text of its reference; damaged and hostile packages are refused or open, never
// crash or hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../files/LayoutFonts.h"
#include "../../files/CorpusText.h"
#include "../../files/FileFlowTestSupport.h"
#include "../../files/PictureFiles.h"
#include "../../files/RtfTestSupport.h"
#include "OdtCorpus.h"
#include "files/DocOpen.h"
#include "files/Zip.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "formats/odt/OdtReader.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"

using namespace odt_corpus;

namespace {

// The open flow with the ODT reader, quiet, its temporary folders in a folder of the test's own.
class OdtOpening : public ::testing::Test {
protected:
    OdtOpening() : flow(folder.Path().string()) {
        std::filesystem::create_directories(folder.Path() / "tmp");
        formats::RegisterOdtReader();
    }
    ~OdtOpening() override { files::RegisterDocumentReader(model::DocFormat::Odt, nullptr); }

    bool Open(model::TDoc& doc, const std::string& path, int& format) {
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(testing_support::OpenableCopy(folder, path));
        options.withoutQuestions = true;
        const bool ok = files::OpenDocument(doc, options);
        format = options.format;
        return ok;
    }

    testing_support::TempFolder folder;
    flow_testing::ScriptedFlow flow;
};

// Text is compared with a fixed set of fonts.
class OdtCorpusText : public OdtOpening {
protected:
    rtf_testing::FixedFonts fonts;
};

TEST_F(OdtCorpusText, CorpusFilesOpenWithTheirReferenceText) {
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    int compared = 0;
    std::vector<std::string> mismatched;
    for (const OdtManifestRow& row : OdtRows()) {
        if (row.outcome != "loads" || row.path.starts_with("bad/"))
            continue;
        SCOPED_TRACE(row.path);
        model::TDoc doc(true);
        int format = -1;
        ASSERT_TRUE(Open(doc, testing_support::CorpusPath(row.path), format));
        EXPECT_EQ(format, model::DocFormat::Odt);
        compared += CompareWithReference(row, doc, mismatched) ? 1 : 0;
    }
    EXPECT_GT(compared, 100);
    for (const std::string& m : mismatched)
        ADD_FAILURE() << m;
}

// Damaged and hostile packages: refused with the open flow's message, or opened, as the manifest
// allows; never a crash or a hang.
TEST_F(OdtCorpusText, BadPackagesAreRefusedOrOpen) {
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    // Opened, or refused with the reason the message gives after the flow's first line.
    const std::map<std::string, const char*> expected = {
        {"bad/made/odt-billion-laughs.odt", nullptr},  // the entities are dropped, never expanded
        {"bad/made/odt-encrypted.odt",
         "The document is protected by a password (an OpenDocument file protected by a password), which this "
         "program cannot open."},
        // An archive no detector accepts never opens as its bytes.
        {"bad/made/odt-mimetype-newline.odt", "The file is damaged: a part of its package is missing or damaged."},
        // Nothing to read: refused, not opened empty.
        {"bad/made/odt-no-content.odt", "The file is damaged: a part of its package is missing or damaged."},
        {"bad/made/odt-zero-length.odt", nullptr},   // an empty text file
        // Its content.xml lacks the closing tag of its root: cut off, so refused.
        {"bad/ucf/ucf-textEmphasise.odt", "The file is damaged: its document text (content.xml) is cut off."},
    };
    int seen = 0;
    for (const OdtManifestRow& row : OdtRows()) {
        if (!row.path.starts_with("bad/"))
            continue;
        SCOPED_TRACE(row.path);
        ++seen;
        const auto reason = expected.find(row.path);
        ASSERT_NE(reason, expected.end());
        model::TDoc doc(true);
        int format = -1;
        flow.messages.clear();
        const bool opened = Open(doc, testing_support::CorpusPath(row.path), format);
        EXPECT_EQ(opened, reason->second == nullptr);
        if (reason->second)
            EXPECT_EQ(flow.messages, std::vector<std::string>{
                                         "Error opening document \"" + (folder.Path() / "corpus").string() + "/" +
                                         std::filesystem::path(row.path).filename().string() + "\".\n\n" + reason->second});
    }
    EXPECT_EQ(seen, 6);
}

// Pictures load from the package's own entries only: references outside it load nothing, and
// a picture bullet's number size is the smallest even size not below the picture's height.
TEST_F(OdtOpening, PicturesComeFromThePackageOnly) {
    const std::string png = folder.Write("a.png", picture_fixtures::PngBytes(40, 20));
    const std::string frame = "<draw:frame svg:width=\"2cm\" svg:height=\"1cm\"><draw:image xlink:href=\"";
    const std::string content =
        "<office:document-content><office:automatic-styles><text:list-style style:name=\"L1\">"
        "<text:list-level-style-image text:level=\"1\" xlink:href=\"Pictures/a.png\"/></text:list-style>"
        "</office:automatic-styles><office:body><office:text><text:p>" +
        frame + "Pictures/a.png\"/></draw:frame>" + frame + "./Pictures/a.png\"/></draw:frame>" + frame +
        "Pictures/../../a.png\"/></draw:frame>" + frame + "/Pictures/a.png\"/></draw:frame>" + frame +
        "http://example.com/a.png\"/></draw:frame></text:p><text:list text:style-name=\"L1\"><text:list-item>"
        "<text:p>item</text:p></text:list-item></text:list></office:text></office:body></office:document-content>";
    const std::string package = folder.File("pictures.odt");
    TZipFile zip;
    ASSERT_TRUE(zip.Open(Utf8ToWide(package)));
    zip.StoreNext = true;
    ASSERT_TRUE(zip.AddMemory("application/vnd.oasis.opendocument.text", u"mimetype"));
    ASSERT_TRUE(zip.AddMemory(content, u"content.xml"));
    ASSERT_TRUE(zip.AddFile(Utf8ToWide(png), u"Pictures/a.png"));
    ASSERT_TRUE(zip.Close());

    model::TDoc doc(true);
    int format = -1;
    ASSERT_TRUE(Open(doc, package, format));
    EXPECT_EQ(doc.shapes.Count(), 3);  // two frames and the bullet
    int pictures = 0;
    for (int k = 0; k < doc.Paragraph(0)->Length(); ++k)
        pictures += doc.Paragraph(0)->PlainText().Data()[k] == model::CharCode::Picture;
    EXPECT_EQ(pictures, 2);
    model::TAutoList* list = nullptr;
    for (const auto& candidate : doc.lists)
        if (candidate->Level(0).pictureBullet)
            list = candidate.get();
    ASSERT_NE(list, nullptr);
    auto* bullet = model::LookupModelObjectAs<model::TShape>(list->Level(0).pictureBullet, model::ModelObjectKind::Shape);
    ASSERT_NE(bullet, nullptr);
    const int height = bullet->Props().naturalHeight;
    const int size = list->Level(0).charFormat[model::CharSlot::Size];
    EXPECT_EQ(size % 2, 0);
    EXPECT_GE(size * 10, height);
    EXPECT_LT((size - 2) * 10, height);
}

namespace {

// A package of the entries (name, bytes) in the test's folder; its path.
std::string WritePackage(const testing_support::TempFolder& folder, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string package = folder.File(name);
    TZipFile zip;
    EXPECT_TRUE(zip.Open(Utf8ToWide(package)));
    for (const auto& [entry, bytes] : entries) {
        zip.StoreNext = entry == "mimetype";
        EXPECT_TRUE(zip.AddMemory(bytes, Utf8ToWide(entry)));
    }
    EXPECT_TRUE(zip.Close());
    return package;
}

std::string TextContent(const std::string& body) {
    return "<office:document-content><office:body><office:text>" + body +
           "</office:text></office:body></office:document-content>";
}

}  // namespace

// GIF, Windows metafile and bitmap pictures load as PNG and JPEG ones do, at the frame's size,
// and decode to their pixels.
TEST_F(OdtCorpusText, EveryPictureFormatLoads) {
    std::vector<std::pair<std::string, std::string>> entries{{"mimetype", "application/vnd.oasis.opendocument.text"}};
    std::string frames;
    for (const auto& [name, type] : {std::pair<std::string, int>{"gif", picture_fixtures::kGifType},
                                     {"wmf", picture_fixtures::kWmfType}, {"bmp", picture_fixtures::kBmpType}}) {
        const std::string bytes = picture_fixtures::PictureFileBytes(folder, type, 96, 48);
        ASSERT_FALSE(bytes.empty()) << name;
        entries.push_back({"Pictures/p." + name, bytes});
        frames += "<text:p><draw:frame svg:width=\"1in\" svg:height=\"0.5in\"><draw:image xlink:href=\"Pictures/p." +
                  name + "\"/></draw:frame></text:p>";
    }
    entries.push_back({"content.xml", TextContent(frames)});
    model::TDoc doc(true);
    int format = -1;
    ASSERT_TRUE(Open(doc, WritePackage(folder, "kinds.odt", entries), format));
    ASSERT_EQ(doc.shapes.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc.shapes.GetInt(i)),
                                                                      model::ModelObjectKind::Shape);
        ASSERT_NE(shape, nullptr);
        const model::TShapeProps& props = shape->Props();
        EXPECT_NEAR(static_cast<std::int64_t>(props.naturalWidth) * props.scaleX / 100, 1440, 30) << i;
        EXPECT_NEAR(static_cast<std::int64_t>(props.naturalHeight) * props.scaleY / 100, 720, 30) << i;
        EXPECT_TRUE(picture_fixtures::DecodesAs(shape->Picture(), 96, 48)) << i;
    }
}

// A package without its type entry is a text document when its content has a text body; one
// whose content is of another kind is refused as such (an archive never opens as its bytes).
TEST_F(OdtCorpusText, PackagesWithoutTheTypeEntryAreKnownByTheirContent) {
    const struct { const char* name; std::string content; int format; } cases[] = {
        {"text.odt", TextContent("<text:p>hello</text:p>"), model::DocFormat::Odt},
        {"sheet.odt", "<office:document-content><office:body><office:spreadsheet/></office:body></office:document-content>",
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::TDoc doc(true);
        int format = -1;
        flow.messages.clear();
        const std::string path = WritePackage(folder, c.name, {{"content.xml", c.content}});
        ASSERT_EQ(Open(doc, path, format), c.format >= 0);
        EXPECT_EQ(format, c.format);
        if (c.format < 0)
            EXPECT_EQ(flow.messages, std::vector<std::string>{"Error opening document \"" + path +
                                                              "\".\n\nThe file is not a document this program reads: "
                                                              "an OpenDocument file that is not a text document."});
        if (c.format == model::DocFormat::Odt)
            EXPECT_EQ(corpus_text::Normalize(corpus_text::DocumentText(doc)), "hello");
    }
}

// Files without tables paginate to the reference's page count; sectionAttribute-2 is longer here
// by its hidden sections, which the model shows.
TEST_F(OdtOpening, FilesWithoutTablesKeepTheirPageCount) {
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    testing_support::LayoutFonts fonts;
    std::vector<std::string> differing;
    int counted = 0;
    for (const OdtManifestRow& row : OdtRows()) {
        if (!PageCountCompared(row))
            continue;
        SCOPED_TRACE(row.path);
        model::TDoc doc(true);
        int format = -1;
        ASSERT_TRUE(Open(doc, testing_support::CorpusPath(row.path), format));
        ++counted;
        ComparePages(row, doc, differing);
    }
    EXPECT_GT(counted, 50);
    for (const std::string& d : differing)
        ADD_FAILURE() << d;
}

}  // namespace

// A picture anchored to its paragraph is placed by its graphic style (or the style it inherits
// from): read inline, its paragraph takes that place when the picture is all it holds.
TEST_F(OdtCorpusText, AnchoredPicturesTakeTheirStylesPlace) {
    const std::string png = picture_fixtures::PngBytes(16, 16);
    const auto frame = [](const std::string& style, const std::string& anchor) {
        return "<draw:frame draw:style-name=\"" + style + "\" text:anchor-type=\"" + anchor +
               "\" svg:width=\"1in\" svg:height=\"1in\"><draw:image xlink:href=\"Pictures/p.png\"/></draw:frame>";
    };
    const std::string automatic =
        "<office:automatic-styles><style:style style:name=\"fc\" style:family=\"graphic\"><style:graphic-properties "
        "style:horizontal-pos=\"center\" style:horizontal-rel=\"paragraph\"/></style:style>"
        "<style:style style:name=\"fr\" style:family=\"graphic\" style:parent-style-name=\"Right\"/>"
        "<style:style style:name=\"Right\" style:family=\"graphic\"><style:graphic-properties "
        "style:horizontal-pos=\"right\"/></style:style></office:automatic-styles>";
    const struct { std::string paragraph; int alignment; } cases[] = {
        {frame("fc", "paragraph"), 1},
        {frame("fr", "char") + " ", 2},
        {frame("fc", "as-char"), 0},
        {"text " + frame("fc", "paragraph"), 0},
        {frame("none", "paragraph"), 0},
    };
    std::string body;
    for (const auto& c : cases)
        body += "<text:p>" + c.paragraph + "</text:p>";
    model::TDoc doc(true);
    int format = -1;
    ASSERT_TRUE(Open(doc, WritePackage(folder, "placed.odt",
                                       {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                        {"Pictures/p.png", png},
                                        {"content.xml", "<office:document-content>" + automatic +
                                                            "<office:body><office:text>" + body +
                                                            "</office:text></office:body></office:document-content>"}}),
                     format));
    ASSERT_EQ(doc.shapes.Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(model::GetParFormatAttr(doc.Paragraph(i)->format, model::ParAttr::Alignment), cases[i].alignment)
            << cases[i].paragraph;
}
