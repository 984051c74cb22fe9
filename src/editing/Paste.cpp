#include "editing/Paste.h"

#include <algorithm>
#include <cstdlib>

#include "editing/DocumentInsertion.h"
#include "editing/EditingHost.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/FieldUpdate.h"
#include "editing/fields/Fields.h"
#include "editing/FormattedText.h"
#include "editing/DeleteText.h"
#include "editing/ObjectTags.h"
#include "editing/ParagraphOperations.h"
#include "editing/tables/TableColumns.h"
#include "editing/tables/TableRecording.h"
#include "editing/tables/TableRows.h"
#include "editing/TextConversion.h"
#include "editing/Formatting.h"
#include "editing/Hyperlinks.h"
#include "editing/lists/ListFormatting.h"
#include "editing/tables/TableSelection.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "layout/CaretScrolling.h"
#include "layout/Lines.h"
#include "model/FormatRecords.h"
#include "model/Fonts.h"
#include "platform/Nls.h"
#include "platform/Keyboard.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/ObjectHandles.h"
#include "model/ParagraphTags.h"
#include "model/Shapes.h"
#include "platform/ServicePorts.h"

namespace editing {

std::u16string WideOfBytes(std::string_view bytes) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

using model::DocPosition;
using model::DocRange;
using model::TDoc;

namespace {

PasteClipboard* gClipboard = nullptr;
PasteTransfer* gTransfer = nullptr;
int gPastesRunning = 0;

constexpr int kHtmlDocumentFormat = 0xF000;
// Raised on a transfer document while its own formatting is changed.
constexpr int kTransferFormattingFlag = 17;
constexpr int kClipboardWaitMs = 10000;

// Switches of the transfer document that tell the readers where the text goes.
namespace TransferFlag {
enum : int {
    NotMainText = model::DocSwitch::FragmentLoad,  // 55
    HeaderFooter = 56,
    InNote = model::DocSwitch::ShapesInlineOnly,   // 57
    InTable = model::DocSwitch::TargetInTable,     // 58
    NoTables = model::DocSwitch::NoTables,         // 59
    ValuesIntoCells = 67,
    Utf16Text = 136,
    FloatingShapesOnly = 174,
};
}  // namespace TransferFlag

struct ClipboardSession {
    PasteClipboard* clipboard = nullptr;
    ~ClipboardSession() {
        if (clipboard)
            clipboard->Close();
    }
};

struct PasteCounter {
    PasteCounter() { ++gPastesRunning; }
    ~PasteCounter() { --gPastesRunning; }
    PasteCounter(const PasteCounter&) = delete;
    PasteCounter& operator=(const PasteCounter&) = delete;
};

// What loading the transfer document gave.
struct PasteLoad {
    std::unique_ptr<TDoc> transfer;
    bool plain = false;
    bool picture = false;
    std::uint32_t format = 0;
};

bool Offers(PasteClipboard& clipboard, std::uint32_t format) {
    if (format == 0)
        return false;
    const std::vector<std::uint32_t> formats = clipboard.Formats();
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

bool IsTextFormat(PasteClipboard& clipboard, std::uint32_t format) {
    return format == ClipFormat::Text || format == ClipFormat::UnicodeText ||
           (format != 0 && format == clipboard.NamedFormat(kFileDescriptorFormatName));
}

// The text format: the first of text, Unicode text or a single-file descriptor, in the
// clipboard's order; text becomes Unicode text when both are there.
std::uint32_t TextFormat(PasteClipboard& clipboard) {
    const std::vector<std::uint32_t> formats = clipboard.Formats();
    for (const std::uint32_t format : formats)
        if (IsTextFormat(clipboard, format)) {
            if (format == ClipFormat::Text && Offers(clipboard, ClipFormat::UnicodeText))
                return ClipFormat::UnicodeText;
            return format;
        }
    return 0;
}

std::string Utf8FromUtf16(std::string_view bytes) {
    std::u16string text = WideOfBytes(bytes);
    // A lone surrogate becomes U+FFFD, so the reader gets valid UTF-8.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            ++i;
        else if (c >= 0xD800 && c < 0xE000)
            text[i] = 0xFFFD;
    }
    return "\xEF\xBB\xBF" + WideToUtf8(text);
}

std::vector<std::u16string> BookmarkNamesOf(TDoc& document) {
    RebuildFieldIndex(document);
    std::vector<std::u16string> names;
    for (const auto& entry : FieldIndexOf(document).bookmarkNames)
        names.push_back(entry.first);
    return names;
}

// A transfer document that holds nothing but one empty paragraph counts as a failed load.
bool IsEmptyTransfer(const TDoc& transfer) {
    // Floating shapes leave no character in the text: their anchors alone are content.
    if (transfer.GetStoryEnd(model::Story::Main) > 0 || transfer.shapes.Count() > 0)
        return false;
    const std::string_view text = transfer.Paragraph(0)->PlainText().View();
    return text.empty() || (text.size() == 1 && static_cast<std::uint8_t>(text[0]) == model::CharCode::ParagraphEnd);
}

// What InsertDocument gave for source, inserted at a position: a plain-text source's input
// text as typed text, any other as a formatted block.
void InsertBrought(TDoc& target, const TDoc& source, const std::string& block, const DocPosition& at, int ends,
                   int flags) {
    if (IsPlainTextSource(source)) {
        InsertPlainText(target, std::string_view(block), at, flags & ~InsertFlag::SelectInserted);
        return;
    }
    InsertFormattedBlock(target, block, at, ends, static_cast<std::uint8_t>(target.GetStoryOfParagraph(at.paragraph)),
                         flags);
}

bool OpenInto(TDoc& target, TDoc& transfer, std::string_view data, int format) {
    PasteTransfer* readers = CurrentPasteTransfer();
    if (!readers)
        return false;
    int paragraphs = 0;
    return readers->Open(transfer, data, format, BookmarkNamesOf(target), paragraphs) && !IsEmptyTransfer(transfer);
}

// A picture larger than the room at the caret (the column, the cell or the page between its
// margins) is shrunk to fit it, keeping its proportions; a smaller one keeps its size.
void FitPastedPicture(TDoc& target, TDoc& transfer) {
    if (transfer.shapes.Count() != 1)
        return;
    auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(transfer.shapes.GetInt(0)),
                                                            model::ModelObjectKind::Shape);
    const auto [width, height] = GetPictureArea(target);
    if (shape && width > 0 && height > 0)
        FitPictureToArea(target, *shape, width, height);
}

// The picture goes at the start of the transfer document's last paragraph.
bool PlacePicture(PasteLoad& load, model::TShape* shape) {
    if (!shape)
        return false;
    TDoc& transfer = *load.transfer;
    model::TPar& paragraph = *transfer.Paragraph(transfer.GetStoryEnd(model::Story::Main));
    model::InsertParagraphTag(paragraph.Stream(), 0, model::TagType::Shape, shape->Handle());
    paragraph.RebuildPlainText();
    paragraph.StreamChanged();
    shape->anchorParagraph = &paragraph;
    load.picture = true;
    return true;
}

bool LoadFromClipboard(TDoc& target, const TPasteData& data, PasteClipboard& clipboard, PasteLoad& load) {
    std::uint32_t format = 0;
    std::string bytes;
    if (std::uint32_t historyFormat = 0; clipboard.HistoryItem(historyFormat, bytes)) {
        format = historyFormat;
    } else {
        PasteTransfer* readers = CurrentPasteTransfer();
        format = ChoosePasteFormat(clipboard, load.plain, data.clipboardFormat,
                                   readers && readers->HtmlReaderRegistered());
        if (format == 0 || !clipboard.GetData(format, bytes))
            return false;
    }
    load.format = format;
    // Text of any kind that opens empty gives way to a device-independent bitmap that came with
    // it, unless a format was asked for.
    const int freshFormat = load.transfer->documentFormat;
    auto openText = [&](int documentFormat) {
        if (OpenInto(target, *load.transfer, bytes, documentFormat))
            return true;
        if (data.clipboardFormat != 0 || !IsEmptyTransfer(*load.transfer) || !Offers(clipboard, ClipFormat::Dib) ||
            !clipboard.GetData(ClipFormat::Dib, bytes))
            return false;
        load.format = ClipFormat::Dib;
        load.plain = false;
        load.transfer->documentFormat = freshFormat;
        load.transfer->SetSwitch(TransferFlag::Utf16Text, false);
        return PlacePicture(load, PictureShapeFromBytes(*load.transfer, bytes, PictureFormat::Bmp));
    };
    if (format == clipboard.NamedFormat(kRtfFormatName))
        return openText(model::DocFormat::Rtf);
    if (format == clipboard.NamedFormat(kHtmlFormatName))
        return openText(kHtmlDocumentFormat);
    if (IsTextFormat(clipboard, format)) {
        if (format == ClipFormat::UnicodeText) {
            load.transfer->SetSwitch(TransferFlag::Utf16Text, true);
            bytes = Utf8FromUtf16(bytes);
        } else if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
            bytes.resize(nul);
        }
        return openText(model::DocFormat::PlainText);
    }
    // A bitmap becomes a PNG picture at 15 twips a pixel; a metafile (a Windows one converted) is
    // kept as an enhanced metafile of its frame's size.
    if (format == ClipFormat::Bitmap || format == ClipFormat::Dib)
        return PlacePicture(load, PictureShapeFromBytes(*load.transfer, bytes, PictureFormat::Bmp));
    if (format == ClipFormat::EnhancedMetafile)
        return PlacePicture(load, PictureShapeFromBytes(*load.transfer, bytes, PictureFormat::Emf));
    if (format == ClipFormat::MetafilePicture)
        return PlacePicture(load, PictureShapeFromBytes(*load.transfer, bytes, PictureFormat::Wmf));
    return false;
}

