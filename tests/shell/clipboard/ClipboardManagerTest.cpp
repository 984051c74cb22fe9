#include "shell/clipboard/ClipboardManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "../../editing/EditingFakes.h"
#include "../../files/FileFlowTestSupport.h"
#include "../../files/PictureFixtures.h"
#include "../../files/RtfTestSupport.h"
#include "../ProgramWorld.h"
#include "commands/CommandPorts.h"
#include "editing/EditingEntry.h"
#include "editing/DeleteText.h"
#include "editing/Formatting.h"
#include "editing/sections/PageSettings.h"
#include "editing/styles/StyleOperations.h"
#include "editing/Paste.h"
#include "editing/tables/TableRows.h"
#include "editing/tables/TableSelection.h"
#include "editing/TextInsertion.h"
#include "editing/UndoHistory.h"
#include "files/DocFormats.h"
#include "files/PasteTransfer.h"
#include "files/WriterBuffer.h"
#include "framework/forms/MessageDialogs.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "platform/Clipboard.h"
#include "platform/DragDrop.h"
#include "platform/Gdi.h"
#include "platform/Metafile.h"
#include "platform/testing/GuiHarness.h"
#include "shell/clipboard/ClipboardCollector.h"
#include "shell/clipboard/ClippyBank.h"
#include "shell/settings/Options.h"
#include "shell/writing/WritingStatistics.h"

namespace {

namespace ClipFormat = editing::ClipFormat;

std::string Wide(std::u16string_view text, bool terminated = true) {
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    if (terminated)
        bytes.append(2, '\0');
    return bytes;
}

HGLOBAL Block(std::string_view bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// A dragged data object offering fixed bytes per format.
class FakeDrop : public IDataObject {
public:
    std::vector<std::pair<UINT, std::string>> data;

    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
        for (const auto& [id, bytes] : data)
            if (id == format->cfFormat) {
                medium->tymed = TYMED_HGLOBAL;
                medium->hGlobal = Block(bytes);
                medium->pUnkForRelease = nullptr;
                return S_OK;
            }
        return DV_E_FORMATETC;
    }
    HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(const FORMATETC*) override { return E_NOTIMPL; }
    HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
        *out = new Enumerator(*this);
        return S_OK;
    }
    HRESULT DAdvise(const FORMATETC*, DWORD, IUnknown*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IUnknown**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    class Enumerator : public IEnumFORMATETC {
    public:
        explicit Enumerator(FakeDrop& owner) : owner_(owner) {}
        ULONG AddRef() override { return 1; }
        ULONG Release() override {
            delete this;
            return 0;
        }
        HRESULT Next(ULONG, FORMATETC* out, ULONG* fetched) override {
            if (at_ >= owner_.data.size()) {
                *fetched = 0;
                return S_FALSE;
            }
            out[0] = FORMATETC{};
            out[0].cfFormat = static_cast<CLIPFORMAT>(owner_.data[at_++].first);
            *fetched = 1;
            return S_OK;
        }
        HRESULT Skip(ULONG) override { return E_NOTIMPL; }
        HRESULT Reset() override {
            at_ = 0;
            return S_OK;
        }
        HRESULT Clone(IEnumFORMATETC**) override { return E_NOTIMPL; }

    private:
        FakeDrop& owner_;
        std::size_t at_ = 0;
    };
};

// "FileGroupDescriptor" data: the item count, then each descriptor's flags (the rest zero).
std::string Descriptor(std::uint32_t items, std::uint32_t flags) {
    std::string bytes(4 + 592 * std::max<std::uint32_t>(items, 1), '\0');
    std::memcpy(bytes.data(), &items, 4);
    std::memcpy(bytes.data() + 4, &flags, 4);
    return bytes;
}

// The settings the manager reads through the command layer: collecting into the Vodedi Daru.
class CollectingSetting : public commands::ShellPort {
public:
    bool collects = false;
    bool Installed() const override { return true; }
    std::int32_t Option(commands::CommandOption option) const override {
        if (option == commands::CommandOption::VodediDaruCollects)
            return collects;
        return ShellPort::Option(option);
    }
};

class ClipboardManagerTest : public ProgramWorld {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        commands::InstallShellPort(&shell);
        window = CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        CreateClipboardManager();
        manager().SetWindow(window);
        savedHistories = Options().Histories;
        savedEditFlags = Options().EditFlags;
    }
    void TearDown() override {
        FreeClipboardManager();
        MessageDlgHook = nullptr;
        Options().Histories = savedHistories;
        Options().EditFlags = savedEditFlags;
        DestroyWindow(window);
        commands::InstallShellPort(nullptr);
        ProgramWorld::TearDown();
    }
    TClipboardManager& manager() { return ClipboardManager(); }

    // Puts the formats on the clipboard as another program would.
    void Offer(std::initializer_list<std::pair<UINT, std::string>> formats) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        for (const auto& [format, bytes] : formats)
            SetClipboardData(format, Block(bytes));
        CloseClipboard();
    }
    // A selection-holding document read from RTF.
    static std::unique_ptr<model::TDoc> RtfDoc(const std::string& rtf) {
        auto doc = std::make_unique<model::TDoc>(false);
        EXPECT_TRUE(flow_testing::LoadRtf(*doc, rtf));
        return doc;
    }
    static void Select(model::TDoc& doc, int paragraph, int from, int to) {
        doc.SetSelection(paragraph, from, 0, to, paragraph);
    }
    // The formats a copy of the document's selection offered, as read back.
    std::vector<UINT> CopyAndList(model::TDoc& doc) {
        EXPECT_TRUE(manager().Open(0));
        EXPECT_TRUE(manager().CopyDocument(doc));
        manager().Close();
        EXPECT_TRUE(manager().Open(0));
        std::vector<UINT> formats = manager().Formats();
        manager().Close();
        return formats;
    }
    bool Has(const std::vector<UINT>& formats, UINT format) {
        return std::find(formats.begin(), formats.end(), format) != formats.end();
    }

    testing_support::GuiHarness gui;
    rtf_testing::FixedFonts fonts;
    CollectingSetting shell;
    HWND window = nullptr;
    std::int32_t savedHistories = 10;
    std::uint32_t savedEditFlags = 0;
};

