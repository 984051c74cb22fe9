// A read-only viewer of a short text with "^" marks for bold, italic and underlined runs, a few
// colours and forced line ends, word-wrapped to its width in the system message font. It does
// not scroll: its owner sizes it from the number of lines it reports (2 × Padding + lines ×
// LineHeight). The message dialog shows its explanation in one, the toolbars long command hints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/controls/Controls.h"

extern const TClass TRichViewerClass;

// The style of a run: three flags and a colour code (4 the viewer's TextColor, 5 red, 6 blue,
// 7 green, 8 cornflower blue).
struct TMessageStyle {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    std::uint8_t ColorCode = 4;
    bool operator==(const TMessageStyle&) const = default;
};

class TRichViewer;

// One laid-out line: the style where it begins and the stretch of Text it covers, marks included.
struct TMessageLine {
    TRichViewer* Owner = nullptr;
    TMessageStyle StartStyle;
    int Start = 0;
    int Length = 0;
};

// A run of shown characters of one line in one style.
struct TMessageRun {
    std::u16string Text;
    TMessageStyle Style;
};

// Whether a character below 128 is one of the program's word separators; a lone one (or one
// and a space) may stay on a full line. The shell installs its table at start-up; until then
// ASCII punctuation and blanks count.
using TSeparatorTest = bool (*)(char16_t c);
void SetMessageSeparatorTest(TSeparatorTest test);  // nil restores the default

class TRichViewer : public TCustomControl {
public:
    explicit TRichViewer(TComponent* owner);
    ~TRichViewer() override;
    const TClass* ClassType() const override { return &TRichViewerClass; }

    // Stores the text, lays it out for the current width and paints it at once.
    void SetText(const std::u16string& text);
    const std::u16string& Text() const { return text_; }
    const std::vector<TMessageLine>& Lines() const { return lines_; }
    int LineCount() const { return static_cast<int>(lines_.size()); }
    // The shown runs of a line, marks applied.
    std::vector<TMessageRun> Runs(int line);
    // The height that shows every line: 2 × Padding + lines × LineHeight.
    int NeededHeight() const { return 2 * Padding + LineCount() * LineHeight; }
    // Paints the lines on a context (clip: the area to fill first).
    void PaintLines(HDC dc, const RECT& clip);

    TMessageStyle DefaultStyle;
    int Padding = 7;
    TColor TextColor = clInfoText;
    TColor BackColor = clInfoBk;
    int LineHeight = 0;

protected:
    void ControlProc(TMessage& message) override;
    void Paint(HDC dc) override;

private:
    void Layout();
    int BuildLine(int start);
    // Applies the mark character after a "^"; true for ^p.
    bool ApplyMark(char16_t mark);
    // Selects the font of the current style into the context and sets the text colour.
    void MakeFont(HDC dc);
    int Measure(HDC dc, int start, int count);
    HDC MeasuringDC();

    std::u16string text_;
    std::vector<TMessageLine> lines_;
    TMessageStyle style_;  // the current style while laying out or painting
    HFONT fonts_[8] = {};  // by the three flags
    HDC measure_ = nullptr;
    HGDIOBJ measureFont_ = nullptr;
    bool laying_ = false;
};

void RegisterRichViewer();
