/*
 * Turns a document in memory into a DOCX package: one XML tree is built per part, and the finished
 * trees and the picture bytes are then packed into a zip archive. Write drives the work in a fixed
 * order: a scan of the paragraph tags settles the character styles, then come numbering, styles
 * and body, and last the parts that sum up what was written, such as note settings, font table and
 * content types. The body runs through WriteRange, which hands stretches to WriteTable or
 * WriteParagraph; the latter walks a paragraph's stream of text and tags while the member state
 * holds the open paragraph, the open run and the character format in force. Notes, headers and
 * footers re-enter that path through WriteStory, which sets the outer paragraph's state aside.
 * Properties are written as differences from what the styles already give, so the style helpers
 * and the two property writers must agree on the base.
 */
#include "formats/docx/DocxWriter.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/DocFormats.h"
#include "files/DocSave.h"
#include "files/ReaderFields.h"
#include "files/WriterBuffer.h"
#include "files/XML.h"
#include "files/XmlWriter.h"
#include "files/Zip.h"
#include "formats/docx/DocxPackage.h"
#include "formats/docx/DocxWriteContext.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/ObjectHandles.h"
#include "framework/DateTime.h"
#include "framework/SysUtils.h"
#include "framework/UniversalTime.h"
#include "framework/base/Utils.h"
#include "framework/Utf8.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "model/Tables.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/Nls.h"

namespace formats {

namespace docx_write {

// A Windows colour holds red in its lowest byte, so the bytes are printed from the bottom up:
// 0x00336699 gives "996633". The highest byte is dropped, which is why the callers here test for
// the automatic colour first and write "auto" for it.
std::string Hex6(std::uint32_t color) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return text;
}

model::TShape* ShapeOf(std::uint32_t handle) {
    return model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
}

// The tree has no owner yet. The callers here put it into a PackagePart, as its root or its
// relationships, and the writer's destructor frees it from there.
TXML* NewRoot(std::string_view name) {
    TXML* root = NewXmlNode();
    root->Name = std::string(name);
    return root;
}

namespace {

// The namespaces the writer declares, by prefix.
std::string NamespaceUri(std::string_view prefix) {
    // An entry that begins with "/" is the tail of a schema address that DocxSchemaUri completes;
    // the others are whole. "mc" and "ve" are two prefixes for the same namespace.
    static const std::pair<std::string_view, std::string_view> uris[] = {
        {"mc", "/markup-compatibility/2006"},
        {"ve", "/markup-compatibility/2006"},
        {"o", "urn:schemas-microsoft-com:office:office"},
        {"r", "/officeDocument/2006/relationships"},
        {"m", "/officeDocument/2006/math"},
        {"v", "urn:schemas-microsoft-com:vml"},
        {"wp14", "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing"},
        {"wp", "/drawingml/2006/wordprocessingDrawing"},
        {"w10", "urn:schemas-microsoft-com:office:word"},
        {"w", "/wordprocessingml/2006/main"},
        {"wne", "http://schemas.microsoft.com/office/word/2006/wordml"},
        {"w15", "http://schemas.microsoft.com/office/word/2012/wordml"},
        {"sl", "/schemaLibrary/2006/main"},
    };
    for (const auto& [name, uri] : uris)
        if (name == prefix)
            return uri.starts_with("/") ? DocxSchemaUri(uri) : std::string(uri);
    // A prefix missing from the table gets an empty address, so a new prefix needs its entry here
    // before DeclareNamespaces is called with it.
    return {};
}

}  // namespace

void DeclareNamespaces(TXML* root, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes)
        XmlAddAttr(root, std::string("xmlns:") + prefix, NamespaceUri(prefix));
}

void DeclareWordNamespaces(TXML* root) {
    DeclareNamespaces(root, {"mc", "o", "r", "m", "v", "wp14", "wp", "w10", "w", "wne", "w15"});
    // Names the extension prefix that a reader may skip when it does not know it, as with the
    // collapsed-heading element WriteParagraph adds. It relies on both "mc" and "w15" being
    // declared on the same element just above.
    XmlAddAttr(root, "mc:Ignorable", "w15");
}

void AddMarker(TXML* parent, std::string_view name, std::string_view value) {
    TXML* marker = XmlAddChild(parent, name);
    marker->Text = Utf8ToWide(value);
    // The tag sets a marker apart from an ordinary element. WriteTable sets the same value by hand
    // on its relative-width mark, which has no text to give.
    marker->Tag = 1;
}

void AddOnOff(TXML* parent, std::string_view name, bool on) {
    TXML* e = XmlAddWChild(parent, name);
    // Off has to be spelt out: the bare element means on, and leaving it out would let the style's
    // setting through. Bold text switched off under a bold style therefore needs the "0".
    if (!on)
        XmlAddWVal(e, "0");
}



// The text is plain ASCII, so widening it character by character is exact; index 3 gives
// "CharacterStyle3". WriteStyles cuts the number off again after 14 characters, the length of the
// word in front, so the two have to change together.
std::u16string CharacterStyleId(std::int32_t index) {
    const std::string text = "CharacterStyle" + std::to_string(index);
    return std::u16string(text.begin(), text.end());
}

PackagePart& DocxWriter::AddPart(std::u16string path, std::string_view rootName, std::string contentType) {
    // Content types name a part from the package root, so "word/styles.xml" is listed as
    // "/word/styles.xml". The entry is made before path is moved into the part below. An empty
    // content type leaves the part to the defaults by extension.
    if (!contentType.empty())
        overrides_.emplace_back(u"/" + path, std::move(contentType));
    parts_.push_back({std::move(path), NewRoot(rootName)});
    return parts_.back();
}

// Returns the id by which owner refers to target and creates the owner's relationships tree on
// first use. One counter serves the whole writer, starting at rId0, so new ids do not repeat
// between parts; WriteNumbering relies on that when it copies entries of the document part under
// their own ids.
std::string DocxWriter::AddRelationship(PackagePart& owner, std::string_view type, std::string_view target) {
    if (!owner.relationships) {
        owner.relationships = NewRoot("Relationships");
        XmlAddAttr(owner.relationships, "xmlns", DocxSchemaUri("/package/2006/relationships"));
    }
    // Widened byte by byte, which holds for ASCII targets such as the part and file names made in
    // this writer.
    const std::u16string wideTarget(target.begin(), target.end());
    // A target the owner already refers to keeps its id and the counter stays put. The comparison
    // is on the target alone, not on the type, and starts from the newest entry.
    for (int i = owner.relationships->Count() - 1; i >= 0; --i) {
        const TXML* r = owner.relationships->Child(i);
        std::u16string existing, id;
        if (XmlGetAttrW(r, "Target", existing) && existing == wideTarget && XmlGetAttrW(r, "Id", id))
            return std::string(id.begin(), id.end());
    }
    const std::string id = "rId" + std::to_string(nextRelationship_++);
    TXML* r = XmlAddChild(owner.relationships, "Relationship");
    XmlAddAttr(r, "Id", id);
    XmlAddAttr(r, "Type", type);
    XmlAddAttr(r, "Target", target);
    return id;
}

// Runs after the other parts exist, because the overrides collect in AddPart and the picture flags
// are set as pictures are written. It fills the first tree in parts_, which Write puts there
// before anything else.
void DocxWriter::WriteContentTypes() {
    TXML* types = parts_[0].root;
    XmlAddAttr(types, "xmlns", DocxSchemaUri("/package/2006/content-types"));
    TXML* rels = XmlAddChild(types, "Default");
    XmlAddAttr(rels, "Extension", "rels");
    XmlAddAttr(rels, "ContentType", "application/vnd.openxmlformats-package.relationships+xml");
    TXML* xml = XmlAddChild(types, "Default");
    XmlAddAttr(xml, "Extension", "xml");
    XmlAddAttr(xml, "ContentType", "application/xml");
    // The file extension is also the tail of the content type, as in "png" and "image/png". A kind
    // that no picture used gets no default.
    const std::pair<bool, const char*> pictures[] = {{pngUsed_, "png"}, {jpegUsed_, "jpeg"}};
    for (const auto& [used, extension] : pictures) {
        if (!used)
            continue;
        TXML* d = XmlAddChild(types, "Default");
        XmlAddAttr(d, "Extension", extension);
        XmlAddAttr(d, "ContentType", std::string("image/") + extension);
    }
    // One entry per part added through AddPart with a content type. The relationship parts have
    // none here and fall under the "rels" default above.
    for (const auto& [name, type] : overrides_) {
        TXML* o = XmlAddChild(types, "Override");
        XmlAddAttrW(o, "PartName", name);
        XmlAddAttr(o, "ContentType", type);
    }
}

void DocxWriter::WriteSettings() {
    PackagePart& settings = AddPart(u"word/settings.xml", "w:settings", DocxContentType("settings"));
    TXML* root = settings.root;
    // Kept because the note settings can be added only after the body, when it is known which
    // notes parts exist.
    settings_ = root;
    DeclareNamespaces(root, {"o", "r", "m", "v", "w10", "w", "sl"});
    AddRelationship(parts_[documentPart_], DocxRelationshipType("/settings"), "settings.xml");
    // The children in the order of the settings schema. The zoom as the document keeps it for
    // saving: a preview's own zoom is not written.
    static const char* const kinds[] = {"none", "bestFit", "textFit", "fullPage"};
    TXML* zoom = XmlAddWChild(root, "zoom");
    // A layout mode above 3 has no name in the table and is written as "none".
    XmlAddWVal(zoom, kinds[doc_.pageLayoutMode <= 3 ? doc_.pageLayoutMode : 0]);
    XmlAddWAttrInt(zoom, "percent", doc_.Zoom());
    // The file keeps mirrored margins, and odd and even headers further down, once for the whole
    // document, while the model keeps them by section. The first section speaks for all of them,
    // and a document without sections writes neither.
    if (doc_.SectionCount() > 0 && doc_.Section(0)->pageSetup.mirrorMargins)
        XmlAddWChild(root, "mirrorMargins");
    XmlAddWAttrInt(XmlAddWChild(root, "defaultTabStop"), "val", doc_.defaultTabWidth);
    if (doc_.autoHyphenation)
        XmlAddWChild(root, "autoHyphenation");
    if (doc_.hyphenationLimit > 0)
        XmlAddWAttrInt(XmlAddWChild(root, "consecutiveHyphenLimit"), "val", doc_.hyphenationLimit);
    XmlAddWAttrInt(XmlAddWChild(root, "hyphenationZone"), "val", doc_.hyphenationZone);
    // The element has the opposite sense of the field: it is written when capitals are not to be
    // hyphenated, and its absence allows it.
    if (!doc_.hyphenateCapitals)
        XmlAddWChild(root, "doNotHyphenateCaps");
    if (doc_.SectionCount() > 0 && doc_.Section(0)->pageSetup.oddAndEven)
        XmlAddWChild(root, "evenAndOddHeaders");
}

// Depends on notesParts_, so it runs after the body and after Write has forced the notes parts
// into being for switched-off separators. Footnotes go before endnotes, as the settings schema
// orders them.
void DocxWriter::WriteNoteSettings() {
    for (const int kind : {1, 2}) {
        if (!notesParts_[kind] || !settings_)
            continue;
        const bool endnotes = kind == 2;
        TXML* properties = XmlAddWChild(settings_, endnotes ? "endnotePr" : "footnotePr");
        // Ids 0 and 1 are the separator and the continuation separator that EnsureNotesPart writes
        // first in either part; real notes start at 2.
        for (int id = 0; id < 2; ++id)
            XmlAddWAttrInt(XmlAddWChild(properties, endnotes ? "endnote" : "footnote"), "id", id);
    }
}

