// Save as eBook: metadata kept per document, cover choice, the command, and the hand-over to an
// outside MOBI converter.
#include "formats/epub/SaveAsEbook.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "editing/Bookmarks.h"
#include "editing/DocumentInsertion.h"
#include "editing/EditingEntry.h"
#include "editing/FormattedText.h"
#include "editing/SubOperations.h"
#include "editing/UndoHistory.h"
#include "formats/epub/EbookForm.h"
#include "formats/epub/EpubWriteContext.h"
#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/graphics/Graphics.h"
#include "framework/Memory.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/DocGraphic.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Selection.h"
#include "model/Shapes.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/StoredPaths.h"
#include "platform/ServicePorts.h"

namespace formats {

namespace {

// The functions that stand in for the file dialog, the book dialog and the error message, held in
// a function-local static created on first use. SaveAsEbook tests each one before calling it and
// falls back to the built-in dialog or message box when it is not set.
SaveAsEbookUi& CurrentSaveAsEbookUi() {
    static SaveAsEbookUi ui;
    return ui;
}

// The stored tags, matched to fields purely by index: entry i names the field that Fields()
// returns at i. Each must stay three characters long, because DecodeEbookMeta reads exactly three,
// and changing one would orphan the values already stored under it.
constexpr const char* kTags[10] = {"TTL", "AUT", "SUB", "DSC", "PBL", "IDN", "CVR", "RHT", "PRC", "DAT"};

// Gives the encoder and the decoder one shared field order, which must stay in step with kTags.
// The two bookmark members are left out, so they are not stored with the metadata. The pointers
// lead into m and are good only while m lives.
std::array<std::u16string*, 10> Fields(TSaveDocAsEbook_Options& m) {
    return {&m.title, &m.author, &m.subject, &m.description, &m.publisher,
            &m.identifier, &m.coverage, &m.rights, &m.price, &m.date};
}

// Returns -1 as soon as a character is not a digit, which fails the lower bound of 1 that the
// caller sets for year, month and day. The caller must make sure that from + count lies within the
// text.
int Digits(std::u16string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return -1;
        value = value * 10 + (text[i] - u'0');
    }
    return value;
}

// The local date, zero-padded to the YYYY-MM-DD form that IsValidPublicationDate accepts, so a
// proposed date passes the later check.
std::u16string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return Utf8ToWide(text);
}

// Leaves out untouched when no entry has the key. An empty key is compared like any other, so
// callers have to rule it out themselves.
bool FindMeta(const std::u16string& key, TSaveDocAsEbook_Options& out) {
    for (const TDocBlobEntry& entry : Options().EbookMeta)
        if (entry.path == key) {
            out = DecodeEbookMeta(entry.data);
            return true;
        }
    return false;
}

bool SaveAsEbookDefaultChooseFile(model::TDoc&, std::u16string& path) {
    return ChooseFileToSave(path, "EPUB eBook (*.epub)|*.epub|All Files (*.*)|*", "epub", "Save As eBook");
}

bool IsExecutable(const std::u16string& path) {
    const std::string name = WideToUtf8(path);
    return !name.empty() && platform::IsExecutableProgram(name);
}

}  // namespace

// Accepts a full or shortened date by padding it to ten characters first: "1999" becomes "1999-01"
// and then "1999-01-01". Text of another length fails: an empty string grows to twelve characters
// and is refused.
bool IsValidPublicationDate(std::u16string_view input) {
    std::u16string text(input);
    while (text.size() < 10)
        text += u"-01";
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return false;
    // The length check above guarantees that these fixed positions exist.
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Returns the message to show, or an empty string when the metadata can be used. A blank date is
// allowed; only a date that was filled in has to have the right form.
std::string CheckEbookMetadata(const TSaveDocAsEbook_Options& metadata) {
    if (metadata.title.empty())
        return "This value cannot be blank.";
    if (!metadata.date.empty() && !IsValidPublicationDate(metadata.date))
        return "Publication date must be in the form YYYY, YYYY-MM, or YYYY-MM-DD.";
    return {};
}

// Writes each non-empty field as a three-letter tag, a four-byte length and UTF-16 text, low byte
// first throughout. The title "Ab" gives TTL, 04 00 00 00, 41 00 62 00, which is eleven bytes.
// Empty fields are omitted and come back empty, since the decoder starts from a blank record.
std::string EncodeEbookMeta(const TSaveDocAsEbook_Options& metadata) {
    // Fields() needs a modifiable record, so the const argument is copied.
    TSaveDocAsEbook_Options copy = metadata;
    const auto fields = Fields(copy);
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::u16string& text = *fields[i];
        if (text.empty())
            continue;
        out += kTags[i];
        // The length counts bytes, not characters, hence the doubling.
        const std::uint32_t length = static_cast<std::uint32_t>(text.size() * 2);
        for (int b = 0; b < 4; ++b)
            out += static_cast<char>((length >> (8 * b)) & 0xFF);
        for (const char16_t ch : text) {
            out += static_cast<char>(ch & 0xFF);
            out += static_cast<char>(ch >> 8);
        }
    }
    return out;
}

