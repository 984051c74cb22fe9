/*
 * Brings a freshly read document into the state the rest of the program relies on, whichever
 * format it came from. RunPostLoadFixUps drives the passes in a fixed order, and each works on the
 * one OpenContext, which carries the document, the format and the leftovers of reading such as
 * pending pictures, names and fields. Lists and styles are settled first, then the note marks, and
 * then the shapes and tables. The note and table passes edit paragraphs as byte streams of
 * characters and tags, copying them item by item into a new buffer that replaces the old stream at
 * the end.
 */
#include "files/PostLoad.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "editing/fields/FieldIndex.h"
#include "files/ReaderStyles.h"
#include "files/LinkedPictures.h"
#include "files/RtfDestinations.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "platform/Nls.h"

namespace files {

namespace {

// The name without a "_qlr" + number suffix that an earlier rename added.
std::u16string RenameBase(const std::u16string& name) {
    // Walks back over the trailing digits, so that digits ends as the index of the first of them.
    // For "Intro_qlr12" it stops at 9, the four characters from 5 are "_qlr", and "Intro" comes
    // back. Taking the suffix off keeps a repeated rename from growing into "Intro_qlr12_qlr3".
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= u'0' && name[digits - 1] <= u'9')
        --digits;
    // Requiring at least 5 leaves one character or more in front of the suffix: "_qlr7" has its
    // digits at 4 and is returned whole, since cutting it would give an empty name.
    if (digits == name.size() || digits < 5 || name.compare(digits - 4, 4, u"_qlr") != 0)
        return name;
    // RenameClashingBookmarks counts from 1, so a suffix of zeros alone cannot come from it and
    // belongs to the name. "x_qlr0" stays as it is, while "x_qlr10" becomes "x".
    if (name.find_first_not_of(u'0', digits) == std::u16string::npos)  // the number is 0
        return name;
    return name.substr(0, digits - 4);
}

// Replaces old after a space or a double quote by replacement.
std::u16string ReplaceArgument(const std::u16string& instruction, const std::u16string& old,
                               const std::u16string& replacement) {
    // Only the first match that follows a space or a quote is replaced. In "PAGEREF REF" with old
    // "REF", the match at 4 follows an E and is passed over, and the one at 8 follows a space and
    // is replaced, so the field's own keyword survives. old must not be empty, because the search
    // position moves on by its length.
    std::u16string out = instruction;
    std::size_t at = 0;
    while ((at = out.find(old, at)) != std::u16string::npos) {
        if (at > 0 && (out[at - 1] == u' ' || out[at - 1] == u'"')) {
            out.replace(at, old.size(), replacement);
            return out;
        }
        at += old.size();
    }
    return out;
}

}  // namespace

// Renames each bookmark whose name is among namesInUse and then redirects the fields of this
// document that point to it. The field index is rebuilt first because both the bookmarks and the
// fields are found through it. With no names in use there is nothing to clash with, and the
// document is left untouched.
void RenameClashingBookmarks(OpenContext& context) {
    if (context.namesInUse.empty())
        return;
    model::TDoc& doc = context.document;
    editing::RebuildFieldIndex(doc);
    editing::FieldIndexState& index = editing::FieldIndexOf(doc);
    std::unordered_set<std::u16string> names(context.namesInUse.begin(), context.namesInUse.end());
    // This copy is made before the document's own names join the set. It decides which bookmarks
    // clash, while the growing set decides which new names are free; with one set for both, each
    // bookmark would clash with itself.
    const std::unordered_set<std::u16string> inUse = names;
    for (const auto& entry : index.bookmarkNames)
        names.insert(entry.first);
    std::vector<std::pair<std::u16string, std::u16string>> renamed;
    // The counter runs on through the document instead of starting again for each bookmark. Two
    // clashing bookmarks "a" and "b" thus get the numbers 1 and 2, not 1 twice, unless such a name
    // is already taken and the number moves further up.
    int counter = 0;
    for (const auto& entry : index.bookmarkNames) {
        model::TField* bookmark = entry.second;
        if (!inUse.count(bookmark->instruction))
            continue;
        std::u16string base = RenameBase(bookmark->instruction);
        std::u16string candidate;
        do {
            ++counter;
            std::u16string number;
            for (int n = counter; n > 0; n /= 10)
                number.insert(number.begin(), static_cast<char16_t>(u'0' + n % 10));
            // The 4 is the length of "_qlr". The base loses characters from its end until base,
            // suffix and number fit in kMaxBookmarkName. It stays shortened for later rounds of
            // the loop, where the number can only get longer.
            while (!base.empty() && base.size() + 4 + number.size() > kMaxBookmarkName)
                base.pop_back();
            candidate = base + u"_qlr" + number;
        } while (names.count(candidate));
        renamed.emplace_back(bookmark->instruction, candidate);
        // Adding the new name at once keeps a later bookmark in this loop from being given the
        // same one.
        names.insert(candidate);
        bookmark->instruction = candidate;
    }
    if (renamed.empty())
        return;
    const std::unordered_map<std::u16string, std::u16string> renames(renamed.begin(), renamed.end());
    auto renameOf = [&](const std::u16string& name) -> const std::u16string* {
        const auto it = renames.find(name);
        return it == renames.end() ? nullptr : &it->second;
    };
    for (const editing::IndexedObject& entry : index.objects) {
        model::TField& field = *entry.field;
        if (field.kind != model::FieldKind::Field)
            continue;
        std::u16string target;
        if (field.fieldCode == model::FieldCode::PageRef) {
            model::ParsePageRefArgs(field.instruction, nullptr, nullptr, target);
        } else if (field.fieldCode == model::FieldCode::NoteRef) {
            model::ParseNoteRefArgs(field.instruction, nullptr, nullptr, target);
        } else if (field.fieldCode == model::FieldCode::Hyperlink) {
            // A hyperlink with an address leads out of this document, where the renames do not
            // hold, so just those with an empty address are followed. The instruction is built
            // again from its parts instead of being patched, and the tip is passed along so that
            // it is not lost.
            std::u16string address, tip;
            model::ParseHyperlinkArgs(field.instruction, address, target, &tip);
            if (address.empty())
                if (const std::u16string* now = renameOf(target))
                    field.instruction = model::BuildFieldHyperlink(u"", *now, tip);
            continue;
        } else {
            continue;
        }
        if (const std::u16string* now = renameOf(target))
            field.instruction = ReplaceArgument(field.instruction, target, *now);
    }
    // The index was built with the old names as keys, so it has to be made again before anyone
    // looks up a renamed bookmark.
    editing::MarkFieldIndexDirty(doc);
}