// Fills the core properties and the application properties. Texts that are empty, dates that are
// zero and counts that are not positive are left out rather than written blank, so a reader sees
// them as unset.
void DocxWriter::WriteDocumentProperties() {
    PackagePart& core = AddPart(u"docProps/core.xml", "cp:coreProperties",
                                "application/vnd.openxmlformats-package.core-properties+xml");
    XmlAddAttr(core.root, "xmlns:cp", DocxSchemaUri("/package/2006/metadata/core-properties"));
    XmlAddAttr(core.root, "xmlns:dc", "http://purl.org/dc/elements/1.1/");
    XmlAddAttr(core.root, "xmlns:dcterms", "http://purl.org/dc/terms/");
    XmlAddAttr(core.root, "xmlns:dcmitype", "http://purl.org/dc/dcmitype/");
    XmlAddAttr(core.root, "xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    const model::DocumentProperties& p = doc_.properties;
    auto text = [&](std::string_view name, const std::u16string& value) {
        if (!value.empty())
            XmlAddChild(core.root, name)->Text = value;
    };
    // The document keeps local times; the package holds UTC.
    auto date = [&](std::string_view name, double value, bool typed) {
        // Zero stands for a date that was never set; converting it would put a made-up date into
        // the file.
        if (value == 0)
            return;
        TXML* e = XmlAddChild(core.root, name);
        e->Text = Utf8ToWide(FormatIsoDateTime(LocalToUniversal(value)));
        // The created and modified dates belong to the Dublin Core terms and must carry this type;
        // the last-printed date is a plain element of the package's own vocabulary and goes
        // without.
        if (typed)
            XmlAddAttr(e, "xsi:type", "dcterms:W3CDTF");
    };
    // Both names depend on the author being known. The last editor falls back to the author when
    // no one is recorded as having saved the document.
    if (!p.author.empty()) {
        text("dc:creator", p.author);
        text("cp:lastModifiedBy", p.lastSavedBy.empty() ? p.author : p.lastSavedBy);
    }
    // The file is modified now; the creation date stays the document's. The modification date is
    // written also when it equals the creation date, which a reader would otherwise lose.
    const files::SaveOptions& options = frame_.options;
    // True for a save of the whole document to a file that is not marked as a copy. It decides
    // below whether the writing target goes along.
    const bool ownFile = !(options.flags & files::SaveFlag::Copy) && !options.toMemory && options.wholeDocument;
    date("dcterms:created", p.created, true);
    date("dcterms:modified", frame_.SavingTime(), true);
    date("cp:lastPrinted", p.printed, false);
    text("dc:title", p.title);
    text("dc:subject", p.subject);
    text("cp:category", p.category);
    text("cp:keywords", p.keywords);
    // A side copy (backup, safe copy, clipboard file) is no revision of the document.
    if (!options.backup && !options.safeCopy && !options.clipboard)
        XmlAddChild(core.root, "cp:revision")->Text = Utf8ToWide(std::to_string(std::max(p.revision, 1)));
    text("cp:version", p.version);
    text("dc:description", p.comments);
    PackagePart& app = AddPart(u"docProps/app.xml", "Properties",
                               "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    XmlAddAttr(app.root, "xmlns", DocxSchemaUri("/officeDocument/2006/extended-properties"));
    XmlAddAttr(app.root, "xmlns:vt", DocxSchemaUri("/officeDocument/2006/docPropsVTypes"));
    auto count = [&](std::string_view name, std::int32_t value) {
        if (value > 0)
            XmlAddChild(app.root, name)->Text = Utf8ToWide(std::to_string(value));
    };
    count("Characters", p.characters);
    count("CharactersWithSpaces", p.charactersWithSpaces);
    count("Words", p.words);
    count("Pages", p.pages);
    if (!p.manager.empty())
        XmlAddChild(app.root, "Manager")->Text = p.manager;
    if (!p.company.empty())
        XmlAddChild(app.root, "Company")->Text = p.company;
    // The main text's paragraphs as the file holds them: the empty last one is not written.
    const int mainEnd = doc_.GetStoryEnd(model::Story::Main);
    // The end of the main story is the index of its last paragraph, so the count is one more,
    // unless that paragraph is empty. With the last index at 4, an empty last paragraph gives 4
    // and a filled one 5; a document holding a single empty paragraph still counts 1, as WriteBody
    // writes it.
    const int paragraphs = mainEnd > 0 && doc_.Paragraph(mainEnd)->Length() == 0 ? mainEnd : mainEnd + 1;
    XmlAddChild(app.root, "Paragraphs")->Text = Utf8ToWide(std::to_string(paragraphs));
    XmlAddChild(app.root, "Application")->Text = u"Quillora Word Processor";
    AddMarker(app.root, "qlr:appVersion", "4.2.2.2");
    // The writing target, for the document's own file and the copies kept for it.
    const model::TWritingTarget& target = doc_.writingTarget;
    // A target is worth keeping while it is set, still open and has a baseline to count from.
    // Other kinds of output, such as a memory save, go without it.
    if (target.Set() && !target.Reached() && target.baseline >= 0 &&
        (ownFile || options.safeCopy || options.backup || options.vodediDaru)) {
        AddMarker(app.root, "qlr:wrtTargType", std::to_string(target.kind));
        AddMarker(app.root, "qlr:wrtTarg", std::to_string(target.amount));
        AddMarker(app.root, "qlr:wrtTargRelTo", std::to_string(target.baseline));
    }
    // Both parts of the caret go out together: a reader takes a position only with its paragraph.
    const model::DocPosition& caret = files::SavedCaret(doc_);
    // A caret at the very start is not written, since that is where a document without these
    // markers has it.
    if (options.KeepsCaret() && (caret.paragraph > 0 || caret.offset > 0)) {
        AddMarker(app.root, "qlr:caretPosPar", std::to_string(caret.paragraph));
        AddMarker(app.root, "qlr:caretPosChar", std::to_string(caret.offset));
    }
    // A copy for the clipboard says what kind of table selection it holds.
    if (options.clipboard || options.tableTransfer)
        AddMarker(app.root, "qlr:tblSelType", std::to_string(options.tableSelectionKind));
}

// The base name wins over the displayed one. AssignStyleIds and WriteStyles both go through here,
// so a style's id and its written name come from the same text.
std::u16string StyleNameOf(const model::TStyle& style) {
    return style.baseName.empty() ? style.displayName : style.baseName;
}

// The result runs parallel to the style list: entry i is the id of style i. Numbering, styles and
// paragraphs all index it, so it must be filled before any of them and the style list must not
// change until the save is over.
void DocxWriter::AssignStyleIds() {
    const model::TStyleList& styles = *doc_.styleList;
    std::vector<std::u16string> names;
    for (std::int32_t i = 0; i < styles.Count(); ++i)
        names.push_back(StyleNameOf(styles[i]));
    styleIds_ = DocxStyleIds(names);
}

// An index outside the list gives null. StyleParBase and StyleCharBase accept that and answer with
// the defaults alone.
const model::TStyle* DocxWriter::StyleOf(const ParFormat& format) const {
    const std::int32_t index = model::GetParFormatAttr(format, PA::Style);
    if (index < 0 || index >= doc_.styleList->Count())
        return nullptr;
    return &(*doc_.styleList)[index];
}

// Starts with every attribute open and lets the style and then its ancestors fill what is still
// open, so the nearest setting wins. With a left indent of 720 in the style, and 360 plus a right
// indent of 200 in its base, the result is 720 and 200, with the program's defaults for the rest.
ParFormat DocxWriter::StyleParBase(const model::TStyle* style) const {
    ParFormat format = model::AllMixedParFormat();
    const model::TStyleList& styles = *doc_.styleList;
    // The step limit ends the walk when styles are based on each other in a circle; a chain
    // without repeats cannot be longer than the list.
    for (int depth = 0; style && depth < styles.Count(); ++depth) {
        model::FillMixedParFormat(format, style->parFormat);
        style = style->basedOn >= 0 && style->basedOn < styles.Count() ? &styles[style->basedOn] : nullptr;
    }
    model::FillMixedParFormat(format, model::DefaultParFormat());
    return format;
}

// The same walk as for paragraphs, but it ends in the document's own default character format
// instead of the program's. WriteStyles puts that format's font, size and language into the
// document defaults, so leaving them out of a run is sound.
CharFormat DocxWriter::StyleCharBase(const model::TStyle* style) const {
    CharFormat format = model::AllMixedCharFormat();
    const model::TStyleList& styles = *doc_.styleList;
    for (int depth = 0; style && depth < styles.Count(); ++depth) {
        model::FillMixedCharAttrs(format, style->format);
        style = style->basedOn >= 0 && style->basedOn < styles.Count() ? &styles[style->basedOn] : nullptr;
    }
    model::FillMixedCharAttrs(format, doc_.defaultCharFormat);
    return format;
}

// Works out what a reader will assume for a run. Usually that is the paragraph style's format in
// runBase_; when the run names one of the note-reference styles, that style's settings lie on top.
CharFormat DocxWriter::RunBaseFor(const CharFormat& chars) const {
    CharFormat base = runBase_;
    const std::int32_t style = chars[CS::CharStyle];
    for (int k = 0; k < 2; ++k) {
        // Both values use -1 for "none", so without the first test a run that has no character
        // style would match a note kind that has none.
        if (style < 0 || style != noteStyles_[k])
            continue;
        const CharFormat& note = k == 0 ? doc_.footnoteReferenceFormat : doc_.endnoteReferenceFormat;
        // The character style slot is left as the paragraph has it; otherwise the run's own style
        // would seem inherited and its rStyle would be dropped. Open slots let the paragraph style
        // through, and toggles are brought to 0 or 1 so that they compare equal to the run's
        // values.
        for (int slot = 0; slot < CS::Count; ++slot)
            if (slot != CS::CharStyle && note[slot] != model::kMixed)
                base[slot] = IsCharStyleToggle(slot) ? (note[slot] != 0 ? 1 : 0) : note[slot];
    }
    return base;
}

// Writes the attributes that chars sets and base does not already give. The order of the blocks is
// the schema's order for run properties, so a new property has to be inserted at its place rather
// than added at the end.
void DocxWriter::WriteRunProps(TXML* parent, const CharFormat& chars, const CharFormat& base) {
    // Made on the first property, so that a run without properties costs nothing.
    TXML* properties = nullptr;
    const auto rPr = [&] {
        if (!properties)
            properties = XmlAddWChild(parent, "rPr");
        return properties;
    };
    // A mixed slot means "not set here" and is never written. Passing an all-mixed base therefore
    // writes everything that chars does set, which the numbering levels and the note styles use.
    auto differs = [&](int slot) { return chars[slot] != model::kMixed && chars[slot] != base[slot]; };
    // Limited to indexes for which WriteStyles creates a style; a reference past the count would
    // point to nothing.
    if (differs(CS::CharStyle) && chars[CS::CharStyle] >= 0 && chars[CS::CharStyle] < characterStyleCount_)
        XmlAddWValW(XmlAddWChild(rPr(), "rStyle"), CharacterStyleId(chars[CS::CharStyle]));
    // The index is checked against the document's fonts before its name is asked for, and nothing
    // is written while the text of a field code is being skipped.
    if (differs(CS::Font) && model::FontManager && chars[CS::Font] >= 0 &&
        static_cast<std::size_t>(chars[CS::Font]) < model::FontManager->DocFonts().size() && !inFieldCode_) {
        const std::u16string name = model::FontManager->GetFontName(chars[CS::Font]);
        TXML* fonts = XmlAddWChild(rPr(), "rFonts");
        // The format picks a font by the kind of character, so the one font of the model goes into
        // each of the four classes.
        XmlAddWAttrW(fonts, "ascii", name);
        XmlAddWAttrW(fonts, "hAnsi", name);
        XmlAddWAttrW(fonts, "eastAsia", name);
        XmlAddWAttrW(fonts, "cs", name);
        // Remembered once for WriteFontTable, which is why that table can be written only after
        // numbering, styles and body have been through here.
        if (std::find(fontsNamed_.begin(), fontsNamed_.end(), chars[CS::Font]) == fontsNamed_.end())
            fontsNamed_.push_back(chars[CS::Font]);
    }
    const std::pair<int, const char*> switches[] = {
        {CS::Bold, "b"}, {CS::Italic, "i"}, {CS::AllCaps, "caps"}, {CS::SmallCaps, "smallCaps"},
        {CS::Strike, "strike"}, {CS::DoubleStrike, "dstrike"}, {CS::Outline, "outline"}, {CS::Shadow, "shadow"},
        {CS::Emboss, "emboss"}, {CS::Engrave, "imprint"}};
    for (const auto& [slot, name] : switches)
        if (differs(slot))
            AddOnOff(rPr(), name, chars[slot] != 0);
    // The "no proofing" language is a switch of its own, which the schema places here; any
    // other language is written last.
    if (differs(CS::Language) && chars[CS::Language] == 1024)
        XmlAddWChild(rPr(), "noProof");
    if (differs(CS::TextColor)) {
        const auto color = static_cast<std::uint32_t>(chars[CS::TextColor]);
        XmlAddWVal(XmlAddWChild(rPr(), "color"), color == model::kAutoColor ? "auto" : Hex6(color));
    }
    if (differs(CS::Spacing))
        XmlAddWAttrInt(XmlAddWChild(rPr(), "spacing"), "val", chars[CS::Spacing]);
    if (differs(CS::HorzScale))
        XmlAddWAttrInt(XmlAddWChild(rPr(), "w"), "val", chars[CS::HorzScale]);
    if (differs(CS::Kerning))
        XmlAddWAttrInt(XmlAddWChild(rPr(), "kern"), "val", chars[CS::Kerning]);
    // The file counts the raised or lowered position in half points, twice the model's figure: 3
    // becomes 6.
    if (differs(CS::VertPos))
        XmlAddWAttrInt(XmlAddWChild(rPr(), "position"), "val", chars[CS::VertPos] * 2);
    // The size is already in half points, the unit of the file: 24 is 12 point. The second element
    // repeats it for complex scripts, which do not follow the first.
    if (differs(CS::Size)) {
        XmlAddWAttrInt(XmlAddWChild(rPr(), "sz"), "val", chars[CS::Size]);
        XmlAddWAttrInt(XmlAddWChild(rPr(), "szCs"), "val", chars[CS::Size]);
    }
    if (differs(CS::BackColor)) {
        const auto color = static_cast<std::uint32_t>(chars[CS::BackColor]);
        // Highlighting exists only for a fixed set of colours. Any other background becomes the
        // fill of a clear shading, which shows the plain colour without a pattern.
        if (const char* name = FindDocxName(kDocxHighlights, chars[CS::BackColor])) {
            XmlAddWVal(XmlAddWChild(rPr(), "highlight"), name);
        } else {
            TXML* shd = XmlAddWChild(rPr(), "shd");
            XmlAddWVal(shd, "clear");
            XmlAddWAttr(shd, "color", "auto");
            XmlAddWAttr(shd, "fill", color == model::kAutoColor ? "auto" : Hex6(color));
        }
    }
    if (differs(CS::Underline)) {
        const char* name = FindDocxName(kDocxUnderlines, chars[CS::Underline]);
        TXML* u = XmlAddWChild(rPr(), "u");
        // An underline kind without a name in the table still shows as an underline, a single one.
        // Its colour is an attribute of this element and is left out when open or automatic.
        XmlAddWVal(u, name ? name : "single");
        if (chars[CS::UnderlineColor] != model::kMixed && static_cast<std::uint32_t>(chars[CS::UnderlineColor]) != model::kAutoColor)
            XmlAddWAttr(u, "color", Hex6(static_cast<std::uint32_t>(chars[CS::UnderlineColor])));
    }
    if (differs(CS::VertAlign)) {
        const std::int32_t v = chars[CS::VertAlign];
        XmlAddWVal(XmlAddWChild(rPr(), "vertAlign"), v == 1 ? "superscript" : v == 2 ? "subscript" : "baseline");
    }
    if (differs(CS::Language) && chars[CS::Language] != 1024) {
        char16_t name[LOCALE_NAME_MAX_LENGTH] = {};
        // Turns a numeric language into its name, such as 1033 into "en-US". The call returns 0
        // for a number it does not know, and the run then gets no language.
        if (LCIDToLocaleName(static_cast<LCID>(chars[CS::Language]), name, LOCALE_NAME_MAX_LENGTH, 0) > 0)
            XmlAddWValW(XmlAddWChild(rPr(), "lang"), name);
    }
}

// The properties stand in the schema's order, which strict readers hold files to.
void DocxWriter::WriteParProps(TXML* pPr, const ParFormat& format, const ParFormat& base) {
    auto get = [&](int n) { return model::GetParFormatAttr(format, n); };
    // An attribute is written when the format sets it and the base has another value. The mixed
    // test comes first because a mixed attribute has no value to compare.
    auto differs = [&](int n) { return !model::IsParFormatAttrMixed(format, n) && get(n) != model::GetParFormatAttr(base, n); };
    const std::int32_t style = get(PA::Style);
    // Style 0 is the default paragraph style, which WriteStyles marks as such, so a paragraph of
    // that style names none. WriteStyles also uses this: it sets the slot to 0 to keep a style
    // definition from naming a paragraph style.
    if (style > 0 && static_cast<std::size_t>(style) < styleIds_.size())
        XmlAddWValW(XmlAddWChild(pPr, "pStyle"), styleIds_[static_cast<std::size_t>(style)]);
    if (differs(PA::KeepWithNext)) AddOnOff(pPr, "keepNext", get(PA::KeepWithNext) == 1);
    if (differs(PA::KeepTogether)) AddOnOff(pPr, "keepLines", get(PA::KeepTogether) == 1);
    if (differs(PA::PageBreakBefore)) AddOnOff(pPr, "pageBreakBefore", get(PA::PageBreakBefore) == 1);
    if (differs(PA::WidowControl)) AddOnOff(pPr, "widowControl", get(PA::WidowControl) == 1);
    // A changed level matters only inside a list, so a level alone does not create the element for
    // a paragraph that has no list.
    if (differs(PA::List) || (differs(PA::ListLevel) && get(PA::List) != 0)) {
        TXML* numPr = XmlAddWChild(pPr, "numPr");
        // A list has nine levels in the file, 0 to 8; anything outside is moved to the nearest.
        if (!model::IsParFormatAttrMixed(format, PA::ListLevel))
            XmlAddWVal(XmlAddWChild(numPr, "ilvl"), std::to_string(std::clamp(get(PA::ListLevel), 0, 8)));
        // The number 0 is written too: it takes a paragraph out of a list that its style would put
        // it in.
        XmlAddWVal(XmlAddWChild(numPr, "numId"), std::to_string(ListNumber(static_cast<std::uint32_t>(get(PA::List)))));
    }
    if (differs(PA::SuppressLineNumbers)) AddOnOff(pPr, "suppressLineNumbers", get(PA::SuppressLineNumbers) == 1);
    if (differs(PA::Borders)) {
        const model::BorderSet set = model::GetBorderSet(get(PA::Borders));
        TXML* borders = XmlAddWChild(pPr, "pBdr");
        // Once the border set differs, all five sides are written, a missing one as "nil". Writing
        // just the changed side would leave the other sides to the style.
        const std::pair<const char*, const model::Border*> sides[] = {
            {"top", &set.top}, {"left", &set.left}, {"bottom", &set.bottom}, {"right", &set.right}, {"between", &set.between}};
        for (const auto& [name, border] : sides)
            WriteBorder(borders, name, *border);
    }
    if (differs(PA::Shading)) {
        const auto color = static_cast<std::uint32_t>(get(PA::Shading));
        TXML* shd = XmlAddWChild(pPr, "shd");
        XmlAddWVal(shd, "clear");
        XmlAddWAttr(shd, "color", "auto");
        XmlAddWAttr(shd, "fill", color == model::kAutoColor ? "auto" : Hex6(color));
    }
    // Tab stops add up along the styles in the file, while the model's table is complete. So the
    // inherited stops that the paragraph lacks are cleared first and its own stops follow. With
    // 720 and 1440 inherited and 1440 and 2880 of its own, the result clears 720 and then sets
    // 1440 and 2880.
    if (differs(PA::Tabs)) {
        const model::TTabTable* own = model::TabManager().GetTabTable(get(PA::Tabs));
        const model::TTabTable* inherited = model::TabManager().GetTabTable(model::GetParFormatAttr(base, PA::Tabs));
        TXML* tabs = XmlAddWChild(pPr, "tabs");
        // The two values can differ although neither leads to a table. There is nothing to clear
        // or set then, and the empty element is taken out and freed; tabs stays null so that both
        // loops below are skipped.
        if (!own && !inherited) {
            pPr->Remove(tabs);
            FreeXmlTree(tabs);
            tabs = nullptr;
        }
        static const char* const alignments[] = {"left", "center", "right", "decimal", "bar"};
        static const char* const leaders[] = {"none", "dot", "hyphen", "underscore"};
        for (int i = 0; tabs && inherited && i < inherited->Count(); ++i) {
            const model::UnpackedTabStop stop = model::UnpackTabStop(inherited->Stop(i));
            if (own && model::HasTabStop(*own, stop.position))
                continue;
            TXML* tab = XmlAddWChild(tabs, "tab");
            XmlAddWVal(tab, "clear");
            XmlAddWAttrInt(tab, "pos", stop.position);
        }
        for (int i = 0; tabs && own && i < own->Count(); ++i) {
            const model::UnpackedTabStop stop = model::UnpackTabStop(own->Stop(i));
            TXML* tab = XmlAddWChild(tabs, "tab");
            XmlAddWVal(tab, alignments[std::clamp(stop.alignment, 0, 4)]);
            // No leader is the file's default and is left out; the clamps keep unusual values
            // inside the name tables.
            if (stop.leader > 0)
                XmlAddWAttr(tab, "leader", leaders[std::clamp(stop.leader, 0, 3)]);
            XmlAddWAttrInt(tab, "pos", stop.position);
        }
    }
    if (differs(PA::NoHyphenation)) AddOnOff(pPr, "suppressAutoHyphens", get(PA::NoHyphenation) == 1);
    // Spacing is one element for four attributes. As soon as one of them differs, every one that
    // is set is written, including those equal to the base.
    if (differs(PA::SpaceBefore) || differs(PA::SpaceAfter) || differs(PA::LineSpacing) || differs(PA::LineSpacingMultiple)) {
        TXML* spacing = XmlAddWChild(pPr, "spacing");
        auto space = [&](int n, const char* name, const char* automatic) {
            const std::int32_t v = get(n);
            if (v == model::kMixed)
                return;
            // The value -20 marks automatic spacing. The flag tells a reader to choose the
            // distance itself, and 280 twentieths of a point, 14 points, stands beside it for one
            // that does not know the flag.
            if (v == -20) {
                XmlAddWAttrInt(spacing, name, 280);
                XmlAddWAttr(spacing, automatic, "1");
            } else {
                XmlAddWAttrInt(spacing, name, v);
            }
        };
        space(PA::SpaceBefore, "before", "beforeAutospacing");
        space(PA::SpaceAfter, "after", "afterAutospacing");
        // The sign carries the rule. A negative value is an exact height: -240 gives 240 and
        // "exact", 12 points. A positive one is a minimum. With the multiple flag the number
        // counts in 240ths of a line, so 360 with "auto" is one and a half lines.
        const std::int32_t line = get(PA::LineSpacing);
        if (line != model::kMixed) {
            XmlAddWAttrInt(spacing, "line", std::abs(line));
            XmlAddWAttr(spacing, "lineRule",
                        get(PA::LineSpacingMultiple) == 1 ? "auto" : line < 0 ? "exact" : "atLeast");
        }
    }
    if (differs(PA::FirstIndent) || differs(PA::LeftIndent) || differs(PA::RightIndent)) {
        TXML* ind = XmlAddWChild(pPr, "ind");
        if (!model::IsParFormatAttrMixed(format, PA::LeftIndent))
            XmlAddWAttrInt(ind, "left", get(PA::LeftIndent));
        if (!model::IsParFormatAttrMixed(format, PA::RightIndent))
            XmlAddWAttrInt(ind, "right", get(PA::RightIndent));
        // The file has separate attributes for the two directions, both positive: -360 becomes a
        // hanging indent of 360, and 360 a first-line indent of 360. A zero is written as
        // firstLine, which cancels an indent from the style.
        const std::int32_t first = get(PA::FirstIndent);
        if (model::IsParFormatAttrMixed(format, PA::FirstIndent))
            ;
        else if (first < 0)
            XmlAddWAttrInt(ind, "hanging", -first);
        else
            XmlAddWAttrInt(ind, "firstLine", first);
    }
    if (differs(PA::ContextualSpacing)) AddOnOff(pPr, "contextualSpacing", get(PA::ContextualSpacing) == 1);
    if (differs(PA::Alignment)) {
        static const char* const names[] = {"left", "center", "right", "both"};
        // "both" is the file's word for justified text.
        XmlAddWVal(XmlAddWChild(pPr, "jc"), names[std::clamp(get(PA::Alignment), 0, 3)]);
    }
    // Levels run from 0 to 9, where 9 stands for body text; anything else is left out.
    if (differs(PA::OutlineLevel) && get(PA::OutlineLevel) >= 0 && get(PA::OutlineLevel) <= 9)
        XmlAddWAttrInt(XmlAddWChild(pPr, "outlineLvl"), "val", get(PA::OutlineLevel));
}

// Writes the document defaults, then the character styles, then the paragraph styles. It needs
// styleIds_, characterStyleCount_ and noteStyles_ to be final, so it follows the tag scan in
// Write.
void DocxWriter::WriteStyles() {
    PackagePart& part = AddPart(u"word/styles.xml", "w:styles", DocxContentType("styles"));
    AddRelationship(parts_[documentPart_], DocxRelationshipType("/styles"), "styles.xml");
    DeclareNamespaces(part.root, {"r", "w"});
    TXML* defaults = XmlAddWChild(part.root, "docDefaults");
    TXML* rPrDefault = XmlAddWChild(defaults, "rPrDefault");
    CharFormat base = doc_.defaultCharFormat;
    // Apart from font, size and, when there is one, language, the slots stay mixed. This same
    // format is later the base for styles that have no base style, so they write whatever goes
    // beyond these defaults.
    CharFormat defaultChars = model::AllMixedCharFormat();
    defaultChars[CS::Font] = base[CS::Font];
    defaultChars[CS::Size] = base[CS::Size];
    // The document's language goes with the defaults, so that text without a language of its own
    // opens in it, not in the reading program's; runs compare against it (StyleCharBase).
    if (base[CS::Language] > 0)
        defaultChars[CS::Language] = base[CS::Language];
    CharFormat unset = defaultChars;
    // No real font, size or language is -1, so WriteRunProps sees a difference in each of these
    // slots and writes it. The defaults must be spelt out because there is nothing beneath them to
    // inherit from.
    unset[CS::Font] = unset[CS::Size] = unset[CS::Language] = -1;
    WriteRunProps(rPrDefault, defaultChars, unset);
    if (doc_.defaultLanguage != 0)
        AddMarker(defaults, "qlr:defLang", std::to_string(doc_.defaultLanguage));
    const model::TStyleList& styles = *doc_.styleList;
    for (std::int32_t i = 0; i < characterStyleCount_; ++i) {
        TXML* e = XmlAddWChild(part.root, "style");
        XmlAddWAttr(e, "type", "character");
        XmlAddWAttrW(e, "styleId", CharacterStyleId(i));
        const std::u16string id = CharacterStyleId(i);
        // The note styles need their well-known names, as the header says. Any other index gets a
        // numbered name: the id "CharacterStyle3" without its first 14 characters leaves "3",
        // giving "Character Style 3".
        XmlAddWValW(XmlAddWChild(e, "name"), i == noteStyles_[0]   ? std::u16string(u"Footnote Reference")
                                             : i == noteStyles_[1] ? std::u16string(u"Endnote Reference")
                                                                   : u"Character Style " + id.substr(14));
        // The reference styles carry the note-number formats; the marks' runs write what differs.
        for (int k = 0; k < 2; ++k)
            if (i == noteStyles_[k]) {
                CharFormat note = k == 0 ? doc_.footnoteReferenceFormat : doc_.endnoteReferenceFormat;
                // A style must not refer to a character style itself, so the slot is opened. The
                // all-mixed base in the next call then makes every remaining setting of the note
                // format appear.
                note[CS::CharStyle] = model::kMixed;
                WriteRunProps(e, note, model::AllMixedCharFormat());
            }
    }
    for (std::int32_t i = 0; i < styles.Count(); ++i) {
        const model::TStyle& style = styles[i];
        TXML* e = XmlAddWChild(part.root, "style");
        XmlAddWAttr(e, "type", "paragraph");
        // The first style in the list is the default one; paragraphs of it carry no style
        // reference, so this mark is what ties them to it.
        if (i == 0)
            XmlAddWAttr(e, "default", "1");
        XmlAddWAttrW(e, "styleId", styleIds_[static_cast<std::size_t>(i)]);
        // Built-in styles go by their lower-case names ("heading 1"), as other programs know them;
        // our reader finds them whatever their case.
        std::u16string name = StyleNameOf(style);
        if ((style.builtInId >= 1 && style.builtInId <= 27) || (style.builtInId >= 29 && style.builtInId <= 46))
            for (char16_t& c : name)
                c = LowerCaseCharW(c);
        XmlAddWValW(XmlAddWChild(e, "name"), name);
        // A style that names itself as its base, or one outside the list, counts as having none; a
        // reference to itself would be a circle for a reader.
        const bool based = style.basedOn >= 0 && style.basedOn < styles.Count() && style.basedOn != i;
        if (based)
            XmlAddWValW(XmlAddWChild(e, "basedOn"), styleIds_[static_cast<std::size_t>(style.basedOn)]);
        if (style.next >= 0 && style.next < styles.Count())
            XmlAddWValW(XmlAddWChild(e, "next"), styleIds_[static_cast<std::size_t>(style.next)]);
        // Formats are resolved along the based-on chain; what the base gives is not repeated.
        const ParFormat parBase = based ? styles[style.basedOn].parFormat : model::AllMixedParFormat();
        CharFormat charBase = based ? styles[style.basedOn].format : defaultChars;
        TXML* pPr = XmlAddWChild(e, "pPr");
        ParFormat own = style.parFormat;
        model::SetParFormatAttr(own, PA::Style, 0);
        // Without a base style, paragraph properties are compared with the program's defaults,
        // whereas the character properties are compared with the document defaults written above.
        const ParFormat compare = based ? parBase : model::DefaultParFormat();
        WriteParProps(pPr, own, compare);
        // The element was made before it was known whether anything would go into it. Nothing has
        // been added to the style since, so it is still the last child.
        if (pPr->Count() == 0)
            e->Delete(e->Count() - 1), FreeXmlTree(pPr);
        CharFormat chars = style.format;
        // Opened for the same reason as in the note styles: a paragraph style's run properties
        // cannot name a character style.
        chars[CS::CharStyle] = model::kMixed;
        WriteRunProps(e, chars, charBase);
        if (style.hotKey != 0)
            AddMarker(e, "qlr:hotKey", std::to_string(style.hotKey));
    }
}

void DocxWriter::WriteFontTable() {
    // No font was named, so neither the part nor its relationship is made.
    if (fontsNamed_.empty())
        return;
    PackagePart& part = AddPart(u"word/fontTable.xml", "w:fonts", DocxContentType("fontTable"));
    AddRelationship(parts_[documentPart_], DocxRelationshipType("/fontTable"), "fontTable.xml");
    DeclareNamespaces(part.root, {"r", "w"});
    // Several document fonts may carry one name (one per character set, or spelt in another
    // case): the table names each once, with the first kind given, as readers match names
    // without regard to case.
    std::vector<std::u16string> written;
    for (const std::int32_t index : fontsNamed_) {
        const std::u16string name = model::FontManager->GetFontName(index);
        if (name.empty() || std::any_of(written.begin(), written.end(),
                                        [&](const std::u16string& known) { return SameTextW(known, name); }))
            continue;
        written.push_back(name);
        const BYTE bits = model::FontManager->DocFont(index).pitchAndFamily;
        TXML* font = XmlAddWChild(part.root, "font");
        XmlAddWAttrW(font, "name", name);
        // The kind is the high nibble of the LOGFONT bits, the pitch the low two bits; the
        // children go in the order of the font schema (family before pitch).
        const BYTE kind = bits & 0xF0;
        // Any other family, including the "don't care" value, is written as "auto".
        XmlAddWVal(XmlAddWChild(font, "family"), kind == FF_ROMAN        ? "roman"
                                                 : kind == FF_SWISS      ? "swiss"
                                                 : kind == FF_MODERN     ? "modern"
                                                 : kind == FF_SCRIPT     ? "script"
                                                 : kind == FF_DECORATIVE ? "decorative"
                                                                         : "auto");
        const BYTE pitch = bits & 0x03;
        XmlAddWVal(XmlAddWChild(font, "pitch"), pitch == FIXED_PITCH      ? "fixed"
                                                : pitch == VARIABLE_PITCH ? "variable"
                                                                          : "default");
    }
}

// Handle 0 means no list and gives 0, the number that switches numbering off. Other handles get
// the save flow's number, which must agree with the order of usedLists, since WriteNumbering
// numbers its elements by place in that vector.
int DocxWriter::ListNumber(std::uint32_t handle) const {
    return handle == 0 ? 0 : frame_.ListNumber(model::ListFromHandle(handle));
}

// The children are written in three groups because the schema wants that order: picture bullets,
// then the abstract definitions, then the numbers that point to them. It runs while the current
// part is still the document.
void DocxWriter::WriteNumbering() {
    // Only the lists the save flow found in use are written, numbered as it numbered them; a
    // list nothing refers to would come back as a stray definition in every reader.
    const std::vector<model::TAutoList*>& lists = frame_.usedLists;
    if (lists.empty())
        return;
    PackagePart& part = AddPart(u"word/numbering.xml", "w:numbering", DocxContentType("numbering"));
    AddRelationship(parts_[documentPart_], DocxRelationshipType("/numbering"), "numbering.xml");
    DeclareNamespaces(part.root, {"ve", "o", "r", "m", "v", "wp", "w10", "w", "wne"});
    // Picture bullets come first, numbered in the order of the lists and levels that use them.
    // Their pictures are related from the document part, where our reader looks for them; the
    // numbering part carries the same relationships for programs that look there.
    std::vector<std::vector<int>> bulletIds(lists.size());
    int bullets = 0;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        model::TAutoList& list = *lists[i];
        // One entry per level, with -1 for a level that has no picture bullet. The level loop
        // further down looks its bullet id up here.
        bulletIds[i].assign(static_cast<std::size_t>(list.UsedLevels()), -1);
        for (int index = 0; index < list.UsedLevels(); ++index) {
            model::TShape* bullet = list.Level(index).pictureBullet ? ShapeOf(list.Level(index).pictureBullet) : nullptr;
            if (!bullet)
                continue;
            TXML* picture = XmlAddWChild(part.root, "numPicBullet");
            XmlAddWAttrInt(picture, "numPicBulletId", bullets);
            // The picture is related from the current part, which is the document at this point;
            // this is why Write sets that part before it calls for the numbering.
            WriteVmlPicture(*bullet, picture);
            bulletIds[i][static_cast<std::size_t>(index)] = bullets++;
            const TXML* relationships = currentPart_->relationships;
            if (!relationships || relationships->Count() == 0)
                continue;
            const TXML* last = relationships->Child(relationships->Count() - 1);
            std::u16string id, type, target;
            XmlGetAttrW(last, "Id", id);
            XmlGetAttrW(last, "Type", type);
            XmlGetAttrW(last, "Target", target);
            if (!part.relationships) {
                part.relationships = NewRoot("Relationships");
                XmlAddAttr(part.relationships, "xmlns", DocxSchemaUri("/package/2006/relationships"));
            }
            // Ids have to be unique within a part, and several bullets can share one picture and
            // with it one relationship, so an id already present is not copied again.
            if (!XmlFindChildWithAttr(part.relationships, "Relationship", "Id", id) ||
                IsEmptyXmlNode(XmlFindChildWithAttr(part.relationships, "Relationship", "Id", id))) {
                TXML* copy = XmlAddChild(part.relationships, "Relationship");
                XmlAddAttrW(copy, "Id", id);
                XmlAddAttrW(copy, "Type", type);
                XmlAddAttrW(copy, "Target", target);
            }
        }
    }
    // The style that numbers with a list level: a style whose format names the list and one of
    // its levels; the first such style in the style list wins.
    std::map<std::pair<const model::TAutoList*, int>, std::int32_t> levelStyles;
    const model::TStyleList& styles = *doc_.styleList;
    // Walked from the end so that an earlier style overwrites a later one: if styles 5 and 2 both
    // number with level 0 of a list, 5 is stored first and 2 replaces it.
    for (std::int32_t s = styles.Count() - 1; s >= 0; --s) {
        const ParFormat& format = styles[s].parFormat;
        if (styles[s].characterStyle || model::IsParFormatAttrMixed(format, PA::List) ||
            model::IsParFormatAttrMixed(format, PA::ListLevel))
            continue;
        const model::TAutoList* list =
            model::ListFromHandle(static_cast<std::uint32_t>(model::GetParFormatAttr(format, PA::List)));
        const int level = model::GetParFormatAttr(format, PA::ListLevel);
        // The level must exist in the list and the style must have an id, as both are used without
        // further checks when the level is written.
        if (list && level >= 0 && level < list->UsedLevels() && static_cast<std::size_t>(s) < styleIds_.size())
            levelStyles[{list, level}] = s;
    }
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const model::TAutoList& list = *lists[i];
        TXML* abstractNum = XmlAddWChild(part.root, "abstractNum");
        // Numbered from 1, like the num elements at the end, which keeps 0 free for "no list".
        XmlAddWAttrInt(abstractNum, "abstractNumId", static_cast<int>(i) + 1);
        XmlAddWVal(XmlAddWChild(abstractNum, "multiLevelType"), list.singleLevel ? "singleLevel" : "multilevel");
        for (int index = 0; index < list.UsedLevels(); ++index) {
            const model::TListLevel& level = list.Level(index);
            TXML* lvl = XmlAddWChild(abstractNum, "lvl");
            XmlAddWAttrInt(lvl, "ilvl", index);
            XmlAddWVal(XmlAddWChild(lvl, "start"), std::to_string(level.start));
            const char* format = FindDocxName(kDocxNumberFormats, level.numberStyle);
            // A number style without a name in the table falls back to plain decimal numbers.
            XmlAddWVal(XmlAddWChild(lvl, "numFmt"), format ? format : "decimal");
            // A value of 0 means that the level never starts again after a higher one; without the
            // element it restarts, which is the file's default.
            if (level.noRestart)
                XmlAddWVal(XmlAddWChild(lvl, "lvlRestart"), "0");
            if (const auto linked = levelStyles.find({&list, index}); linked != levelStyles.end())
                XmlAddWValW(XmlAddWChild(lvl, "pStyle"), styleIds_[static_cast<std::size_t>(linked->second)]);
            if (level.legal)
                XmlAddWChild(lvl, "isLgl");
            static const char* const followers[3] = {"tab", "space", "nothing"};
            // Values beyond the table are taken as the last entry, here and for the level's
            // alignment below.
            XmlAddWVal(XmlAddWChild(lvl, "suff"), followers[std::min<int>(level.follower, 2)]);
            XmlAddWValW(XmlAddWChild(lvl, "lvlText"), DocxLevelText(level.numberText));
            if (bulletIds[i][static_cast<std::size_t>(index)] >= 0)
                XmlAddWVal(XmlAddWChild(lvl, "lvlPicBulletId"), std::to_string(bulletIds[i][static_cast<std::size_t>(index)]));
            static const char* const aligns[3] = {"left", "center", "right"};
            XmlAddWVal(XmlAddWChild(lvl, "lvlJc"), aligns[std::min<int>(level.alignment, 2)]);
            TXML* pPr = XmlAddWChild(lvl, "pPr");
            // A level inherits from nothing, so the all-mixed base makes each property it sets
            // appear; the same goes for its run properties below.
            WriteParProps(pPr, level.parFormat, model::AllMixedParFormat());
            if (pPr->Count() == 0) {
                lvl->Remove(pPr);
                FreeXmlTree(pPr);
            }
            WriteRunProps(lvl, level.charFormat, model::AllMixedCharFormat());
        }
    }
    // A second loop, because all abstract definitions must stand before the first number. Each
    // number points to the definition at the same place: numId 2 refers to abstractNumId 2.
    for (std::size_t i = 0; i < lists.size(); ++i) {
        TXML* num = XmlAddWChild(part.root, "num");
        XmlAddWAttrInt(num, "numId", static_cast<int>(i) + 1);
        XmlAddWVal(XmlAddWChild(num, "abstractNumId"), std::to_string(i + 1));
    }
}

