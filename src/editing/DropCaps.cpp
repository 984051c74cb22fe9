/*
 * Makes, sizes, checks and removes drop caps. A drop cap is a field object whose start and end
 * tags enclose the first letters of a main-story paragraph, together with character formatting on
 * those letters, so adding or removing one takes both a tag operation and a font operation.
 * MakeDropCap finds the letter size through SizeDropCap, which measures with GDI or an installed
 * measurer. ValidateDropCaps removes drop caps that editing has left in a place or state that is
 * not allowed. LiftDropCap and RestoreDropCap work as a pair around a text replacement and share
 * one remembered entry per document.
 */
#include "editing/DropCaps.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "editing/DeleteText.h"
#include "editing/FontFormatOperation.h"
#include "editing/FormattedText.h"
#include "editing/ObjectTags.h"
#include "editing/fields/FieldIndex.h"
#include "model/CompoundFragment.h"
#include "model/Fonts.h"
#include "model/ParagraphTags.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TField;

namespace {

// A drop cap taken off while the text under it is replaced.
struct LiftedDropCap {
    int paragraph = 0;
    // Character offset just after the last letter, counted from the paragraph's start.
    int endOffset = 0;
    model::DropCapSettings settings;
    model::CharFormat format{};  // in force at the drop cap's start
};

// Measures through GDI with fonts whose height is given in twips, so that every metric comes
// out in twips.
class GdiMeasurer : public DropCapMeasurer {
public:
    bool Line(const model::CharFormat& format, LineMetrics& out) override {
        return WithFont(format, [&](HDC dc) {
            TEXTMETRICW metrics{};
            if (!GetTextMetricsW(dc, &metrics))
                return false;
            out = {metrics.tmAscent, metrics.tmDescent, metrics.tmInternalLeading, metrics.tmExternalLeading};
            return true;
        });
    }
    // Gives the largest reach above and below the baseline over all characters, neither less than
    // 0. One character that cannot be measured fails the whole call.
    bool Glyphs(const model::CharFormat& format, std::u16string_view text, int& above, int& below) override {
        return WithFont(format, [&](HDC dc) {
            above = below = 0;
            // GetGlyphOutlineW needs a matrix even when nothing is transformed. Each pair is
            // fraction, then whole part, so {0, 1} is 1.0.
            const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
            for (auto it = text.rbegin(); it != text.rend(); ++it) {
                GLYPHMETRICS glyph{};
                if (GetGlyphOutlineW(dc, *it, GGO_METRICS, &glyph, 0, nullptr, &identity) == static_cast<DWORD>(GDI_ERROR))
                    return false;
                above = std::max(above, static_cast<int>(glyph.gmptGlyphOrigin.y));
                // The origin's y is the top of the black box above the baseline, so the rest of
                // the box hangs below: a box 18 high with its top at 14 gives 4.
                below = std::max(below, static_cast<int>(glyph.gmBlackBoxY) - static_cast<int>(glyph.gmptGlyphOrigin.y));
            }
            return true;
        });
    }

private:
    template <typename Measure>
    bool WithFont(const model::CharFormat& format, Measure measure) {
        if (!model::FontManager)
            return false;
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc)
            return false;
        LOGFONTW logFont{};
        model::BuildLogFont(format, logFont);
        // Size counts half points, so 24 becomes 240 twips, which is 12 points. The negative sign
        // makes GDI take it as character height without internal leading.
        logFont.lfHeight = -format[model::CharSlot::Size] * 10;
        HFONT font = CreateFontIndirectW(&logFont);
        bool measured = false;
        if (font) {
            HGDIOBJ old = SelectObject(dc, font);
            measured = measure(dc);
            // The font must be out of the device context before it can be deleted.
            SelectObject(dc, old);
            DeleteObject(font);
        }
        DeleteDC(dc);
        return measured;
    }
};

// Not owned: whoever installs a measurer keeps it alive until another one or null is set.
DropCapMeasurer* installedMeasurer = nullptr;