TEST_F(ClipboardManagerTest, ClassAndPasteFormatOfDroppedData) {
    const UINT descriptor = RegisterClipboardFormatA("FileGroupDescriptor");
    const UINT rtf = RegisterClipboardFormatA("Rich Text Format");
    const struct {
        const char* name;
        std::vector<std::pair<UINT, std::string>> offered;
        int contentClass;
        std::uint32_t pasteFormat;
    } cases[] = {
        {"unicode then bitmap", {{ClipFormat::UnicodeText, Wide(u"a")}, {ClipFormat::Bitmap, "x"}}, 4, ClipFormat::Bitmap},
        {"bitmap then unicode", {{ClipFormat::Bitmap, "x"}, {ClipFormat::UnicodeText, Wide(u"a")}}, 4, ClipFormat::Bitmap},
        {"text alone", {{ClipFormat::Text, std::string("a\0", 2)}}, 1, ClipFormat::Text},
        {"text and unicode", {{ClipFormat::Text, std::string("a\0", 2)}, {ClipFormat::UnicodeText, Wide(u"a")}}, 1,
         ClipFormat::UnicodeText},
        {"rtf first of all", {{ClipFormat::Bitmap, "x"}, {rtf, "{\\rtf1 a}"}}, 2, rtf},
        {"one dragged link", {{descriptor, Descriptor(1, 0x8000)}}, 1, descriptor},
        {"two dragged items", {{descriptor, Descriptor(2, 0x8000)}}, 0, ClipFormat::MetafilePicture},
        {"files", {{ClipFormat::UnicodeText, Wide(u"a")}, {ClipFormat::FileList, "x"}}, 5, ClipFormat::FileList},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeDrop drop;
        drop.data = row.offered;
        manager().SetDropData(&drop);
        ASSERT_TRUE(manager().Open(0));
        EXPECT_EQ(manager().GetContentClass(), row.contentClass);
        EXPECT_EQ(manager().GetPasteFormat(), row.pasteFormat);
        EXPECT_EQ(manager().HasFormat(descriptor), row.offered[0].first == descriptor && row.contentClass == 1);
        manager().Close();
        manager().SetDropData(nullptr);
    }
}

TEST(ClipboardHelpersTest, HtmlBlockSourceAddressAndLocale) {
    std::string page = "<html><body>\r\n<!--StartFragment-->\r\nHello\r\n<!--EndFragment-->\r\n</body></html>";
    page.append(1000 - page.size(), ' ');
    const std::string block = MakeClipboardHtml(page);
    EXPECT_EQ(block.substr(0, 105),
              "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000001105\r\nStartFragment:" +
                  std::string("0000000") + std::to_string(105 + page.find("<!--StartFragment-->\r\n") + 22) +
                  "\r\nEndFragment:0000000" + std::to_string(105 + page.find("<!--EndFragment-->") - 2) + "\r\n");
    EXPECT_EQ(block.substr(105), page);
    // The fragment ends before the line break in front of the end marker.
    const std::size_t end = std::stoul(block.substr(block.find("EndFragment:") + 12, 10));
    EXPECT_EQ(block.substr(end, 20), "\r\n<!--EndFragment-->");
    EXPECT_TRUE(MakeClipboardHtml("").empty());

    EXPECT_EQ(ReadClipboardSourceUrl("Version:0.9\r\nSourceURL:https://a.org/p?q=1|x\r\n"), "https://a.org/p?q=1");
    EXPECT_EQ(ReadClipboardSourceUrl("SourceURL:  http://b.net/  \r\n"), "http://b.net/");
    EXPECT_EQ(ReadClipboardSourceUrl("Version:0.9\r\n"), "");
    EXPECT_EQ(NormalizeClipboardLocale(9), 0x409u);
    EXPECT_EQ(NormalizeClipboardLocale(0x407), 0x407u);

    const std::u16string twoHundred(200, u'x');
    EXPECT_EQ(TextHistoryCaption(twoHundred, 402), u"\"" + std::u16string(75, u'x') + u"...\"");
    EXPECT_EQ(TextHistoryCaption(u"  first line\r\nsecond", 40), u"\"first line\"");
    EXPECT_EQ(TextHistoryCaption(u" \r\n", 8), u"");
}

TEST_F(ClipboardManagerTest, CopyOffersTheFormatsOfTheSelection) {
    auto doc = RtfDoc("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\lang1033 say {\\b bold} words\\par}");
    Select(*doc, 0, 4, 8);  // "bold"
    std::vector<UINT> formats = CopyAndList(*doc);
    EXPECT_TRUE(Has(formats, manager().RtfFormat()));
    EXPECT_TRUE(Has(formats, ClipFormat::UnicodeText));
    EXPECT_TRUE(Has(formats, kClipFormatLocale));
    EXPECT_FALSE(Has(formats, manager().HtmlFormat()));  // no web-page writer installed
    EXPECT_FALSE(Has(formats, manager().NonWholeWordsFormat()));
    EXPECT_FALSE(Has(formats, manager().ColumnBlockFormat()));
    ASSERT_TRUE(manager().Open(0));
    EXPECT_EQ(manager().OfferedTableSelectionKind(), 255);
    manager().Close();

    // The RTF reads back with the same text and bold run; the text is the word.
    ASSERT_TRUE(manager().Open(0));
    std::string rtf, text;
    ASSERT_TRUE(manager().GetData(manager().RtfFormat(), rtf));
    ASSERT_TRUE(manager().GetData(ClipFormat::UnicodeText, text));
    EXPECT_EQ(manager().GetLocale(), 0x409u);
    manager().Close();
    EXPECT_EQ(text, Wide(u"bold"));
    rtf.resize(rtf.find('\0'));
    auto back = RtfDoc(rtf);
    EXPECT_EQ(back->Paragraph(0)->WideText().substr(0, 4), u"bold");
    model::CharFormat format{};
    model::DocRange word{{0, 0}, {0, 4}};
    back->GetFragmentCharAttrs(word, format);
    EXPECT_EQ(format[model::CharSlot::Bold], 1);

    Select(*doc, 0, 5, 8);  // "old": part of a word
    EXPECT_TRUE(Has(CopyAndList(*doc), manager().NonWholeWordsFormat()));

    Select(*doc, 0, 0, 3);
    doc->selection->ColumnBlock = 1;
    formats = CopyAndList(*doc);
    EXPECT_TRUE(Has(formats, manager().ColumnBlockFormat()));
    EXPECT_TRUE(Has(formats, manager().NonWholeWordsFormat()));

    Select(*doc, 0, 4, 8);
    manager().SetPlainTextCopy(true);
    formats = CopyAndList(*doc);
    manager().SetPlainTextCopy(false);
    EXPECT_FALSE(Has(formats, manager().RtfFormat()));
    EXPECT_TRUE(Has(formats, ClipFormat::UnicodeText));
}