namespace {

void WriteNoteProps(TXML* parent, const char* name, const model::NoteSettings& notes) {
    TXML* e = XmlAddWChild(parent, name);
    static const char* const positions[4] = {"sectEnd", "pageBottom", "beneathText", "docEnd"};
    // The position is clamped into the table. For the number format below, any value without a
    // case of its own is written as "decimal".
    XmlAddWVal(XmlAddWChild(e, "pos"), positions[std::clamp(notes.position, 0, 3)]);
    const int format = notes.numberFormat;
    XmlAddWVal(XmlAddWChild(e, "numFmt"), format == 1   ? "upperRoman"
                                          : format == 2 ? "lowerRoman"
                                          : format == 3 ? "upperLetter"
                                          : format == 4 ? "lowerLetter"
                                          : format == 9 ? "chicago"
                                                        : "decimal");
    XmlAddWAttrInt(XmlAddWChild(e, "numStart"), "val", notes.startNumber);
    static const char* const restarts[3] = {"continuous", "eachSect", "eachPage"};
    XmlAddWVal(XmlAddWChild(e, "numRestart"), restarts[std::min<int>(notes.restart, 2)]);
}

}  // namespace

// The properties stand in the schema's order, which strict readers hold files to.
void DocxWriter::WriteSectionProps(TXML* parent, const model::TSection& section) {
    TXML* sectPr = XmlAddWChild(parent, "sectPr");
    // References open the section's properties in the schema. A section met while a note is being
    // written gets none, as a note has no headers or footers.
    if (noteKind_ == 0)
        WriteHeaderFooterReferences(sectPr, section);
    WriteNoteProps(sectPr, "footnotePr", section.footnotes);
    WriteNoteProps(sectPr, "endnotePr", section.endnotes);
    // A section names the break that starts it: the break kind kept by the section before.
    int index = 0;
    // Finds the section's place by comparing addresses, so the caller must pass the document's own
    // object and not a copy.
    while (index < doc_.SectionCount() && doc_.Section(index) != &section)
        ++index;
    // The first section has none before it to take the break from, and a section that was not
    // found leaves index at the count; both are written without a type.
    if (index > 0 && index < doc_.SectionCount()) {
        const int kind = doc_.Section(index - 1)->format.breakKind;
        static const char* const kinds[4] = {"continuous", "nextPage", "evenPage", "oddPage"};
        // Starting on a new page is what a reader assumes without the element, so that kind is
        // left out.
        if (kind != model::SectionBreakKind::NextPage)
            XmlAddWVal(XmlAddWChild(sectPr, "type"), kinds[std::min(kind, 3)]);
    }
    const model::PageSetup& page = section.pageSetup;
    TXML* pgSz = XmlAddWChild(sectPr, "pgSz");
    XmlAddWAttrInt(pgSz, "w", page.pageWidth);
    XmlAddWAttrInt(pgSz, "h", page.pageHeight);
    if (page.orientation == 1)
        XmlAddWAttr(pgSz, "orient", "landscape");
    TXML* pgMar = XmlAddWChild(sectPr, "pgMar");
    XmlAddWAttrInt(pgMar, "top", page.topMargin);
    XmlAddWAttrInt(pgMar, "right", page.rightMargin);
    XmlAddWAttrInt(pgMar, "bottom", page.bottomMargin);
    XmlAddWAttrInt(pgMar, "left", page.leftMargin);
    XmlAddWAttrInt(pgMar, "header", page.headerDistance);
    XmlAddWAttrInt(pgMar, "footer", page.footerDistance);
    // The schema requires this attribute, so it is written as a fixed zero.
    XmlAddWAttrInt(pgMar, "gutter", 0);
    if (page.lineNumberInterval > 0) {
        TXML* lines = XmlAddWChild(sectPr, "lnNumType");
        XmlAddWAttrInt(lines, "countBy", page.lineNumberInterval);
        if (page.lineNumberDistance > 0)
            XmlAddWAttrInt(lines, "distance", page.lineNumberDistance);
        // The model counts lines from 1 and the file from 0: a first number of 5 is written as 4,
        // and 0 or 1 both give 0.
        XmlAddWAttrInt(lines, "start", std::max(page.firstLineNumber, 1) - 1);
        // Restart kind 0 is left out, which a reader takes as a restart on every page, the file's
        // default.
        if (page.lineNumberRestart != 0)
            XmlAddWAttr(lines, "restart", page.lineNumberRestart == 1 ? "newSection" : "continuous");
    }
    // A negative start means that the numbering goes on from the section before. Zero is a real
    // first number and is written, hence the comparison with 0 in both places.
    if (section.pageNumberStart >= 0 || section.pageNumberFormat != 0) {
        TXML* pgNum = XmlAddWChild(sectPr, "pgNumType");
        static const char* const formats[] = {"decimal", "lowerLetter", "upperLetter", "lowerRoman", "upperRoman"};
        if (section.pageNumberFormat != 0)
            XmlAddWAttr(pgNum, "fmt", formats[std::min<int>(section.pageNumberFormat, 4)]);
        if (section.pageNumberStart >= 0)
            XmlAddWAttrInt(pgNum, "start", section.pageNumberStart);
    }
    const model::SectionFormat& format = section.format;
    TXML* cols = XmlAddWChild(sectPr, "cols");
    // Separate widths make sense only with several columns; a single column is written as equal
    // whatever the flag says.
    const bool unequal = !format.equalWidths && format.columnCount > 1;
    if (unequal)
        XmlAddWAttr(cols, "equalWidth", "0");
    XmlAddWAttrInt(cols, "space", format.spacing);
    if (format.columnCount > 1)
        XmlAddWAttrInt(cols, "num", format.columnCount);
    if (format.lineBetween)
        XmlAddWAttr(cols, "sep", "1");
    // Bounded by the size of the column array as well as by the count. Space follows a column only
    // when another comes after it, so three columns carry two spaces.
    for (int c = 0; unequal && c < std::min(format.columnCount, model::kMaxColumns); ++c) {
        TXML* col = XmlAddWChild(cols, "col");
        XmlAddWAttrInt(col, "w", format.columns[c].width);
        if (c + 1 < format.columnCount)
            XmlAddWAttrInt(col, "space", format.columns[c].spaceAfter);
    }
    if (page.noEndnotesHere)
        XmlAddWChild(sectPr, "noEndnote");
    if (page.firstPage)
        XmlAddWChild(sectPr, "titlePg");
}