DropCapMeasurer& Measurer() {
    static GdiMeasurer gdi;
    return installedMeasurer ? *installedMeasurer : gdi;
}

model::CharFormat FormatAt(TDoc& document, int paragraph, int characterIndex) {
    // Asks one position past the character, so index 0 is looked up at offset 1.
    return CharFormatAt(document, model::PositionAt(paragraph, characterIndex + 1));
}

void FormatRange(TDoc& document, int paragraph, int endOffset, const model::CharFormat& format) {
    bool any = false;
    // A slot holding kMixed asks for no change. When every slot does, no operation is executed.
    for (int slot = 0; slot < model::CharSlot::Count; ++slot)
        any = any || format[slot] != model::kMixed;
    if (any && endOffset > 0)
        (new TFormatFontOperation(paragraph, 0, paragraph, endOffset, format))->Execute(document);
}
// Lifting and restoring happen inside one editing step of one document.
std::map<const TDoc*, LiftedDropCap>& LiftedDropCaps() {
    static std::map<const TDoc*, LiftedDropCap> lifted;
    return lifted;
}

// Letters and other printing characters carry a drop cap; spaces, tabs and breaks do not.
bool CanCarryDropCap(const model::TPar& paragraph) {
    const auto text = paragraph.PlainText().View();
    // The end code counts as a character, so a size below 2 means the paragraph has no text.
    if (text.size() < 2)
        return false;
    const auto first = static_cast<std::uint8_t>(text[0]);
    return first > ' ' || first == model::CharCode::WideChar;
}

// The drop-cap object among the tags before the first character. Read from the stream as it
// stands: normalising would rewrite text that undo steps hold byte positions in.
TField* DropCapOf(const model::TPar& paragraph) {
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    // A zero byte opens a tag. The walk ends at the first text byte, or at an item that is not a
    // whole zero-width tag, so an object further inside the paragraph is not found here.
    for (int pos = 0; pos < size && data[pos] == 0;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (length != model::kTagSize || !model::TagInSet(model::kZeroWidthTags, data[pos + 1]))
            break;
        if (data[pos + 1] == model::TagType::ObjectStart) {
            TField* field = model::FieldFromHandle(model::TagValueAt(data, pos));
            if (field && field->kind == model::FieldKind::DropCap)
                return field;
        }
        pos += length;
    }
    return nullptr;
}

bool CanHaveDropCap(TDoc& document, int paragraph) {
    return paragraph >= 0 && paragraph < document.ParagraphCount() &&
           document.GetStoryOfParagraph(paragraph) == model::Story::Main && !document.IsInTable(paragraph);
}

void InsertDropCap(TDoc& document, int paragraph, int endOffset, const model::DropCapSettings& settings) {
    auto owned = std::make_unique<TField>();
    owned->kind = model::FieldKind::DropCap;
    owned->dropCap = std::make_unique<model::DropCapSettings>(settings);
    // The plain pointer is taken before ownership moves to the document, and the operation then
    // refers to the object through it.
    TField* object = owned.get();
    document.AdoptObject(std::move(owned));
    (new TInsDelFieldOperation(false, object, ObjectTagMode::Both, {paragraph, 0, kAfterAllTags},
                               {paragraph, endOffset, kAfterAllTags}, 0))
        ->Execute(document);
}

}  // namespace

void RemoveDropCap(TDoc& document, TField* object) {
    DocRange range;
    if (!object || !GetFieldRange(document, *object, range))
        return;
    // The former letters look like the text after them.
    const model::CharFormat after = FormatAt(document, range.end.paragraph, range.end.offset);
    (new TInsDelFieldOperation(true, object, ObjectTagMode::Both, {range.start.paragraph, range.start.offset, 0},
                               {range.end.paragraph, range.end.offset, 0}, 0))
        ->Execute(document);
    // The formatting runs from the paragraph's start to the end offset, which only makes sense
    // when both tags are in one paragraph.
    if (range.start.paragraph == range.end.paragraph)
        FormatRange(document, range.start.paragraph, range.end.offset, after);
    model::ResetFragment(*document.GetPostActions().selection);
}

