/*
 * Draws 40-pixel bitmaps of clips, remembers them, and drops them when the library's listing shows
 * another stamp for the file. A request searches the cached entries first, then draws the clip as
 * a picture or a document and stores the result with the file's stamp; a failed drawing goes into
 * a separate slot instead. The stamps in the folder tree must be fresh before an invalidation, as
 * that step does not read the disk. A second cache hands out icon handles and shares one among
 * files of the same extension.
 */
#include "panels/ClipPreviews.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "commands/ClipCommands.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "framework/FileUtils.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Pictures.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/FormatRecords.h"
#include "platform/Shell.h"
#include "platform/User.h"

namespace panels {

namespace {

namespace fs = std::filesystem;

std::unique_ptr<TInlinePreviewCache>& CacheInstance() {
    static std::unique_ptr<TInlinePreviewCache> cache;
    return cache;
}

std::u16string* pagePreviewPath = nullptr;

// Lower-cased and with its dot: "Sun.PNG" gives ".png". A name whose sole dot comes first, such as
// ".notes", counts as having no extension.
std::u16string ExtensionOf(const std::u16string& path) {
    const std::u16string name = ExtractFileNameW(path);
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? std::u16string() : LowerCaseW(name.substr(dot));
}

int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

void Fill(TBitmap& bitmap, COLORREF colour) {
    TCanvas* canvas = bitmap.GetCanvas();
    canvas->Brush()->SetColor(static_cast<TColor>(colour));
    canvas->FillRect(RECT{0, 0, bitmap.GetWidth(), bitmap.GetHeight()});
}

// A document clip: its first character in its own font at 18 points; false when the document
// does not open or its first paragraph holds no character.
bool DrawDocumentPreview(TBitmap& bitmap, const std::u16string& path) {
    std::unique_ptr<model::TDoc> document = files::OpenHiddenDocumentFromFile(path, files::DocFormat::Detect);
    if (!document || document->ParagraphCount() == 0 || document->ParLength(0) < 2)
        return false;
    std::u16string text;
    model::DocRange range{};
    range.end.offset = document->ParLength(0);
    document->GetRangeTextW(range, 0, text);
    char16_t shown = text.empty() ? u' ' : text.front();
    if (shown < 32)
        shown = u' ';
    model::CharFormat format{};
    document->GetCharAttrsInParagraph(0, 0, format);
    model::TColorPalette& palette = model::ColorManager().ActivePalette();
    TCanvas* canvas = bitmap.GetCanvas();
    canvas->Brush()->SetColor(static_cast<TColor>(palette.Color(model::cePageBackground)));
    if (model::FontManager)
        canvas->Font()->SetWideName(model::FontManager->GetFontName(format[model::CharSlot::Font]));
    canvas->Font()->SetSize(18);
    TFontStyles styles = 0;
    if (format[model::CharSlot::Bold] > 0)
        styles |= fsBold;
    if (format[model::CharSlot::Italic] > 0)
        styles |= fsItalic;
    if (format[model::CharSlot::Underline] > 0)
        styles |= fsUnderline;
    canvas->Font()->SetStyle(styles);
    // A colour with its high byte set is no plain RGB value, so like kAutoColor it is replaced by
    // the palette's automatic text colour.
    const std::uint32_t colour = static_cast<std::uint32_t>(format[model::CharSlot::TextColor]);
    canvas->Font()->SetColor(static_cast<TColor>(colour == model::kAutoColor || (colour & 0xFF000000u)
                                                     ? palette.Color(model::ceAutoText)
                                                     : colour));
    const std::u16string one(1, shown);
    // Measured after font, size and style are set, since both text sizes depend on them. A glyph
    // wider than the square gets a negative x and is cut on both sides by the clip rectangle.
    const int x = (kClipPreviewSize - canvas->TextWidthW(one)) / 2;
    const int y = (kClipPreviewSize - canvas->TextHeight()) / 2;
    RECT clip{0, 0, kClipPreviewSize, kClipPreviewSize};
    HDC dc = canvas->GetHandle();
    // ETO_OPAQUE fills the whole clip rectangle with this colour, so the text call also paints the
    // page background and no separate fill is needed.
    SetBkColor(dc, static_cast<COLORREF>(palette.Color(model::cePageBackground)));
    ExtTextOutW(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &clip, one.c_str(), 1, nullptr);
    return true;
}

// A picture clip shrunk to the limit and centred; false when it does not load.
bool DrawPicturePreview(TBitmap& bitmap, const std::u16string& path, int limit, std::uint32_t& packedSize) {
    TPicture picture;
    try {
        picture.LoadFromFile(path);
    } catch (...) {
        return false;
    }
    TGraphic* graphic = picture.Graphic();
    const int width = picture.GetWidth(), height = picture.GetHeight();
    if (!graphic || width <= 0 || height <= 0)
        return false;
    Fill(bitmap, RGB(255, 255, 255));
    const SIZE size = ClipPreviewPictureSize(width, height, limit);
    const int x = (kClipPreviewSize - size.cx) / 2, y = (kClipPreviewSize - size.cy) / 2;
    if (size.cx == width && size.cy == height) {
        bitmap.GetCanvas()->Draw(x, y, graphic);
    } else {
        // The resize works on a bitmap, so the picture is first drawn at full size onto a white
        // 24-bit copy, whatever kind of graphic it is.
        TBitmap copy;
        copy.SetPixelFormat(pf24bit);
        copy.SetSize(width, height);
        Fill(copy, RGB(255, 255, 255));
        copy.GetCanvas()->Draw(0, 0, graphic);
        std::unique_ptr<TBitmap> shrunk(TBitmap::CreateResized(&copy, size.cx, size.cy, false));
        if (!shrunk)
            return false;
        bitmap.GetCanvas()->Draw(x, y, shrunk.get());
    }
    // The picture's own size is kept, not the shrunk one: 640x480 is packed as 480 * 65536 + 640 =
    // 31457920, and GetClipPreviewHint takes it apart again.
    packedSize = static_cast<std::uint32_t>(width & 0xFFFF) | (static_cast<std::uint32_t>(height & 0xFFFF) << 16);
    return true;
}

}  // namespace

// 640x480 within 40 has the ratios 16 and 12; the larger one gives 40x30. For 1000x10 the ratio is
// 25, and the height of 0.4 rounds to 0 and is raised to 2, so that a thin picture stays visible.
SIZE ClipPreviewPictureSize(int width, int height, int limit) {
    if (width <= limit && height <= limit)
        return SIZE{width, height};
    const double ratio = std::max(static_cast<double>(width) / limit, static_cast<double>(height) / limit);
    return SIZE{std::max(2, RoundHalfEven(width / ratio)), std::max(2, RoundHalfEven(height / ratio))};
}

ClipStamp ClipFileStamp(const std::u16string& path) {
    ClipStamp stamp;
    std::error_code error;
    const fs::path file(WideToUtf8(path));
    const auto written = fs::last_write_time(file, error);
    if (!error)
        stamp.written = written.time_since_epoch().count();
    const auto size = fs::file_size(file, error);
    if (!error)
        stamp.size = size;
    return stamp;
}

TInlinePreviewCache::TInlinePreviewCache() = default;
TInlinePreviewCache::~TInlinePreviewCache() = default;

// Paths are compared exactly, letter case included. The bitmap belongs to the cache: a growing
// entry list does not move it, but Clear, an invalidation or FreeInlinePreviewCache destroys it,
// so callers must neither keep nor delete the pointer.
TBitmap* TInlinePreviewCache::GetClipPreview(const std::u16string& path, const TClipLibFolder* folder) {
    for (Entry& entry : entries_)
        if (entry.path == path)
            return entry.bitmap.get();
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(kClipPreviewSize, kClipPreviewSize);
    std::uint32_t packed = 0;
    bool drawn = false;
    try {
        // Pictures in the symbols folder are limited to 30 pixels, which leaves a margin of at
        // least 5 on each side of the 40-pixel square.
        if (commands::IsPictureClip(path))
            drawn = DrawPicturePreview(*bitmap, path, IsSymbolsFolder(folder) ? 30 : kClipPreviewSize, packed);
        else
            drawn = DrawDocumentPreview(*bitmap, path);
    } catch (...) {
        drawn = false;
    }
    if (!drawn) {
        // Kept for the paint that asked for it; the next request tries the file again.
        failed_ = std::move(bitmap);
        return failed_.get();
    }
    entries_.push_back(Entry{path, packed, ClipFileStamp(path), std::move(bitmap)});
    return entries_.back().bitmap.get();
}

std::u16string TInlinePreviewCache::GetClipPreviewHint(const std::u16string& path) const {
    for (const Entry& entry : entries_)
        if (entry.path == path) {
            if (entry.pictureSize == 0)
                return {};
            const int width = static_cast<int>(entry.pictureSize & 0xFFFF);
            const int height = static_cast<int>(entry.pictureSize >> 16);
            return ExtractFileNameW(path) + u"\rSize: " + Utf8ToWide(std::to_string(width) + "x" + std::to_string(height)) +
                   u" pixels";
        }
    return {};
}

void TInlinePreviewCache::Clear() { entries_.clear(); }

bool TInlinePreviewCache::Holds(const std::u16string& path) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
}

