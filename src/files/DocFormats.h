// Document format codes: their names, file-dialog filters, extensions and short names, the
// mapping to the Save As dialog's filter index, and the readers and writers registered for
// each code. Readers of the other formats (Word binary, DOCX, ODT, Write, clipboard HTML,
// plain text) and their writers live above this layer and register at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "model/Document.h"

namespace files {

class OpenContext;
struct SaveFrame;

namespace DocFormat {
using namespace model::DocFormat;
inline constexpr int Count = 7;               // codes 0..6 have table entries
inline constexpr int Detect = 7;              // 7 and above: detect the format
inline constexpr int HtmlClipboard = 0xF000;  // memory sources only
}  // namespace DocFormat

// Empty for codes without an entry.
std::u16string FormatDisplayName(int format);
std::u16string FormatFilter(int format);
std::u16string FormatExtension(int format);
std::u16string FormatShortName(int format);
// The code whose extension the path has (compared without case); -1 when none has it.
int FormatOfExtension(const std::u16string& path);
// The path with its extension replaced by the format's (appended when it has none).
std::u16string ChangeFileExtension(const std::u16string& path, int format);

// The table allows saving the format (ODT and Write do not) and a writer is registered for it.
bool CanSaveFormat(int format);
// The Save As dialog lists the saveable formats only: RTF 1, DOC 2, DOCX 3, COD 4, TXT 5.
int FormatToSaveFilterIndex(int format);
// 0 (RTF) for an index outside the list.
int SaveFilterIndexToFormat(int index);
// The Save As dialog's filter text: the saveable formats' filters joined by "|".
std::u16string SaveDialogFilter();

// A reader fills the context's document and answers true on success.
using DocumentReader = bool (*)(OpenContext& context);
// A writer writes the frame's document (0) or fails (2).
using DocumentWriter = int (*)(SaveFrame& frame);
// Null removes the registration. RTF (0 and 4) is registered from the start.
void RegisterDocumentReader(int format, DocumentReader reader);
void RegisterDocumentWriter(int format, DocumentWriter writer);
// The HTML writer (save flag 0x02) is not tied to a format code.
void RegisterHtmlWriter(DocumentWriter writer);
DocumentReader FindDocumentReader(int format);
DocumentWriter FindDocumentWriter(int format);
DocumentWriter FindHtmlWriter();

}  // namespace files