// Reads what EncodeEbookMeta wrote. Records with an unknown tag are stepped over by their length,
// and if a tag occurs twice the later value wins.
TSaveDocAsEbook_Options DecodeEbookMeta(std::string_view data) {
    TSaveDocAsEbook_Options out;
    const auto fields = Fields(out);
    std::size_t at = 0;
    // Seven bytes are the smallest record head: three for the tag and four for the length. A
    // shorter remainder ends the loop.
    while (at + 7 <= data.size()) {
        const std::string_view tag = data.substr(at, 3);
        std::uint32_t length = 0;
        for (int b = 0; b < 4; ++b)
            length |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3 + b])) << (8 * b);
        at += 7;
        // A length that reaches past the data ends the reading, and the fields decoded so far are
        // kept. Comparing with the bytes left, rather than adding length to at, keeps a huge
        // length from overflowing.
        if (length > data.size() - at)
            break;
        std::u16string text;
        for (std::size_t i = 0; i + 1 < length; i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(data[at + i]) |
                                          (static_cast<unsigned char>(data[at + i + 1]) << 8));
        at += length;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (tag == kTags[i])
                *fields[i] = text;
    }
    return out;
}

// The key under which a document's metadata is kept. Documents with this switch set all share one
// fixed key and therefore one entry; others go by file name, which may be empty.
std::u16string EbookMetaKey(const model::TDoc& document) {
    if (document.Switch(model::DocSwitch::VodediDaru))
        return kVodediDaruName;
    return document.fileName;
}

// Metadata stored for this document is returned whole, without mixing in current properties.
// Otherwise a proposal is built from the document properties, the program's user name when no
// author is set, and today's date.
TSaveDocAsEbook_Options ProposeEbookMetadata(model::TDoc& document, const std::u16string& epubPath) {
    TSaveDocAsEbook_Options meta;
    if (FindMeta(EbookMetaKey(document), meta) && !EbookMetaKey(document).empty())
        return meta;
    // The lookup above may have filled meta from an entry with an empty key, so the record is
    // cleared before the proposal is built.
    meta = {};
    meta.title = document.properties.title;
    // A document without a title takes the book's file name without folder and extension:
    // "/books/Tale.epub" gives "Tale".
    if (meta.title.empty())
        meta.title = ExtractFileNameW(ChangeFileExtW(epubPath, u""));
    meta.author = document.properties.author.empty() ? Options().UsrName : document.properties.author;
    meta.subject = document.properties.subject;
    meta.description = document.properties.comments;
    meta.date = Today();
    TSaveDocAsEbook_Options last;
    // Publisher and rights tend to be the same from book to book, so these two alone are carried
    // over from the document last saved as an eBook.
    if (!Options().EbookLastSavedDoc.empty() && FindMeta(Options().EbookLastSavedDoc, last)) {
        meta.publisher = last.publisher;
        meta.rights = last.rights;
    }
    return meta;
}

// Replaces the entry for the key or appends a new one, so there is one entry per key. The key is
// also noted as the last saved, from which ProposeEbookMetadata takes publisher and rights for a
// new document. With an empty key nothing is stored.
void RememberEbookMetadata(const std::u16string& key, const TSaveDocAsEbook_Options& metadata) {
    if (key.empty())
        return;
    std::vector<TDocBlobEntry>& entries = Options().EbookMeta;
    const std::string data = EncodeEbookMeta(metadata);
    auto found = std::find_if(entries.begin(), entries.end(), [&](const TDocBlobEntry& e) { return e.path == key; });
    if (found == entries.end())
        entries.push_back({key, data});
    else
        found->data = data;
    Options().EbookLastSavedDoc = key;
}

