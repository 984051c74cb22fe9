#include "editing/lists/ListNumbering.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "editing/EditingEntry.h"
#include "editing/SubOperations.h"
#include "framework/Utf8.h"
#include "framework/base/NumberTexts.h"
#include "layout/Lines.h"
#include "model/CompoundFragment.h"
#include "model/NumberStyles.h"
#include "platform/core/Ascii.h"

namespace editing {

namespace CharSlot = model::CharSlot;
namespace ParAttr = model::ParAttr;
using model::TPar;

namespace {

bool HasNumberWords(std::uint16_t language) {
    switch (language & 0x3FF) {
    case 7: case 9: case 10: case 12: return true;
    default: return false;
    }
}

struct Counted {
    int level;
    int counter;
};

int EffectiveLevel(const model::TAutoList& list, const TPar& par) {
    if (list.singleLevel)
        return 0;
    const std::int32_t level = model::GetParFormatAttr(par.format, ParAttr::ListLevel);
    return std::clamp<std::int32_t>(level, 0, model::kListLevelCount - 1);
}

// The counter of a paragraph of level `level` after the list's earlier paragraphs.
int OwnCounter(const model::TAutoList& list, const std::vector<Counted>& earlier, int level) {
    const model::TListLevel& definition = list.Level(level);
    bool passedDeeper = false;
    for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
        if (it->level == level)
            return it->counter + 1;
        if (it->level < level) {
            if (!definition.noRestart)
                break;
        } else {
            passedDeeper = true;
        }
    }
    return passedDeeper ? definition.start + 1 : definition.start;
}

// The current number of level c for a paragraph that follows earlier.
int LevelCounter(const model::TAutoList& list, const std::vector<Counted>& earlier, int c) {
    const model::TListLevel& definition = list.Level(c);
    for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
        if (it->level == c)
            return it->counter;
        if (it->level < c && !definition.noRestart)
            break;
    }
    return definition.start;
}

bool IsBullet(int style) { return style >= model::ListNumberStyle::Bullet && style != model::ListNumberStyle::None; }

// The style a placeholder of level `named` is shown in, in a paragraph of level `own`.
int PlaceholderStyle(const model::TAutoList& list, int own, int named) {
    const int style = list.Level(named).numberStyle;
    if (!list.Level(own).legal || style == model::ListNumberStyle::LeadingZero)
        return style;
    if (named != own && IsBullet(style))
        return style;
    return model::ListNumberStyle::Decimal;
}

bool SameNumberLayout(const model::ParFormat& a, const model::ParFormat& b) {
    for (int attr : {ParAttr::FirstIndent, ParAttr::LeftIndent, ParAttr::RightIndent, ParAttr::Tabs})
        if (model::GetParFormatAttr(a, attr) != model::GetParFormatAttr(b, attr))
            return false;
    return true;
}

void ParagraphChanged(model::TDoc& document, TPar& par) {
    par.flags &= static_cast<std::uint16_t>(~model::ParFlag::LaidOut);
    document.MarkChangedFromParagraph(par.index);
}

// The number paragraph's stream: the number (or picture) in the level's look, then the follower
// in the paragraph's own look, then an end mark. Empty when there is nothing to show.
std::string BuildNumberStream(model::TDoc& document, const TPar& par, const model::TListLevel& level,
                              const std::u16string& text) {
    const bool picture = level.pictureBullet != 0;
    const bool hasText = picture || !text.empty();
    if (!hasText && level.follower == 2)
        return {};
    model::CharFormat end{};
    document.GetCharAttrsInParagraph(par.index, std::max(0, par.Length() - 1), end);
    model::CharFormat format = end;
    format[CharSlot::Underline] = 0;
    if (picture || IsBullet(level.numberStyle))
        for (int slot : {CharSlot::Bold, CharSlot::Italic, CharSlot::Strike, CharSlot::DoubleStrike,
                         CharSlot::SmallCaps, CharSlot::AllCaps, CharSlot::VertAlign, CharSlot::VertPos,
                         CharSlot::Spacing, CharSlot::Kerning})
            format[slot] = 0;
    model::MergeCharAttrs(format, level.charFormat);

    TMemory stream;
    const model::CharFormat& base = model::DefaultCharFormat();
    if (hasText) {
        for (int slot = 0; slot < CharSlot::Count; ++slot)
            if (format[slot] != base[slot])
                model::AppendParagraphTag(stream, slot, static_cast<std::uint32_t>(format[slot]));
        if (picture)
            model::AppendParagraphTag(stream, model::TagType::Shape, level.pictureBullet);
        else
            for (char16_t c : text)
                model::AppendParagraphTag(stream, model::TagType::Wide, c);
    }
    if (level.follower != 2) {
        for (int slot = 0; slot < CharSlot::Count; ++slot)
            if (slot != CharSlot::Size && hasText && format[slot] != end[slot])
                model::AppendParagraphTag(stream, slot, static_cast<std::uint32_t>(end[slot]));
        if (level.follower == 0)
            model::AppendParagraphTag(stream, model::TagType::Special, model::CharCode::Tab);
        else
            stream.AppendByte(' ');
    }
    model::AppendParagraphTag(stream, model::TagType::Special, model::CharCode::ParagraphEnd);
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<std::size_t>(stream.Size()));
}

