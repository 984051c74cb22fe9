#include "formats/winword/WordEvents.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "files/ReaderFields.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordSections.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"

namespace formats {

namespace {

constexpr std::int64_t kNoEvent = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t kBkfSize = 4;
constexpr std::uint32_t kFrdSize = 2;
constexpr int kHeaderKinds = model::HeaderSlot::Count;
std::int32_t Count(const WordBuffer& plc, std::uint32_t entrySize) {
    return PlcCount(static_cast<std::uint32_t>(plc.size()), entrySize);
}

constexpr std::uint32_t kFtxbxsSize = 22;

bool InTextBoxStory(const WordRunState& run) {
    return run.story == WordStory::TextBoxes || run.story == WordStory::HeaderTextBoxes;
}
const WordBuffer& TextBoxTable(const WordReadContext& context) {
    return context.run.story == WordStory::TextBoxes ? context.plcftxbxTxt : context.plcfHdrtxbxTxt;
}
// Every CP of the text-box table counts: each starts a text box, the last ends the last one.
std::int32_t TextBoxCps(const WordReadContext& context) {
    const std::int32_t count = Count(TextBoxTable(context), kFtxbxsSize);
    return count > 0 ? count + 1 : 0;
}

// PlcfBkl has no data in Word 97 and a 2-byte entry in Word 6; only its CPs are read, and their
// count is the bookmark objects'.
std::int32_t BookmarkEndCount(const WordReadContext& context) {
    return static_cast<std::int32_t>(context.bookmarks.size());
}

// Notes of kind 0 are footnotes, of kind 1 endnotes.
const WordBuffer& NoteRefs(const WordReadContext& context, int kind) {
    return kind ? context.plcfendRef : context.plcffndRef;
}
const WordBuffer& NoteTexts(const WordReadContext& context, int kind) {
    return kind ? context.plcfendTxt : context.plcffndTxt;
}
std::int32_t NoteRefCount(const WordReadContext& context, int kind) { return Count(NoteRefs(context, kind), kFrdSize); }
// The note text table has no data; its last entry ends the last note and starts none.
std::int32_t NoteTextCount(const WordReadContext& context, int kind) { return Count(NoteTexts(context, kind), 0); }
int NoteStory(int kind) { return kind ? WordStory::Endnotes : WordStory::Footnotes; }

std::int64_t NextEventAfter(const WordReadContext& context, std::int64_t cp) {
    const WordRunState& run = context.run;
    std::int64_t next = kNoEvent;
    const auto consider = [&](std::int64_t at) {
        if (at >= cp)
            next = std::min(next, at);
        return at >= cp;
    };
    const std::int32_t starts = Count(context.plcfBkf, kBkfSize);
    for (std::int32_t i = run.nextBookmarkStart; i < starts; ++i)
        if (consider(PlcCp(context.plcfBkf, i)))
            break;
    for (std::int32_t i = run.nextBookmarkEnd; i < BookmarkEndCount(context); ++i)
        if (consider(PlcCp(context.plcfBkl, i)))
            break;
    if (run.noteEndCp >= 0)
        consider(run.noteEndCp);
    for (int kind = 0; kind < 2; ++kind) {
        if (run.story == WordStory::Main) {
            for (std::int32_t i = run.nextNoteRef[kind]; i < NoteRefCount(context, kind); ++i)
                if (consider(PlcCp(NoteRefs(context, kind), i)))
                    break;
        } else if (run.story == NoteStory(kind)) {
            for (std::int32_t i = run.nextNoteText[kind]; i < NoteTextCount(context, kind); ++i)
                if (consider(run.storyStart + PlcCp(NoteTexts(context, kind), i)))
                    break;
        }
    }
    if (InTextBoxStory(run))
        for (std::int32_t i = run.nextTextBox; i < TextBoxCps(context); ++i)
            if (consider(run.storyStart + PlcCp(TextBoxTable(context), i)))
                break;
    if (run.story == WordStory::Headers)
        for (std::size_t i = static_cast<std::size_t>(run.nextHeader); i < context.headerCps.size(); ++i)
            if (consider(run.storyStart + context.headerCps[i]))
                break;
    return next;
}

// The paragraph an object's end tag goes to: the current one, or the one before when the
// current paragraph is still empty and the object did not start in it.
model::TPar* EndTarget(WordReadContext& context, const model::TField& object) {
    files::OpenContext& open = context.open;
    model::TPar* target = open.paragraph;
    if (target->Length() == 0 && target->index > 0 && !files::IsObjectOpenAtParagraphStart(object, open))
        target = context.document.Paragraph(target->index - 1);
    return target;
}

void WordEventsCloseObject(WordReadContext& context, model::TField* object, model::TPar* target) {
    files::OpenContext& open = context.open;
    const auto it = std::find(open.openObjects.rbegin(), open.openObjects.rend(), object);
    if (!object || it == open.openObjects.rend())
        return;
    model::AppendParagraphTag(target->Stream(), model::TagType::ObjectEnd, object->Handle());
    open.openObjects.erase(std::next(it).base());
}

void OpenObject(WordReadContext& context, model::TField* object) {
    model::AppendParagraphTag(context.open.paragraph->Stream(), model::TagType::ObjectStart, object->Handle());
    context.open.openObjects.push_back(object);
}

// The parts of a name between its "_" marks.
std::vector<std::u16string> NameParts(std::u16string_view name) {
    std::vector<std::u16string> parts(1);
    for (const char16_t c : name) {
        if (c == u'_')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// A whole number of up to nine digits; -1 for anything else.
std::int32_t PartNumber(const std::u16string& part) {
    if (part.empty() || part.size() > 9)
        return -1;
    std::int32_t value = 0;
    for (const char16_t c : part) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The bookmarks this program writes for what the format has no place for: the caret position,
// the writing target and collapsed headings. They act where they start and stay out of the document; true for one.
bool TakePrivateBookmark(WordReadContext& context, const model::TField& bookmark) {
    const std::u16string& name = bookmark.instruction;
    if (name.starts_with(u"_collapsedh_")) {
        context.run.collapsedParagraphs.push_back(context.open.paragraph);
        return true;
    }
    if (name.starts_with(u"_CursorPos_")) {
        const std::vector<std::u16string> parts = NameParts(name);
        if (parts.size() == 4 && PartNumber(parts[2]) >= 0 && PartNumber(parts[3]) >= 0) {
            context.open.caretParagraph = PartNumber(parts[2]);
            context.open.caretOffset = PartNumber(parts[3]);
        }
        return true;
    }
    if (name.starts_with(u"_WritingTarget_")) {
        // Kind, amount and the count the target relates to; a pasted file brings none.
        const std::vector<std::u16string> parts = NameParts(name);
        model::TDoc& document = context.open.document;
        if (parts.size() == 5 && !document.Switch(model::DocSwitch::FragmentLoad)) {
            const std::int32_t kind = PartNumber(parts[2]), amount = PartNumber(parts[3]), baseline = PartNumber(parts[4]);
            if (kind >= 0 && kind <= 2 && amount >= 10 && amount <= 1000000 && baseline >= 0) {
                document.writingTarget = model::TWritingTarget{};
                document.writingTarget.kind = static_cast<std::uint8_t>(kind);
                document.writingTarget.amount = amount;
                document.writingTarget.baseline = baseline;
            }
        }
        return true;
    }
    return false;
}

// The CP at which bookmark start j ends, -1 when its entry names no end.
std::int64_t BookmarkEndCp(const WordReadContext& context, std::int32_t j) {
    const std::uint8_t* bkf = PlcEntry(context.plcfBkf, Count(context.plcfBkf, kBkfSize), kBkfSize, j);
    const std::int32_t end = bkf ? ReadU16(bkf) : -1;
    return end >= 0 && end < BookmarkEndCount(context) ? PlcCp(context.plcfBkl, end) : -1;
}

void WordEventsStartBookmark(WordReadContext& context, std::int32_t j) {
    // Starts beyond the bookmark objects have nothing to place, nor has text that is left out.
    if (j < 0 || j >= static_cast<std::int32_t>(context.bookmarks.size()) || !context.bookmarks[j] ||
        context.run.skipText)
        return;
    const std::int32_t count = Count(context.plcfBkf, kBkfSize);
    const std::uint8_t* bkf = PlcEntry(context.plcfBkf, count, kBkfSize, j);
    const std::int32_t end = bkf ? ReadU16(bkf) : -1;
    if (context.run.story == WordStory::Main && context.bookmarks[j]->instruction == u"_PictureBullets") {
        context.run.pictureBulletsEnd = end;
        return;
    }
    if (context.run.story == WordStory::Main && TakePrivateBookmark(context, *context.bookmarks[j]))
        return;
    if (end < 0 || end >= BookmarkEndCount(context) || context.run.bookmarksByEnd[end])
        return;  // no end of its own, or one another bookmark holds
    files::OpenContext& open = context.open;
    model::TField* bookmark = context.bookmarks[j].get();
    bookmark->number = end;
    bookmark->range.start.paragraph = open.paragraph->index;
    bookmark->range.start.offset = open.paragraph->Length();
    open.objects.push_back(std::move(context.bookmarks[j]));
    context.run.bookmarksByEnd[end] = bookmark;
    context.run.storyBookmarks.push_back(bookmark);
    OpenObject(context, bookmark);
}

// A bookmark ends only inside the story it began in.
void WordEventsEndBookmark(WordReadContext& context, std::int32_t j) {
    WordRunState& run = context.run;
    if (j == run.pictureBulletsEnd)
        run.pictureBulletsEnd = -1;
    model::TField* bookmark = run.bookmarksByEnd[j];
    const auto it = std::find(run.storyBookmarks.begin(), run.storyBookmarks.end(), bookmark);
    if (!bookmark || it == run.storyBookmarks.end())
        return;
    run.storyBookmarks.erase(it);
    WordEventsCloseObject(context, bookmark, EndTarget(context, *bookmark));
}

// The bookmarks the story being read left open end with it, at target.
void EndStoryBookmarks(WordReadContext& context, model::TPar* target) {
    WordRunState& run = context.run;
    for (auto it = run.storyBookmarks.rbegin(); it != run.storyBookmarks.rend(); ++it)
        WordEventsCloseObject(context, *it, target);
    run.storyBookmarks.clear();
}

// The reference mark of note j of its kind at cp: an object around the mark, numbered by the
// layout when the file numbers it; a deleted mark leaves its note without a reference.
void StartNoteReference(WordReadContext& context, int kind, std::int32_t j, std::int64_t cp, bool atCp) {
    WordRunState& run = context.run;
    if (!atCp || run.charDeleted) {
        run.noteRefs[kind].push_back(nullptr);
        return;
    }
    const std::uint8_t* frd = PlcEntry(NoteRefs(context, kind), NoteRefCount(context, kind), kFrdSize, j);
    model::TField* reference = files::AddReaderObject(model::FieldKind::NoteReference, context.open);
    reference->endnote = static_cast<std::uint8_t>(kind);
    if (frd && ReadU16(frd) != 0)
        reference->flags |= model::FieldFlag::AutoNumber;
    OpenObject(context, reference);
    run.noteRefs[kind].push_back(reference);
    run.pendingNoteRef = reference;
    run.noteEndCp = cp + 1;
}

void EndNoteBody(WordReadContext& context) {
    WordRunState& run = context.run;
    if (run.noteBody)
        WordEventsCloseObject(context, run.noteBody, EndTarget(context, *run.noteBody));
    run.noteBody = nullptr;
    run.skipText = false;
}

// Note text entry j of its kind: the note before it ends, and unless it is the table's last CP
// a note body starts, linked with reference mark j both ways.
void StartNoteText(WordReadContext& context, int kind, std::int32_t j) {
    WordRunState& run = context.run;
    EndNoteBody(context);
    if (j + 1 >= NoteTextCount(context, kind))
        return;
    if (j >= static_cast<std::int32_t>(run.noteRefs[kind].size()))
        throw WordReadError(u"a note's text has no reference mark in the text");
    model::TField* reference = run.noteRefs[kind][static_cast<std::size_t>(j)];
    if (!reference) {
        run.skipText = true;  // the note of a deleted reference goes with it
        return;
    }
    model::TField* body = files::AddReaderObject(model::FieldKind::NoteBody, context.open);
    body->endnote = static_cast<std::uint8_t>(kind);
    body->linked = reference;
    reference->linked = body;
    OpenObject(context, body);
    run.noteBody = body;
}

// An empty paragraph that holds no object's tag (a bookmark may begin or end there).
bool IsEmptyParagraph(const model::TPar& paragraph) {
    return paragraph.Length() == 1 && paragraph.PlainText().Data()[0] == model::CharCode::ParagraphEnd &&
           !model::HoldsObjectTags(paragraph);
}

}  // namespace

void TakeWordTextBox(WordReadContext& context, int firstIndex) {
    model::TDoc& doc = context.document;
    const int current = context.open.paragraph->index;
    if (current <= firstIndex)
        return;
    WordTextBox box;
    for (int p = firstIndex; p < current; ++p) {
        const model::TPar& paragraph = *doc.Paragraph(p);
        const std::uint8_t* data = paragraph.Stream().Data();
        box.push_back({paragraph.format, std::vector<std::uint8_t>(data, data + paragraph.Stream().Size())});
    }
    doc.DeleteParagraphs(firstIndex, current - firstIndex);
    context.run.textBoxes[context.run.story == WordStory::TextBoxes ? 0 : 1].push_back(std::move(box));
}

namespace {

// The header story being read ends: its closing empty paragraph goes, and its end tag follows
// its last paragraph.
void EndHeaderStory(WordReadContext& context) {
    WordRunState& run = context.run;
    model::TField* header = run.header;
    if (!header)
        return;
    model::TDoc& doc = context.document;
    model::TPar* current = context.open.paragraph;
    // Word closes each story with a mark of its own: the empty paragraph it ends goes.
    if (current->index - run.headerStart >= 2 && IsEmptyParagraph(*doc.Paragraph(current->index - 1)))
        doc.DeleteParagraphs(current->index - 1, 1);
    model::TPar* target = EndTarget(context, *header);
    EndStoryBookmarks(context, target);
    WordEventsCloseObject(context, header, target);
    run.header = nullptr;
}

// Header table entry: the story before it ends, and when the entry's section exists, a header or
// footer story of the remembered kind starts for it.
void StartHeaderStory(WordReadContext& context) {
    WordRunState& run = context.run;
    EndHeaderStory(context);
    model::TDoc& doc = context.document;
    run.skipText = run.headerSection < 0 || run.headerSection >= doc.SectionCount();
    if (run.skipText)
        return;
    model::TField* header = files::AddReaderObject(model::FieldKind::HeaderFooter, context.open);
    doc.Section(run.headerSection)->headerFooter[run.headerKind] = header->Handle();
    OpenObject(context, header);
    run.header = header;
    run.headerStart = context.open.paragraph->index;
}

}  // namespace

void StartWordEvents(WordReadContext& context) {
    WordRunState& run = context.run;
    run.nextBookmarkStart = run.nextBookmarkEnd = 0;
    run.bookmarksByEnd.assign(context.bookmarks.size(), nullptr);
    for (int kind = 0; kind < 2; ++kind) {
        run.nextNoteRef[kind] = run.nextNoteText[kind] = 0;
        run.noteRefs[kind].clear();
    }
    run.pendingNoteRef = nullptr;
    run.noteEndCp = -1;
    run.noteBody = nullptr;
    run.skipText = false;
    run.nextHeader = 0;
    run.header = nullptr;
    run.headerSection = -1;
    run.collapsedParagraphs.clear();
    run.textBoxes[0].clear();
    run.textBoxes[1].clear();
}

void StartWordStoryEvents(WordReadContext& context) {
    context.run.nextTextBox = 0;
    context.run.storyBookmarks.clear();
    context.run.nextEvent = NextEventAfter(context, context.run.storyStart);
}

void ProcessWordEvents(WordReadContext& context, std::int64_t cp) {
    WordRunState& run = context.run;
    if (run.noteEndCp >= 0 && run.noteEndCp <= cp) {
        WordEventsCloseObject(context, run.pendingNoteRef, context.open.paragraph);
        run.pendingNoteRef = nullptr;
        run.noteEndCp = -1;
    }
    // A header or footer begins before the bookmarks at its first character: they are its own.
    if (run.story == WordStory::Headers) {
        const std::size_t count = context.headerCps.size();
        bool met = false;
        for (; static_cast<std::size_t>(run.nextHeader) < count &&
               run.storyStart + context.headerCps[static_cast<std::size_t>(run.nextHeader)] <= cp;
             ++run.nextHeader) {
            met = true;
            // The last entry at the position is the one with text; the table's last CP ends the
            // last story and starts none.
            const bool last = static_cast<std::size_t>(run.nextHeader) + 1 == count;
            run.headerSection = last ? -1 : run.nextHeader / kHeaderKinds;
            run.headerKind = run.nextHeader % kHeaderKinds;
        }
        if (met)
            StartHeaderStory(context);
    }
    const std::int32_t starts = Count(context.plcfBkf, kBkfSize);
    for (; run.nextBookmarkStart < starts && PlcCp(context.plcfBkf, run.nextBookmarkStart) <= cp; ++run.nextBookmarkStart) {
        if (PlcCp(context.plcfBkf, run.nextBookmarkStart) != cp)
            continue;
        // Behind the story's last character begins what the next story holds: a bookmark
        // ending beyond this point is left for it.
        if (cp >= run.storyEnd && BookmarkEndCp(context, run.nextBookmarkStart) > cp)
            break;
        WordEventsStartBookmark(context, run.nextBookmarkStart);
    }
    for (; run.nextBookmarkEnd < BookmarkEndCount(context) && PlcCp(context.plcfBkl, run.nextBookmarkEnd) <= cp;
         ++run.nextBookmarkEnd)
        WordEventsEndBookmark(context, run.nextBookmarkEnd);
    const bool fragment = context.document.Switch(model::DocSwitch::FragmentLoad);
    for (int kind = 0; kind < 2; ++kind) {
        if (run.story == WordStory::Main && !fragment) {
            const WordBuffer& refs = NoteRefs(context, kind);
            for (; run.nextNoteRef[kind] < NoteRefCount(context, kind) && PlcCp(refs, run.nextNoteRef[kind]) <= cp;
                 ++run.nextNoteRef[kind])
                StartNoteReference(context, kind, run.nextNoteRef[kind], cp, PlcCp(refs, run.nextNoteRef[kind]) == cp);
        } else if (run.story == NoteStory(kind)) {
            const WordBuffer& texts = NoteTexts(context, kind);
            for (; run.nextNoteText[kind] < NoteTextCount(context, kind) &&
                   run.storyStart + PlcCp(texts, run.nextNoteText[kind]) <= cp;
                 ++run.nextNoteText[kind])
                StartNoteText(context, kind, run.nextNoteText[kind]);
        }
    }
    if (InTextBoxStory(run)) {
        bool met = false;
        for (; run.nextTextBox < TextBoxCps(context) && run.storyStart + PlcCp(TextBoxTable(context), run.nextTextBox) <= cp;
             ++run.nextTextBox)
            met = true;
        // The text read since the entry before is a text box of its own.
        if (met)
            TakeWordTextBox(context, context.document.GetStoryStart(model::Story::Main));
    }
    run.nextEvent = NextEventAfter(context, cp + 1);
}

void EndWordStoryEvents(WordReadContext& context) {
    EndNoteBody(context);
    EndHeaderStory(context);
    WordRunState& run = context.run;
    if (!run.storyBookmarks.empty())
        EndStoryBookmarks(context, EndTarget(context, *run.storyBookmarks.back()));
    if (run.pendingNoteRef) {
        WordEventsCloseObject(context, run.pendingNoteRef, context.open.paragraph);
        run.pendingNoteRef = nullptr;
        run.noteEndCp = -1;
    }
}

void NormalizeWordHeaderTable(WordReadContext& context, const std::vector<std::int32_t>& sectionFlags) {
    std::vector<std::int64_t>& cps = context.headerCps;
    cps.clear();
    const std::size_t count = context.plcfHdd.size() / 4;
    for (std::size_t i = 0; i < count; ++i)
        cps.push_back(PlcCp(context.plcfHdd, static_cast<std::int32_t>(i)));
    if (!context.word97 && !cps.empty()) {
        // Word 6 leaves out the entries its flags do not name: the document's byte for the
        // separators, each section's own for its stories. An entry left out is an empty one.
        std::vector<std::int64_t> full;
        std::size_t at = 0;
        const std::int32_t groups = static_cast<std::int32_t>(sectionFlags.size()) + 1;
        for (std::int32_t group = 0; group < groups && at + 1 < cps.size(); ++group) {
            const std::int32_t flags = group == 0 ? context.dop[1] & 0xE0 : sectionFlags[static_cast<std::size_t>(group - 1)];
            for (int bit = 0; bit < kHeaderKinds; ++bit)
                full.push_back((flags >> bit) & 1 && at + 1 < cps.size() ? cps[at++] : cps[at]);
        }
        full.insert(full.end(), cps.begin() + static_cast<std::ptrdiff_t>(at), cps.end());
        cps = std::move(full);
    }
    if (cps.size() < static_cast<std::size_t>(kHeaderKinds))
        return;
    // A separator of two characters is Word's empty one: the note area goes without a line.
    model::TDoc& doc = context.document;
    if (cps[1] - cps[0] == 2)
        doc.noteSeparators &= static_cast<std::uint8_t>(~1u);
    if (cps[4] - cps[3] == 2)
        doc.noteSeparators &= static_cast<std::uint8_t>(~2u);
    cps.erase(cps.begin(), cps.begin() + kHeaderKinds);
}

}  // namespace formats
