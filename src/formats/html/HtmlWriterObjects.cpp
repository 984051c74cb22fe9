// The HTML writer's tables with merged cells, pictures and horizontal lines, and the document
// objects of a paragraph: hyperlinks, page and note references, bookmarks and notes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "editing/EditingHost.h"
#include "formats/html/HtmlWriteContext.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/FileUtils.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Quantize.h"
#include "framework/Streams.h"
#include "framework/Utf8.h"
#include "model/DocGraphic.h"
#include "model/Fonts.h"
#include "model/FieldInstructions.h"
#include "model/NumberStyles.h"
#include "model/ObjectHandles.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Tables.h"
#include "platform/Kernel.h"

namespace formats {

// Tries numbers upward from counter until the name is free. With counter at 7 and "Img000007.png"
// already in the folder, it returns "Img000008.png" and leaves counter at 9. The name is only
// tested, not reserved on disk, so callers that ask for several names before writing the files
// must keep passing the same counter.
std::u16string NextWebPictureName(const std::u16string& pageFolder, const std::u16string& pictureFolder,
                                  const std::u16string& extension, bool clipboard, int& counter) {
    for (;;) {
        char number[40];
        // The mask keeps the tick count within 31 bits. It goes straight before the six-digit
        // number, so the whole still reads as one run of digits, which IsWebPictureFileName
        // accepts.
        if (clipboard)
            std::snprintf(number, sizeof number, "%u%.6d", static_cast<unsigned>(GetTickCount() & 0x7FFFFFFF), counter);
        else
            std::snprintf(number, sizeof number, "%.6d", counter);
        // Advances before the existence test, so a name that is taken is not tried again and a
        // name that is returned is not given twice.
        ++counter;
        const std::u16string name = pictureFolder + u"Img" + Utf8ToWide(number) + extension;
        if (!FileExistsW(pageFolder + name))
            return name;
    }
}

// Takes a bare file name, case-sensitively: the prefix, at least one digit, a dot, then an
// extension of lower-case letters and digits. "Img.png" fails for want of digits, "Img12.PNG" for
// its capitals, "Img12.tar.gz" for its second dot, and a name with a folder before it fails at the
// prefix.
bool IsWebPictureFileName(const std::u16string& name) {
    const auto digitsFrom = [&](std::size_t at) {
        std::size_t end = at;
        while (end < name.size() && name[end] >= u'0' && name[end] <= u'9')
            ++end;
        return end;
    };
    std::size_t at;
    if (name.rfind(u"Img", 0) == 0)
        at = 3;
    else if (name.rfind(u"symbol", 0) == 0)
        at = 6;
    else
        return false;
    const std::size_t end = digitsFrom(at);
    if (end == at || end >= name.size() || name[end] != u'.')
        return false;
    const std::u16string extension = name.substr(end + 1);
    if (extension.empty())
        return false;
    for (const char16_t ch : extension)
        if (!((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9')))
            return false;
    return true;
}

namespace {
using model::kMixed;
namespace CharSlot = model::CharSlot;
}  // namespace

// Measures the character first and draws it second: the picture starts at 1 by 1 only to provide a
// canvas with the font set, then takes the size of the text. The result is the PNG file's bytes,
// held in a string.
std::string RenderSymbolPng(const model::CharFormat& key, char16_t code) {
    TPNGImage image;
    image.SetPixelFormat(pf24bit);
    image.SetSize(1, 1);
    TCanvas* canvas = image.GetCanvas();
    TFont& font = *canvas->Font();
    std::string face = "Symbol";
    if (model::FontManager && key[CharSlot::Font] >= 0 &&
        static_cast<std::size_t>(key[CharSlot::Font]) < model::FontManager->DocFonts().size())
        face = WideToUtf8(model::FontManager->GetFontName(key[CharSlot::Font]));
    font.SetName(face);
    font.SetCharset(2);
    // The slot holds half-points, so 24 gives 12 points and 25 also gives 12. An unset size counts
    // as 24, and the result never falls below 1.
    font.SetSize(std::max(1, (key[CharSlot::Size] == kMixed ? 24 : key[CharSlot::Size]) / 2));
    font.SetStyle(static_cast<TFontStyles>((key[CharSlot::Bold] == 1 ? fsBold : 0) | (key[CharSlot::Italic] == 1 ? fsItalic : 0)));
    const std::int32_t color = key[CharSlot::TextColor];
    font.SetColor(color == kMixed || static_cast<COLORREF>(color) == model::kAutoColor ? clBlack : static_cast<TColor>(color));
    const std::u16string text(1, code);
    const int width = std::max(1, canvas->TextWidthW(text));
    const int height = std::max(1, canvas->TextHeight());
    image.SetSize(width, height);
    canvas = image.GetCanvas();
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect(RECT{0, 0, width, height});
    // With the brush cleared, the text is drawn over the white fill without a background of its
    // own.
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOutW(0, 0, text);
    image.Changed(&image);
    ReduceBitmapToPalette(&image);
    TMemoryStream stream;
    image.SaveToStream(stream);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

namespace html_writer {

using model::kMixed;
namespace CharSlot = model::CharSlot;

namespace {

// Last byte of the paragraph's text, or 0 when it is empty, which also keeps the index from going
// below zero. WriteTable uses it to find the paragraph that ends a cell.
std::uint8_t LastCode(const model::TDoc& doc, int par) {
    const model::TPar& p = *doc.Paragraph(par);
    return p.Length() > 0 ? p.PlainText().Data()[p.Length() - 1] : 0;
}

// snprintf writes the decimal separator of the current locale, and CSS accepts only a point, so a
// comma is replaced. 33.33 stays "33.33" and 50.0 becomes "50".
std::string General(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    std::string out = text;
    std::replace(out.begin(), out.end(), ',', '.');
    return out;
}

// 1440 twips make an inch and CSS counts 96 pixels to the inch, so 720 twips give 48.
int Pixels(double twips) { return static_cast<int>(std::lround(twips * 96.0 / 1440.0)); }

}  // namespace

// Writes the table that starts at paragraph first and returns the last paragraph it used, so the
// caller goes on after that. All rows are laid on one shared list of column edges: a cell's
// colspan is the number of edges it crosses, and gaps at either side of a row are filled with
// borderless cells. The index p walks the paragraphs in step with the row records.
int WriteTable(Context& c, int first, int last) {
    model::TDoc& doc = c.doc;
    std::vector<model::TTableRow*> rows;
    model::DocRange range{};
    doc.GetTableRows(first, rows, range);
    // The table's end is held between first and last, so a save of part of the document does not
    // run past the part asked for.
    const int tableLast = std::min(std::max(range.end.paragraph, first), last);
    const std::vector<std::int32_t> edges = model::ComputeColumnEdges(rows, false);
    // Without rows or at least one column there is no grid to build, so the cell paragraphs are
    // written as ordinary ones and only the row ends are left out.
    if (rows.empty() || edges.size() < 2) {
        for (int p = first; p <= tableLast; ++p)
            if (!doc.IsRowEndParagraph(p))
                WriteParagraph(c, p);
        return tableLast;
    }
    // At least 1, because widthText divides by it.
    const std::int32_t tableWidth = std::max<std::int32_t>(edges.back() - edges.front(), 1);
    const model::TableRowRecord& firstRow = rows.front()->record;
    // Percentages when the first row has a preferred width, else points. A column of 2400 twips in
    // a table of 7200 gives 3333 hundredths after rounding, written "33.33%".
    const auto widthText = [&](std::int32_t width) {
        if (firstRow.preferredWidth > 0)
            return "width:" + General(std::round(width * 10000.0 / tableWidth) / 100.0) + "%;";
        return "width:" + TwipsToCssPoints(width) + ";";
    };
    // Row spans, and whether a merged row asks for a column that carries row heights.
    bool heightColumn = false;
    const std::vector<std::vector<int>> spans = model::VerticalMergeSpans(rows, heightColumn);
    // The first row with one cell for each column, so that its widths fix the whole grid. With
    // four edges that is a row of three cells. If there is none, widthRow stays -1 and a separate
    // row carries the widths after the last one.
    int widthRow = -1;
    for (std::size_t r = 0; r < rows.size() && widthRow < 0; ++r)
        if (static_cast<std::size_t>(rows[r]->CellCount()) + 1 == edges.size())
            widthRow = static_cast<int>(r);

    std::string open = "<table style=\"border-spacing:0;border-collapse:collapse;";
    if (firstRow.alignment == 0 && edges.front() != 0)
        open += "margin-left:" + TwipsToCssPoints(edges.front()) + ";";
    open += "width:";
    // The preferred width is in fiftieths of a percent: 5000 gives "100%".
    open += firstRow.preferredWidth > 0 ? std::to_string(firstRow.preferredWidth / 50) + "%"
                                        : TwipsToCssPoints(tableWidth);
    if (firstRow.alignment == 1)
        open += ";margin-left:auto;margin-right:auto";
    else if (firstRow.alignment == 2)
        open += ";margin-left:auto;margin-right:0";
    c.Out(open + "\">\r\n");

    int p = first;
    for (std::size_t r = 0; r < rows.size() && p <= tableLast; ++r) {
        const model::TableRowRecord& row = rows[r]->record;
        // The sign of the height is dropped and only its size is written; 0 leaves the row without
        // a height.
        const std::int32_t height = std::abs(row.height);
        c.Out(height != 0 ? "<tr style=\"height:" + TwipsToCssPoints(height) + "\">\r\n" : std::string("<tr>\r\n"));
        // A row that starts to the right of the table's left edge gets an empty cell over the
        // columns before it, or its own cells would slide left into them.
        if (!model::NearlyEqual(row.left, edges.front())) {
            const int index = model::EdgeIndex(row.left, edges);
            c.Out("<td colspan=\"" + std::to_string(std::max(index, 1)) + "\" style=\"" +
                  widthText(row.left - edges.front()) + "border:none\"></td>\r\n");
        }
        const int cellCount = rows[r]->CellCount();
        for (int i = 0; i < cellCount && p <= tableLast && !doc.IsRowEndParagraph(p); ++i) {
            // A cell runs from p to q: the paragraph that ends with the cell mark, or the last one
            // before a row end or the end of the table, whichever comes first.
            int q = p;
            while (q < tableLast && LastCode(doc, q) != model::CharCode::CellEnd && !doc.IsRowEndParagraph(q + 1))
                ++q;
            const model::TableCell& cell = row.cells[i];
            // The rowspan or colspan of the cell that began the merge already fills this place, so
            // no td is written. p must still move past the cell's paragraphs, or the next cell
            // would receive them.
            if (model::IsCovered(cell)) {
                p = q + 1;
                continue;
            }
            const std::int32_t leftEdge = rows[r]->CellLeft(i);
            std::string td = "<td";
            td += cell.verticalAlign == 0 ? " valign=\"top\"" : cell.verticalAlign == 1 ? " valign=\"middle\"" : " valign=\"bottom\"";
            if (cell.mergeStart)
                td += " rowspan=\"" + std::to_string(spans[r][static_cast<std::size_t>(i)]) + "\"";
            // The columns between the cell's two edges. With edges 0, 1000, 2000 and 3000, a cell
            // from 0 to 2000 has indexes 0 and 2, so it spans 2.
            const int columns = model::EdgeIndex(cell.right, edges) - model::EdgeIndex(leftEdge, edges);
            if (columns > 1)
                td += " colspan=\"" + std::to_string(columns) + "\"";
            td += " style=\"";
            if (static_cast<int>(r) == widthRow)
                td += widthText(cell.right - leftEdge);
            // Each side falls back to the row's margin on its own. The array runs left, top,
            // right, bottom while InnerSpaceToCss takes left, right, top, bottom, hence the order
            // 0, 2, 1, 3 in the call.
            std::int32_t margins[4];
            for (int s = 0; s < 4; ++s)
                margins[s] = cell.margins[s] == model::kMarginFromRow ? row.margins[s] : cell.margins[s];
            td += InnerSpaceToCss(margins[0], margins[2], margins[1], margins[3]);
            // Shading that is automatic, or has its top bit set and so is negative when signed,
            // writes no background.
            if (cell.shading != model::kAutoColor && static_cast<std::int32_t>(cell.shading) >= 0)
                td += "background:" + HtmlColorName(cell.shading) + ";";
            td += BorderBoxToCss(cell.borders[model::CellSide::Left], cell.borders[model::CellSide::Right],
                                 cell.borders[model::CellSide::Top], cell.borders[model::CellSide::Bottom]);
            c.Out(td + "\">\r\n");
            for (int k = p; k <= q; ++k)
                WriteParagraph(c, k);
            c.Out("</td>\r\n");
            p = q + 1;
        }
        // The same filling on the right: a row that stops short of the last edge gets one empty
        // cell over the remaining columns. A row without cells counts as ending at its left edge.
        const std::int32_t rowRight = cellCount > 0 ? row.cells[cellCount - 1].right : row.left;
        if (!model::NearlyEqual(rowRight, edges.back())) {
            const int remaining = static_cast<int>(edges.size()) - 1 - model::EdgeIndex(rowRight, edges);
            c.Out("<td colspan=\"" + std::to_string(std::max(remaining, 1)) + "\" style=\"" +
                  widthText(edges.back() - rowRight) + "border:none\"></td>\r\n");
        }
        // A zero-width cell at the end of each row holds the row's height, for tables where
        // VerticalMergeSpans asked for it.
        if (heightColumn)
            c.Out("<td style=\"width:0;height:" + TwipsToCssPoints(height) + ";border:none\"></td>\r\n");
        c.Out("</tr>\r\n");
        while (p <= tableLast && !doc.IsRowEndParagraph(p))
            ++p;  // cells the row record does not list
        if (p <= tableLast)
            ++p;  // the row end
    }
    // No row shows every column by itself, so a row of zero height with one cell for each column
    // states the widths.
    if (widthRow < 0) {
        c.Out("<tr style=\"height:0;border:none\">\r\n");
        for (std::size_t e = 0; e + 1 < edges.size(); ++e)
            c.Out("<td style=\"" + widthText(edges[e + 1] - edges[e]) + "border:none\"></td>\r\n");
        if (heightColumn)
            c.Out("<td style=\"width:0;border:none\"></td>\r\n");
        c.Out("</tr>\r\n");
    }
    c.Out("</table>\r\n");
    // Paragraphs the row records do not account for still reach the page.
    for (; p <= tableLast; ++p)
        if (!doc.IsRowEndParagraph(p))
            WriteParagraph(c, p);
    return tableLast;
}

// During a web export a shape keeps its name: the first call stores it and later calls find it in
// shapeNames. Without an export nothing is remembered, so each call gives a new name and a caller
// should keep the one it got.
std::u16string PictureNameOf(Context& c, std::uint32_t handle) {
    if (c.web) {
        const auto found = c.web->shapeNames.find(handle);
        if (found != c.web->shapeNames.end() && found->second >= 0 &&
            static_cast<std::size_t>(found->second) < c.web->pictureNames.size())
            return c.web->pictureNames[static_cast<std::size_t>(found->second)];
    }
    const auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
    const bool jpeg = shape && const_cast<model::TShape*>(shape)->Picture().Kind() == model::GraphicKind::Jpeg;
    const std::u16string folder = c.web ? c.web->pictureFolder : std::u16string();
    const std::u16string name =
        NextWebPictureName(c.outputFolder, folder, jpeg ? u".jpg" : u".png", c.clipboard, ++c.pictureCounter);
    if (c.web) {
        // The index is taken before the push, so it points at the entry that the next statement
        // appends.
        c.web->shapeNames[handle] = static_cast<int>(c.web->pictureNames.size());
        c.web->pictureNames.push_back(name);
    }
    return name;
}

namespace {

// Creates each parent in turn: "/a/b/" makes "/a", then "/a/b". Results are ignored because the
// call also fails for a folder that exists; a folder that is really missing shows up when the
// picture file cannot be written. Only forward slashes separate the parts.
void CreateFolders(const std::u16string& folder) {
    for (std::size_t at = 1; at <= folder.size(); ++at)
        if (at == folder.size() || folder[at] == u'/')
            CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
}

void WriteBytes(const std::u16string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(WideToUtf8(path).c_str(), "wb");
    if (!file)
        throw std::runtime_error("picture file");
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test, so the file is closed even after a short write. Its result
    // counts as well, because buffered bytes may fail to reach the disk only at that point.
    if (std::fclose(file) != 0 || !ok)
        throw std::runtime_error("picture file");
}

// A percentage from 10 to 1000, in tenths, wins over a fixed width, and its side margins centre
// the line: 500 gives a width of 50% with 25% on each side. Otherwise the width in twips is used,
// or 100% when it is unset or below 1.
std::string HorizontalRule(const model::TShapeProps& props) {
    std::string width;
    const std::int32_t pct = props.GetProp(model::spPctHR);
    const std::int32_t widthHR = props.GetProp(model::spWidthHR);
    if (pct != model::kNoShapeProp && pct >= 10 && pct <= 1000) {
        const int p = pct / 10, m = std::max(100 - p, 0) / 2;
        width = std::to_string(p) + "%;margin-left:" + std::to_string(m) + "%;margin-right:" + std::to_string(m) + "%;";
    } else {
        width = widthHR == model::kNoShapeProp || widthHR < 1 ? "100%" : TwipsToCssPoints(widthHR);
    }
    return "<hr style=\"width:" + width + ";" + HtmlRuleStyle(props, TwipsToCssPoints) + "\">";
}

// The distance is stored in EMU and goes through twips to points. Unset and zero both give "0".
std::string WrapDistance(const model::TShapeProps& props, int id) {
    const std::int32_t emu = props.GetProp(id);
    if (emu == model::kNoShapeProp || emu == 0)
        return "0";
    return TwipsToCssPoints(emu / model::kEmuPerTwip);
}

}  // namespace

// Horizontal lines join the pending text of the run. A picture first gets its name and file, then
// the run is flushed and the img written. A bulletScale above 0 replaces the shape's own scale,
// for inline pictures only. Any file failure throws before the tag is written.
void WriteShape(Context& c, std::uint32_t handle, std::int32_t bulletScale) {
    auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
    if (!shape)
        return;
    const model::TShapeProps& props = shape->Props();
    if (shape->IsHorizontalRule()) {
        c.pending += HorizontalRule(props);
        return;
    }
    model::TDocGraphic& picture = shape->Picture();
    if (picture.Kind() == model::GraphicKind::None)
        return;
    const std::u16string name = PictureNameOf(c, handle);
    std::u16string destination = name;
    // Without an output folder no file is made and the page refers to the picture by name alone.
    if (!c.outputFolder.empty()) {
        destination = c.outputFolder + name;
        CreateFolders(ExtractFilePathW(destination));
        std::string bytes;
        if (picture.Kind() == model::GraphicKind::Metafile) {
            // A metafile decoded only for this is let go again when pictures use too much memory.
            const bool wasUnloaded = picture.IsUnloaded();
            bytes = picture.BuildPngCopy();
            if (wasUnloaded && model::IsPictureMemoryOverLimit())
                picture.SetUnloaded(true);
        } else if (!picture.FileName().empty()) {
            const std::u16string source = Utf8ToWide(picture.FileName());
            // FALSE lets the copy replace an existing file.
            if (!CopyFileW(source.c_str(), destination.c_str(), FALSE))
                throw std::runtime_error("picture copy");
        } else {
            bytes = picture.BuildPngCopy();
        }
        // bytes is also empty after a plain copy, so emptiness counts as a failure only for
        // metafiles, which have to be rendered.
        if (!bytes.empty())
            WriteBytes(destination, bytes);
        else if (picture.Kind() == model::GraphicKind::Metafile)
            throw std::runtime_error("picture rendering");
        if (c.web)
            c.web->written.push_back(destination);
    }
    // Text still waiting in the run has to reach the page before the picture, because Out writes
    // directly.
    FlushRun(c);
    // Clipboard HTML is pasted away from its folder, so the source must be a full path; a saved
    // page uses the name relative to itself.
    const std::u16string source = c.clipboard && !c.outputFolder.empty() ? u"file://" + destination : name;
    std::string img = "<img alt=\"\" src=\"" + HtmlEscapeAttr(HtmlUrlPath(source)) + "\"";
    const int wrap = props.wrapMode;
    if (props.fitToPage && c.doc.IsInTable(c.paragraph)) {
        img += " style=\"width:100%;max-height:100%\">";
    } else if (wrap == model::wmInline) {
        // Natural size times the scale in percent: 1440 twips at 50 gives 720, written as 48
        // pixels.
        const double width = static_cast<double>(props.naturalWidth) * (bulletScale > 0 ? bulletScale : props.scaleX) / 100.0;
        const double height = static_cast<double>(props.naturalHeight) * (bulletScale > 0 ? bulletScale : props.scaleY) / 100.0;
        img += " width=\"" + std::to_string(Pixels(width)) + "\" height=\"" + std::to_string(Pixels(height)) + "\">";
    } else {
        const int alignment = shape->effectiveAlignment;
        const std::string top = WrapDistance(props, model::spWrapDistTop);
        const std::string bottom = WrapDistance(props, model::spWrapDistBottom);
        std::string left, right;
        // Text stays above and below, so the picture is a block placed by auto margins: alignment
        // 1 has left 0 and sits left, 3 has right 0 and sits right, and any other value has auto
        // on both sides and is centred.
        if (wrap == model::wmTopBottom) {
            img += " style=\"display:block";
            left = alignment == 1 ? "0" : "auto";
            right = alignment == 3 ? "0" : "auto";
        } else {
            // Only the side that faces the text keeps its wrap distance; the outer side is 0 so
            // the picture sits at the edge.
            const bool floatRight = alignment == 3;
            img += std::string(" style=\"float:") + (floatRight ? "right" : "left");
            left = floatRight ? WrapDistance(props, model::spWrapDistLeft) : "0";
            right = floatRight ? "0" : WrapDistance(props, model::spWrapDistRight);
        }
        // CSS margin order: top, right, bottom, left.
        img += ";margin:" + top + " " + right + " " + bottom + " " + left + "\"";
        const RECT& rect = props.rect;
        img += " width=\"" + std::to_string(Pixels(rect.right - rect.left)) + "\" height=\"" +
               std::to_string(Pixels(rect.bottom - rect.top)) + "\">";
    }
    c.Out(img);
}

// Prefers the number in noteNumbers and falls back to the one stored in the field. The number
// style for all notes is read from the first section; without sections it is style 0.
std::string FormatNoteNumber(Context& c, const model::TField& reference) {
    const auto found = c.noteNumbers.find(reference.Handle());
    const int number = found != c.noteNumbers.end() ? found->second : reference.number;
    int style = 0;
    if (c.doc.SectionCount() > 0) {
        const model::TSection& section = *c.doc.Section(0);
        style = reference.endnote ? section.endnotes.numberFormat : section.footnotes.numberFormat;
    }
    return HtmlEscapeText(model::FormatNoteNumber(number, style));
}

// Writes the note's number where its text has a bare number character, linked back to the
// reference in the main text. It does nothing in the main story, inside a NoteNumber object, which
// writes its own number, or for a note without a reference. Within an open link the number goes
// out without an anchor, since HTML links cannot nest.
void WriteNoteNumberCharacter(Context& c) {
    if (c.story == model::Story::Main || c.inNoteNumber || !c.currentNote || !c.currentNote->linked)
        return;
    const model::TField& reference = *c.currentNote->linked;
    FlushRun(c);
    if (!c.link)
        c.Out("<a href=\"#_" + std::to_string(c.IdOf(reference.Handle())) + "\">");
    c.pending += FormatNoteNumber(c, reference);
    FlushRun(c);
    if (!c.link)
        c.Out("</a>");
}

// Returns false and writes nothing when there is no folder for pictures. Otherwise each distinct
// symbol and format is drawn once and its file reused for later occurrences.
bool WriteSymbolPicture(Context& c, char16_t code) {
    if (c.outputFolder.empty())
        return false;
    // The key starts with every slot mixed and takes only the five that RenderSymbolPng reads. The
    // memcmp below therefore ignores other formatting: the same symbol with and without underline
    // shares one picture.
    model::CharFormat key = model::AllMixedCharFormat();
    for (const int slot : {CharSlot::Font, CharSlot::Size, CharSlot::Bold, CharSlot::Italic, CharSlot::TextColor})
        key[slot] = c.cur[slot];
    std::u16string name;
    for (const Context::SymbolGlyph& glyph : c.glyphs)
        if (glyph.code == code && std::memcmp(&glyph.key, &key, sizeof key) == 0)
            name = glyph.name;
    if (name.empty()) {
        const std::u16string folder = c.web ? c.web->pictureFolder : std::u16string();
        // Named like the other pictures: a name that exists beside the page is never taken.
        do {
            // Moves on in each round, so the number changes even when the tick count has not.
            ++c.pictureCounter;
            const unsigned number = (static_cast<unsigned>(GetTickCount() & 0x7FFFFFFF) + static_cast<unsigned>(c.pictureCounter)) & 0x7FFFFFFF;
            name = folder + u"symbol" + Utf8ToWide(std::to_string(number)) + u".png";
        } while (FileExistsW(c.outputFolder + name));
        const std::string bytes = RenderSymbolPng(key, code);
        const std::u16string destination = c.outputFolder + name;
        CreateFolders(ExtractFilePathW(destination));
        WriteBytes(destination, bytes);
        if (c.web)
            c.web->written.push_back(destination);
        // Remembered only after the file is written; a failed write throws first and leaves no
        // entry that points at a missing picture.
        c.glyphs.push_back({key, code, name});
    }
    FlushRun(c);
    const std::u16string source = c.clipboard ? u"file://" + c.outputFolder + name : name;
    c.Out("<img alt=\"\" src=\"" + HtmlEscapeAttr(source) + "\">");
    return true;
}

namespace {

// A link address as the page can follow it: web addresses get a scheme, bookmarks stay, and a
// file path becomes relative to the page.
std::u16string ResolveLinkTarget(Context& c, const std::u16string& target) {
    if (target.empty() || target[0] == u'#')
        return target;
    std::u16string lower = target;
    for (char16_t& ch : lower)
        if (ch >= u'A' && ch <= u'Z')
            ch = static_cast<char16_t>(ch + 32);
    const std::size_t colon = target.find(u':');
    // The colon must have at least two characters before it, so "C:\docs" is taken as a path with
    // a drive letter and not as a scheme.
    bool scheme = colon != std::u16string::npos && colon > 1;
    for (std::size_t i = 0; scheme && i < colon; ++i)
        scheme = (lower[i] >= u'a' && lower[i] <= u'z') || (i > 0 && (lower[i] == u'+' || lower[i] == u'-' || lower[i] == u'.'));
    if (scheme)
        return target;
    if (lower.rfind(u"www.", 0) == 0 || lower.rfind(u"ftp.", 0) == 0)
        return u"http://" + target;
    // An "@" with no slash is read as a mail address; with a slash it stays a path.
    if (target.find(u'@') != std::u16string::npos && target.find(u'/') == std::u16string::npos)
        return u"mailto:" + target;
    std::u16string path = target;
    std::replace(path.begin(), path.end(), u'\\', u'/');
    // A relative path is meant from the document's folder, so it is made absolute there first.
    // Only then can it be turned into a path relative to the page, which may be saved elsewhere.
    // If the document has no file name yet, a relative path is returned as it is.
    if (path[0] != u'/' && !c.doc.fileName.empty())
        path = ExpandFileNameW(ExtractFilePathW(c.doc.fileName) + path);
    if (!c.frame.targetPath.empty() && path[0] == u'/')
        return ExtractRelativePathW(ExpandFileNameW(c.frame.targetPath), path);
    return path;
}

// Works out the target by field kind, opens the anchor and leaves c.link at the field, whose end
// tag in WriteObjectTag closes it. Callers must check that no link is open. A field without a
// target still gets an anchor, only without href.
void OpenLink(Context& c, model::TField& field) {
    std::u16string target, tip;
    if (field.fieldCode == model::FieldCode::Hyperlink) {
        std::u16string address, bookmark;
        model::ParseHyperlinkArgs(field.instruction, address, bookmark, &tip);
        target = ResolveLinkTarget(c, address);
        if (!bookmark.empty())
            target += u"#" + bookmark;
    } else if (field.fieldCode == model::FieldCode::PageRef) {
        std::u16string bookmark;
        model::ParsePageRefArgs(field.instruction, nullptr, nullptr, bookmark);
        target = u"#" + bookmark;
    } else {
        const model::TField* mark = model::FindNoteRefTarget(field, c.doc);
        if (mark && mark->linked)
            target = u"#_" + Utf8ToWide(std::to_string(c.IdOf(mark->linked->Handle())));
    }
    // Earlier text is flushed before the anchor opens, or it would become part of the link.
    FlushRun(c);
    c.link = &field;
    const model::CharFormat saved = c.cur;
    // In a table of contents the hyperlink format's colour and underline replace those of the text
    // while the anchor is written. The saved format is put back at the end.
    if (c.inToc) {
        if (c.hyperlink[CharSlot::TextColor] != kMixed)
            c.cur[CharSlot::TextColor] = c.hyperlink[CharSlot::TextColor];
        if (c.hyperlink[CharSlot::Underline] != kMixed)
            c.cur[CharSlot::Underline] = c.hyperlink[CharSlot::Underline];
    }
    std::string a = "<a";
    if (!target.empty())
        a += " href=\"" + HtmlEscapeAttr(HtmlUrlPath(target)) + "\"";
    if (!tip.empty())
        a += " title=\"" + HtmlEscapeAttr(tip) + "\"";
    const std::int32_t color = c.cur[CharSlot::TextColor];
    const bool underline = c.cur[CharSlot::Underline] != 0 && c.cur[CharSlot::Underline] != kMixed;
    const bool strike = c.cur[CharSlot::Strike] == 1 || c.cur[CharSlot::DoubleStrike] == 1;
    // Where the hyperlink format leaves them unset, a link counts as blue and underlined. Only
    // differences from that are written: blue underlined text gets no style, red underlined text
    // gets just a colour.
    const std::int32_t linkColor = c.hyperlink[CharSlot::TextColor] == kMixed ? static_cast<std::int32_t>(RGB(0, 0, 255))
                                                                               : c.hyperlink[CharSlot::TextColor];
    const bool linkUnderline = c.hyperlink[CharSlot::Underline] == kMixed || c.hyperlink[CharSlot::Underline] != 0;
    const bool colorDiffers = color != linkColor;
    const bool decorationDiffers = underline != linkUnderline || strike;
    if (colorDiffers || decorationDiffers) {
        a += " style=\"";
        if (colorDiffers)
            a += "color:" + HtmlColorName(static_cast<COLORREF>(ResolveAutoTextColor(c, static_cast<COLORREF>(color), c.paragraph))) + ";";
        if (decorationDiffers)
            a += std::string("text-decoration:") +
                 (underline && strike ? "underline line-through" : underline ? "underline" : strike ? "line-through" : "none");
        a += "\"";
    }
    c.Out(a + ">");
    // For an automatically numbered note the current number is written at once, and replacedResult
    // marks this field as already having its text until its end tag clears it.
    if (field.fieldCode == model::FieldCode::NoteRef) {
        const model::TField* mark = model::FindNoteRefTarget(field, c.doc);
        if (mark && (mark->flags & model::FieldFlag::AutoNumber)) {
            c.pending += FormatNoteNumber(c, *mark);
            FlushRun(c);
            c.replacedResult = &field;
        }
    }
    c.cur = saved;
}

}  // namespace

// Called at the start and the end of each document object. State set at a start (link,
// symbolField, inNoteNumber, currentNote) is what the matching end and the text between them rely
// on.
void WriteObjectTag(Context& c, bool start, std::uint32_t handle, const std::uint8_t*, int&, int) {
    model::TField* field = model::FieldFromHandle(handle);
    if (!field)
        return;
    // Inside a link an anchor is written as a span, because one a element may not contain another.
    const bool inLink = c.link != nullptr;
    const auto anchor = [&](const std::string& id) {
        c.Out(inLink ? "<span id=\"" + id + "\"></span>" : "<a id=\"" + id + "\"></a>");
    };
    // The id comes from the object's handle, so a reference and its note can name each other
    // whichever is written first. A missing partner gives "_0".
    const auto noteId = [&](const model::TField* object) {
        return object ? "_" + std::to_string(c.IdOf(object->Handle())) : std::string("_0");
    };
    if (!start) {
        switch (field->kind) {
        case model::FieldKind::Field:
            if (field->fieldCode == model::FieldCode::Symbol)
                c.symbolField = nullptr;
            if (c.replacedResult == field)
                c.replacedResult = nullptr;
            // Only the field that opened the link closes it, so a hyperlink nested in another,
            // whose start was passed over, leaves the outer one open.
            if (c.link == field) {
                FlushRun(c);
                c.Out("</a>");
                c.link = nullptr;
            }
            break;
        case model::FieldKind::NoteReference:
        case model::FieldKind::NoteNumber:
            if (field->kind == model::FieldKind::NoteNumber)
                c.inNoteNumber = false;
            if (c.link == field) {
                FlushRun(c);
                c.Out("</a>");
                c.link = nullptr;
            }
            break;
        case model::FieldKind::DropCap:
            if (c.doc.Paragraph(c.paragraph)->flags & model::ParFlag::DropCap) {
                FlushRun(c);
                c.Out("</span>");
            }
            break;
        default: break;
        }
        return;
    }
    switch (field->kind) {
    case model::FieldKind::Field:
        if (field->fieldCode == model::FieldCode::Toc) {
            c.inToc = true;
        } else if (field->fieldCode == model::FieldCode::Symbol) {
            c.symbolField = field;
        } else if ((field->fieldCode == model::FieldCode::Hyperlink ||
                    ((field->fieldCode == model::FieldCode::PageRef || field->fieldCode == model::FieldCode::NoteRef) &&
                     model::FieldHasHyperlinkSwitch(*field))) &&
                   !c.link) {
            OpenLink(c, *field);
        }
        break;
    case model::FieldKind::Bookmark:
        if (!(field->flags & model::FieldFlag::HiddenBookmark))
            anchor(HtmlEscapeAttr(field->instruction));
        break;
    case model::FieldKind::NoteBody:
        // Kept so that the note's number, which comes later in its text, can find the reference to
        // link back to.
        c.currentNote = field;
        anchor(noteId(field));
        break;
    case model::FieldKind::NoteReference:
        if (inLink) {
            anchor(noteId(field));
            break;
        }
        c.Out("<a id=\"" + noteId(field) + "\"></a><a href=\"#" + noteId(field->linked) + "\">");
        // An automatic number is generated here and its link closed at once. A custom mark is text
        // that follows in the document, so the link stays open until this object's end.
        if (field->flags & model::FieldFlag::AutoNumber) {
            c.pending += FormatNoteNumber(c, *field);
            FlushRun(c);
            c.Out("</a>");
        } else {
            c.link = field;
        }
        break;
    // The counterpart of NoteReference within the note: the link leads back to the reference's id.
    // It is closed here for an automatic number, and at the end tag for a custom mark.
    case model::FieldKind::NoteNumber: {
        if (c.story == model::Story::Main || !c.currentNote)
            break;
        const model::TField* reference = c.currentNote->linked;
        c.inNoteNumber = true;
        if (!inLink)
            c.Out("<a href=\"#" + noteId(reference) + "\">");
        if (reference && (reference->flags & model::FieldFlag::AutoNumber)) {
            c.pending += FormatNoteNumber(c, *reference);
            FlushRun(c);
            c.replacedResult = nullptr;
            if (!inLink)
                c.Out("</a>");
        } else if (!inLink) {
            c.link = field;
        }
        break;
    }
    default: break;
    }
}

}  // namespace html_writer
}  // namespace formats