TEST_F(ClipboardManagerTest, OnePictureIsCopiedAsAPicture) {
    auto doc = RtfDoc("{\\rtf1 a{\\pict\\pngblip\\picw3\\pich2 " + picture_fixtures::Hex(picture_fixtures::PngBytes(3, 2)) +
                      "}b\\par}");
    Select(*doc, 0, 1, 2);
    ASSERT_TRUE(doc->IsSingleShapeSelected());
    const std::vector<UINT> formats = CopyAndList(*doc);
    EXPECT_TRUE(Has(formats, manager().RtfFormat()));
    EXPECT_TRUE(Has(formats, ClipFormat::Dib));
    EXPECT_TRUE(Has(formats, manager().NonWholeWordsFormat()));
    EXPECT_FALSE(Has(formats, ClipFormat::EnhancedMetafile));
    ASSERT_TRUE(manager().Open(0));
    EXPECT_EQ(manager().GetContentClass(), editing::ClipContent::Rtf);
    std::string bmp;
    ASSERT_TRUE(manager().GetData(ClipFormat::Dib, bmp));
    manager().Close();
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // A drag asks for one format at a time.
    EXPECT_EQ(manager().RenderFormat(*doc, ClipFormat::Dib), bmp.substr(14));
    EXPECT_EQ(manager().RenderFormat(*doc, ClipFormat::EnhancedMetafile), "");
    EXPECT_NE(manager().RenderFormat(*doc, manager().RtfFormat()).find("\\pict"), std::string::npos);
}

TEST_F(ClipboardManagerTest, APictureDraggedOutIsAMetafileAndABitmap) {
    auto doc = RtfDoc("{\\rtf1 a{\\pict\\pngblip\\picw3\\pich2 " + picture_fixtures::Hex(picture_fixtures::PngBytes(3, 2)) +
                      "}b\\par}");
    STGMEDIUM medium{};
    // Text offers no picture.
    Select(*doc, 0, 0, 1);
    EXPECT_FALSE(manager().RenderPicture(*doc, ClipFormat::Bitmap, medium));
    Select(*doc, 0, 1, 2);
    ASSERT_TRUE(doc->IsSingleShapeSelected());
    EXPECT_FALSE(manager().RenderPicture(*doc, ClipFormat::Dib, medium));  // only the two drag formats

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ASSERT_TRUE(manager().RenderPicture(*doc, ClipFormat::Bitmap, medium));
    EXPECT_EQ(medium.tymed, TYMED_GDI);
    BITMAP bitmap{};
    ASSERT_NE(GetObjectW(medium.hBitmap, sizeof bitmap, &bitmap), 0);
    EXPECT_EQ(bitmap.bmWidth, 3);
    EXPECT_EQ(bitmap.bmHeight, 2);
    HGDIOBJ old = SelectObject(dc, medium.hBitmap);
    const COLORREF picture = GetPixel(dc, 1, 1);
    SelectObject(dc, old);
    ReleaseStgMedium(&medium);

    // The metafile spans the picture at its own size (3 by 2 pixels at 96 per inch, in
    // hundredths of a millimetre) and draws its pixels over whatever lay there.
    ASSERT_TRUE(manager().RenderPicture(*doc, ClipFormat::EnhancedMetafile, medium));
    EXPECT_EQ(medium.tymed, TYMED_ENHMF);
    ENHMETAHEADER header{};
    ASSERT_NE(GetEnhMetaFileHeader(medium.hEnhMetaFile, sizeof header, &header), 0u);
    EXPECT_EQ(header.rclFrame.right - header.rclFrame.left, MulDiv(3, 2540, 96));
    EXPECT_EQ(header.rclFrame.bottom - header.rclFrame.top, MulDiv(2, 2540, 96));
    HBITMAP pixels = CreateCompatibleBitmap(screen, 30, 20);
    old = SelectObject(dc, pixels);
    const RECT all{0, 0, 30, 20};
    HBRUSH green = CreateSolidBrush(RGB(10, 200, 30));
    FillRect(dc, &all, green);
    DeleteObject(green);
    ASSERT_TRUE(PlayEnhMetaFile(dc, medium.hEnhMetaFile, &all));
    EXPECT_EQ(GetPixel(dc, 15, 10), picture);
    EXPECT_NE(GetPixel(dc, 15, 10), RGB(10, 200, 30));
    SelectObject(dc, old);
    DeleteObject(pixels);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ReleaseStgMedium(&medium);
}

TEST_F(ClipboardManagerTest, WholeCellsAreCopiedAsATable) {
    auto doc = RtfDoc("{\\rtf1 before\\par\\trowd\\cellx2000\\cellx4000\\intbl one\\cell two\\cell\\row"
                      "\\trowd\\cellx2000\\cellx4000\\intbl three\\cell four\\cell\\row\\pard after\\par}");
    // Every cell of both rows, one range each.
    std::vector<model::DocRange> cells;
    for (int p = 0; p < doc->ParagraphCount(); ++p)
        if (doc->IsInTable(p) && !doc->IsRowEndParagraph(p))
            cells.push_back(editing::CellOf(*doc, p));
    ASSERT_EQ(cells.size(), 4u);
    doc->selection->SetCount(static_cast<int>(cells.size()));
    for (std::size_t i = 0; i < cells.size(); ++i)
        doc->selection->GetRange(static_cast<int>(i)) = cells[i];
    doc->cursor = cells.back().start;  // the caret stays in the selected cells
    ASSERT_TRUE(doc->IsCellSelection(*doc->selection));
    EXPECT_EQ(editing::GetTableSelectionKind(*doc), editing::TableSelectionKind::WholeTable);
    const std::vector<UINT> formats = CopyAndList(*doc);
    EXPECT_TRUE(Has(formats, manager().TableSelectionTypeFormat()));
    ASSERT_TRUE(manager().Open(0));
    std::string rtf, text;
    ASSERT_TRUE(manager().GetData(manager().RtfFormat(), rtf));
    ASSERT_TRUE(manager().GetData(ClipFormat::UnicodeText, text));
    EXPECT_EQ(manager().OfferedTableSelectionKind(), editing::GetTableSelectionKind(*doc));
    manager().Close();
    EXPECT_NE(rtf.find("\\trowd"), std::string::npos);
    EXPECT_EQ(rtf.find("before"), std::string::npos);
    EXPECT_EQ(rtf.find("after"), std::string::npos);
    EXPECT_NE(text.find(Wide(u"four", false)), std::string::npos);
}