// While the file is read, a level can name its picture only by position: the pending flag combined
// with an index into listPictures. Here that becomes the picture's handle. With three pictures,
// the flag plus 2 gives the handle of the third; an index out of range or an empty slot gives 0.
// Levels without the flag are left as they are, so a second run changes nothing.
void ApplyPictureBullets(OpenContext& context) {
    for (const auto& list : context.document.lists) {
        for (model::TListLevel& level : list->levels) {
            if (!(level.pictureBullet & kPendingPictureBullet))
                continue;
            const std::uint32_t n = level.pictureBullet & ~kPendingPictureBullet;
            level.pictureBullet = n < context.listPictures.size() && context.listPictures[n]
                                      ? context.listPictures[n]->Handle() : 0;
        }
    }
}

void FixUpStylesAfterLoad(OpenContext& context) {
    model::TDoc& doc = context.document;
    model::TStyleList& styles = *doc.styleList;
    // The default styles are added before the loop, so that they go through the same settling of
    // language, outline level and list as the styles from the file.
    if (model::StyleManager)
        model::StyleManager->AddDefaultStyles(styles);
    // RTF styles name their lists by override number until the list tables are known.
    const bool overrideNumbers = context.format == model::DocFormat::Rtf || context.format == model::DocFormat::Encrypted;
    for (std::int32_t i = 0; i < styles.Count(); ++i) {
        model::TStyle& style = styles[i];
        if (!context.keepStyleLanguages)
            style.format[model::CharSlot::Language] = model::kMixed;
        if (style.IsHeading())
            model::SetParFormatAttr(style.parFormat, model::ParAttr::OutlineLevel, style.builtInId - 1);
        // From here on the list attribute of a style is either 0 for no list or a list handle. An
        // unstated value becomes 0, and an override number is looked up in the list tables. The
        // paragraph loop below copies this value, so it must not run before the styles are done.
        std::int32_t list = model::GetParFormatAttr(style.parFormat, model::ParAttr::List);
        if (list == model::kMixed)
            list = 0;
        else if (overrideNumbers && list != 0)
            list = static_cast<std::int32_t>(FindListByOverride(doc, list));
        model::SetParFormatAttr(style.parFormat, model::ParAttr::List, list);
        // A style in a list needs a level from 0 to 8. One that is unstated or out of range
        // becomes 0, the outermost level; a style without a list keeps what it has.
        const std::int32_t level = model::GetParFormatAttr(style.parFormat, model::ParAttr::ListLevel);
        if (list != 0 && (level == model::kMixed || level < 0 || level > 8))
            model::SetParFormatAttr(style.parFormat, model::ParAttr::ListLevel, 0);
    }
    // A DOCX, Word or RTF paragraph took its style's list while it was read, unless it removed
    // it (a Word file that writes its heading numbers as text does).
    const bool listsFromStyles = context.format != model::DocFormat::Docx && context.format != model::DocFormat::Doc &&
                                 !overrideNumbers;
    for (int i = 0; i < doc.ParagraphCount(); ++i) {
        model::TPar& par = *doc.Paragraph(i);
        const model::TStyle* style = par.GetStyle();
        if (!style)
            continue;
        const std::int32_t list = model::GetParFormatAttr(style->parFormat, model::ParAttr::List);
        // List and level are taken over together, replacing what the paragraph had, because a
        // level means something only within its own list. Paragraphs of styles without a list keep
        // their own setting.
        if (list != 0 && listsFromStyles) {
            model::SetParFormatAttr(par.format, model::ParAttr::List, list);
            model::CopyParFormatAttr(par.format, model::ParAttr::ListLevel, style->parFormat);
        }
        if (style->IsHeading())
            model::SetParFormatAttr(par.format, model::ParAttr::OutlineLevel, style->builtInId - 1);
    }
}

namespace {

// The result is used directly as an index into the levels array, so it has to lie within 0 to
// kListLevelCount - 1. An unstated level counts as 0, which has to be tested before clamping.
std::int32_t ListLevelOf(const model::TPar& par) {
    const std::int32_t level = model::GetParFormatAttr(par.format, model::ParAttr::ListLevel);
    return level == model::kMixed ? 0 : std::clamp(level, 0, model::kListLevelCount - 1);
}

// The number text of a numbered level from its parts: the previous level's text when it is
// included, the before-text, the level's placeholder and the after-text.
void BuildOldStyleNumberText(model::TAutoList& list, int level) {
    // With no texts around it, level 0 becomes the character 0 and a period. A level 1 that
    // includes the previous one then becomes character 0, period, character 1, period, which shows
    // as "1.1." in plain digits. The text of the level above must be finished before, so callers
    // go upward from level 0. Levels without a numbered style keep the text they already have.
    model::TListLevel& definition = list.levels[level];
    if (!model::IsNumberedStyle(definition.numberStyle))
        return;
    if (definition.textBefore.empty() && definition.textAfter.empty() &&
        definition.numberStyle != model::ListNumberStyle::None)
        definition.textAfter = u".";
    std::u16string text;
    if (level > 0 && definition.includesPrevious)
        text = list.levels[level - 1].numberText;
    definition.numberText = text + definition.textBefore + static_cast<char16_t>(level) + definition.textAfter;
}

}  // namespace