bool LoadFromFile(TDoc& target, const TPasteData& data, PasteLoad& load) {
    if (PictureTypeOfFile(data.filePath) != PictureFormat::Unknown) {
        return PlacePicture(load, LoadPictureShape(*load.transfer, data.filePath, PictureFormat::Detect, 0));
    }
    PasteTransfer* readers = CurrentPasteTransfer();
    if (!readers)
        return false;
    int format = data.documentFormat, paragraphs = 0;
    if (!readers->OpenFile(*load.transfer, data.filePath, format, BookmarkNamesOf(target), paragraphs))
        return false;
    load.plain = format == model::DocFormat::PlainText;
    return !IsEmptyTransfer(*load.transfer);
}

bool LoadCharacter(const TPasteData& data, PasteLoad& load) {
    const std::int32_t code = data.character;
    if (code <= 0 || code > 0xFFFF)
        return false;
    model::TPar& paragraph = *load.transfer->Paragraph(0);
    if (code >= 32 && code < 127) {
        const std::uint8_t byte = static_cast<std::uint8_t>(code);
        paragraph.Stream().AppendByte(byte);
        paragraph.PlainText().AppendByte(byte);
    } else {
        model::AppendParagraphTag(paragraph.Stream(), model::TagType::Wide, static_cast<std::uint32_t>(code));
        paragraph.PlainText().AppendByte(model::CharCode::WideChar);
    }
    return true;
}

// Whether the selection or caret of the target lies in a table.
bool TargetInTable(TDoc& target) {
    if (target.HasSelection()) {
        for (int i = 0; i < target.selection->Count(); ++i)
            if (target.IsInTable(target.selection->GetRange(i).start.paragraph))
                return true;
        return false;
    }
    return target.IsInTable(target.cursor.paragraph);
}

bool ShouldSmartSpace(TDoc& document, const TPasteData& data, PasteClipboard* clipboard, const PasteLoad& load) {
    if (!(Host().EditFlags() & 0x20) || document.Switch(TypingTempFlag::KeepParagraphFormats) ||
        data.source == PasteSource::Character || load.picture || document.Switch(TempFlag::KeepStatusText))
        return false;
    if (data.command != PasteCommand::Paste && data.command != PasteCommand::AsEnvironment)
        return false;
    if (data.source == PasteSource::Clipboard && clipboard &&
        Offers(*clipboard, clipboard->NamedFormat(kNonWholeWordsFormatName)))
        return false;
    if (data.source == PasteSource::DroppedData && (data.options & PasteOption::NoSmartSpacing))
        return false;
    return true;
}

// Puts a SYMBOL field around the character just pasted before the cursor.
void AddSymbolField(TDoc& document, const TPasteData& data, const DocPosition& start) {
    const DocPosition end = document.cursor;
    if (end.paragraph != start.paragraph || end.offset <= start.offset)
        return;
    model::TField* field = NewDocumentObject(document, model::FieldKind::Field, model::FieldCode::Symbol,
                                             SymbolFieldInstruction(data.character, data.fontName));
    if (!field)
        return;
    (new TInsDelFieldOperation(false, field, ObjectTagMode::Both, {start.paragraph, start.offset, 0},
                               {end.paragraph, end.offset, 0}, 3))
        ->Execute(document);
}

// The Windows code page a pasted character belongs to: the user's own when it holds the
// character, else the first of the others that does; 0 for none (private-use characters).
bool CodePageHolds(UINT page, char16_t character) {
    if (page == 0)
        return false;
    const std::u16string one(1, character);
    const std::string bytes = WideToAnsiCP(one, page);
    return !bytes.empty() && AnsiToWideCP(bytes, page) == one;
}

UINT CodePageOfCharacter(char16_t character) {
    static constexpr UINT kPages[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950};
    auto holds = [&](UINT page) { return CodePageHolds(page, character); };
    if (holds(DefaultCodePage))
        return DefaultCodePage;
    for (const UINT page : kPages)
        if (holds(page))
            return page;
    return 0;
}

// A pasted character takes the font it was chosen in, in its code page's character set; a
// private-use character of that font becomes a SYMBOL field, any other switches the fonts of
// the inserted text to its code page's character set.
void AdjustPastedCharacter(TDoc& document, const TPasteData& data, const DocPosition& start) {
    const DocPosition end = document.cursor;
    if (end.paragraph != start.paragraph || end.offset <= start.offset)
        return;
    UINT page = 0;
    // A character from the keyboard is taken in the keyboard layout's code page when that holds it.
    if (data.fromKeyboard) {
        const UINT keyboard = CodePageOfLocale(LOWORD(reinterpret_cast<DWORD_PTR>(GetKeyboardLayout(0))));
        if (CodePageHolds(keyboard, static_cast<char16_t>(data.character)))
            page = keyboard;
    }
    if (page == 0)
        page = CodePageOfCharacter(static_cast<char16_t>(data.character));
    DocRange inserted{{start.paragraph, start.offset, 0}, {end.paragraph, end.offset, 0}};
    if (!data.fontName.empty() && model::FontManager) {
        const std::int32_t charset =
            page != 0 ? static_cast<std::int32_t>(CharsetOfCodePage(page)) : static_cast<std::int32_t>(SYMBOL_CHARSET);
        model::CharFormat format;
        model::ClearCharAttrs(format);
        format[model::CharSlot::Font] = model::FontManager->FindOrAddDocFont(data.fontName, charset, false);
        if (format[model::CharSlot::Font] >= 0)
            FormatCharacters(document, nullptr, &inserted, format, 0);
    }
    if (data.character >= 0 && model::IsPrivateUseChar(static_cast<std::uint32_t>(data.character))) {
        if (!data.fontName.empty())
            AddSymbolField(document, data, start);
    } else if (page != 0) {
        const std::int32_t choice = -static_cast<std::int32_t>(page);
        ConvertText(document, nullptr, &inserted, ConvertMode::FontCharset, kConvertRestoreSelection, &choice);
    }
}

std::vector<model::TShape*> FloatingShapesOf(TDoc& document) {
    std::vector<model::TShape*> shapes;
    for (int i = 0; i < document.shapes.Count(); ++i)
        if (auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(document.shapes.GetInt(i)),
                                                                   model::ModelObjectKind::Shape);
            shape && shape->Props().wrapMode != model::wmInline)
            shapes.push_back(shape);
    return shapes;
}

// Pasted floating shapes step 180 twips right and down while an edge lies within 36 twips of
// the same edge of a floating shape already on the caret's page, so that copies never hide
// their originals.
void SpreadFloatingShapes(TDoc& document, TDoc& transfer) {
    const std::vector<model::TShape*> pasted = FloatingShapesOf(transfer);
    if (pasted.empty() || document.IsInTable(document.cursor.paragraph))
        return;
    const int page = Host().FirstPageOfParagraph(document, document.cursor.paragraph);
    std::vector<RECT> onPage;
    for (model::TShape* shape : FloatingShapesOf(document))
        if (!shape->anchorParagraph ||
            Host().FirstPageOfParagraph(document, shape->anchorParagraph->index) == page)
            onPage.push_back(shape->Props().rect);
    auto near = [](int a, int b) { return std::abs(a - b) < 36; };
    for (model::TShape* shape : pasted) {
        RECT& rect = shape->Props().rect;
        for (int guard = 0; guard < 1000; ++guard) {
            const bool close = std::any_of(onPage.begin(), onPage.end(), [&](const RECT& other) {
                return near(rect.left, other.left) || near(rect.top, other.top) || near(rect.right, other.right) ||
                       near(rect.bottom, other.bottom);
            });
            if (!close)
                break;
            rect.left += 180;
            rect.right += 180;
            rect.top += 180;
            rect.bottom += 180;
        }
        onPage.push_back(rect);
    }
}

