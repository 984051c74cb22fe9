// The ODT reader's entry: the package's parts, settings.xml, the order of reading and the clean-up
// after it.
#include "formats/odt/OdtReader.h"

#include <algorithm>
#include <optional>

#include "files/DocFormats.h"
#include "files/ReaderFields.h"
#include "files/ReaderStyles.h"
#include "files/UnpackedZip.h"
#include "files/XmlReader.h"
#include "formats/odt/OdtContext.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Section.h"

namespace formats {

OdtReadContext::OdtReadContext(files::OpenContext& context, const OdtParts& odtParts)
    : open(context), doc(context.document), parts(odtParts) {
    content = styles = settings = meta = EmptyXmlNode();
    emitted = run = base = doc.defaultCharFormat;
    defaultChar = model::DefaultCharFormat();
    defaultPar = model::DefaultParFormat();
}

OdtReadContext::~OdtReadContext() {
    for (TXML* tree : {content, styles, settings, meta})
        FreeXmlTree(tree);
}

namespace {

// The switches the package formats share, set to ODT's rules for the parse of the parts.
class OdtParseMode : public XmlReadSwitches {
public:
    OdtParseMode() : XmlReadSwitches(false, true, true) {}
};

TXML* Parse(const std::string& text) { return text.empty() ? EmptyXmlNode() : ParseXml(text); }

void ReadSettings(OdtReadContext& rc) {
    const TXML* root = OdtChild(rc.settings, "office:settings");
    const TXML* views = OdtFindNamed(OdtFindNamed(root, "config:config-item-set", u"ooo:view-settings", "config:name"),
                                     "config:config-item-map-indexed", u"Views", "config:name");
    const TXML* view = OdtChild(views, "config:config-item-map-entry");
    const auto number = [&](std::u16string_view name, int def) {
        const TXML* item = OdtFindNamed(view, "config:config-item", name, "config:name");
        if (IsEmptyXmlNode(item))
            return def;
        const std::string text = OdtNarrow(OdtOwnText(item));
        return text.empty() || text.size() > 9 || text.find_first_not_of("-0123456789") != std::string::npos
                   ? def
                   : std::stoi(text);
    };
    const int type = number(u"ZoomType", 0);
    const int mode = type == 1 ? 2 : type == 2 ? 3 : type == 3 ? 1 : 0;
    rc.doc.SetZoomAndLayoutMode(number(u"ZoomFactor", 100), mode);
    const TXML* configuration = OdtFindNamed(root, "config:config-item-set", u"ooo:configuration-settings", "config:name");
    const TXML* relative = OdtFindNamed(configuration, "config:config-item", u"TabsRelativeToIndent", "config:name");
    rc.tabsRelativeToIndent = OdtOwnText(relative) != u"false";
}

// A closing empty paragraph after a section break takes the break's place: the section after
// the break holds nothing.
void DropEmptyLastSection(model::TDoc& doc) {
    const int last = doc.GetStoryEnd(model::Story::Main);
    if (last <= doc.GetStoryStart(model::Story::Main) || doc.ParLength(last) != 0 || doc.SectionCount() < 2)
        return;
    model::TPar& before = *doc.Paragraph(last - 1);
    if (before.Length() == 0 || before.PlainText().Data()[before.Length() - 1] != model::CharCode::SectionBreak)
        return;
    std::uint8_t* s = before.Stream().Data();
    const int size = before.Stream().Size();
    int at = -1;
    for (int pos = 0; pos < size;) {
        const int n = model::StreamItemLength(s, pos, size);
        if (s[pos] == 0 && n == model::kTagSize && model::TagTypeAt(s, pos) == model::TagType::SectionBreak)
            at = pos;
        pos += n;
    }
    if (at < 0)
        return;
    doc.DeleteParagraphs(last, 1);
    model::TSection* dropped = doc.Section(doc.SectionCount() - 1);
    if (doc.DetachSection(dropped))
        delete dropped;
    s[at + 1] = model::TagType::Special;
    s[at + 2] = model::CharCode::ParagraphEnd;
    s[at + 3] = s[at + 4] = s[at + 5] = 0;
    before.PlainText().Data()[before.Length() - 1] = model::CharCode::ParagraphEnd;
    before.StreamChanged();
}

}  // namespace

bool ReadOdtParts(files::OpenContext& open, const OdtParts& parts) {
    OdtReadContext rc(open, parts);
    // Lists come with their definitions: no numbering to convert after loading.
    open.listTableRead = true;
    // The text of the body is read a child at a time after the styles: a large document never
    // sits in memory as a whole tree.
    std::optional<TXmlPullReader> body;
    std::unique_ptr<TXmlPullReader> styles;
    {
        OdtParseMode mode;
        body.emplace(parts.content, std::vector<std::string>{"office:document-content", "office:body", "office:text"});
        rc.content = body->ReadHead();
        if (IsEmptyXmlNode(rc.content)) {
            ClearXmlAttrs();
            return false;
        }
        if (parts.stylesSource) {
            styles = std::make_unique<TXmlPullReader>(std::move(parts.stylesSource),
                                                      std::vector<std::string>{"office:document-styles", "office:styles"});
            rc.styles = styles->ReadHead();
            rc.stylesStream = styles.get();
        } else {
            rc.styles = Parse(parts.styles);
        }
        rc.settings = Parse(parts.settings);
        rc.meta = Parse(parts.meta);
    }
    try {
        ReadSettings(rc);
        rc.ReadStyles();
        rc.WalkBody(OdtChild(OdtChild(rc.content, "office:body"), "office:text"));
        if (!rc.WalkStreamedBody(*body)) {
            ClearXmlAttrs();
            return false;
        }
        // A cut-off content part would open as the text before the cut, which a save would
        // write over the whole document: refused. A cut-off styles part keeps what it holds.
        if (body->EndedEarly()) {
            ClearXmlAttrs();
            open.Refuse(files::RefusalKind::Damaged, u"its document text (content.xml) is cut off");
            return false;
        }
        rc.WalkBody(OdtChild(rc.meta, "office:meta"));
    } catch (...) {
        // What was read stays.
    }
    rc.autoParStyles.AssignFrom(model::TStyleList());
    rc.autoTextStyles.AssignFrom(model::TStyleList());
    DropEmptyLastSection(rc.doc);
    rc.RetargetOutlineLinks();
    if (rc.hasChapterFields)
        rc.RetargetChapterFields();
    files::CloseOpenFields(open);
    for (int i = 0; i < rc.doc.SectionCount(); ++i)
        model::ClampPageSetup(rc.doc.Section(i)->pageSetup);
    return true;
}

bool ReadOdt(files::OpenContext& context) {
    if (!context.zip)
        return false;
    TUnpackedZip& zip = *context.zip;
    std::string manifest;
    // An encrypted package's parts cannot be read: refused rather than opened empty.
    if (ReadZipEntry(zip, zip.Prefix + u"META-INF/manifest.xml", manifest) &&
        manifest.find("encryption-data") != std::string::npos)
        return false;
    OdtParts parts;
    if (!ReadZipEntry(zip, zip.Prefix + u"content.xml", parts.content))
        return false;
    parts.stylesSource = OpenZipXmlEntry(zip, zip.Prefix + u"styles.xml");
    if (!parts.stylesSource && zip.IndexOf(zip.Prefix + u"styles.xml") >= 0)
        files::NoteStylesLeftOut(context);
    ReadZipEntry(zip, zip.Prefix + u"settings.xml", parts.settings);
    ReadZipEntry(zip, zip.Prefix + u"meta.xml", parts.meta);
    parts.extract = [&zip](const std::u16string& href) -> std::string {
        // Only the package's own entries: no addresses, absolute paths or ".." parts.
        if (href.empty() || href.find(u':') != std::u16string::npos)
            return {};
        const std::u16string name = SafeZipEntryName(href);
        if (name.empty())
            return {};
        const std::u16string key = zip.Prefix + name;
        return ExtractZipEntry(zip, key) ? WideToUtf8(key) : std::string();
    };
    return ReadOdtParts(context, parts);
}

void RegisterOdtReader() { files::RegisterDocumentReader(model::DocFormat::Odt, ReadOdt); }

}  // namespace formats
