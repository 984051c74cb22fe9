/*
 * Turns the XML parts of a DOCX package into paragraphs, objects and sections of the open
 * document. ReadDocx prepares the container and the shared context, and ReadDocxPackage loads the
 * side parts before it walks the body. ReadBodyElement dispatches by element name to the
 * paragraph, run, table, field and bookmark readers, which come back to it for their children.
 * Text goes into rc.open.paragraph, where FlushRun first writes the formatting that differs
 * between rc.run and rc.written. Notes and headers are read in the middle of the main text, so
 * SavedStoryState sets the reading state aside and gives it back.
 */
#include "formats/docx/DocxReader.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "files/DocFormats.h"
#include "files/FormatDetection.h"
#include "files/ReaderFields.h"
#include "files/ReaderStyles.h"
#include "files/UnpackedZip.h"
#include "formats/docx/DocxReadContext.h"
#include "framework/CodePages.h"
#include "framework/base/Consts.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "shell/TextHelpers.h"

namespace formats {

namespace CharCode = model::CharCode;
using model::ParAttr::InTable;
namespace TagType = model::TagType;

namespace {

// One more level of the walk; deeper content is skipped.
struct DocxReaderDepthGuard {
    int& depth;
    // The level is counted even when it turns out too deep, so the destructor's decrement matches
    // on each way out, an early return or an exception included.
    explicit DocxReaderDepthGuard(int& d) : depth(d) { ++depth; }
    ~DocxReaderDepthGuard() { --depth; }
    // The depth already includes this level: the 256th nested element is still read and the 257th
    // is skipped with all it holds.
    bool TooDeep() const { return depth > kMaxDocxDepth; }
};

// An entry has no field object until its instruction is complete, so a table of contents counts
// from its separate mark on. SavedStoryState empties rc.fields, so a note referred to inside a
// table of contents is not taken as part of it.
bool InTocField(const DocxReadContext& rc) {
    for (const DocxFieldEntry& entry : rc.fields)
        if (entry.field && entry.field->fieldCode == model::FieldCode::Toc)
            return true;
    return false;
}

// Compares the root nodes, not the paths. While a note, header or footer is read rc.current is
// that part, which is how page breaks, section ends and note references inside it are told from
// those of the main text.
bool MainPartIsCurrent(const DocxReadContext& rc) { return rc.current.root == rc.mainPart.root; }

bool BreaksAllowed(const DocxReadContext& rc) {
    return !rc.doc.Switch(DocxFlag::NoPageBreaks) && !rc.doc.Switch(DocxFlag::NoSections);
}

// The paragraph before the current one within its story, null at the story's start.
model::TPar* PreviousParagraph(DocxReadContext& rc) {
    // Paragraph indexes run on across the stories, so the story's start has to be the limit.
    // Without it an end tag at the beginning of a note could land in the last paragraph of another
    // story.
    const int index = rc.open.paragraph->index;
    if (index <= rc.doc.GetStoryStart(rc.story))
        return nullptr;
    return rc.doc.Paragraph(index - 1);
}

void RemoveOpenObject(DocxReadContext& rc, model::TField* object) {
    auto& open = rc.open.openObjects;
    // The search runs from the innermost object outwards. A reverse iterator's base() lies one
    // past its element, so std::next(it).base() is the forward position of the same one: with
    // three objects and a match on the last, it is end() - 1. An object that is not in the list
    // leaves it as it is.
    const auto it = std::find(open.rbegin(), open.rend(), object);
    if (it != open.rend())
        open.erase(std::next(it).base());
}

// An end tag goes into the current paragraph when it holds text or when asked, otherwise to the
// end of the paragraph before it.
void PlaceEndTag(DocxReadContext& rc, model::TField& object, bool here) {
    model::TPar* target = rc.open.paragraph;
    // An empty current paragraph usually means that the object's text ended with the paragraph
    // before. With no earlier paragraph in the story the tag stays in the current one.
    if (!here && target->Length() == 0)
        if (model::TPar* previous = PreviousParagraph(rc))
            target = previous;
    model::AppendParagraphTag(target->Stream(), TagType::ObjectEnd, object.Handle());
    // Once off the list, the object can't be matched by a later bookmark end with the same id, so
    // it doesn't get a second end tag.
    RemoveOpenObject(rc, &object);
}

// True as long as no text has followed the field's start: still the same paragraph, at the same
// length. The callers then add a space or the form field's text, so that the field does not stay
// empty.
bool StartsAtCurrentEnd(const DocxReadContext& rc, const model::TField& field) {
    return field.range.start.paragraph == rc.open.paragraph->index &&
           field.range.start.offset == rc.open.paragraph->Length();
}

void AppendSpace(DocxReadContext& rc) { AppendDocxText(rc, u" "); }

// A note reference with a custom mark gets its start tag at once and its end tag here, after the
// text or symbol that forms the mark, at the latest when the paragraph ends. The pointer is
// cleared first, so the mark is closed once.
void ClosePendingCustomMark(DocxReadContext& rc) {
    if (model::TField* mark = rc.pendingCustomMark) {
        rc.pendingCustomMark = nullptr;
        model::AppendParagraphTag(rc.open.paragraph->Stream(), TagType::ObjectEnd, mark->Handle());
    }
}

void ReadChildren(DocxReadContext& rc, const TXML* element) {
    for (int i = 0; i < element->Count(); ++i)
        ReadBodyElement(rc, element->Child(i));
}

// --- paragraphs -------------------------------------------------------------------------------

// The index of the paragraph style a paragraph format names; -1 when the list has none such.
std::int32_t DocxReaderParagraphStyle(const DocxReadContext& rc, std::int32_t index) {
    // An unset or negative index means style 0. The result is -1 for an index past the list, and
    // for every index when the list is empty, so callers must test it before they ask for the
    // style.
    if (index == model::kMixed || index < 0)
        index = 0;
    return index < rc.doc.styleList->Count() ? index : -1;
}

// The paragraph's format from its own properties and, for what they leave unset, its style,
// the style's list level, the conditional table formats and the document defaults.
model::ParFormat ResolveParagraphFormat(DocxReadContext& rc, const TXML* pPr, const model::ParFormat& defaults) {
    // Everything starts as mixed, that is unset, and FillParFormat fills only what is still unset.
    // The order of the fills is therefore the order of precedence, and moving one changes which
    // source wins.
    model::ParFormat format = model::AllMixedParFormat();
    rc.ownPPr = true;
    ReadParagraphProps(rc, format, pPr, true);
    rc.ownPPr = false;
    const std::int32_t styleIndex = model::GetParFormatAttr(format, model::ParAttr::Style);
    if (const std::int32_t style = DocxReaderParagraphStyle(rc, styleIndex); style >= 0) {
        // The style as its based-on chain completes it.
        const model::ParFormat& styleFormat = rc.resolvedStyles.Get(style).par;
        // A paragraph that names a list of its own, or none (numId 0), has that list's indents
        // or its own, never those of the style's list.
        const bool ownList = !model::IsParFormatAttrMixed(format, model::ParAttr::List);
        // ownList has to be taken before this fill. Afterwards the format carries the style's
        // list, and a paragraph without a list of its own would look as if it named one.
        FillParFormat(format, styleFormat);
        const auto handle = static_cast<std::uint32_t>(model::GetParFormatAttr(styleFormat, model::ParAttr::List));
        // The style's list level is used when the style has a list and the paragraph names none or
        // the same one. A paragraph with another list, or with numId 0, gets a null list here and
        // so no indents from the style's.
        if (const model::TAutoList* list = model::IsParFormatAttrMixed(styleFormat, model::ParAttr::List) ||
                                                   (ownList && model::GetParFormatAttr(format, model::ParAttr::List) !=
                                                                   static_cast<std::int32_t>(handle))
                                               ? nullptr
                                               : model::ListFromHandle(handle)) {
            // After the fill this is the paragraph's own level or else the style's. Unset counts
            // as level 0, and the clamp keeps the index within the nine levels of a list: a level
            // of 12 reads level 8.
            std::int32_t level = model::GetParFormatAttr(format, model::ParAttr::ListLevel);
            if (level == model::kMixed)
                level = 0;
            FillParFormat(format, list->Level(std::clamp(level, 0, 8)).parFormat);
        }
    }
    if (rc.table.depth == 1) {
        const std::vector<const TXML*> conditional = CollectConditionalStyles(rc);
        for (auto it = conditional.rbegin(); it != conditional.rend(); ++it) {
            model::ParFormat part = model::AllMixedParFormat();
            ReadParagraphProps(rc, part, XmlFindChild(*it, "w:pPr"), false);
            FillParFormat(format, part);
        }
    }
    FillParFormat(format, defaults);
    // Clearing stops must survive until here, because the fills above unite tab stops and a
    // clearing stop is what cancels an inherited one. After the document defaults nothing more is
    // inherited that they would have to cancel.
    RemoveClearTabs(format);
    FillParFormat(format, model::DefaultParFormat());
    if (model::IsParFormatAttrMixed(format, model::ParAttr::Style))
        model::SetParFormatAttr(format, model::ParAttr::Style, 0);
    return format;
}

// The text so far becomes a drop cap held by an object around it; the paragraph goes on.
bool MakeDropCap(DocxReadContext& rc) {
    model::TPar& par = *rc.open.paragraph;
    // ReadParagraph resets rc.dropCap before it reads the properties, so the kind found here
    // belongs to this paragraph. A cap without text, or one in a table, note, header or footer,
    // stays an ordinary paragraph.
    if ((rc.dropCap.kind != 1 && rc.dropCap.kind != 2) || par.Length() == 0 || rc.table.depth > 0 ||
        rc.inHeaderFooter || rc.inNote || !BreaksAllowed(rc))
        return false;
    const std::int32_t spacing = model::GetParFormatAttr(par.format, model::ParAttr::LineSpacing);
    if (spacing < 0 && model::GetParFormatAttr(par.format, model::ParAttr::LineSpacingMultiple) == 0)
        rc.dropCap.lineSpacing = spacing;
    auto object = std::make_unique<model::TField>();
    object->kind = model::FieldKind::DropCap;
    object->dropCap = std::make_unique<model::DropCapSettings>();
    object->dropCap->position = rc.dropCap.kind;
    object->dropCap->lines = rc.dropCap.lines;
    object->dropCap->distance = rc.dropCap.distance;
    object->range.start.paragraph = par.index;
    object->range.end.paragraph = par.index;
    object->range.end.offset = par.Length();
    // The start tag goes in front of the whole stream and the end tag behind it, so the formatting
    // tags already written for the cap lie inside the object.
    model::InsertParagraphTag(par.Stream(), 0, TagType::ObjectStart, object->Handle());
    model::AppendParagraphTag(par.Stream(), TagType::ObjectEnd, object->Handle());
    par.flags |= model::ParFlag::DropCap;
    rc.open.objects.push_back(std::move(object));
    // Sets every character attribute back to the default after the cap, so that the text which
    // follows in the same paragraph does not take on its font or size. rc.written must be reset
    // with it, or FlushRun would compare against formatting that no longer holds.
    for (int slot = model::CharSlot::Count - 1; slot >= 0; --slot)
        model::AppendParagraphTag(par.Stream(), slot, static_cast<std::uint32_t>(model::DefaultCharFormat()[slot]));
    rc.written = model::DefaultCharFormat();
    // True tells ReadParagraph to write no paragraph end. The paragraph stays open, and the next
    // w:p adds its text behind the cap.
    return true;
}

// The written state must start over with the paragraph. If the last one ended in bold and
// rc.written still said so, FlushRun would write no bold tag for bold text at the start of the new
// one.
void StartNewParagraph(DocxReadContext& rc) {
    rc.open.paragraph = rc.doc.AppendParagraph(rc.story);
    rc.written = model::DefaultCharFormat();
}

void EndParagraph(DocxReadContext& rc, const TXML* pPr) {
    ClosePendingCustomMark(rc);
    // The paragraph's end mark has a format of its own, from the table's conditional formats and
    // the w:rPr inside w:pPr. It is flushed before the end code is written, so that the code
    // carries it and not the format of the last run.
    rc.run = model::AllMixedCharFormat();
    if (rc.table.depth == 1) {
        const std::vector<const TXML*> conditional = CollectConditionalStyles(rc);
        for (auto it = conditional.rbegin(); it != conditional.rend(); ++it)
            ReadRunProps(rc, rc.run, XmlFindChild(*it, "w:rPr"));
    }
    ReadRunProps(rc, rc.run, XmlFindChild(pPr, "w:rPr"));
    FlushRun(rc);
    const TXML* sectPr = XmlFindChild(pPr, "w:sectPr");
    if (!IsEmptyXmlNode(sectPr) && MainPartIsCurrent(rc) && rc.table.depth == 0 && !rc.inNote &&
        !rc.inHeaderFooter && BreaksAllowed(rc)) {
        // In DOCX a section's properties stand in its last paragraph. They are therefore read into
        // the section that is last now, and only then is the section for the following text added.
        // With one section so far, the first such paragraph fills section 0 and adds section 1.
        ReadSectionProps(rc, sectPr);
        model::TSection* section = rc.LastSection();
        model::AppendParagraphTag(rc.open.paragraph->Stream(), TagType::SectionBreak, section->Handle());
        rc.open.paragraph->PlainText().AppendByte(CharCode::SectionBreak);
        auto* next = new model::TSection(&rc.doc);
        next->Init();
        next->footnotes = rc.defaultFootnotes;
        next->endnotes = rc.defaultEndnotes;
        rc.doc.InsertSection(rc.doc.SectionCount(), next);
    } else {
        AppendCode(rc, CharCode::ParagraphEnd);
    }
    rc.open.paragraph->TrimText();
    // A finished paragraph is always followed by a new open one. ReadRow turns that empty
    // paragraph into the row end, ReadCell looks for the cell's last paragraph just before it, and
    // DropTrailingParagraph removes it at the end of a note or header.
    StartNewParagraph(rc);
}

void ReadParagraph(DocxReadContext& rc, const TXML* p) {
    // A paragraph directly inside another is skipped. Text boxes and notes hold paragraphs within
    // a paragraph too, so ReadTextBox and SavedStoryState clear the flag before they read their
    // content and put it back afterwards.
    if (rc.inParagraph)
        return;
    rc.inParagraph = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{rc.inParagraph};
    model::TPar& par = *rc.open.paragraph;
    const TXML* pPr = XmlFindChild(p, "w:pPr");
    rc.dropCap = DocxDropCap{};
    // The paragraph's conditional flags join those of the row and cell only while it is read. Both
    // ways out, after a drop cap and after the normal end, must restore the string, or the flags
    // would carry over to the next paragraph.
    const std::string savedCnf = rc.table.cnf;
    if (rc.table.depth == 1)
        AddConditionalString(rc, pPr);
    model::ParFormat format = ResolveParagraphFormat(rc, pPr, rc.defaultPar);
    // Text is already there when a drop cap came before. This w:p replaces the whole format of the
    // shared paragraph, so the page break setting given with the cap has to be carried over first.
    if (par.Length() > 0)
        model::CopyParFormatAttr(format, model::ParAttr::PageBreakBefore, par.format);
    par.format = format;

    const std::int32_t style = DocxReaderParagraphStyle(rc, model::GetParFormatAttr(format, model::ParAttr::Style));
    // The style's character format over the document defaults of "w:rPrDefault".
    rc.runDefaults = style >= 0 ? rc.resolvedStyles.Get(style).chars : rc.defaultChar;
    // Slots the style leaves unset take the document defaults here, so that FlushRun finds a
    // complete fallback in rc.runDefaults.
    model::FillMixedCharAttrs(rc.runDefaults, rc.defaultChar);
    // An untouched paragraph starts from the default format. One that holds tags, as after a drop
    // cap, keeps the state those tags have set.
    if (par.Length() == 0 && par.Stream().Size() == 0)
        rc.written = model::DefaultCharFormat();
    rc.run = rc.runDefaults;
    FlushRun(rc);

    ReadChildren(rc, p);

    if (MakeDropCap(rc)) {
        rc.table.cnf = savedCnf;
        return;
    }
    EndParagraph(rc, pPr);
    rc.table.cnf = savedCnf;
}

// --- runs -------------------------------------------------------------------------------------

void ApplyConditionalRunProps(DocxReadContext& rc) {
    if (rc.table.depth != 1)
        return;
    const std::vector<const TXML*> conditional = CollectConditionalStyles(rc);
    for (auto it = conditional.rbegin(); it != conditional.rend(); ++it)
        ReadRunProps(rc, rc.run, XmlFindChild(*it, "w:rPr"));
}

// Looks at the whole stack, not just the innermost field. A nested field may be past its own
// separate mark while an outer one is still gathering its instruction, and then nothing of it may
// become visible text.
bool AnyFieldCollecting(const DocxReadContext& rc) {
    for (const DocxFieldEntry& entry : rc.fields)
        if (entry.collecting)
            return true;
    return false;
}

void EndFieldEntry(DocxReadContext& rc, DocxFieldEntry& entry) {
    model::TField* field = entry.field;
    // No object was made for a field nested too deeply or one that stood inside another field's
    // instruction, so there is nothing to end.
    if (!field)
        return;
    files::KeepFormFieldState(*field, entry.form);
    if (StartsAtCurrentEnd(rc, *field)) {
        // A check box or drop-down list keeps its state in its form data, not in a result.
        const std::u16string shown = files::FormFieldShownText(field->fieldCode, entry.form);
        if (shown.empty())
            AppendSpace(rc);
        else
            AppendDocxText(rc, shown);
    }
    // When the result ended with a paragraph, the end mark arrives in a fresh empty paragraph and
    // the tag goes back to the one before. It stays here when the paragraph holds text, when the
    // document has just one paragraph, or for an index entry.
    PlaceEndTag(rc, *field,
                rc.open.paragraph->Length() > 0 || rc.doc.ParagraphCount() == 1 ||
                    field->fieldCode == model::FieldCode::IndexEntry);
}

model::TField* CreateField(DocxReadContext& rc, const std::u16string& instruction) {
    // Pending formatting is written first, so that its tags lie before the field's start and not
    // inside it. The result can be null, and callers test it.
    FlushRun(rc);
    return files::CreateFieldFromInstruction(instruction, files::kFindFieldCodeByName, false, rc.open);
}

// A check box is checked by w:checked, else by w:default; a drop-down list shows the entry
// w:result names (the first when it names none).
void ReadFormFieldState(const TXML* data, files::FormFieldState& state) {
    // A missing element gives the fallback and one without a value counts as 1, as do "true" and
    // "on". Other text is read as a number, and what is no number, such as "false" or "off", gives
    // 0.
    const auto value = [](const TXML* element, std::int32_t fallback) {
        std::int32_t v;
        if (IsEmptyXmlNode(element))
            return fallback;
        const std::u16string text = DocxAttrW(element, "w:val");
        if (text.empty())
            return std::int32_t{1};  // a bare on/off element means on
        if (text == u"true" || text == u"on")
            return std::int32_t{1};
        return ParseDocxInt(text, v) ? v : 0;
    };
    const TXML* box = XmlFindChild(data, "w:checkBox");
    // The inner call works out the default first and hands it on as the fallback. With w:default 1
    // and w:checked 0 the box is clear; with w:default 1 and no w:checked it is checked.
    if (!IsEmptyXmlNode(box))
        state.checked = value(XmlFindChild(box, "w:checked"), value(XmlFindChild(box, "w:default"), 0)) != 0;
    const TXML* list = XmlFindChild(data, "w:ddList");
    if (IsEmptyXmlNode(list))
        return;
    state.chosen = value(XmlFindChild(list, "w:result"), value(XmlFindChild(list, "w:default"), 0));
    // At most 256 entries are kept, whatever the file lists.
    for (int i = 0; i < list->Count() && state.entries.size() < 256; ++i)
        if (list->Child(i)->Name == "w:listEntry")
            state.entries.push_back(DocxAttrW(list->Child(i), "w:val"));
}

void ReadFieldChar(DocxReadContext& rc, const TXML* element) {
    const std::string kind = DocxWAttr(element, "fldCharType");
    if (kind == "begin") {
        // An entry is pushed even for a field that is too deep, so that its end mark takes off its
        // own entry and not that of an outer field. The size is tested after the push: the 17th
        // open field is the first one too deep.
        rc.fields.push_back({});
        rc.fields.back().collecting = true;
        rc.fields.back().tooDeep = rc.fields.size() > static_cast<std::size_t>(kMaxDocxFieldDepth);
        ReadFormFieldState(XmlFindChild(element, "w:ffData"), rc.fields.back().form);
        return;
    }
    if (rc.fields.empty())
        return;
    DocxFieldEntry& top = rc.fields.back();
    if (kind == "separate") {
        if (!top.collecting)
            return;
        top.collecting = false;
        // An object is made only when no field around this one is still collecting. For a PAGE
        // field inside an IF instruction, the separate mark of PAGE comes while IF collects, so
        // PAGE gets no object of its own.
        if (!top.tooDeep && !AnyFieldCollecting(rc))
            top.field = CreateField(rc, top.instruction);
        return;
    }
    if (kind != "end")
        return;
    // A field that ends while still collecting had no separate mark and so no result. Its object
    // is made here from the instruction, and EndFieldEntry then gives it text to show. The flag
    // must be cleared first, or AnyFieldCollecting would count this very field.
    const bool wasCollecting = top.collecting;
    top.collecting = false;
    if (!AnyFieldCollecting(rc)) {
        if (wasCollecting && !top.tooDeep && !top.field)
            top.field = CreateField(rc, top.instruction);
        EndFieldEntry(rc, top);
    }
    // The entry goes last, because top refers into the vector and would dangle after the pop.
    rc.fields.pop_back();
}

void ReadInstructionText(DocxReadContext& rc, const TXML* element) {
    // The size is tested before the text is added, so one long piece may still take the
    // instruction past 65536 characters; what follows is dropped. Instruction text outside a
    // collecting field is ignored.
    if (!rc.fields.empty() && AnyFieldCollecting(rc) && rc.fields.back().instruction.size() < 65536)
        rc.fields.back().instruction += element->Text;
}

void ReadSymbol(DocxReadContext& rc, const TXML* element) {
    const std::u16string font = DocxWAttrW(element, "font");
    std::u16string code = DocxWAttrW(element, "char");
    FlushRun(rc);
    std::uint32_t value = 0;
    // The code is one to four hexadecimal digits. "F0B7" builds up as 15, 240, 3851 and 61623. A
    // character that is no digit counts as 0 and clears ok, so the symbol is left out as a whole.
    bool ok = !code.empty() && code.size() <= 4;
    for (const char16_t c : code) {
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        if (digit < 0)
            ok = false;
        value = value * 16 + static_cast<std::uint32_t>(std::max(digit, 0));
    }
    if (!font.empty() && ok) {
        const std::int32_t saved = rc.written[model::CharSlot::Font];
        if (model::FontManager) {
            const std::int32_t index = model::FontManager->FindOrAddDocFont(font, 1, false);
            if (index >= 0 && index != saved) {
                model::AppendParagraphTag(rc.open.paragraph->Stream(), model::CharSlot::Font, static_cast<std::uint32_t>(index));
                // The font tag is written here without going through rc.run, so rc.written must be
                // told. The FlushRun after the symbol then sees the difference and switches back
                // to the run's own font.
                rc.written[model::CharSlot::Font] = index;
            }
        }
        model::AppendParagraphTag(rc.open.paragraph->Stream(), TagType::Wide, value);
        rc.open.paragraph->PlainText().AppendByte(CharCode::WideChar);
        FlushRun(rc);
    }
    // A custom note mark is often a symbol, so it is closed here just as after text, even when the
    // symbol itself could not be read.
    ClosePendingCustomMark(rc);
}

void ReadPageNumber(DocxReadContext& rc) {
    FlushRun(rc);
    model::TField* field = files::CreateFieldFromCode(model::FieldCode::Page, u"PAGE", rc.open);
    AppendDocxText(rc, u"1");
    PlaceEndTag(rc, *field, true);
}

void ReadTextBox(DocxReadContext& rc, const TXML* content);
void ReadNoteReference(DocxReadContext& rc, const TXML* element, bool endnote);

// Every text box content below a drawing or a VML picture, in document order (a group holds
// several); a text box's own content is not looked into, its nested boxes are read with it.
void CollectTextBoxes(const TXML* element, std::vector<const TXML*>& boxes, int depth) {
    constexpr int kDeepestShape = 16;
    if (depth > kDeepestShape)
        return;
    // Boxes are gathered to the end before the first is read, and the search does not enter a box.
    // One nested inside is met again when ReadTextBox walks the outer box's runs, so its text
    // comes in once.
    for (int i = 0; i < element->Count(); ++i) {
        const TXML* child = element->Child(i);
        if (child->Name == "w:txbxContent")
            boxes.push_back(child);
        else
            CollectTextBoxes(child, boxes, depth + 1);
    }
}

// Whether a drawing group (wpg:wgp), a drawing canvas or a drawn shape stands below element.
bool HoldsDrawingGroup(const TXML* element, int depth) {
    constexpr int kDeepestDrawing = 8;
    if (depth > kDeepestDrawing)
        return false;
    for (int i = 0; i < element->Count(); ++i) {
        const TXML* child = element->Child(i);
        // A drawn shape: one without a text box.
        if (child->Name == "wpg:wgp" || child->Name == "wpc:wpc" || (child->Name == "wps:wsp" && IsEmptyXmlNode(XmlFindChild(child, "wps:txbx"))) ||
            HoldsDrawingGroup(child, depth + 1))
            return true;
    }
    return false;
}

// The model has no floating text: a text box's paragraphs come into the text at its anchor, so
// that nothing the author wrote in it is lost.
void ReadTextBoxesIn(DocxReadContext& rc, const TXML* element) {
    std::vector<const TXML*> boxes;
    CollectTextBoxes(element, boxes, 0);
    for (const TXML* box : boxes)
        ReadTextBox(rc, box);
}

void ReadRunChild(DocxReadContext& rc, const TXML* element) {
    DocxReaderDepthGuard guard(rc.depth);
    if (guard.TooDeep())
        return;
    const int name = DocxName(element->Name);
    switch (name) {
    case DocxEl::rPr:
        // Starting from all mixed matters: FlushRun asks the character style only for slots the
        // run leaves mixed. Had the run started from rc.runDefaults, the paragraph style's values
        // would hide the character style that this w:rPr names.
        rc.run = model::AllMixedCharFormat();
        ApplyConditionalRunProps(rc);
        ReadRunProps(rc, rc.run, element);
        FlushRun(rc);
        return;
    case DocxEl::t:
        if (AnyFieldCollecting(rc)) {
            // A nested field's result inside an instruction belongs to that instruction.
            if (rc.fields.back().instruction.size() < 65536)
                rc.fields.back().instruction += element->Text;
            return;
        }
        AppendDocxText(rc, element->Text);
        ClosePendingCustomMark(rc);
        return;
    case DocxEl::tab: case DocxEl::ptab: FlushRun(rc); AppendCode(rc, CharCode::Tab); return;
    case DocxEl::noBreakHyphen: FlushRun(rc); AppendCode(rc, CharCode::NonBreakingHyphen); return;
    case DocxEl::softHyphen: FlushRun(rc); AppendCode(rc, CharCode::OptionalHyphen); return;
    case DocxEl::footnoteRef: case DocxEl::endnoteRef: FlushRun(rc); AppendCode(rc, CharCode::NoteNumber); return;
    case DocxEl::br: {
        const std::string type = DocxWAttr(element, "type");
        std::uint8_t code = type == "page" ? CharCode::PageBreak : type == "column" ? CharCode::ColumnBreak : CharCode::LineBreak;
        // Page and column breaks make sense only in the main text. In a table, a note, a header or
        // footer, or with breaks switched off, they become line breaks, so the text is still
        // divided at that point.
        if (code != CharCode::LineBreak && (!MainPartIsCurrent(rc) || rc.table.depth > 0 || !BreaksAllowed(rc) || rc.inNote))
            code = CharCode::LineBreak;
        FlushRun(rc);
        AppendCode(rc, code);
        return;
    }
    case DocxEl::sym: ReadSymbol(rc, element); return;
    case DocxEl::pgNum: ReadPageNumber(rc); return;
    case DocxEl::fldChar: ReadFieldChar(rc, element); return;
    case DocxEl::instrText: ReadInstructionText(rc, element); return;
    case DocxEl::footnoteReference: ReadNoteReference(rc, element, false); return;
    case DocxEl::endnoteReference: ReadNoteReference(rc, element, true); return;
    case DocxEl::drawing: FlushRun(rc); ReadDrawing(rc, element); ReadTextBoxesIn(rc, element); return;
    case DocxEl::object: case DocxEl::pict: FlushRun(rc); ReadVmlRun(rc, element); ReadTextBoxesIn(rc, element); return;
    default: break;
    }
    if (element->Name == "mc:AlternateContent") {
        // Its branches hold the same content twice: the fallback, written for readers of the
        // older vocabulary (VML pictures and text boxes, plain text for new symbols), is read,
        // or the first choice when there is none.
        // Drawing groups and drawn shapes are the exception: what they draw and where is read
        // from the choice's DrawingML.
        const TXML* branch = XmlFindChild(element, "mc:Fallback");
        const TXML* choice = XmlFindChild(element, "mc:Choice");
        if (IsEmptyXmlNode(branch) || HoldsDrawingGroup(choice, 0))
            branch = choice;
        for (int i = 0; i < branch->Count(); ++i)
            ReadRunChild(rc, branch->Child(i));
        return;
    }
    if (element->Name == "w:delText" || element->Name == "w:cr" || element->Name == "w:lastRenderedPageBreak")
        return;
    // An unknown wrapper is opened, not dropped, so that text inside markup this reader has no
    // case for is still read.
    for (int i = 0; i < element->Count(); ++i)
        ReadRunChild(rc, element->Child(i));
}

void ReadRun(DocxReadContext& rc, const TXML* r) {
    // Holds for a run without w:rPr, which shows the paragraph style's character format. When a
    // w:rPr comes, ReadRunChild replaces this state.
    rc.run = rc.runDefaults;
    ApplyConditionalRunProps(rc);
    FlushRun(rc);
    for (int i = 0; i < r->Count(); ++i)
        ReadRunChild(rc, r->Child(i));
}

// --- hyperlinks, simple fields, bookmarks -------------------------------------------------------

void ReadHyperlink(DocxReadContext& rc, const TXML* element) {
    const std::u16string id = DocxAttrW(element, "r:id");
    std::u16string address;
    // A link to a bookmark may have no r:id, and then the address stays empty and the anchor alone
    // counts. The id is looked up in rc.current, because the same id can name different targets in
    // a header and in the main part.
    if (!id.empty())
        address = DocxAttrW(DocxPackage::FindRelationship(rc.current, id), "Target");
    const std::u16string instruction =
        model::BuildFieldHyperlink(address, DocxWAttrW(element, "anchor"), DocxWAttrW(element, "tooltip"));
    FlushRun(rc);
    model::TField* field = files::CreateFieldFromCode(model::FieldCode::Hyperlink, instruction, rc.open);
    ReadChildren(rc, element);
    if (StartsAtCurrentEnd(rc, *field))
        AppendSpace(rc);
    PlaceEndTag(rc, *field, true);
}

void ReadSimpleField(DocxReadContext& rc, const TXML* element) {
    model::TField* field = CreateField(rc, DocxWAttrW(element, "instr"));
    // The content is read even when no field could be made, so the result stays in the text as
    // ordinary words.
    ReadChildren(rc, element);
    if (!field)
        return;
    if (StartsAtCurrentEnd(rc, *field))
        AppendSpace(rc);
    PlaceEndTag(rc, *field, true);
}

void ReadBookmarkStart(DocxReadContext& rc, const TXML* element) {
    if (rc.open.intoHeaderFooter)
        return;
    std::u16string name = DocxWAttrW(element, "name");
    // A name counts once per document. A second bookmark of the same name is left out.
    if (name.empty() || !rc.bookmarkNames.insert(name).second)
        return;
    FlushRun(rc);
    model::TField* bookmark = NewDocxObject(rc, model::FieldKind::Bookmark);
    bookmark->instruction = std::move(name);
    // The number is what ties the end to this start, as w:bookmarkEnd carries the id but no name.
    bookmark->number = DocxWInt(element, "id", -1);
    rc.open.openObjects.push_back(bookmark);
    model::AppendParagraphTag(rc.open.paragraph->Stream(), TagType::ObjectStart, bookmark->Handle());
}

// A header or footer ends only the bookmarks it began.
void ReadBookmarkEnd(DocxReadContext& rc, const TXML* element) {
    if (rc.open.intoHeaderFooter)
        return;
    std::int32_t id;
    if (!ParseDocxInt(DocxWAttrW(element, "id"), id))
        return;
    const auto& open = rc.open.openObjects;
    // Limits the search to the objects begun since the header or footer started. With five open
    // objects and storyObjectsFrom at 2, the loop looks at indexes 4, 3 and 2, and a bookmark of
    // the main text with the same id stays open.
    const std::size_t from = rc.inHeaderFooter ? std::min(rc.storyObjectsFrom, open.size()) : 0;
    for (auto it = open.rbegin(); it != open.rend() - static_cast<std::ptrdiff_t>(from); ++it) {
        model::TField* object = *it;
        if (object->kind != model::FieldKind::Bookmark || object->number != id)
            continue;
        // If the bookmark began in this paragraph its end stays here too, even with no text yet;
        // in the paragraph before, the end would come ahead of the start. PlaceEndTag erases from
        // the list being walked, so the return must follow at once.
        PlaceEndTag(rc, *object, object->range.start.paragraph == rc.open.paragraph->index);
        return;
    }
}

// --- stories read in place of another: notes, headers and footers, text boxes --------------------

// What reading another story into the document replaces for its duration.
struct SavedStoryState {
    explicit SavedStoryState(DocxReadContext& context)
        : rc(context), paragraph(context.open.paragraph), story(context.story), current(context.current),
          run(context.run), runDefaults(context.runDefaults), written(context.written),
          inParagraph(context.inParagraph), dropCap(context.dropCap), pendingCustomMark(context.pendingCustomMark) {
        // The swap leaves the context with no open fields. Otherwise a field still collecting
        // around a note reference would swallow the note's text as instruction.
        fields.swap(context.fields);
        table = std::move(context.table);
        context.table = DocxTableState{};
        context.inParagraph = false;
        context.pendingCustomMark = nullptr;
    }
    ~SavedStoryState() {
        rc.open.paragraph = paragraph;
        rc.story = story;
        rc.current = current;
        rc.run = run;
        rc.runDefaults = runDefaults;
        rc.written = written;
        rc.inParagraph = inParagraph;
        rc.dropCap = dropCap;
        rc.pendingCustomMark = pendingCustomMark;
        // Fields the inner story left open are dropped with this object, and the outer ones
        // continue where they stopped. The mode flags inNote and inHeaderFooter are not kept here;
        // ReadStoryInPlace looks after them.
        rc.fields.swap(fields);
        rc.table = std::move(table);
    }
    SavedStoryState(const SavedStoryState&) = delete;
    SavedStoryState& operator=(const SavedStoryState&) = delete;

