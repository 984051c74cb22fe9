// Names of saved pictures and clips.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "FileFlowTestSupport.h"
#include "PictureFixtures.h"
#include "RtfTestSupport.h"
#include "files/SavePictures.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/graphics/Gif.h"
#include "framework/graphics/Jpeg.h"
#include "framework/graphics/Pictures.h"
#include "framework/graphics/Png.h"
#include "framework/Streams.h"
#include "framework/Utf8.h"
#include "model/DocGraphic.h"
#include "model/Shapes.h"
#include "platform/testing/Testing.h"

using namespace files;

// Checks how saved pictures and clips are named and written out. Naming is tried first on
// PictureNaming and MakeFreeClipName alone, then ExportPicture is run over each picture kind and
// type, and last SavePictures and SavePictureAs run against a scripted dialog. PictureBytes makes
// the sample pictures for the export tests. The picture temp folder and the learned name outlast a
// single call, so the export tests set the folder before loading a picture and clear it at the
// end, and the command test resets the naming first.
TEST(PictureNames, NumbersContinueFromTheChosenName) {
    PictureNaming names;
    EXPECT_EQ(names.Next(u".png"), u"Picture1.png");
    names.Learn(u"Chart7", true, false);
    EXPECT_EQ(names.Next(u".png"), u"Chart8.png");
    names.Learn(u"Scan007", true, false);  // the digits are kept
    // The extension comes from each Next call and not from the learned name, so it can change
    // while the numbering goes on.
    EXPECT_EQ(names.Next(u".jpg"), u"Scan008.jpg");
    names.Learn(u"name", true, false);
    EXPECT_EQ(names.Next(u".gif"), u"name1.gif");
    EXPECT_EQ(names.Next(u".gif"), u"name2.gif");
    names.Learn(u"Logo", true, true);  // one picture through the dialog: the default pattern again
    EXPECT_EQ(names.Prefix(), u"Picture");
    names.Learn(u"x99999999999", true, false);  // too many digits for a number: a plain name
    // 99999999999 does not fit a 32-bit int, so the whole text becomes the prefix and counting
    // restarts: "x99999999999" followed by "1".
    EXPECT_EQ(names.Next(u".png"), u"x999999999991.png");
    EXPECT_EQ(PictureTypeExtension(5), u".png");
    // Types run from 0 to 5; the first number past the end gives an empty extension.
    EXPECT_EQ(PictureTypeExtension(6), u"");
}

TEST(PictureNames, FreeClipNames) {
    testing_support::TempFolder temp;
    // The folder must end in a separator, because the expected results are the folder and the name
    // simply joined.
    const std::u16string folder = Utf8ToWide(temp.Path().string()) + u"/";
    EXPECT_EQ(MakeFreeClipName(folder, u"Clip %d", u".rtf"), folder + u"Clip 1.rtf");
    temp.Write("Clip 1.rtf", "x");
    temp.Write("Clip 2.rtf", "x");
    EXPECT_EQ(MakeFreeClipName(folder, u"Clip %d", u".rtf"), folder + u"Clip 3.rtf");
}

namespace {

// A small picture of each kind the document holds, made at run time.
std::string PictureBytes(model::GraphicKind kind) {
    TBitmap bitmap;
    // The loop below writes three bytes per pixel, so the bitmap has to be 24-bit: pixel x starts
    // at byte x * 3, and the last one, x = 11, ends at byte 35.
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(12, 8);
    for (int y = 0; y < 8; ++y) {
        auto* row = static_cast<std::uint8_t*>(bitmap.GetScanLine(y));
        // Gives black diagonals on white: row 0 is black at x = 0, 3, 6 and 9, row 1 at x = 2, 5,
        // 8 and 11.
        for (int x = 0; x < 12; ++x)
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = (x + y) % 3 ? 255 : 0;
    }
    TMemoryStream stream;
    if (kind == model::GraphicKind::Png) {
        TPNGImage png;
        png.Assign(&bitmap);
        png.SaveToStream(stream);
    } else if (kind == model::GraphicKind::Jpeg) {
        TJPEGImage jpeg;
        jpeg.Compress(&bitmap);
        jpeg.SaveToStream(stream);
    } else {
        TMetafile metafile;
        metafile.SetSizeInPixels(12, 8);
        {
            // The drawing is handed to the metafile when the canvas is destroyed, so this block
            // must close before SaveToStream or the picture would be saved without it.
            TMetafileCanvas canvas(&metafile, nullptr);
            canvas.Draw(0, 0, &bitmap);
        }
        metafile.SaveToStream(stream);
    }
    return stream.Bytes();
}

// The size is tested first, so a file that is too short gives false instead of making compare
// throw; " EMF" at 40 needs at least 44 bytes.
bool StartsWith(const std::string& bytes, std::string_view head, std::size_t at = 0) {
    return bytes.size() >= at + head.size() && bytes.compare(at, head.size(), head) == 0;
}

}  // namespace