// A clip of the clip library takes on the formatting of its place: its paragraphs (when it has
// several) the target paragraph's indents and spacing where its own differ from the default and
// the target's values where its own are the default, without style, tabs or table; its
// characters the target's size and language, the target's font in the clip's character set,
// and the target's values where its own are the default.
void AdaptClipToItsPlace(TDoc& document, const DocRange& inserted, const model::ParFormat& targetPar,
                         const model::CharFormat& targetChars) {
    if (model::ComparePositions(inserted.end, inserted.start) <= 0)
        return;
    if (inserted.end.paragraph > inserted.start.paragraph) {
        model::ParFormat common = document.Paragraph(inserted.start.paragraph)->format;
        for (int p = inserted.start.paragraph + 1; p <= inserted.end.paragraph; ++p)
            model::IntersectParFormat(common, document.Paragraph(p)->format);
        const model::ParFormat& standard = model::DefaultParFormat();
        auto isDefault = [&](int n) {
            return !model::IsParFormatAttrMixed(common, n) &&
                   model::GetParFormatAttr(common, n) == model::GetParFormatAttr(standard, n);
        };
        model::ParFormat result = common;
        for (int n = 0; n < model::ParAttr::Count; ++n)
            if (isDefault(n))
                model::CopyParFormatAttr(result, n, targetPar);
        for (const int n : {model::ParAttr::FirstIndent, model::ParAttr::LeftIndent})
            if (!isDefault(n))
                model::CopyParFormatAttr(result, n, targetPar);
        if (!isDefault(model::ParAttr::LineSpacing) || !isDefault(model::ParAttr::LineSpacingMultiple)) {
            model::CopyParFormatAttr(result, model::ParAttr::LineSpacing, targetPar);
            model::CopyParFormatAttr(result, model::ParAttr::LineSpacingMultiple, targetPar);
        }
        for (const int n : {model::ParAttr::Style, model::ParAttr::Tabs, model::ParAttr::InTable})
            model::SetParFormatAttr(result, n, model::kMixed);
        FormatParagraphs(document, nullptr, &inserted, result);
    }
    const model::CharFormat common = RangeCharAttrs(document, inserted);
    const model::CharFormat& standard = model::DefaultCharFormat();
    model::CharFormat result = common;
    for (int slot = 0; slot < model::CharSlot::Count; ++slot)
        if (common[slot] != model::kMixed && common[slot] == standard[slot])
            result[slot] = targetChars[slot];
    result[model::CharSlot::Size] = targetChars[model::CharSlot::Size];
    result[model::CharSlot::Language] = targetChars[model::CharSlot::Language];
    const std::int32_t clipFont = common[model::CharSlot::Font], targetFont = targetChars[model::CharSlot::Font];
    if (model::FontManager && clipFont != model::kMixed && targetFont != model::kMixed && clipFont >= 0 &&
        targetFont >= 0 && !model::IsSymbolCharsetFont(clipFont) && !model::IsSymbolCharsetFont(targetFont) && !Host().ClipIsLibraryDocument() &&
        static_cast<std::size_t>(clipFont) < model::FontManager->DocFonts().size()) {
        const std::int32_t font = model::FontManager->GetDocFontForCharset(
            model::FontManager->GetFontKey(targetFont), model::FontManager->DocFont(clipFont).charset);
        if (font >= 0)
            result[model::CharSlot::Font] = font;
    }
    FormatCharacters(document, nullptr, &inserted, result, 0);
}

// Floating shapes alone go in as their anchors at the caret (the selection stays as text) and
// become the selected shapes; the caret stays where it is and nothing is selected afterwards.
void PasteFloatingShapes(TDoc& document, TDoc& transfer) {
    std::vector<std::uint32_t> before;
    for (int i = 0; i < document.shapes.Count(); ++i)
        before.push_back(static_cast<std::uint32_t>(document.shapes.GetInt(i)));
    std::string block;
    InsertDocument(document, transfer, 0, block);
    // Only the anchors go in: the end mark of the paragraph that holds them stays behind.
    TMemory end;
    model::AppendParagraphTag(end, model::TagType::Special, model::CharCode::ParagraphEnd);
    const std::string_view mark = end.View();
    if (block.size() >= mark.size() && std::string_view(block).substr(block.size() - mark.size()) == mark)
        block.resize(block.size() - mark.size());
    if (block.empty())
        return;
    RecordShapeSelection(document);
    document.selectedShapes.clear();
    DocPosition at = document.cursor;
    at.offset = std::clamp(at.offset, 0, std::max(0, document.ParLength(at.paragraph) - 1));
    InsertFormattedBlock(document, block, at, 0, static_cast<std::uint8_t>(document.GetStoryOfParagraph(at.paragraph)),
                         0);
    for (int i = 0; i < document.shapes.Count(); ++i) {
        const auto handle = static_cast<std::uint32_t>(document.shapes.GetInt(i));
        if (std::find(before.begin(), before.end(), handle) == before.end())
            document.selectedShapes.push_back(handle);
    }
    RecordShapeSelection(document);
    document.SetSwitch(TempFlag::KeepSelectedShapes, true);
    document.CollapseSelection(0);
    document.GetPostActions().cursor = document.cursor;
}

// A pasted picture takes the character format the text had where it went in.
void GivePictureTheTargetFormat(TDoc& document, const DocRange& inserted, const model::CharFormat& targetChars) {
    if (model::ComparePositions(inserted.end, inserted.start) <= 0)
        return;
    FormatCharacters(document, nullptr, &inserted, targetChars, 0);
}

// A paste asked to leave its text selected: the insertion selected it, and the post-actions
// keep that selection instead of the caret.
void KeepPastedSelection(TDoc& document, int flags) {
    if ((flags & TypingFlag::KeepSelection) && document.HasSelection())
        document.GetPostActions().selection->Assign(*document.selection);
}

void NormalPaste(TDoc& document, const TPasteData& data, PasteClipboard* clipboard, PasteLoad& load) {
    TDoc& transfer = *load.transfer;
    int flags = 0;
    if (ShouldSmartSpace(document, data, clipboard, load))
        flags |= InsertFlag::SmartSpacing;
    if (Host().PastedTextStaysSelected() &&
        (data.command == PasteCommand::Paste || data.command == PasteCommand::AsEnvironment ||
         data.command == PasteCommand::CellContents))
        flags |= TypingFlag::KeepSelection;
    const bool atCaret = (data.options & PasteOption::AtCaret) != 0;
    const auto story = static_cast<std::uint8_t>(document.GetStoryOfParagraph(document.cursor.paragraph));
    if (load.plain) {
        PasteTransfer* writers = CurrentPasteTransfer();
        if (!writers)
            return;
        TypedText text;
        text.wide = writers->TextOf(transfer);
        text.isWide = true;
        if (text.wide.empty())
            return;
        // A file descriptor's text is a file name or address: it goes in as a link to it.
        if (clipboard && load.format != 0 && load.format == clipboard->NamedFormat(kFileDescriptorFormatName)) {
            std::u16string address = text.wide;
            while (!address.empty() && (address.back() == u'\r' || address.back() == u'\n' || address.back() == u' ' ||
                                        address.back() == u'\t' || address.back() == 0))
                address.pop_back();
            const std::size_t first = address.find_first_not_of(u" \t");
            if (first == std::u16string::npos)
                return;
            address.erase(0, first);
            InsertHyperlink(document, model::BuildFieldHyperlink(address, u"", u""), address);
            return;
        }
        // Text from the clipboard is typed in the language the clipboard names for it.
        FlagPush clipboardLanguage(document, TypingTempFlag::PastingText, data.source == PasteSource::Clipboard);
        PastingLocale locale(data.source == PasteSource::Clipboard && clipboard
                                 ? static_cast<LANGID>(ClipboardLocale(*clipboard))
                                 : 0);
        if (atCaret)
            InsertPlainText(document, std::u16string_view(text.wide), document.cursor, flags | InsertFlag::Utf16);
        else
            TypeText(document, text, flags);
        KeepPastedSelection(document, flags);
        return;
    }
    if (IsPlainTextSource(transfer))
        return;  // plain text always takes the branch above
    SpreadFloatingShapes(document, transfer);
    if (transfer.Switch(TransferFlag::FloatingShapesOnly)) {
        PasteFloatingShapes(document, transfer);
        return;
    }
    std::string block;
    int ends = InsertDocument(document, transfer, WholeMainParagraphs(transfer), block);
    if (block.empty())
        return;
    // A table never starts inside a paragraph: it gets a paragraph of its own.
    const DocPosition caret =
        document.HasSelection() && !atCaret ? document.selection->GetRange(0).start : document.cursor;
    if (ends > 0 && transfer.IsInTable(0) && !document.IsInTable(caret.paragraph) && caret.offset > 0) {
        TMemory mark;
        model::AppendParagraphTag(mark, model::TagType::Special, model::CharCode::ParagraphEnd);
        model::AppendParagraphBreak(mark, document.Paragraph(caret.paragraph)->format);
        block.insert(0, std::string(mark.View()));
        ++ends;
    }
    const DocPosition start = caret;
    const model::ParFormat targetPar = document.Paragraph(start.paragraph)->format;
    const model::CharFormat targetChars = CharFormatAt(document, start);
    if (atCaret)
        InsertFormattedBlock(document, block, document.cursor, ends, story, flags);
    else
        TypeFormattedText(document, block, ends, flags);
    // The inserted text runs from where the selection started to the caret. A picture takes
    // the character format of its place.
    if (load.picture)
        GivePictureTheTargetFormat(document, {start, document.cursor}, targetChars);
    if (Host().InsertingClip() && !Host().ClipKeepsItsFormatting())
        AdaptClipToItsPlace(document, {start, document.cursor}, targetPar, targetChars);
    if (data.source == PasteSource::Character)
        AdjustPastedCharacter(document, data, start);
    KeepPastedSelection(document, flags);
}

void PasteWithin(TDoc& document, const TPasteData& data);
bool LoadTransfer(TDoc& document, const TPasteData& data, PasteClipboard* clipboard, bool keepTables,
                  PasteLoad& load, bool valuesIntoCells = false);