// Returns the open run or opens one in the format now in state_. Code that needs a new run sets
// run_ to null first; the next piece of content then creates it here, so formatting changes
// without content between them leave no empty runs.
TXML* DocxWriter::StartRun() {
    if (run_)
        return run_;
    run_ = XmlAddWChild(paragraph_, "r");
    WriteRunProps(run_, state_, RunBaseFor(state_));
    return run_;
}

// Text joins the run's last text element as long as nothing else came in between. After "ab", a
// tab and "c" the run holds two text elements with the tab between them, which keeps the order.
TXML* DocxWriter::CurrentText() {
    TXML* run = StartRun();
    if (run->Count() > 0 && run->Child(run->Count() - 1)->Name == "w:t")
        return run->Child(run->Count() - 1);
    return XmlAddWChild(run, "t");
}

void DocxWriter::AppendText(std::u16string_view text) {
    if (inFieldCode_)
        return;
    // A waiting note reference has to come out ahead of this text, so that a custom mark follows
    // the element that announces it.
    FlushPendingReference();
    CurrentText()->Text += text;
}

namespace {

// A check box's or drop-down list's state: w:ffData in the field's begin mark.
void WriteDocxFormFieldData(TXML* begin, const model::TField& field) {
    // Applies to check boxes and drop-down lists that have form data; for other fields the begin
    // mark stays bare.
    if (!field.form || !files::IsFormFieldWithState(field.fieldCode))
        return;
    TXML* data = XmlAddWChild(begin, "ffData");
    XmlAddWAttrW(XmlAddWChild(data, "name"), "val", u"");
    XmlAddWChild(data, "enabled");
    XmlAddWAttr(XmlAddWChild(data, "calcOnExit"), "val", "0");
    if (field.fieldCode == files::kFormCheckBoxField) {
        TXML* box = XmlAddWChild(data, "checkBox");
        XmlAddWChild(box, "sizeAuto");
        XmlAddWAttr(XmlAddWChild(box, "default"), "val", "0");
        XmlAddWAttr(XmlAddWChild(box, "checked"), "val", field.form->checked ? "1" : "0");
        return;
    }
    TXML* list = XmlAddWChild(data, "ddList");
    // The chosen entry is given by its index, so the entries below must keep the model's order.
    XmlAddWAttrInt(XmlAddWChild(list, "result"), "val", field.form->chosen);
    for (const std::u16string& entry : field.form->entries)
        XmlAddWAttrW(XmlAddWChild(list, "listEntry"), "val", entry);
}

}  // namespace