// Handles files that describe numbering paragraph by paragraph instead of in a list table, which
// leaves many small lists in the document. Neighbouring ones are joined into one list with several
// levels, the levels nobody defined are filled in, and equal single-level lists are shared. The
// replaced map records each list given up for another, and only at the end are paragraphs
// redirected and the lists removed.
void ConvertOldStyleNumbering(OpenContext& context) {
    model::TDoc& doc = context.document;
    if (context.listTableRead || !context.fileLists.empty() || doc.lists.empty())
        return;
    std::map<model::TAutoList*, model::TAutoList*> replaced;
    std::map<model::TAutoList*, std::array<bool, model::kListLevelCount>> defined;
    // Each list starts out as single-level, and the walk below clears this when it meets a deeper
    // paragraph. The joined text set here is final for bullet levels, since
    // BuildOldStyleNumberText leaves those alone; the numbered levels in use are overwritten
    // later.
    for (const auto& list : doc.lists) {
        list->singleLevel = 1;
        for (model::TListLevel& level : list->levels)
            level.numberText = level.textBefore + level.textAfter;
    }
    // Paragraphs still carry the old handle after their list has been joined to another. Looking
    // it up in replaced makes them count as part of the same run instead of joining the list a
    // second time.
    auto listOf = [&](const model::TPar& par) -> model::TAutoList* {
        model::TAutoList* list = model::ListFromHandle(
            static_cast<std::uint32_t>(model::GetParFormatAttr(par.format, model::ParAttr::List)));
        const auto it = list ? replaced.find(list) : replaced.end();
        return it == replaced.end() ? list : it->second;
    };
    for (int story = 0; story < model::Story::Count; ++story) {
        // A run is a stretch of paragraphs sharing one list. It begins anew in each story and ends
        // at a paragraph without a list.
        model::TAutoList* run = nullptr;
        const int last = doc.GetStoryEnd(story);
        for (int i = doc.GetStoryStart(story); i <= last && i < doc.ParagraphCount(); ++i) {
            model::TPar& par = *doc.Paragraph(i);
            model::TAutoList* list = listOf(par);
            if (!list) {
                run = nullptr;
                continue;
            }
            const int level = ListLevelOf(par);
            // A bullet at level 0 neither starts a run nor ends one, so bulleted paragraphs
            // between numbered ones do not break the numbering apart. Deeper levels count whatever
            // their style is.
            const bool counts = level > 0 || list->levels[0].numberStyle < model::ListNumberStyle::Bullet;
            if (!counts)
                continue;
            if (!run) {
                run = list;
                defined[run][level] = true;
            } else if (list != run) {
                // Only the level this paragraph uses is taken over. Say list A at level 0 is
                // followed by B at level 1 and C at level 0: A receives level 1 from B and then
                // level 0 from C, both B and C are recorded as replaced by A, and A ends up with
                // more than one level.
                run->levels[level] = list->levels[level];
                defined[run][level] = true;
                replaced[list] = run;
                model::SetParFormatAttr(par.format, model::ParAttr::List, static_cast<std::int32_t>(run->Handle()));
            }
            if (level > 0)
                run->singleLevel = 0;
        }
    }
    std::vector<model::TAutoList*> kept;
    for (const auto& owned : doc.lists) {
        model::TAutoList* list = owned.get();
        if (replaced.count(list))
            continue;
        // Levels no paragraph used are derived from the one above, each 720 further in. If level 0
        // has a left indent of 360 and nothing deeper is defined, level 1 gets 1080 and level 2
        // gets 1800. Going upward matters, since each copy builds on the level just finished; an
        // unstated indent stays unstated.
        if (!list->singleLevel) {
            auto& known = defined[list];
            for (int level = 1; level < model::kListLevelCount; ++level) {
                if (known[level])
                    continue;
                list->levels[level] = list->levels[level - 1];
                const std::int32_t indent = model::GetParFormatAttr(list->levels[level].parFormat, model::ParAttr::LeftIndent);
                if (indent != model::kMixed)
                    model::SetParFormatAttr(list->levels[level].parFormat, model::ParAttr::LeftIndent, indent + 720);
                known[level] = true;
            }
        }
        // Runs upward because a level may include the finished text of the one before it, and
        // after the filling above so that derived levels also get their own placeholder.
        for (int level = 0; level < list->UsedLevels(); ++level)
            BuildOldStyleNumberText(*list, level);
        // Lists with the same look become one only if they have a single level and a number style
        // beyond LeadingZero; the others stay separate even when equal. The comparison comes after
        // the texts are built, so that finished definitions are compared. Looking only among the
        // kept lists means the replacement is itself not a list already given up.
        if (list->singleLevel && list->levels[0].numberStyle > model::ListNumberStyle::LeadingZero) {
            for (model::TAutoList* earlier : kept)
                if (earlier->singleLevel && model::ListsEqual(*earlier, *list, 0)) {
                    replaced[list] = earlier;
                    break;
                }
        }
        if (!replaced.count(list))
            kept.push_back(list);
    }
    if (replaced.empty())
        return;
    // A list replaced by one that was itself replaced ends at the last of the chain.
    auto finalOf = [&](model::TAutoList* list) {
        // Such a chain arises when B is joined to A and A later to another list. The number of
        // hops is limited to the size of the map, so the walk ends in any case.
        for (int hops = 0; hops < static_cast<int>(replaced.size()) && replaced.count(list); ++hops)
            list = replaced[list];
        return list;
    };
    // The references have to move before the lists are erased below, because erasing destroys the
    // list objects and their handles would then lead nowhere. The walk above changed only the
    // first paragraph that brought in a list, so the others are redirected here.
    for (int i = 0; i < doc.ParagraphCount(); ++i) {
        model::TPar& par = *doc.Paragraph(i);
        model::TAutoList* list = model::ListFromHandle(
            static_cast<std::uint32_t>(model::GetParFormatAttr(par.format, model::ParAttr::List)));
        if (list && replaced.count(list))
            model::SetParFormatAttr(par.format, model::ParAttr::List, static_cast<std::int32_t>(finalOf(list)->Handle()));
    }
    std::erase_if(doc.lists, [&](const std::unique_ptr<model::TAutoList>& list) { return replaced.count(list.get()) > 0; });
}

namespace {

// Case is ignored for A to Z only, so "FOOTNOTE Reference" matches "footnote reference", while
// accented letters have to be identical. Comparing the sizes first keeps std::equal from reading
// past the end of the second name.
bool SameLetters(std::u16string_view a, std::u16string_view b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
               return lower(x) == lower(y);
           });
}

std::int32_t FindStyleIndexNamed(const model::TStyleList& styles, std::u16string_view name) {
    for (std::int32_t i = 0; i < styles.Count(); ++i)
        if (SameLetters(styles[i].baseName, name) || SameLetters(styles[i].displayName, name))
            return i;
    return -1;
}

}  // namespace

