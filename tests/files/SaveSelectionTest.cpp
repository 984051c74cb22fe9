// Save Selection As: only the selection reaches the file, in any saveable format, the document
// stays as it was, and a failed or cancelled write leaves no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "FileFlowTestSupport.h"
#include "PictureFixtures.h"
#include "RtfTestSupport.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/Encrypt.h"
#include "files/RtfWriter.h"
#include "framework/FileUtils.h"
#include "files/SavePictures.h"
#include "files/SaveSelection.h"
#include "files/WriterBuffer.h"
#include "model/CompoundFragment.h"
#include "model/DocGraphic.h"
#include "model/Paragraph.h"
#include "platform/testing/Testing.h"

using namespace files;

namespace {

namespace fs = std::filesystem;

const char* const kRtf = "{\\rtf1\\ansi Alpha beta gamma\\par Delta epsilon\\par Zeta eta theta\\par}";

// The copy of a selection the clipboard would make: a hidden document of the ranges' text,
// one paragraph each.
class SelectionFlow : public flow_testing::ScriptedFlow {
public:
    using ScriptedFlow::ScriptedFlow;
    model::TDoc* CopySelectionToScratch(model::TDoc& document) override {
        ++copies;
        if (!canCopy)
            return nullptr;
        std::string rtf = "{\\rtf1\\ansi ";
        for (int i = 0; i < document.selection->Count(); ++i) {
            const model::DocRange& r = document.selection->GetRange(i);
            const std::u16string& text = document.Paragraph(r.start.paragraph)->WideText();
            rtf += WideToUtf8(text.substr(static_cast<std::size_t>(r.start.offset),
                                          static_cast<std::size_t>(r.end.offset - r.start.offset))) +
                   "\\par ";
        }
        rtf += "}";
        return OpenHiddenDocumentFromMemory(rtf.data(), rtf.size(), 0).release();
    }
    bool AskNewPassword(std::string& password) override {
        if (newPassword.empty())
            return false;
        password = newPassword;
        return true;
    }
    bool AskOpenPassword(std::string& password) override {
        password = newPassword;
        return !password.empty();
    }
    bool canCopy = true;
    int copies = 0;
    std::string newPassword;
};

using flow_testing::FailingWriter;
using flow_testing::WriteRtfDocument;

class SaveSelectionTest : public ::testing::Test {
protected:
    SaveSelectionTest() : flow(temp.Path().string()) {
        fs::create_directories(temp.Path() / "tmp");
        EXPECT_TRUE(flow_testing::LoadRtf(doc, kRtf));
        doc.fileName = Utf8ToWide(temp.File("Source.rtf"));
        SetLastSelectionFormat(0);
    }
    ~SaveSelectionTest() override { RegisterDocumentWriter(0, WriteRtfDocument); }

    void Select(std::initializer_list<model::DocRange> ranges) {
        doc.selection->SetCount(static_cast<int>(ranges.size()));
        int i = 0;
        for (const model::DocRange& r : ranges)
            doc.selection->GetRange(i++) = r;
    }
    // The paragraphs' text of a file, "|" after each.
    std::string TextOfFile(const std::string& path) {
        model::TDoc read(true);
        DocOpeningOptions options;
        options.fileName = Utf8ToWide(path);
        options.format = 7;
        if (!OpenDocument(read, options))
            return "(failed)";
        std::string text;
        for (int i = 0; i < read.ParagraphCount(); ++i) {
            for (char16_t c : read.Paragraph(i)->WideText())
                if (c >= 32)
                    text += static_cast<char>(c);
            text += '|';
        }
        CloseFileHandle(read);
        return text;
    }

    testing_support::TempFolder temp;
    SelectionFlow flow;
    rtf_testing::FixedFonts fonts;
    model::TDoc doc{true};
};

}  // namespace