// Collects up to ten candidate pictures outside tables from the main text, then works out which is
// chosen from the "_ebook_cover" bookmark. The bookmark has three states: absent means the first
// candidate, a non-empty range means the picture at its start, and an empty range means the user
// wants no cover.
std::vector<TAvailableCover> FindAvailableCovers(model::TDoc& document) {
    std::vector<TAvailableCover> covers;
    const int first = document.GetStoryStart(model::Story::Main);
    const int last = document.GetStoryEnd(model::Story::Main);
    for (int p = first; p <= last && covers.size() < 10; ++p) {
        if (document.IsInTable(p))
            continue;
        model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int chars, int type, std::uint32_t value) {
            if (type != model::TagType::Shape)
                return true;
            auto* shape = model::LookupModelObjectAs<model::TShape>(value, model::ModelObjectKind::Shape);
            if (shape && IsCoverCandidate(*shape)) {
                TAvailableCover cover;
                cover.shape = value;
                cover.paragraph = p;
                // Paragraph and offset together identify the picture; the bookmark's start is
                // compared with them below, and ApplyEbookCoverChoice marks the same position.
                cover.offset = chars;
                covers.push_back(cover);
            }
            // The limit is tested here as well as in the outer loop, because one paragraph can
            // hold many pictures.
            return covers.size() < 10;
        });
    }
    model::TField* mark = editing::FindBookmark(document, u"_ebook_cover");
    model::DocRange range{};
    if (mark && model::DocObjectRange(document, mark->Handle(), range)) {
        const bool empty = range.start.paragraph == range.end.paragraph && range.start.offset == range.end.offset;
        if (!empty) {
            bool found = false;
            for (TAvailableCover& cover : covers)
                if (cover.paragraph == range.start.paragraph && cover.offset == range.start.offset)
                    cover.chosen = found = true;
            // The bookmarked picture may lie in a table, beyond the tenth candidate, or be too
            // small to count as one. It is still the user's choice, so it is added, and the list
            // can then hold eleven.
            if (!found) {
                TAvailableCover cover;
                cover.shape = epub::ShapeAt(document, range.start.paragraph, range.start.offset);
                cover.paragraph = range.start.paragraph;
                cover.offset = range.start.offset;
                covers.push_back(cover);
            }
        }
    } else if (!mark && !covers.empty()) {
        covers.front().chosen = true;
    }
    return covers;
}

// Returns null when the size leaves no room inside the border or the picture gives no usable
// bitmap, so callers must be ready for a cover without a thumbnail.
std::shared_ptr<TBitmap> MakeCoverThumbnail(model::TShape& shape, int size) {
    if (size <= 4)
        return nullptr;
    std::unique_ptr<TBitmap> picture = shape.Picture().GetBitmap();
    if (!picture || picture->GetWidth() <= 0 || picture->GetHeight() <= 0)
        return nullptr;
    auto thumbnail = std::make_shared<TBitmap>();
    thumbnail->SetPixelFormat(pf24bit);
    thumbnail->SetSize(size, size);
    TCanvas& canvas = *thumbnail->GetCanvas();
    canvas.Brush()->SetColor(clWindow);
    canvas.FillRect(RECT{0, 0, size, size});
    const int room = size - 4;
    // The smaller ratio fits the whole picture inside a two-pixel border. For size 100 and a 400
    // by 200 picture, room is 96 and scale is 0.24, giving 96 by 48 drawn at left 2, top 26.
    const double scale = std::min(static_cast<double>(room) / picture->GetWidth(), static_cast<double>(room) / picture->GetHeight());
    // At least one pixel is kept, so a very long, thin picture does not shrink to nothing.
    const int width = std::max(1, static_cast<int>(picture->GetWidth() * scale + 0.5));
    const int height = std::max(1, static_cast<int>(picture->GetHeight() * scale + 0.5));
    const int left = (size - width) / 2, top = (size - height) / 2;
    canvas.StretchDraw(RECT{left, top, left + width, top + height}, picture.get());
    return thumbnail;
}