// Every listed file as a file paste, one after the other, in this operation.
bool PasteFileList(TDoc& document, const TPasteData& data, PasteClipboard& clipboard) {
    if (document.Switch(TempFlag::KeepStatusText))
        return true;
    const std::vector<std::u16string> files = clipboard.Files();
    for (const std::u16string& file : files) {
        TPasteData one;
        one.source = PasteSource::File;
        one.options = PasteOption::AtCaret;
        one.command = PasteCommand::Paste;
        one.documentFormat = 7;
        one.filePath = file;
        PasteWithin(document, one);
    }
    // A list without files gives way to a bitmap that came with it.
    if (files.empty() && data.clipboardFormat == 0 && Offers(clipboard, ClipFormat::Bitmap)) {
        TPasteData bitmap = data;
        bitmap.clipboardFormat = ClipFormat::Bitmap;
        PasteLoad load;
        if (LoadTransfer(document, bitmap, &clipboard, true, load))
            NormalPaste(document, bitmap, &clipboard, load);
    }
    return true;
}

// The language pasted content takes: the document's own default language when it has one set;
// a picture takes the language of the text at the caret.
void GivePasteLanguage(TDoc& document, PasteLoad& load) {
    std::int32_t language = document.defaultLanguage;
    if (language == 0 && load.picture)
        language = CharFormatAt(document, document.cursor)[model::CharSlot::Language];
    if (language == 0 || language == model::kMixed)
        return;
    TDoc& transfer = *load.transfer;
    const int end = transfer.GetStoryEnd(model::Story::Main);
    const DocRange whole{{0, 0, 0, 0}, {end, std::max(0, transfer.ParLength(end)), 0, 0}};
    model::CharFormat format;
    model::ClearCharAttrs(format);
    format[model::CharSlot::Language] = language;
    model::FlagPush quiet(transfer, kTransferFormattingFlag);
    FormatCharacters(transfer, nullptr, &whole, format, 0);
}

int ContentParagraphs(const TDoc& transfer);

// Content that is floating shapes and nothing else: one paragraph without text whose anchors
// hold only shapes that float.
bool HoldsFloatingShapesOnly(TDoc& transfer) {
    const int shapes = transfer.shapes.Count();
    if (shapes == 0 || static_cast<int>(FloatingShapesOf(transfer).size()) != shapes || ContentParagraphs(transfer) != 1)
        return false;
    const std::string_view text = transfer.Paragraph(0)->PlainText().View();
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<std::uint8_t>(c) == model::CharCode::ParagraphEnd; });
}

// Loads the request's content into a new transfer document; keepTables: unless the target's
// place takes no tables; valuesIntoCells tells the readers the content is dealt out to cells.
bool LoadTransfer(TDoc& document, const TPasteData& data, PasteClipboard* clipboard, bool keepTables,
                  PasteLoad& load, bool valuesIntoCells) {
    const std::int32_t story = document.GetStoryOfParagraph(document.cursor.paragraph);
    load = PasteLoad{};
    load.transfer = NewTransferDocument(document, keepTables && story == model::Story::Main);
    load.transfer->SetSwitch(TransferFlag::ValuesIntoCells, valuesIntoCells);
    if (data.source == PasteSource::Clipboard) {
        if (!clipboard)
            return false;
        std::uint32_t historyFormat = 0;
        std::string ignored;
        const bool history = clipboard->HistoryItem(historyFormat, ignored);
        load.plain = (history && (historyFormat == ClipFormat::Text || historyFormat == ClipFormat::UnicodeText)) ||
                     (!history && data.command == PasteCommand::AsEnvironment && TextFormat(*clipboard) != 0) ||
                     data.clipboardFormat == ClipFormat::Text || data.clipboardFormat == ClipFormat::UnicodeText ||
                     (data.clipboardFormat == 0 && clipboard->ContentKind() == ClipContent::Text);
    }
    bool loaded = false;
    try {
        switch (data.source) {
        case PasteSource::Clipboard: loaded = LoadFromClipboard(document, data, *clipboard, load); break;
        case PasteSource::File: loaded = LoadFromFile(document, data, load); break;
        case PasteSource::DroppedData:
            loaded = OpenInto(document, *load.transfer, data.droppedData, model::DocFormat::Rtf);
            break;
        case PasteSource::Character: loaded = LoadCharacter(data, load); break;
        default: break;
        }
    } catch (...) {
        return false;
    }
    // Whatever was read as plain text goes in as text.
    if (loaded && !load.picture && IsPlainTextSource(*load.transfer))
        load.plain = true;
    if (loaded && !load.plain && !load.picture && HoldsFloatingShapesOnly(*load.transfer))
        load.transfer->SetSwitch(TransferFlag::FloatingShapesOnly, true);
    if (loaded && load.picture)
        FitPastedPicture(document, *load.transfer);
    if (loaded)
        GivePasteLanguage(document, load);
    return loaded;
}

// The main paragraphs that carry content: an empty open last one does not count.
int ContentParagraphs(const TDoc& transfer) {
    int count = transfer.GetStoryEnd(model::Story::Main) + 1;
    if (count > 1 && WholeMainParagraphs(transfer) < count && transfer.Paragraph(count - 1)->Length() == 0)
        --count;
    return count;
}

bool HoldsTables(const TDoc& transfer) {
    for (int p = 0, n = ContentParagraphs(transfer); p < n; ++p)
        if (transfer.IsInTable(p))
            return true;
    return false;
}

// The first paragraph is in a table that spans the whole text.
bool IsWholeTable(const TDoc& transfer) {
    const int n = ContentParagraphs(transfer);
    for (int p = 0; p < n; ++p)
        if (!transfer.IsInTable(p))
            return false;
    return n > 0;
}

// Text going into a cell becomes part of the cell.
void MarkAsInTable(TDoc& transfer) {
    for (int p = 0, n = transfer.GetStoryEnd(model::Story::Main); p <= n; ++p)
        model::SetParFormatAttr(transfer.Paragraph(p)->format, model::ParAttr::InTable, 1);
}

// The start of the row holding paragraph par.
int RowStartOf(TDoc& document, int par) {
    const std::vector<int> starts = TableRowStarts(document, par);
    int row = par;
    for (int start : starts)
        if (start <= par)
            row = start;
    return row;
}

// New rows: the clipboard's rows go in above the caret's row.
void PasteNewRows(TDoc& document, PasteLoad& load) {
    std::string block;
    const int ends = InsertDocument(document, *load.transfer, WholeMainParagraphs(*load.transfer), block);
    if (block.empty())
        return;
    const int row = RowStartOf(document, document.cursor.paragraph);
    InsertBrought(document, *load.transfer, block, {row, 0}, ends, 0);
    NormalizeTableRecorded(document, row);
}

bool RangeInOneTable(TDoc& document, const DocRange& range);

// The row-end paragraph a selection of whole rows ends with: the range ends at the end of a
// row end, or at the start of the paragraph right after one; -1 otherwise.
int SelectionEndingRow(TDoc& document, const DocRange& range) {
    const DocPosition end = range.end;
    if (document.IsRowEndParagraph(end.paragraph) && end.offset >= document.ParLength(end.paragraph))
        return end.paragraph;
    if (end.offset == 0 && end.paragraph > range.start.paragraph && document.IsRowEndParagraph(end.paragraph - 1))
        return end.paragraph - 1;
    return -1;
}

// Whole rows (or a whole table) copied onto one selection of whole rows of a table that ends
// at a row end: the rows are pasted as they are, over the selected ones.
bool PastesRowsOverRows(TDoc& document, const PasteLoad& load) {
    const int copied = load.transfer->copiedTableSelection;
    if (load.plain || (copied != TableSelectionKind::WholeRows && copied != TableSelectionKind::WholeTable) ||
        !IsWholeTable(*load.transfer) || !document.HasSelection() || document.selection->Count() != 1)
        return false;
    const DocRange range = document.selection->GetRange(0);
    if (!RangeInOneTable(document, range) || SelectionEndingRow(document, range) < 0)
        return false;
    const std::uint8_t kind = GetTableSelectionKind(document);
    return kind == TableSelectionKind::WholeRows || kind == TableSelectionKind::WholeTable;
}

// The selected rows give way to the pasted ones: the pasted rows go in above the first selected
// row, then the selected rows are deleted, so the table keeps whatever stood before and after
// them; as many rows come in as were copied. The caret ends after the pasted rows (or they stay
// selected when the paste asks for that).
void PasteRowsOverRows(TDoc& document, PasteLoad& load) {
    const DocRange range = document.selection->GetRange(0);
    const int first = RowOf(document, range.start.paragraph).start.paragraph;
    const int last = SelectionEndingRow(document, range);
    std::string block;
    const int ends = InsertDocument(document, *load.transfer, WholeMainParagraphs(*load.transfer), block);
    if (block.empty())
        return;
    document.CollapseSelection(0);
    const int storyEnd = document.GetStoryEnd(model::Story::Main);
    InsertBrought(document, *load.transfer, block, {first, 0}, ends, 0);
    const int added = document.GetStoryEnd(model::Story::Main) - storyEnd;
    if (added <= 0 || !document.IsRowEndParagraph(first + added - 1))
        return;
    {
        FlagPush suspended(document, TableTempFlag::NormalizationSuspended);
        FlagPush cellEnds(document, DeleteTempFlag::CellEndAllowed);
        const DocRange old{RowOf(document, first + added).start, RowOf(document, last + added).end};
        DeleteText(document, old, 0);
    }
    NormalizeTableRecorded(document, first);
    const int pastedEnd = first + added - 1;
    if (Host().PastedTextStaysSelected()) {
        document.cursor = {first, 0};
        document.SetSelection(first, 0, 0, document.ParLength(pastedEnd), pastedEnd);
        KeepPastedSelection(document, TypingFlag::KeepSelection);
    } else {
        document.cursor = {std::min(pastedEnd + 1, document.GetStoryEnd(model::Story::Main)), 0};
    }
    document.GetPostActions().cursor = document.cursor;
}

