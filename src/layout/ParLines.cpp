#include "layout/ParLines.h"

#include <algorithm>

#include "layout/LineBreak.h"
#include "layout/Measure.h"
#include "model/TabStops.h"

namespace layout {

using namespace model;

namespace {

constexpr std::uint16_t kWrappedAroundShapes = ParFlag::LineBuildState;

std::int32_t EffectiveSpace(std::int32_t space) { return space > 0 ? space : 0; }

}  // namespace

void FormatParagraphLines(TPar& par, int fromLine, std::int32_t width, TWrapContext* wrap) {
    (void)wrap;  // flowing around floating shapes comes with the box layout
    TDoc* doc = par.Document();
    if (fromLine <= 0) {
        fromLine = 0;
        par.flags &= static_cast<std::uint16_t>(~kWrappedAroundShapes);
    }
    if (!par.Lines()) {
        // The paragraph owns its line list and makes it while reformatting, which comes back
        // here through the line hook with the right indent taken off again.
        std::int32_t rightIndent = GetParFormatAttr(par.format, ParAttr::RightIndent);
        if (rightIndent < 0 && doc && (doc->viewMode == 1 || doc->viewMode == 2))
            rightIndent = 0;
        par.Reformat(true, width == kUnlimitedWidth ? width : width + rightIndent);
        return;
    }
    TList* lines = par.Lines();
    CharFormat& state = CurrentState();
    if (lines && fromLine > lines->Count())
        fromLine = lines->Count();
    if (fromLine == 0 || !lines) {
        state = doc ? doc->defaultCharFormat : DefaultCharFormat();
    } else if (fromLine < lines->Count()) {
        RestoreAttributeState(*doc, lines->GetAs<TLine>(fromLine)->StartState, state);
    } else {
        const TLine* last = lines->GetAs<TLine>(lines->Count() - 1);
        doc->GetCharAttrsInParagraph(par.index, last->CharOffset + last->CharCount, state);
    }
    TabManager().ExpandTabStops(par.format, doc ? doc->defaultTabWidth : kDefaultTabWidth);
    ZoomStateSizes(state);
    SelectStateFont(state);

    if (lines) {
        for (int i = lines->Count() - 1; i >= fromLine; --i) {
            ReleaseLine(lines->GetAs<TLine>(i));
            lines->Delete(i);
        }
    }
    if (!lines)
        return;
    const int size = par.Stream().Size();
    int offset = 0;
    if (lines->Count() > 0) {
        const TLine* last = lines->GetAs<TLine>(lines->Count() - 1);
        offset = last->StreamOffset + last->StreamLength;
    }
    do {
        TLine* line = NewLine(par);
        line->Width = width;
        line->Index = lines->Count();
        line->Row = line->Index;
        MeasureLineChars(*line, nullptr);
        // Every line takes at least one item, so damaged streams still end.
        if (line->StreamLength <= 0 && line->StreamOffset < size)
            line->StreamLength = StreamItemLength(par.Stream().Data(), line->StreamOffset, size);
        lines->Add(line);
        LineHeight(*line);
        offset = line->StreamOffset + line->StreamLength;
    } while (offset < size);
}

void LineHeight(TLine& line) {
    if (line.CharCount > 0)
        AlignLine(line);
    if (LineCarriesListNumber(line)) {
        const TLine* number = LineAt(*line.Par->ListNumberParagraph(), 0);
        if (number) {
            line.Ascent = std::max(line.Ascent, number->Ascent);
            line.TextAscent = std::max(line.TextAscent, number->TextAscent);
        }
    }
    const ParFormat& format = line.Par->format;
    std::int32_t height = LayoutToTwips(line.Ascent + line.Descent);
    const std::int32_t spacing = GetParFormatAttr(format, ParAttr::LineSpacing);
    if (GetParFormatAttr(format, ParAttr::LineSpacingMultiple) > 0) {
        if (spacing > 0 && spacing != 240)
            height = std::max(1, height + LayoutToTwips(line.TextAscent + line.Descent) * (spacing - 240) / 240);
    } else if (spacing < 0) {
        height = -spacing;
    } else if (spacing > 0) {
        height = std::max(height, spacing);
    }
    const bool last = line.CharOffset + line.CharCount >= line.Par->Length();
    if (last || (line.Flags & LineFlag::ScaledPicture))
        height += EffectiveSpace(GetParFormatAttr(format, ParAttr::SpaceAfter));
    line.Height = height + GetLineSpaceBefore(line);
}

std::int32_t GetLineSpaceBefore(const TLine& line) {
    const TPar& par = *line.Par;
    if ((par.flags & ParFlag::Auxiliary) && !(line.Flags & LineFlag::Painting))
        return 0;
    const TLine* same = LineAt(par, line.Index);
    if (!same)
        same = &line;
    if (!(same->Flags & LineFlag::ContinuesRow)) {
        if (same->CharCount > 0) {
            const std::uint8_t first = same->CharAt(0);
            if (first == CharCode::SectionBreak || first == CharCode::ColumnBreak || first == CharCode::PageBreak)
                return 0;
        }
        bool qualifies = same->Index == 0 || (same->Flags & LineFlag::FirstRow);
        if (same->Index == 1) {
            const TLine* first = LineAt(par, 0);
            qualifies = first && (first->IsDropCap() || IsLoneBreakLine(*first));
        }
        if (!qualifies)
            return 0;
    }
    return EffectiveSpace(GetParFormatAttr(par.format, ParAttr::SpaceBefore));
}

namespace {

void BuildHook(TPar& paragraph, int width) { FormatParagraphLines(paragraph, 0, width, nullptr); }
void ReleaseHook(void* line) { ReleaseLine(static_cast<TLine*>(line)); }

}  // namespace

void InstallParagraphLineHooks() { SetParagraphLineHooks(BuildHook, ReleaseHook); }

}  // namespace layout