// Null brings back measuring through GDI.
void SetDropCapMeasurer(DropCapMeasurer* measurer) { installedMeasurer = measurer; }

// Finds the largest size at which the letters stay lower than the given number of body lines, and
// the vertical shift that goes with it. When nothing fits or measuring fails at once, format is
// left untouched and the result is false.
bool SizeDropCap(const model::ParFormat& paragraph, const model::CharFormat& body, std::u16string_view text,
                 int lines, model::CharFormat& format) {
    DropCapMeasurer& measurer = Measurer();
    DropCapMeasurer::LineMetrics line;
    if (text.empty() || !measurer.Line(body, line))
        return false;
    const int height = line.ascent + line.descent + line.externalLeading;
    const int g = line.internalLeading, d = line.descent, x = line.descent + line.externalLeading;
    const int spacing = model::GetParFormatAttr(paragraph, model::ParAttr::LineSpacing);
    const bool multiple = model::GetParFormatAttr(paragraph, model::ParAttr::LineSpacingMultiple) == 1;
    int first = height, distance = height;
    // Spacing is read in three ways: as a multiple in 240ths of a line, as an exact distance when
    // negative, or as a minimum when positive. A height of 260 with multiple 360 gives 260 + 260 *
    // 120 / 240 = 390 between lines, while the first line stays 260.
    if (multiple) {
        distance = std::max(1, height + height * (spacing - 240) / 240);
    } else if (spacing < 0) {
        first = distance = -spacing;
    } else if (spacing > 0) {
        first = distance = std::max(height, spacing);
    }
    // The first line plus the distances of the others, less the internal leading at the top and
    // the descent and external leading at the bottom. With ascent 200, descent 50, internal
    // leading 30, external leading 10, spacing 0 and 3 lines, this is 260 + 520 - 30 - 60 = 690.
    const int target = first + distance * (std::max(1, lines) - 1) - g - x;
    bool sized = false;
    model::CharFormat trial = body;
    trial[model::CharSlot::Font] = format[model::CharSlot::Font] != model::kMixed ? format[model::CharSlot::Font]
                                                                                   : body[model::CharSlot::Font];
    // Tries each half-point size from 1 to 1000 points. Format is updated at every fit, so the
    // last size before the break remains.
    for (int size = 2; size <= 2000; ++size) {
        trial[model::CharSlot::Size] = size;
        int above = 0, below = 0;
        if (!measurer.Glyphs(trial, text, above, below) || above + below >= target)
            break;
        format[model::CharSlot::Size] = size;
        // With above 600, below 0, d 50 and g 30 this is 25 - 655 / 5 = -106 twips, and the
        // division by 20 then gives -5 points.
        const int lowered = below + d / 2 - (g + above + below + d / 2) / 5;  // twips
        format[model::CharSlot::VertPos] = lowered / 20;
        sized = true;
    }
    return sized;
}