namespace {

// Stands for a style the document does not have. It is not -1, because a CharStyle tag with -1 is
// what ends a style in the streams below.
constexpr std::int32_t kNoNoteStyle = std::numeric_limits<std::int32_t>::min();

// Gives 0 for a tag cut off by the end of the stream, so that nothing is read beyond it.
std::uint32_t TagValue(const std::uint8_t* stream, int offset, int size) {
    return size - offset >= model::kTagSize ? model::TagValueAt(stream, offset) : 0;
}

// A zero byte opens a tag, and the whole tag has to fit in what is left. The offset must lie
// inside the stream, since its byte is read before the size is looked at.
bool IsTagAt(const std::uint8_t* stream, int offset, int size) {
    return stream[offset] == 0 && size - offset >= model::kTagSize;
}

// Writes seven bytes: 0, the type, the value with its lowest byte first, and 1. The value
// 0x01020304 goes out as 04 03 02 01. A negative number is passed as unsigned, so -1 becomes four
// bytes of FF.
void PutTag(std::vector<std::uint8_t>& out, int type, std::uint32_t value) {
    out.insert(out.end(), {0, static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(value & 0xFF),
                           static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>((value >> 16) & 0xFF),
                           static_cast<std::uint8_t>(value >> 24), 1});
}

const model::TField* ObjectOf(std::uint32_t handle) { return model::FieldFromHandle(handle); }

// Wraps a note paragraph's note-number code in the reference style; a note body's first
// paragraph without the code has its superscript run wrapped instead. True when it changed.
bool WrapNoteNumber(model::TPar& paragraph, std::int32_t styleNumber) {
    // Normalizing may rewrite the stream, so the pointer and the size are fetched only after it.
    model::NormalizeParagraphStream(paragraph);
    const std::uint8_t* stream = static_cast<const std::uint8_t*>(paragraph.Stream().Data());
    const int size = paragraph.Stream().Size();
    const bool hasCode = model::HasNoteNumberChar(paragraph);
    bool startsBody = false;
    for (int at = 0; at < size; at += model::StreamItemLength(stream, at, size))
        if (IsTagAt(stream, at, size) && model::TagTypeAt(stream, at) == model::TagType::ObjectStart) {
            const model::TField* object = ObjectOf(TagValue(stream, at, size));
            startsBody = startsBody || (object && object->kind == model::FieldKind::NoteBody);
        }
    // Without a note-number code, only the paragraph that opens a note body can hold the number as
    // plain superscript text. Superscript in the note's later paragraphs is ordinary text and must
    // not be wrapped.
    if (!hasCode && !startsBody)
        return false;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(size) + 4 * model::kTagSize);
    bool changed = false, inSuperscript = false, superscriptDone = false;
    for (int at = 0; at < size;) {
        const int length = model::StreamItemLength(stream, at, size);
        const bool tag = IsTagAt(stream, at, size);
        const int type = tag ? model::TagTypeAt(stream, at) : -1;
        const std::uint32_t value = tag ? TagValue(stream, at, size) : 0;
        // The style is switched on right before the code and off right after it, so the note's
        // text does not take it on. PlaceNoteMarks later finds the code by this style tag.
        if (hasCode && type == model::TagType::Special && value == model::CharCode::NoteNumber) {
            PutTag(out, model::CharSlot::CharStyle, static_cast<std::uint32_t>(styleNumber));
            out.insert(out.end(), stream + at, stream + at + length);
            PutTag(out, model::CharSlot::CharStyle, static_cast<std::uint32_t>(-1));
            changed = true;
        } else if (!hasCode && type == model::CharSlot::VertAlign && !superscriptDone) {
            // The next VertAlign tag of any value closes the run, and the style ends just before
            // it. So superscript on, "1", superscript off becomes style on, superscript on, "1",
            // style off, superscript off. Only the first run is treated. If no second VertAlign
            // tag follows, changed stays false and the paragraph keeps its old stream.
            if (inSuperscript) {
                PutTag(out, model::CharSlot::CharStyle, static_cast<std::uint32_t>(-1));
                inSuperscript = false;
                superscriptDone = changed = true;
            } else if (value == 1) {
                PutTag(out, model::CharSlot::CharStyle, static_cast<std::uint32_t>(styleNumber));
                inSuperscript = true;
            }
            out.insert(out.end(), stream + at, stream + at + length);
        } else {
            out.insert(out.end(), stream + at, stream + at + length);
        }
        at += length;
    }
    if (changed)
        paragraph.SetStream(out.data(), static_cast<int>(out.size()));
    return changed;
}

// Puts a note mark around the text of each run in one of the note-reference styles: the
// reference object that starts just before the run takes it, else a new note-number object.
bool PlaceNoteMarks(model::TDoc& doc, model::TPar& paragraph, std::int32_t footnoteNumber,
                    std::int32_t endnoteNumber) {
    const std::uint8_t* stream = static_cast<const std::uint8_t*>(paragraph.Stream().Data());
    const int size = paragraph.Stream().Size();
    auto isNoteStyle = [&](std::uint32_t value) {
        const auto number = static_cast<std::int32_t>(value);
        return (footnoteNumber != kNoNoteStyle && number == footnoteNumber) ||
               (endnoteNumber != kNoNoteStyle && number == endnoteNumber);
    };
    bool any = false;
    // Most of the work below can be skipped when no tag in the paragraph switches on a note style;
    // the stream is then left exactly as it was.
    for (int at = 0; at < size && !any; at += model::StreamItemLength(stream, at, size))
        any = IsTagAt(stream, at, size) && model::TagTypeAt(stream, at) == model::CharSlot::CharStyle &&
              isNoteStyle(TagValue(stream, at, size));
    if (!any)
        return false;
    // Object ends present in this paragraph: only a reference that ends here can be taken.
    std::unordered_set<std::uint32_t> endsHere;
    for (int at = 0; at < size; at += model::StreamItemLength(stream, at, size))
        if (IsTagAt(stream, at, size) && model::TagTypeAt(stream, at) == model::TagType::ObjectEnd)
            endsHere.insert(TagValue(stream, at, size));

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(size) + 8 * model::kTagSize);
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // A mark goes through two states. It is pending while only its place in out is known, and open
    // once it has an object whose end tag is still owed. At most one of the two holds at a time.
    // Waiting for a character before making an object keeps styled runs without text from leaving
    // empty marks behind.
    std::uint32_t groupReference = 0;  // a reference starting among the tags just before this item
    std::uint32_t open = 0;          // the mark being placed
    std::size_t pendingAt = kNone;   // a new mark starts here once a character follows
    std::int32_t openStyle = 0;
    std::unordered_set<std::uint32_t> taken;  // references whose old end tags are dropped
    model::TField* body = nullptr;   // the note body this paragraph is in, when it starts here
    // Writes the end tag that an open mark is owed and forgets a pending one. Callers do this
    // before copying the current item, so the end lands in front of the tag that caused it.
    auto close = [&] {
        if (open)
            PutTag(out, model::TagType::ObjectEnd, open);
        open = 0;
        pendingAt = kNone;
    };
    // A reference that ends in another paragraph cannot be used: its old end tag could not be
    // dropped here, and the object would be ended twice.
    auto takes = [&](std::uint32_t handle) {
        const model::TField* object = ObjectOf(handle);
        return object && object->kind == model::FieldKind::NoteReference && endsHere.count(handle) != 0;
    };
    for (int at = 0; at < size;) {
        const int length = model::StreamItemLength(stream, at, size);
        const bool tag = IsTagAt(stream, at, size);
        const int type = tag ? model::TagTypeAt(stream, at) : -1;
        const std::uint32_t value = tag ? TagValue(stream, at, size) : 0;
        const std::uint8_t* item = stream + at;
        at += length;
        if (type == model::CharSlot::CharStyle) {
            const auto number = static_cast<std::int32_t>(value);
            // A repeated tag with the same style leaves the mark running, so a mark split into
            // several formatted pieces stays one object. A change to another style, even to the
            // other note style, ends it.
            if ((open || pendingAt != kNone) && number != openStyle)
                close();
            if (!open && pendingAt == kNone && isNoteStyle(value)) {
                // A reference whose start tag was written just before is opened again without a
                // second start tag; only its end moves to where the styled run ends. Otherwise the
                // position in front of this style tag is noted for a new object.
                if (groupReference)
                    taken.insert(open = groupReference);
                else
                    pendingAt = out.size();
                openStyle = number;
            }
            out.insert(out.end(), item, item + length);
            continue;
        }
        // The old end tag of a reused reference is left out, because close writes the new one. So
        // start R, style on, "1", end R, style off comes out with exactly one end for R. The entry
        // is removed at the same time and matches only once.
        if (type == model::TagType::ObjectEnd && taken.erase(value))
            continue;  // placed again where the mark ends
        if (type == model::TagType::ObjectStart && pendingAt != kNone && takes(value)) {
            // The reference starts inside the styled run, before its text: it is the mark.
            taken.insert(open = value);
            pendingAt = kNone;
            out.insert(out.end(), item, item + length);
            continue;
        }
        // A mark must not reach across the edge of another object, a cell, a row, a section or the
        // paragraph, or the nesting of objects would break. It is therefore ended before such a
        // tag is copied.
        const bool ending = type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd ||
                            type == model::TagType::SectionBreak || type == model::TagType::CellEnd ||
                            type == model::TagType::RowEnd ||
                            (type == model::TagType::Special && value == model::CharCode::ParagraphEnd);
        if (ending)
            close();
        if (type == model::TagType::ObjectStart) {
            model::TField* object = model::FieldFromHandle(value);
            if (object && object->kind == model::FieldKind::NoteBody)
                body = object;
        }
        const bool zeroWidth = tag && model::TagInSet(model::kZeroWidthTags, type);
        // The first item with a width turns a pending mark into a real object. If both note styles
        // have the same number, the mark counts as a footnote's. Inside a note body that starts in
        // this paragraph, the body decides instead, since it knows which kind of note it is.
        if (!zeroWidth && pendingAt != kNone) {
            auto mark = std::make_unique<model::TField>();
            mark->kind = model::FieldKind::NoteNumber;
            mark->endnote = openStyle == endnoteNumber && openStyle != footnoteNumber ? 1 : 0;
            if (body) {
                mark->endnote = body->endnote;
                mark->linked = body->linked;
            }
            // The handle is read before the object is handed over, because mark is empty after the
            // move.
            open = mark->Handle();
            doc.AdoptObject(std::move(mark));
            std::vector<std::uint8_t> start;
            PutTag(start, model::TagType::ObjectStart, open);
            // The start tag goes into the middle of out, in front of the style tag and whatever
            // zero-width tags followed it. This shifts what comes after, so pendingAt is no longer
            // valid and is cleared.
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(pendingAt), start.begin(), start.end());
            pendingAt = kNone;
        }
        // Any character between a reference and a styled run breaks their connection, while tags
        // without width do not. A later run therefore cannot pick up a reference that belongs to
        // earlier text.
        if (!zeroWidth)
            groupReference = 0;
        else if (type == model::TagType::ObjectStart && takes(value))
            groupReference = value;
        out.insert(out.end(), item, item + length);
    }
    // A styled run may last to the end of the stream with no closing tag, and its mark still needs
    // an end.
    close();
    paragraph.SetStream(out.data(), static_cast<int>(out.size()));
    return true;
}

