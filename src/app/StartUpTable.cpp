// The start-up and shut-down tables and the program's run.
#include "app/StartUpTable.h"
#include "app/ProgramServices.h"
#include "app/ProgramHooks.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <set>

#include <pthread.h>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "commands/HotKeys.h"
#include "dialogs/ChooseLang.h"
#include "dialogs/DialogServices.h"
#include "dialogs/references/HyperlinkFrm.h"
#include "dialogs/format/HR.h"
#include "dialogs/InsertSymbolFrm.h"
#include "docwindow/DocForm.h"
#include "docwindow/WindowProviders.h"
#include "layout/PaintLines.h"
#include "editing/sections/ModelSectionEditing.h"
#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/DocSettingsOperations.h"
#include "editing/DocumentOperations.h"
#include "editing/DropCaps.h"
#include "editing/EditPositions.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/FieldResults.h"
#include "editing/fields/FieldUpdate.h"
#include "editing/fields/Fields.h"
#include "editing/FormatBrush.h"
#include "editing/Formatting.h"
#include "editing/sections/HeaderFooterStories.h"
#include "editing/Hyperlinks.h"
#include "editing/fields/IndexBuilding.h"
#include "editing/lists/ListFormatting.h"
#include "editing/DocumentOperations.h"
#include "editing/fields/TableOfContents.h"
#include "editing/ParagraphOperations.h"
#include "editing/sections/PageSettings.h"
#include "editing/Paste.h"
#include "editing/sections/SectionJoining.h"
#include "editing/sections/SectionNoteEditing.h"
#include "editing/shapes/ShapeFormatting.h"
#include "editing/styles/StyleOperations.h"
#include "editing/SymbolsAndEnvelopes.h"
#include "editing/tables/TableCells.h"
#include "editing/tables/TableColumns.h"
#include "editing/tables/TableConversion.h"
#include "framework/graphics/Graphics.h"
#include "editing/tables/TableFormat.h"
#include "editing/fields/TableOfContents.h"
#include "editing/tables/TableMerge.h"
#include "editing/tables/TableRows.h"
#include "editing/tables/TableSelection.h"
#include "editing/TextConversion.h"
#include "editing/Typing.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/Encrypt.h"
#include "files/FileFlow.h"
#include "files/ListGalleryResource.h"
#include "files/PasteTransfer.h"
#include "files/RtfReader.h"
#include "formats/epub/EbookForm.h"
#include "formats/html/SaveAsWebForm.h"
#include "formats/docx/DocxReader.h"
#include "formats/docx/DocxWriter.h"
#include "formats/WriReader.h"
#include "formats/html/HtmlClipboard.h"
#include "formats/odt/OdtReader.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordWrite.h"
#include "formats/html/HtmlWriter.h"
#include "formats/html/SaveAsWeb.h"
#include "panels/BookmarkFrm.h"
#include "panels/ClipLibPage.h"
#include "panels/ClipLibrary.h"
#include "panels/ClipPreviews.h"
#include "panels/ControlBrd.h"
#include "panels/FormatPalPage.h"
#include "panels/FormatPalette.h"
#include "panels/ListForm.h"
#include "panels/ListGallery.h"
#include "proofing/find/FindPanel.h"
#include "panels/FindPage.h"
#include "panels/PanelPages.h"
#include "framework/controls/AdvComboBox.h"
#include "framework/App.h"
#include "framework/forms/BaseForms.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/controls/CheckLists.h"
#include "framework/controls/ControlServices.h"
#include "framework/controls/Controls.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/Exceptions.h"
#include "framework/controls/HyperBox.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/Menus.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/controls/RichViewer.h"
#include "framework/controls/SclBar95.h"
#include "framework/controls/ScrollBarEx.h"
#include "framework/controls/StdCtrls.h"
#include "framework/controls/StrEdit.h"
#include "framework/controls/TreeViewEx.h"
#include "framework/Utf8.h"
#include "layout/Boxes.h"
#include "layout/CollapsedHeadings.h"
#include "layout/PaintBoxes.h"
#include "layout/Pagination.h"
#include "layout/ParLines.h"
#include "layout/print/PrinterPaper.h"
#include "layout/ViewArrange.h"
#include "editing/FormattedText.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "model/DocGraphic.h"
#include "layout/TableLayout.h"
#include "layout/print/PrintServices.h"
#include "model/CaretBitmap.h"
#include "model/Colors.h"
#include "model/FormatDescription.h"
#include "model/Styles.h"
#include "platform/backend/Backend.h"
#include "proofing/find/FindOperations.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "proofing/hyphenation/Hyphenation.h"
#include "proofing/autocorrect/PowerType.h"
#include "proofing/hyphenation/HyphenationDialogs.h"
#include "proofing/autocorrect/AutocorrectBox.h"
#include "proofing/autocorrect/AutocorrectOptions.h"
#include "dialogs/StrListEdit.h"
#include "dialogs/Spotlight.h"
#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "framework/SystemInterface.h"
#include "framework/Classes.h"
#include "proofing/autocorrect/AutoFormat.h"
#include "proofing/find/FindPattern.h"
#include "proofing/find/FindReplaceForm.h"
#include "proofing/ProofingPort.h"
#include "dialogs/GoToFrm.h"
#include "proofing/analysis/OverusedWords.h"
#include "proofing/analysis/OverusedWordsData.h"
#include "proofing/spelling/WordForms.h"
#include "proofing/spelling/SpellWords.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "proofing/spelling/SpellcheckCommand.h"
#include "proofing/spelling/SpellcheckForm.h"
#include "proofing/spelling/SpellcheckDownloads.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "shell/BackgroundWork.h"
#include "shell/clipboard/ClippyBank.h"
#include "shell/ColorUtils.h"
#include "shell/startup/CommandLine.h"
#include "framework/base/Consts.h"
#include "shell/ExtDialogs.h"
#include "shell/documents/DocDisp.h"
#include "shell/Languages.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionBits.h"
#include "shell/startup/ExitProgram.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/StoredPaths.h"
#include "framework/forms/MessageDialogs.h"
#include "shell/mainwindow/StatusBar.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/documents/ProgramFileFlow.h"
#include "shell/sound/SoundManager.h"
#include "shell/startup/StartUp.h"
#include "shell/TextHelpers.h"
#include "shell/settings/ToolbarSettingsOwner.h"
#include "shell/startup/CheckForUpdate.h"
#include "shell/HelpManager.h"
#include "shell/WebLinks.h"
#include "framework/base/Utils.h"
#include "shell/documents/BatchConversion.h"
#include "shell/MessageBoxes.h"
#include "formats/epub/EpubWriter.h"
#include "formats/epub/SaveAsEbook.h"