// One range: that range alone is written, in RTF and as text; the document keeps its name,
// format, codes and modified mark.
TEST_F(SaveSelectionTest, OneRangeIsWrittenAloneAndTheDocumentStaysAsItWas) {
    Select({{{0, 6}, {1, 5}}});
    doc.SetModified(true);
    doc.textEncoding = 6;
    ASSERT_TRUE(WriteSelectionToFile(doc, Utf8ToWide(temp.File("part.rtf")), model::DocFormat::Rtf));
    EXPECT_EQ(TextOfFile(temp.File("part.rtf")), "beta gamma|Delta|");
    ASSERT_TRUE(WriteSelectionToFile(doc, Utf8ToWide(temp.File("part.txt")), model::DocFormat::PlainText));
    EXPECT_EQ(testing_support::ReadFile(temp.File("part.txt")), "beta gamma\r\nDelta");
    EXPECT_EQ(WideToUtf8(doc.fileName), temp.File("Source.rtf"));
    EXPECT_EQ(doc.documentFormat, model::DocFormat::Rtf);
    EXPECT_EQ(doc.textEncoding, 6);
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(flow.copies, 0);
    // Each file written joins the recent documents; the document's own name does not.
    EXPECT_EQ(flow.recent, (std::vector<std::string>{temp.File("part.rtf"), temp.File("part.txt")}));
}

// Two ranges go through the scratch copy: only their text reaches the file, without a final
// empty paragraph. Without a copy nothing is written.
TEST_F(SaveSelectionTest, SeveralRangesAreWrittenFromTheScratchCopy) {
    Select({{{0, 0}, {0, 5}}, {{2, 5}, {2, 8}}});
    ASSERT_TRUE(WriteSelectionToFile(doc, Utf8ToWide(temp.File("two.txt")), model::DocFormat::PlainText));
    EXPECT_EQ(flow.copies, 1);
    EXPECT_EQ(testing_support::ReadFile(temp.File("two.txt")), "\xEF\xBB\xBF" "Alpha\r\neta");  // in the document's UTF-8
    flow.canCopy = false;
    EXPECT_FALSE(WriteSelectionToFile(doc, Utf8ToWide(temp.File("none.txt")), model::DocFormat::PlainText));
    EXPECT_FALSE(fs::exists(temp.File("none.txt")));
}

// A writer that fails leaves no file.
TEST_F(SaveSelectionTest, FailedWriteLeavesNoFile) {
    Select({{{0, 0}, {0, 5}}});
    RegisterDocumentWriter(0, FailingWriter);
    EXPECT_FALSE(WriteSelectionToFile(doc, Utf8ToWide(temp.File("failed.rtf")), model::DocFormat::Rtf));
    EXPECT_FALSE(fs::exists(temp.File("failed.rtf")));
}

// The command: the proposal takes the last selection format; Cancel writes nothing; an
// encrypted selection asks its own password and the document keeps its own; the title from
// the selection is used for the file only.
TEST_F(SaveSelectionTest, CommandProposesRemembersAndRestores) {
    Select({{{2, 0}, {2, 14}}});
    EXPECT_EQ(SaveSelectionAs(doc), SaveResult::Cancelled);
    ASSERT_EQ(flow.dialogs.size(), 1u);
    EXPECT_EQ(flow.dialogs[0].title, u"Save Selection As");
    EXPECT_EQ(flow.dialogs[0].fileName, u"Source.rtf");
    EXPECT_EQ(flow.dialogs[0].filterIndex, 1);

    doc.properties.title = u"Own title";
    FileStateOf(doc).scrambledPassword = EncryptionManager().ScrambleText("own password");
    const std::string path = temp.File("Selected.cod");
    flow.dialogAnswers.push_back({});
    flow.dialogAnswers.back().fileName = Utf8ToWide(path);
    flow.dialogAnswers.back().filterIndex = 4;
    flow.newPassword = "selection pw";
    ASSERT_EQ(SaveSelectionAs(doc), SaveResult::Ok);
    EXPECT_EQ(LastSelectionFormat(), model::DocFormat::Encrypted);
    EXPECT_EQ(EncryptionManager().UnscrambleText(FileStateOf(doc).scrambledPassword).Bytes(), "own password");
    EXPECT_EQ(doc.properties.title, u"Own title");
    const std::string bytes = testing_support::ReadFile(path);
    EXPECT_EQ(bytes.substr(0, 10), "987D Ttcad");
    EXPECT_EQ(bytes.find("Zeta"), std::string::npos);
    EXPECT_EQ(TextOfFile(path), "Zeta eta theta|");

    // The next proposal carries the remembered format's extension; a cancelled password ends
    // the command without a file.
    flow.newPassword.clear();
    flow.dialogAnswers.push_back({});
    flow.dialogAnswers.back().fileName = Utf8ToWide(temp.File("Again.cod"));
    flow.dialogAnswers.back().filterIndex = 4;
    EXPECT_EQ(SaveSelectionAs(doc), SaveResult::Cancelled);
    EXPECT_EQ(flow.dialogs.back().fileName, u"Source.cod");
    EXPECT_FALSE(fs::exists(temp.File("Again.cod")));
}