// A note reference with a custom mark starts where the superscript run before it starts, so that
// it holds the whole mark; true when one moved.
bool MoveCustomMarkReferences(model::TPar& paragraph) {
    // Superscript on, "*", start of reference becomes superscript on, start of reference, "*", so
    // the asterisk lies inside the reference. References with the AutoNumber flag stay where they
    // are, since they carry no custom mark.
    const std::uint8_t* stream = static_cast<const std::uint8_t*>(paragraph.Stream().Data());
    const int size = paragraph.Stream().Size();
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(size));
    std::size_t runStart = kNone;  // where the current superscript run's text begins in out
    bool text = false;             // characters since runStart
    bool moved = false;
    for (int at = 0; at < size;) {
        const int length = model::StreamItemLength(stream, at, size);
        const bool tag = IsTagAt(stream, at, size);
        const int type = tag ? model::TagTypeAt(stream, at) : -1;
        const std::uint32_t value = tag ? TagValue(stream, at, size) : 0;
        const std::uint8_t* item = stream + at;
        at += length;
        if (type == model::CharSlot::VertAlign) {
            out.insert(out.end(), item, item + length);
            // The position is taken after the tag has been copied, so a moved start lands inside
            // the superscript, directly before its first character.
            runStart = value == 1 ? out.size() : kNone;
            text = false;
            continue;
        }
        // Without text since the run began, the reference already stands at the front and has
        // nothing to take in. After a move the run is given up, so a second reference cannot claim
        // the same text.
        if (type == model::TagType::ObjectStart && runStart != kNone && text) {
            const model::TField* object = ObjectOf(value);
            if (object && object->kind == model::FieldKind::NoteReference &&
                !(object->flags & model::FieldFlag::AutoNumber)) {
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(runStart), item, item + length);
                runStart = kNone;
                moved = true;
                continue;
            }
        }
        // Any other object edge ends the run, as moving a start tag back over it would make two
        // objects overlap. Tags without width leave it open but do not count as text.
        if (type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd)
            runStart = kNone;
        else if (!tag || !model::TagInSet(model::kZeroWidthTags, type))
            text = true;
        out.insert(out.end(), item, item + length);
    }
    if (moved)
        paragraph.SetStream(out.data(), static_cast<int>(out.size()));
    return moved;
}

}  // namespace

// The steps depend on each other. The numbers in the note stories are put into the reference style
// first, then PlaceNoteMarks looks for that style throughout the document and makes the objects,
// and at last the custom marks in the main text are drawn into their references.
void FixUpNoteMarks(OpenContext& context) {
    model::TDoc& doc = context.document;
    // RTF keeps character styles apart from the paragraph styles.
    auto find = [&](std::u16string_view name, std::int32_t& number) -> const model::TStyle* {
        const model::TStyleList* list = &context.characterStyles;
        std::int32_t index = FindStyleIndexNamed(*list, name);
        if (index < 0) {
            list = doc.styleList;
            index = list ? FindStyleIndexNamed(*list, name) : -1;
        }
        // The number is left as the caller set it, so for a missing style it remains kNoNoteStyle,
        // which the later steps test for.
        if (index < 0)
            return nullptr;
        const model::TStyle* style = &(*list)[index];
        // The number the character-style tags carry: the style's number in the file for RTF and
        // Word, its place in its list for the other formats.
        if (context.format == model::DocFormat::Rtf || context.format == model::DocFormat::Doc)
            number = style->importId;
        else
            number = index;
        return style;
    };
    std::int32_t footnoteNumber = kNoNoteStyle, endnoteNumber = kNoNoteStyle;
    const model::TStyle* footnoteStyle = find(u"Footnote Reference", footnoteNumber);
    const model::TStyle* endnoteStyle = find(u"Endnote Reference", endnoteNumber);
    if (footnoteStyle) {
        doc.footnoteReferenceFormat = footnoteStyle->format;
        ResolveOppositeToggles(doc.footnoteReferenceFormat, doc.defaultCharFormat);
    }
    if (endnoteStyle) {
        doc.endnoteReferenceFormat = endnoteStyle->format;
        ResolveOppositeToggles(doc.endnoteReferenceFormat, doc.defaultCharFormat);
    }
    // The reference formats above are stored even for a document without notes; only the work on
    // the paragraphs is skipped here.
    if ((!footnoteStyle && !endnoteStyle) ||
        doc.StoryCount(model::Story::Footnotes) + doc.StoryCount(model::Story::Endnotes) == 0)
        return;
    for (const auto& [story, number] : {std::pair{model::Story::Footnotes, footnoteNumber},
                                        std::pair{model::Story::Endnotes, endnoteNumber}}) {
        if (number == kNoNoteStyle || doc.StoryCount(story) == 0)
            continue;
        for (int i = doc.GetStoryStart(story); i <= doc.GetStoryEnd(story); ++i)
            if (model::TPar* paragraph = doc.Paragraph(i))
                WrapNoteNumber(*paragraph, number);
    }
    bool placed = false;
    // The call stands before "|| placed" on purpose. The other way round, the first success would
    // stop the remaining paragraphs from being processed.
    for (int i = 0; i < doc.ParagraphCount(); ++i)
        if (model::TPar* paragraph = doc.Paragraph(i))
            placed = PlaceNoteMarks(doc, *paragraph, footnoteNumber, endnoteNumber) || placed;
    for (int i = doc.GetStoryStart(model::Story::Main); i <= doc.GetStoryEnd(model::Story::Main); ++i)
        if (model::TPar* paragraph = doc.Paragraph(i))
            placed = MoveCustomMarkReferences(*paragraph) || placed;
    if (placed)
        editing::MarkFieldIndexDirty(doc);
}