// Writes the start or end of a field, bookmark, shape anchor or note reference. An end can lie
// behind the paragraph's mark, where the file has no place inside the paragraph; such ends are
// moved, and where to depends on whether this is the last paragraph of the range.
void DocxWriter::WriteObjectTag(bool start, std::uint32_t handle) {
    const model::TField* field = model::FieldFromHandle(handle);
    if (!field)
        return;
    // Another paragraph follows in the range, so the end is held back and WriteParagraph writes it
    // at the start of the next one. Without this it would stand ahead of the mark and leave the
    // mark outside the field or bookmark.
    if (!start && markReached_ && !lastOfRange_ &&
        (field->kind == model::FieldKind::Field || field->kind == model::FieldKind::Bookmark)) {
        deferredEnds_.push_back(handle);
        return;
    }
    // No paragraph follows in this range, so a visible bookmark's end is kept for after the
    // paragraph element. A field's end is made of a run and needs a paragraph around it, so it is
    // written at once.
    if (!start && markReached_ && lastOfRange_ && field->kind == model::FieldKind::Bookmark &&
        !(field->flags & model::FieldFlag::HiddenBookmark)) {
        trailingEnds_.push_back(handle);
        return;
    }
    if (field->kind == model::FieldKind::Field) {
        // The field marks get a run to themselves: it is closed before and after, so that neither
        // the text in front nor the result shares it. Begin mark, instruction and separator lie
        // together in one run.
        run_ = nullptr;
        TXML* run = StartRun();
        if (start) {
            TXML* begin = XmlAddWChild(run, "fldChar");
            XmlAddWAttr(begin, "fldCharType", "begin");
            WriteDocxFormFieldData(begin, *field);
            TXML* instr = XmlAddWChild(run, "instrText");
            instr->Text = u" " + field->instruction + u" ";
            // An index entry has no result, so nothing separates its code from one; the space
            // that stands for it in the text is not written either.
            if (field->fieldCode != model::FieldCode::IndexEntry)
                XmlAddWAttr(XmlAddWChild(run, "fldChar"), "fldCharType", "separate");
            else
                inFieldCode_ = true;
        } else {
            XmlAddWAttr(XmlAddWChild(run, "fldChar"), "fldCharType", "end");
            inFieldCode_ = false;
        }
        run_ = nullptr;
    } else if (field->kind == model::FieldKind::ShapeAnchor) {
        // The drawing is written once, at the anchor's start; the end tag adds nothing.
        if (start)
            if (model::TShape* shape = ShapeOf(field->shape))
                WriteDrawing(*shape, StartRun());
    } else if (field->kind == model::FieldKind::NoteReference) {
        // Notes cannot contain references to other notes, so a reference within a note is passed
        // over. At the end tag, a reference that no text or number has brought out yet is written.
        if (start && noteKind_ == 0)
            WriteNoteReference(*field);
        else if (!start)
            FlushPendingReference();
    } else if (field->kind == model::FieldKind::Bookmark && !(field->flags & model::FieldFlag::HiddenBookmark)) {
        // Bookmark marks are children of the paragraph, not of a run, so the open run has to end
        // here; otherwise later text would be added to it and land before the bookmark.
        run_ = nullptr;
        TXML* mark = XmlAddWChild(paragraph_, start ? "bookmarkStart" : "bookmarkEnd");
        // Start and end are paired by this number. The top bit is masked so that the number cannot
        // turn negative, 0x80000005 becoming 5, and the trailing ends in WriteParagraph must use
        // the same mask.
        XmlAddWAttrInt(mark, "id", static_cast<int>(field->Handle() & 0x7FFFFFFF));
        if (start)
            XmlAddWAttrW(mark, "name", field->instruction);
    }
}

