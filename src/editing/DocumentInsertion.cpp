#include "editing/DocumentInsertion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "editing/EditingHost.h"
#include "editing/fields/FieldIndex.h"
#include "editing/FormattedText.h"
#include "editing/lists/ListOperations.h"
#include "editing/sections/PageSettings.h"
#include "editing/sections/SectionOperations.h"
#include "editing/PlainTextSource.h"
#include "editing/sections/SectionNoteEditing.h"
#include "editing/styles/StyleListOperation.h"
#include "editing/SubOperations.h"
#include "framework/FileUtils.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Utf8.h"
#include "framework/graphics/Gif.h"
#include "framework/graphics/Jpeg.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Quantize.h"
#include "framework/graphics/Pictures.h"
#include "framework/Streams.h"
#include "layout/BoxLayout.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "platform/Kernel.h"
#include "platform/Metafile.h"

namespace editing {

using model::TDoc;

namespace {

// Fields and shapes named by a block move into the target while a document is brought in: a
// field changes owner under its handle; a shape is rebuilt in the target sharing its picture
// data (the source frees its own with itself).
class BroughtObjects : public model::ModelObjectTransfer {
public:
    std::uint32_t MoveObject(TDoc& source, TDoc& target, std::uint32_t handle) override {
        if (model::ModelObjectKindOf(handle) == model::ModelObjectKind::Shape)
            return CopyShape(target, handle);
        auto* field = model::LookupModelObjectAs<model::TField>(handle, model::ModelObjectKind::Field);
        if (!field)
            return 0;
        if (std::unique_ptr<model::TField> owned = source.ReleaseObject(field))
            target.AdoptObject(std::move(owned));
        // An anchor takes its floating shape along.
        if (field->kind == model::FieldKind::ShapeAnchor && field->shape)
            field->shape = CopyShape(target, field->shape);
        return handle;
    }
    std::uint32_t CopyObject(TDoc& source, TDoc& target, std::uint32_t handle) override {
        (void)source;
        if (model::ModelObjectKindOf(handle) == model::ModelObjectKind::Shape)
            return CopyShape(target, handle);
        auto* field = model::LookupModelObjectAs<model::TField>(handle, model::ModelObjectKind::Field);
        if (!field)
            return 0;
        auto copy = std::make_unique<model::TField>();
        copy->kind = field->kind;
        copy->fieldCode = field->fieldCode;
        copy->endnote = field->endnote;
        copy->flags = field->flags;
        copy->instruction = field->instruction;
        copy->shape = field->kind == model::FieldKind::ShapeAnchor && field->shape ? CopyShape(target, field->shape)
                                                                                     : field->shape;
        copy->number = field->number;
        copy->numberText = field->numberText;
        const std::uint32_t result = copy->Handle();
        target.AdoptObject(std::move(copy));
        return result;
    }

private:
    static std::uint32_t CopyShape(TDoc& target, std::uint32_t handle) {
        auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
        if (!shape)
            return 0;
        if (shape->Document() == &target)
            return handle;
        auto copy = std::make_unique<model::TShape>(&target);
        copy->Props().Assign(shape->Props());
        copy->Picture().ShareDataWith(shape->Picture());
        copy->anchorStory = shape->anchorStory;
        copy->flags = shape->flags;
        return target.AddShape(std::move(copy))->Handle();
    }
};

// The transfer is in place only while a document is being brought in.
struct BringingObjects {
    BroughtObjects transfer;
    BringingObjects() {
        model::SetModelObjectTransfer(model::ModelObjectKind::Field, &transfer);
        model::SetModelObjectTransfer(model::ModelObjectKind::Shape, &transfer);
    }
    ~BringingObjects() {
        model::SetModelObjectTransfer(model::ModelObjectKind::Field, nullptr);
        model::SetModelObjectTransfer(model::ModelObjectKind::Shape, nullptr);
    }
    BringingObjects(const BringingObjects&) = delete;
    BringingObjects& operator=(const BringingObjects&) = delete;
};

bool EndsWithEndCode(const model::TPar& paragraph) {
    const std::string_view text = paragraph.PlainText().View();
    if (text.empty())
        return false;
    const auto last = static_cast<std::uint8_t>(text.back());
    return last >= model::CharCode::ParagraphEnd && last <= model::CharCode::RowEnd;
}

// Target indexes of the source's styles used by paragraphs [first, last]: same-named styles map
// onto the target's; the others are added to the target's list as one undoable step.
std::unordered_map<std::int32_t, std::int32_t> ImportStyles(TDoc& target, TDoc& source, int first, int last) {
    std::unordered_map<std::int32_t, std::int32_t> map;
    if (!source.styleList || !target.styleList)
        return map;
    const model::TStyleList& from = *source.styleList;
    const model::TStyleList& to = *target.styleList;
    std::vector<std::int32_t> used;
    for (int p = std::max(first, 0); p <= last && p < source.ParagraphCount(); ++p) {
        const std::int32_t style = model::GetParFormatAttr(source.Paragraph(p)->format, model::ParAttr::Style);
        if (style >= 0 && style < from.Count() && !map.contains(style)) {
            map[style] = -1;
            used.push_back(style);
        }
    }
    std::vector<std::int32_t> missing;
    for (const std::int32_t style : used) {
        const std::int32_t found = to.FindStyle(from[style].baseName);
        if (found >= 0)
            map[style] = found;
        else
            missing.push_back(style);
    }
    if (missing.empty())
        return map;
    auto info = std::make_unique<TFormatStyleListInfo>();
    info->styles = std::make_unique<model::TStyleList>(&target);
    info->styles->AssignFrom(to);
    for (const std::int32_t style : missing) {
        const std::int32_t index = info->styles->Add(model::TStyle::CreateCopy(info->styles.get(), from[style]));
        map[style] = index;
        info->added.push_back(index);
    }
    // Links to other styles follow the names; a link to a style that did not come goes.
    auto mapLink = [&](std::int32_t link) -> std::int32_t {
        if (link < 0 || link >= from.Count())
            return -1;
        if (auto it = map.find(link); it != map.end() && it->second >= 0)
            return it->second;
        return info->styles->FindStyle(from[link].baseName);
    };
    for (const std::int32_t style : missing) {
        model::TStyle& added = (*info->styles)[map[style]];
        added.basedOn = mapLink(from[style].basedOn);
        added.next = mapLink(from[style].next);
        model::SetParFormatAttr(added.parFormat, model::ParAttr::Style, map[style]);
    }
    (new TFormatStyleListOperation(std::move(info)))->Execute(target);
    return map;
}

// Whole paragraphs put at the start of a note story (which may not exist yet), and taken away
// again by undo. Their objects belong to the document already.
class TInsertNoteParagraphsOperation : public TSubOperation {
public:
    TInsertNoteParagraphsOperation(int story, std::vector<std::pair<std::string, model::ParFormat>> paragraphs)
        : story_(story), paragraphs_(std::move(paragraphs)) {}
    void Redo(TDoc& document) override {
        const int start = document.GetStoryStart(story_);
        for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
            auto* paragraph = new model::TPar(&document);
            paragraph->format = paragraphs_[i].second;
            paragraph->SetStream(paragraphs_[i].first.data(), static_cast<int>(paragraphs_[i].first.size()));
            document.InsertParagraph(start + static_cast<int>(i), story_, paragraph);
        }
        Changed(document, start);
    }
    void Undo(TDoc& document) override {
        const int start = document.GetStoryStart(story_);
        document.DeleteParagraphs(start, static_cast<int>(paragraphs_.size()));
        Changed(document, start);
    }

private:
    static void Changed(TDoc& document, int start) {
        document.SetSwitch(SubOpFlag::FieldIndexStale, true);
        document.SetSwitch(SubOpFlag::SectionRangesStale, true);
        document.MarkChangedFromParagraph(std::max(0, start - 1));
    }
    int story_;
    std::vector<std::pair<std::string, model::ParFormat>> paragraphs_;
};

// A block of whole paragraphs split into streams and formats.
std::vector<std::pair<std::string, model::ParFormat>> DocumentInsertionSplitBlock(std::string_view block, const model::ParFormat& first) {
    std::vector<std::pair<std::string, model::ParFormat>> paragraphs;
    model::ParFormat format = first;
    std::string stream;
    for (std::size_t pos = 0; pos < block.size();) {
        if (block[pos] == 0 && pos + model::kTagSize <= block.size()) {
            stream.append(block.substr(pos, model::kTagSize));
            pos += model::kTagSize;
        } else if (block[pos] == kBlockParagraphEnd) {
            ++pos;
            if (pos + 1 + sizeof(model::ParFormat) <= block.size() + 0 && pos < block.size() &&
                block[pos] == kBlockParagraphFormat) {
                std::memcpy(format.bytes, block.data() + pos + 1, sizeof(format.bytes));
                pos += 1 + sizeof(format.bytes);
            }
            paragraphs.emplace_back(std::move(stream), format);
            stream.clear();
        } else {
            stream += block[pos++];
        }
    }
    return paragraphs;
}

// Paragraphs [first, first + count) of source's story, in runs, go to the start of target's same
// story in one step, objects and all.
void MoveStoryParagraphs(TDoc& target, TDoc& source, int story, const std::vector<std::pair<int, int>>& runs) {
    TMemory block;
    for (const auto& [first, count] : runs)
        if (count > 0)
            source.AppendParagraphsToBlock(first, count, block);
    if (block.Size() == 0)
        return;
    {
        BringingObjects bringing;
        if (!target.TakeBlockObjects(source, block, model::BlockObjects::Move))
            return;
    }
    auto paragraphs = DocumentInsertionSplitBlock(block.View(), source.Paragraph(runs.front().first)->format);
    if (paragraphs.empty())
        return;
    (new TInsertNoteParagraphsOperation(story, std::move(paragraphs)))->Execute(target);
    // The moved objects still carry their places in the source.
    RebuildFieldIndex(target);
}

// The note bodies of source's story go to the start of target's same story, in one step.
void MoveNoteStory(TDoc& target, TDoc& source, int story) {
    const int first = source.GetStoryStart(story);
    const int count = source.GetStoryEnd(story) - first + 1;
    if (count > 0)
        MoveStoryParagraphs(target, source, story, {{first, count}});
}

// The header and footer stories that the sections handed over to target name go to the start
// of target's header/footer story; those of sections that stay behind go with the source.
void MoveHeaderFooterStories(TDoc& target, TDoc& source, const std::vector<model::TSection*>& sections) {
    const int first = source.GetStoryStart(model::Story::HeadersFooters);
    const int last = source.GetStoryEnd(model::Story::HeadersFooters);
    if (first < 0 || last < first || sections.empty())
        return;
    RebuildFieldIndex(source);
    std::vector<std::pair<int, int>> runs;
    for (const model::TSection* section : sections)
        for (const std::uint32_t handle : section->headerFooter) {
            const auto* story = model::LookupModelObjectAs<model::TField>(handle, model::ModelObjectKind::Field);
            model::DocRange range;
            if (!story || story->kind != model::FieldKind::HeaderFooter || !GetFieldRange(source, *story, range) ||
                range.start.paragraph < first || range.end.paragraph > last)
                continue;
            int end = range.end.paragraph;
            // A story's range ends at the start of the paragraph after its last one.
            if (end > range.start.paragraph && range.end.offset == 0)
                --end;
            runs.emplace_back(range.start.paragraph, end - range.start.paragraph + 1);
        }
    std::sort(runs.begin(), runs.end());
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    if (!runs.empty())
        MoveStoryParagraphs(target, source, model::Story::HeadersFooters, runs);
}

// A list a paragraph of the source names moves into target (undoably); the paragraph of a
// style that carries a list takes the style's list instead.
void MoveParagraphLists(TDoc& target, TDoc& source, int first, int last) {
    auto moveList = [&](std::uint32_t handle) {
        model::TAutoList* list = model::ListFromHandle(handle);
        if (!list)
            return;
        auto it = std::find_if(source.lists.begin(), source.lists.end(),
                               [&](const auto& owned) { return owned.get() == list; });
        if (it == source.lists.end())
            return;
        std::unique_ptr<model::TAutoList> moving = std::move(*it);
        source.lists.erase(it);
        (new TAddListOperation(std::move(moving)))->Execute(target);
    };
    const model::TStyleList* styles = target.styleList;
    for (int p = std::max(first, 0); p <= last && p < source.ParagraphCount(); ++p) {
        model::ParFormat& format = source.Paragraph(p)->format;
        const auto handle = static_cast<std::uint32_t>(model::GetParFormatAttr(format, model::ParAttr::List));
        if (handle == 0)
            continue;
        const std::int32_t style = model::GetParFormatAttr(format, model::ParAttr::Style);
        const std::int32_t styleList = styles && style >= 0 && style < styles->Count()
                                           ? model::GetParFormatAttr((*styles)[style].parFormat, model::ParAttr::List)
                                           : 0;
        if (styleList != 0 && model::ListFromHandle(static_cast<std::uint32_t>(styleList)))
            model::SetParFormatAttr(format, model::ParAttr::List, styleList);
        else
            moveList(handle);
    }
    // Styles brought in keep the lists they carry.
    if (styles)
        for (int i = 0; i < styles->Count(); ++i)
            if (const auto handle =
                    static_cast<std::uint32_t>(model::GetParFormatAttr((*styles)[i].parFormat, model::ParAttr::List)))
                moveList(handle);
}

// Whether the target takes the settings of the source's last section: nothing but the inserted
// text will be left in its main story, no header or footer is being edited, the file gave that
// section settings, and no clip is being inserted.
bool TakesSourceSettings(TDoc& target, TDoc& source) {
    if (source.SectionCount() <= 0 || !source.Section(source.SectionCount() - 1)->settingsRead ||
        Host().InsertingClip() || target.GetStoryOfParagraph(target.cursor.paragraph) == model::Story::HeadersFooters)
        return false;
    const int end = target.GetStoryEnd(model::Story::Main);
    if (end == 0 && target.ParLength(0) <= 1)
        return true;
    if (!target.HasSelection() || target.selection->Count() != 1)
        return false;
    const model::DocRange range = target.selection->GetRange(0);
    return range.start.paragraph == 0 && range.start.offset == 0 &&
           model::ComparePositions(range.end, {end, std::max(0, target.ParLength(end) - 1), 0, 0}) >= 0;
}

// The whole main story takes the section format and page settings of the source's last section,
// the first section its headers and footers, and every section the source's note settings.
void TakeSourceSettings(TDoc& target, TDoc& source) {
    const model::TSection& from = *source.Section(source.SectionCount() - 1);
    std::vector<TFormatSectOperation::Record> formats;
    std::vector<TFormatNotesOperation::Settings> notes;
    for (int i = 0; i < target.SectionCount(); ++i) {
        formats.push_back({target.Section(i), from.format, target.Section(i)->pageNumberStart});
        notes.push_back({from.footnotes, from.endnotes});
    }
    (new TFormatSectOperation(std::move(formats), TFormatSectOperation::Format))->Execute(target);
    const int end = target.GetStoryEnd(model::Story::Main);
    ChangePageSettings(target, from.pageSetup, {{0, 0, 0, 0}, {end, std::max(0, target.ParLength(end) - 1), 0, 0}});
    ChangeSectionHeaderLinks(target, target.Section(0), from.headerFooter);
    (new TFormatNotesOperation(0, end, std::move(notes), source.footnoteReferenceFormat,
                               source.endnoteReferenceFormat))
        ->Execute(target);
}

}  // namespace