void FixUpSymbolBullets(OpenContext& context) {
    for (const auto& list : context.document.lists) {
        for (int level = 0; level < list->UsedLevels(); ++level) {
            model::TListLevel& definition = list->Level(level);
            // Unstated indents are set to 0 for numbered levels as well as bulleted ones, so this
            // comes before the test that skips levels without bullets.
            for (const int attr : {model::ParAttr::FirstIndent, model::ParAttr::LeftIndent})
                if (model::IsParFormatAttrMixed(definition.parFormat, attr))
                    model::SetParFormatAttr(definition.parFormat, attr, 0);
            if (!list->IsLevelBulleted(level) || definition.numberText.empty())
                continue;
            // Windows symbol fonts keep their characters at F000 to F0FF. Subtracting 0x1000 wraps
            // around in 16 bits and leads there: 0xB7 becomes 0xF0B7. Codes from 256 up are left
            // alone, so a bullet already in that range is not shifted again.
            const char16_t bullet = definition.numberText[0];
            if (bullet < 256 &&
                model::FontCharsetOf(definition.charFormat[model::CharSlot::Font]) == SYMBOL_CHARSET)
                definition.numberText[0] = static_cast<char16_t>(bullet - 0x1000);
        }
    }
}

void FixUpShapesAfterLoad(OpenContext& context) {
    model::TDoc& doc = context.document;
    // Each shape knows the paragraph holding it: its anchor's (floating) or its character's
    // (inline); without it a floating shape could not be clicked, moved or given a new anchor.
    for (int p = 0; p < doc.ParagraphCount(); ++p) {
        model::TPar& paragraph = *doc.Paragraph(p);
        // A Shape tag carries the shape's handle itself, whereas an anchor is an object that in
        // turn names its shape. Any other tag leaves handle at 0 and is passed over.
        model::ForEachParagraphTag(paragraph, [&](int, int, int type, std::uint32_t value) {
            std::uint32_t handle = 0;
            if (type == model::TagType::Shape)
                handle = value;
            else if (type == model::TagType::ObjectStart)
                if (const model::TField* object = model::FieldFromHandle(value);
                    object && object->kind == model::FieldKind::ShapeAnchor)
                    handle = object->shape;
            if (auto* shape = handle ? model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape)
                                     : nullptr) {
                shape->anchorParagraph = &paragraph;
                shape->anchorIndex = p;
            }
            return true;
        });
    }
    for (int i = 0; i < doc.shapes.Count(); ++i) {
        auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc.shapes.GetInt(i)),
                                                                model::ModelObjectKind::Shape);
        if (!shape)
            continue;
        model::TShapeProps& props = shape->Props();
        // A shape without a type is taken for a picture frame. Since the type is filled in first,
        // the test that follows lets exactly the picture frames through, and other shapes keep
        // their properties as read.
        if (!props.HasProp(model::spShapeType))
            props.SetProp(model::spShapeType, model::kPictureFrameShape);
        if (props.HasProp(model::spShapeType) && props.GetProp(model::spShapeType) != model::kPictureFrameShape)
            continue;
        if (props.wrapMode != model::wmInline && !props.HasProp(model::spLayoutInCell))
            props.SetProp(model::spLayoutInCell, 1);
        // Only tight and through wrapping keep a polygon. They also set BehindDocument to 1;
        // without wrapping the value from the file stays, and for the remaining modes it is
        // removed.
        if (props.wrapMode == model::wmTight || props.wrapMode == model::wmThrough) {
            props.SetProp(model::spBehindDocument, 1);
        } else {
            props.wrapPolygon.clear();
            if (props.wrapMode != model::wmNone)
                props.RemoveProp(model::spBehindDocument);
        }
        // Neighbouring equal points go first, then a last point that repeats the first. The points
        // (0,0), (0,0), (10,0), (10,10), (0,0) end up as three. The size test leaves a polygon of
        // a single point alone, which would otherwise count as its own repetition.
        std::vector<POINT>& polygon = props.wrapPolygon;
        polygon.erase(std::unique(polygon.begin(), polygon.end(),
                                  [](const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }),
                      polygon.end());
        if (polygon.size() > 1 && polygon.back().x == polygon.front().x && polygon.back().y == polygon.front().y)
            polygon.pop_back();
        // RTF leaves the lock out when it is on; the other formats say it either way.
        if (!props.HasProp(model::spLockAspectRatio) &&
            (context.format == model::DocFormat::Rtf || context.format == model::DocFormat::Encrypted))
            props.SetProp(model::spLockAspectRatio, 1);
    }
}

// Style 0 means unset and takes the default when one is given; if it is still 0 at the end, it
// becomes an explicit none with width 0. Other styles are reduced to 1, with widths below 5 raised
// to 10 and those above 120 cut to 120, so style 3 with width 200 becomes style 1 with width 120.
// An explicit none returns early with its width untouched.
void NormalizeCellBorder(model::Border& border, const model::Border* defaultBorder) {
    if (border.style == 0 && defaultBorder)
        border = *defaultBorder;
    if (border.style == model::kBorderNone)
        return;
    if (border.style > 1)
        border.style = 1;
    if (border.width < 5)
        border.width = 10;
    else if (border.width > 120)
        border.width = 120;
    if (border.style == 0) {
        border.style = model::kBorderNone;
        border.width = 0;
    }
}