TEST_F(ClipboardManagerTest, HyperlinkCopyGivesTheirAddresses) {
    auto doc = RtfDoc("{\\rtf1 some text\\par}");
    Select(*doc, 0, 0, 4);
    model::TField first, second;
    first.instruction = u"HYPERLINK \"https://a.org/\"";
    second.instruction = u"HYPERLINK \"file.rtf\" \\l \"part\"";
    manager().SetHyperlinkFields({&first, &second});
    CopyAndList(*doc);
    manager().SetHyperlinkFields({});
    ASSERT_TRUE(manager().Open(0));
    std::string text;
    ASSERT_TRUE(manager().GetData(ClipFormat::UnicodeText, text));
    manager().Close();
    EXPECT_EQ(text, Wide(u"https://a.org/\r\nfile.rtf#part"));
}

TEST_F(ClipboardManagerTest, TextIsPutOnTheClipboardTerminated) {
    ASSERT_TRUE(manager().Open(0));
    manager().SetWideText(u"wide");
    manager().SetWideText(u"");  // nothing for empty text
    manager().Close();
    ASSERT_TRUE(manager().Open(0));
    std::string bytes;
    ASSERT_TRUE(manager().GetRawData(ClipFormat::UnicodeText, bytes));
    EXPECT_EQ(bytes, Wide(u"wide"));
    manager().SetText("narrow");
    manager().Close();
    ASSERT_TRUE(manager().Open(0));
    ASSERT_TRUE(manager().GetRawData(ClipFormat::Text, bytes));
    EXPECT_EQ(bytes, std::string("narrow\0", 7));
    EXPECT_EQ(manager().GetTextFormat(), ClipFormat::UnicodeText);  // converted, and preferred
    manager().Close();
}

TEST_F(ClipboardManagerTest, CaptureTellsNewContent) {
    Offer({{ClipFormat::UnicodeText, Wide(u"same")}});
    ASSERT_TRUE(manager().Open(0));
    EXPECT_TRUE(manager().CaptureContent());
    manager().Close();
    Offer({{ClipFormat::UnicodeText, Wide(u"same")}});
    ASSERT_TRUE(manager().Open(0));
    EXPECT_FALSE(manager().CaptureContent());
    manager().Close();
    const std::string drop = std::string("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\1\0\0\0", 20) + Wide(u"/a") + std::string(2, '\0');
    for (int i = 0; i < 2; ++i) {
        Offer({{ClipFormat::FileList, drop}});
        ASSERT_TRUE(manager().Open(0));
        EXPECT_TRUE(manager().CaptureContent());
        EXPECT_EQ(manager().Files(), std::vector<std::u16string>{u"/a"});
        manager().Close();
    }
}

TEST_F(ClipboardManagerTest, HistoryKeepsTheNewestItems) {
    Options().Histories = 10;
    shell.collects = true;  // nothing is kept while the Vodedi Daru collects
    Offer({{ClipFormat::UnicodeText, Wide(u"collected")}});
    ASSERT_TRUE(manager().Open(0));
    manager().AddHistoryItem();
    manager().Close();
    EXPECT_TRUE(manager().History().empty());
    shell.collects = false;
    std::vector<std::u16string> files;
    for (int i = 0; i < 11; ++i) {
        Offer({{ClipFormat::UnicodeText, Wide(u"copy " + Utf8ToWide(std::to_string(i)))}});
        ASSERT_TRUE(manager().Open(0));
        manager().AddHistoryItem();
        manager().Close();
        ASSERT_FALSE(manager().History().empty());
        files.push_back(manager().History().front()->file);
    }
    ASSERT_EQ(manager().History().size(), 10u);
    EXPECT_EQ(manager().History().front()->caption, u"\"copy 10\"");
    EXPECT_EQ(manager().History().back()->caption, u"\"copy 1\"");
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(files[0])));
    EXPECT_TRUE(std::filesystem::exists(WideToUtf8(files[1])));
    // The files live in the private temporary folder.
    EXPECT_EQ(files[1].rfind(GetTempFolder(), 0), 0u);
    EXPECT_EQ(LoadHistoryItemData(*manager().History()[2]), Wide(u"copy 8", false));

    // Pasting item 3 runs the paste command with that item, then moves it to the front.
    std::vector<std::pair<int, std::string>> pasted;
    manager().runCommand = [&](int command) {
        std::uint32_t format = 0;
        std::string data;
        EXPECT_TRUE(manager().HistoryItem(format, data));
        pasted.emplace_back(command, data);
    };
    manager().PasteHistoryItem(2);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0], std::make_pair(3360, Wide(u"copy 8", false)));
    EXPECT_EQ(manager().History().front()->caption, u"\"copy 8\"");
    std::uint32_t format = 0;
    std::string data;
    EXPECT_FALSE(manager().HistoryItem(format, data));

    // Pictures are numbered, the counter shared with untitled items.
    manager().ClearHistory();
    std::string dib(40, '\0');
    dib[0] = 40;
    dib[4] = dib[8] = 1;
    dib[12] = 1;
    dib[14] = 32;
    dib += std::string(4, '\x7f');
    for (int i = 0; i < 2; ++i) {
        Offer({{ClipFormat::Dib, dib}});
        ASSERT_TRUE(manager().Open(0));
        manager().AddHistoryItem();
        manager().Close();
    }
    ASSERT_EQ(manager().History().size(), 2u);
    EXPECT_EQ(manager().History()[1]->caption, u"Clip 1 (picture)");
    EXPECT_EQ(manager().History()[0]->caption, u"Clip 2 (picture)");
    EXPECT_EQ(LoadHistoryItemData(*manager().History()[0]).substr(0, 2), "BM");
}