int WholeMainParagraphs(const TDoc& source) {
    const int end = source.GetStoryEnd(model::Story::Main);
    int whole = 0;
    while (whole <= end && EndsWithEndCode(*source.Paragraph(whole)))
        ++whole;
    return whole;
}

bool IsPlainTextSource(const TDoc& source) { return source.documentFormat == model::DocFormat::PlainText; }

int InsertDocument(TDoc& target, TDoc& source, int paragraphs, std::string& block) {
    block.clear();
    const int mainCount = source.GetStoryEnd(model::Story::Main) + 1;
    paragraphs = std::clamp(paragraphs, 0, mainCount);
    if (mainCount <= 0 || (paragraphs == 0 && source.Paragraph(0)->Length() == 0))
        return 0;
    // Plain text comes as input text, with its line breaks; nothing else moves.
    if (IsPlainTextSource(source)) {
        block = PlainTextForInsertion(source, paragraphs);
        return paragraphs;
    }
    const int last = paragraphs < mainCount ? paragraphs : paragraphs - 1;
    const auto styles = ImportStyles(target, source, 0, last);
    for (int p = 0; p <= last; ++p) {
        model::ParFormat& format = source.Paragraph(p)->format;
        const std::int32_t style = model::GetParFormatAttr(format, model::ParAttr::Style);
        if (auto it = styles.find(style); it != styles.end() && it->second >= 0)
            model::SetParFormatAttr(format, model::ParAttr::Style, it->second);
        else
            model::SetParFormatAttr(format, model::ParAttr::Style, 0);
    }
    MoveParagraphLists(target, source, 0, last);
    for (int story : {model::Story::Footnotes, model::Story::Endnotes})
        MoveNoteStory(target, source, story);
    // The sections whose breaks come along bring their headers and footers; so does the last
    // one when the target takes its settings.
    std::vector<model::TSection*> handedOver;
    for (int i = 0; i + 1 < source.SectionCount(); ++i)
        if (source.Section(i)->lastParagraph < paragraphs)
            handedOver.push_back(source.Section(i));
    const bool takeSettings = (paragraphs > 0 || mainCount > 1) && TakesSourceSettings(target, source);
    if (takeSettings)
        handedOver.push_back(source.Section(source.SectionCount() - 1));
    MoveHeaderFooterStories(target, source, handedOver);
    if (takeSettings)
        TakeSourceSettings(target, source);

    // Every paragraph end carries its own format: the document's block gives a format only where
    // it changes, while an insertion gives a bare end the format of the paragraph it goes into,
    // so the second item of a list or cell of a row would lose its list or its table.
    TMemory bytes;
    for (int p = 0; p < paragraphs; ++p) {
        const model::TPar& paragraph = *source.Paragraph(p);
        bytes.AppendMemory(paragraph.Stream());
        model::AppendParagraphBreak(bytes, paragraph.format);
    }
    const bool openTail = paragraphs < mainCount;
    if (openTail) {
        bytes.AppendMemory(source.Paragraph(paragraphs)->Stream());
        // Handed over closed, opened again below.
        bytes.AppendByte(static_cast<std::uint8_t>(kBlockParagraphEnd));
    }
    {
        BringingObjects bringing;
        if (!target.TakeBlockObjects(source, bytes, model::BlockObjects::Move))
            return 0;
    }
    block.assign(bytes.View());
    if (openTail)
        block.pop_back();
    return paragraphs;
}