namespace {

// An empty paragraph gives -1, so callers can compare the result with a character code without
// testing the length first.
int FirstCode(const model::TPar& par) { return par.Length() > 0 ? par.PlainText().Data()[0] : -1; }
int PostLoadLastCode(const model::TPar& par) { return par.Length() > 0 ? par.PlainText().Data()[par.Length() - 1] : -1; }

bool PostLoadInTable(const model::TPar& par) { return model::GetParFormatAttr(par.format, model::ParAttr::InTable) == 1; }

// Cells ended since the previous row end of the story.
int CellsBefore(const model::TDoc& doc, int paragraph) {
    // Goes backward until a row end, a paragraph outside the table or the start of the story. A
    // cell with several paragraphs counts once, because only its last one closes with the cell
    // end.
    int cells = 0;
    const int start = doc.GetStoryStart(doc.GetStoryOfParagraph(paragraph));
    for (int i = paragraph - 1; i >= start; --i) {
        const model::TPar& par = *doc.Paragraph(i);
        if (!PostLoadInTable(par) || FirstCode(par) == model::CharCode::RowEnd)
            break;
        if (PostLoadLastCode(par) == model::CharCode::CellEnd)
            ++cells;
    }
    return cells;
}

std::int32_t RowWidth(const model::TTableRow& row) {
    const int count = row.CellCount();
    return count ? row.record.cells[count - 1].right - row.record.left : 0;
}

// A cell that starts a vertical merge gets the bottom border of the last cell it covers, and
// the covered cells below get its borders.
void JoinMergedBorders(const std::vector<model::TTableRow*>& rows, std::size_t r, model::TableCell& start) {
    // The covered cells are found by their right edge, so the rows must already be snapped to
    // common edges. The first row without a match ends the merge. With covered cells in the next
    // two rows, the start takes its bottom border from the second of them, and only then are its
    // borders copied to both; copying first would overwrite that border.
    std::vector<model::TableCell*> covered;
    for (std::size_t below = r + 1; below < rows.size(); ++below) {
        model::TTableRow& row = *rows[below];
        model::TableCell* match = nullptr;
        for (int c = 0; c < row.CellCount() && !match; ++c)
            if (model::NearlyEqual(row.record.cells[c].right, start.right) && IsCovered(row.record.cells[c]))
                match = &row.record.cells[c];
        if (!match)
            break;
        covered.push_back(match);
    }
    if (covered.empty())
        return;
    start.borders[model::CellSide::Bottom] = covered.back()->borders[model::CellSide::Bottom];
    for (model::TableCell* cell : covered)
        std::copy(std::begin(start.borders), std::end(start.borders), cell->borders);
}

void RepairRows(model::TDoc& doc, int first) {
    std::vector<model::TTableRow*> rows;
    model::DocRange range{};
    doc.GetTableRows(first, rows, range);
    if (rows.empty())
        return;
    // The common edges come from the rows as read, before any of them is changed, so each row is
    // snapped to the same set.
    const std::vector<std::int32_t> edges = model::ComputeColumnEdges(rows, true);
    const model::TableRowRecord& head = rows.front()->record;
    // The margins are copied out because head refers to the first row's record, which the loop
    // below also writes to. The first row's margins then apply to the whole table.
    std::int32_t margins[4];
    std::copy(std::begin(head.margins), std::end(head.margins), margins);
    const std::int32_t headWidth = RowWidth(*rows.front());
    const std::int32_t headPreferred = head.preferredWidth;
    bool previousHeader = head.headerRow != 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        model::TableRowRecord& record = rows[r]->record;
        std::copy(std::begin(margins), std::end(margins), record.margins);
        record.left = model::SnapToEdge(record.left, edges);
        const int count = rows[r]->CellCount();
        bool allMerged = count > 0, anyCovered = false;
        for (int c = 0; c < count; ++c) {
            model::TableCell& cell = record.cells[c];
            cell.right = model::SnapToEdge(cell.right, edges);
            allMerged = allMerged && (cell.merged || cell.mergeStart);
            anyCovered = anyCovered || IsCovered(cell);
        }
        // The row's borders are settled before the cells take from them. After this none of them
        // is unset, so a filled cell side receives either a line or an explicit none.
        for (model::Border& border : record.borders)
            NormalizeCellBorder(border, nullptr);
        // A cell side the file left unset takes the row's border on that side: its outer one
        // on the table's outside, the one between cells or rows inside.
        for (int c = 0; c < count; ++c) {
            model::Border* sides = record.cells[c].borders;
            const auto fill = [](model::Border& side, const model::Border& from) {
                if (side.style == 0)
                    side = from;
            };
            fill(sides[model::CellSide::Left], record.borders[c == 0 ? model::RowSide::Left : model::RowSide::InsideVertical]);
            fill(sides[model::CellSide::Right],
                 record.borders[c == count - 1 ? model::RowSide::Right : model::RowSide::InsideVertical]);
            fill(sides[model::CellSide::Top], record.borders[r == 0 ? model::RowSide::Top : model::RowSide::InsideHorizontal]);
            fill(sides[model::CellSide::Bottom],
                 record.borders[r + 1 == rows.size() ? model::RowSide::Bottom : model::RowSide::InsideHorizontal]);
            for (model::Border& border : record.cells[c].borders)
                NormalizeCellBorder(border, nullptr);
        }
        // Applies when each cell belongs to a vertical merge and the row states no height. A row
        // without cells does not qualify, since allMerged starts as count > 0.
        if (allMerged && record.height == 0)
            record.height = 180;
        // Rows that continue a merge from a header row repeat with it.
        if (r > 0) {
            // Header rows have to form an unbroken block from the top, so a row can be one only if
            // the row above is. If the flags read are 1, 0, 0, 1 and the second row has a covered
            // cell, the result is 1, 1, 0, 0.
            record.headerRow = previousHeader ? (record.headerRow || anyCovered) : 0;
            previousHeader = record.headerRow != 0;
        }
        if (r > 0 && RowWidth(*rows[r]) == headWidth)
            record.preferredWidth = headPreferred;
    }
    // Merges look at the rows below, so they wait until the edges and borders of the whole table
    // are done.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r]->CellCount(); ++c)
            if (rows[r]->record.cells[c].mergeStart)
                JoinMergedBorders(rows, r, rows[r]->record.cells[c]);
}

}  // namespace

// Takes over the format of the story's last paragraph except for the table attribute, so that a
// story ending in a row gets an ordinary paragraph behind it. The paragraph end has to be in the
// stream, since a new paragraph starts without one.
void AppendParagraphAfterTable(model::TDoc& doc, int story) {
    const int last = doc.GetStoryEnd(story);
    auto* after = new model::TPar(&doc);
    after->format = doc.Paragraph(last)->format;
    model::SetParFormatAttr(after->format, model::ParAttr::InTable, 0);
    TMemory stream;
    model::AppendParagraphTag(stream, model::TagType::Special, model::CharCode::ParagraphEnd);
    after->SetStream(stream.Data(), stream.Size());
    doc.InsertParagraph(last + 1, story, after);
}

