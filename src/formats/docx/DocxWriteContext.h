// The DOCX writer's state, shared by its units: DocxWriter.cpp writes the package, the
// properties, styles, numbering and the body; DocxWriterPictures.cpp writes the drawings and
// the media parts they refer to.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "files/WriterBuffer.h"
#include "files/XML.h"
#include "model/Borders.h"
#include "model/FormatRecords.h"

namespace model {
class TDoc;
class TDocGraphic;
class TField;
class TSection;
class TShape;
class TStyle;
}  // namespace model

namespace formats::docx_write {

using model::CharFormat;
using model::ParFormat;
using model::TDoc;
namespace CS = model::CharSlot;
namespace PA = model::ParAttr;
namespace TagType = model::TagType;
namespace CharCode = model::CharCode;

inline constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";


// "RRGGBB" in lower case, red first, of a Windows colour.
std::string Hex6(std::uint32_t color);
// The shape behind a tag's handle; null for a stale handle.
model::TShape* ShapeOf(std::uint32_t handle);
TXML* NewRoot(std::string_view name);
// "xmlns:" declarations of the given prefixes ("w", "r" and so on).
void DeclareNamespaces(TXML* root, std::initializer_list<const char*> prefixes);
// The namespaces of the document, header, footer and notes parts.
void DeclareWordNamespaces(TXML* root);
// One of the program's own markers, written as a comment "name=value".
void AddMarker(TXML* parent, std::string_view name, std::string_view value);
// The bare element when on, with "w:val"="0" when off.
void AddOnOff(TXML* parent, std::string_view name, bool on);

// The part trees of one package, freed with it.
struct PackagePart {
    std::u16string path;  // with "/"
    TXML* root;
    TXML* relationships = nullptr;
};

class DocxWriter {
public:
    explicit DocxWriter(files::SaveFrame& frame) : frame_(frame), doc_(*frame.document) {}
    ~DocxWriter() {
        for (PackagePart& part : parts_) {
            FreeXmlTree(part.root);
            FreeXmlTree(part.relationships);
        }
    }

    int Write();
    // The built package as an archive at path, replacing a file there only when complete.
    bool WritePackageFile(const std::u16string& path);

private:
    PackagePart& AddPart(std::u16string path, std::string_view rootName, std::string contentType);
    std::string AddRelationship(PackagePart& owner, std::string_view type, std::string_view target);
    void WriteContentTypes();
    void WriteSettings();
    // The note settings name the separator notes, for the kinds of notes the body wrote.
    void WriteNoteSettings();
    void WriteDocumentProperties();
    void AssignStyleIds();
    void WriteStyles();
    void WriteNumbering();
    // The font table: each font the runs and styles name, with its family kind and pitch.
    void WriteFontTable();
    // The numId of a list: its place in the document's lists from 1; 0 for none.
    int ListNumber(std::uint32_t handle) const;
    void WriteRunProps(TXML* parent, const CharFormat& chars, const CharFormat& base);
    void WriteParProps(TXML* pPr, const ParFormat& format, const ParFormat& base);
    void WriteSectionProps(TXML* parent, const model::TSection& section);
    void WriteBody();
    // Paragraphs and tables of a range into container; lastOffset -1: the whole last paragraph.
    void WriteRange(int first, int firstOffset, int last, int lastOffset, TXML* container);
    // A note's or a header's or footer's text, written into container with the writer's
    // paragraph state kept around it. noteKind: 1 footnote, 2 endnote, 0 neither.
    void WriteStory(std::uint32_t object, TXML* container, int noteKind);
    PackagePart& EnsureNotesPart(int kind);
    void WriteNoteReference(const model::TField& reference);
    void FlushPendingReference();
    void WriteHeaderFooterReferences(TXML* sectPr, const model::TSection& section);
    // Writes the table whose first row starts at paragraph first; the paragraph after it, or
    // first when no whole row starts there.
    int WriteTable(int first, int last, TXML* container);
    void WriteBorder(TXML* parent, std::string_view side, const model::Border& border);
    // The picture as a media part of the package; the relationship id from the current part.
    std::string WriteMediaPart(model::TDocGraphic& picture);
    void WriteDrawing(model::TShape& shape, TXML* run);
    void WriteHorizontalRule(const model::TShape& shape, TXML* run);
    // A list level's picture bullet as VML.
    void WriteVmlPicture(model::TShape& bullet, TXML* parent);
    void WriteParagraph(int index, int start, int end, TXML* container);
    TXML* StartRun();
    TXML* CurrentText();
    void AppendText(std::u16string_view text);
    void WriteObjectTag(bool start, std::uint32_t handle);
    const model::TStyle* StyleOf(const ParFormat& format) const;
    // What a reader gives a paragraph of that style before its own properties: the style along
    // its based-on chain over the defaults.
    ParFormat StyleParBase(const model::TStyle* style) const;
    CharFormat StyleCharBase(const model::TStyle* style) const;
    // The attributes a reader gives a run that leaves them out: the paragraph style's, with
    // those of the note-reference style the run names over them.
    CharFormat RunBaseFor(const CharFormat& chars) const;

    files::SaveFrame& frame_;
    TDoc& doc_;
    std::deque<PackagePart> parts_;  // references stay valid as parts are added
    std::vector<std::pair<std::u16string, std::string>> overrides_;
    int nextRelationship_ = 0;
    std::size_t documentPart_ = 0;
    TXML* settings_ = nullptr;  // the settings part's root, completed once the body is written
    std::vector<std::u16string> styleIds_;
    // Paragraph being written.
    TXML* paragraph_ = nullptr;
    TXML* run_ = nullptr;
    CharFormat state_{};
    CharFormat runBase_{};
    unsigned codePage_ = 1252;
    bool inFieldCode_ = false;
    // The document fonts the written runs and styles name, in the order they were first named.
    std::vector<std::int32_t> fontsNamed_;
    // Runs name character styles by their index in the reader's list of them; the document
    // keeps no list of its own, so the package carries one empty style per index used.
    std::int32_t characterStyleCount_ = 0;
    // The character styles the note marks carry (footnotes, endnotes; -1 none): written under
    // the reference styles' names so that a reader finds the marks again.
    std::int32_t noteStyles_[2] = {-1, -1};
    int noteKind_ = 0;                     // of the story being written
    bool markReached_ = false;             // the paragraph's end mark has been written
    bool lastOfRange_ = false;
    int rangeLast_ = -1;                   // the last paragraph of the range being written
    std::vector<std::uint32_t> deferredEnds_;
    // Bookmark ends after the mark of a range's last paragraph: written after the paragraph, so
    // that they take its mark in.
    std::vector<std::uint32_t> trailingEnds_;
    PackagePart* notesParts_[3] = {};      // by kind
    int noteIds_[3] = {0, 2, 2};
    int headerFiles_ = 1, footerFiles_ = 1;
    PackagePart* currentPart_ = nullptr;  // receives the relationships of what is written
    struct Media {
        std::string name;  // "image1.png"
        std::string bytes;
    };
    std::vector<Media> media_;
    int mediaCounter_ = 0;
    int drawingCounter_ = 0;  // the last "wp:docPr" id given
    bool pngUsed_ = false, jpegUsed_ = false;
    bool mediaFailed_ = false;
    // A note reference whose element waits for the reference's formatting.
    struct PendingReference {
        bool endnote = false;
        bool custom = false;
        int id = -1;
    } pendingReference_;
};

}  // namespace formats::docx_write