void TInlinePreviewCache::InvalidateChanged(const TClipLibFolder& root) { InvalidateFolder(root); }

void TInlinePreviewCache::InvalidateFolder(const TClipLibFolder& folder) {
    for (int i = folder.Count() - 1; i >= 0; --i)
        InvalidateFolder(*folder.Folder(i));
    for (auto file = folder.Files.rbegin(); file != folder.Files.rend(); ++file) {
        const std::u16string path = folder.Path + file->name;
        // The listing's stamp is compared with the one taken when the preview was drawn. An entry
        // whose file is no longer listed is not visited and stays. Folder path and name are joined
        // without a separator, and the result must equal the requested path letter for letter.
        std::erase_if(entries_, [&](const Entry& entry) { return entry.path == path && !(entry.stamp == file->stamp); });
        if (pagePreviewPath && SameTextW(*pagePreviewPath, path))
            pagePreviewPath->clear();
    }
}

TInlinePreviewCache& InlinePreviewCache() {
    if (!CacheInstance())
        CacheInstance() = std::make_unique<TInlinePreviewCache>();
    return *CacheInstance();
}

void FreeInlinePreviewCache() { CacheInstance().reset(); }

void SetPagePreviewPath(std::u16string* path) { pagePreviewPath = path; }

TClipIconCache::TClipIconCache() {
    Loader = [](const std::u16string& path) -> HICON {
        const int size = GetSystemMetrics(SM_CXSMICON) > 0 ? GetSystemMetrics(SM_CXSMICON) : 16;
        return platform::LoadFileTypeIcon(WideToUtf8(ExtractFileNameW(path)), size);
    };
    Release = [](HICON icon) { DestroyIcon(icon); };
}

// GetIcon adds an entry just for a newly loaded icon, so a shared handle is released once. Release
// has to suit whichever Loader made the icons.
TClipIconCache::~TClipIconCache() {
    for (Entry& entry : entries_)
        if (entry.icon && Release)
            Release(entry.icon);
}

HICON TClipIconCache::GetIcon(const std::u16string& path) {
    const std::u16string key = LowerCaseW(path);
    for (const Entry& entry : entries_)
        if (entry.key == key)
            return entry.icon;
    const std::u16string extension = ExtensionOf(key);
    // An entry with the same extension serves: after "a.png" is loaded, "b.png" gets its icon
    // without a new entry. Files ending in ".ico" skip this, since each may hold another image.
    if (extension != u".ico")
        for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
            if (ExtensionOf(entry->key) == extension)
                return entry->icon;
    HICON icon = Loader ? Loader(path) : nullptr;
    // A null icon is stored too, so a failed load is not tried again and later files of that
    // extension (".ico" apart) also get null.
    entries_.push_back(Entry{key, icon});
    return icon;
}

}  // namespace panels