    DocxReadContext& rc;
    model::TPar* paragraph;
    int story;
    DocxPart current;
    model::CharFormat run, runDefaults, written;
    bool inParagraph;
    DocxDropCap dropCap;
    model::TField* pendingCustomMark;
    std::vector<DocxFieldEntry> fields;
    DocxTableState table;
};

const TXML* FindNote(const DocxPart& part, std::string_view element, std::u16string_view id) {
    for (int i = 0; part.root && i < part.root->Count(); ++i) {
        const TXML* child = part.root->Child(i);
        if (child->Name == element && DocxWAttrW(child, "id") == id)
            return child;
    }
    // A missing note gives the empty node, not null, so the story reader finds no children and
    // ReadNoteReference fills the note with a space.
    return EmptyXmlNode();
}

// Drops the empty paragraph a story leaves after its last paragraph end; true when it did.
bool DropTrailingParagraph(DocxReadContext& rc, int first) {
    model::TPar* last = rc.open.paragraph;
    // The story's first paragraph stays even when empty, as the caller has put the object's start
    // tag in it and decides itself what becomes of it.
    if (last->index <= first || last->Length() != 0)
        return false;
    if (model::HoldsObjectTags(*last))  // a bookmark may begin or end after the story's last paragraph
        return false;
    const int index = last->index;
    rc.doc.DeleteParagraphs(index, 1);
    // The open paragraph has just been deleted, so the pointer must move to the one before. The
    // check against first makes sure that there is one.
    rc.open.paragraph = rc.doc.Paragraph(index - 1);
    return true;
}

// Reads the story's container into the paragraphs from firstIndex on (the current one first)
// with the given mode flag set, then drops the empty paragraph left after the last end; the
// story's last paragraph.
model::TPar& ReadStoryInPlace(DocxReadContext& rc, const TXML* container, bool& mode, int firstIndex) {
    struct Mode {
        bool& flag;
        // The flag goes back to false, not to its former value. That is enough because the callers
        // turn away when a note, header or footer is already being read, so these modes do not
        // nest.
        ~Mode() { flag = false; }
    } scope{mode};
    mode = true;
    ReadDocxStory(rc, container);
    DropTrailingParagraph(rc, firstIndex);
    return *rc.open.paragraph;
}

void ReadNoteReference(DocxReadContext& rc, const TXML* element, bool endnote) {
    if (!MainPartIsCurrent(rc) || rc.doc.Switch(DocxFlag::NoPageBreaks) || rc.inNote || rc.inHeaderFooter ||
        rc.open.intoHeaderFooter)
        return;
    // A note is a story of its own and may hold real tables, even when its reference stands in a
    // text box, where tables are flattened.
    model::FlagPush flag(rc.doc, DocxFlag::FlattenTables, false);
    FlushRun(rc);
    model::TPar* mainParagraph = rc.open.paragraph;
    model::TField* reference = NewDocxObject(rc, model::FieldKind::NoteReference);
    reference->endnote = endnote ? 1 : 0;
    const bool custom = DocxAttrSwitchOn(element, "w:customMarkFollows");
    model::AppendParagraphTag(mainParagraph->Stream(), TagType::ObjectStart, reference->Handle());
    // An automatic number is complete at once: start tag, number code, end tag. With a custom mark
    // the object stays open, since its text is still to come in the run.
    if (!custom) {
        reference->flags |= model::FieldFlag::AutoNumber;
        AppendCode(rc, CharCode::NoteNumber);
        model::AppendParagraphTag(mainParagraph->Stream(), TagType::ObjectEnd, reference->Handle());
    }
    const std::u16string id = DocxWAttrW(element, "id");
    {
        SavedStoryState saved(rc);
        const DocxPart& part = endnote ? rc.endnotesPart : rc.footnotesPart;
        rc.current = part;
        rc.story = endnote ? model::Story::Endnotes : model::Story::Footnotes;
        model::TPar* first = rc.doc.AppendParagraph(rc.story);
        const int firstIndex = first->index;
        rc.open.paragraph = first;
        rc.written = model::DefaultCharFormat();
        model::TField* body = NewDocxObject(rc, model::FieldKind::NoteBody);
        body->linked = reference;
        reference->linked = body;
        body->endnote = reference->endnote;
        model::AppendParagraphTag(first->Stream(), TagType::ObjectStart, body->Handle());
        model::TPar& last = ReadStoryInPlace(rc, FindNote(part, endnote ? "w:endnote" : "w:footnote", id), rc.inNote, firstIndex);
        // A note that is missing or has no text gets a space and a paragraph end, so that its body
        // holds something between the tags.
        if (last.index == firstIndex && last.Length() == 0) {
            AppendSpace(rc);
            AppendCode(rc, CharCode::ParagraphEnd);
        }
        model::SetParFormatAttr(last.format, InTable, 0);
        model::AppendParagraphTag(last.Stream(), TagType::ObjectEnd, body->Handle());
    }
    // This must come after the block above: the destructor of SavedStoryState puts back the former
    // pendingCustomMark and would wipe out a value set earlier.
    if (custom)
        rc.pendingCustomMark = reference;
}

void ReadTextBox(DocxReadContext& rc, const TXML* content) {
    model::FlagPush flag(rc.doc, DocxFlag::FlattenTables);
    model::TPar& par = *rc.open.paragraph;
    const model::ParFormat format = par.format;
    const std::int32_t inTable = model::GetParFormatAttr(format, InTable);
    const int firstIndex = par.index;
    // The box's text must not take on the look of the text before it in the same paragraph. All
    // slots are written at their defaults, and rc.written says the same.
    for (int slot = model::CharSlot::Count - 1; slot >= 0; --slot)
        model::AppendParagraphTag(par.Stream(), slot, static_cast<std::uint32_t>(model::DefaultCharFormat()[slot]));
    rc.written = model::DefaultCharFormat();
    const bool inParagraph = rc.inParagraph;
    const model::CharFormat run = rc.run, runDefaults = rc.runDefaults;
    const DocxDropCap dropCap = rc.dropCap;
    // Unlike a note, a box stays in the same story and paragraph sequence, so just the run state,
    // the drop cap and this flag are put aside. The flag must be off, or ReadParagraph would skip
    // the box's paragraphs.
    rc.inParagraph = false;
    ReadDocxStory(rc, content);
    rc.inParagraph = inParagraph;
    rc.dropCap = dropCap;
    // ReadParagraph has replaced the formats of the paragraphs it finished. They get back the
    // table setting of the paragraph around the box, so that a box in a table cell does not break
    // the table in two.
    for (int i = firstIndex; i < rc.open.paragraph->index; ++i)
        model::SetParFormatAttr(rc.doc.Paragraph(i)->format, InTable, inTable);
    // When the box ended at least one paragraph, the rest of the outer text goes on in a new one,
    // which needs the outer paragraph's format again.
    if (rc.open.paragraph->index > firstIndex)
        rc.open.paragraph->format = format;
    rc.run = run;
    rc.runDefaults = runDefaults;
    FlushRun(rc);
}

// --- tables -----------------------------------------------------------------------------------

void InitTemplateRow(DocxReadContext& rc) {
    model::TableRowRecord& row = rc.table.templateRow;
    row = model::TableRowRecord{};
    row.shading = model::kAutoColor;
    for (model::Border& border : rc.table.tableBorders) {
        border = model::Border{};
        border.width = 10;
        border.style = model::kBorderNone;
        border.color = model::kAutoColor;
    }
}

// The table state of an enclosing story or table, given back when the scope ends.
class TableScope {
public:
    explicit TableScope(DocxReadContext& rc) : rc_(rc), saved_(std::move(rc.table)) { rc.table = DocxTableState{}; }
    // The state comes back on an exception too. Text after the table is then read with the depth,
    // grid and conditional flags that held before it.
    ~TableScope() { rc_.table = std::move(saved_); }
    TableScope(const TableScope&) = delete;
    TableScope& operator=(const TableScope&) = delete;

private:
    DocxReadContext& rc_;
    DocxTableState saved_;
};

void ReadTable(DocxReadContext& rc, const TXML* tbl) {
    if (rc.doc.Switch(DocxFlag::FlattenTables) || rc.table.depth >= 1) {
        // Flattened or nested: rows and cells pass their paragraphs on (depth 2 and more).
        struct Depth {
            int& depth;
            const int saved;
            ~Depth() { depth = saved; }
        } scope{rc.table.depth, rc.table.depth};
        // The depth is at least 2 because 1 stands for a table whose structure is kept. A
        // flattened table in the plain text goes from 0 to 2, one inside a kept table from 1 to 2,
        // and one inside that to 3.
        rc.table.depth = std::max(scope.saved + 1, 2);
        ReadChildren(rc, tbl);
        return;
    }
    TableScope scope(rc);
    rc.table.depth = 1;
    const TXML* grid = XmlFindChild(tbl, "w:tblGrid");
    for (int i = 0; i < grid->Count(); ++i)
        if (grid->Child(i)->Name == "w:gridCol") {
            // A column without a width counts as 180. The clamp keeps broken or negative widths
            // from moving cell edges backwards.
            std::int32_t width = DocxWInt(grid->Child(i), "w", 180);
            rc.table.grid.push_back(std::clamp(width, 0, 31680));
        }
    InitTemplateRow(rc);
    // The default table style is read first, so that the table's own properties, read into the
    // same template row, have the last word.
    if (const TXML* style = DocxDefaultTableStyle(rc))
        ReadTableProps(rc, XmlFindChild(style, "w:tblPr"), rc.table.templateRow);
    ReadTableProps(rc, XmlFindChild(tbl, "w:tblPr"), rc.table.templateRow);
    const int first = rc.open.paragraph->index;
    ReadChildren(rc, tbl);
    // The mark is set after the content is read, because reading a paragraph or a row end replaces
    // its format. The open paragraph is left out: it already belongs to the text after the table.
    for (int i = first; i < rc.open.paragraph->index; ++i)
        model::SetParFormatAttr(rc.doc.Paragraph(i)->format, InTable, 1);
    if (rc.open.paragraph->index > first) {
        rc.doc.SetSwitch(DocxFlag::HasTables, true);
        rc.open.repairTables = true;
    }
}

void ReadRow(DocxReadContext& rc, const TXML* tr) {
    if (rc.rowsRead >= kMaxDocxRows) {
        ReadChildren(rc, tr);
        return;
    }
    DocxTableState& t = rc.table;
    // Each row starts as a fresh copy of the template, so that exceptions in w:tblPrEx and row
    // properties do not reach the next row.
    t.row = t.templateRow;
    t.row.cellCount = 0;
    ReadTableProps(rc, XmlFindChild(tr, "w:tblPrEx"), t.row);
    const std::string savedCnf = t.cnf;
    const TXML* trPr = XmlFindChild(tr, "w:trPr");
    AddConditionalString(rc, trPr);
    int gridBefore = 0;
    const std::vector<const TXML*> conditional = CollectConditionalStyles(rc);
    for (auto it = conditional.rbegin(); it != conditional.rend(); ++it)
        ReadRowProps(XmlFindChild(*it, "w:trPr"), t.row, gridBefore);
    ReadRowProps(trPr, t.row, gridBefore);
    // Keeps the loop below inside the grid. With left 0, columns of 1000, 2000 and 3000 and
    // gridBefore 1, the row starts at 1000 and its first cell takes column index 1, which puts its
    // right edge at 3000.
    gridBefore = std::clamp(gridBefore, 0, static_cast<int>(t.grid.size()));
    std::int32_t left = t.row.left;
    for (int i = 0; i < gridBefore; ++i)
        left += t.grid[static_cast<std::size_t>(i)];
    t.row.left = left;
    t.gridColumn = gridBefore;
    ReadChildren(rc, tr);
    if (t.row.cellCount > 0) {
        model::TPar& par = *rc.open.paragraph;
        // The empty paragraph after the last cell becomes the row end and its stream is cleared.
        // Tags of objects that began or ended there are taken out first and placed again once the
        // next paragraph exists; otherwise a bookmark between two rows would lose an end.
        const files::RowEndObjectTags objectTags = files::TakeRowEndObjectTags(par);
        model::TPar* lastCell = PreviousParagraph(rc);
        par.format = model::DefaultParFormat();
        par.Stream().Clear();
        par.PlainText().Clear();
        model::AppendParagraphTag(par.Stream(), TagType::RowEnd, model::CreateTableRow(t.row));
        par.PlainText().AppendByte(CharCode::RowEnd);
        ++rc.rowsRead;
        ++t.rowIndex;
        StartNewParagraph(rc);
        files::PlaceRowEndObjectTags(objectTags, *rc.open.paragraph, lastCell);
    }
    t.cnf = savedCnf;
}

// The cell's borders as the table gives them: outer edges on the outside, inside lines between.
void ApplyTableBorders(DocxReadContext& rc, model::TableCell& cell, bool firstCell) {
    const model::Border* b = rc.table.tableBorders;
    cell.borders[model::CellSide::Left] = firstCell ? b[0] : b[5];
    cell.borders[model::CellSide::Top] = rc.table.rowIndex == 0 ? b[1] : b[4];
    cell.borders[model::CellSide::Right] = b[2];
    cell.borders[model::CellSide::Bottom] = b[3];
}

void ReadCell(DocxReadContext& rc, const TXML* tc) {
    DocxTableState& t = rc.table;
    // Past the limit the content is still read as paragraphs, but no further cell is recorded,
    // which keeps the index within row.cells.
    if (t.row.cellCount >= model::kMaxTableCells) {
        ReadChildren(rc, tc);
        return;
    }
    model::TableCell cell;
    files::ResetCellDefinition(cell);
    ApplyTableBorders(rc, cell, t.row.cellCount == 0);
    if (t.row.cellCount > 0)
        t.row.cells[t.row.cellCount - 1].borders[model::CellSide::Right] = t.tableBorders[5];
    const std::string savedCnf = t.cnf;
    const TXML* tcPr = XmlFindChild(tc, "w:tcPr");
    AddConditionalString(rc, tcPr);
    int gridSpan = 1;
    const std::vector<const TXML*> conditional = CollectConditionalStyles(rc);
    for (auto it = conditional.rbegin(); it != conditional.rend(); ++it)
        ReadCellProps(XmlFindChild(*it, "w:tcPr"), cell, gridSpan);
    ReadCellProps(tcPr, cell, gridSpan);
    gridSpan = std::clamp(gridSpan, 1, 64);
    const std::int32_t left = t.row.cellCount ? t.row.cells[t.row.cellCount - 1].right : t.row.left;
    std::int32_t right = left;
    for (int i = 0; i < gridSpan; ++i) {
        const int column = t.gridColumn + i;
        // A span that runs past the grid counts 180 for each missing column. With columns of 1000
        // and 2000, a left edge of 1000, gridColumn 1 and a span of 2, the right edge is 1000 +
        // 2000 + 180 = 3180.
        right += column < static_cast<int>(t.grid.size()) ? t.grid[static_cast<std::size_t>(column)] : 180;
    }
    if (t.grid.empty())
        t.row.preferredWidth = 5000;
    t.gridColumn += gridSpan;
    cell.right = std::min(right, 31680 * 4);
    const int first = rc.open.paragraph->index;
    // The reference t stays good during this call: a nested table changes only the depth and
    // restores it, and a note or header moves the state out and back into the same object.
    ReadChildren(rc, tc);
    t.cnf = savedCnf;
    if (rc.open.paragraph->index <= first)
        return;
    // The end mark of the cell's last paragraph becomes the cell end.
    if (!files::EndParagraphAsCell(*rc.doc.Paragraph(rc.open.paragraph->index - 1)))
        return;
    // The cell is counted last, after its text has ended in a cell mark, so the number of cells in
    // the row matches the number of cell ends in the text.
    t.row.cells[t.row.cellCount++] = cell;
}

// Outside a table (or in a flattened or nested one) rows and cells only pass their content on.
bool ReadsTableStructure(const DocxReadContext& rc) {
    return rc.table.depth == 1 && !rc.doc.Switch(DocxFlag::FlattenTables);
}

}  // namespace

// --- shared with the property and picture readers ---------------------------------------------------

DocxReadContext::DocxReadContext(files::OpenContext& context, DocxPackage& pkg)
    : open(context), doc(context.document), package(pkg), numberingStyles(&context.document) {
    contentTypes = EmptyXmlNode();
    numberingRoot = EmptyXmlNode();
    for (DocxPart* part : {&mainPart, &footnotesPart, &endnotesPart, &stylesPart, &current})
        part->root = part->relationships = EmptyXmlNode();
    // Every paragraph of the model starts from the program's default format: what a run writes
    // as tags is what differs from it.
    written = model::DefaultCharFormat();
    run = runDefaults = defaultChar = doc.defaultCharFormat;
    defaultPar = model::AllMixedParFormat();
    defaultFootnotes = model::DefaultFootnoteSettings();
    defaultEndnotes = model::DefaultEndnoteSettings();
}

void ReadHeaderFooterReference(DocxReadContext& rc, const TXML* reference, bool footer) {
    if (!MainPartIsCurrent(rc) || !BreaksAllowed(rc) || rc.inNote || rc.inHeaderFooter || rc.open.intoHeaderFooter)
        return;
    const std::string type = DocxWAttr(reference, "type");
    // Any type other than "even" or "first", a missing one included, goes to the slot for ordinary
    // pages.
    const int slot = footer ? (type == "even" ? model::HeaderSlot::EvenFooter : type == "first" ? model::HeaderSlot::FirstFooter
                                                                                           : model::HeaderSlot::Footer)
                            : (type == "even" ? model::HeaderSlot::EvenHeader : type == "first" ? model::HeaderSlot::FirstHeader
                                                                                           : model::HeaderSlot::Header);
    const DocxPart part = rc.package.FindPartByRelationship(rc.current, DocxAttrW(reference, "r:id"), true);
    if (part.Missing())
        return;
    model::FlagPush flag(rc.doc, DocxFlag::FlattenTables, false);
    // The references are read while their section is the last one, so the section is taken now,
    // before the story is read.
    model::TSection* section = rc.LastSection();
    SavedStoryState saved(rc);
    rc.current = part;
    rc.story = model::Story::HeadersFooters;
    model::TPar* first = rc.doc.AppendParagraph(rc.story);
    const int firstIndex = first->index;
    rc.open.paragraph = first;
    rc.written = model::DefaultCharFormat();
    auto story = std::make_unique<model::TField>();
    story->kind = model::FieldKind::HeaderFooter;
    story->range.start.paragraph = firstIndex;
    model::AppendParagraphTag(first->Stream(), TagType::ObjectStart, story->Handle());
    const std::size_t objectsBefore = rc.open.objects.size();
    // Marks where the story's own open objects begin. ReadBookmarkEnd uses it as its limit, and
    // the loop below closes what is left above it.
    rc.storyObjectsFrom = rc.open.openObjects.size();
    model::TPar& last = ReadStoryInPlace(rc, part.root, rc.inHeaderFooter, firstIndex);
    // The bookmarks the story leaves open end with it.
    while (rc.open.openObjects.size() > rc.storyObjectsFrom) {
        model::AppendParagraphTag(last.Stream(), TagType::ObjectEnd, rc.open.openObjects.back()->Handle());
        rc.open.openObjects.pop_back();
    }
    // A header without text or objects leaves nothing behind: its paragraph is deleted and the
    // section's slot stays as it was. An object, such as a bookmark, is reason enough to keep it.
    if (last.index == firstIndex && last.Length() == 0 && rc.open.objects.size() == objectsBefore) {
        rc.doc.DeleteParagraphs(firstIndex, 1);
        return;
    }
    model::SetParFormatAttr(last.format, InTable, 0);
    model::AppendParagraphTag(last.Stream(), TagType::ObjectEnd, story->Handle());
    story->range.end.paragraph = last.index;
    story->range.end.offset = last.Length();
    // The handle must be taken before the next line moves the object away. Until then the story
    // belongs to the local pointer, which is how the early return above discards it.
    section->headerFooter[slot] = story->Handle();
    rc.open.objects.push_back(std::move(story));
}

model::TSection* DocxReadContext::LastSection() { return doc.Section(doc.SectionCount() - 1); }

model::TField* NewDocxObject(DocxReadContext& rc, std::uint8_t kind) { return files::AddReaderObject(kind, rc.open); }

// Brings the paragraph's formatting up to date before text or a code is added. For each slot the
// first set value counts: the run, its character style, rc.runDefaults, then the document's
// default. A tag is written only on a difference: if the style gives bold 1 and rc.written has 0,
// a tag follows; a second call right after writes nothing.
void FlushRun(DocxReadContext& rc) {
    const model::CharFormat& run = rc.run;
    const std::int32_t charStyle = run[model::CharSlot::CharStyle];
    const model::TStyle* style = charStyle != model::kMixed && charStyle >= 0 &&
                                         charStyle < rc.open.characterStyles.Count()
                                     ? &rc.open.characterStyles[charStyle]
                                     : nullptr;
    // In a table of contents the underline and colour of the Hyperlink style are passed over, so
    // entries look like their paragraph. Values the run sets itself still count.
    const bool hyperlinkInToc = style && style->baseName == u"Hyperlink" && InTocField(rc);
    TMemory& stream = rc.open.paragraph->Stream();
    for (int slot = model::CharSlot::Count - 1; slot >= 0; --slot) {
        std::int32_t value = run[slot];
        if (value == model::kMixed && style && slot != model::CharSlot::CharStyle &&
            !(hyperlinkInToc && (slot == model::CharSlot::Underline || slot == model::CharSlot::TextColor))) {
            value = rc.resolvedCharacterStyles.Get(charStyle).chars[slot];
            // A toggle from the style is cut down to on or off, so that special values such as
            // kToggleOpposite do not get into the text.
            if (value != model::kMixed && IsCharStyleToggle(slot))
                value = value != 0 ? 1 : 0;
        }
        if (value == model::kMixed)
            value = rc.runDefaults[slot];
        if (value == model::kMixed)
            value = rc.doc.defaultCharFormat[slot];
        // A toggle that is still marked as the opposite after all fallbacks is written as on.
        if (value == files::kToggleOpposite && IsCharStyleToggle(slot))
            value = 1;
        if (value != rc.written[slot]) {
            model::AppendParagraphTag(stream, slot, static_cast<std::uint32_t>(value));
            rc.written[slot] = value;
        }
    }
}

// The tagged stream and the plain text must grow together: each code is a tag in the one and a
// single byte in the other. Adding to just one of them would put the two out of step.
void AppendCode(DocxReadContext& rc, std::uint8_t code) {
    model::AppendParagraphTag(rc.open.paragraph->Stream(), TagType::Special, code);
    rc.open.paragraph->PlainText().AppendByte(code);
}

void AppendDocxText(DocxReadContext& rc, std::u16string_view text) {
    FlushRun(rc);
    model::TPar& par = *rc.open.paragraph;
    // The run's font as FlushRun has just left it. The loop may switch away for characters of
    // another code page and returns to this one; a font still switched at the end is set right by
    // the next FlushRun.
    const std::int32_t baseFont = rc.written[model::CharSlot::Font];
    const unsigned basePage = model::ParagraphCodePage(baseFont);
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain ASCII in whatever font the run has.
        std::size_t j = i;
        while (j < text.size() && text[j] >= 32 && text[j] < 0x80)
            ++j;
        if (j > i) {
            if (rc.written[model::CharSlot::Font] != baseFont) {
                model::AppendParagraphTag(par.Stream(), model::CharSlot::Font, static_cast<std::uint32_t>(baseFont));
                rc.written[model::CharSlot::Font] = baseFont;
            }
            std::string bytes(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(j));
            par.Stream().Append(bytes.data(), static_cast<int>(bytes.size()));
            par.PlainText().Append(bytes.data(), static_cast<int>(bytes.size()));
            i = j;
            continue;
        }
        const char16_t c = text[i++];
        const BYTE special = SpecialCharCode(c);
        if (special != SC_NONE) {
            AppendCode(rc, special);
            continue;
        }
        // Control characters that have no code of their own are dropped.
        if (c < 32)
            continue;
        const UINT page = CodePageOfChar(c, kNoCodePage);
        const int exact = page == kNoCodePage ? -1 : ExactByteOfChar(c, page);
        // A character that no code page holds as a single byte is stored as a tag with its full
        // value, and a placeholder byte stands for it in the plain text.
        if (exact < 0) {
            model::AppendParagraphTag(par.Stream(), TagType::Wide, c);
            par.PlainText().AppendByte(CharCode::WideChar);
            continue;
        }
        std::int32_t font = baseFont;
        // The byte is only right in a font of its own code page. If "Да!" falls on another page
        // than the run's font and a matching font is found, the text gets one font tag, two bytes,
        // the tag of the base font and then "!". Without such a font the letters are stored as
        // wide characters.
        if (page != basePage) {
            const std::int32_t switched =
                model::FontManager ? model::FontManager->GetDocFontForCharset(model::FontManager->GetFontKey(baseFont),
                                                                              static_cast<std::int32_t>(CharsetOfCodePage(page)))
                                   : -1;
            if (switched < 0) {
                model::AppendParagraphTag(par.Stream(), TagType::Wide, c);
                par.PlainText().AppendByte(CharCode::WideChar);
                continue;
            }
            font = switched;
        }
        if (rc.written[model::CharSlot::Font] != font) {
            model::AppendParagraphTag(par.Stream(), model::CharSlot::Font, static_cast<std::uint32_t>(font));
            rc.written[model::CharSlot::Font] = font;
        }
        const auto byte = static_cast<std::uint8_t>(exact);
        par.Stream().Append(&byte, 1);
        par.PlainText().Append(&byte, 1);
    }
}