void InstallProgramResources();

namespace app {

namespace {

// The document window's providers with what the program adds: a freed document's painting
// state goes with it.
class ProgramDocumentServices : public docwindow::WindowDocumentServices {
public:
    void DocumentDestroyed(model::TDoc& document) override {
        inHeaderFooter_.erase(&document);
        layout::ForgetBoxPaintState(document);
        docwindow::WindowDocumentServices::DocumentDestroyed(document);
    }
    // The main window refreshes its title, bars and status bar.
    void ModifiedChanged(model::TDoc&) override {
        if (MainForm)
            MainForm->InvalidateUI();
    }
    void PageCountChanged(model::TDoc&) override {
        if (MainForm)
            MainForm->InvalidateUI();
    }
    bool ApplicationTerminating() override { return MainForm && MainForm->Terminating(); }
    // When the caret of a shown document moves into a header or footer, the windows that move
    // it in the main text close.
    void UpdateCaret(model::TDoc& document) override {
        docwindow::WindowDocumentServices::UpdateCaret(document);
        const bool editing = document.IsEditingHeaderFooter() && !document.IsHidden();
        if (editing && !inHeaderFooter_.contains(&document)) {
            dialogs::HideGoToWindow();
            proofing::HideOverusedWordsWindow();
        }
        if (editing)
            inHeaderFooter_.insert(&document);
        else
            inHeaderFooter_.erase(&document);
    }
    // Text hidden or shown under collapsed headings is checked again (unless checking is off).
    void CollapsedRangesChanged(model::TDoc& document) override {
        if (document.backgroundSpellState != 0)
            proofing::RestartBackgroundSpellcheck(document);
    }
    // The Vodedi Daru is saved to its bank file in the user files folder.
    std::u16string BankFilePath() override { return GetClippyBankPath(); }
    // The side panel's find page marks its results in the documents it searched.
    bool FindPanelHighlights(const model::TDoc& document) override { return panels::FindPageHighlights(document); }
    // New documents are named in the user files folder; the options keep their counter.
    std::u16string UserFilesFolder() override {
        std::u16string folder = UserFilesFolderOrDefault(::UserFilesFolder());
        while (folder.size() > 1 && folder.back() == u'/')
            folder.pop_back();
        return folder;
    }
    bool IsInTemplatesFolder(const std::u16string& path) override {
        return DocDispatcherExists() && DocDispatcher().IsInTemplatesFolder(path);
    }
    // New documents take the plain-text encoding and line breaks, and the author, that the file
    // flow answers from the options; the views follow the options that hide the white space
    // between pages, centre the Draft view and show frames in place of pictures.
    int DefaultTextEncoding() override { return ProgramFileFlow().TxtEncoding(); }
    int DefaultLineBreaks() override { return ProgramFileFlow().TxtLineEnd(); }
    std::u16string UserName() override { return ProgramFileFlow().UserName(); }
    bool HideWhiteSpace() override { return (Options().ViewFlags & option_bits::kViewWhiteSpaceHidden) != 0; }
    bool CentreDraftView() override { return (Options().ViewFlags & option_bits::kViewCentredDraft) != 0; }
    bool PicturePlaceholders() override { return (Options().ViewFlags & option_bits::kViewPicturePlaceholders) != 0; }
    bool AnticipatoryScrolling() override { return (Options().EditFlags & option_bits::kEditAnticipatoryScrolling) != 0; }
    int NewDocumentCounter() override { return Options().NewDocIndex; }
    void SetNewDocumentCounter(int value) override { Options().NewDocIndex = value; }
    // Long document work shows its progress on the status bar while the bar is shown.
    void BeginStatusProgress(int maximum, const std::u16string& message) override {
        if (TStatusBar* bar = Bar()) {
            bar->SetProgress(0, maximum);
            bar->SetMessage(1, message);
        }
    }
    void StepStatusProgress() override {
        if (TStatusBar* bar = Bar())
            bar->SetProgressPosition(bar->ProgressPosition() + 1);
    }
    void SetStatusProgressPosition(int position) override {
        if (TStatusBar* bar = Bar())
            bar->SetProgressPosition(position);
    }
    void EndStatusProgress() override {
        if (TStatusBar* bar = Bar())
            bar->SetMessage(0, {});
    }
    void ShowStatusNote(const std::u16string& text) override {
        if (MainForm && MainForm->StatusBar)
            MainForm->StatusBar->SetMessage(2, text);
    }
    void ClearStatusNote() override {
        if (MainForm && MainForm->StatusBar && MainForm->StatusBar->MessageKind() == 2)
            MainForm->StatusBar->SetMessage(0, {});
    }
    // The statistics and similar reports: the sound, then the text in a plain box.
    void ShowPlainMessage(model::TDoc&, const std::u16string& text, const std::u16string& caption, int sound) override {
        ::PlayEventSound(sound);
        MessageDlgInfo.Caption = WideToUtf8(caption);
        ShowMessageBox(WideToUtf8(text), mkPlain, ButtonBit(mbOK));
        MessageDlgInfo.Caption.clear();
    }

private:
    std::set<const model::TDoc*> inHeaderFooter_;  // documents whose caret was last in a header or footer
    static TStatusBar* Bar() {
        return MainForm && MainForm->StatusBar && MainForm->StatusBar->Visible ? MainForm->StatusBar : nullptr;
    }
};
ProgramDocumentServices documentServices;

// The document window's view services with the find engine's occurrence search.
class ProgramViewServices : public docwindow::WindowViewServices {
public:
    void FindInParagraph(model::TDoc& document, int paragraph, const std::u16string& text,
                         model::TCompoundFragment& found) override {
        proofing::FindWordOccurrences(document, paragraph, text,
                                      (Options().EditFlags & option_bits::kEditInstancesExactMatch) != 0, found);
    }
    bool HighlightWordOccurrences() override {
        return (Options().EditFlags & option_bits::kEditNoInstanceHighlight) == 0;
    }
    // The spotlight as the settings choose it.
    bool SpotlightWholeParagraphs() override {
        return (Options().Spotlight & dialogs::SpotlightFlag::WholeParagraph) != 0;
    }
    layout::SpotlightSettings GetSpotlightSettings() override {
        return dialogs::SpotlightSettingsOf(Options().Spotlight, Options().SpotlightH);
    }
    // Special symbols are the View command's (6000): its check state, and the command itself.
    bool SpecialSymbolsShown() override { return commands::Shell().Option(commands::CommandOption::SpecialSymbols) != 0; }
    void ToggleSpecialSymbols() override { commands::CommandManager().ExecuteCommand(kSpecialSymbolsCommand); }
    // The split view: side by side as the settings keep it; dimming and following links as
    // their View commands (8131, 8132) set them.
    layout::SplitSettings GetSplitSettings() override {
        layout::SplitSettings split;
        split.vertical = (Options().ViewFlags & option_bits::kViewSplitSideBySide) != 0;
        split.dimInactive = commands::Shell().Option(commands::CommandOption::DimInactivePane) != 0;
        split.followJumps = commands::Shell().Option(commands::CommandOption::FollowLinksIntoPane) != 0;
        return split;
    }

private:
    static constexpr int kSpecialSymbolsCommand = 6000;
};
ProgramViewServices viewServices;
// The document window's editing host with what the program adds: every change restarts the
// document's background spellcheck.
class ProgramEditingHost : public docwindow::WindowEditingHost {
public:
    void RestartSpellcheck(model::TDoc& document) override { proofing::RestartBackgroundSpellcheck(document); }
    bool PastedTextStaysSelected() override {
        return (commands::CommandManager().flags & commands::CommandFlag::PasteRunning) != 0;
    }
    // Links leaving the document open through the shell's safe opening.
    void OpenLinkTarget(model::TDoc&, const std::u16string& target) override { ::OpenLinkTarget(target); }
    model::TDoc* FindDocument(const std::u16string& path) override {
        return DocDispatcherExists() ? DocDispatcher().FindDocument(path, true) : nullptr;
    }
    // The editing operations' notices and numbered questions reach the user as message boxes.
    void ShowInformation(const std::string& text) override { ShowInfoMessage(text); }
    bool AskOptional(int id, const std::string& text) override { return ShowOptionalMessage(text, 3, id) == 6; }
    // The edit options as the user set them ("Group undo" is their bit 0x2).
    bool GroupUndo() override { return (Options().EditFlags & option_bits::kEditGroupUndo) != 0; }
    int EditFlags() override { return static_cast<int>(Options().EditFlags); }
    // Long undo, redo and formatting runs show their progress on the status bar.
    void BeginProgress(int steps, const std::string& text) override {
        if (TStatusBar* bar = Bar()) {
            bar->SetProgress(0, steps);
            bar->SetMessage(1, Utf8ToWide(text));
        }
    }
    void StepProgress(int done) override {
        if (TStatusBar* bar = Bar())
            bar->SetProgressPosition(done);
    }
    void EndProgress() override { ClearStatusMessage(); }
    void ClearStatusMessage() override {
        if (MainForm)
            MainForm->ClearStatusMessage();
    }
    // New links look as the options say.
    model::CharFormat HyperlinkFormat() override {
        model::CharFormat format = model::AllMixedCharFormat();
        format[model::CharSlot::Underline] = Options().HLinkULine;
        format[model::CharSlot::TextColor] = Options().HLinkColor;
        return format;
    }
    void PlaySound(int event) override { ::PlayEventSound(event); }
    unsigned LastInputTick() override {
        return MainForm ? static_cast<unsigned>(GetTickCount64() - MainForm->QuietTime()) & 0x7FFFFFFF : 0;
    }
    // The document set's return point of fast navigation: forgotten by any edit, taken back by
    // "Go to last edit".
    void ForgetFastNavigationReturn() override {
        if (DocDispatcherExists())
            DocDispatcher().fastNavReturn = nullptr;
    }
    bool ReturnPoint(model::TDoc*& document, model::DocPosition& cursor, model::TCompoundFragment& selection) override {
        if (!DocDispatcherExists())
            return false;
        TDocDispatcher& dispatcher = DocDispatcher();
        dispatcher.ValidateFastNavSlots();
        if (!dispatcher.fastNavReturn)
            return false;
        document = dispatcher.fastNavReturn;
        cursor = dispatcher.fastNavReturnCursor;
        model::ResetFragment(selection);
        if (!dispatcher.fastNavReturnSelection.empty()) {
            selection.SetCount(static_cast<int>(dispatcher.fastNavReturnSelection.size()));
            for (std::size_t i = 0; i < dispatcher.fastNavReturnSelection.size(); ++i)
                selection.GetRange(static_cast<int>(i)) = dispatcher.fastNavReturnSelection[i];
        }
        return true;
    }
    void DropReturnPoint() override { ForgetFastNavigationReturn(); }
    // Going to an edit: the document's window comes to the front, the cursor is placed (the
    // selection cleared) and scrolled into view, and the bars follow.
    void ActivateWindow(model::TDoc& document) override {
        if (DocDispatcherExists())
            DocDispatcher().Activate(document, false);
    }
    void PlaceCursor(model::TDoc& document, const model::DocPosition& position, int mode) override {
        if (!docwindow::DocFormOf(document)) {
            docwindow::WindowEditingHost::PlaceCursor(document, position, mode);
            return;
        }
        document.MoveCursorTo(position, 1, 0);
        document.ScrollToCaret(0);
    }
    void RefreshMainWindowState() override {
        if (MainForm)
            MainForm->InvalidateUI();
    }
    // The dispatcher's clip flags while a clip of the clip library goes in.
    bool InsertingClip() override { return ClipFlag(DispatcherFlag::InsertingClip); }
    bool ClipKeepsItsFormatting() override { return ClipFlag(DispatcherFlag::ClipKeepsFormatting); }
    bool ClipIsLibraryDocument() override { return ClipFlag(DispatcherFlag::ClipKeepsFont); }

private:
    static TStatusBar* Bar() {
        return MainForm && MainForm->StatusBar && MainForm->StatusBar->Visible ? MainForm->StatusBar : nullptr;
    }
    static bool ClipFlag(std::uint16_t flag) { return DocDispatcherExists() && (DocDispatcher().flags & flag) != 0; }
};
ProgramEditingHost editingHost;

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
    void ShowHelpTopic(int topic) override { ShowHelpForId(topic); }
    // A floating tool window's first place: centred over the main window, its bottom the given
    // number of status-bar heights above the main window's bottom.
    void PlaceFormNearBottom(TForm* form, int placement) override {
        if (!form || !MainForm || !MainForm->HasWindow())
            return;
        RECT main{};
        GetWindowRect(MainForm->Handle(), &main);
        form->EnsureWindow();
        RECT own{};
        GetWindowRect(form->Handle(), &own);
        const int width = own.right - own.left, height = own.bottom - own.top;
        const int bar = MainForm->StatusBar ? MainForm->StatusBar->Height() : 0;
        form->SetBounds(main.left + (main.right - main.left - width) / 2, main.bottom - placement * bar - height,
                        width, height);
    }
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
        PaintSharedGlyph(13, &bitmap, canvas.Brush()->Color());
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
    layout::SetViewServices(&viewServices);
    editing::SetEditingHost(&editingHost);
}

// The spellcheck manager with the spelling options, and spelling as you type: the main
// window's timer and typed characters, the restart of every open document after dictionaries
// change, the marks kept painted while a message box pauses checking.
// The languages of the spellcheckers found, in the manager's order; a description not read yet
// gives only its language.
std::vector<int> SpellcheckerLanguages() {
    std::vector<int> languages;
    for (const auto& spellchecker : proofing::SpellcheckManager().Spellcheckers) {
        const DWORD language =
            spellchecker->Language ? spellchecker->Language : proofing::ReadDescriptionLanguage(spellchecker->FileName);
        if (language != 0)
            languages.push_back(static_cast<int>(language));
    }
    return languages;
}

void InstallSpellchecking() {
    proofing::TSpellcheckManager& manager = proofing::SpellcheckManager();
    const std::uint32_t flags = Options().SCFlags;
    manager.SCFlags = flags;
    for (auto& spellchecker : manager.Spellcheckers)
        spellchecker->SCFlags = flags;
    layout::DisplayOptions().checkSpellingAsYouType = (flags & proofing::kSpellAsYouType) != 0;
    layout::DisplayOptions().spellingMarks = (flags & proofing::kSpellUnderline) != 0;
    manager.RestartBackgroundChecking = [] {
        if (!DocDispatcherExists())
            return;
        for (model::TDoc* document : DocDispatcher().Documents())
            if (document->backgroundSpellState != proofing::kSpellNotStarted)
                proofing::RestartBackgroundSpellcheck(*document);
    };
    manager.RepaintMisspellings = [] {
        if (model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr)
            proofing::RefreshSpellMarks(*active);
    };
    MessageBoxHooks().SetSpellcheckPaused = [](bool paused) {
        layout::DisplayOptions().forceSpellingMarks = paused;
        if (!proofing::SpellcheckManagerExists())
            return;
        proofing::TSpellcheckManager& m = proofing::SpellcheckManager();
        if (paused)
            m.Flags |= proofing::kSpellManagerMessageShown;
        else
            m.Flags &= static_cast<std::uint8_t>(~proofing::kSpellManagerMessageShown);
    };
    proofing::SpellAsYouTypeServices services;
    services.shownInWindow = [](model::TDoc& document) {
        if (!document.window || document.IsHidden() || !DocDispatcherExists())
            return false;
        const std::vector<model::TDoc*> open = DocDispatcher().Documents();
        return std::find(open.begin(), open.end(), &document) != open.end();
    };
    services.repaint = [](model::TDoc& document) { document.Repaint(); };
    services.refreshUserInterface = [] {
        if (MainForm)
            MainForm->InvalidateUI();
    };
    // The status bar's jump leaves the caret at the misspelling it found: the document's
    // window offers the spelling menu of that word.
    services.showMisspeltWordMenu = [](model::TDoc& document) {
        if (docwindow::TDocForm* window = docwindow::DocFormOf(document))
            if (!window->SelectionIsMarkedWord(0))
                window->SpellMenuForCaret(0);
    };
    services.userQuietMs = [] { return MainForm ? MainForm->QuietTime() : ~std::uint64_t{0}; };
    services.workAppeared = [] {
        if (MainForm)
            MainForm->PaceTimers();
    };
    proofing::SetSpellAsYouTypeServices(std::move(services));
    // The Spellcheck command: its dialog, questions and messages, and the command port.
    proofing::SetSpellcheckDialogPort(&proofing::AskSpellcheckDialog);
    for (auto& spellchecker : manager.Spellcheckers)
        spellchecker->ChooseWordCase = [language = spellchecker->Language](const std::string& word) {
            std::string chosen = word;
            return proofing::AskWordCase(chosen, language) ? chosen : std::string();
        };
    proofing::SpellcheckCommandServices command;
    command.askOptional = [](int id, const std::u16string& text) {
        return ShowOptionalMessage(WideToUtf8(text), 3, id) == 6;
    };
    command.inform = [](int id, const std::u16string& text) {
        if (id > 0)
            ShowOptionalMessage(WideToUtf8(text), 2, id);
        else
            ShowInfoMessage(WideToUtf8(text));
    };
    command.warn = [](const std::u16string& text) { ShowWarningMessage(WideToUtf8(text)); };
    command.languageName = [](DWORD language) { return GetLangManager().GetLanguageName(language); };
    command.chooseLanguage = [](DWORD& language) {
        std::uint16_t chosen = static_cast<std::uint16_t>(language);
        if (!commands::Dialogs().ChooseLanguage(chosen, u"Language", 0, 0))
            return false;
        language = chosen;
        return true;
    };
    command.executeCommand = [](int id) {
        commands::CommandManager().ExecuteCommand(id);
        return true;
    };
    command.beginProgress = [](int maximum, const std::u16string& text) {
        model::GetDocumentServices().BeginStatusProgress(maximum, text);
    };
    command.stepProgress = [](int position) { model::GetDocumentServices().SetStatusProgressPosition(position); };
    command.endProgress = [] { model::GetDocumentServices().EndStatusProgress(); };
    command.singleWord = [] { return (commands::CommandManager().flags & commands::CommandFlag::SpellcheckAtCursor) != 0; };
    proofing::SetSpellcheckCommandServices(std::move(command));
    BackgroundSpelling hooks;
    hooks.timerTick = [](model::TDoc& active) { proofing::BackgroundSpellcheckTick(active); };
    hooks.hasWork = [](model::TDoc& active) { return proofing::BackgroundSpellcheckHasWork(active); };
    hooks.characterTyped = [](model::TDoc& document) { proofing::CharacterTyped(document); };
    hooks.jumpToNextProblem = [](model::TDoc& active) { return proofing::JumpToNextProblem(active); };
    hooks.problemRange = [](int& paragraph, int& start, int& length) {
        return proofing::ProofingPortOfProgram().ProblemRange(paragraph, start, length);
    };
    hooks.addAutoCorrectEntry = [](std::uint16_t language, const std::u16string& word, const std::u16string& replacement) {
        if (!word.empty() && !replacement.empty())
            proofing::AutocorrectManager().GetLangOptions(language).SetReplacePair(word, replacement);
    };
    hooks.spellcheckerOfferWaits = [] {
        if (!proofing::SpellcheckManagerExists())
            return false;
        return proofing::SpellcheckManager().HasLanguagesToOffer();
    };
    hooks.offerMissingSpellcheckers = [] {
        if (proofing::SpellcheckManagerExists())
            proofing::OfferSpellcheckerDownload(proofing::SpellcheckManager());
    };
    SetBackgroundSpelling(std::move(hooks));
}

// The answers of ShowMessageBox.
constexpr int kBoxYes = 6, kBoxNo = 7, kBoxNoToAll = 9, kBoxYesToAll = 10;

void InstallStyleServices() {
    model::StyleServices services;
    model::FillModelStyleServices(services);
    // Importing styles asks before replacing one of the same name.
    services.askReplace = [](const std::string& question) {
        const int answer = ShowMessageBox(question, mkConfirmation,
                                          ButtonBit(mbYes) | ButtonBit(mbNo) | ButtonBit(mbNoToAll) |
                                              ButtonBit(mbYesToAll) | ButtonBit(mbCancel));
        switch (answer) {
        case kBoxYes: return model::StyleReplaceAnswer::Yes;
        case kBoxNo: return model::StyleReplaceAnswer::No;
        case kBoxNoToAll: return model::StyleReplaceAnswer::NoToAll;
        case kBoxYesToAll: return model::StyleReplaceAnswer::YesToAll;
        default: return model::StyleReplaceAnswer::Cancel;
        }
    };
    // A style's description names its hot key as the hot-key manager writes it.
    services.keyCodeText = [](std::int32_t key) {
        return commands::HotKeyManagerExists()
                   ? Utf8ToWide(commands::HotKeyManager().KeyCodeText(static_cast<std::uint32_t>(key)))
                   : std::u16string();
    };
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

// A batch conversion's eBooks: the eBook writer with the document's metadata and the options of
// the settings, then the MOBI step (which never downloads its converter).
bool WriteBatchEbook(model::TDoc& document, const std::u16string& path, const TBatchEbookInfo& info) {
    formats::TSaveDocAsEbook_Options metadata;
    metadata.title = info.title;
    metadata.author = info.author;
    metadata.subject = info.subject;
    metadata.description = info.description;
    metadata.date = info.date;
    try {
        formats::ExportEbook(document, path, metadata, formats::CurrentEbookSettings());
    } catch (const std::exception& error) {
        ShowErrorMessage(error.what());
        return false;
    }
    // Without a converter its notice comes once per run, not once per book.
    static bool converterMissing = false;
    if (info.bookNumber == 1)
        converterMissing = false;
    if (!converterMissing)
        converterMissing = !formats::RunKindleGen(path);
    return true;
}

// A template through the dispatcher: an open document of that name, else one read from the
// file, which the caller then owns and frees.
model::TDoc* LoadDispatcherTemplate(const std::u16string& name, bool& owned) {
    std::unique_ptr<model::TDoc> loaded;
    model::TDoc* document = DocDispatcher().LoadTemplate(name, loaded);
    owned = loaded != nullptr;
    return owned ? loaded.release() : document;
}

// A table of contents formatted by the styles of a template named in its options: an open
// document of that name, else the template read from the templates folder (the caller frees it).
model::TDoc* LoadTocTemplate(model::TDoc&, const std::u16string& name, bool& owned) {
    owned = false;
    if (!DocDispatcherExists() || name.empty())
        return nullptr;
    return LoadDispatcherTemplate(name, owned);
}

// The document's format template: the template of its format from the templates folder, or
// the open document of that path unless it is the document itself (the caller frees what it
// is given as owned).
model::TDoc* LoadFormatTemplate(model::TDoc& document, bool& owned) {
    owned = false;
    if (!DocDispatcherExists())
        return nullptr;
    const std::u16string path = DocDispatcher().GetFormatTemplatePath(document.documentFormat);
    if (path.empty())
        return nullptr;
    model::TDoc* found = LoadDispatcherTemplate(path, owned);
    return !owned && found == &document ? nullptr : found;
}

// After a picture was painted: the dispatcher makes room among the open documents' pictures,
// or says this one goes; then it is the last one painted. A picture of no open document's
// shapes stays while picture memory is under the limit.
bool KeepPaintedPicture(const model::TDocGraphic& picture) {
    model::TShape* shape = picture.Shape();
    model::TDoc* owner = shape && &shape->Picture() == &picture ? shape->Document() : nullptr;
    if (owner && DocDispatcherExists()) {
        const std::vector<model::TDoc*>& documents = DocDispatcher().Documents();
        const bool open = std::find(documents.begin(), documents.end(), owner) != documents.end();
        bool listed = false;
        for (int i = 0; open && !listed && i < owner->shapes.Count(); ++i)
            listed = static_cast<std::uint32_t>(owner->shapes.GetInt(i)) == shape->Handle();
        if (listed) {
            const bool keep = DocDispatcher().MakeRoomForPicture(*shape);
            DocDispatcher().lastPaintedPicture = shape;
            return keep;
        }
    }
    return !model::IsPictureMemoryOverLimit();
}

// Table commands measure rows and cells as the pages hold them.
std::vector<editing::RowMeasure> MeasureTableRows(model::TDoc& document, const std::vector<int>& rowParagraphs) {
    std::vector<editing::RowMeasure> measures;
    for (const layout::LaidOutRow& row : layout::MeasureLaidOutRows(document, rowParagraphs))
        measures.push_back({row.height, row.content, row.parts});
    return measures;
}

void InstallTableMeasurers() {
    editing::SetTableRowMeasurer(&MeasureTableRows);
    editing::SetTableCellMeasurer(&layout::LaidOutCellHeight);
}

void InstallEditingLookups() {
    editing::SetFieldKeywordLookup(&FieldTypeName);
    editing::SetUserNameLookup(&GetWindowsUserName);
    editing::SetHiddenDocumentOpener([](std::string_view rtf) {
        return files::OpenHiddenDocumentFromMemory(rtf.data(), rtf.size(), files::DocFormat::Rtf);
    });
}

const std::vector<StartUpStep> kStartUp = {
    // The framework's own state before anything uses it: the user's locale values (separators,
    // code page) and the handler that names an uncaught error, the system metrics and the tick
    // reference, and the pool of short-lived lists.
    {"InitSysUtils", &InitSysUtils},
    {"InitSystemInterface", &InitSystemInterface},
    {"InitListPool", &InitListPool},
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
    // The user's screen; then a user files folder chosen in Options takes effect, before any
    // step reads from that folder (the spellcheckers, the templates, the clips).
    {"SetUiMetrics", &InstallScreenMetrics},
    {"ChangeUserFilesFolderAtStart", &ChangeUserFilesFolder},
    // The options holder's sections and the toolbar pictures' commands.
    {"RegisterToolbarSettings", &RegisterToolbarSettings},
    {"InitCommandBarUnit", &commands::InitCommandBarUnit},
    // Menus draw their command pictures from the toolbar strip.
    {"InstallMenuCommandBar", &commands::InstallMenuCommandBar},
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
    {"InstallDocObjectIndex", &editing::InstallDocObjectIndex},
    {"InstallSectionNoteEditing", &editing::InstallSectionNoteEditing},
    {"InstallSymbolsAndEnvelopes", &editing::InstallSymbolsAndEnvelopes},
    {"InstallDefaultLanguage", &editing::InstallDefaultLanguage},
    {"InstallPaste", &editing::InstallPaste},
    {"InstallListFormatting", &editing::InstallListFormatting},
    {"InstallDocumentOperations", &editing::InstallDocumentOperations},
    {"InstallIndexBuilding", &editing::InstallIndexBuilding},
    {"InstallTableOfContents", &editing::InstallTableOfContents},
    {"SetTocTemplateLoader", [] { editing::SetTocTemplateLoader(&LoadTocTemplate); }},
    {"SetElisionLanguageQuery", &InstallElisionLanguageQuery},
    // The document window's providers: document services, view services, editing host.
    {"SetDocumentServices", &InstallWindowProviders},
    {"SetGoToLastEditQuery", [] { model::SetGoToLastEditQuery(&editing::GoToLastEditRunning); }},
    {"SetPrintableAreaLookup", &layout::InstallPrintableAreaLookup},
    {"SetDocumentLookup", &InstallDocumentLookup},
    {"SetStyleServices", &InstallStyleServices},
    {"SetColorNameLookup", &InstallColorServices},
    {"SetRtfTextServices", &InstallRtfTextServices},
    {"SetFieldKeywordLookup", &InstallEditingLookups},
    {"SetLineSpellchecker", &proofing::InstallSpellAsYouType},
    {"SetOvertypeQuery", nullptr, "installed with the document window's providers (the main window's Insert/Overwrite)"},
    // Fonts for inserted text are chosen among the font manager's families and favourites.
    {"SetFontChoiceServices", [] { editing::SetFontChoiceServices(nullptr); }},
    {"SetPictureKeepPolicy", [] { model::SetPictureKeepPolicy(&KeepPaintedPicture); }},
    {"SetShapeRtfReader", [] { model::SetShapeRtfReader(&dialogs::ReadShapePropsRtf); }},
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
    {"InstallProofingPort", [] { commands::InstallProofingPort(&proofing::ProofingPortOfProgram()); }},
    {"AddProofingToolWindowHiders",
     [] {
         AddToolWindowHider(&proofing::HideFindReplaceWindow);
         AddToolWindowHider(&proofing::HideOverusedWordsWindow);
     }},
    {"InstallAutocorrectManager", &proofing::InstallAutocorrectManager},
    {"InstallAutocorrectActions", &proofing::InstallAutocorrectActions},
    {"InstallAutocorrectCommands", &proofing::InstallAutocorrectCommands},
    {"SetAutocorrectListEditor", [] { proofing::SetAutocorrectListEditor(&EditAutocorrectList); }},
    // Dialogs.
    {"InstallDialogs", &dialogs::InstallDialogs},
    {"SetWordListEditor", [] { proofing::SetWordListEditor(&dialogs::EditDictionaryWords); }},
    {"SetLanguageItemGlyphs", [] { dialogs::SetLanguageItemGlyphs(&languageGlyphs); }},
    // Printing from the command line.
    {"InstallCommandLinePrintServices", &InstallCommandLinePrintServices},
    {"InstallSpellchecking", &InstallSpellchecking},
    {"SetSpellcheckerLanguagesSource", [] { SetSpellcheckerLanguagesSource(&SpellcheckerLanguages); }},
    {"SetDocumentClosedHook", [] { SetDocumentClosedHook(&formats::ForgetSaveAsWebInfo); }},
    // Save As Web Page and Save As eBook ask for their file in the main window's dialogs.
    {"SetSaveAsWebUi",
     [] {
         formats::SetSaveAsWebUi({[](model::TDoc&, std::u16string& path) {
             return ChooseFileWithExDialog(TExFileDialogKind::WebPage, path);
         }});
     }},
    {"SetSaveAsEbookUi",
     [] {
         formats::SetSaveAsEbookUi({[](model::TDoc&, std::u16string& path) {
             return ChooseFileWithExDialog(TExFileDialogKind::Ebook, path);
         }});
     }},
    // The framework's services answered by the program.
    {"SetPngDecoder", &InstallPngDecoder},
    {"SetDialogSettings", &InstallDialogSettings},
    {"SetControlServices", &InstallControlServices},
    {"SetMessageSeparatorTest", &InstallMessageSeparatorTest},
    {"SetNumEditServices", &InstallNumEditServices},
    {"SetPageBackgroundQuery", &InstallPageBackgroundQuery},
    // The font manager's questions, and its news of changed fonts for the documents and the
    // symbols window.
    {"SetFontManagerHost", &InstallFontManagerHost},
    // The shell's and the layout's services.
    {"SetClippyTemplateLoader", &InstallClippyTemplateLoader},
    {"SetPreviewStatusText", &InstallPreviewStatusText},
    {"SetAddressBookServices", &InstallAddressBookServices},
    {"SetEnvelopeServices", &InstallEnvelopeServices},
    {"SetPrintServices", &InstallPrintServices},
    // After the settings load and every options change: the HTML reader's link options, the
    // spellchecker's option bits and document hooks.
    {"SetOptionsAppliedHook", [] { SetOptionsAppliedHook(&ApplyOptionsToServices); }},
    // The end of a session writes the words added to user dictionaries, as a normal close does;
    // nothing may hold it, so a dictionary that cannot be written is given up without a message.
    {"SetSessionEndSaver", [] {
         SetSessionEndSaver([] {
             proofing::SetLexiconFileHooks({});
             proofing::FreeSpellcheckManager();
         });
     }},
    {"SetHtmlPasteTargetQuery", &InstallHtmlPasteTargetQuery},
    {"SetTableMeasurers", &InstallTableMeasurers},
    {"SetSectionEditing", &editing::InstallModelSectionEditing},
    {"SetKeyboardLayoutServices", &InstallKeyboardLayouts},
    {"SetManualHyphenationDialog", &proofing::InstallManualHyphenationDialog},
    {"SetFormatTemplateLookup", [] { editing::SetFormatTemplateLookup(&LoadFormatTemplate); }},
    // The side panel: its pages, the commands' side of it, the main window's refresh of it.
    {"RegisterPanelPages", &panels::RegisterPanelPages},
    {"InstallPanelsPort", [] { commands::InstallPanelsPort(&panels::PanelsPortOfProgram()); }},
    {"SetControlBoardsUpdater", [] { SetControlBoardsUpdater(&panels::UpdateControlBoards); }},
    {"SetUndockedBoardsWidth", [] { SetUndockedBoardsWidth(&panels::UndockedBoardsWidth); }},
    {"SetSidePanelFindHost", [] { proofing::SetSidePanelFindHost(&panels::ShowFindPage); }},
    // Hyphenation: the data beside the program as line breaking's service, the custom words saved
    // with the settings.
    {"InstallHyphenation", &proofing::InstallHyphenation},
    {"InstallTypingPopups", [] {
         proofing::InstallTypingPopups();
         panels::InstallClipNameAccess(true);
     }},
    {"SetClipLibraryChangedHook", [] { SetClipLibraryChangedHook(&panels::MarkClipLibraryChanged); }},
    // A symbol exported into the clip library shows on the Clip Library page.
    {"SetSymbolClipHook", [] { dialogs::SetSymbolClipHook(&panels::TakeSymbolClip); }},
    {"RegisterFormatPaletteSettings", &panels::RegisterFormatPaletteSettings},
    {"SetFormatPaletteKeyHooks", [] {
         SetFormatPaletteKeyHooks({&panels::FormatPaletteKeyList, &panels::ApplyFormatPaletteItemByKey,
                                   &panels::ClearFormatPaletteItemKey, &panels::PickFormatPaletteItem});
     }},
    // The List Gallery lives in the settings and gives the list commands their presets.
    {"RegisterListGallerySettings", &panels::RegisterListGallerySettings},
    {"InstallListGalleryLookup", &panels::InstallListGalleryLookup},
    // A style's list format is edited in the List dialog, after the question that offers it.
    {"SetStyleListDialog", [] { editing::SetStyleListDialog(&panels::ShowStyleListDialog); }},
    {"SetStyleListQuestion", [] {
         editing::SetStyleListQuestion([](model::TDoc&, const std::u16string& text) {
             return ShowMessageBox(WideToUtf8(text), 3, 1 | 2) == 6;
         });
     }},
    // The Overused Words language data gives the word-form helpers their groups.
    {"InstallOverusedWordFormGroups", &proofing::InstallOverusedWordFormGroups},
    {"SetOverusedListEditor", [] { proofing::SetOverusedListEditor(&dialogs::EditExplainedWordList); }},
    // The idle work loads the English overused-words data ahead of need.
    {"SetOverusedWordsPreloader", [] { SetOverusedWordsPreloader(&proofing::PreloadEnglishOverusedWordsData); }},
    // The hyperlink dialog picks bookmarks in the side panel's Bookmarks chooser.
    {"SetBookmarkChooser", [] { dialogs::SetBookmarkChooser(&panels::ChooseBookmark); }},
    // Batch conversion writes its eBooks through the eBook writer.
    {"SetBatchEbookWriter", [] { SetBatchEbookWriter(&WriteBatchEbook); }},
    // The sound manager's questions, the message boxes' refresh, a save's progress and write
    // errors, the lexicon files' questions.
    {"SoundManagerHooks", &InstallSoundManagerHooks},
    {"MessageBoxHooks", &InstallMessageBoxHooks},
    {"SetSaveProgressSink", &InstallSaveFeedback},
    {"SetLexiconFileHooks", &InstallLexiconFileHooks},
    // Grow and Shrink Font follow the user's size list; the language commands the spellchecker's word.
    {"SetFontSizeListLookup", &InstallFormattingLookups},
    // The user's locale.
    {"SetDefaultLanguage", &InstallUserLanguage},
    {"ToolbarsBeingCustomized", &InstallCustomizingQuery},
    {"TApp::Icon", &InstallProgramIcon},
    {"SetLayoutPreviewColorSource", &InstallLayoutPreviewColors},
};

const std::vector<StartUpStep> kShutDown = {
    {"SetMenuCommandBar", [] { SetMenuCommandBar(nullptr); }},
    {"SetDocumentClosedHook", [] { SetDocumentClosedHook(nullptr); }},
    {"RemoveWebPreviewFolder", &formats::RemoveWebPreviewFolder},
    {"FreeDialogs", &dialogs::FreeDialogs},
    {"RemoveProofingToolWindowHiders",
     [] {
         RemoveToolWindowHider(&proofing::HideFindReplaceWindow);
         RemoveToolWindowHider(&proofing::HideOverusedWordsWindow);
     }},
    {"FreeFindReplaceForm", &proofing::FreeFindReplaceForm},
    {"FreeSpellcheckDialog", &proofing::FreeSpellcheckDialog},
    {"InstallProofingPort", [] { commands::InstallProofingPort(nullptr); }},
    {"SetBackgroundSpelling", [] {
         SetBackgroundSpelling({});
         proofing::SetSpellAsYouTypeServices({});
     }},
    {"FreeSpellcheckManager", &proofing::FreeSpellcheckManager},
    {"FreeAutocorrectReviewBox", &proofing::FreeAutocorrectReviewBox},
    {"SetHotKeyManager", [] { SetHotKeyManager(nullptr); }},
    {"DestroyHotKeyManager", &commands::DestroyHotKeyManager},
    {"SetBaseFormServices", [] { SetBaseFormServices(nullptr); }},
    {"DestroyCommandManager", &commands::DestroyCommandManager},
    {"RemoveDocumentWindowProviders", &docwindow::RemoveDocumentWindowProviders},
    {"UninstallMessageBoxServices", &UninstallMessageBoxServices},
    {"SetFileFlow", [] { files::SetFileFlow(nullptr); }},
    {"SetPrintServices", [] { layout::SetPrintServices(nullptr); }},
    {"SetOptionsAppliedHook", [] { SetOptionsAppliedHook(nullptr); }},
    {"SetSessionEndSaver", [] { SetSessionEndSaver(nullptr); }},
    {"RemovePrintingServices", &RemovePrintingServices},
    {"SetDialogSettings", &RemoveDialogSettings},
    {"SetFontManagerHost", &RemoveFontManagerHost},
    {"SetKeyboardLayoutServices", &RemoveKeyboardLayouts},
    {"SetControlServices", [] { SetControlServices(nullptr); }},
    {"SetNumEditServices", [] { SetNumEditServices(nullptr); }},
    {"SetControlBoardsUpdater", [] { SetControlBoardsUpdater(nullptr); }},
    {"SetUndockedBoardsWidth", [] { SetUndockedBoardsWidth(nullptr); }},
    {"InstallPanelsPort", [] { commands::InstallPanelsPort(nullptr); }},
    {"SetSidePanelFindHost", [] { proofing::SetSidePanelFindHost(nullptr); }},
    {"SetManualHyphenationDialog", &proofing::RemoveManualHyphenationDialog},
    {"FreeHyphenation", &proofing::FreeHyphenation},
    {"SetClipLibraryChangedHook", [] { SetClipLibraryChangedHook(nullptr); }},
    {"SetSymbolClipHook", [] { dialogs::SetSymbolClipHook(nullptr); }},
    {"RemoveTypingPopups", [] {
         panels::InstallClipNameAccess(false);
         proofing::RemoveTypingPopups();
     }},
    {"FreeClipLibrary", &panels::FreeClipLibrary},
    {"FreeInlinePreviewCache", &panels::FreeInlinePreviewCache},
    {"SetFormatPaletteKeyHooks", [] { SetFormatPaletteKeyHooks({}); }},
    {"UnregisterFormatPaletteSettings", &panels::UnregisterFormatPaletteSettings},
    {"FreeFormatPalette", &panels::FreeFormatPalette},
    {"InstallListGalleryLookup", [] { editing::SetListGalleryLookup(nullptr); }},
    {"SetStyleListDialog", [] { editing::SetStyleListDialog(nullptr); }},
    {"SetStyleListQuestion", [] { editing::SetStyleListQuestion(nullptr); }},
    {"UnregisterListGallerySettings", &panels::UnregisterListGallerySettings},
    {"FreeListGallery", &panels::FreeListGallery},
    {"RemoveEbookPreviewFiles", &formats::RemoveEbookPreviewFiles},
    {"InstallOverusedWordFormGroups", [] { proofing::SetWordFormGroups(nullptr); }},
    {"FreeOverusedWordsForm", &proofing::FreeOverusedWordsForm},
    {"SetOverusedListEditor", [] { proofing::SetOverusedListEditor(nullptr); }},
    {"SetOverusedWordsPreloader", [] { SetOverusedWordsPreloader(nullptr); }},
    {"SetBookmarkChooser", [] { dialogs::SetBookmarkChooser(nullptr); }},
    {"SetSectionEditing", &editing::RemoveModelSectionEditing},
    {"SetTableMeasurers", [] {
         editing::SetTableRowMeasurer(nullptr);
         editing::SetTableCellMeasurer(nullptr);
     }},
    {"SetFormatTemplateLookup", [] { editing::SetFormatTemplateLookup(nullptr); }},
    {"SetPictureKeepPolicy", [] { model::SetPictureKeepPolicy(nullptr); }},
    {"SetTocTemplateLoader", [] { editing::SetTocTemplateLoader(nullptr); }},
    {"FreeOverusedWordsData", &proofing::FreeOverusedWordsData},
    {"SetBatchEbookWriter", [] { SetBatchEbookWriter(nullptr); }},
    {"FreeBatchConversionDialog", &FreeBatchConversionDialog},
    {"SoundManagerHooks", &RemoveSoundManagerHooks},
    {"MessageBoxHooks", &RemoveMessageBoxHooks},
    {"SetSaveProgressSink", &RemoveSaveFeedback},
    {"DoneSystemInterface", &DoneSystemInterface},
    {"DoneExceptions", &DoneExceptions},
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
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGUSR2})
        sigaddset(&closeSignals, signal);
    pthread_sigmask(SIG_BLOCK, &closeSignals, nullptr);
    // Asked for its switches, the program names them and ends, display or not.
    if (IsHelpRequest(arguments)) {
        std::fputs(CommandLineUsage().c_str(), stdout);
        return 0;
    }
    // Printing needs no display; anything else ends here, saying why, when there is none.
    const bool printing = IsPrintRequest(arguments);
    SetRunningWithoutDisplay(!platform::backend::StartFromEnvironment(printing) && printing);
    // The back end now knows the screen's resolution: everything measured from it follows.
    ReadScreenResolution();
    // A fault of the running program writes its report instead of dying silently.
    InstallFatalSignalHandlers();
    InstallProgramResources();
    TProgramRoutines routines;
    routines.startUp = &RunStartUpTable;
    routines.shutDown = &RunShutDownTable;
    return RunProgram(arguments, routines);
}

}  // namespace app