// The values of a flattened content: its paragraphs, or, when every paragraph holds a tab, the
// pieces between the tabs.
std::vector<DocRange> ValuesOf(TDoc& transfer) {
    std::vector<DocRange> values;
    const int n = ContentParagraphs(transfer);
    bool everyHasTab = n > 0;
    for (int p = 0; p < n; ++p)
        everyHasTab = everyHasTab && transfer.Paragraph(p)->PlainText().View().find('\t') != std::string_view::npos;
    for (int p = 0; p < n; ++p) {
        const std::string_view text = transfer.Paragraph(p)->PlainText().View();
        int end = static_cast<int>(text.size());
        if (end > 0 && static_cast<std::uint8_t>(text[static_cast<std::size_t>(end) - 1]) <= model::CharCode::RowEnd)
            --end;
        int from = 0;
        if (everyHasTab)
            for (int i = 0; i < end; ++i)
                if (text[static_cast<std::size_t>(i)] == '\t') {
                    values.push_back({{p, from}, {p, i}});
                    from = i + 1;
                }
        values.push_back({{p, from}, {p, end}});
    }
    return values;
}

// Values into several selected cells of one table: value k mod n into selected cell k.
void PasteValuesIntoCells(TDoc& document, const TPasteData& data, PasteClipboard* clipboard) {
    std::vector<int> cells;
    for (int start : GetSelectedCellStarts(document))
        if (GetMergeOwnerParagraph(document, start) == start)
            cells.push_back(start);
    if (cells.empty())
        return;
    document.cursor = {cells.front(), 0};
    PasteLoad load;
    if (!LoadTransfer(document, data, clipboard, false, load, true))
        return;
    const std::vector<DocRange> values = ValuesOf(*load.transfer);
    if (values.empty())
        return;
    FlagPush deleting(document, DeleteTempFlag::DeletingRanges);
    FlagPush cellEnds(document, DeleteTempFlag::CellEndAllowed);
    for (int k = static_cast<int>(cells.size()) - 1; k >= 0; --k) {
        const DocRange cell = CellOf(document, cells[static_cast<std::size_t>(k)]);
        const DocPosition contentEnd{cell.end.paragraph, std::max(0, document.ParLength(cell.end.paragraph) - 1)};
        if (model::ComparePositions(contentEnd, cell.start) > 0)
            DeleteText(document, DocRange{cell.start, contentEnd}, 0);
        const DocRange& value = values[static_cast<std::size_t>(k) % values.size()];
        if (model::ComparePositions(value.end, value.start) > 0)
            InsertTransferRange(document, *load.transfer, value, cell.start);
    }
    document.CollapseSelection(0);
    document.cursor = {cells.front(), 0};
}

// Whether the selection is a cell selection of one table over more than one cell.
bool SeveralCellsOfOneTable(TDoc& document) {
    if (!document.HasSelection() || !document.IsCellSelection(*document.selection))
        return false;
    const std::vector<int> cells = GetSelectedCellStarts(document);
    if (cells.size() < 2)
        return false;
    const std::vector<int> rows = TableRowStarts(document, cells.front());
    return std::find(rows.begin(), rows.end(), RowStartOf(document, cells.back())) != rows.end();
}

// Whether both ends of range lie in one table.
bool RangeInOneTable(TDoc& document, const DocRange& range) {
    if (!document.IsInTable(range.start.paragraph) || !document.IsInTable(range.end.paragraph))
        return false;
    DocRange a{}, b{};
    document.GetTableRange(range.start.paragraph, a);
    document.GetTableRange(range.end.paragraph, b);
    return model::RangesEqual(a, b);
}

// The pieces of a range inside one table, one per cell it meets, in document order: each keeps
// to its cell's text (the cell end stays), covered cells of merged cells and cells the range
// only touches are left out.
std::vector<DocRange> CellPiecesOf(TDoc& document, const DocRange& range) {
    std::vector<DocRange> pieces;
    for (int p = range.start.paragraph; p <= range.end.paragraph && p < document.ParagraphCount();) {
        if (document.IsRowEndParagraph(p)) {
            ++p;
            continue;
        }
        const DocRange cell = CellOf(document, p);
        const DocPosition textEnd{cell.end.paragraph, std::max(0, document.ParLength(cell.end.paragraph) - 1), 0, 0};
        DocRange piece{model::ComparePositions(range.start, cell.start) > 0 ? range.start : cell.start,
                       model::ComparePositions(range.end, textEnd) < 0 ? range.end : textEnd};
        if (GetMergeOwnerParagraph(document, cell.start.paragraph) == cell.start.paragraph &&
            model::ComparePositions(piece.end, piece.start) > 0)
            pieces.push_back(piece);
        p = std::max(p, cell.end.paragraph) + 1;
    }
    return pieces;
}

// The content pasted into each range of a multiple selection, the last range first; a range
// inside one table takes it in each of its cells, tables flattened, and the cells stay whole.
void PasteEveryRange(TDoc& document, const TPasteData& data, PasteClipboard* clipboard) {
    std::unique_ptr<model::TCompoundFragment, void (*)(model::TCompoundFragment*)> ranges(
        model::CloneFragment(*document.selection), model::ReleaseFragment);
    ranges->Normalize();
    FlagPush deleting(document, DeleteTempFlag::DeletingRanges);
    FlagPush cellEnds(document, DeleteTempFlag::CellEndAllowed);
    for (int i = ranges->Count() - 1; i >= 0; --i) {
        const DocRange range = ranges->GetRange(i);
        const bool inOneTable = RangeInOneTable(document, range);
        const std::vector<DocRange> pieces = inOneTable ? CellPiecesOf(document, range) : std::vector<DocRange>{range};
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
            document.selection->SetSingleRange(piece->start.paragraph, piece->start.offset, piece->end.paragraph,
                                               piece->end.offset);
            document.cursor = piece->end;
            PasteLoad load;
            if (!LoadTransfer(document, data, clipboard, !document.IsInTable(piece->start.paragraph), load))
                return;
            if (document.IsInTable(piece->start.paragraph))
                MarkAsInTable(*load.transfer);
            NormalPaste(document, data, clipboard, load);
        }
    }
}

// The places of a column block's lines: the caret's displayed line and the displayed lines after
// it (the rest of its paragraph, then the next paragraphs' lines from their first), each at the
// character nearest the caret's horizontal position. Row ends and covered cells are passed over;
// a caret in a table cell keeps to its cell. A paragraph not laid out counts as one line, at the
// caret's character offset. last: the paragraph the walk ended in.
std::vector<DocPosition> ColumnBlockPlaces(TDoc& document, DocPosition at, int lines, int& last) {
    const int storyEnd = document.GetStoryEnd(document.GetStoryOfParagraph(at.paragraph));
    last = document.IsInTable(at.paragraph) ? std::min(storyEnd, CellOf(document, at.paragraph).end.paragraph) : storyEnd;
    // The caret's x in its line, in the units of the line's positions; a document never laid
    // out (no page yet) has no lines to go by.
    std::int32_t x = 0;
    bool measured = false;
    if (document.pages.Count() > 0 && layout::EnsurePositionOnItsLine(document, at) && at.line >= 0) {
        const layout::TLine* line = layout::LineAt(*document.Paragraph(at.paragraph), at.line);
        if (line && line->Positions) {
            x = line->X(std::clamp(at.offset - line->CharOffset, 0, line->CharCount));
            measured = true;
        }
    }
    std::vector<DocPosition> places;
    for (int p = at.paragraph; p <= last && static_cast<int>(places.size()) < lines; ++p) {
        if (document.IsRowEndParagraph(p) ||
            (p != at.paragraph && document.IsInTable(p) && GetMergeOwnerParagraph(document, p) != p))
            continue;
        const int textEnd = std::max(0, document.ParLength(p) - 1);
        DocPosition start{p, 0, 0, 0};
        const bool laidOut = measured && layout::EnsurePositionOnItsLine(document, start) && start.line >= 0;
        const model::TPar& par = *document.Paragraph(p);
        if (!laidOut || par.LineCount() == 0) {
            places.push_back({p, std::min(at.offset, textEnd), 0, 0});
            continue;
        }
        for (int i = p == at.paragraph ? at.line : 0; i < par.LineCount() && static_cast<int>(places.size()) < lines; ++i) {
            const layout::TLine* line = layout::LineAt(par, i);
            if (!line || !line->Positions)
                continue;
            const int offset = std::min(line->CharOffset + layout::CharIndexAtX(*line, x), textEnd);
            places.push_back({p, offset, 0, i});
        }
    }
    return places;
}