// On failure cover is left as it was. On success it holds the path and a thumbnail but no position
// in the document; the non-empty file is what later tells ApplyEbookCoverChoice to insert the
// picture.
bool LoadCoverFromFile(const std::u16string& path, int thumbnailSize, TAvailableCover& cover) {
    if (!FileExistsW(path) || editing::PictureTypeOfFile(path) == editing::PictureFormat::Unknown)
        return false;
    // The picture is loaded into a scratch document of its own for the thumbnail.
    model::TDoc scratch(true);
    model::TShape* shape =
        editing::LoadPictureShape(scratch, path, editing::PictureFormat::Detect, editing::LoadPictureFlag::NoMessage);
    if (!shape)
        return false;
    cover = TAvailableCover{};
    cover.file = path;
    cover.thumbnail = MakeCoverThumbnail(*shape, thumbnailSize);
    return true;
}

namespace {

// The picture of the file as a new first paragraph of the main text: centred, zoomed to fit,
// in the default paragraph format; the "_ebook_cover" bookmark goes, so that it is the cover.
bool InsertCoverFromFile(model::TDoc& document, const std::u16string& path) {
    // Loading comes before BeginEdit, so a file that cannot be read returns with no edit left
    // open.
    model::TShape* shape =
        editing::LoadPictureShape(document, path, editing::PictureFormat::Detect, editing::LoadPictureFlag::NoMessage);
    if (!shape)
        return false;
    shape->Props().fitToPage = true;
    model::TDoc::BeginEdit(&document);
    model::DocPosition cursor = document.cursor;
    auto operation = std::make_unique<editing::TOperation>(document, editing::OperationKind::Paste);
    if (editing::FindBookmark(document, u"_ebook_cover"))
        editing::RemoveBookmark(document, u"_ebook_cover");
    const int first = document.GetStoryStart(model::Story::Main);
    // The paragraph break creates the empty first paragraph, and the shape tag is then inserted at
    // its start. In the other order the picture would join the paragraph that used to be first.
    editing::InsertPlainText(document, std::string_view("\r"), model::DocPosition{first, 0, 0, 0}, 0);
    TMemory block;
    model::AppendParagraphTag(block, model::TagType::Shape, shape->Handle());
    editing::InsertFormattedBlock(document,
                                  std::string(reinterpret_cast<const char*>(block.Data()), static_cast<std::size_t>(block.Size())),
                                  model::DocPosition{first, 0, 0, 0}, 0, model::Story::Main, 0);
    editing::TFormatParsOperation::Record record{first, {}};
    const model::ParFormat& defaults = model::DefaultParFormat();
    const model::ParFormat& current = document.Paragraph(first)->format;
    for (int a = 0; a < model::ParAttr::Count; ++a) {
        // An attribute that counts as mixed in the defaults has no single value to set, so it is
        // passed over.
        if (model::IsParFormatAttrMixed(defaults, a))
            continue;
        // Everything goes to its default except the alignment, which is set to centred. Only
        // attributes that differ are recorded, and with none the formatting step is left out.
        const std::int32_t wanted = a == model::ParAttr::Alignment ? 1 : model::GetParFormatAttr(defaults, a);
        if (wanted != model::GetParFormatAttr(current, a))
            record.attributes.push_back({static_cast<std::uint8_t>(a), wanted});
    }
    if (!record.attributes.empty())
        (new editing::TFormatParsOperation({record}))->Execute(document);
    // The new paragraph pushes the main text down by one, so a cursor in paragraph 3 has to move
    // to 4 to stay in the same text.
    if (cursor.paragraph >= first)
        ++cursor.paragraph;
    document.EndOperation();
    model::ResetFragment(*document.selection);
    document.cursor = cursor;
    document.GetPostActions().cursor = cursor;
    document.ApplyPostActions();
    document.CommitOperation(operation.release());
    model::TDoc::EndEdit();
    return true;
}

}  // namespace