// Moves a centred or right-aligned number left of the first-line indent; the text after it
// starts where it would after a left-aligned number.
void ApplyAlignmentShift(model::TDoc& document, TPar& number, const model::TListLevel& level, bool hasText) {
    number.listNumberShift = 0;
    layout::TLine* line = layout::LineAt(number, 0);
    if ((level.alignment != 1 && level.alignment != 2) || !hasText || !line || line->CharCount < 1)
        return;
    int count = line->CharCount;
    if (line->CharAt(count - 1) == model::CharCode::ParagraphEnd)
        --count;
    const bool tab = level.follower == 0 && count > 0 && line->CharAt(count - 1) == model::CharCode::Tab;
    const int numberEnd = tab ? count - 1 : count;
    std::int32_t shift = line->X(numberEnd) - line->X(0);
    if (level.alignment == 1)
        shift /= 2;
    if (shift <= 0)
        return;
    number.listNumberShift = shift;
    if (!tab) {
        line->ShiftX(0, line->CharCount, -shift);
        return;
    }
    // The tab alone, from the first-line indent (plus the shift when centred), gives the width
    // the follower keeps.
    TPar probe(&document);
    probe.flags |= model::ParFlag::Auxiliary;
    probe.index = number.index;
    probe.format = number.format;
    if (level.alignment == 1)
        model::SetParFormatAttr(probe.format, ParAttr::FirstIndent,
                                model::GetParFormatAttr(probe.format, ParAttr::FirstIndent) + layout::LayoutToTwips(shift));
    TMemory stream;
    model::AppendParagraphTag(stream, model::TagType::Special, model::CharCode::Tab);
    model::AppendParagraphTag(stream, model::TagType::Special, model::CharCode::ParagraphEnd);
    probe.SetStream(stream.Data(), stream.Size());
    probe.Reformat(true, 0x7FFFFFFF);
    const layout::TLine* tabLine = layout::LineAt(probe, 0);
    const std::int32_t tabWidth = tabLine && tabLine->CharCount > 0 ? tabLine->X(1) - tabLine->X(0) : 0;
    const int tabEnd = numberEnd + 1;
    line->ShiftX(0, line->CharCount, -shift);
    line->SetX(tabEnd, line->X(numberEnd) + tabWidth);
    for (int i = tabEnd + 1; i <= line->CharCount; ++i)
        line->SetX(i, std::max(line->X(i), line->X(tabEnd)));
}

void ClearNumber(model::TDoc& document, TPar& par) {
    TPar* number = par.ListNumberParagraph();
    if (!number)
        return;
    const bool shown = number->Length() > 0;
    par.SetListNumberParagraph(nullptr);
    if (shown)
        ParagraphChanged(document, par);
}

void UpdateNumber(model::TDoc& document, TPar& par, const model::TListLevel& level, const std::u16string& text) {
    const std::string stream = BuildNumberStream(document, par, level, text);
    if (stream.empty()) {
        ClearNumber(document, par);
        return;
    }
    TPar* number = par.ListNumberParagraph();
    if (number && number->Stream().Size() == static_cast<int>(stream.size()) &&
        std::memcmp(number->Stream().Data(), stream.data(), stream.size()) == 0 &&
        SameNumberLayout(number->format, par.format) && number->listNumberAlignment == level.alignment) {
        number->index = par.index;
        return;
    }
    if (!number) {
        number = new TPar(&document);
        number->flags |= model::ParFlag::Auxiliary;
        par.SetListNumberParagraph(number);
    }
    number->index = par.index;
    number->format = par.format;
    model::SetParFormatAttr(number->format, ParAttr::Alignment, 0);
    number->listNumberAlignment = level.alignment;
    number->SetStream(stream.data(), static_cast<int>(stream.size()));
    number->Reformat(true, 0x7FFFFFFF);
    ApplyAlignmentShift(document, *number, level, level.pictureBullet != 0 || !text.empty());
    ParagraphChanged(document, par);
}

}  // namespace

