// The program's answers to the hooks, sinks and lookups of the lower layers that no subsystem
// installs by itself: the sound manager's questions, the message boxes' refresh, the save's
// progress and write errors, the user's language and screen, and the user files folder move.
#include "app/ProgramHooks.h"

#include <string>
#include <vector>

#include "commands/CustomizeToolbars.h"
#include "docwindow/DocForm.h"
#include "editing/EditingEntry.h"
#include "editing/Formatting.h"
#include "files/WriterBuffer.h"
#include "files/Zip.h"
#include "framework/App.h"
#include "framework/Exceptions.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "framework/forms/LayoutPreviews.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/TextScaling.h"
#include "model/Colors.h"
#include "layout/Pagination.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "platform/Gdi.h"
#include "platform/Nls.h"
#include "platform/SystemMetrics.h"
#include "proofing/spelling/SpellWords.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "shell/MessageBoxes.h"
#include "shell/SysData.h"
#include "shell/backup/BackupDialogs.h"
#include "shell/documents/DocDisp.h"
#include "shell/documents/ProgramFileFlow.h"
#include "shell/folders/FolderTree.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/settings/Options.h"
#include "shell/settings/StoredPaths.h"
#include "shell/sound/SoundManager.h"
#include "shell/startup/CommandLine.h"
#include "shell/startup/HandOver.h"
#include "shell/startup/StartUp.h"