// Records the dialog's choice in the document and returns true when the document was changed. A
// negative selected means no cover. The choice is compared with the flags FindAvailableCovers set,
// so accepting the proposed cover leaves the document alone and adds no bookmark.
bool ApplyEbookCoverChoice(model::TDoc& document, const std::vector<TAvailableCover>& covers, int selected) {
    int chosen = -1;
    for (std::size_t i = 0; i < covers.size(); ++i)
        if (covers[i].chosen)
            chosen = static_cast<int>(i);
    const bool hasMark = editing::FindBookmark(document, u"_ebook_cover") != nullptr;
    if (selected == chosen)
        return false;
    if (selected >= 0 && static_cast<std::size_t>(selected) >= covers.size())
        return false;
    // The cover is chosen in the main text: a header or footer being edited is left first.
    if (document.IsEditingHeaderFooter())
        document.ToggleHeaderFooterMode(0, 0, nullptr);
    if (selected >= 0 && !covers[static_cast<std::size_t>(selected)].file.empty())
        return InsertCoverFromFile(document, covers[static_cast<std::size_t>(selected)].file);
    // Taken after header and footer editing has been left, so the position put back at the end
    // belongs to the mode the document is now in.
    const model::DocPosition cursor = document.cursor;
    bool first = true;
    // Whichever action comes first runs as an ordinary operation, and a following one is grouped
    // under FormatBookmarks. Adding the bookmark is therefore the first action when there was no
    // old one to remove, and the second otherwise.
    const auto perform = [&](int action, editing::ActionArguments* arguments) {
        if (first)
            document.PerformOperation(action, arguments);
        else
            editing::PerformGrouped(document, action, arguments, editing::OperationKind::FormatBookmarks);
        first = false;
    };
    if (hasMark) {
        editing::RemoveBookmarkArguments remove;
        remove.name = "_ebook_cover";
        perform(editing::EditAction::RemoveBookmark, &remove);
    }
    // No cover is stored as an empty bookmark at the start of the main text. Merely removing the
    // bookmark would not do, because FindAvailableCovers would then choose the first candidate
    // again.
    if (selected < 0) {
        const int start = document.GetStoryStart(model::Story::Main);
        model::ResetFragment(*document.selection);
        document.cursor = model::DocPosition{start, 0, 0, 0};
    } else {
        const TAvailableCover& cover = covers[static_cast<std::size_t>(selected)];
        // The range spans the one character of the picture. It must not be empty, since an empty
        // range stands for no cover.
        document.selection->SetSingleRange(cover.paragraph, cover.offset, cover.paragraph, cover.offset + 1);
        document.cursor = model::DocPosition{cover.paragraph, cover.offset, 0, 0};
    }
    editing::AddBookmarkArguments add;
    add.name = u"_ebook_cover";
    perform(editing::EditAction::AddBookmark, &add);
    model::ResetFragment(*document.selection);
    document.cursor = cursor;
    return true;
}

// Builds the argument list with the program first. The setting is split at spaces before %1 is
// replaced, so a path with spaces stays one argument: -c1 "%1" with /books/My Book.epub gives the
// program, -c1 and /books/My Book.epub. An empty setting passes just the book.
std::vector<std::string> KindleGenArguments(const std::string& program, const std::string& setting,
                                            const std::string& epubPath) {
    std::vector<std::string> args{program};
    const std::string text = setting.empty() ? std::string("\"%1\"") : setting;
    std::size_t from = 0;
    while (from < text.size()) {
        // For the last word find returns npos, which is cut to the text's length; from then lies
        // past the end and the loop stops.
        const std::size_t end = std::min(text.find(' ', from), text.size());
        std::string word = text.substr(from, end - from);
        from = end + 1;
        if (word.empty())
            continue;
        // The arguments are handed over as a list with no shell to strip quotes, so the quotes
        // around %1 would otherwise become part of the file name.
        if (word == "\"%1\"")
            word = "%1";
        std::string out;
        for (std::size_t at = 0; at < word.size();) {
            if (word.compare(at, 2, "%1") == 0) {
                // The path goes straight to the output and is not scanned again, so a "%1" within
                // the path itself stays as it is.
                out += epubPath;
                at += 2;
            } else {
                out += word[at++];
            }
        }
        args.push_back(out);
    }
    return args;
}

// Looks for kindlegen in the program folder, then in the user's folder, and after that for
// ebook-convert on the search path. The first program found settles the result, even if it fails
// to start. True means only that a converter was started, not that a MOBI file was made.
bool RunKindleGen(const std::u16string& epubPath) {
    const std::string book = WideToUtf8(epubPath);
    for (const std::u16string& folder : {ProgramFolder(), UserFilesFolder()}) {
        if (folder.empty())
            continue;
        std::u16string program = folder;
        if (program.back() != u'/')
            program += u'/';
        program += u"kindlegen";
        if (IsExecutable(program))
            return platform::SpawnDetached(KindleGenArguments(WideToUtf8(program), Options().KindlegenCmdline, book), {}) !=
                   FALSE;
    }
    const std::string convert = platform::FindProgramOnPath("ebook-convert");
    // This converter is given the output name too: the book's path with the extension .mobi.
    if (!convert.empty())
        return platform::SpawnDetached({convert, book, WideToUtf8(ChangeFileExtW(epubPath, u".mobi"))}, {}) != FALSE;
    ShowOptionalMessage(OptionalMessage(53).text, 2, 53);
    return false;
}