// Writes the characters from start up to end of one paragraph; an end that is negative or too
// large means up to its end. Properties come first, then the stream is walked item by item, and
// the formatting of the paragraph mark and a closed section's properties are added to the
// properties once the walk has found them.
void DocxWriter::WriteParagraph(int index, int start, int end, TXML* container) {
    model::TPar& par = *doc_.Paragraph(index);
    // May rewrite the stream, so the data pointer and the size are taken only after it.
    model::NormalizeParagraphStream(par);
    paragraph_ = XmlAddWChild(container, "p");
    run_ = nullptr;
    const model::TStyle* style = StyleOf(par.format);
    // Created ahead of any run because it has to be the paragraph's first child. It is filled in
    // two steps and removed at the end if it stayed empty.
    TXML* pPr = XmlAddWChild(paragraph_, "pPr");
    const ParFormat styleBase = StyleParBase(style);
    const model::TField* dropCap =
        (par.flags & model::ParFlag::DropCap) && start == 0 && noteKind_ == 0 ? model::GetDropCapObject(par) : nullptr;
    if (dropCap && dropCap->dropCap) {
        // The drop cap stands alone in a framed paragraph before the rest.
        ParFormat format = model::DefaultParFormat();
        model::SetParFormatAttr(format, PA::Style, model::GetParFormatAttr(par.format, PA::Style));
        model::CopyParFormatAttr(format, PA::LeftIndent, par.format);
        model::CopyParFormatAttr(format, PA::PageBreakBefore, par.format);
        model::SetParFormatAttr(format, PA::KeepWithNext, 1);
        // The framed paragraph takes over just the style, left indent and page break, and is kept
        // with the next paragraph so that the large letter cannot be parted from its text.
        WriteParProps(pPr, format, styleBase);
        TXML* frame = XmlAddWChild(pPr, "framePr");
        XmlAddWAttr(frame, "dropCap", dropCap->dropCap->position == 2 ? "margin" : "drop");
        XmlAddWAttrInt(frame, "lines", dropCap->dropCap->lines);
        XmlAddWAttr(frame, "wrap", "around");
        XmlAddWAttr(frame, "vAnchor", "text");
        XmlAddWAttr(frame, "hAnchor", dropCap->dropCap->position == 2 ? "page" : "text");
        if (dropCap->dropCap->distance > 0)
            XmlAddWAttrInt(frame, "hSpace", dropCap->dropCap->distance);
    } else {
        // Also reached when the object exists but has no drop cap data. Clearing the pointer keeps
        // its end tag from splitting the paragraph below.
        dropCap = nullptr;
        WriteParProps(pPr, par.format, styleBase);
        // A collapsed heading, in the element of the 2012 extension that older readers ignore.
        if (model::GetParFormatAttr(par.format, PA::Collapsed) == 1)
            XmlAddChild(pPr, "w15:collapsed");
    }
    // Must be set before the first run is opened, since each run is compared with it.
    runBase_ = StyleCharBase(style);
    const int length = par.Length();
    if (end < 0 || end > length)
        end = length;
    const std::uint8_t* data = par.Stream().Data();
    const int size = par.Stream().Size();
    // The paragraph's tags are what differs from the program's default format, where the
    // model starts every paragraph; the document's own defaults may differ from it.
    state_ = model::DefaultCharFormat();
    // Counts the character positions passed since the start of the paragraph, including those
    // skipped; start and end are compared with it.
    int chars = 0;
    bool sectionEnd = false;
    std::uint32_t sectionClosed = 0;
    markReached_ = false;
    lastOfRange_ = index == rangeLast_;
    // Ends that lay after the previous paragraph's mark.
    std::vector<std::uint32_t> deferred;
    // The handles are moved out first, and markReached_ is already false again, because
    // WriteObjectTag would otherwise put the same ends back into the list it is being fed from.
    deferred.swap(deferredEnds_);
    for (const std::uint32_t handle : deferred)
        WriteObjectTag(false, handle);
    for (int pos = 0; pos < size;) {
        const int itemLength = model::StreamItemLength(data, pos, size);
        // A byte other than zero begins a stretch of text; a zero byte begins a tag.
        if (data[pos] != 0) {
            // Cuts the stretch to the requested range. With 10 characters passed, a stretch of 8,
            // a start of 12 and an end of 15, from is 2 and count is min(8, 5) - 2 = 3, which are
            // characters 12 to 14.
            const int from = std::max(start - chars, 0);
            const int count = std::min(itemLength, end - chars) - from;
            if (count > 0) {
                // The stream holds text in the code page that belongs to the font in force, so the
                // page is worked out for every stretch.
                codePage_ = files::CharsetToCodePage(state_[CS::Font]);
                const char* bytes = reinterpret_cast<const char*>(data + pos + from);
                // The first call measures and the second converts; a result of 0 leaves the text
                // empty.
                const int wide = MultiByteToWideChar(codePage_, 0, bytes, count, nullptr, 0);
                std::u16string text(static_cast<std::size_t>(std::max(wide, 0)), u'\0');
                if (wide > 0)
                    MultiByteToWideChar(codePage_, 0, bytes, count, text.data(), wide);
                AppendText(text);
            }
            chars += itemLength;
            pos += itemLength;
            continue;
        }
        // An item that starts with a zero byte but does not have a tag's length is stepped over
        // unread.
        if (itemLength != model::kTagSize) {
            pos += itemLength;
            continue;
        }
        const int type = data[pos + 1];
        const std::uint32_t value = model::TagValueAt(data, pos);
        pos += itemLength;
        // An attribute tag's type is also its slot in the state. This happens before any range
        // check, so a range that starts in mid-paragraph still begins with the right formatting. A
        // tag that repeats the current value does not split the run.
        if (type <= TagType::LastAttribute) {
            if (state_[type] != static_cast<std::int32_t>(value)) {
                state_[type] = static_cast<std::int32_t>(value);
                run_ = nullptr;
            }
            continue;
        }
        const bool character = model::TagInSet(model::kCharacterTags, type);
        // Some tags stand for a character and take up one position; they are counted even where
        // they lie before the range.
        if (character) {
            if (chars >= end)
                break;
            ++chars;
            // The tag has just been counted, so its own position is chars - 1. With a start of 3,
            // a tag at position 2 makes chars 3 and is skipped, while one at position 3 makes it 4
            // and is written.
            if (chars <= start)
                continue;
        } else if (chars < start) {
            continue;
        }
        switch (type) {
        case TagType::Special:
            // The layout keeps a tab's stop kind in the value's second byte.
            switch (value & 0xFF) {
            case CharCode::ParagraphEnd:
            case CharCode::CellEnd:
            case CharCode::SectionBreak:
            // These characters produce no content, since the end of the element stands for them.
            // Setting the flag makes WriteObjectTag treat later ends as lying behind the mark.
            case CharCode::RowEnd: markReached_ = true; break;
            case CharCode::ColumnBreak: XmlAddWAttr(XmlAddWChild(StartRun(), "br"), "type", "column"); break;
            case CharCode::LineBreak: XmlAddWChild(StartRun(), "br"); break;
            case CharCode::PageBreak: XmlAddWAttr(XmlAddWChild(StartRun(), "br"), "type", "page"); break;
            case CharCode::Tab: XmlAddWChild(StartRun(), "tab"); break;
            case CharCode::NonBreakingHyphen: XmlAddWChild(StartRun(), "noBreakHyphen"); break;
            case CharCode::OptionalHyphen: XmlAddWChild(StartRun(), "softHyphen"); break;
            // The model keeps these spaces and dashes as special characters; in the file they are
            // ordinary text, so they join the surrounding text element.
            case CharCode::NonBreakingSpace: AppendText(u"\u00A0"); break;
            case CharCode::EmDash: AppendText(u"\u2014"); break;
            case CharCode::EnDash: AppendText(u"\u2013"); break;
            case CharCode::EnSpace: AppendText(u"\u2002"); break;
            case CharCode::EmSpace: AppendText(u"\u2003"); break;
            case CharCode::QuarterEmSpace: AppendText(u"\u2005"); break;
            case CharCode::NoteNumber:
                // In the body the number is the visible place of a waiting reference, whose
                // element the reader numbers by itself. In a note's own text it becomes the mark
                // that repeats the note's number.
                if (pendingReference_.id >= 0)
                    FlushPendingReference();
                else if (noteKind_ != 0)
                    XmlAddWChild(StartRun(), noteKind_ == 2 ? "endnoteRef" : "footnoteRef");
                break;
            default: break;
            }
            break;
        case TagType::Wide: AppendText(std::u16string(1, static_cast<char16_t>(value))); break;
        case TagType::Shape:
            if (model::TShape* shape = ShapeOf(value)) {
                // A waiting reference came before the shape in the stream and has to come before
                // it in the file.
                FlushPendingReference();
                WriteDrawing(*shape, StartRun());
            }
            break;
        case TagType::SectionBreak:
            // Just remembered here: the section's properties belong behind the mark's run
            // properties, which are known only after the walk.
            sectionEnd = true;
            sectionClosed = value;
            markReached_ = true;
            break;
        case TagType::ObjectStart: WriteObjectTag(true, value); break;
        case TagType::ObjectEnd:
            // Ends the framed paragraph. From here on paragraph_ and pPr mean the second one, so
            // the mark's formatting and a closed section go there.
            if (dropCap && value == dropCap->Handle()) {
                // The paragraph goes on in a second one with its own properties.
                dropCap = nullptr;
                paragraph_ = XmlAddWChild(container, "p");
                run_ = nullptr;
                pPr = XmlAddWChild(paragraph_, "pPr");
                ParFormat format = par.format;
                // The frame already carries the page break; repeating it would push the text to
                // another page, away from its initial.
                model::SetParFormatAttr(format, PA::PageBreakBefore, 0);
                WriteParProps(pPr, format, styleBase);
                break;
            }
            WriteObjectTag(false, value);
            break;
        default: break;
        }
    }
    // The paragraph mark keeps the formatting in force at its end; the properties of a section
    // the paragraph closes follow it, as the schema orders them.
    WriteRunProps(pPr, state_, RunBaseFor(state_));
    if (sectionEnd) {
        // Looked up by handle; a handle that fits no section writes no section properties.
        for (int s = 0; s < doc_.SectionCount(); ++s)
            if (doc_.Section(s)->Handle() == sectionClosed) {
                WriteSectionProps(pPr, *doc_.Section(s));
                break;
            }
    }
    // Nothing differed from the style, so the paragraph goes without the element.
    if (pPr->Count() == 0) {
        paragraph_->Remove(pPr);
        FreeXmlTree(pPr);
    }
    if (paragraph_->Count() > 0) {
        TXML* last = paragraph_->Child(paragraph_->Count() - 1);
        // A run that was opened but received no content is dropped when it is the last child; its
        // properties alone would say nothing.
        if (last->Name == "w:r" && (last->Count() == 0 || (last->Count() == 1 && last->Child(0)->Name == "w:rPr"))) {
            paragraph_->Remove(last);
            FreeXmlTree(last);
        }
    }
    run_ = nullptr;
    for (const std::uint32_t handle : trailingEnds_)
        XmlAddWAttrInt(XmlAddWChild(container, "bookmarkEnd"), "id", static_cast<int>(handle & 0x7FFFFFFF));
    trailingEnds_.clear();
}

// Converts twentieths of a point into the file's units: the width into eighths of a point and the
// spacing into whole points. A width of 10, half a point, gives 10 * 8 / 20 = 4, and a spacing of
// 80 gives 4. Multiplying first keeps thin lines from being rounded away.
void DocxWriter::WriteBorder(TXML* parent, std::string_view side, const model::Border& border) {
    TXML* e = XmlAddWChild(parent, side);
    const char* style = FindDocxName(kDocxBorderStyles, border.style);
    // A style without a name in the table, no border among them, is written as "nil", which also
    // cancels a border from a style.
    XmlAddWVal(e, style ? style : "nil");
    XmlAddWAttrInt(e, "sz", border.width * 8 / 20);
    XmlAddWAttrInt(e, "space", border.spacing / 20);
    XmlAddWAttr(e, "color", border.color == model::kAutoColor ? "auto" : Hex6(border.color));
}

namespace {

bool InTable(const model::TPar& par) { return model::GetParFormatAttr(par.format, PA::InTable) == 1; }

// Finds the row through the row-end tag in the paragraph that closes it. The callback goes on as
// long as it returns true, so the walk stops at the first tag with a handle; a paragraph without
// one gives null.
const model::TTableRow* RowOf(const model::TPar& par) {
    std::uint32_t handle = 0;
    model::ForEachParagraphTag(par, [&](int, int, int type, std::uint32_t value) {
        if (type == TagType::RowEnd)
            handle = value;
        return handle == 0;
    });
    return handle ? model::TableRowFromHandle(handle) : nullptr;
}

// Stops at the first cell-end tag, so found keeps the answer instead of being overwritten by a
// later tag.
bool EndsCell(const model::TPar& par) {
    bool found = false;
    model::ForEachParagraphTag(par, [&](int, int, int type, std::uint32_t) {
        found = type == TagType::CellEnd;
        return !found;
    });
    return found;
}

// The unit "dxa" is a twentieth of a point, the one the model's widths are in, so values pass
// through unchanged.
void AddWidth(TXML* parent, std::string_view name, std::int32_t value) {
    TXML* e = XmlAddWChild(parent, name);
    XmlAddWAttrInt(e, "w", value);
    XmlAddWAttr(e, "type", "dxa");
}

void AddShading(TXML* parent, COLORREF color) {
    TXML* shd = XmlAddWChild(parent, "shd");
    XmlAddWVal(shd, "clear");
    XmlAddWAttr(shd, "color", "auto");
    XmlAddWAttr(shd, "fill", color == model::kAutoColor ? "auto" : Hex6(color));
}

// The sides of a cell margin in the schema's order (top, left, bottom, right) with the index of
// each in the margins of a row or a cell (left, top, right, bottom).
constexpr std::pair<const char*, int> kMarginSides[4] = {{"top", 1}, {"left", 0}, {"bottom", 3}, {"right", 2}};

// The table-level properties; against null all of them, else those that differ from base. The
// table's own properties (base null) also give its indent and fixed layout. The children stand
// in the schema's order, which strict readers hold files to.
void WriteTableLevelProps(TXML* parent, const model::TableRowRecord& row, const model::TableRowRecord* base,
                          std::int32_t indent = 0) {
    // Written also when the row has no width but the base has one: the zero is needed to undo the
    // table's value for this row. The unit is fiftieths of a percent, so 5000 is the full width.
    if (row.preferredWidth != 0 || (base && base->preferredWidth != 0)) {
        TXML* width = XmlAddWChild(parent, "tblW");
        XmlAddWAttrInt(width, "w", row.preferredWidth);
        XmlAddWAttr(width, "type", "pct");
    }
    if (!base || base->alignment != row.alignment) {
        static const char* const names[3] = {"left", "center", "right"};
        XmlAddWVal(XmlAddWChild(parent, "jc"), names[std::clamp(row.alignment, 0, 2)]);
    }
    if (!base)
        AddWidth(parent, "tblInd", indent);
    // For the table itself an automatic fill is the default and left out. For a row it is written
    // as soon as it differs, even when automatic, because the table's colour would show through
    // otherwise.
    if ((!base && row.shading != model::kAutoColor) || (base && base->shading != row.shading))
        AddShading(parent, row.shading);
    if (!base)
        XmlAddWAttr(XmlAddWChild(parent, "tblLayout"), "type", "fixed");
    TXML* margins = XmlAddWChild(parent, "tblCellMar");
    for (const auto& [side, k] : kMarginSides)
        if (!base || base->margins[k] != row.margins[k])
            AddWidth(margins, side, row.margins[k]);
}

}  // namespace