// Enough of a file's start for every signature PictureFormatOfSignature knows.
constexpr std::size_t kSignatureBytes = 44;

int PictureFormatOfSignature(std::string_view head) {
    static constexpr unsigned char kPng[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    auto byte = [&](std::size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0u; };
    if (head.size() >= 8 && std::memcmp(head.data(), kPng, 8) == 0)
        return PictureFormat::Png;
    if (head.substr(0, 3) == "GIF")
        return PictureFormat::Gif;
    if (head.size() >= 10 && (head.substr(6, 4) == "JFIF" || head.substr(6, 4) == "Exif"))
        return PictureFormat::Jpeg;
    if (byte(0) == 0xFF && byte(1) == 0xD8 && byte(2) == 0xFF && (byte(3) == 0xDB || byte(3) == 0xEE))
        return PictureFormat::Jpeg;
    if (head.substr(0, 2) == "BM" && head.size() >= 14)
        return PictureFormat::Bmp;
    // A placeable Windows metafile's key, or a plain one's header (memory or disk, nine words).
    if ((byte(0) == 0xD7 && byte(1) == 0xCD && byte(2) == 0xC6 && byte(3) == 0x9A) ||
        ((byte(0) == 1 || byte(0) == 2) && byte(1) == 0 && byte(2) == 9 && byte(3) == 0))
        return PictureFormat::Wmf;
    if (head.size() >= 44 && byte(0) == 1 && byte(1) == 0 && head.substr(40, 4) == " EMF")
        return PictureFormat::Emf;
    return PictureFormat::Unknown;
}

int PictureFormatOfExtension(std::u16string_view path) {
    const std::size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return PictureFormat::Unknown;
    std::string extension;
    for (char16_t c : path.substr(dot + 1))
        extension += static_cast<char>(c < 128 ? std::tolower(static_cast<int>(c)) : '?');
    static const std::array<std::pair<const char*, int>, 7> kExtensions{{{"bmp", PictureFormat::Bmp},
                                                                         {"emf", PictureFormat::Emf},
                                                                         {"wmf", PictureFormat::Wmf},
                                                                         {"jpg", PictureFormat::Jpeg},
                                                                         {"jpeg", PictureFormat::Jpeg},
                                                                         {"gif", PictureFormat::Gif},
                                                                         {"png", PictureFormat::Png}}};
    for (const auto& [name, format] : kExtensions)
        if (extension == name)
            return format;
    return PictureFormat::Unknown;
}

namespace {


// A bitmap or the first frame of a GIF as PNG bytes, reduced to a palette when nothing is lost.
bool PictureBytesAsPng(const std::string& bytes, int format, std::string& png, int& width, int& height) {
    try {
        TMemoryStream input;
        input.Write(bytes.data(), static_cast<int>(bytes.size()));
        input.Seek(0, soFromBeginning);
        TBitmap bitmap;
        if (format == PictureFormat::Gif) {
            if (bytes.substr(0, 3) != "GIF")
                return false;
            TGIFImage gif;
            gif.LoadFromStream(input);
            if (gif.Count() < 1 || !gif.Frame(0)->GetBitmap())
                return false;
            bitmap.Assign(gif.Frame(0)->GetBitmap());
        } else {
            if (bytes.substr(0, 2) != "BM")
                return false;
            bitmap.LoadFromStream(input);
        }
        width = bitmap.GetWidth();
        height = bitmap.GetHeight();
        if (width <= 0 || height <= 0)
            return false;
        ReduceBitmapToPalette(&bitmap);
        TPNGImage image;
        image.Assign(&bitmap);
        TMemoryStream output;
        image.SaveToStream(output);
        png = output.Bytes();
        return !png.empty();
    } catch (...) {
        return false;
    }
}

// A metafile (an enhanced one, or a Windows one converted) as enhanced-metafile bytes, with the
// size of its frame in twips; false when the platform cannot read it or it has no size.
bool MetafileAsEmf(const std::string& bytes, int format, std::string& emf, int& width, int& height) {
    if (bytes.empty() || bytes.size() > kMaxMetafileBytes)
        return false;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    const auto size = static_cast<UINT>(bytes.size());
    HENHMETAFILE metafile = format == PictureFormat::Wmf ? SetWinMetaFileBits(size, data, nullptr, nullptr)
                                                         : SetEnhMetaFileBits(size, data);
    if (!metafile)
        return false;
    ENHMETAHEADER header{};
    bool ok = GetEnhMetaFileHeader(metafile, sizeof header, &header) != 0;
    if (ok) {
        const std::int64_t frameWidth = std::int64_t{header.rclFrame.right} - header.rclFrame.left;
        const std::int64_t frameHeight = std::int64_t{header.rclFrame.bottom} - header.rclFrame.top;
        // 0.01 mm to twips.
        width = static_cast<int>(std::clamp<std::int64_t>(frameWidth * 1440 / 2540, 0, 31680 * 8));
        height = static_cast<int>(std::clamp<std::int64_t>(frameHeight * 1440 / 2540, 0, 31680 * 8));
        const UINT needed = GetEnhMetaFileBits(metafile, 0, nullptr);
        emf.assign(needed, '\0');
        ok = width > 0 && height > 0 && needed > 0 &&
             GetEnhMetaFileBits(metafile, needed, reinterpret_cast<BYTE*>(emf.data())) == needed;
    }
    DeleteEnhMetaFile(metafile);
    return ok;
}

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The file's own data (or, without a file, the bytes) becomes the picture's.
bool KeepData(model::TShape& shape, const std::string& path, const std::string& bytes) {
    return path.empty() ? shape.Picture().SetDataFile(std::string(), bytes.data(), bytes.size())
                        : shape.Picture().SetDataFile(path, nullptr, 0);
}

// The size in pixels that a PNG's or JPEG's header gives, and whether the picture fits the bitmap
// it is drawn through (a JPEG is read into a 24-bit one); false when the header cannot be read.
bool HeaderSize(int format, const std::string& bytes, int& width, int& height, bool& fits) {
    if (PictureFormatOfSignature(bytes) != format)
        return false;
    if (format == PictureFormat::Png) {
        if (bytes.size() < 26)
            return false;
        const std::uint32_t w = BigEndian32(bytes, 16), h = BigEndian32(bytes, 20);
        if (w == 0 || h == 0 || w > 100000 || h > 100000)
            return false;
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        fits = PngFitsBitmap(w, h, static_cast<unsigned char>(bytes[24]), static_cast<unsigned char>(bytes[25]));
        return true;
    }
    if (format != PictureFormat::Jpeg || !ReadJpegSize(bytes, width, height) || width <= 0 || height <= 0)
        return false;
    fits = static_cast<std::uint64_t>(BytesPerScanline(width, 24, 32) * height) <= kMaxBitmapBytes;
    return true;
}

// The picture of one format into the shape; false when that format cannot read the data, or,
// with drawableOnly, when the picture is too large for the bitmap it would be drawn through.
bool LoadAs(model::TShape& shape, int format, const std::string& path, const std::string& bytes,
            bool drawableOnly = false) {
    model::TShapeProps& props = shape.Props();
    switch (format) {
    case PictureFormat::Png:
    case PictureFormat::Jpeg: {
        // The header gives the size and the file's data is the picture's, so a reader keeps a
        // picture too large to decode. One the user puts in must fit its bitmap, and a JPEG must
        // decode.
        int width = 0, height = 0;
        bool fits = false;
        if (!HeaderSize(format, bytes, width, height, fits) || (drawableOnly && !fits))
            return false;
        if (drawableOnly && format == PictureFormat::Jpeg) {
            try {
                TJPEGImage image;
                TMemoryStream stream;
                stream.Write(bytes.data(), static_cast<int>(bytes.size()));
                stream.Seek(0, soFromBeginning);
                image.LoadFromStream(stream);
            } catch (...) {
                return false;
            }
        }
        if (!KeepData(shape, path, bytes))
            return false;
        props.naturalWidth = width * 15;
        props.naturalHeight = height * 15;
        return true;
    }
    case PictureFormat::Bmp:
    case PictureFormat::Gif: {
        std::string png;
        int width = 0, height = 0;
        if (!PictureBytesAsPng(bytes, format, png, width, height) ||
            !shape.Picture().SetDataFile(std::string(), png.data(), png.size()))
            return false;
        props.naturalWidth = width * 15;
        props.naturalHeight = height * 15;
        return true;
    }
    case PictureFormat::Emf:
    case PictureFormat::Wmf: {
        std::string emf;
        int width = 0, height = 0;
        if (!MetafileAsEmf(bytes, format, emf, width, height) ||
            !shape.Picture().SetDataFile(std::string(), emf.data(), emf.size()))
            return false;
        props.naturalWidth = width;
        props.naturalHeight = height;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

int PictureTypeOfFile(const std::u16string& path) {
    std::ifstream in(WideToUtf8(path), std::ios::binary);
    std::string head(kSignatureBytes, '\0');
    if (in) {
        in.read(head.data(), kSignatureBytes);
        head.resize(static_cast<std::size_t>(in.gcount()));
        const int bySignature = PictureFormatOfSignature(head);
        if (bySignature != PictureFormat::Unknown)
            return bySignature;
    }
    return PictureFormatOfExtension(path);
}

std::unique_ptr<model::TShape> MakePictureShape(TDoc& document, const std::string& path, const std::string& bytes,
                                                int format, bool drawableOnly) {
    if (format == PictureFormat::Detect || format == 7) {
        format = PictureFormatOfSignature(std::string_view(bytes).substr(0, kSignatureBytes));
        if (format == PictureFormat::Unknown)
            format = PictureFormatOfExtension(Utf8ToWide(path));
    }
    auto shape = std::make_unique<model::TShape>(&document);
    try {
        // A picture whose name or signature misleads still loads when another format reads it.
        if (LoadAs(*shape, format, path, bytes, drawableOnly))
            return shape;
        for (int other = PictureFormat::Bmp; other <= PictureFormat::Png; ++other)
            if (other != format && LoadAs(*shape, other, path, bytes, drawableOnly))
                return shape;
    } catch (...) {
    }
    return nullptr;  // the half-made shape goes with its owner
}

model::TShape* LoadPictureShape(TDoc& document, const std::u16string& path, int format, int flags) {
    const std::string file = WideToUtf8(path);
    std::string bytes;
    model::TShape* added = nullptr;
    if (ReadWholeFile(file, bytes)) {
        // A picture the user puts in must be one that can be drawn; a silent load (a file taken
        // into another format whole) keeps whatever its format reads.
        const bool drawableOnly = !(flags & LoadPictureFlag::NoMessage);
        if (std::unique_ptr<model::TShape> shape = MakePictureShape(document, file, bytes, format, drawableOnly)) {
            if (!(flags & LoadPictureFlag::KeepProperty120))
                shape->Props().SetProp(120, 1);
            added = document.AddShape(std::move(shape));
        }
    }
    if (!added && !(flags & LoadPictureFlag::NoMessage)) {
        std::string name = file;
        Host().ShowInformation("Error opening picture \"" + name + "\".");
    }
    return added;
}

bool PictureTooLargeToDraw(const std::string& bytes) {
    int width = 0, height = 0;
    bool fits = true;
    const int format = PictureFormatOfSignature(std::string_view(bytes).substr(0, kSignatureBytes));
    return HeaderSize(format, bytes, width, height, fits) && !fits;
}

model::TShape* PictureShapeFromBytes(TDoc& document, const std::string& bytes, int format) {
    auto shape = std::make_unique<model::TShape>(&document);
    try {
        if (!LoadAs(*shape, format, std::string(), bytes))
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    shape->Props().SetProp(120, 1);
    return document.AddShape(std::move(shape));
}

std::pair<int, int> GetPictureArea(TDoc& document) {
    const model::TSection* section = document.GetSectionOfParagraph(document.cursor.paragraph);
    if (!section)
        return {0, 0};
    const model::PageSetup& page = section->pageSetup;
    int width = model::PageTextWidth(page);
    // Laid out, the picture goes into the box that holds the paragraph: a table cell or a
    // column is narrower than the page. Draft wrapped to the window still fits pictures to the
    // page outside tables, and a drop cap's letters stand in a box of their own: the text's
    // first line gives the box.
    const int paragraph = document.cursor.paragraph;
    if (paragraph >= 0 && paragraph < document.ParagraphCount() &&
        !(document.viewMode == 2 && !document.IsInTable(paragraph))) {
        model::TPar& par = *document.Paragraph(paragraph);
        const layout::TLine* line = layout::LineAt(par, 0);
        if (line && line->IsDropCap())
            line = layout::LineAt(par, 1);
        if (line && line->Box)
            width = layout::AvailableWidth(*line->Box, &par);
    }
    return {std::max(0, width), std::max(0, page.pageHeight - page.topMargin - page.bottomMargin)};
}

void FitPictureToArea(TDoc& document, model::TShape& shape, int width, int height) {
    (void)document;
    const model::TShapeProps& props = shape.Props();
    // A picture without a size has nothing to scale by.
    if (props.naturalWidth <= 0 || props.naturalHeight <= 0)
        return;
    const auto percent = [](int area, int size) {
        return static_cast<int>(std::min<std::int64_t>(100, static_cast<std::int64_t>(std::max(area, 0)) * 100 / size));
    };
    const int scale = std::min(percent(width, props.naturalWidth), percent(height, props.naturalHeight));
    shape.Props().scaleX = scale;
    shape.Props().scaleY = scale;
}

}  // namespace editing
