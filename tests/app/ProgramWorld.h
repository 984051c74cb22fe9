// A private world for one run of the whole program: a fresh home with empty XDG folders, its
// own runtime and program folders, and the start-up and shut-down tables around a body.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/StartUpTable.h"
#include "docwindow/DocForm.h"
#include "editing/EditingEntry.h"
#include "framework/App.h"
#include "framework/Utf8.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "model/Document.h"
#include "shell/documents/DocDisp.h"
#include "platform/Gdi.h"
#include "platform/core/Input.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/Testing.h"
#include "shell/documents/DocDisp.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/StoredPaths.h"
#include "shell/folders/TempFiles.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/startup/StartUp.h"

namespace app_tests {

// The colours a window shows on screen: one alone means nothing was drawn on its background.
inline std::set<COLORREF> ColoursOnScreen(HWND window) {
    HBITMAP shot = testing_support::GuiHarness::SnapshotClient(window);
    RECT client{};
    GetClientRect(window, &client);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    std::set<COLORREF> colours;
    for (int y = 0; y < client.bottom; y += 2)
        for (int x = 0; x < client.right; x += 2)
            colours.insert(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    return colours;
}

class ProgramWorld : public ::testing::Test {
protected:
    ProgramWorld() {
        std::filesystem::create_directories(root.Path() / "home");
        std::filesystem::create_directories(root.Path() / "run");
        std::filesystem::create_directories(root.Path() / "prog");
        env[0].emplace("HOME", (root.Path() / "home").string());
        env[1].emplace("XDG_CONFIG_HOME", std::nullopt);
        env[2].emplace("XDG_DATA_HOME", std::nullopt);
        env[3].emplace("XDG_RUNTIME_DIR", (root.Path() / "run").string());
    }
    void SetUp() override {
        SetProgramLocation(Utf8ToWide((root.Path() / "prog").string() + "/"), false);
        SetUserFilesFolder(u"");
        ResetTempNameCounter();
        StartingUp = false;
        // Every run starts with fresh settings: no first-run question unless a test asks.
        OfferFirstRunPersonalisation = false;
    }
    void TearDown() override {
        SetProgramLocation(u"", false);
        SetUserFilesFolder(u"");
        OfferFirstRunPersonalisation = true;
    }
    // A copy of a corpus document inside the world, so that the run may change it.
    std::string CopyOfCorpus(const std::string& relative) {
        const std::filesystem::path target = root.Path() / "docs" / std::filesystem::path(relative).filename();
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(std::string(QUILLORA_CORPUS_DIR) + "/" + relative, target);
        // The corpus is read-only; the copy is the user's own file, opened for writing.
        std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        return target.string();
    }
    // A file of the given bytes inside the world, for the run to open; its path as UTF-16.
    std::u16string FileInWorld(const std::string& name, const std::string& bytes) {
        const std::filesystem::path file = root.Path() / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return Utf8ToWide(file.string());
    }
    // Messages until the queue is empty, then one idle pass of the main window.
    static void Settle() {
        App->DrainMessages();
        if (App->IdleHandler)
            App->IdleHandler();
        App->DrainMessages();
    }
    // Runs the program on files (none: the empty document): body gets the active document with
    // its window focused; afterwards the document counts as unchanged and the main window is closed.
    void Run(const std::function<void(model::TDoc&)>& body, const std::vector<std::u16string>& files = {}) {
        TProgramRoutines routines;
        routines.startUp = &app::RunStartUpTable;
        routines.shutDown = &app::RunShutDownTable;
        routines.runLoop = [&] {
            Settle();
            model::TDoc* document = ActiveDocument();
            ASSERT_NE(document, nullptr);
            SetFocus(docwindow::DocFormOf(*document)->Handle());
            Settle();
            body(*document);
            // The body may have closed the first document (opening a file replaces an untouched
            // blank one), so every document still open counts as unchanged, not that one.
            for (model::TDoc* open : DocDispatcher().Documents())
                open->SetModified(false);
            PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
            for (int i = 0; i < 100 && !App->Terminated; ++i)
                Settle();
        };
        EXPECT_EQ(RunProgram(files, routines), 0);
    }

    testing_support::TempFolder root;
    std::optional<testing_support::ScopedEnv> env[4];
    testing_support::GuiHarness gui;
};

// The text of the cursor's paragraph up to the story's own marks.
inline std::string CursorParagraphText(model::TDoc& document) {
    const std::string text = WideToUtf8(document.Paragraph(document.cursor.paragraph)->WideText());
    const auto end = std::find_if(text.begin(), text.end(), [](char c) { return c >= 0 && c < ' '; });
    return std::string(text.begin(), end);
}

// The client point just right of a position's left edge, halfway down its line.
inline POINT ClientPointOf(model::TDoc& doc, int paragraph, int offset) {
    model::DocPosition p{paragraph, offset, 0, -1};
    EXPECT_TRUE(doc.EnsurePositionLaidOut(p, false));
    layout::TLine* line = layout::LineAt(*doc.Paragraph(paragraph), p.line);
    if (!line)
        return POINT{};
    const POINT origin = layout::MapBoxScreenPointToAncestor(line->Box, POINT{0, 0}, nullptr);
    const int x = origin.x + doc.TwipsToPixelsX(line->Box->Insets.left) +
                  doc.ApplyZoom(layout::GetCharXInLine(*line, offset - line->CharOffset));
    const int y = origin.y + doc.TwipsToPixelsY(line->Top) + layout::GetLinePixelHeight(*line) / 2;
    return docwindow::DocFormOf(doc)->DocToClient(POINT{x + 1, y});
}

// Text typed into the document as one typing operation.
inline void Type(model::TDoc& document, const char* text) {
    editing::TypeTextArguments typed;
    typed.text = text;
    document.PerformOperation(editing::EditAction::TypeText, &typed);
}

// Keys as the platform delivers them from the keyboard, with an idle pass after each.
inline void Key(BYTE vk, bool up) {
    platform::user::InjectKey(vk, up);
    App->DrainMessages();
    if (App->IdleHandler)
        App->IdleHandler();
}

// Keys as the keyboard gives them: held in order, let go in reverse; then the program settles.
inline void Chord(std::initializer_list<BYTE> keys) {
    for (BYTE key : keys) {
        platform::user::InjectKey(key, false);
        App->DrainMessages();
    }
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
        platform::user::InjectKey(*it, true);
        App->DrainMessages();
    }
    App->DrainMessages();
    if (App->IdleHandler)
        App->IdleHandler();
    App->DrainMessages();
}

}  // namespace app_tests
