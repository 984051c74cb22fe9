// Paste: outside content (the clipboard or a dropped data object, a file, dropped bytes, one
// character) is read into a hidden transfer document that knows where it will go, and then
// inserted at the selection. The clipboard and the readers and writers live above editing:
// they are reached through the two narrow interfaces declared here, wired at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/Document.h"

namespace editing {

namespace PasteSource {
enum : std::uint8_t { Clipboard = 0, File = 1, DroppedData = 2, Character = 3 };
}  // namespace PasteSource

namespace PasteOption {
enum : std::uint8_t {
    AtCaret = 0x1,         // insert at the caret, keep the selection, no table modes or note-end check
    NoSmartSpacing = 0x2,  // dropped data: no spaces added or removed at the joints
};
}  // namespace PasteOption

namespace PasteCommand {
enum : std::int32_t {
    Paste = 3360, AsEnvironment = 3380, NewRows = 3381, NewColumns = 3382, Cells = 3383, CellContents = 3384
};
}  // namespace PasteCommand

// Standard clipboard formats by number; the named formats are registered by the clipboard.
namespace ClipFormat {
enum : std::uint32_t {
    None = 0, Text = 1, Bitmap = 2, MetafilePicture = 3, Dib = 8, UnicodeText = 13, EnhancedMetafile = 14,
    FileList = 15, Locale = 16
};
}  // namespace ClipFormat
inline constexpr std::string_view kRtfFormatName = "Rich Text Format";
inline constexpr std::string_view kHtmlFormatName = "HTML Format";
inline constexpr std::string_view kNonWholeWordsFormatName = "Non-whole Words";
inline constexpr std::string_view kColumnBlockFormatName = "Column Block";
inline constexpr std::string_view kTableSelectionTypeFormatName = "Table Selection Type";
inline constexpr std::string_view kFileDescriptorFormatName = "FileGroupDescriptor";

// The locale of a clipboard locale value: a primary language alone (up to 1023) gets the
// default sublanguage.
inline std::uint32_t NormalizeClipboardLocale(std::uint32_t value) { return value <= 1023 ? value + 0x400 : value; }

// What the clipboard holds, by the clipboard manager's reckoning.
namespace ClipContent {
enum : int { Nothing = 0, Text = 1, Rtf = 2, Html = 3, Picture = 4, Files = 5 };
}  // namespace ClipContent

// One paste request.
struct TPasteData {
    std::uint8_t source = PasteSource::Clipboard;
    std::uint8_t options = 0;
    std::int32_t command = PasteCommand::Paste;
    std::uint32_t clipboardFormat = ClipFormat::None;  // 0: choose one
    std::u16string filePath;                            // source File
    std::int32_t documentFormat = 7;                    // source File: 7 and more detect
    std::string droppedData;                            // source DroppedData: RTF
    std::int32_t character = 0;                         // source Character: a UTF-16 code
    std::u16string fontName;                            // source Character: empty keeps the font
    std::uint8_t fromKeyboard = 0;                      // source Character: the keyboard's code page
};

struct PasteArguments : ActionArguments {
    TPasteData data;
};

// The clipboard as paste sees it (or the data object of a drop, presented the same way).
class PasteClipboard {
public:
    virtual ~PasteClipboard() = default;
    // Waits up to waitMs for the clipboard; false when it cannot be opened.
    virtual bool Open(int waitMs) = 0;
    virtual void Close() = 0;
    virtual int ContentKind() = 0;  // ClipContent
    // The formats offered, in the clipboard's own order.
    virtual std::vector<std::uint32_t> Formats() = 0;
    // The number of a registered format; 0 when it is not registered.
    virtual std::uint32_t NamedFormat(std::string_view name) = 0;
    // The data of a format, falling back through the manager's own list when it cannot be had.
    // Pictures come as file images: a bitmap or DIB as a BMP file, metafiles as their files.
    virtual bool GetData(std::uint32_t format, std::string& data) = 0;
    // The files of a file list (format 15).
    virtual std::vector<std::u16string> Files() = 0;
    // The clipboard-history item being pasted; false when none is.
    virtual bool HistoryItem(std::uint32_t& format, std::string& data) = 0;
};
// Not owned; null: no clipboard (every clipboard paste does nothing).
void SetPasteClipboard(PasteClipboard* clipboard);
PasteClipboard* CurrentPasteClipboard();
// The locale the clipboard names for its text (format 16), normalised; 0 when it names none.
std::uint32_t ClipboardLocale(PasteClipboard& clipboard);

// The readers and writers paste uses (the file layer installs them).
class PasteTransfer {
public:
    virtual ~PasteTransfer() = default;
    // Reads data of a document format (0 RTF, 6 plain text, 0xF000 clipboard HTML) into the
    // transfer document, whose switches carry the paste-target marks. paragraphs: read.
    virtual bool Open(model::TDoc& transfer, std::string_view data, int format,
                      const std::vector<std::u16string>& namesInUse, int& paragraphs) = 0;
    // Reads a file; format in: the format asked for (7 detect), out: the one read.
    virtual bool OpenFile(model::TDoc& transfer, const std::u16string& path, int& format,
                          const std::vector<std::u16string>& namesInUse, int& paragraphs) = 0;
    // The range written as RTF in memory; empty on failure.
    virtual std::string RangeAsRtf(model::TDoc& document, const model::DocRange& range) = 0;
    // The main story as text.
    virtual std::u16string TextOf(model::TDoc& document) = 0;
    // Whether a reader of the clipboard's HTML is registered.
    virtual bool HtmlReaderRegistered() = 0;
};
// Not owned; null: no readers (every paste of a document format fails quietly).
void SetPasteTransfer(PasteTransfer* transfer);
PasteTransfer* CurrentPasteTransfer();

// Unicode text data of the clipboard (two bytes a unit, low byte first) up to its first NUL;
// an odd last byte is dropped.
std::u16string WideOfBytes(std::string_view bytes);

// The format to read: asked (when present), else by the content kind; plain asks for text.
// 0 when nothing fits.
std::uint32_t ChoosePasteFormat(PasteClipboard& clipboard, bool plain, std::uint32_t asked, bool htmlReader);

// The hidden document a paste reads into, with the marks that tell the readers where its text
// will go (the target story and table at the selection's start or the caret).
std::unique_ptr<model::TDoc> NewTransferDocument(model::TDoc& target, bool keepTables);

// The same for a place that is not the selection: at, and whether it lies in a table.
std::unique_ptr<model::TDoc> NewTransferDocumentAt(model::TDoc& target, const model::DocPosition& at, bool inTable,
                                                   bool keepTables);

// A copy of one range of the document at destination, carried through RTF in memory and
// inserted with insertionFlags (InsertFlag): false (nothing changed) when no readers are
// installed or the round trip fails.
bool CopyRangeThroughTransfer(model::TDoc& document, const model::DocRange& range,
                              const model::DocPosition& destination, int insertionFlags);

// The range of a transfer document inserted at a position: written as RTF in memory, read
// back into a fresh transfer document and inserted as a formatted block. False when the round
// trip fails (nothing changes then).
bool InsertTransferRange(model::TDoc& target, model::TDoc& transfer, const model::DocRange& range,
                         const model::DocPosition& at);

// The instruction of the SYMBOL field around a pasted private-use character.
std::u16string SymbolFieldInstruction(std::int32_t character, std::u16string_view fontName);

// Action 14. Failures end quietly (nothing recorded) unless a message is due.
void Paste(model::TDoc& document, const TPasteData& data);
void PasteAction(model::TDoc& document, ActionArguments* arguments);
// Runs action 14 with a file source (command 3360).
void InsertFileAsPaste(model::TDoc& document, const std::u16string& path, std::uint8_t options);
// The number of pastes running program-wide.
int PastesInProgress();
void InstallPaste();

}  // namespace editing