namespace {

void ReadStoryElement(DocxReadContext& rc, const TXML* container, const TXML* child) {
    if (child->Name == "w:sectPr") {
        // A w:sectPr directly in the body describes the document's last section. It is read into
        // the section that is last by then, and no new one is added. In any other container it is
        // ignored.
        if (container->Name == "w:body" && MainPartIsCurrent(rc))
            ReadSectionProps(rc, child);
        return;
    }
    ReadBodyElement(rc, child);
}

}  // namespace

void ReadDocxStory(DocxReadContext& rc, const TXML* container) {
    for (int i = 0; i < container->Count(); ++i)
        ReadStoryElement(rc, container, container->Child(i));
}

void ReadBodyElement(DocxReadContext& rc, const TXML* element) {
    DocxReaderDepthGuard guard(rc.depth);
    if (guard.TooDeep())
        return;
    switch (DocxName(element->Name)) {
    case DocxEl::p: ReadParagraph(rc, element); return;
    case DocxEl::r: ReadRun(rc, element); return;
    case DocxEl::tbl: ReadTable(rc, element); return;
    case DocxEl::tr:
        if (ReadsTableStructure(rc))
            ReadRow(rc, element);
        else
            ReadChildren(rc, element);
        return;
    case DocxEl::tc:
        if (ReadsTableStructure(rc))
            ReadCell(rc, element);
        else
            ReadChildren(rc, element);
        return;
    case DocxEl::hyperlink: ReadHyperlink(rc, element); return;
    case DocxEl::fldSimple: ReadSimpleField(rc, element); return;
    case DocxEl::bookmarkStart: ReadBookmarkStart(rc, element); return;
    case DocxEl::bookmarkEnd: ReadBookmarkEnd(rc, element); return;
    // Property elements are fetched by their owners through XmlFindChild, so they are passed over
    // here and not walked as content.
    case DocxEl::pPr: case DocxEl::rPr: case DocxEl::sectPr: case DocxEl::trPr: return;
    default: break;
    }
    const std::string& name = element->Name;
    if (name == "w:tblPr" || name == "w:tblGrid" || name == "w:tcPr" || name == "w:tblPrEx" || name == "w:sdtPr" ||
        name == "w:sdtEndPr" || name == "w:rPrChange" || name == "w:pPrChange")
        return;
    // Other wrappers, such as content controls, are opened, so that the paragraphs and runs inside
    // them are kept.
    ReadChildren(rc, element);
}

