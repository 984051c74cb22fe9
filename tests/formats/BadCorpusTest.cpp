// Every damaged or hostile file of the corpus through the open flow with all the readers: it
// opens as the format it is, or it is refused with a reason of the kind it deserves. None opens
// as plain text unless it is text, where a later save would write text over the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "../files/FileFlowTestSupport.h"
#include "../files/RtfTestSupport.h"
#include "files/DocOpen.h"
#include "formats/WriReader.h"
#include "formats/docx/DocxReader.h"
#include "formats/odt/OdtReader.h"
#include "formats/winword/WordRead.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"

namespace {

namespace fs = std::filesystem;
namespace DocFormat = model::DocFormat;

// What opening a file gives: a format it opened as, or the start of the refusal's sentence.
struct BadFileOutcome {
    int format = -1;
    const char* reason = nullptr;
};

constexpr const char* kBadDamaged = "The file is damaged: ";
constexpr const char* kBadEncrypted = "The document is protected by a password (";
constexpr const char* kBadTooLarge = "The document is too large to open: ";
constexpr const char* kBadTooDeep = "The document is nested too deeply: ";
constexpr const char* kBadVersion = "The file was written by a version this program cannot read: ";
constexpr const char* kBadNotADocument = "The file is not a document this program reads: ";

BadFileOutcome Opens(int format) { return {format, nullptr}; }
BadFileOutcome Refused(const char* reason) { return {-1, reason}; }

const std::map<std::string, BadFileOutcome>& BadFileOutcomes() {
    static const std::map<std::string, BadFileOutcome> table = {
        {"bad/made/doc-fib-bad-clx.doc", Refused(kBadDamaged)},
        {"bad/made/doc-fib-huge-ccptext.doc", Opens(DocFormat::Doc)},
        {"bad/made/doc-fib-nfib-100.doc", Refused(kBadVersion)},
        {"bad/made/doc-ole-no-worddocument.doc", Refused(kBadNotADocument)},
        {"bad/made/doc-png-signature.doc", Refused(kBadNotADocument)},
        {"bad/made/doc-truncated-512.doc", Refused(kBadDamaged)},
        {"bad/made/doc-truncated-half.doc", Refused(kBadDamaged)},
        // Empty files are empty text: nothing is lost by opening them so.
        {"bad/made/doc-zero-length.doc", Opens(DocFormat::PlainText)},
        {"bad/made/docx-bad-crc.docx", Opens(DocFormat::Docx)},
        {"bad/made/docx-billion-laughs.docx", Opens(DocFormat::Docx)},
        {"bad/made/docx-external-entity.docx", Opens(DocFormat::Docx)},
        {"bad/made/docx-inflate-20mb.docx", Refused(kBadTooLarge)},
        // Opened, the text before the cut could be saved over the whole document.
        {"bad/made/docx-malformed-xml.docx", Refused("The file is damaged: its document text (word/document.xml) is cut off.")},
        {"bad/made/docx-no-content-types.docx", Refused(kBadDamaged)},
        {"bad/made/docx-no-document-part.docx", Refused(kBadDamaged)},
        {"bad/made/docx-not-zip.docx", Opens(DocFormat::PlainText)},  // text named .docx
        {"bad/made/docx-path-traversal.docx", Opens(DocFormat::Docx)},
        {"bad/made/docx-truncated.docx", Refused(kBadDamaged)},
        {"bad/made/docx-zero-length.docx", Opens(DocFormat::PlainText)},
        {"bad/made/odt-billion-laughs.odt", Opens(DocFormat::Odt)},
        {"bad/made/odt-encrypted.odt", Refused(kBadEncrypted)},
        {"bad/made/odt-mimetype-newline.odt", Refused(kBadDamaged)},
        {"bad/made/odt-no-content.odt", Refused(kBadDamaged)},
        {"bad/made/odt-zero-length.odt", Opens(DocFormat::PlainText)},
        {"bad/made/rtf-bad-hex.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-deep-nesting.rtf", Refused(kBadTooDeep)},
        {"bad/made/rtf-extra-close.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-fonttbl-garbage.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-header-only.rtf", Opens(DocFormat::PlainText)},  // five bytes of text
        {"bad/made/rtf-huge-bin.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-huge-numbers.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-long-token.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-many-cells.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-nul-bytes.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-truncated.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-unbalanced-open.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-utf16le.rtf", Opens(DocFormat::PlainText)},  // UTF-16 text of RTF source
        {"bad/made/rtf-zero-length.rtf", Opens(DocFormat::PlainText)},
        {"bad/made/txt-binary-garbage.txt", Opens(DocFormat::PlainText)},
        {"bad/made/txt-invalid-utf8.txt", Opens(DocFormat::PlainText)},
        {"bad/made/txt-utf16-odd-length.txt", Opens(DocFormat::PlainText)},
        {"bad/made/wri-129-bytes.wri", Refused(kBadNotADocument)},
        {"bad/made/wri-bad-pointers.wri", Refused(kBadDamaged)},
        {"bad/made/wri-truncated.wri", Refused(kBadDamaged)},
        {"bad/made/wri-zero-length.wri", Opens(DocFormat::PlainText)},
        {"bad/pandoc/image.rtf", Opens(DocFormat::Rtf)},
        {"bad/poi/bug53475-password-is-pass.docx", Refused(kBadEncrypted)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIFuzzer-6709287337197568.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIHWPFFuzzer-5074346559012864.doc", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIHWPFFuzzer-5418937293340672.doc", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIHWPFFuzzer-5440721166139392.doc", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIHWPFFuzzer-6610789829836800.doc", Opens(DocFormat::Doc)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-4791943399604224.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-5166796835258368.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-5313273089884160.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-5564805011079168.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-5569740188549120.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-6061520554164224.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-6442791109263360.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-6733884933668864.docx", Opens(DocFormat::Docx)},
        {"bad/poi/crash-517626e815e0afa9decd0ebb6d1dee63fb9907dd.docx", Refused(kBadDamaged)},
        {"bad/poi/ExternalEntityInText.docx", Opens(DocFormat::Docx)},  // the entity is dropped
        {"bad/poi/password_password_cryptoapi.doc", Refused(kBadEncrypted)},
        {"bad/poi/password_tika_binaryrc4.doc", Refused(kBadEncrypted)},
        {"bad/poi/PasswordProtected.doc", Refused(kBadEncrypted)},
        {"bad/poi/truncated62886.docx", Refused(kBadDamaged)},
        {"bad/poi/word2.doc", Refused(kBadVersion)},
        {"bad/poi/zero-length.docx", Opens(DocFormat::Docx)},
        {"bad/ucf/ucf-textEmphasise.odt", Refused("The file is damaged: its document text (content.xml) is cut off.")},
        {"bad/word-extractor/bad-xml.docx", Opens(DocFormat::Docx)},
        {"bad/word-extractor/badfile-01-bad-header.doc", Refused(kBadDamaged)},
        {"bad/wv/95-password1.doc", Refused(kBadEncrypted)},
        {"bad/wv/97-password1.doc", Refused(kBadEncrypted)},
    };
    return table;
}

class BadCorpus : public ::testing::Test {
protected:
    BadCorpus() : flow(folder.Path().string()) {
        fs::create_directories(folder.Path() / "tmp");
        formats::RegisterWordReader();
        formats::RegisterDocxReader();
        formats::RegisterOdtReader();
        formats::RegisterWriReader();
    }
    ~BadCorpus() override {
        for (int format : {DocFormat::Doc, DocFormat::Docx, DocFormat::Odt, DocFormat::Write})
            files::RegisterDocumentReader(format, nullptr);
    }

    testing_support::TempFolder folder;
    flow_testing::ScriptedFlow flow;
    rtf_testing::FixedFonts fonts;
};

std::vector<std::string> BadCorpusFiles() {
    std::vector<std::string> paths;
    std::istringstream lines(testing_support::ReadFile(testing_support::CorpusPath("MANIFEST.tsv")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line))
        if (line.starts_with("bad/"))
            paths.push_back(line.substr(0, line.find('\t')));
    return paths;
}

TEST_F(BadCorpus, EachFileOpensAsItsFormatOrIsRefusedWithItsReason) {
    if (!fs::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    for (const std::string& name : BadCorpusFiles()) {
        SCOPED_TRACE(name);
        // Opening locks the file: a copy keeps other test programs reading the corpus free.
        const std::string copy = folder.File(fs::path(name).filename().string());
        fs::copy_file(testing_support::CorpusPath(name), copy, fs::copy_options::overwrite_existing);
        flow.messages.clear();
        model::TDoc doc(true);
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(copy);
        options.format = 7;
        const bool opened = files::OpenDocument(doc, options);
        const auto expected = BadFileOutcomes().find(name);
        const std::string got = opened ? "opens as format " + std::to_string(options.format)
                                       : flow.messages.empty() ? std::string("refused without a message")
                                                               : flow.messages.back();
        if (expected == BadFileOutcomes().end()) {
            ADD_FAILURE() << "not in the table; " << got;
            continue;
        }
        if (!expected->second.reason) {
            EXPECT_TRUE(opened) << got;
            EXPECT_EQ(options.format, expected->second.format);
            continue;
        }
        EXPECT_FALSE(opened);
        ASSERT_EQ(flow.messages.size(), 1u);
        EXPECT_NE(flow.messages[0].find("\n\n" + std::string(expected->second.reason)), std::string::npos)
            << flow.messages[0];
    }
}

}  // namespace
