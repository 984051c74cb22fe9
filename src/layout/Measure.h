// Measuring a line's characters at layout resolution: the stream walk that keeps the attribute
// state, selects fonts, measures every character (special characters, tabs, small capitals,
// kerning, inline pictures) and offers each one to the break logic (LineBreak.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "layout/Lines.h"
#include "model/Fonts.h"

namespace layout {

// The inline size of a picture or shape character, in twips; the shape unit installs it. Without
// one a picture measures 0 × 0. rule: the shape is a horizontal rule, its size already fitted.
struct InlineShapeSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool rule = false;
};
using InlineShapeSizer = InlineShapeSize (*)(model::TDoc& document, std::uint32_t shape, std::int32_t availableTwips);
// Test-only by design: the program keeps the layout's own sizing.
void SetInlineShapeSizer(InlineShapeSizer sizer);
// The built-in sizing from the shape's properties: a horizontal rule spans its share of the
// available width, a picture its natural size at its own scales.
InlineShapeSize SizeInlineShape(model::TDoc& document, std::uint32_t shape, std::int32_t availableTwips);
// The scale, in percent and for both axes, that makes a picture bullet 85 % as high as the
// number's font (fontHeight in twips); 100 for a picture without a natural height.
std::int32_t NumberPictureScale(std::int32_t naturalHeight, std::int32_t fontHeight);
// The first picture or shape handle among the line's bytes, 0 when none.
std::uint32_t FirstShapeOnLine(const TLine& line);

// The device context layout fonts are realised in (a memory DC made on first use).
HDC LayoutDc();
// Selects the font of the current state (size slot in layout units) for measuring.
model::TSharedFont* SelectStateFont(const model::CharFormat& state);
// Zooms slots 1 and 21 of a state read in half-points.
void ZoomStateSizes(model::CharFormat& state);

// The x of the line's first character in layout units.
std::int32_t GetLineStartX(const TLine& line);

// Fills line from its StreamOffset: characters, positions, metrics, StreamLength. False when a
// wrap segment took nothing and must be dropped.
// endOffset, when not negative, ends the line at that stream offset (a drop cap's text).
bool MeasureLineChars(TLine& line, TWrapContext* wrap, int endOffset = -1);

// The width of the list number standing before the line's text, 0 when it carries none.
std::int32_t ListNumberWidth(const TLine& line);

// The second zoom value: screen pixels per hundred layout pixels at the document's zoom.
int ScreenZoom(const model::TDoc& doc);

// Screen widths: one 16-bit width a character of the paragraph at the document's zoom, kept in
// the paragraph's buffer behind its zoom key and reconciled with the layout positions. A printer
// page of 300 pixels an inch or more takes the layout's positions without measuring.
void EnsureLineScreenWidths(TLine& line);
// x of character index in 100 % screen pixels.
std::int32_t GetCharXInLine(TLine& line, int index);

void MapDisplayChars(std::uint8_t* buffer, int n);
void WidthsFromPositions(const std::int32_t* positions, std::uint16_t* widths, int n);
void PositionsFromWidths(const std::uint16_t* widths, std::int32_t* positions, int n);
bool NeedsWideMeasuring(std::int32_t fontIndex);
// Capitals for text bytes in the code page of the font, by the rules of the language (a
// Turkish i becomes İ), in place and byte for byte. A capital the page lacks is the one
// without the language's rules (I), else the byte stays.
void UpperCaseTextBytes(char* bytes, int count, LCID language, std::int32_t fontIndex);
// Capitals for UTF-16 text when the state shows capitals or small capitals (both at full size),
// by the rules of the state's language.
void UpperCaseWideText(std::u16string& text, const model::CharFormat& state);

// The widths of a font's 256 bytes read through a code page, measured once per realized font and
// code page; shaped marks the bytes whose characters shape with their neighbours.
struct ByteWidths {
    HFONT handle = nullptr;
    model::CharFormat request{};
    std::array<std::int32_t, 256> widths{};
    std::array<bool, 256> shaped{};
};
const ByteWidths& ByteWidthsOf(model::TSharedFont& font, UINT codePage);

// One line being filled; the break decisions live in LineBreak.cpp.
class LineFiller {
public:
    LineFiller(TLine& line, TWrapContext* wrap, int endOffset);
    bool Run();

private:
    struct BreakRecord {
        int count = 0;  // characters up to and including the opportunity; 0 none
        int bytes = 0;
        std::uint32_t footnote = 0, endnote = 0;
        std::uint16_t ascent = 0, textAscent = 0, descent = 0;
        bool hyphen = false;  // the opportunity is a hyphenation point
        std::int32_t x = 0;
        bool stateSaved = false;
        model::CharFormat state{};
    };
    struct PendingTab {
        int index = -1;  // character index on the line, -1 none
        std::int32_t x = 0;
        std::int32_t distance = 0;
        int alignment = 0;
    };
    struct WordPoints {
        int start = -1;           // paragraph character index of the word, -1 none
        std::vector<int> after;   // for each character of the word, its count in the word text
        std::vector<int> points;  // hyphenation points in the word text
    };

