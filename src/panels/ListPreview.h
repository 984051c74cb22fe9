// List previews: one routine draws a list format as a picture (numbers or bullets in the real
// fonts, sizes, colours and pictures of the levels, each followed by grey bars standing for the
// text, indented at a fifth of the real indents) for the List dialog, its gallery, the Lists
// page and the bullet picture size dialog. When the preview does not fit, the metrics tell the
// owner what a full-size preview needs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/FormatRecords.h"
#include "platform/Types.h"

class TCanvas;

namespace model {
class TAutoList;
class TDoc;
class TShape;
class TStyle;
}  // namespace model

namespace panels {

// What the preview reports about the size a full preview needs (one record per owner item).
struct TListPreviewMetrics {
    std::uint8_t overflow = 0;  // 1: the preview does not fit its rectangle
    std::int32_t left = 0, top = 0;
    std::int32_t width = 0, height = 0;  // pixels the full preview needs
    std::int32_t offset = 0;             // where, in the full preview, the first item drawn lies
    std::int32_t itemIndex = 0;          // the owner's item (written by the owner)
};

struct TGenerateListPreviewOptions {
    model::TAutoList* list = nullptr;  // the list of the active document whose paragraphs give the base formats
    model::TStyle* style = nullptr;    // the style whose list format is edited
    int styleIndex = -1;
    // Styles tied to the list, each with its level (0 for simple lists).
    std::vector<std::pair<std::u16string, int>> names;
    bool hideNames = false;
    bool useInitialLevel = false;
    model::TAutoList* associatedList = nullptr;
    // With as many rows as fit, draw only items that fit whole, at least one. A small cell that
    // offers no full preview (the toolbar's list galleries) would otherwise show a cut-off item.
    bool wholeRows = false;
};

namespace ListPreviewFlag {
enum : unsigned { DefaultMarker = 1, SingleBullet = 2 };
}

// The mixed value as a list argument: a selection holding several lists.
model::TAutoList* MixedListValue();
// The highlighted level and row count that mean "none" and "as many as fit".
inline constexpr int kNoHighlightedLevel = model::kMixed;
inline constexpr int kRowsAsFit = model::kMixed;

// The vertical plan of a preview: rows, gaps and the first item drawn.
struct ListPreviewRows {
    int rows = 0;
    bool cramped = false;
    int topGap = 0, bottomGap = 0;
    int halfRow = 0;  // U: top gap + line height + bottom gap
    int first = 0;
};
ListPreviewRows PlanListPreviewRows(int rectHeight, int lineHeight, int rowCount, bool outline, int highlighted,
                                    bool wholeRows = false);

// The picture bullet's box in pixels for a size in half-points, within 60 x 60 pixels or, in
// single-bullet mode, 90 % of the rectangle.
SIZE GetPictureBulletSize(int pictureWidthTwips, int pictureHeightTwips, int halfPoints, unsigned flags,
                          const RECT& rect);
SIZE GetPictureBulletSize(model::TShape& picture, int halfPoints, unsigned flags, const RECT& rect);

// The level's number text with every placeholder replaced by its level's start number in that
// level's style (arabic for bullet levels, and for all but leading-zero styles when the level is
// legal).
std::u16string ListLevelSampleText(const model::TAutoList& list, int level);
// The text of the placeholder's piece in the level's sample text; empty when there is none.
std::u16string ListPlaceholderSample(const model::TAutoList& list, int level, int placeholder);

model::CharFormat GetLevelBaseFormat(const model::TAutoList& list, int level, const TGenerateListPreviewOptions& options);
// The level's own slots over the base format; a bulleted level keeps bold, italic, strike,
// double strike, small caps, caps, position, spacing and kerning off unless it sets them.
model::CharFormat GetLevelCharFormat(const model::TAutoList& list, int level, const model::CharFormat& base);

void GenerateListPreview(model::TAutoList* list, int highlightedLevel, model::TDoc* document, COLORREF background,
                         TListPreviewMetrics* metrics, const TGenerateListPreviewOptions& options, unsigned flags,
                         int rowCount, const RECT& rect, TCanvas& canvas);

}  // namespace panels