std::u16string FormatNumberText(int number, int style, std::uint16_t language) {
    namespace S = model::ListNumberStyle;
    switch (style) {
    case S::Decimal: return Utf8ToWide(std::to_string(number));
    case S::UpperRoman: return Utf8ToWide(IntToRoman(number));
    case S::LowerRoman: return Utf8ToWide(platform::LowerAscii(IntToRoman(number)));
    case S::UpperLetter: return Utf8ToWide(IntToLetters(number));
    case S::LowerLetter: return Utf8ToWide(platform::LowerAscii(IntToLetters(number)));
    case S::Ordinal:
        return Utf8ToWide(HasNumberWords(language) ? OrdinalSuffix(number, language) : std::to_string(number));
    case S::CardinalText:
        return Utf8ToWide(HasNumberWords(language) ? NumberToWords(number, language) : std::to_string(number));
    case S::OrdinalText:
        return Utf8ToWide(HasNumberWords(language) ? NumberToOrdinalWords(number, language) : std::to_string(number));
    case S::LeadingZero: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.2d", number);
        return Utf8ToWide(buffer);
    }
    default: return {};
    }
}

std::u16string FormatNumberText(model::TDoc& document, int paragraph, int number, int style) {
    const int end = paragraph >= 0 && paragraph < document.ParagraphCount() ? std::max(0, document.ParLength(paragraph) - 1) : 0;
    return FormatNumberText(number, style, document.GetLanguageAt(paragraph, end));
}

std::u16string GetLevelNumberText(model::TDoc& document, const model::TAutoList& list, int level,
                                  std::vector<LevelNumberPart>* parts) {
    level = std::clamp(level, 0, model::kListLevelCount - 1);
    int paragraph = document.cursor.paragraph;
    if (!model::IsFragmentEmpty(document.selection))
        paragraph = document.selection->GetRange(0).start.paragraph;
    paragraph = std::clamp(paragraph, 0, std::max(0, document.ParagraphCount() - 1));
    const model::TListLevel& own = list.Level(level);
    std::u16string text;
    for (char16_t c : own.numberText) {
        if (c >= model::kListLevelCount) {
            text += c;
            continue;
        }
        const int named = c;
        std::u16string part;
        if (list.singleLevel) {
            part = FormatNumberText(document, paragraph, own.start + named, own.numberStyle);
        } else {
            int style = list.Level(named).numberStyle;
            if ((own.legal && style != model::ListNumberStyle::LeadingZero) || IsBullet(style))
                style = model::ListNumberStyle::Decimal;
            part = FormatNumberText(document, paragraph, list.Level(named).start, style);
        }
        if (parts)
            parts->push_back(LevelNumberPart{part, named});
        text += part;
    }
    return text;
}

void RebuildListNumbers(model::TDoc& document) {
    std::map<const model::TAutoList*, std::vector<Counted>> seen;
    for (int i = 0; i < document.ParagraphCount(); ++i) {
        TPar& par = *document.Paragraph(i);
        const auto handle = static_cast<std::uint32_t>(model::GetParFormatAttr(par.format, ParAttr::List));
        const model::TAutoList* list = handle ? model::ListFromHandle(handle) : nullptr;
        if (!list || par.Length() == 0 || document.IsInCoveredMergedCell(i)) {
            ClearNumber(document, par);
            continue;
        }
        std::vector<Counted>& earlier = seen[list];
        const int level = EffectiveLevel(*list, par);
        const model::TListLevel& definition = list->Level(level);
        const int counter = OwnCounter(*list, earlier, level);
        std::u16string text;
        if (!definition.pictureBullet) {
            const int end = std::max(0, par.Length() - 1);
            const std::uint16_t language = document.GetLanguageAt(i, end);
            for (char16_t c : definition.numberText) {
                if (c >= model::kListLevelCount) {
                    text += c;
                    continue;
                }
                const int named = c;
                const int number = named == level ? counter : LevelCounter(*list, earlier, named);
                text += FormatNumberText(number, PlaceholderStyle(*list, level, named), language);
            }
        }
        UpdateNumber(document, par, definition, text);
        earlier.push_back(Counted{level, counter});
    }
    // Outside the post-actions (after opening, before a table of contents) the selection and
    // the caret at the cursor are kept for the post-actions to restore.
    if (!document.Switch(TempFlag::PostActionsRunning)) {
        model::TPostActions& post = document.GetPostActions();
        post.cursor = document.cursor;
        if (post.selection && document.selection)
            post.selection->Assign(*document.selection);
    }
    document.SetSwitch(SubOpFlag::ListNumbersStale, false);
}

void RebuildListNumbersIfStale(model::TDoc& document) {
    if (document.Switch(SubOpFlag::ListNumbersStale))
        RebuildListNumbers(document);
}

}  // namespace editing