void SetSaveAsEbookUi(SaveAsEbookUi ui) { CurrentSaveAsEbookUi() = std::move(ui); }
QUILLORA_SERVICE_PORT(SetSaveAsEbookUi, CurrentSaveAsEbookUi().chooseFile != nullptr);

// Writes the settings to the program's options. The form and SaveAsEbook work on copies, so
// nothing in EbookSettings lasts until it passes through here.
void StoreEbookSettings(const EbookSettings& s) {
    TOptions& o = Options();
    // The mask 0x1C00 covers exactly the three bits set here, so the other flags in LoadSaveFlags
    // survive. Margins and enclosed note references on with continuous notes off gives 0x1400.
    o.LoadSaveFlags = (o.LoadSaveFlags & ~0x1C00u) | (s.saveMargins ? 0x0400u : 0u) | (s.continuousNotes ? 0x0800u : 0u) |
                      (s.encloseNoteRefs ? 0x1000u : 0u);
    o.EbookMargUnit = s.marginUnit;
    o.EbookMarg = s.margins;
    o.EbookFntSave = s.fontSave;
    std::u16string exceptions;
    for (const std::u16string& name : s.embedExceptions)
        exceptions += (exceptions.empty() ? u"" : u"||") + name;
    o.EbookFntEmbedEx = exceptions;
    o.EbookForceManualLists = s.forceManualLists;
    o.Ebook300KB = s.sizeControl;
}

// Runs the whole command: file name, proposals, dialog, check, cover, export, then the converter.
// Returns true once the EPUB is written; cancelling either dialog, bad metadata or a failed export
// gives false.
bool SaveAsEbook(model::TDoc& document) {
    SaveAsEbookUi& ui = CurrentSaveAsEbookUi();
    std::u16string path = ChangeFileExtW(document.fileName.empty() ? std::u16string(u"Document") : document.fileName, u".epub");
    const bool chosen = ui.chooseFile ? ui.chooseFile(document, path) : SaveAsEbookDefaultChooseFile(document, path);
    if (!chosen)
        return false;
    const EbookSettings saved = CurrentEbookSettings();
    EbookSettings settings = saved;
    TSaveDocAsEbook_Options meta = ProposeEbookMetadata(document, path);
    std::vector<TAvailableCover> covers = FindAvailableCovers(document);
    int selected = -1;
    for (std::size_t i = 0; i < covers.size(); ++i)
        if (covers[i].chosen)
            selected = static_cast<int>(i);
    const bool accepted = ui.editBook ? ui.editBook(document, path, meta, covers, selected, settings)
                                      : RunEbookForm(document, path, meta, covers, selected, settings);
    if (!accepted) {
        // Cancelling puts back the settings read before the dialog opened, whatever the dialog may
        // have stored meanwhile.
        StoreEbookSettings(saved);
        return false;
    }
    // Stored before the metadata check and the export, so the accepted settings are kept even if
    // either fails.
    StoreEbookSettings(settings);
    const std::string problem = CheckEbookMetadata(meta);
    const auto fail = [&](const std::string& message) {
        if (ui.showError)
            ui.showError(message);
        else
            ShowErrorMessage(message);
        return false;
    };
    if (!problem.empty())
        return fail(problem);
    // ExportEbook takes no cover argument, so the choice has to be in the document before the
    // export starts. It stays there if the export fails.
    ApplyEbookCoverChoice(document, covers, selected);
    try {
        ExportEbook(document, path, meta, settings);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    // Reached only after a successful export, so a failed one does not replace the remembered
    // metadata.
    RememberEbookMetadata(EbookMetaKey(document), meta);
    // The result is ignored on purpose of order: the EPUB is already complete, and a missing
    // converter does not turn the save into a failure.
    RunKindleGen(path);
    return true;
}

}  // namespace formats