// Writes the run of whole rows that begins at first as one table. Rows are collected before
// anything is written, because the grid is made from the cell edges of every row together.
int DocxWriter::WriteTable(int first, int last, TXML* container) {
    struct Row {
        int first, end;
        const model::TableRowRecord* record;
    };
    std::vector<Row> rows;
    for (int p = first; p <= last && InTable(*doc_.Paragraph(p));) {
        int end = p;
        // A row reaches up to its row-end paragraph. If the range stops before that, the row is
        // not whole; it ends the collection and is left to WriteRange, which writes it as plain
        // paragraphs.
        while (end <= last && !doc_.IsRowEndParagraph(end))
            ++end;
        const model::TTableRow* row = end <= last ? RowOf(*doc_.Paragraph(end)) : nullptr;
        if (!row)
            break;
        rows.push_back({p, end, &row->record});
        p = end + 1;
    }
    // Returning first tells the caller that nothing was written here and that the paragraph is
    // still to be dealt with.
    if (rows.empty())
        return first;
    // The distinct edges of all rows become the borders of the grid columns. Rows with edges 0,
    // 1000, 3000 and 0, 2000, 3000 give 0, 1000, 2000, 3000, which makes three columns of 1000.
    std::vector<std::int32_t> edges;
    for (const Row& row : rows) {
        edges.push_back(row.record->left);
        for (int c = 0; c < row.record->cellCount && c < model::kMaxTableCells; ++c)
            edges.push_back(row.record->cells[c].right);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // Every edge looked up below was put into the list above, so the search lands on an exact
    // match. The one bound to watch is the cell count, which must be cut the same way in both
    // places.
    auto edgeIndex = [&](std::int32_t x) {
        return static_cast<int>(std::lower_bound(edges.begin(), edges.end(), x) - edges.begin());
    };
    TXML* tbl = XmlAddWChild(container, "tbl");
    TXML* tblPr = XmlAddWChild(tbl, "tblPr");
    const model::TableRowRecord& head = *rows.front().record;
    // The first row speaks for the whole table, with the leftmost edge of any row as its indent;
    // later rows write where they depart from it.
    WriteTableLevelProps(tblPr, head, nullptr, edges.front());
    TXML* grid = XmlAddWChild(tbl, "tblGrid");
    for (std::size_t i = 1; i < edges.size(); ++i)
        XmlAddWAttrInt(XmlAddWChild(grid, "gridCol"), "w", edges[i] - edges[i - 1]);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const model::TableRowRecord& record = *rows[r].record;
        TXML* tr = XmlAddWChild(tbl, "tr");
        if (r > 0) {
            TXML* ex = XmlAddWChild(tr, "tblPrEx");
            WriteTableLevelProps(ex, record, &head);
        }
        TXML* trPr = XmlAddWChild(tr, "trPr");
        // An indented row skips this many grid columns on the left; the width of the gap is given
        // as well further down.
        const int before = edgeIndex(record.left);
        if (before > 0)
            XmlAddWVal(XmlAddWChild(trPr, "gridBefore"), std::to_string(before));
        const int cells = model::CellsOf(record);
        // The index of the row's right end; a row without cells ends where it begins. Columns left
        // over are skipped: with 4 edges and a row ending at edge 2, 4 - 1 - 2 = 1 column remains.
        const int lastEdge = cells > 0 ? edgeIndex(record.cells[cells - 1].right) : before;
        if (lastEdge + 1 < static_cast<int>(edges.size()))
            XmlAddWVal(XmlAddWChild(trPr, "gridAfter"), std::to_string(static_cast<int>(edges.size()) - 1 - lastEdge));
        if (record.left != edges.front())
            AddWidth(trPr, "wBefore", record.left - edges.front());
        if (record.height != 0) {
            // A negative height is exact and a positive one a minimum: -400 is written as 400 with
            // "exact".
            TXML* height = XmlAddWChild(trPr, "trHeight");
            XmlAddWAttrInt(height, "val", std::abs(record.height));
            XmlAddWAttr(height, "hRule", record.height < 0 ? "exact" : "atLeast");
        }
        if (record.cannotSplit)
            XmlAddWChild(trPr, "cantSplit");
        if (record.headerRow)
            XmlAddWChild(trPr, "tblHeader");
        if (trPr->Count() == 0) {
            tr->Remove(trPr);
            FreeXmlTree(trPr);
        }
        int p = rows[r].first;
        for (int c = 0; c < cells; ++c) {
            const model::TableCell& cell = record.cells[c];
            TXML* tc = XmlAddWChild(tr, "tc");
            TXML* tcPr = XmlAddWChild(tc, "tcPr");
            // The number of grid columns between the cell's two edges. In the example of the grid
            // above, the first row's second cell runs from edge 1 to edge 3 and so spans two.
            const int span = edgeIndex(cell.right) - edgeIndex(c > 0 ? record.cells[c - 1].right : record.left);
            if (span > 1)
                XmlAddWVal(XmlAddWChild(tcPr, "gridSpan"), std::to_string(span));
            if (cell.relativeWidth)
                XmlAddChild(tcPr, "qlr:tcRelativeWidth")->Tag = 1;
            // The top cell of a vertical merge restarts it and the cells below continue it; the
            // start wins if both flags are set.
            if (cell.merged || cell.mergeStart)
                XmlAddWVal(XmlAddWChild(tcPr, "vMerge"), cell.mergeStart ? "restart" : "continue");
            TXML* borders = XmlAddWChild(tcPr, "tcBorders");
            WriteBorder(borders, "top", cell.borders[model::CellSide::Top]);
            WriteBorder(borders, "left", cell.borders[model::CellSide::Left]);
            WriteBorder(borders, "bottom", cell.borders[model::CellSide::Bottom]);
            WriteBorder(borders, "right", cell.borders[model::CellSide::Right]);
            if (cell.shading != model::kAutoColor)
                AddShading(tcPr, cell.shading);
            TXML* margins = XmlAddWChild(tcPr, "tcMar");
            // Sides that follow the row are left out, so that the margins of the table or of the
            // row's exceptions apply.
            for (const auto& [side, k] : kMarginSides)
                if (cell.margins[k] != model::kMarginFromRow)
                    AddWidth(margins, side, cell.margins[k]);
            static const char* const aligns[3] = {"top", "center", "bottom"};
            XmlAddWVal(XmlAddWChild(tcPr, "vAlign"), aligns[std::min<int>(cell.verticalAlign, 2)]);
            // The cell's paragraphs, up to the one that ends it.
            const int cellFirst = p;
            // p runs on through the row's cells, and the row-end paragraph is never written, as
            // the end of the row element stands for it.
            while (p < rows[r].end) {
                const bool ends = EndsCell(*doc_.Paragraph(p));
                WriteParagraph(p, 0, -1, tc);
                ++p;
                if (ends)
                    break;
            }
            // The schema demands a paragraph in every cell, so a cell for which no paragraph was
            // left gets an empty one.
            if (p == cellFirst)
                XmlAddWChild(tc, "p");
        }
    }
    return rows.back().end + 1;
}

// Writes the main text, or just the chosen range, and then the properties of the section it ends
// in. Earlier sections were already written in the paragraphs that close them; the final one has
// no such paragraph and goes straight into the body.
void DocxWriter::WriteBody() {
    TXML* body = XmlAddWChild(parts_[documentPart_].root, "body");
    int first = 0, firstOffset = 0, last = -1, lastOffset = -1;
    // Other stories share the paragraph list, so the last paragraph of the main text has to be
    // looked for.
    for (int p = 0; p < doc_.ParagraphCount(); ++p)
        if (doc_.GetStoryOfParagraph(p) == model::Story::Main)
            last = p;
    if (!frame_.options.wholeDocument) {
        first = frame_.options.range.start.paragraph;
        firstOffset = frame_.options.range.start.offset;
        last = frame_.options.range.end.paragraph;
        lastOffset = frame_.options.range.end.offset;
    }
    // Remembers the real end, because the section check below must still count the empty paragraph
    // that is dropped next.
    const int storyLast = last;
    // The document's last paragraph has no mark of its own; a reader makes it again.
    if (frame_.options.wholeDocument && last > 0 && doc_.Paragraph(last)->Length() == 0)
        --last;
    WriteRange(first, firstOffset, last, lastOffset, body);
    // A copied table selection ends in an empty paragraph and takes no section along. In other
    // cases the section's properties are written only if the section ends within the range, so a
    // copied fragment does not bring the page setup of text it left out.
    if (frame_.options.clipboard && frame_.options.tableSelectionKind != 0)
        XmlAddWChild(body, "p");
    else if (doc_.SectionCount() > 0 && last >= 0)
        if (model::TSection* section = doc_.GetSectionOfParagraph(last); section && section->lastParagraph <= storyLast)
            WriteSectionProps(body, *section);
}

// Walks the paragraphs and lets WriteTable take as many as it can before falling back to
// WriteParagraph. It is entered again for notes, headers and footers while an outer range is still
// in progress.
void DocxWriter::WriteRange(int first, int firstOffset, int last, int lastOffset, TXML* body) {
    const int savedLast = rangeLast_;
    rangeLast_ = last;
    // Puts the outer range's last paragraph back however this function is left; WriteParagraph
    // uses it to decide where late ends go.
    struct Restore {
        int& value;
        int saved;
        ~Restore() { value = saved; }
    } restore{rangeLast_, savedLast};
    for (int p = first; p <= last && p < doc_.ParagraphCount(); ++p) {
        // A range that starts inside its first paragraph cannot take that paragraph's row as a
        // whole, so it is written as text even if it lies in a table.
        if (InTable(*doc_.Paragraph(p)) && (p > first || firstOffset == 0)) {
            const int next = WriteTable(p, last, body);
            if (next > p) {
                frame_.paragraphCounter += next - p;
                // The loop adds one by itself, so p is set to the last paragraph the table used
                // up.
                p = next - 1;
                continue;
            }
        }
        // The offsets belong to the two ends of the range; paragraphs between them are written
        // whole.
        WriteParagraph(p, p == first ? firstOffset : 0, p == last ? lastOffset : -1, body);
        ++frame_.paragraphCounter;
        // Paragraphs inside notes are counted as well, but do not report progress.
        if (noteKind_ == 0)
            files::UpdateSaveProgress(frame_);
    }
}

// Writes a story into its own container in the middle of another paragraph. An object whose range
// cannot be found leaves the container as it is.
void DocxWriter::WriteStory(std::uint32_t object, TXML* container, int noteKind) {
    model::DocRange range;
    if (!files::LocateObjectRange(doc_, object, range))
        return;
    // Everything that describes the paragraph in progress. A new member of that kind must be added
    // here and restored below, or a note would disturb the text around its reference.
    struct Saved {
        TXML* paragraph;
        TXML* run;
        CharFormat state, runBase;
        int noteKind;
        PendingReference pending;
        bool markReached, lastOfRange;
        std::vector<std::uint32_t> deferred;
    } saved{paragraph_, run_, state_, runBase_, noteKind_, pendingReference_, markReached_, lastOfRange_, std::move(deferredEnds_)};
    deferredEnds_.clear();
    noteKind_ = noteKind;
    pendingReference_ = {};
    const int before = container->Count();
    WriteRange(range.start.paragraph, 0, range.end.paragraph, -1, container);
    // Notes, headers and footers need at least one paragraph, so a story that wrote nothing gets
    // an empty one.
    if (container->Count() == before)
        XmlAddWChild(container, "p");
    paragraph_ = saved.paragraph;
    run_ = saved.run;
    state_ = saved.state;
    runBase_ = saved.runBase;
    noteKind_ = saved.noteKind;
    pendingReference_ = saved.pending;
    markReached_ = saved.markReached;
    lastOfRange_ = saved.lastOfRange;
    deferredEnds_ = std::move(saved.deferred);
}

// Creates the part for a kind of note at its first use and returns the same one afterwards. Kinds
// are 1 and 2 and serve directly as indexes.
PackagePart& DocxWriter::EnsureNotesPart(int kind) {
    if (notesParts_[kind])
        return *notesParts_[kind];
    const bool endnotes = kind == 2;
    PackagePart& part = AddPart(endnotes ? u"word/endnotes.xml" : u"word/footnotes.xml", endnotes ? "w:endnotes" : "w:footnotes",
                                DocxContentType(endnotes ? "endnotes" : "footnotes"));
    part.root->PreserveSpace = 1;
    DeclareWordNamespaces(part.root);
    AddRelationship(parts_[documentPart_], DocxRelationshipType(endnotes ? "/endnotes" : "/footnotes"),
                    endnotes ? "endnotes.xml" : "footnotes.xml");
    // Bit 1 of the setting belongs to the footnotes' separator line and bit 2 to the endnotes'.
    const bool line = (doc_.noteSeparators & (endnotes ? 2 : 1)) != 0;
    const char* types[2] = {"separator", "continuationSeparator"};
    // The two separators take ids 0 and 1, which is why the counters for real notes start at 2;
    // WriteNoteSettings refers to the same pair.
    for (int id = 0; id < 2; ++id) {
        TXML* note = XmlAddWChild(part.root, endnotes ? "endnote" : "footnote");
        XmlAddWAttr(note, "type", types[id]);
        XmlAddWAttrInt(note, "id", id);
        TXML* p = XmlAddWChild(note, "p");
        TXML* spacing = XmlAddWChild(XmlAddWChild(p, "pPr"), "spacing");
        XmlAddWAttr(spacing, "after", "0");
        XmlAddWAttr(spacing, "line", "240");
        XmlAddWAttr(spacing, "lineRule", "auto");
        // With the line switched off, the separator note is still written but its paragraph stays
        // empty, so a reader shows none instead of its own default.
        if (line)
            XmlAddWChild(XmlAddWChild(p, "r"), types[id]);
    }
    notesParts_[kind] = &part;
    return part;
}