// A column block: each line of the block goes at the caret's horizontal position in the next
// displayed line; paragraphs missing at the end of the story (or of the caret's cell) are added.
void PasteColumnBlock(TDoc& document, PasteLoad& load) {
    const DocPosition at = document.HasSelection() ? document.selection->GetRange(0).start : document.cursor;
    document.CollapseSelection(0);
    TDoc& transfer = *load.transfer;
    const int lines = ContentParagraphs(transfer);
    if (lines <= 0)
        return;
    int last = at.paragraph;
    std::vector<DocPosition> places = ColumnBlockPlaces(document, at, lines, last);
    if (places.empty())
        return;
    const int missing = lines - static_cast<int>(places.size());
    if (missing > 0) {
        InsertPlainText(document, std::string(static_cast<std::size_t>(missing), '\r'),
                        {last, std::max(0, document.ParLength(last) - 1), 0, 0}, 0);
        for (int k = 1; k <= missing; ++k)
            places.push_back({last + k, 0, 0, 0});
    }
    for (int i = lines - 1; i >= 0; --i) {
        const std::string_view text = transfer.Paragraph(i)->PlainText().View();
        int end = static_cast<int>(text.size());
        if (end > 0 && static_cast<std::uint8_t>(text.back()) <= model::CharCode::RowEnd)
            --end;
        if (end > 0)
            InsertTransferRange(document, transfer, {{i, 0}, {i, end}}, places[static_cast<std::size_t>(i)]);
    }
}

// Rows added below the table's last row (copies of it with empty cells) until it has count rows.
std::vector<int> RowsAtLeast(TDoc& document, std::vector<int> rows, std::size_t count) {
    while (rows.size() < count) {
        document.CollapseSelection(0);
        document.cursor = {rows.back(), 0, 0, 0};
        const std::size_t had = rows.size();
        InsertRows(document, false);
        document.ClearTableCache();
        rows = TableRowStarts(document, rows.front());
        if (rows.size() <= had)
            break;
    }
    return rows;
}

// New columns: each row of the clipboard's table goes, cells and content, into the table's row of
// the same place, at the left edge of the caret's cell index in the first row; rows the table
// lacks are added first, copied from its last row. False, after the message, when a row would
// hold too many cells (nothing changes then).
bool PasteNewColumns(TDoc& document, PasteLoad& load) {
    TDoc& transfer = *load.transfer;
    const std::vector<int> clipRows = TableRowStarts(transfer, 0);
    std::vector<int> rows = TableRowStarts(document, document.cursor.paragraph);
    if (clipRows.empty() || rows.empty())
        return false;
    for (std::size_t i = 0; i < std::min(rows.size(), clipRows.size()); ++i) {
        const model::TTableRow* row = document.GetRowProps(rows[i]);
        const model::TTableRow* clip = transfer.GetRowProps(clipRows[i]);
        if (row && clip && row->CellCount() + clip->CellCount() > model::kMaxTableCells) {
            Host().ShowInformation("This operation would exceed the maximum number of columns in a table row.");
            return false;
        }
    }
    const int cellIndex = std::max(0, document.GetCellIndex(document.cursor.paragraph));
    const model::TTableRow* first = document.GetRowProps(rows.front());
    if (!first)
        return false;
    const std::int32_t x = first->CellLeft(std::min(cellIndex, first->CellCount()));
    const DocPosition caret = document.cursor;
    model::FlagPush suspended(document, TableTempFlag::NormalizationSuspended);
    // Rows the table lacks come first, below its last row.
    rows = RowsAtLeast(document, rows, clipRows.size());
    const int tableStart = rows.front();
    for (int i = static_cast<int>(std::min(rows.size(), clipRows.size())) - 1; i >= 0; --i) {
        model::TTableRow* row = document.GetRowProps(rows[static_cast<std::size_t>(i)]);
        const model::TTableRow* clip = transfer.GetRowProps(clipRows[static_cast<std::size_t>(i)]);
        if (!row || !clip || clip->CellCount() == 0)
            continue;
        const int count = row->CellCount(), added = clip->CellCount();
        // After the first cell reaching the insertion point; at the start when the row does not
        // begin left of it; at the end when no cell reaches it.
        int at = count;
        if (row->record.left >= x)
            at = 0;
        else
            for (int c = 0; c < count; ++c)
                if (row->record.cells[c].right >= x) {
                    at = c + 1;
                    break;
                }
        const std::int32_t leftEdge = row->CellLeft(at);
        auto record = std::make_unique<model::TableRowRecord>(row->record);
        // The cells from the insertion point move right by the clipboard row's width; the
        // clipboard's cells, each as wide as it was, take their place.
        std::int32_t total = 0;
        for (int k = 0; k < added; ++k)
            total += std::max(0, clip->record.cells[k].right - clip->CellLeft(k));
        for (int c = count - 1; c >= at; --c) {
            record->cells[c + added] = row->record.cells[c];
            record->cells[c + added].right += total;
        }
        std::int32_t edge = leftEdge;
        for (int k = 0; k < added; ++k) {
            model::TableCell cell = clip->record.cells[k];
            edge += std::max(0, cell.right - clip->CellLeft(k));
            cell.right = edge;
            cell.mergeStart = cell.merged = 0;
            cell.parFormatRef = cell.charFormatRef = 0;
            record->cells[at + k] = cell;
        }
        record->cellCount = count + added;
        const int rowStart = rows[static_cast<std::size_t>(i)];
        const std::string cells = EmptyCells(document, rowStart, std::min(at, count - 1), added);
        DocRange rowRange{};
        document.GetRowRange(rowStart, rowRange);
        const int before = at < count ? NthCell(document, rowStart, at).start.paragraph : rowRange.end.paragraph;
        InsertFormattedBlock(document, cells, DocPosition{before, 0, 0, 0}, added,
                             static_cast<std::uint8_t>(document.GetStoryOfParagraph(rowStart)), 0);
        document.ClearTableCache();
        RecordTableRow(document, row, *record, tableStart);
        // The content of the clipboard's cells, the last first, into the new cells.
        for (int k = added - 1; k >= 0; --k) {
            const DocRange from = NthCell(transfer, clipRows[static_cast<std::size_t>(i)], k);
            const DocPosition contentEnd{from.end.paragraph, std::max(0, transfer.ParLength(from.end.paragraph) - 1), 0, 0};
            if (model::ComparePositions(contentEnd, from.start) > 0)
                InsertTransferRange(document, transfer, {from.start, contentEnd}, {before + k, 0, 0, 0});
        }
    }
    document.CollapseSelection(0);
    document.cursor = caret;
    return true;
}

// A clipboard cell's properties on a cell of the table, which keeps its right edge and is no
// part of a merge afterwards.
void TakeCellProperties(model::TableCell& cell, const model::TableCell& from) {
    const std::int32_t right = cell.right;
    cell = from;
    cell.right = right;
    cell.mergeStart = cell.merged = 0;
    cell.parFormatRef = cell.charFormatRef = 0;
}

// The content of the cell starting at cellStart replaced by that of the clipboard's cell.
void ReplaceCellContent(TDoc& document, TDoc& transfer, int cellStart, const DocRange& from) {
    const DocRange cell = CellOf(document, cellStart);
    const DocPosition contentEnd{cell.end.paragraph, std::max(0, document.ParLength(cell.end.paragraph) - 1), 0, 0};
    if (model::ComparePositions(contentEnd, cell.start) > 0)
        DeleteText(document, DocRange{cell.start, contentEnd}, 0);
    const DocPosition fromEnd{from.end.paragraph, std::max(0, transfer.ParLength(from.end.paragraph) - 1), 0, 0};
    if (model::ComparePositions(fromEnd, from.start) > 0)
        InsertTransferRange(document, transfer, {from.start, fromEnd}, {cellStart, 0, 0, 0});
}

// Paste cells: the clipboard's cells overwrite the table's from the caret's cell on, row by row
// from the caret's row; rows and cells the table lacks are added. False, after the message, when
// a row would hold too many cells.
bool PasteCells(TDoc& document, PasteLoad& load) {
    TDoc& transfer = *load.transfer;
    const std::vector<int> clipRows = TableRowStarts(transfer, 0);
    std::vector<int> rows = TableRowStarts(document, document.cursor.paragraph);
    const int rowIndex = TableRowIndex(document, document.cursor.paragraph);
    const model::TTableRow* caretRow = document.GetRowProps(document.cursor.paragraph);
    if (clipRows.empty() || rows.empty() || rowIndex < 0 || !caretRow)
        return false;
    const int cellIndex = std::clamp(document.GetCellIndex(document.cursor.paragraph), 0, caretRow->CellCount());
    const std::int32_t x = caretRow->CellLeft(cellIndex);
    auto startOf = [&](const model::TTableRow& row) {
        for (int c = 0; c < row.CellCount(); ++c)
            if (row.record.cells[c].right > x && !model::NearlyEqual(row.record.cells[c].right, x))
                return c;
        return row.CellCount();
    };
    for (std::size_t i = 0; i < clipRows.size(); ++i) {
        const std::size_t at = std::min(rows.size() - 1, static_cast<std::size_t>(rowIndex) + i);
        const model::TTableRow* row = document.GetRowProps(rows[at]);
        const model::TTableRow* clip = transfer.GetRowProps(clipRows[i]);
        if (row && clip && startOf(*row) + clip->CellCount() > model::kMaxTableCells) {
            Host().ShowInformation("This operation would exceed the maximum number of columns in a table row.");
            return false;
        }
    }
    const DocPosition caret = document.cursor;
    model::FlagPush suspended(document, TableTempFlag::NormalizationSuspended);
    rows = RowsAtLeast(document, rows, static_cast<std::size_t>(rowIndex) + clipRows.size());
    const int tableStart = rows.front();
    for (int i = static_cast<int>(clipRows.size()) - 1; i >= 0; --i) {
        const std::size_t target = static_cast<std::size_t>(rowIndex + i);
        if (target >= rows.size())
            continue;
        const int rowStart = rows[target];
        model::TTableRow* row = document.GetRowProps(rowStart);
        const model::TTableRow* clip = transfer.GetRowProps(clipRows[static_cast<std::size_t>(i)]);
        if (!row || !clip || row->CellCount() == 0)
            continue;
        const int count = row->CellCount(), start = startOf(*row), clipCount = clip->CellCount();
        auto record = std::make_unique<model::TableRowRecord>(row->record);
        const int appended = std::max(0, start + clipCount - count);
        for (int c = count; c < count + appended; ++c) {
            const int j = c - start;
            record->cells[c] = clip->record.cells[j];
            record->cells[c].right = record->cells[c - 1].right + std::max(0, clip->record.cells[j].right - clip->CellLeft(j));
        }
        for (int j = 0; j < clipCount; ++j)
            TakeCellProperties(record->cells[start + j], clip->record.cells[j]);
        record->cellCount = count + appended;
        if (appended > 0) {
            DocRange rowRange{};
            document.GetRowRange(rowStart, rowRange);
            InsertFormattedBlock(document, EmptyCells(document, rowStart, count - 1, appended),
                                 DocPosition{rowRange.end.paragraph, 0, 0, 0}, appended,
                                 static_cast<std::uint8_t>(document.GetStoryOfParagraph(rowStart)), 0);
            document.ClearTableCache();
        }
        RecordTableRow(document, row, *record, tableStart);
        for (int j = clipCount - 1; j >= 0; --j)
            ReplaceCellContent(document, transfer, NthCell(document, rowStart, start + j).start.paragraph,
                               NthCell(transfer, clipRows[static_cast<std::size_t>(i)], j));
    }
    document.CollapseSelection(0);
    document.cursor = caret;
    return true;
}

