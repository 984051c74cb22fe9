// The start-up and shut-down tables and the program's run.
#include "app/StartUpTable.h"

#include <csignal>
#include <memory>

#include <pthread.h>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/HotKeys.h"
#include "dialogs/ChooseLang.h"
#include "dialogs/DialogServices.h"
#include "docwindow/WindowProviders.h"
#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/DocSettingsOperations.h"
#include "editing/DropCaps.h"
#include "editing/EditPositions.h"
#include "editing/FieldIndex.h"
#include "editing/FieldResults.h"
#include "editing/FieldUpdate.h"
#include "editing/Fields.h"
#include "editing/FormatBrush.h"
#include "editing/Formatting.h"
#include "editing/HeaderFooterStories.h"
#include "editing/Hyperlinks.h"
#include "editing/ParagraphOperations.h"
#include "editing/PageSettings.h"
#include "editing/Paste.h"
#include "editing/SectionJoining.h"
#include "editing/SectionNoteEditing.h"
#include "editing/ShapeFormatting.h"
#include "editing/StyleOperations.h"
#include "editing/SymbolsAndEnvelopes.h"
#include "editing/TableCells.h"
#include "editing/TableColumns.h"
#include "editing/TableConversion.h"
#include "editing/TableFormat.h"
#include "editing/TableMerge.h"
#include "editing/TableRows.h"
#include "editing/TableSelection.h"
#include "editing/TextConversion.h"
#include "editing/Typing.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/Encrypt.h"
#include "files/FileFlow.h"
#include "files/ListGalleryResource.h"
#include "files/PasteTransfer.h"
#include "files/RtfReader.h"
#include "formats/DocxReader.h"
#include "formats/DocxWriter.h"
#include "formats/WriReader.h"
#include "formats/html/HtmlClipboard.h"
#include "formats/odt/OdtReader.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordWrite.h"
#include "formats/html/HtmlWriter.h"
#include "formats/SaveAsWeb.h"
#include "framework/AdvComboBox.h"
#include "framework/App.h"
#include "framework/BaseForms.h"
#include "framework/Bitmaps.h"
#include "framework/Canvas.h"
#include "framework/CheckLists.h"
#include "framework/Controls.h"
#include "framework/ComCtrls.h"
#include "framework/CommonDialogs.h"
#include "framework/Exceptions.h"
#include "framework/HyperBox.h"
#include "framework/ImageHelpers.h"
#include "framework/Menus.h"
#include "framework/NumEdits.h"
#include "framework/Panels.h"
#include "framework/RichViewer.h"
#include "framework/SclBar95.h"
#include "framework/ScrollBarEx.h"
#include "framework/StdCtrls.h"
#include "framework/StrEdit.h"
#include "framework/TreeViewEx.h"
#include "framework/Utf8.h"
#include "layout/Boxes.h"
#include "layout/CollapsedHeadings.h"
#include "layout/PaintBoxes.h"
#include "layout/Pagination.h"
#include "layout/ParLines.h"
#include "layout/PrinterPaper.h"
#include "layout/ViewArrange.h"
#include "model/CaretBitmap.h"
#include "model/Colors.h"
#include "model/FormatDescription.h"
#include "model/Styles.h"
#include "platform/backend/Backend.h"
#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectBox.h"
#include "proofing/AutocorrectOptions.h"
#include "dialogs/StrListEdit.h"
#include "framework/StringLists.h"
#include "proofing/AutoFormat.h"
#include "proofing/FindPattern.h"
#include "proofing/SpellWords.h"
#include "proofing/SpellcheckManager.h"
#include "shell/ColorUtils.h"
#include "shell/Consts.h"
#include "shell/DocDisp.h"
#include "shell/ExitProgram.h"
#include "shell/Languages.h"
#include "shell/MessageBoxes.h"
#include "shell/ProgramFileFlow.h"
#include "shell/SoundManager.h"
#include "shell/StartUp.h"
#include "shell/TextHelpers.h"
#include "shell/ToolbarSettingsOwner.h"
#include "shell/Utils.h"

void InstallProgramResources();

