// The body of an ODT document: paragraphs and headings, lists, spans and text, links,
// bookmarks, fields, notes, frames, tables (read as ordinary paragraphs), sections and the
// document properties of meta.xml.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>

#include "editing/EditingHost.h"
#include "files/LinkedPictures.h"
#include "files/ReaderFields.h"
#include "formats/odt/OdtContext.h"
#include "formats/odt/OdtVocabulary.h"
#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "framework/base/Consts.h"
#include "framework/base/Utils.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "model/Fonts.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "shell/TextHelpers.h"

namespace formats {

namespace CharSlot = model::CharSlot;
namespace ParAttr = model::ParAttr;
namespace TagType = model::TagType;
namespace CharCode = model::CharCode;
using model::GetParFormatAttr;
using model::IsParFormatAttrMixed;
using model::SetParFormatAttr;

namespace {

// Fields nested deeper than this read as their result text.
constexpr int kMaxFieldNesting = 16;

// The count text:s and similar attributes give, def when absent.
int AttrInt(const TXML* node, std::string_view name, int def) {
    std::u16string value;
    if (!XmlGetAttrW(node, name, value))
        return def;
    const double number = OdtLeadingNumber(value);
    // The range is tested on the double, because casting a value that does not fit an int is
    // undefined. A count of 5000000000 thus gives def instead of a random number.
    return number < -1.0e9 || number > 1.0e9 ? def : static_cast<int>(number);
}

// All character data below the node, in order.
void CollectText(const TXML* node, std::u16string& out, int depth = 0) {
    if (depth > kMaxOdtDepth)
        return;
    // Character data sits in nodes of this name, the same one ElementRules maps to Action::Text.
    if (node->Name == "content:qlr")
        out += node->Text;
    for (int i = 0; i < node->Count(); ++i)
        CollectText(node->Child(i), out, depth + 1);
}

// The stream offset of the paragraph's closing paragraph end tag; -1 when it has none.
int ParagraphEndTag(const model::TPar& par) {
    // The stream mixes text bytes with tags that start with a zero byte, so it is walked item by
    // item from the front; looking backwards could take a byte inside a tag for a start. Text or
    // another special tag after the end found so far cancels it, while object ends and attribute
    // tags may follow: a bookmark closed after the paragraph end does not hide it.
    int found = -1;
    const std::uint8_t* s = par.Stream().Data();
    const int size = par.Stream().Size();
    for (int at = 0; at < size;) {
        const int n = model::StreamItemLength(s, at, size);
        if (s[at] == 0 && n == model::kTagSize) {
            const int type = model::TagTypeAt(s, at);
            if (type == TagType::Special && model::TagValueAt(s, at) == CharCode::ParagraphEnd)
                found = at;
            else if (type != TagType::ObjectEnd && type > TagType::LastAttribute)
                found = -1;
        } else {
            found = -1;
        }
        at += n;
    }
    return found;
}

char LastCode(const model::TPar& par) {
    return par.Length() > 0 ? static_cast<char>(par.PlainText().Data()[par.Length() - 1]) : 0;
}

// The paragraph's end becomes a break that closes the section.
bool EndWithSectionBreak(model::TPar& par, const model::TSection& section) {
    const int at = ParagraphEndTag(par);
    if (at < 0)
        return false;
    // The tag is rewritten where it stands: its type byte, then the section's handle in four
    // bytes, lowest first, so 0x01020304 is stored as 04 03 02 01. The stream keeps its length and
    // no offset moves.
    std::uint8_t* s = par.Stream().Data();
    s[at + 1] = TagType::SectionBreak;
    const std::uint32_t handle = section.Handle();
    for (int k = 0; k < 4; ++k)
        s[at + 2 + k] = static_cast<std::uint8_t>(handle >> (8 * k));
    // The plain text has to say the same as the stream, since LastCode reads the break from here.
    // Its last byte is the paragraph end, because ParagraphEndTag accepts no text after it.
    par.PlainText().Data()[par.Length() - 1] = CharCode::SectionBreak;
    par.StreamChanged();
    return true;
}

// A new last section after a break of that kind. A break takes its kind from the section that
// ends at it, so the kind goes to the section before as well as to the new one.
model::TSection* AppendSection(model::TDoc& doc, const model::TSection* copyOf, std::uint8_t breakKind) {
    // Without a section to copy the new one starts from Init's defaults, as before a master page
    // is read into it. With one it takes over that section's whole format, and the caller changes
    // what differs.
    auto* section = new model::TSection(&doc);
    if (copyOf)
        section->AssignFormat(*copyOf);
    else
        section->Init();
    section->format.breakKind = breakKind;
    if (doc.SectionCount() > 0)
        doc.Section(doc.SectionCount() - 1)->format.breakKind = breakKind;
    doc.InsertSection(doc.SectionCount(), section);
    return section;
}

std::u16string QuoteArgument(std::u16string_view text) { return u"\"" + model::EscapeFieldArgument(text) + u"\""; }

}  // namespace

// EndParagraph opens the next paragraph at once, so a story that has been read ends with an empty
// one. It is deleted here unless it is the paragraph at first, which keeps at least that one in
// place. The result is the index of the last paragraph left.
int DropTrailingEmptyParagraph(model::TDoc& doc, int story, int first) {
    int last = doc.GetStoryEnd(story);
    if (last > first && doc.Paragraph(last)->Length() == 0) {
        doc.DeleteParagraphs(last, 1);
        --last;
    }
    return last;
}

// Lets another story be read in the middle of a paragraph, as for a footnote. The constructor
// keeps the reading state and sets the context to a fresh story outside any list, and the
// destructor puts the state back. The run and base formats are kept but not reset, since
// ReadParagraph sets both when it starts.
OdtStoryScope::OdtStoryScope(OdtReadContext& rc, int story, model::TPar* first)
    : rc_(rc), paragraph_(rc.open.paragraph), story_(rc.story), list_(rc.list), listLevel_(rc.listLevel),
      listItem_(rc.listItem), inParagraph_(rc.inParagraph), stylePrefix_(rc.stylePrefix),
      justified_(rc.paragraphJustified), hasTabs_(rc.paragraphHasTabs), tabSeen_(rc.paragraphTabSeen),
      afterSpace_(rc.afterSpace), run_(rc.run), base_(rc.base), emitted_(rc.emitted) {
    // The outer story's waiting paragraphs are taken out of sight, or the first paragraph to end
    // in the inner story would read them into it.
    deferred_.swap(rc.deferred);
    rc.open.paragraph = first;
    rc.story = story;
    rc.list = -1;
    rc.listLevel = -1;
    rc.listItem = false;
    rc.inParagraph = false;
    rc.emitted = rc.doc.defaultCharFormat;
}

OdtStoryScope::~OdtStoryScope() {
    rc_.open.paragraph = paragraph_;
    rc_.story = story_;
    rc_.list = list_;
    rc_.listLevel = listLevel_;
    rc_.listItem = listItem_;
    rc_.inParagraph = inParagraph_;
    rc_.stylePrefix = stylePrefix_;
    rc_.paragraphJustified = justified_;
    rc_.paragraphHasTabs = hasTabs_;
    rc_.paragraphTabSeen = tabSeen_;
    rc_.afterSpace = afterSpace_;
    rc_.run = run_;
    rc_.base = base_;
    rc_.emitted = emitted_;
    // The outer story's waiting paragraphs return. What the inner story may have left waiting goes
    // with this object.
    rc_.deferred.swap(deferred_);
}

// Registers an object that starts at the end of the current paragraph. open.objects owns it, and
// the returned pointer stays good while that vector grows, since the vector holds pointers. No tag
// is written here: the caller appends the start and end tags with the object's handle.
model::TField* OdtReadContext::NewObject(std::uint8_t kind) {
    auto object = std::make_unique<model::TField>();
    object->kind = kind;
    object->range.start.paragraph = Par().index;
    object->range.start.offset = Par().Length();
    model::TField* made = object.get();
    open.objects.push_back(std::move(object));
    return made;
}

void OdtReadContext::AppendTag(int type, std::uint32_t value) { model::AppendParagraphTag(Par().Stream(), type, value); }

// Writes the code as a tag in the stream and as one byte in the plain text. The two must advance
// together, because lengths and offsets are counted in the plain text.
void OdtReadContext::AppendSpecial(std::uint8_t code) {
    AppendTag(TagType::Special, code);
    Par().PlainText().AppendByte(code);
}

// Writes tags for the slots where the wanted format, run, differs from what the stream already has
// in force, emitted. A slot set to kMixed says nothing and is passed over. Calling it twice in a
// row writes nothing the second time, so callers may use it freely after changing run.
void OdtReadContext::EmitCharFormatTags() {
    for (int slot = CharSlot::Count - 1; slot >= 0; --slot) {
        const std::int32_t value = run[slot];
        if (value == model::kMixed || value == emitted[slot])
            continue;
        AppendTag(slot, static_cast<std::uint32_t>(value));
        emitted[slot] = value;
    }
}

// Converts text into single bytes where the font's code page has the character, and into tags
// elsewhere. With collapse, a blank after a blank is dropped, and afterSpace carries over between
// calls: "a " in one span and " b" in the next give one blank. The character format must have been
// emitted before, since the font in force decides how a byte is read.
void OdtReadContext::AppendText(std::u16string_view text, bool collapse) {
    model::TPar& par = Par();
    std::string bytes;
    // Plain bytes are gathered and written in one go. They have to be flushed before a tag is
    // appended, or the tag would overtake the text before it.
    const auto flush = [&] {
        if (bytes.empty())
            return;
        par.Stream().Append(bytes.data(), static_cast<int>(bytes.size()));
        par.PlainText().Append(bytes.data(), static_cast<int>(bytes.size()));
        bytes.clear();
    };
    // The character goes into the tag's value while the plain text gets a single placeholder byte,
    // so one character still counts as one position.
    const auto wide = [&](char16_t c) {
        flush();
        AppendTag(TagType::Wide, c);
        par.PlainText().AppendByte(CharCode::WideChar);
    };
    const std::int32_t font = emitted[CharSlot::Font];
    for (char16_t c : text) {
        if (c == u' ' && collapse && afterSpace)
            continue;
        afterSpace = c == u' ';
        if (c >= 32 && c < 0x80) {
            bytes += static_cast<char>(c);
            continue;
        }
        const BYTE code = SpecialCharCode(c);
        if (code != SC_NONE) {
            flush();
            AppendSpecial(code);
            if (code == CharCode::Tab)
                paragraphTabSeen = true;
            continue;
        }
        // Control characters without a special code of their own have no place in the text and are
        // dropped.
        if (c < 32)
            continue;
        const UINT page = CodePageOfChar(c, kNoCodePage);
        if (page == kNoCodePage || font == model::kMixed) {
            wide(c);
            continue;
        }
        // The character's own byte in that code page: in page 1251, for example, U+0416 is byte
        // 0xC6. Without an exact match the character is kept as a wide tag rather than replaced by
        // a similar one.
        const int exact = ExactByteOfChar(c, page);
        if (exact < 0) {
            wide(c);
            continue;
        }
        const std::string converted(1, static_cast<char>(exact));
        if (model::ParagraphCodePage(font) == page) {
            bytes += converted;
            continue;
        }
        // The byte means this character only in a font of that page's character set.
        const std::int32_t switched = model::FontManager
            ? model::FontManager->GetDocFontForCharset(model::FontManager->GetFontKey(font),
                                                       static_cast<std::int32_t>(CharsetOfCodePage(page)))
            : -1;
        // Without a font manager or a matching font the byte would show as another character, so
        // the wide form is used.
        if (switched < 0) {
            wide(c);
            continue;
        }
        // The font is switched for this one byte and switched back right after it. The font in
        // force is then the same as before, which is why emitted needs no change.
        flush();
        AppendTag(CharSlot::Font, static_cast<std::uint32_t>(switched));
        bytes += converted;
        flush();
        AppendTag(CharSlot::Font, static_cast<std::uint32_t>(font));
    }
    flush();
}

// Closes the current paragraph and at once opens the next one in the same story, so Par() is then
// an empty paragraph. A new paragraph starts from the document's default character format, and
// emitted is set back to match.
void OdtReadContext::EndParagraph() {
    AppendSpecial(CharCode::ParagraphEnd);
    open.paragraph = doc.AppendParagraph(story);
    emitted = doc.defaultCharFormat;
}

namespace {

// Ends an object opened at the end of the paragraph being built.
void OdtBodyCloseObject(OdtReadContext& rc, model::TField* object) {
    rc.AppendTag(TagType::ObjectEnd, object->Handle());
    auto& open = rc.open.openObjects;
    // Searched from the back, where the object opened last stands. std::next(it).base() turns the
    // reverse iterator into a forward one on the same element. An object that is not in the list
    // still gets its end tag.
    const auto it = std::find(open.rbegin(), open.rend(), object);
    if (it != open.rend())
        open.erase(std::next(it).base());
}

}  // namespace

// What every body element does, by its name.
namespace {

enum class Action {
    Skip, Walk, Text, Paragraph, List, ListItem, ListHeader, Span, Link, Space, Tab, LineBreak,
    Bookmark, BookmarkStart, BookmarkEnd, Note, Frame, Table, Section, Toc, Chapter,
    NumberField, DateField, SimpleField, FileName, Meta, DropDown, FieldMark,
};

struct ElementRule {
    Action action;
    int code = 0;  // the Word field code of fields
};

// Built once, at the first call. The keys are views of string literals, so they stay valid for the
// whole run.
const std::map<std::string_view, ElementRule>& ElementRules() {
    static const std::map<std::string_view, ElementRule> rules = {
        {"content:qlr", {Action::Text}},
        {"text:p", {Action::Paragraph}}, {"text:h", {Action::Paragraph}},
        {"text:list", {Action::List}}, {"text:list-item", {Action::ListItem}},
        {"text:list-header", {Action::ListHeader}}, {"text:span", {Action::Span}},
        {"text:a", {Action::Link}}, {"draw:a", {Action::Link}},
        {"text:s", {Action::Space}}, {"text:tab", {Action::Tab}}, {"text:line-break", {Action::LineBreak}},
        {"text:bookmark", {Action::Bookmark}}, {"text:bookmark-start", {Action::BookmarkStart}},
        {"text:bookmark-end", {Action::BookmarkEnd}}, {"text:note", {Action::Note}},
        {"draw:frame", {Action::Frame}},
        {"table:table", {Action::Table}}, {"table:table-cell", {Action::Walk}},
        {"table:table-column", {Action::Skip}}, {"table:table-header-rows", {Action::Walk}},
        {"table:table-row", {Action::Walk}},
        {"text:section", {Action::Section}}, {"text:table-of-content", {Action::Toc}},
        {"text:chapter", {Action::Chapter, 10}},
        {"text:page-number", {Action::NumberField, 33}}, {"text:page-count", {Action::NumberField, 26}},
        {"text:word-count", {Action::NumberField, 27}}, {"text:character-count", {Action::NumberField, 28}},
        {"text:date", {Action::DateField, 31}}, {"text:time", {Action::DateField, 32}},
        {"text:creation-date", {Action::DateField, 21}}, {"text:creation-time", {Action::DateField, 21}},
        {"text:modification-date", {Action::DateField, 22}}, {"text:modification-time", {Action::DateField, 22}},
        {"text:print-date", {Action::DateField, 23}}, {"text:print-time", {Action::DateField, 23}},
        {"text:title", {Action::SimpleField, 15}}, {"text:subject", {Action::SimpleField, 16}},
        {"text:initial-creator", {Action::SimpleField, 17}}, {"text:keywords", {Action::SimpleField, 18}},
        {"text:creator", {Action::SimpleField, 20}}, {"text:description", {Action::SimpleField, 19}},
        {"text:file-name", {Action::FileName, 29}},
        {"text:drop-down", {Action::DropDown}}, {"field:fieldmark", {Action::FieldMark}},
        {"dc:title", {Action::Meta}}, {"dc:subject", {Action::Meta}}, {"dc:description", {Action::Meta}},
        {"dc:creator", {Action::Meta}}, {"meta:initial-creator", {Action::Meta}}, {"meta:keyword", {Action::Meta}},
        {"dc:date", {Action::Meta}}, {"meta:creation-date", {Action::Meta}}, {"meta:print-date", {Action::Meta}},
    };
    return rules;
}

// Vocabulary names that are values or properties, never content: skipped with what they hold.
bool IsSkippedName(std::string_view name) {
    if (name.find(':') == std::string_view::npos || name.starts_with("fo:") || name.starts_with("style:") ||
        name.starts_with("number:"))
        return true;
    return name == "text:footnotes-position" || name == "text:list-level-style-bullet" ||
           name == "text:list-level-style-image" || name == "text:list-level-style-number" ||
           name == "text:outline-level-style" || name == "text:start-numbering-at" || name == "text:start-value";
}

// The table of rules comes first. Of the other names, those LookupOdtName answers with 0 and those
// IsSkippedName knows are dropped with what they hold. The rest are walked, so an element without
// a rule still passes on the text inside it.
ElementRule RuleOf(const std::string& name) {
    const auto& rules = ElementRules();
    const auto it = rules.find(name);
    if (it != rules.end())
        return it->second;
    if (LookupOdtName(name) == 0 || IsSkippedName(name))
        return {Action::Skip};
    return {Action::Walk};
}

// Counts the nesting of walks for as long as it lives, so an early return counts down as well.
// Content nested beyond kMaxOdtDepth is left out instead of exhausting the stack.
class OdtBodyDepthGuard {
public:
    explicit OdtBodyDepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~OdtBodyDepthGuard() { --depth_; }
    bool TooDeep() const { return depth_ > kMaxOdtDepth; }

private:
    int& depth_;
};

// Starts a field of that code, its name as the instruction's start; null when fields nest too
// deeply (their result then reads as text).
model::TField* OdtBodyStartField(OdtReadContext& rc, int code, std::u16string_view arguments) {
    if (rc.fieldDepth >= kMaxFieldNesting)
        return nullptr;
    // The arguments are joined straight to the field's name, so a caller gives them with their
    // leading blank, as in " \\p" for a file name with its path.
    std::u16string instruction(files::FieldNameOfCode(code));
    instruction += arguments;
    return files::CreateFieldFromCode(code, instruction, rc.open);
}

// The element's children as the field's result, a space when they give nothing, then the end.
void FinishField(OdtReadContext& rc, model::TField* field, const TXML* element) {
    // Without a field the content still reads as ordinary text.
    if (!field) {
        rc.WalkBody(element);
        return;
    }
    ++rc.fieldDepth;
    // The paragraph is compared as well as its length: content such as a table of contents ends
    // paragraphs, and the one open afterwards could happen to have the same length.
    model::TPar* const before = &rc.Par();
    const int length = before->Length();
    rc.WalkBody(element);
    --rc.fieldDepth;
    if (&rc.Par() == before && rc.Par().Length() == length)
        rc.AppendText(u" ");
    OdtBodyCloseObject(rc, field);
}

// A drop-down list as a drop-down form field showing its chosen entry: a text:drop-down with its
// text:label entries (the chosen one marked current-selected, else the one its text shows), or a
// form mark with its list-entry and selected parameters.
void ReadDropDown(OdtReadContext& rc, const TXML* element, bool mark) {
    // Reads the entries first and settles the choice afterwards, because the marked entry or the
    // selected index may refer to one that comes later. Reading stops at 256 entries.
    files::FormFieldState state;
    int selected = -1;
    for (int i = 0; i < element->Count() && state.entries.size() < 256; ++i) {
        const TXML* entry = element->Child(i);
        if (!mark && entry->Name == "text:label") {
            if (OdtAttr(entry, "text:current-selected") == u"true")
                selected = static_cast<int>(state.entries.size());
            state.entries.push_back(OdtAttr(entry, "text:value"));
        } else if (mark && entry->Name == "field:param") {
            const std::u16string name = OdtAttr(entry, "field:name");
            if (name == u"Dropdown_ListEntry")
                state.entries.push_back(OdtAttr(entry, "field:value"));
            else if (name == u"Dropdown_Selected")
                selected = static_cast<int>(OdtLeadingNumber(OdtAttr(entry, "field:value")));
        }
    }
    std::u16string shown;
    if (!mark)
        CollectText(element, shown);
    // An index that is missing or out of range falls back to the entry equal to the text shown,
    // else to the first one. With entries A, B and C, none marked, and the text "B", entry 1 is
    // chosen. A form mark has no text gathered here, so its fallback looks for an empty entry.
    if (selected < 0 || selected >= static_cast<int>(state.entries.size())) {
        const auto it = std::find(state.entries.begin(), state.entries.end(), shown);
        selected = it != state.entries.end() ? static_cast<int>(it - state.entries.begin()) : 0;
    }
    state.chosen = selected;
    model::TField* field = OdtBodyStartField(rc, files::kFormDropDownField, u"");
    if (field) {
        files::KeepFormFieldState(*field, state);
        shown = files::FormFieldShownText(files::kFormDropDownField, state);
    }
    // Collapsing is off so that the blank standing for an empty choice is kept even after another
    // blank, and blanks inside an entry stay as they are.
    rc.AppendText(shown.empty() ? u" " : shown, false);
    if (field)
        OdtBodyCloseObject(rc, field);
}

// The text style's formats laid over the run, a percentage size taken of the run's size.
void LayOver(model::CharFormat& run, const model::CharFormat& over) {
    for (int slot = 0; slot < CharSlot::Count; ++slot) {
        if (over[slot] == model::kMixed)
            continue;
        // A negative size is a percentage of the size already in the run: -150 laid over 24 gives
        // 36. The result is kept at 2 or more. Nested spans multiply, because the run already
        // holds the outer span's size.
        if (slot == CharSlot::Size && over[slot] < 0)
            run[slot] = std::max(2, MulDiv(-over[slot], run[slot], 100));
        else
            run[slot] = over[slot];
    }
}

void ReadNote(OdtReadContext& rc, const TXML* note, bool endnote);
void ReadSection(OdtReadContext& rc, const TXML* element);
void ReadFrame(OdtReadContext& rc, const TXML* frame);
bool HoldsOnlyPictures(model::TPar& par);
void ReadMeta(OdtReadContext& rc, const TXML* element);

}  // namespace

// Reads the children in document order. WalkElement comes back here for containers, so this is
// where the depth is limited for the whole recursion.
void OdtReadContext::WalkBody(const TXML* element) {
    OdtBodyDepthGuard guard(depth);
    if (guard.TooDeep())
        return;
    for (int i = 0; i < element->Count(); ++i)
        WalkElement(element->Child(i));
}

// Reads the body child by child from the reader instead of from a finished tree. Both deferred and
// pageFrames point into those children, so the callback reports a child as done when neither holds
// anything. At the end the text boxes still waiting for their page are read, whatever page they
// name.
bool OdtReadContext::WalkStreamedBody(TXmlPullReader& reader) {
    OdtBodyDepthGuard guard(depth);
    // Paragraphs of a frame's text box wait for the next paragraph's end: the frame stays until
    // nothing waits. What still waits when the body ends goes with it.
    struct Forget {
        std::vector<TXML*>& waiting;
        ~Forget() { waiting.clear(); }
    } forget{deferred};
    // A text box waiting for its page keeps its element until it is read.
    return files::ReadBodyWithProgress(
        open, reader,
        [this](TXML* child) {
            WalkElement(child);
            return deferred.empty() && pageFrames.empty();
        },
        [this] { ReadPageFrames(true); });
}

void OdtReadContext::ReadPageFrames(bool all) {
    // Text boxes add paragraphs of their own, so they cannot be read while a paragraph is open or
    // while the waiting paragraphs are being worked off. They stay in pageFrames for a later call.
    if (processingDeferred || inParagraph)
        return;
    std::vector<PageFrame> waiting;
    std::vector<PageFrame> now;
    for (const PageFrame& frame : pageFrames)
        (all || frame.page <= pagesStarted ? now : waiting).push_back(frame);
    // Put back before the reading starts, because a text box may hold frames that add to
    // pageFrames.
    pageFrames = std::move(waiting);
    for (const PageFrame& frame : now) {
        const int saved = pagesStarted;
        // While the box is read, its page counts as started. A frame inside it anchored to the
        // same page is then read in place instead of being set aside again. The old count returns
        // afterwards, so page breaks inside the box do not move it.
        pagesStarted = std::max(pagesStarted, frame.page);  // read in place now
        WalkBody(OdtChild(frame.frame, "draw:text-box"));
        pagesStarted = saved;
    }
}

void OdtReadContext::WalkElement(TXML* child) {
    const ElementRule rule = RuleOf(child->Name);
    switch (rule.action) {
    case Action::Skip: break;
    case Action::Walk: WalkBody(child); break;
    case Action::Text: AppendText(child->Text); break;
    case Action::Paragraph: ReadParagraph(child); break;
    case Action::List: ReadList(child); break;
    case Action::ListItem:
        // Levels run from 0 to 8. An item outside a known list, or nested deeper, is read as plain
        // paragraphs with no number of its own.
        if (list >= 0 && listLevel >= 0 && listLevel <= 8) {
            if (OdtHasAttr(child, "text:start-value"))
                RestartList(static_cast<int>(std::clamp(OdtLeadingNumber(OdtAttr(child, "text:start-value")), 0.0, 32767.0)));
            // Marks the next paragraph as the one that carries the number. ReadParagraph clears
            // the flag, so further paragraphs of the item get the list's indents but no number. It
            // is cleared again after the walk in case the item held no paragraph.
            listItem = true;
            WalkBody(child);
            listItem = false;
        } else {
            WalkBody(child);
        }
        break;
    case Action::ListHeader: {
        // Saved rather than simply cleared, since a header may stand inside another one.
        const bool saved = noNumber;
        noNumber = true;
        WalkBody(child);
        noNumber = saved;
        break;
    }
    case Action::Span: {
        // The span's style is laid over the current run, so nested spans add up. After the content
        // the old run is put back and the differences are emitted, which ends the span's look in
        // the stream. An unknown style leaves the format alone.
        const model::CharFormat saved = run;
        if (const model::TStyle* style = FindTextStyle(OdtAttr(child, "text:style-name")))
            LayOver(run, style->format);
        EmitCharFormatTags();
        WalkBody(child);
        run = saved;
        EmitCharFormatTags();
        break;
    }
    case Action::Link: {
        std::u16string href;
        if (!XmlGetAttrW(child, "xlink:href", href)) {
            WalkBody(child);
            break;
        }
        // "page.htm#top" is split into the address "page.htm" and the bookmark "top". "#top" gives
        // an empty address, and without a hash the whole text is the address.
        const std::size_t hash = href.find(u'#');
        const std::u16string address = href.substr(0, hash);
        const std::u16string bookmark = hash == std::u16string::npos ? std::u16string() : href.substr(hash + 1);
        model::TField* field = nullptr;
        if (fieldDepth < kMaxFieldNesting)
            field = files::CreateFieldFromCode(model::FieldCode::Hyperlink,
                                               model::BuildFieldHyperlink(address, bookmark, u""), open);
        if (field)
            hyperlinks.push_back({field, inToc ? tocLevel : 0, address, bookmark});
        // A link shows as one (a table of contents keeps the look of its entries).
        const model::CharFormat saved = run;
        if (field && !inToc) {
            // Laid over after the field has started, so the link's look belongs to its result. The
            // former format is emitted after FinishField has closed the field.
            LayOver(run, editing::Host().HyperlinkFormat());
            EmitCharFormatTags();
        }
        FinishField(*this, field, child);
        if (field && !inToc) {
            run = saved;
            EmitCharFormatTags();
        }
        break;
    }
    case Action::Space: {
        const int count = AttrInt(child, "text:c", 1);
        // These blanks are meant literally, so collapsing is off. A count below 1 or above 65535
        // adds nothing.
        if (count >= 1 && count <= 65535)
            AppendText(std::u16string(static_cast<std::size_t>(count), u' '), false);
        break;
    }
    case Action::Tab:
        AppendSpecial(CharCode::Tab);
        paragraphTabSeen = true;
        break;
    case Action::LineBreak:
        // In a justified paragraph that has no tab stops and no tab so far, a tab goes in before
        // the line break. paragraphTabSeen then holds back further ones, so the paragraph gets
        // this tab at most once.
        if (paragraphJustified && !paragraphHasTabs && !paragraphTabSeen) {
            AppendSpecial(CharCode::Tab);
            paragraphTabSeen = true;
        }
        AppendSpecial(CharCode::LineBreak);
        break;
    case Action::Bookmark:
    case Action::BookmarkStart: {
        const std::u16string name = OdtAttr(child, "text:name");
        // Bookmarks without a name, with one longer than 255 characters, or in headers and footers
        // are left out; the text around them is read as usual.
        if (story == model::Story::HeadersFooters || name.empty() || name.size() > 255)
            break;
        bool taken = false;
        // A name belongs to one bookmark in the document: the first one read keeps it.
        for (const auto& object : open.objects)
            taken = taken || (object->kind == model::FieldKind::Bookmark && object->instruction == name);
        if (taken)
            break;
        model::TField* bookmark = NewObject(model::FieldKind::Bookmark);
        bookmark->instruction = name;
        AppendTag(TagType::ObjectStart, bookmark->Handle());
        // A bookmark that marks a point has its end right behind its start. It does not enter the
        // lists of open objects, because no end element will follow.
        if (rule.action == Action::Bookmark) {
            AppendTag(TagType::ObjectEnd, bookmark->Handle());
        } else {
            openBookmarks.push_back(bookmark);
            open.openObjects.push_back(bookmark);
        }
        break;
    }
    case Action::BookmarkEnd: {
        const std::u16string name = OdtAttr(child, "text:name");
        // The latest opened bookmark of that name is taken. An end whose start was left out finds
        // nothing and is ignored.
        const auto it = std::find_if(openBookmarks.rbegin(), openBookmarks.rend(),
                                     [&](model::TField* b) { return b->instruction == name; });
        if (it == openBookmarks.rend())
            break;
        model::TField* bookmark = *it;
        openBookmarks.erase(std::next(it).base());
        model::TPar* target = &Par();
        // With nothing in the current paragraph yet, the bookmark really ended with the paragraph
        // before, so its end tag goes there, behind the paragraph end. Otherwise it would reach
        // into the next paragraph. The exceptions are a bookmark opened at the start of this
        // paragraph and the story's first paragraph, which has none before it.
        if (target->Length() == 0 && !files::IsObjectOpenAtParagraphStart(*bookmark, open) &&
            target->index > doc.GetStoryStart(story))
            target = doc.Paragraph(target->index - 1);
        model::AppendParagraphTag(target->Stream(), TagType::ObjectEnd, bookmark->Handle());
        auto& opened = open.openObjects;
        opened.erase(std::remove(opened.begin(), opened.end(), bookmark), opened.end());
        break;
    }
    case Action::Note: {
        std::u16string kind;
        // A note without a class is left out with its text. A class other than "footnote" makes an
        // endnote.
        if (XmlGetAttrW(child, "text:note-class", kind))
            ReadNote(*this, child, kind != u"footnote");
        break;
    }
    case Action::Frame: ReadFrame(*this, child); break;
    case Action::Table: {
        const TXML* style = OdtFindNamed(OdtChild(content, "office:automatic-styles"), "style:style",
                                         OdtAttr(child, "table:style-name"));
        if (!IsEmptyXmlNode(style)) {
            // The page style is only noted here. The next main paragraph that is read, normally
            // the first one in the table, turns it into a section.
            const std::u16string master = OdtAttr(style, "style:master-page-name");
            if (!master.empty())
                pendingMasterPage = master;
            else if (OdtAttr(OdtChild(style, "style:table-properties"), "fo:break-before") == u"page")
                pendingMasterPage = u"Standard";
        }
        ReadTable(child);
        // A table breaking the page after it starts the next paragraph on a new page.
        if (story == model::Story::Main &&
            OdtAttr(OdtChild(style, "style:table-properties"), "fo:break-after") == u"page")
            pageBreakPending = true;
        break;
    }
    case Action::Section: ReadSection(*this, child); break;
    case Action::Toc: {
        // The level is held to 1 to 9 because it is written as a single digit below: level 3 gives
        // \h \o "1-3". The level also travels with the links read inside, for
        // RetargetOutlineLinks.
        const int level = std::clamp(
            AttrInt(OdtChild(child, "text:table-of-content-source"), "text:outline-level", 9), 1, 9);
        model::TField* field = OdtBodyStartField(*this, model::FieldCode::Toc,
                                          u" \\h \\o \"1-" + std::u16string(1, static_cast<char16_t>(u'0' + level)) + u"\"");
        const bool savedToc = inToc;
        const int savedLevel = tocLevel;
        inToc = true;
        tocLevel = level;
        FinishField(*this, field, child);
        inToc = savedToc;
        tocLevel = savedLevel;
        break;
    }
    case Action::Chapter: {
        // The instruction names the style by its level for now, "Heading 2" for level 2.
        // RetargetChapterFields can exchange it once it is known which styles the document's
        // headings use.
        std::u16string level = OdtAttr(child, "text:outline-level");
        if (level.empty())
            level = u"1";
        model::TField* field = OdtBodyStartField(*this, rule.code, u" \"Heading " + level + u"\"");
        hasChapterFields = hasChapterFields || field;
        FinishField(*this, field, child);
        break;
    }
    case Action::NumberField: {
        std::u16string arguments;
        std::u16string format;
        if (XmlGetAttrW(child, "style:num-format", format)) {
            // The array is indexed with the value OdtNumberLetterToStyle returns, so its order
            // must follow that function's numbering.
            static constexpr const char16_t* kStyles[] = {u"Arabic", u"alphabetic", u"ALPHABETIC", u"roman", u"ROMAN"};
            arguments = std::u16string(u" \\* ") + kStyles[OdtNumberLetterToStyle(format)];
        }
        FinishField(*this, OdtBodyStartField(*this, rule.code, arguments), child);
        break;
    }
    case Action::DateField: {
        std::u16string arguments;
        std::u16string dataStyle;
        if (XmlGetAttrW(child, "style:data-style-name", dataStyle))
            arguments = u" \\@ " + QuoteArgument(ReadDateFormat(dataStyle));
        FinishField(*this, OdtBodyStartField(*this, rule.code, arguments), child);
        break;
    }
    case Action::SimpleField: FinishField(*this, OdtBodyStartField(*this, rule.code, u""), child); break;
    case Action::FileName:
        FinishField(*this, OdtBodyStartField(*this, rule.code, OdtAttr(child, "text:display") == u"full" ? u" \\p" : u""), child);
        break;
    case Action::Meta: ReadMeta(*this, child); break;
    case Action::DropDown: ReadDropDown(*this, child, false); break;
    case Action::FieldMark:
        if (OdtAttr(child, "field:type") == u"vnd.oasis.opendocument.field.FORMDROPDOWN")
            ReadDropDown(*this, child, true);
        else
            WalkBody(child);
        break;
    }
}

void OdtReadContext::ReadParagraph(TXML* element) {
    // A paragraph met inside another one, such as in a frame's text box, waits until the outer one
    // has ended, because the outer one's stream is still being built. It is read outside any list
    // then, so the mark for a list item is dropped.
    if (inParagraph) {
        deferred.push_back(element);
        listItem = false;
        return;
    }
    model::TPar& par = Par();
    const bool heading = element->Name == "text:h";
    // Outline levels count from 0 and 9 stands for body text. An attribute of 3 becomes 2, a
    // heading without the attribute 0 and an ordinary paragraph 9.
    const int level = OdtHasAttr(element, "text:outline-level")
                          ? std::min(9, std::max(0, AttrInt(element, "text:outline-level", 1) - 1))
                          : heading ? 0 : 9;
    std::u16string styleName = OdtAttr(element, "text:style-name");
    if (styleName.empty() && heading && level < 9)
        styleName = u"Heading " + Utf8ToWide(std::to_string(level + 1));
    model::TStyleList& named = *doc.styleList;
    const model::TStyle* style = nullptr;
    // The document's automatic styles are asked first, then the named ones by name and by display
    // name, and last the first named style stands in. The style stays null when there are no named
    // styles, and the defaults below then apply.
    if (const int found = FindStyle(autoParStyles, true, styleName); found >= 0)
        style = &autoParStyles[found];
    else if (const int index = FindStyle(named, false, styleName); index >= 0)
        style = &named[index];
    else if (const int byName = named.FindByDisplayName(styleName); byName >= 0)
        style = &named[byName];
    else if (named.Count() > 0)
        style = &named[0];
    // Replaces the paragraph's whole format, so whatever is set directly has to come after this.
    par.format = style ? style->Work().resolvedPar : defaultPar;
    SetParFormatAttr(par.format, ParAttr::OutlineLevel, level);
    // A page break asked for after the previous paragraph or table is carried out here, as a break
    // before this paragraph.
    if (story == model::Story::Main && pageBreakPending) {
        SetParFormatAttr(par.format, ParAttr::PageBreakBefore, 1);
        pageBreakPending = false;
    }
    base = style ? style->Work().resolvedChar : defaultChar;

    // Numbering. A list header's paragraphs, and a heading marked as one, have no number, not
    // even the one their style (a heading's outline) gives, and take none from the count.
    if (noNumber || OdtAttr(element, "text:is-list-header") == u"true")
        SetParFormatAttr(par.format, ParAttr::List, 0);
    if (list >= 0 && listLevel >= 0) {
        const OdtListInfo& info = lists[static_cast<std::size_t>(list)];
        const int n = std::min(8, listLevel);
        const model::TListLevel& record = info.list->Level(n);
        // The item's first paragraph alone carries the list and thus a number. The indents below
        // also apply to the paragraphs that follow it in the item.
        if (listItem && !noNumber) {
            SetParFormatAttr(par.format, ParAttr::List, static_cast<std::int32_t>(info.list->Handle()));
            SetParFormatAttr(par.format, ParAttr::ListLevel, n);
        }
        // On levels with this bit set the list's left indent adds to the paragraph's: 720 and 360
        // twips give 1080. The limit of 31680 twips is 22 inches.
        if (info.additiveLevels & (1u << n)) {
            if (!IsParFormatAttrMixed(record.parFormat, ParAttr::LeftIndent))
                SetParFormatAttr(par.format, ParAttr::LeftIndent,
                                 std::clamp(GetParFormatAttr(par.format, ParAttr::LeftIndent) +
                                                GetParFormatAttr(record.parFormat, ParAttr::LeftIndent), -31680, 31680));
        } else if (!style || IsParFormatAttrMixed(style->parFormat, ParAttr::LeftIndent)) {
            // On other levels the list's indents count where the style sets no left indent of its
            // own.
            for (int attr : {ParAttr::LeftIndent, ParAttr::FirstIndent})
                if (!IsParFormatAttrMixed(record.parFormat, attr))
                    model::CopyParFormatAttr(par.format, attr, record.parFormat);
        }
        listItem = false;
    }
    paragraphJustified = GetParFormatAttr(par.format, ParAttr::Alignment) == 3;
    paragraphHasTabs = GetParFormatAttr(par.format, ParAttr::Tabs) > 0;
    paragraphTabSeen = false;
    // Starting as if after a blank drops the blanks at the head of the paragraph.
    afterSpace = true;
    emitted = doc.defaultCharFormat;
    run = base;
    EmitCharFormatTags();

    if (pendingNoteNumber) {
        model::TField* mark = pendingNoteNumber;
        // Cleared before anything else, so that the note's later paragraphs do not repeat the
        // number.
        pendingNoteNumber = nullptr;
        model::TField* number = NewObject(model::FieldKind::NoteNumber);
        AppendTag(TagType::ObjectStart, number->Handle());
        AppendTag(CharSlot::VertAlign, 1);
        if (mark->flags & model::FieldFlag::AutoNumber)
            AppendSpecial(CharCode::NoteNumber);
        else
            AppendText(mark->numberText);
        AppendTag(CharSlot::VertAlign, static_cast<std::uint32_t>(run[CharSlot::VertAlign]));
        AppendTag(TagType::ObjectEnd, number->Handle());
        // The raised position was written with AppendTag, past EmitCharFormatTags, so emitted has
        // to be brought in line by hand.
        emitted[CharSlot::VertAlign] = run[CharSlot::VertAlign];
        AppendSpecial(CharCode::Tab);
    }

    // Master pages: a page style starts a new section.
    if (story == model::Story::Main && !doc.Switch(55)) {
        // Inside a table only the table's own master page (or the document's first) counts: a
        // section cannot start in a cell.
        if (pendingMasterPage.empty() && (tableDepth == 0 || mainParagraphsRead == 0)) {
            // The style's own page style comes first. Otherwise "Standard" is used for the
            // document's first paragraph, and for one that breaks the page while the last section
            // has a page style recorded: the break is then what leads back to the standard page.
            if (style && !style->Work().auxWideName.empty())
                pendingMasterPage = style->Work().auxWideName;
            else if (mainParagraphsRead == 0 ||
                     (GetParFormatAttr(par.format, ParAttr::PageBreakBefore) == 1 && !sectionMasterPages.empty() &&
                      !sectionMasterPages.back().empty()))
                pendingMasterPage = u"Standard";
        }
        if (!pendingMasterPage.empty()) {
            const int index = par.index;
            if (index > doc.GetStoryStart(model::Story::Main)) {
                model::TPar& previous = *doc.Paragraph(index - 1);
                // The paragraph before is closed with the section that is last now, so this has to
                // happen before the new section is appended. If it already ends in a section
                // break, as behind a text section, the last section is used as it is.
                if (LastCode(previous) != CharCode::SectionBreak && EndWithSectionBreak(previous, LastSection())) {
                    AppendSection(doc, nullptr, model::SectionBreakKind::NextPage);
                    sectionMasterPages.resize(static_cast<std::size_t>(doc.SectionCount()));
                }
            }
            // This list runs parallel to the document's sections. Sections added without a page
            // style have an empty entry.
            sectionMasterPages.resize(static_cast<std::size_t>(doc.SectionCount()));
            sectionMasterPages.back() = pendingMasterPage;
            // Put back after the page style has been read, so that reading it cannot change the
            // character format of the paragraph being built.
            const model::CharFormat savedRun = run, savedBase = base, savedEmitted = emitted;
            ReadMasterPage(pendingMasterPage, LastSection());
            run = savedRun;
            base = savedBase;
            emitted = savedEmitted;
            pendingMasterPage.clear();
        }
    }

    // Whether the paragraph starts a page: a page break before it, or a section before it that
    // ends with a page break.
    bool startsPage = false;
    if (story == model::Story::Main && par.index > doc.GetStoryStart(model::Story::Main)) {
        const model::TPar& previous = *doc.Paragraph(par.index - 1);
        startsPage = GetParFormatAttr(par.format, ParAttr::PageBreakBefore) == 1 ||
                     (LastCode(previous) == CharCode::SectionBreak && doc.SectionCount() >= 2 &&
                      doc.Section(doc.SectionCount() - 2)->format.breakKind != model::SectionBreakKind::Continuous);
    }
    inParagraph = true;
    // -1 means that no placed picture was met. ReadFrame raises it to 0, 1 or 2, and only 1 and 2,
    // centred and right, change the alignment.
    frameAlignment = -1;
    WalkBody(element);
    inParagraph = false;
    // Has to come before EndParagraph, whose end mark would count as text and make the test fail.
    if (frameAlignment > 0 && HoldsOnlyPictures(Par()))
        SetParFormatAttr(Par().format, ParAttr::Alignment, frameAlignment);
    EndParagraph();
    if (story == model::Story::Main) {
        ++mainParagraphsRead;
        pageBreakPending = pageBreakPending || BreaksPageAfter(style);
    }

    if (!processingDeferred && !deferred.empty()) {
        // Keeps the paragraphs read here from starting a loop of their own. What they set aside
        // goes into deferred again and is taken by the outer loop.
        processingDeferred = true;
        const int savedList = list, savedLevel = listLevel;
        while (!deferred.empty()) {
            std::vector<TXML*> items;
            // The batch is swapped out because reading it may add to deferred, which would upset a
            // loop over that vector.
            items.swap(deferred);
            for (TXML* item : items) {
                list = -1;
                listLevel = -1;
                if (item->Name == "text:list")
                    ReadList(item);
                else
                    ReadParagraph(item);
            }
        }
        list = savedList;
        listLevel = savedLevel;
        processingDeferred = false;
    }
    if (startsPage) {
        // Counted after the paragraph and the text boxes anchored in it are done, so frames for
        // the new page are read between paragraphs.
        ++pagesStarted;
        ReadPageFrames(false);
    }
}

// An item that gives its own number starts a copy of the list numbered from there; the items
// after it in the list go on from that copy.
void OdtReadContext::RestartList(int number) {
    // Each restart is a list of its own: past this many lists an item numbers on in its list.
    constexpr std::size_t kMaxRestartedLists = 1024;
    if (lists.size() >= kMaxRestartedLists)
        return;
    // A copy by value, since adding to lists below can move its elements. It keeps the list's id
    // and style name, so a later list that continues that id finds this newest copy first,
    // ReadList searching from the end.
    OdtListInfo copy = lists[static_cast<std::size_t>(list)];
    doc.lists.push_back(std::make_unique<model::TAutoList>());
    doc.lists.back()->AssignWithPictures(*copy.list, doc);
    copy.list = doc.lists.back().get();
    copy.list->Level(std::min(8, listLevel)).start = number;
    lists.push_back(copy);
    // A following list that continues the numbering then goes on from the restarted one.
    if (lastBodyList == list)
        lastBodyList = static_cast<int>(lists.size()) - 1;
    list = static_cast<int>(lists.size()) - 1;
}

void OdtReadContext::ReadList(TXML* element) {
    // As with paragraphs, a list inside an open paragraph waits for that paragraph's end.
    if (inParagraph) {
        deferred.push_back(element);
        listItem = false;
        return;
    }
    const int savedList = list;
    ++listLevel;
    // The outermost list element chooses the list. Nested ones share it and merely stand one level
    // deeper, so a list of their own is not looked up.
    if (listLevel == 0) {
        list = -1;
        const std::u16string xmlId = OdtAttr(element, "xml:id");
        const std::u16string styleName = OdtAttr(element, "text:style-name");
        if (OdtAttr(element, "text:continue-numbering") == u"true" && lastBodyList >= 0) {
            list = lastBodyList;
            if (!styleName.empty()) {
                // With a style name given, the nearest earlier main paragraph whose list has that
                // style decides. If none is found, the list read last is continued.
                for (int p = Par().index - 1; p >= doc.GetStoryStart(model::Story::Main); --p) {
                    const auto handle = static_cast<std::uint32_t>(GetParFormatAttr(doc.Paragraph(p)->format, ParAttr::List));
                    if (handle == 0)
                        continue;
                    const auto it = std::find_if(lists.begin(), lists.end(), [&](const OdtListInfo& info) {
                        return info.list->Handle() == handle && info.styleName == styleName;
                    });
                    if (it != lists.end()) {
                        list = static_cast<int>(it - lists.begin());
                        break;
                    }
                }
            }
        } else if (std::u16string continued; XmlGetAttrW(element, "text:continue-list", continued)) {
            // The newest list with that id is taken, and it then answers to the id of this
            // element. In a chain where b continues a and c continues b, c thus finds the list
            // that began as a.
            for (int i = static_cast<int>(lists.size()) - 1; i >= 0; --i)
                if (!lists[static_cast<std::size_t>(i)].xmlId.empty() && lists[static_cast<std::size_t>(i)].xmlId == continued) {
                    list = i;
                    if (!xmlId.empty())
                        lists[static_cast<std::size_t>(i)].xmlId = xmlId;
                    break;
                }
        }
        // A new list, also when the one to continue was not found. Its style is looked for in the
        // content's automatic styles, then in the common and the automatic ones of the styles
        // part, and last among the outline styles.
        if (list < 0) {
            OdtListInfo info;
            doc.lists.push_back(std::make_unique<model::TAutoList>());
            info.list = doc.lists.back().get();
            info.xmlId = xmlId;
            info.styleName = styleName;
            TXML* listStyle = OdtFindNamed(OdtChild(content, "office:automatic-styles"), "text:list-style", styleName);
            if (IsEmptyXmlNode(listStyle))
                listStyle = OdtFindNamed(OdtChild(styles, "office:styles"), "text:list-style", styleName);
            if (IsEmptyXmlNode(listStyle))
                listStyle = OdtFindNamed(OdtChild(styles, "office:automatic-styles"), "text:list-style", styleName);
            if (IsEmptyXmlNode(listStyle))
                listStyle = OdtFindNamed(OdtChild(styles, "office:styles"), "text:outline-style", styleName);
            ReadListLevels(listStyle, info);
            lists.push_back(info);
            list = static_cast<int>(lists.size()) - 1;
        }
        lastBodyList = list;
    }
    WalkBody(element);
    --listLevel;
    // Nested elements return to the list of the outer one, and the outermost to none. This also
    // ends the effect of a RestartList in between.
    list = savedList;
}

namespace {

void ReadNote(OdtReadContext& rc, const TXML* note, bool endnote) {
    // Notes in headers, footers or other notes are left out together with their text.
    if (rc.story == model::Story::HeadersFooters || rc.inNote || rc.doc.Switch(55))
        return;
    model::TDoc& doc = rc.doc;
    const TXML* citation = OdtChild(note, "text:note-citation");
    model::TField* reference = rc.NewObject(model::FieldKind::NoteReference);
    reference->endnote = endnote;
    std::u16string mark;
    // A label makes a mark of fixed text. It must not stay empty, since an empty mark stands for
    // automatic numbering further down; hence the question mark.
    if (OdtHasAttr(citation, "text:label")) {
        CollectText(citation, mark);
        if (mark.empty())
            mark = u"?";
        reference->numberText = mark;
    } else {
        reference->flags |= model::FieldFlag::AutoNumber;
    }
    rc.AppendTag(TagType::ObjectStart, reference->Handle());
    // The mark is raised unless the run already is. After it the position is set to 0 and noted in
    // emitted, and the call at the end of the function restores whatever the run asks for.
    const bool superscript = rc.run[CharSlot::VertAlign] != 1;
    if (superscript)
        rc.AppendTag(CharSlot::VertAlign, 1);
    if (mark.empty())
        rc.AppendSpecial(CharCode::NoteNumber);
    else
        rc.AppendText(mark);
    if (superscript) {
        rc.AppendTag(CharSlot::VertAlign, 0);
        rc.emitted[CharSlot::VertAlign] = 0;
    }
    rc.AppendTag(TagType::ObjectEnd, reference->Handle());

    // The body, in its own story.
    {
        const int story = endnote ? model::Story::Endnotes : model::Story::Footnotes;
        model::TPar* first = doc.AppendParagraph(story);
        const int firstIndex = first->index;
        // Bound to this block: at its end the paragraph that holds the reference is current again,
        // and only then may the last call below write into it.
        OdtStoryScope scope(rc, story, first);
        rc.inNote = true;
        model::TField* body = rc.NewObject(model::FieldKind::NoteBody);
        body->endnote = endnote;
        // Reference and body point at one another, so either can be found from the other.
        body->linked = reference;
        reference->linked = body;
        rc.AppendTag(TagType::ObjectStart, body->Handle());
        rc.pendingNoteNumber = reference;
        rc.WalkBody(OdtChild(note, "text:note-body"));
        // Cleared in case the note's body held no paragraph to take the number, or it would land
        // in the text after the note.
        rc.pendingNoteNumber = nullptr;
        rc.inNote = false;
        // The body's end tag belongs on the note's last real paragraph, not on the empty one
        // EndParagraph left behind it.
        rc.open.paragraph = doc.Paragraph(DropTrailingEmptyParagraph(doc, story, firstIndex));
        // A note without content gets a blank and a paragraph end. They are written directly
        // because EndParagraph would open yet another paragraph.
        if (rc.Par().Length() == 0) {
            rc.AppendText(u" ", false);
            rc.AppendSpecial(CharCode::ParagraphEnd);
        }
        rc.AppendTag(TagType::ObjectEnd, body->Handle());
    }
    rc.EmitCharFormatTags();
}

// True when the paragraph's text is pictures and blanks only, with at least one picture.
bool HoldsOnlyPictures(model::TPar& par) {
    // Looks at the plain text, where a picture is one byte. An end mark would count as other text,
    // so the paragraph must still be open.
    bool picture = false;
    for (int i = 0; i < par.Length(); ++i) {
        const auto c = static_cast<std::uint8_t>(par.PlainText().Data()[i]);
        if (c == CharCode::Picture)
            picture = true;
        else if (c != ' ')
            return false;
    }
    return picture;
}

// The horizontal place a frame's graphic style (or a style it inherits from) gives: 1 centred,
// 2 right, 0 left or not given.
int OdtFrameAlignment(const OdtReadContext& rc, const TXML* frame) {
    std::u16string name = OdtAttr(frame, "draw:style-name");
    // Follows the parent styles for at most eight steps, which also ends a chain that leads back
    // to itself.
    for (int depth = 0; depth < 8 && !name.empty(); ++depth) {
        TXML* style = OdtFindNamed(OdtChild(rc.content, "office:automatic-styles"), "style:style", name);
        if (IsEmptyXmlNode(style))
            style = OdtFindNamed(OdtChild(rc.styles, "office:styles"), "style:style", name);
        if (IsEmptyXmlNode(style))
            break;
        const TXML* props = OdtChild(style, "style:graphic-properties");
        if (OdtHasAttr(props, "style:horizontal-pos")) {
            const std::u16string pos = OdtAttr(props, "style:horizontal-pos");
            return pos == u"center" ? 1 : pos == u"right" ? 2 : 0;
        }
        name = OdtAttr(style, "style:parent-style-name");
    }
    return 0;
}

void ReadFrame(OdtReadContext& rc, const TXML* frame) {
    const TXML* image = OdtChild(frame, "draw:image");
    if (OdtHasAttr(frame, "svg:width") && OdtHasAttr(frame, "svg:height") && !IsEmptyXmlNode(image) && rc.parts.extract) {
        const std::string file = rc.parts.extract(OdtAttr(image, "xlink:href"));
        std::unique_ptr<model::TShape> shape = file.empty() ? nullptr : files::LoadPictureShape(rc.doc, file);
        if (shape) {
            const int width = OdtMeasureToTwips(OdtAttr(frame, "svg:width"));
            const int height = OdtMeasureToTwips(OdtAttr(frame, "svg:height"));
            auto& props = shape->Props();
            const auto scale = [](int size, int natural) {
                // The size asked for as a percentage of the natural one: 2880 twips over a natural
                // 1440 gives 200. The product is formed in 64 bits so that large sizes do not
                // overflow. A picture without a natural size stays at 100, and the result is held
                // to 1 to 1000.
                return natural > 0 ? std::clamp(static_cast<int>(static_cast<std::int64_t>(size) * 100 / natural), 1, 1000) : 100;
            };
            props.scaleX = scale(width, props.naturalWidth);
            props.scaleY = scale(height, props.naturalHeight);
            model::TShape* added = rc.doc.AddShape(std::move(shape));
            rc.AppendTag(TagType::Shape, added->Handle());
            rc.Par().PlainText().AppendByte(CharCode::Picture);
            // A picture anchored to its paragraph rather than set as a character is placed by
            // its style; it is read inline, so its paragraph takes that place when the pictures
            // are all it holds.
            if (OdtAttr(frame, "text:anchor-type") != u"as-char")
                rc.frameAlignment = std::max(rc.frameAlignment, OdtFrameAlignment(rc, frame));
        }
    }
    // Its text box's paragraphs follow the paragraph the frame stands in. A frame outside any
    // paragraph is anchored to a page, and the document has no positioned text boxes: its
    // paragraphs stand where it does, before the text that follows, and its position is lost.
    const TXML* box = OdtChild(frame, "draw:text-box");
    if (!IsEmptyXmlNode(box) && OdtAttr(frame, "text:anchor-type") == u"page" && rc.story == model::Story::Main &&
        rc.tableDepth == 0 && !rc.inNote) {
        const int page = AttrInt(frame, "text:anchor-page-number", 1);
        // A text box for a page not reached yet is set aside with a pointer to its element, and
        // ReadPageFrames reads it once enough pages have started. With one page started, a box for
        // page 3 waits.
        if (page > rc.pagesStarted) {
            rc.pageFrames.push_back({page, frame});
            return;
        }
    }
    if (!IsEmptyXmlNode(box)) {
        const bool saved = rc.inParagraph;
        // Marking a paragraph as open makes the paragraphs of the box wait in deferred, even where
        // the frame itself stands between paragraphs. Boxes anchored to a page are read at once
        // unless a paragraph is open.
        rc.inParagraph = saved || OdtAttr(frame, "text:anchor-type") != u"page";
        rc.WalkBody(box);
        rc.inParagraph = saved;
    }
}

// A section's background and its margins beside the page's hold for the text in it: sections
// have neither of their own, so its paragraphs outside tables take them, the background where
// they have none, the margins added to their indents.
void ApplySectionBackgroundAndMargins(OdtReadContext& rc, const TXML* properties, int first, int end) {
    if (IsEmptyXmlNode(properties))
        return;
    const std::uint32_t background = ParseOdtColor(OdtAttr(properties, "fo:background-color"));
    const int left = OdtMeasureToTwips(OdtAttr(properties, "fo:margin-left"));
    const int right = OdtMeasureToTwips(OdtAttr(properties, "fo:margin-right"));
    // The colour for "automatic" means that no background is given, so there is nothing to hand
    // on.
    if (background == model::kAutoColor && left == 0 && right == 0)
        return;
    for (int p = first; p < end; ++p) {
        model::ParFormat& format = rc.doc.Paragraph(p)->format;
        if (GetParFormatAttr(format, ParAttr::InTable) == 1)
            continue;
        // A paragraph with shading of its own keeps it.
        if (background != model::kAutoColor &&
            static_cast<std::uint32_t>(GetParFormatAttr(format, ParAttr::Shading)) == model::kAutoColor)
            SetParFormatAttr(format, ParAttr::Shading, static_cast<std::int32_t>(background));
        for (const auto& [attr, margin] : {std::pair{ParAttr::LeftIndent, left}, std::pair{ParAttr::RightIndent, right}})
            if (margin != 0)
                SetParFormatAttr(format, attr, std::clamp(GetParFormatAttr(format, attr) + margin, -31680, 31680));
    }
}

void ReadSection(OdtReadContext& rc, const TXML* element) {
    model::TDoc& doc = rc.doc;
    // A section inside another, in another story or within a paragraph makes no section in the
    // document; its content is read in place.
    if (rc.inSection || rc.story != model::Story::Main || rc.inParagraph || doc.Switch(55)) {
        rc.WalkBody(element);
        return;
    }
    const int first = rc.Par().index;
    rc.inSection = true;
    rc.WalkBody(element);
    rc.inSection = false;
    const int end = rc.Par().index;  // the paragraph after the section's last one
    // No paragraph was finished, so section breaks would have nothing to enclose.
    if (end == first)
        return;
    if (first > doc.GetStoryStart(model::Story::Main)) {
        model::TPar& before = *doc.Paragraph(first - 1);
        // The break before the section is made after its content has been read. That moves no
        // paragraph, as an existing paragraph end is turned into the break, so first and end still
        // hold.
        if (LastCode(before) != CharCode::SectionBreak && EndWithSectionBreak(before, rc.LastSection())) {
            AppendSection(doc, &rc.LastSection(), model::SectionBreakKind::Continuous);
            rc.sectionMasterPages.resize(static_cast<std::size_t>(doc.SectionCount()));
        }
    }
    const TXML* style = OdtFindNamed(OdtChild(rc.content, "office:automatic-styles"), "style:style",
                                     OdtAttr(element, "text:style-name"));
    model::TSection& section = rc.LastSection();
    // The text after the section goes on in the columns it had before (its page's).
    const model::SectionFormat columnsBefore = section.format;
    const TXML* properties = OdtChild(style, "style:section-properties");
    rc.ReadColumns(properties, section);
    ApplySectionBackgroundAndMargins(rc, properties, first, end);
    model::TPar& last = *doc.Paragraph(end - 1);
    if (LastCode(last) != CharCode::SectionBreak && EndWithSectionBreak(last, section)) {
        // The new section takes over the whole page format, and its columns are then set back to
        // those from before.
        model::TSection* next = AppendSection(doc, &section, model::SectionBreakKind::Continuous);
        next->format.columnCount = columnsBefore.columnCount;
        next->format.equalWidths = columnsBefore.equalWidths;
        next->format.spacing = columnsBefore.spacing;
        std::copy(std::begin(columnsBefore.columns), std::end(columnsBefore.columns), std::begin(next->format.columns));
        next->format.lineBetween = columnsBefore.lineBetween;
        if (rc.sectionMasterPages.size() < static_cast<std::size_t>(doc.SectionCount()))
            rc.sectionMasterPages.resize(static_cast<std::size_t>(doc.SectionCount()));
    }
}

// Stores the element's text in the matching document property. Keywords come one to an element and
// are joined, so "a" and "b" become "a, b". A date that cannot be parsed leaves its property as it
// was.
void ReadMeta(OdtReadContext& rc, const TXML* element) {
    std::u16string text;
    CollectText(element, text);
    model::DocumentProperties& properties = rc.doc.properties;
    const std::string& name = element->Name;
    const auto date = [&](double& target) {
        TDateTime value = 0;
        if (ParseIsoDateTime(OdtNarrow(text), value))
            target = value;
    };
    if (name == "dc:title") properties.title = text;
    else if (name == "dc:subject") properties.subject = text;
    else if (name == "dc:description") properties.comments = text;
    else if (name == "dc:creator") properties.lastSavedBy = text;
    else if (name == "meta:initial-creator") properties.author = text;
    else if (name == "meta:keyword")
        properties.keywords += (properties.keywords.empty() ? u"" : u", ") + text;
    else if (name == "dc:date") date(properties.modified);
    else if (name == "meta:creation-date") date(properties.created);
    else if (name == "meta:print-date") date(properties.printed);
}

}  // namespace

void OdtReadContext::RetargetOutlineLinks() {
    std::unordered_set<std::u16string> names;
    for (const auto& object : open.objects)
        if (object->kind == model::FieldKind::Bookmark)
            names.insert(object->instruction);
    std::vector<OdtHyperlink*> links;
    // The links taken are those that end in "|outline", with some name before its eight
    // characters, and for which no bookmark exists.
    for (OdtHyperlink& link : hyperlinks)
        if (!names.count(link.bookmark) && link.bookmark.size() > 8 && link.bookmark.ends_with(u"|outline"))
            links.push_back(&link);
    // Links and headings are paired by their order, not by their text: the first link goes to the
    // first paragraph that qualifies, the second to the next one.
    std::size_t next = 0;
    int number = 1;
    for (int p = doc.GetStoryStart(model::Story::Main); p <= doc.GetStoryEnd(model::Story::Main) && next < links.size(); ++p) {
        model::TPar& par = *doc.Paragraph(p);
        // The paragraph's level counts from 0 and the table's from 1, so a table of level 3 takes
        // the levels 0, 1 and 2. Body text, with 9, does not qualify.
        if (GetParFormatAttr(par.format, ParAttr::OutlineLevel) >= links[next]->tocLevel)
            continue;
        std::u16string name;
        // Counts up through h1, h2 and so on, passing over names the document already uses.
        do
            name = u"h" + Utf8ToWide(std::to_string(number++));
        while (names.count(name));
        names.insert(name);
        auto bookmark = std::make_unique<model::TField>();
        bookmark->kind = model::FieldKind::Bookmark;
        bookmark->instruction = name;
        // Both tags go in at offset 0, the end first, so the start finally stands before it and
        // the bookmark marks the head of the paragraph.
        model::InsertParagraphTag(par.Stream(), 0, TagType::ObjectEnd, bookmark->Handle());
        model::InsertParagraphTag(par.Stream(), 0, TagType::ObjectStart, bookmark->Handle());
        open.objects.push_back(std::move(bookmark));
        OdtHyperlink& link = *links[next++];
        link.field->instruction = model::BuildFieldHyperlink(link.address, name, u"");
    }
}

// Points chapter fields at the styles the headings really have. It counts how many main paragraphs
// use each style with an outline level and picks the busiest style for each of the nine levels.
// Fields naming a heading level without such a style keep their instruction. It reads the finished
// paragraphs, so it belongs after the body.
void OdtReadContext::RetargetChapterFields() {
    model::TStyleList& named = *doc.styleList;
    std::vector<int> uses(static_cast<std::size_t>(named.Count()), 0);
    for (int p = doc.GetStoryStart(model::Story::Main); p <= doc.GetStoryEnd(model::Story::Main); ++p) {
        const std::int32_t index = GetParFormatAttr(doc.Paragraph(p)->format, ParAttr::Style);
        if (index >= 0 && index < named.Count() && GetParFormatAttr(named[index].Work().resolvedPar, ParAttr::OutlineLevel) != 9)
            ++uses[static_cast<std::size_t>(index)];
    }
    int chosen[9];
    std::fill(std::begin(chosen), std::end(chosen), -1);
    for (int i = named.Count() - 1; i >= 0; --i) {
        const std::int32_t level = GetParFormatAttr(named[i].Work().resolvedPar, ParAttr::OutlineLevel);
        if (level < 0 || level > 8 || uses[static_cast<std::size_t>(i)] == 0)
            continue;
        // The list is run from its end and a style must have more uses to take over, so of two
        // styles used equally often the later one stays.
        if (chosen[level] < 0 || uses[static_cast<std::size_t>(i)] > uses[static_cast<std::size_t>(chosen[level])])
            chosen[level] = i;
    }
    for (const auto& object : open.objects) {
        if (object->kind != model::FieldKind::Field || object->fieldCode != model::FieldCode::StyleRef)
            continue;
        std::int32_t index = -1;
        bool numberSwitch = false;
        std::u16string styleName;
        model::ParseStyleRefArgs(named, object->instruction, index, numberSwitch, styleName);
        if (styleName.empty())
            continue;
        // The level is taken from the last character of the name: "Heading 2" gives 1. A name that
        // does not end in a digit from 1 to 9 falls outside the range and is passed over.
        const int level = styleName.back() - u'1';
        if (level < 0 || level > 8 || chosen[level] < 0)
            continue;
        object->instruction = u"STYLEREF " + QuoteArgument(named[chosen[level]].baseName);
    }
}

}  // namespace formats
