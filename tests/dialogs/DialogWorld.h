// The world of the dialog tests: a shown main form, the font manager, the editing routines a
// symbol insertion runs, the command manager, and a corpus RTF document open as the active
// document. Also a copy of the built-in box face whose character map lists only given ranges.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../editing/EditingFakes.h"
#include "../editing/RandomEdits.h"
#include "../files/LayoutFonts.h"
#include "../framework/ShownMainForm.h"
#include "commands/Command.h"
#include "docwindow/ActiveDocument.h"
#include "editing/Paste.h"
#include "editing/SymbolsAndEnvelopes.h"
#include "editing/DeleteText.h"
#include "editing/Formatting.h"
#include "files/PasteTransfer.h"
#include "platform/testing/FontFiles.h"
#include "platform/testing/Testing.h"
#include "shell/settings/Options.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Graphics.h"
#include "model/Colors.h"

namespace dialogs_test {

// The box face renamed "Quillora Pad", its character map replaced by one format-4 map of the
// given segments (the closing 0xFFFF segment added).
inline std::string FontWithCharMap(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& ranges) {
    std::string font = testing_support::RenamedBoxFontFile();
    auto be16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<std::uint8_t>(font[at]) << 8 | static_cast<std::uint8_t>(font[at + 1]));
    };
    auto put16 = [](std::string& b, std::size_t at, unsigned v) {
        b[at] = static_cast<char>(v >> 8);
        b[at + 1] = static_cast<char>(v);
    };
    auto put32 = [&](std::string& b, std::size_t at, std::uint32_t v) {
        put16(b, at, v >> 16);
        put16(b, at + 2, v & 0xFFFF);
    };
    std::vector<std::pair<std::uint16_t, std::uint16_t>> segments = ranges;
    segments.emplace_back(0xFFFF, 0xFFFF);
    const std::size_t n = segments.size();
    std::string sub(16 + 8 * n, '\0');
    put16(sub, 0, 4);
    put16(sub, 2, static_cast<unsigned>(sub.size()));
    put16(sub, 6, static_cast<unsigned>(2 * n));
    for (std::size_t i = 0; i < n; ++i) {
        put16(sub, 14 + 2 * i, segments[i].second);
        put16(sub, 16 + 2 * n + 2 * i, segments[i].first);
        // Every code maps to glyph 1 (delta only).
        put16(sub, 16 + 4 * n + 2 * i, (1u - segments[i].first) & 0xFFFF);
    }
    std::string cmap(12, '\0');
    put16(cmap, 2, 1);
    put16(cmap, 4, 3);
    put16(cmap, 6, 1);
    put32(cmap, 8, 12);
    cmap += sub;
    while (font.size() % 4)
        font.push_back('\0');
    const std::size_t tables = be16(4);
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (font.compare(record, 4, "cmap") == 0) {
            put32(font, record + 8, static_cast<std::uint32_t>(font.size()));
            put32(font, record + 12, static_cast<std::uint32_t>(cmap.size()));
        }
    }
    return font + cmap;
}

class DialogWorld : public editing_test::EditingTest, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        ShowMainForm();
        files::InstallPasteTransfer();
        editing::InstallPaste();
        editing::InstallTextDeletion();
        editing::InstallSymbolsAndEnvelopes();
        // A symbol's insertion puts the caret's format back through the formatting routine.
        editing::InstallFormatting();
        commands::CreateCommandManager();
        const TOptions& o = Options();
        saved = {o.GeneralFlags, o.InsSymbolFont, o.InsSymbolChar, o.FavSymbols, o.ClipLibraryFolder, o.RecentClip};
    }
    void TearDown() override {
        docwindow::SetActiveDocument(nullptr);
        document.reset();
        commands::DestroyCommandManager();
        editing::SetPasteTransfer(nullptr);
        editing_test::RemoveActionRoutines(true);
        TOptions& o = Options();
        o.GeneralFlags = saved.flags;
        o.InsSymbolFont = saved.font;
        o.InsSymbolChar = saved.character;
        o.FavSymbols = saved.favourites;
        o.ClipLibraryFolder = saved.clipLibrary;
        o.RecentClip = saved.recentClip;
        for (const std::u16string& path : addedFonts)
            RemoveFontResourceW(path.c_str());
        CloseMainForm();
        EditingTest::TearDown();
    }
    // A corpus RTF document as the active document.
    model::TDoc& OpenCorpusDocument(const std::string& relative = "rtf/pandoc/bookmark.rtf") {
        return OpenRtfDocument(testing_support::CorpusPath(relative));
    }
    // An RTF file the test wrote as the active document.
    model::TDoc& OpenRtfDocument(const std::string& path) {
        document = std::make_unique<model::TDoc>(false);
        EXPECT_TRUE(editing_test::ReadRtfFile(*document, path));
        editing_test::CloseOpenParagraphs(*document);
        docwindow::SetActiveDocument(document.get());
        return *document;
    }
    // Adds the face of the ranges for this test ("Quillora Pad").
    void AddPadFont(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& ranges) {
        const std::string path = folder.Write("pad" + std::to_string(addedFonts.size()) + ".ttf", FontWithCharMap(ranges));
        const std::u16string wide(path.begin(), path.end());
        ASSERT_EQ(AddFontResourceW(wide.c_str()), 1);
        addedFonts.push_back(wide);
        if (model::FontManager)
            model::FontManager->Refresh();
    }

    testing_support::LayoutFonts fonts;
    testing_support::TempFolder folder;
    std::unique_ptr<model::TDoc> document;
    std::vector<std::u16string> addedFonts;
    // The options the dialogs change, put back afterwards.
    struct SavedOptions {
        std::uint32_t flags;
        std::u16string font;
        std::int32_t character;
        std::vector<std::string> favourites;
        std::u16string clipLibrary, recentClip;
    } saved;
};

// A shown dialog that records how its frame is asked to look when activation leaves it, with
// a combo box of the given kind whose drop-down opens over it; the dialog is active and its
// records are cleared when the box is given back.
class CaptionForm : public TForm {
public:
    using TForm::TForm;
    std::vector<WPARAM> frames;

    template <class Box>
    Box* AddDropDownBox(testing_support::GuiHarness& gui) {
        SetBounds(40, 40, 300, 200);
        Show();
        auto* box = new Box(this);
        box->SetParent(this);
        box->SetBounds(10, 10, 120, 22);
        SetActiveWindow(Handle());
        gui.RunUntilIdle();
        frames.clear();
        return box;
    }

protected:
    void ControlProc(TMessage& message) override {
        TForm::ControlProc(message);
        if (message.Msg == WM_NCACTIVATE)
            frames.push_back(message.WParam);
    }
};

// Horizontal strokes of the page guides' colours at least 8 pixels long in a picture: the text
// area's corner marks, which a preview of content must not show (anti-aliased text gives no
// such runs).
inline int GuideStrokes(TBitmap& picture) {
    // The marks are drawn twice, the second time 4 off in every channel.
    const COLORREF first = model::ColorManager().ActivePalette().Color(4) & 0xFFFFFF;
    COLORREF second = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int v = static_cast<int>((first >> shift) & 0xFF);
        second |= static_cast<COLORREF>(v < 64 ? v + 4 : v - 4) << shift;
    }
    int strokes = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0, run = 0; x < picture.GetWidth(); ++x) {
            const COLORREF c = picture.GetCanvas()->GetPixel(x, y) & 0xFFFFFF;
            run = c == first || c == second ? run + 1 : 0;
            strokes += run == 8;
        }
    return strokes;
}

}  // namespace dialogs_test