bool MakeDropCap(TDoc& document, int paragraph, const DropCapOptions& options, std::u16string_view font) {
    if (!CanHaveDropCap(document, paragraph))
        return false;
    model::TPar& par = *document.Paragraph(paragraph);
    // Taken before an existing drop cap is removed, because RemoveDropCap gives the letters the
    // look of the text after them.
    const model::CharFormat body = FormatAt(document, paragraph, 0);
    model::CharFormat format = body;
    if (!font.empty() && model::FontManager)
        format[model::CharSlot::Font] = model::FontManager->FindOrAddDocFont(
            font, model::FontCharsetOf(body[model::CharSlot::Font]), false);
    model::DropCapSettings settings;
    // A new drop cap covers one character; an existing one keeps its reach, but at least one.
    int endOffset = 1;
    if (TField* existing = DropCapOf(par)) {
        DocRange range;
        if (GetFieldRange(document, *existing, range))
            endOffset = std::max(1, range.end.offset);
        // Copied now, since the object is taken out of the text below and a new one is inserted
        // with these settings.
        if (existing->dropCap)
            settings = *existing->dropCap;
        RemoveDropCap(document, existing);
    } else {
        if (!CanCarryDropCap(par))
            return false;
        // A new drop cap sets its font and size only.
        for (int slot = 0; slot < model::CharSlot::Count; ++slot)
            if (slot != model::CharSlot::Font)
                format[slot] = model::kMixed;
        if (font.empty())
            format[model::CharSlot::Font] = model::kMixed;
    }
    if (options.position != DropCapOptions::kKeep)
        settings.position = options.position;
    if (options.lines != DropCapOptions::kKeep)
        settings.lines = options.lines;
    if (options.distance != DropCapOptions::kKeep)
        settings.distance = options.distance;
    // Keeps the end code outside the drop cap: a paragraph of length 4 allows at most 3.
    endOffset = std::min(endOffset, par.Length() - 1);
    InsertDropCap(document, paragraph, endOffset, settings);
    // The letters as UTF-16, from a copy: building them normalises the paragraph they come from.
    model::TPar copy(&document);
    copy.SetStream(par.Stream().Data(), par.Stream().Size());
    copy.format = par.format;
    const std::u16string& wide = copy.WideText();
    // The result is not needed: on failure the size slot keeps its value, which for a new drop cap
    // is kMixed and leaves the letters' size alone.
    SizeDropCap(par.format, body, std::u16string_view(wide).substr(0, static_cast<std::size_t>(endOffset)),
                settings.lines, format);
    FormatRange(document, paragraph, endOffset, format);
    return true;
}

void RemoveSelectedDropCaps(TDoc& document) {
    const model::TCompoundFragment& selection = *document.selection;
    std::vector<TField*> found;
    for (int i = 0; i < selection.Count(); ++i) {
        const DocRange& range = selection.GetRange(i);
        const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
        for (int p = range.start.paragraph; p <= last; ++p)
            if (TField* object = DropCapOf(*document.Paragraph(p)))
                found.push_back(object);
    }
    // Removal starts only after the search is complete, and runs from the last one found to the
    // first.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        RemoveDropCap(document, *it);
}

void RemoveDropCapsIn(TDoc& document, const DocRange& range) {
    const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
    for (int p = last; p >= range.start.paragraph; --p) {
        TField* object = DropCapOf(*document.Paragraph(p));
        // The paragraph's start must lie in the range; a range that covers only later text leaves
        // the drop cap in place.
        if (object && model::RangeContainsPosition(model::PositionAt(p, 0), range))
            RemoveDropCap(document, object);
    }
}

// At most one drop cap survives per paragraph: the first in stream order, and only if it starts at
// offset 0, ends in the same paragraph, and the paragraph may have one.
void ValidateDropCaps(TDoc& document, int paragraph) {
    if (paragraph < 0 || paragraph >= document.ParagraphCount())
        return;
    model::TPar& par = *document.Paragraph(paragraph);
    // Every drop cap starting here, in stream order, with its start offset. Text typed in front
    // of one leaves its object inside the paragraph.
    std::vector<std::pair<TField*, int>> found;
    model::ForEachParagraphTag(par, [&](int, int chars, int type, std::uint32_t value) {
        if (type == model::TagType::ObjectStart)
            if (TField* field = model::FieldFromHandle(value); field && field->kind == model::FieldKind::DropCap)
                found.emplace_back(field, chars);
        return true;
    });
    // Runs backwards so that the first one is judged last, after the surplus ones are gone. The
    // decrement sits in the test because the index is unsigned.
    for (std::size_t i = found.size(); i-- > 0;) {
        auto [object, startOffset] = found[i];
        DocRange range;
        // GetFieldRange comes first because it fills range, which the later conditions read.
        bool remove = !GetFieldRange(document, *object, range) || model::IsRangeEmpty(range) || startOffset > 0 ||
                      i > 0 || range.end.paragraph != paragraph || !CanCarryDropCap(par) ||
                      !CanHaveDropCap(document, paragraph);
        if (!remove) {
            const auto text = par.PlainText().View();
            const int length = static_cast<int>(text.size());
            // It must not reach the paragraph's end mark nor hold a break, a picture or another
            // control character (a tab is allowed).
            remove = range.end.offset >= length;
            for (int k = range.start.offset; !remove && k < range.end.offset && k < length; ++k) {
                const auto code = static_cast<std::uint8_t>(text[static_cast<std::size_t>(k)]);
                // Refuses codes 0 to 8 and 10 to 13, which leaves 9, the tab, and everything from
                // 14 up.
                remove = code <= 8 || (code >= 10 && code <= 13);
            }
        }
        if (remove)
            RemoveDropCap(document, object);
    }
}