static bool ReadDocxPackage(DocxReadContext& rc);

bool ReadDocx(files::OpenContext& open) {
    if (!open.zip && !files::OpenZipContainer(open))
        return false;
    // The fix-ups after loading take list references as handles, not as RTF override numbers.
    open.format = model::DocFormat::Docx;
    // The parts' attributes join the shared lists; they are taken off again at the end, and
    // whatever other trees had there stays.
    const std::size_t attributesBefore = XmlAttrNames().size();
    bool ok = false;
    {
        // The inner block ends the life of the package and the context before the attribute lists
        // are cut back below, as their trees still refer to those lists.
        DocxPackage package(*open.zip);
        DocxReadContext rc(open, package);
        try {
            ok = ReadDocxPackage(rc);
            files::CloseOpenFields(open);
        } catch (...) {
            // An exception from any reader ends here as a failed read and does not reach the
            // caller.
            ok = false;
        }
    }
    // The size test matters because resize would otherwise add blank entries to a list that has
    // become shorter. Names and values must keep the same length.
    if (XmlAttrNames().size() >= attributesBefore) {
        XmlAttrNames().resize(attributesBefore);
        XmlAttrValues().resize(attributesBefore);
    }
    return ok;
}

static bool ReadDocxPackage(DocxReadContext& rc) {
    DocxPackage& package = rc.package;
    rc.contentTypes = package.ParseEntry(u"[Content_Types].xml", false);
    if (rc.contentTypes->Count() == 0)
        return false;
    // The main part's body is read a child at a time, after the styles and lists it refers to.
    for (const std::u16string& path :
         {DocxPackage::FindPathByContentType(rc.contentTypes, "wordprocessingml.document.main+xml"),
          DocxPackage::FindPathByContentType(rc.contentTypes, "wordprocessingml.template.main+xml"),
          std::u16string(u"word/document.xml")}) {
        if (path.empty())
            continue;
        // The first path that loads wins: the part declared as a document, then one declared as a
        // template, then the usual name for packages whose content types name neither.
        rc.mainPart = package.LoadPart(path, true, {"w:document", "w:body"});
        if (!rc.mainPart.Missing())
            break;
    }
    if (rc.mainPart.Missing() || rc.mainPart.root->Count() == 0)
        return false;
    rc.footnotesPart = package.FindPartByContentType(rc.contentTypes, "wordprocessingml.footnotes+xml", true);
    rc.endnotesPart = package.FindPartByContentType(rc.contentTypes, "wordprocessingml.endnotes+xml", true);
    for (const bool endnotes : {false, true}) {
        const DocxPart& part = endnotes ? rc.endnotesPart : rc.footnotesPart;
        const char* element = endnotes ? "w:endnote" : "w:footnote";
        // The separator line is switched off when the file defines a separator note whose first
        // run has no w:separator. Footnotes use bit 0 and endnotes bit 1: from 3, a footnote
        // separator without the line leaves 2. With no separator note the bit stays.
        const TXML* separator = XmlFindChildWithAttr(part.root, element, "w:type", u"separator");
        if (!IsEmptyXmlNode(separator) &&
            IsEmptyXmlNode(XmlFindChild(XmlFindChild(XmlFindChild(separator, "w:p"), "w:r"), "w:separator")))
            rc.doc.noteSeparators &= static_cast<std::uint8_t>(endnotes ? ~2u : ~1u);
    }
    ReadDocxSettings(rc);
    ReadDocxTheme(rc);
    ReadDocxFontTable(rc);
    ReadDocxProperties(rc);
    ReadNumbering(rc);
    ReadDocxStyles(rc);
    if (rc.doc.styleList->Count() == 0 && model::StyleManager) {
        model::StyleManager->AddDefaultStyles(*rc.doc.styleList);
        // The default styles did not come from the file, so each resolves to the document
        // defaults. styleIds gets an empty id per style to stay in line with the style indexes.
        rc.resolvedStyles.SetAll(*rc.doc.styleList, DocxResolvedStyle{rc.defaultChar, model::DefaultParFormat()});
        rc.styleIds.resize(static_cast<std::size_t>(rc.doc.styleList->Count()));
    }
    model::TSection* section = rc.LastSection();
    // Only the first section is set here, after the settings are read; EndParagraph gives the
    // later ones the same defaults.
    section->footnotes = rc.defaultFootnotes;
    section->endnotes = rc.defaultEndnotes;
    rc.current = rc.mainPart;
    rc.story = model::Story::Main;
    rc.written = model::DefaultCharFormat();
    const TXML* body = XmlFindChild(rc.mainPart.root, "w:body");
    // Reads the children already in the tree. The streamed ones follow with the same body node as
    // container, so that ReadStoryElement still recognises the final w:sectPr.
    ReadDocxStory(rc, body);
    // The rest of the body a child at a time, each freed once read; a body nested too deeply
    // to read fails the whole read.
    if (rc.mainPart.stream && !files::ReadBodyWithProgress(rc.open, *rc.mainPart.stream, [&](TXML* child) {
            ReadStoryElement(rc, body, child);
            return true;
        }))
        return false;
    // A main part cut off in the middle would open as the text before the cut, and a save would
    // then write that over the whole document: such a file is refused. Side parts cut off (styles,
    // lists, notes) keep what they hold, as side parts that cannot be read at all are left out.
    if (rc.mainPart.stream && rc.mainPart.stream->EndedEarly()) {
        rc.open.Refuse(files::RefusalKind::Damaged, u"its document text (" + rc.mainPart.path + u") is cut off");
        return false;
    }
    // Closes a custom note mark that was still waiting for its text when the body ended, so that
    // its start tag gets an end.
    ClosePendingCustomMark(rc);
    // Clearing stops in styles and list levels have to last until the whole body is read, since
    // ResolveParagraphFormat fills paragraphs from them. Removed earlier, they would let inherited
    // tab stops come back.
    for (std::int32_t i = 0; i < rc.doc.styleList->Count(); ++i)
        RemoveClearTabs((*rc.doc.styleList)[i].parFormat);
    for (const auto& list : rc.doc.lists)
        for (model::TListLevel& level : list->levels)
            RemoveClearTabs(level.parFormat);
    return true;
}

void RegisterDocxReader() { files::RegisterDocumentReader(files::DocFormat::Docx, ReadDocx); }

}  // namespace formats