    void Restart();
    void SelectFont();
    std::int32_t CharWidth(std::uint8_t byte);
    std::int32_t WideWidth(char16_t code);
    // The width of the character at pos_ measured with the text run around it (the bytes of its
    // stream item through the font's code page, or the wide characters that follow one another),
    // shaped together so joining letters, clusters and fill-in faces measure as they are drawn.
    std::int32_t ShapedWidth(bool wideTags);
    void SaveStateForBreak();
    void ApplyTag(int type, std::uint32_t value, int itemOffset);
    bool MeasureText(std::uint8_t byte);
    bool MeasureCode(std::uint8_t code, int itemOffset);
    bool EndMark(std::uint8_t code, int itemOffset);
    bool SharesLineWithText(std::uint8_t code) const;
    // Sizes a picture that asks to fit the page; false when it does not ask.
    bool FitPictureToPage(std::uint32_t shape, InlineShapeSize& size);
    void ResolvePendingTab();
    std::int32_t CurrentX() const { return line_.X(line_.CharCount); }
    std::int32_t Limit() const;
    bool Finish();

    // LineBreak.cpp
    bool RowFits(std::int64_t xEnd, int ascent, int descent, int textAscent);
    bool AddCharToLine(std::uint8_t code, std::int32_t width, int ascent, int textAscent, int descent);
    void PutChar(std::uint8_t code, std::int32_t width, int ascent, int textAscent, int descent, bool hyphenPoint);
    // The line may end after the character just put.
    void NoteBreak(bool hyphenPoint);
    // Plain text: bytes measured from the font's own widths with no kerning, capitals, raising,
    // hyphenation or wrapping around shapes to ask about. Checks that the current state is such
    // (selecting its font first) and takes the values every character of it shares.
    bool PlainTextMeasurable();
    // The text bytes of plain text from pos_ on, up to end, put as MeasureText and AddCharToLine
    // put them, while they fit on the line; stops at a control code or a byte that does not fit
    // (pos_ and charIndex_ are then at it).
    void PutPlainRun(int end);
    int TextStretchEnd() const;  // the end of the text run from pos_, or a bound a stretch on
    bool EndBefore(bool tryHyphenation);
    bool EndAtOpportunity();
    // Where the line asked about by manual hyphenation breaks inside the offered word.
    void RecordManualBreak(int breakIndex);
    bool TryHyphenate(int charIndex);
    bool HyphenateWordAt(int charIndex);
    bool IsHyphenPoint(int charIndex) const;

    TLine& line_;
    TWrapContext* wrap_;
    model::TDoc* doc_;
    model::CharFormat startState_{};
    const std::uint8_t* data_ = nullptr;
    int size_ = 0;
    int pos_ = 0;        // stream offset of the item being measured
    int itemEnd_ = 0;    // stream offset after it
    int charIndex_ = 0;  // paragraph character index of the item
    int forcedEnd_ = -1;  // no line runs past this character index (ParFlag::ForcedEnd)
    bool fontChanged_ = true;
    model::TSharedFont* font_ = nullptr;
    model::TSharedFont* fullFont_ = nullptr;  // the state's full size: the line's ascent and descent
    model::TSharedFont* caseFont_ = nullptr;  // small capitals: characters other than lower-case letters
    model::TKerningPairs* kerning_ = nullptr;
    std::uint8_t previousUpper_ = 0;
    bool spaceOverhangs_ = false;
    bool tabOverhangs_ = false;
    bool forcingWord_ = false;
    bool wide_ = false;
    bool wideFont_ = false;  // the state's font measures bytes through UTF-16
    bool suppressKerning_ = false;
    bool metricsSet_ = false;
    bool restart_ = false;
    bool exclusionHit_ = false;
    bool inSymbol_ = false;             // a SYMBOL field's font applies to its first character
    std::int32_t symbolPreviousFont_ = 0;
    std::u16string noteText_;           // number text of the enclosing note reference mark
    int restarts_ = 0;
    std::int32_t pendingKerning_ = 0;
    int shapedBegin_ = -1, shapedEnd_ = -1;   // stream offsets of the run shapedWidths_ holds
    int shapedStep_ = 1;                      // stream bytes a character of that run
    model::TSharedFont* shapedFont_ = nullptr;
    std::vector<int> shapedWidths_;
    int plainBegin_ = -1, plainEnd_ = -1;     // stream offsets of a byte run measured from plainTable_
    model::TSharedFont* plainFont_ = nullptr;
    const ByteWidths* plainTable_ = nullptr;
    // What every character of plain text shares (PlainTextMeasurable).
    std::int32_t plainSpacing_ = 0, plainLimit_ = 0;
    int plainAscent_ = 0, plainDescent_ = 0;
    std::int32_t ordinaryX_ = 0;  // x at the last break opportunity that is not a hyphenation point
    std::int32_t hyphenWidth_ = 0;
    PendingTab tab_;
    BreakRecord break_;
    WordPoints word_;
    int lastWordStart_ = 0;  // start of the word the last hyphenation attempt looked at
    std::uint8_t decimal_ = '.';
};

}  // namespace layout