// Takes the drop cap off when the position lies before its end, and remembers it for
// RestoreDropCap. False means that nothing was lifted and the text is unchanged.
bool LiftDropCap(TDoc& document, const DocPosition& position) {
    if (position.paragraph < 0 || position.paragraph >= document.ParagraphCount())
        return false;
    TField* object = DropCapOf(*document.Paragraph(position.paragraph));
    DocRange range;
    if (!object || !GetFieldRange(document, *object, range) || position.offset >= range.end.offset)
        return false;
    // Settings and letter format are copied before the removal, which reformats the letters. A
    // second lift in the same document replaces the remembered entry.
    LiftedDropCap lifted{position.paragraph, range.end.offset, object->dropCap ? *object->dropCap : model::DropCapSettings{},
                         FormatAt(document, position.paragraph, 0)};
    RemoveDropCap(document, object);
    LiftedDropCaps()[&document] = lifted;
    return true;
}

void RestoreDropCap(TDoc& document) {
    auto& all = LiftedDropCaps();
    const auto it = all.find(&document);
    if (it == all.end())
        return;
    const LiftedDropCap lifted = it->second;
    // Erased before the checks, so a drop cap that no longer fits is forgotten and cannot turn up
    // after a later edit.
    all.erase(it);
    // The new text must hold all the letters and still have its end code: an end offset of 1 needs
    // a length of at least 2.
    if (CanHaveDropCap(document, lifted.paragraph) && document.ParLength(lifted.paragraph) > lifted.endOffset &&
        CanCarryDropCap(*document.Paragraph(lifted.paragraph))) {
        InsertDropCap(document, lifted.paragraph, lifted.endOffset, lifted.settings);
        FormatRange(document, lifted.paragraph, lifted.endOffset, lifted.format);
    }
}

void ApplyDropCapsAction(TDoc& document, ActionArguments* arguments) {
    auto* apply = dynamic_cast<ApplyDropCapsArguments*>(arguments);
    if (!apply)
        return;
    // Without options the action means removal, and then the objects and font in the arguments are
    // ignored.
    if (!apply->options) {
        RemoveSelectedDropCaps(document);
    } else {
        // Paragraph numbers are gathered before any change, because MakeDropCap takes the listed
        // objects out and inserts new ones.
        std::vector<int> paragraphs;
        for (TField* object : apply->objects) {
            DocRange range;
            if (object && GetFieldRange(document, *object, range))
                paragraphs.push_back(range.start.paragraph);
        }
        // With no objects named, the first paragraph of each selected range gets a drop cap, or
        // the cursor's paragraph when nothing is selected.
        if (apply->objects.empty()) {
            if (document.HasSelection())
                for (int i = 0; i < document.selection->Count(); ++i)
                    paragraphs.push_back(document.selection->GetRange(i).start.paragraph);
            else
                paragraphs.push_back(document.cursor.paragraph);
        }
        for (int paragraph : paragraphs)
            MakeDropCap(document, paragraph, *apply->options, apply->font);
    }
    // RemoveDropCap resets the pending selection, so the current selection and cursor are put back
    // as the ones to use after the action.
    model::TPostActions& post = document.GetPostActions();
    post.selection->Assign(*document.selection);
    post.cursor = document.cursor;
}

void InstallDropCaps() {
    SetActionRoutine(EditAction::ApplyDropCaps, ApplyDropCapsAction);
    SetDropCapValidator(ValidateDropCaps);
}

}  // namespace editing
