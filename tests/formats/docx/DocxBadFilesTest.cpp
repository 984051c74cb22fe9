// Damaged and hostile DOCX files: each is refused or read, quickly, without writing outside the
// extraction folder; deep nesting is skipped past a fixed depth instead of exhausting the stack.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "../../files/CorpusText.h"
#include "DocxTestSupport.h"
#include "model/DocObjects.h"

using namespace docx_testing;

TEST(DocxBadFiles, RefusedOrReadQuicklyAndNothingWrittenOutside) {
    const std::string root = testing_support::CorpusPath("bad");
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no corpus at " << root;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".docx")
            continue;
        ++files;
        DocxReading reading;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = reading.ReadFile(entry.path().string());
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // A bomb expanded would take minutes or run out of memory; refusing one quickly is the
        // zip-bomb benchmark's concern.
        EXPECT_LT(elapsed, std::chrono::seconds(30)) << entry.path();
        EXPECT_GE(reading.doc->ParagraphCount(), 1) << entry.path();
        const std::string name = entry.path().filename().string();
        if (name == "docx-path-traversal.docx") {
            EXPECT_TRUE(ok);
            EXPECT_FALSE(std::filesystem::exists("/quillora-zip-slip-abs.txt"));
            EXPECT_FALSE(std::filesystem::exists(reading.Folder().Path().parent_path() / "quillora-zip-slip.txt"));
            EXPECT_FALSE(std::filesystem::exists(reading.Folder().Path() / "quillora-zip-slip.txt"));
        }
        if (name == "docx-no-content-types.docx" || name == "docx-no-document-part.docx" ||
            name == "docx-zero-length.docx" || name == "docx-not-zip.docx" || name == "docx-malformed-xml.docx")
            EXPECT_FALSE(ok) << name;
        if (name == "docx-billion-laughs.docx" || name == "docx-external-entity.docx" || name == "ExternalEntityInText.docx")
            for (int i = 0; i < reading.doc->ParagraphCount(); ++i)
                EXPECT_LT(reading.doc->Paragraph(i)->Length(), 1000) << name << ": an entity was expanded";
    }
    EXPECT_GT(files, 0);
}

// A document part cut off anywhere, even only in its closing tags, is refused with the reason the
// user is shown: the text before the cut, saved, would replace the whole document. Side parts cut
// off (styles here) keep what they hold, as the document opens without side parts it cannot read.
TEST(DocxBadFiles, ACutOffDocumentPartIsRefusedAndACutOffSidePartKeepsWhatItHolds) {
    const std::string document = Body("<w:p><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p>");
    for (const std::size_t cut : {document.find("<w:body>") + 3, document.find("two"), document.size() - 5}) {
        SCOPED_TRACE(document.substr(0, cut));
        DocxReading reading;
        EXPECT_FALSE(reading.ReadParts({{"word/document.xml", document.substr(0, cut)}}));
        EXPECT_EQ(files::RefusalSentence(reading.refusal),
                  u"The file is damaged: its document text (word/document.xml) is cut off.");
    }
    const std::string styles = Root("styles", "<w:style w:type=\"paragraph\" w:styleId=\"Kept\"><w:name w:val=\"Kept\"/>"
                                              "</w:style><w:style w:type=\"paragraph\" w:styleId=\"Cut\"><w:name");
    DocxReading reading;
    ASSERT_TRUE(reading.ReadParts({{"word/document.xml", document}, {"word/styles.xml", styles.substr(0, styles.size() - 20)}}));
    EXPECT_GE(reading.doc->styleList->FindStyle(u"Kept"), 0);
    EXPECT_EQ(corpus_text::Normalize(corpus_text::DocumentText(*reading.doc)), "onetwo");
}

// Content nested past the walkers' depth is skipped; what follows it is read.
TEST(DocxBadFiles, DeepNestingIsSkippedAndFieldsTooDeepStayText) {
    std::string nested;
    for (int i = 0; i < 4000; ++i)
        nested += "<w:sdt>";
    nested += "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
    for (int i = 0; i < 4000; ++i)
        nested += "</w:sdt>";
    std::string fields;
    for (int i = 0; i < 20; ++i)
        fields += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
                  "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
    fields += "<w:r><w:t>result</w:t></w:r>";
    for (int i = 0; i < 20; ++i)
        fields += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    DocxReading reading;
    ASSERT_TRUE(reading.ReadParts(
        {{"word/document.xml", Body(nested + "<w:p><w:r><w:t>after</w:t></w:r></w:p><w:p>" + fields + "</w:p>")}}));
    EXPECT_EQ(corpus_text::Normalize(corpus_text::DocumentText(*reading.doc)), "afterresult");
}