// Cells over cells: each selected cell, the last first, takes a clipboard cell's properties and
// content, the clipboard's cells taken row by row and repeated when there are fewer.
void PasteCellsOverCells(TDoc& document, PasteLoad& load) {
    TDoc& transfer = *load.transfer;
    std::vector<std::pair<int, int>> clipCells;  // row start, index
    for (const int rowStart : TableRowStarts(transfer, 0))
        if (const model::TTableRow* row = transfer.GetRowProps(rowStart))
            for (int c = 0; c < row->CellCount(); ++c)
                clipCells.emplace_back(rowStart, c);
    std::vector<int> cells;
    for (const int start : GetSelectedCellStarts(document))
        if (std::find(cells.begin(), cells.end(), start) == cells.end())
            cells.push_back(start);
    if (clipCells.empty() || cells.empty())
        return;
    const int tableStart = TableRowStarts(document, cells.front()).front();
    model::FlagPush suspended(document, TableTempFlag::NormalizationSuspended);
    for (int k = static_cast<int>(cells.size()) - 1; k >= 0; --k) {
        const int cellStart = cells[static_cast<std::size_t>(k)];
        const auto& [clipRow, clipIndex] = clipCells[static_cast<std::size_t>(k) % clipCells.size()];
        model::TTableRow* row = document.GetRowProps(cellStart);
        const model::TTableRow* clip = transfer.GetRowProps(clipRow);
        const int index = document.GetCellIndex(cellStart);
        if (!row || !clip || index < 0 || index >= row->CellCount())
            continue;
        auto record = std::make_unique<model::TableRowRecord>(row->record);
        TakeCellProperties(record->cells[index], clip->record.cells[clipIndex]);
        RecordTableRow(document, row, *record, tableStart);
        ReplaceCellContent(document, transfer, cellStart, NthCell(transfer, clipRow, clipIndex));
    }
    document.CollapseSelection(0);
    document.cursor = {cells.front(), 0, 0, 0};
}

void ChooseAndRunMode(TDoc& document, const TPasteData& data, PasteClipboard* clipboard, PasteLoad& load) {
    const bool atCaret = (data.options & PasteOption::AtCaret) != 0;
    std::int32_t command = data.command;
    if (load.transfer->Switch(TransferFlag::FloatingShapesOnly))
        command = PasteCommand::Paste;
    if (data.source == PasteSource::Clipboard && clipboard &&
        Offers(*clipboard, clipboard->NamedFormat(kColumnBlockFormatName)) &&
        document.GetStoryOfParagraph(document.cursor.paragraph) != model::Story::HeadersFooters &&
        !document.Switch(TempFlag::KeepStatusText)) {
        PasteColumnBlock(document, load);
        return;
    }
    // Rows selected up to the start of the text after their table end at the last row's end:
    // the paste sees the rows alone, never a range across the table's end.
    if (!atCaret && document.HasSelection() && document.selection->Count() == 1) {
        DocRange& range = document.selection->GetRange(0);
        const int lastRow = SelectionEndingRow(document, range);
        if (lastRow >= 0 && range.end.paragraph == lastRow + 1 &&
            RangeInOneTable(document, DocRange{range.start, DocPosition{lastRow, 0, 0, 0}}))
            range.end = DocPosition{lastRow, document.ParLength(lastRow), 0, 0};
    }
    const bool caretInTable = document.IsInTable(document.cursor.paragraph);
    if (!load.plain && command == PasteCommand::Paste && caretInTable && (!document.HasSelection() || atCaret)) {
        // What was copied of a table decides how it goes in.
        const int copied = IsWholeTable(*load.transfer) ? load.transfer->copiedTableSelection : -1;
        const int caretParagraph = document.cursor.paragraph;
        if (copied == 0)
            command = PasteCommand::Cells;
        else if (copied == 1)
            command = TableRowIndex(document, caretParagraph) == 0 ? PasteCommand::NewColumns : PasteCommand::Cells;
        else if (copied == 2 || copied == 3)
            command = document.IsRowEndParagraph(caretParagraph) ? PasteCommand::Cells : PasteCommand::NewRows;
        else
            command = IsWholeTable(*load.transfer) ? PasteCommand::NewRows : PasteCommand::CellContents;
    } else if (!atCaret && command == PasteCommand::Paste && PastesRowsOverRows(document, load)) {
        PasteRowsOverRows(document, load);
        return;
    } else if (!load.plain && !atCaret && command == PasteCommand::Paste && IsWholeTable(*load.transfer) &&
             document.HasSelection() && document.IsCellSelection(*document.selection) &&
             !GetSelectedCellStarts(document).empty()) {
        {
            model::FlagPush deleting(document, DeleteTempFlag::DeletingRanges);
            model::FlagPush cellEnds(document, DeleteTempFlag::CellEndAllowed);
            PasteCellsOverCells(document, load);
        }
        NormalizeTableRecorded(document, document.cursor.paragraph);
        return;
    } else if (!atCaret && !IsWholeTable(*load.transfer) && SeveralCellsOfOneTable(document)) {
        PasteValuesIntoCells(document, data, clipboard);
        return;
    } else if (!atCaret && document.HasSelection() && !SeveralCellsOfOneTable(document) &&
               (document.selection->Count() > 1 ||
                ((command == PasteCommand::Paste || command == PasteCommand::AsEnvironment) &&
                 RangeInOneTable(document, document.selection->GetRange(0))))) {
        PasteEveryRange(document, data, clipboard);
        return;
    }
    // The table modes and pastes at the caret start from the caret.
    if ((atCaret || (command != PasteCommand::Paste && command != PasteCommand::AsEnvironment)) &&
        !document.Switch(TempFlag::KeepStatusText))
        document.CollapseSelection(0);
    switch (command) {
    case PasteCommand::NewColumns:
    case PasteCommand::Cells: {
        // Each row's limit is checked by the mode itself, row by row: new columns add the
        // clipboard row's cells, pasted cells add only those that reach past the row's end.
        if (command == PasteCommand::NewColumns && caretInTable && IsWholeTable(*load.transfer)) {
            {
                model::FlagPush deleting(document, DeleteTempFlag::DeletingRanges);
                model::FlagPush cellEnds(document, DeleteTempFlag::CellEndAllowed);
                PasteNewColumns(document, load);
            }
            NormalizeTableRecorded(document, document.cursor.paragraph);
            return;
        }
        if (command == PasteCommand::Cells && caretInTable && IsWholeTable(*load.transfer)) {
            {
                model::FlagPush deleting(document, DeleteTempFlag::DeletingRanges);
                model::FlagPush cellEnds(document, DeleteTempFlag::CellEndAllowed);
                PasteCells(document, load);
            }
            NormalizeTableRecorded(document, document.cursor.paragraph);
            return;
        }
        if (HoldsTables(*load.transfer) && !LoadTransfer(document, data, clipboard, false, load))
            return;
        if (caretInTable)
            MarkAsInTable(*load.transfer);
        break;
    }
    case PasteCommand::NewRows:
        if (!caretInTable || !IsWholeTable(*load.transfer))
            break;
        PasteNewRows(document, load);
        return;
    case PasteCommand::CellContents:
        if (HoldsTables(*load.transfer) && !LoadTransfer(document, data, clipboard, false, load))
            return;
        MoveCursorOffRowEnd(document);
        if (document.IsInTable(document.cursor.paragraph))
            MarkAsInTable(*load.transfer);
        break;
    default: break;
    }
    NormalPaste(document, data, clipboard, load);
}