TEST_F(ClipboardManagerTest, EncryptedCopiesStayOutOfTheHistoryAndAreAskedAboutAtExit) {
    auto doc = RtfDoc("{\\rtf1 secret text\\par}");
    doc->documentFormat = model::DocFormat::Encrypted;
    Select(*doc, 0, 0, 6);
    ASSERT_TRUE(OpenClipboard(window));
    CloseClipboard();
    ASSERT_TRUE(manager().Open(0));
    ASSERT_TRUE(manager().CopyDocument(*doc));
    manager().Close();
    EXPECT_TRUE(manager().ContentFromEncryptedDocument());
    ASSERT_TRUE(manager().Open(0));
    manager().AddHistoryItem();
    manager().Close();
    EXPECT_TRUE(manager().History().empty());

    std::vector<int> asked;
    int answer = 2;
    MessageDlgHook = [&](const TMessageDlgInfo& info) -> std::optional<int> {
        asked.push_back(info.OptionalMessage);
        return answer;
    };
    std::filesystem::create_directories(WideToUtf8(manager().HtmlClipFolder()));
    EXPECT_FALSE(manager().CanClose());
    EXPECT_TRUE(IsClipboardFormatAvailable(ClipFormat::UnicodeText));
    answer = 7;
    EXPECT_TRUE(manager().CanClose());
    EXPECT_EQ(asked, (std::vector<int>{12, 12}));
    EXPECT_FALSE(IsClipboardFormatAvailable(ClipFormat::UnicodeText));
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(manager().HtmlClipFolder())));
}

class ClippyBankTest : public ClipboardManagerTest {
protected:
    void SetUp() override {
        ClipboardManagerTest::SetUp();
        editing::SetEditingHost(&host);
        files::InstallPasteTransfer();
        editing::InstallPaste();
        editing::InstallTextDeletion();
        previousTyping = editing::SetActionRoutine(editing::EditAction::TypeText, editing::TypePlainText);
    }
    void TearDown() override {
        editing::SetActionRoutine(editing::EditAction::TypeText, previousTyping);
        editing::SetPasteTransfer(nullptr);
        editing::SetEditingHost(nullptr);
        ClipboardManagerTest::TearDown();
    }
    static std::u16string MainText(model::TDoc& doc) {
        std::u16string text;
        for (int p = 0; p <= doc.GetStoryEnd(model::Story::Main); ++p)
            text += doc.Paragraph(p)->WideText();
        return text;
    }
    editing_test::RecordingHost host;
    editing::ActionRoutine previousTyping = nullptr;
};

// A web-page writer that writes the first word of the document's main text between the
// fragment marks.
int WriteTestPage(files::SaveFrame& frame) {
    model::TDoc& document = *frame.document;
    const std::u16string text = document.Paragraph(document.GetStoryStart(model::Story::Main))->WideText();
    files::WriteOutputText("<html><body>\r\n<!--StartFragment-->\r\n" + WideToUtf8(text.substr(0, 4)) +
                               "\r\n<!--EndFragment-->\r\n</body></html>",
                           frame);
    files::FlushOutputBuffer(frame);
    return 0;
}

// The page is written from a copy of the selection (pasting is installed for making it).
TEST_F(ClippyBankTest, CopyOffersTheWebPageWhenItsWriterIsInstalled) {
    files::RegisterHtmlWriter(WriteTestPage);
    auto doc = RtfDoc("{\\rtf1 first line\\par some text\\par}");
    Select(*doc, 1, 0, 4);
    const std::vector<UINT> formats = CopyAndList(*doc);
    files::RegisterHtmlWriter(nullptr);
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats[0], manager().HtmlFormat());
    ASSERT_TRUE(manager().Open(0));
    std::string block;
    ASSERT_TRUE(manager().GetData(manager().HtmlFormat(), block));
    manager().Close();
    EXPECT_EQ(block.rfind("Version:0.9\r\nStartHTML:0000000105\r\n", 0), 0u);
    const std::size_t start = std::stoul(block.substr(block.find("StartFragment:") + 14, 10));
    const std::size_t end = std::stoul(block.substr(block.find("EndFragment:") + 12, 10));
    EXPECT_EQ(block.substr(start, end - start), "some");
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(manager().HtmlClipFolder() + u"clip.htm")));
}

TEST_F(ClippyBankTest, VodediDaruStartsFromItsFileOrAsANewCopy) {
    TClippyBank& fresh = manager().GetClippyBank();
    EXPECT_TRUE(fresh.Document().Switch(model::DocSwitch::NeverSaved));
    EXPECT_TRUE(fresh.IsEmpty());
    EXPECT_TRUE(fresh.Document().Switch(model::DocSwitch::VodediDaru));
    FreeClipboardManager();

    const std::string path = WideToUtf8(GetClippyBankPath());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testing_support::WriteFile(path, "{\\rtf1 kept\\par}");
    TClippyBank& loaded = ClipboardManager().GetClippyBank();
    EXPECT_FALSE(loaded.Document().Switch(model::DocSwitch::NeverSaved));
    EXPECT_EQ(MainText(loaded.Document()).substr(0, 4), u"kept");

    // A modified bank is saved at exit.
    loaded.Document().SetModified(true);
    loaded.Document().cursor = {0, 4};
    editing::TypeTextArguments typed;
    typed.text = "!";
    loaded.Document().PerformOperation(editing::EditAction::TypeText, &typed);
    EXPECT_TRUE(ClipboardManager().CanClose());
    EXPECT_NE(testing_support::ReadFile(path).find("kept!"), std::string::npos);
}

// Reset Writing Time/Speed for all documents reaches the Vodedi Daru also while its window is
// not among the open documents.
TEST_F(ClippyBankTest, WritingFiguresOfTheVodediDaruWithoutItsWindowAreReset) {
    EXPECT_TRUE(WritingStatisticsDocuments().empty()) << "no Vodedi Daru made yet";
    model::TDoc& bank = manager().GetClippyBank().Document();
    bank.editingTime = 5000;
    bank.typedChars = 12;
    const std::vector<model::TDoc*> documents = WritingStatisticsDocuments();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0], &bank);
    EXPECT_TRUE(WritingStatisticsStored(documents));
    ResetWritingStatistics(nullptr, WritingStatisticsDocuments());
    EXPECT_EQ(bank.editingTime, 0);
    EXPECT_EQ(bank.typedChars, 0);
}