namespace app {

namespace {

// The document window's providers with what the program adds: a freed document's painting
// state goes with it.
class ProgramDocumentServices : public docwindow::WindowDocumentServices {
public:
    void DocumentDestroyed(model::TDoc& document) override {
        layout::ForgetBoxPaintState(document);
        docwindow::WindowDocumentServices::DocumentDestroyed(document);
    }
};
ProgramDocumentServices documentServices;

// What the framework's forms ask of the program: clipboard messages as commands, event sounds,
// entropy for the encryption manager.
class ProgramFormServices : public TBaseFormServices {
public:
    bool HandleClipboardMessage(TMessage& message) override {
        std::intptr_t result = 0;
        if (!commands::CommandManager().ExecuteClipboardMessage(message.Msg, result))
            return false;
        message.Result = result;
        return true;
    }
    void AddEntropy(std::uintptr_t value) override { files::AddEntropyValue(value); }
    void PlayEventSound(int event) override { ::PlayEventSound(event); }
};
ProgramFormServices formServices;

// The spellchecker mark of the language lists: the shared glyph 13 beside each language the
// spellcheck manager serves, once the manager exists.
class ProgramLanguageGlyphs : public TLanguageItemGlyphs {
public:
    bool HasSpellchecker(int language) override {
        return proofing::SpellcheckManagerExists() &&
               proofing::SpellcheckManager().HasSpellchecker(static_cast<DWORD>(language));
    }
    int DrawSpellcheckerMark(TCanvas& canvas, int x, int centreY) override {
        TBitmap bitmap;
        PaintSharedGlyph(13, &bitmap, canvas.Font()->Color());
        canvas.Draw(x, centreY - bitmap.GetHeight() / 2, &bitmap);
        return bitmap.GetWidth();
    }
};
ProgramLanguageGlyphs languageGlyphs;

// AutoCorrect's lists in the common list editor.
bool EditAutocorrectList(const std::u16string& caption, const std::u16string& label, int helpTopic,
                         std::function<bool(const std::u16string&)> check, std::vector<std::u16string>& items) {
    auto list = NewWideStringList();
    for (const std::u16string& item : items) list->AddWide(item);
    dialogs::StringListEdit edit;
    edit.caption = caption;
    edit.label = label;
    edit.helpTopic = helpTopic;
    edit.itemValidator = std::move(check);
    if (!dialogs::EditStringList(*list, edit)) return false;
    items.clear();
    for (int i = 0; i < list->Count(); ++i) items.push_back(list->GetWide(i));
    return true;
}

void InstallWindowProviders() {
    docwindow::InstallDocumentWindowProviders();
    model::SetDocumentServices(&documentServices);
}

void InstallStyleServices() {
    model::StyleServices services;
    model::FillModelStyleServices(services);
    model::SetStyleServices(services);
}

void InstallColorServices() {
    model::SetColorNameLookup(&model::TColorManager::GetColorName);
    model::ColorManager().SetColorAdjuster(&AdjustColorToBackground);
    model::ColorManager().SetRefreshHook([] {
        if (DocDispatcherExists())
            DocDispatcher().RefreshAllWindows();
    });
}

void InstallRtfTextServices() {
    files::RtfTextServices services;
    services.codePageOfChar = [](char16_t c) -> unsigned { return CodePageOfChar(c, 0); };
    services.macRomanToAnsi = &MacRomanToAnsi;
    files::SetRtfTextServices(services);
}

void InstallDocumentLookup() {
    editing::SetDocumentLookup([](std::uint32_t serial) -> model::TDoc* {
        return DocDispatcherExists() ? DocDispatcher().FindDocumentById(serial) : nullptr;
    });
}

void InstallEditingLookups() {
    editing::SetFieldKeywordLookup(&FieldTypeName);
    editing::SetUserNameLookup(&GetWindowsUserName);
    editing::SetHiddenDocumentOpener([](std::string_view rtf) {
        return files::OpenHiddenDocumentFromMemory(rtf.data(), rtf.size(), files::DocFormat::Rtf);
    });
}

const std::vector<StartUpStep> kStartUp = {
    // The framework's classes for form resources, and its services.
    {"RegisterStdControls", &RegisterStdControls},
    {"RegisterComControls", &RegisterComControls},
    {"RegisterMenuClasses", &RegisterMenuClasses},
    {"RegisterPanelClasses", &RegisterPanelClasses},
    {"RegisterFormClasses", &RegisterFormClasses},
    {"RegisterCommonDialogs", &RegisterCommonDialogs},
    {"RegisterRichViewer", &RegisterRichViewer},
    {"RegisterHyperBox", &RegisterHyperBox},
    {"RegisterTreeViewEx", &RegisterTreeViewEx},
    {"RegisterAdvComboBox", &RegisterAdvComboBox},
    {"RegisterScrollBar95", &RegisterScrollBar95},
    {"RegisterStrEditForm", &RegisterStrEditForm},
    {"RegisterNumEdits", &RegisterNumEdits},
    {"RegisterCheckLists", &RegisterCheckLists},
    {"RegisterScrollBarEx", &RegisterScrollBarEx},
    {"SetUiScaler", [] { SetUiScaler(&ScaleForUi); }},
    {"RecordShortcutKeyboardLayout", &RecordShortcutKeyboardLayout},
    {"InstallMessageBoxServices", &InstallMessageBoxServices},
    {"SetFatalMessageSink", [] { SetFatalMessageSink([](const std::u16string& text) { ShowErrorBox(text); }); }},
    // The options holder's sections and the toolbar pictures' commands.
    {"RegisterToolbarSettings", &RegisterToolbarSettings},
    {"InitCommandBarUnit", &commands::InitCommandBarUnit},
    // The document defaults, the command manager, the find patterns, the hot keys.
    {"ReadDefaultCaretThickness", &model::ReadDefaultCaretThickness},
    {"CreateCommandManager", &commands::CreateCommandManager},
    {"InitFindPatterns", &proofing::InitFindPatterns},
    {"CreateHotKeyManager", &commands::CreateHotKeyManager},
    {"SetHotKeyManager", [] { SetHotKeyManager(&commands::HotKeyManager()); }},
    {"SetBaseFormServices", [] { SetBaseFormServices(&formServices); }},
    // The layout engine's hooks: lines, boxes, pagination, then the view.
    {"InstallParagraphLineHooks", &layout::InstallParagraphLineHooks},
    {"InstallBoxHooks", &layout::InstallBoxHooks},
    {"InstallPaginationHooks", &layout::InstallPaginationHooks},
    {"InstallViewHooks", &layout::InstallViewHooks},
    {"InstallCollapsedHeadingHooks", &layout::InstallCollapsedHeadingHooks},
    // Editing.
    {"InstallHeaderFooterStories", &editing::InstallHeaderFooterStories},
    {"InstallTyping", &editing::InstallTyping},
    {"InstallTextDeletion", &editing::InstallTextDeletion},
    {"InstallDropCaps", &editing::InstallDropCaps},
    {"InstallFormatting", &editing::InstallFormatting},
    {"InstallStyleOperations", &editing::InstallStyleOperations},
    {"InstallParagraphOperations", &editing::InstallParagraphOperations},
    {"InstallBookmarks", &editing::InstallBookmarks},
    {"InstallFieldOperations", &editing::InstallFieldOperations},
    // Also the page and header-footer field updaters of the layout.
    {"InstallFieldUpdate", &editing::InstallFieldUpdate},
    {"InstallHyperlinks", &editing::InstallHyperlinks},
    {"InstallTableSelection", &editing::InstallTableSelection},
    {"InstallTableRows", &editing::InstallTableRows},
    {"InstallTableColumns", &editing::InstallTableColumns},
    {"InstallTableCells", &editing::InstallTableCells},
    {"InstallTableFormat", &editing::InstallTableFormat},
    {"InstallTableMerge", &editing::InstallTableMerge},
    {"InstallTableConversion", &editing::InstallTableConversion},
    {"InstallSectionJoining", &editing::InstallSectionJoining},
    {"InstallPageSettings", &editing::InstallPageSettings},
    {"InstallFormatBrush", &editing::InstallFormatBrush},
    {"InstallTextConversion", &editing::InstallTextConversion},
    {"InstallShapeFormatting", &editing::InstallShapeFormatting},
    {"InstallLockedRangesOverlay", &editing::InstallLockedRangesOverlay},
    {"InstallSectionNoteEditing", &editing::InstallSectionNoteEditing},
    {"InstallSymbolsAndEnvelopes", &editing::InstallSymbolsAndEnvelopes},
    {"InstallDefaultLanguage", &editing::InstallDefaultLanguage},
    {"InstallPaste", &editing::InstallPaste},
    // The document window's providers: document services, view services, editing host.
    {"SetDocumentServices", &InstallWindowProviders},
    {"SetGoToLastEditQuery", [] { model::SetGoToLastEditQuery(&editing::GoToLastEditRunning); }},
    {"SetPrintableAreaLookup", &layout::InstallPrintableAreaLookup},
    {"SetDocumentLookup", &InstallDocumentLookup},
    {"SetStyleServices", &InstallStyleServices},
    {"SetColorNameLookup", &InstallColorServices},
    {"SetRtfTextServices", &InstallRtfTextServices},
    {"SetFieldKeywordLookup", &InstallEditingLookups},
    {"SetLineSpellchecker", nullptr, "the spellchecker's painting of misspellings"},
    {"SetOvertypeQuery", nullptr, "the keyboard and typing unit's overwrite mode"},
    {"SetFontChoiceServices", nullptr, "the shell's font lists"},
    {"SetPictureKeepPolicy", nullptr, "the inline preview cache"},
    {"SetShapeRtfReader", nullptr, "the shape properties reader"},
    // Files and formats.
    {"SetFileFlow", [] { files::SetFileFlow(&ProgramFileFlow()); }},
    {"InstallPasteTransfer", &files::InstallPasteTransfer},
    {"InstallDefaultTableLoader", &files::InstallDefaultTableLoader},
    {"InstallPreviewLoader", &files::InstallPreviewLoader},
    {"InstallListGalleryForEditing", &files::InstallListGalleryForEditing},
    {"RegisterWordReader", &formats::RegisterWordReader},
    {"RegisterWordWriter", &formats::RegisterWordWriter},
    {"RegisterWriReader", &formats::RegisterWriReader},
    {"RegisterOdtReader", &formats::RegisterOdtReader},
    {"RegisterDocxReader", &formats::RegisterDocxReader},
    {"RegisterDocxWriter", &formats::RegisterDocxWriter},
    {"RegisterHtmlClipboardReader", &formats::RegisterHtmlClipboardReader},
    {"RegisterHtmlWriter", static_cast<void (*)()>(&formats::RegisterHtmlWriter)},
    {"InstallFormatsCommands", &formats::InstallFormatsCommands},
    // Proofing.
    {"InstallApostropheLanguageTest", &proofing::InstallApostropheLanguageTest},
    {"InstallAutocorrectManager", &proofing::InstallAutocorrectManager},
    {"InstallAutocorrectActions", &proofing::InstallAutocorrectActions},
    {"InstallAutocorrectCommands", &proofing::InstallAutocorrectCommands},
    {"SetAutocorrectListEditor", [] { proofing::SetAutocorrectListEditor(&EditAutocorrectList); }},
    // Dialogs.
    {"InstallDialogs", &dialogs::InstallDialogs},
    {"SetWordListEditor", [] { proofing::SetWordListEditor(&dialogs::EditWordList); }},
    {"SetLanguageItemGlyphs", [] { dialogs::SetLanguageItemGlyphs(&languageGlyphs); }},
};

const std::vector<StartUpStep> kShutDown = {
    {"FreeDialogs", &dialogs::FreeDialogs},
    {"FreeSpellcheckManager", &proofing::FreeSpellcheckManager},
    {"FreeAutocorrectReviewBox", &proofing::FreeAutocorrectReviewBox},
    {"SetHotKeyManager", [] { SetHotKeyManager(nullptr); }},
    {"DestroyHotKeyManager", &commands::DestroyHotKeyManager},
    {"SetBaseFormServices", [] { SetBaseFormServices(nullptr); }},
    {"DestroyCommandManager", &commands::DestroyCommandManager},
    {"RemoveDocumentWindowProviders", &docwindow::RemoveDocumentWindowProviders},
    {"UninstallMessageBoxServices", &UninstallMessageBoxServices},
    {"SetFileFlow", [] { files::SetFileFlow(nullptr); }},
};

}  // namespace

const std::vector<StartUpStep>& StartUpTable() { return kStartUp; }
const std::vector<StartUpStep>& ShutDownTable() { return kShutDown; }

void RunStartUpTable() {
    for (const StartUpStep& step : kStartUp)
        if (step.run)
            step.run();
}

void RunShutDownTable() {
    for (const StartUpStep& step : kShutDown)
        if (step.run)
            step.run();
}

int RunQuillora(const std::vector<std::u16string>& arguments) {
    // The close signals are taken by the run's own waiter; blocked before any thread starts,
    // so that none of them ends the process by default.
    sigset_t closeSignals;
    sigemptyset(&closeSignals);
    for (int signal : {SIGTERM, SIGHUP, SIGUSR2})
        sigaddset(&closeSignals, signal);
    pthread_sigmask(SIG_BLOCK, &closeSignals, nullptr);
    platform::backend::StartFromEnvironment();
    InstallProgramResources();
    TProgramRoutines routines;
    routines.startUp = &RunStartUpTable;
    routines.shutDown = &RunShutDownTable;
    return RunProgram(arguments, routines);
}

}  // namespace app