// The codes of the fields of a document whose results an update computes.
FieldCodeSet UpdatedFieldCodesIn(TDoc& transfer) {
    const FieldCodeSet updated = AllUpdatedFieldCodes();
    FieldCodeSet found;
    for (int p = 0; p < transfer.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*transfer.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::ObjectStart)
                if (const model::TField* field = model::FieldFromHandle(value);
                    field && field->kind == model::FieldKind::Field && field->fieldCode < updated.size() &&
                    updated.test(field->fieldCode))
                    found.set(field->fieldCode);
            return true;
        });
    return found;
}

std::vector<model::TAutoList*> ListsOf(const TDoc& document) {
    std::vector<model::TAutoList*> lists;
    lists.reserve(document.lists.size());
    for (const auto& list : document.lists)
        lists.push_back(list.get());
    return lists;
}

// The lists a paste brought into the document: those it holds now that it did not hold before.
std::vector<model::TAutoList*> ListsAddedSince(const TDoc& document, std::vector<model::TAutoList*> before) {
    std::sort(before.begin(), before.end());
    std::vector<model::TAutoList*> added;
    for (const auto& list : document.lists)
        if (!std::binary_search(before.begin(), before.end(), list.get()))
            added.push_back(list.get());
    return added;
}

void PasteWithin(TDoc& document, const TPasteData& data) {
    if (!(data.options & PasteOption::AtCaret) && document.SelectionTouchesNoteEnd()) {
        Host().ShowInformation("This operation is not possible when the selection includes the last paragraph "
                               "mark of a footnote/endnote.");
        return;
    }
    PasteClipboard* clipboard = nullptr;
    ClipboardSession session;
    if (data.source == PasteSource::Clipboard) {
        clipboard = CurrentPasteClipboard();
        if (!clipboard || !clipboard->Open(kClipboardWaitMs))
            return;
        session.clipboard = clipboard;
        if (data.clipboardFormat == ClipFormat::FileList ||
            (data.clipboardFormat == 0 && clipboard->ContentKind() == ClipContent::Files)) {
            PasteFileList(document, data, *clipboard);
            return;
        }
    }

    PasteLoad load;
    if (!LoadTransfer(document, data, clipboard, true, load))
        return;
    // A clip's fields that show computed results are brought up to date in their new place.
    const FieldCodeSet clipFields = Host().InsertingClip() ? UpdatedFieldCodesIn(*load.transfer) : FieldCodeSet{};
    const std::vector<model::TAutoList*> before = ListsOf(document);
    ChooseAndRunMode(document, data, clipboard, load);
    std::vector<model::TAutoList*> pasted = ListsAddedSince(document, before);
    MergePastedLists(document, pasted);
    const TOperation* open = HistoryOf(document).open;
    if (clipFields.any() && !document.IsHidden() && open && open->Count() > 0) {
        DocRange story{};
        document.GetCurrentStoryRange(story);
        UpdateFields(document, nullptr, story, clipFields);
    }
}

}  // namespace

void SetPasteClipboard(PasteClipboard* clipboard) { gClipboard = clipboard; }
QUILLORA_SERVICE_PORT(SetPasteClipboard, gClipboard != nullptr);
PasteClipboard* CurrentPasteClipboard() { return gClipboard; }
void SetPasteTransfer(PasteTransfer* transfer) { gTransfer = transfer; }
QUILLORA_SERVICE_PORT(SetPasteTransfer, gTransfer != nullptr);
PasteTransfer* CurrentPasteTransfer() { return gTransfer; }
int PastesInProgress() { return gPastesRunning; }

std::uint32_t ChoosePasteFormat(PasteClipboard& clipboard, bool plain, std::uint32_t asked, bool htmlReader) {
    if (asked != 0 && Offers(clipboard, asked))
        return asked;
    if (plain)
        return TextFormat(clipboard);
    const std::uint32_t rtf = clipboard.NamedFormat(kRtfFormatName);
    if (Offers(clipboard, rtf))
        return rtf;
    const std::uint32_t html = clipboard.NamedFormat(kHtmlFormatName);
    if (htmlReader && Offers(clipboard, html))
        return html;
    if (const std::uint32_t text = TextFormat(clipboard); text != 0)
        return text;
    for (const std::uint32_t picture :
         {std::uint32_t{ClipFormat::Bitmap}, std::uint32_t{ClipFormat::EnhancedMetafile}, std::uint32_t{ClipFormat::Dib},
          std::uint32_t{ClipFormat::MetafilePicture}})
        if (Offers(clipboard, picture))
            return picture;
    return 0;
}

std::unique_ptr<TDoc> NewTransferDocument(TDoc& target, bool keepTables) {
    const DocPosition at = target.HasSelection() ? target.selection->GetRange(0).start : target.cursor;
    return NewTransferDocumentAt(target, at, TargetInTable(target), keepTables);
}

std::unique_ptr<TDoc> NewTransferDocumentAt(TDoc& target, const DocPosition& at, bool inTable, bool keepTables) {
    auto transfer = std::make_unique<TDoc>(true);
    const int story = target.GetStoryOfParagraph(at.paragraph);
    transfer->SetSwitch(TransferFlag::NotMainText, story != model::Story::Main);
    transfer->SetSwitch(TransferFlag::HeaderFooter, story == model::Story::HeadersFooters);
    transfer->SetSwitch(TransferFlag::InNote, story == model::Story::Footnotes || story == model::Story::Endnotes);
    transfer->SetSwitch(TransferFlag::InTable, inTable);
    transfer->SetSwitch(TransferFlag::NoTables, !keepTables || story != model::Story::Main);
    return transfer;
}

bool InsertTransferRange(TDoc& target, TDoc& transfer, const DocRange& range, const DocPosition& at) {
    PasteTransfer* readers = CurrentPasteTransfer();
    if (!readers)
        return false;
    DocRange piece = range;
    // A range ending on a row end ends one paragraph earlier.
    if (piece.end.paragraph > piece.start.paragraph && transfer.IsRowEndParagraph(piece.end.paragraph)) {
        --piece.end.paragraph;
        piece.end.offset = transfer.ParLength(piece.end.paragraph);
    }
    const std::string rtf = readers->RangeAsRtf(transfer, piece);
    if (rtf.empty())
        return false;
    std::unique_ptr<TDoc> copy = NewTransferDocument(target, true);
    int paragraphs = 0;
    if (!readers->Open(*copy, rtf, model::DocFormat::Rtf, BookmarkNamesOf(target), paragraphs) || IsEmptyTransfer(*copy))
        return false;
    std::string block;
    const int ends = InsertDocument(target, *copy, WholeMainParagraphs(*copy), block);
    if (block.empty())
        return false;
    DocPosition place = at;
    if (target.IsRowEndParagraph(place.paragraph) && place.paragraph > 0) {
        --place.paragraph;
        place.offset = std::max(0, target.ParLength(place.paragraph) - 1);
    }
    InsertBrought(target, *copy, block, place, ends, 0);
    return true;
}

bool CopyRangeThroughTransfer(TDoc& document, const DocRange& range, const DocPosition& destination,
                              int insertionFlags) {
    PasteTransfer* readers = CurrentPasteTransfer();
    if (!readers)
        return false;
    const std::string rtf = readers->RangeAsRtf(document, range);
    if (rtf.empty())
        return false;
    std::unique_ptr<TDoc> transfer =
        NewTransferDocumentAt(document, destination, document.IsInTable(destination.paragraph), true);
    int paragraphs = 0;
    if (!readers->Open(*transfer, rtf, model::DocFormat::Rtf, BookmarkNamesOf(document), paragraphs) ||
        IsEmptyTransfer(*transfer))
        return false;
    std::string block;
    const int ends = InsertDocument(document, *transfer, WholeMainParagraphs(*transfer), block);
    if (block.empty())
        return true;
    document.cursor = destination;
    InsertBrought(document, *transfer, block, destination, ends, insertionFlags);
    return true;
}

std::u16string SymbolFieldInstruction(std::int32_t character, std::u16string_view fontName) {
    const std::string number = std::to_string(character);
    std::u16string instruction = u"SYMBOL " + std::u16string(number.begin(), number.end()) + u" \\f \"" +
                                 model::EscapeFieldArgument(fontName) + u"\"";
    if (character >= 128)
        instruction += u" \\u";
    return instruction;
}

void Paste(TDoc& document, const TPasteData& data) {
    PasteCounter counter;
    FlagPush user(document, TempFlag::UserTextEdit);
    FlagPush vodedi(document, TempFlag::VodediDaruInserting);
    PasteWithin(document, data);
}

void PasteAction(TDoc& document, ActionArguments* arguments) {
    if (auto* paste = dynamic_cast<PasteArguments*>(arguments))
        Paste(document, paste->data);
}

void InsertFileAsPaste(TDoc& document, const std::u16string& path, std::uint8_t options) {
    PasteArguments arguments;
    arguments.data.source = PasteSource::File;
    arguments.data.options = options;
    arguments.data.command = PasteCommand::Paste;
    arguments.data.filePath = path;
    arguments.data.documentFormat = 7;
    document.PerformOperation(EditAction::Paste, &arguments);
}

void InstallPaste() { SetActionRoutine(EditAction::Paste, PasteAction); }

std::uint32_t ClipboardLocale(PasteClipboard& clipboard) {
    std::string bytes;
    if (!clipboard.GetData(ClipFormat::Locale, bytes) || bytes.size() < 4)
        return 0;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    return NormalizeClipboardLocale(value);
}

}  // namespace editing
