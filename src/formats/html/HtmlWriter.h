// The HTML writer: a whole document as one UTF-8 HTML page (paragraphs and character formatting
// as CSS, list numbers as text, tables with merged cells, pictures written beside the page,
// horizontal lines, links, bookmarks and notes), and the colour, escaping and CSS texts that the
// page is made of. The save dispatcher calls it for saves that carry the HTML flag.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/FormatRecords.h"
#include "platform/Types.h"

namespace model {
class TDoc;
class TShapeProps;
struct Border;
}  // namespace model

namespace files {
struct SaveFrame;
}

namespace formats {

// "#rrggbb" in lower case, red first (the colour has red in its low byte).
std::string HtmlColorText(COLORREF color);
// The name of the 16 basic colours, else HtmlColorText; the automatic colour gives "#000000".
std::string HtmlColorName(COLORREF color);
// UTF-8: a space followed by a space becomes U+00A0; "&", "<" and ">" become entities.
std::string HtmlEscapeText(std::u16string_view text);
// UTF-8 with every double quote as "&quot;" (nothing else is changed).
std::string HtmlEscapeAttr(std::u16string_view text);
// Rounded to tenths of a point: 720 gives "36pt", 283 "14.2pt"; exactly 0 gives "0".
std::string TwipsToCssPoints(std::int32_t twips);
// A horizontal line's style after its width: "height:…;background:…;border:0" and its alignment,
// the height (30 twips when unset or out of range) written by length in the caller's unit.
std::string HtmlRuleStyle(const model::TShapeProps& props, const std::function<std::string(std::int32_t)>& length);
// Spaces as "%20", backslashes as slashes.
std::u16string HtmlUrlPath(std::u16string_view path);

// The set attributes of a paragraph format as CSS rules ("margin-top:6pt;text-align:center").
std::string ParFormatToCss(const model::ParFormat& format);

// A character format as CSS (cssOnly) or as an opener and a closer that nest a styled span and
// the elements for bold, italic, strike-through, underline and raised or lowered text.
struct HtmlCharMarkup {
    std::string css;
    std::string opener;
    std::string closer;
};
// baseHalfPoints: the size a superscript's smaller span is measured from when the format has
// none. Fonts are named through the document's font table.
HtmlCharMarkup CharFormatToCss(const model::CharFormat& format, bool cssOnly, std::int32_t baseHalfPoints);

std::string BorderSideToCss(const model::Border& border, std::string_view name);
std::string BorderBoxToCss(const model::Border& left, const model::Border& right, const model::Border& top,
                           const model::Border& bottom);
std::string InnerSpaceToCss(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom);

// What Save as Web Page sets for one export: where pictures go (a folder prefix relative to the
// page, "Report_files/" or empty), the pictures' relative names (entry 0 is the background
// picture when there is one) and which shape takes which name, the page's background colour
// (0x80000000 none) and picture, and the page's title, keywords and author.
struct WebExport {
    std::u16string pictureFolder;
    std::vector<std::u16string> pictureNames;
    std::map<std::uint32_t, int> shapeNames;  // shape handle -> index into pictureNames
    COLORREF backgroundColor = 0x80000000u;
    std::u16string backgroundPicture;  // the source file; empty for none
    std::u16string title, keywords, author;
    // Only the files this export wrote into the picture folder (absolute paths).
    std::vector<std::u16string> written;
};
// The next free picture name: pictureFolder + "Img000001" + extension (with the clipboard flag
// the tick count goes before the number), skipping names that exist in pageFolder; the counter
// moves past the name given. extension includes its dot.
std::u16string NextWebPictureName(const std::u16string& pageFolder, const std::u16string& pictureFolder,
                                  const std::u16string& extension, bool clipboard, int& counter);
// Whether a file name is one the writer gives its pictures ("Img000001.png", "symbol12.png").
bool IsWebPictureFileName(const std::u16string& name);
// A PNG of one character of a symbol font (code 0xF000 + the byte) drawn on white in the
// format's font, size, bold, italic and colour (the other slots are not read).
std::string RenderSymbolPng(const model::CharFormat& key, char16_t code);

// The export in force for the next HTML save; null clears it. Not owned.
void SetWebExport(WebExport* web);
WebExport* CurrentWebExport();

// Writes the frame's document as an HTML page: 0 on success, 2 on any failure.
int WriteHtmlDocument(files::SaveFrame& frame);
// Registers the writer with the save dispatcher (start-up).
void RegisterHtmlWriter();

}  // namespace formats