TEST_F(ClippyBankTest, ClearIsOneUndoStepAndNothingWhenEmpty) {
    TClippyBank bank(nullptr);
    bank.Clear();
    EXPECT_EQ(editing::OperationCount(bank.Document()), 0);

    auto source = RtfDoc("{\\rtf1 one\\par two\\par}");
    source->SetSelection(0, 0, 0, 3, 1);
    bank.CopySelectionFrom(*source);
    ASSERT_FALSE(bank.IsEmpty());
    const std::u16string copied = MainText(bank.Document());
    EXPECT_EQ(copied.substr(0, 7), u"one\x02two");
    const int before = editing::OperationCount(bank.Document());
    bank.Clear();
    EXPECT_TRUE(bank.IsEmpty());
    ASSERT_EQ(editing::OperationCount(bank.Document()), before + 1);
    EXPECT_EQ(editing::LastOperation(bank.Document())->kind, editing::OperationKind::DeleteText);
    bank.Document().Undo(false);
    EXPECT_EQ(MainText(bank.Document()), copied);
}

// Clearing gives the bank the template's page setup, styles, lists and first paragraph's
// formatting in the same undo step as the deletion.
TEST_F(ClippyBankTest, ClearTakesTheTemplatesFormatting) {
    editing::InstallFormatting();
    editing::InstallPageSettings();
    editing::InstallStyleOperations();
    static const char* templateRtf =
        "{\\rtf1\\ansi\\paperw8000\\paperh9000\\margl700"
        "{\\stylesheet{\\s0 Normal;}{\\s1\\qc\\b Clip Heading;}}"
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}\\listid7}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}"
        "\\pard\\s1\\qc\\ls1 head\\par}";
    SetClippyTemplateLoader([](model::TDoc& document) {
        return flow_testing::LoadRtf(document, templateRtf);
    });
    TClippyBank bank(nullptr);
    SetClippyTemplateLoader(nullptr);
    auto source = RtfDoc("{\\rtf1 one\\par two\\par}");
    source->SetSelection(0, 0, 0, 3, 1);
    bank.CopySelectionFrom(*source);
    model::TDoc& doc = bank.Document();
    // The bank drifted from its template: another page, the paragraph left aligned.
    doc.Section(0)->pageSetup.pageWidth = 12240;
    const std::u16string copied = MainText(doc);
    SetClippyTemplateLoader([](model::TDoc& document) { return flow_testing::LoadRtf(document, templateRtf); });
    bank.Clear();
    SetClippyTemplateLoader(nullptr);
    EXPECT_TRUE(bank.IsEmpty());
    EXPECT_EQ(doc.Section(0)->pageSetup.pageWidth, 8000);
    EXPECT_EQ(doc.Section(0)->pageSetup.pageHeight, 9000);
    const std::int32_t heading = doc.styleList->FindStyle(u"Clip Heading");
    ASSERT_GE(heading, 0);
    const model::ParFormat& first = doc.Paragraph(0)->format;
    EXPECT_EQ(model::GetParFormatAttr(first, model::ParAttr::Alignment), 1);
    EXPECT_EQ(model::GetParFormatAttr(first, model::ParAttr::Style), heading);
    ASSERT_FALSE(doc.lists.empty());
    EXPECT_EQ(static_cast<std::uint32_t>(model::GetParFormatAttr(first, model::ParAttr::List)), doc.lists[0]->Handle());
    // One undo brings the text and the old page back.
    doc.Undo(false);
    EXPECT_EQ(MainText(doc), copied);
    EXPECT_EQ(doc.Section(0)->pageSetup.pageWidth, 12240);
}

// A plain-text document shows everything in its Normal font: text pasted into it from the bank
// takes that font, keeping its other attributes.
TEST_F(ClippyBankTest, PastedTextTakesThePlainTextDocumentsFont) {
    editing::InstallFormatting();
    TClippyBank bank(nullptr);
    auto source = RtfDoc("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f0\\b Bold\\par}");
    source->SetSelection(0, 0, 0, 4, 0);
    bank.CopySelectionFrom(*source);

    auto target = RtfDoc("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\stylesheet{\\s0\\f1 Normal;}}\\f1 x\\par}");
    EXPECT_EQ(InsertedTextFont(*target), -1);  // a formatted document keeps what is pasted
    target->documentFormat = model::DocFormat::PlainText;
    const std::int32_t plainFont = InsertedTextFont(*target);
    ASSERT_GE(plainFont, 0);
    model::CharFormat copied{};
    source->GetCharAttrsAt(model::DocPosition{0, 1, 0, 0}, copied);
    ASSERT_NE(copied[model::CharSlot::Font], plainFont);
    target->SetSelection(0, 0, 0, 0, 0);
    target->cursor = {0, 0};
    ASSERT_TRUE(bank.PasteInto(*target));
    model::CharFormat pasted{};
    target->GetCharAttrsAt(model::DocPosition{0, 1, 0, 0}, pasted);
    EXPECT_EQ(pasted[model::CharSlot::Font], plainFont);
    EXPECT_NE(pasted[model::CharSlot::Bold], 0);
}

// Without a selection the text goes in at the caret, whatever empty range the selection
// fragment still holds.
TEST_F(ClippyBankTest, PasteIntoWithoutASelectionGoesToTheCaret) {
    TClippyBank bank(nullptr);
    auto source = RtfDoc("{\\rtf1 X\\par}");
    source->SetSelection(0, 0, 0, 1, 0);
    bank.CopySelectionFrom(*source);

    auto target = RtfDoc("{\\rtf1 abc def\\par}");
    target->SetSelection(0, 0, 0, 0, 0);
    target->cursor = {0, 4};
    ASSERT_TRUE(bank.PasteInto(*target));
    // (Smart spacing may add a blank after it.)
    EXPECT_EQ(target->Paragraph(0)->WideText().substr(0, 5), u"abc X");
}