// Writes the note's text into the notes part at once but holds the reference itself back: its
// formatting comes in tags behind the object's start and is not known yet. The number given out
// here ties the two together.
void DocxWriter::WriteNoteReference(const model::TField& reference) {
    const int kind = reference.endnote ? 2 : 1;
    PackagePart& part = EnsureNotesPart(kind);
    const int id = noteIds_[kind]++;
    TXML* note = XmlAddWChild(part.root, kind == 2 ? "endnote" : "footnote");
    XmlAddWAttrInt(note, "id", id);
    if (reference.linked)
        WriteStory(reference.linked->Handle(), note, kind);
    // Set after the story, because WriteStory restores the values from before it on return.
    // Closing the run makes the reference start one of its own.
    run_ = nullptr;
    pendingReference_ = {kind == 2, (reference.flags & model::FieldFlag::AutoNumber) == 0, id};
}

void DocxWriter::FlushPendingReference() {
    // No reference is waiting. Ids are never negative, so -1 is free to mean this.
    if (pendingReference_.id < 0)
        return;
    const PendingReference pending = pendingReference_;
    // Cleared before the element is written, so that the reference comes out once however many
    // callers ask for it.
    pendingReference_ = {};
    run_ = nullptr;
    TXML* e = XmlAddWChild(StartRun(), pending.endnote ? "endnoteReference" : "footnoteReference");
    if (pending.custom)
        XmlAddWAttr(e, "customMarkFollows", "1");
    XmlAddWAttrInt(e, "id", pending.id);
    // Closed again, so that following text does not share the reference's run.
    run_ = nullptr;
}

void DocxWriter::WriteHeaderFooterReferences(TXML* sectPr, const model::TSection& section) {
    // Stands in the order of the header slots, two kinds to each word; a change in that order has
    // to be followed here.
    static const char* const types[model::HeaderSlot::Count] = {"even", "default", "even", "default", "first", "first"};
    for (int slot = 0; slot < model::HeaderSlot::Count; ++slot) {
        const std::uint32_t object = section.headerFooter[slot];
        // A slot without a live object gets no reference, and a reader then uses the one of the
        // section before.
        if (!object || !model::FieldFromHandle(object))
            continue;
        const bool footer = slot == model::HeaderSlot::EvenFooter || slot == model::HeaderSlot::Footer ||
                            slot == model::HeaderSlot::FirstFooter;
        // Headers and footers are counted apart and across sections: header1.xml, footer1.xml,
        // header2.xml.
        const std::string number = std::to_string(footer ? footerFiles_++ : headerFiles_++);
        const std::string file = (footer ? "footer" : "header") + number + ".xml";
        PackagePart& part = AddPart(u"word/" + std::u16string(file.begin(), file.end()), footer ? "w:ftr" : "w:hdr",
                                    DocxContentType(footer ? "footer" : "header"));
        part.root->PreserveSpace = 1;
        DeclareWordNamespaces(part.root);
        const std::string id = AddRelationship(parts_[documentPart_], DocxRelationshipType(footer ? "/footer" : "/header"), file);
        TXML* reference = XmlAddWChild(sectPr, footer ? "footerReference" : "headerReference");
        XmlAddWAttr(reference, "type", types[slot]);
        XmlAddAttr(reference, "r:id", id);
        PackagePart* owner = currentPart_;
        // The reference belongs to the document part, but what the header contains, such as
        // pictures, must be related from the header's own part. The former part is put back
        // afterwards for the text that goes on.
        currentPart_ = &part;
        WriteStory(object, part.root, 0);
        currentPart_ = owner;
    }
}

// Builds all parts in memory first and touches the disk only afterwards, so a failure while
// building leaves an existing file alone. It is meant to run once per writer, since parts and
// counters are not reset.
int DocxWriter::Write() {
    // Must be the first part, as WriteContentTypes finds it at index 0. This one and the package
    // relationships go in without AddPart, because neither is listed among the content types'
    // overrides.
    parts_.push_back({u"[Content_Types].xml", NewRoot("Types")});
    PackagePart& rels = parts_.emplace_back(PackagePart{u"_rels/.rels", NewRoot("Relationships")});
    XmlAddAttr(rels.root, "xmlns", DocxSchemaUri("/package/2006/relationships"));
    // The paths have to match those of the parts added below. The numbers here are apart from the
    // writer's own counter, as ids need to be unique only within one relationships part.
    const std::pair<const char*, std::string> packageRels[] = {
        {"word/document.xml", DocxRelationshipType("/officeDocument")},
        {"docProps/core.xml", DocxSchemaUri("/package/2006/relationships/metadata/core-properties")},
        {"docProps/app.xml", DocxRelationshipType("/extended-properties")}};
    int number = 1;
    for (const auto& [target, type] : packageRels) {
        TXML* r = XmlAddChild(rels.root, "Relationship");
        XmlAddAttr(r, "Id", "rId" + std::to_string(number++));
        XmlAddAttr(r, "Type", type);
        XmlAddAttr(r, "Target", target);
    }
    // Taken just before the part is added, so it is that part's index; later code finds the
    // document through it.
    documentPart_ = parts_.size();
    PackagePart& document = AddPart(u"word/document.xml", "w:document", DocxContentType("document.main"));
    document.root->PreserveSpace = 1;
    DeclareWordNamespaces(document.root);
    currentPart_ = &document;
    WriteSettings();
    WriteDocumentProperties();
    AssignStyleIds();
    // A first pass over every paragraph, all stories included, to learn which character styles
    // occur and which of them the note marks carry. Later steps compare against these results, so
    // they must be complete before anything formatted is written.
    for (int p = 0; p < doc_.ParagraphCount(); ++p) {
        int noteMark = -1;  // inside a note mark: 0 footnote, 1 endnote
        model::ForEachParagraphTag(*doc_.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            const auto number = static_cast<std::int32_t>(value);
            // The upper limit keeps a stray large number from creating a style for each index
            // beneath it. The count is the highest index plus one, so a single use of 5 means six
            // styles, 0 to 5.
            if (type == CS::CharStyle && number >= 0 && number < 4096) {
                characterStyleCount_ = std::max(characterStyleCount_, number + 1);
                // The first style met inside a mark of that kind is taken; later ones do not
                // replace it.
                if (noteMark >= 0 && noteStyles_[noteMark] < 0)
                    noteStyles_[noteMark] = number;
            } else if (type == model::TagType::ObjectStart) {
                const model::TField* field = model::FieldFromHandle(value);
                // Both the reference in the text and the number in the note count as marks.
                // Whether it is an endnote is read from the linked object where there is one, and
                // from the field itself otherwise.
                noteMark = field && (field->kind == model::FieldKind::NoteNumber ||
                                     field->kind == model::FieldKind::NoteReference)
                               ? (field->linked ? field->linked->endnote : field->endnote) ? 1 : 0
                               : -1;
            } else if (type == model::TagType::ObjectEnd) {
                noteMark = -1;
            }
            return true;
        });
    }
    // One style cannot carry both names, so when both kinds use the same style the footnotes keep
    // it.
    if (noteStyles_[1] == noteStyles_[0])
        noteStyles_[1] = -1;
    // A kind without notes still keeps its formats in a style of its own. (A kind whose notes
    // name no style gets none: a reader would put its note numbers under the new style.)
    const int noteStories[2] = {model::Story::Footnotes, model::Story::Endnotes};
    for (int k = 0; k < 2; ++k)
        if (noteStyles_[k] < 0 && doc_.StoryCount(noteStories[k]) == 0)
            noteStyles_[k] = characterStyleCount_++;
    // These three depend on the final number of character styles, because a reference to a style
    // past the count is not written. They also collect the fonts for the table that follows.
    WriteNumbering();
    WriteStyles();
    WriteBody();
    // A separator line switched off lives only in the notes parts: without notes, both parts are
    // written all the same so that a reader finds the separators as they are.
    if ((doc_.noteSeparators & 3) != 3) {
        EnsureNotesPart(1);
        EnsureNotesPart(2);
    }
    // These last steps describe what has been written, so they stand after the body and after the
    // forced notes parts. The content types come at the very end, as the font table adds a part.
    WriteNoteSettings();
    WriteFontTable();
    WriteContentTypes();

    // A picture that could not be stored fails the save here, before a file is opened.
    if (mediaFailed_)
        return files::SaveResult::Failed;
    if (!frame_.options.toMemory)
        return !frame_.targetPath.empty() && WritePackageFile(frame_.targetPath) ? files::SaveResult::Ok
                                                                                   : files::SaveResult::Failed;
    // A memory save (a copy for the clipboard) goes through a file of our own in the
    // temporary folder, removed afterwards.
    static int memorySaves = 0;
    char16_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // The call returns 0 on failure, and the size it would need when the buffer is too small; in
    // both cases folder holds no usable path.
    if (length == 0 || length > MAX_PATH)
        return files::SaveResult::Failed;
    // Thread number and counter together keep the names of simultaneous and successive saves
    // apart.
    const std::u16string path = std::u16string(folder, length) +
                                Utf8ToWide("quillora-copy-" + std::to_string(GetCurrentThreadId()) + "-" +
                                           std::to_string(++memorySaves) + ".docx");
    int result = files::SaveResult::Failed;
    if (WritePackageFile(path)) {
        // Opened in this inner block so that the stream is closed before the file is deleted;
        // Windows does not delete a file that is still open in this way.
        std::ifstream in(WideToUtf8(path), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An empty result means that reading back failed, as a finished archive is never empty;
        // the save then stays failed.
        if (!bytes.empty()) {
            files::WriteOutputBytes(bytes.data(), bytes.size(), frame_);
            result = files::SaveResult::Ok;
        }
    }
    // Reached after a failed write too, so that nothing stays behind in the temporary folder.
    DeleteFileW(path.c_str());
    return result;
}

// Serialises the trees in the order they were added, each followed by its relationships, and adds
// the pictures last. It only reads the trees.
bool DocxWriter::WritePackageFile(const std::u16string& path) {
    TZipFile zip;
    if (!zip.Open(path))
        return false;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const PackagePart& part = parts_[i];
        // A size hint for the one part that grows with the text: 1000 paragraphs reserve 512000
        // characters. The others pass 0 and leave it to the serialiser.
        const std::size_t capacity = i == documentPart_ ? 512 * static_cast<std::size_t>(doc_.ParagraphCount()) : 0;
        zip.AddMemory(XmlToString(part.root, kDeclaration, capacity), part.path);
        if (part.relationships) {
            // Relationships live in a folder beside their part: those of "word/document.xml" go to
            // "word/_rels/document.xml.rels". For a part at the root the folder stays empty.
            const std::size_t slash = part.path.rfind(u'/');
            const std::u16string folder = slash == std::u16string::npos ? u"" : part.path.substr(0, slash + 1);
            const std::u16string name = part.path.substr(folder.size());
            zip.AddMemory(XmlToString(part.relationships, kDeclaration), folder + u"_rels/" + name + u".rels");
        }
        if (zip.Failed)
            return false;
    }
    for (const Media& m : media_) {
        // Set anew for every picture, as it covers just the next entry. PNG and JPEG data is
        // already compressed, so packing it again would cost time for little gain.
        zip.StoreNext = true;
        zip.AddMemory(m.bytes, u"word/media/" + Utf8ToWide(m.name));
    }
    return zip.Close();
}

}  // namespace docx_write

// Keeps the ASCII letters and digits of a name, so "Heading 1" becomes "Heading1". A name in
// another script can come out empty, and DocxStyleIds then makes an id up.
std::u16string DocxStyleIdOf(std::u16string_view name) {
    std::u16string id;
    for (const char16_t c : name)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            id += c;
    return id;
}

// Returns one id per name, in the order of the names. For "Heading 1" followed by "Heading1" the
// second gets "Heading1" and the first, finding it taken, "Style0".
std::vector<std::u16string> DocxStyleIds(const std::vector<std::u16string>& names) {
    std::vector<std::u16string> ids(names.size());
    int generated = 0;
    // From the last style to the first: a later style keeps an id that an earlier one wants.
    for (std::size_t i = names.size(); i-- > 0;) {
        std::u16string id = DocxStyleIdOf(names[i]);
        // The search also passes over places that are not filled yet; they are empty and cannot
        // match, because an empty id has been ruled out first.
        if (id.empty() || std::find(ids.begin(), ids.end(), id) != ids.end())
            id = Utf8ToWide("Style" + std::to_string(generated++));
        ids[i] = id;
    }
    return ids;
}

// In the model, a character below 9 stands for the number of that level; the file writes it as a
// percent sign and a digit from 1. The sequence 0, ".", 1 becomes "%1.%2". Other characters pass
// unchanged.
std::u16string DocxLevelText(std::u16string_view numberText) {
    std::u16string text;
    for (const char16_t c : numberText) {
        if (c < 9) {
            text += u'%';
            text += static_cast<char16_t>(u'1' + c);
        } else {
            text += c;
        }
    }
    return text;
}


int WriteDocxPackage(files::SaveFrame& frame) {
    // Tested before the writer is made, because its constructor already takes a reference to the
    // document. The writer lives for this one save and frees its trees when it goes.
    if (!frame.document)
        return files::SaveResult::Failed;
    docx_write::DocxWriter writer(frame);
    return writer.Write();
}

void RegisterDocxWriter() { files::RegisterDocumentWriter(files::DocFormat::Docx, WriteDocxPackage); }

}  // namespace formats