namespace app {

namespace {

// Mark the main window's bars and status for refresh, once it exists.
void InvalidateMainWindow() {
    if (MainForm)
        MainForm->InvalidateUI();
}

// A save's status text and bar through the file flow's status-bar progress.
class ProgramSaveProgress : public files::SaveProgressSink {
public:
    void ShowProgress(const std::string& text, int maximum) override {
        maximum_ = maximum;
        ProgramFileFlow().ShowProgress(Utf8ToWide(text), maximum);
    }
    void SetProgress(int position) override { ProgramFileFlow().SetProgress(position); }
    void EndProgress(bool complete) override {
        if (complete)
            ProgramFileFlow().SetProgress(maximum_);
        ProgramFileFlow().EndProgress();
    }

private:
    int maximum_ = 0;
};
ProgramSaveProgress saveProgress;

// The archive writer's errors and progress: the error box and the status bar.
class ProgramZipFeedback : public IZipFeedback {
public:
    void ShowError(const std::u16string& text) override { ShowErrorMessage(WideToUtf8(text)); }
    void BeginProgress(std::int64_t maximum, const std::u16string& text) override {
        ProgramFileFlow().ShowProgress(text, maximum);
    }
    void SetProgress(std::int64_t position) override { ProgramFileFlow().SetProgress(position); }
    void EndProgress() override { ProgramFileFlow().EndProgress(); }
};
ProgramZipFeedback zipFeedback;

// The user's own size list of the size box, in half points.
std::vector<std::int32_t> UserFontSizes() { return NormalizeFontSizes(Options().FontSizes); }

// The language commands format the word as the spellchecker sees it.
bool SpellcheckerWordAt(model::TDoc& document, const model::DocPosition& position, model::TextSpan& out) {
    proofing::TSpellWordSpan word;
    DWORD language = 0;
    proofing::GetWordRange(proofing::SpellcheckManager(), document, position, word, language);
    out = word.Span;
    return word.Span.length > 0;
}

constexpr int kErrorKind = 1;
constexpr std::uint16_t kRetryAndCancel = 40;
constexpr int kRetryAnswer = 4;
constexpr int kQuestionKind = 3;
constexpr std::uint16_t kYesAndNo = 3;
constexpr int kYesAnswer = 6;

}  // namespace

void InstallSoundManagerHooks() {
    SoundManagerHooks().ShutDownSwitch = [] { return ProgramSwitches().shutDown; };
    // Held keys repeat their key-down without a key-up in the active document window.
    SoundManagerHooks().KeyRepeatCount = [] {
        const docwindow::TDocForm* window = docwindow::ActiveDocForm();
        return window ? window->KeyDownCount : 0;
    };
}

void RemoveSoundManagerHooks() { SoundManagerHooks() = {}; }

void InstallMessageBoxHooks() {
    MessageBoxHooks().InvalidateUI = &InvalidateMainWindow;
    // A box shown inside an editing operation lets the document put its caret right afterwards.
    MessageBoxHooks().MessageBoxShown = [] {
        model::TDoc* document = DocDispatcherExists() ? ActiveDocument() : nullptr;
        if (document && document->Switch(editing::TempFlag::OperationRunning))
            document->SetSwitch(editing::TempFlag::MessageShown, true);
    };
}

void RemoveMessageBoxHooks() {
    MessageBoxHooks().InvalidateUI = nullptr;
    MessageBoxHooks().MessageBoxShown = nullptr;
}

void InstallSaveFeedback() {
    files::SetSaveProgressSink(&saveProgress);
    // A failed write asks Retry or Cancel; Cancel ends the save, which leaves the old file.
    files::SetWriteErrorHandler(
        [](const std::string& message) { return ShowMessageBox(message, kErrorKind, kRetryAndCancel) == kRetryAnswer; });
    SetZipFeedback(&zipFeedback);
}

void RemoveSaveFeedback() {
    files::SetSaveProgressSink(nullptr);
    files::SetWriteErrorHandler(nullptr);
    SetZipFeedback(nullptr);
}

void InstallFormattingLookups() {
    editing::SetFontSizeListLookup(&UserFontSizes);
    editing::SetLanguageWordFinder(&SpellcheckerWordAt);
}

void InstallLexiconFileHooks() {
    proofing::LexiconFileHooks hooks;
    hooks.askRetain = [](const std::u16string& path) {
        return ShowMessageBox("Error loading spellcheck dictionary \"" + WideToUtf8(path) +
                                  "\".\r\rDo you wish to retain this dictionary and make another attempt later?",
                              kQuestionKind, kYesAndNo) == kYesAnswer;
    };
    hooks.reportWriteError = [](const std::u16string& path) {
        ShowErrorMessageFmt("Error writing file \"%s\".", path);
    };
    proofing::SetLexiconFileHooks(std::move(hooks));
}

void InstallUserLanguage() { model::SetDefaultLanguage(GetUserDefaultLangID()); }

void InstallScreenMetrics() {
    HDC screen = GetDC(nullptr);
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    // The interface font's height is the height of its line, as the form reader measures it:
    // 13 pixels at 96 dpi, the height the interface is designed for.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    int fontHeight = 13;
    ReleaseDC(nullptr, screen);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) && metrics.lfMessageFont.lfHeight) {
        HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
        if (const int height = ScalingTextHeight(font); height > 0)
            fontHeight = height;
        DeleteObject(font);
    }
    SetUiMetrics(pixelsPerInch, fontHeight);
    // The ruler's markers grow with the interface.
    layout::SetRulerMarkerSize(ScaleForUi(9));
}

void InstallLayoutPreviewColors() {
    // The previews show the page and its text in the colours of the active palette.
    SetLayoutPreviewColorSource([] {
        const model::TColorPalette& palette = model::ColorManager().ActivePalette();
        TLayoutPreviewColors colors;
        colors.PageBackground = static_cast<TColor>(palette.Color(model::cePageBackground));
        colors.Picture = static_cast<TColor>(palette.Color(model::ceAutoText));
        colors.PageBorder = static_cast<TColor>(palette.Color(model::cePageBorder));
        return colors;
    });
}

void InstallCustomizingQuery() {
    ToolbarsBeingCustomized = [] { return commands::CustomizeToolbarsWindow() != nullptr; };
}

void ChangeUserFilesFolder() {
    ChangeUserFilesFolderAtStart(SysData(), IsSwitchPresent(kSwitchUninstall), !FindRunningInstance(0).empty(),
                                 &AskUserFolderChange,
                                 [](const std::u16string& from, const std::u16string& to, bool overwrite, bool move) {
                                     return CopyFolderTree(from, to, overwrite, move);
                                 });
}

}  // namespace app