TEST_F(ClippyBankTest, PasteIntoSeveralRangesIsOneOperation) {
    TClippyBank bank(nullptr);
    auto source = RtfDoc("{\\rtf1 X\\par}");
    source->SetSelection(0, 0, 0, 1, 0);
    bank.CopySelectionFrom(*source);

    auto target = RtfDoc("{\\rtf1 a b c d e\\par}");
    target->SetSelection(0, 0, 0, 1, 0);
    for (int offset : {4, 8}) {
        const int count = target->selection->Count();
        target->selection->SetCount(count + 1);
        target->selection->GetRange(count) = model::DocRange{{0, offset}, {0, offset + 1}};
    }
    const int before = editing::OperationCount(*target);
    // Action 15 runs the paste of the bank inside its one operation.
    static TClippyBank* pasted;
    pasted = &bank;
    const editing::ActionRoutine previous = editing::SetActionRoutine(
        editing::EditAction::VodediDaruInsert,
        [](model::TDoc& document, editing::ActionArguments*) { ASSERT_TRUE(pasted->PasteInto(document)); });
    editing::ActionArguments none;
    target->PerformOperation(editing::EditAction::VodediDaruInsert, &none);
    editing::SetActionRoutine(editing::EditAction::VodediDaruInsert, previous);
    EXPECT_EQ(editing::OperationCount(*target), before + 1);
    EXPECT_EQ(host.status, std::vector<std::string>{"Performing paste ..."});
    EXPECT_EQ(target->Paragraph(0)->WideText().substr(0, 9), u"X b X d X");
    target->Undo(false);
    EXPECT_EQ(target->Paragraph(0)->WideText().substr(0, 9), u"a b c d e");
    EXPECT_EQ(editing::HistoryOf(*target).lastDone, before - 1);
}

}  // namespace

namespace {

class ClipboardCollectorTest : public ClippyBankTest {
protected:
    void SetUp() override {
        ClippyBankTest::SetUp();
        Options().EditFlags &= ~0x200u;
        shell.collects = true;
        collector.RequestCheck();
    }
    void CopyText(const std::u16string& text) {
        Offer({{ClipFormat::UnicodeText, Wide(text)}});
        collector.RequestCheck();
        collector.RunCheck();
    }
    std::u16string Bank() { return MainText(manager().GetClippyBank().Document()); }

    TClipboardCollector collector{ClipboardManager()};
};

TEST_F(ClipboardCollectorTest, NewContentIsAppendedToTheVodediDaru) {
    int refreshed = 0;
    collector.hooks.invalidateUI = [&] { ++refreshed; };
    std::vector<bool> styled;
    collector.hooks.applyTemplateNormal = [&](model::TDoc&, bool plainText) { styled.push_back(plainText); };
    CopyText(u"alpha");
    EXPECT_EQ(Bank().substr(0, 5), u"alpha");
    CopyText(u"alpha");  // the same content again is not new
    CopyText(u"beta");
    EXPECT_EQ(Bank().substr(0, 11), u"alpha\x02" u"beta\x02");
    EXPECT_EQ(styled, (std::vector<bool>{true, true}));
    EXPECT_EQ(refreshed, 2);
    EXPECT_FALSE(collector.CheckRequested());

    // With the cursor elsewhere the user is asked; No pastes at the cursor.
    model::TDoc& bank = manager().GetClippyBank().Document();
    bank.cursor = {0, 0};
    bank.selection->SetSingleRange(0, 0, 0, 0);
    std::vector<int> asked;
    MessageDlgHook = [&](const TMessageDlgInfo& info) -> std::optional<int> {
        asked.push_back(info.OptionalMessage);
        return 7;
    };
    CopyText(u"gamma ");
    EXPECT_EQ(asked, std::vector<int>{kVodediDaruWhereToPasteMessage});
    // A paragraph end goes in first, at the cursor.
    EXPECT_EQ(Bank().substr(0, 12), u"\x02gamma alpha");
}

TEST_F(ClipboardCollectorTest, CopiesFromTheBankOrFromEncryptedDocumentsAreNotCollected) {
    CopyText(u"first");
    const std::u16string before = Bank();

    model::TDoc& bank = manager().GetClippyBank().Document();
    bank.SetSelection(0, 0, 0, 5, 0);
    ASSERT_TRUE(manager().Open(0));
    ASSERT_TRUE(manager().CopyDocument(bank));
    manager().Close();
    collector.RequestCheck();
    collector.RunCheck();
    EXPECT_EQ(Bank(), before);

    auto secret = RtfDoc("{\\rtf1 secret\\par}");
    secret->documentFormat = model::DocFormat::Encrypted;
    secret->SetSelection(0, 0, 0, 6, 0);
    ASSERT_TRUE(manager().Open(0));
    ASSERT_TRUE(manager().CopyDocument(*secret));
    manager().Close();
    collector.RequestCheck();
    collector.RunCheck();
    EXPECT_EQ(Bank(), before);
    EXPECT_FALSE(collector.CheckRequested());
}

TEST_F(ClipboardCollectorTest, AnEmptyClipboardIsLookedAtAFewTimesThenLeft) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    collector.RequestCheck();
    for (int pass = 1; pass < 20; ++pass) {
        collector.RunCheck();
        EXPECT_TRUE(collector.CheckRequested());
    }
    collector.RunCheck();
    EXPECT_FALSE(collector.CheckRequested());
    EXPECT_TRUE(manager().GetClippyBank().IsEmpty());
}

TEST_F(ClipboardCollectorTest, WatchdogRejoinsTheViewerChainWhenMessagesStop) {
    int rejoined = 0;
    collector.hooks.rejoinViewerChain = [&] { ++rejoined; };
    // The number found at the first look is where the program started, no change to answer.
    Offer({{ClipFormat::UnicodeText, Wide(u"w")}});
    collector.Watch(0);
    collector.Watch(6000);
    EXPECT_EQ(rejoined, 0);
    EXPECT_EQ(collector.WatchdogDueIn(6000), 0u);
    collector.ChangeMessageReceived();
    collector.RunCheck();
    collector.Watch(1000);
    EXPECT_EQ(rejoined, 0);
    Offer({{ClipFormat::UnicodeText, Wide(u"x")}});
    collector.Watch(2000);
    collector.Watch(6999);
    EXPECT_EQ(rejoined, 0);
    EXPECT_EQ(collector.WatchdogDueIn(6999), 1u);
    collector.Watch(7000);
    EXPECT_EQ(rejoined, 1);
    EXPECT_TRUE(collector.CheckRequested());
    // An answered change does not trip it.
    Offer({{ClipFormat::UnicodeText, Wide(u"y")}});
    collector.Watch(8000);
    collector.ChangeMessageReceived();
    collector.Watch(20000);
    EXPECT_EQ(rejoined, 1);
}

}  // namespace

