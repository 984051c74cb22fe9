/*
 * Saves pictures of a document as BMP, EMF, WMF, JPEG, GIF or PNG files and makes up names for
 * them. SavePictures gathers the selected shapes that hold a picture and hands them one by one to
 * SavePictureAs, which takes a name from PictureNaming and lets ExportPicture copy or convert the
 * data. Folder, type and name pattern live in one static PictureSaving, so the picture saved
 * through the dialog has to come first: those after it take their settings from there. The clip
 * library code uses ExportPicture and MakeFreeClipName without touching that state.
 */
#include "files/SavePictures.h"

#include <array>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "files/FileFlow.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/FileUtils.h"
#include "framework/graphics/Gif.h"
#include "framework/graphics/Jpeg.h"
#include "framework/graphics/Pictures.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Quantize.h"
#include "framework/Utf8.h"
#include "model/DocGraphic.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "model/Selection.h"
#include "model/Shapes.h"
#include "platform/Files.h"
#include "platform/Metafile.h"

namespace files {

std::u16string PictureTypeExtension(int type) {
    static constexpr std::array<const char16_t*, 6> kExtensions = {u".bmp", u".emf", u".wmf", u".jpg", u".gif", u".png"};
    return type >= 0 && type < static_cast<int>(kExtensions.size()) ? kExtensions[static_cast<std::size_t>(type)] : u"";
}

std::u16string PictureNaming::Next(const std::u16string& extension) {
    // The counter starts again at 1 instead of overflowing, and a negative value is brought back
    // the same way.
    counter_ = counter_ >= std::numeric_limits<std::int32_t>::max() || counter_ < 0 ? 1 : counter_ + 1;
    std::u16string number = Utf8ToWide(std::to_string(counter_));
    // Zeros fill the number up to the learned width and longer numbers stay whole: with two
    // digits, 8 gives "08" and 100 stays "100".
    if (static_cast<int>(number.size()) < digits_)
        number.insert(0, static_cast<std::size_t>(digits_) - number.size(), u'0');
    return prefix_ + number + extension;
}

// Scans back from the end of the name for digits. "Chart007" gives the prefix "Chart", counter 7
// and width 3, so Next returns "Chart008"; a name with no digits at its end, or more than nine,
// goes on to the cases below.
void PictureNaming::Learn(const std::u16string& chosenName, bool withDialog, bool singlePicture) {
    std::size_t start = chosenName.size();
    while (start > 0 && chosenName[start - 1] >= u'0' && chosenName[start - 1] <= u'9')
        --start;
    const std::size_t digits = chosenName.size() - start;
    // At most nine digits always make a 32-bit number.
    if (digits > 0 && digits <= 9) {
        prefix_ = chosenName.substr(0, start);
        counter_ = std::stoi(WideToUtf8(chosenName.substr(start)));
        digits_ = static_cast<int>(digits);
        return;
    }
    // The counter is left alone here: after a lone picture proposed as "Picture1" is saved as
    // "Sunset", the next proposal is "Picture2".
    if (withDialog && singlePicture) {
        prefix_ = u"Picture";
        return;
    }
    prefix_ = chosenName.empty() ? u"Picture" : chosenName;
    if (withDialog) {
        counter_ = 0;  // the next picture is number 1
        digits_ = 0;
    }
}

std::u16string MakeFreeClipName(const std::u16string& folder, const std::u16string& pattern,
                                const std::u16string& extension) {
    // Just the first "%d" is replaced; a pattern without one gets the number at its end.
    const std::size_t at = pattern.find(u"%d");
    for (int n = 1; n < 100000; ++n) {
        const std::u16string number = Utf8ToWide(std::to_string(n));
        const std::u16string name =
            at == std::u16string::npos ? pattern + number : pattern.substr(0, at) + number + pattern.substr(at + 2);
        const std::u16string path = folder + name + extension;
        // A folder of that name counts as taken too, since it also has attributes. The file is not
        // created here, so the name is free only at the moment of the check.
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return path;
    }
    return {};
}

namespace {

namespace PictureType {
enum : int { Bmp = 0, Emf = 1, Wmf = 2, Jpeg = 3, Gif = 4, Png = 5 };
}  // namespace PictureType

// The picture as a metafile: its own, or a bitmap drawn into a new one.
void WriteMetafile(model::TDocGraphic& picture, TBitmap* bitmap, const std::u16string& path, bool enhanced) {
    // With a metafile picture the bitmap is not used and may be null; for other kinds it is
    // required. Failures are thrown, and ExportPicture turns them into its false result.
    TMetafile metafile;
    if (picture.Kind() == model::GraphicKind::Metafile && picture.Metafile()) {
        // The metafile object is given a copy, so the picture's own handle stays with the picture.
        HENHMETAFILE copy = CopyEnhMetaFileW(picture.Metafile(), nullptr);
        if (!copy)
            throw std::runtime_error("metafile copy");
        metafile.SetHandle(copy);
    } else {
        if (!bitmap)
            throw std::runtime_error("no bitmap");
        metafile.SetSizeInPixels(bitmap->GetWidth(), bitmap->GetHeight());
        // The canvas is destroyed at the end of this block, before the file is saved. As in the
        // VCL, that is what passes the recorded drawing to the metafile, so the block must not be
        // widened to take in SaveToFile.
        TMetafileCanvas canvas(&metafile, nullptr);
        canvas.Draw(0, 0, bitmap);
    }
    // This flag decides between the EMF and the WMF form when the file is written.
    metafile.Enhanced = enhanced;
    metafile.SaveToFile(path);
}

}  // namespace

namespace {

// What the picture commands remember between runs.
struct PictureSaving {
    PictureNaming naming;
    std::u16string folder;  // of the last picture, with a final "/"
    int type = 5;
};

// One state for the whole program, created at the first call; the reference stays valid, so
// callers change it in place.
PictureSaving& pictureSaving() {
    static PictureSaving state;
    return state;
}

// The file name without folder and extension.
std::u16string StemOf(const std::u16string& path) {
    // Only the last dot ends the stem: "a.b.png" gives "a.b". A name like ".png" gives an empty
    // stem, for which Learn falls back to "Picture".
    std::u16string name = path.substr(ExtractFilePathW(path).size());
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

}  // namespace

void ResetPictureSaving() { pictureSaving() = PictureSaving{}; }

bool SavePictureAs(model::TDoc& document, model::TDocGraphic& picture, bool withDialog, bool singlePicture) {
    FileFlow& flow = GetFileFlow();
    PictureSaving& state = pictureSaving();
    int type = state.type;
    // Next has already advanced the counter when the dialog opens, so a cancelled dialog uses up a
    // number, while folder, type and pattern stay as they were.
    std::u16string path = state.folder + state.naming.Next(PictureTypeExtension(type));
    if (withDialog) {
        PictureDialogRequest request;
        request.title = u"Save Picture As";
        request.fileName = path;
        request.type = type;
        if (!flow.SavePictureDialog(document, request) || request.type < 0 || request.type > 5)
            return false;
        path = request.fileName;
        type = state.type = request.type;
    }
    state.folder = ExtractFilePathW(path);
    // Learning comes before the search for a free name below, because that search counts on from
    // the name learned here.
    state.naming.Learn(StemOf(path), withDialog, singlePicture);
    if (!withDialog) {
        // Names already on disk are stepped over: if "Chart8.png" exists, "Chart9.png" is tried
        // next. A path from the dialog is taken as the user gave it.
        for (int tries = 0; tries < 100000 && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; ++tries)
            path = state.folder + state.naming.Next(PictureTypeExtension(type));
    }
    if (!ExportPicture(picture, path, type)) {
        flow.Message(FlowMessage::Error, FormatFlowText(u"Cannot create file \"%s\".", path), FlowButtons::Ok, false);
        return false;
    }
    return true;
}

bool SavePictures(model::TDoc& document) {
    FileFlow& flow = GetFileFlow();
    std::vector<std::uint32_t> handles;
    document.CollectSelectedShapes(&handles, nullptr,
                                   model::SelectedShapeKind::Inline | model::SelectedShapeKind::Floating);
    std::vector<model::TDocGraphic*> pictures;
    // Handles that no longer lead to a shape, and shapes without a picture, are passed over, so
    // the count below covers real pictures only.
    for (std::uint32_t handle : handles)
        if (auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape))
            if (shape->Picture().Kind() != model::GraphicKind::None)
                pictures.push_back(&shape->Picture());
    if (pictures.empty())
        return false;
    const bool progress = pictures.size() > 1 && !flow.SilentMode();
    if (progress)
        flow.ShowProgress(u"Saving pictures...", static_cast<std::int64_t>(pictures.size()));
    // The dialog for the first picture sets folder, type and pattern for the rest: choosing
    // "Chart7.png" for three pictures leads to "Chart8.png" and "Chart9.png" if those are free. If
    // it is cancelled or fails, the loop is not entered.
    bool saved = SavePictureAs(document, *pictures[0], true, pictures.size() == 1);
    std::size_t done = saved ? 1 : 0;
    for (std::size_t i = 1; saved && i < pictures.size(); ++i) {
        // The first failure ends the run; SavePictureAs has already reported it. The files written
        // so far stay, and the command still returns true.
        if (!SavePictureAs(document, *pictures[i], false, false))
            break;
        done = i + 1;
        if (progress)
            flow.SetProgress(static_cast<std::int64_t>(done));
    }
    if (progress)
        flow.EndProgress();
    return done > 0;
}

bool ExportPicture(model::TDocGraphic& picture, const std::u16string& path, int type) {
    if (type < PictureType::Bmp || type > PictureType::Png)
        return false;
    const model::GraphicKind kind = picture.Kind();
    // A picture already in the wanted form keeps its own bytes.
    const bool own = (type == PictureType::Emf && kind == model::GraphicKind::Metafile) ||
                     (type == PictureType::Jpeg && kind == model::GraphicKind::Jpeg) ||
                     (type == PictureType::Png && kind == model::GraphicKind::Png);
    bool ok = false;
    try {
        if (own) {
            // The bytes come from the file that holds the picture's data, so nothing is decoded or
            // compressed again. Without such a file the export fails.
            const std::u16string source = Utf8ToWide(picture.FileName());
            ok = !source.empty() && CopyFileW(source.c_str(), path.c_str(), FALSE);
        } else {
            std::unique_ptr<TBitmap> bitmap;
            // A metafile saved as WMF is converted from its own records and needs no bitmap. In
            // every other case that reaches the switch, the bitmap is not null.
            if (!(type == PictureType::Wmf && kind == model::GraphicKind::Metafile)) {
                bitmap = picture.GetBitmap();
                if (!bitmap)
                    throw std::runtime_error("not decodable");
            }
            switch (type) {
            case PictureType::Bmp:
                ReduceBitmapToPalette(bitmap.get());
                bitmap->SaveToFile(path);
                break;
            case PictureType::Emf:
            case PictureType::Wmf:
                WriteMetafile(picture, bitmap.get(), path, type == PictureType::Emf);
                break;
            case PictureType::Jpeg: {
                ReduceBitmapToPalette(bitmap.get());
                TJPEGImage jpeg;
                jpeg.Assign(bitmap.get());
                jpeg.SaveToFile(path);
                break;
            }
            case PictureType::Gif: {
                ReduceBitmapToPalette(bitmap.get());
                TGIFImage gif;
                gif.Assign(bitmap.get());
                gif.SaveToFile(path);
                break;
            }
            // Only PNG is left here, because the range check at the top rejects types outside 0 to
            // 5.
            default: {
                ReduceBitmapToPalette(bitmap.get());
                TPNGImage png;
                png.Assign(bitmap.get());
                png.SaveToFile(path);
                break;
            }
            }
            ok = true;
        }
    } catch (...) {
        // Exceptions end here, whatever their type, so callers need to test only the result.
        ok = false;
    }
    // A writer may fail halfway, so the target is removed rather than left incomplete.
    if (!ok)
        DeleteFileW(path.c_str());
    // Done after success and failure alike, since GetBitmap may have loaded the picture's data
    // even if writing it failed.
    if (model::IsPictureMemoryOverLimit())
        picture.SetUnloaded(true);
    FileFlow& flow = GetFileFlow();
    const std::u16string library = flow.ClipLibraryFolder();
    // The comparison is exact, case included, and the path must be longer than the folder. It is
    // made for every successful export, so ordinary picture saving into the library is announced
    // as well.
    if (ok && !library.empty() && path.size() > library.size() && path.compare(0, library.size(), library) == 0)
        flow.ClipLibraryChanged();
    return ok;
}

}  // namespace files
