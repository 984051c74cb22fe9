// Sections: their column layout, page setup, page numbering and note settings, the limits page
// setups are clamped to, and the geometry of columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Forward.h"

namespace model {

class TDoc;

inline constexpr int kMaxColumns = 64;

struct ColumnRecord {
    std::int32_t x = 0;           // computed
    std::int32_t width = 0;       // twips
    std::int32_t spaceAfter = 0;  // twips
    std::int32_t left = 0;        // computed edges of the column's area
    std::int32_t right = 0;
    bool operator==(const ColumnRecord&) const = default;
};

// Break kinds: how the section after the break starts.
namespace SectionBreakKind {
enum : std::uint8_t { Continuous = 0, NextPage = 1, EvenPage = 2, OddPage = 3 };
}  // namespace SectionBreakKind

struct SectionFormat {
    std::uint8_t breakKind = SectionBreakKind::NextPage;
    std::int32_t columnCount = 1;
    std::int32_t equalWidths = 1;
    std::int32_t spacing = 720;
    ColumnRecord columns[kMaxColumns]{};
    std::int32_t lineBetween = 0;
    // Word 6 files: which of the six header and footer stories the section has (bit 0 even
    // header to bit 5 first-page footer).
    std::uint8_t headerFlags = 0;
    bool operator==(const SectionFormat&) const = default;
};

// Margins and distances in twips. The fields marked computed are refreshed by
// TDoc::RecomputePageMetrics whenever the zoom or a page setup changes.
struct PageSetup {
    std::int32_t pageWidth = 0;
    std::int32_t pageHeight = 0;
    std::uint8_t orientation = 0;  // 1 landscape
    std::int32_t textHeight = 0;   // computed, pixels at 100 %
    std::int32_t leftMargin = 0;
    std::int32_t rightMargin = 0;
    std::int32_t topMargin = 0;
    std::int32_t bottomMargin = 0;
    std::int32_t headerDistance = 0;
    std::int32_t footerDistance = 0;
    std::uint8_t mirrorMargins = 0;
    std::uint8_t oddAndEven = 0;
    std::uint8_t firstPage = 0;
    std::uint8_t noEndnotesHere = 0;
    // Computed: screen pixels at 100 %.
    std::int32_t pixelPageWidth = 0;
    std::int32_t pixelPageHeight = 0;
    std::int32_t pixelLeftMargin = 0;
    std::int32_t pixelRightMargin = 0;
    std::int32_t pixelTopMargin = 0;
    std::int32_t pixelBottomMargin = 0;
    // Computed: pixels at the current zoom.
    std::int32_t zoomedPageWidth = 0;
    std::int32_t zoomedPageHeight = 0;
    std::int32_t zoomedLeftMargin = 0;
    std::int32_t zoomedRightMargin = 0;
    std::int32_t zoomedTopMargin = 0;
    std::int32_t zoomedBottomMargin = 0;
    std::int32_t textWidth = 0;  // computed, twips
    std::int32_t lineNumberInterval = 0;
    std::int32_t lineNumberDistance = 0;
    std::int32_t firstLineNumber = 0;
    std::uint8_t lineNumberRestart = 0;  // 0 each page, 1 each section, 2 continuous
    bool operator==(const PageSetup&) const = default;
};

struct NoteSettings {
    std::int32_t position = 0;      // 0 end of section, 1 bottom of page, 2 beneath text, 3 end of document
    std::int32_t numberFormat = 0;  // 0 decimal, 1 I, 2 i, 3 A, 4 a, 9 symbols
    std::int32_t startNumber = 1;
    std::uint8_t restart = 0;       // 0 continuous, 1 each section, 2 each page
    bool operator==(const NoteSettings&) const = default;
};

struct ColumnGeometry {
    std::int32_t x = 0;  // relative to the text area
    std::int32_t width = 0;
    std::int32_t gap = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
};

void InitPageSetup(PageSetup& setup);
// Every 32-bit field 0x80000000 and every byte field 0x80: the record of a dialog that edits
// several sections at once.
void ClearPageSetup(PageSetup& setup);
// Each field of setup that differs from the other record's becomes mixed.
void MixDifferingPageSetup(PageSetup& setup, const PageSetup& other);
// For page setups from files and dialogs: sizes to 1440-31680 twips, margins leaving at least
// 180 twips, header and footer distances to 40 % of the height.
void ClampPageSetup(PageSetup& setup);
// Columns outside the format's records give an empty geometry.
void GetColumnGeometry(const SectionFormat& format, const PageSetup& setup, int column, ColumnGeometry& out);
// Scales explicit column widths so that columns and the spaces between them fill the setup's
// text width; equal-width formats and formats that already fit are left alone.
void FitColumnWidths(SectionFormat& format, const PageSetup& setup);

NoteSettings DefaultFootnoteSettings();
// The preset column layouts of the Columns dialog and the toolbar's gallery: count equal
// columns, or two columns of the given widths, with spacing between them (twips).
SectionFormat EqualColumnLayout(int count, int spacing);
SectionFormat TwoColumnLayout(int first, int second, int spacing);
// The page's text width, computed from the margins where the record does not hold it.
int PageTextWidth(const PageSetup& page);
NoteSettings DefaultEndnoteSettings();

namespace HeaderSlot {
enum : int { EvenHeader = 0, Header, EvenFooter, Footer, FirstHeader, FirstFooter, Count };
}  // namespace HeaderSlot

class TSection {
public:
    explicit TSection(TDoc* document);
    ~TSection();
    TSection(const TSection&) = delete;
    TSection& operator=(const TSection&) = delete;

    TDoc* Document() const { return document_; }  // not owned
    // The 32-bit reference section-break tags carry.
    std::uint32_t Handle() const { return handle_; }

    int index = 0;
    int firstParagraph = 0;
    int lastParagraph = 0;
    SectionFormat format;
    PageSetup pageSetup;
    std::uint32_t headerFooter[HeaderSlot::Count] = {};  // TField handles, 0 for none
    std::uint8_t pageNumberFormat = 0;  // 0 decimal, 1 a, 2 A, 3 i, 4 I
    std::int32_t pageNumberStart = -1;  // -1 continues from the previous section
    NoteSettings footnotes;
    NoteSettings endnotes;
    std::int32_t firstPage = 0;
    std::int32_t lastPage = 0;
    // Set by pagination when a footnote of this section at the page's foot made the section
    // after a continuous break start on a new page; the description of section breaks says so.
    std::uint8_t bottomFootnotesMark = 0;
    // The file gave this section settings of its own (set by the readers); a document brought
    // into an empty one passes its last section's settings on only then.
    std::uint8_t settingsRead = 0;

    void Init();
    // Formats, page setup, numbering and note settings; not the header and footer objects and
    // not the range.
    void AssignFormat(const TSection& other);
    bool EndsBefore(const DocPosition& position) const;
    void GetColumnGeometry(int column, ColumnGeometry& out) const;

private:
    friend class TDoc;  // hands a section over to another document
    TDoc* document_;
    std::uint32_t handle_;
};

// The texts of the "apply to" choices, by number.
namespace ApplyTo {
enum : int { WholeDocument = 0, ThisPointForward, SelectedText, ThisSection, SelectedSections };
}  // namespace ApplyTo
const char* ApplyToText(int choice);

struct ApplyToChoice {
    std::string text;
    int choice;
};

}  // namespace model