// The clip name: from the selection's start to the end of its paragraph (or the selection's
// end), trailing separators dropped, 50 characters at most, no character a file name refuses.
TEST_F(SaveSelectionTest, ClipNamesComeFromTheSelectionsText) {
    struct Case {
        const char* rtf;
        model::DocRange range;
        const char16_t* name;
    } cases[] = {
        {"{\\rtf1 Quarterly report, draft!\\par Next\\par}", {{0, 0}, {1, 2}}, u"Quarterly report, draft"},
        {"{\\rtf1 Quarterly report, draft!\\par}", {{0, 10}, {0, 16}}, u"report"},
        {"{\\rtf1 Plans: a/b \"c\" <d>?\\par}", {{0, 0}, {0, 26}}, u"Plans  a b  c   d"},
        {"{\\rtf1 ...!!\\par}", {{0, 0}, {0, 5}}, u""},
        {"{\\rtf1 Alpha\\tab beta\\par}", {{0, 0}, {0, 10}}, u"Alpha beta"},
        // Brackets and braces too, which the clip-name check refuses.
        {"{\\rtf1 Notes \\{draft\\} [v2]\\par}", {{0, 0}, {0, 18}}, u"Notes  draft   v2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        model::TDoc clip(true);
        ASSERT_TRUE(flow_testing::LoadRtf(clip, c.rtf));
        clip.selection->SetCount(1);
        clip.selection->GetRange(0) = c.range;
        EXPECT_EQ(ProposeClipName(clip), c.name);
    }
    model::TDoc longText(true);
    ASSERT_TRUE(flow_testing::LoadRtf(longText, "{\\rtf1 " + std::string(80, 'x') + "\\par}"));
    longText.selection->SetCount(1);
    longText.selection->GetRange(0) = {{0, 0}, {0, 80}};
    EXPECT_EQ(ProposeClipName(longText), std::u16string(50, u'x'));
}

// A document clip: "Clip 1" (or the next free number) for a selection without text, paths
// outside the library refused with the information and the dialog again, the clip written
// inside.
TEST_F(SaveSelectionTest, ClipsAreSavedInsideTheLibraryOnly) {
    struct ClipFlow : SelectionFlow {
        using SelectionFlow::SelectionFlow;
        std::u16string ClipLibraryFolder() override { return library; }
        void ClipLibraryChanged() override { ++refreshed; }
        std::u16string library;
        int refreshed = 0;
    };
    ClipFlow clips(temp.Path().string());
    clips.library = Utf8ToWide(temp.File("Clips")) + u"/";
    // A library not made yet is made with its two folders.
    Select({{{0, 0}, {0, 0}}});
    EXPECT_EQ(AddSelectionToClipLibrary(doc), SaveResult::Cancelled);
    EXPECT_TRUE(fs::is_directory(temp.File("Clips/Images")));
    temp.Write("Clips/Clip 1.rtf", "{\\rtf1 taken\\par}");
    EXPECT_EQ(AddSelectionToClipLibrary(doc), SaveResult::Cancelled);
    EXPECT_TRUE(fs::is_directory(temp.File("Clips/Images")));
    EXPECT_TRUE(fs::is_directory(temp.File("Clips/Tables")));
    ASSERT_EQ(clips.dialogs.size(), 2u);
    EXPECT_EQ(clips.dialogs[1].title, u"Add To Clip Library");
    EXPECT_EQ(WideToUtf8(clips.dialogs[1].fileName), temp.File("Clips/Clip 2.rtf"));

    Select({{{1, 0}, {1, 5}}});
    for (const std::string& path : {temp.File("Elsewhere.rtf"), temp.File("Clips/../Escaped.rtf"),
                                    temp.File("Clips/Tables/Delta.rtf")}) {
        clips.dialogAnswers.push_back({});
        clips.dialogAnswers.back().fileName = Utf8ToWide(path);
        clips.dialogAnswers.back().filterIndex = 1;
    }
    EXPECT_EQ(AddSelectionToClipLibrary(doc), SaveResult::Ok);
    EXPECT_EQ(WideToUtf8(clips.dialogs[2].fileName), temp.File("Clips/Delta.rtf"));
    ASSERT_EQ(clips.messages.size(), 2u);
    EXPECT_EQ(clips.messages[0].rfind("Clips must be saved to the \"" + temp.File("Clips") + "/\" folder", 0), 0u);
    EXPECT_FALSE(fs::exists(temp.File("Elsewhere.rtf")));
    EXPECT_FALSE(fs::exists(temp.File("Escaped.rtf")));
    EXPECT_EQ(TextOfFile(temp.File("Clips/Tables/Delta.rtf")), "Delta|");
    EXPECT_EQ(clips.refreshed, 1);
    // The next proposal starts in the sub-folder used last.
    EXPECT_EQ(AddSelectionToClipLibrary(doc), SaveResult::Cancelled);
    EXPECT_EQ(WideToUtf8(clips.dialogs.back().fileName), temp.File("Clips/Tables/Delta.rtf"));

    // Table cells are offered in "Tables" whatever folder was used last, which stays remembered.
    fs::create_directories(temp.File("Clips/Misc"));
    clips.dialogAnswers.push_back({});
    clips.dialogAnswers.back().fileName = Utf8ToWide(temp.File("Clips/Misc/Epsilon.rtf"));
    clips.dialogAnswers.back().filterIndex = 1;
    EXPECT_EQ(AddSelectionToClipLibrary(doc), SaveResult::Ok);
    model::TDoc table(true);
    ASSERT_TRUE(flow_testing::LoadRtf(
        table, "{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\intbl one\\cell two\\cell\\row\\pard after\\par}"));
    table.fileName = Utf8ToWide(temp.File("Table.rtf"));
    table.selection->SetCount(1);
    table.selection->GetRange(0) = model::DocRange{{0, 0}, {1, 3}};
    ASSERT_TRUE(table.IsCellSelection(*table.selection));
    EXPECT_EQ(AddSelectionToClipLibrary(table), SaveResult::Cancelled);
    EXPECT_EQ(WideToUtf8(ExtractFilePathW(clips.dialogs.back().fileName)), temp.File("Clips/Tables/"));
    EXPECT_EQ(AddSelectionToClipLibrary(doc), SaveResult::Cancelled);
    EXPECT_EQ(WideToUtf8(ExtractFilePathW(clips.dialogs.back().fileName)), temp.File("Clips/Misc/"));
}

// One inline picture selected: a picture clip through the picture dialog, "Clip 1" in
// "Images" proposed, written in the chosen type inside the library only.
TEST_F(SaveSelectionTest, SingleInlinePictureBecomesAPictureClip) {
    struct ClipFlow : SelectionFlow {
        using SelectionFlow::SelectionFlow;
        std::u16string ClipLibraryFolder() override { return library; }
        bool SavePictureDialog(model::TDoc&, PictureDialogRequest& request) override {
            proposals.push_back(request.fileName);
            if (answers.empty())
                return false;
            request.fileName = answers.front();
            request.type = 5;
            answers.pop_front();
            return true;
        }
        std::u16string library;
        std::vector<std::u16string> proposals;
        std::deque<std::u16string> answers;
    };
    model::SetPictureTempFolder(temp.Path().string());
    ClipFlow clips(temp.Path().string());
    clips.library = Utf8ToWide(temp.File("Clips")) + u"/";
    fs::create_directories(temp.File("Clips"));
    model::TDoc pictureDoc(true);
    ASSERT_TRUE(flow_testing::LoadRtf(
        pictureDoc, "{\\rtf1 A{\\pict\\pngblip " + picture_fixtures::Hex(picture_fixtures::PngBytes(6, 4)) + "}B\\par}"));
    pictureDoc.selection->SetSingleRange(0, 1, 0, 2);
    clips.answers = {Utf8ToWide(temp.File("Outside.png")), Utf8ToWide(temp.File("Clips/Images/Logo.png"))};
    EXPECT_EQ(AddToClipLibrary(pictureDoc), SaveResult::Ok);
    ASSERT_EQ(clips.proposals.size(), 2u);
    EXPECT_EQ(WideToUtf8(clips.proposals[0]), temp.File("Clips/Images/Clip 1.png"));
    EXPECT_EQ(clips.messages.size(), 1u);
    EXPECT_FALSE(fs::exists(temp.File("Outside.png")));
    EXPECT_EQ(testing_support::ReadFile(temp.File("Clips/Images/Logo.png")).substr(1, 3), "PNG");
    model::SetPictureTempFolder(std::string());
}