// Makes the given paragraph a bare row end. Any text in it moves to a new paragraph in front, so
// the row end may stand one position later afterwards, which RepairTablesAfterLoad checks for.
void CloseTableRow(model::TDoc& doc, int paragraph) {
    model::TPar& par = *doc.Paragraph(paragraph);
    const int story = doc.GetStoryOfParagraph(paragraph);
    if (paragraph == doc.GetStoryEnd(story))
        AppendParagraphAfterTable(doc, story);
    if (par.Length() == 1 && FirstCode(par) == model::CharCode::RowEnd)
        return;
    std::uint32_t row = 0;
    if (par.Length() > 0) {
        // The text stays, as the row's last cell, in a paragraph of its own before the row end.
        TMemory stream;
        const std::uint8_t* s = par.Stream().Data();
        const int size = par.Stream().Size();
        for (int at = 0; at < size;) {
            const int n = model::StreamItemLength(s, at, size);
            // A row tag found among the text is taken out and its record remembered, so the row
            // keeps its own cells and widths instead of getting a new record.
            if (s[at] == 0 && n == model::kTagSize && model::TagTypeAt(s, at) == model::TagType::RowEnd)
                row = model::TagValueAt(s, at);
            else
                stream.Append(s + at, n);
            at += n;
        }
        auto* text = new model::TPar(&doc);
        text->format = par.format;
        text->SetStream(stream.Data(), stream.Size());
        // The text has to close with a cell end, or it would not count as a cell of the row,
        // neither for CellsBefore below nor in the finished table.
        if (PostLoadLastCode(*text) != model::CharCode::CellEnd) {
            model::AppendParagraphTag(stream, model::TagType::CellEnd, 0);
            text->SetStream(stream.Data(), stream.Size());
        }
        doc.InsertParagraph(paragraph, story, text);
    }
    // The insertion has pushed the original paragraph one place down, so it is found again by its
    // own index and not by the number passed in.
    model::TPar& end = *doc.Paragraph(par.index);
    if (!row) {
        model::TableRowRecord record{};
        // The count includes the cell just split off. Two finished cells followed by loose text
        // make 3. A row needs at least one cell, hence the lower limit.
        model::InitNewRowRecord(record, std::max(CellsBefore(doc, end.index), 1));
        row = model::CreateTableRow(record);
    }
    TMemory stream;
    model::AppendParagraphTag(stream, model::TagType::RowEnd, row);
    end.SetStream(stream.Data(), stream.Size());
    model::SetParFormatAttr(end.format, model::ParAttr::InTable, 1);
    doc.ClearTableCache();
}

void RepairTablesAfterLoad(OpenContext& context) {
    if (!context.repairTables)
        return;
    model::TDoc& doc = context.document;
    // The empty paragraph a reader opened after a story's last row stands outside the table.
    for (int story = 0; story < model::Story::Count; ++story) {
        const int last = doc.GetStoryEnd(story);
        if (last <= doc.GetStoryStart(story))
            continue;
        model::TPar& par = *doc.Paragraph(last);
        const model::TPar& before = *doc.Paragraph(last - 1);
        if (PostLoadInTable(par) && par.Length() == 0 && PostLoadInTable(before) &&
            FirstCode(before) == model::CharCode::RowEnd) {
            model::SetParFormatAttr(par.format, model::ParAttr::InTable, 0);
            doc.ClearTableCache();
        }
    }
    // The two pushes are matched by PopFlags(2) at the end. A return added in between would leave
    // the flags set.
    doc.PushFlag(144);
    doc.PushFlag(148);
    for (int i = 0; i < doc.ParagraphCount(); ++i) {
        if (!PostLoadInTable(*doc.Paragraph(i)))
            continue;
        const int story = doc.GetStoryOfParagraph(i);
        const int storyEnd = doc.GetStoryEnd(story);
        int last = i;
        if (context.closeUnterminatedRows) {
            // Stops at the row end, at the first paragraph outside the table or just past the
            // story. The story test comes first in both conditions, so that no paragraph of the
            // next story is looked at.
            while (last <= storyEnd && PostLoadInTable(*doc.Paragraph(last)) &&
                   FirstCode(*doc.Paragraph(last)) != model::CharCode::RowEnd)
                ++last;
            // With no row end to be found, or a row end with nothing in front of it, there is no
            // row to keep. The paragraphs from here on become ordinary text, and the loop then
            // passes over them.
            if (last > storyEnd || !PostLoadInTable(*doc.Paragraph(last)) || last == i) {
                for (int k = i; k <= storyEnd && PostLoadInTable(*doc.Paragraph(k)); ++k)
                    model::SetParFormatAttr(doc.Paragraph(k)->format, model::ParAttr::InTable, 0);
                doc.ClearTableCache();
                continue;
            }
            CloseTableRow(doc, last);
            // Text that was in the row end now stands before it.
            if (FirstCode(*doc.Paragraph(last)) != model::CharCode::RowEnd)
                ++last;
        }
        // The table that starts here, once; its paragraphs are passed over.
        if (i == doc.GetStoryStart(story) || !PostLoadInTable(*doc.Paragraph(i - 1)))
            RepairRows(doc, i);
        if (context.closeUnterminatedRows)
            i = last;
    }
    doc.PopFlags(2);
}

void RemoveListedFields(OpenContext& context) {
    if (context.fieldsToRemove.empty())
        return;
    // RenameClashingBookmarks runs earlier and may have left the index out of date, so it is
    // rebuilt before any field is unlinked.
    editing::RebuildFieldIndex(context.document);
    // Unlinking takes each field out of the list as it goes.
    const std::vector<model::TField*> listed = context.fieldsToRemove;
    for (auto it = listed.rbegin(); it != listed.rend(); ++it)
        UnlinkIncludePictureField(context, **it);
    context.fieldsToRemove.clear();
}

// The order matters. Styles hand their lists to the paragraphs before the old numbering is joined,
// because the joining follows the paragraphs' lists. The symbol bullets come after that, since the
// joining writes the bullet texts they change.
void RunPostLoadFixUps(OpenContext& context) {
    context.HandObjectsToDocument();
    ApplyPictureBullets(context);
    RenameClashingBookmarks(context);
    RemoveListedFields(context);
    FixUpStylesAfterLoad(context);
    ConvertOldStyleNumbering(context);
    FixUpSymbolBullets(context);
    ResolveLinkedPictures(context);
    FixUpNoteMarks(context);
    FixUpShapesAfterLoad(context);
    RepairTablesAfterLoad(context);
}

}  // namespace files
