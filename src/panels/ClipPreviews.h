// Small pictures of clips for the Clip Library page: a 40-pixel preview of each clip, drawn
// once and kept until its file changes (a picture shrunk to fit, a document as its first
// character in its own font), and the desktop's small icon of each clip file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panels/ClipLibrary.h"
#include "platform/Types.h"

class TBitmap;

namespace panels {

inline constexpr int kClipPreviewSize = 40;

// The size a picture of width × height is drawn at within a square of the limit: shrunk by the
// larger ratio, each side rounded (a half to the even neighbour) and at least 2; a picture that
// fits keeps its size.
SIZE ClipPreviewPictureSize(int width, int height, int limit);

class TInlinePreviewCache {
public:
    TInlinePreviewCache();
    ~TInlinePreviewCache();
    TInlinePreviewCache(const TInlinePreviewCache&) = delete;
    TInlinePreviewCache& operator=(const TInlinePreviewCache&) = delete;

    // The clip's preview (the folder tells whether it lies in "Symbols"); the cache keeps it. A
    // clip that cannot be drawn gives a bitmap drawn as far as it went, kept until the next
    // request but not cached, so that the next request tries the file again.
    TBitmap* GetClipPreview(const std::u16string& path, const TClipLibFolder* folder);
    // "Sun.png\rSize: 640x480 pixels" for a cached picture preview; "" otherwise.
    std::u16string GetClipPreviewHint(const std::u16string& path) const;
    // Drops every preview (document previews follow the document colours).
    void Clear();
    // Drops the previews of the library's files that changed since they were drawn.
    void InvalidateChanged(const TClipLibFolder& root);
    bool Holds(const std::u16string& path) const;
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    struct Entry {
        std::u16string path;
        std::uint32_t pictureSize = 0;  // width in the low 16 bits, height in the high; 0 a document
        ClipStamp stamp;
        std::unique_ptr<TBitmap> bitmap;
    };
    void InvalidateFolder(const TClipLibFolder& folder);
    std::vector<Entry> entries_;
    std::unique_ptr<TBitmap> failed_;  // the last preview that could not be cached
};

// The program-wide cache, made on first use; FreeInlinePreviewCache at exit.
TInlinePreviewCache& InlinePreviewCache();
void FreeInlinePreviewCache();

// The Clip Library page's preview path, cleared when its file changes so that the pane is drawn
// again; null while there is no page.
void SetPagePreviewPath(std::u16string* path);

// The current stamp of a file (zero when it cannot be read).
ClipStamp ClipFileStamp(const std::u16string& path);

// Small icons of clip files: one per extension (files without one share theirs), one per file
// for ".ico" files. The cache owns and destroys the icons.
class TClipIconCache {
public:
    TClipIconCache();
    ~TClipIconCache();
    TClipIconCache(const TClipIconCache&) = delete;
    TClipIconCache& operator=(const TClipIconCache&) = delete;

    HICON GetIcon(const std::u16string& path);
    // Where the icons come from (the desktop's icon theme by default; may give null) and how
    // they are given back.
    std::function<HICON(const std::u16string& path)> Loader;
    std::function<void(HICON icon)> Release;

private:
    struct Entry {
        std::u16string key;
        HICON icon = nullptr;
    };
    std::vector<Entry> entries_;
};

}  // namespace panels
