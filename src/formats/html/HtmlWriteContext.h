// The state the HTML writer's units share for one page: the writer's base style, ids and note
// numbers, the symbol-free picture bookkeeping, and the paragraph being written with its pending
// run. Internal to the writer.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/WriterBuffer.h"
#include "formats/html/HtmlWriter.h"
#include "model/DocObjects.h"
#include "model/Document.h"

namespace formats::html_writer {

struct Context {
    Context(files::SaveFrame& f) : frame(f), doc(*f.document) {}

    files::SaveFrame& frame;
    model::TDoc& doc;
    WebExport* web = nullptr;
    bool clipboard = false;
    std::u16string outputFolder;  // with its trailing "/"; empty for a memory save
    model::ParFormat basePar{};
    std::string baseParCss;
    model::CharFormat baseChars{};
    model::CharFormat hyperlink{};
    int firstMain = 0, lastMain = 0;
    std::unordered_map<std::uint32_t, int> ids;          // object handle -> id number
    std::unordered_map<std::uint32_t, int> noteNumbers;  // reference mark -> running number
    int pictureCounter = 0;
    // Characters of symbol fonts drawn as pictures: the format they were drawn in (font, size,
    // bold, italic and colour), the code and the picture's relative name.
    struct SymbolGlyph {
        model::CharFormat key;
        int code;
        std::u16string name;
    };
    std::vector<SymbolGlyph> glyphs;

    // The paragraph being written.
    int paragraph = 0;
    int story = 0;
    model::CharFormat cur{};
    std::string pending;
    model::TField* link = nullptr;
    model::TField* symbolField = nullptr;
    model::TField* replacedResult = nullptr;  // a NOTEREF whose result the number replaces
    model::TField* currentNote = nullptr;     // the note body being written
    bool inToc = false;
    bool inListNumber = false;
    bool inNoteNumber = false;  // inside a note-number object, which writes the number

    void Out(std::string_view text) { files::WriteOutputText(text, frame); }
    int IdOf(std::uint32_t handle) {
        const auto found = ids.find(handle);
        if (found != ids.end())
            return found->second;
        const int id = static_cast<int>(ids.size()) + 1;
        ids.emplace(handle, id);
        return id;
    }
};

// HtmlWriter.cpp
void FlushRun(Context& c);
COLORREF ResolveAutoTextColor(Context& c, COLORREF color, int paragraph);
// Writes the paragraphs first..last of a story (tables included); the cell paragraphs of a table
// call back into it.
void WriteParagraphs(Context& c, int first, int last);
void WriteParagraph(Context& c, int index);
// The number of a note written where its note-number character stands, linked to the reference.
void WriteNoteNumberCharacter(Context& c);

// HtmlWriterObjects.cpp
// Writes the table that starts at paragraph first and returns the index of its last paragraph.
int WriteTable(Context& c, int first, int last);
// bulletScale, when above 0, is the percentage both sides of an inline picture are shown at
// (a picture bullet, sized by its list number's font).
void WriteShape(Context& c, std::uint32_t shape, std::int32_t bulletScale = 0);
void WriteObjectTag(Context& c, bool start, std::uint32_t handle, const std::uint8_t* data, int& pos, int size);
std::string FormatNoteNumber(Context& c, const model::TField& reference);
// An image of one character of a symbol font (code 0xF000 + the byte); false when the page has
// no folder to put it in.
bool WriteSymbolPicture(Context& c, char16_t code);
// The relative name a shape's picture takes, naming it now when Save as Web Page did not.
std::u16string PictureNameOf(Context& c, std::uint32_t shape);

}  // namespace formats::html_writer