// Every picture kind goes out as every picture type, and each file is a picture of that type
// that the readers take back; an unwritable place gives false and leaves nothing.
TEST(PictureExport, EveryKindWritesEveryType) {
    testing_support::TempFolder temp;
    model::SetPictureTempFolder(temp.Path().string());
    const struct {
        const char* name;
        model::GraphicKind kind;
    } kinds[] = {{"png", model::GraphicKind::Png}, {"jpeg", model::GraphicKind::Jpeg},
                 {"metafile", model::GraphicKind::Metafile}};
    for (const auto& k : kinds) {
        const std::string bytes = PictureBytes(k.kind);
        model::TShape shape(nullptr);
        model::TDocGraphic& picture = shape.Picture();
        ASSERT_TRUE(picture.SetDataFile(std::string(), bytes.data(), bytes.size())) << k.name;
        // The kind is not passed to SetDataFile, so it has to be recognised from the bytes.
        ASSERT_EQ(picture.Kind(), k.kind);
        for (int type = 0; type < 6; ++type) {
            SCOPED_TRACE(std::string(k.name) + " as type " + std::to_string(type));
            // Kind and type are both in the name, so the 18 files of the two loops do not
            // overwrite each other.
            const std::string path = temp.File(std::string(k.name) + std::to_string(type) +
                                               WideToUtf8(PictureTypeExtension(type)));
            ASSERT_TRUE(ExportPicture(picture, Utf8ToWide(path), type));
            const std::string written = testing_support::ReadFile(path);
            switch (type) {
            case 0: EXPECT_TRUE(StartsWith(written, "BM")); break;
            // An EMF file carries this signature 40 bytes into its header, not at its start.
            case 1: EXPECT_TRUE(StartsWith(written, " EMF", 40)); break;
            case 2: EXPECT_TRUE(StartsWith(written, "\xD7\xCD\xC6\x9A")); break;
            case 3: EXPECT_TRUE(StartsWith(written, "\xFF\xD8")); break;
            case 4: EXPECT_TRUE(StartsWith(written, "GIF8")); break;
            default: EXPECT_TRUE(StartsWith(written, "\x89PNG")); break;
            }
            // Read back by the readers of the type.
            std::unique_ptr<TGraphic> back;
            switch (type) {
            case 0: back = std::make_unique<TBitmap>(); break;
            case 1: case 2: back = std::make_unique<TMetafile>(); break;
            case 3: back = std::make_unique<TJPEGImage>(); break;
            case 4: back = std::make_unique<TGIFImage>(); break;
            default: back = std::make_unique<TPNGImage>(); break;
            }
            EXPECT_NO_THROW(back->LoadFromFile(Utf8ToWide(path)));
            EXPECT_GT(back->GetWidth(), 0);
            if (type == 1 && k.kind == model::GraphicKind::Metafile)
                EXPECT_EQ(written, bytes);  // its own file
            // When the type matches the picture's own kind, the stored bytes must come out
            // unchanged; for JPEG, encoding again would also lose quality.
            if (type == 3 && k.kind == model::GraphicKind::Jpeg)
                EXPECT_EQ(written, bytes);
            if (type == 5 && k.kind == model::GraphicKind::Png)
                EXPECT_EQ(written, bytes);
        }
        const std::string missing = temp.File("no/such/folder/x.png");
        // For the PNG picture, type 5 gives back its own bytes and type 0 needs a conversion, so
        // both cases meet the absent folder.
        EXPECT_FALSE(ExportPicture(picture, Utf8ToWide(missing), 5));
        EXPECT_FALSE(ExportPicture(picture, Utf8ToWide(missing), 0));
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
    model::SetPictureTempFolder(std::string());
}

namespace {

// Plays the user at the picture dialog: each call takes the next queued answer, and an empty queue
// counts as Cancel and leaves the request as it was. Answers must therefore be queued before the
// command runs.
class PictureFlow : public flow_testing::ScriptedFlow {
public:
    using ScriptedFlow::ScriptedFlow;
    bool SavePictureDialog(model::TDoc&, PictureDialogRequest& request) override {
        // Recorded before the answer replaces the name, so cancelled calls are logged too.
        proposals.push_back(request.fileName);
        if (answers.empty())
            return false;
        request.fileName = answers.front().first;
        request.type = answers.front().second;
        answers.pop_front();
        return true;
    }
    std::vector<std::u16string> proposals;
    // Each answer is the chosen full path and the picture type number.
    std::deque<std::pair<std::u16string, int>> answers;
};

}  // namespace

// Save Pictures: the first picture through the dialog, the next one numbered on from the
// chosen name; an unwritable folder is reported and gives false.
TEST(PictureExport, SavePicturesNumbersOnFromTheChosenName) {
    testing_support::TempFolder temp;
    std::filesystem::create_directories(temp.Path() / "tmp");
    model::SetPictureTempFolder(temp.Path().string());
    PictureFlow flow(temp.Path().string());
    rtf_testing::FixedFonts fonts;
    // The learned name is kept between calls, so without this an earlier test could change the
    // first proposal from Picture1.png.
    ResetPictureSaving();
    // RTF holds picture data as hex digits.
    const std::string png = picture_fixtures::Hex(PictureBytes(model::GraphicKind::Png));
    model::TDoc doc(true);
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1 A {\\pict\\pngblip " + png + "} B {\\pict\\pngblip " + png +
                                               "} C\\par}"));
    doc.selection->SetSingleRange(0, 0, 0, doc.ParLength(0) - 1);
    // Only one answer is queued for two pictures: a second dialog would be cancelled and
    // Chart8.png would not appear.
    flow.answers.push_back({Utf8ToWide(temp.File("Chart7.png")), 5});
    ASSERT_TRUE(SavePictures(doc));
    ASSERT_EQ(flow.proposals.size(), 1u);
    EXPECT_EQ(flow.proposals[0], u"Picture1.png");
    EXPECT_TRUE(std::filesystem::exists(temp.File("Chart7.png")));
    EXPECT_TRUE(std::filesystem::exists(temp.File("Chart8.png")));

    // Without the dialog an existing name is skipped.
    temp.Write("Chart9.png", "taken");
    model::TShape shape(nullptr);
    const std::string bytes = PictureBytes(model::GraphicKind::Jpeg);
    ASSERT_TRUE(shape.Picture().SetDataFile(std::string(), bytes.data(), bytes.size()));
    // Chart9 is next but taken, so the number moves on to 10. The picture is a JPEG, yet the file
    // is a .png, as the type chosen in the dialog still holds.
    ASSERT_TRUE(SavePictureAs(doc, shape.Picture(), false, false));
    EXPECT_EQ(testing_support::ReadFile(temp.File("Chart9.png")), "taken");
    EXPECT_TRUE(std::filesystem::exists(temp.File("Chart10.png")));

    // A name without digits saved through the dialog numbers on from 1.
    flow.answers.push_back({Utf8ToWide(temp.File("Logo.gif")), 4});
    ASSERT_TRUE(SavePictureAs(doc, shape.Picture(), true, false));
    // After a save the proposal is a full path in the folder used last, unlike the bare name
    // proposed at first.
    EXPECT_EQ(flow.proposals.back(), Utf8ToWide(temp.File("Chart11.png")));
    flow.answers.push_back({Utf8ToWide(temp.File("no/such/Logo.gif")), 4});
    EXPECT_FALSE(SavePictureAs(doc, shape.Picture(), true, false));
    // Logo has no digits, so numbering starts at 1. The proposal was logged before the failing
    // path was answered.
    EXPECT_EQ(flow.proposals.back(), Utf8ToWide(temp.File("Logo1.gif")));
    ASSERT_FALSE(flow.messages.empty());
    EXPECT_EQ(flow.messages.back(), "Cannot create file \"" + temp.File("no/such/Logo.gif") + "\".");
    model::SetPictureTempFolder(std::string());
}