namespace {

TEST_F(ClippyBankTest, ScratchCopyJoinsTheRangesAndKeepsThePageSetup) {
    auto source = RtfDoc("{\\rtf1\\paperw15000\\paperh9000 alpha beta\\par gamma\\par}");
    source->SetSelection(0, 0, 0, 5, 0);
    source->selection->SetCount(2);
    source->selection->GetRange(1) = model::DocRange{{1, 0}, {1, 5}};
    std::unique_ptr<model::TDoc> scratch = ScratchCopyOfSelection(*source);
    ASSERT_TRUE(scratch);
    EXPECT_TRUE(scratch->IsHidden());
    EXPECT_EQ(MainText(*scratch).substr(0, 12), u"alpha\x02gamma\x02");
    EXPECT_EQ(scratch->GetPageSetupSection(0)->pageSetup.pageWidth, 15000);
    EXPECT_EQ(editing::OperationCount(*scratch), 0);  // a hidden copy records no undo
}

// Cells that are not whole rows are copied as a table of only those cells: a block of two
// columns of a three-column table, and one column (whole columns go the same way).
TEST_F(ClippyBankTest, SelectedCellsAreCopiedAsATableOfOnlyThoseCells) {
    editing::InstallTableRows();
    editing::InstallTableSelection();
    const std::string table =
        "{\\rtf1 before\\par\\trowd\\cellx2000\\cellx4000\\cellx6000\\intbl a1\\cell a2\\cell a3\\cell\\row"
        "\\trowd\\cellx2000\\cellx4000\\cellx6000\\intbl b1\\cell b2\\cell b3\\cell\\row"
        "\\trowd\\cellx2000\\cellx4000\\cellx6000\\intbl c1\\cell c2\\cell c3\\cell\\row\\pard after\\par}";
    struct Case {
        std::vector<std::u16string> picked;  // the selected cells' texts
        std::vector<std::u16string> kept, dropped;
    } cases[] = {
        {{u"a2", u"a3", u"b2", u"b3"}, {u"a2", u"a3", u"b2", u"b3"}, {u"a1", u"b1", u"c2", u"c3"}},
        {{u"a1", u"b1", u"c1"}, {u"a1", u"b1", u"c1"}, {u"a2", u"b3", u"c2"}},
    };
    for (const Case& c : cases) {
        auto doc = RtfDoc(table);
        std::vector<model::DocRange> cells;
        for (const std::u16string& text : c.picked)
            for (int p = 0; p < doc->ParagraphCount(); ++p)
                if (doc->IsInTable(p) && doc->Paragraph(p)->WideText().rfind(text, 0) == 0)
                    cells.push_back(editing::CellOf(*doc, p));
        ASSERT_EQ(cells.size(), c.picked.size());
        doc->selection->SetCount(static_cast<int>(cells.size()));
        for (std::size_t i = 0; i < cells.size(); ++i)
            doc->selection->GetRange(static_cast<int>(i)) = cells[i];
        doc->cursor = cells.back().start;
        ASSERT_TRUE(doc->IsCellSelection(*doc->selection));
        std::unique_ptr<model::TDoc> scratch = ScratchCopyOfSelection(*doc);
        ASSERT_TRUE(scratch);
        const std::u16string text = MainText(*scratch);
        for (const std::u16string& kept : c.kept)
            EXPECT_NE(text.find(kept), std::u16string::npos) << WideToUtf8(kept);
        for (const std::u16string& dropped : c.dropped)
            EXPECT_EQ(text.find(dropped), std::u16string::npos) << WideToUtf8(dropped);
        EXPECT_EQ(text.find(u"before"), std::u16string::npos);
        int first = 0;
        while (first < scratch->ParagraphCount() && !scratch->IsInTable(first))
            ++first;
        ASSERT_LT(first, scratch->ParagraphCount());
        const std::vector<int> rows = editing::TableRowStarts(*scratch, first);
        EXPECT_EQ(rows.size(), c.picked.size() == 3 ? 3u : 2u);
        for (int row : rows)
            EXPECT_EQ(scratch->GetRowProps(row)->CellCount(), c.picked.size() == 3 ? 1 : 2);
        // The clipboard's RTF is written from such a copy.
        CopyAndList(*doc);
        ASSERT_TRUE(manager().Open(0));
        std::string rtf;
        ASSERT_TRUE(manager().GetData(manager().RtfFormat(), rtf));
        manager().Close();
        for (const std::u16string& dropped : c.dropped)
            EXPECT_EQ(rtf.find(WideToUtf8(dropped) + "\\cell"), std::string::npos) << WideToUtf8(dropped);
        for (const std::u16string& kept : c.kept)  // the last row too
            EXPECT_NE(rtf.find(WideToUtf8(kept) + "\\cell"), std::string::npos) << WideToUtf8(kept);
    }
}

}  // namespace

namespace {

TEST_F(ClippyBankTest, CopyAndPasteGoThroughTheManager) {
    InstallClipboardManager(window);
    ASSERT_EQ(editing::CurrentPasteClipboard(), &manager());
    auto source = RtfDoc("{\\rtf1 say {\\b bold} words\\par}");
    Select(*source, 0, 4, 8);
    ASSERT_TRUE(manager().Open(0));
    ASSERT_TRUE(manager().CopyDocument(*source));
    manager().Close();

    auto target = RtfDoc("{\\rtf1 [] \\par}");
    target->cursor = {0, 1};
    target->selection->SetSingleRange(0, 1, 0, 1);
    editing::PasteArguments paste;
    target->PerformOperation(editing::EditAction::Paste, &paste);
    EXPECT_EQ(target->Paragraph(0)->WideText().substr(0, 6), u"[bold]");
    model::CharFormat format{};
    target->GetFragmentCharAttrs(model::DocRange{{0, 1}, {0, 5}}, format);
    EXPECT_EQ(format[model::CharSlot::Bold], 1);

    // A history item pastes its own content, whatever the clipboard holds now.
    Options().Histories = 5;
    Offer({{ClipFormat::UnicodeText, Wide(u"kept")}});
    ASSERT_TRUE(manager().Open(0));
    manager().AddHistoryItem();
    manager().Close();
    Offer({{ClipFormat::UnicodeText, Wide(u"later")}});
    manager().runCommand = [&](int) {
        editing::PasteArguments fromHistory;
        target->PerformOperation(editing::EditAction::Paste, &fromHistory);
    };
    target->cursor = {0, 0};
    target->selection->SetSingleRange(0, 0, 0, 0);
    manager().PasteHistoryItem(0);
    EXPECT_EQ(target->Paragraph(0)->WideText().substr(0, 11), u"kept [bold]");  // a smart space
    FreeClipboardManager();
    EXPECT_EQ(editing::CurrentPasteClipboard(), nullptr);
}

}  // namespace
